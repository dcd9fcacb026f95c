/*
 * Tests how a unit picks and starts animations, which hexes its picture overlaps, and its colours,
 * healing, moves and halos. The units stand on small boards, and a fake display is installed
 * through animation_hooks_scope. Adding an effect makes the unit call add_anims, which fills its
 * list with scripted animations; choosing and starting them leaves records in the display that the
 * tests read back. The scope must therefore be in place before a unit is given animations.
 */
#include "support/path_scenario.hpp"
#include "units/animation_hooks.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using korvane::test::path_scenario;
typedef map_location loc;

/** What the fake display saw an animation start with. */
struct start_record
{
	std::string id;
	int start_time;
	loc src, dst;
	bool cycles;
	bool accelerated;
};

/** An animation of the fake display: fits one event with a fixed score. */
struct scripted_animation : animation_body
{
	std::string id, event;
	int score = 0, begin = 0;
	double offset_value = 0;
	bool has_offset = false;
	// Points to the fake display's list and is not owned. Clones copy the pointer, so the copy a
	// unit plays still reports to the same display, which must outlive it.
	std::vector<start_record>* starts = nullptr;

	std::unique_ptr<animation_body> clone() const override { return std::make_unique<scripted_animation>(*this); }
	int matches(const map_location&, const unit&, const std::string& ev, int, hit_type, const attack_type*,
		const attack_type*, int) const override
	{
		// A negative result means no fit, while a score of 0 still fits, as the "idle:idling:0"
		// animation shows.
		return ev == event ? score : -2;
	}
	void start_animation(int start_time, const map_location& src, const map_location& dst, bool cycles,
		const std::string&, std::uint32_t, bool accelerated) override
	{
		starts->push_back({id, start_time, src, dst, cycles, accelerated});
	}
	int get_begin_time() const override { return begin; }
	// Without an offset of its own the animation gives back the caller's default, which is not the
	// same as an offset of 0.
	double offset(double def) const override { return has_offset ? offset_value : def; }
};

/**
 * The display layer of the tests: [animation] children of a "new_animation"
 * effect become scripted animations (apply_to = the event, score, begin,
 * offset); a settable clock, idle switch and rate; invalidated hexes and
 * removed halos are recorded.
 */
struct fake_display : animation_hooks
{
	// The clock from which the next idle time is counted.
	int now = 0;
	bool idle = false;
	int rate = 0;
	// When false, units look for the "_disabled_" and "_disabled_selected_" animations instead of
	// "standing" and "selected".
	bool standing = true;
	std::vector<loc> invalidated;
	std::vector<int> removed_halos;
	std::vector<start_record> starts;

	void add_anims(animation_list& animations, const config& cfg) override
	{
		for(const config* a : cfg.get_children("animation")) {
			auto body = std::make_unique<scripted_animation>();
			body->id = (*a)["id"].str();
			body->event = (*a)["apply_to"].str();
			body->score = std::atoi((*a)["score"].c_str());
			body->begin = std::atoi((*a)["begin"].c_str());
			// Recorded apart from the number, because atof turns a missing value into 0 and the
			// two cases must stay distinct.
			body->has_offset = !(*a)["offset"].empty();
			body->offset_value = std::atof((*a)["offset"].c_str());
			body->starts = &starts;
			animations.emplace_back(std::move(body));
		}
	}
	int current_animation_tick() const override { return now; }
	bool idle_anim() const override { return idle; }
	int idle_anim_rate() const override { return rate; }
	void invalidate(const map_location& l) override { invalidated.push_back(l); }
	bool show_standing_animations() const override { return standing; }
	void remove_halo(int handle) override { removed_halos.push_back(handle); }
};

