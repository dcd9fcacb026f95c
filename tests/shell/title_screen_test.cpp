// The title screen on the dummy driver, driven by pushed events and the input
// seam's keys: its layout and each button's result at 1024x768 and 800x600,
// Escape held at entry, a mode change, the logo's fade; the tips of the day
// (shuffle, encountered units, wrap-around, none, invalid UTF-8); and the
// consent dialog of its corner button.

#include "shell/title_screen.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "media/key.hpp"
#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "shell/game_controller.hpp"
#include "sides/upload_log.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_map_screen.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using gui::title_result;
using korvane::test::parse;

/** The layout of data/core/game_config.cfg, put back afterwards. */
struct title_layout
{
	title_layout()
	{
		game_config::title = "misc/title.png";
		game_config::logo = "misc/logo.png";
		game_config::logo_x = 352;
		game_config::logo_y = 48;
		game_config::buttons_x = 824;
		game_config::buttons_y = 240;
		game_config::buttons_padding = 8;
		game_config::tip_x = 26;
		game_config::tip_width = 400;
		game_config::tip_padding = 20;
	}
	~title_layout()
	{
		game_config::title = game_config::logo = "";
		game_config::logo_x = game_config::logo_y = game_config::buttons_x = game_config::buttons_y = 0;
		game_config::buttons_padding = game_config::tip_x = game_config::tip_width = game_config::tip_padding = 0;
	}
};

void push_click(int x, int y)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = static_cast<Uint16>(x);
	e.motion.y = static_cast<Uint16>(y);
	SDL_PushEvent(&e);
	e = SDL_Event{};
	e.type = SDL_MOUSEBUTTONDOWN;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.x = static_cast<Uint16>(x);
	e.button.y = static_cast<Uint16>(y);
	SDL_PushEvent(&e);
	e.type = SDL_MOUSEBUTTONUP;
	SDL_PushEvent(&e);
}

class title_screen_test : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		screen.on_delay = [this] {
			++passes;
			if(passes > 2000) {
				throw std::runtime_error("the title screen never returned");
			}
			if(!script.empty()) {
				const std::function<void()> step = script.front();
				script.pop_front();
				step();
			}
		};
	}

	/** The title screen with @a steps run one per wait of its loop, the fade already done. */
	title_result show(std::deque<std::function<void()>> steps)
	{
		script = std::move(steps);
		return gui::show_title(screen, tips);
	}

	/** The centre of menu button @a i for the current screen size. */
	std::pair<int, int> menu_button(int i) const
	{
		return {video.width() * game_config::buttons_x / 1024 + 10,
			video.height() * game_config::buttons_y / 768 + 35 * i + 10};
	}

	title_layout layout;
	korvane::test::recording_map_screen screen{video};
	input::state_scope keys;
	gui::logo_fade_scope faded{true};
	config tips = parse("[tip]\ntext=\"*A tip of the day, in bold and long enough to be wrapped onto a second line\"\n"
						"source=\"— its source\"\n[/tip]\n[tip]\ntext=\"Another\"\n[/tip]\n");
	std::deque<std::function<void()>> script;
	int passes = 0;
};

TEST_F(title_screen_test, every_button_gives_its_result_at_both_screen_sizes)
{
	for(const auto& [w, h] : std::vector<std::pair<int, int>>{{1024, 768}, {800, 600}}) {
		ASSERT_NE(video.set_mode(w, h, 32, 0), 0);
		keys.release_keys();
		for(int i = 0; i < 9; ++i) {
			SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " button " + std::to_string(i));
			const auto [x, y] = menu_button(i);
			EXPECT_EQ(show({[x = x, y = y] { push_click(x, y); }}), static_cast<title_result>(i));
		}
		// The consent button sits in the bottom right corner, the padding away from both edges.
		const int corner = game_config::tip_padding + 20;
		EXPECT_EQ(show({[&] { push_click(w - corner, h - corner); }}), title_result::statistics_consent);
		// A click beside the menu chooses nothing; Escape then quits.
		EXPECT_EQ(show({[&] { push_click(menu_button(0).first - 40, menu_button(0).second); },
					  [&] { keys.set_key(SDLK_ESCAPE); }}),
			title_result::quit);
		korvane::test::save_screenshot(video.get_surface(),
			"title_screen_" + std::to_string(w) + "x" + std::to_string(h));
	}
}

