/*
 * Plays hand-written command streams on a small board and checks what each command changes, which
 * error it raises and what stays in the stream. The fixture offers three ways in: as the
 * recorder's own stream, as a received turn, and as a turn from the network, where unfitting
 * commands are refused, dropped from the replay and logged in one line instead of raising an
 * error. Both the recorder and the board's scopes are global state, so SetUp renews them, and
 * tests that loop over cases call it again by hand. The last two tests play a whole game through
 * the turn loop and replay its stream, once with side 2's turn handed over as a peer's.
 */
#include "replay/replay_interpreter.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "replay/replay.hpp"
#include "rules/end_level_exception.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "support/event_fixture.hpp"
#include "support/four_turns.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_animator.hpp"
#include "support/recording_display.hpp"
#include "support/replay_board.hpp"
#include "support/scopes.hpp"
#include "support/turn_driver.hpp"
#include "support/unit_snapshot.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::test::replay_board;

/** The engine's display that also keeps labels and update locks. */
class label_display : public korvane::test::recording_display
{
public:
	struct label
	{
		map_location loc;
		std::string text, team_name, colour;
	};
	void set_label(const map_location& loc, const std::string& text, const std::string& team_name,
		const std::string& colour) override
	{
		labels.push_back({loc, text, team_name, colour});
	}
	void clear_labels(const std::string& team_name) override { cleared.push_back(team_name); }
	// Locks are counted, so a lock that is not released leaves a number above 0. The highest count
	// is kept too, since after a balanced run locks alone could not tell whether updates were ever
	// locked.
	void lock_updates(bool lock) override
	{
		locks += lock ? 1 : -1;
		max_locks = std::max(max_locks, locks);
	}
	bool update_locked() const override { return locks > 0; }
	int viewing_side() const override { return viewing; }

	// Labels, cleared teams and chat pile up over the life of the display. SetUp does not empty
	// them, so tests with several cases clear them between runs.
	std::vector<label> labels;
	std::vector<std::string> cleared;
	int locks = 0;
	int max_locks = 0;
	int viewing = 0;
};

/** Replay errors ignored (true) or thrown for a scope. */
struct ignore_errors_scope : korvane::test::switch_scope
{
	explicit ignore_errors_scope(bool on) : switch_scope(game_config::ignore_replay_errors, on) {}
};

/** A stream of the [command]s in @a commands_kvl. */
replay stream(const std::string& commands_kvl)
{
	return replay(korvane::test::parse(commands_kvl));
}

// Wraps a body in one [command]. An empty body gives a command without any action, which the
// interpreter passes over without an error.
std::string cmd(const std::string& body)
{
	return "[command]\n" + body + "[/command]\n";
}

// Stream coordinates count from 1 and map_location from 0, so x=3, y=1 is map_location(2, 0). The
// value is an index into the side's recruits, not a unit type.
replay recruit_stream()
{
	return stream("[command]\n[recruit]\nvalue=0\nx=3\ny=1\n[/recruit]\n[/command]\n");
}

// Members are destroyed in reverse order: the board goes before the display it was given a pointer
// to. Replay errors are thrown unless a test opens its own ignore_errors_scope, which hides this
// one until it ends.
struct interpreter_test : ::testing::Test
{
	label_display display;
	std::unique_ptr<replay_board> board;
	ignore_errors_scope errors{false};

	void SetUp() override
	{
		// The recorder and the last error text outlive a test, so leftovers of an earlier one
		// would show up in positions, counts and messages here.
		recorder.reset();
		replay::last_error_text.clear();
		// The old board's scopes must be gone before the new one installs its own.
		board.reset();
		// Both events append their text to the variable log, each entry after a "|". The custom
		// event may fire repeatedly, so a test can raise it twice and see both entries.
		board = std::make_unique<replay_board>(&display,
			korvane::test::logging_event("custom", "custom $x1,$y1", "first_time_only=no\n")
				+ korvane::test::logging_event("new turn", "nt"));
	}
	void TearDown() override { recorder.reset(); }

	/** Plays @a r as the recorder (a save's stream) for @a side. */
	bool play_recorded(const replay& r, int side = 1)
	{
		// The stream is copied into the recorder, so position and commands must be read from the
		// recorder afterwards; r itself stays as it was.
		recorder = r;
		return do_replay(&display, *board->map, board->data(), board->units, board->teams, side, *board->status,
			board->state);
	}
	/** Plays @a r as a received turn. */
	bool play_received(replay& r, int side = 1)
	{
		// Here r is played in place: its position, message locations and remaining commands change
		// and can be checked by the caller. To play it again it has to be rewound.
		return do_replay(&display, *board->map, board->data(), board->units, board->teams, side, *board->status,
			board->state, &r);
	}
	/** Plays @a r as a turn received from the network, for side 2 (played elsewhere). */
	bool play_network(replay& r)
	{
		// The last argument is what sets this apart from play_received: with it, commands that do
		// not fit the turn are refused and taken out of r, where play_received would throw.
		return do_replay(&display, *board->map, board->data(), board->units, board->teams, 2, *board->status,
			board->state, &r, true);
	}
	/** The message of the replay error playing @a r as the recorder throws, or "" when none. */
	std::string error_of(const replay& r, int side = 1)
	{
		// Needs errors to be thrown, as the fixture sets them. With errors ignored nothing is
		// caught and the result is "" even for a broken stream.
		try {
			play_recorded(r, side);
		} catch(const replay::error& e) {
			return e.message;
		}
		return std::string();
	}
	std::string log() const { return board->state.get_variable_const("log").str(); }
};

TEST_F(interpreter_test, end_turn_is_the_only_true_and_the_stream_stops_after_it)
{
	const replay r =
		stream(cmd("[start]\n[/start]\n") + cmd("") + cmd("[end_turn]\n[/end_turn]\n") + cmd("[start]\n[/start]\n"));
	EXPECT_TRUE(play_recorded(r));
	// [start], the empty command and [end_turn] have been handed out; the second [start] is left
	// for the next play.
	EXPECT_EQ(recorder.get_position(), 3u);
	// Passing the recorder to itself keeps its position, so this goes on with the fourth command.
	// No [end_turn] follows, hence false.
	EXPECT_FALSE(play_recorded(recorder));
	EXPECT_TRUE(recorder.at_end());
	EXPECT_EQ(replay_source, nullptr);
}

TEST_F(interpreter_test, stop_tag_leaves_the_command_to_be_handed_out_again)
{
	recorder =
		stream(cmd("[start]\n[/start]\n") + cmd("[choose]\nvalue=1\n[/choose]\n") + cmd("[end_turn]\n[/end_turn]\n"));
	// The [choose] is read to see its tag and then handed back, so the caller can take it with
	// next_command. Were it used up here, the choice would be lost.
	EXPECT_FALSE(replay_interpreter(&display, *board->map, board->data(), board->units, board->teams, 1, *board->status,
		board->state, "choose"));
	config* next = recorder.next_command();
	ASSERT_NE(next, nullptr);
	EXPECT_NE(next->child("choose"), nullptr);
}

TEST_F(interpreter_test, unrecognized_commands_and_the_first_tag_wins)
{
	const std::string only_random = cmd("[random]\nvalue=7\n[/random]\n");
	// Comparing rfind(text, 0) with 0 tests for a prefix; the rest of the message quotes the
	// command and is not pinned down. A [random] alone is data for an action, not an action.
	EXPECT_EQ(error_of(stream(only_random)).rfind("unrecognized action: [random]", 0), 0u);
	// [start] comes before [speak]: neither says anything.
	EXPECT_EQ(error_of(stream(cmd("[start]\n[/start]\n[speak]\nmessage=hi\n[/speak]\n"))), "");
	EXPECT_TRUE(display.chat.empty());
	// Errors ignored: the broken command is skipped and the rest still runs.
	ignore_errors_scope ignore(true);
	// The true result proves that play went past the broken command and reached [end_turn].
	EXPECT_TRUE(play_recorded(stream(only_random + cmd("[end_turn]\n[/end_turn]\n"))));
	EXPECT_EQ(replay::last_error_text.rfind("unrecognized action: ", 0), 0u);
}

