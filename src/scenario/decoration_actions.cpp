/*
 * Puts pictures, halos, labels and ambient sounds on the map, and overlays on units. The hex
 * decorations go to the display and are dropped when there is none, while unit overlays are stored
 * on the unit itself and the sounds go to the current sound player. The two unit actions share
 * first_matching_unit, so each changes one unit at most.
 */
#include "scenario/decoration_actions.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "rules/display_interface.hpp"
#include "rules/sound_hooks.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <string>
#include <vector>

namespace game_events {

namespace {

/** The first unit, in map order, that the element matches as a unit filter; null when none does. */
unit* first_matching_unit(const variable_config& cfg)
{
	unit_map& units = require(state().units, "units != NULL");
	for(auto u = units.begin(); u != units.end(); ++u) {
		if(u->second.matches_filter(cfg, u->first)) {
			return &u->second;
		}
	}
	return nullptr;
}

/** The strict integer of @a text; false, with an error line naming @a what, when it is none. */
bool strict_int(const std::string& text, const char* what, const std::string& id, int& out)
{
	try {
		// The whole text must be a number: unlike leading_int, which reads 12 from "12abc", this
		// refuses it.
		out = lexical_cast<int, const std::string&>(text);
		return true;
	} catch(const bad_lexical_cast&) {
		ERR_LOG(lg::log_domain_engine) << "sound source '" << id << "': " << what << " '" << text
									   << "' is not an integer\n";
		return false;
	}
}

} // namespace

void handle_item(const variable_config& cfg)
{
	const map_location loc = config_location(cfg, 0, 0);
	const std::string image = cfg["image"].str();
	const std::string halo = cfg["halo"].str();
	display_interface* screen = state().screen;
	// Either an image or a halo is enough; with neither there is nothing to draw.
	if((image.empty() && halo.empty()) || screen == nullptr) {
		return;
	}
	screen->add_overlay(loc, image, halo);
	screen->invalidate(loc);
	screen->draw(true, false);
}

void handle_removeitem(const queued_event& ev, const variable_config& cfg)
{
	map_location loc = config_location(cfg, 0, 0);
	// A negative coordinate means that the element gave no usable hex, so the event's first
	// location stands in for it.
	if(loc.x < 0 || loc.y < 0) {
		loc = ev.loc1;
	}
	if(display_interface* screen = state().screen) {
		screen->remove_overlay(loc);
	}
}

void handle_unit_overlay(const variable_config& cfg)
{
	const std::string image = cfg["image"].str();
	// The element is its own filter, and later units that match are left alone.
	if(unit* u = first_matching_unit(cfg)) {
		u->add_overlay(image);
	}
}

void handle_remove_unit_overlay(const variable_config& cfg)
{
	const std::string image = cfg["image"].str();
	if(unit* u = first_matching_unit(cfg)) {
		u->remove_overlay(image);
	}
}

void handle_label(const variable_config& cfg)
{
	if(display_interface* screen = state().screen) {
		screen->set_label(config_location(cfg, 0, 0), cfg["text"].str(), cfg["team_name"].str(), cfg["colour"].str());
	}
}

void handle_sound_source(const variable_config& cfg)
{
	const std::string sounds = cfg["sounds"].str();
	const std::string id = cfg["id"].str();
	const std::string delay_text = cfg["delay"].str();
	const std::string chance_text = cfg["chance"].str();
	const std::string check_fogged_text = cfg["check_fogged"].str();
	// Sounds, delay and chance are all required; without one of them the action ends with no log
	// line.
	if(sounds.empty() || delay_text.empty() || chance_text.empty()) {
		return;
	}
	const std::vector<std::string> xs = utils::split(cfg["x"].str());
	const std::vector<std::string> ys = utils::split(cfg["y"].str());
	int delay = 0;
	int chance = 0;
	// Stops at the first bad number, so a bad delay hides the error line for a bad chance. Both
	// are checked before the player is touched.
	if(!strict_int(delay_text, "delay", id, delay) || !strict_int(chance_text, "chance", id, chance)) {
		return;
	}
	const bool check_fogged = !check_fogged_text.empty() && utils::parse_bool(check_fogged_text, false);
	sound_hooks::sound_player& player = sound_hooks::current_player();
	// Added before its hexes, since add_location refers to the source by id.
	player.add_source(id, sounds, delay, chance, check_fogged);
	// Pairs the lists by position and drops the surplus: x "3,5,7" with y "4,6" gives the hexes
	// 3,4 and 5,6. A bad pair is skipped and the later ones are still added.
	for(std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
		int x = 0;
		int y = 0;
		if(strict_int(xs[i], "x", id, x) && strict_int(ys[i], "y", id, y)) {
			player.add_location(id, map_location(x, y));
		}
	}
}

void handle_remove_sound_source(const variable_config& cfg)
{
	sound_hooks::current_player().remove_source(cfg["id"].str());
}

} // namespace game_events
