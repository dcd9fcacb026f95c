// Builds a random map as text. default_map_generator turns its settings into parameters and calls
// default_generate_map, up to ten times while the result is empty; that runs one generation
// object. The object works on a grid three times the map's width and height, so that rivers, roads
// and hills can cross the map's edge, and cuts out the middle at the end. Its steps run in a fixed
// order and share its grids and name tables. Random choices come from current_map_random(), so the
// seed and the order of draws together decide the map.
#define GETTEXT_DOMAIN "korvane-lib"

#include "mapgen/mapgen.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/language.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "serialization/interpolate.hpp"
#include "units/race.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace t = t_translation;

#define LOG_NG INF_LOG(lg::log_domain_engine)

namespace {

map_random* installed_random = nullptr;

unsigned draw(unsigned n)
{
	return current_map_random().draw(n);
}

/** The C library's atoi, but saturating instead of undefined on overflow. */
int read_int(const config& cfg, const char* key)
{
	const std::string& s = cfg[key].str();
	// Leading digits count and the rest is dropped: "12abc" reads as 12, while an empty value or
	// plain text reads as 0.
	const long v = std::strtol(s.c_str(), nullptr, 10);
	if(v > INT_MAX) {
		return INT_MAX;
	}
	if(v < INT_MIN) {
		return INT_MIN;
	}
	return static_cast<int>(v);
}

int read_bound(const config& cfg, const char* key, int def)
{
	return lexical_cast_default<int, const std::string&>(cfg[key].str(), def);
}

bool is_water(const t::terrain_code& c)
{
	return c == t::SHALLOW_WATER_CODE || c == t::DEEP_WATER_CODE;
}

bool on_grid(const t::terrain_map& terrain, const map_location& loc)
{
	return loc.x >= 0 && loc.y >= 0 && static_cast<std::size_t>(loc.x) < terrain.size()
		   && static_cast<std::size_t>(loc.y) < terrain[loc.x].size();
}

std::uint32_t clock_seed()
{
	static std::uint32_t calls = 0;
	return static_cast<std::uint32_t>(lg::wall_time()) ^ (lg::get_ticks() * 2654435761u) ^ (++calls * 40503u);
}

/** A tile passes when it lies on the grid and its terrain is one of the castle's. */
class castle_terrain_check
{
public:
	castle_terrain_check(const t::terrain_map& map, const t::terrain_list& terrains) : map_(map), terrains_(terrains) {}
	bool operator()(int x, int y) const
	{
		const map_location loc(x, y);
		if(!on_grid(map_, loc)) {
			return false;
		}
		return std::find(terrains_.begin(), terrains_.end(), map_[x][y]) != terrains_.end();
	}

private:
	// A copy, so the check goes on judging the terrain as it was when the object was built,
	// whatever is written later.
	t::terrain_map map_;
	t::terrain_list terrains_;
};

} // namespace

// River tracing shuffles river_order_ in place, so without the reset here a map would depend on
// the maps made before it and not on its seed alone.
void map_random::set_seed(std::uint32_t seed)
{
	seed_ = seed;
	state_ = seed;
	drawn_ = false;
	for(int i = 0; i < 6; ++i) {
		river_order_[i] = i;
	}
}

int map_random::next()
{
	// splitmix64: every bit well mixed, so small moduli (rand() mod 2) stay fair.
	drawn_ = true;
	std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	z ^= z >> 31;
	return static_cast<int>(z >> 33);
}

// Puts a generator in front of the process-wide one. It is not owned and must outlive the scope.
// Scopes may nest, each restoring what it found, so they must end in the reverse order of their
// making.
map_random_scope::map_random_scope(map_random& generator) : previous_(installed_random)
{
	installed_random = &generator;
}

map_random_scope::~map_random_scope()
{
	installed_random = previous_;
}

map_random& current_map_random()
{
	if(installed_random != nullptr) {
		return *installed_random;
	}
	static map_random process_random = [] {
		map_random r(clock_seed());
		LOG_NG << "map generator seeded with " << r.seed() << "\n";
		return r;
	}();
	return process_random;
}

map_random& reseeded_map_random(const char* what)
{
	// Each generation starts from a seed of its own, logged, so that it can be made again.
	map_random& random = current_map_random();
	// A seed nothing has been drawn from is used as it stands, so the first generation after
	// set_seed runs on that very seed; later ones take the next draw as theirs.
	if(random.drawn()) {
		random.set_seed(static_cast<std::uint32_t>(random.next()));
	}
	LOG_NG << what << " seed " << random.seed() << "\n";
	return random;
}

height_rule::height_rule(const config& cfg)
	: height(read_bound(cfg, "height", 0))
	, terrain(cfg["terrain"].empty() ? t::GRASS_CODE : t::read_terrain_code(cfg["terrain"].str()))
{
}

// The default bounds lie far outside the 0 to 1000 that build_height_map yields, so a missing
// bound excludes nothing. Without a "to" there is no target, and convert_terrain skips the rule.
convert_rule::convert_rule(const config& cfg)
	: min_temperature(read_bound(cfg, "min_temperature", -100000))
	, max_temperature(read_bound(cfg, "max_temperature", 100000))
	, min_height(read_bound(cfg, "min_height", -100000))
	, max_height(read_bound(cfg, "max_height", 100000))
	, from(t::read_list(cfg["from"].str()))
	, to(cfg["to"].empty() ? t::terrain_code() : t::read_terrain_code(cfg["to"].str()))
	, has_to(!cfg["to"].empty())
{
}

