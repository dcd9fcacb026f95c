// The single-player turn loop and its side turns: empty and unit-less sides,
// recorded commands before live play, the turn limit, the player's and the
// computer player's turns, a change of control, multi-turn moves, linger, the
// commands' availability, a lost connection and "--exit-at-end".

#include "play/playsingle_controller.hpp"

#include "base/game_config.hpp"
#include "commands/save_name_dialog.hpp"
#include "network/network.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "support/event_fixture.hpp"
#include "support/scopes.hpp"
#include "support/single_play.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using hotkey::HOTKEY_COMMAND;
using korvane::test::crossing_level;
using korvane::test::single_controller;

/** A logging event of @a name that appends @a text to the variable "log". */
std::string log_event(const std::string& name, const std::string& text)
{
	return korvane::test::logging_event(name, text, "first_time_only=no\n");
}

/** The number of @a tag commands in the recorder. */
int recorded(const std::string& tag)
{
	int n = 0;
	for(const config* command : recorder.get_commands().get_children("command")) {
		if(command->child(tag) != nullptr) {
			++n;
		}
	}
	return n;
}

class playsingle_turns : public korvane::test::single_play
{
protected:
	/** The crossing for @a turns turns, side 2 a computer player that counts its turns. */
	single_controller& start_crossing(const std::string& extra = std::string(), int turns = 2)
	{
		config lvl = crossing_level(extra);
		lvl["turns"] = std::to_string(turns);
		(*lvl.get_children("side")[1])["controller"] = "ai";
		ai_script = [this](korvane::test::scripted_ai& ai) { ai_turns.push_back(ai.get_info().team_num); };
		auto& c = start_single(lvl);
		c.human = [](single_controller&, unsigned) {};
		return c;
	}
	std::string events_log() { return state.get_variable_const("log").str(); }
	/** A left click on the middle of @a hex, after a full draw. */
	static void select(single_controller& c, const map_location& hex)
	{
		c.gui().draw(true, true);
		SDL_MouseButtonEvent click{};
		click.type = SDL_MOUSEBUTTONDOWN;
		click.button = SDL_BUTTON_LEFT;
		click.x = static_cast<Uint16>(c.gui().get_location_x(hex) + 36);
		click.y = static_cast<Uint16>(c.gui().get_location_y(hex) + 36);
		c.mouse().mouse_press(click, false);
	}

	std::vector<int> ai_turns;
	video_hooks::no_video_surface_scope no_video_{nullptr};
};

TEST_F(playsingle_turns, an_empty_side_is_skipped_entirely)
{
	config lvl = crossing_level(log_event("side turn", "$side_number"));
	lvl["turns"] = "2";
	(*lvl.get_children("side")[1])["controller"] = "null";
	(*lvl.get_children("side")[1])["no_leader"] = "yes";
	// Side 1 alone would win at once without this.
	lvl["victory_when_enemies_defeated"] = "no";
	auto& c = start_single(lvl);
	c.human = [](single_controller&, unsigned) {};
	testing::internal::CaptureStdout();
	EXPECT_EQ(play(), level_result::defeat);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(events_log(), "|1|1");
	EXPECT_EQ(c.human_turns, (std::vector<unsigned>{1, 1}));
	EXPECT_EQ(out.find("Player 2"), std::string::npos);
}

TEST_F(playsingle_turns, a_human_side_without_units_ends_its_turn_at_once)
{
	// Side 1 has no leader and none of its units: only its end of turn is recorded.
	config lvl = crossing_level(log_event("side turn", "$side_number"));
	lvl.clear_children("unit");
	lvl.get_children("side")[0]->clear_children("unit");
	(*lvl.get_children("side")[0])["no_leader"] = "yes";
	lvl["turns"] = "2";
	lvl["victory_when_enemies_defeated"] = "no";
	(*lvl.get_children("side")[1])["controller"] = "ai";
	ai_script = [this](korvane::test::scripted_ai& ai) { ai_turns.push_back(ai.get_info().team_num); };
	auto& c = start_single(lvl);
	testing::internal::CaptureStdout();
	const level_result result = play();
	const std::string out = testing::internal::GetCapturedStdout();
	// Side 2's victory check finds no enemy leader.
	EXPECT_EQ(result, level_result::defeat);
	EXPECT_TRUE(c.human_turns.empty());
	EXPECT_EQ(ai_turns, (std::vector<int>{2}));
	EXPECT_EQ(recorded("end_turn"), 2);
	// No end of its side turn and no victory check: no line of its own.
	EXPECT_EQ(out, "Turn 1:\n Player 2: 0 Villages\nwinner: 2 (using default ai) \n");
	EXPECT_EQ(events_log(), "|1|2");
}

