#pragma once

// The game's preferences window: five sections listed beside a pane whose
// controls store their setting at once, two second pages (advanced sound
// options under Sound, the friends list under Multiplayer), the theme
// chooser, the game data's [advanced_preference] switches and the lobby's
// friends and ignores. A change of resolution or of full screen closes the
// window, is made while no window exists and reopens it on Display.

#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/label.hpp"
#include "widgets/list_slider.hpp"
#include "widgets/menu.hpp"
#include "widgets/slider.hpp"
#include "widgets/textbox.hpp"

#include <SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class config;
class display;

namespace preferences {

/**
 * Runs the preferences window over @a disp until it is closed; every change is
 * stored by then and the preferences file written. @a game_cfg gives the
 * [advanced_preference] switches.
 */
void show_preferences_dialog(display& disp, const config& game_cfg);

/** Lets the player choose one of the known themes; true when one was chosen and stored. */
bool show_theme_dialog(display& disp);

/** The window: a dialog that writes the preferences file when it goes. */
class preferences_parent_dialog : public gui::dialog
{
public:
	explicit preferences_parent_dialog(display& disp);
	/** Writes the preferences file (a failure is logged by the writer). */
	~preferences_parent_dialog() override;

	/** The next pass treats the keys and mouse buttons held as already seen. */
	void discard_input() { clear_buttons_ = true; }

protected:
	void action(gui::dialog_process_info& info) override;

private:
	bool clear_buttons_ = false;
};

/** The pane right of the section list: the controls of one section at a time. */
class preferences_dialog : public gui::preview_pane
{
public:
	/** Sections; the list shows the first five, the last two are second pages. */
	enum section
	{
		GENERAL_SECTION = 0,
		DISPLAY_SECTION = 1,
		SOUND_SECTION = 2,
		MULTIPLAYER_SECTION = 3,
		ADVANCED_SECTION = 4,
		ADVANCED_SOUND_SECTION = 5,
		FRIENDS_SECTION = 6
	};

	/** The buttons, in the order a section examines them. */
	enum button_id
	{
		FULLSCREEN_BUTTON,
		TURBO_BUTTON,
		SKIP_AI_MOVES_BUTTON,
		GRID_BUTTON,
		SAVE_REPLAYS_BUTTON,
		DELETE_SAVES_BUTTON,
		LOBBY_JOINS_NONE_BUTTON,
		LOBBY_JOINS_FRIENDS_BUTTON,
		LOBBY_JOINS_ALL_BUTTON,
		SORT_LIST_BUTTON,
		ICONIZE_LIST_BUTTON,
		FRIENDS_LIST_BUTTON,
		MULTIPLAYER_OPTIONS_BUTTON,
		ADD_FRIEND_BUTTON,
		ADD_IGNORE_BUTTON,
		REMOVE_BUTTON,
		FLOATING_LABELS_BUTTON,
		TURN_DIALOG_BUTTON,
		TURN_BELL_BUTTON,
		SIDE_COLOURS_BUTTON,
		COLOUR_CURSORS_BUTTON,
		HALOES_BUTTON,
		RESOLUTION_BUTTON,
		THEME_BUTTON,
		HOTKEYS_BUTTON,
		GAMMA_BUTTON,
		FLIP_TIME_BUTTON,
		ADVANCED_TOGGLE_BUTTON,
		SOUND_BUTTON,
		MUSIC_BUTTON,
		CHAT_TIMESTAMP_BUTTON,
		ADVANCED_SOUND_BUTTON,
		STANDARD_SOUND_BUTTON,
		UI_SOUND_BUTTON,
		RATE_22050_BUTTON,
		RATE_44100_BUTTON,
		RATE_CUSTOM_BUTTON,
		APPLY_RATE_BUTTON,
		IDLE_ANIM_BUTTON,
		BUTTON_COUNT
	};

	enum slider_id
	{
		MUSIC_SLIDER,
		SOUND_SLIDER,
		UI_SOUND_SLIDER,
		BELL_SLIDER,
		SCROLL_SLIDER,
		GAMMA_SLIDER,
		CHAT_LINES_SLIDER,
		BUFFER_SIZE_SLIDER,
		IDLE_ANIM_SLIDER,
		AUTOSAVES_SLIDER,
		SLIDER_COUNT
	};

