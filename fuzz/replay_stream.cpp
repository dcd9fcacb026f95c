// Command streams from hostile saves and peers: the bytes are read as KVL into
// a replay (a [replay] or [turn] child, else the whole document), appended in
// both modes, replayed with every stored number read back, checked against a
// fixed unit map, selected for sending and undone until nothing moves. Nothing
// may crash or assert, and the recorder's bookkeeping stays consistent.

#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "replay/checksum.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/display_interface.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct world
{
	world()
	{
		fuzz::read_game_data(game_cfg);
		registry.set_config(*game_cfg.child("units"));
		config command;
		random_source source;
		source.set_command(&command);
		random_source_scope scope(&source);
		const unit_type& type = registry.unit_types.begin()->second;
		units.insert(std::make_unique<unit_pair>(map_location(0, 0),
			unit(&registry, nullptr, nullptr, nullptr, nullptr, &type, 1)));
		units.insert(std::make_unique<unit_pair>(map_location(1, 1),
			unit(&registry, nullptr, nullptr, nullptr, nullptr, &type, 2)));
	}
	config game_cfg;
	game_data registry;
	unit_map units;
};

world& the_world()
{
	static world w;
	return w;
}

using fuzz::check;

/** Every message location names a command that holds a [speak], in ascending order. */
void check_locations(const replay& r)
{
	const std::vector<int>& locs = r.get_message_locations();
	check(std::is_sorted(locs.begin(), locs.end()));
	for(int i : locs) {
		check(i >= 0 && static_cast<std::size_t>(i) < r.command_count());
		check(r.command_list()[static_cast<std::size_t>(i)]->child("speak") != nullptr);
	}
}

class silent_display : public display_interface
{
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static lg::output_scope quiet(lg::null_stream());
	world& w = the_world();
	static int fresh = 0;
	fresh_random_scope numbers([] { return fresh++; });

	config cfg;
	try {
		read_kvl_string(cfg, std::string_view(reinterpret_cast<const char*>(data), size));
	} catch(const config::error&) {
		return 0;
	}
	const config* stream = cfg.child("replay");
	if(stream == nullptr) {
		stream = cfg.child("turn");
	}
	const config& node = stream != nullptr ? *stream : cfg;
	// The switches come from all the bytes: the first ones are mostly KVL punctuation.
	int knob = 0;
	for(std::size_t i = 0; i < size; ++i) {
		knob = (knob * 31 + data[i]) & 0xff;
	}

	unit_checksum_scope published(w.units);
	const bool saved_checksums = game_config::checksum_debug;
	const bool saved_ignore = game_config::ignore_replay_errors;
	game_config::checksum_debug = (knob & 1) != 0;

	// Replayed: every command handed out, its numbers read back with their records.
	replay played(node);
	{
		random_source_scope installed(&played);
		replay_source_scope source(played);
		silent_display disp;
		while(config* cmd = played.next_command()) {
			const std::size_t stored = cmd->get_children("random").size();
			for(std::size_t i = 0; i < std::min<std::size_t>(stored + 1, 64); ++i) {
				check(get_random() >= 0);
				if(get_random_results() == nullptr && (knob & 2) != 0) {
					config res;
					res["checksum"] = "x";
					set_random_results(res);
				}
			}
			verify_command_checksums((knob & 4) != 0 ? &disp : nullptr, w.units, *cmd);
			for(const config* verify : cmd->get_children("verify")) {
				for(const bool ignore : {false, true}) {
					game_config::ignore_replay_errors = ignore;
					try {
						verify_units(w.units, *verify);
					} catch(const replay::error&) {
						check(!ignore);
					}
				}
			}
		}
		check(played.at_end());
		played.ensure_random_context();
	}

	// Received: appended to a recorder that already holds commands.
	replay rec;
	rec.add_start();
	rec.add_movement(map_location(0, 0), map_location(0, 1));
	rec.speak(config());
	rec.append_commands(node, (knob & 8) != 0 ? replay::append_sent : replay::append_plain);
	check_locations(rec);
	check(rec.get_position() <= rec.command_count());

	// Selected for sending, over ranges that may lie outside the list.
	const int n = static_cast<int>(rec.command_count());
	const int first = (knob >> 4) - 4;
	rec.get_unsent_commands(first, n - first, replay::unsent_all);
	const config sent = rec.get_unsent_commands(first, n + 3, replay::unsent_non_undoable);
	check(rec.get_unsent_commands(first, n + 3, replay::unsent_non_undoable).child_count() == 0);
	check(sent.child_count() <= rec.command_count());

	// Undone until nothing moves.
	for(std::size_t before = rec.command_count() + 1; before != rec.command_count();) {
		before = rec.command_count();
		rec.undo();
		check_locations(rec);
		check(rec.get_current() == nullptr && rec.command() == nullptr);
	}

	replay copy;
	copy = played;
	copy.reset();
	check(copy.is_empty());

	game_config::checksum_debug = saved_checksums;
	game_config::ignore_replay_errors = saved_ignore;
	return 0;
}
