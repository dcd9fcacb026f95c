/*
 * Runs [message] events on a test board and compares the dialogs shown, the answers recorded and
 * the variables changed. An answer can come from display.answers, which stands for the player,
 * from a stream loaded into recorder, which opens no dialog, or from a computer side in turn. Each
 * option's command appends a mark to the variable log, so one string tells which commands ran and
 * in what order. The recorder and the event engine belong to the whole process, so a test that
 * loops or swaps boards has to clear them itself before it goes on.
 */
#include "scenario/message_action.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "replay/replay.hpp"
#include "support/action_fixture.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_sound.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::action_board;
using answer = korvane::test::recording_display::dialog_answer;

// Replay streams raise this event between the answers, so its mark in log shows when a command of
// the stream was played. It must stay repeatable, since one stream raises it three times.
const std::string custom_event = "[event]\nname=custom\nfirst_time_only=no\n"
								 "[set_variable]\nname=log\nvalue=\"$log||custom\"\n[/set_variable]\n[/event]\n";

/** An [option] whose command appends @a mark to "log". */
std::string option(const std::string& text, const std::string& mark, const std::string& extra = "")
{
	// extra goes inside the option, ahead of its command, which is how the tests add a show_if.
	// With an empty log, mark "b" leaves "|b": the first bar ends the name log, the second is
	// text.
	return "[option]\nmessage=\"" + text + "\"\n" + extra + "[command]\n[set_variable]\nname=log\nvalue=\"$log||" + mark
		   + "\"\n[/set_variable]\n[/command]\n[/option]\n";
}

// One command of a replay stream. The body must end in a line break because the closing tag is
// joined straight to it.
std::string cmd(const std::string& body)
{
	return "[command]\n" + body + "[/command]\n";
}

/** The tags of the recorder's commands with their values, e.g. "choose=1 input=abc". */
std::string recorded()
{
	std::string out;
	for(const config* c : recorder.command_list()) {
		for(const auto& child : c->all_children()) {
			// Other tags are listed with an empty value, such as "start=", so an unexpected
			// command shows up in a comparison too.
			const std::string value = child.key == "input"    ? child.cfg["text"].str()
									  : child.key == "choose" ? child.cfg["value"].str()
															  : "";
			out += (out.empty() ? "" : " ") + child.key + "=" + value;
		}
	}
	return out;
}

struct message_test : ::testing::Test
{
	// Replay errors are thrown unless a test says otherwise; replay_error depends on it.
	korvane::test::switch_scope errors{game_config::ignore_replay_errors, false};
	korvane::test::recording_sound sound;
	std::unique_ptr<action_board> b;

	void SetUp() override
	{
		recorder.reset();
		b = std::make_unique<action_board>(custom_event);
	}
	// Tables also call this by hand, followed by SetUp, so that each row starts without the board,
	// the recording and the warnings of the row before.
	void TearDown() override
	{
		b.reset();
		recorder.reset();
		lg::kvl_warning_stream().str("");
	}

	/** What each dialog showed: "caption|image|message" and its options after ">" separated by "/". */
	std::string dialogs() const
	{
		std::string out;
		for(const auto& d : b->display.message_dialogs) {
			out += (out.empty() ? "" : " ; ") + d.caption + "|" + d.image + "|" + d.message;
			for(std::size_t i = 0; i < d.options.size(); ++i) {
				out += (i == 0 ? ">" : "/") + d.options[i];
			}
		}
		return out;
	}
	// Gives the text of the replay::error that ended the event, or an empty string when the event
	// ran without one. Other exceptions pass through and fail the test.
	std::string replay_error(const std::string& body)
	{
		try {
			b->run(body);
		} catch(const replay::error& e) {
			return e.message;
		}
		return "";
	}
};

