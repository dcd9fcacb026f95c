// The module korvane's functions and types, called from Python text with a
// scripted AI playing side 1 of the test board.

#include "ai/python_module.hpp"

#include "ai/python_ai.hpp"
#include "ai/python_board.hpp"
#include "ai/python_run.hpp"
#include "replay/replay.hpp"
#include "rules/battle_context.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace korvane::test;

// run_python starts every program with fresh globals, so these helpers have to be put in front of
// each text again. L gives None for a hex off the map, so xy must only be handed real locations.
const char* const prelude = "import korvane\n"
							"def L(x, y):\n"
							"\treturn korvane.get_location(x, y)\n"
							"def xy(locs):\n"
							"\treturn [(l.x, l.y) for l in locs]\n";

// Gives each test its own board and its own scripted AI, while the interpreter and the korvane
// module are shared by the whole process. Whatever a test hangs on the module therefore outlives
// the fixture.
struct python_module : ::testing::Test
{
	// Declared first because the AI below is built from the board's info. Members are destroyed in
	// reverse order, so the AI also goes before the board it reads.
	python_board pb;
	// The module is read in this process's own interpreter.
	python_child_scope in_process{false};
	// Held by pointer so that a test can end the turn with reset() and begin another on the same
	// board. The korvane functions raise ValueError while no such object exists.
	std::unique_ptr<python_ai> ai = std::make_unique<python_ai>(pb.board->info(1));

	std::string run(const std::string& code) { return run_python(prelude + code); }
};

struct module_case
{
	const char* code;
	// The str() of the global "result". A bare string comes out without quotes, as in TypeError,
	// but strings inside a tuple or list keep theirs, as in ('spear', ...). A text that raises
	// gives "error ..." and one that sets no result gives an empty string, so neither can pass by
	// accident.
	const char* expected;
};

