/*
 * Exercises a single side as a whole: its gold and income, villages and the capture event, AI
 * values by turn and time of day, and writing it back to a config. Most tests turn inline text
 * into a config with node_of and into a team with side_of; none installs a side list. A
 * recording_events object acts as the event engine while it is in scope, supplying game state for
 * variables and recording what is raised, so the point where it is created matters. The golden
 * test compares the written text with a stored file and then rebuilds the side from it. The last
 * test covers the error messages.
 */
#include "sides/team.hpp"

#include "base/game_config.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "support/color_registry.hpp"
#include "support/recording_events.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using loc = map_location;

config node_of(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

// The gold argument competes with the gold key in the text and the larger amount wins, so tests
// that count money pass 0.
team side_of(const std::string& kvl, int gold = 100)
{
	return team(node_of(kvl), gold);
}

std::string fixture(const std::string& rel)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/sides/" + rel;
}

// Construction

struct gold_case
{
	const char* rule;
	const char* kvl;
	int argument;
	int gold;
	// Expected gold_text(): the text from the data when it wins or ties, or the argument followed
	// by that text in brackets when the argument is larger. Without a gold key it is empty, even
	// though the amount is 60.
	const char* text;
};

TEST(team, gold_takes_the_larger_of_data_and_argument)
{
	const gold_case cases[] = {
		{"data more than the argument", "gold=100\n", 80, 100, "100"},
		{"argument more: the text shows both", "gold=100\n", 150, 150, "150 (100)"},
		{"equal: nothing changes", "gold=100\n", 100, 100, "100"},
		{"data not a number", "gold=abc\n", 50, 50, "50 (abc)"},
		{"leading digits count", "gold=70abc\n", 50, 70, "70abc"},
		{"no gold in the data", "side=1\n", 60, 60, ""},
	};
	for(const gold_case& c : cases) {
		SCOPED_TRACE(c.rule);
		const team t = side_of(c.kvl, c.argument);
		EXPECT_EQ(t.gold(), c.gold);
		EXPECT_EQ(t.gold_text(), c.text);
	}
	// The constructor argument does not reach start_gold, which keeps its default of 100.
	EXPECT_EQ(side_of("side=1\n", 60).start_gold(), "100");
}

TEST(team, fog_and_shroud_only_for_exactly_yes)
{
	const struct
	{
		const char* kvl;
		bool fog;
		bool shroud;
	} cases[] = {
		{"fog=yes\nshroud=yes\n", true, true},
		{"fog=true\nshroud=on\n", false, false},
		{"fog=1\nshroud=Yes\n", false, false},
		{"fog=_\"yes\"\n", false, false},
		{"side=1\n", false, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.kvl);
		const team t = side_of(c.kvl);
		EXPECT_EQ(t.uses_fog(), c.fog);
		EXPECT_EQ(t.uses_shroud(), c.shroud);
	}
}

TEST(team, income_is_base_plus_villages_plus_its_own)
{
	team t =
		side_of("village_gold=2\nincome=1\n"
				"[village]\nx=1\ny=1\n[/village]\n[village]\nx=2\ny=1\n[/village]\n[village]\nx=3\ny=1\n[/village]\n",
			0);
	// The sums below are built on a base income of 2, so a changed constant should stop the test
	// here with a clear reason.
	ASSERT_EQ(game_config::base_income, 2);
	EXPECT_EQ(t.villages().size(), 3u);
	// Base 2, three villages at 2 each and the side's own 1 make 9, which new_turn then adds to a
	// purse of 0.
	EXPECT_EQ(t.income(), 2 + 6 + 1);
	t.new_turn();
	EXPECT_EQ(t.gold(), 9);
	EXPECT_EQ(side_of("income=lots\n", 0).income(), 2);
	// The side's own income may be negative and the total is not raised to 0: 2 - 3 = -1.
	EXPECT_EQ(side_of("income=-3\n", 0).income(), -1);
	// Hostile numbers in a save stay within an int instead of overflowing.
	EXPECT_EQ(side_of("village_gold=2147483647\n[village]\nx=1\ny=1\n[/village]\n[village]\nx=2\ny=1\n[/village]\n", 0)
				  .income(),
		INT_MAX);
}

TEST(team, timers_read_as_numbers)
{
	const team t = side_of("countdown_time=90s\naction_bonus_count=x\n");
	// Leading digits are enough for the countdown, while text that is no number gives an action
	// bonus count of 0.
	EXPECT_EQ(t.countdown_time(), 90);
	EXPECT_EQ(t.action_bonus_count(), 0);
}

// Villages and events

TEST(team, villages_resolve_variables_against_the_event_state)
{
	game_state state;
	state.set_variable("col", "4");
	// Created before the side because village positions are resolved while the team is built. With
	// col at 4 the village is x=4, y=2 in the data, which is location (3, 1).
	korvane::test::recording_events events(&state);
	const team t = side_of("[village]\nx=$col\ny=2\n[/village]\n");
	EXPECT_TRUE(t.owns_village(loc(3, 1)));

	// Without an engine there is no game state: the reference stays unresolved.
}

