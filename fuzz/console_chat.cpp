// Typed lines through the play screen's console (do_command) and chat line
// (do_speak) on the crossing: the first byte switches debug mode (bit 0) and
// an open connection (bit 1); each further line is a console command, or a
// chat line when it begins with "/" or bit 2 is set. The recorded chat is then
// read back as each team's chat log. Dialogs are not shown (the screen is a
// fake one). It never crashes or hangs, and throws nothing but the end of the
// turn or of the level; the recorder stays bounded by the lines typed.

#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/game_config.hpp"
#include "commands/menu_handler.hpp"
#include "display/game_display.hpp"
#include "media/hotkeys.hpp"
#include "play/playsingle_controller.hpp"
#include "replay/replay.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/video_hooks.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "support/crossing_board.hpp"
#include "support/unit_data.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::size_t sends = 0;

void count_send(const config&, int, bool)
{
	++sends;
}

int connections = 0;

int count_connections()
{
	return connections;
}

struct world
{
	world()
	{
		hotkey::load_hotkeys(korvane::test::core_unit_data().cfg);
		// Every dialog returns at once on a fake screen.
		screen.video.make_fake();
	}
	fuzz::dummy_screen screen{1024, 768};
	hotkey::manager hotkeys;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static world w;
	if(size == 0 || size > 4096) {
		return 0;
	}
	const std::uint8_t flags = data[0];
	const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

	const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
	const sides::connection_count_scope count(&count_connections);
	const sides::send_data_scope send(&count_send);
	connections = (flags & 2) != 0 ? 1 : 0;
	const bool debug = game_config::debug;
	game_config::debug = (flags & 1) != 0;
	game_config::no_delay = true;

	recorder.reset();
	config level = korvane::test::crossing_scenario();
	game_state state;
	state.label = "Fuzz";
	std::size_t lines = 0;
	{
		playsingle_controller c(level, korvane::test::core_unit_data().data, state, 0, 6,
			korvane::test::core_unit_data().cfg, w.screen.video, false);
		c.init_gui();
		c.set_player_number(1);
		std::size_t start = 0;
		while(start <= text.size()) {
			std::size_t end = text.find('\n', start);
			if(end == std::string::npos) {
				end = text.size();
			}
			const std::string line = text.substr(start, end - start);
			start = end + 1;
			++lines;
			// Saves would write files: the fuzzer types none.
			if(line.compare(0, 2, "w ") == 0 || line == "w" || line.compare(0, 2, "wq") == 0) {
				continue;
			}
			try {
				if(!line.empty() && (line[0] == '/' || (flags & 4) != 0)) {
					c.menu().do_speak(line, (flags & 8) != 0);
				} else {
					c.menu().do_command(line, 1, c.mouse());
				}
			} catch(const end_turn_exception&) {
			} catch(const end_level_exception&) {
			}
		}
		// One chat command per line at most.
		if(recorder.command_count() > lines + 1) {
			std::abort();
		}
		for(const char* team : {"observer", "north", "south", ""}) {
			(void)recorder.build_chat_log(team);
		}
	}
	game_config::debug = debug;
	game_config::ignore_replay_errors = false;
	game_config::disable_autosave = false;
	recorder.reset();
	return 0;
}
