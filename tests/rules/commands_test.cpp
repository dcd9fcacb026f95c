#include "rules/commands.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/end_level_exception.hpp"
#include "support/crossing_game.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::test::crossing_board;

/** 1-based hexes, as in the stream. */
map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

std::string at(const map_location& loc)
{
	return "x=" + std::to_string(loc.x + 1) + "\ny=" + std::to_string(loc.y + 1) + "\n";
}

std::string cmd(const std::string& body)
{
	return "[command]\n" + body + "[/command]\n";
}

std::string move_cmd(const map_location& src, const map_location& dst)
{
	return cmd("[move]\n[source]\n" + at(src) + "[/source]\n[destination]\n" + at(dst) + "[/destination]\n[/move]\n");
}

std::string attack_cmd(const map_location& src, const map_location& dst, int weapon)
{
	return cmd("[attack]\nweapon=" + std::to_string(weapon) + "\ndefender_weapon=0\n[source]\n" + at(src)
			   + "[/source]\n[destination]\n" + at(dst) + "[/destination]\n[/attack]\n");
}

std::string recruit_cmd(int index, const map_location& loc)
{
	return cmd("[recruit]\nvalue=" + std::to_string(index) + "\n" + at(loc) + "[/recruit]\n");
}

// The scenario's hexes: the leaders' keeps, a castle hex of side 2, Pell.
const map_location west_keep = hex(2, 5);
const map_location east_keep = hex(11, 5);
const map_location east_castle = hex(11, 4);
const map_location pell = hex(4, 5);

void relocate(crossing_board& b, const map_location& from, const map_location& to)
{
	std::unique_ptr<unit_pair> u = b.units.extract(from);
	u->first = to;
	b.units.insert(std::move(u));
}

void add_unit(crossing_board& b, const std::string& type, int side, const map_location& loc)
{
	config c;
	c["type"] = type;
	c["side"] = std::to_string(side);
	c["random_traits"] = "no";
	c["random_gender"] = "no";
	const korvane::test::scripted_random names;
	unit made(&b.data(), &b.units, b.map.get(), b.status.get(), &b.teams, c);
	made.set_goto(map_location::null_location);
	b.units.insert(std::make_unique<unit_pair>(loc, made));
}

/** What no refused command may change: units, gold, villages, variables, recall lists and clocks. */
std::string state_of(const crossing_board& b)
{
	std::string out = korvane::test::crossing_state(b);
	for(const auto& player : b.state.players) {
		out += "recall list of " + player.first + ": " + std::to_string(player.second.available_units.size()) + "\n";
	}
	for(const team& t : b.teams) {
		out += "clock " + std::to_string(t.countdown_time()) + "\n";
	}
	return out;
}

struct hostile_turn
{
	std::string name;
	std::function<void(crossing_board&)> prepare;
	std::function<std::string(crossing_board&)> commands;
	/** The start of the reason. */
	std::string reason;
};

