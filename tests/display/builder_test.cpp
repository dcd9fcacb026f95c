/*
 * Exercises terrain_builder from rule text to the pictures chosen for each hex. Small rule texts
 * are parsed into a config and handed to a builder over a small map; one group of tests prints the
 * rules as read, another asks for the picture list of a hex by time of day and selector. Tests
 * that need real pictures share one suite-wide image path, while rotation, token and hash checks
 * run without it. Random rule sets are compared with a naive reference, and the game's own rules
 * are checked for existing pictures, rule count and golden text of a whole map.
 */
#include "display/builder.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "map/map.hpp"
#include "media/animation_clock.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"
#include "support/scopes.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/terrain_reference.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::captured_log;
using korvane::test::filter_terrain_cfg;
using korvane::test::uniform_map;

config kvl(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

/** The source tree's pictures (data/core/images) for image::exists. */
class terrain_pictures : public ::testing::Test
{
protected:
	// Runs once before the suite's first test. The builder drops rules whose pictures cannot be
	// found, so the image path must be registered before a test builds anything.
	static void SetUpTestSuite()
	{
		game_config::data_dir = KORVANE_SOURCE_DIR;
		config cfg;
		cfg.add_child("binary_path")["path"] = std::string("data/core");
		paths_ = new binary_paths_manager(cfg);
	}
	static void TearDownTestSuite()
	{
		delete paths_;
		paths_ = nullptr;
	}
	// Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite and shared by
	// the tests between, which must not replace it.
	static binary_paths_manager* paths_;
};
binary_paths_manager* terrain_pictures::paths_ = nullptr;

// Puts "|" between entries instead of a comma, so one flag that itself holds a comma stays
// visible: the flags a, b and "a,b" print as a|b|a,b.
std::string join(const std::vector<std::string>& v)
{
	std::string s;
	for(const std::string& e : v) {
		s += (s.empty() ? "" : "|") + e;
	}
	return s;
}

/** One line per rule: precedence, origin, probability, then each hex with its pattern, flags and images. */
std::string describe(const terrain_builder::rule_set& rules)
{
	std::ostringstream out;
	// Follows the rule set's own order, so the text also pins down sorting by precedence: the
	// p-100 rule prints ahead of a p0 rule that was read before it.
	for(const auto& entry : rules) {
		const terrain_builder::building_rule& r = entry.second;
		// A rule with no fixed origin shows as @-1000,-1000 and one with no probability as %-1;
		// the expected texts rely on both defaults.
		out << "p" << r.precedence << " @" << r.location.x << "," << r.location.y << " %" << r.probability << ":";
		for(const auto& c : r.constraints) {
			out << " (" << c.first.x << "," << c.first.y << ")";
			// A hex with no pattern prints bare, as (0,0), which keeps it apart from one that
			// names the star pattern, (0,0)=*.
			if(!c.second.terrain.is_empty) {
				out << "=" << t_translation::write_list(c.second.terrain.terrain);
			}
			if(!c.second.set_flag.empty()) {
				out << " s[" << join(c.second.set_flag) << "]";
			}
			if(!c.second.no_flag.empty()) {
				out << " n[" << join(c.second.no_flag) << "]";
			}
			if(!c.second.has_flag.empty()) {
				out << " h[" << join(c.second.has_flag) << "]";
			}
			for(const terrain_builder::hex_image& img : c.second.images) {
				// W marks an image given at rule level. Its base point has already been shifted
				// for this hex, so the same image prints different numbers on different hexes.
				out << " {" << img.layer << "," << img.base_x << "," << img.base_y << (img.rule_wide ? ",W" : "");
				for(const auto& v : img.variants) {
					out << " " << v.first << "=" << v.second.image_string;
				}
				out << "}";
			}
		}
		out << "\n";
	}
	return out.str();
}

/** The rules read from @a text (and the off-map rule, which finds no picture here). */
struct read_rules
{
	explicit read_rules(const std::string& text)
		: map(filter_terrain_cfg(), uniform_map(2, 2, "Gg"))
		, builder(kvl(text), config(), map, "no-such-picture")
		, log(capture.str())
	{
	}
	// Members are initialised in declaration order, and that order matters here: capture must be
	// listening before builder reads the rules, map must exist before builder takes it, and log
	// copies the captured text last.
	captured_log capture;
	gamemap map;
	terrain_builder builder;
	std::string log;
};

// One row of the table: a label for failure messages, the body of one rule, the expected output of
// describe, and a piece of text to find in the log.
struct reading_case
{
	const char* what;
	const char* rule;
	const char* rules;
	// Looked up as a substring, so further messages around it do not fail the case.
	const char* log;
};

// The rule text is wrapped in [terrain_graphics]; "{M}" stands for a
// picture that exists.
const reading_case reading_cases[] = {
	{"set_flag a,b at rule level is one flag, in a [tile] two", "set_flag=a,b\n[tile]\nx=0\ny=0\nset_flag=a,b\n[/tile]",
		"p0 @-1000,-1000 %-1: (0,0) s[a|b|a,b]\n", ""},
	{"a lone star gives no hex", "map=\"*\"", "", ""},
	{"a star and a line break give one hex", "map=\"*\n\"", "p0 @-1000,-1000 %-1: (0,0)=*\n", ""},
	{"leading line breaks are skipped", "map=\"\n\n*,*\"", "p0 @-1000,-1000 %-1: (0,0)=* (2,0)=*\n", ""},
	{"an empty first cell starts an odd-column line", "map=\",*,*\n*\"",
		"p0 @-1000,-1000 %-1: (0,1)=* (1,0)=* (3,0)=*\n", ""},
	{"the first cell of an odd line is ignored, anchor or not", "map=\"*\n2,*\"\n[tile]\npos=2\n[/tile]",
		"p0 @-1000,-1000 %-1: (0,0)=* (1,0)=*\n", "Invalid anchor!"},
	{"an empty cell is anchor -1", "map=\"1,,2\"\n[tile]\npos=-1\ntype=Hh\n[/tile]",
		"p0 @-1000,-1000 %-1: (2,0)=Hh^*\n", ""},
	{"an anchor at every one of its places", "map=\"1,1\n,1\"\n[tile]\npos=1\ntype=Gg\n[/tile]",
		"p0 @-1000,-1000 %-1: (0,0)=Gg^* (1,0)=Gg^* (2,0)=Gg^*\n", ""},
	{"the cell 0 is no anchor", "map=\"0\n\"\n[tile]\nx=0\ny=0\n[/tile]", "p0 @-1000,-1000 %-1: (0,0)\n",
		") in builder map"},
	{"x without y fixes no origin", "x=3\nprobability=40\nprecedence=7\n[tile]\nx=0\ny=0\n[/tile]",
		"p7 @-1000,-1000 %40: (0,0)\n", ""},
	{"a fixed origin", "x=3\ny=4\n[tile]\nx=0\ny=0\n[/tile]", "p0 @3,4 %-1: (0,0)\n", ""},
	{"a [tile] at x -1 adds nothing", "[tile]\nx=-1\ny=0\n[/tile]", "", ""},
	{"loc replaces x and y", "[tile]\nx=5\nloc=1,2\n[/tile]", "p0 @-1000,-1000 %-1: (1,2)\n", ""},
	{"leading integers: trailing text ignored, long digits saturate",
		"precedence=12abc\nprobability=99999999999999999999\n[tile]\nx= 1\ny=0\n[/tile]",
		"p12 @-1000,-1000 %2147483647: (1,0)\n", ""},
	{"far coordinates are kept within a million hexes, base points saturate",
		"[tile]\nx=99999999999\ny=0\n[/tile]\n[tile]\nx=1\ny=0\n[/tile]\n[image]\nname={M}\nbase=-99999999999,5\n[/"
		"image]",
		"p0 @-1000,-1000 %-1: (1,0) {0,-2147483648,-31,W ={M}} (1000000,0) {0,-2147483648,5,W ={M}}\n", ""},
	{"a rule-wide image without base sits at the centre of every hex",
		"map=\"1,1\"\n[tile]\npos=1\n[/tile]\n[image]\nname={M}\n[/image]",
		"p0 @-1000,-1000 %-1: (0,0) {0,36,36,W ={M}} (2,0) {0,36,36,W ={M}}\n", ""},
	{"a rule-wide base is moved into each hex's frame",
		"[tile]\nx=1\ny=0\n[image]\nname={M}\nlayer=2\n[/image]\n[/tile]\n[image]\nname={M}\nbase=100,100\n[/image]",
		"p0 @-1000,-1000 %-1: (1,0) {0,46,64,W ={M}} {2,36,36 ={M}}\n", ""},
	{"a hex added twice carries the rule-wide images twice",
		"[tile]\nx=0\ny=0\n[/tile]\n[tile]\nx=0\ny=0\ntype=Mm\n[/tile]\n[image]\nname={M}\n[/image]",
		"p0 @-1000,-1000 %-1: (0,0)=Mm^* {0,36,36,W ={M}} {0,36,36,W ={M}}\n", ""},
	{"the first [variant] of a time of day wins, none replaces the default",
		"[tile]\nx=0\ny=0\n[image]\nname={M}\n[variant]\ntod=night\nname={M}:50\n[/variant]\n"
		"[variant]\ntod=night\nname=other\n[/variant]\n[variant]\nname=other\n[/variant]\n[/image]\n[/tile]",
		"p0 @-1000,-1000 %-1: (0,0) {0,36,36 ={M} night={M}:50}\n", ""},
	{"only the first frame must exist", "[tile]\nx=0\ny=0\n[image]\nname={M}:20,missing:30\n[/image]\n[/tile]",
		"p0 @-1000,-1000 %-1: (0,0) {0,36,36 ={M}:20,missing:30}\n", ""},
	{"a missing first frame drops the rule", "[tile]\nx=0\ny=0\n[image]\nname=missing,{M}\n[/image]\n[/tile]", "", ""},
	{"a missing variant drops the whole rule",
		"[tile]\nx=0\ny=0\n[image]\nname={M}\n[variant]\ntod=night\nname=missing\n[/variant]\n[/image]\n[/tile]", "",
		""},
	{"an image without a name drops the rule", "[tile]\nx=0\ny=0\n[image]\n[/image]\n[/tile]", "", ""},
	{"rotations other than six are refused, once per name", "rotations=a,b\n[tile]\nx=0\ny=0\n[/tile]", "",
		"invalid rotations\nerror engine: invalid rotations"},
	{"six rotations store six rules, each normalised, tokens replaced",
		"rotations=n,ne,se,s,sw,nw\n[tile]\nx=1\ny=0\nset_flag=f-@R0\n[/tile]\n[tile]\nx=2\ny=0\nno_flag=@R5\n[/tile]",
		"p0 @-1000,-1000 %-1: (0,1) s[f-n] (1,0) n[nw]\n"
		"p0 @-1000,-1000 %-1: (0,1) s[f-ne] (1,1) n[n]\n"
		"p0 @-1000,-1000 %-1: (0,0) s[f-se] (0,1) n[ne]\n"
		"p0 @-1000,-1000 %-1: (0,1) n[se] (1,0) s[f-s]\n"
		"p0 @-1000,-1000 %-1: (0,0) n[s] (1,0) s[f-sw]\n"
		"p0 @-1000,-1000 %-1: (0,0) n[sw] (0,1) s[f-nw]\n",
		""},
};

// Reads each row's rule together with a second, always valid one and compares the printed rule
// set. The base point numbers follow from the hex grid: a column is 54 pixels across and an odd
// column sits 36 lower, so a rule-wide base of 100,100 becomes 46,64 in the frame of hex (1,0). A
// base already saturated at -2147483648 stays there instead of wrapping round.
TEST_F(terrain_pictures, ReadsRulesAsTheTableSays)
{
	for(const reading_case& c : reading_cases) {
		std::string rule = c.rule, rules = c.rules;
		for(std::string* s : {&rule, &rules}) {
			// Searches from the start again after each replacement; this ends because the inserted
			// name does not contain the marker. The 3 is the marker's length.
			for(std::size_t at = s->find("{M}"); at != std::string::npos; at = s->find("{M}")) {
				s->replace(at, 3, "flat/meadow");
			}
		}
		// Declared ahead of r because the rules are read, and their messages captured, inside r's
		// constructor.
		const korvane::test::severity_scope warnings("engine", 2);
		const read_rules r(
			"[terrain_graphics]\n" + rule
			+ "\n[/terrain_graphics]\n"
			  "[terrain_graphics]\nprecedence=-100\n[tile]\nx=0\ny=0\ntype=Xx\n[/tile]\n[/terrain_graphics]\n");
		// The second rule shows that reading goes on after every case.
		EXPECT_EQ(describe(r.builder.rules()), "p-100 @-1000,-1000 %-1: (0,0)=Xx^*\n" + rules) << c.what;
		EXPECT_NE(r.log.find(c.log), std::string::npos) << c.what << "\n" << r.log;
	}
}

// One step turns a hex 60 degrees clockwise about (0,0). The neighbour (1,0) lies to the
// south-east, since odd columns sit half a hex lower; one step takes it south to (0,1), three take
// it to the opposite side at (-1,-1), and six bring it back.
TEST(terrain_builder_rotation, TurnsHexesAndBasePoints)
{
	struct turn
	{
		int x, y, angle, want_x, want_y;
	};
	for(const turn& t :
		{turn{1, 0, 1, 0, 1}, turn{0, -1, 1, 1, -1}, turn{1, 0, 3, -1, -1}, turn{1, 0, 6, 1, 0}, turn{2, 3, 0, 2, 3}}) {
		terrain_builder::hex_constraint c(map_location(t.x, t.y), t_translation::terrain_match());
		const terrain_builder::hex_constraint r = terrain_builder::rotate_constraint(c, t.angle);
		EXPECT_EQ(r.loc, map_location(t.want_x, t.want_y)) << t.x << "," << t.y << " by " << t.angle;
	}
	terrain_builder::hex_constraint c(map_location(0, 0), t_translation::terrain_match());
	// Base points turn about the hex centre (36,36), not about the picture's corner. The point
	// (36,108) is 72 straight below the centre; one step moves that offset to (-54,36), giving
	// (-18,72).
	c.images.emplace_back(0, 36, 108, false);
	const terrain_builder::hex_constraint r = terrain_builder::rotate_constraint(c, 1);
	EXPECT_EQ(r.images[0].base_x, -18);
	EXPECT_EQ(r.images[0].base_y, 72);
}

// The replacement "@R0x" contains the token itself, so the search has to go on behind the inserted
// text; scanning it again would never finish. The unfinished "@R" at the end matches nothing and
// stays.
TEST(terrain_builder_tokens, ReplacesLeftToRightAndRefusesAnEmptyToken)
{
	std::string s = "@R0-@R0@R";
	replace_token(s, "@R0", "@R0x");
	EXPECT_EQ(s, "@R0x-@R0x@R");
	captured_log log;
	// An empty token would match at every position, so the call leaves the string alone and logs
	// the refusal.
	replace_token(s, "", "y");
	EXPECT_EQ(s, "@R0x-@R0x@R");
	EXPECT_NE(log.str().find("empty token in replace_token"), std::string::npos);
}

// Pins exact values because they decide which hexes a rule with a probability is placed on: a
// different hash would change the look of existing maps. The arguments are x, y and the rule's
// index, and the thresholds in ProbabilitiesAgainstTheHash are taken from these results.
TEST(terrain_builder_numbers, ProbabilityHash)
{
	EXPECT_EQ(terrain_builder::probability_hash(0, 0, 0), 45u);
	EXPECT_EQ(terrain_builder::probability_hash(1, 0, 0), 57u);
	EXPECT_EQ(terrain_builder::probability_hash(0, 1, 0), 17u);
	EXPECT_EQ(terrain_builder::probability_hash(0, 0, 1), 24u);
}

/** A builder over a small map and the given rules, with the names of each hex's pictures. */
struct built
{
	built(const std::string& rules, const std::string& map_text)
		: map(filter_terrain_cfg(), map_text), builder(kvl(rules), config(), map, "no-such-picture")
	{
	}

	/** The first frames' files of one list, "-" for none. */
	std::string names(const map_location& loc, const std::string& tod, int selector)
	{
		// Selector 0 gives the background list and 1 the foreground list. A null list, as for an
		// unknown hex, becomes "-", so a test can compare it like any other result.
		const terrain_builder::imagelist* list = builder.terrain_images_at(loc, tod, selector);
		if(list == nullptr) {
			return "-";
		}
		std::string s;
		for(const animated<image::locator>& a : *list) {
			std::string file = a.get_first_frame().get_filename();
			// For "terrain/flat/road.png", 21 characters long, this takes 9 characters from
			// position 8: "flat/road". The file name must carry both the prefix and the extension.
			file = file.substr(8, file.size() - 12); // without "terrain/" and ".png"
			s += (s.empty() ? "" : " ") + file;
		}
		return s;
	}

	// Declared before builder because the builder's constructor is given this map, and members are
	// initialised in this order.
	gamemap map;
	terrain_builder builder;
};

// The keys go in as raw text, so a caller can pass several lines, or even a nested [variant] block
// through image_keys. The rule covers a single hex with a single image.
std::string one_hex_rule(const std::string& keys, const std::string& type, const std::string& image_keys)
{
	return "[terrain_graphics]\n" + keys + "\n[tile]\nx=0\ny=0\ntype=" + type + "\n[image]\n" + image_keys
		   + "\n[/image]\n[/tile]\n[/terrain_graphics]\n";
}

// A rule is placed where the hash does not exceed its probability: 45 admits the hash 45 at (0,0),
// 44 does not. With 0 all three hexes are refused, and a negative value places the rule
// everywhere, as 100 does.
TEST_F(terrain_pictures, ProbabilitiesAgainstTheHash)
{
	struct row
	{
		int probability;
		const char* at_00;
		const char* at_10;
		const char* at_01;
	};
	// r is 45 at (0,0), 57 at (1,0) and 17 at (0,1) for the first rule.
	for(const row& r : {row{45, "flat/road", "-", "flat/road"}, row{44, "-", "-", "flat/road"}, row{0, "-", "-", "-"},
			row{-5, "flat/road", "flat/road", "flat/road"}, row{100, "flat/road", "flat/road", "flat/road"}}) {
		built b(one_hex_rule("probability=" + std::to_string(r.probability), "Gg", "name=flat/road"),
			uniform_map(3, 3, "Gg"));
		EXPECT_EQ(b.names({0, 0}, "day", 0), r.at_00) << r.probability;
		EXPECT_EQ(b.names({1, 0}, "day", 0), r.at_10) << r.probability;
		EXPECT_EQ(b.names({0, 1}, "day", 0), r.at_01) << r.probability;
	}
	// The second rule hashes with index 1: 24 at (0,0). A fixed rule between them takes no index.
	built b(one_hex_rule("", "Mm", "name=flat/meadow") + one_hex_rule("x=2\ny=2", "Mm", "name=hills/rolling")
				+ one_hex_rule("probability=24\nprecedence=1", "Gg", "name=flat/road")
				+ one_hex_rule("probability=23\nprecedence=1", "Gg", "name=sand/beach"),
		uniform_map(3, 3, "Gg"));
	// The road rule has index 1, because the meadow rule took 0 and the fixed rule took none. Its
	// hash here is 24, which a probability of 24 just admits. Had the fixed rule been counted, the
	// road rule would be hashed with index 2.
	EXPECT_EQ(b.names({0, 0}, "day", 0), "flat/road");
	// The fixed rule is placed although its terrain does not fit.
	EXPECT_EQ(b.names({2, 2}, "day", 0), "hills/rolling");
}

// Lower precedence is placed first. All three rules need flag f to be absent and then set it, so
// the first one placed shuts out the rest.
TEST_F(terrain_pictures, FlagsGoByPrecedenceThenReadingOrder)
{
	const std::string first = one_hex_rule("no_flag=f\nset_flag=f\nprecedence=3", "Gg", "name=flat/road");
	const std::string second = one_hex_rule("no_flag=f\nset_flag=f\nprecedence=2", "Gg", "name=sand/beach");
	const std::string third = one_hex_rule("no_flag=f\nset_flag=f\nprecedence=2", "Gg", "name=hills/rolling");
	// The texts are joined as first, second, third but placed as second, third, first: the two
	// rules of precedence 2 keep their reading order and precedence 3 comes last, so the beach
	// wins.
	built b(first + second + third, uniform_map(2, 2, "Gg"));
	EXPECT_EQ(b.names({1, 1}, "day", 0), "sand/beach");
	EXPECT_EQ(b.builder.tiles()[map_location(1, 1)].flags.count("f"), 1u);

	// Within one rule, the first candidate in index order takes overlapping
	// places: a two-hex rule on a column of grass lays pairs from the top. Its
	// second hex accepts any terrain, so the first one is chosen, and row
	// h + 1, never a candidate itself, is reached through it.
	built pairs("[terrain_graphics]\nno_flag=p\nset_flag=p\n[tile]\nx=0\ny=0\ntype=Gg\n[image]\nname=flat/road\n"
				"[/image]\n[/tile]\n[tile]\nx=0\ny=1\n[image]\nname=sand/beach\n[/image]\n[/tile]\n"
				"[/terrain_graphics]\n",
		uniform_map(1, 3, "Gg"));
	std::string column;
	for(int y = -2; y <= 4; ++y) {
		column += pairs.names({0, y}, "day", 0) + ";";
	}
	// The pair starting at row -1 sets p on rows -1 and 0, so row 0 cannot start another. The next
	// pairs start at rows 1 and 3, and the last reaches row 4. Row -2 stays without a picture.
	EXPECT_EQ(column, "-;flat/road;sand/beach;flat/road;sand/beach;flat/road;sand/beach;");
}

// A negative layer goes to the background whatever its base, a positive one to the foreground, and
// layer 0 is split by base y: 53 is background, 54 foreground. Within a list the order is layer,
// then base y, then reading order, which is why hills/rolling stays ahead of cave/floor with an
// equal key.
TEST_F(terrain_pictures, ListsSplitAtBaseYAndKeepKeyOrder)
{
	const std::string rules = "[terrain_graphics]\n[tile]\nx=0\ny=0\n"
							  "[image]\nname=flat/road\nlayer=-1\nbase=36,100\n[/image]\n"
							  "[image]\nname=sand/beach\nbase=36,54\n[/image]\n"
							  "[image]\nname=hills/rolling\nbase=36,53\n[/image]\n"
							  "[image]\nname=flat/meadow\nlayer=30000\n[/image]\n"
							  "[image]\nname=swamp/reeds\nlayer=1\n[/image]\n"
							  "[image]\nname=water/ocean\nlayer=-30000\n[/image]\n"
							  "[image]\nname=cave/floor\nbase=36,53\n[/image]\n"
							  "[/tile]\n[/terrain_graphics]\n";
	built b(rules, uniform_map(1, 1, "Gg"));
	// Layers of 30000 would overflow a 32-bit key and sort first.
	EXPECT_EQ(b.names({0, 0}, "day", 0), "water/ocean flat/road hills/rolling cave/floor");
	EXPECT_EQ(b.names({0, 0}, "day", 1), "sand/beach swamp/reeds flat/meadow");
	// Out-of-range requests have to be harmless: an unknown selector and a hex beyond the tiles
	// give no list, and a hex with nothing to animate reports no change.
	EXPECT_EQ(b.names({0, 0}, "day", 2), "-");
	EXPECT_EQ(b.names({5, 0}, "day", 0), "-");
	EXPECT_FALSE(b.builder.advance_hex_animations({9, 9}));
}

TEST_F(terrain_pictures, TimeOfDayVariantsAndTheQuickRebuild)
{
	built b(one_hex_rule("", "Gg", "name=flat/road\n[variant]\ntod=night\nname=sand/beach\n[/variant]"),
		uniform_map(2, 1, "Gg"));
	EXPECT_EQ(b.names({0, 0}, "invalid_tod", 0), "-");
	// No variant names day, so the image's default picture is used.
	EXPECT_EQ(b.names({0, 0}, "day", 0), "flat/road");
	EXPECT_EQ(b.names({0, 0}, "night", 0), "sand/beach");

	b.builder.rebuild_terrain({0, 0});
	// The order of these two requests matters. The quick rebuild replaces the list for the time of
	// day asked for last, night, with flat/meadow, which no rule here names. Asking for day sorts
	// the rules' images again, so flat/road is back.
	EXPECT_EQ(b.names({0, 0}, "night", 0), "flat/meadow");
	EXPECT_EQ(b.names({0, 0}, "day", 0), "flat/road");
	b.builder.rebuild_terrain({99, 0}); // off the tile map: ignored

	b.builder.rebuild_all();
	EXPECT_EQ(b.names({1, 0}, "night", 0), "sand/beach");
	// A full rebuild has to clear the tiles before placing the rules again; otherwise this hex
	// would now hold its one image twice.
	EXPECT_EQ(b.builder.tiles()[map_location(1, 0)].ordered_images.size(), 1u);
}

TEST_F(terrain_pictures, AnimatedTerrainAsksForRedraws)
{
	built b(one_hex_rule("", "Gg", "name=water/ocean-A01:100,water/ocean-A02:100"), uniform_map(1, 1, "Gg"));
	// Fetching the list comes first, as it settles which time of day's pictures are animated. The
	// assertion stops the test here if there are none to advance.
	ASSERT_NE(b.builder.terrain_images_at({0, 0}, "day", 0), nullptr);
	// The first frame is drawn once, then nothing is due until it ends.
	EXPECT_TRUE(b.builder.advance_hex_animations({0, 0}));
	EXPECT_FALSE(b.builder.advance_hex_animations({0, 0}));
}

/** Random small maps and rule sets: every tile holds the images and flags of the naive reference. */
TEST_F(terrain_pictures, MatchesTheNaiveReference)
{
	const char* codes[] = {"Gg", "Hh", "Mm", "Gg^Ff", "Ww"};
	const char* patterns[] = {"", "Gg", "Hh,Mm", "!,Gg", "*^Ff", "*", "Ww"};
	const char* flags[] = {"", "a", "b", "a,b"};
	// The fixed seed brings a failing round back on the next run. Adding, removing or reordering a
	// draw below changes all the maps and rules that follow it.
	std::mt19937 rng(62);
	for(int round = 0; round < 150; ++round) {
		const int w = 1 + static_cast<int>(rng() % 6), h = 1 + static_cast<int>(rng() % 5);
		// The border of one hex is part of the text, hence h + 2 rows of w + 2 codes: a 6 by 5 map
		// is written as 7 rows of 8.
		std::string map_text = "border_size=1\nusage=map\n\n";
		for(int y = 0; y < h + 2; ++y) {
			for(int x = 0; x < w + 2; ++x) {
				map_text += std::string(x > 0 ? ", " : "") + codes[rng() % 5];
			}
			map_text += "\n";
		}
		std::string rules;
		const int nrules = 1 + static_cast<int>(rng() % 5);
		for(int r = 0; r < nrules; ++r) {
			rules += "[terrain_graphics]\n";
			if(rng() % 3 == 0) {
				// Ranges from -10 to 109, so it covers values below 0 and above 99 as well as real
				// chances. The cast comes before the subtraction because the generator's numbers
				// are unsigned and would wrap.
				rules += "probability=" + std::to_string(static_cast<int>(rng() % 120) - 10) + "\n";
			}
			// Three values for up to five rules make ties common, which tests the fallback to
			// reading order.
			rules += "precedence=" + std::to_string(rng() % 3) + "\n";
			if(rng() % 10 == 0) {
				// Both keys are written together, since x without y fixes no origin. On the
				// smaller maps the origin can fall outside the map.
				rules += "x=" + std::to_string(rng() % 4) + "\ny=" + std::to_string(rng() % 4) + "\n";
			}
			if(rng() % 4 == 0) {
				rules += "rotations=n,ne,se,s,sw,nw\n";
			}
			const int nhexes = 1 + static_cast<int>(rng() % 3);
			for(int k = 0; k < nhexes; ++k) {
				// Three hexes drawn from a 3 by 3 square often coincide, so merging a hex that is
				// given twice gets covered too.
				rules += "[tile]\nx=" + std::to_string(rng() % 3) + "\ny=" + std::to_string(rng() % 3) + "\n";
				rules += std::string("type=\"") + patterns[rng() % 7] + "\"\n";
				rules += std::string("set_flag=") + flags[rng() % 4] + "\n";
				rules += std::string("no_flag=") + flags[rng() % 4] + "\n";
				if(rng() % 4 == 0) {
					rules += std::string("has_flag=") + flags[rng() % 4] + "\n";
				}
				const int nimages = static_cast<int>(rng() % 3);
				for(int i = 0; i < nimages; ++i) {
					// Layers -1 to 1 and base y from 0 to 79 fall on both sides of the split
					// between background and foreground, and equal keys turn up as well.
					rules += "[image]\nname=flat/road\nlayer=" + std::to_string(static_cast<int>(rng() % 3) - 1)
							 + "\nbase=36," + std::to_string(rng() % 80) + "\n[/image]\n";
				}
				rules += "[/tile]\n";
			}
			rules += "[/terrain_graphics]\n";
		}

		built b(rules, map_text);
		// The reference works from the rules the builder has already read, so this test compares
		// placing alone. A mistake in reading the text would reach both sides unnoticed; the table
		// of reading cases is there for that.
		const korvane::test::terrain_reference ref(b.map, b.builder.rules());
		// Goes one hex beyond the border on each side, because a rule of several hexes can reach
		// tiles whose own terrain is not on the map.
		for(int x = -2; x <= w + 1; ++x) {
			for(int y = -2; y <= h + 1; ++y) {
				const map_location loc(x, y);
				const terrain_builder::tile& t = b.builder.tiles()[loc];
				// Stops at the first difference and prints the whole rule text, so the failing
				// case can be turned into a small test of its own.
				ASSERT_EQ(t.flags.names(), ref.at(loc).flags) << "round " << round << " at " << x << "," << y << "\n"
															  << rules;
				ASSERT_EQ(t.ordered_images, ref.at(loc).images) << "round " << round << " at " << x << "," << y << "\n"
																<< rules;
			}
		}
	}
}

// ---- the game data

std::string fixture(const std::string& name)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/terrain/" + name;
}

