/*
 * Checks the elements that make up the sidebar reports: their text, pictures and tooltips. Each
 * test builds its own sidebar_board, changes its public state (viewing and playing side, teams,
 * units, the shown hex and the mouse hex) and then asks for a report with report() or text(). The
 * state has to be set before the call, since the answer reflects the board at that moment. Hexes
 * passed to hex() and report() are 1-based, while teams is indexed from 0, so teams[0] is side 1.
 */
#include "display/generate_report.hpp"

#include "base/color_range.hpp"
#include "base/log.hpp"
#include "media/font.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "rules/battle_context.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/sidebar_board.hpp"
#include "units/unit_type.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <tuple>

namespace {

using korvane::test::sidebar_board;
using reports::TYPE;

// The fixture's units, 1-based: Tarrow (2,2), Brannoc (3,3), Sella (4,2) of
// side 1; husks at (6,2) and (6,4), a slinger hidden in forest at (8,2) and a
// mourner in the fog at (16,8) of side 2; Orla (2,5) of the allied side 3.

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

// The loop walks the enum from UNIT_DESCRIPTION to UNIT_PROFILE, so a unit report declared between
// the two is covered at once, and one declared outside that range is not.
TEST(GenerateReport, UnitReportsOnlyForAUnitTheViewerSees)
{
	sidebar_board b;
	// These preconditions keep two causes of an empty report apart: (16,8) lies under fog, while
	// (8,2) is clear of fog and empty only because its unit is hidden.
	ASSERT_TRUE(b.teams[0].fogged(sidebar_board::hex(16, 8)));
	ASSERT_FALSE(b.teams[0].fogged(sidebar_board::hex(8, 2)));
	for(int k = reports::UNIT_DESCRIPTION; k <= reports::UNIT_PROFILE; ++k) {
		const TYPE type = static_cast<TYPE>(k);
		EXPECT_TRUE(b.report(type, 16, 8).empty()) << "fogged: " << reports::report_name(type);
		EXPECT_TRUE(b.report(type, 8, 2).empty()) << "hidden enemy: " << reports::report_name(type);
		EXPECT_TRUE(b.report(type, 9, 9).empty()) << "empty hex: " << reports::report_name(type);
	}
	b.shown = sidebar_board::hex(2, 5);
	EXPECT_EQ(b.text(reports::UNIT_DESCRIPTION), "Orla") << "an ally's unit shows";
	// To its own side the hidden slinger shows, with the invisible mark.
	b.viewing_side = b.playing_side = 2;
	const reports::report status = b.report(reports::UNIT_STATUS, 8, 2);
	ASSERT_EQ(status.size(), 1u);
	EXPECT_EQ(status[0].image.get_filename(), "misc/invisible.png");
	EXPECT_EQ(status[0].text, "");
	EXPECT_TRUE(contains(status[0].tooltip, "invisible: This unit is invisible.")) << status[0].tooltip;
}

TEST(GenerateReport, UnitDescriptionsTraitsAndAbilities)
{
	sidebar_board b;
	b.shown = sidebar_board::hex(2, 2);
	EXPECT_EQ(b.text(reports::UNIT_DESCRIPTION), "Tarrow");
	EXPECT_EQ(b.report(reports::UNIT_DESCRIPTION)[0].tooltip, "Tarrow");
	EXPECT_EQ(b.text(reports::UNIT_TYPE), "Vell Spearhand");
	EXPECT_TRUE(contains(b.report(reports::UNIT_TYPE)[0].tooltip, "Vellish muster"));
	EXPECT_EQ(b.text(reports::UNIT_LEVEL), "1");
	EXPECT_EQ(b.text(reports::UNIT_TRAITS), "sturdy, hardy");
	EXPECT_TRUE(b.report(reports::UNIT_ABILITIES).empty()) << "no abilities, no elements";
	EXPECT_EQ(b.report(reports::UNIT_ADVANCEMENT_OPTIONS).size(), 1u);

	// One ability: its name without a trailing comma, its description as tooltip.
	b.shown = sidebar_board::hex(3, 3);
	const reports::report abilities = b.report(reports::UNIT_ABILITIES);
	ASSERT_EQ(abilities.size(), 1u);
	EXPECT_EQ(abilities[0].text, "brace");
	EXPECT_TRUE(contains(abilities[0].tooltip, "While attacked"));
	{
		// Two abilities: a comma and a space between their names.
		sidebar_board east;
		east.viewing_side = east.playing_side = 2;
		const reports::report two = east.report(reports::UNIT_ABILITIES, 9, 7);
		ASSERT_EQ(two.size(), 2u);
		EXPECT_EQ(two[0].text + two[1].text, "regrowth, barrow chill");
	}

	b.shown = sidebar_board::hex(4, 2);
	const reports::report status = b.report(reports::UNIT_STATUS);
	ASSERT_EQ(status.size(), 1u);
	EXPECT_EQ(status[0].image.get_filename(), "misc/slowed.png");
	b.at(4, 2).set_state("poisoned", "yes");
	b.at(4, 2).set_state("stoned", "yes");
	const reports::report three = b.report(reports::UNIT_STATUS);
	ASSERT_EQ(three.size(), 3u);
	EXPECT_EQ(three[1].image.get_filename(), "misc/poisoned.png");
	EXPECT_TRUE(contains(three[1].tooltip, "HP.")) << "both paragraphs of the poison text";
	EXPECT_EQ(three[2].image.get_filename(), "misc/stone.png");
	EXPECT_EQ(three[2].tooltip.rfind("stone: ", 0), 0u);
}

// A resistance that is the same for attacker and defender gets one figure, one that differs gets
// two. Blade goes from 30 to 30 + 20 = 50 and pierce from 20 to 40, while impact stays at 10
// because brace does not touch it.
TEST(GenerateReport, HitPointsShowBothResistancesWhereTheyDiffer)
{
	sidebar_board b;
	const reports::report hp = b.report(reports::UNIT_HP, 3, 3);
	ASSERT_EQ(hp.size(), 1u);
	// The text starts with a colour in angle brackets, so only what follows '>' is compared.
	// Without a '>', npos + 1 wraps to 0 and the whole text is compared.
	EXPECT_EQ(hp[0].text.substr(hp[0].text.find('>') + 1), "48/48");
	// Brace adds 20 to blade and pierce as defender only, up to 50; the lines are in byte order.
	EXPECT_EQ(hp[0].tooltip, "Resistances: \n"
							 "blade: 30% / 50%\n"
							 "fire: -10%\n"
							 "frost: -10%\n"
							 "impact: 10%\n"
							 "pierce: 20% / 40%\n"
							 "spirit: 0%\n");
}

TEST(GenerateReport, ExperienceNeededWithTheGlobalModifier)
{
	struct
	{
		int modifier;
		int x, y;
		const char* shown;
	} cases[] = {
		{100, 2, 2, "12/42"}, {70, 2, 2, "12/29"}, // (42 x 70 + 50) / 100
		{1, 2, 5, "0/1"},                          // (20 x 1 + 50) / 100 is 0: at least 1
	};
	// Adding 50 before the division rounds to the nearest whole: 42 x 70 is 2940, plus 50 is 2990,
	// and 2990 / 100 gives 29.
	for(const auto& c : cases) {
		// The guard comes before the board so that the modifier is in force while the board is
		// built; locals die in reverse order, so it also outlasts the board.
		const experience_modifier_guard guard(c.modifier);
		sidebar_board b;
		const std::string text = b.report(reports::UNIT_XP, c.x, c.y)[0].text;
		EXPECT_EQ(text.substr(text.find('>') + 1), c.shown) << c.modifier;
		EXPECT_EQ(text[0], '<');
		// The tooltip stays at 70% in every row although the experience needed changes with
		// c.modifier: it follows the scenario's experience_modifier, which the last check empties
		// to get 100%.
		EXPECT_EQ(b.report(reports::UNIT_XP)[0].tooltip, "Experience Modifier: 70%") << "the level's own value";
	}
	sidebar_board b;
	b.scenario["experience_modifier"] = "";
	EXPECT_EQ(b.report(reports::UNIT_XP, 2, 2)[0].tooltip, "Experience Modifier: 100%");
}

TEST(GenerateReport, MovesAreGreyedByTheShareLeft)
{
	struct
	{
		int moves;
		bool stoned;
		int playing;
		const char* text;
	} cases[] = {
		{5, false, 1, "<255,255,255>5/5"}, {0, false, 1, "<128,128,128>0/5"},
		{2, false, 1, "<178,178,178>2/5"}, // 128 + 0.4 x 127
		{0, false, 2, "<255,255,255>0/5"}, // another side's turn
		{5, true, 1, "<128,128,128>0/5"},  // stone holds it
	};
	// The grey level is 128 plus the share of moves left times 127, cut to a whole number: 2 of 5
	// gives 128 + 50.8 = 178.8, shown as 178. On another side's turn the text is full white even
	// with no moves left.
	for(const auto& c : cases) {
		sidebar_board b;
		b.playing_side = c.playing;
		unit& u = b.at(2, 2);
		u.set_movement(c.moves);
		if(c.stoned) {
			// The unit was given 5 moves above, yet the report must say 0/5: the count shown is
			// the one that stone leaves it.
			u.set_state("stoned", "yes");
		}
		EXPECT_EQ(b.report(reports::UNIT_MOVES, 2, 2)[0].text, c.text) << c.moves << " " << c.stoned;
	}
}

TEST(GenerateReport, WeaponsWithSlowSwarmAndTheVisibleEnemyTypes)
{
	sidebar_board b;
	// Elements 0 to 3 belong to sling and knife, 4 to 6 to hurl, 7 and 8 to pinch. The indexes
	// below shift if a weapon or special is added before them.
	const reports::report r = b.report(reports::UNIT_WEAPONS, 4, 2);
	// sling and knife of the type (two elements each), hurl with its special (three), pinch (two).
	ASSERT_EQ(r.size(), 9u);
	EXPECT_EQ(r[4].text, "<245,230,193>4-4 hurl\n") << "7 damage slowed is 4";
	EXPECT_EQ(r[4].tooltip, "hurl\n4 damage, 4 attacks");
	EXPECT_EQ(r[5].text, "<166,146,117>  ranged--impact\n\n");
	// Only the first husk in hex order decides the group of its type; the
	// hidden slinger and the fogged mourner and gravewright are left out.
	EXPECT_EQ(r[5].tooltip, "weapon range: ranged\ndamage type: impact\n+20% vs Ysk Husk\n");
	EXPECT_FALSE(b.teams[0].fogged(sidebar_board::hex(6, 4))) << "the second husk is in sight";
	EXPECT_EQ(r[6].text, "<166,146,117>  horde\n");
	EXPECT_EQ(r[6].tooltip, "Horde: fewer strikes when wounded.");
	EXPECT_EQ(r[7].text, "<245,230,193>1-1 pinch\n") << "1 damage slowed stays 1";
	EXPECT_EQ(r[7].tooltip, "pinch\n1 damage, 1 attack");

	// The horde strikes fewer times when wounded: 1 + (4 - 1) x 14 / 28.
	b.at(4, 2).set_hitpoints(14);
	// Three extra strikes times 14 / 28 is 42 / 28, which whole-number division makes 1, so 1 + 1
	// = 2 strikes. The call names no hex and still reads the unit at (4,2).
	EXPECT_EQ(b.report(reports::UNIT_WEAPONS)[4].text, "<245,230,193>4-2 hurl\n");

	// The groups run from the highest raise down, the names of a group in byte order.
	b.viewing_side = b.playing_side = 2;
	const reports::report husk = b.report(reports::UNIT_WEAPONS, 6, 2);
	ASSERT_EQ(husk.size(), 2u);
	EXPECT_EQ(husk[1].tooltip, "weapon range: melee\ndamage type: impact\n"
							   "+0% vs Vell Drover,Vell Slinger,Vell Spearhand\n-10% vs Vell Pikewarden\n");
}

TEST(GenerateReport, SwarmStrikesOfAUnitWithoutHitPointsAreTheMinimum)
{
	sidebar_board b;
	const unit& u = b.at(4, 2);
	attack_type hurl = u.attacks()[2];
	ASSERT_EQ(hurl.name(), "hurl");
	hurl.set_combat_context_from_unit(sidebar_board::hex(4, 2), map_location::null_location, u, true);
	// The arguments are the attack, the hit points and their maximum. With 28 of 28 the horde gets
	// 1 + 3 = 4 strikes, with 0 of 28 it gets 1 + 0 = 1, and a maximum of 0 gives the minimum too.
	EXPECT_EQ(weapon_strikes(hurl, 28, 28), 4u);
	EXPECT_EQ(weapon_strikes(hurl, 0, 28), 1u);
	EXPECT_EQ(weapon_strikes(hurl, 5, 0), 1u) << "no division by 0 maximum hit points";
	EXPECT_EQ(weapon_strikes(u.attacks()[0], 5, 0), 3u) << "no swarm: the attack's own number";
}

// Chaotic units get the lawful bonus with its sign turned, neutral ones stay at 0%, and a zero
// bonus is written without a sign.
TEST(GenerateReport, TimeOfDayBonusesAndTheFlippedPicture)
{
	struct
	{
		int bonus;
		const char* lawful;
		const char* chaotic;
	} cases[] = {{25, "+25%", "-25%"}, {-25, "-25%", "+25%"}, {0, "0%", "0%"}};
	for(const auto& c : cases) {
		sidebar_board b("[time]\nid=t\nname=Noon\nimage=misc/time-day.png\nlawful_bonus=" + std::to_string(c.bonus)
						+ "\n[/time]\n");
		b.mouseover = sidebar_board::hex(2, 2);
		const reports::report r = b.report(reports::TIME_OF_DAY);
		ASSERT_EQ(r.size(), 1u);
		EXPECT_EQ(r[0].text, "");
		EXPECT_EQ(r[0].image.get_filename(), "misc/time-day.png");
		EXPECT_EQ(r[0].tooltip,
			std::string("Noon\nLawful units: ") + c.lawful + "\nNeutral units: 0%\nChaotic units: " + c.chaotic)
			<< c.bonus;
	}
	const korvane::test::prefs_sandbox prefs;
	preferences::set_flip_time(true);
	sidebar_board b;
	b.mouseover = sidebar_board::hex(2, 2);
	const image::locator picture = b.report(reports::TIME_OF_DAY)[0].image;
	EXPECT_EQ(picture.get_filename() + picture.get_modifications(), "misc/time-day.png~FL(horiz)");
	preferences::set_flip_time(false);
}

TEST(GenerateReport, PictureAndPortraitWearTheSidesColour)
{
	sidebar_board b;
	b.teams[0].set_fog(false);
	for(const auto& [x, y, side] : {std::tuple{3, 3, 1}, {16, 8, 2}}) {
		for(const reports::TYPE type : {reports::UNIT_IMAGE, reports::UNIT_PROFILE}) {
			const reports::report r = b.report(type, x, y);
			ASSERT_EQ(r.size(), 1u);
			EXPECT_EQ(r[0].image.get_modifications(), "~RC(magenta>" + std::to_string(side) + ")")
				<< reports::report_name(type) << " of side " << side;
		}
	}
}

TEST(GenerateReport, ExperienceStandsOutOnTheSidebar)
{
	sidebar_board b;
	b.teams[0].set_fog(false); // the mourner out in the fog too
	bool raised = false;
	for(const auto& [loc, u] : b.units) {
		// The keys of units are 0-based and report() takes 1-based hexes, hence the + 1.
		const reports::report xp = b.report(reports::UNIT_XP, loc.x + 1, loc.y + 1);
		if(xp.empty()) {
			continue; // a unit the viewer does not see
		}
		const std::string text = xp[0].text;
		unsigned r = 0, g = 0, bl = 0;
		ASSERT_EQ(std::sscanf(text.c_str(), "<%u,%u,%u>", &r, &g, &bl), 3) << text;
		EXPECT_GE(contrast_ratio(r << 16 | g << 8 | bl, font::backdrop_sidebar), 3.0) << u.type_id() << ": " << text;
		const unit_color c = u.xp_color();
		const rgb_color own = static_cast<rgb_color>(c.r) << 16 | static_cast<rgb_color>(c.g) << 8 | c.b;
		// Remembers whether some unit's own colour has a contrast below 3. Without such a unit the
		// loop would pass even if the report used xp_color() unchanged.
		raised = raised || contrast_ratio(own, font::backdrop_sidebar) < 3;
	}
	EXPECT_TRUE(raised) << "the board holds a unit whose own experience colour is too dark for the sidebar";
}

TEST(GenerateReport, TurnAndTheSidesFiguresWithTheirMarks)
{
	{
		sidebar_board b("[time]\nid=day\n[/time]\n", -1);
		EXPECT_EQ(b.text(reports::TURN), "1\n") << "no turn limit";
	}
	{
		sidebar_board b("[time]\nid=day\n[/time]\n", 3);
		const struct
		{
			bool within;
			const char* text;
		} turns[] = {{true, "2/3\n"}, {true, "3/3\n"}, {false, "3/3\n"}, {false, "3/3\n"}};
		for(const auto& t : turns) {
			// next_turn() advances the game inside the check, so it has to run before the text is
			// read.
			EXPECT_EQ(b.status->next_turn(), t.within);
			EXPECT_EQ(b.text(reports::TURN), t.text) << "turn " << b.status->turn() << ": the limit is never passed";
		}
	}
	sidebar_board b;
	EXPECT_EQ(b.text(reports::TURN), "1/20\n");

	// The first character marks the state: '|' while another side plays, even for negative gold;
	// on the viewer's own turn '#' for negative gold and '^' for zero.
	struct
	{
		int gold;
		int playing;
		const char* text;
	} gold[] = {{-5, 1, "#-5"}, {-5, 2, "|-5"}, {0, 1, "^0"}, {12, 2, "|12"}};
	for(const auto& c : gold) {
		b.teams[0].set_gold(c.gold);
		b.playing_side = c.playing;
		EXPECT_EQ(b.text(reports::GOLD), c.text);
	}
	b.playing_side = 1;
	// Three units of upkeep, one village.
	EXPECT_EQ(b.text(reports::NUM_UNITS), "^3");
	// Three units cost 3, one village carries 1 of that, and 2 is left to pay; the number in
	// brackets is the cost before villages. With four villages 3 - 4 would be -1, and the reports
	// stop at 0.
	EXPECT_EQ(b.text(reports::UPKEEP), "^2 (3)");
	EXPECT_EQ(b.text(reports::EXPENSES), "^2");
	EXPECT_EQ(b.text(reports::VILLAGES), "^1/5");
	for(const auto& [x, y] : {std::pair{5, 5}, {14, 3}, {9, 6}}) {
		b.teams[0].get_village(sidebar_board::hex(x, y));
	}
	EXPECT_EQ(b.text(reports::UPKEEP), "^0 (3)") << "villages cover the upkeep";
	EXPECT_EQ(b.text(reports::EXPENSES), "^0");
	EXPECT_EQ(b.text(reports::VILLAGES), "^4/5");
	b.playing_side = 2;
	EXPECT_EQ(b.text(reports::INCOME).substr(0, 1), "|");
}

// The figure before the slash counts the villages owned, the one after it those the viewer knows
// of. Owning (1,2) under shroud gives 1/0; clearing (1,2) and (5,5) makes two known.
TEST(GenerateReport, VillagesKnownUnderShroud)
{
	sidebar_board b;
	config side;
	side["side"] = "1";
	side["shroud"] = "yes";
	team shrouded(side, 0);
	b.teams[0] = shrouded;
	b.teams[0].get_village(sidebar_board::hex(1, 2));
	EXPECT_EQ(b.text(reports::VILLAGES), "^1/0");
	b.teams[0].clear_shroud(sidebar_board::hex(1, 2));
	b.teams[0].clear_shroud(sidebar_board::hex(5, 5));
	EXPECT_EQ(b.text(reports::VILLAGES), "^1/2");
}

TEST(GenerateReport, TerrainAndPositionOfTheMouseHex)
{
	sidebar_board b;
	struct
	{
		int x, y;
		const char* terrain;
	} terrain[] = {
		{5, 5, "Village  (Grassland)"},        // no owner
		{1, 2, "Owned village  (Grassland)"},  // the viewer's
		{1, 7, "Allied village  (Grassland)"}, // side 3's
		{9, 6, "Village  (Grassland)"},        // the enemy's, but under fog
		{8, 2, "Forest"},                      // no underlying terrain of its own
		{0, 0, ""},                            // the border
	};
	for(const auto& c : terrain) {
		b.mouseover = sidebar_board::hex(c.x, c.y);
		EXPECT_EQ(b.text(reports::TERRAIN), c.terrain) << c.x << "," << c.y;
	}
	// Until here (9,6) read as a plain village, so fog keeps its owner from the viewer; with the
	// fog cleared the same hex names the enemy.
	b.teams[0].clear_fog(sidebar_board::hex(9, 6));
	b.mouseover = sidebar_board::hex(9, 6);
	EXPECT_EQ(b.text(reports::TERRAIN), "Enemy village  (Grassland)");

	struct
	{
		int x, y;
		const char* position;
	} position[] = {
		{3, 3, "3,3 (30%,1)"}, // the pikewarden's own hex
		{3, 5, "3,5 (40%,2)"}, // a hill
		{4, 6, "4,6 (10%,4)"}, // water
		{6, 6, "6,6 (-)"},     // a wall it cannot enter
		{0, 0, ""},
	};
	b.shown = b.selected = sidebar_board::hex(3, 3);
	// The bracket holds the sidebar unit's figures for the mouse hex and not for the hex it stands
	// on, so they change while the unit stays at (3,3). A hex it cannot enter gives a dash.
	for(const auto& c : position) {
		b.mouseover = sidebar_board::hex(c.x, c.y);
		EXPECT_EQ(b.text(reports::POSITION), c.position) << c.x << "," << c.y;
	}
	// Without a sidebar unit, only the coordinates.
	b.shown = sidebar_board::hex(9, 9);
	// selected still points at the pikewarden, so the figures in brackets depend on shown.
	b.mouseover = sidebar_board::hex(3, 5);
	EXPECT_EQ(b.text(reports::POSITION), "3,5");
}

TEST(GenerateReport, SidePlayingAndObservers)
{
	sidebar_board b;
	const reports::report flag = b.report(reports::SIDE_PLAYING);
	ASSERT_EQ(flag.size(), 1u);
	EXPECT_EQ(flag[0].image.get_filename(), "flags/flag_icon.png");
	EXPECT_EQ(flag[0].image.get_modifications(), "~RC(flag_green>1)");
	EXPECT_EQ(flag[0].tooltip, "Ada");

	EXPECT_TRUE(b.report(reports::OBSERVERS).empty());
	b.observers = {"zed", "amy", "Kit"};
	const reports::report obs = b.report(reports::OBSERVERS);
	ASSERT_EQ(obs.size(), 1u);
	EXPECT_EQ(obs[0].tooltip, "Observers:\nKit\namy\nzed\n");

	// This report is not worked out from the board: it hands back what contents holds, and nothing
	// stored gives no element.
	EXPECT_TRUE(b.report(reports::SELECTED_TERRAIN).empty()) << "nothing stored in the game";
	EXPECT_TRUE(b.report(reports::EDIT_LEFT_BUTTON_FUNCTION).empty());
	b.contents[reports::SELECTED_TERRAIN] = "Grassland";
	EXPECT_EQ(b.text(reports::SELECTED_TERRAIN), "Grassland");
}

TEST(GenerateReport, CountdownAndClock)
{
	const std::time_t noon = 1700000000;
	// Fixes the time for the whole test. The lambda refers to noon, which therefore has to be
	// declared before the clock and outlive it.
	const lg::clock_scope clock(lg::clock{nullptr, nullptr, [&] { return noon; }});
	const korvane::test::prefs_sandbox prefs;
	std::tm local{};
	localtime_r(&noon, &local);
	char expected[16];
	std::strftime(expected, sizeof(expected), "%H:%M", &local);

	sidebar_board b;
	struct
	{
		int ms;
		int playing;
		std::string text;
	} cases[] = {
		{59999, 1, "{<200,0,0>0:59"},
		{60000, 1, "{<200,200,0>1:00"},
		{125000, 1, "{2:05"},
		{125000, 2, "|2:05"},
		{0, 1, expected},
		{-10, 1, expected},
	};
	// Milliseconds are cut to whole seconds, so 59999 is 0:59 and still red, while 60000 is 1:00
	// and yellow; 125000 has no colour. At 0 or below the report shows the time of day instead.
	for(const auto& c : cases) {
		b.teams[0].set_countdown_time(c.ms);
		b.playing_side = c.playing;
		EXPECT_EQ(b.text(reports::REPORT_COUNTDOWN), c.text) << c.ms;
	}
	EXPECT_EQ(b.text(reports::REPORT_CLOCK), expected);
	// Date and time in this format make 19 characters, over the limit of 9, and the report comes
	// back empty rather than cut.
	preferences::set("clock_format", "%Y-%m-%d %H:%M:%S");
	EXPECT_TRUE(b.report(reports::REPORT_CLOCK).empty()) << "longer than 9 characters";
	preferences::set("clock_format", "%H:%M:%S");
	EXPECT_EQ(b.text(reports::REPORT_CLOCK).size(), 8u);
	preferences::set("clock_format", "%H:%M");
}

} // namespace
