/*
 * Drives gamemap with text maps read against a small terrain set: parsing and its errors, writing
 * back, villages and starting positions, the guess for hexes outside the map, weighted frequencies
 * and overlays. Text cells count from the border, so with border_size 1 text cell (1,1) is board
 * hex (0,0). Some tests ask a question first to fill a cached answer, then change the map and ask
 * again, so the order of their calls matters. The tests share only constant data: the terrain
 * config, parsed once, and the two header texts.
 */
#include "map/map.hpp"

#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "serialization/parser.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace t = t_translation;

namespace {

using loc = gamemap::location;

const char* terrain_kvl = R"([terrain]
    id=grassland
    string=Gg
[/terrain]
[terrain]
    id=hills
    string=Hh
[/terrain]
[terrain]
    id=mountains
    string=Mm
[/terrain]
[terrain]
    id=water
    string=Ww
[/terrain]
[terrain]
    id=village
    string=Gg^Vh
    aliasof=Gg
    gives_income=yes
[/terrain]
[terrain]
    id=castle
    string=Ch
    recruit_onto=yes
[/terrain]
[terrain]
    id=keep
    string=Kh
    recruit_onto=yes
    recruit_from=yes
[/terrain]
[terrain]
    id=void
    string=_s
[/terrain]
[terrain]
    id=fog
    string=_f
[/terrain]
)";

const config& game_config()
{
	static const config cfg = [] {
		config c;
		read_kvl_string(c, terrain_kvl);
		return c;
	}();
	return cfg;
}

// The blank line ends the header. A map needs border 1 and a mask border 0, as other pairs are
// refused.
const std::string map_header = "border_size=1\nusage=map\n\n";
const std::string mask_header = "border_size=0\nusage=mask\n\n";

gamemap make(const std::string& text) { return gamemap(game_config(), text); }

// Parses the text just for its error. An exception of another kind passes through and fails the
// test, which keeps broken header rules apart from format errors.
std::string tkvl_user_message(const std::string& text)
{
	try {
		make(text);
	} catch(const tkvl_exception& e) {
		return e.user_message.str();
	}
	return "(no tkvl_exception)";
}

std::string format_message(const std::string& text)
{
	try {
		make(text);
	} catch(const gamemap::incorrect_format_exception& e) {
		return e.message;
	}
	return "(no incorrect_format_exception)";
}

TEST(gamemap, sizes_and_the_border_ring)
{
	// Three by four cells less a ring of one leave a 1 by 2 board. With the second argument
	// on_board takes in the ring, here x from -1 to 1 and y from -1 to 2.
	const gamemap m = make(map_header + "Gg, Gg, Gg\nGg, Hh, Gg\nGg, Mm, Gg\nGg, Gg, Gg\n");
	EXPECT_EQ(m.width(), 1);
	EXPECT_EQ(m.height(), 2);
	EXPECT_EQ(m.full_width(), 3);
	EXPECT_EQ(m.full_height(), 4);
	EXPECT_EQ(m.border_size(), 1);
	EXPECT_EQ(m.usage(), gamemap::usage_map);
	EXPECT_EQ(m.get_terrain(loc(0, 0)), t::HILL_CODE);
	EXPECT_EQ(m.get_terrain(loc(0, 1)), t::MOUNTAIN_CODE);
	EXPECT_TRUE(m.on_board(loc(0, 1)));
	EXPECT_FALSE(m.on_board(loc(-1, -1)));
	EXPECT_TRUE(m.on_board(loc(-1, -1), true));
	EXPECT_TRUE(m.on_board(loc(1, 2), true));
	EXPECT_FALSE(m.on_board(loc(2, 2), true));
	EXPECT_FALSE(m.on_board(loc(0, 2)));

	// Two by two cells are nothing but border, which is legal and gives width 0. The carriage
	// returns must not end up in the codes.
	const gamemap crlf = make("border_size=1\r\nusage=map\r\n\r\nGg, Gg\r\nGg, Gg\r\n");
	EXPECT_EQ(crlf.width(), 0);
	EXPECT_EQ(crlf.full_width(), 2);

	const gamemap empty = make("");
	EXPECT_EQ(empty.width(), 0);
	EXPECT_EQ(empty.height(), 0);
	EXPECT_FALSE(empty.on_board(loc(0, 0), true));
	EXPECT_EQ(make(map_header).full_width(), 0);
}

