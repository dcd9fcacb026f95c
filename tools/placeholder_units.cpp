// The unit pictures: every picture that the unit types of data/core/units
// name (base images, variations, genders, animation frames, missiles) and the
// attack icons. A unit's picture is a silhouette for its movement type in the
// colours of its race, the weapons of its first two attacks in its hands, a
// sash in the magenta shades that team colouring replaces, and a two-letter
// badge that no other type of its race wears; frames lean the figure by their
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

/** One attack: its icon, name, weapon kind and range. */
struct attack_entry
{
	std::string icon;
	std::string name;
	std::string type;
	std::string range;
};

/** One unit type as its file describes it. */
struct unit_entry
{
	std::string id;
	std::string race;
	std::string movement_type;
	std::string base;
	std::vector<attack_entry> attacks;
	std::set<std::string> images;
	unit_figure figure;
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
					attack.name = attack_name;
					if(attack.icon.empty() && !attack_name.empty()) {
						attack.icon = "attacks/" + attack_name + ".png";
					}
					if(!attack.icon.empty()) {
						attacks.push_back(attack);
					}
					if(!units.empty()) {
						units.back().attacks.push_back(attack);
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
				if(top && key == "image") {
					u.figure.image = file_name;
				}
			}
		} else if(tags.back() == "attack" && key == "name") {
			attack_name = value;
		} else if(tags.back() == "attack" && key == "icon") {
			attack.icon = value;
		} else if(tags.back() == "attack" && key == "type") {
			attack.type = value;
		} else if(tags.back() == "attack" && key == "range") {
			attack.range = value;
		} else if(tags.back() == "base_unit" && key == "id") {
			u.base = value;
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

/** Whether @a letter reads the same mirrored: a unit facing left is drawn mirrored whole. */
bool reads_both_ways(char letter)
{
	const int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
	if(index < 0 || index >= 26) {
		return false;
	}
	for(const std::uint8_t row : glyphs[index]) {
		for(int col = 0; col < 2; ++col) {
			if((row >> (4 - col) & 1) != (row >> col & 1)) {
				return false;
			}
		}
	}
	return true;
}

/** Draws @a letter with its top left at (@a left, @a top), each cell @a sx by @a sy pixels. */
void draw_letter(picture& pic, char letter, int left, int top, int sx, int sy, std::uint32_t colour)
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
			for(int dy = 0; dy < sy; ++dy) {
				for(int dx = 0; dx < sx; ++dx) {
					const int x = left + col * sx + dx, y = top + row * sy + dy;
					if(x >= 0 && y >= 0 && x < pic.w && y < pic.h) {
						pic.at(x, y) = colour;
					}
				}
			}
		}
	}
}

/** The capitals of the type's last word ("Vell Spearhand": SPEARHAND). */
std::string last_word_of(const std::string& id)
{
	const std::size_t space = id.find_last_of(' ');
	std::string word;
	for(const char c : space == std::string::npos ? id : id.substr(space + 1)) {
		if(std::isalpha(static_cast<unsigned char>(c))) {
			word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
		}
	}
	return word;
}

/**
 * Gives every type a badge of two capitals that no other type of its race
 * wears, both letters that read the same mirrored so that the badge reads
 * right whichever way the unit faces: the first two such letters of its last
 * word that make a new pair within the race (Husk HU, Hollow HO), else the
 * first such letter with the first free partner.
 */
void assign_badges(std::vector<unit_entry>& units)
{
	std::map<std::string, std::set<std::string>> taken;
	for(unit_entry& u : units) {
		std::set<std::string>& race = taken[u.race];
		std::string letters;
		for(const char c : last_word_of(u.id)) {
			if(reads_both_ways(c)) {
				letters += c;
			}
		}
		if(letters.empty()) {
			letters = "X";
		}
		std::string badge;
		for(std::size_t i = 0; i < letters.size() && badge.empty(); ++i) {
			for(std::size_t j = i + 1; j < letters.size() && badge.empty(); ++j) {
				const std::string pair = {letters[i], letters[j]};
				if(race.count(pair) == 0) {
					badge = pair;
				}
			}
		}
		for(char c = 'A'; c <= 'Z' && badge.empty(); ++c) {
			const std::string pair = {letters[0], c};
			if(reads_both_ways(c) && race.count(pair) == 0) {
				badge = pair;
			}
		}
		race.insert(badge);
		u.figure.badge = badge;
	}
}

