// The hosted game record on its own, on the in-process transport.

#include "server/game.hpp"

#include "fake_transport.hpp"
#include "server_base.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using strings = std::vector<std::string>;
using server_net::connection;

using korvane::test::server_message;

// Checks the rules of a hosted game by calling it directly, with a fake transport recording what
// it sends to each connection. The fixture owns the transport, the player map and the list
// document, and the games work on all three, so a game has to go before the fixture does. A test
// logs users in, builds a game from level text, drives it and compares the messages. Reading a
// connection's messages also empties its queue, so tests drain the queues after set-up, and a
// later check then sees only what the step under test sent.
bool contains(const strings& got, const std::string& text)
{
	return std::find(got.begin(), got.end(), text) != got.end();
}

// Numbers the sides from 1 and sets no upper limit, so a test can ask for more sides than a game
// has slots: sides(12) ends with side="12".
std::string sides(int count, const std::string& controller = "network")
{
	std::string text;
	for(int i = 1; i <= count; ++i) {
		text += "[side]\ncontroller=\"" + controller + "\"\nside=\"" + std::to_string(i) + "\"\n[/side]\n";
	}
	return text;
}

class game_test : public ::testing::Test
{
protected:
	// The player refers to a new [user] node in the shared list, and the connection is the key
	// under which the game finds the player.
	connection add_user(const std::string& name, const std::string& ip = "127.0.0.1")
	{
		const connection conn = net.connect(ip);
		players.emplace(conn, player(name, list.root().add_child("user"), 4, 10));
		return conn;
	}

	// Each call adds one more [game] node under [gamelist] and none is taken out again, so a test
	// that builds several games gives each its own entry to write to.
	std::unique_ptr<game> make_game(connection host, const std::string& level_text)
	{
		auto g = std::make_unique<game>(players, net, host, "test game");
		set_level(*g, level_text);
		g->set_description(&list.root().child("gamelist")->add_child("game"));
		return g;
	}

	static void set_level(game& g, const std::string& text)
	{
		// The extra byte holds the terminating null, which is copied along with the text. The
		// array is not freed here: with take_buffer it belongs to the document.
		char* buf = new char[text.size() + 1];
		std::copy(text.c_str(), text.c_str() + text.size() + 1, buf);
		simple_kvl::document doc(buf, simple_kvl::take_buffer);
		doc.root();
		// Swapping puts the new text into the game and leaves the old level in the local document,
		// which is destroyed on return.
		g.level().swap(doc);
	}

	// Nodes reached through root() belong to the document, so a caller has to keep the returned
	// pointer for as long as it uses them.
	static std::unique_ptr<simple_kvl::document> doc(const std::string& text)
	{
		char* buf = new char[text.size() + 1];
		std::copy(text.c_str(), text.c_str() + text.size() + 1, buf);
		return std::make_unique<simple_kvl::document>(buf, simple_kvl::take_buffer);
	}

	fake_transport net;
	player_map players;
	// It starts with an empty [gamelist] because make_game() uses that child without checking that
	// it is there.
	simple_kvl::document list{"[gamelist]\n[/gamelist]\n", simple_kvl::parse_now};
};

TEST_F(game_test, a_pseudo_game_is_a_silent_set_of_observers)
{
	const connection a = add_user("alice");
	const connection b = add_user("bob");
	// This game gets no host and no name. Both ways of adding a user make an observer of them
	// here, with or without the flag.
	game lobby(players, net);
	EXPECT_TRUE(lobby.add_player(a, true));
	EXPECT_TRUE(lobby.add_player(b));
	EXPECT_FALSE(lobby.add_player(a)); // already there
	EXPECT_TRUE(lobby.is_observer(b));
	// The result says whether the game has ended, not whether somebody was removed. It is false
	// for a member and for a stranger alike, so the count below is what proves that exactly one of
	// the two left.
	EXPECT_FALSE(lobby.remove_player(a));
	EXPECT_FALSE(lobby.remove_player(a)); // not a member any more
	EXPECT_EQ(lobby.nobservers(), 1u);
	EXPECT_TRUE(net.take_sent(a).empty());
	EXPECT_TRUE(net.take_sent(b).empty());
}