TEST_F(interpreter_test, speak_visibility_and_skipping)
{
	struct row
	{
		std::string description, team_name;
		bool skip;
		bool shown, located;
	};
	// The local player is on team north, so a message for south is neither shown nor located.
	// Skipping hides ordinary chat but still notes its place in the stream, while a whisper is
	// shown even then.
	const std::vector<row> rows = {
		{"Ana", "", false, true, true},
		{"Ana", "north", false, true, true},
		{"Ana", "south", false, false, false},
		{"Ana", "", true, false, true},
		{"whisper: Ana", "north", true, true, true},
	};
	for(const row& c : rows) {
		SCOPED_TRACE(c.description + "/" + c.team_name);
		display.chat.clear();
		// The leading [start] puts the [speak] at index 1, so a location of 1 shows that the
		// command's index is stored and not a count from 0 of the messages.
		replay r = stream(cmd("[start]\n[/start]\n")
						  + cmd("[speak]\ndescription=\"" + c.description + "\"\nmessage=hello\nside=2\nteam_name=\""
								+ c.team_name + "\"\n[/speak]\n"));
		r.set_skip(c.skip);
		EXPECT_FALSE(play_received(r));
		ASSERT_EQ(display.chat.size(), c.shown ? 1u : 0u);
		EXPECT_EQ(r.get_message_locations(), c.located ? std::vector<int>{1} : std::vector<int>{});
		if(c.shown) {
			EXPECT_EQ(display.chat[0].speaker, c.description);
			EXPECT_EQ(display.chat[0].side, 2);
			EXPECT_EQ(display.chat[0].message, "hello");
			EXPECT_EQ(display.chat[0].type,
				c.team_name.empty() ? display_interface::MESSAGE_PUBLIC : display_interface::MESSAGE_PRIVATE);
		}
	}
}

TEST_F(interpreter_test, an_observer_sees_the_observers_team_messages)
{
	// No side is played here: the local player only watches.
	board->teams[0].set_controller(team::team_info::AI);
	ASSERT_TRUE(is_observer());
	struct row
	{
		std::string team_name;
		bool shown;
	};
	// An observer sees messages for the team "observer" and those for everybody. A message for
	// north stays hidden although side 1, the viewing side, belongs to north.
	for(const row& c : std::vector<row>{{"observer", true}, {"north", false}, {"", true}}) {
		SCOPED_TRACE(c.team_name);
		display.chat.clear();
		replay r =
			stream(cmd("[speak]\ndescription=Ana\nmessage=hello\nteam_name=\"" + c.team_name + "\"\n[/speak]\n"));
		EXPECT_FALSE(play_received(r));
		EXPECT_EQ(display.chat.size(), c.shown ? 1u : 0u);
		EXPECT_EQ(r.get_message_locations(), c.shown ? std::vector<int>{0} : std::vector<int>{});
	}
}

TEST_F(interpreter_test, labels_expand_variables)
{
	board->state.set_variable("where", "Ford");
	EXPECT_FALSE(
		play_recorded(stream(cmd("[label]\nx=3\ny=4\ntext=\"$where\"\nteam_name=north\ncolour=\"1,2,3\"\n[/label]\n")
							 + cmd("[clear_labels]\nteam_name=south\n[/clear_labels]\n"))));
	ASSERT_EQ(display.labels.size(), 1u);
	// x=3, y=4 in the stream is (2, 3) on the map. The text "$where" has been replaced by the
	// variable's value before the label is set.
	EXPECT_EQ(display.labels[0].loc, map_location(2, 3));
	EXPECT_EQ(display.labels[0].text, "Ford");
	EXPECT_EQ(display.labels[0].team_name, "north");
	EXPECT_EQ(display.labels[0].colour, "1,2,3");
	EXPECT_EQ(display.cleared, std::vector<std::string>{"south"});
}

TEST_F(interpreter_test, rename)
{
	// No unit stands on 8,8: that second rename passes without an error and without effect.
	EXPECT_FALSE(play_recorded(stream(
		cmd("[rename]\nx=4\ny=4\nname=Quill\n[/rename]\n") + cmd("[rename]\nx=8\ny=8\nname=Nobody\n[/rename]\n"))));
	ASSERT_NE(board->at(4, 4), nullptr);
	EXPECT_EQ(board->at(4, 4)->user_description(), "Quill");

	// The unit on 2,1 is side 1's leader, Hadra, which may not be renamed. With errors thrown that
	// is an error; ignored, the name must still stay.
	const replay locked = stream(cmd("[rename]\nx=2\ny=1\nname=Quill\n[/rename]\n"));
	EXPECT_EQ(error_of(locked), "renaming unrenamable unit Hadra\n");
	ignore_errors_scope ignore(true);
	play_recorded(locked);
	EXPECT_NE(board->at(2, 1)->user_description(), "Quill");
}

TEST_F(interpreter_test, disband_indexes_the_sorted_recall_list)
{
	// This is a reference into the player's state, so it shows the list after each play below. It
	// would dangle if the board were replaced in between.
	const std::vector<unit>& recall = board->state.get_player("north")->available_units;
	// Index 0 of the sorted list is Veteran; the list shrinks from three units to two.
	EXPECT_FALSE(play_recorded(stream(cmd("[disband]\nvalue=0\n[/disband]\n"))));
	ASSERT_EQ(recall.size(), 2u);
	for(const unit& u : recall) {
		EXPECT_NE(u.description(), "Veteran");
	}

	struct row
	{
		std::string value;
		int side;
	};
	// With two units left, 2 is the first index past the end and -1 lies below the range. Side 2
	// has nothing to disband, so even 0 is refused there.
	for(const row& c : std::vector<row>{{"2", 1}, {"-1", 1}, {"0", 2}}) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(error_of(stream(cmd("[disband]\nvalue=" + c.value + "\n[/disband]\n")), c.side), "illegal disband\n");
	}
	EXPECT_EQ(recall.size(), 2u);
}

TEST_F(interpreter_test, countdown_update_checks_the_side)
{
	// The trailing 2 is the side in turn. The team attribute counts from 1, so team=2 changes
	// teams[1].
	EXPECT_FALSE(play_recorded(stream(cmd("[countdown_update]\nvalue=900\nteam=2\n[/countdown_update]\n")), 2));
	EXPECT_EQ(board->teams[1].countdown_time(), 900);
	// A record holds what was played: an update taken out of turn sets the clock it names.
	EXPECT_FALSE(play_recorded(stream(cmd("[countdown_update]\nvalue=800\nteam=1\n[/countdown_update]\n")), 2));
	EXPECT_EQ(board->teams[0].countdown_time(), 800);
	// Neither 0, 3 nor an empty team names one of the two sides. The error reports the side in
	// turn and the value, and the clock set above keeps its 900.
	for(const std::string team : {"0", "3", ""}) {
		SCOPED_TRACE(team);
		const std::string msg =
			error_of(stream(cmd("[countdown_update]\nvalue=5\nteam=\"" + team + "\"\n[/countdown_update]\n")), 2);
		EXPECT_EQ(msg.rfind("Illegal countdown update \nReceived update for :", 0), 0u) << msg;
		EXPECT_NE(msg.find(" Current user :2\n Updated value :5"), std::string::npos) << msg;
	}
	EXPECT_EQ(board->teams[1].countdown_time(), 900);
}

