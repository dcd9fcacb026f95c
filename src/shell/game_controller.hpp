#pragma once

// The game's top-level object, one per run: the long-lived managers, the whole
// game configuration with the unit-type registry, the title display and the
// preprocessor symbols the configuration is read with. Its member functions
// are spread over files by what they do: game_controller_config.cpp (the game
// data through the data cache), game_controller_language.cpp (the language).
//
// Least form until the game's entry lands: it holds only the members that the
// data loading and the language choice use. Not here yet: the thread, font,
// preferences, image, upload and pump managers, the second pass over the
// command line but for "--nocache", "--validcache", "--nogui", "--test" and
// "--multiplayer", sound, init_video, building the title display (disp()
// returns the one put into disp_), show_preferences and the ordered shut-down.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "media/events.hpp"
#include "media/hotkeys.hpp"
#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "serialization/preprocessor.hpp"
#include "units/game_data.hpp"

#include <memory>
#include <string>

class game_controller
{
public:
	/** Builds the members, then reads the command line (see above for what it knows yet). */
	game_controller(int argc, char** argv);
	~game_controller();
	game_controller(const game_controller&) = delete;
	game_controller& operator=(const game_controller&) = delete;

	/** The title display; throws CVideo::error when there is none. */
	map_screen& disp();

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

private:
	/** Shows @a message in the error box on the title display. */
	void show_error(const std::string& message);
	/** The translated title and version in the window's caption, unless no_gui_. */
	void set_caption() const;

	int argc_;
	int arg_ = 1;
	char** argv_;

	CVideo video_;
	events::event_context main_event_context_;
	hotkey::manager hotkey_manager_;
	binary_paths_manager paths_manager_;

	bool test_mode_ = false;
	bool multiplayer_mode_ = false;
	bool no_gui_ = false;
	bool use_caching_ = true;
	bool force_valid_cache_ = false;

	config game_config_;
	game_data units_data_;
	/** Least form: the game's entry puts the title display here. */
	std::unique_ptr<map_screen> disp_;

	preproc_map defines_map_;
	preproc_map old_defines_map_;

	/** Tests and the benchmark look at and set the members. */
	friend struct game_controller_access;
};
