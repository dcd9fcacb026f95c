/*
 * Checks image::getMinimap against a real map and several generated ones: the size it fits into a
 * box, how fog and shroud look, what happens when a terrain picture is missing, and how very large
 * boards are drawn. Tests look into image::minimap_tiles, a cache that outlives a single call, so
 * the fixture flushes the image caches around each test. Colours are compared as raw 32-bit pixels
 * read straight from the surfaces. The river ford picture is also compared by checksum with a
 * stored fixture, which an environment variable can rewrite.
 */
#include "display/minimap.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/kvl_exception.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "serialization/parser.hpp"
#include "sides/viewpoint.hpp"
#include "support/screenshot.hpp"
#include "support/sdl_video_scope.hpp"
#include "support/terrain_cfg.hpp"
#include "support/test_support.hpp"
#include "support/test_viewpoint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::test::filter_terrain_cfg;
using korvane::test::test_viewpoint;
using korvane::test::uniform_map;

/** Pictures from the source tree, caches emptied before and after each test. */
class minimap : public ::testing::Test
{
protected:
	void SetUp() override
	{
		game_config::data_dir = KORVANE_SOURCE_DIR;
		config cfg;
		cfg.add_child("binary_path")["path"] = std::string("data/core");
		paths_ = std::make_unique<binary_paths_manager>(cfg);
		// Tiles left by an earlier test would otherwise satisfy the cache counts checked below
		// without being made here.
		image::flush_cache();
	}
	void TearDown() override
	{
		image::flush_cache();
		paths_.reset();
	}

	korvane::test::sdl_video_scope video_;
	std::unique_ptr<binary_paths_manager> paths_;
};

Uint32 pixel(const surface& s, int x, int y)
{
	// The pitch is in bytes, so the row offset is added to a byte pointer before the cast, and x
	// then counts whole 32-bit pixels. The surface must be 32 bits deep, and x and y must lie
	// inside it, as nothing here checks them.
	return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

std::string fixture(const std::string& name)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/terrain/" + name;
}

TEST_F(minimap, RiverFordWithAndWithoutFog)
{
	const gamemap map(filter_terrain_cfg(), korvane::test::slurp(KORVANE_SOURCE_DIR "/data/maps/2p_river_ford.map"));
	const surface plain = image::getMinimap(200, 150, map);
	// Fog east of the river, shroud over the north-east corner.
	const test_viewpoint vw([](const map_location& l) { return l.x >= 20 && l.y < 6; },
		[](const map_location& l) { return l.x >= 15; });
	const surface fogged = image::getMinimap(200, 150, map, &vw);
	ASSERT_FALSE(plain.null());
	ASSERT_FALSE(fogged.null());
	// Six pixels a column, eight a row, fitted by height.
	ASSERT_LT(map.width() * 6 * 150, map.height() * 8 * 200);
	// The 150.0 keeps the division in floating point: with integers, a map of 19 rows (152 pixels)
	// would get a scale of 0. The cast drops the fraction of the width.
	EXPECT_EQ(plain->w, static_cast<int>(map.width() * 6 * (150.0 / (map.height() * 8))));
	EXPECT_EQ(plain->h, 150);
	EXPECT_FALSE(korvane::test::save_screenshot(plain, "minimap_river_ford").empty());
	EXPECT_FALSE(korvane::test::save_screenshot(fogged, "minimap_river_ford_fogged").empty());

	const std::string sums =
		"plain " + korvane::test::pixel_checksum(plain) + "\nfogged " + korvane::test::pixel_checksum(fogged) + "\n";
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		// The temporary stream is closed at the end of this statement, so the comparison below
		// reads back what was just written and an updating run agrees with itself.
		std::ofstream(fixture("minimap_checksums.txt"), std::ios::binary) << sums;
	}
	EXPECT_EQ(sums, korvane::test::slurp(fixture("minimap_checksums.txt")));
}

