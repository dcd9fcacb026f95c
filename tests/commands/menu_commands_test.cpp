// The menu handler's commands on the headless play screen: the unit marks,
// undo and redo against a replay of the recorder, recruiting, recalling and
// dismissing, the end-of-turn questions and the autosaves.

#include "commands/menu_handler.hpp"

#include "base/game_config.hpp"
#include "preferences/dialogs/preferences_dialog.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/actions.hpp"
#include "rules/commands.hpp"
#include "rules/game_board.hpp"
#include "sides/savegame.hpp"
#include "sides/team.hpp"
#include "support/command_play.hpp"
#include "support/game_language.hpp"
#include "support/golden.hpp"
#include "support/kvl_text.hpp"
#include "support/pushed_input.hpp"
#include "support/screenshot.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::command_level;
using korvane::test::command_unit_data;
using korvane::test::placed_unit;

const map_location keep1(0, 0);
const map_location castle_a(1, 0);
const map_location castle_b(0, 1);
const map_location village(4, 2);

/** A 10 by 8 grass map: side 1's keep in the top left with two castle hexes, a village at (4, 2), side 2's keep. */
std::string recruit_map()
{
	std::string map = "border_size=1\nusage=map\n\n";
	for(int y = -1; y <= 8; ++y) {
		for(int x = -1; x <= 10; ++x) {
			const map_location at(x, y);
			std::string hex = "Gg";
			if(at == keep1) {
				hex = "1 Kh";
			} else if(at == castle_a || at == castle_b) {
				hex = "Ch";
			} else if(at == village) {
				hex = "Gg^Vh";
			} else if(x == 9 && y == 7) {
				hex = "2 Kh";
			}
			map += (x == -1 ? "" : ", ") + hex;
		}
		map += "\n";
	}
	return map;
}

class menu_commands_test : public korvane::test::command_play
{
protected:
	/** Side 1 recruits pikemen and scouts with @a gold; its recall list is @a recall. */
	korvane::test::headless_controller& begin(const std::vector<placed_unit>& units = {}, int gold = 100,
		const std::vector<config>& recall = {})
	{
		config lvl = command_level(10, 8, units);
		lvl["map_data"] = recruit_map();
		if(!capture_events_) {
			// A handler that runs makes a move final: these villages are taken quietly.
			for(std::size_t i = lvl.get_children("event").size(); i-- > 0;) {
				if((*lvl.get_children("event")[i])["name"].str() == "capture") {
					lvl.remove_child("event", i);
				}
			}
		}
		config& side1 = *lvl.child("side");
		side1["recruit"] = "Fixture Pikeman,Fixture Scout";
		side1["gold"] = std::to_string(gold);
		side1["save_id"] = "Hero";
		state.players.clear();
		for(const config& u : recall) {
			state.players["Hero"].available_units.emplace_back(&command_unit_data().data, u);
		}
		initial_state_ = state;
		auto& c = start_commands(lvl);
		c.set_player_number(1);
		return c;
	}
	events::menu_handler& menu() { return controller->menu(); }
	team& side1() { return controller->teams()[0]; }

	/** What a replay must reproduce: the units' hexes, types, sides and moves, the gold, the villages, the recall list.
	 */
	std::string board_text()
	{
		std::ostringstream out;
		for(auto it = controller->units().begin(); it != controller->units().end(); ++it) {
			out << it->first << " " << it->second.type_id() << " " << it->second.side() << " "
				<< it->second.movement_left() << "\n";
		}
		for(const team& t : controller->teams()) {
			out << "gold " << t.gold() << " villages " << t.villages().size() << "\n";
		}
		for(const auto& p : state.players) {
			out << p.first << " recalls " << p.second.available_units.size() << "\n";
		}
		return out.str();
	}

	/** The board after replaying @a commands for side 1 on a fresh start of @a lvl. */
	std::string replayed(const config& lvl, const config& commands)
	{
		state = initial_state_;
		start_commands(lvl);
		replay stream(commands);
		do_replay(&gui().engine_interface(), controller->map(), command_unit_data().data, controller->units(),
			controller->teams(), 1, controller->status(), state, &stream);
		return board_text();
	}

	game_state initial_state_;
	bool capture_events_ = true;
};

