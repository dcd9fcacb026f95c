// Black-box tests of hosted games: the built korvaned on a loopback port and
// several clients on the game's transport, each keeping its own copy of the
// lobby list from the whole lists and diffs it receives.

#include "korvaned_process.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {
namespace {

const std::string scenario = "id=\"duel\"\nmap_data=\"Gg, Gg\"\nmp_shroud=\"yes\"\nobserver=\"yes\"\nturns=\"20\"\n"
							 "[era]\nid=\"heroes\"\n[/era]\n"
							 "[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\n[/side]\n"
							 "[side]\ncontroller=\"network\"\nside=\"2\"\n[/side]\n";

/** A logged-in user with its own copy of the lobby list. */
class user
{
public:
	user(int port, const std::string& name) : client_(port), name_(name)
	{
		EXPECT_TRUE(client_.log_in(name));
		next();
		EXPECT_NE(list_.child("gamelist"), nullptr) << name;
	}

	void send(const std::string& text) { client_.send(text); }

	/** The next document, after following it in the list copy; empty after @a timeout_ms without one. */
	config next(unsigned int timeout_ms = 5000)
	{
		config doc = client_.receive(timeout_ms);
		if(const config* diff = doc.child("gamelist_diff")) {
			list_.apply_diff(*diff);
		} else if(doc.child("gamelist") != nullptr && doc.child("user") != nullptr
			&& doc.child("user")->values().count("available") != 0) {
			list_ = doc;
		}
		return doc;
	}

	/** Whether nothing more comes for a while. */
	bool quiet() { return next(300).empty(); }
	/** Takes (and follows) everything that has come. */
	void drain()
	{
		while(!quiet()) {
		}
	}

	/** The server's message text of a document, or its whole text. */
	static std::string message_of(const config& doc)
	{
		const config* m = doc.child("message");
		return m != nullptr ? (*m)["message"].str() : doc.debug();
	}

	/** Asks for the whole list and checks that the copy built from diffs equals it. */
	void expect_list_current()
	{
		drain();
		send("[refresh_lobby]\n[/refresh_lobby]\n");
		const config before = list_;
		const config fresh = next();
		EXPECT_EQ(before, fresh) << name_ << ": built from diffs\n" << before.debug() << "sent whole\n" << fresh.debug();
	}

	const config* game_entry() const
	{
		const config* gamelist = list_.child("gamelist");
		return gamelist == nullptr ? nullptr : gamelist->child("game");
	}

	std::string user_attr(const std::string& name, const std::string& key) const
	{
		for(const config* u : list_.get_children("user")) {
			if((*u)["name"].str() == name) {
				return (*u)[key].str();
			}
		}
		return "(no such user)";
	}

private:
	test_client client_;
	std::string name_;
	config list_;
};

class korvaned_games : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const std::string cfg = dir.write("server.cfg", "");
		server = std::make_unique<korvaned_process>(cfg, dir.path());
	}

	int port() const { return server->port(); }

	temp_dir dir;
	client_network net;
	std::unique_ptr<korvaned_process> server;
};

TEST_F(korvaned_games, creating_a_game_shows_in_the_lobby_without_a_shrouded_map)
{
	user alice(port(), "alice");
	user bob(port(), "bob");
	alice.drain();

	alice.send("[create_game]\nname=\"duel\"\npassword=\"\"\n[/create_game]\n");
	const config change = bob.next();
	ASSERT_NE(change.child("gamelist_diff"), nullptr) << change.debug();
	EXPECT_EQ(bob.user_attr("alice", "available"), "no");
	EXPECT_EQ(bob.user_attr("alice", "location"), "duel");
	EXPECT_EQ(bob.game_entry(), nullptr);

	alice.send(scenario);
	const config insert = bob.next();
	ASSERT_NE(insert.child("gamelist_diff"), nullptr) << insert.debug();
	const config* entry = bob.game_entry();
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ((*entry)["name"].str(), "duel");
	EXPECT_EQ((*entry)["mp_scenario"].str(), "duel");
	EXPECT_EQ((*entry)["mp_era"].str(), "heroes");
	EXPECT_EQ((*entry)["slots"].str(), "1/2");
	EXPECT_EQ(entry->values().count("map_data"), 0u);
	EXPECT_EQ((*entry)["id"].str(), bob.user_attr("alice", "game_id"));
	EXPECT_TRUE(alice.quiet());
	bob.expect_list_current();
}