TEST_F(title_screen_test, in_german_with_the_games_own_tips)
{
	korvane::test::data_dir_scope data(KORVANE_SOURCE_DIR);
	language::catalogue_dir_scope catalogues(KORVANE_BINARY_DIR "/po");
	config domains;
	{
		scoped_istream in = preprocess_file("data/core/textdomains.cfg");
		read_kvl(domains, *in);
	}
	init_textdomains(domains);
	ASSERT_TRUE(init_languages());
	const auto known = [](const std::string& locale) {
		for(const language_def& l : get_languages()) {
			if(l.localename == locale) {
				return l;
			}
		}
		return language_def();
	};
	ASSERT_TRUE(set_language(known("de_DE")));
	{
		scoped_istream in = preprocess_file("data/hardwired/tips.cfg");
		tips.clear();
		read_kvl(tips, *in);
	}
	// The pointer over the first button shows its German description at the bottom.
	const auto [x, y] = menu_button(0);
	EXPECT_EQ(show({[x = x, y = y] {
						SDL_Event e{};
						e.type = SDL_MOUSEMOTION;
						e.motion.x = static_cast<Uint16>(x);
						e.motion.y = static_cast<Uint16>(y);
						SDL_PushEvent(&e);
					},
				  [] {}, [] {}, [this] { korvane::test::save_screenshot(video.get_surface(), "title_screen_de"); },
				  [this] { keys.set_key(SDLK_ESCAPE); }}),
		title_result::quit);
	EXPECT_STREQ(dsgettext("korvane", "TitleScreen button^Tutorial"), "Einführung");
	EXPECT_STREQ(dsgettext("korvane", "Start a tutorial to familiarize yourself with the game"),
		"Eine Einführung spielen, um das Spiel kennenzulernen");
	EXPECT_STREQ(dsgettext("korvane-lib", "Cancel"), "Abbrechen");
	EXPECT_TRUE(set_language(known("en_GB")));
	EXPECT_STREQ(dsgettext("korvane", "TitleScreen button^Tutorial"), "Tutorial");
}

TEST_F(title_screen_test, the_tip_box_buttons_turn_the_tips_and_ask_for_help)
{
	// The box's width is the tip width and two paddings; it ends the tip gap left of the menu's frame, its
	// bottom level with the frame's, and its buttons sit a padding inside its bottom corners.
	const int pad = game_config::tip_padding;
	const int menu_left = 824 - game_config::buttons_padding;
	const int menu_bottom = 240 - game_config::buttons_padding + 35 * 8 + 24 + 2 * game_config::buttons_padding;
	const int box_left = menu_left - 26 - (400 + 2 * pad);
	const int buttons_y = menu_bottom - pad - 5;
	const auto current = [this] { return (*tips.child("tip"))["text"].str(); };
	const std::string first = current();

	EXPECT_EQ(show({[&] { push_click(box_left + pad + 5, buttons_y); }}), title_result::help);
	// Each visit starts with another tip: the last one came to the front.
	const std::string shown = current();
	EXPECT_NE(shown, first);

	// Next, then Previous: back to the tip shown; Next alone moves on.
	const int next_x = menu_left - 26 - pad - 10;
	EXPECT_EQ(show({[&] { push_click(next_x, buttons_y); }, [&] { push_click(next_x - 60, buttons_y); },
				  [&] { keys.set_key(SDLK_ESCAPE); }}),
		title_result::quit);
	EXPECT_EQ(current(), first) << "entered on the other tip, then Next and Previous";
	keys.release_keys();
	EXPECT_EQ(show({[&] { push_click(next_x, buttons_y); }, [&] { keys.set_key(SDLK_ESCAPE); }}), title_result::quit);
	EXPECT_EQ(current(), first) << "two tips: entering and Next come back round";
}

