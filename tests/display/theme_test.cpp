/*
 * Checks how the text of a theme becomes rectangles on a screen. The first tests call the source
 * steps directly: partial resolutions are expanded into full ones, and relative rect texts are
 * resolved against reference corners, a global that resolving a rect overwrites. The layout tests
 * build themes from small configs and follow a resolution being chosen and its elements being
 * read, anchored, modified and retitled. The last group loads the game's default theme, checks
 * positions in it and paints its boxes for comparison with a stored checksum.
 */
#include "display/theme.hpp"

#include "base/kvl_exception.hpp"
#include "media/media_support.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/sdl_video_scope.hpp"
#include "support/terrain_display.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::captured_log;
using korvane::test::rect;

config kvl(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

SDL_Rect screen(int w, int h)
{
	return rect(0, 0, w, h);
}

// Prints position and size, not corners. The sizes are unsigned 16-bit numbers, so a negative
// extent shows wrapped: -5 reads as 65531.
std::string text_of(const SDL_Rect& r)
{
	return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

using korvane::test::default_theme_cfg;

// Source expansion

TEST(ThemeSource, ResolvesRectTextsAgainstTheReferenceCorners)
{
	// Corners are left, top, right, bottom. With the reference at 10,20,110,70, "=5,+3,+40,+30"
	// goes: =5 counts from the reference's left, 15; +3 from its bottom, 73; the last two, being
	// signed, count from the new left and top, 55 and 103. A "=" on the right or bottom counts
	// from the reference's own right or bottom, so =-5 gives 65. Blank parts and a fifth number
	// are dropped, and sums stop at the limits of int instead of wrapping.
	struct
	{
		const char* text;
		const char* resolved;
		// What the shared corners hold after the call: the result is the reference for the next
		// rect, with 0 for parts left out.
		rect_corners after;
	} const cases[] = {
		{"=5,+3,+40,+30", "15,73,55,103", {15, 73, 55, 103}},
		{"+0,=0,+50,=0", "110,20,160,70", {110, 20, 160, 70}},
		{"-10,=0,+5,=-5", "100,20,105,65", {100, 20, 105, 65}},
		{"5,6", "5,6", {5, 6, 0, 0}},
		{"1, 2 ,,3,4,99", "1,2,3,4", {1, 2, 3, 4}},
		{"+2147483647,=-2147483647,+1,-1", "2147483647,-2147483627,2147483647,-2147483628",
			{2147483647, -2147483627, 2147483647, -2147483628}},
	};
	for(const auto& c : cases) {
		// The call below overwrites the corners, so without this line a case would start from the
		// result of the one before.
		theme_reference_corners() = {10, 20, 110, 70};
		EXPECT_EQ(resolve_rect_text(c.text), c.resolved) << c.text;
		EXPECT_EQ(theme_reference_corners(), c.after) << c.text;
	}
}

TEST(ThemeSource, ParsesRectCornersAsPlainNumbers)
{
	// Unlike resolve_rect_text, this knows no relative marks: =5 is not a number and gives 0,
	// while +3 is plain 3. A missing right or bottom repeats the left or top, so "5,6" becomes a
	// box without size. Numbers too large for an int stop at 2147483647.
	struct
	{
		const char* rect;
		rect_corners corners;
	} const cases[] = {
		{"5,6", {5, 6, 5, 6}},
		{"", {0, 0, 0, 0}},
		{"1,2,3,4,5", {1, 2, 3, 4}},
		{"=5,+3,x,99999999999", {0, 3, 0, 2147483647}},
	};
	for(const auto& c : cases) {
		config node;
		node["rect"] = c.rect;
		EXPECT_EQ(parse_rect_corners(node), c.corners) << c.rect;
	}
}

// The partial resolution sets only its width, so its height of 768 comes from the one it inherits
// from. A [change] whose id matches nothing leaves no trace, and of the two [add] blocks only the
// first reaches the result.
TEST(ThemeSource, ExpandsPartialResolutionsAfterTheFullOnes)
{
	const config source = kvl(R"(
[partialresolution]
    id=small
    inherits=big
    width=800
    [remove]
        id=gone
    [/remove]
    [change]
        id=kept
        rect="1,2,3,4"
        image=changed.png
    [/change]
    [change]
        id=nothing
        rect="9,9,9,9"
    [/change]
    [add]
        [panel]
            id=first-add
        [/panel]
        [label]
            id=first-add-label
        [/label]
    [/add]
    [add]
        [panel]
            id=second-add
        [/panel]
    [/add]
[/partialresolution]
[resolution]
    id=big
    width=1024
    height=768
    [panel]
        id=gone
    [/panel]
    [panel]
        id=kept
        rect="10,10,20,20"
        image=kept.png
    [/panel]
[/resolution]
)");
	config target;
	expand_partial_resolutions(target, source);
	// The inherited resolution still holds the panel "gone" and the old rect of "kept": the edits
	// work on a copy of it.
	const config expected = kvl(R"(
[resolution]
    id=big
    width=1024
    height=768
    [panel]
        id=gone
    [/panel]
    [panel]
        id=kept
        rect="10,10,20,20"
        image=kept.png
    [/panel]
[/resolution]
[resolution]
    id=small
    inherits=big
    width=800
    height=768
    [panel]
        id=kept
        rect="1,2,3,4"
        image=changed.png
    [/panel]
    [label]
        id=first-add-label
    [/label]
    [panel]
        id=first-add
    [/panel]
[/resolution]
)");
	// The [add] blocks arrive grouped by tag in byte order.
	EXPECT_EQ(target, expected) << target.debug();
}

// p2 builds on p1, which builds on big, so p1's changes go in first and p2's on top. The box ends
// with p2's rect but keeps the image that only p1 sets; likewise the width 700 is p1's and the
// height 500 is p2's own.
TEST(ThemeSource, AppliesAChainFromTheResolutionOutward)
{
	const config source = kvl(R"(
[partialresolution]
    id=p2
    inherits=p1
    height=500
    [change]
        id=box
        rect="2,2,2,2"
    [/change]
[/partialresolution]
[partialresolution]
    id=p1
    inherits=big
    width=700
    height=600
    [change]
        id=box
        rect="1,1,1,1"
        image=p1.png
    [/change]
    [add]
        [label]
            id=from-p1
        [/label]
    [/add]
[/partialresolution]
[resolution]
    id=big
    width=1024
    height=768
    [panel]
        id=box
        rect="0,0,0,0"
    [/panel]
[/resolution]
)");
	config target;
	expand_partial_resolutions(target, source);
	const config::child_list& res = target.get_children("resolution");
	ASSERT_EQ(res.size(), 3u);
	// The full resolution is at 0 and the partial ones follow in source order, so p2 comes before
	// p1 although it depends on it.
	const config& p2 = *res[1];
	EXPECT_EQ(p2["id"].str(), "p2");
	EXPECT_EQ(p2["width"].str(), "700");
	EXPECT_EQ(p2["height"].str(), "500");
	EXPECT_EQ(p2["inherits"].str(), "p1");
	ASSERT_NE(p2.child("panel"), nullptr);
	EXPECT_EQ((*p2.child("panel"))["rect"].str(), "2,2,2,2");
	EXPECT_EQ((*p2.child("panel"))["image"].str(), "p1.png");
	ASSERT_NE(p2.child("label"), nullptr);
	EXPECT_EQ((*res[2])["id"].str(), "p1");
}

// The error names the inherits value at which the search gives up, not the partial resolution that
// was being expanded. For a, which inherits b, which inherits a again, that is "a"; with no
// inherits key the name is empty.
TEST(ThemeSource, RefusesInheritsThatReachesNoResolution)
{
	const std::string prefix = "[partialresolution] refers to non-existant [resolution] ";
	struct
	{
		const char* source;
		const char* id;
	} const cases[] = {
		{"[partialresolution]\nid=small\ninherits=nothing\n[/partialresolution]", "nothing"},
		{"[partialresolution]\nid=small\n[/partialresolution]", ""},
		// Cycles never reach a [resolution].
		{"[partialresolution]\nid=a\ninherits=a\n[/partialresolution]", "a"},
		{"[resolution]\nid=c\n[/resolution]\n[partialresolution]\nid=a\ninherits=b\n[/partialresolution]\n"
		 "[partialresolution]\nid=b\ninherits=a\n[/partialresolution]",
			"a"},
	};
	for(const auto& c : cases) {
		config target;
		try {
			expand_partial_resolutions(target, kvl(c.source));
			// This does not throw, so a case that raises no error is reported and the loop goes on
			// to the next.
			ADD_FAILURE() << "no error for " << c.source;
		} catch(const config::error& e) {
			EXPECT_EQ(e.message, prefix + c.id) << c.source;
		}
	}
}

TEST(ThemeSource, ResolvesRefsWithinTheResolutionWalkedSoFar)
{
	const config source = kvl(R"(
[resolution]
    [panel]
        id=a
        rect="10,20,110,70"
    [/panel]
    [panel]
        id=norect
    [/panel]
    [panel]
        id=b
        ref=later
        rect="+5,=0,+10,=0"
    [/panel]
    [panel]
        id=c
        ref=norect
        rect="+5,=0,+10,=0"
    [/panel]
    [panel]
        id=d
        ref=a
        rect="=1,=1,=-1,=-1"
    [/panel]
    [panel]
        id=later
        rect="0,0,1,1"
    [/panel]
[/resolution]
[panel]
    id=outside
    ref=a
[/panel]
)");
	captured_log log;
	// The corners are global and may still hold what an earlier test left in them.
	theme_reference_corners() = {};
	config target;
	resolve_theme_rects(source, target, nullptr);
	const config& res = *target.child("resolution");
	const auto rect_of = [&res](const std::string& id) {
		for(const config* p : res.get_children("panel")) {
			if((*p)["id"].str() == id) {
				return (*p)["rect"].str();
			}
		}
		return std::string("missing");
	};
	// b's ref names a panel that comes later, so it falls back on the corners left by a: 110 + 5 =
	// 115 and 115 + 10 = 125. c's ref has no rect, so it counts from b: 125 + 5 = 130. d's ref is
	// found, and a's corners 10,20,110,70 moved in by one give 11,21,109,69.
	EXPECT_EQ(rect_of("b"), "115,20,125,70");
	EXPECT_EQ(rect_of("c"), "130,20,140,70");
	EXPECT_EQ(rect_of("d"), "11,21,109,69");
	EXPECT_NE(log.str().find("Reference to non-existent rect id \"later\"\n"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("Reference to id \"norect\" which does not have a \"rect\"\n"), std::string::npos);
	EXPECT_NE(log.str().find("Use of ref= outside a [resolution] block\n"), std::string::npos);
}

TEST(ThemeSource, FindsNodesByIdInTagOrderAndRemovesThem)
{
	config tree = kvl(R"(
[zeta]
    id=x
    marker=zeta
[/zeta]
[alpha]
    [inner]
        id=x
        marker=inner
    [/inner]
[/alpha]
[beta]
    id= _ "x"
[/beta]
)");
	const config before = tree;
	// Children are searched by the order of their tags, not as written: alpha comes before zeta,
	// and the search goes down into alpha before it moves on, so the inner node wins.
	EXPECT_EQ(find_node_by_id("x", tree, false)["marker"].str(), "inner");
	EXPECT_TRUE(find_node_by_id("y", tree, false)["id"].empty());
	EXPECT_EQ(tree, before) << "a search adds no empty id to the nodes it passes";
	EXPECT_EQ(tree.child("alpha")->values().count("id"), 0u);

	// Removal goes on after a match in a subtree, but a match among a node's own children ends the search there.
	EXPECT_TRUE(find_node_by_id("x", tree, true)["id"].empty());
	EXPECT_TRUE(tree.child("alpha")->get_children("inner").empty());
	// beta stays: its id reads x too, but it is a translatable string and does not count as a
	// match.
	ASSERT_NE(tree.child("beta"), nullptr);
	EXPECT_EQ(tree.child("zeta"), nullptr);
}

// Layout

const char* const two_resolutions = R"(
[resolution]
    id=first
    width=%1
    height=%2
    [main_map]
        id=first
    [/main_map]
[/resolution]
[resolution]
    id=second
    width=%3
    height=%4
    [main_map]
        id=second
    [/main_map]
[/resolution]
)";

// Fills in the marks %1 to %4 one after the other. The digits put in hold no percent sign, so a
// later search cannot hit a value already placed.
std::string with_sizes(int w1, int h1, int w2, int h2)
{
	std::string text = two_resolutions;
	const int values[] = {w1, h1, w2, h2};
	for(int i = 0; i < 4; ++i) {
		const std::string mark = "%" + std::to_string(i + 1);
		text.replace(text.find(mark), mark.size(), std::to_string(values[i]));
	}
	return text;
}

// A resolution fits when neither side exceeds the screen, so 800x600 fits a screen of just that
// size. Among those that fit, the order in the source decides and not the size: at 1280x1024 the
// 800x600 one wins if it stands first. When none fits, the smaller one is applied all the same,
// but set_resolution returns false.
TEST(ThemeLayout, ChoosesTheFirstFittingResolutionElseTheSmallest)
{
	struct
	{
		int w1, h1, w2, h2;
		SDL_Rect screen;
		const char* chosen;
		bool fits;
	} const cases[] = {
		{1024, 768, 800, 600, screen(1280, 1024), "first", true},
		{800, 600, 1024, 768, screen(1280, 1024), "first", true},
		{1024, 768, 800, 600, screen(800, 600), "second", true},
		{1024, 768, 800, 600, screen(640, 480), "second", false},
		{800, 600, 1024, 768, screen(640, 480), "first", false},
	};
	for(const auto& c : cases) {
		theme t(kvl(with_sizes(c.w1, c.h1, c.w2, c.h2)), c.screen);
		// The id of the main map tells which resolution the constructor chose; the second call
		// repeats the choice for its return value, which the constructor cannot give.
		EXPECT_EQ(t.main_map().get_id(), c.chosen) << c.w1 << "x" << c.h1 << " on " << c.screen.w;
		EXPECT_EQ(t.set_resolution(c.screen), c.fits) << c.w1 << "x" << c.h1 << " on " << c.screen.w;
	}
}

// 1280 x 1024 is 1310720 pixels, too many for a resolution larger than the screen to serve as
// fallback. The constructor then logs and leaves the theme without elements instead of throwing,
// and a later set_resolution with a large enough screen still works.
TEST(ThemeLayout, AppliesNothingWithoutAFallbackUnderAMillionPixels)
{
	const config cfg = kvl(R"(
[resolution]
    width=1280
    height=1024
    [panel]
        id=big
    [/panel]
[/resolution]
)");
	captured_log log;
	theme t(cfg, screen(800, 600));
	EXPECT_TRUE(t.panels().empty());
	EXPECT_FALSE(t.set_resolution(screen(800, 600)));
	EXPECT_NE(log.str().find("No valid resolution found\n"), std::string::npos) << log.str();
	EXPECT_TRUE(t.set_resolution(screen(1280, 1024)));
	EXPECT_EQ(t.panels().size(), 1u);

	theme empty(config(), screen(800, 600));
	EXPECT_FALSE(empty.set_resolution(screen(800, 600)));
}

// The rects are laid out for 1024x768 and moved to the screen given. On 800 pixels, 224 fewer,
// "left" keeps the left edge and moves the right one, so a width of 900 becomes 676; "right" moves
// both edges, 1000 to 776; "proportional" scales, 512 * 800 / 1024 = 400. "top" acts as "left" on
// the x axis and "bottom" as "right". The names are case-sensitive: "Left" matches none and the
// rect stays as it is. A width that would turn negative, 200 - 224, becomes 0.
TEST(ThemeLayout, MapsRectanglesByTheirAnchors)
{
	struct
	{
		const char* anchors; // xanchor, yanchor keys
		const char* rect;
		SDL_Rect screen;
		const char* location;
	} const cases[] = {
		{"xanchor=proportional", "512,0,768,0", screen(1280, 1024), "640,0,320,0"},
		{"xanchor=proportional", "512,0,768,0", screen(800, 600), "400,0,200,0"},
		{"xanchor=left", "100,0,1000,0", screen(1280, 1024), "100,0,1156,0"},
		{"xanchor=top", "100,0,1000,0", screen(800, 600), "100,0,676,0"},
		{"xanchor=left", "100,0,300,0", screen(800, 600), "100,0,0,0"},
		{"xanchor=right", "1000,0,1024,0", screen(800, 600), "776,0,24,0"},
		{"xanchor=bottom", "1000,0,1024,0", screen(800, 600), "776,0,24,0"},
		{"yanchor=bottom", "0,700,0,768", screen(800, 600), "0,532,0,68"},
		{"yanchor=proportional", "0,384,0,768", screen(800, 600), "0,300,0,300"},
		{"xanchor=Left", "100,0,300,0", screen(800, 600), "100,0,200,0"},
		// Clamped to the screen.
		{"", "900,10,1000,20", screen(800, 600), "800,10,0,10"},
		{"", "700,10,1000,20", screen(800, 600), "700,10,100,10"},
		{"", "10,20", screen(800, 600), "10,20,0,0"},
		{"", "-10,0,50,0", screen(800, 600), "-10,0,0,0"},
	};
	for(const auto& c : cases) {
		const config cfg = kvl(std::string("id=x\nrect=\"") + c.rect + "\"\n" + c.anchors + "\n");
		const theme::object obj(cfg);
		// The anchors act first, then the box is cut to the screen: 700 to 1000 on a width of 800
		// leaves 100, and a box that starts at 900 is drawn in to 800 with no width left.
		EXPECT_EQ(text_of(obj.location(c.screen)), c.location) << c.anchors << " " << c.rect << " on " << c.screen.w;
	}
}

TEST(ThemeLayout, CachesTheLocationUntilTheScreenChanges)
{
	const theme::object obj(kvl("rect=\"100,0,1000,10\"\nxanchor=left\n"));
	const SDL_Rect& first = obj.location(screen(800, 600));
	EXPECT_EQ(text_of(first), "100,0,676,10");
	// The object hands out a reference to a rectangle it keeps, so a caller who needs the value
	// beyond a change of screen should copy it.
	EXPECT_EQ(&obj.location(screen(800, 600)), &first);
	EXPECT_EQ(text_of(obj.location(screen(1280, 1024))), "100,0,1156,10");

	// Placed relative to another, it is recomputed on every query; two parts make a zero size there.
	theme::object placed(kvl("rect=\"0,0,10,10\"\n"));
	EXPECT_EQ(text_of(placed.location(screen(800, 600))), "0,0,10,10");
	placed.place_relative("5,6", rect(0, 0, 100, 100));
	EXPECT_EQ(text_of(placed.get_location()), "5,6,0,0");
	EXPECT_EQ(text_of(placed.location(screen(800, 600))), "5,6,0,0");
	// The reference rectangle has the corners 10,20,110,70. Left is 10 + 5 = 15, top 70 + 6 = 76,
	// right 15 + 10 = 25 and bottom 70 + 1 = 71, above the top: the height of -5 wraps to 65531.
	// location() then cuts it to what the screen has below 76, 600 - 76 = 524.
	placed.place_relative("=5,+6,+10,=1", rect(10, 20, 100, 50));
	EXPECT_EQ(text_of(placed.get_location()), "15,76,10,65531");
	EXPECT_EQ(text_of(placed.location(screen(800, 600))), "15,76,10,524");
}

// Several tests below use this theme and count its elements or pick them by index, so an element
// added here shifts their expectations. A panel and a label share one id, two [gold] items share
// one tag, and the smaller resolution holds nothing but its own end turn button.
const char* const layout_theme = R"(
[resolution]
    width=1024
    height=768
    [main_map]
        id=map
        rect="0,0,800,600"
    [/main_map]
    [status]
        [gold]
            id=first-gold
            font_rgb="300,1,2"
            prefix=A
            prefix_literal=B
            postfix=C
            postfix_literal=D
        [/gold]
        [gold]
            id=second-gold
        [/gold]
        [turn]
            font_rgb="1,2"
            font_size=0
            [label]
                text=T
            [/label]
        [/turn]
    [/status]
    [panel]
        id=shared
        rect="0,0,10,10"
    [/panel]
    [label]
        id=shared
        rect="20,20,30,30"
        prefix=p
        text=t
        postfix=s
        icon=i.png
    [/label]
    [menu]
        id=button-endturn
        title=End
        title_literal=" Turn"
        title2=Finish
        rect="900,700,1000,730"
        items="endturn, ,speak"
    [/menu]
    [menu]
        is_context_menu=yes
        id=not-context
    [/menu]
    [menu]
        is_context_menu=true
        items=undo,redo
    [/menu]
[/resolution]
[resolution]
    width=640
    height=480
    [menu]
        id=button-endturn
        title=Small
    [/menu]
[/resolution]
)";

TEST(ThemeLayout, ReadsElementsAsWritten)
{
	theme t(kvl(layout_theme), screen(1024, 768));
	// Status items are looked up by tag, not by id, and of two with the same tag the first is
	// kept.
	const theme::status_item* gold = t.get_status_item("gold");
	ASSERT_NE(gold, nullptr);
	EXPECT_EQ(gold->get_id(), "first-gold");
	EXPECT_EQ(gold->prefix(), "AB");
	// The literal comes first in a postfix but last in a prefix, so in both the literal stands
	// next to the value.
	EXPECT_EQ(gold->postfix(), "DC");
	EXPECT_TRUE(gold->font_rgb_set());
	// Each part is cut to its low eight bits: 300 is 256 + 44, which leaves 0x2C.
	EXPECT_EQ(gold->font_rgb(), 0x2C0102u);
	const theme::status_item* turn = t.get_status_item("turn");
	ASSERT_NE(turn, nullptr);
	// Two numbers make no colour, so the default grey applies and the item counts as having none
	// set; a font size of 0 gives way to 14 in the same manner.
	EXPECT_FALSE(turn->font_rgb_set());
	EXPECT_EQ(turn->font_rgb(), 0xC8C8C8u);
	EXPECT_EQ(turn->font_size(), 14);
	EXPECT_EQ(turn->get_label()->text(), "T");
	EXPECT_EQ(t.get_status_item("income"), nullptr);

	ASSERT_EQ(t.labels().size(), 1u);
	EXPECT_EQ(t.labels()[0].text(), "pts");
	EXPECT_EQ(t.labels()[0].icon(), "i.png");

	// Only the value "true" makes a context menu. The one marked "yes" stays among the ordinary
	// menus, while the real one is kept apart and can be reached through context_menu() alone.
	ASSERT_EQ(t.menus().size(), 2u);
	EXPECT_EQ(t.menus()[0].title(), "End Turn");
	EXPECT_EQ(t.menus()[0].items(), (std::vector<std::string>{"endturn", "speak"}));
	EXPECT_FALSE(t.menus()[1].is_context());
	ASSERT_NE(t.context_menu(), nullptr);
	EXPECT_EQ(t.context_menu()->items(), (std::vector<std::string>{"undo", "redo"}));

	EXPECT_EQ(&t.object_by_id("main-map"), &t.main_map());
	EXPECT_EQ(t.object_by_id("shared").get_id(), "shared");
	// With one id on a panel and a label, the lookup answers with the label.
	EXPECT_EQ(&t.object_by_id("shared"), &t.labels()[0]);
	EXPECT_EQ(t.object_by_id("nowhere").get_id(), "");
	// Erasing goes the other way: it takes the panel, and the label of the same id stays.
	t.erase_object_by_id("shared");
	EXPECT_TRUE(t.panels().empty());
	EXPECT_EQ(t.labels().size(), 1u);
}

// A title set at run time belongs to the menu's id and not to the resolution, so it outlasts a
// change of the rect and a new choice of resolution.
TEST(ThemeLayout, KeepsARuntimeTitleThroughModifyAndResize)
{
	theme t(kvl(layout_theme), screen(1024, 768));
	const theme::menu* m = t.refresh_title("button-endturn", "Victory");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->title(), "Victory");
	t.modify(
		kvl("[change]\nid=button-endturn\nrect=\"1,2,3,4\"\n[/change]\n[add]\n[panel]\nid=added\n[/panel]\n[/add]"));
	EXPECT_EQ(t.menus()[0].title(), "Victory");
	// The rect gives corners, so 1,2,3,4 is a box of 2 by 2.
	EXPECT_EQ(text_of(t.menus()[0].get_location()), "1,2,2,2");
	ASSERT_EQ(t.panels().size(), 2u);

	t.set_resolution(screen(640, 480));
	ASSERT_EQ(t.menus().size(), 1u);
	// The smaller resolution writes title=Small for this button, but the title set at run time
	// wins.
	EXPECT_EQ(t.menus()[0].title(), "Victory");
	t.set_resolution(screen(1024, 768));
	EXPECT_EQ(t.menus()[0].title(), "Victory");
	EXPECT_EQ(t.panels().size(), 1u) << "a choice of resolution drops what modify added";

	// The second argument names the key to read the new title from, here title2, and the result
	// replaces the earlier run-time title. An id that no menu has gives null.
	ASSERT_NE(t.retitle_menu("button-endturn", "title2"), nullptr);
	EXPECT_EQ(t.menus()[0].title(), "Finish");
	EXPECT_EQ(t.retitle_menu("nothing", "title2"), nullptr);
}