TEST_F(message_test, speakers_captions_and_images)
{
	struct row
	{
		const char* what;
		std::string body;
		int x1, y1;
		std::string dialogs;
		// Hexes counted from 1, in call order. A speaker's hex comes twice, as in "2,2 2,2";
		// -1000,-1000 is the cleared highlight.
		std::string highlighted;
		std::string scrolled;
	};
	// Has a name and a portrait of its own. The portrait is shown without side colours and without
	// GS(), while the unit Top, which has no profile, gets ~RC(magenta>2)~GS() on its type's
	// picture.
	const std::string neve = "[unit]\ntype=Vell Slinger\nside=1\ndescription=Neve\nuser_description=\"Neve Tall\"\n"
							 "x=7\ny=3\nprofile=portraits/neve.png\n[/unit]\n";
	const std::vector<row> rows = {
		{"speaker=unit: the type's name and the picture in its side's colours",
			"[message]\nspeaker=unit\nmessage=Hold\n[/message]\n", 2, 2,
			"Vell Spearhand|units/vell/spearhand.png~RC(magenta>1)|Hold", "2,2 2,2", "2,1 if-off fog"},
		{"speaker=unit on an empty hex: nothing at all",
			"[message]\nspeaker=unit\nmessage=Hold\nsound=horn.ogg\n" + option("A", "a") + "[/message]\n", 3, 3, "", "",
			""},
		{"speaker=second_unit without a second location: nothing",
			"[message]\nspeaker=second_unit\nmessage=Hold\n[/message]\n", 2, 2, "", "", ""},
		{"narrator: no title, no picture, the highlight cleared",
			"[message]\nspeaker=narrator\nmessage=Dusk\n[/message]\n", 2, 2, "||Dusk", "-1000,-1000", ""},
		{"a filter takes the first unit in map order; caption and image given win",
			"[message]\nside=1\ncaption=Hail\nimage=x.png\nmessage=Go\n[/message]\n", 0, 0, "Hail|x.png|Go", "2,2 2,2",
			"2,1 if-off fog"},
		{"a filter matching nobody: nothing", "[message]\ndescription=Nobody\nmessage=Go\n[/message]\n", 0, 0, "", "",
			""},
		{"the personal name, and a profile shown without colours",
			neve
				+ "[object]\nsilent=yes\n[filter]\ndescription=Neve\n[/filter]\n"
				  "[effect]\napply_to=image_mod\nreplace=GS()\n[/effect]\n[/object]\n"
				  "[message]\ndescription=Neve\n[/message]\n",
			0, 0, "Neve Tall|portraits/neve.png|", "7,3 7,3", "7,2 if-off fog"},
		{"the hex above a speaker on the top row is the top row; its picture in its side's colours",
			"[unit]\ntype=Vell Slinger\nside=2\ndescription=Top\nx=6\ny=1\n[/unit]\n"
			"[object]\nsilent=yes\n[filter]\ndescription=Top\n[/filter]\n"
			"[effect]\napply_to=image_mod\nreplace=GS()\n[/effect]\n[/object]\n"
			"[message]\ndescription=Top\n[/message]\n",
			0, 0, "Vell Slinger|units/vell/slinger+male.png~RC(magenta>2)~GS()|", "6,1 6,1", "6,1 if-off fog"},
		{"side_for naming no side played here: the speaker is still pointed at",
			"[message]\nspeaker=unit\nside_for=2,9,x\nmessage=Hold\n[/message]\n", 2, 2, "", "2,2 2,2",
			"2,1 if-off fog"},
		{"side_for with a local human side among others",
			"[message]\nspeaker=narrator\nside_for=\" 2, 1\"\nmessage=Hi\n[/message]\n", 0, 0, "||Hi", "-1000,-1000",
			""},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		TearDown();
		SetUp();
		b->run(r.body, r.x1, r.y1);
		EXPECT_EQ(dialogs(), r.dialogs);
		std::string highlighted;
		for(const map_location& loc : b->display.highlighted) {
			// Adds 1 for real hexes but leaves the -1000 of a cleared highlight as it is, so the
			// expected text can name it unchanged.
			highlighted += (highlighted.empty() ? "" : " ") + std::to_string(loc.x < -1 ? loc.x : loc.x + 1) + ","
						   + std::to_string(loc.y < -1 ? loc.y : loc.y + 1);
		}
		EXPECT_EQ(highlighted, r.highlighted);
		std::string scrolled;
		for(const std::string& s : b->display.scroll_calls) {
			scrolled += (scrolled.empty() ? "" : " ") + s;
		}
		EXPECT_EQ(scrolled, r.scrolled);
		EXPECT_EQ(recorded(), "");
		EXPECT_EQ(b->var("log"), "");
	}
	// sound isn't renewed between rows, so this covers them all; the row that names horn.ogg has
	// no speaker and has to stay silent.
	EXPECT_TRUE(sound.sounds.empty());
}