// Compares text with a stored fixture and reports the first differing line instead of dumping
// both. With KORVANE_UPDATE_GOLDEN set, it first overwrites the fixture with the new text, so that
// run accepts whatever the code now produces.
void expect_golden(const std::string& text, const std::string& name)
{
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		// The stream is a temporary, closed at the end of this statement, so the file is complete
		// before it is read back below.
		std::ofstream(fixture(name), std::ios::binary) << text;
	}
	const std::string expected = korvane::test::slurp(fixture(name));
	if(text == expected) {
		SUCCEED();
		return;
	}
	std::istringstream got(text), want(expected);
	std::string g, w;
	for(int line = 1;; ++line) {
		const bool more_got = static_cast<bool>(std::getline(got, g));
		const bool more_want = static_cast<bool>(std::getline(want, w));
		if(!more_got && !more_want) {
			break;
		}
		// Comparing the strings is not enough once one text has ended: an extra empty line leaves
		// g and w equal, and only the two flags tell them apart.
		if(g != w || more_got != more_want) {
			ADD_FAILURE() << name << " line " << line << ": got \"" << g << "\", want \"" << w << "\"";
			return;
		}
	}
}

/** The game's configuration: terrain types and terrain graphics. */
const config& game_cfg()
{
	return korvane::test::terrain_graphics_cfg();
}