// The unit marks and the shroud and side commands, one case each.
TEST_F(menu_commands_test, unit_commands)
{
	const map_location own(3, 3);
	const map_location enemy(5, 5);
	struct step
	{
		const char* command;
		map_location selected;
		map_location hovered;
	};
	struct unit_case
	{
		const char* name;
		std::vector<step> steps;
		bool hold;
		bool done;
		int own_side;
	};
	const std::vector<unit_case> cases = {
		{"endunitturn on another side's unit", {{"endunitturn", enemy, enemy}}, false, false, 1},
		{"endunitturn with nothing selected", {{"endunitturn", map_location(), own}}, false, false, 1},
		{"holdposition holds and ends the turn", {{"holdposition", own, own}}, true, true, 1},
		{"holdposition twice lets go, still done", {{"holdposition", own, own}, {"holdposition", own, own}}, false,
			true, 1},
		{"endunitturn on a holding unit clears both", {{"holdposition", own, own}, {"endunitturn", own, own}}, false,
			false, 1},
		{"endunitturn again marks it done",
			{{"holdposition", own, own}, {"endunitturn", own, own}, {"endunitturn", own, own}}, false, true, 1},
		{"changeside on the hovered unit", {{"changeside", map_location(), own}}, false, false, 2},
		{"changeside over an empty hex", {{"changeside", own, map_location(6, 1)}}, false, false, 1},
		{"changeside of the last side gives side 1", {{"changeside", map_location(), own}, {"changeside", own, own}},
			false, false, 1},
	};
	for(const unit_case& uc : cases) {
		SCOPED_TRACE(uc.name);
		begin({{"Fixture Pikeman", 1, own}, {"Fixture Pikeman", 2, enemy}});
		for(const step& s : uc.steps) {
			mouse().deselect_hex();
			if(s.selected.valid()) {
				mouse().select_hex(s.selected, false);
			}
			hover(s.hovered);
			const std::string command = s.command;
			if(command == "endunitturn") {
				menu().end_unit_turn(mouse(), 1);
			} else if(command == "holdposition") {
				menu().unit_hold_position(mouse(), 1);
			} else {
				menu().change_unit_side(mouse());
			}
		}
		const unit& u = unit_at(own);
		EXPECT_EQ(u.hold_position(), uc.hold);
		EXPECT_EQ(u.user_end_turn(), uc.done);
		EXPECT_EQ(u.side(), uc.own_side);
		EXPECT_FALSE(unit_at(enemy).user_end_turn());
	}
}

TEST_F(menu_commands_test, delayed_shroud_twice_and_a_side_without_a_leader)
{
	auto& c = begin({{"Fixture Pikeman", 1, map_location(3, 3)}});
	menu().toggle_shroud_updates(1);
	EXPECT_FALSE(side1().auto_shroud_updates());
	EXPECT_EQ(menu().move_unit_to_loc(c.units().find(map_location(3, 3)), map_location(3, 5), false, 1, mouse()),
		map_location(3, 5));
	ASSERT_EQ(c.undos().size(), 1u);
	// The second press applies what is pending and empties the stack before switching back.
	menu().toggle_shroud_updates(1);
	EXPECT_TRUE(c.undos().empty());
	EXPECT_TRUE(side1().auto_shroud_updates());

	// "leader" of a side without one changes nothing.
	c.units().erase(keep1);
	const unsigned before = recorder.command_count();
	menu().goto_leader(1);
	EXPECT_EQ(recorder.command_count(), before);
}

TEST_F(menu_commands_test, continue_takes_the_selected_unit_when_the_hovered_one_has_no_interrupted_move)
{
	const map_location own(2, 2);
	const map_location enemy(6, 6);
	auto& c = begin({{"Fixture Pikeman", 1, own}, {"Fixture Pikeman", 2, enemy}});
	unit_at(own).set_interrupted_move(map_location(2, 5));
	mouse().select_hex(own, false);
	hover(enemy);
	menu().continue_move(mouse(), 1);
	EXPECT_EQ(c.units().count(own), 0u);
	EXPECT_EQ(c.units().count(map_location(2, 5)), 1u);
}