// Piles up random round hills, with hollows around an island, and scales the sum to 0 to 1000. The
// temperature grid is made the same way.
height_map build_height_map(std::size_t width, std::size_t height, std::size_t iterations, int hill_size,
	std::size_t island_size, std::size_t island_off_centre)
{
	height_map res(width, std::vector<int>(height, 0));
	if(width == 0 || height == 0) {
		return res;
	}
	// Hill size 0 has no radius to draw from (a missing "temperature_size" gives it).
	const unsigned hills = static_cast<unsigned>(std::max(hill_size, 1));
	const int w = static_cast<int>(width);
	const int h = static_cast<int>(height);
	const int island = static_cast<int>(island_size);
	const int off = static_cast<int>(island_off_centre);

	int cx = w / 2;
	int cy = h / 2;
	LOG_NG << "off-centering...\n";
	// The direction is drawn only when there is an offset. Shifts towards smaller x or y stop at
	// 0; the others may pass the edge, as each hill is clipped to the grid below.
	if(off != 0) {
		switch(draw(4)) {
		case 0:
			cx += off;
			break;
		case 1:
			cy += off;
			break;
		case 2:
			cx = cx < off ? 0 : cx - off;
			break;
		default:
			cy = cy < off ? 0 : cy - off;
			break;
		}
	}

	for(std::size_t i = 0; i != iterations; ++i) {
		int x1, y1;
		bool is_valley = false;
		if(island > 0) {
			x1 = cx - island + static_cast<int>(draw(2 * island));
			y1 = cy - island + static_cast<int>(draw(2 * island));
			const double dx = x1 - cx, dy = y1 - cy;
			// Centres fall in a square around (cx, cy), and its corners lie farther out than
			// island. Those become hollows, which keeps the land round: with island 20, an offset
			// of (-18, -18) is 25 away and digs instead of raising.
			is_valley = static_cast<int>(std::sqrt(dx * dx + dy * dy)) > island;
		} else {
			x1 = static_cast<int>(draw(w));
			y1 = static_cast<int>(draw(h));
		}
		const int radius = static_cast<int>(draw(hills)) + 1;
		const int xend = std::min(x1 + radius, w);
		const int yend = std::min(y1 + radius, h);
		for(int x = std::max(x1 - radius, 0); x < xend; ++x) {
			for(int y = std::max(y1 - radius, 0); y < yend; ++y) {
				const double dx = x - x1, dy = y - y1;
				// The shape is a cone: with radius 5 the centre rises by 5, a tile 2 away by 3, a
				// tile 5 away not at all.
				const int rise = radius - static_cast<int>(std::sqrt(dx * dx + dy * dy));
				if(rise <= 0) {
					continue;
				}
				int& cell = res[x][y];
				if(is_valley) {
					cell = rise > cell ? 0 : cell - rise;
				} else {
					cell = static_cast<int>(std::min<long long>(static_cast<long long>(cell) + rise, INT_MAX));
				}
			}
		}
	}

	int lowest = 100000, highest = 0;
	for(const auto& col : res) {
		for(int v : col) {
			lowest = std::min(lowest, v);
			highest = std::max(highest, v);
		}
	}
	const long long range = static_cast<long long>(highest) - lowest;
	for(auto& col : res) {
		for(int& v : col) {
			// Multiplying before dividing keeps the precision, and needs 64 bits. From lowest 20
			// to highest 220, a cell of 70 becomes 50 * 1000 / 200 = 250. On a flat grid range and
			// d are both 0, and every cell becomes 0.
			const long long d = (static_cast<long long>(v) - lowest) * 1000;
			v = static_cast<int>(range != 0 ? d / range : d);
		}
	}
	return res;
}

// Floods the tile, then each of its four grid neighbours with a chance of lake_fall_off percent,
// halved at each step. From 100 the chances go 50, 25, 12, 6, 3, 1, 0, so a lake reaches at most 7
// tiles from its start and the recursion ends. At 0 or less only the start is flooded.
bool spread_lake(t::terrain_map& terrain, int x, int y, int lake_fall_off, std::set<map_location>& touched)
{
	// At 100 and above every step spreads all four ways: work grows fourfold per doubling.
	lake_fall_off = std::min(lake_fall_off, 100);
	const map_location loc(x, y);
	if(!on_grid(terrain, loc)) {
		return false;
	}
	terrain[x][y] = t::SHALLOW_WATER_CODE;
	touched.insert(loc);
	const map_location next[4] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
	for(const map_location& n : next) {
		if(static_cast<int>(draw(100)) < lake_fall_off) {
			spread_lake(terrain, n.x, n.y, lake_fall_off / 2, touched);
		}
	}
	return true;
}

// Searches depth first for a way to water or off the grid, and writes the terrain only once one is
// found. On success river holds the new water tiles, without the water it ran into; it stays empty
// if the start was itself water or off the grid, so callers must test for that.
bool trace_river(const height_map& heights, t::terrain_map& terrain, int x, int y, std::vector<map_location>& river,
	std::set<map_location>& seen, int river_uphill)
{
	struct frame
	{
		map_location adj[6];
		int next;
	};
	// Grows and shrinks together with river, so river.back() is the tile of the top frame. Being
	// explicit, it keeps long rivers off the call stack.
	std::vector<frame> stack;
	std::array<int, 6>& order = current_map_random().river_order();

	// Entering a tile: 1 completes the river, 0 refuses the tile, -1 pushed it.
	const auto enter = [&](const map_location& loc) {
		if(!on_grid(terrain, loc)) {
			return 1;
		}
		if(!river.empty()) {
			const map_location& last = river.back();
			// With river_uphill 10 and a last height of 200, a tile of 210 is let in and 211
			// refused. A refused tile does not go into seen, so the river may still enter it from
			// a higher neighbour.
			if(static_cast<long long>(heights[loc.x][loc.y])
				> static_cast<long long>(heights[last.x][last.y]) + river_uphill) {
				return 0;
			}
		}
		if(is_water(terrain[loc.x][loc.y])) {
			return 1;
		}
		frame f;
		hex_neighbours(loc, f.adj);
		f.next = 0;
		// Elements 4 and 5 keep their places: each river step shuffles only the first four.
		for(int i = 1; i <= 3; ++i) {
			std::swap(order[i], order[draw(i + 1)]);
		}
		// A tile stays in seen after the search backs out of it, so each is entered at most once.
		seen.insert(loc);
		river.push_back(loc);
		stack.push_back(f);
		return -1;
	};

	int result = enter(map_location(x, y));
	while(result == -1) {
		frame& top = stack.back();
		if(top.next == 6) {
			river.pop_back();
			stack.pop_back();
			if(stack.empty()) {
				result = 0;
			}
			continue;
		}
		// The order is read afresh at every try: deeper steps shuffle it meanwhile.
		const map_location n = top.adj[order[top.next++]];
		if(seen.count(n) != 0) {
			continue;
		}
		// This may grow the stack and move its frames, so top must not be used afterwards; n is a
		// copy.
		const int r = enter(n);
		if(r == 1) {
			result = 1;
		}
	}
	if(result == 0) {
		return false;
	}
	LOG_NG << "generating river...\n";
	for(const map_location& loc : river) {
		terrain[loc.x][loc.y] = t::SHALLOW_WATER_CODE;
	}
	LOG_NG << "done generating river\n";
	return true;
}

