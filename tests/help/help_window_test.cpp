/*
 * Drives the help window, the Help button of dialogs and the window's placement through scripted
 * input. A window test queues steps with play, then calls a function that blocks in its own loop;
 * one step runs on each wait, so the script has to close every loop it leaves open. Which page was
 * shown is read afterwards from the global topic tree, where a parsed topic no longer has its
 * generator. The last fixture instead draws the shipped help on an X11 display and saves a picture
 * of it.
 */
#include "help/help_window.hpp"

#include "help_window_support.hpp"
#include "media/hotkeys.hpp"
#include "serialization/parser.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/screenshot.hpp"
#include "units/game_data.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using korvane::test::help_screen;

// The leading dot marks .unknown_unit as hidden from the menu, though a look-up by id still finds
// it. The page "broken" has a font size that is not a number. Text is parsed on demand, so this
// disturbs no window that shows another page.
const char* const help_kvl = R"([help]
[toplevel]
sections=units
topics=introduction_topic,recruit_and_recall,broken,.unknown_unit
[/toplevel]
[section]
id=units
title="Units"
sections_generator=races
[/section]
[topic]
id=introduction_topic
title="Introduction"
text="Welcome to the help."
[/topic]
[topic]
id=recruit_and_recall
title="Recruiting"
text="Recruit at the keep."
[/topic]
[topic]
id=broken
title="Broken"
text="<format>text='x' font_size=abc</format>"
[/topic]
[topic]
id=.unknown_unit
title="Unknown Unit"
text="Not met yet."
[/topic]
[/help]
)";

/** The help window over a small [help] with the default key bindings; waits on either clock run the script. */
class help_window : public help_screen
{
protected:
	void SetUp() override
	{
		help_screen::SetUp();
		read_kvl_string(game_cfg, help_kvl);
		config keys;
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/hotkeys.cfg");
		// With no bindings loaded, the F1 and k steps of the button tests would have nothing to
		// trigger.
		ASSERT_TRUE(in.good());
		read_kvl(keys, in);
		hotkey::load_hotkeys(keys);
	}

	/** The steps that close a window with Escape (held one pass). */
	std::vector<step> escape()
	{
		// Press and release are separate steps, so a loop sees the key down for one pass. A help
		// window over a dialog needs the pair twice, once for each loop.
		return {[this] { input.set_key(SDLK_ESCAPE); }, [this] { input.set_key(SDLK_ESCAPE, false); }};
	}

	// A topic's text keeps its generator until it is first parsed, so a missing generator means
	// that the page was shown. An id that names no topic also gives false.
	static bool consumed(const std::string& id)
	{
		const help::topic* t = help::find_topic(help::toplevel, id);
		return t != nullptr && !t->text.has_generator();
	}

	// Queues a key press as an event, apart from the held keys that input.set_key controls. The
	// zeroed event carries no modifiers, and SDL_PushEvent copies it, so a local is enough.
	static void push_key(SDLKey sym, Uint16 character)
	{
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.state = SDL_PRESSED;
		e.key.keysym.sym = sym;
		e.key.keysym.unicode = character;
		SDL_PushEvent(&e);
	}

	config game_cfg;
	korvane::test::prefs_sandbox box;
	hotkey::manager bindings;
};

TEST(help_window_rect, is_at_most_900_by_800_and_centred_when_a_coordinate_is_negative)
{
	struct rect_case
	{
		int screen_w, screen_h, x, y;
		int want_x, want_y, want_w, want_h;
	};
	// The size is the screen less 20 across and 150 down, capped at 900 by 800: 800x600 gives
	// 780x450 at (10, 75), while 1280x1024 reaches both caps and gives x = (1280 - 900) / 2 = 190,
	// y = (1024 - 800) / 2 = 112. One negative coordinate centres both, so the y of 40 in the
	// fourth case is ignored.
	const rect_case cases[] = {
		{800, 600, -1, -1, 10, 75, 780, 450},
		{1024, 768, -1, -1, 62, 75, 900, 618},
		{1280, 1024, -1, -1, 190, 112, 900, 800},
		{1024, 768, -1, 40, 62, 75, 900, 618},
		{1024, 768, 40, 30, 40, 30, 900, 618},
	};
	for(const rect_case& c : cases) {
		const SDL_Rect r = help::help_window_rect(c.screen_w, c.screen_h, c.x, c.y);
		EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.want_x, c.want_y, c.want_w, c.want_h}))
			<< c.screen_w << "x" << c.screen_h << " at " << c.x << "," << c.y;
	}
}

