// Unit animations on a dummy-driver map display: where and how a frame is
// drawn, its sounds and floating text, its halo; the data's unit types
// played frame by frame against golden sequences; and the data's types
// building their lists with every picture and sound they name present.

#include "animation/unit_animation.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/halo.hpp"
#include "media/image.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"

#include "media/image_support.hpp"
#include "media/media_support.hpp"
#include "media/text_env.hpp"
#include "support/display_screen.hpp"
#include "support/filter_fixture.hpp"
#include "support/game_display_board.hpp"
#include "support/golden.hpp"
#include "support/kvl_text.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;

/** The sounds asked for, in order, as "files@group". */
struct sound_log
{
	// Holds what was asked for since the last clear. Declared before the scope below, so it
	// outlives the callback that writes to it.
	std::vector<std::string> played;
	// The callback keeps a pointer to this object, so a sound_log has to stay where it was made
	// for as long as it lives.
	sound::ui_sound_scope scope{[this](const sound::sound_call& c) {
		// The group is written as its number, so a request for one.wav in group 4 reads
		// "one.wav@4".
		played.push_back(c.files + "@" + std::to_string(static_cast<int>(c.group)));
	}};
};

// Gives only the first animation the block builds. A block that builds none makes at() throw,
// which fails the test instead of reading past the list.
unit_animation built_one(const std::string& block)
{
	std::vector<unit_animation> list;
	unit_animation::add_anims(list, parse(block));
	return list.at(0);
}

// Drawing

/** A 1024x768 screen over a 3x3 map, pictures from a folder of the test's own. */
class unit_animation_screen : public korvane::test::image_folder
{
protected:
	void SetUp() override
	{
		image_folder::SetUp();
		// A failed ASSERT here leaves SetUp early and GoogleTest skips the test body, but TearDown
		// still runs. That is harmless for labels, since resetting an empty pointer does nothing.
		ASSERT_TRUE(text.loaded);
		ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
		labels = std::make_unique<font::floating_label_context>();
		// 20 x 10: top red then blue, bottom yellow then cyan, so mirrors and flips show.
		placeholders::picture pic(20, 10);
		for(int y = 0; y < 10; ++y) {
			for(int x = 0; x < 20; ++x) {
				pic.at(x, y) = y < 5 ? (x < 10 ? 0xFFFF0000 : 0xFF0000FF) : (x < 10 ? 0xFFFFFF00 : 0xFF00FFFF);
			}
		}
		write("quad.png", pic);
		ticks.at(10000);
	}
	void TearDown() override
	{
		// The labels go first, while the video and the picture folder they were made beside still
		// exist.
		labels.reset();
		image_folder::TearDown();
	}

	// Reads a pixel back as 0xRRGGBB with alpha dropped, whatever the screen's own pixel format,
	// so expectations can be plain colour constants.
	Uint32 at(int x, int y)
	{
		surface s = video.get_surface();
		Uint8 r, g, b;
		SDL_GetRGB(korvane::test::pixel32(s.get(), x, y), s->format, &r, &g, &b);
		return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
	}
	// Fills the screen with black, so that a 0 from at() means nothing was drawn there.
	void clear_screen()
	{
		surface s = video.get_surface();
		SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 0, 0, 0));
	}

	korvane::test::prefs_sandbox prefs;
	korvane::test::text_env text;
	CVideo video;
	korvane::test::animation_ticks ticks;
	// A pointer rather than a plain member, so the context can be made after the video mode is set
	// and ended in TearDown.
	std::unique_ptr<font::floating_label_context> labels;
};

