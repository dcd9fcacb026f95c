#pragma once

// The scripted game of the play benchmarks: "2p_shallow_crossing" without its
// early end, both sides at the screen, units on each bank, and every unit
// that is no leader stepping one hex north in odd turns and back in even
// ones, played by the single-player loop through the tests' turn driver.

#include "turn_moves.hpp"

#include "base/config.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "play/playsingle_controller.hpp"
#include "rules/end_level_exception.hpp"
#include "support/turn_driver.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

/** The script of both sides: each mover steps north in odd turns, south in even ones, when it can. */
inline void step_turn(korvane::test::turn_driver& d, int turn, int side)
{
	const int dy = turn % 2 == 1 ? -1 : 1;
	for(const map_location& from : side_movers(d.units(), side)) {
		d.move(from.x + 1, from.y + 1, from.x + 1, from.y + 1 + dy);
	}
}

/** @a per_side units for each side on grassland of its own bank, on every other row. */
inline std::vector<config> stepping_units(const config& game_cfg, const config& scenario, int per_side)
{
	const gamemap map(game_cfg, scenario["map_data"].str());
	std::vector<config> out;
	for(int side = 1; side <= 2; ++side) {
		int placed = 0;
		for(int i = 0; i < map.width() / 2 && placed < per_side; ++i) {
			const int x = side == 1 ? i : map.width() - 1 - i;
			// Every other row, so that each has a free hex to step to.
			for(int y = 1; y < map.height() && placed < per_side; y += 2) {
				if(map.get_terrain_info(map_location(x, y)).id() != "grassland") {
					continue;
				}
				config u;
				u["type"] = side == 1 ? "Vell Spearhand" : "Ysk Husk";
				u["side"] = std::to_string(side);
				u["random_traits"] = "no";
				u["x"] = std::to_string(x + 1);
				u["y"] = std::to_string(y + 1);
				out.push_back(u);
				++placed;
			}
		}
	}
	return out;
}

/** @a units into the sides of @a board and of @a level: the crossing board, as the controller, places those. */
inline void place_units(const std::vector<config>& units, config& board, config& level)
{
	for(const config& u : units) {
		const std::size_t side = static_cast<std::size_t>(std::atoi(u["side"].c_str()) - 1);
		board.get_children("side")[side]->add_child("unit", u);
		level.get_children("side")[side]->add_child("unit", u);
	}
}

/** The crossing without its early end for @a turns turns, both sides at the screen, no units of its own. */
inline config stepping_scenario(int turns)
{
	config s = crossing_without_early_end();
	s.clear_children("unit");
	for(config* side : s.get_children("side")) {
		(*side)["controller"] = "human";
		// Units a side brings (Pell) too: the benches' boards place the same units.
		side->clear_children("unit");
	}
	// The loop's turn limit ends it after the last turn, before the next one starts.
	s["turns"] = std::to_string(turns);
	return s;
}

/** Both sides at the screen, each playing the script through a driver over the controller's game. */
class scripted_controller : public playsingle_controller
{
public:
	using playsingle_controller::playsingle_controller;
	korvane::test::turn_driver* driver = nullptr;

	void play_human_turn() override
	{
		display_->enable_menu("endturn", true);
		driver->play_script(static_cast<int>(status_.turn()), static_cast<int>(player_number_));
		execute_command(hotkey::HOTKEY_ENDTURN);
	}

	/** The opening events, then @a n turns (the last one ends at the turn limit). */
	void play_turns(int n)
	{
		fire_prestart_event(true);
		init_gui();
		fire_start_event(true);
		try {
			for(int t = 0; t < n; ++t) {
				play_turn(false);
				first_player_ = 1;
			}
		} catch(const end_level_exception&) {
		}
	}
};

} // namespace bench