TEST_F(interpreter_test, fire_event)
{
	// A turn event is the turn loop's: the variables are set, nothing fires.
	EXPECT_FALSE(play_recorded(stream(
		cmd("[fire_event]\nraise=new turn\n[set_variable]\nname=flag\nvalue=up\n[/set_variable]\n[/fire_event]\n"))));
	EXPECT_EQ(board->state.get_variable_const("flag").str(), "up");
	EXPECT_EQ(log(), "");

	EXPECT_FALSE(
		play_recorded(stream(cmd("[fire_event]\nraise=custom\n[source]\nx=3\ny=5\n[/source]\n[/fire_event]\n"))));
	// The event's $x1,$y1 come from [source] in the stream's own coordinates, counted from 1.
	EXPECT_EQ(log(), "|custom 3,5");

	// From a peer, [set_variable] is left out: the game never records one.
	replay peer = stream(cmd("[fire_event]\nraise=custom\n[set_variable]\nname=flag\nvalue=down\n[/set_variable]\n"
							 "[source]\nx=1\ny=2\n[/source]\n[/fire_event]\n"));
	EXPECT_FALSE(play_received(peer));
	EXPECT_EQ(board->state.get_variable_const("flag").str(), "up");
	EXPECT_EQ(log(), "|custom 3,5|custom 1,2");
}

TEST_F(interpreter_test, waiting_advancement)
{
	const std::string advance = cmd("[advance_unit]\nx=4\ny=4\n[/advance_unit]\n");
	// [advance_unit] leaves the unit on 4,4 waiting for a [choose]. Reaching the end of the stream
	// while a unit waits is an error.
	EXPECT_EQ(error_of(stream(advance)), "promotion expected, but none found\n");

	// A [choose] is the waiting unit's, also under the stop tag "choose"; a
	// command without one in between runs and the unit keeps waiting.
	recorder = stream(advance + cmd("[start]\n[/start]\n") + cmd("[choose]\nvalue=0\n[/choose]\n")
					  + cmd("[choose]\nvalue=0\n[/choose]\n"));
	EXPECT_FALSE(replay_interpreter(&display, *board->map, board->data(), board->units, board->teams, 1, *board->status,
		board->state, "choose"));
	// [advance_unit], [start] and the first [choose] are used. The second [choose] finds no unit
	// waiting, so the stop tag applies and it is handed back, which leaves the position at 3 and
	// not 4.
	EXPECT_EQ(recorder.get_position(), 3u);

	ignore_errors_scope ignore(true);
	// With errors ignored the missing choice does not throw, but its text is still kept in
	// last_error_text.
	EXPECT_FALSE(play_recorded(stream(advance)));
	EXPECT_EQ(replay::last_error_text, "promotion expected, but none found\n");
}

TEST_F(interpreter_test, do_replay_restores_its_scopes_on_errors)
{
	// The rename of the leader fails after a command that works, so the error leaves do_replay in
	// mid-stream and its clean-up has to run while the exception passes.
	replay peer = stream(cmd("[start]\n[/start]\n") + cmd("[rename]\nx=2\ny=1\nname=X\n[/rename]\n"));
	peer.set_skip(true);
	EXPECT_THROW(play_received(peer), replay::error);
	EXPECT_EQ(replay_source, nullptr);
	// A skipping replay locks display updates once. The count back at 0 shows the lock was
	// released although the play threw.
	EXPECT_EQ(display.max_locks, 1);
	EXPECT_EQ(display.locks, 0);
	EXPECT_EQ(display.minimap_recalculations, 0);

	peer.set_skip(false);
	// The first play moved the position past the failing rename. Without rewinding, the second
	// play would find nothing left and throw nothing.
	peer.rewind();
	EXPECT_THROW(play_received(peer), replay::error);
	EXPECT_EQ(display.max_locks, 1);
	EXPECT_EQ(display.minimap_recalculations, 1);
}

// The unit commands.

std::string recruit_cmd(const std::string& value, int x, int y)
{
	// The value is passed as text, so a test can write an index no list has, such as "-1".
	// Coordinates count from 1, as in the other helpers below.
	return cmd(
		"[recruit]\nvalue=\"" + value + "\"\nx=" + std::to_string(x) + "\ny=" + std::to_string(y) + "\n[/recruit]\n");
}
std::string recall_cmd(const std::string& value, int x, int y)
{
	return cmd(
		"[recall]\nvalue=\"" + value + "\"\nx=" + std::to_string(x) + "\ny=" + std::to_string(y) + "\n[/recall]\n");
}
std::string move_cmd(int x1, int y1, int x2, int y2)
{
	return cmd("[move]\n[source]\nx=" + std::to_string(x1) + "\ny=" + std::to_string(y1)
			   + "\n[/source]\n[destination]\nx=" + std::to_string(x2) + "\ny=" + std::to_string(y2)
			   + "\n[/destination]\n[/move]\n");
}
// The weapons argument is raw text placed before [source]. Leaving defender_weapon out of it makes
// the kind of record that the test of old data needs.
std::string attack_cmd(int x1, int y1, int x2, int y2, const std::string& weapons)
{
	return cmd("[attack]\n" + weapons + "[source]\nx=" + std::to_string(x1) + "\ny=" + std::to_string(y1)
			   + "\n[/source]\n[destination]\nx=" + std::to_string(x2) + "\ny=" + std::to_string(y2)
			   + "\n[/destination]\n[/attack]\n");
}

TEST_F(interpreter_test, recruit_indexes_the_ids_in_ascending_order)
{
	EXPECT_FALSE(play_recorded(recruit_stream()));
	ASSERT_NE(board->at(3, 1), nullptr);
	// The recruits are sorted by id before indexing, and 0 is Vell Drover. Its price takes the
	// side's gold from 40 to 32.
	EXPECT_EQ(board->at(3, 1)->type_id(), "Vell Drover");
	EXPECT_EQ(board->at(3, 1)->side(), 1);
	EXPECT_EQ(board->teams[0].gold(), 32);
}

TEST_F(interpreter_test, recall_indexes_the_sorted_list)
{
	// The same index 0 that disbands Veteran above must recall Veteran here: both commands count
	// in the sorted list.
	EXPECT_FALSE(play_recorded(stream(recall_cmd("0", 3, 1))));
	ASSERT_NE(board->at(3, 1), nullptr);
	EXPECT_EQ(board->at(3, 1)->description(), "Veteran");
	EXPECT_EQ(board->state.get_player("north")->available_units.size(), 2u);
	EXPECT_EQ(board->teams[0].gold(), 40 - game_config::recall_cost);
}