TEST(ThemeLayout, ModifiesOnlyElementsItNames)
{
	theme t(kvl(layout_theme), screen(1024, 768));
	// The main map answers to "main-map" but its own id is "map": the change does not move it.
	t.modify(kvl("[change]\nid=main-map\nrect=\"5,5,6,6\"\n[/change]\n[change]\nid=\nrect=\"7,7,8,8\"\n[/change]"));
	EXPECT_EQ(text_of(t.main_map().get_location()), "0,0,800,600");
	// An id that is not found gives a blank object and not null. The change with an empty id must
	// not write into that object, or later failed lookups would return a box of their own.
	EXPECT_EQ(t.object_by_id("").get_id(), "");
	EXPECT_EQ(text_of(t.object_by_id("").get_location()), "0,0,0,0");

	t.modify(kvl("[change]\nid=shared\nref=button-endturn\nrect=\"=0,+1,+10,+10\"\n[/change]"));
	// The ref points at the menu with corners 900,700,1000,730: left 900 + 0, top 730 + 1 = 731,
	// then 10 added to each. The label moves, since it is what the shared id finds.
	EXPECT_EQ(text_of(t.labels()[0].get_location()), "900,731,10,10");
}

// Keeps the name of each event it receives, so a test can check how many came as well as which.
class reset_counter : public events::observer
{
public:
	void handle_generic_event(const std::string& name) override { names.push_back(name); }
	std::vector<std::string> names;
};

