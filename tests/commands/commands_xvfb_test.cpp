// The attack, damage calculation, advancement, recruit, recall and load dialogs on a real X server
// (label screen_tests): each is shown with the game's data, saved as a PNG for
// a person to look at, and its frame and rows are found where a dialog built
// alike lays them out.

#include "commands/attack_dialog.hpp"
#include "commands/attack_prediction_display.hpp"
#include "commands/dialogs.hpp"
#include "commands/load_game_dialog.hpp"
#include "commands/menu_handler.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/game_display.hpp"
#include "media/video.hpp"
#include "rules/advancement.hpp"
#include "sides/savegame.hpp"
#include "sides/team.hpp"
#include "support/command_play.hpp"
#include "support/fixture_saves.hpp"
#include "support/pixel_support.hpp"
#include "support/screenshot.hpp"
#include "widgets/dialog.hpp"
#include "widgets/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using korvane::test::command_level;

const map_location attacker_hex(3, 3);
const map_location defender_hex(3, 4);

/** The colours of the placeholder pictures the dialogs draw. */
constexpr Uint32 frame_border = 0x8C7846;
constexpr Uint32 selection_top = 0xE03030;
constexpr Uint32 selection_bottom = 0x30E030;

class XvfbCommands : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		const char* driver = std::getenv("SDL_VIDEODRIVER");
		if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
			GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
		}
		command_play::SetUp();
		start_commands(command_level(10, 8,
			{{"Fixture Blade", 1, attacker_hex}, {"Fixture Target", 2, defender_hex},
				{"Fixture Recruit", 1, map_location(6, 6), 10}}));
		gui().draw(true, true);
	}

	/** A step that keeps the screen as the open dialog shows it. */
	std::function<void()> capture()
	{
		return [this] {
			shot = make_neutral_surface(video.get_surface());
			pixels = korvane::test::argb_of(shot);
		};
	}
	Uint32 rgb(int x, int y) const { return pixels[static_cast<std::size_t>(y * shot->w + x)] & 0xFFFFFF; }
	/** The smallest rectangle holding every pixel of colour @a c. */
	SDL_Rect bounds_of(Uint32 c) const
	{
		int x0 = shot->w, y0 = shot->h, x1 = -1, y1 = -1;
		for(int y = 0; y < shot->h; ++y) {
			for(int x = 0; x < shot->w; ++x) {
				if(rgb(x, y) == c) {
					x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
				}
			}
		}
		return SDL_Rect{static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0 + 1),
			static_cast<Uint16>(y1 - y0 + 1)};
	}
	/** Whether some pixel of @a r differs from the rest: something is drawn there. */
	bool drawn_in(const SDL_Rect& r) const
	{
		const Uint32 first = rgb(r.x, r.y);
		for(int y = r.y; y < r.y + r.h; ++y) {
			for(int x = r.x; x < r.x + r.w; ++x) {
				if(rgb(x, y) != first) {
					return true;
				}
			}
		}
		return false;
	}
	/** The frame @a mirror laid out (title, contents, buttons), its 4-pixel border outside. */
	void expect_frame(gui::dialog& mirror)
	{
		const SDL_Rect inside = mirror.get_frame().get_layout().interior;
		const SDL_Rect frame = bounds_of(frame_border);
		EXPECT_EQ(frame.x, inside.x - 4);
		EXPECT_EQ(frame.y, inside.y - 4);
		EXPECT_EQ(frame.w, inside.w + 8);
		EXPECT_EQ(frame.h, inside.h + 8);
		// The dialog's contents lie within it.
		const SDL_Rect contents = mirror.get_layout().interior;
		EXPECT_GE(contents.y, inside.y);
		EXPECT_LE(contents.y + contents.h, inside.y + inside.h);
	}
	SDL_Rect row_of(const std::vector<std::string>& rows, const gui::dialog::dimension_measurements& dim, unsigned n)
	{
		gui::menu probe(video, rows, false, -1, -1, nullptr, nullptr, false);
		probe.set_location(dim.menu_x, dim.menu_y);
		return probe.row_rect(n);
	}
	static bool inside(const SDL_Rect& in, const SDL_Rect& out)
	{
		return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w && in.y + in.h <= out.y + out.h;
	}

	surface shot;
	std::vector<Uint32> pixels;
};

