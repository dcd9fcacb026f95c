/*
 * Compares the markup generated for a unit's help page with the exact text expected, once for a
 * type with every part and once for a bare one. The fixture records which types and terrains the
 * player has met, since these decide how links are written and which terrain rows appear. The
 * generator is called directly, without a window or fonts, so the text does not depend on measured
 * widths.
 */
#include "help/unit_topic_generator.hpp"

#include "help/help_markup.hpp"
#include "help/help_support.hpp"
#include "map/map.hpp"
#include "support/terrain_cfg.hpp"

#include <gtest/gtest.h>

namespace {

using namespace korvane::test;

/** The fixture unit types met (all but Kin Sage) on a map of the game's terrain. */
struct unit_page : ::testing::Test
{
	unit_page()
	{
		// Kin Sage is left out on purpose: Kin Elder advances to it, so that page has to link to
		// .unknown_unit and show the name with "(?)".
		for(const char* id : {"Kin Youth", "Kin Elder", "Stray Dog"}) {
			preferences::encountered_units().insert(id);
		}
		// Kept: grassland, hills, mountains, castle. Left out: fog, shroud, off-map, an alias and a mixed terrain.
		for(const char* code : {"Gg", "Hh", "Mm", "Ch", "Rr", "Hh^Ff", "_f", "_s", "_off^_usr"}) {
			// The order here does not carry over to the page, where the rows are sorted by terrain
			// name: Castle, Grassland, Hills, Mountains.
			preferences::encountered_terrains().insert(t_translation::read_terrain_code(code));
		}
	}

	// The generator is given just the type, so the map reaches it through the manager, which has
	// to be alive during the call. Without a map the page has no terrain table.
	std::string page(const std::string& id, bool with_map = true)
	{
		help::help_manager manager(&game, &units->data, with_map ? &map : nullptr);
		return help::unit_topic_generator(units->type(id))();
	}

