// The editor's whole-map operations, as map texts: the text of a new map, the
// test whether a text is a map, brush areas, the area of one terrain and the
// flood fill, resizing with and without smart expansion, flipping, and the
// editor's random numbers.

#include "editor/map_manip.hpp"

#include "base/filesystem.hpp"
#include "editor_fixture.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "support/terrain_cfg.hpp"
#include "units/race.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::editor_game_config;
using korvane::test::filter_terrain_cfg;
using map_editor::flip_axis;

std::string fixture(const std::string& name)
{
	return read_file(std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/editor/" + name);
}

gamemap load(const std::string& text)
{
	return gamemap(filter_terrain_cfg(), text);
}

t_translation::terrain_code code(const char* text)
{
	return t_translation::read_terrain_code(text);
}

/** The cells of a map text, one string per text row, cells joined by ",". */
std::vector<std::string> rows_of(const std::string& text)
{
	std::vector<std::string> rows;
	const std::size_t body = text.find("\n\n");
	std::string row, cell;
	const auto end_cell = [&] {
		const std::size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
		row += (row.empty() ? "" : ",") + (b == std::string::npos ? std::string() : cell.substr(b, e - b + 1));
		cell.clear();
	};
	for(std::size_t i = body == std::string::npos ? 0 : body + 2; i < text.size(); ++i) {
		if(text[i] == ',') {
			end_cell();
		} else if(text[i] == '\n') {
			end_cell();
			rows.push_back(row);
			row.clear();
		} else if(text[i] != '\r') {
			cell += text[i];
		}
	}
	return rows;
}

TEST(map_manip, a_new_map_is_its_header_and_rows_of_one_terrain)
{
	const std::string text = map_editor::make_filled_map_text(22, 22, t_translation::GRASS_CODE);
	ASSERT_EQ(text.compare(0, gamemap::default_map_header.size(), gamemap::default_map_header), 0);
	std::istringstream rows(text.substr(gamemap::default_map_header.size()));
	std::string row;
	int count = 0;
	while(std::getline(rows, row)) {
		++count;
		// Cells as the map writer lays them out: padded, separated by commas.
		std::istringstream cells(row);
		std::string cell;
		int n = 0;
		while(std::getline(cells, cell, ',')) {
			++n;
			EXPECT_EQ(cell.substr(cell.find_first_not_of(' '), 2), "Gg");
			EXPECT_EQ(cell.find_first_not_of(' ', cell.find_first_not_of(' ') + 2), std::string::npos);
		}
		EXPECT_EQ(n, 22) << row;
	}
	EXPECT_EQ(count, 22);
	const gamemap map(editor_game_config(), text);
	EXPECT_EQ(map.width(), 20);
	EXPECT_EQ(map.height(), 20);
}

TEST(map_manip, only_a_text_that_loads_with_hexes_is_a_map)
{
	struct
	{
		const char* what;
		std::string text;
		bool valid;
	} cases[] = {
		{"a new map", map_editor::make_filled_map_text(4, 3, t_translation::GRASS_CODE), true},
		{"no map at all", "[scenario]\n    map_data=\"Gg\"\n[/scenario]\n", false},
		{"rows of different lengths", "usage=map\nborder_size=1\n\nGg, Gg, Gg\nGg\n", false},
		{"an empty text", "", false},
		{"only the border ring", map_editor::make_filled_map_text(2, 2, t_translation::GRASS_CODE), false},
		{"an unknown terrain", "usage=map\nborder_size=1\n\nQq, Qq, Qq\nQq, Qq, Qq\nQq, Qq, Qq\n", false},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(map_editor::is_valid_map_text(c.text, editor_game_config()), c.valid) << c.what;
	}
}

TEST(map_manip, brush_areas_start_at_the_centre_and_keep_to_the_map_and_its_ring)
{
	const gamemap map(editor_game_config(), map_editor::make_filled_map_text(6, 6, t_translation::GRASS_CODE));
	using v = std::vector<map_location>;
	// Ring 1 walked from the north corner, clockwise from south-east; the corner itself last.
	const map_location c(2, 2);
	EXPECT_EQ(map_editor::hexes_within_radius(map, c, 1), v{c});
	EXPECT_EQ(map_editor::hexes_within_radius(map, c, 2),
		(v{c, c.get_direction(map_location::north_east), c.get_direction(map_location::south_east),
			c.get_direction(map_location::south), c.get_direction(map_location::south_west),
			c.get_direction(map_location::north_west), c.get_direction(map_location::north)}));
	// At the corner of the ring, only what lies on the ring or the map.
	const v corner = map_editor::hexes_within_radius(map, map_location(-1, -1), 2);
	ASSERT_FALSE(corner.empty());
	EXPECT_EQ(corner.front(), map_location(-1, -1));
	for(const map_location& h : v(corner.begin() + 1, corner.end())) {
		EXPECT_TRUE(map.on_board(h, true)) << h;
	}
	EXPECT_EQ(corner.size(), 4u) << "the corner and its three neighbours on the ring";
	// The centre is listed even off the map.
	EXPECT_EQ(map_editor::hexes_within_radius(map, map_location(30, 30), 3), v{map_location(30, 30)});
	EXPECT_EQ(map_editor::hexes_within_radius(map, c, 3).size(), 19u);
}

TEST(SameTerrainArea, one_terrain_covers_the_map_and_its_ring)
{
	const gamemap map = load(korvane::test::uniform_map(5, 3));
	const std::set<map_location> area = map_editor::same_terrain_area(map, map_location(2, 1));
	EXPECT_EQ(area.size(), 7u * 5u);
	EXPECT_EQ(area.count(map_location(-1, -1)), 1u);
	EXPECT_EQ(area.count(map_location(5, 3)), 1u);
}

TEST(SameTerrainArea, an_alias_is_another_terrain)
{
	// Column 0 is Gg from the top border down to (0, 1); Gd at (0, 2) cuts it off from (0, 3).
	const gamemap map = load(fixture("columns.map"));
	EXPECT_EQ(map_editor::same_terrain_area(map, map_location(0, 0)),
		(std::set<map_location>{{0, -1}, {0, 0}, {0, 1}}));
	EXPECT_EQ(map_editor::same_terrain_area(map, map_location(0, 2)), (std::set<map_location>{{0, 2}}));
}

TEST(FloodFill, logs_each_change_in_location_order)
{
	gamemap map = load(fixture("columns.map"));
	const std::string before = map.write();
	std::vector<map_editor::fill_log_entry> log;
	map_editor::flood_fill(map, map_location(0, 0), code("Gg"), &log);
	EXPECT_TRUE(log.empty());
	EXPECT_EQ(map.write(), before);

	map_editor::flood_fill(map, map_location(0, 1), code("Mm"), &log);
	ASSERT_EQ(log.size(), 3u);
	const map_location expected[] = {{0, -1}, {0, 0}, {0, 1}};
	for(std::size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(log[i].location, expected[i]);
		EXPECT_EQ(log[i].old_terrain, code("Gg"));
		EXPECT_EQ(map.get_terrain(expected[i]), code("Mm"));
	}
	EXPECT_EQ(map.get_terrain(map_location(0, 3)), code("Gg"));

	// Without a log the fill is the same.
	gamemap other = load(fixture("columns.map"));
	map_editor::flood_fill(other, map_location(0, 1), code("Mm"));
	EXPECT_EQ(other.write(), map.write());
}

struct resize_case
{
	const char* name;
	const char* map;
	unsigned width, height;
	int x_offset, y_offset;
	bool smart;
	std::vector<std::string> rows;
};

TEST(ResizeMap, windows_of_the_map)
{
	const resize_case cases[] = {
		// The left border goes; the old left border column comes back at the right edge.
		{"offset (1, 0), smart", "columns.map", 5, 3, 1, 0, true,
			{"Gg,Ds,Hh,Mm,Ss,Uu,Ww", "Gg,Ds,Hh,2 Mm,Ss,Uu,Ww", "Gg,1 Ds,Hh,Mm,Ss,Uu,Ww", "Gd,Ds,Hh,Mm,Ss,Uu,Ww",
				"Gg,Ds,Hh,Mm,Ss,Uu,Ww"}},
		// Three rows at the bottom repeat text rows 0, 1 and 2.
		{"smart bottom", "rows.map", 5, 7, 0, 0, true,
			{"Ww,Ww,Ww,Ww,Ww,Ww,Ww", "Gg,1 Gg,Gg,Gg,Gg,Gg,Gg", "Ds,Ds,Ds,Ds,Ds,Ds,Ds", "Hh,Hh,Hh,Hh,Hh,Hh,Hh",
				"Mm,Mm,Mm,Mm,Mm,2 Mm,Mm", "Ss,Ss,Ss,Ss,Ss,Ss,Ss", "Ww,Ww,Ww,Ww,Ww,Ww,Ww", "Gg,Gg,Gg,Gg,Gg,Gg,Gg",
				"Ds,Ds,Ds,Ds,Ds,Ds,Ds"}},
		// Three rows at the top repeat the top border; the players go three rows down.
		{"smart top", "rows.map", 5, 7, 0, -3, true,
			{"Ww,Ww,Ww,Ww,Ww,Ww,Ww", "Ww,Ww,Ww,Ww,Ww,Ww,Ww", "Ww,Ww,Ww,Ww,Ww,Ww,Ww", "Ww,Ww,Ww,Ww,Ww,Ww,Ww",
				"Gg,1 Gg,Gg,Gg,Gg,Gg,Gg", "Ds,Ds,Ds,Ds,Ds,Ds,Ds", "Hh,Hh,Hh,Hh,Hh,Hh,Hh", "Mm,Mm,Mm,Mm,Mm,2 Mm,Mm",
				"Ss,Ss,Ss,Ss,Ss,Ss,Ss"}},
		// Player 2 stood on a removed hex.
		{"narrower", "columns.map", 2, 3, 0, 0, true,
			{"Ww,Gg,Ds,Hh", "Ww,Gg,Ds,Hh", "Ww,Gg,1 Ds,Hh", "Ww,Gd,Ds,Hh", "Ww,Gg,Ds,Hh"}},
		// Not smart: new cells are the filler, on both sides.
		{"filler left and right", "columns.map", 7, 3, -1, 0, false,
			{"Xx,Ww,Gg,Ds,Hh,Mm,Ss,Uu,Xx", "Xx,Ww,Gg,Ds,Hh,2 Mm,Ss,Uu,Xx", "Xx,Ww,Gg,1 Ds,Hh,Mm,Ss,Uu,Xx",
				"Xx,Ww,Gd,Ds,Hh,Mm,Ss,Uu,Xx", "Xx,Ww,Gg,Ds,Hh,Mm,Ss,Uu,Xx"}},
	};
	for(const resize_case& c : cases) {
		SCOPED_TRACE(c.name);
		gamemap map = load(fixture(c.map));
		const std::string text =
			map_editor::resize_map(map, c.width, c.height, c.x_offset, c.y_offset, c.smart, code("Xx"));
		EXPECT_EQ(rows_of(text), c.rows);
		EXPECT_EQ(map.write(), text);
		EXPECT_EQ(map.width(), static_cast<int>(c.width));
		EXPECT_EQ(map.height(), static_cast<int>(c.height));
	}
}

TEST(ResizeMap, same_size_changes_nothing)
{
	gamemap map = load(fixture("columns.map"));
	const std::string before = map.write();
	EXPECT_EQ(map_editor::resize_map(map, 5, 3, 0, 0, true, code("Gg")), "");
	EXPECT_EQ(map.write(), before);
}

TEST(ResizeMap, shrinking_past_the_map_fails_and_names_sizes)
{
	// Width 1 at x offset -10 on a 5-wide map: 14 columns off the right of 7.
	gamemap map = load(fixture("columns.map"));
	const std::string before = map.write();
	try {
		map_editor::resize_map(map, 1, 3, -10, 0, true, code("Gg"));
		FAIL() << "no error";
	} catch(const gamemap::incorrect_format_exception& e) {
		EXPECT_EQ(e.message, "Can't resize the map, the requested size is bigger than the maximum, size=14 maximum=7");
	}
	EXPECT_EQ(map.write(), before);

	map_editor::map_tiles tiles = map_editor::tiles_of(map, code("Gg"));
	EXPECT_THROW(map_editor::shrink_map_top(tiles, 6), gamemap::incorrect_format_exception);
	EXPECT_EQ(tiles.rows, 5u);
	map_editor::shrink_map_bottom(tiles, 5);
	EXPECT_EQ(tiles.rows, 0u);
	EXPECT_TRUE(tiles.columns.front().empty());
}

TEST(ResizeMap, a_window_beside_the_map_or_an_empty_map_gets_the_filler)
{
	// All old cells gone on the way: nothing left to copy, so the filler stands in.
	gamemap map = load(fixture("columns.map"));
	EXPECT_EQ(rows_of(map_editor::resize_map(map, 1, 1, -3, -3, true, code("Xx"))),
		(std::vector<std::string>{"Xx,Xx,Xx", "Xx,Xx,Xx", "Xx,Xx,Xx"}));

	// An unreadable file opens as an empty map: it resizes to the asked size.
	gamemap empty = load("");
	EXPECT_EQ(rows_of(map_editor::resize_map(empty, 2, 1, 0, 0, true, code("Gg"))),
		(std::vector<std::string>{"Gg,Gg,Gg,Gg", "Gg,Gg,Gg,Gg", "Gg,Gg,Gg,Gg"}));
	EXPECT_EQ(empty.width(), 2);
	EXPECT_EQ(empty.height(), 1);
}

/** The hexes of @a map, border included, that hold @a terrain, in location order. */
std::vector<map_location> hexes_of(const gamemap& map, const t_translation::terrain_code& terrain)
{
	std::vector<map_location> found;
	for(int x = -1; x <= map.width(); ++x) {
		for(int y = -1; y <= map.height(); ++y) {
			if(map.get_terrain(map_location(x, y)) == terrain) {
				found.emplace_back(x, y);
			}
		}
	}
	return found;
}

TEST(FlipMap, a_blob_keeps_its_shape_and_a_second_flip_gives_the_map_back)
{
	// Odd columns sit half a hex lower: a flip that ignored it tore a round
	// blob into an X (around x) or a zig-zag (around y, at even widths).
	struct flip_case
	{
		int width, height;
		map_location centre;
		flip_axis axis;
		map_location mirrored; // where the blob's centre lands
	};
	const flip_case cases[] = {
		{30, 30, {14, 12}, map_editor::FLIP_X, {14, 17}},
		{30, 30, {15, 12}, map_editor::FLIP_X, {15, 16}},
		{29, 21, {8, 9}, map_editor::FLIP_X, {8, 11}},
		{29, 21, {9, 9}, map_editor::FLIP_X, {9, 10}},
		{30, 30, {11, 12}, map_editor::FLIP_Y, {19, 12}},
		{30, 30, {10, 12}, map_editor::FLIP_Y, {20, 12}},
		{29, 21, {9, 9}, map_editor::FLIP_Y, {19, 9}},
		{29, 21, {10, 9}, map_editor::FLIP_Y, {18, 9}},
	};
	const t_translation::terrain_code water = code("Wo");
	for(const flip_case& c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " around "
					 + (c.axis == map_editor::FLIP_X ? "x" : "y") + " at " + std::to_string(c.centre.x));
		gamemap map = load(map_editor::make_filled_map_text(c.width + 2, c.height + 2, code("Gg")));
		for(const map_location& at : map_editor::hexes_within_radius(map, c.centre, 3)) {
			map.set_terrain(at, water);
		}
		map.set_starting_position(1, c.centre);
		map.set_starting_position(2, map_location(2, 3));
		const std::string before = map.write();

		gamemap flipped = load(map_editor::flip_map(map, c.axis));
		EXPECT_EQ(flipped.width(), c.width);
		EXPECT_EQ(flipped.height(), c.height);
		std::vector<map_location> blob = map_editor::hexes_within_radius(flipped, c.mirrored, 3);
		std::sort(blob.begin(), blob.end());
		EXPECT_EQ(hexes_of(flipped, water), blob);
		EXPECT_EQ(flipped.starting_position(1), c.mirrored);

		gamemap twice = load(flipped.write());
		EXPECT_EQ(map_editor::flip_map(twice, c.axis), before);
	}
}

