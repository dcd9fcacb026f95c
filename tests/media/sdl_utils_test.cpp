/*
 * Exercises the SDL helpers on small in-memory surfaces: reference counting in the surface holder,
 * conversion to the neutral 32-bit format, portions, clip rectangles, rectangle arithmetic,
 * colours, key names and display conversion. Software surfaces can be made without a video mode,
 * so the surface tests mostly run without one. Where SDL's video side is needed, a CVideo on the
 * stack starts it for the rest of that test. The last two tests need video to be down when they
 * begin, since they compare the behaviour before and after it starts.
 */
#include "media/sdl_utils.hpp"

#include "base/config.hpp"
#include "media/video.hpp"
#include "media_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvane::test::rect;
using korvane::test::same_rect;

namespace {

// The 24-bit form has no alpha mask, the 32-bit one keeps alpha in the top byte; a bpp other than
// 24 gives 32 bits. The result carries one reference, which a surface built from it takes over
// without adding another.
SDL_Surface* raw_rgb(int w, int h, int bpp = 32)
{
	if(bpp == 24) {
		return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0x00ff00, 0x0000ff, 0);
	}
	return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
}

// The pitch is in bytes and may include padding, so rows are stepped by pitch / 4 pixels and not
// by the width. Only for 32-bit surfaces.
Uint32 pixel32(const surface& s, int x, int y)
{
	return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
}

TEST(Surface, CopiesShareTheSdlCountAndTheLastHolderFreesIt)
{
	SDL_Surface* raw = raw_rgb(4, 4);
	++raw->refcount; // the test's own reference, to watch the count after the holders are gone
	{
		surface first(raw);
		EXPECT_EQ(raw->refcount, 2);
		{
			surface a(first);
			surface b;
			b = first;
			surface c(a);
			// One reference is the test's own, the other four belong to first, a, b and c.
			EXPECT_EQ(raw->refcount, 5);
			c = c; // self-assignment keeps the count
			EXPECT_EQ(raw->refcount, 5);
			// A move hands the reference over: c is left empty and the count stays at five.
			surface moved(std::move(c));
			EXPECT_TRUE(c.null());
			EXPECT_EQ(raw->refcount, 5);
		}
		EXPECT_EQ(raw->refcount, 2);
		EXPECT_EQ(first.get(), raw);
		EXPECT_EQ(first->w, 4);
	}
	EXPECT_EQ(raw->refcount, 1);
	SDL_FreeSurface(raw);
}

TEST(Surface, AssignReleasesTheOldOneAndTakesTheNewWithoutAddingOne)
{
	SDL_Surface* old_raw = raw_rgb(2, 2);
	SDL_Surface* new_raw = raw_rgb(3, 3);
	// Keeps the old surface alive when assign() drops the holder's reference, so that its count
	// can still be read; it is freed by hand below.
	++old_raw->refcount;
	surface s(old_raw);
	s.assign(new_raw);
	EXPECT_EQ(old_raw->refcount, 1);
	EXPECT_EQ(new_raw->refcount, 1);
	EXPECT_EQ(s.get(), new_raw);
	SDL_FreeSurface(old_raw);
	EXPECT_FALSE(surface_less(s, s));
	// An empty surface sorts before a real one, and a surface is not less than itself.
	EXPECT_TRUE(surface_less(surface(), s));
}

TEST(Surface, NeutralSurfaceOfNothingSaysSoAndIsEmpty)
{
	testing::internal::CaptureStderr();
	surface n = make_neutral_surface(surface());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "null neutral surface...\n");
	EXPECT_TRUE(n.null());
}

TEST(Surface, NeutralSurfaceOfA24BitOneIsOpaqueArgb)
{
	surface src(raw_rgb(3, 2, 24));
	// 10, 20, 30 are 0x0a, 0x14, 0x1e; with the alpha filled in as opaque each converted pixel
	// must read 0xff0a141e.
	SDL_FillRect(src.get(), nullptr, SDL_MapRGB(src->format, 10, 20, 30));
	surface n = make_neutral_surface(src);
	ASSERT_FALSE(n.null());
	EXPECT_NE(n.get(), src.get());
	EXPECT_EQ(n->format->BitsPerPixel, 32);
	EXPECT_EQ(n->format->Amask, 0xff000000u);
	EXPECT_EQ(n->format->Rmask, 0x00ff0000u);
	EXPECT_NE(n->flags & SDL_SRCALPHA, 0u);
	for(int y = 0; y < 2; ++y) {
		for(int x = 0; x < 3; ++x) {
			EXPECT_EQ(pixel32(n, x, y), 0xff0a141eu) << x << "," << y;
		}
	}
	EXPECT_EQ(get_neutral_pixel_format().BitsPerPixel, 32);
	EXPECT_EQ(get_neutral_pixel_format().palette, nullptr);
}