	// First member, so it is set up before the units and the map and before the constructor body
	// changes the preferences, and is destroyed last.
	help_test_scope scope;
	std::unique_ptr<unit_data> units = help_units();
	config game;
	gamemap map{filter_terrain_cfg(), uniform_map(3, 3)};
};

TEST_F(unit_page, a_type_with_every_part)
{
	// Widths are 0 without fonts, so the columns start every 20 pixels.
	const std::string expected =
		"<img>src='units/kin/elder.png~RC(magenta>1)'</img> <img>src='units/kin/elder+female.png~RC(magenta>1)'</img> "
		"<format>font_size=11 text=' level 1'</format>"
		"<img>src='portraits/kin/elder.png' align='right'</img> "
		"<img>src='portraits/kin/elder+female.png' align='right'</img> \n"
		"Advances from: <ref>dst='unit_Kin Youth' text='Kin O\\'Youth'</ref>\n"
		"Advances to: <ref>dst='.unknown_unit' text='Kin Sage (?)'</ref>, \n"
		"Race: <ref>dst='..race_kin' text='Kinfolk'</ref>\n"
		"Abilities: <ref>dst='ability_steady' text='steady'</ref>, <ref>dst='ability_mend' text='mend'</ref>\n"
		"\n"
		"HP: 30<jump>amount=30</jump>Moves: 4<jump>amount=30</jump>Cost: 15<jump>amount=30</jump>"
		"Alignment: <ref>dst='time_of_day' text='neutral'</ref><jump>amount=30</jump>Required XP: 40"
		"\n\nKeeper of the <bold>text='kin'</bold> lore."
		"\n\n<header>text='Attacks'</header>\n\n"
		"<jump>to=0</jump><jump>to=20</jump><bold>text='Name'</bold><jump>to=40</jump><bold>text='Type'</bold>"
		"<jump>to=60</jump><bold>text='Strikes'</bold><jump>to=80</jump><bold>text='Range'</bold>"
		"<jump>to=100</jump><bold>text='Special'</bold>\n"
		"<jump>to=0</jump><img>src='attacks/no-such-icon.png'</img><jump>to=20</jump>bo's staff"
		"<jump>to=40</jump>impact<jump>to=60</jump>5-2<jump>to=80</jump>melee"
		"<jump>to=100</jump><ref>dst='weaponspecial_guard ' text='guard (stance)'</ref>, "
		"<ref>dst='weaponspecial_sly\\\\trick' text='sly\\\\trick'</ref>\n"
		"\n\n<header>text='Resistances'</header>\n\n"
		"<jump>to=0</jump><bold>text='Attack Type'</bold><jump>to=20</jump><bold>text='Resistance'</bold>\n"
		"<jump>to=0</jump>blade<jump>to=20</jump><format>color=red text=' -20%'</format>\n"
		"<jump>to=0</jump>fire<jump>to=20</jump><format>color=green text='  50%'</format>\n"
		"<jump>to=0</jump>impact<jump>to=20</jump><format>color=white text='  40%'</format>\n"
		"<jump>to=0</jump>pierce<jump>to=20</jump><format>color=yellow text='   0%'</format>\n"
		"\n\n<header>text='Terrain Modifiers'</header>\n\n"
		"<jump>to=0</jump><bold>text='Terrain'</bold><jump>to=20</jump><bold>text='Defense'</bold>"
		"<jump>to=40</jump><bold>text='Movement Cost'</bold>\n"
		"<jump>to=0</jump><ref>text='Castle' dst='terrain_castle'</ref><jump>to=20</jump>"
		"<format>color=red text='10%'</format><jump>to=40</jump><format>color=white text='1'</format>\n"
		"<jump>to=0</jump><ref>text='Grassland' dst='terrain_grassland'</ref><jump>to=20</jump>"
		"<format>color=white text='40%'</format><jump>to=40</jump><format>color=white text='1'</format>\n"
		"<jump>to=0</jump><ref>text='Hills' dst='terrain_hills'</ref><jump>to=20</jump>"
		"<format>color=green text='60%'</format><jump>to=40</jump><format>color=yellow text='2'</format>\n"
		"<jump>to=0</jump><ref>text='Mountains' dst='terrain_mountains'</ref><jump>to=20</jump>"
		"<format>color=yellow text='20%'</format><jump>to=40</jump>"
		"<format>color=red text='10000000'</format>\n";
	// Quotes and backslashes are escaped inside attributes, as in Kin O'Youth, but the apostrophe
	// in "bo's staff" is plain text and stays bare. Resistances are padded to four characters
	// before the percent sign, and their colour follows the value: -20 red, 0 yellow, 40 white, 50
	// green.
	const std::string got = page("Kin Elder");
	EXPECT_EQ(got, expected);
	// Equality shows that the text is as written above; parsing it shows that this text, escapes
	// included, is also valid markup.
	EXPECT_NO_THROW(help::parse_text(got));
}

TEST_F(unit_page, a_type_without_extras)
{
	// One image, no portrait, no abilities or attacks: no blank line before the numbers, no "Required XP".
	const std::string got = page("Stray Dog", false);
	// Compares just the part before the resistances. If that header were missing, find would give
	// npos and substr the whole page, which is why the header is also looked for separately below.
	EXPECT_EQ(got.substr(0, got.find("\n\n<header>text='Resistances'")),
		"<img>src='units/dog.png~RC(>1)'</img> <format>font_size=11 text=' level 0'</format>\n"
		"Race: <ref>dst='..race_' text='Miscellaneous'</ref>\n"
		"HP: 12<jump>amount=30</jump>Moves: 6<jump>amount=30</jump>Cost: 5<jump>amount=30</jump>"
		"Alignment: <ref>dst='time_of_day' text='neutral'</ref><jump>amount=30</jump>"
		"\n\nNo description available");
	EXPECT_EQ(got.find("Terrain Modifiers"), std::string::npos) << "no map, no terrain table";
	EXPECT_NE(got.find("<header>text='Resistances'</header>"), std::string::npos);

	// In debug mode a target not met is linked by its name.
	switch_scope debug(game_config::debug, true);
	// The same advancement read ".unknown_unit" and "Kin Sage (?)" without debug mode. The page is
	// generated anew here because the text in got was made before the switch.
	EXPECT_NE(page("Kin Elder").find("Advances to: <ref>dst='unit_Kin Sage' text='Kin Sage'</ref>, \n"),
		std::string::npos);
}

} // namespace
