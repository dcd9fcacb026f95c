// One move, whoever makes it: the same move made with the mouse on the
// headless play screen, by a computer player's checked move and by undo
// then redo raises the same events in the same order and ends in the same
// state, and the stream each recorded, replayed on a second board, ends
// there too: units, checksums, gold, villages, fog and variables.

#include "ai/sample_ai.hpp"
#include "commands/menu_handler.hpp"
#include "map/map.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "sides/team.hpp"
#include "support/board_state.hpp"
#include "support/command_play.hpp"
#include "support/kvl_text.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::command_level;
using korvane::test::command_unit_data;
using korvane::test::placed_unit;

const map_location village_hex(5, 3);

/**
 * Handlers that change gold and variables: each sighting gives side 1 gold
 * and is logged with what "moveto" had written by then; "moveto" writes
 * where the unit arrived and may be undone. No move raises "enter_hex": its
 * handler would take gold away.
 */
const char* const handlers = R"([event]
name=sighted
first_time_only=no
[gold]
side=1
amount=7
[/gold]
[set_variable]
name=events
value="$events|sighted $x1,$y1 from $x2,$y2 after '$moved_to'"
[/set_variable]
[/event]
[event]
name=moveto
first_time_only=no
[allow_undo]
[/allow_undo]
[set_variable]
name=moved_to
value=$x1,$y1
[/set_variable]
[/event]
[event]
name=capture
first_time_only=no
[gold]
side=1
amount=3
[/gold]
[/event]
[event]
name=enter_hex
first_time_only=no
[gold]
side=1
amount=-1000
[/gold]
[/event]
)";

struct move_row
{
	const char* name;
	std::vector<placed_unit> units;
	map_location from;
	/** Where the player clicks; a computer player asks for end (its moves go no further than a turn). */
	map_location target;
	map_location end;
	int moves_left;
	/** Side 2's unit at this hex hides everywhere until an enemy stands next to it. */
	map_location hidden;
	/** The mover plays under fog. */
	bool fog;
	bool undoable;
	/** The "events" variable afterwards. */
	const char* events;
	/** The mover delays its shroud updates: its walks clear nothing and sight nobody until the update. */
	bool delayed = false;
	/**
	 * The computer player's search takes the player's route (the one
	 * shortest way): its move ends in the same state as the player's.
	 */
	bool one_route = true;
	/** The side that moves (and, when fog is asked, plays under it); side 1's are its enemies. */
	int side = 1;
	/** "Update shroud now" follows the move: the walks that cleared nothing clear and sight now. */
	bool update = false;
	/** The mover's moves at the start, when not all of its movement. */
	int moves = -1;
	/** A handler added to the table's. */
	const char* handler = "";
};

/**
 * A "moveto" handler that allows undo and gives gold: undo would keep the
 * gold and redo give it again, so the move is final.
 */
const char* const gold_on_arrival = "[event]\nname=moveto\nfirst_time_only=no\n[allow_undo]\n[/allow_undo]\n"
									"[gold]\nside=1\namount=5\n[/gold]\n[/event]\n";

// No hex: built here, not copied from map_location::null_location, which another file initializes.
const map_location nowhere;

