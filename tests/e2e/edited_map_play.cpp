// A map the editor saved, played: a scenario of two sides on it plays two
// turns in the headless play controller, the leaders starting on the
// players' hexes. Run by the editor workflow test with the map file and the
// hexes of players 1 and 2 ("x,y", 0-based); exit code 0 when all holds.

#include "support/headless_play.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string map_file;
map_location expected[2];

map_location hex_of(const std::string& text)
{
	int x = -1, y = -1;
	if(std::sscanf(text.c_str(), "%d,%d", &x, &y) != 2) {
		return map_location::null_location;
	}
	return map_location(x, y);
}

class edited_map_play : public korvane::test::headless_play
{
};

TEST_F(edited_map_play, two_sides_play_two_turns_from_the_players_hexes)
{
	const std::string map_text = korvane::test::slurp(map_file);
	ASSERT_FALSE(map_text.empty()) << map_file;
	config lvl;
	lvl["id"] = "edited_map";
	lvl["name"] = "Edited Map";
	lvl["turns"] = "4";
	lvl["map_data"] = map_text;
	for(const char* side : {"1", "2"}) {
		config& s = lvl.add_child("side");
		s["side"] = side;
		s["controller"] = "human";
		s["canrecruit"] = "yes";
		s["type"] = std::string(side) == "1" ? "Vell Pikewarden" : "Ysk Gravewright";
		s["gold"] = "100";
	}
	korvane::test::headless_controller& c = start(lvl);
	ASSERT_EQ(c.map().starting_position(1), expected[0]);
	ASSERT_EQ(c.map().starting_position(2), expected[1]);
	ASSERT_FALSE(c.play_turns(2).has_value());
	EXPECT_EQ(c.status().turn(), 2u);
	for(int side = 1; side <= 2; ++side) {
		const auto leader = find_side_leader(side, c.units());
		ASSERT_NE(leader, c.units().end()) << "side " << side;
		EXPECT_EQ(leader->first, expected[side - 1]) << "side " << side;
	}
}

} // namespace

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	if(argc != 4) {
		std::fprintf(stderr, "usage: edited_map_play <map file> <x,y of player 1> <x,y of player 2>\n");
		return 2;
	}
	map_file = argv[1];
	expected[0] = hex_of(argv[2]);
	expected[1] = hex_of(argv[3]);
	return RUN_ALL_TESTS();
}
