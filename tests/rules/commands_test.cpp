#include "rules/commands.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/pathfind.hpp"
#include "sides/team.hpp"
#include "support/board_state.hpp"
#include "support/crossing_game.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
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

/** A move that carries its route, as the walk records it: @a xs and @a ys as written. */
std::string route_cmd(const map_location& src, const map_location& dst, const std::string& xs, const std::string& ys)
{
	return cmd("[move]\nx=" + xs + "\ny=" + ys + "\n[source]\n" + at(src) + "[/source]\n[destination]\n" + at(dst)
			   + "[/destination]\n[/move]\n");
}

std::string attack_cmd(const map_location& src, const map_location& dst, int weapon, int defender_weapon = 0)
{
	return cmd("[attack]\nweapon=" + std::to_string(weapon) + "\ndefender_weapon=" + std::to_string(defender_weapon)
			   + "\n[source]\n" + at(src) + "[/source]\n[destination]\n" + at(dst) + "[/destination]\n[/attack]\n");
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

/** What makes a unit hide everywhere until an enemy stands next to it. */
const char* const hiding = "[status]\nhides=yes\n[/status]\n[modifications]\n[object]\n[effect]\n"
						   "apply_to=new_ability\n[abilities]\n[hides]\nid=lurk\n[/hides]\n[/abilities]\n"
						   "[/effect]\n[/object]\n[/modifications]\n";

/** @a more: KVL text added to the unit's config (hiding, say). */
void add_unit(crossing_board& b, const std::string& type, int side, const map_location& loc,
	const std::string& more = std::string())
{
	config c = korvane::test::parse(more);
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
	{"attack with a defender's weapon below the list", [](crossing_board& b) { relocate(b, east_keep, hex(5, 5)); },
		[](crossing_board&) { return attack_cmd(hex(5, 5), pell, 0, -2); }, "illegal defender weapon type in attack\n"},
	{"attack with a defender's weapon past the list", [](crossing_board& b) { relocate(b, east_keep, hex(5, 5)); },
		[](crossing_board& b) {
			return attack_cmd(hex(5, 5), pell, 0, static_cast<int>(b.units.find(pell)->second.attacks().size()));
		},
		"illegal defender weapon type in attack\n"},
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
	{"a recorded route with a gap", [](crossing_board& b) { add_unit(b, "Ysk Husk", 2, hex(9, 9)); },
		[](crossing_board&) { return route_cmd(hex(9, 9), hex(9, 7), "9,9", "9,7"); },
		"the route of the move 9,9 -> 9,7 cannot be walked at 9,7\n"},
	{"a recorded route through a unit of side 1",
		[](crossing_board& b) {
			add_unit(b, "Ysk Husk", 2, hex(9, 9));
			add_unit(b, "Vell Drover", 1, hex(9, 8));
		},
		[](crossing_board&) { return route_cmd(hex(9, 9), hex(9, 7), "9,9,9", "9,8,7"); },
		"the route of the move 9,9 -> 9,7 cannot be walked at 9,8\n"},
	{"a recorded route on from a zone of control",
		[](crossing_board& b) {
			add_unit(b, "Ysk Husk", 2, hex(9, 9));
			add_unit(b, "Vell Spearhand", 1, hex(8, 8));
		},
		// 9,8 lies next to the spearhand at 8,8, 9,7 does not.
		[](crossing_board&) { return route_cmd(hex(9, 9), hex(9, 7), "9,9,9", "9,8,7"); },
		"the route of the move 9,9 -> 9,7 cannot be walked at 9,7\n"},
	{"a recorded route longer than the moves",
		[](crossing_board& b) {
			add_unit(b, "Ysk Husk", 2, hex(9, 9));
			b.units.find(hex(9, 9))->second.set_movement(1);
		},
		[](crossing_board&) { return route_cmd(hex(9, 9), hex(9, 6), "9,9,9,9", "9,8,7,6"); },
		"the route of the move 9,9 -> 9,6 cannot be walked at 9,"},
	{"a recorded route from elsewhere", [](crossing_board& b) { add_unit(b, "Ysk Husk", 2, hex(9, 9)); },
		[](crossing_board&) { return route_cmd(hex(9, 9), hex(9, 7), "9,9", "8,7"); },
		"the route of a move does not lead from its source to its destination: x=9,9 y=8,7\n"},
	{"a recorded route of no numbers", [](crossing_board& b) { add_unit(b, "Ysk Husk", 2, hex(9, 9)); },
		[](crossing_board&) { return route_cmd(hex(9, 9), hex(9, 8), "9,9", "9,-8"); },
		"the route of a move is no list of hexes: x=9,9 y=9,-8\n"},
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

/** Calls @a play with errors thrown, then with errors ignored, the recorder and the last error emptied first. */
template<typename F>
void with_errors_thrown_and_ignored(F play)
{
	for(const bool ignore : {false, true}) {
		SCOPED_TRACE(ignore ? "errors ignored" : "errors thrown");
		korvane::test::switch_scope errors{game_config::ignore_replay_errors, ignore};
		recorder.reset();
		replay::last_error_text.clear();
		play(ignore);
	}
	recorder.reset();
}

/** Plays side 2's turn @a peer, which holds a refused command: it throws, or with @a ignore the command is skipped. */
void play_side_2(korvane::test::crossing_display& display, crossing_board& b, replay& peer, bool ignore)
{
	if(ignore) {
		// The refused commands are skipped; the turn still ends.
		EXPECT_TRUE(do_replay(&display, *b.map, b.data(), b.units, b.teams, 2, *b.status, b.state, &peer));
	} else {
		EXPECT_THROW(do_replay(&display, *b.map, b.data(), b.units, b.teams, 2, *b.status, b.state, &peer),
			replay::error);
	}
}

TEST(commands, hostile_peer_turns_are_refused_and_change_nothing)
{
	korvane::test::switch_scope checksums{game_config::checksum_debug, true};
	for(const hostile_turn& c : hostile_turns) {
		SCOPED_TRACE(c.name);
		with_errors_thrown_and_ignored([&c](bool ignore) {
			korvane::test::crossing_display display;
			crossing_board b(&display);
			b.teams[0].set_countdown_time(90);
			b.teams[1].set_countdown_time(90);
			c.prepare(b);
			replay peer(korvane::test::parse(c.commands(b) + cmd("[end_turn]\n[/end_turn]\n")));
			const std::string before = state_of(b);
			play_side_2(display, b, peer, ignore);
			EXPECT_EQ(replay::last_error_text.rfind(c.reason, 0), 0u) << replay::last_error_text;
			EXPECT_EQ(state_of(b), before);
		});
	}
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
	// A script's weapon indices are checked as a peer's are, before the fight.
	relocate(b, east_keep, hex(5, 5));
	for(const auto& [weapon, defender_weapon] : {std::pair(0, -2), std::pair(0, INT_MIN), std::pair(-2, 0)}) {
		EXPECT_NE(
			attack_command(&display, board, 1, pell, hex(5, 5), weapon, defender_weapon, &recorder, false).refused, "");
	}
	relocate(b, hex(5, 5), east_keep);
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
	// The move carries the route it walked, a shortest one.
	config recorded = recorder.get_commands();
	config& move = *recorded.child("command")->child("move");
	std::vector<map_location> walked;
	EXPECT_EQ(replay::route_of(move, walked), "");
	EXPECT_EQ(walked.size(), static_cast<std::size_t>(hex_distance(west_keep, village)) + 1);
	move.remove_attribute("x");
	move.remove_attribute("y");
	EXPECT_EQ(korvane::test::kvl_string(recorded),
		korvane::test::kvl_string(korvane::test::parse(move_cmd(west_keep, village))));
	recorder.reset();
}

} // namespace

namespace {

/** Handlers that log every sighting, arrival and capture in a variable, and a sighting gives gold. */
const char* const walk_log = R"([event]
name=sighted
first_time_only=no
[gold]
side=1
amount=7
[/gold]
[set_variable]
name=walk
value="$walk|sighted $x1,$y1 from $x2,$y2"
[/set_variable]
[/event]
[event]
name=moveto
first_time_only=no
[set_variable]
name=walk
value="$walk|moveto $x1,$y1"
[/set_variable]
[/event]
[event]
name=capture
first_time_only=no
[set_variable]
name=walk
value="$walk|capture $x1,$y1"
[/set_variable]
[/event]
)";

/** Units with their checksums, every side's gold, villages and fog, and the variables. */
std::string walked_state(const crossing_board& b)
{
	return korvane::test::board_state_text(b.units, b.teams, *b.map, b.state.get_variables());
}

} // namespace

