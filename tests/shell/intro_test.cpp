// The story screens on the dummy driver, driven one wait at a time by the
// input seam and pushed clicks: the layout of a narrow background, the
// pictures' pauses (also a negative one), Next, Space and clicks among the
// pictures, the typing loop's presses, the title, the branches, invalid
// UTF-8; and "The End".

#include "shell/intro.hpp"

#include "base/config.hpp"
#include "media/key.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_state.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/pixel_support.hpp"
#include "support/pushed_input.hpp"
#include "support/recording_map_screen.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;

/** Counts the substrings @a what of @a text. */
int count_of(const std::string& text, const std::string& what)
{
	int n = 0;
	for(std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		++n;
	}
	return n;
}

/** Close enough: scaled pictures and buttons blend a little. */
bool near(Uint32 a, Uint32 b)
{
	return korvane::test::colours_near(a, b, 8);
}

class intro_test : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		screen.on_delay = [this] {
			waits.push_back(screen.elapsed - last_elapsed);
			last_elapsed = screen.elapsed;
			if(waits.size() > 5000) {
				throw std::runtime_error("the story never ended");
			}
			if(!script.empty()) {
				const std::function<void()> step = script.front();
				script.pop_front();
				step();
			} else if(idle) {
				idle();
			}
		};
	}

	/** New presses of Return, one every other wait, for as long as the story runs. */
	void keep_pressing_return()
	{
		idle = [this] { keys.set_key(SDLK_RETURN, !keys.key(SDLK_RETURN)); };
	}

	/** The waits that were not 20 ms long, in order: the pictures' pauses. */
	std::vector<Uint32> picture_waits() const
	{
		std::vector<Uint32> res;
		for(std::size_t i = 0; i < waits.size() && waits[i] != 20; ++i) {
			res.push_back(waits[i]);
		}
		return res;
	}

	korvane::test::recording_map_screen screen{video};
	input::state_scope keys;
	std::deque<std::function<void()>> script;
	std::function<void()> idle;
	std::vector<Uint32> waits;
	Uint32 last_elapsed = 0;
	korvane::test::severity_scope engine_log{"engine", 2};
	korvane::test::captured_log log;
};

TEST_F(intro_test, a_narrow_background_puts_the_text_at_200_and_the_buttons_240_from_the_right)
{
	ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
	// 48x72, scaled by 600/72 to 400x600, centred at x = 200.
	const config part = parse("background=story/tutorial-banner.png\nstory=\"Wardens\"\n");
	script = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [this] { keys.set_key(SDLK_ESCAPE); }};
	EXPECT_FALSE(show_intro_part(screen, part, "Title"));
	korvane::test::save_screenshot(video.get_surface());

	// The buttons' left edge, 70 and 40 pixels above the background's bottom.
	EXPECT_TRUE(near(at(562, 600 - 70 + 4), 0x3C5A8C)) << "Next";
	EXPECT_TRUE(near(at(562, 600 - 40 + 4), 0x3C5A8C)) << "Skip";
	EXPECT_FALSE(near(at(557, 600 - 70 + 4), 0x3C5A8C));
	// The text begins at x = 200, 20 below the text's top (the bottom minus 200).
	bool text_left_of_200 = false, text_right_of_200 = false;
	for(int y = 420; y < 440; ++y) {
		for(int x = 150; x < 260; ++x) {
			const Uint32 p = at(x, y);
			const bool grey = (p >> 16) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && (p & 0xFF) > 0xA0;
			(x < 200 ? text_left_of_200 : text_right_of_200) |= grey;
		}
	}
	EXPECT_FALSE(text_left_of_200);
	EXPECT_TRUE(text_right_of_200);
}

