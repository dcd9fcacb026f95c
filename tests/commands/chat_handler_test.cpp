// The chat line shared by the play screen and the lobby: every typed line
// read by a chat handler that records what it shows and what it sends.

#include "commands/chat_handler.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "network/network.hpp"
#include "preferences/general.hpp"
#include "serialization/string_utils.hpp"
#include "server/korvaned_process.hpp"
#include "sides/network_hooks.hpp"
#include "support/kvl_text.hpp"
#include "support/peers/network_game.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Kept at file level because record_sent is a plain function and has no object to store documents
// in.
std::vector<config> sent;

void record_sent(const config& cfg, int connection, bool gzipped)
{
	// Chat commands are expected to go out on connection 0 and compressed; every document recorded
	// here is held to that.
	EXPECT_EQ(connection, 0);
	EXPECT_TRUE(gzipped);
	sent.push_back(cfg);
}

/** A screen that writes every shown line as "speaker: text" (private "*" first) and every chat as "say ...". */
class recording_chat : public events::chat_handler
{
public:
	void add_chat_message(const std::time_t&, const std::string& speaker, int side, const std::string& message,
		message_type type) override
	{
		EXPECT_EQ(side, 0);
		// The star makes the message type part of the compared text, so a row expecting "*help:
		// ..." also checks that the line was private.
		lines.push_back(std::string(type == display_interface::MESSAGE_PRIVATE ? "*" : "") + speaker + ": " + message);
	}
	void send_chat_message(const std::string& message, bool allies_only) override
	{
		// Spoken chat ends here and does not reach record_sent, which is why rows that say
		// something expect a shown line but no document.
		lines.push_back(std::string(allies_only ? "say allies " : "say ") + message);
	}
	std::vector<std::string> lines;
};

class chat_handler_test : public testing::Test
{
protected:
	void SetUp() override
	{
		// The list outlives each fixture, so documents from an earlier test are dropped here.
		sent.clear();
		// This login is the sender named in the whispers expected below.
		preferences::set_login("alice");
	}
	// Declared first, so it is built before the other members and destroyed after them, and
	// SetUp() already writes the login into the sandbox.
	korvane::test::prefs_sandbox prefs_;
	sides::send_data_scope send_{&record_sent};
	recording_chat chat;
};

const std::string general_help = "*help: Commands: msg/whisper <nick> <message>, list <subcommand> [<argument>], "
								 "me/emote <message>. Type /help [<command>] for detailed instructions.";

