#pragma once

// Races: display names per gender, trait settings and a generator of personal
// names that learns from example names with a Markov chain. Names draw their
// numbers from the synchronised random source, so every machine of a game and
// every replay gives a unit the same name.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "serialization/unicode.hpp"

#include <map>
#include <string>
#include <vector>

/**
 * A pseudo-random sequence of its own that a name may be drawn from instead of
 * the synchronised source (the game state of a game being set up or loaded).
 */
class name_random_generator
{
public:
	virtual ~name_random_generator() = default;
	/** The next number of the sequence. */
	virtual int get_random() = 0;
};

/** Prefix (0 to chain size characters) -> the characters that followed it, repeats kept; 0 ends a name. */
typedef std::map<utils::wide_string, std::vector<utils::wide_char>> markov_prefix_map;

/** Builds the table of @a items (UTF-8 example names) with prefixes of at most @a length characters. */
markov_prefix_map markov_prefixes(const std::vector<std::string>& items, std::size_t length);

class unit_race
{
public:
	/** Indexes every per-gender member of races, unit types and units. Stored in saves as text. */
	enum GENDER
	{
		MALE = 0,
		FEMALE = 1,
		NUM_GENDERS
	};

	/** The default race: no id, no names, no traits of its own, the global traits apply. */
	unit_race();
	/**
	 * From a [race] node. The race keeps a pointer to the node's [trait] list:
	 * @a cfg must outlive the race (the game configuration does).
	 */
	explicit unit_race(const config& cfg);

	const std::string& id() const { return id_; }
	/** The race's name as shown for a unit of @a gender (any value but FEMALE counts as male). */
	const translatable_string& name(GENDER gender = MALE) const { return name_[gender == FEMALE ? FEMALE : MALE]; }
	const translatable_string& plural_name() const { return plural_name_; }
	const translatable_string& description() const { return description_; }
	/** Random traits a unit of this race receives (unit types may say otherwise). */
	int num_traits() const { return ntraits_; }
	/** The race's own [trait] nodes. */
	const config::child_list& additional_traits() const { return *traits_; }
	/** Whether the game's global traits apply to units of this race. */
	bool uses_global_traits() const { return global_traits_; }

	/**
	 * A personal name for a unit of @a gender, in UTF-8, of at most 12 characters.
	 * Draws exactly 12 numbers, from @a generator when given, else from the
	 * synchronised source (which must be installed); the default race draws none.
	 */
	std::string generate_name(GENDER gender, name_random_generator* generator = nullptr) const;

private:
	std::string id_;
	translatable_string name_[NUM_GENDERS];
	translatable_string plural_name_;
	translatable_string description_;
	int ntraits_;
	markov_prefix_map next_[NUM_GENDERS];
	int chain_size_;
	const config::child_list* traits_;
	bool global_traits_;
};

/** "female" for FEMALE, "male" for every other value. */
const std::string& gender_string(unit_race::GENDER gender);
/** MALE for exactly "male", FEMALE for exactly "female", @a def otherwise. */
unit_race::GENDER string_to_gender(const std::string& str, unit_race::GENDER def);

/** Races by id. */
typedef std::map<std::string, unit_race> race_map;