TEST_F(intro_test, a_pictures_pause_is_cut_into_fifty_waits_and_a_negative_one_is_none)
{
	const struct
	{
		const char* delay;
		Uint32 each;
	} rows[] = {{"1000", 20}, {"49", 0}, {"-300", 0}, {"", 0}, {"soon", 0}};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.delay);
		waits.clear();
		last_elapsed = screen.elapsed;
		keys.release_keys();
		const config part = parse(std::string("[image]\nfile=story/tutorial-banner.png\ndelay=\"") + r.delay
								  + "\"\n[/image]\n[image]\nfile=story/no-such-picture.png\ndelay=1000\n[/image]\n");
		script.assign(50, [] {});
		keep_pressing_return();
		EXPECT_TRUE(show_intro_part(screen, part, ""));
		ASSERT_GE(waits.size(), 50u);
		EXPECT_EQ(std::vector<Uint32>(waits.begin(), waits.begin() + 50), std::vector<Uint32>(50, r.each))
			<< "and the missing picture makes no pause";
		EXPECT_TRUE(std::all_of(waits.begin() + 50, waits.end(), [](Uint32 w) { return w == 20; }));
	}
}

TEST_F(intro_test, among_the_pictures_next_ends_the_story_and_space_or_a_click_drops_the_pauses)
{
	const std::string two_pictures = "[image]\nfile=story/tutorial-banner.png\ndelay=1500\n[/image]\n"
									 "[image]\nfile=story/tutorial-warden.png\ndelay=1500\n[/image]\n";
	const config story = parse("[part]\n" + two_pictures + "[/part]\n[part]\n[/part]\n");
	const config level = parse("name=\"Ford\"\n");

	// Next at the third step of the first picture: no more parts.
	script = {[] {}, [] {}, [] { korvane::test::push_click(1024 - 140 + 10, 768 - 70 + 10); }};
	keep_pressing_return();
	show_intro(screen, story, level);
	EXPECT_EQ(count_of(log.str(), "showing intro part"), 1);
	EXPECT_EQ(picture_waits().size(), 3u);

	// Space, or a mouse button: the first picture's steps all run, the second one's pauses go.
	for(const bool space : {true, false}) {
		SCOPED_TRACE(space ? "Space" : "a mouse button");
		waits.clear();
		keys.release_keys();
		keys.set_buttons(0);
		script = {[] {}, [] {},
			[this, space] {
				if(space) {
					keys.set_key(SDLK_SPACE);
				} else {
					keys.set_buttons(SDL_BUTTON(SDL_BUTTON_LEFT));
				}
			},
			[this] {
				keys.release_keys();
				keys.set_buttons(0);
			}};
		keep_pressing_return();
		EXPECT_TRUE(show_intro_part(screen, parse(two_pictures), ""));
		ASSERT_GE(waits.size(), 50u);
		EXPECT_EQ(std::count(waits.begin(), waits.begin() + 50, 30u), 50) << "the first picture's 50 waits";
		EXPECT_TRUE(std::all_of(waits.begin() + 50, waits.end(), [](Uint32 w) { return w == 20; }));
		EXPECT_LT(waits.size(), 60u) << "the second picture's 50 waits are dropped";
	}
}

TEST_F(intro_test, while_typing_the_first_press_shows_all_the_second_goes_on_and_a_held_key_counts_once)
{
	const std::string words(300, 'w');
	const config story = parse("[part]\nstory=\"" + words + "\"\n[/part]\n[part]\nstory=\"" + words + "\"\n[/part]\n");
	script = {
		[] {}, [this] { keys.set_key(SDLK_SPACE); }, // shows the first part's text at once
		[this] { keys.set_key(SDLK_SPACE, false); }, [] {},
		[this] { keys.set_key(SDLK_SPACE); }, // to the second part, where Space is still held
		[] {}, [] {}, [this] { keys.set_key(SDLK_SPACE, false); }, [this] { keys.set_key(SDLK_RETURN); },
		[this] { keys.set_key(SDLK_RETURN, false); }, [this] { keys.set_key(SDLK_KP_ENTER); }, // ends the second part
	};
	show_intro(screen, story, parse("name=x\n"));
	EXPECT_TRUE(script.empty());
	EXPECT_EQ(waits.size(), 11u) << "no wait while the rest of a text is drawn";
	EXPECT_EQ(count_of(log.str(), "showing intro part"), 2);
	EXPECT_NE(log.str().find("intro sequence finished..."), std::string::npos);

	// Escape, and the Skip button (its click is seen after the next pump), end the story while typing.
	for(const bool escape : {true, false}) {
		waits.clear();
		script = {[] {},
			[this, escape] {
				if(escape) {
					keys.set_key(SDLK_ESCAPE);
				} else {
					korvane::test::push_click(1024 - 140 + 10, 768 - 40 + 10);
				}
			}};
		idle = nullptr;
		keys.release_keys();
		EXPECT_FALSE(show_intro_part(screen, *story.child("part"), ""));
		EXPECT_EQ(waits.size(), escape ? 2u : 3u);
	}
}

