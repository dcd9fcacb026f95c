/*
 * Carries out one attack from start to finish inside the constructor of attack. It spends the
 * attacker's attack and movement, computes the odds through battle_context, fires "attack" and
 * lets fight alternate calls of strike until the blows run out or a unit is gone. Handlers can
 * change or remove units at every event, so refresh_fight looks both up and rebuilds the numbers
 * before they are used further. An end of the scenario raised by a handler is kept in
 * delayed_exception_ and thrown once the fight is settled. Differences from recorded results are
 * likewise collected in errbuf_ and reported at the end.
 */
#include "rules/attack.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "rules/display_interface.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace {

const lg::log_domain& log_engine = lg::log_domain_engine;

// The end test has to come first, since matches_unit needs a unit to look at.
bool matches(const unit_map::iterator& it, unit_map& units, const game_events::entity_location& place)
{
	return it != units.end() && place.matches_unit(it->second);
}

const std::string& weapon_id(const attack_type* weapon)
{
	// The function returns a reference, so the fallback text has to be static to outlive the call.
	static const std::string none = "none";
	return weapon != nullptr ? weapon->id() : none;
}

/** The weapon @a index of @a u, or null: handlers may have replaced the unit the fight numbers point into. */
const attack_type* weapon_of(const unit& u, int index)
{
	return index >= 0 && static_cast<std::size_t>(index) < u.attacks().size() ? &u.attacks()[index] : nullptr;
}

// Recorded chances are text and may hold any number; this brings them into the range that a roll
// of 0 to 99 is compared with.
int clamp_chance(int chance)
{
	return std::max(0, std::min(100, chance));
}

void add_experience(unit& u, int award)
{
	// The sum is formed in 64 bits and then limited: a unit two points below INT_MAX that is
	// awarded 8 ends at INT_MAX instead of overflowing.
	const std::int64_t xp = static_cast<std::int64_t>(u.experience()) + award;
	u.set_experience(static_cast<int>(std::max<std::int64_t>(INT_MIN, std::min<std::int64_t>(INT_MAX, xp))));
}

} // namespace

// The work is done when construction ends. It can also end in an exception, in which case no
// attack object exists but the changes to the units remain. update_display_ is true only with a
// gui, so code guarded by it may use gui_ without a null test.
attack::attack(display_interface* gui, const gamemap& map, std::vector<team>& teams, map_location attacker,
	map_location defender, int attack_with, int defend_with, unit_map& units, const gamestatus& state,
	const game_data& info, bool update_display)
	: gui_(gui)
	, map_(map)
	, teams_(teams)
	, attacker_(attacker)
	, defender_(defender)
	, attack_with_(attack_with)
	, defend_with_(defend_with)
	, units_(units)
	, state_(state)
	, info_(info)
	, a_(units.find(attacker))
	, d_(units.find(defender))
	, update_display_(update_display && gui != nullptr)
{
	command_disabler disable_commands;

	// With either hex empty nothing is spent and no event fires.
	if(a_ == units_.end() || d_ == units_.end()) {
		return;
	}
	if(attacker_ == defender_) {
		// The death sequences erase one unit and then look at the other.
		ERR_LOG(log_engine) << "a unit cannot attack itself\n";
		return;
	}
	// The names are kept so that later events can tell the original fighters from other units that
	// handlers may have put on their hexes.
	a_id_ = a_->second.description();
	d_id_ = d_->second.description();

	unit& a = a_->second;
	// A stoned attacker counts as having no attacks left. The results below are held between 0 and
	// max_attacks: 0 left gives 0, and 3 left with a maximum of 1 gives 1.
	const int attacks = a.is_stoned() ? 0 : a.attacks_left();
	// A negative weapon number means that there is no fight: the attack is spent and the movement
	// set, but no event fires and the defender is untouched.
	if(attack_with_ < 0) {
		a.set_attacks(std::max(0, std::min(attacks - 1, a.max_attacks())));
		a.set_movement(-1);
		return;
	}
	a.set_attacks(std::max(0, std::min(attacks - 1, a.max_attacks())));

	// Unless the weapon states movement_used, the attack costs far more than a unit has: 5 moves
	// give 5 - 100000 = -99995 for set_movement. An explicit 0 leaves the movement as it was.
	int used = 100000;
	if(static_cast<std::size_t>(attack_with_) < a.attacks().size()) {
		const std::string& text = a.attacks()[attack_with_].get_cfg()["movement_used"].str();
		if(!text.empty()) {
			used = clamped_atoi(text.c_str());
		}
	}
	// movement_used can be an extreme number, so the difference is taken in 64 bits and limited
	// before it is narrowed to int.
	const std::int64_t moves = static_cast<std::int64_t>(a.movement_left()) - used;
	a.set_movement(static_cast<int>(std::max<std::int64_t>(INT_MIN, std::min<std::int64_t>(INT_MAX, moves))));
	a.set_state("not_moved", "");
	d_->second.set_resting(false);
	a.set_state("hides", "");

	bc_ = std::make_unique<battle_context>(map_, teams_, units_, state_, info_, attacker_, defender_, attack_with_,
		defend_with_, 0.0);
	// These point into *bc_ and have to be fetched again whenever the context is rebuilt.
	a_stats_ = &bc_->get_attacker_stats();
	d_stats_ = &bc_->get_defender_stats();
	// The ids are kept as text because an event may have to name a weapon after the unit that
	// owned it is gone.
	a_weapon_id_ = weapon_id(a_stats_->weapon);
	d_weapon_id_ = weapon_id(d_stats_->weapon);

	try {
		fire_event("attack");
	} catch(const attack_end_exception&) {
		// The fight is over before its first strike, but an end of the
		// scenario raised by the event still ends the scenario.
		if(delayed_exception_) {
			throw end_level_exception(*delayed_exception_);
		}
		return;
	}
	// Besides picking up what the "attack" handlers changed, this call fills in the chances and
	// damages that the first strike uses.
	refresh_fight();

	DBG_LOG(log_engine) << "getting attack statistics\n";
	attack_statistics stats(a_->second, d_->second, a_stats_->chance_to_hit, d_stats_->chance_to_hit);
	fight(stats);
}