TEST_F(menu_commands_test, undo_and_redo_cases)
{
	const map_location start(3, 4);
	auto& c = begin({{"Fixture Pikeman", 1, start}}, 100, {veteran("Fixture Pikeman", 0, "Old")});
	const unsigned commands = recorder.command_count();

	// Empty stacks: nothing changes, nothing is recorded.
	menu().undo(1);
	menu().redo(1);
	EXPECT_EQ(recorder.command_count(), commands);

	// Five moves, three hexes walked: two left.
	const map_location end(3, 7);
	menu().move_unit_to_loc(c.units().find(start), end, false, 1, mouse());
	ASSERT_EQ(unit_at(end).movement_left(), 2);
	menu().undo(1);
	EXPECT_EQ(unit_at(start).movement_left(), 5);
	ASSERT_EQ(c.redos().size(), 1u);
	EXPECT_EQ(c.redos().back().moves_at_start, 2);
	EXPECT_EQ(recorder.command_count(), commands);
	menu().redo(1);
	EXPECT_EQ(unit_at(end).movement_left(), 2);
	ASSERT_EQ(c.undos().size(), 1u);
	EXPECT_EQ(c.undos().back().moves_at_start, 5);
	EXPECT_EQ(recorder.command_count(), commands + 1);

	// A recruit's undo returns exactly its cost; a recall's the recall cost and the list place.
	c.undos().clear();
	c.redos().clear();
	const int gold = side1().gold();
	menu().recruit_by_name("Fixture Pikeman", 1, castle_a);
	EXPECT_EQ(side1().gold(), gold - 15);
	ASSERT_EQ(c.undos().size(), 1u);
	menu().undo(1);
	EXPECT_EQ(side1().gold(), gold);
	EXPECT_EQ(c.units().count(castle_a), 0u);
	// A new recruit empties the redo stack; redo then does nothing.
	menu().recruit_by_name("Fixture Pikeman", 1, castle_b);
	EXPECT_TRUE(c.redos().empty());
	menu().undo(1);
	menu().redo(1);
	EXPECT_EQ(c.units().count(castle_b), 1u);

	// A recall's undo returns the recall cost and puts the unit back in its place; redo finds it there.
	c.undos().clear();
	const int before = side1().gold();
	const game_board board{c.map(), c.units(), c.teams(), c.status(), command_unit_data().data, state};
	map_location loc = castle_a;
	ASSERT_EQ(recall_command(&gui().engine_interface(), board, 1, 0, loc, &recorder), "");
	c.undos().push_back(undo_entry({}, 0, 0, loc, 0, unit_at(loc), 1));
	menu().undo(1);
	EXPECT_EQ(side1().gold(), before);
	ASSERT_EQ(state.players["Hero"].available_units.size(), 1u);
	EXPECT_EQ(state.players["Hero"].available_units[0].user_description(), "Old");
	menu().redo(1);
	EXPECT_EQ(side1().gold(), before - game_config::recall_cost);
	EXPECT_EQ(unit_at(castle_a).user_description(), "Old");
	EXPECT_TRUE(state.players["Hero"].available_units.empty());
}

TEST_F(menu_commands_test, undoing_a_village_capture_gives_the_village_back)
{
	const map_location from(4, 5);
	capture_events_ = false;
	for(const int owner : {1, -1}) {
		SCOPED_TRACE(owner);
		auto& c = begin({{"Fixture Pikeman", 1, from}});
		if(owner >= 0) {
			c.teams()[static_cast<std::size_t>(owner)].get_village(village);
		}
		menu().move_unit_to_loc(c.units().find(from), village, false, 1, mouse());
		ASSERT_EQ(village_owner(village, c.teams()), 0);
		menu().undo(1);
		EXPECT_EQ(village_owner(village, c.teams()), owner);
		EXPECT_EQ(c.units().count(from), 1u);
	}
}

TEST_F(menu_commands_test, a_redo_whose_unit_was_taken_away_since_the_undo_is_refused_and_kept)
{
	const map_location start(3, 4);
	auto& c = begin({{"Fixture Pikeman", 1, start}});
	menu().move_unit_to_loc(c.units().find(start), map_location(3, 6), false, 1, mouse());
	menu().undo(1);
	// A menu item's event kills the unit between undo and redo.
	c.units().erase(start);
	const unsigned commands = recorder.command_count();
	menu().redo(1);
	EXPECT_EQ(recorder.command_count(), commands);
	EXPECT_EQ(c.redos().size(), 1u);
	EXPECT_EQ(c.units().count(map_location(3, 6)), 0u);
}

