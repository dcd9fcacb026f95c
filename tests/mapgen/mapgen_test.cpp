// The default random map algorithm, phase by phase, on small rule sets and on
// the shipped one: heights, lakes and rivers, terrain rules, castles, roads,
// villages and names, determinism by seed, and the golden map texts.

#include "mapgen/mapgen.hpp"

#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "mapgen_support.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"
#include "units/race.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace t = t_translation;
using korvane::test::mapgen_scope;
using korvane::test::parse;

namespace {

struct settings
{
	std::size_t width = 20, height = 20, island = 0, off_centre = 0, iterations = 200, hill_size = 6;
	std::size_t max_lakes = 0, villages = 0, castle_size = 1, players = 0;
	bool roads = false;
};

std::string generate(const config& cfg, const settings& s = settings(), place_labels* labels = nullptr)
{
	return default_generate_map(s.width, s.height, s.island, s.off_centre, s.iterations, s.hill_size, s.max_lakes,
		s.villages, s.castle_size, s.players, s.roads, labels, cfg);
}

/** The body of map text, [x][y] with its border, and its starting positions. */
struct body
{
	explicit body(const std::string& text)
	{
		const std::size_t start = text.find("\n\n");
		tiles = t::read_game_map(text.substr(start + 2), starts);
	}
	std::size_t count(const char* code) const
	{
		const t::terrain_code c = t::read_terrain_code(code);
		std::size_t n = 0;
		for(const auto& col : tiles) {
			n += std::count(col.begin(), col.end(), c);
		}
		return n;
	}
	t::terrain_map tiles;
	t::starting_positions starts;
};

const char* const plain_castle = "[castle]\nvalid_terrain=Gg\nmin_distance=8\n[/castle]\n";

TEST(mapgen, odd_width_is_refused)
{
	mapgen_scope scope;
	settings s;
	s.width = 41;
	try {
		generate(parse(plain_castle), s);
		FAIL() << "no error";
	} catch(const tkvl_exception& e) {
		EXPECT_EQ(e.user_message.str(), "Random maps with an odd width aren't supported.");
		EXPECT_NE(e.dev_message.find("is_even(width)"), std::string::npos) << e.dev_message;
		EXPECT_NE(e.dev_message.find("src/mapgen"), std::string::npos) << e.dev_message;
	}
}

TEST(mapgen, one_hill_raises_its_centre_only)
{
	// Hill size 0 (a [generator] without "temperature_size") reads as 1.
	for(int hill_size : {1, 0, -5}) {
		mapgen_scope scope(7);
		const height_map h = build_height_map(12, 9, 1, hill_size, 0, 0);
		int peaks = 0, flat = 0;
		for(const auto& col : h) {
			for(int v : col) {
				peaks += v == 1000;
				flat += v == 0;
			}
		}
		EXPECT_EQ(peaks, 1) << hill_size;
		EXPECT_EQ(flat, 12 * 9 - 1) << hill_size;
	}
}

TEST(mapgen, island_valleys_never_fall_below_zero)
{
	mapgen_scope scope(3);
	const height_map h = build_height_map(60, 60, 400, 8, 12, 20);
	int lowest = 1000, highest = 0;
	for(const auto& col : h) {
		for(int v : col) {
			lowest = std::min(lowest, v);
			highest = std::max(highest, v);
		}
	}
	EXPECT_EQ(lowest, 0);
	EXPECT_EQ(highest, 1000);
}

TEST(mapgen, height_rules_apply_in_document_order)
{
	const std::string rules[] = {"[height]\nheight=900\nterrain=Mm\n[/height]\n[height]\nheight=600\nterrain=Hh\n[/"
								 "height]\n[height]\nheight=0\nterrain=Ds\n[/height]\n",
		"[height]\nheight=0\nterrain=Ds\n[/height]\n[height]\nheight=600\nterrain=Hh\n[/height]\n[height]\nheight="
		"900\nterrain=Mm\n[/height]\n"};
	settings s;
	for(int order = 0; order != 2; ++order) {
		mapgen_scope scope(11);
		const height_map h = build_height_map(3 * s.width, 3 * s.height, s.iterations, int(s.hill_size), 0, 0);
		scope.generator.set_seed(11);
		const body b(generate(parse(rules[order] + plain_castle), s));
		for(std::size_t x = 0; x != b.tiles.size(); ++x) {
			for(std::size_t y = 0; y != b.tiles[x].size(); ++y) {
				const int v = h[x + s.width - 1][y + s.height - 1];
				const char* want = order == 1 ? "Ds" : v >= 900 ? "Mm" : v >= 600 ? "Hh" : "Ds";
				ASSERT_EQ(t::write_terrain_code(b.tiles[x][y]), want) << x << "," << y << " height " << v;
			}
		}
	}
}

TEST(mapgen, flatland_and_convert_rules)
{
	struct
	{
		const char* rules;
		const char* everywhere;
	} cases[] = {
		{"", "Gg"},
		{"default_flatland=Ds\n", "Ds"},
		// A [height] that is not wholly a number counts as 0.
		{"[height]\nheight=12a\nterrain=Hh\n[/height]\n", "Hh"},
		// A rule without "to" is passed over; the next matching one applies.
		{"[convert]\nfrom=Gg\n[/convert]\n[convert]\nfrom=Gg\nto=Ss\n[/convert]\n", "Ss"},
		{"[convert]\nfrom=Gg\nto=Ss\nmax_height=-1\n[/convert]\n", "Gg"},
		{"[convert]\nfrom=Gg^Ff,Gg\nto=Dd\n[/convert]\n[convert]\nfrom=Gg\nto=Ss\n[/convert]\n", "Dd"},
	};
	for(const auto& c : cases) {
		mapgen_scope scope;
		const body b(generate(parse(std::string(c.rules) + plain_castle)));
		EXPECT_EQ(b.count(c.everywhere), 22u * 22u) << c.rules;
	}
}

TEST(mapgen, lakes)
{
	struct
	{
		std::size_t max_lakes;
		bool water;
	} cases[] = {{0, false}, {1, false}, {40, true}};
	for(const auto& c : cases) {
		std::size_t water = 0;
		for(std::uint32_t seed = 1; seed != 6; ++seed) {
			mapgen_scope scope(seed);
			settings s;
			s.max_lakes = c.max_lakes;
			water +=
				body(generate(parse(std::string("min_lake_height=-1\nlake_size=90\n") + plain_castle), s)).count("Ww");
		}
		EXPECT_EQ(water > 0, c.water) << c.max_lakes;
	}

	t::terrain_map grid(5, std::vector<t::terrain_code>(5, t::GRASS_CODE));
	mapgen_scope scope;
	std::set<map_location> tiles;
	EXPECT_TRUE(spread_lake(grid, 2, 2, 0, tiles));
	EXPECT_EQ(tiles, std::set<map_location>{map_location(2, 2)});
	tiles.clear();
	EXPECT_FALSE(spread_lake(grid, 5, 0, 50, tiles));
	EXPECT_FALSE(spread_lake(grid, -1, 0, 50, tiles));
	EXPECT_TRUE(tiles.empty());

	// A huge fall-off spreads like 100 does instead of growing fourfold per doubling.
	t::terrain_map big(200, std::vector<t::terrain_code>(200, t::GRASS_CODE));
	std::set<map_location> as_100, as_huge;
	scope.generator.set_seed(9);
	spread_lake(big, 100, 100, 100, as_100);
	scope.generator.set_seed(9);
	spread_lake(big, 100, 100, 2000000000, as_huge);
	EXPECT_EQ(as_100, as_huge);
}

TEST(mapgen, rivers)
{
	mapgen_scope scope;
	const auto tiles_of = [](int w, int h, const t::terrain_code& c) {
		return t::terrain_map(w, std::vector<t::terrain_code>(h, c));
	};
	std::vector<map_location> river;
	std::set<map_location> seen;

	// Six deep-water neighbours no higher: a river of the start tile alone.
	t::terrain_map pond = tiles_of(3, 3, t::DEEP_WATER_CODE);
	pond[1][1] = t::GRASS_CODE;
	EXPECT_TRUE(trace_river(height_map(3, std::vector<int>(3, 5)), pond, 1, 1, river, seen, 0));
	EXPECT_EQ(river, std::vector<map_location>{map_location(1, 1)});
	EXPECT_EQ(pond[1][1], t::SHALLOW_WATER_CODE);

	// A start on water makes no river.
	river.clear();
	seen.clear();
	EXPECT_TRUE(trace_river(height_map(3, std::vector<int>(3, 5)), pond, 0, 0, river, seen, 0));
	EXPECT_TRUE(river.empty());

	// A ring higher than the tolerance keeps the river in: nothing changes.
	height_map basin(5, std::vector<int>(5, 300));
	basin[2][2] = 100;
	for(int tolerance : {0, 199, 200}) {
		t::terrain_map land = tiles_of(5, 5, t::GRASS_CODE);
		river.clear();
		seen.clear();
		const bool made = trace_river(basin, land, 2, 2, river, seen, tolerance);
		EXPECT_EQ(made, tolerance == 200) << tolerance;
		EXPECT_EQ(land[2][2] == t::SHALLOW_WATER_CODE, made) << tolerance;
	}

	// At tolerance 0 a river never climbs; running off the grid completes it.
	mapgen_scope seeded(21);
	const height_map hills = build_height_map(90, 90, 300, 12, 0, 0);
	int made = 0;
	for(int start = 0; start != 20; ++start) {
		t::terrain_map land = tiles_of(90, 90, t::GRASS_CODE);
		river.clear();
		seen.clear();
		const int x = 5 + start * 4, y = 80 - start * 3;
		if(!trace_river(hills, land, x, y, river, seen, 0)) {
			// Caught in a hollow: the river is dropped and leaves the land as it was.
			ASSERT_EQ(land, tiles_of(90, 90, t::GRASS_CODE));
			continue;
		}
		++made;
		for(std::size_t i = 1; i < river.size(); ++i) {
			ASSERT_LE(hills[river[i].x][river[i].y], hills[river[i - 1].x][river[i - 1].y]);
		}
		for(const map_location& l : river) {
			ASSERT_EQ(land[l.x][l.y], t::SHALLOW_WATER_CODE);
		}
	}
	EXPECT_GT(made, 0);

	// A flat 300 x 300 grid: the search may wander over most of it without a call stack per tile.
	t::terrain_map wide = tiles_of(300, 300, t::GRASS_CODE);
	river.clear();
	seen.clear();
	EXPECT_TRUE(trace_river(height_map(300, std::vector<int>(300, 0)), wide, 150, 150, river, seen, 0));
	EXPECT_FALSE(river.empty());
}

TEST(mapgen, castles)
{
	// Uniform land: the first castle goes to the search area's corner, the earliest of the tied ones.
	{
		mapgen_scope scope;
		settings s;
		s.players = 1;
		const body b(generate(parse(plain_castle), s));
		ASSERT_EQ(b.starts.size(), 1u);
		EXPECT_EQ(b.starts.at(1).x, 4);
		EXPECT_EQ(b.starts.at(1).y, 4);
	}
	// Two castles at least min_distance apart.
	for(std::uint32_t seed = 1; seed != 6; ++seed) {
		mapgen_scope scope(seed);
		settings s;
		s.width = s.height = 40;
		s.players = 2;
		s.castle_size = 9;
		const std::string text = generate(parse(plain_castle), s);
		ASSERT_FALSE(text.empty());
		const body b(text);
		ASSERT_EQ(b.starts.size(), 2u);
		const map_location a(b.starts.at(1).x, b.starts.at(1).y), c(b.starts.at(2).x, b.starts.at(2).y);
		EXPECT_GE(hex_distance(a, c), 8u);
	}
	// Castle sizes: the keep and size - 1 castle tiles; beyond the 14 of the shape it is clamped.
	struct
	{
		std::size_t size, castle_tiles;
	} sizes[] = {{1, 0}, {9, 8}, {14, 13}, {40, 13}, {0, 0}};
	for(const auto& c : sizes) {
		mapgen_scope scope;
		settings s;
		s.players = 1;
		s.castle_size = c.size;
		const body b(generate(parse(plain_castle), s));
		EXPECT_EQ(b.count("Kh"), 1u) << c.size;
		EXPECT_EQ(b.count("Ch"), c.castle_tiles) << c.size;
	}
	// No [castle], or no room: no map.
	mapgen_scope scope;
	settings s;
	s.players = 1;
	EXPECT_EQ(generate(config(), s), "");
	s.width = s.height = 6;
	EXPECT_EQ(generate(parse(plain_castle), s), "");
}

TEST(mapgen, players_beyond_nine_are_clamped)
{
	mapgen_scope scope;
	settings s;
	s.width = s.height = 100;
	s.players = 12;
	const std::string text = generate(parse("[castle]\nvalid_terrain=Gg\nmin_distance=6\n[/castle]\n"), s);
	ASSERT_FALSE(text.empty());
	EXPECT_EQ(body(text).starts.size(), 9u);
	EXPECT_NE(text.find("1 Kh"), std::string::npos);
	const gamemap map(korvane::test::game_config(), text);
	EXPECT_EQ(map.num_valid_starting_positions(), 9);
}

const char* const road_rules = "[road_cost]\nterrain=Gg\ncost=10\nconvert_to=Rr\n[/road_cost]\n"
							   "[road_cost]\nterrain=Rr\ncost=2\nconvert_to=Rr\n[/road_cost]\n";

TEST(mapgen, roads)
{
	struct
	{
		const char* roads;
		bool between_castles;
		int min_built, max_built;
	} cases[] = {
		// Three castles: slots 1, 2 and 5 of 0..8 are the roads 0-1, 0-2 and 1-2.
		{"roads=0\n", true, 3, 3},
		{"roads=4\n", true, 3, 7},
		{"roads=4\n", false, 0, 4},
		// A negative count is none (not four billion).
		{"roads=-1\n", false, 0, 0},
		{"roads=-2000000000\n", true, 3, 3},
	};
	for(const auto& c : cases) {
		mapgen_scope scope;
		korvane::test::severity_scope level("engine", lg::logger_info.severity());
		korvane::test::captured_log log;
		settings s;
		s.width = s.height = 40;
		s.players = 3;
		s.roads = c.between_castles;
		const std::string text = generate(parse(std::string(c.roads) + road_rules + plain_castle), s);
		ASSERT_FALSE(text.empty());
		const std::string out = log.str();
		int built = 0;
		for(std::size_t at = out.find("looked at "); at != std::string::npos; at = out.find("looked at ", at + 1)) {
			++built;
		}
		EXPECT_GE(built, c.min_built) << c.roads << c.between_castles;
		EXPECT_LE(built, c.max_built) << c.roads << c.between_castles;
		if(c.between_castles) {
			EXPECT_GT(body(text).count("Rr"), 10u);
		}
	}
}

TEST(mapgen, road_tiles_and_bridges)
{
	mapgen_scope scope;
	const unit_race naming(parse("male_names=Ambrel,Barrow\n"));
	const auto rules = [](const char* bridges) {
		return parse(std::string(road_rules) + "[road_cost]\nterrain=Ww\ncost=5\nconvert_to=Ss\nconvert_to_bridge="
					 + bridges + "\n[/road_cost]\n");
	};
	const map_location water(4, 4);
	map_location adj[6];
	hex_neighbours(water, adj);
	// A crossing from one neighbour to another: the code of its direction, the turning ones the "convert_to".
	struct
	{
		int from, to;
		const char* bridges;
		const char* want;
	} cases[] = {
		{0, 3, "Ww^Bn,Ww^Bne,Ww^Bse", "Ww^Bn"},
		{3, 0, "Ww^Bn,Ww^Bne,Ww^Bse", "Ww^Bn"},
		{1, 4, "Ww^Bn,Ww^Bne,Ww^Bse", "Ww^Bne"},
		{5, 2, "Ww^Bn,Ww^Bne,Ww^Bse", "Ww^Bse"},
		{0, 2, "Ww^Bn,Ww^Bne,Ww^Bse", "Ss"},
		// An empty middle part moves the third code into the second direction.
		{1, 4, "Ww^Bn,,Ww^Bse", "Ww^Bse"},
		{2, 5, "Ww^Bn,,Ww^Bse", "Ww"},
	};
	for(const auto& c : cases) {
		t::terrain_map grid(9, std::vector<t::terrain_code>(9, t::GRASS_CODE));
		grid[water.x][water.y] = t::SHALLOW_WATER_CODE;
		place_labels labels;
		std::set<map_location> bridges;
		lay_road(grid, {adj[c.from], water, adj[c.to]}, rules(c.bridges), "Old Road", naming, &labels,
			map_location(1, 1), bridges);
		SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " " + c.bridges);
		EXPECT_EQ(t::write_terrain_code(grid[water.x][water.y]), c.want);
		EXPECT_EQ(grid[adj[c.from].x][adj[c.from].y], t::read_terrain_code("Rr"));
		// Named as a bridge whichever way it is crossed.
		EXPECT_EQ(bridges, std::set<map_location>{map_location(3, 3)});
		EXPECT_EQ(labels.count(map_location(3, 3)), 1u);
	}

