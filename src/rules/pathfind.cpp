#include "rules/pathfind.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "map/map.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <iostream>
#include <set>

namespace {

/** The side list's entry for a 1-based side number, or null beyond the list. */
const team* side_team(const std::vector<team>& teams, int side)
{
	if(side < 1 || static_cast<std::size_t>(side) > teams.size()) {
		return nullptr;
	}
	return &teams[static_cast<std::size_t>(side) - 1];
}

int clamp_to_int(std::int64_t v)
{
	return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

/** The search of the paths constructor: what every step of it reads. */
class route_finder
{
public:
	route_finder(const gamemap& map, const unit_map& units, const unit& u, const map_location& start,
		const std::vector<team>& teams, const team& current, bool force_ignore_zoc, bool allow_teleport,
		const team& viewing_team, bool see_all, bool ignore_units, paths::route_map& routes,
		std::vector<paths::shared_step>& steps, std::size_t& replacements)
		: map_(map)
		, units_(units)
		, unit_(u)
		, start_(start)
		, teams_(teams)
		, current_(current)
		, force_ignore_zoc_(force_ignore_zoc)
		, allow_teleport_(allow_teleport)
		, viewing_team_(viewing_team)
		, see_all_(see_all)
		, ignore_units_(ignore_units)
		, total_movement_(u.total_movement())
		, width_(map.width())
		, height_(map.height())
		, routes_(routes)
		, steps_(steps)
		, replacements_(replacements)
	{
		if(allow_teleport_) {
			collect_teleports();
		}
	}

	void run(int moves, int turns);
	/** Notes in @a record every fact of a hex the search asked, in table order. */
	void note_facts(reach_record& record) const;
	/** Whether every fact of @a record reads the same now (a finder that has not run). */
	bool same_facts(const reach_record& record);
	/** route_break for a finder that has not run, this turn's moves only. */
	std::size_t first_bad_step(const std::vector<map_location>& steps);

private:
	/** One hex being searched from; what the recursive form kept on the call stack. */
	struct frame
	{
		map_location loc;
		map_location adjacent[6];
		int moves;
		int turns;
		bool teleports;
		std::size_t next;
		/** The hex's entry in the routes. */
		paths::route* route;
	};

	/**
	 * What the search learns of a hex of the board, asked once however often
	 * the search comes back to it: the units and the terrain do not change
	 * while it runs.
	 */
	struct hex_facts
	{
		static constexpr signed char unknown = -1;
		int cost = 0;
		bool cost_known = false;
		/** Who stands there as the unit sees it: an occupant value. */
		signed char occupant = unknown;
		/** An enemy's zone of control stops the unit there. */
		signed char zoc = unknown;
		/** Some unit may stand there; false only where the board has none. */
		bool may_hold_unit = true;
		/** The hex's entry in the routes, once it has one. */
		paths::route* route = nullptr;
	};

	enum occupant_value : signed char
	{
		no_enemy = 0,
		enemy = 1,
		/** An enemy whose zone of control holds the unit. */
		zoc_enemy = 2
	};
	/** The occupant of @a loc, a hex of the board. */
	signed char occupant(const map_location& loc)
	{
		hex_facts& hex = facts(loc);
		if(hex.occupant == hex_facts::unknown) {
			return hex.may_hold_unit ? find_occupant(loc, hex) : (hex.occupant = no_enemy);
		}
		return hex.occupant;
	}
	/** The unit's movement cost of the terrain of @a loc, a hex of the board. */
	int terrain_cost(const map_location& loc);
	signed char find_occupant(const map_location& loc, hex_facts& hex);
	bool on_board(const map_location& loc) const
	{
		return loc.x >= 0 && loc.x < width_ && loc.y >= 0 && loc.y < height_;
	}
	/** enemy_zoc for the unit at @a loc, from the occupants of its neighbours. */
	bool in_enemy_zoc(const map_location& loc);

	/** Sizes the table to the hexes a search of @a moves now and @a turns more can reach, and their neighbours. */
	void size_table(int moves, int turns);
	hex_facts& facts(const map_location& loc)
	{
		const int x = loc.x - window_.x;
		const int y = loc.y - window_.y;
		if(x >= 0 && x < window_w_ && y >= 0 && y < window_h_) {
			return table_[static_cast<std::size_t>(x) * static_cast<std::size_t>(window_h_)
						  + static_cast<std::size_t>(y)];
		}
		return beyond_[loc];
	}

	bool sees_unit(const map_location& loc) const
	{
		return find_visible_unit(units_, loc, map_, teams_, viewing_team_, see_all_) != units_.end();
	}
	/** The villages a teleport leads to; the same from every village it starts on. */
	void collect_teleports();
	bool teleports_from(const map_location& loc, bool starting_pos) const;
	void push(const map_location& loc, int moves, int turns, bool starting_pos, paths::route* route);
	/** Tries the next candidate of the top frame; may push a frame for it. */
	void step();

	const gamemap& map_;
	const unit_map& units_;
	const unit& unit_;
	const map_location start_;
	const std::vector<team>& teams_;
	const team& current_;
	const bool force_ignore_zoc_;
	const bool allow_teleport_;
	const team& viewing_team_;
	const bool see_all_;
	const bool ignore_units_;
	const int total_movement_;
	const int width_;
	const int height_;
	paths::route_map& routes_;
	std::vector<paths::shared_step>& steps_;
	std::size_t& replacements_;
	/** The facts of the hexes the search may reach, x then y, from the window's corner. */
	map_location window_;
	int window_w_ = 0;
	int window_h_ = 0;
	std::vector<hex_facts> table_;
	/** Those of hexes outside the window (only where a step costs less than 1). */
	std::map<map_location, hex_facts> beyond_;
	std::vector<map_location> teleports_;
	std::vector<frame> stack_;
	/** The unit's costs of the terrains met so far: few on a board. */
	std::vector<std::pair<t_translation::terrain_code, int>> costs_;
};

int route_finder::terrain_cost(const map_location& loc)
{
	const t_translation::terrain_code t = map_.get_terrain(loc);
	for(const auto& known : costs_) {
		if(known.first.base == t.base && known.first.overlay == t.overlay) {
			return known.second;
		}
	}
	const int cost = unit_.movement_cost(t);
	if(costs_.size() < 16) {
		costs_.emplace_back(t, cost);
	}
	return cost;
}

void route_finder::collect_teleports()
{
	const bool hide_fogged = !see_all_ && viewing_team_.is_enemy(unit_.side());
	for(const map_location& v : current_.villages()) {
		if(hide_fogged && viewing_team_.fogged(v)) {
			continue;
		}
		if(!ignore_units_ && sees_unit(v)) {
			continue;
		}
		teleports_.push_back(v);
	}
}

bool route_finder::teleports_from(const map_location& loc, bool starting_pos) const
{
	return allow_teleport_ && map_.on_board(loc) && map_.is_village(loc) && current_.owns_village(loc)
		   && (starting_pos || ignore_units_ || !sees_unit(loc));
}

void route_finder::push(const map_location& loc, int moves, int turns, bool starting_pos, paths::route* route)
{
	frame f;
	f.route = route;
	f.loc = loc;
	hex_neighbours(loc, f.adjacent);
	f.moves = moves;
	f.turns = turns;
	f.teleports = teleports_from(loc, starting_pos);
	f.next = 0;
	stack_.push_back(f);
}

void route_finder::size_table(int moves, int turns)
{
	// Every step costs at least 1, so the reach lies within this many steps;
	// a teleport may lead anywhere.
	const std::int64_t reach = std::int64_t{std::max(moves, 0)}
							   + std::int64_t{std::max(turns, 0)} * std::int64_t{std::max(total_movement_, 0)};
	int x0 = 0, y0 = 0, x1 = map_.width(), y1 = map_.height();
	if(teleports_.empty() && reach < std::max(map_.width(), map_.height())) {
		const int r = static_cast<int>(reach);
		// Down a column a step moves one row; across, half a row each way.
		x0 = std::max(x0, start_.x - r - 1);
		x1 = std::min(x1, start_.x + r + 2);
		y0 = std::max(y0, start_.y - r - 2);
		y1 = std::min(y1, start_.y + r + 3);
	}
	window_ = map_location(x0, y0);
	window_w_ = std::max(x1 - x0, 0);
	window_h_ = std::max(y1 - y0, 0);
	hex_facts empty;
	empty.may_hold_unit = false;
	table_.assign(static_cast<std::size_t>(window_w_) * static_cast<std::size_t>(window_h_), empty);
	// The units of the window only, a column at a time: on a crowded board
	// a search of a few hexes does not walk every unit.
	for(int x = 0; x < window_w_; ++x) {
		const map_location top(window_.x + x, window_.y);
		for(auto it = units_.lower_bound(top); it != units_.end() && it->first.x == top.x; ++it) {
			const int y = it->first.y - window_.y;
			if(y >= window_h_) {
				break;
			}
			table_[static_cast<std::size_t>(x) * static_cast<std::size_t>(window_h_) + static_cast<std::size_t>(y)]
				.may_hold_unit = true;
		}
	}
}

signed char route_finder::find_occupant(const map_location& loc, hex_facts& hex)
{
	const auto other = find_visible_unit(units_, loc, map_, teams_, viewing_team_, see_all_);
	hex.occupant = no_enemy;
	if(other != units_.end() && current_.is_enemy(other->second.side())) {
		hex.occupant = other->second.side() != unit_.side() && other->second.emits_zoc() ? zoc_enemy : enemy;
	}
	return hex.occupant;
}

bool route_finder::in_enemy_zoc(const map_location& loc)
{
	const int x = loc.x - window_.x;
	const int y = loc.y - window_.y;
	if(x >= 1 && x + 1 < window_w_ && y >= 1 && y + 1 < window_h_) {
		// Inside the window's edge every neighbour is a hex of the table (and of
		// the board): asked in hex_neighbours' order, as below.
		const int odd = loc.x & 1;
		const int even = 1 - odd;
		const std::ptrdiff_t h = window_h_;
		const std::ptrdiff_t at = x * h + y;
		const std::ptrdiff_t offsets[6] = {-1, h - even, h + odd, 1, -h + odd, -h - even};
		const int dy[6] = {-1, -even, odd, 1, odd, -even};
		const int dx[6] = {0, 1, 1, 0, -1, -1};
		for(int i = 0; i < 6; ++i) {
			hex_facts& n = table_[static_cast<std::size_t>(at + offsets[i])];
			signed char o = n.occupant;
			if(o == hex_facts::unknown) {
				o = n.may_hold_unit ? find_occupant(map_location(loc.x + dx[i], loc.y + dy[i]), n)
									: (n.occupant = no_enemy);
			}
			if(o == zoc_enemy) {
				return true;
			}
		}
		return false;
	}
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(const map_location& n : adj) {
		if(!on_board(n)) {
			// Off the board the unit lookup needs no fog test; asked as enemy_zoc asks.
			const auto it = find_visible_unit(units_, n, map_, teams_, viewing_team_, see_all_);
			if(it != units_.end() && it->second.side() != unit_.side() && current_.is_enemy(it->second.side())
				&& it->second.emits_zoc()) {
				return true;
			}
		} else if(occupant(n) == zoc_enemy) {
			return true;
		}
	}
	return false;
}

void route_finder::run(int moves, int turns)
{
	size_table(moves, turns);
	// Depth-first in candidate order, with an explicit stack: a large movement
	// makes the search as deep as the map has hexes.
	push(start_, moves, turns, true, &routes_[start_]);
	while(!stack_.empty()) {
		step();
	}
}

void route_finder::note_facts(reach_record& record) const
{
	const auto note = [&record](const map_location& loc, const hex_facts& hex) {
		if(hex.cost_known || hex.occupant != hex_facts::unknown || hex.zoc != hex_facts::unknown) {
			reach_record::hex_fact f;
			f.loc = loc;
			f.cost = hex.cost_known ? hex.cost : reach_record::unknown_cost;
			f.occupant = hex.occupant;
			f.zoc = hex.zoc;
			record.facts.push_back(f);
		}
	};
	for(int x = 0; x < window_w_; ++x) {
		for(int y = 0; y < window_h_; ++y) {
			note(map_location(window_.x + x, window_.y + y),
				table_[static_cast<std::size_t>(x) * static_cast<std::size_t>(window_h_)
					   + static_cast<std::size_t>(y)]);
		}
	}
	for(const auto& entry : beyond_) {
		note(entry.first, entry.second);
	}
}

bool route_finder::same_facts(const reach_record& record)
{
	size_table(record.moves, record.turns);
	for(const reach_record::hex_fact& f : record.facts) {
		if(f.cost != reach_record::unknown_cost && terrain_cost(f.loc) != f.cost) {
			return false;
		}
		if(f.occupant != hex_facts::unknown && occupant(f.loc) != f.occupant) {
			return false;
		}
		if(f.zoc != hex_facts::unknown
			&& (in_enemy_zoc(f.loc) && !unit_.has_active_ability("skirmisher", f.loc) ? 1 : 0) != f.zoc) {
			return false;
		}
	}
	return true;
}

std::size_t route_finder::first_bad_step(const std::vector<map_location>& steps)
{
	int moves = unit_.movement_left();
	size_table(moves, 0);
	std::set<map_location> walked{start_};
	// Each step is one the search would take (the same facts, the same
	// tests), so a route passes exactly when the search could have found it.
	for(std::size_t i = 1; i < steps.size(); ++i) {
		const map_location& c = steps[i];
		const map_location& previous = steps[i - 1];
		if(!on_board(c) || !walked.insert(c).second || (i > 1 && moves <= 0)) {
			return i;
		}
		if(!hexes_adjacent(previous, c)) {
			if(!teleports_from(previous, i == 1)
				|| std::find(teleports_.begin(), teleports_.end(), c) == teleports_.end()) {
				return i;
			}
		}
		hex_facts& hex = facts(c);
		if(!hex.cost_known) {
			hex.cost = terrain_cost(c);
			hex.cost_known = true;
		}
		if(hex.cost > moves || (!ignore_units_ && occupant(c) != no_enemy)) {
			return i;
		}
		moves -= hex.cost;
		if(!ignore_units_ && !force_ignore_zoc_ && moves > 0) {
			if(hex.zoc == hex_facts::unknown) {
				hex.zoc = in_enemy_zoc(c) && !unit_.has_active_ability("skirmisher", c) ? 1 : 0;
			}
			if(hex.zoc != 0) {
				moves = 0;
			}
		}
	}
	return steps.size();
}

void route_finder::step()
{
	frame& f = stack_.back();
	const std::size_t count = 6 + (f.teleports ? teleports_.size() : 0);
	if(f.next >= count) {
		stack_.pop_back();
		return;
	}
	const std::size_t i = f.next++;
	const map_location c = i < 6 ? f.adjacent[i] : teleports_[i - 6];
	const int moves = f.moves;
	const int turns = f.turns;

	// The unit's own hex keeps the entry it starts with: coming back to it with
	// further turns would score turns the unit never spent there.
	if(c == start_ || !on_board(c)) {
		return;
	}
	hex_facts& hex = facts(c);
	if(!hex.cost_known) {
		hex.cost = terrain_cost(c);
		hex.cost_known = true;
	}
	const int cost = hex.cost;
	int new_moves;
	int new_turns = turns;
	if(cost <= moves) {
		new_moves = moves - cost;
	} else {
		if(turns < 1 || cost > total_movement_) {
			return;
		}
		new_turns = turns - 1;
		new_moves = total_movement_ - cost;
	}
	const std::int64_t turn_part = static_cast<std::int64_t>(new_turns) * total_movement_;
	const std::int64_t old = hex.route == nullptr ? -1 : hex.route->move_left;
	if(old >= turn_part + new_moves) {
		return;
	}
	if(!ignore_units_) {
		if(occupant(c) != no_enemy) {
			return;
		}
		if(!force_ignore_zoc_ && new_moves > 0) {
			if(hex.zoc == hex_facts::unknown) {
				hex.zoc = in_enemy_zoc(c) && !unit_.has_active_ability("skirmisher", c) ? 1 : 0;
			}
			if(hex.zoc != 0) {
				if(old >= turn_part) {
					return;
				}
				new_moves = 0;
			}
		}
	}

	// The route to c is the one to loc and one step more: it shares loc's
	// steps as they are now, and a better route to loc later leaves them be.
	const std::uint32_t last = static_cast<std::uint32_t>(steps_.size());
	steps_.push_back({c, f.route->last});
	if(hex.route != nullptr) {
		++replacements_;
	} else {
		hex.route = &routes_[c];
	}
	hex.route->last = last;
	hex.route->move_left = clamp_to_int(turn_part + new_moves);
	if(hex.route->move_left > 0) {
		push(c, new_moves, new_turns, false, hex.route);
	}
}

bool find_vacant(const gamemap& map, const unit_map& units, const map_location& loc, int depth, vacancy_kind vacancy,
	std::set<map_location>& visited, map_location& found)
{
	if(!visited.insert(loc).second) {
		return false;
	}
	if(map.on_board(loc) && units.find(loc) == units.end() && (vacancy == vacancy_any || map.is_castle(loc))) {
		found = loc;
		return true;
	}
	if(depth == 0) {
		return false;
	}
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(const map_location& n : adj) {
		if(!map.on_board(n) || (vacancy == vacancy_castle && !map.is_castle(n))) {
			continue;
		}
		if(find_vacant(map, units, n, depth - 1, vacancy, visited, found)) {
			return true;
		}
	}
	return false;
}

} // namespace

namespace {

/** The search of the paths constructor into @a p, noting what it read in @a record when not null. */
void search_reach(paths& p, const gamemap& map, const unit_map& units, const map_location& loc,
	const std::vector<team>& teams, bool force_ignore_zoc, bool allow_teleport, const team& viewing_team,
	int additional_turns, bool see_all, bool ignore_units, reach_record* record)
{
	const auto it = units.find(loc);
	if(it == units.end()) {
		std::cerr << "unit not found\n";
		return;
	}
	const unit& u = it->second;
	const team* current = side_team(teams, u.side());
	if(current == nullptr) {
		return;
	}
	paths::route& own = p.routes[loc];
	own.move_left = u.movement_left();
	own.last = 0;
	p.shared_steps.push_back({loc, paths::no_step});
	route_finder finder(map, units, u, loc, teams, *current, force_ignore_zoc, allow_teleport, viewing_team, see_all,
		ignore_units, p.routes, p.shared_steps, p.replacements);
	finder.run(u.movement_left(), additional_turns);
	if(record != nullptr && !allow_teleport) {
		record->noted = true;
		record->map = &map;
		record->map_width = map.width();
		record->map_height = map.height();
		record->viewing_team = &viewing_team;
		record->start = loc;
		record->side = u.side();
		record->moves = u.movement_left();
		record->turns = additional_turns;
		record->total_movement = u.total_movement();
		record->force_ignore_zoc = force_ignore_zoc;
		record->see_all = see_all;
		record->ignore_units = ignore_units;
		finder.note_facts(*record);
	}
}

} // namespace

paths::paths(const gamemap& map, const unit_map& units, const map_location& loc, const std::vector<team>& teams,
	bool force_ignore_zoc, bool allow_teleport, const team& viewing_team, int additional_turns, bool see_all,
	bool ignore_units)
{
	search_reach(*this, map, units, loc, teams, force_ignore_zoc, allow_teleport, viewing_team, additional_turns,
		see_all, ignore_units, nullptr);
}

paths noted_reach(const gamemap& map, const unit_map& units, const map_location& loc, const std::vector<team>& teams,
	bool force_ignore_zoc, const team& viewing_team, int additional_turns, bool see_all, reach_record& record)
{
	record = reach_record();
	paths p;
	search_reach(p, map, units, loc, teams, force_ignore_zoc, false, viewing_team, additional_turns, see_all, false,
		&record);
	return p;
}

bool reach_unchanged(const reach_record& record, const gamemap& map, const unit_map& units, const map_location& loc,
	const std::vector<team>& teams, bool force_ignore_zoc, const team& viewing_team, int additional_turns, bool see_all)
{
	if(!record.noted || record.map != &map || record.map_width != map.width() || record.map_height != map.height()
		|| record.viewing_team != &viewing_team || record.start != loc || record.turns != additional_turns
		|| record.force_ignore_zoc != force_ignore_zoc || record.see_all != see_all || record.ignore_units) {
		return false;
	}
	const auto it = units.find(loc);
	if(it == units.end()) {
		return false;
	}
	const unit& u = it->second;
	const team* current = side_team(teams, u.side());
	if(current == nullptr || u.side() != record.side || u.movement_left() != record.moves
		|| u.total_movement() != record.total_movement) {
		return false;
	}
	paths::route_map routes;
	std::vector<paths::shared_step> steps;
	std::size_t replacements = 0;
	route_finder finder(map, units, u, loc, teams, *current, force_ignore_zoc, false, viewing_team, see_all, false,
		routes, steps, replacements);
	return finder.same_facts(record);
}

std::size_t route_break(const gamemap& map, const unit_map& units, const std::vector<team>& teams,
	const std::vector<map_location>& steps, bool allow_teleport, const team& viewing_team)
{
	const auto it = steps.empty() ? units.end() : units.find(steps.front());
	if(it == units.end()) {
		return 0;
	}
	const team* current = side_team(teams, it->second.side());
	if(current == nullptr || steps.size() < 2) {
		return steps.size() < 2 ? 1 : 0;
	}
	paths::route_map routes;
	std::vector<paths::shared_step> shared;
	std::size_t replacements = 0;
	route_finder finder(map, units, it->second, steps.front(), teams, *current, false, allow_teleport, viewing_team,
		false, false, routes, shared, replacements);
	return finder.first_bad_step(steps);
}

std::vector<map_location> paths::steps_to(const map_location& dst) const
{
	const auto it = routes.find(dst);
	if(it == routes.end()) {
		return std::vector<map_location>();
	}
	const route& r = it->second;
	if(!r.steps.empty() || r.last >= shared_steps.size()) {
		return r.steps;
	}
	std::vector<map_location> res;
	for(std::uint32_t i = shared_steps[r.last].previous; i < shared_steps.size() && res.size() < shared_steps.size();
		i = shared_steps[i].previous) {
		res.push_back(shared_steps[i].loc);
	}
	std::reverse(res.begin(), res.end());
	return res;
}

map_location find_vacant_tile(const gamemap& map, const unit_map& units, const map_location& loc, vacancy_kind vacancy)
{
	// A hex first met along a long branch is not searched again from a shorter
	// one in the same depth; the next depth starts afresh.
	for(int depth = 1; depth < 50; ++depth) {
		std::set<map_location> visited;
		map_location found;
		if(find_vacant(map, units, loc, depth, vacancy, visited, found) && map.on_board(found)) {
			return found;
		}
	}
	return map_location();
}

bool enemy_zoc(const gamemap& map, const unit_map& units, const std::vector<team>& teams, const map_location& loc,
	const team& viewing_team, int side, bool see_all)
{
	const team* own = side_team(teams, side);
	if(own == nullptr) {
		return false;
	}
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(const map_location& n : adj) {
		const auto it = find_visible_unit(units, n, map, teams, viewing_team, see_all);
		if(it == units.end()) {
			continue;
		}
		const unit& other = it->second;
		if(other.side() != side && own->is_enemy(other.side()) && other.emits_zoc()) {
			return true;
		}
	}
	return false;
}

int route_turns_to_complete(const unit& u, paths::route& rt, const team& viewing_team, const unit_map& units,
	const std::vector<team>& teams, const gamemap& map)
{
	if(rt.steps.empty()) {
		return 0;
	}
	const team* own = side_team(teams, u.side());
	int movement = u.movement_left();
	int turns = 0;
	bool zoc = false;
	for(std::size_t i = 0; i < rt.steps.size(); ++i) {
		const map_location& here = rt.steps[i];
		const bool last_step = i + 1 == rt.steps.size();
		int move_cost = 0;
		if(!last_step) {
			// A route from a replay may leave the map: it cannot be walked.
			if(!map.on_board(rt.steps[i + 1])) {
				return -1;
			}
			move_cost = u.movement_cost(map.get_terrain(rt.steps[i + 1]));
		}
		if(last_step || zoc || move_cost > movement) {
			// A unit without a side of the list captures nothing.
			const bool capture =
				own != nullptr && map.on_board(here) && map.is_village(here)
				&& (!own->owns_village(here) || (viewing_team.is_enemy(u.side()) && viewing_team.fogged(here)));
			++turns;
			paths::route::waypoint& w = rt.turn_waypoints[here];
			w.turns = turns;
			w.zoc = zoc;
			w.capture = capture;
			w.invisible = u.invisible_at(here, units, teams, false);
			if(last_step) {
				return turns;
			}
			movement = u.total_movement();
			if(move_cost > movement) {
				return -1;
			}
		}
		if(enemy_zoc(map, units, teams, rt.steps[i + 1], viewing_team, u.side(), false)
			&& !u.has_active_ability("skirmisher", rt.steps[i + 1])) {
			zoc = true;
			movement = 0;
		} else {
			zoc = false;
			movement -= move_cost;
		}
	}
	return turns;
}

shortest_path_calculator::shortest_path_calculator(const unit& u, const team& t, const unit_map& units,
	const std::vector<team>& teams, const gamemap& map)
	: unit_(u)
	, viewing_team_(t)
	, units_(units)
	, teams_(teams)
	, map_(map)
	, movement_left_(u.movement_left())
	, total_movement_(u.total_movement())
{
}

double shortest_path_calculator::cost(const map_location& /*src*/, const map_location& loc, const double so_far,
	const bool is_dst) const
{
	assert(map_.on_board(loc));
	if(!map_.on_board(loc) || viewing_team_.shrouded(loc)) {
		return getNoPathValue();
	}
	const int base_cost = unit_.movement_cost(map_.get_terrain(loc));
	VALIDATE(base_cost >= 1, _("Terrain with a movement cost less than 1 encountered."));
	if(base_cost > total_movement_) {
		return getNoPathValue();
	}
	const team* own = side_team(teams_, unit_.side());
	const auto other = find_visible_unit(units_, loc, map_, teams_, viewing_team_, false);
	if(other != units_.end() && own != nullptr && own->is_enemy(other->second.side())) {
		return getNoPathValue();
	}
	std::int64_t remaining = movement_left_ - static_cast<std::int64_t>(so_far);
	if(remaining < 0) {
		// An exact multiple of the total leaves a whole turn.
		remaining = total_movement_ - ((-remaining) % total_movement_);
	}
	const std::int64_t waste = remaining < base_cost ? remaining : 0;
	if(is_dst) {
		return static_cast<double>(waste + base_cost);
	}
	if(enemy_zoc(map_, units_, teams_, loc, viewing_team_, unit_.side(), false)
		&& !unit_.has_active_ability("skirmisher", loc)) {
		return static_cast<double>(waste + total_movement_);
	}
	return static_cast<double>(waste + base_cost);
}

emergency_path_calculator::emergency_path_calculator(const unit& u, const gamemap& map) : unit_(u), map_(map) {}

double emergency_path_calculator::cost(const map_location& /*src*/, const map_location& loc, const double /*so_far*/,
	const bool /*is_dst*/) const
{
	assert(map_.on_board(loc));
	return static_cast<double>(unit_.movement_cost(map_.get_terrain(loc)));
}
