// The scripted AI: one turn of data/ais/warband.py for a side of 15 units
// against 15 enemies on the river ford, in a child process (start, snapshot,
// play, replay) beside the same turn in this process's interpreter, and
// korvane.get_units() over those 30 units beside a dictionary of 30 plain
// tuples built here. Targets, each the median of alternating rounds' ratios:
// - the child's turn at most 5 times the in-process one (2.7 to 4.1
//   measured, the top while builds ran twice as many jobs as the machine has
//   cores: a process start, a snapshot and a replay on top of the turn, and
//   the child waits for the machine more than the turn here does). It was
//   "at most 3 times, or under 100 ms": a loaded machine missed the 3, and
//   the 100 ms (65 to 91 ms measured) was the load's to decide. A child's
//   turn twice as slow misses the 5;
// - get_units no slower than the plain dictionary (0.64 to 0.68 measured, so
//   a call twice as slow misses it). It was under 1 ms, which a call of 5 to
//   18 us met at fifty times as slow.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/python_ai.hpp"
#include "ai/python_child.hpp"
#include "ai/python_module.hpp"
#include "support/ai_board.hpp"
#include "support/ai_turn.hpp"
#include "support/scopes.hpp"

#include "gated_benchmark.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using korvane::test::ai_board;
using korvane::test::play_ai_side;

/** The river ford with side 1 scripted and 14 more units on each side, nearest their leaders. */
config crowded_level()
{
	config level = korvane::test::data_multiplayer_scenario("2p_river_ford.cfg");
	config& side = **level.child_range("side").first;
	side.add_child("ai")["python_script"] = "warband.py";
	return level;
}

void crowd(ai_board& board)
{
	const char* const types[2] = {"Vell Spearhand", "Ysk Husk"};
	for(int s = 0; s < 2; ++s) {
		const map_location home = board.map->starting_position(s + 1);
		int placed = 0;
		for(int r = 1; r < 8 && placed < 14; ++r) {
			for(int x = home.x - r; x <= home.x + r && placed < 14; ++x) {
				for(int y = home.y - r; y <= home.y + r && placed < 14; ++y) {
					const map_location at(x, y);
					if(!board.map->on_board(at) || board.units.count(at) != 0
						|| board.map->get_terrain_info(at).is_village()) {
						continue;
					}
					config u;
					u["type"] = types[s];
					u["side"] = std::to_string(s + 1);
					board.place(u, at);
					++placed;
				}
			}
		}
	}
}

