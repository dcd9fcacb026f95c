/*
 * Exercises the text labels that players put on map hexes: placing and removing them, who sees
 * them, reading and writing them as config, and their place on the screen. Labels are kept by team
 * name and hex, and a label on the screen has a handle that leads to a floating label, which is
 * where visibility and position are checked. A change of team or viewpoint is followed by
 * recalculate_labels() or recalculate_shroud() before the result is examined. Hexes in the code
 * are 0-based, while x and y in the config start at 1.
 */
#include "display/map_label.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/floating_label.hpp"
#include "serialization/parser.hpp"
#include "sides/team.hpp"
#include "support/display_screen.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_viewpoint.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using korvane::test::display_screen;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::test_viewpoint;
using korvane::test::uniform_map;

team make_team(int side, const std::string& team_name)
{
	config cfg;
	cfg["side"] = std::to_string(side);
	cfg["team_name"] = team_name;
	return team(cfg, 0);
}

// SDL_Color is a plain C struct without operator==, so its members are compared one by one,
// including the fourth byte, which the expected colours set to 0.
bool equal(const SDL_Color& a, const SDL_Color& b)
{
	return a.r == b.r && a.g == b.g && a.b == b.b && a.unused == b.unused;
}

/** Warnings of the "display" domain written while it lives. */
struct warnings
{
	warnings() : old(lg::get_log_domain_severity("display")) { lg::set_log_domain_severity("display", 1); }
	~warnings() { lg::set_log_domain_severity("display", old); }
	std::string str() const { return out.str(); }

	int old;
	std::ostringstream out;
	// Declared after out because it is built with a reference to it. Members are destroyed in
	// reverse order, so the output is redirected back before the stream it writes to is gone.
	lg::output_scope scope{out};
};

class map_labels_test : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		view = std::make_unique<terrain_display>(video, map);
	}
	void TearDown() override
	{
		// The display goes first, since it was built on the base class's video; SetUp() runs in
		// the opposite order for the same reason.
		view.reset();
		display_screen::TearDown();
	}

	map_labels& labels() { return view->labels(); }
	/** Whether the label at @a loc of @a team_name shows its text. */
	bool shown(const map_location& loc, const std::string& team_name = "")
	{
		// A label counts as shown only if it exists under exactly this team name, has a handle
		// other than 0, and that handle leads to a visible floating label. The default empty name
		// means the global label.
		const terrain_label* l = labels().get_label(loc, team_name);
		if(l == nullptr || l->handle() == 0) {
			return false;
		}
		const font::floating_label* f = font::find_floating_label(l->handle());
		return f != nullptr && f->visible;
	}
	config read(const std::string& kvl)
	{
		config cfg;
		read_kvl_string(cfg, kvl);
		return cfg;
	}

	gamemap map{terrain_graphics_cfg(), uniform_map(10, 8)};
	std::unique_ptr<terrain_display> view;
	team red = make_team(1, "red");
	team blue = make_team(2, "blue");
};

TEST_F(map_labels_test, TextsAreCutToThirtyTwoCharacters)
{
	const terrain_label* l = labels().set_label({1, 1}, std::string(40, 'a'));
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(l->text(), std::string(32, 'a'));
	// Two-byte and four-byte characters count as one each.
	std::string wide;
	for(int i = 0; i < 20; ++i) {
		wide += "\xc3\xa9\xf0\x9f\x90\x89"; // e-acute and a dragon
	}
	l = labels().set_label({2, 1}, wide);
	// 20 rounds give 40 characters, cut to 32, which is 16 pairs. A pair takes 2 + 4 = 6 bytes, so
	// 96 bytes remain and no character is split.
	EXPECT_EQ(l->text(), wide.substr(0, 16 * 6));
	const config cfg = read("[label]\nx=3\ny=3\ntext=\"" + std::string(40, 'b') + "\"\n[/label]\n");
	labels().read(cfg);
	EXPECT_EQ(labels().get_label({2, 2}, "")->text(), std::string(32, 'b'));
	EXPECT_EQ(map_labels::get_max_chars(), 32u);
}

