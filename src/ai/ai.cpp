/*
 * Plays a computer side's turn as a series of passes over freshly built move maps. Within a pass
 * the phases run in a fixed order, and a phase that reports a move ends the pass, so the next one
 * plans on new maps. Two kinds of map travel through the phases: srcdst lists each unit's
 * destinations, dstsrc the units that can reach each hex. The rating helpers below read them
 * together with the unit map. Their caches differ in lifetime: defensive positions last one pass,
 * remembered projections only while remember_projections_ is set, and keeps, avoided hexes and
 * attack depth are reused once filled.
 */
#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#define LOG_AI INF_LOG(lg::log_domain_ai)

ai::ai(const info& arg)
	: ai_interface(arg)
	, protection_targets_added(false)
	, disp_(arg.disp)
	, map_(arg.map)
	, gameinfo_(arg.gameinfo)
	, units_(arg.units)
	, teams_(arg.teams)
	, team_num_(arg.team_num)
	, state_(arg.state)
	, consider_combat(true)
	, attack_depth_(0)
{
}

ai::~ai() = default;

const config& ai::current_parameters() const
{
	// Sides count from 1 and the vector from 0, so side 1 reads teams_[0].
	return teams_[static_cast<std::size_t>(team_num_ - 1)].ai_parameters();
}

unit_map::iterator ai::find_side_leader()
{
	return find_leader(units_, team_num_);
}

void ai::play_turn()
{
	consider_combat = true;
	passes_ = 0;
	const game_events::entity_location nowhere(map_location::null_location);
	// Fired before the first pass, so whatever its handlers change is already in that pass's move
	// maps.
	game_events::fire("ai turn", nowhere, nowhere, config());
	// Passes of the turn take again the reaches whose surroundings stayed.
	struct forget_reaches
	{
		ai_interface& ai;
		// Runs on every way out, including an exception that ends the scenario during an attack,
		// so no reach is kept beyond the turn.
		~forget_reaches() { ai.keep_reaches(false); }
	} forget{*this};
	keep_reaches(true);
	try {
		// One pass per iteration: a pass that moved something is followed by
		// another on fresh move maps, so the stack stays flat however long the turn.
		while(do_move()) {
		}
	} catch(const std::bad_alloc&) {
		// Only exhausted memory is swallowed: the turn ends here and the moves already made stand.
		// Other exceptions pass through to the caller.
		lg::data_problem_stream() << "Memory exhausted - a unit has either a lot of hitpoints or a negative amount.\n";
	}
}