TEST_F(minimap, FitsTheBoxKeepingTheAspectRatio)
{
	const gamemap map(filter_terrain_cfg(), uniform_map(10, 10, "Gg"));
	const surface fitted = image::getMinimap(300, 300, map);
	ASSERT_FALSE(fitted.null());
	// The 10x10 map is 60x80 pixels unscaled. The box allows 300/60 = 5 across but 300/80 = 3.75
	// down; the smaller factor wins, giving 60 * 3.75 = 225 by 300.
	EXPECT_EQ(fitted->w, 225);
	EXPECT_EQ(fitted->h, 300);
	const surface exact = image::getMinimap(60, 80, map);
	ASSERT_FALSE(exact.null());
	EXPECT_EQ(exact->w, 60);
	EXPECT_EQ(exact->h, 80);

	// Two by two hexes with a border of one on each side leave no playable hex, and the answer is
	// a null surface rather than an empty picture.
	const gamemap empty(filter_terrain_cfg(), "border_size=1\nusage=map\n\nGg, Gg\nGg, Gg\n");
	EXPECT_TRUE(image::getMinimap(100, 100, empty).null());
}

TEST_F(minimap, FogDarkensAndShroudShowsVoid)
{
	const gamemap map(filter_terrain_cfg(), uniform_map(2, 1, "Gg"));
	// 12x8 is the unscaled size of two columns and one row, so single pixels can be compared
	// without any resizing in between.
	const surface plain = image::getMinimap(12, 8, map);
	ASSERT_FALSE(plain.null());
	ASSERT_EQ(plain->w, 12);

	const test_viewpoint fog([](const map_location&) { return false; }, [](const map_location&) { return true; });
	// Without this flush the plain grass tile cached by the first call would make the count of
	// plain tiles below pass by itself.
	image::flush_cache();
	const surface fogged = image::getMinimap(12, 8, map, &fog);
	// The fogged tile was made from the plain one, which stays cached too.
	EXPECT_EQ(image::minimap_tiles.plain.count(t_translation::GRASS_CODE), 1u);
	EXPECT_EQ(image::minimap_tiles.fogged.count(t_translation::GRASS_CODE), 1u);
	const Uint32 p = pixel(plain, 2, 1), f = pixel(fogged, 2, 1);
	EXPECT_EQ(p >> 24, 255u);
	for(int shift : {0, 8, 16}) {
		const int pc = static_cast<int>((p >> shift) & 0xFF), fc = static_cast<int>((f >> shift) & 0xFF);
		// Each channel loses 50 and stops at 0, except the one at bit 16, which stops at 8. A
		// value of 120 becomes 70 in any channel; a value of 40 becomes 8 at bit 16 and 0 in the
		// other two.
		EXPECT_EQ(fc, std::max(shift == 16 ? 8 : 0, pc - 50)) << shift;
	}

	// Shroud wins over fog and is never darkened.
	const test_viewpoint shroud([](const map_location& l) { return l.x == 1; },
		[](const map_location&) { return true; });
	const surface veiled = image::getMinimap(12, 8, map, &shroud);
	// Column 1 is both shrouded and fogged here. The void tile must turn up among the plain tiles
	// only, and its pixel must be opaque black.
	EXPECT_EQ(image::minimap_tiles.plain.count(t_translation::VOID_CODE), 1u);
	EXPECT_EQ(image::minimap_tiles.fogged.count(t_translation::VOID_CODE), 0u);
	EXPECT_EQ(pixel(veiled, 8, 5), 0xFF000000u);
}

TEST_F(minimap, AMissingPictureThrows)
{
	config cfg;
	config& t = cfg.add_child("terrain");
	t["symbol_image"] = std::string("no-such-picture");
	t["id"] = std::string("nowhere");
	t["string"] = std::string("Qz");
	const gamemap broken(cfg, uniform_map(1, 1, "Qz"));
	try {
		image::getMinimap(6, 8, broken);
		// Reached only when nothing was thrown. The try block stands in for EXPECT_THROW because
		// both messages of the exception are examined.
		ADD_FAILURE() << "no exception";
	} catch(const tkvl_exception& e) {
		EXPECT_EQ(e.user_message.str(), "Could not get image for terrain: Qz.");
		EXPECT_NE(e.dev_message.find("getMinimap"), std::string::npos) << e.dev_message;
	}
}