	// The 21st changed tile carries the road's name; without labels nothing is named.
	t::terrain_map row(1, std::vector<t::terrain_code>(50, t::GRASS_CODE));
	std::vector<map_location> steps;
	for(int y = 0; y != 50; ++y) {
		steps.emplace_back(0, y);
	}
	place_labels labels;
	std::set<map_location> bridges;
	lay_road(row, steps, rules("Ww^Bn"), "Old Road", naming, &labels, map_location(0, 0), bridges);
	EXPECT_EQ(labels, (place_labels{{map_location(0, 20), "Old Road"}, {map_location(0, 41), "Old Road"}}));
	EXPECT_EQ(std::count(row[0].begin(), row[0].end(), t::read_terrain_code("Rr")), 50);
}

TEST(mapgen, river_and_lake_labels_and_village_cells)
{
	std::vector<map_location> river;
	for(int i = 0; i != 35; ++i) {
		river.emplace_back(10 + i, 5);
	}
	place_labels labels;
	std::map<map_location, std::string> names;
	label_river(river, "Swift River", "Swift", map_location(10, 0), &labels, names);
	EXPECT_EQ(labels, (place_labels{{map_location(10, 5), "Swift River"}, {map_location(30, 5), "Swift River"}}));
	EXPECT_EQ(names.size(), 35u);
	river.resize(10);
	labels.clear();
	label_river(river, "Short", "Short", map_location(0, 0), &labels, names);
	EXPECT_TRUE(labels.empty());

	// A lake that runs into an earlier one gets no label and passes the earlier name on.
	std::set<map_location> lake_tiles;
	std::map<map_location, std::string> lake_names;
	labels = {{map_location(0, 0), "Old Label"}};
	label_lake(map_location(0, 0), {{0, 0}, {1, 0}}, "Lake Mere", "Mere", map_location(0, 0), labels, lake_tiles,
		lake_names);
	label_lake(map_location(3, 0), {{1, 0}, {2, 0}, {3, 0}}, "Lake Tarn", "Tarn", map_location(0, 0), labels,
		lake_tiles, lake_names);
	label_lake(map_location(9, 9), {{9, 9}}, "Lake Pool", "Pool", map_location(0, 0), labels, lake_tiles, lake_names);
	EXPECT_EQ(labels, (place_labels{{map_location(0, 0), "Lake Mere"}, {map_location(9, 9), "Lake Pool"}}));
	EXPECT_EQ(lake_names,
		(std::map<map_location, std::string>{{map_location(0, 0), "Mere"}, {map_location(1, 0), "Mere"},
			{map_location(2, 0), "Mere"}, {map_location(3, 0), "Mere"}, {map_location(9, 9), "Pool"}}));

	// A 40 x 40 map with 40 villages: 40 tiles each, grown 1x1, 1x2, 2x2, ... to 6x7.
	const std::pair<std::size_t, std::size_t> cells[][2] = {{{40, 0}, {6, 7}}, {{1, 0}, {1, 1}}, {{0, 0}, {1, 1}},
		{{2, 0}, {1, 2}}, {{42, 0}, {6, 7}}, {{43, 0}, {7, 7}}};
	for(const auto& c : cells) {
		EXPECT_EQ(village_cell_size(c[0].first), c[1]) << c[0].first;
	}
}

