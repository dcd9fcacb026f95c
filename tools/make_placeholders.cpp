// Writes the placeholder pictures that the interface itself names: the hex
// mask of the terrain, the window icon, the mouse cursors in colour and in
// black and white, and the flat pictures of buttons, scroll bars and the
// slider. Run at build time with the data folder (data/core) as its argument;
// the pictures are made here from simple shapes. Also the flat pictures of the
// themes' panels, icons and map border, every terrain picture (each terrain
// a colour and a simple drawn pattern), two halo frames, and the sidebar's
// status icons, flag and time-of-day pictures. For the game display: village
// flags, the grid, the reach and linger darkening, route footprints and
// marks, attack indicators, the units' bar, ellipse, orbs and crown, and a
// night mask. Every picture the unit types name (placeholder_units.cpp). The
// map editor's brushes, terrain group buttons and tool buttons. The
// preferences window's section icons and the friends list's marks. The story
// screens' and the credits' pictures.

#include "placeholder_units.hpp"
#include "png_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

using placeholders::picture;

namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;

using polygon = std::vector<std::pair<double, double>>;

bool inside(const polygon& poly, double x, double y)
{
	bool in = false;
	for(std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
		const double xi = poly[i].first, yi = poly[i].second;
		const double xj = poly[j].first, yj = poly[j].second;
		if((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
			in = !in;
		}
	}
	return in;
}

/** Fills the polygons, pixel centres inside; pixels of a shape beside its outside get the outline. */
void draw_shape(picture& pic, const std::vector<polygon>& shape, std::uint32_t fill, std::uint32_t outline)
{
	auto covered = [&](int x, int y) {
		if(x < 0 || y < 0 || x >= pic.w || y >= pic.h) {
			return false;
		}
		for(const polygon& p : shape) {
			if(inside(p, x + 0.5, y + 0.5)) {
				return true;
			}
		}
		return false;
	};
	for(int y = 0; y < pic.h; ++y) {
		for(int x = 0; x < pic.w; ++x) {
			if(!covered(x, y)) {
				continue;
			}
			const bool edge = !covered(x - 1, y) || !covered(x + 1, y) || !covered(x, y - 1) || !covered(x, y + 1);
			pic.at(x, y) = edge ? outline : fill;
		}
	}
}

polygon circle(double cx, double cy, double radius)
{
	polygon p;
	for(int i = 0; i < 16; ++i) {
		const double a = i * 3.14159265358979 / 8;
		p.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
	}
	return p;
}

const polygon arrow = {{0, 0}, {0, 17}, {4.5, 13}, {7.5, 20}, {10.5, 19}, {7.5, 12}, {12.5, 12}};

/** The shapes of each cursor; the drag ones point with the spot their hotspot shift names. */
std::vector<polygon> cursor_shape(const std::string& name)
{
	if(name == "normal") {
		return {arrow};
	}
	if(name == "wait") {
		return {{{1, 0}, {15, 0}, {8, 10}}, {{8, 10}, {15, 20}, {1, 20}}};
	}
	if(name == "move") {
		return {arrow, {{13, 15}, {19, 15}, {19, 23}, {13, 23}}};
	}
	if(name == "attack") {
		return {arrow, {{12, 20}, {22, 10}, {24, 12}, {14, 22}}};
	}
	if(name == "select") {
		return {arrow, circle(18, 18, 4.5)};
	}
	if(name == "move_drag") {
		// A ring around (2, 20) with a trail up and to the right.
		return {circle(2.5, 20.5, 2.5), {{4, 17}, {14, 4}, {17, 7}, {6, 19}}, {{14, 2}, {20, 2}, {20, 8}}};
	}
	if(name == "attack_drag") {
		return {circle(3.5, 22.5, 3), {{5, 19}, {18, 5}, {20, 7}, {7, 21}}, {{16, 1}, {23, 1}, {23, 8}}};
	}
	return {};
}

std::uint32_t cursor_colour(const std::string& name)
{
	if(name == "wait") {
		return 0xFF5A8CE6;
	}
	if(name == "move" || name == "move_drag") {
		return 0xFF46C83C;
	}
	if(name == "attack" || name == "attack_drag") {
		return 0xFFE03A2A;
	}
	if(name == "select") {
		return 0xFF3CC8D2;
	}
	return 0xFFF0C850;
}

picture hex_mask()
{
	picture pic(72, 72);
	for(int y = 0; y < 72; ++y) {
		const double indent = 18.0 * std::fabs(y + 0.5 - 36.0) / 36.0;
		for(int x = 0; x < 72; ++x) {
			const double xc = x + 0.5;
			if(xc >= indent && xc <= 72.0 - indent) {
				pic.at(x, y) = white;
			}
		}
	}
	return pic;
}

picture icon()
{
	picture pic(32, 32);
	const polygon hex = {{0, 16}, {8, 2}, {24, 2}, {32, 16}, {24, 30}, {8, 30}};
	draw_shape(pic, {hex}, 0xFF2E58C8, 0xFF101830);
	draw_shape(pic,
		{{{10, 8}, {14, 8}, {14, 24}, {10, 24}}, {{14, 15}, {20, 8}, {24, 8}, {17, 16}, {24, 24}, {20, 24}}},
		0xFFF0C850, 0xFF5A3A10);
	return pic;
}

/** The pictures of buttons, scroll bars and the slider: each one flat colour, so a blit shows which was used (a check
 * box also shows its state in shape). */
struct flat_picture
{
	const char* name;
	int w, h;
	std::uint32_t colour;
};

const flat_picture button_pictures[] = {
	{"button", 60, 24, 0xFF3C5A8C},
	{"button-pressed", 60, 24, 0xFF28406A},
	{"button-active", 60, 24, 0xFF5078B4},
	// The small buttons of the unit panes ("Profile").
	{"lite_small", 48, 18, 0xFF46503C},
	{"lite_small-pressed", 48, 18, 0xFF323A2A},
	{"lite_small-active", 48, 18, 0xFF5E6A50},
	{"checkbox", 16, 16, 0xFF6E6E46},
	{"checkbox-pressed", 16, 16, 0xFF2E8C3C},
	{"checkbox-active", 16, 16, 0xFF8C8C5A},
	{"checkbox-active-pressed", 16, 16, 0xFF3CB450},
	{"uparrow-button", 12, 12, 0xFF784628},
	{"uparrow-button-pressed", 12, 12, 0xFF5A321E},
	{"uparrow-button-active", 12, 12, 0xFF965A32},
	{"downarrow-button", 12, 12, 0xFF287846},
	{"downarrow-button-pressed", 12, 12, 0xFF1E5A32},
	{"downarrow-button-active", 12, 12, 0xFF32965A},
	{"scrolltop", 12, 4, 0xFFA01E1E},
	{"scrollmid", 12, 4, 0xFFB43232},
	{"scrollbottom", 12, 4, 0xFFC84646},
	{"scrolltop-active", 12, 4, 0xFFE6A01E},
	{"scrollmid-active", 12, 4, 0xFFF0B432},
	{"scrollbottom-active", 12, 4, 0xFFFAC846},
	{"scrollgroove-top", 12, 4, 0xFF323246},
	{"scrollgroove-mid", 12, 4, 0xFF3C3C50},
	{"scrollgroove-bottom", 12, 4, 0xFF46465A},
	{"slider", 10, 16, 0xFF8C64B4},
	{"slider-selected", 10, 16, 0xFFB48CDC},
};

/** The pictures of the themes (data/core/themes): panels, the top bar's icons and the map's off-board border. */
const flat_picture theme_pictures[] = {
	{"themes/top-bar.png", 32, 26, 0xFF3A3226},
	// The icon of an attack that names none (a fighter without a weapon in the attack dialog).
	{"attacks/blank-attack.png", 60, 60, 0xFF505050},
	{"themes/sidebar.png", 32, 32, 0xFF2A2E36},
	{"themes/minimap-frame.png", 16, 16, 0xFF8C7846},
	{"themes/divider.png", 2, 18, 0xFF8C7846},
	{"themes/turn.png", 18, 18, 0xFFDCC878},
	{"themes/gold.png", 18, 18, 0xFFF0D23C},
	{"themes/villages.png", 18, 18, 0xFF8CB464},
	{"themes/units.png", 18, 18, 0xFF6496DC},
	{"themes/upkeep.png", 18, 18, 0xFFC87850},
	{"themes/income.png", 18, 18, 0xFF50C878},
	{"terrain/off-map/background.png", 72, 72, 0xFF141414},
	{"terrain/off-map/alpha.png", 72, 72, 0xFF000000},
	{"terrain/off-map/border-top-left.png", 72, 72, 0xFF28241E},
	{"terrain/off-map/border-bottom-left.png", 72, 72, 0xFF28241E},
	{"terrain/off-map/border-top-right-odd.png", 72, 72, 0xFF28241E},
	{"terrain/off-map/border-top-right-even.png", 72, 72, 0xFF28241E},
	{"terrain/off-map/border-bottom-right-odd.png", 72, 72, 0xFF28241E},
	{"terrain/off-map/border-bottom-right-even.png", 72, 72, 0xFF28241E},
	{"terrain/off-map/border-left.png", 72, 72, 0xFF322C24},
	{"terrain/off-map/border-right.png", 72, 72, 0xFF322C24},
	{"terrain/off-map/border-top-odd.png", 72, 72, 0xFF322C24},
	{"terrain/off-map/border-top-even.png", 72, 72, 0xFF322C24},
	{"terrain/off-map/border-bottom-odd.png", 72, 72, 0xFF322C24},
	{"terrain/off-map/border-bottom-even.png", 72, 72, 0xFF322C24},
};

bool write(const std::filesystem::path& dir, const std::string& name, const picture& pic);

/** The pattern drawn on a terrain picture, so that a person tells terrains apart at a glance. */
enum class pattern
{
	plain,
	speckles,
	flowers,
	road,
	bridge_n,
	bridge_ne,
	bridge_se,
	dots,
	waves,
	trees,
	pines,
	bumps,
	peaks,
	huts,
	walls,
	keep,
	reeds,
	cracks,
	mushrooms,
	cliffs,
};

polygon rectangle(double x0, double y0, double x1, double y1)
{
	return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

polygon triangle(double cx, double top, double half, double bottom)
{
	return {{cx, top}, {cx + half, bottom}, {cx - half, bottom}};
}

/**
 * A bridge's deck from the middle of one hex side to the middle of the
 * opposite one, the way it runs, reaching a little past both: @a bar 0 is the
 * deck, 1 the planks' joints across it.
 */
std::vector<polygon> bridge_deck(pattern way, int bar)
{
	// The middles of the sides it joins (north-south, north-east to south-west, south-east to north-west).
	double ax = 36, ay = 0, bx = 36, by = 72;
	if(way == pattern::bridge_ne) {
		ax = 63, ay = 18, bx = 9, by = 54;
	} else if(way == pattern::bridge_se) {
		ax = 63, ay = 54, bx = 9, by = 18;
	}
	const double length = std::hypot(bx - ax, by - ay);
	const double ux = (bx - ax) / length, uy = (by - ay) / length;
	const double nx = -uy, ny = ux;
	auto quad = [&](double from, double to, double half) {
		return polygon{{ax + ux * from + nx * half, ay + uy * from + ny * half},
			{ax + ux * to + nx * half, ay + uy * to + ny * half}, {ax + ux * to - nx * half, ay + uy * to - ny * half},
			{ax + ux * from - nx * half, ay + uy * from - ny * half}};
	};
	std::vector<polygon> s;
	if(bar == 0) {
		s.push_back(quad(-6, length + 6, 9));
	} else {
		for(double t = 4; t < length; t += 8) {
			s.push_back(quad(t, t + 1.5, 8));
		}
	}
	return s;
}

/** The shapes of a pattern on a 72x72 hex frame, drawn in the accent colour. */
std::vector<polygon> pattern_shapes(pattern p)
{
	std::vector<polygon> s;
	switch(p) {
	case pattern::plain:
		break;
	case pattern::speckles:
		for(const auto& xy : {std::pair{20, 22}, {44, 16}, {52, 40}, {30, 50}, {16, 40}, {40, 58}, {36, 32}}) {
			s.push_back(rectangle(xy.first, xy.second, xy.first + 3, xy.second + 2));
		}
		break;
	case pattern::flowers:
		for(const auto& xy : {std::pair{22, 24}, {46, 20}, {50, 44}, {28, 50}, {36, 34}}) {
			s.push_back(circle(xy.first, xy.second, 3));
		}
		break;
	case pattern::road:
		s.push_back({{0, 30}, {72, 30}, {72, 42}, {0, 42}});
		break;
	case pattern::bridge_n:
	case pattern::bridge_ne:
	case pattern::bridge_se:
		s = bridge_deck(p, 0);
		break;
	case pattern::dots:
		for(int y = 14; y < 64; y += 10) {
			for(int x = 16 + (y / 10 % 2) * 5; x < 60; x += 10) {
				s.push_back(circle(x, y, 1.5));
			}
		}
		break;
	case pattern::waves:
		for(int y = 18; y < 62; y += 14) {
			for(int x = 12; x < 60; x += 16) {
				s.push_back(
					{{double(x), double(y + 3)}, {x + 4.0, double(y)}, {x + 8.0, y + 3.0}, {x + 12.0, double(y)},
						{x + 12.0, y + 3.0}, {x + 8.0, y + 6.0}, {x + 4.0, y + 3.0}, {double(x), y + 6.0}});
			}
		}
		break;
	case pattern::trees:
		for(const auto& xy : {std::pair{24, 26}, {48, 24}, {36, 46}}) {
			s.push_back(circle(xy.first, xy.second, 9));
			s.push_back(rectangle(xy.first - 2, xy.second + 8, xy.first + 2, xy.second + 15));
		}
		break;
	case pattern::pines:
		for(const auto& xy : {std::pair{24, 14}, {48, 12}, {36, 34}}) {
			s.push_back(triangle(xy.first, xy.second, 8, xy.second + 22));
			s.push_back(rectangle(xy.first - 2, xy.second + 22, xy.first + 2, xy.second + 27));
		}
		break;
	case pattern::bumps:
		for(const auto& xy : {std::pair{24, 34}, {48, 30}, {36, 54}}) {
			polygon half;
			for(int i = 0; i <= 8; ++i) {
				const double a = 3.14159265358979 * i / 8;
				half.emplace_back(xy.first - 12 * std::cos(a), xy.second - 8 * std::sin(a));
			}
			s.push_back(half);
		}
		break;
	case pattern::peaks:
		s.push_back(triangle(24, 12, 14, 50));
		s.push_back(triangle(46, 20, 14, 56));
		break;
	case pattern::huts:
		for(const auto& xy : {std::pair{26, 30}, {46, 40}}) {
			s.push_back(triangle(xy.first, xy.second - 12, 10, xy.second));
			s.push_back(rectangle(xy.first - 7, xy.second, xy.first + 7, xy.second + 12));
		}
		break;
	case pattern::walls:
	case pattern::keep:
		s.push_back(rectangle(12, 28, 60, 52));
		for(int x = 12; x < 60; x += 12) {
			s.push_back(rectangle(x, 20, x + 6, 28));
		}
		if(p == pattern::keep) {
			s.push_back(rectangle(28, 8, 44, 28));
		}
		break;
	case pattern::reeds:
		for(int x = 16; x < 60; x += 8) {
			s.push_back(rectangle(x, 24 + (x % 3) * 6, x + 2, 56));
		}
		break;
	case pattern::cracks:
		s.push_back({{14, 20}, {36, 34}, {58, 26}, {58, 28}, {36, 37}, {14, 22}});
		s.push_back({{24, 56}, {40, 40}, {42, 42}, {26, 58}});
		break;
	case pattern::mushrooms:
		for(const auto& xy : {std::pair{26, 32}, {46, 44}}) {
			s.push_back({{xy.first - 10.0, double(xy.second)}, {xy.first - 6.0, xy.second - 7.0},
				{xy.first + 6.0, xy.second - 7.0}, {xy.first + 10.0, double(xy.second)}});
			s.push_back(rectangle(xy.first - 2, xy.second, xy.first + 2, xy.second + 12));
		}
		break;
	case pattern::cliffs:
		s.push_back({{8, 50}, {20, 22}, {30, 40}, {40, 14}, {52, 36}, {64, 24}, {64, 56}, {8, 56}});
		break;
	}
	return s;
}

/** Keeps only the pixels inside the hex shape of a 72-pixel frame row band starting at @a top. */
void mask_to_hex(picture& pic, int top = 0)
{
	const picture mask = hex_mask();
	for(int y = 0; y < pic.h; ++y) {
		for(int x = 0; x < pic.w; ++x) {
			const int my = y - top;
			if(my < 0 || my >= 72 || x >= 72 || mask.at(x, my) == 0) {
				pic.at(x, y) = 0;
			}
		}
	}
}

/** A 72x72 hex-masked terrain picture: a flat colour with a pattern drawn in an accent colour. */
picture terrain_picture(std::uint32_t colour, pattern p, std::uint32_t accent)
{
	picture pic(72, 72, colour);
	draw_shape(pic, pattern_shapes(p), accent, black);
	mask_to_hex(pic);
	return pic;
}

struct terrain_look
{
	const char* name;
	std::uint32_t colour;
	pattern kind;
	std::uint32_t accent;
};

/** Every terrain picture of data/core/terrain.cfg and data/core/terrain-graphics.cfg. */
const terrain_look terrain_looks[] = {
	{"void", 0xFF000000, pattern::plain, 0xFF000000},
	{"void-editor", 0xFF000000, pattern::speckles, 0xFF404040},
	{"fog", 0xFF8A8A8A, pattern::plain, 0xFF8A8A8A},
	{"fog-editor", 0xFF8A8A8A, pattern::speckles, 0xFFC8C8C8},
	{"off-map", 0xFF141414, pattern::plain, 0xFF141414},
	{"off-map-editor", 0xFF141414, pattern::speckles, 0xFF5A5A5A},
	{"flat/meadow", 0xFF4CA03C, pattern::speckles, 0xFF6CC05A},
	{"flat/meadow-flowers", 0xFF4CA03C, pattern::flowers, 0xFFF0E050},
	{"flat/dry-meadow", 0xFFA8A040, pattern::speckles, 0xFFC8BE64},
	{"flat/road", 0xFF4CA03C, pattern::road, 0xFFB49664},
	{"sand/beach", 0xFFE6D28C, pattern::dots, 0xFFC8AA64},
	{"sand/desert", 0xFFDCB464, pattern::dots, 0xFFB48C46},
	{"forest/oak", 0xFF4CA03C, pattern::trees, 0xFF1E5A1E},
	{"forest/pine", 0xFFA8A040, pattern::pines, 0xFF14462D},
	{"forest/hills-oak", 0xFF8C8C3C, pattern::trees, 0xFF1E5A1E},
	{"hills/rolling", 0xFF8C8C3C, pattern::bumps, 0xFF6E6428},
	{"hills/dunes", 0xFFDCB464, pattern::bumps, 0xFFB48C46},
	{"mountains/crags", 0xFF7A6E64, pattern::peaks, 0xFFB4AAA0},
	{"water/ford-shallow", 0xFF50A0D2, pattern::waves, 0xFFA0D2F0},
	{"water/ocean", 0xFF1E3C8C, pattern::waves, 0xFF5078C8},
	{"swamp/reeds", 0xFF507850, pattern::reeds, 0xFF8CA03C},
	{"cave/floor", 0xFF5A4A3C, pattern::cracks, 0xFF3A2E24},
	{"cave/fungus", 0xFF5A4A3C, pattern::mushrooms, 0xFFB46EB4},
	{"obstacle/cliffs", 0xFF46403A, pattern::cliffs, 0xFF24201C},
	{"obstacle/peaks", 0xFFD2D2DC, pattern::peaks, 0xFF8C8C96},
	{"cave/wall", 0xFF2A2420, pattern::cliffs, 0xFF141210},
	{"castle/stone", 0xFF8C8C8C, pattern::walls, 0xFF5A5A5A},
	{"castle/stone-keep", 0xFF8C8C8C, pattern::keep, 0xFF5A5A5A},
	{"castle/cave", 0xFF5A4A3C, pattern::walls, 0xFF6E6E6E},
	{"castle/cave-keep", 0xFF5A4A3C, pattern::keep, 0xFF6E6E6E},
	{"village/cottage", 0xFF4CA03C, pattern::huts, 0xFFA0643C},
	// The same village with its windows lit: the night darkens it as it darkens the meadow around.
	{"village/cottage-night", 0xFF4CA03C, pattern::huts, 0xFFF0C850},
	{"village/hill-cottage", 0xFF8C8C3C, pattern::huts, 0xFFA0643C},
	{"village/adobe", 0xFFE6D28C, pattern::huts, 0xFFC87850},
	{"village/stilts", 0xFF50A0D2, pattern::huts, 0xFF8C5A32},
	{"village/cave", 0xFF5A4A3C, pattern::huts, 0xFFA08C64},
	{"water/ocean-A01", 0xFF1E3C8C, pattern::waves, 0xFF5078C8},
	{"water/ocean-A02", 0xFF1E3C8C, pattern::waves, 0xFF6E96DC},
	{"water/ocean-A03", 0xFF1E3C8C, pattern::waves, 0xFF8CB4F0},
};

constexpr std::uint32_t plank = 0xFF8C5A32, plank_joint = 0xFF503218;

/** A bridge's planks on a transparent hex: the map draws them over the water and its shore. */
picture bridge_planks(pattern way)
{
	picture pic(72, 72);
	draw_shape(pic, bridge_deck(way, 0), plank, black);
	draw_shape(pic, bridge_deck(way, 1), plank_joint, plank_joint);
	mask_to_hex(pic);
	return pic;
}

/** The bridges: the planks alone ("bridge/planks-*") and, for the palette, over the shallow water ("bridge/wood-*"). */
bool write_bridges(const std::filesystem::path& images)
{
	bool ok = true;
	for(const auto& [suffix, way] :
		{std::pair{"n", pattern::bridge_n}, {"ne", pattern::bridge_ne}, {"se", pattern::bridge_se}}) {
		const picture planks = bridge_planks(way);
		picture whole = terrain_picture(0xFF50A0D2, pattern::waves, 0xFFA0D2F0);
		for(int y = 0; y < 72; ++y) {
			for(int x = 0; x < 72; ++x) {
				if(planks.at(x, y) != 0) {
					whole.at(x, y) = planks.at(x, y);
				}
			}
		}
		ok = write(images, std::string("terrain/bridge/planks-") + suffix + ".png", planks) && ok;
		ok = write(images, std::string("terrain/bridge/wood-") + suffix + ".png", whole) && ok;
	}
	return ok;
}

/** The six hex sides, with the polygon of a band along each on the 72x72 frame. */
const std::pair<const char*, polygon> hex_sides[] = {
	{"n", {{18, 0}, {54, 0}, {50, 8}, {22, 8}}},
	{"ne", {{54, 0}, {72, 36}, {64, 36}, {50, 8}}},
	{"se", {{72, 36}, {54, 72}, {50, 64}, {64, 36}}},
	{"s", {{54, 72}, {18, 72}, {22, 64}, {50, 64}}},
	{"sw", {{18, 72}, {0, 36}, {8, 36}, {22, 64}}},
	{"nw", {{0, 36}, {18, 0}, {22, 8}, {8, 36}}},
};

/** A transparent hex with bands of @a colour along the named sides. */
picture side_bands(const std::vector<polygon>& bands, std::uint32_t colour)
{
	picture pic(72, 72);
	draw_shape(pic, bands, colour, colour);
	mask_to_hex(pic);
	return pic;
}

/** The rule-wide mountain range: two stacked hexes in one picture, one ridge across both. */
picture mountain_range()
{
	picture pic(72, 144, 0xFF7A6E64);
	draw_shape(pic, {triangle(36, 10, 20, 130), triangle(18, 60, 12, 100), triangle(54, 40, 12, 90)}, 0xFFB4AAA0,
		black);
	draw_shape(pic, {triangle(36, 10, 6, 28)}, white, black);
	const picture mask = hex_mask();
	for(int y = 0; y < 144; ++y) {
		for(int x = 0; x < 72; ++x) {
			if(mask.at(x, y % 72) == 0) {
				pic.at(x, y) = 0;
			}
		}
	}
	return pic;
}

/** Every terrain picture the game data names, the fog and shroud transitions among them. */
bool write_terrain(const std::filesystem::path& images)
{
	bool ok = true;
	for(const terrain_look& t : terrain_looks) {
		ok =
			write(images, std::string("terrain/") + t.name + ".png", terrain_picture(t.colour, t.kind, t.accent)) && ok;
	}
	for(const auto& side : hex_sides) {
		ok = write(images, std::string("terrain/water/coast-") + side.first + ".png",
				 side_bands({side.second}, 0xFFE6D28C))
			 && ok;
		ok = write(images, std::string("terrain/fog-") + side.first + ".png", side_bands({side.second}, 0x808A8A8A))
			 && ok;
		ok = write(images, std::string("terrain/void-") + side.first + ".png", side_bands({side.second}, 0xFF000000))
			 && ok;
	}
	ok = write(images, "terrain/fog-ne-se.png", side_bands({hex_sides[1].second, hex_sides[2].second}, 0x808A8A8A))
		 && ok;
	ok = write(images, "terrain/void-ne-se.png", side_bands({hex_sides[1].second, hex_sides[2].second}, 0xFF000000))
		 && ok;
	ok = write(images, "terrain/mountains/range.png", mountain_range()) && ok;
	ok = write_bridges(images) && ok;
	return ok;
}

/** A soft ring of @a radius with a glowing edge: one frame of a halo. */
picture halo_ring(int size, double radius, std::uint32_t rgb)
{
	picture pic(size, size);
	const double c = (size - 1) / 2.0;
	for(int y = 0; y < size; ++y) {
		for(int x = 0; x < size; ++x) {
			const double d = std::abs(std::hypot(x - c, y - c) - radius);
			const double a = std::max(0.0, 1.0 - d / 4.0);
			pic.at(x, y) = (static_cast<std::uint32_t>(a * 200) << 24) | rgb;
		}
	}
	return pic;
}

/** The halo frames that map items and units name: a ring pulsing in two sizes. */
bool write_halo_frames(const std::filesystem::path& images)
{
	bool ok = write(images, "halo/glow-1.png", halo_ring(72, 26, 0xF0E08C));
	return write(images, "halo/glow-2.png", halo_ring(72, 30, 0xF0E08C)) && ok;
}

/** A ring between two radii: the outer circle, then the inner one backwards (even-odd fill leaves it open). */
polygon ring(double cx, double cy, double outer, double inner)
{
	polygon p = circle(cx, cy, outer);
	p.push_back(p.front());
	polygon hole = circle(cx, cy, inner);
	p.insert(p.end(), hole.rbegin(), hole.rend());
	p.push_back(hole.back());
	return p;
}

/**
 * What each editor tool button shows, on a 24-unit square scaled to the
 * button: the light marks, then the dark marks drawn over them. Each tool has
 * a picture of its own, so the bar reads without its tooltips.
 */
std::pair<std::vector<polygon>, std::vector<polygon>> tool_glyph(const std::string& name)
{
	const polygon lens = circle(10, 10, 6.5);
	const polygon handle = {{14, 15}, {16, 13}, {21, 18}, {19, 20}};
	if(name == "draw") {
		// A brush: a handle down to a wide tip.
		return {{{{17, 3}, {21, 7}, {12, 15}, {9, 12}}, {{8, 13}, {11, 16}, {6, 21}, {3, 21}, {3, 18}}}, {}};
	}
	if(name == "fill") {
		// A tipped bucket pouring a drop.
		return {{{{4, 9}, {14, 5}, {17, 14}, {8, 18}}, circle(19, 19, 2.5)}, {rectangle(6, 9, 14, 11)}};
	}
	if(name == "start-position") {
		// A flag on its pole.
		return {{rectangle(5, 3, 7, 21), {{7, 4}, {19, 8}, {7, 12}}}, {}};
	}
	if(name == "zoom-in") {
		return {{lens, handle}, {rectangle(6, 9, 14, 11), rectangle(9, 6, 11, 14)}};
	}
	if(name == "zoom-out") {
		return {{lens, handle}, {rectangle(6, 9, 14, 11)}};
	}
	if(name == "zoom-default") {
		return {{lens, handle}, {rectangle(6, 7, 14, 9), rectangle(6, 11, 14, 13)}};
	}
	if(name == "undo") {
		// An arrow bending back to the left.
		return {{{{3, 9}, {9, 3}, {9, 7}, {18, 7}, {21, 11}, {21, 19}, {17, 19}, {17, 12}, {9, 12}, {9, 15}}}, {}};
	}
	if(name == "redo") {
		return {{{{21, 9}, {15, 3}, {15, 7}, {6, 7}, {3, 11}, {3, 19}, {7, 19}, {7, 12}, {15, 12}, {15, 15}}}, {}};
	}
	if(name == "grid") {
		std::vector<polygon> lines;
		for(const double at : {3.0, 11.0, 19.0}) {
			lines.push_back(rectangle(at, 3, at + 2, 21));
			lines.push_back(rectangle(3, at, 21, at + 2));
		}
		return {lines, {}};
	}
	if(name == "resize") {
		// A frame and an arrow out of its corner.
		return {{rectangle(3, 3, 15, 5), rectangle(3, 3, 5, 15), rectangle(3, 13, 15, 15), rectangle(13, 3, 15, 15),
					{{12, 17}, {17, 12}, {19, 14}, {21, 11}, {21, 21}, {11, 21}, {14, 19}}},
			{}};
	}
	if(name == "flip") {
		// Two halves facing each other across the mirror line.
		return {{{{3, 12}, {10, 5}, {10, 19}}, {{21, 12}, {14, 5}, {14, 19}}, rectangle(11.5, 2, 12.5, 22)}, {}};
	}
	if(name == "update") {
		// A turning arrow.
		return {{ring(12, 12, 8.5, 5), {{14, 1}, {21, 5}, {14, 9}}}, {rectangle(12, 2, 14, 8)}};
	}
	if(name == "auto-update") {
		return {{ring(12, 12, 8.5, 5), {{14, 1}, {21, 5}, {14, 9}}, circle(12, 12, 2.5)}, {rectangle(12, 2, 14, 8)}};
	}
	return {{circle(12, 12, 6)}, {}};
}

/** @a shapes drawn on a 24-unit square, scaled to @a edge pixels. */
std::vector<polygon> scaled(const std::vector<polygon>& shapes, int edge)
{
	std::vector<polygon> out = shapes;
	for(polygon& p : out) {
		for(auto& xy : p) {
			xy.first *= edge / 24.0;
			xy.second *= edge / 24.0;
		}
	}
	return out;
}

/**
 * The map editor's pictures: the brush bar's three brushes (a disc growing
 * with the size), the palette's group buttons (a coloured square with a light
 * disc) and the tool buttons (each with the picture of what it does), in
 * their pressed, hovered and checked forms.
 */
bool write_editor_pictures(const std::filesystem::path& images)
{
	bool ok = true;
	for(int size = 1; size <= 3; ++size) {
		picture brush(30, 30, 0xFF283040);
		draw_shape(brush, {circle(15, 15, 3.5 + 3.5 * size)}, 0xFFDCC878, black);
		ok = write(images, "editor/brush-" + std::to_string(size) + ".png", brush) && ok;
	}
	// Button pictures: the plain one, then a darker pressed and a lighter hovered form.
	const auto button_set = [&](const std::string& stem, int edge, std::uint32_t colour, bool check,
								const std::pair<std::vector<polygon>, std::vector<polygon>>& glyph) {
		const auto shade = [colour](int delta) {
			std::uint32_t out = 0xFF000000;
			for(int shift = 0; shift < 24; shift += 8) {
				const int c = std::clamp(int((colour >> shift) & 0xFF) + delta, 0, 255);
				out |= std::uint32_t(c) << shift;
			}
			return out;
		};
		const auto one = [&](std::uint32_t fill, const std::string& suffix) {
			picture pic(edge, edge, fill);
			draw_shape(pic, scaled(glyph.first, edge), 0xFFF0F0F0, black);
			if(!glyph.second.empty()) {
				draw_shape(pic, scaled(glyph.second, edge), fill, fill);
			}
			ok = write(images, "buttons/" + stem + suffix + ".png", pic) && ok;
		};
		one(colour, "");
		one(shade(-50), "-pressed");
		one(shade(40), "-active");
		if(check) {
			one(shade(-20), "-active-pressed");
		}
	};
	const std::pair<const char*, std::uint32_t> groups[] = {{"all", 0xFF6E6E6E}, {"flat", 0xFF4CA03C},
		{"desert", 0xFFDCB464}, {"forest", 0xFF1E5A1E}, {"rough", 0xFF8C8C3C}, {"water", 0xFF1E3C8C},
		{"cave", 0xFF5A4A3C}, {"obstacle", 0xFF46403A}, {"castle", 0xFF8C8C8C}, {"village", 0xFFA0643C},
		{"special", 0xFF8A3C8A}};
	for(const auto& g : groups) {
		button_set(std::string("editor/group-") + g.first, 24, g.second, true, {{circle(12, 12, 6)}, {}});
	}
	// The sidebar's tool buttons are 24 pixels, the top bar's view buttons 20.
	struct tool_button
	{
		const char* name;
		int edge;
		std::uint32_t colour;
	};
	const tool_button tools[] = {{"draw", 24, 0xFF3C78B4}, {"fill", 24, 0xFF3CA0B4}, {"start-position", 24, 0xFFB43C3C},
		{"zoom-in", 20, 0xFF5A5A8C}, {"zoom-out", 20, 0xFF5A5A8C}, {"zoom-default", 20, 0xFF5A5A8C},
		{"undo", 20, 0xFF8C6E3C}, {"redo", 20, 0xFF8C6E3C}, {"grid", 20, 0xFF6E8C3C}, {"resize", 20, 0xFF6E3C8C},
		{"flip", 20, 0xFF6E3C8C}, {"update", 20, 0xFF3C8C6E}, {"auto-update", 20, 0xFF3C8C6E}};
	for(const tool_button& t : tools) {
		button_set(std::string("editor/") + t.name, t.edge, t.colour, false, tool_glyph(t.name));
	}
	return ok;
}

bool write(const std::filesystem::path& dir, const std::string& name, const picture& pic)
{
	std::error_code ec;
	std::filesystem::create_directories((dir / name).parent_path(), ec);
	if(ec) {
		std::cerr << "make_placeholders: cannot create " << (dir / name).parent_path().string() << ": " << ec.message()
				  << "\n";
		return false;
	}
	return placeholders::write_png((dir / name).string(), pic);
}

/**
 * The loading screen's and the title screen's logo (and one too big for any
 * screen, for its test), the title screen's background and corner button, and
 * the file dialog's folder icon.
 */
bool write_loading_pictures(const std::filesystem::path& images)
{
	// The logo: a round emblem and the name in block letters of 5x7 cells.
	picture logo(320, 120, 0xFF1E2A3C);
	draw_shape(logo, {circle(60, 60, 44)}, 0xFFC8A050, black);
	draw_shape(logo, {{{60, 26}, {86, 60}, {60, 94}, {34, 60}}}, 0xFF8C3C28, black);
	static const char* const letters[7][7] = {
		{"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"},
		{".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},
		{"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},
		{"X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."},
		{".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},
		{"X...X", "XX..X", "X.X.X", "X.X.X", "X..XX", "X...X", "X...X"},
		{"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},
	};
	constexpr int cell = 4;
	for(int l = 0; l < 7; ++l) {
		for(int row = 0; row < 7; ++row) {
			for(int col = 0; col < 5; ++col) {
				if(letters[l][row][col] != 'X') {
					continue;
				}
				for(int dy = 0; dy < cell; ++dy) {
					for(int dx = 0; dx < cell; ++dx) {
						logo.at(124 + (l * 6 + col) * cell + dx, 46 + row * cell + dy) = 0xFFE6D2A0;
					}
				}
			}
		}
	}
	for(int x = 124; x < 124 + 41 * cell; ++x) {
		logo.at(x, 82) = logo.at(x, 83) = 0xFFC8A050;
	}
	bool ok = write(images, "misc/logo.png", logo);
	ok = write(images, "misc/logo-oversized.png", picture(2400, 1800, 0xFF1E2A3C)) && ok;
	// The title screen's background: a dusk sky over dark hills, scaled to the screen.
	picture title(512, 384);
	for(int y = 0; y < title.h; ++y) {
		const int t = y * 255 / (title.h - 1);
		const std::uint32_t r = 0x18 + (0x6C - 0x18) * t / 255, g = 0x1C + (0x48 - 0x1C) * t / 255,
							b = 0x3C + (0x30 - 0x3C) * t / 255;
		for(int x = 0; x < title.w; ++x) {
			title.at(x, y) = 0xFF000000u | (r << 16) | (g << 8) | b;
		}
	}
	draw_shape(title, {{{0, 300}, {90, 250}, {200, 290}, {330, 230}, {430, 280}, {512, 260}, {512, 384}, {0, 384}}},
		0xFF1E2A1E, 0xFF141C14);
	draw_shape(title, {circle(70, 80, 22)}, 0xFFF0D890, 0xFFC8A050);
	ok = write(images, "misc/title.png", title) && ok;
	// The statistics consent button in the corner: a round badge.
	const std::pair<const char*, std::uint32_t> badges[] = {{"menu-button", 0xFF6E5A2A},
		{"menu-button-pressed", 0xFF4E401E}, {"menu-button-active", 0xFF8C7436}};
	for(const auto& badge : badges) {
		picture pic(40, 40);
		draw_shape(pic, {circle(20, 20, 18)}, badge.second, 0xFFE6D2A0);
		ok = write(images, std::string("buttons/") + badge.first + ".png", pic) && ok;
	}
	// The picture of a menu item a scenario adds without one of its own: a page with a folded corner.
	picture item(24, 24);
	draw_shape(item, {{{5, 2}, {15, 2}, {20, 7}, {20, 22}, {5, 22}}}, 0xFFE6DCC0, 0xFF3C3228);
	ok = write(images, "buttons/KVL-custom.png", item) && ok;
	picture folder(16, 16);
	draw_shape(folder, {{{1, 3}, {6, 3}, {8, 5}, {15, 5}, {15, 14}, {1, 14}}}, 0xFFD2B45A, black);
	return write(images, "misc/folder-icon.png", folder) && ok;
}

/**
 * The story screens' and the credits' pictures: the tutorial's background and
 * the two pictures that appear over it, the campaign's icon and picture, and
 * the credits' backgrounds, each background in its own main colour so that a
 * test can tell which one is shown.
 */
bool write_story_pictures(const std::filesystem::path& images)
{
	// A scene: sky above, land below, a stream across the middle.
	const auto scene = [](std::uint32_t sky, std::uint32_t land, std::uint32_t water) {
		picture pic(512, 384, sky);
		draw_shape(pic, {{{0, 220}, {140, 190}, {300, 230}, {512, 200}, {512, 384}, {0, 384}}}, land, land);
		draw_shape(pic, {{{230, 384}, {250, 210}, {270, 210}, {330, 384}}}, water, water);
		return pic;
	};
	bool ok = write(images, "story/tutorial-ford.png", scene(0xFF506E8C, 0xFF3C5A28, 0xFF2A4664));
	ok = write(images, "story/saltmarsh-ford.png", scene(0xFF46505A, 0xFF4A5A3C, 0xFF283C50)) && ok;
	// The credits' backgrounds are flat, with one dark band low down.
	const std::pair<const char*, std::uint32_t> backgrounds[] = {{"story/credits-dusk.png", 0xFF2A1E46},
		{"story/credits-reeds.png", 0xFF3C5A28}};
	for(const auto& [name, colour] : backgrounds) {
		picture pic(512, 384, colour);
		draw_shape(pic, {{{0, 340}, {512, 320}, {512, 384}, {0, 384}}}, 0xFF141414, 0xFF141414);
		ok = write(images, name, pic) && ok;
	}
	picture banner(48, 72);
	draw_shape(banner, {{{4, 0}, {8, 0}, {8, 72}, {4, 72}}}, 0xFF6E5032, black);
	draw_shape(banner, {{{8, 4}, {46, 10}, {40, 24}, {46, 38}, {8, 34}}}, 0xFFB43C28, black);
	ok = write(images, "story/tutorial-banner.png", banner) && ok;
	picture warden(72, 72);
	draw_shape(warden, {circle(36, 20, 12)}, 0xFFE6C8A0, black);
	draw_shape(warden, {{{20, 34}, {52, 34}, {58, 70}, {14, 70}}}, 0xFF3C6E46, black);
	ok = write(images, "story/tutorial-warden.png", warden) && ok;
	picture icon(48, 48);
	draw_shape(icon, {{{24, 2}, {46, 14}, {40, 40}, {24, 46}, {8, 40}, {2, 14}}}, 0xFF3C6E46, 0xFFE6D2A0);
	draw_shape(icon, {{{12, 30}, {36, 30}, {36, 34}, {12, 34}}}, 0xFF2A4664, 0xFF2A4664);
	return write(images, "misc/campaign-saltmarsh.png", icon) && ok;
}

/** The pictures that scenarios set on the map: the ford's stepping stones, and the cross of a route's end. */
bool write_item_pictures(const std::filesystem::path& images)
{
	picture stones(72, 72);
	for(const auto& [x, y] : {std::pair{22.0, 24.0}, {40.0, 34.0}, {28.0, 48.0}, {50.0, 52.0}}) {
		draw_shape(stones, {circle(x, y, 7)}, 0xFF8C8C82, 0xFF46463C);
	}
	bool ok = write(images, "items/ford-stones.png", stones);
	picture cross(72, 72);
	draw_shape(cross,
		{{{26, 22}, {36, 32}, {46, 22}, {50, 26}, {40, 36}, {50, 46}, {46, 50}, {36, 40}, {26, 50}, {22, 46}, {32, 36},
			{22, 26}}},
		0xFFC83232, black);
	return write(images, "misc/cross.png", cross) && ok;
}

/** A hex-masked picture of one colour (the darkening and the night mask). */
picture hex_fill(std::uint32_t argb)
{
	picture pic(72, 72, argb);
	mask_to_hex(pic);
	return pic;
}

/** The hex outline, one pixel wide. */
picture grid_outline()
{
	const picture mask = hex_mask();
	picture pic(72, 72);
	for(int y = 0; y < 72; ++y) {
		for(int x = 0; x < 72; ++x) {
			const auto in = [&](int px, int py) {
				return px >= 0 && py >= 0 && px < 72 && py < 72 && mask.at(px, py) != 0;
			};
			if(in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1))) {
				pic.at(x, y) = 0x80000000;
			}
		}
	}
	return pic;
}

/** The unit direction vectors of n, ne and se, in picture coordinates (y down). */
std::pair<double, double> direction_vector(const std::string& dir)
{
	if(dir == "n") {
		return {0, -1};
	}
	if(dir == "ne") {
		return {0.866, -0.5};
	}
	if(dir == "se") {
		return {0.866, 0.5};
	}
	if(dir == "s") {
		return {0, 1};
	}
	if(dir == "sw") {
		return {-0.866, 0.5};
	}
	return {-0.866, -0.5};
}

/** Two footprints between the centre and the side @a dir: the entering (@a in) or leaving half of a step. */
picture footprint(const std::string& dir, bool in, std::uint32_t colour)
{
	picture pic(72, 72);
	const auto v = direction_vector(dir);
	// Entering comes from the side toward the centre, leaving goes out from it.
	for(const double t : in ? std::vector<double>{-24, -12} : std::vector<double>{12, 24}) {
		const double cx = 36 + v.first * t, cy = 36 + v.second * t;
		const double side = t < 0 ? -4 : 4;
		draw_shape(pic, {circle(cx - v.second * side, cy + v.first * side, 3.5)}, colour, 0xFF000000);
	}
	return pic;
}

/** An arrow from the centre toward the side @a dir, in @a colour. */
picture attack_arrow(const std::string& dir, std::uint32_t colour, bool source)
{
	picture pic(72, 72);
	const auto v = direction_vector(dir);
	const double px = -v.second, py = v.first;
	const double start = source ? 4 : -30, end = source ? 30 : -4;
	const double ax = 36 + v.first * start, ay = 36 + v.second * start;
	const double bx = 36 + v.first * end, by = 36 + v.second * end;
	draw_shape(pic,
		{{{ax + px * 3, ay + py * 3}, {bx + px * 3 - v.first * 8, by + py * 3 - v.second * 8},
			{bx + px * 8 - v.first * 8, by + py * 8 - v.second * 8}, {bx, by},
			{bx - px * 8 - v.first * 8, by - py * 8 - v.second * 8},
			{bx - px * 3 - v.first * 8, by - py * 3 - v.second * 8}, {ax - px * 3, ay - py * 3}}},
		colour, 0xFF000000);
	return pic;
}

/** A village flag on its pole in the flag_green shades; @a wave shifts the cloth. */
picture village_flag(int wave)
{
	picture pic(72, 72);
	draw_shape(pic, {rectangle(46, 8, 48, 40)}, 0xFF5A4632, 0xFF2A1E14);
	draw_shape(pic, {{{48, 9}, {64, 9.0 + wave}, {64, 21.0 + wave}, {48, 21}}}, 0xFF00FF00, 0xFF008000);
	draw_shape(pic, {rectangle(52, 12.0 + wave / 2.0, 58, 16.0 + wave / 2.0)}, 0xFF00A000, 0xFF00A000);
	return pic;
}

/**
 * The status bar: a light frame around a dark column 4 pixels wide and 47
 * high, which the display fills from the bottom. Drawn 5 pixels left of the
 * hex, it stays inside the hex's shape, so that repainting the hex takes it off.
 */
picture energy_bar()
{
	picture pic(72, 72);
	for(int y = 11; y < 60; ++y) {
		for(int x = 16; x < 22; ++x) {
			const bool inner = y > 11 && y < 59 && x > 16 && x < 21;
			pic.at(x, y) = inner ? 0xFF000000 : 0xFFC8C8C8;
		}
	}
	return pic;
}

/** Half an ellipse under the unit: the back (@a top) or the front, in the ellipse_red shades. */
picture ellipse_half(bool top, bool selected)
{
	picture pic(72, 72);
	const std::uint32_t colour = selected ? 0xFFFF4040 : 0xFFC00000;
	for(int y = 0; y < 72; ++y) {
		for(int x = 0; x < 72; ++x) {
			const double dx = (x + 0.5 - 36) / 24.0, dy = (y + 0.5 - 58) / 9.0;
			const double d = dx * dx + dy * dy;
			if(d <= 1.0 && d >= 0.55 && (top ? y < 58 : y >= 58)) {
				pic.at(x, y) = colour;
			}
		}
	}
	return pic;
}

/** What the game display draws over and under the terrain and the units. */
bool write_game_display_pictures(const std::filesystem::path& images)
{
	bool ok = true;
	for(int i = 1; i <= 4; ++i) {
		ok = write(images, "flags/flag-" + std::to_string(i) + ".png", village_flag((i % 2) * 3 - (i == 4 ? 2 : 0)))
			 && ok;
	}
	ok = write(images, "terrain/grid.png", grid_outline()) && ok;
	ok = write(images, "terrain/darken.png", hex_fill(0x60000000)) && ok;
	ok = write(images, "terrain/darken-linger.png", hex_fill(0x80000000)) && ok;
	ok = write(images, "misc/night-mask.png", hex_fill(0x6010104A)) && ok;
	const char* const dirs[] = {"n", "ne", "se", "s", "sw", "nw"};
	for(const char* d : {"n", "ne", "se"}) {
		for(const auto& kind : {std::make_pair("foot-normal", 0xFFF0F0E6u), std::make_pair("foot-hoof", 0xFFE6C88Cu)}) {
			const std::string base = std::string("footsteps/") + kind.first;
			ok = write(images, base + "-in-" + d + ".png", footprint(d, true, kind.second)) && ok;
			ok = write(images, base + "-out-" + d + ".png", footprint(d, false, kind.second)) && ok;
		}
	}
	picture teleport_in(72, 72), teleport_out(72, 72);
	draw_shape(teleport_in, {circle(36, 36, 14)}, 0xFF8C46DC, 0xFF000000);
	draw_shape(teleport_out, {circle(36, 36, 14), circle(36, 36, 6)}, 0xFFDC46B4, 0xFF000000);
	ok = write(images, "footsteps/teleport-in.png", teleport_in) && ok;
	ok = write(images, "footsteps/teleport-out.png", teleport_out) && ok;
	for(const char* d : dirs) {
		ok = write(images, std::string("misc/attack-indicator-src-") + d + ".png", attack_arrow(d, 0xFFE6A03C, true))
			 && ok;
		ok = write(images, std::string("misc/attack-indicator-dst-") + d + ".png", attack_arrow(d, 0xFFE03A2A, false))
			 && ok;
	}
	picture hidden(72, 72), zoc(72, 72), capture(72, 72);
	draw_shape(hidden, {circle(14, 14, 6)}, 0xFF6E6E8C, 0xFF000000);
	draw_shape(zoc, {rectangle(52, 8, 64, 20)}, 0xFFE03A2A, 0xFF000000);
	draw_shape(capture, {triangle(36, 52, 8, 66)}, 0xFFF0C850, 0xFF000000);
	ok = write(images, "misc/hidden.png", hidden) && ok;
	ok = write(images, "misc/zoc.png", zoc) && ok;
	ok = write(images, "misc/capture.png", capture) && ok;
	ok = write(images, "misc/bar-energy.png", energy_bar()) && ok;
	for(const bool selected : {false, true}) {
		const std::string base = selected ? "misc/ellipse-selected-" : "misc/ellipse-";
		ok = write(images, base + "top.png", ellipse_half(true, selected)) && ok;
		ok = write(images, base + "bottom.png", ellipse_half(false, selected)) && ok;
	}
	const std::pair<const char*, std::uint32_t> balls[] = {{"misc/ball-moved.png", 0xFFE03A2A},
		{"misc/ball-unmoved.png", 0xFF46C83C}, {"misc/ball-partmoved.png", 0xFFF0C850},
		{"misc/ball-enemy.png", 0xFFB41E1E}, {"misc/ball-ally.png", 0xFF3C78DC}};
	for(const auto& b : balls) {
		picture orb(72, 72);
		draw_shape(orb, {circle(25, 10, 3.5)}, b.second, 0xFF000000);
		ok = write(images, b.first, orb) && ok;
	}
	picture crown(72, 72);
	draw_shape(crown, {{{24, 4}, {28, 9}, {32, 3}, {36, 9}, {40, 4}, {40, 12}, {24, 12}}}, 0xFFF0C850, 0xFF5A4614);
	ok = write(images, "misc/leader-crown.png", crown) && ok;
	return ok;
}

/**
 * The sidebar's pictures: the unit status icons, the further advancements'
 * pictures, the ellipsis of a report that does not fit, the bright overlay of the time of day, the observers'
 * eye, the level mark, the side flag and one picture per time of day.
 */
bool write_report_pictures(const std::filesystem::path& images)
{
	struct icon
	{
		const char* name;
		std::uint32_t colour;
	};
	// Each icon a disc inside a transparent border, so the sidebar centres it.
	const icon icons[] = {
		{"misc/invisible.png", 0xFF8CA0C8},
		{"misc/slowed.png", 0xFF5A8CDC},
		{"misc/poisoned.png", 0xFF50B43C},
		{"misc/stone.png", 0xFF8C8C8C},
		{"misc/eye.png", 0xFFDCDCB4},
		{"misc/level.png", 0xFFDCC878},
		{"misc/seasoned-small.png", 0xFFC8A050},
		{"misc/hardened-small.png", 0xFF8C96A0},
	};
	bool ok = true;
	for(const icon& i : icons) {
		picture pic(16, 16);
		draw_shape(pic, {circle(7.5, 7.5, 6)}, i.colour, black);
		ok = write(images, i.name, pic) && ok;
	}
	picture ellipsis(12, 16);
	for(const double cx : {2.0, 6.0, 10.0}) {
		draw_shape(ellipsis, {circle(cx, 12, 1.5)}, 0xFFDDDDDD, 0xFFDDDDDD);
	}
	ok = write(images, "misc/ellipsis.png", ellipsis) && ok;
	// A last-level unit's further advancements: a gold chevron over the unit's 72 pixels.
	picture seasoned(72, 72);
	draw_shape(seasoned, {{{16, 44}, {36, 24}, {56, 44}, {56, 54}, {36, 34}, {16, 54}}}, 0xFFDCB450, black);
	ok = write(images, "misc/seasoned.png", seasoned) && ok;
	ok = write(images, "misc/tod-bright.png", picture(72, 72, 0x30FFFFFF)) && ok;
	picture flag(24, 16);
	draw_shape(flag, {{{2, 1}, {22, 1}, {17, 7}, {22, 13}, {2, 13}}}, 0xFF00FF00, black);
	draw_shape(flag, {rectangle(1, 1, 2, 16)}, 0xFF5A4632, black);
	ok = write(images, "flags/flag_icon.png", flag) && ok;

	struct time
	{
		const char* name;
		std::uint32_t sky, body;
	};
	const time times[] = {
		{"firstlight", 0xFF5A6E96, 0xFFF0B48C},
		{"highsun", 0xFF6EA0DC, 0xFFFFF08C},
		{"longshadow", 0xFF8C7864, 0xFFF0A050},
		{"emberfall", 0xFF643C3C, 0xFFDC6432},
		{"owlwatch", 0xFF1E2846, 0xFFD2D2E6},
		{"deepdark", 0xFF0A0F1E, 0xFF8C96B4},
		{"deephold", 0xFF28231E, 0xFFB48C50},
	};
	for(const time& t : times) {
		picture pic(72, 72, t.sky);
		draw_shape(pic, {circle(36, 30, 14)}, t.body, black);
		draw_shape(pic, {rectangle(0, 52, 72, 72)}, 0xFF3C5A32, 0xFF3C5A32);
		ok = write(images, std::string("misc/time-") + t.name + ".png", pic) && ok;
	}
	return ok;
}

/**
 * The help menu's row icons (an empty indentation step, an open and a closed
 * section, a topic, each 16 pixels square) and a picture for the help tests.
 */
bool write_help_pictures(const std::filesystem::path& images)
{
	bool ok = write(images, "help/indentation.png", picture(16, 16));
	picture open_section(16, 16);
	draw_shape(open_section, {{{2, 5}, {14, 5}, {8, 12}}}, 0xFFC8A050, black);
	ok = write(images, "help/open_section.png", open_section) && ok;
	picture closed_section(16, 16);
	draw_shape(closed_section, {{{5, 2}, {12, 8}, {5, 14}}}, 0xFFC8A050, black);
	ok = write(images, "help/closed_section.png", closed_section) && ok;
	picture topic(16, 16);
	draw_shape(topic, {rectangle(3, 2, 13, 14)}, 0xFFDCDCC8, black);
	ok = write(images, "help/topic.png", topic) && ok;
	return write(images, "help/test-image.png", picture(40, 30, 0xFF3C8C5A)) && ok;
}

/**
 * The preferences window's pictures: one 32-pixel icon per section of its
 * list (a cog, a screen, a note, two heads, a wrench) and the friends list's
 * marks for a friend and an ignored user.
 */
bool write_preferences_pictures(const std::filesystem::path& images)
{
	picture general(32, 32);
	draw_shape(general, {circle(16, 16, 12)}, 0xFFB4B4B4, black);
	draw_shape(general, {circle(16, 16, 5)}, 0xFF505050, black);
	bool ok = write(images, "icons/icon-general.png", general);
	picture screen(32, 32);
	draw_shape(screen, {rectangle(3, 5, 29, 23)}, 0xFF3C78DC, black);
	draw_shape(screen, {rectangle(12, 23, 20, 28)}, 0xFF8C8C8C, black);
	ok = write(images, "icons/icon-display.png", screen) && ok;
	picture note(32, 32);
	draw_shape(note, {circle(11, 24, 5), rectangle(14, 5, 17, 24), {{14, 5}, {26, 9}, {26, 13}, {17, 10}}}, 0xFFF0C850,
		black);
	ok = write(images, "icons/icon-music.png", note) && ok;
	picture heads(32, 32);
	draw_shape(heads, {circle(10, 11, 5), rectangle(4, 18, 16, 28)}, 0xFF46C83C, black);
	draw_shape(heads, {circle(22, 11, 5), rectangle(16, 18, 28, 28)}, 0xFFE03A2A, black);
	ok = write(images, "icons/icon-multiplayer.png", heads) && ok;
	picture wrench(32, 32);
	draw_shape(wrench, {{{5, 25}, {20, 10}, {23, 13}, {8, 28}}, circle(23, 9, 6)}, 0xFFA0A0B4, black);
	ok = write(images, "icons/icon-advanced.png", wrench) && ok;
	picture friend_mark(16, 16);
	draw_shape(friend_mark, {circle(7.5, 7.5, 6)}, 0xFF46C83C, black);
	ok = write(images, "misc/status-friend.png", friend_mark) && ok;
	picture ignore_mark(16, 16);
	draw_shape(ignore_mark, {circle(7.5, 7.5, 6)}, 0xFFB41E1E, black);
	draw_shape(ignore_mark, {rectangle(3, 6, 13, 9)}, white, black);
	return write(images, "misc/status-ignore.png", ignore_mark) && ok;
}

/**
 * The multiplayer menu's row icons, 40 pixels square: the official server (a
 * rack with lights), another server (the rack with an arrow to it) and a
 * game on this machine (two players at one screen); and the random leader's die.
 */
bool write_multiplayer_menu_pictures(const std::filesystem::path& images)
{
	const auto rack = [](picture& pic, double x) {
		draw_shape(pic, {rectangle(x, 4, x + 18, 36)}, 0xFF5A6478, black);
		for(int row = 0; row < 3; ++row) {
			const double y = 8 + row * 9;
			draw_shape(pic, {rectangle(x + 3, y, x + 15, y + 5)}, 0xFF323846, black);
			draw_shape(pic, {circle(x + 12, y + 2.5, 1.5)}, 0xFF46DC50, 0xFF46DC50);
		}
	};
	picture official(40, 40);
	rack(official, 11);
	bool ok = write(images, "icons/icon-server.png", official);
	picture other(40, 40);
	rack(other, 19);
	draw_shape(other, {rectangle(2, 18, 12, 22), {{11, 13}, {18, 20}, {11, 27}}}, 0xFFF0C850, black);
	ok = write(images, "icons/icon-serverother.png", other) && ok;
	picture hotseat(40, 40);
	draw_shape(hotseat, {rectangle(12, 4, 28, 16)}, 0xFF3C78DC, black);
	draw_shape(hotseat, {circle(9, 24, 5), rectangle(3, 30, 15, 38)}, 0xFF46C83C, black);
	draw_shape(hotseat, {circle(31, 24, 5), rectangle(25, 30, 37, 38)}, 0xFFE03A2A, black);
	ok = write(images, "icons/icon-hotseat.png", hotseat) && ok;
	// The leader chooser's "random" picture, a die in a unit's 72 pixels whose
	// faces are in the magenta shades team colouring replaces.
	picture die(72, 72);
	draw_shape(die, {rectangle(14, 14, 58, 58)}, 0xFFEC008C, black);
	draw_shape(die, {rectangle(18, 18, 54, 54)}, 0xFFF8C1D9, 0xFFB10069);
	for(const auto& [x, y] : {std::pair{26.0, 26.0}, {36.0, 36.0}, {46.0, 46.0}, {46.0, 26.0}, {26.0, 46.0}}) {
		draw_shape(die, {circle(x, y, 3.5)}, black, black);
	}
	return write(images, "random-dice.png", die) && ok;
}

/**
 * The multiplayer lobby: its background (a dark gradient with the frames of
 * the game list, chat and user list on the 1024x768 grid), the user list's
 * status marks, the no-observers mark and the countdown's sand clock.
 */
bool write_lobby_pictures(const std::filesystem::path& images)
{
	picture bg(1024, 768);
	for(int y = 0; y < bg.h; ++y) {
		const std::uint32_t shade = static_cast<std::uint32_t>(18 + y * 22 / bg.h);
		for(int x = 0; x < bg.w; ++x) {
			bg.at(x, y) = 0xFF000000u | (shade + 6) << 16 | (shade + 3) << 8 | shade;
		}
	}
	auto frame = [&bg](int x0, int y0, int x1, int y1) {
		for(int x = x0; x <= x1; ++x) {
			bg.at(x, y0) = bg.at(x, y1) = 0xFF8C7846;
		}
		for(int y = y0; y <= y1; ++y) {
			bg.at(x0, y) = bg.at(x1, y) = 0xFF8C7846;
		}
	};
	frame(10, 38, 838, 558);
	frame(10, 572, 844, 760);
	frame(852, 38, 1018, 760);
	bool ok = write(images, "misc/lobby.png", bg);
	for(const auto& [name, colour] : {std::pair<const char*, std::uint32_t>{"misc/status-self.png", 0xFF3C78DC},
			std::pair<const char*, std::uint32_t>{"misc/status-neutral.png", 0xFFB4B4B4}}) {
		picture mark(16, 16);
		draw_shape(mark, {circle(7.5, 7.5, 6)}, colour, black);
		ok = write(images, name, mark) && ok;
	}
	picture no_observer(16, 16);
	draw_shape(no_observer, {circle(7.5, 7.5, 6)}, 0xFFDCDCB4, black);
	draw_shape(no_observer, {{{2, 12}, {12, 2}, {14, 4}, {4, 14}}}, 0xFFB41E1E, black);
	ok = write(images, "misc/no_observer.png", no_observer) && ok;
	picture clock(18, 18);
	draw_shape(clock, {{{3, 1}, {15, 1}, {9, 9}}, {{9, 9}, {15, 17}, {3, 17}}}, 0xFFE6C878, black);
	return write(images, "themes/sand-clock.png", clock) && ok;
}

} // namespace

int main(int argc, char** argv)
{
	if(argc != 2) {
		std::cerr << "usage: make_placeholders <data folder>\n"
					 "Writes the placeholder pictures into <data folder>/images.\n";
		return 2;
	}
	const std::filesystem::path images = std::filesystem::path(argv[1]) / "images";
	bool ok = write(images, "terrain/alphamask.png", hex_mask());
	ok = write(images, "korvane-icon.png", icon()) && ok;
	for(const char* name : {"normal", "wait", "move", "attack", "select", "move_drag", "attack_drag"}) {
		const std::vector<polygon> shape = cursor_shape(name);
		picture colour(32, 32);
		draw_shape(colour, shape, cursor_colour(name), black);
		ok = write(images, std::string("cursors/") + name + ".png", colour) && ok;
		picture bw(32, 32);
		draw_shape(bw, shape, white, black);
		ok = write(images, std::string("cursors-bw/") + name + ".png", bw) && ok;
	}
	ok = write(images, "cursors-bw/no_cursor.png", picture(32, 32)) && ok;
	for(const flat_picture& p : button_pictures) {
		picture pic(p.w, p.h, p.colour);
		const std::string name = p.name;
		// A check box's states differ in shape, not only in colour: every box
		// shows an empty square, a ticked one a white tick across it.
		if(name.rfind("checkbox", 0) == 0) {
			for(int i = 3; i <= 12; ++i) {
				pic.at(i, 3) = pic.at(i, 12) = pic.at(3, i) = pic.at(12, i) = 0xFF1E1E14;
			}
			if(name.find("pressed") != std::string::npos) {
				const polygon tick = {{4, 8}, {6.5, 10}, {12, 3.5}, {14, 5}, {6.5, 13.5}, {3.5, 10}};
				draw_shape(pic, {tick}, 0xFFF8F8F0, 0xFFF8F8F0);
			}
		}
		ok = write(images, "buttons/" + name + ".png", pic) && ok;
	}
	// Dialog frames: a 4-pixel border and a 32x32 background tile per panel,
	// each panel in its own shade so a test can tell them apart.
	struct panel
	{
		const char* name;
		std::uint32_t border, background;
	};
	const panel panels[] = {
		{"dialogs/opaque", 0xFF8C7846, 0xFF202830},
		{"dialogs/translucent65", 0xFF7A8C46, 0xA6202830},
		{"dialogs/translucent54", 0xFF467A8C, 0x8A202830},
		{"dialogs/menu2", 0xFF5A5A5A, 0xFF303030},
		{"misc/selection", 0xFFC8B464, 0x40FFFFFF},
	};
	for(const panel& p : panels) {
		const std::string base = p.name;
		ok = write(images, base + "-border-top.png", picture(8, 4, p.border)) && ok;
		ok = write(images, base + "-border-bottom.png", picture(8, 4, p.border)) && ok;
		ok = write(images, base + "-border-left.png", picture(4, 8, p.border)) && ok;
		ok = write(images, base + "-border-right.png", picture(4, 8, p.border)) && ok;
		for(const char* corner : {"topleft", "botleft", "topright", "botright"}) {
			ok = write(images, base + "-border-" + corner + ".png", picture(4, 4, p.border)) && ok;
		}
		ok = write(images, base + "-background.png", picture(32, 32, p.background)) && ok;
	}
	// The menus' selected-row frame: each border its own colour, the left one
	// 3 wide and the top one 4 high; the stems "misc/selection2-notop" (no top
	// border) and "misc/selection2-nobg" (no background) lack one picture.
	struct border_piece
	{
		const char* name;
		int w, h;
		std::uint32_t colour;
	};
	const border_piece selection_borders[] = {
		{"border-top", 8, 4, 0xFFE03030},
		{"border-bottom", 8, 3, 0xFF30E030},
		{"border-left", 3, 8, 0xFF3030E0},
		{"border-right", 3, 8, 0xFFE0E030},
		{"border-topleft", 5, 5, 0xFFE030E0},
		{"border-topright", 5, 5, 0xFF30E0E0},
		{"border-botleft", 5, 5, 0xFFE09030},
		{"border-botright", 5, 5, 0xFF9030E0},
	};
	for(const char* stem : {"misc/selection2", "misc/selection2-notop", "misc/selection2-nobg"}) {
		for(const border_piece& b : selection_borders) {
			if(std::string(stem) == "misc/selection2-notop" && std::string(b.name) == "border-top") {
				continue;
			}
			ok = write(images, std::string(stem) + "-" + b.name + ".png", picture(b.w, b.h, b.colour)) && ok;
		}
		if(std::string(stem) != "misc/selection2-nobg") {
			ok = write(images, std::string(stem) + "-background.png", picture(16, 16, 0xFF2060A0)) && ok;
		}
	}
	// Item pictures of two sizes, to see menus shrink the larger one.
	ok = write(images, "misc/item-wide.png", picture(200, 100, 0xFF507850)) && ok;
	ok = write(images, "misc/item-small.png", picture(50, 50, 0xFF785050)) && ok;
	ok = write(images, "misc/sort-arrow.png", picture(8, 8, 0xFFDCDCDC)) && ok;
	for(const flat_picture& p : theme_pictures) {
		ok = write(images, p.name, picture(p.w, p.h, p.colour)) && ok;
	}
	ok = write(images, "misc/sort-arrow-reverse.png", picture(8, 8, 0xFFB4B4B4)) && ok;
	ok = write_terrain(images) && ok;
	ok = write_halo_frames(images) && ok;
	ok = write_loading_pictures(images) && ok;
	ok = write_story_pictures(images) && ok;
	ok = write_item_pictures(images) && ok;
	ok = write_game_display_pictures(images) && ok;
	ok = write_report_pictures(images) && ok;
	ok = write_help_pictures(images) && ok;
	ok = write_editor_pictures(images) && ok;
	ok = write_preferences_pictures(images) && ok;
	ok = write_multiplayer_menu_pictures(images) && ok;
	ok = write_lobby_pictures(images) && ok;
	ok = placeholders::write_unit_pictures(argv[1], [&images](const std::string& name, const picture& pic) {
		return write(images, name, pic);
	}) && ok;
	return ok ? 0 : 1;
}