TEST(commands, random_moves_along_a_players_route_replay_to_the_same_state)
{
	// Side 1 under fog with a few units among hidden and visible enemies;
	// each move takes the shortest route a player's click takes (A* over the
	// unit's real step costs), often one of many as short. The stream,
	// replayed shown and skipping, walks the same hexes: the same sightings,
	// ambushes, captures, gold, fog and checksums.
	std::mt19937 rng(20261228);
	int moves = 0;
	for(int round = 0; round < 150; ++round) {
		SCOPED_TRACE("round " + std::to_string(round));
		config scenario = korvane::test::crossing_scenario();
		(*scenario.child("side"))["fog"] = "yes";
		config events;
		read_kvl_string(events, walk_log);
		scenario.append(events);
		{
			const korvane::test::scripted_random names;
			const crossing_board probe(nullptr, scenario);
			const gamemap& map = *probe.map;
			std::vector<map_location> taken;
			for(int i = 0; i < 16; ++i) {
				const map_location at(static_cast<int>(rng() % static_cast<unsigned>(map.width())),
					static_cast<int>(rng() % static_cast<unsigned>(map.height())));
				if(std::find(taken.begin(), taken.end(), at) != taken.end() || probe.units.count(at) != 0
					|| map.is_keep(at) || map.get_terrain_info(at).id() != "grassland") {
					continue;
				}
				taken.push_back(at);
				const bool own = i < 3;
				config u;
				u["type"] = own ? (i % 2 == 0 ? "Vell Spearhand" : "Vell Outrider") : "Ysk Husk";
				u["random_traits"] = "no";
				u["x"] = std::to_string(at.x + 1);
				u["y"] = std::to_string(at.y + 1);
				if(!own && rng() % 4 != 0) {
					config more;
					read_kvl_string(more, hiding);
					u.append(more);
				}
				scenario.get_children("side")[own ? 0 : 1]->add_child("unit", u);
			}
		}

		recorder.reset();
		const korvane::test::scripted_random names;
		crossing_board live(nullptr, scenario);
		{
			const random_source_scope random(&recorder);
			for(int n = 0; n < 5; ++n) {
				std::vector<map_location> own;
				for(auto it = live.units.begin(); it != live.units.end(); ++it) {
					if(it->second.side() == 1 && it->second.movement_left() > 0) {
						own.push_back(it->first);
					}
				}
				if(own.empty()) {
					break;
				}
				const map_location from = own[rng() % own.size()];
				const unit& u = live.units.find(from)->second;
				const map_location to(from.x + static_cast<int>(rng() % 11) - 5,
					from.y + static_cast<int>(rng() % 11) - 5);
				if(!live.map->on_board(to) || live.units.count(to) != 0) {
					continue;
				}
				const shortest_path_calculator calc(u, live.teams[0], live.units, live.teams, *live.map);
				const paths::route route = a_star_search(from, to, 10000.0, &calc,
					static_cast<std::size_t>(live.map->width()), static_cast<std::size_t>(live.map->height()));
				if(route.steps.size() < 2) {
					continue;
				}
				move_unit(nullptr, *live.map, live.units, live.teams, route.steps, &recorder, nullptr, nullptr, false,
					true, false);
				++moves;
			}
		}
		const config commands = recorder.get_commands();
		const std::string expected = walked_state(live);
		for(const bool skip : {false, true}) {
			SCOPED_TRACE(skip ? "skipping" : "shown");
			recorder.reset();
			crossing_board again(nullptr, scenario);
			replay stream(commands);
			stream.set_skip(skip);
			EXPECT_NO_THROW(do_replay(nullptr, *again.map, again.data(), again.units, again.teams, 1, *again.status,
				again.state, &stream))
				<< replay::last_error_text;
			EXPECT_EQ(walked_state(again), expected);
		}
	}
	EXPECT_GT(moves, 300);
	recorder.reset();
}

