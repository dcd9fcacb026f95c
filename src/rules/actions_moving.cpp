// Moving a unit along a route chosen by the player.

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit_abilities.hpp"

#include <cassert>
#include <optional>

namespace {

bool adjacent(const map_location& a, const map_location& b)
{
	map_location adj[6];
	hex_neighbours(a, adj);
	for(const map_location& n : adj) {
		if(n == b) {
			return true;
		}
	}
	return false;
}

std::string sighting_message(const unit_map& units, const team& t, const std::set<map_location>& sighted,
	std::uint32_t& color)
{
	int friends = 0;
	int enemies = 0;
	for(const map_location& loc : sighted) {
		DBG_LOG(lg::log_domain_engine) << "processing unit at " << (loc.x + 1) << "," << (loc.y + 1) << "\n";
		const auto u = units.find(loc);
		if(u == units.end()) {
			DBG_LOG(lg::log_domain_engine) << "was removed\n";
			continue;
		}
		if(t.is_enemy(u->second.side())) {
			++enemies;
		} else {
			++friends;
		}
		DBG_LOG(lg::log_domain_engine) << "processed...\n";
	}
	utils::string_map symbols;
	symbols["friends"] = std::to_string(friends);
	symbols["enemies"] = std::to_string(enemies);
	if(friends > 0 && enemies > 0) {
		symbols["friendphrase"] = ngettext_interpolate("Part of 'Units sighted! (...)' sentence^1 friendly",
			"$friends friendly", friends, symbols);
		symbols["enemyphrase"] =
			ngettext_interpolate("Part of 'Units sighted! (...)' sentence^1 enemy", "$enemies enemy", enemies, symbols);
		color = 0xdddddd;
		return gettext_interpolate("Units sighted! ($friendphrase, $enemyphrase)", symbols);
	}
	if(friends > 0) {
		color = 0x00ff00;
		return ngettext_interpolate("Friendly unit sighted", "$friends friendly units sighted", friends, symbols);
	}
	if(enemies > 0) {
		color = 0xff0000;
		return ngettext_interpolate("Enemy unit sighted!", "$enemies enemy units sighted!", enemies, symbols);
	}
	color = 0xdddddd;
	return std::string();
}

/** What walking a route finds before the unit leaves its hex. */
struct walk_plan
{
	/** The hexes walked, start included, up to the one where the walk stopped. */
	std::size_t walked = 0;
	/** The hexes the unit ends up occupying: the walked ones but the friends it stopped behind. */
	std::size_t steps = 0;
	/** The moves left on each hex of the route. */
	std::vector<int> moves_on;
	std::set<map_location> sighted;
	std::set<map_location> stoned_sighted;
	bool ambushed = false;
	bool teleport_failed = false;
	/** The walk cannot be undone: it uncovered hexes with immediate updates, or was ambushed. */
	bool clear_undo = false;
	std::string ambush_alert;
};

/**
 * Walks @a route from the unit on its first hex as far as it can go,
 * clearing shroud and fog from the hexes it walks when
 * @a should_clear_shroud; the unit stays on its hex and nothing but the
 * mover's shroud and fog changes.
 */
walk_plan plan_walk(display_interface* disp, const gamemap& map, unit_map& units, std::vector<team>& teams,
	const std::vector<map_location>& route, bool continue_move, bool should_clear_shroud)
{
	unit& u = units.find(route.front())->second;
	const int side = u.side();
	const int team_index = side - 1;
	team& t = teams[static_cast<std::size_t>(team_index)];
	const bool uses_maps = t.uses_shroud() || t.uses_fog();

	// What the side saw before the walk is no sighting: asked of each hex the
	// walk uncovers, as it clears it, not of every unit the side sees. A side
	// that delays its updates knows of none.
	const std::set<map_location> none_known;
	const std::set<map_location>* known_units = t.auto_shroud_updates() ? nullptr : &none_known;

	walk_plan plan;
	int moves_left = u.movement_left();
	std::set<map_location>& sighted = plan.sighted;

	// The unit itself looks from a hex, at its full moves, and goes back:
	// the same as a copy standing there, without copying it.
	const auto clear_from = [&](const map_location& hex) {
		DBG_LOG(lg::log_domain_engine) << "checking for units from " << (hex.x + 1) << "," << (hex.y + 1) << "\n";
		bool cleared = false;
		const int moves = u.movement_left();
		const bool hold = u.hold_position();
		std::unique_ptr<unit_pair> looker = units.extract(route.front());
		looker->first = hex;
		looker->second.set_movement(looker->second.total_movement());
		units.insert(std::move(looker));
		try {
			cleared =
				clear_shroud_unit(map, units, hex, teams, team_index, known_units, &sighted, &plan.stoned_sighted);
		} catch(...) {
			looker = units.extract(hex);
			looker->first = route.front();
			units.insert(std::move(looker));
			u.set_movement(moves);
			u.set_hold_position(hold);
			throw;
		}
		looker = units.extract(hex);
		looker->first = route.front();
		units.insert(std::move(looker));
		u.set_movement(moves);
		u.set_hold_position(hold);
		if(t.auto_shroud_updates() && cleared) {
			plan.clear_undo = true;
		}
		if(plan.clear_undo && disp != nullptr) {
			disp->invalidate_all();
		}
	};
	// A village not yet ours that is only passed on the way shows nothing
	// from itself: the unit does not stop there to look around.
	const auto passed_village = [&](const map_location& hex) { return map.is_village(hex) && !t.owns_village(hex); };

	// The moves left on each hex of the route: a walk that ends before hexes
	// it had to give back keeps what it had there, as a walk to that hex has.
	plan.moves_on.assign(route.size(), moves_left);
	plan.walked = route.size();
	for(std::size_t i = 1; i < route.size(); ++i) {
		const map_location& hex = route[i];
		const map_location& previous = route[i - 1];
		const int cost = u.movement_cost(map.get_terrain(hex));
		if(cost > moves_left || plan.ambushed || (!continue_move && !sighted.empty())) {
			plan.walked = i;
			break;
		}
		const auto occupant = units.find(hex);
		if(occupant != units.end()) {
			if(t.is_enemy(occupant->second.side())) {
				plan.walked = i;
				break;
			}
			if(!adjacent(hex, previous)) {
				plan.teleport_failed = true;
				plan.walked = i;
				break;
			}
		}

		if(should_clear_shroud && uses_maps && occupant == units.end()
			&& (i + 1 == route.size() || !passed_village(hex))) {
			clear_from(hex);
		}

		// The zone of control first: it is the cheaper question and most hexes have none.
		if(enemy_zoc(map, units, teams, hex, t, side) && !u.has_active_ability("skirmisher", hex)) {
			moves_left = 0;
		} else {
			moves_left -= cost;
		}

		map_location adj[6];
		hex_neighbours(hex, adj);
		for(const map_location& n : adj) {
			if(n == route.front()) {
				continue;
			}
			const auto other = units.find(n);
			if(other == units.end() || !t.is_enemy(other->second.side())
				|| !other->second.invisible_at(n, units, teams, true)) {
				continue;
			}
			const ability_list hides = other->second.active_abilities("hides", n);
			for(const auto& entry : hides) {
				plan.ambush_alert = (*entry.first)["alert"].str();
			}
			moves_left = 0;
			plan.ambushed = true;
			plan.clear_undo = true;
			break;
		}
		plan.moves_on[i] = moves_left;
	}

	plan.steps = plan.walked;
	while(plan.steps > 0 && units.find(route[plan.steps - 1]) != units.end()) {
		--plan.steps;
	}
	// A walk cut short on a village it was passing ends there as any walk
	// does: it looks around from it (the village is taken, so the moves are
	// spent all the same). A replay walks the route as recorded, which ends
	// there: the same hexes clear and the same units are sighted.
	if(plan.steps >= 2 && plan.steps < route.size() && should_clear_shroud && uses_maps
		&& passed_village(route[plan.steps - 1])) {
		clear_from(route[plan.steps - 1]);
	}
	return plan;
}

} // namespace

