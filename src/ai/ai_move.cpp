#include "ai/ai_move.hpp"

#include "ai/ai.hpp"
#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "rules/pathfind.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <utility>

#define LOG_AI INF_LOG(lg::log_domain_ai)

move_cost_calculator::move_cost_calculator(const unit& u, const gamemap& map, const game_data& /*data*/,
	const unit_map& units, const map_location& /*loc*/, const ai_interface::move_map& /*dstsrc*/,
	const ai_interface::move_map& enemy_dstsrc)
	: unit_(u)
	, map_(map)
	, units_(units)
	, avoid_enemies_(u.type() != nullptr && u.type()->usage() == "scout")
	, width_(std::max(map.width(), 0))
	, height_(std::max(map.height(), 0))
	, occupied_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), false)
	, costs_(occupied_.size(), -1.0)
{
	for(auto i = units_.begin(); i != units_.end(); ++i) {
		if(i->first.valid(width_, height_)) {
			occupied_[index(i->first)] = true;
		}
	}
	if(avoid_enemies_) {
		enemies_.assign(occupied_.size(), 0);
		for(const auto& e : enemy_dstsrc) {
			if(e.first.valid(width_, height_)) {
				++enemies_[index(e.first)];
			}
		}
	}
}

double move_cost_calculator::cost(const map_location& /*src*/, const map_location& loc, const double /*so_far*/,
	const bool /*is_dst*/) const
{
	// One unsigned comparison per axis: a negative coordinate wraps beyond the size.
	const bool inside = static_cast<unsigned>(loc.x) < static_cast<unsigned>(width_)
						&& static_cast<unsigned>(loc.y) < static_cast<unsigned>(height_);
	if(inside) {
		const double known = costs_[index(loc)];
		if(known >= 0.0) {
			return known;
		}
	}
	double res = unit_.movement_cost(map_.get_terrain(loc));
	if(inside) {
		if(avoid_enemies_) {
			res *= 1.0 + static_cast<double>(enemies_[index(loc)]);
		}
		if(occupied_[index(loc)]) {
			res *= 4.0;
		}
	}
	VALIDATE(res > 0, _("Movement cost is 0, probably a terrain with movement cost of 0."));
	if(inside) {
		costs_[index(loc)] = res;
	}
	return res;
}

// The healing, retreat, target and group phases live in ai_retreat.cpp,
// ai_targets.cpp and ai_group.cpp.

namespace {

/** A search limit within what the A* search accepts: @a cap for anything not below it (and for NaN). */
double stop_limit(double value, double cap)
{
	return value < cap ? value : cap;
}

bool is_scout(const unit& u)
{
	return u.type() != nullptr && u.type()->usage() == "scout";
}

const int no_route = 42424242;

/**
 * The cheapest route costs between one hex and every hex of the grid, for
 * costs that depend on the hex entered alone (move_cost_calculator's): from
 * the hex, or with @a toward, to it. Costs of @a limit or more are not
 * followed and read as infinite. The A* search finds the same costs (its
 * estimate never overrates a step), so a field answers what its move_left
 * would be without searching; the route itself still needs the search.
 */
class cost_field
{
public:
	cost_field(const map_location& hex, const cost_calculator& calc, std::size_t width, std::size_t height,
		double limit, bool toward)
		: hex_(hex), width_(width), height_(height), costs_(width * height, HUGE_VAL)
	{
		if(!on_grid(hex)) {
			return;
		}
		// The cost of entering a hex, asked once per hex (the costs depend on
		// it alone): negative until asked.
		std::vector<double> entering(costs_.size(), -1.0);
		const auto entry_cost = [&](std::size_t i) {
			double& c = entering[i];
			if(c < 0.0) {
				const map_location l(static_cast<int>(i / height_), static_cast<int>(i % height_));
				c = calc.cost(l, l, 0.0, false);
			}
			return c;
		};
		using entry = std::pair<double, std::size_t>;
		std::vector<entry> heap;
		heap.reserve(costs_.size());
		const std::greater<entry> later;
		costs_[index(hex)] = 0.0;
		heap.emplace_back(0.0, index(hex));
		while(!heap.empty()) {
			std::pop_heap(heap.begin(), heap.end(), later);
			const entry top = heap.back();
			heap.pop_back();
			if(top.first > costs_[top.second]) {
				continue;
			}
			const map_location here(static_cast<int>(top.second / height_), static_cast<int>(top.second % height_));
			const double here_cost = toward ? entry_cost(top.second) : 0.0;
			map_location adj[6];
			hex_neighbours(here, adj);
			for(const map_location& next : adj) {
				if(!on_grid(next)) {
					continue;
				}
				const std::size_t at = index(next);
				const double step = toward ? here_cost : entry_cost(at);
				const double total = top.first + step;
				double& known = costs_[at];
				if(total < known && total < limit) {
					known = total;
					heap.emplace_back(total, at);
					std::push_heap(heap.begin(), heap.end(), later);
				}
			}
		}
	}