/** A shape mirrored to the other hand. */
shape mirrored(shape s)
{
	for(std::vector<point>& poly : s) {
		for(point& p : poly) {
			p.first = 72 - p.first;
		}
	}
	return s;
}

/**
 * Draws the weapon of @a a in the right hand (beside the figure, clear of the
 * sash) or, mirrored, in the left; its shape tells the weapons apart.
 */
void draw_weapon(picture& pic, const attack_entry& a, bool right, double lean)
{
	constexpr std::uint32_t wood = 0xFF8C6E46, metal = 0xFFD2D2DC, frost = 0xFFA0D2F0, spirit = 0xFFB48CF0;
	const std::string& n = a.name;
	std::vector<std::pair<shape, std::uint32_t>> parts;
	auto has = [&n](const char* word) { return n.find(word) != std::string::npos; };
	if(has("pike")) {
		// Longer than the figure, a broad head.
		parts = {{{{{55, 4}, {58, 4}, {58, 68}, {55, 68}}}, wood}, {{{{56.5, -2}, {61, 8}, {52, 8}}}, metal}};
	} else if(has("goad")) {
		// A short stick with a hook.
		parts = {{{{{55, 30}, {58, 30}, {58, 62}, {55, 62}}, {{55, 30}, {62, 26}, {63, 29}, {58, 33}}}, wood}};
	} else if(has("javelin")) {
		// Short shafts held across.
		parts = {{{{{52, 20}, {66, 50}, {64, 51}, {50, 21}}, {{56, 18}, {68, 46}, {66, 47}, {54, 19}}}, wood}};
	} else if(a.type == "pierce") {
		parts = {{{{{55, 14}, {58, 14}, {58, 64}, {55, 64}}}, wood}, {{{{56.5, 6}, {59, 16}, {54, 16}}}, metal}};
	} else if(has("knife")) {
		parts = {{{{{54, 40}, {57, 40}, {57, 52}, {54, 52}}}, metal},
			{{{{53, 52}, {58, 52}, {58, 55}, {53, 55}}}, wood}};
	} else if(has("saber")) {
		// A curved blade raised high.
		parts = {{{{{54, 44}, {57, 44}, {60, 22}, {64, 10}, {62, 24}}}, metal},
			{{{{51, 44}, {60, 44}, {60, 47}, {51, 47}}}, wood}};
	} else if(a.type == "blade") {
		parts = {{{{{54, 20}, {58, 20}, {58, 50}, {54, 50}}}, metal},
			{{{{50, 50}, {62, 50}, {62, 53}, {50, 53}}}, wood}};
	} else if(has("staff_sling")) {
		parts = {{{{{56, 8}, {59, 8}, {59, 66}, {56, 66}}}, wood}, {{disc(60, 10, 4)}, 0xFF6E4A28}};
	} else if(has("sling")) {
		parts = {{{{{55, 36}, {57, 36}, {62, 58}, {60, 58}}}, 0xFF6E4A28}, {{disc(61, 60, 4)}, 0xFF8C8C8C}};
	} else if(has("shield") || has("bash")) {
		// A round shield on the arm.
		parts = {{{disc(58, 42, 10)}, 0xFF7A5A3A}, {{disc(58, 42, 3)}, metal}};
	} else if(has("axe")) {
		parts = {{{{{55, 10}, {58, 10}, {58, 64}, {55, 64}}}, wood},
			{{{{58, 10}, {68, 6}, {68, 26}, {58, 22}}}, frost}};
	} else if(has("grasp") || has("touch")) {
		// Bare reaching claws.
		const std::uint32_t c = a.type == "frost" ? frost : 0xFF5A6E64;
		parts = {{{{{52, 40}, {56, 40}, {64, 52}, {61, 54}}, {{56, 40}, {60, 38}, {68, 46}, {66, 49}}}, c}};
	} else if(a.range == "ranged") {
		// A glowing orb of frost, spirit or anything else cast from the hand.
		parts = {{{disc(60, 30, 7)}, a.type == "frost" ? frost : spirit}, {{disc(60, 30, 3)}, 0xFFF8F8FF}};
	} else {
		parts = {{{{{55, 28}, {58, 28}, {58, 60}, {55, 60}}, disc(56.5, 26, 6)}, wood}};
	}
	for(const auto& [s, colour] : parts) {
		fill(pic, right ? s : mirrored(s), colour, lean);
	}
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
	for(std::size_t i = 0; i < u.attacks.size() && i < 2; ++i) {
		draw_weapon(pic, u.attacks[i], i == 0, lean);
	}
	// The sash across the waist in the shades team colouring replaces.
	const shape sash = {{{22, 41}, {50, 39}, {50, 49}, {22, 51}}};
	fill(pic, sash, female ? 0xFFF172AC : 0xFFEC008C, lean);
	if(female) {
		fill(pic, {disc(36, 8, 4)}, c.detail, lean);
	}
	// The badge on a light plate at the chest, upright whatever the pose: its letters one above the
	// other in the middle, so that the plate mirrored for a unit facing left is the same plate.
	fill(pic, {{{23, 22}, {49, 22}, {49, 39}, {23, 39}}}, 0xFFF0E6D2);
	for(std::size_t i = 0; i < u.figure.badge.size() && i < 2; ++i) {
		draw_letter(pic, u.figure.badge[i], 31, 23 + static_cast<int>(i) * 8, 2, 1, c.detail);
	}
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

/** The files of @a data's unit folder, in a fixed order: directory order differs between machines. */
std::vector<std::filesystem::path> unit_files(const std::filesystem::path& data)
{
	std::error_code ec;
	std::vector<std::filesystem::path> files;
	for(const auto& f : std::filesystem::directory_iterator(data / "units", ec)) {
		if(f.path().extension() == ".cfg") {
			files.push_back(f.path());
		}
	}
	std::sort(files.begin(), files.end());
	return files;
}

/** Takes from a type's [base_unit] what it does not name itself, then gives out the badges. */
void resolve(std::vector<unit_entry>& units)
{
	for(unit_entry& u : units) {
		const auto base = std::find_if(units.begin(), units.end(),
			[&u](const unit_entry& b) { return !u.base.empty() && b.id == u.base; });
		if(base != units.end()) {
			if(u.race.empty()) {
				u.race = base->race;
			}
			if(u.movement_type.empty()) {
				u.movement_type = base->movement_type;
			}
			if(u.attacks.empty()) {
				u.attacks = base->attacks;
			}
		}
	}
	assign_badges(units);
	for(unit_entry& u : units) {
		u.figure.id = u.id;
		u.figure.race = u.race;
		u.figure.movement_type = u.movement_type;
		u.figure.right_hand = u.attacks.size() > 0 ? u.attacks[0].name : "";
		u.figure.left_hand = u.attacks.size() > 1 ? u.attacks[1].name : "";
	}
}

} // namespace

std::vector<unit_figure> unit_figures(const std::filesystem::path& data)
{
	std::vector<unit_entry> units;
	std::vector<attack_entry> attacks;
	for(const auto& f : unit_files(data)) {
		read_units(f, units, attacks);
	}
	resolve(units);
	std::vector<unit_figure> figures;
	for(const unit_entry& u : units) {
		figures.push_back(u.figure);
	}
	return figures;
}

bool write_unit_pictures(const std::filesystem::path& data, const writer& write)
{
	std::vector<unit_entry> units;
	std::vector<attack_entry> attacks;
	for(const auto& f : unit_files(data)) {
		read_units(f, units, attacks);
	}
	resolve(units);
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