TEST(team, get_village_adds_then_fires_capture)
{
	team t = side_of("side=1\n");
	{
		// No engine: the village is taken, the event dropped.
		EXPECT_FALSE(t.get_village(loc(2, 3)));
		EXPECT_TRUE(t.owns_village(loc(2, 3)));
	}
	korvane::test::recording_events events;
	// get_village returns what the pump reports, so this makes the call below return true; without
	// an engine it returned false.
	events.pump_result = true;
	bool owned_when_fired = false;
	events.on_pump = [&](const korvane::test::recording_events::event&) {
		// Ownership is read while the event is being handled. Checking after get_village returned
		// could not tell whether the village was added before or after the event.
		owned_when_fired = t.owns_village(loc(5, 6));
	};
	EXPECT_TRUE(t.get_village(loc(5, 6)));
	EXPECT_TRUE(owned_when_fired);
	ASSERT_EQ(events.raised.size(), 1u);
	EXPECT_EQ(events.raised[0].name, "capture");
	// The cast reduces the event location to plain coordinates for the comparison; its id is
	// checked separately below.
	EXPECT_EQ(static_cast<const loc&>(events.raised[0].loc1), loc(5, 6));
	EXPECT_EQ(static_cast<const loc&>(events.raised[0].loc2), loc::null_location);
	EXPECT_EQ(events.raised[0].loc1.id, "");
	EXPECT_TRUE(events.raised[0].data.empty());
	EXPECT_EQ(events.pumps, 1);

	t.lose_village(loc(5, 6));
	// Losing a village the side does not own must do nothing, and the village taken without an
	// engine stays owned.
	t.lose_village(loc(9, 9));
	EXPECT_FALSE(t.owns_village(loc(5, 6)));
	EXPECT_TRUE(t.owns_village(loc(2, 3)));
}

TEST(team, see_grows_and_sets)
{
	team t = side_of("side=1\n");
	EXPECT_FALSE(t.has_seen(4));
	t.see(4);
	EXPECT_TRUE(t.has_seen(4));
	// Seeing side 4 first makes the record grow past the lower entries, and those new entries have
	// to start as not seen.
	EXPECT_FALSE(t.has_seen(3));
	EXPECT_FALSE(t.has_seen(0));
}

TEST(team, objectives_changed_unless_silent)
{
	team t = side_of("side=1\n");
	// The second argument makes the change silent: the text is set but the changed flag stays off.
	t.set_objectives(translatable_string("hold"), true);
	EXPECT_FALSE(t.objectives_changed());
	t.set_objectives(translatable_string("hold the ford"));
	EXPECT_TRUE(t.objectives_changed());
	EXPECT_EQ(t.objectives(), "hold the ford");
}

// AI parameters per turn and time of day

TEST(team, set_time_of_day_merges_the_blocks_that_apply)
{
	team t =
		side_of("recruitment_pattern=pike\n"
				"[ai]\naggression=0.2\n[/ai]\n"
				"[ai]\nturns=3-5\ntime_of_day=dusk, night\naggression=0.9\nrecruitment_pattern=scout,bowman\n[/ai]\n"
				"[ai]\nturns=5-3\ncaution=0.75\n[/ai]\n"
				"[ai]\nturns=1,8-9\ncaution=abc\n[/ai]\n");
	// Both values stay 0 until set_time_of_day runs, although the first block has no conditions
	// and already holds 0.2.
	EXPECT_DOUBLE_EQ(t.aggression(), 0.0);
	EXPECT_DOUBLE_EQ(t.caution(), 0.0);

	const struct
	{
		int turn;
		const char* tod;
		double aggression;
		double caution;
		const char* pattern;
	} cases[] = {
		{2, "dusk", 0.2, 0.25, "pike"},
		{3, "dusk", 0.9, 0.25, "scout,bowman"},
		{4, "night", 0.9, 0.25, "scout,bowman"},
		{4, "noon", 0.2, 0.25, "pike"},
		{5, "night", 0.9, 0.75, "scout,bowman"},
		{6, "night", 0.2, 0.25, "pike"},
		{1, "noon", 0.2, 0.25, "pike"},
		{8, "noon", 0.2, 0.25, "pike"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.turn) + " " + c.tod);
		// Each call works the values out afresh. Turn 5 at night gives 0.9 and 0.75, and turn 6
		// drops back to 0.2 and 0.25. A block needs both its turn and its time to match, so turn 4
		// at noon stays at 0.2. The reversed range "5-3" applies on turn 5 but not on 3 or 4.
		t.set_time_of_day(c.turn, c.tod);
		EXPECT_DOUBLE_EQ(t.aggression(), c.aggression);
		EXPECT_DOUBLE_EQ(t.caution(), c.caution);
		EXPECT_EQ(utils::join(t.recruitment_pattern()), c.pattern);
	}
	// "caution=abc" applied on turn 1 and 8 reads as the default.
	t.set_time_of_day(8, "noon");
	// The merged parameters keep the raw text even though caution() reads it as 0.25.
	EXPECT_EQ(t.ai_parameters()["caution"], "abc");
}

