// The help's readers on outside text: topic markup through the splitter, the
// element blocks it makes through the KVL reader, and KVL text (an add-on's
// [help]) through the whole tree rebuild over the game's own units, every
// page of the tree then split too. Nothing may crash, hang or take unbounded
// memory; a bold text must come back unchanged. Each parsed text is also laid
// out by the help's text area 50 and 400 pixels wide on the dummy driver and
// asked for the link under points chosen by the input.

#include "fuzz_support.hpp"

#include "base/binary_paths.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "help/help.hpp"
#include "help/help_markup.hpp"
#include "help/help_text_area.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "units/game_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

struct game
{
	game()
	{
		fuzz::quiet_logs();
		fuzz::read_game_data(cfg);
		if(const config* units = cfg.child("units")) {
			data.set_config(*units);
		}
		// Every unit type is shown, so every generator has work.
		game_config::debug = true;
	}
	config cfg;
	game_data data;
};

config core_path()
{
	config cfg;
	cfg.add_child("binary_path")["path"] = "data/core";
	return cfg;
}

/** An 800x600 dummy-driver screen with the data directory's fonts and pictures (set up after the game data). */
struct screen
{
	screen()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		if(video.set_mode(800, 600, 32, 0) == 0 || !font::load_font_config()) {
			std::fprintf(stderr, "fuzz_help_markup: no dummy screen or no fonts\n");
			std::abort();
		}
	}
	CVideo video;
	font::manager fonts;
	binary_paths_manager paths{core_path()};
	events::event_context context;
};

/** Lays @a text out at both widths and asks for links at points taken from @a data. */
void lay_out(screen& scr, const std::string& text, const std::uint8_t* data, std::size_t size)
{
	const help::topic t("Fuzzed", "fuzzed", help::topic_text(text));
	for(const Uint16 width : {Uint16(50), Uint16(400)}) {
		help::help_text_area area(scr.video, help::toplevel);
		area.set_location(SDL_Rect{10, 20, width, 300});
		try {
			area.show_topic(t);
		} catch(const help::parse_error&) {
		}
		for(std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
			(void)area.ref_at(data[i] * 2 - 40, data[i + 1] * 2 - 40);
		}
		if(area.get_max_position() > 0) {
			area.set_position(area.get_max_position() / 2);
			(void)area.ref_at(20, 100);
		}
	}
}

void split_blocks(const std::string& text)
{
	std::vector<std::string> pieces;
	try {
		pieces = help::parse_text(text);
	} catch(const help::parse_error&) {
		return;
	}
	for(const std::string& piece : pieces) {
		if(!piece.empty() && piece[0] == '[') {
			config block;
			try {
				read_kvl_string(block, piece);
			} catch(const config::error&) {
			}
		}
	}
}

void split_all(const help::section& sec)
{
	for(const help::topic& t : sec.topics) {
		try {
			(void)t.text.parsed_text();
		} catch(const help::parse_error&) {
		}
	}
	for(const auto& s : sec.sections) {
		split_all(*s);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static game g;
	static screen scr;
	static lg::output_scope quiet_log{lg::null_stream()};
	// The depth message and parse errors go to standard error, many per input.
	static std::ostringstream sink;
	static std::streambuf* const quiet = (std::cerr.rdbuf(sink.rdbuf()), sink.rdbuf());
	(void)quiet;
	sink.str("");
	if(size < 1) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
	if((data[0] & 1) == 0) {
		split_blocks(text);
		lay_out(scr, text, data, size);
		if(text.find('"') == std::string::npos && text.find("</bold>") == std::string::npos) {
			const std::vector<std::string> pieces = help::parse_text(help::bold(text));
			fuzz::check(pieces.size() == 2 && pieces[1] == "[bold]\ntext=\"" + text + "\"\n[/bold]\n");
		}
		return 0;
	}
	config help_cfg;
	if(!fuzz::read_kvl_input(help_cfg, data + 1, size - 1)) {
		return 0;
	}
	config game_cfg;
	game_cfg.add_child("help", help_cfg);
	help::help_manager manager(&game_cfg, &g.data, nullptr);
	help::parse_config();
	split_all(help::toplevel);
	split_all(help::hidden_sections);
	return 0;
}