TEST_F(message_test, sound_and_click_guard)
{
	b->run("[message]\nspeaker=narrator\nsound=horn.ogg\nduration=4\n[/message]\n"
		   "[message]\nspeaker=narrator\n[/message]\n"
		   "[message]\nspeaker=narrator\nduration=0\n[/message]\n");
	ASSERT_EQ(sound.sounds.size(), 1u);
	EXPECT_EQ(sound.sounds[0].first, "horn.ogg");
	EXPECT_EQ(sound.sounds[0].second, 0);
	ASSERT_EQ(b->display.message_dialogs.size(), 3u);
	// A duration of 4 gives 120 ms, so each unit counts for 30 ms. Without the key the guard is
	// 300 ms, and an explicit 0 turns it off instead of falling back to that.
	EXPECT_EQ(b->display.message_dialogs[0].click_guard_ms, 120u);
	EXPECT_EQ(b->display.message_dialogs[1].click_guard_ms, 300u);
	EXPECT_EQ(b->display.message_dialogs[2].click_guard_ms, 0u);
}

TEST_F(message_test, an_option_hidden_by_show_if_renumbers_the_rest)
{
	const std::string body =
		"[message]\nspeaker=narrator\nmessage=Which\n"
		+ option("First", "first", "[show_if]\n[variable]\nname=log\nequals=never\n[/variable]\n[/show_if]\n")
		+ option("Second", "second") + option("Third", "third") + "[/message]\n";
	// Row 1 of the shown options is Third. Counted with the hidden one it would be Second.
	b->display.answers.push_back(answer{1, "", false});
	b->run(body);
	EXPECT_EQ(dialogs(), "||Which>Second/Third");
	EXPECT_EQ(b->var("log"), "|third");
	// The recorded number is the row shown too, so a replay finds the same option only if show_if
	// hides the same ones.
	EXPECT_EQ(recorded(), "choose=1");

	// Every option hidden: a plain message; nothing recorded, nothing run.
	b->display.message_dialogs.clear();
	b->run("[message]\nspeaker=narrator\nmessage=None\n"
		   + option("Only", "only", "[show_if]\n[variable]\nname=log\nequals=never\n[/variable]\n[/show_if]\n")
		   + "[/message]\n");
	EXPECT_EQ(dialogs(), "||None");
	EXPECT_EQ(recorded(), "choose=1");
	EXPECT_EQ(b->var("log"), "|third");
}

TEST_F(message_test, text_input_lands_in_its_variable_and_is_recorded)
{
	// An answer holds the chosen row, the typed text and a mark for text that is not UTF-8. The
	// dialogs take the queued answers in order.
	b->display.answers.push_back(answer{0, "Ingrid", false});
	b->display.answers.push_back(answer{0, "again", false});
	b->run("[message]\nspeaker=narrator\n[text_input]\nvariable=hero\nlabel=Name:\ntext=Anon\nmax_length=12\n"
		   "[/text_input]\n[/message]\n"
		   "[message]\nspeaker=narrator\n[text_input]\n[/text_input]\n[/message]\n");
	ASSERT_EQ(b->display.message_dialogs.size(), 2u);
	const auto& d = b->display.message_dialogs[0];
	EXPECT_TRUE(d.has_text_input);
	EXPECT_EQ(d.text_label, "Name:");
	EXPECT_EQ(d.initial_text, "Anon");
	EXPECT_EQ(d.max_length, 12);
	EXPECT_TRUE(d.options.empty());
	EXPECT_EQ(b->var("hero"), "Ingrid");
	// A text_input without a variable key writes to input.
	EXPECT_EQ(b->var("input"), "again");
	EXPECT_EQ(recorded(), "input=Ingrid input=again");
	EXPECT_TRUE(b->display.chat.empty());
}

TEST_F(message_test, text_input_notices)
{
	struct row
	{
		std::string inputs;
		bool has_text_input;
		int max_length;
		std::string notice;
	};
	// A limit of 0 or 2000 is replaced by 256, and 1024 still passes. Two text_input tags cost the
	// message its input field, but the dialog opens all the same.
	const std::vector<row> rows = {
		{"[text_input]\nmax_length=0\n[/text_input]\n", true, 256, "invalid maximum size for input 0\n"},
		{"[text_input]\nmax_length=2000\n[/text_input]\n", true, 256, "invalid maximum size for input 2000\n"},
		{"[text_input]\nmax_length=1024\n[/text_input]\n", true, 1024, ""},
		{"[text_input]\n[/text_input]\n[text_input]\n[/text_input]\n", false, 256,
			"too many text_input tags, only one accepted\n"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.inputs);
		TearDown();
		SetUp();
		b->display.answers.push_back(answer{-1, "typed", false});
		b->run("[message]\nspeaker=narrator\n" + r.inputs + "[/message]\n");
		ASSERT_EQ(b->display.message_dialogs.size(), 1u);
		EXPECT_EQ(b->display.message_dialogs[0].has_text_input, r.has_text_input);
		EXPECT_EQ(b->display.message_dialogs[0].max_length, r.max_length);
		// The pump shows the notices after the event.
		std::string chat;
		for(const auto& line : b->display.chat) {
			chat += line.message + "\n";
		}
		EXPECT_EQ(chat.find(r.notice) != std::string::npos, true) << chat;
		EXPECT_EQ(b->var("input"), r.has_text_input ? "typed" : "");
	}
}

