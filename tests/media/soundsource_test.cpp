// Positional sound sources on a recording map screen, with the sound layer's
// calls recorded: distances, chance, fog and shroud, scrolling in and out.

#include "media/soundsource.hpp"

#include "base/log.hpp"
#include "media/events.hpp"
#include "media/sound.hpp"
#include "support/recording_map_screen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using korvane::test::recording_map_screen;

// Each sound call the code under test makes goes into calls, and the record scope's second
// callback answers from playing, so a test decides which sounds count as still running. The two
// scopes capture this and come after the data they use, so they are destroyed first.
struct source_test : testing::Test
{
	/** The recorded calls of source @a id, as "operation distance". */
	std::vector<std::string> calls_of(int id) const
	{
		std::vector<std::string> out;
		for(const sound::sound_call& c : calls) {
			if(c.id == id) {
				out.push_back(c.operation + " " + std::to_string(c.distance));
			}
		}
		return out;
	}
	int plays_of(int id) const
	{
		int n = 0;
		for(const sound::sound_call& c : calls) {
			// The && binds before the ?:, so 1 is added only when id and operation both match;
			// moves and stops leave the count alone.
			n += c.id == id && c.operation == "play_sound_positioned" ? 1 : 0;
		}
		return n;
	}

	recording_map_screen screen;
	std::vector<sound::sound_call> calls;
	std::set<int> playing;
	// Time stands still unless a test changes now. The clock's second function is empty, so a wait
	// would return at once.
	Uint32 now = 1000;
	lg::clock_scope clock{lg::clock{[this] { return now; }, [](Uint32) {}}};
	sound::ui_sound_scope record{[this](const sound::sound_call& c) { calls.push_back(c); },
		[this](int id) { return playing.count(id) != 0; }};
};

TEST_F(source_test, distance_grows_from_the_centre_to_the_corners)
{
	EXPECT_EQ(soundsource::distance_from_view_centre(512, 384, screen), 0u);
	EXPECT_EQ(soundsource::distance_from_view_centre(0, 0, screen), 64u);
	EXPECT_EQ(soundsource::distance_from_view_centre(1024, 768, screen), 64u);
	// Distance keeps growing past the edge: this point lies (-1024, -768) from the centre, twice
	// the corner's offset, hence 128 against 64.
	EXPECT_EQ(soundsource::distance_from_view_centre(-512, -384, screen), 128u);
	// The centre is measured from the screen's origin, not the area's.
	screen.set_map_area(SDL_Rect{100, 0, 1024, 768});
	// With the area shifted by 100 its own centre would be x = 612, yet 512 still gives 0.
	EXPECT_EQ(soundsource::distance_from_view_centre(512, 384, screen), 0u);
}

TEST_F(source_test, chance_decides_each_play)
{
	soundsource::manager sources(screen);
	sources.add_source("never", "river.ogg", 0, 0, false);
	sources.add_location("never", map_location(7, 5));
	sources.add_source("always", "river.ogg", 0, 100, false);
	sources.add_location("always", map_location(7, 5));
	sources.add_location("nobody", map_location(7, 5)); // no such source: ignored
	// The seed makes the run repeatable; chances of 0 and 100 have to give 0 and 21 plays whatever
	// is rolled.
	std::srand(7);
	// This call already plays "always" once; the 20 updates below, with no delay to wait for,
	// bring it to 21.
	sources.update_positions();
	for(int i = 0; i < 20; ++i) {
		++now;
		sources.update();
	}
	const int never = sources.find("never")->id();
	const int always = sources.find("always")->id();
	EXPECT_EQ(plays_of(never), 0);
	EXPECT_EQ(plays_of(always), 21);
	for(const sound::sound_call& c : calls) {
		EXPECT_EQ(c.group, sound::GROUP_SOURCES);
	}
	// While its sound plays it is not started again, only moved.
	playing.insert(always);
	calls.clear();
	// The sound is marked as playing, so this update records nothing. The single move expected
	// below comes from the scroll alone, which reaches the manager through its observer, and its
	// distance is worked out from the position after scrolling.
	sources.update();
	screen.scroll(54, 0);
	EXPECT_EQ(calls_of(always),
		(std::vector<std::string>{
			"move_source_sound "
			+ std::to_string(soundsource::distance_from_view_centre(screen.get_location_x(map_location(7, 5)),
				screen.get_location_y(map_location(7, 5)), screen))}));
}

