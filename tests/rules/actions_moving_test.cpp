/*
 * Checks move_unit from several sides: how far a unit gets along a route, what stops it, and what
 * it leaves behind in undo stack, replay, events, fog and on-screen messages; unit_can_move is
 * checked at the end. The tests build a small board, place units, walk a route and compare. The
 * return value counts the hexes of the route that were walked, the starting hex included, and is 0
 * when the unit never left. Event and animation recorders are not passed to move_unit, so they
 * must be alive before it is called.
 */
#include "rules/actions.hpp"

#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "support/path_scenario.hpp"
#include "support/recording_animator.hpp"
#include "support/recording_display.hpp"
#include "support/recording_events.hpp"

#include <gtest/gtest.h>

namespace {

using korvane::test::path_scenario;
using korvane::test::recording_animator;
using korvane::test::recording_display;
using korvane::test::recording_events;
typedef map_location loc;

// Both ends are included: row(1, 0, 4) gives the five hexes 0,1 to 4,1, which is a walk of four
// steps.
std::vector<loc> row(int y, int from, int to)
{
	std::vector<loc> out;
	for(int x = from; x <= to; ++x) {
		out.emplace_back(x, y);
	}
	return out;
}

const char* fog_sides = "[side]\nside=1\nfog=yes\n[/side]\n[side]\nside=2\n[/side]\n";

struct walk_case
{
	const char* name;
	const char* mover;
	const char* enemy; // at (3,0), or none
	// Counts the starting hex, so 3 means two steps taken.
	std::size_t expected;
	int moves_after;
};

TEST(move_unit, zones_of_control_skirmishers_and_moves_run_out)
{
	// A spearhand starts with 5 moves: four free steps leave 1. The enemy on 3,0 touches 2,1, so
	// its zone of control stops the spearhand there after two steps and takes the remaining 3
	// moves. The skirmisher walks on through the same zone.
	const walk_case cases[] = {
		{"free walk", "Vell Spearhand", nullptr, 5, 1},
		{"zone of control ends the move on the hex", "Vell Spearhand", "Ysk Hollow", 3, 0},
		{"a skirmisher pays the normal cost", "Vell Outrider", "Ysk Hollow", 5, 4},
		{"level 0 holds no zone", "Vell Spearhand", "Ysk Husk", 5, 1},
	};
	for(const walk_case& c : cases) {
		recording_events events;
		recording_animator animator;
		path_scenario s(korvane::test::plain_board_text(8, 3));
		s.place(c.mover, 1, loc(0, 1));
		if(c.enemy != nullptr) {
			s.place(c.enemy, 2, loc(3, 0));
		}
		undo_stack undos;
		loc next;
		const std::size_t walked =
			move_unit(nullptr, *s.map, s.units, s.teams, row(1, 0, 4), nullptr, &undos, &next, false, true);
		EXPECT_EQ(walked, c.expected) << c.name;
		// The route starts at x = 0, so the last hex reached is one less than the count: 3 hexes
		// end on x = 2.
		const loc end(static_cast<int>(c.expected) - 1, 1);
		ASSERT_NE(s.units.find(end), s.units.end()) << c.name;
		EXPECT_EQ(s.units.find(end)->second.movement_left(), c.moves_after) << c.name;
		EXPECT_EQ(next, end) << c.name;
		ASSERT_EQ(animator.moves.size(), 1u) << c.name;
		EXPECT_EQ(animator.moves[0].size(), c.expected) << c.name;
		ASSERT_EQ(undos.size(), 1u) << c.name;
		// The undo entry holds the hexes really walked, not the route that was asked for.
		EXPECT_EQ(undos[0].steps, row(1, 0, end.x)) << c.name;
		EXPECT_EQ(undos[0].recall_index, -1) << c.name;
		// Stopped short: the rest of the route is the unit's goto target.
		EXPECT_EQ(s.units.find(end)->second.get_goto(), c.expected < 5 ? loc(4, 1) : map_location::null_location)
			<< c.name;
		ASSERT_EQ(events.raised.size(), 1u) << c.name;
		EXPECT_EQ(events.raised[0].name, "moveto") << c.name;
		EXPECT_EQ(static_cast<const loc&>(events.raised[0].loc1), end) << c.name;
	}
}

TEST(move_unit, nothing_happens_when_the_first_step_fails)
{
	recording_events events;
	recording_animator animator;
	path_scenario s(korvane::test::board_text({{"Gg", "Mm", "Gg", "Gg"}, {"Gg", "Gg", "Gg", "Gg"}}));
	s.place("Vell Spearhand", 1, loc(0, 0), "moves=2");
	s.place("Ysk Husk", 2, loc(1, 1));
	s.place("Vell Spearhand", 1, loc(3, 1));
	undo_stack undos;
	replay rec;
	// The order matters for the goto check below, which expects the target of the last route
	// tried.
	const std::vector<std::vector<loc>> routes = {
		{loc(0, 0)},            // one hex
		{loc(0, 0), loc(1, 0)}, // mountain costs more than 2
		{loc(0, 0), loc(1, 1)}, // an enemy
		{loc(0, 0), loc(3, 1)}, // an occupied teleport exit
	};
	for(const auto& route : routes) {
		EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, route, &rec, &undos), 0u) << route.size();
	}
	EXPECT_NE(s.units.find(loc(0, 0)), s.units.end());
	// A refused route still leaves its last hex as the goto target, although the unit has not
	// moved.
	EXPECT_EQ(s.units.find(loc(0, 0))->second.get_goto(), loc(3, 1));
	EXPECT_TRUE(animator.moves.empty());
	EXPECT_TRUE(events.raised.empty());
	EXPECT_TRUE(undos.empty());
	// Failed attempts must not reach the replay either, or playing it back would hold moves that
	// never took place.
	EXPECT_TRUE(rec.is_empty());

	// Nothing walked, nothing said; one hex walked first, and the failure is told.
	recording_display disp;
	EXPECT_EQ(move_unit(&disp, *s.map, s.units, s.teams, {loc(0, 0), loc(3, 1)}, &rec, &undos), 0u);
	EXPECT_TRUE(disp.announced.empty());
	// The step to 0,1 succeeds, then the jump to the occupied 3,1 fails: two hexes are walked, and
	// the player is told why the unit stopped.
	EXPECT_EQ(move_unit(&disp, *s.map, s.units, s.teams, {loc(0, 0), loc(0, 1), loc(3, 1)}, &rec, &undos), 2u);
	ASSERT_EQ(disp.announced.size(), 1u);
	EXPECT_EQ(disp.announced[0].text, "Failed teleport! Exit not empty");
	EXPECT_EQ(disp.announced[0].rgb, 0xff0000u);
}

