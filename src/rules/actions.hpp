#pragma once

// What the rules answer about the board: the time of day a unit feels at a
// hex, who owns a village, and the modifiers of a fight there (the hour's
// bonus by alignment, leadership, backstab position), and the rules between
// fights: moving along a route, clearing shroud and fog, villages, recruiting
// and healing at turn start.

#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "sides/gamestatus.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include "base/config.hpp"

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

class display_interface;
class gamemap;
class replay;
class team;

/**
 * The time of day at @a loc as units feel it: the schedule's (or the time
 * area's) entry, lit or darkened by the terrain and by units with an active
 * "illuminates" ability on the hex or next to it, each held to its "max_value".
 */
time_of_day timeofday_at(const gamestatus& status, const unit_map& units, const map_location& loc, const gamemap& map);

/**
 * The percentage by which the hour at @a loc raises (or lowers) the damage of
 * a unit of @a alignment (0 lawful, 1 neutral, 2 chaotic; anything else counts
 * as lawful); a fearless unit never takes a penalty. Leadership is not included.
 */
int combat_modifier(const gamestatus& status, const unit_map& units, const map_location& loc, int alignment,
	bool is_fearless, const gamemap& map);

/**
 * The best "leadership" in force for the unit at @a loc. Returns the hex of
 * the unit it comes from, or the null location when none does; then
 * @a bonus (when given) is 0, or left alone when no unit stands at @a loc.
 */
map_location under_leadership(const unit_map& units, const map_location& loc, int* bonus = nullptr);

/**
 * Whether the attacker at @a attacker_loc stands in backstab position against
 * the defender at @a defender_loc: a unit that is not stoned and hostile to the
 * defender stands on the hex opposite the attacker. A side number outside
 * @a teams counts as hostile.
 */
bool backstab_check(const map_location& attacker_loc, const map_location& defender_loc, const unit_map& units,
	const std::vector<team>& teams);

/** The 0-based index of the first side owning the village at @a loc, or -1. */
int village_owner(const map_location& loc, const std::vector<team>& teams);

/**
 * Every side's gold, in side order. Undo gives back what an action cost and
 * nothing else: an action whose handlers changed it (even handlers that allow
 * undo) is final, or undo would keep the change and redo make it again.
 */
std::vector<int> sides_gold(const std::vector<team>& teams);

/**
 * Captures the village at @a loc for the side with 0-based @a team_index (at
 * or beyond the number of sides: nobody). A side without a leader only takes
 * it from its enemies, leaving it neutral. Sets @a time_bonus to 1 when the
 * capture grants the action time bonus. True when the "capture" event ran a
 * handler.
 */
bool get_village(const map_location& loc, display_interface* disp, std::vector<team>& teams, std::size_t team_index,
	const unit_map& units, int* time_bonus = nullptr);

// Fog and shroud.

/**
 * Clears the shroud and fog of side @a team_index (0-based) over what the unit
 * at @a loc reaches with its current moves, and the hexes around that. With
 * @a seen_units (then @a stoned_units too), puts the hexes of units it newly
 * revealed into the sighted sets; hidden enemies are left out, and so are the
 * units in @a known_units or, without it, the units the side saw before
 * (through its allies: what it cleared itself it did not see). True when a
 * hex was newly cleared.
 */
bool clear_shroud_unit(const gamemap& map, const unit_map& units, const map_location& loc, std::vector<team>& teams,
	int team_index, const std::set<map_location>* known_units = nullptr, std::set<map_location>* seen_units = nullptr,
	std::set<map_location>* stoned_units = nullptr);

/**
 * Fogs the whole map of side @a team_index again and clears it from every unit
 * of the side at its full moves. A bad index (scenario data can name one) is
 * logged and changes nothing.
 */
void recalculate_fog(const gamemap& map, unit_map& units, std::vector<team>& teams, int team_index);

/**
 * Clears shroud and fog from every unit of the side, then (with @a refog) the
 * fog again, and the labels. True when a unit cleared a hex.
 */
bool clear_shroud(display_interface* disp, const gamemap& map, unit_map& units, std::vector<team>& teams,
	int team_index, bool refog = true);

/** One undoable action of the human side. */
struct undo_entry
{
	undo_entry(const std::vector<map_location>& walked, int moves_before, int owner_before,
		const map_location& recall_loc, int recall, const unit& after, int bonus = 0)
		: steps(walked)
		, moves_at_start(moves_before)
		, village_owner_before(owner_before)
		, recall_location(recall_loc)
		, recall_index(recall)
		, unit_after(after)
		, time_bonus(bonus)
	{
	}

	/** The hexes walked: start first, destination last. */
	std::vector<map_location> steps;
	int moves_at_start;
	/** The 0-based side that owned the destination village before, or -1. */
	int village_owner_before;
	/** The null location for a move. */
	map_location recall_location;
	/** -1 for a move, -2 for a recruit, 0 or more for a recall. */
	int recall_index;
	/** The unit at the destination after the move. */
	unit unit_after;
	/** 1 when capturing the village granted the action time bonus. */
	int time_bonus;
	/** Whether the walk cleared shroud and fog as it went; false while the side delayed its updates. */
	bool cleared = true;
	/**
	 * The scenario's variables before the action: undo puts them back, as an
	 * [allow_undo] handler and the events' location variables left them.
	 */
	std::optional<config> variables_before;

