// A received turn under fog on a crowded board: 5,000 units on a 100 x 100
// map of mixed terrain without villages, half of them side 1's, which plays
// under fog and sees about all its units see. Its turn, recorded live, moves
// its units a hex at a time, up to three times each, until 5,000 moves; it
// arrives whole and is replayed as a peer's turn (do_replay from the
// network), timed in alternating rounds beside:
// - the same walks without what a received move adds (move_unit on each
//   recorded route): a received move is judged from its one walk, so the
//   checks add a little (1.27 to 1.37 measured at a load of 33 to 40);
//   walked twice, in advance and then for real, it measured 1.99 and 2.30;
// - the same turn received without fog (recorded so): a walk looks only at
//   what its route can see (3.34 to 3.43 measured), where one that gathers
//   every unit the side sees measured 109 on a board this full.
// Each pass starts from the same board: the movers back on their hexes with
// their moves, side 1 as it was.
//
//   bench_received_fog [units [moves [map size [rounds]]]]

#include "bench_support.hpp"

#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/actions.hpp"
#include "rules/commands.hpp"
#include "rules/game_board.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int side_of_mover = 1;

/** A map of mixed terrain as bench::varied_map draws it, its villages grass. */
std::string map_without_villages(std::mt19937& rng, int w, int h)
{
	std::string text = bench::varied_map(rng, w, h, false);
	for(std::size_t at = text.find("^Vh"); at != std::string::npos; at = text.find("^Vh", at)) {
		text.erase(at, 3);
	}
	return text;
}

} // namespace

