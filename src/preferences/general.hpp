#pragma once

// Typed getters and setters of the general, display and sound settings over
// the preferences store. Getters convert the stored text at each call; most
// setters only store. The sound switches and volume setters, which also act on
// the audio device, and turbo, which asks the video layer, live with the media
// layer (media/preferences_media.hpp).

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace preferences {

bool idle_anim();
void store_idle_anim(bool on);
int idle_anim_rate();
void store_idle_anim_rate(int rate);

/** The stored turbo switch alone (preferences::turbo also asks the video layer). */
bool stored_turbo();
void store_turbo(bool on);
/** The "turbo_speed" preference; see valid_turbo_speed. */
double turbo_speed();
void store_turbo_speed(double speed);
/**
 * @a speed, or 2.0 (unset) when it is not positive and finite: scrolls and
 * animations divide by it, and a smooth scroll at 0 never ends.
 */
double valid_turbo_speed(double speed);

bool fullscreen();
void store_fullscreen(bool on);
/** Width and height for the current mode; 1024x768 unless both keys hold text, raised to at least 800x600. */
std::pair<int, int> resolution();
/** Stores the size as xresolution/yresolution when full screen, else xwindowsize/ywindowsize. */
void store_resolution(const std::pair<int, int>& size);

unsigned int sample_rate();
unsigned int sound_buffer_size();

/** True only once "yes" has been stored through store_colour_cursors in this run. */
bool use_colour_cursors();
void store_colour_cursors(bool on);

bool show_standing_animations();
/** Whether the computer players' moves are animated; default on. */
bool show_ai_moves();
bool animate_map();
bool mouse_scrolling();
void set_mouse_scrolling(bool on);
/** 1 to 100, default 50. */
int scroll_speed();
void set_scroll_speed(int speed);

bool music_on();
bool sound_on();
bool ui_sound_on();
bool turn_bell();
bool message_bell();
int ui_volume();
int bell_volume();
int sound_volume();
int music_volume();

bool grid();
void store_grid(bool on);
/** Percent; 100 whenever adjust_gamma is off. */
int gamma();
void store_gamma(int gamma);
bool adjust_gamma();
void store_adjust_gamma(bool on);

// Statistics summaries.
/** The player's consent to send game summaries: "upload_log", false when unset. */
bool upload_log();
/** Stores the consent as "yes" or "no". */
void set_upload_log(bool on);
/**
 * The player's upload id ("upload_id"). Made on first use from the C library's
 * generator, seeded with the wall clock, and the milliseconds since start; stored.
 */
std::string upload_id();

// Fights and advancement.
/** "show_combat", default true: show the fight animations and their texts. */
bool show_combat();

// Values kept in memory only.
bool show_fps();
void set_show_fps(bool on);
/** Milliseconds between frames, 20 at start. */
int draw_delay();
void set_draw_delay(int ms);

// What the game's saves and sides read.

/** "compress_saves", default true: saves are written gzip-compressed. */
bool compress_saves();
/** "ai" when the stored "client_type" is "ai", else "human". */
std::string client_type();
/** "login"; when unset, the environment variable USER (even empty), else the translated "player". */
std::string login();
void set_login(const std::string& name);
/**
 * "null" when the program runs without a video surface (the caller passes the
 * video layer's answer), else "theme", "Default" when that is empty.
 */
std::string theme(bool no_video_surface);
/** Stores @a name, except "null" (the answer without a video surface). */
void set_theme(const std::string& name);

// Saving.
int autosavemax();
void set_autosavemax(int max);
bool ask_delete_saves();
void set_ask_delete_saves(bool on);
bool delete_saves();
void set_delete_saves(bool on);
bool save_replays();
void set_save_replays(bool on);

// Turns and what is shown during play.
bool turn_dialog();
void set_turn_dialog(bool on);
void set_show_ai_moves(bool on);
/** "confirm_end_turn" is "no_moves" or empty. */
bool confirm_no_moves();
/** "confirm_end_turn" is "yellow". */
bool yellow_confirm();
/** "confirm_end_turn" is "green" or "yes". */
bool green_confirm();

// Map display and interface.
/** The in-memory halo flag: yes at start, then whatever set_show_haloes last set. */
bool show_haloes();
/** Sets the halo flag and stores "show_haloes". */
void set_show_haloes(bool on);
bool show_floating_labels();
void set_show_floating_labels(bool on);
bool show_side_colours();
void set_show_side_colours(bool on);
bool flip_time();
void set_flip_time(bool on);
bool show_tip_of_day();
/** The stored strftime pattern; stores "%H:%M" first when there is none. */
std::string clock_format();

// Chat.
int chat_lines();
void set_chat_lines(int lines);
bool chat_timestamp();
void set_chat_timestamp(bool on);
/** "" when chat_timestamp is off, else @a t in local time by clock_format and one space. */
std::string get_chat_timestamp(std::time_t t);
/** In memory, no at start: the message box sends to allies or observers only. */
bool message_private();
void set_message_private(bool on);

// Game creation, remembered from one game to the next.
int parse_mp_turns(const std::string& text);
int parse_mp_village_gold(const std::string& text);
int parse_mp_xp_modifier(const std::string& text);
bool parse_mp_shroud(const std::string& text);
bool parse_mp_fog(const std::string& text);
bool parse_mp_random_start_time(const std::string& text);

int mp_era();
void set_mp_era(int value);
int mp_map();
void set_mp_map(int value);
/** 1 to 100, default 100; a stored -1 (no turn limit) also gives 100. */
int mp_turns();
void set_mp_turns(int value);
int mp_village_gold();
void set_mp_village_gold(int value);
int mp_xp_modifier();
void set_mp_xp_modifier(int value);
bool mp_shroud();
void set_mp_shroud(bool on);
bool mp_fog();
void set_mp_fog(bool on);
bool mp_random_start_time();
void set_mp_random_start_time(bool on);
bool mp_use_map_settings();
void set_mp_use_map_settings(bool on);
bool allow_observers();
void set_allow_observers(bool on);
bool mp_countdown();
void set_mp_countdown(bool on);
int mp_countdown_init_time();
void set_mp_countdown_init_time(int value);
int mp_countdown_reservoir_time();
void set_mp_countdown_reservoir_time(int value);
int mp_countdown_turn_bonus();
void set_mp_countdown_turn_bonus(int value);
int mp_countdown_action_bonus();
void set_mp_countdown_action_bonus(int value);

// Lobby and connection.
bool skip_mp_replay();
void set_skip_mp_replay(bool on);
bool iconize_list();
void set_iconize_list(bool on);
bool sort_list();
void set_sort_list(bool on);

struct server_info
{
	std::string name;
	std::string address;
};
/**
 * The game configuration's servers, then the [server] children of the
 * preferences; built once. Throws tkvl_exception "No server has been
 * defined." while the game configuration lists none.
 */
const std::vector<server_info>& server_list();
/**
 * For its lifetime the known servers are built again on their first use, from
 * the game configuration and preferences of then (a test's own); the run's
 * list is back after it.
 */
class known_servers_scope
{
public:
	known_servers_scope();
	~known_servers_scope();
	known_servers_scope(const known_servers_scope&) = delete;
	known_servers_scope& operator=(const known_servers_scope&) = delete;

private:
	std::vector<server_info> saved_;
};
/** "host", else the first known server's address (may throw as server_list). */
std::string network_host();
void set_network_host(const std::string& host);
/** "campaign_server", else the built-in add-on server. */
std::string campaign_server();
void set_campaign_server(const std::string& host);

/** Seconds without a server ping before giving up; 0: never. */
unsigned int ping_timeout();
/** Stores the time-out and hands it to the network layer through the installed hooks. */
void set_ping_timeout(unsigned int seconds);
/**
 * The network layer's time-out, which the preferences do not link: the game
 * installs the transport's at start-up. Null members: store only, and the
 * network value is the stored one.
 */
struct ping_timeout_hooks
{
	void (*set)(unsigned int seconds) = nullptr;
	unsigned int (*get)() = nullptr;
};
/** Installs @a hooks and returns the previous ones. */
ping_timeout_hooks install_ping_timeout_hooks(ping_timeout_hooks hooks);
/** The network layer's time-out through the hooks. */
unsigned int network_ping_timeout();
/** Hands the stored time-out to the network layer without storing anything. */
void apply_ping_timeout();

enum class lobby_joins_mode
{
	none = 0,
	friends = 1,
	all = 2
};
lobby_joins_mode lobby_joins();
void set_lobby_joins(lobby_joins_mode mode);
/** Whether the chat line of @a sender is shown: the server's lobby-join notices by lobby_joins. */
bool show_lobby_join(const std::string& sender, const std::string& message);

// Friends and ignores: names joined by ",", in order, duplicates kept.
std::string get_friends();
std::string get_ignores();
/** Appends a valid user name; false, and nothing changed, for an invalid one. */
bool add_friend(const std::string& name);
bool add_ignore(const std::string& name);
/** Erases every entry equal to @a name and stores the list in its clean form. */
void remove_friend(const std::string& name);
void remove_ignore(const std::string& name);
void clear_friends();
void clear_ignores();
bool is_friend(const std::string& name);
bool is_ignored(const std::string& name);

// Conversions shared by every typed accessor.
bool get_bool(const std::string& key, bool def);
/** Writes "yes"/"no". */
void set_bool(const std::string& key, bool on);
/** Writes "true"/"false" (turbo, fullscreen and grid). */
void set_true_false(const std::string& key, bool on);
int get_int(const std::string& key, int def);
void set_int(const std::string& key, int value);
unsigned int get_unsigned(const std::string& key, unsigned int def);
double get_double(const std::string& key, double def);
void set_double(const std::string& key, double value);

} // namespace preferences
