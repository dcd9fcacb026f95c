#pragma once

// Typed getters and setters of the general, display and sound settings over
// the preferences store. Getters convert the stored text at each call; most
// setters only store. The sound switches and volume setters, which also act on
// the audio device, and turbo, which asks the video layer, live with the media
// layer (media/preferences_media.hpp).

#include <set>
#include <string>
#include <utility>

namespace preferences {

bool idle_anim();
void store_idle_anim(bool on);
int idle_anim_rate();
void store_idle_anim_rate(int rate);

/** The stored turbo switch alone (preferences::turbo also asks the video layer). */
bool stored_turbo();
void store_turbo(bool on);
double turbo_speed();
void store_turbo_speed(double speed);

bool fullscreen();
void store_fullscreen(bool on);
/** Width and height for the current mode; 1024x768 unless both keys hold text, raised to at least 800x600. */
std::pair<int, int> resolution();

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
/** The ids of the unit types the player has seen ("encountered_units", comma-separated). */
std::set<std::string> encountered_units();
/** Adds @a type_id to encountered_units and stores the set. */
void add_encountered_unit(const std::string& type_id);
/** The codes of the terrains the player has seen ("encountered_terrains", comma-separated). */
std::set<std::string> encountered_terrains();
/** Adds @a code to encountered_terrains and stores the set. */
void add_encountered_terrain(const std::string& code);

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
/** "login"; when unset, the environment variable USER, else "player". */
std::string login();
/**
 * "null" when the program runs without a video surface (the caller passes the
 * video layer's answer), else "theme", "Default" when that is empty.
 */
std::string theme(bool no_video_surface);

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
