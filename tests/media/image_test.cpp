// Locators, the seven variant caches and what each state change throws away.

#include "media/image.hpp"

#include "image_support.hpp"
#include "media/video.hpp"
#include "support/hostile_pictures.hpp"
#include "support/pixel_support.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using korvane::test::argb_of;
using korvane::test::captured_log;
using placeholders::picture;

namespace {

// Gives the tests their own suite name; the base fixture starts each one at the tile size with no
// colour adjustment, so every change of state below is made by the test itself.
class Images : public korvane::test::image_folder
{
};

TEST(ImageLocator, IdentityAndIndices)
{
	// Equal content gives an equal index, whichever constructor built the locator; caches can
	// therefore treat the index as the picture's identity.
	const image::locator a("units/a.png");
	const image::locator b(std::string("units/a.png"));
	EXPECT_EQ(a.get_index(), b.get_index());
	EXPECT_EQ(a.get_type(), image::locator::FILE);

	// The one-argument form splits the name at the '~': "units/a.png" becomes the file and
	// "~FL(horiz)" the modifications. Passing the two parts separately must give the same index.
	const image::locator flipped("units/a.png~FL(horiz)");
	EXPECT_NE(flipped.get_index(), a.get_index());
	EXPECT_EQ(flipped.get_type(), image::locator::MODIFIED);
	EXPECT_EQ(flipped.get_filename(), "units/a.png");
	EXPECT_EQ(flipped.get_modifications(), "~FL(horiz)");
	EXPECT_EQ(flipped.get_index(), image::locator("units/a.png", "~FL(horiz)").get_index());

	// The two-argument forms take the name as it is.
	const image::locator raw("dice.png~RC(magenta>1)", "");
	// The '~' stays in the file name here, and the type is MODIFIED although the modifications are
	// empty.
	EXPECT_EQ(raw.get_filename(), "dice.png~RC(magenta>1)");
	EXPECT_EQ(raw.get_type(), image::locator::MODIFIED);

	// Deriving from another locator with nothing to add keeps its index and its FILE type, unlike
	// the name form above.
	const image::locator same(a, "");
	EXPECT_EQ(same.get_index(), a.get_index());
	EXPECT_EQ(same.get_type(), image::locator::FILE);
	const image::locator more(a, "~FL()");
	EXPECT_EQ(more.get_type(), image::locator::MODIFIED);
	EXPECT_EQ(more.get_modifications(), "~FL()");
	// New modifications go after those the locator already has, so the order of application is
	// kept.
	EXPECT_EQ(image::locator(flipped, "~FL(vert)").get_modifications(), "~FL(horiz)~FL(vert)");

	// The hex is part of the identity. Using (2,3) against (3,2) would also catch an index that
	// ignores the order of the coordinates.
	const image::locator at_hex("big.png", map_location(2, 3), "");
	EXPECT_NE(at_hex.get_index(), image::locator("big.png", map_location(3, 2), "").get_index());
	EXPECT_EQ(at_hex.get_index(), image::locator("big.png", map_location(2, 3)).get_index());

	// A default locator has no entry at all: its index is -1, so code that uses the index to look
	// something up must test for void first.
	const image::locator none;
	EXPECT_EQ(none.get_index(), -1);
	EXPECT_TRUE(none.is_void());
	EXPECT_EQ(image::locator().get_loc(), map_location(-1000, -1000));
}

TEST_F(Images, EmptyLocatorsAndUnknownVariantsGiveNothing)
{
	// The file exists and loads in the last check, so the nulls before it come from the void
	// locator and from the variant numbers 9 and -1, which lie outside the known variants.
	write("a.png", picture(2, 2, 0xFF102030));
	EXPECT_TRUE(image::get_image(image::locator()).null());
	EXPECT_TRUE(image::get_image(image::locator("a.png"), static_cast<image::TYPE>(9)).null());
	EXPECT_TRUE(image::get_image(image::locator("a.png"), static_cast<image::TYPE>(-1)).null());
	EXPECT_FALSE(image::get_image(image::locator("a.png")).null());
}

TEST_F(Images, RoutingAtTheTileSizeAndAtZoom54)
{
	write_mask();
	write("tall.png", picture(72, 144, 0xFF336699));
	write("hex.png", picture(72, 72, 0xFF336699));
	const image::locator tall("tall.png");
	const image::locator hex("hex.png");

	// At the tile size there is nothing to scale, so the scaled variants hand back the very
	// surface of the unscaled or masked one. The checks compare addresses, not pixels, to show
	// that no copy is made.
	const surface unscaled = image::get_image(tall, image::UNSCALED);
	ASSERT_FALSE(unscaled.null());
	EXPECT_EQ(image::get_image(tall, image::SCALED_TO_ZOOM).get(), unscaled.get());
	const surface masked = image::get_image(hex, image::HEX_MASKED);
	EXPECT_EQ(image::get_image(hex, image::SCALED_TO_HEX).get(), masked.get());
	// The mask works on alpha alone: 0x00 hides the first pixel, 0x80 leaves the second half
	// transparent, and 0xFF leaves the third as it was drawn.
	const std::vector<Uint32> px = argb_of(masked);
	EXPECT_EQ(px[0] >> 24, 0u);
	EXPECT_EQ(px[1] >> 24, 0x80u);
	EXPECT_EQ(px[2], 0xFF336699u);

	// Scaling to the zoom keeps the proportions: 72 x 144 times 54/72 gives 54 x 108. Scaling to
	// the hex gives a square of the zoom's side instead.
	image::set_zoom(54);
	const surface zoomed = image::get_image(tall, image::SCALED_TO_ZOOM);
	ASSERT_FALSE(zoomed.null());
	EXPECT_EQ(zoomed->w, 54);
	EXPECT_EQ(zoomed->h, 108);
	const surface small_hex = image::get_image(hex, image::SCALED_TO_HEX);
	EXPECT_EQ(small_hex->w, 54);
	EXPECT_EQ(small_hex->h, 54);
	// A picture of any size is scaled to the hex.
	EXPECT_EQ(image::get_image(tall, image::SCALED_TO_HEX)->h, 54);
}

TEST_F(Images, ZoomTogglesRescaleOnlyForANewZoom)
{
	write_mask();
	write("hex.png", picture(72, 72, 0xFF336699));
	const image::locator hex("hex.png");

	// Surfaces are held, so a rescaled picture can never reuse an old address.
	image::set_zoom(60);
	const surface first = image::get_image(hex, image::SCALED_TO_HEX);
	// At the tile size the request is answered by the masked picture, so the surfaces scaled for
	// 60 are left in their cache and are still valid on the return to 60.
	image::set_zoom(72);
	EXPECT_EQ(image::get_image(hex, image::SCALED_TO_HEX).get(), image::get_image(hex, image::HEX_MASKED).get());
	image::set_zoom(60);
	EXPECT_EQ(image::get_image(hex, image::SCALED_TO_HEX).get(), first.get()) << "72 -> 60 -> 72 -> 60 rescales once";

	// A request at another scaled size does replace them. Going back to 60 afterwards has to scale
	// again, hence a new address with the old width.
	image::set_zoom(80);
	const surface at80 = image::get_image(hex, image::SCALED_TO_HEX);
	EXPECT_EQ(at80->w, 80);
	image::set_zoom(60);
	const surface again = image::get_image(hex, image::SCALED_TO_HEX);
	EXPECT_NE(again.get(), first.get());
	EXPECT_NE(again.get(), at80.get());
	EXPECT_EQ(again->w, 60);
}

TEST_F(Images, ColourAdjustmentRebuildsOnlyItsVariants)
{
	write_mask();
	write("hex.png", picture(72, 72, 0xFF646464));
	const image::locator hex("hex.png");
	image::set_zoom(60);
	const surface scaled = image::get_image(hex, image::SCALED_TO_HEX);
	const surface plain = image::get_image(hex, image::ADJUSTED);
	// With all three adjustments at zero the adjusted picture has the same pixels as the scaled
	// one.
	EXPECT_EQ(argb_of(plain), argb_of(scaled));
	const surface bright = image::get_image(hex, image::BRIGHTENED);
	const surface semi = image::get_image(hex, image::SEMI_BRIGHTENED);
	// Row 30, column 30 of a picture 60 wide: index 1830, well away from the corner that the mask
	// changes.
	const Uint32 middle = 30 * 60 + 30;
	EXPECT_EQ(argb_of(plain)[middle] & 0xFF, 99u); // 100 through the scaler's 255/256
	// The brightened values follow from the scaled 99, not from the 100 in the file: 99 * 1.5 =
	// 148.5 gives 148, and 99 * 1.25 = 123.75 gives 123.
	EXPECT_EQ(argb_of(bright)[middle] & 0xFF, 148u);
	EXPECT_EQ(argb_of(semi)[middle] & 0xFF, 123u);

	image::set_colour_adjustment(10, -10, 0);
	const surface shifted = image::get_image(hex, image::ADJUSTED);
	EXPECT_NE(shifted.get(), plain.get());
	// Each channel starts at 99: red 99 + 10 = 109 (0x6D), green 99 - 10 = 89 (0x59), blue stays
	// 99 (0x63).
	EXPECT_EQ(argb_of(shifted)[middle], 0xFF6D5963u);
	// Brightened pictures depend on the adjustment and are rebuilt too, while the scaled picture
	// comes before it and keeps its surface.
	EXPECT_NE(image::get_image(hex, image::BRIGHTENED).get(), bright.get());
	EXPECT_EQ(image::get_image(hex, image::SCALED_TO_HEX).get(), scaled.get());
	// The same values again change nothing.
	image::set_colour_adjustment(10, -10, 0);
	EXPECT_EQ(image::get_image(hex, image::ADJUSTED).get(), shifted.get());
}

TEST_F(Images, AMissingFileIsReportedOnceUntilAFlush)
{
	// The log is compared whole below, so the mask is put in place to leave the requested picture
	// as the one thing absent.
	write_mask();
	const image::locator missing("nowhere.png");
	captured_log log;
	EXPECT_TRUE(image::get_image(missing).null());
	EXPECT_TRUE(image::get_image(missing).null());
	EXPECT_TRUE(image::get_image(missing, image::BRIGHTENED).null());
	// Three requests, one line: the failure itself is remembered, and the brightened variant meets
	// the same remembered failure.
	EXPECT_EQ(log.str(), "error display: could not open image 'nowhere.png'\n");
	// The flush forgets failures as well as pictures, so the next request tries the disk and
	// reports again.
	image::flush_cache();
	EXPECT_TRUE(image::get_image(missing).null());
	EXPECT_EQ(log.str(), "error display: could not open image 'nowhere.png'\n"
						 "error display: could not open image 'nowhere.png'\n");

	// Without caching every request goes to the disk again.
	const image::locator other("elsewhere.png");
	image::get_image(other, image::UNSCALED, false);
	image::get_image(other, image::UNSCALED, false);
	// The pattern runs from the end of one report through the whole of the next, so it matches
	// only if both requests were reported, one straight after the other.
	EXPECT_NE(log.str().find("'elsewhere.png'\nerror display: could not open image 'elsewhere.png'\n"),
		std::string::npos);
}

TEST_F(Images, APipeOrAHugeFileInAPicturesPlaceIsRefusedOnceAndGivesNothing)
{
	write_mask();
	std::filesystem::create_directories(root() + "/game/images/misc");
	// Opening a pipe for reading waits until someone writes to it. A loader that opened the file
	// before looking at its type would hang here rather than fail.
	ASSERT_EQ(::mkfifo((root() + "/game/images/misc/logo.png").c_str(), 0600), 0);
	const std::string huge = root() + "/game/images/misc/icon.png";
	std::ofstream(huge).close();
	std::filesystem::resize_file(huge, 2LL << 30); // sparse: no disk is used
	const struct
	{
		const char* name;
		// The end of the expected log line, after the file's name.
		const char* why;
	} cases[] = {
		{"misc/logo.png", "' is not a regular file"},
		{"misc/icon.png", "' is larger than 67108864 bytes"},
	};
	for(const auto& c : cases) {
		captured_log log;
		EXPECT_TRUE(image::get_image(image::locator(c.name)).null()) << c.name;
		EXPECT_TRUE(image::get_image(image::locator(c.name), image::BRIGHTENED).null()) << c.name;
		// The whole log is one line for two requests: a refusal is remembered like a missing file,
		// and no second message about an unopened image follows it.
		EXPECT_EQ(log.str(), std::string("error filesystem: The file 'images/") + c.name + c.why + "\n");
	}
}

TEST_F(Images, APictureDeclaringMoreThan4096PixelsASideIsRefusedBeforeItIsDecoded)
{
	write_mask();
	// A few MB on disk, 16383 x 16383 pixels (a gigabyte) once decoded; made here, never kept.
	const std::string big = root() + "/game/images/misc/logo.png";
	std::filesystem::create_directories(root() + "/game/images/misc");
	ASSERT_TRUE(placeholders::write_plain_png(big, 16383, 16383, 0xFF204060));
	// Well under the 67108864-byte limit on files, so the refusal below must come from the
	// declared dimensions and not from the size on disk.
	EXPECT_LT(std::filesystem::file_size(big), 8u << 20);
	// A JPEG declares its size in its frame header; nothing after it is read.
	const std::string jpeg = root() + "/game/images/misc/photo.jpg";
	const unsigned char frame[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x3F,
		0xFF, 0x3F, 0xFF, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
	std::ofstream(jpeg, std::ios::binary).write(reinterpret_cast<const char*>(frame), sizeof frame);
	write("misc/large.png", picture(2400, 1800, 0xFF000000)); // as large as the largest the game ships

	// Decoded at four bytes a pixel, 16383 x 16383 would take about 1 GiB; a growth below 16 MiB
	// shows that no such buffer was filled.
	const long grown = korvane::test::peak_growth_kib([] { image::get_image(image::locator("misc/logo.png")); });
	EXPECT_LT(grown, 16 * 1024) << "KiB, refused before it is decoded";
	for(const char* name : {"misc/logo.png", "misc/photo.jpg"}) {
		captured_log log;
		EXPECT_TRUE(image::get_image(image::locator(name)).null()) << name;
		EXPECT_TRUE(image::get_image(image::locator(name), image::BRIGHTENED).null()) << name;
		EXPECT_EQ(log.str(), std::string("error display: The picture 'images/") + name
								 + "' is larger than 4096x4096 pixels (16383x16383)\n");
	}
	// 2400 x 1800 is within 4096 on both sides and must still load.
	const surface large = image::get_image(image::locator("misc/large.png"), image::UNSCALED);
	ASSERT_FALSE(large.null());
	EXPECT_EQ(large->w, 2400);
}

TEST_F(Images, OnlyPngAndJpegAreDecodedKnownByTheirSignatureAndAJpegIsWalkedAsItsDecoderReadsIt)
{
	namespace hp = korvane::test::hostile_pictures;
	write_mask();
	struct row
	{
		const char* what;
		std::string bytes;
		const char* why; ///< the log line's end after the file's name
	};
	std::filesystem::create_directories(root() + "/game/images/misc");
	std::vector<row> rows;
	for(const hp::sample& s : hp::foreign_formats()) {
		rows.push_back({s.what, s.bytes, "' is neither PNG nor JPEG"});
	}
	// The expected reason is the size, which proves that the walk got past the fill byte and read
	// the header behind it.
	rows.push_back({"a JPEG with a fill byte before its frame header", hp::jpeg_with_fill_byte(16000, 16000),
		"' is larger than 4096x4096 pixels (16000x16000)"});
	rows.push_back({"a progressive JPEG of 100,000 scans", hp::jpeg_of_scans(100000),
		"' has more than the 64 scans a picture of its size takes"});
	// The frame header takes the 13 bytes from offset 71 to 83, as the rows below use it. Cutting
	// at 80 leaves 9 of them.
	rows.push_back({"a JPEG cut short in its frame header", hp::small_jpeg(false).substr(0, 80),
		"' has a marker that cannot be read"});
	// Offset 71 is where the frame header's marker starts, so the extra byte stands exactly where
	// a marker is due.
	rows.push_back({"a JPEG with other bytes where a marker must be", hp::small_jpeg(false).insert(71, "x"),
		"' has bytes where a marker must be"});
	rows.push_back(
		{"a JPEG of two frame headers", hp::small_jpeg(false).insert(71, hp::small_jpeg(false).substr(71, 13)),
			"' has a frame header that cannot be read"});
	rows.push_back(
		{"a JPEG without a frame header", hp::small_jpeg(false).erase(71, 13), "' has a scan before its frame header"});
	// The signature holds no zero byte, so the plain string constructor keeps all 8 bytes; 16 zero
	// bytes then stand where the header belongs.
	rows.push_back({"a PNG signature without its header", std::string("\x89PNG\r\n\x1a\n") + std::string(16, '\0'),
		"' has no header that can be read"});
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		const std::string path = root() + "/game/images/misc/logo.png";
		std::ofstream(path, std::ios::binary | std::ios::trunc) << r.bytes;
		// Every row reuses one file name. Without the flush the refusal remembered from the row
		// before would answer, and the new bytes would never be read.
		image::flush_cache();
		// A negative reading skips the memory check; the refusal checks below run either way.
		if(korvane::test::resident_kib_trimmed() >= 0) {
			const long grown =
				korvane::test::peak_growth_kib([] { image::get_image(image::locator("misc/logo.png")); });
			EXPECT_LT(grown, 16 * 1024) << "KiB, refused before it is decoded";
		}
		captured_log log;
		EXPECT_TRUE(image::get_image(image::locator("misc/logo.png")).null());
		EXPECT_TRUE(image::get_image(image::locator("misc/logo.png"), image::BRIGHTENED).null());
		EXPECT_EQ(log.str(), std::string("error display: The picture 'images/misc/logo.png") + r.why + "\n");
		std::string refusal;
		// The direct loader takes a path and hands its reason back through the second argument; it
		// must end the same way as the logged one.
		EXPECT_TRUE(image::load_image_file(path, &refusal).null());
		EXPECT_NE(refusal.find(r.why), std::string::npos) << refusal;
	}

	// What the walk reads as its decoder does: fill bytes before the markers, and as many scans as a picture
	// takes; the signature, never the name, tells the format.
	const struct
	{
		const char* name;
		std::string bytes;
		// Expected width and height. The last row sits on both limits at once, 64 scans and a side
		// of 4096, so both limits are inclusive.
		int side;
	} decoded[] = {
		{"misc/filled.png", hp::small_jpeg(true), 8},
		{"misc/plain.jpg", hp::small_jpeg(false), 8},
		{"misc/scans.jpg", hp::jpeg_of_scans(64), 4096},
	};
	for(const auto& d : decoded) {
		std::ofstream(root() + "/game/images/" + d.name, std::ios::binary) << d.bytes;
		const surface pic = image::get_image(image::locator(d.name));
		ASSERT_FALSE(pic.null()) << d.name;
		EXPECT_EQ(pic->w, d.side) << d.name;
		EXPECT_EQ(pic->h, d.side) << d.name;
	}
	// The alpha byte is masked off because only the colour matters here, a mid grey.
	EXPECT_EQ(argb_of(image::get_image(image::locator("misc/filled.png")))[0] & 0xFFFFFF, 0x808080u);
}

TEST_F(Images, AFolderOrNoNameIsNoPictureAndNothingIsLogged)
{
	write("misc/a.png", picture(2, 2, 0xFF000000));
	captured_log log;
	// An empty name is passed over in silence, while the folder leaves the one line checked below,
	// like a file that cannot be opened.
	EXPECT_TRUE(image::get_image(image::locator("")).null());
	EXPECT_TRUE(image::get_image(image::locator("misc")).null());
	EXPECT_EQ(log.str(), "error display: could not open image 'misc'\n");
}

TEST_F(Images, ExistsCountsOnlyTheNameWhileTheLoaderAlsoTriesUnits)
{
	write("units/knight.png", picture(3, 3, 0xFF000000));
	// The existence check takes the file name as given and ignores modifications. The loader finds
	// "knight.png" because it also looks under units/.
	EXPECT_TRUE(image::exists(image::locator("units/knight.png")));
	EXPECT_FALSE(image::exists(image::locator("knight.png")));
	EXPECT_TRUE(image::exists(image::locator("units/knight.png~FL()")));
	EXPECT_FALSE(image::exists(image::locator()));
	EXPECT_FALSE(image::load_from_disk(image::locator("knight.png")).null());
	// Answers are kept until a flush.
	std::filesystem::remove(root() + "/game/images/units/knight.png");
	EXPECT_TRUE(image::exists(image::locator("units/knight.png")));
	image::flush_cache();
	EXPECT_FALSE(image::exists(image::locator("units/knight.png")));
}

TEST_F(Images, NamesThatLeaveTheImageFoldersAreRefused)
{
	// Scenario and add-on data name pictures: none may read outside the data.
	write("outside/secret.png", picture(2, 2, 0xFFFF0000), false);
	write("inside.png", picture(2, 2, 0xFF00FF00));
	const std::string absolute = root() + "/outside/secret.png";
	// Proves that the target is really there, so the null for its absolute path is a refusal and
	// not a missing file.
	ASSERT_TRUE(std::filesystem::exists(absolute));
	captured_log log;
	// The third form climbs out through a subfolder: units/.. is images, and two more steps up
	// reach the root, where outside/ lies. The last one uses backslashes as separators.
	for(const std::string& name : {absolute, std::string("../outside/secret.png"),
			std::string("units/../../../outside/secret.png"), std::string("..\\outside\\secret.png")}) {
		SCOPED_TRACE(name);
		EXPECT_TRUE(image::load_from_disk(image::locator(name)).null());
		EXPECT_TRUE(image::get_image(image::locator(name)).null());
		EXPECT_FALSE(image::exists(image::locator(name)));
	}
	EXPECT_NE(log.str().find("leaves the image folders"), std::string::npos);
	EXPECT_FALSE(image::load_from_disk(image::locator("inside.png")).null());
	// A leading "./" stays within the folder, so a dot in the path is not in itself a reason to
	// refuse.
	EXPECT_FALSE(image::load_from_disk(image::locator("./inside.png")).null());
}

TEST_F(Images, MirrorsAreKeptUntilTheZoomChanges)
{
	write("a.png", picture(2, 1, 0xFF000000));
	const surface pic = image::get_image(image::locator("a.png"));
	const surface mirror = image::reverse_image(pic);
	ASSERT_FALSE(mirror.null());
	// The same source surface gives the same mirror. The old mirror is still held when the zoom
	// changes, so the new one cannot share its address by chance.
	EXPECT_EQ(image::reverse_image(pic).get(), mirror.get());
	image::set_zoom(54);
	EXPECT_NE(image::reverse_image(pic).get(), mirror.get());
	EXPECT_TRUE(image::reverse_image(surface()).null());
}

TEST_F(Images, ANewPixelFormatFlushesEveryCache)
{
	write("a.png", picture(2, 1, 0xFF000000));
	// The null surface is a mere marker: the map is no longer empty, so finding it empty later
	// shows that the flush reached the minimap tiles too.
	image::minimap_tiles.plain[t_translation::terrain_code(1, 2)] = surface();
	const surface before = image::get_image(image::locator("a.png"));
	EXPECT_EQ(image::get_image(image::locator("a.png")).get(), before.get());
	{
		CVideo video;
		ASSERT_NE(video.set_mode(64, 64, 32, 0), 0);
		// The module keeps a pointer into the screen surface, not a copy of its format. It must
		// therefore be null again once the video object is gone, as checked after this block.
		EXPECT_EQ(image::pixel_format, video.get_surface()->format);
		const surface after = image::get_image(image::locator("a.png"));
		EXPECT_NE(after.get(), before.get());
		EXPECT_EQ(after->format->BitsPerPixel, 32);
	}
	EXPECT_TRUE(image::minimap_tiles.plain.empty());
	EXPECT_EQ(image::pixel_format, nullptr);
}

TEST_F(Images, TheWindowIconComesFromTheGameIcon)
{
	CVideo video;
	ASSERT_NE(video.set_mode(64, 64, 32, 0), 0);
	{
		captured_log log;
		image::set_wm_icon(); // missing: nothing happens
		EXPECT_EQ(log.str(), "error display: could not open image 'korvane-icon.png'\n");
	}
	write("korvane-icon.png", picture(32, 32, 0xFF2040C0));
	// The failed lookup above is remembered, so without this flush the newly written icon would
	// not be found.
	image::flush_cache();
	image::set_wm_icon();
	EXPECT_FALSE(image::get_image(image::locator(game_config::icon)).null());
}

} // namespace