TEST_F(playsingle_turns, the_turn_limit_fires_time_over_and_ends_in_defeat)
{
	start_crossing(log_event("time over", "time over"), 1);
	testing::internal::CaptureStdout();
	EXPECT_EQ(play(), level_result::defeat);
	EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 8), "Turn 1:\n");
	EXPECT_EQ(events_log(), "|time over");
	EXPECT_EQ(state.completion, "defeat");
}

TEST_F(playsingle_turns, recorded_commands_play_first_then_the_game_goes_on_live)
{
	// One turn played live, each side speaking once.
	config stream;
	{
		auto& c = start_crossing("", 1);
		c.human = [](single_controller&, unsigned) {
			config chat;
			chat["description"] = "Aldric";
			chat["message"] = "first";
			recorder.speak(chat);
		};
		ASSERT_EQ(play(), level_result::defeat);
		stream = recorder.get_commands();
	}
	fresh_state();
	ai_turns.clear();
	recorder = replay(stream);
	auto& c = start_crossing("", 2);
	EXPECT_EQ(play(), level_result::defeat);
	// Turn 1 came from the stream; only turn 2 was played.
	EXPECT_EQ(c.human_turns, (std::vector<unsigned>{1}));
	EXPECT_EQ(ai_turns, (std::vector<int>{2}));
	EXPECT_EQ(recorded("speak"), 1);
	EXPECT_EQ(recorded("end_turn"), 4);
	EXPECT_TRUE(messages.empty());
}

TEST_F(playsingle_turns, a_corrupt_recorded_command_says_so_and_play_goes_on_live)
{
	// Side 1's turn moves a unit from a hex where none stands.
	config stream;
	stream.add_child("command").add_child("start");
	config& move = stream.add_child("command").add_child("move");
	move.add_child("source")["x"] = "1";
	(*move.child("source"))["y"] = "1";
	move.add_child("destination")["x"] = "2";
	(*move.child("destination"))["y"] = "1";
	recorder = replay(stream);
	auto& c = start_crossing("", 1);
	EXPECT_EQ(play(), level_result::defeat);
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].second, "The file you have tried to load is corrupt");
	// Side 1's turn ended with the error; side 2 played live.
	EXPECT_TRUE(c.human_turns.empty());
	EXPECT_EQ(ai_turns, (std::vector<int>{2}));
	EXPECT_FALSE(c.replay_pending());
}

TEST_F(playsingle_turns, each_human_turn_records_one_end_of_turn)
{
	auto& c = start_crossing("", 3);
	c.human = [](single_controller& sc, unsigned) {
		sc.record_end_of_turn();
		sc.record_end_of_turn();
	};
	EXPECT_EQ(play(), level_result::defeat);
	EXPECT_EQ(c.human_turns.size(), 3u);
	// Three turns of two sides.
	EXPECT_EQ(recorded("end_turn"), 6);
	EXPECT_FALSE(c.end_turn_recorded());
}

TEST_F(playsingle_turns, a_side_handed_to_the_computer_plays_its_turn_again_and_the_view_moves)
{
	struct row
	{
		const char* name;
		const char* side2;
		/** The side the view shows afterwards (0-based). */
		std::size_t viewed;
	};
	const row rows[] = {
		{"another human side", "human", 1},
		{"no other human side", "ai", 0},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		fresh_state();
		ai_turns.clear();
		config lvl = crossing_level();
		lvl["turns"] = "1";
		(*lvl.get_children("side")[1])["controller"] = r.side2;
		ai_script = [this](korvane::test::scripted_ai& ai) { ai_turns.push_back(ai.get_info().team_num); };
		auto& c = start_single(lvl);
		std::size_t viewed_after_handing = 99;
		c.human = [&](single_controller& sc, unsigned side) {
			if(side == 1) {
				sc.teams()[0].set_controller(team::team_info::AI);
				throw end_turn_exception(1);
			}
		};
		ai_script = [&](korvane::test::scripted_ai& ai) {
			if(ai.get_info().team_num == 1) {
				viewed_after_handing = c.gui().viewing_team();
			}
			ai_turns.push_back(ai.get_info().team_num);
		};
		EXPECT_EQ(play(), level_result::defeat);
		EXPECT_EQ(ai_turns.front(), 1);
		EXPECT_EQ(viewed_after_handing, r.viewed);
	}
}

