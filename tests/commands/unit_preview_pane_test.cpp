/*
 * Checks the unit preview panes in three ways: by the record get_details() builds, by the text
 * lines made from it, and by the pixels that reach the screen. The fixture starts a small level
 * and keeps three of its units in a vector from which the tests build unit lists, while type panes
 * are built from pointers into the level's unit data. Tests that look at pixels go through
 * draw_at(), which wipes the whole screen, so anything needed from one drawing must be read before
 * the next.
 */
#include "commands/unit_preview_pane.hpp"

#include "display/game_display.hpp"
#include "media/video.hpp"
#include "support/command_play.hpp"
#include "support/pixel_support.hpp"
#include "units/unit.hpp"
#include "units/unit_type.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dialogs::unit_preview_pane;
using dialogs::unit_types_preview_pane;
using dialogs::units_list_preview_pane;
using korvane::test::command_level;

class unit_preview_pane_test : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		command_play::SetUp();
		start_commands(command_level(10, 8,
			{{"Fixture Blade", 1, map_location(2, 2)}, {"Fixture Rogue", 1, map_location(4, 4)},
				{"Fixture Veteran", 1, map_location(6, 2)}}));
		// The order here fixes the indices the tests rely on: units[0] is the Blade, units[1] the
		// Rogue and units[2] the Veteran.
		for(const map_location& loc : {map_location(2, 2), map_location(4, 4), map_location(6, 2)}) {
			units.push_back(unit_at(loc));
		}
	}
	static const unit_type* type(const std::string& id) { return &korvane::test::command_unit_data().type(id); }
	/** Draws @a pane at (x, y) on a black screen. */
	void draw_at(unit_preview_pane& pane, int x, int y)
	{
		// Besides removing an earlier pane, the black ground lets a test take any pixel that is
		// not 0 as something the pane drew.
		fill_screen(0);
		pane.set_location(x, y);
		pane.set_dirty();
		pane.draw();
	}
	std::vector<unit> units;
};

TEST_F(unit_preview_pane_test, the_selection_is_limited_to_the_rows_and_a_negative_one_changes_nothing)
{
	units_list_preview_pane pane(gui(), &controller->map(), units);
	EXPECT_EQ(pane.index(), 0);
	// Pairs of the row asked for and the row expected, run in order on one pane, so a negative
	// request keeps whatever the pair before it left. 10 is cut to the last row, 2, and -1 then
	// stays at 2; after {0, 0}, -5 stays at 0.
	const std::pair<int, int> steps[] = {{10, 2}, {-1, 2}, {1, 1}, {0, 0}, {-5, 0}, {3, 2}};
	for(const auto& [asked, got] : steps) {
		pane.set_selection(asked);
		EXPECT_EQ(pane.index(), got) << asked;
	}
	// The last step left row 2 selected, so the details must follow the selection to the third
	// unit.
	EXPECT_EQ(pane.get_details().type_name, "Fixture Veteran");
}

TEST_F(unit_preview_pane_test, the_profile_button_moves_under_the_picture_only_with_a_map)
{
	units_list_preview_pane with_map(gui(), &controller->map(), units);
	units_list_preview_pane without(gui(), nullptr, units);
	// Taken before the pane is placed, so the checks after drawing show that neither
	// set_location() nor draw() moves the button when there is no map.
	const SDL_Rect before = without.profile_button().location();
	draw_at(without, 100, 100);
	EXPECT_EQ(without.profile_button().location().x, before.x);
	EXPECT_EQ(without.profile_button().location().y, before.y);
	draw_at(with_map, 100, 100);
	const surface img = with_map.get_details().image;
	ASSERT_FALSE(img.null());
	// The pane stands at 100 and the picture starts 10 pixels in, so the button lines up with the
	// picture's left edge at 110 and sits directly below it, at 110 plus its height.
	EXPECT_EQ(with_map.profile_button().location().x, 110);
	EXPECT_EQ(with_map.profile_button().location().y, 110 + img->h);
}

TEST_F(unit_preview_pane_test, type_details_take_the_musthave_traits_by_gender_and_the_experience_colour)
{
	struct row
	{
		const char* type;
		std::string traits;
		std::string xp_color;
	};
	const row rows[] = {
		{"Fixture Sentry", "steadfast", "<0,160,225>"},     // strict advancement beside a type to become
		{"Fixture Sentinel", "steadfast-f", "<0,160,225>"}, // female first; a nameless trait is skipped
		{"Fixture Veteran", "", "<100,0,150>"},             // advancements, no types
		{"Fixture Blade", "", "<0,160,225>"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.type);
		// A list of one, so the type under test is the row selected from the start.
		std::vector<const unit_type*> types{type(r.type)};
		unit_types_preview_pane pane(gui(), nullptr, types, 2);
		const unit_preview_pane::details d = pane.get_details();
		EXPECT_EQ(d.traits, r.traits);
		EXPECT_EQ(d.xp_color, r.xp_color);
		EXPECT_EQ(d.hp_color, "<33,225,0>");
		EXPECT_EQ(d.experience, 0);
		EXPECT_EQ(d.hitpoints, d.max_hitpoints);
		EXPECT_EQ(d.type_name, r.type);
	}
	// A missing type gives an empty record.
	std::vector<const unit_type*> none{nullptr};
	// The list has one row whose pointer is null, which is a different case from a list without
	// rows.
	unit_types_preview_pane empty(gui(), nullptr, none, 1);
	EXPECT_TRUE(empty.get_details().type_name.empty());
}