// The keep comes first and a castle of size n takes the first n entries, so their order decides
// the shape. None is more than 2 away in x or y, which the margins in place_castles allow for.
const std::array<map_location, 14> castle_offsets{{{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 1},
	{-2, 1}, {-2, 0}, {-2, -1}, {-1, -2}, {0, -2}, {1, -2}}};

road_path_calculator::road_path_calculator(const t::terrain_map& terrain, const config& cfg, int windiness)
	: calls_(0), map_(terrain), cfg_(cfg), windiness_(std::max(windiness, 1)), seed_(current_map_random().next())
{
}

double road_path_calculator::cost(const map_location&, const map_location& loc, const double, const bool) const
{
	++calls_;
	if(!on_grid(map_, loc)) {
		return getNoPathValue();
	}
	unsigned windiness = 1;
	if(windiness_ > 1) {
		const std::uint32_t a = (static_cast<std::uint32_t>(loc.y) + 1672517u) ^ 128123u;
		const std::uint32_t b = (static_cast<std::uint32_t>(loc.x) + 92872973u) ^ 918273u;
		const std::uint32_t c = a + static_cast<std::uint32_t>(seed_) + (a + 1) * b;
		const std::uint32_t v = c * c;
		// Gives a factor from 1 to windiness_ that depends only on position and seed, so a tile's
		// cost does not change during a search. With windiness_ 5 the largest remainder is 684,
		// and 684 / 137 + 1 = 5.
		windiness = static_cast<unsigned>((v % (137ull * static_cast<unsigned>(windiness_))) / 137) + 1;
	}
	const t::terrain_code& c = map_[loc.x][loc.y];
	// The cache is keyed by terrain and not by position, so the windiness factor must stay out of
	// the stored value.
	const auto cached = cache_.find(c);
	if(cached != cache_.end()) {
		return windiness * cached->second;
	}
	double res = getNoPathValue();
	if(const config* child = cfg_.find_child("road_cost", "terrain", t::write_terrain_code(c))) {
		res = std::atof(child->get_attribute("cost").c_str());
		// A cost the route search cannot order (not a number, or below nothing) blocks the tile.
		if(!(res >= 0.0)) {
			res = getNoPathValue();
		}
	}
	cache_.emplace(c, res);
	return windiness * res;
}

// Sides 0 and 1 are the first and last row, 2 and 3 the first and last column. Neither w nor h may
// be 0.
map_location random_edge_point(std::size_t w, std::size_t h)
{
	const unsigned side = draw(4);
	if(side < 2) {
		const int x = static_cast<int>(draw(static_cast<unsigned>(w)));
		return map_location(x, side == 0 ? 0 : static_cast<int>(h) - 1);
	}
	const int y = static_cast<int>(draw(static_cast<unsigned>(h)));
	return map_location(side == 2 ? 0 : static_cast<int>(w) - 1, y);
}

// Fills one of the key's templates, picked at random, with a generated name. The bare name also
// goes to base_name, which lets a village be named after its river or lake. Without templates the
// result is empty and neither output is touched.
std::string make_place_name(const unit_race& name_generator, const std::string& key, std::string* base_name,
	utils::string_map* additional_symbols)
{
	const std::vector<std::string> templates = utils::split(language::lookup_string(key).str());
	if(templates.empty()) {
		return "";
	}
	const std::string& chosen = templates[draw(static_cast<unsigned>(templates.size()))];
	LOG_NG << "calling name generator...\n";
	const std::string name = name_generator.generate_name(unit_race::MALE);
	LOG_NG << "name generator returned '" << name << "'\n";
	if(base_name != nullptr) {
		*base_name = name;
	}
	LOG_NG << "assigned base name..\n";
	utils::string_map table;
	if(additional_symbols == nullptr) {
		additional_symbols = &table;
	}
	LOG_NG << "got additional symbols\n";
	(*additional_symbols)["name"] = name;
	LOG_NG << "interpolation variables into '" << chosen << "'\n";
	return utils::expand_variables_from_map(chosen, *additional_symbols);
}

// Grows the two sides in turn: for 10 tiles it goes 1x2, 2x2, 2x3, 3x3 and stops at 3x4. Both
// sides are at least 1 even for 0, so loops stepping by them advance.
std::pair<std::size_t, std::size_t> village_cell_size(std::size_t tiles_per_village)
{
	std::size_t xs = 1, ys = 1;
	while(xs * ys < tiles_per_village) {
		if(xs < ys) {
			++xs;
		} else {
			++ys;
		}
	}
	return {xs, ys};
}

void label_river(const std::vector<map_location>& river, const std::string& name, const std::string& base_name,
	const map_location& origin, place_labels* labels, std::map<map_location, std::string>& river_names)
{
	for(std::size_t i = 0; i != river.size(); ++i) {
		const map_location m(river[i].x - origin.x, river[i].y - origin.y);
		// Labels go on the tiles at 10, 30, 50 and so on; a river of 10 tiles or fewer shows no
		// name. The base name is recorded for every tile.
		if(i % 20 == 10 && labels != nullptr) {
			labels->emplace(m, name);
		}
		river_names.emplace(m, base_name);
	}
}

void label_lake(const map_location& start, const std::set<map_location>& tiles, const std::string& name,
	std::string base_name, const map_location& origin, place_labels& labels, std::set<map_location>& lake_tiles,
	std::map<map_location, std::string>& lake_names)
{
	const auto to_map = [&](const map_location& w) { return map_location(w.x - origin.x, w.y - origin.y); };
	bool merged = false;
	for(const map_location& t : tiles) {
		// tiles is a set, so a hit here comes from an earlier lake, not from this one. If there
		// are several, the last one met gives the name.
		if(lake_tiles.count(t) != 0) {
			// Run into an earlier lake: that one's name goes on.
			merged = true;
			const auto earlier = lake_names.find(to_map(t));
			if(earlier != lake_names.end()) {
				base_name = earlier->second;
			}
		}
		lake_tiles.insert(t);
	}
	if(!merged) {
		labels[to_map(start)] = name;
	}
	for(const map_location& t : tiles) {
		lake_names.emplace(to_map(t), base_name);
	}
}

