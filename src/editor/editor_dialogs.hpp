#pragma once

// The editor's modal dialogs, and the questions, messages and file choices
// of its commands.
//
// Each asks the user unless a test installed answers with dialog_answers_scope.

#include "editor/map_manip.hpp"
#include "map/terrain_translation.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class config;
class display;
class map_generator;

namespace map_editor {

/** Asks whether the changes to the map may be thrown away; true for OK. */
bool confirm_modification_disposal(display& disp);

/** The editor's preferences: scroll speed, full screen, grid, video mode and hotkeys (saved into @a hotkeys_cfg). */
void preferences_dialog(display& disp, config& hotkeys_cfg);

/**
 * The new size and offsets of the map, and whether to expand smartly; the
 * in-out values start as the caller's. True for OK, false for Cancel.
 */
bool resize_dialog(display& disp, unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart);

/** The axis to flip around; NO_FLIP when cancelled. */
flip_axis flip_dialog(display& disp);

/**
 * The text of a new map: filled with @a fill, or made by the random map
 * generator (kept for the whole run). Empty when cancelled or when the
 * generator made nothing. @a confirm asks before the changes are lost.
 * @a generated, when given, tells whether the map came from the generator.
 */
std::string new_map_dialog(display& disp, const t_translation::terrain_code& fill, bool confirm,
	const config& game_config, bool* generated = nullptr);
/** The random map generator of the new-map dialog: made on the dialog's first use, kept for the run. */
std::unique_ptr<map_generator>& random_map_generator();
/** The width and height (inner hexes) the new-map dialog offers: the last size chosen in this run. */
std::pair<int, int>& new_map_size();

/** A question without title with the buttons of @a type (gui::dialog); the button's index. */
int ask_question(display& disp, const std::string& message, int type);
/** A short message without title that ignores clicks during its first 300 ms. */
void show_message(display& disp, const std::string& message);
/** The file chooser from @a path; 0 with @a path the chosen one, else not 0 and @a path kept. */
int choose_file(display& disp, std::string& path, const std::string& title);

/** While it lives, the dialogs give its answers instead of asking (tests). Scopes nest. */
class dialog_answers_scope
{
public:
	using resize_answer =
		std::function<bool(unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart)>;
	using flip_answer = std::function<flip_axis()>;
	/** The button index for a question's message. */
	using question_answer = std::function<int(const std::string& message)>;
	using message_seen = std::function<void(const std::string& message)>;
	/** The chooser's result; @a path starts as the chooser would and becomes the choice. */
	using file_answer = std::function<int(std::string& path, const std::string& title)>;
	using new_map_answer = std::function<std::string()>;
	using preferences_answer = std::function<void(config& hotkeys_cfg)>;

	dialog_answers_scope(resize_answer resize, flip_answer flip);
	~dialog_answers_scope();
	dialog_answers_scope(const dialog_answers_scope&) = delete;
	dialog_answers_scope& operator=(const dialog_answers_scope&) = delete;

	resize_answer resize;
	flip_answer flip;
	question_answer question;
	message_seen message;
	file_answer file;
	new_map_answer new_map;
	preferences_answer preferences;

private:
	dialog_answers_scope* outer_;
};

} // namespace map_editor