/** Gives @a u the animations "id:event:score[:begin[:offset]]". */
void animate(unit& u, const std::vector<std::string>& specs)
{
	config object;
	config& effect = object.add_child("effect");
	effect["apply_to"] = "new_animation";
	for(const std::string& s : specs) {
		// The first three fields are required. The begin time and offset are set only if present,
		// so that add_anims can tell a missing offset from 0.
		const std::vector<std::string> f = utils::split(s, ':');
		config& a = effect.add_child("animation");
		a["id"] = f[0];
		a["apply_to"] = f[1];
		a["score"] = f[2];
		if(f.size() > 3) {
			a["begin"] = f[3];
		}
		if(f.size() > 4) {
			a["offset"] = f[4];
		}
	}
	// Applying the effect is what calls add_anims, so the hooks must already be installed here.
	u.add_modification("object", object);
}

const std::string& running(const unit& u)
{
	static const std::string none = "(none)";
	// The cast gives null both when nothing is running and when the body is not a scripted one;
	// either way the answer is "(none)".
	const auto* a = dynamic_cast<const scripted_animation*>(u.current_animation());
	return a != nullptr ? a->id : none;
}

// A set, so neither the order of the hexes nor repeated ones affect a comparison.
std::set<loc> around(const loc& l, std::initializer_list<map_location::direction> dirs)
{
	std::set<loc> out;
	for(map_location::direction d : dirs) {
		out.insert(l.get_direction(d));
	}
	return out;
}

/** A copy of @a u written and read back with @a key set to @a value in its record. */
unit rebuilt(const path_scenario& s, const unit& u, const std::vector<std::pair<std::string, std::string>>& keys)
{
	// Going through the record allows states such as 11 of 10 hit points, which heal would not
	// produce.
	config cfg;
	u.write(cfg);
	for(const auto& k : keys) {
		cfg[k.first] = k.second;
	}
	// Removed so that no stored effect is applied on reading and alters the values just set.
	cfg.clear_children("modifications");
	return unit(&korvane::test::core_unit_data().data, const_cast<unit_map*>(&s.units), s.map.get(), s.status.get(),
		&s.teams, cfg);
}

struct unit_drawing : testing::Test
{
	path_scenario s{korvane::test::plain_board_text(6, 6)};
	fake_display display;
	const loc at{2, 2};
};

TEST_F(unit_drawing, without_an_animation_a_unit_stands_still)
{
	// No hooks at all: the headless game.
	unit& u = s.place("Vell Spearhand", 1, at);
	// A transient state is asked for, but with no animation to play the unit ends up standing.
	u.start_animation(INT_MAX, at, nullptr, true, false, "", 0, unit::ANIM_TRANSIENT);
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);
	EXPECT_EQ(u.current_animation(), nullptr);
	// INT_MAX stands for no idle animation being due.
	EXPECT_EQ(u.next_idle_time(), INT_MAX);

	// With a display, but nothing that fits.
	animation_hooks_scope hooks(display);
	display.idle = true;
	// Fits idling only, so selecting and standing below find nothing to play.
	animate(u, {"idle:idling:0"});
	u.set_selecting(at);
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);
	EXPECT_EQ(running(u), "(none)");
	EXPECT_TRUE(u.draw_bars());
	// The second argument decides whether the bars are drawn.
	u.set_standing(at, false);
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);
	EXPECT_FALSE(u.draw_bars());
	EXPECT_GE(u.next_idle_time(), 20000) << "an idle animation may still come";
	using D = map_location;
	// The six neighbours are marked for redrawing, without the unit's own hex. The set folds
	// repeated marks together.
	EXPECT_EQ(std::set<loc>(display.invalidated.begin(), display.invalidated.end()),
		around(at, {D::north, D::north_east, D::south_east, D::south, D::south_west, D::north_west}));
	EXPECT_TRUE(display.starts.empty());
	u.set_idling(at);
	EXPECT_EQ(running(u), "idle");
	EXPECT_EQ(u.animation_state(), unit::ANIM_TRANSIENT);
}

