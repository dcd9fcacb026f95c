#pragma once

// What a random map needs around it in a test: a seeded map generator, an
// unbound synchronised source for the place names (fresh numbers from a fixed
// sequence), the name templates of the game's english.cfg, and the shipped
// [generator] rules with the game's terrain and the walker movement type.

#include "base/config.hpp"
#include "base/language.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "mapgen/mapgen.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"
#include "units/movement_type.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace korvane::test {

/** The name templates installed in the language table for its lifetime. */
class name_templates_scope
{
public:
	name_templates_scope() : saved_(language::string_table)
	{
		data_dir_scope dd(KORVANE_SOURCE_DIR);
		config cfg;
		std::unique_ptr<std::istream> in(preprocess_file("data/hardwired/english.cfg"));
		read_kvl(cfg, *in);
		for(const auto& attr : cfg.child("language")->values()) {
			language::string_table[attr.first] = attr.second;
		}
	}
	~name_templates_scope() { language::string_table = saved_; }
	name_templates_scope(const name_templates_scope&) = delete;
	name_templates_scope& operator=(const name_templates_scope&) = delete;

private:
	std::map<std::string, translatable_string> saved_;
};

/** A seeded map generator, names from a fixed fresh sequence, and the name templates. */
struct mapgen_scope
{
	explicit mapgen_scope(std::uint32_t seed = 1) : generator(seed) {}
	map_random generator;
	map_random_scope generator_scope{generator};
	random_source names;
	random_source_scope names_scope{&names};
	fresh_random_scope fresh{[state = 12345u]() mutable {
		state = state * 1103515245u + 12345u;
		return static_cast<int>((state >> 1) & 0x7fffffff);
	}};
	name_templates_scope templates;
};

/** The game's whole configuration (terrain, units, scenarios), read once. */
inline const config& game_config()
{
	return core_unit_data().cfg;
}

/** The [generator] of the shipped multiplayer scenario @a id; empty when there is none. */
inline const config& multiplayer_generator(const std::string& id)
{
	for(const config* mp : game_config().get_children("multiplayer")) {
		if((*mp)["id"] == id && mp->child("generator") != nullptr) {
			return *mp->child("generator");
		}
	}
	static const config none;
	return none;
}

/** The [generator] of the shipped "multiplayer_Random_Map". */
inline const config& shipped_generator()
{
	return multiplayer_generator("multiplayer_Random_Map");
}

/** The landform parameters the settings of the default generator give the algorithm. */
struct landform
{
	std::size_t island_size = 0, island_off_centre = 0, iterations = 0, max_lakes = 0;
};

/** "island_size" @a s (0 inland, 1-4 coastal, 5-10 island) at @a width x @a height of the shipped rules. */
inline landform landform_for(int s, std::size_t width, std::size_t height, const config& gen)
{
	const std::size_t ref_w = std::atoi(gen["map_width"].c_str()), ref_h = std::atoi(gen["map_height"].c_str());
	landform l;
	l.iterations = static_cast<std::uint32_t>(std::atoi(gen["iterations"].c_str())) * height * width / (ref_w * ref_h);
	l.max_lakes = std::atoi(gen["max_lakes"].c_str());
	if(s > 4) {
		l.iterations /= 10;
		l.max_lakes /= 9;
		l.island_size = (width / 2) * ((500 - 50 * s) / 5 + 50) / 100;
	} else if(s > 0) {
		l.island_size = 2 * width * ((200 - 40 * s) / 5 + 40) / 100;
		l.island_off_centre = std::min(width, height);
	}
	return l;
}

/** Moves priced for the data's walker; what it cannot enter blocks. */
class walker_cost : public cost_calculator
{
public:
	walker_cost(const gamemap& map, const movement_type& walker) : map_(map), walker_(walker) {}
	double cost(const map_location&, const map_location& loc, const double, const bool) const override
	{
		if(!map_.on_board(loc)) {
			return getNoPathValue();
		}
		const int c = walker_.movement_cost(map_, map_.get_terrain(loc));
		return c >= 99 ? getNoPathValue() : c;
	}

private:
	const gamemap& map_;
	const movement_type& walker_;
};

/**
 * What every generated land map must be: it loads at its size, starts each
 * player on a keep of the playable area, and lets a walking unit reach every
 * village and keep from player 1's keep. Fails the running test when not.
 */
inline void expect_playable(const std::string& text, std::size_t width, std::size_t height, std::size_t players)
{
	const gamemap map(game_config(), text);
	ASSERT_EQ(map.width(), static_cast<int>(width));
	ASSERT_EQ(map.height(), static_cast<int>(height));
	ASSERT_EQ(map.num_valid_starting_positions(), static_cast<int>(players));
	for(std::size_t p = 1; p <= players; ++p) {
		const map_location& start = map.starting_position(static_cast<int>(p));
		ASSERT_TRUE(map.on_board(start)) << "player " << p;
		ASSERT_TRUE(map.is_keep(start)) << "player " << p;
	}
	const walker_cost cost(map, core_unit_data().data.movement_types.at("walker"));
	const map_location& home = map.starting_position(1);
	for(int x = 0; x < map.width(); ++x) {
		for(int y = 0; y < map.height(); ++y) {
			const map_location loc(x, y);
			if(!map.is_village(loc) && !map.is_keep(loc)) {
				continue;
			}
			const paths::route r = a_star_search(home, loc, 1e7, &cost, map.width(), map.height());
			ASSERT_FALSE(r.steps.empty()) << "no walk to " << loc;
		}
	}
}

} // namespace korvane::test
