// A hosted game on the real korvaned with several clients on the game's
// transport: the relay of turns and chat, the history, moderation, control
// changes and the administration commands, as the users see them.

#include "korvaned_process.hpp"
#include "network/network.hpp"
#include "network/network_worker.hpp"
#include "server/admin_password.hpp"
#include "server/simple_kvl.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

// Runs a korvaned process per test and drives it through logged-in clients, comparing the
// documents each one receives with exact texts and orders. The fixture starts the server, logs
// users in and can bring five of them into a started game. Tests then send as one user and read as
// the others. Nothing a client gets is dropped until it is read, so a plain receive also proves
// that nothing else came first. For that to work, a client's earlier documents must be drained
// with quiet or skipped with next_with beforehand.
const std::string level_text = "id=\"duel3\"\nturns=\"20\"\n"
							   "[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\nteam_name=\"north\"\n[/side]\n"
							   "[side]\ncontroller=\"network\"\nside=\"2\"\nteam_name=\"south\"\n[/side]\n"
							   "[side]\ncontroller=\"network\"\nside=\"3\"\nteam_name=\"north\"\n[/side]\n";

// The side is always "1", whoever speaks, so tests tell speakers apart by the connection that
// sends. An empty team makes the chat public. The texts go in unescaped, so neither may contain a
// double quote.
std::string speak(const std::string& message, const std::string& team = "")
{
	return "[turn]\n[command]\n[speak]\nmessage=\"" + message + "\"\nside=\"1\"\nteam_name=\"" + team
		+ "\"\n[/speak]\n[/command]\n[/turn]\n";
}

/** The text of a server [message], or the document's text when it is none. */
std::string server_text(const config& doc)
{
	const config* m = doc.child("message");
	// A chat from another user is a [message] too, so the sender decides. The fallback text equals
	// no expected reply, so a comparison fails and prints the document that came instead.
	if(m == nullptr || (*m)["sender"].str() != "server") {
		return "<not a server message> " + doc.debug();
	}
	return (*m)["message"].str();
}

/** The [speak] of a relayed chat, or an empty config. */
config spoken(const config& doc)
{
	const config* turn = doc.child("turn");
	const config* command = turn == nullptr ? nullptr : turn->child("command");
	const config* s = command == nullptr ? nullptr : command->child("speak");
	// Returned by value because callers pass temporaries, as in spoken(c.receive()); a pointer
	// into the document would dangle. With any level missing, the attributes read as empty and the
	// comparison fails.
	return s == nullptr ? config() : *s;
}

/** The gzip image the game would send for a text. */
std::string gzip(const std::string& text)
{
	simple_kvl::document doc(text.c_str(), simple_kvl::keep_compressed);
	const simple_kvl::string_span image = doc.output_compressed();
	// The bytes are copied out because doc, which produced the span, ends with this function.
	return std::string(image.begin(), image.end());
}

// Fixture holding one server and its named clients. A test calls start or start_game first, since
// user needs the server's port.
class korvaned_game : public ::testing::Test
{
protected:
	void start(const std::string& config_text)
	{
		server = std::make_unique<korvaned_process>(dir.write("server.cfg", config_text), dir.path());
	}

	test_client& user(const std::string& name)
	{
		std::unique_ptr<test_client>& c = clients[name];
		// Logging in under a name already in the map replaces that client, which ends references
		// to the old one. Other entries are untouched, so references from earlier calls stay valid
		// while more users log in.
		c = std::make_unique<test_client>(server->port());
		EXPECT_TRUE(c->log_in(name)) << name;
		quiet(*c);
		return *c;
	}

	/** Skips what @a c got until nothing more comes for a moment. */
	static void quiet(test_client& c)
	{
		// Stops at the first 300 ms without a document, so each call costs at least that long.
		while(!c.receive(300).empty()) {
		}
	}

	/** The next document that has a child @a tag. */
	static config next_with(test_client& c, const std::string& tag)
	{
		for(int i = 0; i < 50; ++i) {
			const config doc = c.receive();
			// An empty document means the wait ran out, so the caller gets either a match or an
			// empty config and must check which. Skipped documents are gone: a later call can't
			// find them.
			if(doc.empty() || doc.child(tag) != nullptr) {
				return doc;
			}
		}
		return config();
	}

	// Sends one [query] and returns the text of the next [message]. An unread older message would
	// be taken for the reply, so replies must be read one by one in the order of the queries.
	std::string ask(test_client& c, const std::string& type)
	{
		c.send("[query]\ntype=\"" + type + "\"\n[/query]\n");
		return server_text(next_with(c, "message"));
	}

