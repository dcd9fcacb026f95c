/*
 * Checks the topics and sections that the help generators make from a set of fixture unit types.
 * The fixture sets up a help manager over those units and an empty game config; tests then call
 * the generators by name or directly and compare ids, titles and parsed text. What comes out
 * depends on shared state: a unit type shows up once it has been encountered or while the debug
 * switch is on, so most tests turn debug on first.
 */
#include "help/help_generators.hpp"

#include "help/help_markup.hpp"
#include "help/help_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace korvane::test;

/** A help model over the fixture unit types, with no [help] of its own. */
struct generators : ::testing::Test
{
	help_test_scope scope;
	std::unique_ptr<unit_data> units = help_units();
	config game;
	// Takes pointers to game and to the unit data, so it must be declared after both: members are
	// built in this order and destroyed in reverse.
	help::help_manager manager{&game, &units->data, nullptr};

	// The result points into the given vector and is valid only while that vector lives; null
	// means no such id.
	const help::topic* find(const std::vector<help::topic>& topics, const std::string& id)
	{
		for(const help::topic& t : topics) {
			if(t.id == id) {
				return &t;
			}
		}
		return nullptr;
	}
	/** The parsed text of @a id among @a topics against the parse of @a markup. */
	void expect_text(const std::vector<help::topic>& topics, const std::string& id, const std::string& markup)
	{
		const help::topic* t = find(topics, id);
		ASSERT_NE(t, nullptr) << id;
		// Both sides are compared after parsing, so expectations can be written as markup.
		EXPECT_EQ(parsed(*t), help::parse_text(markup)) << id;
	}
};

// Starts with a blank line because it follows the race description; a race without one has a text
// that begins with these newlines.
const std::string race_header = "\n\n<header>text='Units of this race'</header>\n";

TEST_F(generators, nothing_is_made_of_units_not_met)
{
	EXPECT_TRUE(help::generate_topics(true, "abilities").empty());
	EXPECT_TRUE(help::generate_topics(true, "weapon_specials").empty());
	const std::vector<help::topic> kin = help::generate_topics(true, "units:kin");
	// The race page is made even when none of its units has been met, with the header and no links
	// below it. The section generator, by contrast, makes no section for such a race.
	EXPECT_EQ(ids(kin), "..race_kin");
	expect_text(kin, "..race_kin", "The kin of the test hills." + race_header);
	help::section sec;
	help::generate_sections(&game, sec, 0);
	EXPECT_TRUE(sec.sections.empty());

	preferences::encountered_units().insert("Kin Youth");
	EXPECT_EQ(ids(help::generate_topics(true, "units:kin")), "unit_Kin Youth|..race_kin");
	EXPECT_TRUE(help::is_unit_hidden(units->type("Kin Elder")));
	EXPECT_FALSE(help::is_unit_hidden(units->type("Kin Youth")));
	{
		// Debug holds for this block only and reveals Kin Elder, which has not been met.
		switch_scope debug(game_config::debug, true);
		EXPECT_FALSE(help::is_unit_hidden(units->type("Kin Elder")));
	}

	// A manager without unit data yields no topics even in debug, where hiding cannot be the
	// reason.
	help::help_manager none(&game, nullptr, nullptr);
	switch_scope debug(game_config::debug, true);
	EXPECT_TRUE(help::generate_topics(true, "units:kin").empty());
	EXPECT_TRUE(help::generate_topics(true, "abilities").empty());
}

TEST_F(generators, a_race_of_hidden_types_stays_out_of_menus_and_links)
{
	switch_scope debug(game_config::debug, true);
	help::section sec;
	help::generate_sections(&game, sec, 0);
	// Topics follow their titles, not their ids: Kin O'Youth has the id unit_Kin Youth and stands
	// before Kin Sage, and Kinfolk, the race page, comes last. The leading dot on .race_shade
	// marks the section as hidden.
	EXPECT_EQ(outline(sec), "()[race_(..race_,unit_Stray Dog) race_kin(unit_Kin Elder,unit_Kin Youth,unit_Kin "
							"Sage,..race_kin) .race_shade(.unit_Shade Walker,..race_shade)]");
	ASSERT_EQ(sec.sections.size(), 3u);
	EXPECT_EQ(sec.sections[0]->title, "Miscellaneous");
	EXPECT_EQ(sec.sections[1]->title, "Kinfolk");
	EXPECT_EQ(sec.sections[2]->title, "Shades");
	// One more than the level 0 passed to generate_sections.
	EXPECT_EQ(sec.sections[2]->level, 1);
	// Index 1 is the race page, as Shade Walker sorts before Shades. Its text has no link to the
	// hidden unit, although that unit's topic is in the section.
	EXPECT_EQ(parsed(sec.sections[2]->topics[1]), help::parse_text("Seen by no one." + race_header));

	// The hidden type's ability and special name no link of it.
	const std::vector<help::topic> abilities = help::generate_topics(true, "abilities");
	expect_text(abilities, "ability_mend",
		"Heals allies.\n\n<header>text='Units having this ability'</header>\n"
		"<ref>text='Kin Elder' dst='unit_Kin Elder'</ref>\n");
	const std::vector<help::topic> specials = help::generate_topics(true, "weapon_specials");
	expect_text(specials, "weaponspecial_guard",
		"Guards.\n\n<header>text='Units having this special attack'</header>\n"
		"<ref>text='Kin Sage' dst='unit_Kin Sage'</ref>\n");
}

