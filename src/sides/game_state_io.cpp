/*
 * Turns a game state into its save tree and reads it back. There are two writers, one streaming to
 * a config_writer and one filling a config; they share write_header for the top keys, and the
 * children they emit have to be kept in step by hand. Both reading constructors end in read, which
 * swaps the bulky children out of the config it is handed. The generator is stored as a seed plus
 * a number of calls, and its position is worked out again on loading. Statistics do not belong to
 * the game state: they are held by their own module, which saving queries and loading replaces.
 */
#include "sides/game_state_io.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/statistics.hpp"
#include "units/unit.hpp"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>

namespace {

// The inverse of the split in read, so {"A", "B"} becomes "A,B" and comes back as two entries. A
// define must not contain a comma itself, or it would return as several.
std::string join_defines(const std::vector<std::string>& defines)
{
	std::string res;
	for(const std::string& d : defines) {
		if(!res.empty()) {
			res += ',';
		}
		res += d;
	}
	return res;
}

// Walks a set, so the names come out sorted and equal sets give equal text. An empty set gives an
// empty string, which player_info_from_config takes as no extra recruits.
std::string join_recruits(const std::set<std::string>& recruits)
{
	std::string res;
	for(const std::string& r : recruits) {
		if(!res.empty()) {
			res += ',';
		}
		res += r;
	}
	return res;
}

// Falls back to 42, the value the reading constructors also start from, so a save without a usable
// seed still gives a repeatable sequence.
std::int32_t read_seed(const config& cfg)
{
	return lexical_cast_default<int>(cfg["random_seed"].str(), 42);
}

std::uint32_t read_calls(const config& cfg)
{
	// A count from a file: anything outside what the generator counts reads as 0.
	const long long calls = lexical_cast_default<long long>(cfg["random_calls"].str(), 0);
	// The range is tested while the value is still 64 bits wide: after the cast, 4294967297 would
	// pass for a plausible count of 1.
	if(calls < 0 || calls > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
		return 0;
	}
	return static_cast<std::uint32_t>(calls);
}

/** Items 1 to 13 of a save document, in order. */
template<typename Sink>
void write_header(const game_state& gamestate, const Sink& put)
{
	put("label", gamestate.label);
	put("abbrev", gamestate.abbrev);
	// The running program's version, not gamestate.version, which keeps what the loaded save said.
	// A game that is loaded and saved again therefore changes its version key.
	put("version", game_config::version);
	put("scenario", gamestate.scenario);
	put("next_scenario", gamestate.next_scenario);
	put("completion", gamestate.completion);
	put("campaign", gamestate.campaign);
	put("campaign_type", gamestate.campaign_type);
	put("difficulty", gamestate.difficulty);
	put("campaign_define", gamestate.campaign_define);
	put("campaign_extra_defines", join_defines(gamestate.campaign_extra_defines));
	// Seed and count are enough to restore the generator, so the pool itself is not written. With
	// seed 0 and one call, seed_random arrives at pool 12345.
	put("random_seed", std::to_string(gamestate.get_random_seed()));
	put("random_calls", std::to_string(gamestate.get_random_calls()));
}

std::string gold_text(int gold)
{
	// Ample room: a 32-bit int needs at most 11 characters and the terminator.
	char buf[50];
	std::snprintf(buf, sizeof buf, "%d", gold);
	return buf;
}

} // namespace