	/** alice hosts, bob and carol play sides 2 and 3, dave and erin observe; the game has started. */
	void start_game()
	{
		start("max_messages=\"0\"\nconnections_allowed=\"0\"\n");
		test_client& alice = user("alice");
		user("bob");
		user("carol");
		user("dave");
		user("erin");
		// Each client was drained after its own login, but later logins may have sent it more
		// since.
		for(auto& cl : clients) {
			quiet(*cl.second);
		}
		alice.send("[create_game]\nname=\"relay\"\n[/create_game]\n");
		alice.send(level_text);
		quiet(alice);
		// The lobby learns the new game's id from the insertion into its list.
		for(int i = 0; i < 10 && game_id.empty(); ++i) {
			// The first diff may only show alice as busy, without a game in it. The path below
			// then ends in null and the loop takes the next diff, up to ten times.
			const config diff = next_with(c("bob"), "gamelist_diff");
			const config* entry = &diff;
			for(const char* tag : {"gamelist_diff", "change_child", "gamelist", "insert_child", "game"}) {
				// Once a tag is missing, entry stays null for the rest of the path.
				entry = entry == nullptr ? nullptr : entry->child(tag);
			}
			if(entry != nullptr) {
				game_id = (*entry)["id"].str();
			}
		}
		ASSERT_FALSE(game_id.empty());
		// The order matters: bob joins before carol, so he takes side 2 and she takes side 3.
		// Draining after each join lets it finish before the next one is sent.
		for(const char* name : {"bob", "carol", "dave", "erin"}) {
			const bool observe = name[0] == 'd' || name[0] == 'e';
			clients[name]->send("[join]\nid=\"" + game_id + "\"\n" + std::string(observe ? "observe=\"yes\"\n" : "") + "[/join]\n");
			quiet(*clients[name]);
		}
		alice.send("[start_game]\n[/start_game]\n");
		for(auto& c : clients) {
			quiet(*c.second);
		}
	}

	// at() throws for a name that never logged in, where operator[] would add a null client.
	test_client& c(const std::string& name) { return *clients.at(name); }

	// Members are destroyed in reverse order: the clients go first, then the server, then the
	// network layer, and last the directory the server was given. Keep this order when adding
	// fields.
	temp_dir dir;
	client_network net;
	std::unique_ptr<korvaned_process> server;
	std::map<std::string, std::unique_ptr<test_client>> clients;
	std::string game_id;
};

TEST_F(korvaned_game, an_unchanged_turn_reaches_everybody_byte_for_byte)
{
	start_game();
	// The turn holds a move and an end_turn, so it is legal for alice and also hands the game to
	// bob, which the last part of the test relies on.
	const std::string image = gzip("[turn]\n[command]\n[move]\nx=\"1,2,3\"\ny=\"4,5,6\"\n[/move]\n[/command]\n"
								   "[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n");
	std::map<network::connection, std::string> receivers;
	for(const char* name : {"bob", "carol", "dave", "erin"}) {
		// Creates an empty entry for each expected receiver. A frame for any other connection,
		// alice's own included, then fails the count check, and a filled entry reveals a second
		// copy.
		receivers[c(name).connection()];
	}
	{
		// Raw mode lasts only for this block; the checks after it read parsed documents again.
		worker_pool::raw_data_scope raw(true);
		c("alice").send_raw(image);
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		std::size_t got = 0;
		// One deadline of ten seconds covers all four receivers. Whoever got nothing by then keeps
		// an empty string and fails the comparison after the block.
		while(got < receivers.size() && std::chrono::steady_clock::now() < end) {
			std::vector<char> frame;
			// Takes a frame from whichever connection has one, so the receivers may be served in
			// any order. Zero means there is none yet.
			const network::connection from = network::receive_raw_data(frame);
			if(from == 0) {
				continue;
			}
			// The frame ends with the terminator the transport adds.
			std::string bytes(frame.begin(), frame.end());
			if(!bytes.empty() && bytes.back() == '\0') {
				bytes.pop_back();
			}
			simple_kvl::string_span text;
			// owner must outlive text, which is a view of the unpacked bytes. Only this check uses
			// the unpacked text; the comparison uses the compressed bytes.
			const auto owner = simple_kvl::gunzip_text(simple_kvl::string_span(bytes.data(), static_cast<int32_t>(bytes.size())), text);
			// Pings arrive on the same connections and would otherwise count as a relayed turn.
			if(text.to_string().compare(0, 5, "ping=") == 0) {
				continue;
			}
			ASSERT_EQ(receivers.count(from), 1u) << text.to_string();
			EXPECT_TRUE(receivers[from].empty()) << "twice to " << from;
			receivers[from] = bytes;
			++got;
		}
	}
	for(const auto& r : receivers) {
		EXPECT_EQ(r.second, image) << "connection " << r.first;
	}

	// bob is the current player now; alice may not move any more.
	c("alice").send("[turn]\n[command]\n[move]\nx=\"7\"\n[/move]\n[/command]\n[/turn]\n");
	for(const char* name : {"alice", "bob", "dave"}) {
		EXPECT_EQ(server_text(next_with(c(name), "message")),
			"Removing illegal command from: alice. Current player is: bob.\n")
			<< name;
	}
}