TEST_F(map_labels_test, PlacingChangingAndRemoving)
{
	EXPECT_EQ(labels().set_label({1, 1}, ""), nullptr) << "nothing to remove";
	EXPECT_TRUE(labels().labels().empty() || labels().labels().begin()->second.empty());

	const terrain_label* l = labels().set_label({1, 1}, "ford", "", SDL_Color{1, 2, 3, 0});
	ASSERT_NE(l, nullptr);
	EXPECT_TRUE(shown({1, 1}));
	const terrain_label* same = labels().set_label({1, 1}, "deep ford", "", SDL_Color{4, 5, 6, 0});
	EXPECT_EQ(same, l) << "changed in place";
	EXPECT_EQ(l->text(), "deep ford");
	EXPECT_TRUE(equal(l->colour(), SDL_Color{4, 5, 6, 0}));

	// The removal record carries the hex and team name with an empty text, for the replay.
	const terrain_label* removed = labels().set_label({1, 1}, "");
	ASSERT_NE(removed, nullptr);
	EXPECT_EQ(removed->text(), "");
	EXPECT_EQ(removed->location(), map_location(1, 1));
	EXPECT_EQ(removed->handle(), 0);
	config rec;
	removed->write(rec);
	// The record uses the 1-based form of the config, so hex (1,1) is written with x=2.
	EXPECT_EQ(rec["x"].str(), "2");
	EXPECT_EQ(rec["text"].str(), "");
	EXPECT_EQ(labels().get_label({1, 1}, ""), nullptr);
}

TEST_F(map_labels_test, ATeamLabelHidesTheGlobalOneForThatTeamOnly)
{
	labels().set_team(&red);
	labels().set_label({3, 3}, "everyone");
	EXPECT_TRUE(shown({3, 3}));
	labels().set_label({3, 3}, "ours", "red");
	EXPECT_TRUE(shown({3, 3}, "red"));
	EXPECT_FALSE(shown({3, 3})) << "the red team sees its own label";
	// Without a team name the lookup tries the current team's label first and then the global one;
	// with a name, even an empty one, it looks only there.
	EXPECT_EQ(labels().get_label({3, 3})->text(), "ours");

	labels().set_team(&blue);
	// Handles keep the visibility worked out for the red team until this call applies the new one.
	labels().recalculate_labels();
	EXPECT_TRUE(shown({3, 3}));
	EXPECT_FALSE(shown({3, 3}, "red"));
	EXPECT_EQ(labels().get_label({3, 3})->text(), "everyone") << "falls back to the global label";

	labels().set_team(&red);
	labels().recalculate_labels();
	labels().set_label({3, 3}, "", "red");
	EXPECT_TRUE(shown({3, 3})) << "shown again once the team label is gone";

	// Without a side only global labels show, and a lookup never falls back.
	labels().set_label({4, 4}, "red only", "red");
	labels().set_label({5, 5}, "nobody's", "green");
	labels().set_team(nullptr);
	labels().recalculate_labels();
	EXPECT_TRUE(shown({3, 3}));
	EXPECT_FALSE(shown({4, 4}, "red"));
	EXPECT_FALSE(shown({5, 5}, "green"));
	EXPECT_EQ(labels().get_label({4, 4}), nullptr);
	EXPECT_EQ(labels().team_name(), "");
	// A team name no side has is kept and written, shown to nobody.
	config cfg;
	labels().write(cfg);
	// The three are the global label at (3,3), the red one at (4,4) and the green one at (5,5);
	// the red label at (3,3) was removed above.
	EXPECT_EQ(cfg.get_children("label").size(), 3u);
}

TEST_F(map_labels_test, ShroudOnTheHexOrSouthOfItHidesFogDoesNot)
{
	// The first function says which hexes are shrouded, the second which are fogged. (2,3) is the
	// hex south of (2,2), whose own hex stays clear.
	const test_viewpoint vw([](const map_location& l) { return l == map_location(2, 3) || l == map_location(6, 6); },
		[](const map_location& l) { return l.x == 8; });
	labels().set_label({2, 2}, "south shrouded");
	labels().set_label({6, 6}, "shrouded");
	labels().set_label({8, 1}, "fogged");
	labels().set_label({4, 4}, "clear");
	for(const map_location l : {map_location(2, 2), map_location(6, 6), map_location(8, 1), map_location(4, 4)}) {
		EXPECT_TRUE(shown(l)) << "no viewpoint hides nothing: " << l;
	}
	view->set_viewpoint(&vw);
	labels().recalculate_shroud();
	EXPECT_FALSE(shown({2, 2}));
	EXPECT_FALSE(shown({6, 6}));
	EXPECT_TRUE(shown({8, 1}));
	EXPECT_TRUE(shown({4, 4}));
	// vw ends with this function while the display lives on until TearDown(), so the display must
	// let go of the pointer here.
	view->set_viewpoint(nullptr);
}