TEST_F(playsingle_turns, multi_turn_moves_start_the_turn)
{
	auto& c = start_crossing("", 1);
	// Side 1's leader walks toward a hex two rows down; side 2's target is its own hex.
	const map_location leader = c.map().starting_position(1);
	const map_location target(leader.x, leader.y + 2);
	const map_location other = c.map().starting_position(2);
	ASSERT_EQ(c.units().count(leader), 1u);
	ASSERT_EQ(c.units().count(target), 0u);
	c.units().find(leader)->second.set_goto(target);
	c.units().find(other)->second.set_goto(other);
	c.human = [&](single_controller& sc, unsigned) {
		EXPECT_EQ(sc.units().count(leader), 0u);
		EXPECT_EQ(sc.units().count(target), 1u);
		ASSERT_EQ(sc.units().count(other), 1u);
		EXPECT_EQ(sc.units().find(other)->second.get_goto(), map_location::null_location);
	};
	EXPECT_EQ(play(), level_result::defeat);
	EXPECT_EQ(recorded("move"), 1);
}

TEST_F(playsingle_turns, computer_turns_raise_their_events_and_pause)
{
	auto& c = start_crossing("", 1);
	bool browsing = false;
	ai_script = [&](korvane::test::scripted_ai&) { browsing = c.browse(); };
	const int waits = clock.waits;
	{
		korvane::test::switch_scope delays(game_config::no_delay, false);
		EXPECT_EQ(play(), level_result::defeat);
	}
	EXPECT_TRUE(browsing);
	// The 100 ms pause after the computer's turn, through the injected clock.
	EXPECT_GE(clock.waited, 100u);
	EXPECT_GT(clock.waits, waits);
}

TEST_F(playsingle_turns, the_real_default_ai_plays_a_turn)
{
	auto& c = start_crossing("", 1);
	ai_script = nullptr;
	const int gold = c.teams()[1].gold();
	EXPECT_EQ(play(), level_result::defeat);
	// It recruits with its gold.
	EXPECT_LT(c.teams()[1].gold(), gold);
	EXPECT_GT(recorded("recruit"), 0);
}

TEST_F(playsingle_turns, linger_waits_for_the_end_turn_command)
{
	auto& c = start_crossing("", 1);
	ASSERT_EQ(play(), level_result::defeat);
	// Left over from the last human turn: the linger mode must still wait.
	c.set_end_turn_requested(true);
	int slices = 0;
	clock.on_delay = [&] {
		if(++slices == 3) {
			ASSERT_TRUE(c.can_execute_command(hotkey::HOTKEY_ENDTURN));
			c.execute_command(hotkey::HOTKEY_ENDTURN);
		}
	};
	korvane::test::switch_scope delays(game_config::no_delay, false);
	c.linger(log);
	clock.on_delay = nullptr;
	EXPECT_GE(slices, 3);
	EXPECT_TRUE(c.linger());
	EXPECT_TRUE(c.browse());
	EXPECT_EQ(state.completion, "running");
	EXPECT_EQ(c.gui().game_mode(), 0);
	for(auto it = c.units().begin(); it != c.units().end(); ++it) {
		EXPECT_TRUE(it->second.user_end_turn());
	}
}

