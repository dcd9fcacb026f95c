/*
 * Runs the statistics recorders, the sums over scenarios and the KVL reader and writer, and checks
 * the records they leave behind. All of them work on one shared list of scenario records, each
 * holding its sides, so the fixture clears it around each test. Recruits, recalls and advances are
 * recorded by direct calls, while an attack_statistics object gathers a fight strike by strike and
 * is checked after it has gone out of scope. A statistics_scenario_scope marks the span of a
 * scenario, and the mid-scenario flag lets a later scope carry on with a record that was read
 * back.
 */
#include "sides/statistics.hpp"

#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "support/kvl_text.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <stdexcept>
#include <string>

using korvane::test::parse;

namespace {

std::string fixture(const std::string& rel)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/sides/" + rel;
}

class statistics_test : public ::testing::Test
{
protected:
	void SetUp() override { statistics_clear(); }
	void TearDown() override { statistics_clear(); }
};

TEST_F(statistics_test, recording_into_an_empty_list_opens_a_nameless_record)
{
	statistics_recruit_unit("Vellish Spearman", 3, 14);
	ASSERT_EQ(statistics_records().size(), 1u);
	EXPECT_EQ(statistics_records()[0].scenario_name, "");
	// Side numbers start at 1 and the vector at 0, so recording for side 3 grows the vector to
	// three entries and leaves the first two blank.
	ASSERT_EQ(statistics_records()[0].sides.size(), 3u);
	EXPECT_EQ(statistics_records()[0].sides[0], side_statistics());
	EXPECT_EQ(statistics_for_side(3).recruits.at("Vellish Spearman"), 1);
	EXPECT_EQ(statistics_for_side(3).recruit_cost, 14);
	// Only a scenario scope or a read raises the flag in these tests; a record opened by a bare
	// recorder call does not.
	EXPECT_FALSE(statistics_mid_scenario());
}

TEST_F(statistics_test, a_fight_of_three_strikes_and_one_reply)
{
	{
		// The last two numbers are the hit chances in percent, attacker's first. Expected damage
		// adds damage times chance for each strike, misses included, so it is in hundredths of a
		// point: 3 * 4 * 70 = 840 for the attacker and 1 * 5 * 40 = 200 for the reply.
		attack_statistics fight("Vellish Spearman", 1, "Ysken Ghoul", 2, 70, 40);
		fight.attack_result(strike_miss, 4);
		fight.defend_result(strike_miss, 5);
		fight.attack_result(strike_hit, 4);
		fight.attack_result(strike_kill, 4);
	}
	const side_statistics a = statistics_for_side(1);
	const side_statistics d = statistics_for_side(2);
	// Battle tables are keyed by hit chance, then by the strikes in order: an 's' followed by '0'
	// for a miss and '1' for a hit or a kill. Miss, hit, kill gives "s011", and its two landed
	// strikes make 2 * 4 = 8 damage.
	EXPECT_EQ(a.attacks, (battle_table{{70, {{"s011", 1}}}}));
	EXPECT_EQ(a.damage_inflicted, 8);
	EXPECT_EQ(a.expected_damage_inflicted, 840);
	EXPECT_EQ(a.expected_damage_taken, 200);
	EXPECT_EQ(a.killed, (count_map{{"Ysken Ghoul", 1}}));
	EXPECT_EQ(d.defends, (battle_table{{40, {{"s0", 1}}}}));
	EXPECT_EQ(d.damage_taken, 8);
	EXPECT_EQ(d.expected_damage_taken, 840);
	EXPECT_EQ(d.expected_damage_inflicted, 200);
	EXPECT_EQ(d.deaths, (count_map{{"Ysken Ghoul", 1}}));
	EXPECT_EQ(a.turn_damage_inflicted, 8);
	EXPECT_EQ(a.turn_expected_damage_inflicted, 840);
	EXPECT_EQ(a.turn_expected_damage_taken, 200);
	EXPECT_EQ(d.turn_damage_taken, 8);
	EXPECT_EQ(d.turn_expected_damage_taken, 840);
	EXPECT_EQ(d.turn_expected_damage_inflicted, 200);
	// The single reply missed, so real damage taken stays 0 although the expected value is 200.
	EXPECT_EQ(a.damage_taken, 0);

	// The side that attacked keeps its per-turn counters when the other's turn starts.
	statistics_reset_turn(2);
	EXPECT_EQ(statistics_for_side(1).turn_damage_inflicted, 8);
	EXPECT_EQ(statistics_for_side(2).turn_damage_taken, 0);
	EXPECT_EQ(statistics_for_side(2).damage_taken, 8);
}