TEST_F(korvaned_game, chat_routing_muting_and_the_late_observer)
{
	start_game();
	// carol and alice are "north": the team chat reaches only alice.
	c("carol").send(speak("north only", "north"));
	// These reads use plain receive, so the chat must be the very next document; start_game left
	// every client drained.
	EXPECT_EQ(spoken(c("alice").receive())["message"].str(), "north only");
	c("dave").send(speak("stands only", "observer"));
	const config to_erin = c("erin").receive();
	EXPECT_EQ(spoken(to_erin)["message"].str(), "stands only");
	// speak sends no description, so the name of the speaker comes from the server.
	EXPECT_EQ(spoken(to_erin)["description"].str(), "dave");
	c("bob").send(speak("hello all"));
	for(const char* name : {"alice", "carol", "dave", "erin"}) {
		// Neither private chat came before the public one.
		EXPECT_EQ(spoken(c(name).receive())["message"].str(), "hello all") << name;
	}
	c("bob").send(speak("spying", "north"));
	// For bob this is the first document since the start: he heard neither private chat, nor got
	// his own public one back.
	for(const char* name : {"alice", "bob", "erin"}) {
		EXPECT_EQ(server_text(c(name).receive()), "Removing illegal message from bob to north.") << name;
	}
	// carol and dave were not read in the loop above. Draining them lets the next plain receive
	// start with the mute.
	quiet(c("carol"));
	quiet(c("dave"));

	c("alice").send("[mute]\nusername=\"erin\"\n[/mute]\n");
	for(const char* name : {"alice", "bob", "carol", "dave", "erin"}) {
		EXPECT_EQ(server_text(c(name).receive()), "erin has been muted.") << name;
	}
	c("erin").send(speak("let me speak"));
	EXPECT_EQ(server_text(c("erin").receive()), "You have been muted, others can't see your message!");
	// The mute covers public chat only: erin still reaches the other observer.
	c("erin").send(speak("psst", "observer"));
	EXPECT_EQ(spoken(c("dave").receive())["message"].str(), "psst");
	c("bob").send("[mute]\nusername=\"dave\"\n[/mute]\n");
	EXPECT_EQ(server_text(c("bob").receive()), "You cannot mute: not the game host.");
	c("alice").send("[mute]\n[/mute]\n");
	EXPECT_EQ(server_text(c("alice").receive()), "Muted observers: erin");
	// Nobody else heard erin's public chat.
	c("alice").send(speak("marker"));
	EXPECT_EQ(spoken(c("bob").receive())["message"].str(), "marker");

	// A late observer: the level, the start, the observers, then the history in order.
	test_client& frank = user("frank");
	frank.send("[join]\nid=\"" + game_id + "\"\nobserve=\"yes\"\n[/join]\n");
	std::vector<config> late;
	// Collects until a full second passes without a document, so the list compared below is the
	// whole of what frank was sent.
	for(config doc; !(doc = frank.receive(1000)).empty();) {
		late.push_back(doc);
	}
	ASSERT_GE(late.size(), 8u);
	EXPECT_NE(late[0].child("side"), nullptr) << late[0].debug();
	EXPECT_NE(late[1].child("start_game"), nullptr) << late[1].debug();
	EXPECT_EQ((*late[2].child("observer"))["name"].str(), "dave");
	EXPECT_EQ((*late[3].child("observer"))["name"].str(), "erin");
	std::vector<std::string> history;
	for(std::size_t i = 4; i < late.size(); ++i) {
		// Chats and server messages go into one list in order of arrival. Any other document
		// becomes the marker text of server_text and breaks the comparison.
		history.push_back(late[i].child("turn") != nullptr ? spoken(late[i])["message"].str() : server_text(late[i]));
	}
	// Missing on purpose are the chat between the "north" players, erin's muted public chat, and
	// the replies meant for one user, such as "Muted observers: erin".
	EXPECT_EQ(history, (std::vector<std::string>{"stands only", "hello all", "Removing illegal message from bob to north.",
						   "erin has been muted.", "psst", "marker"}));
}

