#include "media/command_executor.hpp"

#include "base/config.hpp"
#include "media/preferences_media.hpp"
#include "media/sound.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/dialog_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using hotkey::HOTKEY_COMMAND;
using korvane::test::captured_log;
using korvane::test::severity_scope;

#define RECORD(op)                                                                                                     \
	void op() override                                                                                                 \
	{                                                                                                                  \
		calls.push_back(#op);                                                                                          \
	}

/** Records every operation it is sent, the questions it is asked and what it runs. */
class recording_executor : public hotkey::command_executor
{
public:
	RECORD(cycle)
	RECORD(cycle_back)
	RECORD(end_turn)
	RECORD(leader)
	RECORD(hold_position)
	RECORD(end_unit_turn)
	RECORD(undo)
	RECORD(redo)
	RECORD(describe_unit)
	RECORD(rename_unit)
	RECORD(save)
	RECORD(save_replay)
	RECORD(save_map)
	RECORD(load)
	RECORD(toggle_grid)
	RECORD(status_table)
	RECORD(recall)
	RECORD(recruit)
	RECORD(repeat_recruit)
	RECORD(speak)
	RECORD(speak_to_ally)
	RECORD(speak_to_all)
	RECORD(create_unit)
	RECORD(change_side)
	RECORD(preferences)
	RECORD(objectives)
	RECORD(unit_list)
	RECORD(statistics)
	RECORD(clear_labels)
	RECORD(delay_shroud)
	RECORD(update_shroud)
	RECORD(continue_move)
	RECORD(search)
	RECORD(help)
	RECORD(chat_log)
	RECORD(user_command)
	RECORD(clear_messages)
	RECORD(change_language)
	RECORD(play_replay)
	RECORD(reset_replay)
	RECORD(stop_replay)
	RECORD(replay_next_turn)
	RECORD(replay_next_side)
	RECORD(replay_show_everything)
	RECORD(replay_show_each)
	RECORD(replay_show_team1)
	RECORD(replay_skip_animation)
	RECORD(edit_set_terrain)
	RECORD(edit_quit)
	RECORD(edit_new_map)
	RECORD(edit_load_map)
	RECORD(edit_save_map)
	RECORD(edit_save_as)
	RECORD(edit_set_start_pos)
	RECORD(edit_flood_fill)
	RECORD(edit_fill_selection)
	RECORD(edit_rotate_selection)
	RECORD(edit_cut)
	RECORD(edit_copy)
	RECORD(edit_paste)
	RECORD(edit_revert)
	RECORD(edit_resize)
	RECORD(edit_flip)
	RECORD(edit_select_all)
	RECORD(edit_draw)
	RECORD(edit_refresh)
	RECORD(edit_update)
	RECORD(edit_auto_update)
	void label_terrain(bool team_only) override
	{
		calls.push_back(team_only ? "label_terrain(true)" : "label_terrain(false)");
	}
	void show_enemy_moves(bool best_possible) override
	{
		calls.push_back(best_possible ? "show_enemy_moves(true)" : "show_enemy_moves(false)");
	}

	bool can_execute_command(HOTKEY_COMMAND command, int index) const override
	{
		asked.emplace_back(command, index);
		return refused.count(command) == 0;
	}
	bool execute_command(HOTKEY_COMMAND command, int index) override
	{
		ran.emplace_back(command, index);
		return command_executor::execute_command(command, index);
	}
	std::string menu_item_image(HOTKEY_COMMAND command, int) const override
	{
		const auto it = images.find(command);
		return it == images.end() ? std::string() : it->second;
	}
	int get_action_state(HOTKEY_COMMAND command) const override
	{
		const auto it = states.find(command);
		return it == states.end() ? hotkey::STATELESS : it->second;
	}

	std::vector<std::string> calls;
	mutable std::vector<std::pair<int, int>> asked;
	std::vector<std::pair<int, int>> ran;
	std::set<int> refused;
	std::map<int, std::string> images;
	std::map<int, int> states;
};

#undef RECORD

struct quit_answered
{
};

/**
 * A real dummy-driver screen with the default bindings of the data folder and
 * a fresh preferences store; the quit hook throws what the play layer's would.
 */
class commands : public korvane::test::dialog_screen
{
protected:
	void SetUp() override
	{
		dialog_screen::SetUp();
		config data;
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/hotkeys.cfg");
		ASSERT_TRUE(in.good());
		read_kvl(data, in);
		hotkey::load_hotkeys(data);
		hotkey::load_descriptions();
	}

	/** The input for the next modal loop, one step per idle pass. */
	void answer(std::vector<step> steps)
	{
		// A loop ends on the pass that sees a key, before the step that lets it go.
		input.release_keys();
		script = std::move(steps);
		next_step_from_start();
	}

	static void bind(const std::string& command, const std::string& attributes)
	{
		config cfg;
		read_kvl_string(cfg, "[hotkey]\ncommand=\"" + command + "\"\n" + attributes + "\n[/hotkey]\n");
		hotkey::load_hotkeys(cfg);
	}

	static SDL_KeyboardEvent key_press(SDLKey sym, Uint16 character = 0, SDLMod mod = KMOD_NONE)
	{
		SDL_KeyboardEvent e{};
		e.type = SDL_KEYDOWN;
		e.state = SDL_PRESSED;
		e.keysym.sym = sym;
		e.keysym.unicode = character;
		e.keysym.mod = mod;
		return e;
	}
	static SDL_Event as_event(const SDL_KeyboardEvent& key)
	{
		SDL_Event e{};
		e.key = key;
		return e;
	}

	korvane::test::prefs_sandbox box;
	hotkey::manager bindings;
	int quits = 0;
	hotkey::quit_hook_scope quit_hook{[this] {
		++quits;
		throw quit_answered();
	}};
};

TEST_F(commands, the_dispatcher_sends_each_command_to_its_operation)
{
	const std::pair<int, const char*> table[] = {{0, "cycle"}, {1, "cycle_back"}, {22, "end_turn"}, {4, "leader"},
		{2, "hold_position"}, {3, "end_unit_turn"}, {5, "undo"}, {6, "redo"}, {13, "describe_unit"},
		{14, "rename_unit"}, {15, "save"}, {16, "save_replay"}, {17, "save_map"}, {18, "load"}, {23, "toggle_grid"},
		{24, "status_table"}, {21, "recall"}, {19, "recruit"}, {20, "repeat_recruit"}, {27, "speak"},
		{44, "speak_to_ally"}, {45, "speak_to_all"}, {28, "create_unit"}, {29, "change_side"}, {30, "preferences"},
		{31, "objectives"}, {32, "unit_list"}, {33, "statistics"}, {35, "label_terrain(true)"},
		{36, "label_terrain(false)"}, {37, "clear_labels"}, {38, "show_enemy_moves(false)"},
		{39, "show_enemy_moves(true)"}, {40, "delay_shroud"}, {41, "update_shroud"}, {42, "continue_move"},
		{43, "search"}, {46, "help"}, {47, "chat_log"}, {79, "user_command"}, {80, "clear_messages"},
		{48, "change_language"}, {49, "play_replay"}, {50, "reset_replay"}, {51, "stop_replay"},
		{52, "replay_next_turn"}, {53, "replay_next_side"}, {54, "replay_show_everything"}, {55, "replay_show_each"},
		{56, "replay_show_team1"}, {57, "replay_skip_animation"}, {58, "edit_set_terrain"}, {59, "edit_quit"},
		{63, "edit_new_map"}, {64, "edit_load_map"}, {60, "edit_save_map"}, {61, "edit_save_as"},
		{62, "edit_set_start_pos"}, {65, "edit_flood_fill"}, {66, "edit_fill_selection"}, {67, "edit_rotate_selection"},
		{68, "edit_cut"}, {69, "edit_copy"}, {70, "edit_paste"}, {71, "edit_revert"}, {72, "edit_resize"},
		{73, "edit_flip"}, {74, "edit_select_all"}, {75, "edit_draw"}, {76, "edit_refresh"}, {77, "edit_update"},
		{78, "edit_auto_update"}};
	const int builtins[] = {7, 8, 9, 10, 11, 12, 25, 26, 34};
	std::set<int> seen;
	for(const auto& [id, call] : table) {
		recording_executor e;
		EXPECT_TRUE(e.command_executor::execute_command(static_cast<HOTKEY_COMMAND>(id), -1)) << id;
		EXPECT_EQ(e.calls, std::vector<std::string>{call}) << id;
		seen.insert(id);
	}
	for(int id : builtins) {
		seen.insert(id);
	}
	EXPECT_EQ(seen.size(), 81u); // every command once, in one of the two lists

	for(int id : {7, 8, 9, 10, 11, 12, 25, 26, 34, 81, 82, 1000}) {
		recording_executor e;
		EXPECT_FALSE(e.command_executor::execute_command(static_cast<HOTKEY_COMMAND>(id), 3)) << id;
		EXPECT_TRUE(e.calls.empty()) << id;
	}
}

TEST_F(commands, built_in_commands_run_unless_the_executor_refuses_or_handles_them)
{
	ASSERT_FALSE(preferences::fullscreen());
	ASSERT_FALSE(preferences::turbo());
	const bool scrolling = preferences::mouse_scrolling();

	for(HOTKEY_COMMAND c :
		{hotkey::HOTKEY_ZOOMIN, hotkey::HOTKEY_ZOOMOUT, hotkey::HOTKEY_ZOOMDEFAULT, hotkey::HOTKEY_SCREENSHOT,
			hotkey::HOTKEY_FULLSCREEN, hotkey::HOTKEY_ACCELERATED, hotkey::HOTKEY_MOUSESCROLL}) {
		hotkey::execute_command(screen, c, nullptr);
	}
	EXPECT_EQ(screen.zoom_changes, (std::vector<int>{4, -4}));
	EXPECT_EQ(screen.default_zoom_toggles, 1);
	EXPECT_EQ(screen.screenshots, 1);
	EXPECT_TRUE(preferences::fullscreen());
	EXPECT_TRUE(preferences::turbo());
	EXPECT_EQ(preferences::mouse_scrolling(), !scrolling);

	// Asked first: a refusal stops the built-in toggle too.
	recording_executor refusing;
	refusing.refused = {hotkey::HOTKEY_FULLSCREEN};
	hotkey::execute_command(screen, hotkey::HOTKEY_FULLSCREEN, &refusing, 2);
	EXPECT_TRUE(preferences::fullscreen());
	EXPECT_EQ(refusing.asked, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_FULLSCREEN, 2}}));
	EXPECT_TRUE(refusing.ran.empty());

	// Allowed but not handled: the built-in runs after the executor's dispatcher.
	recording_executor willing;
	hotkey::execute_command(screen, hotkey::HOTKEY_FULLSCREEN, &willing);
	EXPECT_FALSE(preferences::fullscreen());
	EXPECT_EQ(willing.ran, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_FULLSCREEN, -1}}));

	// Handled by the executor: nothing built in follows; without one, an action command is ignored, and not logged
	// either: the keys of a text box reach here too.
	hotkey::execute_command(screen, hotkey::HOTKEY_UNDO, &willing);
	EXPECT_EQ(willing.calls, std::vector<std::string>{"undo"});
	const severity_scope debug("general", 3);
	captured_log log;
	hotkey::execute_command(screen, hotkey::HOTKEY_UNDO, nullptr);
	// Not in a game: "quit" asks nothing (a dialog would fail the script-less loop).
	hotkey::execute_command(screen, hotkey::HOTKEY_QUIT, nullptr);
	EXPECT_EQ(log.str(), "");
	EXPECT_EQ(quits, 0);
}