TEST_F(chat_handler_test, typed_lines)
{
	struct row
	{
		const char* line;
		bool allies_only;
		std::vector<std::string> shown;
		const char* sent_kvl; // the one document sent, or null
	};
	// The rows share one set of preferences and run in order: adding bob to the ignores makes the
	// next display list him, and the clear brings back the message about empty lists. Moving or
	// inserting a /list row can change what later ones show.
	const std::vector<row> rows = {
		{"", false, {}, nullptr},
		{"hello all", true, {"say allies hello all"}, nullptr},
		{"/", false, {general_help}, nullptr},
		{"/   ", false, {general_help}, nullptr},
		{"/nonsense x", false, {general_help}, nullptr},
		{"/msg bob hello  there  ", false, {"*whisper to bob: hello  there"},
			"[whisper]\n\tmessage=\"hello  there\"\n\treceiver=\"bob\"\n\tsender=\"alice\"\n[/whisper]\n"},
		{"/msg   bob   hi", false, {"*whisper to bob:   hi"},
			"[whisper]\n\tmessage=\"  hi\"\n\treceiver=\"bob\"\n\tsender=\"alice\"\n[/whisper]\n"},
		{"/whisper bob x", false, {"*whisper to bob: x"},
			"[whisper]\n\tmessage=\"x\"\n\treceiver=\"bob\"\n\tsender=\"alice\"\n[/whisper]\n"},
		{"/m bob", false, {general_help}, nullptr},
		{"/emote", false, {general_help}, nullptr},
		{"/emote waves", true, {"say allies /me waves"}, nullptr},
		{"/me  bows  deeply", false, {"say /me  bows  deeply"}, nullptr},
		{"/muteall now please", false, {}, "[muteall]\n[/muteall]\n"},
		{"/kick", false, {}, "[kick]\n[/kick]\n"},
		{"/ban bob for spam", false, {}, "[ban]\n\tusername=\"bob for spam\"\n[/ban]\n"},
		{"/mute carol", false, {}, "[mute]\n\tusername=\"carol\"\n[/mute]\n"},
		{"/query games", false, {}, "[query]\n\ttype=\"games\"\n[/query]\n"},
		{"/help", false, {general_help}, nullptr},
		{"/help m", false, {"*help: Unknown command."}, nullptr},
		{"/help msg", false,
			{"*help: Sends a private message. You can't send messages to players that control any side in a game. "
			 "Usage: /msg <nick> <message>"},
			nullptr},
		{"/help list addignore", false, {"*help: Add a nick to your ignores list. Usage: /list ignore <nick>"},
			nullptr},
		{"/help list bogus", false, {"*help: Unknown subcommand."}, nullptr},
		{"/help me", false, {"*help: Send an emotion or personal action in chat. Usage: /me <message>"}, nullptr},
		{"/list", false, {general_help}, nullptr},
		{"/list display", false, {"*list: There are no players on your friends or ignore list."}, nullptr},
		{"/list addignore bob", false, {"*ignores list: Added to ignore list: bob"}, nullptr},
		{"/list display", false, {"*ignores list: bob"}, nullptr},
		{"/list addfriend dave", false, {"*friends list: Added to friends list: dave"}, nullptr},
		{"/list addfriend bad name!", false, {"*friends list: Invalid username: bad name!"}, nullptr},
		{"/list display", false, {"*friends list: dave", "*ignores list: bob"}, nullptr},
		{"/list remove bob", false, {"*list: Removed from list: bob"}, nullptr},
		{"/list clear", false, {}, nullptr},
		{"/list display", false, {"*list: There are no players on your friends or ignore list."}, nullptr},
		{"/list frobnicate", false, {"*list: Unknown command: frobnicate"}, nullptr},
		{"/log", false, {}, nullptr},
		{"/log loud engine", false, {"*error: Unknown debug level: 'loud'."}, nullptr},
		{"/log info nowhere", false, {"*error: Unknown debug domain: 'nowhere'."}, nullptr},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.line);
		// Only the shown lines and sent documents start afresh for each row; the friends and
		// ignores carry over.
		chat.lines.clear();
		sent.clear();
		chat.do_speak(r.line, r.allies_only);
		EXPECT_EQ(chat.lines, r.shown);
		// A null means that nothing may be sent, not that sending goes unchecked.
		if(r.sent_kvl == nullptr) {
			EXPECT_TRUE(sent.empty());
		} else {
			ASSERT_EQ(sent.size(), 1u);
			EXPECT_EQ(korvane::test::kvl_string(sent[0]), r.sent_kvl);
		}
	}
}

TEST_F(chat_handler_test, ping_carries_only_the_time)
{
	// Taken before the command so that the time sent can be bounded from both sides without
	// knowing it exactly.
	const std::time_t before = std::time(nullptr);
	chat.do_speak("/ping extra words");
	ASSERT_EQ(sent.size(), 1u);
	// The expected text is built from the value itself, so this proves only that the document
	// holds nothing else, neither the extra words nor another key. The value is checked next.
	EXPECT_EQ(korvane::test::kvl_string(sent[0]), "ping=\"" + sent[0]["ping"].str() + "\"\n");
	const long long at = std::stoll(sent[0]["ping"].str());
	EXPECT_GE(at, before);
	EXPECT_LE(at, std::time(nullptr));
}

TEST_F(chat_handler_test, log_switches_every_domain)
{
	std::vector<std::pair<std::string, int>> before;
	// The command changes every domain for the whole process, so all the levels are saved here and
	// put back at the end.
	for(const std::string& name : utils::split(lg::list_log_domains(), ',')) {
		before.emplace_back(name, lg::get_log_domain_severity(name));
	}
	chat.do_speak("/log debug all");
	EXPECT_EQ(chat.lines, std::vector<std::string>{"*log: Switched domain: 'all' to level: 'debug'."});
	EXPECT_EQ(lg::get_log_domain_severity("engine"), 3);
	EXPECT_EQ(lg::get_log_domain_severity("display"), 3);
	for(const auto& d : before) {
		lg::set_log_domain_severity(d.first, d.second);
	}
}

} // namespace