TEST_F(message_test, escape_skips_only_later_plain_messages_of_the_same_list)
{
	b->display.answers.push_back(answer{display_interface::dialog_escaped, "", false});
	b->display.answers.push_back(answer{0, "", false});
	b->run("[message]\nspeaker=narrator\nmessage=A\n[/message]\n"
		   "[message]\nspeaker=narrator\nmessage=B\n[/message]\n"
		   "[message]\nspeaker=narrator\nmessage=C\n[option]\nmessage=go\n[command]\n"
		   "[message]\nspeaker=narrator\nmessage=E\n[/message]\n[/command]\n[/option]\n[/message]\n"
		   "[if]\n[then]\n[message]\nspeaker=narrator\nmessage=F\n[/message]\n[/then]\n[/if]\n"
		   "[message]\nspeaker=narrator\nmessage=G\n[/message]\n");
	// A is escaped, so B and G, plain messages of the same list, are skipped. C has an option and
	// must still be asked. E and F stand in lists of their own, inside [command] and [then], and
	// are shown.
	EXPECT_EQ(dialogs(), "||A ; ||C>go ; ||E ; ||F");
	// Another handler starts afresh.
	b->run("[message]\nspeaker=narrator\nmessage=H\n[/message]\n");
	EXPECT_EQ(b->display.message_dialogs.back().message, "H");
}

TEST_F(message_test, a_dialog_that_could_not_be_shown_takes_the_first_option_and_records_it)
{
	// No display answers: the menu's first row stands, as recorded, so the
	// stream replays instead of failing on a choice of -1.
	const std::string body = "[message]\nspeaker=narrator\n" + option("A", "a") + option("B", "b") + "[/message]\n";
	EXPECT_EQ(replay_error(body), "");
	EXPECT_EQ(b->var("log"), "|a");
	EXPECT_EQ(recorded(), "choose=0");

	const config stream = recorder.get_commands();
	// Assigning alone would build the new board before the old one is destroyed, because the
	// right-hand side is evaluated first.
	b.reset(); // the board's event engine is the process's one
	b = std::make_unique<action_board>(custom_event);
	recorder = replay(stream);
	EXPECT_EQ(replay_error(body), "");
	EXPECT_EQ(b->var("log"), "|a");
	EXPECT_TRUE(b->display.message_dialogs.empty());
}

TEST_F(message_test, a_choice_not_made_here_is_the_invalid_choice_error)
{
	const std::string two = option("A", "a") + option("B", "b");
	// Side 2 isn't played here and no stream supplies an answer, so the choice stays at -1,
	// outside 0 to 1.
	EXPECT_EQ(replay_error("[message]\nspeaker=narrator\nside_for=2\n" + two
						   + "[/message]\n"
							 "[set_variable]\nname=after\nvalue=yes\n[/set_variable]\n"),
		"invalid choice (-1) was specified, choice 0 to 1 was expected.\n");
	EXPECT_EQ(recorded(), "");
	EXPECT_EQ(b->var("after"), "");
	EXPECT_EQ(replay::last_error_text, "invalid choice (-1) was specified, choice 0 to 1 was expected.\n");

	// Ignoring replay errors: no option runs and the event goes on.
	korvane::test::switch_scope ignore(game_config::ignore_replay_errors, true);
	EXPECT_EQ(replay_error("[message]\nspeaker=narrator\nside_for=2\n" + two
						   + "[/message]\n"
							 "[set_variable]\nname=after\nvalue=yes\n[/set_variable]\n"),
		"");
	EXPECT_EQ(b->var("log"), "");
	EXPECT_EQ(b->var("after"), "yes");
}