TEST(FlipMap, around_y_and_back)
{
	gamemap map = load(fixture("columns.map"));
	const std::string before = map.write();
	const std::string once = map_editor::flip_map(map, map_editor::FLIP_Y);
	EXPECT_EQ(rows_of(once).at(2), "Uu,Ss,Mm,Hh,1 Ds,Gg,Ww");
	EXPECT_EQ(map.starting_position(1), map_location(3, 1));
	EXPECT_EQ(map.starting_position(2), map_location(1, 0));
	EXPECT_EQ(map_editor::flip_map(map, map_editor::FLIP_Y), before);

	gamemap rows = load(fixture("rows.map"));
	const std::string rows_before = rows.write();
	map_editor::flip_map(rows, map_editor::FLIP_Y);
	EXPECT_EQ(map_editor::flip_map(rows, map_editor::FLIP_Y), rows_before);
}

TEST(FlipMap, no_axis_or_no_columns)
{
	gamemap map = load(fixture("columns.map"));
	const std::string before = map.write();
	EXPECT_EQ(map_editor::flip_map(map, map_editor::NO_FLIP), "");
	EXPECT_EQ(map_editor::flip_map(map, static_cast<flip_axis>(3)), "");
	EXPECT_EQ(map.write(), before);

	gamemap empty = load("");
	EXPECT_EQ(map_editor::flip_map(empty, map_editor::FLIP_X), empty.write());
	EXPECT_EQ(empty.width(), 0);
}

