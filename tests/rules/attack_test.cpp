/*
 * Exercises a fight between two units by staging it on a small test map, feeding it chosen dice,
 * and inspecting what it leaves behind. A bound command carries the random numbers: prefilled
 * numbers script a fight, an empty command lets them be drawn, and a finished command can be fed
 * back to replay the same fight. The command must therefore be bound before the fight runs. Test
 * helpers count hexes from 1 while map_location counts from 0, so the usual attacker at 3,3 is
 * map_location(2, 2) and the defender at 4,3 is map_location(3, 2). Event recorders, displays and
 * animators are installed per test and go away with its scope.
 */
#include "rules/attack.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "replay/replay.hpp"
#include "rules/attack_prediction.hpp"
#include "rules/command_disabler.hpp"
#include "rules/unit_display_hooks.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "sides/statistics.hpp"
#include "support/fight_fixture.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_display.hpp"
#include "support/recording_events.hpp"
#include "support/scopes.hpp"

#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using korvane::test::bound_command;
using korvane::test::combat_fixture;
using korvane::test::random_command;
using korvane::test::recording_events;
using korvane::test::unit_summary;

namespace {

// Configs are compared as written text, so a failing expectation prints both sides in readable
// form.
std::string kvl(const config& c)
{
	std::ostringstream s;
	write_kvl(s, c);
	return s.str();
}

// Looks up a child without the caller having to test for null. A missing tag gives a shared empty
// config, so its attributes read as empty. A check that an attribute is empty therefore also
// passes when the whole tag is absent.
const config& child(const config& c, const char* tag)
{
	const config* found = c.child(tag);
	if(found == nullptr) {
		static const config empty;
		return empty;
	}
	return *found;
}

/** Starts every test without statistics and leaves none behind. */
struct statistics_sandbox
{
	statistics_sandbox() { statistics_clear(); }
	~statistics_sandbox() { statistics_clear(); }
	statistics_sandbox(const statistics_sandbox&) = delete;
	statistics_sandbox& operator=(const statistics_sandbox&) = delete;
	statistics_scenario_scope scenario{"fights"};
};

// Fights a golden case; what it leaves, in the form of [expected].
config run_golden(const config& fight_cfg)
{
	statistics_clear();
	config out;
	{
		// The inner block ends the scenario scope, the fixture and the bound command before the
		// statistics are written below. The command and the unit summaries have to be copied into
		// the result inside it.
		statistics_scenario_scope scenario("golden");
		combat_fixture f;
		const config& a = child(fight_cfg, "attacker");
		const config& d = child(fight_cfg, "defender");
		korvane::test::place_from(f, a);
		korvane::test::place_from(f, d);
		std::vector<int> values;
		for(const std::string& v : utils::split(fight_cfg["random"].str())) {
			values.push_back(std::stoi(v));
		}
		// The listed numbers decide the strikes. The fixed seed keeps any further draw, such as
		// those of a unit raised by plague, the same from run to run.
		bound_command cmd(random_command(values), 11);
		const int ax = std::stoi(a["x"].str()), ay = std::stoi(a["y"].str());
		const int dx = std::stoi(d["x"].str()), dy = std::stoi(d["y"].str());
		korvane::test::fight(f, ax, ay, dx, dy, std::stoi(fight_cfg["weapon"].str()),
			std::stoi(fight_cfg["defender_weapon"].str()));
		// Looks at the hex and not at the original unit. A dead unit leaves no child in the
		// record, while a unit raised on the victim's hex is summarised under the victim's tag.
		const auto at = f.units.find(map_location(ax - 1, ay - 1));
		if(at != f.units.end()) {
			out.add_child("attacker", unit_summary(at->second));
		}
		const auto dt = f.units.find(map_location(dx - 1, dy - 1));
		if(dt != f.units.end()) {
			out.add_child("defender", unit_summary(dt->second));
		}
		out.add_child("command", cmd.command());
	}
	out.add_child("statistics", statistics_write_config());
	statistics_clear();
	return out;
}

// A file that cannot be opened gives empty text here and no error, so a caller has to check that
// it got the fights it expects.
config read_fixture(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	config cfg;
	read_kvl_string(cfg, text.str());
	return cfg;
}

} // namespace

// Fights with their numbers filled in beforehand leave exactly the checked-in
// units, results and statistics. KORVANE_WRITE_GOLDEN=<file> writes them anew.
TEST(AttackGolden, FightsLeaveTheCheckedInRecord)
{
	const std::string path = KORVANE_SOURCE_DIR "/tests/fixtures/combat/golden_fights.cfg";
	config golden = read_fixture(path);
	// Guards the loop below: with an unreadable or shortened fixture it would compare little or
	// nothing and still pass.
	ASSERT_GE(golden.get_children("fight").size(), 8u);
	const char* write_to = std::getenv("KORVANE_WRITE_GOLDEN");
	for(config* fight_cfg : golden.get_children("fight")) {
		const config got = run_golden(*fight_cfg);
		// In writing mode the new result replaces the old one and the comparison is skipped, so
		// such a run proves nothing about the fights.
		if(write_to != nullptr) {
			// Without clearing first, the new record would be added beside the old one, and each
			// rewrite would leave one more.
			fight_cfg->clear_children("expected");
			fight_cfg->add_child("expected", got);
			continue;
		}
		const config* expected = fight_cfg->child("expected");
		ASSERT_NE(expected, nullptr) << (*fight_cfg)["name"].str();
		EXPECT_EQ(kvl(*expected), kvl(got)) << (*fight_cfg)["name"].str();
	}
	if(write_to != nullptr) {
		// Writes the whole fixture back, fight definitions included, to the file named by the
		// variable, which need not be the one that was read.
		std::ofstream out(write_to);
		write_kvl(out, golden);
	}
}