TEST_F(source_test, the_delay_holds_between_plays_and_coming_into_view_resets_it)
{
	soundsource::manager sources(screen);
	sources.add_source("bird", "bird.ogg", 500, 100, false);
	sources.add_location("bird", map_location(3, 3));
	const int id = sources.find("bird")->id();
	sources.update_positions();
	EXPECT_EQ(plays_of(id), 1);
	// The first play was at 1000. At 1499 only 499 have passed and nothing happens; at 1500 the
	// full 500 are reached, and that is enough to play.
	now += 499;
	sources.update();
	EXPECT_EQ(plays_of(id), 1);
	now += 1;
	sources.update();
	EXPECT_EQ(plays_of(id), 2);

	// Out of view: faded out; back in view at once: played without waiting.
	calls.clear();
	screen.scroll(2000, 0);
	EXPECT_EQ(calls_of(id), (std::vector<std::string>{"stop_source_sound 0"}));
	EXPECT_FALSE(sources.find("bird")->visible());
	sources.update();
	EXPECT_EQ(plays_of(id), 0);
	// Only 10 of the 500 have gone by since the last play, so the play seen next comes from
	// entering the view and not from the delay running out.
	now += 10;
	screen.scroll(-2000, 0);
	EXPECT_EQ(plays_of(id), 1);
}

TEST_F(source_test, fog_counts_only_when_asked_and_shroud_never)
{
	struct view
	{
		// A hex in fog is heard only with check_fogged set, while a shrouded one stays silent even
		// then, as the fourth row shows.
		bool viewpoint, fogged, shrouded, check_fogged;
		bool heard;
	} views[] = {
		{true, false, false, false, true}, {true, true, false, false, false}, {true, true, false, true, true},
		{true, false, true, true, false}, {false, true, true, false, true}, // no viewing side: neither applies
	};
	for(const view& v : views) {
		const map_location hex(5, 4);
		screen.viewpoint = v.viewpoint;
		screen.fog = v.fogged ? std::set<map_location>{hex} : std::set<map_location>{};
		screen.shroud = v.shrouded ? std::set<map_location>{hex} : std::set<map_location>{};
		// A new manager for each row keeps visibility and play times of the row before from
		// leaking in; the screen is shared, so its three settings are written afresh each time.
		soundsource::manager sources(screen);
		sources.add_source("s", "wind.ogg", 0, 100, v.check_fogged);
		sources.add_location("s", hex);
		calls.clear();
		sources.update_positions();
		const int id = sources.find("s")->id();
		EXPECT_EQ(plays_of(id), v.heard ? 1 : 0) << v.viewpoint << v.fogged << v.shrouded << v.check_fogged;
		EXPECT_EQ(sources.find("s")->visible(), v.heard);
	}
}

TEST_F(source_test, replacing_removing_and_empty_sources)
{
	soundsource::manager sources(screen);
	sources.add_source("s", "a.ogg", 0, 100, false);
	sources.add_location("s", map_location(2, 2));
	const int first = sources.find("s")->id();
	sources.add_source("s", "b.ogg", 0, 100, false);
	const int second = sources.find("s")->id();
	EXPECT_NE(first, second);
	sources.update_positions(); // the replacement has no hexes: never in view
	EXPECT_EQ(plays_of(second), 0);
	EXPECT_EQ(calls_of(second), (std::vector<std::string>{"stop_source_sound 0"}));
	EXPECT_TRUE(calls_of(first).empty()); // the old sound is not stopped
	sources.remove_source("s");
	// Removing a name that is already gone does nothing.
	sources.remove_source("s");
	EXPECT_EQ(sources.find("s"), nullptr);
	EXPECT_EQ(screen.scroll_event().observer_count(), 1u);
}

TEST_F(source_test, the_manager_stops_observing_at_its_end)
{
	{
		soundsource::manager sources(screen);
		EXPECT_EQ(screen.scroll_event().observer_count(), 1u);
	}
	EXPECT_EQ(screen.scroll_event().observer_count(), 0u);
	// Scrolling once more with no manager alive shows that nothing is left registered to be
	// called.
	screen.scroll(10, 10);
}

} // namespace