// Side 2's turn as a hostile peer would send it, each against the scenario as the prepare step leaves it.
const std::vector<hostile_turn> hostile_turns = {
	{"attack from two hexes away", [](crossing_board& b) { relocate(b, east_keep, hex(6, 5)); },
		[](crossing_board&) { return attack_cmd(hex(6, 5), pell, 0); },
		"the attacker at 6,5 does not stand next to its target at 4,5\n"},
	{"the leader with one attack left attacks six times from five hexes away",
		[](crossing_board& b) { relocate(b, east_keep, hex(9, 5)); },
		[](crossing_board&) {
			std::string six;
			for(int i = 0; i < 6; ++i) {
				six += attack_cmd(hex(9, 5), pell, 0);
			}
			return six;
		},
		"the attacker at 9,5 does not stand next to its target at 4,5\n"},
	{"attack with no attacks left",
		[](crossing_board& b) {
			relocate(b, east_keep, hex(5, 5));
			b.units.find(hex(5, 5))->second.set_attacks(0);
		},
		[](crossing_board&) { return attack_cmd(hex(5, 5), pell, 0); }, "the unit at 5,5 has no attacks left\n"},
	{"attack on its own side", [](crossing_board& b) { add_unit(b, "Ysk Husk", 2, hex(10, 5)); },
		[](crossing_board&) { return attack_cmd(east_keep, hex(10, 5), 0); },
		"the unit at 10,5 is no enemy of side 2\n"},
	{"attack with a weapon past the list", [](crossing_board& b) { relocate(b, east_keep, hex(5, 5)); },
		[](crossing_board& b) {
			return attack_cmd(hex(5, 5), pell, static_cast<int>(b.units.find(hex(5, 5))->second.attacks().size()));
		},
		"illegal weapon type in attack\n"},
	{"attack with the other side's unit", [](crossing_board& b) { add_unit(b, "Ysk Husk", 2, hex(5, 5)); },
		[](crossing_board&) { return attack_cmd(pell, hex(5, 5), 0); },
		"an attack of a unit of side 1 during the turn of side 2\n"},
	{"move of the other side's unit", [](crossing_board&) {}, [](crossing_board&) { return move_cmd(pell, hex(5, 5)); },
		"a move of a unit of side 1 during the turn of side 2\n"},
	{"move along a route through an enemy",
		[](crossing_board& b) {
			// Two moves from 6,5 to 4,5: every way of two steps runs through a unit of side 1.
			add_unit(b, "Ysk Husk", 2, hex(6, 5));
			b.units.find(hex(6, 5))->second.set_movement(2);
			relocate(b, pell, hex(1, 1));
			map_location around[6];
			hex_neighbours(hex(4, 5), around);
			for(const map_location& n : around) {
				if(hexes_adjacent(n, hex(6, 5))) {
					add_unit(b, "Vell Drover", 1, n);
				}
			}
		},
		[](crossing_board&) { return move_cmd(hex(6, 5), hex(4, 5)); }, "can get to: "},
	{"move longer than its moves", [](crossing_board& b) { add_unit(b, "Ysk Husk", 2, east_castle); },
		[](crossing_board&) { return move_cmd(east_castle, hex(1, 1)); }, "can get to: "},
	{"recruit without gold", [](crossing_board& b) { b.teams[1].set_gold(3); },
		[](crossing_board&) { return recruit_cmd(0, east_castle); },
		"unit 'Ysk Flicker' is too expensive to recruit: "},
	{"recruit off the castle", [](crossing_board&) {}, [](crossing_board&) { return recruit_cmd(0, hex(9, 9)); },
		"cannot recruit unit: "},
	{"recruit with the leader away", [](crossing_board& b) { relocate(b, east_keep, hex(9, 5)); },
		[](crossing_board&) { return recruit_cmd(0, east_castle); }, "cannot recruit unit: "},
	{"rename of an enemy unit", [](crossing_board&) {},
		[](crossing_board&) { return cmd("[rename]\n" + at(pell) + "name=Traitor\n[/rename]\n"); },
		"a rename of a unit of side 1 during the turn of side 2\n"},
	{"disband of an enemy unit",
		[](crossing_board& b) {
			// Side 1's recall list holds a unit; side 2 has none to disband.
			add_unit(b, "Vell Drover", 1, hex(1, 1));
			b.state.players["Aldric"].available_units.push_back(b.units.extract(hex(1, 1))->second);
		},
		[](crossing_board&) { return cmd("[disband]\nvalue=0\n[/disband]\n"); }, "illegal disband\n"},
	{"countdown of another side", [](crossing_board&) {},
		[](crossing_board&) { return cmd("[countdown_update]\nvalue=0\nteam=1\n[/countdown_update]\n"); },
		"countdown update of side 1 during the turn of side 2\n"},
};

