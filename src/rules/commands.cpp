#include "rules/commands.hpp"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "replay/checksum.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/attack.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

namespace {

std::string text_of(const map_location& loc)
{
	std::ostringstream out;
	out << loc;
	return out.str();
}

/** Why the route of a move from @a src to @a dst is refused: its walk cannot go on at @a at. */
std::string unwalkable(const map_location& src, const map_location& dst, const map_location& at)
{
	return "the route of the move " + text_of(src) + " -> " + text_of(dst) + " cannot be walked at " + text_of(at)
		   + "\n";
}

/** Empty when the unit is of side @a side, else why @a what may not be given for it. */
std::string not_owned(const unit& u, int side, const char* what)
{
	if(u.side() == side) {
		return std::string();
	}
	std::ostringstream msg;
	msg << what << " of a unit of side " << u.side() << " during the turn of side " << side << "\n";
	return msg.str();
}

/** Whether placing a unit of @a side is recorded as clearing, given whether it is asked to clear. */
bool placing_clears(const game_board& board, int side, bool clear)
{
	const team* t = board.side(side);
	return clear || (!t->uses_shroud() && !t->uses_fog());
}

/**
 * A placed unit shows what the side's units see, the same on every machine
 * and in every kind of replay; a side that delays its updates clears
 * nothing until its update. @a cleared, when given: whether a hex was uncovered.
 */
void clear_after_placing(display_interface* disp, const game_board& board, int side, bool clear, bool* cleared)
{
	const bool uncovered = clear && ::clear_shroud(disp, board.map, board.units, board.teams, side - 1);
	if(cleared != nullptr) {
		*cleared = uncovered;
	}
}

/**
 * Where side @a side would place a recruit or recall asked for at @a loc,
 * or why nowhere. A hex on the map is taken as asked or not at all: live
 * play offers only the free castle hexes around its leader's keep.
 */
std::string placement(const game_board& board, int side, const map_location& loc)
{
	map_location at = loc;
	std::string why = find_recruit_location(board.map, side, board.units, at, true);
	if(why.empty() && board.map.on_board(loc) && at != loc) {
		why = _("Units can only be placed on a free castle hex connected to the keep of your leader.");
	}
	return why;
}

/**
 * Places a copy of @a u for @a side at @a loc as a recruit or a recall:
 * empty, or why not ("cannot <what> unit: "), its recording then taken back.
 */
std::string place_copy(const game_board& board, int side, const unit& u, map_location& loc, replay* record, bool show,
	const char* what, bool* handlers_ran)
{
	const std::vector<int> gold_before = sides_gold(board.teams);
	unit placed = u;
	const std::string res =
		recruit_unit(board.map, side, board.units, placed, loc, show, true, false, false, handlers_ran);
	if(handlers_ran != nullptr && sides_gold(board.teams) != gold_before) {
		*handlers_ran = true;
	}
	if(res.empty()) {
		return res;
	}
	// The check found the hex; only an event could have taken it since.
	if(record != nullptr) {
		record->undo();
	}
	return std::string("cannot ") + what + " unit: " + res + "\n";
}

/** The gold goes after the placement, so that the recruit events still see it; then the checksum is recorded. */
void pay(const game_board& board, int side, int cost, const map_location& loc, replay* record)
{
	board.side(side)->spend_gold(cost);
	if(record != nullptr) {
		record->add_checksum_check(loc);
	}
}

player_info* recall_list(const game_board& board, int side)
{
	const team* t = board.side(side);
	return t != nullptr ? board.state.get_player(t->save_id()) : nullptr;
}

} // namespace

std::string check_recruit(const game_board& board, int side, int index, const map_location& loc, const unit_type** type,
	int* cost)
{
	const team* t = board.side(side);
	const std::size_t available = t != nullptr ? t->recruits().size() : 0;
	if(index < 0 || static_cast<std::size_t>(index) >= available) {
		std::ostringstream msg;
		msg << "recruitment index is illegal: " << index << " while this side only has " << available
			<< " units available for recruitment\n";
		return msg.str();
	}
	auto chosen = t->recruits().begin();
	std::advance(chosen, index);
	const auto found = board.data.unit_types.find(*chosen);
	if(found == board.data.unit_types.end()) {
		return "recruiting illegal unit: '" + *chosen + "'\n";
	}
	const int price = std::atoi(found->second.get_cfg()["cost"].c_str());
	if(t->gold() < price) {
		std::ostringstream msg;
		msg << "unit '" << found->second.id() << "' is too expensive to recruit: " << price << "/" << t->gold() << "\n";
		return msg.str();
	}
	const std::string where = placement(board, side, loc);
	if(!where.empty()) {
		return std::string(_("cannot recruit unit:")) + " " + where + "\n";
	}
	if(type != nullptr) {
		*type = &found->second;
	}
	if(cost != nullptr) {
		*cost = price;
	}
	return std::string();
}

