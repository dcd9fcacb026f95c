// Shroud and fog of a side, alone and seen through its allies' maps.

#include "sides/team.hpp"

#include "serialization/parser.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using loc = map_location;

std::vector<team> sides_from_file(const std::string& rel)
{
	config file;
	read_kvl_string(file, korvane::test::slurp(std::string(KORVANE_FIXTURES_DIR) + "/sides/" + rel));
	std::vector<team> list;
	for(const config* side : file.get_children("side")) {
		list.emplace_back(*side, 100);
	}
	return list;
}

team side_of(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return team(cfg, 100);
}

TEST(team_shroud, a_side_alone)
{
	team t = side_of("shroud=yes\nfog=yes\n");
	EXPECT_TRUE(t.shrouded(loc(2, 2)));
	EXPECT_TRUE(t.clear_shroud(loc(2, 2)));
	EXPECT_FALSE(t.clear_shroud(loc(2, 2)));
	EXPECT_FALSE(t.shrouded(loc(2, 2)));
	EXPECT_TRUE(t.fogged(loc(2, 2)));
	EXPECT_TRUE(t.clear_fog(loc(2, 2)));
	EXPECT_FALSE(t.fogged(loc(2, 2)));

	// The border ring has cells of its own.
	EXPECT_TRUE(t.shrouded(loc(-1, -1)));
	EXPECT_TRUE(t.clear_shroud(loc(-1, -1)));
	EXPECT_FALSE(t.shrouded(loc(-1, -1)));
	EXPECT_EQ(t.shroud().write().substr(0, 3), "|1\n");

	t.refog();
	EXPECT_TRUE(t.fogged(loc(2, 2)));
	EXPECT_FALSE(t.shrouded(loc(2, 2)));
	t.place_shroud(loc(2, 2));
	EXPECT_TRUE(t.shrouded(loc(2, 2)));
}

TEST(team_shroud, a_clearing_log_undone_leaves_the_maps_as_they_were_stored)
{
	// Cells cleared before the log stay; what the log saw is covered again,
	// in columns and cells grown for it too: the stored text is as before.
	team t = side_of("shroud=yes\nfog=yes\n");
	t.clear_shroud(loc(-1, 0));
	t.clear_shroud(loc(0, -1));
	t.clear_fog(loc(0, 0));
	const std::string shroud_before = t.shroud().write();
	const std::string fog_before = t.fog().write();
	team::clearing_log log;
	t.keep_clearing_log(&log);
	for(const loc& l : {loc(-1, -1), loc(-1, 0), loc(0, 0), loc(1, 4), loc(6, 2), loc(6, 9)}) {
		t.clear_shroud(l);
		t.clear_fog(l);
	}
	EXPECT_FALSE(t.fogged(loc(6, 9)));
	// A copy logs nothing of its own.
	team copy = t;
	copy.clear_shroud(loc(8, 8));
	EXPECT_EQ(log.shroud.cleared.size(), 5u);
	t.keep_clearing_log(nullptr);
	t.undo_clearing(log);
	EXPECT_EQ(t.shroud().write(), shroud_before);
	EXPECT_EQ(t.fog().write(), fog_before);
	EXPECT_TRUE(t.shrouded(loc(-1, -1)));
	EXPECT_FALSE(t.shrouded(loc(-1, 0)));
	EXPECT_TRUE(t.shrouded(loc(0, 0)));
	EXPECT_FALSE(t.fog().value(1, 1));
	EXPECT_TRUE(t.fogged(loc(6, 9)));
	// Cleared again, it is new again.
	EXPECT_TRUE(t.clear_shroud(loc(6, 9)));
}

TEST(team_shroud, disabled_shroud_and_fog)
{
	team t = side_of("shroud=yes\n");
	t.clear_shroud(loc(1, 1));
	t.set_shroud(false);
	EXPECT_FALSE(t.shrouded(loc(5, 5)));
	EXPECT_FALSE(t.fogged(loc(5, 5)));
	EXPECT_FALSE(t.clear_shroud(loc(5, 5)));
	t.set_shroud(true);
	EXPECT_TRUE(t.shrouded(loc(5, 5)));
	EXPECT_FALSE(t.shrouded(loc(1, 1)));
	// Fogged wherever shrouded, though the fog is off.
	EXPECT_FALSE(t.uses_fog());
	EXPECT_TRUE(t.fogged(loc(5, 5)));
	EXPECT_FALSE(t.fogged(loc(1, 1)));
}