namespace {

/** The route 9,9 to 9,6 of side 2's unit, 1-based as the stream writes it. */
const std::vector<map_location> north_route = {hex(9, 9), hex(9, 8), hex(9, 7), hex(9, 6)};

/** A hex next to 9,7, off the route and next to none of the hexes walked before it. */
map_location beside_the_route()
{
	map_location around[6];
	hex_neighbours(hex(9, 7), around);
	for(const map_location& n : around) {
		if(std::find(north_route.begin(), north_route.end(), n) == north_route.end() && !hexes_adjacent(n, hex(9, 9))
			&& !hexes_adjacent(n, hex(9, 8))) {
			return n;
		}
	}
	ADD_FAILURE() << "no hex beside the route";
	return map_location::null_location;
}

/** @a count values, alternately @a a and @a b. */
std::string long_list(std::size_t count, const std::string& a, const std::string& b)
{
	std::string out;
	for(std::size_t i = 0; i < count; ++i) {
		out += (i == 0 ? "" : ",") + (i % 2 == 0 ? a : b);
	}
	return out;
}

struct hostile_route
{
	std::string name;
	std::function<void(crossing_board&)> prepare;
	/** The route's "x" and "y" from side 2's unit at 9,9 to @a to. */
	std::function<std::pair<std::string, std::string>()> lists;
	map_location to;
	std::string reason;
};

// Routes a hostile peer may record for side 2's unit at 9,9 (4 moves): each
// is one that no walk could have recorded.
const std::vector<hostile_route> hostile_routes = {
	{"non-adjacent", [](crossing_board&) {}, [] { return std::make_pair("9,9", "9,7"); }, hex(9, 7),
		"the route of the move 9,9 -> 9,7 cannot be walked at 9,7\n"},
	{"through an enemy", [](crossing_board& b) { add_unit(b, "Vell Drover", 1, hex(9, 8)); },
		[] { return std::make_pair("9,9,9", "9,8,7"); }, hex(9, 7),
		"the route of the move 9,9 -> 9,7 cannot be walked at 9,8\n"},
	// Walked, it is ambushed next to the hidden unit.
	{"through a hidden enemy", [](crossing_board& b) { add_unit(b, "Vell Drover", 1, hex(9, 7), hiding); },
		[] { return std::make_pair("9,9,9,9", "9,8,7,6"); }, hex(9, 6),
		"the route of the move 9,9 -> 9,6 cannot be walked at 9,7\n"},
	{"past a hidden enemy", [](crossing_board& b) { add_unit(b, "Vell Drover", 1, beside_the_route(), hiding); },
		[] { return std::make_pair("9,9,9,9", "9,8,7,6"); }, hex(9, 6),
		"the route of the move 9,9 -> 9,6 cannot be walked at 9,6\n"},
	// Under fog the enemy shows only once the walk has cleared the hexes around it.
	{"on from a zone of control the walk uncovers",
		[](crossing_board& b) {
			b.teams[1].set_fog(true);
			add_unit(b, "Vell Spearhand", 1, beside_the_route());
			EXPECT_TRUE(b.teams[1].fogged(beside_the_route()));
		},
		[] { return std::make_pair("9,9,9,9", "9,8,7,6"); }, hex(9, 6),
		"the route of the move 9,9 -> 9,6 cannot be walked at 9,6\n"},
	{"too long", [](crossing_board& b) { b.units.find(hex(9, 9))->second.set_movement(1); },
		[] { return std::make_pair("9,9,9,9", "9,8,7,6"); }, hex(9, 6),
		"the route of the move 9,9 -> 9,6 cannot be walked at 9,"},
	{"looped", [](crossing_board&) {}, [] { return std::make_pair("9,9,9,9,9", "9,8,9,8,7"); }, hex(9, 7),
		"the route of the move 9,9 -> 9,7 cannot be walked at 9,9\n"},
	{"with the wrong end", [](crossing_board&) {}, [] { return std::make_pair("9,9", "9,8"); }, hex(9, 7),
		"the route of a move does not lead from its source to its destination: x=9,9 y=9,8\n"},
	{"malformed", [](crossing_board&) {}, [] { return std::make_pair("9,9", "9,-7"); }, hex(9, 7),
		"the route of a move is no list of hexes: x=9,9 y=9,-7\n"},
	{"of a million hexes", [](crossing_board&) {},
		[] { return std::make_pair(long_list(1000000, "9", "9"), long_list(1000000, "9", "8")); }, hex(9, 7),
		"the route of a move holds more hexes than the map: x=9,9,9,9,9,9,... (1000000 values) "
		"y=9,8,9,8,9,8,... (1000000 values)\n"},
	{"of one value of four megabytes and a line break", [](crossing_board&) {},
		[] { return std::make_pair("9\n" + std::string(4 << 20, '9'), std::string("9,7")); }, hex(9, 7),
		"the route of a move is no list of hexes: x=9?" + std::string(38, '9') + "... (1 values) y=9,7\n"},
};

} // namespace