	bool on_grid(const map_location& l) const
	{
		// A negative coordinate converts to a size beyond the grid.
		return static_cast<std::size_t>(l.x) < width_ && static_cast<std::size_t>(l.y) < height_;
	}

	/**
	 * a_star_search's move_left for the route between @a src and @a dst, one of
	 * them the field's hex, given up at @a stop, priced by @a calc (whose costs
	 * the field's are).
	 */
	int move_left(const map_location& src, const map_location& dst, double stop, const cost_calculator& calc) const
	{
		if(!on_grid(src) || !on_grid(dst) || !(calc.cost(src, dst, 0.0, true) < stop)) {
			return no_route;
		}
		const double cost = costs_[index(src == hex_ ? dst : src)];
		return cost < stop ? static_cast<int>(cost) : no_route;
	}

private:
	std::size_t index(const map_location& l) const
	{
		return static_cast<std::size_t>(l.x) * height_ + static_cast<std::size_t>(l.y);
	}

	map_location hex_;
	std::size_t width_;
	std::size_t height_;
	std::vector<double> costs_;
};

/**
 * The distinct terrains of the grid of @a map, sorted. A map has few: each
 * hex's is looked for among those found, unless they grow many.
 */
std::vector<t_translation::terrain_code> grid_terrains(const gamemap& map)
{
	std::vector<t_translation::terrain_code> out;
	bool few = true;
	for(int x = 0; x < map.width(); ++x) {
		for(int y = 0; y < map.height(); ++y) {
			const t_translation::terrain_code t = map.get_terrain(map_location(x, y));
			if(!few || std::find(out.begin(), out.end(), t) == out.end()) {
				out.push_back(t);
				few = few && out.size() < 64;
			}
		}
	}
	std::sort(out.begin(), out.end());
	out.erase(std::unique(out.begin(), out.end()), out.end());
	return out;
}

/**
 * What decides the step costs of @a u on a grid of @a terrains, the other
 * units and the enemies' reach being the same for all: whether it is a
 * scout, and its cost on each terrain. Empty where a cost is 0 or less: the
 * calculator refuses such a terrain when a search meets it, so only a search
 * may look there.
 */
std::vector<int> cost_key(const unit& u, const std::vector<t_translation::terrain_code>& terrains)
{
	std::vector<int> key{is_scout(u) ? 1 : 0};
	for(const t_translation::terrain_code& t : terrains) {
		const int cost = u.movement_cost(t);
		if(cost <= 0) {
			return {};
		}
		key.push_back(cost);
	}
	return key;
}

} // namespace

