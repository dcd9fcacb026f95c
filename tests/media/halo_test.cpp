// Halos on a recording map screen: frame lists, removal, one-shot halos,
// overlapping halos erased and redrawn in order, shroud, and the halo switch.

#include "media/halo.hpp"

#include "base/log.hpp"
#include "image_support.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "preferences/general.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_map_screen.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::argb_of;
using korvane::test::recording_map_screen;

/** The frame a pixel shows: 'r' red, 'b' blue, 'g' green over the background, '-' none. */
char which(Uint32 p)
{
	const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
	if(g > 0xC0) {
		return 'g';
	}
	if(r > b + 0x40) {
		return 'r';
	}
	if(b > r + 0x40) {
		return 'b';
	}
	return '-';
}

class halo_test : public korvane::test::image_folder
{
protected:
	void SetUp() override
	{
		image_folder::SetUp();
		// Half-transparent squares: a wrong order of erasing or drawing shows in the pixels.
		write("red.png", placeholders::picture(20, 20, 0x80FF0000));
		write("blue.png", placeholders::picture(20, 20, 0x800000FF));
		write("green.png", placeholders::picture(30, 10, 0xFF00FF00));
		clock_ = std::make_unique<lg::clock_scope>(lg::clock{[this] { return now; }, [](Uint32) {}});
		tick(0);
		halos_ = std::make_unique<halo::manager>(screen);
		fresh_ = argb_of(screen.screen());
	}
	void TearDown() override
	{
		halos_.reset();
		clock_.reset();
		preferences::set_show_haloes(true);
		image_folder::TearDown();
	}

	void tick(Uint32 t)
	{
		now = t;
		new_animation_frame();
	}
	/** One frame of the map display with @a hexes redrawn (here: nothing redrawn on the fake). */
	void frame(std::set<map_location> hexes = {})
	{
		halo::unrender(std::move(hexes));
		halo::render();
	}
	Uint32 pixel(int x, int y) { return argb_of(screen.screen())[static_cast<std::size_t>(y * 1024 + x)]; }
	std::vector<Uint32> pixels() { return argb_of(screen.screen()); }

	korvane::test::prefs_sandbox prefs;
	recording_map_screen screen;
	Uint32 now = 0;
	std::vector<Uint32> fresh_;

private:
	std::unique_ptr<lg::clock_scope> clock_;
	std::unique_ptr<halo::manager> halos_;
};

TEST_F(halo_test, frame_lists_show_each_frame_for_its_duration)
{
	struct frames
	{
		const char* images;
		std::vector<std::pair<Uint32, char>> at; // (tick, the frame seen at the centre)
	} cases[] = {
		{"red.png:50, blue.png:150", {{0, 'r'}, {49, 'r'}, {51, 'b'}, {199, 'b'}}},
		{"red.png, blue.png:10", {{0, 'r'}, {99, 'r'}, {101, 'b'}}},
		{"red.png:x:y:40,blue.png", {{0, 'r'}, {41, 'b'}}}, // the last part is the duration
		{"red.png:soon,green.png", {{0, 'r'}, {1, 'g'}}},   // no number: 0 ms
	};
	for(const frames& f : cases) {
		tick(0);
		const int h = halo::add(300, 300, f.images, map_location(-1, -1));
		for(const auto& [t, expected] : f.at) {
			tick(t);
			frame();
			EXPECT_EQ(which(pixel(300, 300)), expected) << f.images << " at " << t;
		}
		halo::remove(h);
		frame();
		EXPECT_EQ(pixels(), fresh_) << f.images;
	}
}

TEST_F(halo_test, handles_start_at_one_and_are_never_reused)
{
	const int first = halo::add(100, 100, "red.png", map_location(-1, -1));
	halo::remove(first);
	frame();
	const int second = halo::add(100, 100, "red.png", map_location(-1, -1));
	EXPECT_GT(second, first);
	EXPECT_GE(first, 1);
	halo::remove(0);
	halo::remove(second + 100);
	halo::set_location(second + 100, 1, 1);
	EXPECT_EQ(halo::count(), 1u);
}

TEST_F(halo_test, a_removed_halo_is_erased_and_gone_before_the_next_render)
{
	const int h = halo::add(200, 150, "red.png", map_location(-1, -1));
	frame();
	EXPECT_NE(pixels(), fresh_);
	halo::remove(h);
	EXPECT_EQ(halo::count(), 1u); // stays until the next unrender
	halo::unrender({});
	EXPECT_EQ(halo::count(), 0u);
	EXPECT_EQ(pixels(), fresh_);
	halo::render();
	EXPECT_EQ(pixels(), fresh_);
}

TEST_F(halo_test, a_one_shot_halo_ends_by_itself)
{
	halo::add(200, 150, "red.png:50,blue.png:50", map_location(-1, -1), halo::UPRIGHT, false);
	frame();
	tick(60);
	frame();
	EXPECT_EQ(halo::count(), 1u);
	tick(101);
	frame();
	EXPECT_EQ(halo::count(), 0u);
	EXPECT_EQ(pixels(), fresh_);
}