TEST_F(minimap, AMapFarLargerThanThePreviewIsDrawnAtThePreviewsSize)
{
	// 1000 x 1000 hexes: water in the west half, grass in the east; its whole picture would take 192 MB.
	std::string text = "border_size=1\nusage=map\n\n";
	// 1002 is 1000 playable hexes plus the border on both sides. Columns below 501 are the west
	// border and 500 water columns, so the halves meet in the middle of the preview, at 37.5 of
	// its 75 pixels.
	for(int y = 0; y < 1002; ++y) {
		for(int x = 0; x < 1002; ++x) {
			text += x == 0 ? "" : ", ";
			text += x < 501 ? "Wo" : "Gg";
		}
		text += "\n";
	}
	const gamemap map(filter_terrain_cfg(), text);
	const surface s = image::getMinimap(100, 100, map);
	ASSERT_FALSE(s.null());
	EXPECT_EQ(s->w, 75);
	EXPECT_EQ(s->h, 100);
	EXPECT_FALSE(korvane::test::save_screenshot(s, "minimap_large_map").empty());
	// Each pixel is one the tiles of its half hold.
	const auto tile_pixels = [](const t_translation::terrain_code& code) {
		std::vector<Uint32> all;
		// The lookup throws for a terrain that is not cached, so this may run only after
		// getMinimap has drawn the map.
		const surface& tile = image::minimap_tiles.plain.at(code);
		for(int y = 0; y < tile->h; ++y) {
			for(int x = 0; x < tile->w; ++x) {
				all.push_back(pixel(tile, x, y));
			}
		}
		return all;
	};
	const std::vector<Uint32> water = tile_pixels(t_translation::read_terrain_code("Wo"));
	const std::vector<Uint32> grass = tile_pixels(t_translation::GRASS_CODE);
	// The sampled columns 5, 30, 45 and 70 keep clear of the seam near 37. A pixel blended from
	// several colours would fail unless the blend happened to equal a tile's own colour.
	for(int y = 5; y < 95; y += 7) {
		for(const auto& [x, from] :
			{std::pair<int, const std::vector<Uint32>*>{5, &water}, {30, &water}, {45, &grass}, {70, &grass}}) {
			EXPECT_NE(std::find(from->begin(), from->end(), pixel(s, x, y)), from->end()) << x << "," << y;
		}
	}
}

TEST_F(minimap, TheTallestBoardKeepsItsLastRowInPlace)
{
	// 4,100 rows would put tiles beyond y = 32,767: the map reader refuses
	// them, so no minimap is ever asked for one.
	EXPECT_THROW(gamemap(filter_terrain_cfg(), uniform_map(1, 4100, "Wo")), gamemap::incorrect_format_exception);
	const gamemap tall(filter_terrain_cfg(), uniform_map(1, gamemap::max_board_size, "Wo"));
	// The box is exactly the unscaled size, one column of 6 and 8 pixels a row, so positions can
	// be worked out from the row number.
	const surface s = image::getMinimap(6, 8 * gamemap::max_board_size, tall);
	ASSERT_FALSE(s.null());
	ASSERT_EQ(s->h, 8 * gamemap::max_board_size);
	// Row n is sampled at 8n - 3 + 4, so row 1 is read at y = 9. The last row is read at the same
	// offset, and on a map of one terrain the two pixels must be equal.
	const Uint32 last = pixel(s, 2, 8 * (gamemap::max_board_size - 1) - 3 + 4);
	EXPECT_EQ(last >> 24, 255u);
	EXPECT_EQ(last, pixel(s, 2, 8 * 1 - 3 + 4));
}

} // namespace