TEST(ThemeLayout, NotifiesResetOnEveryChoiceOfResolution)
{
	theme t(kvl(layout_theme), screen(1024, 768));
	reset_counter counter;
	// Attached after the constructor, so the resolution chosen there is not counted.
	ASSERT_TRUE(t.theme_reset_event().attach_handler(&counter));
	t.set_resolution(screen(640, 480));
	t.modify(config());
	// One entry for two calls: set_resolution notifies, modify does not.
	EXPECT_EQ(counter.names, (std::vector<std::string>{"theme_reset"}));
	// counter is destroyed before t, so the event must let go of it first.
	t.theme_reset_event().detach_handler(&counter);
}

TEST(ThemeLayout, RegistersKnownThemesButNullAndEditor)
{
	const config game = kvl(R"(
[theme]
    name=Default
[/theme]
[theme]
    name=null
[/theme]
[theme]
    name=editor
[/theme]
[theme]
    name=Classic
[/theme]
)");
	theme::set_known_themes(&game);
	// The names come back sorted, not in the order of the config.
	EXPECT_EQ(theme::get_known_themes(), (std::vector<std::string>{"Classic", "Default"}));
	// The list is static and would outlive this test; null empties it.
	theme::set_known_themes(nullptr);
	EXPECT_TRUE(theme::get_known_themes().empty());
}

