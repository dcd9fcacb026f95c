// The preferences window on the dummy driver: each test runs it with a
// script of input steps, one per idle pass of whatever modal loop is open,
// clicking where the pane reports its controls and holding keys on the input
// seam.

#include "preferences/dialogs/preferences_dialog.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/translation_env.hpp"
#include "base/tstring.hpp"
#include "display/theme.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/hotkeys.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/sound.hpp"
#include "media/text_env.hpp"
#include "media/video.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/display_screen.hpp"
#include "support/file_failures.hpp"
#include "support/game_language.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/pushed_input.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/widget_layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using korvane::test::push_click;
using korvane::test::push_key;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;
using pane_t = preferences::preferences_dialog;
using step = std::function<void()>;

config parse(const std::string& text)
{
	config cfg;
	std::istringstream in(text);
	read_kvl(cfg, in);
	return cfg;
}

/** Two advanced switches: one on by default, one whose field a test stores. */
const char* const advanced_cfg = "[advanced_preference]\n"
								 "    field=adv_fast\n"
								 "    name=Fast Things\n"
								 "    default=yes\n"
								 "[/advanced_preference]\n"
								 "[advanced_preference]\n"
								 "    field=adv_odd\n"
								 "    name=Odd Things\n"
								 "    default=no\n"
								 "[/advanced_preference]\n";

/** The rate buttons checked, whether Apply is enabled, and the custom rate box. */
std::string rate_state(pane_t& p)
{
	// Each word carries its own trailing space, so a state reads like "custom apply box 48000", or
	// "44100 box 44100" when Apply is disabled.
	return std::string(p.get_button(pane_t::RATE_22050_BUTTON).checked() ? "22050 " : "")
		   + (p.get_button(pane_t::RATE_44100_BUTTON).checked() ? "44100 " : "")
		   + (p.get_button(pane_t::RATE_CUSTOM_BUTTON).checked() ? "custom " : "")
		   + (p.get_button(pane_t::APPLY_RATE_BUTTON).enabled() ? "apply " : "") + "box " + p.custom_rate_box().text();
}

/** The lobby-join buttons checked. */
std::string joins_state(pane_t& p)
{
	// The names have no separator: two buttons checked at once would give "nonefriends", which
	// matches no expected state.
	return std::string(p.get_button(pane_t::LOBBY_JOINS_NONE_BUTTON).checked() ? "none" : "")
		   + (p.get_button(pane_t::LOBBY_JOINS_FRIENDS_BUTTON).checked() ? "friends" : "")
		   + (p.get_button(pane_t::LOBBY_JOINS_ALL_BUTTON).checked() ? "all" : "");
}

/**
 * The display tests' screen with the map display published to the
 * display-aware setters, a video backend that logs mode changes (with what
 * the preferences file holds at that moment) and waits that run the script.
 * The pane of the open window is `pane`, null while none is open.
 */
class prefs_window : public korvane::test::display_screen
{
protected:
	// The base class comes first because it provides the video the map display is built on, and
	// the recording backend is in place before that display is made. base_depth is taken after all
	// of them, so windows() counts only contexts opened later.
	void SetUp() override
	{
		::setenv("SDL_AUDIODRIVER", "dummy", 1);
		display_screen::SetUp();
		backend_ = std::make_unique<video_backend_scope>(recording_backend());
		disp = std::make_unique<terrain_display>(video, map);
		manager_ = std::make_unique<preferences::display_manager>(disp.get());
		base_depth = events::context_depth();
		// Runs one script step for each delay of whatever modal loop is waiting, so a step sees
		// what the loop's last pass left behind. After the script 300 empty passes are allowed;
		// the next one throws, so a window that does not close fails the test instead of hanging
		// it.
		clock.on_delay = [this] {
			if(next < script.size()) {
				// The index moves on before the step runs. If a step itself led to another delay,
				// that delay would take the following step and not repeat this one.
				script[next++]();
			} else if(++idle_after_script > 300) {
				throw std::runtime_error("a window is still open");
			}
		};
	}
	void TearDown() override
	{
		// The hook goes first because it holds this fixture. The rest is undone in the reverse of
		// SetUp's order, so the manager is gone before the display whose pointer it was given.
		clock.on_delay = nullptr;
		manager_.reset();
		disp.reset();
		backend_.reset();
		// Tests hand over the address of a config local to their body, so the pointer must not
		// outlast them.
		theme::set_known_themes(nullptr);
		sound::close();
		display_screen::TearDown();
	}

	video_backend recording_backend()
	{
		video_backend b;
		// Accepts any mode. A depth of 0 is answered with 32, since SDL takes an answer of 0 to
		// mean that the mode is not available.
		b.mode_ok = [](int, int, int bpp, Uint32) { return bpp == 0 ? 32 : bpp; };
		// Notes the mode before switching, with the file as it is at that moment. An entry reads
		// like "1024x768 F | " and then the file's text, where F marks full screen.
		b.set_video_mode = [this](int w, int h, int bpp, Uint32 flags) {
			modes_set.push_back(std::to_string(w) + "x" + std::to_string(h) + ((flags & SDL_FULLSCREEN) ? " F" : "")
								+ " | " + file_now());
			file_at_switch = file_id();
			// Full screen is taken off the real call: the tests check that it was asked for, not
			// that SDL enters it.
			return SDL_SetVideoMode(w, h, bpp, flags & ~SDL_FULLSCREEN);
		};
		// 0 is SDL's answer for success.
		b.set_gamma = [](float, float, float) { return 0; };
		// SDL's own marker for "any size will do": the pointer value -1, which must not be
		// followed as a list.
		b.list_modes = [](SDL_PixelFormat*, Uint32) { return reinterpret_cast<SDL_Rect**>(-1); };
		return b;
	}
	std::string file_now() const
	{
		struct stat st;
		// Asks for the file first, so a missing one gives a marker text in the log of modes.
		return ::stat(prefs.file().c_str(), &st) == 0 ? prefs.read_file() : "(no file)";
	}
	/** Which file is there: each write puts a new one in place. */
	ino_t file_id() const
	{
		struct stat st;
		// The inode number identifies the file; 0 stands for no file. Two equal numbers mean that
		// no write replaced the file in between.
		return ::stat(prefs.file().c_str(), &st) == 0 ? st.st_ino : 0;
	}

	/** Runs the window with @a steps; the last one should close it. */
	void run(std::vector<step> steps)
	{
		// Starts the script over and clears what an earlier run left, since a test may open
		// several windows in turn.
		script = std::move(steps);
		next = 0;
		idle_after_script = 0;
		// close() leaves Escape held, which would shut the next window at once.
		input.release_keys();
		events::reset_double_click(); // a click of an earlier run is no first half of a double click
		// Does not return until the window is closed, reopenings included. The whole script runs
		// inside this call, so the locals that its steps refer to only have to live until it
		// returns.
		preferences::show_preferences_dialog(*disp, game_cfg);
		// The watch sets pane back to null when the window goes, so a step must not use it after
		// that.
		EXPECT_EQ(pane, nullptr);
		// Steps left over mean that the window closed early and some checks did not run.
		EXPECT_EQ(next, script.size()) << "the window closed before its script ended";
	}