attack::~attack() = default;

void attack::fight(attack_statistics& stats)
{
	// The blows are counted once, here. refresh_fight updates chances and damage but not these
	// counts, so a handler cannot alter the number of blows through it.
	orig_attacks_ = n_attacks_ = static_cast<int>(a_stats_->num_blows);
	orig_defends_ = n_defends_ = static_cast<int>(d_stats_->num_blows);
	// For a fight without a kill each side earns the level of its opponent; a death overwrites
	// both values.
	attackerxp_ = d_->second.level();
	defenderxp_ = a_->second.level();

	// First strike helps the defender only when the attacker lacks it; if both have it, the
	// attacker begins.
	const bool defender_leads = d_stats_->firststrike && !a_stats_->firststrike;
	bool defender_first = defender_leads;
	unsigned rounds = std::max(a_stats_->rounds, d_stats_->rounds);
	// The round about to start is not counted as left: 30 rounds leave 29, and both 0 and 1 leave
	// none.
	unsigned rounds_left = rounds > 0 ? rounds - 1 : 0;
	swing_ = 0;

	{
		const attack_type* dw = d_stats_->weapon;
		INF_LOG(log_engine) << "Fight: (" << attacker_ << ") vs (" << defender_ << ") ATT: " << a_stats_->weapon->name()
							<< " " << attacker_damage_ << "-" << n_attacks_ << "(" << attacker_cth_
							<< "%) vs DEF: " << (dw != nullptr ? dw->name() : std::string("none")) << " "
							<< defender_damage_ << "-" << n_defends_ << "(" << defender_cth_ << "%)"
							<< (defender_first ? " defender first-strike" : "") << "\n";
	}

	// With 3 blows against 2 the order is A D A D A. When the defender leads, the first pass skips
	// the attacker and the order becomes D A D A A.
	while(n_attacks_ > 0 || n_defends_ > 0) {
		DBG_LOG(log_engine) << "start of attack loop...\n";
		++swing_;
		if(n_attacks_ > 0 && !defender_first) {
			if(strike(true, stats)) {
				break;
			}
			--n_attacks_;
		}
		if(n_defends_ > 0) {
			DBG_LOG(log_engine) << "doing defender attack...\n";
			if(strike(false, stats)) {
				break;
			}
			--n_defends_;
		}
		defender_first = false;
		// The test for exactly 0 matters. Stoning sets both counts to 0 inside strike, and the
		// decrement after it takes the striker's to -1, so no further round starts. The <= 0 test
		// below still recognises the end.
		if(rounds_left > 0 && n_attacks_ == 0 && n_defends_ == 0) {
			n_attacks_ = orig_attacks_;
			n_defends_ = orig_defends_;
			defender_first = defender_leads;
			--rounds_left;
		}
		// This is the ending in which both fighters are left. When strike returns true,
		// "attack_end" has already been fired on the way, so the break skips this one.
		if(n_attacks_ <= 0 && n_defends_ <= 0) {
			fire_event("attack_end");
			refresh_fight();
		}
	}
	end_of_fight();
}

