// Rows of menus come from scenario messages, saved games and the lobby; text
// boxes take whatever the player types or pastes. The first byte chooses:
//   even: menu rows (one a line, bytes 1 and 2 and '=', '*', '|', '&' kept)
//         with the maximum width and height from the next bytes, sorted by
//         every column through the whole heading cycle, cells wrapped, drawn,
//         hovered and rows erased;
//   odd:  UTF-8 set, typed, pasted and appended into wrapping text boxes 1 to
//         400 pixels wide.
// Nothing may crash or hang, the menu's id table stays whole and a text box
// keeps one cursor position per character.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "fuzz_screen.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "serialization/unicode.hpp"
#include "widgets/button.hpp"
#include "widgets/clipboard.hpp"
#include "widgets/menu.hpp"
#include "widgets/textbox.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct screen : fuzz::dummy_screen
{
	screen() : dummy_screen(800, 600)
	{
		try {
			gui::menu probe(video, {"probe"});
		} catch(const gui::button::error&) {
			std::fprintf(stderr,
				"fuzz_menu_items: no scroll bar pictures in data/core: build the main project first\n");
			std::abort();
		}
	}
};

std::vector<std::string> split_lines(const std::string& text)
{
	std::vector<std::string> out;
	std::string::size_type start = 0;
	while(start <= text.size() && out.size() < 200) {
		const std::string::size_type end = text.find('\n', start);
		out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
		if(end == std::string::npos) {
			break;
		}
		start = end + 1;
	}
	return out;
}

void check_ids(const gui::menu& m)
{
	std::vector<bool> seen(m.number_of_items(), false);
	for(unsigned p = 0; p < m.number_of_items(); ++p) {
		const unsigned id = m.item_at_position(p).id;
		if(id >= seen.size() || seen[id]) {
			__builtin_trap();
		}
		seen[id] = true;
	}
	if(m.selection() >= static_cast<int>(m.number_of_items())) {
		__builtin_trap();
	}
}

SDL_Event motion(int x, int y)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = static_cast<Uint16>(std::max(0, x));
	e.motion.y = static_cast<Uint16>(std::max(0, y));
	return e;
}

void fuzz_menu(CVideo& video, const std::uint8_t* data, std::size_t size)
{
	if(size < 3) {
		return;
	}
	const int max_width = data[0] == 0 ? -1 : data[0] * 2;
	const int max_height = data[1] == 0 ? -1 : data[1] * 2;
	const bool click_selects = (data[2] & 1) != 0;
	const std::vector<std::string> rows = split_lines(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));

	gui::menu::basic_sorter sorter;
	std::vector<int> key;
	for(std::size_t i = 0; i < rows.size(); ++i) {
		key.push_back(static_cast<int>((i * 7919) % 13));
	}
	sorter.add_alphabetic_column(0).add_numeric_column(1).add_id_column(2).add_position_column(3, key);
	sorter.set_redirect_sort(4, 0).add_alphabetic_column(5).add_numeric_column(6);

	gui::menu m(video, rows, click_selects, max_height, max_width, &sorter);
	m.set_location(10, 10);
	check_ids(m);
	const int columns = static_cast<int>(m.column_widths().size());
	for(int c = -1; c <= columns && c < 12; ++c) {
		for(int step = 0; step < 3; ++step) {
			m.sort_by(c);
			check_ids(m);
		}
	}
	m.sort_by(1);
	m.wrap_long_cells();
	check_ids(m);
	m.set_dirty();
	m.draw();

	// Hover and click down the rows, with keys between.
	for(unsigned p = 0; p < m.number_of_items() && p < 20; ++p) {
		const SDL_Rect r = m.row_rect(m.get_position() + p);
		m.handle_event(motion(r.x + 1, r.y + 1));
		m.process_help_string(r.x + 1, r.y + 1);
		m.handle_key(p % 2 == 0 ? SDLK_DOWN : SDLK_PAGEUP);
		m.draw();
	}
	m.handle_event(motion(m.location().x + 1, m.location().y + 1));
	m.draw();

	while(m.number_of_items() > 0) {
		m.erase_item(static_cast<unsigned>(data[2]) % m.number_of_items());
		check_ids(m);
	}
	m.set_items(rows, false, true);
	check_ids(m);
	m.set_dirty();
	m.draw();
}

void check_positions(const gui::textbox& box)
{
	const std::size_t chars = utils::string_to_wstring(box.text()).size();
	if(box.position_xs().size() != chars + 1 || box.position_ys().size() != chars + 1) {
		__builtin_trap();
	}
}

SDL_Event key(SDLKey sym, Uint16 unicode, SDLMod mod)
{
	SDL_Event e{};
	e.type = SDL_KEYDOWN;
	e.key.state = SDL_PRESSED;
	e.key.keysym.sym = sym;
	e.key.keysym.unicode = unicode;
	e.key.keysym.mod = mod;
	return e;
}

void fuzz_textbox(CVideo& video, const std::uint8_t* data, std::size_t size)
{
	if(size < 2) {
		return;
	}
	const int width = 1 + ((data[0] << 8) | data[1]) % 400;
	const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
	const utils::wide_string wide = utils::string_to_wstring(text);

	gui::textbox box(video, width, "", true, 300);
	box.set_wrapping(true);
	box.set_location(SDL_Rect{10, 10, static_cast<Uint16>(width), 120});
	box.set_focus(true);
	box.set_text(text.substr(0, text.size() / 2));
	check_positions(box);
	// Typing is one key at a time, each re-rendering the text: a few keys.
	for(std::size_t i = 0; i < wide.size() && i < 24; ++i) {
		const Uint16 c = static_cast<Uint16>(wide[i]);
		box.handle_event(key(c == 8 ? SDLK_BACKSPACE : SDLK_a, c, KMOD_NONE));
		if(i % 5 == 4) {
			box.handle_event(key(SDLK_HOME, 0, KMOD_NONE));
			SDL_SetModState(KMOD_LSHIFT);
			box.handle_event(key(SDLK_RIGHT, 0, KMOD_LSHIFT));
			SDL_SetModState(KMOD_NONE);
		}
		check_positions(box);
	}
	clipboard_copy(text);
	box.handle_event(key(SDLK_v, 'v', KMOD_LCTRL));
	check_positions(box);
	box.set_dirty();
	box.draw();

	gui::textbox chat(video, width, "", false);
	chat.set_wrapping(true);
	chat.set_location(SDL_Rect{10, 200, static_cast<Uint16>(width), 100});
	for(const std::string& line : split_lines(text)) {
		chat.append(line + "\n", true);
		check_positions(chat);
	}
	chat.set_dirty();
	chat.draw();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static screen s;
	if(size < 1) {
		return 0;
	}
	if((data[0] & 1) == 0) {
		fuzz_menu(s.video, data + 1, size - 1);
	} else {
		fuzz_textbox(s.video, data + 1, size - 1);
	}
	return 0;
}