TEST_F(map_labels_test, ReadingReplacesTheSetAndKeepsTheFirstOfAHex)
{
	labels().set_label({0, 0}, "old");
	// The second global label on the hex is dropped, but the red one is kept: the team name is
	// part of what makes a label a duplicate.
	labels().read(read("[label]\nx=2\ny=2\ntext=first\n[/label]\n"
					   "[label]\nx=2\ny=2\ntext=second\n[/label]\n"
					   "[label]\nx=2\ny=2\ntext=team\nteam_name=red\n[/label]\n"));
	EXPECT_EQ(labels().get_label({0, 0}, ""), nullptr);
	EXPECT_EQ(labels().get_label({1, 1}, "")->text(), "first");
	EXPECT_EQ(labels().get_label({1, 1}, "red")->text(), "team");
}

TEST_F(map_labels_test, ColourForms)
{
	struct
	{
		const char* text;
		SDL_Color colour;
	} cases[] = {
		{"255,0,0", {255, 0, 0, 0}},
		{"ff0000", {255, 0, 0, 0}},
		{"", {107, 140, 255, 0}},
		{" , ,", {107, 140, 255, 0}},
		{"10,20,30,40", {10, 20, 30, 0}}, // the fourth number starts a second colour
		{"256,0,1", {0, 0, 1, 0}},        // each component keeps its low byte
		{"zz0000", {107, 140, 255, 0}},   // does not parse: the default
		{"red", {107, 140, 255, 0}},
	};
	for(const auto& c : cases) {
		// Each read replaces the whole set. If the label of the last case stayed, the rule that
		// the first label of a hex wins would keep its colour and the new text would go untested.
		labels().read(read(std::string("[label]\nx=1\ny=1\ntext=a\ncolour=\"") + c.text + "\"\n[/label]\n"));
		const terrain_label* l = labels().get_label({0, 0}, "");
		ASSERT_NE(l, nullptr) << c.text;
		// The components are bytes, which a stream would print as characters, hence the int casts.
		EXPECT_TRUE(equal(l->colour(), c.colour)) << c.text << ": " << int(l->colour().r) << "," << int(l->colour().g)
												  << "," << int(l->colour().b);
	}
	EXPECT_EQ(terrain_label::colour_to_text(terrain_label::default_colour), "107,140,255,0");
}

TEST_F(map_labels_test, ABadColourOrHexLosesOnlyItsOwnPart)
{
	warnings w;
	labels().read(read("[label]\nx=1\ny=1\ntext=before\n[/label]\n"
					   "[label]\nx=2\ny=2\ntext=bad colour\ncolour=12,x,3\n[/label]\n"
					   "[label]\nx=2000000000\ny=5\ntext=far\n[/label]\n"
					   "[label]\nx=-5\ny=1\ntext=west\n[/label]\n"
					   "[label]\nx=0\ny=0\ntext=border\n[/label]\n"
					   "[label]\nx=3\ny=3\ntext=after\n[/label]\n"));
	EXPECT_EQ(labels().get_label({0, 0}, "")->text(), "before");
	const terrain_label* bad = labels().get_label({1, 1}, "");
	ASSERT_NE(bad, nullptr) << "kept with the default colour";
	EXPECT_TRUE(equal(bad->colour(), terrain_label::default_colour));
	EXPECT_EQ(labels().get_label({-1, -1}, "")->text(), "border") << "the border takes labels";
	EXPECT_EQ(labels().get_label({2, 2}, "")->text(), "after");
	config out;
	labels().write(out);
	// Six labels are read and four remain: before, bad colour, border and after. A bad colour
	// costs a label only its colour, while a hex off the map costs the whole label.
	EXPECT_EQ(out.get_children("label").size(), 4u) << "both hexes off the map refused";
	EXPECT_NE(w.str().find("bad colour"), std::string::npos) << w.str();
	EXPECT_NE(w.str().find("off the map"), std::string::npos) << w.str();

	EXPECT_EQ(labels().set_label({1999999999, 4}, "far"), nullptr);
	// The map is 10 by 8 with a border one hex wide, so x runs from -1 to 10 and y from -1 to 8:
	// 11 is refused and (10,8) is the last hex taken.
	EXPECT_EQ(labels().set_label({11, 0}, "east"), nullptr) << "past the right border";
	EXPECT_NE(labels().set_label({10, 8}, "corner"), nullptr) << "the lower right border hex";
}

