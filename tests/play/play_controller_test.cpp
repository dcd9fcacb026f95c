/*
 * Builds play controllers from varied level configs and checks what construction sets up and what
 * destruction takes down. A test typically changes a few keys of the crossing level, passes it to
 * start and reads the controller's teams, map and display. Construction also installs values
 * shared by the whole process, such as the unit map pointer, the side list and the experience
 * modifier. The later tests therefore check that these are given back when a controller ends, when
 * one is nested in another and when building fails.
 */
#include "play/play_controller.hpp"

#include "display/game_display.hpp"
#include "help/help.hpp"
#include "replay/checksum.hpp"
#include "rules/sound_hooks.hpp"
#include "sides/team.hpp"
#include "support/event_fixture.hpp"
#include "support/headless_play.hpp"
#include "units/unit_type.hpp"
#include "widgets/loadscreen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::crossing_level;
using korvane::test::logging_event;

class play_controller_setup : public korvane::test::headless_play
{
};

TEST_F(play_controller_setup, level_keys_set_the_controller_up)
{
	struct row
	{
		const char* key;
		const char* value;
		unsigned first_player;
		bool resuming;
		int experience;
	};
	// "playing_team" counts from 0 and first_player from 1, so "1" gives player 2. The key's
	// presence alone marks the game as resumed, even when its value is unusable. Experience
	// modifiers that are not positive numbers fall back to 100.
	const row rows[] = {
		{"", "", 1, false, 100},
		{"playing_team", "1", 2, true, 100},
		{"playing_team", "0", 1, true, 100},
		// Not a number: side 1 plays first, but the game is still resumed.
		{"playing_team", "abc", 1, true, 100},
		// At or past the number of sides (a damaged save): read as 0.
		{"playing_team", "2", 1, true, 100},
		{"playing_team", "4000000000", 1, true, 100},
		{"experience_modifier", "70", 1, false, 70},
		{"experience_modifier", "0", 1, false, 100},
		{"experience_modifier", "-5", 1, false, 100},
		{"experience_modifier", "abc", 1, false, 100},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.key) + "=" + r.value);
		config lvl = crossing_level();
		// The row with an empty key leaves the level as it is and serves as the default case.
		if(*r.key != '\0') {
			lvl[r.key] = r.value;
		}
		auto& c = start(lvl);
		EXPECT_EQ(c.first_player(), r.first_player);
		EXPECT_EQ(c.resuming_game(), r.resuming);
		EXPECT_EQ(unit_type::experience_modifier(), r.experience);
		// The current player is still 1 even where first_player is 2, because building the
		// controller does not begin a turn.
		EXPECT_EQ(c.player_number(), 1u);
		EXPECT_EQ(c.start_turn(), 1u);
		ASSERT_EQ(c.teams().size(), 2u);
		EXPECT_EQ(c.first_human_side(), 0);
		EXPECT_EQ(c.gui().viewing_team(), 0u);
		// The experience modifier belongs to unit_type and not to the controller, so it has to be
		// back at 100 before the next row builds its own.
		controller.reset();
		EXPECT_EQ(unit_type::experience_modifier(), 100);
	}
}

TEST_F(play_controller_setup, only_snapshot_yes_reads_the_level_as_a_saved_game)
{
	// A carried-over player with more gold: a new scenario takes it, a saved game keeps its own.
	for(const char* value : {"yes", "true", "no"}) {
		SCOPED_TRACE(value);
		// The players live in the fixture's state, which outlasts each controller, so every pass
		// starts from a fresh entry.
		state.players.clear();
		state.players["Aldric"].gold = 500;
		config lvl = crossing_level();
		lvl["snapshot"] = value;
		auto& c = start(lvl);
		// The level's own gold is 60. Only the exact "yes" keeps it; "true" counts as a new
		// scenario just like "no", and the carried 500 wins.
		EXPECT_EQ(c.teams()[0].gold(), std::string(value) == "yes" ? 60 : 500);
	}
}