bool ai::do_move()
{
	LOG_SCOPE(lg::log_domain_ai, "doing ai move");
	++passes_;

	// These positions were rated on the previous pass's maps and unit positions.
	defensive_position_cache.clear();
	raise_user_interact();

	possible_move_map moves;
	move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
	// Own units count with the movement they have left, and avoided hexes are dropped from their
	// destinations.
	calculate_moves(units_, moves, srcdst, dstsrc, false, false, &avoided_locations(), false);
	possible_move_map enemy_possible_moves;
	// Enemies are computed with full movement whatever the flag says, since they will have it on
	// their turn. Invisible ones are left out.
	calculate_moves(units_, enemy_possible_moves, enemy_srcdst, enemy_dstsrc, true, false, nullptr, false);
	// The full-movement maps of this pass take the routes of units that have
	// all their moves from here, until something changes the game.
	struct forget_on_return
	{
		// The remembered pointer refers to the local moves, so it must be cleared on every return.
		// Being declared after moves, the guard is destroyed before it.
		ai_interface& ai;
		~forget_on_return() { ai.remember_pass_paths(nullptr); }
	} forget{*this};
	remember_pass_paths(&moves);

	const bool passive_leader = utils::parse_bool(current_parameters()["passive_leader"].str(), false);
	unit_map::iterator leader = find_side_leader();
	if(passive_leader && leader != units_.end()) {
		// The leader's routes stay in moves, but the loops over dstsrc, the goto search included,
		// no longer find him.
		remove_unit_from_moves(leader->first, srcdst, dstsrc);
	}

	// Goto orders: a unit at its goal forgets it, whoever's it is; the side's
	// others take the reachable hex nearest their goal. These moves do not
	// start a new pass.
	std::vector<location> goto_units;
	// Hexes are collected first because moving a unit changes the map being walked here.
	for(auto u = units_.begin(); u != units_.end(); ++u) {
		if(u->second.get_goto() == u->first) {
			u->second.set_goto(location());
		} else if(u->second.side() == team_num_ && map_.on_board(u->second.get_goto())) {
			goto_units.push_back(u->first);
		}
	}
	for(const location& from : goto_units) {
		// Looked up again, as an earlier goto move may have left this hex empty or held by another
		// side's unit.
		const auto u = units_.find(from);
		if(u == units_.end() || u->second.side() != team_num_) {
			continue;
		}
		const location goal = u->second.get_goto();
		location best;
		unsigned best_distance = 0;
		for(const auto& d : dstsrc) {
			if(d.second != from) {
				continue;
			}
			const unsigned distance = hex_distance(d.first, goal);
			// On equal distance the first hex in dstsrc order stays. A unit with all its moves
			// also has its own hex there, so it may choose to stay.
			if(!best.valid() || distance < best_distance) {
				best = d.first;
				best_distance = distance;
			}
		}
		if(best.valid()) {
			execute_move(from, best, moves);
		}
	}

	LOG_AI << "combat phase\n";
	if(consider_combat) {
		LOG_AI << "combat...\n";
		// The answer is kept between passes: once combat reports nothing, later passes of the turn
		// skip it while the flag stays false.
		consider_combat = do_combat(moves, srcdst, dstsrc, enemy_srcdst, enemy_dstsrc);
		if(consider_combat) {
			return true;
		}
	}

	move_leader_to_goal(enemy_dstsrc);

	LOG_AI << "get villages phase\n";
	// The leader may have just moved or fallen, so the iterator from the start of the pass must
	// not be used again.
	leader = find_side_leader();
	LOG_AI << "villages...\n";
	if(get_villages(moves, dstsrc, enemy_dstsrc, leader)) {
		return true;
	}

	LOG_AI << "healing...\n";
	if(healing_phase(moves, srcdst, enemy_dstsrc)) {
		return true;
	}

	LOG_AI << "retreat phase\n";
	LOG_AI << "retreating...\n";
	leader = find_side_leader();
	if(retreat_phase(moves, srcdst, dstsrc, enemy_dstsrc, leader)) {
		return true;
	}

	leader = find_side_leader();
	if(leader != units_.end()) {
		// From here on the maps describe the side without its leader, so the target phase cannot
		// spend him.
		remove_unit_from_moves(leader->first, srcdst, dstsrc);
	}
	add_protection_targets();

	LOG_AI << "move/targetting phase\n";
	if(move_to_targets(moves, srcdst, dstsrc, enemy_dstsrc, leader)) {
		LOG_AI << "met_invisible_unit\n";
		return true;
	}

	LOG_AI << "done move to targets\n";
	LOG_AI << "leader/recruitment phase\n";
	if(find_side_leader() != units_.end()) {
		// A passive leader is only spared the walks; recruitment is still tried.
		if(!passive_leader) {
			move_leader_to_keep(enemy_dstsrc);
		}
		do_recruitment();
		if(!passive_leader) {
			move_leader_after_recruit(srcdst, dstsrc, enemy_dstsrc);
		}
	}
	// Ends the turn even if goto units or the leader moved in this pass.
	return false;
}