TEST_F(game_test, slots_count_free_and_usable_sides)
{
	const connection host = add_user("alice");
	// The text is free sides over usable ones. In the first level the "null" side and the one with
	// allow_player="no" drop out of both numbers, which leaves side 3 and "1/1". Sides held by
	// "ai" or "human" are usable but not free, hence "0/2".
	const struct
	{
		std::string level;
		std::string slots;
	} cases[] = {
		{"[side]\ncontroller=\"null\"\nside=\"1\"\n[/side]\n"
		 "[side]\nallow_player=\"no\"\ncontroller=\"network\"\nside=\"2\"\n[/side]\n"
		 "[side]\ncontroller=\"network\"\nside=\"3\"\n[/side]\n",
			"1/1"},
		// Out-of-range numbers get no slot but still count as usable and free.
		{"[side]\ncontroller=\"network\"\nside=\"0\"\n[/side]\n[side]\ncontroller=\"network\"\nside=\"10\"\n[/side]\n",
			"2/2"},
		{"[side]\ncontroller=\"ai\"\nside=\"1\"\n[/side]\n[side]\ncontroller=\"human\"\nside=\"2\"\n[/side]\n", "0/2"},
		{sides(12), "12/12"},
	};
	for(const auto& k : cases) {
		std::unique_ptr<game> g = make_game(host, k.level);
		g->update_side_data();
		// The result tells whether the text changed: the first call writes it, and the second
		// finds the same text and returns false.
		EXPECT_TRUE(g->describe_slots()) << k.level;
		EXPECT_EQ(g->description()->attr("slots"), k.slots.c_str()) << k.level;
		EXPECT_FALSE(g->describe_slots());
	}
}

TEST_F(game_test, a_taken_side_is_never_given_to_a_second_user)
{
	const connection alice = add_user("alice");
	const connection bob = add_user("bob");
	const connection carol = add_user("carol");
	const connection dave = add_user("dave");
	std::unique_ptr<game> g = make_game(alice,
		"[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\n[/side]\n"
		"[side]\ncontroller=\"network\"\nsave_id=\"bob\"\nside=\"2\"\n[/side]\n"
		"[side]\ncontroller=\"network\"\nside=\"3\"\n[/side]\n");
	g->update_side_data();
	net.take_sent(alice);

	// carol comes first and gets the first network side, though it is kept for bob.
	EXPECT_TRUE(g->add_player(carol));
	EXPECT_EQ(net.take_sent(alice).front(),
		"faction=\"random\"\ngender=\"random\"\nleader=\"random\"\nname=\"carol\"\nside=\"2\"\n");
	// bob's own side is carol's now: he gets the next free one.
	EXPECT_TRUE(g->add_player(bob));
	EXPECT_EQ(net.take_sent(alice).front(),
		"faction=\"random\"\ngender=\"random\"\nleader=\"random\"\nname=\"bob\"\nside=\"3\"\n");
	// side_owner() counts from 0 while the messages carry side numbers from 1, so index 1 is
	// side="2".
	EXPECT_EQ(g->side_owner(1), carol);
	EXPECT_EQ(g->side_owner(2), bob);
	// None is left: dave observes, and the host is asked nothing.
	EXPECT_TRUE(g->add_player(dave));
	EXPECT_TRUE(g->is_observer(dave));
	const strings host_got = net.take_sent(alice);
	EXPECT_EQ(host_got.front(), "[observer]\nname=\"dave\"\n[/observer]\n");
	EXPECT_EQ(g->side_owner(1), carol);
	EXPECT_EQ(g->side_owner(2), bob);
}

TEST_F(game_test, host_controlled_values_never_index_past_the_slots)
{
	const connection alice = add_user("alice");
	const connection bob = add_user("bob");
	// The turn is brought into the range 1 to 1000000: -5, an unreadable "x" and a missing
	// snapshot give 1, 3 stays 3, and 2147483647 becomes 1000000, which leaves room to count on
	// without overflowing an int.
	const struct
	{
		std::string snapshot;
		int turn;
	} cases[] = {
		{"", 1},
		{"[snapshot]\nplaying_team=\"-3\"\nturn_at=\"-5\"\n[/snapshot]\n", 1},
		{"[snapshot]\nplaying_team=\"11\"\nturn_at=\"3\"\n[/snapshot]\n", 3},
		{"[snapshot]\nplaying_team=\"999999\"\nturn_at=\"2147483647\"\n[/snapshot]\n", 1000000},
		{"[snapshot]\nplaying_team=\"x\"\nturn_at=\"x\"\n[/snapshot]\n", 1},
	};
	for(const auto& k : cases) {
		SCOPED_TRACE(k.snapshot);
		// Twelve sides, three more than there are slots.
		std::string level = sides(12);
		// It goes in front of the first [side] so that it is an attribute of the level itself.
		level.insert(0, "turns=\"-1\"\n");
		std::unique_ptr<game> g = make_game(alice, level + k.snapshot);
		g->set_description(&list.root().child("gamelist")->add_child("game"));
		g->add_player(bob);
		g->start_game(alice);
		EXPECT_EQ(g->current_turn(), k.turn);
		// At one side a call, thirty calls go round twelve sides two and a half times, so play
		// also passes the sides that have no slot.
		for(int i = 0; i < 30; ++i) {
			g->end_turn();
			// The current side may be one without a slot: its player is nobody.
			std::unique_ptr<simple_kvl::document> turn =
				doc("[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n");
			g->process_turn(*turn, alice);
		}
		EXPECT_GE(g->current_turn(), k.turn);
		// The limit follows the slash, as in "1/20"; with turns="-1" a minus has to come right
		// after it.
		EXPECT_NE(std::string(g->description()->attr("turn").to_string()).find("/-"), std::string::npos);
	}
}