TEST(commands, hostile_peer_turns_are_refused_and_change_nothing)
{
	korvane::test::switch_scope checksums{game_config::checksum_debug, true};
	for(const hostile_turn& c : hostile_turns) {
		SCOPED_TRACE(c.name);
		for(const bool ignore : {false, true}) {
			SCOPED_TRACE(ignore ? "errors ignored" : "errors thrown");
			korvane::test::switch_scope errors{game_config::ignore_replay_errors, ignore};
			recorder.reset();
			replay::last_error_text.clear();
			korvane::test::crossing_display display;
			crossing_board b(&display);
			b.teams[0].set_countdown_time(90);
			b.teams[1].set_countdown_time(90);
			c.prepare(b);
			replay peer(korvane::test::parse(c.commands(b) + cmd("[end_turn]\n[/end_turn]\n")));
			const std::string before = state_of(b);
			if(ignore) {
				// The refused commands are skipped; the turn still ends.
				EXPECT_TRUE(do_replay(&display, *b.map, b.data(), b.units, b.teams, 2, *b.status, b.state, &peer));
			} else {
				EXPECT_THROW(do_replay(&display, *b.map, b.data(), b.units, b.teams, 2, *b.status, b.state, &peer),
					replay::error);
			}
			EXPECT_EQ(replay::last_error_text.rfind(c.reason, 0), 0u) << replay::last_error_text;
			EXPECT_EQ(state_of(b), before);
		}
	}
	recorder.reset();
}

TEST(commands, live_play_checks_before_it_records)
{
	// The same checks refuse a live command, and nothing is recorded for it.
	korvane::test::crossing_display display;
	crossing_board b(&display);
	recorder.reset();
	const random_source_scope random(&recorder);
	const game_board board{*b.map, b.units, b.teams, *b.status, b.data(), b.state};
	b.teams[0].set_gold(3);
	map_location loc = hex(2, 4);
	EXPECT_EQ(recruit_command(&display, board, 1, 0, loc, &recorder).rfind("unit 'Vell Drover' is too expensive", 0),
		0u);
	EXPECT_EQ(move_command(&display, board, 1, hex(11, 5), hex(10, 5), &recorder, false).rfind("a move of a unit", 0),
		0u);
	EXPECT_EQ(recorder.command_count(), 0u);
	EXPECT_EQ(b.units.size(), 3u);
	EXPECT_EQ(b.teams[0].gold(), 3);

	// Allowed, the recruit is recorded, placed on the hex asked for and paid for.
	b.teams[0].set_gold(60);
	EXPECT_EQ(recruit_command(&display, board, 1, 0, loc, &recorder), "");
	EXPECT_EQ(loc, hex(2, 4));
	ASSERT_NE(b.units.find(hex(2, 4)), b.units.end());
	EXPECT_LT(b.teams[0].gold(), 60);
	EXPECT_EQ(recorder.command_count(), 1u);
	recorder.reset();
}

TEST(commands, a_move_whose_capture_ends_the_scenario_is_recorded_first)
{
	// The peers and the replay need the move that won: the capture's events run after it is recorded.
	config scenario = korvane::test::crossing_scenario();
	scenario.add_child("event", korvane::test::parse("name=capture\n[endlevel]\nresult=victory\n[/endlevel]\n"));
	korvane::test::crossing_display display;
	crossing_board b(&display, scenario);
	recorder.reset();
	const random_source_scope random(&recorder);
	const game_board board{*b.map, b.units, b.teams, *b.status, b.data(), b.state};
	std::vector<map_location> villages = b.map->villages();
	std::sort(villages.begin(), villages.end(), [](const map_location& l, const map_location& r) {
		return hex_distance(l, west_keep) < hex_distance(r, west_keep);
	});
	ASSERT_FALSE(villages.empty());
	const map_location village = villages.front();
	try {
		const std::string refused = move_command(&display, board, 1, west_keep, village, &recorder, false);
		ADD_FAILURE() << "the capture did not end the scenario: " << refused;
	} catch(const end_level_exception& e) {
		EXPECT_EQ(e.result, level_result::victory);
	}
	ASSERT_EQ(recorder.command_count(), 1u);
	EXPECT_EQ(korvane::test::kvl_string(recorder.get_commands()),
		korvane::test::kvl_string(korvane::test::parse(move_cmd(west_keep, village))));
	recorder.reset();
}

} // namespace
