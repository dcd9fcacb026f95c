#pragma once

// One editor instance: it edits one map through one editor display until the
// user quits or asks for another map. It takes the SDL events of its event
// context, runs the hotkey commands, owns the terrain palette and the brush
// bar, and runs the editor's event loop. What outlives an instance (the tool,
// the chosen terrains, the brush size, the hotkeys, the editor's own
// preferences and the count of changes since the last save) lives in the
// namespace below, so that a new map keeps it.

#include "base/config.hpp"
#include "editor/editor_layout.hpp"
#include "editor/editor_palettes.hpp"
#include "editor/editor_undo.hpp"
#include "map/location.hpp"
#include "map/terrain_translation.hpp"
#include "media/command_executor.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/hotkeys.hpp"
#include "media/key.hpp"
#include "preferences/display/preferences_display.hpp"
#include "widgets/tooltips.hpp"

#include <set>
#include <string>
#include <vector>

class editor_display;
class gamemap;

namespace map_editor {

// Tools of the left button; the numbers are those of the tool commands.
constexpr int tool_draw = 0;
constexpr int tool_none = 1;
constexpr int tool_flood_fill = 2;
constexpr int tool_set_start_position = 3;
constexpr int tool_paste = 4;

/** The current tool; 4 until the first instance chooses drawing. */
extern int l_button_func;
/** Changes recorded since the map was last saved, loaded or replaced. */
extern int num_operations_since_save;
/** No instance has been built yet. */
extern bool first_time;
/** The editor's own preferences tree: its hotkey bindings. */
extern config prefs;
/** The file of that tree (<user data>/editor/preferences); set by the program entry. */
extern std::string prefs_filename;
/** The hotkey bindings carried from one instance to the next. */
extern config hotkeys;
extern t_translation::terrain_code old_fg_terrain;
extern t_translation::terrain_code old_bg_terrain;
extern int old_brush_size;

/** The state above as a run starts it (the prefs file name stays); the tests run several. */
void reset_module_state();

/** One copied hex: its place from the copy origin, its terrain and the slot (0 to 9) starting on it, or -1. */
struct clipboard_item
{
	map_location offset;
	t_translation::terrain_code terrain;
	int starting_side = -1;
};

/** What a map text is, from a file's text: the map itself, or a scenario's "map_data" (see editor_files.cpp). */
bool read_map_or_scenario_file(std::string& text, std::string& file_name, bool& from_scenario,
	const config& game_config);
/** Replaces the map value of a scenario's text (see read_map_or_scenario_file); false when it has none. */
bool replace_map_value(std::string& scenario, const std::string& map_text);

class map_editor : public events::handler, public hotkey::command_executor
{
public:
	/** Ends the instance; the program entry builds the next one from the carried map. */
	struct new_map_exception
	{
		new_map_exception(const std::string& map, const std::string& filename = "", bool scenario = false)
			: new_map(map), new_filename(filename), from_scenario(scenario)
		{
		}
		std::string new_map;
		std::string new_filename;
		bool from_scenario;
	};

	/** Throws palette_error when the game data has no terrain group "all". */
	map_editor(editor_display& gui, gamemap& map, const config& theme, const config& game_config);
	~map_editor() override;

	void set_target_files(const std::string& filename, bool from_scenario);
	/**
	 * Runs passes of 20 ms until the user quits (Escape, "editquit", a closed
	 * window) and ask_before_quit agrees; a command may leave it with new_map_exception.
	 */
	void run_event_loop();
	/** One pass of the loop; false once the loop is over. */
	bool run_pass();

	void handle_event(const SDL_Event& event) override;
	/** Moves the brush outline to @a hex (the null location takes it away) and makes it the selected hex. */
	void hover_hex(const map_location& hex);
	/** The starting-position tool: asks which player starts on the selected hex. */
	void choose_start_position();
	/** Sets player @a player's starting position (a hex off the map clears it) and relabels. */
	void set_starting_position(int player, const map_location& hex);
	void recalculate_starting_pos_labels();
	/** Whether the editor may quit now: asked only when there are unsaved changes, which may be saved first. */
	bool ask_before_quit();
	/**
	 * Saves the map into @a name (empty: the instance's file; none: "Save the Map As").
	 * True when a file was written; "Map saved." with @a show_messages, a failure always told.
	 */
	bool store_map(const std::string& name, bool show_messages);
	/** Whether the characters after the name's last separator are all allowed. */
	bool check_filename_chars(const std::string& name, bool show_message);
	/** The chooser, the overwrite question and the save; true when a file was written. */
	bool choose_and_save_as();
	/** Chooses a map file and ends the instance with it. */
	void choose_and_load_map();
	/** Reads the map from its file again (undoable) and ends the instance with it. */
	void revert_from_disk();

