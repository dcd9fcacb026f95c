// How the single-player scenario loop ends: each level result, the victory
// report and the gold carried over, the scenario's victory settings.

#include "play/playsingle_controller.hpp"

#include "rules/victory.hpp"
#include "sides/game_state.hpp"
#include "support/single_play.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using korvane::test::crossing_level;

/** An [endlevel] with @a keys in the "start" event. */
std::string end_at_start(const std::string& keys)
{
	// A level with this text ends in its start event, before a side gets a turn. The two extra
	// events write their own name to the variable "fired", so a test can read afterwards which one
	// ran; it stays empty when neither did.
	return "[event]\nname=start\n[endlevel]\n" + keys + "[/endlevel]\n[/event]\n"
		   + "[event]\nname=victory\n[set_variable]\nname=fired\nvalue=victory\n[/set_variable]\n[/event]\n"
		   + "[event]\nname=defeat\n[set_variable]\nname=fired\nvalue=defeat\n[/set_variable]\n[/event]\n";
}

class playsingle_results : public korvane::test::single_play
{
protected:
	/** The crossing with @a extra, side 1 at @a gold; both players known, a next scenario unless @a last. */
	korvane::test::single_controller& start_crossing(const std::string& extra, int gold = 155, bool last = false)
	{
		// The gold is written over whatever the crossing gives side 1, so the expected amounts
		// below depend only on this argument.
		config lvl = crossing_level(extra);
		(*lvl.get_children("side")[0])["gold"] = std::to_string(gold);
		// "null" stands for no next scenario, in which case no gold is carried over.
		state.next_scenario = last ? "null" : "2p_next";
		return start_single(lvl);
	}
	// Looks up with at(), so an id that is not among the players throws instead of yielding an
	// empty player.
	const player_info& player(const std::string& id) { return state.players.at(id); }
};

TEST_F(playsingle_results, each_level_result)
{
	struct row
	{
		const char* name;
		std::string keys;
		// What play() returns; the completion below is what is left in the game state, and the two
		// need not agree.
		level_result result;
		const char* completion;
		const char* fired;
		/** The titles of the dialogs shown. */
		std::vector<std::string> dialogs;
		/** Side 1's player's gold afterwards. */
		int gold;
	};
	// With bonus=no only the remaining gold counts: 155 * 80 / 100 = 124, 80 being the percentage
	// when the level names none. A gold of -1 means that nothing was carried over.
	// continue_no_save fires the victory event like the others but leaves the completion at
	// "running".
	const row rows[] = {
		{"victory", "result=victory\nbonus=no\n", level_result::victory, "victory", "victory", {"Victory"}, 124},
		{"defeat", "result=defeat\n", level_result::defeat, "defeat", "defeat", {}, -1},
		// Continues keep the whole gold and show no report.
		{"continue", "result=continue\n", level_result::continue_level, "victory", "victory", {}, 155},
		{"continue_no_save", "result=continue_no_save\n", level_result::continue_level_no_save, "running", "victory",
			{}, 155},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		// The state and the dialog list outlive a row. Without both resets, an earlier row's
		// "fired" value or titles could be taken for this row's.
		fresh_state();
		messages.clear();
		auto& c = start_crossing(end_at_start(r.keys));
		EXPECT_EQ(play(), r.result);
		EXPECT_EQ(state.completion, r.completion);
		EXPECT_EQ(state.get_variable_const("fired").str(), r.fired);
		std::vector<std::string> titles;
		// Only the titles are compared here; the text of the report has its own tests below.
		for(const auto& m : messages) {
			titles.push_back(m.first);
		}
		EXPECT_EQ(titles, r.dialogs);
		EXPECT_EQ(player("Aldric").gold, r.gold);
		// Names and the units on the map carry over with every victory and continue.
		if(r.result != level_result::defeat) {
			EXPECT_EQ(player("Aldric").name, c.teams()[0].current_player());
			EXPECT_FALSE(player("Aldric").available_units.empty());
		}
	}
}