	bool is_recall() const { return recall_index >= 0; }
	bool is_recruit() const { return recall_index == -2; }
};

typedef std::deque<undo_entry> undo_stack;

/**
 * Clears the shroud and fog that the moves kept in @a undos still owe (from
 * each hex they walked), before the stack is emptied; recruits and recalls
 * owe nothing. The walks that delayed their updates go first and sight what
 * they uncover, as a walk that clears does: "sighted" is raised for each such
 * walk from its last hex. With @a record, a stack holding such a walk records
 * the update first, so that a replay applies the same walks at that point;
 * then the fog is spread again and cleared from where the units stand, as it
 * is without @a record. With @a record and no such walk (nothing recorded,
 * nothing a replay repeats) the fog is only cleared.
 */
void apply_shroud_changes(undo_stack& undos, display_interface* disp, const gamemap& map, unit_map& units,
	std::vector<team>& teams, int team_index, replay* record = nullptr);

/** The hexes of the units @a t sees now, their sides marked seen: a walk of @a t's sights only the units elsewhere. */
std::set<map_location> units_in_sight(const unit_map& units, team& t);

/** Raises "sighted" for each unit at @a sighted, then at @a stoned, seen from @a from. */
void raise_sighted(const std::set<map_location>& sighted, const std::set<map_location>& stoned,
	const map_location& from);

// Recruiting.

/**
 * Puts @a u, prepared, on the map for @a side near @a recruit_location (in-out:
 * the hex it was placed on). @a need_castle: the leader must stand on a keep
 * and the unit goes into its castle; @a full_movement: the unit keeps its
 * moves and attacks; @a scenario_recall: no checksum is kept or compared.
 * Returns the empty text, or the translated reason it could not be placed.
 * @a handlers_ran, when given, is set when a "prerecruit" or "recruit"
 * handler ran. Throws replay::error when a replayed recruit's checksum differs.
 */
std::string recruit_unit(const gamemap& map, int side, unit_map& units, unit& u, map_location& recruit_location,
	bool show = false, bool need_castle = true, bool full_movement = false, bool scenario_recall = false,
	bool* handlers_ran = nullptr);

/**
 * Where recruit_unit would place a unit of @a side asked for at
 * @a recruit_location (in-out), without placing it: the empty text, or the
 * translated reason there is no such hex.
 */
std::string find_recruit_location(const gamemap& map, int side, const unit_map& units, map_location& recruit_location,
	bool need_castle = true);

/** Whether a recruit can go from the leader at @a leader_loc onto the castle hex @a loc (a route of under 100 castle
 * steps). */
bool castle_connected(const gamemap& map, const map_location& leader_loc, const map_location& loc);

/** Step costs that admit castle hexes only. */
class castle_cost_calculator : public cost_calculator
{
public:
	explicit castle_cost_calculator(const gamemap& map) : map_(map) {}
	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

private:
	const gamemap& map_;
};

/** The first unit in hex order of @a side that can recruit, or the end. */
unit_map::iterator find_leader(unit_map& units, int side);
unit_map::const_iterator find_leader(const unit_map& units, int side);

// Moving.

/**
 * The one walk of every move, whoever asks for it (a player, a computer
 * player, redo, a peer's turn or a replay): moves the unit on the first hex
 * of @a route along it as far as it can go. It stops at enemy zones of
 * control, ambushes, newly sighted units (unless @a continue_move), blocked
 * teleports and when its moves run out. Clears shroud and fog on the way
 * when @a should_clear_shroud, records the move in @a move_recorder,
 * captures a village at the end, raises "sighted" for each unit the walk
 * revealed and then "moveto", and adds an entry to @a undos or applies and
 * empties it. @a animate false: the walk is not shown. Returns the number of
 * hexes the unit occupies from start to end, 0 when it did not move.
 * With @a walkable (a recorded route, which must be walked whole), it is set
 * to how many hexes of the route, start included, the walk takes; a route it
 * cannot take whole is refused before the unit leaves its hex: nothing
 * changes (what the walk would clear counts for where it stops, and is
 * covered again) and 0 is returned.
 * @a disp, @a move_recorder, @a undos, @a next_unit and @a walkable may be null.
 */
std::size_t move_unit(display_interface* disp, const gamemap& map, unit_map& units, std::vector<team>& teams,
	std::vector<map_location> route, replay* move_recorder, undo_stack* undos, map_location* next_unit = nullptr,
	bool continue_move = false, bool should_clear_shroud = true, bool animate = true, std::size_t* walkable = nullptr);

/** Whether the unit at @a loc could still move one hex or attack an adjacent enemy this turn. */
bool unit_can_move(const map_location& loc, const unit_map& units, const gamemap& map, const std::vector<team>& teams);

// Healing.

/**
 * The turn-start healing for @a side: regeneration, healers, villages, rest
 * and poison for its units, and this side's healers on units of other sides.
 * @a update_display false: hit points change, nothing is animated.
 */
void calculate_healing(display_interface* disp, const gamemap& map, unit_map& units, int side,
	const std::vector<team>& teams, bool update_display);

/** Marks every unit of @a side as resting for the turn that starts. */
void reset_resting(unit_map& units, int side);