TEST_F(help_window, opens_centred_on_the_introduction_and_closes_on_escape)
{
	help::help_manager manager(&game_cfg, nullptr, nullptr);
	Uint32 inside = 0, outside = 0;
	std::vector<step> s{[&] {
		// The pixels are read while the window is open: one 4 pixels in from its lower left
		// corner, the other left of its edge at x = 10.
		inside = at(10 + 4, 75 + 450 - 4);
		outside = at(5, 300);
	}};
	for(const step& e : escape()) {
		s.push_back(e);
	}
	play(s);
	help::show_help_toplevel(screen);
	EXPECT_EQ(inside, 0x202830u) << "the frame's background inside the 780x450 window at (10, 75)";
	EXPECT_NE(outside, 0x202830u);
	EXPECT_TRUE(consumed("introduction_topic"));
	// Opening the window must not parse pages that it does not show.
	EXPECT_FALSE(consumed("recruit_and_recall"));
}

TEST_F(help_window, unit_pages_are_asked_for_by_prefix_and_fall_back_to_the_unknown_unit)
{
	// Every type listed, the one hidden from the help under "." + its id.
	korvane::test::switch_scope debug(game_config::debug, true);
	// Declared before the manager, so the unit data outlives the manager that is given its
	// address.
	const std::unique_ptr<korvane::test::unit_data> units = korvane::test::help_units();
	help::help_manager manager(&game_cfg, &units->data, nullptr);
	play(escape());
	help::show_unit_help(screen, "Shade Walker", true);
	EXPECT_TRUE(consumed(".unit_Shade Walker"));
	// The parsed state lasts as long as the tree, so this check has to come before the second
	// window shows that page.
	EXPECT_FALSE(consumed(".unknown_unit"));
	play(escape());
	help::show_unit_help(screen, "Shade Walker", false);
	EXPECT_TRUE(consumed(".unknown_unit")) << "there is no \"unit_Shade Walker\"";
}

TEST_F(help_window, the_tree_is_reused_until_a_new_unit_is_met)
{
	help::help_manager manager(&game_cfg, nullptr, nullptr);
	play(escape());
	help::show_help_toplevel(screen);
	// A mark on the tree: it survives a window that reuses the tree.
	help::toplevel.topics.push_back(make_topic("Mark", "mark", ""));
	play(escape());
	help::show_help_toplevel(screen);
	EXPECT_NE(help::find_topic(help::toplevel, "mark"), nullptr);
	// No game data was given, so "Ghost" adds no page; the change to the set of met units is
	// enough to cause a rebuild.
	preferences::encountered_units().insert("Ghost");
	play(escape());
	help::show_help_toplevel(screen);
	EXPECT_EQ(help::find_topic(help::toplevel, "mark"), nullptr) << "rebuilt";
}

TEST_F(help_window, a_parse_error_ends_the_window_with_a_message)
{
	help::help_manager manager(&game_cfg, nullptr, nullptr);
	// The message ignores answers for 300 ms of 10 ms waits.
	std::vector<step> s = idle_for(35);
	for(const step& e : escape()) {
		s.push_back(e);
	}
	play(s);
	help::show_help_toplevel(screen, "broken");
	// The help window waits on the process clock, the message on the screen, so these delays
	// belong to the message.
	EXPECT_GT(screen.delays, 30) << "the message dialog ran";
}

/** A dialog with a Help button, shown over the script. */
class help_button_dialog : public help_window
{
protected:
	/** Shows a dialog whose Help button opens @a topic; the steps run on every wait. */
	int run_dialog(const std::string& topic, std::vector<step> s)
	{
		gui::dialog d(screen, "Recruit", "Choose who joins.", gui::dialog::OK_ONLY);
		button = new help::help_button(screen, topic);
		EXPECT_FALSE(button->has_hotkey_handler()) << "not joined before the dialog shows";
		d.add_button(button, gui::dialog::BUTTON_HELP);
		play(std::move(s));
		return d.show();
	}

	help::help_button* button = nullptr;
	// Constructed before SetUp fills game_cfg, so it has to read the config through the pointer
	// when the help is first built; a copy taken here would be empty.
	help::help_manager manager{&game_cfg, nullptr, nullptr};
};

