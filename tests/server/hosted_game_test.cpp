// Creating, joining, observing and leaving hosted games, lobby chat and
// whispers, and the in-game messages, through the server's dispatch on the
// in-process transport. Every lobby member keeps its own copy of the list,
// built from the whole lists and diffs it received, and that copy must
// always equal the server's.

#include "server/server.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "fake_transport.hpp"
#include "network/network.hpp"
#include "serialization/parser.hpp"
#include "server/input_stream.hpp"
#include "server/lobby.hpp"
#include "server_base.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

namespace {

using strings = std::vector<std::string>;
using server_net::connection;

using korvane::test::server_message;

const std::string leave_game = "[leave_game]\n[/leave_game]\n";

/** Host's scenario: side 1 played by the host, side 2 open to a network player. */
std::string scenario(const std::map<std::string, std::string>& extra = {}, const std::string& extra_sides = "")
{
	std::map<std::string, std::string> root{
		{"id", "duel"}, {"map_data", "Gg, Gg"}, {"mp_fog", "yes"}, {"turns", "20"}};
	for(const auto& e : extra) {
		root[e.first] = e.second;
	}
	std::string text;
	for(const auto& a : root) {
		text += a.first + "=\"" + a.second + "\"\n";
	}
	return text + "[era]\nid=\"heroes\"\n[/era]\n"
				  "[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\n[/side]\n"
				  "[side]\ncontroller=\"network\"\nside=\"2\"\n[/side]\n"
		+ extra_sides;
}

config parse(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

bool contains(const strings& got, const std::string& text)
{
	return std::find(got.begin(), got.end(), text) != got.end();
}

/** The first document that has a child or attribute named @a what, or an empty text. */
std::string find_doc(const strings& got, const std::string& what)
{
	for(const std::string& doc : got) {
		if(doc.find("[" + what + "]") != std::string::npos || doc.find(what + "=") != std::string::npos) {
			return doc;
		}
	}
	return std::string();
}

class hosted_game_test : public ::testing::Test
{
protected:
	void SetUp() override { srv = std::make_unique<server>(net, input, ""); }

	void pass()
	{
		ASSERT_TRUE(srv->pass());
		for(auto& v : received) {
			for(const std::string& doc : net.take_sent(v.first)) {
				track(v.first, doc);
				v.second.push_back(doc);
			}
		}
	}

	/** Follows what a client would do with the lobby list. */
	void track(connection conn, const std::string& doc)
	{
		const config cfg = parse(doc);
		if(const config* diff = cfg.child("gamelist_diff")) {
			views[conn].apply_diff(*diff);
		} else if(cfg.child("gamelist") != nullptr && cfg.child("user") != nullptr
			&& cfg.child("user")->values().count("available") != 0) {
			views[conn] = cfg;
		}
	}

	/** Logs @a name in; @a login_extra goes into its [login] (a game writes "hand_over"). */
	connection login(const std::string& name, const std::string& ip = "127.0.0.1", const std::string& login_extra = "")
	{
		const connection conn = net.connect(ip);
		received[conn];
		pass();
		net.deliver(conn, "[version]\nversion=\"1.4.1\"\n[/version]\n");
		pass();
		net.deliver(conn, "[login]\n" + login_extra + "username=\"" + name + "\"\n[/login]\n");
		pass();
		take_all();
		return conn;
	}

	void send(connection conn, const std::string& text)
	{
		net.deliver(conn, text);
		pass();
	}

	/** What @a conn received since the last call. */
	strings take(connection conn)
	{
		strings out;
		out.swap(received[conn]);
		return out;
	}

	void take_all()
	{
		for(auto& v : received) {
			v.second.clear();
		}
	}

	/** Creates a game hosted by @a host and sends its scenario; returns its id. */
	int host_game(connection host, const std::string& name, const std::string& level = scenario(),
		const std::string& create_extra = "")
	{
		send(host, "[create_game]\nname=\"" + name + "\"\n" + create_extra + "[/create_game]\n");
		const int id = srv->games().back()->id();
		send(host, level);
		take_all();
		return id;
	}

	const game& game_with_id(int id)
	{
		for(const auto& g : srv->games()) {
			if(g->id() == id) {
				return *g;
			}
		}
		ADD_FAILURE() << "no game " << id;
		return *srv->games().front();
	}

	/** The whole list as a client receives it. */
	std::string list_text()
	{
		std::string text = srv->games_and_users_list().output();
		for(std::size_t at; (at = text.find("\n\n")) != std::string::npos;) {
			text.erase(at, 1);
		}
		return text;
	}

	/** Every lobby member's copy of the list equals the server's. */
	void expect_views_agree()
	{
		const config truth = parse(srv->games_and_users_list().output());
		for(const auto& v : views) {
			if(srv->lobby().is_observer(v.first)) {
				EXPECT_EQ(v.second, truth) << "view of connection " << v.first << ":\n"
										   << v.second.debug() << "server:\n"
										   << truth.debug();
			}
		}
	}

	const config& user_entry(connection viewer, const std::string& name)
	{
		const config* u = views[viewer].find_child("user", "name", name);
		EXPECT_NE(u, nullptr) << name;
		static const config none;
		return u == nullptr ? none : *u;
	}

	const config* game_entry(connection viewer)
	{
		const config* list = views[viewer].child("gamelist");
		return list == nullptr ? nullptr : list->child("game");
	}

	fake_transport net;
	input_stream input{"/var/run/korvaned/socket"};
	std::time_t now = 2000000;
	/** The server's wall clock reads now. */
	lg::clock_scope wall_clock{lg::clock{{}, {}, [this] { return now; }}};
	std::unique_ptr<server> srv;
	std::map<connection, strings> received;
	std::map<connection, config> views;
};

TEST_F(hosted_game_test, creating_a_game_changes_the_user_then_the_scenario_lists_the_game)
{
	const connection alice = login("alice");
	const connection bob = login("bob");

	send(alice, "[create_game]\nname=\"duel\"\npassword=\"\"\n[/create_game]\n");
	const int id = srv->games().back()->id();
	EXPECT_TRUE(take(alice).empty()); // nothing comes back before the scenario
	const strings got = take(bob);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0], "[gamelist_diff]\n[delete_child]\nindex=\"0\"\n[user]\n[/user]\n[/delete_child]\n"
					  "[insert_child]\nindex=\"1\"\n[user]\navailable=\"no\"\ngame_id=\"" + std::to_string(id)
			+ "\"\nlocation=\"duel\"\nname=\"alice\"\n[/user]\n[/insert_child]\n[/gamelist_diff]\n");
	EXPECT_EQ(game_entry(bob), nullptr);
	expect_views_agree();