void write_game(config_writer& out, const game_state& gamestate, write_mode mode)
{
	LOG_SCOPE(lg::log_domain_general, "write_game");
	write_header(gamestate, [&out](const char* key, const std::string& value) { out.write_key_val(key, value); });

	out.write_child("variables", gamestate.get_variables());

	for(const auto& [id, item] : gamestate.menu_items) {
		out.open_child("menu_item");
		out.write_key_val("id", id);
		out.write_key_val("image", item->image);
		out.write_key_val("description", item->description.str());
		out.write_key_val("needs_select", item->needs_select ? "yes" : "no");
		// Empty filters and commands get no node at all; on reading, the item then keeps the
		// defaults that kvl_menu_item sets first.
		if(!item->show_if.empty()) {
			out.write_child("show_if", item->show_if);
		}
		if(!item->filter_location.empty()) {
			out.write_child("filter_location", item->filter_location);
		}
		if(!item->command.empty()) {
			out.write_child("command", item->command);
		}
		out.close_child("menu_item");
	}

	for(const auto& [save_id, player] : gamestate.players) {
		out.open_child("player");
		out.write_key_val("save_id", save_id);
		out.write_key_val("name", player.name);
		out.write_key_val("gold", gold_text(player.gold));
		// Kept in the text form too: a save made at the start of a scenario must
		// still add the carried gold when it is loaded.
		out.write_key_val("gold_add", player.gold_add ? "true" : "false");
		for(const unit& u : player.available_units) {
			// A unit can only write itself into a config, so each one is built in a temporary node
			// before it goes to the stream.
			config new_cfg;
			u.write(new_cfg);
			out.write_child("unit", new_cfg);
			DBG_LOG(lg::log_domain_engine)
				<< "added unit '" << new_cfg["description"].str() << "' to player '" << player.name << "'\n";
		}
		out.write_key_val("can_recruit", join_recruits(player.can_recruit));
		out.close_child("player");
	}

	// The short form ends here. It serves as the content of a snapshot, so it must not carry an
	// earlier snapshot or the replay inside it.
	if(mode != full) {
		return;
	}
	// Replay data that has a [replay] child of its own is not written; the save then has no
	// [replay] node and a state read from it starts with empty replay data.
	if(gamestate.replay_data.child("replay") == nullptr) {
		out.write_child("replay", gamestate.replay_data);
	}
	out.write_child("snapshot", gamestate.snapshot);
	out.write_child("replay_start", gamestate.starting_pos);
	// Taken from the statistics module as it stands now, whichever game state is being written.
	out.open_child("statistics");
	statistics_write(out);
	out.close_child("statistics");
}

void write_game_config(const game_state& gamestate, config& cfg, write_mode mode)
{
	LOG_SCOPE(lg::log_domain_general, "write_game");
	// Keys overwrite what cfg already has, but the children below are appended, so writing twice
	// into one node doubles the variables, menu items and players.
	write_header(gamestate, [&cfg](const char* key, const std::string& value) { cfg[key] = value; });

	cfg.add_child("variables", gamestate.get_variables());

	for(const auto& [id, item] : gamestate.menu_items) {
		config& new_cfg = cfg.add_child("menu_item");
		new_cfg["id"] = id;
		new_cfg["image"] = item->image;
		// Assigned as a translatable string, where write_game passes only the result of str().
		new_cfg["description"] = item->description;
		new_cfg["needs_select"] = item->needs_select ? "yes" : "no";
		if(!item->show_if.empty()) {
			new_cfg.add_child("show_if", item->show_if);
		}
		if(!item->filter_location.empty()) {
			new_cfg.add_child("filter_location", item->filter_location);
		}
		if(!item->command.empty()) {
			new_cfg.add_child("command", item->command);
		}
	}

	for(const auto& [save_id, player] : gamestate.players) {
		config& new_cfg = cfg.add_child("player");
		new_cfg["save_id"] = save_id;
		new_cfg["name"] = player.name;
		new_cfg["gold"] = gold_text(player.gold);
		new_cfg["gold_add"] = player.gold_add ? "true" : "false";
		for(const unit& u : player.available_units) {
			config& unit_cfg = new_cfg.add_child("unit");
			u.write(unit_cfg);
			DBG_LOG(lg::log_domain_engine)
				<< "added unit '" << unit_cfg["description"].str() << "' to player '" << player.name << "'\n";
		}
		new_cfg["can_recruit"] = join_recruits(player.can_recruit);
	}

	if(mode != full) {
		return;
	}
	if(gamestate.replay_data.child("replay") == nullptr) {
		cfg.add_child("replay", gamestate.replay_data);
	}
	cfg.add_child("snapshot", gamestate.snapshot);
	cfg.add_child("replay_start", gamestate.starting_pos);
	cfg.add_child("statistics", statistics_write_config());
}

player_info player_info_from_config(const game_data* data, const config& cfg)
{
	player_info res;
	res.name = cfg["name"].str();
	res.gold = clamped_atoi(cfg["gold"].c_str());
	res.gold_add = utils::parse_bool(cfg["gold_add"].str(), false);
	for(const config* u : cfg.get_children("unit")) {
		res.available_units.emplace_back(data, *u, false);
	}
	const std::string& recruits = cfg["can_recruit"].str();
	if(!recruits.empty()) {
		for(const std::string& r : utils::split(recruits)) {
			res.can_recruit.insert(r);
		}
	}
	return res;
}

