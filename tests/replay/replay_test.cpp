/*
 * Checks how a replay records commands, reads them back, takes them back and hands them on to
 * peers, saves and the chat log. Most tests build a stream with the recording methods or from
 * parsed text, do one operation, and compare a one-line summary of the commands along with the
 * position, the current command and the command bound for random draws. These marks must stay
 * right when commands are removed, copied or appended. Scope objects set the global switches, the
 * random source and the log capture for one test, and the save tests work in a sandbox directory.
 */
#include "replay/replay.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/savegame.hpp"
#include "support/kvl_text.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using korvane::test::switch_scope;

namespace {

/** Fresh numbers 1000, 1001, ... */
class counting_numbers
{
public:
	counting_numbers() : scope_([this] { return next_++; }) {}

private:
	// Declared before the scope so that it is initialised before the hook exists. The hook holds
	// this object's address, so the object must stay where it was built.
	int next_ = 1000;
	fresh_random_scope scope_;
};

class test_label : public label_writer
{
public:
	void write(config& cfg) const override
	{
		cfg["x"] = "3";
		cfg["y"] = "9";
		cfg["text"] = "Ford";
		cfg["team_name"] = "north";
		cfg["colour"] = "255,0,0";
	}
};

std::string kvl_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

config parsed(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

/** One word per command: its action tag ("-" for none), a rename with its hex, marks after a colon. */
std::string summary(const replay& r)
{
	std::string s;
	for(const config* cmd : r.command_list()) {
		// Draws and checksums are passed over, or a command with a draw written first would show
		// as "random". A command that holds nothing else stays "-".
		std::string word = "-";
		for(const auto& child : cmd->all_children()) {
			if(child.key != "random" && child.key != "checksum") {
				word = child.key;
				break;
			}
		}
		if(const config* rename = cmd->child("rename")) {
			word += "@" + (*rename)["x"].str() + "," + (*rename)["y"].str();
		}
		if((*cmd)["sent"] == "yes") {
			word += ":sent";
		}
		s += (s.empty() ? "" : " ") + word;
	}
	return s;
}

// One row of the command format per call, each followed by one draw, so the
// golden stream also shows which command every number lands on.
TEST(replay_format, golden_command_per_row)
{
	switch_scope checksums(game_config::checksum_debug, false);
	counting_numbers numbers;
	replay r;
	// From here the free get_random() draws through r, which writes each number into the command
	// bound at that moment. The numbers count up from 1000, so the text shows the order of the
	// draws too.
	random_source_scope installed(&r);
	config message;
	message["description"] = "Arvel";
	message["message"] = "ready?";
	message["side"] = "2";
	message["team_name"] = "south";
	const test_label label;

	r.add_start();
	get_random();
	r.speak(message); // not bound: the draw lands on [start]
	get_random();
	r.add_label(&label);
	r.add_clear_labels("north");
	r.add_rename("Tamsin", map_location(1, 2));
	get_random();
	r.end_turn();
	get_random();
	r.add_recruit(3, map_location(4, 6));
	get_random();
	r.add_recall(0, map_location(0, 0));
	r.add_disband(2);
	r.add_countdown_update(-250, 2);
	r.add_movement(map_location(2, 3), map_location(2, 4));
	get_random();
	r.add_attack(map_location(2, 4), map_location(3, 4), 1, -1);
	get_random();
	get_random();
	// Three kinds of location in a row, the null one, one with x at -1 and the origin, so that the
	// fixture pins how each is written.
	r.add_event("siege bell", map_location::null_location);
	r.add_event("gate", map_location(-1, 5));
	r.add_event("corner", map_location(0, 0));
	get_random();
	r.add_advancement(map_location(3, 4)); // not bound: the draw lands on [fire_event] corner
	get_random();
	r.add_choice(1);
	r.add_text_input("Fenwick");
	r.add_random_number("7");
	r.add_checksum_check(map_location(3, 4)); // checksums off: nothing
	r.add_value("choose", -2);
	r.add_location_pair("move", map_location(5, 5), map_location(5, 6));

	// Recording keeps the position at the end, so a command just recorded is not read back as the
	// next one to play.
	EXPECT_EQ(r.get_position(), r.command_count());
	EXPECT_TRUE(r.at_end());
	const std::string text = kvl_text(r.get_commands());
	const std::string path = std::string(KORVANE_FIXTURES_DIR) + "/replay/commands.kvl";
	// With the variable set, the fixture is rewritten from this run before it is read, so the
	// comparison below then holds by construction. Judge such a change by the fixture's diff.
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(path) << text;
	}
	EXPECT_EQ(text, korvane::test::slurp(path));
	// The stream reads back as it was written.
	EXPECT_EQ(parsed(text), r.get_commands());
}

TEST(replay_format, message_locations_follow_speak_commands)
{
	replay r;
	r.add_start();
	r.speak(config());
	r.add_movement(map_location(0, 0), map_location(0, 1));
	r.speak(config());
	// The entries are indexes into the command list: start 0, speak 1, move 2, speak 3.
	EXPECT_EQ(r.get_message_locations(), (std::vector<int>{1, 3}));
}

TEST(replay, position_and_next_command)
{
	replay r;
	EXPECT_TRUE(r.is_empty());
	EXPECT_TRUE(r.at_end());
	EXPECT_EQ(r.next_command(), nullptr);
	r.add_start();
	EXPECT_EQ(r.get_position(), 1u);
	EXPECT_TRUE(r.at_end());
	r.end_turn();
	r.end_turn();
	// After recording, the current command is the last one recorded, here index 2 of three.
	EXPECT_EQ(r.get_current(), r.command_list()[2]);

	r.rewind();
	EXPECT_FALSE(r.at_end());
	// The progress line is logged at info level, so the level of the "replay" domain is raised
	// before the commands are read. It counts from one: the command at index 2 of three shows as
	// 3/3.
	korvane::test::severity_scope info("replay", 2);
	korvane::test::captured_log log;
	EXPECT_EQ(r.next_command(), r.command_list()[0]);
	EXPECT_EQ(r.command(), r.command_list()[0]);
	EXPECT_EQ(r.next_command(), r.command_list()[1]);
	EXPECT_EQ(r.next_command(), r.command_list()[2]);
	EXPECT_NE(log.str().find("info replay: up to replay action 3/3\n"), std::string::npos) << log.str();
	// Reading past the end answers null but keeps the last command as the current one, unlike
	// seek_end() further down, which clears both the current and the bound command.
	EXPECT_EQ(r.next_command(), nullptr);
	EXPECT_EQ(r.get_current(), r.command_list()[2]);

	EXPECT_EQ(r.step_back(), 2u);
	EXPECT_EQ(r.next_command(), r.command_list()[2]);
	r.rewind();
	// At the start there is nothing to step back over, and the unsigned position must stay at 0
	// rather than wrap round.
	EXPECT_EQ(r.step_back(), 0u);
	r.seek_end();
	EXPECT_EQ(r.get_position(), 3u);
	EXPECT_EQ(r.get_current(), nullptr);
	EXPECT_EQ(r.command(), nullptr);
}

TEST(replay, from_a_saved_node_and_reset)
{
	const config saved = parsed("[command]\n[start]\n[/start]\n[/command]\n[command]\n[end_turn]\n[/end_turn]\n"
								"[/command]\n");
	replay r(saved);
	EXPECT_EQ(r.command_count(), 2u);
	// Loading does not count as reading: the position is 0 and no command is current or bound
	// until the first next_command().
	EXPECT_EQ(r.get_position(), 0u);
	EXPECT_EQ(r.get_current(), nullptr);
	EXPECT_EQ(r.command(), nullptr);
	r.set_save_info_completion("running");
	r.set_skip(true);
	// Reading one command and adding a chat gives reset() a position, a current command and a
	// message location to clear.
	r.next_command();
	r.speak(config());
	r.reset();
	EXPECT_TRUE(r.is_empty());
	EXPECT_EQ(r.get_position(), 0u);
	EXPECT_EQ(r.get_current(), nullptr);
	EXPECT_EQ(r.command(), nullptr);
	EXPECT_FALSE(r.is_skipping());
	EXPECT_TRUE(r.get_message_locations().empty());
	// The save information is the one thing checked here that reset() leaves alone.
	EXPECT_EQ(r.get_save_state().completion, "running");
}

TEST(replay, ensure_random_context)
{
	counting_numbers numbers;
	replay r;
	r.ensure_random_context(); // empty: nothing to bind, nothing recorded
	EXPECT_EQ(r.command(), nullptr);
	EXPECT_TRUE(r.is_empty());

	replay loaded(parsed("[command]\n[start]\n[/start]\n[/command]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n"));
	// With commands still unread, the one at the position is bound and nothing is recorded.
	loaded.ensure_random_context();
	EXPECT_EQ(loaded.command(), loaded.command_list()[0]);
	loaded.seek_end();
	// At the end there is no command left to bind, so an empty one is recorded to carry the draws
	// and the count goes from 2 to 3.
	loaded.ensure_random_context();
	ASSERT_EQ(loaded.command_count(), 3u);
	EXPECT_EQ(loaded.command(), loaded.command_list()[2]);
	EXPECT_TRUE(loaded.command_list()[2]->empty());
	loaded.ensure_random_context(); // bound already
	EXPECT_EQ(loaded.command_count(), 3u);
}

TEST(replay, copies_bind_their_own_commands)
{
	counting_numbers numbers;
	replay a;
	a.add_start();
	a.add_movement(map_location(0, 0), map_location(0, 1));
	a.get_random();
	replay b(a);
	replay c;
	c = a;
	// The copy must point into its own command list. If it kept the original's pointer, the draw
	// below would land in a's move and the pointer would dangle once a is gone.
	EXPECT_EQ(b.command(), b.command_list()[1]);
	EXPECT_EQ(c.get_current(), c.command_list()[1]);
	b.get_random();
	EXPECT_EQ(a.command_list()[1]->get_children("random").size(), 1u);
	EXPECT_EQ(b.command_list()[1]->get_children("random").size(), 2u);
	// The copy goes on where the original stood: its next draw is a new one.
	EXPECT_EQ(b.command_list()[1]->get_children("random")[1]->get_attribute("value").str(), "1001");
	// Self-assignment must not free the commands before they are copied, and must leave the bound
	// command pointing into the list that is kept.
	c = c;
	EXPECT_EQ(c.command(), c.command_list()[1]);
}

// Undo: a stream, one undo, the stream afterwards.
struct undo_case
{
	const char* name;
	void (*record)(replay&);
	// Compared before the undo, so a row whose recording went wrong fails there and not with a
	// puzzling result afterwards.
	const char* before;
	const char* after;
};

// The move ends at (1, 1), which the summary shows as 2,2. Its undo sends the rename of that unit
// back to the source (0, 0), shown as 1,1, while the rename at (4, 4) belongs to another unit and
// stays at 5,5.
void record_move_rename_speak(replay& r)
{
	r.add_movement(map_location(0, 0), map_location(1, 1));
	r.add_rename("Tamsin", map_location(1, 1));
	r.add_rename("Other", map_location(4, 4));
	r.speak(config());
}

// Undoing the recruit leaves no unit at (2, 2), so both renames there must go, also the one
// recorded after the rename of the unit at (4, 4).
void record_recruit_rename(replay& r)
{
	r.add_recruit(0, map_location(2, 2));
	r.add_rename("Tamsin", map_location(2, 2));
	r.add_rename("Other", map_location(4, 4));
	r.add_rename("Again", map_location(2, 2));
}

void record_recall_rename_speak(replay& r)
{
	r.add_recall(1, map_location(2, 2));
	r.add_rename("Tamsin", map_location(2, 2));
	r.speak(config());
}

// The undo finds nothing to take in a chat, a clearing of labels and a move that was appended as
// already sent, and the stream stays whole.
void record_nothing_undoable(replay& r)
{
	r.speak(config());
	r.add_clear_labels("north");
	r.append_commands(parsed("[command]\n[move]\n[/move]\n[/command]\n"), replay::append_sent);
}

void record_recruit_with_checksum(replay& r)
{
	r.add_movement(map_location(0, 0), map_location(0, 1));
	r.add_recruit(0, map_location(2, 2));
	// The check is the last command, but the undo must reach past it to the recruit and drop the
	// two together. The move before them is an action of its own and stays.
	r.add_command(true).add_child("checksum"); // what add_checksum_check records
}

// The choice, the text, the random number and the empty context were recorded as results of the
// move, so they cannot stand without it. The chat among them stays, and so does the end_turn
// before the move.
void record_move_with_event_answers(replay& r)
{
	r.end_turn();
	r.add_movement(map_location(0, 0), map_location(0, 1));
	r.add_choice(1);
	r.speak(config());
	r.add_text_input("yes");
	r.add_random_number("4");
	r.add_command(true); // a random context
}

// There is no action before these answers for an undo to take, so they stay where they are.
void record_answers_only(replay& r)
{
	r.speak(config());
	r.add_choice(0);
	r.add_random_number("4");
}

// One undo passes over the attack, whose mark is a plain "no", and takes the recruit, whose mark
// is empty. The move stays because an undo takes a single action.
void record_other_undo_values(replay& r)
{
	r.append_commands(parsed("[command]\nundo=No\n[move]\n[/move]\n[/command]\n"
							 "[command]\nundo=\"\"\n[recruit]\n[/recruit]\n[/command]\n"
							 "[command]\nundo=no\nsent=yes\n[attack]\n[/attack]\n[/command]\n"),
		replay::append_plain);
}

void record_translatable_mark(replay& r)
{
	r.add_movement(map_location(0, 0), map_location(0, 1));
	r.add_disband(0);
	// A translatable "no" is not the plain mark.
	(*r.command_list().back())["undo"] = translatable_string("no", "korvane");
}

const undo_case undo_cases[] = {
	{"a rename follows its unit back", record_move_rename_speak, "move rename@2,2 rename@5,5 speak",
		"rename@1,1 rename@5,5 speak"},
	{"renames of a recruit go with it", record_recruit_rename, "recruit rename@3,3 rename@5,5 rename@3,3",
		"rename@5,5"},
	{"renames of a recall go with it", record_recall_rename_speak, "recall rename@3,3 speak", "speak"},
	{"nothing undoable", record_nothing_undoable, "speak clear_labels move:sent", "speak clear_labels move:sent"},
	{"a checksum check goes with its recruit", record_recruit_with_checksum, "move recruit -", "move"},
	{"event answers go with their move", record_move_with_event_answers,
		"end_turn move choose speak input random_number -", "end_turn speak"},
	{"answers are never undone alone", record_answers_only, "speak choose random_number", "speak choose random_number"},
	{"other undo values are undoable", record_other_undo_values, "move recruit attack:sent", "move attack:sent"},
	{"a translatable mark is no mark", record_translatable_mark, "move disband", "move"},
};

TEST(replay_undo, table)
{
	switch_scope checksums(game_config::checksum_debug, false);
	for(const undo_case& c : undo_cases) {
		SCOPED_TRACE(c.name);
		replay r;
		c.record(r);
		ASSERT_EQ(summary(r), c.before);
		// An undo drops the current and the bound command but leaves the position number alone. In
		// the first row it is still 4 when three commands are left.
		const unsigned position = r.get_position();
		r.undo();
		EXPECT_EQ(summary(r), c.after);
		EXPECT_EQ(r.get_current(), nullptr);
		EXPECT_EQ(r.command(), nullptr);
		EXPECT_EQ(r.get_position(), position);
	}
}

TEST(replay_undo, message_locations_move_down)
{
	replay r;
	r.add_movement(map_location(0, 0), map_location(0, 1));
	r.speak(config());
	r.add_movement(map_location(0, 1), map_location(0, 2));
	r.speak(config());
	r.undo();
	// Commands are move 0, speak 1, move 2, speak 3. Taking out index 2 pulls the second chat from
	// 3 to 2; taking out index 0 then pulls both down by one.
	EXPECT_EQ(r.get_message_locations(), (std::vector<int>{1, 2}));
	r.undo();
	EXPECT_EQ(r.get_message_locations(), (std::vector<int>{0, 1}));
	EXPECT_EQ(summary(r), "speak speak");

	// A removed chat message leaves the list.
	replay s;
	s.append_commands(parsed("[command]\n[speak]\n[/speak]\n[/command]\n[command]\n[speak]\n[/speak]\n[/command]\n"),
		replay::append_plain);
	s.remove_command(0);
	EXPECT_EQ(s.get_message_locations(), (std::vector<int>{0}));
	s.remove_command(5); // no such command: nothing changes
	EXPECT_EQ(s.command_count(), 1u);
}

TEST(replay_undo, many_commands_leave_in_one_pass_with_their_marks_kept_right)
{
	// speak move speak end_turn speak label, beside what is no command; read up to the
	// end_turn (the current command), the random context bound to the label.
	const std::string kvl = "keep=yes\n[command]\n[speak]\n[/speak]\n[/command]\n[command]\n[move]\n[/move]\n"
							"[/command]\n[other]\n[/other]\n[command]\n[speak]\n[/speak]\n[/command]\n"
							"[command]\n[end_turn]\n[/end_turn]\n[/command]\n[command]\n[speak]\n[/speak]\n"
							"[/command]\n[command]\n[label]\n[/label]\n[/command]\n";
	struct row
	{
		std::vector<unsigned> removed;
		std::string after;
		std::vector<int> messages;
		unsigned position;
		bool current_kept, bound_kept;
	};
	// The position drops by the number of removed commands that lay before it, and a mark on a
	// removed command becomes null. In the second row indexes 2 and 5 go and 9 is ignored: only
	// index 2 lies before position 4, so it becomes 3, and the label takes the binding with it.
	const std::vector<row> rows = {
		{{}, "speak move speak end_turn speak label", {0, 2}, 4, true, true},
		// Out of order, repeated and out of range indexes are taken as one set.
		{{5, 2, 9, 2}, "speak move end_turn speak", {0}, 3, true, false},
		{{0, 1, 3}, "speak speak label", {0}, 1, false, true},
		{{0, 1, 2, 3, 4, 5}, "", {}, 0, false, false},
	};
	for(const row& c : rows) {
		SCOPED_TRACE(c.after);
		replay r(parsed(kvl));
		// Reading does not note chats by itself, so the loop does it for the ones at 0 and 2. The
		// fourth read makes the end_turn current.
		for(int k = 0; k < 4; ++k) {
			if(r.next_command()->child("speak") != nullptr) {
				r.add_message_location();
			}
		}
		r.set_command(r.command_list()[5]);
		r.remove_commands(c.removed);
		EXPECT_EQ(summary(r), c.after);
		EXPECT_EQ(r.get_message_locations(), c.messages);
		EXPECT_EQ(r.get_position(), c.position);
		ASSERT_EQ(r.get_current() != nullptr, c.current_kept);
		if(c.current_kept) {
			EXPECT_NE(r.get_current()->child("end_turn"), nullptr);
		}
		ASSERT_EQ(r.command() != nullptr, c.bound_kept);
		if(c.bound_kept) {
			EXPECT_NE(r.command()->child("label"), nullptr);
		}
		// Removal counts and touches [command] children alone; the attribute and the [other] child
		// beside them must come through.
		EXPECT_EQ(r.get_commands()["keep"].str(), "yes");
		EXPECT_EQ(r.get_commands().get_children("other").size(), 1u);
	}
}

TEST(replay, unsent_commands_in_both_modes)
{
	replay r;
	r.add_movement(map_location(0, 0), map_location(0, 1));
	r.speak(config());
	r.add_clear_labels("north");
	// This label carries both the undo mark and the sent mark, so neither mode may return it.
	r.append_commands(parsed("[command]\nundo=no\n[label]\n[/label]\n[/command]\n"), replay::append_sent);
	r.add_attack(map_location(0, 1), map_location(0, 2), 0, 0);
	const int n = static_cast<int>(r.command_count());

	EXPECT_EQ(summary(replay(r.get_unsent_commands(0, n, replay::unsent_all))), "move speak clear_labels attack");
	// The range is half open: 1 to 3 gives the commands at 1 and 2. The call before it returned
	// them as well, since unsent_all marks nothing.
	EXPECT_EQ(summary(replay(r.get_unsent_commands(1, 3, replay::unsent_all))), "speak clear_labels");
	EXPECT_EQ(summary(replay(r.get_unsent_commands(3, 1, replay::unsent_all))), "");

	// Bounds outside the list are cut to it. Unlike unsent_all, this mode marks the commands it
	// returns as sent in the stream itself, so it is not a plain query.
	const config non_undoable = r.get_unsent_commands(-3, n + 10, replay::unsent_non_undoable);
	EXPECT_EQ(summary(replay(non_undoable)), "speak clear_labels");
	EXPECT_TRUE(non_undoable.child("command")->get_attribute("sent").empty()); // the copy carries no mark
	EXPECT_EQ(summary(r), "move speak:sent clear_labels:sent label:sent attack");
	EXPECT_EQ(summary(replay(r.get_unsent_commands(0, n, replay::unsent_non_undoable))), "");
	// What the other mode marked is left out here too, which is how a chat sent early is kept from
	// going out twice.
	EXPECT_EQ(summary(replay(r.get_unsent_commands(0, n, replay::unsent_all))), "move attack");
}

TEST(replay, append_commands_with_a_speak_in_the_middle)
{
	const config turn = parsed("[command]\n[move]\n[/move]\n[/command]\n[command]\n[speak]\n[/speak]\n[/command]\n"
							   "[command]\n[attack]\n[/attack]\n[/command]\n");
	for(const auto mode : {replay::append_plain, replay::append_sent}) {
		replay r;
		r.add_start();
		r.append_commands(turn, mode);
		EXPECT_EQ(r.command_count(), 4u);
		EXPECT_EQ(r.get_position(), 3u); // just past the [speak]; the [attack] lies beyond
		// The [start] is at 0 and the appended [move] at 1, so the [speak] is noted at 2.
		EXPECT_EQ(r.get_message_locations(), (std::vector<int>{2}));
		EXPECT_EQ(summary(r),
			mode == replay::append_sent ? "start move:sent speak:sent attack:sent" : "start move speak attack");
	}
	replay r;
	r.append_commands(parsed("[command]\n[move]\n[/move]\n[/command]\n"), replay::append_plain);
	// No [speak] was appended, so the position has not moved, unlike after recording a command.
	EXPECT_EQ(r.get_position(), 0u);
	r.append_commands(r.get_commands(), replay::append_plain); // its own list: read before it grows
	EXPECT_EQ(summary(r), "move move");
}

TEST(replay, throw_error_logs_remembers_and_throws_unless_ignored)
{
	korvane::test::captured_log log;
	{
		// Each block sets the switch for itself, and the log is checked after both, because an
		// error must be logged whether or not it is thrown.
		switch_scope ignore(game_config::ignore_replay_errors, false);
		try {
			replay::throw_error("bad move\n");
			FAIL() << "no error thrown";
		} catch(const replay::error& e) {
			EXPECT_EQ(e.message, "bad move\n");
		}
	}
	{
		switch_scope ignore(game_config::ignore_replay_errors, true);
		// When errors are ignored the call returns, so the caller goes on; the text is still kept
		// for later in last_error_text.
		replay::throw_error("second\n");
		EXPECT_EQ(replay::last_error_text, "second\n");
	}
	EXPECT_NE(log.str().find("error replay: bad move\n"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("error replay: second\n"), std::string::npos) << log.str();
}

TEST(replay, replay_source_scope_publishes_the_replay_played)
{
	// Outside any scope the pointer is null, as checked at the end, and get_replay_source() falls
	// back to the recorder.
	EXPECT_EQ(&get_replay_source(), &recorder);
	replay outer, inner;
	{
		replay_source_scope a(outer);
		{
			replay_source_scope b(inner);
			EXPECT_EQ(&get_replay_source(), &inner);
		}
		// The end of the inner scope must bring back the outer replay, not null, or nested
		// playback would go on with the recorder.
		EXPECT_EQ(&get_replay_source(), &outer);
	}
	EXPECT_EQ(replay_source, nullptr);
}

TEST(replay_death, a_label_is_required)
{
	replay r;
	// The call runs in a child process, and the text is matched as a pattern against what that
	// process writes to stderr.
	EXPECT_DEATH(r.add_label(nullptr), "Assertion failed: label");
}

// Without a team the attribute is left out altogether, which makes the line public: <name> for
// everyone. With one it shows as *name*, to viewers of that team only.
config chat(const std::string& speaker, const std::string& text, const std::string& team = std::string())
{
	config c;
	c["description"] = speaker;
	c["message"] = text;
	c["side"] = "1";
	if(!team.empty()) {
		c["team_name"] = team;
	}
	return c;
}

TEST(chat_log, lines_by_team_and_built_twice)
{
	const struct
	{
		const char* viewer;
		const char* log;
	} cases[] = {
		{"north", "<Maren> over the ford\n*Maren* keep low\n<Oswy> seen\n"},
		{"south", "<Maren> over the ford\n*Tavy* flank them\n<Oswy> seen\n"},
		{"observer", "<Maren> over the ford\n<Oswy> seen\n"},
	};
	for(const auto& c : cases) {
		replay r;
		r.add_movement(map_location(1, 1), map_location(1, 2));
		r.speak(chat("Maren", "over the ford"));
		r.speak(chat("Maren", "keep low", "north"));
		config received;
		received.add_child("command").add_child("speak", chat("Tavy", "flank them", "south"));
		r.append_commands(received, replay::append_sent);
		r.speak(chat("Oswy", "seen"));
		EXPECT_EQ(r.build_chat_log(c.viewer), c.log) << c.viewer;
		// Building uses up the noted locations and keeps the finished lines, so the second build
		// must answer from those and not come out empty or doubled.
		EXPECT_TRUE(r.get_message_locations().empty());
		EXPECT_EQ(r.build_chat_log(c.viewer), c.log) << c.viewer << ": built again";

		// New lines add to the log; a reset empties it.
		r.speak(chat("Brisk", "late"));
		EXPECT_EQ(r.build_chat_log(c.viewer), std::string(c.log) + "<Brisk> late\n");
		r.reset();
		EXPECT_EQ(r.build_chat_log(c.viewer), "");
	}
}

TEST(chat_log, an_entry_without_speak_writes_nothing)
{
	std::ostringstream out;
	// A null entry is allowed and writes nothing, so a caller need not check child("speak") first.
	replay::add_chat_log_entry(nullptr, out, "north");
	EXPECT_EQ(out.str(), "");
}

class replay_save_test : public ::testing::Test
{
protected:
	// Runs before the members are destroyed, so the preference is cleared while the sandbox still
	// stands.
	void TearDown() override { preferences::clear("compress_saves"); }
	std::string saves() const { return box.dir().path() + "/userdata/saves/"; }

	korvane::test::prefs_sandbox box;
	save_index_scope index;
	korvane::test::cerr_capture err;
};

TEST_F(replay_save_test, named_by_the_label_with_and_without_compression)
{
	replay r;
	r.add_start();
	r.add_movement(map_location(2, 3), map_location(2, 4));
	r.end_turn();
	const config snapshot = korvane::test::parse("turn_at=3\nrandom_calls=4\n");
	const config start = korvane::test::parse("map_data=\"Gg\"\n");

	// The two passes use different labels because they share one directory; a file left by the
	// first would spoil the check that the other form is absent.
	for(const bool compressed : {true, false}) {
		preferences::set("compress_saves", compressed ? "yes" : "no");
		const std::string label = compressed ? "Ford Replay" : "Ford Replay plain";
		r.save_game(label, snapshot, start);
		// Spaces in the label become underscores and compression adds ".gz": "Ford Replay" is
		// stored as "Ford_Replay.gz".
		const std::string file = saves() + (compressed ? "Ford_Replay.gz" : "Ford_Replay_plain");
		ASSERT_TRUE(file_exists(file)) << file;
		EXPECT_FALSE(file_exists(saves() + (compressed ? "Ford_Replay" : "Ford_Replay_plain.gz")));

		config saved;
		// Read back by the label with its space, so the reader has to turn it into a file name the
		// same way as the writer.
		read_save_file(compressed ? label + ".gz" : label, saved);
		EXPECT_EQ(saved["label"].str(), label);
		ASSERT_NE(saved.child("replay"), nullptr);
		EXPECT_EQ(*saved.child("replay"), r.get_commands());
		EXPECT_EQ(*saved.child("snapshot"), snapshot);
		EXPECT_EQ(*saved.child("replay_start"), start);
		EXPECT_NE(saved.child("statistics"), nullptr);
		// The commands and the snapshot are put into the save state for writing and must not stay
		// in it afterwards.
		EXPECT_TRUE(r.get_save_state().replay_data.empty());
		EXPECT_TRUE(r.get_save_state().snapshot.empty());
	}

	// Without the commands the [replay] is there, empty.
	r.save_game("No Commands", snapshot, start, false);
	config saved;
	read_save_file("No Commands", saved);
	ASSERT_NE(saved.child("replay"), nullptr);
	EXPECT_TRUE(saved.child("replay")->empty());
}

TEST_F(replay_save_test, a_label_that_leaves_the_saves_directory_is_refused)
{
	// With compression on, an escaped file would end in ".gz" and the checks for the plain names
	// below would miss it.
	preferences::set("compress_saves", "no");
	replay r;
	r.add_start();
	// A step up, a subdirectory, the parent itself, an absolute path and an empty name are each
	// refused with an exception.
	for(const char* label : {"../escaped", "sub/dir", "..", "/tmp/abs", ""}) {
		EXPECT_THROW(r.save_game(label, config(), config()), game::save_game_failed) << label;
	}
	EXPECT_FALSE(file_exists(box.dir().path() + "/userdata/escaped"));
	EXPECT_FALSE(file_exists(box.dir().path() + "/userdata/saves/sub/dir"));
}

} // namespace