std::string recruit_command(display_interface* disp, const game_board& board, int side, int index, map_location& loc,
	replay* record, bool show, bool* handlers_ran, bool clear_shroud, bool* cleared)
{
	const unit_type* type = nullptr;
	int cost = 0;
	const std::string refused = check_recruit(board, side, index, loc, &type, &cost);
	if(!refused.empty()) {
		return refused;
	}
	// Recorded before the unit is made: its traits draw on the command's random numbers.
	if(record != nullptr) {
		record->add_recruit(index, loc, placing_clears(board, side, clear_shroud));
	}
	const unit made(&board.data, &board.units, &board.map, &board.status, &board.teams, type, side, true, false);
	const std::string res = place_copy(board, side, made, loc, record, show, "recruit", handlers_ran);
	if(!res.empty()) {
		return res;
	}
	statistics_recruit_unit(made);
	pay(board, side, cost, loc, record);
	clear_after_placing(disp, board, side, clear_shroud, cleared);
	return std::string();
}

std::string check_recall(const game_board& board, int side, int index, const map_location& loc)
{
	player_info* player = recall_list(board, side);
	if(player == nullptr) {
		return "illegal recall\n";
	}
	sort_units(player->available_units);
	if(index < 0 || static_cast<std::size_t>(index) >= player->available_units.size()) {
		return "illegal recall\n";
	}
	const team* t = board.side(side);
	if(t->gold() < game_config::recall_cost) {
		std::ostringstream msg;
		msg << "recalling a unit is too expensive: " << game_config::recall_cost << "/" << t->gold() << "\n";
		return msg.str();
	}
	const std::string where = placement(board, side, loc);
	if(!where.empty()) {
		return "cannot recall unit: " + where + "\n";
	}
	return std::string();
}

std::string recall_command(display_interface* disp, const game_board& board, int side, int index, map_location& loc,
	replay* record, bool* handlers_ran, bool clear_shroud, bool* cleared)
{
	const std::string refused = check_recall(board, side, index, loc);
	if(!refused.empty()) {
		return refused;
	}
	if(record != nullptr) {
		record->add_recall(index, loc, placing_clears(board, side, clear_shroud));
	}
	player_info& player = *recall_list(board, side);
	unit& u = player.available_units[static_cast<std::size_t>(index)];
	u.set_game_context(&board.data, &board.units, &board.map, &board.status, &board.teams);
	const std::string res = place_copy(board, side, u, loc, record, false, "recall", handlers_ran);
	if(!res.empty()) {
		// The unit stays on the list and nothing is charged.
		return res;
	}
	statistics_recall_unit(u);
	player.available_units.erase(player.available_units.begin() + index);
	pay(board, side, game_config::recall_cost, loc, record);
	clear_after_placing(disp, board, side, clear_shroud, cleared);
	return std::string();
}