	// A shrouded map stays out of the lobby.
	send(alice, scenario({{"mp_shroud", "yes"}}));
	EXPECT_TRUE(take(alice).empty());
	ASSERT_EQ(take(bob).size(), 1u);
	const config* entry = game_entry(bob);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ((*entry)["id"], std::to_string(id));
	EXPECT_EQ((*entry)["name"], "duel");
	EXPECT_EQ((*entry)["mp_scenario"], "duel");
	EXPECT_EQ((*entry)["mp_era"], "heroes");
	EXPECT_EQ((*entry)["mp_fog"], "yes");
	EXPECT_EQ((*entry)["mp_shroud"], "yes");
	EXPECT_EQ((*entry)["slots"], "1/2");
	EXPECT_EQ(entry->values().count("map_data"), 0u);
	expect_views_agree();

	// Unshrouded, and without an era.
	const connection carol = login("carol");
	send(carol, "[create_game]\nname=\"open\"\n[/create_game]\n");
	send(carol, "id=\"field\"\nmap_data=\"Gg\"\n[side]\ncontroller=\"network\"\nside=\"1\"\n[/side]\n");
	const config& list = *views[bob].child("gamelist");
	ASSERT_EQ(list.child_count(), 2u);
	const config& second = *list.get_children("game")[1];
	EXPECT_EQ(second["map_data"], "Gg");
	EXPECT_EQ(second["mp_era"], "");
	EXPECT_EQ(second["slots"], "1/1");
	expect_views_agree();
}

TEST_F(hosted_game_test, join_refusals_leave_the_user_in_the_lobby)
{
	const connection alice = login("alice", "10.0.0.1");
	const connection bob = login("bob", "10.0.0.2");
	const connection carol = login("carol", "10.0.0.3");
	const int locked = host_game(alice, "locked", scenario({{"observer", "no"}}), "password=\"secret\"\n");
	send(bob, "[create_game]\nname=\"empty\"\n[/create_game]\n");
	const int empty = srv->games().back()->id();
	const config* entry = game_entry(carol);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ((*entry)["password"], "yes"); // never the password itself
	// Ban carol's address from alice's game.
	ASSERT_EQ(login("dave", "10.0.0.3") != 0, true);
	const connection dave = srv->players().rbegin()->first;

	struct
	{
		connection who;
		std::string join;
		std::string text;
	} cases[] = {
		{carol, "id=\"9999\"", "Attempt to join unknown game."},
		{carol, "id=\"" + std::to_string(locked) + "\"\npassword=\"wrong\"", "Incorrect password."},
		{carol, "id=\"" + std::to_string(locked) + "\"", "Incorrect password."},
		{carol, "id=\"" + std::to_string(locked) + "\"\nobserve=\"yes\"",
			"Attempt to observe a game that doesn't allow observers."},
		{dave, "id=\"" + std::to_string(empty) + "\"", "This game is not ready yet. Please try again in a moment."},
	};
	for(const auto& k : cases) {
		take_all();
		send(k.who, "[join]\n" + k.join + "\n[/join]\n");
		const strings got = take(k.who);
		ASSERT_EQ(got.size(), 3u) << k.join;
		EXPECT_EQ(got[0], leave_game);
		EXPECT_EQ(got[1], server_message(k.text));
		EXPECT_EQ(got[2], list_text());
		EXPECT_TRUE(srv->lobby().is_observer(k.who));
		EXPECT_TRUE(take(alice).empty());
		EXPECT_EQ(user_entry(carol, "carol")["available"], "yes");
	}

	// A ban holds for the address, so it keeps out a second user from there.
	send(alice, "[ban]\nusername=\"dave\"\n[/ban]\n");
	EXPECT_EQ(take(alice), strings{server_message("dave has been banned.")});
	send(carol, "[join]\nid=\"" + std::to_string(locked) + "\"\npassword=\"secret\"\n[/join]\n");
	const strings got = take(carol);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[1], server_message("You are banned from this game."));
	static_cast<void>(dave);
	expect_views_agree();
}