TEST_F(commands, mute_saves_the_switches_and_restores_them)
{
	ASSERT_TRUE(preferences::set_sound(true));
	ASSERT_TRUE(preferences::set_music(false));
	hotkey::execute_command(screen, hotkey::HOTKEY_MUTE, nullptr);
	EXPECT_FALSE(preferences::sound_on());
	EXPECT_FALSE(preferences::music_on());
	hotkey::execute_command(screen, hotkey::HOTKEY_MUTE, nullptr);
	EXPECT_TRUE(preferences::sound_on());
	EXPECT_FALSE(preferences::music_on());
	sound::close();
}

TEST_F(commands, escape_in_a_game_asks_the_quit_question_whatever_it_is_bound_to)
{
	bind("cycle", "key=escape");
	recording_executor e;
	const SDL_KeyboardEvent escape = key_press(SDLK_ESCAPE, 27);

	// On the title screen Escape runs its binding.
	hotkey::key_event(screen, escape, &e);
	EXPECT_EQ(e.calls, std::vector<std::string>{"cycle"});
	EXPECT_EQ(e.ran, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_CYCLE, -1}}));

	screen.playing = true;
	e.calls.clear();
	{
		const severity_scope info("display", 2);
		captured_log log;
		answer(press(SDLK_ESCAPE)); // "No" by Escape
		hotkey::key_event(screen, escape, &e);
		EXPECT_NE(log.str().find("showing dialog 'Quit' 'Do you really want to quit?'"), std::string::npos);
	}
	EXPECT_EQ(quits, 0);
	EXPECT_TRUE(e.calls.empty());

	answer(press(SDLK_RETURN)); // "Yes"
	EXPECT_THROW(hotkey::key_event(screen, escape, &e), quit_answered);
	EXPECT_EQ(quits, 1);
	EXPECT_TRUE(e.calls.empty());

	// The "quit" command asks the same question, when the executor lets it through.
	answer(press(SDLK_RETURN));
	EXPECT_THROW(hotkey::key_event(screen, key_press(SDLK_q, 17, KMOD_LCTRL), &e), quit_answered);
	EXPECT_EQ(quits, 2);
	e.refused = {hotkey::HOTKEY_QUIT};
	hotkey::key_event(screen, key_press(SDLK_q, 17, KMOD_LCTRL), &e);
	EXPECT_EQ(quits, 2);
}