TEST_F(interpreter_test, broken_unit_commands)
{
	struct row
	{
		std::string name, commands;
		int side;
		std::string message; // a prefix of the message
		/** Changes the board before the command. */
		std::function<void(replay_board&)> prepare;
		/** With errors ignored: the check of what changed. */
		std::function<bool(replay_board&)> after;
	};
	auto as_is = [](replay_board&) {};
	// With 5 gold every price in the rows that use it is too high; the recruit row's message shows
	// it as 14/5.
	auto poor = [](replay_board& b) { b.teams[0].set_gold(5); };
	// The leader steps off its keep: nothing can be placed.
	auto off_keep = [](replay_board& b) {
		// A unit's location is the first member of its pair in the unit map, so the leader is
		// taken out, given its new hex and inserted again. Changing the location while it is still
		// in the map would leave it filed under the old hex.
		std::unique_ptr<unit_pair> leader = b.units.extract(map_location(1, 0));
		leader->first = map_location(5, 0);
		b.units.insert(std::move(leader));
	};
	// The board as SetUp makes it: three units on the map, 40 gold, three units to recall and Pell
	// on 4,4. It holds after off_keep too, since moving the leader changes none of these.
	auto unchanged = [](replay_board& b) {
		return b.units.size() == 3 && b.teams[0].gold() == 40 && b.state.get_player("north") != nullptr
			   && b.state.get_player("north")->available_units.size() == 3 && b.at(4, 4) != nullptr;
	};
	// Side 1 has three recruits and three units to recall, so index 3 is the first one past the
	// end in both lists. Each message is given only up to the point where the details no longer
	// matter.
	const std::vector<row> rows = {
		{"recruit index", recruit_cmd("3", 3, 1), 1,
			"recruitment index is illegal: 3 while this side only has 3 units available for recruitment\n", as_is,
			unchanged},
		{"recruit negative", recruit_cmd("-1", 3, 1), 1, "recruitment index is illegal: -1 while", as_is, unchanged},
		{"recruit off castle", recruit_cmd("0", 5, 5), 1, "cannot recruit unit: ", off_keep, unchanged},
		{"recruit on a hex that is no castle", recruit_cmd("0", 5, 5), 1, "cannot recruit unit: ", as_is, unchanged},
		// The gold is checked before the unit is placed: nothing is left on the map.
		{"recruit too dear", recruit_cmd("2", 3, 1), 1, "unit 'Vell Spearhand' is too expensive to recruit: 14/5\n",
			poor, [](replay_board& b) { return b.at(3, 1) == nullptr && b.teams[0].gold() == 5; }},
		{"recall too dear", recall_cmd("0", 3, 1), 1, "recalling a unit is too expensive: ", poor,
			[](replay_board& b) {
				return b.at(3, 1) == nullptr && b.teams[0].gold() == 5
					   && b.state.get_player("north")->available_units.size() == 3;
			}},
		{"recall index", recall_cmd("3", 3, 1), 1, "illegal recall\n", as_is, unchanged},
		{"recall without a player", recall_cmd("0", 6, 8), 2, "illegal recall\n", as_is, unchanged},
		{"recall off castle", recall_cmd("0", 5, 5), 1, "cannot recall unit: ", off_keep, unchanged},
		{"move without source", cmd("[move]\n[destination]\nx=5\ny=5\n[/destination]\n[/move]\n"), 1,
			"no destination/source found in movement\n", as_is, unchanged},
		{"move onto a unit", move_cmd(4, 4, 2, 1), 1, "destination already occupied: 2,1\n", as_is, unchanged},
		{"move from nowhere", move_cmd(5, 5, 5, 6), 1, "unfound location for source of movement: 5,5 -> 5,6\n", as_is,
			unchanged},
		{"move too far", move_cmd(4, 4, 8, 8), 1, "can get to: ", as_is, unchanged},
		{"attack without source", cmd("[attack]\nweapon=0\n[destination]\nx=5\ny=5\n[/destination]\n[/attack]\n"), 1,
			"no destination/source found in attack\n", as_is, unchanged},
		{"attack from nowhere", attack_cmd(5, 5, 4, 4, "weapon=0\ndefender_weapon=0\n"), 1,
			"unfound location for source of attack\n", as_is, unchanged},
		{"attack weapon -1", attack_cmd(4, 4, 4, 5, "weapon=-1\ndefender_weapon=0\n"), 1,
			"illegal weapon type in attack\n", as_is, unchanged},
		{"attack weapon 9", attack_cmd(4, 4, 4, 5, "weapon=9\ndefender_weapon=0\n"), 1,
			"illegal weapon type in attack\n", as_is, unchanged},
		{"attack nobody", attack_cmd(4, 4, 4, 5, "weapon=0\ndefender_weapon=0\n"), 1,
			"unfound defender for attack: 4,4 -> 4,5\n", as_is, unchanged},
		{"attack defender weapon", attack_cmd(4, 4, 2, 1, "weapon=0\ndefender_weapon=9\n"), 1,
			"illegal defender weapon type in attack\n", as_is, unchanged},
		// -1 leaves the defender's answer to the fight; below it no index names a weapon.
		{"attack defender weapon -2", attack_cmd(4, 4, 2, 1, "weapon=0\ndefender_weapon=-2\n"), 1,
			"illegal defender weapon type in attack\n", as_is, unchanged},
		{"attack defender weapon of the lowest int", attack_cmd(4, 4, 2, 1, "weapon=0\ndefender_weapon=-2147483648\n"),
			1, "illegal defender weapon type in attack\n", as_is, unchanged},
		{"attack weapon of the lowest int", attack_cmd(4, 4, 2, 1, "weapon=-2147483648\ndefender_weapon=0\n"), 1,
			"illegal weapon type in attack\n", as_is, unchanged},
		{"attack on its own hex", attack_cmd(4, 4, 4, 4, "weapon=0\ndefender_weapon=0\n"), 1,
			"a unit cannot attack itself: 4,4\n", as_is, unchanged},
	};
	for(const row& c : rows) {
		SCOPED_TRACE(c.name);
		for(bool ignore : {false, true}) {
			// Each case runs twice, and the first run may have changed the board through prepare,
			// so both runs start from a new one.
			SetUp();
			c.prepare(*board);
			ignore_errors_scope errors_off(ignore);
			// The added [end_turn] is what makes the ignoring run return true: it shows that the
			// broken command was skipped and the stream played on.
			const replay r = stream(c.commands + cmd("[end_turn]\n[/end_turn]\n"));
			if(!ignore) {
				const std::string msg = error_of(r, c.side);
				EXPECT_EQ(msg.rfind(c.message, 0), 0u) << msg;
			} else {
				// Besides going on, the broken command must have left no half-done change, such as
				// a unit placed but not paid for; the row's own check looks for that.
				EXPECT_TRUE(play_recorded(r, c.side));
				EXPECT_TRUE(c.after(*board));
			}
		}
	}
}

TEST_F(interpreter_test, unreachable_move_lists_every_reachable_hex)
{
	// The unit on 4,4 is at (3, 3) on the map. With one move it reaches its own hex and the six
	// around it, which are the seven listed, sorted by x and then y.
	board->units.find(map_location(3, 3))->second.set_movement(1);
	const std::string msg = error_of(stream(move_cmd(4, 4, 8, 8)));
	EXPECT_EQ(msg,
		"can get to: 3,4\ncan get to: 3,5\ncan get to: 4,3\ncan get to: 4,4\ncan get to: 4,5\ncan get to: 5,4\n"
		"can get to: 5,5\nsrc cannot get to dst: 1 7 4,4 -> 8,8\n");
}

TEST_F(interpreter_test, an_unreachable_move_of_a_wide_reach_names_its_first_hexes_and_counts_the_rest)
{
	// Every reachable hex would make a message as long as the unit's reach.
	board->units.find(map_location(3, 3))->second.set_movement(3);
	// Starting each search one character after the last hit counts every place where the phrase
	// occurs.
	const std::string msg = error_of(stream(move_cmd(4, 4, 8, 8)));
	std::size_t named = 0;
	for(std::size_t at = msg.find("can get to: "); at != std::string::npos; at = msg.find("can get to: ", at + 1)) {
		++named;
	}
	EXPECT_EQ(named, 8u) << msg;
	// Eight lines name a hex, one says how many more there are and the last gives source and
	// destination: ten in all, however far the unit can walk.
	EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 10) << msg;
	EXPECT_NE(msg.find(" more\nsrc cannot get to dst: 3 "), std::string::npos) << msg;
}

