#pragma once

// One frame of a unit animation: the image and its length, the sound and
// floating text that start with it, and the halo, blend, opacity and offset
// that change while it lasts. Built once when an animation is built, then only
// read; unit animation timelines hold frames by value.

#include "animation/progressive.hpp"
#include "media/image.hpp"

#include <cstdint>
#include <string>

class config;

class unit_frame
{
public:
	/** The empty frame: no image, 0 ms, nothing set. */
	unit_frame();

	/**
	 * Reads a frame node's own keys. Durations, "begin", "end" and colour
	 * parts read like atoi (unreadable text is 0); a progressive value that is
	 * not a number throws bad_lexical_cast.
	 */
	explicit unit_frame(const config& cfg);

	/**
	 * A frame from values; its duration grows to the longest of alpha,
	 * blend_ratio, halo and offset. Throws bad_lexical_cast like the node form.
	 */
	unit_frame(const image::locator& image, int duration, const std::string& alpha, const std::string& offset,
		std::uint32_t blend_color, const std::string& blend_ratio, const std::string& halo, const std::string& halo_x,
		const std::string& halo_y, const image::locator& image_diagonal, const std::string& sound,
		const std::string& text, std::uint32_t text_color);

	/** Nothing changes while the frame lasts (the fixed fields do not count). */
	bool is_constant() const;
	/** The frame must be redrawn at every tick. */
	bool need_update() const { return !is_constant(); }

	const image::locator& image() const { return image_; }
	const image::locator& image_diagonal() const { return image_diagonal_; }
	const progressive_steps& halo() const { return halo_; }
	const std::string& sound() const { return sound_; }
	const std::string& text() const { return text_; }
	std::uint32_t text_color() const { return text_color_; }
	const progressive<int>& halo_x() const { return halo_x_; }
	const progressive<int>& halo_y() const { return halo_y_; }
	int duration() const { return duration_; }
	/** 0 means unset: the animation's own colour applies. */
	std::uint32_t blend_color() const { return blend_color_; }
	const progressive<double>& blend_ratio() const { return blend_ratio_; }
	const progressive<double>& alpha() const { return alpha_; }
	const progressive<double>& offset() const { return offset_; }

private:
	image::locator image_;
	image::locator image_diagonal_;
	progressive_steps halo_;
	std::string sound_;
	std::string text_;
	std::uint32_t text_color_ = 0;
	progressive<int> halo_x_;
	progressive<int> halo_y_;
	int duration_ = 0;
	std::uint32_t blend_color_ = 0;
	progressive<double> blend_ratio_;
	progressive<double> alpha_;
	progressive<double> offset_;
};

/**
 * A colour written "r, g, b": 0xFF alpha over the low byte of each part read
 * like atoi; any other number of parts is 0 (unset).
 */
std::uint32_t unit_frame_color(const std::string& text);
