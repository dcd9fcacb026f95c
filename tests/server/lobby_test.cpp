/*
 * Checks the builders of [gamelist_diff] documents, by their text and by applying one to a second
 * copy of the list. Both tests parse the same list of three games and two users, build diffs from
 * nodes of that live document and read the result back. A builder looks for its node by identity
 * among the parent's children, so an equal node from another document does not count.
 */
#include "server/lobby.hpp"

#include "server/simple_kvl.hpp"

#include <gtest/gtest.h>

namespace {

std::string without_blank_lines(std::string s)
{
	// Erasing one newline of a pair and searching again from the start also shrinks longer runs:
	// three newlines take two rounds to become one.
	for(std::size_t at; (at = s.find("\n\n")) != std::string::npos;) {
		s.erase(at, 1);
	}
	return s;
}

const char* const three_games = "[gamelist]\n"
								"[game]\nid=\"1\"\n[/game]\n"
								"[game]\nid=\"2\"\n[/game]\n"
								"[game]\nid=\"3\"\n[/game]\n"
								"[/gamelist]\n"
								"[user]\nname=\"alice\"\n[/user]\n"
								"[user]\nname=\"bob\"\n[/user]\n";

TEST(lobby_diff, change_of_the_third_game_applies_in_place)
{
	simple_kvl::document list(three_games, simple_kvl::parse_now);
	simple_kvl::node& gamelist = *list.root().child("gamelist");
	simple_kvl::node& third = *gamelist.children("game")[2];
	// Changed before the diff is built, since the diff carries the entry's present state.
	third.set_attr("turn", "2/20");

	simple_kvl::document diff;
	ASSERT_TRUE(make_change_diff(gamelist, "gamelist", "game", third, diff));
	// The insert index is one past the old place: with the new entry at 3 and the old one at 2
	// removed, the new one moves down to 2.
	EXPECT_EQ(without_blank_lines(diff.output()), "[gamelist_diff]\n[change_child]\nindex=\"0\"\n[gamelist]\n"
												  "[delete_child]\nindex=\"2\"\n[game]\n[/game]\n[/delete_child]\n"
												  "[insert_child]\nindex=\"3\"\n[game]\nid=\"3\"\nturn=\"2/20\"\n[/game]\n"
												  "[/insert_child]\n[/gamelist]\n[/change_child]\n[/gamelist_diff]\n");

	// A receiver's copy ends with the new entry at the old place.
	simple_kvl::document copy(three_games, simple_kvl::parse_now);
	copy.root().apply_diff(*diff.root().child("gamelist_diff"));
	const simple_kvl::child_nodes& games = copy.root().child("gamelist")->children("game");
	ASSERT_EQ(games.size(), 3u);
	EXPECT_EQ((*games[2])["turn"], "2/20");
	EXPECT_EQ((*games[0])["id"], "1");
}

TEST(lobby_diff, builders_share_one_gamelist_diff)
{
	simple_kvl::document list(three_games, simple_kvl::parse_now);
	simple_kvl::node& root = list.root();
	simple_kvl::node& gamelist = *root.child("gamelist");

	simple_kvl::document diff;
	make_add_diff(root, nullptr, "user", diff);
	ASSERT_TRUE(make_delete_diff(gamelist, "gamelist", "game", *gamelist.children("game")[0], diff));
	ASSERT_TRUE(make_change_diff(root, nullptr, "user", *root.children("user")[0], diff));
	ASSERT_TRUE(make_delete_diff(gamelist, "gamelist", "game", *gamelist.children("game")[1], diff));
	EXPECT_EQ(diff.root().children("gamelist_diff").size(), 1u);
	const simple_kvl::node& d = *diff.root().child("gamelist_diff");
	// The two deletes each add a [change_child] of their own; they are not merged under one
	// [gamelist].
	EXPECT_EQ(d.children("change_child").size(), 2u);
	// Adding bob gives index 1, and so does replacing alice (0 + 1). The name shows that the first
	// [insert_child] is bob's, from the earlier call.
	EXPECT_EQ((*d.child("insert_child"))["index"], "1");
	EXPECT_EQ((*d.child("insert_child")->child("user"))["name"], "bob");

	// Not among the children: false, and the pair made for the call stays empty.
	simple_kvl::document other(three_games, simple_kvl::parse_now);
	simple_kvl::document none;
	EXPECT_FALSE(make_delete_diff(gamelist, "gamelist", "game", *other.root().child("gamelist")->child("game"), none));
	EXPECT_FALSE(make_change_diff(root, nullptr, "user", *other.root().child("user"), none));
	EXPECT_EQ(without_blank_lines(none.output()),
		"[gamelist_diff]\n[change_child]\nindex=\"0\"\n[gamelist]\n[/gamelist]\n[/change_child]\n[/gamelist_diff]\n");
}

} // namespace
