/*
 * Checks the attack dialog from its texts up to whole fights. The lower layer builds battle
 * contexts for an attacker and the defender south of it and compares the menu rows, damage lines
 * and outcome bars made from them. The upper layer queues key presses with set_script() and then
 * starts the attack through the mouse handler, which runs the dialog, the fight and the
 * advancement questions before it returns; the script must therefore be complete beforehand.
 * Results are read from the controller's units and stacks, the shared recorder and the drawn
 * sidebar.
 */
#include "commands/attack_dialog.hpp"

#include "base/gettext.hpp"
#include "commands/attack_prediction_display.hpp"
#include "commands/mouse_handler.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "map/map.hpp"
#include "media/font.hpp"
#include "replay/replay.hpp"
#include "rules/attack_prediction.hpp"
#include "sides/team.hpp"
#include "support/command_play.hpp"
#include "support/drawn_reports.hpp"
#include "support/drawn_text.hpp"
#include "support/game_language.hpp"
#include "support/screenshot.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::test::command_level;
using korvane::test::placed_unit;

// Three hexes in from the corner, so the defender, a unit behind it and one north of the attacker
// all fit on the 10 by 8 map.
const map_location attacker_hex(3, 3);

class attack_dialog_test : public korvane::test::command_play
{
protected:
	static map_location neighbour(const map_location& hex, map_location::direction d) { return hex.get_direction(d); }

	/** @a attacker of side 1 at attacker_hex, @a defender of side 2 south of it, and @a more. */
	korvane::test::headless_controller& fight(const std::string& attacker, const std::string& defender,
		std::vector<placed_unit> more = {}, const std::string& side2 = "human")
	{
		// The list is a copy, so appending the two fighters leaves the caller's extra units as
		// they were.
		more.push_back({attacker, 1, attacker_hex});
		more.push_back({defender, 2, defender_hex()});
		return start_commands(command_level(10, 8, more, side2));
	}
	static map_location defender_hex() { return neighbour(attacker_hex, map_location::south); }

	// The contexts come in menu order, and best receives the index of the preselected one among
	// them, not its attack number.
	std::vector<battle_context> weapons(std::size_t& best)
	{
		auto& c = *controller;
		return usable_weapons(c.map(), c.teams(), c.units(), c.status(), korvane::test::command_unit_data().data,
			attacker_hex, defender_hex(), best);
	}
	std::vector<std::string> rows()
	{
		std::size_t best = 0;
		std::vector<battle_context> w = weapons(best);
		std::vector<std::string> r;
		for(std::size_t i = 0; i < w.size(); ++i) {
			r.push_back(attack_menu_row(w[i], unit_at(attacker_hex), attacker_hex, unit_at(defender_hex()),
				defender_hex(), i == best));
		}
		return r;
	}
	fight_view view()
	{
		auto& c = *controller;
		return fight_view{c.map(), c.teams(), c.units(), c.status(), korvane::test::command_unit_data().data};
	}
	/** The damage lines of the attacker's weapon @a weapon, as "left|right". */
	std::vector<std::string> attacker_lines(int weapon)
	{
		auto& c = *controller;
		// The defender's weapon goes in as -1; the one the context settled on is read back from
		// its stats for the damage lines below.
		battle_context bc(c.map(), c.teams(), c.units(), c.status(), korvane::test::command_unit_data().data,
			attacker_hex, defender_hex(), weapon, -1);
		const combatant& outcome = bc.get_attacker_combatant();
		const damage_lines lines = build_damage_lines(view(), bc.get_attacker_stats(), unit_at(attacker_hex),
			attacker_hex, outcome.untouched, unit_at(defender_hex()), defender_hex(), bc.get_defender_stats().weapon);
		std::vector<std::string> joined;
		for(std::size_t i = 0; i < lines.left.size(); ++i) {
			// Pairs the columns by index, which relies on left and right having the same length.
			joined.push_back(lines.left[i] + "|" + lines.right[i]);
		}
		return joined;
	}