TEST_F(help_button_dialog, the_help_key_opens_the_button_topic)
{
	// F1 opens the help over the dialog, the first Escape pair closes the help and the second
	// closes the dialog, which then returns -1.
	std::vector<step> s{[] { push_key(SDLK_F1, 0); }, [this] { input.set_key(SDLK_ESCAPE); },
		[this] { input.set_key(SDLK_ESCAPE, false); }, [this] { input.set_key(SDLK_ESCAPE); },
		[this] { input.set_key(SDLK_ESCAPE, false); }};
	EXPECT_EQ(run_dialog("recruit_and_recall", s), -1);
	EXPECT_TRUE(consumed("recruit_and_recall")) << "the help showed the button's topic";
}

TEST_F(help_button_dialog, with_an_empty_topic_the_help_key_does_nothing_but_screenshots_work)
{
	// There is one Escape pair, for the dialog. If F1 opened a help window, that pair would go to
	// it, and the dialog would still be waiting when the script ran out, which throws.
	std::vector<step> s{[] { push_key(SDLK_F1, 0); }, [] { push_key(SDLK_k, 'k'); }};
	for(const step& e : escape()) {
		s.push_back(e);
	}
	EXPECT_EQ(run_dialog("", s), -1);
	EXPECT_FALSE(consumed("introduction_topic")) << "no help window opened";
	EXPECT_EQ(screen.screenshots, 1);
}

TEST_F(help_button_dialog, pressing_help_keeps_the_dialog_open)
{
	bool still_open = false;
	// The click opens the help and the first Escape closes it. The step that sets still_open can
	// then run only if the dialog is still waiting.
	std::vector<step> s{[this] {
							const SDL_Rect r = button->location();
							const int x = r.x + r.w / 2, y = r.y + r.h / 2;
							// Both the polled mouse position and the queued events have to point
							// at the middle of the button.
							input.set_mouse(x, y);
							SDL_Event e[3]{motion(x, y), mouse_button(true, x, y), mouse_button(false, x, y)};
							for(SDL_Event& one : e) {
								SDL_PushEvent(&one);
							}
						},
		[this] { input.set_mouse(0, 0); }, [this] { input.set_key(SDLK_ESCAPE); },
		[this] { input.set_key(SDLK_ESCAPE, false); }, [&] { still_open = true; }};
	for(const step& e : escape()) {
		s.push_back(e);
	}
	EXPECT_EQ(run_dialog("recruit_and_recall", s), -1);
	EXPECT_TRUE(consumed("recruit_and_recall"));
	EXPECT_TRUE(still_open);
}

/** The shipped help in a real window, to look at. */
class xvfb_help : public help_screen
{
protected:
	void SetUp() override
	{
		help_screen::SetUp();
		ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
		data.set_config(core.units());
	}

	/** Opens the help at @a topic and saves the window once drawn. */
	void look_at(const std::string& topic)
	{
		help::help_manager manager(&core.cfg, &data, nullptr);
		std::string saved;
		// The picture is taken on the first wait, before Escape can take the window down.
		play({[&] { saved = korvane::test::save_screenshot(video.get_surface()); },
			[this] { input.set_key(SDLK_ESCAPE); }, [this] { input.set_key(SDLK_ESCAPE, false); }});
		help::show_help_toplevel(screen, topic);
		EXPECT_FALSE(saved.empty());
	}

	const korvane::test::unit_data& core = korvane::test::core_unit_data();
	game_data data;
	korvane::test::switch_scope debug{game_config::debug, true};
};

using XvfbHelp = korvane::test::on_x11_only<xvfb_help>;

TEST_F(XvfbHelp, Introduction)
{
	look_at("");
}

TEST_F(XvfbHelp, UnitPage)
{
	look_at("unit_Vell Spearhand");
}

TEST_F(XvfbHelp, AbilityPage)
{
	std::string ability;
	{
		// The block ends this manager before look_at makes its own. The id is copied out because
		// the topics belong to the tree.
		help::help_manager manager(&core.cfg, &data, nullptr);
		help::rebuild_if_changed();
		for(const auto& sec : help::toplevel.sections) {
			for(const help::topic& t : sec->topics) {
				if(ability.empty() && t.id.rfind("ability_", 0) == 0) {
					ability = t.id;
				}
			}
		}
	}
	// An empty id would open the introduction and the test would pass without showing an ability.
	ASSERT_FALSE(ability.empty());
	look_at(ability);
}

} // namespace
