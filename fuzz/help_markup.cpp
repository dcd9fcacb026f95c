// The help's readers on outside text: topic markup through the splitter, the
// element blocks it makes through the KVL reader, and KVL text (an add-on's
// [help]) through the whole tree rebuild over the game's own units, every
// page of the tree then split too. Nothing may crash, hang or take unbounded
// memory; a bold text must come back unchanged.

#include "fuzz_support.hpp"

#include "base/game_config.hpp"
#include "help/help.hpp"
#include "help/help_markup.hpp"
#include "units/game_data.hpp"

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