// Each kind of fight fought live and then replayed from its own command ends
// alike, draws no further number and raises nothing.
TEST(AttackReplay, LiveFightReplayedFromItsCommandEndsAlike)
{
	const config golden = read_fixture(KORVANE_SOURCE_DIR "/tests/fixtures/combat/golden_fights.cfg");
	std::uint32_t seed = 500;
	for(const config* fight_cfg : golden.get_children("fight")) {
		const std::string name = (*fight_cfg)["name"].str();
		const config& a = child(*fight_cfg, "attacker");
		const config& d = child(*fight_cfg, "defender");
		const int weapon = std::stoi((*fight_cfg)["weapon"].str());
		const int dweapon = std::stoi((*fight_cfg)["defender_weapon"].str());
		// Runs one case from a fresh fixture, so the second run sees nothing of the first except
		// the command handed to it. Each run takes a new seed: if the replay drew a number of its
		// own instead of reading the record, the command would gain an entry and the comparison
		// would show it.
		auto run = [&](const config& command, config& units_after) {
			combat_fixture f;
			korvane::test::place_from(f, a);
			korvane::test::place_from(f, d);
			bound_command cmd(command, ++seed);
			// Positions are fixed here, unlike in run_golden, so each golden case has to place its
			// attacker at 3,3 and its defender at 4,3.
			korvane::test::fight(f, 3, 3, 4, 3, weapon, dweapon);
			// Summarises the units of the whole map and not just the two hexes, which also catches
			// a unit that was raised or left somewhere else.
			for(const auto& p : f.units) {
				units_after.add_child("unit", unit_summary(p.second));
			}
			return config(cmd.command());
		};
		config live_units, replay_units;
		const config live = run(config(), live_units);
		ASSERT_FALSE(live.get_children("random").empty()) << name;
		// One complete record per strike; a plague victim's new unit draws numbers of its own without one.
		for(const config* r : live.get_children("random")) {
			if(r->child("results") == nullptr) {
				EXPECT_EQ(name, "plague");
				continue;
			}
			const config& res = child(*r, "results");
			EXPECT_FALSE(res["hits"].str().empty()) << name;
			EXPECT_FALSE(res["dies"].str().empty()) << name;
			EXPECT_FALSE(res["damage"].str().empty()) << name;
			EXPECT_FALSE(res["chance"].str().empty()) << name;
		}
		config replayed;
		// If the replay throws, the replayed config stays empty and the comparisons after it fail
		// as well; the first failure is the one to read.
		EXPECT_NO_THROW(replayed = run(live, replay_units)) << name;
		EXPECT_EQ(kvl(live), kvl(replayed)) << name;
		EXPECT_EQ(kvl(live_units), kvl(replay_units)) << name;
	}
}

