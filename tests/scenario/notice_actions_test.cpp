/*
 * Runs the tags that tell the player something without asking anything back, [print],
 * [deprecated_message], [debug_message] and [objectives], and checks where their text ends up: a
 * floating label, the chat, the log or a team's objectives. What is kept between events matters
 * here. A new label takes the place of the last one on the same board, and warning lines collect
 * in a stream shared by the whole process, which the test empties before and after it calls a
 * handler directly.
 */
#include "scenario/notice_actions.hpp"

#include "base/log.hpp"
#include "support/action_fixture.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

TEST(notice_actions, print_replaces_its_predecessor)
{
	action_board b("");
	b.run("[print]\ntext=Dawn\nsize=20\nduration=80\nred=300\ngreen=10\nblue=abc\n[/print]\n");
	ASSERT_EQ(b.display.floating_labels.size(), 1u);
	const auto& l = b.display.floating_labels[0];
	EXPECT_EQ(l.text, "Dawn");
	EXPECT_EQ(l.font_size, 20);
	EXPECT_EQ(l.lifetime, 80);
	// 300 cut to 8 bits is 44; a colour that is no number is 0.
	EXPECT_EQ(l.colour, 0xff2c0a00u);
	// Half the map area's size, its own position not added; clipped to it.
	EXPECT_EQ(l.x, 400);
	EXPECT_EQ(l.y, 300);
	EXPECT_EQ(l.clip.x, 10);
	EXPECT_EQ(l.clip.h, 600);

	b.run("[print]\ntext=Noon\n[/print]\n");
	// floating_labels keeps each label ever added and live_labels the numbers of those still
	// shown, so the second label stands alone as 2.
	ASSERT_EQ(b.display.floating_labels.size(), 2u);
	EXPECT_EQ(b.display.floating_labels[1].font_size, 12);
	EXPECT_EQ(b.display.floating_labels[1].lifetime, 50);
	EXPECT_EQ(b.display.floating_labels[1].colour, 0xff000000u);
	EXPECT_EQ(b.display.live_labels, std::vector<int>{2});

	// An empty text only takes the last one away.
	b.run("[print]\n[/print]\n");
	EXPECT_EQ(b.display.floating_labels.size(), 2u);
	EXPECT_TRUE(b.display.live_labels.empty());
}

TEST(notice_actions, deprecated_and_debug_messages)
{
	action_board b("");
	// The pump shows the collected lines after the event.
	b.run("[deprecated_message]\nmessage=\"old key $x1\"\n[/deprecated_message]\n", 3, 4);
	ASSERT_EQ(b.display.chat.size(), 1u);
	EXPECT_NE(b.display.chat[0].message.find("old key 3"), std::string::npos);
	lg::kvl_warning_stream().str("");
	const config empty = korvane::test::parse("message=\"\"\n");
	// Called directly, so no pump moves the line to the chat and the stream can be read. An empty
	// message still adds its line break.
	game_events::handle_deprecated_message(variable_config(&empty));
	EXPECT_EQ(lg::kvl_warning_stream().str(), "\n");
	lg::kvl_warning_stream().str("");

	struct row
	{
		const char* logger;
		const char* level;
	};
	// Short and long names mean the same level; an unknown name such as fatal, or none, counts as
	// info.
	const std::vector<row> rows = {{"err", "error"}, {"error", "error"}, {"wrn", "warning"}, {"warn", "warning"},
		{"warning", "warning"}, {"fatal", "info"}, {"", "info"}};
	korvane::test::severity_scope quiet("notifs", 0);
	for(const row& r : rows) {
		SCOPED_TRACE(r.logger);
		for(int severity = 0; severity <= 2; ++severity) {
			korvane::test::severity_scope level("notifs", severity);
			korvane::test::captured_log log;
			b.run(std::string("[debug_message]\nlogger=") + r.logger + "\nmessage=note\n[/debug_message]\n");
			// The lowest severity at which the line appears: wrn needs 1, so it is missing at 0
			// and present at 1 and 2.
			const int needed = std::string(r.level) == "error" ? 0 : std::string(r.level) == "warning" ? 1 : 2;
			EXPECT_EQ(log.str().find("note\n") != std::string::npos, severity >= needed) << severity;
		}
	}
}

