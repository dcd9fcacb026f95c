// A preferences file of arbitrary bytes: it either fails to read with
// config::error or reads, answers every typed getter, binds hotkeys, and is
// written back to a file that reads as the same store (children may change
// places). Its [music] children
// go through the playlist, which survives being written and read back. Then
// the game's scope reads the same file: its encountered lists load, friends
// and ignores answer and change as listed, and what the scope stores at its
// end loads back as the same sets. The preferences window's friends list,
// built from the stored friends and ignores, has one line per stored name.

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "base/preferences_locale.hpp"
#include "fuzz_screen.hpp"
#include "map/map.hpp"
#include "media/floating_label.hpp"
#include "media/hotkeys.hpp"
#include "media/preferences_media.hpp"
#include "media/sound.hpp"
#include "preferences/dialogs/preferences_dialog.hpp"
#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"

namespace {

void set_up_once()
{
	static bool done = false;
	if(done) {
		return;
	}
	done = true;
	char dir[] = "/tmp/fuzz_preferences.XXXXXX";
	if(::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) {
		std::abort();
	}
	::mkdir("userdata", 0777);
	::setenv("SDL_VIDEODRIVER", "dummy", 1);
	SDL_InitSubSystem(SDL_INIT_VIDEO); // key names
	lg::set_log_domain_severity("all", -1);
	static hotkey::manager hotkeys;
}

std::string text_of(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

/**
 * The attributes, and the children as a sorted list: a write puts the children
 * it replaced after the ones the file kept, so only their order may change.
 */
std::vector<std::string> canonical(const config& cfg)
{
	config attributes;
	for(const auto& [key, value] : cfg.values()) {
		attributes[key] = value;
	}
	std::vector<std::string> children;
	for(const auto child : cfg.all_children()) {
		children.push_back(child.key + "\n" + text_of(child.cfg));
	}
	std::sort(children.begin(), children.end());
	children.insert(children.begin(), text_of(attributes));
	return children;
}

long long all_getters()
{
	long long sum = preferences::idle_anim() + preferences::idle_anim_rate() + preferences::stored_turbo()
					+ preferences::turbo() + static_cast<long long>(preferences::turbo_speed() * 0)
					+ preferences::fullscreen() + preferences::resolution().first + preferences::resolution().second
					+ preferences::sample_rate() + preferences::sound_buffer_size() + preferences::use_colour_cursors()
					+ preferences::show_standing_animations() + preferences::animate_map()
					+ preferences::mouse_scrolling() + preferences::scroll_speed() + preferences::music_on()
					+ preferences::sound_on() + preferences::ui_sound_on() + preferences::turn_bell()
					+ preferences::message_bell() + preferences::ui_volume() + preferences::bell_volume()
					+ preferences::sound_volume() + preferences::music_volume() + preferences::grid()
					+ preferences::gamma() + preferences::adjust_gamma();
	sum += static_cast<long long>(preferences::locale().size());
	const int speed = preferences::scroll_speed();
	if(speed < 1 || speed > 100 || preferences::resolution().first < 800 || preferences::resolution().second < 600) {
		std::abort();
	}
	return sum;
}

void check_game_settings()
{
	const int turns = preferences::mp_turns();
	const int gold = preferences::mp_village_gold();
	const int xp = preferences::mp_xp_modifier();
	const int init = preferences::mp_countdown_init_time();
	if(turns < 1 || turns > 100 || gold < 1 || gold > 5 || xp < 30 || xp > 200 || init < 0 || init > 1500) {
		std::abort();
	}
	volatile bool sink = preferences::confirm_no_moves() + preferences::yellow_confirm() + preferences::green_confirm()
						 + preferences::show_lobby_join("server", "x has logged into the lobby");
	(void)sink;
	(void)preferences::clock_format();
	(void)preferences::login();
}

/** Every listed name answers; a name added is found, and gone after its removal. */
void check_name_list(const std::string& key, bool (*has)(const std::string&), bool (*add)(const std::string&),
	void (*remove)(const std::string&))
{
	const std::vector<std::string> names = utils::split(preferences::get(key));
	for(const std::string& name : names) {
		if(!has(name)) {
			std::abort();
		}
	}
	const std::string candidate = names.empty() ? "Fuzz_1" : names.front() + "x";
	const bool added = add(candidate);
	if(added != utils::isvalid_username(candidate) || (added && !has(candidate))) {
		std::abort();
	}
	remove(candidate);
	if(has(candidate)) {
		std::abort();
	}
}

void check_game_scope()
{
	std::set<std::string> units;
	std::set<t_translation::terrain_code> terrains;
	{
		game_preferences_scope scope;
		check_game_settings();
		check_name_list("friends", preferences::is_friend, preferences::add_friend, preferences::remove_friend);
		check_name_list("ignores", preferences::is_ignored, preferences::add_ignore, preferences::remove_ignore);
		units = preferences::encountered_units();
		terrains = preferences::encountered_terrains();
	}
	if(!preferences::encountered_units().empty() || !preferences::encountered_terrains().empty()) {
		std::abort();
	}
	{
		game_preferences_scope again;
		if(preferences::encountered_units() != units || preferences::encountered_terrains() != terrains) {
			std::abort();
		}
	}
}

/** The preferences window's pane on a dummy screen, made once. */
struct pane_screen : fuzz::dummy_screen
{
	pane_screen() : dummy_screen(1024, 768) {}
	font::floating_label_context labels;
	gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4)};
	korvane::test::terrain_display disp{video, map};
	config game_cfg;
	preferences::preferences_dialog pane{disp, game_cfg};
};

