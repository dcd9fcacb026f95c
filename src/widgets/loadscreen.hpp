#pragma once

// The loading screen: logo, progress bar and one line saying what is being
// read. At most one is process-wide (loadscreen::global_loadscreen) so the data
// readers can advance it through the loading hooks without knowing who opened
// it. The hooks are counted and drawn only on the thread that made the screen;
// network workers reading binary KVL pass through untouched.

#include "media/sdl_utils.hpp"
#include "serialization/loading_hooks.hpp"

#include <SDL.h>

#include <atomic>
#include <string>
#include <thread>

class CVideo;

class loadscreen
{
public:
	/** Loads @a logo_name among the image paths; a logo that cannot be loaded is reported and left out. */
	loadscreen(CVideo& video, int percentage = 0, const std::string& logo_name = "misc/logo.png");
	/** Writes the four counters to standard error. */
	~loadscreen();
	loadscreen(const loadscreen&) = delete;
	loadscreen& operator=(const loadscreen&) = delete;

	/** Clamps to 0..100 and draws; the text is drawn only with @a commit. */
	void set_progress(int percentage = 0, const std::string& text = "", bool commit = true);
	void increment_progress(int step = 1, const std::string& text = "", bool commit = true)
	{
		set_progress(percentage_ + step, text, commit);
	}
	/** Fills the screen black; with @a commit, flips it. */
	void clear_screen(bool commit = true);

	int percentage() const { return percentage_; }
	int filesystem_counter() const { return filesystem_counter_; }
	int binary_kvl_counter() const { return binary_kvl_counter_; }
	int set_config_counter() const { return set_config_counter_; }
	int parser_counter() const { return parser_counter_; }
	/** Counts the parser's steps from 0 again (a new read of the data). */
	void reset_parser_counter() { parser_counter_ = 0; }
	/** Where the last line of text was drawn. */
	const SDL_Rect& text_area() const { return text_area_; }
	bool has_logo() const { return !logo_.null(); }
	bool logo_drawn() const { return logo_drawn_; }
	int bar_offset() const { return bar_offset_; }

	/** The process-wide loading screen, or null. Read and written on its thread only. */
	static loadscreen* global_loadscreen;

	// The installed hooks: one step of their counter on the global screen.
	static void step_filesystem();
	static void step_binary_kvl();
	static void step_set_config();
	static void step_parser();

private:
	/** Moves @a counter one step of @a share points over @a expected steps. */
	void step(int& counter, int share, int expected, const char* first_text);
	/** step() on the global screen's @a counter, on the screen's thread only. */
	static void step_global(int loadscreen::*counter, int share, int expected, const char* first_text);

	int filesystem_counter_ = 0;
	int binary_kvl_counter_ = 0;
	int set_config_counter_ = 0;
	int parser_counter_ = 0;
	CVideo& video_;
	SDL_Rect text_area_{0, 0, 0, 0};
	surface logo_;
	bool logo_drawn_ = false;
	int bar_offset_ = 0;
	int percentage_ = 0;
	std::thread::id thread_;
	std::thread::id previous_thread_;
	loading_progress_scope hooks_;
};

/** Opens the process-wide loading screen unless one exists, and closes the one it opened. */
class loadscreen_manager
{
public:
	explicit loadscreen_manager(CVideo& video);
	~loadscreen_manager();
	loadscreen_manager(const loadscreen_manager&) = delete;
	loadscreen_manager& operator=(const loadscreen_manager&) = delete;

	bool owns() const { return owns_; }

private:
	bool owns_ = false;
};
