// Network play's overheads on the "2p_shallow_crossing" scenario of the game
// data, on a 1024x768 dummy screen, each pair timed in alternating rounds of
// one run:
// - a received [turn] of 50 commands (chat lines and timer updates) through
//   the turn processor beside replaying the same commands and appending them
//   to the recorder alone: the processing should add at most 50 %. It also
//   checks each command against the side in turn and keeps the backlog: it
//   measured +34 to +37 % while it copied each turn into a document of its
//   own and the record copied the replayed commands, +5 to +15 % since it
//   moves them; +50 % misses processing twice the cost;
// - a hostile [turn] of 20,000 and of 200,000 empty recruits in the turn of
//   the side played here, every one of them refused: under a second for the
//   larger (a turn's wait), at most 25 times the smaller's time for ten times
//   the commands, the larger beside the smaller ten times in alternating
//   rounds (linear, the larger tree past the caches: 12.0 to 14.4 in five runs
//   at load 33, where timing all of one and then the other measured 15.5 to
//   25.7; a quadratic cost would be 100), one log line each; and the larger at most
//   3.5 times a copy of its turn, ten copies timed beside it in 11 rounds
//   (2.35 to 2.51 measured unloaded, 1.66 to 2.06 in four runs at load 29 to
//   33, where 5 rounds measured up to 3.50: refusing twice as dear misses
//   unloaded, where the second's wait lets a sevenfold slowdown pass);
// - one idle pass of a human turn of a network game (no message waiting, the
//   timer on) beside the frame step alone: at most 20 %.
// Nothing waits: no frame delay, and the clock's waits return at once.

#include "bench_support.hpp"
#include "idle_play.hpp"
#include "screen_support.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "play/playmp_controller.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/video_hooks.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <utility>

namespace {

class bench_controller : public playmp_controller
{
public:
	using playmp_controller::make_processor;
	/** As playmp_controller, with nothing pending. */
	template<typename... Args>
	explicit bench_controller(Args&&... args) : playmp_controller(std::forward<Args>(args)...)
	{
		bench::clear_pending(*this);
	}
};

/** A peer's turn of @a n commands that replay the same way every time. */
config peer_turn(int n)
{
	config doc;
	config& turn = doc.add_child("turn");
	for(int i = 0; i < n; ++i) {
		config& command = turn.add_child("command");
		if(i % 2 == 0) {
			config& speak = command.add_child("speak");
			speak["description"] = std::string("bob");
			speak["message"] = "line " + std::to_string(i);
			speak["side"] = std::string("2");
		} else {
			config& update = command.add_child("countdown_update");
			update["value"] = std::to_string(60000 + i);
			update["team"] = std::string("2");
		}
	}
	return doc;
}

} // namespace