TEST_F(generators, unit_generator_names)
{
	switch_scope debug(game_config::debug, true);
	// A name needs both the word units and a colon. Blanks around either part are ignored, and
	// nothing after the colon selects the units without a race.
	EXPECT_TRUE(help::generate_topics(true, "units").empty());
	EXPECT_TRUE(help::generate_topics(true, "").empty());
	EXPECT_TRUE(help::generate_topics(true, "unitz:kin").empty());
	EXPECT_EQ(ids(help::generate_topics(true, " units : kin ")), ids(help::generate_topics(true, "units:kin")));
	const std::vector<help::topic> stray = help::generate_topics(true, "units:");
	EXPECT_EQ(ids(stray), "..race_|unit_Stray Dog");
	EXPECT_EQ(titles(stray), "Miscellaneous|Stray Dog");
	expect_text(stray, "..race_", race_header + "<ref>text='Stray Dog' dst='unit_Stray Dog'</ref>\n");
	// The quote in Kin O'Youth is escaped in the link text, or it would end the attribute early;
	// dst uses the type id, which has no quote.
	expect_text(help::generate_topics(true, "units:kin"), "..race_kin",
		"The kin of the test hills." + race_header + "<ref>text='Kin Elder' dst='unit_Kin Elder'</ref>\n"
			+ "<ref>text='Kin O\\'Youth' dst='unit_Kin Youth'</ref>\n<ref>text='Kin Sage' dst='unit_Kin Sage'</ref>\n");
}

TEST_F(generators, descriptions_lose_their_leading_name)
{
	switch_scope debug(game_config::debug, true);
	const std::vector<help::topic> abilities = help::generate_ability_topics(false);
	EXPECT_EQ(ids(abilities), "ability_brace|ability_mend|ability_steady");
	EXPECT_EQ(titles(abilities), "Brace|Mend|Steady");
	const std::string header = "\n\n<header>text='Units having this ability'</header>\n";
	// The first type by id decides: Kin Elder's text, not the shade's.
	expect_text(abilities, "ability_mend",
		"Heals allies." + header + "<ref>text='Kin Elder' dst='unit_Kin Elder'</ref>\n");
	expect_text(abilities, "ability_steady",
		"Never flinches." + header + "<ref>text='Kin Elder' dst='unit_Kin Elder'</ref>\n");
	// Nothing is left of this ability's description, so the text starts straight at the header.
	expect_text(abilities, "ability_brace", header + "<ref>text='Kin Sage' dst='unit_Kin Sage'</ref>\n");
}

TEST_F(generators, a_special_with_a_remark_is_a_topic_of_its_own)
{
	switch_scope debug(game_config::debug, true);
	const std::vector<help::topic> specials = help::generate_weapon_special_topics(false);
	// The trailing blank is part of the id and title, so "Guard " and "Guard" are two topics with
	// separate texts and unit lists. The doubled backslash in the literal is a single one in the
	// id.
	EXPECT_EQ(ids(specials), "weaponspecial_guard|weaponspecial_guard |weaponspecial_sly\\trick");
	EXPECT_EQ(titles(specials), "Guard|Guard |Sly\\trick");
	expect_text(specials, "weaponspecial_guard ",
		"Strikes first.\n\n<header>text='Units having this special attack'</header>\n"
		"<ref>text='Kin Elder' dst='unit_Kin Elder'</ref>\n");
}

TEST_F(generators, orders_without_sorting)
{
	switch_scope debug(game_config::debug, true);
	// Unsorted topics come in the order of the type ids with the race page last, so Sage precedes
	// Youth. Sorting goes by title and swaps them, because O'Youth comes before Sage.
	EXPECT_EQ(ids(help::generate_unit_topics(false, "kin")), "unit_Kin Elder|unit_Kin Sage|unit_Kin Youth|..race_kin");
	EXPECT_EQ(titles(help::generate_unit_topics(true, "kin")), "Kin Elder|Kin O'Youth|Kin Sage|Kinfolk");
}

} // namespace
