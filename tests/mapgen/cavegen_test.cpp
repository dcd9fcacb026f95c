// The cave generator on small seeded configurations (tests/fixtures/mapgen/
// caves.cfg): what each chamber and passage carves, where items go, keeps
// and castles, chances, flips, bad ranges and sides, and determinism by seed;
// then the shipped cave scenario over 500 seeds.

#include "mapgen/cavegen.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "mapgen/mapgen.hpp"
#include "mapgen_support.hpp"
#include "serialization/parser.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>

namespace t = t_translation;
using korvane::test::parse;

namespace {

const config& fixtures()
{
	static const config cfg = [] {
		config c;
		read_kvl_string(c, korvane::test::slurp(KORVANE_SOURCE_DIR "/tests/fixtures/mapgen/caves.cfg"));
		return c;
	}();
	return cfg;
}

const config& fixture(const std::string& id)
{
	const config* c = fixtures().find_child("generator", "id", id);
	if(c == nullptr) {
		throw std::logic_error("no cave fixture " + id);
	}
	return *c;
}

/** A generated scenario with its map's grid cells, [x][y] with the border ring. */
struct cave
{
	explicit cave(config s) : scenario(std::move(s))
	{
		const std::string text = scenario["map_data"].str();
		const std::string header = "usage=map\nborder_size=1\n\n";
		EXPECT_EQ(text.compare(0, header.size(), header), 0) << text;
		tiles = t::read_game_map(text.substr(std::min(text.size(), header.size())), starts);
	}
	/** The cells of @a code, in grid order. */
	std::vector<map_location> cells(const t::terrain_code& code) const
	{
		std::vector<map_location> out;
		for(std::size_t x = 0; x != tiles.size(); ++x) {
			for(std::size_t y = 0; y != tiles[x].size(); ++y) {
				if(tiles[x][y] == code) {
					out.emplace_back(static_cast<int>(x), static_cast<int>(y));
				}
			}
		}
		return out;
	}
	std::size_t count(const t::terrain_code& code) const { return cells(code).size(); }
	std::size_t carved() const
	{
		std::size_t n = 0;
		for(const auto& col : tiles) {
			n += col.size() - static_cast<std::size_t>(std::count(col.begin(), col.end(), t::CAVE_WALL_CODE));
		}
		return n;
	}
	const t::terrain_code& at(int x, int y) const { return tiles.at(x).at(y); }