// An 8 by 12 grass map with a village. Side 1's Fixture Blade has 5 moves
// and, under fog, sees a hex beyond them; a move that clears fog is final.
// The first rows walk straight along a column, the one shortest route; the
// later ones cross columns, where many routes are as short and the walk
// (fog cleared, units sighted, ambushes) depends on the one taken.
const move_row rows[] = {
	{"a plain move", {{"Fixture Blade", 1, {3, 4}}}, {3, 4}, {3, 2}, {3, 2}, 3, nowhere, false, true, ""},
	{"into an enemy's zone of control", {{"Fixture Blade", 1, {3, 0}}, {"Fixture Target", 2, {3, 4}}}, {3, 0}, {3, 3},
		{3, 3}, 0, nowhere, true, false, ""},
	{"ambushed by a hidden unit", {{"Fixture Blade", 1, {3, 0}}, {"Fixture Target", 2, {3, 4}}}, {3, 0}, {3, 6}, {3, 3},
		0, {3, 4}, true, false, ""},
	{"sighting an enemy under fog", {{"Fixture Blade", 1, {3, 0}}, {"Fixture Target", 2, {3, 10}}}, {3, 0}, {3, 5},
		{3, 4}, 1, nowhere, true, false, "sighted 4,11 from 4,5 after ''"},
	{"capturing a village", {{"Fixture Blade", 1, {5, 0}}}, {5, 0}, village_hex, village_hex, 0, nowhere, true, false,
		""},
	{"a route of two turns cut where the moves end", {{"Fixture Blade", 1, {3, 0}}}, {3, 0}, {3, 7}, {3, 5}, 0, nowhere,
		true, false, ""},
	{"a diagonal of many shortest routes under fog", {{"Fixture Blade", 1, {1, 1}}}, {1, 1}, {4, 4}, {4, 4}, 1, nowhere,
		true, false, "", false, false},
	{"a hex in a zone of control reached by a detour", {{"Fixture Blade", 1, {1, 0}}, {"Fixture Target", 2, {4, 4}}},
		{1, 0}, {3, 3}, {3, 3}, 0, nowhere, true, false, "", false, false},
	{"a hidden unit beside some of the shortest routes", {{"Fixture Blade", 1, {1, 1}}, {"Fixture Target", 2, {3, 2}}},
		{1, 1}, {4, 4}, {2, 2}, 0, {3, 2}, true, false, "", false, false},
	{"a fogged enemy seen from some of the shortest routes",
		{{"Fixture Blade", 1, {1, 1}}, {"Fixture Target", 2, {7, 6}}}, {1, 1}, {5, 3}, {3, 2}, 3, nowhere, true, false,
		"sighted 8,7 from 4,3 after ''", false, false},
	{"a diagonal with delayed shroud updates", {{"Fixture Blade", 1, {1, 1}}, {"Fixture Target", 2, {7, 6}}}, {1, 1},
		{5, 4}, {5, 4}, 0, nowhere, true, true, "", true, false},
	{"a route of two turns cut at the turn's end, across columns", {{"Fixture Blade", 1, {1, 0}}}, {1, 0}, {6, 9},
		{4, 4}, 0, nowhere, false, true, "", false, false},
	{"side 2 moving under fog and sighting an enemy", {{"Fixture Blade", 2, {0, 3}}, {"Fixture Target", 1, {7, 1}}},
		{0, 3}, {5, 3}, {1, 2}, 4, nowhere, true, false, "sighted 8,2 from 2,3 after ''", false, false, 2},
	{"delayed shroud updates, then the update sighting an enemy",
		{{"Fixture Blade", 1, {1, 1}}, {"Fixture Target", 2, {7, 6}}}, {1, 1}, {5, 4}, {5, 4}, 0, nowhere, true, true,
		"sighted 8,7 from 6,5 after '6,5'", true, false, 1, true},
	// A walk cut short on the village it was passing looks around from it,
	// as the recorded route, which ends there, does when replayed.
	{"ambushed on a village it was passing, sighting an enemy from it",
		{{"Fixture Blade", 1, {5, 0}}, {"Fixture Target", 2, {5, 4}}, {"Fixture Target", 2, {5, 9}}}, {5, 0}, {5, 6},
		village_hex, 0, {5, 4}, true, false, "sighted 6,10 from 6,4 after ''"},
	{"the moves running out on a village it was passing, sighting an enemy from it",
		{{"Fixture Blade", 1, {5, 0}}, {"Fixture Target", 2, {5, 9}}}, {5, 0}, {5, 8}, village_hex, 0, nowhere, true,
		false, "sighted 6,10 from 6,4 after ''", false, true, 1, false, 3},
	{"a move whose handler allows undo and gives gold", {{"Fixture Blade", 1, {3, 4}}}, {3, 4}, {3, 2}, {3, 2}, 3,
		nowhere, false, false, "", false, true, 1, false, -1, gold_on_arrival},
};

