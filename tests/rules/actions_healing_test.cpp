/*
 * Checks how calculate_healing changes hit points and poison at a side's turn start, and that
 * reset_resting touches one side's units only. Each table row gets a fresh 3x3 board with the
 * patient in the middle; the healing runs for side 1, then hit points, poison and the shown amount
 * are compared. The animator is not passed to the call, so it must exist beforehand to collect
 * anything. Sides 1 and 2 share a team, side 3 is their enemy.
 */
#include "rules/actions.hpp"

#include "base/game_config.hpp"
#include "replay/replay.hpp"
#include "support/path_scenario.hpp"
#include "support/recording_animator.hpp"
#include "support/recording_display.hpp"

#include <gtest/gtest.h>

namespace {

using korvane::test::path_scenario;
typedef map_location loc;

struct helper
{
	const char* type; // null: none
	int side;
	loc at;
};

struct heal_case
{
	const char* name;
	int patient_side;
	int hp;
	bool poisoned;
	bool resting;
	bool village;
	helper a, b;
	int expected_hp;
	bool still_poisoned;
	int animated; // amount shown; 0: nothing played
};

// Only a null type marks a helper as absent; its side and hex are then not read.
const helper none{nullptr, 0, loc()};
const loc north(1, 0);
const loc south(1, 2);

TEST(calculate_healing, poison_curing_healers_villages_rest_and_other_sides)
{
	// Poison takes 8 but leaves at least 1: 20 becomes 12, while 5 becomes 1 and shows -4. A cure
	// or a held-off poison uses up the turn, so even a resting patient stays at 20. Otherwise the
	// best single source counts and rest adds 2: 20 + 8 + 2 is 30. The maximum also cuts the shown
	// amount: 30 + 8 + 2 stops at 34 and shows 4.
	const heal_case cases[] = {
		{"poison hurts", 1, 20, true, false, false, none, none, 12, true, -8},
		{"poison stops at 1", 1, 5, true, false, false, none, none, 1, true, -4},
		{"at 1 hit point nothing", 1, 1, true, false, false, none, none, 1, true, 0},
		{"own curer cures, no healing at all", 1, 20, true, true, false, {"Ysk Mourner", 1, north}, none, 20, false, 0},
		{"allied curer holds the poison off", 1, 20, true, true, false, {"Ysk Mourner", 2, north}, none, 20, true, 0},
		{"slowing healer holds it off", 1, 20, true, false, false, {"Vell Drover", 1, north}, none, 20, true, 0},
		{"enemy curer does nothing", 1, 20, true, false, false, {"Ysk Mourner", 3, north}, none, 12, true, -8},
		{"a village cures", 1, 20, true, true, true, none, none, 20, false, 0},
		{"regeneration cures itself", 1, 20, true, false, false, {"Ysk Gravewright", 1, loc(2, 2)}, none, 12, true, -8},
		{"rest alone", 1, 20, false, true, false, none, none, 22, false, 2},
		{"best healer plus rest", 1, 20, false, true, false, {"Vell Drover", 1, north}, {"Ysk Mourner", 1, south}, 30,
			false, 10},
		{"village and healer do not stack", 1, 20, false, false, true, {"Ysk Mourner", 1, north}, none, 28, false, 8},
		{"healing stops at the maximum", 1, 30, false, true, true, none, none, 34, false, 4},
		{"full hit points: left alone", 1, 34, false, true, true, none, none, 34, false, 0},
		{"an ally's unit mended by this side's healer", 2, 20, false, true, false, {"Ysk Mourner", 1, north}, none, 28,
			false, 8},
		{"an ally's unit tended by this side's healer", 2, 20, false, true, false, {"Vell Drover", 1, north}, none, 24,
			false, 4},
		{"an ally's unit takes no poison now", 2, 20, true, false, false, none, none, 20, true, 0},
		{"an ally's unit gets no village or rest now", 2, 20, false, true, true, none, none, 20, false, 0},
	};
	for(const heal_case& c : cases) {
		path_scenario s(korvane::test::board_text(
							{{"Gg", "Gg", "Gg"}, {"Gg", c.village ? "Gg^Vh" : "Gg", "Gg"}, {"Gg", "Gg", "Gg"}}),
			"[side]\nside=1\nteam_name=a\n[/side]\n[side]\nside=2\nteam_name=a\n[/side]\n"
			"[side]\nside=3\nteam_name=b\n[/side]\n");
		unit& p = s.place("Vell Spearhand", c.patient_side, loc(1, 1));
		p.set_hitpoints(c.hp);
		p.set_resting(c.resting);
		if(c.poisoned) {
			p.set_state("poisoned", "yes");
		}
		for(const helper& h : {c.a, c.b}) {
			if(h.type == nullptr) {
				continue;
			}
			unit& hu = s.place(h.type, h.side, h.at);
			hu.set_resting(false);
		}
		// Regeneration belongs to the patient itself: swap it in.
		if(c.a.type != nullptr && std::string(c.a.type) == "Ysk Gravewright") {
			// The copy must come before the erase, after which a reference to the unit would
			// dangle.
			unit g = s.units.find(c.a.at)->second;
			s.units.erase(c.a.at);
			s.units.erase(loc(1, 1));
			g.set_hitpoints(c.hp);
			g.set_state("poisoned", "");
			g.set_resting(false);
			s.units.insert(std::make_unique<unit_pair>(loc(1, 1), g));
			// First turn: regrowth heals 8; poisoned, it cures instead.
			korvane::test::recording_animator animator;
			calculate_healing(nullptr, *s.map, s.units, 1, s.teams, true);
			EXPECT_EQ(s.units.find(loc(1, 1))->second.hitpoints(), c.hp + 8) << c.name;
			// Regrowth has brought 20 to 28; the second call spends itself on the cure, so 28
			// stays.
			s.units.find(loc(1, 1))->second.set_state("poisoned", "yes");
			calculate_healing(nullptr, *s.map, s.units, 1, s.teams, true);
			EXPECT_EQ(s.units.find(loc(1, 1))->second.hitpoints(), c.hp + 8) << c.name;
			EXPECT_EQ(s.units.find(loc(1, 1))->second.get_state("poisoned"), "") << c.name;
			continue;
		}
		korvane::test::recording_animator animator;
		korvane::test::recording_display disp;
		calculate_healing(&disp, *s.map, s.units, 1, s.teams, true);
		const unit& after = s.units.find(loc(1, 1))->second;
		EXPECT_EQ(after.hitpoints(), c.expected_hp) << c.name;
		EXPECT_EQ(after.get_state("poisoned") == "yes", c.still_poisoned) << c.name;
		// Helpers may be healed in the same call, so only the patient's entries count. Comparing
		// whole lists also catches an amount shown twice.
		std::vector<int> shown;
		for(const auto& h : animator.healings) {
			if(h.loc == loc(1, 1)) {
				shown.push_back(h.amount);
			}
		}
		EXPECT_EQ(shown, c.animated == 0 ? std::vector<int>() : std::vector<int>{c.animated}) << c.name;
	}
}

TEST(calculate_healing, unhealable_units_and_quiet_turn_starts)
{
	path_scenario s(korvane::test::plain_board_text(3, 3));
	unit& p = s.place("Vell Spearhand", 1, loc(1, 1));
	p.set_hitpoints(20);
	p.set_state("poisoned", "yes");
	// Setting healable to "no" shuts out harm as well as help: the poison takes nothing.
	p.set_state("healable", "no");
	korvane::test::recording_animator animator;
	calculate_healing(nullptr, *s.map, s.units, 1, s.teams, true);
	EXPECT_EQ(p.hitpoints(), 20);

	p.set_state("healable", "");
	// With the last argument false the poison still takes 8, but nothing is animated.
	calculate_healing(nullptr, *s.map, s.units, 1, s.teams, false);
	EXPECT_EQ(p.hitpoints(), 12);
	// Skipping silences the animation too while hit points still fall, 12 to 4. The recorder
	// outlives this test, so the skip is switched off again.
	recorder.set_skip(true);
	calculate_healing(nullptr, *s.map, s.units, 1, s.teams, true);
	recorder.set_skip(false);
	EXPECT_EQ(p.hitpoints(), 4);
	EXPECT_TRUE(animator.healings.empty());
}

TEST(reset_resting, marks_the_sides_units_only)
{
	path_scenario s(korvane::test::plain_board_text(3, 3));
	unit& a = s.place("Vell Spearhand", 1, loc(0, 0));
	unit& b = s.place("Ysk Husk", 2, loc(2, 2));
	a.set_resting(false);
	b.set_resting(false);
	reset_resting(s.units, 1);
	EXPECT_TRUE(a.resting());
	EXPECT_FALSE(b.resting());
}

} // namespace
