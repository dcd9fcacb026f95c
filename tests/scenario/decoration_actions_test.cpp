/*
 * Runs the actions that dress the board and checks each result where it is kept: items and labels
 * on the display, overlays on the units, sound sources in the recording_sound. Each test runs its
 * text through action_board::run and compares the state as short strings, so order and duplicates
 * count too. Hexes in item, label and event text count from 1, while map_location counts from 0.
 */
#include "scenario/decoration_actions.hpp"

#include "scenario/game_events.hpp"
#include "support/action_fixture.hpp"
#include "support/recording_sound.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

/** The display's items as "image+halo@x,y". */
std::string items(const action_board& b)
{
	std::string out;
	for(const config* item : b.display.overlays.get_children("item")) {
		out += (out.empty() ? "" : " ") + (*item)["image"].str() + "+" + (*item)["halo"].str() + "@"
			   + (*item)["x"].str() + "," + (*item)["y"].str();
	}
	return out;
}

// Takes the hex counted from 1. A unit must stand there, as the result of find() is used
// unchecked.
std::string overlays_of(const action_board& b, int x, int y)
{
	std::string out;
	for(const std::string& o : b.units.find(map_location(x - 1, y - 1))->second.overlays()) {
		out += (out.empty() ? "" : ",") + o;
	}
	return out;
}

TEST(decoration_actions, items_are_added_and_removed_by_hex)
{
	action_board b("[event]\nname=moveto\nfirst_time_only=no\n[removeitem]\n[/removeitem]\n[/event]\n");
	b.run("[item]\nx=3\ny=4\nimage=chest.png\n[/item]\n[item]\nx=3\ny=4\nhalo=glow.png\n[/item]\n"
		  "[item]\nx=6\ny=6\nimage=\"flag_$x1|.png\"\n[/item]\n[item]\nimage=lost.png\n[/item]\n[item]\nx=2\ny=2\n[/"
		  "item]\n",
		7, 1);
	// Five [item] elements give four items, since the one with neither image nor halo adds
	// nothing. The bar in flag_$x1|.png ends the variable's name, so column 7 gives flag_7.png. An
	// item without a hex is still stored, at 0,0, which is the -1,-1 checked below.
	EXPECT_EQ(items(b), "chest.png+@3,4 +glow.png@3,4 flag_7.png+@6,6 lost.png+@0,0");
	EXPECT_EQ(b.display.draws, 4);
	ASSERT_EQ(b.display.invalidated.size(), 4u);
	EXPECT_EQ(b.display.invalidated[3], map_location(-1, -1));

	// Saved with the event state.
	config saved;
	game_events::write_events(saved);
	EXPECT_EQ(saved.get_children("item").size(), 4u);

	b.run("[removeitem]\nx=3\ny=4\n[/removeitem]\n");
	// Both items on 3,4 go at once, the image and the halo.
	EXPECT_EQ(items(b), "flag_7.png+@6,6 lost.png+@0,0");
	// Without a hex: the event's first location, here the hex a unit moved to.
	game_events::fire("moveto", game_events::entity_location(5, 5), game_events::entity_location(-1, -1), config());
	// Map hex 5,5 is 6,6 in the items' count, so the flag is the one removed.
	EXPECT_EQ(items(b), "lost.png+@0,0");
	// Still the four draws made by adding; removing asks for none.
	EXPECT_EQ(b.display.draws, 4);
}

TEST(decoration_actions, unit_overlays_change_the_first_matching_unit)
{
	action_board b("");
	// Overlays are a list that keeps duplicates in the order added. Both side=1 actions go to the
	// same unit, the first match, and a filter that matches nobody changes nothing.
	b.run("[unit_overlay]\nside=1\nimage=star.png\n[/unit_overlay]\n"
		  "[unit_overlay]\nside=1\nimage=star.png\n[/unit_overlay]\n"
		  "[unit_overlay]\ndescription=Fenn\nimage=ring.png\n[/unit_overlay]\n"
		  "[unit_overlay]\ndescription=Fenn\nimage=star.png\n[/unit_overlay]\n"
		  "[unit_overlay]\ndescription=Fenn\nimage=ring.png\n[/unit_overlay]\n"
		  "[unit_overlay]\ndescription=Nobody\nimage=x.png\n[/unit_overlay]\n");
	EXPECT_EQ(overlays_of(b, 2, 2), "star.png,star.png");
	EXPECT_EQ(overlays_of(b, 2, 5), "");
	EXPECT_EQ(overlays_of(b, 4, 4), "ring.png,star.png,ring.png");
	// Removing takes away every copy of the image, not just one.
	b.run("[remove_unit_overlay]\nside=1\nimage=star.png\n[/remove_unit_overlay]\n"
		  "[remove_unit_overlay]\ndescription=Fenn\nimage=ring.png\n[/remove_unit_overlay]\n");
	EXPECT_EQ(overlays_of(b, 2, 2), "");
	EXPECT_EQ(overlays_of(b, 4, 4), "star.png");
}