int main()
{
	bench::targets gate;
	{
		bench::screen_1024 screen;
		const config game_cfg = bench::read_game_data();
		game_config::load_config(game_cfg.child("game_config"));
		game_data data;
		data.set_config(bench::units_of(game_cfg));
		config level = bench::multiplayer_scenario(game_cfg, "2p_shallow_crossing");
		level["mp_countdown"] = std::string("yes");
		(*level.get_children("side")[1])["controller"] = std::string("network");
		game_state state;
		state.label = "Bench";

		const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
		const bench::quiet_play quiet;
		input::state_scope pointer;
		pointer.set_mouse(400, 380);

		bench_controller c(level, data, state, 0, 12, game_cfg, screen.video, false, true);
		c.init_gui();
		c.gui().draw(true, true);

		// Side 2's turn as it arrives.
		c.set_player_number(2);
		const config doc = peer_turn(50);
		const config& turn = *doc.child("turn");
		{
			const auto processor = c.make_processor();
			const auto through_processor = [&] {
				std::deque<config> backlog;
				processor->process_network_data(doc, 0, backlog, false);
			};
			const auto alone = [&] {
				replay source(turn);
				do_replay(&c.gui().engine_interface(), c.map(), data, c.units(), c.teams(), 2, c.status(), state,
					&source);
				recorder.append_commands(turn, replay::append_sent);
			};
			const bench::comparison received = bench::alternate(100, through_processor, alone);
			std::printf("received [turn] of 50 commands, 2p_shallow_crossing\n");
			std::printf("process_network_data      %8.3f ms (best)\n", received.best_a() * 1e3);
			std::printf("do_replay + append alone  %8.3f ms (best)\n", received.best_b() * 1e3);
			std::printf("overhead     %+7.1f %% (median of rounds), target at most +50 %%\n",
				(received.ratio() - 1.0) * 100);
			gate.check(received.ratio() <= 1.50, "received turn at most +50 %");
			processor->replay_error_event().detach_handler(&c);
			processor->host_transfer_event().detach_handler(&c);
		}
		recorder.reset();

		// A hostile server's turn in side 1's turn, which is played here.
		c.set_player_number(1);
		{
			std::printf("\nhostile [turn] of empty recruits in the turn of the side played here, all refused\n");
			double seconds[2] = {0, 0}, copy_ratio[2] = {0, 0};
			const int copies = 10;
			volatile std::size_t copied = 0;
			const int sizes[2] = {20000, 200000};
			config hostile[2];
			decltype(c.make_processor()) processors[2];
			for(int k = 0; k < 2; ++k) {
				config& hostile_turn = hostile[k].add_child("turn");
				for(int i = 0; i < sizes[k]; ++i) {
					hostile_turn.add_child("command").add_child("recruit");
				}
				processors[k] = c.make_processor();
			}
			const auto refuse = [&](int k) {
				std::deque<config> backlog;
				processors[k]->process_network_data(hostile[k], 0, backlog, false);
			};
			for(int k = 0; k < 2; ++k) {
				// Beside copies of the turn, as many as take about as long.
				const bench::comparison refused = bench::alternate(
					11, [&] { refuse(k); },
					[&] {
						for(int i = 0; i < copies; ++i) {
							const config copy = hostile[k];
							copied = copy.child_count();
						}
					});
				seconds[k] = refused.best_a();
				copy_ratio[k] = refused.ratio() * copies;
				std::printf("%7d commands  %8.3f ms (best), %.2f times a copy of the turn\n", sizes[k],
					seconds[k] * 1e3, copy_ratio[k]);
			}
			// The larger beside the smaller ten times, in alternating rounds.
			const bench::comparison scaling = bench::alternate(
				7, [&] { refuse(1); },
				[&] {
					for(int i = 0; i < 10; ++i) {
						refuse(0);
					}
				});
			const double scale = scaling.ratio() * 10;
			for(const auto& processor : processors) {
				processor->replay_error_event().detach_handler(&c);
				processor->host_transfer_event().detach_handler(&c);
			}
			std::printf("ratio %.1f for ten times the commands (median of rounds), target at most 25 (linear); the "
						"larger under 1 s\n",
				scale);
			gate.check(scale <= 25.0, "ten times the commands at most 25 times the time");
			gate.check(seconds[1] < 1.0, "the larger under 1 s");
			// 2.35 to 2.51 measured: refusing twice as dear misses.
			const double max_copy_ratio = 3.5;
			std::printf("the larger at most %.1f times a copy of it\n", max_copy_ratio);
			gate.check(copy_ratio[1] <= max_copy_ratio, "the larger against a copy of it");
		}
		recorder.reset();

		// Side 1's turn at the screen, with a clock that never runs out here.
		c.current_team().set_countdown_time(1 << 30);
		c.before_human_turn(false);
		int start = static_cast<int>(events::get_ticks());
		const auto pass = [&] { c.human_turn_pass(start); };
		const auto step = [&] { c.play_slice(); };
		const bench::comparison idle = bench::alternate(200, pass, step);
		std::printf("\nplay screen at 1024x768, 2p_shallow_crossing, idle human turn of a network game\n");
		std::printf("human-turn pass %8.3f ms (best)\n", idle.best_a() * 1e3);
		std::printf("frame step      %8.3f ms (best)\n", idle.best_b() * 1e3);
		std::printf("overhead     %+7.1f %% (median of rounds), target at most +20 %%\n", (idle.ratio() - 1.0) * 100);
		gate.check(idle.ratio() <= 1.20, "idle pass at most +20 %");
		c.after_human_turn();
	}
	return gate.status();
}