TEST(gamemap, header_errors)
{
	EXPECT_EQ(tkvl_user_message("border_size=0\nusage=map\n\nGg, Gg\n"),
		"'border_size' should be '1' when 'usage = map'");
	// A missing border_size fails the same check as a wrong one.
	EXPECT_EQ(tkvl_user_message("usage=map\n\nGg, Gg\n"), "'border_size' should be '1' when 'usage = map'");
	EXPECT_EQ(tkvl_user_message("border_size=1\nusage=mask\n\nGg, Gg\n"),
		"'border_size' should be '0' when 'usage = mask'");
	EXPECT_EQ(tkvl_user_message("Gg, Gg\nGg, Gg\n"), "A map without a header is not supported");
	// Header keys need lines of their own; on one shared line they do not count as a header.
	EXPECT_EQ(tkvl_user_message("usage=map, border_size=1\n\nGg\n"), "A map without a header is not supported");
	EXPECT_EQ(format_message("border_size=1\n\nGg, Gg\n"), "Map has a header but no usage");
	EXPECT_EQ(format_message("border_size=1\nusage=maps\n\nGg, Gg\n"), "Map has a header but an unknown usage:maps");
	// The first check of this test already requires the exception for the same text, so this block
	// only has to look at the developer message.
	try {
		make("border_size=0\nusage=map\n\nGg, Gg\n");
	} catch(const tkvl_exception& e) {
		EXPECT_NE(e.dev_message.find("border_size_ == 1"), std::string::npos) << e.dev_message;
	}
}

TEST(gamemap, body_errors)
{
	const std::string illegal_start = "Illegal starting position found in map. The scenario cannot be loaded.";
	// Slots in the text run from 1 to 9, so 0 and 10 are both refused.
	EXPECT_EQ(format_message(map_header + "Gg, 0 Gg\nGg, Gg\n"), illegal_start);
	EXPECT_EQ(format_message(map_header + "Gg, 10 Gg\nGg, Gg\n"), illegal_start);
	EXPECT_EQ(format_message(map_header + "Gg, Qq\nGg, Gg\n"),
		"Illegal character found in map. The scenario cannot be loaded.");
	EXPECT_EQ(format_message(map_header + "Gg, Gg, Gg\nGg, Gg\n"), "Map not a rectangle.");
	// A comma after the last cell breaks the rectangle, even at the end of the text.
	EXPECT_EQ(format_message(map_header + "Gg, Gg, Gg\nGg, Gg, Gg,"), "Map not a rectangle.");
	// These two texts are proper rectangles, but one is a single cell wide and the other a single
	// cell high, less than the two that a border of 1 takes up.
	EXPECT_EQ(format_message(map_header + "Gg\nGg\nGg\n"), "Map is smaller than its border.");
	EXPECT_EQ(format_message(map_header + "Gg, Gg, Gg\n"), "Map is smaller than its border.");
	// A code of more than four bytes reads as the void terrain, which this set declares.
	EXPECT_EQ(make(map_header + "Gg, Ggggg\nGg, Gg\n").get_terrain(loc(0, -1)), t::VOID_CODE);
	// With a notice for the event engine to show.
	EXPECT_NE(korvane::test::take_data_problems().find("Ggggg"), std::string::npos);
}

TEST(gamemap, failed_read_leaves_the_map_as_it_was)
{
	gamemap m = make(map_header + "Gg, Gg, Gg\nGg, 1 Gg^Vh, Gg\nGg, Gg, Gg\n");
	// One failure comes from the body, the other from the header check. Both must leave size,
	// villages and slots alone, so read may not replace them before the new text has passed.
	EXPECT_THROW(m.read(map_header + "Gg, Gg\nGg\n"), gamemap::incorrect_format_exception);
	EXPECT_THROW(m.read("usage=map\n\nGg, Gg\n"), tkvl_exception);
	EXPECT_EQ(m.width(), 1);
	EXPECT_EQ(m.villages().size(), 1u);
	EXPECT_EQ(m.starting_position(1), loc(0, 0));
}