int main(int argc, char** argv)
{
	const int unit_count = argc > 1 ? std::atoi(argv[1]) : 5000;
	const int move_count = argc > 2 ? std::atoi(argv[2]) : 6000;
	const int size = argc > 3 ? std::atoi(argv[3]) : 100;
	const int rounds = argc > 4 ? std::atoi(argv[4]) : 11;

	std::mt19937 rng(20261229);
	bench::mixed_board board(map_without_villages(rng, size, size),
		"[side]\nside=1\nfog=yes\nteam_name=a\ncontroller=network\n[/side]\n[side]\nside=2\nteam_name=b\n[/side]\n");
	const std::vector<const char*> types[2] = {{"Vell Spearhand", "Vell Outrider", "Vell Slinger", "Vell Pikewarden"},
		{"Ysk Husk", "Ysk Hollow"}};
	for(int placed = 0; placed < unit_count;) {
		const map_location at(static_cast<int>(rng() % size), static_cast<int>(rng() % size));
		if(board.units.find(at) == board.units.end()) {
			const int side = placed % 2 + 1;
			const std::vector<const char*>& of_side = types[side - 1];
			board.place(of_side[static_cast<std::size_t>(placed / 2) % of_side.size()], side, at);
			++placed;
		}
	}
	recalculate_fog(board.map, board.units, board.teams, side_of_mover - 1);
	const game_board game{board.map, board.units, board.teams, board.status, board.registry, board.state};

	// Where each mover starts (a unit stays where it is in memory while it moves).
	std::map<const unit*, map_location> starts;
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.side() == side_of_mover) {
			starts.emplace(&it->second, it->first);
		}
	}
	const team kept_side = board.teams[side_of_mover - 1];
	const auto reset = [&] {
		std::vector<std::unique_ptr<unit_pair>> moved;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			unit& u = it->second;
			if(u.side() != side_of_mover) {
				continue;
			}
			u.set_movement(u.total_movement());
			u.set_goto(map_location::null_location);
			u.set_interrupted_move(map_location::null_location);
		}
		std::vector<map_location> away;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side_of_mover && starts.at(&it->second) != it->first) {
				away.push_back(it->first);
			}
		}
		for(const map_location& at : away) {
			moved.push_back(board.units.extract(at));
		}
		for(std::unique_ptr<unit_pair>& p : moved) {
			p->first = starts.at(&p->second);
			board.units.insert(std::move(p));
		}
		board.teams[side_of_mover - 1] = kept_side;
		unit::clear_visibility_caches();
	};

	// Side 1's turn, played live: each mover steps to a free neighbour while
	// its moves last, up to three times, a different first direction for each.
	// Without fog the walks see other units: it is recorded so too.
	std::vector<map_location> movers;
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.side() == side_of_mover) {
			movers.push_back(it->first);
		}
	}
	const auto record_turn = [&](bool fog) {
		reset();
		board.teams[side_of_mover - 1].set_fog(fog);
		recorder.reset();
		int recorded = 0;
		for(std::size_t m = 0; m < movers.size() && recorded < move_count; ++m) {
			map_location at = movers[m];
			for(int step = 0; step < 3 && recorded < move_count; ++step) {
				const unit& u = board.units.find(at)->second;
				map_location around[6];
				hex_neighbours(at, around);
				map_location to = map_location::null_location;
				for(int k = 0; k < 6 && !to.valid(); ++k) {
					const map_location& n = around[(m + static_cast<std::size_t>(k)) % 6];
					if(board.map.on_board(n) && board.units.count(n) == 0
						&& u.movement_cost(board.map.get_terrain(n)) <= u.movement_left()) {
						to = n;
					}
				}
				map_location reached = at;
				if(!to.valid()
					|| !move_command(nullptr, game, side_of_mover, at, to, &recorder, false, nullptr, &reached).empty()
					|| reached != to) {
					break;
				}
				++recorded;
				at = to;
			}
		}
		config stream = recorder.get_commands();
		recorder.reset();
		reset();
		return stream;
	};
	replay fogged(record_turn(true));
	replay clear(record_turn(false));

	// The recorded routes, for the plain walks.
	std::vector<std::pair<std::vector<map_location>, bool>> routes;
	for(const config* command : fogged.command_list()) {
		const config* move = command->child("move");
		if(move == nullptr) {
			continue;
		}
		std::vector<map_location> route;
		replay::route_of(*move, route);
		routes.emplace_back(route, replay::move_cleared(*move));
	}

	bool all_played = true;
	const auto receive = [&](replay& source) {
		source.rewind();
		const std::size_t commands = source.command_count();
		try {
			do_replay(nullptr, board.map, board.registry, board.units, board.teams, side_of_mover, board.status,
				board.state, &source, true);
		} catch(const replay::error& e) {
			std::fprintf(stderr, "refused: %s", e.message.c_str());
		}
		// A refused command leaves the source.
		all_played = all_played && source.command_count() == commands;
	};
	const auto received = [&] {
		reset();
		receive(fogged);
	};
	const auto plain = [&] {
		reset();
		for(const auto& r : routes) {
			move_unit(nullptr, board.map, board.units, board.teams, r.first, nullptr, nullptr, nullptr, true, r.second,
				false);
		}
	};
	const auto without_fog = [&] {
		reset();
		board.teams[side_of_mover - 1].set_fog(false);
		receive(clear);
	};

	// The board after a received turn, to compare with the other passes'.
	const auto where = [&] {
		std::string out;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side_of_mover) {
				out += std::to_string(it->first.x) + "," + std::to_string(it->first.y) + " "
					   + std::to_string(it->second.movement_left()) + "\n";
			}
		}
		return out;
	};
	received();
	const std::string after_received = where();
	plain();
	const bool same_walks = where() == after_received;

	const bench::comparison walks = bench::alternate(rounds, received, plain);
	const bench::comparison fog = bench::alternate(rounds, received, without_fog);

	std::printf(
		"received turn of %zu moves (%zu without fog), %d units on %d x %d hexes, side 1 under fog (ms, best)\n",
		routes.size(), clear.command_count(), unit_count, size, size);
	std::printf("  received under fog      %9.1f  (%.1f us a move)\n", walks.best_a() * 1e3,
		walks.best_a() * 1e6 / static_cast<double>(routes.size()));
	std::printf("  plain walks             %9.1f\n", walks.best_b() * 1e3);
	std::printf("  received without fog    %9.1f\n", fog.best_b() * 1e3);
	std::printf("  received / plain walks  %9.2f (median of rounds), target at most 1.6\n", walks.ratio());
	std::printf("  under fog / without     %9.2f (median of rounds), target at most 5\n", fog.ratio());
	std::printf("  every move played: %s; the plain walks end alike: %s\n", all_played ? "yes" : "NO",
		same_walks ? "yes" : "NO");
	bench::targets gate;
	gate.check(all_played && same_walks, "every move played, the plain walks alike");
	gate.check(walks.ratio() <= 1.6, "received at most 1.6 times the plain walks");
	gate.check(fog.ratio() <= 5.0, "under fog at most 5 times without");
	return gate.status();
}
