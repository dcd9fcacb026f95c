// The load path of a saved game from hostile bytes: the file read plain or as
// gzip, the game state built from it with its snapshot, the turn status of the
// snapshot, the summary the load dialog shows, and the snapshot's sides set up
// on the snapshot's map. Failures must be the game's own errors, never a crash.
// The first byte chooses the file name: odd, a ".gz" name.

#include "fuzz_support.hpp"

#include "base/filesystem.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "map/terrain_translation.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/config_adapter.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/gamestatus.hpp"
#include "sides/savegame.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct environment
{
	config game_cfg;
	game_data data;
	std::ostringstream sink;

	environment()
	{
		lg::set_log_timestamps(false);
		game_config::data_dir = KORVANE_SOURCE_DIR;
		std::unique_ptr<std::istream> in(preprocess_file("data/"));
		read_kvl(game_cfg, *in);
		data.set_config(*game_cfg.child("units"));
		game_config::data_dir.clear();
		// A user data tree of our own in a fresh folder.
		fuzz::enter_scratch_dir("fuzz_savegame");
		get_saves_dir();
		std::cerr.rdbuf(sink.rdbuf());
	}
};

void set_up_sides(environment& env, game_state& state, const config& snapshot)
{
	gamemap map(env.game_cfg, snapshot["map_data"].str());
	config time_cfg = snapshot;
	gamestatus status(time_cfg, lexical_cast_default<int>(snapshot["turns"].str(), -1), &state);
	std::vector<team> teams;
	status.teams = &teams;
	unit_map units;
	std::set<std::string> taken;
	const config::child_list& sides = snapshot.get_children("side");
	for(std::size_t i = 0; i < sides.size() && i < 16; ++i) {
		const std::string id = unique_save_id(*sides[i], taken);
		taken.insert(id);
		human_side_index(static_cast<int>(i), sides);
		get_player_info(*sides[i], state, id, teams, snapshot, env.data, map, units, status, true, false);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size < 1 || size > 65536) {
		return 0;
	}
	static environment* env = new environment();
	lg::output_scope quiet(env->sink);
	env->sink.str("");

	const std::string name = (data[0] & 1) != 0 ? "fuzz.gz" : "fuzz";
	{
		std::ofstream out(get_saves_dir() + "/" + name, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
	}
	// Units made with traits draw from the synchronised source, as in a game.
	std::srand(1);
	random_source source;
	config draws;
	source.set_command(&draws);
	random_source_scope scope(&source);
	try {
		config cfg;
		read_save_file(name, cfg);
		config summary;
		load_game_summary(name, summary);
		copy_era_to_snapshot(cfg);
		game_state state(&env->data, cfg, false);
		if(!state.snapshot.empty()) {
			set_up_sides(*env, state, state.snapshot);
		}
	} catch(const game::error&) {
	} catch(const config::error&) {
	} catch(const tkvl_exception&) {
	} catch(const gamemap::incorrect_format_exception&) {
	} catch(const t_translation::error&) {
	}
	statistics_clear();
	return 0;
}