TEST(gamemap, read_replaces_everything_of_the_previous_map)
{
	gamemap m = make(map_header + "Gg, Gg, Gg, Gg\nGg, 1 Gg^Vh, Hh, Gg\nGg, Gg^Vh, 2 Hh, Gg\nGg, Gg, Gg, Gg\n");
	EXPECT_EQ(m.villages().size(), 2u);
	// Asking here fills the frequency table, so one that read failed to drop would still list Hh
	// below.
	EXPECT_EQ(m.get_weighted_terrain_frequencies().count(t::HILL_CODE), 1u);

	m.read(mask_header + "Hh, Hh\nHh, Hh\n");
	// Hex (-1,0) lies off this mask, so its terrain is guessed from (0,0) and (0,1). If the next
	// read kept that answer, the later check for Mm at the same hex would still see Hh.
	EXPECT_EQ(m.get_terrain(loc(-1, 0)), t::HILL_CODE);

	m.read(mask_header + "Mm, Mm\nMm, Ww\n");
	EXPECT_EQ(m.width(), 2);
	EXPECT_EQ(m.height(), 2);
	EXPECT_EQ(m.usage(), gamemap::usage_mask);
	EXPECT_TRUE(m.villages().empty());
	EXPECT_EQ(m.starting_position(1), loc::null_location);
	EXPECT_EQ(m.starting_position(2), loc::null_location);
	const auto& freq = m.get_weighted_terrain_frequencies();
	EXPECT_EQ(freq.count(t::HILL_CODE), 0u);
	EXPECT_EQ(freq.count(t::MOUNTAIN_CODE), 1u);
	EXPECT_EQ(m.get_terrain(loc(-1, 0)), t::MOUNTAIN_CODE);

	m.read("");
	EXPECT_EQ(m.width(), 0);
	EXPECT_EQ(m.full_width(), 0);
	EXPECT_EQ(m.full_height(), 0);
	EXPECT_TRUE(m.get_weighted_terrain_frequencies().empty());
	EXPECT_EQ(m.get_terrain(loc(-1, 0)), t::terrain_code());
}

TEST(gamemap, starting_positions)
{
	// Slot 1 stands in the border ring, at text cell (3,2), and is still accepted and counted.
	gamemap m = make(map_header + "Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg\nGg, Gg, Gg, 1 Gg\nGg, Gg, Gg, Gg\n");
	EXPECT_EQ(m.starting_position(1), loc(2, 1));
	EXPECT_EQ(m.starting_position(0), loc::null_location);
	EXPECT_EQ(m.starting_position(-1), loc::null_location);
	EXPECT_EQ(m.starting_position(10), loc::null_location);
	// The result is the slot number less one, and -1 when no slot holds the hex.
	EXPECT_EQ(m.is_starting_position(loc(2, 1)), 0);
	EXPECT_EQ(m.num_valid_starting_positions(), 1);

	const loc l(0, 0);
	m.set_starting_position(2, l);
	EXPECT_EQ(m.is_starting_position(l), 1);
	m.set_starting_position(4, loc(1, 1));
	// Slots 1, 2 and 4 are set, yet the answer is 2: the count stops at the first empty slot, here
	// 3.
	EXPECT_EQ(m.num_valid_starting_positions(), 2);
	// The hex is not checked against the board: (9,9) lies far outside and still fills its slot.
	for(int n = 1; n <= 9; ++n) {
		m.set_starting_position(n, loc(n, n));
	}
	EXPECT_EQ(m.num_valid_starting_positions(), 9);
	m.set_starting_position(10, loc(1, 1));
	m.set_starting_position(-1, loc(1, 1));
	EXPECT_EQ(m.starting_position(10), loc::null_location);

	// Slot 0 is not searched.
	m.set_starting_position(0, loc(7, 7));
	// The loop gave (7,7) to slot 7, hence 6.
	EXPECT_EQ(m.is_starting_position(loc(7, 7)), 6);
	EXPECT_EQ(m.is_starting_position(loc(8, 0)), -1);
}