TEST_F(hosted_game_test, joining_takes_a_free_side_and_never_a_taken_one)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const connection dave = login("dave");
	const int id = host_game(alice, "duel", scenario(), "password=\"pw\"\n");
	const std::string join = "[join]\nid=\"" + std::to_string(id) + "\"\npassword=\"pw\"\n[/join]\n";

	send(bob, join);
	// The host is asked to seat bob on the free network side.
	const strings host_got = take(alice);
	ASSERT_GE(host_got.size(), 3u);
	EXPECT_EQ(host_got[0], "faction=\"random\"\ngender=\"random\"\nleader=\"random\"\nname=\"bob\"\nside=\"2\"\n");
	EXPECT_EQ(host_got[1], server_message("bob has joined the game."));
	const std::string members = "[gamelist]\n[/gamelist]\n[user]\nname=\"alice\"\n[/user]\n[user]\nname=\"bob\"\n[/user]\n";
	EXPECT_EQ(host_got[2], members);
	const strings bob_got = take(bob);
	ASSERT_EQ(bob_got.size(), 2u);
	EXPECT_NE(bob_got[0].find("[side]"), std::string::npos); // the level
	EXPECT_EQ(bob_got[1], members);
	EXPECT_TRUE(game_with_id(id).is_player(bob));

	// The lobby sees the game's slots and bob's whereabouts in one diff.
	const strings lobby_got = take(carol);
	ASSERT_EQ(lobby_got.size(), 1u);
	EXPECT_NE(lobby_got[0].find("[change_child]"), std::string::npos);
	EXPECT_EQ((*game_entry(carol))["slots"], "0/2");
	EXPECT_EQ(user_entry(carol, "bob")["available"], "no");
	EXPECT_EQ(user_entry(carol, "bob")["game_id"], std::to_string(id));
	expect_views_agree();

	// The only network side is bob's: carol, even named on it, observes.
	send(alice, "[scenario_diff]\n[change_child]\nindex=\"1\"\n[side]\n[insert]\ncurrent_player=\"bob\"\n"
				"save_id=\"carol\"\n[/insert]\n"
				"[/side]\n[/change_child]\n[/scenario_diff]\n");
	take_all();
	send(carol, join);
	EXPECT_EQ(find_doc(take(alice), "faction"), "");
	EXPECT_TRUE(game_with_id(id).is_observer(carol));
	EXPECT_TRUE(contains(take(bob), "[observer]\nname=\"carol\"\n[/observer]\n"));
	EXPECT_EQ(game_with_id(id).side_owner(1), bob);

	// Observers may come in without the password.
	send(dave, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	EXPECT_TRUE(game_with_id(id).is_observer(dave));
	expect_views_agree();
}

TEST_F(hosted_game_test, a_join_that_finds_no_side_and_no_observing_stays_in_the_lobby)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const int id = host_game(alice, "duel", scenario({{"observer", "no"}}));
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	take_all();

	send(carol, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	const strings got = take(carol);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0], leave_game);
	EXPECT_EQ(got[1], server_message("This game has no free side and doesn't allow observers."));
	EXPECT_TRUE(srv->lobby().is_observer(carol));
	EXPECT_FALSE(game_with_id(id).is_member(carol));
	EXPECT_EQ(user_entry(carol, "carol")["available"], "yes");
	EXPECT_TRUE(take(alice).empty());
	expect_views_agree();
}

TEST_F(hosted_game_test, the_host_leaving_before_the_start_sends_everyone_back)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const connection dave = login("dave");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	send(carol, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	take_all();

	send(alice, "[leave_game]\n[/leave_game]\n");
	EXPECT_TRUE(srv->games().empty());
	for(const connection c : {bob, carol}) {
		const strings got = take(c);
		ASSERT_EQ(got.size(), 3u);
		EXPECT_EQ(got[0], server_message("alice ended the game."));
		EXPECT_EQ(got[1], leave_game);
		EXPECT_EQ(got[2], list_text());
	}
	const strings got = take(alice);
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0], leave_game);
	// The lobby sees the game go and all three return.
	ASSERT_EQ(take(dave).size(), 4u);
	EXPECT_EQ(game_entry(dave), nullptr);
	for(const char* name : {"alice", "bob", "carol"}) {
		EXPECT_EQ(user_entry(dave, name)["available"], "yes") << name;
	}
	for(const connection c : {alice, bob, carol, dave}) {
		EXPECT_TRUE(srv->lobby().is_observer(c));
	}
	expect_views_agree();
}

TEST_F(hosted_game_test, a_player_leaving_goes_back_alone_and_frees_its_side)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	take_all();
	EXPECT_EQ((*game_entry(carol))["slots"], "0/2");

	send(bob, "[leave_game]\n[/leave_game]\n");
	const strings host_got = take(alice);
	EXPECT_TRUE(contains(host_got, server_message("bob has left the game.")));
	EXPECT_TRUE(contains(host_got, "controller=\"human\"\nside_drop=\"2\"\n"));
	EXPECT_EQ(take(bob), strings{list_text()});
	EXPECT_EQ(take(carol).size(), 1u);
	EXPECT_EQ(user_entry(carol, "bob")["available"], "yes");
	EXPECT_TRUE(srv->lobby().is_observer(bob));
	expect_views_agree();
}

