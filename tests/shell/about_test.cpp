// The credits: the lines made from the collected [about] sections (the
// game's own and the campaigns'), and the scrolling screen on the dummy
// driver: its backgrounds over one pass through the list, its pace, Escape
// held when it opens, the screen put back.

#include "shell/about.hpp"

#include "base/config.hpp"
#include "media/key.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/display_screen.hpp"
#include "support/game_language.hpp"
#include "support/kvl_text.hpp"
#include "support/pixel_support.hpp"
#include "support/recording_map_screen.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;

/** Close enough: the scaled backgrounds blend a little. */
bool near(Uint32 a, Uint32 b)
{
	// The two background colours used below, 0x2A1E46 and 0x3C5A28, differ by 18, 60 and 30 in
	// red, green and blue, so a tolerance of 4 cannot confuse them.
	return korvane::test::colours_near(a, b, 4);
}
using strings = std::vector<std::string>;

// Each oddity here has its counterpart in the expected lines: the blank line in the first text
// yields nothing, the blanks around Bob are trimmed, a lone "+" is kept as an ordinary line, and
// the underscore of _Maps disappears.
const char* const credits_data = R"(
[about]
    title=Art
    text="+Portraits
Alice

   Bob  "
    [entry]
        name=Carol
    [/entry]
    images="story/credits-dusk.png, story/credits-reeds.png"
[/about]
[about]
    text="+"
[/about]
[campaign]
    id=journey
    name=Journey
    [about]
        title=Design
        text=Dan
    [/about]
    [about]
        title=_Maps
        [entry]
            name=Erin
        [/entry]
        images=story/credits-reeds.png
    [/about]
[/campaign]
[campaign]
    id=quiet
    name=Quiet
[/campaign]
)";

TEST(about_text, the_lines_of_the_games_and_the_campaigns_sections)
{
	// set_about appends, as the end of this test shows, so the expected lists hold only if nothing
	// was collected before.
	const about::credits_scope fresh;
	about::set_about(parse(credits_data));
	const strings all = {"+Art", "+  Portraits", "-  Alice", "-  Bob", "-  Carol", "-  +", "+Journey", "+  Design",
		"-  Dan", "+  Maps", "-  Erin"};
	// Index 6 is "+Journey", where the game's own lines end and the campaign's five begin. Adding
	// a line to the game's sections moves this offset.
	const strings journey(all.begin() + 6, all.end());
	const struct
	{
		const char* id;
		strings expected;
	} rows[] = {
		{"", all},
		{"nobody", all},
		// A campaign without [about] has no section of its own.
		{"quiet", all},
		{"journey",
			[&] {
				// The chosen campaign goes first and then the whole list, where it appears a
				// second time: 5 + 11 = 16 lines.
				strings twice = journey;
				twice.insert(twice.end(), all.begin(), all.end());
				return twice;
			}()},
		// Matched byte for byte.
		{"Journey", all},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.id);
		EXPECT_EQ(about::get_text(r.id), r.expected);
	}

	// Collected again, appended.
	about::set_about(parse(credits_data));
	EXPECT_EQ(about::get_text().size(), 2 * all.size());
}

TEST(about_text, a_campaigns_credits_come_in_the_language_chosen_after_they_were_collected)
{
	const about::credits_scope fresh;
	const korvane::test::data_dir_scope data(KORVANE_SOURCE_DIR);
	config campaigns;
	{
		scoped_istream in = preprocess_file("data/campaigns/saltmarsh_oath/_main.cfg");
		read_kvl(campaigns, *in);
	}
	// Collected at start-up, in English.
	about::set_about(campaigns);
	const auto has = [](const strings& lines, const std::string& line) {
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	};
	{
		// The sections are not collected again here: the translation has to happen in get_text,
		// under the language in force at the call.
		const korvane::test::game_language_scope german("de_DE");
		const strings lines = about::get_text("saltmarsh_oath");
		for(const char* line : {"+Der Eid der Salzmarsch", "+  Entwurf der Kampagne", "+  Karten"}) {
			EXPECT_TRUE(has(lines, line)) << line << " in\n" << ::testing::PrintToString(lines);
		}
	}
	// With the German scope ended, the same call must give English again, so get_text may not hand
	// back lines kept from the earlier call.
	const strings lines = about::get_text("saltmarsh_oath");
	EXPECT_TRUE(has(lines, "+The Saltmarsh Oath"));
	EXPECT_TRUE(has(lines, "+  Campaign Design"));
}

