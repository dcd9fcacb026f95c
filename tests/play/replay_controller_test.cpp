// The replay viewer on the headless play screen: the single-player crossing's
// six-turn save watched to its end in every way a player can step through it,
// Reset and the views, replay errors answered either way, and the campaign
// loop's entry that watches a loaded game.

#include "play/replay_controller.hpp"

#include "base/game_config.hpp"
#include "media/font.hpp"
#include "media/hotkeys.hpp"
#include "media/key.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/menu.hpp"
#include "widgets/tooltips.hpp"

#include "base/kvl_exception.hpp"
#include "display/game_display.hpp"
#include "display/reports.hpp"
#include "media/events.hpp"
#include "play/playcampaign.hpp"
#include "preferences/general.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "sides/savegame.hpp"
#include "sides/statistics.hpp"
#include "support/crossing_game.hpp"
#include "support/drawn_text.hpp"
#include "support/kvl_text.hpp"
#include "support/load_game.hpp"
#include "support/recording_map_screen.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::crossing_level;
using korvane::test::crossing_state;
using korvane::test::kvl_string;
using korvane::test::six_turn_crossing;

/** The commands of the six-turn save. */
const config& six_turn_commands()
{
	static const config stream = *korvane::test::play_fixture("crossing_final_save.cfg").child("replay");
	return stream;
}

/** Empty when @a got is @a want, else the first line where they differ. */
std::string first_difference(const std::string& got, const std::string& want)
{
	std::istringstream g(got), w(want);
	std::string gl, wl;
	for(int line = 1;; ++line) {
		const bool more_g = static_cast<bool>(std::getline(g, gl));
		const bool more_w = static_cast<bool>(std::getline(w, wl));
		if(!more_g && !more_w) {
			return "";
		}
		if(gl != wl || more_g != more_w) {
			return "line " + std::to_string(line) + ": got '" + gl + "', want '" + wl + "'";
		}
	}
}

/** @a text without its lines holding @a key. */
std::string without(const std::string& text, const std::string& key)
{
	std::istringstream in(text);
	std::string out, line;
	while(std::getline(in, line)) {
		if(line.find(key) == std::string::npos) {
			out += line + "\n";
		}
	}
	return out;
}

/** What a watched game must end with. */
struct game_end
{
	std::string state;
	std::string statistics;
};

class replay_viewer : public korvane::test::single_play
{
protected:
	void TearDown() override
	{
		viewer.reset();
		single_play::TearDown();
	}

	/** A new game state, seeded as the saved game started, and the recorder holding @a commands. */
	void start_over(const config& commands, bool skip)
	{
		viewer.reset();
		fresh_state();
		state.seed_random(20261227);
		start_numbers_.reset();
		start_engine_.seed(1);
		start_numbers_.emplace([this] { return static_cast<int>(start_engine_() & 0x7fffffff); });
		recorder = replay(commands);
		recorder.set_skip(skip);
	}

	/** The save's commands played by the single-player controller, skipping: the end the viewer must reach. */
	game_end single_player_end()
	{
		start_over(six_turn_commands(), true);
		auto& c = start_single(six_turn_crossing());
		c.human = [](korvane::test::single_controller&, unsigned) { ADD_FAILURE() << "a live turn"; };
		ai_script = [](korvane::test::scripted_ai&) { ADD_FAILURE() << "a live turn"; };
		EXPECT_EQ(play(), level_result::defeat);
		EXPECT_TRUE(recorder.at_end());
		game_end end{crossing_state(c.units(), c.teams(), state), sides_statistics()};
		single.reset();
		return end;
	}

	replay_controller& start_viewer(const config& lvl, const config& commands, bool skip)
	{
		start_over(commands, skip);
		level = lvl;
		viewer = std::make_unique<replay_controller>(level, korvane::test::core_unit_data().data, state, 0,
			std::atoi(level["turns"].c_str()), game_cfg(), video);
		return *viewer;
	}