TEST_F(game_test, control_changes_of_sides_that_do_not_exist)
{
	const connection alice = add_user("alice");
	const connection bob = add_user("bob");
	std::unique_ptr<game> g = make_game(alice,
		"[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\n[/side]\n"
		"[side]\ncontroller=\"network\"\ncurrent_player=\"bob\"\nside=\"9\"\n[/side]\n");
	g->add_player(bob);
	g->update_side_data();
	// The cases below need bob to hold a side, or he would be refused as no player before his side
	// number is looked at.
	ASSERT_TRUE(g->is_player(bob));
	g->start_game(alice);
	net.take_sent(alice);
	net.take_sent(bob);

	// The range is checked first. Then 5 is refused because the level has only two [side]
	// elements, while 2 gets as far as the check of the owner, finds nobody there and so names ''.
	const struct
	{
		std::string side;
		std::string text;
	} cases[] = {
		{"0", "The side number has to be between 1 and 9."},
		{"10", "The side number has to be between 1 and 9."},
		{"-1", "The side number has to be between 1 and 9."},
		{"5", "Invalid side number."},
		{"2", "You can't give away side 2. It's controlled by '' not you."},
	};
	for(const auto& k : cases) {
		std::unique_ptr<simple_kvl::document> req =
			doc("[change_controller]\nplayer=\"alice\"\nside=\"" + k.side + "\"\n[/change_controller]\n");
		g->transfer_side_control(bob, *req->root().child("change_controller"));
		EXPECT_EQ(net.take_sent(bob), strings{server_message(k.text)}) << k.side;
	}

	// bob holds slot 9 of a level with two [side] elements; when he leaves
	// it goes to the host though there is no ninth element to write on.
	EXPECT_FALSE(g->remove_player(bob));
	const strings host_got = net.take_sent(alice);
	EXPECT_TRUE(contains(host_got, "controller=\"human\"\nside_drop=\"9\"\n"));
	EXPECT_TRUE(contains(host_got, server_message("alice takes control of side 9.")));
	EXPECT_EQ(g->side_owner(8), alice);
	// 42 is past the nine slots and has to be dropped without a message.
	g->change_controller(42, alice, false);
	g->change_controller(0, alice, false);
	EXPECT_TRUE(net.take_sent(alice).empty());
}

TEST_F(game_test, the_host_leaving_a_started_game_hands_everything_to_the_next_player)
{
	const connection alice = add_user("alice");
	const connection bob = add_user("bob");
	const connection carol = add_user("carol");
	std::unique_ptr<game> g = make_game(alice,
		"[side]\ncontroller=\"ai\"\nside=\"1\"\n[/side]\n"
		"[side]\ncontroller=\"network\"\ncurrent_player=\"bob\"\nside=\"2\"\n[/side]\n"
		"[side]\ncontroller=\"human\"\nside=\"3\"\n[/side]\n");
	g->add_player(bob);
	// carol only observes, so she cannot become host, but she shows what the others are told.
	g->add_player(carol, true);
	g->update_side_data();
	g->start_game(alice);
	net.take_sent(bob);
	net.take_sent(carol);

	EXPECT_FALSE(g->remove_player(alice));
	EXPECT_EQ(g->host(), bob);
	const strings got = net.take_sent(bob);
	EXPECT_TRUE(contains(got, "[host_transfer]\nname=\"bob\"\nvalue=\"1\"\n[/host_transfer]\n"));
	EXPECT_TRUE(contains(got, "controller=\"human\"\nside_drop=\"1\"\n"));
	// The departed host's "ai" and "human" sides reach bob in the same way, each as a side_drop
	// with the controller "human".
	EXPECT_TRUE(contains(got, "controller=\"human\"\nside_drop=\"3\"\n"));
	EXPECT_FALSE(contains(got, server_message("AI sides transferred to new host.")));
	EXPECT_TRUE(contains(net.take_sent(carol), server_message("bob has been chosen as the new host.")));
	EXPECT_EQ(g->side_owner(0), bob);
	EXPECT_EQ(g->side_owner(2), bob);

	// The last player leaving ends it.
	EXPECT_TRUE(g->remove_player(bob));
	EXPECT_TRUE(contains(net.take_sent(carol), server_message("bob ended the game.")));
}

