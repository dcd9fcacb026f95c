/*
 * Turns two units on the map into the numbers of one fight and picks the weapons left open. The
 * main constructor finds both units, settles the weapon indices and ends with a unit_stats for
 * each side. Choosing between several weapons already needs predictions, so the choosers run the
 * candidate fights and leave the winner's stats and combatants in the members; otherwise the
 * combatants stay null until a getter asks for them. Each combatant refers to the unit_stats
 * beside it, so the stats must be in place before it is made and outlive it.
 */
#include "rules/battle_context.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "rules/attack_prediction.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "units/unit.hpp"
#include "units/unit_abilities.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

int round_damage(int base, int multiplier, int divisor)
{
	// 64 bits hold the product of any two ints; the rounding term is the same.
	const std::int64_t rounding = divisor / 2 - (multiplier >= divisor ? 1 : 0);
	// With base 5, 150/100 gives (750 + 49) / 100 = 7 and 50/100 gives (250 + 50) / 100 = 3: both
	// halves, 7.5 and 2.5, move towards 5. The 1 taken off the rounding term is what turns halves
	// down when damage is raised.
	const std::int64_t value = (std::int64_t{base} * multiplier + rounding) / divisor;
	// Even a base damage of 0, or a multiplier that is negative, ends up as 1.
	if(value < 1) {
		return 1;
	}
	if(value > std::numeric_limits<int>::max()) {
		return std::numeric_limits<int>::max();
	}
	return static_cast<int>(value);
}