TEST_F(korvaned_games, joining_observing_and_every_refusal)
{
	user alice(port(), "alice");
	user bob(port(), "bob");
	user carol(port(), "carol");
	user dave(port(), "dave");
	for(user* u : {&alice, &bob, &carol, &dave}) {
		u->drain();
	}
	alice.send("[create_game]\nname=\"duel\"\npassword=\"pw\"\n[/create_game]\n");
	for(user* u : {&bob, &carol, &dave}) {
		u->next();
		EXPECT_EQ(u->user_attr("alice", "available"), "no");
	}
	// A game that sent no scenario cannot be joined yet.
	const std::string id = bob.user_attr("alice", "game_id");
	bob.send("[join]\nid=\"" + id + "\"\npassword=\"pw\"\n[/join]\n");
	EXPECT_NE(bob.next().child("leave_game"), nullptr);
	EXPECT_EQ(user::message_of(bob.next()), "This game is not ready yet. Please try again in a moment.");
	EXPECT_NE(bob.next().child("gamelist"), nullptr);

	alice.send(scenario);
	for(user* u : {&bob, &carol, &dave}) {
		u->next();
		ASSERT_NE(u->game_entry(), nullptr);
	}
	EXPECT_EQ((*bob.game_entry())["password"].str(), "yes");

	const struct
	{
		std::string join;
		std::string text;
	} refusals[] = {
		{"id=\"424242\"\n", "Attempt to join unknown game."},
		{"id=\"" + id + "\"\npassword=\"nope\"\n", "Incorrect password."},
		{"id=\"" + id + "\"\n", "Incorrect password."},
	};
	for(const auto& r : refusals) {
		bob.send("[join]\n" + r.join + "[/join]\n");
		EXPECT_NE(bob.next().child("leave_game"), nullptr) << r.join;
		EXPECT_EQ(user::message_of(bob.next()), r.text);
		EXPECT_NE(bob.next().child("gamelist"), nullptr);
		EXPECT_EQ(carol.user_attr("bob", "available"), "yes");
	}

	// bob plays: the host is asked to seat him on side 2, everybody gets the member list.
	bob.send("[join]\nid=\"" + id + "\"\npassword=\"pw\"\n[/join]\n");
	const config seat = alice.next();
	EXPECT_EQ(seat["name"].str(), "bob");
	EXPECT_EQ(seat["side"].str(), "2");
	EXPECT_EQ(seat["faction"].str(), "random");
	EXPECT_EQ(user::message_of(alice.next()), "bob has joined the game.");
	const config members = alice.next();
	ASSERT_EQ(members.get_children("user").size(), 2u) << members.debug();
	EXPECT_EQ((*members.get_children("user")[1])["name"].str(), "bob");
	const config level = bob.next();
	EXPECT_EQ(level.get_children("side").size(), 2u) << level.debug();
	EXPECT_EQ(bob.next().get_children("user").size(), 2u);

	// The lobby sees the slot taken and bob gone into the game.
	carol.next();
	EXPECT_EQ((*carol.game_entry())["slots"].str(), "0/2");
	EXPECT_EQ(carol.user_attr("bob", "game_id"), id);

	// carol observes without the password.
	carol.send("[join]\nid=\"" + id + "\"\nobserve=\"yes\"\n[/join]\n");
	EXPECT_EQ(alice.next().child("observer") != nullptr, true);
	EXPECT_EQ(carol.next().get_children("side").size(), 2u);
	const config list3 = carol.next();
	EXPECT_EQ(list3.get_children("user").size(), 3u) << list3.debug();
	dave.drain();
	EXPECT_EQ(dave.user_attr("carol", "available"), "no");
	dave.expect_list_current();
}

TEST_F(korvaned_games, the_host_leaving_before_the_start_sends_everyone_back)
{
	user alice(port(), "alice");
	user bob(port(), "bob");
	user carol(port(), "carol");
	alice.send("[create_game]\nname=\"duel\"\n[/create_game]\n");
	alice.send(scenario);
	bob.drain();
	const std::string id = bob.user_attr("alice", "game_id");
	bob.send("[join]\nid=\"" + id + "\"\n[/join]\n");
	for(user* u : {&alice, &bob, &carol}) {
		u->drain();
	}

	alice.send("[leave_game]\n[/leave_game]\n");
	EXPECT_EQ(user::message_of(bob.next()), "alice ended the game.");
	EXPECT_NE(bob.next().child("leave_game"), nullptr);
	const config back = bob.next();
	ASSERT_NE(back.child("gamelist"), nullptr) << back.debug();
	EXPECT_EQ(back.child("gamelist")->child_count(), 0u);
	EXPECT_NE(alice.next().child("leave_game"), nullptr);
	EXPECT_NE(alice.next().child("gamelist"), nullptr);

	// The lobby sees the game go and both users return.
	carol.drain();
	EXPECT_EQ(carol.game_entry(), nullptr);
	EXPECT_EQ(carol.user_attr("alice", "available"), "yes");
	EXPECT_EQ(carol.user_attr("bob", "available"), "yes");
	carol.expect_list_current();

	// Both are lobby members again: they chat with carol.
	bob.send("[message]\nmessage=\"back\"\n[/message]\n");
	const config chat = carol.next();
	ASSERT_NE(chat.child("message"), nullptr) << chat.debug();
	EXPECT_EQ((*chat.child("message"))["sender"].str(), "bob");
}

