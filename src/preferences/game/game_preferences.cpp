/*
 * Keeps the sets of unit types and terrains the player has met. A game_preferences_scope fills
 * them from the preferences when it starts and writes them back when it ends; in between, the
 * encounter functions add to them from teams, units and maps. As they are sets, meeting something
 * again changes nothing. Entries added after the scope has ended are not saved by it.
 */
#include "preferences/game/game_preferences.hpp"

#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/general.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

namespace preferences {

namespace {

std::set<std::string> units_met;
std::set<t_translation::terrain_code> terrains_met;

// One entry at a time, so that a code the terrain reader rejects (an old
// format, a typo in the file) costs only itself and never the start-up.
void read_terrains(const std::string& text)
{
	for(const std::string& item : utils::split(text)) {
		t_translation::terrain_code code;
		try {
			code = t_translation::read_terrain_code(item);
		} catch(const tkvl_exception&) {
			code = t_translation::VOID_CODE;
		} catch(const t_translation::error&) {
			code = t_translation::VOID_CODE;
		}
		// VOID_CODE doubles as the mark of a failed read, so the text is compared with the written
		// form of void. A real void entry is therefore kept, while other text that ends up as void
		// is logged and skipped.
		if(code == t_translation::VOID_CODE && item != t_translation::write_terrain_code(t_translation::VOID_CODE)) {
			ERR_LOG(lg::log_domain_config) << "encountered_terrain_list: skipping unreadable terrain '" << item
										   << "'\n";
			continue;
		}
		terrains_met.insert(code);
	}
}

std::string write_terrains()
{
	return t_translation::write_list(t_translation::terrain_list(terrains_met.begin(), terrains_met.end()));
}

} // namespace

std::set<std::string>& encountered_units()
{
	return units_met;
}

std::set<t_translation::terrain_code>& encountered_terrains()
{
	return terrains_met;
}

void encounter_recruitable_units(const std::vector<team>& teams)
{
	for(const team& t : teams) {
		t.log_recruitable();
		units_met.insert(t.recruits().begin(), t.recruits().end());
	}
}

void encounter_start_units(const unit_map& units)
{
	for(const unit_pair& u : units) {
		units_met.insert(u.second.type_id());
	}
}

void encounter_recallable_units(const game_state& state)
{
	// Covers the available units of each player in the state, not just those of one side.
	for(const auto& player : state.players) {
		for(const unit& u : player.second.available_units) {
			units_met.insert(u.type_id());
		}
	}
}

void encounter_map(const gamemap& map)
{
	for(int x = 0; x < map.width(); ++x) {
		for(int y = 0; y < map.height(); ++y) {
			const t_translation::terrain_code terrain = map.get_terrain(map_location(x, y));
			terrains_met.insert(terrain);
			// A terrain can be made up of others, so the types beneath it are recorded along with
			// the terrain itself.
			const t_translation::terrain_list& underlying = map.underlying_union_terrain(terrain);
			terrains_met.insert(underlying.begin(), underlying.end());
		}
	}
}

} // namespace preferences

game_preferences_scope::game_preferences_scope()
{
	preferences::set_show_haloes(preferences::get_bool("show_haloes", true));
	// Unless the player asked to keep them, the multiplayer countdown values from the last run are
	// dropped at the start, so later reads find them unset.
	if(!preferences::get_bool("remember_timer_settings", false)) {
		preferences::clear("mp_countdown_init_time");
		preferences::clear("mp_countdown_reservoir_time");
		preferences::clear("mp_countdown_turn_bonus");
		preferences::clear("mp_countdown_action_bonus");
	}
	for(const std::string& id : utils::split(preferences::get("encountered_units"))) {
		preferences::units_met.insert(id);
	}
	preferences::read_terrains(preferences::get("encountered_terrain_list"));
	preferences::apply_ping_timeout();
}

game_preferences_scope::~game_preferences_scope()
{
	// This is a reference to the shared set, not a copy, so the lists must be written before the
	// sets are cleared below. Clearing them lets a later scope start from the stored lists alone.
	const std::set<std::string>& units = preferences::units_met;
	preferences::set("encountered_units", utils::join(std::vector<std::string>(units.begin(), units.end())));
	preferences::set("encountered_terrain_list", preferences::write_terrains());
	preferences::units_met.clear();
	preferences::terrains_met.clear();
	preferences::set_ping_timeout(preferences::network_ping_timeout());
}