TEST(move_unit, records_the_move_disables_commands_and_gives_back_hexes_before_a_friend)
{
	recording_events events;
	path_scenario s(korvane::test::plain_board_text(8, 3));
	s.place("Vell Spearhand", 1, loc(0, 1));
	s.place("Vell Spearhand", 1, loc(3, 1));
	int disabled_during = 0;
	// The count is read while the event is being handled, the only time it should be 1; after the
	// move it has to be back at 0.
	events.on_pump = [&](const recording_events::event&) { disabled_during = commands_disabled(); };
	replay rec;
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, row(1, 0, 3), &rec, nullptr), 3u);
	EXPECT_EQ(disabled_during, 1);
	EXPECT_EQ(commands_disabled(), 0);
	// Walked through nothing: the friend on the last hex sends it back one hex, which it regains.
	EXPECT_EQ(s.units.find(loc(2, 1))->second.movement_left(), 3);
	ASSERT_EQ(rec.command_count(), 1u);
	const config* move = rec.command_list()[0]->child("move");
	ASSERT_NE(move, nullptr);
	// Recorded coordinates start at 1. The destination "3" is hex 2,1, where the unit really
	// ended; the planned hex 3,1 would have been written as "4".
	EXPECT_EQ((*move->child("source"))["x"].str(), "1");
	EXPECT_EQ((*move->child("destination"))["x"].str(), "3");
	// Walking through a friend on the way.
	s.units.find(loc(3, 1))->second.set_movement(5);
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, row(1, 3, 5), &rec, nullptr), 3u);
}

