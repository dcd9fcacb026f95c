#pragma once

// What every side did in every scenario played since the statistics were last
// cleared: recruits, recalls, advancements, losses and kills by unit type,
// costs, damage (actual and expected, whole and since the side's latest turn)
// and the hits and misses of every fight by chance to hit.
//
// Module state for the whole run, used from the main thread only. Counters
// saturate at the int range. Side numbers start at 1; recording for a lower
// one records nothing.
//
// The recorders read a unit's type id, side and cost; each has a form that
// takes those values directly.

#include "base/config.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class config_writer;
class unit;

/**
 * An ordered map kept as a sorted array: the statistics' maps are small, are
 * filled a little at a time and are walked whole by every save.
 */
template<typename Key, typename Value>
class sorted_map
{
public:
	using value_type = std::pair<Key, Value>;
	using const_iterator = typename std::vector<value_type>::const_iterator;

	sorted_map() = default;
	sorted_map(std::initializer_list<value_type> entries)
	{
		for(const value_type& e : entries) {
			(*this)[e.first] = e.second;
		}
	}

	/** The value of @a key, made empty when absent. */
	Value& operator[](const Key& key)
	{
		auto it = lower(entries_, key);
		if(it == entries_.end() || it->first != key) {
			it = entries_.insert(it, value_type(key, Value()));
		}
		return it->second;
	}
	/** The value of @a key; throws std::out_of_range when absent. */
	const Value& at(const Key& key) const
	{
		const auto it = lower(entries_, key);
		if(it == entries_.end() || it->first != key) {
			throw std::out_of_range("sorted_map::at");
		}
		return it->second;
	}
	std::size_t count(const Key& key) const
	{
		const auto it = lower(entries_, key);
		return it != entries_.end() && it->first == key ? 1 : 0;
	}

	const_iterator begin() const { return entries_.begin(); }
	const_iterator end() const { return entries_.end(); }
	std::size_t size() const { return entries_.size(); }
	bool empty() const { return entries_.empty(); }

	bool operator==(const sorted_map& o) const { return entries_ == o.entries_; }
	bool operator!=(const sorted_map& o) const { return entries_ != o.entries_; }

private:
	template<typename Entries>
	static auto lower(Entries& entries, const Key& key)
	{
		return std::lower_bound(entries.begin(), entries.end(), key,
			[](const value_type& e, const Key& k) { return e.first < k; });
	}

	std::vector<value_type> entries_;
};

/** Unit type id (or hit-sequence key) -> count, in byte order of the keys. */
typedef sorted_map<std::string, int> count_map;
/** Chance to hit in percent -> hit-sequence key -> count, ascending by chance. */
typedef sorted_map<int, count_map> battle_table;

/** How one strike ended. */
enum strike_result
{
	strike_miss = 0,
	strike_hit = 1, ///< the target survives
	strike_kill = 2
};

/** One side in one scenario. */
struct side_statistics
{
	side_statistics() = default;
	/** From a [team] node. */
	explicit side_statistics(const config& cfg);

	/** One [team]'s contents, without the tags. */
	void write(config_writer& out) const;
	config write_config() const;
	/** Fills the record from a [team] node; absent map elements leave the maps as they were. */
	void read(const config& cfg);

	bool operator==(const side_statistics& o) const;
	bool operator!=(const side_statistics& o) const { return !(*this == o); }

	count_map recruits, recalls, advances, deaths, killed;
	int recruit_cost = 0, recall_cost = 0;
	battle_table attacks, defends;
	int damage_inflicted = 0, damage_taken = 0;
	int turn_damage_inflicted = 0, turn_damage_taken = 0;
	/** In hundredths of a hit point: damage times chance to hit in percent. */
	int expected_damage_inflicted = 0, expected_damage_taken = 0;
	int turn_expected_damage_inflicted = 0, turn_expected_damage_taken = 0;
};