namespace {

// A live fight of two Wardens, sword against sword: 2 blows each, all hits.
config live_sword_fight()
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	// A number below the chance to hit is a hit, and 10 is below the 60 that applies here. Blows
	// alternate, so entries 0 and 2 are the attacker's and entries 1 and 3 the defender's. The
	// tests below alter strikes by these indexes.
	bound_command cmd(random_command({10, 10, 10, 10}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	return cmd.command();
}

// What a replay left behind, together with the error it ended in. The defender's hit points stay 0
// when its hex is empty, so defender_alive tells that case from a standing unit with 0 hit points.
struct replayed_fight
{
	std::string error;
	bool threw = false;
	int attacker_hp = 0, defender_hp = 0;
	bool defender_alive = true;
};

// Stages the same two Wardens as live_sword_fight, so a difference between record and calculation
// can come only from what the caller changed in the command. The units are read after the catch
// because the error arrives once the fight has been carried out. The attacker's hex is read
// unconditionally, so the altered record must leave the attacker standing.
replayed_fight replay_fight(const config& command)
{
	replayed_fight out;
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	bound_command cmd(command);
	try {
		korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	} catch(const replay::error& e) {
		out.threw = true;
		out.error = e.message;
	}
	out.attacker_hp = f.at(3, 3).hitpoints();
	out.defender_alive = f.units.count(map_location(3, 2)) != 0;
	if(out.defender_alive) {
		out.defender_hp = f.at(4, 3).hitpoints();
	}
	return out;
}

// Gives a reference into the command itself, so assigning to it alters the record. The strike must
// exist and have been fought, since neither the index nor the results child is checked.
config& result_of(config& command, std::size_t strike)
{
	return *command.get_children("random")[strike]->child("results");
}

} // namespace

// A recorded chance, hit, damage or death that differs from the calculation:
// the fight follows the record, and one error after the fight lists each difference.
TEST(AttackOutOfSync, TheRecordWinsAndOneErrorListsEveryDifference)
{
	const config live = live_sword_fight();
	// The cast only serves to read through result_of, and nothing is written. Both units are
	// Wardens with the same sword, so this one damage value stands for the blows of either side.
	const int hit = clamped_atoi(result_of(const_cast<config&>(live), 0)["damage"].c_str());
	ASSERT_GT(hit, 0);

	{
		config cmd = live;
		result_of(cmd, 0)["chance"] = "45";
		const replayed_fight r = replay_fight(cmd);
		EXPECT_TRUE(r.threw);
		EXPECT_NE(r.error.find("SYNC: In attack Orrin Warden (3,3) vs Orrin Warden (4,3): chance to hit defender is "
							   "inconsistent. Data source: 45; Calculation: 60 (over-riding game calculations with "
							   "data source results)\n"),
			std::string::npos)
			<< r.error;
	}
	{
		config cmd = live;
		// Strike 1 is the defender's first blow. Turned into a miss for 0 damage, it leaves strike
		// 3 as the only blow that hurts the attacker, hence 40 - hit at the end. Hit and damage
		// are changed together, and each is reported.
		result_of(cmd, 1)["hits"] = "no";
		result_of(cmd, 1)["damage"] = "0";
		const replayed_fight r = replay_fight(cmd);
		EXPECT_TRUE(r.threw);
		EXPECT_NE(r.error.find("SYNC: In defend Orrin Warden (3,3) vs Orrin Warden (4,3): the data source says the "
							   "hit was unsuccessful, while in-game calculations say the hit was successful random "
							   "number: 10 = 10/60"),
			std::string::npos)
			<< r.error;
		EXPECT_NE(r.error.find("the data source says the hit did 0 damage, while in-game calculations show the hit "
							   "doing "
							   + std::to_string(hit)),
			std::string::npos)
			<< r.error;
		EXPECT_EQ(r.attacker_hp, 40 - hit);
	}
	{
		config cmd = live;
		// Strikes 2 and 0 are both the attacker's, so the defender loses the recorded 1 and 3 and
		// ends at 36 of its 40 hit points.
		result_of(cmd, 2)["damage"] = "3";
		result_of(cmd, 0)["damage"] = "1";
		const replayed_fight r = replay_fight(cmd);
		EXPECT_TRUE(r.threw);
		// Two differences, one line each, in one error.
		EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 2) << r.error;
		EXPECT_EQ(r.defender_hp, 40 - 1 - 3);
	}
	{
		config cmd = live;
		// The first strike is recorded as deadly although the calculation leaves the defender hit
		// points. The defender never strikes back, which is why the attacker still has its full
		// 40.
		result_of(cmd, 0)["dies"] = "yes";
		const replayed_fight r = replay_fight(cmd);
		EXPECT_TRUE(r.threw);
		EXPECT_NE(r.error.find(": the data source the unit perished while in-game calculations show the unit survived"),
			std::string::npos)
			<< r.error;
		// A death the record claims for a unit with hit points left: it stays, and the fight ends there.
		EXPECT_TRUE(r.defender_alive);
		EXPECT_EQ(r.attacker_hp, 40);
	}
}

TEST(AttackOutOfSync, IgnoredReplayErrorsAreOnlyLogged)
{
	config cmd = live_sword_fight();
	result_of(cmd, 0)["damage"] = "2";
	// The flag is global, so its old value is kept and put back before the expectations run; later
	// tests must again see replay errors thrown.
	const bool saved = game_config::ignore_replay_errors;
	game_config::ignore_replay_errors = true;
	korvane::test::captured_log log;
	const replayed_fight r = replay_fight(cmd);
	game_config::ignore_replay_errors = saved;
	EXPECT_FALSE(r.threw);
	// Strike 0 takes the recorded 2 and strike 2 its unaltered damage, so the record still decides
	// the outcome when the difference is merely logged.
	EXPECT_EQ(r.defender_hp, 40 - 2 - clamped_atoi(result_of(cmd, 2)["damage"].c_str()));
	EXPECT_NE(log.str().find("the data source says the hit did 2 damage"), std::string::npos) << log.str();
}

// Recorded numbers come from saves and peers: huge and negative values are
// read bounded and cannot overflow hit points.
TEST(AttackOutOfSync, HostileRecordedNumbersAreBounded)
{
	config cmd = live_sword_fight();
	// One below the smallest 32-bit int, so a plain conversion would not fit. It is expected to
	// read as 0, as is the negative damage, leaving strike 2 as the only loss to the defender.
	result_of(cmd, 0)["chance"] = "-2147483649";
	result_of(cmd, 0)["damage"] = "-50";
	replayed_fight r = replay_fight(cmd);
	EXPECT_TRUE(r.threw);
	EXPECT_NE(r.error.find("Data source: 0; Calculation: 60"), std::string::npos) << r.error;
	EXPECT_NE(r.error.find("the hit did 0 damage"), std::string::npos) << "negative damage heals nobody";
	EXPECT_EQ(r.defender_hp, 40 - clamped_atoi(result_of(cmd, 2)["damage"].c_str()));

	// Twice the largest damage on a unit already far below 0 stays in range.
	cmd = live_sword_fight();
	// The first blow takes the defender from 40 to -2147483607. The second would go past the
	// smallest int and has to stop at INT_MIN. The recorded "no" for dying keeps the fight going
	// long enough for that second blow to land.
	result_of(cmd, 0)["damage"] = "2147483647";
	result_of(cmd, 0)["dies"] = "no";
	result_of(cmd, 2)["damage"] = "2147483647";
	r = replay_fight(cmd);
	EXPECT_TRUE(r.threw);
	EXPECT_TRUE(r.defender_alive);
	EXPECT_EQ(r.defender_hp, INT_MIN);
}

