/*
 * Keeps a record of sighted units and, each turn, works through the side's orders command by
 * command. play_turn first adds what is visible to the record, then gathers each order's members,
 * runs its commands on them, and finally stores the record with the side. Units pass between these
 * steps as description strings and are looked up again with find_unit, because a command may move
 * or remove a unit. moveto plans on a map built from the record but moves on the real one, so
 * sightings have to be added before the orders run. Configs hold 1-based hexes, map_location
 * 0-based ones.
 */
#include "ai/tolmer.hpp"

#include "ai/tolmer_evaluator.hpp"
#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "base/message_error.hpp"
#include "map/map.hpp"
#include "scenario/variable.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace tolmer {

namespace {

const lg::log_domain& log_ai = lg::log_domain_ai;

/** The C library's text-to-integer reading, held to the int range (stored data may say anything). */
int read_int(const config& cfg, const std::string& key)
{
	errno = 0;
	// Text without a leading number reads as 0, so such an x or y fails the x <= 0 test in
	// unit_memory, while a moveto target becomes -1.
	const long v = std::strtol(cfg[key].c_str(), nullptr, 10);
	if(v > INT_MAX) {
		return INT_MAX;
	}
	return v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace

unit_memory::unit_memory(const game_data& gamedata, const config& ai_memory, const gamemap* map)
{
	// Entries pass through add_unit_sighting in stored order, so when two share an id or a hex the
	// later one wins, and loaded data obeys the same one-entry rules as new sightings.
	for(const config* entry : ai_memory.get_children("unit_memory")) {
		const config* stored = entry->child("unit");
		if(stored == nullptr) {
			continue;
		}
		const int x = read_int(*entry, "x");
		const int y = read_int(*entry, "y");
		// Saves are outside input: a hex off the map (or beyond what an int
		// minus one holds) is dropped, not remembered.
		if(x <= 0 || y <= 0 || (map != nullptr && !map->on_board(map_location(x - 1, y - 1)))) {
			INF_LOG(log_ai) << "forgetting a remembered unit off the map at " << x << "," << y << "\n";
			continue;
		}
		// The try covers one entry: a unit that cannot be built costs only itself and the loop
		// goes on. Only these two exception types are absorbed.
		try {
			const unit u(&gamedata, *stored);
			add_unit_sighting(u, map_location(x - 1, y - 1), read_int(*entry, "turn"));
		} catch(const message_error& e) {
			ERR_LOG(log_ai) << "forgetting a remembered unit that cannot be read: " << e.what() << "\n";
		} catch(const tkvl_exception& e) {
			ERR_LOG(log_ai) << "forgetting a remembered unit that cannot be read: " << e.message() << "\n";
		}
	}
}

// Rewrites the slot holding the unit's id or appends one to the four parallel vectors, then clears
// other ids off the hex. With A at (3,4) and B at (5,5), seeing B at (3,4) updates B's slot and
// removes A. Units with equal descriptions share one entry. u must not be an element of units_,
// since id refers into it and the vector may reallocate or shift.
void unit_memory::add_unit_sighting(const unit& u, const map_location& loc, int turn)
{
	const std::string& id = u.description();
	std::size_t entry = ids_.size();
	for(std::size_t i = 0; i < ids_.size(); ++i) {
		if(ids_[i] == id) {
			entry = i;
			break;
		}
	}
	if(entry < ids_.size()) {
		units_[entry] = u;
		turns_[entry] = turn;
		locations_[entry] = loc;
	} else {
		units_.push_back(u);
		ids_.push_back(id);
		turns_.push_back(turn);
		locations_.push_back(loc);
	}
	for(std::size_t i = 0; i < ids_.size();) {
		if(ids_[i] != id && locations_[i] == loc) {
			// The next entry slides into slot i, so i advances only when nothing was removed.
			remove_at(i);
		} else {
			++i;
		}
	}
}

void unit_memory::remove_unit_sighting(const std::string& id)
{
	for(std::size_t i = 0; i < ids_.size(); ++i) {
		if(ids_[i] == id) {
			remove_at(i);
			return;
		}
	}
}

void unit_memory::remove_at(std::size_t i)
{
	// Slot i of each vector belongs to the same unit, so the four erases must stay together; i has
	// to be below ids_.size().
	units_.erase(units_.begin() + static_cast<long>(i));
	ids_.erase(ids_.begin() + static_cast<long>(i));
	turns_.erase(turns_.begin() + static_cast<long>(i));
	locations_.erase(locations_.begin() + static_cast<long>(i));
}

void unit_memory::write(config& cfg) const
{
	for(std::size_t i = 0; i < ids_.size(); ++i) {
		config& entry = cfg.add_child("unit_memory");
		entry["turn"] = std::to_string(turns_[i]);
		// Undoes the constructor's minus one: x 4 is stored as "5" and read back as 4.
		entry["x"] = std::to_string(locations_[i].x + 1);
		entry["y"] = std::to_string(locations_[i].y + 1);
		units_[i].write(entry.add_child("unit"));
	}
}

void unit_memory::known_map(unit_map& units, int min_turn) const
{
	// At most one entry per hex: the newest sighting of the hex is the one kept.
	for(std::size_t i = 0; i < ids_.size(); ++i) {
		// A min_turn of 0 keeps every entry except one whose stored turn was negative.
		if(turns_[i] < min_turn) {
			continue;
		}
		const unit_map::iterator there = units.find(locations_[i]);
		// A hex already occupied in units, even by a unit the caller put there, is left as it is.
		if(there != units.end()) {
			continue;
		}
		units.insert(std::make_unique<unit_pair>(locations_[i], units_[i]));
		diagnostics() << "id: " << ids_[i] << std::endl;
	}
}

// The base is built before memory_, which is what allows current_team() to be called here. The
// stored memory is read only this once; play_turn then builds on memory_.
tolmer_ai::tolmer_ai(const info& i) : ai_interface(i), memory_(i.gameinfo, current_team().ai_memory(), &i.map) {}

std::vector<std::string> tolmer_ai::all_units() const
{
	std::vector<std::string> out;
	for(auto it = info_.units.begin(); it != info_.units.end(); ++it) {
		out.push_back(it->second.description());
	}
	return out;
}

std::vector<std::string> tolmer_ai::visible_units() const
{
	const team& side = current_team();
	std::vector<std::string> out;
	for(auto it = info_.units.begin(); it != info_.units.end(); ++it) {
		if(it->second.invisible_at(it->first, info_.units, info_.teams)) {
			continue;
		}
		// Fog is consulted only for a side that plays with fog or shroud. The unit's own side is
		// not tested, so this side's units can be listed, and remembered, as well.
		if((side.uses_fog() || side.uses_shroud()) && side.fogged(it->first)) {
			continue;
		}
		out.push_back(it->second.description());
	}
	INF_LOG(log_ai) << "number of visible units: " << out.size() << "\n";
	return out;
}

std::vector<std::string> tolmer_ai::filter_units(const config& filter, const std::vector<std::string>& unit_list,
	const unit_map& units)
{
	std::vector<std::string> out;
	const variable_config vfilter(&filter);
	for(const std::string& d : unit_list) {
		// The cast only serves find_unit's signature; the map is not changed here. A name no
		// longer on the map is dropped, and so is an empty description, which could not tell one
		// unit from another.
		const unit_map::const_iterator u = find_unit(d, const_cast<unit_map&>(units));
		if(u != units.end() && !u->second.description().empty() && u->second.matches_filter(vfilter, u->first)) {
			out.push_back(d);
		}
	}
	return out;
}

unit_map::iterator tolmer_ai::find_unit(const std::string& description, unit_map& units)
{
	for(unit_map::iterator it = units.begin(); it != units.end(); ++it) {
		if(it->second.description() == description) {
			return it;
		}
	}
	return units.end();
}

void tolmer_ai::moveto(const config& command, const map_location& loc)
{
	const map_location target(read_int(command, "target_x") - 1, read_int(command, "target_y") - 1);
	INF_LOG(log_ai) << "\tmoving to:(" << target.x << "," << target.y << ")\n";
	const unit_map::const_iterator u = info_.units.find(loc);
	if(u == info_.units.end() || u->second.movement_left() == 0 || u->second.is_stoned()) {
		return;
	}
	const std::string description = u->second.description();

	// Planning is handed a map of remembered units in place of info_.units. Each unit in it gets
	// known as its unit map too, so known has to live until the planning is done.
	unit_map known;
	memory_.known_map(known, 0);
	std::ostream& out = diagnostics();
	out << "known units:" << std::endl;
	for(auto it = known.begin(); it != known.end(); ++it) {
		it->second.set_game_context(&info_.gameinfo, &known, &info_.map, &info_.state, &info_.teams);
		out << "\t" << it->second.description() << " " << it->first << std::endl;
	}

	possible_moves moves;
	move_map srcdst, dstsrc;
	calculate_moves(known, moves, srcdst, dstsrc, false, false, nullptr, true);

	map_location chosen = map_location::null_location;
	int distance = -1;
	// dstsrc pairs a destination with the hex it is reached from, so only pairs whose source is
	// loc concern this unit. With destinations 4, 2 and 2 hexes from the target, the first 2 is
	// kept, as a tie replaces nothing. A distance of -1 means none was seen yet.
	for(const auto& m : dstsrc) {
		if(m.second != loc) {
			continue;
		}
		const int d = static_cast<int>(hex_distance(m.first, target));
		if(distance == -1 || d < distance) {
			distance = d;
			chosen = m.first;
		}
	}
	INF_LOG(log_ai) << "\tmoving : " << description << " "
					<< " from (" << chosen.x << "," << chosen.y << ")"
					<< " to (" << target.x << "," << target.y << ")\n";
	INF_LOG(log_ai) << "\tdistance: " << distance << "\n";
	if(chosen.valid()) {
		// The routes were planned over the remembered units; move_unit makes
		// only the part of the move the unit really can.
		move_unit(loc, chosen, moves);
	}
}

void tolmer_ai::play_turn()
{
	std::ostream& out = diagnostics();
	// Events during the moves may change the AI parameters: the orders of
	// this turn are those at its start.
	const config params = current_team().ai_parameters();
	INF_LOG(log_ai) << "tolmer side:" << info_.team_num << " of " << info_.teams.size() << "\n";
	config side_filter;
	side_filter["side"] = std::to_string(info_.team_num);

	INF_LOG(log_ai) << "tolmer sees:\n";
	const std::vector<std::string> all = all_units();
	// This list is fixed for the whole turn: a unit that appears while the orders run gets none of
	// them, and one that vanishes is caught by the find_unit checks.
	const std::vector<std::string> mine = filter_units(side_filter, all, info_.units);
	const std::vector<std::string> seen = visible_units();

	INF_LOG(log_ai) << "Visible Units\n";
	const int turn = static_cast<int>(info_.state.turn());
	for(const std::string& d : seen) {
		const unit_map::iterator u = find_unit(d, info_.units);
		if(u != info_.units.end()) {
			INF_LOG(log_ai) << "\t\t" << d << "\n";
			memory_.add_unit_sighting(u->second, u->first, turn);
		}
	}

	for(const config* order : params.get_children("order")) {
		const std::string id = (*order)["id"].str();
		// A negative number wants every unit.
		const std::size_t number = static_cast<std::size_t>(static_cast<unsigned>(read_int(*order, "number")));
		INF_LOG(log_ai) << "tolmer order:" << id << "\n";
		config special;
		special["ai_special"] = id;
		std::vector<std::string> members = filter_units(special, mine, info_.units);

		// Free units are enlisted only up to number: with number 3 and one member, two more are
		// taken. A number of -1 becomes 4294967295 with a 32-bit unsigned, which no list reaches,
		// so every free match joins.
		if(members.size() < number) {
			const config::child_list& filters = order->get_children("filter");
			if(filters.empty()) {
				// Without a filter the order goes to all the side's units, whatever id they carry.
				members = mine;
			}
			for(const config* f : filters) {
				for(const std::string& d : filter_units(*f, mine, info_.units)) {
					if(members.size() >= number) {
						break;
					}
					const unit_map::iterator u = find_unit(d, info_.units);
					// A unit that carries an id is tied to that order, so only unmarked ones are
					// taken, and one matching two filters joins once. The mark also lets the order
					// find the unit again in later turns.
					if(u != info_.units.end() && u->second.ai_special().empty()) {
						u->second.set_ai_special(id);
						members.push_back(d);
					}
				}
			}
		}

		for(const std::string& member : members) {
			bool stop = false;
			for(const config* command : order->get_children("command")) {
				if(stop) {
					break;
				}
				const unit_map::iterator u = find_unit(member, info_.units);
				if(u == info_.units.end()) {
					break;
				}
				const std::string type = (*command)["type"].str();
				bool matches = true;
				// Every filter of a command has to match, whereas a single matching filter is
				// enough to join an order. A mismatch skips this command alone.
				for(const config* f : command->get_children("filter")) {
					INF_LOG(log_ai) << "ff:" << type << " " << (*f)["type"] << " " << (*f)["x"] << "," << (*f)["y"]
									<< "\n";
					INF_LOG(log_ai) << "ff?" << u->second.type_id() << " " << u->first.x << "," << u->first.y << "\n";
					if(!u->second.matches_filter(variable_config(f), u->first)) {
						matches = false;
						break;
					}
				}
				if(!matches) {
					continue;
				}

				const std::string test = (*command)["test"].str();
				// Both evaluators share this table, which points back at them, so the arguments of
				// a call may contain calls themselves. The table does not own them; all three live
				// just for this command.
				function_table functions;
				arithmetic_evaluator eval(&functions, &info_.game_state);
				distance_evaluator distance(&functions, &info_.game_state);
				functions["eval"] = &eval;
				functions["distance"] = &distance;
				const std::string result = eval.evaluate(test);
				out << "eval: " << type << ":" << test << " = " << result << std::endl;

				INF_LOG(log_ai) << "\tcommand: " << type << "\n";
				if(type == "moveto") {
					moveto(*command, u->first);
				} else if(type == "set_order") {
					// The current order's members are already chosen, so the unit carries on with
					// this command list. An order with the new id further down the list can pick
					// it up in the same turn.
					const std::string next = (*command)["id"].str();
					INF_LOG(log_ai) << "\t\t" << member << "\t" << u->second.ai_special() << "->" << next << "\n";
					u->second.set_ai_special(next);
					INF_LOG(log_ai) << "\t\t" << member << "\t" << u->second.ai_special() << " =?= " << next << "\n";
				} else if(type == "break") {
					// Ends the list for this member only; the next member starts with stop false
					// again.
					stop = true;
				}
			}
		}
	}

	// The memory was read from the stored one and brought up to date: it is
	// written alone, so that the stored memory does not grow every turn.
	config stored;
	memory_.write(stored);
	current_team().set_ai_memory(stored);
}

} // namespace tolmer