TEST_F(interpreter_test, move_captures_for_the_current_side_and_clears_goto)
{
	// Pell walks onto a village of side 2: it becomes side 1's and ends Pell's moves.
	board->teams[1].get_village(map_location(1, 3));
	EXPECT_FALSE(play_recorded(stream(move_cmd(4, 4, 2, 4)), 1));
	ASSERT_NE(board->at(2, 4), nullptr);
	EXPECT_TRUE(board->teams[0].owns_village(map_location(1, 3)));
	EXPECT_FALSE(board->teams[1].owns_village(map_location(1, 3)));
	EXPECT_EQ(board->at(2, 4)->movement_left(), 0);

	// Animated, a goto elsewhere stays; skipping always clears it.
	for(bool skip : {false, true}) {
		SCOPED_TRACE(skip);
		// The unit has moved after the first pass, so the second needs a new board to start from
		// 4,4 again.
		SetUp();
		board->units.find(map_location(3, 3))->second.set_goto(map_location(7, 7));
		replay r = stream(move_cmd(4, 4, 5, 4));
		r.set_skip(skip);
		recorder = r;
		EXPECT_FALSE(do_replay(&display, *board->map, board->data(), board->units, board->teams, 1, *board->status,
			board->state));
		ASSERT_NE(board->at(5, 4), nullptr);
		// The goto (7, 7) differs from the hex walked to, 5,4, so arriving does not use it up.
		// What remains then depends on skipping alone.
		EXPECT_EQ(board->at(5, 4)->get_goto(), skip ? map_location::null_location : map_location(7, 7));
	}
}

TEST_F(interpreter_test, a_turn_acts_only_with_the_units_of_its_side)
{
	replay peer = stream(move_cmd(4, 4, 5, 4));
	EXPECT_THROW(play_received(peer, 2), replay::error);
	EXPECT_EQ(replay::last_error_text, "a move of a unit of side 1 during the turn of side 2\n");
	// The game's own stream is held to the same rule: live play never records such a move.
	EXPECT_EQ(error_of(stream(move_cmd(4, 4, 5, 4)), 2), "a move of a unit of side 1 during the turn of side 2\n");
	ignore_errors_scope ignore(true);
	// The throwing play left the position behind the move; only after rewinding does the ignoring
	// play meet it again. The unit on 4,4 must stay either way.
	peer.rewind();
	EXPECT_FALSE(play_received(peer, 2));
	EXPECT_NE(board->at(4, 4), nullptr);
}

/** The lines of @a log that report refusals of a received turn. */
std::vector<std::string> refusal_lines(const std::string& log)
{
	// A refused turn is reported by lines holding this phrase. Counting them lets tests demand one
	// line for a whole turn, however many commands were refused.
	std::vector<std::string> lines;
	std::istringstream in(log);
	for(std::string line; std::getline(in, line);) {
		if(line.find("of a received turn") != std::string::npos) {
			lines.push_back(line);
		}
	}
	return lines;
}

TEST_F(interpreter_test, a_received_turn_keeps_only_what_was_played_and_logs_its_refusals_once)
{
	// Side 2 renames its leader, tries Pell of side 1, ends its turn, and then moves, renames
	// and advances what it never gets to.
	const std::string after_end = move_cmd(7, 8, 7, 7) + cmd("[rename]\nx=7\ny=8\nname=Later\n[/rename]\n")
								  + cmd("[advance_unit]\nx=7\ny=8\n[/advance_unit]\n")
								  + cmd("[choose]\nvalue=0\n[/choose]\n");
	replay peer = stream(cmd("[rename]\nx=7\ny=8\nname=Oskar\n[/rename]\n") + move_cmd(4, 4, 5, 4)
						 + cmd("[end_turn]\n[/end_turn]\n") + after_end);
	korvane::test::captured_log captured;
	EXPECT_TRUE(play_network(peer));
	EXPECT_EQ(board->at(7, 8)->user_description(), "Oskar");
	EXPECT_EQ(board->at(7, 8)->type_id(), "Ysk Hollow");
	EXPECT_NE(board->at(4, 4), nullptr);
	// The refused commands are gone from the replay itself, not merely left unplayed. Of seven
	// commands sent, the rename to Oskar and the [end_turn] remain.
	EXPECT_EQ(korvane::test::kvl_string(peer.get_commands()),
		korvane::test::kvl_string(korvane::test::parse(
			cmd("[rename]\nx=7\ny=8\nname=Oskar\n[/rename]\n") + cmd("[end_turn]\n[/end_turn]\n"))));
	const std::vector<std::string> lines = refusal_lines(captured.str());
	ASSERT_EQ(lines.size(), 1u) << captured.str();
	// Five refusals are the move of Pell plus the four commands after [end_turn]. Three are
	// spelled out with their reason; the advance and its choice are left as "2 more".
	EXPECT_NE(lines[0].find("refused 5 commands of a received turn: move for side 1 in the turn of side 2; move "
							"after the end of its play; rename after the end of its play; and 2 more"),
		std::string::npos)
		<< lines[0];

	// The game's own stream keeps what follows its [end_turn] for the next play.
	replay own = stream(cmd("[end_turn]\n[/end_turn]\n") + cmd("[rename]\nx=7\ny=8\nname=Later\n[/rename]\n"));
	EXPECT_TRUE(play_recorded(own, 2));
	EXPECT_EQ(recorder.command_count(), 2u);
	// The log is still being captured, so the one line is that of the peer's turn above; the
	// game's own stream added none.
	EXPECT_TRUE(refusal_lines(captured.str()).size() == 1u);
}

TEST_F(interpreter_test, a_long_refused_command_of_a_peer_makes_one_short_line_without_its_controls)
{
	// No action, and a 30 MB value of terminal sequences.
	std::string value;
	// The loop runs up to 30 * 2^20 bytes, far more than a log line should hold, and every repeat
	// carries an escape, a bell and a line break.
	while(value.size() < std::size_t(30) << 20) {
		value += "\x1b[2J\x1b]0;owned\x07\r\n";
	}
	replay peer = stream(cmd("[owned]\nvalue=\"" + value + "\"\n[/owned]\n"));
	value.clear();
	korvane::test::captured_log captured;
	std::string message;
	try {
		play_network(peer);
	} catch(const replay::error& e) {
		message = e.message;
	}
	// A control character is turned into a blank: the escape before "[2J" leaves " [2J". What
	// follows the first part of the value is cut and given as a number of bytes.
	EXPECT_EQ(message.rfind("unrecognized action: [owned]  value=\" [2J ]0;owned", 0), 0u) << message.substr(0, 300);
	EXPECT_NE(message.find(" more bytes)\n"), std::string::npos) << message.substr(0, 300);
	EXPECT_LT(message.size(), 200u);
	const std::string logged = captured.str();
	// One newline in the whole log means that the breaks inside the value did not start lines of
	// their own, and that the error was logged once.
	EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged.substr(0, 600);
	EXPECT_NE(logged.find(message), std::string::npos) << logged.substr(0, 600);
	for(const char* control : {"\x1b", "\x07", "\r"}) {
		EXPECT_EQ(logged.find(control), std::string::npos) << logged.substr(0, 600);
	}
	// Whatever else a refusal quotes of a stream keeps its lines and a length.
	try {
		// The text has 5011 bytes with its newline. The message gives 4011 of them as left out, so
		// about 1000 remain, within the bound of 1100 checked below.
		replay::throw_error("SYNC: \x1b[2J" + std::string(5000, 'x') + "\n");
	} catch(const replay::error& e) {
		message = e.message;
	}
	EXPECT_EQ(message.rfind("SYNC:  [2Jxxx", 0), 0u) << message.substr(0, 100);
	EXPECT_LT(message.size(), 1100u);
	EXPECT_NE(message.find("xxx... (4011 more bytes)\n"), std::string::npos) << message.substr(900);
}

/** A [command] sent out of turn by @a sides, as the server names them. */
std::string out_of_turn(const std::string& sides, const std::string& body)
{
	// Unlike cmd, this adds sender_sides to the command. A network command without it is judged as
	// coming from the side in turn.
	return "[command]\nsender_sides=\"" + sides + "\"\n" + body + "[/command]\n";
}