namespace {

// Reduces the recorded events to their names in the order raised, so a test can compare a whole
// sequence at once and look at locations and data separately.
std::vector<std::string> names(const recording_events& ev)
{
	std::vector<std::string> out;
	for(const auto& e : ev.raised) {
		out.push_back(e.name);
	}
	return out;
}

using strings = std::vector<std::string>;

} // namespace

TEST(AttackEvents, OrderAndDataOfAWholeFight)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	recording_events ev;
	// The numbers are used in turn by attacker and defender: miss, hit, miss, miss. That gives
	// four strike events between "attack" and "attack_end".
	bound_command cmd(random_command({95, 10, 95, 95}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	EXPECT_EQ(names(ev),
		(strings{"attack", "attacker_misses", "defender_hits", "attacker_misses", "defender_misses", "attack_end"}));
	const auto& first = ev.raised.front();
	EXPECT_EQ(first.loc1, map_location(2, 2));
	EXPECT_EQ(first.loc1.id, f.at(3, 3).description());
	EXPECT_EQ(first.loc2.id, f.at(4, 3).description());
	EXPECT_EQ(child(first.data, "first")["weapon"].str(), "sword");
	EXPECT_EQ(child(first.data, "second")["weapon"].str(), "sword");
	const auto& end = ev.raised.back();
	// The "attack" event names its units by id as well as by hex, while the first location of
	// "attack_end" carries no id.
	EXPECT_TRUE(end.loc1.id.empty());
	EXPECT_EQ(end.loc2, map_location(3, 2));
	EXPECT_EQ(child(end.data, "first")["weapon"].str(), "sword");
	EXPECT_EQ(child(end.data, "second")["weapon"].str(), "sword");
	// Survivors: each gets its opponent's level.
	EXPECT_EQ(f.at(3, 3).experience(), 1);
	EXPECT_EQ(f.at(4, 3).experience(), 1);
	// Whatever command disabling happens during the fight has to be undone by its end, or the
	// count would leak into what follows.
	EXPECT_EQ(commands_disabled(), 0);
}

TEST(AttackEvents, DefenderWithoutWeaponAndKills)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Rotcaller", "", "hitpoints=3");
	recording_events ev;
	// One number is enough: the defender has 3 hit points and falls to the first hit. The weapons
	// are reported in "attack_end", which comes before the death events.
	bound_command cmd(random_command({10}));
	korvane::test::fight(f, 3, 3, 4, 3, 2); // the bow: no ranged answer
	EXPECT_EQ(names(ev), (strings{"attack", "attacker_hits", "attack_end", "last breath", "die"}));
	EXPECT_EQ(child(ev.raised[0].data, "second")["weapon"].str(), "none");
	EXPECT_EQ(child(ev.raised[2].data, "second")["weapon"].str(), "none");
	// The death events give the victim first and the killer second, the reverse of the order in
	// which this fight's attacker and defender were named.
	EXPECT_EQ(ev.raised[3].loc1, map_location(3, 2));
	EXPECT_EQ(ev.raised[3].loc2, map_location(2, 2));
	EXPECT_FALSE(ev.raised[3].loc1.id.empty());
	EXPECT_EQ(f.units.count(map_location(3, 2)), 0u);
	// Killing a level 1 unit awards 8, in place of the 1 point for surviving against it.
	EXPECT_EQ(f.at(3, 3).experience(), 8);
}

