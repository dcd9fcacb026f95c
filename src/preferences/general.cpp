/*
 * Turns the text held in the preferences store into booleans, numbers, sizes and name lists, and
 * turns new values back into text. Most accessors are a single call to a typed helper such as
 * get_bool or set_int, which goes through get and set, so a stored change shows at the next read
 * and reaches the file when the preferences are written. Range limits are applied while reading,
 * not while storing. A few values live in variables here instead: some flags, the frame delay, the
 * server list and the ping hooks, which keep their start values until a setter, installer or first
 * use fills them.
 */
#include "preferences/general.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "preferences/preferences.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>

namespace preferences {

namespace {
bool colour_cursors = false;
bool fps = false;
int delay = 20;
} // namespace

bool get_bool(const std::string& key, bool def)
{
	// Parsed again at each call, with no cached result to refresh after a set.
	return utils::parse_bool(get(key), def);
}

void set_bool(const std::string& key, bool on)
{
	set(key, on ? "yes" : "no");
}

void set_true_false(const std::string& key, bool on)
{
	set(key, on ? "true" : "false");
}

int get_int(const std::string& key, int def)
{
	return lexical_cast_default<int>(get(key), def);
}

void set_int(const std::string& key, int value)
{
	set(key, std::to_string(value));
}

unsigned int get_unsigned(const std::string& key, unsigned int def)
{
	return lexical_cast_default<unsigned int>(get(key), def);
}

double get_double(const std::string& key, double def)
{
	return lexical_cast_default<double>(get(key), def);
}

void set_double(const std::string& key, double value)
{
	// The classic locale keeps "." as the decimal point and adds no digit grouping, whatever the
	// global locale is. The stream's default precision is six significant digits: 2.0 is stored as
	// "2" and 1.23456789 as "1.23457".
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << value;
	set(key, out.str());
}

bool idle_anim()
{
	return get_bool("idle_anim", true);
}

void store_idle_anim(bool on)
{
	set_bool("idle_anim", on);
}

int idle_anim_rate()
{
	return get_int("idle_anim_rate", 0);
}

void store_idle_anim_rate(int rate)
{
	set_int("idle_anim_rate", rate);
}

bool stored_turbo()
{
	return get_bool("turbo", false);
}

void store_turbo(bool on)
{
	set_true_false("turbo", on);
}

double turbo_speed()
{
	// store_turbo_speed writes its argument unchecked, so the filter has to run here: a stored "0"
	// or "-3" comes back as 2.0.
	return valid_turbo_speed(get_double("turbo_speed", 2.0));
}

double valid_turbo_speed(double speed)
{
	// Infinity would pass the comparison with 0, so it needs the isfinite test; NaN fails both.
	return std::isfinite(speed) && speed > 0.0 ? speed : 2.0;
}

void store_turbo_speed(double speed)
{
	set_double("turbo_speed", speed);
}

bool fullscreen()
{
	return get_bool("fullscreen", false);
}

void store_fullscreen(bool on)
{
	set_true_false("fullscreen", on);
}

void store_resolution(const std::pair<int, int>& size)
{
	// The stored full-screen switch picks the pair of keys. When the mode changes,
	// store_fullscreen has to come before this call, or the size lands in the keys of the mode
	// just left.
	const char* const width = fullscreen() ? "xresolution" : "xwindowsize";
	const char* const height = fullscreen() ? "yresolution" : "ywindowsize";
	set_int(width, size.first);
	set_int(height, size.second);
}

std::pair<int, int> resolution()
{
	const std::string suffix = fullscreen() ? "resolution" : "windowsize";
	// The two keys are looked up in the store itself and count as a pair: if either is absent or
	// empty, the other is ignored and both numbers come from the default.
	const config& prefs = get_prefs();
	const auto& values = prefs.values();
	const auto x = values.find("x" + suffix);
	const auto y = values.find("y" + suffix);
	if(x == values.end() || y == values.end()) {
		return {1024, 768};
	}
	const std::string& width = x->second.str();
	const std::string& height = y->second.str();
	if(width.empty() || height.empty()) {
		return {1024, 768};
	}
	// Each side is raised on its own, so a stored 640 by 900 gives 800 by 900; the proportions are
	// not kept.
	const int w = clamped_atoi(width.c_str());
	const int h = clamped_atoi(height.c_str());
	return {w < 800 ? 800 : w, h < 600 ? 600 : h};
}

unsigned int sample_rate()
{
	return get_unsigned("sample_rate", 44100);
}

unsigned int sound_buffer_size()
{
	return get_unsigned("sound_buffer_size", 4096);
}

bool use_colour_cursors()
{
	return colour_cursors;
}

void store_colour_cursors(bool on)
{
	// The getter reads the variable and never the stored key, so both have to be set here for the
	// change to show at once and also be saved.
	set_bool("colour_cursors", on);
	colour_cursors = on;
}

bool show_standing_animations()
{
	return get_bool("unit_standing_animations", true);
}

bool show_ai_moves()
{
	return get_bool("show_ai_moves", true);
}

bool animate_map()
{
	return get_bool("animate_map", true);
}

bool mouse_scrolling()
{
	return get_bool("mouse_scrolling", true);
}

void set_mouse_scrolling(bool on)
{
	set_bool("mouse_scrolling", on);
}

int scroll_speed()
{
	return lexical_cast_in_range<int>(get("scroll"), 50, 1, 100);
}

void set_scroll_speed(int speed)
{
	set_int("scroll", speed);
}

bool music_on()
{
	return get_bool("music", true);
}

bool sound_on()
{
	return get_bool("sound", true);
}

bool ui_sound_on()
{
	return get_bool("UI_sound", true);
}

bool turn_bell()
{
	return get_bool("turn_bell", true);
}

bool message_bell()
{
	return get_bool("message_bell", true);
}

int ui_volume()
{
	return get_int("UI_volume", 100);
}

int bell_volume()
{
	return get_int("bell_volume", 100);
}

int sound_volume()
{
	return get_int("sound_volume", 100);
}

int music_volume()
{
	return get_int("music_volume", 100);
}

bool grid()
{
	return get_bool("grid", false);
}

void store_grid(bool on)
{
	set_true_false("grid", on);
}

int gamma()
{
	// The stored gamma survives while the adjustment is off: after store_gamma(120) this still
	// gives 100, and 120 returns once adjust_gamma is on.
	return adjust_gamma() ? get_int("gamma", 100) : 100;
}

void store_gamma(int gamma)
{
	set_int("gamma", gamma);
}

bool adjust_gamma()
{
	return get_bool("adjust_gamma", false);
}

void store_adjust_gamma(bool on)
{
	set_bool("adjust_gamma", on);
}

bool upload_log()
{
	return get_bool("upload_log", false);
}

void set_upload_log(bool on)
{
	set_bool("upload_log", on);
}

bool show_combat()
{
	return get_bool("show_combat", true);
}

std::string upload_id()
{
	std::string id = get("upload_id");
	// An empty id means none was made yet. The new one is the digits of the random number followed
	// directly by those of the tick count, so 12345 and 678 give "12345678". Storing it makes
	// later calls return the same id. Note that srand reseeds the generator shared by the whole
	// process.
	if(id.empty()) {
		std::srand(static_cast<unsigned>(lg::wall_time()));
		id = std::to_string(std::rand()) + std::to_string(lg::get_ticks());
		set("upload_id", id);
	}
	return id;
}

bool show_fps()
{
	return fps;
}

void set_show_fps(bool on)
{
	fps = on;
}

int draw_delay()
{
	return delay;
}

void set_draw_delay(int ms)
{
	delay = ms;
}

bool compress_saves()
{
	return get_bool("compress_saves", true);
}

std::string client_type()
{
	// Exact comparison: an empty or unknown value counts as "human".
	return get("client_type") == "ai" ? "ai" : "human";
}

std::string login()
{
	const std::string res = get("login");
	if(!res.empty()) {
		return res;
	}
	// The null test must come first, as a std::string cannot be built from a null pointer. Neither
	// this name nor the translated one is stored, so both are worked out again until set_login is
	// called.
	if(const char* user = std::getenv("USER"); user != nullptr) {
		return user;
	}
	return dsgettext("korvane-lib", "player");
}

void set_login(const std::string& name)
{
	set("login", name);
}

std::string theme(bool no_video_surface)
{
	// Decided before the store is read, so a saved theme has no effect without a video surface.
	if(no_video_surface) {
		return "null";
	}
	const std::string res = get("theme");
	return res.empty() ? "Default" : res;
}

void set_theme(const std::string& name)
{
	// Guards against a round trip: in a run without a video surface, passing the result of theme
	// back in would otherwise replace the player's saved choice with "null".
	if(name != "null") {
		set("theme", name);
	}
}

int autosavemax()
{
	return get_int("auto_save_max", 10);
}

void set_autosavemax(int max)
{
	set_int("auto_save_max", max);
}

bool ask_delete_saves()
{
	return get_bool("ask_delete", true);
}

void set_ask_delete_saves(bool on)
{
	set_bool("ask_delete", on);
}

bool delete_saves()
{
	return get_bool("delete_saves", false);
}

void set_delete_saves(bool on)
{
	set_bool("delete_saves", on);
}

bool save_replays()
{
	return get_bool("save_replays", true);
}

void set_save_replays(bool on)
{
	set_bool("save_replays", on);
}

bool turn_dialog()
{
	return get_bool("turn_dialog", false);
}

void set_turn_dialog(bool on)
{
	set_bool("turn_dialog", on);
}

void set_show_ai_moves(bool on)
{
	set_bool("show_ai_moves", on);
}

bool confirm_no_moves()
{
	// The three confirm functions read the same key and at most one of them is true. Unset text
	// falls to this one; a value none of them knows makes all three false.
	const std::string confirm = get("confirm_end_turn");
	return confirm.empty() || confirm == "no_moves";
}

bool yellow_confirm()
{
	return get("confirm_end_turn") == "yellow";
}

bool green_confirm()
{
	const std::string confirm = get("confirm_end_turn");
	return confirm == "green" || confirm == "yes";
}

namespace {
// Not loaded from "show_haloes" here: until set_show_haloes is called, the flag stays on whatever
// the store says.
bool haloes = true;
bool private_messages = false;
} // namespace

bool show_haloes()
{
	return haloes;
}

void set_show_haloes(bool on)
{
	haloes = on;
	set_bool("show_haloes", on);
}

bool show_floating_labels()
{
	return get_bool("floating_labels", true);
}

void set_show_floating_labels(bool on)
{
	set_bool("floating_labels", on);
}

bool show_side_colours()
{
	return get_bool("show_side_colours", true);
}

void set_show_side_colours(bool on)
{
	set_bool("show_side_colours", on);
}

bool flip_time()
{
	return get_bool("flip_time", false);
}

void set_flip_time(bool on)
{
	set_bool("flip_time", on);
}

bool show_tip_of_day()
{
	return get_bool("tip_of_day", true);
}

std::string clock_format()
{
	// A getter that may write: the first call without a pattern stores the default, which marks
	// the key as changed and so puts it in the file at the next write.
	std::string format = get("clock_format");
	if(format.empty()) {
		format = "%H:%M";
		set("clock_format", format);
	}
	return format;
}

int chat_lines()
{
	return get_int("chat_lines", 6);
}

void set_chat_lines(int lines)
{
	set_int("chat_lines", lines);
}

bool chat_timestamp()
{
	return get_bool("chat_timestamp", false);
}

void set_chat_timestamp(bool on)
{
	set_bool("chat_timestamp", on);
}

std::string get_chat_timestamp(std::time_t t)
{
	// Tested before clock_format is called, so the default pattern is not stored on behalf of a
	// player who has time stamps off.
	if(!chat_timestamp()) {
		return "";
	}
	// The trailing space separates the stamp from the chat text that follows: "%H:%M" at five past
	// two in the afternoon gives "14:05 ".
	return lg::format_timestamp(t, clock_format()) + " ";
}

bool message_private()
{
	return private_messages;
}

void set_message_private(bool on)
{
	private_messages = on;
}

int parse_mp_turns(const std::string& text)
{
	// -1 is the data's mark for no turn limit.
	if(lexical_cast_default<int>(text, 0) == -1) {
		// Caught ahead of the range cast, where -1 lies below the lower bound of 1. The fallback
		// of 0 in the test keeps unreadable text from being taken for the mark.
		return 100;
	}
	return lexical_cast_in_range<int>(text, 100, 1, 100);
}

int parse_mp_village_gold(const std::string& text)
{
	return lexical_cast_in_range<int>(text, 2, 1, 5);
}

int parse_mp_xp_modifier(const std::string& text)
{
	return lexical_cast_in_range<int>(text, 70, 30, 200);
}

bool parse_mp_shroud(const std::string& text)
{
	return utils::parse_bool(text, false);
}

bool parse_mp_fog(const std::string& text)
{
	return utils::parse_bool(text, false);
}

bool parse_mp_random_start_time(const std::string& text)
{
	return utils::parse_bool(text, false);
}

int mp_era()
{
	return get_int("mp_era", 0);
}

void set_mp_era(int value)
{
	set_int("mp_era", value);
}

int mp_map()
{
	return get_int("mp_map", 0);
}

void set_mp_map(int value)
{
	set_int("mp_map", value);
}

int mp_turns()
{
	// Shares the parser with callers that hold raw text, so both follow one rule: after
	// set_mp_turns(-1) the store holds "-1" and this returns 100.
	return parse_mp_turns(get("mp_turns"));
}

void set_mp_turns(int value)
{
	set_int("mp_turns", value);
}

int mp_village_gold()
{
	return parse_mp_village_gold(get("mp_village_gold"));
}

void set_mp_village_gold(int value)
{
	set_int("mp_village_gold", value);
}

int mp_xp_modifier()
{
	return parse_mp_xp_modifier(get("mp_xp_modifier"));
}

void set_mp_xp_modifier(int value)
{
	set_int("mp_xp_modifier", value);
}

bool mp_shroud()
{
	return parse_mp_shroud(get("mp_shroud"));
}

void set_mp_shroud(bool on)
{
	set_bool("mp_shroud", on);
}

bool mp_fog()
{
	return parse_mp_fog(get("mp_fog"));
}

void set_mp_fog(bool on)
{
	set_bool("mp_fog", on);
}

bool mp_random_start_time()
{
	return parse_mp_random_start_time(get("mp_random_start_time"));
}

void set_mp_random_start_time(bool on)
{
	set_bool("mp_random_start_time", on);
}

bool mp_use_map_settings()
{
	return get_bool("mp_use_map_settings", true);
}

void set_mp_use_map_settings(bool on)
{
	set_bool("mp_use_map_settings", on);
}

bool allow_observers()
{
	return get_bool("allow_observers", true);
}

void set_allow_observers(bool on)
{
	set_bool("allow_observers", on);
}

bool mp_countdown()
{
	return get_bool("mp_countdown", false);
}

void set_mp_countdown(bool on)
{
	set_bool("mp_countdown", on);
}

int mp_countdown_init_time()
{
	// The setter stores any number; the limits of 0 and 1500 apply on reading. The other countdown
	// values work the same way, each with its own range.
	return lexical_cast_in_range<int>(get("mp_countdown_init_time"), 270, 0, 1500);
}

void set_mp_countdown_init_time(int value)
{
	set_int("mp_countdown_init_time", value);
}

int mp_countdown_reservoir_time()
{
	return lexical_cast_in_range<int>(get("mp_countdown_reservoir_time"), 330, 30, 1500);
}

void set_mp_countdown_reservoir_time(int value)
{
	set_int("mp_countdown_reservoir_time", value);
}

int mp_countdown_turn_bonus()
{
	return lexical_cast_in_range<int>(get("mp_countdown_turn_bonus"), 40, 0, 300);
}

void set_mp_countdown_turn_bonus(int value)
{
	set_int("mp_countdown_turn_bonus", value);
}

int mp_countdown_action_bonus()
{
	return lexical_cast_in_range<int>(get("mp_countdown_action_bonus"), 13, 0, 30);
}

void set_mp_countdown_action_bonus(int value)
{
	set_int("mp_countdown_action_bonus", value);
}

bool skip_mp_replay()
{
	return get_bool("skip_mp_replay", false);
}

void set_skip_mp_replay(bool on)
{
	set_bool("skip_mp_replay", on);
}

bool iconize_list()
{
	return get_bool("iconize_list", true);
}

void set_iconize_list(bool on)
{
	set_bool("iconize_list", on);
}

bool sort_list()
{
	return get_bool("sort_list", true);
}

void set_sort_list(bool on)
{
	set_bool("sort_list", on);
}

namespace {
// Filled by the first server_list call and kept from then on; servers added to the configuration
// or the preferences later are not picked up unless a known_servers_scope empties the list.
std::vector<server_info> known_servers;
} // namespace

const std::vector<server_info>& server_list()
{
	if(!known_servers.empty()) {
		return known_servers;
	}
	const std::vector<game_config::server_info>& game_servers = game_config::server_list;
	// Checked before anything is added. When it throws, the list is still empty and the next call
	// tries again, and a list that is returned has at least one entry, which network_host relies
	// on when it calls front().
	VALIDATE(game_servers.size() > 0, translatable_string(dsgettext("korvane-lib", "No server has been defined.")));
	// The configuration's servers go in first, so the default host is one of them even when the
	// preferences list their own. Duplicates are kept.
	for(const game_config::server_info& s : game_servers) {
		known_servers.push_back(server_info{s.name, s.address});
	}
	for(const config* s : get_prefs().get_children("server")) {
		known_servers.push_back(server_info{(*s)["name"].str(), (*s)["address"].str()});
	}
	return known_servers;
}

// Takes the current list away and leaves it empty, which is what makes server_list build a new
// one. References obtained from server_list earlier still name the same vector, but its contents
// change for the life of the scope, so do not hold on to elements across it.
known_servers_scope::known_servers_scope() : saved_(std::move(known_servers))
{
	known_servers.clear();
}

known_servers_scope::~known_servers_scope()
{
	// Drops whatever was built meanwhile. Nested scopes work as long as they end in reverse order,
	// since each puts back the list it took.
	known_servers = std::move(saved_);
}

std::string network_host()
{
	const std::string host = get("host");
	return host.empty() ? server_list().front().address : host;
}

void set_network_host(const std::string& host)
{
	set("host", host);
}

std::string campaign_server()
{
	const std::string host = get("campaign_server");
	return host.empty() ? "localhost" : host;
}

void set_campaign_server(const std::string& host)
{
	set("campaign_server", host);
}

namespace {
ping_timeout_hooks ping_hooks;
} // namespace

unsigned int ping_timeout()
{
	return get_unsigned("ping_timeout", 0);
}

void set_ping_timeout(unsigned int seconds)
{
	set("ping_timeout", std::to_string(seconds));
	// The value is already stored at this point, so without a hook it is kept for a later
	// apply_ping_timeout.
	if(ping_hooks.set != nullptr) {
		ping_hooks.set(seconds);
	}
}

ping_timeout_hooks install_ping_timeout_hooks(ping_timeout_hooks hooks)
{
	// Both pointers are replaced together; handing back the returned struct restores the earlier
	// state, and a default-built one removes both hooks.
	const ping_timeout_hooks previous = ping_hooks;
	ping_hooks = hooks;
	return previous;
}

unsigned int network_ping_timeout()
{
	return ping_hooks.get != nullptr ? ping_hooks.get() : ping_timeout();
}

void apply_ping_timeout()
{
	if(ping_hooks.set != nullptr) {
		// Does not go through set, so the key is not marked as changed and a write leaves the
		// file's own value alone.
		ping_hooks.set(ping_timeout());
	}
}

lobby_joins_mode lobby_joins()
{
	const std::string mode = get("lobby_joins");
	if(mode == "none") {
		return lobby_joins_mode::none;
	}
	if(mode == "all") {
		return lobby_joins_mode::all;
	}
	// Unset or unknown text ends up here, which makes friends the default.
	return lobby_joins_mode::friends;
}

void set_lobby_joins(lobby_joins_mode mode)
{
	switch(mode) {
	case lobby_joins_mode::none:
		set("lobby_joins", "none");
		break;
	case lobby_joins_mode::friends:
		set("lobby_joins", "friends");
		break;
	case lobby_joins_mode::all:
		set("lobby_joins", "all");
		break;
	}
}

bool show_lobby_join(const std::string& sender, const std::string& message)
{
	// Anything not from "server", or without the login phrase, is shown without looking at the
	// preference.
	if(sender != "server" || message.find("has logged into the lobby") == std::string::npos) {
		return true;
	}
	const lobby_joins_mode mode = lobby_joins();
	if(mode == lobby_joins_mode::none) {
		return false;
	}
	if(mode == lobby_joins_mode::all) {
		return true;
	}
	// The name is the text before the first space: "elf1 has logged into the lobby" asks about
	// "elf1". The phrase found above contains spaces, so the search for one cannot fail.
	return is_friend(message.substr(0, message.find(' ')));
}

namespace {

bool add_name(const std::string& key, const std::string& name)
{
	// Checked before the list is read, so a refused name leaves the store as it was. A name
	// already present is appended again.
	if(!utils::isvalid_username(name)) {
		return false;
	}
	std::vector<std::string> names = utils::split(get(key));
	names.push_back(name);
	set(key, utils::join(names));
	return true;
}

void remove_name(const std::string& key, const std::string& name)
{
	std::vector<std::string> names = utils::split(get(key));
	// Takes out repeated entries as well: removing "a" from "a,b,a" leaves "b". The list is stored
	// again even when nothing matched.
	names.erase(std::remove(names.begin(), names.end(), name), names.end());
	set(key, utils::join(names));
}

bool has_name(const std::string& key, const std::string& name)
{
	// Splitting first compares whole names, where a search in the joined text would find "elf"
	// inside "elfin". Case matters.
	const std::vector<std::string> names = utils::split(get(key));
	return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::string get_friends()
{
	return get("friends");
}

std::string get_ignores()
{
	return get("ignores");
}

bool add_friend(const std::string& name)
{
	return add_name("friends", name);
}

bool add_ignore(const std::string& name)
{
	return add_name("ignores", name);
}

void remove_friend(const std::string& name)
{
	remove_name("friends", name);
}

void remove_ignore(const std::string& name)
{
	remove_name("ignores", name);
}

// The key stays in the store with empty text; when the settings are merged into the file, an empty
// changed value removes the attribute there.
void clear_friends()
{
	set("friends", "");
}

void clear_ignores()
{
	set("ignores", "");
}

bool is_friend(const std::string& name)
{
	return has_name("friends", name);
}

bool is_ignored(const std::string& name)
{
	return has_name("ignores", name);
}

} // namespace preferences
