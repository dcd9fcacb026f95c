#pragma once

// An editor instance in-process: the dummy-driver screen of the display
// tests, the game's terrain types, terrain groups and editor layout, and a
// small map; the undo history and the instance-spanning state start afresh.
// rebuild() plays the program entry's part when a command asks for a new map.

#include "base/config.hpp"
#include "editor/editor_display.hpp"
#include "editor/editor_undo.hpp"
#include "editor/map_editor.hpp"
#include "map/map.hpp"
#include "media/key.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/display_screen.hpp"
#include "support/terrain_display.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace korvane::test {

/** Terrain types and their graphics rules, terrain groups and the editor layout of the game's data, read once. */
inline const config& editor_game_config()
{
	static const config cfg = [] {
		config c = terrain_graphics_cfg();
		{
			std::ifstream in(KORVANE_SOURCE_DIR "/data/core/editor_groups.cfg");
			config groups;
			read_kvl(groups, in);
			c.append(groups);
		}
		preproc_map defines;
		defines.emplace("EDITOR", preproc_define());
		const std::unique_ptr<std::istream> theme(
			preprocess_file(std::string(KORVANE_SOURCE_DIR) + "/data/core/themes/editor.cfg", &defines));
		config layout;
		read_kvl(layout, *theme);
		c.append(layout);
		return c;
	}();
	return cfg;
}

class editor_board : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		map_editor::clear_undo_history();
		map_editor::l_button_func = map_editor::tool_paste;
		map_editor::num_operations_since_save = 0;
		map_editor::first_time = true;
		map_editor::prefs_filename.clear();
		map_editor::prefs.clear();
		map_editor::hotkeys.clear();
		const config* t = editor_game_config().find_child("theme", "name", translatable_string("editor"));
		ASSERT_NE(t, nullptr);
		theme_ = *t;
	}
	void TearDown() override
	{
		close();
		map_editor::clear_undo_history();
		display_screen::TearDown();
	}

	/** A new instance on @a text, as the program entry builds one. */
	void open(const std::string& text)
	{
		close();
		map = std::make_unique<gamemap>(editor_game_config(), text);
		gui = std::make_unique<editor_display>(video, *map, theme_, editor_game_config(), level_);
		editor = std::make_unique<map_editor::map_editor>(*gui, *map, theme_, editor_game_config());
	}
	void close()
	{
		editor.reset();
		gui.reset();
		map.reset();
	}

	/** Runs @a command; when it asks for a new map, builds the next instance on it and gives back its text. */
	template<typename Command>
	std::string rebuild_after(Command command)
	{
		try {
			command();
		} catch(const map_editor::map_editor::new_map_exception& e) {
			const std::string text = e.new_map;
			open(text);
			return text;
		}
		ADD_FAILURE() << "the command asked for no new map";
		return "";
	}

	/** The mouse over @a hex, as the event loop moves it. */
	void hover(const map_location& hex) { editor->hover_hex(hex); }
	/** The screen point in the middle of @a hex. */
	std::pair<int, int> screen_point(const map_location& hex) const
	{
		return {gui->get_location_x(hex) + gui->hex_size() / 2, gui->get_location_y(hex) + gui->hex_size() / 2};
	}
	/** Shift and a left press at @a hex: the brush area around it joins the selection or leaves it. */
	void shift_click(const map_location& hex)
	{
		input.set_key(SDLK_LSHIFT);
		const std::pair<int, int> at = screen_point(hex);
		hover(hex);
		editor->left_click(hex);
		editor->left_button_down(at.first, at.second);
		input.set_key(SDLK_LSHIFT, false);
	}

	std::string terrain(const map_location& hex) const { return t_translation::write_terrain_code(map->get_terrain(hex)); }

	input::state_scope input;
	config theme_;
	const config level_;
	std::unique_ptr<gamemap> map;
	std::unique_ptr<editor_display> gui;
	std::unique_ptr<map_editor::map_editor> editor;
};

} // namespace korvane::test
