// Clearing shroud and fog: the hexes a unit reaches with its moves, and the
// hexes next to them.

#include "base/log.hpp"
#include "map/map.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "scenario/game_events.hpp"
#include "sides/team.hpp"

#include <algorithm>
#include <vector>

namespace {

/** Clears @a loc in both maps (both are always tried); true when either changed. */
bool clear_both(team& t, const map_location& loc)
{
	const bool shroud = t.clear_shroud(loc);
	const bool fog = t.clear_fog(loc);
	return shroud || fog;
}

/** Runs @a f with the unit at its full moves, restoring them after. */
template<typename F>
void at_full_moves(unit& u, F f)
{
	const int moves = u.movement_left();
	const bool hold = u.hold_position();
	const auto restore = [&] {
		u.set_movement(moves);
		u.set_hold_position(hold);
	};
	u.set_movement(u.total_movement());
	try {
		f();
	} catch(...) {
		restore();
		throw;
	}
	restore();
}

/** Clears from every unit of the side at its full moves; true when any hex was newly cleared. */
bool clear_from_side_units(const gamemap& map, unit_map& units, std::vector<team>& teams, int team_index)
{
	bool result = false;
	const int side = team_index + 1;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() != side) {
			continue;
		}
		const map_location loc = it->first;
		at_full_moves(it->second, [&] { result |= clear_shroud_unit(map, units, loc, teams, team_index); });
	}
	return result;
}

/**
 * Calls @a f for each hex that @a u at @a loc reaches with its current moves
 * when other units and zones of control do not count: what paths() answers
 * with units ignored, without building a route to each hex (clearing needs
 * only the hexes). Hex order is kept, for the order of what is sighted.
 */
template<typename F>
void for_each_reached(const gamemap& map, const unit& u, const map_location& loc, F f)
{
	const int moves = u.movement_left();
	if(moves <= 0 || !map.on_board(loc)) {
		f(loc);
		return;
	}
	const int w = map.width();
	const int h = map.height();
	struct scratch
	{
		std::vector<int> best;
		std::vector<std::pair<int, int>> heap; // moves left, cell
		std::vector<int> touched;
	};
	static scratch s;
	if(s.best.size() < static_cast<std::size_t>(w * h)) {
		s.best.assign(static_cast<std::size_t>(w * h), -1);
	}
	s.heap.clear();
	s.touched.clear();
	const auto cell = [w](const map_location& l) { return l.y * w + l.x; };
	s.best[static_cast<std::size_t>(cell(loc))] = moves;
	s.touched.push_back(cell(loc));
	s.heap.emplace_back(moves, cell(loc));
	while(!s.heap.empty()) {
		std::pop_heap(s.heap.begin(), s.heap.end());
		const auto top = s.heap.back();
		s.heap.pop_back();
		if(s.best[static_cast<std::size_t>(top.second)] != top.first) {
			continue;
		}
		map_location adj[6];
		hex_neighbours(map_location(top.second % w, top.second / w), adj);
		for(const map_location& n : adj) {
			if(!map.on_board(n)) {
				continue;
			}
			const int left = top.first - u.movement_cost(map.get_terrain(n));
			int& b = s.best[static_cast<std::size_t>(cell(n))];
			if(left < 0 || b >= left) {
				continue;
			}
			if(b < 0) {
				s.touched.push_back(cell(n));
			}
			b = left;
			if(left > 0) {
				s.heap.emplace_back(left, cell(n));
				std::push_heap(s.heap.begin(), s.heap.end());
			}
		}
	}
	// Cells in hex order: by x, then y.
	std::sort(s.touched.begin(), s.touched.end(),
		[w](int a, int b) { return a % w != b % w ? a % w < b % w : a / w < b / w; });
	for(const int c : s.touched) {
		s.best[static_cast<std::size_t>(c)] = -1;
	}
	for(const int c : s.touched) {
		f(map_location(c % w, c / w));
	}
}

} // namespace

