// The installed side list: enemies, team changes, questions about the whole
// list, side colours and side-number checks.

#include "sides/team.hpp"

#include "serialization/parser.hpp"
#include "sides/game_error.hpp"
#include "sides/network_hooks.hpp"
#include "support/color_registry.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Builds one team per text, each with a gold argument of 100. Later side numbers mean the position
// in this list plus one, whatever the side key says. The list is not installed here: the caller
// does that with a side_list_scope on its own vector.
std::vector<team> sides_of(const std::vector<std::string>& kvls)
{
	std::vector<team> list;
	list.reserve(kvls.size());
	for(const std::string& kvl : kvls) {
		config cfg;
		read_kvl_string(cfg, kvl);
		list.emplace_back(cfg, 100);
	}
	return list;
}

/** Row i: side i+1's view of sides 1..n ("E" enemy, "." not). */
std::vector<std::string> enemy_table(const std::vector<team>& list)
{
	std::vector<std::string> rows;
	for(const team& t : list) {
		std::string row;
		for(int n = 1; n <= static_cast<int>(list.size()); ++n) {
			row += t.is_enemy(n) ? 'E' : '.';
		}
		rows.push_back(row);
	}
	return rows;
}

TEST(team_relations, equal_team_names_are_allies)
{
	std::vector<team> list =
		sides_of({"side=1\nteam_name=vale\n", "side=2\nteam_name=vale\n", "side=3\nteam_name=moor\n"});
	side_list_scope scope(list);
	// Sides 1 and 2 share "vale", so they see only side 3 as an enemy. The dots on the diagonal
	// show that a side is not its own enemy.
	EXPECT_EQ(enemy_table(list), (std::vector<std::string>{"..E", "..E", "EE."}));
}

TEST(team_relations, without_team_names_every_side_is_an_enemy)
{
	std::vector<team> list = sides_of({"side=1\n", "side=2\n", "side=3\n"});
	side_list_scope scope(list);
	// The missing name falls back to the side text, giving "1", "2" and "3". They all differ,
	// hence the enemies everywhere.
	EXPECT_EQ(list[1].team_name(), "2");
	EXPECT_EQ(enemy_table(list), (std::vector<std::string>{".EE", "E.E", "EE."}));
}

TEST(team_relations, an_empty_team_name_uses_the_enemy_list)
{
	std::vector<team> list = sides_of({"side=1\nteam_name=vale\nenemy=3\n", "side=2\nteam_name=vale\n",
		"side=3\nteam_name=vale\n", "side=4\nteam_name=moor\n"});
	side_list_scope scope(list);
	// An empty name switches side 1 from comparing names to its enemy list, here side 3.
	list[0].change_team("", "");
	EXPECT_EQ(list[0].user_team_name(), "");
	// Side 1 names only side 3; side 3 sees side 1 by team names. Not symmetric:
	// side 4 is no enemy of side 1, but side 1 is one of side 4.
	EXPECT_EQ(enemy_table(list), (std::vector<std::string>{"..E.", "E..E", "E..E", "EEE."}));

	std::vector<team> open = sides_of({"side=1\nteam_name=vale\n", "side=2\nteam_name=vale\n"});
	side_list_scope inner(open);
	open[0].change_team("", "");
	// With neither a team name nor an enemy list, every other side counts as an enemy, though
	// still not the side itself.
	EXPECT_TRUE(open[0].is_enemy(2));
	EXPECT_FALSE(open[0].is_enemy(1));
}

TEST(team_relations, change_team_drops_every_cache)
{
	std::vector<team> list =
		sides_of({"side=1\nteam_name=vale\n", "side=2\nteam_name=moor\n", "side=3\nteam_name=moor\n"});
	side_list_scope scope(list);
	// Asking for the full table also fills the caches. Without this step the checks after
	// change_team could pass even if old answers were kept.
	EXPECT_EQ(enemy_table(list), (std::vector<std::string>{".EE", "E..", "E.."}));
	list[1].change_team("vale", "Vale Wardens");
	EXPECT_EQ(list[1].team_name(), "vale");
	EXPECT_EQ(list[1].user_team_name(), "Vale Wardens");
	// Only side 2 changed its name, yet the rows of sides 1 and 3 change too. Dropping the cache
	// of the changed side alone would leave those two wrong.
	EXPECT_EQ(enemy_table(list), (std::vector<std::string>{"..E", "..E", "EE."}));
	list[2].change_team("vale", "");
	// An empty user name falls back to the new team name.
	EXPECT_EQ(list[2].user_team_name(), "vale");
	EXPECT_EQ(enemy_table(list), (std::vector<std::string>{"...", "...", "..."}));
}