TEST(Surface, CompatibleSurfaceKeepsFormatAndTakesTheSizeAsked)
{
	surface src(raw_rgb(7, 5, 24));
	surface same = make_compatible_surface(src);
	ASSERT_FALSE(same.null());
	EXPECT_EQ(same->w, 7);
	EXPECT_EQ(same->h, 5);
	EXPECT_EQ(same->format->BitsPerPixel, 24);
	EXPECT_EQ(same->format->Rmask, 0xff0000u);
	// A size of zero is taken literally and gives an empty but non-null surface; it does not stand
	// for the source's size.
	surface none = make_compatible_surface(src, 0, 0);
	ASSERT_FALSE(none.null());
	EXPECT_EQ(none->w, 0);
	EXPECT_EQ(none->h, 0);
	EXPECT_TRUE(make_compatible_surface(surface()).null());
}

TEST(Surface, PortionIsShortenedToTheSourceAndWrittenBack)
{
	struct row
	{
		SDL_Rect area;
		bool empty;
		SDL_Rect area_after;
	};
	// The area is changed in place: 790 + 20 passes the width of 800, so 10 columns remain. An
	// area with no pixel of the source, such as x from -6 to -2, gives a null surface and is left
	// as it was.
	const std::vector<row> rows = {
		{rect(790, 590, 20, 20), false, rect(790, 590, 10, 10)},
		{rect(800, 0, 5, 5), true, rect(800, 0, 5, 5)},
		{rect(0, 600, 5, 5), true, rect(0, 600, 5, 5)},
		{rect(-6, 0, 5, 5), true, rect(-6, 0, 5, 5)},
		{rect(0, -6, 5, 5), true, rect(0, -6, 5, 5)},
		{rect(10, 20, 30, 40), false, rect(10, 20, 30, 40)},
	};
	surface src(raw_rgb(800, 600));
	for(const row& r : rows) {
		SDL_Rect area = r.area;
		surface part = get_surface_portion(src, area);
		EXPECT_EQ(part.null(), r.empty) << r.area.x << "," << r.area.y;
		EXPECT_TRUE(same_rect(area, r.area_after)) << r.area.x << "," << r.area.y;
		if(!part.null()) {
			EXPECT_EQ(part->w, r.area_after.w);
			EXPECT_EQ(part->h, r.area_after.h);
		}
	}
}

TEST(Surface, PortionCopiesPixelsAlphaIncludedAndLeavesOutsideBlank)
{
	surface src = make_neutral_surface(surface(raw_rgb(4, 4)));
	ASSERT_FALSE(src.null());
	SDL_FillRect(src.get(), nullptr, 0x80102030);
	// Columns -2 to 1 are asked for. The left side is not cut off, so the portion stays 4 wide,
	// its columns 0 and 1 are blank and column 2 is the source's column 0.
	SDL_Rect area = rect(-2, 1, 4, 2);
	surface part = get_surface_portion(src, area);
	ASSERT_FALSE(part.null());
	ASSERT_EQ(part->w, 4);
	EXPECT_EQ(pixel32(part, 0, 0), 0u);          // left of the source: blank
	EXPECT_EQ(pixel32(part, 2, 0), 0x80102030u); // copied as it is, not blended onto the blank
	EXPECT_EQ(pixel32(part, 3, 1), 0x80102030u);
	EXPECT_NE(src->flags & SDL_SRCALPHA, 0u); // the source keeps its blending
	EXPECT_EQ(src->format->alpha, SDL_ALPHA_OPAQUE);
}

TEST(Surface, ClipRectSetterPutsThePreviousOneBack)
{
	surface s(raw_rgb(20, 20));
	SDL_Rect before = rect(1, 2, 3, 4);
	// A clip other than the whole surface, so that putting back the old one differs from merely
	// clearing it.
	SDL_SetClipRect(s.get(), &before);
	{
		clip_rect_setter clip(s, rect(5, 5, 10, 10));
		SDL_Rect now;
		SDL_GetClipRect(s.get(), &now);
		EXPECT_TRUE(same_rect(now, rect(5, 5, 10, 10)));
	}
	SDL_Rect after;
	SDL_GetClipRect(s.get(), &after);
	EXPECT_TRUE(same_rect(after, before));
}