TEST_F(playsingle_turns, which_commands_are_available)
{
	auto& c = start_crossing("", 1);
	c.init_gui();
	c.set_player_number(1);
	struct row
	{
		HOTKEY_COMMAND command;
		bool playing;
		bool browsing;
		bool lingering;
		bool disabled;
	};
	// Playing: a human turn; browsing: a computer turn; lingering: after the end; disabled: while a command runs.
	const row rows[] = {
		{hotkey::HOTKEY_HOLDPOSITION, true, false, false, false},
		{hotkey::HOTKEY_ENDUNITTURN, true, false, false, false},
		{hotkey::HOTKEY_RECRUIT, true, false, false, false},
		{hotkey::HOTKEY_REPEATRECRUIT, true, false, false, false},
		{hotkey::HOTKEY_RECALL, true, false, false, false},
		{hotkey::HOTKEY_ENDTURN, true, false, true, false},
		{hotkey::HOTKEY_UPDATESHROUD, false, false, false, false},
		{hotkey::HOTKEY_DELAYSHROUD, false, false, false, false},
		{hotkey::HOTKEY_CONTINUE, false, false, false, false},
		{hotkey::HOTKEY_CREATEUNIT, false, false, false, false},
		{hotkey::HOTKEY_CHANGESIDE, false, false, false, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(static_cast<int>(r.command));
		c.set_browse(false);
		c.set_linger(false);
		EXPECT_EQ(c.can_execute_command(r.command), r.playing);
		c.set_browse(true);
		EXPECT_EQ(c.can_execute_command(r.command), r.browsing);
		c.set_linger(true);
		EXPECT_EQ(c.can_execute_command(r.command), r.lingering);
		c.set_browse(false);
		c.set_linger(false);
		const command_disabler disabled;
		EXPECT_EQ(c.can_execute_command(r.command), r.disabled);
	}

	// With fog, shroud updates may be delayed even while a command runs; the update itself needs commands.
	c.teams()[0].set_auto_shroud_updates(false);
	c.teams()[0].set_fog(true);
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_DELAYSHROUD));
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_UPDATESHROUD));
	{
		const command_disabler disabled;
		EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_DELAYSHROUD));
		EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_UPDATESHROUD));
	}
	c.set_linger(true);
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_DELAYSHROUD));
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_UPDATESHROUD));
	c.set_linger(false);

	// Debug mode and the mouse over the map for creating units and changing sides.
	korvane::test::switch_scope debug(game_config::debug, true);
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_CREATEUNIT));
	SDL_MouseMotionEvent motion{};
	motion.type = SDL_MOUSEMOTION;
	motion.x = static_cast<Uint16>(c.gui().get_location_x(map_location(5, 5)) + 36);
	motion.y = static_cast<Uint16>(c.gui().get_location_y(map_location(5, 5)) + 36);
	c.mouse().mouse_motion_event(motion, false);
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_CREATEUNIT));
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_CHANGESIDE));
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_LABELTERRAIN));
}

TEST_F(playsingle_turns, continue_needs_an_interrupted_move)
{
	auto& c = start_crossing("", 1);
	c.init_gui();
	c.set_player_number(1);
	const map_location pell = c.map().starting_position(1);
	select(c, pell);
	ASSERT_EQ(c.mouse().get_selected_hex(), pell);
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_CONTINUE));
	const map_location target(pell.x, pell.y + 2);
	c.units().find(pell)->second.set_interrupted_move(target);
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_CONTINUE));
	c.execute_command(hotkey::HOTKEY_CONTINUE);
	EXPECT_EQ(c.units().count(target), 1u);
}

// A lost connection and the end of a game started with "--exit-at-end".

std::vector<std::string> sent;

void record_sent(const config& cfg, int, bool)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	sent.push_back(out.str());
}

int one_connection()
{
	return 1;
}

TEST_F(playsingle_turns, a_lost_connection_offers_the_save_and_ends_the_game)
{
	// The save question is answered Yes with the name it proposes.
	std::string proposed;
	dialogs::save_name_hook() = [&proposed](const std::string&, const std::string&, const std::string&,
									std::string& name) {
		proposed = name;
		return 0;
	};
	// No connection named: the loop returns the quit.
	auto& c = start_crossing("", 2);
	c.human = [](single_controller&, unsigned) { throw network::error("gone"); };
	EXPECT_EQ(play(), level_result::quit);
	EXPECT_EQ(proposed.rfind(state.label + " Turn ", 0), 0u) << proposed;
	EXPECT_TRUE(save_game_exists(proposed));

	// One named: it is closed, and the error goes on to the caller.
	fresh_state();
	state.label = "Crossing lost";
	auto& d = start_crossing("", 2);
	d.human = [](single_controller&, unsigned) { throw network::error("gone", 7); };
	EXPECT_THROW(play(), network::error);
	EXPECT_TRUE(save_game_exists(proposed));
	dialogs::save_name_hook() = nullptr;
}

TEST_F(playsingle_turns, exit_at_end_sends_the_winning_attack_and_the_game_over_first)
{
	sent.clear();
	sides::connection_count_scope connections(&one_connection);
	sides::send_data_scope sender(&record_sent);
	korvane::test::switch_scope exit_at_end(game_config::exit_at_end, true);
	start_crossing("", 2);
	// The computer's winning attack, recorded but not sent yet, ends the level.
	ai_script = [](korvane::test::scripted_ai&) {
		recorder.add_attack(map_location(9, 4), map_location(10, 4), 0, 0);
		throw end_level_exception(level_result::victory);
	};
	try {
		play();
		FAIL() << "the program did not end";
	} catch(const korvane::test::program_exit& e) {
		EXPECT_EQ(e.code, 0);
	}
	ASSERT_GE(sent.size(), 2u);
	EXPECT_NE(sent[sent.size() - 2].find("[attack]"), std::string::npos);
	EXPECT_NE(sent.back().find("condition=\"game over\""), std::string::npos);
	EXPECT_NE(sent.back().find("result=\"victory\""), std::string::npos);
}

} // namespace