TEST_F(korvaned_games, lobby_chat_and_whispers)
{
	user alice(port(), "alice");
	user bob(port(), "bob");
	user carol(port(), "carol");
	alice.drain();
	bob.drain();

	alice.send("[message]\nmessage=\"hello all\"\nsender=\"carol\"\n[/message]\n");
	for(user* u : {&bob, &carol}) {
		const config chat = u->next();
		ASSERT_NE(chat.child("message"), nullptr) << chat.debug();
		EXPECT_EQ((*chat.child("message"))["sender"].str(), "alice");
		EXPECT_EQ((*chat.child("message"))["message"].str(), "hello all");
	}
	EXPECT_TRUE(alice.quiet());

	alice.send("[whisper]\nmessage=\"psst\"\nreceiver=\"bob\"\nsender=\"carol\"\n[/whisper]\n");
	const config whisper = bob.next();
	ASSERT_NE(whisper.child("whisper"), nullptr) << whisper.debug();
	EXPECT_EQ((*whisper.child("whisper"))["sender"].str(), "alice");
	EXPECT_EQ((*whisper.child("whisper"))["message"].str(), "psst");
	EXPECT_TRUE(carol.quiet());

	alice.send("[whisper]\nmessage=\"psst\"\nreceiver=\"nobody\"\n[/whisper]\n");
	EXPECT_EQ(user::message_of(alice.next()), "Can't find 'nobody'.");
	alice.send("[whisper]\nmessage=\"psst\"\n[/whisper]\n");
	EXPECT_EQ(user::message_of(alice.next()), "Invalid number of arguments");
}

TEST_F(korvaned_games, the_lobby_follows_a_games_slots)
{
	user alice(port(), "alice");
	user bob(port(), "bob");
	user carol(port(), "carol");
	alice.send("[create_game]\nname=\"duel\"\n[/create_game]\n");
	alice.send(scenario);
	bob.drain();
	carol.drain();
	EXPECT_EQ((*carol.game_entry())["slots"].str(), "1/2");
	const std::string id = carol.user_attr("alice", "game_id");

	bob.send("[join]\nid=\"" + id + "\"\n[/join]\n");
	carol.next();
	EXPECT_EQ((*carol.game_entry())["slots"].str(), "0/2");
	EXPECT_EQ(carol.user_attr("bob", "available"), "no");

	// The host turns side 2 over to nobody: one usable slot left, and it is taken.
	alice.send("[scenario_diff]\n[change_child]\nindex=\"1\"\n[side]\n[insert]\ncontroller=\"null\"\n[/insert]\n"
			   "[/side]\n[/change_child]\n[/scenario_diff]\n");
	carol.next();
	EXPECT_EQ((*carol.game_entry())["slots"].str(), "0/1");
	carol.expect_list_current();
}

