/*
 * Pins how terrain text becomes two packed layers, a base and an overlay, and how codes, lists,
 * match patterns and whole map bodies are built from those layers. The groups climb from one layer
 * to one cell to a full map, so a packing fault tends to show in the first group and again in
 * later ones. Bad cells are reported through a shared problem record, which a test empties with
 * take_data_problems before and after it looks; malformed map bodies throw t::error instead.
 */
#include "map/terrain_translation.hpp"

#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace t = t_translation;

namespace {

using korvane::test::take_data_problems;

TEST(terrain_translation, layers_pack_first_byte_highest)
{
	// Characters fill the 32 bits from the top and unused low bytes stay zero: 'G' is 0x47 and 'g'
	// is 0x67, so "Gg" gives 0x47670000.
	EXPECT_EQ(t::string_to_layer_("Gg"), 0x47670000u);
	EXPECT_EQ(t::string_to_layer_("Cud"), 0x43756400u);
	EXPECT_EQ(t::string_to_layer_("Efm*"), 0x45666D2Au);
	EXPECT_EQ(t::string_to_layer_(""), t::EMPTY_LAYER);
	EXPECT_EQ(t::string_to_layer_("*"), t::WILDCARD_LAYER);
	// Bytes above 0x7F must be packed as unsigned. A sign-extended 0xA9 shifted into the second
	// byte would also set the top byte to 0xFF and lose the 0xC3.
	EXPECT_EQ(t::string_to_layer_("\xC3\xA9"), 0xC3A90000u);
	EXPECT_THROW(t::string_to_layer_("Ggggg"), tkvl_exception);
	try {
		// EXPECT_THROW discards the exception, so the call is repeated to read both messages: the
		// user's names the offending text, the developer's the failed condition.
		t::string_to_layer_("Ggggg");
	} catch(const tkvl_exception& e) {
		EXPECT_NE(e.user_message.str().find("Ggggg"), std::string::npos);
		EXPECT_NE(e.dev_message.find("str.size() <= 4"), std::string::npos);
	}
}

TEST(terrain_translation, named_codes_are_their_texts)
{
	EXPECT_EQ(t::read_terrain_code("_off^_usr"), t::OFF_MAP_CODE);
	EXPECT_EQ(t::read_terrain_code("_s"), t::VOID_CODE);
	EXPECT_EQ(t::read_terrain_code("_f"), t::FOG_CODE);
	EXPECT_EQ(t::read_terrain_code("Gg^Ff"), t::FOREST_CODE);
	EXPECT_EQ(t::read_terrain_code("Uu^Vu"), t::CAVE_VILLAGE_CODE);
	EXPECT_EQ(t::read_terrain_code("Kud"), t::CAVE_KEEP_CODE);
	EXPECT_EQ(t::terrain_code("Gg", "Ff"), t::FOREST_CODE);
	EXPECT_EQ(t::terrain_code("Gg"), t::GRASS_CODE);
	EXPECT_EQ(t::terrain_code("Gg", t::WILDCARD_LAYER).overlay, t::WILDCARD_LAYER);
	// The default code has base 0, not EMPTY_LAYER. That keeps it apart from a cell such as "^Vh",
	// whose missing base does become EMPTY_LAYER.
	EXPECT_EQ(t::terrain_code(), t::terrain_code(0, t::EMPTY_LAYER));
}

TEST(terrain_translation, order_is_base_then_overlay)
{
	EXPECT_LT(t::GRASS_CODE, t::HILL_CODE);
	EXPECT_LT(t::FOREST_CODE, t::GRASS_CODE); // an overlay sorts before "no overlay" (all ones)
	EXPECT_LT(t::terrain_code(), t::GRASS_CODE);
	EXPECT_NE(t::GRASS_CODE, t::FOREST_CODE);
}

TEST(terrain_translation, cell_texts)
{
	// The filler is the overlay given to a cell without a caret; "Gg^" still reads as plain grass.
	// Outer blanks are trimmed, but just one space is taken after a start number: in "2  Gg" the
	// second space stays as the byte 0x20, giving the base 0x20476700.
	struct
	{
		const char* text;
		t::t_layer filler;
		t::terrain_code expect;
		// Start number expected after the call, -1 for none. "3 Ggggg" still yields 3, so the
		// number is kept even when the terrain behind it is refused.
		int start;
		bool problem;
	} cases[] = {
		{"Gg^Efm", t::EMPTY_LAYER, {0x47670000, 0x45666D00}, -1, false},
		{"Gg^", t::EMPTY_LAYER, t::GRASS_CODE, -1, false},
		{"^Vh", t::EMPTY_LAYER, {t::EMPTY_LAYER, 0x56680000}, -1, false},
		{"  Hh\t", t::EMPTY_LAYER, t::HILL_CODE, -1, false},
		{"", t::EMPTY_LAYER, t::terrain_code(), -1, false},
		{" \t ", t::EMPTY_LAYER, t::terrain_code(), -1, false},
		{"2 Gg", t::EMPTY_LAYER, t::GRASS_CODE, 2, false},
		{"2  Gg", t::EMPTY_LAYER, {0x20476700, t::EMPTY_LAYER}, 2, false},
		{"x Gg", t::EMPTY_LAYER, t::VOID_CODE, -1, true},
		{"Ggggg", t::EMPTY_LAYER, t::VOID_CODE, -1, true},
		{"Gg^Ffffff", t::EMPTY_LAYER, t::VOID_CODE, -1, true},
		{"Ggggg^Ff", t::EMPTY_LAYER, t::VOID_CODE, -1, true},
		{"3 Ggggg", t::EMPTY_LAYER, t::VOID_CODE, 3, true},
		{"Gg", t::WILDCARD_LAYER, {0x47670000, t::WILDCARD_LAYER}, -1, false},
		{"*", t::WILDCARD_LAYER, t::STAR_CODE, -1, false},
		{"!", t::WILDCARD_LAYER, t::NOT_CODE, -1, false},
		{"Gg^Ff", t::WILDCARD_LAYER, t::FOREST_CODE, -1, false},
	};
	// Drops problems left by earlier tests, which would otherwise be charged to the first case.
	take_data_problems();
	for(const auto& c : cases) {
		int start = -1;
		EXPECT_EQ(t::string_to_code_(c.text, start, c.filler), c.expect) << '"' << c.text << '"';
		EXPECT_EQ(start, c.start) << '"' << c.text << '"';
		const std::string problems = take_data_problems();
		if(c.problem) {
			// Whole-string equality also proves that a bad cell is reported once, with its full
			// text including the start number. The caller gets VOID_CODE, not the exception that
			// string_to_layer_ throws for five characters.
			EXPECT_EQ(problems, std::string("Invalid terrain found probably an 1.2 terrain format, terrain = ") +
									c.text + "\n");
		} else {
			EXPECT_EQ(problems, "") << '"' << c.text << '"';
		}
	}
}

TEST(terrain_translation, codes_write_back)
{
	for(const char* text : {"Gg", "Gg^Efm", "_off^_usr", "Cud", "Xu^Abcd", "^Vh", "*^*"}) {
		EXPECT_EQ(t::write_terrain_code(t::read_terrain_code(text)), text);
	}
	// A start number is written before the code with one space; 0 stands for no number.
	EXPECT_EQ(t::code_to_string_(t::GRASS_CODE, 3), "3 Gg");
	EXPECT_EQ(t::code_to_string_(t::GRASS_CODE, 0), "Gg");
	EXPECT_EQ(t::write_terrain_code(t::terrain_code()), "");
}

TEST(terrain_translation, lists)
{
	// An empty item between or before commas is a default code, while a trailing comma adds
	// nothing: "Gg,,Hh" has three items, "Gg," one and ",Gg" two.
	const t::terrain_list three = t::read_list("Gg,,Hh");
	ASSERT_EQ(three.size(), 3u);
	EXPECT_EQ(three[0], t::GRASS_CODE);
	EXPECT_EQ(three[1], t::terrain_code());
	EXPECT_EQ(three[2], t::HILL_CODE);
	EXPECT_EQ(t::read_list("Gg,").size(), 1u);
	const t::terrain_list lead = t::read_list(",Gg");
	ASSERT_EQ(lead.size(), 2u);
	EXPECT_EQ(lead[0], t::terrain_code());
	EXPECT_TRUE(t::read_list("").empty());
	EXPECT_EQ(t::read_list(" Gg , Gg^Ff ,Hh"), (t::terrain_list{t::GRASS_CODE, t::FOREST_CODE, t::HILL_CODE}));
	EXPECT_EQ(t::write_list({t::GRASS_CODE, t::FOREST_CODE}), "Gg, Gg^Ff");
	EXPECT_EQ(t::write_list({}), "");
}

TEST(terrain_translation, wildcard_masks)
{
	// A mask keeps the bytes before the first '*' of each layer and clears the rest. Here the base
	// has none to keep, while the overlay holds no '*' and stays fully compared.
	EXPECT_EQ(t::wildcard_mask(t::read_terrain_code("*")), t::terrain_code(0, 0xFFFFFFFF));
	EXPECT_EQ(t::wildcard_mask(t::read_terrain_code("G*")), t::terrain_code(0xFF000000, 0xFFFFFFFF));
	// The 'x' after the star is masked too, so the base mask ends after "Gg" as 0xFFFF0000.
	EXPECT_EQ(t::wildcard_mask(t::read_terrain_code("Gg*x^Vh*")), t::terrain_code(0xFFFF0000, 0xFFFF0000));
	EXPECT_EQ(t::wildcard_mask(t::read_terrain_code("Gg^Vhx*")), t::terrain_code(0xFFFFFFFF, 0xFFFFFF00));
	EXPECT_EQ(t::wildcard_mask(t::GRASS_CODE), t::terrain_code(0xFFFFFFFF, 0xFFFFFFFF));
	EXPECT_TRUE(t::contains_wildcard(t::read_terrain_code("G*")));
	EXPECT_TRUE(t::contains_wildcard(t::read_terrain_code("Gg^*")));
	EXPECT_FALSE(t::contains_wildcard(t::GRASS_CODE));
	EXPECT_TRUE(t::contains_wildcard(t::read_list("Gg,Hh,H*")));
	EXPECT_FALSE(t::contains_wildcard(t::read_list("Gg,Hh")));
}

TEST(terrain_translation, matching_table)
{
	// The first matching item decides, and each "!" flips what a match means. With no match the
	// answer is the opposite of the current meaning: for Hh against "Gg,!,Gs", Gg misses, "!"
	// turns matches into refusals, Gs misses, so the result is true. An overlay counts unless the
	// pattern has a wildcard there, but a lone "*" accepts Hh^Vh as well.
	struct
	{
		const char* code;
		const char* pattern;
		bool match;
	} cases[] = {
		{"Gg", "Gg,Gs", true},
		{"Gs", "Gg,Gs", true},
		{"Hh", "Gg,Gs", false},
		{"Hh", "!,Gg,Gs", true},
		{"Gg", "!,Gg,Gs", false},
		{"Hh", "!,Gg", true},
		{"Gg", "!,Gg", false},
		{"Gs", "Gg,!,Gs", false},
		{"Gg", "Gg,!,Gs", true},
		{"Hh", "Gg,!,Gs", true},
		{"Gs", "G*", true},
		{"Gg^Ff", "G*", false},
		{"Gg^Ff", "G*^*", true},
		{"Gs", "G*^*", true},
		{"Hh", "G*^*", false},
		{"Gg^Ff", "Gg^F*", true},
		{"Gg", "Gg^F*", false},
		{"Hh^Vh", "*", true},
		{"Hh", "!,*", false},
		{"Hh", "Hh,*", true},
		{"Hh", "Gg,*", true},
		{"Hh", "!,Gg,*", false},
		{"Hh", "", false},
		{"Hh", "Gg^*,Hh", true},
	};
	for(const auto& c : cases) {
		const t::terrain_code code = t::read_terrain_code(c.code);
		const t::terrain_match pattern(c.pattern);
		EXPECT_EQ(t::terrain_matches(code, pattern), c.match) << c.code << " against " << c.pattern;
		// The prepared terrain_match and the plain list must give the same answer for every row.
		EXPECT_EQ(t::terrain_matches_list(code, t::read_list(c.pattern)), c.match) << c.code << " against "
																					 << c.pattern;
	}
	// A default pattern matches nothing, like the empty text in the table.
	EXPECT_FALSE(t::terrain_matches(t::GRASS_CODE, t::terrain_match()));
	EXPECT_TRUE(t::terrain_matches(t::GRASS_CODE, t::terrain_match(t::GRASS_CODE)));
	EXPECT_TRUE(t::terrain_matches(t::FOREST_CODE, t::read_terrain_code("G*^F*")));
	EXPECT_FALSE(t::terrain_matches(t::HILL_CODE, t::GRASS_CODE));
	// The graphics rules' filler: a bare base means that base under any overlay.
	EXPECT_TRUE(t::terrain_matches(t::FOREST_CODE, t::terrain_match("Gg", t::WILDCARD_LAYER)));
	EXPECT_FALSE(t::terrain_matches(t::FOREST_CODE, t::terrain_match("Gg")));
}

TEST(terrain_translation, game_map_body)
{
	t::starting_positions pos;
	// Leading line breaks are skipped, "\r\n" ends a row like "\n", and trailing ones add no row.
	// The map is indexed column first, so three cells by two rows give three columns of two.
	const t::terrain_map m = t::read_game_map("\r\n\nGg, 1 Hh, Gg^Ff\r\nWw, Ww, 2 Mm\n\n", pos);
	ASSERT_EQ(m.size(), 3u);
	for(const auto& column : m) {
		EXPECT_EQ(column.size(), 2u);
	}
	EXPECT_EQ(m[0][0], t::GRASS_CODE);
	EXPECT_EQ(m[1][0], t::HILL_CODE);
	EXPECT_EQ(m[2][0], t::FOREST_CODE);
	EXPECT_EQ(m[2][1], t::MOUNTAIN_CODE);
	ASSERT_EQ(pos.size(), 2u);
	// Positions are keyed by start number and hold zero-based cells: "1 Hh" is the second cell of
	// the first row, hence (1, 0).
	EXPECT_EQ(pos[1].x, 1);
	EXPECT_EQ(pos[1].y, 0);
	EXPECT_EQ(pos[2].x, 2);
	EXPECT_EQ(pos[2].y, 1);

	// A redefined position: the later cell wins.
	pos.clear();
	t::read_game_map("1 Gg, 1 Gg\n", pos);
	EXPECT_EQ(pos[1].x, 1);

	// At most one character is left in these bodies after the leading line breaks, which gives an
	// empty map and no error.
	for(const char* empty : {"", "G", "\n\n\r\n", "\nG"}) {
		pos.clear();
		EXPECT_TRUE(t::read_game_map(empty, pos).empty()) << '"' << empty << '"';
	}
}

TEST(terrain_translation, game_map_body_errors)
{
	// Rows that are too short or too long both fail, and so does text ending on a comma, even "Gg,
	// Gg," with its single row.
	for(const char* bad : {"Gg, Gg\nGg\n", "Gg\nGg, Gg\n", "Gg, Gg,", "Gg, Gg\nGg, Gg,", "Gg, Gg\nGg,"}) {
		t::starting_positions pos;
		try {
			t::read_game_map(bad, pos);
			ADD_FAILURE() << "no error for \"" << bad << '"';
		} catch(const t::error& e) {
			EXPECT_EQ(e.message, "Map not a rectangle.");
		}
	}
}

TEST(terrain_translation, game_maps_larger_than_a_board_are_refused_before_they_grow)
{
	const auto repeated = [](const std::string& piece, std::size_t n) {
		std::string text;
		text.reserve(piece.size() * n);
		for(std::size_t i = 0; i < n; ++i) {
			text += piece;
		}
		return text;
	};
	// The border adds one cell on each side, so the limit is 1002 each way; 1002 repeats plus the
	// closing "Gg" make 1003 cells, one too many.
	const struct
	{
		const char* what;
		std::string body;
		const char* message;
	} cases[] = {
		// A row of two million cells after a first row of one: 6 MB of text
		// that would take a column vector for each of its cells.
		{"a long row after a short first one", "Gg\n" + repeated("Gg,", 2000000) + "Gg\n", "Map not a rectangle."},
		{"a first row longer than a board and its border", repeated("Gg, ", 1002) + "Gg\n",
			"Map is larger than 1000x1000"},
		{"more rows than a board and its border", repeated("Gg\n", 3000000), "Map is larger than 1000x1000"},
		{"as many cells in empty ones", repeated(",", 2000000) + "\n", "Map is larger than 1000x1000"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		t::starting_positions pos;
		try {
			t::read_game_map(c.body, pos);
			ADD_FAILURE() << "no error";
		} catch(const t::error& e) {
			EXPECT_EQ(e.message, c.message);
		}
		// Refused before anything grew: far less than the text itself.
		const long grown = korvane::test::peak_growth_kib([&] {
			t::starting_positions p;
			t::read_game_map(c.body, p);
		});
		// At 24 bytes per vector object, usual on 64-bit platforms, two million columns would need
		// about 46,900 KiB before holding any cell, well past this bound.
		EXPECT_LT(grown, 16384) << "KiB";
	}

	// The largest board with its border still reads.
	const std::string row = repeated("Gg, ", 1001) + "Gg\n";
	t::starting_positions pos;
	// 1001 repeats and the closing cell make 1002, taken 1002 times: exactly at the limit in both
	// directions.
	const t::terrain_map largest = t::read_game_map(repeated(row, 1002), pos);
	ASSERT_EQ(largest.size(), 1002u);
	EXPECT_EQ(largest[1001].size(), 1002u);
	take_data_problems();
}

TEST(terrain_translation, game_map_writing)
{
	t::terrain_map m(2, std::vector<t::terrain_code>(1, t::GRASS_CODE));
	t::starting_positions pos{{1, {0, 0}}};
	// Each cell is padded to 12 characters, start number included, then joined with ", ".
	EXPECT_EQ(t::write_game_map(m, pos), "1 Gg        , Gg          \n");
	EXPECT_EQ(t::write_game_map({}, pos), "");

	// Round trip, start numbers included; a cell with two numbers writes the lower one.
	const std::string body = "Gg          , 1 Hh        , Gg^Ff       \n"
							 "Ww          , Ww          , 2 Xu^Abcd   \n";
	t::starting_positions read_pos;
	const t::terrain_map read = t::read_game_map(body, read_pos);
	EXPECT_EQ(t::write_game_map(read, read_pos), body);
	// Starts 2 and 3 now share a cell. The text must not change, because the lower number is the
	// one written.
	read_pos[3] = read_pos[2];
	EXPECT_EQ(t::write_game_map(read, read_pos), body);
}

TEST(terrain_translation, builder_map)
{
	// Unlike a game map this one is indexed row first, and its rows may differ in length. A number
	// goes into the overlay, other text gives only its first character to the top base byte, and
	// the blank line adds no row.
	const t::terrain_map m = t::read_builder_map("\n., 1\n*,  ,Gg\n\n 12 ");
	ASSERT_EQ(m.size(), 3u);
	ASSERT_EQ(m[0].size(), 2u);
	EXPECT_EQ(m[0][0], t::terrain_code('.' << 24, 0));
	EXPECT_EQ(m[0][1], t::terrain_code(0, 1));
	ASSERT_EQ(m[1].size(), 3u);
	EXPECT_EQ(m[1][0], t::terrain_code(static_cast<t::t_layer>('*') << 24, 0));
	// A blank cell is the default code with an EMPTY_LAYER overlay, while a cell with a character
	// has overlay 0.
	EXPECT_EQ(m[1][1], t::terrain_code());
	EXPECT_EQ(m[1][2], t::terrain_code(static_cast<t::t_layer>('G') << 24, 0));
	EXPECT_EQ(m[2][0], t::terrain_code(0, 12));
	// One character after the leading line break is too little for a map, as with read_game_map.
	EXPECT_TRUE(t::read_builder_map("\n1").empty());
}

} // namespace