TEST_F(unit_drawing, standing_selected_idle_and_sequences)
{
	animation_hooks_scope hooks(display);
	unit& u = s.place("Vell Spearhand", 1, at);
	u.set_facing(map_location::north_east);
	// Two pairs for the display's switch: "stand" and "sel" while standing animations are shown,
	// "still" and "dsel" while they are not.
	animate(u, {"stand:standing:0:-50", "still:_disabled_:0", "sel:selected:0:10", "dsel:_disabled_selected_:0",
				   "attack:attack:3:-200:0.25"});

	u.set_standing(at);
	EXPECT_EQ(running(u), "stand");
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);
	ASSERT_EQ(display.starts.size(), 1u);
	const start_record& first = display.starts.back();
	EXPECT_EQ(first.start_time, -50) << "INT_MAX starts at the begin time";
	EXPECT_EQ(first.src, at);
	EXPECT_EQ(first.dst, at.get_direction(map_location::north_east));
	EXPECT_TRUE(first.cycles);
	EXPECT_FALSE(first.accelerated);
	// One before the begin time of -50.
	EXPECT_EQ(u.frame_start_time(), -51) << "the first frame counts as new";
	EXPECT_EQ(display.invalidated.size(), 6u);

	display.invalidated.clear();
	u.set_selecting(at);
	EXPECT_EQ(running(u), "sel");
	EXPECT_EQ(u.animation_state(), unit::ANIM_TRANSIENT);
	EXPECT_FALSE(display.starts.back().cycles);
	// The list was cleared just before, so this shows that changing to the selection marks no
	// neighbours.
	EXPECT_TRUE(display.invalidated.empty());

	// The display's pass ends a transient animation by standing again.
	u.set_standing(at);
	EXPECT_EQ(running(u), "stand");
	EXPECT_EQ(u.animation_state(), unit::ANIM_STANDING);

	display.standing = false;
	u.set_standing(at);
	EXPECT_EQ(running(u), "still");
	u.set_selecting(at);
	EXPECT_EQ(running(u), "dsel");

	const animation_body* attack = u.choose_animation(at, "attack");
	ASSERT_NE(attack, nullptr);
	// An explicit start time is passed on unchanged, while the first frame is still set from the
	// animation's own begin time: -200 gives -201.
	u.start_animation(500, at, attack, false, false, "12", 0xff0000, unit::ANIM_SEQUENCE);
	EXPECT_EQ(running(u), "attack");
	EXPECT_NE(u.current_animation(), attack) << "the unit plays its own copy";
	EXPECT_EQ(display.starts.back().start_time, 500);
	EXPECT_TRUE(display.starts.back().accelerated);
	EXPECT_EQ(u.frame_start_time(), -201);
	// Starting the animation does not by itself move the picture, even though its offset is 0.25.
	EXPECT_EQ(u.draw_offset(), 0.0);
	EXPECT_FALSE(u.draw_bars());

	// A copy of a unit starts without the running animation.
	const unit copy(u);
	EXPECT_EQ(copy.current_animation(), nullptr);
}

TEST_F(unit_drawing, the_best_animation_is_chosen_at_random_among_equals)
{
	animation_hooks_scope hooks(display);
	unit& u = s.place("Vell Spearhand", 1, at);
	EXPECT_EQ(u.choose_animation(at, "standing"), nullptr);
	// "a" and "b" tie at 4 and beat "low". The 9 belongs to another event, and -3 is below what
	// counts as a fit.
	animate(u, {"low:standing:1", "a:standing:4", "b:standing:4", "other:idling:9", "bad:standing:-3"});
	std::srand(7);
	std::set<std::string> chosen;
	// With two equal choices, the chance that 50 fair draws miss one of them is 2 in 2^50.
	for(int i = 0; i < 50; ++i) {
		const auto* a = dynamic_cast<const scripted_animation*>(u.choose_animation(at, "standing"));
		ASSERT_NE(a, nullptr);
		chosen.insert(a->id);
	}
	EXPECT_EQ(chosen, (std::set<std::string>{"a", "b"}));
	EXPECT_EQ(u.choose_animation(at, "healing"), nullptr);
}