class one_move_test : public korvane::test::command_play
{
protected:
	config row_level(const move_row& row)
	{
		config lvl = command_level(8, 12, row.units);
		lvl["map_data"] = korvane::test::corner_keeps_map(8, 12,
			[](int x, int y) { return map_location(x, y) == village_hex ? "Gg^Vh" : "Gg"; });
		(*lvl.get_children("side")[static_cast<std::size_t>(row.side - 1)])["fog"] = row.fog ? "yes" : "no";
		for(config* u : lvl.get_children("side")[static_cast<std::size_t>(row.side - 1)]->get_children("unit")) {
			if(row.moves >= 0 && map_location::from_config(*u) == row.from) {
				(*u)["moves"] = std::to_string(row.moves);
			}
		}
		if(row.hidden.valid()) {
			for(config* u : lvl.get_children("side")[1]->get_children("unit")) {
				if(map_location::from_config(*u) != row.hidden) {
					continue;
				}
				config more;
				read_kvl_string(more, "[status]\nhides=yes\n[/status]\n[modifications]\n[object]\n[effect]\n"
									  "apply_to=new_ability\n[abilities]\n[hides]\nid=lurk\nalert=Lurker!\n"
									  "[/hides]\n[/abilities]\n[/effect]\n[/object]\n[/modifications]\n");
				u->append(more);
			}
		}
		config events;
		read_kvl_string(events, std::string(handlers) + row.handler);
		lvl.append(events);
		return lvl;
	}

	korvane::test::headless_controller& begin(const config& lvl, bool delayed = false, int side = 1)
	{
		recorder.reset();
		state = initial_state_;
		auto& c = start_commands(lvl);
		c.set_player_number(static_cast<unsigned>(side));
		c.mouse().set_team(side);
		c.teams()[static_cast<std::size_t>(side - 1)].set_auto_shroud_updates(!delayed);
		return c;
	}

	map_location goto_at(const map_location& hex) { return unit_at(hex).get_goto(); }

	/** What every way of making the move must leave behind. */
	std::string state_text()
	{
		return korvane::test::board_state_text(controller->units(), controller->teams(), controller->map(),
			state.get_variables());
	}

	/**
	 * The states after replaying what the recorder holds on second boards
	 * started from @a lvl for @a side: shown, skipping, and as a turn received
	 * from the network (the mover's side played elsewhere), which must refuse
	 * none of it. @a no_goto: the mover's units are left with no standing
	 * order, and so is every unit there.
	 */
	std::vector<std::string> replayed(const config& lvl, int side = 1, bool no_goto = false)
	{
		const config commands = recorder.get_commands();
		std::vector<std::string> states;
		for(const int way : {0, 1, 2}) {
			begin(lvl, false, side);
			if(way == 2) {
				controller->teams()[static_cast<std::size_t>(side - 1)].set_controller(team::team_info::NETWORK);
			}
			replay stream(commands);
			stream.set_skip(way == 1);
			do_replay(&gui().engine_interface(), controller->map(), command_unit_data().data, controller->units(),
				controller->teams(), side, controller->status(), state, &stream, way == 2);
			EXPECT_EQ(stream.command_count(), replay(commands).command_count()) << "refused from a peer";
			for(auto it = controller->units().begin(); no_goto && it != controller->units().end(); ++it) {
				EXPECT_EQ(it->second.get_goto(), map_location::null_location) << "the standing order after way " << way;
			}
			states.push_back(state_text());
		}
		return states;
	}

	static std::vector<std::string> thrice(const std::string& state) { return {state, state, state}; }

	static int moves_recorded()
	{
		int n = 0;
		for(const config* c : recorder.command_list()) {
			n += c->child("move") != nullptr ? 1 : 0;
		}
		return n;
	}

	void mouse_move(const move_row& row)
	{
		click(row.from);
		click(row.target);
	}

	game_state initial_state_;
};

