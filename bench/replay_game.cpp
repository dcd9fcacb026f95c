// A generated 1,000-turn game on the replay tests' board, played live through
// the headless turn loop (every command recorded, then carried out), beside
// the same game replayed from its recorder while skipping, whole games in
// alternating rounds. Units shuttle between the keeps, fight whatever stands
// next to them and are recruited again as they fall; the leaders stay on their
// keeps and cannot die, so the game runs its full length. The replay at most
// as long as live play: 0.53 to 0.63 in ten runs at load 38 to 41; a replay
// twice as dear measured 1.15 to 1.18 (the former 1.2 let it pass).

#include "bench_support.hpp"
#include "turn_moves.hpp"

#include "replay/replay.hpp"
#include "rules/display_interface.hpp"
#include "support/kvl_text.hpp"
#include "support/replay_board.hpp"
#include "support/turn_driver.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int turns = 1000;

/** A side's turn: recruit while there is room and gold, then every unit fights or walks on. */
void generated_turn(korvane::test::turn_driver& d, int turn, int side)
{
	unit_map& units = d.units();
	const map_location home = side == 1 ? map_location(1, 0) : map_location(6, 7);
	const map_location away = side == 1 ? map_location(6, 7) : map_location(1, 0);

	static const char* const recruits[2][2] = {{"Vell Drover", "Vell Spearhand"}, {"Ysk Flicker", "Ysk Drowned"}};
	static const map_location castles[2][3] = {{map_location(0, 0), map_location(2, 0), map_location(0, 1)},
		{map_location(7, 6), map_location(5, 7), map_location(7, 7)}};
	int own = 0;
	for(auto it = units.begin(); it != units.end(); ++it) {
		own += it->second.side() == side ? 1 : 0;
	}
	for(const map_location& c : castles[side - 1]) {
		if(own >= 6 || units.count(c) != 0) {
			continue;
		}
		if(d.recruit(recruits[side - 1][(turn + own) % 2], c.x + 1, c.y + 1).empty()) {
			++own;
		}
	}

	for(const map_location& from : bench::side_movers(units, side)) {
		if(units.count(from) == 0) {
			continue;
		}
		// The nearest enemy that is no leader, if one is close.
		const map_location target = bench::nearest_enemy(units, from, side, 5u);
		if(target.valid() && d.engage(from.x + 1, from.y + 1, target.x + 1, target.y + 1)) {
			continue;
		}
		// Shuttle: odd turns toward the enemy keep, even turns back home, as far as the moves go.
		bench::walk_toward(d, from, turn % 2 == 1 ? away : home);
	}
}

/** Leaders that no fight can end. */
void harden_leaders(korvane::test::replay_board& b)
{
	for(auto it = b.units.begin(); it != b.units.end(); ++it) {
		if(it->second.can_recruit()) {
			it->second.set_hitpoints(1000000);
		}
	}
}

/** A fresh board for a game: the leaders hardened, 200 gold a side. */
void set_up(korvane::test::replay_board& board)
{
	harden_leaders(board);
	for(team& t : board.teams) {
		t.set_gold(200);
	}
}

} // namespace

int main()
{
	display_interface display;
	// The game played once to record it; every live pass plays it again, as the same seed makes it.
	config stream;
	recorder.reset();
	{
		korvane::test::replay_board board(&display);
		set_up(board);
		korvane::test::turn_driver driver(board, &display, 35);
		driver.script = generated_turn;
		driver.play(turns);
		stream = recorder.get_commands();
	}
	const std::size_t commands = stream.get_children("command").size();

	// Whole games in alternating rounds, each on a board of its own set up untimed: a pass of the game played
	// live, beside one that replays it twice (as long, some 0.2 s); the ratio is per game.
	const int replays = 2;
	bool same = true;
	const bench::comparison c = bench::alternate(
		15,
		[&] {
			double s = 0;
			for(int i = 0; i < replays; ++i) {
				recorder = replay(stream);
				recorder.set_skip(true);
				korvane::test::replay_board board(&display);
				set_up(board);
				korvane::test::turn_driver driver(board, &display, 36);
				const auto t = std::chrono::steady_clock::now();
				driver.play(turns);
				s += bench::seconds_since(t);
				same = same && recorder.at_end() && recorder.command_count() == commands;
			}
			return s;
		},
		[&] {
			recorder.reset();
			korvane::test::replay_board board(&display);
			set_up(board);
			korvane::test::turn_driver driver(board, &display, 35);
			driver.script = generated_turn;
			const auto t = std::chrono::steady_clock::now();
			driver.play(turns);
			const double s = bench::seconds_since(t);
			same = same && recorder.get_commands().get_children("command").size() == commands;
			return s;
		});
	recorder.reset();

	std::printf("%d turns, %zu commands:", turns, commands);
	for(const char* tag : {"recruit", "move", "attack", "choose", "end_turn"}) {
		std::size_t n = 0;
		for(const config* cmd : stream.get_children("command")) {
			n += cmd->child(tag) != nullptr ? 1 : 0;
		}
		std::printf(" %zu %s", n, tag);
	}
	std::printf(" (seconds, best of %zu rounds)\n", c.a.size());
	const double ratio = c.ratio() / replays;
	std::printf("  live play        %.3f\n", c.best_b());
	std::printf("  skipping replay  %.3f  ratio %.2fx (median of rounds; target 1.00x)\n", c.best_a() / replays, ratio);
	bench::targets gate;
	gate.check(ratio <= 1.0, "skipping replay at most live play");
	if(!same) {
		std::printf("a pass played another game than the one recorded\n");
	}
	return same ? gate.status() : 1;
}