TEST_F(message_test, a_text_input_not_shown_here_sets_the_empty_text)
{
	b->state.set_variable("input", "old");
	b->run("[message]\nspeaker=narrator\nside_for=2\n[text_input]\n[/text_input]\n[/message]\n");
	EXPECT_TRUE(b->display.message_dialogs.empty());
	EXPECT_EQ(recorded(), "");
	EXPECT_EQ(b->var("input"), "");
}

TEST_F(message_test, a_computer_player_in_turn_answers_its_own_questions)
{
	// Side 2 plays by the computer on this machine and is in turn: whether
	// the question names it or not, no dialog opens and the first option and
	// the offered text are taken, recorded for the peers.
	const std::string body = "[message]\nspeaker=narrator\n" + option("A", "a") + option("B", "b")
							 + "[text_input]\nvariable=hero\ntext=Ford\n[/text_input]\n[/message]\n";
	for(const std::string side_for : {"", "side_for=2\n"}) {
		SCOPED_TRACE(side_for);
		TearDown();
		SetUp();
		b->teams[1].set_controller(team::team_info::AI);
		// side_number decides whose turn it is; together with the AI controller it makes side 2
		// the one that answers.
		b->state.set_variable("side_number", "2");
		// The first 10 characters of body are "[message]" and its line break; they are cut off and
		// written again so that side_for can follow them.
		EXPECT_EQ(replay_error("[message]\n" + side_for + body.substr(10)), "");
		EXPECT_TRUE(b->display.message_dialogs.empty());
		EXPECT_EQ(b->var("log"), "|a");
		EXPECT_EQ(b->var("hero"), "Ford");
		EXPECT_EQ(recorded(), "choose=0 input=Ford");
	}

	// A peer, where side 2 plays elsewhere, replays the same answers.
	const config stream = recorder.get_commands();
	b.reset();
	b = std::make_unique<action_board>(custom_event);
	// Side 2 no longer belongs to this machine, so both answers can only come from the stream.
	b->teams[1].set_controller(team::team_info::NETWORK);
	b->state.set_variable("side_number", "2");
	recorder = replay(stream);
	EXPECT_EQ(replay_error(body), "");
	EXPECT_TRUE(b->display.message_dialogs.empty());
	EXPECT_EQ(b->var("log"), "|a");
	EXPECT_EQ(b->var("hero"), "Ford");

	// The human player in turn is still asked.
	TearDown();
	SetUp();
	b->state.set_variable("side_number", "1");
	b->display.answers.push_back(answer{1, "Tall", false});
	b->run(body);
	EXPECT_EQ(b->display.message_dialogs.size(), 1u);
	EXPECT_EQ(b->var("log"), "|b");
}

TEST_F(message_test, text_that_is_not_utf8_drops_the_dialog)
{
	b->state.set_variable("input", "old");
	// The mark for bad text drops the whole answer: nothing is recorded and input becomes empty,
	// but the event goes on.
	b->display.answers.push_back(answer{0, "", true});
	b->run("[message]\nspeaker=narrator\n[text_input]\n[/text_input]\n[/message]\n"
		   "[set_variable]\nname=after\nvalue=yes\n[/set_variable]\n");
	EXPECT_EQ(recorded(), "");
	EXPECT_EQ(b->var("input"), "");
	EXPECT_EQ(b->var("after"), "yes");
}

TEST_F(message_test, replayed_answers_are_taken_after_the_commands_before_them)
{
	recorder = replay(korvane::test::parse(
		cmd("[fire_event]\nraise=custom\n[/fire_event]\n") + cmd("[choose]\nvalue=1\n[/choose]\n")
		+ cmd("[fire_event]\nraise=custom\n[/fire_event]\n") + cmd("[input]\ntext=Brann\n[/input]\n")
		+ cmd("[fire_event]\nraise=custom\n[/fire_event]\n")));
	b->run("[message]\nspeaker=narrator\n" + option("A", "a") + option("B", "b")
		   + "[text_input]\nvariable=hero\n[/text_input]\n[/message]\n");
	EXPECT_TRUE(b->display.message_dialogs.empty());
	// Commands ahead of an answer are played while it is looked for, and the option's command
	// waits until the text has been read: custom, choose, custom, input, and only then b.
	EXPECT_EQ(b->var("log"), "|custom|custom|b");
	EXPECT_EQ(b->var("hero"), "Brann");
	// The commands after the answers are the replay's to play.
	EXPECT_EQ(recorder.get_position(), 4u);
	EXPECT_EQ(recorder.command_count(), 5u);
}