// Performs one blow and returns true when the fight is over, by a death or because an event
// removed a unit. The steps are: roll, compare with recorded results, show, apply the damage,
// record, fire the event, then apply the weapon's effects.
bool attack::strike(bool attacker_strikes, attack_statistics& stats)
{
	// These are references to the members, so values renewed by refresh_fight are seen through
	// them later in this function.
	unit_map::iterator& striker = attacker_strikes ? a_ : d_;
	unit_map::iterator& target = attacker_strikes ? d_ : a_;
	const map_location& striker_loc = attacker_strikes ? attacker_ : defender_;
	const map_location& target_loc = attacker_strikes ? defender_ : attacker_;
	int& chance = attacker_strikes ? attacker_cth_ : defender_cth_;
	const int& damage_per_hit = attacker_strikes ? attacker_damage_ : defender_damage_;
	const char* prefix = attacker_strikes ? "SYNC: In attack " : "SYNC: In defend ";

	const int ran_num = get_random();
	const int roll = ran_num % 100;
	// The roll runs from 0 to 99: a chance of 60 hits on 0 to 59, a chance of 0 never and a chance
	// of 100 always.
	bool hits = roll < chance;
	int damage = hits ? damage_per_hit : 0;

	// Recorded results win over the calculation, so the fight follows the record even where the
	// two differ. Each difference is noted and the fight goes on.
	const config* results = get_random_results();
	if(results != nullptr) {
		const int rec_chance = clamp_chance(clamped_atoi((*results)["chance"].c_str()));
		const bool rec_hits = (*results)["hits"].str() == "yes";
		const int rec_damage = std::max(0, clamped_atoi((*results)["damage"].c_str()));
		if(rec_chance != chance) {
			errbuf_ << prefix << label(a_, attacker_) << " vs " << label(d_, defender_)
					<< (attacker_strikes ? ": chance to hit defender is inconsistent. Data source: "
										 : ": chance to hit attacker is inconsistent. Data source: ")
					<< rec_chance << "; Calculation: " << chance
					<< " (over-riding game calculations with data source results)\n";
			chance = rec_chance;
			out_of_sync_ = true;
		}
		// hits was worked out with the calculated chance, so one wrong chance can cause several
		// messages. With a roll of 65, a calculated 60 and a recorded 70, the calculation misses
		// and the record hits, and then the damage differs too.
		if(rec_hits != hits) {
			errbuf_ << prefix << label(a_, attacker_) << " vs " << label(d_, defender_)
					<< ": the data source says the hit was " << (rec_hits ? "successful" : "unsuccessful")
					<< ", while in-game calculations say the hit was " << (hits ? "successful" : "unsuccessful")
					<< " random number: " << ran_num << " = " << roll << "/" << rec_chance
					<< " (over-riding game calculations with data source results)\n";
			hits = rec_hits;
			out_of_sync_ = true;
		}
		if(rec_damage != damage) {
			errbuf_ << prefix << label(a_, attacker_) << " vs " << label(d_, defender_)
					<< ": the data source says the hit did " << rec_damage
					<< " damage, while in-game calculations show the hit doing " << damage
					<< " damage (over-riding game calculations with data source results)\n";
			damage = rec_damage;
			out_of_sync_ = true;
		}
	}

	const battle_context::unit_stats& s_stats = attacker_strikes ? *a_stats_ : *d_stats_;
	if(update_display_) {
		std::string text;
		if(hits) {
			// The words appear only for an effect the target does not have yet. They are gathered
			// before the states are set further down, when the difference would no longer show.
			if(s_stats.poisons && !utils::parse_bool(target->second.get_state("poisoned"), false)) {
				text += sgettext("poisoned");
				text += "\n";
			}
			if(s_stats.slows && !utils::parse_bool(target->second.get_state("slowed"), false)) {
				text += sgettext("slowed");
				text += "\n";
			}
			if(s_stats.stones) {
				text += sgettext("stone");
				text += "\n";
			}
		}
		const attack_type* target_weapon = attacker_strikes ? d_stats_->weapon : a_stats_->weapon;
		if(s_stats.weapon != nullptr) {
			unit_display::unit_attack(striker_loc, target_loc, damage, *s_stats.weapon, target_weapon, swing_, text);
		}
	}

	bool dies = target->second.take_hit(damage);
	INF_LOG(log_engine) << (attacker_strikes ? "defender took " : "attacker took ") << damage
						<< (dies ? " and died" : "") << "\n";
	const strike_result outcome = hits ? (dies ? strike_kill : strike_hit) : strike_miss;
	if(attacker_strikes) {
		stats.attack_result(outcome, attacker_damage_);
	} else if(dies) {
		unit_display::unit_die(attacker_, a_->second, a_stats_->weapon, d_stats_->weapon, &d_->second);
	}

	// The death is compared separately because it is known only after the damage has been applied.
	if(results != nullptr) {
		const bool rec_dies = (*results)["dies"].str() == "yes";
		if(rec_dies != dies) {
			errbuf_ << prefix << label(a_, attacker_) << " vs " << label(d_, defender_) << ": the data source the unit "
					<< (rec_dies ? "perished" : "survived") << " while in-game calculations show the unit "
					<< (dies ? "perished" : "survived")
					<< " (over-riding game calculations with data source results)\n";
			dies = rec_dies;
			out_of_sync_ = true;
		}
	} else {
		// These are the same four keys that are read from recorded results above; a change to
		// either side has to be made to both.
		config record;
		record["hits"] = hits ? "yes" : "no";
		record["dies"] = dies ? "yes" : "no";
		record["damage"] = std::to_string(damage);
		record["chance"] = std::to_string(chance);
		if(attacker_strikes) {
			LOG_SCOPE(log_engine, "setting random results");
			set_random_results(record);
		} else {
			set_random_results(record);
		}
	}

	try {
		if(attacker_strikes) {
			fire_event(hits ? "attacker_hits" : "attacker_misses");
		} else {
			fire_event(hits ? "defender_hits" : "defender_misses");
		}
	} catch(const attack_end_exception&) {
		refresh_fight();
		return true;
	}
	refresh_fight();

	if(attacker_strikes) {
		DBG_LOG(log_engine) << "done attacking\n";
	} else {
		stats.defend_result(outcome, defender_damage_);
	}

	// A miss normally ends here. A death taken over from recorded results goes on even without a
	// hit.
	if(!hits && !dies) {
		return false;
	}
	// Chosen again after the event, because the rebuilt context may give the weapon other effects
	// than it had when the blow was shown.
	const battle_context::unit_stats& s_now = attacker_strikes ? *a_stats_ : *d_stats_;
	if(s_now.drains) {
		// The striker regains half the damage of a full hit, rounded down: 9 gives 4, and 1 gives
		// 0, which shows and heals nothing. It is not limited by the hitpoints the target had
		// left.
		const int amount = damage_per_hit / 2;
		if(amount >= 1) {
			if(update_display_ && (!attacker_strikes || preferences::show_combat())) {
				char buf[16];
				std::snprintf(buf, sizeof buf, "%d", amount);
				gui_->float_label(striker_loc, buf, 0, 255, 0);
			}
			striker->second.heal(amount);
		}
	}
	// The drain comes first because the death sequences fire events that may remove the striker.
	if(dies) {
		if(attacker_strikes) {
			defender_dies();
		} else {
			attacker_dies();
		}
		return true;
	}
	if(!hits) {
		return false;
	}
	unit& t = target->second;
	if(s_now.poisons && !utils::parse_bool(t.get_state("poisoned"), false)) {
		t.set_state("poisoned", "yes");
		INF_LOG(log_engine) << (attacker_strikes ? "defender poisoned\n" : "attacker poisoned\n");
	}
	// The target's damage drops at once, so its next blow is already weaker; the context is
	// rebuilt only after the event of that blow.
	if(s_now.slows && !utils::parse_bool(t.get_state("slowed"), false)) {
		t.set_state("slowed", "yes");
		(attacker_strikes ? defender_damage_ : attacker_damage_) =
			(attacker_strikes ? d_stats_ : a_stats_)->slow_damage;
		INF_LOG(log_engine) << (attacker_strikes ? "defender slowed\n" : "attacker slowed\n");
	}
	if(s_now.stones) {
		t.set_state("stoned", "yes");
		n_attacks_ = 0;
		n_defends_ = 0;
		fire_keeping_end("stone", game_events::entity_location(target_loc), game_events::entity_location(striker_loc),
			config());
		refresh_fight();
	}
	return false;
}