TEST_F(korvaned_games, one_hosts_oversized_game_hides_no_game_and_logs_nobody_off)
{
	// Room for every user of this test at the one address.
	server = std::make_unique<korvaned_process>(dir.write("users.cfg", "connections_allowed=\"12\"\n"), dir.path());
	// The bound every client applies to one message.
	const network::message_size_scope client_bound(network::max_server_message_text);
	user alice(port(), "alice");
	user bob(port(), "bob");
	for(user* host : {&alice, &bob}) {
		host->send("[create_game]\nname=\"honest\"\n[/create_game]\n");
		host->send(scenario);
	}
	ASSERT_TRUE(server->wait_for_log("created game:", 2));
	user carol(port(), "carol");
	carol.drain();

	std::string attributes;
	for(int a = 0; a < 300; ++a) {
		attributes += "a" + std::to_string(a) + "=\"x\"\n";
	}
	std::string children;
	for(int c = 0; c < 400000; ++c) {
		children += "[c]\n[/c]\n";
	}
	const std::string huge_id = std::string(3u << 20, 'i');
	struct hostile_case
	{
		const char* what;
		std::string create;
		std::string level;
	} cases[] = {
		{"300 extra attributes", attributes, scenario},
		{"a 15 MiB attribute and a 3 MiB scenario id", "huge=\"" + std::string(15u << 20, 'h') + "\"\n",
			"id=\"" + huge_id + "\"\n" + scenario.substr(scenario.find('\n') + 1)},
		{"400,000 children", children, scenario},
	};
	const auto listed_text = [](const config& list) { return list.debug().size(); };
	int games = 2;
	for(const hostile_case& c : cases) {
		SCOPED_TRACE(c.what);
		user mallory(port(), "mallory" + std::to_string(games));
		mallory.send("[create_game]\nname=\"hostile\"\n" + c.create + "[/create_game]\n");
		mallory.send(c.level);
		ASSERT_TRUE(server->wait_for_log("created game:", ++games, 30000));
		EXPECT_TRUE(server->wait_for_log("is listed without some of its details", games - 2));
		bool told = false;
		for(config doc = mallory.next(); !doc.empty() && !told; doc = mallory.next(1000)) {
			told = user::message_of(doc).find("The lobby lists your game without some of its details") == 0;
		}
		EXPECT_TRUE(told);

		// A newcomer sees every game, the hostile one listed by its name alone.
		user newcomer(port(), "newcomer" + std::to_string(games));
		newcomer.expect_list_current();
		// The players in the lobby follow it and stay logged in.
		carol.expect_list_current();
		newcomer.send("[refresh_lobby]\n[/refresh_lobby]\n");
		const config list = newcomer.next();
		ASSERT_NE(list.child("gamelist"), nullptr);
		const config::child_list& entries = list.child("gamelist")->get_children("game");
		ASSERT_EQ(entries.size(), 3u);
		EXPECT_EQ((*entries[2])["name"].str(), "hostile");
		EXPECT_EQ(entries[2]->values().count("a0"), 0u);
		EXPECT_EQ(entries[2]->values().count("huge"), 0u);
		EXPECT_EQ((*entries[2])["mp_scenario"].str(), c.level == scenario ? "duel" : "");
		EXPECT_EQ(entries[2]->child("c"), nullptr);
		EXPECT_LT(listed_text(list), 16u << 10);
		mallory.send("[leave_game]\n[/leave_game]\n");
		carol.drain();
	}

	// A campaign's next scenarios with a 10 MB id: the entry goes on without it.
	user mallory(port(), "mallory");
	mallory.send("[create_game]\nname=\"campaign\"\n[/create_game]\n");
	mallory.send(scenario);
	ASSERT_TRUE(server->wait_for_log("created game:", ++games, 30000));
	const std::string next = "[store_next_scenario]\nid=\"" + std::string(10u << 20, 'n') + "\"\nturns=\""
							 + std::string(1000, '9') + "\"\n" + scenario.substr(scenario.find('\n') + 1)
							 + "[/store_next_scenario]\n";
	for(int i = 0; i < 3; ++i) {
		mallory.send(next);
	}
	EXPECT_TRUE(server->wait_for_log("is listed without some of its details", 6, 30000));
	carol.expect_list_current();
	user dave(port(), "dave");
	dave.send("[create_game]\nname=\"later\"\n[/create_game]\n");
	dave.send(scenario);
	ASSERT_TRUE(server->wait_for_log("created game:", ++games, 30000));
	carol.expect_list_current();
	ASSERT_NE(carol.game_entry(), nullptr);
	user newcomer(port(), "newcomer");
	newcomer.send("[refresh_lobby]\n[/refresh_lobby]\n");
	config list;
	for(int i = 0; i < 5 && list.child("user") == nullptr; ++i) {
		list = newcomer.next();
	}
	const config::child_list& entries = list.child("gamelist")->get_children("game");
	ASSERT_EQ(entries.size(), 4u);
	EXPECT_EQ((*entries[2])["mp_scenario"].str(), "");
	EXPECT_LT((*entries[2])["turn"].str().size(), 16u);
	EXPECT_EQ((*entries[3])["name"].str(), "later");
	EXPECT_LT(listed_text(list), 16u << 10);
}

