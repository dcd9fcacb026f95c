// What peers and scenarios hand the game display, as arbitrary bytes: each
// line is one operation, chosen by its first byte.
//   c<speaker><TAB><side><TAB><message>  a chat line as a peer sends it ('*'
//                                        before the speaker: a private one)
//   f<flag text>                         a side's flag animation text
//   i<KVL>                               [item] nodes (x, y, image, halo),
//                                        with "\n" written as '|'
// Every item goes through add_overlay; write_overlays must give back one
// [item] per overlay with its own keys. A frame is drawn after the lines, on
// the game display tests' scenario under the dummy video driver. One display
// lives for the whole run (its overlays and chat lines are taken off after
// each input); flag texts get a display of their own, over it.

#include "base/log.hpp"
#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/game_config.hpp"
#include "display/game_display.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "sides/team.hpp"
#include "support/game_display_board.hpp"
#include "support/terrain_display.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

Uint32 now = 1000;

struct world
{
	world()
	{
		fuzz::quiet_logs();
		board = std::make_unique<korvane::test::game_display_board>();
		disp = std::make_unique<game_display>(board->units, screen.video, *board->map, *board->status, board->teams,
			korvane::test::default_theme_cfg(), korvane::test::terrain_graphics_cfg(), board->scenario);
		disp->set_team(0);
	}

	fuzz::dummy_screen screen{1024, 768};
	lg::clock_scope clock{lg::clock{[] { return now; }, [](Uint32 ms) { now += ms; }}};
	std::unique_ptr<korvane::test::game_display_board> board;
	font::floating_label_context labels;
	std::unique_ptr<game_display> disp;
};

world& the_world()
{
	static world w;
	return w;
}

std::vector<std::string> lines_of(const std::string& input)
{
	std::vector<std::string> lines;
	std::size_t start = 0;
	while(start <= input.size() && lines.size() < 64) {
		const std::size_t end = input.find('\n', start);
		lines.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
		if(end == std::string::npos) {
			break;
		}
		start = end + 1;
	}
	return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 1 << 16) {
		return 0;
	}
	world& w = the_world();
	const std::string input(reinterpret_cast<const char*>(data), size);

	std::vector<std::string> flags;
	for(const std::string& line : lines_of(input)) {
		if(!line.empty() && line[0] == 'f' && flags.size() < 2) {
			flags.push_back(line.substr(1));
		}
	}
	// Flag texts need sides of their own: a side per text, on the same board.
	std::vector<team> flag_sides;
	for(const std::string& f : flags) {
		config c;
		c["side"] = std::to_string(flag_sides.size() + 1);
		c["flag"] = f;
		flag_sides.emplace_back(c, 0);
	}
	std::unique_ptr<game_display> flagged;
	if(!flag_sides.empty()) {
		flagged = std::make_unique<game_display>(w.board->units, w.screen.video, *w.board->map, *w.board->status,
			flag_sides, korvane::test::default_theme_cfg(), korvane::test::terrain_graphics_cfg(), w.board->scenario);
		fuzz::check(flagged->flags().size() == flag_sides.size());
		flagged->draw(false, false);
		flagged.reset();
	}
	fuzz::check(game_display::instance() == w.disp.get());

	game_display& disp = *w.disp;
	std::size_t overlays = 0;
	for(const std::string& line : lines_of(input)) {
		if(line.empty()) {
			continue;
		}
		const std::string rest = line.substr(1);
		if(line[0] == 'c') {
			const std::size_t tab1 = rest.find('\t');
			const std::size_t tab2 = tab1 == std::string::npos ? std::string::npos : rest.find('\t', tab1 + 1);
			std::string speaker = rest.substr(0, tab1);
			const int side = tab1 == std::string::npos ? 0 : std::atoi(rest.substr(tab1 + 1, tab2 - tab1).c_str());
			const std::string message = tab2 == std::string::npos ? "" : rest.substr(tab2 + 1);
			const bool priv = !speaker.empty() && speaker[0] == '*';
			if(priv) {
				speaker.erase(0, 1);
			}
			disp.add_chat_message(0, speaker, side, message,
				priv ? display_interface::MESSAGE_PRIVATE : display_interface::MESSAGE_PUBLIC, true);
			now += 1000;
		} else if(line[0] == 'i') {
			std::string kvl = rest;
			for(char& ch : kvl) {
				ch = ch == '|' ? '\n' : ch;
			}
			config cfg;
			if(!fuzz::read_kvl_input(cfg, reinterpret_cast<const std::uint8_t*>(kvl.data()), kvl.size())) {
				continue;
			}
			for(const config* item : cfg.get_children("item")) {
				if(overlays >= 32) {
					break;
				}
				const map_location loc = map_location::from_config(*item);
				disp.add_overlay(loc, (*item)["image"].str(), (*item)["halo"].str());
				disp.invalidate(loc);
				++overlays;
			}
		}
	}
	disp.draw(false, false);

	config written;
	disp.write_overlays(written);
	fuzz::check(written.get_children("item").size() == overlays);
	for(const config* item : written.get_children("item")) {
		const map_location loc = map_location::from_config(*item);
		const auto range = disp.overlays().equal_range(loc);
		bool found = false;
		for(auto i = range.first; i != range.second && !found; ++i) {
			found = i->second.image == (*item)["image"].str() && i->second.halo == (*item)["halo"].str();
		}
		fuzz::check(found);
	}
	for(const config* item : written.get_children("item")) {
		disp.remove_overlay(map_location::from_config(*item));
	}
	fuzz::check(disp.overlays().empty());
	disp.prune_chat_messages(true);
	fuzz::check(disp.chat_lines().empty());
	return 0;
}