// Random runs of moves, recruits, recalls, undos and redos: after every step,
// replaying the recorder from the start gives the live board.
TEST_F(menu_commands_test, random_runs_replay_to_the_live_board)
{
	for(unsigned seed = 1; seed <= 3; ++seed) {
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		recorder.reset();
		const std::vector<config> recall = {veteran("Fixture Pikeman", 3, "Ansel"), veteran("Fixture Scout", 5, "Bea")};
		begin({{"Fixture Pikeman", 1, map_location(3, 3)}, {"Fixture Pikeman", 1, map_location(5, 1)}}, 100, recall);
		const config lvl = level;
		for(int stepno = 0; stepno < 12; ++stepno) {
			const int what = static_cast<int>(rng() % 5);
			const map_location hex(static_cast<int>(rng() % 8), static_cast<int>(rng() % 6));
			auto& c = *controller;
			if(what == 0) {
				std::vector<map_location> mine;
				for(auto it = c.units().begin(); it != c.units().end(); ++it) {
					if(it->second.side() == 1 && it->first != keep1) {
						mine.push_back(it->first);
					}
				}
				if(!mine.empty()) {
					const map_location from = mine[rng() % mine.size()];
					menu().move_unit_to_loc(c.units().find(from), hex, false, 1, mouse());
				}
			} else if(what == 1) {
				// Where the notices of a refusal would wait for the player, the run does not go.
				const map_location to = rng() % 2 ? castle_a : castle_b;
				if(c.units().count(to) == 0 && side1().gold() >= 15) {
					menu().recruit_by_name("Fixture Pikeman", 1, to);
				}
			} else if(what == 2) {
				// The recall dialog's choice, without the dialog.
				const game_board board{c.map(), c.units(), c.teams(), c.status(), command_unit_data().data, state};
				map_location loc = rng() % 2 ? castle_a : castle_b;
				if(recall_command(&gui().engine_interface(), board, 1, 0, loc, &recorder).empty()) {
					c.undos().push_back(undo_entry({}, 0, 0, loc, 0, unit_at(loc), 1));
					c.redos().clear();
				}
			} else if(what == 3) {
				menu().undo(1);
			} else {
				menu().redo(1);
			}
			const std::string live = board_text();
			const config commands = recorder.get_commands();
			const undo_stack undos = c.undos();
			const undo_stack redos = c.redos();
			const game_state live_state = state;
			// The live game is rebuilt by the same replay, then carries on from there.
			SCOPED_TRACE(stepno);
			ASSERT_EQ(replayed(lvl, commands), live);
			recorder = replay(commands);
			controller->undos() = undos;
			controller->redos() = redos;
			state = live_state;
		}
	}
}

TEST_F(menu_commands_test, recruit_rows_gold_and_the_repeat)
{
	auto& c = begin({}, 14);
	const std::vector<std::string> rows = menu().recruit_rows(1);
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_NE(rows[0].find("=*#Fixture Pikeman\n#15 Gold"), std::string::npos) << rows[0];
	EXPECT_NE(rows[1].find("=*^Fixture Scout\n^12 Gold"), std::string::npos) << rows[1];

	// Not enough gold: the notice, nothing recorded.
	const unsigned commands = recorder.command_count();
	set_script(after_guard({[this] { input.set_key(SDLK_RETURN); }}));
	menu().recruit_by_name("Fixture Pikeman", 1, castle_a);
	EXPECT_TRUE(script_done());
	input.set_key(SDLK_RETURN, false);
	EXPECT_EQ(recorder.command_count(), commands);
	EXPECT_EQ(c.units().count(castle_a), 0u);

	// Repeat before any recruit does nothing; after one it takes the hex it is given.
	side1().spend_gold(-100);
	menu().repeat_recruit(1, castle_a);
	EXPECT_EQ(c.units().count(castle_a), 0u);
	menu().recruit_by_name("Fixture Pikeman", 1, castle_a);
	ASSERT_EQ(c.undos().size(), 1u);
	menu().repeat_recruit(1, castle_b);
	EXPECT_EQ(c.units().find(castle_b)->second.type_id(), "Fixture Pikeman");
	EXPECT_EQ(c.undos().size(), 2u);

	// Two genders make the recruit and all before it final.
	menu().undo(1);
	menu().undo(1);
	menu().recruit_by_name("Fixture Scout", 1, castle_a);
	EXPECT_EQ(c.units().find(castle_a)->second.type_id(), "Fixture Scout");
	EXPECT_TRUE(c.undos().empty());
}

