// The unit scenes on the scenes screen: what each queues on its animator
// (events, values, texts, facings, the temporary unit), where it scrolls,
// and how it leaves the units.

#include "animation/unit_display.hpp"

#include "media/animation_clock.hpp"
#include "media/video.hpp"
#include "preferences/preferences.hpp"
#include "rules/advancement.hpp"
#include "rules/unit_display_hooks.hpp"
#include "support/screenshot.hpp"
#include "support/unit_data.hpp"
#include "support/unit_scenes.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::queued_animation;

/** Hexes of the scenario, 0-based. */
const map_location bastion(4, 1), spearhand(4, 2), hollow(4, 3), drover(1, 1), pikewarden(1, 3), stonecaster(0, 2),
	outrider(0, 7), barrowlord(9, 0), drowned(8, 5), swamp_mid(8, 6), swamp_end(8, 7), far_village(outrider);

// Each test plays a scene through scenes() and then reads what it left: the entries in queued, the
// events() list, the facings, and the temporary unit on disp. Entries pile up over calls, so a
// test that plays more than one scene clears queued in between when it wants to count from zero.
class unit_display_test : public korvane::test::unit_scenes_screen
{
protected:
	// The cast is to a reference, so hooks of another type end the test with std::bad_cast instead
	// of giving a null pointer.
	unit_display::scenes& scenes() { return dynamic_cast<unit_display::scenes&>(current_unit_display_hooks()); }
	/** The animation time of @a u's running animation at the clock's present tick. */
	static int walk_time(const unit& u)
	{
		// The unit must have a running animation, since the pointer is dereferenced unchecked. The
		// time follows the last sampled tick, so after moving clock.now a test has to call
		// new_animation_frame() first.
		return dynamic_cast<const unit_animation&>(*u.current_animation()).main_animation.get_animation_time_now();
	}
	/** Puts a copy of the unit at @a from, with @a side, on @a to. */
	unit& place_copy(const map_location& from, const map_location& to, int side)
	{
		// The side is set on a local copy before the insertion, so the original keeps its hex and
		// side. The reference returned is to the unit found on the board, not to this local.
		unit copy(at(from));
		copy.set_side(side);
		board.units.insert(std::make_unique<unit_pair>(to, copy));
		return at(to);
	}
};

// The targets lie on a grid of 150 ms, and a step takes the first grid time at least 100 ms after
// its start: 40 + 100 = 140 gives 150, 60 + 100 = 160 gives 300, and 0 + 100 = 100 gives 150.
TEST_F(unit_display_test, AStepEndsOnTheWalksGridAtLeast100MsOn)
{
	struct step_case
	{
		int walk_time_at_start;
		int target;
	};
	const map_location a(6, 4), b(6, 5);
	for(const step_case& c : {step_case{40, 150}, step_case{60, 300}, step_case{0, 150}}) {
		SCOPED_TRACE(c.walk_time_at_start);
		queued.clear();
		// A copy has no animation yet, so each case begins its own walk, untouched by the case
		// before.
		unit shown(at(spearhand));
		{
			// The animator may go at the end of this block: the animation it started belongs to
			// the unit's state and runs on, which is what move_step then finds.
			unit_animator walk;
			walk.add_animation(&shown, "movement", a);
			walk.start_animations();
			// Moves the clock by whatever is missing to the wanted time, so the case does not
			// depend on where the movement animation begins. With a begin of -150, for example,
			// the case of 40 would move it 190 ms.
			clock.now += static_cast<Uint32>(c.walk_time_at_start - walk.get_animation_time_now());
			// Animation times are read from the sampled tick; without this call the walk would
			// still stand at its begin and the assertion below would fail.
			new_animation_frame();
		}
		// Drops anything recorded while the walk was set up, so that the single entry expected
		// below is move_step's own.
		queued.clear();
		ASSERT_EQ(walk_time(shown), c.walk_time_at_start);
		scenes().move_step(shown, a, b);
		ASSERT_EQ(queued.size(), 1u);
		EXPECT_EQ(queued[0].event, "movement");
		// The running walk has to be kept: a replaced one would start again from its begin, and
		// the walk time would no longer carry on from the case's start.
		EXPECT_TRUE(queued[0].keep);
		EXPECT_EQ(queued[0].facing, map_location::south);
		EXPECT_EQ(queued[0].temporary_at, a);
		EXPECT_GE(walk_time(shown), c.target);
		// The wait ends at some tick just past the target, not exactly on it, hence a window of 20
		// ms.
		EXPECT_LT(walk_time(shown), c.target + 20);
		if(c.walk_time_at_start == 40) {
			// The walker between its hexes, over the scenario.
			disp->invalidate_all();
			disp->draw(true, true);
			korvane::test::save_screenshot(video.get_surface(), "unit_display_walk_step");
		}
		// Unlike move_unit, a single step leaves its temporary unit on the display. It is taken
		// off here, before shown goes out of scope at the end of the pass.
		disp->remove_temporary_unit();
	}
}