TEST_F(interpreter_test, every_machine_takes_or_refuses_a_received_command_alike_by_its_senders_sides)
{
	// Side 2 is in turn. A sender's own machine never receives what it sends; every other one,
	// whatever it plays, must judge each command alike: by the game and the sender's side.
	const auto rename = [](int x, int y) {
		// These helpers return only the body, so a row can wrap the same action in cmd for side
		// 2's turn or in out_of_turn for side 1.
		return "[rename]\nx=" + std::to_string(x) + "\ny=" + std::to_string(y) + "\nname=Renamed\n[/rename]\n";
	};
	const auto label = [](const std::string& team) {
		return "[label]\nx=3\ny=3\ntext=mark\nteam_name=\"" + team + "\"\n[/label]\n";
	};
	const auto countdown = [](int team) {
		return "[countdown_update]\nvalue=777\nteam=" + std::to_string(team) + "\n[/countdown_update]\n";
	};
	const std::string select = "[fire_event]\nraise=select\n[source]\nx=7\ny=8\n[/source]\n[/fire_event]\n";
	const std::string select_pell = "[fire_event]\nraise=select\n[source]\nx=4\ny=4\n[/source]\n[/fire_event]\n";
	struct row
	{
		const char* name;
		std::string commands;
		// The number of commands left in the replay after the play. Where it is 0, exactly one
		// line of refusal is expected, else none.
		std::size_t kept;
		/** Sent by side 2 in its turn, else by side 1 out of turn: the machine of the sender never receives it. */
		bool in_turn;
	};
	// The [choose] carries no sender of its own and belongs to the [advance_unit] before it. When
	// the advance is refused the choice has to go with it, so nothing is kept.
	const std::string advance_osk =
		out_of_turn("1", "[advance_unit]\nx=7\ny=8\n[/advance_unit]\n") + cmd("[choose]\nvalue=0\n[/choose]\n");
	const row rows[] = {
		{"side 1 renames its own unit out of turn", out_of_turn("1", rename(4, 4)), 1, false},
		{"side 1 renames a unit of side 2 out of turn", out_of_turn("1", rename(7, 8)), 0, false},
		{"a player without a side renames", out_of_turn("0", rename(4, 4)), 0, false},
		{"side 1 advances a unit of side 2 out of turn", advance_osk, 0, false},
		{"side 1 sets its own clock out of turn", out_of_turn("1", countdown(1)), 1, false},
		{"side 1 sets the clock of side 2 out of turn", out_of_turn("1", countdown(2)), 0, false},
		{"side 1 labels for its team", out_of_turn("1", label("north")), 1, false},
		{"side 1 labels for everybody", out_of_turn("1", label("")), 1, false},
		{"side 1 labels for the other team", out_of_turn("1", label("south")), 0, false},
		{"side 1 clears the other team's labels",
			out_of_turn("1", "[clear_labels]\nteam_name=south\n[/clear_labels]\n"), 0, false},
		{"side 1 moves out of turn",
			out_of_turn("1",
				"[move]\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=5\ny=4\n[/destination]\n[/move]\n"),
			0, false},
		{"side 2 moves a unit of side 1 in its turn", move_cmd(4, 4, 5, 4), 0, true},
		{"side 2 renames a unit of side 1 in its turn", cmd(rename(4, 4)), 0, true},
		{"side 2 moves twice in one command",
			"[command]\n[move]\n[source]\nx=7\ny=8\n[/source]\n[destination]\nx=7\ny=7\n[/destination]\n[/move]\n"
			"[move]\n[source]\nx=7\ny=7\n[/source]\n[destination]\nx=7\ny=6\n[/destination]\n[/move]\n[/command]\n",
			0, true},
		{"side 2 selects its own unit", cmd(select), 1, true},
		{"side 2 selects a unit of side 1", cmd(select_pell), 0, true},
	};
	struct machine
	{
		const char* name;
		bool plays_side_1;
		bool plays_side_2;
	};
	// Three machines that differ in the side they play. For each row the sender's own is left out,
	// so two of them remain to be compared.
	const machine machines[] = {{"side 1 played here", true, false}, {"nothing played here", false, false},
		{"side 2 played here", false, true}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		std::string first_outcome;
		for(const machine& m : machines) {
			if(r.in_turn ? m.plays_side_2 : m.plays_side_1) {
				continue;
			}
			SCOPED_TRACE(m.name);
			// SetUp renews the board but not the display, so the labels and cleared teams that
			// count in the outcome are emptied by hand.
			SetUp();
			display.labels.clear();
			display.cleared.clear();
			// A side not played here is given to the network. That is the one difference between
			// the machines, so a judgement that depended on the local player would show up as a
			// different outcome.
			board->teams[0].set_controller(m.plays_side_1 ? team::team_info::HUMAN : team::team_info::NETWORK);
			board->teams[1].set_controller(m.plays_side_2 ? team::team_info::HUMAN : team::team_info::NETWORK);
			replay peer = stream(r.commands);
			korvane::test::captured_log captured;
			EXPECT_FALSE(play_network(peer));
			EXPECT_EQ(peer.command_count(), r.kept);
			EXPECT_EQ(refusal_lines(captured.str()).size(), r.kept == 0 ? 1u : 0u) << captured.str();
			// This is wording of the error for a move with a unit of another side. Its absence
			// shows that the command was refused before the interpreter could raise it.
			EXPECT_EQ(captured.str().find("during the turn of"), std::string::npos) << "no replay error";
			std::ostringstream outcome;
			for(const auto& u : board->units) {
				outcome << u.first << " " << u.second.user_description() << " " << u.second.type_id() << "\n";
			}
			outcome << board->teams[0].countdown_time() << " " << board->teams[1].countdown_time() << " "
					<< display.labels.size() << " " << display.cleared.size();
			// The outcome holds clocks and counts in any case and so is not empty: an empty
			// first_outcome means that this is the row's first machine, which sets the measure for
			// the next.
			if(first_outcome.empty()) {
				first_outcome = outcome.str();
			}
			EXPECT_EQ(outcome.str(), first_outcome);
		}
	}
}

TEST_F(interpreter_test, a_received_command_that_an_error_stops_leaves_the_record)
{
	// The record holds what was played: the rename before the error, not the move it stopped or
	// what followed it, whether errors are thrown or ignored.
	for(const bool ignored : {false, true}) {
		SCOPED_TRACE(ignored ? "errors ignored" : "errors thrown");
		SetUp();
		ignore_errors_scope ignore(ignored);
		// The unit on 7,8 cannot make the move to 1,9, so the error comes at the second command.
		// The rename before it has already taken effect and must stay on record.
		replay peer = stream(cmd("[rename]\nx=7\ny=8\nname=Oskar\n[/rename]\n") + move_cmd(7, 8, 1, 9)
							 + cmd("[rename]\nx=7\ny=8\nname=Later\n[/rename]\n") + cmd("[end_turn]\n[/end_turn]\n"));
		if(ignored) {
			play_network(peer);
		} else {
			EXPECT_THROW(play_network(peer), replay::error);
		}
		const std::string kept = korvane::test::kvl_string(peer.get_commands());
		EXPECT_NE(kept.find("Oskar"), std::string::npos) << kept;
		EXPECT_EQ(kept.find("[move]"), std::string::npos) << kept;
		if(!ignored) {
			// When the error is thrown, the two commands behind the move are not reached, so the
			// first rename is the only one left.
			EXPECT_EQ(peer.command_count(), 1u) << kept;
		}
	}
}