TEST_F(unit_drawing, idle_animations_are_due_20_to_40_seconds_later_scaled_by_the_rate)
{
	animation_hooks_scope hooks(display);
	unit& u = s.place("Vell Spearhand", 1, at);
	animate(u, {"stand:standing:0"});
	display.now = 1000;
	display.idle = true;
	struct rate_case
	{
		int rate, low, high;
	};
	// Ten steps up halve the delay and ten steps down double it: 39999 becomes 19999, cut to a
	// whole number, or 79998.
	const rate_case cases[] = {{0, 20000, 39999}, {10, 10000, 19999}, {-10, 40000, 79998}};
	std::srand(11);
	for(const rate_case& c : cases) {
		int lowest = INT_MAX, highest = INT_MIN;
		display.rate = c.rate;
		for(int i = 0; i < 400; ++i) {
			u.set_standing(at);
			// Takes off the clock's 1000, leaving the bare delay.
			lowest = std::min(lowest, u.next_idle_time() - 1000);
			highest = std::max(highest, u.next_idle_time() - 1000);
		}
		EXPECT_GE(lowest, c.low) << c.rate;
		EXPECT_LE(highest, c.high) << c.rate;
		// Guards against a delay that is within bounds but hardly varies: 400 draws must spread
		// over more than half the range.
		EXPECT_GT(highest - lowest, (c.high - c.low) / 2) << c.rate;
	}
	// Doubling for every ten steps down would make the delay 2^100 times as long, which no int can
	// hold.
	display.rate = -1000;
	u.set_standing(at);
	EXPECT_EQ(u.next_idle_time(), INT_MAX) << "beyond the clock: never";
	display.rate = 0;
	display.idle = false;
	u.set_standing(at);
	EXPECT_EQ(u.next_idle_time(), INT_MAX);
}

