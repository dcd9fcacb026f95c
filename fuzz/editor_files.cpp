// Scenario texts as the map editor opens and saves them, in a user data tree
// of the target's own: reading never crashes and never names a file outside
// the game data, the user data and the scenario's own folder; a refused text
// is left as it was; the save's rewrite changes the map value and nothing else.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "editor/map_editor.hpp"
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

/** Whether @a name, with its "." and ".." worked out, lies inside @a root. */
bool inside(const std::string& name, const std::string& root)
{
	const std::string normal = std::filesystem::path(name).lexically_normal().string();
	return normal.compare(0, root.size(), root) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const config game_cfg = [] {
		fuzz::quiet_logs();
		fuzz::enter_scratch_dir("fuzz_editor_files");
		config cfg;
		fuzz::read_game_data(cfg);
		return cfg;
	}();
	static const std::string user_data = get_user_data_dir();
	static const std::string scenario_dir = user_data + "/editor/maps/";

	const std::string input(reinterpret_cast<const char*>(data), size);
	std::string text = input, name = scenario_dir + "s.cfg";
	bool from_scenario = false;
	if(map_editor::read_map_or_scenario_file(text, name, from_scenario, game_cfg)) {
		if(name != scenario_dir + "s.cfg") {
			fuzz::check(!from_scenario);
			fuzz::check(inside(name, user_data + "/data/") || inside(name, "data/") || inside(name, scenario_dir));
		}
	} else {
		fuzz::check(text == input && name == scenario_dir + "s.cfg");
	}

	std::string rewritten = input;
	const std::string map_text = "usage=map\n\nGg, Gg\nGg, Gg\n";
	const std::size_t key = input.find("map_data=");
	const std::size_t begin = key == std::string::npos ? key : key + 10;
	const std::size_t end =
		begin == std::string::npos || begin > input.size() ? std::string::npos : input.find('"', begin);
	if(map_editor::replace_map_value(rewritten, map_text)) {
		fuzz::check(end != std::string::npos);
		fuzz::check(rewritten == input.substr(0, begin) + map_text + input.substr(end));
	} else {
		fuzz::check(end == std::string::npos && rewritten == input);
	}
	return 0;
}