// Walks the raw configuration instead of a builder's rules, because the builder leaves out a rule
// with a missing picture and checks just the first frame of an animation. Here all frames and
// variants are looked up.
TEST_F(terrain_pictures, GameDataNamesOnlyPicturesThatExist)
{
	std::vector<std::string> missing;
	// Collects the names instead of failing at once, so one run lists all missing pictures.
	auto check = [&](const std::string& name) {
		if(!image::exists(image::locator("terrain/" + name + ".png"))) {
			missing.push_back(name);
		}
	};
	for(const config* t : game_cfg().get_children("terrain")) {
		check((*t)["symbol_image"].str());
		if(!(*t)["editor_image"].empty()) {
			check((*t)["editor_image"].str());
		}
	}
	std::size_t images = 0;
	for(const config* rule : game_cfg().get_children("terrain_graphics")) {
		std::vector<std::string> rot = utils::split((*rule)["rotations"].str());
		if(rot.empty()) {
			// A rule without rotations still needs one pass of the innermost loop, or its pictures
			// would never be checked.
			rot.push_back("");
		}
		// Images may stand directly in the rule or inside its tiles, so the rule itself is
		// searched along with them.
		std::vector<const config*> holders{rule};
		for(const config* t : rule->get_children("tile")) {
			holders.push_back(t);
		}
		for(const config* holder : holders) {
			for(const config* img : holder->get_children("image")) {
				std::vector<std::string> names{(*img)["name"].str()};
				for(const config* v : img->get_children("variant")) {
					names.push_back((*v)["name"].str());
				}
				for(const std::string& name : names) {
					for(const std::string& frame : utils::split(name)) {
						for(const std::string& r : rot) {
							// Cuts the duration off a frame such as "water/ocean-A01:100". The
							// token is then replaced by each direction in turn, giving the file
							// names the turned copies use.
							std::string file = utils::split(frame, ':').front();
							replace_token(file, "@R0", r);
							check(file);
							++images;
						}
					}
				}
			}
		}
	}
	// Guards against an empty pass: if the configuration failed to load, the loops would find
	// nothing and nothing would be missing.
	EXPECT_GT(images, 30u);
	EXPECT_TRUE(missing.empty()) << join(missing);
	for(const char* transition :
		{"fog-n", "fog-ne", "fog-se", "fog-s", "fog-sw", "fog-nw", "fog-ne-se", "void-n", "void-ne-se"}) {
		check(transition);
	}
	EXPECT_TRUE(missing.empty()) << join(missing);
}

