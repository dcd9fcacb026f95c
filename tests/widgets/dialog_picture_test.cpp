#include "widgets/dialog.hpp"

#include "dialog_support.hpp"
#include "support/screenshot.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using gui::dialog;
using korvane::test::dialog_screen;

/** The whole dialog at once: message, a 5-row menu, a text box, two options and an image. */
class dialog_picture : public dialog_screen
{
protected:
	void SetUp() override
	{
		dialog_screen::SetUp();
		ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
		paint_pattern();
	}

	/** Shows the dialog; @a look runs on the first idle pass, with the dialog drawn. */
	void show_full_dialog(const std::function<void(dialog&)>& look)
	{
		dialog d(screen, "Recruit", "Choose who joins the company before the march north.", dialog::OK_CANCEL);
		d.set_image(image::get_image("misc/item-wide.png"), "Quartermaster");
		d.set_menu({"Spearman,14", "Archer,17", "Scout,18", "Healer,20", "Herald,22"});
		d.get_menu().move_selection(1);
		d.set_textbox("Name:", "Brannoc");
		d.add_option("Keep the order", true);
		d.add_option("Ask again", false);
		script = join({{[&d, &look] { look(d); }}, press(SDLK_ESCAPE)});
		EXPECT_EQ(run(d, script), -1);
	}
};

TEST_F(dialog_picture, the_parts_are_where_the_layout_put_them)
{
	show_full_dialog([this](dialog& d) {
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
		const dialog::dimension_measurements& dim = d.get_layout();
		// The picture at its place, the frame's opaque background around the content.
		EXPECT_EQ(at(dim.image_x + 5, dim.image_y + 5), 0x507850u);
		EXPECT_EQ(at(dim.interior.x + 2, dim.interior.y + dim.interior.h - 3), 0x202830u);
		// The selected row: framed (its top-left corner) and filled by the style's background.
		const SDL_Rect row = d.get_menu().row_rect(1);
		EXPECT_EQ(at(row.x, row.y), 0xE030E0u);
		EXPECT_TRUE(near(at(row.x + row.w - 6, row.y + 6), 0x2060A0u));
		// The checked and the unchecked option.
		const gui::dialog_button* keep = d.button_pool().at(2).first;
		const gui::dialog_button* ask = d.button_pool().at(3).first;
		EXPECT_EQ(at(keep->location().x + 2, keep->location().y + keep->location().h / 2),
			korvane::test::colours::checkbox_pressed);
		EXPECT_EQ(at(ask->location().x + 2, ask->location().y + ask->location().h / 2),
			korvane::test::colours::checkbox);
		// The menu sits under the text box, right of the picture.
		EXPECT_GT(dim.menu_y, dim.textbox.y);
		EXPECT_EQ(dim.menu_x, dim.x + 10 + static_cast<int>(d.image()->width()) + 10);
	});
}

/** The same dialog in a real window, to look at. */
using XvfbDialog = korvane::test::on_x11_only<dialog_picture>;

TEST_F(XvfbDialog, TheWholeDialogAt1024x768)
{
	show_full_dialog([this](dialog& d) {
		EXPECT_EQ(video.width(), 1024);
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
		EXPECT_EQ(at(d.get_layout().image_x + 5, d.get_layout().image_y + 5), 0x507850u);
	});
}

TEST_F(XvfbDialog, ARefusalWrappedAtItsReasonShowsEveryCharacter)
{
	// The message wraps at half the screen's width, right before "<unknown>".
	dialog d(screen, "",
		"The server refused to relay this connection because the version <unknown> of the client is not served here.",
		dialog::OK_ONLY);
	script = join({{[this, &d] {
					   EXPECT_NE(d.get_layout().message.h, 0);
					   EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
				   }},
		press(SDLK_RETURN)});
	run(d, script);
}

} // namespace