TEST(team_relations, numbers_outside_the_list_are_no_enemies_and_cache_nothing)
{
	std::vector<team> list = sides_of({"side=1\n", "side=2\n", "side=3\n"});
	// No list: false, and nothing is remembered for later.
	EXPECT_FALSE(list[0].is_enemy(2));
	EXPECT_EQ(team::side_count(), 0);
	side_list_scope scope(list);
	EXPECT_EQ(team::side_count(), 3);
	// The extremes catch arithmetic done before the range check: INT_MIN - 1 overflows an int, and
	// INT_MAX must not become the size of a cache.
	for(const int n : {0, -1, -7, INT_MIN, 4, 1000, INT_MAX}) {
		SCOPED_TRACE(n);
		EXPECT_FALSE(list[0].is_enemy(n));
	}
	// Side 2 was asked about before a list existed and the answer was false. A remembered false
	// would show up here.
	EXPECT_TRUE(list[0].is_enemy(2));
	EXPECT_TRUE(list[0].is_enemy(3));
	// This method counts from 0, unlike is_enemy: 3 is past the end of three sides, whereas
	// is_enemy(3) asks about the last one.
	EXPECT_FALSE(list[0].calculate_enemies(3));
}

TEST(team_relations, a_nested_list_gives_the_outer_one_back)
{
	std::vector<team> outer = sides_of({"side=1\n", "side=2\n"});
	std::vector<team> inner = sides_of({"side=1\n", "side=2\n", "side=3\n"});
	side_list_scope outer_scope(outer);
	{
		side_list_scope inner_scope(inner);
		EXPECT_EQ(team::side_count(), 3);
		// The scope installs the caller's vector itself, not a copy, so the vector has to outlive
		// the scope.
		EXPECT_EQ(team::installed_sides(), &inner);
	}
	EXPECT_EQ(team::side_count(), 2);
	EXPECT_EQ(team::installed_sides(), &outer);
	EXPECT_TRUE(outer[0].is_enemy(2));
	// Side 3 was valid while the inner list was installed; the check follows whichever list is
	// current.
	EXPECT_THROW(check_side_number(3), game::game_error);
}

TEST(team_relations, set_controller_words)
{
	std::vector<team> list = sides_of({"side=1\ncontroller=human\n"});
	team& t = list[0];
	const struct
	{
		const char* text;
		team::team_info::CONTROLLER c;
	} cases[] = {{"network", team::team_info::NETWORK}, {"null", team::team_info::EMPTY},
		{"human", team::team_info::HUMAN}, {"Network", team::team_info::AI}, {"", team::team_info::AI}};
	// The cases run in order on the same side, so "Network" must turn a human side into an AI side
	// and not just leave it as it was.
	for(const auto& c : cases) {
		SCOPED_TRACE(c.text);
		t.set_controller(c.text);
		EXPECT_EQ(t.controller(), c.c);
	}
}

TEST(team_relations, questions_about_the_whole_list)
{
	EXPECT_TRUE(is_observer());
	EXPECT_EQ(find_village_owner(map_location(1, 1)), -1);

	std::vector<team> list = sides_of({"side=1\ncontroller=ai\n", "side=2\ncontroller=network\n",
		"side=3\ncontroller=null\n[village]\nx=2\ny=2\n[/village]\n",
		"side=4\ncontroller=ai\n[village]\nx=2\ny=2\n[/village]\n[village]\nx=5\ny=5\n[/village]\n"});
	side_list_scope scope(list);
	EXPECT_TRUE(is_observer());
	EXPECT_TRUE(no_human_or_persistent_team());
	// The answer is an index from 0, so 2 means side 3. Positions in the data count from 1, which
	// makes x=2, y=2 the location (1, 1). Side 4 lists that village too, but the first owner in
	// the list wins.
	EXPECT_EQ(find_village_owner(map_location(1, 1)), 2);
	EXPECT_EQ(find_village_owner(map_location(4, 4)), 3);
	EXPECT_EQ(find_village_owner(map_location(0, 0)), -1);

	list[1].set_controller("human");
	EXPECT_FALSE(is_observer());
	EXPECT_FALSE(no_human_or_persistent_team());

	std::vector<team> kept = sides_of({"side=1\ncontroller=ai\npersistent=1\n"});
	side_list_scope inner(kept);
	// A persistent AI side makes the two questions differ: nobody here is human, so this is an
	// observer, yet a side worth keeping exists.
	EXPECT_TRUE(is_observer());
	EXPECT_FALSE(no_human_or_persistent_team());
}