// Bad themes

TEST(ThemeLayout, RefusesABorderOutsideHalfAHex)
{
	// nan is refused because it compares false with any number, so size >= 0.0 fails; a check
	// written as "below 0 or above 0.5" would let it through.
	for(const char* size : {"0.6", "-0.1", "nan"}) {
		const config cfg = kvl(std::string("[resolution]\n[main_map_border]\nborder_size=") + size
							   + "\n[/main_map_border]\n[/resolution]");
		try {
			theme t(cfg, screen(1024, 768));
			ADD_FAILURE() << "no error for " << size;
		} catch(const tkvl_exception& e) {
			EXPECT_EQ(e.user_message.str(), "border_size should be between 0.0 and 0.5.");
			EXPECT_NE(e.dev_message.find("size >= 0.0 && size <= 0.5"), std::string::npos) << e.dev_message;
			EXPECT_NE(e.dev_message.find("'tborder'"), std::string::npos) << e.dev_message;
		}
	}
	const config ok = kvl("[resolution]\n[main_map_border]\nborder_size=0.5\n[/main_map_border]\n[/resolution]");
	// The upper limit itself is allowed.
	EXPECT_DOUBLE_EQ(theme(ok, screen(1024, 768)).border().size, 0.5);
}

TEST(ThemeLayout, RefusesABadPartialResolution)
{
	for(const char* inherits : {"missing", "loop"}) {
		const config cfg = kvl(std::string("[resolution]\nid=r\n[/resolution]\n[partialresolution]\nid=loop\ninherits=")
							   + inherits + "\n[/partialresolution]");
		// The error leaves the constructor, so no half-built theme remains. "loop" inherits from
		// itself and fails just like an id that does not exist.
		EXPECT_THROW(theme(cfg, screen(1024, 768)), config::error) << inherits;
	}
}