	/**
	 * The viewer's end. Its statistics are the sides' totals: it emptied the
	 * scenario's record at its start, and the last turn's figures are those of
	 * the side it started last.
	 */
	game_end viewer_end() const
	{
		return {crossing_state(viewer->units(), viewer->teams(), state), sides_statistics()};
	}

	static std::string sides_statistics()
	{
		return without(without(without(kvl_string(statistics_write_config()), "mid_scenario="), "\tscenario="),
			"\tturn_");
	}

	std::unique_ptr<replay_controller> viewer;
	std::vector<std::string> questions;
	bool continue_after_error = true;

private:
	std::mt19937 start_engine_{1};
	std::optional<fresh_random_scope> start_numbers_;
	hook_scope<replay_controller::error_question> question_{replay_controller::error_question_hook(), [this] {
																questions.push_back("corrupt");
																return continue_after_error;
															}};
};

TEST_F(replay_viewer, every_way_through_the_save_reaches_its_end_and_reset_starts_it_again)
{
	const game_end expected = single_player_end();
	struct way
	{
		const char* name;
		bool skip;
		std::function<void(replay_controller&)> watch;
	};
	const auto step_until_end = [](hotkey::HOTKEY_COMMAND command) {
		return [command](replay_controller& v) {
			for(int i = 0; i < 100 && !recorder.at_end(); ++i) {
				ASSERT_TRUE(v.can_execute_command(command));
				v.execute_command(command);
				EXPECT_FALSE(v.is_playing());
			}
		};
	};
	const std::vector<way> ways{
		{"play, skipping", true, [](replay_controller& v) { v.execute_command(hotkey::HOTKEY_PLAYREPLAY); }},
		{"play", false, [](replay_controller& v) { v.execute_command(hotkey::HOTKEY_PLAYREPLAY); }},
		{"next turn", true, step_until_end(hotkey::HOTKEY_REPLAYNEXTTURN)},
		{"next side", false, step_until_end(hotkey::HOTKEY_REPLAYNEXTSIDE)},
	};
	for(const way& w : ways) {
		SCOPED_TRACE(w.name);
		auto& v = start_viewer(six_turn_crossing(), six_turn_commands(), w.skip);
		EXPECT_EQ(v.current_turn(), 1);
		EXPECT_EQ(v.show_team(), 1);
		w.watch(v);
		EXPECT_TRUE(recorder.at_end());
		EXPECT_FALSE(v.is_playing());
		EXPECT_EQ(first_difference(viewer_end().state, expected.state), "");
		EXPECT_EQ(first_difference(viewer_end().statistics, expected.statistics), "");
		EXPECT_EQ(v.first_player(), 1u);

		// Play at the end changes nothing.
		v.execute_command(hotkey::HOTKEY_PLAYREPLAY);
		EXPECT_EQ(first_difference(viewer_end().state, expected.state), "");

		v.execute_command(hotkey::HOTKEY_RESETREPLAY);
		EXPECT_EQ(v.current_turn(), 1);
		EXPECT_EQ(v.player_number(), 1u);
		EXPECT_EQ(recorder.get_position(), 0u);
		v.execute_command(hotkey::HOTKEY_PLAYREPLAY);
		EXPECT_EQ(first_difference(viewer_end().state, expected.state), "");
		EXPECT_EQ(first_difference(viewer_end().statistics, expected.statistics), "");
	}
	EXPECT_EQ(questions, std::vector<std::string>{});
}

