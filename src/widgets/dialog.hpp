#pragma once

// The dialog builder: every message box, question and chooser is a dialog,
// built in steps (title, message, a set of standard buttons, then optionally
// a menu, a labelled text box, check-box options, extra and action buttons,
// preview panes that follow the menu selection, an image with a caption and a
// help button), laid out, and run modally on the main thread.
//
// Results of show() and of the action hooks: 0 and more a choice (a standard
// button's index or the chosen menu item's id), -1 closed without a choice,
// -2 keep running, -3 close at once, -4 remove the selected menu item and go on.

#include "media/key.hpp"
#include "media/sdl_utils.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/label.hpp"
#include "widgets/menu.hpp"
#include "widgets/textbox.hpp"

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class map_screen;

namespace gui {

class dialog;
class preview_pane;

/** What one pass of the modal loop hands the next. */
struct dialog_process_info
{
	CKey key;
	// The state seen on the previous pass: a press only counts when it was not held.
	bool left_button = true, right_button = true, key_down = true;
	bool first_time = true;
	bool double_clicked = false;
	// The state read on this pass.
	bool new_left_button = false, new_right_button = false, new_key_down = false;
	/** The last menu selection the panes were told; -1 at start. */
	int selection = -1;
	/** Set by a button action: the next pass treats every button and key as held. */
	bool clear_buttons = false;
};

/** Code run when an action button is pressed; its result is a dialog result. */
class dialog_button_action
{
public:
	virtual ~dialog_button_action() = default;
	/** @a menu_selection: the selected item's id, or -1. */
	virtual int button_pressed(int menu_selection) = 0;
};

/** A button of a dialog: pressed, it decides what the modal loop's result becomes. */
class dialog_button : public button
{
public:
	dialog_button(CVideo& video, const std::string& label, button::type kind = PRESS, int simple_result = -2,
		dialog_button_action* action_handler = nullptr);

	void set_parent(dialog* parent) { parent_ = parent; }
	dialog* parent() const { return parent_; }
	virtual int action(dialog_process_info& info);

protected:
	int simple_result_;

private:
	dialog* parent_ = nullptr;
	dialog_button_action* handler_;
};

/** A button of the dialog's button set: its index, or the menu's choice. */
class standard_dialog_button : public dialog_button
{
public:
	standard_dialog_button(CVideo& video, const std::string& label, int index, bool is_last);
	int action(dialog_process_info& info) override;

private:
	bool is_last_;
};

/** A text box with its label, which joins and leaves event contexts with it. */
class dialog_textbox : public textbox
{
public:
	dialog_textbox(label* label_widget, CVideo& video, int width, const std::string& text = "", bool editable = true,
		unsigned max_size = 256, double alpha = 0.4, double alpha_focus = 0.2);
	~dialog_textbox() override;
	dialog_textbox(const dialog_textbox&) = delete;
	dialog_textbox& operator=(const dialog_textbox&) = delete;

	label* get_label() const { return label_; }
	std::vector<events::handler*> handler_members() override;

private:
	label* label_;
};

/** A picture with an optional caption, which joins and leaves with it. */
class dialog_image : public widget
{
public:
	dialog_image(label* caption, CVideo& video, surface img);
	~dialog_image() override;
	dialog_image(const dialog_image&) = delete;
	dialog_image& operator=(const dialog_image&) = delete;

	label* caption() const { return caption_; }
	std::vector<events::handler*> handler_members() override;

protected:
	void draw_contents() override;

private:
	surface surf_;
	label* caption_;
};

/** A widget beside (or above) a dialog's menu that shows the selected item. */
class preview_pane : public widget
{
public:
	explicit preview_pane(CVideo& video);
	/** Takes the tooltips over its area down with it. */
	~preview_pane() override;

	virtual bool show_above() const { return false; }
	virtual bool left_side() const = 0;
	virtual void set_selection(int index) = 0;
	std::vector<events::handler*> handler_members() override { return {}; }
};

class dialog
{
public:
	enum BUTTON_LOCATION
	{
		BUTTON_STANDARD = 0,
		BUTTON_EXTRA = 1,
		BUTTON_EXTRA_LEFT = 2,
		BUTTON_CHECKBOX = 3,
		BUTTON_CHECKBOX_LEFT = 4,
		BUTTON_HELP = 5
	};
	enum dialog_type
	{
		MESSAGE = 0,
		OK_ONLY = 1,
		YES_NO = 2,
		OK_CANCEL = 3,
		CANCEL_ONLY = 4,
		CLOSE_ONLY = 5,
		NULL_DIALOG = 6
	};

	struct dimension_measurements
	{
		dimension_measurements();
		int x, y;
		SDL_Rect interior, message, textbox;
		unsigned int menu_width;
		std::map<preview_pane*, SDL_Rect> panes;
		int label_x, label_y;
		int menu_x, menu_y, menu_height;
		int image_x, image_y, caption_x, caption_y;
		std::map<dialog_button*, std::pair<int, int>> buttons;
	};

	struct dialog_button_info
	{
		dialog_button_info(dialog_button_action* h, const std::string& l) : handler(h), label(l) {}
		dialog_button_action* handler;
		std::string label;
	};

	typedef dialog_frame::style style;
	/** The frame of the context menus: panel "menu2", no blur. */
	static const style hotkeys_style;

	static constexpr int message_font_size = 16;
	static constexpr int caption_font_size = 18;
	static const SDL_Color message_colour;