TEST(ThemeLayout, StartsEveryThemeAtZeroReferenceCorners)
{
	const config relative =
		kvl("[resolution]\nwidth=1\nheight=1\n[panel]\nid=p\nrect=\"+10,=5,+20,=0\"\n[/panel]\n[/resolution]");
	// A copy, not a reference: the temporary theme is gone at the end of this statement. From zero
	// corners the rect becomes left 10, top 5, right 30, bottom 0, hence a width of 20 and a
	// height of -5, shown as 65531.
	const SDL_Rect first = theme(relative, screen(1024, 768)).panels()[0].get_location();
	// Leaves far-off corners in the global. If the next theme did not start from zero, its panel
	// would begin at 500 + 10 = 510 instead of 10.
	theme(kvl("[resolution]\n[panel]\nrect=\"300,400,500,600\"\n[/panel]\n[/resolution]"), screen(1024, 768));
	const SDL_Rect second = theme(relative, screen(1024, 768)).panels()[0].get_location();
	EXPECT_EQ(text_of(first), "10,5,20,65531");
	EXPECT_EQ(text_of(second), text_of(first));
}

// The game's themes

TEST(DefaultTheme, HasAStatusItemForEveryReportAtBothSizes)
{
	const config& cfg = default_theme_cfg();
	ASSERT_FALSE(cfg.empty());
	theme t(cfg, screen(1024, 768));
	EXPECT_EQ(text_of(t.main_map_location(screen(1024, 768))), "0,26,882,742");
	// This asks for another screen without choosing another resolution: the 1024x768 layout is
	// merely anchored anew, 882 - 224 = 658 wide and 742 - 168 = 574 high.
	EXPECT_EQ(text_of(t.main_map_location(screen(800, 600))), "0,26,658,574");
	ASSERT_NE(t.context_menu(), nullptr);
	EXPECT_DOUBLE_EQ(t.border().size, 0.5);
	EXPECT_EQ(t.border().tile_image, "off-map/alpha.png");
	const theme::status_item* gold = t.get_status_item("gold");
	ASSERT_NE(gold, nullptr);
	EXPECT_EQ(text_of(gold->get_location()), "284,3,46,18");
	ASSERT_NE(t.retitle_menu("button-endturn", "title2"), nullptr);
	EXPECT_EQ(t.object_by_id("button-endturn").get_id(), "button-endturn");

	EXPECT_TRUE(t.set_resolution(screen(800, 600)));
	// A null item means that the chosen resolution does not show this report, so callers have to
	// check for it.
	EXPECT_EQ(t.get_status_item("expenses"), nullptr);
	EXPECT_EQ(t.get_status_item("report_clock"), nullptr);
	ASSERT_NE(t.get_status_item("position"), nullptr);
	EXPECT_EQ(text_of(t.get_status_item("position")->location(screen(800, 600))), "742,170,50,16");
	EXPECT_EQ(text_of(t.get_status_item("income")->get_location()), "562,3,36,18");
	EXPECT_EQ(t.object_by_id("top-bar-end").get_id(), "top-bar-end");
	EXPECT_EQ(t.menus()[2].title(), "End scenario") << "the title survives the change of resolution";
}

