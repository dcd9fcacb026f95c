// The mouse cursor: hardware bitmaps, shapes, focus and the colour cursor
// drawn around each flip.

#include "media/cursor.hpp"

#include "image_support.hpp"
#include "media/video.hpp"
#include "media_support.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "support/pixel_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using korvane::test::argb_of;
using korvane::test::rect;
using korvane::test::same_rect;
using placeholders::picture;

namespace {

// Indexed by the number of the cursor type: SetUp writes the pictures under names[t] and
// shown_shape() gives the same number back, so this order has to match the enumeration.
const char* const names[] = {"normal", "wait", "move", "attack", "select", "move_drag", "attack_drag", "no_cursor"};

/** The colour picture of each shape: one colour, 6 x 4 pixels. */
Uint32 colour_of(int type)
{
	// Adding 1 keeps type 0 from being black: it gives 0xFF201008, and type 6 gives 0xFFE07038.
	// Type 7 would carry into the alpha byte, but SetUp writes no colour picture for it.
	return 0xFF000000 | static_cast<Uint32>(0x201008 * (type + 1));
}

class Cursor : public korvane::test::image_folder
{
protected:
	void SetUp() override
	{
		image_folder::SetUp();
		// Black-and-white shapes tell themselves apart by their height.
		for(int t = 0; t < 8; ++t) {
			write(std::string("cursors-bw/") + names[t] + ".png", picture(8, 10 + t, 0xFF000000));
			if(t != cursor::NO_CURSOR) {
				write(std::string("cursors/") + names[t] + ".png", picture(6, 4, colour_of(t)));
			}
		}
		scope_ = std::make_unique<video_backend_scope>(record_.backend());
		ASSERT_NE(video_.set_mode(200, 150, 32, 0), 0);
		screen_ = video_.get_surface();
		// Something to cover: every pixel different.
		Uint32* p = static_cast<Uint32*>(screen_->pixels);
		// Red holds x and green holds y. Both stay below 256 on a 200 x 150 screen, so no two
		// pixels match and a background restored from the wrong place shows up.
		for(int y = 0; y < screen_->h; ++y) {
			for(int x = 0; x < screen_->w; ++x) {
				p[y * screen_->pitch / 4 + x] =
					SDL_MapRGB(screen_->format, static_cast<Uint8>(x), static_cast<Uint8>(y), 77);
			}
		}
		manager_ = std::make_unique<cursor::manager>();
		EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
		// The dummy driver has no system pointer: SDL would draw one of its own
		// onto the screen, which the pixel comparisons here must not see.
		SDL_ShowCursor(SDL_DISABLE);
		cursor::set(cursor::NORMAL);
		// Losing the focus forgets a colour cursor drawn by an earlier test.
		cursor::set_focus(false);
		cursor::set_focus(true);
		video_.flip();
		record_.updates.clear();
	}

	void TearDown() override
	{
		// Focus and shape are not members of the fixture and would carry over into the next test,
		// so they are put back while the manager still exists.
		cursor::set_focus(true);
		cursor::set(cursor::NORMAL);
		manager_.reset();
		screen_ = surface();
		image_folder::TearDown();
	}

	/** The height of the shown hardware cursor: 10 + its shape. */
	int shown_shape() const
	{
		// -1 stands for no cursor at all, since shape numbers start at 0. A cursor 12 pixels high,
		// for example, is shape 2, MOVE.
		SDL_Cursor* c = SDL_GetCursor();
		return c == nullptr ? -1 : c->area.h - 10;
	}

	std::vector<SDL_Rect> flushed()
	{
		record_.updates.clear();
		video_.flip();
		return record_.updates.empty() ? std::vector<SDL_Rect>() : record_.updates.back();
	}

	Uint32 at(int x, int y) const
	{
		Uint8 r, g, b;
		SDL_GetRGB(static_cast<const Uint32*>(screen_->pixels)[y * screen_->pitch / 4 + x], screen_->format, &r, &g,
			&b);
		return 0xFF000000 | (static_cast<Uint32>(r) << 16) | (static_cast<Uint32>(g) << 8) | b;
	}

