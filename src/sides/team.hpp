#pragma once

// team: one side of the scenario being played, and the installed side list
// through which the rules ask about sides without being handed them.
//
// Sides are numbered from 1 in data, units, events and the arguments called
// "side number"; side n is element n-1 of the side list. Operations that take
// a 0-based index say so.

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/location.hpp"
#include "sides/viewpoint.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class team final : public viewpoint
{
public:
	/**
	 * A growable bit map of the cells a side has cleared: column x+1, row y+1
	 * for the map location (x, y), so that the border ring is column or row 0.
	 * A cell outside the stored ones is covered. Switched on or off for the side;
	 * switching it keeps the cells.
	 */
	class shroud_map
	{
	public:
		/** Whether the cell is covered; false while the map is disabled. */
		bool value(int x, int y) const
		{
			if(!enabled_) {
				return false;
			}
			return !cleared(x, y);
		}
		/** Whether the cell is covered for a side that sees through every map of @a maps. */
		bool shared_value(const std::vector<const shroud_map*>& maps, int x, int y) const
		{
			if(!enabled_) {
				return false;
			}
			for(const shroud_map* m : maps) {
				if(m->enabled_ && m->cleared(x, y)) {
					return false;
				}
			}
			return true;
		}
		/** Clears the cell; true when it was covered. Negative cells are ignored (false). */
		bool clear(int x, int y);
		/** Covers a stored cell again; never grows the map. */
		void place(int x, int y);
		/** Covers every stored cell. */
		void reset();
		/** Clears every cell that an enabled map of @a maps has cleared; true when a cell changed. */
		bool copy_from(const std::vector<const shroud_map*>& maps);

		/** What clear() changed while the log was kept: undo() covers it again. */
		struct log
		{
			/** The columns stored when the log began. */
			std::size_t columns = 0;
			/** Each column that grew, with the cells it stored before. */
			std::vector<std::pair<std::size_t, std::size_t>> grown;
			/** The cells cleared, as column and cell. */
			std::vector<std::pair<std::size_t, std::size_t>> cleared;
		};
		/** From now on clear() logs into @a into, emptied first; null stops logging. */
		void keep_log(log* into)
		{
			logging_.into = into;
			if(into != nullptr) {
				*into = log();
				into->columns = columns_.size();
			}
		}
		/** Covers again what @a kept logged, storing as many cells as before; nothing may clear in between. */
		void undo(const log& kept);

		/** Adds the cells of a "shroud_data" text: "|" opens a column, "1" and "0" append cells. */
		void read(const std::string& data);
		/** The "shroud_data" text: per column "|", one "1"/"0" per cell, "\n". */
		std::string write() const;

		bool enabled() const { return enabled_; }
		void set_enabled(bool enabled) { enabled_ = enabled; }

	private:
		// One column: its cells as bits, 64 to a word; unused bits of the last word stay 0.
		struct column
		{
			std::vector<std::uint64_t> bits;
			std::size_t size = 0;

			bool test(std::size_t y) const { return (bits[y >> 6] >> (y & 63)) & 1u; }
			void grow(std::size_t n);
			void push_back(bool cleared);
		};

		bool cleared(int x, int y) const
		{
			// Negative cells wrap to huge indexes and so lie outside.
			const auto cx = static_cast<std::size_t>(static_cast<unsigned>(x));
			const auto cy = static_cast<std::size_t>(static_cast<unsigned>(y));
			return cx < columns_.size() && cy < columns_[cx].size && columns_[cx].test(cy);
		}

		bool enabled_ = false;
		std::vector<column> columns_;
		// A copy of the map logs nothing.
		struct log_target
		{
			log* into = nullptr;
			log_target() = default;
			log_target(const log_target&) noexcept {}
			log_target& operator=(const log_target&) noexcept { return *this; }
		} logging_;
	};

	/** An AI target: the whole [target] node and its "value". */
	struct target
	{
		explicit target(const config& cfg);
		config criteria;
		double value;
		/** Taken from a general [ai] block, which carries it back when the side is written. */
		bool from_ai_block = false;
	};

	/** The attributes of a side as its [side] node gives them. */
	struct team_info
	{
		/** Stored numbers ("human", "ai", "network", "null" in KVL): never change them. */
		enum CONTROLLER
		{
			HUMAN = 0,
			AI = 1,
			NETWORK = 2,
			EMPTY = 3
		};

		explicit team_info(const config& cfg);
		/** Adds the attributes and the [ai], [ai_memory] and [target] children to @a cfg. */
		void write(config& cfg) const;
		/** "human", "network", "null"; any other text (another letter case too) gives AI. */
		void set_controller(const std::string& text);

		std::string name;
		std::string gold;
		std::string start_gold;
		std::string income;
		int income_per_village;
		std::set<std::string> can_recruit;
		std::vector<std::string> global_recruitment_pattern;
		std::vector<std::string> recruitment_pattern;
		std::vector<int> enemies;
		std::string team_name;
		std::string user_team_name;
		std::string save_id;
		std::string current_player;
		std::string countdown_time;
		int action_bonus_count;
		std::string flag;
		std::string flag_icon;
		std::string description;
		translatable_string objectives;
		bool objectives_changed;
		CONTROLLER controller;
		bool persistent;
		std::string ai_algorithm;
		std::vector<config> ai_params;
		config ai_memory;
		int villages_per_scout;
		double leader_value;
		double village_value;
		std::vector<target> targets;
		bool share_maps;
		bool share_view;
		bool disallow_observers;
		bool allow_player;
		bool no_leader;
		std::string music;
		std::string colour;
	};

	/** A side from its [side] node and the caller's starting gold. */
	team(const config& cfg, int gold);

	/** Writes the side into @a cfg (normally an empty [side] node). */
	void write(config& cfg) const;

	// Gold and income.
	int gold() const { return gold_; }
	void set_gold(int amount) { gold_ = amount; }
	void spend_gold(int amount) { gold_ -= amount; }
	/** Base income + villages x gold per village + the side's "income". */
	int income() const;
	/** The side's turn starts: gold += income. */
	void new_turn() { gold_ += income(); }

	// Villages.
	/** Takes the village and fires "capture" at it; returns what firing returned. */
	bool get_village(const map_location& loc);
	void lose_village(const map_location& loc);
	void clear_villages() { villages_.clear(); }
	bool owns_village(const map_location& loc) const { return villages_.count(loc) != 0; }
	const std::set<map_location>& villages() const { return villages_; }

	// Recruits.
	const std::set<std::string>& recruits() const { return info_.can_recruit; }
	std::set<std::string>& recruits() { return info_.can_recruit; }
	const std::vector<std::string>& recruitment_pattern() const { return info_.recruitment_pattern; }
	/** Logs the recruitable unit types (info level, "engine"). */
	void log_recruitable() const;

	// AI settings.
	/**
	 * Merges the [ai] blocks that apply on turn @a turn at the time of day whose
	 * id is @a time_of_day_id, and takes the recruitment pattern, aggression and
	 * caution from them.
	 */
	void set_time_of_day(int turn, const std::string& time_of_day_id);
	const config& ai_parameters() const { return aiparams_; }
	double aggression() const { return aggression_; }
	double caution() const { return caution_; }
	const std::string& ai_algorithm() const { return info_.ai_algorithm; }
	int villages_per_scout() const { return info_.villages_per_scout; }
	double leader_value() const { return info_.leader_value; }
	double village_value() const { return info_.village_value; }
	std::vector<target>& targets() { return info_.targets; }
	const std::vector<target>& targets() const { return info_.targets; }
	const config& ai_memory() const { return info_.ai_memory; }
	/** Replaces the AI's memory node with a copy of @a cfg. */
	void set_ai_memory(const config& cfg) { info_.ai_memory = cfg; }

	// Objectives.
	const translatable_string& objectives() const { return info_.objectives; }
	void set_objectives(const translatable_string& new_objectives, bool silently = false);
	bool objectives_changed() const { return info_.objectives_changed; }
	void set_objectives_changed(bool changed = true) { info_.objectives_changed = changed; }
	/** The objectives have been shown. */
	void reset_objectives_changed() { info_.objectives_changed = false; }

	// Timed games.
	int countdown_time() const { return countdown_time_; }
	void set_countdown_time(int amount) { countdown_time_ = amount; }
	int action_bonus_count() const { return action_bonus_count_; }
	void set_action_bonus_count(int count) { action_bonus_count_ = count; }

	// Seen sides.
	/** A unit of the side with 0-based @a index came into view. */
	void see(std::size_t index);
	/** Whether see() was called for @a index. */
	bool has_seen(std::size_t index) const { return index < seen_.size() && seen_[index]; }

	// Attributes.
	const team_info& info() const { return info_; }
	const std::string& name() const { return info_.name; }
	const std::string& base_income_text() const { return info_.income; }
	const std::string& gold_text() const { return info_.gold; }
	const std::string& start_gold() const { return info_.start_gold; }
	int village_gold() const { return info_.income_per_village; }
	const std::string& team_name() const { return info_.team_name; }
	const std::string& user_team_name() const { return info_.user_team_name; }
	const std::string& save_id() const { return info_.save_id; }
	const std::string& current_player() const { return info_.current_player; }
	void set_current_player(const std::string& player) { info_.current_player = player; }
	const std::string& flag() const { return info_.flag; }
	const std::string& flag_icon() const { return info_.flag_icon; }
	const std::string& description() const { return info_.description; }
	const std::string& music() const { return info_.music; }
	const std::string& colour() const { return info_.colour; }
	team_info::CONTROLLER controller() const { return info_.controller; }
	bool is_human() const { return info_.controller == team_info::HUMAN; }
	bool is_network() const { return info_.controller == team_info::NETWORK; }
	bool is_ai() const { return info_.controller == team_info::AI; }
	bool is_empty() const { return info_.controller == team_info::EMPTY; }
	bool persistent() const { return info_.persistent; }
	bool disallow_observers() const { return info_.disallow_observers; }
	bool allow_player() const { return info_.allow_player; }
	bool no_leader() const { return info_.no_leader; }
	void set_no_leader(bool value) { info_.no_leader = value; }
	/** The income setting, as the scenario writes it. */
	void set_base_income(const std::string& text) { info_.income = text; }
	void set_village_gold(int gold) { info_.income_per_village = gold; }
	bool share_maps() const { return info_.share_maps; }
	bool share_view() const { return info_.share_view; }
	const std::vector<int>& enemies() const { return info_.enemies; }

	// Relations.
	/** Whether the side with number @a n is an enemy: a bit test once the cache holds it. */
	bool is_enemy(int n) const
	{
		const std::size_t index = static_cast<std::size_t>(static_cast<unsigned>(n)) - 1;
		if(index < enemies_.size) {
			return enemies_.test(index);
		}
		return calculate_enemies(index);
	}
	/** Fills the enemy cache up to 0-based @a index and returns its entry; false beyond the list. */
	bool calculate_enemies(std::size_t index) const;
	/** The enemy rule for the side with 0-based @a index, seen from this side. */
	bool calculate_is_enemy(std::size_t index) const;
	/** Changes the team (the user name falls back to @a name); every side of the list forgets its enemies. */
	void change_team(const std::string& name, const std::string& user_name);
	/** "human", "network", "null"; any other text makes the side an AI side. */
	void set_controller(const std::string& text);
	void set_controller(team_info::CONTROLLER controller) { info_.controller = controller; }
	/** Whether this side may be shown the details of the side with 0-based @a index. */
	bool knows_about_side(std::size_t index) const;

	// Shroud and fog.
	// Asked for every drawn hex and at every step of path finding: inline, and
	// the ally lists are built once.
	bool shrouded(const map_location& loc) const override
	{
		if(installed_ == nullptr) {
			return shroud_.value(loc.x + 1, loc.y + 1);
		}
		return shroud_.shared_value(ally_shroud(*installed_), loc.x + 1, loc.y + 1);
	}
	bool fogged(const map_location& loc) const override
	{
		if(shrouded(loc)) {
			return true;
		}
		if(installed_ == nullptr) {
			return fog_.value(loc.x + 1, loc.y + 1);
		}
		return fog_.shared_value(ally_fog(*installed_), loc.x + 1, loc.y + 1);
	}
	/** Whether the side's own shroud or fog map covers @a loc: whether clearing it changes anything. */
	bool covers(const map_location& loc) const
	{
		return shroud_.value(loc.x + 1, loc.y + 1) || fog_.value(loc.x + 1, loc.y + 1);
	}
	bool clear_shroud(const map_location& loc) { return shroud_.clear(loc.x + 1, loc.y + 1); }
	bool clear_fog(const map_location& loc) { return fog_.clear(loc.x + 1, loc.y + 1); }
	void place_shroud(const map_location& loc) { shroud_.place(loc.x + 1, loc.y + 1); }
	/** Covers the whole fog map again (every turn). */
	void refog() { fog_.reset(); }
	bool uses_shroud() const { return shroud_.enabled(); }
	bool uses_fog() const { return fog_.enabled(); }
	void set_shroud(bool shroud) { shroud_.set_enabled(shroud); }
	void set_fog(bool fog) { fog_.set_enabled(fog); }
	const shroud_map& shroud() const { return shroud_; }
	const shroud_map& fog() const { return fog_; }
	/** What clearing changed in both maps while it was logged (see keep_clearing_log). */
	struct clearing_log
	{
		shroud_map::log shroud, fog;
	};
	/** From now on clearing logs into @a log, emptied first; null stops logging. */
	void keep_clearing_log(clearing_log* log)
	{
		shroud_.keep_log(log != nullptr ? &log->shroud : nullptr);
		fog_.keep_log(log != nullptr ? &log->fog : nullptr);
	}
	/** Covers again what @a log holds, right after it ends: both maps as they were when it began. */
	void undo_clearing(const clearing_log& log)
	{
		shroud_.undo(log.shroud);
		fog_.undo(log.fog);
	}
	/** Takes into the own shroud what the allies seen through have cleared; true when a cell changed. */
	bool copy_ally_shroud();
	/** The shroud maps this side sees through (built once, on first use, from @a teams). */
	const std::vector<const shroud_map*>& ally_shroud(const std::vector<team>& teams) const
	{
		return ally_.shroud_built ? ally_.shroud : build_ally_shroud(teams);
	}
	/** The fog maps this side sees through (built once, on first use, from @a teams). */
	const std::vector<const shroud_map*>& ally_fog(const std::vector<team>& teams) const
	{
		return ally_.fog_built ? ally_.fog : build_ally_fog(teams);
	}
	bool auto_shroud_updates() const { return auto_shroud_updates_; }
	void set_auto_shroud_updates(bool value) { auto_shroud_updates_ = value; }

	// The installed side list.
	/** The number of installed sides, 0 when none is installed. */
	static int side_count();
	/** The installed list, or null. */
	static const std::vector<team>* installed_sides() { return installed_; }

	// Side colours.
	/** The colour id of side number @a n: its colour, or @a n in decimal. */
	static std::string side_colour_id(int n);
	/** The configured colour range of that id; red when there is none. */
	static color_range side_colour_range(int n);
	/** The markup prefix "<r,g,b>" of the mid colour of the side with 0-based @a index. */
	static std::string side_colour_markup(std::size_t index);
	/** The rep colour of side number @a n, for the minimap (the display turns it into a screen colour). */
	static rgb_color side_minimap_colour(int n);

private:
	friend class side_list_scope;

	const std::vector<const shroud_map*>& build_ally_shroud(const std::vector<team>& teams) const;
	const std::vector<const shroud_map*>& build_ally_fog(const std::vector<team>& teams) const;

	// The play controller's list, installed by side_list_scope; not owned.
	static inline std::vector<team>* installed_ = nullptr;

	// The maps of the installed list this side sees through. A copy of a side
	// starts without them: they point into the list the original lives in, and
	// the copy may end up in another one (or outlive it).
	struct ally_maps
	{
		ally_maps() = default;
		ally_maps(const ally_maps&) {}
		ally_maps& operator=(const ally_maps&)
		{
			shroud.clear();
			fog.clear();
			shroud_built = fog_built = false;
			return *this;
		}
		std::vector<const shroud_map*> shroud;
		std::vector<const shroud_map*> fog;
		bool shroud_built = false;
		bool fog_built = false;
	};

	// A growable list of bits with its length kept apart, so that the test
	// of is_enemy is one compare and one bit test.
	struct bit_list
	{
		std::vector<std::uint64_t> words;
		std::size_t size = 0;

		bool test(std::size_t i) const { return (words[i >> 6] >> (i & 63)) & 1u; }
		void push_back(bool bit)
		{
			if((size & 63) == 0) {
				words.push_back(0);
			}
			if(bit) {
				words[size >> 6] |= std::uint64_t(1) << (size & 63);
			}
			++size;
		}
		void clear()
		{
			words.clear();
			size = 0;
		}
	};

	int gold_;
	std::set<map_location> villages_;
	shroud_map shroud_;
	shroud_map fog_;
	bool auto_shroud_updates_;
	team_info info_;
	int countdown_time_;
	int action_bonus_count_;
	config aiparams_;
	double aggression_;
	double caution_;
	mutable bit_list enemies_;
	std::vector<bool> seen_;
	mutable ally_maps ally_;
};

/**
 * Installs a side list process-wide for its lifetime (the play controller holds
 * one while it runs a scenario) and puts the previous list (or none) back.
 * The list must not be reallocated while installed.
 */
class side_list_scope
{
public:
	explicit side_list_scope(std::vector<team>& teams);
	~side_list_scope();
	side_list_scope(const side_list_scope&) = delete;
	side_list_scope& operator=(const side_list_scope&) = delete;

private:
	std::vector<team>* previous_;
};

/** Whether the local player only watches: no side list, or no human side in it. */
bool is_observer();
/** Whether no side of the installed list is human or persistent (true when none is installed). */
bool no_human_or_persistent_team();
/** The 0-based index of the first installed side owning the village, or -1. */
int find_village_owner(const map_location& loc);
/** Throws game::game_error when a side list is installed and @a side is not one of its numbers. */
void check_side_number(int side);