TEST(gamemap, write_round_trip)
{
	// Written cells are padded to twelve characters, so the text must have just this form to come
	// back unchanged.
	const std::string text = "border_size=1\nusage=map\n\n"
							 "Gg          , Gg          , Gg          , Gg          \n"
							 "Gg          , 1 Kh        , Gg^Vh       , Gg          \n"
							 "Gg          , Ch          , 2 Hh        , Gg          \n"
							 "Gg          , Gg          , Gg          , Gg          \n";
	gamemap m = make(text);
	EXPECT_EQ(m.write(), text);

	// A slot off the board proper is not written.
	m.set_starting_position(3, loc(-1, 0));
	m.set_starting_position(4, loc(5, 5));
	EXPECT_EQ(m.write(), text);

	// Without a border, text and board cells coincide, so the slot in text cell (1,0) is at hex
	// (1,0).
	const gamemap mask = make("border_size=0\nusage=mask\n\nGg, 1 Hh\n_f, Mm\n");
	const gamemap back = make(mask.write());
	EXPECT_EQ(back.usage(), gamemap::usage_mask);
	EXPECT_EQ(back.starting_position(1), mask.starting_position(1));
	EXPECT_EQ(back.starting_position(1), loc(1, 0));
	EXPECT_EQ(back.write(), mask.write());
	EXPECT_EQ(make(make("").write()).width(), 0);
}

TEST(gamemap, villages_follow_set_terrain)
{
	gamemap m = make(map_header + "Gg, Gg, Gg, Gg\nGg, Gg^Vh, Gg, Gg\nGg, Gg, Gg^Vh, Gg\nGg^Vh, Gg, Gg, Gg\n");
	// The village in the border ring is not one of the board's.
	EXPECT_EQ(m.villages(), (std::vector<loc>{loc(0, 0), loc(1, 1)}));
	EXPECT_TRUE(m.is_village(loc(0, 0)));
	// is_village goes by the terrain of the hex, also in the border, while villages() leaves the
	// border out.
	EXPECT_TRUE(m.is_village(loc(-1, 2)));

	m.set_terrain(loc(0, 0), t::GRASS_CODE);
	EXPECT_EQ(m.villages(), (std::vector<loc>{loc(1, 1)}));
	m.set_terrain(loc(1, 0), t::terrain_code("Gg", "Vh"));
	// A new village goes to the end of the list, so after a change the order no longer follows the
	// position on the board.
	EXPECT_EQ(m.villages(), (std::vector<loc>{loc(1, 1), loc(1, 0)}));
	// Setting the same code again must not list the village twice.
	m.set_terrain(loc(1, 0), t::terrain_code("Gg", "Vh"));
	EXPECT_EQ(m.villages().size(), 2u);
	m.set_terrain(loc(-1, 1), t::terrain_code("Gg", "Vh"));
	EXPECT_EQ(m.villages().size(), 2u);
	EXPECT_EQ(m.get_terrain(loc(-1, 1)), t::terrain_code("Gg", "Vh"));
	// Beyond the border ring the call changes nothing.
	m.set_terrain(loc(5, 5), t::HILL_CODE);
	EXPECT_NE(m.get_terrain(loc(5, 5)), t::HILL_CODE);
}

TEST(gamemap, terrain_beyond_the_border)
{
	// Above odd column 1 of a mask: the board neighbours are (0,0), (1,0) and (2,0).
	gamemap m = make(mask_header + "Hh, Gg^Vh, Hh, Gg\nGg, Gg, Gg, Gg\n");
	// The village at (1,0) is no candidate, so the two Hh hexes decide. Asking twice also covers
	// the cached answer.
	EXPECT_EQ(m.get_terrain(loc(1, -1)), t::HILL_CODE);
	EXPECT_EQ(m.get_terrain(loc(1, -1)), t::HILL_CODE);
	// Changing a neighbour drops the cached answer.
	m.set_terrain(loc(0, 0), t::MOUNTAIN_CODE);
	m.set_terrain(loc(2, 0), t::MOUNTAIN_CODE);
	EXPECT_EQ(m.get_terrain(loc(1, -1)), t::MOUNTAIN_CODE);

	// Only villages and keeps around: nothing qualifies.
	gamemap v = make(mask_header + "Kh, Gg^Vh, Kh\nGg, Gg, Gg\n");
	EXPECT_EQ(v.get_terrain(loc(1, -1)), t::terrain_code());
	// Ties go to the first candidate in neighbour order (south-east before south-west).
	gamemap tie = make(mask_header + "Mm, Gg^Vh, Hh\nGg, Gg, Gg\n");
	EXPECT_EQ(tie.get_terrain(loc(1, -1)), t::HILL_CODE);
	// Far away there is nothing to extend.
	EXPECT_EQ(tie.get_terrain(loc(50, 50)), t::terrain_code());
}