TEST_F(map_labels_test, WrittenAndReadBack)
{
	labels().set_label({0, 0}, "ford", "", SDL_Color{1, 2, 3, 0});
	labels().set_label({4, 2}, "camp", "red", terrain_label::default_colour);
	labels().set_label({4, 1}, "x\xc3\xa9", "blue", SDL_Color{255, 255, 255, 0});
	config cfg;
	labels().write(cfg);
	const config::child_list& written = cfg.get_children("label");
	ASSERT_EQ(written.size(), 3u);
	// Team names in byte order, the global ones first.
	EXPECT_EQ((*written[0])["team_name"].str(), "");
	EXPECT_EQ((*written[0])["colour"].str(), "1,2,3,0");
	EXPECT_EQ((*written[0])["x"].str(), "1");
	EXPECT_EQ((*written[1])["team_name"].str(), "blue");
	EXPECT_EQ((*written[2])["colour"].str(), "107,140,255,0");

	map_labels copy(*view, cfg, map, nullptr, nullptr);
	config again;
	copy.write(again);
	// Writing, reading and writing again must give an equal config, so order, colours and team
	// names all have to survive the trip. The copy has no team and still keeps the team labels.
	EXPECT_EQ(again, cfg);
	const terrain_label* l = copy.get_label({4, 1}, "blue");
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(l->text(), "x\xc3\xa9");
	EXPECT_TRUE(equal(l->colour(), SDL_Color{255, 255, 255, 0}));
}

TEST_F(map_labels_test, ClearTakesTheTeamAndTheGlobalLabels)
{
	labels().set_label({1, 1}, "global");
	labels().set_label({2, 2}, "red", "red");
	labels().set_label({3, 3}, "blue", "blue");
	labels().clear("red");
	EXPECT_EQ(labels().get_label({1, 1}, ""), nullptr);
	EXPECT_EQ(labels().get_label({2, 2}, "red"), nullptr);
	EXPECT_NE(labels().get_label({3, 3}, "blue"), nullptr);
}

TEST_F(map_labels_test, OnScreenFollowingAScroll)
{
	const gamemap big(terrain_graphics_cfg(), uniform_map(40, 30));
	terrain_display big_view(video, big);
	big_view.draw(true, true);
	const map_location hex(5, 4);
	const terrain_label* l = big_view.labels().set_label(hex, "Ford");
	ASSERT_NE(l->handle(), 0);
	const font::floating_label* f = font::find_floating_label(l->handle());
	ASSERT_NE(f, nullptr);
	// Centred on the hex, its top 14 pixels above the hex's lower edge.
	EXPECT_EQ(static_cast<int>(f->x), big_view.get_location_x(hex) + 36);
	// A hex is 72 pixels in size: half of that, 36, centres the label, and 72 - 14 = 58 is the
	// offset of its top.
	EXPECT_EQ(static_cast<int>(f->y), big_view.get_location_y(hex) + 72 - 14);
	EXPECT_EQ(f->frames_left, -1);

	big_view.scroll(100, 50);
	// The handle stays the same across the scroll, and the floating label is looked up again
	// through it rather than read through the old pointer.
	f = font::find_floating_label(l->handle());
	EXPECT_EQ(static_cast<int>(f->x), big_view.get_location_x(hex) + 36);
	EXPECT_EQ(static_cast<int>(f->y), big_view.get_location_y(hex) + 72 - 14);

	// Drawn with the frame: the text's pixels differ from the grass beside it.
	const int x = static_cast<int>(f->x), y = static_cast<int>(f->y);
	// Sampled before the labels are drawn, so it holds the bare ground. The loop then compares 31
	// pixels of the same row with it, 15 to each side of the centre, and more than 3 must differ.
	const Uint32 before = at(x, y + 8);
	surface screen = video.get_surface();
	font::draw_floating_labels(screen);
	int changed = 0;
	for(int dx = -15; dx <= 15; ++dx) {
		changed += at(x + dx, y + 8) != before ? 1 : 0;
	}
	EXPECT_GT(changed, 3);
	font::undraw_floating_labels(screen);
}

} // namespace
