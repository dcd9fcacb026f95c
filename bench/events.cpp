// The event engine's hot paths:
// - firing an event that no handler answers, among 1,000 handler names
//   (target: a million a second);
// - one handler with one [set_variable], beside the same variable operation
//   called directly (target: within 5 times of it), among 10 and among 1,000
//   other handler names (the 1,000 within 1.5 times of the 10);
// - the action tag dispatch beside a chain of 59 comparisons;
// - a pump that runs 1,000 handlers of one event, one action each: what the
//   budget of actions and loop passes per pump costs (within 5 % of the pump
//   without it).

#include "base/config.hpp"
#include "rules/display_interface.hpp"
#include "scenario/action_interpreter.hpp"
#include "scenario/game_events.hpp"
#include "scenario/variable.hpp"
#include "scenario/variable_actions.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const std::string set_variable_kvl = "[set_variable]\nname=counter\nadd=1\n[/set_variable]\n";

/** A scenario with @a others handlers of other names (each with one action) and, when asked, one "go" handler. */
config scenario_with(int others, bool with_go)
{
	std::string text;
	for(int i = 0; i < others; ++i) {
		text += "[event]\nname=other " + std::to_string(i) + "\nfirst_time_only=no\n" + set_variable_kvl + "[/event]\n";
	}
	if(with_go) {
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
	}
	game_state state;
	display_interface display;
	game_events::manager events;
};

void fire_without_handlers(benchmark::State& st)
{
	const config scenario = scenario_with(1000, false);
	engine_fixture f(scenario);
	const std::string name = "no such event";
	for(auto _ : st) {
		benchmark::DoNotOptimize(game_events::fire(name));
	}
	st.SetItemsProcessed(st.iterations());
}
BENCHMARK(fire_without_handlers);

void handler_with_set_variable(benchmark::State& st)
{
	const config scenario = scenario_with(static_cast<int>(st.range(0)), true);
	engine_fixture f(scenario);
	const std::string name = "go";
	for(auto _ : st) {
		benchmark::DoNotOptimize(game_events::fire(name));
	}
	st.SetItemsProcessed(st.iterations());
}
BENCHMARK(handler_with_set_variable)->Arg(10)->Arg(1000);

void set_variable_directly(benchmark::State& st)
{
	const config scenario;
	engine_fixture f(scenario);
	config action;
	read_kvl_string(action, set_variable_kvl);
	const variable_config view(action.child("set_variable"));
	for(auto _ : st) {
		benchmark::DoNotOptimize(handle_set_variable(view));
	}
	st.SetItemsProcessed(st.iterations());
}
BENCHMARK(set_variable_directly);

void pump_of_1000_handlers(benchmark::State& st)
{
	std::string text;
	for(int i = 0; i < 1000; ++i) {
		text += "[event]\nname=go\nfirst_time_only=no\n" + set_variable_kvl + "[/event]\n";
	}
	config scenario;
	read_kvl_string(scenario, text);
	engine_fixture f(scenario);
	const std::string name = "go";
	for(auto _ : st) {
		benchmark::DoNotOptimize(game_events::fire(name));
	}
	st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(pump_of_1000_handlers);

std::vector<std::string> all_tags()
{
	std::vector<std::string> tags;
	for(int i = 0; i < game_events::action_tag_count; ++i) {
		tags.emplace_back(game_events::tag_of_action(static_cast<game_events::action_tag>(i)));
	}
	tags.emplace_back("not_an_action");
	return tags;
}

void dispatch_table(benchmark::State& st)
{
	const std::vector<std::string> tags = all_tags();
	std::size_t i = 0;
	for(auto _ : st) {
		benchmark::DoNotOptimize(game_events::action_for_tag(tags[i]));
		i = i + 1 == tags.size() ? 0 : i + 1;
	}
	st.SetItemsProcessed(st.iterations());
}
BENCHMARK(dispatch_table);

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

void dispatch_chain(benchmark::State& st)
{
	const std::vector<std::string> tags = all_tags();
	std::size_t i = 0;
	for(auto _ : st) {
		benchmark::DoNotOptimize(dispatch_chain_of(tags[i]));
		i = i + 1 == tags.size() ? 0 : i + 1;
	}
	st.SetItemsProcessed(st.iterations());
}
BENCHMARK(dispatch_chain);

} // namespace

BENCHMARK_MAIN();
