/*
 * Builds terrain records from short KVL snippets and checks how attributes turn into codes, alias
 * lists, images, texts, numbers and flags. A helper wraps the attributes into one [terrain] block,
 * parses it and hands back the record, so a case states only what it is about. Left-out attributes
 * fall back to the defaults that the first test lists. The last two tests go further: one switches
 * the process locale, the other feeds several declarations to create_terrain_maps.
 */
#include "map/terrain.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace t = t_translation;

namespace {

// kvl has to end in a newline, because the closing tag is appended straight after it. The config
// dies on return, while the record lives on by value.
terrain_type from(const std::string& kvl)
{
	config c;
	read_kvl_string(c, "[terrain]\n" + kvl + "[/terrain]\n");
	return terrain_type(*c.child("terrain"));
}

TEST(terrain_type, only_a_string)
{
	const terrain_type tt = from("string=Gg\n");
	EXPECT_EQ(tt.code(), t::GRASS_CODE);
	// Without an alias attribute a terrain is its own alias, so these lists are not empty.
	EXPECT_EQ(tt.mvt_aliases(), t::terrain_list{t::GRASS_CODE});
	EXPECT_EQ(tt.def_aliases(), t::terrain_list{t::GRASS_CODE});
	EXPECT_EQ(tt.union_aliases(), t::terrain_list{t::GRASS_CODE});
	EXPECT_EQ(tt.symbol_image(), "");
	EXPECT_EQ(tt.editor_image(), "");
	EXPECT_EQ(tt.id(), "");
	EXPECT_EQ(tt.name().str(), "");
	EXPECT_EQ(tt.editor_group(), "");
	EXPECT_EQ(tt.unit_height_adjust(), 0);
	EXPECT_EQ(tt.submerge(), 0.0);
	EXPECT_EQ(tt.light(), 0);
	EXPECT_EQ(tt.heals(), 0);
	EXPECT_FALSE(tt.is_village());
	EXPECT_FALSE(tt.is_castle());
	EXPECT_FALSE(tt.is_keep());
	EXPECT_EQ(tt.income_description().str(), "");
}

TEST(terrain_type, default_record_is_the_void)
{
	// gamemap hands out a record like this one for an undeclared code.
	const terrain_type tt;
	EXPECT_EQ(tt.code(), t::VOID_CODE);
	EXPECT_EQ(tt.symbol_image(), "void");
	EXPECT_EQ(tt.editor_image(), "void");
	EXPECT_EQ(tt.union_aliases(), t::terrain_list{t::VOID_CODE});
	EXPECT_FALSE(tt.is_village());
}

TEST(terrain_type, images_and_names)
{
	const terrain_type a = from("symbol_image=grass\nid=grassland\nname= _ \"Grassland\"\nstring=Gg\neditor_group=flat\n");
	EXPECT_EQ(a.editor_image(), "grass");
	EXPECT_TRUE(a.name().translatable());
	EXPECT_EQ(a.name().str(), "Grassland");
	EXPECT_EQ(a.id(), "grassland");
	EXPECT_EQ(a.editor_group(), "flat");
	// A blank editor_image counts as missing and falls back to symbol_image.
	EXPECT_EQ(from("symbol_image=grass\neditor_image=\nstring=Gg\n").editor_image(), "grass");
	EXPECT_EQ(from("symbol_image=grass\neditor_image=palette\nstring=Gg\n").editor_image(), "palette");
}

TEST(terrain_type, alias_lists)
{
	const t::terrain_list gg_hh{t::GRASS_CODE, t::HILL_CODE};
	const terrain_type both = from("string=Gg^Vh\naliasof=Gg, Hh\n");
	EXPECT_EQ(both.mvt_aliases(), gg_hh);
	EXPECT_EQ(both.def_aliases(), gg_hh);

	// The narrower mvt_alias replaces aliasof for movement only; defence still takes Gg.
	const terrain_type split = from("string=Gg^Vh\naliasof=Gg\nmvt_alias=Hh\n");
	EXPECT_EQ(split.mvt_aliases(), t::terrain_list{t::HILL_CODE});
	EXPECT_EQ(split.def_aliases(), t::terrain_list{t::GRASS_CODE});

	const terrain_type def = from("string=Ss\ndef_alias=Ww\n");
	EXPECT_EQ(def.mvt_aliases(), t::terrain_list{t::terrain_code("Ss")});
	EXPECT_EQ(def.def_aliases(), t::terrain_list{t::SHALLOW_WATER_CODE});
	EXPECT_EQ(def.union_aliases(), (t::terrain_list{t::terrain_code("Ss"), t::SHALLOW_WATER_CODE}));

	const terrain_type worst = from("string=Hh^Ff\nmvt_alias=\"-, Hh, Gg\"\n");
	// Marker and order survive here, while the union below sorts the codes, drops the marker and
	// adds Hh^Ff from the defence side.
	EXPECT_EQ(worst.mvt_aliases(), (t::terrain_list{t::MINUS_CODE, t::HILL_CODE, t::GRASS_CODE}));
	// An overlay sorts before "no overlay", whose layer is all ones.
	EXPECT_EQ(worst.union_aliases(), (t::terrain_list{t::GRASS_CODE, t::terrain_code("Hh", "Ff"), t::HILL_CODE}));

	const terrain_type overlap = from("string=Hh^Ff\nmvt_alias=\"Gg, Hh\"\ndef_alias=\"+, Hh, Gg\"\n");
	// Both lists name the same two codes, and the union holds them once.
	EXPECT_EQ(overlap.union_aliases(), gg_hh);

	const terrain_type markers = from("string=Qq\naliasof=\"+,-\"\n");
	EXPECT_TRUE(markers.union_aliases().empty());
	EXPECT_EQ(markers.mvt_aliases().size(), 2u);
}

TEST(terrain_type, villages_and_their_descriptions)
{
	const terrain_type v = from("string=Gg^Vh\ngives_income=yes\n");
	EXPECT_TRUE(v.is_village());
	EXPECT_EQ(v.income_description().str(), "Village");
	EXPECT_EQ(v.income_description_ally().str(), "Allied village");
	EXPECT_EQ(v.income_description_enemy().str(), "Enemy village");
	EXPECT_EQ(v.income_description_own().str(), "Owned village");
	// The fallback texts are plain strings, unlike the marked text below.
	EXPECT_FALSE(v.income_description().translatable());

	const terrain_type own = from("string=Gg^Vh\ngives_income=yes\nincome_description= _ \"Hamlet\"\n");
	EXPECT_EQ(own.income_description().str(), "Hamlet");
	EXPECT_TRUE(own.income_description().translatable());

	// A description given for a terrain without income is dropped.
	const terrain_type not_village = from("string=Gg\ngives_income=no\nincome_description=Hamlet\n");
	EXPECT_EQ(not_village.income_description().str(), "");
	EXPECT_EQ(not_village.income_description_own().str(), "");
}

TEST(terrain_type, numbers_and_flags)
{
	EXPECT_EQ(from("string=Gg\nheals=8\n").heals(), 8);
	// Text without a leading number gives 0, while text after a number is ignored, so 12px reads
	// as 12.
	EXPECT_EQ(from("string=Gg\nheals=lots\n").heals(), 0);
	EXPECT_EQ(from("string=Gg\nunit_height_adjust=12px\n").unit_height_adjust(), 12);
	EXPECT_EQ(from("string=Gg\nunit_height_adjust=-4\n").unit_height_adjust(), -4);
	EXPECT_DOUBLE_EQ(from("string=Gg\nsubmerge=0.4\n").submerge(), 0.4);
	EXPECT_DOUBLE_EQ(from("string=Gg\nsubmerge=.25x\n").submerge(), 0.25);
	EXPECT_DOUBLE_EQ(from("string=Gg\nsubmerge=half\n").submerge(), 0.0);
	EXPECT_EQ(from("string=Gg\nlight=-25\n").light(), -25);
	// Numbers work as flags too: 7 means yes as much as 1 does.
	for(const char* yes : {"yes", "on", "true", "1", "7"}) {
		const terrain_type tt = from(std::string("string=Kh\ngives_income=") + yes + "\nrecruit_onto=" + yes +
									 "\nrecruit_from=" + yes + "\n");
		EXPECT_TRUE(tt.is_village()) << yes;
		EXPECT_TRUE(tt.is_castle()) << yes;
		EXPECT_TRUE(tt.is_keep()) << yes;
	}
	EXPECT_FALSE(from("string=Kh\nrecruit_from=\n").is_keep());
	EXPECT_FALSE(from("string=Kh\nrecruit_from=no\n").is_keep());
	// Independent flags: a keep is not a castle unless it says so.
	const terrain_type keep = from("string=Kh\nrecruit_from=yes\n");
	EXPECT_TRUE(keep.is_keep());
	EXPECT_FALSE(keep.is_castle());
}

TEST(terrain_type, numbers_do_not_follow_the_locale)
{
	const char* previous = std::setlocale(LC_ALL, nullptr);
	// Copied at once, as a later setlocale call may overwrite the text behind the pointer.
	const std::string saved = previous != nullptr ? previous : "C";
	// A failed call returns null and leaves the locale as it was, so nothing has to be restored
	// before the skip.
	if(std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
		GTEST_SKIP() << "de_DE.UTF-8 is not installed";
	}
	// German uses a decimal comma, so a number parser that follows the locale would stop at the
	// point and read 0.
	const double submerge = from("string=Ww\nsubmerge=0.4\n").submerge();
	const int heals = from("string=Gg\nheals=8\n").heals();
	// Restored before the checks, so that their messages and later tests run under the old locale.
	std::setlocale(LC_ALL, saved.c_str());
	EXPECT_DOUBLE_EQ(submerge, 0.4);
	EXPECT_EQ(heals, 8);
}

TEST(terrain_type, create_terrain_maps_keeps_the_first_declaration)
{
	config c;
	read_kvl_string(c, "[terrain]\nid=first\nstring=Gg\n[/terrain]\n[terrain]\nid=hills\nstring=Hh\n[/terrain]\n"
					   "[terrain]\nid=second\nstring=Gg\n[/terrain]\n");
	t::terrain_list codes;
	std::map<t::terrain_code, terrain_type> table;
	create_terrain_maps(c.get_children("terrain"), codes, table);
	// codes lists the declarations in order, repeats included, while the table holds one record
	// for a code.
	EXPECT_EQ(codes, (t::terrain_list{t::GRASS_CODE, t::HILL_CODE, t::GRASS_CODE}));
	ASSERT_EQ(table.size(), 2u);
	EXPECT_EQ(table.at(t::GRASS_CODE).id(), "first");
}

} // namespace
