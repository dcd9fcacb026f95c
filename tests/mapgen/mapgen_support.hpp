#pragma once

// What a random map needs around it in a test: a seeded map generator, an
// unbound synchronised source for the place names (fresh numbers from a fixed
// sequence), the name templates of the game's english.cfg, and the shipped
// [generator] rules with the game's terrain and the walker movement type.

#include "base/config.hpp"
#include "base/language.hpp"
#include "mapgen/mapgen.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"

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

/** The [generator] of the shipped "multiplayer_Random_Map". */
inline const config& shipped_generator()
{
	for(const config* mp : game_config().get_children("multiplayer")) {
		if((*mp)["id"] == "multiplayer_Random_Map") {
			return *mp->child("generator");
		}
	}
	static const config none;
	return none;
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

} // namespace korvane::test
