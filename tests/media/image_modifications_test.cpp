// Modification chains, team colours and the hex cut, pixel by pixel.

#include "media/image.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "image_support.hpp"
#include "serialization/parser.hpp"
#include "support/color_registry.hpp"
#include "support/pixel_support.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using korvane::test::argb_of;
using korvane::test::captured_log;
using placeholders::picture;

namespace {

// The reference shade of the magenta palette and the middle colours of the
// shipped team colours 1 (red), 2 (blue) and 3 (green).
constexpr Uint32 magenta = 0xFFF49AC1;
constexpr Uint32 red_mid = 0xFFE01818;
constexpr Uint32 blue_mid = 0xFF1E4AE0;
constexpr Uint32 green_mid = 0xFF3CC42A;

constexpr Uint32 A = 0xFF111111, B = 0xFF222222, C = 0xFF333333, D = 0xFF444444;

class Modifications : public korvane::test::image_folder
{
protected:
	void SetUp() override
	{
		image_folder::SetUp();
		// The shipped colour tables.
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/game_config.cfg");
		ASSERT_TRUE(in.good());
		config data;
		read_kvl(data, in);
		ASSERT_NE(data.child("game_config"), nullptr);
		game_config::add_color_info(*data.child("game_config"));
		write_mask();
		picture four(2, 2);
		four.argb = {A, B, C, D};
		write("four.png", four);
	}

	std::vector<Uint32> chain(const std::string& file_and_chain)
	{
		return argb_of(image::get_image(image::locator(file_and_chain)));
	}