TEST_F(korvaned_game, a_late_observer_takes_a_long_games_history)
{
	// About 12 MB of history, as a game of a thousand side turns leaves: a
	// replay of moves (the costliest document per byte the game writes) and
	// a snapshot of the units, under the bound the game reads a server with.
	const network::message_size_scope as_the_game(network::max_server_message_text);
	start("max_messages=\"0\"\n");
	test_client& alice = user("alice");
	std::string history = level_text + "[replay]\n";
	int moves = 0;
	while(history.size() < (11u << 20)) {
		// Coordinates cycle through 1 to 40 and 1 to 30. Move 45, for example, gives a = 6 and b =
		// 16, so x="6,16" and y="16,6".
		const std::string a = std::to_string(moves % 40 + 1), b = std::to_string(moves % 30 + 1);
		history += "\t[command]\n\t\t[move]\n\t\t\tx=\"" + a + "," + b + "\"\n\t\t\ty=\"" + b + "," + a
				   + "\"\n\t\t[/move]\n\t[/command]\n";
		++moves;
	}
	// The position: each side's units at hexes of their own, as a save's snapshot holds them.
	std::string sides[3];
	std::map<std::string, std::string> host_position; // unit id: "side x,y"
	int units = 0;
	// bytes starts at the size of the replay, just over 11 MiB, so the units add about 1 MiB.
	for(std::size_t bytes = history.size(); bytes < (12u << 20); ++units) {
		const std::string side = std::to_string(units % 3 + 1), id = "u" + std::to_string(units);
		// A hundred units to a row gives each its own hex. Unit 257 is "u257" of side 3 at 58,3,
		// recorded as "3 58,3".
		const std::string x = std::to_string(units % 100 + 1), y = std::to_string(units / 100 + 1);
		const std::string unit = "\t\t[unit]\n\t\t\tid=\"" + id + "\"\n\t\t\ttype=\"Vell Spearhand\"\n\t\t\tside=\""
								 + side + "\"\n\t\t\thitpoints=\"30\"\n\t\t\tx=\"" + x + "\"\n\t\t\ty=\"" + y
								 + "\"\n\t\t[/unit]\n";
		sides[units % 3] += unit;
		bytes += unit.size();
		host_position[id] = side + " " + x + "," + y;
	}
	history += "[/replay]\n[snapshot]\n";
	for(int side = 0; side < 3; ++side) {
		history += "\t[side]\n\t\tside=\"" + std::to_string(side + 1) + "\"\n" + sides[side] + "\t[/side]\n";
	}
	history += "[/snapshot]\n";
	alice.send("[create_game]\nname=\"long\"\n[/create_game]\n");
	alice.send(history);
	alice.send("[start_game]\n[/start_game]\n");
	quiet(alice);

	test_client& frank = user("frank");
	config listed;
	for(int i = 0; i < 10 && game_id.empty(); ++i) {
		frank.send("[refresh_lobby]\n[/refresh_lobby]\n");
		const config list = next_with(frank, "gamelist");
		const config* g = list.child("gamelist") == nullptr ? nullptr : list.child("gamelist")->child("game");
		game_id = g == nullptr ? "" : (*g)["id"].str();
	}
	ASSERT_FALSE(game_id.empty());
	frank.send("[join]\nid=\"" + game_id + "\"\nobserve=\"yes\"\n[/join]\n");
	// Only children at the top count, so this finds the level by the sides from level_text, not by
	// those inside the snapshot.
	const config level = next_with(frank, "side");
	ASSERT_NE(level.child("replay"), nullptr) << "the level was not taken";
	EXPECT_EQ(level.child("replay")->get_children("command").size(), static_cast<std::size_t>(moves));
	ASSERT_NE(level.child("snapshot"), nullptr);
	// The observer sees the position the host has: every unit of every side at its hex.
	std::map<std::string, std::string> seen_position;
	for(const config* side : level.child("snapshot")->get_children("side")) {
		for(const config* unit : side->get_children("unit")) {
			// The side is taken from the enclosing [side], not from the unit, so a unit filed
			// under another side shows up as a difference.
			seen_position[(*unit)["id"].str()] =
				(*side)["side"].str() + " " + (*unit)["x"].str() + "," + (*unit)["y"].str();
		}
	}
	EXPECT_EQ(seen_position.size(), static_cast<std::size_t>(units));
	EXPECT_TRUE(seen_position == host_position) << "the observer's units stand elsewhere than the host's";
	EXPECT_NE(next_with(frank, "start_game").child("start_game"), nullptr);
}