TEST_F(game_test, termination_reasons)
{
	const connection alice = add_user("alice");
	std::unique_ptr<game> g = make_game(alice, "[era]\nid=\"heroes\"\n[/era]\n" + sides(2));
	// A reason given before the start is kept but not reported until the game has started.
	g->set_termination_reason("victory");
	EXPECT_EQ(g->termination_reason(), "not started");
	g->start_game(alice);
	EXPECT_EQ(g->termination_reason(), "victory");
	// The first reason stands against a later "defeat". Only "out of sync" is seen to replace it,
	// and it gets the id of the era added.
	g->set_termination_reason("defeat");
	EXPECT_EQ(g->termination_reason(), "victory");
	g->set_termination_reason("out of sync");
	EXPECT_EQ(g->termination_reason(), "out of sync - heroes");

	std::unique_ptr<game> other = make_game(alice, sides(2));
	other->start_game(alice);
	EXPECT_EQ(other->termination_reason(), "aborted");
}

TEST_F(game_test, commands_out_of_turn)
{
	const connection alice = add_user("alice");
	std::unique_ptr<game> g = make_game(alice, sides(2));
	// The flags are what a player and an observer may send out of turn. A command needs exactly
	// one child, so even two [speak] are refused. [speak] is open to both, [label] and [choose] to
	// players only, and [move] to neither.
	const struct
	{
		std::string command;
		bool player;
		bool observer;
	} cases[] = {
		{"[speak]\n[/speak]\n", true, true},
		{"[label]\n[/label]\n", true, false},
		{"[choose]\n[/choose]\n", true, false},
		{"[move]\n[/move]\n", false, false},
		{"[speak]\n[/speak]\n[speak]\n[/speak]\n", false, false},
		{"[label]\n[/label]\n[speak]\n[/speak]\n", false, false},
		{"[speak]\n[label]\n[/label]\n[/speak]\n", true, true}, // one child, whatever it holds
		{"", false, false},
	};
	for(const auto& k : cases) {
		std::unique_ptr<simple_kvl::document> d = doc("[command]\n" + k.command + "[/command]\n");
		const simple_kvl::node& command = *d->root().child("command");
		EXPECT_EQ(g->is_legal_command(command, true), k.player) << k.command;
		EXPECT_EQ(g->is_legal_command(command, false), k.observer) << k.command;
	}
}

TEST_F(game_test, muting_observers)
{
	const connection alice = add_user("alice");
	const connection bob = add_user("bob");
	const connection carol = add_user("carol");
	std::unique_ptr<game> g = make_game(alice, "[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n");
	g->update_side_data();
	g->add_player(bob, true);
	g->add_player(carol, true);
	for(const connection c : {alice, bob, carol}) {
		net.take_sent(c);
	}

	// Returns only what the sender got in answer, so each check below sees one reply. An empty
	// name asks for the list of muted observers instead of muting anybody.
	const auto mute = [&](connection sender, const std::string& name) {
		std::unique_ptr<simple_kvl::document> d = doc("[mute]\nusername=\"" + name + "\"\n[/mute]\n");
		g->mute_observer(*d->root().child("mute"), sender);
		return net.take_sent(sender);
	};
	EXPECT_EQ(mute(bob, "carol"), strings{server_message("You cannot mute: not the game host.")});
	EXPECT_EQ(mute(alice, ""), strings{server_message("Muted observers: ")});
	// alice is in the game, but as its host and not as an observer, so her name is not found.
	EXPECT_EQ(mute(alice, "alice"), strings{server_message("Observer not found.")});
	EXPECT_EQ(mute(alice, "carol"), strings{server_message("carol has been muted.")});
	EXPECT_EQ(mute(alice, "bob"), strings{server_message("bob has been muted.")});
	EXPECT_EQ(mute(alice, "bob"), strings{server_message("bob is already muted.")});
	// Names are listed in the order of muting, carol before bob.
	EXPECT_EQ(mute(alice, ""), strings{server_message("Muted observers: carol, bob")});
	g->mute_all_observers();
	// Drops whatever muting everybody sent to alice, so that the next reply stands alone.
	net.take_sent(alice);
	EXPECT_EQ(mute(alice, ""), strings{server_message("All observers are muted.")});
	EXPECT_TRUE(g->is_muted_observer(carol));
	EXPECT_FALSE(g->is_muted_observer(alice));
}

} // namespace