	enum label_id
	{
		MUSIC_LABEL,
		SOUND_LABEL,
		UI_SOUND_LABEL,
		BELL_LABEL,
		SCROLL_LABEL,
		GAMMA_LABEL,
		CHAT_LINES_LABEL,
		SPEED_LABEL,
		SAMPLE_RATE_LABEL,
		BUFFER_SIZE_LABEL,
		IDLE_ANIM_LABEL,
		AUTOSAVES_LABEL,
		LABEL_COUNT
	};

	/** Thrown out of process_event to close the window for a video mode change. */
	struct video_mode_change_exception
	{
		enum TYPE
		{
			CHANGE_RESOLUTION = 0,
			MAKE_FULLSCREEN = 1,
			MAKE_WINDOWED = 2
		};
		explicit video_mode_change_exception(int kind) : type(kind) {}
		int type;
	};

	/** The controls set to the stored values; joins no event context itself. */
	preferences_dialog(display& disp, const config& game_cfg);
	/** Deletes the window first (which writes the preferences file), then the controls. */
	~preferences_dialog() override;

	/** Takes the window that shows this pane. */
	void set_parent(std::unique_ptr<preferences_parent_dialog> parent);
	preferences_parent_dialog* parent() const { return parent_.get(); }

	void process_event() override;
	std::vector<events::handler*> handler_members() override;
	void set_selection(int index) override;
	bool left_side() const override { return false; }

	/** The [advanced_preference] child of the advanced list's line last seen selected, or null. */
	const config* current_advanced_preference() const;
	void set_advanced_menu();
	void set_friends_menu();

	int current_section() const { return section_; }
	gui::button& get_button(button_id id) { return *buttons_[id]; }
	gui::slider& get_slider(slider_id id) { return *sliders_[id]; }
	gui::list_slider<double>& speed_slider() { return speed_slider_; }
	gui::label& get_label(label_id id) { return *labels_[id]; }
	gui::textbox& custom_rate_box() { return custom_rate_box_; }
	gui::textbox& user_name_box() { return user_name_box_; }
	gui::menu& advanced_list() { return advanced_list_; }
	gui::menu& friends_list() { return friends_list_; }
	/** The user name behind each line of the friends list. */
	const std::vector<std::string>& friend_names() const { return friend_names_; }
	/** Every control with the section it belongs to. */
	std::vector<std::pair<gui::widget*, int>> controls();

protected:
	void update_location(const SDL_Rect& rect) override;

private:
	void process_general();
	void process_display();
	void process_sound();
	void process_advanced_sound();
	void process_multiplayer();
	void process_advanced();
	void process_friends();
	/** The advanced preference's value: the stored one, else its default. */
	static std::string advanced_value(const config& pref);
	void apply_sample_rate(const std::string& text);
	void add_to_list(bool (*add)(const std::string&));
	/** Sets the parent's discard-input request, after a window of its own ran. */
	void discard_input();

	std::vector<std::string> friend_names_;
	std::array<std::unique_ptr<gui::slider>, SLIDER_COUNT> sliders_;
	gui::list_slider<double> speed_slider_;
	std::array<std::unique_ptr<gui::button>, BUTTON_COUNT> buttons_;
	std::array<std::unique_ptr<gui::label>, LABEL_COUNT> labels_;
	gui::textbox custom_rate_box_;
	gui::textbox user_name_box_;
	int widest_volume_label_ = 0;
	gui::menu advanced_list_;
	gui::menu friends_list_;
	int advanced_selection_ = -1;
	int friends_selection_ = -1;
	int section_ = GENERAL_SECTION;
	display& disp_;
	const config& game_cfg_;
	std::unique_ptr<preferences_parent_dialog> parent_;
};

/**
 * Told of every preferences pane as it is made (after its controls took the
 * stored values) and, with null, as it goes: tests and screenshots reach the
 * window's controls through it. Scopes nest; the destructor restores the previous one.
 */
class pane_watch_scope
{
public:
	explicit pane_watch_scope(std::function<void(preferences_dialog*)> watch);
	~pane_watch_scope();
	pane_watch_scope(const pane_watch_scope&) = delete;
	pane_watch_scope& operator=(const pane_watch_scope&) = delete;

private:
	std::function<void(preferences_dialog*)> previous_;
};

} // namespace preferences
