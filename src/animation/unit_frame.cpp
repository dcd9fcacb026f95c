#include "animation/unit_frame.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "media/animated.hpp"

#include <algorithm>

namespace {

/** The key's display text; an absent key is the empty text. */
const std::string& text_of(const config& cfg, const char* key)
{
	return cfg[key].str();
}

/** "duration" when it is given, else "end" minus "begin". */
int frame_duration(const config& cfg)
{
	const std::string& duration = text_of(cfg, "duration");
	if(!duration.empty()) {
		return clamped_atoi(duration.c_str());
	}
	// Both ends may be anything an int holds; the difference is taken in 64 bits.
	return animation_time::saturate(static_cast<long long>(clamped_atoi(text_of(cfg, "end").c_str()))
									- clamped_atoi(text_of(cfg, "begin").c_str()));
}

} // namespace

std::uint32_t unit_frame_color(const std::string& text)
{
	const std::vector<std::string> parts = split_animation_text(text, ',');
	if(parts.size() != 3) {
		return 0;
	}
	// Only the low byte of each part counts: 300 is 44, -1 is 255.
	auto byte = [](const std::string& part) { return static_cast<std::uint32_t>(clamped_atoi(part.c_str())) & 0xFFu; };
	return 0xFF000000u | byte(parts[0]) << 16 | byte(parts[1]) << 8 | byte(parts[2]);
}

unit_frame::unit_frame() = default;

unit_frame::unit_frame(const config& cfg)
	: image_(text_of(cfg, "image"))
	, image_diagonal_(text_of(cfg, "image_diagonal"))
	, sound_(text_of(cfg, "sound"))
	, text_(text_of(cfg, "text"))
	, text_color_(unit_frame_color(text_of(cfg, "text_color")))
	, duration_(frame_duration(cfg))
	, blend_color_(unit_frame_color(text_of(cfg, "blend_color")))
{
	// Parsed against the frame's own duration, which they never change: a
	// longer value is cut off at the frame's end.
	halo_ = progressive_steps(text_of(cfg, "halo"), duration_);
	halo_x_ = progressive<int>(text_of(cfg, "halo_x"), duration_);
	halo_y_ = progressive<int>(text_of(cfg, "halo_y"), duration_);
	blend_ratio_ = progressive<double>(text_of(cfg, "blend_ratio"), duration_);
	alpha_ = progressive<double>(text_of(cfg, "alpha"), duration_);
	offset_ = progressive<double>(text_of(cfg, "offset"), duration_);
}

unit_frame::unit_frame(const image::locator& image, int duration, const std::string& alpha, const std::string& offset,
	std::uint32_t blend_color, const std::string& blend_ratio, const std::string& halo, const std::string& halo_x,
	const std::string& halo_y, const image::locator& image_diagonal, const std::string& sound, const std::string& text,
	std::uint32_t text_color)
	: image_(image)
	, image_diagonal_(image_diagonal)
	, halo_(halo, duration)
	, sound_(sound)
	, text_(text)
	, text_color_(text_color)
	, halo_x_(halo_x, duration)
	, halo_y_(halo_y, duration)
	, duration_(duration)
	, blend_color_(blend_color)
	, blend_ratio_(blend_ratio, duration)
	, alpha_(alpha, duration)
	, offset_(offset, duration)
{
	// Built-in frames are often given 0 ms: they last as long as their values.
	// The halo offsets do not count.
	duration_ = std::max({duration_, alpha_.total_duration(), blend_ratio_.total_duration(), halo_.total_duration(),
		offset_.total_duration()});
}

bool unit_frame::is_constant() const
{
	return halo_.is_constant() && halo_x_.is_constant() && halo_y_.is_constant() && blend_ratio_.is_constant()
		   && alpha_.is_constant() && offset_.is_constant();
}
