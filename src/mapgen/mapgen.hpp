#pragma once

// The default random map algorithm: a height map on a grid three times the
// requested size, lakes and rivers, a temperature map, terrain rules, castles,
// roads with bridges, villages and place names; the middle third comes out as
// map text with the players' starting positions.
//
// Every random choice draws from the current map_random (installed by a
// map_random_scope, else a process-wide one seeded from the clock), so a seed
// makes the same map text again. Place names draw from the current
// synchronised random_source through the race name generator; they only
// touch labels. default_map_generator, below, turns its settings into the
// algorithm's parameters. Main thread only.

#include "base/config.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "map/terrain_translation.hpp"
#include "mapgen/map_generator.hpp"
#include "serialization/string_utils.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class unit_race;

/**
 * The 31-bit generator of the map algorithm, with the river direction order
 * that each river step shuffles. Seeding resets both, so a seed alone makes a
 * map again, whatever was generated before.
 */
class map_random
{
public:
	explicit map_random(std::uint32_t seed) { set_seed(seed); }

	/** Starts again from @a seed, with the direction order 0 to 5. */
	void set_seed(std::uint32_t seed);
	/** The seed last set. */
	std::uint32_t seed() const { return seed_; }
	/** Whether a number was drawn since the seed was set. */
	bool drawn() const { return drawn_; }

	/** The next number, 0 to 2147483647. */
	int next();
	/** next() mod @a n; @a n must not be 0. */
	unsigned draw(unsigned n) { return static_cast<unsigned>(next()) % n; }

	/** The order in which trace_river tries the six directions. */
	std::array<int, 6>& river_order() { return river_order_; }

private:
	std::uint64_t state_ = 0;
	std::uint32_t seed_ = 0;
	bool drawn_ = false;
	std::array<int, 6> river_order_{};
};

/** Installs a generator as the current one for its lifetime; the destructor restores the previous one. */
class map_random_scope
{
public:
	explicit map_random_scope(map_random& generator);
	~map_random_scope();
	map_random_scope(const map_random_scope&) = delete;
	map_random_scope& operator=(const map_random_scope&) = delete;

private:
	map_random* previous_;
};

/**
 * The installed generator, else the process-wide one, seeded from the wall
 * clock on first use (the seed is logged, "engine", info).
 */
map_random& current_map_random();

/**
 * The current generator, seeded anew from its own next number when something
 * was drawn since its seed was set; logs "<what> seed N" ("engine", info).
 */
map_random& reseeded_map_random(const char* what);

/** Per column, per row: [x][y]. */
typedef std::vector<std::vector<int>> height_map;
/** Place names by map location (0-based, may lie outside the playable map). */
typedef std::map<map_location, std::string> place_labels;

/** One [height] child: tiles at least this high get the terrain. */
struct height_rule
{
	explicit height_rule(const config& cfg);
	int height;
	t_translation::terrain_code terrain;
};

/** One [convert] child: tiles of a listed terrain within the bounds become "to". */
struct convert_rule
{
	explicit convert_rule(const config& cfg);
	int min_temperature, max_temperature;
	int min_height, max_height;
	t_translation::terrain_list from;
	t_translation::terrain_code to;
	bool has_to;
};

/**
 * A w x h grid of hills normalised to 0..1000. With @a island_size, hill
 * centres fall near the (moved by @a island_off_centre) centre and those
 * farther than the island size dig valleys. A hill size below 1 counts as 1.
 */
height_map build_height_map(std::size_t width, std::size_t height, std::size_t iterations, int hill_size,
	std::size_t island_size, std::size_t island_off_centre);

/**
 * Floods (@a x, @a y) with shallow water and spreads to grid neighbours with
 * @a lake_fall_off percent chance, halving it each step. False when the tile
 * is off the grid. The fall-off counts as at most 100.
 */
bool spread_lake(t_translation::terrain_map& terrain, int x, int y, int lake_fall_off, std::set<map_location>& touched);

/**
 * Runs a river from (@a x, @a y) downhill (climbing at most @a river_uphill a
 * step) to water or off the grid, appending its tiles to @a river; on success
 * they become shallow water. Depth-first without recursion.
 */
bool trace_river(const height_map& heights, t_translation::terrain_map& terrain, int x, int y,
	std::vector<map_location>& river, std::set<map_location>& seen, int river_uphill);

/** The keep, then the castle tiles in the order a castle of a given size takes them. */
extern const std::array<map_location, 14> castle_offsets;

/** Road costs by terrain from the [road_cost] children, with a fixed per-tile detour factor. */
class road_path_calculator : public cost_calculator
{
public:
	/** Draws its detour seed. Reads @a terrain at every evaluation. */
	road_path_calculator(const t_translation::terrain_map& terrain, const config& cfg, int windiness);
	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

