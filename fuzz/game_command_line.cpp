// Argument lists (split at zero bytes) through the reading of the game's first
// pass: nothing is started and no file is touched. It never crashes, writes
// only the usage, version, path and log-domain texts or one of its error
// messages, and ends with 0, 1 or 2.

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "fuzz_support.hpp"
#include "shell/command_line.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	fuzz::quiet_logs();
	const fuzz::argument_vector line("korvane", data, size);
	const std::vector<std::string>& args = line.args;

	std::ostringstream err;
	using action = command_line::first_pass_action;
	const action a = command_line::read_first_pass(line.argc(), line.argv.data(), err);
	// A log switch may have raised a domain: quiet again for the next input.
	lg::set_log_domain_severity("all", -1);

	const std::string e = err.str();
	switch(a.kind) {
	case action::go_on:
		fuzz::check(e.empty());
		break;
	case action::print:
		fuzz::check(e.empty());
		fuzz::check(a.output == command_line::usage_text("korvane")
					|| a.output == "Korvane Chronicles " + game_config::version + "\n"
					|| a.output == game_config::data_dir + "\n" || a.output == lg::list_log_domains() + "\n");
		break;
	case action::fail:
		fuzz::check(a.code == command_line::exit_usage);
		fuzz::check(fuzz::starts_with(e, "unknown option: ") || fuzz::starts_with(e, "unknown debug level: ")
					|| fuzz::starts_with(e, "unknown debug domain: ") || fuzz::starts_with(e, "format of ")
					|| fuzz::starts_with(e, "file '"));
		break;
	case action::compress:
	case action::decompress:
		fuzz::check(e.empty() && args.size() >= 4);
		fuzz::check(a.input == args[args.size() - 2] && a.output_file == args.back());
		break;
	case action::python_api:
		fuzz::check(e.empty());
		break;
	case action::gzip:
	case action::gunzip:
		fuzz::check(e.empty() && a.input == args.back());
		fuzz::check(a.kind == action::gzip ? a.output_file == a.input + ".gz"
										   : a.output_file + ".gz" == a.input && !a.output_file.empty());
		break;
	}
	return 0;
}