	/**
	 * The screen's pixels, less those where the dummy driver has SDL draw a
	 * pointer of its own (from the mouse position, at most 32 x 32).
	 */
	std::vector<Uint32> screen_pixels() const
	{
		const Uint32* p = static_cast<const Uint32*>(screen_->pixels);
		const int stride = screen_->pitch / 4;
		std::vector<Uint32> out(p, p + screen_->h * stride);
		// The blanked square follows the mouse position at the time of the call, so two whole
		// copies compare well only while the pointer stays put. With the mouse at (100, 100),
		// columns and rows 99 to 132 become 0.
		int mx = 0, my = 0;
		SDL_GetMouseState(&mx, &my);
		for(int y = std::max(0, my - 1); y < std::min(screen_->h, my + 33); ++y) {
			for(int x = std::max(0, mx - 1); x < std::min(screen_->w, mx + 33); ++x) {
				out[static_cast<std::size_t>(y * stride + x)] = 0;
			}
		}
		return out;
	}

	// Takes the place of the stored preference. The two lambdas read and write it, so a test can
	// switch colour cursors off here and can see when the cursor code has done so.
	bool colour_on = true;
	std::unique_ptr<cursor::colour_preference_scope> preference_ = std::make_unique<cursor::colour_preference_scope>(
		cursor::colour_preference{[this] { return colour_on; }, [this](bool on) { colour_on = on; }});
	korvane::test::video_record record_;
	std::unique_ptr<video_backend_scope> scope_;
	CVideo video_;
	surface screen_;
	std::unique_ptr<cursor::manager> manager_;
};

// Thirteen pixels round up to 16 bits, two bytes with the leftmost pixel in the highest bit.
// Pixels 1 and 2 give the mask 0x40 + 0x20 = 0x60, and pixel 12 gives 0x80 >> 4 = 0x08 in the
// second byte. A data bit is set only for a visible dark pixel, hence 0x40 and 0x00.
TEST_F(Cursor, HardwareBitmapsAreWholeBytesWideAndSplitAtHalfAlphaAndMiddleGrey)
{
	picture bw(13, 1);
	bw.at(0, 0) = 0x7F000000;  // alpha 127: transparent
	bw.at(1, 0) = 0x80818180;  // alpha 128, sum 386: black
	bw.at(2, 0) = 0xFF818181;  // sum 387: white
	bw.at(12, 0) = 0xFFFFFFFF; // the last pixel of the row
	write("cursors-bw/select.png", bw);
	// SetUp built its manager before this picture replaced the old one, so the image cache and the
	// manager are both renewed to bring the new bitmap in.
	image::flush_cache();
	manager_.reset();
	manager_ = std::make_unique<cursor::manager>();
	colour_on = false;
	cursor::set(cursor::SELECT);
	SDL_Cursor* c = SDL_GetCursor();
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->area.w, 16);
	EXPECT_EQ(c->area.h, 1);
	EXPECT_EQ(c->hot_x, 0);
	EXPECT_EQ(c->mask[0], 0x60); // pixels 1 and 2 visible
	EXPECT_EQ(c->data[0], 0x40); // only pixel 1 dark
	EXPECT_EQ(c->mask[1], 0x08); // pixel 12
	EXPECT_EQ(c->data[1], 0x00);
}

TEST_F(Cursor, ShapesSettersAndDragging)
{
	colour_on = false;
	cursor::set(cursor::MOVE);
	cursor::set(cursor::NUM_CURSORS);
	EXPECT_EQ(cursor::get(), cursor::MOVE);
	EXPECT_EQ(shown_shape(), cursor::MOVE);
	{
		const cursor::setter wait(cursor::WAIT);
		EXPECT_EQ(cursor::get(), cursor::WAIT);
		EXPECT_EQ(shown_shape(), cursor::WAIT);
		// NUM_CURSORS is not a shape, so this setter changes nothing. The two end in reverse
		// order: this one leaves WAIT, then the outer one brings MOVE back.
		const cursor::setter keep(cursor::NUM_CURSORS);
		EXPECT_EQ(cursor::get(), cursor::WAIT);
	}
	EXPECT_EQ(cursor::get(), cursor::MOVE);

	struct drag_case
	{
		cursor::CURSOR_TYPE from;
		bool drag;
		cursor::CURSOR_TYPE to;
	};
	// Only move and attack have a drag twin. Other shapes ignore the flag, and asking for the
	// state already held changes nothing.
	const drag_case cases[] = {
		{cursor::MOVE, true, cursor::MOVE_DRAG},
		{cursor::ATTACK, true, cursor::ATTACK_DRAG},
		{cursor::MOVE_DRAG, false, cursor::MOVE},
		{cursor::ATTACK_DRAG, false, cursor::ATTACK},
		{cursor::SELECT, true, cursor::SELECT},
		{cursor::NORMAL, true, cursor::NORMAL},
		{cursor::MOVE, false, cursor::MOVE},
		{cursor::MOVE_DRAG, true, cursor::MOVE_DRAG},
	};
	for(const drag_case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.from << (c.drag ? " dragged" : " released"));
		cursor::set(c.from);
		cursor::set_dragging(c.drag);
		EXPECT_EQ(cursor::get(), c.to);
		EXPECT_EQ(shown_shape(), c.to);
	}
}