TEST_F(one_move_test, every_way_of_making_a_move_raises_the_same_events_and_replays_to_the_same_state)
{
	initial_state_ = state;
	for(const move_row& row : rows) {
		SCOPED_TRACE(row.name);
		const config lvl = row_level(row);
		const int side = row.side;
		const auto then_update = [&row, side](korvane::test::headless_controller& h) {
			if(row.update) {
				h.menu().update_shroud_now(side);
				EXPECT_TRUE(h.undos().empty()) << "the update makes the moves final";
			}
		};

		// With the mouse.
		auto& c = begin(lvl, row.delayed, side);
		mouse_move(row);
		ASSERT_EQ(c.units().count(row.end), 1u) << state_text();
		EXPECT_EQ(unit_at(row.end).movement_left(), row.moves_left);
		EXPECT_EQ(c.undos().size(), row.undoable ? 1u : 0u);
		then_update(c);
		EXPECT_EQ(state.get_variable_const("moved_to").str(),
			std::to_string(row.end.x + 1) + "," + std::to_string(row.end.y + 1));
		EXPECT_EQ(state.get_variable_const("events").str(), row.events);
		ASSERT_EQ(moves_recorded(), 1) << korvane::test::kvl_string(recorder.get_commands());
		const std::string by_mouse = state_text();
		const map_location goal = goto_at(row.end);
		if(row.target != row.end && !row.hidden.valid() && *row.events == '\0') {
			EXPECT_EQ(goal, row.target) << "a route cut where the moves end leaves its goal as a standing order";
		}
		EXPECT_EQ(replayed(lvl, side, goal == map_location::null_location), thrice(by_mouse))
			<< "the mouse's move replayed";

		// By the menu's goto, along the route the mouse takes.
		{
			auto& gc = begin(lvl, row.delayed, side);
			EXPECT_EQ(gc.menu().move_unit_to_loc(gc.units().find(row.from), row.target, false, side, gc.mouse()),
				row.end);
			then_update(gc);
			EXPECT_EQ(state_text(), by_mouse) << "the goto's move";
			EXPECT_EQ(goto_at(row.end), goal);
			EXPECT_EQ(replayed(lvl, side), thrice(by_mouse)) << "the goto's move replayed";
		}

		// By a computer player's checked move.
		{
			auto& ac = begin(lvl, false, side);
			ai2 ai(ai_interface::info(&gui().engine_interface(), ac.map(), command_unit_data().data, ac.units(),
				ac.teams(), side, ac.status(), nullptr, state));
			ai_interface::possible_moves moves;
			ai_interface::move_map srcdst;
			ai_interface::move_map dstsrc;
			ai.calculate_possible_moves(moves, srcdst, dstsrc, false);
			const map_location asked =
				row.target == row.end || moves[row.from].routes.count(row.target) != 0 ? row.target : row.end;
			// A computer player clears as it walks, whatever a player's setting.
			const map_location ai_end = ai.move_unit(row.from, asked, moves);
			if(!row.delayed) {
				EXPECT_EQ(ai_end, row.end);
			}
			then_update(ac);
			const std::string by_ai = state_text();
			if(row.one_route) {
				EXPECT_EQ(by_ai, by_mouse) << "the computer player's move";
			}
			EXPECT_EQ(replayed(lvl, side), thrice(by_ai)) << "the computer player's move replayed";
		}

		// Undone and made again.
		{
			auto& uc = begin(lvl, row.delayed, side);
			mouse_move(row);
			uc.menu().undo(side);
			if(row.undoable) {
				EXPECT_EQ(uc.units().count(row.from), 1u);
				EXPECT_EQ(moves_recorded(), 0);
			}
			uc.menu().redo(side);
			EXPECT_TRUE(uc.redos().empty());
			EXPECT_EQ(uc.undos().size(), row.undoable ? 1u : 0u);
			then_update(uc);
			EXPECT_EQ(state_text(), by_mouse) << "undone and redone";
			EXPECT_EQ(goto_at(row.end), goal) << "undone and redone";
			EXPECT_EQ(replayed(lvl, side), thrice(by_mouse)) << "undone and redone, replayed";
		}
	}
}

struct recruit_row
{
	const char* name;
	/** A handler of the recruit's events, or none. */
	const char* handler;
	bool undoable;
	/** Side 1 plays under fog; a recruit that uncovers a hex is final. */
	bool fog = false;
	/** Side 1 delays its shroud updates: its recruit uncovers nothing until the update. */
	bool delayed = false;
};

