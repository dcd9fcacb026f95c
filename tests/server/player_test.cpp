/*
 * Drives a player with chosen times for the flood check and reads back the [user] element it keeps
 * in the lobby list. The player is given a node of the test's document and writes into it, so the
 * document is declared first and outlives the player.
 */
#include "server/player.hpp"

#include "server/simple_kvl.hpp"

#include <gtest/gtest.h>

namespace {

struct flood_case
{
	int at;
	flood_verdict expected;
};

TEST(player, flood_window_refuses_over_the_limit_until_it_runs_out)
{
	simple_kvl::document list("[gamelist]\n[/gamelist]\n", simple_kvl::parse_now);
	player p("alice", list.root().add_child("user"), 4, 10);
	const std::time_t t0 = 100000;
	// Limits 4 and 10: the window opens at 0 and ends after second 10.
	const flood_case cases[] = {
		{0, flood_verdict::allowed},
		{1, flood_verdict::allowed},
		{2, flood_verdict::allowed},
		{3, flood_verdict::allowed},
		{4, flood_verdict::refused},
		{5, flood_verdict::refused_quiet},
		{10, flood_verdict::refused_quiet},
		{12, flood_verdict::allowed}, // a new window
		{13, flood_verdict::allowed},
		{14, flood_verdict::allowed},
		{15, flood_verdict::allowed},
		{16, flood_verdict::refused},
		{30, flood_verdict::allowed},
	};
	// One player takes the cases in order, as a verdict rests on the messages before it: those at
	// 0 to 3 use up the limit of 4, so second 4 is refused. Later ones in that window are refused
	// quietly, and the window opened at 12 refuses aloud again at 16.
	for(const flood_case& c : cases) {
		EXPECT_EQ(p.check_flood(t0 + c.at), c.expected) << "at second " << c.at;
	}
}

TEST(player, no_limit_with_zero_messages)
{
	simple_kvl::document list("[gamelist]\n[/gamelist]\n", simple_kvl::parse_now);
	player p("bob", list.root().add_child("user"), 0, 10);
	for(int i = 0; i < 20; ++i) {
		// Five messages a second for four seconds, all twenty inside one period of 10: a limit of
		// 0 switches the check off rather than refusing everything.
		EXPECT_FALSE(p.is_message_flooding(1000 + i / 5));
	}
}

TEST(player, writes_its_user_element)
{
	simple_kvl::document list("[gamelist]\n[/gamelist]\n", simple_kvl::parse_now);
	player p("carol", list.root().add_child("user"), 4, 10);
	EXPECT_NE(std::string(list.output()).find("[user]\navailable=\"yes\"\ngame_id=\"0\"\nlocation=\"\"\nname=\"carol\"\n[/user]\n"),
		std::string::npos);
	p.mark_available(7, "The \"big\" one");
	// The reference stays good across both calls below, as mark_available() changes the element in
	// place.
	const simple_kvl::node& user = *list.root().child("user");
	EXPECT_EQ(user["available"], "no");
	EXPECT_EQ(user["game_id"], "7");
	EXPECT_EQ(user["location"], "The \"big\" one");
	p.mark_available();
	EXPECT_EQ(user["available"], "yes");
	EXPECT_EQ(user["game_id"], "0");
	EXPECT_EQ(user["location"], "");
}

} // namespace
