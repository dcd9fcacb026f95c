// What the turn processor sends: what can no longer be undone while the undo
// queue holds entries, everything once it is empty, nothing without a
// connection; and it empties the undo queue when it goes. A message of
// renames it may not take costs it one log line and keeps nothing.

#include "play/turn_processor.hpp"

#include "display/game_display.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "serialization/writer.hpp"
#include "sides/network_hooks.hpp"
#include "sides/team.hpp"
#include "support/scopes.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sent;

void record_sent(const config& cfg, int, bool)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	sent.push_back(out.str());
}

int connections = 0;

int connection_count()
{
	return connections;
}

class turn_processor_test : public korvane::test::single_play
{
protected:
	void SetUp() override
	{
		single_play::SetUp();
		sent.clear();
		connections = 1;
		auto& c = start_single(korvane::test::crossing_level());
		processor = std::make_unique<turn_processor>(korvane::test::core_unit_data().data, state, c.status(), c.gui(),
			c.map(), c.teams(), 1, c.units(), c.command_sender(), c.undos());
	}
	void TearDown() override
	{
		processor.reset();
		single_play::TearDown();
	}

	/** A move (undoable) and a chat line (not), recorded in that order. */
	static void record_move_and_chat()
	{
		recorder.add_movement(map_location(1, 3), map_location(2, 3));
		config chat;
		chat["description"] = "Aldric";
		chat["message"] = "hold";
		recorder.speak(chat);
	}
	void add_undo_entry()
	{
		single->undos().emplace_back(std::vector<map_location>{}, 0, 0, map_location(), -1,
			single->units().begin()->second);
	}

	sides::connection_count_scope count_{&connection_count};
	sides::send_data_scope send_{&record_sent};
	std::unique_ptr<turn_processor> processor;
};

TEST_F(turn_processor_test, while_something_can_be_undone_only_what_cannot_leaves)
{
	add_undo_entry();
	record_move_and_chat();
	processor->send_pending();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_NE(sent[0].find("[speak]"), std::string::npos);
	EXPECT_EQ(sent[0].find("[move]"), std::string::npos);

	// Emptied, the queue lets the move go too, once.
	single->undos().clear();
	processor->send_pending();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_NE(sent[1].find("[move]"), std::string::npos);
	EXPECT_EQ(sent[1].find("[speak]"), std::string::npos);
}

TEST_F(turn_processor_test, without_a_connection_sync_sends_nothing)
{
	record_move_and_chat();
	connections = 0;
	processor->sync_network();
	EXPECT_TRUE(sent.empty());
	connections = 1;
	processor->sync_network();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_NE(sent[0].find("[move]"), std::string::npos);
	EXPECT_NE(sent[0].find("[speak]"), std::string::npos);
}

TEST_F(turn_processor_test, going_empties_the_undo_queue)
{
	add_undo_entry();
	ASSERT_FALSE(single->undos().empty());
	EXPECT_EQ(processor->replay_error_event().name(), "network_replay_error");
	EXPECT_EQ(processor->host_transfer_event().name(), "host_transfer");
	processor.reset();
	EXPECT_TRUE(single->undos().empty());
}

TEST_F(turn_processor_test, a_message_of_renames_for_another_side_costs_one_log_line_and_keeps_nothing)
{
	// Side 2's player renames side 1's leader a hundred thousand times in one message, out of
	// turn: refused here as everywhere, none of it stays in the record or in memory.
	single->teams()[1].set_controller(team::team_info::NETWORK);
	const unit_map::const_iterator leader = find_leader(single->units(), 1);
	ASSERT_NE(leader, single->units().end());
	const std::string original = leader->second.user_description();
	config message;
	config& turn = message.add_child("turn");
	const int renames = 100000;
	for(int i = 0; i < renames; ++i) {
		config& command = turn.add_child("command");
		command["sender_sides"] = "2";
		config& rename = command.add_child("rename");
		leader->first.write(rename);
		rename["name"] = "Victim";
	}
	const std::size_t recorded = recorder.command_count();
	std::deque<config> backlog;
	// The first message leaves the node pools their free blocks (some MB); each one after it must
	// cost nothing more. The message itself, parsed, is about 90 MB.
	EXPECT_EQ(processor->process_network_data(message, 0, backlog, true), turn_processor::data_continue);
	korvane::test::captured_log captured;
	const std::size_t before = korvane::test::heap_in_use();
	for(int k = 0; k < 3; ++k) {
		EXPECT_EQ(processor->process_network_data(message, 0, backlog, true), turn_processor::data_continue);
	}
	const long long kept = static_cast<long long>(korvane::test::heap_in_use()) - static_cast<long long>(before);
	EXPECT_LT(kept, 4ll << 20) << "bytes kept by three more messages";
	EXPECT_EQ(recorder.command_count(), recorded);
	EXPECT_EQ(find_leader(single->units(), 1)->second.user_description(), original);
	const std::string logged = captured.str();
	std::size_t lines = 0;
	for(std::size_t at = logged.find("of a received turn"); at != std::string::npos;
		at = logged.find("of a received turn", at + 1)) {
		++lines;
	}
	EXPECT_EQ(lines, 3u) << logged.substr(0, 2000);
	EXPECT_NE(logged.find("refused 100000 commands of a received turn: rename for side 1 sent out of turn by side 2"),
		std::string::npos)
		<< logged.substr(0, 2000);
	EXPECT_LT(logged.size(), 3u * 600u) << "a short line a message";
}

} // namespace