// The same animation pointer and an unchanged frame count show that the scene returns before it
// turns, restarts or draws anything.
TEST_F(unit_display_test, ARouteOfOneHexChangesNothing)
{
	unit& u = at(spearhand);
	u.set_facing(map_location::north_east);
	const animation_body* standing = u.current_animation();
	const int frames = disp->frames;
	scenes().move_unit({spearhand}, u);
	EXPECT_TRUE(queued.empty());
	EXPECT_EQ(u.facing(), map_location::north_east);
	EXPECT_EQ(u.current_animation(), standing);
	EXPECT_EQ(disp->frames, frames);
}

TEST_F(unit_display_test, AHiddenEnemysWalkIsNotShownButEndsStandingFacingItsLastStep)
{
	unit& u = at(drowned);
	const int x = disp->get_scroll_x(), y = disp->get_scroll_y();
	// The scene only shows a walk and does not move the unit on the board, so the same unit can
	// walk the same path again further down.
	scenes().move_unit({drowned, swamp_mid, swamp_end}, u);
	EXPECT_TRUE(queued.empty());
	EXPECT_EQ(disp->get_scroll_x(), x);
	EXPECT_EQ(disp->get_scroll_y(), y);
	EXPECT_EQ(u.facing(), map_location::south);
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);
	EXPECT_FALSE(u.get_hidden());
	EXPECT_EQ(disp->temporary_unit(), nullptr);

	// An enemy of its side beside the middle hex: the walk shows.
	map_location adjacent[6];
	hex_neighbours(swamp_mid, adjacent);
	// The hexes before and after swamp_mid on the path share its x of 8, so a neighbour with
	// another x is looked for, to keep the newcomer off the path.
	place_copy(outrider, adjacent[1].x != swamp_mid.x ? adjacent[1] : adjacent[2], 1);
	// The first walk has already asked whether this unit is hidden. Without clearing the caches
	// the second walk could get that old answer, from before the enemy stood there.
	unit::clear_visibility_caches();
	scenes().move_unit({drowned, swamp_mid, swamp_end}, u);
	// Three hexes make two steps, and each step queues one movement with the temporary unit on the
	// hex it leaves.
	ASSERT_EQ(events(), (std::vector<std::string>{"movement", "movement"}));
	EXPECT_EQ(queued[0].temporary_at, drowned);
	EXPECT_EQ(queued[1].temporary_at, swamp_mid);
	EXPECT_EQ(disp->temporary_unit(), nullptr);
	EXPECT_FALSE(u.get_hidden());
}

TEST_F(unit_display_test, AWalkWithTheUpdatesLockedShowsNothingButEndsStandingFacingItsLastStep)
{
	// A skipped replay locks the updates: the walk a viewer would see is not played.
	unit& u = at(outrider);
	const int x = disp->get_scroll_x(), y = disp->get_scroll_y();
	int refreshed = 0;
	// The hover refresh is due even for a walk that is not played, so one call is expected
	// although nothing is queued.
	const unit_display::hover_refresh_scope hover([&refreshed] { ++refreshed; });
	video.lock_updates(true);
	scenes().move_unit({outrider, map_location(0, 6), map_location(0, 5)}, u);
	video.lock_updates(false);
	EXPECT_TRUE(queued.empty());
	EXPECT_EQ(disp->get_scroll_x(), x);
	EXPECT_EQ(disp->get_scroll_y(), y);
	EXPECT_EQ(u.facing(), map_location::north);
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);
	EXPECT_FALSE(u.get_hidden());
	EXPECT_EQ(disp->temporary_unit(), nullptr);
	EXPECT_EQ(refreshed, 1);

	// Unlocked, the same walk plays.
	scenes().move_unit({outrider, map_location(0, 6), map_location(0, 5)}, u);
	EXPECT_EQ(events(), (std::vector<std::string>{"movement", "movement"}));
}