TEST(decoration_actions, labels)
{
	action_board b("");
	b.run("[label]\nx=3\ny=4\ntext=\"Ford $x1\"\nteam_name=north\ncolour=\"255,0,0\"\n[/label]\n"
		  "[label]\nx=3\ny=4\n[/label]\n",
		2, 1);
	// A label without text is still passed on to the display, with its text, team and colour
	// empty.
	EXPECT_EQ(b.display.labels, (std::vector<std::string>{"Ford 2@3,4:north:255,0,0", "@3,4::"}));
}

TEST(decoration_actions, sound_sources)
{
	struct row
	{
		const char* what;
		std::string body;
		/** "id:sounds:delay:chance:fog:hexes" for each source, 0-based hexes. */
		std::string sources;
		// Looked for anywhere in the log; when empty, the log is not checked.
		std::string error;
	};
	// The x and y lists are paired by position and the longer one is cut: 5,6,7 with 5,8 gives 5,5
	// and 6,8, passed on without subtracting 1. A bad coordinate drops its own pair, so 1,q,3 with
	// 1,2,3 leaves 1,1 and 3,3. A bad delay or chance drops the whole source, and "1s" is not read
	// as 1. A source with no hexes is kept.
	const std::vector<row> rows = {
		{"hexes as given, the longer list cut",
			"[sound_source]\nid=brook\nsounds=\"a.ogg,b.ogg\"\ndelay=1000\nchance=25\nx=\"5,6,7\"\ny=\"5, 8\"\n"
			"check_fogged=yes\n[/sound_source]\n",
			"brook:a.ogg,b.ogg:1000:25:1:5,5 6,8", ""},
		{"the same id replaces the source and its hexes",
			"[sound_source]\nid=brook\nsounds=a.ogg\ndelay=1\nchance=2\nx=1\ny=1\n[/sound_source]\n"
			"[sound_source]\nid=brook\nsounds=b.ogg\ndelay=3\nchance=4\nx=2\ny=2\n[/sound_source]\n",
			"brook:b.ogg:3:4:0:2,2", ""},
		{"no chance: nothing", "[sound_source]\nid=brook\nsounds=a.ogg\ndelay=1\nx=1\ny=1\n[/sound_source]\n", "", ""},
		{"no sounds: nothing", "[sound_source]\nid=brook\ndelay=1\nchance=1\n[/sound_source]\n", "", ""},
		{"a delay that is no integer leaves the source out",
			"[sound_source]\nid=brook\nsounds=a.ogg\ndelay=1s\nchance=2\nx=1\ny=1\n[/sound_source]\n", "",
			"sound source 'brook': delay '1s' is not an integer\n"},
		{"a chance that is no integer leaves the source out",
			"[sound_source]\nid=brook\nsounds=a.ogg\ndelay=1\nchance=half\n[/sound_source]\n", "",
			"sound source 'brook': chance 'half' is not an integer\n"},
		{"a coordinate that is no integer leaves its hex out",
			"[sound_source]\nid=brook\nsounds=a.ogg\ndelay=1\nchance=2\nx=\"1,q,3\"\ny=\"1,2,3\"\n[/sound_source]\n",
			"brook:a.ogg:1:2:0:1,1 3,3", "sound source 'brook': x 'q' is not an integer\n"},
		{"remove one source; an unknown id changes nothing",
			"[sound_source]\nid=a\nsounds=a.ogg\ndelay=1\nchance=2\n[/sound_source]\n"
			"[sound_source]\nid=b\nsounds=b.ogg\ndelay=1\nchance=2\n[/sound_source]\n"
			"[remove_sound_source]\nid=a\n[/remove_sound_source]\n[remove_sound_source]\nid=z\n[/"
			"remove_sound_source]\n",
			"b:b.ogg:1:2:0:", ""},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		korvane::test::recording_sound sound;
		action_board b("");
		korvane::test::captured_log log;
		b.run(r.body);
		std::string out;
		for(const auto& [id, s] : sound.sources) {
			out += (out.empty() ? "" : " | ") + id + ":" + s.sounds + ":" + std::to_string(s.min_delay) + ":"
				   + std::to_string(s.chance) + ":" + (s.check_fogged ? "1" : "0") + ":";
			for(std::size_t i = 0; i < s.locations.size(); ++i) {
				out += (i == 0 ? "" : " ") + std::to_string(s.locations[i].x) + "," + std::to_string(s.locations[i].y);
			}
		}
		EXPECT_EQ(out, r.sources);
		if(!r.error.empty()) {
			EXPECT_NE(log.str().find(r.error), std::string::npos) << log.str();
		}
	}
}

} // namespace