// What a recruit's handler did cannot be taken back: such a recruit is final,
// and so is one whose handler allows undo but gives gold, which undo would
// keep and redo give again.
const recruit_row recruit_rows[] = {
	{"a recruit without handlers", "", true},
	{"a recruit whose handler gives gold",
		"[event]\nname=recruit\nfirst_time_only=no\n[gold]\nside=1\namount=5\n"
		"[/gold]\n[/event]\n",
		false},
	{"a prerecruit handler that sets a variable",
		"[event]\nname=prerecruit\nfirst_time_only=no\n[set_variable]\n"
		"name=recruited\nvalue=$x1,$y1\n[/set_variable]\n[/event]\n",
		false},
	{"a recruit whose handler allows undo and gives gold",
		"[event]\nname=recruit\nfirst_time_only=no\n[allow_undo]\n[/allow_undo]\n[gold]\nside=1\namount=5\n"
		"[/gold]\n[/event]\n",
		false},
	{"a recruit under fog", "", false, true},
	{"a recruit under fog with delayed shroud updates", "", true, true, true},
};

TEST_F(one_move_test, a_recruit_whose_handlers_ran_is_final_and_undo_reverses_exactly_the_others)
{
	initial_state_ = state;
	for(const recruit_row& row : recruit_rows) {
		SCOPED_TRACE(row.name);
		config lvl = command_level(8, 12, {});
		lvl["map_data"] = korvane::test::corner_keeps_map(8, 12,
			[](int x, int y) { return x + y == 1 && x >= 0 && y >= 0 ? "Ch" : "Gg"; });
		(*lvl.child("side"))["recruit"] = "Fixture Pikeman";
		(*lvl.child("side"))["fog"] = row.fog ? "yes" : "no";
		config events;
		read_kvl_string(events, row.handler);
		lvl.append(events);
		const auto recruit = [](korvane::test::headless_controller& c) {
			c.menu().recruit_by_name("Fixture Pikeman", 1, map_location(1, 0));
		};

		auto& c = begin(lvl, row.delayed);
		const std::string before = state_text();
		recruit(c);
		const std::string recruited = state_text();
		ASSERT_NE(recruited, before);
		EXPECT_EQ(c.undos().size(), row.undoable ? 1u : 0u);
		EXPECT_EQ(replayed(lvl), thrice(recruited));

		// Undone: back to the start, or nothing happens to a final recruit.
		auto& uc = begin(lvl, row.delayed);
		recruit(uc);
		uc.menu().undo(1);
		EXPECT_EQ(state_text(), row.undoable ? before : recruited) << "undone";
		EXPECT_EQ(replayed(lvl), thrice(row.undoable ? before : recruited)) << "undone, replayed";
		auto& rc = begin(lvl, row.delayed);
		recruit(rc);
		rc.menu().undo(1);
		rc.menu().redo(1);
		EXPECT_EQ(state_text(), recruited) << "undone and redone";
		EXPECT_EQ(replayed(lvl), thrice(recruited)) << "undone and redone, replayed";
	}
}

/**
 * One action of a sequence: a move by the menu's goto (hexes 0-based), undo,
 * redo, "go to leader", or the unit at from attacking the one at to with the
 * mouse or as a computer player's attack (its first weapon, the defender's
 * choice).
 */
struct step
{
	enum kind_t
	{
		move,
		undo,
		redo,
		leader,
		update,
		attack,
		computer_attack
	} kind;
	map_location from = nowhere;
	map_location to = nowhere;
};

struct sequence_row
{
	const char* name;
	std::vector<step> steps;
	/** After the step of this index (0-based), the undo stack holds this many moves: what the sequence is about. */
	std::size_t checked_step;
	std::size_t undos_then;
	/** The board's units, when not the blades' board below; both sides then play under fog. */
	std::vector<placed_unit> units = {};
	/** The unit here has 1 hit point, and every strike of the board hits. */
	map_location frail = nowhere;
	/** The "events" variable afterwards. */
	const char* events = "";
};

// A tall board under fog. Side 1's leader sees the top corner, its blade at
// 3,7 the rows around it, its blade at 3,14 down to the enemy at 3,20, six
// hexes away. The first blade's step north uncovers nothing the others do
// not see, and neither does the second's step south: both can be undone.
// Fogging the map again from where the units then stand would hide the
// enemy, which the walk south would sight once more, live only.
const map_location north_blade(3, 7);
const map_location south_blade(3, 14);
const map_location lookout(3, 20);

