// The terrain palette and the brush bar: which terrains and groups the
// palette offers, its scrolling, its cells and frames; where the brush bar's
// buttons are and what it draws without a picture; the layout record.

#include "editor_fixture.hpp"

#include "editor/editor_layout.hpp"
#include "editor/editor_palettes.hpp"
#include "png_writer.hpp"
#include "support/scopes.hpp"
#include "support/terrain_cfg.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using korvane::test::editor_screen;
using t_translation::terrain_code;

struct palette_terrain
{
	const char* code;
	const char* groups;
};

/** Ten terrains (two with no group, one in two groups), void and fog. */
const std::vector<palette_terrain> ten_terrains = {{"_s", "special"}, {"_f", "special"}, {"Gg", "flat"}, {"Gd", ""},
	{"Ww", "water"}, {"Wo", "water, hills"}, {"Hh", "hills"}, {"Mm", "hills"}, {"Dd", ""}, {"Ds", "sand"},
	{"Uu", "cave"}, {"Xu", "cave"}};

/** @a terrains and the groups "all", "water" and "hills". */
config palette_config(bool with_all = true, const std::vector<palette_terrain>& terrains = ten_terrains)
{
	config cfg;
	for(const auto& t : terrains) {
		config& c = cfg.add_child("terrain");
		c["string"] = std::string(t.code);
		c["id"] = std::string(t.code);
		c["name"] = std::string(t.code);
		c["symbol_image"] = std::string("flat/meadow");
		c["editor_group"] = std::string(t.groups);
	}
	for(const char* id : {"all", "water", "hills"}) {
		if(std::string(id) == "all" && !with_all) {
			continue;
		}
		config& g = cfg.add_child("editor_group");
		g["id"] = std::string(id);
		g["name"] = std::string(id);
		g["icon"] = std::string("editor/group-") + (std::string(id) == "hills" ? "rough" : id);
	}
	return cfg;
}

std::vector<std::string> codes(const t_translation::terrain_list& list)
{
	std::vector<std::string> out;
	for(const terrain_code& t : list) {
		out.push_back(t_translation::write_terrain_code(t));
	}
	return out;
}

class palette_test : public editor_screen
{
protected:
	void SetUp() override
	{
		editor_screen::SetUp();
		cfg = palette_config();
		map = std::make_unique<gamemap>(cfg, map_text(4, 4, "Gg"));
		gui = std::make_unique<editor_display>(video, *map, korvane::test::editor_theme(), cfg, level);
		adjust_sizes(*gui, sizes);
	}
	void TearDown() override
	{
		palette.reset();
		editor_screen::TearDown();
	}
	map_editor::terrain_palette& make_palette()
	{
		palette = std::make_unique<map_editor::terrain_palette>(*gui, sizes, cfg, *map);
		palette->adjust_size();
		return *palette;
	}
	/** The shown cell @a i's top left corner. */
	std::pair<int, int> cell(int i) const
	{
		return {sizes.palette_x + sizes.terrain_space * (i % 3), palette->top() + sizes.terrain_space * (i / 3)};
	}

	config cfg;
	editor_size_spec sizes;
	std::unique_ptr<map_editor::terrain_palette> palette;
};

TEST_F(palette_test, offers_every_terrain_but_void_and_fog_in_its_groups)
{
	map_editor::terrain_palette& p = make_palette();
	const std::vector<std::string> all{"Gg", "Gd", "Ww", "Wo", "Hh", "Mm", "Dd", "Ds", "Uu", "Xu"};
	EXPECT_EQ(codes(p.terrains()), all);
	// Groups are the [editor_group] nodes: "flat", "sand" and "cave" have terrains but no button.
	ASSERT_EQ(p.groups().size(), 3u);
	EXPECT_EQ(p.groups()[p.checked_group()].id, "all");
	EXPECT_EQ(codes(p.terrains()).front(), "Gg");
	p.set_group("hills");
	EXPECT_EQ(codes(p.terrains()), (std::vector<std::string>{"Wo", "Hh", "Mm"}));
	p.set_group("water");
	EXPECT_EQ(codes(p.terrains()), (std::vector<std::string>{"Ww", "Wo"}));
	p.set_group("flat-but-no-such-group");
	EXPECT_TRUE(p.terrains().empty());
}