bool clear_shroud_unit(const gamemap& map, const unit_map& units, const map_location& loc, std::vector<team>& teams,
	int team_index, const std::set<map_location>* known_units, std::set<map_location>* seen_units,
	std::set<map_location>* stoned_units)
{
	const auto u = units.find(loc);
	if(u == units.end() || team_index < 0 || static_cast<std::size_t>(team_index) >= teams.size()) {
		return false;
	}
	team& t = teams[static_cast<std::size_t>(team_index)];
	std::vector<map_location> cleared;
	// Without a known set, the units known are those the side saw before it
	// cleared their hexes: where its own maps covered them, it saw only
	// through allies sharing theirs.
	const bool through_allies = known_units == nullptr && seen_units != nullptr
								&& (t.ally_shroud(teams).size() > 1 || t.ally_fog(teams).size() > 1);
	std::vector<map_location> in_sight_before;
	const int w = map.width();
	const int h = map.height();

	auto process = [&](const map_location& x) {
		// Asked only where clearing changes anything: the rest of the reach was in sight already.
		const bool was_in_sight = through_allies && t.covers(x) && !t.fogged(x);
		if(!clear_both(t, x)) {
			return;
		}
		// The corners of the border ring that no hex of the map touches go
		// with the map hex beside them, so the frame is not left dark there.
		if(x.x == 0 && x.y == h - 1) {
			clear_both(t, map_location(-1, h));
		} else if(w % 2 == 1 && x.x == w - 1 && x.y == h - 1) {
			clear_both(t, map_location(w, h));
		} else if(w % 2 == 0 && x.x == w - 1 && x.y == 0) {
			clear_both(t, map_location(w, -1));
		}
		cleared.push_back(x);
		if(was_in_sight) {
			in_sight_before.push_back(x);
		}
	};

	auto visit = [&](const map_location& r) {
		map_location hexes[7];
		hex_neighbours(r, hexes);
		hexes[6] = r;
		const bool inside = map.on_board(r);
		for(const map_location& x : hexes) {
			if(inside || map.on_board(x, true)) {
				process(x);
			}
		}
	};

	if(u->second.side() < 1 || static_cast<std::size_t>(u->second.side()) > teams.size()) {
		return false;
	}
	for_each_reached(map, u->second, loc, visit);

	if(seen_units != nullptr) {
		for(const map_location& x : cleared) {
			const auto v = units.find(x);
			if(v == units.end()) {
				continue;
			}
			if(v->second.invisible_at(x, units, teams, true) && t.is_enemy(v->second.side())) {
				continue;
			}
			const bool known = known_units != nullptr ? known_units->count(x) != 0
													  : std::find(in_sight_before.begin(), in_sight_before.end(), x)
															!= in_sight_before.end();
			if(known || x == loc) {
				continue;
			}
			if(v->second.is_stoned()) {
				if(stoned_units != nullptr) {
					stoned_units->insert(x);
				}
			} else {
				seen_units->insert(x);
			}
		}
	}
	return !cleared.empty();
}

void recalculate_fog(const gamemap& map, unit_map& units, std::vector<team>& teams, int team_index)
{
	if(team_index < 0 || static_cast<std::size_t>(team_index) >= teams.size()) {
		// Scenario data reaches here ([redraw] with a side that is no number):
		// a bad side changes nothing rather than stopping the game.
		ERR_LOG(lg::log_domain_engine) << "recalculate_fog: no side with index " << team_index << " among "
									   << teams.size() << " sides\n";
		return;
	}
	teams[static_cast<std::size_t>(team_index)].refog();
	clear_from_side_units(map, units, teams, team_index);
	game_events::pump();
}

bool clear_shroud(display_interface* disp, const gamemap& map, unit_map& units, std::vector<team>& teams,
	int team_index, bool refog)
{
	if(team_index < 0 || static_cast<std::size_t>(team_index) >= teams.size()) {
		return false;
	}
	const team& t = teams[static_cast<std::size_t>(team_index)];
	if(!t.uses_shroud() && !t.uses_fog()) {
		return false;
	}
	const bool result = clear_from_side_units(map, units, teams, team_index);
	game_events::pump();
	if(refog && t.uses_fog()) {
		recalculate_fog(map, units, teams, team_index);
	}
	if(disp != nullptr) {
		disp->recalculate_labels_shroud();
	}
	return result;
}

