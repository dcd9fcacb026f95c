/*
 * Parses colour text, maps source shades onto a target range, measures contrast and keeps the
 * process-wide registries of ranges, range names and palettes. Text goes through string2rgb to a
 * list of colours, which becomes a range or a palette. recolor_range turns a range and some source
 * shades into a colour map, and color_range_palette uses that map to derive the range's own
 * palette. add_color_info fills the registries from game data; the two lookups add what they
 * manage to parse, so a later call with the same name finds it there.
 */
#include "base/color_range.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace game_config {
std::map<std::string, color_range> color_ranges;
std::map<std::string, translatable_string> color_range_names;
std::map<std::string, std::vector<rgb_color>> color_palettes;
} // namespace game_config

namespace {

rgb_color red(rgb_color c) { return (c >> 16) & 0xFF; }
rgb_color green(rgb_color c) { return (c >> 8) & 0xFF; }
rgb_color blue(rgb_color c) { return c & 0xFF; }

rgb_color average(rgb_color c)
{
	return (red(c) + green(c) + blue(c)) / 3;
}

rgb_color clamp_channel(float v)
{
	const auto t = static_cast<long>(v); // truncates toward zero
	return t > 255 ? 255 : (t < 0 ? 0 : static_cast<rgb_color>(t));
}

} // namespace

color_range::color_range(const std::vector<rgb_color>& colors)
	: mid_(colors.size() > 0 ? colors[0] : 0x808080)
	, max_(colors.size() > 1 ? colors[1] : 0xFFFFFF)
	, min_(colors.size() > 2 ? colors[2] : 0x000000)
	, rep_(colors.size() > 3 ? colors[3] : mid_)
{
}

int color_range::team_index() const
{
	for(int i = 1; i <= 9; ++i) {
		// color_info registers a number that has no range yet by reading it as a colour, so this
		// search can add entries: "1" is read as the triple 1,0,0 and stored as a range with mid
		// 0x010000.
		if(*this == game_config::color_info(std::to_string(i))) {
			return i;
		}
	}
	return 0;
}

std::vector<rgb_color> string2rgb(const std::string& s)
{
	const std::vector<std::string> parts = utils::split(s);
	std::vector<rgb_color> out;
	for(std::size_t i = 0; i < parts.size(); ++i) {
		const std::string& p = parts[i];
		// Exactly six characters are read as hex, even when they are all digits: "255000" is
		// 0x255000. A part of another length starts a decimal triple, which uses up to two more
		// parts.
		if(p.size() == 6) {
			char* end = nullptr;
			errno = 0;
			const long v = std::strtol(p.c_str(), &end, 16);
			if(end == p.c_str() || *end != '\0') {
				throw bad_lexical_cast();
			}
			// The mask keeps the top byte 0 even for text with a sign: "-00001" gives 0xFFFFFF.
			out.push_back(static_cast<rgb_color>(v) & 0xFFFFFF);
		} else {
			// A decimal triple; missing components are 0, each keeps its low byte.
			rgb_color c = (static_cast<rgb_color>(lexical_cast<int>(p)) & 0xFF) << 16;
			// The index moves inside the expression, so the outer loop goes on after the last
			// component used. "10,20" runs out early and gives 0x0A1400.
			if(i + 1 < parts.size()) {
				c |= (static_cast<rgb_color>(lexical_cast<int>(parts[++i])) & 0xFF) << 8;
			}
			if(i + 1 < parts.size()) {
				c |= static_cast<rgb_color>(lexical_cast<int>(parts[++i])) & 0xFF;
			}
			out.push_back(c);
		}
	}
	return out;
}

std::string rgb_to_markup(rgb_color c)
{
	std::ostringstream ss;
	ss << '<' << red(c) << ',' << green(c) << ',' << blue(c) << '>';
	return ss.str();
}

namespace {

// Undoes the sRGB curve of each channel, then adds the channels by how bright they look. The
// weights sum to 1, so black gives 0 and white gives 1.
double relative_luminance(rgb_color c)
{
	const auto linear = [](rgb_color channel) {
		const double v = static_cast<double>(channel) / 255.0;
		return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
	};
	return 0.2126 * linear(red(c)) + 0.7152 * linear(green(c)) + 0.0722 * linear(blue(c));
}

rgb_color blend(rgb_color c, rgb_color towards, double share)
{
	const auto mix = [share](rgb_color from, rgb_color to) {
		// The channels are unsigned, so they become doubles before the subtraction; b - a may then
		// be negative. From 200 to 0 with share 0.25 the result is 150.
		const double a = static_cast<double>(from), b = static_cast<double>(to);
		return static_cast<rgb_color>(std::lround(a + (b - a) * share));
	};
	return mix(red(c), red(towards)) << 16 | mix(green(c), green(towards)) << 8 | mix(blue(c), blue(towards));
}

} // namespace