	static std::vector<step> idle(int n)
	{
		return std::vector<step>(static_cast<std::size_t>(n), [] {});
	}
	static std::vector<step> join(std::vector<std::vector<step>> parts)
	{
		std::vector<step> out;
		for(auto& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}

	/** A click on a control of the open pane, then a pass for the pane to see it. */
	std::vector<step> click(std::function<gui::widget&(pane_t&)> control)
	{
		// The control is looked up when the step runs, not when the script is put together: at
		// that time no pane is open, and a control's place is known only once there is one. The
		// empty second step gives the loop a pass to handle the click.
		return {[this, control] { push_click(control(*pane).location()); }, [] {}};
	}
	std::vector<step> click(pane_t::button_id id)
	{
		return click([id](pane_t& p) -> gui::widget& { return p.get_button(id); });
	}
	/** A click on line @a n of the section list. */
	std::vector<step> section(int n)
	{
		// The section list belongs to the window around the pane, so it is reached through the
		// parent.
		return {[this, n] { push_click(pane->parent()->get_menu().row_rect(static_cast<unsigned>(n))); }, [] {}};
	}
	/** A click on line @a n of one of the pane's menus. */
	std::vector<step> line(std::function<gui::menu&(pane_t&)> menu, int n)
	{
		return {[this, menu, n] { push_click(menu(*pane).row_rect(static_cast<unsigned>(n))); }, [] {}};
	}
	/** Holds Escape: the window closes on its next pass. */
	std::vector<step> close()
	{
		// Escape stays held after this step; run() lets it go before the next window opens.
		return {[this] { input.set_key(SDLK_ESCAPE); }};
	}
	/** Empties the store, then stores the attributes of @a text. */
	static void reset_store(const std::string& text)
	{
		// The keys are copied first because clear takes entries out of the very map this loop
		// walks.
		std::vector<std::string> keys;
		for(const auto& [key, v] : preferences::get_prefs().values()) {
			keys.push_back(key);
		}
		for(const std::string& key : keys) {
			preferences::clear(key);
		}
		const config stored = parse(text);
		for(const auto& [key, v] : stored.values()) {
			preferences::set(key, v.str());
		}
	}
	/** Holds @a k for one pass, then lets it go. */
	std::vector<step> press(SDLKey k)
	{
		// Two steps, so that a whole pass of the loop sees the key down before it goes up.
		return {[this, k] { input.set_key(k); }, [this, k] { input.set_key(k, false); }};
	}
	std::vector<step> check(std::function<void()> f) { return {std::move(f)}; }
	/** The depth of the event contexts: 1 while only the preferences window is open. */
	int windows() const { return static_cast<int>(events::context_depth() - base_depth); }

	input::state_scope input;
	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	preferences::display_setters_scope setters;
	std::unique_ptr<terrain_display> disp;
	config game_cfg = parse(advanced_cfg);

	pane_t* pane = nullptr;
	int opened = 0;
	// Follows the open pane for the scripts. opened counts only non-null calls, so closing adds
	// nothing and a window reopened after a mode switch counts again. It stands below pane and
	// opened because it writes to both.
	preferences::pane_watch_scope watch{[this](pane_t* p) {
		pane = p;
		opened += p != nullptr ? 1 : 0;
	}};
	// One entry for each mode change, in order, as "size, optional F, file text".
	std::vector<std::string> modes_set;
	// The file's inode number at the latest mode change, to tell whether it was written again
	// afterwards.
	ino_t file_at_switch = 0;
	std::size_t base_depth = 0;

	std::vector<step> script;
	std::size_t next = 0;
	int idle_after_script = 0;

private:
	std::unique_ptr<video_backend_scope> backend_;
	std::unique_ptr<preferences::display_manager> manager_;
};

// Initial states

TEST_F(prefs_window, controls_start_from_the_stored_values)
{
	// These panes are built directly, without a window around them, so the test opens an event
	// context for their controls.
	const events::event_context own;
	// shown turns the state in question into text, so sliders, buttons and labels can share one
	// table.
	struct row
	{
		const char* what;
		const char* stored;
		std::function<std::string(pane_t&)> shown;
		std::string expected;
	};
	const auto checked = [](pane_t::button_id id) {
		return [id](pane_t& p) { return std::string(p.get_button(id).checked() ? "checked" : "unchecked"); };
	};
	const auto value = [](pane_t::slider_id id) {
		return [id](pane_t& p) { return std::to_string(p.get_slider(id).value()); };
	};
	// Speeds are compared through to_string, hence the six decimals; 3 is not a listed speed and
	// falls back to 1. Buffer position 2 is 2048 and position 3 is 4096, so 3000, which lies
	// between them, takes 2, and 100 takes the lowest position, 0. A rate of 48000 has no button
	// of its own, so Custom is checked and Apply enabled.
	const std::vector<row> rows = {
		{"no such speed: 1", "turbo_speed=3",
			[](pane_t& p) { return std::to_string(p.speed_slider().item_selected()); }, "1.000000"},
		{"a listed speed", "turbo_speed=0.75",
			[](pane_t& p) { return std::to_string(p.speed_slider().item_selected()); }, "0.750000"},
		{"skip AI moves is the opposite", "show_ai_moves=no", checked(pane_t::SKIP_AI_MOVES_BUTTON), "checked"},
		{"grid off by default", "", checked(pane_t::GRID_BUTTON), "unchecked"},
		{"scroll speed", "scroll=70", value(pane_t::SCROLL_SLIDER), "70"},
		{"auto-saves", "auto_save_max=61", value(pane_t::AUTOSAVES_SLIDER), "61"},
		{"gamma read as 100 while not adjusted", "gamma=150", value(pane_t::GAMMA_SLIDER), "100"},
		{"gamma adjusted", "gamma=150\nadjust_gamma=yes", value(pane_t::GAMMA_SLIDER), "150"},
		{"idle rate", "idle_anim_rate=-10", value(pane_t::IDLE_ANIM_SLIDER), "-10"},
		{"music off", "music=no", checked(pane_t::MUSIC_BUTTON), "unchecked"},
		{"volume", "bell_volume=33", value(pane_t::BELL_SLIDER), "33"},
		{"buffer 2048 at 2", "sound_buffer_size=2048", value(pane_t::BUFFER_SIZE_SLIDER), "2"},
		{"buffer by default 4096", "", value(pane_t::BUFFER_SIZE_SLIDER), "3"},
		{"an odd buffer size takes the position below", "sound_buffer_size=3000", value(pane_t::BUFFER_SIZE_SLIDER),
			"2"},
		{"a tiny buffer size", "sound_buffer_size=100", value(pane_t::BUFFER_SIZE_SLIDER), "0"},
		{"buffer label", "sound_buffer_size=2048",
			[](pane_t& p) { return p.get_label(pane_t::BUFFER_SIZE_LABEL).caption(); }, "Buffer Size: 2048"},
		{"rate 48000: Custom and Apply", "sample_rate=48000", rate_state, "custom apply box 48000"},
		{"rate by default 44100", "", rate_state, "44100 box 44100"},
		{"lobby joins: all", "lobby_joins=all", joins_state, "all"},
		{"lobby joins: friends by default", "", joins_state, "friends"},
		{"chat lines: the label waits for the first pass", "chat_lines=12",
			[](pane_t& p) {
				return std::to_string(p.get_slider(pane_t::CHAT_LINES_SLIDER).value()) + " '"
					   + p.get_label(pane_t::CHAT_LINES_LABEL).caption() + "'";
			},
			"12 ''"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		reset_store(r.stored);
		const config stored = parse(r.stored);
		pane_t p(*disp, game_cfg);
		EXPECT_EQ(r.shown(p), r.expected);
		// Building a pane must not store anything: the row with gamma and adjust_gamma has to
		// leave exactly two keys. Defaults are stored only when the window makes its first pass.
		EXPECT_EQ(preferences::get_prefs().values().size(), stored.values().size()) << "nothing stored yet";
	}

	// The help texts.
	pane_t p(*disp, game_cfg);
	const std::vector<std::pair<gui::widget*, std::string>> helps = {
		{&p.get_slider(pane_t::SCROLL_SLIDER), "Change the speed of scrolling around the map"},
		{&p.speed_slider(), "Units move and fight speed"},
		{&p.get_button(pane_t::SKIP_AI_MOVES_BUTTON), "Do not animate AI units moving"},
		{&p.get_button(pane_t::SAVE_REPLAYS_BUTTON), "Save Replay on SP/MP Victory or MP Defeat"},
		{&p.get_slider(pane_t::AUTOSAVES_SLIDER), "Set maximum number of automatic saves to be retained"},
		{&p.get_button(pane_t::FULLSCREEN_BUTTON), "Choose whether the game should run full screen or in a window"},
		{&p.get_slider(pane_t::IDLE_ANIM_SLIDER), "Set the frequency of unit idle animations"},
		{&p.get_button(pane_t::THEME_BUTTON), "Change the theme the game runs with"},
		{&p.get_slider(pane_t::UI_SOUND_SLIDER), "Change the sound volume for button clicks, etc."},
		{&p.get_label(pane_t::SAMPLE_RATE_LABEL), "Change the sample rate"},
		{&p.custom_rate_box(), "User defined sample rate"},
		{&p.get_label(pane_t::BUFFER_SIZE_LABEL), "Change the buffer size"},
		{&p.get_label(pane_t::CHAT_LINES_LABEL), "Set the amount of chat lines shown"},
		{&p.get_button(pane_t::ICONIZE_LIST_BUTTON), "Show icons in front of the player names in the lobby."},
		{&p.get_button(pane_t::LOBBY_JOINS_ALL_BUTTON),
			"Show messages about all players joining the multiplayer lobby"},
		{&p.get_button(pane_t::MULTIPLAYER_OPTIONS_BUTTON), "Back to the multiplayer options"},
		{&p.user_name_box(), "Insert a username"},
	};
	for(const auto& [control, help] : helps) {
		EXPECT_EQ(control->help_string(), help);
	}
	EXPECT_EQ(p.get_button(pane_t::ADVANCED_SOUND_BUTTON).caption(), "Advanced Options");
	EXPECT_EQ(p.get_button(pane_t::STANDARD_SOUND_BUTTON).caption(), "Standard Options");
	// The toggle gets its caption from the chosen line of the advanced list, which has not
	// happened in a pane that has made no pass.
	EXPECT_EQ(p.get_button(pane_t::ADVANCED_TOGGLE_BUTTON).caption(), "");
}

TEST_F(prefs_window, the_first_pass_of_general_stores_its_sliders)
{
	// 3 is not one of the speeds, so the pass is expected to replace it with the 1 that the slider
	// shows.
	preferences::set("turbo_speed", "3");
	preferences::set("auto_save_max", "61");
	std::string speed_label, autosave_label;
	// Two idle passes come first, so that General has made a pass before the labels are read.
	run(join({idle(2), check([&] {
				  speed_label = pane->get_label(pane_t::SPEED_LABEL).caption();
				  autosave_label = pane->get_label(pane_t::AUTOSAVES_LABEL).caption();
			  }),
		close()}));
	EXPECT_EQ(preferences::get("turbo_speed"), "1");
	EXPECT_EQ(speed_label, "Speed: 1");
	EXPECT_EQ(preferences::get("auto_save_max"), "61");
	// 61 is stored as a plain number and shown as "infinite".
	EXPECT_EQ(autosave_label, "Maximum Auto-Saves: infinite");
	// Nothing stored a scroll speed before: the pass writes the slider's default.
	EXPECT_EQ(preferences::get("scroll"), "50");
	EXPECT_NE(prefs.read_file().find("turbo_speed=\"1\""), std::string::npos) << "written at the close";
}

TEST_F(prefs_window, check_boxes_store_at_once)
{
	// after is what one click leaves, starting from an empty store and so from the default. The
	// spelling counts: some switches store true, others yes or no, and the comparison is exact.
	struct row
	{
		int section;
		pane_t::button_id button;
		const char* key;
		const char* after;
	};
	const std::vector<row> rows = {
		{0, pane_t::TURBO_BUTTON, "turbo", "true"},
		{0, pane_t::SKIP_AI_MOVES_BUTTON, "show_ai_moves", "no"},
		{0, pane_t::GRID_BUTTON, "grid", "true"},
		{0, pane_t::DELETE_SAVES_BUTTON, "delete_saves", "yes"},
		{0, pane_t::SIDE_COLOURS_BUTTON, "show_side_colours", "no"},
		{1, pane_t::FLOATING_LABELS_BUTTON, "floating_labels", "no"},
		{1, pane_t::HALOES_BUTTON, "show_haloes", "no"},
		{1, pane_t::FLIP_TIME_BUTTON, "flip_time", "yes"},
		{1, pane_t::IDLE_ANIM_BUTTON, "idle_anim", "no"},
		{2, pane_t::MUSIC_BUTTON, "music", "no"},
		{2, pane_t::UI_SOUND_BUTTON, "UI_sound", "no"},
		{3, pane_t::CHAT_TIMESTAMP_BUTTON, "chat_timestamp", "yes"},
		{3, pane_t::SORT_LIST_BUTTON, "sort_list", "no"},
		{3, pane_t::LOBBY_JOINS_NONE_BUTTON, "lobby_joins", "none"},
	};
	std::vector<step> steps = idle(1);
	// The section is chosen before each click, even if it is already open, so rows can be added or
	// moved freely.
	for(const row& r : rows) {
		steps = join({steps, section(r.section), click(r.button)});
	}
	// Some rate other than 0, so that its fall to 0 can be seen. The steps above are only built,
	// not run, so this still comes before the window opens.
	preferences::set("idle_anim_rate", "12");
	bool rate_slider_enabled = true;
	std::string joins;
	steps = join({steps, check([&] {
					  rate_slider_enabled = pane->get_slider(pane_t::IDLE_ANIM_SLIDER).enabled();
					  // Friends is the default, so "x--" also shows that clicking None let the
					  // other button go.
					  for(auto id : {pane_t::LOBBY_JOINS_NONE_BUTTON, pane_t::LOBBY_JOINS_FRIENDS_BUTTON,
							  pane_t::LOBBY_JOINS_ALL_BUTTON}) {
						  joins += pane->get_button(id).checked() ? "x" : "-";
					  }
				  }),
		close()});
	run(steps);
	for(const row& r : rows) {
		EXPECT_EQ(preferences::get(r.key), r.after) << r.key;
	}
	// Idle animations off: the rate goes to 0 with them.
	EXPECT_EQ(preferences::get("idle_anim_rate"), "0");
	EXPECT_FALSE(rate_slider_enabled);
	EXPECT_EQ(joins, "x--");
}

// The advanced sound options

TEST_F(prefs_window, sample_rates_and_buffer_sizes)
{
	preferences::set("sample_rate", "48000");
	preferences::set("sound_buffer_size", "2048");
	// Steps write down what they see and the checks follow after the window has closed. A note
	// that was not taken reads as an empty string and fails its comparison.
	std::map<std::string, std::string> seen;
	const auto note = [&](const std::string& name) {
		// The name is copied into the step because it belongs to a call that is over by the time
		// the script runs; seen lives in the test and can be held by reference.
		return check(
			[this, &seen, name] { seen[name] = rate_state(*pane) + " stored " + preferences::get("sample_rate"); });
	};
	const auto type_rate = [this](const std::string& t) {
		return check([this, t] { pane->custom_rate_box().set_text(t); });
	};
	// 11025 is put in the store behind the pane's back. If the second click on the checked 22050
	// button stored anything, 22050 would come back and the note would show it.
	std::vector<step> steps = join({idle(1), section(2), click(pane_t::ADVANCED_SOUND_BUTTON), note("start"),
		click(pane_t::RATE_22050_BUTTON), note("22050"),
		// Clicked again it stays checked and stores nothing.
		check([] { preferences::set("sample_rate", "11025"); }), click(pane_t::RATE_22050_BUTTON), note("again"),
		click(pane_t::RATE_CUSTOM_BUTTON), note("custom")});
	// Apply takes only an unsigned decimal number that fits an int; the box keeps what it holds.
	const std::vector<std::pair<std::string, std::string>> texts = {{"", "11025"}, {"abc", "11025"}, {"-5", "11025"},
		{"2147483648", "11025"}, {"12a", "11025"}, {" 32000 ", "32000"}};
	// 2147483648 is one more than the largest int and is refused. The spaces around 32000 are
	// allowed for and stay in the box. The one accepted text comes last, so the refused ones all
	// find 11025 still stored.
	for(const auto& [t, stored] : texts) {
		// t is copied under its own name because a structured binding cannot be captured directly
		// in C++17.
		steps = join({steps, type_rate(t), click(pane_t::APPLY_RATE_BUTTON), check([this, &seen, t = t] {
						  seen["apply '" + t + "'"] =
							  preferences::get("sample_rate") + " box '" + pane->custom_rate_box().text() + "'";
					  })});
	}
	std::string buffer_label;
	// The first click lands on the slider without aiming at a position; the one after it settles
	// the value.
	steps = join(
		{steps, click([](pane_t& p) -> gui::widget& { return p.get_slider(pane_t::BUFFER_SIZE_SLIDER); }), check([] {}),
			// The right end of the slider: position 3.
			check([this] {
				// x + w - 1 is the last column that still belongs to the slider; x + w would
				// already be outside it.
				const SDL_Rect r = pane->get_slider(pane_t::BUFFER_SIZE_SLIDER).location();
				push_click(r.x + r.w - 1, r.y + r.h / 2);
			}),
			idle(1), check([&] { buffer_label = pane->get_label(pane_t::BUFFER_SIZE_LABEL).caption(); }),
			click(pane_t::STANDARD_SOUND_BUTTON),
			check([&] { seen["back"] = std::to_string(pane->current_section()); }), close()});
	run(steps);
	EXPECT_EQ(seen["start"], "custom apply box 48000 stored 48000");
	EXPECT_EQ(seen["22050"], "22050 box 48000 stored 22050");
	EXPECT_EQ(seen["again"], "22050 box 48000 stored 11025");
	// Choosing Custom enables Apply but stores nothing: 11025 is still there until Apply is
	// clicked.
	EXPECT_EQ(seen["custom"], "custom apply box 48000 stored 11025");
	for(const auto& [t, stored] : texts) {
		EXPECT_EQ(seen["apply '" + t + "'"], stored + " box '" + t + "'");
	}
	EXPECT_EQ(preferences::get("sound_buffer_size"), "4096");
	EXPECT_EQ(buffer_label, "Buffer Size: 4096");
	// The Standard Options button leads back to the sound section, 2.
	EXPECT_EQ(seen["back"], "2");
}

// Sections

TEST_F(prefs_window, each_control_shows_in_exactly_one_section)
{
	// After run() the controls are gone and these pointers serve only as keys: they must not be
	// followed then.
	std::map<const events::handler*, std::vector<int>> shown_in;
	std::map<int, std::string> button_sections;
	std::vector<step> steps = idle(1);
	// FRIENDS_SECTION is the last number, so the loop also visits the second pages, 5 and 6, which
	// have no line of their own in the section list.
	for(int s = 0; s <= pane_t::FRIENDS_SECTION; ++s) {
		steps = join({steps, check([this, s, &shown_in] {
						  pane->set_selection(s);
						  for(events::handler* h : pane->handler_members()) {
							  // The cast holds only as long as each handler the pane reports is a
							  // widget.
							  if(!static_cast<gui::widget*>(h)->hidden()) {
								  shown_in[h].push_back(s);
							  }
						  }
					  })});
	}
	std::size_t members = 0;
	// Buttons are matched to their sections while the window is open, since get_button needs the
	// pane. -1 stands for a button that did not show anywhere.
	std::map<pane_t::button_id, int> button_of;
	steps = join({steps, check([&] {
					  members = pane->handler_members().size();
					  for(int b = 0; b < pane_t::BUTTON_COUNT; ++b) {
						  const auto id = static_cast<pane_t::button_id>(b);
						  const auto it = shown_in.find(&pane->get_button(id));
						  button_of[id] = it == shown_in.end() || it->second.empty() ? -1 : it->second.front();
					  }
				  }),
		close()});
	run(steps);
	// 66 in all. A control added to the pane changes this sum.
	EXPECT_EQ(members, 39u + 11u + 12u + 2u + 2u);
	// Together with the loop below this gives exactly one section each: as many controls were seen
	// as exist, and none of them twice.
	EXPECT_EQ(shown_in.size(), members) << "every control shows somewhere";
	for(const auto& [control, sections] : shown_in) {
		EXPECT_EQ(sections.size(), 1u) << "a control shown in several sections";
	}
	const std::vector<std::pair<pane_t::button_id, int>> expected = {{pane_t::HOTKEYS_BUTTON, 0},
		{pane_t::TURN_DIALOG_BUTTON, 0}, {pane_t::THEME_BUTTON, 1}, {pane_t::FULLSCREEN_BUTTON, 1},
		{pane_t::TURN_BELL_BUTTON, 2}, {pane_t::ADVANCED_SOUND_BUTTON, 2}, {pane_t::FRIENDS_LIST_BUTTON, 3},
		{pane_t::CHAT_TIMESTAMP_BUTTON, 3}, {pane_t::ADVANCED_TOGGLE_BUTTON, 4}, {pane_t::APPLY_RATE_BUTTON, 5},
		{pane_t::STANDARD_SOUND_BUTTON, 5}, {pane_t::REMOVE_BUTTON, 6}, {pane_t::MULTIPLAYER_OPTIONS_BUTTON, 6}};
	for(const auto& [id, s] : expected) {
		EXPECT_EQ(button_of[id], s) << id;
	}
}

TEST_F(prefs_window, enabled_states_follow_the_stored_switches)
{
	struct row
	{
		const char* stored;
		int section;
		std::function<gui::widget&(pane_t&)> control;
		bool enabled;
	};
	const auto slider = [](pane_t::slider_id id) {
		return [id](pane_t& p) -> gui::widget& { return p.get_slider(id); };
	};
	const auto label = [](pane_t::label_id id) { return [id](pane_t& p) -> gui::widget& { return p.get_label(id); }; };
	const auto speed = [](pane_t& p) -> gui::widget& { return p.speed_slider(); };
	// An empty text tests the default. The two music=no rows show that the switch greys its own
	// slider and leaves the sound slider alone.
	const std::vector<row> rows = {
		{"", 0, speed, false},
		{"", 0, label(pane_t::SPEED_LABEL), false},
		{"turbo=true", 0, speed, true},
		{"", 0, slider(pane_t::AUTOSAVES_SLIDER), true},
		{"", 1, slider(pane_t::GAMMA_SLIDER), false},
		{"adjust_gamma=yes", 1, label(pane_t::GAMMA_LABEL), true},
		{"", 1, slider(pane_t::IDLE_ANIM_SLIDER), true},
		{"idle_anim=no", 1, label(pane_t::IDLE_ANIM_LABEL), false},
		{"music=no", 2, slider(pane_t::MUSIC_SLIDER), false},
		{"music=no", 2, slider(pane_t::SOUND_SLIDER), true},
		{"turn_bell=no", 2, label(pane_t::BELL_LABEL), false},
		{"sound=no", 2, slider(pane_t::SOUND_SLIDER), false},
		{"UI_sound=no", 2, label(pane_t::UI_SOUND_LABEL), false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.stored) + " in " + std::to_string(r.section));
		reset_store(r.stored);
		// Starts as the opposite of what is expected, so a check that did not run fails the row.
		bool enabled = !r.enabled;
		run(join({idle(1), section(r.section), check([&] { enabled = r.control(*pane).enabled(); }), close()}));
		EXPECT_EQ(enabled, r.enabled);
	}
}

TEST_F(prefs_window, a_sound_switch_whose_audio_cannot_start_stays_off)
{
	// With all four switches off, the click on Music is what has to start the audio, and the
	// driver name set below is one SDL does not know.
	reset_store("music=no\nsound=no\nUI_sound=no\nturn_bell=no\n");
	::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
	const korvane::test::captured_log audio_error;
	std::string seen;
	run(join({idle(1), section(2), click(pane_t::MUSIC_BUTTON), check([&] {
				  // Box, slider and label are read apart because they part ways here: the click
				  // has checked the box, while the slider and label follow the stored value, which
				  // stays "no".
				  seen = std::string(pane->get_button(pane_t::MUSIC_BUTTON).checked() ? "box on" : "box off")
						 + (pane->get_slider(pane_t::MUSIC_SLIDER).enabled() ? ", slider on" : ", slider off")
						 + (pane->get_label(pane_t::MUSIC_LABEL).enabled() ? ", label on" : ", label off");
			  }),
		close()}));
	::setenv("SDL_AUDIODRIVER", "dummy", 1);
	EXPECT_EQ(preferences::get("music"), "no");
	EXPECT_EQ(seen, "box on, slider off, label off") << "the box keeps the player's click, the rest the store";
}

TEST_F(prefs_window, second_pages_and_back)
{
	std::vector<int> sections;
	std::vector<bool> bell_hidden;
	const auto note = [&] {
		return check([&] {
			sections.push_back(pane->current_section());
			bell_hidden.push_back(pane->get_slider(pane_t::BELL_SLIDER).hidden());
		});
	};
	run(join({idle(1), section(2), note(), click(pane_t::ADVANCED_SOUND_BUTTON), note(),
		click(pane_t::STANDARD_SOUND_BUTTON), note(), section(3), click(pane_t::FRIENDS_LIST_BUTTON), note(),
		click(pane_t::MULTIPLAYER_OPTIONS_BUTTON), note(), close()}));
	// 5 is the second page of Sound and 6 that of Multiplayer; each back button returns to the
	// section it came from, 2 and 3.
	EXPECT_EQ(sections, (std::vector<int>{2, 5, 2, 6, 3}));
	// The bell slider belongs to section 2, so it shows in the first and third notes and is hidden
	// on the second page of Sound.
	EXPECT_EQ(bell_hidden, (std::vector<bool>{false, true, false, true, true}));
}

TEST_F(prefs_window, the_sections_are_placed_in_the_pane)
{
	// Most entries are gaps between neighbours with the measured widths taken off, so they do not
	// depend on how wide the font makes a label or button.
	std::map<std::string, int> at;
	// The script clicks no section, so the places of controls in hidden sections are read too: the
	// layout must not wait for a section to be shown.
	run(join({idle(2), check([&] {
				  const SDL_Rect r = pane->location();
				  at["pane w"] = r.w;
				  at["pane h"] = r.h;
				  // The pane keeps 10 pixels free at its lower edge, and the hotkeys button must
				  // end exactly there.
				  const int bottom = r.y + r.h - 10;
				  at["hotkeys bottom gap"] = bottom
											 - (pane->get_button(pane_t::HOTKEYS_BUTTON).location().y
												 + static_cast<int>(pane->get_button(pane_t::HOTKEYS_BUTTON).height()));
				  at["scroll slider x"] = pane->get_slider(pane_t::SCROLL_SLIDER).location().x - r.x
										  - static_cast<int>(pane->get_label(pane_t::SCROLL_LABEL).width());
				  at["speed slider"] = pane->speed_slider().location().y - r.y;
				  at["theme x"] = pane->get_button(pane_t::THEME_BUTTON).location().x - r.x
								  - static_cast<int>(pane->get_button(pane_t::RESOLUTION_BUTTON).width());
				  const SDL_Rect box = pane->custom_rate_box().location();
				  at["apply x"] = pane->get_button(pane_t::APPLY_RATE_BUTTON).location().x - box.x - box.w;
				  at["box w"] = box.w;
				  at["friends box w"] = pane->user_name_box().location().w;
				  // The button column starts 20 pixels behind the wider of the friends list and
				  // the name box.
				  at["add friend x"] = pane->get_button(pane_t::ADD_FRIEND_BUTTON).location().x - r.x
									   - std::max<int>(pane->friends_list().width(), pane->user_name_box().width());
				  at["toggle y"] = pane->get_button(pane_t::ADVANCED_TOGGLE_BUTTON).location().y - r.y
								   - static_cast<int>(pane->advanced_list().height());
			  }),
		close()}));
	EXPECT_EQ(at["pane w"], 440);
	// A lower bound, as opposed to the fixed width: the pane may be taller.
	EXPECT_GE(at["pane h"], 405);
	EXPECT_EQ(at["hotkeys bottom gap"], 0);
	EXPECT_EQ(at["scroll slider x"], 0);
	EXPECT_EQ(at["speed slider"], 110);
	EXPECT_EQ(at["theme x"], 10);
	EXPECT_EQ(at["apply x"], 5);
	EXPECT_EQ(at["box w"], 70);
	EXPECT_EQ(at["friends box w"], 170);
	EXPECT_EQ(at["add friend x"], 20);
	EXPECT_EQ(at["toggle y"], 28 + 14);
}

TEST_F(prefs_window, in_german_every_control_of_every_section_stays_in_the_pane)
{
	const korvane::test::game_language_scope german("de_DE");
	// Gathers one line for each control that sticks out, so a single failure lists them all with
	// their sections.
	std::string outside;
	std::vector<step> steps = idle(1);
	for(int s = 0; s <= pane_t::FRIENDS_SECTION; ++s) {
		steps =
			join({steps, check([this, s, &outside] {
					  pane->set_selection(s);
					  const SDL_Rect r = pane->location();
					  for(events::handler* h : pane->handler_members()) {
						  const auto* w = static_cast<gui::widget*>(h);
						  const SDL_Rect at = w->location();
						  // Touching the edge counts as inside. With a pane from x 100 and 440
						  // wide, a control may end at 540 but not at 541.
						  if(w->hidden()
							  || (at.x >= r.x && at.x + at.w <= r.x + r.w && at.y >= r.y && at.y + at.h <= r.y + r.h)) {
							  continue;
						  }
						  // Only buttons and labels have a caption to report; other controls
						  // appear as "?".
						  const auto* b = dynamic_cast<const gui::button*>(w);
						  const auto* l = dynamic_cast<const gui::label*>(w);
						  outside += "section " + std::to_string(s) + ": '"
									 + (b != nullptr    ? b->caption()
										 : l != nullptr ? l->caption()
														: "?")
									 + "' ends at " + std::to_string(at.x + at.w) + ", the pane at "
									 + std::to_string(r.x + r.w) + "\n";
					  }
				  })});
	}
	run(join({steps, close()}));
	EXPECT_EQ(outside, "");
}

TEST_F(prefs_window, a_longer_volume_label_moves_all_four_sliders)
{
	// Builds a new pane on each call, so its texts are made in the language in force at that
	// moment. The pane stands at x 100, which is where the 100 in the checks below comes from.
	const auto slider_xs = [this] {
		const events::event_context own;
		pane_t p(*disp, game_cfg);
		p.set_location(SDL_Rect{100, 100, 440, 405});
		p.set_selection(pane_t::SOUND_SECTION);
		std::vector<int> xs;
		for(auto id : {pane_t::SOUND_SLIDER, pane_t::MUSIC_SLIDER, pane_t::BELL_SLIDER, pane_t::UI_SOUND_SLIDER}) {
			xs.push_back(p.get_slider(id).location().x);
		}
		return std::make_pair(xs, static_cast<int>(p.get_label(pane_t::BELL_LABEL).width()));
	};
	const auto english = slider_xs();
	korvane::test::german_catalogues german;
	if(!german.ok()) {
		GTEST_SKIP() << "no German locale";
	}
	bind_textdomain("korvane-lib", KORVANE_TEST_PO_DIR);
	std::setlocale(LC_ALL, "de_DE.UTF-8");
	const auto translated = slider_xs();
	// English sliders stand at 100 plus the widest English label. If they are at 180, say, the
	// translated label must be wider than 80, or nothing would have to move and the test would
	// prove nothing.
	ASSERT_GT(translated.second, english.first[0] - 100) << "the fixture's bell label is the widest";
	// In both, the sliders stand behind the widest label: all moved by the same amount.
	EXPECT_EQ(english.first, std::vector<int>(4, english.first[0]));
	EXPECT_EQ(translated.first, std::vector<int>(4, 100 + translated.second));
}

// Reopening after a video mode change

TEST_F(prefs_window, full_screen_closes_switches_writes_and_reopens_on_display)
{
	std::vector<int> sections;
	std::vector<std::string> display_lines;
	std::vector<bool> same_file;
	const auto note = [&] {
		return check([&] {
			sections.push_back(pane->current_section());
			// Compares inode numbers: equal means the file was not replaced between the mode
			// switch and this step.
			same_file.push_back(file_id() == file_at_switch);
			const gui::menu& m = pane->parent()->get_menu();
			display_lines.push_back(m.item_at_position(1).fields.at(0) + "|" + m.item_at_position(1).fields.at(1));
		});
	};
	// Each full screen click closes the window, switches the mode and opens a new window, while
	// the script carries on in the next one. The idle pass lets the new pane settle before the
	// note.
	run(join({idle(1), click(pane_t::GRID_BUTTON), section(1), click(pane_t::FULLSCREEN_BUTTON), idle(1), note(),
		click(pane_t::FULLSCREEN_BUTTON), idle(1), note(), close()}));
	// The first window and one reopening for each of the two switches.
	EXPECT_EQ(opened, 3);
	ASSERT_EQ(modes_set.size(), 2u);
	// Each switch ran after the window had gone and written the file.
	EXPECT_EQ(modes_set[0].rfind("1024x768 F | ", 0), 0u) << modes_set[0];
	EXPECT_NE(modes_set[0].find("grid=\"true\""), std::string::npos) << modes_set[0];
	// No step touches this rate: the Display section's own pass stored it before the window
	// closed.
	EXPECT_NE(modes_set[0].find("idle_anim_rate=\"0\""), std::string::npos) << modes_set[0];
	// The file is written before the new setting is stored, so full screen is missing at the first
	// switch and turns up at the second.
	EXPECT_EQ(modes_set[0].find("fullscreen=\"true\""), std::string::npos) << modes_set[0];
	EXPECT_EQ(modes_set[1].rfind("1024x768 | ", 0), 0u) << modes_set[1];
	EXPECT_NE(modes_set[1].find("fullscreen=\"true\""), std::string::npos) << modes_set[1];
	EXPECT_EQ(sections, (std::vector<int>{1, 1}));
	EXPECT_EQ(same_file, (std::vector<bool>{true, true})) << "written once, before the switch";
	EXPECT_EQ(display_lines, (std::vector<std::string>(2, "&icons/icon-display.png|Display")));
	// The last close writes the result of the second switch.
	EXPECT_NE(prefs.read_file().find("fullscreen=\"false\""), std::string::npos);
}

TEST_F(prefs_window, change_resolution_closes_chooses_and_reopens_on_display)
{
	// Both start with values that fail the checks, so a step that did not run cannot pass
	// unnoticed.
	bool window_in_chooser = true;
	int section_after = -1;
	run(join({idle(1), section(1), click(pane_t::RESOLUTION_BUTTON),
		// The video mode window: one line down from the current size, then Return.
		check([&] {
			// The preferences window must be gone by now: this step runs in the loop of the video
			// mode window, with pane null.
			window_in_chooser = pane != nullptr;
			push_key(SDLK_DOWN, KMOD_NONE, 0, true);
		}),
		idle(1), press(SDLK_RETURN), idle(1), check([&] { section_after = pane->current_section(); }), close()}));
	EXPECT_FALSE(window_in_chooser) << "the mode changes while no window exists";
	EXPECT_EQ(section_after, 1);
	EXPECT_EQ(opened, 2);
	ASSERT_EQ(modes_set.size(), 1u);
	// One line down from the current 1024x768 is 1280x960. rfind with position 0 tests only the
	// start of the entry; the file's text follows it.
	EXPECT_EQ(modes_set[0].rfind("1280x960 | ", 0), 0u) << modes_set[0];
	EXPECT_EQ(preferences::get("xwindowsize"), "1280");
}

TEST_F(prefs_window, a_key_held_as_the_theme_or_hotkeys_window_closes_is_no_new_press)
{
	config themes = parse("[theme]\nname=Default\n[/theme]\n[theme]\nname=Classic\n[/theme]\n");
	// Only the address is handed over, so themes has to live until run() returns.
	theme::set_known_themes(&themes);
	const hotkey::manager keys;
	std::vector<int> depths;
	const auto note = [&] { return check([&] { depths.push_back(windows()); }); };
	// Return stays down while the chooser and then its message close, and Escape while the hotkeys
	// window closes. Each time the depth is noted with the key still held and again after it is
	// released.
	run(join({idle(1), section(1), click(pane_t::THEME_BUTTON),
		// The chooser takes its first line (Classic) with Return, still held as its message opens.
		note(), check([this] { input.set_key(SDLK_RETURN); }), idle(2), note(),
		// The message ignores answers for 300 ms; then Return again, held as it closes.
		check([this] { input.set_key(SDLK_RETURN, false); }), idle(35), check([this] { input.set_key(SDLK_RETURN); }),
		idle(3), note(), check([this] { input.set_key(SDLK_RETURN, false); }), idle(2), note(),
		// The hotkeys window closes on an Escape press that is still held.
		section(0), click(pane_t::HOTKEYS_BUTTON), note(), check([this] {
			push_key(SDLK_ESCAPE, KMOD_NONE, 27, true);
			input.set_key(SDLK_ESCAPE);
		}),
		idle(3), note(), check([this] { input.set_key(SDLK_ESCAPE, false); }), idle(2), note(), close()}));
	// In order: chooser 2, its message 2, Return held after the message 1, released 1, hotkeys
	// window 2, Escape held after it 1, released 1. A held key taken for a new press would show as
	// another window or close the preferences early.
	EXPECT_EQ(depths, (std::vector<int>{2, 2, 1, 1, 2, 1, 1}));
	EXPECT_EQ(preferences::get("theme"), "Classic");
	// Changing the theme does not reopen the window, unlike a change of video mode.
	EXPECT_EQ(opened, 1);
}

TEST_F(prefs_window, a_read_only_preferences_folder_still_closes_and_keeps_the_old_file)
{
	const std::string old = "grid=\"false\"\nscroll=\"20\"\n";
	// The old file has to be there before the folder below is made read-only.
	prefs.write_file(old);
	::chmod(prefs.dir().path().c_str(), 0755);
	::chmod((prefs.dir().path() + "/userdata").c_str(), 0555);
	// Root may write in a 0555 folder, so the window has to run without root's rights for the
	// write to fail. What it found is returned as text: the stored state first, then the captured
	// error output.
	const std::string result = korvane::test::run_unprivileged([this] {
		korvane::test::cerr_capture err;
		run(join({idle(1), click(pane_t::GRID_BUTTON), close()}));
		return std::string(preferences::get("grid") == "true" ? "closed, grid stored\n" : "closed\n") + err.str();
	});
	::chmod((prefs.dir().path() + "/userdata").c_str(), 0755);
	// The window closed and the change is in the store although the file could not be written.
	EXPECT_EQ(result.rfind("closed, grid stored\n", 0), 0u) << result;
	EXPECT_NE(result.find("error writing to preferences file '"), std::string::npos) << result;
	// The old text stays whole: a failed write must not cut the file short.
	EXPECT_EQ(prefs.read_file(), old);
}

// The friends list

TEST_F(prefs_window, friends_and_ignores)
{
	struct row
	{
		const char* what;
		const char* friends;
		const char* ignores;
		std::vector<std::string> lines; // image, name and kind of each line
		std::string box_first;          // the name box as the page opens: the first line's name
		int pick;                       // the line clicked then
		std::string box;                // the name box afterwards
	};
	const std::string f = "&misc/status-friend.png ", i = "&misc/status-ignore.png ";
	// Names are split at commas, trimmed, and dropped if empty, so " alice ,, bob" gives two
	// lines. With both lists empty one placeholder line remains, and clicking it leaves the name
	// box empty.
	const std::vector<row> rows = {
		{"two friends", "alice,bob", "", {f + "alice friend", f + "bob friend"}, "alice", 1, "bob"},
		{"spaces and empty pieces", " alice ,, bob", "", {f + "alice friend", f + "bob friend"}, "alice", 0, "alice"},
		{"a friend and an ignored name", "alice", "mallory", {f + "alice friend", i + "mallory ignored"}, "alice", 1,
			"mallory"},
		{"both empty", "", "", {"(empty list)"}, "", 0, ""},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		preferences::set("friends", r.friends);
		preferences::set("ignores", r.ignores);
		std::vector<std::string> lines;
		std::string box_first, box;
		run(join({idle(1), section(3), click(pane_t::FRIENDS_LIST_BUTTON), check([&] {
					  box_first = pane->user_name_box().text();
					  const gui::menu& m = pane->friends_list();
					  for(unsigned n = 0; n < m.number_of_items(); ++n) {
						  std::string shown;
						  for(const std::string& field : m.item_at_position(n).fields) {
							  // Joins the fields with single spaces, as in
							  // "&misc/status-friend.png alice friend"; the placeholder line has
							  // just one field.
							  shown += (shown.empty() ? "" : " ") + field;
						  }
						  lines.push_back(shown);
					  }
				  }),
			line([](pane_t& p) -> gui::menu& { return p.friends_list(); }, r.pick),
			check([&] { box = pane->user_name_box().text(); }), close()}));
		EXPECT_EQ(lines, r.lines);
		EXPECT_EQ(box_first, r.box_first);
		EXPECT_EQ(box, r.box);
	}
}

TEST_F(prefs_window, adding_removing_and_refusing_names)
{
	// Carol is in both lists, so a single Remove has to take her out of both.
	preferences::set("friends", "carol");
	preferences::set("ignores", "carol");
	std::vector<std::string> seen;
	const auto note = [&](const std::string& what) {
		// what is copied because it belongs to the call of note, which is over when the step runs.
		return check([&, what] {
			seen.push_back(what + ": " + preferences::get("friends") + " / " + preferences::get("ignores") + " ["
						   + std::to_string(pane->friends_list().number_of_items()) + "] box '"
						   + pane->user_name_box().text() + "' windows " + std::to_string(windows()));
		});
	};
	const auto type = [this](const std::string& t) { return check([this, t] { pane->user_name_box().set_text(t); }); };
	// The refused name is clicked with one step and no empty pass after it, so the next note
	// already runs in the loop of the message and counts two windows.
	run(join({idle(1), section(3), click(pane_t::FRIENDS_LIST_BUTTON), note("both"), click(pane_t::REMOVE_BUTTON),
		note("removed"), type("dave"), click(pane_t::ADD_FRIEND_BUTTON), note("friend"), type("erin"),
		click(pane_t::ADD_IGNORE_BUTTON), note("ignore"),
		// A refused name: the message (no buttons) answers a key; the box keeps the name.
		type("no good!"), {[this] { push_click(pane->get_button(pane_t::ADD_FRIEND_BUTTON).location()); }},
		note("refused"), idle(1), press(SDLK_SPACE), idle(1), note("after"),
		check([this] { pane->user_name_box().clear(); }), click(pane_t::REMOVE_BUTTON), note("empty box"), close()}));
	// The number in brackets counts lines, not names: after the removal it is 1 for the
	// placeholder, and dave then takes that line's place. Accepted names empty the box, a refused
	// one stays in it, and Remove with an empty box changes nothing.
	EXPECT_EQ(seen,
		(std::vector<std::string>{"both: carol / carol [2] box 'carol' windows 1", "removed:  /  [1] box '' windows 1",
			"friend: dave /  [1] box '' windows 1", "ignore: dave / erin [2] box '' windows 1",
			"refused: dave / erin [2] box 'no good!' windows 2", "after: dave / erin [2] box 'no good!' windows 1",
			"empty box: dave / erin [2] box '' windows 1"}));
}

// The advanced section

TEST_F(prefs_window, advanced_switches)
{
	// Neither yes nor no: the list shows the value as stored, the toggle counts it as off, and the
	// first click turns it into yes.
	preferences::set("adv_odd", "maybe");
	std::vector<std::string> seen;
	const auto note = [&] {
		return check([&] {
			const gui::menu& m = pane->advanced_list();
			std::string lines;
			for(unsigned i = 0; i < m.number_of_items(); ++i) {
				// Field 0 is the name and field 1 the current value of the switch.
				lines += m.item_at_position(i).fields.at(0) + "=" + m.item_at_position(i).fields.at(1) + ";";
			}
			const gui::button& toggle = pane->get_button(pane_t::ADVANCED_TOGGLE_BUTTON);
			seen.push_back(lines + " toggle '" + toggle.caption() + "' " + (toggle.checked() ? "on" : "off"));
		});
	};
	run(join({idle(1), section(4), note(), click(pane_t::ADVANCED_TOGGLE_BUTTON), note(),
		line([](pane_t& p) -> gui::menu& { return p.advanced_list(); }, 1), note(),
		click(pane_t::ADVANCED_TOGGLE_BUTTON), note(), close()}));
	EXPECT_EQ(seen, (std::vector<std::string>{"Fast Things=yes;Odd Things=maybe; toggle 'Fast Things' on",
						"Fast Things=no;Odd Things=maybe; toggle 'Fast Things' off",
						"Fast Things=no;Odd Things=maybe; toggle 'Odd Things' off",
						"Fast Things=no;Odd Things=yes; toggle 'Odd Things' on"}));
	EXPECT_EQ(preferences::get("adv_fast"), "no");
	EXPECT_EQ(preferences::get("adv_odd"), "yes");
}

// The theme chooser

TEST_F(prefs_window, theme_chooser_cancel_and_no_themes)
{
	config themes = parse("[theme]\nname=Default\n[/theme]\n[theme]\nname=Classic\n[/theme]\n");
	theme::set_known_themes(&themes);
	preferences::set("theme", "Default");
	std::vector<int> depths;
	const auto note = [&] { return check([&] { depths.push_back(windows()); }); };
	run(join({idle(1), section(1), click(pane_t::THEME_BUTTON), note(), idle(1), press(SDLK_ESCAPE), idle(1), note(),
		close()}));
	// The second note finds the preferences window alone: a choice would have opened a message
	// there.
	EXPECT_EQ(depths, (std::vector<int>{2, 1})) << "cancelled: no message";
	EXPECT_EQ(preferences::get("theme"), "Default");

	// Without themes the same button opens a message in place of the chooser, so the depths are
	// again 2 and 1. The idle passes let the message's time without answers run out before Return.
	theme::set_known_themes(nullptr);
	depths.clear();
	korvane::test::captured_log log;
	const korvane::test::severity_scope shown("display", 2);
	run(join({idle(1), section(1), click(pane_t::THEME_BUTTON), note(), idle(35), press(SDLK_RETURN), idle(1), note(),
		close()}));
	EXPECT_EQ(depths, (std::vector<int>{2, 1}));
	EXPECT_NE(log.str().find("No known themes. Try changing from within an existing game."), std::string::npos)
		<< log.str();
	EXPECT_EQ(preferences::get("theme"), "Default");
}

/** Every section at 1024x768 on a real X server, saved for a person to look at. Runs under screen_tests only. */
class XvfbPreferences : public prefs_window
{
};

TEST_F(XvfbPreferences, Sections)
{
	// The null test comes first because building a string from a null pointer is undefined.
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	preferences::set("friends", "alice,bob");
	preferences::set("ignores", "mallory");
	// The game's own switches.
	std::unique_ptr<std::istream> data(preprocess_file(KORVANE_SOURCE_DIR "/data/core/advanced_preferences.cfg"));
	// The fixture's two sample switches go first, so the two counted below come from the game's
	// own file.
	game_cfg.clear();
	read_kvl(game_cfg, *data);
	ASSERT_EQ(game_cfg.get_children("advanced_preference").size(), 2u);
	disp->draw(true, true);
	// Indexed by section number, with the second pages of Sound and Multiplayer at 5 and 6.
	const char* names[] = {"General", "Display", "Sound", "Multiplayer", "Advanced", "AdvancedSound", "Friends"};
	std::vector<std::string> saved;
	const auto shot = [&](int s) {
		return check([&, s] {
			saved.push_back(
				korvane::test::save_screenshot(video.get_surface(), std::string("XvfbPreferences.") + names[s]));
		});
	};
	// The second pages are reached through their parent sections, so the pictures are taken in the
	// order 0, 1, 2, 5, 3, 6, 4. An idle pass before each one lets the page be drawn.
	run(join({idle(2), shot(0), section(1), idle(1), shot(1), section(2), idle(1), shot(2),
		click(pane_t::ADVANCED_SOUND_BUTTON), idle(1), shot(5), section(3), idle(1), shot(3),
		click(pane_t::FRIENDS_LIST_BUTTON), idle(1), shot(6), section(4), idle(1), shot(4), close()}));
	ASSERT_EQ(saved.size(), 7u);
	for(const std::string& path : saved) {
		EXPECT_FALSE(path.empty());
	}
}

TEST_F(XvfbPreferences, GeneralInGerman)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	// Stands before run(), so the window is built with the German texts.
	const korvane::test::game_language_scope german("de_DE");
	disp->draw(true, true);
	std::string saved;
	// The longer German texts show whole: each control of the section inside the pane, clear of the others.
	const auto laid_out = check([&] {
		std::vector<korvane::test::named_widget> general;
		// Controls of the other sections are left out: they may share the same places, as only one
		// section shows at a time.
		for(const auto& [control, in_section] : pane->controls()) {
			if(in_section == pane_t::GENERAL_SECTION) {
				general.emplace_back("control " + std::to_string(general.size()), control);
			}
		}
		// Ends only this step if it fails, not the test: the script goes on and the window still
		// closes.
		ASSERT_EQ(general.size(), 14u);
		// Checks against the pane's place as it is while the window is open, so this has to run as
		// a step and not after run().
		korvane::test::expect_inside_and_apart(general, pane->location());
	});
	run(join({idle(2), laid_out,
		check([&] { saved = korvane::test::save_screenshot(video.get_surface(), "XvfbPreferences.General.de"); }),
		close()}));
	EXPECT_FALSE(saved.empty());
}

} // namespace