TEST(team_relations, check_side_number)
{
	// Without an installed list there is no range to check against, so even 0 passes. Below, with
	// three sides, 0 throws.
	EXPECT_NO_THROW(check_side_number(0));
	EXPECT_NO_THROW(check_side_number(99));

	std::vector<team> list = sides_of({"side=1\n", "side=2\n", "side=3\n"});
	side_list_scope scope(list);
	for(const int ok : {1, 2, 3}) {
		EXPECT_NO_THROW(check_side_number(ok));
	}
	for(const int bad : {0, -1, 4, INT_MIN, INT_MAX}) {
		SCOPED_TRACE(bad);
		EXPECT_THROW(check_side_number(bad), game::game_error);
	}
	try {
		check_side_number(4);
		FAIL();
	} catch(const game::error& e) {
		EXPECT_EQ(e.message, "game_error: invalid side(4) found in unit definition");
	}
}

TEST(team_relations, side_colours)
{
	korvane::test::color_registry_scope registry;
	game_config::color_ranges.emplace("teal", color_range(0x008080, 0xE0FFFF, 0x002020, 0x00A0A0));
	game_config::color_ranges.emplace("2", color_range(0x0000FF, 0xFFFFFF, 0x000000, 0x0000C0));

	// The range expected for an id that has no entry in color_ranges, such as "3" or "violet".
	const color_range red(0xFF0000, 0xFFFFFF, 0x000000, 0xFF0000);
	EXPECT_EQ(team::side_colour_id(3), "3");
	EXPECT_EQ(team::side_colour_range(3), red);
	EXPECT_EQ(team::side_colour_range(2).mid(), 0x0000FFu);

	std::vector<team> list = sides_of({"side=1\ncolour=teal\n", "name=no side key\n", "side=7\n", "colour=violet\n"});
	side_list_scope scope(list);
	EXPECT_EQ(team::side_colour_id(1), "teal");
	EXPECT_EQ(team::side_colour_id(2), "2");
	// The third side carries side=7, and its colour falls back to that text, not to its position.
	// The second side has neither key, so its position is used.
	EXPECT_EQ(team::side_colour_id(3), "7");
	EXPECT_EQ(team::side_colour_id(4), "violet");
	EXPECT_EQ(team::side_colour_id(9), "9");
	EXPECT_EQ(team::side_colour_id(0), "0");
	EXPECT_EQ(team::side_colour_id(-2), "-2");
	EXPECT_EQ(team::side_colour_range(1).mid(), 0x008080u);
	EXPECT_EQ(team::side_colour_range(4), red);
	// Markup counts from 0, so 0 is side 1 and its middle colour 0x008080 prints as 0,128,128. The
	// range and minimap calls around it count from 1.
	EXPECT_EQ(team::side_colour_markup(0), "<0,128,128>");
	EXPECT_EQ(team::side_colour_markup(3), "<255,0,0>");
	EXPECT_EQ(team::side_minimap_colour(1), 0x00A0A0u);
	EXPECT_EQ(team::side_minimap_colour(2), 0x0000C0u);
}

int two_connections()
{
	return 2;
}

TEST(team_relations, knows_about_side)
{
	std::vector<team> list = sides_of({
		"side=1\nteam_name=vale\nshroud=yes\n",              // shares maps
		"side=2\nteam_name=vale\nshroud=yes\n",              // ally with shroud
		"side=3\nteam_name=vale\nfog=yes\n",                 // ally with fog only
		"side=4\nteam_name=moor\n",                          // enemy
		"side=5\nteam_name=vale\nfog=yes\nshare_view=yes\n", // shares its view
		"side=6\nteam_name=vale\n",                          // ally without shroud or fog
		"side=7\nteam_name=vale\nfog=yes\nshare_maps=no\n",  // shares nothing
	});
	side_list_scope scope(list);
	// Both the viewer and the side asked about are indexes from 0 here, so column 0 is side 1.
	auto row = [&](std::size_t viewer) {
		std::string r;
		for(std::size_t i = 0; i < list.size(); ++i) {
			r += list[viewer].knows_about_side(i) ? 'K' : '.';
		}
		return r;
	};
	EXPECT_EQ(row(0), "KK....."); // itself, and allies whose shroud is on
	EXPECT_EQ(row(5), "KKKKKKK"); // no shroud and no fog: sees everything, enemies too
	// The viewer's own sharing decides: side 7 shares nothing and is still known, because it is an
	// ally with fog.
	EXPECT_EQ(row(4), "KKK.K.K"); // shares its view: allies with fog or shroud
	EXPECT_EQ(row(6), "......K"); // shares nothing
	EXPECT_FALSE(list[0].knows_about_side(99));

	sides::connection_count_scope online(&two_connections);
	EXPECT_EQ(sides::connection_count(), 2);
	// Side 4 stays unknown, since a network game opens up allies but not enemies.
	EXPECT_EQ(row(6), "KKK.KKK"); // a network game: every ally
}

} // namespace
