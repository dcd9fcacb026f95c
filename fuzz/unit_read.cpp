// Units read from hostile [unit] nodes with the game's own registry, outside
// and inside a scenario: reading either fails with a game error or gives a
// unit whose node reads back to the same unit (both writes equal).

#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The world holds what is costly to build and the same for all inputs: game data, unit registry, a
// small map and three sides. For each input the entry point builds a unit from the node twice,
// first with the registry alone and then with units, map and sides as well. Each unit is written,
// read again and compared through its text and its checksum. The second pass also puts the unit on
// the map and asks about movement, defence and visibility.
struct world
{
	world()
	{
		fuzz::read_game_data(game_cfg);
		registry.set_config(*game_cfg.child("units"));
		// The five rows of five include a border one hex wide, which leaves three by three hexes
		// inside it.
		std::string text = "border_size=1\nusage=map\n\n";
		for(int y = 0; y < 5; ++y) {
			text += "Gg, Hh^Ff, Gd, Xm, Ww\n";
		}
		map = std::make_unique<gamemap>(game_cfg, text);
		for(int i = 1; i <= 3; ++i) {
			config side;
			side["side"] = std::to_string(i);
			sides.emplace_back(side, 100);
		}
	}
	config game_cfg;
	game_data registry;
	std::unique_ptr<gamemap> map;
	std::vector<team> sides;
};

world& the_world()
{
	// Built on the first call and kept, so the game data is loaded once for the whole process.
	static world w;
	return w;
}

using fuzz::check;

std::string written(const unit& u)
{
	config cfg;
	u.write(cfg);
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static lg::output_scope quiet(lg::null_stream());
	world& w = the_world();

	config cfg;
	try {
		read_kvl_string(cfg, std::string_view(reinterpret_cast<const char*>(data), size));
	} catch(const config::error&) {
		return 0;
	}
	const config* child = cfg.child("unit");
	// A text without a [unit] child is itself taken as the unit, so short inputs still reach the
	// reader.
	const config& node = child != nullptr ? *child : cfg;

	config command;
	random_source source;
	source.set_command(&command);
	// The random source must be in place before any unit is built, as reading one may draw
	// numbers. command is declared first and so outlives both the source and the scope.
	random_source_scope scope(&source);

	for(int with_context = 0; with_context < 2; ++with_context) {
		unit_map units;
		std::unique_ptr<side_list_scope> installed;
		// Left null on the first pass, so no side list is installed. It is declared inside the
		// loop, so the second pass's list is removed when that pass ends.
		if(with_context != 0) {
			installed = std::make_unique<side_list_scope>(w.sides);
		}
		try {
			const unit u = with_context != 0 ? unit(&w.registry, &units, w.map.get(), nullptr, &w.sides, node, true)
											 : unit(&w.registry, node, true);
			const std::string first = written(u);
			config again;
			u.write(again);
			const unit v = with_context != 0 ? unit(&w.registry, &units, w.map.get(), nullptr, &w.sides, again, true)
											 : unit(&w.registry, again, true);
			check(written(v) == first);
			check(get_checksum(v) == get_checksum(u));
			if(with_context != 0) {
				const map_location loc(1, 1);
				units.insert(std::make_unique<unit_pair>(loc, v));
				for(const t_translation::terrain_code& c : w.map->terrain_codes()) {
					v.movement_cost(c);
					v.defense_modifier(c);
				}
				v.invisible_at(loc, units, w.sides, true);
				find_visible_unit(units, loc, *w.map, w.sides, 1);
				// The unit map dies with this pass while the static caches do not, so they are
				// emptied here.
				unit::clear_visibility_caches();
			}
		} catch(const game::error&) {
		}
	}
	return 0;
}