	/** Evaluations since construction. */
	int calls() const { return calls_; }

private:
	mutable int calls_;
	const t_translation::terrain_map& map_;
	const config& cfg_;
	int windiness_;
	int seed_;
	mutable std::map<t_translation::terrain_code, double> cache_;
};

/** A location on the edge of the rectangle 0..w-1 by 0..h-1. */
map_location random_edge_point(std::size_t w, std::size_t h);

/**
 * Lays a road along @a steps by the [road_cost] rules: ordinary tiles become
 * their "convert_to", water with "convert_to_bridge" the bridge of the
 * crossing direction. With @a labels, names each bridge (added to @a bridges)
 * and every 21st changed tile off a bridge with @a road_name; labels sit at
 * map locations, the working tile minus @a origin.
 */
void lay_road(t_translation::terrain_map& terrain, const std::vector<map_location>& steps, const config& cfg,
	const std::string& road_name, const unit_race& naming, place_labels* labels, const map_location& origin,
	std::set<map_location>& bridges);

/** Labels tiles 10, 30, 50, ... of @a river with @a name and records @a base_name for every tile. */
void label_river(const std::vector<map_location>& river, const std::string& name, const std::string& base_name,
	const map_location& origin, place_labels* labels, std::map<map_location, std::string>& river_names);

/**
 * Labels a lake at @a start, replacing what is there, unless it ran into an
 * earlier lake of @a lake_tiles; then it takes that lake's base name. Records
 * the base name of every tile.
 */
void label_lake(const map_location& start, const std::set<map_location>& tiles, const std::string& name,
	std::string base_name, const map_location& origin, place_labels& labels, std::set<map_location>& lake_tiles,
	std::map<map_location, std::string>& lake_names);

/** The village grid's cell, grown a column or a row at a time until it holds @a tiles_per_village tiles. */
std::pair<std::size_t, std::size_t> village_cell_size(std::size_t tiles_per_village);

/**
 * A name from one of the comma-separated templates of the language table's
 * @a key, "$name" filled from @a name_generator (and @a additional_symbols).
 * The generated name goes to @a base_name when given.
 */
std::string make_place_name(const unit_race& name_generator, const std::string& key, std::string* base_name = nullptr,
	utils::string_map* additional_symbols = nullptr);

/**
 * The map text of a random map of @a width (even) x @a height, or empty text
 * when no castle could be placed. Place names go to @a labels when given.
 * Throws tkvl_exception for an odd width. Castle size is kept to 1..14 and
 * players to at most 9.
 */
std::string default_generate_map(std::size_t width, std::size_t height, std::size_t island_size,
	std::size_t island_off_centre, std::size_t iterations, std::size_t hill_size, std::size_t max_lakes,
	std::size_t nvillages, std::size_t castle_size, std::size_t nplayers, bool roads_between_castles,
	place_labels* labels, const config& cfg);

/** What one generation of the default generator hands to default_generate_map. */
struct default_map_parameters
{
	std::size_t width = 0, height = 0, island_size = 0, island_off_centre = 0, iterations = 0, hill_size = 0;
	std::size_t max_lakes = 0, nvillages = 0, castle_size = 0, nplayers = 0;
	bool roads_between_castles = false;
};

/**
 * The generator of the names "default" and "": land maps of default_generate_map
 * from settings read from its [generator] node and changed in its settings
 * dialog "Map Generator", kept from one generation to the next. Each
 * generation tries the algorithm up to ten times.
 */
class default_map_generator : public map_generator
{
public:
	/** Settings from @a cfg (may be null), copied: the generator keeps no reference. */
	explicit default_map_generator(const config* cfg);

	bool allow_user_config() const override { return true; }
	/** The settings dialog; blocks until its close button is pressed. */
	void user_config(display& disp) override;
	std::string name() const override { return "default"; }

	std::string create_map(const std::vector<std::string>& args) override;
	/** The configuration's [scenario] with "map_data" and a [label] per place name on the map. */
	config create_scenario(const std::vector<std::string>& args) override;

	/** The landform a dialog's island size names: "Inland", "Coastal" or "Island", translated. */
	static std::string landform_name(int island_size);

protected:
	/** One attempt of the algorithm; empty text when it failed. Tests replace it to see the parameters. */
	virtual std::string generate_attempt(const default_map_parameters& params, place_labels* labels, const config& cfg);

private:
	std::string generate_map(place_labels* labels);

	int default_width_, default_height_;
	int width_, height_;
	int island_size_;
	int iterations_, hill_size_, max_lakes_;
	int nvillages_;
	int castle_size_;
	int nplayers_;
	bool link_castles_;
	config cfg_;
};
