// A started game of three players and two observers: the relay of turns and
// chat, the history late users receive, moderation and control changes.

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "server_harness.hpp"

#include <algorithm>

namespace korvane::test {
namespace {

using server_net::connection;

// Sides 1 and 2 are on "north" and side 3 is on "south", which the team chat test relies on. Only
// side 1 has a player at first; the two network sides are free for those who join.
const std::string level_text = "id=\"duel3\"\nturns=\"20\"\n"
							   "[side]\ncontroller=\"human\"\ncurrent_player=\"alice\"\nside=\"1\"\nteam_name=\"north\"\n[/side]\n"
							   "[side]\ncontroller=\"network\"\nside=\"2\"\nteam_name=\"north\"\n[/side]\n"
							   "[side]\ncontroller=\"network\"\nside=\"3\"\nteam_name=\"south\"\n[/side]\n";
// Compared as whole strings with what a late observer receives, so this text and the next have to
// be written just as the server writes them.
const std::string start_game = "[start_game]\n[/start_game]\n";
const std::string end_turn = "[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n";

config parse(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

// The side defaults to 1, which is wrong for everybody but alice. The server replaces a player's
// side by the real one, so carol's message arrives with side 3, but leaves an observer's side as
// sent.
std::string speak(const std::string& message, const std::string& team = "", const std::string& side = "1")
{
	return "[turn]\n[command]\n[speak]\nmessage=\"" + message + "\"\nside=\"" + side + "\"\nteam_name=\"" + team
		+ "\"\n[/speak]\n[/command]\n[/turn]\n";
}

/** The [speak] of a relayed chat document, or an empty config. */
config spoken(const std::string& text)
{
	const config cfg = parse(text);
	const config* turn = cfg.child("turn");
	const config* command = turn == nullptr ? nullptr : turn->child("command");
	const config* s = command == nullptr ? nullptr : command->child("speak");
	return s == nullptr ? config() : *s;
}

// Sets up the started game that the tests share: alice hosts and plays side 1, bob and carol get
// sides 2 and 3 by the order in which they join, and dave and erin observe. It is alice's turn
// when a test begins, and the documents sent during the setup are already drained.
class game_relay_test : public server_harness
{
protected:
	void SetUp() override
	{
		// The administrators' test logs in with this password.
		start("passwd=\"s3cret\"\n");
		// The users have different addresses because bans go by address: banning dave must not
		// shut out another user.
		alice = login("alice", "10.0.0.1");
		bob = login("bob", "10.0.0.2");
		carol = login("carol", "10.0.0.3");
		dave = login("dave", "10.0.0.4");
		erin = login("erin", "10.0.0.5");
		send(alice, "[create_game]\nname=\"relay\"\n[/create_game]\n");
		// A new game is put at the back of the list, so the id is read before another game can be
		// created.
		id = srv->games().back()->id();
		send(alice, level_text);
		join(bob);
		join(carol);
		join(dave, true);
		join(erin, true);
		send(alice, start_game);
		drain();
	}

	/** What the joining user got. */
	strings join(connection conn, bool observe = false)
	{
		return send(conn, "[join]\nid=\"" + std::to_string(id) + "\"\n" + (observe ? "observe=\"yes\"\n" : "") + "[/join]\n");
	}

	// Means the fixture's game only while no test has created a later one; the history limit test
	// does so and takes the front of the list instead.
	const game& the_game() const { return *srv->games().back(); }

	/** Everything @a conn got since the last call, as texts. */
	strings got(connection conn) { return net.take_sent(conn); }

	/** Number of the documents a user joining now would be sent from the history. */
	std::size_t history() const { return the_game().history_size(); }

	connection alice = 0, bob = 0, carol = 0, dave = 0, erin = 0;
	int id = 0;
};

TEST_F(game_relay_test, an_unchanged_turn_keeps_its_received_bytes)
{
	// Both commands are legal for alice, whose turn it is, so the server has no reason to change
	// the document.
	const std::string text = "[turn]\n[command]\n[move]\nx=\"1,2,3\"\ny=\"4,5,6\"\n[/move]\n[/command]\n"
							 "[command]\n[attack]\nweapon=\"0\"\n[/attack]\n[/command]\n[/turn]\n";
	const std::vector<char> image = gzip_kvl(text);
	net.raw.clear();
	net.deliver_raw(alice, image);
	// Read after gzip_kvl has done its own compressing, so that only the server's work is counted.
	const std::uint64_t before = simple_kvl::compression_counters().compressions;
	passes();
	EXPECT_EQ(simple_kvl::compression_counters().compressions, before) << "relayed and recorded without recompressing";
	for(const connection c : {bob, carol, dave, erin}) {
		// Has to stop the test on failure, as the next line takes the first element.
		ASSERT_EQ(net.raw[c].size(), 1u) << c;
		EXPECT_EQ(net.raw[c][0], image) << c;
	}
	EXPECT_TRUE(net.raw[alice].empty());

	// A late observer gets the very same bytes from the history.
	const connection frank = login("frank");
	// Forgets what the login sent, so the image can only be found among the documents of the join.
	net.raw.clear();
	join(frank, true);
	EXPECT_NE(std::find(net.raw[frank].begin(), net.raw[frank].end(), image), net.raw[frank].end());
}

TEST_F(game_relay_test, only_the_turn_of_a_players_document_is_relayed)
{
	// What stands beside the [turn] would reach the others as the server's notices.
	const std::string turn = "[turn]\n[command]\n[label]\ntext=\"hi\"\n[/label]\n[/command]\n[/turn]\n";
	// Each entry is put behind a legal [turn]: bare attributes, a server notice about the host,
	// one about an observer, and a second turn whose move would be illegal for bob.
	const std::vector<std::string> beside = {
		"controller=\"ai\"\nside_drop=\"1\"\n",
		"[host_transfer]\nvalue=\"1\"\n[/host_transfer]\n",
		"[observer]\nname=\"x\"\n[/observer]\n",
		// A second [turn] is beside the first: it was never checked.
		"[turn]\n[command]\n[move]\nx=\"1\"\n[/move]\n[/command]\n[/turn]\n",
	};
	// The sender in turn and the one out of turn are both tried, as being in turn must not let the
	// extra parts through. The label in the legal turn is allowed to either.
	for(const bool in_turn : {false, true}) {
		for(const std::string& extra : beside) {
			SCOPED_TRACE(extra);
			const connection sender = in_turn ? alice : bob;
			net.deliver(sender, turn + extra);
			passes();

			for(const connection c : {alice, bob, carol, dave}) {
				if(c == sender) {
					continue;
				}
				const strings docs = got(c);
				ASSERT_EQ(docs.size(), 1u) << c << ::testing::PrintToString(docs);
				const config relayed = parse(docs[0]);
				EXPECT_TRUE(relayed.values().empty()) << docs[0];
				std::vector<std::string> tags;
				for(const auto child : relayed.all_children()) {
					tags.push_back(child.key);
				}
				// Compares the whole list of tags, so a second [turn] fails here just as a foreign
				// tag does.
				EXPECT_EQ(tags, strings{"turn"}) << docs[0];
				EXPECT_EQ(docs[0].find("[move]"), std::string::npos) << docs[0];
				EXPECT_NE(docs[0].find("text=\"hi\""), std::string::npos) << docs[0];
			}
			// Also throws away what the sender and erin got, which the loop above does not read.
			drain();
		}
	}
}

TEST_F(game_relay_test, out_of_turn_commands_are_stripped_with_one_bounded_notice)
{
	// Fifty moves that bob may not make out of turn, followed by a label and a chat message that
	// he may send.
	std::string text = "[turn]\n";
	for(int i = 0; i < 50; ++i) {
		text += "[command]\n[move]\nx=\"" + std::to_string(i) + "\"\n[/move]\n[/command]\n";
	}
	text += "[command]\n[label]\ntext=\"here\"\n[/label]\n[/command]\n";
	text += "[command]\n[speak]\nmessage=\"hi\"\nside=\"7\"\nteam_name=\"\"\n[/speak]\n[/command]\n[/turn]\n";
	const std::size_t history_before = history();
	std::ostringstream log;
	std::string err;
	{
		// The dump goes through the log, not straight to standard error.
		lg::output_scope to(log);
		net.deliver(bob, text);
		passes();
		err = log.str();
	}

	// One notice stands for all fifty moves.
	const std::string notice = server_message("Removing illegal command from: bob. Current player is: alice.\n");
	const strings to_alice = got(alice);
	ASSERT_EQ(to_alice.size(), 2u) << ::testing::PrintToString(to_alice);
	EXPECT_EQ(to_alice[0], notice);
	// bob's label and chat are allowed out of turn; the chat names bob and his side.
	const config relayed = parse(to_alice[1]);
	ASSERT_NE(relayed.child("turn"), nullptr);
	// Of the 52 commands sent, the label and the chat message are left, in their old order.
	EXPECT_EQ(relayed.child("turn")->get_children("command").size(), 2u);
	const config* chat = relayed.child("turn")->get_children("command")[1]->child("speak");
	ASSERT_NE(chat, nullptr);
	// The message was sent with side 7 and without a description; the server fills in the name and
	// the real side.
	EXPECT_EQ((*chat)["description"], "bob");
	EXPECT_EQ((*chat)["side"], "2");
	// The sender gets the notice, but not his own commands back.
	EXPECT_EQ(got(bob), strings{notice});
	// The notice and the stripped turn are recorded as one document each.
	EXPECT_EQ(history(), history_before + 2);
	EXPECT_EQ(std::count(err.begin(), err.end(), '\n') > 0, true);
	// The moves alone take 2140 bytes, so a dump of the whole document would not stay below this
	// limit.
	EXPECT_LT(err.size(), 2000u) << "one dump, cut to a bounded length";

	// An observer may chat, but not label.
	net.deliver(dave, "[turn]\n[command]\n[label]\ntext=\"x\"\n[/label]\n[/command]\n[/turn]\n");
	passes();
	EXPECT_EQ(got(bob), strings{server_message("Removing illegal command from: dave. Current player is: alice.\n")});

	// Flooding with illegal commands grows neither the history nor the log without end.
	drain();
	// Counted anew, as the documents of bob and dave have changed the history since the first
	// count.
	const std::size_t before = history();
	std::string flood_err;
	{
		log.str("");
		lg::output_scope to(log);
		for(int i = 0; i < 40; ++i) {
			net.deliver(carol, "[turn]\n[command]\n[move]\nx=\"1\"\n[/move]\n[/command]\n[/turn]\n");
		}
		// A pass's receiving is bounded in real time, but takes one message at least.
		passes(40);
		flood_err = log.str();
	}
	// carol still has the full number of recorded notices, although bob and dave caused some
	// before her. Beyond it her illegal commands leave no trace in the history, and the others are
	// not told either.
	EXPECT_EQ(history(), before + game::max_recorded_notices);
	EXPECT_EQ(got(alice).size(), static_cast<std::size_t>(game::max_recorded_notices));
	EXPECT_EQ(got(carol).size(), 40u) << "the sender is still told every time";
	std::size_t dumps = 0;
	// The search goes on one character behind the last match, so each dump is counted once.
	for(std::size_t at = 0; (at = flood_err.find("ILLEGAL COMMAND", at)) != std::string::npos; ++at) {
		++dumps;
	}
	EXPECT_EQ(dumps, static_cast<std::size_t>(game::max_recorded_notices));
}

TEST_F(game_relay_test, a_command_sent_out_of_turn_names_the_sides_of_its_sender)
{
	// The receivers cannot know who sent a command out of turn: the server names the sender's
	// sides, whatever the sender wrote; the player in turn sends for the side in turn alone.
	const auto rename = [](const std::string& named) {
		// The attribute has to stand before the [rename] child to belong to the [command] itself.
		return "[turn]\n[command]\n" + named
			   + "[rename]\nname=\"Q\"\nx=\"1\"\ny=\"1\"\n[/rename]\n[/command]\n[/turn]\n";
	};
	// The text for a missing command keeps that case apart from a command whose attribute is not
	// set, which the row for alice expects.
	const auto named_sides = [](const std::string& text) {
		const config cfg = parse(text);
		const config* turn = cfg.child("turn");
		const config* command = turn == nullptr ? nullptr : turn->child("command");
		return command == nullptr ? std::string("(no command)") : (*command)["sender_sides"].str();
	};
	struct row
	{
		const char* name;
		connection from;
		std::string named;
		connection to;
		std::string relayed;
	};
	// bob's commands arrive with side 2 whether he names no side or claims "1,3". alice is in
	// turn, so the side she names is taken out and none is put in.
	const row rows[] = {
		{"bob out of turn", bob, "", alice, "2"},
		{"bob naming another side", bob, "sender_sides=\"1,3\"\n", carol, "2"},
		{"alice in turn naming another side", alice, "sender_sides=\"3\"\n", bob, ""},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		// Each row reads one receiver only; what the other users got would otherwise be counted in
		// a later row.
		drain();
		net.deliver(r.from, rename(r.named));
		passes();
		const strings to = got(r.to);
		ASSERT_EQ(to.size(), 1u) << ::testing::PrintToString(to);
		EXPECT_EQ(named_sides(to[0]), r.relayed) << to[0];
	}

	// A player of two sides: both are named.
	send(alice, "[change_controller]\nplayer=\"bob\"\nside=\"3\"\n[/change_controller]\n");
	drain();
	net.deliver(bob, rename(""));
	passes();
	const strings to_carol = got(carol);
	ASSERT_EQ(to_carol.size(), 1u) << ::testing::PrintToString(to_carol);
	EXPECT_EQ(named_sides(to_carol[0]), "2,3") << to_carol[0];
}

TEST_F(game_relay_test, team_and_observer_chat_reach_only_their_audience)
{
	const std::size_t before = history();
	// Of the other users only alice is on bob's team, so she alone gets the message.
	net.deliver(bob, speak("north only", "north"));
	passes();
	ASSERT_EQ(got(alice).size(), 1u);
	for(const connection c : {bob, carol, dave, erin}) {
		EXPECT_TRUE(got(c).empty()) << c;
	}
	EXPECT_EQ(history(), before) << "team chat is not kept for late users";

	// The team name "observer" addresses the observers, of whom erin is the only one besides the
	// sender.
	net.deliver(dave, speak("observers only", "observer", "4"));
	passes();
	const strings to_erin = got(erin);
	ASSERT_EQ(to_erin.size(), 1u);
	EXPECT_EQ(spoken(to_erin[0])["description"], "dave");
	EXPECT_EQ(spoken(to_erin[0])["side"], "4") << "an observer's side is left as sent";
	for(const connection c : {alice, bob, carol, dave}) {
		EXPECT_TRUE(got(c).empty()) << c;
	}
	// Unlike team chat, the observers' chat is recorded for late users.
	EXPECT_EQ(history(), before + 1);

	// carol is on "south": her message to "north" is refused in front of everybody.
	net.deliver(carol, speak("spy", "north"));
	passes();
	const std::string notice = server_message("Removing illegal message from carol to north.");
	for(const connection c : {alice, bob, carol, dave, erin}) {
		// The refused text itself reaches nobody, and carol sees the same notice as the others.
		EXPECT_EQ(got(c), strings{notice}) << c;
	}

	// Public chat goes to everybody and is recorded; its text is cut to 256 characters.
	net.deliver(carol, speak(std::string(300, 'x'), "", "1"));
	passes();
	const strings to_bob = got(bob);
	ASSERT_EQ(to_bob.size(), 1u);
	EXPECT_EQ(spoken(to_bob[0])["message"], std::string(256, 'x'));
	EXPECT_EQ(spoken(to_bob[0])["side"], "3");
	// Three documents in all: the observers' chat, the notice about carol and her public message.
	EXPECT_EQ(history(), before + 3);
}

TEST_F(game_relay_test, muting_observers)
{
	// A [mute] without a name is no refusal but asks for the list of muted observers, still empty
	// here. bob is in the game, but as a player he is not found among the observers.
	struct
	{
		connection from;
		std::string request;
		std::string reply;
	} refusals[] = {
		{bob, "[mute]\nusername=\"dave\"\n[/mute]\n", "You cannot mute: not the game host."},
		{bob, "[muteall]\n[/muteall]\n", "You cannot mute: not the game host."},
		{alice, "[mute]\n[/mute]\n", "Muted observers: "},
		{alice, "[mute]\nusername=\"bob\"\n[/mute]\n", "Observer not found."},
		{alice, "[mute]\nusername=\"nobody\"\n[/mute]\n", "Observer not found."},
	};
	for(const auto& r : refusals) {
		EXPECT_EQ(send(r.from, r.request), strings{server_message(r.reply)}) << r.request;
	}

	drain();
	send(alice, "[mute]\nusername=\"dave\"\n[/mute]\n");
	// The notice goes to the whole game, dave included, and not just to the host.
	for(const connection c : {bob, carol, dave, erin}) {
		EXPECT_EQ(got(c), strings{server_message("dave has been muted.")}) << c;
	}
	EXPECT_EQ(send(alice, "[mute]\nusername=\"dave\"\n[/mute]\n"), strings{server_message("dave is already muted.")});
	EXPECT_EQ(send(alice, "[mute]\n[/mute]\n"), strings{server_message("Muted observers: dave")});

	drain();
	// Only the sender learns that his message was held back; the players and the other observers
	// get nothing.
	EXPECT_EQ(send(dave, speak("can you hear me")),
		strings{server_message("You have been muted, others can't see your message!")});
	for(const connection c : {alice, bob, carol, erin}) {
		EXPECT_TRUE(got(c).empty()) << c;
	}
	// Muting stops public chat only: dave can still write to the other observers.
	send(dave, speak("to the stands", "observer"));
	EXPECT_EQ(spoken(got(erin).at(0))["message"], "to the stands");
	EXPECT_TRUE(got(alice).empty());

	drain();
	// The request is a switch: this one mutes all observers and the same request below lifts it
	// again. While it is on, erin counts as muted without being named herself.
	send(alice, "[muteall]\n[/muteall]\n");
	EXPECT_EQ(got(erin), strings{server_message("All observers have been muted.")});
	EXPECT_EQ(send(alice, "[mute]\n[/mute]\n"), strings{server_message("All observers are muted.")});
	EXPECT_EQ(send(alice, "[mute]\nusername=\"erin\"\n[/mute]\n"), strings{server_message("erin is already muted.")});
	EXPECT_EQ(send(erin, speak("hello")), strings{server_message("You have been muted, others can't see your message!")});
	send(alice, "[muteall]\n[/muteall]\n");
	EXPECT_EQ(got(erin), strings{server_message("Muting of all observers has been removed.")});
	drain();
	send(erin, speak("hello"));
	EXPECT_EQ(spoken(got(alice).at(0))["message"], "hello");
}

TEST_F(game_relay_test, in_game_chat_is_flood_checked)
{
	// Of six messages sent at once, four are relayed and two held back, yet erin is warned only
	// once.
	for(int i = 0; i < 6; ++i) {
		net.deliver(erin, speak("spam " + std::to_string(i)));
	}
	passes();
	EXPECT_EQ(got(alice).size(), 4u);
	EXPECT_EQ(got(erin), strings{server_message(
							  "Warning: you are sending too many messages too fast. Your message has not been relayed.")});
	// After this step of the clock the earlier messages no longer count against erin.
	now += 11;
	drain();
	send(erin, speak("calm again"));
	EXPECT_EQ(got(alice).size(), 1u);
}

TEST_F(game_relay_test, a_late_observer_gets_level_start_observers_and_history_in_order)
{
	// Three documents for the history: a chat message and two ended turns. alice has to end hers
	// first, as bob's is only legal once it is his turn.
	send(bob, speak("good luck"));
	send(alice, end_turn);
	send(bob, end_turn);
	const connection frank = login("frank");
	drain();
	const strings late = join(frank, true);
	// Seven documents: the level, the start, the two observers present, and the three recorded
	// above. frank himself is not among the observers he is told of.
	ASSERT_EQ(late.size(), 7u) << ::testing::PrintToString(late);
	EXPECT_NE(parse(late[0]).child("side"), nullptr) << late[0];
	// The start has to come before the history, since the recorded turns belong to a game under
	// way.
	EXPECT_EQ(late[1], start_game);
	EXPECT_EQ(late[2], "[observer]\nname=\"dave\"\n[/observer]\n");
	EXPECT_EQ(late[3], "[observer]\nname=\"erin\"\n[/observer]\n");
	EXPECT_EQ(spoken(late[4])["message"], "good luck");
	EXPECT_EQ(late[5], end_turn);
	EXPECT_EQ(late[6], end_turn);
	// The others learn of the new observer.
	EXPECT_EQ(got(alice), strings{"[observer]\nname=\"frank\"\n[/observer]\n"});
}

TEST_F(game_relay_test, the_history_is_bounded_and_a_game_past_it_ends)
{
	// The limit without a setting is 32 times 1048576, that is 33554432 bytes.
	EXPECT_EQ(srv->max_history_size(), 32u << 20);
	// Before the start nothing is kept: the start empties the history, and nobody is sent it before.
	const connection frank = login("frank");
	send(frank, "[create_game]\nname=\"waiting\"\n[/create_game]\n");
	const game& waiting = *srv->games().back();
	send(frank, level_text);
	const connection gina = login("gina");
	// Joining and leaving changes the waiting game three times, and its history must stay empty
	// all the same.
	for(int i = 0; i < 3; ++i) {
		send(gina, "[join]\nid=\"" + std::to_string(waiting.id()) + "\"\n[/join]\n");
		send(gina, "[leave_game]\n[/leave_game]\n");
	}
	EXPECT_EQ(waiting.history_size(), 0u);
	EXPECT_EQ(waiting.history_bytes(), 0u);

	// Lowers the limit while the game is running, so that a few dozen turns at most are enough to
	// pass it.
	reload("max_history_size=\"4000\"\n");
	// frank's waiting game is now the last in the list, so the fixture's game is taken from the
	// front and its id checked.
	const game& g = *srv->games().front();
	ASSERT_EQ(g.id(), id);
	severity_scope info("server", 2);
	std::ostringstream log;
	lg::output_scope to(log);
	std::size_t kept = 0;
	// The condition asks the list and not g, which must not be read once the game has ended.
	// frank's waiting game then moves to the front, so front() stays valid.
	for(int i = 0; i < 100 && srv->games().front()->id() == id; ++i) {
		// Taken before the send, so after the loop it holds the number of documents kept when the
		// last turn no longer fitted; the log line has to name the same number.
		kept = g.history_size();
		// Leaves only the documents of the final round to be looked at after the loop.
		drain();
		send(alice, "[turn]\n[command]\n[move]\nx=\"" + std::to_string(i) + "\"\ny=\"1\"\n[/move]\n[/command]\n[/turn]\n");
	}
	ASSERT_NE(srv->games().front()->id(), id) << "the game did not end";
	// The limit is in bytes: several small turns have to fit before it is reached.
	EXPECT_GT(kept, 5u);
	const std::string told = server_message("This game has grown larger than this server keeps for its observers, "
											"so the server has ended it. Please start a new game.");
	for(const connection c : {bob, carol, dave, erin}) {
		const strings sent = got(c);
		// The last turn, the reason for the end, the order to leave and the lobby's list of games,
		// in this order. The reason has to come while the user is still in the game.
		ASSERT_EQ(sent.size(), 4u) << ::testing::PrintToString(sent);
		EXPECT_NE(sent[0].find("[move]"), std::string::npos) << "the last turn is still relayed";
		EXPECT_EQ(sent[1], told);
		EXPECT_EQ(sent[2], "[leave_game]\n[/leave_game]\n");
		EXPECT_NE(sent[3].find("[gamelist]"), std::string::npos);
		EXPECT_TRUE(srv->lobby().is_member(c));
	}
	// The host is sent back to the lobby like the others.
	EXPECT_TRUE(srv->lobby().is_member(alice));
	EXPECT_NE(log.str().find("Game: " + std::to_string(id) + " \"relay\" is ended at turn 1: its history of "
				  + std::to_string(kept) + " documents ("),
		std::string::npos)
		<< log.str();
	EXPECT_NE(log.str().find(" bytes) would pass the limit of 4000 bytes.\n"), std::string::npos) << log.str();
	EXPECT_NE(srv->process_command("metrics").find("history too large: 1\n"), std::string::npos);
}

TEST_F(game_relay_test, next_scenario_hand_over)
{
	// Puts a document into the history, so that finding it empty below shows that the new scenario
	// cleared it.
	send(alice, end_turn);
	drain();
	send(alice, "[store_next_scenario]\nid=\"part2\"\nturns=\"-1\"\n"
				"[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n"
				"[side]\ncontroller=\"network\"\nside=\"2\"\n[/side]\n[/store_next_scenario]\n");
	const std::string notify = "[notify_next_scenario]\n[/notify_next_scenario]\n";
	const strings to_bob = got(bob);
	EXPECT_NE(std::find(to_bob.begin(), to_bob.end(), notify), to_bob.end()) << ::testing::PrintToString(to_bob);
	EXPECT_EQ(history(), 0u) << "a new scenario starts a new history";
	EXPECT_EQ(the_game().current_turn(), 1);

	// Recorded in the new history, which bob has not been sent as part of the next scenario yet.
	send(alice, speak("round two"));
	drain();
	const strings handed = send(bob, "[load_next_scenario]\n[/load_next_scenario]\n");
	// The scenario comes first and the history after it, as the recorded documents belong to the
	// new scenario.
	ASSERT_GE(handed.size(), 2u) << ::testing::PrintToString(handed);
	const config next = parse(handed[0]);
	ASSERT_NE(next.child("next_scenario"), nullptr) << handed[0];
	EXPECT_EQ((*next.child("next_scenario"))["id"], "part2");
	EXPECT_EQ(spoken(handed[1])["message"], "round two");
	EXPECT_EQ(got(carol), strings{server_message("bob advances to the next scenario")});
}

TEST_F(game_relay_test, control_changes)
{
	// Side numbers in requests count from 1, whereas side_owner counts from 0.
	const auto change = [](const std::string& side, const std::string& player) {
		return "[change_controller]\nplayer=\"" + player + "\"\nside=\"" + side + "\"\n[/change_controller]\n";
	};
	// Sides 0 and 10 are outside the general range and are refused for that. Side 4 is within it,
	// but this level has three sides, so it gets another answer. carol may give away only what is
	// hers, and the refusal names the owner.
	struct
	{
		connection from;
		std::string request;
		std::string reply;
	} refusals[] = {
		{dave, change("2", "erin"), "You cannot change controllers: not a player."},
		{bob, change("2", "nobody"), "Player/Observer not in this game"},
		{alice, change("0", "erin"), "The side number has to be between 1 and 9."},
		{alice, change("10", "erin"), "The side number has to be between 1 and 9."},
		{alice, change("4", "erin"), "Invalid side number."},
		{carol, change("1", "erin"), "You can't give away side 1. It's controlled by 'alice' not you."},
		{alice, change("1", "alice"), "That's already alice's side, silly."},
	};
	for(const auto& r : refusals) {
		EXPECT_EQ(send(r.from, r.request), strings{server_message(r.reply)}) << r.request;
	}

	// bob gives away his only side to the observer dave: they change places.
	drain();
	send(bob, change("2", "dave"));
	const strings to_carol = got(carol);
	// The order matters to the receivers: bob is an observer before dave takes the side, and dave
	// leaves the observers last.
	EXPECT_EQ(to_carol,
		(strings{server_message("bob becomes an observer."), "[observer]\nname=\"bob\"\n[/observer]\n",
			server_message("dave takes control of side 2."),
			"[change_controller]\ncontroller=\"network\"\nplayer=\"dave\"\nside=\"2\"\n[/change_controller]\n",
			"[observer_quit]\nname=\"dave\"\n[/observer_quit]\n"}));
	const strings to_dave = got(dave);
	// dave's own copy calls the controller "human", while carol's says "network": the same side is
	// local to its new owner and remote to the others.
	EXPECT_NE(std::find(to_dave.begin(), to_dave.end(),
				  "[change_controller]\ncontroller=\"human\"\nplayer=\"dave\"\nside=\"2\"\n[/change_controller]\n"),
		to_dave.end())
		<< ::testing::PrintToString(to_dave);
	EXPECT_TRUE(the_game().is_player(dave));
	EXPECT_TRUE(the_game().is_observer(bob));
	// Index 1 is side 2.
	EXPECT_EQ(the_game().side_owner(1), dave);

	// The host may move any side.
	drain();
	send(alice, change("3", "erin"));
	// Side 3 was carol's only one, so taking it away makes her an observer.
	EXPECT_EQ(the_game().side_owner(2), erin);
	EXPECT_TRUE(the_game().is_observer(carol));
}

TEST_F(game_relay_test, kick_and_ban_texts)
{
	EXPECT_EQ(send(bob, "[kick]\nusername=\"carol\"\n[/kick]\n"), strings{server_message("You cannot kick: not the game host")});
	EXPECT_EQ(send(bob, "[ban]\nusername=\"carol\"\n[/ban]\n"), strings{server_message("You cannot ban: not the game host")});
	// Nobody by this name is on the server, which is a different case from frank below, who is
	// online but outside the game.
	EXPECT_EQ(send(alice, "[ban]\nusername=\"nobody\"\n[/ban]\n"), strings{server_message("User not found")});
	EXPECT_EQ(send(alice, "[ban]\nusername=\"alice\"\n[/ban]\n"), strings{server_message("Don't ban yourself, silly.")});

	drain();
	send(alice, "[kick]\nusername=\"erin\"\n[/kick]\n");
	EXPECT_EQ(got(bob), (strings{server_message("erin has been kicked."), "[observer_quit]\nname=\"erin\"\n[/observer_quit]\n"}));
	const strings to_erin = got(erin);
	ASSERT_GE(to_erin.size(), 2u);
	// The reason comes before the order to leave, so that erin can still be shown it in the game.
	EXPECT_EQ(to_erin[0], server_message("erin has been kicked."));
	EXPECT_EQ(to_erin[1], "[leave_game]\n[/leave_game]\n");
	// A kick only sends the user back to the lobby; the connection stays open.
	EXPECT_TRUE(srv->lobby().is_observer(erin));

	drain();
	send(alice, "[ban]\nusername=\"dave\"\n[/ban]\n");
	EXPECT_EQ(got(bob), (strings{server_message("dave has been banned."), "[observer_quit]\nname=\"dave\"\n[/observer_quit]\n"}));
	EXPECT_TRUE(srv->lobby().is_observer(dave));
	// After the kick that comes with a ban dave is in the lobby and may ask again, but the game
	// refuses him even as an observer.
	const strings again = send(dave, "[join]\nid=\"" + std::to_string(id) + "\"\nobserve=\"yes\"\n[/join]\n");
	EXPECT_NE(std::find(again.begin(), again.end(), server_message("You are banned from this game.")), again.end());

	// A user outside the game is banned by address without being sent anything.
	const connection frank = login("frank", "10.0.0.9");
	drain();
	send(alice, "[ban]\nusername=\"frank\"\n[/ban]\n");
	EXPECT_EQ(got(bob), strings{server_message("frank has been banned.")});
	// frank never was in the game, so neither the notice nor an order to leave is due to him.
	EXPECT_TRUE(got(frank).empty());
}

TEST_F(game_relay_test, administrators_broadcast_to_games_and_the_lobby)
{
	const connection root = login("root");
	EXPECT_EQ(reply(root, "s3cret"), server_message("You are now recognized as an administrator."));
	drain();
	query(root, "lobbymsg lobby only");
	// bob is in a game, so a message for the lobby must pass him by.
	EXPECT_TRUE(got(bob).empty());
	query(root, "msg everybody");
	// The broadcast reaches a player and an observer alike.
	EXPECT_EQ(got(bob), strings{server_message("everybody")});
	EXPECT_EQ(got(dave), strings{server_message("everybody")});
	const std::string metrics = srv->process_command("metrics");
	// The six users are the five of the fixture and root, who is the only one left in the lobby.
	EXPECT_NE(metrics.find("Current number of games = 1\nTotal number of users = 6\nNumber of users in the lobby = 1\n"),
		std::string::npos)
		<< metrics;
}

} // namespace
} // namespace korvane::test
