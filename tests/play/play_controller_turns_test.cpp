/*
 * Plays turns on the crossing level and checks the order of events, the gold paid, resumed saves,
 * early level ends and the choice of human sides. Logging events in the level append their text to
 * the variable "log", which is compared as one string, so both order and number of firings count.
 * Whole turns go through play_turns, which takes the number of the last turn to play and returns
 * an empty optional while the level goes on. Tests that drive a side by hand call
 * set_player_number, which counts from 1, and then init_side, which counts from 0.
 */
#include "play/play_controller.hpp"

#include "display/game_display.hpp"
#include "rules/pathfind.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "support/event_fixture.hpp"
#include "support/headless_play.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using korvane::test::crossing_level;
using korvane::test::logging_event;

/** Every turn-structure event, marked with the side number where one is set. */
std::string turn_events()
{
	std::string kvl;
	for(const char* name : {"prestart", "start", "turn 1", "turn 2", "new turn"}) {
		// Events fire once by default, so without "first_time_only=no" the second turn would log
		// no "new turn".
		kvl += logging_event(name, name, "first_time_only=no\n");
	}
	for(const char* name : {"side turn", "turn refresh"}) {
		// The side number is filled in when the event fires, so one event text gives "side turn 1"
		// and "side turn 2".
		kvl += logging_event(name, std::string(name) + " $side_number", "first_time_only=no\n");
	}
	return kvl;
}

class play_controller_turns : public korvane::test::headless_play
{
protected:
	std::string log() { return state.get_variable_const("log").str(); }
};

TEST_F(play_controller_turns, a_fresh_scenario_fires_its_events_in_turn_order_and_pays_from_turn_two)
{
	auto& c = start(crossing_level(turn_events()));
	// The gold is read before play starts, to be compared after a turn that must pay nothing.
	const int gold1 = c.teams()[0].gold();
	const int gold2 = c.teams()[1].gold();
	ASSERT_FALSE(c.play_turns(1).has_value());
	EXPECT_EQ(log(), "|prestart|start|turn 1|new turn|side turn 1|turn refresh 1|side turn 2|turn refresh 2");
	EXPECT_EQ(state.get_variable_const("turn_number").str(), "1");
	// Nobody is paid in the first turn.
	EXPECT_EQ(c.teams()[0].gold(), gold1);
	EXPECT_EQ(c.teams()[1].gold(), gold2);
	EXPECT_FALSE(c.first_turn());
}

TEST_F(play_controller_turns, turn_two_starts_with_its_events_then_each_side_is_refreshed)
{
	auto& c = start(crossing_level(turn_events()));
	// The 2 is the turn to stop after and not a count of further turns: both turns are played
	// here, and the one-time start events appear only in the first.
	ASSERT_FALSE(c.play_turns(2).has_value());
	EXPECT_EQ(log(), "|prestart|start|turn 1|new turn|side turn 1|turn refresh 1|side turn 2|turn refresh 2"
					 "|turn 2|new turn|side turn 1|turn refresh 1|side turn 2|turn refresh 2");
	EXPECT_EQ(state.get_variable_const("turn_number").str(), "2");
	// The variable keeps the last side that had its turn.
	EXPECT_EQ(state.get_variable_const("side_number").str(), "2");
}

TEST_F(play_controller_turns, income_and_upkeep_of_a_side_with_three_villages)
{
	auto& c = start(crossing_level());
	// The first turn pays nothing, so it is played out before the income is measured.
	ASSERT_FALSE(c.play_turns(1).has_value());
	team& side = c.teams()[0];
	// Three villages at 2 gold each, "income" 0, and units of upkeep 5.
	int villages = 0;
	for(int x = 0; x < c.map().width() && villages < 3; ++x) {
		for(int y = 0; y < c.map().height() && villages < 3; ++y) {
			if(c.map().is_village(map_location(x, y))) {
				side.get_village(map_location(x, y));
				++villages;
			}
		}
	}
	ASSERT_EQ(villages, 3);
	ASSERT_EQ(side.village_gold(), 2);
	side.set_base_income("0");
	// Units are added until the upkeep reaches 5, whatever the level's own units cost. The check
	// after the loop catches an overshoot, which would spoil the sum below.
	while(side_upkeep(c.units(), 1) < 5) {
		config u;
		u["type"] = "Vell Spearhand";
		u["side"] = "1";
		// Random traits could make the added units differ from run to run.
		u["random_traits"] = "no";
		const map_location free = find_vacant_tile(c.map(), c.units(), map_location(4, 7));
		c.units().insert(std::make_unique<unit_pair>(free,
			unit(&korvane::test::core_unit_data().data, &c.units(), &c.map(), &c.status(), &c.teams(), u)));
	}
	const int upkeep = side_upkeep(c.units(), 1);
	ASSERT_EQ(upkeep, 5);
	const int base = game_config::base_income;
	ASSERT_EQ(base, 2);
	const int before = side.gold();
	// The turn number has to advance first, because init_side pays nothing while turn 1 is
	// running.
	ASSERT_TRUE(c.status().next_turn());
	c.init_turn();
	c.set_player_number(1);
	c.init_side(0);
	// Income is the base of 2 plus three villages at 2 each, so 8. Of the upkeep of 5, the three
	// villages cover 3, which leaves 2 to pay: a gain of 6.
	EXPECT_EQ(side.gold(), before + 8 - 2);
}