/** A recruit refused in German: the whole text in German, in a notice with a button that closes it. */
TEST_F(menu_commands_test, a_refused_recruit_reads_in_the_players_language_with_a_button)
{
	const korvane::test::game_language_scope german("de_DE");
	begin();
	const korvane::test::severity_scope info("engine", 2);
	const korvane::test::captured_log log;
	// A key of no meaning leaves the notice open; Return, the button's key, closes it.
	surface shot;
	set_script(after_guard({[this] { input.set_key(SDLK_a); }, [this] { input.set_key(SDLK_a, false); },
		[this, &shot] { shot = make_neutral_surface(video.get_surface()); }, [this] { input.set_key(SDLK_RETURN); }}));
	menu().recruit_by_name("Fixture Pikeman", 1, map_location(5, 5));
	EXPECT_TRUE(script_done());
	input.set_key(SDLK_RETURN, false);
	EXPECT_NE(log.str().find("notice: Rekrutieren nicht m\xc3\xb6glich: Einheiten k\xc3\xb6nnen nur"),
		std::string::npos)
		<< log.str();
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(korvane::test::save_screenshot(shot, "recruit_refused_de").empty());
}

TEST_F(menu_commands_test, the_title_names_the_leader_when_two_local_sides_recruit)
{
	begin();
	EXPECT_EQ(menu().leader_name_suffix(1), "");
	controller->teams()[1].recruits().insert("Fixture Pikeman");
	EXPECT_EQ(menu().leader_name_suffix(1), " (Captain)");
	controller->teams()[1].set_controller(std::string("ai"));
	EXPECT_EQ(menu().leader_name_suffix(1), "");
}

TEST_F(menu_commands_test, dismissing_asks_about_veterans_only)
{
	begin({}, 100,
		{veteran("Fixture Pikeman", 21, "Near"), veteran("Fixture Pikeman", 20, "Half"),
			veteran("Fixture Sergeant", 0, "Old")});
	const std::vector<unit>& list = state.players["Hero"].available_units;
	EXPECT_EQ(events::delete_recall_unit::question(list[0]),
		"My lord, this unit is close to advancing a level! Do you really want to dismiss him?");
	EXPECT_EQ(events::delete_recall_unit::question(list[1]), "");
	EXPECT_EQ(events::delete_recall_unit::question(list[2]),
		"My lord, this unit is an experienced one, having advanced levels! Do you really want to dismiss him?");

	// Dismissing a unit that is asked nothing records the disband at once.
	std::vector<unit> units = {list[1]};
	events::delete_recall_unit dismiss(gui(), units, 1);
	EXPECT_EQ(dismiss.button_pressed(3), -2);
	const unsigned commands = recorder.command_count();
	EXPECT_EQ(dismiss.button_pressed(0), -4);
	EXPECT_TRUE(units.empty());
	EXPECT_EQ(recorder.command_count(), commands + 1);
}

TEST_F(menu_commands_test, end_of_turn_questions_by_preference)
{
	struct end_case
	{
		const char* preference;
		bool moved;
		bool asked;
	};
	const std::vector<end_case> cases = {
		{"", false, true},
		{"no_moves", false, true},
		{"no_moves", true, false},
		{"yellow", true, true},
		{"green", true, false},
		{"green", false, true},
		{"no", false, false},
	};
	for(const end_case& ec : cases) {
		SCOPED_TRACE(std::string(ec.preference) + (ec.moved ? " moved" : " unmoved"));
		auto& c = begin({{"Fixture Pikeman", 1, map_location(3, 3)}, {"Fixture Pikeman", 2, map_location(3, 7)}});
		preferences::set("confirm_end_turn", ec.preference);
		if(ec.moved) {
			// Every unit has moved; one still stands next to an enemy it can attack.
			c.units().find(keep1)->second.set_movement(0);
			menu().move_unit_to_loc(c.units().find(map_location(3, 3)), map_location(3, 6), false, 1, mouse());
		}
		// Escape answers the question: the turn goes on only when nothing was asked.
		set_script(then({[] {}}, press(SDLK_ESCAPE)));
		EXPECT_EQ(menu().end_turn(1), !ec.asked);
		input.set_key(SDLK_ESCAPE, false);
	}
}