TEST(gamemap, terrain_lookups)
{
	const gamemap m = make(map_header + "Gg, Gg\nGg, Gg\n");
	EXPECT_TRUE(m.get_terrain_info(t::terrain_code("Gg", "Vh")).is_village());
	EXPECT_TRUE(m.get_terrain_info(t::KEEP_CODE).is_keep());
	EXPECT_EQ(m.get_terrain_info(t::GRASS_CODE).id(), "grassland");
	// An undeclared code gets the default record, the void, instead of an error.
	const terrain_type& unknown = m.get_terrain_info(t::terrain_code("Qq"));
	EXPECT_EQ(unknown.code(), t::VOID_CODE);
	EXPECT_EQ(unknown.symbol_image(), "void");

	EXPECT_EQ(m.underlying_mvt_terrain(t::terrain_code("Gg", "Vh")), t::terrain_list{t::GRASS_CODE});
	// Held by reference, so the later answer for Rr must neither move nor overwrite the one for
	// Qq.
	const t::terrain_list& q = m.underlying_def_terrain(t::terrain_code("Qq"));
	const t::terrain_list& r = m.underlying_union_terrain(t::terrain_code("Rr"));
	// An earlier answer survives later questions about other undeclared codes.
	EXPECT_EQ(q, t::terrain_list{t::terrain_code("Qq")});
	EXPECT_EQ(r, t::terrain_list{t::terrain_code("Rr")});

	EXPECT_EQ(m.terrain_codes().size(), 9u);
	config c;
	m.write_terrain(loc(0, 0), c);
	EXPECT_EQ(c["terrain"].str(), "Gg");
}

TEST(gamemap, weighted_terrain_frequencies)
{
	// 3x3 board, centre (1,1) at distance 2 from the corner: weights 100 + 200 * (2 - d).
	gamemap m = make(map_header + "Gg, Gg, Gg, Gg, Gg\nGg, Hh, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\n"
								  "Gg, Gg, Gg, Gg, Gg\n");
	// The centre weighs 500, its six neighbours 300 each, and (0,0) and (2,0) 100 each: 500 + 1800
	// + 200 = 2500. Hh holds one corner, 100, which leaves 2400 for Gg.
	const auto& freq = m.get_weighted_terrain_frequencies();
	ASSERT_EQ(freq.size(), 2u);
	EXPECT_EQ(freq.at(t::HILL_CODE), 100u);
	EXPECT_EQ(freq.at(t::GRASS_CODE), 2400u);
	// The weights follow a changed board.
	m.set_terrain(loc(1, 1), t::HILL_CODE);
	// With Hh in the centre as well, 100 + 500 = 600, and Gg loses the same 500.
	EXPECT_EQ(m.get_weighted_terrain_frequencies().at(t::HILL_CODE), 600u);
	EXPECT_EQ(m.get_weighted_terrain_frequencies().at(t::GRASS_CODE), 1900u);
}

config rules(const std::string& kvl)
{
	config c;
	read_kvl_string(c, kvl);
	return c;
}

