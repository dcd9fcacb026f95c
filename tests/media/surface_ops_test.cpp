// The pixel operations of the drawing vocabulary and the screen-region helpers.

#include "media/sdl_utils.hpp"

#include "media/video.hpp"
#include "media_support.hpp"
#include "support/pixel_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using korvane::test::argb_of;
using korvane::test::argb_surface;
using korvane::test::filled_surface;
using korvane::test::pixel_at;
using korvane::test::rect;
using korvane::test::same_rect;

namespace {

// The parts are neither masked nor clamped, so each must be at most 255 or it spills into its
// neighbour. opaque(76, 76, 76) is 0xFF4C4C4C.
constexpr Uint32 opaque(Uint32 r, Uint32 g, Uint32 b)
{
	return 0xFF000000 | (r << 16) | (g << 8) | b;
}

// Both pixels are written as 0xAARRGGBB, and op is run on a 1 x 1 surface as well as on an empty
// one.
struct one_pixel_case
{
	const char* name;
	std::function<surface(const surface&)> op;
	Uint32 in;
	Uint32 out;
};

// One pixel in, one pixel out, with no video: the optimized copy is then the
// neutral one, so colours under full transparency can be read too.
TEST(PixelOperations, OnePixelTable)
{
	// Keys and values carry no alpha: 0x80FF0000 matches the key 0xFF0000 and comes out as
	// 0x800000FF, keeping its own alpha. The lambdas hold this map by reference, so it has to
	// outlive the table.
	const std::map<Uint32, Uint32> to_blue = {{0xFF0000, 0x0000FF}};
	// Factors are in 256ths and results are cut to 0..255: brightening 200 by 384 gives 300,
	// stored as 255, while 100 gives 150. Alpha 0x80 times 384 / 256 is 0xC0. Fractions are
	// dropped: half white over white is 127 + 127 = 254. Grey is cut down once after summing,
	// since the separate greys 76, 149 and 28 add up to only 253 but white stays 255.
	const one_pixel_case cases[] = {
		{"grey of red", [](const surface& s) { return greyscale_surface(s); }, opaque(255, 0, 0), opaque(76, 76, 76)},
		{"grey of green", [](const surface& s) { return greyscale_surface(s); }, opaque(0, 255, 0),
			opaque(149, 149, 149)},
		{"grey of blue", [](const surface& s) { return greyscale_surface(s); }, opaque(0, 0, 255), opaque(28, 28, 28)},
		{"grey of white", [](const surface& s) { return greyscale_surface(s); }, opaque(255, 255, 255),
			opaque(255, 255, 255)},
		{"grey keeps alpha", [](const surface& s) { return greyscale_surface(s); }, 0x40FF0000, 0x404C4C4C},
		{"tinted grey of white", [](const surface& s) { return tinted_greyscale_surface(s); }, opaque(255, 255, 255),
			opaque(195, 170, 183)},
		{"brighten 384 of 200", [](const surface& s) { return brighten_surface(s, 384); }, opaque(200, 100, 0),
			opaque(255, 150, 0)},
		{"brighten 256 changes nothing", [](const surface& s) { return brighten_surface(s, 256); }, 0x80C86432,
			0x80C86432},
		{"brighten -5 is black, alpha kept", [](const surface& s) { return brighten_surface(s, -5); }, 0x80C86432,
			0x80000000},
		{"colour shift floor of red is 8", [](const surface& s) { return adjust_surface_colour(s, 0, 0, 1); },
			opaque(0, 0, 0), opaque(8, 0, 1)},
		{"colour shift down", [](const surface& s) { return adjust_surface_colour(s, -20, -20, -20); },
			opaque(10, 10, 10), opaque(8, 0, 0)},
		{"colour shift up stops at 255", [](const surface& s) { return adjust_surface_colour(s, 100, 100, 100); },
			opaque(200, 10, 250), opaque(255, 110, 255)},
		{"blend half white over black", [](const surface& s) { return blend_surface(s, 0.5, 0xFFFFFFFF); },
			opaque(0, 0, 0), opaque(127, 127, 127)},
		{"blend half white over white", [](const surface& s) { return blend_surface(s, 0.5, 0xFFFFFFFF); },
			opaque(255, 255, 255), opaque(254, 254, 254)},
		{"recolour a key", [&](const surface& s) { return recolor_surface(s, to_blue); }, 0x80FF0000, 0x800000FF},
		{"recolour leaves the invisible", [&](const surface& s) { return recolor_surface(s, to_blue); }, 0x00FF0000,
			0x00FF0000},
		{"recolour leaves other colours", [&](const surface& s) { return recolor_surface(s, to_blue); }, 0xFFFE0000,
			0xFFFE0000},
		{"alpha times 1.5", [](const surface& s) { return adjust_surface_alpha(s, 384); }, 0x80102030, 0xC0102030},
		{"alpha times 1.5 stops at 255", [](const surface& s) { return adjust_surface_alpha(s, 384); }, 0xF0102030,
			0xFF102030},
		{"alpha times negative", [](const surface& s) { return adjust_surface_alpha(s, -1, false); }, 0xF0102030,
			0x00102030},
		{"alpha plus", [](const surface& s) { return add_surface_alpha(s, 100); }, 0xF0102030, 0xFF102030},
		{"alpha minus", [](const surface& s) { return add_surface_alpha(s, -100, false); }, 0x40102030, 0x00102030},
	};
	for(const one_pixel_case& c : cases) {
		SCOPED_TRACE(c.name);
		const surface src = argb_surface(1, 1, {c.in});
		const surface res = c.op(src);
		// A null result would be dereferenced by the pixel reads below, so the test stops here
		// instead of going on.
		ASSERT_FALSE(res.null());
		EXPECT_EQ(argb_of(res)[0], c.out) << std::hex << argb_of(res)[0];
		// The operations must work on a copy, because surfaces are shared handles and a change to
		// the source would show up for its other holders.
		EXPECT_EQ(argb_of(src)[0], c.in) << "the source changed";
		EXPECT_TRUE(c.op(surface()).null()) << "an empty source gives an empty result";
	}
}

TEST(PixelOperations, WithVideoTheResultIsOptimizedAndTheSourceUntouched)
{
	CVideo video;
	// The optimized form depends on the display, so a mode has to be set before the first
	// operation.
	ASSERT_NE(video.set_mode(64, 64, 32, 0), 0);
	const surface src = argb_surface(2, 1, {opaque(255, 0, 0), opaque(0, 0, 255)});
	const std::vector<Uint32> before = argb_of(src);
	const surface grey = greyscale_surface(src);
	EXPECT_NE(grey.get(), src.get());
	// The blending flag is set on the result even though both of its pixels are opaque.
	EXPECT_NE(grey->flags & SDL_SRCALPHA, 0u);
	EXPECT_EQ(argb_of(grey), (std::vector<Uint32>{opaque(76, 76, 76), opaque(28, 28, 28)}));
	// Without work to do, the colour shift is the optimized copy of the source.
	EXPECT_EQ(argb_of(adjust_surface_colour(src, 0, 0, 0)), before);
	// The alpha operations give the neutral copy when not asked to optimize.
	const surface neutral = adjust_surface_alpha(src, 128, false);
	EXPECT_EQ(neutral->format->Amask, 0xFF000000u);
	// Neutral copies are not run-length encoded, so their pixels can be read directly, without a
	// lock to decode them.
	EXPECT_EQ(neutral->flags & SDL_RLEACCEL, 0u);
	EXPECT_EQ(argb_of(src), before);
}

TEST(PixelOperations, RecolourWithAnEmptyMapIsTheSourceItself)
{
	const surface src = filled_surface(2, 2, opaque(1, 2, 3));
	// No copy is made here: the result shares its pixels with the source, so a caller that writes
	// to it changes both.
	EXPECT_EQ(recolor_surface(src, {}).get(), src.get());
	EXPECT_TRUE(recolor_surface(surface(), {}).null());
}

TEST(PixelOperations, RecolourMapsManyShadesAndRunsOfOneColour)
{
	std::map<Uint32, Uint32> shades;
	std::vector<Uint32> in, expect;
	for(Uint32 i = 0; i < 19; ++i) {
		// Nineteen keys from 0xA00000 to 0xB21212 become greens from 0 to 0x1200. The first one
		// maps to black, so a result of 0 has to count as a real match and not as "no such key".
		shades[0xA00000 + i * 0x010101] = 0x000100 * i;
	}
	for(Uint32 i = 0; i < 19; ++i) {
		// Two of each shade, then a colour that shares its low 16 bits but is no key.
		in.push_back(0xFF000000 | (0xA00000 + i * 0x010101));
		in.push_back(0xFF000000 | (0xA00000 + i * 0x010101));
		// For i = 2 this is 0x120202 beside the key 0xA20202. A lookup that compared only the low
		// 16 bits, or that carried on the result of the run before, would recolour it wrongly.
		in.push_back(0xFF000000 | (0x100000 + i * 0x010101));
		expect.push_back(0xFF000000 | (0x000100 * i));
		expect.push_back(0xFF000000 | (0x000100 * i));
		expect.push_back(0xFF000000 | (0x100000 + i * 0x010101));
	}
	// 19 shades times 3 pixels make the width of 57.
	const surface res = recolor_surface(argb_surface(57, 1, in), shades);
	EXPECT_EQ(argb_of(res), expect);
}

TEST(PixelOperations, FlipsMirrorRowsAndColumns)
{
	const std::vector<Uint32> in = {1, 2, 3, 4, 5, 6}; // 3 x 2, all invisible: colours are kept as they are
	const surface src = argb_surface(3, 2, in);
	// Flipping sideways reverses each row on its own: 1 2 3 over 4 5 6 becomes 3 2 1 over 6 5 4.
	EXPECT_EQ(argb_of(flip_surface_horizontally(src)), (std::vector<Uint32>{3, 2, 1, 6, 5, 4}));
	EXPECT_EQ(argb_of(flip_surface_vertically(src)), (std::vector<Uint32>{4, 5, 6, 1, 2, 3}));
	// With an odd number of rows the middle one stays where it is.
	EXPECT_EQ(argb_of(flip_surface_vertically(argb_surface(1, 3, {1, 2, 3}))), (std::vector<Uint32>{3, 2, 1}));
	EXPECT_EQ(argb_of(src), in);
	EXPECT_TRUE(flip_surface_horizontally(surface()).null());
}

TEST(PixelOperations, MaskLimitsAlphaOnlyForAMaskOfTheSameWidth)
{
	const surface src = argb_surface(2, 2, {0xFF112233, 0x80112233, 0x40112233, 0xFF112233});
	const surface mask = argb_surface(2, 1, {0x00FFFFFF, 0xC0FFFFFF}); // a shorter mask: the walk stops with it
	const surface masked = mask_surface(src, mask);
	// The result takes the smaller of the two alphas: 0xFF under 0x00 gives 0x00, and 0x80 under
	// 0xC0 stays 0x80. The mask's white has no effect on the colours, and the second row, which
	// the mask does not reach, is unchanged.
	EXPECT_EQ(argb_of(masked), (std::vector<Uint32>{0x00112233, 0x80112233, 0x40112233, 0xFF112233}));
	EXPECT_EQ(masked->format->Amask, 0xFF000000u);

	testing::internal::CaptureStderr();
	// Here the widths are 3 and 2, so the mask is refused with a message and the picture comes
	// back with its alpha as it was.
	const surface unmasked = mask_surface(src, filled_surface(3, 2, 0));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"Detected an image with bad dimensions :2x2\nIt will not be masked, please use :3x2\n");
	EXPECT_EQ(argb_of(unmasked), argb_of(src));

