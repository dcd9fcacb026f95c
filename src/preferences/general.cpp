#include "preferences/general.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "preferences/preferences.hpp"
#include "serialization/string_utils.hpp"

#include <cstdlib>
#include <locale>
#include <set>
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
	return get_double("turbo_speed", 2.0);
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

std::pair<int, int> resolution()
{
	const std::string suffix = fullscreen() ? "resolution" : "windowsize";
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

namespace {

std::set<std::string> read_id_set(const std::string& key)
{
	const std::vector<std::string> ids = utils::split(get(key));
	return std::set<std::string>(ids.begin(), ids.end());
}

void add_to_id_set(const std::string& key, const std::string& id)
{
	std::set<std::string> ids = read_id_set(key);
	if(id.empty() || !ids.insert(id).second) {
		return;
	}
	set(key, utils::join(std::vector<std::string>(ids.begin(), ids.end())));
}

} // namespace

std::set<std::string> encountered_units()
{
	return read_id_set("encountered_units");
}

void add_encountered_unit(const std::string& type_id)
{
	add_to_id_set("encountered_units", type_id);
}

std::set<std::string> encountered_terrains()
{
	return read_id_set("encountered_terrains");
}

void add_encountered_terrain(const std::string& code)
{
	add_to_id_set("encountered_terrains", code);
}

std::string upload_id()
{
	std::string id = get("upload_id");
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
	return get("client_type") == "ai" ? "ai" : "human";
}

std::string login()
{
	const std::string res = get("login");
	if(!res.empty()) {
		return res;
	}
	if(const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
		return user;
	}
	return "player";
}

std::string theme(bool no_video_surface)
{
	if(no_video_surface) {
		return "null";
	}
	const std::string res = get("theme");
	return res.empty() ? "Default" : res;
}

} // namespace preferences
