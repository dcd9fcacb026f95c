#pragma once

// The order-driven computer player: it plans nothing itself but carries out
// the [order]s a scenario puts in the side's AI parameters, and remembers the
// units it has seen (their hex and turn) in the side's "ai_memory", planning
// its moves against the remembered positions.

#include "ai/ai_interface.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <string>
#include <vector>

class config;

namespace tolmer {

/** The units seen, one entry per description and per hex, in the order of first sighting. */
class unit_memory
{
public:
	/** Reads the "unit_memory" children of the side's @a ai_memory; entries off the map of @a map are dropped. */
	unit_memory(const game_data& gamedata, const config& ai_memory, const gamemap* map = nullptr);

	/** Remembers @a u at @a loc in @a turn, replacing its entry and any other entry of that hex. */
	void add_unit_sighting(const unit& u, const map_location& loc, int turn);
	void remove_unit_sighting(const std::string& id);
	/** Appends one "unit_memory" child per entry to @a cfg. */
	void write(config& cfg) const;
	/** Fills @a units with the remembered units of turn @a min_turn or later, the newest sighting of each hex. */
	void known_map(unit_map& units, int min_turn) const;

	std::size_t size() const { return ids_.size(); }
	const std::vector<std::string>& ids() const { return ids_; }
	const std::vector<int>& turns() const { return turns_; }
	const std::vector<map_location>& locations() const { return locations_; }
	const std::vector<unit>& units() const { return units_; }

private:
	void remove_at(std::size_t i);

	std::vector<unit> units_;
	std::vector<std::string> ids_;
	std::vector<int> turns_;
	std::vector<map_location> locations_;
};

class tolmer_ai : public ai_interface
{
public:
	explicit tolmer_ai(const info& i);
	void play_turn() override;

	/** The descriptions of every unit on the map, in map order. */
	std::vector<std::string> all_units() const;
	/** The descriptions of the units the side sees, in map order. */
	std::vector<std::string> visible_units() const;
	/** Those of @a unit_list naming a unit with a description that matches @a filter, in input order. */
	static std::vector<std::string> filter_units(const config& filter, const std::vector<std::string>& unit_list,
		const unit_map& units);
	/** The first unit in map order with the description @a description, or the end. */
	static unit_map::iterator find_unit(const std::string& description, unit_map& units);
	/** Moves the unit at @a loc toward the [command]'s "target_x", "target_y". */
	void moveto(const config& command, const map_location& loc);

	const unit_memory& memory() const { return memory_; }

private:
	unit_memory memory_;
};

} // namespace tolmer
