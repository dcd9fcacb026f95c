/*
 * Runs [animate_unit] on an action_board and compares the requests that reach a
 * recording_animator. The table test turns each recorded animation into one line of text, so a
 * wrong unit, colour, hit or attack shows up as a text difference; the second test covers what the
 * viewing side may see. Scroll calls and event pumps counted by the display tell whether a unit
 * was brought into view or nothing happened at all.
 */
#include "scenario/animate_unit.hpp"

#include "support/action_fixture.hpp"
#include "support/recording_animator.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

TEST(animate_unit, choice_of_unit_attacks_hit_and_colour)
{
	struct row
	{
		const char* what;
		std::string body;
		// The event's location, counted from 1. It also feeds $x1: the filter row shows "Ha 5"
		// though the unit found stands on 2,7.
		int x1, y1;
		/** "unit@x,y flag value bars text colour hit primary secondary", or "" for no animation. */
		std::string played;
	};
	// The hit digit is 0 for yes or hit, 1 for no or miss, 2 for kill and 3 for anything else or
	// no key. A colour needs three parts, else it is 0; each part keeps its low byte, so 300
	// becomes 2c, and x counts as 0, giving ff2c0200. An attack filter that matches none of the
	// unit's attacks leaves that name empty.
	const std::vector<row> rows = {
		{"the unit on the event's location, defaults", "[animate_unit]\nflag=cheer\n[/animate_unit]\n", 2, 2,
			"Tarrow@2,2 cheer 0 0  0 3  "},
		{"no unit on the event's location: nothing", "[animate_unit]\nflag=cheer\n[/animate_unit]\n", 3, 3, ""},
		{"a filter matching nobody: nothing, even with a unit on the location",
			"[animate_unit]\nflag=cheer\n[filter]\ndescription=Nobody\n[/filter]\n[/animate_unit]\n", 2, 2, ""},
		{"a filter picks the first in map order, everything passed",
			"[animate_unit]\nflag=attack\nvalue=7\nwith_bars=yes\ntext=\"Ha $x1\"\ntext_color=\"255, 0,0\"\nhit=yes\n"
			"[filter]\nside=2\n[/filter]\n[primary_attack]\nrange=ranged\n[/primary_attack]\n"
			"[/animate_unit]\n",
			5, 5, "Quill@2,7 attack 7 1 Ha 5 ffff0000 0  "},
		{"attacks among the unit's own, secondary too",
			"[animate_unit]\nflag=attack\nhit=hit\n[primary_attack]\nname=javelin\n[/primary_attack]\n"
			"[secondary_attack]\nrange=melee\n[/secondary_attack]\n[/animate_unit]\n",
			2, 2, "Tarrow@2,2 attack 0 0  0 0 javelin spear"},
		{"a primary filter matching none of its attacks",
			"[animate_unit]\nflag=attack\nhit=miss\n[primary_attack]\nname=sling\n[/primary_attack]\n[/animate_unit]\n",
			2, 2, "Tarrow@2,2 attack 0 0  0 1  "},
		{"kill, no; two colour parts give none",
			"[animate_unit]\nflag=a\nhit=kill\ntext_color=\"1,2\"\n[/animate_unit]\n"
			"[animate_unit]\nflag=b\nhit=no\ntext_color=\"300,2,x\"\n[/animate_unit]\n"
			"[animate_unit]\nflag=c\nhit=maybe\n[/animate_unit]\n",
			2, 2, "Tarrow@2,2 a 0 0  0 2   ; Tarrow@2,2 b 0 0  ff2c0200 1   ; Tarrow@2,2 c 0 0  0 3  "},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		korvane::test::recording_animator animator;
		action_board b("");
		// No viewing side: side 1 plays under shroud.
		b.display.viewing = -1;
		b.run(r.body, r.x1, r.y1);
		std::string out;
		for(const auto& p : animator.animations) {
			char shown[16];
			std::snprintf(shown, sizeof shown, "%x", static_cast<unsigned>(p.request.text_colour));
			out += (out.empty() ? "" : " ; ") + p.unit + "@" + std::to_string(p.loc.x + 1) + ","
				   + std::to_string(p.loc.y + 1) + " " + p.request.flag + " " + std::to_string(p.request.value) + " "
				   + (p.request.with_bars ? "1" : "0") + " " + p.request.text + " " + std::string(shown) + " "
				   + std::to_string(static_cast<int>(p.request.hit)) + " " + p.primary + " " + p.secondary;
		}
		EXPECT_EQ(out, r.played);
		if(!r.played.empty()) {
			ASSERT_FALSE(b.display.scroll_calls.empty());
			// The text up to the first space is cut off, so just the way of scrolling is compared.
			EXPECT_EQ(b.display.scroll_calls.front().substr(b.display.scroll_calls.front().find(' ')), " if-off fog");
			// One event pump is expected for each animation played.
			EXPECT_EQ(b.display.event_pumps, static_cast<int>(animator.animations.size()));
		} else {
			EXPECT_TRUE(b.display.scroll_calls.empty());
		}
	}
}

TEST(animate_unit, a_unit_the_viewing_side_cannot_see_is_not_animated)
{
	korvane::test::recording_animator animator;
	action_board b("");
	// An index into teams, so 0 is side 1. The unit at script hex 2,7 is at map_location(1, 6).
	b.display.viewing = 0;
	// Side 1 plays under shroud, which counts as fog, and has seen nothing yet.
	ASSERT_TRUE(b.teams[0].fogged(map_location(1, 6)));
	b.run("[animate_unit]\nflag=cheer\n[/animate_unit]\n", 2, 7);
	EXPECT_TRUE(animator.animations.empty());
	EXPECT_TRUE(b.display.scroll_calls.empty());
	// No viewing side: animated.
	b.display.viewing = -1;
	b.run("[animate_unit]\nflag=cheer\n[/animate_unit]\n", 2, 7);
	EXPECT_EQ(animator.animations.size(), 1u);
}

} // namespace