TEST(unit_drawing_overlaps, by_state_terrain_offset_and_abilities)
{
	using D = map_location;
	// Adds a raised terrain to the filter set. On the board below, "Qt" is at (1, 1) and "Ww" at
	// (2, 1).
	config terrain = korvane::test::filter_terrain_cfg();
	config& tower = terrain.add_child("terrain");
	tower["id"] = "tower";
	tower["string"] = "Qt";
	tower["unit_height_adjust"] = "6";
	path_scenario s(korvane::test::board_text({{"Gg", "Gg", "Gg", "Gg"}, {"Gg", "Qt", "Ww", "Gg"},
						{"Gg", "Gg", "Gg", "Gg"}, {"Gg", "Gg", "Gg", "Gg"}}),
		"", &terrain);
	fake_display display;
	animation_hooks_scope hooks(display);
	const std::set<D::direction> none;
	const std::set<loc> six =
		around(loc(1, 1), {D::north, D::north_east, D::south_east, D::south, D::south_west, D::north_west});

	unit& high = s.place("Vell Spearhand", 1, loc(1, 1));
	high.set_standing(loc(1, 1));
	// On the raised hex a standing unit reaches into the three hexes above it.
	EXPECT_EQ(high.overlaps(loc(1, 1)), around(loc(1, 1), {D::north, D::north_west, D::north_east}));
	animate(high, {"sel:selected:0", "move:movement:0:0:0.5", "back:recoil:0:0:-0.5"});
	high.set_selecting(loc(1, 1));
	// While the selection plays, all six neighbours count, whatever the terrain.
	EXPECT_EQ(high.overlaps(loc(1, 1)), six);

	unit& wet = s.place("Vell Spearhand", 1, loc(2, 1));
	wet.set_standing(loc(2, 1));
	// On the "Ww" hex it is the three hexes below instead.
	EXPECT_EQ(wet.overlaps(loc(2, 1)), around(loc(2, 1), {D::south, D::south_west, D::south_east}));
	unit& flyer = s.place("Vell Spearhand", 1, loc(2, 2), "flying=yes");
	ASSERT_TRUE(flyer.flying());
	// Flying cancels the effect of "Ww". The hex asked about is the argument, not the unit's
	// place, which is (2, 2).
	EXPECT_EQ(flyer.overlaps(loc(2, 1)), std::set<loc>());

	// A moving picture covers the hex it moves toward and that hex's neighbours.
	unit& mover = s.place("Vell Spearhand", 1, loc(0, 3));
	animate(mover, {"move:movement:0:0:0.5", "back:recoil:0:0:-0.5"});
	mover.set_facing(D::south_east);
	const loc flat(1, 2);
	// Started as standing, since a transient state would cover all six neighbours and hide the
	// effect of the offset.
	mover.start_animation(0, flat, mover.choose_animation(flat, "movement"), true, false, "", 0, unit::ANIM_STANDING);
	std::set<loc> toward = around(flat.get_direction(D::south_east),
		{D::north, D::north_east, D::south_east, D::south, D::south_west, D::north_west});
	toward.insert(flat.get_direction(D::south_east));
	// The hex ahead and its six neighbours make seven; the unit's own hex is one of them and is
	// taken out, which leaves six.
	toward.erase(flat);
	EXPECT_EQ(mover.overlaps(flat), toward);
	// A negative offset moves the picture against the facing, so south-east turns into north-west.
	mover.start_animation(0, flat, mover.choose_animation(flat, "recoil"), true, false, "", 0, unit::ANIM_STANDING);
	std::set<loc> away = around(flat.get_direction(D::north_west),
		{D::north, D::north_east, D::south_east, D::south, D::south_west, D::north_west});
	away.insert(flat.get_direction(D::north_west));
	away.erase(flat);
	EXPECT_EQ(mover.overlaps(flat), away);

	// An ability reaching the neighbours covers all six.
	unit& chill = s.place("Ysk Gravewright", 2, loc(3, 3));
	ASSERT_TRUE(chill.abilities_affect_adjacent());
	// Also a question about a hex other than the unit's own. The raised terrain gives the upper
	// three, which are already among the ability's six.
	chill.set_standing(loc(1, 1));
	std::set<loc> all = around(loc(1, 1), {D::north, D::north_west, D::north_east});
	all.insert(six.begin(), six.end());
	EXPECT_EQ(chill.overlaps(loc(1, 1)), all);
}