// A path of two hexes that are not neighbours counts as a teleport. Each end is judged by itself:
// "pre_teleport" needs the start out of the fog, "post_teleport" the destination, and with both
// fogged nothing is queued.
TEST_F(unit_display_test, ATeleportPlaysEachEndTheViewerSees)
{
	struct teleport_case
	{
		map_location from, to;
		std::vector<std::string> events;
	};
	const map_location near_village(9, 2), far_grass(0, 5);
	disp->set_team(1);
	// The cases rest on these four fog states; a change to the scenario that alters one should
	// stop the test here rather than in a puzzling case below.
	ASSERT_FALSE(disp->fogged(barrowlord));
	ASSERT_FALSE(disp->fogged(near_village));
	ASSERT_TRUE(disp->fogged(far_village));
	ASSERT_TRUE(disp->fogged(far_grass));
	unit& u = at(barrowlord);
	for(const teleport_case& c : {
			teleport_case{barrowlord, far_village, {"pre_teleport"}},
			teleport_case{far_village, barrowlord, {"post_teleport"}},
			teleport_case{far_village, far_grass, {}},
			teleport_case{barrowlord, near_village, {"pre_teleport", "post_teleport"}},
		}) {
		SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y) + " to " + std::to_string(c.to.x) + ","
					 + std::to_string(c.to.y));
		queued.clear();
		// The unit stays on barrowlord's hex on the board throughout, even for paths that start
		// elsewhere: the scene takes its hexes from the path.
		scenes().move_unit({c.from, c.to}, u);
		EXPECT_EQ(events(), c.events);
		for(const queued_animation& q : queued) {
			const map_location& end = q.event == "pre_teleport" ? c.from : c.to;
			EXPECT_EQ(q.source, end);
			EXPECT_EQ(q.temporary_at, end);
		}
		EXPECT_EQ(disp->temporary_unit(), nullptr);
		// The facing is checked in the unseen case too, so the turn must not depend on anything
		// being shown.
		EXPECT_EQ(u.facing(), c.from.get_relative_dir(c.to));
		EXPECT_FALSE(u.get_hidden());
	}
}

TEST_F(unit_display_test, AStrikeQueuesTheStrikerTheTargetAndTheLeaderWithItsText)
{
	unit& striker = at(spearhand);
	unit& target = at(hollow);
	unit& leader = at(bastion);
	const int hp = target.hitpoints();
	// The cases need a strike of 12 to leave the target alive; with 12 hitpoints or fewer it would
	// be a KILL.
	ASSERT_GT(hp, 12);
	struct strike_case
	{
		int damage;
		std::string hit_text;
		unit_animation::hit_kind hit;
		std::string text;
	};
	// Zero damage is a MISS, less than the hitpoints a HIT, and the hitpoints or more a KILL,
	// whose text shows the full damage even beyond what was left. With a hit text the number goes
	// on a line above it, indented by half the text's length: three spaces for the six letters of
	// "slowed", four for "poisoned", where a damage of zero adds no number.
	for(const strike_case& c : {
			strike_case{0, "", unit_animation::MISS, ""},
			strike_case{hp - 1, "", unit_animation::HIT, std::to_string(hp - 1)},
			strike_case{hp, "", unit_animation::KILL, std::to_string(hp)},
			strike_case{hp + 5, "", unit_animation::KILL, std::to_string(hp + 5)},
			strike_case{12, "slowed", unit_animation::HIT, "   12\nslowed"},
			strike_case{0, "poisoned", unit_animation::MISS, "    \npoisoned"},
		}) {
		SCOPED_TRACE(c.damage);
		queued.clear();
		// All three start facing opposite to what is expected, so a turn left over from the
		// previous case cannot satisfy the checks.
		striker.set_facing(map_location::north);
		target.set_facing(map_location::south);
		leader.set_facing(map_location::north);
		// Selects some hex so that the check after the strike can tell that the scene cleared the
		// selection.
		disp->select_hex(drover);
		scenes().unit_attack(spearhand, hollow, c.damage, *weapon(striker, "spear"), weapon(target, "rusted_blade"), 1,
			c.hit_text);
		EXPECT_EQ(disp->selected_hex(), map_location::null_location);
		ASSERT_EQ(events(), (std::vector<std::string>{"attack", "defend", "leading"}));
		const queued_animation& attack = queued[0];
		const queued_animation& defend = queued[1];
		const queued_animation& leading = queued[2];
		EXPECT_EQ(attack.unit, "Spearhand");
		EXPECT_EQ(attack.source, spearhand);
		EXPECT_EQ(attack.facing, map_location::south);
		EXPECT_EQ(attack.text, "");
		EXPECT_EQ(defend.unit, "Hollow");
		EXPECT_EQ(defend.source, hollow);
		EXPECT_EQ(defend.facing, map_location::north);
		EXPECT_EQ(defend.text, c.text);
		EXPECT_EQ(defend.text_color, 0xFFFF0000u);
		EXPECT_EQ(leading.unit, "Bastion");
		EXPECT_EQ(leading.source, bastion);
		EXPECT_EQ(leading.facing, map_location::south);
		// The leader's entry carries the same strike data as the two fighters', not just its own
		// event.
		for(const queued_animation& q : queued) {
			EXPECT_EQ(q.value, c.damage);
			EXPECT_EQ(q.hit, c.hit);
			EXPECT_EQ(q.attack, "spear");
			EXPECT_EQ(q.second_attack, "rusted_blade");
			EXPECT_EQ(q.swing, 1);
			EXPECT_TRUE(q.with_bars);
		}
		for(const unit* u : {&striker, &target, &leader}) {
			EXPECT_EQ(u->animation_state(), unit::ANIM_STANDING);
		}
	}
}