void lay_road(t::terrain_map& terrain, const std::vector<map_location>& steps, const config& cfg,
	const std::string& road_name, const unit_race& naming, place_labels* labels, const map_location& origin,
	std::set<map_location>& bridges)
{
	const auto to_map = [&](const map_location& w) { return map_location(w.x - origin.x, w.y - origin.y); };
	bool on_bridge = false;
	int name_count = 0;
	for(std::size_t s = 0; s != steps.size(); ++s) {
		const map_location& step = steps[s];
		if(!on_grid(terrain, step)) {
			continue;
		}
		t::terrain_code& tile = terrain[step.x][step.y];
		const config* child = cfg.find_child("road_cost", "terrain", t::write_terrain_code(tile));
		if(child == nullptr) {
			continue;
		}
		bool ordinary = true;
		const std::string& bridge_codes = child->get_attribute("convert_to_bridge").str();
		if(!bridge_codes.empty()) {
			if(s == 0 || s + 1 == steps.size()) {
				continue;
			}
			map_location adj[6];
			hex_neighbours(step, adj);
			const map_location &prev = steps[s - 1], &next = steps[s + 1];
			int direction = -1;
			for(int d = 0; d < 3; ++d) {
				// The bridge is straight only if the road enters and leaves by neighbours three
				// places apart in adj, in either order. The lower of the two indexes picks the
				// bridge code.
				if((prev == adj[d] && next == adj[d + 3]) || (prev == adj[d + 3] && next == adj[d])) {
					direction = d;
				}
			}
			// A bridge is named once, at its first tile; on_bridge holds until a road tile without
			// bridge codes resets it.
			if(labels != nullptr && !on_bridge) {
				labels->emplace(to_map(step), make_place_name(naming, "bridge_name"));
				bridges.insert(to_map(step));
				on_bridge = true;
			}
			// A road that turns on the water crosses it as an ordinary road tile.
			if(direction != -1) {
				ordinary = false;
				const std::vector<std::string> codes = utils::split(bridge_codes);
				if(static_cast<std::size_t>(direction) < codes.size()) {
					tile = t::read_terrain_code(codes[direction]);
				}
			}
		} else {
			on_bridge = false;
		}
		if(!ordinary) {
			continue;
		}
		const std::string& convert_to = child->get_attribute("convert_to").str();
		if(convert_to.empty()) {
			continue;
		}
		const t::terrain_code target = t::read_terrain_code(convert_to);
		if(labels != nullptr && tile != target) {
			++name_count;
			if(name_count == 21 && !on_bridge) {
				labels->emplace(to_map(step), road_name);
				name_count = 0;
			}
		}
		tile = target;
	}
}

namespace {

/** One call of default_generate_map: its grids, rules, names and castles. */
class generation
{
public:
	// W_ and H_ are computed from width_ and height_, and naming_ from naming_cfg_, so the members
	// must stay declared in this order. cfg is held by reference and must outlive the object.
	generation(std::size_t width, std::size_t height, place_labels* labels, const config& cfg)
		: width_(static_cast<int>(width))
		, height_(static_cast<int>(height))
		, W_(3 * width_)
		, H_(3 * height_)
		, labels_(labels)
		, cfg_(cfg)
		, naming_cfg_(cfg.child("naming") != nullptr ? *cfg.child("naming") : config())
		, naming_(naming_cfg_)
		, ticks_(lg::get_ticks())
	{
	}

	std::string run(std::size_t island_size, std::size_t island_off_centre, std::size_t iterations,
		std::size_t hill_size, std::size_t max_lakes, std::size_t nvillages, std::size_t castle_size,
		std::size_t nplayers, bool roads_between_castles);

private:
	// On a 40 by 40 map grid tile (45, 50) becomes (5, 10). Tiles outside the middle give negative
	// positions or ones past the map's size.
	map_location to_map(const map_location& w) const { return map_location(w.x - width_, w.y - height_); }
	void log_ticks()
	{
		const std::uint32_t now = lg::get_ticks();
		LOG_NG << (now - ticks_) << "\n";
		ticks_ = now;
	}

	void place_terrain();
	void lakes_and_rivers(std::size_t max_lakes);
	void name_river(const std::vector<map_location>& river);
	void name_lake(const map_location& start, const std::set<map_location>& tiles);
	void convert_terrain();
	bool place_castles(std::size_t nplayers);
	void place_roads(bool roads_between_castles);
	void write_castles(std::size_t castle_size);
	void place_villages(std::size_t nvillages);
	void name_village(const map_location& best, const unit_race& village_naming);
	std::string map_text() const;

	const int width_, height_, W_, H_;
	place_labels* labels_;
	const config& cfg_;
	const config naming_cfg_;
	const unit_race naming_;
	std::uint32_t ticks_;

	height_map heights_;
	height_map temperatures_;
	t::terrain_map terrain_;

