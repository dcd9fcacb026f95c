#include "editor/map_manip.hpp"

#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "map/map.hpp"

#include <iostream>

namespace map_editor {

std::vector<map_location> hexes_within_radius(const gamemap& map, const map_location& centre, unsigned radius)
{
	std::vector<map_location> hexes{centre};
	// The order of the walk is what a brush paints in and what undo records.
	static const map_location::direction walk[] = {map_location::south_east, map_location::south,
		map_location::south_west, map_location::north_west, map_location::north, map_location::north_east};
	for(unsigned d = 1; d < radius; ++d) {
		map_location at = centre.get_direction(map_location::north, static_cast<int>(d));
		for(const map_location::direction dir : walk) {
			for(unsigned step = 0; step < d; ++step) {
				at = at.get_direction(dir);
				if(map.on_board(at, true)) {
					hexes.push_back(at);
				}
			}
		}
	}
	return hexes;
}

std::string make_filled_map_text(int width, int height, const t_translation::terrain_code& terrain)
{
	const t_translation::terrain_map cells(static_cast<std::size_t>(std::max(width, 0)),
		t_translation::terrain_list(static_cast<std::size_t>(std::max(height, 0)), terrain));
	return gamemap::default_map_header + t_translation::write_game_map(cells, t_translation::starting_positions());
}

bool is_valid_map_text(const std::string& text, const config& game_config)
{
	try {
		const gamemap map(game_config, text);
		return map.width() != 0 && map.height() != 0;
	} catch(const gamemap::incorrect_format_exception&) {
		return false;
	} catch(const tkvl_exception& e) {
		std::cerr << "KVL exception:\nUser message: " << e.user_message << "\nDev message: " << e.dev_message << '\n';
		return false;
	}
}

} // namespace map_editor
