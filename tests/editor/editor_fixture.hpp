#pragma once

// What the editor's tests share: the game data read as the editor reads it
// (once), its "editor" layout, and one editor instance over a map of choice
// on the display tests' 1024x768 dummy screen, with the keys and the mouse
// set through the input seam.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "editor/editor_display.hpp"
#include "editor/map_editor.hpp"
#include "editor/map_manip.hpp"
#include "map/map.hpp"
#include "media/key.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/display_screen.hpp"
#include "support/pushed_input.hpp"
#include "support/scopes.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** The game data with the editor's four defines, read once. */
inline const config& editor_game_config()
{
	static const config cfg = [] {
		data_dir_scope dir(KORVANE_SOURCE_DIR);
		preproc_map defines;
		for(const char* d : {"EDITOR", "MEDIUM", "NORMAL", "MULTIPLAYER"}) {
			defines.emplace(d, preproc_define());
		}
		std::unique_ptr<std::istream> in(preprocess_file("data/", &defines));
		config c;
		read_kvl(c, *in);
		return c;
	}();
	return cfg;
}

inline const config& editor_theme()
{
	static const config theme = [] {
		const config* t = editor_game_config().find_child("theme", "name", translatable_string("editor"));
		return t != nullptr ? *t : config();
	}();
	return theme;
}

/** The module-level state of the editor, as a new run starts it, without a preferences file. */
inline void reset_editor_state()
{
	map_editor::reset_module_state();
	map_editor::prefs_filename.clear();
}

class editor_screen : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		reset_editor_state();
	}
	void TearDown() override
	{
		close();
		reset_editor_state();
		display_screen::TearDown();
	}

	/** A new instance over @a map_text (a new 22x22 grass map by default). */
	void open(const std::string& map_text = map_editor::make_filled_map_text(22, 22, t_translation::GRASS_CODE))
	{
		close();
		map = std::make_unique<gamemap>(editor_game_config(), map_text);
		gui = std::make_unique<editor_display>(video, *map, editor_theme(), editor_game_config(), level);
		editor = std::make_unique<map_editor::map_editor>(*gui, *map, editor_theme(), editor_game_config());
	}
	/** A map and its display alone, without an instance. */
	void open_display(const std::string& map_text)
	{
		close();
		map = std::make_unique<gamemap>(editor_game_config(), map_text);
		gui = std::make_unique<editor_display>(video, *map, editor_theme(), editor_game_config(), level);
	}
	void close()
	{
		editor.reset();
		gui.reset();
		map.reset();
	}

	/** A map text of @a width x @a height cells (border included) of @a fill, with @a border as its ring when given. */
	static std::string map_text(int width, int height, const std::string& fill, const std::string& border = "")
	{
		std::string text = gamemap::default_map_header;
		for(int y = 0; y < height; ++y) {
			for(int x = 0; x < width; ++x) {
				const bool ring = x == 0 || y == 0 || x == width - 1 || y == height - 1;
				text += (x != 0 ? ", " : "") + (ring && !border.empty() ? border : fill);
			}
			text += "\n";
		}
		return text;
	}

	/** The screen centre of hex @a loc. */
	std::pair<int, int> centre_of(const map_location& loc) const
	{
		return {gui->get_location_x(loc) + gui->hex_size() / 2, gui->get_location_y(loc) + gui->hex_size() / 2};
	}

	/** Runs @a dialog with @a steps played one per wait of the dialog's own loops. */
	template<typename F>
	auto answered(const std::vector<std::function<void()>>& steps, F dialog)
	{
		const std::size_t depth = events::context_depth();
		std::size_t step = 0;
		clock.on_delay = [&] {
			if(events::context_depth() > depth && step < steps.size()) {
				steps[step++]();
			}
		};
		auto result = dialog();
		clock.on_delay = nullptr;
		input.release_keys();
		EXPECT_EQ(step, steps.size()) << "the dialog ended before all its input was used";
		return result;
	}
	std::function<void()> key(SDLKey k, bool down = true)
	{
		return [this, k, down] { input.set_key(k, down); };
	}
	static std::function<void()> click(int x, int y)
	{
		return [x, y] { korvane::test::push_click(x, y); };
	}
	static std::function<void()> push(SDLKey k)
	{
		return [k] { korvane::test::push_key(k, KMOD_NONE, 0, true); };
	}
	static std::function<void()> wait()
	{
		return [] {};
	}

	static void push_button(Uint8 button, bool down, int x, int y)
	{
		SDL_Event e{};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.type = e.type;
		e.button.button = button;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.x = static_cast<Uint16>(x);
		e.button.y = static_cast<Uint16>(y);
		SDL_PushEvent(&e);
	}
	static void push_key(SDLKey key)
	{
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.type = SDL_KEYDOWN;
		e.key.state = SDL_PRESSED;
		e.key.keysym.sym = key;
		SDL_PushEvent(&e);
	}

	input::state_scope input;
	const config level;
	std::unique_ptr<gamemap> map;
	std::unique_ptr<editor_display> gui;
	std::unique_ptr<map_editor::map_editor> editor;
};

} // namespace korvane::test
