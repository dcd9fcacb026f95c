#pragma once

#include "base/tstring.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class config;

/** A colour 0xRRGGBB (top byte 0). */
using rgb_color = std::uint32_t;

/**
 * The colours a team-coloured image is mapped onto: the source palette's reference colour becomes
 * mid(), lighter shades move toward max(), darker ones toward min(); rep() stands for the range.
 */
class color_range
{
public:
	color_range(rgb_color mid, rgb_color max, rgb_color min, rgb_color rep)
		: mid_(mid), max_(max), min_(min), rep_(rep)
	{
	}
	/** From mid, max, min, rep in that order; missing ones take 0x808080, 0xFFFFFF, 0 and mid. */
	explicit color_range(const std::vector<rgb_color>& colors);
	color_range() : color_range(0x808080, 0xFFFFFF, 0x000000, 0x808080) {}

	rgb_color mid() const { return mid_; }
	rgb_color max() const { return max_; }
	rgb_color min() const { return min_; }
	rgb_color rep() const { return rep_; }

	bool operator==(const color_range& o) const
	{
		return mid_ == o.mid_ && max_ == o.max_ && min_ == o.min_ && rep_ == o.rep_;
	}
	bool operator!=(const color_range& o) const { return !(*this == o); }

	/** The side number 1 to 9 whose registered range equals this one, or 0. */
	int team_index() const;

private:
	rgb_color mid_, max_, min_, rep_;
};

/** Parses "FF0000, 0,255,0" style colour lists. Throws bad_lexical_cast on malformed parts. */
std::vector<rgb_color> string2rgb(const std::string& s);

/** "<r,g,b>": the colour prefix of the text markup. */
std::string rgb_to_markup(rgb_color c);

/**
 * How far two colours stand apart in lightness: (L1 + 0.05) / (L2 + 0.05) of
 * their relative luminances, the lighter one on top; 1 for equal lightness,
 * 21 for black against white.
 */
double contrast_ratio(rgb_color a, rgb_color b);

/**
 * @a text as it stands out from @a background by at least @a ratio: itself
 * when it already does, else blended towards white (on a dark background) or
 * black (on a light one) only as far as needed, so it keeps its hue.
 */
rgb_color readable_on(rgb_color text, rgb_color background, double ratio = 3.0);

/** Maps every source colour onto the range; the first source colour is the reference. */
std::map<rgb_color, rgb_color> recolor_range(const color_range& new_range, const std::vector<rgb_color>& old_rgb);

/** The range's own palette: its middle colour first, then its other shades in increasing order. */
std::vector<rgb_color> color_range_palette(const color_range& cr);

namespace game_config {

extern std::map<std::string, color_range> color_ranges;
extern std::map<std::string, translatable_string> color_range_names;
extern std::map<std::string, std::vector<rgb_color>> color_palettes;

/** Registers the [color_range] and [color_palette] children of @a v. Earlier definitions win. */
void add_color_info(const config& v);

/** The range registered as @a name, or @a name read as a colour list (then registered). Throws config::error. */
const color_range& color_info(const std::string& name);

/** The palette registered as @a name, or @a name read as a colour list; empty (and logged) when neither. */
const std::vector<rgb_color>& tc_info(const std::string& name);

} // namespace game_config