TEST_F(Cursor, TheColourCursorHidesTheSystemPointerWhileTheWindowHasTheFocus)
{
	cursor::set(cursor::ATTACK);
	EXPECT_EQ(shown_shape(), cursor::ATTACK);
	cursor::draw(screen_);
	EXPECT_EQ(shown_shape(), cursor::NO_CURSOR);
	cursor::undraw(screen_);
	cursor::set_focus(false);
	EXPECT_EQ(shown_shape(), cursor::ATTACK) << "the real shape while the program cannot draw its own";
	const std::vector<Uint32> before = screen_pixels();
	cursor::draw(screen_);
	EXPECT_EQ(screen_pixels(), before) << "nothing is drawn without the focus";
	cursor::undraw(screen_);
	EXPECT_EQ(screen_pixels(), before);
	cursor::set_focus(true);
	EXPECT_EQ(shown_shape(), cursor::ATTACK);
	cursor::draw(screen_);
	EXPECT_EQ(shown_shape(), cursor::NO_CURSOR);
	cursor::undraw(screen_);
	cursor::show_hardware_cursor();
	EXPECT_EQ(shown_shape(), cursor::ATTACK);
}

TEST_F(Cursor, DragShapesPointWithTheirHotspotAndUndrawPutsTheScreenBack)
{
	// Only the region around the colour cursor is compared: the dummy driver
	// has SDL draw a pointer of its own onto the screen wherever it likes.
	const std::vector<Uint32> before = screen_pixels();
	// Both regions checked with this lie above the square that screen_pixels() blanks: rows 70 to
	// 94 with the mouse at y = 100, and rows 0 to 24 with it at y = 30. Inside the square the
	// zeros would count as differences.
	auto same_in = [&](int x0, int y0, int x1, int y1) {
		const std::vector<Uint32> now = screen_pixels();
		for(int y = y0; y < y1; ++y) {
			for(int x = x0; x < x1; ++x) {
				const std::size_t i = static_cast<std::size_t>(y * screen_->pitch / 4 + x);
				if(now[i] != before[i]) {
					return false;
				}
			}
		}
		return true;
	};
	cursor::set(cursor::MOVE_DRAG);
	SDL_WarpMouse(100, 100);
	SDL_PumpEvents();
	cursor::draw(screen_);
	// The picture starts 2 pixels left of the mouse and 20 above it, so it covers columns 98 to
	// 103 and rows 80 to 83. The two EXPECT_NE points lie just outside.
	EXPECT_EQ(at(98, 80), colour_of(cursor::MOVE_DRAG));
	EXPECT_EQ(at(103, 83), colour_of(cursor::MOVE_DRAG));
	EXPECT_NE(at(97, 80), colour_of(cursor::MOVE_DRAG));
	EXPECT_NE(at(98, 84), colour_of(cursor::MOVE_DRAG));
	EXPECT_FALSE(same_in(90, 70, 110, 95));
	cursor::undraw(screen_);
	EXPECT_TRUE(same_in(90, 70, 110, 95));

	// Partly off the screen.
	cursor::set(cursor::ATTACK_DRAG);
	SDL_WarpMouse(198, 30);
	SDL_PumpEvents();
	cursor::draw(screen_);
	// Here the offset is 3 and 22, which gives columns 195 to 200. Column 200 is off the screen,
	// so only five columns are drawn and have to be put back.
	EXPECT_EQ(at(195, 8), colour_of(cursor::ATTACK_DRAG));
	EXPECT_EQ(at(199, 11), colour_of(cursor::ATTACK_DRAG));
	cursor::undraw(screen_);
	EXPECT_TRUE(same_in(185, 0, 200, 25));
}