// Draws the four-coloured picture once for each of the six directions and tells mirroring and
// flipping apart by the colour that ends up at the top left. South-west does both, so the cyan of
// the bottom right corner lands there.
TEST_F(unit_animation_screen, DrawsTheFrameBetweenItsHexesMirroredAndFlippedByDirection)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	const map_location src(1, 1);
	struct row
	{
		map_location::direction dir;
		Uint32 top_left; // the quadrant left of and above the centre
	};
	// Mirrored toward the west, upside down toward the south.
	const row rows[] = {
		{map_location::north, 0xFF0000},
		{map_location::north_east, 0xFF0000},
		{map_location::south_east, 0xFFFF00},
		{map_location::south, 0xFFFF00},
		{map_location::south_west, 0x00FFFF},
		{map_location::north_west, 0x0000FF},
	};
	for(const row& r : rows) {
		// Without this the picture of the row before could still cover the pixels probed below.
		clear_screen();
		const map_location dst = src.get_direction(r.dir);
		unit_animation a =
			built_one("[animation]\noffset=0.5\n[frame]\nimage=quad.png\nduration=100\n[/frame]\n[/animation]\n");
		a.start_animation(0, src, dst);
		a.main_animation.redraw(disp);
		// Half way between the corners of the two hexes, plus 36 to get from a corner to the
		// centre of a 72 pixel hex.
		const int x = (disp.get_location_x(src) + disp.get_location_x(dst)) / 2 + 36;
		const int y = (disp.get_location_y(src) + disp.get_location_y(dst)) / 2 + 36;
		// The picture covers x - 10 to x + 9 and y - 5 to y + 4, so this probe is well inside the
		// top left quadrant and the next one is a single pixel beyond the left edge.
		EXPECT_EQ(at(x - 5, y - 3), r.top_left) << r.dir;
		EXPECT_EQ(at(x - 11, y), 0u) << r.dir;
	}
	// Offset 0.5 between hexes 54 and 36 pixels apart: the centre is (63, 54) from the first corner.
	clear_screen();
	unit_animation a =
		built_one("[animation]\noffset=0.5\n[frame]\nimage=quad.png\nduration=100\n[/frame]\n[/animation]\n");
	const map_location from(0, 0), to(1, 0);
	const int x0 = disp.get_location_x(from), y0 = disp.get_location_y(from);
	// The fixed numbers below rest on this spacing: 54 / 2 + 36 = 63 across and 36 / 2 + 36 = 54
	// down.
	ASSERT_EQ(disp.get_location_x(to) - x0, 54);
	ASSERT_EQ(disp.get_location_y(to) - y0, 36);
	a.start_animation(0, from, to);
	a.main_animation.redraw(disp);
	// South-east: flipped, so the yellow half is on top; the picture spans 10 either side of the centre.
	EXPECT_EQ(at(x0 + 63 - 10, y0 + 54 - 5), 0xFFFF00u);
	// One pixel further left than the yellow one just read, so a picture drawn one pixel off fails
	// one of the two.
	EXPECT_EQ(at(x0 + 63 - 11, y0 + 54 - 5), 0u);
	// The last pixel of the picture, 9 right and 4 below the centre. After the flip it comes from
	// the top right quadrant, which is blue.
	EXPECT_EQ(at(x0 + 63 + 9, y0 + 54 + 4), 0x0000FFu);
	korvane::test::save_screenshot(video.get_surface(), "unit_animation_offset");
}

TEST_F(unit_animation_screen, PlaysEachSoundOnceFloatsTheTextAndLeavesNoHalo)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	// Has to outlive the animation in the block below, which gives up its halo when it is
	// destroyed.
	halo::manager halos(disp);
	sound_log sounds;
	{
		// The block ends the animation's life before the last halo count of the test.
		unit_animation a = built_one("[animation]\nhalo=ring.png\nhalo_x=10\n"
									 "[frame]\nimage=quad.png\nduration=50\nsound=one.wav\n[/frame]\n"
									 "[frame]\nimage=quad.png\nduration=50\nsound=two.wav\n[/frame]\n[/animation]\n");
		// The marker's id is the baseline: the next label made gets the id one higher, which is
		// how the animation's own text is found.
		const int before =
			font::add_floating_label("marker", 12, SDL_Color{255, 255, 255, 0}, 0, 0, 0, 0, 1, disp.map_area());
		const map_location src(1, 1);
		ticks.at(20000);
		// Starting at -100 on tick 20000 puts time 0 at tick 20100 and time 100, the end of the
		// second 50 ms frame, at tick 20200, the last step of the loop.
		a.start_animation(-100, src, src.get_direction(map_location::north_west), false, "ouch", 0xFF3020, false);
		for(Uint32 t = 20000; t <= 20200; t += 10) {
			ticks.at(t);
			// The clock is moved first and the animation updated from it, so that both redraws
			// work with the new time.
			a.update_last_draw_time();
			a.main_animation.redraw(disp);
			a.redraw(disp);
			if(t == 20000) {
				// Time -100: the text frame is not due yet.
				EXPECT_EQ(font::find_floating_label(before + 1), nullptr);
			}
		}
		// The 10 ms steps redraw each frame several times, so a sound tied to drawing instead of
		// to entering a frame would be listed more than once.
		EXPECT_EQ(sounds.played, (std::vector<std::string>{"one.wav@4", "two.wav@4"}));
		const font::floating_label* label = font::find_floating_label(before + 1);
		ASSERT_NE(label, nullptr);
		EXPECT_EQ(label->text, "ouch");
		EXPECT_EQ(label->text_colour.r, 0xFF);
		EXPECT_EQ(label->text_colour.g, 0x30);
		EXPECT_EQ(a.main_animation.halo_id() != 0, true);
		// The animation is still alive, so its halo has to survive this pass. The same call after
		// the block must bring the count to 0.
		halo::unrender({});
		EXPECT_EQ(halo::count(), 1u);
	}
	// Destroyed: its halo goes with the next unrender.
	halo::unrender({});
	EXPECT_EQ(halo::count(), 0u);
}