TEST_F(unit_display_test, AStrikeOnAnEmptyHexStopsTheProgram)
{
	const attack_type* spear = weapon(at(spearhand), "spear");
	// EXPECT_DEATH runs the call in a child process, so the board here stays as it was. The
	// message is a regular expression, hence the escaped parentheses.
	EXPECT_DEATH(scenes().unit_attack(spearhand, map_location(7, 7), 3, *spear, nullptr, 0, ""),
		"Assertion failed: def != units.end\\(\\)");
	// An empty path breaks a precondition and aborts, while a path of one hex is accepted and does
	// nothing.
	EXPECT_DEATH(scenes().move_unit({}, at(spearhand)), "Assertion failed: !path.empty\\(\\)");
}

TEST_F(unit_display_test, ADeathQueuesTheVictoryFromTheHexTheDyingUnitFaces)
{
	unit& dying = at(hollow);
	unit& winner = at(spearhand);
	// unit_die gets the winner but not its hex, so the facing decides the source of the victory:
	// north of hollow (4, 3) is spearhand (4, 2).
	dying.set_facing(map_location::north);
	const attack_type* blade = weapon(dying, "rusted_blade");
	const attack_type* spear = weapon(winner, "spear");
	scenes().unit_die(hollow, dying, blade, spear, &winner);
	ASSERT_EQ(events(), (std::vector<std::string>{"death", "victory"}));
	EXPECT_EQ(queued[0].source, hollow);
	EXPECT_EQ(queued[0].hit, unit_animation::KILL);
	EXPECT_EQ(queued[0].attack, "rusted_blade");
	EXPECT_EQ(queued[0].second_attack, "spear");
	EXPECT_FALSE(queued[0].with_bars);
	EXPECT_EQ(queued[1].source, spearhand);
	// The weapons swap places for the winner: its own comes first, the dying unit's second.
	EXPECT_EQ(queued[1].attack, "spear");
	EXPECT_EQ(queued[1].second_attack, "rusted_blade");
	EXPECT_TRUE(queued[1].with_bars);
	// The victory stays the winner's animation.
	EXPECT_EQ(winner.animation_state(), unit::ANIM_SEQUENCE);

	// No winner: the death alone; a fogged hex: nothing.
	queued.clear();
	// The scene leaves the dying unit on the board, so it can die again here.
	scenes().unit_die(hollow, dying, nullptr, nullptr, nullptr);
	EXPECT_EQ(events(), std::vector<std::string>{"death"});
	queued.clear();
	disp->set_team(1);
	ASSERT_TRUE(disp->fogged(outrider));
	scenes().unit_die(outrider, at(outrider), nullptr, nullptr, nullptr);
	EXPECT_TRUE(queued.empty());
}

