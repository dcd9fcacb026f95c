// Runs the map editor's main loop and turns mouse, keyboard and menu input into changes of the
// map, the selection and the tool. Button events choose what a held left button does, and run_pass
// then polls the mouse and carries that out pass by pass. Map changes are applied at once and
// recorded for undo, while costlier redraws wait behind dirty flags that a later point in the loop
// clears. Tool, terrains, brush size, bindings and preferences live at namespace level, so that
// they pass from one editor instance to the next. Leaving goes through abort_mode_, which the end
// of a pass looks at.
#define GETTEXT_DOMAIN "korvane-editor"

#include "editor/map_editor.hpp"

#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "base/preferences_locale.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_display.hpp"
#include "editor/editor_main.hpp"
#include "editor/editor_undo.hpp"
#include "editor/map_manip.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace map_editor {

// Starts as something other than tool_draw: set_left_button_func returns early for an unchanged
// tool, and the first constructor relies on its call going through.
int l_button_func = tool_paste;
int num_operations_since_save = 0;
bool first_time = true;
config prefs;
std::string prefs_filename;
config hotkeys;
t_translation::terrain_code old_fg_terrain;
t_translation::terrain_code old_bg_terrain;
int old_brush_size = 1;

// Makes the next constructor behave as the first of a run, reading the preferences file again.
// prefs_filename, the icon sizes and current_instance keep their values.
void reset_module_state()
{
	l_button_func = tool_paste;
	num_operations_since_save = 0;
	first_time = true;
	prefs.clear();
	hotkeys.clear();
	old_fg_terrain = t_translation::terrain_code();
	old_bg_terrain = t_translation::terrain_code();
	old_brush_size = 1;
	clear_undo_history();
}