// All cases share the one board of this test, so a case that really moved, attacked or recruited
// would change what the later ones read. Cases of that kind belong in tests of their own.
TEST_F(python_module, functions_and_types_read_the_game)
{
	const module_case cases[] = {
		// get_location keeps to the map: 8 by 6 hexes, 0-based.
		{"result = (L(-1, 0), L(8, 0), L(0, 6), xy([L(0, 0), L(7, 5)]))", "(None, None, None, [(0, 0), (7, 5)])"},
		// Two objects for one hex are equal and one dictionary key.
		{"a, b = L(3, 4), L(3, 4)\nresult = (a is b, a == b, a != b, len({a: 1, b: 2}), L(1, 5) < L(2, 0))",
			"(False, True, False, 1, True)"},
		// The neighbours of a corner, in the order north to north-west.
		{"result = xy(korvane.get_adjacent_tiles(L(0, 0)))", "[(1, 0), (0, 1)]"},
		{"result = xy(korvane.get_adjacent_tiles(L(3, 3)))", "[(3, 2), (4, 3), (4, 4), (3, 4), (2, 4), (2, 3)]"},
		{"result = sorted((l.x, l.y, u.side, u.name) for l, u in korvane.get_units().items())",
			"[(0, 0, 1, 'Corwen'), (1, 5, 3, 'Tam'), (3, 3, 1, 'Ansel'), (4, 3, 2, 'Grue'), (7, 0, 2, 'Morrow')]"},
		{"u = korvane.get_units()[L(3, 3)]\n"
		 "result = (u.hitpoints, u.max_hitpoints, u.is_enemy, u.can_recruit, u.is_valid, u.movement_left, "
		 "u.max_movement, u.can_attack, u.poisoned, u.type().name, [a.name for a in u.attacks()])",
			"(34, 34, 0, 0, 1, 5, 5, 1, 0, 'Vell Spearhand', ['spear', 'javelin'])"},
		{"u = korvane.get_units()[L(4, 3)]\nresult = (u.is_enemy, u.side, u.type().name)", "(1, 2, 'Ysk Husk')"},
		// Units are compared by record and cannot be keys.
		{"us = korvane.get_units()\nu, v = us[L(3, 3)], korvane.get_units()[L(3, 3)]\n"
		 "result = (u == v, u == us[L(4, 3)])\ntry:\n\t{u: 1}\nexcept TypeError as e:\n\tresult = result + (str(e),)",
			"(True, False, \"unhashable type: 'korvane.unit'\")"},
		{"result = ([t.side for t in korvane.get_teams()], [t.is_enemy for t in korvane.get_teams()], "
		 "korvane.get_current_team().side, korvane.get_teams()[2].name)",
			"([1, 2, 3], [0, 1, 0], 1, 'west')"},
		{"t = korvane.get_current_team()\n"
		 "result = (t.gold, t.owns_village(L(3, 0)), t.owns_village(L(2, 2)), [r.name for r in t.recruits()])",
			"(100, 1, 0, ['Vell Drover', 'Vell Spearhand'])"},
		// The targets are the scripted side's for every team object.
		{"result = [{(l.x, l.y): v for l, v in t.targets().items()} for t in korvane.get_teams()]",
			"[{(4, 3): 3}, {(4, 3): 3}, {(4, 3): 3}]"},
		{"m = korvane.get_map()\nresult = (m.x, m.y, m.is_village(L(3, 0)), m.is_keep(L(0, 0)), m.is_castle(L(1, 0)), "
		 "m.is_village(L(1, 0)))",
			"(8, 6, 1, 1, 1, 0)"},
		{"s = korvane.get_gamestatus()\nresult = (s.turn, s.number_of_turns, s.lawful_bonus)", "(1, 20, 25)"},
		{"t = korvane.get_units()[L(3, 3)].type()\n"
		 "result = (t.name, t.cost, t.hitpoints, t.movement, t.level, t.alignment, t.can_advance, t.has_zoc, "
		 "[a.range for a in t.attacks()], t.defense_modifier(L(4, 1)) < t.defense_modifier(L(3, 3)))",
			"('Vell Spearhand', 14, 34, 5, 1, 0, 1, 1, ['melee', 'ranged'], True)"},
		// Types compare by id, whatever the order of their records in memory.
		{"s = korvane.get_units()[L(3, 3)].type()\np = s.advances_to()[0]\nb = p.advances_to()[0]\n"
		 "d = korvane.get_current_team().recruits()[0]\n"
		 "result = ([t.name for t in sorted([s, p, b, d])], s == korvane.get_current_team().recruits()[1], s != p, "
		 "b < d <= d < p)",
			"(['Vell Bastion', 'Vell Drover', 'Vell Pikewarden', 'Vell Spearhand'], True, True, True)"},
		{"a = korvane.get_units()[L(3, 3)].attacks()[0]\nresult = (a.name, a.damage > 0, a.num_attacks > 0, a.range, "
		 "a.magical, type(a.attack_weight).__name__)",
			"('spear', True, True, 'melee', 0, 'float')"},
		// A hex reachable by both of the side's units: one key, both in its list.
		{"d = korvane.get_units_by_destination()\nresult = (xy(sorted(d[L(1, 2)])), len(d) == len(set(d)))",
			"([(0, 0), (3, 3)], True)"},
		{"d = korvane.get_destinations_by_unit()\nresult = (sorted(xy(d)), L(3, 4) in d[L(3, 3)])",
			"([(0, 0), (3, 3)], True)"},
		{"result = sorted(xy(korvane.get_enemy_destinations_by_unit()))", "[(4, 3), (7, 0)]"},
		// test_move onto itself is the enemy maps as they are; without a unit there, None.
		{"a, b = korvane.test_move(L(3, 3), L(3, 3))\n"
		 "result = (a == korvane.get_enemy_destinations_by_unit(), b == korvane.get_enemy_units_by_destination(), "
		 "korvane.test_move(L(5, 5)))",
			"(True, True, None)"},
		// Without the spearhand's zone of control the husk reaches further.
		{"a, b = korvane.test_move(L(3, 3))\nnow = korvane.get_enemy_destinations_by_unit()\n"
		 "result = (len(a[L(4, 3)]) > len(now[L(4, 3)]), korvane.get_units()[L(3, 3)].is_valid)",
			"(True, 1)"},
		// Wrong arguments raise the parser's error; nothing can be made by calling a type.
		{"try:\n\tkorvane.get_location('a', 1)\nexcept TypeError:\n\tresult = 'TypeError'", "TypeError"},
		{"try:\n\tkorvane.move_unit((0, 0), (1, 1))\nexcept TypeError:\n\tresult = 'TypeError'", "TypeError"},
		{"try:\n\tkorvane.location()\nexcept TypeError:\n\tresult = 'TypeError'", "TypeError"},
		{"result = (korvane.get_variable('never_set'), korvane.get_version() != '', korvane.raise_user_interact())",
			"(None, True, None)"},
		{"result = korvane.__doc__.startswith('This is the korvane AI module.')", "True"},
	};
	for(const module_case& c : cases) {
		// EXPECT rather than ASSERT lets the remaining cases run after a failure, and the printed
		// script tells which case it was.
		EXPECT_EQ(run(c.code), c.expected) << c.code;
	}
}