TEST_F(XvfbCommands, AttackDialog)
{
	auto& c = *controller;
	// The name a computer side's leader has in a network game, longer than its pane is wide.
	unit_at(defender_hex).set_user_description("Computer player of the eastern marshes");
	// An enemy with experience: its XP line is drawn in the experience colour.
	unit_at(defender_hex).set_experience(1);
	std::size_t best = 0;
	std::vector<battle_context> weapons = usable_weapons(c.map(), c.teams(), c.units(), c.status(),
		korvane::test::command_unit_data().data, attacker_hex, defender_hex, best);
	std::vector<std::string> rows;
	for(std::size_t i = 0; i < weapons.size(); ++i) {
		rows.push_back(attack_menu_row(weapons[i], unit_at(attacker_hex), attacker_hex, unit_at(defender_hex),
			defender_hex, i == best));
	}
	// Built alike, a dialog lays out alike.
	gui::dialog mirror(gui(), "Attack Enemy", "Choose weapon:\n", gui::dialog::OK_CANCEL);
	mirror.set_menu(rows);
	dialogs::units_list_preview_pane left(gui(), &c.map(), unit_at(attacker_hex), 1, true);
	dialogs::units_list_preview_pane right(gui(), &c.map(), unit_at(defender_hex), 1, false);
	mirror.add_pane(&left);
	mirror.add_pane(&right);
	mirror.add_button(gui::dialog::dialog_button_info(nullptr, "Damage Calculations"), gui::dialog::BUTTON_EXTRA);
	const gui::dialog::dimension_measurements dim = mirror.layout();

	set_script(then({[] {}, [] {}, capture()}, press(SDLK_ESCAPE)));
	EXPECT_FALSE(mouse().start_attack(c.units().find(attacker_hex), c.units().find(defender_hex)));
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	expect_frame(mirror);
	// Every row inside the frame with something drawn; the preselected one framed as selected.
	for(unsigned n = 0; n < rows.size(); ++n) {
		SCOPED_TRACE(n);
		const SDL_Rect row = row_of(rows, dim, n);
		EXPECT_TRUE(inside(row, dim.interior));
		EXPECT_TRUE(drawn_in(row));
	}
	// The selection frame's top and bottom edges hold the preselected row between them.
	const SDL_Rect top = bounds_of(selection_top);
	const SDL_Rect bottom = bounds_of(selection_bottom);
	const SDL_Rect preselected = row_of(rows, dim, static_cast<unsigned>(best));
	EXPECT_LE(std::abs(top.y - preselected.y), 4);
	EXPECT_LE(std::abs(bottom.y + bottom.h - (preselected.y + preselected.h)), 4);
	// The two unit panes beside the menu.
	for(const auto& [pane, r] : dim.panes) {
		(void)pane;
		EXPECT_TRUE(drawn_in(r));
	}
}

TEST_F(XvfbCommands, DamageCalculations)
{
	auto& c = *controller;
	std::size_t best = 0;
	std::vector<battle_context> weapons = usable_weapons(c.map(), c.teams(), c.units(), c.status(),
		korvane::test::command_unit_data().data, attacker_hex, defender_hex, best);
	const fight_view game{c.map(), c.teams(), c.units(), c.status(), korvane::test::command_unit_data().data};
	battle_prediction_pane probe(gui(), weapons[0], game, attacker_hex, defender_hex);
	gui::dialog mirror(gui(), "Damage Calculations", "", gui::dialog::OK_ONLY);
	mirror.add_pane(&probe);
	const gui::dialog::dimension_measurements dim = mirror.layout();
	const SDL_Rect pane = dim.panes.at(&probe);

	attack_prediction_displayer prediction(gui(), weapons, game, attacker_hex, defender_hex);
	set_script(then({capture()}, press(SDLK_RETURN)));
	EXPECT_EQ(prediction.button_pressed(0), -2);
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	expect_frame(mirror);
	// The sword has more lines than the fist: both columns' last two lines stand level.
	ASSERT_GT(probe.attacker_lines().left.size(), probe.defender_lines().left.size());
	const int x = pane.x + 10;
	for(const int column : {0, probe.column_width() + 30}) {
		SCOPED_TRACE(column);
		for(const int offset : {probe.total_line_offset(), probe.unscathed_line_offset()}) {
			EXPECT_TRUE(drawn_in(SDL_Rect{static_cast<Sint16>(x + column), static_cast<Sint16>(pane.y + offset),
				static_cast<Uint16>(probe.column_width()), 14}));
		}
	}
	// The outcome bars start 34 pixels into their frame, the attacker's first (untouched) row green.
	const int n = static_cast<int>(probe.attacker_lines().left.size()) - 2;
	const int bars_x = x + (probe.column_width() - 233) / 2;
	const int bars_y = pane.y + 17 * n + 120;
	EXPECT_EQ(rgb(bars_x, bars_y + 5), 0xB7C1C1u);
	bool green = false;
	for(int row = 0; row < 10 && !green; ++row) {
		green = rgb(bars_x + 35, bars_y + row * 14 + 9) == 0x08CA00u;
	}
	EXPECT_TRUE(green);
}