TEST_F(commands, the_basic_handler_inside_and_outside_dialogs)
{
	bind("cycle", "key=escape");
	screen.playing = true;
	recording_executor e;
	hotkey::basic_handler with_executor(&screen, &e);
	hotkey::basic_handler without_executor(&screen);
	hotkey::basic_handler without_screen(nullptr, &e);
	const SDL_Event escape = as_event(key_press(SDLK_ESCAPE, 27));
	const SDL_Event undo = as_event(key_press(SDLK_z, 26, KMOD_LCTRL));
	const SDL_Event zoom_in = as_event(key_press(SDLK_PLUS, '+'));

	// Outside dialogs: the key handling of the screens, built-in commands without an executor too.
	without_executor.handle_event(zoom_in);
	EXPECT_EQ(screen.zoom_changes, std::vector<int>{4});
	with_executor.handle_event(undo);
	EXPECT_EQ(e.calls, std::vector<std::string>{"undo"});
	SDL_Event released = undo;
	released.type = SDL_KEYUP;
	with_executor.handle_event(released);
	without_screen.handle_event(undo);
	EXPECT_EQ(e.calls, std::vector<std::string>{"undo"});

	{
		const gui::dialog_manager in_dialog;
		ASSERT_TRUE(gui::in_dialog());
		// Escape is only a key here: its binding runs, with no question (a dialog would fail the script-less loop).
		with_executor.handle_event(escape);
		with_executor.handle_event(undo);
		EXPECT_EQ(e.calls, (std::vector<std::string>{"undo", "cycle", "undo"}));
		without_executor.handle_event(zoom_in);
		without_executor.handle_event(escape);
		EXPECT_EQ(screen.zoom_changes, std::vector<int>{4});
		// A key bound to "quit" still goes through execute_command, which asks in a game.
		answer(press(SDLK_RETURN));
		EXPECT_THROW(with_executor.handle_event(as_event(key_press(SDLK_q, 17, KMOD_LCTRL))), quit_answered);
		EXPECT_EQ(quits, 1);
	}
	EXPECT_FALSE(gui::in_dialog());
	// Outside it again, Escape in a game asks.
	answer(press(SDLK_ESCAPE));
	with_executor.handle_event(escape);
	EXPECT_EQ(e.calls.size(), 3u);
}