namespace {

TEST_F(playsingle_turns, the_story_is_shown_unless_the_replay_is_skipped)
{
	std::vector<std::string> shown;
	const hook_scope<playsingle_controller::story_function> story(playsingle_controller::story_hook(),
		[&](display&, const config& part, const config& lvl) {
			shown.push_back(part["text"].str() + " in " + lvl["id"].str());
		});
	config first;
	first["text"] = "one";
	config second;
	second["text"] = "two";
	const std::vector<config*> parts{&first, &second};
	for(const bool skip : {false, true}) {
		SCOPED_TRACE(skip);
		fresh_state();
		shown.clear();
		start_crossing("", 1);
		EXPECT_EQ(single->play_scenario(parts, log, skip), level_result::defeat);
		const std::vector<std::string> expected =
			skip ? std::vector<std::string>{}
				 : std::vector<std::string>{"one in 2p_shallow_crossing", "two in 2p_shallow_crossing"};
		EXPECT_EQ(shown, expected);
	}
}

TEST_F(playsingle_turns, the_turn_dialog_names_the_player_before_the_multi_turn_moves)
{
	preferences::set_turn_dialog(true);
	auto& c = start_crossing("", 1);
	const map_location leader = c.map().starting_position(1);
	const map_location target(leader.x, leader.y + 2);
	c.units().find(leader)->second.set_goto(target);
	bool leader_home_at_dialog = false;
	messages_seen = [&](const std::string&) { leader_home_at_dialog = c.units().count(leader) == 1; };
	EXPECT_EQ(play(), level_result::defeat);
	preferences::set_turn_dialog(false);
	ASSERT_FALSE(messages.empty());
	EXPECT_EQ(messages[0].first, "");
	EXPECT_EQ(messages[0].second, "It is now " + c.teams()[0].current_player() + "'s turn");
	EXPECT_TRUE(leader_home_at_dialog);
	EXPECT_EQ(c.units().count(target), 1u);
}

} // namespace

namespace {

TEST_F(playsingle_turns, the_command_handlers)
{
	auto& c = start_crossing("", 1);
	c.init_gui();
	c.set_player_number(1);
	const map_location leader = c.map().starting_position(1);
	select(c, leader);
	ASSERT_EQ(c.mouse().get_selected_hex(), leader);
	unit& u = c.units().find(leader)->second;

	// Holding a position also ends the unit's turn; letting go leaves it done, and "endunitturn" takes it back.
	c.execute_command(hotkey::HOTKEY_HOLDPOSITION);
	EXPECT_TRUE(u.hold_position());
	EXPECT_TRUE(u.user_end_turn());
	select(c, leader);
	c.execute_command(hotkey::HOTKEY_HOLDPOSITION);
	EXPECT_FALSE(u.hold_position());
	EXPECT_TRUE(u.user_end_turn());
	c.execute_command(hotkey::HOTKEY_ENDUNITTURN);
	EXPECT_FALSE(u.user_end_turn());

	// Browsing refuses them inside the handlers too.
	c.set_browse(true);
	c.execute_command(hotkey::HOTKEY_ENDUNITTURN);
	EXPECT_FALSE(u.user_end_turn());
	c.execute_command(hotkey::HOTKEY_ENDTURN);
	EXPECT_FALSE(c.end_turn_requested());
	// Lingering, "endturn" only ends the linger mode.
	c.set_linger(true);
	c.execute_command(hotkey::HOTKEY_ENDTURN);
	EXPECT_TRUE(c.end_turn_requested());
	c.set_end_turn_requested(false);
	c.set_browse(false);
	c.set_linger(false);
	c.execute_command(hotkey::HOTKEY_ENDTURN);
	EXPECT_TRUE(c.end_turn_requested());

	// Shroud updates delayed, then applied and no longer delayed.
	ASSERT_TRUE(c.teams()[0].auto_shroud_updates());
	c.execute_command(hotkey::HOTKEY_DELAYSHROUD);
	EXPECT_FALSE(c.teams()[0].auto_shroud_updates());
	c.execute_command(hotkey::HOTKEY_DELAYSHROUD);
	EXPECT_TRUE(c.teams()[0].auto_shroud_updates());
}

} // namespace
