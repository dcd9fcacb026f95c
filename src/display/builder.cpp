/*
 * Turns "terrain_graphics" rules into the background and foreground images of every hex. The
 * constructor stores the rules of both configs and the off-map rule, keyed by precedence, and
 * build_terrains then matches them against the map. A placed rule adds pointers to its images to
 * the tiles and sets flags that later tests read, so the order of the rules decides the result.
 * terrain_images_at picks the variants for a time of day on demand and caches them in the tile.
 * Tiles point into building_rules_, so a stored rule must stay in place while tiles refer to it.
 */
#include "display/builder.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/animation_clock.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>

namespace {

// Pixels: hexes of one column are 72 apart, neighbouring columns 54, and odd columns sit 36 lower.
constexpr int tile_size = 72;
constexpr int column_spacing = 54;
constexpr int half_tile = 36;
constexpr int default_frame_duration = 100;
/** Layer 0 images based this high or lower are drawn over units. */
constexpr int unit_base_y = 54;

// Marks a tile whose image lists are out of date, so that the next request builds them.
const std::string invalid_tod = "invalid_tod";

/**
 * Rule coordinates are kept within this bound: a hex further away fits no map
 * either way, and turning and placing rules then stays far from int overflow.
 */
constexpr int max_rule_offset = 1000000;

int saturate(long long v)
{
	return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// NaN fails the first comparison too and becomes 0. The bounds are tested before the cast because
// casting a double outside the int range is undefined. Fractions are cut towards zero.
int saturate(double v)
{
	return !(v < INT_MAX) ? (v != v ? 0 : INT_MAX) : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

std::string image_file(const std::string& name)
{
	return "terrain/" + name + ".png";
}

/** The first frame's file of an image text: up to the first ',' or ':'. */
std::string first_frame_file(const std::string& image_string)
{
	// "a:50,b:60" gives "a"; without a separator the whole text is returned.
	return image_string.substr(0, image_string.find_first_of(",:"));
}

// Rounds down where plain division rounds towards zero: -3 gives -2, not -1, and -4 gives -2.
int floor_div2(int v)
{
	return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

/** The code a one-character cell of a rule's map text reads as. */
t_translation::terrain_code cell_code(char c)
{
	// The character goes into the top byte of the base layer, so '*' becomes 0x2A000000. The
	// unsigned char step keeps a negative char from spreading its sign into the value.
	return t_translation::terrain_code(static_cast<t_translation::t_layer>(static_cast<unsigned char>(c)) << 24, 0);
}

/** 1 for every odd column, negative ones included. */
int parity(int x)
{
	// x % 2 would give -1 for -3; the bit test gives 1.
	return x & 1;
}

/** The map hex of the rule hex @a rel at @a origin (map_location::vector_sum, inline: the fit test's hot path). */
map_location rule_hex(const map_location& origin, const map_location& rel)
{
	// Odd columns sit half a hex lower, so an odd column step has to correct the row, depending on
	// where it starts. From (1,0) the step (1,0) leads to (2,1); from (0,0) the step (-1,0) leads
	// to (-1,-1).
	int y = origin.y + rel.y;
	if(parity(rel.x) == 1) {
		if(rel.x > 0 && parity(origin.x) == 1) {
			++y;
		} else if(rel.x < 0 && parity(origin.x) == 0) {
			--y;
		}
	}
	return map_location(origin.x + rel.x, y);
}

} // namespace

namespace {

int rule_coordinate(const std::string& text)
{
	return std::clamp(clamped_atoi(text.c_str()), -max_rule_offset, max_rule_offset);
}

} // namespace

// The result, 0 to 99, depends on nothing but the hex and the rule's index, so building again
// makes the same choices. Unsigned arithmetic lets the products wrap, where int would overflow.
unsigned terrain_builder::probability_hash(int x, int y, int rule_index)
{
	const unsigned a = (static_cast<unsigned>(x) + 92872973u) ^ 918273u;
	const unsigned b = (static_cast<unsigned>(y) + 1672517u) ^ 128123u;
	const unsigned c = (static_cast<unsigned>(rule_index) + 127390u) ^ 13923787u;
	const unsigned v = a * b * c + a * b + b * c + a * c + a + b + c;
	return (v * v) % 100u;
}

void replace_token(std::string& s, const std::string& token, const std::string& replacement)
{
	// An empty token is found at every position, so the loop below would never end.
	if(token.empty()) {
		ERR_LOG(lg::log_domain_engine) << "empty token in replace_token\n";
		return;
	}
	// The search goes on behind the inserted text, so a replacement that contains the token is not
	// expanded again: "a" to "aa" ends after one step.
	for(std::size_t pos = s.find(token); pos != std::string::npos; pos = s.find(token, pos + replacement.size())) {
		s.replace(pos, token.size(), replacement);
	}
}

// ---- images, tiles and the tile map

terrain_builder::image_variant::image_variant(const std::string& image_string_, const std::string& tod_)
	: image_string(image_string_), tod(tod_)
{
}

terrain_builder::hex_image::hex_image(int layer_, int base_x_, int base_y_, bool rule_wide_)
	: layer(layer_), base_x(base_x_), base_y(base_y_), rule_wide(rule_wide_)
{
}

void terrain_builder::tile::clear()
{
	flags.clear();
	ordered_images.clear();
	foreground.clear();
	background.clear();
	// Without this the next request for the same time of day would find the cache valid and return
	// the emptied lists.
	cached_tod = invalid_tod;
}

void terrain_builder::tile::cache_image(const std::string& tod, const hex_image& img)
{
	// A time of day without a variant of its own falls back to the entry under "", which
	// read_rule_images adds for every image.
	auto v = img.variants.find(tod);
	if(v == img.variants.end()) {
		v = img.variants.find("");
	}
	if(v == img.variants.end()) {
		return;
	}
	// Negative layers lie under units and positive ones over them; layer 0 is split by its base.
	// The default base_y of 36 puts an image in the background, 54 in the foreground. The lists
	// receive copies, so each tile runs its own animation.
	if(img.layer < 0 || (img.layer == 0 && img.base_y < unit_base_y)) {
		background.push_back(v->second.image);
	} else {
		foreground.push_back(v->second.image);
	}
}

void terrain_builder::tile::refresh_image_cache(const std::string& tod)
{
	foreground.clear();
	background.clear();
	// ordered_images is sorted by key, and both lists keep that order.
	for(const auto& entry : ordered_images) {
		cache_image(tod, *entry.second);
	}
}

// Two extra hexes on each side hold the border: a map of 30 by 20 gets 34 by 24 tiles. A size
// below -4 is raised to -4 and gives no tiles instead of a wrapped, huge count.
terrain_builder::tile_map::tile_map(int w, int h)
	: tiles_(static_cast<std::size_t>(std::max(w, -4) + 4) * static_cast<std::size_t>(std::max(h, -4) + 4))
	, w_(w)
	, h_(h)
{
}

void terrain_builder::tile_map::clear()
{
	for(tile& t : tiles_) {
		t.clear();
	}
}

// ---- the builder

terrain_builder::terrain_builder(const config& cfg, const config& level, const gamemap& map,
	const std::string& offmap_image)
	: map_(map), tile_map_(map.width(), map.height())
{
	// Parsing only stores rules; nothing is placed until build_terrains, which therefore has to
	// come last.
	parse_config(cfg);
	parse_config(level);
	add_off_map_image_rule(offmap_image);
	build_terrains();
}

const terrain_builder::imagelist* terrain_builder::terrain_images_at(const map_location& loc, const std::string& tod,
	int selector)
{
	if(!tile_map_.on_map(loc)) {
		return nullptr;
	}
	tile& t = tile_map_[loc];
	// The lists are built again only when the time of day differs from the last one asked for. A
	// pointer returned earlier then shows the new contents.
	if(tod != t.cached_tod) {
		t.refresh_image_cache(tod);
		t.cached_tod = tod;
	}
	const imagelist* list = selector == ADJACENT_BACKGROUND   ? &t.background
							: selector == ADJACENT_FOREGROUND ? &t.foreground
															  : nullptr;
	// An empty list is reported as null, as is an unknown selector, so a caller has one case to
	// test.
	return list == nullptr || list->empty() ? nullptr : list;
}

bool terrain_builder::advance_hex_animations(const map_location& loc)
{
	if(!tile_map_.on_map(loc)) {
		return false;
	}
	bool changed = false;
	tile& t = tile_map_[loc];
	for(imagelist* list : {&t.background, &t.foreground}) {
		for(animated<image::locator>& a : *list) {
			// The question comes before the draw time is updated, and the loop does not stop at
			// the first change, so all images of the hex move on together.
			changed = a.need_update() || changed;
			a.update_last_draw_time();
		}
	}
	return changed;
}

void terrain_builder::rebuild_terrain(const map_location& loc)
{
	if(!tile_map_.on_map(loc)) {
		return;
	}
	tile& t = tile_map_[loc];
	t.foreground.clear();
	t.background.clear();
	// Only the cached lists are replaced, by the terrain's symbol image; ordered_images and the
	// flags stay as the rules left them.
	const std::string file = image_file(map_.get_terrain_info(map_.get_terrain(loc)).symbol_image());
	animated<image::locator> img;
	img.add_frame(default_frame_duration, image::locator(file));
	img.start_animation(0, true);
	t.background.push_back(std::move(img));
}

void terrain_builder::rebuild_all()
{
	tile_map_.clear();
	// build_terrains appends to this index, so hexes left in it would be listed twice or under a
	// terrain they no longer have. The parsed rules are kept and used again.
	terrain_by_type_.clear();
	build_terrains();
}

// ---- reading rules

void terrain_builder::read_rule_images(rule_imagelist& images, const config& cfg, bool global, int dx, int dy)
{
	for(const config* img : cfg.get_children("image")) {
		const std::string name = (*img)["name"].str();
		const int layer = lexical_cast_default<int, translatable_string>((*img)["layer"], 0);
		// Without a "base" the image is based at the centre of its hex, even for a rule-wide
		// image.
		int basex = half_tile, basey = half_tile;
		const std::string base = (*img)["base"].str();
		if(!base.empty()) {
			const std::vector<std::string> parts = utils::split(base);
			if(parts.size() >= 2) {
				// A rule-wide base is given from the rule's origin and is changed here to count
				// from this hex. For hex (1,0), dx is 54 and dy 36, so "90,72" becomes 36,36. The
				// 64-bit difference cannot overflow before it is limited.
				basex = saturate(static_cast<long long>(clamped_atoi(parts[0].c_str())) - dx);
				basey = saturate(static_cast<long long>(clamped_atoi(parts[1].c_str())) - dy);
			} else {
				// A base with fewer than two parts counts as the point 0,0.
				basex = -dx;
				basey = -dy;
			}
		}
		images.emplace_back(layer, basex, basey, global);
		hex_image& added = images.back();
		added.variants.emplace("", image_variant(name, ""));
		for(const config* variant : img->get_children("variant")) {
			const std::string tod = (*variant)["tod"].str();
			added.variants.emplace(tod, image_variant((*variant)["name"].str(), tod));
		}
	}
}

void terrain_builder::add_constraint(constraint_set& constraints, const map_location& loc,
	const t_translation::terrain_match& type, const config& global_images)
{
	// A hex named several times, by the map text and by tiles, keeps one constraint that gathers
	// flags and images.
	auto it = constraints.find(loc);
	if(it == constraints.end()) {
		it = constraints.emplace(loc, hex_constraint(loc, t_translation::terrain_match())).first;
	}
	// An empty type does not wipe out a terrain set earlier; a later type that is not empty
	// replaces it.
	if(!type.terrain.empty()) {
		it->second.terrain = type;
	}
	// The offsets are the pixel position of this hex within the rule: (1,0) gives 54,36 and (2,1)
	// gives 108,72.
	read_rule_images(it->second.images, global_images, true, column_spacing * loc.x,
		tile_size * loc.y + half_tile * parity(loc.x));
}

void terrain_builder::add_constraint(constraint_set& constraints, const map_location& loc, const config& cfg,
	const config& global_images)
{
	const std::string type = cfg["type"].str();
	add_constraint(constraints, loc,
		type.empty() ? t_translation::terrain_match()
					 : t_translation::terrain_match(type, t_translation::WILDCARD_LAYER),
		global_images);
	// The call above has made sure that the entry exists.
	hex_constraint& constraint = constraints[loc];
	for(const std::string& f : utils::split(cfg["set_flag"].str())) {
		constraint.set_flag.push_back(f);
	}
	for(const std::string& f : utils::split(cfg["has_flag"].str())) {
		constraint.has_flag.push_back(f);
	}
	for(const std::string& f : utils::split(cfg["no_flag"].str())) {
		constraint.no_flag.push_back(f);
	}
	// Images of a tile are based on their own hex, hence no offset, and are not marked as
	// rule-wide.
	read_rule_images(constraint.images, cfg, false, 0, 0);
}

void terrain_builder::read_rule_map(const std::string& mapstring, building_rule& br, anchor_list& anchors,
	const config& global_images)
{
	const t_translation::terrain_map map = t_translation::read_builder_map(mapstring);
	if(map.empty()) {
		return;
	}
	// The first line is an odd-column line when its first cell is empty.
	const bool first_odd = map[0].empty() || map[0][0] == t_translation::terrain_code();
	int y = 0;
	for(std::size_t line = 0; line < map.size(); ++line) {
		// Lines alternate between even and odd columns. Cell k is column 2k on an even line and 2k
		// - 1 on an odd one, whose cell 0 is skipped: k = 2 gives column 4 or 3.
		const bool odd = (line % 2 == 0) == first_odd;
		for(std::size_t k = odd ? 1 : 0; k < map[line].size(); ++k) {
			const int x = odd ? static_cast<int>(2 * k - 1) : static_cast<int>(2 * k);
			const t_translation::terrain_code& code = map[line][k];
			const map_location loc(x, y);
			// Empty cells become anchors numbered -1 and cells with nothing but an overlay become
			// anchors of that number; "tile" entries refer to them by "pos". A '*' adds a
			// constraint at once, and a '.' adds nothing.
			if(code == t_translation::terrain_code()) {
				anchors.emplace(-1, loc);
			} else if(code.base == 0 && code.overlay != 0) {
				anchors.emplace(static_cast<int>(code.overlay), loc);
			} else if(code == cell_code('*')) {
				add_constraint(br.constraints, loc, t_translation::terrain_match(std::string("*")), global_images);
			} else if(code != cell_code('.')) {
				ERR_LOG(lg::log_domain_engine)
					<< "Invalid terrain (" << t_translation::write_terrain_code(code) << ") in builder map\n";
			}
		}
		// The row advances after odd lines alone, since odd columns lie half a hex below the even
		// ones of the same row.
		if(odd) {
			++y;
		}
	}
}

void terrain_builder::parse_config(const config& cfg)
{
	LOG_SCOPE(lg::log_domain_general, "terrain_builder::parse_config");
	for(const config* rule_cfg : cfg.get_children("terrain_graphics")) {
		const config& br_cfg = *rule_cfg;
		building_rule br;
		anchor_list anchors;

		if(!br_cfg["x"].empty() && !br_cfg["y"].empty()) {
			br.location = map_location(rule_coordinate(br_cfg["x"].str()), rule_coordinate(br_cfg["y"].str()));
		}
		// -1 stands for no probability, and rule_fits then skips the draw.
		br.probability = br_cfg["probability"].empty() ? -1 : clamped_atoi(br_cfg["probability"].str().c_str());
		br.precedence = br_cfg["precedence"].empty() ? 0 : clamped_atoi(br_cfg["precedence"].str().c_str());

		read_rule_map(br_cfg["map"].str(), br, anchors, br_cfg);

		for(const config* tile_cfg : br_cfg.get_children("tile")) {
			const config& tc = *tile_cfg;
			// Stands for "not given": the test below takes no negative coordinate, so a tile may
			// be placed by "pos" alone. A "loc" of two parts overrides "x" and "y".
			int x = -1000, y = -1000;
			if(!tc["x"].empty()) {
				x = rule_coordinate(tc["x"].str());
			}
			if(!tc["y"].empty()) {
				y = rule_coordinate(tc["y"].str());
			}
			if(!tc["loc"].empty()) {
				const std::vector<std::string> loc = utils::split(tc["loc"].str());
				if(loc.size() == 2) {
					x = rule_coordinate(loc[0]);
					y = rule_coordinate(loc[1]);
				}
			}
			if(x >= 0 && y >= 0) {
				add_constraint(br.constraints, map_location(x, y), tc, br_cfg);
			}
			if(!tc["pos"].empty()) {
				const int pos = clamped_atoi(tc["pos"].str().c_str());
				const auto range = anchors.equal_range(pos);
				if(range.first == range.second) {
					WRN_LOG(lg::log_domain_engine) << "Invalid anchor!\n";
					continue;
				}
				// One anchor number may stand at several hexes, and each of them gets the tile's
				// whole constraint.
				for(auto a = range.first; a != range.second; ++a) {
					add_constraint(br.constraints, a->second, tc, br_cfg);
				}
			}
		}

		// Taken whole: a rule-level "a,b" is the one flag name "a,b".
		const std::string global_set_flag = br_cfg["set_flag"].str();
		const std::string global_no_flag = br_cfg["no_flag"].str();
		const std::string global_has_flag = br_cfg["has_flag"].str();
		// Runs after all tiles are read, because it reaches only the hexes that already have a
		// constraint.
		for(auto& c : br.constraints) {
			if(!global_set_flag.empty()) {
				c.second.set_flag.push_back(global_set_flag);
			}
			if(!global_no_flag.empty()) {
				c.second.no_flag.push_back(global_no_flag);
			}
			if(!global_has_flag.empty()) {
				c.second.has_flag.push_back(global_has_flag);
			}
		}

		// br may be moved from here, so nothing may read it afterwards.
		store_rule(building_rules_, br, br_cfg["rotations"].str());
	}
}

void terrain_builder::add_off_map_image_rule(const std::string& image)
{
	config cfg;
	config& rule = cfg.add_child("terrain_graphics");
	// The hash stays below 100, so this passes for every hex. The "base" flag keeps the image off
	// hexes where an earlier rule has set that flag.
	rule["probability"] = std::string("100");
	rule["no_flag"] = std::string("base");
	rule["set_flag"] = std::string("base");
	config& t = rule.add_child("tile");
	t["x"] = std::string("0");
	t["y"] = std::string("0");
	t["type"] = t_translation::write_terrain_code(t_translation::OFF_MAP_CODE);
	config& img = t.add_child("image");
	img["layer"] = std::string("-1000");
	img["name"] = image;
	parse_config(cfg);
}

// ---- rotations

terrain_builder::hex_constraint terrain_builder::rotate_constraint(const hex_constraint& constraint, int angle)
{
	// One row per turn of 60 degrees: the first table turns hex coordinates, the second pixel
	// bases.
	static const int loc_matrix[6][4] = {{1, 0, 0, 1}, {1, 1, -1, 0}, {0, 1, -1, -1}, {-1, 0, 0, -1}, {-1, -1, 1, 0},
		{0, -1, 1, 1}};
	static const double base_matrix[6][4] = {{1, 0, 0, 1}, {0.5, -0.75, 1, 0.5}, {-0.5, -0.75, 1, -0.5}, {-1, 0, 0, -1},
		{-0.5, 0.75, -1, -0.5}, {0.5, 0.75, -1, 0.5}};
	const int a = angle % 6;
	const int* m = loc_matrix[a];
	const double* d = base_matrix[a];

	hex_constraint ret = constraint;
	const int x = constraint.loc.x, y = constraint.loc.y;
	// Removing half the column gives slanted axes on which a turn is a plain matrix product; the
	// floor below puts the half back. (0,1) turned once has v = 1, nx = -1 and row 1 - 1 = 0, so
	// the hex below becomes the lower left one, (-1,0).
	const int v = y - x / 2;
	const int nx = m[2] * v + m[3] * x;
	ret.loc = map_location(nx, m[0] * v + m[1] * x + floor_div2(nx));
	for(hex_image& img : ret.images) {
		// Bases turn around the hex centre, so 36,36 stays put. One turn takes 36,72 to 36 - 27 =
		// 9 and 36 + 18 = 54.
		const double dx = static_cast<double>(img.base_x) - half_tile;
		const double dy = static_cast<double>(img.base_y) - half_tile;
		img.base_x = saturate(d[0] * dx + d[1] * dy + half_tile);
		img.base_y = saturate(d[2] * dx + d[3] * dy + half_tile);
	}
	return ret;
}

void terrain_builder::replace_rule_tokens(building_rule& rule, const std::string& token, const std::string& replacement)
{
	for(auto& c : rule.constraints) {
		for(auto* flags : {&c.second.set_flag, &c.second.no_flag, &c.second.has_flag}) {
			for(std::string& f : *flags) {
				replace_token(f, token, replacement);
			}
		}
		for(hex_image& img : c.second.images) {
			for(auto& v : img.variants) {
				replace_token(v.second.image_string, token, replacement);
			}
		}
	}
}

terrain_builder::building_rule terrain_builder::make_rotated_rule(const building_rule& rule, int angle,
	const std::vector<std::string>& rot)
{
	building_rule ret;
	// The rule returned here has no constraints, so store_rule drops it.
	if(rot.size() != 6) {
		ERR_LOG(lg::log_domain_engine) << "invalid rotations\n";
		return ret;
	}
	ret.location = rule.location;
	ret.probability = rule.probability;
	ret.precedence = rule.precedence;

	std::vector<hex_constraint> turned;
	turned.reserve(rule.constraints.size());
	int minx = INT_MAX, miny2 = INT_MAX;
	for(const auto& c : rule.constraints) {
		turned.push_back(rotate_constraint(c.second, angle));
		const map_location& l = turned.back().loc;
		minx = std::min(minx, l.x);
		// Heights are counted in half hexes, so that odd columns, half a hex lower, compare
		// correctly with even ones.
		miny2 = std::min(miny2, parity(l.x) + 2 * l.y);
	}
	if(!turned.empty()) {
		if(miny2 % 2 == 0 && parity(minx) == 1 && minx > 0) {
			miny2 -= 2;
		}
		if(miny2 % 2 != 0 && parity(minx) == 1 && minx < 0) {
			miny2 += 2;
		}
		// Moves the turned rule so that its leftmost column is 0. The hexes (0,0) and (-1,0) have
		// minx -1 and miny2 0, the shift is (1,0), and they become (1,0) and (0,1), still
		// neighbours in the same direction.
		const map_location shift(-minx, -((miny2 - 1) / 2));
		for(hex_constraint& c : turned) {
			c.loc.vector_sum_assign(shift);
			ret.constraints.emplace(c.loc, std::move(c));
		}
	}

	for(int i = 0; i < 6; ++i) {
		// The names move round with the angle: at angle 2, "@R0" becomes entry 2 and "@R5" entry
		// 1.
		replace_rule_tokens(ret, "@R" + std::to_string(i), rot[static_cast<std::size_t>((i + angle) % 6)]);
	}
	return ret;
}

// ---- storing rules

bool terrain_builder::rule_images_exist(const building_rule& rule)
{
	if(rule.constraints.empty()) {
		return false;
	}
	for(const auto& c : rule.constraints) {
		for(const hex_image& img : c.second.images) {
			for(const auto& v : img.variants) {
				// One missing file rejects the whole rule. Only the first frame of each image is
				// looked up.
				if(!image::exists(image::locator(image_file(first_frame_file(v.second.image_string))))) {
					return false;
				}
			}
		}
	}
	return true;
}

void terrain_builder::prepare_rule_animations(building_rule& rule)
{
	for(auto& c : rule.constraints) {
		for(hex_image& img : c.second.images) {
			for(auto& v : img.variants) {
				std::vector<std::pair<int, image::locator>> frames;
				for(const std::string& frame : utils::split(v.second.image_string)) {
					const std::vector<std::string> parts = utils::split(frame, ':');
					if(parts.empty()) {
						continue;
					}
					// "a:50,b" gives a frame of 50 and one of the default 100.
					const int duration = parts.size() < 2 ? default_frame_duration : clamped_atoi(parts.back().c_str());
					const std::string file = image_file(parts.front());
					// A rule-wide image carries its hex in the locator, so this has to run after
					// rotation has settled the constraint's place.
					frames.emplace_back(duration,
						img.rule_wide ? image::locator(file, c.second.loc, "") : image::locator(file));
				}
				v.second.image = animated<image::locator>(frames, 0, false);
				v.second.image.start_animation(0, true);
			}
		}
	}
}

void terrain_builder::store_rule(rule_set& rules, building_rule& rule)
{
	if(!rule_images_exist(rule)) {
		return;
	}
	prepare_rule_animations(rule);
	for(auto& c : rule.constraints) {
		hex_constraint& h = c.second;
		for(auto [names, ids] : {std::pair{&h.set_flag, &h.set_ids}, std::pair{&h.no_flag, &h.no_ids},
				std::pair{&h.has_flag, &h.has_ids}}) {
			ids->clear();
			for(const std::string& f : *names) {
				// Equal names share one string in flag_names_, so tiles and rules can compare
				// addresses instead of text. This needs the strings to stay where they are while
				// the set grows.
				ids->push_back(&*flag_names_.insert(f).first);
			}
		}
	}
	// The caller's rule is moved from and must not be used again.
	rules.emplace(rule.precedence, std::move(rule));
}

void terrain_builder::store_rule(rule_set& rules, building_rule& rule, const std::string& rotations)
{
	if(rotations.empty()) {
		store_rule(rules, rule);
		return;
	}
	const std::vector<std::string> rot = utils::split(rotations);
	for(std::size_t angle = 0; angle < rot.size(); ++angle) {
		building_rule turned = make_rotated_rule(rule, static_cast<int>(angle), rot);
		store_rule(rules, turned);
	}
}

// ---- building

bool terrain_builder::rule_fits(const building_rule& rule, const map_location& origin, int rule_index,
	const hex_constraint* chosen) const
{
	if(rule.has_location() && rule.location != origin) {
		return false;
	}
	// A probability of 30 accepts the hash values 0 to 30.
	if(rule.probability != -1
		&& probability_hash(origin.x, origin.y, rule_index) > static_cast<unsigned>(rule.probability)) {
		return false;
	}
	for(const auto& c : rule.constraints) {
		const map_location loc = rule_hex(origin, c.first);
		if(!tile_map_.on_map(loc)) {
			return false;
		}
		// The chosen hex was found through its terrain, so that match is not repeated.
		if(&c.second != chosen && !c.second.terrain.is_empty
			&& !t_translation::terrain_matches(codes_[tile_map_.index(loc)], c.second.terrain)) {
			return false;
		}
		const tile& t = tile_map_[loc];
		// Flags come from rules placed before, and from this same rule at earlier origins.
		for(const std::string* f : c.second.no_ids) {
			if(t.flags.has(f)) {
				return false;
			}
		}
		for(const std::string* f : c.second.has_ids) {
			if(!t.flags.has(f)) {
				return false;
			}
		}
	}
	return true;
}

void terrain_builder::place_rule(const building_rule& rule, const map_location& origin)
{
	for(const auto& c : rule.constraints) {
		const map_location loc = rule_hex(origin, c.first);
		// Reached only by rules with a fixed location, as rule_fits has tested every hex of the
		// others.
		if(!tile_map_.on_map(loc)) {
			return;
		}
		tile& t = tile_map_[loc];
		for(const hex_image& img : c.second.images) {
			const long long key = image_key(img);
			// The new image goes behind those with an equal key, so among equals the order of
			// placing is kept.
			const auto at = std::upper_bound(t.ordered_images.begin(), t.ordered_images.end(), key,
				[](long long k, const std::pair<long long, const hex_image*>& e) { return k < e.first; });
			t.ordered_images.emplace(at, key, &img);
		}
		for(const std::string* f : c.second.set_ids) {
			t.flags.insert(f);
		}
	}
}

void terrain_builder::build_terrains()
{
	LOG_SCOPE(lg::log_domain_general, "terrain_builder::build_terrains");
	// A copy of the terrain, border included, which rule_fits reads by index for every hex it
	// tests.
	codes_.resize(tile_map_.size());
	for(int x = -2; x <= map_.width() + 1; ++x) {
		for(int y = -2; y <= map_.height() + 1; ++y) {
			const map_location loc(x, y);
			codes_[tile_map_.index(loc)] = map_.get_terrain(loc);
		}
	}
	// The last column and row are left out: rules reach them only through other hexes.
	std::vector<map_location>* last = nullptr;
	t_translation::terrain_code last_code;
	for(int x = -2; x <= map_.width(); ++x) {
		for(int y = -2; y <= map_.height(); ++y) {
			const map_location loc(x, y);
			const t_translation::terrain_code& code = codes_[tile_map_.index(loc)];
			// Neighbours often share a terrain, so the last list is reused without a lookup. The
			// pointer must survive the adding of new codes to the index.
			if(last == nullptr || code != last_code) {
				last = &terrain_by_type_[code];
				last_code = code;
			}
			last->push_back(loc);
		}
	}

	int rule_index = 0;
	std::vector<const terrain_index::value_type*> codes, best_codes;
	for(const auto& entry : building_rules_) {
		const building_rule& rule = entry.second;
		// Such a rule goes straight to its place and takes no index, so it does not shift the
		// probability draws of the rules after it.
		if(rule.has_location()) {
			place_rule(rule, rule.location);
			continue;
		}

		// Start from the rule hex with the fewest candidate map hexes.
		std::size_t best = SIZE_MAX;
		const hex_constraint* chosen = nullptr;
		best_codes.clear();
		for(const auto& c : rule.constraints) {
			codes.clear();
			std::size_t sum = 0;
			bool given_up = false;
			for(const auto& indexed : terrain_by_type_) {
				if(c.second.terrain.is_empty || t_translation::terrain_matches(indexed.first, c.second.terrain)) {
					sum += indexed.second.size();
					codes.push_back(&indexed);
					// A hex that cannot beat the best so far is abandoned early. With 900
					// candidates for one hex and 12 for another, 12 origins are tested instead of
					// 900; on a tie the earlier hex stays.
					if(sum >= best) {
						given_up = true;
						break;
					}
				}
			}
			if(given_up) {
				continue;
			}
			chosen = &c.second;
			best = sum;
			best_codes.swap(codes);
			// No terrain on the map suits this hex, so the rule fits nowhere; best_codes is empty
			// and the loops below do nothing.
			if(sum == 0) {
				break;
			}
		}

		if(chosen != nullptr) {
			for(const terrain_index::value_type* indexed : best_codes) {
				for(const map_location& loc : indexed->second) {
					// The origin that puts the chosen rule hex on loc. It may lie outside the map
					// itself, as rule_fits checks the rule's hexes.
					const map_location origin = loc.vector_difference(chosen->loc);
					// Testing and placing must alternate: the flags set by one placement can
					// forbid the next, which keeps copies of a rule from overlapping.
					if(rule_fits(rule, origin, rule_index, chosen)) {
						place_rule(rule, origin);
					}
				}
			}
		}
		++rule_index;
	}
}