bool ai::should_retreat(const location& loc, const unit_map::const_iterator& u, const move_map& srcdst,
	const move_map& dstsrc, const move_map& enemy_dstsrc, double caution)
{
	if(caution <= 0.0) {
		return false;
	}
	const double optimal = best_defensive_position(u->first, dstsrc, srcdst, enemy_dstsrc).chance_to_hit / 100.0;
	const double proposed = u->second.defense_modifier(map_.get_terrain(loc)) / 100.0;
	const double our_power = power_projection(loc, dstsrc);
	const double their_power = power_projection(loc, enemy_dstsrc);
	// A worse hex than the best one scales the enemy's power up. With caution 0.5, enemy power
	// 100, 60% to be hit here and 40% at best, the left side is 0.5 * 100 * 1.2 = 60, so the unit
	// retreats when its own side brings less than 60. With no power on either side it stays.
	return caution * their_power * (proposed - optimal + 1.0) > our_power;
}

int ai::rate_terrain(const unit& u, const location& loc) const
{
	const t_translation::terrain_code terrain = map_.get_terrain(loc);
	int rating = 100 - u.defense_modifier(terrain);
	if(map_.get_terrain_info(terrain).heals() != 0 && !u.has_active_ability("regenerate", loc)) {
		rating += 10;
	}
	if(map_.is_village(loc)) {
		// The owner is a 0-based index, negative for none. A healing village held by another side,
		// at 40% to be hit, rates 60 + 10 + 15 = 85.
		const int owner = village_owner(loc, teams_);
		if(owner + 1 == team_num_) {
			rating += 5;
		} else if(owner >= 0) {
			rating += 15;
		} else {
			rating += 10;
		}
	}
	return rating;
}

// The shared operations.

void ai::attack_enemy(const location& u, const location& target_loc, int weapon, int def_weapon)
{
	// Recorded before the fight, which may throw or remove the unit whose key u refers to.
	attacked_from.insert(u);
	ai_interface::attack_enemy(u, target_loc, weapon, def_weapon);
}

const std::set<ai::location>& ai::keeps()
{
	if(keeps_.empty()) {
		// Scanned again while empty: a map without usable keeps costs a scan per call.
		for(int x = 0; x != map_.width(); ++x) {
			for(int y = 0; y != map_.height(); ++y) {
				const location loc(x, y);
				if(!map_.is_keep(loc)) {
					continue;
				}
				location adj[6];
				hex_neighbours(loc, adj);
				for(const location& a : adj) {
					if(map_.on_board(a) && map_.is_castle(a)) {
						keeps_.insert(loc);
						break;
					}
				}
			}
		}
	}
	return keeps_;
}

const ai::location& ai::nearest_keep(const location& loc)
{
	const std::set<location>& all = keeps();
	// The null location's address doubles as the mark for nothing found yet, and the returned
	// reference never points to a local.
	const location* best = &location::null_location;
	unsigned best_distance = 0;
	for(const location& k : all) {
		const unsigned distance = hex_distance(loc, k);
		if(best == &location::null_location || distance < best_distance) {
			best = &k;
			best_distance = distance;
		}
	}
	return *best;
}

bool ai::has_attack_near(const location& loc) const
{
	for(const location& a : attacked_from) {
		if(hex_distance(a, loc) <= 3) {
			return true;
		}
	}
	return false;
}

bool ai::is_accessible(const location& loc, const move_map& dstsrc) const
{
	location adj[6];
	hex_neighbours(loc, adj);
	for(const location& a : adj) {
		if(dstsrc.count(a) != 0) {
			return true;
		}
	}
	return dstsrc.count(loc) != 0;
}

void ai::remove_unit_from_moves(const location& loc, move_map& srcdst, move_map& dstsrc)
{
	srcdst.erase(loc);
	// Here the unit is the value, not the key, so the whole map is scanned. Both maps must lose
	// the unit together to stay in step.
	dstsrc.erase_if([&loc](const move_map::value_type& pair) { return pair.second == loc; });
}