// show_about does not return until the credits close, so a test has to act from inside it, through
// the hook on the screen's delay.
class about_screen : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		about::set_about(parse(credits_data));
		// The order matters: the pass is counted from 1, on_pass looks at the screen, and only
		// then does one script step change the keys.
		screen.on_delay = [this] {
			++passes;
			if(passes > 5000) {
				throw std::runtime_error("the credits never closed");
			}
			if(on_pass) {
				on_pass();
			}
			if(!script.empty()) {
				// The step is copied out first, since pop_front destroys the element that front
				// refers to.
				const std::function<void()> step = script.front();
				script.pop_front();
				step();
			}
		};
	}

	about::credits_scope fresh;
	korvane::test::recording_map_screen screen{video};
	input::state_scope keys;
	std::deque<std::function<void()>> script;
	std::function<void()> on_pass;
	int passes = 0;
};

TEST_F(about_screen, escape_held_when_it_opens_does_not_close_it_and_the_screen_comes_back)
{
	fill_screen(0x102030);
	keys.set_key(SDLK_ESCAPE);
	// Passes 1 and 2 run with Escape still down, pass 3 releases it, and pass 5 presses it anew.
	// Closing on the held key would leave steps in the script and fewer than 5 passes.
	script = {[] {}, [] {}, [this] { keys.set_key(SDLK_ESCAPE, false); }, [] {}, [this] { keys.set_key(SDLK_ESCAPE); }};

	about::show_about(screen, "");
	EXPECT_EQ(passes, 5);
	EXPECT_TRUE(script.empty());
	// Away from the pointer's corner, where the cursor draws.
	EXPECT_EQ(at(500, 400), 0x102030u);
	EXPECT_EQ(at(1000, 700), 0x102030u);
}

TEST_F(about_screen, the_lines_move_four_pixels_a_frame_and_the_backgrounds_follow_the_list)
{
	// Left of the text box, in the middle band: the background shows there.
	const Uint32 dusk = 0x2A1E46, reeds = 0x3C5A28;
	std::vector<Uint32> shown;
	std::map<int, std::vector<Uint32>> boxes;
	const SDL_Rect box_rows = {150, 100, 700, 500};
	on_pass = [&] {
		shown.push_back(at(40, 300));
		if(passes == 3 || passes == 4) {
			SDL_Rect r = box_rows;
			// What stands at y = 104 in pass 3 should stand at y = 100 in pass 4, so the two
			// copies match only if the text rose by 4 pixels.
			r.y = static_cast<Sint16>(passes == 3 ? 104 : 100);
			boxes[passes] = korvane::test::argb_of(portion(r));
		}
		if(passes == 30) {
			korvane::test::save_screenshot(video.get_surface());
		}
		// Closed once the list has started again.
		const std::size_t n = shown.size();
		// The reeds sample just before is required because the list also opens on dusk. Escape
		// goes down in this same pass, which makes the dusk sample the last one taken.
		if(n > 2 && near(shown[n - 1], dusk) && near(shown[n - 2], reeds)) {
			keys.set_key(SDLK_ESCAPE);
		}
	};
	about::show_about(screen, "");
	EXPECT_EQ(boxes[3], boxes[4]) << "what was 4 pixels lower one frame before";

	ASSERT_GE(shown.size(), 3u);
	EXPECT_TRUE(near(shown.front(), dusk));
	std::size_t first_reeds = 0;
	// If reeds never shows, the loop stops at shown.size() and the ASSERT_LT below fails.
	while(first_reeds < shown.size() && !near(shown[first_reeds], reeds)) {
		++first_reeds;
	}
	const std::size_t back_to_dusk = shown.size() - 1;
	ASSERT_LT(first_reeds, back_to_dusk);
	for(std::size_t i = 0; i < shown.size(); ++i) {
		EXPECT_TRUE(near(shown[i], i < first_reeds || i == back_to_dusk ? dusk : reeds)) << "pass " << i;
	}
	// The second of two pictures comes up half way through the list (give or take a line's passes).
	EXPECT_LE(std::abs(static_cast<int>(2 * first_reeds) - static_cast<int>(back_to_dusk)), 20)
		<< first_reeds << " of " << back_to_dusk;
}

TEST_F(about_screen, a_campaign_scrolls_over_its_own_pictures)
{
	// Journey names a picture of its own, reeds; quiet has none and, like the empty id, starts on
	// the game's first picture, dusk.
	const struct
	{
		const char* campaign;
		Uint32 background;
	} rows[] = {{"journey", 0x3C5A28}, {"quiet", 0x2A1E46}, {"", 0x2A1E46}};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.campaign);
		Uint32 first = 0;
		passes = 0;
		on_pass = [&] {
			if(passes == 1) {
				first = at(40, 300);
			}
		};
		// Escape is still down from the previous row, and a key held at the opening does not close
		// the credits, so it must be released first.
		keys.release_keys();
		script = {[] {}, [this] { keys.set_key(SDLK_ESCAPE); }};
		about::show_about(screen, r.campaign);
		EXPECT_EQ(passes, 2);
		EXPECT_TRUE(near(first, r.background)) << std::hex << first;
	}
}

} // namespace