double contrast_ratio(rgb_color a, rgb_color b)
{
	const double la = relative_luminance(a), lb = relative_luminance(b);
	// The 0.05 keeps the divisor above 0 for black, and taking the larger value on top makes the
	// order of the arguments irrelevant.
	return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

rgb_color readable_on(rgb_color text, rgb_color background, double ratio)
{
	text &= 0xFFFFFF;
	if(contrast_ratio(text, background) >= ratio) {
		return text;
	}
	// Whichever end stands out more from the background; white on the dark ones.
	const rgb_color end = contrast_ratio(0xFFFFFF, background) >= contrast_ratio(0x000000, background) ? 0xFFFFFF : 0;
	// Steps of 5 percent. Step 20 is the end colour itself, so the return after the loop is
	// reached only when even that misses the ratio.
	for(int step = 1; step <= 20; ++step) {
		const rgb_color c = blend(text, end, step / 20.0);
		if(contrast_ratio(c, background) >= ratio) {
			return c;
		}
	}
	return end;
}

std::map<rgb_color, rgb_color> recolor_range(const color_range& new_range, const std::vector<rgb_color>& old_rgb)
{
	std::map<rgb_color, rgb_color> map;
	if(old_rgb.empty()) {
		return map;
	}
	const rgb_color mid = new_range.mid(), max = new_range.max(), min = new_range.min();
	// The first source colour sets the brightness that maps to mid exactly. With 0x0000FF first,
	// ref is 85; the shade 0x000080 averages 42, so a mid red of 200 and a min red of 0 give 200 *
	// 42 / 85, cut to 98.
	const rgb_color ref = average(old_rgb.front());

	for(const rgb_color c : old_rgb) {
		const rgb_color old = average(c);
		rgb_color r, g, b;
		if(ref != 0 && old <= ref) {
			// Darker than the reference: between min and mid.
			const float ratio = static_cast<float>(old) / static_cast<float>(ref);
			r = clamp_channel(red(mid) * ratio + red(min) * (1 - ratio));
			g = clamp_channel(green(mid) * ratio + green(min) * (1 - ratio));
			b = clamp_channel(blue(mid) * ratio + blue(min) * (1 - ratio));
		} else {
			// Lighter: between mid and max. ref < old <= 255 here, or ref is 0, so no division by 0.
			const float ratio = static_cast<float>(255 - old) / static_cast<float>(255 - ref);
			r = clamp_channel(red(mid) * ratio + red(max) * (1 - ratio));
			g = clamp_channel(green(mid) * ratio + green(max) * (1 - ratio));
			b = clamp_channel(blue(mid) * ratio + blue(max) * (1 - ratio));
		}
		// Each channel lies in 0 to 255 after clamping, so the additions cannot carry into the
		// next channel.
		map[c] = (r << 16) + (g << 8) + b;
	}
	return map;
}

std::vector<rgb_color> color_range_palette(const color_range& cr)
{
	std::vector<rgb_color> source;
	source.reserve(510);
	// Builds 510 shades of blue: one series darkens from 0x0000FF to 0x000001, the other lightens
	// from 0x0000FF to 0xFEFEFF. Pure blue must come first, since it is the reference and so maps
	// to mid.
	for(rgb_color i = 255; i > 0; --i) {
		source.push_back(i);
		source.push_back((255 - i) * 0x010100 + 255);
	}
	const std::map<rgb_color, rgb_color> mapped = recolor_range(cr, source);

	const rgb_color first = mapped.at(0x0000FF);
	// The set drops shades that rounding made equal and puts the rest in increasing order. Black
	// and white are then left out, unless one of them is the middle colour.
	std::set<rgb_color> others;
	for(const auto& entry : mapped) {
		others.insert(entry.second);
	}
	std::vector<rgb_color> res{first};
	for(const rgb_color c : others) {
		if(c != first && c != 0 && c != 0xFFFFFF) {
			res.push_back(c);
		}
	}
	return res;
}

namespace game_config {

void add_color_info(const config& v)
{
	for(const config* rc : v.get_children("color_range")) {
		const std::string& id = (*rc)["id"].str();
		const std::string& rgb = (*rc)["rgb"].str();
		if(id.empty() || rgb.empty()) {
			continue;
		}
		// emplace leaves an already registered range as it is, and the palette below is built from
		// the registered range, not from the text just read. Only the name follows the latest
		// definition.
		color_ranges.emplace(id, color_range(string2rgb(rgb)));
		color_range_names[id] = (*rc)["name"];

		const std::vector<rgb_color> palette = color_range_palette(color_ranges.at(id));
		if(!palette.empty()) {
			color_palettes.emplace(id, palette);
		}

		if(!lg::logger_debug.dont_log(lg::log_domain_engine)) {
			std::ostringstream line;
			line << id << " = ";
			bool first = true;
			for(const rgb_color c : palette) {
				line << (first ? "" : ",") << red(c) << ',' << green(c) << ',' << blue(c);
				first = false;
			}
			DBG_LOG(lg::log_domain_engine) << "color palette creation:\n" << line.str() << '\n';
		}
	}

	for(const config* pc : v.get_children("color_palette")) {
		for(const auto& attr : pc->values()) {
			if(color_palettes.count(attr.first) == 0) {
				color_palettes.emplace(attr.first, string2rgb(attr.second.str()));
			}
		}
	}
}

const color_range& color_info(const std::string& name)
{
	const auto it = color_ranges.find(name);
	if(it != color_ranges.end()) {
		return it->second;
	}
	std::vector<rgb_color> colors;
	try {
		colors = string2rgb(name);
	} catch(const bad_lexical_cast&) {
		throw config::error(_("Invalid color range: ") + name);
	}
	// Entries of a std::map do not move, so the returned reference stays valid while more names
	// are registered.
	return color_ranges.emplace(name, color_range(colors)).first->second;
}

const std::vector<rgb_color>& tc_info(const std::string& name)
{
	static const std::vector<rgb_color> no_colors;
	const auto it = color_palettes.find(name);
	if(it != color_palettes.end()) {
		return it->second;
	}
	std::vector<rgb_color> colors;
	try {
		colors = string2rgb(name);
	} catch(const bad_lexical_cast&) {
		ERR_LOG(lg::log_domain_engine) << "Invalid team color: " << name << '\n';
		// A name that cannot be read is not registered, so each further call parses and logs it
		// again.
		return no_colors;
	}
	return color_palettes.emplace(name, std::move(colors)).first->second;
}

} // namespace game_config
