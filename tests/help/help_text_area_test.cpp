#include "help/help_text_area.hpp"

#include "help/help_markup.hpp"
#include "help_window_support.hpp"
#include "media/font.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using help::help_text_area;
using korvane::test::help_screen;

/** A 400 px wide area (no scroll bar for short pages) over a tree with one topic, "known". */
class text_area : public help_screen
{
protected:
	void SetUp() override
	{
		help_screen::SetUp();
		tree.id = "toplevel";
		tree.topics.push_back(make_topic("Known", "known", "x"));
		area = std::make_unique<help_text_area>(video, tree);
		area->set_location(SDL_Rect{100, 50, 400, 300});
	}
	void TearDown() override
	{
		area.reset();
		help_screen::TearDown();
	}

	/** Lays @a markup out under @a title; the placed items. */
	const std::list<help_text_area::item>& lay_out(const std::string& markup, const std::string& title = "")
	{
		shown = make_topic(title, "shown", markup);
		area->show_topic(shown);
		return area->items();
	}

	/** The items as "text@x,y" (images "img WxH@x,y"), links with "->dst". */
	std::string placed(const std::string& markup, const std::string& title = "")
	{
		std::string out;
		for(const help_text_area::item& it : lay_out(markup, title)) {
			out += out.empty() ? "" : " | ";
			out += it.text.empty() ? "img " + std::to_string(it.r.w) + "x" + std::to_string(it.r.h) : it.text;
			out += "@" + std::to_string(it.r.x) + "," + std::to_string(it.r.y);
			if(!it.ref_to.empty()) {
				out += "->" + it.ref_to;
			}
		}
		return out;
	}

	static int w(const std::string& s, int style = 0) { return font::line_size(s, 12, style).w; }
	static std::string pos(int x, int y) { return "@" + std::to_string(x) + "," + std::to_string(y); }

	help::section tree;
	help::topic shown;
	std::unique_ptr<help_text_area> area;
};

TEST_F(text_area, lines_words_links_and_jumps_are_placed_where_the_line_rules_put_them)
{
	ASSERT_GT(row, 0);
	struct layout_case
	{
		const char* markup;
		std::string expected;
	};
	const std::string aaa(30, 'a');
	const layout_case cases[] = {
		// No title: the text starts at the top.
		{"ab", "ab" + pos(0, 0)},
		// Leading spaces and a newline end the line; a newline inside a run too.
		{"  \nab", "ab" + pos(0, row)},
		{"ab\ncd", "ab" + pos(0, 0) + " | cd" + pos(0, row)},
		// A ref to an unknown id is plain text; forced, or to a known id, a link.
		{"<ref>dst='nowhere' text='Gone'</ref>", "Gone" + pos(0, 0)},
		{"<ref>dst='nowhere' text='Gone' force=yes</ref>", "Gone" + pos(0, 0) + "->nowhere"},
		{"<ref>dst='known' text='Here'</ref>", "Here" + pos(0, 0) + "->known"},
		{"<ref>dst='known' text=''</ref>", ""},
		// A jump past the line's end leaves x; one back to a column starts a new line there.
		{"a<jump>amount=5000</jump>b", "a" + pos(0, 0) + " | b" + pos(w("a"), 0)},
		{"a<jump>amount=20</jump>b", "a" + pos(0, 0) + " | b" + pos(w("a") + 20, 0)},
		{"abc<jump>to=2</jump>d", "abc" + pos(0, 0) + " | d" + pos(2, row)},
		// An element of no known name places nothing.
		{"<frobnicate>text='x'</frobnicate>", ""},
	};
	for(const layout_case& c : cases) {
		EXPECT_EQ(placed(c.markup), c.expected) << c.markup;
	}
}

TEST_F(text_area, a_word_that_does_not_fit_moves_down_unless_the_line_is_empty)
{
	const std::string word(12, 'w');
	const std::string filler = std::string(6, 'f');
	// Fill the line so that the word fits neither before nor after its space.
	area->set_location(SDL_Rect{100, 50, static_cast<Uint16>(w(filler + " " + word) - 2), 300});
	const std::vector<help_text_area::item> items(lay_out(filler + " " + word).begin(), area->items().end());
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[0].text.rfind(filler, 0), 0u) << items[0].text;
	EXPECT_EQ(items[1].text, word) << "the space stays behind";
	EXPECT_EQ(items[1].r.x, 0);
	EXPECT_EQ(items[1].r.y, row);

	// Wider than the whole line: wrapped where it stands, no empty line first.
	area->set_location(SDL_Rect{100, 50, static_cast<Uint16>(w(word) / 2), 300});
	lay_out(word);
	ASSERT_GE(area->items().size(), 2u);
	EXPECT_EQ(area->items().front().r.y, 0);
	std::string joined;
	int y = -1;
	for(const help_text_area::item& it : area->items()) {
		joined += it.text;
		EXPECT_EQ(it.r.x, 0);
		EXPECT_GT(it.r.y, y);
		y = it.r.y;
	}
	EXPECT_EQ(joined, word);
}