TEST_F(menu_commands_test, save_names_and_autosaves)
{
	begin();
	state.label = "Crossing";
	EXPECT_EQ(menu().proposed_save_name(false), "Crossing Turn 1");
	EXPECT_EQ(menu().proposed_save_name(true), "Crossing replay");
	state.label = std::string(80, 'W') + ":/";
	const std::string cut = menu().proposed_save_name(false);
	EXPECT_NE(cut.find("..."), std::string::npos) << cut;
	EXPECT_LT(cut.size(), 80u);
	EXPECT_EQ(cut.find_first_of(":/\\"), std::string::npos);

	// Autosaves of any game count against the limit; the player's own saves never go.
	config snapshot;
	for(const char* name : {"Other-Auto-Save1", "Other-Auto-Save2", "Crossing-Auto-Save1", "Crossing-Auto-Save2",
			"Crossing-Auto-Save3", "My Auto-Save game"}) {
		recorder.save_game(name, snapshot, snapshot, false);
	}
	preferences::set_autosavemax(3);
	menu().autosave("Crossing", 4, level);
	int autosaves = 0;
	for(const save_info& s : get_saves_list()) {
		autosaves += is_autosave_name(s.name) ? 1 : 0;
	}
	EXPECT_EQ(autosaves, 3);
	EXPECT_TRUE(save_game_exists("Crossing-Auto-Save4"));
	EXPECT_TRUE(save_game_exists("My Auto-Save game"));
	preferences::set_autosavemax(61);
	menu().autosave("Crossing", 5, level);
	menu().autosave("", 6, level);
	menu().autosave("", 7, level);
	EXPECT_TRUE(save_game_exists("Auto-Save"));
	autosaves = 0;
	for(const save_info& s : get_saves_list()) {
		autosaves += is_autosave_name(s.name) ? 1 : 0;
	}
	EXPECT_EQ(autosaves, 5);
}

// The snapshot a save carries: the scenario's keys, the side in turn, each side
// with its units on the map and its recall list, the turn, the events, the
// terrain graphics, the game state's keys, the map and its labels.
TEST_F(menu_commands_test, the_snapshot_of_a_running_game)
{
	// The units' own ids come from the C library's generator.
	std::srand(7);
	auto& c = begin({{"Fixture Pikeman", 1, map_location(3, 3)}, {"Fixture Scout", 2, map_location(6, 5)}}, 40,
		{veteran("Fixture Pikeman", 21, "Near")});
	level.add_child("terrain_graphics")["map"] = "1";
	c.units().find(map_location(3, 3))->second.set_movement(2);
	gui().labels().set_label(map_location(2, 2), "ford");
	gui().set_playing_team(1);
	state.seed_random(20261227, 3);
	config snapshot;
	menu().write_game_snapshot(snapshot);
	korvane::test::expect_golden(korvane::test::kvl_string(snapshot),
		std::string(KORVANE_FIXTURES_DIR) + "/commands/snapshot.cfg");
	// The scenario's own keys are not written over the scenario itself.
	config own = level;
	const std::size_t sides = own.get_children("side").size();
	menu().write_game_snapshot(level);
	EXPECT_EQ(level.get_children("side").size(), 2 * sides);
	level = own;
}

} // namespace

namespace {

// The preferences command opens the window on the play screen, whose display the setters reach.
TEST_F(menu_commands_test, preferences_opens_the_window_over_the_play_screen)
{
	begin();
	preferences::preferences_dialog* pane = nullptr;
	int opened = 0;
	const preferences::pane_watch_scope watch([&](preferences::preferences_dialog* p) {
		pane = p;
		opened += p != nullptr ? 1 : 0;
	});
	const bool grid_before = gui().grid();
	set_script({[] {},
		[&] { korvane::test::push_click(pane->get_button(preferences::preferences_dialog::GRID_BUTTON).location()); },
		[] {}, [this] { input.set_key(SDLK_ESCAPE); }});
	menu().preferences();
	input.set_key(SDLK_ESCAPE, false);
	EXPECT_TRUE(script_done());
	EXPECT_EQ(opened, 1);
	EXPECT_EQ(pane, nullptr);
	EXPECT_NE(gui().grid(), grid_before);
	EXPECT_EQ(preferences::grid(), gui().grid());
}

TEST_F(menu_commands_test, the_unit_description_opens_the_help_page_of_the_unit_under_the_mouse)
{
	const map_location own(3, 3);
	begin({{"Fixture Pikeman", 1, own}});
	// Over an empty hex nothing opens: the script is left as it was.
	hover(map_location(6, 1));
	set_script({[this] { input.set_key(SDLK_ESCAPE); }});
	menu().unit_description(mouse());
	EXPECT_FALSE(script_done());
	// Over the unit the help window opens and Escape closes it.
	hover(own);
	set_script({[] {}, [this] { input.set_key(SDLK_ESCAPE); }});
	menu().unit_description(mouse());
	input.set_key(SDLK_ESCAPE, false);
	EXPECT_TRUE(script_done());
}

} // namespace
