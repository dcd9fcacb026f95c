/*
 * Runs view actions, written as tag text, on a test board and checks what they ask of the sound
 * layer, the display and the teams' fog. A test may run several texts on one board, whose counters
 * and lists keep adding up. Expected totals therefore include the earlier runs, and the order of
 * the blocks matters.
 */
#include "scenario/view_actions.hpp"

#include "support/action_fixture.hpp"
#include "support/recording_sound.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

TEST(view_actions, music_and_sound_reach_the_sound_layer)
{
	korvane::test::recording_sound sound;
	action_board b("");
	// The event stands at 4,1, so $x1 becomes 4; the bar ends the name, which would otherwise run
	// on into .ogg.
	b.run("[music]\nname=\"ford_$x1|.ogg\"\nappend=yes\n[/music]\n[sound]\nname=\"a.wav,b.wav\"\nrepeat=2\n[/sound]\n"
		  "[sound]\nname=c.wav\n[/sound]\n",
		4, 1);
	ASSERT_EQ(sound.music.size(), 1u);
	EXPECT_EQ(sound.music[0]["name"].str(), "ford_4.ogg");
	EXPECT_EQ(sound.music[0]["append"].str(), "yes");
	ASSERT_EQ(sound.sounds.size(), 2u);
	EXPECT_EQ(sound.sounds[0], std::make_pair(std::string("a.wav,b.wav"), 2));
	EXPECT_EQ(sound.sounds[1], std::make_pair(std::string("c.wav"), 0));
}

TEST(view_actions, colours_delay_and_scrolling)
{
	action_board b("");
	// A value that is no number, like blue=x, and a missing key both count as 0.
	b.run("[colour_adjust]\nred=20\ngreen=-15\nblue=x\n[/colour_adjust]\n[colour_adjust]\n[/colour_adjust]\n");
	EXPECT_EQ(b.display.colour_adjustments, (std::vector<std::string>{"20,-15,0", "0,0,0"}));
	EXPECT_EQ(b.display.full_invalidations, 2);
	EXPECT_EQ(b.display.draws, 2);

	b.run("[delay]\ntime=250\n[/delay]\n[delay]\ntime=0\n[/delay]\n[delay]\ntime=-5\n[/delay]\n");
	// A negative time must become 0 before it reaches this unsigned list; converted as it is, -5
	// would be a wait of weeks.
	EXPECT_EQ(b.display.delays, (std::vector<unsigned>{250, 0, 0}));
	EXPECT_EQ(b.display.slept_ms, 250u);
	b.display.no_delay = true;
	b.run("[delay]\ntime=100\n[/delay]\n");
	EXPECT_EQ(b.display.slept_ms, 250u);

	b.run("[scroll]\nx=-10000\ny=12abc\n[/scroll]\n");
	EXPECT_EQ(b.display.scrolls, (std::vector<std::pair<int, int>>{{-10000, 12}}));

	b.run("[scroll_to]\nx=1\ny=1\n[/scroll_to]\n[scroll_to]\nx=5\ny=6\ncheck_fogged=yes\n[/scroll_to]\n"
		  "[scroll_to]\n[/scroll_to]\n"
		  "[scroll_to_unit]\nside=2\n[/scroll_to_unit]\n[scroll_to_unit]\ndescription=Nobody\n[/scroll_to_unit]\n"
		  "[scroll_to_unit]\ndescription=Fenn\ncheck_fogged=yes\n[/scroll_to_unit]\n");
	// Six actions give five calls: no unit is called Nobody, so that one scrolls nowhere.
	EXPECT_EQ(b.display.scroll_calls,
		(std::vector<std::string>{"1,1 always", "5,6 always fog", "0,0 always", "2,7 always", "4,4 always fog"}));
}

TEST(view_actions, redraw)
{
	action_board b("");
	const auto counts = [&b] {
		return std::to_string(b.display.minimap_recalculations) + " " + std::to_string(b.display.terrain_rebuilds) + " "
			   + std::to_string(b.display.full_invalidations) + " " + std::to_string(b.display.draws);
	};
	b.run("[redraw]\n[/redraw]\n");
	EXPECT_EQ(counts(), "0 0 1 1");

	// A terrain change in the same handler: the terrain is rebuilt here, and not again after the handler.
	b.run("[terrain]\nx=7\ny=7\nletter=Hh\n[/terrain]\n[redraw]\n[/redraw]\n");
	EXPECT_EQ(counts(), "1 1 2 2");

	// A side's fog is recomputed from its units; a side that is none is refused without touching any fog.
	b.teams[0].set_fog(true);
	b.teams[0].refog();
	ASSERT_TRUE(b.teams[0].fogged(map_location(3, 3)));
	for(const char* bad : {"0", "3", "abc", "-1"}) {
		SCOPED_TRACE(bad);
		korvane::test::captured_log log;
		b.run(std::string("[redraw]\nside=") + bad + "\n[/redraw]\n");
		EXPECT_NE(log.str().find(std::string("Invalid side: ") + bad + " in redraw event\n"), std::string::npos);
		EXPECT_TRUE(b.teams[0].fogged(map_location(3, 3)));
	}
	// Each of the four refused sides still redraws the screen, taking the last two counts from 2
	// to 6, but leaves the minimap alone.
	EXPECT_EQ(counts(), "1 1 6 6");
	b.run("[redraw]\nside=1\n[/redraw]\n");
	// Sides count from 1, so side=1 is teams[0]; its units see 3,3 again and the minimap is
	// recalculated.
	EXPECT_FALSE(b.teams[0].fogged(map_location(3, 3)));
	EXPECT_EQ(counts(), "2 1 7 7");
}

} // namespace
