// A skipping replay of 1,000 [fire_event] commands whose handler shows a
// [message] with two options, each answered by the [choose] command after it,
// beside the same replay of handlers that do the same work without the
// messages. Target: within 2 times of it, the median of alternating rounds'
// ratios of passes of eight replays each (messages_beside_plain; 1.63 to
// 1.70 measured at load 15, so a replay with messages twice as slow misses
// it; passes of one replay gave 1.2 to 3.9 on a busy machine).

#include "base/config.hpp"
#include "base/log.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/display_interface.hpp"
#include "serialization/parser.hpp"
#include "support/replay_board.hpp"

#include "gated_benchmark.hpp"

#include <string>

namespace {

const std::string events =
	"[event]\nname=ask\nfirst_time_only=no\n"
	"[message]\nspeaker=narrator\nmessage=\"Which way, $x1?\"\n"
	"[option]\nmessage=North\n[command]\n[set_variable]\nname=way\nadd=1\n[/set_variable]\n[/command]\n[/option]\n"
	"[option]\nmessage=South\n[command]\n[set_variable]\nname=way\nadd=-1\n[/set_variable]\n[/command]\n[/option]\n"
	"[/message]\n[/event]\n"
	"[event]\nname=plain\nfirst_time_only=no\n"
	"[set_variable]\nname=way\nadd=1\n[/set_variable]\n[/event]\n";

replay stream(bool with_messages)
{
	std::string text;
	for(int i = 0; i < 1000; ++i) {
		text += std::string("[command]\n[fire_event]\nraise=") + (with_messages ? "ask" : "plain")
				+ "\n[source]\nx=3\ny=3\n[/source]\n[/fire_event]\n[/command]\n";
		if(with_messages) {
			text += "[command]\n[choose]\nvalue=" + std::to_string(i % 2) + "\n[/choose]\n[/command]\n";
		}
	}
	config cfg;
	read_kvl_string(cfg, text);
	replay r(cfg);
	r.set_skip(true);
	return r;
}

/** Plays @a source from its start; false when it was not played to its end. */
bool play(display_interface& disp, korvane::test::replay_board& board, replay& source)
{
	source.rewind();
	benchmark::DoNotOptimize(
		do_replay(&disp, *board.map, board.data(), board.units, board.teams, 1, *board.status, board.state, &source));
	return source.at_end();
}

void skipping_replay(benchmark::State& st, bool with_messages)
{
	lg::set_log_domain_severity("replay", -1);
	display_interface disp;
	korvane::test::replay_board board(&disp, events);
	replay source = stream(with_messages);
	bool ended = true;
	for(auto _ : st) {
		ended = play(disp, board, source);
	}
	if(!ended) {
		st.SkipWithError("the stream was not played to its end");
	}
	st.SetItemsProcessed(st.iterations() * 1000);
}

void replay_with_messages(benchmark::State& st)
{
	skipping_replay(st, true);
}
BENCHMARK(replay_with_messages)->Unit(benchmark::kMillisecond);

void replay_without_messages(benchmark::State& st)
{
	skipping_replay(st, false);
}
BENCHMARK(replay_without_messages)->Unit(benchmark::kMillisecond);

void messages_beside_plain(benchmark::State& st)
{
	lg::set_log_domain_severity("replay", -1);
	display_interface disp;
	korvane::test::replay_board board(&disp, events);
	replay with = stream(true), without = stream(false);
	bool ended = true;
	bench::comparison c;
	for(auto _ : st) {
		// Passes of eight replays (about 15 to 25 ms): a pass of one replay
		// is short enough that one preemption on a busy machine decides a round.
		c = bench::alternate_calls(
			31, 8, [&] { ended = play(disp, board, with) && ended; },
			[&] { ended = play(disp, board, without) && ended; });
	}
	if(!ended) {
		st.SkipWithError("a stream was not played to its end");
	}
	bench::count_comparison(st, c, "with_ms", "without_ms", 1e3 / 8);
	bench::gate().check(ended && c.ratio() <= 2.0, "with messages at most 2x without");
}
BENCHMARK(messages_beside_plain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

GATED_BENCHMARK_MAIN();
