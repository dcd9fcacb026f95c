#pragma once

// Puts back, at its end, every process-wide value that game_config::load_config
// and game_config::add_color_info write, so that a test reading other game
// data (a game controller's init_config) leaves the next test the values it
// found.

#include "base/color_range.hpp"
#include "base/game_config.hpp"

#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace korvane::test {

/** The values, as references. */
inline auto game_config_values()
{
	using namespace game_config;
	return std::tie(base_income, village_income, poison_amount, rest_heal_amount, recall_cost, kill_experience,
		lobby_refresh, hp_bar_scaling, xp_bar_scaling, logo_x, logo_y, buttons_x, buttons_y, buttons_padding, tip_x,
		tip_width, tip_padding, icon, title, logo, title_music, lobby_music, energy_image, moved_ball_image,
		unmoved_ball_image, partmoved_ball_image, enemy_ball_image, ally_ball_image, flag_image, flag_icon_image,
		cross_image, foot_teleport_enter, foot_teleport_exit, terrain_mask_image, grid_image, unreachable_image,
		observer_image, tod_bright_image, level_image, ellipsis_image, flag_rgb, foot_speed_prefix, defense_color_scale,
		server_list, upload_host, upload_domain, upload_results_url, upload_port, color_ranges, color_range_names,
		color_palettes);
}

/** One copy of each value. */
template<typename... T>
std::tuple<std::decay_t<T>...> copies_of(const std::tuple<T&...>& refs)
{
	return refs;
}

class game_config_scope
{
public:
	game_config_scope() : saved_(copies_of(game_config_values())) {}
	~game_config_scope() { game_config_values() = saved_; }
	game_config_scope(const game_config_scope&) = delete;
	game_config_scope& operator=(const game_config_scope&) = delete;

private:
	decltype(copies_of(game_config_values())) saved_;
};

} // namespace korvane::test