TEST(mapgen, village_ratings)
{
	// A negative rating reads as a huge unsigned one and wins over every liked neighbour;
	// a rating of 0 with nothing liked never hosts a village.
	struct
	{
		const char* villages;
		const char* code;
		bool some;
	} cases[] = {
		{"[village]\nterrain=Gg\nconvert_to=Gg^Vh\nrating=0\n[/village]\n", "Gg^Vh", false},
		{"[village]\nterrain=Gg\nconvert_to=Gg^Vh\nrating=0\nadjacent_liked=Gg\n[/village]\n", "Gg^Vh", true},
		{"[village]\nterrain=Gg\nconvert_to=Gg^Vh\nrating=5\n[/village]\n[village]\nterrain=Hh\nconvert_to=Hh^"
		 "Vh\nrating=-1\n[/village]\n",
			"Hh^Vh", true},
	};
	for(const auto& c : cases) {
		mapgen_scope scope(8);
		settings s;
		s.width = s.height = 30;
		s.villages = 30;
		const std::string rules =
			std::string(c.villages) + "[height]\nheight=500\nterrain=Hh\n[/height]\n" + plain_castle;
		const body b(generate(parse(rules), s));
		EXPECT_EQ(b.count(c.code) > 0, c.some) << c.villages;
	}
}

