/*
 * Builds frames from parsed node text, from separate values and by default, then reads them back
 * through the getters. A table covers duration, colours and constancy; the later tests sample
 * progressive values at chosen times. Node text fixes the frame's length first and its values
 * share it, while a frame built from separate values stretches to the longest of them. Number
 * parsing is repeated under a German locale, whose decimal sign is a comma.
 */
#include "animation/unit_frame.hpp"

#include "base/lexical_cast.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using korvane::test::locale_scope;
using korvane::test::parse;

namespace {

struct node_case
{
	const char* kvl;
	// Expected length in ms: end minus begin unless a duration is given. An unreadable duration
	// gives 0 and does not fall back to the 80 ms from 10 to 90; the widest span, 4294967295,
	// stops at 2147483647.
	int duration;
	// Expected colour as 0xAARRGGBB with full alpha, or 0 when unset. By the low byte 300 (0x12C)
	// becomes 0x2C, -1 becomes 0xFF and 256 becomes 0. Three parts that are not numbers read as
	// black, 0xFF000000, not as unset.
	std::uint32_t text_color;
	std::uint32_t blend_color;
	// False once a value has several entries or a range such as 0~0.8; single fixed entries keep a
	// frame constant even with a duration.
	bool constant;
};

const node_case node_cases[] = {
	// "duration" wins over "begin" and "end".
	{"duration=200\nbegin=0\nend=500\n", 200, 0, 0, true},
	{"begin=100\nend=350\n", 250, 0, 0, true},
	{"image=units/guard.png\nsound=hit.wav\ntext=Oof\n", 0, 0, 0, true},
	{"duration=abc\nbegin=10\nend=90\n", 0, 0, 0, true},
	// The ends are subtracted without wrapping round.
	{"begin=-2147483648\nend=2147483647\n", 2147483647, 0, 0, true},
	{"begin=500\nend=100\n", -400, 0, 0, true},
	{"text_color=255, 128, 0\n", 0, 0xFFFF8000u, 0, true},
	{"text_color=\" 255 ,128 , 0 \"\nblend_color=0,0,255\n", 0, 0xFFFF8000u, 0xFF0000FFu, true},
	// Only the low byte of a part counts.
	{"text_color=300,0,0\nblend_color=-1,256,1\n", 0, 0xFF2C0000u, 0xFFFF0001u, true},
	// Any other number of parts is unset.
	{"text_color=255,128\nblend_color=1,2,3,4\n", 0, 0, 0, true},
	{"text_color=a,b,c\nblend_color=,,\n", 0, 0xFF000000u, 0, true},
	{"duration=100\nhalo=a.png,b.png\n", 100, 0, 0, false},
	{"duration=100\noffset=0~0.8\n", 100, 0, 0, false},
	{"duration=100\nalpha=1.0\nblend_ratio=0.5\nhalo_x=3\nhalo=glow.png\n", 100, 0, 0, true},
	{"duration=100\nhalo_y=0~-10\n", 100, 0, 0, false},
};

} // namespace

TEST(UnitFrame, ReadsFrameNodes)
{
	for(const char* name : {"C", "de_DE.UTF-8"}) {
		locale_scope locale(name);
		if(!locale.ok()) {
			ADD_FAILURE() << name << " is not installed (scripts/setup installs locales-all)";
			continue;
		}
		for(const node_case& c : node_cases) {
			SCOPED_TRACE(std::string(name) + ": " + c.kvl);
			const unit_frame f(parse(c.kvl));
			EXPECT_EQ(f.duration(), c.duration);
			EXPECT_EQ(f.text_color(), c.text_color);
			EXPECT_EQ(f.blend_color(), c.blend_color);
			EXPECT_EQ(f.is_constant(), c.constant);
			EXPECT_EQ(f.need_update(), !c.constant);
		}
	}
}

TEST(UnitFrame, ProgressiveValuesShareTheFrameDuration)
{
	// Without durations of their own the values share the frame's length...
	const unit_frame timed(parse("begin=100\nend=400\nalpha=0~1,1~0.5,0.5\n"));
	EXPECT_EQ(timed.alpha().total_duration(), 300);
	// Three values share 300 ms, 100 each. 150 ms is halfway through the second, 1~0.5, hence
	// 0.75.
	EXPECT_DOUBLE_EQ(timed.alpha().value_at(150, -1), 0.75);
	// ...and 1 ms each in a frame of 0 ms or less.
	EXPECT_EQ(unit_frame(parse("alpha=0~1,1\n")).alpha().total_duration(), 2);
	EXPECT_EQ(unit_frame(parse("begin=500\nend=100\nhalo_x=0~4,4\n")).halo_x().total_duration(), 2);

	// A value longer than the frame is cut off: the frame keeps its length.
	const unit_frame cut(parse("duration=100\noffset=0~1:150\n"));
	EXPECT_EQ(cut.duration(), 100);
	// 100 of the 150 ms have passed, so the value stands at 2/3.
	EXPECT_NEAR(cut.offset().value_at(cut.duration(), -1), 2.0 / 3.0, 1e-12);

	const unit_frame f(parse("image=units/guard.png~FL()\nimage_diagonal=units/guard-ne.png\nhalo=a.png:30,b.png\n"
							 "duration=90\nsound=hit.wav\ntext=Ouch\n"));
	EXPECT_EQ(f.image().get_filename(), "units/guard.png");
	EXPECT_EQ(f.image().get_modifications(), "~FL()");
	EXPECT_EQ(f.image_diagonal().get_filename(), "units/guard-ne.png");
	EXPECT_EQ(f.halo().value_at(31, ""), "b.png");
	// b.png has no time of its own and takes half of the frame's 90 ms. With the 30 ms of a.png
	// that makes 75, so the values need not fill the frame.
	EXPECT_EQ(f.halo().total_duration(), 75);
	EXPECT_EQ(f.sound(), "hit.wav");
	EXPECT_EQ(f.text(), "Ouch");
}