TEST_F(play_controller_setup, the_display_views_the_local_players_side_or_when_watching_the_last_observable)
{
	// The side indexes here count from 0, and a first_human of -1 means that no side is played
	// locally.
	struct row
	{
		const char* controllers[2];
		const char* disallow[2];
		int first_human;
		std::size_t viewed;
	};
	// With both sides closed to observers there is nothing better to show, so the view falls back
	// to side index 0.
	const row rows[] = {
		{{"ai", "human"}, {"no", "no"}, 1, 1},
		{{"human", "human"}, {"no", "no"}, 0, 0},
		// Watching only: the last side that allows observers.
		{{"ai", "ai"}, {"no", "no"}, -1, 1},
		{{"ai", "ai"}, {"no", "yes"}, -1, 0},
		{{"ai", "ai"}, {"yes", "yes"}, -1, 0},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.controllers[0]) + "/" + r.controllers[1] + " disallow " + r.disallow[0] + "/"
					 + r.disallow[1]);
		config lvl = crossing_level();
		for(int i = 0; i < 2; ++i) {
			// The child list holds pointers into the level, so writing through this reference
			// changes the level itself.
			config& side = *lvl.get_children("side")[static_cast<std::size_t>(i)];
			side["controller"] = r.controllers[i];
			side["disallow_observers"] = r.disallow[i];
		}
		auto& c = start(lvl);
		EXPECT_EQ(c.first_human_side(), r.first_human);
		EXPECT_EQ(c.gui().viewing_team(), r.viewed);
		// While watching, each side's turn is viewed as it starts, unless it disallows observers.
		if(r.first_human == -1) {
			c.set_player_number(1);
			c.init_side(0);
			// With no side closed the view starts at index 1 and moves to 0 when side 1's turn
			// begins. If side 1 disallows observers, the view stays where it was.
			EXPECT_EQ(c.gui().viewing_team(), std::string(r.disallow[0]) == "yes" ? r.viewed : 0u);
			EXPECT_EQ(c.gui().playing_team(), 0u);
		}
	}
}

TEST_F(play_controller_setup, only_the_exact_placing_key_re_places_the_sides)
{
	// Side 1 likes the grass around the second keep: with "true" it moves
	// there, and side 2, liking nothing, takes the position left.
	for(const char* value : {"true", "yes", "TRUE"}) {
		SCOPED_TRACE(value);
		config lvl = crossing_level();
		lvl["map_data"] = korvane::test::two_keep_map(12, 8);
		lvl["modify_placing"] = value;
		(*lvl.child("side"))["terrain_liked"] = "Gg";
		auto& c = start(lvl);
		// The comparison is exact and minds the case: "yes" and "TRUE" leave both sides on the
		// keeps they had.
		const bool moved = std::string(value) == "true";
		// These are the two keeps of the 12 by 8 map, the west one being side 1's when nothing is
		// moved.
		const map_location west(1, 3);
		const map_location east(8, 3);
		EXPECT_EQ(c.map().starting_position(1), moved ? east : west);
		EXPECT_EQ(c.map().starting_position(2), moved ? west : east);
		// The leaders stand where their sides were placed.
		EXPECT_EQ(c.units().find(c.map().starting_position(1))->second.side(), 1);
	}
}

TEST_F(play_controller_setup, placing_gives_every_position_once_and_keeps_the_old_when_none_is_left)
{
	config lvl = crossing_level();
	auto& c = start(lvl);
	const map_location one = c.map().starting_position(1);
	const map_location two = c.map().starting_position(2);
	// Three sides over two positions, none liking anything: equal scores go in side order.
	config a, b, d;
	config::child_list sides{&a, &b, &d};
	// Sides 1 and 2 use up both positions. Side 3 gets none and keeps its old one, which is
	// invalid because the map never had a third.
	c.place_sides(c.map(), sides);
	EXPECT_EQ(c.map().starting_position(1), one);
	EXPECT_EQ(c.map().starting_position(2), two);
	EXPECT_FALSE(c.map().starting_position(3).valid());
}

