#pragma once

// The generator of the name "cave": a scenario carved out of rock from the
// chambers and passages of its [generator] node, with the items listed in
// each chamber (sides with their keeps and castles, units, anything a
// scenario holds) placed at random hexes of that chamber.
//
// Every random choice draws from the current map_random, seeded anew and
// logged ("cave generator seed N") at construction: that seed makes the same
// flips and scenarios again. Main thread only.

#include "base/config.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "map/terrain_translation.hpp"
#include "mapgen/map_generator.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

class cave_map_generator : public map_generator
{
public:
	/** Keeps @a cfg (may be null: no chambers), which must outlive the generator; draws the flips. */
	explicit cave_map_generator(const config* cfg);

	bool allow_user_config() const override { return true; }
	void user_config(display&) override {}
	std::string name() const override { return "cave"; }

	/** The "map_data" of create_scenario. */
	std::string create_map(const std::vector<std::string>& args) override;
	/** A new scenario from the configuration, read again; the flips stay as drawn at construction. */
	config create_scenario(const std::vector<std::string>& args) override;

	/** Grid indices: the border ring is column 0 and the last, row 0 and the last. */
	struct chamber
	{
		map_location center;
		std::set<map_location> locs;
		const config* items = nullptr;
	};

	struct passage
	{
		passage(const map_location& s, const map_location& d, const config& c) : src(s), dst(d), cfg(c) {}
		map_location src, dst;
		config cfg;
	};

private:
	/** Inside the carvable area: off the border ring and off the last playable column and row. */
	bool on_board(const map_location& loc) const;
	/** A centre coordinate from the range text @a range over 0..@a size - 1. */
	int random_coordinate(const std::string& range, int size, const char* axis);
	void generate_chambers();
	/** The hexes of an area grown from @a loc: each neighbour joins with 100 - @a jagged percent chance. */
	void build_chamber(const map_location& loc, std::set<map_location>& locs, int size, int jagged);
	void place_chamber(const chamber& c);
	void place_items(const chamber& c);
	void place_passage(const passage& p);
	void set_terrain(const map_location& loc, const t_translation::terrain_code& t);
	void place_castle(const std::string& side, const map_location& loc);

	t_translation::terrain_code wall_, clear_, village_, castle_, keep_;
	t_translation::terrain_map map_;
	std::map<int, t_translation::coordinate> starting_positions_;
	std::map<std::string, std::size_t> chamber_ids_;
	std::vector<chamber> chambers_;
	std::vector<passage> passages_;
	config res_;
	const config* cfg_;
	int width_, height_;
	int village_density_;
	bool flipx_, flipy_;
};

/** Digging costs: rock costs its laziness, open tiles 1, each times a draw below the windiness. */
class passage_path_calculator : public cost_calculator
{
public:
	passage_path_calculator(const t_translation::terrain_map& mapdata, const t_translation::terrain_code& wall,
		double laziness, int windiness)
		: map_(mapdata), wall_(wall), laziness_(laziness), windiness_(windiness)
	{
	}

	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

private:
	const t_translation::terrain_map& map_;
	t_translation::terrain_code wall_;
	double laziness_;
	int windiness_;
};