// Units drawn by the game display

/** A Spearhand of the game display's board, its list built by the animation hooks. */
class unit_animation_game : public korvane::test::display_screen
{
protected:
	korvane::test::animation_ticks ticks;
	// Before the board: its units copy their types' lists when they are read.
	unit_animation_hooks hooks;
	korvane::test::game_display_board board;
};

TEST_F(unit_animation_game, TheDisplayDrawsTheCurrentFrameAndItsSounds)
{
	const map_location spearhand(2, 3);
	game_display d(board.units, video, *board.map, *board.status, board.teams, korvane::test::default_theme_cfg(),
		terrain_graphics_cfg(), board.scenario);
	d.set_team(0, true);
	unit& u = board.units.find(spearhand)->second;
	// A type with a picture and no animation markup already gets 18 from the defaults, so fewer
	// would mean that the hooks did not build this list.
	ASSERT_GE(u.animations().size(), 18u);
	const int x = d.get_location_x(spearhand), y = d.get_location_y(spearhand);
	ticks.at(50000);
	d.draw(true, true);
	// Standing: the robe in side 1's team colour.
	const Uint32 robe = korvane::test::team_shade(1, 0xEC008C);
	// 36 is the middle of the hex across and 45 is 9 pixels below its centre. The same pixel is
	// read three times in this test.
	EXPECT_EQ(at(x + 36, y + 45), robe);

	sound_log sounds;
	ticks.at(60000);
	// With INT_MAX no start time is picked here and the animation runs from its own beginning, so
	// tick 60045 is 45 ms into it.
	u.start_animation(INT_MAX, spearhand, u.choose_animation(spearhand, "healed", 8), true, false, "", 0,
		unit::ANIM_SEQUENCE);
	// The healed blink: half white from 30 ms on, none again from 60 ms.
	ticks.at(60045);
	// Only the clock has moved since the last draw, so the hex is marked for redrawing by hand.
	d.invalidate(spearhand);
	d.draw(true, true);
	const Uint32 blinked = at(x + 36, y + 45);
	// Blending half way to white takes a channel from v to about (v + 255) / 2. A channel at 0
	// comes to about 127, over both the 0x40 rise asked for here and the 0x60 floor below.
	EXPECT_GT(blinked & 0xFF, (robe & 0xFF) + 0x40) << std::hex << blinked;
	EXPECT_GT((blinked >> 8) & 0xFF, 0x60u) << std::hex << blinked;
	EXPECT_EQ(sounds.played, std::vector<std::string>{"heal.wav@4"});
	ticks.at(60075);
	d.invalidate(spearhand);
	d.draw(true, true);
	EXPECT_EQ(at(x + 36, y + 45), robe);
	// Still a single entry: drawing the animation again later did not repeat its sound.
	EXPECT_EQ(sounds.played, std::vector<std::string>{"heal.wav@4"});
	korvane::test::save_screenshot(video.get_surface(), "unit_animation_game_display");
}

// The data's unit types, frame by frame

/** The data types on the filter scenario's board, with their lists built by the animation hooks. */
class unit_animation_data : public korvane::test::display_screen
{
protected:
	korvane::test::animation_ticks ticks;
};

// The classic locale keeps the golden text the same whatever locale the tests run in. Fixed
// notation with three decimals writes 0.5 as 0.500. Returning the stream moves it together with
// these settings.
std::ostringstream c_stream()
{
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << std::fixed << std::setprecision(3);
	return out;
}

/** One scene: a unit of the board plays an event. */
struct scene
{
	int x, y; // 1-based, as the fixture places them
	map_location::direction facing;
	const char* event;
	int value;
	animation_body::hit_type hit;
	// Compared with the ids of the unit's attacks; a name that none of them has leaves the attack
	// null.
	const char* attack;
	const char* text;
};

