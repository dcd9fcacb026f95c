#pragma once

// The game's first pass over the command line: the options that act and end
// the program (usage, version, data path, log domains, the KVL and gzip file
// conversions) and the log switches. The game controller runs the second pass.
//
// Exit codes, for scripts: 0 success, 1 a failure, 2 an unusable command line.

#include <iosfwd>
#include <optional>
#include <string>

namespace command_line {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

/** "usage: <program> [OPTIONS] [DATA-DIRECTORY]" and every option, as "--help" writes it. */
std::string usage_text(const std::string& program);

/** What the first pass found. */
struct first_pass_action
{
	enum kind_type
	{
		go_on,      ///< nothing ended the program: the game starts
		print,      ///< write `output` to standard output, then exit 0
		fail,       ///< errors were written; exit with `code`
		compress,   ///< convert text KVL `input` into binary KVL `output`
		decompress, ///< binary KVL into text KVL
		gzip,       ///< `input` into `input`.gz, then remove `input`
		gunzip,     ///< `input` (ending in .gz) into the name without it, then remove `input`
		python_api  ///< the documentation of the scripting module on standard output, then exit 0
	};
	kind_type kind = go_on;
	std::string output;
	int code = exit_success;
	std::string input;
	std::string output_file;
};

/**
 * Reads the arguments (log switches are applied as they are met; their errors
 * and the conversions' format errors go to @a err). Starts nothing and touches
 * no file.
 */
first_pass_action read_first_pass(int argc, const char* const* argv, std::ostream& err);

/** Carries out a conversion of @a action; messages on @a err. Returns the exit code. */
int run_conversion(const first_pass_action& action, std::ostream& err);

/**
 * The whole first pass: the reading, then what it asked for. An exit code when
 * the program ends here, nothing when the game is to start.
 */
std::optional<int> run_first_pass(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/**
 * Whether the game is to run without a window: "--nogui" among the options of
 * the second pass (before "--multiplayer"), not as the value of another option.
 */
bool wants_no_gui(int argc, const char* const* argv);

/**
 * Makes SDL pick its dummy video and audio drivers, so that a game without a
 * window needs neither a display nor a terminal; drivers the user chose in
 * SDL_VIDEODRIVER and SDL_AUDIODRIVER stay. Called before SDL starts.
 */
void use_headless_drivers();

} // namespace command_line