TEST_F(terrain_pictures, GameDataKeepsEveryRule)
{
	const gamemap map(game_cfg(), korvane::test::slurp(KORVANE_SOURCE_DIR "/data/maps/2p_river_ford.map"));
	const terrain_builder builder(game_cfg(), config(), map, "off-map/alpha");
	std::size_t rules = 0;
	for(const config* rule : game_cfg().get_children("terrain_graphics")) {
		// A rule with rotations is stored as six turned copies; any other number of names is
		// refused while reading. Two plain rules and one turning rule would count as 8, plus the
		// off-map rule makes 9.
		rules += (*rule)["rotations"].empty() ? 1 : 6;
	}
	// Every rule of the game data, its turned copies and the off-map rule.
	EXPECT_EQ(builder.rules().size(), rules + 1);
}

/** Each hex of the map (border included) with its background / foreground pictures, by day and by night. */
TEST_F(terrain_pictures, RiverFordGolden)
{
	const gamemap map(game_cfg(), korvane::test::slurp(KORVANE_SOURCE_DIR "/data/maps/2p_river_ford.map"));
	terrain_builder builder(game_cfg(), config(), map, "off-map/alpha");
	auto names = [&](const map_location& loc, const std::string& tod, int selector) {
		const terrain_builder::imagelist* list = builder.terrain_images_at(loc, tod, selector);
		if(list == nullptr) {
			return std::string("-");
		}
		std::string s;
		for(const animated<image::locator>& a : *list) {
			std::string file = a.get_first_frame().get_filename();
			file = file.substr(8, file.size() - 12);
			const map_location& at = a.get_first_frame().get_loc();
			// A picture with a valid position gets it as a suffix, so two entries from the same
			// file stay distinct in the golden text. A trailing "+" marks an animation, whose
			// later frames are not listed.
			if(at.valid()) {
				file += "@" + std::to_string(at.x) + "," + std::to_string(at.y);
			}
			s += (s.empty() ? "" : " ") + file + (a.get_frame_count() > 1 ? "+" : "");
		}
		return s;
	};
	// One builder serves both times of day, so the second pass also shows that its lists are
	// sorted afresh when the time changes.
	for(const char* tod : {"highsun", "deepdark"}) {
		std::ostringstream out;
		// Runs from -1 up to and including the height, which takes in the border row on either
		// side; the columns do the same.
		for(int y = -1; y <= map.height(); ++y) {
			for(int x = -1; x <= map.width(); ++x) {
				out << x << "," << y << " " << t_translation::write_terrain_code(map.get_terrain({x, y})) << ": "
					<< names({x, y}, tod, 0) << " / " << names({x, y}, tod, 1) << "\n";
			}
		}
		expect_golden(out.str(), std::string("2p_river_ford_") + tod + ".txt");
	}
}

} // namespace