	void left_click(const map_location& hex);
	void left_button_down(int x, int y);
	/** Paints @a terrain on the brush area around the selected hex; one undo record when hexes changed. */
	void draw_terrain(const t_translation::terrain_code& terrain);
	/** Fills the area of the selected hex's terrain with @a terrain; always one undo record. */
	void flood_fill_at_selected_hex(const t_translation::terrain_code& terrain);
	/** A right press on @a hex (on the map): Ctrl takes its terrain as the background, the fill tool fills. */
	void right_click(const map_location& hex);
	/** The paste tool: the clipboard at the selected hex. */
	void paste_clipboard();
	/** Ends a move of the selection at the selected hex; the hexes left behind get the background terrain. */
	void perform_selection_move();
	/** Appends the record to the undo history and counts a change. */
	void save_undo_action(const editor_undo_record& record);
	/** Whether changes were recorded since the last save. */
	bool changes_since_save() const { return num_operations_since_save != 0; }
	void set_left_button_func(int tool);
	void redraw_tool_indication();
	void redraw_everything();
	void set_menu_tooltips();
	void show_command_menu(const std::vector<std::string>& items, int x, int y, bool context_menu = false);
	void update_mouse_over_overlay();

	// Commands.
	bool can_execute_command(hotkey::HOTKEY_COMMAND command, int index) const override;
	bool execute_command(hotkey::HOTKEY_COMMAND command, int index) override;
	int get_action_state(hotkey::HOTKEY_COMMAND command) const override;
	void toggle_grid() override;
	void preferences() override;
	void change_language() override;
	void edit_quit() override;
	void edit_new_map() override;
	void edit_load_map() override;
	void edit_save_map() override;
	void edit_save_as() override;
	void edit_revert() override;
	void edit_draw() override { set_left_button_func(tool_draw); }
	void edit_flood_fill() override { set_left_button_func(tool_flood_fill); }
	void edit_set_start_pos() override { set_left_button_func(tool_set_start_position); }
	void edit_paste() override { set_left_button_func(tool_paste); }
	void edit_update() override;
	void edit_auto_update() override { auto_update_ = !auto_update_; }
	void edit_select_all() override;
	void edit_copy() override;
	void edit_cut() override;
	void edit_fill_selection() override;
	void edit_rotate_selection() override;
	void edit_flip() override;
	void edit_resize() override;
	void edit_refresh() override;
	void undo() override;
	void redo() override;

	/** The instance being built or run, for a script's input aimed at its hexes; null between instances. */
	static map_editor* current();

	// What the tests and the program entry look at.
	const editor_display& gui() const { return gui_; }
	const gamemap& map() const { return map_; }
	int abort_mode() const { return abort_mode_; }
	const std::string& file_name() const { return filename_; }
	const std::string& source_file_name() const { return original_filename_; }
	bool from_scenario() const { return from_scenario_; }
	const map_location& selected_hex() const { return selected_hex_; }
	const std::set<map_location>& brush_outline() const { return brush_outline_; }
	const std::set<map_location>& selection() const { return selection_; }
	const std::vector<clipboard_item>& clipboard() const { return clipboard_; }
	bool everything_selected() const { return everything_selected_; }
	bool map_dirty() const { return map_dirty_; }
	bool everything_dirty() const { return everything_dirty_; }
	int l_button_held_func() const { return l_button_held_func_; }
	terrain_palette& palette() { return palette_; }
	brush_bar& brushes() { return brush_bar_; }
	const editor_size_spec& size_specs() const { return size_specs_; }

private:
	void show_message_box(const std::string& message);
	void handle_keyboard_event(const SDL_KeyboardEvent& event);
	void handle_mouse_button_event(const SDL_MouseButtonEvent& event, int x, int y);
	void refresh_hexes(const std::vector<map_location>& hexes);
	void refresh_hexes_around(const std::set<map_location>& hexes);
	std::vector<clipboard_item> copy_hexes(const std::set<map_location>& hexes, const map_location& origin) const;
	void paste_items(const std::vector<clipboard_item>& items, const map_location& origin, editor_undo_record& record);
	void set_terrain_on_hexes(const std::set<map_location>& hexes, const t_translation::terrain_code& terrain,
		editor_undo_record& record);
	/** The selection becomes @a hexes, highlighted afresh. */
	void replace_selection(std::set<map_location> hexes);
	/** Applies one side of @a record: the old one for undo, the new one for redo. */
	void apply_undo_record(const editor_undo_record& record, bool old_side);
	bool over_minimap(int x, int y, map_location& hex) const;

	editor_display& gui_;
	gamemap& map_;
	std::string filename_;
	std::string original_filename_;
	bool from_scenario_ = false;
	int abort_mode_ = 0;
	editor_size_spec size_specs_;
	const config& theme_;
	const config& game_config_;
	CKey key_;
	map_location selected_hex_;
	bool map_dirty_ = false;
	bool auto_update_ = true;
	bool tool_display_dirty_ = true;
	bool everything_dirty_ = false;
	terrain_palette palette_;
	brush_bar brush_bar_;
	std::vector<map_location> starting_positions_label_locs_;
	std::set<map_location> brush_outline_;
	std::set<map_location> selection_;
	std::vector<clipboard_item> clipboard_;
	int l_button_held_func_ = 4;
	map_location selection_move_start_;
	tooltip_manager tooltip_manager_;
	font::floating_label_context floating_label_manager_;
	bool mouse_moved_ = false;
	bool highlight_cleared_ = false;
	hotkey::manager hotkey_manager_;
	preferences::display_manager prefs_disp_manager_;
	bool everything_selected_ = false;
	int noted_brush_size_ = 1;
	map_editor* previous_current_;
};

} // namespace map_editor