	std::vector<map_location> castles_;
	std::set<map_location> failed_locations_;
	// Holds map positions, like the keys of the two name tables below; castles_, failed_locations_
	// and lake_tiles_ hold grid positions.
	std::set<map_location> bridges_;
	std::map<map_location, std::string> river_names_, lake_names_;
	std::set<map_location> lake_tiles_;
	std::set<std::string> used_village_names_;
};

void generation::place_terrain()
{
	t::terrain_code flatland = t::GRASS_CODE;
	if(!cfg_["default_flatland"].empty()) {
		flatland = t::read_terrain_code(cfg_["default_flatland"].str());
	}
	std::vector<height_rule> rules;
	for(const config* h : cfg_.get_children("height")) {
		rules.emplace_back(*h);
	}
	terrain_.assign(W_, std::vector<t::terrain_code>(H_, flatland));
	for(int x = 0; x < W_; ++x) {
		for(int y = 0; y < H_; ++y) {
			for(const height_rule& r : rules) {
				// The first rule at or below the tile's height wins, so the config must list them
				// from high to low: with 900 before 500, a height of 600 gets the second. A tile
				// no rule fits stays flatland.
				if(r.height <= heights_[x][y]) {
					terrain_[x][y] = r.terrain;
					break;
				}
			}
		}
	}
}

void generation::lakes_and_rivers(std::size_t max_lakes)
{
	if(max_lakes == 0) {
		return;
	}
	const std::size_t nlakes = draw(static_cast<unsigned>(std::min<std::size_t>(max_lakes, UINT_MAX)));
	for(std::size_t lake = 0; lake != nlakes; ++lake) {
		// Looks up to 100 times for a start above min_lake_height. The first one found settles
		// this lake, even if no river comes of it; if none is found the lake is dropped.
		for(int tries = 0; tries != 100; ++tries) {
			const int x = static_cast<int>(draw(W_));
			const int y = static_cast<int>(draw(H_));
			if(heights_[x][y] <= read_int(cfg_, "min_lake_height")) {
				continue;
			}
			std::vector<map_location> river;
			std::set<map_location> seen;
			// The river has to come before the lake: spread_lake turns the start into water, and
			// trace_river would then stop at once with an empty river.
			const bool made = trace_river(heights_, terrain_, x, y, river, seen, read_int(cfg_, "river_frequency"));
			if(made && !river.empty() && labels_ != nullptr) {
				name_river(river);
			}
			LOG_NG << "generating lake...\n";
			std::set<map_location> tiles;
			if(spread_lake(terrain_, x, y, read_int(cfg_, "lake_size"), tiles) && labels_ != nullptr) {
				name_lake(map_location(x, y), tiles);
			}
			break;
		}
	}
}

void generation::name_river(const std::vector<map_location>& river)
{
	LOG_NG << "generating name for river...\n";
	std::string base;
	const std::string name = make_place_name(naming_, "river_name", &base);
	LOG_NG << "named river '" << name << "'\n";
	label_river(river, name, base, map_location(width_, height_), labels_, river_names_);
	LOG_NG << "put down river name...\n";
}

void generation::name_lake(const map_location& start, const std::set<map_location>& tiles)
{
	std::string base;
	const std::string name = make_place_name(naming_, "lake_name", &base);
	label_lake(start, tiles, name, base, map_location(width_, height_), *labels_, lake_tiles_, lake_names_);
}

void generation::convert_terrain()
{
	std::vector<convert_rule> rules;
	for(const config* c : cfg_.get_children("convert")) {
		rules.emplace_back(*c);
	}
	LOG_NG << "created terrain converters\n";
	log_ticks();
	for(int x = 0; x < W_; ++x) {
		for(int y = 0; y < H_; ++y) {
			const int h = heights_[x][y];
			const int temp = temperatures_[x][y];
			t::terrain_code& c = terrain_[x][y];
			for(const convert_rule& r : rules) {
				if(r.has_to && h >= r.min_height && h <= r.max_height && temp >= r.min_temperature
					&& temp <= r.max_temperature && std::find(r.from.begin(), r.from.end(), c) != r.from.end()) {
					c = r.to;
					break;
				}
			}
		}
	}
}

// Gives each player the best-ranked tile left, so later castles take account of earlier ones. Only
// positions are chosen here; write_castles lays the tiles. False makes run return an empty map,
// which default_map_generator answers with another attempt.
bool generation::place_castles(std::size_t nplayers)
{
	LOG_NG << "placing castles...\n";
	const config* castle_cfg = cfg_.child("castle");
	if(castle_cfg == nullptr) {
		LOG_NG << "Could not find castle configuration\n";
		return false;
	}
	const castle_terrain_check passes(terrain_, t::read_list((*castle_cfg)["valid_terrain"].str()));
	// The upper limits are exclusive: for width 40, x runs from 43 to 75, which is map columns 3
	// to 35. A side of 7 or less leaves no tile to choose.
	const int min_x = width_ + 3, max_x = 2 * width_ - 4;
	const int min_y = height_ + 3, max_y = 2 * height_ - 4;

	for(std::size_t player = 0; player != nplayers; ++player) {
		LOG_NG << "placing castle for " << player << "\n";
		LOG_SCOPE(lg::log_domain_general, "placing castle");
		const int min_distance = read_int(*castle_cfg, "min_distance");
		map_location best_loc;
		int best_ranking = 0;
		for(int x = min_x; x < max_x; ++x) {
			for(int y = min_y; y < max_y; ++y) {
				const map_location loc(x, y);
				// A tile ruled out for one player stays out for the next: castles are only added
				// and the terrain does not change meanwhile.
				if(failed_locations_.count(loc) != 0) {
					continue;
				}
				int ranking = 0;
				bool rejected = false;
				int lowest = 1000, average = 0;
				if(!castles_.empty()) {
					long long total = 0;
					for(const map_location& c : castles_) {
						const unsigned d = hex_distance(loc, c);
						if(d <= 5) {
							rejected = true;
							break;
						}
						if(d < static_cast<unsigned>(min_distance)) {
							rejected = true;
							ranking = -1;
							break;
						}
						lowest = std::min(lowest, static_cast<int>(d));
						total += d;
					}
					average = static_cast<int>(total / static_cast<long long>(castles_.size()));
				}
				for(int dx = -1; !rejected && dx <= 1; ++dx) {
					for(int dy = -1; !rejected && dy <= 1; ++dy) {
						rejected = !passes(x + dx, y + dy);
					}
				}
				if(!rejected) {
					const int x_edge = std::min(x - min_x, max_x - x);
					const int y_edge = std::min(y - min_y, max_y - y);
					// Tiles near the border rank higher: with min_distance 10 and edges 2 and 5
					// this is 20 - 2 - 2 - 5 = 11. Far from other castles is better too: distances
					// 12 and 20 add 10 * 16 + 10 * 12 = 280.
					const long long border =
						2LL * min_distance - std::min(x_edge, y_edge) - static_cast<long long>(x_edge) - y_edge;
					long long r = 2 * border + 10LL * average + 10LL * lowest;
					// The 11 by 11 square below adds at most 121, so a tile that could not reach
					// the best even then skips the costly count.
					if(r + 121 >= best_ranking) {
						for(int xx = x - 5; xx <= x + 5; ++xx) {
							for(int yy = y - 5; yy <= y + 5; ++yy) {
								r += passes(xx, yy) ? 1 : 0;
							}
						}
					}
					ranking = static_cast<int>(std::clamp<long long>(r, INT_MIN, INT_MAX));
				}
				if(ranking <= 0) {
					failed_locations_.insert(loc);
				}
				if(ranking > best_ranking) {
					best_ranking = ranking;
					best_loc = loc;
				}
			}
		}
		if(best_ranking == 0) {
			ERR_LOG(lg::log_domain_engine) << "No castle location found, aborting.\n";
			return false;
		}
		castles_.push_back(best_loc);
		failed_locations_.insert(best_loc);
	}
	return true;
}

void generation::place_roads(bool roads_between_castles)
{
	// A negative count would wrap to some four billion attempts.
	std::size_t nroads = static_cast<std::size_t>(std::max(read_int(cfg_, "roads"), 0));
	const std::size_t ncastles = castles_.size();
	if(roads_between_castles) {
		nroads += ncastles * ncastles;
	}
	const int windiness = read_int(cfg_, "road_windiness");
	road_path_calculator calc(terrain_, cfg_, windiness < 2 ? 1 : windiness);

	for(std::size_t road = 0; road != nroads; ++road) {
		LOG_SCOPE(lg::log_domain_general, "creating road");
		// Shifts the edge points to the ring just outside the map: for width 40, 0 to 41 becomes
		// 39 to 80. Both ends are drawn even in rounds that join castles or are skipped, and
		// removing a draw would change everything after it.
		const map_location ring(width_ - 1, height_ - 1);
		map_location src = random_edge_point(width_ + 2, height_ + 2);
		src = map_location(src.x + ring.x, src.y + ring.y);
		map_location dst = random_edge_point(width_ + 2, height_ + 2);
		dst = map_location(dst.x + ring.x, dst.y + ring.y);

		if(roads_between_castles && road < ncastles * ncastles) {
			// The first ncastles squared rounds stand for pairs, and i < j keeps one of each: for
			// 3 castles, rounds 1, 2 and 5 join 0-1, 0-2 and 1-2.
			const std::size_t i = road / ncastles, j = road % ncastles;
			if(i >= j) {
				continue;
			}
			src = castles_[i];
			dst = castles_[j];
		} else if(src.x == dst.x || src.y == dst.y) {
			continue;
		}
		if(calc.cost(src, src, 0.0, true) >= 1000.0 || calc.cost(src, dst, 0.0, true) >= 1000.0) {
			continue;
		}
		const paths::route rt = a_star_search(src, dst, 10000.0, &calc, W_, H_);
		const std::string road_name = make_place_name(naming_, "road_name");

		lay_road(terrain_, rt.steps, cfg_, road_name, naming_, labels_, map_location(width_, height_), bridges_);
		LOG_NG << "looked at " << calc.calls() << " locations\n";
	}
}

// Runs after the roads, so that none overwrites a castle, and removes labels that earlier steps
// left on its tiles. The margins in place_castles keep every offset on the grid, so no check is
// made here.
void generation::write_castles(std::size_t castle_size)
{
	for(const map_location& keep : castles_) {
		terrain_[keep.x][keep.y] = t::KEEP_CODE;
		if(labels_ != nullptr) {
			labels_->erase(to_map(keep));
		}
		for(std::size_t j = 1; j < castle_size; ++j) {
			const map_location c(keep.x + castle_offsets[j].x, keep.y + castle_offsets[j].y);
			terrain_[c.x][c.y] = t::CASTLE_CODE;
			if(labels_ != nullptr) {
				labels_->erase(to_map(c));
			}
		}
	}
	LOG_NG << "placed castles\n";
	log_ticks();
}

// Divides the whole grid into cells and tries for one village in each, keeping those inside the
// map. The number asked for therefore sets a density and not an exact count.
void generation::place_villages(std::size_t nvillages)
{
	if(nvillages == 0) {
		return;
	}
	const config village_naming_cfg =
		cfg_.child("village_naming") != nullptr ? *cfg_.child("village_naming") : config();
	const unit_race village_naming(village_naming_cfg);
	const bool name_villages = labels_ != nullptr && !village_naming_cfg.empty();

	// A ninth of the grid is the map itself: 40 by 40 tiles with 40 villages makes 1600 / 40 = 40
	// tiles each, in cells of 6 by 7.
	const auto [xs, ys] = village_cell_size((static_cast<std::size_t>(W_) * H_ / 9) / nvillages);

	// The [village] child and the parsed "adjacent_liked" of each terrain, looked up once.
	struct village_kind
	{
		const config* cfg;
		unsigned rating;
		t::terrain_list liked;
	};
	std::map<t::terrain_code, village_kind> kinds;
	const auto kind_of = [&](const t::terrain_code& c) -> const village_kind& {
		auto it = kinds.find(c);
		if(it == kinds.end()) {
			village_kind k{cfg_.find_child("village", "terrain", t::write_terrain_code(c)), 0, {}};
			if(k.cfg != nullptr) {
				k.rating = static_cast<unsigned>(read_int(*k.cfg, "rating"));
				k.liked = t::read_list((*k.cfg)["adjacent_liked"].str());
			}
			it = kinds.emplace(c, k).first;
		}
		return it->second;
	};

	for(std::size_t vx = 0; vx < static_cast<std::size_t>(W_); vx += xs) {
		LOG_NG << "village at " << vx << "\n";
		for(std::size_t vy = draw(static_cast<unsigned>(ys)); vy < static_cast<std::size_t>(H_); vy += ys) {
			const int cx = static_cast<int>(vx) - 1 + static_cast<int>(draw(3));
			const int cy = static_cast<int>(vy) - 1 + static_cast<int>(draw(3));
			std::set<map_location> candidates;
			get_tiles_radius(map_location(cx, cy), 2, candidates);
			map_location best;
			unsigned best_rating = 0;
			const village_kind* best_kind = nullptr;
			for(const map_location& c : candidates) {
				if(!on_grid(terrain_, c)) {
					continue;
				}
				// This reference, and best_kind after it, stays valid while kinds grows, because
				// std::map does not move its elements.
				const village_kind& kind = kind_of(terrain_[c.x][c.y]);
				if(kind.cfg == nullptr) {
					continue;
				}
				unsigned rating = kind.rating;
				map_location adj[6];
				hex_neighbours(c, adj);
				for(const map_location& a : adj) {
					if(on_grid(terrain_, a)) {
						// Adds a point for each liked neighbour: a rating of 3 with two of them
						// becomes 5. A code listed twice counts twice.
						rating +=
							static_cast<unsigned>(std::count(kind.liked.begin(), kind.liked.end(), terrain_[a.x][a.y]));
					}
				}
				if(rating > best_rating) {
					best_rating = rating;
					best = c;
					best_kind = &kind;
				}
			}
			// The map's bounds are tested only after the choice, so a cell whose best tile lies
			// outside the map gets no village.
			if(best_kind == nullptr || best.x < width_ || best.x >= 2 * width_ || best.y < height_
				|| best.y >= 2 * height_) {
				continue;
			}
			const std::string& convert_to = best_kind->cfg->get_attribute("convert_to").str();
			if(convert_to.empty()) {
				continue;
			}
			terrain_[best.x][best.y] = t::read_terrain_code(convert_to);
			if(name_villages) {
				name_village(best, village_naming);
			}
		}
	}
	LOG_NG << "placed villages\n";
	log_ticks();
}

void generation::name_village(const map_location& best, const unit_race& village_naming)
{
	const map_location m = to_map(best);
	std::string kind = "village_name";
	utils::string_map symbols;
	int grass = 0, forest = 0, hill = 0, mountain = 0;
	bool by_water = false;
	map_location adj[6];
	hex_neighbours(m, adj);
	// The first neighbour with a river or lake decides, the river winning if a tile has both. The
	// terrain counts matter only when no neighbour has either.
	for(const map_location& n : adj) {
		const auto river = river_names_.find(n);
		if(river != river_names_.end()) {
			symbols["river"] = river->second;
			kind = bridges_.count(m) != 0 ? "village_name_river_bridge" : "village_name_river";
			by_water = true;
			break;
		}
		const auto lake = lake_names_.find(n);
		if(lake != lake_names_.end()) {
			symbols["lake"] = lake->second;
			kind = "village_name_lake";
			by_water = true;
			break;
		}
		const map_location w(n.x + width_, n.y + height_);
		if(!on_grid(terrain_, w)) {
			continue;
		}
		const t::terrain_code& c = terrain_[w.x][w.y];
		if(c == t::GRASS_CODE) {
			++grass;
		} else if(c == t::FOREST_CODE) {
			++forest;
		} else if(c == t::HILL_CODE) {
			++hill;
		} else if(c == t::MOUNTAIN_CODE) {
			++mountain;
		}
	}
	if(!by_water) {
		// The order of these tests matters: two forests and a mountain give a forest name, one
		// forest and a mountain give a mountain name.
		if(grass == 6) {
			kind = "village_name_grassland";
		} else if(forest > 1) {
			kind = "village_name_forest";
		} else if(mountain > 0) {
			kind = "village_name_mountain";
		} else if(hill > 1) {
			kind = "village_name_hill";
		}
	}
	std::string name;
	// After 30 names that are all taken the last one is used although it repeats. The symbols are
	// copied because make_place_name writes into them.
	for(int attempt = 0; attempt != 30; ++attempt) {
		utils::string_map vars = symbols;
		name = make_place_name(village_naming, kind, nullptr, &vars);
		if(used_village_names_.count(name) == 0) {
			break;
		}
	}
	used_village_names_.insert(name);
	labels_->emplace(m, name);
}

std::string generation::map_text() const
{
	t::terrain_map out(width_ + 2, std::vector<t::terrain_code>(height_ + 2));
	for(int x = 0; x < width_ + 2; ++x) {
		for(int y = 0; y < height_ + 2; ++y) {
			out[x][y] = terrain_[x + width_ - 1][y + height_ - 1];
		}
	}
	t::starting_positions starts;
	for(std::size_t i = 0; i != castles_.size(); ++i) {
		// Positions count from the border: for width 40 a keep at grid x 43 is written as 4, which
		// is map column 3. Players are numbered from 1 in order of placing.
		starts[static_cast<int>(i) + 1] = t::coordinate{castles_[i].x - (width_ - 1), castles_[i].y - (height_ - 1)};
	}
	return gamemap::default_map_header + t::write_game_map(out, starts);
}

std::string generation::run(std::size_t island_size, std::size_t island_off_centre, std::size_t iterations,
	std::size_t hill_size, std::size_t max_lakes, std::size_t nvillages, std::size_t castle_size, std::size_t nplayers,
	bool roads_between_castles)
{
	LOG_NG << "generating height map...\n";
	heights_ = build_height_map(W_, H_, iterations, static_cast<int>(std::min<std::size_t>(hill_size, INT_MAX)),
		island_size, island_off_centre);
	LOG_NG << "done generating height map...\n";
	log_ticks();

	place_terrain();
	LOG_NG << "placed land forms\n";
	log_ticks();

	lakes_and_rivers(max_lakes);
	LOG_NG << "done generating rivers...\n";
	log_ticks();

	// Scales the setting to the grid's area: a 40 by 40 map has 120 * 120 = 14400 grid cells and
	// gets the configured number, 80 by 40 gets twice that.
	const std::size_t temperature_iterations = static_cast<std::uint32_t>(read_int(cfg_, "temperature_iterations"))
											   * static_cast<std::uint32_t>(W_) * static_cast<std::uint32_t>(H_)
											   / 14400u;
	temperatures_ = build_height_map(W_, H_, temperature_iterations, read_int(cfg_, "temperature_size"), 0, 0);
	LOG_NG << "generated temperature map...\n";
	log_ticks();

	convert_terrain();
	LOG_NG << "placing villages...\n";
	log_ticks();

	if(!place_castles(nplayers)) {
		return "";
	}
	LOG_NG << "placing roads...\n";
	log_ticks();
	place_roads(roads_between_castles);
	write_castles(castle_size);

	place_villages(nvillages);
	return map_text();
}

} // namespace