TEST(Rects, EdgesAndOverlaps)
{
	// Covers x 10 to 14 and y 20 to 25: the right and bottom edges are outside.
	const SDL_Rect r = rect(10, 20, 5, 6);
	struct row
	{
		int x, y;
		bool in;
	};
	for(const row& p :
		std::vector<row>{{10, 20, true}, {14, 25, true}, {15, 20, false}, {10, 26, false}, {9, 20, false}}) {
		EXPECT_EQ(point_in_rect(p.x, p.y, r), p.in) << p.x << "," << p.y;
	}

	struct pair_row
	{
		SDL_Rect a, b;
		bool overlap;
		SDL_Rect common;
	};
	// The common rectangle is defined without an overlap too: it starts at the larger x and y, and
	// a negative extent becomes 0. For the second pair 10 - 20 gives 0.
	const std::vector<pair_row> pairs = {
		{rect(0, 0, 10, 10), rect(10, 0, 5, 5), false, rect(10, 0, 0, 5)},
		{rect(0, 0, 10, 10), rect(20, 20, 5, 5), false, rect(20, 20, 0, 0)},
		{rect(0, 0, 10, 10), rect(5, 5, 10, 10), true, rect(5, 5, 5, 5)},
		{rect(0, 0, 10, 10), rect(2, 2, 0, 4), false, rect(2, 2, 0, 4)},
		{rect(-5, -5, 10, 10), rect(0, 0, 10, 10), true, rect(0, 0, 5, 5)},
	};
	for(const pair_row& p : pairs) {
		EXPECT_EQ(rects_overlap(p.a, p.b), p.overlap);
		EXPECT_EQ(rects_overlap(p.b, p.a), p.overlap);
		const SDL_Rect c = intersect_rects(p.a, p.b);
		EXPECT_TRUE(same_rect(c, p.common)) << c.x << "," << c.y << "," << c.w << "," << c.h;
	}
	EXPECT_TRUE(rects_equal(r, rect(10, 20, 5, 6)));
	EXPECT_TRUE(rects_differ(r, rect(10, 20, 5, 7)));
}

TEST(Colors, IntegersComparisonsAndInverse)
{
	// The top byte is dropped, so 0x12 and 0xab in front make no difference, and comparison
	// ignores the unused field.
	const SDL_Color a = int_to_color(0x12345678);
	const SDL_Color b = int_to_color(0xab345678);
	EXPECT_EQ(a.r, 0x34);
	EXPECT_EQ(a.g, 0x56);
	EXPECT_EQ(a.b, 0x78);
	EXPECT_EQ(a.unused, 0);
	EXPECT_TRUE(colors_equal(a, b));
	SDL_Color c = a;
	c.unused = 99;
	EXPECT_TRUE(colors_equal(a, c));
	c.b = 0;
	EXPECT_TRUE(colors_differ(a, c));
	const SDL_Color inv = inverse_color(a);
	EXPECT_EQ(inv.r, 255 - 0x34);
	EXPECT_EQ(inv.g, 255 - 0x56);
	EXPECT_EQ(inv.b, 255 - 0x78);

	config cfg;
	// Leading digits are read and the rest is ignored, giving 12; the missing green reads as 0.
	cfg["red"] = "12abc";
	cfg["blue"] = "200";
	const SDL_Color rgb = read_rgb(cfg);
	EXPECT_EQ(rgb.r, 12);
	EXPECT_EQ(rgb.g, 0);
	EXPECT_EQ(rgb.b, 200);
}

TEST(KeyNames, SdlNamesGiveTheirCodesOtherSpellingsNone)
{
	// SDL fills in its key names when video starts, and the lookup compares them with case.
	CVideo video;
	EXPECT_EQ(sdl_keysym_from_name("escape"), SDLK_ESCAPE);
	EXPECT_EQ(static_cast<int>(sdl_keysym_from_name("escape")), 27);
	EXPECT_EQ(sdl_keysym_from_name("return"), SDLK_RETURN);
	EXPECT_EQ(sdl_keysym_from_name("Escape"), SDLK_UNKNOWN);
	EXPECT_EQ(sdl_keysym_from_name("ESCAPE"), SDLK_UNKNOWN);
	EXPECT_EQ(sdl_keysym_from_name(""), SDLK_UNKNOWN);
	EXPECT_EQ(sdl_keysym_from_name("no such key"), SDLK_UNKNOWN);
}

// A name table kept from the first call, when the names were still blank, would make the second
// lookup fail.
TEST(KeyNames, ALookupBeforeVideoStartsDoesNotSpoilLaterOnes)
{
	ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
	sdl_keysym_from_name("escape"); // SDL has no key names yet
	CVideo video;
	EXPECT_EQ(sdl_keysym_from_name("escape"), SDLK_ESCAPE);
}

TEST(OptimizedSurface, DisplayFormatWithAlphaOrTheSourceWhenThereIsNone)
{
	surface src(raw_rgb(5, 5, 24));
	EXPECT_TRUE(create_optimized_surface(surface()).null());
	{
		// No video at all: the source itself comes back, as a second reference.
		surface same = create_optimized_surface(src);
		EXPECT_EQ(same.get(), src.get());
		EXPECT_EQ(src->refcount, 2);
	}
	CVideo video;
	ASSERT_NE(video.set_mode(320, 200, 32, 0), 0);
	surface opt = create_optimized_surface(src);
	ASSERT_FALSE(opt.null());
	EXPECT_NE(opt.get(), src.get());
	EXPECT_EQ(opt->format->BitsPerPixel, 32);
	EXPECT_NE(opt->format->Amask, 0u);
	EXPECT_NE(opt->flags & SDL_SRCALPHA, 0u);
	// The second reference went with its block, and the converted surface is separate, so only src
	// holds the original.
	EXPECT_EQ(src->refcount, 1);
}

} // namespace