TEST_F(intro_test, only_an_untranslated_yes_shows_the_title_and_the_band_goes_with_it)
{
	// The background fills the screen: its sky at the top, its land at the bottom.
	const std::string part = "background=story/tutorial-ford.png\n";
	const Uint32 sky = 0x506E8C, land = 0x3C5A28;
	const struct
	{
		const char* value;
		bool title;
	} rows[] = {{"yes", true}, {"true", false}, {"Yes", false}, {"", false}};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.value);
		keys.release_keys();
		script = {[this] { keys.set_key(SDLK_ESCAPE); }};
		EXPECT_FALSE(show_intro_part(screen, parse(part + "show_title=\"" + r.value + "\"\n"), "The Crossing"));
		EXPECT_EQ(!near(at(17, 17), sky), r.title) << "the title's box";
		EXPECT_EQ(!near(at(5, 700), land), !r.title) << "the band under the text";
		if(r.title) {
			korvane::test::save_screenshot(video.get_surface());
		}
	}
}

TEST_F(intro_test, branches_follow_the_variable_and_a_missing_one_ends_its_level)
{
	game_state gs;
	game_events::state().state_of_game = &gs;
	const std::string branch = "[if]\n[variable]\nname=x\nequals=1\n[/variable]\n"
							   "[then]\n[part]\n[/part]\n[/then]\n";
	const std::string with_else = branch + "[else]\n[part]\n[/part]\n[part]\n[/part]\n[/else]\n[/if]\n";
	const struct
	{
		const char* x;
		std::string story;
		int parts;
		bool finished;
	} rows[] = {
		{"1", "[part]\n[/part]\n" + with_else + "[part]\n[/part]\n", 3, true},
		{"2", "[part]\n[/part]\n" + with_else + "[part]\n[/part]\n", 4, true},
		{"2", "[part]\n[/part]\n" + branch + "[/if]\n[part]\n[/part]\n", 1, false},
		// A branch inside a branch ends only the inner level.
		{"2", "[if]\n[then]\n" + branch + "[/if]\n[part]\n[/part]\n[/then]\n[/if]\n[part]\n[/part]\n", 1, true},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.story);
		gs.set_variable("x", r.x);
		const std::size_t before = log.str().size();
		keys.release_keys();
		keep_pressing_return();
		show_intro(screen, parse(r.story), parse("name=x\n"));
		const std::string shown = log.str().substr(before);
		EXPECT_EQ(count_of(shown, "showing intro part"), r.parts);
		EXPECT_EQ(count_of(shown, "no intro story this way..."), r.finished && r.parts != 1 ? 0 : 1);
	}
	game_events::state().state_of_game = nullptr;
}

TEST_F(intro_test, invalid_utf8_ends_the_part_and_the_story)
{
	config story;
	story.add_child("part")["story"] = std::string("bad \xff\xfe text");
	story.add_child("part")["story"] = "good";
	keep_pressing_return();
	show_intro(screen, story, parse("name=x\n"));
	EXPECT_EQ(count_of(log.str(), "showing intro part"), 1);
	EXPECT_NE(log.str().find("Invalid utf-8 found, story message is ignored."), std::string::npos) << log.str();
}

TEST_F(intro_test, the_end_fades_in_over_51_steps_and_stays_four_seconds)
{
	the_end(screen);
	std::vector<Uint32> expected(51, 10);
	expected.push_back(4000);
	EXPECT_EQ(waits, expected);
	// The last step's brightness is what stays.
	Uint32 brightest = 0;
	for(int y = 768 / 2 - 20; y < 768 / 2 + 20; ++y) {
		for(int x = 1024 / 2 - 60; x < 1024 / 2 + 60; ++x) {
			brightest = std::max(brightest, at(x, y));
		}
	}
	EXPECT_EQ(brightest, 0xFAFAFAu);
	EXPECT_EQ(at(5, 5), 0x000000u);
	korvane::test::save_screenshot(video.get_surface());
}

} // namespace
