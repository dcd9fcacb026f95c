// Argument lists (split at zero bytes) through the command-line multiplayer
// game's reading of its options and the building of its level, on the shell
// tests' small game configuration; nothing is played. It never crashes, and
// writes only its own lines: the sides it counted and added, then at most one
// refusal (code 2) or missing scenario, era or faction (code 1).

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "fuzz_support.hpp"
#include "serialization/parser.hpp"
#include "shell/game_controller.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

const config& fixture()
{
	static const config cfg = [] {
		config c;
		read_kvl_string(c, read_file(KORVANE_SOURCE_DIR "/tests/fixtures/shell/mp/game_config.cfg"));
		return c;
	}();
	return cfg;
}

bool starts(const std::string& line, const char* head)
{
	return fuzz::starts_with(line, head);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	fuzz::quiet_logs();
	const fuzz::argument_vector line("korvane", data, size);
	const std::vector<std::string> args(line.args.begin() + 1, line.args.end());

	std::ostringstream err;
	const commandline_level built = build_commandline_level(args, fixture(), err);
	fuzz::check(built.code == 0 || built.code == 1 || built.code == 2);

	// The counting lines first, then at most one failure, which may quote an argument holding newlines.
	std::string rest = err.str();
	fuzz::check(rest.empty() || rest.back() == '\n');
	for(;;) {
		const std::size_t eol = rest.find('\n');
		const std::string first = rest.substr(0, eol);
		const bool counted =
			starts(first, "counted sides: ") && first.size() == 16 && first[15] >= '0' && first[15] <= '9';
		if(eol == std::string::npos || !(counted || first == "now adding side...")) {
			break;
		}
		rest.erase(0, eol + 1);
	}
	if(built.code == 0) {
		fuzz::check(rest.empty());
	} else if(built.code == 2) {
		fuzz::check(starts(rest, "invalid argument '") || starts(rest, "unrecognized option: '")
					|| starts(rest, "argument to '") || starts(rest, "option '"));
	} else {
		fuzz::check(starts(rest, "Could not find "));
		fuzz::check(rest.find('\n') == rest.size() - 1 || rest.find("Could not find scenario '") == 0
					|| rest.find("Could not find era '") == 0 || rest.find("Could not find side '") == 0);
	}
	if(built.code == 0) {
		// Every side has its number and a faction that is no random one, unless a "--parm" set the
		// attribute: it goes to the side and to the side's last [ai], which the options added.
		int n = 0;
		for(const config* side : built.level.get_children("side")) {
			++n;
			const config::child_list ais = side->get_children("ai");
			fuzz::check(!ais.empty());
			if(ais.empty()) {
				continue;
			}
			const config& parms = *ais.back();
			if(parms.values().count("side") != 0) {
				fuzz::check((*side)["side"] == parms["side"]);
			} else {
				fuzz::check((*side)["side"].str() == std::to_string(n));
			}
			if(parms.values().count("random_faction") != 0) {
				fuzz::check((*side)["random_faction"] == parms["random_faction"]);
			} else {
				fuzz::check((*side)["random_faction"].str() != "yes");
			}
		}
		fuzz::check(n >= 2);
	}
	return 0;
}