TEST(move_unit, capture_sets_moves_to_zero_and_makes_an_undo_entry)
{
	recording_events events;
	path_scenario s(korvane::test::board_text({{"Gg", "Gg", "Gg^Vh", "Gg"}}),
		"[side]\nside=1\n[/side]\n[side]\nside=2\n[/side]\n");
	s.place("Vell Spearhand", 1, loc(0, 0), "canrecruit=yes");
	s.teams[1].get_village(loc(2, 0));
	// Drops whatever giving the village to side 2 has raised, so that the count below covers the
	// walk alone.
	events.raised.clear();
	undo_stack undos;
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, row(0, 0, 2), nullptr, &undos), 3u);
	// Two steps alone would have left 3 of 5 moves; the capture takes the rest.
	EXPECT_EQ(s.units.find(loc(2, 0))->second.movement_left(), 0);
	EXPECT_TRUE(s.teams[0].owns_village(loc(2, 0)));
	EXPECT_FALSE(s.teams[1].owns_village(loc(2, 0)));
	ASSERT_EQ(undos.size(), 1u);
	// The former owner is stored as an index counted from 0, so 1 stands for side 2.
	EXPECT_EQ(undos[0].village_owner_before, 1);
	EXPECT_EQ(undos[0].time_bonus, 1);
	EXPECT_EQ(undos[0].moves_at_start, 5);
	EXPECT_EQ(s.teams[0].action_bonus_count(), 1);
	ASSERT_EQ(events.raised.size(), 2u);
	EXPECT_EQ(events.raised[0].name, "capture");
	EXPECT_EQ(events.raised[1].name, "moveto");

	// Own village: no capture, moves kept.
	s.units.find(loc(2, 0))->second.set_movement(5);
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, {loc(2, 0), loc(3, 0)}, nullptr, &undos), 2u);
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, {loc(3, 0), loc(2, 0)}, nullptr, &undos), 2u);
	EXPECT_EQ(s.units.find(loc(2, 0))->second.movement_left(), 3);
	ASSERT_EQ(undos.size(), 3u);
	// Index 0 is the mover's own side: the village was already held, so there is no capture and no
	// bonus. The two steps out and back bring 5 moves down to 3.
	EXPECT_EQ(undos[2].village_owner_before, 0);
	EXPECT_EQ(undos[2].time_bonus, 0);

	// A handler that runs makes the move final: the stack is applied and emptied.
	events.pump_result = true;
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, {loc(2, 0), loc(3, 0)}, nullptr, &undos), 2u);
	EXPECT_TRUE(undos.empty());
}

TEST(move_unit, ambush_stops_the_unit_and_ends_undo)
{
	recording_events events;
	path_scenario s(
		korvane::test::board_text({{"Gg", "Gg", "Gg", "Gg^Ff", "Gg", "Gg"}, {"Gg", "Gg", "Gg", "Gg", "Gg", "Gg"}}),
		fog_sides);
	s.place("Vell Spearhand", 1, loc(0, 1));
	s.place("Vell Slinger", 2, loc(3, 0), "[status]\nhides=yes\n[/status]");
	recalculate_fog(*s.map, s.units, s.teams, 0);
	undo_stack undos;
	// An entry put in beforehand makes the later check meaningful: an empty stack then shows that
	// the ambush cleared it, not just that nothing was added.
	undos.push_back(
		undo_entry({loc(5, 1), loc(5, 0)}, 5, -1, map_location::null_location, -2, s.units.find(loc(0, 1))->second));
	recording_display disp;
	// The hidden unit on 3,0 touches 2,1, so the walk ends on its third hex with all moves gone.
	// The goto target and the interrupted move are both empty as well, so nothing is left to
	// resume.
	EXPECT_EQ(move_unit(&disp, *s.map, s.units, s.teams, row(1, 0, 5), nullptr, &undos), 3u);
	const unit& u = s.units.find(loc(2, 1))->second;
	EXPECT_EQ(u.movement_left(), 0);
	EXPECT_EQ(u.get_goto(), map_location::null_location);
	EXPECT_EQ(u.get_interrupted_move(), map_location::null_location);
	EXPECT_TRUE(undos.empty());
	ASSERT_EQ(disp.announced.size(), 1u);
	EXPECT_EQ(disp.announced[0].text, "Ambushed!");
	EXPECT_EQ(disp.announced[0].rgb, 0xff0000u);
	EXPECT_GE(disp.minimap_recalculations, 1);
}