TEST_F(unit_display_test, WithoutShowCombatFightsShowNothingAndTouchNothing)
{
	preferences::set("show_combat", "no");
	unit& striker = at(spearhand);
	unit& target = at(hollow);
	striker.set_facing(map_location::north);
	target.set_facing(map_location::south);
	disp->select_hex(drover);
	scenes().unit_attack(spearhand, hollow, 3, *weapon(striker, "spear"), nullptr, 0, "");
	scenes().unit_die(hollow, target, nullptr, nullptr, &striker);
	EXPECT_TRUE(queued.empty());
	EXPECT_EQ(striker.facing(), map_location::north);
	EXPECT_EQ(target.facing(), map_location::south);
	EXPECT_EQ(disp->selected_hex(), drover);
	// Failed EXPECT checks do not leave the test, so the setting is cleared here even then and
	// later tests see fights again.
	preferences::clear("show_combat");
}

TEST_F(unit_display_test, HealingTurnsTheHealersAndFloatsTheAmount)
{
	struct healing_case
	{
		int amount;
		std::vector<std::string> events;
		std::string patient_event;
		std::uint32_t colour;
	};
	unit& patient = at(pikewarden);
	const std::vector<unit*> healers{&at(drover), &at(stonecaster)};
	// The sign picks the patient's event, and zero queues nothing, not even for the healers.
	for(const healing_case& c : {
			healing_case{8, {"healing", "healing", "healed"}, "healed", 0xFF00FF00},
			healing_case{-8, {"healing", "healing", "poisoned"}, "poisoned", 0xFFFF0000},
			healing_case{0, {}, "", 0},
		}) {
		SCOPED_TRACE(c.amount);
		queued.clear();
		scenes().unit_healing(patient, pikewarden, healers, c.amount);
		ASSERT_EQ(events(), c.events);
		if(c.events.empty()) {
			continue;
		}
		EXPECT_EQ(queued[0].source, drover);
		EXPECT_EQ(queued[0].facing, drover.get_relative_dir(pikewarden));
		EXPECT_EQ(queued[1].source, stonecaster);
		EXPECT_EQ(queued[1].facing, stonecaster.get_relative_dir(pikewarden));
		EXPECT_EQ(queued[0].value, c.amount);
		EXPECT_EQ(queued[1].value, c.amount);
		// The healers get the signed amount, the patient its size: for -8 they carry -8, while the
		// patient carries 8 and shows "8".
		EXPECT_EQ(queued[2].value, 8);
		EXPECT_EQ(queued[2].text, "8");
		EXPECT_EQ(queued[2].text_color, c.colour);
		EXPECT_EQ(disp->displayed_unit_hex(), pikewarden);
		for(const unit* u : {&patient, healers[0], healers[1]}) {
			EXPECT_EQ(u->animation_state(), unit::ANIM_STANDING);
		}
	}
}

TEST_F(unit_display_test, ARecruitUnderTheMouseRefreshesTheSidebar)
{
	const map_location hex(6, 6);
	unit& recruit = place_copy(drover, hex, 1);
	disp->highlight_hex(hex);
	// Drawing first settles the reports that highlighting the hex may have asked for, so a pending
	// one afterwards comes from the recruit scene.
	disp->draw(true, true);
	ASSERT_FALSE(disp->unit_reports_pending());
	scenes().unit_recruited(hex);
	ASSERT_EQ(events(), std::vector<std::string>{"recruited"});
	EXPECT_EQ(queued[0].source, hex);
	// Any real direction will do; the test does not fix which one the recruit gets.
	EXPECT_LT(queued[0].facing, map_location::ndirections);
	EXPECT_EQ(recruit.animation_state(), unit::ANIM_STANDING);
	EXPECT_FALSE(recruit.get_hidden());
	EXPECT_TRUE(disp->unit_reports_pending());

	// No unit there: nothing.
	queued.clear();
	// A missing unit is passed over quietly here, whereas a strike on an empty hex aborts.
	scenes().unit_recruited(map_location(7, 7));
	EXPECT_TRUE(queued.empty());
}

