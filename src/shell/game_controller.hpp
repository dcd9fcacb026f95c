#pragma once

// The game's top-level object, one per run: the long-lived managers, the whole
// game configuration with the unit-type registry, the title display and the
// preprocessor symbols the configuration is read with. Its member functions
// are spread over files by what they do: game_controller_config.cpp (the game
// data through the data cache), game_controller_language.cpp (the language),
// game_controller_display.cpp (the title display), game_controller_title.cpp
// (the title loop), game_controller_launch.cpp (starting games),
// game_controller_commandline.cpp (the command-line multiplayer game),
// game_controller_multiplayer.cpp (the multiplayer menu),
// game_controller_campaign.cpp (the campaign chooser), game_controller_load.cpp
// (loading saved games) and game_controller_addons.cpp (add-ons).
//
// Members are declared in the order they must be built; destruction runs in
// reverse, so the preferences are written after the upload thread stopped and
// before fonts and video close, and detached threads are joined after SDL is
// shut down.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/hotkeys.hpp"
#include "media/image.hpp"
#include "media/map_screen.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "network/network.hpp"
#include "network/thread.hpp"
#include "network_adapter/network_adapter.hpp"
#include "network_adapter/upload_thread_scope.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/game/game_preferences.hpp"
#include "preferences/preferences.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/video_hooks.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_state.hpp"
#include "sides/upload_log.hpp"
#include "units/game_data.hpp"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class display;
class map_random;
class map_random_scope;

/** Orders campaigns by their "rank" (1000 when it is missing or no number), lowest first. */
bool campaign_rank_less(const config* a, const config* b);

/**
 * Readies @a state, just built from a save, and the global recorder for play
 * (@a show_replay false: resumed from its snapshot, the recorder at its end)
 * or for its replay (the recorder at its first command, the generator from
 * its seed); a multiplayer save's network sides become human.
 */
void prepare_loaded_game(game_state& state, bool show_replay);

/**
 * While it lives, the scenarios' stories are shown by the story screens, the
 * help browser's credits topic reads the collected [about] sections and the
 * rules ask the video whether there is a window (with none answering they
 * count as windowless, and a game in a window got the empty theme); the
 * previous hooks come back after.
 */
class screen_hooks_scope
{
public:
	screen_hooks_scope();
	~screen_hooks_scope();
	screen_hooks_scope(const screen_hooks_scope&) = delete;
	screen_hooks_scope& operator=(const screen_hooks_scope&) = delete;

private:
	std::function<void(display&, const config&, const config&)> previous_story_;
	std::vector<std::string> (*previous_credits_)(const std::string&);
	video_hooks::no_video_surface_scope no_video_surface_{&CVideo::no_video_surface};
};

/** What the command-line multiplayer game reads from its options and builds, before anything is played. */
struct commandline_level
{
	/** 0: ready to play; 1: a scenario, era or faction is missing; 2: the options are refused. */
	int code = 0;
	/** The scenario with its sides filled in, to play as the game state's snapshot. */
	config level;
	/** "--exit-at-end" was given. */
	bool exit_at_end = false;
};

/**
 * Reads the multiplayer options @a args (those after "--multiplayer") and
 * builds the level from @a game_config's [multiplayer] scenario and [era];
 * random factions draw from the C library's generator. Messages go to @a err.
 * A @a windowless game refuses every side that a person would play.
 */
commandline_level build_commandline_level(const std::vector<std::string>& args, const config& game_config,
	std::ostream& err, bool windowless = false);

/** The statistics consent dialog on @a screen: the message, one check box and OK; the box as it was when it closed. */
bool show_statistics_consent(map_screen& screen, const permission_dialog_request& req);

/**
 * The two ways into multiplayer the menu takes: a visit to a server (an
 * empty host: the player is asked for one) and a local game. The game uses
 * the real ones; tests put recording ones in with multiplayer_entries_scope.
 */
struct multiplayer_entries
{
	std::function<void(map_screen&, const config& game_config, game_data&, const std::string& host)> start_client;
	std::function<void(map_screen&, const config& game_config, game_data&, int default_controller)> start_server;
};

/** The entries in force. */
multiplayer_entries& current_multiplayer_entries();

/** Replaces the menu's entries for its lifetime; restores the previous ones. */
class multiplayer_entries_scope
{
public:
	explicit multiplayer_entries_scope(multiplayer_entries entries);
	~multiplayer_entries_scope();
	multiplayer_entries_scope(const multiplayer_entries_scope&) = delete;
	multiplayer_entries_scope& operator=(const multiplayer_entries_scope&) = delete;

private:
	multiplayer_entries previous_;
};