TEST(mapgen, without_labels_only_roads_make_names)
{
	// Each name takes 12 numbers of the synchronised source; here they are fresh ones, counted.
	for(bool roads : {false, true}) {
		mapgen_scope scope(6);
		int fresh = 0;
		fresh_random_scope counting([&fresh] { return ++fresh; });
		settings s;
		s.width = s.height = 40;
		s.players = 3;
		s.roads = roads;
		s.max_lakes = 30;
		s.villages = 40;
		const std::string rules =
			std::string("roads=0\nmin_lake_height=-1\n") + road_rules + plain_castle
			+ "[naming]\nmale_names=Ambrel,Barrow\n[/naming]\n[village_naming]\nmale_names=Ashby\n[/village_naming]\n"
			  "[village]\nterrain=Gg\nconvert_to=Gg^Vh\nrating=1\n[/village]\n";
		const body b(generate(parse(rules), s));
		EXPECT_EQ(fresh, roads ? 3 * 12 : 0);
		// The playable 40 x 40 with its border ring.
		EXPECT_EQ(b.tiles.size(), 42u);
		EXPECT_EQ(b.tiles[0].size(), 42u);
		EXPECT_GT(b.count("Gg^Vh"), 0u);
	}
}

TEST(mapgen, place_names)
{
	mapgen_scope scope;
	const config naming = parse("male_names=Ambrel,Barrow,Carrick,Dunley\n");
	const unit_race race(naming);
	std::string base;
	const std::string name = make_place_name(race, "river_name", &base);
	EXPECT_FALSE(base.empty());
	EXPECT_TRUE(name == base + " River" || name == "River " + base || name == base + " Stream") << name;

	utils::string_map vars{{"river", translatable_string("Swift")}};
	bool on_river = false;
	for(int i = 0; i != 20; ++i) {
		on_river =
			on_river
			|| make_place_name(race, "village_name_river", nullptr, &vars).find(" on Swift") != std::string::npos;
	}
	EXPECT_TRUE(on_river);
	// A key the table lacks is its own template.
	EXPECT_EQ(make_place_name(race, "no_such_key"), "UNTLB no_such_key");
}

