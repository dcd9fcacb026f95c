// Saving and loading a 5 MB game state, plain and gzip, beside write_kvl and
// read_kvl of the same tree in memory (gzip: through the same filter). The
// state is a long game: a replay of 55,000 commands, a snapshot of four sides
// with 300 units, a recall list of 60 units and a variable tree. Saves go to
// a user data tree in the working directory, each to a temporary that is
// synced and renamed into place, as the game saves. Target: the plain save
// at 80 % of the speed of writing the same files plainly, the median of
// alternating rounds' ratios (plain_save_share): write_kvl of the same tree
// into a file of the same folder and the save index, each synced and renamed
// as the save does (89 to 106 % measured, so a save twice as slow misses
// it). Against write_kvl in memory, as it was, the disk's syncs decided it:
// builds writing to the same disk held it at 56 to 66 %.

#include "sides/savegame.hpp"

#include "base/filesystem.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"

#include "gated_benchmark.hpp"

#include <cstdio>
#include <sstream>
#include <string>

namespace {

struct fixture
{
	config game_cfg;
	game_data data;
	game_state state;
	config tree;      ///< write_game_config of the state
	std::string text; ///< the plain save
	std::string gz;   ///< the compressed save

	fixture()
	{
		game_cfg = bench::read_game_data();
		data.set_config(*game_cfg.child("units"));
		state.label = "Long Game";
		state.scenario = "2p_river_ford";
		state.seed_random(11, 4000);
		for(int i = 0; i < 55000; ++i) {
			config& cmd = state.replay_data.add_child("command");
			config& move = cmd.add_child("move");
			move["x"] = std::to_string(i % 26 + 1) + "," + std::to_string((i + 1) % 26 + 1);
			move["y"] = std::to_string(i % 18 + 1) + "," + std::to_string((i + 3) % 18 + 1);
			if(i % 5 == 0) {
				cmd.add_child("random")["value"] = std::to_string(i * 7919 % 32768);
			}
		}
		const char* types[] = {"Vell Spearhand", "Vell Slinger", "Ysk Hollow", "Ysk Husk", "Vell Outrider"};
		for(int side = 1; side <= 4; ++side) {
			config& s = state.snapshot.add_child("side");
			s["side"] = std::to_string(side);
			s["controller"] = side == 1 ? "human" : "ai";
			for(int u = 0; u < 75; ++u) {
				config node;
				node["type"] = types[(side + u) % 5];
				node["description"] = "Unit " + std::to_string(side * 100 + u);
				node["random_traits"] = "no";
				config& written = s.add_child("unit");
				unit(&data, node, false).write(written);
				written["x"] = std::to_string(u % 26 + 1);
				written["y"] = std::to_string(u / 26 + 1);
			}
		}
		state.snapshot["turn_at"] = "40";
		state.snapshot["turns"] = "50";
		player_info& p = state.players["Maren"];
		p.name = "Maren";
		p.gold = 120;
		for(int u = 0; u < 60; ++u) {
			config node;
			node["type"] = types[u % 5];
			node["description"] = "Veteran " + std::to_string(u);
			node["random_traits"] = "no";
			p.available_units.emplace_back(&data, node, false);
		}
		config vars;
		for(int i = 0; i < 2000; ++i) {
			vars.add_child("visited")["x"] = std::to_string(i);
		}
		state.set_variables(vars);
		// The snapshot holds the players too, as an in-game save's does.
		config record;
		write_game_config(state, record, snapshot_only);
		state.snapshot.append(record);

		write_game_config(state, tree, full);
		std::ostringstream plain;
		{
			config_writer w(plain, false, "korvane");
			write_game(w, state, full);
		}
		text = plain.str();
		std::ostringstream packed;
		{
			config_writer w(packed, true, "korvane");
			write_game(w, state, full);
		}
		gz = packed.str();
	}
};

fixture& the_fixture()
{
	static fixture* f = new fixture();
	return *f;
}

void compress(bool on)
{
	preferences::set("compress_saves", on ? "yes" : "no");
}

void save_game_to_disk(benchmark::State& st, bool gzip)
{
	fixture& f = the_fixture();
	compress(gzip);
	for(auto _ : st) {
		save_game(f.state);
	}
	st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.text.size()));
	st.counters["file_bytes"] = static_cast<double>(gzip ? f.gz.size() : f.text.size());
}

void save_plain(benchmark::State& st)
{
	save_game_to_disk(st, false);
}
void save_gzip(benchmark::State& st)
{
	save_game_to_disk(st, true);
}

void write_kvl_plain(benchmark::State& st)
{
	fixture& f = the_fixture();
	for(auto _ : st) {
		std::ostringstream out;
		write_kvl(out, f.tree);
		benchmark::DoNotOptimize(out);
	}
	st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.text.size()));
}

void write_kvl_gzip(benchmark::State& st)
{
	fixture& f = the_fixture();
	for(auto _ : st) {
		std::ostringstream out;
		{
			config_writer w(out, true, "korvane");
			w.write(f.tree);
		}
		benchmark::DoNotOptimize(out);
	}
	st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.text.size()));
}

// The plain save beside write_kvl of the same tree into a file and the save
// index written, in alternating rounds: "percent" is the save's speed as a
// share of theirs (target: 80).
void plain_save_share(benchmark::State& st)
{
	fixture& f = the_fixture();
	compress(false);
	// Hidden, as the save's own temporaries are, so the save list leaves it out.
	const std::string baseline = get_saves_dir() + "/.write_kvl";
	bench::comparison c;
	for(auto _ : st) {
		c = bench::alternate(
			15,
			[&] {
				atomic_ostream out(baseline);
				write_kvl(out, f.tree);
				out.commit();
				write_save_index();
			},
			[&] { save_game(f.state); });
	}
	std::remove(baseline.c_str());
	st.counters["write_kvl_ms"] = 1000 * c.best_a();
	st.counters["save_ms"] = 1000 * c.best_b();
	st.counters["percent"] = 100 * c.ratio();
	bench::gate().check(c.ratio() >= 0.8, "plain save at 80% of write_kvl's speed");
}

void load_from_disk(benchmark::State& st, bool gzip)
{
	fixture& f = the_fixture();
	compress(gzip);
	save_game(f.state);
	const std::string name = gzip ? "Long Game.gz" : "Long Game";
	for(auto _ : st) {
		game_state loaded;
		load_game(&f.data, name, loaded);
		benchmark::DoNotOptimize(loaded);
	}
	st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.text.size()));
}

void load_plain(benchmark::State& st)
{
	load_from_disk(st, false);
}
void load_gzip(benchmark::State& st)
{
	load_from_disk(st, true);
}

void read_kvl_plain(benchmark::State& st)
{
	fixture& f = the_fixture();
	for(auto _ : st) {
		config cfg;
		read_kvl_string(cfg, f.text);
		benchmark::DoNotOptimize(cfg);
	}
	st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.text.size()));
}

void read_kvl_gzip(benchmark::State& st)
{
	fixture& f = the_fixture();
	for(auto _ : st) {
		config cfg;
		std::istringstream in(f.gz);
		read_kvl_gz(cfg, in);
		benchmark::DoNotOptimize(cfg);
	}
	st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.text.size()));
}

BENCHMARK(save_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_kvl_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plain_save_share)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(save_gzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_kvl_gzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_kvl_plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_gzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_kvl_gzip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

GATED_BENCHMARK_MAIN();