TEST_F(commands, menu_rows_show_descriptions_key_names_and_an_image_column)
{
	recording_executor e;
	EXPECT_EQ(e.get_menu_items({"undo", "Open  "}), (std::vector<std::string>{"Undo=ctrl+z", "Open="}));
	EXPECT_TRUE(e.get_menu_items({}).empty());

	e.images[hotkey::HOTKEY_REDO] = "icons/redo.png";
	e.images[hotkey::HOTKEY_NULL] = "icons/text.png"; // a text that is not a command asks with the null command
	e.states[hotkey::HOTKEY_TOGGLEGRID] = hotkey::CHECKED;
	e.states[hotkey::HOTKEY_ACCELERATED] = hotkey::UNCHECKED;
	EXPECT_EQ(e.get_menu_items({"redo", "cycle", "togglegrid", "accelerated", "Other", "zoomdefault"}),
		(std::vector<std::string>{"&icons/redo.png=Redo=r", "=Next Unit=n",
			"&buttons/checkbox-pressed.png=Toggle Grid=ctrl+g", "&buttons/checkbox.png=Accelerated=ctrl+a",
			"&icons/text.png=Other=", "=Default Zoom=0"}));
	// An unbound command has an empty key name.
	bind("leader", "key=__none__");
	EXPECT_EQ(e.get_menu_items({"leader"}), std::vector<std::string>{"Leader="});
}