TEST_F(unit_display_test, AnAdvancementPlaysLevelOutThenLevelInUnlessUpdatesAreLocked)
{
	for(const bool locked : {false, true}) {
		SCOPED_TRACE(locked);
		queued.clear();
		// Looked up anew in each pass, because the first pass has already advanced the unit on
		// this hex. The assertion below makes sure that the second pass still has something to
		// advance to.
		unit& u = at(spearhand);
		ASSERT_FALSE(u.advances_to().empty());
		u.set_experience(u.max_experience());
		if(locked) {
			video.lock_updates(true);
		}
		// Must return true in both passes: locked updates suppress the animations, not the
		// advancement.
		EXPECT_TRUE(dialogs::animate_unit_advancement(korvane::test::core_unit_data().data, board.units, spearhand,
			&disp->engine_interface(), 0));
		if(locked) {
			video.lock_updates(false);
			EXPECT_TRUE(queued.empty());
		} else {
			ASSERT_EQ(events(), (std::vector<std::string>{"levelout", "levelin"}));
			EXPECT_EQ(queued[0].unit, "Spearhand");
			EXPECT_EQ(queued[1].source, spearhand);
		}
	}
}

TEST_F(unit_display_test, AWalkIsSeenUnlessTheUnitHidesOnBothHexesOfEveryStep)
{
	struct seen_case
	{
		const char* name;
		std::size_t viewer;
		map_location who;
		std::vector<map_location> path;
		bool seen;
	};
	disp->set_team(1);
	ASSERT_TRUE(disp->fogged(outrider));
	// Fewer than two hexes are never seen, and one hex without cover is enough to be seen. The
	// last case shows that fog plays no part in this answer: outrider is fogged for that viewer
	// and still counts as visible.
	for(const seen_case& c : {
			seen_case{"one hex", 0, spearhand, {spearhand}, false},
			seen_case{"no hex", 0, spearhand, {}, false},
			seen_case{"hiding from an enemy", 0, drowned, {drowned, swamp_mid, swamp_end}, false},
			seen_case{"its own side watching", 1, drowned, {drowned, swamp_mid, swamp_end}, true},
			seen_case{"leaving the swamp", 0, drowned, {drowned, map_location(7, 5)}, true},
			seen_case{"in the fog", 1, outrider, {outrider, map_location(0, 6)}, true},
		}) {
		SCOPED_TRACE(c.name);
		disp->set_team(c.viewer);
		EXPECT_EQ(
			unit_display::unit_visible_on_path(disp->engine_interface(), c.path, at(c.who), board.units, board.teams),
			c.seen);
	}
}

TEST_F(unit_display_test, AWalkAndADeathAskTheMouseHandlerToHoverAgain)
{
	int refreshed = 0;
	{
		// The callback is asked only while this object lives; the inner block ends it so that the
		// last walk can show the count staying at 2.
		const unit_display::hover_refresh_scope hover([&refreshed] { ++refreshed; });
		scenes().move_unit({spearhand, map_location(4, 1)}, at(spearhand));
		EXPECT_EQ(refreshed, 1);
		scenes().unit_die(hollow, at(hollow), nullptr, nullptr, nullptr);
		EXPECT_EQ(refreshed, 2);
		// A strike leaves the unit under the pointer as it was.
		scenes().unit_attack(spearhand, hollow, 1, *weapon(at(spearhand), "spear"), nullptr, 0, "");
		EXPECT_EQ(refreshed, 2);
	}
	// The handler gone, nobody is asked.
	scenes().move_unit({spearhand, map_location(4, 1)}, at(spearhand));
	EXPECT_EQ(refreshed, 2);
}

TEST_F(unit_display_test, ClosingTheWindowDuringAWalkLeavesNoTemporaryUnit)
{
	unit& u = at(outrider);
	SDL_Event quit;
	quit.type = SDL_QUIT;
	// The event waits in SDL's queue until the walk handles events, so the exception comes out of
	// the middle of the scene.
	SDL_PushEvent(&quit);
	EXPECT_THROW(scenes().move_unit({outrider, map_location(0, 6), map_location(0, 5)}, u), CVideo::quit);
	EXPECT_EQ(disp->temporary_unit(), nullptr);
	// An entry in queued proves that the walk had begun before it was cut short.
	EXPECT_FALSE(queued.empty());
	// Nothing is left for the tests after this one, whatever happened.
	SDL_Event left;
	// Takes quit events off one at a time until none is left; an error, reported as a negative
	// count, ends the loop as well.
	while(SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_QUITMASK) > 0) {
	}
}

} // namespace