void ai::positions_near_target(const move_map& srcdst, const location& unit_loc, const location& target_loc,
	std::vector<location>& out)
{
	const auto u = units_.find(unit_loc);
	if(u == units_.end()) {
		return;
	}
	const int full = u->second.total_movement();
	const shortest_path_calculator calc(u->second, current_team(), units_, teams_, map_);
	const auto range = srcdst.equal_range(unit_loc);
	for(auto i = range.first; i != range.second; ++i) {
		if(hex_distance(i->second, target_loc) > static_cast<unsigned>(std::max(full, 0))) {
			continue;
		}
		const paths::route route = a_star_search(i->second, target_loc, stop_limit(full, calc.getNoPathValue()), &calc,
			static_cast<std::size_t>(map_.width()), static_cast<std::size_t>(map_.height()));
		if(!route.steps.empty()) {
			out.push_back(i->second);
		}
	}
}

std::pair<ai::location, ai::location> ai::choose_move(std::vector<target>& targets, const move_map& srcdst,
	const move_map& dstsrc, const move_map& enemy_dstsrc)
{
	LOG_SCOPE(lg::log_domain_ai, "choosing move");
	raise_user_interact();
	const config& params = current_parameters();
	const std::size_t width = static_cast<std::size_t>(map_.width());
	const std::size_t height = static_cast<std::size_t>(map_.height());

	unit_map::iterator u = units_.begin();
	for(; u != units_.end(); ++u) {
		if(u->second.side() == team_num_ && !u->second.can_recruit() && u->second.movement_left() > 0
			&& !u->second.is_stoned()) {
			break;
		}
	}
	if(u == units_.end()) {
		LOG_AI << "no eligible units found\n";
		return std::make_pair(location(), location());
	}
	if(utils::parse_bool(u->second.get_state("guardian"), false)) {
		LOG_AI << u->second.type_id() << " is guardian, staying still\n";
		return std::make_pair(u->first, u->first);
	}

	// The rating of a route costing @a move_left, before a scout's threats; a
	// support target beyond two moves is worth nothing.
	auto cost_rating = [&](const unit& mover, const target& t, int move_left) {
		double rating = t.value / std::max(1, move_left);
		if(t.type == target::support) {
			rating = move_left > mover.movement_left() * 2 ? 0.0 : rating * 10.0;
		}
		return rating;
	};

	// Rates the route of @a mover to @a t.
	auto rate = [&](const unit& mover, const target& t, const paths::route& route) {
		double rating = cost_rating(mover, t, route.move_left);
		if(is_scout(mover)) {
			std::set<location> threats;
			collect_threats_near_path(route.steps, enemy_dstsrc, threats);
			if(threats.size() <= 1) {
				rating *= 100.0;
			} else {
				rating /= static_cast<double>(threats.size());
			}
		}
		return rating;
	};

	// Every step costs at least 1, so a route is never cheaper than the hex
	// distance: a target whose rating could not beat the best even then needs
	// no search. Infinity where no such bound holds (values below 0, NaN).
	auto rating_bound = [&](const unit& mover, const location& from, const target& t, int village_factor) {
		if(!(t.value > 0.0)) {
			return HUGE_VAL;
		}
		double bound = t.value / std::max(1u, hex_distance(from, t.loc));
		if(t.type == target::support) {
			bound *= 10.0;
		}
		if(is_scout(mover)) {
			bound *= 100.0;
			if(t.type == target::village) {
				bound *= std::max(1, village_factor);
			}
		}
		return bound;
	};

	// The rating from the route's cost alone: exact but for a scout, whose
	// threats on the way can only lower it from the bound given here (infinity
	// where no bound holds). A route holds both its ends, so the threats near
	// them are a part of the route's.
	std::vector<location> ends(2);
	std::set<location> end_threats;
	auto cost_rating_bound = [&](const unit& mover, const location& from, const target& t, int move_left,
								 int village_factor) {
		const double rating = cost_rating(mover, t, move_left);
		if(!is_scout(mover)) {
			return rating;
		}
		if(!(t.value > 0.0)) {
			return HUGE_VAL;
		}
		double threat_factor = 100.0;
		if(move_left != no_route) {
			ends[0] = from;
			ends[1] = t.loc;
			end_threats.clear();
			collect_threats_near_path(ends, enemy_dstsrc, end_threats);
			if(end_threats.size() > 1) {
				threat_factor = 1.0 / static_cast<double>(end_threats.size());
			}
		}
		return rating * threat_factor * (t.type == target::village ? std::max(1, village_factor) : 1);
	};

	// A target whose rating cannot beat the best is not searched: the cheapest
	// costs from the unit to every hex, or to the target from every hex (one
	// field for all units that pay alike), tell its rating without a route.
	const std::vector<t_translation::terrain_code> terrains = grid_terrains(map_);

	const std::set<location>& avoided = avoided_locations();
	const int scout_village_factor = lexical_cast_default<int>(params["scout_village_targetting"].str(), 3);
	double best_rating = 0.1;
	std::vector<target>::iterator best_target = targets.end();
	paths::route best_route;
	// A best rating read from a field: its route is searched once the best is
	// known, with the limit the search would have had then (which decides the
	// route among equally cheap ones).
	bool route_pending = false;
	double pending_stop = 0.0;
	{
		const move_cost_calculator calc(u->second, map_, gameinfo_, units_, u->first, dstsrc, enemy_dstsrc);
		const bool fielded = !cost_key(u->second, terrains).empty();
		std::unique_ptr<cost_field> from_unit;
		for(auto t = targets.begin(); t != targets.end(); ++t) {
			if(avoided.count(t->loc) != 0) {
				continue;
			}
			raise_user_interact();
			if(best_target != targets.end()
				&& rating_bound(u->second, u->first, *t, scout_village_factor) <= best_rating) {
				continue;
			}
			const double stop = stop_limit(t->value / best_rating, 500.0);
			if(fielded) {
				if(from_unit == nullptr) {
					from_unit = std::make_unique<cost_field>(u->first, calc, width, height, 500.0, false);
				}
				const int left = from_unit->move_left(u->first, t->loc, stop, calc);
				if(!is_scout(u->second)) {
					const double rating = cost_rating(u->second, *t, left);
					LOG_AI << t->value << "/" << left << " = " << rating << "\n";
					if(best_target == targets.end() || rating > best_rating) {
						best_rating = rating != 0.0 ? rating : 1e-09;
						best_target = t;
						route_pending = true;
						pending_stop = stop;
					}
					continue;
				}
				if(best_target != targets.end()
					&& cost_rating_bound(u->second, u->first, *t, left, scout_village_factor) <= best_rating) {
					continue;
				}
			}
			paths::route route = a_star_search(u->first, t->loc, stop, &calc, width, height);
			double rating = rate(u->second, *t, route);
			if(is_scout(u->second) && t->type == target::village) {
				rating *= scout_village_factor;
			}
			LOG_AI << t->value << "/" << route.move_left << " = " << rating << "\n";
			if(best_target == targets.end() || rating > best_rating) {
				best_rating = rating != 0.0 ? rating : 1e-09;
				best_target = t;
				best_route = std::move(route);
				route_pending = false;
			}
		}
	}

	LOG_AI << "chose target...\n";
	if(best_target == targets.end()) {
		LOG_AI << "no eligible targets found\n";
		return std::make_pair(location(), location());
	}

	unit_map::iterator best = u;
	if(!utils::parse_bool(params["simple_targetting"].str(), false)) {
		LOG_AI << "complex targetting...\n";
		// Per way of paying: the costs of its first unit, and the field toward the target.
		struct toward_target
		{
			move_cost_calculator calc;
			cost_field field;
		};
		std::map<std::vector<int>, std::unique_ptr<toward_target>> fields;
		auto other = u;
		for(++other; other != units_.end(); ++other) {
			const unit& o = other->second;
			if(o.side() != team_num_ || o.can_recruit() || o.movement_left() <= 0 || o.is_stoned()
				|| utils::parse_bool(o.get_state("guardian"), false)) {
				continue;
			}
			raise_user_interact();
			if(rating_bound(o, other->first, *best_target, 1) <= best_rating) {
				continue;
			}
			const double stop = stop_limit(best_target->value / best_rating, 100.0);
			std::vector<int> key = cost_key(o, terrains);
			if(!key.empty()) {
				std::unique_ptr<toward_target>& known = fields[std::move(key)];
				if(known == nullptr) {
					const move_cost_calculator first(o, map_, gameinfo_, units_, other->first, dstsrc, enemy_dstsrc);
					known.reset(
						new toward_target{first, cost_field(best_target->loc, first, width, height, 100.0, true)});
				}
				const int left = known->field.move_left(other->first, best_target->loc, stop, known->calc);
				if(!is_scout(o)) {
					const double rating = cost_rating(o, *best_target, left);
					if(rating > best_rating) {
						best_rating = rating;
						best = other;
						route_pending = true;
						pending_stop = stop;
					}
					continue;
				}
				if(cost_rating_bound(o, other->first, *best_target, left, 1) <= best_rating) {
					continue;
				}
			}
			const move_cost_calculator calc(o, map_, gameinfo_, units_, other->first, dstsrc, enemy_dstsrc);
			paths::route route = a_star_search(other->first, best_target->loc, stop, &calc, width, height);
			const double rating = rate(o, *best_target, route);
			if(rating > best_rating) {
				best_rating = rating;
				best = other;
				best_route = std::move(route);
				route_pending = false;
			}
		}
		LOG_AI << "done complex targetting...\n";
	}
	if(route_pending) {
		const move_cost_calculator calc(best->second, map_, gameinfo_, units_, best->first, dstsrc, enemy_dstsrc);
		best_route = a_star_search(best->first, best_target->loc, pending_stop, &calc, width, height);
	}

	const location unit_loc = best->first;
	const unit& mover = best->second;
	LOG_AI << "best unit: " << unit_loc << "\n";

	if(best_target->type == target::support) {
		LOG_AI << "support...\n";
		std::vector<location> near;
		positions_near_target(srcdst, unit_loc, best_target->loc, near);
		if(!near.empty()) {
			LOG_AI << "supporting unit at " << best_target->loc << "\n";
			location chosen;
			int chosen_defense = 0;
			double chosen_vulnerability = 0.0;
			for(const location& n : near) {
				const int defense = mover.defense_modifier(map_.get_terrain(n));
				if(chosen.valid() && defense > chosen_defense) {
					continue;
				}
				const double vulnerability = power_projection(n, enemy_dstsrc);
				if(!chosen.valid() || defense < chosen_defense || vulnerability < chosen_vulnerability) {
					chosen = n;
					chosen_defense = defense;
					chosen_vulnerability = vulnerability;
				}
			}
			LOG_AI << "returning support...\n";
			return std::make_pair(unit_loc, chosen);
		}
	}

	// The full-movement maps cost a route search per unit: made only when a
	// test below needs them, which it does not where no enemy reaches.
	possible_move_map full_moves;
	move_map full_srcdst, full_dstsrc;
	bool have_full_moves = false;
	auto full_maps = [&]() {
		if(!have_full_moves) {
			calculate_possible_moves(full_moves, full_srcdst, full_dstsrc, false, true);
			have_full_moves = true;
		}
	};

	const std::string grouping = params["grouping"].str();
	bool dangerous = false;
	if(grouping != "no") {
		LOG_AI << "grouping...\n";
		const unit_map::const_iterator target_unit = units_.find(best_target->loc);
		const bool enemy_target = target_unit != units_.end() && current_team().is_enemy(target_unit->second.side());
		int budget = mover.movement_left();
		const std::vector<location>& steps = best_route.steps;
		for(std::size_t i = 0; budget >= 1 && i < steps.size(); ++i) {
			const double enemy = power_projection(steps[i], enemy_dstsrc);
			bool outnumbered = false;
			if(mover.hitpoints() <= enemy) {
				full_maps();
				outnumbered = power_projection(steps[i], full_dstsrc) < enemy;
			}
			if(outnumbered || (i + 2 >= steps.size() && enemy_target)) {
				dangerous = true;
				break;
			}
			if(grouping != "defensive") {
				budget -= mover.movement_cost(map_.get_terrain(steps[i]));
			}
		}
		LOG_AI << "done grouping...\n";
	}

	const double caution = current_team().caution();
	if(!dangerous) {
		for(auto step = best_route.steps.rbegin(); step != best_route.steps.rend(); ++step) {
			bool reachable = false;
			const auto range = dstsrc.equal_range(*step);
			for(auto i = range.first; i != range.second && !reachable; ++i) {
				reachable = i->second == unit_loc;
			}
			if(!reachable) {
				continue;
			}
			// Where no enemy reaches, the danger test cannot answer yes.
			bool retreat = false;
			if(power_projection(*step, enemy_dstsrc) > 0.0) {
				full_maps();
				retreat = should_retreat(*step, best, full_srcdst, full_dstsrc, enemy_dstsrc, caution);
			}
			if(retreat) {
				LOG_AI << "dangerous!\n";
				continue;
			}
			const double value = best_target->value - mover.cost() / 20.0;
			if(value <= 0.0 || best_target->type == target::mass) {
				targets.erase(best_target);
			} else {
				best_target->value = value;
			}
			LOG_AI << "Moving to " << *step << "\n";
			return std::make_pair(unit_loc, *step);
		}
		LOG_AI << "Could not make good move, staying still\n";
		targets.emplace_back(unit_loc, best_target->value, target::village);
		return std::make_pair(unit_loc, unit_loc);
	}

	LOG_AI << "dangerous path\n";
	std::set<location> group;
	const location gathering = form_group(best_route.steps, dstsrc, group);
	std::set<location> enemies;
	collect_threats_near_path(best_route.steps, enemy_dstsrc, enemies);
	const std::set<location> battlefield(best_route.steps.begin(), best_route.steps.end());
	const double ratio = group_strength_ratio(group, enemies, battlefield);

	if(ratio <= caution + 0.5) {
		LOG_AI << "massing to attack " << best_target->loc << " " << ratio << "\n";
		const target massed = *best_target;
		targets.erase(best_target);
		const int threshold = mover.hitpoints() / 4;
		location chosen;
		unsigned chosen_distance = 0;
		double chosen_vulnerability = 0.0;
		std::vector<location> safe;
		const auto range = srcdst.equal_range(unit_loc);
		for(auto i = range.first; i != range.second; ++i) {
			const location& d = i->second;
			const unsigned distance = hex_distance(massed.loc, d);
			const double vulnerability =
				mover.defense_modifier(map_.get_terrain(d)) * power_projection(d, enemy_dstsrc) / 100.0;
			if(!chosen.valid()
				|| (vulnerability < std::max<double>(threshold, chosen_vulnerability) && distance < chosen_distance)) {
				chosen = d;
				chosen_distance = distance;
				chosen_vulnerability = vulnerability;
			}
			if(vulnerability < threshold) {
				safe.push_back(d);
			}
		}
		std::sort(safe.begin(), safe.end());
		for(const location& s : safe) {
			if(s != chosen && hex_distance(s, chosen) < 3) {
				targets.emplace_back(s, 4.0 * massed.value, target::mass);
			}
		}
		// A unit with nowhere to gather stays and spends its move: answering no
		// hex would restart the phase loop on an unchanged game, for ever.
		if(!chosen.valid()) {
			return std::make_pair(unit_loc, unit_loc);
		}
		return std::make_pair(unit_loc, chosen);
	}

	LOG_AI << "moving group\n";
	if(!move_group(gathering, best_route.steps, group)) {
		LOG_AI << "group didn't move " << group.size() << "\n";
		return std::make_pair(unit_loc, unit_loc);
	}
	return std::make_pair(location(1, 1), location());
}
