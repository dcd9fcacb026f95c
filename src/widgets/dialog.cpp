// Builds a modal dialog from a frame, a menu, buttons and optional extras, and runs it in a loop
// of its own until there is a result. After the layout, show() repeats three steps: pump the
// events, let process() turn mouse, keys, menu and buttons into a result, and let action() change
// that result before the loop tests it. A result of -2 keeps the dialog open, -1 closes it without
// a choice, and -4 asks for the selected item to be removed. The dialog owns its menu, text box,
// image and buttons, except for the empty menu that dialogs share.
#define GETTEXT_DOMAIN "korvane-lib"

#include "widgets/dialog.hpp"

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "media/events.hpp"
#include "media/map_screen.hpp"
#include "media/marked-up_text.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "widgets/tooltips.hpp"

#include <utility>

#define ERR_DP ERR_LOG(lg::log_domain_display)
#define LOG_DP INF_LOG(lg::log_domain_display)

namespace gui {

namespace {
menu* empty_menu = nullptr;

// Built on first need and deleted by the game controller at shut-down: dialogs without a menu of their own
// share it, and it never receives input.
menu& shared_empty_menu(CVideo& video)
{
	if(empty_menu == nullptr) {
		empty_menu = new menu(video, {}, false, -1, -1, nullptr, &menu::simple_style);
		empty_menu->leave();
	}
	return *empty_menu;
}
} // namespace

const dialog::style dialog::hotkeys_style("menu2", 0);
const SDL_Color dialog::message_colour{221, 221, 221, 0};

void dialog::delete_shared_empty_menu()
{
	// No dialog may still hold the shared menu at this point: once empty_menu is null,
	// is_shared_empty_menu no longer recognises it and ~dialog would delete it a second time.
	delete empty_menu;
	empty_menu = nullptr;
}

bool dialog::is_shared_empty_menu(const menu* m)
{
	return m != nullptr && m == empty_menu;
}

dialog::dialog(map_screen& disp, const std::string& title, const std::string& message, int type,
	const style& dialog_style)
	: disp_(disp), title_(title), style_(dialog_style), type_(type)
{
	CVideo& screen = video();
	// The number given to each button is its result when the dialog has no menu, and the flag
	// marks the last one, which standard_dialog_button::action may treat as the refusal. A type
	// without a case, such as MESSAGE, gets no standard buttons, and process() then lets a mouse
	// click close it.
	switch(type) {
	case OK_ONLY:
		add_button(new standard_dialog_button(screen, _("OK"), 0, true), BUTTON_STANDARD);
		break;
	case YES_NO:
		add_button(new standard_dialog_button(screen, _("Yes"), 0, false), BUTTON_STANDARD);
		add_button(new standard_dialog_button(screen, _("No"), 1, true), BUTTON_STANDARD);
		break;
	case OK_CANCEL:
		add_button(new standard_dialog_button(screen, _("OK"), 0, false), BUTTON_STANDARD);
		add_button(new standard_dialog_button(screen, _("Cancel"), 1, true), BUTTON_STANDARD);
		break;
	case CANCEL_ONLY:
		add_button(new standard_dialog_button(screen, _("Cancel"), 0, true), BUTTON_STANDARD);
		break;
	case CLOSE_ONLY:
		add_button(new standard_dialog_button(screen, _("Close"), 0, true), BUTTON_STANDARD);
		break;
	default:
		break;
	}

	std::string wrapped;
	try {
		// The message may take up half the screen each way: 512 by 384 on a screen of 1024 by 768.
		wrapped = ::word_wrap_text(message, message_font_size, screen.width() / 2, screen.height() / 2);
	} catch(utils::invalid_utf8_exception&) {
		ERR_DP << "Problem handling utf8 in message '" << message << "'\n";
		throw;
	}
	message_ = std::make_unique<label>(screen, wrapped, message_font_size, message_colour, false);
}

dialog::~dialog()
{
	if(!is_shared_empty_menu(menu_)) {
		delete menu_;
	}
	// The buttons go before the frame that places them.
	frame_.reset();
	// The pool holds every button that was added and is the list that owns them;
	// standard_buttons_, extra_buttons_ and help_button_ merely point into it.
	for(auto& entry : button_pool_) {
		delete entry.first;
	}
}

CVideo& dialog::video()
{
	return disp_.video();
}

menu& dialog::get_menu()
{
	// Asking for the menu installs the shared empty one when none was set, so callers get a valid
	// reference and uses_menu() tells the two cases apart.
	if(menu_ == nullptr) {
		menu_ = &shared_empty_menu(video());
	}
	return *menu_;
}

bool dialog::uses_menu()
{
	return !is_shared_empty_menu(&get_menu());
}

void dialog::set_menu(menu* m)
{
	// The dialog takes ownership of the new menu. Setting the same pointer again must not delete
	// it, and the shared menu is not this dialog's to delete.
	if(menu_ != m && !is_shared_empty_menu(menu_)) {
		delete menu_;
	}
	menu_ = m;
}

void dialog::set_menu(const std::vector<std::string>& menu_items, const menu::sorter* sorter)
{
	set_menu(new menu(video(), menu_items, type_ == MESSAGE, -1, -1, sorter, menu::default_style, false));
}

void dialog::set_menu_items(const std::vector<std::string>& menu_items)
{
	if(menu_ == nullptr || is_shared_empty_menu(menu_)) {
		set_menu(menu_items);
		return;
	}
	menu_->set_items(menu_items);
	// The same index may stand for another item now, so the panes are told the selection again.
	for(preview_pane* pane : preview_panes_) {
		pane->set_selection(menu_->selection());
	}
}

void dialog::set_textbox(const std::string& text_widget_label, const std::string& text_widget_text,
	int text_widget_max_chars, unsigned int text_box_width)
{
	label* label_ptr = new label(video(), text_widget_label, message_font_size, message_colour, false);
	// A text with a line feed is shown as a read-only, wrapped text; one without it can be edited.
	const bool editable = text_widget_text.find('\n') == std::string::npos;
	text_widget_ = std::make_unique<dialog_textbox>(label_ptr, video(), static_cast<int>(text_box_width),
		text_widget_text, editable, static_cast<unsigned>(text_widget_max_chars), 0.4, 0.2);
	text_widget_->leave();
	if(!editable) {
		text_widget_->set_wrapping(true);
	}
}

void dialog::set_textbox(dialog_textbox* box)
{
	text_widget_.reset(box);
	if(box != nullptr) {
		box->leave();
	}
}

std::string dialog::textbox_text() const
{
	return text_widget_ == nullptr ? std::string() : text_widget_->text();
}

void dialog::set_image(const surface& surf, const std::string& caption)
{
	label* caption_ptr = nullptr;
	if(!caption.empty()) {
		caption_ptr = new label(video(), caption, caption_font_size, message_colour, false);
	}
	image_ = std::make_unique<dialog_image>(caption_ptr, video(), surf);
}

void dialog::add_option(const std::string& label_text, bool checked, BUTTON_LOCATION loc)
{
	dialog_button* btn = new dialog_button(video(), label_text, button::CHECK);
	btn->set_check(checked);
	add_button(btn, loc);
}

bool dialog::option_checked(unsigned int option_index)
{
	// The index counts check boxes alone, in the order they were added: with OK, box A, Cancel and
	// box B in the pool, index 1 is box B. An index past the last box gives false.
	unsigned int seen = 0;
	for(const auto& entry : button_pool_) {
		if(entry.first->kind() == button::CHECK) {
			if(seen == option_index) {
				return entry.first->checked();
			}
			++seen;
		}
	}
	return false;
}

void dialog::add_button(dialog_button* btn, BUTTON_LOCATION loc)
{
	if(loc == BUTTON_HELP && help_button_ != nullptr) {
		// The old help button leaves the pool with it: the loop must not ask a
		// freed button for presses, nor the destructor delete it twice.
		for(auto it = button_pool_.begin(); it != button_pool_.end(); ++it) {
			if(it->first == help_button_) {
				button_pool_.erase(it);
				break;
			}
		}
		delete help_button_;
		help_button_ = nullptr;
	}
	button_pool_.emplace_back(btn, loc);
	switch(loc) {
	case BUTTON_STANDARD:
		standard_buttons_.push_back(btn);
		break;
	case BUTTON_EXTRA:
	case BUTTON_EXTRA_LEFT:
	case BUTTON_CHECKBOX:
	case BUTTON_CHECKBOX_LEFT:
		extra_buttons_.push_back(btn);
		break;
	case BUTTON_HELP:
		help_button_ = btn;
		break;
	}
	// The parent must be set before a press is handled: standard_dialog_button::action reads the
	// menu through it without a test for null.
	btn->set_parent(this);
}

void dialog::add_button(const dialog_button_info& btn_info, BUTTON_LOCATION loc)
{
	// With -2 as its plain result, a button without a handler leaves the dialog open.
	add_button(new dialog_button(video(), btn_info.label, button::PRESS, -2, btn_info.handler), loc);
}

dialog_frame& dialog::get_frame()
{
	// The frame takes the buttons as they stand now, so add them before the first call. show()
	// drops the frame at its end, and the next showing builds it from the current lists.
	if(frame_ == nullptr) {
		frame_buttons_ = standard_buttons_;
		frame_ = std::make_unique<dialog_frame>(video(), title_, style_, true, &frame_buttons_, help_button_);
	}
	return *frame_;
}

void dialog::refresh()
{
	for(preview_pane* pane : preview_panes_) {
		if(!pane->handler_members().empty()) {
			pane->draw();
			pane->set_dirty(false);
		}
	}
	events::raise_draw_event();
	disp_.flip();
	disp_.invalidate_all();
}

int dialog::show_at(int x, int y)
{
	layout(x, y);
	return show();
}

int dialog::show()
{
	CVideo& screen = video();
	if(screen.faked()) {
		return -1;
	}
	if(screen.update_locked()) {
		ERR_DP << "display locked ignoring dialog '" << title_ << "' '" << message_->caption() << "'\n";
		return -1;
	}
	// The popup of the screen under the dialog would stay drawn over it.
	hide_tooltip();
	LOG_DP << "showing dialog '" << title_ << "' '" << message_->caption() << "'\n";
	// An interior of all zeros means that nothing has been laid out. After show_at() this is
	// skipped, or the requested position would be lost.
	if(dim_.interior.x == 0 && dim_.interior.y == 0 && dim_.interior.w == 0 && dim_.interior.h == 0) {
		layout();
	}

	// These three objects last until show() returns, so they also cover dialogs that a button's
	// handler opens from within the loop.
	const events::event_context dialog_events_context;
	const dialog_manager manager;
	const resize_lock prevent_resizing;

	get_frame().draw();
	update_widget_positions();
	refresh();

	dialog_process_info dp_info;
	for(;;) {
		events::pump();
		set_result(process(dp_info));
		if(result() == -2) {
			disp_.flip();
			disp_.delay(10);
		}
		action(dp_info);
		if(dp_info.clear_buttons) {
			// Pretending that everything was already held keeps the next pass from seeing a fresh
			// press in a button or key that is still down after the handler ran.
			dp_info.left_button = dp_info.right_button = dp_info.key_down = true;
			dp_info.clear_buttons = false;
			if(result() != -2) {
				break;
			}
			continue;
		}
		// This pass's states become the previous ones, so process() can tell a new press from one
		// that is held.
		dp_info.left_button = dp_info.new_left_button;
		dp_info.right_button = dp_info.new_right_button;
		dp_info.key_down = dp_info.new_key_down;
		if(result() != -2) {
			break;
		}
	}

	frame_.reset();
	return result();
}

int dialog::process(dialog_process_info& info)
{
	// The checks below run in order of precedence and the first that applies decides the result;
	// -2 remains when none does.
	const Uint8 mouse_flags = input::mouse_state(&mouse_x_, &mouse_y_);
	info.new_left_button = (mouse_flags & SDL_BUTTON_LMASK) != 0;
	info.new_right_button = (mouse_flags & SDL_BUTTON_RMASK) != 0;
	const bool return_pressed = info.key[SDLK_RETURN];
	const bool escape_pressed = info.key[SDLK_ESCAPE];
	const bool keypad_enter = info.key[SDLK_KP_ENTER];
	info.new_key_down = info.key[SDLK_SPACE] || return_pressed || escape_pressed || keypad_enter;

	menu& m = get_menu();
	info.double_clicked = m.double_clicked();
	const bool use_menu = uses_menu();
	const bool has_input = use_menu || text_widget_ != nullptr;

	if(((!info.key_down && return_pressed) || keypad_enter || info.double_clicked)
		&& (type_ == YES_NO || type_ == OK_CANCEL || type_ == OK_ONLY || type_ == CLOSE_ONLY)) {
		// Confirming by key or double click gives the selected item's index, or 0, the first
		// button's number, when there is no menu.
		return use_menu ? m.selection() : 0;
	}

	// An OK_ONLY dialog with a menu or text box cannot be left with Escape; it wants its OK.
	if(!info.key_down && escape_pressed && (type_ != OK_ONLY || !has_input)) {
		return -1;
	}

	const int selection = m.selection();
	// first_time forces the update even if the index is unchanged, as after an item was removed.
	// Panes are given item 0 when nothing is selected.
	if(selection != info.selection || info.first_time) {
		info.selection = selection;
		for(preview_pane* pane : preview_panes_) {
			pane->set_selection(selection == -1 ? 0 : selection);
			if(info.first_time) {
				pane->set_dirty();
			}
		}
	}
	info.first_time = false;

	if(use_menu && m.click_selection() != -1) {
		return m.selection();
	}

	events::raise_process_event();
	events::raise_draw_event();

	auto inside = [this](const SDL_Rect& r) {
		return mouse_x_ >= r.x && mouse_y_ >= r.y && mouse_x_ < r.x + r.w && mouse_y_ < r.y + r.h;
	};

	if(!info.left_button && info.new_left_button && standard_buttons_.empty() && !inside(m.location())) {
		if(use_menu) {
			sound::play_ui_sound("button.wav");
		}
		return -1;
	}

	// Without standard buttons a right click closes the dialog wherever it lands. With them it has
	// to fall outside the frame, and a YES_NO dialog or an OK_ONLY one with input ignores it, as
	// those need an explicit answer.
	if(!info.right_button && info.new_right_button) {
		if(standard_buttons_.empty()) {
			sound::play_ui_sound("button.wav");
			return -1;
		}
		if(!inside(get_frame().get_layout().exterior)) {
			if(type_ != YES_NO && !(type_ == OK_ONLY && has_input)) {
				sound::play_ui_sound("button.wav");
				return -1;
			}
		}
	}

	// A plain message with at most one standard button is dismissed by a new press of any watched
	// key. Space gets here, while Return on an OK_ONLY dialog has already returned 0 above.
	if(!info.key_down && info.new_key_down && standard_buttons_.size() < 2 && !has_input) {
		return -1;
	}

	for(auto& entry : button_pool_) {
		// pressed() clears the click as it reports it, so each click is acted on once. A click on
		// a later button waits for the next pass.
		if(entry.first->pressed()) {
			return entry.first->action(info);
		}
	}
	return -2;
}

void dialog::remove_selected_item(dialog_process_info& dp_info)
{
	menu& m = get_menu();
	const int selection = m.selection();
	if(selection >= 0) {
		m.erase_item(static_cast<unsigned>(selection));
	}
	// Removing the last item closes the dialog with -1; otherwise it goes on, and first_time makes
	// the panes show the item now at the selected index.
	if(m.number_of_items() == 0) {
		set_result(-1);
	} else {
		set_result(-2);
		dp_info.first_time = true;
	}
}

void dialog::action(dialog_process_info& dp_info)
{
	if(result() == -4) {
		remove_selected_item(dp_info);
	}
}

// Buttons

dialog_button::dialog_button(CVideo& video, const std::string& label, button::type kind, int simple_result,
	dialog_button_action* action_handler)
	: button(video, label, kind, "", FIT_IMAGE, false), simple_result_(simple_result), handler_(action_handler)
{
}

int dialog_button::action(dialog_process_info& info)
{
	if(handler_ == nullptr) {
		return simple_result_;
	}
	const int selection = parent_ == nullptr ? -1 : parent_->get_menu().selection();
	const int res = handler_->button_pressed(selection);
	// Returning before clear_buttons is set lets -1 close the dialog. Of the other answers only -4
	// is passed on, so a handler that returns 3 leaves the dialog open.
	if(res == -1) {
		return res;
	}
	// The dialog goes on, and a mouse button or key still held (the answer to a
	// question the action asked) must not count again.
	info.clear_buttons = true;
	return res == -4 ? res : -2;
}

standard_dialog_button::standard_dialog_button(CVideo& video, const std::string& label, int index, bool is_last)
	: dialog_button(video, label, button::PRESS, index), is_last_(is_last)
{
}

int standard_dialog_button::action(dialog_process_info&)
{
	menu& m = parent()->get_menu();
	// Without a visible menu the button's own number counts. With item 3 selected in an OK_CANCEL
	// dialog, OK gives 3 and Cancel gives -1; a lone OK is also the last button, but its number is
	// 0, so it gives 3 as well.
	if(m.height() == 0) {
		return simple_result_;
	}
	if(simple_result_ != 0 && is_last_) {
		return -1;
	}
	return m.selection();
}

// Text box, image, preview pane

dialog_textbox::dialog_textbox(label* label_widget, CVideo& video, int width, const std::string& text, bool editable,
	unsigned max_size, double alpha, double alpha_focus)
	: textbox(video, width, text, editable, max_size, alpha, alpha_focus, false), label_(label_widget)
{
}

dialog_textbox::~dialog_textbox()
{
	delete label_;
}

std::vector<events::handler*> dialog_textbox::handler_members()
{
	std::vector<events::handler*> members = scrollarea::handler_members();
	if(label_ != nullptr) {
		// The text box owns its label and lists it as a member, so that the label is handled along
		// with the box.
		members.push_back(label_);
	}
	return members;
}

dialog_image::dialog_image(label* caption, CVideo& video, surface img)
	: widget(video, false), surf_(std::move(img)), caption_(caption)
{
	// A null picture is allowed and leaves the widget's size alone.
	if(!surf_.null()) {
		set_size(static_cast<unsigned>(surf_->w), static_cast<unsigned>(surf_->h));
	}
}

dialog_image::~dialog_image()
{
	delete caption_;
}

std::vector<events::handler*> dialog_image::handler_members()
{
	std::vector<events::handler*> members;
	if(caption_ != nullptr) {
		members.push_back(caption_);
	}
	return members;
}

void dialog_image::draw_contents()
{
	screen().blit_surface(location().x, location().y, surf_);
}

preview_pane::preview_pane(CVideo& video) : widget(video, false) {}

preview_pane::~preview_pane()
{
	// Tooltips are cleared by screen area, so those lying in the pane's place are removed along
	// with it.
	clear_tooltips_in_rect(location());
}

// Message dialog

message_dialog::message_dialog(map_screen& disp, const std::string& title, const std::string& message, int type)
	: dialog(disp, title, message, type, dialog_frame::message_style)
{
}

message_dialog::~message_dialog() = default;

int message_dialog::show(int minimum_lifetime)
{
	// The time limit is fixed before the dialog is laid out and drawn, so that work counts towards
	// it: at tick 5000 a lifetime of 500 holds results back until 5500.
	prevent_misclick_until_ = events::get_ticks() + static_cast<Uint32>(minimum_lifetime);
	return dialog::show();
}

void message_dialog::action(dialog_process_info& dp_info)
{
	// This override replaces the base version, so it has to handle the removal itself, and it does
	// so first: the removal may turn -4 into -1, which the time limit below then applies to.
	if(result() == -4) {
		remove_selected_item(dp_info);
		if(result() == -2) {
			return;
		}
	}
	if(result() == -2) {
		return;
	}
	// A result that comes too early is turned back into -2 and lost, so a click meant for the
	// screen beneath does not close the message. The result -3 passes at any time.
	if(events::get_ticks() < prevent_misclick_until_ && result() != -3) {
		set_result(-2);
	}
}

} // namespace gui