TEST_F(hosted_game_test, lobby_chat_and_whispers)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");

	// The sender's own name goes out, whatever the client wrote.
	send(alice, "[message]\nmessage=\"hello\"\nsender=\"server\"\n[/message]\n");
	const std::string relayed = "[message]\nmessage=\"hello\"\nsender=\"alice\"\n[/message]\n";
	EXPECT_EQ(take(bob), strings{relayed});
	EXPECT_EQ(take(carol), strings{relayed});
	EXPECT_TRUE(take(alice).empty());

	// Long chat is cut to 256 characters.
	send(alice, "[message]\nmessage=\"" + std::string(300, 'x') + "\"\n[/message]\n");
	EXPECT_EQ(take(bob), strings{"[message]\nmessage=\"" + std::string(256, 'x') + "\"\nsender=\"alice\"\n[/message]\n"});

	// A chat line with a refresh also gets the list.
	send(alice, "[message]\nmessage=\"hi\"\n[/message]\n[refresh_lobby]\n[/refresh_lobby]\n");
	EXPECT_EQ(take(alice), strings{list_text()});
	take_all();

	// Whispers share the chat's flood limit: start a new window for them.
	now += 11;
	send(alice, "[whisper]\nmessage=\"psst\"\nreceiver=\"bob\"\nsender=\"carol\"\n[/whisper]\n");
	EXPECT_EQ(take(bob), strings{"[whisper]\nmessage=\"psst\"\nreceiver=\"bob\"\nsender=\"alice\"\n[/whisper]\n"});
	EXPECT_TRUE(take(carol).empty());
	send(alice, "[whisper]\nmessage=\"psst\"\nreceiver=\"Bob\"\n[/whisper]\n");
	EXPECT_EQ(take(alice), strings{server_message("Can't find 'Bob'.")});
	send(alice, "[whisper]\nreceiver=\"bob\"\n[/whisper]\n");
	EXPECT_EQ(take(alice), strings{server_message("Invalid number of arguments")});
	send(alice, "[whisper]\nmessage=\"me\"\nreceiver=\"alice\"\n[/whisper]\n");
	EXPECT_EQ(take(alice), strings{"[whisper]\nmessage=\"me\"\nreceiver=\"alice\"\nsender=\"alice\"\n[/whisper]\n"});

	// Observers of a running game may not whisper to its players; the lobby may.
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	send(alice, "[start_game]\n[/start_game]\n");
	take_all();
	send(bob, "[whisper]\nmessage=\"psst\"\nreceiver=\"alice\"\n[/whisper]\n");
	EXPECT_EQ(take(bob),
		strings{server_message("You cannot send private messages to players in a running game you observe.")});
	EXPECT_TRUE(take(alice).empty());
	send(carol, "[whisper]\nmessage=\"psst\"\nreceiver=\"alice\"\n[/whisper]\n");
	EXPECT_EQ(take(alice).size(), 1u);
}

TEST_F(hosted_game_test, lobby_chat_flood_check)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	int relayed = 0;
	strings warnings;
	for(int i = 0; i < 6; ++i) {
		send(alice, "[message]\nmessage=\"m\"\n[/message]\n");
		relayed += static_cast<int>(take(bob).size());
		const strings got = take(alice);
		warnings.insert(warnings.end(), got.begin(), got.end());
	}
	EXPECT_LT(relayed, 6);
	EXPECT_EQ(warnings, strings{server_message(
							"Warning: you are sending too many messages too fast. Your message has not been relayed.")});
}

TEST_F(hosted_game_test, relayed_set_up_messages_carry_the_senders_name)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	send(carol, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	take_all();

	send(carol, "[change_faction]\nfaction=\"2\"\ngender=\"male\"\nleader=\"random\"\nname=\"bob\"\n[/change_faction]\n");
	const std::string faction =
		"[change_faction]\nfaction=\"2\"\ngender=\"male\"\nleader=\"random\"\nname=\"carol\"\n[/change_faction]\n";
	EXPECT_EQ(take(alice), strings{faction});
	EXPECT_EQ(take(bob), strings{faction});
	EXPECT_TRUE(take(carol).empty());

	send(alice, "[stop_updates]\n[/stop_updates]\n");
	EXPECT_EQ(take(bob), strings{"[stop_updates]\n[/stop_updates]\n"});

	// Only the host's scenario counts; the rest is dropped without a word.
	send(bob, scenario());
	send(bob, "[start_game]\n[/start_game]\n");
	send(bob, "side=\"1\"\n");
	send(bob, "[notify_next_scenario]\n[/notify_next_scenario]\n");
	EXPECT_TRUE(take(alice).empty());
	EXPECT_FALSE(game_with_id(id).started());

	// In-game chat: sender named, flood-checked like lobby chat.
	take_all();
	for(int i = 0; i < 6; ++i) {
		send(bob, "[message]\nmessage=\"gg\"\nsender=\"alice\"\n[/message]\n");
	}
	EXPECT_EQ(take(alice), strings(4, "[message]\nmessage=\"gg\"\nsender=\"bob\"\n[/message]\n"));
	EXPECT_EQ(take(bob), strings{server_message(
							 "Warning: you are sending too many messages too fast. Your message has not been relayed.")});
}