const sequence_row sequences[] = {
	{"a walk, the undo of another, a walk back",
		{{step::move, south_blade, {3, 13}}, {step::move, north_blade, {3, 8}}, {step::undo},
			{step::move, {3, 13}, {3, 16}}},
		1, 2},
	{"a walk, go to leader, a walk back",
		{{step::move, south_blade, {3, 13}}, {step::leader}, {step::move, {3, 13}, {3, 16}}}, 0, 1},
	{"a walk, the undo and redo of another, a walk back",
		{{step::move, south_blade, {3, 13}}, {step::move, north_blade, {3, 8}}, {step::undo}, {step::redo},
			{step::move, {3, 13}, {3, 16}}},
		1, 2},
	{"two walks, both undone, go to leader, both redone",
		{{step::move, south_blade, {3, 13}}, {step::move, north_blade, {3, 8}}, {step::undo}, {step::undo},
			{step::leader}, {step::redo}, {step::redo}, {step::move, {3, 13}, {3, 16}}},
		1, 2},
	// A fight: the side that lost a unit no longer sees what the unit saw,
	// and after the fight the attacker's side sees what its units see from
	// where they stand, shown, skipping or live.
	{"the attacker falls, then a walk sights the enemy it saw",
		{{step::attack, {3, 14}, {3, 15}}, {step::move, north_blade, {3, 12}}}, 0, 0,
		{{"Fixture Blade", 1, north_blade}, {"Fixture Recruit", 1, {3, 14}}, {"Fixture Target", 2, {3, 15}}}, {3, 14},
		"sighted 4,16 from 4,10 after ''"},
	{"the defender falls: its side no longer sees what it saw",
		{{step::attack, {3, 14}, {3, 15}}, {step::move, north_blade, {3, 12}}}, 0, 0,
		{{"Fixture Blade", 1, north_blade}, {"Fixture Recruit", 1, {3, 14}}, {"Fixture Target", 2, {3, 15}},
			{"Fixture Blade", 2, {3, 19}}},
		{3, 15}},
	{"a walk, a fight both survive, a walk sighting what only the first walk saw",
		{{step::move, south_blade, {3, 19}}, {step::attack, {3, 20}, {3, 21}}, {step::move, {0, 0}, {3, 3}}}, 1, 0,
		{{"Fixture Blade", 1, south_blade}, {"Fixture Target", 2, {3, 9}}, {"Fixture Recruit", 1, {3, 20}},
			{"Fixture Target", 2, {3, 21}}},
		nowhere, "sighted 4,10 from 4,4 after '4,20'"},
	{"a walk, a computer player's fight both survive, a walk sighting what only the first walk saw",
		{{step::move, south_blade, {3, 19}}, {step::computer_attack, {3, 20}, {3, 21}}, {step::move, {0, 0}, {3, 3}}},
		1, 0,
		{{"Fixture Blade", 1, south_blade}, {"Fixture Target", 2, {3, 9}}, {"Fixture Recruit", 1, {3, 20}},
			{"Fixture Target", 2, {3, 21}}},
		nowhere, "sighted 4,10 from 4,4 after '4,20'"},
};

