#pragma once

// The default AI's village dispatch: which of the side's units take which
// villages this turn, at most one unit per village and one village per unit.
// Stage one collects the wanted villages each unit reaches safely and gives a
// village that only one unit reaches to that unit; stage two gives a unit's
// only village to it and a village's only unit to it until neither applies;
// stage three matches what is left (every unit with two or more villages,
// every village reached by two or more units) by special cases and a bounded
// search over arrangements.
//
// The state below is module-wide and set anew by every ai::get_villages, so
// these operations are not reentrant: one AI plays at a time, on the main
// thread.

#include "ai/ai_interface.hpp"
#include "map/location.hpp"

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

class ai;

namespace village_dispatch {

/** For each unit's hex, the villages it may take, in increasing location order. */
typedef std::map<map_location, std::vector<map_location>> village_reach_map;
/** Pairs {village, unit}, in the order the assignments were made (and the moves are made). */
typedef std::vector<std::pair<map_location, map_location>> village_dispatch_list;

/** The dispatch's module-wide state. */
struct dispatch_state
{
	/** The keep nearest to the side's leader; null without a leader. */
	map_location keep_location;
	/** The side's leader; null without one. */
	map_location leader_location;
	/** The hex nearest the keep that the leader reaches; null when passive or unknown. */
	map_location leader_step_toward_keep;
	/** Whether the reach lists and the reach matrix are dumped to standard error. */
	bool reach_debug = false;
};

/** The state every operation here reads (tests set it directly). */
dispatch_state& state();

/** Stage one: the wanted villages per unit, and the villages only one unit reaches. */
void choose_wanted_villages(ai& player, village_reach_map& reachmap, village_dispatch_list& dispatched,
	const ai_interface::move_map& dstsrc, const ai_interface::possible_moves& moves,
	const ai_interface::move_map& enemy_dstsrc);

/**
 * Erases @a entry, whose list must be empty, and returns the entry after it;
 * the leader is sent toward its keep instead.
 */
village_reach_map::iterator drop_reach_entry(village_reach_map& reachmap, village_dispatch_list& dispatched,
	village_reach_map::iterator entry);

/** Takes @a village out of every list; true when some unit lost its last one and was dropped. */
bool drop_village_from_reach(village_reach_map& reachmap, village_dispatch_list& dispatched,
	const map_location& village);

/** Gives each unit with one village that village; true when it dispatched and units remain. */
bool dispatch_unit_simple(village_reach_map& reachmap, village_dispatch_list& dispatched);

/**
 * One pass of giving each village reached by one unit to that unit; true
 * when it dispatched. @a village_count gets the number of villages still
 * reached when the pass ends.
 */
bool dispatch_village_simple(village_reach_map& reachmap, village_dispatch_list& dispatched,
	std::size_t& village_count);

/** Stage two, and stage three when stage two is stuck. */
void dispatch_villages(village_reach_map& reachmap, village_dispatch_list& dispatched);

/** Stage three over @a village_count villages. */
void dispatch_contested(village_reach_map& reachmap, village_dispatch_list& dispatched, std::size_t village_count);

/** The unit at position i of the reach map gets the village at position i of its own list. */
void dispatch_in_list_order(const village_reach_map& reachmap, village_dispatch_list& dispatched);

/** The reach lists on standard error, when reach_debug is set. */
void log_reach_lists(const village_reach_map& reachmap);

} // namespace village_dispatch