const ai::defensive_position& ai::best_defensive_position(const location& loc, const move_map& dstsrc,
	const move_map& srcdst, const move_map& enemy_dstsrc)
{
	const auto u = units_.find(loc);
	if(u == units_.end()) {
		static const defensive_position none;
		return none;
	}
	// The key is the hex alone, so the maps given in the first call decide the answer until the
	// cache is cleared.
	const auto cached = defensive_position_cache.find(loc);
	if(cached != defensive_position_cache.end()) {
		return cached->second;
	}

	defensive_position pos;
	// Starts from the worst case, so even a hex with 100% to be hit can win on its margin. Without
	// destinations the location stays invalid.
	pos.chance_to_hit = 100;
	pos.vulnerability = 10000.0;
	pos.support = 0.0;
	const auto range = srcdst.equal_range(loc);
	for(auto i = range.first; i != range.second; ++i) {
		const int defense = u->second.defense_modifier(map_.get_terrain(i->second));
		if(defense > pos.chance_to_hit) {
			continue;
		}
		const double vulnerability = searched_power_projection(i->second, enemy_dstsrc);
		const double support = searched_power_projection(i->second, dstsrc);
		// A lower chance to be hit wins outright; on a tie the larger support minus vulnerability
		// does. At equal chance, 25 against 15 (+10) beats 20 against 30 (-10).
		if(defense < pos.chance_to_hit || support - vulnerability > pos.support - pos.vulnerability) {
			pos.loc = i->second;
			pos.chance_to_hit = defense;
			pos.vulnerability = vulnerability;
			pos.support = support;
		}
	}
	return defensive_position_cache[loc] = pos;
}

double ai::searched_power_projection(const location& loc, const move_map& dstsrc, bool use_terrain)
{
	// A hex off the map has no slot in the table.
	if(!remember_projections_ || !map_.on_board(loc)) {
		return power_projection(loc, dstsrc, use_terrain);
	}
	// Move maps are told apart by address, so their contents must not change while projections are
	// remembered.
	auto memo = std::find_if(projection_memos_.begin(), projection_memos_.end(),
		[&](const projection_memo& m) { return m.dstsrc == &dstsrc && m.use_terrain == use_terrain; });
	if(memo == projection_memos_.end()) {
		const std::size_t hexes = static_cast<std::size_t>(map_.width()) * static_cast<std::size_t>(map_.height());
		projection_memos_.push_back({&dstsrc, use_terrain, std::vector<double>(hexes, std::nan(""))});
		memo = projection_memos_.end() - 1;
	}
	// Column by column: on a map 30 hexes high, (2, 5) is slot 2 * 30 + 5 = 65.
	double& value = memo->values[static_cast<std::size_t>(loc.x) * static_cast<std::size_t>(map_.height())
								 + static_cast<std::size_t>(loc.y)];
	// NaN marks a slot not computed yet, because 0 is a valid projection.
	if(std::isnan(value)) {
		value = power_projection(loc, dstsrc, use_terrain);
	}
	return value;
}

int ai::attack_depth()
{
	if(attack_depth_ == 0) {
		// The lower bound of 1 keeps 0 free to mean not read yet.
		attack_depth_ = std::max(1, lexical_cast_default<int>(current_parameters()["attack_depth"].str(), 5));
	}
	return attack_depth_;
}

const std::set<ai::location>& ai::avoided_locations()
{
	if(avoid_.empty()) {
		for(const config* a : current_parameters().get_children("avoid")) {
			// Clipped while they are collected: a range like "1-2000000000" names
			// the map's hexes, not two billion others.
			for(const location& loc : parse_location_range((*a)["x"].str(), (*a)["y"].str(), &map_, true)) {
				avoid_.insert(loc);
			}
		}
		if(avoid_.empty()) {
			// A placeholder that matches no real destination; with the set left empty, each call
			// would parse the ranges again.
			avoid_.insert(location());
		}
	}
	return avoid_;
}