// Keeps an end of the scenario from cutting the fight short halfway through a death. The first one
// raised is stored and later ones are dropped; other exceptions pass through.
void attack::fire_keeping_end(const std::string& name, const game_events::entity_location& loc1,
	const game_events::entity_location& loc2, const config& data)
{
	try {
		game_events::fire(name, loc1, loc2, data);
	} catch(const end_level_exception& e) {
		if(!delayed_exception_) {
			delayed_exception_ = std::make_unique<end_level_exception>(e);
		}
	}
}

// The lookup goes by hex alone, so the unit found may be another one than the fight began with.
void attack::find_units()
{
	a_ = units_.find(attacker_);
	d_ = units_.find(defender_);
}

// Any name except "attack_end" needs both units on the map at the call, and if a handler removes
// one, this fires "attack_end" itself and throws attack_end_exception. "attack_end" accepts
// missing units and does not throw that exception, which also keeps the nested call below from
// going deeper.
void attack::fire_event(const std::string& name)
{
	INF_LOG(log_engine) << "firing " << name << " event\n";
	if(name == "attack_end") {
		config data;
		config& first = data.add_child("first");
		config& second = data.add_child("second");
		if(a_ != units_.end()) {
			first["weapon"] = a_weapon_id_;
		}
		// The attacker's absence is reported through the defender's entry: its weapon becomes
		// "invalid" unless it had none.
		if(d_ != units_.end()) {
			second["weapon"] = d_stats_ == nullptr || d_stats_->weapon == nullptr ? std::string("none")
							   : a_ == units_.end()                               ? std::string("invalid")
																				  : d_weapon_id_;
		}
		fire_keeping_end(name, game_events::entity_location(attacker_), game_events::entity_location(defender_), data);
		find_units();
		return;
	}

	// The sides are read before the event, as afterwards one of the units may be gone and its fog
	// still has to be recalculated.
	const int defender_side = d_->second.side();
	const int attacker_side = a_->second.side();
	config data;
	data.add_child("first")["weapon"] = a_weapon_id_;
	data.add_child("second")["weapon"] = d_weapon_id_;
	fire_keeping_end(name, game_events::entity_location(attacker_, a_id_),
		game_events::entity_location(defender_, d_id_), data);
	find_units();
	if(a_ != units_.end() && d_ != units_.end()) {
		return;
	}
	// Shown or not, the side that lost a unit no longer sees what it saw.
	recalculate_fog(map_, units_, teams_, attacker_side - 1);
	recalculate_fog(map_, units_, teams_, defender_side - 1);
	if(update_display_) {
		gui_->rebuild_minimap();
		gui_->update_display();
	}
	fire_event("attack_end");
	throw attack_end_exception();
}