	testing::internal::CaptureStderr();
	// A missing mask is treated differently from one of the wrong size: the result is null, not
	// the unmasked picture.
	EXPECT_TRUE(mask_surface(src, surface()).null());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "null neutral surface...\ncould not make neutral surface...\n");
	EXPECT_TRUE(mask_surface(surface(), mask).null());
}

TEST(PixelOperations, Blurs)
{
	// Depth 0: an opaque copy with the same colours.
	const surface src = argb_surface(3, 1, {0x10FF0000, 0x2000FF00, 0x300000FF});
	// Even without any averaging the colour blur forces alpha to 255, so 0x10FF0000 comes out as
	// 0xFFFF0000.
	EXPECT_EQ(argb_of(blur_surface(src, 0)), (std::vector<Uint32>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
	// A negative depth acts as 0.
	EXPECT_EQ(argb_of(blur_surface(src, -3)), argb_of(blur_surface(src, 0)));

	// Depth 1 in a row: ends average two pixels, the middle three.
	const surface row = argb_surface(3, 1, {opaque(90, 0, 0), opaque(0, 90, 0), opaque(0, 0, 90)});
	// The divisor is the number of pixels really inside the picture: the left end is (90 + 0) / 2
	// = 45 in red and green, the middle 90 / 3 = 30 in each channel. Dividing by 3 at the ends as
	// well would darken the borders.
	EXPECT_EQ(argb_of(blur_surface(row, 1)),
		(std::vector<Uint32>{opaque(45, 45, 0), opaque(30, 30, 30), opaque(0, 45, 45)}));

	// A one-pixel-wide column: only the vertical pass averages, alpha too.
	const surface column = argb_surface(1, 3, {0x00000000, 0x90000000, 0x30000000});
	// Top (0x00 + 0x90) / 2 = 0x48, middle (0x00 + 0x90 + 0x30) / 3 = 0x40, bottom (0x90 + 0x30) /
	// 2 = 0x60. Unlike blur_surface, this one averages alpha and does not overwrite it.
	EXPECT_EQ(argb_of(blur_alpha_surface(column, 1)), (std::vector<Uint32>{0x48000000, 0x40000000, 0x60000000}));
	EXPECT_TRUE(blur_surface(surface(), 2).null());
}

TEST(PixelOperations, ScaleKeepsSpriteEdgesSharp)
{
	// Opaque red beside fully transparent blue, twice as wide.
	const surface src = argb_surface(2, 1, {opaque(255, 0, 0), 0x000000FF});
	const surface wide = scale_surface(src, 4, 1);
	ASSERT_FALSE(wide.null());
	ASSERT_EQ(wide->w, 4);
	const std::vector<Uint32> px = argb_of(wide);
	// The weights add up to 255 * 255 = 65025 but the sum is divided by 65536, so a full 255 comes
	// out as 253. Alpha is not dimmed this way, as it snaps to the average of the visible
	// neighbours.
	EXPECT_EQ(px[0], opaque(253, 0, 0));
	// Interpolated alpha 126 is below half of 255: transparent, in the red of its visible neighbour.
	EXPECT_EQ(px[1], 0x00FD0000u);
	// From here on both sampled pixels are the transparent one, so no visible neighbour is left
	// and alpha stays 0.
	EXPECT_EQ(px[2] >> 24, 0u);
	EXPECT_EQ(px[3] >> 24, 0u);

	// An unchanged size gives back the source itself, not a copy.
	EXPECT_EQ(scale_surface(src, 2, 1).get(), src.get());
	testing::internal::CaptureStderr();
	// A width of zero is reported on stderr and must leave the source as it was.
	const surface empty = scale_surface(src, 0, 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Create an empty image\n");
	EXPECT_EQ(argb_of(src), (std::vector<Uint32>{opaque(255, 0, 0), 0x000000FF}));
}

TEST(PixelOperations, ScaleDownOfAnOpaquePictureAndTheBlendedScaler)
{
	const surface src = filled_surface(72, 72, opaque(255, 255, 255));
	const surface small = scale_surface(src, 54, 54);
	ASSERT_EQ(small->w, 54);
	for(const Uint32 p : argb_of(small)) {
		ASSERT_EQ(p, opaque(253, 253, 253)); // weights of 255, not 256
	}
	// Where all pixels are invisible there is no weight at all: the result is plain 0, and the
	// white hidden under zero alpha does not come through.
	EXPECT_EQ(argb_of(scale_surface_blended(filled_surface(4, 4, 0x00FFFFFF), 2, 2)),
		(std::vector<Uint32>(4, 0x00000000)));
	const surface half = scale_surface_blended(argb_surface(2, 1, {opaque(200, 0, 0), 0x00FFFFFF}), 1, 1);
	EXPECT_EQ(argb_of(half)[0], opaque(200, 0, 0)); // invisible pixels carry no weight
}

/** The sprite scaler pixel by pixel, written the plain way. */
std::vector<Uint32> reference_scale(const std::vector<Uint32>& src, int sw, int sh, int w, int h)
{
	std::vector<Uint32> out;
	// Steps are in 256ths of a source pixel and rounded down: from 13 to 7 columns the step is
	// 3328 / 7 = 475.
	const int xstep = sw * 256 / w, ystep = sh * 256 / h;
	for(int y = 0; y < h; ++y) {
		for(int x = 0; x < w; ++x) {
			const int xpos = x * xstep, ypos = y * ystep;
			// The upper part is the source pixel and the low 8 bits the way to the next one.
			// Column 6 at step 475 is 2850, that is pixel 11 and fraction 34. As the step is
			// rounded down, c and r stay inside the source.
			const int c = xpos >> 8, r = ypos >> 8;
			// On the last column or row the neighbour is the pixel itself, so nothing outside the
			// picture is read.
			const int c2 = c + 1 < sw ? c + 1 : c, r2 = r + 1 < sh ? r + 1 : r;
			const Uint32 fx = static_cast<Uint32>(xpos & 255), fy = static_cast<Uint32>(ypos & 255);
			Uint32 p[4] = {src[static_cast<std::size_t>(r * sw + c)], src[static_cast<std::size_t>(r * sw + c2)],
				src[static_cast<std::size_t>(r2 * sw + c)], src[static_cast<std::size_t>(r2 * sw + c2)]};
			Uint32 n = 0, sum[4] = {0, 0, 0, 0};
			for(const Uint32 q : p) {
				// Only visible pixels enter the average; the colour stored under zero alpha is
				// meaningless and would bleed into sprite edges.
				if(q >> 24) {
					++n;
					for(int k = 0; k < 4; ++k) {
						sum[k] += (q >> (8 * k)) & 255;
					}
				}
			}
			Uint32 avg[4] = {0, 0, 0, 0};
			// With four invisible pixels n is 0; the loop is then skipped, which avoids a division
			// by zero and leaves the average at 0.
			for(int k = 0; k < 4 && n > 0; ++k) {
				avg[k] = sum[k] / n;
			}
			for(Uint32& q : p) {
				if((q >> 24) == 0) {
					// An invisible pixel borrows the average colour but keeps alpha 0, so it no
					// longer tints the blend and still pulls the alpha down.
					q = (avg[2] << 16) | (avg[1] << 8) | avg[0];
				}
			}
			// The four weights add up to 65025 for any fx and fy, so a channel sum is at most 255
			// * 65025 and fits in 32 bits.
			const Uint32 wt[4] = {(255 - fx) * (255 - fy), fx * (255 - fy), (255 - fx) * fy, fx * fy};
			Uint32 res = 0;
			for(int k = 0; k < 4; ++k) {
				Uint32 v = 0;
				for(int i = 0; i < 4; ++i) {
					v += ((p[i] >> (8 * k)) & 255) * wt[i];
				}
				v >>= 16;
				if(k == 3) {
					// Alpha is not blended but decided: at least half of the visible average gives
					// that average, less gives 0. With visible alphas 255 and 40 the average is
					// 147, and 73 is the limit.
					v = v >= (avg[3] >> 1) ? avg[3] : 0;
				}
				res |= v << (8 * k);
			}
			out.push_back(res);
		}
	}
	return out;
}

TEST(PixelOperations, ScaleMatchesThePlainFormulaOnRandomPictures)
{
	// std::mt19937 gives the same numbers for the same seed on every platform, so a failure can be
	// repeated.
	std::mt19937 gen(41);
	for(const bool opaque_only : {true, false}) {
		std::vector<Uint32> src;
		for(int i = 0; i < 13 * 11; ++i) {
			// The mix holds invisible, faint and opaque pixels, with zero and 255 twice as likely
			// as 40, so that blocks with no, some and only visible pixels all turn up.
			const Uint32 alpha = opaque_only ? 255 : std::vector<Uint32>{0, 0, 40, 255, 255}[gen() % 5];
			src.push_back((alpha << 24) | (gen() & 0xFFFFFF));
		}
		// One size shrinks both ways, one grows both ways, and the last keeps the width while
		// losing rows.
		for(const auto& size : {std::pair<int, int>{7, 5}, {20, 17}, {13, 4}}) {
			SCOPED_TRACE(testing::Message() << opaque_only << " " << size.first << "x" << size.second);
			EXPECT_EQ(argb_of(scale_surface(argb_surface(13, 11, src), size.first, size.second)),
				reference_scale(src, 13, 11, size.first, size.second));
		}
	}
}

TEST(PixelOperations, CutCopiesTheRectangleAndLeavesOutsideBlank)
{
	std::vector<Uint32> in;
	for(Uint32 i = 0; i < 16; ++i) {
		// Each pixel's blue is its own index, so an expected value tells which source pixel it
		// came from. Index 0 is opaque black, which differs from a blank 0.
		in.push_back(0xFF000000 | i);
	}
	const surface src = argb_surface(4, 4, in);
	struct cut_case
	{
		const char* name;
		int x, y, w, h;
		std::vector<Uint32> out;
	};
	const Uint32 o = 0xFF000000;
	// The cut at (1, 1) starts at index 1 * 4 + 1 = 5. With x = -1 the first column lies outside
	// and stays blank, and source column 0 lands in column 1, not in column 0.
	const cut_case cases[] = {
		{"inside", 1, 1, 2, 2, {o | 5, o | 6, o | 9, o | 10}},
		{"over the right and bottom", 3, 3, 2, 2, {o | 15, 0, 0, 0}},
		{"left of the source", -1, 0, 2, 2, {0, o | 0, 0, o | 4}},
		{"above the source", 0, -1, 2, 2, {0, 0, o | 0, o | 1}},
		{"wholly left", -5, 0, 2, 1, {0, 0}},
		{"wholly right", 4, 0, 2, 1, {0, 0}},
		{"far beyond 16 bits", 40000, 0, 1, 1, {0}},
	};
	for(const cut_case& c : cases) {
		SCOPED_TRACE(c.name);
		const surface cut = cut_surface(src, c.x, c.y, c.w, c.h);
		ASSERT_FALSE(cut.null());
		EXPECT_EQ(cut->w, c.w);
		EXPECT_EQ(argb_of(cut), c.out);
	}
	const surface by_rect = cut_surface(src, rect(1, 1, 2, 2));
	EXPECT_EQ(argb_of(by_rect), cases[0].out);
	EXPECT_EQ(by_rect->format->BitsPerPixel, 32);
	EXPECT_TRUE(cut_surface(surface(), rect(0, 0, 1, 1)).null());
	// Another format is kept as it is.
	surface rgb24(SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 1, 24, 0xff0000, 0x00ff00, 0x0000ff, 0));
	SDL_FillRect(rgb24.get(), nullptr, 0x123456);
	const surface cut24 = cut_surface(rgb24, -1, 0, 2, 1);
	EXPECT_EQ(cut24->format->BitsPerPixel, 24);
	// This format has no alpha channel, so the part outside the source reads as opaque black and
	// not as transparent.
	EXPECT_EQ(argb_of(cut24), (std::vector<Uint32>{0xFF000000, 0xFF123456}));
}

TEST(PixelOperations, NonTransparentPortion)
{
	std::vector<Uint32> in(100, 0);
	// This is x = 3, y = 4 in a picture 10 wide. An alpha of 1 already counts as visible.
	in[4 * 10 + 3] = 0x01000000;
	EXPECT_TRUE(same_rect(get_non_transparent_portion(argb_surface(10, 10, in)), rect(3, 4, 1, 1)));
	// For a wholly transparent picture x and y hold its width and height while w and h are 0, so a
	// caller has to look at w and h before using the position.
	EXPECT_TRUE(same_rect(get_non_transparent_portion(filled_surface(10, 6, 0)), rect(10, 6, 0, 0)));
	EXPECT_TRUE(same_rect(get_non_transparent_portion(filled_surface(3, 2, 0xFF000000)), rect(0, 0, 3, 2)));
	testing::internal::CaptureStderr();
	EXPECT_TRUE(same_rect(get_non_transparent_portion(surface()), rect(0, 0, 0, 0)));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to make neutral surface\n");
}

class ScreenRegions : public testing::Test
{
protected:
	void SetUp() override
	{
		// The recording has to be in place before the mode is set, or the calls made by the set-up
		// would go to the real backend.
		scope_ = std::make_unique<video_backend_scope>(record_.backend());
		ASSERT_NE(video_.set_mode(800, 600, 32, 0), 0);
		screen_ = video_.get_surface();
		SDL_FillRect(screen_.get(), nullptr, SDL_MapRGB(screen_->format, 10, 20, 30));
		// The flip empties the queue left by the mode set and the clear drops what it recorded, so
		// a test sees only its own updates.
		video_.flip();
		record_.updates.clear();
	}
	// The handle on the screen is let go before the video layer that owns the frame buffer is
	// destroyed.
	void TearDown() override { screen_ = surface(); }

	std::vector<SDL_Rect> flushed()
	{
		// Clearing first means a batch from an earlier flip cannot be returned again; an empty
		// result says that no rectangles went out in this one.
		record_.updates.clear();
		video_.flip();
		return record_.updates.empty() ? std::vector<SDL_Rect>() : record_.updates.back();
	}
	// The pitch is in bytes, so it is divided by 4 to count pixels; this works only because SetUp
	// asks for 32 bits.
	Uint32 at(int x, int y) { return static_cast<const Uint32*>(screen_->pixels)[y * screen_->pitch / 4 + x]; }

	korvane::test::video_record record_;
	std::unique_ptr<video_backend_scope> scope_;
	CVideo video_;
	surface screen_;
};

TEST_F(ScreenRegions, RestorerIsShortenedAtTheScreenEdgeAndPutsTheScreenBack)
{
	const Uint32 background = at(0, 0);
	const Uint32 red = SDL_MapRGB(screen_->format, 255, 0, 0);
	{
		surface_restorer r(&video_, rect(790, 590, 20, 20));
		EXPECT_TRUE(same_rect(r.area(), rect(790, 590, 10, 10)));
		// The paint covers the saved 10 x 10 corner and a strip to its left and above, so that
		// restored and untouched pixels can be told apart.
		SDL_Rect paint = rect(780, 580, 20, 20);
		SDL_FillRect(screen_.get(), &paint, red);

		r.restore_rect(rect(0, 0, 10, 10)); // does not meet it
		EXPECT_TRUE(flushed().empty());
		EXPECT_EQ(at(795, 595), red);

		// The rectangle runs far past the saved area, and only their common part from (795, 595)
		// on is put back; (792, 592) keeps its paint.
		r.restore_rect(rect(795, 595, 100, 100));
		EXPECT_EQ(at(795, 595), background);
		EXPECT_EQ(at(792, 592), red);
		ASSERT_EQ(flushed().size(), 1u);
	}
	// Destroyed: the rest of its area is back, the paint outside it stays.
	EXPECT_EQ(at(792, 592), background);
	EXPECT_EQ(at(785, 585), red);
	const std::vector<SDL_Rect> queued = flushed();
	ASSERT_EQ(queued.size(), 1u);
	EXPECT_TRUE(same_rect(queued[0], rect(790, 590, 10, 10)));
}

TEST_F(ScreenRegions, EmptyAndCancelledRestorersDrawNothing)
{
	const Uint32 red = SDL_MapRGB(screen_->format, 255, 0, 0);
	{
		// Three restorers with nothing to do: one of zero width, one that is cancelled, and one
		// made without any screen. Their destructors run at the end of the block and must draw
		// nothing either.
		surface_restorer none(&video_, rect(10, 10, 0, 5));
		surface_restorer cancelled(&video_, rect(10, 10, 5, 5));
		surface_restorer made;
		SDL_FillRect(screen_.get(), nullptr, red);
		none.restore();
		cancelled.cancel();
		cancelled.restore();
	}
	EXPECT_EQ(at(12, 12), red);
	EXPECT_TRUE(flushed().empty());
}

TEST_F(ScreenRegions, FillsAndOutlines)
{
	const Uint32 white = SDL_MapRGB(screen_->format, 255, 255, 255);
	SDL_Rect r = rect(0, 0, 4, 4);
	// Alpha 0 leaves the pixel alone and 255 replaces it fully, without the rounding a blend would
	// bring.
	fill_rect_alpha(r, white, 0, screen_);
	EXPECT_EQ(at(1, 1), SDL_MapRGB(screen_->format, 10, 20, 30));
	fill_rect_alpha(r, white, 255, screen_);
	EXPECT_EQ(at(1, 1), white);

	// Half white over black: SDL's per-surface alpha.
	draw_tinted_rectangle(10, 10, 4, 4, 0, 0, 0, 1.0, screen_);
	EXPECT_EQ(at(11, 11), SDL_MapRGB(screen_->format, 0, 0, 0));
	draw_tinted_rectangle(10, 10, 4, 4, 255, 255, 255, 0.5, screen_);
	Uint8 cr, cg, cb;
	SDL_GetRGB(at(11, 11), screen_->format, &cr, &cg, &cb);
	// A tolerance of 1 is left for the rounding in SDL's blend.
	EXPECT_NEAR(cr, 127, 1);

	draw_rectangle(20, 20, 5, 1, white, screen_);
	EXPECT_EQ(at(20, 20), white);
	// Width 5 from x = 20 ends at 24. With a height of 1 the top and bottom edges are the same
	// row, so row 21 must stay free.
	EXPECT_EQ(at(24, 20), white);
	EXPECT_NE(at(20, 21), white);
	EXPECT_TRUE(flushed().empty()) << "fills and outlines queue nothing";

	// A 6x6 image centred in a 4x4 rectangle shows its middle, cut at the edges.
	std::vector<Uint32> img(36, 0xFF0000FF);
	img[0] = 0xFFFF0000;         // just outside what shows
	img[1 * 6 + 1] = 0xFF00FF00; // the first pixel that shows
	SDL_Color bg = {0, 0, 0, 0};
	// The image is 2 larger each way, so it starts 1 pixel before the rectangle and its pixel (1,
	// 1) lands on (100, 100).
	draw_centered_on_background(argb_surface(6, 6, img), rect(100, 100, 4, 4), bg, screen_);
	EXPECT_EQ(at(100, 100), SDL_MapRGB(screen_->format, 0, 255, 0));
	EXPECT_EQ(at(99, 99), SDL_MapRGB(screen_->format, 10, 20, 30));
	EXPECT_EQ(at(103, 103), SDL_MapRGB(screen_->format, 0, 0, 255));
	const std::vector<SDL_Rect> queued = flushed();
	ASSERT_EQ(queued.size(), 1u);
	// What is queued is the rectangle, not the larger image, since nothing is drawn outside it.
	EXPECT_TRUE(same_rect(queued[0], rect(100, 100, 4, 4)));
}

} // namespace