TEST_F(one_move_test, undo_redo_and_go_to_leader_replay_to_the_same_state_under_fog)
{
	initial_state_ = state;
	for(const sequence_row& row : sequences) {
		SCOPED_TRACE(row.name);
		const bool own_board = !row.units.empty();
		config lvl = command_level(8, 24,
			own_board ? row.units
					  : std::vector<placed_unit>{{"Fixture Blade", 1, north_blade}, {"Fixture Blade", 1, south_blade},
						  {"Fixture Target", 2, lookout}});
		for(config* side : lvl.get_children("side")) {
			(*side)["fog"] = side == lvl.child("side") || own_board ? "yes" : "no";
			for(config* u : side->get_children("unit")) {
				if(!row.frail.valid()) {
					continue;
				}
				if(map_location::from_config(*u) == row.frail) {
					(*u)["hitpoints"] = "1";
				}
				config sure;
				read_kvl_string(sure, "[modifications]\n[object]\n[effect]\napply_to=attack\n[set_specials]\n"
									  "[chance_to_hit]\nid=sure\nvalue=100\n[/chance_to_hit]\n[/set_specials]\n"
									  "[/effect]\n[/object]\n[/modifications]\n");
				u->append(sure);
			}
		}
		config events;
		read_kvl_string(events, handlers);
		lvl.append(events);
		auto& c = begin(lvl);
		if(!own_board) {
			ASSERT_FALSE(c.teams()[0].fogged(lookout));
		}
		for(std::size_t i = 0; i < row.steps.size(); ++i) {
			const step& s = row.steps[i];
			switch(s.kind) {
			case step::move:
				ASSERT_EQ(c.units().count(s.from), 1u) << "step " << i;
				c.menu().move_unit_to_loc(c.units().find(s.from), s.to, false, 1, c.mouse());
				break;
			case step::undo:
				c.menu().undo(1);
				break;
			case step::redo:
				c.menu().redo(1);
				break;
			case step::leader:
				c.menu().goto_leader(1);
				break;
			case step::update:
				c.menu().update_shroud_now(1);
				break;
			case step::attack:
				ASSERT_EQ(c.units().count(s.from), 1u) << "step " << i;
				gui().scroll_to_tile(s.from, display::SCROLL_WARP, false);
				gui().draw(true, true);
				click(s.from);
				set_script(press(SDLK_RETURN));
				click(s.to);
				input.set_key(SDLK_RETURN, false);
				ASSERT_EQ(c.units().count(s.from) + c.units().count(s.to), row.frail.valid() ? 1u : 2u) << "step " << i;
				break;
			case step::computer_attack: {
				// The stack goes first, as before a player's fight.
				c.menu().clear_undo_stack(1);
				ai2 ai(ai_interface::info(&gui().engine_interface(), c.map(), command_unit_data().data, c.units(),
					c.teams(), 1, c.status(), nullptr, state));
				ai.attack_enemy(s.from, s.to, 0, -1);
				ASSERT_EQ(unit_at(s.from).attacks_left(), 0) << "step " << i;
				break;
			}
			}
			if(i == row.checked_step) {
				EXPECT_EQ(c.undos().size(), row.undos_then) << "the walks can be undone";
			}
		}
		// What the live game cleared stays cleared: on the blades' board the enemy was seen from the start and is
		// sighted by no walk.
		EXPECT_EQ(state.get_variable_const("events").str(), row.events);
		const std::string live = state_text();
		EXPECT_EQ(replayed(lvl), thrice(live));
	}
}