TEST(AttackEvents, AttackerKilledHasNoLastBreath)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden", "hitpoints=2");
	recording_events ev;
	// The attacker misses and the defender's answer kills it. Unlike a dying defender, it goes
	// straight to "die", and the defender earns the kill award.
	bound_command cmd(random_command({95, 10}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	EXPECT_EQ(names(ev), (strings{"attack", "attacker_misses", "defender_hits", "attack_end", "die"}));
	EXPECT_EQ(ev.raised.back().loc1, map_location(2, 2));
	EXPECT_EQ(f.units.count(map_location(2, 2)), 0u);
	EXPECT_EQ(f.at(4, 3).experience(), 8);
}

TEST(AttackEvents, HandlerRemovingTheDefenderEndsTheFight)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	// Side 2 keeps this unit on the map after its Warden is erased.
	f.place("Orrin Captain", 2, 5, 5);
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "attacker_hits") {
			// The unit disappears while the fight is still running. The fight has to look it up
			// again after each event, since a reference held across the event would dangle.
			f.units.erase(map_location(3, 2));
		}
	};
	bound_command cmd(random_command({10, 10, 10, 10}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	EXPECT_EQ(names(ev), (strings{"attack", "attacker_hits", "attack_end"}));
	EXPECT_EQ(child(ev.raised[2].data, "first")["weapon"].str(), "sword");
	EXPECT_TRUE(child(ev.raised[2].data, "second")["weapon"].empty());
	EXPECT_NE(cmd.command().get_children("random")[0]->child("results"), nullptr);
	// The command was filled with four numbers, so entry 1 exists either way. A strike is
	// recognised by the results added to its entry, and only entry 0 has them.
	EXPECT_EQ(cmd.command().get_children("random")[1]->child("results"), nullptr) << "no further strike";
	// Experience for the level 1 opponent is still given although that opponent is no longer there
	// to be asked for its level.
	EXPECT_EQ(f.at(3, 3).experience(), 1);
}

TEST(AttackEvents, HandlerRemovingTheAttackerMakesTheDefenderWeaponInvalid)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "attacker_misses") {
			f.units.erase(map_location(2, 2));
		}
	};
	bound_command cmd(random_command({95}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	ASSERT_EQ(names(ev), (strings{"attack", "attacker_misses", "attack_end"}));
	EXPECT_TRUE(child(ev.raised[2].data, "first")["weapon"].empty());
	// The two sides differ here: when the defender vanished, the attacker's weapon was still
	// named, but with the attacker gone the defender's weapon reads "invalid".
	EXPECT_EQ(child(ev.raised[2].data, "second")["weapon"].str(), "invalid");
	EXPECT_EQ(f.at(4, 3).experience(), 1);
}

TEST(AttackEvents, LastBreathHealingKeepsTheDefender)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden", "", "hitpoints=3");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "last breath") {
			// The handler finds the defender on its hex, so "last breath" must be raised before
			// the unit is removed. Healing 20 lifts it above 0, and the fight has to look at its
			// hit points again afterwards to skip "die" and the removal.
			f.units.find(e.loc1)->second.heal(20);
		}
	};
	bound_command cmd(random_command({10}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
	EXPECT_EQ(names(ev), (strings{"attack", "attacker_hits", "attack_end", "last breath"}));
	ASSERT_EQ(f.units.count(map_location(3, 2)), 1u);
	EXPECT_GT(f.at(4, 3).hitpoints(), 0);
	EXPECT_EQ(f.at(3, 3).experience(), 8) << "the kill award stands";
	// The defender was counted as killed when experience was shared out, so it gets nothing for
	// surviving through the heal.
	EXPECT_EQ(f.at(4, 3).experience(), 0);
}

namespace {

// The state after a plague kill. The raised type and side keep their defaults when nobody stands
// on the victim's hex.
struct plague_fight
{
	std::vector<std::string> events;
	bool victim_hex_taken;
	std::string raised_type;
	int raised_side = 0;
	std::set<std::string> encountered;
};

// Lets either side be the plaguer, always killing a Warden that has 3 hit points. With an
// attacking plaguer a single 10 does it; with a defending one the Warden must first miss with 95
// before the 10 answers. The encountered set is copied into the result, since it belongs to global
// preferences.
plague_fight fight_with_plague(bool attacker_plagues, bool move_killer_in_die)
{
	korvane::test::prefs_sandbox prefs;
	preferences::encountered_units().clear(); // the encountered sets live for the run
	combat_fixture f;
	const map_location plaguer = attacker_plagues ? map_location(2, 2) : map_location(3, 2);
	const map_location victim = attacker_plagues ? map_location(3, 2) : map_location(2, 2);
	if(attacker_plagues) {
		f.face_off("Orrin Rotcaller", "Orrin Warden", "", "hitpoints=3");
	} else {
		f.face_off("Orrin Warden", "Orrin Rotcaller", "hitpoints=3");
	}
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(move_killer_in_die && e.name == "die") {
			// Moves the killer by changing the key of its map entry. It stays alive on another
			// hex, so the case tests a killer missing from its place and not a dead one.
			auto p = f.units.extract(plaguer);
			p->first = map_location(6, 0);
			f.units.insert(std::move(p));
		}
	};
	bound_command cmd(random_command(attacker_plagues ? std::vector<int>{10} : std::vector<int>{95, 10}));
	korvane::test::fight(f, 3, 3, 4, 3, attacker_plagues ? 1 : 0, attacker_plagues ? 0 : 1);
	plague_fight out;
	out.events = names(ev);
	const auto at = f.units.find(victim);
	out.victim_hex_taken = at != f.units.end();
	if(out.victim_hex_taken) {
		out.raised_type = at->second.type_id();
		out.raised_side = at->second.side();
	}
	out.encountered = preferences::encountered_units();
	return out;
}

} // namespace

TEST(AttackPlague, VictimRisesForTheKillersSide)
{
	plague_fight p = fight_with_plague(true, false);
	EXPECT_TRUE(p.victim_hex_taken);
	EXPECT_EQ(p.raised_type, "Orrin Warden");
	EXPECT_EQ(p.raised_side, 1);
	// The raised unit is of the victim's own type, so this entry is the Warden risen on the
	// attacker's side.
	EXPECT_EQ(p.encountered.count("Orrin Warden"), 1u);

	// The defender's plague raises the dead attacker, not counted as encountered.
	p = fight_with_plague(false, false);
	EXPECT_TRUE(p.victim_hex_taken);
	EXPECT_EQ(p.raised_side, 2);
	EXPECT_TRUE(p.encountered.empty());

	// A "die" handler moving the killer away: the victim is gone, nobody rises.
	p = fight_with_plague(true, true);
	// The last event being "die" shows the victim did die and the handler ran, so the empty hex is
	// not the result of a fight cut short.
	EXPECT_EQ(p.events.back(), "die");
	EXPECT_FALSE(p.victim_hex_taken);
}

