// Animation parameters and frames come from unit type markup of the game's
// data and of add-ons. Each input is a whole duration (first line), a
// parameter text (second line), rates and clock steps (third line) and a KVL
// document of [frame] nodes (the rest). Every form is read and asked at
// sample times, and the frames are played as a timeline on a fake clock:
// nothing may crash, hang or overflow, and the answers must be consistent.

#include "animation/progressive.hpp"
#include "animation/unit_frame.hpp"
#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "media/animated.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"

#include "fuzz_support.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string next_line(const std::string& text, std::size_t& pos)
{
	if(pos >= text.size()) {
		return "";
	}
	const std::size_t end = text.find('\n', pos);
	const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
	pos = end == std::string::npos ? text.size() : end + 1;
	return line;
}

std::vector<int> sample_times(int total)
{
	const long long t = total;
	return {INT_MIN, -1, 0, 1, total / 2, animation_time::saturate(t - 1), total, animation_time::saturate(t + 1),
		INT_MAX};
}

template<typename T>
void ask(const std::string& text, int duration)
{
	try {
		const progressive<T> p(text, duration);
		const int total = p.total_duration();
		for(int t : sample_times(total)) {
			const T v = p.value_at(t, T(7));
			if(p.segments().empty()) {
				fuzz::check(v == T(7));
			} else if(p.is_constant()) {
				fuzz::check(v == p.segments().front().first);
			}
		}
	} catch(const bad_lexical_cast&) {
		// An unreadable value fails the parameter; nothing else.
	}
}

void ask_steps(const std::string& text, int duration)
{
	const progressive_steps s(text, duration);
	const std::string fallback = "fallback";
	for(int t : sample_times(s.total_duration())) {
		const std::string& v = s.value_at(t, fallback);
		fuzz::check(s.steps().empty() ? &v == &fallback : &v != &fallback);
	}
}

Uint32 fake_now = 0;

Uint32 fake_ticks()
{
	return fake_now;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	std::size_t pos = 0;
	const int whole = clamped_atoi(next_line(input, pos).c_str());
	const std::string text = next_line(input, pos);
	const std::string play = next_line(input, pos);

	ask<int>(text, whole);
	ask<double>(text, whole);
	ask_steps(text, whole);

	config cfg;
	if(!fuzz::read_kvl_input(cfg, data + pos, size - pos)) {
		return 0;
	}
	animated<unit_frame> timeline(whole);
	for(const config* f : cfg.get_children("frame")) {
		try {
			const unit_frame frame(*f);
			for(int t : sample_times(frame.duration())) {
				frame.offset().value_at(t, 0.0);
				frame.halo_x().value_at(t, 0);
				frame.halo().value_at(t, text);
			}
			timeline.add_frame(frame.duration(), frame, !frame.is_constant());
		} catch(const bad_lexical_cast&) {
		}
		if(timeline.get_frame_count() >= 64) {
			break;
		}
	}
	if(!cfg.get_children("drop").empty()) {
		const int at = clamped_atoi(cfg.get_children("drop").front()->get_attribute("at").c_str());
		animated<unit_frame> tail = timeline;
		timeline.drop_frames_from(at);
		tail.drop_frames_before(at);
	}

	lg::clock fake;
	fake.ticks = fake_ticks;
	lg::clock_scope scope(fake);
	fake_now = 1000;
	new_animation_frame();
	timeline.start_animation(whole, !play.empty() && play[0] == 'c');

	// The play line: pairs of a clock step in ms and a rate, "10 1.5 40 0 ...".
	std::istringstream steps(play.empty() ? play : play.substr(1));
	steps.imbue(std::locale::classic());
	long long step = 0;
	std::string rate_text;
	for(int n = 0; n < 64 && steps >> step >> rate_text; ++n) {
		fake_now = static_cast<Uint32>(fake_now + static_cast<Uint32>(step));
		new_animation_frame();
		const double rate =
			rate_text == "nan" ? std::numeric_limits<double>::quiet_NaN() : c_locale_atof(rate_text.c_str());
		timeline.need_update();
		timeline.update_last_draw_time(rate);
		const unit_frame& f = timeline.get_current_frame();
		const int t = timeline.get_current_frame_time();
		fuzz::check(t >= 0);
		f.alpha().value_at(t, 1.0);
		f.blend_ratio().value_at(t, 0.0);
		timeline.animation_finished();
		timeline.animation_finished_now();
		timeline.tick_at_animation_time(timeline.get_end_time());
		timeline.get_current_frame_begin_time();
		timeline.get_current_frame_end_time();
	}
	return 0;
}
