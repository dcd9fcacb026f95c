// Whole timelines sampled every 10 ms for 2 s against checked-in sequences:
// a unit animation's frames (with their progressive values) and a cycling
// terrain image. KORVANE_UPDATE_GOLDEN=1 rewrites the files.

#include "animation/unit_frame.hpp"
#include "media/animated.hpp"
#include "media/image.hpp"

#include "media/media_support.hpp"
#include "support/golden.hpp"
#include "support/kvl_text.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

using korvane::test::animation_ticks;

namespace {

// Not 0, so code that took the absolute tick for the time since the start would show up in the
// sequences.
constexpr Uint32 start_tick = 50000;

std::string fixture(const std::string& name)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/animation/" + name;
}

void expect_golden(const std::string& text, const std::string& name)
{
	korvane::test::expect_golden(text, fixture(name));
}

// The classic locale and three fixed decimals make the text independent of the machine: 0.4 is
// written as 0.400 everywhere. Flags come out as 1 or 0.
std::ostringstream c_stream()
{
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << std::fixed << std::setprecision(3);
	return out;
}

using unit_timeline = animated<unit_frame>;

// The timeline begins at -150 ms. Frames whose values change over time are flagged when added, so
// that they ask for redraws while they are being shown.
unit_timeline attack_timeline()
{
	const config cfg = korvane::test::parse(korvane::test::slurp(fixture("unit_frames.cfg")));
	unit_timeline frames(-150);
	for(const config* f : cfg.get_children("frame")) {
		const unit_frame frame(*f);
		frames.add_frame(frame.duration(), frame, !frame.is_constant());
	}
	return frames;
}

std::string unit_sequence(double rate)
{
	animation_ticks clock;
	unit_timeline a = attack_timeline();
	std::ostringstream out = c_stream();
	out << "# ms image frame_time offset alpha blend halo need_update finished\n";
	// The clock must be set before the start, which takes the current tick as its origin.
	clock.at(start_tick);
	a.start_animation(a.get_begin_time());
	// Both ends are included, giving 201 samples. At rate 1 the sample at 150 ms is animation time
	// 0; at rate 2 that point is reached after 75 ms.
	for(int ms = 0; ms <= 2000; ms += 10) {
		clock.at(start_tick + static_cast<Uint32>(ms));
		// Asked before the update, which moves the animation on to the current tick and would
		// change the answer.
		const bool need = a.need_update();
		a.update_last_draw_time(rate);
		const unit_frame& f = a.get_current_frame();
		const int t = a.get_current_frame_time();
		// The values are taken at the time within the frame. The second arguments appear in the
		// output where a frame leaves a list empty.
		out << ms << ' ' << f.image().get_filename() << ' ' << t << ' ' << f.offset().value_at(t, 0.0) << ' '
			<< f.alpha().value_at(t, 1.0) << ' ' << f.blend_ratio().value_at(t, 0.0) << ' ' << f.halo().value_at(t, "-")
			<< ' ' << need << ' ' << a.animation_finished() << '\n';
	}
	return out.str();
}

std::string image_sequence(double rate)
{
	animation_ticks clock;
	// One cycle lasts 150 + 150 + 0 + 70 = 370 ms, or 185 ms of clock time at rate 2, so the 2 s
	// hold several cycles. The 0 ms frame tests a step that takes no time.
	animated<image::locator> water(
		{{150, image::locator("terrain/water-A01.png")}, {150, image::locator("terrain/water-A02.png")},
			{0, image::locator("terrain/water-A03.png")}, {70, image::locator("terrain/water-A04.png")}},
		0);
	std::ostringstream out = c_stream();
	out << "# ms image animation_time need_update\n";
	clock.at(start_tick);
	water.start_animation(0, true);
	for(int ms = 0; ms <= 2000; ms += 10) {
		clock.at(start_tick + static_cast<Uint32>(ms));
		const bool need = water.need_update();
		water.update_last_draw_time(rate);
		out << ms << ' ' << water.get_current_frame().get_filename() << ' ' << water.get_animation_time() << ' ' << need
			<< '\n';
	}
	return out.str();
}

} // namespace

TEST(AnimationGolden, UnitFrameTimeline)
{
	expect_golden(unit_sequence(1.0), "unit_frames_rate1.txt");
	expect_golden(unit_sequence(2.0), "unit_frames_rate2.txt");
}

TEST(AnimationGolden, CyclingImageTimeline)
{
	expect_golden(image_sequence(1.0), "image_cycle_rate1.txt");
	expect_golden(image_sequence(2.0), "image_cycle_rate2.txt");
}