TEST_F(korvaned_game, next_scenario_control_changes_kick_and_ban)
{
	start_game();
	c("alice").send("[store_next_scenario]\nid=\"part2\"\n"
					"[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\nteam_name=\"north\"\n[/side]\n"
					"[side]\ncontroller=\"network\"\ncurrent_player=\"bob\"\nside=\"2\"\nteam_name=\"south\"\n[/side]\n"
					"[side]\ncontroller=\"network\"\ncurrent_player=\"carol\"\nside=\"3\"\nteam_name=\"north\"\n[/side]\n"
					"[/store_next_scenario]\n");
	EXPECT_NE(next_with(c("bob"), "notify_next_scenario").child("notify_next_scenario"), nullptr);
	c("bob").send("[load_next_scenario]\n[/load_next_scenario]\n");
	const config next = next_with(c("bob"), "next_scenario");
	ASSERT_NE(next.child("next_scenario"), nullptr);
	EXPECT_EQ((*next.child("next_scenario"))["id"].str(), "part2");
	EXPECT_EQ(server_text(next_with(c("carol"), "message")), "bob advances to the next scenario");
	for(auto& cl : clients) {
		quiet(*cl.second);
	}

	// bob hands his only side to the observer dave.
	c("bob").send("[change_controller]\nplayer=\"dave\"\nside=\"2\"\n[/change_controller]\n");
	std::vector<std::string> seen;
	for(config doc; !(doc = c("carol").receive(1000)).empty();) {
		// Messages are noted by their text and other documents by their first key, which lets one
		// list check both kinds and their order.
		seen.push_back(doc.child("message") != nullptr ? server_text(doc) : (doc.ordered_begin() == doc.ordered_end() ? std::string() : doc.ordered_begin()->key));
	}
	// bob gave up his last side, so he is announced as an observer before dave takes over; dave
	// then leaves the observers.
	EXPECT_EQ(seen, (std::vector<std::string>{"bob becomes an observer.", "observer", "dave takes control of side 2.",
						"change_controller", "observer_quit"}));
	const config to_dave = next_with(c("dave"), "change_controller");
	EXPECT_EQ((*to_dave.child("change_controller"))["controller"].str(), "human");
	c("carol").send("[change_controller]\nplayer=\"erin\"\nside=\"1\"\n[/change_controller]\n");
	EXPECT_EQ(server_text(next_with(c("carol"), "message")),
		"You can't give away side 1. It's controlled by 'alice' not you.");
	// alice still has the announcements of bob's handover unread, and the next [message] would be
	// one of those instead of her refusal. carol needed no drain, having been read until silence.
	quiet(c("alice"));
	// The level has three sides, so 4 is the first number out of range.
	c("alice").send("[change_controller]\nplayer=\"erin\"\nside=\"4\"\n[/change_controller]\n");
	EXPECT_EQ(server_text(next_with(c("alice"), "message")), "Invalid side number.");
	for(auto& cl : clients) {
		quiet(*cl.second);
	}

	c("bob").send("[kick]\nusername=\"erin\"\n[/kick]\n");
	EXPECT_EQ(server_text(c("bob").receive()), "You cannot kick: not the game host");
	c("alice").send("[kick]\nusername=\"erin\"\n[/kick]\n");
	EXPECT_EQ(server_text(c("erin").receive()), "erin has been kicked.");
	EXPECT_NE(c("erin").receive().child("leave_game"), nullptr);
	EXPECT_EQ(server_text(next_with(c("carol"), "message")), "erin has been kicked.");
	c("alice").send("[ban]\nusername=\"bob\"\n[/ban]\n");
	EXPECT_EQ(server_text(next_with(c("carol"), "message")), "bob has been banned.");
	EXPECT_NE(next_with(c("bob"), "leave_game").child("leave_game"), nullptr);
	// Clears what followed the ban, so that the next [message] is the answer to the join.
	quiet(c("bob"));
	c("bob").send("[join]\nid=\"" + game_id + "\"\nobserve=\"yes\"\n[/join]\n");
	EXPECT_EQ(server_text(next_with(c("bob"), "message")), "You are banned from this game.");
}