TEST(notice_actions, objectives_text)
{
	struct row
	{
		const char* what;
		std::string body;
		std::string side1;
		std::string side2;
	};
	// Wins and losses are mixed here but come out grouped under their headings, each group in the
	// order written; the draw is left out. $x1 becomes 3 because the loop runs the event at 3,1.
	const std::string full = "summary=\"Hold the ford\"\nnote=\"Rain comes at dusk\"\n"
							 "[objective]\ncondition=win\ndescription=\"Rout the raiders\"\n[/objective]\n"
							 "[objective]\ncondition=lose\ndescription=\"Death of Tarrow\"\n[/objective]\n"
							 "[objective]\ncondition=draw\ndescription=\"Ignored\"\n[/objective]\n"
							 "[objective]\ncondition=win\ndescription=\"Keep $x1 villages\"\n[/objective]\n"
							 "[objective]\ncondition=lose\ndescription=\"Turns run out\"\n[/objective]\n";
	const std::string full_text = "*Hold the ford\n*Victory:\n\n@Rout the raiders\n@Keep 3 villages\n"
								  "*Defeat:\n\n#Death of Tarrow\n#Turns run out\nRain comes at dusk\n";
	const std::vector<row> rows = {
		{"every side, with headings, blank lines and markers", "[objectives]\n" + full + "[/objectives]\n", full_text,
			full_text},
		{"one side, own headings",
			"[objectives]\nside=2\nvictory_string=Win:\ndefeat_string=Lose:\n" + full + "[/objectives]\n", "",
			"*Hold the ford\n*Win:\n\n@Rout the raiders\n@Keep 3 villages\n*Lose:\n\n#Death of Tarrow\n"
			"#Turns run out\nRain comes at dusk\n"},
		{"only a summary", "[objectives]\nside=1\nsummary=Survive\n[/objectives]\n", "*Survive\n", ""},
		{"one objective",
			"[objectives]\nside=1\n[objective]\ncondition=win\ndescription=Win\n[/objective]\n"
			"[/objectives]\n",
			"*Victory:\n\n@Win\n", ""},
		{"a side beyond the sides changes nothing", "[objectives]\nside=9\nsummary=Nope\n[/objectives]\n", "", ""},
		{"a negative side changes nothing", "[objectives]\nside=-1\nsummary=Nope\n[/objectives]\n", "", ""},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		action_board b("");
		korvane::test::captured_log log;
		b.run(r.body, 3, 1);
		EXPECT_EQ(b.teams[0].objectives().str(), r.side1);
		EXPECT_EQ(b.teams[1].objectives().str(), r.side2);
		// Side 1 is marked as changed only when its own text was set, so the row for side 2 must
		// leave it unmarked.
		EXPECT_EQ(b.teams[0].objectives_changed(), !r.side1.empty());
		// Only the rows with a side out of range leave both texts empty, and they must log a line
		// about it.
		if(r.side1.empty() && r.side2.empty()) {
			EXPECT_NE(log.str().find("in objectives event\n"), std::string::npos);
		}
	}
}

TEST(notice_actions, objectives_silent_keeps_the_mark)
{
	action_board b("");
	b.run("[objectives]\nsilent=yes\nsummary=Quiet\n[/objectives]\n");
	EXPECT_EQ(b.teams[1].objectives().str(), "*Quiet\n");
	// The text reaches both sides, but neither is marked as changed.
	EXPECT_FALSE(b.teams[0].objectives_changed());
	EXPECT_FALSE(b.teams[1].objectives_changed());
}

} // namespace