std::set<map_location> units_in_sight(const unit_map& units, team& t)
{
	std::set<map_location> known;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(!t.fogged(it->first)) {
			known.insert(it->first);
			t.see(static_cast<std::size_t>(it->second.side() - 1));
		}
	}
	return known;
}

void raise_sighted(const std::set<map_location>& sighted, const std::set<map_location>& stoned,
	const map_location& from)
{
	const game_events::entity_location seen_from(from);
	for(const std::set<map_location>* found : {&sighted, &stoned}) {
		for(const map_location& loc : *found) {
			game_events::raise("sighted", game_events::entity_location(loc), seen_from, config());
		}
	}
}

void apply_shroud_changes(undo_stack& undos, display_interface* disp, const gamemap& map, unit_map& units,
	std::vector<team>& teams, int team_index, replay* record)
{
	if(team_index < 0 || static_cast<std::size_t>(team_index) >= teams.size()) {
		return;
	}
	team& t = teams[static_cast<std::size_t>(team_index)];
	if(!t.uses_shroud() && !t.uses_fog()) {
		return;
	}
	const auto delayed = [](const undo_entry& entry) {
		return !entry.cleared && !entry.is_recall() && !entry.is_recruit() && !entry.steps.empty();
	};
	const bool any_delayed = std::any_of(undos.begin(), undos.end(), delayed);
	if(record != nullptr && any_delayed) {
		// Before the walks: what their handlers record follows the update.
		record->add_shroud_update(team_index + 1);
	}
	// The side's own units, wherever they stand, are no sighting.
	std::set<map_location> known = any_delayed ? units_in_sight(units, t) : std::set<map_location>();
	for(auto it = units.begin(); any_delayed && it != units.end(); ++it) {
		if(it->second.side() == team_index + 1) {
			known.insert(it->first);
		}
	}
	// The walks that cleared nothing first: what they sight does not hang on
	// what re-walking the others clears, which a replay does not repeat.
	for(const bool sighting : {true, false}) {
		for(undo_entry& entry : undos) {
			if(entry.is_recall() || entry.is_recruit() || delayed(entry) != sighting) {
				continue;
			}
			INF_LOG(lg::log_domain_engine) << "Turning an undo...\n";
			std::set<map_location> sighted;
			std::set<map_location> stoned;
			unit& copy = entry.unit_after;
			at_full_moves(copy, [&] {
				for(const map_location& step : entry.steps) {
					const temp_unit_placement placed(units, step, copy);
					clear_shroud_unit(map, units, step, teams, team_index, sighting ? &known : nullptr,
						sighting ? &sighted : nullptr, sighting ? &stoned : nullptr);
					game_events::pump();
				}
			});
			if(sighted.empty() && stoned.empty()) {
				continue;
			}
			known.insert(sighted.begin(), sighted.end());
			known.insert(stoned.begin(), stoned.end());
			raise_sighted(sighted, stoned, entry.steps.back());
			game_events::pump();
			for(const map_location& loc : sighted) {
				const auto found = units.find(loc);
				if(found != units.end()) {
					t.see(static_cast<std::size_t>(found->second.side() - 1));
				}
			}
		}
	}
	// A live update that owes nothing is recorded nowhere: fogging the map
	// again there would cover what the walks uncovered, live only.
	const bool refog = record == nullptr || any_delayed;
	if(disp != nullptr) {
		disp->refresh_unit_reports();
		disp->refresh_status_reports();
		clear_shroud(disp, map, units, teams, team_index, refog);
		disp->rebuild_minimap();
		disp->invalidate_all();
	} else if(refog) {
		recalculate_fog(map, units, teams, team_index);
	}
}