TEST(commands, a_route_no_walk_could_have_recorded_is_refused_before_the_unit_leaves_its_hex)
{
	// Whatever the route holds, the unit stays, no "moveto" handler runs,
	// no fog clears, and the refusal is one log line of the usual length.
	config scenario = korvane::test::crossing_scenario();
	config events;
	read_kvl_string(events, walk_log);
	scenario.append(events);
	for(const hostile_route& c : hostile_routes) {
		SCOPED_TRACE(c.name);
		with_errors_thrown_and_ignored([&c, &scenario](bool ignore) {
			korvane::test::crossing_display display;
			crossing_board b(&display, scenario);
			add_unit(b, "Ysk Husk", 2, hex(9, 9));
			c.prepare(b);
			const std::pair<std::string, std::string> lists = c.lists();
			// The lists go in as read, whatever they hold.
			config turn = korvane::test::parse(route_cmd(hex(9, 9), c.to, "0", "0") + cmd("[end_turn]\n[/end_turn]\n"));
			config& move = *turn.child("command")->child("move");
			move["x"] = lists.first;
			move["y"] = lists.second;
			replay peer(turn);
			const std::string before = walked_state(b);
			std::ostringstream log;
			{
				const lg::output_scope to(log);
				play_side_2(display, b, peer, ignore);
			}
			EXPECT_EQ(replay::last_error_text.rfind(c.reason, 0), 0u) << replay::last_error_text.substr(0, 200);
			EXPECT_EQ(walked_state(b), before);
			const std::string logged = log.str();
			EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged.substr(0, 500);
			EXPECT_LT(logged.size(), 300u) << logged.substr(0, 500);
		});
	}
}

TEST(commands, a_refused_route_leaves_the_stored_shroud_as_it_was)
{
	// The walk that judged the route cleared shroud as it went, storing
	// cells it had not stored: covered again, the map is stored as before.
	with_errors_thrown_and_ignored([](bool ignore) {
		korvane::test::crossing_display display;
		crossing_board b(&display);
		b.teams[1].set_shroud(true);
		add_unit(b, "Ysk Husk", 2, hex(9, 9));
		add_unit(b, "Vell Spearhand", 1, beside_the_route());
		EXPECT_TRUE(b.teams[1].shrouded(beside_the_route()));
		const std::string before = b.teams[1].shroud().write();
		replay peer(korvane::test::parse(
			route_cmd(hex(9, 9), hex(9, 6), "9,9,9,9", "9,8,7,6") + cmd("[end_turn]\n[/end_turn]\n")));
		play_side_2(display, b, peer, ignore);
		EXPECT_EQ(replay::last_error_text.rfind("the route of the move 9,9 -> 9,6 cannot be walked at 9,6\n", 0), 0u)
			<< replay::last_error_text;
		EXPECT_EQ(b.teams[1].shroud().write(), before);
		EXPECT_TRUE(b.units.count(hex(9, 9)) == 1);
	});
}