/** Every 10 ms, the lines where the main frame, a sub-animation or a sound changed. */
std::string play(terrain_display& disp, korvane::test::animation_ticks& ticks, unit& u, const map_location& loc,
	const scene& s)
{
	std::ostringstream out = c_stream();
	const attack_type* attack = nullptr;
	// A copy held to the end of the function, because the attack pointer set below points into it.
	std::vector<attack_type> attacks = u.attacks();
	for(const attack_type& a : attacks) {
		if(a.id() == s.attack) {
			attack = &a;
		}
	}
	u.set_facing(s.facing);
	// Matching may draw from rand(), as a frequency does, so a fixed seed keeps the choice the
	// same from run to run.
	std::srand(1);
	// A null result, and an animation of another class, both end up as null here and give a
	// readable line in the golden text rather than a crash.
	const auto* chosen = dynamic_cast<const unit_animation*>(u.choose_animation(loc, s.event, s.value, s.hit, attack));
	if(chosen == nullptr) {
		return "no animation\n";
	}
	sound_log sounds;
	std::string last;
	{
		// Played on a copy, so the unit's own list is not changed. The copy dies at the end of the
		// block, before the halos are counted.
		unit_animation a = *chosen;
		const Uint32 start = 100000;
		ticks.at(start);
		// Starts at the animation's own begin, aimed at the hex the unit faces. The last argument
		// turns acceleration on, which is what lets the turbo speed have an effect.
		a.start_animation(a.get_begin_time(), loc, loc.get_direction(s.facing), false, s.text, 0xFFFFFF, true);
		// The 5000 ms limit stops an animation that never finishes after 500 steps.
		for(Uint32 t = start; !a.animation_finished() && t < start + 5000; t += 10) {
			ticks.at(t);
			// Emptied at each step, so that a sound is reported on the step that asked for it.
			sounds.played.clear();
			a.update_last_draw_time(disp.turbo_speed());
			const unit_animation::crude_animation& m = a.main_animation;
			std::ostringstream line = c_stream();
			// The arguments passed to offset, alpha and the blend calls are fallbacks, used where
			// neither the frame nor the animation sets a value.
			line << m.get_current_frame_begin_time() << " '" << m.get_current_frame().image().get_filename()
				 << "' offset " << m.offset(0.0) << " alpha " << m.alpha(1.0f) << " blend " << std::hex
				 << m.blend_with(0) << std::dec << " " << m.blend_ratio(0.0);
			a.main_animation.redraw(disp);
			a.redraw(disp);
			for(const auto& sub : a.named_animations) {
				line << " | " << sub.first << " " << sub.second.get_current_frame_begin_time() << " '"
					 << sub.second.get_current_frame().image().get_filename() << "'";
				if(!sub.second.get_current_frame().text().empty()) {
					line << " text '" << sub.second.get_current_frame().text() << "'";
				}
			}
			// Added after the redraws, so that sounds set off by this step's drawing are in its
			// line.
			for(const std::string& p : sounds.played) {
				line << " | sound " << p;
			}
			// The animation time is kept out of the compared line: it changes at nearly every step
			// and would make each one look new. A step with a sound is written even if the rest is
			// unchanged.
			if(line.str() != last || !sounds.played.empty()) {
				out << "t=" << (t - start) << " time " << m.get_animation_time() << ": " << line.str() << "\n";
				last = line.str();
			}
		}
	}
	halo::unrender({});
	// Written only when a halo is left over, so a leak shows up as an extra line in the golden
	// comparison.
	if(halo::count() != 0) {
		out << "halos left: " << halo::count() << "\n";
	}
	return out.str();
}