TEST(unit_drawing_rules, hit_point_colours_healing_and_moves)
{
	path_scenario s(korvane::test::plain_board_text(3, 3));
	unit& u = s.place("Vell Spearhand", 1, loc(0, 0)); // 5 moves
	const int max_hp = u.max_hitpoints();
	ASSERT_GT(max_hp, 20);

	struct colour_case
	{
		int hp, max;
		int r, g, b;
	};
	// The pairs run from full and overfull down to empty, with 6 and 5 of 10 sharing a colour. The
	// last has a maximum of 0, which leaves no ratio to work out, and gets the same red as 2 of
	// 10.
	const colour_case colours[] = {{10, 10, 33, 225, 0}, {11, 10, 100, 255, 100}, {8, 10, 170, 255, 0},
		{6, 10, 255, 155, 0}, {5, 10, 255, 155, 0}, {4, 10, 255, 175, 0}, {2, 10, 255, 0, 0}, {0, 0, 255, 0, 0}};
	for(const colour_case& c : colours) {
		const unit v = rebuilt(s, u, {{"hitpoints", std::to_string(c.hp)}, {"max_hitpoints", std::to_string(c.max)}});
		// Makes sure the record was read back as written before the colour is judged.
		ASSERT_EQ(v.hitpoints(), c.hp);
		ASSERT_EQ(v.max_hitpoints(), c.max);
		const unit_color col = v.hp_color();
		EXPECT_EQ(std::vector<int>({col.r, col.g, col.b, col.unused}), std::vector<int>({c.r, c.g, c.b, 0}))
			<< c.hp << " of " << c.max;
	}

	struct heal_case
	{
		int before, amount, after;
	};
	// The result stays between 1 and the maximum: 3 - 5 would be -2 and gives 1. The INT_MAX row
	// goes beyond the range of int if the amount is simply added.
	const heal_case heals[] = {{max_hp - 2, 5, max_hp}, {max_hp, 5, max_hp}, {3, -5, 1}, {max_hp - 1, INT_MAX, max_hp},
		{3, INT_MIN, 1}};
	for(const heal_case& h : heals) {
		unit v = rebuilt(s, u, {{"hitpoints", std::to_string(h.before)}});
		ASSERT_EQ(v.hitpoints(), h.before);
		v.heal(h.amount);
		EXPECT_EQ(v.hitpoints(), h.after) << h.before << " + " << h.amount;
	}

	struct move_case
	{
		int moves, left;
	};
	// The unit has 5 moves, so 7 is cut to 5 and -2 is raised to 0.
	const move_case moves[] = {{7, 5}, {3, 3}, {0, 0}, {-2, 0}};
	for(const move_case& m : moves) {
		// Both flags are set again in every round, so each call to set_movement has to clear them
		// itself.
		u.set_user_end_turn(true);
		u.set_hold_position(true);
		u.set_movement(m.moves);
		EXPECT_EQ(u.movement_left(), m.left) << m.moves;
		EXPECT_FALSE(u.user_end_turn());
		EXPECT_FALSE(u.hold_position());
	}

	u.set_facing(map_location::south_west);
	// ndirections is the count of directions and not a direction, so the facing stays as it was.
	u.set_facing(map_location::ndirections);
	EXPECT_EQ(u.facing(), map_location::south_west);
}

TEST(unit_drawing_rules, image_modifications_halos_and_hiding)
{
	path_scenario s(korvane::test::plain_board_text(3, 3));
	unit& plain = s.place("Vell Spearhand", 2, loc(0, 0));
	EXPECT_EQ(plain.image_mods(), "~RC(magenta>" + team::side_colour_id(2) + ")") << "the type's palette to its side's";
	EXPECT_EQ(rebuilt(s, plain, {{"flag_rgb", ""}}).image_mods(), "") << "no palette, no recolouring";
	unit flagged = rebuilt(s, plain, {{"flag_rgb", "flag_green"}});
	EXPECT_EQ(flagged.image_mods(), "~RC(flag_green>" + team::side_colour_id(2) + ")");
	config object;
	read_kvl_string(object, "[effect]\napply_to=image_mod\nadd=GS()\n[/effect]\n");
	flagged.add_modification("object", object);
	// An added image modification comes after the recolouring and does not replace it.
	EXPECT_EQ(flagged.image_mods(), "~RC(flag_green>" + team::side_colour_id(2) + ")~GS()");

	fake_display display;
	animation_hooks_scope hooks(display);
	plain.set_drawing_state(5, 6, nullptr);
	// Showing a unit that is already visible must not touch its halos.
	plain.set_hidden(false);
	EXPECT_TRUE(display.removed_halos.empty());
	plain.set_hidden(true);
	EXPECT_TRUE(plain.get_hidden());
	// Hiding removes both halos, and the handle goes back to 0 so that they are not removed a
	// second time.
	EXPECT_EQ(display.removed_halos, (std::vector<int>{5, 6}));
	EXPECT_EQ(plain.halo_handle(), 0);
	// A handle of 0 means no halo, so only 7 is removed, and the second clear finds nothing left.
	plain.set_drawing_state(7, 0, nullptr);
	plain.clear_haloes();
	plain.clear_haloes();
	EXPECT_EQ(display.removed_halos, (std::vector<int>{5, 6, 7}));
}

} // namespace