	static std::function<void()> idle()
	{
		return [] {};
	}
	std::vector<std::function<void()>> confirm() { return press(SDLK_RETURN); }
	std::vector<std::function<void()>> cancel() { return press(SDLK_ESCAPE); }

	/** The names of the children of the recorded commands from @a first on. */
	static std::vector<std::string> commands_since(std::size_t first)
	{
		std::vector<std::string> names;
		const config::child_list& all = recorder.command_list();
		for(std::size_t i = first; i < all.size(); ++i) {
			// Children are grouped by key, so a name is added once per command even if that
			// command has several children of the name.
			for(const auto& [key, children] : all[i]->all_children()) {
				(void)children;
				names.push_back(key);
			}
		}
		return names;
	}
};

TEST_F(attack_dialog_test, rows_compare_each_usable_weapon_with_the_answer_and_the_best_is_preselected)
{
	fight("Fixture Blade", "Fixture Target");
	// The feint (attack weight 0) gets no row. The target resists blades (80) and
	// suffers pierce (125); its only answer is in melee. On grass both are hit 60 times in 100.
	const std::vector<std::string> expected{
		"&attacks/saber.png=~sword\n6-3  (60%)\n=<245,230,193>- melee -=~fist\n3-2  (60%)\n=&attacks/grasp.png",
		"*&attacks/javelin.png=~bow\n7-3  (60%)\ndeadeye =<245,230,193>- ranged -=~\n0-0  (0%)\n =&attacks/"
		"blank-attack.png",
		"&attacks/chill_touch.png=~leech\n4-2  (60%)\nleech =<245,230,193>- melee -=~fist\n3-2  (60%)\n "
		"=&attacks/grasp.png",
		"&attacks/sling.png=~net\n3-2  (60%)\nnumbing =<245,230,193>- ranged -=~\n0-0  (0%)\n =&attacks/"
		"blank-attack.png",
	};
	EXPECT_EQ(rows(), expected);
	// Starts out of range, so finding 1 afterwards proves that weapons() wrote it.
	std::size_t best = 99;
	const std::vector<battle_context> w = weapons(best);
	ASSERT_EQ(w.size(), 4u);
	EXPECT_EQ(best, 1u);
	// Row 3 is also attack 3, so the weapon left out does not come before any of the four shown
	// and their row indices match the attack numbers.
	EXPECT_EQ(w[3].get_attacker_stats().attack_num, 3);
}

TEST_F(attack_dialog_test, damage_lines_spell_out_specials_resistances_slow_and_leadership)
{
	struct row
	{
		std::string attacker;
		int weapon;
		std::vector<placed_unit> more;
		bool slowed;
		std::vector<std::string> lines;
	};
	// The hex on the far side of the defender as seen from the attacker, where a friend makes the
	// backstab count: 5 * 2 * 0.8 = 8, against 5 * 0.8 = 4 without one.
	const map_location behind = neighbour(defender_hex(), map_location::south);
	// Next to the attacker but not to the defender, so the captain placed here adds only
	// leadership: 8 * 0.8 * 1.25 = 8, where the same sword alone gives 6.4, shown as 6.
	const map_location beside = neighbour(attacker_hex, map_location::north);
	const std::vector<row> rows{
		{"Fixture Blade", 0, {}, false, {"sword|8", "Defender resistance vs blade|* 0.8", "Total damage|6-3 (60%)"}},
		{"Fixture Blade", 1, {}, false, {"bow|6", "Defender vulnerability vs pierce|* 1.2", "Total damage|7-3 (60%)"}},
		{"Fixture Blade", 2, {}, true, {"leech|4", "Slowed|* 0.5", "Total damage|2-2 (60%)"}},
		// Backstab counts only from behind, with a friend opposite.
		{"Fixture Rogue", 0, {{"Fixture Blade", 1, behind}}, false,
			{"dagger|5", "knife in the back|* 2", "Defender resistance vs blade|* 0.8", "Total damage|8-3 (60%)"}},
		{"Fixture Rogue", 0, {}, false, {"dagger|5", "Defender resistance vs blade|* 0.8", "Total damage|4-3 (60%)"}},
		{"Fixture Rogue", 1, {}, false,
			{"lunge|6", "lunge|* 1.5", "Defender vulnerability vs pierce|* 1.2", "Total damage|11-2 (60%)"}},
		{"Fixture Blade", 0, {{"Fixture Captain", 1, beside}}, false,
			{"sword|8", "Defender resistance vs blade|* 0.8", "Leadership|+25%", "Total damage|8-3 (60%)"}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.attacker + " " + std::to_string(r.weapon) + " " + r.lines.front());
		fight(r.attacker, "Fixture Target", r.more);
		if(r.slowed) {
			// Set after fight() has placed the unit and before the context is built, as the damage
			// is worked out there: 4 * 0.5 = 2.
			unit_at(attacker_hex).set_state("slowed", "yes");
		}
		std::vector<std::string> lines = attacker_lines(r.weapon);
		ASSERT_FALSE(lines.empty());
		// The closing line carries a computed chance. Only its label is checked, and it is then
		// removed so that the rest can be compared exactly.
		EXPECT_EQ(lines.back().substr(0, lines.back().find('|')), "Chance of being unscathed");
		lines.pop_back();
		EXPECT_EQ(lines, r.lines);
	}
}