	korvane::test::color_registry_scope colours_;
};

TEST_F(Modifications, Flips)
{
	struct flip_case
	{
		const char* chain;
		std::vector<Uint32> out;
	};
	const flip_case cases[] = {
		{"~FL(horiz)~FL(horiz)", {A, B, C, D}},
		{"~FL(horiz)~FL(vert)", {D, C, B, A}},
		{"~FL()", {B, A, D, C}},
		{"~FL(vert)", {C, D, A, B}},
		{"~FL(horiz,vert)", {D, C, B, A}},
		{"~FL(sideways)", {A, B, C, D}},
		{"~", {A, B, C, D}},
		{"~NOPE(1)~FL()", {B, A, D, C}},
		{"~ FL ( vert ) ", {C, D, A, B}},
	};
	captured_log log;
	for(const flip_case& c : cases) {
		SCOPED_TRACE(c.chain);
		EXPECT_EQ(chain(std::string("four.png") + c.chain), c.out);
	}
	EXPECT_EQ(log.str(), "");
}

TEST_F(Modifications, ANameWithoutParenthesesIsReportedAndTheRestApplies)
{
	captured_log log;
	EXPECT_EQ(chain("four.png~FL~FL(vert)"), (std::vector<Uint32>{C, D, A, B}));
	EXPECT_EQ(log.str(), "error display: error parsing image modifications: ~FL~FL(vert)\n");
}

TEST_F(Modifications, TeamColoursFollowTheSideList)
{
	picture sprite(1, 1, magenta);
	write("sprite.png", sprite);
	const std::vector<std::string> sides = {"2", "3"};
	image::set_team_colors(&sides);
	struct tc_case
	{
		const char* chain;
		Uint32 out;
	};
	const tc_case cases[] = {
		{"~TC(1,magenta)", blue_mid},  // side 1 plays in colour 2
		{"~TC(2,magenta)", green_mid}, // side 2 plays in colour 3
		{"~TC(3,magenta)", green_mid}, // beyond the list: the colour range named "3"
		{"~TC(0,magenta)", magenta}, {"~TC(-1,magenta)", magenta}, {"~TC(x,magenta)", magenta}, {"~TC(1)", magenta},
		{"~RC(magenta>1)", red_mid}, {"~RC(magenta>2)~RC(magenta>1)", red_mid},       // the later one wins
		{"~RC(magenta)", magenta}, {"~RC(magenta>FF0000,FFFFFF,000000)", 0xFFFF0000}, // a colour list as the range
	};
	for(const tc_case& c : cases) {
		SCOPED_TRACE(c.chain);
		EXPECT_EQ(chain(std::string("sprite.png") + c.chain)[0], c.out)
			<< std::hex << chain(std::string("sprite.png") + c.chain)[0];
	}
	// The side list is no part of a picture's identity: what was built stays until a flush.
	image::set_team_colors();
	EXPECT_EQ(chain("sprite.png~TC(1,magenta)")[0], blue_mid);
	image::flush_cache();
	EXPECT_EQ(chain("sprite.png~TC(1,magenta)")[0], red_mid);
}

TEST_F(Modifications, UnknownColoursAreReportedAndChangeNothing)
{
	write("sprite.png", picture(1, 1, magenta));
	captured_log log;
	EXPECT_EQ(chain("sprite.png~RC(magenta>nowhere)")[0], magenta);
	EXPECT_EQ(log.str(), "error display: caught config::error... Invalid color range: nowhere\n");
	EXPECT_EQ(chain("sprite.png~RC(nopalette>1)")[0], magenta);
	EXPECT_EQ(chain("sprite.png~TC(1,nopalette)")[0], magenta);
	EXPECT_EQ(log.str(), "error display: caught config::error... Invalid color range: nowhere\n"
						 "error engine: Invalid team color: nopalette\n"
						 "error engine: Invalid team color: nopalette\n");
}

TEST_F(Modifications, RecolouringComesBeforeFlippingAndWorksInOnePass)
{
	picture two(2, 1);
	two.argb = {magenta, A};
	write("two.png", two);
	EXPECT_EQ(chain("two.png~FL()~RC(magenta>1)"), (std::vector<Uint32>{A, red_mid}));
	// The colours of one chain's recolourings are not recoloured again by it.
	write("red.png", picture(1, 1, red_mid));
	EXPECT_EQ(chain("red.png~RC(magenta>2)~RC(E01818>3)")[0], green_mid);
	captured_log log;
	EXPECT_EQ(chain("sprite-less.png~FL()").size(), 0u);
}

/** A picture whose pixels tell where they came from: 0xFF, then x in 12 bits, then y in 12 bits. */
picture coded(int w, int h)
{
	picture p(w, h);
	for(int y = 0; y < h; ++y) {
		for(int x = 0; x < w; ++x) {
			p.at(x, y) = 0xFF000000 | (static_cast<Uint32>(x & 0xFFF) << 12) | static_cast<Uint32>(y & 0xFFF);
		}
	}
	return p;
}

constexpr Uint32 code(int x, int y)
{
	return 0xFF000000 | (static_cast<Uint32>(x & 0xFFF) << 12) | static_cast<Uint32>(y & 0xFFF);
}

TEST_F(Modifications, HexCutsFollowTheOddColumnShift)
{
	write("big.png", coded(234, 324));
	struct cut_case
	{
		int col, row, x, y;
	};
	for(const cut_case& c : {cut_case{2, 3, 108, 216}, cut_case{3, 3, 162, 252}, cut_case{0, 0, 0, 0}}) {
		SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
		const surface hex = image::get_image(image::locator("big.png", map_location(c.col, c.row), ""));
		ASSERT_FALSE(hex.null());
		ASSERT_EQ(hex->w, 72);
		ASSERT_EQ(hex->h, 72);
		const std::vector<Uint32> px = argb_of(hex);
		EXPECT_EQ(px[0] >> 24, 0u) << "masked";
		EXPECT_EQ(px[1], (code(c.x + 1, c.y) & 0x00FFFFFF) | 0x80000000) << "half masked";
		EXPECT_EQ(px[5 * 72 + 7], code(c.x + 7, c.y + 5));
		EXPECT_EQ(px[71 * 72 + 71], code(c.x + 71, c.y + 71));
	}
	// A hex with a chain: cut, then flipped.
	const surface flipped = image::get_image(image::locator("big.png", map_location(2, 3), "~FL()"));
	EXPECT_EQ(argb_of(flipped)[71] >> 24, 0u);
	EXPECT_EQ(argb_of(flipped)[0], code(108 + 71, 216));
}

TEST_F(Modifications, HexesBeyondThePictureAreBlank)
{
	// Column 607 starts at x 32778, past the 16-bit range of a rectangle (and
	// past any picture SDL can hold at 32 bits a pixel).
	write("strip.png", coded(100, 100));
	for(const map_location loc :
		{map_location(607, 0), map_location(2, 1), map_location(600, 0), map_location(0, 900)}) {
		SCOPED_TRACE(testing::Message() << loc.x << "," << loc.y);
		const surface hex = image::get_image(image::locator("strip.png", loc, ""));
		ASSERT_FALSE(hex.null());
		for(const Uint32 p : argb_of(hex)) {
			ASSERT_EQ(p >> 24, 0u);
		}
	}
	// Partly outside: the part on the picture is kept, the rest is blank.
	const std::vector<Uint32> part = argb_of(image::get_image(image::locator("strip.png", map_location(1, 0), "")));
	EXPECT_EQ(part[40 * 72 + 45], code(99, 76));
	EXPECT_EQ(part[40 * 72 + 46] >> 24, 0u);
}

TEST_F(Modifications, WithoutTheTerrainMaskNothingModifiedIsMade)
{
	game_config::terrain_mask_image = "terrain/none.png";
	captured_log log;
	EXPECT_TRUE(image::get_image(image::locator("four.png~FL()")).null());
	EXPECT_TRUE(image::get_image(image::locator("four.png", map_location(0, 0), "")).null());
	EXPECT_FALSE(image::get_image(image::locator("four.png")).null());
	EXPECT_EQ(log.str(), "error display: could not open image 'terrain/none.png'\n");
}

// With KORVANE_IMAGE_OUT set, writes a sheet of modified pictures there to look at.
TEST_F(Modifications, SheetOfModifiedPictures)
{
	const char* out = std::getenv("KORVANE_IMAGE_OUT");
	if(out == nullptr) {
		GTEST_SKIP() << "KORVANE_IMAGE_OUT is not set";
	}
	// A sprite in the magenta shades: a disc shaded from light to dark, with a grey arrow.
	const std::vector<rgb_color>& shades = game_config::tc_info("magenta");
	picture sprite(72, 72);
	for(int y = 0; y < 72; ++y) {
		for(int x = 0; x < 72; ++x) {
			const int dx = x - 36, dy = y - 36;
			if(dx * dx + dy * dy < 30 * 30) {
				sprite.at(x, y) = 0xFF000000 | shades[static_cast<std::size_t>((x + y) * shades.size() / 144)];
			}
			if(y > 30 && y < 42 && x > 10 && x < 50 + (y < 36 ? y - 30 : 42 - y) * 2) {
				sprite.at(x, y) = 0xFF808080;
			}
		}
	}
	write("sprite.png", sprite);
	const char* chains[] = {"", "~TC(1,magenta)", "~TC(2,magenta)", "~TC(3,magenta)~FL()", "~RC(magenta>7)~FL(vert)"};
	picture sheet(72 * 5, 144);
	for(int i = 0; i < 5; ++i) {
		const surface s = image::get_image(image::locator(std::string("sprite.png") + chains[i]));
		const std::vector<Uint32> px = argb_of(s);
		const surface hex = image::get_image(image::locator("sprite.png", map_location(0, 0), chains[i]));
		const std::vector<Uint32> hx = argb_of(hex);
		for(int y = 0; y < 72; ++y) {
			for(int x = 0; x < 72; ++x) {
				sheet.at(i * 72 + x, y) = px[static_cast<std::size_t>(y * 72 + x)];
				sheet.at(i * 72 + x, 72 + y) = hx[static_cast<std::size_t>(y * 72 + x)];
			}
		}
	}
	EXPECT_TRUE(placeholders::write_png(std::string(out) + "/modified.png", sheet));
}

} // namespace