	config scenario;
	t::terrain_map tiles;
	t::starting_positions starts;
};

cave generate(const std::string& id, std::uint32_t seed = 1)
{
	korvane::test::mapgen_scope scope(seed);
	cave_map_generator g(&fixture(id));
	return cave(g.create_scenario({}));
}

map_location item_location(const config& item)
{
	return map_location(std::atoi(item["x"].c_str()), std::atoi(item["y"].c_str()));
}

TEST(cave_map_generator, small_configurations)
{
	struct row
	{
		const char* id;
		int carved; // -1: not checked
		std::size_t keeps, castles, starts;
		std::function<void(const cave&)> check;
	};
	const row rows[] = {
		// One hex whatever the jaggedness, in grid column x - 1.
		{"size_one", 1, 0, 0, 0, [](const cave& c) { EXPECT_EQ(c.at(4, 5), t::CAVE_CODE); }},
		{"ranges", 1, 0, 0, 0,
			[](const cave& c) {
				const map_location at = c.cells(t::CAVE_CODE).front();
				EXPECT_TRUE(at.x == 2 || at.x == 3) << at;
				EXPECT_TRUE(at.y == 5 || at.y == 6) << at;
			}},
		// A passage of jaggedness 100 is its route alone: 9 hexes from column 10 to column 2.
		{"jagged_passage", 9, 0, 0, 0, nullptr},
		{"wide_passage", -1, 0, 0, 0, [](const cave& c) { EXPECT_GT(c.carved(), 9u); }},
		{"chamber_chance_100", 0, 0, 0, 0, [](const cave& c) { EXPECT_EQ(c.scenario.child("unit"), nullptr); }},
		{"chamber_chance_0", 1, 0, 0, 0, nullptr},
		// The passage is left out, the one to no chamber skipped: the two chambers alone.
		{"passage_chance_100", 2, 0, 0, 0, nullptr},
		{"passage_chance_0", 9, 0, 0, 0, nullptr},
		{"no_castle", -1, 0, 0, 0, [](const cave& c) { EXPECT_NE(c.scenario.child("side"), nullptr); }},
		// Castle tiles around the hex, no keep and no starting position.
		{"side_not_a_number", 7, 0, 6, 0, nullptr},
		// A keep and its castle, but no starting position the map reader would refuse.
		{"side_out_of_range", 7, 1, 6, 0,
			[](const cave& c) {
				EXPECT_EQ(c.at(4, 4), t::CAVE_KEEP_CODE);
				EXPECT_NO_THROW(gamemap(korvane::test::game_config(), c.scenario["map_data"].str()));
			}},
		// The later chamber carves around the keep and its castle, not over them.
		{"castles_kept", -1, 1, 6, 1,
			[](const cave& c) {
				EXPECT_EQ(c.at(4, 4), t::CAVE_KEEP_CODE);
				EXPECT_GT(c.count(t::CAVE_CODE), 0u);
				ASSERT_EQ(c.starts.count(1), 1u);
				EXPECT_EQ(c.starts.at(1).x, 4);
				EXPECT_EQ(c.starts.at(1).y, 4);
				// The side names the keep's hex.
				EXPECT_EQ(item_location(*c.scenario.child("side")), map_location(4, 4));
			}},
		{"bad_ranges", -1, 0, 0, 0, [](const cave& c) { EXPECT_EQ(c.at(4, 5), t::CAVE_CODE); }},
		{"villages", -1, 0, 0, 0,
			[](const cave& c) {
				EXPECT_EQ(c.count(t::CAVE_CODE), 0u);
				EXPECT_EQ(c.count(t::CAVE_VILLAGE_CODE), c.carved());
			}},
	};
	for(const row& r : rows) {
		for(std::uint32_t seed : {1u, 2u, 3u}) {
			SCOPED_TRACE(std::string(r.id) + ", seed " + std::to_string(seed));
			const cave c = generate(r.id, seed);
			if(r.carved >= 0) {
				EXPECT_EQ(c.carved(), static_cast<std::size_t>(r.carved));
			}
			EXPECT_EQ(c.count(t::CAVE_KEEP_CODE), r.keeps);
			EXPECT_EQ(c.count(t::CAVE_CASTLE_CODE), r.castles);
			EXPECT_EQ(c.starts.size(), r.starts);
			if(r.check) {
				r.check(c);
			}
		}
	}
}

TEST(cave_map_generator, items_name_their_hex_in_the_item_and_its_filters)
{
	for(std::uint32_t seed = 1; seed != 20; ++seed) {
		SCOPED_TRACE(seed);
		const cave c = generate("items", seed);
		const config& s = c.scenario;
		EXPECT_EQ(s["id"].str(), "cave_items");
		EXPECT_EQ(s["turns"].str(), "5");
		const auto& units = s.get_children("unit");
		ASSERT_EQ(units.size(), 2u);
		const map_location first = item_location(*units[0]);
		EXPECT_EQ(c.at(first.x, first.y), t::CAVE_CODE);
		EXPECT_EQ(item_location(*units[0]->child("filter")), first);
		EXPECT_EQ((*units[0]->child("filter"))["side"].str(), "1");
		// The second takes the first one's hex, into its object's filter too.
		EXPECT_EQ(item_location(*units[1]), first);
		EXPECT_EQ(item_location(*units[1]->child("object")->child("filter")), first);

		const config* item = s.child("item");
		ASSERT_NE(item, nullptr);
		const map_location spot = item_location(*item);
		EXPECT_EQ(c.at(spot.x, spot.y), t::CAVE_CODE);
		const config expected_event =
			parse("name=prestart\n[set_variable]\nname=spot_x\nvalue=" + std::to_string(spot.x)
				  + "\n[/set_variable]\n[set_variable]\nname=spot_y\nvalue=" + std::to_string(spot.y)
				  + "\n[/set_variable]\n");
		ASSERT_EQ(s.get_children("event").size(), 1u);
		EXPECT_EQ(korvane::test::kvl_string(*s.child("event")), korvane::test::kvl_string(expected_event));
	}
}

TEST(cave_map_generator, without_a_configuration)
{
	korvane::test::mapgen_scope scope(1);
	cave_map_generator g(nullptr);
	const config s = g.create_scenario({});
	EXPECT_EQ(s.values().size(), 1u);
	EXPECT_TRUE(s.ordered_begin() == s.ordered_end());
	const cave c(s);
	ASSERT_EQ(c.tiles.size(), 2u);
	EXPECT_EQ(c.count(t::CAVE_WALL_CODE), 4u);
	EXPECT_EQ(g.create_map({}), s["map_data"].str());
}

TEST(cave_map_generator, bad_ranges_and_sides_are_reported)
{
	korvane::test::severity_scope warnings("engine", lg::logger_warning.severity());
	korvane::test::captured_log log;
	generate("bad_ranges");
	generate("side_out_of_range");
	const std::string text = log.str();
	for(const char* line : {"warning engine: cave chamber x range '5-4' outside the grid of 12, read as 5-5\n",
			"warning engine: cave chamber y range '6-3' outside the grid of 12, read as 6-6\n",
			"warning engine: cave chamber x range '0-100' outside the grid of 12, read as 1-12\n",
			"warning engine: cave side 12 has a keep but no starting position: sides are 1 to 9\n"}) {
		EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
	}
}

TEST(cave_map_generator, a_chamber_left_out_is_never_dug_to_from_an_earlier_scenario)
{
	korvane::test::mapgen_scope scope(5);
	cave_map_generator g(&fixture("id_left_out"));
	std::set<std::size_t> seen;
	for(int i = 0; i != 40; ++i) {
		const cave c(g.create_scenario({}));
		const bool there = c.at(1, 1) == t::CAVE_CODE;
		// With chamber a: the passage of jaggedness 100 from column 8 to column 1; without: chamber b alone.
		EXPECT_EQ(c.carved(), there ? 8u : 1u) << i;
		seen.insert(c.carved());
	}
	EXPECT_EQ(seen.size(), 2u);
}

TEST(cave_map_generator, a_seed_makes_the_scenario_again)
{
	const config& gen = korvane::test::multiplayer_generator("2p_cave_warrens");
	ASSERT_FALSE(gen.empty());
	const auto make = [&gen](std::uint32_t seed) {
		korvane::test::mapgen_scope scope(seed);
		cave_map_generator g(&gen);
		return korvane::test::kvl_string(g.create_scenario({}));
	};
	EXPECT_EQ(make(5), make(5));
	EXPECT_NE(make(5), make(6));

	// The seed is logged; installed anew, it makes the same scenarios.
	korvane::test::severity_scope info("engine", lg::logger_info.severity());
	korvane::test::mapgen_scope scope(9);
	current_map_random().next();
	std::string logged;
	std::vector<std::string> made;
	korvane::test::captured_log log;
	{
		cave_map_generator g(&gen);
		const std::string text = log.str();
		const std::size_t at = text.find("cave generator seed ");
		ASSERT_NE(at, std::string::npos) << text;
		logged = text.substr(at + 20, text.find('\n', at) - at - 20);
		made = {korvane::test::kvl_string(g.create_scenario({})), korvane::test::kvl_string(g.create_scenario({}))};
	}
	EXPECT_NE(made[0], made[1]);
	map_random again(static_cast<std::uint32_t>(std::stoul(logged)));
	map_random_scope again_scope(again);
	cave_map_generator g(&gen);
	EXPECT_EQ(korvane::test::kvl_string(g.create_scenario({})), made[0]);
	EXPECT_EQ(korvane::test::kvl_string(g.create_scenario({})), made[1]);
}

TEST(cave_map_generator, a_chamber_as_large_as_a_large_grid)
{
	// Grown without recursion: every carvable hex of a 300x300 map.
	const config cfg = parse("map_width=300\nmap_height=300\n[chamber]\nx=150\ny=150\nsize=100000\n[/chamber]\n");
	korvane::test::mapgen_scope scope(1);
	cave_map_generator g(&cfg);
	const cave c(g.create_scenario({}));
	EXPECT_EQ(c.carved(), 299u * 299u);
}

/** The cells reached from @a from over carved (not wall) cells. */
std::set<map_location> reached(const cave& c, const map_location& from)
{
	std::set<map_location> seen{from};
	std::deque<map_location> todo{from};
	while(!todo.empty()) {
		const map_location at = todo.front();
		todo.pop_front();
		map_location adj[6];
		hex_neighbours(at, adj);
		for(const map_location& a : adj) {
			if(a.x < 0 || a.y < 0 || a.x >= static_cast<int>(c.tiles.size())
				|| a.y >= static_cast<int>(c.tiles[a.x].size()) || c.at(a.x, a.y) == t::CAVE_WALL_CODE
				|| !seen.insert(a).second) {
				continue;
			}
			todo.push_back(a);
		}
	}
	return seen;
}

// Five parts of a hundred seeds, so that ctest spreads them over its workers.
class shipped_cave : public testing::TestWithParam<int>
{
};

TEST_P(shipped_cave, every_scenario_loads_and_each_keep_is_reached)
{
	const config& gen = korvane::test::multiplayer_generator("2p_cave_warrens");
	ASSERT_FALSE(gen.empty());
	const int first = GetParam() * 100;
	for(int seed = first; seed != first + 100; ++seed) {
		SCOPED_TRACE("seed " + std::to_string(seed));
		korvane::test::mapgen_scope scope(static_cast<std::uint32_t>(seed));
		cave_map_generator g(&gen);
		const cave c(g.create_scenario({}));
		const gamemap map(korvane::test::game_config(), c.scenario["map_data"].str());
		ASSERT_EQ(map.width(), 34);
		ASSERT_EQ(map.height(), 24);
		ASSERT_EQ(map.num_valid_starting_positions(), 2);
		const auto& sides = c.scenario.get_children("side");
		ASSERT_EQ(sides.size(), 2u);
		const std::set<map_location> from_first = reached(c, item_location(*sides[0]));
		for(const config* side : sides) {
			const map_location keep = item_location(*side);
			const int n = std::atoi((*side)["side"].c_str());
			// The side names its keep's hex: the starting position, 1-based.
			EXPECT_EQ(map.starting_position(n), map_location(keep.x - 1, keep.y - 1));
			EXPECT_EQ(t::write_terrain_code(c.at(keep.x, keep.y)), "Kud");
			EXPECT_TRUE(map.is_keep(map.starting_position(n)));
			EXPECT_EQ(from_first.count(keep), 1u) << "side " << n;
		}
		// The hoard lies in the hall, its place stored for the label.
		const config* item = c.scenario.child("item");
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(from_first.count(item_location(*item)), 1u);
		ASSERT_NE(c.scenario.find_child("event", "name", "prestart"), nullptr);
		if(testing::Test::HasFailure()) {
			return;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(seeds, shipped_cave, testing::Range(0, 5));

} // namespace