std::size_t move_unit(display_interface* disp, const gamemap& map, unit_map& units, std::vector<team>& teams,
	std::vector<map_location> route, replay* move_recorder, undo_stack* undos, map_location* next_unit,
	bool continue_move, bool should_clear_shroud, bool animate, std::size_t* walkable)
{
	assert(!route.empty());
	const command_disabler disable_commands;

	const auto start = units.find(route.front());
	assert(start != units.end());
	unit& u = start->second;
	const int side = u.side();
	assert(side >= 1 && static_cast<std::size_t>(side) <= teams.size());
	const int team_index = side - 1;
	team& t = teams[static_cast<std::size_t>(team_index)];
	const bool uses_maps = t.uses_shroud() || t.uses_fog();
	const int moves_at_start = u.movement_left();

	// A route that must be walked whole is judged from the walk's own plan:
	// what the walk clears changes where it stops (a unit it uncovers holds
	// it in its zone of control), and a refused walk covers again what it
	// cleared. Who is hidden where is cached while the unit looks around
	// from the hexes it walks: such a walk starts afresh, and so does what
	// follows a refusal.
	struct logged_clearing
	{
		team& t;
		team::clearing_log log;
		bool undo = true;
		explicit logged_clearing(team& side) : t(side) { t.keep_clearing_log(&log); }
		~logged_clearing()
		{
			t.keep_clearing_log(nullptr);
			if(undo) {
				t.undo_clearing(log);
				unit::clear_visibility_caches();
			}
		}
	};
	std::optional<logged_clearing> logged;
	if(walkable != nullptr) {
		unit::clear_visibility_caches();
		logged.emplace(t);
	}
	walk_plan plan = plan_walk(disp, map, units, teams, route, continue_move, should_clear_shroud);
	if(walkable != nullptr) {
		*walkable = plan.walked;
		if(plan.walked < route.size()) {
			return 0;
		}
		logged->undo = false;
		logged.reset();
	}
	u.set_goto(map_location::null_location);
	const std::set<map_location>& sighted = plan.sighted;
	const bool ambushed = plan.ambushed;
	const bool clear_undo = plan.clear_undo;
	std::vector<map_location> steps(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(plan.steps));
	const int moves_left = steps.empty() ? moves_at_start : plan.moves_on[steps.size() - 1];

	if(steps.size() < route.size() && !ambushed) {
		if(sighted.empty()) {
			u.set_goto(route.back());
		} else {
			u.set_interrupted_move(route.back());
		}
	} else {
		u.set_interrupted_move(map_location::null_location);
	}

	if(steps.size() < 2) {
		return 0;
	}
	const map_location destination = steps.back();
	if(next_unit != nullptr) {
		*next_unit = destination;
	}

	if(animate) {
		unit_display::move_unit(steps, u);
	}
	u.set_movement(moves_left);
	std::unique_ptr<unit_pair> moving = units.extract(route.front());
	moving->first = destination;
	units.insert(std::move(moving));
	unit::clear_visibility_caches();
	unit& arrived = units.find(destination)->second;
	arrived.set_standing(destination);
	// Every side that sees where the unit ended has now seen its side.
	for(team& viewer : teams) {
		if((viewer.uses_shroud() || viewer.uses_fog()) && !viewer.fogged(destination)) {
			viewer.see(static_cast<std::size_t>(side - 1));
		}
	}

	if(move_recorder != nullptr) {
		move_recorder->add_movement(steps.front(), destination, steps, should_clear_shroud || !uses_maps);
	}

	int village_owner_before = -1;
	int time_bonus = 0;
	bool event_mutated = false;
	const std::vector<int> gold_before = sides_gold(teams);
	const game_state* const scenario = undos != nullptr ? game_events::get_state_of_game() : nullptr;
	std::optional<config> variables_before;
	if(scenario != nullptr) {
		variables_before = scenario->get_variables();
	}
	if(map.on_board(destination) && map.is_village(destination)) {
		village_owner_before = village_owner(destination, teams);
		if(village_owner_before != team_index) {
			arrived.set_movement(0);
			event_mutated =
				get_village(destination, disp, teams, static_cast<std::size_t>(team_index), units, &time_bonus);
		}
	}

	// A walk that is not shown (a replay skipping, a computer player's
	// hidden move) draws and tells nothing.
	if(!animate) {
		disp = nullptr;
	}
	if(disp != nullptr) {
		disp->draw();
	}

	const game_events::entity_location at_destination(destination);
	const game_events::entity_location none(map_location::null_location);
	if(uses_maps) {
		raise_sighted(sighted, plan.stoned_sighted, destination);
	}
	game_events::raise("moveto", at_destination, none, config());
	const bool handlers_ran = game_events::pump() || sides_gold(teams) != gold_before;
	// The sides of the sighted units still there are seen, whether the walk is shown or not.
	for(const map_location& loc : sighted) {
		const auto found = units.find(loc);
		if(found != units.end()) {
			t.see(static_cast<std::size_t>(found->second.side() - 1));
		}
	}

	// A move that cannot be taken back makes the pending shroud changes
	// final and fogs the map again from where the units stand, whether an
	// undo stack is kept here or not (a computer player, a replay): the
	// fog comes out the same.
	const auto moved = units.find(destination);
	if(handlers_ran || event_mutated || clear_undo || moved == units.end()) {
		// Only read when no stack is kept: one empty stack serves every move.
		static undo_stack nothing_kept;
		apply_shroud_changes(undos != nullptr ? *undos : nothing_kept, disp, map, units, teams, team_index);
		if(undos != nullptr) {
			undos->clear();
		}
	} else if(undos != nullptr) {
		undos->push_back(undo_entry(steps, moves_at_start, village_owner_before, map_location::null_location, -1,
			moved->second, time_bonus));
		undos->back().cleared = should_clear_shroud || !uses_maps;
		undos->back().variables_before = std::move(variables_before);
	}

	if(disp != nullptr) {
		bool announced = false;
		if(ambushed) {
			disp->announce(plan.ambush_alert.empty() ? std::string(_("Ambushed!")) : plan.ambush_alert, 0xff0000);
			announced = true;
		}
		if(plan.teleport_failed) {
			disp->announce(_("Failed teleport! Exit not empty"), 0xff0000);
			announced = true;
		}
		if(!continue_move && !sighted.empty()) {
			std::uint32_t color = 0xdddddd;
			std::string message = sighting_message(units, t, sighted, color);
			const std::string key = disp->continue_key_name();
			if(steps.size() < route.size() && !key.empty()) {
				utils::string_map symbols;
				symbols["hotkey"] = key;
				message += "\n" + gettext_interpolate("(press $hotkey to keep moving)", symbols);
			}
			if(!message.empty()) {
				disp->announce(message, color);
				announced = true;
			}
		}
		if(announced) {
			disp->draw();
		}
		disp->rebuild_minimap();
	}
	return steps.size();
}

bool unit_can_move(const map_location& loc, const unit_map& units, const gamemap& map, const std::vector<team>& teams)
{
	const auto it = units.find(loc);
	assert(it != units.end());
	const unit& u = it->second;
	const int moves = u.movement_left();
	const int attacks = u.is_stoned() ? 0 : u.attacks_left();
	if(attacks == 0 && moves == 0) {
		return false;
	}
	if(moves != u.total_movement() && u.get_goto().x >= 0 && u.get_goto().y >= 0) {
		return false;
	}
	const team* t = u.side() >= 1 && static_cast<std::size_t>(u.side()) <= teams.size()
						? &teams[static_cast<std::size_t>(u.side() - 1)]
						: nullptr;
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(const map_location& n : adj) {
		if(!map.on_board(n)) {
			continue;
		}
		const auto other = units.find(n);
		if(other != units.end() && !other->second.is_stoned() && t != nullptr && t->is_enemy(other->second.side())) {
			return true;
		}
		if(u.movement_cost(map.get_terrain(n)) <= moves) {
			return true;
		}
	}
	return false;
}
