// Texts played as a scripted player's turn in the child runner, on the AI
// tests' board: data/ais/parse.py checks them, data/ais/safe.py runs them with
// the module, under the system's limits. Whatever a text does, the game ends
// the side's turn, and its recorded stream replays on a fresh board to the
// same state: every command came through the checked path.

#include "ai/python_board.hpp"
#include "base/log.hpp"
#include "rules/end_level_exception.hpp"
#include "support/ai_game.hpp"
#include "support/ai_turn.hpp"

#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool quiet = [] {
		lg::set_log_timestamps(false);
		return true;
	}();
	(void)quiet;
	korvane::test::python_board pb("fuzz.py");
	python_child_config().cpu_seconds = 1;
	python_child_config().wall_seconds = 3;
	pb.script("fuzz.py", "#!KPY\n" + std::string(reinterpret_cast<const char*>(data), size));
	{
		korvane::test::cerr_capture quiet_errors;
		try {
			korvane::test::run_ai_turn(pb.board->info(1), "python_ai");
		} catch(const end_level_exception&) {
		}
	}
	const config commands = recorder.get_commands();
	const std::string state = pb.board->state_text();
	fuzz::check(korvane::test::replay_side_commands(pb.board->level, commands, 1) == state);
	return 0;
}