TEST_F(attack_dialog_test, multipliers_and_probabilities_are_written_as_the_pane_shows_them)
{
	// The percentage is divided by 100 and written without trailing zeros: 150 becomes 1.5 and 200
	// becomes 2.
	const std::pair<int, const char*> multipliers[] = {{200, "* 2"}, {150, "* 1.5"}, {125, "* 1.25"}, {80, "* 0.8"},
		{100, "* 1"}, {50, "* 0.5"}};
	for(const auto& [percent, written] : multipliers) {
		EXPECT_EQ(multiplier_text(percent), written) << percent;
	}
	// One decimal, with a leading space below ten so that the figures line up. A value that would
	// round to 100.0 loses its decimal, as 0.9996 does.
	const std::pair<double, const char*> probabilities[] = {{1.0, "100 %"}, {0.9996, "100 %"}, {0.05, " 5.0 %"},
		{0.0, " 0.0 %"}, {0.5, "50.0 %"}, {0.1234, "12.3 %"}};
	for(const auto& [p, written] : probabilities) {
		EXPECT_EQ(format_probability(p), written) << p;
	}
}

TEST_F(attack_dialog_test, the_likeliest_ten_outcomes_above_a_thousandth_are_kept_in_hit_point_order)
{
	// The index is the hit points left and the value is the probability of ending there.
	std::vector<double> dist(20, 0.0);
	dist[0] = 0.0005; // below the threshold
	dist[1] = 0.001;  // at it: not above
	for(int hp = 2; hp < 14; ++hp) {
		// Gives twelve candidates, from 0.02 at 2 hit points to 0.13 at 13. Keeping the ten
		// likeliest drops 2 and 3, so the list runs from 4 to 13.
		dist[hp] = 0.01 * hp;
	}
	const auto outcomes = likely_hp_outcomes(dist);
	ASSERT_EQ(outcomes.size(), 10u);
	EXPECT_EQ(outcomes.front().first, 4);
	EXPECT_EQ(outcomes.back().first, 13);
	for(std::size_t i = 1; i < outcomes.size(); ++i) {
		EXPECT_LT(outcomes[i - 1].first, outcomes[i].first);
	}
	// With fewer than ten candidates the limit on their number drops nothing, so it is the
	// threshold alone that empties this list.
	EXPECT_TRUE(likely_hp_outcomes({0.0005, 0.0}).empty());
}