/** The friends list from the stored texts: a line per name, friends first, or the one "(empty list)" line. */
void check_friends_menu()
{
	static pane_screen screen;
	screen.pane.set_friends_menu();
	std::vector<std::string> names = utils::split(preferences::get_friends());
	const std::vector<std::string> ignores = utils::split(preferences::get_ignores());
	names.insert(names.end(), ignores.begin(), ignores.end());
	const std::size_t lines = std::max<std::size_t>(names.size(), 1);
	if(screen.pane.friends_list().number_of_items() != lines || screen.pane.friend_names().size() != lines) {
		std::abort();
	}
	if(names.empty() ? screen.pane.friend_names().front() != "(empty list)" : screen.pane.friend_names() != names) {
		std::abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	set_up_once();
	const std::string input(reinterpret_cast<const char*>(data), size);
	for(char c : input) {
		if(c >= 1 && c <= 4) {
			return 0; // marker bytes of translatable values do not survive any text form
		}
	}
	{
		std::ofstream out(get_prefs_file(), std::ios::binary | std::ios::trunc);
		out << input;
	}

	std::optional<preferences_file_scope> scope;
	try {
		scope.emplace();
	} catch(const config::error&) {
		return 0;
	}
	volatile long long sink = all_getters();
	(void)sink;
	check_friends_menu();

	for(hotkey::hotkey_item& item : hotkey::get_hotkeys()) {
		item = hotkey::hotkey_item(item.get_id(), item.get_command(), item.hidden());
	}
	preferences::load_hotkeys();
	for(const hotkey::hotkey_item& item : hotkey::get_hotkeys()) {
		(void)item.get_name();
	}
	preferences::save_hotkeys();

	// The playlist from the [music] children, written out and read back.
	sound::empty_playlist();
	sound::play_history().clear();
	for(const config* m : preferences::get_prefs().get_children("music")) {
		sound::play_music_config(*m);
	}
	sound::commit_music_changes();
	std::vector<std::string> names;
	for(const sound::music_track& t : sound::playlist()) {
		names.push_back(t.file_path);
	}
	config saved;
	sound::write_music_play_list(saved);
	sound::empty_playlist();
	for(const config* m : saved.get_children("music")) {
		sound::play_music_config(*m);
	}
	std::vector<std::string> back;
	for(const sound::music_track& t : sound::playlist()) {
		back.push_back(t.file_path);
	}
	if(back != names) {
		std::abort();
	}

	config before = preferences::get_prefs();
	before.remove_empty_attributes();
	scope.reset(); // writes the file
	config after;
	try {
		scoped_istream in = istream_file(get_prefs_file());
		read_kvl(after, *in);
	} catch(const config::error&) {
		std::abort(); // what was written must read back
	}
	if(canonical(after) != canonical(before) || text_of(after) != text_of(preferences::get_prefs())) {
		std::abort();
	}
	check_game_scope();
	return 0;
}
