#pragma once

// The server's command line.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

/** Settings taken from the command line. */
struct server_options
{
	int port = 15000;
	int min_threads = 5;
	int max_threads = 0; ///< 0: no maximum
	std::string config_file;
	int request_sample_frequency = 1;
};

/** Exit code of a command line that could not be used. */
constexpr int command_line_error = 2;

/** The usage text for the program name @a program. */
std::string server_usage(const std::string& program);

/**
 * Reads @a args (args[0] is the program name) into @a options, applying the
 * log switches as it goes. When the program is to end at once (help, version,
 * a refused argument) returns its exit code, having written the text to
 * @a out (help, @a version) or the error to the log or @a err; otherwise nothing.
 */
std::optional<int> parse_command_line(const std::vector<std::string>& args, server_options& options,
	std::ostream& out, std::ostream& err, const std::string& version);