TEST(DefaultTheme, ShowsOneClockAtBothSizes)
{
	// The countdown shows the wall clock in a game without a timer: a clock item beside it would show it twice.
	theme t(default_theme_cfg(), screen(1024, 768));
	for(const SDL_Rect& size : {screen(1024, 768), screen(800, 600)}) {
		// A true result means that a resolution really fits; a fallback would apply a layout too
		// but return false.
		ASSERT_TRUE(t.set_resolution(size));
		EXPECT_EQ(t.get_status_item("report_clock"), nullptr) << size.w;
		EXPECT_NE(t.get_status_item("report_countdown"), nullptr) << size.w;
	}
}

TEST(DefaultTheme, TheReplayViewersChangesKeepTheMapsBorder)
{
	const config& cfg = default_theme_cfg();
	theme t(cfg, screen(1024, 768));
	// The [replay] block sits inside the first [resolution] and has the form that modify takes:
	// its [add] and [change] parts apply to the theme already laid out.
	const config* replay = cfg.child("resolution") != nullptr ? cfg.child("resolution")->child("replay") : nullptr;
	ASSERT_NE(replay, nullptr);
	ASSERT_NE(replay->child("add"), nullptr) << "the viewer's buttons are added";
	t.modify(*replay);
	// Its buttons bring no border of their own: the map keeps the one it had, and no picture goes unnamed.
	EXPECT_EQ(t.border().tile_image, "off-map/alpha.png");
	EXPECT_EQ(t.border().background_image, "terrain/off-map/background.png");
	EXPECT_EQ(t.border().corner_image_top_left, "terrain/off-map/border-top-left.png");
}

