// The map operations the editor's entry and instance use so far: the text of
// a new map, the test whether a text is a map, and the hexes a brush covers.

#include "editor/map_manip.hpp"

#include "editor_fixture.hpp"
#include "map/map.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using korvane::test::editor_game_config;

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

} // namespace