// The expected hashes all fit x * 256 + y: (1, 2) gives 256 + 2 = 258, (7, 5) gives 1792 + 5 =
// 1797, and 6168 is 24 * 256 + 24.
TEST_F(python_module, the_null_location_hashes_to_6168)
{
	// Made from C++ because get_location answers None for a hex off the map, so the script helper
	// L cannot produce this object. The reference belongs to the test, hence the Py_DECREF.
	PyObject* null = korvane_python::new_location(map_location());
	EXPECT_EQ(PyObject_Hash(null), 6168);
	Py_DECREF(null);
	EXPECT_EQ(run("result = (hash(L(1, 2)), hash(L(7, 5)))"), "(258, 1797)");
}

TEST_F(python_module, attack_statistics_weapon_choice)
{
	// The unit has two weapons, 0 and 1, so -2 and 2 lie just outside the accepted range of -1 to
	// 1. The third call names a valid attacker but a target hex, (5, 5), where nobody stands.
	EXPECT_EQ(run("u = korvane.get_units()[L(3, 3)]\nresult = (u.attack_statistics(L(3, 3), L(4, 3), -2), "
				  "u.attack_statistics(L(3, 3), L(4, 3), 2), u.attack_statistics(L(3, 3), L(5, 5)))"),
		"(None, None, None)");
	// -1 is the weapon the attack dialog preselects; every outcome's chance adds up to 1.
	battle_context bc(*pb.board->map, pb.board->teams, pb.board->units, *pb.board->status, pb.board->data(),
		map_location(3, 3), map_location(4, 3));
	// Asked of the battle code itself instead of written as a fixed number, so the test still
	// holds if the unit's figures change and the other weapon becomes the better one. With two
	// weapons, 1 - chosen is the other one.
	const int chosen = bc.get_attacker_stats().attack_num;
	// Leaving the weapon out must equal naming the chosen one and differ from naming the other.
	// The sums are rounded because chances added in floating point may miss 1 by a tiny amount.
	EXPECT_EQ(run("u = korvane.get_units()[L(3, 3)]\na = u.attack_statistics(L(3, 3), L(4, 3))\n"
				  "b = u.attack_statistics(L(3, 3), L(4, 3), "
				  + std::to_string(chosen)
				  + ")\n"
					"c = u.attack_statistics(L(3, 3), L(4, 3), "
				  + std::to_string(1 - chosen)
				  + ")\n"
					"result = (a == b, a != c, round(sum(a[0].values()), 6), round(sum(a[1].values()), 6))"),
		"(True, True, 1.0, 1.0)");
	// From another hex, with the unit itself staying where it is.
	EXPECT_EQ(run("u = korvane.get_units()[L(3, 3)]\ns = u.attack_statistics(L(4, 4), L(4, 3))\n"
				  "result = (s is not None, xy(korvane.get_units()) == xy(sorted(korvane.get_units())))"),
		"(True, True)");
	// Looked up on the C++ board as well: working out a fight from (4, 4) must leave no unit
	// behind on that hex.
	EXPECT_EQ(pb.board->units.count(map_location(4, 4)), 0u);
}