namespace {

map_editor* current_instance = nullptr;

// The mouse-over icon's sizes, taken from the first icon shown and kept for the run.
bool icon_sizes_set = false;
// Derived from the icon's width: 72 gives half 36, quarter 18 and inner 34, the inner size leaving
// a margin of two pixels in each half.
int icon_size = 0, icon_half = 0, icon_quarter = 0, icon_inner = 0;

constexpr Uint8 left_button_mask = SDL_BUTTON(1);
constexpr Uint8 middle_button_mask = SDL_BUTTON(2);
constexpr Uint8 right_button_mask = SDL_BUTTON(3);

/** The tooltips of the layout's single-command buttons. */
struct command_tooltip
{
	const char* command;
	const char* tooltip;
};
// N_ merely marks the texts for translation; set_menu_tooltips translates them when it registers
// them, so a language change takes effect by calling it again.
const command_tooltip command_tooltips[] = {
	{"editdraw", N_("Draw tiles")},
	{"editfloodfill", N_("Fill")},
	{"editsetstartpos", N_("Set player's starting position")},
	{"zoomin", N_("Zoom in")},
	{"zoomout", N_("Zoom out")},
	{"undo", N_("Undo")},
	{"redo", N_("Redo")},
	{"zoomdefault", N_("Zoom to default view")},
	{"togglegrid", N_("Toggle grid")},
	{"editresize", N_("Resize the map")},
	{"editflip", N_("Flip map")},
	{"editupdate", N_("Update transitions")},
	{"editautoupdate", N_("Delay transition updates")},
};

/** The command of a left-button tool; empty for the tool that does nothing. */
std::string tool_hotkey_id(int tool)
{
	switch(tool) {
	case tool_draw:
		return "editdraw";
	case tool_flood_fill:
		return "editfloodfill";
	case tool_set_start_position:
		return "editsetstartpos";
	case tool_paste:
		return "editpaste";
	default:
		return "";
	}
}

bool alt_held(const CKey& key)
{
	return key[SDLK_LALT] || key[SDLK_RALT];
}
bool shift_held(const CKey& key)
{
	return key[SDLK_LSHIFT] || key[SDLK_RSHIFT];
}
bool ctrl_held(const CKey& key)
{
	return key[SDLK_LCTRL] || key[SDLK_RCTRL];
}

bool inside(const SDL_Rect& r, int x, int y)
{
	// The right and bottom edges are outside: with x 10 and width 5, columns 10 to 14 count. An
	// empty rectangle contains nothing.
	return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

} // namespace

map_editor::map_editor(editor_display& gui, gamemap& map, const config& theme, const config& game_config)
	: gui_(gui)
	, map_(map)
	, theme_(theme)
	, game_config_(game_config)
	, selected_hex_(map_location::null_location)
	, palette_(gui, size_specs_, game_config, map)
	, brush_bar_(gui, size_specs_)
	, selection_move_start_(map_location::null_location)
	, tooltip_manager_(gui.video())
	, prefs_disp_manager_(&gui)
	, previous_current_(current_instance)
{
	// previous_current_ took the old value in the initializer list, before this line overwrites
	// it; the destructor needs it to restore the outer instance.
	current_instance = this;
	adjust_sizes(gui_, size_specs_);
	if(first_time) {
		if(!prefs_filename.empty() && file_exists(prefs_filename)) {
			try {
				std::istringstream in(read_file(prefs_filename));
				read_kvl(prefs, in);
			} catch(const config::error& e) {
				std::cerr << "Error when reading " << prefs_filename << ": " << e.message << '\n';
			}
		}
		// The user's bindings come after the layout's, so that they win.
		hotkey::load_hotkeys(theme_);
		hotkey::load_hotkeys(prefs);
		set_left_button_func(tool_draw);
		first_time = false;
	} else {
		// Carried bindings first: a binding of the layout replaces the user's until the next run.
		hotkey::load_hotkeys(hotkeys);
		hotkey::load_hotkeys(theme_);
		// These values were stored by the previous instance's destructor, so that one must have
		// run before this constructor for its choices to carry over.
		palette_.select_fg_terrain(old_fg_terrain);
		palette_.select_bg_terrain(old_bg_terrain);
		brush_bar_.set_brush_size(old_brush_size);
	}
	hotkey::load_descriptions();
	// Each instance has a new display: the tool's description goes there now that descriptions are loaded.
	gui_.set_report_content(reports::EDIT_LEFT_BUTTON_FUNCTION,
		hotkey::get_hotkey_by_command(tool_hotkey_id(l_button_func)).get_description());
	recalculate_starting_pos_labels();

	gui_.invalidate_all();
	gui_.draw(true, false);
	palette_.adjust_size();
	brush_bar_.adjust_size();
	events::raise_draw_event();
	redraw_everything();
	set_menu_tooltips();
}

map_editor::~map_editor()
{
	// Puts back the instance that was current before this one, which is right as long as nested
	// editors are destroyed in reverse order of creation.
	current_instance = previous_current_;
	hotkey::save_hotkeys(hotkeys);
	old_fg_terrain = palette_.selected_fg_terrain();
	old_bg_terrain = palette_.selected_bg_terrain();
	old_brush_size = brush_bar_.selected_brush_size();
	if(!prefs_filename.empty()) {
		try {
			// Through a temporary renamed into place: a full disk leaves the old file whole.
			std::ostringstream out;
			write_kvl(out, prefs);
			write_file(prefs_filename, out.str());
		} catch(const io_exception& e) {
			std::cerr << "Error when writing to " << prefs_filename << ": " << e.what() << '\n';
		}
	}
}

map_editor* map_editor::current()
{
	return current_instance;
}

void map_editor::set_target_files(const std::string& filename, bool from_scenario)
{
	// Keeps the first non-empty name given, while filename_ follows every later call.
	if(original_filename_.empty()) {
		original_filename_ = filename;
	}
	filename_ = filename;
	from_scenario_ = from_scenario;
}

void map_editor::run_event_loop()
{
	noted_brush_size_ = brush_bar_.selected_brush_size();
	while(run_pass()) {
	}
}

bool map_editor::run_pass()
{
	// 0 means keep running. 1 asks about unsaved changes at the end of the pass and may fall back
	// to 0; another nonzero value ends the loop without that question.
	if(abort_mode_ != 0) {
		return false;
	}
	try {
		const int speed = preferences::scroll_speed();
		int x = 0, y = 0;
		const Uint8 buttons = input::mouse_state(&x, &y);
		const bool l_button_down = (buttons & left_button_mask) != 0;
		const bool m_button_down = (buttons & middle_button_mask) != 0;
		const bool r_button_down = (buttons & right_button_mask) != 0;

		const map_location hex = gui_.hex_clicked_on(x, y);
		if(hex != selected_hex_) {
			mouse_moved_ = true;
		}
		// A changed brush size or a cleared highlight also needs a new outline, even when the
		// mouse has stayed on the same hex.
		if(mouse_moved_ || noted_brush_size_ != brush_bar_.selected_brush_size() || highlight_cleared_) {
			highlight_cleared_ = false;
			hover_hex(hex);
			noted_brush_size_ = brush_bar_.selected_brush_size();
		}

		if(const theme::menu* m = gui_.menu_pressed()) {
			const SDL_Rect r = m->location(gui_.screen_area());
			show_command_menu(m->items(), r.x + 1, r.y + r.h + 1);
		}

		const int w = gui_.video().width(), h = gui_.video().height();
		// The outermost pixel row or column of the window scrolls like the arrow key. Opposite
		// directions are tested separately, so holding both keys cancels out.
		if(key_[SDLK_UP] || y == 0) {
			gui_.scroll(0, -speed);
		}
		if(key_[SDLK_DOWN] || y == h - 1) {
			gui_.scroll(0, speed);
		}
		if(key_[SDLK_LEFT] || x == 0) {
			gui_.scroll(-speed, 0);
		}
		if(key_[SDLK_RIGHT] || x == w - 1) {
			gui_.scroll(speed, 0);
		}

		// Polled, not event driven: while the button stays down this runs once per pass, with
		// l_button_held_func_ as left_click set it.
		if(l_button_down) {
			left_button_down(x, y);
		} else if(l_button_held_func_ == 3) {
			perform_selection_move();
			// Once: a release the event pump has not seen yet must not move the selection again.
			l_button_held_func_ = 4;
		}
		if(r_button_down) {
			draw_terrain(palette_.selected_bg_terrain());
		}
		map_location mini;
		if(m_button_down && over_minimap(x, y, mini)) {
			gui_.scroll_to_tile(mini, display::SCROLL_WARP);
		}

		gui_.draw(false, false);
		events::raise_draw_event();

		// Waits for both buttons to be released, so a stroke is not slowed by rebuilding the whole
		// map in each pass. With auto_update_ off, map_dirty_ stays set, because edit_update does
		// nothing once it is clear.
		if(map_dirty_ && !l_button_down && !r_button_down) {
			if(auto_update_) {
				gui_.get_builder().rebuild_all();
				gui_.invalidate_all();
				map_dirty_ = false;
			}
			gui_.clear_minimap();
			recalculate_starting_pos_labels();
		}
		if(tool_display_dirty_) {
			redraw_tool_indication();
			tool_display_dirty_ = false;
		}

		gui_.update_display();
		events::delay(20);
		events::pump();

		// Comes after the event pump, so a resize or mode change handled there is redrawn in the
		// same pass.
		if(everything_dirty_) {
			redraw_everything();
			everything_dirty_ = false;
		}
	} catch(const CVideo::quit&) {
		// The window was closed, here or in a dialog: as Escape, so unsaved changes are asked about.
		abort_mode_ = 1;
	}
	// Placed after the try block so that Escape, the quit commands and a closed window end in the
	// same question. Answering no resets the flag and the loop goes on with the map as it was.
	if(abort_mode_ == 1) {
		bool may_quit = true;
		try {
			may_quit = ask_before_quit();
		} catch(const CVideo::quit&) {
			// Closing the window again while asked keeps the map.
			may_quit = false;
		}
		if(!may_quit) {
			abort_mode_ = 0;
		}
	}
	mouse_moved_ = false;
	return abort_mode_ == 0;
}

bool map_editor::over_minimap(int x, int y, map_location& hex) const
{
	// hex is written in either case; a negative coordinate means that the point is not on the
	// minimap, and callers must then ignore it.
	hex = gui_.minimap_location_on(x, y);
	return hex.x >= 0 && hex.y >= 0;
}

void map_editor::handle_event(const SDL_Event& event)
{
	if(event.type == SDL_VIDEORESIZE) {
		everything_dirty_ = true;
	}
	int x = 0, y = 0;
	input::mouse_state(&x, &y);
	if(event.type == SDL_KEYDOWN) {
		handle_keyboard_event(event.key);
	}
	if(event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
		handle_mouse_button_event(event.button, x, y);
	}
	process_tooltips(x, y);
}

void map_editor::handle_keyboard_event(const SDL_KeyboardEvent& event)
{
	// Escape is taken here and does not reach the hotkeys, so it cannot be bound to another
	// command in the editor.
	if(event.keysym.sym == SDLK_ESCAPE) {
		abort_mode_ = 1;
		return;
	}
	// Copies taken before the key is handled, because the hotkey itself may switch the mode; a
	// difference afterwards asks run_pass for a full redraw.
	const bool fullscreen = preferences::fullscreen();
	const std::pair<int, int> resolution = preferences::resolution();
	hotkey::key_event(gui_, event, this);
	if(fullscreen != preferences::fullscreen() || resolution != preferences::resolution()) {
		everything_dirty_ = true;
	}
}

void map_editor::handle_mouse_button_event(const SDL_MouseButtonEvent& event, int x, int y)
{
	if(event.type == SDL_MOUSEBUTTONUP) {
		if(l_button_held_func_ == 3) {
			perform_selection_move();
		}
		// 4 stands for no held action. Setting it here keeps run_pass from carrying out the same
		// selection move a second time.
		l_button_held_func_ = 4;
		return;
	}
	const map_location hex = gui_.hex_clicked_on(x, y);
	if(event.button == SDL_BUTTON_RIGHT) {
		// A right click on the palette or the brush bar chooses there: the
		// map's menu belongs to the map.
		if(!inside(gui_.get_theme().main_map_location(gui_.screen_area()), x, y)) {
			return;
		}
		// Set before the menu opens, since commands chosen from it, such as setting a starting
		// position, work on selected_hex_ and not on a hex passed to them.
		selected_hex_ = hex;
		if(const theme::menu* m = gui_.get_theme().context_menu()) {
			show_command_menu(m->items(), x, y + 1, true);
		}
		if(map_.on_board(hex, true)) {
			right_click(hex);
		}
	} else if(event.button == SDL_BUTTON_LEFT) {
		if(map_.on_board(hex, true)) {
			left_click(hex);
		}
	} else if(event.button == SDL_BUTTON_MIDDLE) {
		const SDL_Rect area = gui_.map_area();
		gui_.scroll(x - (area.x + area.w) / 2, y - (area.y + area.h) / 2);
	}

	const int speed = preferences::scroll_speed();
	// A scroll speed of zero turns the wheel off, and outside the main map area the wheel leaves
	// the map view alone.
	if(speed == 0 || !inside(gui_.get_theme().main_map_location(gui_.screen_area()), x, y)) {
		return;
	}
	int dx = 0, dy = 0;
	if(!events::wheel_scroll(event.button, speed, alt_held(key_), dx, dy)) {
		return;
	}
	gui_.scroll(dx, dy);
}

// Decides once, at the press, what holding the button will do. l_button_held_func_ is 0 to draw, 1
// to add to the selection, 2 to take from it, 3 to drag it and 4 for nothing; left_button_down
// reads it in the following passes. Shift wins over Ctrl, and both win over the selection and the
// tool.
void map_editor::left_click(const map_location& hex)
{
	if(shift_held(key_)) {
		// The hex pressed first settles the whole drag: starting on a selected hex removes,
		// starting elsewhere adds. Without this, a drag would flip hexes back and forth as it
		// crossed them.
		l_button_held_func_ = selection_.count(hex) != 0 ? 2 : 1;
	} else if(ctrl_held(key_)) {
		palette_.select_fg_terrain(map_.get_terrain(selected_hex_));
		l_button_held_func_ = 4;
	} else if(selection_.count(hex) != 0) {
		l_button_held_func_ = 3;
		// Later passes measure the drag from this hex, so the selection keeps its position
		// relative to the point where it was grabbed.
		selection_move_start_ = hex;
	} else if(!selection_.empty() && l_button_func != tool_paste) {
		// Pasting replaces the selection with what it pastes: the first click pastes.
		selection_.clear();
		// This click just drops the selection. l_button_held_func_ is left as it was after the
		// last release, so keeping the button down does not start drawing. The flag has the next
		// pass restore the brush outline, which went with the other highlights.
		gui_.clear_highlighted_locs();
		highlight_cleared_ = true;
	} else {
		switch(l_button_func) {
		case tool_draw:
			// Nothing is drawn yet: left_button_down does it in the next pass, and a single click
			// and a stroke thus share one path.
			l_button_held_func_ = 0;
			break;
		case tool_flood_fill:
			flood_fill_at_selected_hex(palette_.selected_fg_terrain());
			break;
		case tool_set_start_position:
			choose_start_position();
			break;
		case tool_paste:
			paste_clipboard();
			break;
		default:
			// Tool 1 does nothing.
			break;
		}
	}
}

void map_editor::left_button_down(int x, int y)
{
	map_location mini;
	// The minimap comes first: a press there moves the view, whatever modifier keys are held.
	if(over_minimap(x, y, mini)) {
		gui_.scroll_to_tile(mini, display::SCROLL_WARP);
		return;
	}
	const map_location hex = gui_.hex_clicked_on(x, y);
	if(shift_held(key_)) {
		const std::vector<map_location> hexes = [&] {
			// With Alt the selection takes the area of like terrain around selected_hex_ instead
			// of the hexes under the brush.
			if(alt_held(key_)) {
				const std::set<map_location> area = same_terrain_area(map_, selected_hex_);
				return std::vector<map_location>(area.begin(), area.end());
			}
			return hexes_within_radius(map_, hex, static_cast<unsigned>(brush_bar_.selected_brush_size()));
		}();
		for(const map_location& h : hexes) {
			if(l_button_held_func_ == 1) {
				selection_.insert(h);
				gui_.add_highlighted_loc(h);
			} else {
				selection_.erase(h);
				gui_.remove_highlighted_loc(h);
			}
		}
		// Removing highlights above may have taken away part of the brush outline, which uses the
		// same highlights; this draws it again.
		hover_hex(hex);
	} else if(l_button_held_func_ == 0) {
		gui_.set_mouseover_hex_overlay(surface());
		draw_terrain(palette_.selected_fg_terrain());
	} else if(l_button_held_func_ == 3) {
		gui_.set_mouseover_hex_overlay(surface());
		// A preview: only highlights move, while selection_ and the map stay unchanged until
		// perform_selection_move. The offset of h from the start hex is added to the hex under the
		// mouse, so on the start hex itself the preview matches the selection. Hexes that would
		// land off the board are left out.
		gui_.clear_highlighted_locs();
		for(const map_location& h : selection_) {
			const map_location moved = h.vector_difference(selection_move_start_).vector_sum(hex);
			if(map_.on_board(moved, true)) {
				gui_.add_highlighted_loc(moved);
			}
		}
	}
}

void map_editor::hover_hex(const map_location& hex)
{
	// The brush size matters to the drawing tool alone; other tools outline with radius 1.
	const unsigned radius = l_button_func == tool_draw ? static_cast<unsigned>(brush_bar_.selected_brush_size()) : 1u;
	for(const map_location& h : brush_outline_) {
		// Outline and selection share one set of highlights, so a selected hex must keep its own
		// when the brush moves off it.
		if(selection_.count(h) == 0) {
			gui_.remove_highlighted_loc(h);
		}
	}
	brush_outline_.clear();
	// For a null hex the outline stays empty, yet selected_hex_ still becomes null below, so code
	// using it has to test for the board, as draw_terrain does.
	if(hex != map_location::null_location) {
		for(const map_location& h : hexes_within_radius(map_, hex, radius)) {
			brush_outline_.insert(h);
			gui_.add_highlighted_loc(h);
		}
	}
	gui_.highlight_hex(hex);
	if(l_button_func == tool_draw || l_button_func == tool_flood_fill) {
		update_mouse_over_overlay();
	}
	// run_pass compares the hex under the mouse with this value, so storing it stops the outline
	// from being rebuilt in each pass.
	selected_hex_ = hex;
}

// Composes one icon with the foreground terrain on the left and the background terrain on the
// right, then scales it to the current zoom. When an icon cannot be made, an empty surface removes
// the old one instead of leaving a stale picture.
void map_editor::update_mouse_over_overlay()
{
	const auto icon = [this](const t_translation::terrain_code& t) {
		return image::get_image(image::locator("terrain/" + map_.get_terrain_info(t).editor_image() + ".png"),
			image::UNSCALED);
	};
	const surface fg = icon(palette_.selected_fg_terrain());
	const surface bg = icon(palette_.selected_bg_terrain());
	if(fg.null() || bg.null()) {
		std::cerr << "Missing terrain icon\n";
		gui_.set_mouseover_hex_overlay(surface());
		return;
	}
	if(!icon_sizes_set) {
		icon_size = fg->w;
		icon_half = icon_size / 2;
		icon_quarter = icon_size / 4;
		icon_inner = icon_half - 2;
		icon_sizes_set = true;
	}
	// A new surface is fully transparent: its pixels start at zero.
	surface overlay = make_compatible_surface(make_neutral_surface(fg));
	// Widths up to 5 leave no room for the halves: 5 gives half 2 and inner 0, while 6 gives half
	// 3 and inner 1.
	if(overlay.null() || icon_inner <= 0) {
		gui_.set_mouseover_hex_overlay(surface());
		return;
	}
	surface small_fg = scale_surface(fg, icon_inner, icon_inner);
	surface small_bg = scale_surface(bg, icon_inner, icon_inner);
	// Turning source alpha off makes SDL copy the pixels together with their alpha. A blended blit
	// would keep the target's alpha, and the overlay would stay fully transparent.
	SDL_SetAlpha(small_fg.get(), 0, SDL_ALPHA_OPAQUE);
	SDL_SetAlpha(small_bg.get(), 0, SDL_ALPHA_OPAQUE);
	// SDL reads just the position from a target rectangle, so zero width and height are fine. With
	// a 72 pixel icon the halves cover columns 2 to 35 and 36 to 69.
	SDL_Rect fg_at{2, static_cast<Sint16>(icon_quarter), 0, 0};
	SDL_Rect bg_at{static_cast<Sint16>(icon_half), static_cast<Sint16>(icon_quarter), 0, 0};
	SDL_BlitSurface(small_fg.get(), nullptr, overlay.get(), &fg_at);
	SDL_BlitSurface(small_bg.get(), nullptr, overlay.get(), &bg_at);
	overlay = adjust_surface_alpha(overlay, 196);
	// Follows the zoom: an icon of 72 at hex size 36 becomes 36. The cast rounds down and can
	// reach 0, for which no scaled surface is made.
	const int s = static_cast<int>(icon_size * (gui_.hex_size() / 72.0));
	gui_.set_mouseover_hex_overlay(s > 0 ? scale_surface(overlay, s, s) : surface());
}

void map_editor::recalculate_starting_pos_labels()
{
	// The old places are remembered here because the map may already hold new ones; without
	// clearing them first, a moved player would leave a label behind.
	for(const map_location& h : starting_positions_label_locs_) {
		gui_.labels().set_label(h, "");
	}
	starting_positions_label_locs_.clear();
	for(int n = 1; n < gamemap::STARTING_POSITIONS; ++n) {
		const map_location& at = map_.starting_position(n);
		if(at.x >= 0 && at.y >= 0) {
			gui_.labels().set_label(at, std::string(_("Player")) + " " + std::to_string(n), "",
				SDL_Color{221, 221, 221, 0});
			starting_positions_label_locs_.push_back(at);
		}
	}
}

void map_editor::choose_start_position()
{
	// "None" takes index 0, so the chosen index is the player number itself and needs no
	// conversion.
	std::vector<std::string> items{_("None")};
	for(int n = 1; n < gamemap::STARTING_POSITIONS; ++n) {
		items.push_back(std::string(_("Player")) + " " + std::to_string(n));
	}
	gui::dialog d(gui_, _("Which Player?"), _("Which player should start here?"), gui::dialog::OK_CANCEL);
	d.set_menu(items);
	const int res = d.show();
	if(res < 0 || res >= static_cast<int>(items.size())) {
		return;
	}
	int here = -1;
	for(int n = 0; n < gamemap::STARTING_POSITIONS; ++n) {
		if(map_.starting_position(n) == selected_hex_) {
			here = n;
		}
	}
	// The player already standing here is moved off first, so two do not share the hex. Each call
	// makes its own record: replacing player 2 by player 3 takes two undo steps.
	if(here >= 0) {
		set_starting_position(here, map_location::null_location);
	}
	if(res != 0) {
		set_starting_position(res, selected_hex_);
	}
}

void map_editor::set_starting_position(int player, const map_location& hex)
{
	// A hex off the board is stored as null_location, which means the player has no starting
	// position. The record below must read the old position before the map changes.
	const map_location at = map_.on_board(hex) ? hex : map_location::null_location;
	editor_undo_record record;
	record.add_starting_location(player, player, map_.starting_position(player), at);
	map_.set_starting_position(player, at);
	save_undo_action(record);
	recalculate_starting_pos_labels();
}

void map_editor::draw_terrain(const t_translation::terrain_code& terrain)
{
	if(!map_.on_board(selected_hex_, true)) {
		return;
	}
	// One record per call: a stroke of the mouse is one record for each pass that changed hexes.
	editor_undo_record record;
	std::vector<map_location> changed;
	for(const map_location& h :
		hexes_within_radius(map_, selected_hex_, static_cast<unsigned>(brush_bar_.selected_brush_size()))) {
		const t_translation::terrain_code old = map_.get_terrain(h);
		// Hexes that already have the terrain are skipped. run_pass calls this repeatedly while a
		// button is held, and without the test a mouse at rest would fill the history with empty
		// steps.
		if(old != terrain) {
			record.add_terrain(old, terrain, h);
			map_.set_terrain(h, terrain);
			gui_.get_builder().rebuild_terrain(h);
			changed.push_back(h);
		}
	}
	if(!changed.empty()) {
		refresh_hexes(changed);
		save_undo_action(record);
	}
}

void map_editor::set_left_button_func(int tool)
{
	if(tool == l_button_func) {
		return;
	}
	// The icon belongs to the drawing and filling tools; hover_hex does not touch it for the
	// others, so it would otherwise remain after a switch.
	gui_.set_mouseover_hex_overlay(surface());
	l_button_func = tool;
	gui_.set_report_content(reports::EDIT_LEFT_BUTTON_FUNCTION,
		hotkey::get_hotkey_by_command(tool_hotkey_id(tool)).get_description());
	tool_display_dirty_ = true;
}

void map_editor::redraw_tool_indication()
{
	surface screen = gui_.video().get_surface();
	if(screen.null()) {
		return;
	}
	const SDL_Rect screen_area = gui_.screen_area();
	for(const theme::menu& m : gui_.get_theme().menus()) {
		// A menu with a single item is a button of the layout; larger ones are real menus and get
		// no frame.
		if(m.items().size() != 1) {
			continue;
		}
		const std::string& item = m.items().front();
		bool tool_item = false;
		for(const int tool : {tool_draw, tool_flood_fill, tool_set_start_position, tool_paste}) {
			tool_item = tool_item || item == tool_hotkey_id(tool);
		}
		if(!tool_item) {
			continue;
		}
		SDL_Rect r = m.location(screen_area);
		// The frame lies one pixel outside the button: x 10 and width 30 give x 9 and width 32.
		// The limits keep it from starting at a negative coordinate or being larger than the
		// screen.
		const int x = std::max(r.x - 1, 0), y = std::max(r.y - 1, 0);
		const int w = std::min(r.w + 2, int(screen_area.w)), h = std::min(r.h + 2, int(screen_area.h));
		// The other tools are framed in black, which also paints over the red frame of the tool
		// used before.
		const Uint32 colour = item == tool_hotkey_id(l_button_func) ? SDL_MapRGB(screen->format, 255, 0, 0)
																	: SDL_MapRGB(screen->format, 0, 0, 0);
		draw_rectangle(x, y, w, h, colour, screen);
		update_rect(x, y, w, h);
	}
}

void map_editor::redraw_everything()
{
	adjust_sizes(gui_, size_specs_);
	palette_.adjust_size();
	brush_bar_.adjust_size();
	gui_.redraw_everything();
	redraw_tool_indication();
	palette_.draw(true);
	brush_bar_.draw(true);
	set_menu_tooltips();
}

void map_editor::set_menu_tooltips()
{
	// Clears the earlier tooltips so that buttons moved by a resize do not keep old areas; the
	// palette therefore has to load its own again at the end.
	clear_tooltips();
	const SDL_Rect screen = gui_.screen_area();
	for(const theme::menu& m : gui_.get_theme().menus()) {
		if(m.items().size() != 1) {
			continue;
		}
		for(const command_tooltip& t : command_tooltips) {
			if(m.items().front() == t.command) {
				tooltips_add(m.location(screen), _(t.tooltip));
			}
		}
	}
	palette_.load_tooltips();
}

void map_editor::show_command_menu(const std::vector<std::string>& items, int x, int y, bool context_menu)
{
	// A context menu of one item runs it at once too.
	(void)context_menu;
	if(items.empty()) {
		return;
	}
	std::size_t chosen = 0;
	if(items.size() > 1) {
		gui::dialog menu(gui_, "", "", gui::dialog::MESSAGE, gui::dialog::hotkeys_style);
		menu.set_menu(get_menu_items(items));
		const int res = menu.show_at(x, y);
		// A negative result means that nothing was chosen. The upper bound protects the lookup in
		// items below.
		if(res < 0 || static_cast<std::size_t>(res) >= items.size()) {
			return;
		}
		chosen = static_cast<std::size_t>(res);
	}
	const hotkey::hotkey_item& command = hotkey::get_hotkey_by_command(items[chosen]);
	if(command.get_command() == "quit") {
		// Asked before quitting by the loop, like Escape.
		abort_mode_ = 1;
		return;
	}
	hotkey::execute_command(gui_, static_cast<hotkey::HOTKEY_COMMAND>(command.get_id()), this);
}

// Tells which commands the editor takes on, not whether they would have an effect now: undo is
// reported as available even when its history is empty.
bool map_editor::can_execute_command(hotkey::HOTKEY_COMMAND command, int index) const
{
	(void)index;
	switch(command) {
	case hotkey::HOTKEY_UNDO:
	case hotkey::HOTKEY_REDO:
	case hotkey::HOTKEY_ZOOMIN:
	case hotkey::HOTKEY_ZOOMOUT:
	case hotkey::HOTKEY_ZOOMDEFAULT:
	case hotkey::HOTKEY_FULLSCREEN:
	case hotkey::HOTKEY_SCREENSHOT:
	case hotkey::HOTKEY_MOUSESCROLL:
	case hotkey::HOTKEY_TOGGLEGRID:
	case hotkey::HOTKEY_PREFERENCES:
	case hotkey::HOTKEY_CHANGELANGUAGE:
	// The game's quit, bound in the layout's menus, asks about unsaved changes here (execute_command).
	case hotkey::HOTKEY_QUIT:
	case hotkey::HOTKEY_EDITQUIT:
	case hotkey::HOTKEY_EDITNEWMAP:
	case hotkey::HOTKEY_EDITLOADMAP:
	case hotkey::HOTKEY_EDITSAVEMAP:
	case hotkey::HOTKEY_EDITSAVEAS:
	case hotkey::HOTKEY_EDITREVERT:
	case hotkey::HOTKEY_EDITDRAW:
	case hotkey::HOTKEY_EDITFLOODFILL:
	case hotkey::HOTKEY_EDITSETSTARTPOS:
	case hotkey::HOTKEY_EDITPASTE:
	case hotkey::HOTKEY_EDITCOPY:
	case hotkey::HOTKEY_EDITCUT:
	case hotkey::HOTKEY_EDITFILLSELECTION:
	case hotkey::HOTKEY_EDITROTATESELECTION:
	case hotkey::HOTKEY_EDITSELECTALL:
	case hotkey::HOTKEY_EDITRESIZE:
	case hotkey::HOTKEY_EDITFLIP:
	case hotkey::HOTKEY_EDITREFRESH:
	case hotkey::HOTKEY_EDITUPDATE:
	case hotkey::HOTKEY_EDITAUTOUPDATE:
		return true;
	default:
		return false;
	}
}

bool map_editor::execute_command(hotkey::HOTKEY_COMMAND command, int index)
{
	if(command == hotkey::HOTKEY_QUIT) {
		// The game's quit question would end a scenario; the editor asks about unsaved changes instead.
		abort_mode_ = 1;
		return true;
	}
	return hotkey::command_executor::execute_command(command, index);
}

int map_editor::get_action_state(hotkey::HOTKEY_COMMAND command) const
{
	if(command == hotkey::HOTKEY_EDITAUTOUPDATE) {
		// Inverted on purpose of the menu text, which offers to delay transition updates: the mark
		// shows when automatic updating is off.
		return auto_update_ ? hotkey::UNCHECKED : hotkey::CHECKED;
	}
	return hotkey::STATELESS;
}

void map_editor::toggle_grid()
{
	preferences::set_grid(!preferences::grid());
	gui_.set_grid(preferences::grid());
	gui_.invalidate_all();
}

void map_editor::preferences()
{
	preferences_dialog(gui_, prefs);
	everything_dirty_ = true;
}

void map_editor::change_language()
{
	language_list languages = get_languages();
	const language_def& current = get_language();
	std::vector<std::string> items;
	items.reserve(languages.size());
	for(const language_def& lang : languages) {
		// The star marks the language in force when the dialog opens.
		items.push_back((lang == current ? "*" : "") + lang.language.str());
	}
	gui::dialog d(gui_, _("Language"), _("Choose your preferred language:"), gui::dialog::OK_CANCEL);
	d.set_menu(items);
	const int res = d.show();
	if(res >= 0 && static_cast<std::size_t>(res) < languages.size()) {
		const language_def& chosen = languages[static_cast<std::size_t>(res)];
		set_language(chosen);
		preferences::set_locale(chosen.localename);
		game_config_.reset_translation();
		set_menu_tooltips();
	}
	// Also after a cancel: the texts follow the language now in force.
	set_editor_caption();
	font::load_font_config();
	hotkey::load_descriptions();
	// Writes the map out and reads it back with the game config, whose translations may just have
	// been reset. The terrain is the same afterwards, so no undo record is made; the palette is
	// refreshed once the new map is in place.
	map_ = gamemap(game_config_, map_.write());
	palette_.refresh();
}

void map_editor::edit_quit()
{
	// Just raises the flag; the question about unsaved changes comes at the end of the pass, so
	// this can be called from within event handling.
	abort_mode_ = 1;
}

void map_editor::edit_update()
{
	// Does by hand what run_pass does after a stroke when auto_update_ is on, and has nothing to
	// do if no change is waiting.
	if(!map_dirty_) {
		return;
	}
	map_dirty_ = false;
	gui_.get_builder().rebuild_all();
	gui_.invalidate_all();
	recalculate_starting_pos_labels();
	gui_.clear_minimap();
}

} // namespace map_editor