TEST(AttackEndLevel, FirstEndOfTheScenarioIsThrownAfterTheFight)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "attack") {
			// Two handlers end the level with different results. The values passed here are
			// checked one by one below, because the fight has to hold the first exception whole
			// until it is done and drop the later defeat.
			throw end_level_exception(level_result::victory, false, 40, true);
		}
		if(e.name == "attack_end") {
			throw end_level_exception(level_result::defeat);
		}
	};
	// Each side has two blows, so four of the six numbers are used. The events then come to six:
	// "attack", four misses and "attack_end".
	bound_command cmd(random_command({95, 95, 95, 95, 95, 95}));
	try {
		korvane::test::fight(f, 3, 3, 4, 3, 0, 0);
		FAIL() << "no end of level";
	} catch(const end_level_exception& e) {
		EXPECT_EQ(e.result, level_result::victory);
		EXPECT_FALSE(e.gold_bonus);
		EXPECT_EQ(e.carryover_percentage, 40);
		EXPECT_TRUE(e.carryover_add);
	}
	EXPECT_EQ(names(ev).size(), 6u) << "the fight went on to its end";
	EXPECT_EQ(f.at(3, 3).experience(), 1) << "experience before the throw";
}

// The "attack" event that both ends the scenario and empties a hex: the
// fight never starts, but the scenario still ends.
TEST(AttackEndLevel, AttackEventEmptyingAHexStillEndsTheScenario)
{
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "attack") {
			f.units.erase(map_location(3, 2));
			throw end_level_exception(level_result::victory);
		}
	};
	bound_command cmd;
	EXPECT_THROW(korvane::test::fight(f, 3, 3, 4, 3, 0, 0), end_level_exception);
	// Even a fight that never starts raises "attack_end", and it does so before the held exception
	// leaves. No strike means no number drawn and no experience.
	EXPECT_EQ(names(ev), (strings{"attack", "attack_end"}));
	EXPECT_TRUE(cmd.command().get_children("random").empty());
	EXPECT_EQ(f.at(3, 3).experience(), 0);
}

TEST(AttackEndLevel, ReplayErrorTakesPrecedence)
{
	config cmd_cfg = live_sword_fight();
	// Makes the record differ from the calculation while the handler below also ends the level.
	// Both are pending when the fight is over, and just one can be thrown.
	result_of(cmd_cfg, 0)["damage"] = "1";
	combat_fixture f;
	f.face_off("Orrin Warden", "Orrin Warden");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "attack") {
			throw end_level_exception(level_result::victory);
		}
	};
	bound_command cmd(cmd_cfg);
	EXPECT_THROW(korvane::test::fight(f, 3, 3, 4, 3, 0, 0), replay::error);
}

TEST(AttackEvents, StoneEndsTheFightAndFiresStone)
{
	combat_fixture f;
	f.face_off("Orrin Weaver", "Orrin Warden");
	recording_events ev;
	// One number suffices, since the first hit stones the defender and no further blow is drawn.
	bound_command cmd(random_command({10}));
	korvane::test::fight(f, 3, 3, 4, 3, 1, 2);
	EXPECT_EQ(names(ev), (strings{"attack", "attacker_hits", "stone", "attack_end"}));
	// The "stone" event gives the stoned unit first and the striker second, by hex alone without
	// an id.
	EXPECT_EQ(ev.raised[2].loc1, map_location(3, 2));
	EXPECT_EQ(ev.raised[2].loc2, map_location(2, 2));
	EXPECT_TRUE(ev.raised[2].loc1.id.empty());
	EXPECT_EQ(f.at(4, 3).get_state("stoned"), "yes");
}

// Spending the attack, movement and experience by rule.
TEST(AttackRules, AttacksMovementAndExperience)
{
	// Each row gives the setup and what the attacker should have left. Rows filled with 95 are
	// fights of misses in which both survive; a single 10 kills a defender with 1 hit point. The
	// Skirmisher rows show the movement cost: 5 stay 5 at cost 0 and become 3 at cost 2. The extra
	// texts are merged into the unit's config.
	struct
	{
		const char* name;
		const char* attacker;
		const char* attacker_extra;
		const char* defender_type;
		const char* defender_extra;
		int weapon;
		std::vector<int> values;
		int moves, attacks, attacker_xp;
	} cases[] = {
		{"no movement_used: all movement spent", "Orrin Warden", "", "Orrin Warden", "", 0, {95, 95, 95, 95, 95, 95}, 0,
			0, 1},
		{"movement_used 0 keeps it", "Orrin Skirmisher", "", "Orrin Warden", "", 0, {95, 95, 95, 95, 95, 95}, 5, 0, 1},
		{"movement_used 2", "Orrin Skirmisher", "", "Orrin Warden", "", 1, {95, 95, 95, 95, 95, 95}, 3, 0, 1},
		{"movement_used not a number counts 0", "Orrin Skirmisher", "", "Orrin Warden", "", 2, {95, 95, 95, 95, 95, 95},
			5, 0, 1},
		{"stoned attacker keeps none", "Orrin Warden", "[status]\nstoned=yes\n[/status]", "Orrin Warden", "", 0,
			{95, 95, 95, 95, 95, 95}, 0, 0, 1},
		{"killing level 0 awards 4", "Orrin Warden", "", "Orrin Whelp", "hitpoints=1", 0, {10}, 0, 0, 4},
		{"killing level 2 awards 16", "Orrin Warden", "", "Orrin Captain", "hitpoints=1", 0, {10}, 0, 0, 16},
		{"surviving a level 2 awards 2", "Orrin Warden", "", "Orrin Captain", "", 0, {95, 95, 95, 95, 95, 95}, 0, 0, 2},
		{"negative weapon: spends only", "Orrin Warden", "", "Orrin Warden", "", -1, {}, 0, 0, 0},
	};
	for(const auto& c : cases) {
		combat_fixture f;
		f.face_off(c.attacker, c.defender_type, c.attacker_extra, c.defender_extra);
		recording_events ev;
		bound_command cmd(random_command(c.values));
		korvane::test::fight(f, 3, 3, 4, 3, c.weapon, -1);
		const unit& a = f.at(3, 3);
		EXPECT_EQ(a.movement_left(), c.moves) << c.name;
		EXPECT_EQ(a.attacks_left(), c.attacks) << c.name;
		EXPECT_EQ(a.experience(), c.attacker_xp) << c.name;
		// A negative weapon spends the attack and the movement without fighting, so neither events
		// nor drawn numbers may appear.
		if(c.weapon < 0) {
			EXPECT_TRUE(ev.raised.empty()) << c.name;
			EXPECT_TRUE(cmd.command().get_children("random").empty()) << c.name;
		}
	}
}

