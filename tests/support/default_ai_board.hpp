#pragma once

// The default AI's tests' world: the AI board over the unit types of
// tests/fixtures/ai/default_ai_units.cfg and the level of
// tests/fixtures/ai/default_ai_board.cfg (or another map text), at the hour
// the test chooses, with KVL (usually [ai] blocks) added to chosen sides,
// units placed by their 1-based hex, and default AIs (or subclasses) made
// for a side with its parameters for the turn in force.

#include "ai/ai.hpp"
#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/ai_board.hpp"
#include "support/scopes.hpp"
#include "units/game_data.hpp"

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/** A file of tests/fixtures/ai/, preprocessed with the game's ability macros. */
inline config read_ai_data_fixture(const std::string& name)
{
	data_dir_scope dd(KORVANE_SOURCE_DIR);
	preproc_map defines;
	std::unique_ptr<std::istream> macros(preprocess_file(KORVANE_SOURCE_DIR "/data/core/abilities.cfg", &defines));
	config ignored;
	read_kvl(ignored, *macros);
	std::unique_ptr<std::istream> in(preprocess_file(KORVANE_SOURCE_DIR "/tests/fixtures/ai/" + name, &defines));
	config cfg;
	read_kvl(cfg, *in);
	return cfg;
}

/** The Brann unit types, read once per program (races point into the node). */
inline const game_data& brann_unit_data()
{
	static const unit_data data(read_ai_data_fixture("default_ai_units.cfg"));
	return data.data;
}

struct default_ai_board : ai_board
{
	/** Hours of the fixture's schedule. */
	enum hour
	{
		day = 0,
		dusk = 1,
		night = 2
	};

	/**
	 * The board at @a h; @a side_kvl maps a side number to KVL added to its
	 * [side] (usually [ai] blocks); @a map_text replaces the fixture's map.
	 * The sides' AI parameters are those of turn 1 at that hour.
	 */
	explicit default_ai_board(hour h = dusk, const std::map<int, std::string>& side_kvl = {},
		const std::string& map_text = std::string())
		: ai_board(make_level(h, side_kvl, map_text), brann_unit_data())
	{
		for(team& t : teams) {
			t.set_time_of_day(1, status->get_time_of_day().id);
		}
	}

	static config make_level(hour h, const std::map<int, std::string>& side_kvl, const std::string& map_text)
	{
		config lvl = ai_fixture("default_ai_board.cfg");
		if(!map_text.empty()) {
			lvl["map_data"] = map_text;
		}
		lvl["current_tod"] = std::to_string(static_cast<int>(h));
		const config::child_itors sides = lvl.child_range("side");
		int n = 0;
		for(auto side = sides.first; side != sides.second; ++side) {
			const auto extra = side_kvl.find(++n);
			if(extra != side_kvl.end()) {
				config added;
				read_kvl_string(added, extra->second);
				(*side)->append(added);
			}
		}
		return lvl;
	}

	/** Puts a unit of @a type for @a side on 1-based hex @a x, @a y; @a extra is KVL added to its node. */
	unit& place(const std::string& type, int side, int x, int y, const std::string& extra = "")
	{
		config c;
		read_kvl_string(c, extra);
		c["type"] = type;
		c["side"] = std::to_string(side);
		c["id"] = type + " " + std::to_string(x) + "," + std::to_string(y);
		const map_location loc(x - 1, y - 1);
		units.erase(loc);
		return ai_board::place(c, loc);
	}
	using ai_board::place;

	/** A default AI (or the subclass @a T, constructed with @a args after the record) for @a side. */
	template<typename T = ai, typename... Args>
	std::unique_ptr<T> make_ai(int side = 1, Args&&... args)
	{
		return std::make_unique<T>(info(side), std::forward<Args>(args)...);
	}
};

} // namespace korvane::test