TEST_F(interpreter_test, a_received_shroud_update_clears_only_what_the_delayed_moves_of_its_turn_owe)
{
	// clear_shroud=no makes the walk put off its clearing. Until an [update_shroud] or the end of
	// the turn makes up for it, the hexes it would have shown stay covered.
	const std::string delayed = cmd("[move]\nclear_shroud=no\n[source]\nx=7\ny=8\n[/source]\n[destination]\nx=7\ny=7\n"
									"[/destination]\n[/move]\n");
	const auto update = [](int side) {
		return cmd("[update_shroud]\nside=" + std::to_string(side) + "\n[/update_shroud]\n");
	};
	struct row
	{
		const char* name;
		std::string commands;
		std::size_t kept;
		/** Whether the hex beside the walk is uncovered afterwards: by the walk or by the update. */
		bool uncovered;
	};
	// An update is kept when its side is in turn and still owes a clearing. A move that cleared as
	// it went, or an earlier update, leaves nothing owed, and the update is then refused although
	// the hex is uncovered.
	const row rows[] = {
		{"an update after a delayed move", delayed + update(2), 2, true},
		{"an update with no move before it", update(2), 0, false},
		{"an update after a move that cleared", move_cmd(7, 8, 7, 7) + update(2), 1, true},
		{"an update for a side not in turn", delayed + update(1), 1, false},
		{"a second update with nothing left", delayed + update(2) + update(2), 2, true},
	};
	// This is 7,6 in the stream's coordinates, next to 7,7 where the walk ends. The row without a
	// move shows that it starts out fogged.
	const map_location beside(6, 5);
	for(const row& c : rows) {
		SCOPED_TRACE(c.name);
		// The old board has to be gone before the new one is built, because each installs scopes
		// of its own; assigning alone would build the new one first.
		board.reset();
		board = std::make_unique<replay_board>(&display);
		board->teams[1].set_fog(true);
		replay peer = stream(c.commands);
		const std::size_t sent = peer.command_count();
		korvane::test::captured_log captured;
		EXPECT_FALSE(play_network(peer));
		EXPECT_EQ(peer.command_count(), c.kept);
		// Fewer commands kept than sent means a refusal, reported in one line. With two updates
		// after a delayed move three are sent and two kept.
		EXPECT_EQ(refusal_lines(captured.str()).size(), c.kept < sent ? 1u : 0u) << captured.str();
		EXPECT_EQ(board->teams[1].fogged(beside), !c.uncovered);
	}
	// An end of turn clears what a delayed walk still owes, as the mover's game did before it.
	board.reset();
	board = std::make_unique<replay_board>(&display);
	board->teams[1].set_fog(true);
	replay owed = stream(delayed + cmd("[end_turn]\n[/end_turn]\n"));
	// No update is sent here. The [end_turn] alone must uncover the hex, and both commands stay on
	// record.
	EXPECT_TRUE(play_network(owed));
	EXPECT_EQ(owed.command_count(), 2u);
	EXPECT_FALSE(board->teams[1].fogged(beside));

	// The game's own stream never holds such an update: it is an error there.
	board.reset();
	board = std::make_unique<replay_board>(&display);
	board->teams[1].set_fog(true);
	EXPECT_EQ(error_of(stream(update(2)), 2), "update_shroud for side 2, which has no move left to clear\n");
}

TEST_F(interpreter_test, a_received_fire_event_raises_only_what_its_game_records)
{
	board.reset();
	board = std::make_unique<replay_board>(&display,
		korvane::test::logging_event("turn 3", "t3") + korvane::test::logging_event("custom", "custom")
			+ "[event]\nname=prestart\n[set_menu_item]\nid=ford\ndescription=Ford\n[filter_location]\nx=3\ny=5\n"
			  "[/filter_location]\n[command]\n[set_variable]\nname=log\nvalue=\"$log||ford $x1,$y1\"\n"
			  "[/set_variable]\n[/command]\n[/set_menu_item]\n[/event]\n");
	// The menu item exists only once the prestart event has run, so the event is fired by hand
	// before a command may raise "menu item ford".
	game_events::fire("prestart");
	// The optional text goes in front of [source]; one row uses it to add a [set_variable] to a
	// menu item that would otherwise be taken.
	const auto raise = [](const std::string& name, int x, int y, const std::string& more = std::string()) {
		return cmd("[fire_event]\nraise=\"" + name + "\"\n" + more + "[source]\nx=" + std::to_string(x)
				   + "\ny=" + std::to_string(y) + "\n[/source]\n[/fire_event]\n");
	};
	struct row
	{
		std::string name, command;
		bool taken;
		std::string log_after;
	};
	// Two things may be raised: a menu item on a hex where it is offered, here 3,5 alone, and the
	// selection of a unit of the side in turn. An event of the scenario is refused even though it
	// exists.
	const std::vector<row> rows = {
		{"a scenario's turn event", raise("turn 3", 3, 5), false, ""},
		{"an unknown name", raise("nobody", 3, 5), false, ""},
		{"an event no menu item raises", raise("custom", 3, 5), false, ""},
		{"a menu item off its hex", raise("menu item ford", 4, 4), false, ""},
		{"a menu item setting variables",
			raise("menu item ford", 3, 5, "[set_variable]\nname=x\nvalue=1\n[/set_variable]\n"), false, ""},
		{"a menu item offered there", raise("menu item ford", 3, 5), true, "|ford 3,5"},
		{"the selection of a unit of the side in turn", raise("select", 7, 8), true, ""},
		{"the selection of a hex without one", raise("select", 3, 5), false, ""},
	};
	for(const row& c : rows) {
		SCOPED_TRACE(c.name);
		// Known values before each row make a side effect visible: x1 holds 9 and y1 does not
		// exist. A refused command must neither overwrite the one nor create the other.
		board->state.set_variable("log", "");
		board->state.set_variable("x1", "9");
		board->state.variables.remove_attribute("y1");
		replay peer = stream(c.command);
		korvane::test::captured_log captured;
		EXPECT_FALSE(play_network(peer));
		EXPECT_EQ(log(), c.log_after);
		EXPECT_EQ(peer.command_count(), c.taken ? 1u : 0u);
		EXPECT_EQ(refusal_lines(captured.str()).size(), c.taken ? 0u : 1u) << captured.str();
		if(!c.taken) {
			// Judging it changed nothing.
			EXPECT_EQ(board->state.get_variable_const("x1").str(), "9");
			EXPECT_EQ(board->state.variables.values().count("y1"), 0u);
		}
	}
}

/** Pell and Osk side by side, too tough to die in one fight, with @a pell_xp and @a osk_xp. */
void face_off(replay_board& b, int pell_xp, int osk_xp)
{
	// Osk is moved from 7,8 to 5,4, next to Pell on 4,4. As with any unit, it is taken out of the
	// map before its location changes and then inserted again.
	std::unique_ptr<unit_pair> osk = b.units.extract(map_location(6, 7));
	osk->first = map_location(4, 3);
	b.units.insert(std::move(osk));
	for(const map_location& loc : {map_location(3, 3), map_location(4, 3)}) {
		unit& u = b.units.find(loc)->second;
		// With 500 hitpoints neither can fall in one fight, so whether a unit advances depends on
		// the experience given here and not on the strikes drawn.
		u.set_hitpoints(500);
		u.set_experience(loc == map_location(3, 3) ? pell_xp : osk_xp);
	}
}

TEST_F(interpreter_test, the_attacker_advances_first)
{
	const std::string fight = attack_cmd(4, 4, 5, 4, "weapon=0\ndefender_weapon=0\n");
	// One fight takes both over the experience they need, so the stream owes two choices, the
	// attacker's first.
	face_off(*board, 19, 44);
	EXPECT_EQ(error_of(stream(fight)), "promotion expected, but none found\n");

	SetUp();
	face_off(*board, 19, 44);
	ignore_errors_scope ignore(true);
	// The single choice goes to the attacker, who becomes a Vell Spearhand. The defender's is
	// missing: that error is ignored and it stays an Ysk Hollow.
	EXPECT_FALSE(play_recorded(stream(fight + cmd("[choose]\nvalue=0\n[/choose]\n"))));
	EXPECT_EQ(board->at(4, 4)->type_id(), "Vell Spearhand");
	EXPECT_EQ(board->at(5, 4)->type_id(), "Ysk Hollow");

	SetUp();
	face_off(*board, 19, 44);
	// With a second choice the defender advances as well. The board is new because the attacker
	// has already advanced on the old one.
	EXPECT_FALSE(
		play_recorded(stream(fight + cmd("[choose]\nvalue=0\n[/choose]\n") + cmd("[choose]\nvalue=0\n[/choose]\n"))));
	EXPECT_EQ(board->at(4, 4)->type_id(), "Vell Spearhand");
	EXPECT_EQ(board->at(5, 4)->type_id(), "Ysk Gravewright");
}

