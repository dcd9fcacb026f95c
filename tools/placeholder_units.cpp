// The unit pictures: every picture that the unit types of data/core/units
// name (base images, variations, genders, animation frames, missiles) and the
// attack icons. A unit's picture is a silhouette for its movement type in the
// colours of its race, a sash in the magenta shades that team colouring
// replaces, and the initial of its type; frames lean the figure by their
// name, so a person sees the pose change. Attack icons show the weapon kind.
// The unit files are read as text, one key per line, as the data writes them.

#include "placeholder_units.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace placeholders {

namespace {

constexpr std::uint32_t outline = 0xFF101010;

/** 5 x 7 capitals, one row per byte, the high bit of five on the left. */
const std::uint8_t glyphs[26][7] = {
	{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
	{0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
	{0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, // C
	{0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}, // D
	{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
	{0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // F
	{0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, // G
	{0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // H
	{0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, // I
	{0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, // J
	{0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
	{0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
	{0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, // M
	{0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, // N
	{0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // O
	{0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
	{0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, // Q
	{0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
	{0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, // S
	{0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // T
	{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // U
	{0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, // V
	{0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, // W
	{0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // X
	{0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, // Y
	{0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Z
};

/** One unit type as its file describes it. */
struct unit_entry
{
	std::string id;
	std::string race;
	std::string movement_type;
	std::set<std::string> images;
};

/** One attack: its icon and weapon kind. */
struct attack_entry
{
	std::string icon;
	std::string type;
};

std::string trim(const std::string& s)
{
	const std::size_t a = s.find_first_not_of(" \t\r");
	if(a == std::string::npos) {
		return "";
	}
	return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

/** The [unit]s and [attack]s of one unit file, read line by line. */
void read_units(const std::filesystem::path& file, std::vector<unit_entry>& units, std::vector<attack_entry>& attacks)
{
	std::ifstream in(file);
	std::string line;
	std::vector<std::string> tags;
	attack_entry attack;
	std::string attack_name;
	while(std::getline(in, line)) {
		line = trim(line);
		if(line.empty() || line[0] == '#') {
			continue;
		}
		if(line[0] == '[' && line.back() == ']') {
			if(line[1] == '/') {
				if(!tags.empty() && tags.back() == "attack" && tags.size() >= 2 && tags[tags.size() - 2] == "unit") {
					if(attack.icon.empty() && !attack_name.empty()) {
						attack.icon = "attacks/" + attack_name + ".png";
					}
					if(!attack.icon.empty()) {
						attacks.push_back(attack);
					}
				}
				if(!tags.empty()) {
					tags.pop_back();
				}
			} else {
				tags.push_back(line.substr(1, line.size() - 2));
				if(tags.back() == "unit") {
					units.emplace_back();
				} else if(tags.back() == "attack") {
					attack = attack_entry();
					attack_name.clear();
				}
			}
			continue;
		}
		const std::size_t eq = line.find('=');
		if(eq == std::string::npos || units.empty() || std::find(tags.begin(), tags.end(), "unit") == tags.end()) {
			continue;
		}
		const std::string key = trim(line.substr(0, eq));
		std::string value = trim(line.substr(eq + 1));
		if(value.size() >= 2 && value.front() == '"' && value.back() == '"') {
			value = value.substr(1, value.size() - 2);
		}
		unit_entry& u = units.back();
		const bool top = tags.back() == "unit";
		if(top && key == "id") {
			u.id = value;
		} else if(top && key == "race") {
			u.race = value;
		} else if(top && key == "movement_type") {
			u.movement_type = value;
		} else if(key == "image" || key == "image_diagonal") {
			// A modification chain ("~RC(...)") is applied when drawn, not written.
			const std::string file_name = value.substr(0, value.find('~'));
			// Only plain relative picture names: nothing may climb out of the folder.
			const bool plain = !file_name.empty() && file_name[0] != '/' && file_name.find("..") == std::string::npos;
			if(plain && tags.back() != "attack") {
				u.images.insert(file_name);
			}
		} else if(tags.back() == "attack" && key == "name") {
			attack_name = value;
		} else if(tags.back() == "attack" && key == "icon") {
			attack.icon = value;
		} else if(tags.back() == "attack" && key == "type") {
			attack.type = value;
		}
	}
}

struct race_colours
{
	std::uint32_t body, detail;
};

race_colours colours_of(const std::string& race)
{
	if(race == "vell") {
		return {0xFFC8A064, 0xFF6E4A28};
	}
	if(race == "ysk") {
		return {0xFF8CA096, 0xFF3C5046};
	}
	// Any other race gets a colour of its own from its name.
	const std::uint32_t h = static_cast<std::uint32_t>(std::hash<std::string>()(race));
	return {0xFF000000 | (h & 0x7F7F7F) | 0x404040, 0xFF000000 | ((h >> 1) & 0x3F3F3F)};
}

using point = std::pair<double, double>;
using shape = std::vector<std::vector<point>>;

std::vector<point> disc(double cx, double cy, double r)
{
	std::vector<point> p;
	for(int i = 0; i < 20; ++i) {
		const double a = i * 3.14159265358979 / 10;
		p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
	}
	return p;
}

/** The figure of a movement type on a 72 x 72 picture, feet near the bottom. */
shape silhouette(const std::string& movement_type)
{
	if(movement_type == "rider") {
		// A horse's body and legs under a rider.
		return {{{14, 40}, {56, 40}, {60, 48}, {56, 54}, {14, 54}, {10, 46}}, {{16, 54}, {20, 54}, {20, 66}, {16, 66}},
			{{50, 54}, {54, 54}, {54, 66}, {50, 66}}, {{56, 38}, {64, 30}, {66, 36}, {60, 44}},
			{{30, 22}, {42, 22}, {44, 42}, {28, 42}}, disc(36, 16, 6)};
	}
	if(movement_type == "plated") {
		// Broad and square, a tower shield.
		return {{{20, 26}, {52, 26}, {54, 58}, {18, 58}}, {{22, 58}, {32, 58}, {32, 68}, {22, 68}},
			{{40, 58}, {50, 58}, {50, 68}, {40, 68}}, {{24, 12}, {48, 12}, {48, 26}, {24, 26}}};
	}
	if(movement_type == "strider") {
		// Tall and thin, long legs.
		return {{{30, 20}, {42, 20}, {44, 46}, {28, 46}}, {{29, 46}, {34, 46}, {32, 68}, {27, 68}},
			{{38, 46}, {43, 46}, {45, 68}, {40, 68}}, disc(36, 13, 6)};
	}
	if(movement_type == "husk") {
		// Hunched forward, arms hanging.
		return {{{22, 30}, {46, 26}, {50, 52}, {24, 56}}, {{24, 56}, {32, 56}, {30, 68}, {22, 68}},
			{{40, 54}, {48, 52}, {50, 68}, {42, 68}}, {{46, 30}, {54, 36}, {52, 56}, {48, 56}}, disc(48, 22, 7)};
	}
	if(movement_type == "shade") {
		// A wisp: a flame-like teardrop without legs.
		return {{{36, 8}, {50, 34}, {52, 50}, {44, 62}, {36, 66}, {28, 62}, {20, 50}, {22, 34}}};
	}
	if(movement_type == "wader") {
		// A figure standing in water: no feet, ripples at the waist.
		return {{{26, 24}, {46, 24}, {48, 52}, {24, 52}}, {{14, 52}, {58, 52}, {60, 58}, {12, 58}}, disc(36, 16, 7)};
	}
	// Walkers and anything else: an upright figure.
	return {{{26, 24}, {46, 24}, {48, 50}, {24, 50}}, {{26, 50}, {34, 50}, {33, 68}, {25, 68}},
		{{38, 50}, {46, 50}, {47, 68}, {39, 68}}, disc(36, 15, 7)};
}

bool inside(const std::vector<point>& poly, double x, double y)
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

/** Fills @a s leaned by @a lean (pixels at the top, none at the feet) and mirrored when asked, outlined. */
void fill(picture& pic, const shape& s, std::uint32_t colour, double lean = 0, bool mirror = false)
{
	auto covered = [&](int x, int y) {
		if(x < 0 || y < 0 || x >= pic.w || y >= pic.h) {
			return false;
		}
		double px = x + 0.5;
		const double py = y + 0.5;
		px -= lean * (pic.h - py) / pic.h;
		if(mirror) {
			px = pic.w - px;
		}
		return std::any_of(s.begin(), s.end(), [&](const std::vector<point>& p) { return inside(p, px, py); });
	};
	for(int y = 0; y < pic.h; ++y) {
		for(int x = 0; x < pic.w; ++x) {
			if(covered(x, y)) {
				const bool edge = !covered(x - 1, y) || !covered(x + 1, y) || !covered(x, y - 1) || !covered(x, y + 1);
				pic.at(x, y) = edge ? outline : colour;
			}
		}
	}
}

void draw_letter(picture& pic, char letter, int left, int top, int scale, std::uint32_t colour)
{
	const int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
	if(index < 0 || index >= 26) {
		return;
	}
	for(int row = 0; row < 7; ++row) {
		for(int col = 0; col < 5; ++col) {
			if((glyphs[index][row] >> (4 - col) & 1) == 0) {
				continue;
			}
			for(int dy = 0; dy < scale; ++dy) {
				for(int dx = 0; dx < scale; ++dx) {
					const int x = left + col * scale + dx, y = top + row * scale + dy;
					if(x >= 0 && y >= 0 && x < pic.w && y < pic.h) {
						pic.at(x, y) = colour;
					}
				}
			}
		}
	}
}

/** The initial: the first letter of the type's last word ("Vell Spearhand": S). */
char initial_of(const std::string& id)
{
	const std::size_t space = id.find_last_of(' ');
	const std::string word = space == std::string::npos ? id : id.substr(space + 1);
	return word.empty() ? '?' : word[0];
}

/** How far a frame leans, from its name: attacks forward, defence back, the rest a little by their number. */
double lean_of(const std::string& name)
{
	static const std::pair<const char*, double> poses[] = {{"thrust", 10}, {"throw", 8}, {"swing", 6}, {"gallop", 5},
		{"defend", -8}, {"duck", -12}, {"sink", -4}, {"flare", 3}, {"tend", -3}, {"breathe", 1}, {"stamp", 2}};
	for(const auto& p : poses) {
		if(name.find(p.first) != std::string::npos) {
			const bool second = name.find("-2") != std::string::npos;
			return second ? p.second * 1.6 : p.second;
		}
	}
	return 0;
}

picture unit_picture(const unit_entry& u, const std::string& name)
{
	picture pic(72, 72);
	const race_colours c = colours_of(u.race);
	const double lean = lean_of(name);
	const bool female = name.find("+female") != std::string::npos;
	const bool variation = name.find('-') != std::string::npos && lean == 0;
	const std::uint32_t body = variation ? (c.body & 0xFFFEFEFE) >> 1 | 0xFF000000 : c.body;
	fill(pic, silhouette(u.movement_type), body, lean);
	// The sash across the waist in the shades team colouring replaces.
	const shape sash = {{{22, 41}, {50, 39}, {50, 49}, {22, 51}}};
	fill(pic, sash, female ? 0xFFF172AC : 0xFFEC008C, lean);
	if(female) {
		fill(pic, {disc(36, 8, 4)}, c.detail, lean);
	}
	// The initial on a light badge at the chest, upright whatever the pose.
	fill(pic, {{{30, 23}, {43, 23}, {43, 39}, {30, 39}}}, 0xFFF0E6D2);
	draw_letter(pic, initial_of(u.id), 32, 25, 2, c.detail);
	return pic;
}

/** A missile: a shaft for "-n" and "-ne" pictures (upright or diagonal), else a stone. */
picture missile_picture(const std::string& name)
{
	picture pic(72, 72);
	if(name.find("-ne") != std::string::npos) {
		fill(pic, {{{22, 52}, {50, 20}, {53, 23}, {25, 55}}}, 0xFF8C6E46);
	} else if(name.find("-n") != std::string::npos) {
		fill(pic, {{{34, 14}, {38, 14}, {38, 58}, {34, 58}}, {{32, 16}, {36, 6}, {40, 16}}}, 0xFF8C6E46);
	} else {
		fill(pic, {disc(36, 36, 5)}, 0xFF8C8C8C);
	}
	return pic;
}

/** A 60 x 60 attack icon by weapon kind. */
picture attack_icon(const std::string& type)
{
	picture pic(60, 60, 0xFF28231E);
	if(type == "pierce") {
		fill(pic, {{{28, 14}, {32, 14}, {32, 52}, {28, 52}}, {{24, 16}, {30, 4}, {36, 16}}}, 0xFFC8C8B4);
	} else if(type == "blade") {
		fill(pic, {{{12, 48}, {44, 12}, {50, 10}, {48, 16}, {16, 52}}, {{10, 40}, {20, 50}, {18, 52}, {8, 42}}},
			0xFFDCDCE6);
	} else if(type == "impact") {
		fill(pic, {{{28, 24}, {32, 24}, {32, 54}, {28, 54}}, disc(30, 18, 11)}, 0xFF967850);
	} else if(type == "frost") {
		fill(pic,
			{{{28, 6}, {32, 6}, {32, 54}, {28, 54}}, {{6, 28}, {54, 28}, {54, 32}, {6, 32}},
				{{12, 14}, {15, 11}, {48, 44}, {45, 47}}},
			0xFFA0D2F0);
	} else if(type == "fire") {
		fill(pic, {{{30, 6}, {44, 30}, {42, 48}, {30, 54}, {18, 48}, {16, 30}}}, 0xFFF08C28);
	} else {
		// Arcane, cold and any other kind: a star.
		fill(pic, {{{30, 6}, {36, 24}, {54, 24}, {40, 34}, {46, 52}, {30, 42}, {14, 52}, {20, 34}, {6, 24}, {24, 24}}},
			0xFFB48CF0);
	}
	return pic;
}

} // namespace

bool write_unit_pictures(const std::filesystem::path& data, const writer& write)
{
	std::vector<unit_entry> units;
	std::vector<attack_entry> attacks;
	std::error_code ec;
	std::vector<std::filesystem::path> files;
	for(const auto& f : std::filesystem::directory_iterator(data / "units", ec)) {
		if(f.path().extension() == ".cfg") {
			files.push_back(f.path());
		}
	}
	// Directory order differs between machines; the pictures must not.
	std::sort(files.begin(), files.end());
	for(const auto& f : files) {
		read_units(f, units, attacks);
	}
	bool ok = true;
	std::set<std::string> written;
	for(const unit_entry& u : units) {
		for(const std::string& name : u.images) {
			if(!written.insert(name).second) {
				continue;
			}
			const bool missile = name.rfind("projectiles/", 0) == 0;
			ok = write(name, missile ? missile_picture(name) : unit_picture(u, name)) && ok;
		}
	}
	for(const attack_entry& a : attacks) {
		if(a.icon[0] != '/' && a.icon.find("..") == std::string::npos && written.insert(a.icon).second) {
			ok = write(a.icon, attack_icon(a.type)) && ok;
		}
	}
	return ok;
}

} // namespace placeholders