TEST(team_shroud, allies_see_through_shared_maps_and_views)
{
	std::vector<team> list = sides_from_file("three_sides.cfg");
	ASSERT_EQ(list.size(), 3u);
	team& maps = list[0]; // shares its maps
	team& none = list[1]; // shares nothing
	team& view = list[2]; // shares its view
	side_list_scope scope(list);

	const loc by_maps(1, 1), by_none(2, 2), by_view(3, 3);
	maps.clear_shroud(by_maps);
	maps.clear_fog(by_maps);
	none.clear_shroud(by_none);
	none.clear_fog(by_none);
	view.clear_shroud(by_view);
	view.clear_fog(by_view);

	// Row: a viewer; columns: the three hexes. "S" shrouded, "F" fogged only, "." seen.
	auto row = [&](const team& t) {
		std::string r;
		for(const loc& l : {by_maps, by_none, by_view}) {
			r += t.shrouded(l) ? 'S' : t.fogged(l) ? 'F' : '.';
		}
		return r;
	};
	EXPECT_EQ(row(maps), ".S.");
	EXPECT_EQ(row(none), "F..");
	EXPECT_EQ(row(view), "FS.");

	EXPECT_EQ(maps.ally_shroud(list).size(), 2u);
	EXPECT_EQ(maps.ally_fog(list).size(), 2u);
	EXPECT_EQ(none.ally_shroud(list).size(), 3u);

	// End of turn: the map-sharing side takes in what the view-sharing ally
	// cleared, not what the ally that shares nothing did.
	EXPECT_TRUE(maps.copy_ally_shroud());
	EXPECT_FALSE(maps.shroud().value(by_view.x + 1, by_view.y + 1));
	EXPECT_TRUE(maps.shroud().value(by_none.x + 1, by_none.y + 1));
	EXPECT_FALSE(maps.copy_ally_shroud());
	EXPECT_FALSE(none.copy_ally_shroud());
	EXPECT_TRUE(none.shroud().value(by_maps.x + 1, by_maps.y + 1));

	// An ally that shares its view with its shroud off clears nothing for the others.
	const loc later(4, 4);
	view.clear_shroud(later);
	view.clear_fog(later);
	view.set_shroud(false);
	EXPECT_TRUE(none.shrouded(later));
	EXPECT_FALSE(none.shrouded(by_maps));
}

TEST(team_shroud, an_enemy_map_is_never_used)
{
	std::vector<team> list = {side_of("team_name=vale\nshroud=yes\nfog=yes\nshare_view=yes\n"),
		side_of("team_name=moor\nshroud=yes\nfog=yes\nshare_view=yes\n")};
	side_list_scope scope(list);
	list[1].clear_shroud(loc(0, 0));
	list[1].clear_fog(loc(0, 0));
	EXPECT_TRUE(list[0].shrouded(loc(0, 0)));
	EXPECT_TRUE(list[0].fogged(loc(0, 0)));
	EXPECT_FALSE(list[0].copy_ally_shroud());
	EXPECT_EQ(list[0].ally_shroud(list).size(), 1u);
}

TEST(team_shroud, a_copied_side_builds_its_own_ally_lists)
{
	std::vector<team> list = sides_from_file("three_sides.cfg");
	{
		side_list_scope scope(list);
		list[2].clear_shroud(loc(3, 3));
		EXPECT_FALSE(list[1].shrouded(loc(3, 3)));
	}
	// The copies live in another list; the first list goes away.
	std::vector<team> copies = list;
	list.clear();
	list.shrink_to_fit();
	side_list_scope scope(copies);
	EXPECT_FALSE(copies[1].shrouded(loc(3, 3)));
	copies[2].clear_shroud(loc(4, 4));
	EXPECT_FALSE(copies[1].shrouded(loc(4, 4)));
	EXPECT_TRUE(copies[1].shrouded(loc(5, 5)));
}

} // namespace