TEST_F(replay_viewer, the_save_loaded_to_watch_is_watched_from_its_start_to_the_same_end)
{
	const game_end expected = single_player_end();
	const save_index_scope index;
	// The six-turn save as the game writes it: snapshot, commands and starting position.
	start_over(config(), true);
	state.label = "Six turns";
	state.snapshot = *korvane::test::play_fixture("crossing_final_save.cfg").child("snapshot");
	state.replay_data = six_turn_commands();
	state.starting_pos = six_turn_crossing();
	save_game(state);

	korvane::test::load_game(korvane::test::core_unit_data().data,
		std::string("Six turns") + (preferences::compress_saves() ? ".gz" : ""), state, true);
	EXPECT_EQ(recorder.get_position(), 0u);
	EXPECT_FALSE(recorder.is_skipping());
	ASSERT_EQ(recorder.command_count(), replay(six_turn_commands()).command_count());
	level = state.starting_pos;
	const korvane::test::cerr_capture logged;
	viewer = std::make_unique<replay_controller>(level, korvane::test::core_unit_data().data, state, 0,
		std::atoi(level["turns"].c_str()), game_cfg(), video);
	viewer->execute_command(hotkey::HOTKEY_PLAYREPLAY);
	// Loading it asks for no picture without a name.
	EXPECT_EQ(logged.str().find("could not open image ''"), std::string::npos) << logged.str();
	EXPECT_TRUE(recorder.at_end());
	EXPECT_EQ(first_difference(viewer_end().state, expected.state), "");
	EXPECT_EQ(first_difference(viewer_end().statistics, expected.statistics), "");
	EXPECT_EQ(questions, std::vector<std::string>{});
}

TEST_F(replay_viewer, reset_runs_the_opening_events_on_the_state_from_before_them)
{
	// The opening events give gold, place a unit and count themselves.
	const config lvl =
		crossing_level("[event]\nname=prestart\n[gold]\nside=1\namount=25\n[/gold]\n"
					   "[unit]\ntype=Vell Spearhand\ndescription=Watch\nrandom_traits=no\nside=1\nx=3\ny=3\n[/unit]\n"
					   "[set_variable]\nname=opened\nadd=1\n[/set_variable]\n[/event]\n"
					   "[event]\nname=start\n[gold]\nside=2\namount=7\n[/gold]\n[/event]\n");
	auto& v = start_viewer(lvl, six_turn_commands(), true);
	const std::string opened = crossing_state(v.units(), v.teams(), state);
	const int gold1 = v.teams()[0].gold();
	const int gold2 = v.teams()[1].gold();
	const std::size_t units = v.units().size();
	EXPECT_EQ(state.get_variable_const("opened").str(), "1");

	v.execute_command(hotkey::HOTKEY_REPLAYNEXTTURN);
	v.execute_command(hotkey::HOTKEY_RESETREPLAY);
	EXPECT_EQ(v.teams()[0].gold(), gold1);
	EXPECT_EQ(v.teams()[1].gold(), gold2);
	EXPECT_EQ(v.units().size(), units);
	EXPECT_EQ(state.get_variable_const("opened").str(), "1");
	EXPECT_EQ(crossing_state(v.units(), v.teams(), state), opened);
	EXPECT_EQ(v.status().turn(), 1u);
}