TEST_F(XvfbCommands, AdvanceUnit)
{
	auto& c = *controller;
	const map_location recruit(6, 6);
	std::vector<unit> samples;
	std::vector<std::string> rows;
	for(const std::string& type : unit_at(recruit).advances_to()) {
		samples.push_back(get_advanced_unit(korvane::test::command_unit_data().data, c.units(), recruit, type));
		rows.push_back("&" + korvane::test::command_unit_data().type(type).get_cfg()["image"].str() + "=" + type);
	}
	gui::dialog mirror(gui(), "Advance Unit", "What should our victorious unit become?", gui::dialog::OK_ONLY);
	mirror.set_menu(rows);
	dialogs::units_list_preview_pane probe(gui(), &c.map(), samples, 0, true);
	mirror.add_pane(&probe);
	const gui::dialog::dimension_measurements dim = mirror.layout();

	// The pane as the first row shows it, then as the second does.
	std::vector<Uint32> first_row;
	const auto keep_first = [&] { first_row = pixels; };
	set_script(
		then({[] {}, [] {}, capture(), keep_first, key_event(SDLK_DOWN), [] {}, [] {}, capture()}, press(SDLK_RETURN)));
	EXPECT_EQ(dialogs::advancement_dialog(gui(), rows, samples), 1);
	ASSERT_FALSE(shot.null());
	const SDL_Rect pane = dim.panes.at(&probe);
	bool followed = false;
	for(int y = pane.y; y < pane.y + pane.h && !followed; ++y) {
		for(int x = pane.x; x < pane.x + pane.w && !followed; ++x) {
			const std::size_t i = static_cast<std::size_t>(y * shot->w + x);
			followed = first_row[i] != pixels[i];
		}
	}
	EXPECT_TRUE(followed);
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	expect_frame(mirror);
	for(unsigned n = 0; n < rows.size(); ++n) {
		EXPECT_TRUE(drawn_in(row_of(rows, dim, n)));
	}
	EXPECT_TRUE(drawn_in(dim.panes.at(&probe)));
}

// Each dialog below is saved as the player sees it, then Escape closes it.
TEST_F(XvfbCommands, RecruitDialog)
{
	team& side1 = controller->teams()[0];
	side1.recruits().insert("Fixture Pikeman");
	side1.recruits().insert("Fixture Scout");
	set_script(then({[] {}, [] {}, capture()}, press(SDLK_ESCAPE)));
	controller->menu().recruit(false, 1, map_location(1, 0));
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	EXPECT_GT(bounds_of(frame_border).w, 0);
	EXPECT_EQ(controller->units().count(map_location(1, 0)), 0u);
}

TEST_F(XvfbCommands, RecallDialog)
{
	std::vector<unit>& list = state.players[controller->teams()[0].save_id()].available_units;
	for(const config& u : {veteran("Fixture Pikeman", 21, "Near"), veteran("Fixture Pikeman", 20, "Half"),
			veteran("Fixture Sergeant", 0, "Old")}) {
		list.emplace_back(&korvane::test::command_unit_data().data, u);
	}
	set_script(then({[] {}, [] {}, key_event(SDLK_DOWN), [] {}, capture()}, press(SDLK_ESCAPE)));
	controller->menu().recall(1, map_location(1, 0));
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	EXPECT_GT(bounds_of(frame_border).w, 0);
	EXPECT_EQ(list.size(), 3u);
}

TEST_F(XvfbCommands, LoadDialog)
{
	const save_index_scope index;
	korvane::test::install_fixture_saves(std::time(nullptr));
	// The second row: a campaign's autosave with its minimap.
	set_script(then({[] {}, [] {}, key_event(SDLK_DOWN), [] {}, [] {}, capture()}, press(SDLK_ESCAPE)));
	bool replay = false;
	EXPECT_EQ(dialogs::load_game_dialog(gui(), korvane::test::command_unit_data().cfg,
				  korvane::test::command_unit_data().data, &replay),
		"");
	ASSERT_FALSE(shot.null());
	EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
	EXPECT_GT(bounds_of(frame_border).w, 0);
}

} // namespace
