// [store_unit] and [unstore_unit] of 200 units beside writing each unit with
// unit::write and reading each one back with the unit reader directly: the
// actions' own cost over the unit code's is what is measured.

#include "bench_support.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "scenario/game_events.hpp"
#include "scenario/storage_actions.hpp"
#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace {

config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

} // namespace

int main()
{
	const config game_cfg = bench::read_game_data();
	game_data data;
	data.set_config(*game_cfg.child("units"));
	config terrain_cfg;
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/terrain.cfg");
		read_kvl(terrain_cfg, in);
	}
	std::string text = "border_size=1\nusage=map\n\n";
	// 32 rows of 32 hexes with a border of one leave a 30x30 board, which is why the positions
	// drawn below are taken modulo 30.
	for(int y = 0; y < 32; ++y) {
		for(int x = 0; x < 32; ++x) {
			text += x == 0 ? "Gg" : ", Gg";
		}
		text += "\n";
	}
	gamemap map(terrain_cfg, text);
	game_state state;
	std::vector<team> teams;
	teams.emplace_back(kvl("side=1\nsave_id=a\n"), 100);
	teams.emplace_back(kvl("side=2\nsave_id=b\n"), 100);
	side_list_scope sides(teams);
	config time_cfg = kvl("[time]\nid=day\n[/time]\n");
	gamestatus status(time_cfg, -1, &state);
	status.teams = &teams;
	unit_map units;
	random_source source;
	random_source_scope installed(&source);
	const char* types[] = {"Vell Spearhand", "Vell Slinger", "Ysk Hollow", "Ysk Drowned"};
	// The fixed seed gives the same sequence of draws on every run.
	std::mt19937 rng(36);
	// The count advances only after an insertion: a draw that hits an occupied hex is thrown away
	// and repeated, so the loop ends with exactly 200 units on distinct hexes of the 900.
	for(int placed = 0; placed < 200;) {
		const map_location loc(static_cast<int>(rng() % 30), static_cast<int>(rng() % 30));
		if(units.find(loc) != units.end()) {
			continue;
		}
		config c = kvl("random_traits=no\n");
		c["id"] = "u" + std::to_string(placed);
		// Type and side both follow from the index: unit 5 is a Vell Slinger (5 % 4 = 1) of side 2
		// (5 % 2 + 1).
		c["type"] = types[placed % 4];
		c["side"] = std::to_string(placed % 2 + 1);
		units.insert(std::make_unique<unit_pair>(loc, unit(&data, &units, &map, &status, &teams, c)));
		++placed;
	}
	const config scenario;
	game_events::manager events(scenario, nullptr, &map, &units, &teams, &state, &status, &data);

	const config store_cfg = kvl("variable=s\n");
	const variable_config store_view(&store_cfg);
	// Has to run before the unstore passes, which read the entries of s by index.
	const double stored = bench::best_of(5, [&] { game_events::handle_store_unit(store_view); });
	config by_hand;
	const double written = bench::best_of(5, [&] {
		// Without this, five passes would pile up 1000 children, and the read pass below would
		// handle each unit five times.
		by_hand.clear();
		for(auto it = units.begin(); it != units.end(); ++it) {
			config& out = by_hand.add_child("s");
			it->second.write(out);
			// The location goes into the same node as the unit, so the read pass can recover the
			// hex with from_config.
			it->first.write(out);
		}
	});

	// Parsed ahead of the timing, one per unit from s[0] to s[199], so that only the action is
	// measured.
	std::vector<config> unstore_cfgs;
	for(std::size_t i = 0; i < units.size(); ++i) {
		unstore_cfgs.push_back(kvl("variable=s[" + std::to_string(i) + "]\n"));
	}
	const double unstored = bench::best_of(5, [&] {
		for(const config& c : unstore_cfgs) {
			game_events::handle_unstore_unit(variable_config(&c));
		}
	});
	const double read = bench::best_of(5, [&] {
		for(const config* c : by_hand.get_children("s")) {
			unit u(&data, &units, &map, &status, &teams, *c, false);
			const map_location loc = map_location::from_config(*c);
			// The old unit leaves the hex before its replacement is inserted there, which keeps
			// the count at 200 from pass to pass.
			units.erase(loc);
			units.insert(std::make_unique<unit_pair>(loc, u));
		}
	});

	std::printf("200 units (seconds per pass; ratio = action / direct)\n");
	std::printf("  [store_unit]   %.6f  unit::write      %.6f  ratio %.2fx\n", stored, written, stored / written);
	std::printf("  [unstore_unit] %.6f  read each unit   %.6f  ratio %.2fx\n", unstored, read, unstored / read);
	// The exit status depends on the unit count alone; the ratios are printed but not judged.
	return units.size() == 200 ? 0 : 1;
}