namespace {

// The first-pass and second-pass rating of a defence weapon: expected damage
// per round times its weight. The product wraps in 32 bits as it always has;
// kept as a truncated double so that a huge weight cannot overflow an int.
double weapon_rating(const battle_context::unit_stats& s, double weight)
{
	const std::uint32_t product =
		static_cast<std::uint32_t>(s.chance_to_hit) * s.num_blows * static_cast<std::uint32_t>(s.damage);
	// The chance is a percentage, so the rating is a hundred times the expected damage: 30% with 3
	// blows of 7 gives 630, and a weight of 1.5 makes it 945. It is only fit for comparison with
	// other ratings.
	return std::trunc(static_cast<double>(product) * weight);
}

std::string hex_text(const map_location& loc)
{
	std::ostringstream out;
	out << loc;
	return out.str();
}

// Holds a 64-bit intermediate to the int range.
int clamp_int(std::int64_t v)
{
	return static_cast<int>(
		std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Binding a weapon to a fight sets the context its specials are read in; it
// is no part of the unit's value, so a weapon of a unit seen as const is bound too.
void bind(const attack_type& weapon, const map_location& attacker_loc, const map_location& defender_loc,
	const game_data& gamedata, const unit_map& units, const gamemap& map, const gamestatus& status,
	const std::vector<team>& teams, bool is_attacker, const attack_type* other)
{
	// The weapon object belongs to the unit and is shared by all stats built from it, so each new
	// unit_stats replaces the binding of the one before. Specials have to be read while the wanted
	// binding is still in force.
	const_cast<attack_type&>(weapon).set_combat_context(attacker_loc, defender_loc, &gamedata, &units, &map, &status,
		&teams, is_attacker, other);
}

} // namespace

// The steps depend on each other: the weapon and hit points come first, then the binding of both
// weapons, then the specials, and last the damage and blow count, which use the backstab flag, the
// slowed state and the capped hit points.
battle_context::unit_stats::unit_stats(const unit& u, const map_location& u_loc, int u_attack_num, bool attacking,
	const unit& opp, const map_location& opp_loc, const attack_type* opp_weapon, const unit_map& units,
	const std::vector<team>& teams, const gamestatus& status, const gamemap& map, const game_data& gamedata)
	: attack_num(u_attack_num)
	, is_attacker(attacking)
	, is_poisoned(utils::parse_bool(u.get_state("poisoned"), false))
	, is_slowed(utils::parse_bool(u.get_state("slowed"), false))
	, max_hp(static_cast<unsigned>(std::max(u.max_hitpoints(), 0)))
{
	// Only the lower bound is tested here; the caller has checked the upper one. The pointer leads
	// into the unit's own attack list, so it is good only as long as that list stays in place.
	if(u_attack_num >= 0) {
		weapon = &u.attacks()[static_cast<std::size_t>(u_attack_num)];
	}
	// The sign is tested before the cast: -3 hit points turned unsigned would be a huge number,
	// and the cap would then make it full health instead of 0.
	hp = u.hitpoints() < 0 ? 0u : std::min(static_cast<unsigned>(u.hitpoints()), max_hp);
	// A side without a weapon keeps the defaults of the remaining fields: no specials, 0 blows, 0
	// damage and 1 round. Its hit points and its poisoned and slowed states are already set.
	if(!weapon) {
		return;
	}

	// Both weapons are bound before any special is asked about: each side's
	// specials may depend on the other weapon.
	const map_location& attacker_loc = attacking ? u_loc : opp_loc;
	const map_location& defender_loc = attacking ? opp_loc : u_loc;
	bind(*weapon, attacker_loc, defender_loc, gamedata, units, map, status, teams, attacking, opp_weapon);
	if(opp_weapon) {
		bind(*opp_weapon, attacker_loc, defender_loc, gamedata, units, map, status, teams, !attacking, weapon);
	}

	// Draining reads the state as a boolean, poison and plague compare the
	// text: a not_living value of "true" stops draining but not poison.
	const std::string& opp_not_living = opp.get_state("not_living");
	slows = weapon->get_special_bool("slow");
	drains = weapon->get_special_bool("drains") && !utils::parse_bool(opp_not_living, false);
	stones = weapon->get_special_bool("stones");
	poisons = weapon->get_special_bool("poison") && opp_not_living != "yes" && opp.get_state("poisoned") != "yes";
	backstab_pos = is_attacker && backstab_check(u_loc, opp_loc, units, teams);
	// A berserk value below 1 would fight no round, or wrap into an endless
	// one: it counts as 1, for the prediction and the resolution alike.
	const int berserk = weapon->get_specials("berserk").highest("value", 1).first;
	rounds = berserk < 1 ? 1u : static_cast<unsigned>(berserk);
	firststrike = weapon->get_special_bool("firststrike");

	const ability_list plague = weapon->get_specials("plague");
	// The board test comes first, so the village question is asked only for a location on the map.
	plagues = !plague.empty() && opp_not_living != "yes" && opp.undead_variation() != "null"
			  && !(map.on_board(opp_loc) && map.is_village(opp_loc));
	// The type is filled in even when this particular victim cannot be plagued; plagues alone
	// tells whether a kill converts it. A special without a type produces units of the owner's own
	// type.
	if(!plague.empty()) {
		plague_type = (*plague[0].first)["type"].str();
		if(plague_type.empty()) {
			plague_type = u.type_id();
		}
	}

	// The opponent's defence is the chance that it is hit; specials replace
	// it or, cumulative, keep it as a floor. Held to 0..100: a chance outside
	// it means never or always, and the prediction needs a probability.
	const int base_cth = opp.defense_modifier(map.get_terrain(opp_loc));
	const int cth = ability_effect(weapon->get_specials("chance_to_hit"), base_cth, backstab_pos).composite_value;
	chance_to_hit = static_cast<unsigned>(std::clamp(cth, 0, 100));

	const int base_damage =
		ability_effect(weapon->get_specials("damage"), weapon->damage(), backstab_pos).composite_value;
	// Bonuses in percent are added up before the resistance multiplies them. A combat modifier of
	// 25 and a leader bonus of 25 make 150; times a resistance value of 80 that is 12000, so a
	// base damage of 8 gives 9.6, rounded to 10.
	std::int64_t multiplier =
		100 + combat_modifier(status, units, u_loc, static_cast<int>(u.alignment()), u.is_fearless(), map);
	int leader_bonus = 0;
	if(under_leadership(units, u_loc, &leader_bonus).valid()) {
		multiplier += leader_bonus;
	}
	// In units of 1/10000 now.
	multiplier = clamp_int(multiplier * opp.resistance_against(weapon->type(), !attacking, opp_loc));
	damage = round_damage(base_damage, static_cast<int>(multiplier), 10000);
	// Computed from the base damage with twice the divisor instead of halving the finished damage,
	// so it is rounded once. At a multiplier of 10000, base 5 gives damage 5 and slow damage 3.
	slow_damage = round_damage(base_damage, static_cast<int>(multiplier), 20000);
	// A unit that enters the fight slowed has the same value in both fields, so being slowed again
	// does not lower its damage further.
	if(is_slowed) {
		damage = slow_damage;
	}

	num_blows = weapon_strikes(*weapon, static_cast<int>(hp), static_cast<int>(max_hp), &swarm_min, &swarm_max, &swarm);
}

// With limits 2 and 6, an owner at 15 of 30 hit points gets 2 + 4 * 15 / 30 = 4 strikes, and at 14
// of 30 the division truncates and leaves 3. The three output pointers may each be null.
unsigned int weapon_strikes(const attack_type& weapon, int hp, int max_hp, unsigned int* lo, unsigned int* hi,
	bool* swarm)
{
	const ability_list swarm_specials = weapon.get_specials("attacks");
	const int number = std::max(weapon.num_attacks(), 0);
	if(swarm != nullptr) {
		*swarm = !swarm_specials.empty();
	}
	// Without such a special the hit points play no part, and both limits equal the weapon's own
	// number of attacks.
	if(swarm_specials.empty()) {
		if(lo != nullptr) {
			*lo = static_cast<unsigned>(number);
		}
		if(hi != nullptr) {
			*hi = static_cast<unsigned>(number);
		}
		return static_cast<unsigned>(number);
	}
	// A missing minimum counts as 0 and a missing maximum as the weapon's own number; negative
	// limits are raised to 0, so the unsigned results cannot wrap.
	const int low = std::max(swarm_specials.highest("attacks_min", 0).first, 0);
	const int high = std::max(swarm_specials.highest("attacks_max", number).first, 0);
	if(lo != nullptr) {
		*lo = static_cast<unsigned>(low);
	}
	if(hi != nullptr) {
		*hi = static_cast<unsigned>(high);
	}
	// In signed 64 bits: with the limits the wrong way round the count still
	// lies between them; a unit of 0 maximum hit points gets the minimum.
	return max_hp == 0 ? static_cast<unsigned>(low)
					   : static_cast<unsigned>(low + (std::int64_t{high} - low) * hp / static_cast<std::int64_t>(max_hp));
}

// Bundles the constructor's arguments and the two units for the choosers. It holds references only
// and must not be kept beyond the constructor call. Its two methods mirror each other, swapping
// units, locations and the attacking flag, and each call binds both weapons anew.
struct battle_context::fight_context
{
	const gamemap& map;
	const std::vector<team>& teams;
	const unit_map& units;
	const gamestatus& status;
	const game_data& gamedata;
	const map_location& attacker_loc;
	const map_location& defender_loc;
	const unit& attacker;
	const unit& defender;

	std::unique_ptr<unit_stats> attacker_side(int weapon, const attack_type* defender_weapon) const
	{
		return std::make_unique<unit_stats>(attacker, attacker_loc, weapon, true, defender, defender_loc,
			defender_weapon, units, teams, status, map, gamedata);
	}
	std::unique_ptr<unit_stats> defender_side(int weapon, const attack_type* attacker_weapon) const
	{
		return std::make_unique<unit_stats>(defender, defender_loc, weapon, false, attacker, attacker_loc,
			attacker_weapon, units, teams, status, map, gamedata);
	}
};

battle_context::battle_context(const gamemap& map, const std::vector<team>& teams, const unit_map& units,
	const gamestatus& status, const game_data& gamedata, const map_location& attacker_loc,
	const map_location& defender_loc, int attacker_weapon, int defender_weapon, double aggression,
	const combatant* prev_def)
{
	const unit_map::const_iterator att = units.find(attacker_loc);
	const unit_map::const_iterator def = units.find(defender_loc);
	// Both lookups are tested before either iterator is dereferenced.
	if(att == units.end()) {
		throw game::game_error("no attacking unit at " + hex_text(attacker_loc));
	}
	if(def == units.end()) {
		throw game::game_error("no defending unit at " + hex_text(defender_loc));
	}
	const unit& attacker = att->second;
	const unit& defender = def->second;
	const fight_context ctx{map, teams, units, status, gamedata, attacker_loc, defender_loc, attacker, defender};

	const int attacker_attacks = static_cast<int>(attacker.attacks().size());
	const int defender_attacks = static_cast<int>(defender.attacks().size());
	// The attacker's index is fully checked now because choose_defender_weapon uses it without a
	// check. The defender's upper bound is tested further down, once the weapon is about to be
	// used.
	VALIDATE(attacker_weapon >= -1 && attacker_weapon < attacker_attacks,
		_("An invalid weapon is selected, possibly by the Python AI."));
	VALIDATE(defender_weapon >= -1, _("An invalid weapon is selected, possibly by the Python AI."));

	// Settling a lone usable weapon here also permits an open attacker weapon together with a
	// given defender weapon; with several attacks that combination is rejected below.
	if(attacker_weapon == -1 && attacker_attacks == 1 && attacker.attacks()[0].attack_weight() > 0) {
		attacker_weapon = 0;
	}

	if(attacker_weapon == -1) {
		VALIDATE(defender_weapon == -1, _("An invalid weapon is send, possibly due to the Python AI."));
		// An aggression of 0 weighs own losses as heavily as the enemy's, 0.4 weighs them at 0.6,
		// and 1 ignores them. The chooser writes its answer for the defender into defender_weapon.
		attacker_weapon = choose_attacker_weapon(ctx, 1.0 - aggression, defender_weapon, prev_def);
	} else if(defender_weapon == -1) {
		defender_weapon = choose_defender_weapon(ctx, static_cast<unsigned>(attacker_weapon), prev_def);
	}

	// Empty stats mean that no candidates had to be compared. Only the stats are built then, and
	// prev_def is not remembered: a caller who wants the prediction to start from it must pass it
	// to the getter. An index still at -1 gives that side no weapon.
	if(!attacker_stats_) {
		const attack_type* aw = nullptr;
		const attack_type* dw = nullptr;
		if(attacker_weapon >= 0) {
			VALIDATE(attacker_weapon < attacker_attacks,
				_("An invalid weapon is selected, possibly by the Python AI."));
			aw = &attacker.attacks()[static_cast<std::size_t>(attacker_weapon)];
		}
		if(defender_weapon >= 0) {
			VALIDATE(defender_weapon < defender_attacks,
				_("An invalid weapon is selected, possibly by the Python AI."));
			dw = &defender.attacks()[static_cast<std::size_t>(defender_weapon)];
		}
		assert(!defender_stats_ && !attacker_combatant_ && !defender_combatant_);
		attacker_stats_ = ctx.attacker_side(attacker_weapon, dw);
		defender_stats_ = ctx.defender_side(defender_weapon, aw);
	}
}

// Copies both records without predicting anything. The weapon pointers inside are copied as
// pointers, so the units' attacks must remain.
battle_context::battle_context(const unit_stats& att, const unit_stats& def)
	: attacker_stats_(std::make_unique<unit_stats>(att)), defender_stats_(std::make_unique<unit_stats>(def))
{
}

battle_context::battle_context(const battle_context& other)
{
	*this = other;
}

battle_context& battle_context::operator=(const battle_context& other)
{
	if(this == &other) {
		return *this;
	}
	// Built aside first: a failed allocation leaves this fight as it was.
	auto att = std::make_unique<unit_stats>(*other.attacker_stats_);
	auto def = std::make_unique<unit_stats>(*other.defender_stats_);
	std::unique_ptr<combatant> att_comb, def_comb;
	// An existing prediction is copied, not calculated again, and bound to the new stats; bound to
	// the other fight's stats it would dangle once that fight is gone.
	if(other.attacker_combatant_) {
		att_comb = std::make_unique<combatant>(*other.attacker_combatant_, *att);
	}
	if(other.defender_combatant_) {
		def_comb = std::make_unique<combatant>(*other.defender_combatant_, *def);
	}
	// The old combatants are replaced while the old stats they refer to still exist. Moving the
	// pointers does not move the objects, so the new combatants' references stay valid.
	attacker_combatant_ = std::move(att_comb);
	defender_combatant_ = std::move(def_comb);
	attacker_stats_ = std::move(att);
	defender_stats_ = std::move(def);
	return *this;
}

// Defined here because the header only declares combatant, and deleting one needs the complete
// type. The combatants are declared after the stats and so are destroyed before them.
battle_context::~battle_context() = default;

// Both combatants are made together, as one call of fight fills both. The reference returned is
// valid until this fight is assigned to or destroyed.
const combatant& battle_context::get_attacker_combatant(const combatant* prev_def)
{
	if(!attacker_combatant_) {
		assert(!defender_combatant_);
		attacker_combatant_ = std::make_unique<combatant>(*attacker_stats_);
		defender_combatant_ = std::make_unique<combatant>(*defender_stats_, prev_def);
		attacker_combatant_->fight(*defender_combatant_);
	}
	return *attacker_combatant_;
}

const combatant& battle_context::get_defender_combatant(const combatant* prev_def)
{
	if(!defender_combatant_) {
		assert(!attacker_combatant_);
		get_attacker_combatant(prev_def);
	}
	return *defender_combatant_;
}

// Neither fight is const here, since the comparison may have to compute the predictions of both
// first.
bool battle_context::better_attack(battle_context& that, double harm_weight)
{
	return better_combat(get_attacker_combatant(), get_defender_combatant(), that.get_attacker_combatant(),
		that.get_defender_combatant(), harm_weight);
}

bool battle_context::better_combat(const combatant& us_a, const combatant& them_a, const combatant& us_b,
	const combatant& them_b, double harm_weight)
{
	// Entry 0 is the chance of death. With harm weight 0.5, a fight that kills at 0.50 and dies at
	// 0.20 scores 0.40, and beats one that kills at 0.30 without risk. Scores within 0.01 of each
	// other count as equal and leave the decision to hit points.
	const double a = them_a.hp_dist[0] - us_a.hp_dist[0] * harm_weight;
	const double b = them_b.hp_dist[0] - us_b.hp_dist[0] * harm_weight;
	const double diff = a - b;
	if(diff < -0.01) {
		return false;
	}
	if(diff > 0.01) {
		return true;
	}
	// Own average hit points are weighted, the enemy's are subtracted. With weight 0.5, 20 against
	// 10 scores 0 and 24 against 8 scores 4, so the second fight is better.
	const double diff2 = (us_a.average_hp() * harm_weight - them_a.average_hp())
						 - (us_b.average_hp() * harm_weight - them_b.average_hp());
	if(diff2 < -0.01) {
		return false;
	}
	if(diff2 > 0.01) {
		return true;
	}
	return them_a.average_hp() < them_b.average_hp();
}

// Returns the index of the answer, or -1 if no weapon fits. With two or more candidates it also
// leaves stats and combatants of the chosen fight in the members; with fewer it leaves the members
// untouched, and callers tell the cases apart by attacker_stats_.
int battle_context::choose_defender_weapon(const fight_context& ctx, unsigned attacker_weapon,
	const combatant* prev_def)
{
	const attack_type& att = ctx.attacker.attacks()[attacker_weapon];
	const std::vector<attack_type>& weapons = ctx.defender.attacks();

	std::vector<int> choices;
	for(std::size_t i = 0; i < weapons.size(); ++i) {
		// An answer must have the range of the attacking weapon; a defence weight of 0 bars a
		// weapon from being chosen here.
		if(weapons[i].range() == att.range() && weapons[i].defense_weight() > 0) {
			choices.push_back(static_cast<int>(i));
		}
	}
	if(choices.empty()) {
		return -1;
	}
	if(choices.size() == 1) {
		return choices.front();
	}

	// The weakest of the highest-weighted weapons sets the bar.
	double best_weight = 0.0;
	double min_rating = 0.0;
	for(const int i : choices) {
		const attack_type& w = weapons[static_cast<std::size_t>(i)];
		const std::unique_ptr<unit_stats> def_stats = ctx.defender_side(i, &att);
		const double rating = weapon_rating(*def_stats, w.defense_weight());
		// A higher weight starts the bar afresh, even if that raises it. With ratings 630 and 400
		// at weight 1.0, the bar is 400: a weapon of weight 0.5 still qualifies if its weighted
		// rating is 450, but not at 350.
		if(w.defense_weight() > best_weight) {
			best_weight = w.defense_weight();
			min_rating = rating;
		} else if(w.defense_weight() == best_weight && rating < min_rating) {
			min_rating = rating;
		}
	}

	std::unique_ptr<unit_stats> best_att, best_def;
	std::unique_ptr<combatant> best_att_comb, best_def_comb;
	for(const int i : choices) {
		const attack_type& w = weapons[static_cast<std::size_t>(i)];
		// The attacker's numbers are rebuilt for each answer, because its specials may depend on
		// the weapon it faces.
		std::unique_ptr<unit_stats> att_stats = ctx.attacker_side(static_cast<int>(attacker_weapon), &w);
		std::unique_ptr<unit_stats> def_stats = ctx.defender_side(i, &att);
		auto att_comb = std::make_unique<combatant>(*att_stats);
		auto def_comb = std::make_unique<combatant>(*def_stats, prev_def);
		att_comb->fight(*def_comb);
		if(weapon_rating(*def_stats, w.defense_weight()) < min_rating) {
			continue;
		}
		// Seen from the defender's side, with own losses at full weight whatever the attacker's
		// aggression. Equal fights give false, so the earlier weapon stays.
		if(!best_def_comb || better_combat(*def_comb, *att_comb, *best_def_comb, *best_att_comb, 1.0)) {
			best_att = std::move(att_stats);
			best_def = std::move(def_stats);
			best_att_comb = std::move(att_comb);
			best_def_comb = std::move(def_comb);
		}
	}
	if(!best_def) {
		return -1;
	}
	attacker_stats_ = std::move(best_att);
	defender_stats_ = std::move(best_def);
	attacker_combatant_ = std::move(best_att_comb);
	defender_combatant_ = std::move(best_def_comb);
	return defender_stats_->attack_num;
}

// Pairs each usable attack with the defender's best answer to it and keeps the best pair for the
// attacker. It expects the four members to be empty on entry and returns -1, changing nothing, if
// no attack has a positive weight.
int battle_context::choose_attacker_weapon(const fight_context& ctx, double harm_weight, int& defender_weapon,
	const combatant* prev_def)
{
	const std::vector<attack_type>& weapons = ctx.attacker.attacks();
	std::vector<unsigned> choices;
	for(std::size_t i = 0; i < weapons.size(); ++i) {
		if(weapons[i].attack_weight() > 0) {
			choices.push_back(static_cast<unsigned>(i));
		}
	}
	if(choices.empty()) {
		return -1;
	}
	// A lone candidate needs no comparison. The members are filled only if the defender had
	// several answers; otherwise the constructor builds the stats.
	if(choices.size() == 1) {
		defender_weapon = choose_defender_weapon(ctx, choices.front(), prev_def);
		return static_cast<int>(choices.front());
	}

	std::unique_ptr<unit_stats> best_att, best_def;
	std::unique_ptr<combatant> best_att_comb, best_def_comb;
	for(const unsigned i : choices) {
		defender_weapon = choose_defender_weapon(ctx, i, prev_def);
		if(!attacker_stats_) {
			// The defender had fewer than two answers: nothing was computed yet.
			const attack_type* dw =
				defender_weapon >= 0 ? &ctx.defender.attacks()[static_cast<std::size_t>(defender_weapon)] : nullptr;
			attacker_stats_ = ctx.attacker_side(static_cast<int>(i), dw);
			defender_stats_ = ctx.defender_side(defender_weapon, &weapons[i]);
			attacker_combatant_ = std::make_unique<combatant>(*attacker_stats_);
			defender_combatant_ = std::make_unique<combatant>(*defender_stats_, prev_def);
			attacker_combatant_->fight(*defender_combatant_);
		}
		if(!best_att_comb
			|| better_combat(*attacker_combatant_, *defender_combatant_, *best_att_comb, *best_def_comb, harm_weight)) {
			best_att = std::move(attacker_stats_);
			best_def = std::move(defender_stats_);
			best_att_comb = std::move(attacker_combatant_);
			best_def_comb = std::move(defender_combatant_);
		}
		// The combatants go before the stats they refer to.
		attacker_combatant_.reset();
		defender_combatant_.reset();
		// The members must be empty again before the next weapon, or the test above would take the
		// old fight for the new one's result.
		attacker_stats_.reset();
		defender_stats_.reset();
	}
	attacker_stats_ = std::move(best_att);
	defender_stats_ = std::move(best_def);
	attacker_combatant_ = std::move(best_att_comb);
	defender_combatant_ = std::move(best_def_comb);
	// Taken from the winning fight, since the variable still holds the answer to the last weapon
	// tried.
	defender_weapon = defender_stats_->attack_num;
	return attacker_stats_->attack_num;
}
