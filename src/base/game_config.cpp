/*
 * Keeps the game's settings as plain globals with starting values and overwrites many of them from
 * one config node. load_config() converts each attribute and writes it straight into its global,
 * so readers see the new value without any further call. Loading again starts over: the settings
 * it covers are assigned anew and the lists here are replaced, not extended. defense_color()
 * relies on that shared state, as it picks from the colour scale that the load fills.
 */
#include "base/game_config.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "serialization/string_utils.hpp"

namespace game_config {

int base_income = 2;
int village_income = 1;
int poison_amount = 8;
int rest_heal_amount = 2;
int recall_cost = 20;
int kill_experience = 8;
unsigned lobby_refresh = 2000;
double hp_bar_scaling = 0.666;
double xp_bar_scaling = 0.5;

int logo_x = 0, logo_y = 0, buttons_x = 0, buttons_y = 0, buttons_padding = 0;
int tip_x = 0, tip_width = 0, tip_padding = 0;

// Only icon has a starting text on this line; the other four begin empty and get their content
// from load_config().
std::string icon = "korvane-icon.png", title, logo, title_music, lobby_music;
std::string energy_image = "misc/bar-energy.png";
std::string moved_ball_image = "misc/ball-moved.png";
std::string unmoved_ball_image = "misc/ball-unmoved.png";
std::string partmoved_ball_image = "misc/ball-partmoved.png";
std::string enemy_ball_image = "misc/ball-enemy.png";
std::string ally_ball_image = "misc/ball-ally.png";
std::string flag_image = "flags/flag-1.png:150,flags/flag-2.png:150,flags/flag-3.png:150,flags/flag-4.png:150";
std::string flag_icon_image = "flags/flag_icon.png";
std::string cross_image = "misc/cross.png";
std::string foot_teleport_enter = "footsteps/teleport-in.png";
std::string foot_teleport_exit = "footsteps/teleport-out.png";
std::string terrain_mask_image = "terrain/alphamask.png";
std::string grid_image = "terrain/grid.png";
std::string unreachable_image = "terrain/darken.png";
std::string observer_image = "misc/eye.png";
std::string tod_bright_image = "misc/tod-bright.png";
std::string level_image, ellipsis_image;
std::string flag_rgb = "flag_green";

// These lists begin empty, so code that runs before load_config() has to cope with no entries, as
// defense_color() does.
std::vector<std::string> foot_speed_prefix;
std::vector<rgb_color> defense_color_scale;
std::vector<server_info> server_list;

std::string upload_host, upload_domain, upload_results_url;
int upload_port = 80;

std::string version = "1.4.1";
std::string revision;
std::string linger_image = "terrain/darken-linger.png";
std::string checkbox_image = "buttons/checkbox.png";
std::string checkbox_pressed_image = "buttons/checkbox-pressed.png";
std::string kvl_menu_item_image = "buttons/KVL-custom.png";
std::string observer_team_name = "observer";

namespace sounds {
// A const at namespace scope has internal linkage by default; the extern declarations in the
// header are what make these names visible to other source files.
const std::string turn_start = "bell.wav";
const std::string timer_warning = "timer.wav";
const std::string chat_message = "chat-1.ogg,chat-2.ogg,chat-3.ogg";
const std::string chat_highlight = "chat-highlight.ogg";
const std::string chat_friend = "chat-friend.ogg";
const std::string server_message = "receive.wav";
const std::string lobby_user_arrives = "arrive.wav";
const std::string lobby_user_leaves = "leave.wav";
const std::string game_user_arrives = "join.wav";
const std::string game_user_leaves = "leave.wav";
const std::string button_click = "button.wav";
const std::string checkbox_click = "checkbox.wav";
const std::string slider_move = "slider.wav";
const std::string menu_expand = "expand.wav";
const std::string menu_contract = "contract.wav";
const std::string menu_select = "select.wav";
} // namespace sounds

bool debug = false, checksum_debug = false, exit_at_end = false, no_delay = false,
	ignore_replay_errors = false, disable_autosave = false, is_editor = false;

// Built from its own literal, not from the version string above, so both must be changed together
// to stay equal.
const version_info version_parsed("1.4.1");
const version_info min_savegame_version("1.3.10");
const version_info test_version("test");

rgb_color defense_color(int defense)
{
	if(defense_color_scale.empty()) {
		return 0xDDDDDD;
	}
	// The subtraction is unsigned and would wrap round for an empty scale; the early return rules
	// that out.
	const std::size_t last = defense_color_scale.size() - 1;
	const int d = defense < 0 ? 0 : defense > 100 ? 100 : defense;
	// The division rounds down: with five colours last is 4, so a defence of 50 gives 50 * 4 / 100
	// = 2, the middle colour, and 99 gives 3. The last colour is reached only at 100. A scale of
	// one colour gives index 0 for every defence.
	return defense_color_scale[static_cast<std::size_t>(d) * last / 100];
}

void load_config(const config* cfg)
{
	if(cfg == nullptr) {
		return;
	}
	const config& v = *cfg;

	// The second argument is the fallback for text that does not convert. In this group it repeats
	// the variable's initialiser, so a changed default has to be edited in both places.
	base_income = lexical_cast_default<int>(v["base_income"], 2);
	village_income = lexical_cast_default<int>(v["village_income"], 1);
	poison_amount = lexical_cast_default<int>(v["poison_amount"], 8);
	rest_heal_amount = lexical_cast_default<int>(v["rest_heal_amount"], 2);
	recall_cost = lexical_cast_default<int>(v["recall_cost"], 20);
	kill_experience = lexical_cast_default<int>(v["kill_experience"], 8);
	lobby_refresh = lexical_cast_default<unsigned>(v["lobby_refresh"], 2000u);

	// Texts are assigned as the node gives them, with no fallback except for flag_rgb below, so
	// the initial values do not survive a load.
	icon = v["icon"].str();
	title = v["title"].str();
	logo = v["logo"].str();
	title_music = v["title_music"].str();
	lobby_music = v["lobby_music"].str();

	logo_x = lexical_cast_default<int>(v["logo_x"], 0);
	logo_y = lexical_cast_default<int>(v["logo_y"], 0);
	buttons_x = lexical_cast_default<int>(v["buttons_x"], 0);
	buttons_y = lexical_cast_default<int>(v["buttons_y"], 0);
	buttons_padding = lexical_cast_default<int>(v["buttons_padding"], 0);
	tip_x = lexical_cast_default<int>(v["tip_x"], 0);
	tip_width = lexical_cast_default<int>(v["tip_width"], 0);
	tip_padding = lexical_cast_default<int>(v["tip_padding"], 0);

	energy_image = v["energy_image"].str();
	moved_ball_image = v["moved_ball_image"].str();
	unmoved_ball_image = v["unmoved_ball_image"].str();
	partmoved_ball_image = v["partmoved_ball_image"].str();
	enemy_ball_image = v["enemy_ball_image"].str();
	ally_ball_image = v["ally_ball_image"].str();
	flag_image = v["flag_image"].str();
	flag_icon_image = v["flag_icon_image"].str();
	cross_image = v["cross_image"].str();

	// The fallback here is 0.0, not the 0.666 and 0.5 that the variables start with.
	hp_bar_scaling = lexical_cast_default<double>(v["hp_bar_scaling"], 0.0);
	xp_bar_scaling = lexical_cast_default<double>(v["xp_bar_scaling"], 0.0);

	foot_speed_prefix = utils::split(v["footprint_prefix"].str());
	foot_teleport_enter = v["footprint_teleport_enter"].str();
	foot_teleport_exit = v["footprint_teleport_exit"].str();
	terrain_mask_image = v["terrain_mask_image"].str();
	grid_image = v["grid_image"].str();
	unreachable_image = v["unreachable_image"].str();
	observer_image = v["observer_image"].str();
	tod_bright_image = v["tod_bright_image"].str();
	level_image = v["level_image"].str();
	ellipsis_image = v["ellipsis_image"].str();

	add_color_info(v);

	flag_rgb = v["flag_rgb"].str();
	if(flag_rgb.empty()) {
		flag_rgb = "flag_green";
	}

	defense_color_scale = string2rgb(v["defense_color_scale"].str());
	// Keeps the scale non-empty after a load; the single yellow entry then stands for every
	// defence.
	if(defense_color_scale.empty()) {
		defense_color_scale.push_back(0xFFFF00);
	}

	// Without this a second load would append the same servers again. References into the old list
	// become invalid here.
	server_list.clear();
	for(const config* s : v.get_children("server")) {
		server_list.push_back(server_info{(*s)["name"].str(), (*s)["address"].str()});
	}

	upload_host = v["upload_host"].str();
	upload_domain = v["upload_domain"].str();
	upload_results_url = v["upload_results_url"].str();
	upload_port = lexical_cast_default<int>(v["upload_port"], 80);
	// Covers numbers that convert but are no usable TCP port: 0 or 70000 becomes 80, while 65535
	// is kept.
	if(upload_port < 1 || upload_port > 65535) {
		upload_port = 80;
	}
}

} // namespace game_config