TEST_F(statistics_test, recorders_read_the_units_type_side_and_cost)
{
	const korvane::test::unit_data& core = korvane::test::core_unit_data();
	korvane::test::scripted_random numbers;
	const unit spear(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Spearhand"), 2, false, false);
	const unit other(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Spearhand"), 1, false, false);
	statistics_recruit_unit(spear);
	statistics_recall_unit(spear);
	statistics_un_recall_unit(spear);
	statistics_advance_unit(spear);
	EXPECT_EQ(statistics_for_side(2).recruits.at("Vell Spearhand"), 1);
	EXPECT_EQ(statistics_for_side(2).recruit_cost, spear.cost());
	// Undoing brings the count back to 0 but keeps the entry; at() would throw if the name had
	// been erased.
	EXPECT_EQ(statistics_for_side(2).recalls.at("Vell Spearhand"), 0);
	EXPECT_EQ(statistics_for_side(2).advances.at("Vell Spearhand"), 1);
	statistics_un_recruit_unit(spear);
	EXPECT_EQ(statistics_for_side(2).recruit_cost, 0);
	{
		// Here the defender kills: the unit of side 2 strikes back at 70 percent, so the kill goes
		// to side 2 and the death to side 1.
		attack_statistics fight(other, spear, 60, 70);
		fight.defend_result(strike_kill, 9);
	}
	EXPECT_EQ(statistics_for_side(2).killed.at("Vell Spearhand"), 1);
	EXPECT_EQ(statistics_for_side(1).deaths.at("Vell Spearhand"), 1);
	EXPECT_EQ(statistics_for_side(2).defends, (battle_table{{70, {{"s1", 1}}}}));
}

TEST_F(statistics_test, a_fight_is_filed_when_left_by_an_exception_and_without_replies)
{
	try {
		attack_statistics fight("A", 1, "B", 2, 60, 30);
		fight.attack_result(strike_kill, 50); // the whole damage, also beyond the target's hit points
		// Unwinding destroys the fight before the handler is entered, so its results are already
		// filed when the checks below run.
		throw std::runtime_error("end of level");
	} catch(const std::runtime_error&) {
	}
	// A defender that never struck still gets an entry, the bare "s" under its hit chance.
	EXPECT_EQ(statistics_for_side(2).defends, (battle_table{{30, {{"s", 1}}}}));
	EXPECT_EQ(statistics_for_side(1).attacks, (battle_table{{60, {{"s1", 1}}}}));
	EXPECT_EQ(statistics_for_side(2).damage_taken, 50);
}

TEST_F(statistics_test, undo_after_a_clear_goes_negative_and_zero_entries_stay)
{
	// Nothing was recruited before, so the undo creates the entry at -1 and the cost at -12
	// instead of stopping at zero.
	statistics_un_recruit_unit("Ghoul", 1, 12);
	EXPECT_EQ(statistics_for_side(1).recruits.at("Ghoul"), -1);
	EXPECT_EQ(statistics_for_side(1).recruit_cost, -12);
	statistics_recall_unit("Ghoul", 1, 12);
	statistics_un_recall_unit("Ghoul", 1, 12);
	EXPECT_EQ(statistics_for_side(1).recalls.at("Ghoul"), 0);
	EXPECT_EQ(statistics_for_side(1).recall_cost, 0);
	statistics_advance_unit("Ghast", 1);
	EXPECT_EQ(statistics_for_side(1).advances.at("Ghast"), 1);
}

TEST_F(statistics_test, counters_saturate_and_side_numbers_below_one_record_nothing)
{
	statistics_recruit_unit("X", 1, INT_MAX);
	statistics_recruit_unit("X", 1, INT_MAX);
	EXPECT_EQ(statistics_for_side(1).recruit_cost, INT_MAX);
	// What was cut off at the limit is not remembered: two recruits at INT_MAX less one undo give
	// 0, not INT_MAX.
	statistics_un_recruit_unit("X", 1, INT_MAX);
	EXPECT_EQ(statistics_for_side(1).recruit_cost, 0);
	{
		attack_statistics fight("A", 1, "B", 2, 100, 100);
		fight.attack_result(strike_hit, INT_MAX); // damage times chance beyond the int range
		fight.attack_result(strike_hit, INT_MAX);
	}
	EXPECT_EQ(statistics_for_side(1).expected_damage_inflicted, INT_MAX);
	EXPECT_EQ(statistics_for_side(1).damage_inflicted, INT_MAX);
	EXPECT_EQ(statistics_for_side(2).damage_taken, INT_MAX);

	const std::vector<scenario_statistics> before = statistics_records();
	statistics_recruit_unit("X", 0, 10);
	statistics_recall_unit("X", -4, 10);
	statistics_advance_unit("X", 0);
	{
		attack_statistics fight("A", 0, "B", -1, 50, 50);
		fight.attack_result(strike_kill, 3);
		fight.defend_result(strike_kill, 3);
	}
	// A side number below one yields a record outside the list. The 99 written to it reaches no
	// scenario, and the next call hands out a blank one again.
	statistics_for_side(0).recruit_cost = 99;
	EXPECT_EQ(statistics_records(), before);
	EXPECT_EQ(statistics_for_side(0), side_statistics());

	// Sums over records saturate too.
	statistics_read(parse("[scenario]\n[team]\n[recruits]\nX=2147483647\n[/recruits]\ndamage_taken=2147483647\n"
						  "[/team]\n[/scenario]\n[scenario]\n[team]\n[recruits]\nX=5\nY=2147483647\n[/recruits]\n"
						  "damage_taken=99999999999\n[/team]\n[/scenario]\n"));
	// X adds 5 to INT_MAX and stays at the limit. The count sum then meets X and Y, both at
	// INT_MAX, and must not wrap either.
	const side_statistics sum = statistics_sum_scenarios(0, 1);
	EXPECT_EQ(sum.recruits.at("X"), INT_MAX);
	EXPECT_EQ(sum.damage_taken, INT_MAX);
	EXPECT_EQ(statistics_sum_counts(sum.recruits), INT_MAX);
}

TEST_F(statistics_test, sums_over_scenarios)
{
	EXPECT_EQ(statistics_sum_scenarios(0, 1), side_statistics());
	{
		statistics_scenario_scope first("Ford");
		statistics_recruit_unit("A", 1, 10);
		statistics_recruit_unit("A", 2, 10);
	}
	{
		statistics_scenario_scope second("Hills");
		statistics_recruit_unit("A", 1, 10);
		statistics_recruit_unit("B", 1, 17);
		// Both fighters belong to side 1, so this scenario keeps a single side, which the checks
		// on side 2 below rely on.
		attack_statistics fight("A", 1, "B", 1, 50, 50);
		fight.attack_result(strike_hit, 3);
	}
	ASSERT_EQ(statistics_records().size(), 2u);
	EXPECT_EQ(statistics_records()[0].scenario_name, "Ford");
	EXPECT_EQ(statistics_records()[1].scenario_name, "Hills");
	EXPECT_EQ(statistics_records()[1].sides.size(), 1u);

	// The first argument says how many of the newest records to add up, with 0 for all of them,
	// and the second is the side. Side 1 spent 10 in Ford and 10 + 17 in Hills: 37 for all
	// records, 27 for the newest one.
	const side_statistics one = statistics_sum_scenarios(0, 1);
	EXPECT_EQ(one.recruits, (count_map{{"A", 2}, {"B", 1}}));
	EXPECT_EQ(one.recruit_cost, 37);
	EXPECT_EQ(statistics_sum_counts(one.recruits), 3);
	EXPECT_EQ(statistics_sum_counts(count_map()), 0);
	EXPECT_EQ(statistics_sum_scenarios(1, 1).recruit_cost, 27);
	EXPECT_EQ(statistics_sum_scenarios(2, 2).recruit_cost, 10);
	EXPECT_EQ(statistics_sum_scenarios(0, 2).recruit_cost, 10);
	// Only Hills is looked at, and it has no side 2, so the sum is blank. Unlike
	// statistics_for_side(), summing does not add the side it asks for.
	EXPECT_EQ(statistics_sum_scenarios(1, 2), side_statistics());
	EXPECT_EQ(statistics_records()[1].sides.size(), 1u); // not grown
	// A count above the number of records gives a blank sum and is not cut down to what exists; a
	// negative count does the same.
	EXPECT_EQ(statistics_sum_scenarios(3, 1), side_statistics());
	EXPECT_EQ(statistics_sum_scenarios(-1, 1), side_statistics());
	EXPECT_EQ(statistics_sum_scenarios(0, 0), side_statistics());
}

TEST_F(statistics_test, scopes_and_the_mid_scenario_flag)
{
	// Dropping from an empty list must do nothing.
	statistics_drop_last_scenario();
	EXPECT_FALSE(statistics_mid_scenario());
	{
		statistics_scenario_scope s("Ford");
		EXPECT_TRUE(statistics_mid_scenario());
		statistics_recruit_unit("A", 1, 10);
		// A save taken now comes back in the middle of the scenario...
		const config saved = statistics_write_config();
		EXPECT_EQ(saved["mid_scenario"], "true");
		// The records are replaced while the scope is still open. When it closes, it lowers the
		// flag that the read has just raised again.
		statistics_clear();
		statistics_read(saved);
	}
	EXPECT_FALSE(statistics_mid_scenario());

	statistics_read(parse("mid_scenario=true\n[scenario]\nscenario=Ford\n[team]\n[recruits]\nA=1\n[/recruits]\n"
						  "recruit_cost=10\n[/team]\n[/scenario]\n"));
	{
		// ...and its scenario keeps recording into the record that was saved.
		statistics_scenario_scope resumed("Ford (renamed)");
		statistics_recruit_unit("A", 1, 10);
	}
	ASSERT_EQ(statistics_records().size(), 1u);
	EXPECT_EQ(statistics_records()[0].scenario_name, "Ford");
	EXPECT_EQ(statistics_for_side(1).recruits.at("A"), 2);

	// Watching the replay of that save records the scenario afresh.
	statistics_read(parse("mid_scenario=true\n[scenario]\nscenario=Ford\n[/scenario]\n"));
	// Dropping removes the unfinished record and lowers the flag together, so no half-recorded
	// scenario is left to be continued.
	statistics_drop_last_scenario();
	EXPECT_FALSE(statistics_mid_scenario());
	EXPECT_TRUE(statistics_records().empty());
}

// A campaign's worth of records with every kind of entry.
void record_some()
{
	{
		statistics_scenario_scope s("The Ford");
		statistics_recruit_unit("Vellish Spearman", 1, 14);
		statistics_recall_unit("Vellish Bowman", 1, 14);
		statistics_advance_unit("Vellish Pikeman", 1);
		// The undo comes first, taking the count to -1, and the recruit brings it to 0. The round
		// trip thus has to preserve an entry whose count is zero.
		statistics_un_recruit_unit("Ysken Ghoul", 2, 12);
		statistics_recruit_unit("Ysken Ghoul", 2, 12);
		attack_statistics fight("Vellish Spearman", 1, "Ysken Ghoul", 2, 70, 40);
		fight.attack_result(strike_miss, 7);
		fight.defend_result(strike_hit, 4);
		fight.attack_result(strike_kill, 7);
	}
	{
		statistics_scenario_scope s("");
		statistics_reset_turn(3);
		// Side 3 fights in a record with no name, which also leaves a blank side 2 to be written.
		// The fight is declared after the scope, so it is destroyed first, while the scenario is
		// still open.
		attack_statistics fight("Ysken Ghoul", 3, "Vellish Bowman", 1, 50, 0);
		fight.attack_result(strike_hit, 3);
	}
}

TEST_F(statistics_test, the_kvl_form_round_trips_through_text_config_and_gzip)
{
	record_some();
	const std::vector<scenario_statistics> original = statistics_records();
	EXPECT_EQ(original[0].sides[1].recruits.at("Ysken Ghoul"), 0);

	std::ostringstream text;
	{
		// Each writer has its own block, so it is destroyed, and its output finished, before the
		// stream's contents are used.
		config_writer out(text, false, "");
		out.open_child("statistics");
		statistics_write(out);
		out.close_child("statistics");
	}
	std::ostringstream gz;
	{
		config_writer out(gz, true, "");
		// Written without the enclosing statistics element, so the config read from this stream is
		// passed to statistics_read() whole and not through a child.
		statistics_write(out);
	}
	const config as_config = statistics_write_config();

	config from_text;
	read_kvl_string(from_text, text.str());
	ASSERT_NE(from_text.child("statistics"), nullptr);
	EXPECT_EQ(*from_text.child("statistics"), as_config);

	// The list is emptied before each read, so a match with the original can only come from the
	// data just read.
	statistics_clear();
	statistics_read(*from_text.child("statistics"));
	EXPECT_EQ(statistics_records(), original);
	EXPECT_FALSE(statistics_mid_scenario());

	statistics_clear();
	statistics_read(as_config);
	EXPECT_EQ(statistics_records(), original);

	statistics_clear();
	std::istringstream gz_in(gz.str());
	config from_gz;
	read_kvl_gz(from_gz, gz_in);
	statistics_read(from_gz);
	EXPECT_EQ(statistics_records(), original);

	// The golden file pins the written form.
	EXPECT_EQ(text.str(), korvane::test::slurp(fixture("statistics.expected")));
}

TEST_F(statistics_test, an_empty_side_writes_every_element_and_counter)
{
	// Asking for a side is enough to create it, together with a nameless record to hold it.
	statistics_for_side(1);
	const config written = statistics_write_config();
	const config& team = *written.child("scenario")->child("team");
	for(const char* tag : {"recruits", "recalls", "advances", "deaths", "killed", "attacks", "defends"}) {
		ASSERT_NE(team.child(tag), nullptr) << tag;
		EXPECT_TRUE(team.child(tag)->empty()) << tag;
	}
	// Two cost counters, and four damage counters (inflicted, taken and the expected value of
	// each) kept both in total and per turn: 2 + 4 * 2 = 10. They are written even when zero.
	EXPECT_EQ(team.values().size(), 10u);
	EXPECT_EQ(team["turn_expected_damage_taken"], "0");
	// A nameless record leaves the attribute out instead of writing an empty one.
	EXPECT_EQ(statistics_write_config().child("scenario")->values().count("scenario"), 0u);
}

TEST_F(statistics_test, reading_is_lenient)
{
	statistics_recruit_unit("Old", 1, 1);
	// Reading replaces the list, so the old recruit is gone even though the node has no scenarios.
	// The value "yes" does not raise the flag.
	statistics_read(parse("mid_scenario=yes\n"));
	EXPECT_TRUE(statistics_records().empty());
	EXPECT_FALSE(statistics_mid_scenario());

	statistics_read(parse("mid_scenario=_\"true\"\n[scenario]\n[team]\n[recruits]\nA=12abc\nB=abc\nC=-3\n[/recruits]\n"
						  "[defends]\n[sequence]\ns1=2\n[/sequence]\n[sequence]\n_num=40\ns0=1\n[/sequence]\n"
						  "[sequence]\n_num=40\ns=5\n[/sequence]\n[/defends]\nrecall_cost= 7x\nstray=1\n[other]\n"
						  "[/other]\n[/team]\n[/scenario]\n"));
	EXPECT_FALSE(statistics_mid_scenario());
	ASSERT_EQ(statistics_records().size(), 1u);
	const side_statistics& s = statistics_records()[0].sides.at(0);
	// Numbers are taken from the leading digits: "12abc" gives 12 and "abc" gives 0, and a
	// negative count is kept.
	EXPECT_EQ(s.recruits, (count_map{{"A", 12}, {"B", 0}, {"C", -3}}));
	EXPECT_TRUE(s.attacks.empty());
	// A sequence without _num is filed under chance 0. The second one for 40 replaces the first,
	// so "s0" is gone and only "s" remains.
	EXPECT_EQ(s.defends, (battle_table{{0, {{"s1", 2}}}, {40, {{"s", 5}}}}));
	EXPECT_EQ(s.recall_cost, 7);
	EXPECT_EQ(s.damage_taken, 0);

	// Reading into an existing record keeps the maps a node does not carry.
	side_statistics kept;
	kept.killed["Z"] = 4;
	kept.read(parse("recruit_cost=3\n"));
	EXPECT_EQ(kept.killed.at("Z"), 4);
	EXPECT_EQ(kept.recruit_cost, 3);
}

} // namespace
