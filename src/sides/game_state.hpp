#pragma once

// The record of one running game that lives from scenario to scenario and that
// every save holds: campaign and scenario, the players that carry gold and
// units over, the variables of the scenario scripts, the scenario's menu
// items, replay data and snapshots, and a small generator of its own whose
// position the save keeps.
//
// Reading and writing the record in a save file are in game_state_io.hpp.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/location.hpp"
#include "serialization/interpolate.hpp"
#include "units/race.hpp"
#include "units/unit.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class scoped_kvl_variable;
struct game_data;

/** One player carried over from scenario to scenario. */
struct player_info
{
	std::string name;
	/** Gold carried over; -1 for none. */
	int gold = -1;
	/** Whether the carried gold is added to the scenario's. */
	bool gold_add = false;
	/** The recall list, in order. */
	std::vector<unit> available_units;
	/** Extra recruits (unit type ids). */
	std::set<std::string> can_recruit;
};

/** A custom context-menu item of a scenario; running it fires event_name. */
struct kvl_menu_item
{
	/** The defaults, then (when @a cfg is given) the fields read from a [menu_item] node. */
	explicit kvl_menu_item(const std::string& id, const config* cfg = nullptr);

	std::string event_name;
	std::string image;
	translatable_string description;
	bool needs_select = false;
	config show_if;
	config filter_location;
	config command;
};

/**
 * The pseudo-random sequence of a game state: pool = pool * 1103515245 + 12345
 * modulo 2^32. Values stored in saves depend on it: never change it.
 */
namespace game_random {
/** One step of the sequence. */
std::int32_t step(std::int32_t pool);
/** @a n steps at once, in O(log n). */
std::int32_t advance(std::int32_t pool, std::uint32_t n);
/** The number 0..32767 a pool gives. */
int value_of(std::int32_t pool);
} // namespace game_random

class game_state : public variable_set, public name_random_generator
{
public:
	/** A new game; the generator is seeded from the C library's generator. */
	game_state();
	/**
	 * The record a save document holds (the root of a save file, a [snapshot]
	 * or a [store_next_scenario]). With @a show_replay the game is to be watched
	 * from its start, so the snapshot is not taken: players come from the top
	 * level and the generator stands at its seed. Errors building units pass to
	 * the caller.
	 */
	game_state(const game_data* data, const config& cfg, bool show_replay = false);
	/** The same, taking the large parts (snapshot, replay, variables) out of @a cfg instead of copying them. */
	game_state(const game_data* data, config&& cfg, bool show_replay = false);
	/** A copy; temporaries and scoped variables start empty. */
	game_state(const game_state& state);
	/** Copies everything but temporaries and scoped variables (the scopes stay registered where they are). */
	game_state& operator=(const game_state& state);
	/** The same, taking the trees and lists of @a state instead of copying them; @a state is left valid. */
	game_state& operator=(game_state&& state);
	~game_state() override;

	// Variables. The names resolve against the installed repository; with none
	// installed, against this record.

	/** The scalar, created (with every container on the way) when missing. */
	translatable_string& get_variable(const std::string& varname);
	/** The scalar, or an empty value when the name does not resolve; creates nothing in variables. */
	const translatable_string& get_variable_const(const std::string& varname) const override;
	void set_variable(const std::string& varname, const translatable_string& value);
	/** The container, created when missing. */
	config& get_variable_cfg(const std::string& varname);
	/** Appends a copy of @a value as a new element of the array; the new element. */
	config& add_variable_cfg(const std::string& varname, const config& value);
	/** Removes the indexed element, or all elements of the name. */
	void clear_variable_cfg(const std::string& varname);
	/** Removes the indexed element, or all elements and the scalar of the name. */
	void clear_variable(const std::string& varname);
	const config& get_variables() const { return variables; }
	/** Replaces the variables with a copy of @a vars; logs the old ones when there were any. */
	void set_variables(const config& vars);

	// Players.

	/** Adds a player per [player] node; nodes without "save_id" are skipped, a known save id keeps the earlier one. */
	void read_players(const game_data* data, const config::child_list& players);
	/** The player of @a save_id, or null (with a warning in the "engine" domain). */
	player_info* get_player(const std::string& save_id);

	// The record's own generator.

	/** Starts the sequence at @a seed and moves it @a calls steps on. */
	void seed_random(std::int32_t seed, std::uint32_t calls = 0);
	/** The next number, 0..32767. */
	int get_random() override;
	std::int32_t get_random_seed() const { return random_seed; }
	std::int32_t get_random_pool() const { return random_pool; }
	std::uint32_t get_random_calls() const { return random_calls; }

	// Menu items.

	/** Deletes every menu item. */
	void clear_menu_items();
	/** Rebuilds the items from [menu_item] nodes; of two with one id the first is kept. */
	void set_menu_items(const config::child_list& menu_items_cfg);

	std::string label;
	std::string version;
	std::string campaign_type;
	std::string campaign_define;
	std::vector<std::string> campaign_extra_defines;
	std::string campaign;
	std::string abbrev;
	std::string scenario;
	std::string next_scenario;
	std::string completion;

	/** By save id. */
	std::map<std::string, player_info> players;
	/** The live scoped variables in order of registration; not owned, never copied. */
	std::vector<scoped_kvl_variable*> scoped_variables;
	/** By item id; never null. */
	std::map<std::string, std::unique_ptr<kvl_menu_item>> menu_items;

	std::string difficulty;
	config replay_data;
	config starting_pos;
	config snapshot;
	/** Where the last "select" event happened. */
	map_location last_selected;

	/** The variable tree. */
	config variables;
	/** Computed lengths and empty values of failed reads; never saved or copied. */
	mutable config temporaries;

private:
	/** The reading constructors' work; the large parts of @a cfg are swapped out of it. */
	void read(const game_data* data, config& cfg, bool show_replay);
	/** Replaces the variables with @a vars, taking its content; logs the old ones as set_variables does. */
	void take_variables(config& vars);

	std::int32_t random_seed;
	std::int32_t random_pool;
	std::uint32_t random_calls;
};