struct sighting_case
{
	const char* name;
	std::vector<std::pair<int, loc>> others; // side, hex
	bool continue_move;
	// The key is named in the message only when it is not empty.
	std::string key;
	std::size_t expected_walk;
	std::string message;
	std::uint32_t rgb;
};

TEST(move_unit, sighting_stops_the_move_and_tells_who_came_into_view)
{
	// A spearhand sees six hexes along a row of grass. From 0,1 that reaches x = 6, so a unit at x
	// = 8 first comes into view from x = 2, the third hex. Colours follow the mix: red for
	// enemies, green for friends, grey for both.
	const sighting_case cases[] = {
		{"one enemy", {{2, loc(8, 1)}}, false, "", 3, "Enemy unit sighted!", 0xff0000},
		{"two enemies and the key", {{2, loc(8, 1)}, {2, loc(8, 2)}}, false, "c", 3,
			"2 enemy units sighted!\n(press c to keep moving)", 0xff0000},
		{"one friend", {{3, loc(8, 1)}}, false, "", 3, "Friendly unit sighted", 0x00ff00},
		{"friends and enemies", {{3, loc(8, 1)}, {2, loc(8, 2)}, {2, loc(8, 0)}}, false, "", 3,
			"Units sighted! (1 friendly, 2 enemy)", 0xdddddd},
		{"continue walks on, silent", {{2, loc(9, 2)}}, true, "", 6, "", 0},
	};
	for(const sighting_case& c : cases) {
		recording_events events;
		path_scenario s(korvane::test::plain_board_text(12, 3),
			"[side]\nside=1\nfog=yes\nteam_name=a\n[/side]\n[side]\nside=2\nteam_name=b\n[/side]\n"
			"[side]\nside=3\nteam_name=a\n[/side]\n");
		s.place("Vell Spearhand", 1, loc(0, 1), "moves=3");
		for(const auto& o : c.others) {
			s.place("Ysk Husk", o.first, o.second);
		}
		// Five moves pay for all five steps, so a shorter walk can only come from the sighting.
		s.units.find(loc(0, 1))->second.set_movement(5);
		recalculate_fog(*s.map, s.units, s.teams, 0);
		recording_display disp;
		disp.continue_key = c.key;
		EXPECT_EQ(
			move_unit(&disp, *s.map, s.units, s.teams, row(1, 0, 5), nullptr, nullptr, nullptr, c.continue_move, true),
			c.expected_walk)
			<< c.name;
		if(c.message.empty()) {
			EXPECT_TRUE(disp.announced.empty()) << c.name;
		} else {
			ASSERT_EQ(disp.announced.size(), 1u) << c.name;
			EXPECT_EQ(disp.announced[0].text, c.message) << c.name;
			EXPECT_EQ(disp.announced[0].rgb, c.rgb) << c.name;
			const loc end(static_cast<int>(c.expected_walk) - 1, 1);
			// After a sighting the unit remembers the end of its route, so the move can be taken
			// up again; an ambush leaves no such target.
			EXPECT_EQ(s.units.find(end)->second.get_interrupted_move(), loc(5, 1)) << c.name;
		}
		std::size_t sightings = 0;
		for(const auto& e : events.raised) {
			sightings += e.name == "sighted";
		}
		// Each unit that comes into view raises its own event, also when the move continues
		// without a message.
		EXPECT_EQ(sightings, c.others.size()) << c.name;
	}
}