/** A working directory of its own, so the run writes its user data tree and pyerr.txt there. */
struct scratch_dir
{
	std::string path = [] {
		char name[] = "/tmp/korvane_bench_XXXXXX";
		return std::string(mkdtemp(name));
	}();
	korvane::test::cwd_scope cwd{path};
	korvane::test::data_dir_scope data{KORVANE_SOURCE_DIR};
	~scratch_dir()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

/** One turn of side 1 on a fresh crowded board, in a child or here; its seconds, the board's making left out. */
double one_turn(const config& level, bool in_child)
{
	python_child_config().in_child = in_child;
	auto board = std::make_unique<ai_board>(level);
	crowd(*board);
	const auto started = std::chrono::steady_clock::now();
	play_ai_side(board->info(1), "python_ai");
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void child_beside_in_process(benchmark::State& state)
{
	scratch_dir dir;
	const config level = crowded_level();
	python_child_config().program = KORVANE_PYTHON_PLAYER;
	bench::comparison turns;
	for(auto _ : state) {
		turns = bench::comparison();
		// Alternating rounds; each side keeps only its turn's own time.
		bench::alternate(
			10, [&] { turns.a.push_back(one_turn(level, true)); }, [&] { turns.b.push_back(one_turn(level, false)); });
		// Not the warm-up.
		turns.a.erase(turns.a.begin());
		turns.b.erase(turns.b.begin());
	}
	python_child_config().in_child = true;
	const double child = turns.best_a() * 1e3;
	const double here = turns.best_b() * 1e3;
	std::printf("warband.py, 30 units; best of 10 alternating rounds, ms\n");
	std::printf("%10s %10s %7s\n", "child", "in process", "ratio");
	std::printf("%10.3f %10.3f %7.2f (median of rounds; target: at most 5)\n", child, here, turns.ratio());
	bench::count_comparison(state, turns, "child_ms", "in_process_ms", 1e3);
	bench::gate().check(turns.ratio() <= 5.0, "child's turn at most 5x the in-process one");
}
BENCHMARK(child_beside_in_process)->Iterations(1)->Unit(benchmark::kMillisecond);

void warband_turn(benchmark::State& state)
{
	scratch_dir dir;
	python_child_config().in_child = false;
	const config level = crowded_level();
	for(auto _ : state) {
		state.PauseTiming();
		auto board = std::make_unique<ai_board>(level);
		crowd(*board);
		state.ResumeTiming();
		play_ai_side(board->info(1), "python_ai");
		state.PauseTiming();
		board.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(warband_turn)->Unit(benchmark::kMillisecond);

/** Side 1's scripted AI on the crowded board, with korvane.get_units at hand. */
struct units_call
{
	units_call()
	{
		crowd(board);
		python_child_config().in_child = false;
		ai = std::make_unique<python_ai>(board.info(1));
		module = PyImport_ImportModule("korvane");
		fn = PyObject_GetAttrString(module, "get_units");
	}
	~units_call()
	{
		Py_DECREF(fn);
		Py_DECREF(module);
	}
	units_call(const units_call&) = delete;
	units_call& operator=(const units_call&) = delete;

	/** One call; the number of units it gave. */
	std::size_t operator()() const
	{
		PyObject* units = PyObject_CallNoArgs(fn);
		const std::size_t n = static_cast<std::size_t>(PyDict_Size(units));
		Py_DECREF(units);
		return n;
	}

	scratch_dir dir;
	ai_board board{crowded_level()};
	std::unique_ptr<python_ai> ai;
	PyObject* module = nullptr;
	PyObject* fn = nullptr;
};

void get_units(benchmark::State& state)
{
	const units_call call;
	std::size_t n = 0;
	for(auto _ : state) {
		n = call();
	}
	state.counters["units"] = static_cast<double>(n);
}
BENCHMARK(get_units)->Unit(benchmark::kMicrosecond);

/** The floor of a call that makes a dictionary of the units: their hexes and sides as plain tuples; its size. */
std::size_t plain_units(const unit_map& units)
{
	PyObject* dict = PyDict_New();
	for(unit_map::const_iterator u = units.begin(); u != units.end(); ++u) {
		PyObject* key = Py_BuildValue("(ii)", u->first.x, u->first.y);
		PyObject* value = Py_BuildValue("(ii)", u->second.side(), u->second.hitpoints());
		PyDict_SetItem(dict, key, value);
		Py_DECREF(key);
		Py_DECREF(value);
	}
	const std::size_t n = static_cast<std::size_t>(PyDict_Size(dict));
	Py_DECREF(dict);
	return n;
}

void get_units_beside_plain_dict(benchmark::State& state)
{
	const units_call call;
	constexpr int calls = 200;
	std::size_t called = 0, plain = 0;
	bench::comparison c;
	for(auto _ : state) {
		c = bench::alternate_calls(
			15, calls, [&] { called = call(); }, [&] { plain = plain_units(call.board.units); });
	}
	bench::count_comparison(state, c, "get_units_us", "plain_us", 1e6 / calls);
	bench::gate().check(called == 30 && plain == 30 && c.ratio() <= 1.0,
		"get_units no slower than the plain dictionary");
}
BENCHMARK(get_units_beside_plain_dict)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

GATED_BENCHMARK_MAIN();
