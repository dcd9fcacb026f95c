// The event engine's hot paths, each beside a baseline in alternating rounds:
// - firing an event that no handler answers, among 1,000 handler names,
//   beside finding that name's handlers in the engine's own table;
// - one handler with one [set_variable], beside the same variable operation
//   called directly, among 10 and among 1,000 other handler names;
// - a pump that runs 1,000 handlers of one event, one action each (what the
//   budget of actions and loop passes per pump costs), beside as many direct
//   operations;
// - the action tag dispatch beside a chain of 59 comparisons.
// Targets, ratios of the same run (medians of the rounds) that twice the work
// misses:
// - the unanswered event at most 6.5 lookups of its name (3.3 to 3.9
//   measured). It was a million a second, a wall-clock figure that the
//   machine's load decides and that fires of 155 to 300 ns met three times
//   slower;
// - the handler at most 3.7 direct operations among 10 names (1.9 to 2.6
//   measured; it was 5, which let a doubling pass), and among 1,000 names at
//   most 1.5 times its ratio among 10 (0.95 to 1.08 measured);
// - the pump at most 2.9 direct operations a handler (1.46 to 1.76
//   measured). It was within 5 % of the pump without the budget, which no run
//   can time beside it: every pump counts its steps. A budget that cost as
//   much as the rest of the pump misses.

#include "base/config.hpp"
#include "rules/display_interface.hpp"
#include "scenario/action_interpreter.hpp"
#include "scenario/game_events.hpp"
#include "scenario/variable.hpp"
#include "scenario/variable_actions.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"

#include "bench_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

volatile int keep;

const std::string set_variable_kvl = "[set_variable]\nname=counter\nadd=1\n[/set_variable]\n";

/** A scenario with @a others handlers of other names (each with one action) and @a go handlers of "go". */
config scenario_with(int others, int go)
{
	std::string text;
	for(int i = 0; i < others; ++i) {
		text += "[event]\nname=other " + std::to_string(i) + "\nfirst_time_only=no\n" + set_variable_kvl + "[/event]\n";
	}
	for(int i = 0; i < go; ++i) {
		text += "[event]\nname=go\nfirst_time_only=no\n" + set_variable_kvl + "[/event]\n";
	}
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

struct engine_fixture
{
	explicit engine_fixture(const config& scenario)
		: events(scenario, &display, nullptr, nullptr, nullptr, &state, nullptr, nullptr)
	{
		read_kvl_string(action, set_variable_kvl);
	}

	/** The handlers' [set_variable] called directly, @a n times. */
	void set_variable_directly(int n)
	{
		const variable_config view(action.child("set_variable"));
		for(int i = 0; i < n; ++i) {
			sink += handle_set_variable(view) ? 1 : 0;
		}
	}

	/** Fires @a name @a n times. */
	void fire(const std::string& name, int n)
	{
		for(int i = 0; i < n; ++i) {
			answered += game_events::fire(name) ? 1 : 0;
		}
	}

	game_state state;
	display_interface display;
	game_events::manager events;
	config action;
	int sink = 0;
	/** The fired events a handler answered. */
	int answered = 0;
};

/** Ends the program unless the events of @a f were @a answered (or not). */
void check_answered(const engine_fixture& f, bool answered)
{
	if((f.answered != 0) != answered) {
		std::fprintf(stderr, answered ? "no handler ran\n" : "a handler answered\n");
		std::exit(1);
	}
}

std::vector<std::string> all_tags()
{
	std::vector<std::string> tags;
	for(int i = 0; i < game_events::action_tag_count; ++i) {
		tags.emplace_back(game_events::tag_of_action(static_cast<game_events::action_tag>(i)));
	}
	tags.emplace_back("not_an_action");
	return tags;
}

int dispatch_chain_of(const std::string& tag)
{
	// The plain form: one comparison per name, in the dispatch order.
	static const char* const names[] = {"command", "allow_undo", "remove_shroud", "place_shroud", "teleport", "unstone",
		"allow_recruit", "disallow_recruit", "set_recruit", "music", "sound", "colour_adjust", "delay", "scroll",
		"scroll_to", "scroll_to_unit", "gold", "modify_side", "store_side", "store_gold", "modify_turns", "store_turns",
		"move_unit_fake", "objectives", "set_variable", "if", "while", "role", "removeitem", "unit_overlay",
		"remove_unit_overlay", "hide_unit", "unhide_unit", "item", "sound_source", "remove_sound_source", "terrain",
		"terrain_mask", "unit", "recall", "object", "print", "deprecated_message", "debug_message", "message", "kill",
		"event", "set_menu_item", "store_unit", "unstore_unit", "store_starting_location", "store_villages",
		"store_locations", "capture_village", "clear_variable", "endlevel", "redraw", "animate_unit", "label"};
	int i = 0;
	for(const char* n : names) {
		if(tag == n) {
			return i;
		}
		++i;
	}
	return -1;
}

/**
 * Prints a comparison of @a a_ops operations a pass beside @a b_ops of the
 * baseline; returns the median ratio of one operation to one of the baseline.
 * The counts make both passes about as long: on a machine with more work than
 * cores, the longer pass is the one a preemption falls into more often.
 */
double print(const char* what, const bench::comparison& c, int a_ops, int b_ops, const char* baseline)
{
	const double ratio = c.ratio() * b_ops / a_ops;
	std::printf("%-34s %9.1f ns %9.1f ns %-26s %6.2fx\n", what, c.best_a() * 1e9 / a_ops, c.best_b() * 1e9 / b_ops,
		baseline, ratio);
	return ratio;
}

} // namespace

