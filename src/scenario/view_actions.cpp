/*
 * Carries out script elements that act on sound and on the map view, by turning their attributes
 * into calls on the current sound player or on the display held in the engine state. The display
 * pointer may be null, and the drawing calls are then skipped. Units, teams and the map are
 * instead fetched through require where a handler needs them. The redraw handler also shares a
 * rebuild flag with the event handler that runs it.
 */
#include "scenario/view_actions.hpp"

#include "base/log.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "rules/sound_hooks.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace game_events {

namespace {

// Text with no leading number reads as 0, and trailing text is ignored: "12abc" gives 12.
int atoi_of(const variable_config& cfg, const char* key)
{
	return std::atoi(cfg[key].str().c_str());
}

} // namespace

void handle_music(const variable_config& cfg)
{
	sound_hooks::current_player().play_music_config(cfg.expanded_copy());
}

void handle_sound(const variable_config& cfg)
{
	sound_hooks::current_player().play_sound(cfg["name"].str(), leading_int(cfg["repeat"].str(), 0));
}

void handle_colour_adjust(const variable_config& cfg)
{
	display_interface* screen = state().screen;
	if(screen == nullptr) {
		return;
	}
	screen->adjust_colours(atoi_of(cfg, "red"), atoi_of(cfg, "green"), atoi_of(cfg, "blue"));
	screen->invalidate_all();
	screen->draw(true, true);
}

void handle_delay(const variable_config& cfg)
{
	if(display_interface* screen = state().screen) {
		// A negative time would be a wait of weeks once made unsigned.
		screen->delay(static_cast<unsigned>(std::max(0, atoi_of(cfg, "time"))));
	}
}

void handle_scroll(const variable_config& cfg)
{
	if(display_interface* screen = state().screen) {
		screen->scroll(atoi_of(cfg, "x"), atoi_of(cfg, "y"));
		screen->draw(true, true);
	}
}

void handle_scroll_to(const variable_config& cfg)
{
	const map_location loc = config_location(cfg, 0, 0);
	const bool check_fogged = utils::parse_bool(cfg["check_fogged"].str(), false);
	if(display_interface* screen = state().screen) {
		screen->scroll_to_tile(loc, false, check_fogged);
	}
}

void handle_scroll_to_unit(const variable_config& cfg)
{
	unit_map& units = require(state().units, "units != NULL");
	// The first match in the map's order wins, and the search ends there even when there is no
	// display to scroll.
	for(auto u = units.begin(); u != units.end(); ++u) {
		if(u->second.matches_filter(cfg, u->first)) {
			const bool check_fogged = utils::parse_bool(cfg["check_fogged"].str(), false);
			if(display_interface* screen = state().screen) {
				screen->scroll_to_tile(u->first, false, check_fogged);
			}
			return;
		}
	}
}

void handle_redraw(event_handler& handler, const variable_config& cfg)
{
	engine_state& st = state();
	display_interface* screen = st.screen;
	const std::string side_text = cfg["side"].str();
	if(!side_text.empty()) {
		std::vector<team>& teams = require(st.teams, "teams != NULL");
		const int side = leading_int(side_text, 0);
		// Sides count from 1 and the vector from 0: with two teams, "2" passes and becomes index
		// 1, while "0" and "3" are logged. A rejected side does not end the action; the steps
		// below still run.
		if(side < 1 || static_cast<std::size_t>(side) > teams.size()) {
			ERR_LOG(lg::log_domain_engine) << "Invalid side: " << side_text << " in redraw event\n";
		} else {
			// Fog is recomputed without a display too; only the minimap depends on one.
			recalculate_fog(require(st.game_map, "game_map != NULL"), require(st.units, "units != NULL"), teams,
				side - 1);
			if(screen != nullptr) {
				screen->rebuild_minimap();
			}
		}
	}
	if(handler.rebuild_screen) {
		// Cleared even when there is no display, so one request leads to at most one rebuild.
		handler.rebuild_screen = false;
		if(screen != nullptr) {
			screen->rebuild_minimap();
			screen->rebuild_all();
		}
	}
	if(screen != nullptr) {
		screen->invalidate_all();
		screen->draw(true, true);
	}
}

} // namespace game_events
