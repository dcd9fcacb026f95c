// Scenario variables: reading army[2].leader.hitpoints and expanding a
// 100-character text with three references, each beside the same work done
// with a std::unordered_map of whole names; and filling an array by index,
// which stays linear in its length. Targets, each the median of alternating
// rounds' ratios, each missed by a side twice as slow as measured:
// - read_beside_map: a read at most 14 times the map's (7.8 to 10.7
//   measured: the 10 it had was met on a quiet machine and missed while
//   builds ran beside, the walk through the tree losing more to the shared
//   caches than one hash; a read twice as slow misses the 14);
// - expand_beside_map: an expansion at most 2.8 times the map's (1.5 to
//   1.85 measured; the 10 it shared with the read let a doubling pass);
// - fill_array_linearity: an element of one array of 64k at most 1.3 times
//   one of 64 arrays of 1k, the short arrays kept until the round ends so
//   that both sides hold as much memory (0.94 to 1.03 measured; with each
//   short array freed before the next, the long one alone outgrew the caches
//   a loaded machine shares, 1.25 to 1.39, and the load decided the target).

#include "base/config.hpp"
#include "scenario/variable.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"

#include "gated_benchmark.hpp"

#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

config army_tree()
{
	config c;
	std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/variables/army.cfg");
	read_kvl(c, in);
	return c;
}

// The same values under their whole names.
void flatten(const config& node, const std::string& prefix, std::unordered_map<std::string, translatable_string>& out)
{
	for(const auto& entry : node.values()) {
		out.emplace(prefix + entry.first, entry.second);
	}
	for(const auto& list : node.child_lists()) {
		for(std::size_t i = 0; i < list.second.size(); ++i) {
			flatten(*list.second[i], prefix + list.first + "[" + std::to_string(i) + "].", out);
		}
	}
}

class map_variable_set : public variable_set
{
public:
	explicit map_variable_set(const std::unordered_map<std::string, translatable_string>& values) : values_(values) {}
	const translatable_string& get_variable_const(const std::string& id) const override
	{
		static const translatable_string empty;
		const auto it = values_.find(id);
		return it == values_.end() ? empty : it->second;
	}

private:
	const std::unordered_map<std::string, translatable_string>& values_;
};

const char* const text = "The company $army[2].name holds the ford with $army[2].leader.hitpoints hitpoints, "
						 "$turns_left turns to go.";

const std::string hitpoints = "army[2].leader.hitpoints";

/** The army tree as the installed scenario variables, and the same values under their whole names. */
struct army_variables
{
	army_variables()
	{
		state.variables = army_tree();
		flatten(state.variables, "", values);
		node["message"] = text;
	}

	game_state state;
	variable_manager manager{state};
	std::unordered_map<std::string, translatable_string> values;
	const map_variable_set set{values};
	const std::string message = text;
	config node;
	const variable_config view{&node};
};

void read_variable(benchmark::State& st)
{
	const army_variables army;
	for(auto _ : st) {
		benchmark::DoNotOptimize(&army.state.get_variable_const(hitpoints));
	}
}
BENCHMARK(read_variable);

void read_unordered_map(benchmark::State& st)
{
	const army_variables army;
	for(auto _ : st) {
		benchmark::DoNotOptimize(&army.values.find(hitpoints)->second);
	}
}
BENCHMARK(read_unordered_map);

void expand_text(benchmark::State& st)
{
	const army_variables army;
	for(auto _ : st) {
		benchmark::DoNotOptimize(army.view["message"]);
	}
}
BENCHMARK(expand_text);

void expand_text_unordered_map(benchmark::State& st)
{
	const army_variables army;
	for(auto _ : st) {
		benchmark::DoNotOptimize(utils::expand_variables(army.message, army.set));
	}
}
BENCHMARK(expand_text_unordered_map);

/**
 * @a variables and @a map, each given the army, in alternating rounds of
 * @a times and @a map_times calls, so that both sides' passes last about as
 * long (on a loaded machine a longer pass takes more of the preemptions);
 * checks the ratio of a call's time against @a target.
 */
template<typename A, typename B>
void beside_map(benchmark::State& st, int times, int map_times, double target, const char* what, const A& variables,
	const B& map)
{
	const army_variables army;
	bench::comparison c;
	for(auto _ : st) {
		c = bench::alternate(
			31,
			[&] {
				for(int i = 0; i < times; ++i) {
					variables(army);
				}
			},
			[&] {
				for(int i = 0; i < map_times; ++i) {
					map(army);
				}
			});
	}
	const double ratio = c.ratio() * map_times / times;
	st.counters["variable_ns"] = 1e9 * c.best_a() / times;
	st.counters["map_ns"] = 1e9 * c.best_b() / map_times;
	st.counters["ratio"] = ratio;
	bench::gate().check(ratio <= target, what);
}

void read_beside_map(benchmark::State& st)
{
	beside_map(
		st, 3000, 30000, 14.0, "read at most 14x the map",
		[](const army_variables& army) { benchmark::DoNotOptimize(&army.state.get_variable_const(hitpoints)); },
		[](const army_variables& army) { benchmark::DoNotOptimize(&army.values.find(hitpoints)->second); });
}
BENCHMARK(read_beside_map)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void expand_beside_map(benchmark::State& st)
{
	beside_map(
		st, 400, 800, 2.8, "expansion at most 2.8x the map's",
		[](const army_variables& army) { benchmark::DoNotOptimize(army.view["message"]); },
		[](const army_variables& army) { benchmark::DoNotOptimize(utils::expand_variables(army.message, army.set)); });
}
BENCHMARK(expand_beside_map)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/**
 * Fills a fresh array of @a n elements by index. The names are written into
 * one buffer: from 10000 on, "list[i].value" outgrows a string's own storage,
 * and a heap copy of each name would be the bench's cost, not the array's.
 */
void fill_array(game_state& state, int n)
{
	variable_manager manager(state);
	std::string name;
	name.reserve(32);
	for(int i = 0; i < n; ++i) {
		name.assign("list[");
		name += std::to_string(i);
		name += "].value";
		state.set_variable(name, std::to_string(i));
	}
	benchmark::DoNotOptimize(state.variables.child_count());
}

void fill_array_by_index(benchmark::State& st)
{
	const int n = static_cast<int>(st.range(0));
	for(auto _ : st) {
		game_state state;
		fill_array(state, n);
	}
	st.SetComplexityN(n);
}
BENCHMARK(fill_array_by_index)
	->Arg(1000)
	->Arg(4000)
	->Arg(16000)
	->Arg(64000)
	->Unit(benchmark::kMillisecond)
	->Complexity();

// One array of 64k elements beside 64 arrays of 1k, in alternating rounds, so
// that both sides fill as many elements under the same load and hold as much
// memory: "ratio" is the cost of an element of the long array over one of the
// short (target: 1.3).
void fill_array_linearity(benchmark::State& st)
{
	bench::comparison c;
	for(auto _ : st) {
		c = bench::alternate(
			15,
			[] {
				game_state state;
				fill_array(state, 64000);
			},
			[] {
				std::vector<std::unique_ptr<game_state>> states;
				for(int i = 0; i < 64; ++i) {
					states.push_back(std::make_unique<game_state>());
					fill_array(*states.back(), 1000);
				}
			});
	}
	bench::count_comparison(st, c, "ns_per_element_64k", "ns_per_element_1k", 1e9 / 64000);
	bench::gate().check(c.ratio() <= 1.3, "an element of 64k at most 1.3x one of 1k");
}
BENCHMARK(fill_array_linearity)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

GATED_BENCHMARK_MAIN();