TEST(SwapStartingPositions, players_change_hexes_slot_zero_stays)
{
	gamemap map = load(fixture("columns.map"));
	map.set_starting_position(0, map_location(2, 2));
	map_editor::swap_starting_positions(map, map_location(1, 1), map_location(3, 0));
	EXPECT_EQ(map.starting_position(1), map_location(3, 0));
	EXPECT_EQ(map.starting_position(2), map_location(1, 1));
	map_editor::swap_starting_positions(map, map_location(3, 0), map_location(2, 2));
	EXPECT_EQ(map.starting_position(1), map_location(2, 2));
	EXPECT_EQ(map.starting_position(0), map_location(2, 2));
}

using NoneTerrainDeathTest = testing::Test;

TEST_F(NoneTerrainDeathTest, no_cell_becomes_none)
{
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	map_editor::map_tiles tiles;
	tiles.rows = 2;
	EXPECT_DEATH(map_editor::expand_map_left(tiles, 1, t_translation::NONE_TERRAIN),
		"one_row\\[y\\] != t_translation::NONE_TERRAIN");
	tiles.columns.assign(1, t_translation::terrain_list{});
	tiles.rows = 0;
	EXPECT_DEATH(map_editor::expand_map_top(tiles, 1, t_translation::NONE_TERRAIN),
		"terrain != t_translation::NONE_TERRAIN");
	gamemap map = load(fixture("columns.map"));
	EXPECT_DEATH(map_editor::resize_map(map, 6, 3, 0, 0, false, t_translation::NONE_TERRAIN),
		"terrain != t_translation::NONE_TERRAIN");
}

TEST(EditorRand, is_the_c_library_generator)
{
	std::srand(42);
	const int a = std::rand(), b = std::rand();
	std::srand(42);
	EXPECT_EQ(map_editor::editor_rand(), a);
	EXPECT_EQ(map_editor::editor_rand(), b);
}

TEST(EditorRand, race_names_in_the_editor_come_from_it)
{
	// The editor's entry installs an unbound source: each name takes twelve numbers of rand().
	random_source unbound;
	random_source_scope scope(&unbound);
	config cfg;
	cfg["id"] = std::string("test");
	cfg["male_names"] = std::string("Alar,Boren,Cedric,Dunmor,Eskel");
	cfg["markov_chain_size"] = std::string("2");
	const unit_race race(cfg);
	std::srand(11);
	const std::string name = race.generate_name(unit_race::MALE);
	const int after = std::rand();
	std::srand(11);
	for(int i = 0; i < 12; ++i) {
		map_editor::editor_rand();
	}
	EXPECT_EQ(std::rand(), after);
	std::srand(11);
	EXPECT_EQ(race.generate_name(unit_race::MALE), name);
	EXPECT_FALSE(name.empty());
}

} // namespace