TEST(AttackRules, EmptyHexDoesNothing)
{
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3);
	recording_events ev;
	bound_command cmd;
	korvane::test::fight(f, 3, 3, 4, 3, 0);
	EXPECT_TRUE(ev.raised.empty());
	// Unlike the negative weapon, an attack on an empty hex costs nothing: the single attack is
	// still there.
	EXPECT_EQ(f.at(3, 3).attacks_left(), 1);
}

TEST(AttackRules, DrainFloatsOverTheStrikerWhenShown)
{
	korvane::test::prefs_sandbox prefs;
	preferences::encountered_units().clear(); // the encountered sets live for the run
	struct floating_display : korvane::test::recording_display
	{
		// Stands in for the real label drawing and checks that the label floats over the
		// attacker's hex, where the drained hit points arrive.
		void float_label(const map_location& loc, const std::string& text, int r, int g, int b) override
		{
			labels.push_back(text);
			EXPECT_EQ(loc, map_location(2, 2));
			EXPECT_EQ(r + g + b, 255);
		}
		void draw(bool, bool) override { ++draws; }
		std::vector<std::string> labels;
		int draws = 0;
	} gui;
	combat_fixture f;
	f.face_off("Orrin Nightblade", "Orrin Warden", "hitpoints=20");
	// The first blow hits and the others miss, so draining is the only thing that changes the
	// attacker's hit points. The label must then equal the gain over the starting 20.
	bound_command cmd(random_command({10, 95, 95, 95, 95, 95}));
	korvane::test::fight(f, 3, 3, 4, 3, 0, 0, &gui, true);
	ASSERT_EQ(gui.labels.size(), 1u);
	EXPECT_EQ(f.at(3, 3).hitpoints(), 20 + std::stoi(gui.labels[0]));
	EXPECT_GE(gui.draws, 1);

	// Not updating the display: the same rules, nothing shown.
	floating_display hidden;
	combat_fixture g;
	g.face_off("Orrin Nightblade", "Orrin Warden", "hitpoints=20");
	bound_command cmd2(random_command({10, 95, 95, 95, 95, 95}));
	korvane::test::fight(g, 3, 3, 4, 3, 0, 0, &hidden, false);
	EXPECT_TRUE(hidden.labels.empty());
	EXPECT_EQ(hidden.draws, 0);
	EXPECT_EQ(g.at(3, 3).hitpoints(), f.at(3, 3).hitpoints());
}

namespace {

// Used both as the number of fights and as the divisor in outliers, so the tolerated deviation
// follows when it is changed.
constexpr unsigned mc_fights = 10000;

struct mc_case
{
	const char* name;
	const char* attacker;
	const char* attacker_extra;
	const char* defender;
	const char* defender_extra;
	int weapon, defender_weapon;
};

// Compares the predicted chance of each final hit point value with its drawn share and lists those
// more than four standard errors apart. The shorter list is read as 0 beyond its end, so a value
// drawn but never predicted is noticed too. At p = 0.5 the standard error is 0.005 and the limit
// 0.02.
std::vector<std::string> outliers(const std::vector<double>& predicted, const std::vector<unsigned>& counts)
{
	std::vector<std::string> out;
	for(std::size_t h = 0; h < std::max(predicted.size(), counts.size()); ++h) {
		const double p = h < predicted.size() ? predicted[h] : 0.0;
		const double fq = h < counts.size() ? counts[h] / double(mc_fights) : 0.0;
		// Near p = 0 or 1 the variance would vanish and a single stray fight would fail the test.
		// The floor of 1 / mc_fights gives a standard error of 0.0001, a limit of about four
		// fights in 10000.
		const double se = std::sqrt(std::max(p * (1.0 - p), 1.0 / mc_fights) / mc_fights);
		if(std::fabs(p - fq) > 4.0 * se) {
			std::ostringstream line;
			line << h << " hp: predicted " << p << ", drawn " << fq;
			out.push_back(line.str());
		}
	}
	return out;
}

} // namespace

