/*
 * Turns the argument list into server_options in one pass from left to right. Each branch either
 * stores a setting, applies a log switch at once, or ends the parse with an exit code; an empty
 * optional means that the server is to start. Because settings are stored as they are met, a later
 * option overrides an earlier one, and those before a refused argument remain set.
 */
#include "server/command_line.hpp"

#include "base/log.hpp"
#include "server/admin_password.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <ostream>

#define ERR_SERVER ERR_LOG(lg::log_domain_server)

namespace {

/** The whole text as a decimal integer (blanks before it and a sign allowed). */
bool parse_int(const std::string& text, int& value)
{
	if(text.empty()) {
		return false;
	}
	// strtol reports overflow through errno and does not clear it on success, so an old ERANGE
	// would make a good number fail.
	errno = 0;
	char* end = nullptr;
	const long v = std::strtol(text.c_str(), &end, 10);
	// "abc" stops at its start, "80a" stops before its end, and 3000000000 fits a 64-bit long but
	// not an int: all three are refused. The output is written only on success, so the caller's
	// default survives a bad text.
	if(end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
		return false;
	}
	value = static_cast<int>(v);
	return true;
}

bool parse_port(const std::string& text, int& port)
{
	int v = 0;
	if(!parse_int(text, v) || v < 1 || v > 65535) {
		return false;
	}
	port = v;
	return true;
}

/** Options that take the next argument as their value. */
bool takes_value(const std::string& arg)
{
	// Each option whose branch reads args[++i] must be listed here, since this list is what guards
	// that read against running past the end.
	static const char* const options[] = {"-c", "--config", "-p", "--port", "-t", "--threads", "-T", "--max-threads",
		"--request_sample_frequency"};
	return std::find(std::begin(options), std::end(options), arg) != std::end(options);
}

int refuse(const std::string& option, const std::string& value)
{
	ERR_SERVER << "invalid value for " << option << ": '" << value << "'\n";
	return command_line_error;
}

} // namespace

std::string server_usage(const std::string& program)
{
	return "usage: " + program
		   + " [-dvV] [-c path] [-p port] [-t n] [-T n] [--log-<level>=<domains>] [port]\n"
			 "  -c, --config <path>        Tells korvaned where to find the config file to use.\n"
			 "  -d, --daemon               Not supported: korvaned exits at once with -1.\n"
			 "  -h, --help                 Shows this usage message.\n"
			 "  --hash-password            Reads a password from standard input and writes the\n"
			 "                             line to give as passwd_hash in the config file.\n"
			 "  --log-<level>=<domain1>,<domain2>,...\n"
			 "                             sets the severity level of the debug domains.\n"
			 "                             'all' can be used to match any debug domain.\n"
			 "                             Available levels: error, warning, info, debug.\n"
			 "  -p, --port <port>          Binds the server to the specified port, 1 to 65535\n"
			 "                             (default: 15000). A bare number does the same.\n"
			 "  --request_sample_frequency <n>\n"
			 "                             Samples every n-th request for the metrics\n"
			 "                             (default: 1; 0 turns sampling off).\n"
			 "  -t, --threads <n>          Uses n worker threads for network I/O (default: 5;\n"
			 "                             more than 30, or a negative number, means 30).\n"
			 "  -T, --max-threads <n>      Uses at most n worker threads (default: 0, no maximum).\n"
			 "  -v, --verbose              Turns on more verbose logging.\n"
			 "  -V, --version              Returns the server version.\n";
}

std::optional<int> parse_command_line(const std::vector<std::string>& args, server_options& options,
	std::ostream& out, std::ostream& err, const std::string& version)
{
	const std::string program = args.empty() ? std::string("korvaned") : args[0];
	for(std::size_t i = 1; i < args.size(); ++i) {
		const std::string& arg = args[i];
		if(arg.empty()) {
			continue;
		}
		// Tested once for all options with a value: when such an option is the last argument,
		// args[++i] below would be out of range.
		if(takes_value(arg) && i + 1 == args.size()) {
			ERR_SERVER << "the option " << arg << " needs a value\n";
			return command_line_error;
		}
		if(arg == "--config" || arg == "-c") {
			options.config_file = args[++i];
		} else if(arg == "--verbose" || arg == "-v") {
			lg::set_log_domain_severity("all", 3);
		} else if(arg.compare(0, 6, "--log-") == 0) {
			if(lg::apply_log_switch(arg, err) != lg::log_switch_result::applied) {
				return command_line_error;
			}
		} else if(arg == "--port" || arg == "-p") {
			const std::string& value = args[++i];
			if(!parse_port(value, options.port)) {
				return refuse("the port", value);
			}
		} else if(arg == "--help" || arg == "-h") {
			out << server_usage(program);
			return 0;
		} else if(arg == "--hash-password") {
			// From standard input: a password on the command line would show in the process list.
			return hash_password_command(std::cin, out, err);
		} else if(arg == "--version" || arg == "-V") {
			out << "Korvane Chronicles server " << version << "\n";
			return 0;
		} else if(arg == "--daemon" || arg == "-d") {
			ERR_SERVER << "Running as a daemon is not supported on this platform\n";
			return -1;
		} else if(arg == "--threads" || arg == "-t") {
			const std::string& value = args[++i];
			int n = 0;
			// A negative count is accepted here, unlike for the maximum: cast to unsigned, -1
			// becomes a huge number, exceeds 30 and ends as 30. A count of 0 is stored as it is.
			if(!parse_int(value, n)) {
				return refuse(arg, value);
			}
			// Above 30, and negative counts, become 30.
			options.min_threads = static_cast<unsigned>(n) > 30u ? 30 : n;
		} else if(arg == "--max-threads" || arg == "-T") {
			const std::string& value = args[++i];
			int n = 0;
			if(!parse_int(value, n) || n < 0) {
				return refuse(arg, value);
			}
			options.max_threads = n;
		} else if(arg == "--request_sample_frequency") {
			const std::string& value = args[++i];
			int n = 0;
			if(!parse_int(value, n) || n < 0) {
				return refuse(arg, value);
			}
			options.request_sample_frequency = n;
		} else if(arg[0] == '-') {
			// Reached after the known options have been tried, so "-5" is reported as an unknown
			// option and not as a bad port.
			ERR_SERVER << "unknown option: " << arg << "\n";
			return command_line_error;
		} else if(!parse_port(arg, options.port)) {
			return refuse("the port", arg);
		}
	}
	// Nothing asked the program to end, so there is no exit code.
	return std::nullopt;
}