TEST_F(halo_test, overlapping_halos_are_erased_in_reverse_and_redrawn_in_order)
{
	const int a = halo::add(400, 300, "red.png", map_location(-1, -1));
	halo::add(410, 305, "blue.png", map_location(-1, -1));
	frame();
	const std::vector<Uint32> drawn = pixels();
	korvane::test::save_screenshot(screen.screen());
	EXPECT_NE(pixel(400, 300), pixel(415, 310)); // the blue one lies over the red one

	// Only the hex under A is redrawn: B is caught by the overlap and comes back over A.
	const int bounds = screen.bounds_asked;
	frame({map_location(400 / 54, 300 / 72)});
	EXPECT_EQ(pixels(), drawn);
	EXPECT_EQ(screen.bounds_asked, bounds); // overlaps are kept while nothing moves

	halo::remove(a);
	frame();
	halo::set_location(999, 0, 0);
	// The blue one alone, over the untouched background.
	EXPECT_EQ(pixel(392, 292), fresh_[292 * 1024 + 392]);
	EXPECT_EQ(which(pixel(405, 300)), 'b');
	EXPECT_EQ(which(pixel(418, 312)), 'b');
}

TEST_F(halo_test, a_moved_halo_is_drawn_at_its_new_place_and_distant_ones_stay)
{
	const int h = halo::add(100, 100, "red.png", map_location(-1, -1));
	halo::add(160, 100, "blue.png:10,red.png:10", map_location(-1, -1)); // near, yet not touching
	frame();
	halo::set_location(h, 300, 400);
	frame();
	EXPECT_EQ(which(pixel(300, 400)), 'r');
	tick(15);
	frame({}); // the animated one changes; the moved one is not disturbed
	EXPECT_EQ(which(pixel(300, 400)), 'r');
	EXPECT_EQ(which(pixel(160, 100)), 'r');
}

TEST_F(halo_test, a_bound_halo_on_a_shrouded_hex_waits_for_the_shroud_to_lift)
{
	const map_location hex(4, 3);
	screen.shroud.insert(hex);
	halo::add(0, 0, "green.png", hex);
	frame();
	EXPECT_EQ(pixels(), fresh_);
	screen.viewpoint = false; // no viewing side: shroud does not apply
	frame();
	const int cx = screen.get_location_x(hex) + 36;
	const int cy = screen.get_location_y(hex) + 36;
	EXPECT_EQ(which(pixel(cx, cy)), 'g');

	halo::add(0, 0, "green.png", map_location(8, 2));
	screen.viewpoint = true;
	screen.shroud = {map_location(8, 2)};
	frame();
	EXPECT_EQ(pixel(screen.get_location_x(map_location(8, 2)) + 36, screen.get_location_y(map_location(8, 2)) + 36),
		fresh_[0]);
	screen.shroud.clear();
	frame();
	EXPECT_EQ(
		which(pixel(screen.get_location_x(map_location(8, 2)) + 36, screen.get_location_y(map_location(8, 2)) + 36)),
		'g');
}

TEST_F(halo_test, a_new_animated_halo_is_drawn_once_and_leaves_no_ghost)
{
	// New and, through its forced first update, invalidated in the same frame.
	const int h = halo::add(500, 500, "red.png:50,blue.png:50", map_location(-1, -1));
	frame();
	halo::remove(h);
	frame();
	EXPECT_EQ(pixels(), fresh_);
}

TEST_F(halo_test, with_halos_off_nothing_is_drawn_and_removals_do_not_pile_up)
{
	preferences::set_show_haloes(false);
	for(int i = 0; i < 50; ++i) {
		const int h = halo::add(100 + i, 100, "red.png:10,blue.png:10", map_location(-1, -1));
		halo::add(100 + i, 200, "red.png:10", map_location(-1, -1), halo::UPRIGHT, false);
		tick(static_cast<Uint32>(30 * (i + 1)));
		frame();
		halo::remove(h);
	}
	frame();
	EXPECT_EQ(halo::count(), 0u);
	EXPECT_EQ(pixels(), fresh_);
}

TEST_F(halo_test, orientations_flip_the_picture)
{
	write("corner.png", [] {
		placeholders::picture p(4, 4, 0xFF000000);
		p.at(0, 0) = 0xFFFFFFFF;
		return p;
	}());
	struct turned
	{
		halo::orientation o;
		int x, y; // where the white pixel lands, from the top-left of the picture
	} cases[] = {{halo::UPRIGHT, 0, 0}, {halo::MIRRORED, 3, 0}, {halo::UPSIDE_DOWN, 0, 3},
		{halo::MIRRORED_UPSIDE_DOWN, 3, 3}};
	for(const turned& c : cases) {
		const int h = halo::add(102, 102, "corner.png", map_location(-1, -1), c.o);
		frame();
		EXPECT_EQ(pixel(100 + c.x, 100 + c.y), 0xFFFFFFFFu) << c.o;
		halo::remove(h);
		frame();
	}
}

} // namespace
