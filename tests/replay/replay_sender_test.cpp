/*
 * Runs a replay_sender over a real replay with a fake transport, and checks which commands leave,
 * in what order, and where the first-unsent mark stands afterwards. The fixture installs two
 * hooks: one answers the connection count, the other stores each message in a namespace-level
 * vector. A test records commands, calls the sender, then decodes the stored messages and compares
 * them.
 */
#include "replay/replay_sender.hpp"

#include "base/config.hpp"
#include "replay/replay.hpp"
#include "sides/network_hooks.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

/** What the fake transport was handed. */
struct sent_message
{
	config cfg;
	int connection;
	bool gzipped;
};
std::vector<sent_message> sent;
int open_connections = 1;

int fake_count()
{
	return open_connections;
}

void fake_send(const config& cfg, int connection, bool gzipped)
{
	sent.push_back({cfg, connection, gzipped});
}

class replay_sender_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The hooks use globals that outlive a test, so a message left from one test would upset
		// the counts of the next.
		sent.clear();
		open_connections = 1;
	}

	/** The moves recorded in the commands of one sent [turn], as their source x (0-based). */
	static std::vector<std::string> sources_of(const sent_message& m)
	{
		std::vector<std::string> res;
		const config* turn = m.cfg.child("turn");
		EXPECT_NE(turn, nullptr);
		if(turn == nullptr) {
			return res;
		}
		for(const config* cmd : turn->get_children("command")) {
			if(const config* move = cmd->child("move")) {
				// The x is as written in the config, one above that of the map_location: a move
				// from (20, 0) gives "21".
				res.push_back((*move->child("source"))["x"].str());
			} else if(const config* speak = cmd->child("speak")) {
				res.push_back("speak:" + (*speak)["message"].str());
			}
		}
		return res;
	}

	replay stream;
	// A sender local to a test body dies before these members, so the send from its destructor
	// still finds the hook in place.
	sides::connection_count_scope count{&fake_count};
	sides::send_data_scope send{&fake_send};
};

TEST_F(replay_sender_test, non_undoable_commands_go_first_and_the_rest_with_send_all)
{
	for(int i = 0; i < 10; ++i) {
		stream.add_movement(map_location(i, 0), map_location(i, 1));
	}
	// The sender starts its mark at the end of the stream, so the ten moves recorded before it are
	// not sent.
	replay_sender sender(stream);
	EXPECT_EQ(sender.first_unsent(), 10);

	config chat;
	chat["message"] = "hold the ford";
	stream.speak(chat);
	stream.add_movement(map_location(20, 0), map_location(20, 1));
	stream.add_movement(map_location(21, 0), map_location(21, 1));

	sender.send_non_undoable();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].connection, 0);
	EXPECT_TRUE(sent[0].gzipped);
	EXPECT_EQ(sources_of(sent[0]), (std::vector<std::string>{"speak:hold the ford"}));
	// The mark stays at 10 although the chat at index 10 has gone; its "sent" attribute is what
	// keeps it out of the next message.
	EXPECT_EQ(sender.first_unsent(), 10);
	EXPECT_EQ((*stream.command_list()[10])["sent"].str(), "yes");

	sender.send_all();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sources_of(sent[1]), (std::vector<std::string>{"21", "22"}));
	EXPECT_EQ(sender.first_unsent(), 13);

	// Nothing new: no message, and the mark stays at the end.
	sender.send_all();
	sender.send_non_undoable();
	EXPECT_EQ(sent.size(), 2u);
	EXPECT_EQ(sender.first_unsent(), 13);
}

TEST_F(replay_sender_test, received_commands_never_go_back)
{
	replay_sender sender(stream);
	config peer_turn;
	config& cmd = peer_turn.add_child("command");
	config& move = cmd.add_child("move");
	map_location(3, 3).write(move.add_child("source"));
	map_location(3, 4).write(move.add_child("destination"));
	config& talk = peer_turn.add_child("command");
	talk["undo"] = "no";
	talk.add_child("speak")["message"] = "theirs";
	// Appended as already sent, so both commands are passed over, yet the mark still ends up past
	// them, at 2.
	stream.append_commands(peer_turn, replay::append_sent);

	sender.send_non_undoable();
	sender.send_all();
	EXPECT_TRUE(sent.empty());
	EXPECT_EQ(sender.first_unsent(), 2);

	stream.add_movement(map_location(5, 5), map_location(5, 6));
	sender.send_all();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sources_of(sent[0]), (std::vector<std::string>{"6"}));
}

TEST_F(replay_sender_test, without_a_connection_the_commands_wait)
{
	replay_sender sender(stream);
	open_connections = 0;
	stream.add_movement(map_location(1, 1), map_location(1, 2));
	config chat;
	chat["message"] = "anyone there";
	stream.speak(chat);
	sender.send_non_undoable();
	sender.send_all();
	// With no connection the sender neither marks a command nor moves on; otherwise the commands
	// would be missing from the message sent later.
	EXPECT_TRUE(sent.empty());
	EXPECT_EQ(sender.first_unsent(), 0);
	EXPECT_EQ((*stream.command_list()[1])["sent"].str(), "");

	open_connections = 2;
	sender.send_all();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sources_of(sent[0]), (std::vector<std::string>{"2", "speak:anyone there"}));
}

TEST_F(replay_sender_test, the_destructor_sends_the_rest_also_during_an_exception)
{
	// The sender is destroyed during stack unwinding, before the handler runs, so its message is
	// there once the catch is left.
	try {
		replay_sender sender(stream);
		stream.add_movement(map_location(7, 7), map_location(7, 8));
		throw std::runtime_error("the scenario ended");
	} catch(const std::runtime_error&) {
	}
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sources_of(sent[0]), (std::vector<std::string>{"8"}));
}

TEST(send_data_hook, does_nothing_without_a_sender)
{
	EXPECT_EQ(sides::connection_count(), 0);
	sides::send_data(config(), 0, true); // no hook: nothing to crash on
}

} // namespace