TEST_F(commands, show_menu_runs_one_item_at_once_or_the_chosen_row)
{
	recording_executor e;
	// Empty: nothing shown, nothing asked.
	e.show_menu({}, 100, 100, true, screen);
	EXPECT_TRUE(e.asked.empty());

	// One item, not a context menu: run at once as a key press would.
	e.show_menu({"undo"}, 100, 100, false, screen);
	EXPECT_EQ(e.ran, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_UNDO, -1}}));
	EXPECT_EQ(e.asked.front(), (std::pair<int, int>{hotkey::HOTKEY_UNDO, 0}));

	// The same item as a context menu: a one-row menu whose row runs with its index.
	const auto row = [&](const std::vector<std::string>& items, unsigned n) {
		gui::menu probe(video, e.get_menu_items(items), true, -1, -1, nullptr, nullptr, false);
		probe.set_location(110, 110);
		return probe.row_rect(n);
	};
	auto clicked = [this](const SDL_Rect& r) {
		return step([x = r.x + 5, y = r.y + r.h / 2] {
			SDL_Event ev[3]{motion(x, y), mouse_button(true, x, y), mouse_button(false, x, y)};
			for(SDL_Event& one : ev) {
				SDL_PushEvent(&one);
			}
		});
	};
	e.ran.clear();
	answer({clicked(row({"undo"}, 0)), idle()});
	e.show_menu({"undo"}, 100, 100, true, screen);
	EXPECT_EQ(e.ran, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_UNDO, 0}}));

	// Two rows: the second runs with index 1; dismissing runs nothing.
	e.ran.clear();
	answer({clicked(row({"undo", "redo"}, 1)), idle()});
	e.show_menu({"undo", "redo"}, 100, 100, false, screen);
	EXPECT_EQ(e.ran, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_REDO, 1}}));
	e.ran.clear();
	answer(press(SDLK_ESCAPE));
	e.show_menu({"undo", "redo"}, 100, 100, false, screen);
	EXPECT_TRUE(e.ran.empty());

	// Only the first item is asked: refused, no menu at all.
	e.refused = {hotkey::HOTKEY_UNDO};
	e.asked.clear();
	e.show_menu({"undo", "redo"}, 100, 100, false, screen);
	EXPECT_EQ(e.asked, (std::vector<std::pair<int, int>>{{hotkey::HOTKEY_UNDO, 0}}));
	EXPECT_EQ(e.calls, (std::vector<std::string>{"undo", "undo", "redo"}));
}

} // namespace