// Seeded fights of the real attack agree with the exact prediction. Kills by
// a drainer and berserk fights are left out: there the prediction differs
// from the resolution on purpose (see the prediction's own tests).
TEST(AttackMonteCarlo, AgreesWithThePrediction)
{
	const mc_case cases[] = {
		{"plain, kills", "Orrin Warden", "hitpoints=18", "Orrin Warden", "hitpoints=16", 0, 0},
		{"first strike defender", "Orrin Warden", "hitpoints=20", "Orrin Swarmling", "hitpoints=14", 0, 2},
		{"attacker slows", "Orrin Weaver", "hitpoints=15", "Orrin Warden", "hitpoints=10", 0, 2},
		{"drain without kills", "Orrin Nightblade", "hitpoints=30", "Orrin Champion", "", 0, 0},
		{"poison", "Orrin Nightblade", "hitpoints=9", "Orrin Warden", "hitpoints=7", 2, 2},
		{"attacker stones", "Orrin Weaver", "hitpoints=12", "Orrin Warden", "", 1, 2},
		{"swarm", "Orrin Swarmling", "hitpoints=20", "Orrin Warden", "hitpoints=20", 0, 0},
		{"defender without weapon", "Orrin Warden", "", "Orrin Rotcaller", "hitpoints=13", 2, -1},
	};
	std::uint32_t seed = 3000;
	for(const mc_case& c : cases) {
		combat_fixture f(combat_fixture::dusk);
		f.face_off(c.attacker, c.defender, c.attacker_extra, c.defender_extra);
		const map_location a(2, 2), d(3, 2);
		battle_context bc(*f.map, f.teams, f.units, *f.status, f.data, a, d, c.weapon, c.defender_weapon);
		// Both distributions are indexed by remaining hit points, with death at 0; the counts
		// below are built the same way.
		const std::vector<double> pa = bc.get_attacker_combatant().hp_dist;
		const std::vector<double> pd = bc.get_defender_combatant().hp_dist;
		const unit_map start = f.units;
		std::vector<unsigned> ca, cd;
		bound_command cmd(config(), ++seed);
		for(unsigned i = 0; i < mc_fights; ++i) {
			// Numbers left from the previous fight would be replayed by the next one, and the
			// 10000 fights would all be the same.
			cmd.command().clear_children("random");
			// Rebinding starts again at the command's first number.
			random_source src;
			src.set_command(&cmd.command());
			random_source_scope scope(&src);
			// Each fight works on its own copy, because attack removes the dead and changes hit
			// points, experience and states of the survivors.
			unit_map units = start;
			attack(nullptr, *f.map, f.teams, a, d, c.weapon, c.defender_weapon, units, *f.status, f.data, false);
			const auto ua = units.find(a);
			const auto ud = units.find(d);
			// A unit missing from its hex counts as 0 hit points, which is where the prediction
			// puts death.
			const unsigned ha = ua == units.end() ? 0u : static_cast<unsigned>(std::max(0, ua->second.hitpoints()));
			const unsigned hd = ud == units.end() ? 0u : static_cast<unsigned>(std::max(0, ud->second.hitpoints()));
			// Grows the counts to hold this result and never shrinks them. With 12 hit points left
			// and a list of 5, it becomes 13 long so that index 12 is valid.
			ca.resize(std::max<std::size_t>(ca.size(), ha + 1));
			cd.resize(std::max<std::size_t>(cd.size(), hd + 1));
			++ca[ha];
			++cd[hd];
		}
		for(const auto& o : outliers(pa, ca)) {
			ADD_FAILURE() << c.name << ", attacker at " << o;
		}
		for(const auto& o : outliers(pd, cd)) {
			ADD_FAILURE() << c.name << ", defender at " << o;
		}
	}
}

// The strike animation plays only when the display is updated; the death
// animation of an attacker killed by the defender plays either way.
TEST(AttackRules, AnimationsThroughTheAnimator)
{
	// Takes the place of the real animations and counts the calls. A killing defender has to be
	// passed as the winner, so null is a failure here.
	struct counting_animator : unit_display_hooks
	{
		void unit_attack(const map_location&, const map_location&, int, const attack_type&, const attack_type*, int,
			const std::string&) override
		{
			++strikes;
		}
		void unit_die(const map_location& loc, unit&, const attack_type*, const attack_type*, unit* winner) override
		{
			deaths.push_back(loc);
			EXPECT_NE(winner, nullptr);
		}
		int strikes = 0;
		std::vector<map_location> deaths;
	};
	for(const bool update : {false, true}) {
		counting_animator anim;
		unit_display_hooks_scope installed(anim);
		korvane::test::recording_display gui;
		combat_fixture f;
		f.face_off("Orrin Warden", "Orrin Warden", "hitpoints=2");
		bound_command cmd(random_command({95, 10}));
		korvane::test::fight(f, 3, 3, 4, 3, 0, 0, &gui, update);
		// The attacker's miss and the defender's killing blow each animate once, giving 2 with
		// updates on. The death is expected exactly once in both runs.
		EXPECT_EQ(anim.strikes, update ? 2 : 0);
		EXPECT_EQ(anim.deaths, std::vector<map_location>{map_location(2, 2)});
	}
}