TEST_F(korvaned_game, administration_commands_and_shut_down)
{
	start("passwd_hash=\"" + admin_password::make_hash("open sesame") + "\"\nmotd=\"hi\"\n");
	test_client& root = user("root");
	test_client& bob = user("bob");
	// A wrong password is answered like any unknown query, with the shorter command list for
	// ordinary users.
	EXPECT_EQ(ask(root, "open sesam"), "Error: unrecognized query: 'open sesam'\n"
									   "Available commands are: help, metrics, motd, status, kvl.");
	EXPECT_EQ(ask(root, "open sesame"), "You are now recognized as an administrator.");
	const struct
	{
		std::string command;
		std::string reply;
	} cases[] = {
		{"help", "Available commands are: (k)ban(s) [<mask>],kick <mask>, help, metrics, netstats, (lobby)msg "
				 "<message>, motd [<message>],status [<mask>], unban <ipmask>"},
		{"bans", "No bans set."},
		{"ban 10.0.0.*", "Set ban on '10.0.0.*'\n"},
		{"ban 10.0.*", "Nickmask '10.0.*'did not match, no bans set."},
		{"bans", "BAN LIST\n10.0.0.*\n"},
		{"unban 10.0.0.1", "There is no ban on '10.0.0.1'."},
		{"unban 10.0.0.*", "Ban on '10.0.0.*' removed."},
		{"unban", "You must enter an ipmask to unban."},
		{"kick", "You must enter a mask to kick."},
		{"kick nobody", "No user matched 'nobody'.\n"},
		{"msg", "You must type a message."},
		{"sample 10", "Sampling every 10 requests\n"},
		{"sample off", "Sampling turned off"},
		{"sample 1", "Sampling every 1 requests\n"},
		{"motd", "Message of the day: hi"},
		{"motd fresh", "Message of the day set to: fresh"},
		{"frobnicate", "Command 'frobnicate' is not recognized.\nAvailable commands are: (k)ban(s) [<mask>],kick "
					   "<mask>, help, metrics, netstats, (lobby)msg <message>, motd [<message>],status [<mask>], "
					   "unban <ipmask>"},
	};
	for(const auto& k : cases) {
		EXPECT_EQ(ask(root, k.command), k.reply) << k.command;
	}
	// Only the fixed beginning is compared, here and for netstats and status, since the figures
	// after it vary from run to run.
	EXPECT_EQ(ask(root, "metrics").substr(0, 11), "METRICS\nUp ");
	EXPECT_NE(ask(root, "kvl").find("\n"), std::string::npos);
	EXPECT_EQ(ask(root, "netstats").substr(0, 36), "Network stats:\nPending send buffers:");
	const std::string status = ask(root, "status b*");
	EXPECT_EQ(status.substr(0, 30), "STATUS REPORT\n'bob' @ 127.0.0.");
	EXPECT_NE(status.find(" connected for 0:0:"), std::string::npos) << status;

	root.send("[query]\ntype=\"lobbymsg maintenance soon\"\n[/query]\n");
	// bob's first document since his login, so none of root's commands before it sent him
	// anything.
	EXPECT_EQ(server_text(bob.receive()), "maintenance soon");
	// root gets the text twice: first as a member of the lobby, then in the confirmation.
	EXPECT_EQ(server_text(next_with(root, "message")), "maintenance soon");
	EXPECT_EQ(server_text(next_with(root, "message")), "message 'maintenance soon' relayed to players\n");

	// The client layer reports bob's closed socket on the next receive of any connection: take it first.
	root.send("[query]\ntype=\"kick bob\"\n[/query]\n");
	EXPECT_TRUE(bob.closed_by_server());
	EXPECT_EQ(server_text(next_with(root, "message")), "Kicked bob (127.0.0.1).\n");
	// "open sesam" is also the beginning of the real password, so one search covers both the
	// failed attempt and the accepted one.
	EXPECT_EQ(server->log().find("open sesam"), std::string::npos) << server->log();

	root.send("[query]\ntype=\"shut_down\"\n[/query]\n");
	// Waiting first means the log is read after the process has ended, with its last line written.
	EXPECT_EQ(server->wait(), 0);
	EXPECT_NE(server->log().find(" info server: Shutting server down.\n"), std::string::npos) << server->log();
}

} // namespace
} // namespace korvane::test