TEST_F(play_controller_turns, a_game_saved_in_side_twos_turn_resumes_there)
{
	// Saved during side 2's turn of turn 5: "playing_team" 1.
	config lvl = crossing_level(turn_events() + logging_event("turn 6", "turn 6"));
	lvl["playing_team"] = "1";
	lvl["turn_at"] = "5";
	auto& c = start(lvl);
	ASSERT_EQ(c.status().turn(), 5u);
	ASSERT_EQ(c.first_player(), 2u);
	const int gold2 = c.teams()[1].gold();
	const int gold1 = c.teams()[0].gold();
	// The game already stands at turn 5, so this call plays only the rest of that turn, which is
	// side 2's.
	ASSERT_FALSE(c.play_turns(5).has_value());
	// Side 2 goes on inside its turn: no events, no income.
	EXPECT_EQ(log(), "");
	EXPECT_EQ(c.teams()[1].gold(), gold2);
	// Turn 6 is an ordinary turn again: it starts with side 1, fires its events and pays income.
	ASSERT_FALSE(c.play_turns(6).has_value());
	EXPECT_EQ(log(), "|turn 6|new turn|side turn 1|turn refresh 1|side turn 2|turn refresh 2");
	EXPECT_GT(c.teams()[0].gold(), gold1);
}

TEST_F(play_controller_turns, the_sides_after_the_resumed_one_are_refreshed_in_its_turn)
{
	// Three sides, saved in side 2's turn: side 3 gets its events and income in turn 5.
	config lvl = crossing_level(turn_events());
	config third = *lvl.get_children("side")[1];
	third["side"] = "3";
	third["description"] = "Third";
	third["controller"] = "ai";
	third["x"] = "10";
	// The copy needs a place of its own, or its leader would share side 2's.
	third["y"] = "10";
	lvl.add_child("side", third);
	lvl["playing_team"] = "1";
	lvl["turn_at"] = "5";
	auto& c = start(lvl);
	ASSERT_EQ(c.teams().size(), 3u);
	const int gold3 = c.teams()[2].gold();
	c.init_gui();
	// The loop starts at the resumed side 2, which must log nothing, and goes on to side 3, whose
	// turn had not begun when the game was saved.
	for(unsigned side = 2; side <= 3; ++side) {
		c.set_player_number(side);
		c.init_side(side - 1);
	}
	EXPECT_EQ(log(), "|side turn 3|turn refresh 3");
	EXPECT_GT(c.teams()[2].gold(), gold3);
}

TEST_F(play_controller_turns, a_playing_team_past_the_sides_resumes_from_side_one)
{
	// A damaged save: side 8 of 2 was playing. The game goes on, resumed, from side 1.
	config lvl = crossing_level(turn_events());
	// Index 7 would be side 8. Being past the last side it is read as 0, while the key's presence
	// still marks the game as resumed.
	lvl["playing_team"] = "7";
	lvl["turn_at"] = "3";
	auto& c = start(lvl);
	EXPECT_TRUE(c.resuming_game());
	ASSERT_EQ(c.first_player(), 1u);
	ASSERT_FALSE(c.play_turns(3).has_value());
	// Side 1 goes on inside its turn; side 2 starts its own.
	EXPECT_EQ(log(), "|side turn 2|turn refresh 2");
}

TEST_F(play_controller_turns, an_end_of_level_in_prestart_leaves_the_screen_updating)
{
	config lvl = crossing_level("[event]\nname=prestart\n[endlevel]\nresult=victory\n[/endlevel]\n[/event]\n");
	auto& c = start(lvl);
	// The event ends the level before any side has moved, and play_turns hands the result back
	// instead of letting the exception out.
	EXPECT_EQ(c.play_turns(1), level_result::victory);
	EXPECT_FALSE(video.update_locked());
}