/** An unusable command line (an unknown option, a missing data directory): exit code 2. */
struct command_line_error : config::error
{
	explicit command_line_error(const std::string& msg) : config::error(msg) {}
};

/**
 * The game's preferences scope, and what start-up does with a file that does
 * not read: it is set aside as "<file>.bad" and the run starts on defaults.
 */
class game_prefs_manager : public preferences_or_defaults<game_preferences_scope>
{
public:
	/** Throws config::error only when a broken file cannot be set aside. */
	game_prefs_manager() : preferences_or_defaults<game_preferences_scope>("the game") {}
};

/**
 * A point in the controller's member order, for the tests of that order: it
 * reports "+name" just before the member after it is built and "-name" once
 * that member is gone (or, when its construction failed, was never built).
 * Without a trace installed it does nothing.
 */
class member_mark
{
public:
	using trace_function = std::function<void(const std::string& event)>;
	/** Installs @a trace for the marks made from now on; returns the previous one. */
	static trace_function set_trace(trace_function trace);

	explicit member_mark(const char* name);
	~member_mark();
	member_mark(const member_mark&) = delete;
	member_mark& operator=(const member_mark&) = delete;

private:
	const char* name_;
};

class game_controller
{
public:
	/**
	 * Builds the members, runs the second pass over the command line, then
	 * sets up sound. Throws command_line_error for an unknown option or a
	 * missing data directory, CVideo::error and font::manager::error when
	 * those cannot start.
	 */
	game_controller(int argc, char** argv);
	~game_controller();
	game_controller(const game_controller&) = delete;
	game_controller& operator=(const game_controller&) = delete;

	/** Sets the video mode (the wanted one, then 1024x768, then 800x600); false after a message. */
	bool init_video();
	/** The title display, built on the first call; throws CVideo::error without a video surface. */
	map_screen& disp();
	/** Runs the preferences dialog over the title display, then redraws it. */
	void show_preferences();
	/** "--nogui" was given without "--multiplayer": the command line cannot run. */
	bool nogui_misused() const { return no_gui_ && !multiplayer_mode_; }

	// The game data (game_controller_config.cpp).

	/** Reads the whole tree with the defines of the game at hand; always true. Once, at start-up. */
	bool init_config();
	/**
	 * Reads the tree again when defines_map_ differs from the defines it was
	 * read with; with @a translations_only it never rereads but refreshes the
	 * translations, the game-wide constants and the unit types. A preprocessor
	 * or configuration error is shown "(The game will now exit)" and rethrown.
	 */
	void load_game_cfg(bool translations_only = false);
	/**
	 * Fills @a cfg from "data/" and the user's add-ons with @a defines, through
	 * the data cache when @a use_cache (and the defines allow it). Throws what
	 * the preprocessor and parser throw for the data directory itself.
	 */
	void read_game_cfg(const preproc_map& defines, config& cfg, bool use_cache);
	/** Only "PYTHON". */
	void clear_defines();
	/** The base set: "PYTHON" with "MULTIPLAYER" in multiplayer mode, else with "NORMAL" and "MEDIUM". */
	void reset_defines_map();

	// The language (game_controller_language.cpp).

	/** Loads the known languages and makes the starting one current; false when either fails. */
	bool init_language();
	/** Lets the player choose a language; false when the dialog was cancelled. */
	bool change_language();

	// Starting games (game_controller_launch.cpp).

	/** Plays the test scenario once with "--test"; true when the title loop is to go on. */
	bool play_test();
	/** Sets up the tutorial: its state and its defines. */
	void start_tutorial();
	/** Plays the game set up in state_ (@a is_load: it came from a save, whose data is read already). */
	void launch_game(bool is_load);

	/** Lets the player choose a campaign (game_controller_campaign.cpp); true when one was set up. */
	bool new_campaign();
	/** Loads the save named in loaded_game_, or asks for one (game_controller_load.cpp); true when ready to play. */
	bool load_game();
	/** Plays the replay that the loaded save carries (game_controller_load.cpp). */
	void play_replay();
	/**
	 * The multiplayer menu (game_controller_multiplayer.cpp): stores the login,
	 * reads the multiplayer data and runs the chosen way in; every failure is
	 * shown here. Always false; a save to load is left in loaded_game_.
	 */
	bool play_multiplayer();

	/**
	 * With "--multiplayer", reads the options after it, builds the level and
	 * plays it (game_controller_commandline.cpp). True when the title loop is to
	 * go on: not in multiplayer mode, or a save is to be loaded; false when the
	 * program is to end, with exit_code() telling how.
	 */
	bool play_multiplayer_commandline();

	/** The title loop (game_controller_title.cpp): the title screen and its choices until the player quits. */
	void run_title_loop(config& tips);