// Makes one attempt and returns an empty string if it fails. With labels null no river, lake,
// bridge or village names are drawn, so one seed can give different maps with and without labels.
std::string default_generate_map(std::size_t width, std::size_t height, std::size_t island_size,
	std::size_t island_off_centre, std::size_t iterations, std::size_t hill_size, std::size_t max_lakes,
	std::size_t nvillages, std::size_t castle_size, std::size_t nplayers, bool roads_between_castles,
	place_labels* labels, const config& cfg)
{
	LOG_SCOPE(lg::log_domain_general, "map generation");
	// Shifting by an even width keeps odd columns odd between grid and map positions. name_village
	// relies on it: it takes neighbours by map position and reads their terrain by grid position.
	if(width % 2 != 0) {
		kvl_exception("is_even(width)", "src/mapgen", __LINE__, "default_generate_map",
			_("Random maps with an odd width aren't supported."));
	}
	reseeded_map_random("map generator");

	if(width == 0 || height == 0 || width > 1000 || height > 1000) {
		WRN_LOG(lg::log_domain_engine) << "random map size " << width << "x" << height << " refused\n";
		return "";
	}
	// The castle shape has 14 tiles; the map reader takes starting positions 1 to 9.
	if(castle_size < 1 || castle_size > castle_offsets.size()) {
		const std::size_t clamped = std::clamp<std::size_t>(castle_size, 1, castle_offsets.size());
		WRN_LOG(lg::log_domain_engine) << "castle size " << castle_size << " read as " << clamped << "\n";
		castle_size = clamped;
	}
	if(nplayers > 9) {
		WRN_LOG(lg::log_domain_engine) << nplayers << " players read as 9\n";
		nplayers = 9;
	}
	generation gen(width, height, labels, cfg);
	return gen.run(island_size, island_off_centre, iterations, hill_size, max_lakes, nvillages, castle_size, nplayers,
		roads_between_castles);
}