TEST_F(message_test, replay_errors)
{
	struct row
	{
		const char* what;
		std::string stream;
		std::string message_body;
		std::string error;
		// What ran before the error: the stream is played to its end in search of the answer,
		// which leaves "|custom".
		std::string log;
	};
	const std::string two = option("A", "a") + option("B", "b");
	const std::string hidden_first =
		option("A", "a", "[show_if]\n[variable]\nname=log\nequals=never\n[/variable]\n[/show_if]\n") + option("B", "b");
	// The range in the error counts shown options: with A hidden only row 0 is left, so 1 is too
	// high. A value that isn't a number reads as 0, which is a valid row, so that stream gives no
	// error.
	const std::vector<row> rows = {
		{"no choice in the stream", cmd("[fire_event]\nraise=custom\n[/fire_event]\n"), two,
			"choice expected but none found\n", "|custom"},
		{"no input in the stream", cmd("[start]\n[/start]\n"), "[text_input]\n[/text_input]\n",
			"input expected but none found\n", ""},
		{"a choice beyond the shown options", cmd("[choose]\nvalue=1\n[/choose]\n"), hidden_first,
			"invalid choice (1) was specified, choice 0 to 0 was expected.\n", ""},
		{"a negative choice", cmd("[choose]\nvalue=-4\n[/choose]\n"), two,
			"invalid choice (-4) was specified, choice 0 to 1 was expected.\n", ""},
		{"a choice that is no number selects option 0", cmd("[choose]\nvalue=abc\n[/choose]\n"), two, "", "|a"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		TearDown();
		SetUp();
		recorder = replay(korvane::test::parse(r.stream));
		b->state.set_variable("input", "old");
		EXPECT_EQ(replay_error("[message]\nspeaker=narrator\n" + r.message_body + "[/message]\n"), r.error);
		EXPECT_EQ(b->var("log"), r.log);
		EXPECT_EQ(b->var("input"), "old");
		EXPECT_TRUE(b->display.message_dialogs.empty());
	}
}

TEST_F(message_test, ignored_replay_errors_run_no_option_and_keep_the_variable)
{
	korvane::test::switch_scope ignore(game_config::ignore_replay_errors, true);
	recorder = replay(korvane::test::parse(cmd("[start]\n[/start]\n")));
	b->state.set_variable("hero", "old");
	b->run("[message]\nspeaker=narrator\n" + option("A", "a") + "[text_input]\nvariable=hero\n[/text_input]\n"
		   + "[/message]\n[set_variable]\nname=after\nvalue=yes\n[/set_variable]\n");
	EXPECT_EQ(b->var("log"), "");
	// Unlike a dialog not shown here, which sets the empty text, a failed replay leaves the
	// variable alone.
	EXPECT_EQ(b->var("hero"), "old");
	EXPECT_EQ(b->var("after"), "yes");
	// Both answers are missing. The choice is looked for first, so the text's error is the last
	// one kept.
	EXPECT_EQ(replay::last_error_text, "input expected but none found\n");
}

TEST_F(message_test, a_skipping_replay_shows_nothing)
{
	recorder = replay(korvane::test::parse(cmd("[choose]\nvalue=0\n[/choose]\n")));
	recorder.set_skip(true);
	b->run("[message]\nspeaker=narrator\nmessage=Plain\n[/message]\n"
		   "[message]\nspeaker=narrator\nmessage=Ask\n"
		   + option("A", "a") + "[/message]\n" + "[message]\nspeaker=narrator\nmessage=Plain again\n[/message]\n");
	EXPECT_TRUE(b->display.message_dialogs.empty());
	// Skipping hides the dialogs but not the effects: the choice is still read from the stream and
	// its command runs.
	EXPECT_EQ(b->var("log"), "|a");
	EXPECT_EQ(recorder.command_count(), 1u);
	// The recorder outlives the test, so the flag must not stay set for the next one.
	recorder.set_skip(false);
}

TEST_F(message_test, no_speaker_logs_and_does_nothing)
{
	korvane::test::severity_scope warnings("engine", 1);
	korvane::test::captured_log log;
	b->run("[message]\nspeaker=unit\n" + option("A", "a") + "[text_input]\n[/text_input]\n[/message]\n", 5, 5);
	EXPECT_NE(log.str().find("cannot show message\n"), std::string::npos);
	EXPECT_TRUE(b->display.message_dialogs.empty());
	EXPECT_EQ(b->var("input"), "");
	EXPECT_EQ(b->var("log"), "");
}

} // namespace
