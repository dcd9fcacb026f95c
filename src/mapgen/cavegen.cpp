/*
 * Turns a configuration node into a scenario in passes over shared members: generate_chambers
 * fills chambers_ and passages_, place_chamber carves the chambers and adds their items to res_,
 * and place_passage then digs the links. The grid map_ starts as solid wall, and later changes go
 * through set_terrain, which guards the edge and protects keeps and castles. Sizes and flips are
 * fixed at construction, while create_scenario resets the rest on each call. The draws form one
 * sequence, so adding, dropping or reordering one changes what a given seed yields.
 */
#include "mapgen/cavegen.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "mapgen/mapgen.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <utility>

namespace t = t_translation;

#define LOG_NG INF_LOG(lg::log_domain_engine)
#define WRN_NG WRN_LOG(lg::log_domain_engine)

namespace {

/** The C library's atoi, saturating instead of undefined on overflow. */
int read_int(const std::string& s)
{
	// Text without a leading number reads as 0; the clamp matters where long is wider than int.
	const long v = std::strtol(s.c_str(), nullptr, 10);
	return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

int read_int(const config& cfg, const char* key)
{
	return read_int(cfg[key].str());
}

/** The C library's atof in the "C" locale, whatever the program's locale: 0 when no number leads. */
double read_double(const std::string& s)
{
	// std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
	std::size_t i = s.find_first_not_of(" \t\n\r\f\v");
	if(i == std::string::npos) {
		return 0;
	}
	if(s[i] == '+') {
		++i;
	}
	double v = 0;
	const std::from_chars_result r = std::from_chars(s.data() + i, s.data() + s.size(), v);
	// A number out of double's range also reads as 0.
	return r.ec == std::errc() ? v : 0;
}

unsigned draw(unsigned n)
{
	return current_map_random().draw(n);
}

/** The largest playable side: what the default algorithm takes too. */
constexpr int max_side = 1000;

int playable_side(const config& cfg, const char* key)
{
	const int v = read_int(cfg, key);
	if(v < 0 || v > max_side) {
		const int clamped = std::clamp(v, 0, max_side);
		WRN_NG << "cave " << key << " " << v << " read as " << clamped << "\n";
		return clamped;
	}
	return v;
}

const config& no_configuration()
{
	// Static, because cfg_ keeps its address for the generator's whole life.
	static const config empty;
	return empty;
}

} // namespace

cave_map_generator::cave_map_generator(const config* cfg)
	: wall_(t::CAVE_WALL_CODE)
	, clear_(t::CAVE_CODE)
	, village_(t::CAVE_VILLAGE_CODE)
	, castle_(t::CAVE_CASTLE_CODE)
	, keep_(t::CAVE_KEEP_CODE)
	, cfg_(cfg != nullptr ? cfg : &no_configuration())
	, width_(0)
	, height_(0)
	, village_density_(0)
	, flipx_(false)
	, flipy_(false)
{
	// The default border of 1 on each side.
	width_ = playable_side(*cfg_, "map_width") + 2;
	// The sizes count the border ring: a map_height of 40 gives 42 rows, 0 to 41.
	height_ = playable_side(*cfg_, "map_height") + 2;
	village_density_ = read_int(*cfg_, "village_density");

	// The flips and every scenario of this generator follow from this seed.
	reseeded_map_random("cave generator");
	// Draws run from 0 to 99, so a chance of 0 never flips and 100 always does. Both draws are
	// made whatever the chances are.
	const int r = static_cast<int>(draw(100));
	const int chance = read_int(*cfg_, "flipx_chance");
	flipx_ = r < chance;
	LOG_NG << "flipx: " << r << " < " << chance << " = " << (flipx_ ? "true" : "false") << "\n";
	flipy_ = static_cast<int>(draw(100)) < read_int(*cfg_, "flipy_chance");
}

std::string cave_map_generator::create_map(const std::vector<std::string>& args)
{
	// Builds a whole scenario for its map alone, so it advances the random sequence just as
	// create_scenario does.
	return create_scenario(args)["map_data"].str();
}

config cave_map_generator::create_scenario(const std::vector<std::string>&)
{
	map_.assign(static_cast<std::size_t>(width_), t::terrain_map::value_type(static_cast<std::size_t>(height_), wall_));
	chambers_.clear();
	passages_.clear();
	chamber_ids_.clear();
	starting_positions_.clear();
	res_.clear();

	// Copied first, so that generated items join the children from the settings and map_data
	// replaces any value given there.
	if(const config* settings = cfg_->child("settings")) {
		res_ = *settings;
	}

	LOG_NG << "creating scenario....\n";
	// Chambers are placed before passages, so the path search sees them as open ground, and
	// passages cannot cut through their castles.
	generate_chambers();

	LOG_NG << "placing chambers...\n";
	for(const chamber& c : chambers_) {
		place_chamber(c);
	}

	LOG_NG << "placing passages...\n";
	for(const passage& p : passages_) {
		place_passage(p);
	}

	LOG_NG << "outputting map....\n";
	// Must follow the placing of chambers, which fills starting_positions_.
	res_["map_data"] = "usage=map\nborder_size=1\n\n" + t::write_game_map(map_, starting_positions_);

	LOG_NG << "returning result...\n";
	return res_;
}

bool cave_map_generator::on_board(const map_location& loc) const
{
	// With a map_width of 40, width_ is 42 and x may be 1 to 39.
	return loc.x > 0 && loc.y > 0 && loc.x < width_ - 2 && loc.y < height_ - 2;
}

int cave_map_generator::random_coordinate(const std::string& range, int size, const char* axis)
{
	int lower = 0, upper = size;
	if(!range.empty()) {
		const std::vector<std::string> parts = utils::split(range, '-');
		if(!parts.empty()) {
			// Numbers in the text count from 1 and include both ends: "5-10" gives lower 4 and
			// upper 10, so the result is 4 to 9. A single "7" always gives 6.
			lower = read_int(parts.front()) - 1;
			upper = read_int(parts.back());
		}
	}
	// A range reaching off the grid, or holding no column or row, would put the centre where no
	// passage can reach it; it is brought into the grid instead.
	const int clamped_lower = std::clamp(lower, 0, size - 1);
	const int clamped_upper = std::clamp(upper, 0, size);
	if(clamped_lower != lower || clamped_upper != upper || clamped_upper <= clamped_lower) {
		WRN_NG << "cave chamber " << axis << " range '" << range << "' outside the grid of " << size << ", read as "
			   << clamped_lower + 1 << "-" << std::max(clamped_upper, clamped_lower + 1) << "\n";
	}
	// A reversed range such as "10-5" ends here with 9, and no draw is spent.
	if(clamped_upper <= clamped_lower) {
		return clamped_lower;
	}
	return clamped_lower + static_cast<int>(draw(static_cast<unsigned>(clamped_upper - clamped_lower)));
}

void cave_map_generator::generate_chambers()
{
	for(const config* ch : cfg_->get_children("chamber")) {
		const config& cfg = *ch;
		const std::string& chance = cfg["chance"].str();
		// The chance is that of being left out: 30 drops the chamber on draws 0 to 29. A dropped
		// chamber registers no id and adds no passages, so passages leading to it are dropped too.
		if(!chance.empty() && static_cast<int>(draw(100)) < read_int(chance)) {
			continue;
		}

		chamber new_chamber;
		int x = random_coordinate(cfg["x"].str(), width_, "x");
		if(flipx_) {
			// Mirrors within the full grid: with width_ 42, column 4 becomes 37.
			x = width_ - 1 - x;
		}
		int y = random_coordinate(cfg["y"].str(), height_, "y");
		if(flipy_) {
			y = height_ - 1 - y;
		}
		new_chamber.center = map_location(x, y);

		const std::string& size = cfg["size"].str();
		const std::string& jagged = cfg["jagged"].str();
		build_chamber(new_chamber.center, new_chamber.locs, size.empty() ? 3 : read_int(size),
			jagged.empty() ? 0 : read_int(jagged));
		new_chamber.items = cfg.child("items");

		const std::string& id = cfg["id"].str();
		if(!id.empty()) {
			// The index this chamber takes at the push below; an index stays valid while the
			// vector grows. A repeated id leads to the latest chamber.
			chamber_ids_[id] = chambers_.size();
		}
		chambers_.push_back(new_chamber);

		for(const config* p : cfg.get_children("passage")) {
			const auto dst = chamber_ids_.find((*p)["destination"].str());
			// Only chambers read so far, this one included, can be found, so a passage belongs in
			// the later of its two chambers.
			if(dst == chamber_ids_.end()) {
				continue;
			}
			passages_.emplace_back(new_chamber.center, chambers_[dst->second].center, *p);
		}
	}
}

void cave_map_generator::build_chamber(const map_location& loc, std::set<map_location>& locs, int size, int jagged)
{
	// Depth first, each neighbour's whole growth before the next neighbour's draw, on a stack of
	// our own: an area as large as the grid would otherwise nest a call per hex.
	struct frame
	{
		map_location loc;
		int size;
		int next_dir;
	};
	// A hex already taken is not entered again, even with more size left, so the order of
	// neighbours shapes the area. Size 1 is the starting hex alone.
	const auto enters = [&](const map_location& at, int at_size) {
		return at_size != 0 && locs.count(at) == 0 && on_board(at);
	};
	if(!enters(loc, size)) {
		return;
	}
	locs.insert(loc);
	std::vector<frame> stack{{loc, size, 0}};
	while(!stack.empty()) {
		frame& top = stack.back();
		if(top.next_dir == 6) {
			stack.pop_back();
			continue;
		}
		map_location adj[6];
		hex_neighbours(top.loc, adj);
		// The direction is advanced and the hex copied before the push below, which may reallocate
		// the stack and leave top dangling.
		const map_location next = adj[top.next_dir++];
		const int next_size = top.size - 1;
		// The draw stands first so that each neighbour costs one, even when it cannot be entered.
		if(static_cast<int>(draw(100)) < 100 - jagged && enters(next, next_size)) {
			locs.insert(next);
			stack.push_back({next, next_size, 0});
		}
	}
}

void cave_map_generator::set_terrain(const map_location& loc, const t::terrain_code& t)
{
	if(!on_board(loc)) {
		return;
	}
	t::terrain_code terrain = t;
	// Village density is per thousand: 25 makes about one open hex in forty a village. Other
	// terrains spend no draw.
	if(terrain == clear_ && static_cast<int>(draw(1000)) < village_density_) {
		terrain = village_;
	}
	t::terrain_code& c = map_[loc.x][loc.y];
	// Keeps and castles are never overwritten, so where two castles overlap, the hex placed first
	// stays.
	if(c == clear_ || c == wall_ || c == village_) {
		c = terrain;
	}
}

void cave_map_generator::place_chamber(const chamber& c)
{
	for(const map_location& loc : c.locs) {
		set_terrain(loc, clear_);
	}
	// A centre off the board leaves locs empty, and place_items needs at least one hex to pick
	// from.
	if(c.items != nullptr && !c.locs.empty()) {
		place_items(c);
	}
}

void cave_map_generator::place_items(const chamber& c)
{
	std::size_t index = 0;
	for(const auto& item : c.items->all_children()) {
		// Works on a copy, since the coordinates written below must not reach the configuration,
		// which is read again for the next scenario.
		config cfg = item.cfg;
		config* filter = cfg.child("filter");
		config* object = cfg.child("object");
		config* object_filter = object != nullptr ? object->child("filter") : nullptr;

		// The index outlives the loop step, so a run of such items shares one hex. If the first
		// item asks for this, it gets the first hex in set order.
		if(!utils::parse_bool(cfg["same_location_as_previous"].str())) {
			index = draw(static_cast<unsigned>(c.locs.size()));
		}
		const map_location loc = *std::next(c.locs.begin(), static_cast<std::ptrdiff_t>(index));

		// The chosen hex itself: grid index i is the scenario's hex i, where a keep would stand.
		const std::string xpos = std::to_string(loc.x), ypos = std::to_string(loc.y);
		for(config* target : {&cfg, filter, object_filter}) {
			if(target != nullptr) {
				(*target)["x"] = xpos;
				(*target)["y"] = ypos;
			}
		}

		if(item.key == "side" && !utils::parse_bool(cfg["no_castle"].str())) {
			place_castle(cfg["side"].str(), loc);
		}

		res_.add_child(item.key, cfg);

		const std::string& store = cfg["store_location_as"].str();
		if(!store.empty()) {
			// Hands the random hex to the scenario's own scripts: "lair" yields the variables
			// lair_x and lair_y.
			config& event = res_.add_child("event");
			event["name"] = "prestart";
			config& set_x = event.add_child("set_variable");
			set_x["name"] = store + "_x";
			set_x["value"] = xpos;
			config& set_y = event.add_child("set_variable");
			set_y["name"] = store + "_y";
			set_y["value"] = ypos;
		}
	}
}

void cave_map_generator::place_castle(const std::string& side, const map_location& loc)
{
	// A side that is unreadable or -1 gets the castle ring but no keep.
	const int num = lexical_cast_default<int, const std::string&>(side, -1);
	if(num != -1) {
		set_terrain(loc, keep_);
		// The map reader takes starting positions 1 to 9 only: another number would make the
		// scenario's map unreadable.
		if(num >= 1 && num <= 9) {
			starting_positions_[num] = t::coordinate{loc.x, loc.y};
		} else {
			WRN_NG << "cave side " << num << " has a keep but no starting position: sides are 1 to 9\n";
		}
	}
	// The keep is already down, and set_terrain skips neighbours off the board.
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(const map_location& a : adj) {
		set_terrain(a, castle_);
	}
}

void cave_map_generator::place_passage(const passage& p)
{
	const std::string& chance = p.cfg["chance"].str();
	// As for chambers, this is the percentage of passages left out.
	if(!chance.empty() && static_cast<int>(draw(100)) < read_int(chance)) {
		return;
	}

	const int windiness = read_int(p.cfg, "windiness");
	// At least 1, so rock is never cheaper than open ground; a missing value counts as 1.
	const double laziness = std::max<double>(1.0, read_double(p.cfg["laziness"].str()));
	// Refers to the live map_, so passages dug earlier are open ground for this search.
	const passage_path_calculator calc(map_, wall_, laziness, windiness);
	const paths::route rt = a_star_search(p.src, p.dst, 10000.0, &calc, static_cast<std::size_t>(width_),
		static_cast<std::size_t>(height_));

	// A width below 1 would leave build_chamber with nothing to carve.
	const int width = std::max(1, read_int(p.cfg, "width"));
	const int jagged = read_int(p.cfg, "jagged");
	for(const map_location& step : rt.steps) {
		// A fresh set for each step, as hexes kept from the step before would block its growth.
		// Where steps overlap, the village draw is repeated and the last one counts.
		std::set<map_location> locs;
		build_chamber(step, locs, width, jagged);
		for(const map_location& loc : locs) {
			set_terrain(loc, clear_);
		}
	}
}

double passage_path_calculator::cost(const map_location&, const map_location& loc, const double, const bool) const
{
	if(loc.x < 0 || loc.y < 0 || static_cast<std::size_t>(loc.x) >= map_.size()
		|| static_cast<std::size_t>(loc.y) >= map_[loc.x].size()) {
		return getNoPathValue();
	}
	// With laziness 3 and windiness 4, rock costs 0, 3, 6 or 9 and other tiles 0 to 3, which bends
	// the path. A windiness of 1 or less spends no draw.
	double res = map_[loc.x][loc.y] == wall_ ? laziness_ : 1.0;
	if(windiness_ > 1) {
		res *= static_cast<double>(draw(static_cast<unsigned>(windiness_)));
	}
	return res;
}
