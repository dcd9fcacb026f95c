// The shallow crossing over 100 turns played by two peers, beside the same
// game played in one process. The sending peer plays with a replay sender
// whose [turn] documents are encoded as the transport queues them (gzip KVL
// text); the receiving peer decodes each and replays it as a peer's turn.
// Prints, per side turn: the time of the game alone, the time the exchange
// adds (sending, encoding and decoding), the receiving peer's replay, and the
// bytes on the wire. Target: the exchange at most 12 % of the game alone,
// the median of alternating rounds' ratios, the exchange timed where it runs
// (6.7 to 7.7 % measured, so an exchange twice as slow misses it). It was
// under 5 ms a side turn, the difference of two games timed one after the
// other: an exchange of 0.07 ms met it at seventy times as slow, and a load
// that changed between the two games moved the difference more than the
// exchange.

#include "bench_support.hpp"
#include "turn_moves.hpp"

#include "network/network_worker.hpp"
#include "replay/replay.hpp"
#include "replay/replay_sender.hpp"
#include "rules/display_interface.hpp"
#include "sides/network_hooks.hpp"
#include "support/crossing_game.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int turns = 100;

/**
 * A side's turn: recruit onto free castle hexes, then every unit fights the
 * nearest enemy that is no leader, or walks toward the other keep. Leaders are
 * never attacked, so the game runs its full length.
 */
void generated_turn(korvane::test::turn_driver& d, int turn, int side)
{
	static const char* const recruits[2][2] = {{"Vell Spearhand", "Vell Slinger"}, {"Ysk Husk", "Ysk Flicker"}};
	static const map_location castles[2][3] = {{map_location(1, 3), map_location(1, 5), map_location(2, 4)},
		{map_location(10, 3), map_location(10, 5), map_location(9, 4)}};
	unit_map& units = d.units();
	for(const map_location& c : castles[side - 1]) {
		if(units.count(c) == 0) {
			d.recruit(recruits[side - 1][turn % 2], c.x + 1, c.y + 1);
		}
	}
	const map_location goal = side == 1 ? map_location(10, 4) : map_location(1, 4);
	for(const map_location& from : bench::side_movers(units, side)) {
		if(units.count(from) == 0) {
			continue;
		}
		const map_location target = bench::nearest_enemy(units, from, side, 6u);
		if(target.valid() && d.engage(from.x + 1, from.y + 1, target.x + 1, target.y + 1, 0, -1)) {
			continue;
		}
		bench::walk_toward(d, from, goal);
	}
}

/** The crossing without its early victory and turn limit, with gold for recruits every turn. */
config long_scenario()
{
	config s = bench::crossing_without_early_end();
	s["turns"] = std::to_string(turns + 1);
	const config::child_itors sides = s.child_range("side");
	for(auto it = sides.first; it != sides.second; ++it) {
		(**it)["income"] = "20";
	}
	return s;
}

std::vector<std::shared_ptr<std::string>> payloads;

/** The seconds the sending peer spent in its replay sender, encoding included. */
double sending_seconds = 0;

template<typename F>
void sending(const F& pass)
{
	const auto t = std::chrono::steady_clock::now();
	pass();
	sending_seconds += bench::seconds_since(t);
}

int one_connection()
{
	return 1;
}

void encode(const config& cfg, int, bool gzipped)
{
	std::ostringstream out;
	worker_pool::encode_payload(nullptr, cfg, out, gzipped);
	payloads.push_back(std::make_shared<std::string>(out.str()));
}

/** Plays the game with both sides live; the final state. */
std::string play(const config& scenario, bool send)
{
	recorder.reset();
	korvane::test::crossing_display display;
	korvane::test::crossing_board board(&display, scenario);
	korvane::test::turn_driver driver(board, &display, 38);
	std::unique_ptr<replay_sender> sender;
	if(send) {
		sender = std::make_unique<replay_sender>(recorder);
		driver.received = [&](int, int) -> replay* {
			sending([&] { sender->send_all(); });
			return nullptr;
		};
	}
	driver.script = [&](korvane::test::turn_driver& d, int turn, int side) {
		generated_turn(d, turn, side);
		if(sender) {
			sending([&] { sender->send_non_undoable(); });
		}
	};
	driver.play(turns);
	sending([&] { sender.reset(); });
	return korvane::test::crossing_state(board);
}

} // namespace