TEST_F(title_screen_test, escape_held_at_entry_does_not_quit_until_pressed_again)
{
	keys.set_key(SDLK_ESCAPE);
	int released_at = 0;
	EXPECT_EQ(show({[] {}, [] {},
				  [&] {
					  keys.set_key(SDLK_ESCAPE, false);
					  released_at = passes;
				  },
				  [] {}, [&] { keys.set_key(SDLK_ESCAPE); }}),
		title_result::quit);
	EXPECT_EQ(released_at, 3);
	EXPECT_EQ(passes, 5) << "quit on the pass after the new press";

	// Held all the while, it never quits: a button decides.
	keys.set_key(SDLK_ESCAPE);
	const auto [x, y] = menu_button(3);
	EXPECT_EQ(show({[] {}, [] {}, [x = x, y = y] { push_click(x, y); }}), title_result::load);
}

TEST_F(title_screen_test, a_mode_change_asks_for_a_redraw_at_the_new_size)
{
	EXPECT_EQ(show({[] {}, [&] { ASSERT_NE(video.set_mode(800, 600, 32, 0), 0); }}), title_result::redraw);
	EXPECT_EQ(video.width(), 800);
	const auto [x, y] = menu_button(8);
	EXPECT_EQ(show({[x = x, y = y] { push_click(x, y); }}), title_result::quit);
}

TEST_F(title_screen_test, the_logo_fades_in_once_and_a_key_ends_the_fade)
{
	const gui::logo_fade_scope first_time(false);
	video.mode_changed();
	// The placeholder logo is 320 columns: a pause after every fifth.
	EXPECT_TRUE(gui::fade_logo(screen, 352, 48));
	EXPECT_EQ(passes, 64);
	EXPECT_EQ(at(352 + 60, 48 + 100), 0xC8A050u) << "the logo is drawn";

	// The second time, at once.
	passes = 0;
	EXPECT_TRUE(gui::fade_logo(screen, 352, 48));
	EXPECT_EQ(passes, 0);

	// A key pressed during the fade finishes it at the next check.
	const gui::logo_fade_scope again(false);
	passes = 0;
	script = {[] {}, [] {}, [&] { keys.set_key(SDLK_SPACE); }};
	EXPECT_TRUE(gui::fade_logo(screen, 352, 48));
	EXPECT_EQ(passes, 3);

	// A logo that does not fit is not drawn.
	const gui::logo_fade_scope once_more(false);
	fill_screen(0x000000);
	passes = 0;
	EXPECT_TRUE(gui::fade_logo(screen, 1024 - 100, 48));
	EXPECT_EQ(passes, 0);
	EXPECT_EQ(at(1023, 60), 0x000000u);

	// A mode change during the fade: false, so the caller draws the background again.
	const gui::logo_fade_scope resized(false);
	script = {[&] { ASSERT_NE(video.set_mode(800, 600, 32, 0), 0); }};
	EXPECT_FALSE(gui::fade_logo(screen, 100, 48));
}

TEST_F(title_screen_test, tips_are_shuffled_once_per_read_and_none_is_lost)
{
	const korvane::test::data_dir_scope data(KORVANE_FIXTURES_DIR "/shell/tips/plain");
	std::set<std::string> firsts;
	for(unsigned seed = 1; seed <= 12; ++seed) {
		std::srand(seed);
		config t;
		ASSERT_NE(gui::read_tips_of_day(t), nullptr);
		std::multiset<std::string> ids;
		for(const config* tip : t.get_children("tip")) {
			ids.insert((*tip)["id"].str());
		}
		EXPECT_EQ(ids, (std::multiset<std::string>{"a", "b", "c", "d"}));
		firsts.insert((*t.child("tip"))["id"].str());
		// A second read keeps the order.
		const std::string order = korvane::test::kvl_string(t);
		gui::read_tips_of_day(t);
		EXPECT_EQ(korvane::test::kvl_string(t), order);
	}
	EXPECT_GE(firsts.size(), 3u);
}