TEST_F(unit_animation_data, PlaysTheDataTypesFrameByFrame)
{
	// Made before the board, whose units take their lists from the types as they are read. The
	// board is handed over afterwards because it does not exist yet.
	unit_animation_hooks hooks;
	korvane::test::filter_scenario board;
	hooks.set_board(animation_board{board.map.get(), &board.units});
	terrain_display disp(video, *board.map);
	halo::manager halos(disp);
	const scene scenes[] = {
		{2, 2, map_location::south, "attack", 7, animation_body::HIT, "spear", ""},
		{2, 2, map_location::south, "attack", 0, animation_body::MISS, "spear", ""},
		{2, 2, map_location::north_west, "attack", 0, animation_body::HIT, "javelin", ""},
		{2, 2, map_location::south, "defend", 7, animation_body::HIT, "", ""},
		{2, 3, map_location::north, "attack", 0, animation_body::MISS, "sling", ""},
		{2, 3, map_location::north, "defend", 7, animation_body::HIT, "", ""},
		{2, 3, map_location::north, "defend", 0, animation_body::MISS, "", ""},
		{4, 2, map_location::south_east, "healed", 8, animation_body::NO_HIT, "", "8"},
		{4, 2, map_location::south_east, "healing", 8, animation_body::NO_HIT, "", ""},
		{5, 5, map_location::north_east, "movement", 0, animation_body::NO_HIT, "", ""},
		{8, 1, map_location::south, "pre_teleport", 0, animation_body::NO_HIT, "", ""},
		{8, 1, map_location::south, "death", 0, animation_body::NO_HIT, "", ""},
		{8, 6, map_location::north, "flare", 0, animation_body::NO_HIT, "", ""},
	};
	std::string sequences;
	for(const double turbo : {1.0, 2.0}) {
		// The first pass runs with turbo off and the second at double speed, so the accelerated
		// timing has its own golden lines.
		disp.set_turbo(turbo != 1.0);
		disp.set_turbo_speed(turbo);
		for(const scene& s : scenes) {
			// From the 1-based scene to the 0-based map: {2, 3} becomes (1, 2).
			const map_location loc(s.x - 1, s.y - 1);
			unit& u = board.units.find(loc)->second;
			std::ostringstream head = c_stream();
			head << "== turbo " << turbo << ": " << u.type_id() << " " << s.event << " value " << s.value << " hit "
				 << s.hit << " " << s.attack << " facing " << map_location::write_direction(s.facing) << "\n";
			sequences += head.str() + play(disp, ticks, u, loc, s);
		}
	}
	korvane::test::expect_golden(sequences, std::string(KORVANE_FIXTURES_DIR) + "/animation/unit_sequences.txt");
}

TEST_F(unit_animation_data, EveryTypeBuildsItsListAndFindsItsPicturesAndSounds)
{
	const auto& data = korvane::test::core_unit_data();
	const std::string core = std::string(KORVANE_SOURCE_DIR) + "/data/core/";
	// With no types loaded the loop below would check nothing and pass.
	ASSERT_FALSE(data.data.unit_types.empty());
	for(const auto& entry : data.data.unit_types) {
		const unit_type& type = entry.second;
		// The type's own node and its direct male, female and variation children get a list each,
		// since each can carry animations of its own.
		std::vector<const config*> nodes{&type.get_cfg()};
		for(const auto& child : type.get_cfg().all_children()) {
			if(child.key == "male" || child.key == "female" || child.key == "variation") {
				nodes.push_back(&child.cfg);
			}
		}
		for(const config* node : nodes) {
			std::vector<unit_animation> list;
			// Made anew for each node, so that a logged message is reported under the type that
			// caused it.
			korvane::test::captured_log log;
			ASSERT_NO_THROW(unit_animation::initialize_anims(list, *node)) << entry.first;
			EXPECT_EQ(log.str(), "") << entry.first;
			EXPECT_GE(list.size(), 18u) << entry.first;
			// An empty file name means the frame has no such picture and is passed over.
			auto check_picture = [&](const image::locator& l) {
				if(!l.get_filename().empty()) {
					EXPECT_TRUE(std::filesystem::exists(core + "images/" + l.get_filename()))
						<< entry.first << ": " << l.get_filename();
				}
			};
			auto check_timeline = [&](const unit_animation::crude_animation& c) {
				for(int i = 0; i < c.get_frame_count(); ++i) {
					const unit_frame& f = c.get_frame(i);
					check_picture(f.image());
					check_picture(f.image_diagonal());
					if(!f.sound().empty()) {
						EXPECT_TRUE(std::filesystem::exists(core + "sounds/" + f.sound()))
							<< entry.first << ": " << f.sound();
					}
					// A halo name may carry modifiers after a colon, which are not part of the
					// file name. Without a colon find() gives npos and substr() keeps the whole
					// name.
					for(const auto& step : f.halo().steps()) {
						check_picture(image::locator(step.first.substr(0, step.first.find(':'))));
					}
				}
				for(const auto& step : c.halo_param().steps()) {
					check_picture(image::locator(step.first));
				}
			};
			for(const unit_animation& a : list) {
				check_timeline(a.main_animation);
				for(const auto& sub : a.named_animations) {
					check_timeline(sub.second);
				}
			}
		}
		for(const attack_type& a : type.attacks()) {
			EXPECT_TRUE(std::filesystem::exists(core + "images/" + a.icon())) << entry.first << ": " << a.icon();
		}
	}
}

} // namespace