	/** The program's exit code once the title loop has ended: 0, or 1 or 2 after a refused command-line game. */
	int exit_code() const { return exit_code_; }

	// The add-ons (game_controller_addons.cpp).

	/** The title screen's add-ons choice: asks for a server and visits it, or removes installed add-ons. */
	void manage_addons();
	/**
	 * One visit to the add-on server at @a address ("host" or "host:port",
	 * port 15005 by default): lists what it offers and carries out one
	 * download, publish or delete. Every outcome is shown to the player.
	 */
	void download_addons(const std::string& address);
	/** Publishes the installed add-on @a addon over the visit's open connection @a sock. */
	void upload_addon(const std::string& addon, network::connection sock);

private:
	/** Shows @a message in the error box on the title display. */
	void show_error(const std::string& message);
	/** Shows that the save the player chose was refused, and @a reason (no error type's name). */
	void show_refused_save(const std::string& reason);
	/** The translated title and version in the window's caption, unless no_gui_. */
	void set_caption() const;

	int argc_;
	int arg_ = 1;
	char** argv_;

	// The marks let tests watch the order below; they do nothing otherwise.
	member_mark threads_mark_{"threads"};
	/** Last to go: waits for the detached threads. */
	threading::manager thread_manager_;
	member_mark video_mark_{"video"};
	CVideo video_;
	member_mark fonts_mark_{"fonts"};
	font::manager font_manager_;
	/** Failures of the data core are shown in the dialog builder's error box. */
	error_box_scope error_box_;
	network_adapter::ping_timeout_scope ping_timeout_;
	member_mark preferences_mark_{"preferences"};
	game_prefs_manager prefs_manager_;
	image::manager image_manager_;
	events::event_context main_event_context_;
	hotkey::manager hotkey_manager_;
	/** Before upload_log_manager_, whose destruction stops the thread through these hooks. */
	network_adapter::upload_thread_scope upload_thread_;
	member_mark upload_log_mark_{"upload log"};
	upload_log::manager upload_log_manager_;
	/** The display setters switch the video mode while a display is published. */
	preferences::display_setters_scope display_setters_;
	sound::music_thinker music_thinker_;
	resize_monitor resize_monitor_;
	binary_paths_manager paths_manager_;
	/** The random map generator's numbers, seeded from the clock. */
	std::unique_ptr<map_random> map_random_;
	std::unique_ptr<map_random_scope> map_random_scope_;

	bool test_mode_ = false;
	bool multiplayer_mode_ = false;
	bool no_gui_ = false;
	bool use_caching_ = true;
	bool force_valid_cache_ = false;
	/** "--bpp": the depth of the final mode; -1 when not given. */
	int force_bpp_ = -1;

	config game_config_;
	game_data units_data_;
	/** The title display, a game display over empty objects; tests put a recording screen here. */
	std::unique_ptr<map_screen> disp_;
	game_state state_;
	/** The save named by "--load" or chosen in the load dialog. */
	std::string loaded_game_;
	bool loaded_game_show_replay_ = false;

	preproc_map defines_map_;
	preproc_map old_defines_map_;

	/** The consent to send game summaries is asked in a dialog on the title display. */
	permission_dialog_scope permission_dialog_;
	screen_hooks_scope screen_hooks_;
	int exit_code_ = 0;

	/**
	 * Reads the game data for defines_map_ (load_game_cfg); when that fails
	 * (its error box was shown), reads the title screen's data again and
	 * returns false.
	 */
	bool load_game_data();
	/**
	 * Plays state_ on this machine through the campaign loop, with the
	 * statistics log enabled or not; the result of its last scenario. None
	 * when the player asked during the game to load a save, which is then in
	 * loaded_game_; other errors pass. An error shown in its box sets
	 * @a *failed when it is given.
	 */
	std::optional<level_result> play_here(bool log_enabled, bool* failed = nullptr);

	/**
	 * Downloads and installs @a name of the server's list @a campaigns, noting its version, uploads
	 * and the @a server ("host:port") it came from.
	 */
	void install_addon(const std::string& name, const std::string& version, const std::string& uploads,
		const config& campaigns, const std::string& server, network::connection sock);
	/** Asks the server to delete the published add-on @a addon. */
	void delete_remote_addon(const std::string& addon, network::connection sock);
	/** Lets the player remove one installed add-on. */
	void remove_addons();
	/** Reads the game data again, add-ons and all, after an add-on came or went. */
	void reload_after_addon_change();

	/** The second pass over the command line; true when sound is to be off. */
	bool read_command_line();
	/** Turns the four sound kinds off, or starts the audio device when one is on. */
	void init_sound(bool sound_off);

	/** Tests and the benchmark look at and set the members. */
	friend struct game_controller_access;
};