TEST_F(title_screen_test, next_and_previous_wrap_around)
{
	config t = parse("[tip]\nid=a\n[/tip]\n[tip]\nid=b\n[/tip]\n[tip]\nid=c\n[/tip]\n");
	const auto current = [&] { return (*gui::read_tips_of_day(t))["id"].str(); };
	gui::next_tip_of_day(t, false);
	EXPECT_EQ(current(), "c");
	gui::next_tip_of_day(t, true);
	EXPECT_EQ(current(), "a");
	for(int i = 0; i < 3; ++i) {
		gui::next_tip_of_day(t, true);
	}
	EXPECT_EQ(current(), "a");
	for(int i = 0; i < 3; ++i) {
		gui::next_tip_of_day(t, false);
	}
	EXPECT_EQ(current(), "a");
	config empty;
	gui::next_tip_of_day(empty, true);
	EXPECT_TRUE(empty.empty());
}

TEST_F(title_screen_test, a_tip_with_encountered_units_waits_for_them)
{
	std::set<std::string>& met = preferences::encountered_units();
	const std::set<std::string> saved = met;
	struct
	{
		std::string needed;
		std::set<std::string> met;
		bool shown;
	} cases[] = {
		{"3", {"a", "b"}, false},
		{"3", {"a", "b", "c"}, true},
		{"Vell Drover,5", {"a", "b"}, false},
		{"Vell Drover,5", {"Vell Drover"}, true},
		{"Vell Drover,5", {"a", "b", "c", "d", "e"}, true},
		{" , Ysk Husk ,", {"Ysk Husk"}, true},
		// -1 reads as no number: a unit type id that nobody has met.
		{"-1", {}, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.needed);
		met = c.met;
		config t;
		config& tip = t.add_child("tip");
		tip["id"] = "x";
		tip["encountered_units"] = c.needed;
		EXPECT_EQ(gui::read_tips_of_day(t) != nullptr, c.shown);
	}
	// The search brings the next showable tip to the front.
	met = {};
	config t = parse(
		"[tip]\nid=a\nencountered_units=2\n[/tip]\n[tip]\nid=b\n[/tip]\n[tip]\nid=c\nencountered_units=9\n[/tip]\n");
	EXPECT_EQ((*gui::read_tips_of_day(t))["id"], "b");
	met = saved;
}

TEST_F(title_screen_test, previous_goes_back_past_the_tips_not_unlocked_yet)
{
	std::set<std::string>& met = preferences::encountered_units();
	const std::set<std::string> saved = met;
	met = {};
	config t = parse("[tip]\nid=a\n[/tip]\n[tip]\nid=b\nencountered_units=9\n[/tip]\n"
					 "[tip]\nid=c\n[/tip]\n[tip]\nid=d\n[/tip]\n[tip]\nid=e\nencountered_units=9\n[/tip]\n");
	// What the title screen's Next and Previous buttons do.
	const auto press = [&](bool previous) {
		gui::next_tip_of_day(t, previous);
		return (*gui::read_tips_of_day(t, previous))["id"].str();
	};
	ASSERT_EQ((*gui::read_tips_of_day(t))["id"], "a");
	std::vector<std::string> forward, back;
	for(int i = 0; i < 3; ++i) {
		forward.push_back(press(false));
	}
	for(int i = 0; i < 3; ++i) {
		back.push_back(press(true));
	}
	EXPECT_EQ(forward, (std::vector<std::string>{"d", "c", "a"}));
	EXPECT_EQ(back, (std::vector<std::string>{"c", "d", "a"}));
	met = saved;
}