namespace {

// Set by each server test after its login and before it speaks, as send_as_speaker has no other
// way to learn the connection.
network::connection speaking_connection = 0;

/** The game's transport, but only over the speaking player's connection (both clients live in this process). */
void send_as_speaker(const config& cfg, int, bool gzipped)
{
	// The connection number passed in is ignored in favour of the speaker's.
	network::send_data(cfg, speaking_connection, gzipped);
}

// /msg through a real korvaned: the second logged-in client receives the whisper.
TEST(chat_handler_server, a_private_message_reaches_its_receiver)
{
	korvane::test::prefs_sandbox prefs;
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", "max_messages=\"0\"\n"), dir.path());
	const korvane::test::client_network net;
	korvane::test::test_client bob(server.port());
	// The receiver logs in before the whisper is sent, so that the server has someone to deliver
	// it to.
	ASSERT_TRUE(bob.log_in("bob"));
	korvane::test::test_client alice(server.port());
	ASSERT_TRUE(alice.log_in("alice"));
	// The command takes the sender's name from the preferences, so it has to match the name alice
	// logged in with.
	preferences::set_login("alice");
	speaking_connection = alice.connection();
	const sides::send_data_scope send(&send_as_speaker);

	recording_chat chat;
	chat.do_speak("/msg bob hi  there");
	EXPECT_EQ(chat.lines, std::vector<std::string>{"*whisper to bob: hi  there"});
	// Other documents may arrive ahead of the whisper, so up to ten are read. An empty one means
	// that nothing more came, and ends the test.
	for(int i = 0; i < 10; ++i) {
		const config doc = bob.receive();
		ASSERT_FALSE(doc.empty()) << "no whisper came";
		if(const config* w = doc.child("whisper")) {
			EXPECT_EQ((*w)["sender"].str(), "alice");
			EXPECT_EQ((*w)["message"].str(), "hi  there");
			EXPECT_EQ((*w)["receiver"].str(), "bob");
			// Leaves at the first whisper, so the failure after the loop is reached only if ten
			// documents held none.
			return;
		}
	}
	ADD_FAILURE() << "no whisper among the documents";
}

// An administrator's /query <password> through a real korvaned: the server takes
// it, and neither the chat command's line nor the sent document's shows it.
TEST(chat_handler_server, a_query_reaches_the_server_but_not_the_log)
{
	korvane::test::prefs_sandbox prefs;
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", "max_messages=\"0\"\npasswd=\"s3cret-word\"\n"),
		dir.path());
	const korvane::test::client_network net;
	korvane::test::test_client alice(server.port());
	ASSERT_TRUE(alice.log_in("alice"));
	speaking_connection = alice.connection();
	const sides::send_data_scope send(&send_as_speaker);

	std::ostringstream log;
	// Both levels are raised for the capture and restored afterwards, so later tests log as
	// before.
	const int engine = lg::get_log_domain_severity("engine");
	const int network = lg::get_log_domain_severity("network");
	{
		const lg::output_scope to_string(log);
		lg::set_log_domain_severity("engine", 2);
		lg::set_log_domain_severity("network", 2);
		recording_chat chat;
		chat.do_speak("/query s3cret-word");
		// Waits for the document to go out while the capture and the raised levels are still in
		// force; otherwise its log line could be missed.
		korvane::test::wait_for_sends();
		lg::set_log_domain_severity("engine", engine);
		lg::set_log_domain_severity("network", network);
	}
	// These two checks show that both lines were logged at all. Without them, an empty log would
	// pass the search for the password.
	EXPECT_NE(log.str().find("cmd: 'query'"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("[query]"), std::string::npos) << log.str();
	// Searches for just the beginning of the password, so a shortened form of it in the log would
	// be found too.
	EXPECT_EQ(log.str().find("s3cret"), std::string::npos) << log.str();

	bool recognized = false;
	for(int i = 0; i < 10 && !recognized; ++i) {
		const config doc = alice.receive();
		ASSERT_FALSE(doc.empty()) << "no answer came";
		const config* m = doc.child("message");
		// A document without a [message] gives null and the loop reads on; the text has to match
		// the server's answer exactly.
		recognized = m != nullptr && (*m)["message"].str() == "You are now recognized as an administrator.";
	}
	EXPECT_TRUE(recognized);
}

} // namespace