int main()
{
	constexpr int rounds = 300;
	std::printf("%-34s %12s %12s %-26s %7s\n", "", "one", "baseline", "", "ratio");
	bench::targets gate;
	const std::string nobody = "no such event";
	const std::string go = "go";

	double among_10 = 0;
	{
		const config scenario = scenario_with(10, 1);
		engine_fixture f(scenario);
		const bench::comparison c = bench::alternate(
			rounds, [&] { f.fire(go, 200); }, [&] { f.set_variable_directly(400); });
		among_10 = print("handler, among 10 names", c, 200, 400, "direct [set_variable]");
		check_answered(f, true);
		gate.check(among_10 <= 3.7, "a handler among 10 names at most 3.7 direct operations");
	}
	{
		const config scenario = scenario_with(1000, 1);
		engine_fixture f(scenario);
		const auto& table = game_events::state().event_handlers;
		std::size_t found = 0;
		const bench::comparison unanswered = bench::alternate(
			rounds, [&] { f.fire(nobody, 1000); },
			[&] {
				for(int i = 0; i < 5000; ++i) {
					const auto range = table.equal_range(nobody);
					found += static_cast<std::size_t>(std::distance(range.first, range.second));
				}
			});
		const double unanswered_ratio =
			print("unanswered event, 1,000 names", unanswered, 1000, 5000, "finding its handlers");
		gate.check(unanswered_ratio <= 6.5, "an unanswered event at most 6.5 lookups of its name");
		check_answered(f, false);
		if(found != 0) {
			std::fprintf(stderr, "the table has handlers of no such event\n");
			return 1;
		}

		const bench::comparison c = bench::alternate(
			rounds, [&] { f.fire(go, 200); }, [&] { f.set_variable_directly(400); });
		const double among_1000 = print("handler, among 1,000 names", c, 200, 400, "direct [set_variable]");
		check_answered(f, true);
		std::printf("among 1,000 names / among 10: %.2fx\n", among_1000 / among_10);
		gate.check(among_1000 <= 1.5 * among_10, "a handler among 1,000 names at most 1.5x among 10");
	}
	{
		const config scenario = scenario_with(0, 1000);
		engine_fixture f(scenario);
		const bench::comparison c = bench::alternate(
			rounds, [&] { f.fire(go, 1); }, [&] { f.set_variable_directly(1500); });
		gate.check(print("pump of 1,000 handlers, a handler", c, 1000, 1500, "direct [set_variable]") <= 2.9,
			"the pump at most 2.9 direct operations a handler");
		check_answered(f, true);
	}
	{
		const std::vector<std::string> tags = all_tags();
		constexpr int lookups = 10000, chained = 500;
		int sink = 0;
		const bench::comparison c = bench::alternate(
			rounds,
			[&] {
				for(int i = 0; i < lookups; ++i) {
					sink +=
						static_cast<int>(game_events::action_for_tag(tags[static_cast<std::size_t>(i) % tags.size()]));
				}
			},
			[&] {
				for(int i = 0; i < chained; ++i) {
					sink += dispatch_chain_of(tags[static_cast<std::size_t>(i) % tags.size()]);
				}
			});
		keep = sink;
		print("action tag dispatch", c, lookups, chained, "chain of comparisons");
	}
	return gate.status();
}