TEST_F(one_move_test, random_moves_undo_redo_and_go_to_leader_under_fog_replay_to_the_same_state)
{
	// Both sides under fog, side 1's shroud updates at once or delayed, with
	// three blades among enemies that hide or not, every unit wounded; a
	// sighting gives gold. Each game is a random sequence of the menu's
	// goto, undo, redo, "go to leader", "update shroud now" and attacks with
	// the mouse: the events and the state it ends in are those of its
	// stream replayed shown, skipping and as a peer's turn.
	initial_state_ = state;
	std::mt19937 rng(20261229);
	int moves = 0;
	int undos = 0;
	int sightings = 0;
	int fights_fought = 0;
	int deaths = 0;
	for(int game = 0; game < 60; ++game) {
		SCOPED_TRACE("game " + std::to_string(game));
		std::vector<placed_unit> units;
		std::vector<map_location> taken{{0, 0}, {7, 23}};
		std::vector<map_location> hidden;
		for(int i = 0; i < 9; ++i) {
			const map_location at(static_cast<int>(rng() % 8), static_cast<int>(rng() % 24));
			if(std::find(taken.begin(), taken.end(), at) != taken.end()) {
				continue;
			}
			taken.push_back(at);
			const bool own = i < 3;
			units.push_back({own ? "Fixture Blade" : "Fixture Target", own ? 1 : 2, at});
			if(!own && rng() % 3 == 0) {
				hidden.push_back(at);
			}
		}
		config lvl = command_level(8, 24, units);
		// The scenario's own events speak where some walks end: only the table's handlers run.
		lvl.clear_children("event");
		for(config* side : lvl.get_children("side")) {
			(*side)["fog"] = "yes";
			// Wounded, so that fights kill on either side.
			for(config* u : side->get_children("unit")) {
				(*u)["hitpoints"] = std::to_string(1 + rng() % 12);
			}
		}
		for(config* u : lvl.get_children("side")[1]->get_children("unit")) {
			if(std::find(hidden.begin(), hidden.end(), map_location::from_config(*u)) == hidden.end()) {
				continue;
			}
			config more;
			read_kvl_string(more, "[status]\nhides=yes\n[/status]\n[modifications]\n[object]\n[effect]\n"
								  "apply_to=new_ability\n[abilities]\n[hides]\nid=lurk\n[/hides]\n[/abilities]\n"
								  "[/effect]\n[/object]\n[/modifications]\n");
			u->append(more);
		}
		config events;
		read_kvl_string(events, handlers);
		lvl.append(events);
		const bool delayed = rng() % 4 == 0;
		auto& c = begin(lvl, delayed);
		// What was done, for a failure's message.
		std::ostringstream done;
		done << (delayed ? "delayed updates;" : "") << " units at";
		for(const placed_unit& u : units) {
			done << " " << u.loc << (u.side == 1 ? "" : " (enemy)");
		}
		done << ":";
		for(int n = 0; n < 12; ++n) {
			const unsigned action = rng() % 11;
			if(action == 10) {
				// An attack with the mouse on an enemy in sight, from where the unit stands or after a walk.
				std::vector<std::pair<map_location, map_location>> fights;
				for(auto a = c.units().begin(); a != c.units().end(); ++a) {
					for(auto e = c.units().begin(); e != c.units().end(); ++e) {
						if(a->second.side() == 1 && e->second.side() == 2 && a->second.attacks_left() > 0
							&& !c.teams()[0].fogged(e->first)
							&& static_cast<int>(hex_distance(a->first, e->first)) <= a->second.movement_left() + 1) {
							fights.emplace_back(a->first, e->first);
						}
					}
				}
				if(fights.empty()) {
					continue;
				}
				const auto [from, to] = fights[rng() % fights.size()];
				const std::size_t before = recorder.command_list().size();
				const std::size_t standing = c.units().size();
				gui().scroll_to_tile(from, display::SCROLL_WARP, false);
				gui().draw(true, true);
				click(from);
				set_script(press(SDLK_RETURN));
				click(to);
				input.set_key(SDLK_RETURN, false);
				set_script({});
				int fought = 0;
				for(std::size_t i = before; i < recorder.command_list().size(); ++i) {
					fought += recorder.command_list()[i]->child("attack") != nullptr ? 1 : 0;
				}
				const bool died = c.units().size() < standing;
				done << " " << from << "x" << to << (fought != 0 ? "" : "(no fight)") << (died ? "(killed)" : "");
				fights_fought += fought;
				deaths += died ? 1 : 0;
			} else if(action < 5) {
				std::vector<map_location> own;
				for(auto it = c.units().begin(); it != c.units().end(); ++it) {
					if(it->second.side() == 1 && it->second.movement_left() > 0) {
						own.push_back(it->first);
					}
				}
				if(own.empty()) {
					continue;
				}
				const map_location from = own[rng() % own.size()];
				const map_location to(from.x + static_cast<int>(rng() % 9) - 4,
					from.y + static_cast<int>(rng() % 9) - 4);
				if(!c.map().on_board(to) || c.units().count(to) != 0) {
					continue;
				}
				const map_location end = c.menu().move_unit_to_loc(c.units().find(from), to, false, 1, c.mouse());
				done << " " << from << "->" << to << "(" << end << ")";
				++moves;
			} else if(action < 7) {
				undos += c.undos().empty() ? 0 : 1;
				done << (c.undos().empty() ? " (undo)" : " undo");
				c.menu().undo(1);
			} else if(action < 8) {
				done << (c.redos().empty() ? " (redo)" : " redo");
				c.menu().redo(1);
			} else if(action < 9) {
				done << " leader";
				c.menu().goto_leader(1);
			} else {
				done << " update";
				c.menu().update_shroud_now(1);
			}
		}
		sightings += state.get_variable_const("events").str().empty() ? 0 : 1;
		const std::string live = state_text();
		EXPECT_EQ(replayed(lvl), thrice(live)) << done.str();
	}
	// The games did what they are for.
	EXPECT_GT(moves, 150);
	EXPECT_GT(undos, 20);
	EXPECT_GT(sightings, 5);
	EXPECT_GT(fights_fought, 20);
	EXPECT_GT(deaths, 5);
}

} // namespace