// A document relayed whole carries nothing beside what its branch checks: a
// [turn] beside a set-up message would reach the others past the turn checks.
TEST_F(hosted_game_test, set_up_messages_are_relayed_only_alone_and_a_choice_of_faction_only_before_the_start)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	take_all();

	const std::string turn = "[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n";
	const struct
	{
		connection from;
		std::string document;
		const char* tag;
	} beside[] = {
		{bob, "[change_faction]\nname=\"bob\"\n[/change_faction]\n" + turn, "change_faction"},
		{alice, "[scenario_diff]\n[/scenario_diff]\n" + turn, "scenario_diff"},
		{alice, "side_drop=\"2\"\n[stop_updates]\n[/stop_updates]\n", "stop_updates"},
		{alice, "[start_game]\n[/start_game]\n" + turn, "start_game"},
	};
	for(const auto& b : beside) {
		SCOPED_TRACE(b.document);
		send(b.from, b.document);
		EXPECT_TRUE(take(b.from == alice ? bob : alice).empty());
		EXPECT_EQ(take(b.from), strings{server_message(std::string("Refused [") + b.tag + "] with more beside it from: "
													   + (b.from == alice ? "alice" : "bob") + ".")});
	}
	// Only the host ends the set-up.
	send(bob, "[stop_updates]\n[/stop_updates]\n");
	EXPECT_TRUE(take(alice).empty());
	EXPECT_TRUE(take(bob).empty());
	EXPECT_FALSE(game_with_id(id).started());

	send(alice, "[start_game]\n[/start_game]\n");
	EXPECT_EQ(take(bob), strings{"[start_game]\n[/start_game]\n"});
	ASSERT_TRUE(game_with_id(id).started());

	send(bob, "[change_faction]\nname=\"bob\"\n[/change_faction]\n");
	EXPECT_TRUE(take(alice).empty());
	EXPECT_EQ(take(bob), strings{server_message("Refused [change_faction]: the game has started.")});
}

// A long chat line is cut as the game reads it: a cut through a doubled quote
// would leave one quote that takes in the rest of the document.
TEST_F(hosted_game_test, a_long_chat_line_is_cut_where_the_game_reads_it_whole)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	take_all();
	const std::string a(255, 'a');
	// The text as written, and as the game reads it cut to 256 characters (a byte 0xFE, which
	// leads no UTF-8 character, is cut with what follows it).
	const std::pair<std::string, std::string> tails[] = {
		{"\"\"bbbbbbbbbb", "\""},
		{"\xfe\xfe\" + \"b\"\"b", std::string(1, '\xfe') + "b\"b"},
	};
	for(const auto& [tail, read] : tails) {
		SCOPED_TRACE(tail);
		send(bob, "[message]\nmessage=\"" + a + tail + "\"\n[/message]\n");
		const strings got = take(alice);
		ASSERT_EQ(got.size(), 1u);
		config relayed;
		read_kvl_string(relayed, got.front());
		ASSERT_NE(relayed.child("message"), nullptr) << got.front();
		EXPECT_EQ((*relayed.child("message"))["message"].str(), a + read) << got.front();
		EXPECT_EQ((*relayed.child("message"))["sender"].str(), "bob") << got.front();
	}
}

TEST_F(hosted_game_test, kicked_and_banned_users_are_shown_back_in_the_lobby)
{
	const connection alice = login("alice", "10.0.0.1");
	const connection bob = login("bob", "10.0.0.2");
	const connection carol = login("carol", "10.0.0.3");
	const connection dave = login("dave", "10.0.0.4");
	const int id = host_game(alice, "duel");
	const std::string join = "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n";
	send(bob, join);
	send(carol, join);
	take_all();

	send(bob, "[kick]\nusername=\"carol\"\n[/kick]\n");
	EXPECT_EQ(take(bob), strings{server_message("You cannot kick: not the game host")});
	send(alice, "[kick]\nusername=\"alice\"\n[/kick]\n");
	EXPECT_EQ(take(alice), strings{server_message("Don't kick yourself, silly.")});
	send(alice, "[kick]\nusername=\"dave\"\n[/kick]\n");
	EXPECT_EQ(take(alice), strings{server_message("Not a member of this game.")});

	send(alice, "[kick]\nusername=\"carol\"\n[/kick]\n");
	const strings carol_got = take(carol);
	ASSERT_GE(carol_got.size(), 3u);
	EXPECT_EQ(carol_got[0], server_message("carol has been kicked."));
	EXPECT_EQ(carol_got[1], leave_game);
	EXPECT_EQ(carol_got.back(), list_text());
	EXPECT_TRUE(srv->lobby().is_observer(carol));
	EXPECT_EQ(user_entry(dave, "carol")["available"], "yes");
	expect_views_agree();

	// [ban] wins over [kick] in one document.
	send(alice, "[kick]\nusername=\"carol\"\n[/kick]\n[ban]\nusername=\"bob\"\n[/ban]\n");
	EXPECT_TRUE(srv->lobby().is_observer(bob));
	EXPECT_EQ(user_entry(dave, "bob")["available"], "yes");
	// The host holds the side it was left until it sends a new level.
	EXPECT_EQ((*game_entry(dave))["slots"], "0/2");
	expect_views_agree();
	send(bob, join);
	EXPECT_TRUE(contains(take(bob), server_message("You are banned from this game.")));
	take_all();
	send(alice, "[ban]\nusername=\"bob\"\n[/ban]\n");
	EXPECT_EQ(take(alice), strings{server_message("bob is already banned.")});
}