TEST_F(play_controller_turns, an_end_of_level_in_a_skipped_turn_event_leaves_the_screen_updating)
{
	config lvl = crossing_level("[event]\nname=turn 2\n[endlevel]\nresult=defeat\n[/endlevel]\n[/event]\n");
	auto& c = start(lvl);
	ASSERT_FALSE(c.play_turns(1).has_value());
	// Skipping begins only after turn 1 was played normally, so the level ends inside an event
	// that runs while skipping.
	recorder.set_skip(true);
	EXPECT_EQ(c.play_turns(2), level_result::defeat);
	EXPECT_FALSE(video.update_locked());
}

TEST_F(play_controller_turns, a_sides_night_ai_settings_hold_at_night_its_day_ones_by_day)
{
	config lvl = crossing_level();
	// The fixture's settings are appended to side 2 alone, which is why the loop below starts only
	// that side.
	lvl.get_children("side")[1]->append(korvane::test::play_fixture("night_ai.cfg"));
	auto& c = start(lvl);
	c.init_gui();
	// The sun wheel starts at first light; turns 5 and 6 are the night.
	const double by_turn[] = {0.25, 0.25, 0.25, 0.25, 0.9, 0.9, 0.25};
	for(unsigned turn = 1; turn <= 7; ++turn) {
		SCOPED_TRACE(turn);
		// The level already stands at turn 1, so the first pass must not advance it.
		if(turn > 1) {
			ASSERT_TRUE(c.status().next_turn());
		}
		c.set_player_number(2);
		c.init_side(1);
		// The table is indexed from 0, so turn 5 reads entry 4, the first 0.9. Turn 7 shows that
		// the night value is taken back by day and does not stick.
		EXPECT_DOUBLE_EQ(c.teams()[1].aggression(), by_turn[turn - 1]);
	}
}

TEST_F(play_controller_turns, while_skipping_events_fire_but_no_shroud_is_cleared)
{
	config lvl = crossing_level(turn_events());
	(*lvl.get_children("side")[0])["shroud"] = "yes";
	auto& c = start(lvl);
	const map_location leader = c.map().starting_position(1);
	c.fire_start_event(true);
	recorder.set_skip(true);
	c.set_player_number(1);
	c.init_side(0);
	// The log is checked before the second init_side, which fires the side's events again and
	// would lengthen it.
	EXPECT_EQ(log(), "|start|turn 1|new turn|side turn 1|turn refresh 1");
	EXPECT_TRUE(c.teams()[0].shrouded(leader));
	// The same calls are repeated with only the skipping changed, so the shroud cleared now shows
	// that skipping had held it back.
	recorder.set_skip(false);
	c.set_player_number(1);
	c.init_side(0);
	EXPECT_FALSE(c.teams()[0].shrouded(leader));
}

TEST_F(play_controller_turns, previous_human_side_looks_back_then_wraps)
{
	config lvl = crossing_level();
	// The copies of side 2 start human.
	(*lvl.get_children("side")[1])["controller"] = "human";
	// The copies are made while side 2 is human and take the places 9, 10 and 10, 10. Afterwards
	// sides 2 and 4 become computer players, which leaves 1 and 3 human.
	for(int n = 3; n <= 4; ++n) {
		config extra = *lvl.get_children("side")[1];
		extra["side"] = std::to_string(n);
		extra["description"] = "Side " + std::to_string(n);
		extra["x"] = std::to_string(n + 6);
		extra["y"] = "10";
		lvl.add_child("side", extra);
	}
	(*lvl.get_children("side")[1])["controller"] = "ai";
	(*lvl.get_children("side")[3])["controller"] = "ai";
	auto& c = start(lvl);
	EXPECT_EQ(c.previous_human_side(3), 1);
	// Nothing comes before side 1, so the search wraps round to the end, passes side 4 and finds
	// side 3.
	EXPECT_EQ(c.previous_human_side(1), 3);
	// There are only four sides, so 5 is no valid side and gets its own answer, distinct from
	// "none found".
	EXPECT_EQ(c.previous_human_side(5), -2);
	controller.reset();
	(*lvl.get_children("side")[0])["controller"] = "ai";
	(*lvl.get_children("side")[2])["controller"] = "ai";
	(*lvl.get_children("side")[1])["controller"] = "human";
	auto& only = start(lvl);
	// Side 2 is now the only human one. The side asked about does not count as its own
	// predecessor, so the answer is -1.
	EXPECT_EQ(only.previous_human_side(2), -1);
}

} // namespace