#define DBG_NG DBG_LOG(lg::log_domain_engine)

default_map_generator::default_map_generator(const config* cfg)
	: default_width_(40)
	, default_height_(40)
	, width_(40)
	, height_(40)
	, island_size_(0)
	, iterations_(1000)
	, hill_size_(10)
	, max_lakes_(20)
	, nvillages_(25)
	, castle_size_(9)
	, nplayers_(2)
	, link_castles_(true)
{
	// Only positive numbers replace the defaults; a missing, unreadable, zero or negative value
	// leaves them as they are.
	if(cfg != nullptr) {
		cfg_ = *cfg;
		const std::pair<const char*, int*> keys[] = {{"map_width", &width_}, {"map_height", &height_},
			{"iterations", &iterations_}, {"hill_size", &hill_size_}, {"max_lakes", &max_lakes_},
			{"villages", &nvillages_}, {"castle_size", &castle_size_}, {"players", &nplayers_},
			{"island_size", &island_size_}};
		for(const auto& [key, setting] : keys) {
			const int value = read_int(*cfg, key);
			if(value > 0) {
				*setting = value;
			}
		}
		// The landform formulas go negative past 10, and an unsigned negative island is no island.
		if(island_size_ > 10) {
			WRN_LOG(lg::log_domain_engine) << "island size " << island_size_ << " read as 10\n";
			island_size_ = 10;
		}
	}
	// Copied after the config is read: this is the size the iterations setting refers to, and
	// generate_map scales from it.
	default_width_ = width_;
	default_height_ = height_;
}