TEST_F(attack_dialog_test, outcome_bars_run_from_the_highest_hit_points_with_two_pixels_at_least)
{
	battle_context::unit_stats stats;
	stats.hp = 20;
	battle_context::unit_stats opponent;
	// Given in rising order but drawn from the highest down: 20 is row 0, 12 is row 1 and 0 is row
	// 2. Each bar is scaled by its own probability, so these need not add up to 1.
	const std::vector<std::pair<int, double>> outcomes{{0, 0.0015}, {12, 0.5}, {20, 1.0}};
	const hp_distribution_image img = render_hp_distribution(outcomes, stats, opponent);
	ASSERT_FALSE(img.image.null());
	EXPECT_EQ(img.width, 233);
	EXPECT_EQ(img.height, 3 * 14 + 5);
	// Measures a bar by counting the pixels of exactly one colour along a single line through the
	// row. Rows are 14 pixels high, and the scan begins at x = 34, where the bars start.
	const auto bar_length = [&](int row, Uint32 rgb) {
		int n = 0;
		for(int x = 34; x < img.width; ++x) {
			Uint8 r, g, b;
			// Goes through the surface's own format, so the comparison does not depend on how it
			// lays out its channels.
			SDL_GetRGB(korvane::test::pixel32(img.image.get(), x, row * 14 + 9), img.image->format, &r, &g, &b);
			if(((Uint32(r) << 16) | (Uint32(g) << 8) | b) == rgb) {
				++n;
			}
		}
		return n;
	};
	EXPECT_EQ(bar_length(0, 0x08ca00), 146); // untouched: green, the whole bar
	// Half of the full 146 pixels. For the row below, 0.0015 * 146 is about 0.2, which the minimum
	// raises to 2.
	EXPECT_EQ(bar_length(1, 0xf4c900), 73);  // wounded: yellow
	EXPECT_EQ(bar_length(2, 0xe50000), 2);   // dead: red, never shorter than 2
	// An opponent that turns to stone changes the colour of the wounded row: the first pixel of
	// row 1 is now grey where it was yellow.
	opponent.stones = true;
	const hp_distribution_image stoned = render_hp_distribution(outcomes, stats, opponent);
	Uint8 r, g, b;
	SDL_GetRGB(korvane::test::pixel32(stoned.image.get(), 34, 14 + 9), stoned.image->format, &r, &g, &b);
	EXPECT_EQ((Uint32(r) << 16) | (Uint32(g) << 8) | b, 0x9a9a9au);
}

TEST_F(attack_dialog_test, cancelling_changes_nothing)
{
	auto& c = fight("Fixture Blade", "Fixture Target");
	// The goto and the undo entry are there to be lost: a confirmed attack clears both, so finding
	// them afterwards shows that the cancel came before any change.
	unit_at(attacker_hex).set_goto(map_location(9, 0));
	c.undos().push_back(undo_entry({}, 0, -1, map_location::null_location, -1, unit_at(attacker_hex)));
	const std::size_t before = recorder.command_count();
	set_script(cancel());
	EXPECT_FALSE(mouse().start_attack(c.units().find(attacker_hex), c.units().find(defender_hex())));
	EXPECT_EQ(recorder.command_count(), before);
	EXPECT_EQ(c.undos().size(), 1u);
	EXPECT_EQ(unit_at(attacker_hex).get_goto(), map_location(9, 0));
	EXPECT_EQ(unit_at(defender_hex()).hitpoints(), 40);
}