TEST_F(palette_test, the_shipped_all_group_holds_every_terrain_of_every_group)
{
	cfg = korvane::test::filter_terrain_cfg();
	config groups;
	std::ifstream in(KORVANE_SOURCE_DIR "/data/core/editor_groups.cfg");
	read_kvl(groups, in);
	cfg.append(groups);
	map = std::make_unique<gamemap>(cfg, map_text(4, 4, "Gg"));
	map_editor::terrain_palette& p = make_palette();
	p.set_group("all");
	const std::vector<std::string> all = codes(p.terrains());
	for(const char* must : {"Gg^Vh", "Ww^Vw", "Uu^Vu", "Ww^Bn", "Ww^Bne", "Ww^Bse"}) {
		EXPECT_NE(std::find(all.begin(), all.end(), must), all.end()) << must;
	}
	// More than the cells shown: the last ones are reached by scrolling to the bottom.
	ASSERT_LT(p.shown_cells(), all.size());
	p.scroll_bottom();
	EXPECT_EQ(p.tstart() + p.shown_cells(), all.size());
	for(const auto& g : p.groups()) {
		p.set_group(g.id);
		for(const std::string& code : codes(p.terrains())) {
			EXPECT_NE(std::find(all.begin(), all.end(), code), all.end()) << code << " of " << g.id;
		}
	}
}

TEST_F(palette_test, a_first_map_is_grass_whatever_the_data_declares_first)
{
	// "Off Map" comes first in the game's terrain list: it paints the map black.
	const struct
	{
		std::vector<palette_terrain> terrains;
		const char *fg, *bg;
	} cases[] = {
		{{{"_off^_usr", ""}, {"Ww", "water"}, {"Gd", ""}, {"Gg", "flat"}}, "Gd", "Gg"},
		{{{"_off^_usr", ""}, {"Ww", "water"}, {"Gg", "flat"}}, "Ww", "Gg"},
		{{{"_off^_usr", ""}, {"Hh", "hills"}, {"Ww", "water"}}, "Hh", "Hh"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.fg);
		palette.reset();
		gui.reset();
		cfg = palette_config(true, c.terrains);
		map = std::make_unique<gamemap>(cfg, map_text(4, 4, "Ww"));
		gui = std::make_unique<editor_display>(video, *map, korvane::test::editor_theme(), cfg, level);
		adjust_sizes(*gui, sizes);
		const map_editor::terrain_palette& p = make_palette();
		EXPECT_EQ(t_translation::write_terrain_code(p.selected_fg_terrain()), c.fg);
		EXPECT_EQ(t_translation::write_terrain_code(p.selected_bg_terrain()), c.bg);
	}
}

TEST_F(palette_test, cannot_be_built_without_the_group_all)
{
	cfg = palette_config(false);
	EXPECT_THROW(make_palette(), map_editor::palette_error);
}

TEST_F(palette_test, scrolls_ten_terrains_through_six_cells)
{
	// One row of group buttons (26) and the arrows (64) leave room for two rows of three.
	sizes.palette_h = 26 + 64 + 2 * sizes.terrain_space + 10;
	map_editor::terrain_palette& p = make_palette();
	ASSERT_EQ(p.shown_cells(), 6u);
	const unsigned down[] = {3, 4, 4};
	for(const unsigned expected : down) {
		p.scroll_down();
		EXPECT_EQ(p.tstart(), expected);
	}
	const unsigned up[] = {3, 0, 0};
	for(const unsigned expected : up) {
		p.scroll_up();
		EXPECT_EQ(p.tstart(), expected);
	}
	p.scroll_bottom();
	EXPECT_EQ(p.tstart(), 4u);
	p.scroll_top();
	EXPECT_EQ(p.tstart(), 0u);

	// A small group shows fewer cells; a large one shown afterwards fills the room again.
	p.set_group("water");
	EXPECT_EQ(p.shown_cells(), 2u);
	p.set_group("all");
	EXPECT_EQ(p.shown_cells(), 6u);
}

TEST_F(palette_test, cells_are_hit_strictly_inside)
{
	map_editor::terrain_palette& p = make_palette();
	const auto [x0, y0] = cell(0);
	const int s = sizes.terrain_space;
	const struct
	{
		int x, y, cell;
	} cases[] = {{x0 + 1, y0 + 1, 0}, {x0 + s - 1, y0 + 5, 0}, {x0 + s, y0 + 5, -1}, {x0 + s + 1, y0 + 5, 1},
		{x0, y0 + 5, -1}, {x0 + 5, y0 + s, -1}, {x0 + 5, y0 + s + 1, 3}};
	for(const auto& c : cases) {
		EXPECT_EQ(p.tile_selected(c.x, c.y), c.cell) << c.x - x0 << "," << c.y - y0;
	}
}