TEST_F(playsingle_results, the_victory_report)
{
	// One player: the report names nobody.
	config lvl = crossing_level(end_at_start("result=victory\ncarryover_percentage=80\n"));
	(*lvl.get_children("side")[0])["gold"] = "155";
	(*lvl.get_children("side")[1])["controller"] = "ai";
	state.next_scenario = "2p_next";
	auto& c = start_single(lvl);
	ASSERT_EQ(play(), level_result::victory);
	ASSERT_EQ(messages.size(), 1u);
	// Counted from the map, so the expected report follows the map if its villages change.
	const int villages = static_cast<int>(c.map().villages().size());
	const int per_turn = 2 + villages;
	// The level has 12 turns and ends during turn 1, which leaves 11.
	const int left = 12 - 1;
	const int bonus = per_turn * left;
	// The percentage applies to the bonus and the remaining gold together, multiplied first and
	// then cut to a whole number. Ten villages, for example, would give 12 * 11 = 132, and (132 +
	// 155) * 80 / 100 = 229.
	const int carried = (bonus + 155) * 80 / 100;
	EXPECT_EQ(messages[0].second, "~You have emerged victorious!\n~\n"
								  "Remaining gold: 155\n"
								  "Early finish bonus: "
									  + std::to_string(per_turn)
									  + " per turn\n~Turns finished early: " + std::to_string(left)
									  + "\nBonus: " + std::to_string(bonus) + "\nGold: " + std::to_string(bonus + 155)
									  + "\nCarry over percentage: 80\n~Retained Gold: " + std::to_string(carried)
									  + "\nYou will start the next scenario with " + std::to_string(carried)
									  + " or its defined minimum starting gold, whichever is higher.");
	EXPECT_EQ(player("Aldric").gold, carried);
	// Without carryover_add the gold is a lower bound to compare with the next scenario's minimum,
	// not an addition to it.
	EXPECT_FALSE(player("Aldric").gold_add);
}

TEST_F(playsingle_results, with_two_players_each_has_its_lines_under_its_name)
{
	config lvl = crossing_level(end_at_start("result=victory\nbonus=no\n"));
	(*lvl.get_children("side")[0])["gold"] = "155";
	(*lvl.get_children("side")[1])["controller"] = "human";
	state.next_scenario = "2p_next";
	start_single(lvl);
	ASSERT_EQ(play(), level_result::victory);
	ASSERT_EQ(messages.size(), 1u);
	const std::string& report = messages[0].second;
	// rfind from position 0 checks that the report begins with this text. With bonus=no the bonus
	// lines are left out and an empty line follows the remaining gold.
	EXPECT_EQ(report.rfind("~You have emerged victorious!\n~\n~Aldric\nRemaining gold: 155\n\nCarry over", 0), 0u);
	// Morwe's section must follow directly on the last line of Aldric's; its amount is left open.
	EXPECT_NE(report.find("whichever is higher.\n~Morwe\nRemaining gold: "), std::string::npos);
	EXPECT_EQ(player("Aldric").gold, 124);
}

TEST_F(playsingle_results, added_gold_and_a_scenario_without_turn_limit)
{
	config lvl = crossing_level(end_at_start("result=victory\ncarryover_add=yes\ncarryover_percentage=50\n"));
	// -1 means no turn limit, so there are no turns to finish early.
	lvl["turns"] = "-1";
	(*lvl.get_children("side")[0])["gold"] = "101";
	state.next_scenario = "2p_next";
	start_single(lvl);
	ASSERT_EQ(play(), level_result::victory);
	ASSERT_EQ(messages.size(), 1u);
	// No turn is left: the bonus lines stay, with zeros.
	EXPECT_NE(messages[0].second.find("~Turns finished early: 0\nBonus: 0\nGold: 101\n"), std::string::npos);
	// 101 * 50 / 100 is cut to 50. carryover_add also changes the wording, from a minimum to gold
	// "on top of" the next scenario's.
	EXPECT_NE(messages[0].second.find("~Bonus Gold: 50\nYou will start the next scenario with 50 on top of"),
		std::string::npos);
	EXPECT_EQ(player("Aldric").gold, 50);
	EXPECT_TRUE(player("Aldric").gold_add);
}

TEST_F(playsingle_results, the_last_scenario_shows_only_the_victory_lines)
{
	start_crossing(end_at_start("result=victory\n"), 155, true);
	ASSERT_EQ(play(), level_result::victory);
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].second, "~You have emerged victorious!\n~\n");
	EXPECT_EQ(player("Aldric").gold, -1);
}

TEST_F(playsingle_results, carried_gold_is_computed_wide_and_held_to_the_int_range)
{
	EXPECT_EQ(playsingle_controller::carried_gold(0, 155, 80), 124);
	// A debt is carried over too, reduced by the same percentage.
	EXPECT_EQ(playsingle_controller::carried_gold(0, -155, 80), -124);
	// The sum is 4294967294 and 80 percent of it 3435973835, still above INT_MAX, so the result is
	// held there.
	EXPECT_EQ(playsingle_controller::carried_gold(INT_MAX, INT_MAX, 80), INT_MAX);
	// Here the result is exactly INT_MAX with nothing to cut off, but the product with 100 on the
	// way needs more than 32 bits.
	EXPECT_EQ(playsingle_controller::carried_gold(INT_MAX - 10, 10, 100), INT_MAX);
	EXPECT_EQ(playsingle_controller::carried_gold(INT_MIN, INT_MIN, 100), INT_MIN);
	// The sum 2030000000 fits an int, its product with 50 does not: widening the sum alone would
	// not be enough.
	EXPECT_EQ(playsingle_controller::carried_gold(30000000, 2000000000, 50), 1015000000);
}