TEST_F(python_module, find_path_clamps_its_cost_limit)
{
	// A path holds both its ends, so (0, 5) to (7, 5) has 8 entries for 7 steps; its start need
	// not be the unit's own hex. Infinity and 1e300 act as very large limits, while 0.5, NaN and
	// negative limits give an empty path. NaN needs its own care, since every < or > with it is
	// false and a plain clamp would let it through.
	EXPECT_EQ(run("u = korvane.get_units()[L(3, 3)]\n"
				  "result = (xy(u.find_path(L(3, 3), L(3, 5))), u.find_path(L(3, 3), L(3, 5), 0.5), "
				  "len(u.find_path(L(0, 5), L(7, 5), float('inf'))), len(u.find_path(L(0, 5), L(7, 5), 1e300)), "
				  "u.find_path(L(3, 3), L(3, 5), float('nan')), u.find_path(L(3, 3), L(3, 5), -5.0))"),
		"([(3, 3), (3, 4), (3, 5)], [], 8, 8, [], [])");
}

TEST_F(python_module, refused_actions_change_nothing)
{
	const std::string before = pb.board->state_text();
	// The recorder is shared and may already hold commands, so the count is compared with its
	// earlier value and not with zero.
	const std::size_t commands = recorder.command_count();
	// In order: no unit at the start, a unit of side 2, a move onto Corwen's hex, a target out of
	// reach, an attacker of side 2, a target that is no enemy, a weapon number past the last, a
	// type side 1 cannot recruit, and an unknown type. Refused moves and attacks return None,
	// refused recruits 0.
	EXPECT_EQ(run("result = (korvane.move_unit(L(5, 5), L(5, 4)), korvane.move_unit(L(4, 3), L(5, 3)), "
				  "korvane.move_unit(L(3, 3), L(0, 0)), korvane.attack_unit(L(3, 3), L(7, 0)), "
				  "korvane.attack_unit(L(4, 3), L(3, 3)), korvane.attack_unit(L(0, 0), L(1, 5)), "
				  "korvane.attack_unit(L(3, 3), L(4, 3), 7), korvane.recruit_unit('Ysk Husk', L(1, 0)), "
				  "korvane.recruit_unit('Nobody', L(1, 0)))"),
		"(None, None, None, None, None, None, None, 0, 0)");
	EXPECT_EQ(pb.board->state_text(), before);
	EXPECT_EQ(recorder.command_count(), commands);
}

TEST_F(python_module, a_unit_object_follows_its_unit_and_dies_with_it)
{
	// The object is kept on the module because the globals vanish after each run. It was taken at
	// (3, 3) and must still be valid once the unit stands on (3, 4), with the destination maps
	// already keyed by the new hex.
	EXPECT_EQ(
		run("korvane.kept = korvane.get_units()[L(3, 3)]\n"
			"to = korvane.move_unit(L(3, 3), L(3, 4))\n"
			"u = korvane.kept\n"
			"result = ((to.x, to.y), u.is_valid, u.movement_left < 5, L(3, 4) in korvane.get_destinations_by_unit())"),
		"((3, 4), 1, True, True)");
	EXPECT_EQ(run("result = korvane.recruit_unit('Vell Drover', L(1, 0))"), "1");
	// The side began with 100 gold, so the Drover cost 8.
	EXPECT_EQ(pb.board->teams[0].gold(), 92);
	// The record goes; a new one, maybe at the same address, is another unit.
	pb.board->units.erase(map_location(3, 4));
	config drover;
	drover["type"] = "Vell Drover";
	drover["side"] = "1";
	pb.board->place(drover, map_location(3, 4));
	// The board was changed here from C++ and not through a korvane action, so the move maps are
	// brought up to date by hand.
	recalculate_move_maps();
	EXPECT_EQ(
		run("u = korvane.kept\nresult = (u.is_valid, u.hitpoints, u.type(), korvane.get_units()[L(3, 4)].is_valid)"),
		"(0, None, None, 1)");
	// On a dead unit, reading hitpoints or calling type() yields None, but find_path raises.
	EXPECT_EQ(run("try:\n\tkorvane.kept.find_path(L(0, 0), L(1, 1))\nexcept ValueError:\n\tresult = 'ValueError'"),
		"ValueError");
}