TEST_F(text_area, the_title_heads_the_page_and_an_empty_one_is_left_out)
{
	const std::vector<help_text_area::item> items(lay_out("body", "Spearman").begin(), area->items().end());
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[0].text, "Spearman");
	EXPECT_EQ(items[0].r.y, 0);
	const int title_h = font::line_size("Spearman", 18, TTF_STYLE_BOLD).h;
	EXPECT_EQ(items[1].r.y, help_text_area::title_spacing + title_h + (title_h != row ? 2 : 0));
	EXPECT_EQ(placed("body", ""), "body" + pos(0, 0));
}

TEST_F(text_area, images_go_inline_float_lose_their_box_and_stack)
{
	const std::string img = "<img>src='help/test-image.png'";
	// Inline (HERE), boxed by default: 40x30 plus the 2-pixel frame on each side.
	// The line grows to the picture's height and its text is centred on it.
	const int ab_h = font::line_size("ab", 12).h;
	EXPECT_EQ(placed("ab" + img + "</img>"), "ab" + pos(0, (34 - ab_h) / 2) + " | img 44x34" + pos(w("ab"), 0));
	EXPECT_EQ(placed(img + " box=no</img>"), "img 40x30" + pos(0, 0));
	EXPECT_EQ(placed(img + " box=''</img>"), "img 44x34" + pos(0, 0));
	// Floating "here" floats left (the line is not empty: on the next one); the text flows right of it.
	EXPECT_EQ(placed("ab" + img + " float=yes align=here</img>cd"),
		"ab" + pos(0, 0) + " | img 44x34" + pos(0, row) + " | cd" + pos(49, row));
	EXPECT_EQ(placed(img + " float=yes align=here</img>cd\nef\ngh\nij"),
		"img 44x34" + pos(0, 0) + " | cd" + pos(49, 0) + " | ef" + pos(49, row) + " | gh" + pos(49, 2 * row) + " | ij"
			+ pos(34 > 3 * row ? 49 : 0, 3 * row));
	// Two left floats in a row: the second goes under the first.
	EXPECT_EQ(placed(img + " float=yes align=left</img>" + img + " float=yes align=left</img>"),
		"img 44x34" + pos(0, 0) + " | img 44x34" + pos(0, 34));
	// Right and middle floats narrow the line from the right.
	EXPECT_EQ(placed(img + " float=yes align=right box=no</img>"), "img 40x30" + pos(400 - 40, 0));
	// A missing picture is skipped.
	EXPECT_EQ(placed("<img>src='help/no-such.png'</img>"), "");
}

TEST_F(text_area, markup_errors_say_what_is_wrong)
{
	struct error_case
	{
		const char* markup;
		const char* message;
	};
	const error_case cases[] = {
		{"<format>text='x' font_size=abc</format>", "Invalid font_size in format markup."},
		{"<format>font_size=3</format>", "Format markup must have text attribute."},
		{"<bold>x=1</bold>", "Bold markup must have text attribute."},
		{"<img>align=left</img>", "Img markup must have src attribute."},
		{"<jump>x=1</jump>", "Jump markup must have either a to or an amount attribute."},
		{"<jump>amount=many</jump>", "Invalid amount the amount attribute in jump markup."},
		{"<jump>to=far</jump>", "Invalid amount in the to attribute in jump markup."},
		{"<img>src='help/test-image.png' align=up</img>", nullptr},
	};
	for(const error_case& c : cases) {
		try {
			lay_out(c.markup);
			ADD_FAILURE() << c.markup << " laid out";
		} catch(const help::parse_error& e) {
			if(c.message != nullptr) {
				EXPECT_EQ(e.message, c.message) << c.markup;
			}
		}
	}
	try {
		lay_out("<ref>text='x'</ref>");
		ADD_FAILURE();
	} catch(const help::parse_error& e) {
		EXPECT_EQ(e.message.rfind("Ref markup must have dst attribute. Please submit a bug report", 0), 0u);
		EXPECT_NE(e.message.find("Erroneous config: text=\"x\""), std::string::npos) << e.message;
	}
	// A plain run that starts with "[" is read as an element block.
	try {
		lay_out("[not a block");
		ADD_FAILURE();
	} catch(const help::parse_error& e) {
		EXPECT_EQ(e.message.rfind("Error when parsing help markup as KVL: '", 0), 0u) << e.message;
	}
}