void copy_era_to_snapshot(config& cfg)
{
	const config* start = cfg.child("replay_start");
	const config* era = start != nullptr ? start->child("era") : nullptr;
	config* snapshot = cfg.child("snapshot");
	// With either node absent, cfg stays as it was.
	if(era != nullptr && snapshot != nullptr) {
		// Copied first: the snapshot may not hold a reference into its own parent.
		const config copy = *era;
		snapshot->add_child("era", copy);
	}
}

game_state::game_state(const game_data* data, const config& cfg, bool show_replay)
	: random_seed(42), random_pool(42), random_calls(0)
{
	// read empties the nodes it takes, so a const document has to be copied first.
	config copy = cfg;
	read(data, copy, show_replay);
}

game_state::game_state(const game_data* data, config&& cfg, bool show_replay)
	: random_seed(42), random_pool(42), random_calls(0)
{
	// A named rvalue reference is an lvalue, so read works directly on the caller's tree and
	// leaves it without its large parts.
	read(data, cfg, show_replay);
}

void game_state::read(const game_data* data, config& cfg, bool show_replay)
{
	label = cfg["label"].str();
	version = cfg["version"].str();
	campaign_type = cfg["campaign_type"].str();
	campaign_define = cfg["campaign_define"].str();
	campaign_extra_defines = utils::split(cfg["campaign_extra_defines"].str());
	campaign = cfg["campaign"].str();
	abbrev = cfg["abbrev"].str();
	scenario = cfg["scenario"].str();
	next_scenario = cfg["next_scenario"].str();
	completion = cfg["completion"].str();
	difficulty = cfg["difficulty"].str();
	random_seed = read_seed(cfg);
	random_pool = random_seed;
	random_calls = 0;

	LOG_SCOPE(lg::log_domain_general, "read_game");

	config* snap = cfg.child("snapshot");
	// The full form writes a [snapshot] node even when there is nothing in it, so an empty one
	// counts as absent and the players are then taken from the top level.
	if(snap != nullptr && !snap->empty() && !show_replay) {
		// The seed belongs to the whole document but the count to the snapshot: the sequence
		// resumes where it stood when the snapshot was made.
		seed_random(random_seed, read_calls(*snap));
		// Has to come before the swap. The child list points into the snapshot node, which holds
		// this object's former, empty snapshot afterwards.
		read_players(data, snap->get_children("player"));
		snapshot.swap(*snap);
	} else {
		// The generator keeps the state set above, with the pool at the seed and no calls counted.
		read_players(data, cfg.get_children("player"));
	}

	std::cerr << "scenario: '" << scenario << "'\n";
	std::cerr << "next_scenario: '" << next_scenario << "'\n";

	if(difficulty.empty()) {
		difficulty = "NORMAL";
	}
	if(campaign_type.empty()) {
		campaign_type = "scenario";
	}

	if(config* vars = cfg.child("variables")) {
		take_variables(*vars);
	}
	set_menu_items(cfg.get_children("menu_item"));

	if(config* replay = cfg.child("replay")) {
		replay_data.swap(*replay);
	}
	if(config* start = cfg.child("replay_start")) {
		starting_pos.swap(*start);
	}
	if(const config* stats = cfg.child("statistics")) {
		// Cleared first so that figures of a game played earlier do not mix with the loaded ones.
		// Without a [statistics] node the module is left untouched.
		statistics_clear();
		statistics_read(*stats);
	}
}

void game_state::read_players(const game_data* data, const config::child_list& player_cfgs)
{
	for(const config* p : player_cfgs) {
		const std::string save_id = (*p)["save_id"].str();
		if(save_id.empty()) {
			std::cerr << "Corrupted player entry: NULL save_id\n";
			continue;
		}
		// Tested before the player is built, so units of a repeated entry are never constructed.
		// Players already in the map before the call win as well.
		if(players.count(save_id) != 0) {
			continue;
		}
		// The player is complete before it enters the map: if building a unit throws, this entry
		// is missing while those read before it remain.
		players.emplace(save_id, player_info_from_config(data, *p));
	}
}

player_info* game_state::get_player(const std::string& save_id)
{
	const auto it = players.find(save_id);
	if(it == players.end()) {
		WRN_LOG(lg::log_domain_engine) << "player " << save_id << " does not exist.\n";
		return nullptr;
	}
	// Points into the map, where adding other players does not move it; it dangles once this entry
	// is erased or the map is replaced.
	return &it->second;
}