TEST_F(attack_dialog_test, a_confirmed_attack_clears_the_stacks_records_fights_and_advances_both)
{
	// Both one fight from advancing; the defender's side is a computer player's.
	auto& c = fight("Fixture Recruit", "Fixture Recruit", {}, "ai");
	// Level 0 against level 0 gains nothing: both are at their maximum already.
	unit_at(attacker_hex).set_experience(10);
	unit_at(defender_hex()).set_experience(10);
	unit_at(attacker_hex).set_goto(map_location(9, 0));
	c.undos().push_back(undo_entry({}, 0, -1, map_location::null_location, -1, unit_at(attacker_hex)));
	// Fills the redo stack as well, so that both stacks have something to clear.
	c.redos().push_back(c.undos().back());
	const int bonus = c.teams()[0].action_bonus_count();
	const std::size_t before = recorder.command_count();
	// The attack dialog, then the attacker's advancement: the second row.
	set_script(then(confirm(), then({idle(), key_event(SDLK_DOWN), idle()}, confirm())));
	ASSERT_TRUE(mouse().start_attack(c.units().find(attacker_hex), c.units().find(defender_hex())));
	EXPECT_TRUE(c.undos().empty());
	EXPECT_TRUE(c.redos().empty());
	EXPECT_EQ(c.teams()[0].action_bonus_count(), bonus + 1);
	const std::vector<std::string> names = commands_since(before);
	ASSERT_FALSE(names.empty());
	EXPECT_EQ(names.front(), "attack");
	// The attack is the first command recorded since the count was taken, so its index is the
	// count itself.
	const config& attack = *recorder.command_list()[before]->child("attack");
	// Return was pressed without moving in the list, so the preselected row, here weapon 0, is
	// what gets recorded.
	EXPECT_EQ(attack["weapon"].str(), "0");
	// The attacker took the second type; the defender, a computer player's, advanced at random.
	ASSERT_NE(c.units().find(attacker_hex), c.units().end());
	EXPECT_EQ(unit_at(attacker_hex).type_id(), "Fixture Rogue");
	EXPECT_FALSE(unit_at(attacker_hex).get_goto().valid());
	// The defender may have fallen in the fight, and unit_at() is used only once it is known to
	// stand.
	if(c.units().find(defender_hex()) != c.units().end()) {
		EXPECT_NE(unit_at(defender_hex()).type_id(), "Fixture Recruit");
	}
	// One choice for the attacker and, if the defender lived to advance, one for it too: a random
	// choice is recorded like a player's.
	EXPECT_EQ(std::count(names.begin(), names.end(), "choose"),
		c.units().find(defender_hex()) != c.units().end() ? 2 : 1);
}

TEST_F(attack_dialog_test, the_sidebar_shows_the_attacker_as_the_fight_left_it)
{
	auto& c = fight("Fixture Blade", "Fixture Target");
	gui().select_hex(attacker_hex);
	// Draws once before the fight, so that the reports hold texts to compare with later.
	gui().draw(true, true);
	const auto shown = [&](reports::TYPE type) {
		// Reads only the first element of a report, and gives an empty text where the report has
		// none.
		const reports::report& r = gui().drawn_report(type);
		return r.empty() ? std::string() : r.front().text;
	};
	const std::string xp_before = shown(reports::UNIT_XP);
	const std::string moves_before = shown(reports::UNIT_MOVES);
	set_script(confirm());
	ASSERT_TRUE(mouse().start_attack(c.units().find(attacker_hex), c.units().find(defender_hex())));
	ASSERT_EQ(gui().displayed_unit_hex(), attacker_hex);
	// Looked up after the fight, so that it refers to the unit as it now stands on the map.
	const unit& after = unit_at(attacker_hex);
	EXPECT_EQ(after.movement_left(), 0);
	EXPECT_NE(shown(reports::UNIT_XP), xp_before);
	EXPECT_NE(shown(reports::UNIT_MOVES), moves_before);
	EXPECT_NE(shown(reports::UNIT_XP).find(std::to_string(after.experience()) + "/"), std::string::npos)
		<< shown(reports::UNIT_XP);
	// The character before the zero is part of the search, so that a text such as 10/ does not
	// match.
	EXPECT_NE(shown(reports::UNIT_MOVES).find(">0/"), std::string::npos) << shown(reports::UNIT_MOVES);
}