TEST_F(playsingle_results, a_huge_saved_gold_and_a_long_turn_limit_carry_the_most_an_int_holds)
{
	config lvl = crossing_level(end_at_start("result=victory\ncarryover_percentage=100\n"));
	// Ending in turn 1 leaves 1999999999 turns at 2 gold or more each, so the bonus alone passes
	// the int range before the saved gold is added.
	lvl["turns"] = "2000000000";
	(*lvl.get_children("side")[0])["gold"] = "2000000000";
	state.next_scenario = "2p_next";
	start_single(lvl);
	ASSERT_EQ(play(), level_result::victory);
	EXPECT_EQ(player("Aldric").gold, INT_MAX);
}

TEST_F(playsingle_results, a_game_nobody_plays_ends_observed)
{
	config lvl = crossing_level(end_at_start("result=victory\n"));
	// get_children gives pointers into the level, so the change reaches lvl itself.
	for(config* side : lvl.get_children("side")) {
		(*side)["controller"] = "ai";
	}
	start_single(lvl);
	// The [endlevel] asks for a victory and the completion records one, yet the caller is told
	// that the game was only observed.
	EXPECT_EQ(play(), level_result::game_over_observed);
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0], std::make_pair(std::string("Game Over"), std::string("The game is over.")));
	EXPECT_EQ(state.completion, "victory");
	// The victory steps are not taken.
	EXPECT_EQ(state.get_variable_const("fired").str(), "");
}

TEST_F(playsingle_results, a_quit_during_the_turn)
{
	auto& c = start_crossing("");
	// The exception leaves the side's turn in the middle; the loop catches it and returns its
	// result, with no completion set and no report shown.
	c.human = [](korvane::test::single_controller&, unsigned) { throw end_level_exception(level_result::quit); };
	EXPECT_EQ(play(), level_result::quit);
	EXPECT_EQ(state.completion, "");
	EXPECT_TRUE(messages.empty());
}

TEST_F(playsingle_results, a_game_saved_while_lingering_resumes_lingering_without_a_turn)
{
	// Must be set before the controller is made: linger mode is chosen while it starts, which is
	// why the log is captured around that call.
	state.completion = "victory";
	testing::internal::CaptureStderr();
	auto& c = start_crossing("");
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Setting linger mode.\n"), std::string::npos);
	EXPECT_TRUE(c.linger());
	EXPECT_TRUE(c.browse());
	// The result comes from the saved completion, as no event here ends the level.
	EXPECT_EQ(play(), level_result::victory);
	EXPECT_TRUE(c.human_turns.empty());
	EXPECT_TRUE(messages.empty());
}

TEST_F(playsingle_results, the_scenarios_victory_settings)
{
	struct row
	{
		const char* keys;
		bool when_enemies_defeated;
		int percentage;
		bool add;
	};
	// Only a lower-case "no" switches the first setting off, and a percentage that is no number
	// falls back to 80. The last row also shows that the 35 and the "yes" of the row before it do
	// not stay in force.
	const row rows[] = {
		{"", true, 80, false},
		{"victory_when_enemies_defeated=No\n", true, 80, false},
		{"victory_when_enemies_defeated=no\n", false, 80, false},
		{"carryover_percentage=35\ncarryover_add=yes\n", true, 35, true},
		{"carryover_percentage=many\n", true, 80, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.keys);
		fresh_state();
		config lvl = crossing_level(end_at_start("result=defeat\n"));
		config keys;
		read_kvl_string(keys, r.keys);
		// The row's text is parsed apart and copied to the top level of the scenario, where these
		// settings are read.
		for(const auto& [key, value] : keys.values()) {
			lvl[key] = value;
		}
		start_single(lvl);
		play();
		// The settings are read through free functions, not from the controller, so they are
		// checked only once this row's level has been started and played.
		EXPECT_EQ(victory_when_enemies_defeated(), r.when_enemies_defeated);
		EXPECT_EQ(carryover_percentage(), r.percentage);
		EXPECT_EQ(carryover_add(), r.add);
	}
}

} // namespace