TEST(gamemap, overlay_rules)
{
	// Six by six cells less the border leave a 4 by 4 board, with its only water at (1,1).
	const std::string board = map_header + "Gg, Gg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg, Gg\nGg, Gg, Ww, Gg, Gg, Gg\n"
										   "Gg, Gg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg, Gg\n";
	{
		// Without rules the mask's code wins; fog and void cells are transparent.
		gamemap m = make(board);
		m.overlay(make(mask_header + "Mm, _f\n_s, 1 Hh\n"), config(), 0, 0);
		EXPECT_EQ(m.get_terrain(loc(0, 0)), t::MOUNTAIN_CODE);
		EXPECT_EQ(m.get_terrain(loc(1, 0)), t::GRASS_CODE);
		EXPECT_EQ(m.get_terrain(loc(0, 1)), t::GRASS_CODE);
		EXPECT_EQ(m.get_terrain(loc(1, 1)), t::HILL_CODE);
		// The mask's slots are copied as they are, without the offset.
		EXPECT_EQ(m.starting_position(1), loc(1, 1));
	}
	{
		// Odd x offset: odd mask columns land one row lower.
		gamemap m = make(board);
		// In the mask (1,0) is the south-east neighbour of (0,0). South-east of board hex (1,0) is
		// (2,1), so the lower row keeps the shape of the mask.
		m.overlay(make(mask_header + "Mm, Hh\n"), config(), 1, 0);
		EXPECT_EQ(m.get_terrain(loc(1, 0)), t::MOUNTAIN_CODE);
		EXPECT_EQ(m.get_terrain(loc(2, 1)), t::HILL_CODE);
		EXPECT_EQ(m.get_terrain(loc(2, 0)), t::GRASS_CODE);
	}
	{
		// "old" Gg with "terrain" Hh: grass turns to hills, other targets take the mask's code.
		gamemap m = make(board);
		m.overlay(make(mask_header + "Mm, Mm, Mm\nMm, Mm, Mm\n"), rules("[rule]\nold=Gg\nterrain=Hh\n[/rule]\n"), 0, 0);
		EXPECT_EQ(m.get_terrain(loc(0, 0)), t::HILL_CODE);
		EXPECT_EQ(m.get_terrain(loc(1, 1)), t::MOUNTAIN_CODE); // was Ww
	}
	{
		// use_old keeps the target; the first passing rule decides.
		gamemap m = make(board);
		// Mm at (0,0) passes the first rule and keeps the grass. Hh at (1,0) fails it and passes
		// the second, which puts water there.
		m.overlay(make(mask_header + "Mm, Hh\n"),
			rules("[rule]\nnew=Mm\nuse_old=yes\n[/rule]\n[rule]\nnew_not=Mm\nterrain=Ww\n[/rule]\n"), 0, 0);
		EXPECT_EQ(m.get_terrain(loc(0, 0)), t::GRASS_CODE);
		EXPECT_EQ(m.get_terrain(loc(1, 0)), t::SHALLOW_WATER_CODE);
	}
	{
		// old_not: the water hex refuses the rule and takes the mask's code.
		gamemap m = make(board);
		m.overlay(make(mask_header + "Hh, Hh\nHh, Hh\n"), rules("[rule]\nold_not=Ww\nuse_old=yes\n[/rule]\n"), 0, 0);
		EXPECT_EQ(m.get_terrain(loc(0, 0)), t::GRASS_CODE);
		EXPECT_EQ(m.get_terrain(loc(1, 1)), t::HILL_CODE);
	}
	{
		// Offsets that push the mask over the edges clip it; villages follow.
		gamemap m = make(board);
		// Only mask cell (1,0) lands on the board, one row lower for the odd shift.
		m.overlay(make(mask_header + "Gg^Vh, Gg^Vh\nGg^Vh, Gg^Vh\n"), config(), -1, 2);
		// Mask column 0 lands on x = -1. Mask cell (1,0) lands on row 0 + 2 + 1 = 3, the last one,
		// and (1,1) on row 4, off the board.
		EXPECT_EQ(m.villages(), (std::vector<loc>{loc(0, 3)}));
		m.overlay(make(mask_header + "Hh, Hh\nHh, Hh\n"), config(), 3, 3);
		EXPECT_EQ(m.get_terrain(loc(3, 3)), t::HILL_CODE);
		EXPECT_EQ(m.get_terrain(loc(2, 3)), t::GRASS_CODE);
		EXPECT_EQ(m.get_terrain(loc(3, 2)), t::GRASS_CODE);
	}
}

} // namespace