/** The fight played as a player does: the attacker clicked, then the defender, the pointer left over it. */
TEST_F(attack_dialog_test, after_a_fight_played_with_the_pointer_the_drawn_sidebar_shows_the_attacker)
{
	// Reduces the drawn unit fields to one string of checksums, so two moments can be compared in
	// one step. It reads the screen surface, so gui().draw() has to come first.
	const auto sidebar = [&] {
		std::string sums;
		for(int r = reports::UNIT_DESCRIPTION; r <= reports::UNIT_PROFILE; ++r) {
			const theme::status_item* item =
				gui().get_theme().get_status_item(reports::report_name(static_cast<reports::TYPE>(r)));
			// A theme need not have an item for each report; those without one add nothing to the
			// string.
			if(item != nullptr) {
				SDL_Rect area = item->location(gui().screen_area());
				sums += korvane::test::pixel_checksum(get_surface_portion(video.get_surface(), area)) + " ";
			}
		}
		return sums;
	};
	// Every text of the sidebar's unit fields shows whole where it is drawn.
	std::vector<reports::TYPE> unit_fields;
	// Walks the enum by number, so the unit reports have to stay contiguous between these two
	// names.
	for(int r = reports::UNIT_DESCRIPTION; r <= reports::UNIT_PROFILE; ++r) {
		unit_fields.push_back(static_cast<reports::TYPE>(r));
	}
	struct
	{
		const char* name;
		const char* defender;
		int attacker_hp, defender_hp;
		/** Whether the attacker still stands, the defender too. */
		bool attacker_stands, defender_stands;
		const char* locale;
	} cases[] = {{"both stand", "Fixture Target", 36, 40, true, true, "en_GB"},
		{"the killing blow", "Fixture Target", 36, 1, true, false, "en_GB"},
		{"the attacker falls", "Fixture Rogue", 1, 30, false, true, "en_GB"},
		{"both stand, in German", "Fixture Target", 36, 40, true, true, "de_DE"},
		{"the killing blow, in German", "Fixture Target", 36, 1, true, false, "de_DE"}};
	for(const auto& k : cases) {
		SCOPED_TRACE(k.name);
		// Constructed before fight(), so that the screen is set up and drawn in this language, and
		// held until the end of the case.
		const korvane::test::game_language_scope language(k.locale);
		auto& c = fight("Fixture Blade", k.defender);
		unit_at(attacker_hex).set_hitpoints(k.attacker_hp);
		unit_at(defender_hex()).set_hitpoints(k.defender_hp);
		gui().draw(true, true);
		click(attacker_hex);
		// The dialog opens on the press; the button comes up over it, the sword is chosen, and Return fights.
		const auto [x, y] = point_of(defender_hex());
		set_script(
			then({[this, x = x, y = y] { input.set_mouse(x, y, 0); }, key_event(SDLK_UP), idle(), idle()}, confirm()));
		// The dialog runs inside this click. Against the Target the preselected row is 1, so the
		// single Up in the script reaches row 0, the sword.
		click(defender_hex());
		// Releases the confirming key so that it does not count as held in the next case.
		input.set_key(SDLK_RETURN, false);
		// Stops the test if the fight ended otherwise, since the file name and the comparisons
		// below depend on who stands.
		ASSERT_EQ(c.units().count(attacker_hex), k.attacker_stands ? 1u : 0u);
		ASSERT_EQ(c.units().count(defender_hex()), k.defender_stands ? 1u : 0u);
		if(k.attacker_stands) {
			// With both alive nothing else would tell a fight from a dialog that was closed
			// without one.
			ASSERT_EQ(unit_at(attacker_hex).attacks_left(), 0) << "no fight";
		}
		gui().draw(true, true);
		const std::string after = sidebar();
		// The name is put together from the outcome and the locale, with no suffix for en_GB, so
		// each of the five cases writes its own picture, such as
		// sidebar_after_the_killing_blow_de_DE.
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(),
			std::string("sidebar_after_")
				+ (k.attacker_stands ? (k.defender_stands ? "a_fight" : "the_killing_blow") : "the_attacker_fell")
				+ (std::string(k.locale) == "en_GB" ? "" : std::string("_") + k.locale))
						 .empty());
		EXPECT_EQ(korvane::test::cut_report_texts(gui(), video.get_surface(), unit_fields), "");

		// With the attacker standing, the same as with the pointer brought onto it; else the unit under the pointer.
		const map_location shown = k.attacker_stands ? attacker_hex : defender_hex();
		// Moves away first, so that the next hover enters the hex anew and has the sidebar filled
		// again.
		hover(map_location(8, 0));
		hover(shown);
		gui().draw(true, true);
		EXPECT_EQ(after, sidebar());
		// Guards the comparison above: a sidebar that never changed would pass it. Only with both
		// standing is there a second unit to show.
		if(k.attacker_stands && k.defender_stands) {
			hover(defender_hex());
			gui().draw(true, true);
			EXPECT_NE(after, sidebar()) << "the pointer coming onto the defender shows it";
		}
	}

	// A unit shown, then gone from the map (killed on another side's turn, say): no report keeps it.
	auto& c = fight("Fixture Blade", "Fixture Target");
	gui().display_unit_hex(defender_hex());
	gui().draw(true, true);
	// The report has to be filled first, or its being empty at the end would prove nothing.
	ASSERT_FALSE(gui().drawn_report(reports::UNIT_HP).empty());
	c.units().erase(defender_hex());
	// The unit was taken straight out of the map, so the display is told that its unit reports are
	// out of date before it draws again.
	gui().invalidate_unit();
	gui().draw(true, true);
	EXPECT_TRUE(gui().drawn_report(reports::UNIT_HP).empty());
}