TEST_F(hosted_game_test, start_turns_and_the_end_of_a_started_game)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	take_all();

	send(alice, "[start_game]\n[/start_game]\n");
	EXPECT_EQ(take(bob), strings{"[start_game]\n[/start_game]\n"});
	EXPECT_EQ((*game_entry(carol))["turn"], "1/20");
	expect_views_agree();

	// bob may not move out of turn; the notice goes to everybody.
	send(bob, "[turn]\n[command]\n[move]\nx=\"1\"\n[/move]\n[/command]\n[/turn]\n");
	const std::string notice = server_message("Removing illegal command from: bob. Current player is: alice.\n");
	EXPECT_EQ(take(alice), strings{notice});
	EXPECT_EQ(take(bob), strings{notice});

	// alice ends her turn, bob ends his: turn 2 reaches the lobby.
	const std::string end_turn = "[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n";
	send(alice, end_turn);
	EXPECT_EQ(take(bob), strings{end_turn});
	send(bob, end_turn);
	EXPECT_EQ((*game_entry(carol))["turn"], "2/20");

	// A late observer gets the level, the start and the history.
	take_all();
	send(carol, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	const strings late = take(carol);
	ASSERT_EQ(late.size(), 5u) << ::testing::PrintToString(late);
	EXPECT_EQ(late[1], "[start_game]\n[/start_game]\n");
	EXPECT_EQ(late[2], notice);
	EXPECT_EQ(late[3], end_turn);
	EXPECT_EQ(late[4], end_turn);

	// The reason reported by a player is what the end reports.
	send(bob, "[info]\ncondition=\"victory\"\ntype=\"termination\"\n[/info]\n");
	send(bob, "[leave_game]\n[/leave_game]\n");
	EXPECT_EQ(srv->games().size(), 1u);
	send(alice, "[leave_game]\n[/leave_game]\n");
	EXPECT_TRUE(srv->games().empty());
	EXPECT_TRUE(srv->lobby().is_observer(carol));
	expect_views_agree();
}

TEST_F(hosted_game_test, a_disconnecting_player_leaves_its_side_to_the_host)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	take_all();
	net.drop(bob);
	pass();
	const strings got = take(alice);
	EXPECT_TRUE(contains(got, server_message("bob has disconnected.")));
	EXPECT_TRUE(contains(got, "controller=\"human\"\nside_drop=\"2\"\n"));
	EXPECT_EQ(take(carol).size(), 2u); // bob gone from the users, the game entry again
	EXPECT_EQ(user_entry(carol, "alice")["available"], "no");
	expect_views_agree();

	// The host's connection dropping ends the game for its members too.
	net.drop(alice);
	pass();
	EXPECT_TRUE(srv->games().empty());
	expect_views_agree();
}

TEST_F(hosted_game_test, client_text_is_escaped_in_log_lines)
{
	std::ostringstream log;
	lg::output_scope to(log);
	const int saved = lg::get_log_domain_severity("server");
	lg::set_log_domain_severity("server", 3);
	const connection alice = login("alice");
	send(alice, "[create_game]\nname=\"evil\ngame\"\n[/create_game]\n");
	send(alice, "[message]\nmessage=\"line\nforged line\"\n[/message]\n");
	lg::set_log_domain_severity("server", saved);
	EXPECT_EQ(log.str().find("\nforged line"), std::string::npos) << log.str();
	EXPECT_EQ(log.str().find("\ngame"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("evil\\ngame"), std::string::npos) << log.str();
}

TEST_F(hosted_game_test, a_host_may_leave_before_sending_its_scenario)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	send(alice, "[create_game]\nname=\"duel\"\n[/create_game]\n");
	// Anything else before the scenario is dropped.
	send(alice, "[message]\nmessage=\"hi\"\n[/message]\n");
	send(alice, "[start_game]\n[/start_game]\n");
	EXPECT_TRUE(take(bob).size() == 1u); // alice's [user] change only
	EXPECT_FALSE(srv->games().back()->started());

	send(alice, "[leave_game]\n[/leave_game]\n");
	EXPECT_TRUE(srv->games().empty());
	EXPECT_TRUE(srv->lobby().is_observer(alice));
	EXPECT_EQ(user_entry(bob, "alice")["available"], "yes");
	expect_views_agree();
}