TEST_F(replay_viewer, after_reset_next_turn_and_next_side_step_as_from_a_fresh_start)
{
	// What a player sees: the units, the turn counters, the side in turn and the sidebar.
	const auto seen = [this](replay_controller& v) {
		std::string view = crossing_state(v.units(), v.teams(), state);
		view += "turn " + std::to_string(v.current_turn()) + "/" + std::to_string(v.status().turn()) + ", side "
				+ std::to_string(v.player_number()) + "\n";
		for(const team& t : v.teams()) {
			view += std::string("objectives ") + (t.objectives_changed() ? "new" : "seen") + "\n";
		}
		// The map as the viewer shows it: shrouded, fogged or seen.
		for(int y = 0; y < v.map().height(); ++y) {
			for(int x = 0; x < v.map().width(); ++x) {
				const map_location hex(x, y);
				view += v.gui().shrouded(hex) ? 's' : v.gui().fogged(hex) ? 'f' : '.';
			}
			view += "\n";
		}
		for(int r = reports::UNIT_DESCRIPTION; r <= reports::SIDE_PLAYING; ++r) {
			view += reports::report_name(static_cast<reports::TYPE>(r)) + ":";
			for(const reports::element& e : v.gui().drawn_report(static_cast<reports::TYPE>(r))) {
				view += " " + e.text + "|" + e.image.get_filename() + "|" + e.tooltip;
			}
			view += "\n";
		}
		return view;
	};
	using hotkey::HOTKEY_REPLAYNEXTSIDE;
	using hotkey::HOTKEY_REPLAYNEXTTURN;
	const std::vector<hotkey::HOTKEY_COMMAND> steps{HOTKEY_REPLAYNEXTTURN, HOTKEY_REPLAYNEXTSIDE, HOTKEY_REPLAYNEXTTURN,
		HOTKEY_REPLAYNEXTSIDE, HOTKEY_REPLAYNEXTSIDE, HOTKEY_REPLAYNEXTTURN};
	for(bool skip : {true, false}) {
		SCOPED_TRACE(skip ? "skipping" : "animated");
		std::vector<std::string> fresh;
		{
			auto& v = start_viewer(six_turn_crossing(), six_turn_commands(), skip);
			fresh.push_back(seen(v));
			for(hotkey::HOTKEY_COMMAND c : steps) {
				v.execute_command(c);
				fresh.push_back(seen(v));
			}
		}
		// Watched a while, a unit shown in the sidebar, then Reset.
		auto& v = start_viewer(six_turn_crossing(), six_turn_commands(), skip);
		for(int i = 0; i < 3; ++i) {
			v.execute_command(HOTKEY_REPLAYNEXTTURN);
		}
		v.gui().display_unit_hex(v.units().begin()->first);
		v.gui().draw(true, false);
		v.execute_command(hotkey::HOTKEY_RESETREPLAY);
		EXPECT_EQ(first_difference(seen(v), fresh[0]), "") << "after reset";
		for(std::size_t i = 0; i < steps.size(); ++i) {
			v.execute_command(steps[i]);
			EXPECT_EQ(first_difference(seen(v), fresh[i + 1]), "") << "step " << i + 1;
		}
	}
}

TEST_F(replay_viewer, the_three_views)
{
	auto& v = start_viewer(six_turn_crossing(), six_turn_commands(), true);
	auto& gui = v.gui();
	// At the start: side 1's view, with its fog and shroud.
	EXPECT_EQ(gui.viewing_team(), 0u);
	EXPECT_TRUE(gui.has_viewpoint());

	// Side 1 replayed: "Team 1" keeps its view while side 2 is the one replayed.
	v.execute_command(hotkey::HOTKEY_REPLAYNEXTSIDE);
	EXPECT_EQ(v.player_number(), 2u);
	EXPECT_EQ(gui.playing_team(), 1u);
	EXPECT_EQ(gui.viewing_team(), 0u);

	// The View menu marks the way of viewing in force, and the skipping when it is on.
	const std::vector<std::string> view_items{"replayshoweach", "replayshoweverything", "replayshowteam1",
		"replayskipanimation"};
	const auto marked = [&] {
		std::string rows;
		for(const std::string& row : v.get_menu_items(view_items)) {
			rows += row.rfind("&" + game_config::checkbox_pressed_image + "=", 0) == 0 ? 'x'
					: row.rfind("&" + game_config::checkbox_image + "=", 0) == 0       ? '.'
																					   : '?';
		}
		return rows;
	};
	EXPECT_EQ(marked(), "..x.") << "Team 1 at the start";

	v.execute_command(hotkey::HOTKEY_REPLAYSHOWEACH);
	EXPECT_EQ(marked(), "x...");
	EXPECT_EQ(v.show_team(), 0);
	EXPECT_EQ(gui.viewing_team(), 1u);
	EXPECT_TRUE(gui.has_viewpoint());
	v.execute_command(hotkey::HOTKEY_REPLAYNEXTSIDE);
	EXPECT_EQ(gui.viewing_team(), 0u);

	v.execute_command(hotkey::HOTKEY_REPLAYSHOWEVERYTHING);
	EXPECT_EQ(marked(), ".x..");
	EXPECT_TRUE(v.show_everything());
	EXPECT_FALSE(gui.has_viewpoint());

	v.execute_command(hotkey::HOTKEY_REPLAYSHOWTEAM1);
	EXPECT_EQ(v.show_team(), 1);
	EXPECT_FALSE(v.show_everything());
	EXPECT_EQ(gui.viewing_team(), 0u);
	EXPECT_TRUE(gui.has_viewpoint());

	// Skip animation toggles both flags, and back.
	const bool skipping = recorder.is_skipping();
	EXPECT_FALSE(v.skip_replay());
	v.execute_command(hotkey::HOTKEY_REPLAYSKIPANIMATION);
	EXPECT_EQ(recorder.is_skipping(), !skipping);
	EXPECT_TRUE(v.skip_replay());
	EXPECT_EQ(marked(), "..xx");
	v.execute_command(hotkey::HOTKEY_REPLAYSKIPANIMATION);
	EXPECT_EQ(recorder.is_skipping(), skipping);
	EXPECT_FALSE(v.skip_replay());
}