/** A computer side's leader, named as the game names it, in the defender's pane: its name drawn whole. */
TEST_F(attack_dialog_test, the_profile_name_of_a_computer_player_is_drawn_whole)
{
	for(const char* locale : {"en_GB", "de_DE"}) {
		SCOPED_TRACE(locale);
		const korvane::test::game_language_scope language(locale);
		auto& c = fight("Fixture Blade", "Fixture Target");
		// Looked up once the language is set, so the German pass measures the translated name.
		const std::string name = dsgettext("korvane", "Computer player");
		unit_at(defender_hex()).set_user_description(name);
		surface shot;
		// The dialog exists only while start_attack() runs, so the picture is taken by the first
		// step of the script and Escape follows.
		set_script(then({[&] { shot = make_neutral_surface(video.get_surface()); }}, cancel()));
		EXPECT_FALSE(mouse().start_attack(c.units().find(attacker_hex), c.units().find(defender_hex())));
		input.set_key(SDLK_ESCAPE, false);
		ASSERT_FALSE(shot.null());
		EXPECT_FALSE(korvane::test::save_screenshot(shot, std::string("attack_dialog_profile_") + locale).empty());
		// The pane writes it at 14 points, smaller where that does not fit.
		EXPECT_GT(korvane::test::drawn_whole_at(shot, gui().map_outside_area(), name, {14, 13, 12, 11, 10},
					  font::colour_text),
			0)
			<< name;
	}
}

TEST_F(attack_dialog_test, a_human_defender_is_asked_too)
{
	// Side 2 keeps the default "human", so the defender's advancement opens a dialog of its own
	// and the script needs a third part; for a computer side two were enough.
	auto& c = fight("Fixture Recruit", "Fixture Recruit");
	unit_at(attacker_hex).set_experience(10);
	unit_at(defender_hex()).set_experience(10);
	// The attack, the attacker's question (first row), then the defender's (second row).
	set_script(then(confirm(), then(confirm(), then({idle(), key_event(SDLK_DOWN), idle()}, confirm()))));
	ASSERT_TRUE(mouse().start_attack(c.units().find(attacker_hex), c.units().find(defender_hex())));
	EXPECT_EQ(unit_at(attacker_hex).type_id(), "Fixture Blade");
	// Checked before unit_at() reads the hex, as the defender has to survive to be asked.
	ASSERT_NE(c.units().find(defender_hex()), c.units().end());
	EXPECT_EQ(unit_at(defender_hex()).type_id(), "Fixture Rogue");
}

} // namespace
