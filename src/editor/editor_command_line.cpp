/*
 * Turns the editor's arguments into either a text to print or an ordered list of actions, touching
 * no display or map itself. Both passes walk the same argument array from index 1 and skip null
 * and empty entries. The first pass has to run before the second, which does not know the
 * print-and-exit options and rejects them as unknown.
 */
#include "editor/editor_command_line.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#include <cstring>
#include <ostream>

namespace editor_command_line {

namespace {

// Matches whole strings only, so "--bpp=32" is not "--bpp".
bool is(const char* arg, const char* a, const char* b = nullptr)
{
	return std::strcmp(arg, a) == 0 || (b != nullptr && std::strcmp(arg, b) == 0);
}

} // namespace

std::string usage_text(const std::string& program)
{
	return "usage: " + program
		   + " [options] [map]\n"
			 "  --bpp                     Set the bits per pixel.\n"
			 "  --datadir                 Select the data directory to use.\n"
			 "  -f, --fullscreen          Runs the editor in full screen mode.\n"
			 "  -h, --help                Prints this message and exits.\n"
			 "  --log-<level>=<domain1>,<domain2>,...\n"
			 "                            Sets the severity level of the log domains.\n"
			 "                            'all' can be used to match any log domain.\n"
			 "                            Available levels: error, warning, info, debug.\n"
			 "                            By default the 'error' level is used.\n"
			 "  --logdomains              List defined log domains and exit.\n"
			 "  --path                    Prints the name of the game data directory and exits.\n"
			 "  -r, --resolution XxY      Sets the screen resolution. Example: -r 800x600.\n"
			 "  -v, --version             Prints the game's version number and exits.\n"
			 "  -w, --windowed            Runs the editor in windowed mode.\n";
}

// The first matching argument decides: "-v -h" gives the version text. Nothing is changed here, so
// "--path" reports the data directory as it stands before any "--datadir" is carried out.
std::optional<std::string> read_first_pass(int argc, const char* const* argv)
{
	for(int i = 1; i < argc; ++i) {
		const char* arg = argv[i];
		if(arg == nullptr || *arg == '\0') {
			continue;
		}
		if(is(arg, "--help", "-h")) {
			return usage_text(argv[0] != nullptr ? argv[0] : "korvane_editor");
		}
		if(is(arg, "--version", "-v")) {
			return "Korvane Chronicles " + game_config::version + "\n";
		}
		if(is(arg, "--path")) {
			return game_config::data_dir + "\n";
		}
		if(is(arg, "--logdomains")) {
			return lg::list_log_domains() + "\n";
		}
	}
	return std::nullopt;
}

second_pass read_second_pass(int argc, const char* const* argv, const std::string& cwd, std::ostream& err)
{
	second_pass pass;
	// Returns a copy of the pass with the actions gathered so far, so the caller can still carry
	// out those that precede the fault.
	const auto fail = [&pass](int code) {
		pass.exit_code = code;
		return pass;
	};
	for(int i = 1; i < argc; ++i) {
		const char* arg = argv[i];
		if(arg == nullptr || *arg == '\0') {
			continue;
		}
		// Only presence is tested: an empty string or another option counts as the value and is
		// consumed by the ++i below.
		const bool has_value = i + 1 < argc && argv[i + 1] != nullptr;
		if(is(arg, "--bpp") && has_value) {
			action a{action::bpp};
			a.number = lexical_cast_default<int, const std::string&>(std::string(argv[++i]), 0);
			pass.actions.push_back(a);
		} else if(is(arg, "--resolution", "-r")) {
			if(!has_value) {
				break;
			}
			// "800x600" splits into 800 and 600 and yields an action. "800" gives a single part
			// and "0x600" a zero width; both are dropped without a message and reading goes on.
			const std::vector<std::string> parts = utils::split(argv[++i], 'x');
			if(parts.size() == 2) {
				const int w = lexical_cast_default<int, const std::string&>(parts[0], 0);
				const int h = lexical_cast_default<int, const std::string&>(parts[1], 0);
				if(w > 0 && h > 0) {
					action a{action::resolution};
					a.size = {w, h};
					pass.actions.push_back(a);
				}
			}
		} else if(is(arg, "--windowed", "-w") || is(arg, "--fullscreen", "-f")) {
			action a{action::fullscreen};
			a.number = is(arg, "--fullscreen", "-f") ? 1 : 0;
			pass.actions.push_back(a);
		} else if(is(arg, "--datadir")) {
			if(!has_value) {
				break;
			}
			const std::string dir = argv[++i];
			std::string path;
			// Only a leading '/' makes the path absolute on this platform.
			if(!dir.empty() && dir[0] == '/') {
				path = dir;
			} else if(cwd.empty()) {
				err << "Could not get working directory\n";
				return fail(exit_failure);
			} else {
				// With cwd "/home/u", "data" becomes "/home/u/data".
				path = cwd + "/" + dir;
			}
			if(!is_directory(path)) {
				err << "Could not find directory '" << path << "'\n";
				return fail(exit_usage);
			}
			action a{action::data_dir};
			a.text = path;
			pass.actions.push_back(a);
		} else if(std::strncmp(arg, "--log-", 6) == 0) {
			// Takes effect at once instead of becoming an action, so it stays applied even when a
			// later argument fails.
			const lg::log_switch_result r = lg::apply_log_switch(arg, err);
			if(r != lg::log_switch_result::applied) {
				return fail(exit_usage);
			}
		} else if(arg[0] == '-') {
			// This test must follow every known option, since they all begin with '-' too. A lone
			// "-" also ends here.
			err << "unknown option: " << arg << '\n';
			return fail(exit_usage);
		} else {
			action a{action::map_file};
			a.text = arg;
			pass.actions.push_back(a);
		}
	}
	return pass;
}

} // namespace editor_command_line
