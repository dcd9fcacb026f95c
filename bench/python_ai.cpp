// The scripted AI: one turn of data/ais/warband.py for a side of 15 units
// against 15 enemies on the river ford, and korvane.get_units() over those 30
// units. Target: get_units under 1 ms.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/python_ai.hpp"
#include "ai/python_module.hpp"
#include "support/ai_board.hpp"
#include "support/scopes.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using korvane::test::ai_board;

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

void warband_turn(benchmark::State& state)
{
	scratch_dir dir;
	const config level = crowded_level();
	for(auto _ : state) {
		state.PauseTiming();
		auto board = std::make_unique<ai_board>(level);
		crowd(*board);
		board->start_side_turn(1);
		state.ResumeTiming();
		python_ai ai(board->info(1));
		ai.play_turn();
		state.PauseTiming();
		board.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(warband_turn)->Unit(benchmark::kMillisecond);

void get_units(benchmark::State& state)
{
	scratch_dir dir;
	ai_board board(crowded_level());
	crowd(board);
	python_ai ai(board.info(1));
	PyObject* module = PyImport_ImportModule("korvane");
	PyObject* fn = PyObject_GetAttrString(module, "get_units");
	std::size_t n = 0;
	for(auto _ : state) {
		PyObject* units = PyObject_CallNoArgs(fn);
		n = static_cast<std::size_t>(PyDict_Size(units));
		Py_DECREF(units);
	}
	state.counters["units"] = static_cast<double>(n);
	Py_DECREF(fn);
	Py_DECREF(module);
}
BENCHMARK(get_units)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