/** One colour per kind of element. */
struct kind_colour
{
	// Both are written as 0xAARRGGBB; fill_box reads the lower three bytes and ignores the alpha.
	Uint32 fill, edge;
};
const kind_colour main_map_colour{0xFF1E4620, 0xFF50A050};
const kind_colour mini_map_colour{0xFF1E4646, 0xFF50C8C8};
const kind_colour panel_colour{0xFF3C3428, 0xFF786850};
const kind_colour unit_status_colour{0xFF28285A, 0xFF6464DC};
const kind_colour game_status_colour{0xFF5A2828, 0xFFDC6464};
const kind_colour label_colour{0xFF5A5A1E, 0xFFE6E650};
const kind_colour menu_colour{0xFF1E3C6E, 0xFF6496F0};
const kind_colour unit_image_colour{0xFF5A1E5A, 0xFFE650E6};

// Paints the whole box in the edge colour and then covers all but a one-pixel rim with the fill. A
// box of 2 pixels or less on a side has no inside and stays all edge; one without width or height
// is skipped.
void fill_box(const surface& s, const SDL_Rect& r, const kind_colour& c)
{
	if(r.w == 0 || r.h == 0) {
		return;
	}
	// SDL_FillRect takes a pointer to a rectangle it may change, and r is const.
	SDL_Rect box = r;
	SDL_FillRect(s.get(), &box, SDL_MapRGB(s->format, (c.edge >> 16) & 255, (c.edge >> 8) & 255, c.edge & 255));
	if(r.w > 2 && r.h > 2) {
		SDL_Rect inner = rect(r.x + 1, r.y + 1, r.w - 2, r.h - 2);
		SDL_FillRect(s.get(), &inner, SDL_MapRGB(s->format, (c.fill >> 16) & 255, (c.fill >> 8) & 255, c.fill & 255));
	}
}