/** One scenario; side n is sides[n - 1]. */
struct scenario_statistics
{
	explicit scenario_statistics(const std::string& name) : scenario_name(name) {}
	bool operator==(const scenario_statistics& o) const { return scenario_name == o.scenario_name && sides == o.sides; }

	std::vector<side_statistics> sides;
	std::string scenario_name;
};

/**
 * Held by a play controller while it plays a scenario: opens a record named
 * @a name, unless a game loaded in the middle of a scenario goes on in the
 * last one.
 */
class statistics_scenario_scope
{
public:
	explicit statistics_scenario_scope(const std::string& name);
	~statistics_scenario_scope();
	statistics_scenario_scope(const statistics_scenario_scope&) = delete;
	statistics_scenario_scope& operator=(const statistics_scenario_scope&) = delete;
};

/**
 * The record of side @a side in the current scenario, made when missing. Use
 * it at once: recording may move records. For a side below 1, a scratch
 * record that counts nowhere.
 */
side_statistics& statistics_for_side(int side);
/** Zeroes the side's four per-turn counters; the record. */
side_statistics& statistics_reset_turn(int side);

void statistics_recruit_unit(const unit& u);
void statistics_recall_unit(const unit& u);
/** Takes back a recruit (undo). */
void statistics_un_recruit_unit(const unit& u);
/** Takes back a recall (undo). */
void statistics_un_recall_unit(const unit& u);
/** @a u as it is after advancing. */
void statistics_advance_unit(const unit& u);

void statistics_recruit_unit(const std::string& type_id, int side, int cost);
void statistics_recall_unit(const std::string& type_id, int side, int cost);
void statistics_un_recruit_unit(const std::string& type_id, int side, int cost);
void statistics_un_recall_unit(const std::string& type_id, int side, int cost);
/** @a type_id is the type after advancing. */
void statistics_advance_unit(const std::string& type_id, int side);

/** One fight, fed strike by strike; filed when it ends (also by an exception). */
class attack_statistics
{
public:
	attack_statistics(const unit& attacker, const unit& defender, int attacker_cth, int defender_cth);
	attack_statistics(const std::string& attacker_type, int attacker_side, const std::string& defender_type,
		int defender_side, int attacker_cth, int defender_cth);
	~attack_statistics();
	attack_statistics(const attack_statistics&) = delete;
	attack_statistics& operator=(const attack_statistics&) = delete;

	/** One attacker strike; @a damage is what one hit of it does, also for a miss. */
	void attack_result(strike_result res, int damage);
	/** One defender strike. */
	void defend_result(strike_result res, int damage);

private:
	std::string attacker_type, defender_type;
	int attacker_side, defender_side;
	int attacker_cth, defender_cth;
	std::string attacker_sequence, defender_sequence;
};

/** Destroys every record; no scenario is being played. */
void statistics_clear();
/** Removes the last record (no scenario is being played then); nothing when there is none. */
void statistics_drop_last_scenario();
/**
 * Side @a side in the @a n-th record from the end (1: the current one); for
 * @a n 0, the sum over every record; an empty record when there is none.
 */
side_statistics statistics_sum_scenarios(int n, int side);
/** The sum of the counts (saturating). */
int statistics_sum_counts(const count_map& m);

/** The records, oldest first, and whether a scenario is being played. */
const std::vector<scenario_statistics>& statistics_records();
bool statistics_mid_scenario();

// The [statistics] form.

/** The contents of [statistics] for every record; the caller opens and closes the element. */
void statistics_write(config_writer& out);
config statistics_write_config();
/** Replaces every record and the flag from a [statistics] node. Never fails. */
void statistics_read(const config& cfg);

void write_count_map(config_writer& out, const count_map& m);
config count_map_to_config(const count_map& m);
void write_battle_table(config_writer& out, const battle_table& t);
config battle_table_to_config(const battle_table& t);
count_map read_count_map(const config& cfg);
battle_table read_battle_table(const config& cfg);