TEST_F(hosted_game_test, set_up_changes_control_changes_and_the_next_scenario)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const connection dave = login("dave");
	const int id = host_game(alice, "campaign");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	send(carol, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	take_all();

	// A set-up change from the host is applied, relayed, and shown to the lobby.
	const std::string diff = "[scenario_diff]\n[change_child]\nindex=\"1\"\n[side]\n[insert]\n"
							 "controller=\"null\"\n[/insert]\n[/side]\n[/change_child]\n[/scenario_diff]\n";
	send(alice, diff);
	EXPECT_EQ(take(bob), strings{diff});
	EXPECT_EQ((*game_entry(dave))["slots"], "0/1");
	send(bob, diff); // not the host: dropped
	EXPECT_TRUE(take(alice).empty());

	// The host hands side 1 to the observer carol, who becomes a player.
	send(alice, "[change_controller]\nplayer=\"carol\"\nside=\"1\"\n[/change_controller]\n");
	EXPECT_TRUE(contains(take(carol),
		"[change_controller]\ncontroller=\"human\"\nplayer=\"carol\"\nside=\"1\"\n[/change_controller]\n"));
	EXPECT_TRUE(contains(take(bob), "[observer_quit]\nname=\"carol\"\n[/observer_quit]\n"));
	EXPECT_TRUE(game_with_id(id).is_player(carol));
	// bob's side went to nobody with the set-up change: he only observes now.
	send(bob, "[change_controller]\nplayer=\"bob\"\nside=\"1\"\n[/change_controller]\n");
	EXPECT_EQ(take(bob), strings{server_message("You cannot change controllers: not a player.")});

	send(bob, "[muteall]\n[/muteall]\n");
	EXPECT_EQ(take(bob), strings{server_message("You cannot mute: not the game host.")});
	send(alice, "[muteall]\n[/muteall]\n");
	EXPECT_EQ(take(bob), strings{server_message("All observers have been muted.")});

	// Start, then the next scenario of the campaign.
	send(alice, "[start_game]\n[/start_game]\n");
	take_all();
	send(alice, "[store_next_scenario]\nid=\"second\"\nmp_shroud=\"yes\"\n[side]\ncontroller=\"network\"\n"
				"current_player=\"bob\"\nside=\"1\"\n[/side]\n[/store_next_scenario]\n");
	// The new level seats bob alone; everybody else is announced as an observer.
	EXPECT_EQ(take(bob), (strings{"[notify_next_scenario]\n[/notify_next_scenario]\n",
							 "[observer]\nname=\"carol\"\n[/observer]\n", "[observer]\nname=\"alice\"\n[/observer]\n"}));
	EXPECT_EQ((*game_entry(dave))["mp_scenario"], "second");
	EXPECT_EQ((*game_entry(dave))["map_data"], "Gg, Gg"); // shrouded: the old map is left as it was
	send(bob, "[load_next_scenario]\n[/load_next_scenario]\n");
	const strings got = take(bob);
	ASSERT_FALSE(got.empty());
	EXPECT_EQ(got[0].rfind("[next_scenario]\nid=\"second\"\n", 0), 0u) << got[0];
	EXPECT_TRUE(contains(take(alice), server_message("bob advances to the next scenario")));

	// Ignored and unknown documents change nothing and answer nothing.
	for(const char* text : {"failed=\"yes\"\n", "side_drop=\"1\"\n", "[side_secured]\n[/side_secured]\n",
			"[error]\n[/error]\n", "[bogus]\n[/bogus]\n", "[info]\ncondition=\"x\"\ntype=\"other\"\n[/info]\n"}) {
		send(bob, text);
		EXPECT_TRUE(take(alice).empty()) << text;
		EXPECT_TRUE(take(bob).empty()) << text;
	}
	expect_views_agree();
}

