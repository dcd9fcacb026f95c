/*
 * Checks how a gamestatus works out the turn, the turn limit and the time of day from a scenario's
 * config, and how it writes them back. The schedule is a cycle of entries whose start index comes
 * from current_tod, a random start or the start turn. The constructor stores a start it has worked
 * out in the config it was given, so building a status can change that config. Later tests step
 * through the cycle, change the limit, look up areas by hex and send a status through write and
 * back.
 */
#include "sides/gamestatus.hpp"

#include "base/lexical_cast.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_state.hpp"
#include "support/kvl_text.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

using korvane::test::parse;

namespace {

// Six entries with lawful bonuses 0, 25, 25, 0, -25, -25 and ids t0..t5.
std::string six_times()
{
	const int bonus[] = {0, 25, 25, 0, -25, -25};
	std::string s;
	for(int i = 0; i < 6; ++i) {
		s += "[time]\nid=t" + std::to_string(i) + "\nlawful_bonus=" + std::to_string(bonus[i]) + "\n[/time]\n";
	}
	return s;
}

TEST(gamestatus, a_scenario_without_times_has_one_empty_entry)
{
	config level;
	gamestatus status(level, 10);
	ASSERT_EQ(status.times().size(), 1u);
	EXPECT_EQ(status.get_time_of_day().lawful_bonus, 0);
	EXPECT_EQ(status.get_time_of_day().id, "");
	EXPECT_TRUE(status.next_turn());
	// A cycle of one entry leads from index 0 back to index 0.
	EXPECT_EQ(status.current_time(), 0);
}

// Without a usable current_tod the index is the turn minus 1, modulo the number of entries: turn 8
// of six entries gives 7 % 6 = 1. No game state is passed, so the rows that ask for a random start
// end up with that rule too.
TEST(gamestatus, start_index)
{
	const struct
	{
		std::string keys;
		int index;
		const char* written; // "current_tod" afterwards
	} cases[] = {
		{"turn_at=8\n", 1, "1"}, {"", 0, "0"},
		{"current_tod=7\n", 0, "7"}, // out of range: index 0, nothing written back
		{"current_tod=3\n", 3, "3"}, {"random_start_time=8,9\n", 0, "0"}, {"random_start_time=no\nturn_at=3\n", 2, "2"},
		{"random_start_time=0\nturn_at=3\n", 2, "2"}, {"random_start_time=banana\n", 0, "0"},
		{"random_start_time=\",,\"\nturn_at=5\n", 4, "4"}, // a list without entries: the turn-based start
	};
	for(const auto& c : cases) {
		// Not const, because the constructor writes current_tod into it and the check below reads
		// it there.
		config level = parse(c.keys + six_times());
		const gamestatus status(level, -1);
		EXPECT_EQ(status.current_time(), c.index) << c.keys;
		EXPECT_EQ(level["current_tod"], c.written) << c.keys;
	}
}

TEST(gamestatus, random_starts)
{
	// Drawn from the game state's generator: seeded alike, every peer starts alike,
	// whatever its C library generator holds.
	const auto start = [](const std::string& keys, int seed, unsigned c_seed, config* level_out = nullptr) {
		// The seed of the state and that of the C library are separate arguments, so one can vary
		// while the other stays fixed.
		game_state state;
		state.seed_random(seed);
		std::srand(c_seed);
		config level = parse(keys + six_times());
		const int index = gamestatus(level, -1, &state).current_time();
		if(level_out != nullptr) {
			*level_out = level;
		}
		return index;
	};
	std::set<int> from_list, from_yes, from_number;
	for(int seed = 1; seed <= 60; ++seed) {
		// The list names turns, not indexes: 2 and 5 give index 1 or 4, and the blank entry
		// between them is skipped.
		from_list.insert(start("random_start_time=\" 2, ,5\"\n", seed, 1));
		config yes;
		const int index = start("random_start_time=yes\n", seed, 1, &yes);
		from_yes.insert(index);
		EXPECT_EQ(yes["current_tod"], std::to_string(index));
		EXPECT_EQ(start("random_start_time=yes\n", seed, 99), index) << seed;
		// A lone 1 means yes here, not turn 1, so all six starts turn up. The seeds are fixed, so
		// 60 rounds find the same starts on every run.
		from_number.insert(start("random_start_time=1\n", seed, 1));
	}
	EXPECT_EQ(from_list, (std::set<int>{1, 4}));
	EXPECT_EQ(from_yes, (std::set<int>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(from_number, (std::set<int>{0, 1, 2, 3, 4, 5}));

	// The chosen start is written back: building again gives the same, with any seed.
	config level;
	// level comes back with current_tod in it, which goes before random_start_time from then on.
	const int first = start("random_start_time=yes\n", 7, 7, &level);
	for(int seed = 1; seed < 10; ++seed) {
		game_state other;
		other.seed_random(seed);
		EXPECT_EQ(gamestatus(level, -1, &other).current_time(), first);
	}
	// No game state, no synchronised generator: the turn-based start.
	config alone = parse("random_start_time=yes\nturn_at=3\n" + six_times());
	EXPECT_EQ(gamestatus(alone, -1).current_time(), 2);
	EXPECT_TRUE(is_random_start_time("2,5"));
	EXPECT_FALSE(is_random_start_time(""));
	EXPECT_FALSE(is_random_start_time("no"));
}

TEST(gamestatus, the_cycle_over_turns)
{
	config level = parse("turn_at=7\ncurrent_tod=0\n" + six_times());
	gamestatus status(level, 3);
	EXPECT_EQ(status.get_previous_time_of_day().id, "t5");
	EXPECT_EQ(status.get_time_of_day_turn(8).id, "t1");
	// The two turns lie 20 whole cycles apart. The plain remainder of a negative number can be
	// negative, which would be no index into the list.
	EXPECT_EQ(status.get_time_of_day_turn(-100).id, status.get_time_of_day_turn(-100 + 6 * 20).id);
	EXPECT_TRUE(status.set_time_of_day(5));
	EXPECT_FALSE(status.set_time_of_day(6));
	EXPECT_FALSE(status.set_time_of_day(-1));
	// The two refused indexes have left the accepted one in place.
	EXPECT_EQ(status.current_time(), 5);

	config limited = parse(six_times());
	gamestatus three(limited, 3);
	EXPECT_TRUE(three.next_turn());
	EXPECT_TRUE(three.next_turn());
	EXPECT_EQ(three.turn(), 3u);
	EXPECT_FALSE(three.next_turn());
	// The call that passes the limit returns false, yet the cycle has moved on from index 2 to 3.
	EXPECT_EQ(three.current_time(), 3);

	// Building the previous status stored its start index 0 in the config, so this one starts at 0
	// as well and 20 steps end at index 2.
	gamestatus endless(limited, -1);
	for(int i = 0; i < 20; ++i) {
		EXPECT_TRUE(endless.next_turn());
	}
	EXPECT_EQ(endless.current_time(), 20 % 6);
}

// A limit of -1 means endless, so cutting stops at 0: 20 - 30 must not turn negative. Percentages
// drop the fraction, so 30% of 5 is 1.5 and adds 1. A sum above INT_MAX stays at INT_MAX.
TEST(gamestatus, changing_the_turn_limit)
{
	const struct
	{
		int limit;
		const char* mod;
		int result;
	} cases[] = {
		{20, "5", 25},
		{20, "-30", 0}, // cutting turns does not make the game endless
		{20, "50%", 30},
		{20, "-25%", 15},
		{5, "10%", 5},
		{5, "30%", 6},
		{5, "50%", 7},
		{-1, "5", -1}, // adding turns does not end an endless game
		{-1, "-5", -1},
		{INT_MAX, "10", INT_MAX},
	};
	config level;
	for(const auto& c : cases) {
		gamestatus status(level, c.limit);
		status.modify_turns(c.mod);
		EXPECT_EQ(status.number_of_turns(), c.result) << c.limit << " " << c.mod;
	}
	const struct
	{
		int limit, add, result;
	} adds[] = {{-1, 5, -1}, {-1, -3, -1}, {3, -10, 0}, {3, 4, 7}, {INT_MAX, 1, INT_MAX}, {0, INT_MIN, 0}};
	for(const auto& c : adds) {
		gamestatus status(level, c.limit);
		status.add_turns(c.add);
		EXPECT_EQ(status.number_of_turns(), c.result) << c.limit << " " << c.add;
	}
	EXPECT_EQ(gamestatus(level, -7).number_of_turns(), -1);
}

// The config counts hexes from 1 and map_location from 0, so x=2-3 with y=2 covers (1,1) and
// (2,1). The entries of x and y are paired: the 9 of the second area has no y and covers nothing.
TEST(gamestatus, time_areas_and_illumination)
{
	config level = parse(six_times()
						 + "[time_area]\nx=2-3\ny=2\n[time]\nid=cave\nlawful_bonus=-25\n[/time]\n[/time_area]\n"
						   "[time_area]\nx=3,9\ny=2\n[time]\nid=later\n[/time]\n[/time_area]\n"
						   "[time_area]\nx=5\n[/time_area]\n");
	gamestatus status(level, -1);
	ASSERT_EQ(status.areas().size(), 3u);
	EXPECT_EQ(status.areas()[1].hexes, (std::set<map_location>{map_location(2, 1)}));
	EXPECT_TRUE(status.areas()[2].hexes.empty()); // an x without a y covers nothing
	// An area without a [time] still gets one default entry.
	ASSERT_EQ(status.areas()[2].times.size(), 1u);

	EXPECT_EQ(status.get_time_of_day(0, map_location(2, 1), 1).id, "cave"); // first area in scenario order
	EXPECT_EQ(status.get_time_of_day(0, map_location(0, 0), 2).id, "t1");

	// The light of 25 lifts -25 to 0 in the returned entry only; the one stored in the area must
	// stay -25.
	const time_of_day lit = status.get_time_of_day_here(25, map_location(1, 1));
	EXPECT_EQ(lit.lawful_bonus, 0);
	EXPECT_EQ(lit.bonus_modified, 25);
	EXPECT_EQ(status.areas()[0].times[0].lawful_bonus, -25);
}

TEST(gamestatus, turn_at_expands_variables_of_the_game_state)
{
	game_state state;
	state.set_variable("start", "4");
	config level = parse("turn_at=$start\n" + six_times());
	const gamestatus status(level, -1, &state);
	EXPECT_EQ(status.turn(), 4u);
	EXPECT_EQ(status.current_time(), 3);
	// The status holds on to the address of the state, so the state has to outlive it.
	EXPECT_EQ(status.state_of_game(), &state);
}

TEST(gamestatus, write_then_read_gives_an_equal_status)
{
	config level =
		parse("turn_at=4\ncurrent_tod=2\n" + six_times()
			  + "[time_area]\nx=1-2\ny=1-3\n[time]\nid=deep\nname=_\"Deep\"\nsound=drip.ogg\nred=-5\nmask=m.png\n"
				"image=d.png\n[/time]\n[/time_area]\n");
	(*level.get_children("time")[3])["sound"] = "owl.ogg";
	gamestatus original(level, 30);
	// Moves turn 4 and index 2 on to 5 and 3, so that write has to store the current values and
	// not those of the start.
	original.next_turn();

	config written;
	original.write(written);
	EXPECT_EQ(written.values().count("random_start_time"), 0u);
	// The constructor takes the limit as an argument, so the written "turns" has to be passed in
	// by hand.
	const gamestatus back(written, clamped_atoi(written["turns"].str().c_str()));
	EXPECT_EQ(back.turn(), original.turn());
	EXPECT_EQ(back.number_of_turns(), 30);
	EXPECT_EQ(back.current_time(), original.current_time());
	config again;
	back.write(again);
	// Equal output covers what write stores; the checks on single fields below would show a value
	// that both passes drop alike.
	EXPECT_EQ(again, written);
	EXPECT_EQ(back.times()[3].sound, "owl.ogg");
	ASSERT_EQ(back.areas().size(), 1u);
	EXPECT_EQ(back.areas()[0].hexes.size(), 6u);
	EXPECT_TRUE(back.areas()[0].times[0].name.translatable());
	EXPECT_EQ(back.areas()[0].times[0].image_mask, "m.png");

	// A negative start turn is the first turn, written and read back alike.
	for(const char* at : {"-5", "-2147483648"}) {
		config odd = parse(std::string("turn_at=") + at + "\n" + six_times());
		const gamestatus first(odd, 10);
		EXPECT_EQ(first.turn(), 1u) << at;
		config out;
		first.write(out);
		EXPECT_EQ(gamestatus(out, 10).turn(), 1u) << at;
	}
}

TEST(gamestatus, the_game_data_cycles)
{
	preproc_map defines;
	{
		// This pass is there for the macros, which gather in defines. The second pass is given the
		// same map and expands the two names in the scenario with it.
		std::unique_ptr<std::istream> in(preprocess_file(KORVANE_SOURCE_DIR "/data/core/schedules.cfg", &defines));
		config ignored;
		read_kvl(ignored, *in);
	}
	korvane::test::temp_dir dir;
	const std::string path = dir.write("scenario.cfg",
		"[scenario]\n{SUNWHEEL}\n[time_area]\nx=1\ny=1\n{DEEPHOLD}\n[/time_area]\n[/scenario]\n");
	config file;
	{
		std::unique_ptr<std::istream> in(preprocess_file(path, &defines));
		read_kvl(file, *in);
	}
	ASSERT_NE(file.child("scenario"), nullptr);
	gamestatus status(*file.child("scenario"), -1);
	ASSERT_EQ(status.times().size(), 6u);
	const int bonus[] = {0, 25, 25, 0, -25, -25};
	std::set<std::string> ids;
	for(int i = 0; i < 6; ++i) {
		EXPECT_EQ(status.times()[i].lawful_bonus, bonus[i]) << i;
		EXPECT_FALSE(status.times()[i].name.str().empty());
		ids.insert(status.times()[i].id);
	}
	EXPECT_EQ(ids.size(), 6u);
	// At turn 3 the outer cycle has 25, so -25 shows that the entry comes from the area.
	EXPECT_EQ(status.get_time_of_day(0, map_location(0, 0), 3).lawful_bonus, -25);
}

} // namespace