int main()
{
	const config scenario = long_scenario();
	game_config::checksum_debug = true;
	const int side_turns = 2 * turns;

	// The receiving peer's side of the exchange: every payload decoded.
	std::vector<config> docs;
	const auto decode = [&] {
		docs.clear();
		for(const auto& p : payloads) {
			worker_pool::buffer buf(nullptr);
			worker_pool::decode_payload(nullptr, std::vector<char>(p->begin(), p->end()), buf);
			docs.push_back(std::move(buf.message));
		}
	};

	// Alternating rounds: the game alone, and the game with its exchange, of
	// which each round keeps the exchange's own time.
	std::string local_state, sent_state;
	std::size_t commands = 0;
	bench::comparison exchange;
	double sent = HUGE_VAL, decoding = HUGE_VAL;
	bench::alternate(
		5,
		[&] {
			const sides::connection_count_scope count(&one_connection);
			const sides::send_data_scope send(&encode);
			payloads.clear();
			sending_seconds = 0;
			sent_state = play(scenario, true);
			const double decoded = bench::best_of(1, decode);
			sent = std::min(sent, sending_seconds);
			decoding = std::min(decoding, decoded);
			exchange.a.push_back(sending_seconds + decoded);
		},
		[&] {
			const auto t = std::chrono::steady_clock::now();
			local_state = play(scenario, false);
			exchange.b.push_back(bench::seconds_since(t));
			commands = recorder.command_count();
		});
	// Not the warm-up.
	exchange.a.erase(exchange.a.begin());
	exchange.b.erase(exchange.b.begin());
	const double local = exchange.best_b();
	std::size_t bytes = 0;
	for(const auto& p : payloads) {
		bytes += p->size();
	}

	std::string peer_state;
	const double replaying = bench::best_of(3, [&] {
		recorder.reset();
		korvane::test::crossing_display display;
		korvane::test::crossing_board board(&display, scenario);
		korvane::test::turn_driver driver(board, &display, 99);
		std::size_t next = 0;
		std::vector<std::unique_ptr<replay>> received;
		driver.received = [&](int, int) -> replay* {
			config commands_cfg;
			bool ended = false;
			while(!ended && next < docs.size()) {
				const config& turn = *docs[next++].child("turn");
				commands_cfg.append(turn);
				ended = turn.get_children("command").back()->child("end_turn") != nullptr;
			}
			received.push_back(std::make_unique<replay>(commands_cfg));
			received.back()->set_skip(true);
			return received.back().get();
		};
		driver.play(turns);
		peer_state = korvane::test::crossing_state(board);
	});
	recorder.reset();

	std::printf("%d turns, %zu commands, %zu [turn] documents\n", turns, commands, payloads.size());
	std::printf("one process:      %.3f ms per side turn\n", local * 1000 / side_turns);
	std::printf("exchange adds:    %.3f ms per side turn (sending %.3f, decoding %.3f), %.1f %% of the game "
				"(median of rounds; target: at most 12)\n",
		(sent + decoding) * 1000 / side_turns, sent * 1000 / side_turns, decoding * 1000 / side_turns,
		100 * exchange.ratio());
	std::printf("peer replay:      %.3f ms per side turn\n", replaying * 1000 / side_turns);
	std::printf("on the wire:      %.0f bytes per side turn (gzip KVL text)\n",
		static_cast<double>(bytes) / side_turns);
	const bool same = sent_state == local_state && peer_state == local_state;
	std::printf("states %s\n", same ? "agree" : "DIFFER");
	bench::targets gate;
	gate.check(same, "the peers' states agree");
	gate.check(exchange.ratio() <= 0.12, "the exchange at most 12% of the game");
	return gate.status();
}