TEST_F(Cursor, AnUnmovedCursorLeavesItsAreaToTheUndrawToQueue)
{
	SDL_WarpMouse(50, 60);
	SDL_PumpEvents();
	cursor::draw(screen_);
	std::vector<SDL_Rect> queued = flushed();
	ASSERT_EQ(queued.size(), 1u);
	EXPECT_TRUE(same_rect(queued[0], rect(50, 60, 6, 4)));
	cursor::undraw(screen_);
	queued = flushed();
	ASSERT_EQ(queued.size(), 1u);
	EXPECT_TRUE(same_rect(queued[0], rect(50, 60, 6, 4)));
	// The pointer has not moved since the undraw, whose rectangle covers the same area. When both
	// happen before one flip, that single rectangle shows the result.
	cursor::draw(screen_);
	EXPECT_TRUE(flushed().empty());
	cursor::undraw(screen_);
}

TEST_F(Cursor, AMissingColourPictureFallsBackToHardwareCursors)
{
	std::filesystem::remove(root() + "/game/images/cursors/select.png");
	cursor::set(cursor::SELECT);
	korvane::test::captured_log log;
	testing::internal::CaptureStderr();
	// The first draw that needs the picture finds it gone, reports it, turns the preference off
	// and shows the hardware shape at once. Later draws then leave the screen alone.
	cursor::draw(screen_);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"could not load colour cursors. Falling back to hardware cursors\n");
	EXPECT_FALSE(colour_on);
	EXPECT_EQ(shown_shape(), cursor::SELECT);
	const std::vector<Uint32> before = screen_pixels();
	cursor::draw(screen_);
	cursor::undraw(screen_);
	EXPECT_EQ(screen_pixels(), before);
}

TEST_F(Cursor, TheColourCursorPreferenceIsReadAndSwitchedOffInTheStore)
{
	preference_.reset();
	// Text and flag are both saved because the key may have had no entry: in that case the end of
	// the test clears it and does not leave a written value behind.
	const std::string stored = preferences::get("colour_cursors");
	const bool was_on = preferences::use_colour_cursors();
	preferences::store_colour_cursors(true);
	cursor::draw(screen_);
	EXPECT_EQ(shown_shape(), cursor::NO_CURSOR);
	cursor::undraw(screen_);

	std::filesystem::remove(root() + "/game/images/cursors/wait.png");
	cursor::set(cursor::WAIT);
	testing::internal::CaptureStderr();
	cursor::draw(screen_);
	testing::internal::GetCapturedStderr();
	EXPECT_FALSE(preferences::use_colour_cursors());
	EXPECT_EQ(preferences::get("colour_cursors"), "no");
	EXPECT_EQ(shown_shape(), cursor::WAIT);

	preferences::store_colour_cursors(was_on);
	if(stored.empty()) {
		preferences::clear("colour_cursors");
	} else {
		preferences::set("colour_cursors", stored);
	}
}

TEST_F(Cursor, TheInvisibleShapeDrawsNothingAndKeepsColourCursorsOn)
{
	const std::vector<Uint32> before = screen_pixels();
	cursor::set(cursor::NO_CURSOR);
	testing::internal::CaptureStderr();
	cursor::draw(screen_);
	// SetUp writes no colour picture for this shape, yet that must not be taken for a missing
	// file, which would print the message and turn colour cursors off.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_TRUE(colour_on);
	EXPECT_EQ(shown_shape(), cursor::NO_CURSOR);
	EXPECT_EQ(screen_pixels(), before);
	cursor::undraw(screen_);
	EXPECT_EQ(screen_pixels(), before);
	cursor::set(cursor::NORMAL);
	cursor::draw(screen_);
	EXPECT_EQ(at(0, 0), colour_of(cursor::NORMAL));
	cursor::undraw(screen_);
}

TEST_F(Cursor, ForcedHardwareCursorsNeverDrawInColour)
{
	// The flag wins although colour_on is still true. It is not part of the fixture, so the test
	// has to reset it at the end or later tests would run without colour cursors.
	cursor::force_hardware = true;
	cursor::set(cursor::NORMAL);
	const std::vector<Uint32> before = screen_pixels();
	cursor::draw(screen_);
	EXPECT_EQ(screen_pixels(), before);
	EXPECT_EQ(shown_shape(), cursor::NORMAL);
	cursor::force_hardware = false;
}

} // namespace