TEST_F(replay_viewer, the_viewers_commands_run_while_the_others_are_disabled)
{
	auto& v = start_viewer(six_turn_crossing(), six_turn_commands(), true);
	const command_disabler disabler;
	for(hotkey::HOTKEY_COMMAND c : {hotkey::HOTKEY_SAVE, hotkey::HOTKEY_SAVEREPLAY, hotkey::HOTKEY_CHATLOG,
			hotkey::HOTKEY_PLAYREPLAY, hotkey::HOTKEY_RESETREPLAY, hotkey::HOTKEY_STOPREPLAY,
			hotkey::HOTKEY_REPLAYNEXTTURN, hotkey::HOTKEY_REPLAYNEXTSIDE, hotkey::HOTKEY_REPLAYSHOWEVERYTHING,
			hotkey::HOTKEY_REPLAYSHOWEACH, hotkey::HOTKEY_REPLAYSHOWTEAM1, hotkey::HOTKEY_REPLAYSKIPANIMATION}) {
		EXPECT_TRUE(v.can_execute_command(c)) << c;
	}
	EXPECT_FALSE(v.can_execute_command(hotkey::HOTKEY_UNDO));
	// The theme's replay buttons are there, the end of turn is not.
	EXPECT_NE(v.gui().find_button("button-playreplay"), nullptr);
	EXPECT_NE(v.gui().find_button("button-nextside"), nullptr);
	EXPECT_EQ(v.gui().find_button("button-endturn"), nullptr);
	// The views and Skip animation are on the screen too: the View menu beside the buttons.
	EXPECT_NE(v.gui().find_button("button-replayview"), nullptr);
	const std::vector<theme::menu>& menus = v.gui().get_theme().menus();
	const auto view = std::find_if(menus.begin(), menus.end(),
		[](const theme::menu& m) { return m.get_id() == "button-replayview"; });
	ASSERT_NE(view, menus.end());
	EXPECT_EQ(view->items(),
		(std::vector<std::string>{"replayshoweach", "replayshoweverything", "replayshowteam1", "replayskipanimation"}));
	v.gui().draw(true, true);
	EXPECT_NE(korvane::test::save_screenshot(video.get_surface()), "");

	// The View menu as it opens under its button: the way of viewing in force marked, and drawn.
	input::state_scope keys;
	surface shot;
	int pass = 0;
	clock.on_delay = [&] {
		if(!gui::in_dialog()) {
			return;
		}
		if(++pass == 10) {
			shot = make_neutral_surface(video.get_surface());
			keys.set_key(SDLK_ESCAPE);
		}
	};
	const SDL_Rect r = view->location(v.gui().screen_area());
	// The menu's loop waits on the clock, which runs the steps above.
	const bool no_delay = game_config::no_delay;
	game_config::no_delay = false;
	v.show_menu(view->items(), r.x + 1, r.y + r.h + 1, false);
	game_config::no_delay = no_delay;
	clock.on_delay = nullptr;
	keys.set_key(SDLK_ESCAPE, false);
	ASSERT_FALSE(shot.null());
	EXPECT_NE(korvane::test::save_screenshot(shot, "replay_view_menu"), "");
	// Each row's check box beside its text, drawn whole.
	const int size = gui::menu::default_style->get_font_size();
	for(const std::string& item : view->items()) {
		const std::string& description = hotkey::get_hotkey_by_command(item).get_description();
		EXPECT_GT(korvane::test::drawn_whole_at(shot, video.screen_area(), description, {size}, font::colour_text), 0)
			<< item << " \"" << description << "\"";
	}

	// The Quit question after the pointer rested on Next Side: its tooltip goes with the screen under it.
	const gui::button* next_side = v.gui().find_button("button-nextside");
	ASSERT_NE(next_side, nullptr);
	const SDL_Rect b = next_side->location();
	process_tooltips(b.x + b.w / 2, b.y + b.h / 2);
	ASSERT_NE(tooltip_label(), 0) << "the tooltip shows";
	shot = surface();
	pass = 0;
	bool tip_under_the_question = true;
	clock.on_delay = [&] {
		if(!gui::in_dialog()) {
			return;
		}
		if(++pass == 10) {
			shot = make_neutral_surface(video.get_surface());
			tip_under_the_question = tooltip_label() != 0;
			keys.set_key(SDLK_ESCAPE);
		}
	};
	game_config::no_delay = false;
	hotkey::execute_command(v.gui(), hotkey::HOTKEY_QUIT, nullptr, -1);
	game_config::no_delay = no_delay;
	clock.on_delay = nullptr;
	keys.set_key(SDLK_ESCAPE, false);
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(tip_under_the_question);
	EXPECT_NE(korvane::test::save_screenshot(shot, "replay_quit_after_a_tooltip"), "");
}