std::string shipped_map(int landform, std::size_t size, std::size_t players, place_labels* labels = nullptr)
{
	const config& gen = korvane::test::shipped_generator();
	const korvane::test::landform l = korvane::test::landform_for(landform, size, size, gen);
	return default_generate_map(size, size, l.island_size, l.island_off_centre, l.iterations,
		std::atoi(gen["hill_size"].c_str()), l.max_lakes, size * size * std::atoi(gen["villages"].c_str()) / 1000,
		std::atoi(gen["castle_size"].c_str()), players, true, labels, gen);
}

TEST(mapgen, labels_name_the_map)
{
	mapgen_scope scope(2);
	place_labels labels;
	const std::string text = shipped_map(0, 40, 2, &labels);
	ASSERT_FALSE(text.empty());
	EXPECT_GT(labels.size(), 5u);
	const body b(text);

	for(const auto& l : labels) {
		if(l.first.valid(40, 40)) {
			const std::string code = t::write_terrain_code(b.tiles[l.first.x + 1][l.first.y + 1]);
			EXPECT_NE(code, "Kh") << "a label on a keep";
			EXPECT_NE(code, "Ch") << "a label on a castle";
		}
	}
}

TEST(mapgen, a_seed_makes_the_map_again)
{
	std::string first, second;
	{
		mapgen_scope scope(77);
		first = shipped_map(0, 40, 2);
		second = shipped_map(0, 40, 2);
		EXPECT_NE(first, second);
		// Seeded again, after a map made between: the first one again.
		scope.generator.set_seed(77);
		EXPECT_EQ(shipped_map(0, 40, 2), first);
	}
	// The seed each map logs makes it again.
	std::string logged;
	{
		mapgen_scope scope(78);
		korvane::test::severity_scope level("engine", lg::logger_info.severity());
		korvane::test::captured_log log;
		shipped_map(3, 36, 2);
		const std::string made = shipped_map(3, 36, 2);
		const std::string out = log.str();
		const std::size_t at = out.rfind("map generator seed ");
		ASSERT_NE(at, std::string::npos) << out;
		const std::uint32_t seed = static_cast<std::uint32_t>(std::stoul(out.substr(at + 19)));
		EXPECT_EQ(seed, scope.generator.seed());
		mapgen_scope replay(seed);
		EXPECT_EQ(shipped_map(3, 36, 2), made);
	}
}

TEST(mapgen, golden_landforms)
{
	struct
	{
		const char* file;
		int landform;
		std::size_t players;
	} cases[] = {{"inland.map", 0, 2}, {"coastal.map", 2, 3}, {"island.map", 7, 2}};
	std::size_t bridges = 0;
	for(const auto& c : cases) {
		mapgen_scope scope(2024);
		const std::string text = shipped_map(c.landform, 36, c.players);
		ASSERT_FALSE(text.empty()) << c.file;
		const std::string path = std::string(KORVANE_SOURCE_DIR "/tests/fixtures/mapgen/") + c.file;
		if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
			std::ofstream(path, std::ios::binary) << text;
		}
		EXPECT_EQ(text, korvane::test::slurp(path)) << c.file << ": set KORVANE_UPDATE_GOLDEN=1 to rewrite";
		const body b(text);
		bridges += b.count("Ww^Bn") + b.count("Ww^Bne") + b.count("Ww^Bse");
		EXPECT_EQ(b.starts.size(), c.players);
	}
	// Roads cross water on bridges.
	EXPECT_GT(bridges, 0u);
}

} // namespace