TEST_F(text_area, format_colours_by_name_in_any_case)
{
	const auto colour_of = [this](const std::string& markup) {
		const surface s = lay_out(markup).front().surf;
		Uint32 best = 0;
		for(int y = 0; y < s->h; ++y) {
			for(int x = 0; x < s->w; ++x) {
				Uint8 r, g, b, a;
				SDL_GetRGBA(korvane::test::pixel32(s.get(), x, y), s->format, &r, &g, &b, &a);
				if(a == 255) {
					best = (Uint32(r) << 16) | (Uint32(g) << 8) | b;
				}
			}
		}
		return best;
	};
	EXPECT_EQ(colour_of("<format>text='MMMM' color=Green</format>"), 0x00FF00u);
	EXPECT_EQ(colour_of("<format>text='MMMM' color=RED</format>"), 0xFF0000u);
	EXPECT_EQ(colour_of("<format>text='MMMM' color=mauve</format>"), 0xDDDDDDu);
	EXPECT_EQ(colour_of("<ref>dst='known' text='MMMM'</ref>"), 0xFFFF00u);
}

TEST_F(text_area, ref_at_finds_the_link_under_a_point_but_never_on_the_top_edge)
{
	lay_out("<ref>dst='known' text='Here'</ref> plain");
	const SDL_Rect r = area->location();
	EXPECT_EQ(area->ref_at(r.x + 2, r.y), "") << "local y 0";
	EXPECT_EQ(area->ref_at(r.x + 2, r.y + 1), "known");
	EXPECT_EQ(area->ref_at(r.x + w("Here") + 5, r.y + 1), "") << "plain text";
	EXPECT_EQ(area->ref_at(r.x - 1, r.y + 1), "");
	EXPECT_EQ(area->ref_at(r.x + 2, r.y + static_cast<int>(r.h)), "");
}

TEST_F(text_area, a_page_past_the_16_bit_range_keeps_its_positions_and_links)
{
	// The credits or a long race page: item positions beyond 32,767 px.
	std::string markup;
	const int lines = 40000 / row + 10;
	for(int i = 0; i < lines; ++i) {
		markup += "line\n";
	}
	markup += "<ref>dst='known' text='last'</ref>";
	lay_out(markup);
	ASSERT_GT(area->contents_height(), 40000);
	const help_text_area::item& last = area->items().back();
	EXPECT_EQ(last.ref_to, "known");
	EXPECT_GT(last.r.y, 40000);
	int y = -1;
	for(const help_text_area::item& it : area->items()) {
		ASSERT_GT(it.r.y, y) << "every line below the one before";
		y = it.r.y;
	}
	// Scrolled to the end, the link is hit where it shows, and the top line is not.
	area->set_position(area->get_max_position());
	const int shown_y = last.r.y - static_cast<int>(area->get_position());
	ASSERT_GT(shown_y, 0);
	const SDL_Rect r = area->location();
	EXPECT_EQ(area->ref_at(r.x + 2, r.y + shown_y + 1), "known");
	area->set_position(0);
	EXPECT_EQ(area->ref_at(r.x + 2, r.y + shown_y + 1), "");
}

TEST_F(text_area, a_topic_of_a_hundred_thousand_lines_lays_out_without_deep_calls)
{
	std::string markup;
	markup.reserve(300000);
	for(int i = 0; i < 100000; ++i) {
		markup += "x\n";
	}
	lay_out(markup);
	EXPECT_EQ(area->items().size(), 100000u);
	EXPECT_EQ(area->items().back().r.y, 99999 * row);
}

TEST_F(text_area, draws_the_visible_items_and_boxes_images)
{
	lay_out("<img>src='help/test-image.png'</img>");
	area->set_dirty(true);
	events::raise_draw_event();
	const SDL_Rect r = area->location();
	EXPECT_EQ(at(r.x, r.y), 0x000000u) << "the frame";
	EXPECT_EQ(at(r.x + 1, r.y + 1), 0x000000u);
	EXPECT_EQ(at(r.x + 2 + 20, r.y + 2 + 15), 0x3C8C5Au) << "the picture inside it";
}

} // namespace