TEST_F(play_controller_setup, its_end_restores_what_it_installed_also_nested)
{
	std::vector<team> outer_sides;
	// An empty list is installed first, so the count of 0 at the end shows that this outer list
	// came back.
	side_list_scope outer(outer_sides);
	const config* help_before = help::installed_game_config();
	{
		config lvl = crossing_level();
		lvl["experience_modifier"] = "70";
		auto& c = start(lvl);
		EXPECT_EQ(team::side_count(), 2);
		EXPECT_EQ(unit_map_ref, &c.units());
		EXPECT_EQ(game_display::instance(), &c.gui());
		EXPECT_EQ(help::installed_game_config(), &game_cfg());
		EXPECT_NE(sound_hooks::installed_player(), nullptr);
		EXPECT_EQ(unit_type::experience_modifier(), 70);
		{
			// A second controller inside the first: its end gives the first's values back.
			config inner_level = crossing_level();
			inner_level["experience_modifier"] = "50";
			game_state inner_state;
			// The inner controller is built directly, since start would put it in the fixture's
			// own controller, and both have to be alive at once.
			auto inner = std::make_unique<korvane::test::headless_controller>(inner_level,
				korvane::test::core_unit_data().data, inner_state, 0, 12, game_cfg(), video, false);
			EXPECT_EQ(unit_type::experience_modifier(), 50);
			EXPECT_EQ(unit_map_ref, &inner->units());
			// Controllers have to end in the reverse order of their building, because each gives
			// back the values it found when it was built.
			inner.reset();
		}
		EXPECT_EQ(unit_type::experience_modifier(), 70);
		EXPECT_EQ(unit_map_ref, &c.units());
		EXPECT_EQ(game_display::instance(), &c.gui());
		EXPECT_EQ(team::side_count(), 2);
		EXPECT_NE(sound_hooks::installed_player(), nullptr);
		// The controller is a member of the fixture, so leaving this block would not end it; the
		// checks below need it gone.
		controller.reset();
	}
	EXPECT_EQ(team::side_count(), 0);
	EXPECT_EQ(unit_map_ref, nullptr);
	EXPECT_EQ(game_display::instance(), nullptr);
	EXPECT_EQ(help::installed_game_config(), help_before);
	EXPECT_EQ(sound_hooks::installed_player(), nullptr);
	EXPECT_EQ(unit_type::experience_modifier(), 100);
	// The screen must not be left locked either, or whatever is drawn next would not appear.
	EXPECT_FALSE(video.update_locked());
}

TEST_F(play_controller_setup, a_level_that_cannot_be_set_up_leaves_nothing_installed)
{
	config bad_map = crossing_level();
	bad_map["map_data"] = "not a map";
	// Both levels set a modifier other than 100, so a value left behind would show.
	bad_map["experience_modifier"] = "50";
	config bad_side = crossing_level();
	(*bad_side.get_children("side")[1])["x"] = "99";
	(*bad_side.get_children("side")[1])["y"] = "99";
	bad_side["experience_modifier"] = "50";
	for(const config* lvl : {&bad_map, &bad_side}) {
		// C++ does not run the destructor of an object whose constructor throws. Only its finished
		// members can undo what was installed so far, and the checks below depend on that.
		EXPECT_ANY_THROW(start(*lvl));
		EXPECT_EQ(team::side_count(), 0);
		EXPECT_EQ(unit_map_ref, nullptr);
		EXPECT_EQ(game_display::instance(), nullptr);
		EXPECT_EQ(unit_type::experience_modifier(), 100);
		EXPECT_EQ(loadscreen::global_loadscreen, nullptr);
	}
}

TEST_F(play_controller_setup, builds_and_destructions_repeat)
{
	// Under the sanitizer build the leak check runs over all of them.
	for(int i = 0; i < 100; ++i) {
		start(crossing_level());
		// Each controller ends before the next is built, so the passes never nest and a pointer
		// left by one would not be hidden by another.
		controller.reset();
	}
	EXPECT_EQ(game_display::instance(), nullptr);
}

} // namespace