std::string check_move(const game_board& board, int side, const map_location& src, const map_location& dst,
	paths::route* route, const std::vector<map_location>* walk)
{
	if(board.units.count(dst) != 0) {
		return "destination already occupied: " + text_of(dst) + "\n";
	}
	const unit_map::const_iterator u = board.units.find(src);
	if(u == board.units.end()) {
		return "unfound location for source of movement: " + text_of(src) + " -> " + text_of(dst) + "\n";
	}
	const team* t = board.side(side);
	if(t == nullptr) {
		return "no side " + std::to_string(side) + " to move for\n";
	}
	std::string why = not_owned(u->second, side, "a move");
	if(!why.empty()) {
		return why;
	}
	const bool teleport = u->second.has_active_ability("teleport", src);
	if(walk != nullptr && !walk->empty()) {
		// The route the mover walked is checked step by step, as the search
		// would have taken it: no search of every hex the unit reaches.
		const std::size_t broken = route_break(board.map, board.units, board.teams, *walk, teleport, *t);
		if(walk->front() != src || walk->back() != dst || broken < walk->size()) {
			return unwalkable(src, dst, broken < walk->size() ? (*walk)[broken] : walk->back());
		}
		if(route != nullptr) {
			route->steps.assign(walk->begin(), walk->end() - 1);
		}
		return std::string();
	}
	const paths reach(board.map, board.units, src, board.teams, false, teleport, *t, 0, false, false);
	const auto found = reach.routes.find(dst);
	if(found == reach.routes.end()) {
		// The first few of the hexes it reaches, and how many more: a unit
		// of many moves would otherwise fill the log with its whole reach.
		constexpr std::size_t hexes_named = 8;
		std::ostringstream msg;
		std::size_t named = 0;
		for(auto r = reach.routes.begin(); r != reach.routes.end() && named < hexes_named; ++r, ++named) {
			msg << "can get to: " << r->first << "\n";
		}
		if(reach.routes.size() > named) {
			msg << "and " << reach.routes.size() - named << " more\n";
		}
		const bool stoned = utils::parse_bool(u->second.get_state("stoned"), false);
		const int moves = u->second.movement_left() == 0 || stoned ? 0 : u->second.movement_left();
		msg << "src cannot get to dst: " << moves << " " << reach.routes.size() << " " << src << " -> " << dst << "\n";
		return msg.str();
	}
	if(route != nullptr) {
		*route = found->second;
		route->steps = reach.steps_to(dst);
	}
	return std::string();
}

std::string move_command(display_interface* disp, const game_board& board, int side, const map_location& src,
	const map_location& dst, replay* record, bool animate, undo_stack* undos, map_location* reached,
	const config* replayed, const std::vector<map_location>* walk, bool clear_shroud)
{
	paths::route route;
	const std::string refused = check_move(board, side, src, dst, &route, walk);
	if(!refused.empty()) {
		return refused;
	}
	std::vector<map_location> steps = route.steps;
	steps.push_back(dst);
	// A recorded move ends where the live walk stopped: what it sighted on
	// the way did not stop it before there.
	const bool replaying = record == nullptr;
	// The unit keeps its way to a goal further on (a computer player walks it
	// there turn by turn); a replay that skips the walk drops the goal with it.
	const map_location kept_goal = replaying && !animate ? dst : board.units.find(src)->second.get_goto();
	// Nor did anything else, hidden or not: a move no walk could have
	// recorded is refused before the unit leaves its hex.
	std::size_t walkable = steps.size();
	const std::size_t walked = move_unit(disp, board.map, board.units, board.teams, steps, record, undos, nullptr,
		replaying, clear_shroud, animate, replaying ? &walkable : nullptr);
	if(walkable < steps.size()) {
		return unwalkable(src, dst, steps[walkable]);
	}
	const map_location end = walked > 0 ? steps[walked - 1] : src;
	const unit_map::iterator arrived = board.units.find(end);
	if(kept_goal != dst && arrived != board.units.end()) {
		arrived->second.set_goto(kept_goal);
	}
	if(reached != nullptr) {
		*reached = end;
	}
	if(animate && disp != nullptr && walked > 0) {
		disp->invalidate(end);
		disp->draw(true, false);
	}
	if(replaying && end != dst) {
		return "the move " + text_of(src) + " -> " + text_of(dst) + " stopped at " + text_of(end) + "\n";
	}
	if(replayed != nullptr) {
		verify_command_checksums(disp, board.units, *replayed);
	}
	return std::string();
}

std::string check_attack(const game_board& board, int side, const map_location& src, const map_location& dst,
	int weapon, int defender_weapon)
{
	const unit_map::const_iterator a = board.units.find(src);
	if(a == board.units.end()) {
		return "unfound location for source of attack\n";
	}
	if(src == dst) {
		// A fight needs two units: one on both ends would be erased under itself.
		return "a unit cannot attack itself: " + text_of(src) + "\n";
	}
	if(static_cast<std::size_t>(static_cast<unsigned>(weapon)) >= a->second.attacks().size()) {
		return "illegal weapon type in attack\n";
	}
	const unit_map::const_iterator d = board.units.find(dst);
	if(d == board.units.end()) {
		return "unfound defender for attack: " + text_of(src) + " -> " + text_of(dst) + "\n";
	}
	// -1 leaves the choice to the fight; any other index names one of the defender's weapons.
	if(defender_weapon < -1 || defender_weapon >= static_cast<int>(d->second.attacks().size())) {
		return "illegal defender weapon type in attack\n";
	}
	std::string why = not_owned(a->second, side, "an attack");
	if(!why.empty()) {
		return why;
	}
	if(!hexes_adjacent(src, dst)) {
		return "the attacker at " + text_of(src) + " does not stand next to its target at " + text_of(dst) + "\n";
	}
	const team* t = board.side(side);
	if(t == nullptr || !t->is_enemy(d->second.side())) {
		return "the unit at " + text_of(dst) + " is no enemy of side " + std::to_string(side) + "\n";
	}
	if(a->second.attacks_left() <= 0 || a->second.is_stoned()) {
		return "the unit at " + text_of(src) + " has no attacks left\n";
	}
	if(d->second.is_stoned()) {
		return "the unit at " + text_of(dst) + " is turned to stone\n";
	}
	return std::string();
}