TEST_F(palette_test, frames_show_the_foreground_and_background_terrains)
{
	map_editor::terrain_palette& p = make_palette();
	const auto inside = [this](int i) {
		const auto [x, y] = cell(i);
		return std::make_pair(x + 5, y + 5);
	};
	p.left_mouse_click(inside(1).first, inside(1).second);
	p.right_mouse_click(inside(1).first, inside(1).second);
	p.right_mouse_click(inside(2).first, inside(2).second);
	EXPECT_EQ(p.selected_fg_terrain(), terrain_code("Gd"));
	EXPECT_EQ(p.selected_bg_terrain(), terrain_code("Ww"));
	p.left_mouse_click(inside(2).first, inside(2).second);
	p.draw(true);
	// Cell 2 is both terrains (magenta), cell 1 neither (black); then cell 2 only the background (blue),
	// cell 3 only the foreground (red).
	EXPECT_EQ(at(cell(2).first, cell(2).second), 0xFF00FFu);
	EXPECT_EQ(at(cell(1).first, cell(1).second), 0x000000u);
	p.left_mouse_click(inside(3).first, inside(3).second);
	p.draw(true);
	EXPECT_EQ(at(cell(2).first, cell(2).second), 0x0000FFu);
	EXPECT_EQ(at(cell(3).first, cell(3).second), 0xFF0000u);
	EXPECT_NE(gui->get_report_contents().at(reports::SELECTED_TERRAIN).find("FG: Wo\nBG: Ww"), std::string::npos);
}

TEST_F(palette_test, layout_follows_the_main_map_and_the_screen_height)
{
	// The editor layout's main map is 882 wide on a 1024x768 screen.
	EXPECT_EQ(sizes.palette_h, 768 - 307 - 5);
	EXPECT_EQ(sizes.palette_y, 307);
	EXPECT_EQ(sizes.palette_x, 882 + 16);
	EXPECT_EQ(sizes.brush_x, 882 + 22);
	EXPECT_EQ(sizes.brush_y, 165);
	EXPECT_EQ(sizes.palette_w, 114);
}

TEST_F(palette_test, brush_buttons_include_their_edges_but_not_the_gaps)
{
	map_editor::brush_bar bar(*gui, sizes);
	const int left = sizes.brush_x, top = sizes.brush_y;
	const struct
	{
		int dx, dy, index;
	} cases[] = {{0, 0, 0}, {30, 30, 0}, {31, 10, -1}, {34, 10, -1}, {35, 10, 1}, {100, 10, 2}, {101, 10, -1},
		{10, 31, -1}, {-1, 10, -1}};
	for(const auto& c : cases) {
		EXPECT_EQ(bar.selected_index(left + c.dx, top + c.dy), c.index) << c.dx << "," << c.dy;
	}
	EXPECT_EQ(bar.location().w, 100);
	bar.draw(true);
	EXPECT_FALSE(bar.dirty());
	bar.left_mouse_click(left + 10, top + 10);
	EXPECT_FALSE(bar.dirty()) << "the brush already chosen";
	bar.left_mouse_click(left + 45, top + 10);
	EXPECT_TRUE(bar.dirty());
	EXPECT_EQ(bar.selected_brush_size(), 2);
}

TEST_F(palette_test, a_missing_brush_picture_moves_the_next_one_left)
{
	korvane::test::temp_dir pictures;
	for(const int n : {1, 3}) {
		std::filesystem::create_directories(pictures.path() + "/images/editor");
		placeholders::write_png(pictures.path() + "/images/editor/brush-" + std::to_string(n) + ".png",
			placeholders::picture(30, 30, n == 1 ? 0xFF102030 : 0xFF405060));
	}
	config only_there;
	only_there.add_child("binary_path")["path"] = pictures.path();
	paths.set_paths(only_there);
	image::flush_cache();

	map_editor::brush_bar bar(*gui, sizes);
	korvane::test::cerr_capture err;
	bar.draw(true);
	EXPECT_NE(err.str().find("Image editor/brush-2.png not found.\n"), std::string::npos) << err.str();
	// The third picture stands where the second button is; clicks still use the fixed places.
	EXPECT_EQ(at(sizes.brush_x + 35 + 15, sizes.brush_y + 15), 0x405060u);
	EXPECT_EQ(bar.selected_index(sizes.brush_x + 85, sizes.brush_y + 15), 2);
}

} // namespace
