#pragma once

// The editing tests' instance: the editor tests' screen (the undo history
// starts empty there too), the mouse moved over hexes as the loop moves it, Shift
// clicks that select, and the program entry's part when a command asks for
// a new map.

#include "editor_fixture.hpp"

#include "editor/editor_undo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::test {

class editor_board : public editor_screen
{
protected:
	/** Runs @a command; when it asks for a new map, builds the next instance on it and gives back its text. */
	template<typename Command>
	std::string rebuild_after(Command command)
	{
		try {
			command();
		} catch(const map_editor::map_editor::new_map_exception& e) {
			const std::string next_map = e.new_map;
			open(next_map);
			return next_map;
		}
		ADD_FAILURE() << "the command asked for no new map";
		return "";
	}

	/** The mouse over @a hex, as the event loop moves it. */
	void hover(const map_location& hex) { editor->hover_hex(hex); }
	/** Shift and a left press at @a hex: the brush area around it joins the selection or leaves it. */
	void shift_click(const map_location& hex)
	{
		input.set_key(SDLK_LSHIFT);
		const std::pair<int, int> at = centre_of(hex);
		hover(hex);
		editor->left_click(hex);
		editor->left_button_down(at.first, at.second);
		input.set_key(SDLK_LSHIFT, false);
	}

	std::string terrain(const map_location& hex) const
	{
		return t_translation::write_terrain_code(map->get_terrain(hex));
	}
};

} // namespace korvane::test