// With a unit missing only the iterators are renewed: the numbers and the stats pointers keep what
// the last rebuild with both units gave.
void attack::refresh_fight()
{
	find_units();
	if(a_ == units_.end() || d_ == units_.end()) {
		return;
	}
	*bc_ = battle_context(map_, teams_, units_, state_, info_, attacker_, defender_, attack_with_, defend_with_, 0.0);
	a_stats_ = &bc_->get_attacker_stats();
	d_stats_ = &bc_->get_defender_stats();
	a_weapon_id_ = weapon_id(a_stats_->weapon);
	d_weapon_id_ = weapon_id(d_stats_->weapon);
	attacker_cth_ = static_cast<int>(a_stats_->chance_to_hit);
	defender_cth_ = static_cast<int>(d_stats_->chance_to_hit);
	attacker_damage_ = a_stats_->damage;
	defender_damage_ = d_stats_->damage;
}

// With kill_experience at 8, a kill of level 2 earns 16 and one of level 0 earns 4 instead of
// nothing.
int attack::kill_award(int level) const
{
	if(level == 0) {
		return game_config::kill_experience / 2;
	}
	const std::int64_t award = static_cast<std::int64_t>(game_config::kill_experience) * level;
	return static_cast<int>(std::max<std::int64_t>(INT_MIN, std::min<std::int64_t>(INT_MAX, award)));
}