TEST(UnitFrame, ValueThatIsNotANumberFailsTheFrame)
{
	for(const char* name : {"C", "de_DE.UTF-8"}) {
		locale_scope locale(name);
		SCOPED_TRACE(name);
		EXPECT_THROW(unit_frame(parse("duration=100\nalpha=opaque\n")), bad_lexical_cast);
		EXPECT_THROW(unit_frame(parse("halo_x=1.5\n")), bad_lexical_cast);
		EXPECT_THROW(unit_frame(image::locator(), 0, "", "0~x", 0, "", "", "", "", image::locator(), "", "", 0),
			bad_lexical_cast);
	}
}

TEST(UnitFrame, ValueFrameLastsAsLongAsItsValues)
{
	const struct
	{
		int duration;
		const char* alpha;
		const char* offset;
		const char* blend_ratio;
		const char* halo;
		const char* halo_x;
		// The longest of the summed times of alpha, offset, blend ratio and halo, but no less than
		// the given duration: 20+30, 70 and 10 give 70, and halos of 10 and 200 give 210.
		int lasts;
	} cases[] = {
		{0, "", "0~1:150", "", "", "", 150},
		{100, "", "0~1:150", "", "", "", 150},
		// A share of the whole 0 ms is 1 ms.
		{0, "", "0~0.8", "", "", "", 1},
		{0, "1:20,0:30", "", "0.5:70", "a.png:10", "", 70},
		{0, "", "", "", "a.png:10,b.png:200", "", 210},
		// The halo offsets do not stretch the frame.
		{100, "", "", "", "", "0~5:400", 100},
	};
	for(const auto& c : cases) {
		const unit_frame f(image::locator("units/guard.png"), c.duration, c.alpha, c.offset, 0, c.blend_ratio, c.halo,
			c.halo_x, "", image::locator(), "", "", 0);
		EXPECT_EQ(f.duration(), c.lasts) << c.alpha << " " << c.offset << " " << c.halo << " " << c.halo_x;
	}

	// A floating text's frame: nothing but its text and colour.
	const unit_frame text(image::locator(), 1, "", "", 0, "", "", "", "", image::locator(""), "", "+8", 0xFF00FF00u);
	EXPECT_EQ(text.duration(), 1);
	EXPECT_TRUE(text.image().is_void());
	EXPECT_EQ(text.image_diagonal().get_type(), image::locator::FILE);
	EXPECT_EQ(text.text(), "+8");
	EXPECT_EQ(text.text_color(), 0xFF00FF00u);
	EXPECT_TRUE(text.is_constant());
}

TEST(UnitFrame, EmptyFrameAndCopies)
{
	const unit_frame empty;
	EXPECT_TRUE(empty.is_constant());
	EXPECT_EQ(empty.duration(), 0);
	EXPECT_EQ(empty.text_color(), 0u);
	EXPECT_EQ(empty.blend_color(), 0u);
	EXPECT_TRUE(empty.image().is_void());
	EXPECT_TRUE(empty.image_diagonal().is_void());
	EXPECT_DOUBLE_EQ(empty.offset().value_at(10, 0.25), 0.25);

	auto original = std::make_unique<unit_frame>(parse("image=units/a.png\nduration=120\noffset=0~1\n"
													   "text_color=1,2,3\nhalo=h1.png,h2.png\nsound=s.wav\n"));
	const unit_frame copy = *original;
	// The source is destroyed before the copy is read, so the copy must hold its own values.
	original.reset();
	EXPECT_EQ(copy.image().get_filename(), "units/a.png");
	EXPECT_EQ(copy.duration(), 120);
	EXPECT_DOUBLE_EQ(copy.offset().value_at(60, -1), 0.5);
	EXPECT_EQ(copy.text_color(), 0xFF010203u);
	EXPECT_EQ(copy.halo().value_at(61, ""), "h2.png");
	EXPECT_EQ(copy.sound(), "s.wav");
}