	dialog(map_screen& disp, const std::string& title = "", const std::string& message = "", int type = MESSAGE,
		const style& dialog_style = dialog_frame::default_style);
	virtual ~dialog();
	dialog(const dialog&) = delete;
	dialog& operator=(const dialog&) = delete;

	void set_image(const surface& surf, const std::string& caption = "");
	void set_menu(const std::vector<std::string>& menu_items, const menu::sorter* sorter = nullptr);
	/** Makes @a m the dialog's menu (owned); the previous one is deleted unless it was the shared empty one. */
	void set_menu(menu* m);
	void set_menu_items(const std::vector<std::string>& menu_items);
	void add_pane(preview_pane* pp) { preview_panes_.push_back(pp); }
	void set_textbox(const std::string& text_widget_label, const std::string& text_widget_text = "",
		int text_widget_max_chars = 256, unsigned int text_box_width = 350);
	/** Makes @a box (owned from now on) the dialog's text box, replacing any. */
	void set_textbox(dialog_textbox* box);
	void add_option(const std::string& label, bool checked = false, BUTTON_LOCATION loc = BUTTON_CHECKBOX);
	/** The dialog owns @a btn from now on. */
	void add_button(dialog_button* btn, BUTTON_LOCATION loc);
	void add_button(const dialog_button_info& btn_info, BUTTON_LOCATION loc = BUTTON_EXTRA);

	/** Runs the modal loop; the result. */
	int show();
	int show_at(int x, int y);

	int result() const { return result_; }
	/** Which keys answer (the button set value) once built, without adding its buttons. */
	void set_basic_behaviour(int type) { type_ = type; }
	/** The dialog's menu, or the shared empty one when it has none. */
	menu& get_menu();
	bool option_checked(unsigned int option_index = 0);
	dialog_textbox* get_textbox() const { return text_widget_.get(); }
	std::string textbox_text() const;
	const std::vector<std::pair<dialog_button*, BUTTON_LOCATION>>& button_pool() const { return button_pool_; }
	const std::vector<button*>& standard_buttons() const { return standard_buttons_; }
	button* help_button() const { return help_button_; }
	dialog_image* image() const { return image_.get(); }
	label& message_label() const { return *message_; }
	/** The frame, made on first call. */
	dialog_frame& get_frame();

	virtual dimension_measurements layout(int xloc = -1, int yloc = -1);
	void set_layout(const dimension_measurements& new_dim);
	const dimension_measurements& get_layout() const { return dim_; }
	/** Draws the panes with members, raises a draw event, flips and invalidates the map display. */
	void refresh();

	/** Whether @a m is the menu shared by every dialog without one. */
	static bool is_shared_empty_menu(const menu* m);
	/** Deletes the shared menu if it was built; at shut-down, before the video goes. */
	static void delete_shared_empty_menu();

protected:
	void set_result(int result) { result_ = result; }
	map_screen& get_display() { return disp_; }
	CVideo& video();
	/** Called after every pass of the loop; the base only handles -4. */
	virtual void action(dialog_process_info& dp_info);
	/** -4: drops the selected menu item; -1 when none is left, else -2 with the panes told again. */
	void remove_selected_item(dialog_process_info& dp_info);

private:
	void update_widget_positions();
	int process(dialog_process_info& info);
	bool uses_menu();

	map_screen& disp_;
	std::unique_ptr<dialog_image> image_;
	std::string title_;
	const style& style_;
	std::unique_ptr<label> message_;
	int type_;
	menu* menu_ = nullptr;
	std::vector<preview_pane*> preview_panes_;
	std::vector<std::pair<dialog_button*, BUTTON_LOCATION>> button_pool_;
	std::vector<button*> standard_buttons_;
	std::vector<button*> extra_buttons_;
	std::vector<button*> frame_buttons_;
	button* help_button_ = nullptr;
	std::unique_ptr<dialog_textbox> text_widget_;
	std::unique_ptr<dialog_frame> frame_;
	dimension_measurements dim_;
	int result_ = -2;
	int mouse_x_ = 0, mouse_y_ = 0;
};

/** A dialog that ignores every result but -3 for a while after it opens, against stray clicks. */
class message_dialog : public dialog
{
public:
	message_dialog(map_screen& disp, const std::string& title = "", const std::string& message = "",
		int type = MESSAGE);
	~message_dialog() override;
	/** Shows, ignoring answers for @a minimum_lifetime milliseconds. */
	int show(int minimum_lifetime = 300);

protected:
	void action(dialog_process_info& dp_info) override;

private:
	Uint32 prevent_misclick_until_ = 0;
};

struct check_item
{
	check_item(const std::string& l, bool c) : label(l), checked(c) {}
	std::string label;
	bool checked;
};

/**
 * One call for a whole dialog: every pointer may be null. The options' checked
 * states and the text are written back. x and y below 0 centre the dialog.
 */
int show_dialog(map_screen& screen, const surface& image, const std::string& caption, const std::string& message,
	int type = dialog::MESSAGE, const std::vector<std::string>* menu_items = nullptr,
	const std::vector<preview_pane*>* preview_panes = nullptr, const std::string& text_widget_label = "",
	std::string* text_widget_text = nullptr, int text_widget_max_chars = 256,
	std::vector<check_item>* options = nullptr, int xloc = -1, int yloc = -1,
	const dialog_frame::style* dialog_style = nullptr,
	std::vector<dialog::dialog_button_info>* action_buttons = nullptr, const menu::sorter* sorter = nullptr,
	menu::style* menu_style = nullptr);

/** The error box: logs @a message, then shows it with one OK button. Install with error_box_scope. */
void show_error_box(map_screen& screen, const std::string& message);

} // namespace gui