/** The Default theme's rectangles on a w x h screen, a colour per kind. */
surface draw_default_theme(int w, int h)
{
	theme t(default_theme_cfg(), screen(w, h));
	const SDL_Rect area = screen(w, h);
	// The fixed 32-bit format without alpha keeps the pixels, and with them the checksum,
	// independent of the video mode.
	surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0));
	SDL_FillRect(s.get(), nullptr, 0);
	// Later boxes cover earlier ones, so the panels go first as the background. Another order
	// would hide items and change the checksums.
	for(const theme::panel& p : t.panels()) {
		fill_box(s, p.location(area), panel_colour);
	}
	fill_box(s, t.main_map_location(area), main_map_colour);
	fill_box(s, t.mini_map_location(area), mini_map_colour);
	for(int i = 0; i < 32; ++i) {
		// Kinds 0..15 describe the sidebar unit, the rest the game.
		static const char* const names[] = {"unit_description", "unit_type", "unit_race", "unit_level", "unit_amla",
			"unit_traits", "unit_status", "unit_alignment", "unit_abilities", "unit_hp", "unit_xp",
			"unit_advancement_options", "unit_moves", "unit_weapons", "unit_image", "unit_profile", "time_of_day",
			"turn", "gold", "villages", "num_units", "upkeep", "expenses", "income", "terrain", "position",
			"side_playing", "observers", "report_countdown", "report_clock", "selected_terrain",
			"edit_left_button_function"};
		if(const theme::status_item* item = t.get_status_item(names[i])) {
			// The colour depends on the position in the list above: unit_profile, at 15, is the
			// last in the unit colour and time_of_day, at 16, the first in the other. A name put
			// in the middle shifts the rest.
			fill_box(s, item->location(area), i < 16 ? unit_status_colour : game_status_colour);
		}
	}
	fill_box(s, t.unit_image_location(area), unit_image_colour);
	for(const theme::label& l : t.labels()) {
		fill_box(s, l.location(area), label_colour);
	}
	for(const theme::menu& m : t.menus()) {
		fill_box(s, m.location(area), menu_colour);
	}
	return s;
}

TEST(DefaultTheme, DrawsItsRectanglesAtBothSizes)
{
	// Declared first so that it outlives the surfaces made below.
	korvane::test::sdl_video_scope video;
	struct
	{
		int w, h;
		const char* name;
		// Covers each pixel of the picture, so moving one box of the theme by a pixel, or changing
		// a colour above, calls for a new value.
		const char* checksum;
	} const cases[] = {
		{1024, 768, "DefaultTheme.1024x768", "abbafcfb36f0c72ec0432fdddce6ad4366ef2a2d"},
		{800, 600, "DefaultTheme.800x600", "6fe85b5b390c1cf570737675d7cc03ed088fb240"},
	};
	for(const auto& c : cases) {
		const surface s = draw_default_theme(c.w, c.h);
		// Saved before the checksum is compared, so that a mismatch leaves a picture to look at.
		EXPECT_FALSE(korvane::test::save_screenshot(s, c.name).empty());
		EXPECT_EQ(korvane::test::pixel_checksum(s), c.checksum) << c.name;
	}
}

} // namespace