TEST_F(interpreter_test, an_advancement_choice_out_of_range_changes_nothing_and_is_told_once)
{
	// The attacker's choice is served, the defender's names no advancement: it stays as it is, the
	// replay goes on to its end, and one line says so.
	const std::string fight = attack_cmd(4, 4, 5, 4, "weapon=0\ndefender_weapon=0\n");
	// One value above the list and two below it; the lowest int is included because negating it or
	// subtracting from it would overflow.
	for(const char* value : {"99", "-2", "-2147483648"}) {
		SCOPED_TRACE(value);
		SetUp();
		face_off(*board, 19, 44);
		korvane::test::captured_log captured;
		EXPECT_TRUE(play_recorded(stream(fight + cmd("[choose]\nvalue=0\n[/choose]\n")
										 + cmd(std::string("[choose]\nvalue=") + value + "\n[/choose]\n")
										 + cmd("[end_turn]\n[/end_turn]\n"))));
		EXPECT_EQ(board->at(5, 4)->type_id(), "Ysk Hollow");
		const std::string line = std::string("advancement choice ") + value + " refused for the unit at 5,4\n";
		EXPECT_NE(captured.str().find(line), std::string::npos) << captured.str();
		// The first and the last occurrence are at the same place, so the line was written exactly
		// once.
		EXPECT_EQ(captured.str().find(line), captured.str().rfind(line)) << captured.str();
	}
}

TEST_F(interpreter_test, a_fight_that_ends_the_scenario_throws_at_return)
{
	board.reset();
	board = std::make_unique<replay_board>(&display,
		"[event]\nname=attack\n[endlevel]\nresult=victory\n[/endlevel]\n[/event]\n");
	// Without experience neither unit reaches an advancement, so no [choose] is needed and no
	// other error can come before the end of the scenario.
	face_off(*board, 0, 0);
	const replay r = stream(attack_cmd(4, 4, 5, 4, "weapon=0\ndefender_weapon=0\n")
							+ cmd("[rename]\nx=4\ny=4\nname=After\n[/rename]\n") + cmd("[end_turn]\n[/end_turn]\n"));
	EXPECT_THROW(play_recorded(r), end_level_exception);
	// The event ends the scenario during the fight, yet the rename after it has been played: the
	// exception waits until the stream is done.
	EXPECT_EQ(board->at(4, 4)->user_description(), "After");
	EXPECT_TRUE(recorder.at_end());
}

TEST_F(interpreter_test, attack_of_old_data_guesses_the_defender_weapon)
{
	// Bring the enemy leader next to Pell.
	std::unique_ptr<unit_pair> osk = board->units.extract(map_location(6, 7));
	// (4, 4) is 5,5 in the stream, a neighbour of Pell's hex 4,4.
	osk->first = map_location(4, 4);
	board->units.insert(std::move(osk));
	korvane::test::captured_log log;
	korvane::test::scripted_random none;
	// The command gives the attacker's weapon but no defender_weapon, which is what brings the
	// guess and its log line.
	EXPECT_FALSE(play_recorded(stream(attack_cmd(4, 4, 5, 5, "weapon=0\n"))));
	EXPECT_NE(log.str().find("Old data, having to guess weapon\n"), std::string::npos);
	const config* fought = recorder.get_current();
	ASSERT_NE(fought, nullptr);
	// The stream came without numbers, so the ones drawn for the fight were added to the [attack]
	// command itself.
	EXPECT_FALSE(fought->get_children("random").empty());
}
} // namespace

// A whole game played live through the turn loop, then replayed from its recorder.

using korvane::test::four_turns;
using korvane::test::game_events_kvl;
using korvane::test::game_snapshot;
using korvane::test::play_live;
using korvane::test::set_up_game;

TEST(replayed_game, four_turns_come_out_alike_skipping_and_animating)
{
	// These tests do not use the fixture, so they set the handling of errors and reset the
	// recorder themselves. A replay error would end them instead of being passed over.
	ignore_errors_scope errors(false);
	recorder.reset();
	const auto [live, stream] = play_live(4);
	const std::string recorded = korvane::test::kvl_string(stream);
	// Makes sure that the live game used each of these commands; otherwise the comparison below
	// could succeed without having replayed them.
	for(const char* tag : {"recruit", "recall", "move", "attack", "choose", "end_turn"}) {
		EXPECT_NE(recorded.find("[" + std::string(tag) + "]"), std::string::npos) << tag;
	}

	for(bool skip : {true, false}) {
		SCOPED_TRACE(skip);
		recorder = replay(stream);
		recorder.set_skip(skip);
		korvane::test::recording_display display;
		replay_board board(&display, game_events_kvl);
		set_up_game(board);
		korvane::test::turn_driver driver(board, &display, 99);
		korvane::test::recording_animator animator;
		// No value means that the game was not decided within the four turns, so the replay stops
		// for the same reason as the live game.
		EXPECT_EQ(driver.play(4), std::nullopt);
		EXPECT_TRUE(recorder.at_end());
		// Moves are animated exactly when the replay is not skipping. This shows that the two
		// passes took different paths to the same state.
		EXPECT_EQ(animator.moves.empty(), skip);
		EXPECT_EQ(game_snapshot(board), live);
		// No fresh number was drawn and nothing was recorded.
		EXPECT_EQ(korvane::test::kvl_string(recorder.get_commands()), recorded);
	}
	recorder.reset();
}

TEST(replayed_game, a_peers_turn_joins_the_stream_as_sent)
{
	ignore_errors_scope errors(false);
	recorder.reset();
	const auto [live, stream] = play_live(1);
	// Side 2's turn: the commands after side 1's [end_turn], its own [end_turn] included.
	config peer_turn;
	bool peers = false;
	for(const config* c : stream.get_children("command")) {
		if(peers) {
			peer_turn.add_child("command", *c);
		}
		// The flag is set after the copy above, so side 1's [end_turn] itself is left out and
		// copying starts with the command behind it.
		peers = peers || c->child("end_turn") != nullptr;
	}
	ASSERT_FALSE(peer_turn.get_children("command").empty());

	recorder.reset();
	korvane::test::recording_display display;
	replay_board board(&display, game_events_kvl);
	set_up_game(board);
	korvane::test::turn_driver driver(board, &display, 7);
	driver.script = [](korvane::test::turn_driver& d, int turn, int side) {
		// The script stands for local play. If it were called for side 2, that turn would be
		// played anew instead of coming from the peer.
		ASSERT_EQ(side, 1);
		four_turns(d, turn, side);
	};
	replay peer(peer_turn);
	// A null result leaves the turn to the script; for side 2 the peer's replay is played. The
	// lambda holds a reference, so peer has to live until play returns.
	driver.received = [&peer](int, int side) { return side == 2 ? &peer : nullptr; };
	EXPECT_EQ(driver.play(1), std::nullopt);
	EXPECT_EQ(game_snapshot(board), live);
	// The recorder ends with as many commands as the live stream: side 1's recorded as played and
	// side 2's taken over from the peer, none twice.
	ASSERT_EQ(recorder.command_count(), stream.get_children("command").size());
	EXPECT_TRUE(recorder.at_end());
	const config& last = *recorder.command_list().back();
	EXPECT_NE(last.child("end_turn"), nullptr);
	// The peer's commands are marked as sent when they join the stream, so they do not count as
	// commands still to be sent.
	EXPECT_EQ(last["sent"].str(), "yes");
	recorder.reset();
}
