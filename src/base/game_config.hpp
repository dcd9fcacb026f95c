#pragma once

#include "base/color_range.hpp"
#include "base/version.hpp"

#include <string>
#include <vector>

class config;

/** Process-wide constants of the game; load_config() overwrites the configurable ones from the game data. */
namespace game_config {

// Rule numbers that scenarios do not set.
extern int base_income;
extern int village_income;
extern int poison_amount;
extern int rest_heal_amount;
extern int recall_cost;
extern int kill_experience;
extern unsigned lobby_refresh;
extern double hp_bar_scaling;
extern double xp_bar_scaling;

// Title screen layout.
extern int logo_x, logo_y, buttons_x, buttons_y, buttons_padding;
extern int tip_x, tip_width, tip_padding;

// Configurable texts and images.
extern std::string icon, title, logo, title_music, lobby_music;
extern std::string energy_image, moved_ball_image, unmoved_ball_image, partmoved_ball_image,
	enemy_ball_image, ally_ball_image, flag_image, flag_icon_image, cross_image;
extern std::string foot_teleport_enter, foot_teleport_exit;
extern std::string terrain_mask_image, grid_image, unreachable_image, observer_image, tod_bright_image,
	level_image, ellipsis_image;
/** Name of the palette that flags are drawn in. */
extern std::string flag_rgb;

extern std::vector<std::string> foot_speed_prefix;
extern std::vector<rgb_color> defense_color_scale;
/**
 * The colour of a defence of @a defense percent on the scale: 0 % the first
 * entry, 100 % the last, values outside 0..100 clamped; (221, 221, 221)
 * when the scale is empty.
 */
rgb_color defense_color(int defense);

/** One multiplayer server offered to the player. */
struct server_info
{
	std::string name;
	std::string address;
};
extern std::vector<server_info> server_list;

/**
 * The statistics server that game summaries go to, and the site the consent
 * dialog names; with no host nothing is ever sent.
 */
extern std::string upload_host, upload_domain, upload_results_url;
/** 80 unless the game data sets a port from 1 to 65535. */
extern int upload_port;

// Texts the game data does not set.
extern std::string version;
extern std::string revision;
extern std::string linger_image, checkbox_image, checkbox_pressed_image, kvl_menu_item_image;
extern std::string observer_team_name;

namespace sounds {
extern const std::string turn_start, timer_warning, chat_message, chat_highlight, chat_friend,
	server_message, lobby_user_arrives, lobby_user_leaves, game_user_arrives, game_user_leaves,
	button_click, checkbox_click, slider_move, menu_expand, menu_contract, menu_select;
} // namespace sounds

// Process switches, set by the command line and console commands.
extern bool debug, checksum_debug, exit_at_end, no_delay, ignore_replay_errors, disable_autosave, is_editor;

extern const version_info version_parsed;
/** Saved games older than this are refused. */
extern const version_info min_savegame_version;
extern const version_info test_version;

/** Reads the constants from the game data's [game_config] node; does nothing for null. */
void load_config(const config* cfg);

} // namespace game_config