TEST_F(title_screen_test, no_tip_or_an_invalid_one_draws_no_box_and_places_no_button)
{
	gui::button previous(video, "Previous", gui::button::PRESS, "lite_small");
	gui::button next(video, "Next", gui::button::PRESS, "lite_small");
	gui::button help(video, "Help", gui::button::PRESS, "lite_small");
	const SDL_Rect unplaced = next.location();
	const SDL_Rect menu = {816, 232, 100, 320};
	surface_restorer restorer;
	fill_screen(0x102030);
	{
		const korvane::test::data_dir_scope none(KORVANE_FIXTURES_DIR "/shell/tips/none");
		config t;
		gui::draw_tip_of_day(screen, t, gui::dialog_frame::titlescreen_style, &previous, &next, &help, menu, restorer);
		EXPECT_EQ(next.location().x, unplaced.x);
		EXPECT_EQ(at(500, 540), 0x102030u);
	}
	{
		korvane::test::captured_log log;
		config t = parse("[tip]\ntext=\"ok\"\nsource=\"src\"\n[/tip]\n");
		(*t.child("tip"))["text"] = std::string("bad \xff\xfe text");
		gui::draw_tip_of_day(screen, t, gui::dialog_frame::titlescreen_style, &previous, &next, &help, menu, restorer);
		EXPECT_EQ(next.location().x, unplaced.x);
		EXPECT_NE(log.str().find("Invalid utf-8 found, tips of day aren't drawn."), std::string::npos) << log.str();
	}
	{
		// A good tip: the box left of the menu, its bottom level with the menu's, the buttons inside it.
		config t = parse("[tip]\ntext=\"A tip\"\nsource=\"— a source\"\n[/tip]\n");
		gui::draw_tip_of_day(screen, t, gui::dialog_frame::titlescreen_style, &previous, &next, &help, menu, restorer);
		const int pad = game_config::tip_padding;
		EXPECT_EQ(next.location().y + next.height() + pad, menu.y + menu.h);
		EXPECT_EQ(next.location().x + static_cast<int>(next.width()) + pad, menu.x - 1024 * 26 / 1024);
		EXPECT_LT(help.location().x, previous.location().x);
		EXPECT_NE(at(help.location().x - pad / 2, help.location().y), 0x102030u) << "the box is drawn";
	}
}

TEST_F(title_screen_test, the_consent_dialog_stores_its_box_whatever_it_was)
{
	const permission_dialog_scope consent(
		[this](const permission_dialog_request& req) { return show_statistics_consent(screen, req); });
	preferences::set_upload_log(false);
	for(const bool toggle : {true, false, true, false}) {
		const bool before = preferences::upload_log();
		SCOPED_TRACE(std::string(toggle ? "toggled" : "left") + " from " + (before ? "on" : "off"));
		// Where the real dialog puts its box: a twin laid out the same way.
		std::pair<int, int> box{-1, -1};
		{
			const permission_dialog_request req = upload_log::permission_dialog_texts();
			gui::dialog twin(screen, req.title, req.message, gui::dialog::OK_ONLY);
			twin.add_option(req.option_label, req.initially_checked);
			for(const auto& [button, at] : twin.layout().buttons) {
				if(button->kind() == gui::button::CHECK) {
					box = {at.first + 5, at.second + 5};
				}
			}
		}
		ASSERT_NE(box.first, -1);
		// The box clicked or not, then Return for OK.
		script = {[] {},
			[&] {
				if(toggle) {
					push_click(box.first, box.second);
				}
			},
			[] {}, [&] { keys.set_key(SDLK_RETURN); }};
		upload_log::show_permission_dialog();
		keys.set_key(SDLK_RETURN, false);
		EXPECT_EQ(preferences::upload_log(), toggle ? !before : before);
		EXPECT_TRUE(script.empty()) << "closed by Return";
	}
}

} // namespace