TEST_F(hosted_game_test, a_side_the_host_gives_away_goes_once_its_player_has_sent_its_moves)
{
	// bob's game says at login that it hands over a side itself; carol's does not.
	const connection alice = login("alice");
	const connection bob = login("bob", "127.0.0.1", "hand_over=\"yes\"\n");
	const connection carol = login("carol");
	const int id = host_game(alice, "duel");
	send(bob, "[join]\nid=\"" + std::to_string(id) + "\"\n[/join]\n");
	send(carol, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	send(alice, "[start_game]\n[/start_game]\n");
	send(alice, "[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n");
	take_all();
	const std::string give_to_carol = "[change_controller]\nplayer=\"carol\"\nside=\"2\"\n[/change_controller]\n";
	const std::string asked = "[hand_over]\nplayer=\"carol\"\nside=\"2\"\n[/hand_over]\n";
	const std::string waiting =
		server_message("Side 2 goes to carol once bob has sent its moves; if that takes more than 10 seconds, "
					   "ask again to hand it over at once.");
	const std::string move = "[turn]\n[command]\n[move]\nx=\"1\"\n[/move]\n[/command]\n[/turn]\n";
	const std::string handed = "[change_controller]\nown_side=\"yes\"\nplayer=\"carol\"\nside=\"2\"\n"
							   "[/change_controller]\n";
	const std::string to_carol = "[change_controller]\ncontroller=\"human\"\nplayer=\"carol\"\nside=\"2\"\n"
								 "[/change_controller]\n";

	// In bob's turn the host gives his side to carol: bob is asked, and what he sends before
	// he hands it over still counts.
	send(alice, give_to_carol);
	EXPECT_EQ(take(bob), strings{asked});
	EXPECT_EQ(take(alice), strings{waiting});
	EXPECT_TRUE(take(carol).empty());
	send(bob, move);
	EXPECT_EQ(take(alice), strings{move});
	send(bob, handed);
	EXPECT_TRUE(contains(take(carol), to_carol));
	EXPECT_TRUE(game_with_id(id).is_player(carol));
	EXPECT_TRUE(game_with_id(id).is_observer(bob));
	send(bob, move);
	EXPECT_TRUE(
		contains(take(alice), server_message("Removing illegal command from: bob. Current player is: carol.\n")));

	// carol's game cannot hand over: the side goes back to bob at once.
	take_all();
	send(alice, "[change_controller]\nplayer=\"bob\"\nside=\"2\"\n[/change_controller]\n");
	EXPECT_TRUE(contains(take(bob),
		"[change_controller]\ncontroller=\"human\"\nplayer=\"bob\"\nside=\"2\"\n[/change_controller]\n"));

	// Asked again for the same player, the server moves the side at once, but only once bob has
	// kept it 10 seconds: sooner, what he is sending could come after the side has gone.
	send(alice, give_to_carol);
	EXPECT_EQ(take(bob), strings{asked});
	take_all();
	now += 9;
	send(alice, give_to_carol);
	EXPECT_TRUE(take(bob).empty());
	EXPECT_EQ(take(alice), strings{waiting});
	now += 1;
	send(alice, give_to_carol);
	EXPECT_TRUE(contains(take(carol), to_carol));
	EXPECT_TRUE(game_with_id(id).is_player(carol));

	// The player it was for left before bob handed it over: bob gets his side back.
	send(alice, "[change_controller]\nplayer=\"bob\"\nside=\"2\"\n[/change_controller]\n");
	take_all();
	EXPECT_EQ(game_with_id(id).side_owner(1), bob);
	const connection dave = login("dave");
	send(dave, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	send(alice, "[change_controller]\nplayer=\"dave\"\nside=\"2\"\n[/change_controller]\n");
	EXPECT_TRUE(contains(take(bob), "[hand_over]\nplayer=\"dave\"\nside=\"2\"\n[/hand_over]\n"));
	send(dave, "[leave_game]\n[/leave_game]\n");
	take_all();
	send(bob, "[change_controller]\nown_side=\"yes\"\nplayer=\"dave\"\nside=\"2\"\n[/change_controller]\n");
	EXPECT_EQ(take(bob),
		(strings{server_message("Player/Observer not in this game"), server_message("bob takes control of side 2."),
			"[change_controller]\ncontroller=\"human\"\nplayer=\"bob\"\nside=\"2\"\n[/change_controller]\n"}));
	EXPECT_EQ(game_with_id(id).side_owner(1), bob);
}

TEST_F(hosted_game_test, a_listed_game_carries_its_map_only_up_to_a_size)
{
	const connection alice = login("alice");
	const connection bob = login("bob");
	const connection carol = login("carol");
	const std::string at_bound(max_listed_map_text, 'G');
	const std::string past_bound(max_listed_map_text + 1, 'G');

	host_game(alice, "small", scenario({{"map_data", at_bound}}));
	host_game(bob, "large", scenario({{"map_data", past_bound}}));
	const config::child_list& games = views[carol].child("gamelist")->get_children("game");
	ASSERT_EQ(games.size(), 2u);
	EXPECT_EQ((*games[0])["map_data"], at_bound);
	EXPECT_EQ((*games[1])["map_data"], "");
	EXPECT_EQ((*games[1])["name"], "large");
	expect_views_agree();
	// The level keeps the whole map: a joiner gets it.
	EXPECT_EQ(srv->games().back()->level().root()["map_data"], past_bound.c_str());

	// A next scenario on a larger map takes the old preview away.
	send(alice, "[start_game]\n[/start_game]\n");
	send(alice, "[store_next_scenario]\nid=\"second\"\nmap_data=\"" + past_bound
					+ "\"\n[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\n[/side]\n"
					  "[/store_next_scenario]\n");
	EXPECT_EQ((*views[carol].child("gamelist")->get_children("game")[0])["map_data"], "");
	expect_views_agree();
}

TEST_F(hosted_game_test, the_whole_list_of_the_most_games_fits_a_clients_bound)
{
	// The largest honest entry: names of 256 four-byte characters, long ids,
	// every description key, a map at the bound; measured with its host.
	std::string name;
	for(int i = 0; i < 256; ++i) {
		name += "\xF0\x9F\x90\x89";
	}
	const connection host = login("abcdefghijklmnopqr");
	const std::size_t empty_list = list_text().size();
	host_game(host, name,
		scenario({{"map_data", std::string(max_listed_map_text, 'G')}, {"id", std::string(100, 's')},
			{"hash", std::string(64, 'h')}, {"mp_village_gold", "20"}, {"experience_modifier", "100"},
			{"mp_use_map_settings", "yes"}, {"mp_countdown", "yes"}, {"mp_countdown_init_time", "270"},
			{"mp_countdown_turn_bonus", "35"}, {"mp_countdown_reservoir_time", "330"},
			{"mp_countdown_action_bonus", "1"}, {"observer", "yes"}, {"savegame", "yes"}}),
		"password=\"" + std::string(256, 'p') + "\"\n");
	const std::size_t one_game = list_text().size();
	EXPECT_LE(one_game, max_listed_map_text + listed_game_rest);
	// Measured: 512 such games and their hosts stay below what a client takes in one message.
	EXPECT_LT(empty_list + most_listed_games * one_game, network::max_server_message_text);
}

} // namespace