TEST_F(unit_preview_pane_test, the_darkest_experience_colour_is_raised_to_stand_out_from_the_pane)
{
	std::vector<const unit_type*> types{type("Fixture Veteran")};
	unit_types_preview_pane pane(gui(), nullptr, types, 2);
	// The record keeps the dark colour and only the drawing raises it. 100, 0, 150 is 0x640096,
	// the value counted as dark below, so the pixel counts mean something only while this holds.
	ASSERT_EQ(pane.get_details().xp_color, "<100,0,150>");
	draw_at(pane, 100, 100);
	// The purple raised towards white until it stands out 3:1 from the button and selection backdrops.
	const Uint32 raised = 0xC9A6DA;
	const std::vector<Uint32> px = korvane::test::argb_of(video.get_surface());
	const SDL_Rect at = pane.location();
	int dark = 0, readable = 0;
	for(int y = at.y; y < at.y + at.h; ++y) {
		for(int x = at.x; x < at.x + at.w; ++x) {
			// Pixels lie row by row over the full screen width, hence y * w + x. The mask drops
			// alpha, and only exact colours count, so a blended pixel adds to neither total.
			const Uint32 c = px[static_cast<std::size_t>(y * video.get_surface()->w + x)] & 0xFFFFFF;
			dark += c == 0x640096 ? 1 : 0;
			readable += c == raised ? 1 : 0;
		}
	}
	EXPECT_EQ(dark, 0);
	EXPECT_GT(readable, 5) << "the XP line in its raised colour";
}

TEST_F(unit_preview_pane_test, a_stoned_unit_has_no_moves_and_the_full_form_lists_moves_and_attacks)
{
	// Set before the pane is built, so the details are made from a unit already in this state. Its
	// total of 5 moves stays and only the moves left drop to 0, which gives "Moves: 0/5".
	units[0].set_state("stoned", "yes");
	units_list_preview_pane full(gui(), nullptr, units);
	const unit_preview_pane::details d = full.get_details();
	EXPECT_EQ(d.movement_left, 0);
	EXPECT_EQ(d.total_movement, 5);
	const std::vector<std::string> lines = full.text_lines(d);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Moves: 0/5"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "<245,230,193>bow (pierce)"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "<166,146,117>  deadeye"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "<166,146,117>  6-3 -- ranged"), lines.end());
	units_list_preview_pane basic(gui(), nullptr, units[1], unit_preview_pane::SHOW_BASIC);
	EXPECT_EQ(basic.text_lines(basic.get_details()).size(), 7u);
	EXPECT_TRUE(basic.show_above());
	EXPECT_FALSE(full.show_above());
	EXPECT_EQ(basic.width(), 190u);
	EXPECT_EQ(full.height(), 370u);
}

TEST_F(unit_preview_pane_test, a_right_side_pane_shows_the_picture_mirrored_at_its_right_edge)
{
	units_list_preview_pane left(gui(), nullptr, units[0], unit_preview_pane::SHOW_BASIC, true);
	units_list_preview_pane right(gui(), nullptr, units[0], unit_preview_pane::SHOW_BASIC, false);
	const surface img = left.get_details().image;
	ASSERT_FALSE(img.null());
	const int w = img->w;
	const int h = img->h;
	draw_at(left, 100, 100);
	// Cut out before the second draw_at(), which blackens the screen and draws the other pane in
	// the same place.
	const surface left_drawn = portion(SDL_Rect{110, 110, static_cast<Uint16>(w), static_cast<Uint16>(h)});
	draw_at(right, 100, 100);
	// Pane left edge, plus its width of 190, less the 10 pixel margin and the picture's width: a
	// picture 72 wide would start at 208.
	const int right_x = 100 + 190 - 10 - w;
	const surface right_drawn =
		portion(SDL_Rect{static_cast<Sint16>(right_x), 110, static_cast<Uint16>(w), static_cast<Uint16>(h)});
	int compared = 0;
	int equal = 0;
	for(int y = 0; y < h; y += 3) {
		for(int x = 0; x < w; x += 3) {
			++compared;
			// Column x on the left is matched with column w - 1 - x on the right, so the first
			// column meets the last. Every third pixel in each direction is sampled.
			if(korvane::test::pixel32(left_drawn.get(), x, y)
				== korvane::test::pixel32(right_drawn.get(), w - 1 - x, y)) {
				++equal;
			}
		}
	}
	EXPECT_EQ(equal, compared);
}

TEST_F(unit_preview_pane_test, a_long_name_is_shortened_within_its_column)
{
	// The name a computer side's leader has in a network game, on both sides of the attack dialog.
	for(const bool left_side : {true, false}) {
		// Both panes show copies of the same unit that differ only in the description, so a pixel
		// that changes between the two drawings comes from the name.
		unit named = units[0];
		named.set_user_description("Computer player of the eastern marshes");
		unit plain = units[0];
		plain.set_user_description("");
		units_list_preview_pane with_name(gui(), nullptr, named, unit_preview_pane::SHOW_BASIC, left_side);
		units_list_preview_pane without(gui(), nullptr, plain, unit_preview_pane::SHOW_BASIC, left_side);
		const SDL_Rect all{0, 0, 1024, 768};
		draw_at(without, 100, 100);
		const std::vector<Uint32> before = korvane::test::argb_of(portion(all));
		draw_at(with_name, 100, 100);
		const std::vector<Uint32> after = korvane::test::argb_of(portion(all));
		int name = 0, over_text = 0;
		for(std::size_t i = 0; i < before.size(); ++i) {
			if(after[i] != before[i]) {
				++name;
				// A changed pixel that was not black in the nameless drawing already belonged to
				// other text, so the name has run into it.
				over_text += (before[i] & 0xFFFFFF) != 0 ? 1 : 0;
			}
		}
		EXPECT_GT(name, 30) << "left " << left_side << ": the name is drawn";
		EXPECT_EQ(over_text, 0) << "left " << left_side << ": the name runs over the pane's other text";
	}
}

} // namespace