TEST(team, set_time_of_day_without_blocks_gives_the_defaults)
{
	team t = side_of("side=1\n");
	t.set_time_of_day(1, "dawn");
	EXPECT_DOUBLE_EQ(t.aggression(), 0.5);
	EXPECT_DOUBLE_EQ(t.caution(), 0.25);
	EXPECT_TRUE(t.ai_parameters().empty());
	EXPECT_TRUE(t.recruitment_pattern().empty());
}

// Writing

std::string kvl_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

TEST(team, golden_side_read_and_written_back)
{
	config file;
	read_kvl_string(file, korvane::test::slurp(fixture("rich_side.cfg")));
	ASSERT_NE(file.child("side"), nullptr);

	game_state state;
	state.set_variable("vx", "6");
	// Must exist before the team is built, so that variables in village positions can be resolved
	// by the constructor.
	korvane::test::recording_events events(&state);

	team original(*file.child("side"), 80);
	// One hex is cleared of fog and another of shroud so that the rebuilt side can show the
	// difference: shroud is saved, fog is not.
	original.clear_fog(loc(0, 0));
	original.clear_shroud(loc(4, 4));

	config out;
	config& side = out.add_child("side");
	original.write(side);
	const std::string text = kvl_text(out);
	const std::string golden_path = fixture("rich_side.expected");
	// With this variable set, the stored file is replaced before it is compared, so the comparison
	// accepts the new text. Check the changed file by eye after such a run.
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(golden_path) << text;
	}
	EXPECT_EQ(text, korvane::test::slurp(golden_path));

	// Written keys that carry the rules.
	EXPECT_EQ(side["gold"], "120");
	EXPECT_EQ(side["start_gold"], "120");
	EXPECT_EQ(side["shroud"], "yes");
	EXPECT_EQ(side["fog"], "yes");
	EXPECT_EQ(side.get_children("target").size(), 1u);

	// The argument equals the written gold, a tie, so the text stays "120" without brackets.
	team rebuilt(side, original.gold());
	EXPECT_EQ(rebuilt.gold(), original.gold());
	EXPECT_EQ(rebuilt.gold_text(), "120");
	EXPECT_EQ(rebuilt.villages(), original.villages());
	EXPECT_EQ(rebuilt.villages(), (std::set<loc>{loc(0, 8), loc(2, 3), loc(5, 1)}));
	EXPECT_EQ(rebuilt.shroud().write(), original.shroud().write());
	EXPECT_FALSE(rebuilt.shrouded(loc(4, 4)));
	EXPECT_FALSE(rebuilt.shrouded(loc(0, 1)));
	EXPECT_EQ(rebuilt.countdown_time(), 360);
	EXPECT_EQ(rebuilt.action_bonus_count(), 4);
	EXPECT_EQ(rebuilt.targets().size(), original.targets().size());
	// Fog is not kept: the hex cleared of fog is fogged again.
	EXPECT_FALSE(original.fogged(loc(0, 0)));
	EXPECT_TRUE(rebuilt.fogged(loc(0, 0)));

	config again;
	rebuilt.write(again);
	// A second save must match the first, otherwise a side would drift a little with each save and
	// load.
	EXPECT_EQ(again, side);
}

TEST(team, write_replaces_the_numbers_the_attributes_wrote)
{
	team t = side_of("gold=50\ncountdown_time=10\naction_bonus_count=1\n", 0);
	// The setters change the live numbers after reading. write() has to put these over the texts
	// that came from the data, or the old 50, 10 and 1 would be saved.
	t.set_gold(77);
	t.set_countdown_time(42);
	t.set_action_bonus_count(3);
	config out;
	t.write(out);
	EXPECT_EQ(out["gold"], "77");
	EXPECT_EQ(out["countdown_time"], "42");
	EXPECT_EQ(out["action_bonus_count"], "3");
	EXPECT_EQ(out["shroud"], "no");
	EXPECT_EQ(out["shroud_data"], "");
}

// Errors

TEST(game_error, messages_carry_their_kind)
{
	EXPECT_EQ(game::game_error("x").message, "game_error: x");
	EXPECT_STREQ(game::game_error("x").what(), "game_error: x");
	EXPECT_EQ(game::load_game_failed("y").message, "load_game_failed: y");
	// Without a text there is no prefix either; the message is empty.
	EXPECT_EQ(game::load_game_failed().message, "");
	EXPECT_EQ(game::save_game_failed("z").message, "save_game_failed: z");
	EXPECT_EQ(game::save_game_failed().message, "");
	try {
		// Caught below by reference to the base type, which must still carry the prefix of the
		// derived error.
		throw game::save_game_failed("disk full");
	} catch(const game::error& e) {
		EXPECT_EQ(e.message, "save_game_failed: disk full");
	}
}

} // namespace