TEST_F(replay_viewer, a_corrupt_command_asks_whether_to_go_on)
{
	// Side 1's first turn moves a unit from an empty hex.
	config commands;
	config& move = commands.add_child("command").add_child("move");
	config& step = move.add_child("source");
	step["x"] = "1";
	step["y"] = "1";
	config& to = move.add_child("destination");
	to["x"] = "2";
	to["y"] = "1";
	commands.add_child("command").add_child("end_turn");
	commands.add_child("command").add_child("end_turn");

	for(bool ok : {true, false}) {
		SCOPED_TRACE(ok ? "OK" : "Cancel");
		questions.clear();
		continue_after_error = ok;
		auto& v = start_viewer(six_turn_crossing(), commands, true);
		v.execute_command(hotkey::HOTKEY_REPLAYNEXTSIDE);
		EXPECT_EQ(questions, std::vector<std::string>{"corrupt"});
		// OK: the side is finished; Cancel: it is left unfinished and the viewer idle.
		EXPECT_EQ(v.player_number(), ok ? 2u : 1u);
		EXPECT_FALSE(v.is_playing());
	}
}

TEST_F(replay_viewer, play_replay_watches_a_loaded_game_until_quit)
{
	korvane::test::recording_map_screen screen{video};
	// The player quits after a few frames.
	struct quitter : events::pump_monitor
	{
		int pumps = 0;
		void process(events::pump_info&) override
		{
			if(++pumps == 5) {
				throw end_level_exception(level_result::quit);
			}
		}
	} player;

	start_over(six_turn_commands(), true);
	state.starting_pos = six_turn_crossing();
	state.snapshot["label"] = "old";
	play_replay(screen, state, game_cfg(), korvane::test::core_unit_data().data, video);
	EXPECT_GE(player.pumps, 5);
	EXPECT_TRUE(state.snapshot.empty());
	EXPECT_TRUE(recorder.is_empty());
	EXPECT_EQ(state.label, "Crossing");
}

std::vector<std::string> boxes;
void record_box(map_screen&, const std::string& message)
{
	boxes.push_back(message);
}

TEST_F(replay_viewer, play_replay_of_an_unknown_scenario_says_so)
{
	korvane::test::recording_map_screen screen{video};
	error_box_scope box(&record_box);
	boxes.clear();
	state.scenario = "nowhere";
	play_replay(screen, state, game_cfg(), korvane::test::core_unit_data().data, video);
	EXPECT_EQ(boxes, std::vector<std::string>{"Unknown scenario: 'nowhere'"});
}

} // namespace