TEST_F(python_module, objects_belong_to_their_turn)
{
	run("korvane.kept = (korvane.get_units()[L(3, 3)], korvane.get_map(), korvane.get_current_team(), "
		"korvane.get_gamestatus(), korvane.get_units()[L(3, 3)].type(), L(2, 2))");
	// Ends the turn. From here until the next python_ai is made, korvane functions have no game to
	// answer from.
	ai.reset();
	EXPECT_EQ(run("try:\n\tkorvane.get_units()\nexcept ValueError as e:\n\tresult = str(e)"),
		"no scripted AI is playing");
	// The board is the same and the unit still stands on it, so the errors below can only come
	// from the change of turn. Even is_valid raises now, whereas for a unit lost within the turn
	// it answers 0.
	ai = std::make_unique<python_ai>(pb.board->info(1));
	const char* const members[] = {"korvane.kept[0].is_valid", "korvane.kept[1].x", "korvane.kept[2].gold",
		"korvane.kept[3].turn", "korvane.kept[4].name"};
	for(const char* m : members) {
		// If the member could still be read, no result would be set and the run would return an
		// empty string, which fails the comparison.
		EXPECT_EQ(run(std::string("try:\n\t") + m + "\nexcept ValueError as e:\n\tresult = str(e)"),
			"this korvane object belongs to an earlier turn")
			<< m;
	}
	// A location is a plain value.
	EXPECT_EQ(run("result = xy([korvane.kept[5]])"), "[(2, 2)]");
	// The module outlives this test, so the kept objects are let go here.
	run("del korvane.kept");
}

TEST_F(python_module, variables_survive_turns_and_saves)
{
	EXPECT_EQ(run("korvane.set_variable('plan', [1, 2])\nkorvane.set_variable('seen', {'turn': 3, 'where': (1, 2)})\n"
				  "result = korvane.get_variable('plan')"),
		"[1, 2]");
	// Pins the exact stored text: a change of this format would leave values in existing saves
	// unreadable.
	const std::string stored = pb.board->teams[0].ai_memory()["plan"].str();
	EXPECT_EQ(stored, "6c02000000690100000000000000690200000000000000");
	// Refused values and names store nothing.
	EXPECT_EQ(
		run("out = []\nfor name, value in (('a b', 1), ('ok', object()), ('ok', {1, 2}), ('ok', 2 ** 70)):\n"
			"\ttry:\n\t\tkorvane.set_variable(name, value)\n\texcept (TypeError, ValueError, OverflowError) as e:\n"
			"\t\tout.append(type(e).__name__)\nresult = (out, korvane.get_variable('ok'))"),
		"(['ValueError', 'TypeError', 'TypeError', 'OverflowError'], None)");
	// Through a save of the side and a later turn.
	config saved;
	pb.board->teams[0].write(saved);
	// The side is rebuilt from what write() put into the config, so the values read below must
	// have passed through the saved text. The tuple has to come back as a tuple, not as a list.
	pb.board->teams[0] = team(saved, pb.board->teams[0].gold());
	ai = std::make_unique<python_ai>(pb.board->info(1));
	EXPECT_EQ(run("result = (korvane.get_variable('plan'), korvane.get_variable('seen'))"),
		"([1, 2], {'turn': 3, 'where': (1, 2)})");
	// A damaged stored value raises, it builds nothing.
	config memory = pb.board->teams[0].ai_memory();
	memory["plan"] = "6cffffff7f";
	pb.board->teams[0].set_ai_memory(memory);
	EXPECT_EQ(run("try:\n\tkorvane.get_variable('plan')\nexcept ValueError:\n\tresult = 'ValueError'"), "ValueError");
}

TEST_F(python_module, a_stoned_unit_cannot_move_or_attack)
{
	pb.board->units.find(map_location(3, 3))->second.set_state("stoned", "yes");
	// The same unit reads can_attack 1 and movement_left 5 when it is not stoned.
	EXPECT_EQ(run("u = korvane.get_units()[L(3, 3)]\nresult = (u.stoned, u.can_attack, u.movement_left)"), "(1, 0, 0)");
}

} // namespace
