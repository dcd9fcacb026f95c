// Argument lists (split at zero bytes) through both passes of the map
// editor's command line: nothing is started and only the log severities
// change. It never crashes; the first pass prints one of its four texts or
// nothing; the second ends with no code, 1 (no working directory) or 2 (an
// unusable command line) after one of its messages, and its actions are the
// arguments read.

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "editor/editor_command_line.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	fuzz::quiet_logs();
	const fuzz::argument_vector line("korvane_editor", data, size);

	namespace ecl = editor_command_line;
	if(const std::optional<std::string> out = ecl::read_first_pass(line.argc(), line.argv.data())) {
		fuzz::check(*out == ecl::usage_text("korvane_editor")
					|| *out == "Korvane Chronicles " + game_config::version + "\n"
					|| *out == game_config::data_dir + "\n" || *out == lg::list_log_domains() + "\n");
	}

	// Alternately with and without a working directory: a relative data directory needs one.
	std::ostringstream err;
	const std::string cwd = size % 2 == 0 ? std::string("/nonexistent-cwd") : std::string();
	const ecl::second_pass pass = ecl::read_second_pass(line.argc(), line.argv.data(), cwd, err);
	lg::set_log_domain_severity("all", -1);

	const std::string e = err.str();
	if(!pass.exit_code) {
		fuzz::check(e.empty());
	} else if(*pass.exit_code == ecl::exit_failure) {
		fuzz::check(e == "Could not get working directory\n");
	} else {
		fuzz::check(*pass.exit_code == ecl::exit_usage);
		fuzz::check(fuzz::starts_with(e, "unknown option: ") || fuzz::starts_with(e, "unknown debug level: ")
					|| fuzz::starts_with(e, "unknown debug domain: ")
					|| fuzz::starts_with(e, "Could not find directory '"));
	}
	for(const ecl::action& a : pass.actions) {
		switch(a.kind) {
		case ecl::action::resolution:
			fuzz::check(a.size.first > 0 && a.size.second > 0);
			break;
		case ecl::action::fullscreen:
			fuzz::check(a.number == 0 || a.number == 1);
			break;
		case ecl::action::data_dir:
			fuzz::check(!a.text.empty());
			break;
		case ecl::action::map_file:
			fuzz::check(!a.text.empty() && a.text[0] != '-');
			break;
		case ecl::action::bpp:
			break;
		}
	}
	return 0;
}