std::string default_map_generator::landform_name(int island_size)
{
	return island_size == 0 ? _("Inland") : island_size < 5 ? _("Coastal") : _("Island");
}

std::string default_map_generator::generate_attempt(const default_map_parameters& p, place_labels* labels,
	const config& cfg)
{
	return default_generate_map(p.width, p.height, p.island_size, p.island_off_centre, p.iterations, p.hill_size,
		p.max_lakes, p.nvillages, p.castle_size, p.nplayers, p.roads_between_castles, labels, cfg);
}

std::string default_map_generator::generate_map(place_labels* labels)
{
	// The algorithm needs an even width; the setting keeps it, so the dialog shows what was made.
	if(width_ % 2 != 0) {
		++width_;
	}
	// Unsigned 32-bit arithmetic throughout, as the settings have always been turned into parameters.
	const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
	default_map_parameters p;
	p.width = u(width_);
	p.height = u(height_);
	// Keeps the number of hills per area steady: 1000 iterations set for 40 by 40 become 1000 * 40
	// * 80 / 1600 = 2000 at 80 by 40.
	std::uint32_t iterations = u(iterations_) * u(height_) * u(width_) / (u(default_width_) * u(default_height_));
	std::uint32_t max_lakes = u(max_lakes_);
	const std::uint32_t s = u(island_size_);
	if(island_size_ > 4) {
		iterations /= 10;
		max_lakes /= 9;
		// The larger the setting, the smaller the island: for width 40, 5 gives 20 * 100 / 100 =
		// 20 and 10 gives 20 * 50 / 100 = 10.
		p.island_size = (u(width_) / 2) * ((500 - 50 * s) / 5 + 50) / 100;
	} else if(island_size_ > 0) {
		DBG_NG << "coastal...\n";
		p.island_size = 2 * u(width_) * ((200 - 40 * s) / 5 + 40) / 100;
		p.island_off_centre = std::min(u(width_), u(height_));
		DBG_NG << "calculated coastal params...\n";
	}
	p.iterations = iterations;
	p.max_lakes = max_lakes;
	p.hill_size = u(hill_size_);
	// The setting is a number per 1000 tiles: 25 on a 40 by 40 map gives 40000 / 1000 = 40
	// villages.
	p.nvillages = static_cast<std::uint32_t>(u(width_) * u(nvillages_) * u(height_) / 1000);
	p.castle_size = u(castle_size_);
	p.nplayers = u(nplayers_);
	p.roads_between_castles = link_castles_;

	std::string map;
	// A repeat with the same parameters can still succeed, because default_generate_map takes a
	// new seed once the last attempt has drawn from the old one.
	for(int attempt = 0; attempt != 10 && map.empty(); ++attempt) {
		map = generate_attempt(p, labels, cfg_);
	}
	return map;
}

std::string default_map_generator::create_map(const std::vector<std::string>&)
{
	return generate_map(nullptr);
}

config default_map_generator::create_scenario(const std::vector<std::string>&)
{
	DBG_NG << "creating scenario...\n";
	const config* scenario = cfg_.child("scenario");
	config res = scenario != nullptr ? *scenario : config();
	DBG_NG << "got scenario data...\n";

	place_labels labels;
	DBG_NG << "generating map...\n";
	// Replaces any map_data copied from [scenario]. The loop below depends on this call having
	// run: it fills labels and may raise width_ to an even number.
	res["map_data"] = generate_map(&labels);
	DBG_NG << "done generating map..\n";

	for(const auto& [loc, text] : labels) {
		// Rivers, lakes and roads continue outside the map and can leave labels there, which are
		// dropped here.
		if(loc.valid(width_, height_)) {
			config& label = res.add_child("label");
			label["text"] = text;
			loc.write(label);
		}
	}
	return res;
}
