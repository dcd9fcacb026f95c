#pragma once

// A two-side game on the replay tests' board that each peer of a network game
// plays alike: the side to move plays a fixed script live (recruit once, walk
// toward villages, attack a neighbour), recording into a stream; the other
// replays what it received. Also the state both must end in.

#include "base/config.hpp"
#include "map/astar.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/actions.hpp"
#include "rules/attack.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "scenario/game_events.hpp"
#include "serialization/writer.hpp"
#include "sides/statistics.hpp"
#include "support/replay_board.hpp"
#include "units/unit.hpp"

#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

struct exchange_game
{
	display_interface disp;
	replay_board board{&disp};

	/** The turn of @a side begins: its units get their moves and attacks back. */
	void start_side(int side)
	{
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side) {
				it->second.new_turn();
			}
		}
	}

	/** The side's script for @a turn, recorded into @a rec (bound as the random source by the caller). */
	void play_live(int turn, int side, replay& rec)
	{
		if(turn == 1) {
			recruit(side, side == 1 ? "Vell Slinger" : "Ysk Flicker",
				side == 1 ? map_location(2, 0) : map_location(7, 7), rec);
		}
		walk_to_villages(side, rec);
		attack_neighbours(side, rec);
	}

	/** Plays @a received for @a side, skipping animations; true when its [end_turn] came. */
	bool replay_turn(int side, replay& received)
	{
		// Animated, a replayed move keeps the unit's old goto, which live play clears.
		received.set_skip(true);
		return do_replay(&disp, *board.map, board.data(), board.units, board.teams, side, *board.status, board.state,
			&received);
	}

	/** Units (their KVL and checksum), each side's gold and villages, the variables and the events. */
	std::string state_text()
	{
		std::ostringstream out;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			config u;
			it->second.write(u);
			out << "unit at " << it->first << " checksum " << get_checksum(it->second) << "\n";
			write_kvl(out, u);
		}
		for(const team& t : board.teams) {
			out << "side " << t.save_id() << " gold " << t.gold() << " villages";
			for(const map_location& v : t.villages()) {
				out << " " << v;
			}
			out << "\n";
		}
		write_kvl(out, board.state.get_variables());
		config events;
		game_events::write_events(events);
		write_kvl(out, events);
		return out.str();
	}

private:
	void recruit(int side, const std::string& type_id, map_location where, replay& rec)
	{
		team& t = board.teams[static_cast<std::size_t>(side - 1)];
		const auto& recruits = t.recruits();
		const auto found = recruits.find(type_id);
		if(found == recruits.end()) {
			return;
		}
		const auto type = board.data().unit_types.find(type_id);
		// Recorded first: the new unit's traits are drawn under the command.
		rec.add_recruit(static_cast<int>(std::distance(recruits.begin(), found)), where);
		const unit made(&board.data(), &board.units, board.map.get(), board.status.get(), &board.teams, &type->second,
			side, true, false);
		unit placed = made;
		if(recruit_unit(*board.map, side, board.units, placed, where, false, true, false, false).empty()) {
			statistics_recruit_unit(made);
			t.spend_gold(std::atoi(type->second.get_cfg()["cost"].c_str()));
		}
		rec.add_checksum_check(where);
	}

	void walk_to_villages(int side, replay& rec)
	{
		std::vector<map_location> movers;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side && !it->second.can_recruit()) {
				movers.push_back(it->first);
			}
		}
		const team& t = board.teams[static_cast<std::size_t>(side - 1)];
		for(const map_location& from : movers) {
			map_location best = map_location::null_location;
			for(int x = 0; x < board.map->width(); ++x) {
				for(int y = 0; y < board.map->height(); ++y) {
					const map_location v(x, y);
					if(board.map->is_village(v) && !t.owns_village(v) && board.units.find(v) == board.units.end()
						&& (best == map_location::null_location || hex_distance(from, v) < hex_distance(from, best))) {
						best = v;
					}
				}
			}
			if(best == map_location::null_location) {
				continue;
			}
			const unit& u = board.units.find(from)->second;
			const shortest_path_calculator calc(u, t, board.units, board.teams, *board.map);
			const paths::route rt = a_star_search(from, best, 10000.0, &calc,
				static_cast<std::size_t>(board.map->width()), static_cast<std::size_t>(board.map->height()));
			// Only as far as this turn reaches: a route left for later turns is one machine's own plan.
			std::vector<map_location> steps{from};
			int left = u.movement_left();
			for(std::size_t i = 1; i < rt.steps.size(); ++i) {
				left -= u.movement_cost(board.map->get_terrain(rt.steps[i]));
				if(left < 0) {
					break;
				}
				steps.push_back(rt.steps[i]);
			}
			if(steps.size() >= 2) {
				move_unit(&disp, *board.map, board.units, board.teams, steps, &rec, nullptr);
			}
		}
	}

	void attack_neighbours(int side, replay& rec)
	{
		std::vector<map_location> attackers;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side && !it->second.can_recruit() && it->second.attacks_left() > 0) {
				attackers.push_back(it->first);
			}
		}
		for(const map_location& a : attackers) {
			map_location target = map_location::null_location;
			for(auto it = board.units.begin(); it != board.units.end(); ++it) {
				if(it->second.side() != side && hexes_adjacent(a, it->first)) {
					target = it->first;
					break;
				}
			}
			const auto me = board.units.find(a);
			if(target == map_location::null_location || me == board.units.end() || me->second.attacks().empty()) {
				continue;
			}
			rec.add_attack(a, target, 0, -1);
			const attack fight(&disp, *board.map, board.teams, a, target, 0, -1, board.units, *board.status,
				board.data(), false);
		}
	}
};

} // namespace korvane::test