TEST(move_unit, a_unit_an_ally_showed_before_the_walk_is_no_sighting)
{
	// Side 3 sees the enemy at 8,1 and the hexes around its own unit; when it
	// shares its view, side 1 saw them before it walked, though its own fog
	// covered them: the walk that clears them there sights nobody.
	for(const bool shared : {true, false}) {
		SCOPED_TRACE(shared ? "the view shared" : "the view kept");
		recording_events events;
		path_scenario s(korvane::test::plain_board_text(12, 3),
			std::string("[side]\nside=1\nfog=yes\nteam_name=a\n[/side]\n[side]\nside=2\nteam_name=b\n[/side]\n"
						"[side]\nside=3\nfog=yes\nteam_name=a\nshare_view=")
				+ (shared ? "yes" : "no") + "\n[/side]\n");
		s.place("Vell Spearhand", 1, loc(0, 1));
		s.units.find(loc(0, 1))->second.set_movement(5);
		s.place("Ysk Husk", 2, loc(8, 1));
		s.place("Vell Spearhand", 3, loc(10, 1));
		// Side 3's view is worked out first, because what side 1 sees through its ally depends on
		// it.
		recalculate_fog(*s.map, s.units, s.teams, 2);
		recalculate_fog(*s.map, s.units, s.teams, 0);
		EXPECT_EQ(s.teams[0].fogged(loc(8, 1)), !shared);
		EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, row(1, 0, 5), nullptr, nullptr), shared ? 6u : 3u);
		std::size_t sightings = 0;
		for(const auto& e : events.raised) {
			sightings += e.name == "sighted";
		}
		// With the view kept, the walk ends on x = 2, from where sight reaches x = 8. The ally on
		// x = 10 is still out of view, so the enemy is the one sighting.
		EXPECT_EQ(sightings, shared ? 0u : 1u);
	}
}

TEST(move_unit, an_unowned_village_passed_clears_nothing_from_itself)
{
	recording_events events;
	std::vector<std::string> cells(14, "Gg");
	cells[6] = "Gg^Vh";
	path_scenario s(korvane::test::board_text({cells}), fog_sides);
	// Fog is not recalculated here, so the cleared hexes come from the walk alone. A view from the
	// start at x = 7 would reach beyond x = 12 and spoil the check.
	s.place("Vell Spearhand", 1, loc(7, 0), "moves=2");
	// From the village a spearhand would see x = 12; from the hex after it only up to x = 11.
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, {loc(7, 0), loc(6, 0), loc(5, 0)}, nullptr, nullptr), 3u);
	EXPECT_FALSE(s.teams[0].fogged(loc(11, 0)));
	EXPECT_TRUE(s.teams[0].fogged(loc(12, 0)));
	// As the destination it clears.
	s.units.find(loc(5, 0))->second.set_movement(2);
	EXPECT_EQ(move_unit(nullptr, *s.map, s.units, s.teams, {loc(5, 0), loc(6, 0)}, nullptr, nullptr), 2u);
	EXPECT_FALSE(s.teams[0].fogged(loc(12, 0)));
}

struct can_move_case
{
	const char* name;
	int moves;
	int attacks;
	bool enemy_adjacent;
	bool stoned;
	bool has_goto;
	bool expected;
};

TEST(unit_can_move, moves_attacks_goto_and_neighbours)
{
	// Attacks count only with an enemy beside the unit. A goto target makes a unit that has
	// already spent moves count as done, 3 of 5 left, but not one with its full 5. Being stoned
	// overrules moves and attacks alike.
	const can_move_case cases[] = {
		{"full moves", 5, 1, false, false, false, true},
		{"no moves, no attacks, enemy beside", 0, 0, true, false, false, false},
		{"no moves, attacks, enemy beside", 0, 1, true, false, false, true},
		{"no moves, attacks, nobody beside", 0, 1, false, false, false, false},
		{"moved with a goto target", 3, 1, false, false, true, false},
		{"full moves with a goto target", 5, 1, false, false, true, true},
		{"stoned", 5, 1, true, true, false, false},
	};
	for(const can_move_case& c : cases) {
		path_scenario s(korvane::test::board_text({{"Gg", "Mm", "Gg"}, {"Mm", "Mm", "Mm"}}));
		unit& u = s.place("Vell Spearhand", 1, loc(1, 0));
		u.set_movement(c.moves);
		u.set_attacks(c.attacks);
		if(c.stoned) {
			u.set_state("stoned", "yes");
		}
		if(c.has_goto) {
			u.set_goto(loc(2, 1));
		}
		if(c.enemy_adjacent) {
			s.place("Ysk Husk", 2, loc(0, 0));
		}
		EXPECT_EQ(unit_can_move(loc(1, 0), s.units, *s.map, s.teams), c.expected) << c.name;
	}
}

} // namespace
