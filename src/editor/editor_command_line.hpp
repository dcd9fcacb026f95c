#pragma once

// The editor's command line, in two passes. The first runs before anything is
// set up and handles the options that print and end the program; the second
// reads the rest into actions, in order, for the entry to carry out once the
// services exist. Exit codes: 0 success, 1 a failure, 2 an unusable command line.

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace editor_command_line {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

/** "usage: <program> [options] [map]" and the options, as "--help" prints them. */
std::string usage_text(const std::string& program);

/** The text to print on standard output before exiting 0, when an option of the first pass asks for it. */
std::optional<std::string> read_first_pass(int argc, const char* const* argv);

/** One thing the second pass asks for, carried out in command-line order. */
struct action
{
	enum kind_type
	{
		bpp,        ///< number: the colour depth (0: choose one)
		resolution, ///< size: the screen size
		fullscreen, ///< number: 1 full screen, 0 windowed
		data_dir,   ///< text: the data directory, made absolute
		map_file    ///< text: the map file to open; a later one replaces it
	};
	explicit action(kind_type k) : kind(k) {}

	kind_type kind;
	int number = 0;
	std::pair<int, int> size{0, 0};
	std::string text;
};

struct second_pass
{
	std::vector<action> actions;
	/** Set when the program ends after the actions before the fault: the exit code. */
	std::optional<int> exit_code;
};

/**
 * Reads the arguments for the second pass, applying the log switches as they
 * come; messages go to @a err. @a cwd is the working directory a relative
 * "--datadir" is taken from; an empty one is an error.
 */
second_pass read_second_pass(int argc, const char* const* argv, const std::string& cwd, std::ostream& err);

} // namespace editor_command_line
