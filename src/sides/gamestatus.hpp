#pragma once

// The clock of one scenario: the turn, the turn limit, the cycle of times of
// day with the current one, and time areas (parts of the map with a cycle of
// their own).

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/location.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class game_state;
class team;

/** One entry of a day/night cycle. */
struct time_of_day
{
	/** From a [time] node. */
	explicit time_of_day(const config& cfg);
	/** Writes the entry's keys into @a cfg. */
	void write(config& cfg) const;

	int lawful_bonus;
	/** 0 in stored entries; in a copy for a hex, the illumination added to lawful_bonus. */
	int bonus_modified;
	std::string image;
	translatable_string name;
	std::string id;
	std::string image_mask;
	int red, green, blue;
	std::string sound;
};

/** Appends one entry per [time] child of @a cfg; one empty entry when there is none. */
void parse_times(const config& cfg, std::vector<time_of_day>& normal_times);

/** Whether a "random_start_time" text asks for a random start. */
bool is_random_start_time(const std::string& random_start_time);

class gamestatus
{
public:
	/** An area of the map with its own cycle. */
	struct time_area
	{
		std::string xsrc, ysrc;
		std::vector<time_of_day> times;
		std::set<map_location> hexes;
	};

	/**
	 * The status of the scenario @a time_cfg with the turn limit @a num_turns
	 * (-1: none). Writes the chosen start as "current_tod" into @a time_cfg.
	 */
	gamestatus(config& time_cfg, int num_turns, game_state* s_o_g = nullptr);

	void write(config& cfg) const;

	/** The scenario's entry at the current time. Time areas are not consulted. */
	time_of_day get_time_of_day() const;
	time_of_day get_previous_time_of_day() const;
	/** The scenario's entry at turn @a nturn. */
	time_of_day get_time_of_day_turn(int nturn) const;
	/** The entry at @a loc at turn @a n_turn, with @a illuminated added to its lawful bonus. */
	time_of_day get_time_of_day(int illuminated, const map_location& loc, int n_turn) const;
	time_of_day get_time_of_day_here(int illuminated, const map_location& loc) const
	{
		return get_time_of_day(illuminated, loc, static_cast<int>(turn_));
	}
	/** Moves to entry @a time; false (nothing changed) when there is none. */
	bool set_time_of_day(int time);

	std::uint32_t turn() const { return turn_; }
	int number_of_turns() const { return num_turns_; }
	/** Changes the limit by a number or a percentage ("5", "-3", "25%"). No limit stays no limit. */
	void modify_turns(const std::string& mod);
	/** Changes the limit by @a num. No limit stays no limit. */
	void add_turns(int num);
	/** Sets the limit to @a num; anything below -1 means no limit (-1). */
	void set_number_of_turns(int num) { num_turns_ = num < -1 ? -1 : num; }

	/** The next turn: false when it lies beyond the limit. */
	bool next_turn();

	const std::vector<time_of_day>& times() const { return times_; }
	const std::vector<time_area>& areas() const { return areas_; }
	int current_time() const { return current_time_; }
	game_state* state_of_game() const { return state_of_game_; }

	/** The side list, set by its owner; needed by location filters by owning side. */
	const std::vector<team>* teams = nullptr;

private:
	void next_time_of_day();
	void set_start_tod(config& level, const std::string& random_start_time);

	std::vector<time_of_day> times_;
	std::vector<time_area> areas_;
	std::uint32_t turn_;
	int num_turns_;
	int current_time_;
	game_state* state_of_game_;
};