attack_outcome attack_command(display_interface* disp, const game_board& board, int side, const map_location& src,
	const map_location& dst, int weapon, int defender_weapon, replay* record, bool update_display)
{
	attack_outcome out;
	out.refused = check_attack(board, side, src, dst, weapon, defender_weapon);
	if(!out.refused.empty()) {
		return out;
	}
	if(record != nullptr) {
		record->add_attack(src, dst, weapon, defender_weapon);
	}
	try {
		const attack fight(disp, board.map, board.teams, src, dst, weapon, defender_weapon, board.units, board.status,
			board.data, update_display);
	} catch(const end_level_exception& e) {
		out.ended = std::make_unique<end_level_exception>(e);
	}
	// Live, by a computer player, shown or skipped: the same fog after every fight.
	out.cleared = ::clear_shroud(update_display ? disp : nullptr, board.map, board.units, board.teams, side - 1);
	// The fight changed both units' hit points, experience and moves.
	if(disp != nullptr) {
		disp->refresh_unit_reports();
	}
	return out;
}

std::string check_rename(const game_board& board, int side, const map_location& loc)
{
	const unit_map::const_iterator u = board.units.find(loc);
	if(u == board.units.end()) {
		return std::string();
	}
	std::string why = not_owned(u->second, side, "a rename");
	if(!why.empty()) {
		return why;
	}
	if(u->second.unrenamable()) {
		const std::string& name =
			u->second.description().empty() ? u->second.language_name().str() : u->second.description();
		return "renaming unrenamable unit " + name + "\n";
	}
	return std::string();
}

std::string rename_command(const game_board& board, int side, const map_location& loc, const std::string& name,
	replay* record)
{
	const std::string refused = check_rename(board, side, loc);
	if(!refused.empty()) {
		return refused;
	}
	const unit_map::iterator u = board.units.find(loc);
	if(u == board.units.end()) {
		WRN_LOG(lg::log_domain_replay) << "attempt to rename unit at location: " << text_of(loc)
									   << ", where none exists (anymore).\n";
		return std::string();
	}
	if(record != nullptr) {
		record->add_rename(name, loc);
	}
	u->second.set_user_description(name);
	return std::string();
}

std::string check_disband(const game_board& board, int side, int index)
{
	player_info* player = recall_list(board, side);
	if(player == nullptr) {
		return "illegal disband\n";
	}
	sort_units(player->available_units);
	if(index < 0 || static_cast<std::size_t>(index) >= player->available_units.size()) {
		return "illegal disband\n";
	}
	return std::string();
}

std::string disband_command(const game_board& board, int side, int index, replay* record)
{
	const std::string refused = check_disband(board, side, index);
	if(!refused.empty()) {
		return refused;
	}
	if(record != nullptr) {
		record->add_disband(index);
	}
	std::vector<unit>& list = recall_list(board, side)->available_units;
	list.erase(list.begin() + index);
	return std::string();
}

std::string check_countdown(const game_board& board, int side, int clock_side, int value)
{
	if(board.side(clock_side) == nullptr) {
		std::ostringstream msg;
		msg << "Illegal countdown update \n"
			<< "Received update for :" << clock_side << " Current user :" << side << "\n"
			<< " Updated value :" << value;
		return msg.str();
	}
	if(clock_side != side) {
		return "countdown update of side " + std::to_string(clock_side) + " during the turn of side "
			   + std::to_string(side) + "\n";
	}
	return std::string();
}

std::string countdown_command(const game_board& board, int side, int clock_side, int value, replay* record)
{
	const std::string refused = check_countdown(board, side, clock_side, value);
	if(!refused.empty()) {
		return refused;
	}
	if(record != nullptr) {
		record->add_countdown_update(value, clock_side);
	}
	board.side(clock_side)->set_countdown_time(value);
	return std::string();
}