// Runs "attack_end", "last breath" and "die" in this order and looks the units up again between
// them, since each may change the map.
void attack::defender_dies()
{
	attackerxp_ = kill_award(d_->second.level());
	// The loser's award is cleared. A unit raised on its hex is found there by end_of_fight and
	// would otherwise receive it.
	defenderxp_ = 0;
	if(gui_ != nullptr) {
		gui_->invalidate(attacker_);
	}
	// Places, variation and side are copied now, because after the events below the iterators may
	// no longer be valid.
	const game_events::entity_location death_loc = game_events::entity_location::from_unit(d_.get());
	const game_events::entity_location attacker_loc = game_events::entity_location::from_unit(a_.get());
	const std::string undead_variation = d_->second.undead_variation();
	const int defender_side = d_->second.side();

	fire_event("attack_end");
	fire_keeping_end("last breath", death_loc, attacker_loc, config());

	unit_map::iterator dead = units_.find(death_loc);
	unit_map::iterator killer = units_.find(attacker_loc);
	// Handlers can prevent the death by removing or replacing the unit or by healing it above 0.
	// "die" does not fire then, and nothing is erased or raised.
	if(!matches(dead, units_, death_loc) || dead->second.hitpoints() > 0) {
		return;
	}
	const bool attacker_gone = !matches(killer, units_, attacker_loc);
	if(attacker_gone) {
		// The weapon is looked up by its number in the unit as it is now, as the stats may hold a
		// pointer from before the handlers ran.
		unit_display::unit_die(death_loc, dead->second, nullptr, weapon_of(dead->second, d_stats_->attack_num),
			nullptr);
		// With the attacker gone the dead unit leaves the map before "die" fires; otherwise it is
		// still on its hex during that event.
		units_.erase(dead);
		refresh_fight();
	} else {
		refresh_fight();
		dead = units_.find(death_loc);
		killer = units_.find(attacker_loc);
		if(dead != units_.end() && killer != units_.end()) {
			unit_display::unit_die(death_loc, dead->second, a_stats_->weapon, d_stats_->weapon, &killer->second);
		}
	}

	fire_keeping_end("die", death_loc, attacker_loc, config());

	dead = units_.find(death_loc);
	killer = units_.find(attacker_loc);
	if(!matches(dead, units_, death_loc)) {
		return;
	}
	// A unit that "die" handlers have healed stays, and since its hex is then occupied, plague
	// raises nothing there.
	if(dead->second.hitpoints() <= 0) {
		units_.erase(dead);
	}
	if(!attacker_gone && matches(killer, units_, attacker_loc)) {
		refresh_fight();
		plague(*a_stats_, killer->second.side(), death_loc, undead_variation, true);
		recalculate_fog(map_, units_, teams_, defender_side - 1);
		if(update_display_) {
			gui_->invalidate_all();
			gui_->rebuild_minimap();
			gui_->draw(true, false);
		}
	}
}