TEST_F(korvaned_games, no_observers_and_banned_addresses)
{
	user alice(port(), "alice");
	user bob(port(), "bob");
	user carol(port(), "carol");
	std::string level = scenario;
	level.replace(level.find("observer=\"yes\""), 14, "observer=\"no\"");
	alice.send("[create_game]\nname=\"closed\"\n[/create_game]\n");
	alice.send(level);
	bob.drain();
	carol.drain();
	const std::string id = bob.user_attr("alice", "game_id");

	const auto refused = [](user& u, const std::string& join) {
		u.send("[join]\n" + join + "[/join]\n");
		EXPECT_NE(u.next().child("leave_game"), nullptr) << join;
		const std::string text = user::message_of(u.next());
		EXPECT_NE(u.next().child("gamelist"), nullptr);
		return text;
	};
	EXPECT_EQ(refused(carol, "id=\"" + id + "\"\nobserve=\"yes\"\n"),
		"Attempt to observe a game that doesn't allow observers.");

	// bob takes the only free side; carol finds none and may not watch.
	bob.send("[join]\nid=\"" + id + "\"\n[/join]\n");
	bob.drain();
	carol.drain();
	EXPECT_EQ(refused(carol, "id=\"" + id + "\"\n"), "This game has no free side and doesn't allow observers.");
	carol.expect_list_current();
	EXPECT_EQ(carol.user_attr("carol", "available"), "yes");

	// A ban keeps the address out; every client here shares 127.0.0.1.
	alice.drain();
	alice.send("[ban]\nusername=\"carol\"\n[/ban]\n");
	EXPECT_EQ(user::message_of(alice.next()), "carol has been banned.");
	EXPECT_EQ(refused(carol, "id=\"" + id + "\"\n"), "You are banned from this game.");
}

/** A map body of the largest legal size as the editor writes it: 1002 rows of 1002 cells of 12 bytes. */
std::string largest_map()
{
	std::string row;
	for(int x = 0; x < 1002; ++x) {
		row += x == 0 ? "Gg          " : ", Gg          ";
	}
	row += "\n";
	std::string body;
	body.reserve(row.size() * 1002);
	for(int y = 0; y < 1002; ++y) {
		body += row;
	}
	return body;
}

TEST_F(korvaned_games, games_on_the_largest_maps_keep_nobody_out_of_the_lobby)
{
	// The bound every client applies to one message.
	const network::message_size_scope client_bound(network::max_server_message_text);
	const std::string map = largest_map();
	std::string level = scenario;
	level.replace(level.find("mp_shroud=\"yes\""), 15, "mp_shroud=\"no\"");
	level.replace(level.find("map_data=\"Gg, Gg\""), 17, "map_data=\"" + map + "\"");
	// Four games: their maps together are far more than a client takes in one message.
	ASSERT_GT(4 * map.size(), network::max_server_message_text);

	std::vector<std::unique_ptr<user>> hosts;
	for(const char* name : {"alice", "bob", "carol", "dave"}) {
		hosts.push_back(std::make_unique<user>(port(), name));
		hosts.back()->send("[create_game]\nname=\"" + std::string(name) + "'s game\"\n[/create_game]\n");
		hosts.back()->send(level);
	}
	ASSERT_TRUE(server->wait_for_log("created game:", 4, 30000));

	// A newcomer logs in and gets the whole list: every game, listed without its map.
	user erin(port(), "erin");
	erin.drain();
	erin.expect_list_current();
	EXPECT_EQ(erin.user_attr("dave", "location"), "dave's game");
	const std::string id = erin.user_attr("alice", "game_id");

	// A refused join and a game left both bring the user back to the lobby.
	erin.send("[join]\nid=\"424242\"\n[/join]\n");
	EXPECT_NE(erin.next().child("leave_game"), nullptr);
	EXPECT_EQ(user::message_of(erin.next()), "Attempt to join unknown game.");
	EXPECT_NE(erin.next().child("gamelist"), nullptr);

	erin.send("[join]\nid=\"" + id + "\"\nobserve=\"yes\"\n[/join]\n");
	// The observer is sent the game's whole level, map included.
	config joined;
	for(int i = 0; i < 5 && joined.child("side") == nullptr; ++i) {
		joined = erin.next(15000);
	}
	EXPECT_EQ(joined["map_data"].str(), map);
	erin.send("[leave_game]\n[/leave_game]\n");
	const auto whole_list = [](const config& doc) {
		return doc.child("gamelist") != nullptr && doc.child("user") != nullptr
			   && doc.child("user")->values().count("available") != 0;
	};
	config back;
	for(int i = 0; i < 5 && !whole_list(back); ++i) {
		back = erin.next(15000);
	}
	ASSERT_TRUE(whole_list(back)) << "no list after leaving";
	const config::child_list& games = back.child("gamelist")->get_children("game");
	ASSERT_EQ(games.size(), 4u);
	for(const config* g : games) {
		EXPECT_EQ((*g)["map_data"].str(), "") << (*g)["name"].str();
	}
	EXPECT_EQ(erin.user_attr("erin", "available"), "yes");
	erin.expect_list_current();
}

} // namespace
} // namespace korvane::test