// Differs from defender_dies in that there is no "last breath" event and the death has already
// been shown by strike.
void attack::attacker_dies()
{
	defenderxp_ = kill_award(a_->second.level());
	attackerxp_ = 0;
	if(gui_ != nullptr) {
		gui_->invalidate(defender_);
	}
	const std::string undead_variation = a_->second.undead_variation();
	const game_events::entity_location death_loc = game_events::entity_location::from_unit(a_.get());
	const game_events::entity_location defender_loc = game_events::entity_location::from_unit(d_.get());
	const int attacker_side = a_->second.side();

	fire_event("attack_end");
	fire_keeping_end("die", death_loc, defender_loc, config());

	find_units();
	if(!matches(a_, units_, death_loc)) {
		return;
	}
	if(a_->second.hitpoints() <= 0) {
		units_.erase(a_);
		// The erased iterator must not be used again, and end() marks the attacker as gone.
		a_ = units_.end();
	}
	if(matches(d_, units_, defender_loc)) {
		// The fight numbers are not rebuilt first: the defender's plague is that of its weapon in the fight.
		plague(*d_stats_, d_->second.side(), death_loc, undead_variation, false);
		recalculate_fog(map_, units_, teams_, attacker_side - 1);
		if(update_display_) {
			gui_->invalidate_all();
			gui_->rebuild_minimap();
			gui_->draw(true, false);
		}
	}
}

// Puts a unit of the killer's side on the dead unit's hex. It does nothing when the weapon does
// not plague, the type is unknown or the hex is occupied, so the dead unit must be erased first.
void attack::plague(const battle_context::unit_stats& killer, int side, const map_location& hex,
	const std::string& undead_variation, bool encountered)
{
	if(!killer.plagues) {
		INF_LOG(log_engine) << "unit not reanimated\n";
		return;
	}
	INF_LOG(log_engine) << "trying to reanimate " << killer.plague_type << "\n";
	const auto type = info_.unit_types.find(killer.plague_type);
	if(type == info_.unit_types.end()) {
		return;
	}
	INF_LOG(log_engine) << "found unit type:" << type->second.id() << "\n";
	if(units_.count(hex) != 0) {
		return;
	}
	unit raised(&info_, &units_, &map_, &state_, &teams_, &type->second, side, true, true, unit_race::MALE);
	// The text "null" stands for no variation; any other value is added as a modification.
	if(undead_variation != "null") {
		config mod;
		config& effect = mod.add_child("effect");
		effect["apply_to"] = "variation";
		effect["name"] = undead_variation;
		raised.add_modification("variation", mod);
	}
	units_.insert(std::make_unique<unit_pair>(hex, raised));
	if(encountered) {
		preferences::encountered_units().insert(raised.type_id());
	}
	if(update_display_) {
		gui_->invalidate(hex);
	}
	// The raised unit stands on one of the two fight hexes, so a_ or d_ now refers to it.
	find_units();
}

// Settles whatever stands on the two hexes after the last event. Experience and display come
// before the exceptions, so they are done even when the fight ends in one.
void attack::end_of_fight()
{
	find_units();
	if(a_ != units_.end()) {
		a_->second.set_standing(attacker_, true);
		if(attackerxp_ != 0) {
			add_experience(a_->second, attackerxp_);
		}
	}
	if(d_ != units_.end()) {
		d_->second.set_standing(defender_, true);
		if(defenderxp_ != 0) {
			add_experience(d_->second, defenderxp_);
		}
	}
	if(update_display_) {
		gui_->refresh_status_reports();
		gui_->invalidate(attacker_);
		gui_->invalidate(defender_);
		gui_->draw(true, true);
	}
	// The report of differences comes before the kept end of the scenario.
	if(out_of_sync_) {
		replay::throw_error(errbuf_.str());
	}
	if(delayed_exception_) {
		throw end_level_exception(*delayed_exception_);
	}
}

std::string attack::label(const unit_map::iterator& it, const map_location& loc) const
{
	// An end iterator gives an empty type id in front of the hex, so a message can be built even
	// for a missing unit.
	std::ostringstream s;
	s << (it != units_.end() ? it->second.type_id() : std::string()) << " (" << loc << ")";
	return s.str();
}
