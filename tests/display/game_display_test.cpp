/*
 * Exercises a game display against a small prepared board, checking both its state and the pixels
 * it leaves on the screen surface. Each test builds a display over the fixture's units, map, sides
 * and status, usually draws once to clear what is waiting, performs an operation, and then reads
 * either the display's accessors or single screen pixels. Fog, hiding and observer rights come
 * from the side chosen with set_team, so that call precedes most checks. Time comes from a clock
 * the tests control, and derived fixtures add sound recording and scripted dialog input. Labels,
 * haloes, preferences and colour adjustment live outside the display, so tests take counts
 * beforehand or put values back.
 */
#include "display/game_display.hpp"

#include "base/color_range.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/halo.hpp"
#include "media/key.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "serialization/unicode.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/display_screen.hpp"
#include "support/frame_counting_display.hpp"
#include "support/game_display_board.hpp"
#include "support/pixel_support.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::default_theme_cfg;
using korvane::test::terrain_graphics_cfg;

/** Hexes of the fixture's map, 0-based. */
const map_location leader(0, 0), spearhand(2, 3), slinger(4, 1), drowned(5, 3), far_a(7, 7), far_b(8, 7), far_c(1, 7),
	far_d(2, 7), no_play(11, 0);

using counting_display = korvane::test::frame_counting_display;

/** Installed over the display's own hooks: records which units are drawn where. */
struct recording_hooks : animation_hooks
{
	// Keeps the order of the calls as well as their arguments, so a test can compare the whole
	// sequence. The flag tells a temporary unit (true) from one standing on the board (false).
	void redraw_unit(unit& /*u*/, const map_location& loc, bool fake) override { drawn.emplace_back(loc, fake); }
	std::vector<std::pair<map_location, bool>> drawn;
};

// Base of the tests here. It owns the board, while displays are locals of the test bodies, so a
// display is destroyed before the units, sides and map it was built from.
class game_display_test : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		// Time stands still but for the waits: chat lines age only when a test says so.
		clock.step = 0;
		// The adjustment belongs to the image module and not to a display, so it is zeroed at both
		// ends of a test. Otherwise the pixel comparisons would depend on which test ran before.
		image::set_colour_adjustment(0, 0, 0);
	}
	void TearDown() override
	{
		image::set_colour_adjustment(0, 0, 0);
		display_screen::TearDown();
	}

	// Builds a display over the board, with null standing for the board's own sides or status. The
	// type is a parameter so that a frame counting display can be made from the same arguments. A
	// caller passing its own sides or status declares them before the display, so that they
	// outlive it.
	template<typename Display = game_display>
	std::unique_ptr<Display> make(std::vector<team>* teams = nullptr, const gamestatus* status = nullptr)
	{
		return std::make_unique<Display>(board.units, video, *board.map, status != nullptr ? *status : *board.status,
			teams != nullptr ? *teams : board.teams, default_theme_cfg(), terrain_graphics_cfg(), board.scenario);
	}
	/** A display viewing side 1 with its first frame drawn. */
	std::unique_ptr<game_display> ready()
	{
		auto d = make();
		d->set_team(0);
		// This draw empties the set of invalidated hexes and the pending flags. Tests that start
		// from here can put every later mark down to their own calls.
		d->draw(false, false);
		return d;
	}

	/** The sum of the red, green and blue of the hex rectangle of @a loc. */
	long brightness(const game_display& d, const map_location& loc)
	{
		// Samples every second pixel of 32 columns by 64 rows, which makes 16 * 32 = 512 pixels.
		// Columns 20 to 50 stay between the slanted sides of a 72 pixel hex, so neighbours add
		// nothing. Values are meant to be compared with another reading of the same hex, not
		// between hexes.
		long sum = 0;
		for(int y = 4; y < 68; y += 2) {
			for(int x = 20; x < 52; x += 2) {
				const Uint32 p = at(d.get_location_x(loc) + x, d.get_location_y(loc) + y);
				sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
			}
		}
		return sum;
	}
	std::string hex_checksum(const game_display& d, const map_location& loc)
	{
		// The square also takes in the corners outside the hex, so the sum changes when a
		// neighbour's edge does. The casts are needed because braces refuse to narrow an int to
		// the rectangle's 16-bit position.
		SDL_Rect r{static_cast<Sint16>(d.get_location_x(loc)), static_cast<Sint16>(d.get_location_y(loc)), 72, 72};
		return korvane::test::pixel_checksum(get_surface_portion(video.get_surface(), r));
	}
	// Throws for an unknown handle, so a missing label fails the running test with its number
	// instead of dereferencing null.
	const font::floating_label& label(int handle)
	{
		const font::floating_label* l = font::find_floating_label(handle);
		if(l == nullptr) {
			throw std::runtime_error("no label " + std::to_string(handle));
		}
		return *l;
	}

	// Tests change its units in place through find()->second. A test that needs a separate unit,
	// for example to place as a temporary one, copies it first.
	korvane::test::game_display_board board;
};

// The object and its state

TEST_F(game_display_test, InstanceIsTheNewestLivingDisplay)
{
	EXPECT_EQ(game_display::instance(), nullptr);
	auto first = make();
	EXPECT_EQ(game_display::instance(), first.get());
	auto second = make();
	EXPECT_EQ(game_display::instance(), second.get());
	// The older one goes first: the newer one stays published.
	first.reset();
	EXPECT_EQ(game_display::instance(), second.get());
	auto third = make();
	second.reset();
	EXPECT_EQ(game_display::instance(), third.get());
	// The display that the third one replaced is already gone, so putting it back would publish a
	// dangling pointer. Null is the expected result.
	third.reset();
	EXPECT_EQ(game_display::instance(), nullptr);

	// In order: each restores the one it replaced.
	auto a = make();
	auto b = make();
	b.reset();
	EXPECT_EQ(game_display::instance(), a.get());
}

/** What each operation marks for the next frame, from a freshly drawn display. */
TEST_F(game_display_test, OperationsInvalidateWhatTheyChange)
{
	// A copy, so placing it as the temporary unit leaves the board's own unit as it was. The rows
	// below capture it and the route by reference, and both outlive the rows.
	unit mover = board.units.find(spearhand)->second;
	::paths::route route;
	route.steps = {far_c, far_d};
	route.move_left = 7;
	route.turn_waypoints[far_d].turns = 1;
	struct row
	{
		// One case: before prepares the display and is drawn away, act is the operation under
		// test, and expected is the exact set of hexes that act may mark.
		const char* name;
		std::function<void(game_display&)> before;
		std::function<void(game_display&)> act;
		std::set<map_location> expected;
	};
	// A change of the attack indicator marks the old pair and the new pair together. Clearing it
	// therefore expects the null location beside the two old hexes, and setting the same pair
	// again expects nothing.
	const std::vector<row> rows = {
		{"attack indicator, same hexes", [](game_display& d) { d.set_attack_indicator(far_a, far_b); },
			[](game_display& d) { d.set_attack_indicator(far_a, far_b); }, {}},
		{"attack indicator, new hexes", [](game_display& d) { d.set_attack_indicator(far_a, far_b); },
			[](game_display& d) { d.set_attack_indicator(far_c, far_d); }, {far_a, far_b, far_c, far_d}},
		{"attack indicator cleared", [](game_display& d) { d.set_attack_indicator(far_a, far_b); },
			[](game_display& d) { d.clear_attack_indicator(); }, {far_a, far_b, map_location::null_location}},
		{"route none", [&](game_display& d) { d.set_route(&route); }, [](game_display& d) { d.set_route(nullptr); },
			{far_c, far_d}},
		{"temporary unit removed without one", [](game_display&) {}, [](game_display& d) { d.remove_temporary_unit(); },
			{}},
		{"temporary unit removed", [&](game_display& d) { d.place_temporary_unit(mover, far_a); },
			[](game_display& d) { d.remove_temporary_unit(); }, {far_a}},
		{"reach twice", [](game_display&) {},
			[](game_display& d) {
				::paths p;
				// Indexing the map inserts a default route. Only the presence of the key matters
				// for the reach.
				p.routes[far_a];
				d.highlight_another_reach(p);
				d.highlight_another_reach(p);
			},
			{}},
		{"game mode unchanged", [](game_display&) {}, [](game_display& d) { d.set_game_mode(0); }, {}},
		{"overlay added", [](game_display&) {}, [](game_display& d) { d.add_overlay(far_a, "misc/item-small.png"); },
			{}},
	};
	for(const row& r : rows) {
		auto d = ready();
		r.before(*d);
		// Draws away the marks that before made. The assertion that follows stops the test if any
		// remain, since they would be counted as the work of act.
		d->draw(false, false);
		ASSERT_TRUE(d->invalidated().empty()) << r.name;
		r.act(*d);
		EXPECT_EQ(d->invalidated(), r.expected) << r.name;
		// A request to redraw everything is kept apart from the set of hexes, so the set alone
		// would not reveal it.
		EXPECT_FALSE(d->invalidate_all_pending()) << r.name;
	}

	// From here the state left behind is checked instead of the marks. Dropping a route empties
	// its steps and waypoints but leaves the moves, and removing the temporary unit drops the unit
	// but not its hex.
	auto d = ready();
	d->set_route(&route);
	d->set_route(nullptr);
	EXPECT_TRUE(d->route().steps.empty());
	EXPECT_TRUE(d->route().turn_waypoints.empty());
	EXPECT_EQ(d->route().move_left, 7) << "moves left stay";
	d->place_temporary_unit(mover, far_a);
	d->remove_temporary_unit();
	EXPECT_EQ(d->temporary_unit(), nullptr);
	EXPECT_EQ(d->temporary_unit_hex(), far_a) << "the hex keeps its last value";
	::paths p;
	p.routes[far_a];
	p.routes[far_b];
	d->highlight_another_reach(p);
	// The counts add up per call: two calls with the same reach give 2 for each hex. The
	// highlight_reach call further down starts over, which brings far_a back to 1.
	d->highlight_another_reach(p);
	EXPECT_EQ(d->reach_map().at(far_a), 2u);
	EXPECT_EQ(d->reach_map().at(far_b), 2u);
	d->highlight_reach(p);
	EXPECT_EQ(d->reach_map().at(far_a), 1u);
	d->set_game_mode(1);
	EXPECT_TRUE(d->invalidate_all_pending());
}

TEST_F(game_display_test, FogAndHidingGuardSelectionSidebarAndLabels)
{
	const map_location fogged_hex(11, 8);
	// The three assertions keep the causes apart. One hex is fogged; the other is clear of fog but
	// holds a unit that hides there, so a refusal on it can come from the hiding alone.
	ASSERT_TRUE(board.teams[0].fogged(fogged_hex));
	ASSERT_FALSE(board.teams[0].fogged(drowned));
	ASSERT_TRUE(board.units.find(drowned)->second.invisible_at(drowned, board.units, board.teams));
	auto d = ready();
	d->select_hex(slinger);
	d->select_hex(fogged_hex);
	EXPECT_EQ(d->selected_hex(), slinger) << "a fogged hex cannot be selected";
	EXPECT_EQ(d->displayed_unit_hex(), slinger);
	d->display_unit_hex(drowned);
	EXPECT_EQ(d->displayed_unit_hex(), slinger) << "a hidden enemy is not shown";
	// The null location lies on no hex, yet it has to pass the fog check, because this is how a
	// selection is undone.
	d->select_hex(map_location::null_location);
	EXPECT_EQ(d->selected_hex(), map_location::null_location);

	// A handle of 0 means that no label was made. The same call is repeated under fog and with the
	// preference off, so a single condition differs each time.
	EXPECT_NE(d->float_label(far_a, "12", 255, 0, 0), 0);
	EXPECT_EQ(d->float_label(fogged_hex, "12", 255, 0, 0), 0);
	preferences::set_show_floating_labels(false);
	EXPECT_EQ(d->float_label(far_a, "12", 255, 0, 0), 0);
	// The preference outlives the display, and the observer check below needs labels allowed
	// again.
	preferences::set_show_floating_labels(true);

	// An observer sees everything.
	d->set_team(0, true);
	EXPECT_NE(d->float_label(fogged_hex, "12", 255, 0, 0), 0);
	d->select_hex(fogged_hex);
	EXPECT_EQ(d->selected_hex(), fogged_hex);

	// Sides are given as 0-based indexes and the board has two, so 2 is the first index out of
	// range.
	EXPECT_THROW(d->set_team(2), std::logic_error);
	EXPECT_THROW(d->set_playing_team(5), std::logic_error);
	d->set_team(1);
	EXPECT_EQ(d->current_team_name(), "east");
	// With no sides the viewing index 0 points at nothing, so the name has to come back empty
	// instead of being read from the vector.
	std::vector<team> none;
	auto empty = make(&none);
	EXPECT_EQ(empty->current_team_name(), "");
}

/** Flag texts become animations recoloured from the flag colours to the side's. */
TEST_F(game_display_test, FlagTextsAndTheirColours)
{
	struct row
	{
		// The flag text as a side's config would hold it, and the frames expected from it as file
		// name and duration.
		const char* flag;
		std::vector<std::pair<std::string, int>> frames;
	};
	// A frame without a duration gets 100, so the first text lasts 150 + 100 = 250. With two
	// colons the last field is the duration, a duration that is not a number counts as 0, and
	// entries with a blank name give no frame.
	const std::vector<row> rows = {
		{"a.png:150,b.png", {{"a.png", 150}, {"b.png", 100}}},
		{"a.png:1:300", {{"a.png", 300}}},
		{"a.png:x", {{"a.png", 0}}},
		// No duration at all: nothing to take a random start modulo.
		{"a.png:0", {{"a.png", 0}}},
		{" , :", {}},
	};
	std::vector<team> sides;
	for(const row& r : rows) {
		config c;
		// Side numbers start at 1 while the vector starts at 0, so row i becomes side i + 1. The
		// recolouring check further down relies on the same shift.
		c["side"] = std::to_string(sides.size() + 1);
		c["flag"] = r.flag;
		sides.emplace_back(c, 0);
	}
	auto d = make(&sides);
	ASSERT_EQ(d->flags().size(), rows.size());
	for(std::size_t i = 0; i < rows.size(); ++i) {
		const animated<image::locator>& a = d->flags()[i];
		ASSERT_EQ(a.get_frame_count(), static_cast<int>(rows[i].frames.size()))
			<< rows[i].flag << ": [" << sides[i].flag() << "] " << a.get_first_frame().get_filename();
		int total = 0;
		for(const auto& f : rows[i].frames) {
			total += f.second;
		}
		// Taking the difference makes the check independent of the time at which the animation
		// begins.
		EXPECT_EQ(a.get_end_time() - a.get_begin_time(), total) << rows[i].flag;
		// The last row expects no frames, and front() or back() on its empty list would be
		// undefined.
		if(!rows[i].frames.empty()) {
			EXPECT_EQ(a.get_first_frame().get_filename(), rows[i].frames.front().first);
			EXPECT_EQ(a.get_first_frame().get_modifications(),
				"~RC(flag_green>" + team::side_colour_id(static_cast<int>(i) + 1) + ")");
			EXPECT_EQ(a.get_last_frame().get_filename(), rows[i].frames.back().first);
		}
	}
	// A side without its own flag waves the game's.
	auto own = make();
	EXPECT_EQ(own->flags()[1].get_first_frame().get_filename(), "flags/flag-1.png");
	EXPECT_EQ(own->flags()[1].get_first_frame().get_modifications(), "~RC(flag_green>2)");
}

/** An animation that moves the unit half a hex toward where it faces. */
struct halfway : animation_body
{
	std::unique_ptr<animation_body> clone() const override { return std::make_unique<halfway>(*this); }
	// Constant, so the hexes the sprite covers do not depend on how far the animation has run.
	double offset(double) const override { return 0.5; }
};

/** Invalidating one hex pulls in the hexes of every unit whose picture covers it, transitively. */
TEST_F(game_display_test, InvalidationClosesOverCoveringUnits)
{
	auto d = ready();
	// A reference and not a copy, because the display looks for covering units among the board's
	// own. The facing is set before the animation, as it decides which way the half hex goes.
	unit& big = board.units.find(spearhand)->second;
	big.set_facing(map_location::south_east);
	const halfway moving;
	big.start_animation(INT_MAX, spearhand, &moving, true, false, "", 0, unit::ANIM_SEQUENCE);
	const std::set<map_location> covered = big.overlaps(spearhand);
	ASSERT_GT(covered.size(), 6u) << "a sprite reaching into the next hex covers its neighbours too";

	// A neighbour the sprite covers brings the unit's hex and everything it covers.
	const map_location touched = spearhand.get_direction(map_location::south_east);
	ASSERT_EQ(covered.count(touched), 1u);
	d->invalidate(touched);
	std::set<map_location> expected = covered;
	// Harmless if the set of covered hexes holds the unit's own hex already. The loop tests for
	// presence only, since other units may pull in more.
	expected.insert(spearhand);
	for(const map_location& loc : expected) {
		EXPECT_EQ(d->invalidated().count(loc), 1u) << loc;
	}
	// The swamp's hider covers the hexes below it: one of them brings it in.
	d->draw(false, false);
	// This hex lies directly below the hider, so marking it has to lead to the unit and from there
	// to the unit's other covered hexes.
	d->invalidate(map_location(5, 4));
	EXPECT_EQ(d->invalidated().count(drowned), 1u);
	EXPECT_EQ(d->invalidated().count(map_location(4, 4)), 1u) << "and what it covers";

	// A hex already marked adds nothing, not even a unit that covers it now.
	d->draw(false, false);
	// The hex is marked while nothing new covers it, and the moving unit is placed next to it
	// afterwards. The snapshot is taken after the placing, so marks made by the placing itself do
	// not count as a change.
	d->invalidate(far_b);
	unit copy = board.units.find(slinger)->second;
	copy.start_animation(INT_MAX, far_a, &moving, true, false, "", 0, unit::ANIM_SEQUENCE);
	d->place_temporary_unit(copy, far_a);
	const std::set<map_location> before = d->invalidated();
	d->invalidate(far_b);
	EXPECT_EQ(d->invalidated(), before);
	d->remove_temporary_unit();
}

// Drawing

TEST_F(game_display_test, UnitsOutsideTheMapAreaAreStillDrawn)
{
	auto d = ready();
	d->set_zoom(100);
	// Pushes the view far enough that the leader's hex leaves the map area. The assertion below
	// checks this with a square of 172 pixels, which is 72 plus the zoom of 100.
	d->scroll(5000, 5000);
	d->draw(false, false);
	ASSERT_FALSE(rects_overlap(SDL_Rect{static_cast<Sint16>(d->get_location_x(leader)),
								   static_cast<Sint16>(d->get_location_y(leader)), 172, 172},
		d->map_area()));
	// Installed after the earlier frames, so the record holds the last draw alone. The recorder is
	// declared before the scope and so outlives it.
	recording_hooks rec;
	const animation_hooks_scope hooks(rec);
	unit mover = board.units.find(spearhand)->second;
	d->place_temporary_unit(mover, far_a);
	d->invalidate(leader);
	d->draw(false, false);
	// Units on the board come first and the temporary unit last. The off-screen leader is in the
	// list too: its picture could reach into view although its hex is not painted.
	const std::vector<std::pair<map_location, bool>> drawn = {{leader, false}, {far_a, true}};
	EXPECT_EQ(rec.drawn, drawn);
	EXPECT_EQ(d->last_painted_count(), 1u) << "only the hex on screen is painted";
	d->remove_temporary_unit();
}

TEST_F(game_display_test, ReachDimsCountsAndSparesTheAttackTarget)
{
	auto d = make();
	// An observer has no fog, which would otherwise darken hexes and disturb the brightness
	// readings.
	d->set_team(0, true);
	d->draw(true, true);
	const long plain_a = brightness(*d, far_a), plain_b = brightness(*d, far_b), plain_c = brightness(*d, far_c),
			   plain_d = brightness(*d, far_d);
	::paths one, two;
	// The first reach holds far_a and far_b, the second far_a alone. Adding them gives far_a a
	// count of 2 and far_b a count of 1, while far_c and far_d stay outside.
	one.routes[far_a];
	one.routes[far_b];
	two.routes[far_a];
	d->highlight_reach(one);
	d->highlight_another_reach(two);
	// far_d is the second hex, the target. It lies outside the reach, so without the exception for
	// targets it would be dimmed like far_c.
	d->set_attack_indicator(far_b, far_d);
	d->draw(true, true);
	EXPECT_LT(brightness(*d, far_c), plain_c * 0.8) << "outside the reach: dimmed";
	EXPECT_EQ(brightness(*d, far_d) > plain_d * 0.9, true) << "the attack target is never dimmed";
	EXPECT_GT(brightness(*d, far_b), plain_b * 0.9) << "inside, count 1: plain";
	// Counts the pure yellow pixels in the middle 32 by 32 square, where the number is written. An
	// exact match leaves out smoothed edges, so the check asks for more than 5 and not for a fixed
	// figure.
	auto yellow_in = [&](const map_location& loc) {
		int n = 0;
		for(int y = 20; y < 52; ++y) {
			for(int x = 20; x < 52; ++x) {
				n += at(d->get_location_x(loc) + x, d->get_location_y(loc) + y) == 0xFFFF00 ? 1 : 0;
			}
		}
		return n;
	};
	EXPECT_GT(yellow_in(far_a), 5) << "count 2 shows its number";
	EXPECT_EQ(yellow_in(far_b), 0);
	(void)plain_a;
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());

	d->unhighlight_reach();
	d->clear_attack_indicator();
	d->draw(true, false);
	// Exact equality and not a threshold: the hex has to return to the very pixels measured before
	// the reach was shown.
	EXPECT_EQ(brightness(*d, far_c), plain_c) << "the reach gone, the dimming goes";
}

TEST_F(game_display_test, FootprintsForEachHalfOfAStep)
{
	auto d = ready();
	// The first three are neighbours in a row. The step from c to tele skips columns 4 and 5, so
	// it counts as a teleport, and south lies directly below tele.
	const map_location a(1, 7), b(2, 7), c(3, 7), tele(6, 7), south(6, 8);
	// Loads at the scale the display uses, because the comparison below is by surface address and
	// needs the same cached image.
	auto img = [](const std::string& name, const std::string& mods = "") {
		return image::get_image(mods.empty() ? image::locator(name) : image::locator(name, mods),
			image::SCALED_TO_ZOOM);
	};
	::paths::route single;
	single.steps = {a};
	d->set_route(&single);
	EXPECT_TRUE(d->route_step_images(a).empty()) << "one step: no footprints";

	::paths::route r;
	r.steps = {a, b, c, tele, south};
	d->set_route(&r);
	struct row
	{
		map_location hex;
		std::vector<surface> expected;
	};
	// An inner hex gets one image for the step that enters it and one for the step that leaves it,
	// while the two ends get one each. From a to b the way goes north-east and from b to c
	// south-east. Southward steps reuse the north images, flipped both ways. At tele the outgoing
	// footprint is listed before the teleport image.
	const std::vector<row> rows = {
		{a, {img("footsteps/foot-normal-out-ne.png")}},
		{b, {img("footsteps/foot-normal-in-ne.png"), img("footsteps/foot-normal-out-se.png")}},
		{c, {img("footsteps/foot-normal-in-se.png"), img("footsteps/teleport-out.png")}},
		{tele, {img("footsteps/foot-normal-out-n.png", "~FL(horiz)~FL(vert)"), img("footsteps/teleport-in.png")}},
		{south, {img("footsteps/foot-normal-in-n.png", "~FL(horiz)~FL(vert)")}},
		{far_a, {}},
	};
	for(const row& rw : rows) {
		const std::vector<surface> got = d->route_step_images(rw.hex);
		ASSERT_EQ(got.size(), rw.expected.size()) << rw.hex;
		for(std::size_t i = 0; i < got.size(); ++i) {
			// Checked apart from the address, since two images that both failed to load would
			// compare as equal.
			EXPECT_FALSE(got[i].null()) << rw.hex;
			EXPECT_EQ(got[i].get(), rw.expected[i].get()) << rw.hex << " #" << i;
		}
	}
}

TEST_F(game_display_test, HexOfNoPlayableAreaGetsNoGridOrBorder)
{
	auto d = make();
	d->set_team(0, true);
	d->draw(true, true);
	// The middle of a hex's top edge: only its own outline passes there.
	auto top_edge = [&](const map_location& loc) { return at(d->get_location_x(loc) + 36, d->get_location_y(loc)); };
	// Both pixels are read before the grid is switched on, so each hex is compared with itself.
	const Uint32 bare = top_edge(no_play), normal = top_edge(far_a);
	d->set_grid(true);
	// The grid is painted as part of a hex, so hexes already on the screen need repainting before
	// it can show.
	d->invalidate_all();
	d->draw(true, true);
	EXPECT_EQ(top_edge(no_play), bare);
	EXPECT_NE(top_edge(far_a), normal) << "a playable hex gets the grid";
}

TEST_F(game_display_test, LingeringDimsHexesAndUnits)
{
	auto d = make();
	d->set_team(0, true);
	d->draw(true, true);
	// One hex without a unit and one with, so that the later readings tell whether the dimming is
	// laid over the unit or merely under it.
	const long hex = brightness(*d, far_a), with_unit = brightness(*d, spearhand);
	d->set_game_mode(1);
	d->draw(true, true);
	EXPECT_LT(brightness(*d, far_a), hex * 0.8);
	EXPECT_LT(brightness(*d, spearhand), with_unit * 0.8) << "the dimming covers the units";
	d->set_game_mode(0);
	d->draw(true, true);
	EXPECT_EQ(brightness(*d, far_a), hex);
}

TEST_F(game_display_test, BarsFillFromTheBottom)
{
	auto d = make();
	d->draw(true, true);
	const surface unscaled = image::get_image(image::locator(game_config::energy_image), image::UNSCALED);
	ASSERT_FALSE(unscaled.null());
	// The bar region is found from the picture itself. A picture without one, like the item below,
	// gives the position -1, -1 and a width of 0, which draw_bar has to recognise.
	const SDL_Rect bar = d->calculate_energy_bar(unscaled);
	EXPECT_EQ(bar.x, 17);
	EXPECT_EQ(bar.y, 12);
	EXPECT_EQ(bar.w, 4);
	EXPECT_EQ(bar.h, 47);
	const surface plain = image::get_image(image::locator("misc/item-small.png"), image::UNSCALED);
	const SDL_Rect none = d->calculate_energy_bar(plain);
	EXPECT_EQ(none.x, -1);
	EXPECT_EQ(none.y, -1);
	EXPECT_EQ(none.w, 0);
	EXPECT_EQ(none.h, 1);

	const SDL_Rect area = d->map_area();
	const int x = area.x + 100, y = area.y + 100;
	const SDL_Color red{255, 0, 0, 0};
	struct row
	{
		// The fraction to fill, the opacity, and the number of rows that should come out red.
		double filled;
		int alpha;
		int filled_rows;
	};
	// A bar 40 long: rows 12..51 of the picture, filled from the bottom.
	const std::vector<row> rows = {{1.0, 256, 40}, {0.0, 256, 0}, {0.5, 256, 20}, {2.0, 256, 40}, {-1.0, 256, 0},
		{1.0, 75, 0}, {1.0, 76, 40}};
	for(const row& r : rows) {
		// Blackens the screen first, since red left by the previous row would be counted again.
		SDL_FillRect(video.get_surface().get(), nullptr, 0);
		d->draw_bar(game_config::energy_image, x, y, 40, r.filled, red, r.alpha);
		int n = 0;
		for(int row_y = 0; row_y < 72; ++row_y) {
			// Column 18 lies inside the bar, which spans columns 17 to 20. A pixel counts when
			// green and blue are zero and red exceeds 0x30, that is 48. At opacity 76 a red of 255
			// over black gives about 75 and still counts. At 75 no fill is expected at all, so the
			// two last rows pin the limit.
			n += (at(x + 18, y + row_y) >> 16) > 0x30 && (at(x + 18, y + row_y) & 0xFFFF) == 0 ? 1 : 0;
		}
		EXPECT_EQ(n, r.filled_rows) << r.filled << " " << r.alpha;
	}
	// No bar region: the picture alone, nothing read or written beside it.
	SDL_FillRect(video.get_surface().get(), nullptr, 0);
	d->draw_bar("misc/item-small.png", x, y, 40, 1.0, red, 256);
	EXPECT_EQ(at(x + 10, y + 10), 0x785050u);
}

TEST_F(game_display_test, MinimapDotsSkipHiddenEnemies)
{
	auto d = make();
	d->set_team(0, true);
	d->draw(true, true);
	const SDL_Rect mini = d->minimap_rect();
	ASSERT_GT(mini.w, 0);
	// Screen pixels per map hex in each direction, as the minimap need not be a whole multiple of
	// the map.
	const double xs = static_cast<double>(mini.w) / board.map->width(),
				 ys = static_cast<double>(mini.h) / board.map->height();
	auto dot = [&](const map_location& l) {
		// Odd columns sit a quarter hex lower and even ones a quarter higher. For 8,3 this gives
		// 2.75 rows, and the half row added below puts the probe at 3.25 rows. For 5,3 it is 3.25
		// and then 3.75.
		const double uy = (l.y + ((l.x & 1) != 0 ? 0.25 : -0.25)) * ys;
		return at(mini.x + static_cast<int>(l.x * xs + xs / 2), mini.y + static_cast<int>(uy + ys / 2));
	};
	const rgb_color two = team::side_minimap_colour(2);
	EXPECT_EQ(dot(map_location(8, 3)), two & 0xFFFFFF) << "an enemy in view";
	// The same side, now without observer rights, so hiding applies. The minimap is rebuilt so
	// that its dots are chosen anew for this view.
	d->set_team(0);
	d->rebuild_minimap();
	d->draw(true, true);
	EXPECT_NE(dot(drowned), two & 0xFFFFFF) << "a hidden enemy gets no dot";
	d->set_team(1);
	d->rebuild_minimap();
	d->draw(true, true);
	EXPECT_EQ(dot(drowned), two & 0xFFFFFF) << "its own side sees it";
}

/** A unit draws its picture, bars and orb; hidden it draws nothing, moving it has no bars, poisoned it turns green. */
TEST_F(game_display_test, UnitsDrawThemselves)
{
	auto d = make();
	d->set_team(0, true);
	d->draw(true, true);
	// These offsets stay valid for the whole test because nothing scrolls or zooms after this
	// point.
	const int x = d->get_location_x(spearhand), y = d->get_location_y(spearhand);
	// The figure's robe, and the hit-point bar: 5 left of the hex, its column 17 pixels into the bar picture.
	const Uint32 robe = at(x + 36, y + 45), bar = at(x + 13, y + 30);
	EXPECT_EQ(robe, korvane::test::team_shade(1, 0xEC008C)) << "the figure's sash in side 1's colour";
	EXPECT_GT((bar >> 8) & 0xFF, 120u) << "a full bar is green";
	EXPECT_LT(bar >> 16, 60u);

	unit& u = board.units.find(spearhand)->second;
	u.set_state("poisoned", "yes");
	// The state is changed on the unit and not through the display, so the test marks the hex
	// itself.
	d->invalidate(spearhand);
	d->draw(true, true);
	const Uint32 tinted = at(x + 36, y + 45);
	EXPECT_GT((tinted >> 8) & 0xFF, 0x20u) << "poison blends green in";
	// Undone before the copy further down is taken, as the moving unit is expected to show the
	// untinted robe.
	u.set_state("poisoned", "");

	u.set_hidden(true);
	d->invalidate(spearhand);
	d->draw(true, true);
	EXPECT_NE(at(x + 36, y + 45), robe);
	EXPECT_NE(at(x + 13, y + 30), bar);
	u.set_hidden(false);

	// The unit shown while it moves: its picture, no bars.
	const int fx = d->get_location_x(far_a), fy = d->get_location_y(far_a);
	// The ground where a bar would be, read before the unit arrives. If it is unchanged
	// afterwards, no bar was drawn.
	const Uint32 ground = at(fx + 13, fy + 30);
	// Copied after the unit is visible and free of poison again, so its robe has to match the
	// first reading pixel for pixel.
	unit mover = u;
	d->place_temporary_unit(mover, far_a);
	d->draw(true, true);
	EXPECT_EQ(at(fx + 36, fy + 45), robe);
	EXPECT_EQ(at(fx + 13, fy + 30), ground);
	d->remove_temporary_unit();
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
}

TEST_F(game_display_test, AnItemWithoutAHaloAsksForNoPicture)
{
	auto d = make();
	d->draw(true, true);
	const std::size_t haloes = halo::count();
	// Started after the first frame, so messages from setting up the display do not count against
	// the items.
	korvane::test::captured_log log;
	d->add_overlay(far_a, "misc/item-small.png");
	// Compared with the count taken before, as the display may have haloes of its own. The missing
	// halo name must create no halo, and the log check below makes sure it is not looked up as an
	// image either.
	EXPECT_EQ(halo::count(), haloes);
	d->invalidate(far_a);
	d->draw(true, true);
	d->add_overlay(far_b, "misc/item-small.png", "halo/glow-1.png");
	EXPECT_EQ(halo::count(), haloes + 1);
	d->invalidate(far_b);
	d->draw(true, true);
	EXPECT_EQ(log.str().find("could not open image"), std::string::npos) << log.str();
	d->remove_overlay(far_a);
	d->remove_overlay(far_b);
}

TEST_F(game_display_test, SidebarRefreshesWhatChanged)
{
	auto d = ready();
	EXPECT_FALSE(d->drawn_report(reports::TIME_OF_DAY).empty()) << "the status reports at the first frame";
	EXPECT_TRUE(d->drawn_report(reports::UNIT_DESCRIPTION).empty()) << "no unit chosen yet";
	// The frame that draws the reports also clears their pending flags.
	EXPECT_FALSE(d->status_reports_pending());
	EXPECT_FALSE(d->unit_reports_pending());

	d->display_unit_hex(spearhand);
	d->draw(false, false);
	EXPECT_FALSE(d->drawn_report(reports::UNIT_DESCRIPTION).empty());
	EXPECT_FALSE(d->unit_reports_pending());

	// A hidden enemy under the mouse leaves the sidebar on the last unit.
	d->highlight_hex(drowned);
	// The mouse hex and the displayed unit are separate: the first moves to the hidden enemy's
	// hex, the second refuses to, so that the sidebar does not give the enemy away.
	EXPECT_EQ(d->displayed_unit_hex(), spearhand);
	EXPECT_TRUE(d->status_reports_pending()) << "the terrain and position follow the mouse";
	d->draw(false, false);
	EXPECT_FALSE(d->status_reports_pending());
}

// Chat lines

class game_display_chat : public game_display_test
{
protected:
	// Declared before the scope whose callback fills it. Members are destroyed in reverse order,
	// so the callback is gone before the vector is.
	std::vector<std::string> sounds;
	sound::ui_sound_scope sound_scope{[this](const sound::sound_call& c) { sounds.push_back(c.files); }};
};

TEST_F(game_display_chat, SpeakersWhispersAndActions)
{
	auto d = ready();
	preferences::set_chat_timestamp(false);
	// Side 0 stands for a speaker without a side, and the last argument keeps the bell silent. The
	// decoration follows the message type and not the name: the same speaker gets asterisks when
	// private and angle brackets when public.
	d->add_chat_message(0, "whisper: Kel", 0, "hello", display_interface::MESSAGE_PRIVATE, false);
	d->add_chat_message(0, "Osk", 2, "/me waves", display_interface::MESSAGE_PUBLIC, false);
	d->add_chat_message(0, "whisper: Kel", 0, "psst", display_interface::MESSAGE_PUBLIC, false);
	ASSERT_EQ(d->chat_lines().size(), 3u);
	EXPECT_EQ(label(d->chat_lines()[0].speaker_handle).text, "*whisper: Kel*");
	EXPECT_EQ(label(d->chat_lines()[0].handle).text, "hello");
	EXPECT_EQ(label(d->chat_lines()[1].speaker_handle).text, "<Osk waves>");
	// An action puts its whole text into the speaker label. The message label stays as a single
	// blank, so the line still has both of its labels.
	EXPECT_EQ(label(d->chat_lines()[1].handle).text, " ");
	// The side's colour as it reads on the line's dark box: side 2's blue is raised.
	const rgb_color mid = team::side_colour_range(2).mid();
	const rgb_color shown = readable_on(mid, font::backdrop_chat);
	// Shows that this colour really needed raising. Without it the comparisons below would pass
	// for a line drawn in the unadjusted colour as well.
	EXPECT_NE(shown, mid);
	EXPECT_GE(contrast_ratio(shown, font::backdrop_chat), 3.0);
	EXPECT_EQ(label(d->chat_lines()[1].speaker_handle).text_colour.r, (shown >> 16) & 0xFF);
	EXPECT_EQ(label(d->chat_lines()[1].speaker_handle).text_colour.b, shown & 0xFF);
	EXPECT_EQ(label(d->chat_lines()[1].handle).text_colour.g, (shown >> 8) & 0xFF) << "the blank in the side colour";
	EXPECT_EQ(label(d->chat_lines()[2].speaker_handle).text, "<whisper: Kel>");

	// The lists are asked about the sender without the prefix.
	preferences::add_ignore("Kel");
	// The bell is requested here, so the empty sound list proves that an ignored sender is silent
	// as well as unseen.
	d->add_chat_message(0, "whisper: Kel", 0, "again", display_interface::MESSAGE_PRIVATE, true);
	EXPECT_EQ(d->chat_lines().size(), 3u);
	EXPECT_TRUE(sounds.empty());
}

TEST_F(game_display_chat, BellsByKind)
{
	auto d = ready();
	preferences::set_login("Tam");
	preferences::add_friend("Pell");
	struct row
	{
		const char* speaker;
		const char* message;
		display_interface::chat_message_type type;
		// A reference to the configured name, so the row follows the setting and holds no copy.
		// Such a row can be initialised but not assigned.
		const std::string& sound;
	};
	// The first and last rows differ only in the message type, so the private kind alone selects
	// the highlight sound. In the second row it is the player's own login within the text, and in
	// the third the friend list decides.
	const std::vector<row> rows = {
		{"Osk", "hi", display_interface::MESSAGE_PRIVATE, game_config::sounds::chat_highlight},
		{"Osk", "hello Tam", display_interface::MESSAGE_PUBLIC, game_config::sounds::chat_highlight},
		{"Pell", "hi", display_interface::MESSAGE_PUBLIC, game_config::sounds::chat_friend},
		{"server", "hi", display_interface::MESSAGE_PUBLIC, game_config::sounds::server_message},
		{"Osk", "hi", display_interface::MESSAGE_PUBLIC, game_config::sounds::chat_message},
	};
	for(const row& r : rows) {
		sounds.clear();
		d->add_chat_message(0, r.speaker, 0, r.message, r.type, true);
		// Exactly one sound per message, and the assertion also guards the index below.
		ASSERT_EQ(sounds.size(), 1u) << r.speaker << ": " << r.message;
		EXPECT_EQ(sounds[0], r.sound) << r.speaker << ": " << r.message;
	}
	// Invalid UTF-8 still rings, but adds no line.
	const std::size_t lines = d->chat_lines().size();
	sounds.clear();
	korvane::test::captured_log log;
	// The byte C3 opens a two-byte sequence, but 28 is no continuation byte, so the text is
	// invalid.
	d->add_chat_message(0, "Osk", 0, "bad \xC3\x28 bytes", display_interface::MESSAGE_PUBLIC, true);
	EXPECT_EQ(sounds.size(), 1u);
	// The five rows above left five lines, below the limit of six, so a line added by mistake
	// would raise the count instead of just pushing out an old one.
	EXPECT_EQ(d->chat_lines().size(), lines);
	EXPECT_NE(log.str().find("Invalid utf-8 found, chat message is ignored."), std::string::npos);
}

TEST_F(game_display_chat, TheSeventhLineAndExpiry)
{
	auto d = ready();
	// The loop below fills exactly this many lines, so the test depends on the preference being 6.
	ASSERT_EQ(preferences::chat_lines(), 6);
	for(int i = 0; i < 6; ++i) {
		d->add_chat_message(0, "Osk", 0, "line " + std::to_string(i), display_interface::MESSAGE_PUBLIC, false);
	}
	ASSERT_EQ(d->chat_lines().size(), 6u);
	// Measured now, because the seventh message removes this label and its height could not be
	// asked for afterwards.
	const int oldest_h = font::get_floating_label_rect(d->chat_lines()[0].handle).h;
	const double second_y = label(d->chat_lines()[1].handle).y;
	const int second = d->chat_lines()[1].handle;
	EXPECT_GT(oldest_h, 0);
	d->add_chat_message(0, "Osk", 0, "line 6", display_interface::MESSAGE_PUBLIC, false);
	ASSERT_EQ(d->chat_lines().size(), 6u);
	EXPECT_EQ(d->chat_lines()[0].handle, second);
	// The remaining lines move up by the height of the line that left, not by a fixed amount.
	EXPECT_DOUBLE_EQ(label(second).y, second_y - oldest_h);
	// Each line takes two labels in turn, the speaker's and the message's, so the handle two below
	// the second line's message is the oldest line's message.
	EXPECT_EQ(font::find_floating_label(d->chat_lines()[0].handle - 2), nullptr) << "the oldest's labels are gone";

	// Twenty minutes on, the next frame takes them all.
	clock.now += 1000;
	d->add_chat_message(0, "Osk", 0, "newer", display_interface::MESSAGE_PUBLIC, false);
	// The older lines are now 1000 ms past their lifetime and the newer one is exactly at it.
	// Since the newer one stays, a line expires only once its age exceeds the lifetime. Another
	// 1001 ms takes it over the limit.
	clock.now += game_display::chat_message_lifetime;
	d->draw(false, false);
	ASSERT_EQ(d->chat_lines().size(), 1u);
	EXPECT_EQ(label(d->chat_lines()[0].handle).text, "newer");
	clock.now += 1001;
	d->draw(false, false);
	EXPECT_TRUE(d->chat_lines().empty());
}

TEST_F(game_display_chat, AHugeMessageIsClippedToTheMap)
{
	auto d = ready();
	// About a million letters without a place to break, while the second text is 100000 characters
	// with a space after each word. Between them they cover clipping with and without wrapping.
	const std::string huge(1 << 20, 'w');
	std::string words;
	for(int i = 0; i < 20000; ++i) {
		words += "word ";
	}
	// Both list elements must have the same type. The first pointer is to a const string and the
	// second is not, hence the cast.
	for(const std::string* m : {&huge, static_cast<const std::string*>(&words)}) {
		d->add_chat_message(0, "Osk", 0, *m, display_interface::MESSAGE_PUBLIC, false);
		const SDL_Rect r = font::get_floating_label_rect(d->chat_lines().back().handle);
		EXPECT_LE(r.h, d->map_outside_area().h + 20);
		EXPECT_GT(r.h, 0);
	}
	// With true the lines go whatever their age, although the clock has not moved.
	d->prune_chat_messages(true);
	EXPECT_TRUE(d->chat_lines().empty());
}

// The time of day

TEST_F(game_display_test, NewTurnFadesOnlyWhenTheMaskChanges)
{
	auto d = make<counting_display>();
	d->set_team(0);
	d->new_turn();
	EXPECT_EQ(d->frames, 1) << "the first turn never fades";
	EXPECT_TRUE(d->tod_hex_mask_incoming().null());

	// The step to the next turn happens inside the assertion, which evaluates its argument once
	// and stops the test if there is no next turn.
	ASSERT_TRUE(board.status->next_turn());
	ASSERT_EQ(board.status->get_time_of_day().id, "night");
	d->frames = 0;
	const Uint32 started = clock.now;
	d->new_turn();
	EXPECT_EQ(d->frames, 11) << "ten steps of fading, then the frame of the new colours";
	// Ten steps of 30 ms would be 300. The bound of 270 is nine waits, which leaves open whether
	// the last step waits too.
	EXPECT_GE(clock.now - started, 270u) << "30 ms a step";
	EXPECT_TRUE(d->tod_hex_mask_outgoing().null());
	EXPECT_TRUE(d->tod_hex_mask_incoming().null());

	// Night again (a schedule of two, turn 3 is day): in turbo at 20 the fade has no steps.
	ASSERT_TRUE(board.status->next_turn());
	// The mask changes on this turn as well, so the single frame counted below is due to the turbo
	// speed and not to an unchanged mask.
	d->set_turbo(true);
	d->set_turbo_speed(20);
	d->frames = 0;
	d->new_turn();
	EXPECT_EQ(d->frames, 1);
	d->set_turbo(false);

	// A schedule of one night: every turn keeps the mask.
	config nights;
	read_kvl_string(nights, "[time]\nid=night\nmask=misc/night-mask.png\nred=-60\n[/time]\n");
	gamestatus always(nights, -1, &board.state);
	auto same = make<counting_display>(nullptr, &always);
	// The first turn does not fade in any case, so it is spent here and the second one is
	// measured.
	same->new_turn();
	ASSERT_TRUE(always.next_turn());
	same->frames = 0;
	same->new_turn();
	EXPECT_EQ(same->frames, 1) << "same mask: no fade";
}

// The engine's interface

TEST_F(game_display_test, EngineInterfaceReachesTheDisplay)
{
	auto d = ready();
	// A reference into the display, valid while d lives. Each action goes through it where it can,
	// and the result is read from the display itself.
	display_interface& e = d->engine_interface();
	struct row
	{
		// One call of the interface and a condition that holds once the display has taken it in.
		// Failures are reported by name and the remaining rows still run.
		const char* name;
		std::function<void()> act;
		std::function<bool()> shows;
	};
	// Shared by the rows and passed on from one to the next, as is the display's state. The rows
	// therefore have to run in order: an overlay is added, written and then removed, and the
	// handle of the added label is the one removed.
	config written;
	int label_handle = 0;
	std::string typed;
	const std::vector<row> rows = {
		{"invalidate", [&] { e.invalidate(far_a); }, [&] { return d->invalidated().count(far_a) == 1; }},
		{"draw", [&] { e.draw(false, false); }, [&] { return d->invalidated().empty(); }},
		{"invalidate_all", [&] { e.invalidate_all(); }, [&] { return d->invalidate_all_pending(); }},
		{"rebuild_all",
			[&] {
				// Drawn first, since the row before leaves the same flag raised and the check
				// would pass without the call.
				e.draw(false, false);
				e.rebuild_all();
			},
			[&] { return d->invalidate_all_pending(); }},
		{"rebuild_minimap", [&] { e.rebuild_minimap(); }, [&] { return d->redraw_minimap_pending(); }},
		{"viewing_side", [&] { d->set_team(1); }, [&] { return e.viewing_side() == 1; }},
		{"select_hex", [&] { e.select_hex(spearhand); }, [&] { return d->selected_hex() == spearhand; }},
		{"highlight_hex", [&] { e.highlight_hex(far_b); }, [&] { return d->mouseover_hex() == far_b; }},
		{"display_unit_hex", [&] { e.display_unit_hex(map_location(8, 3)); },
			[&] { return d->displayed_unit_hex() == map_location(8, 3); }},
		{"refresh_unit_reports",
			[&] {
				e.draw(false, false);
				e.refresh_unit_reports();
			},
			[&] { return d->unit_reports_pending(); }},
		{"refresh_status_reports", [&] { e.refresh_status_reports(); }, [&] { return d->status_reports_pending(); }},
		{"add_overlay", [&] { e.add_overlay(far_a, "misc/item-small.png", "halo/glow-1.png"); },
			[&] { return d->overlays().count(far_a) == 1; }},
		{"write_overlays", [&] { e.write_overlays(written); },
			[&] {
				// Coordinates are written 1-based, so the 0-based hex 7,7 becomes 8 and 8. The
				// null test comes first because the item may be missing.
				const config* item = written.child("item");
				return item != nullptr && (*item)["x"].str() == "8" && (*item)["y"].str() == "8"
					   && (*item)["image"].str() == "misc/item-small.png" && (*item)["halo"].str() == "halo/glow-1.png";
			}},
		{"remove_overlay", [&] { e.remove_overlay(far_a); }, [&] { return d->overlays().empty(); }},
		{"map_area", [] {},
			[&] {
				const display_interface::rect r = e.map_area();
				const SDL_Rect m = d->map_outside_area();
				return r.x == m.x && r.y == m.y && r.w == m.w && r.h == m.h;
			}},
		{"add_floating_label",
			[&] {
				display_interface::floating_text t;
				t.text = "Victory";
				t.colour = 0xFFFFFF00;
				label_handle = e.add_floating_label(t);
			},
			[&] { return label_handle != 0 && label(label_handle).text == "Victory"; }},
		{"remove_floating_label", [&] { e.remove_floating_label(label_handle); },
			[&] { return font::find_floating_label(label_handle) == nullptr; }},
		{"lock_updates", [&] { e.lock_updates(true); }, [&] { return e.update_locked(); }},
		{"unlock_updates", [&] { e.lock_updates(false); }, [&] { return !e.update_locked(); }},
		{"add_chat_message", [&] { e.add_chat_message(0, "Osk", 2, "hi", display_interface::MESSAGE_PUBLIC, false); },
			[&] { return d->chat_lines().size() == 1; }},
		{"delay", [&] { e.delay(40); }, [&] { return clock.waits > 0; }},
		{"locked dialog",
			[&] {
				// With updates locked a dialog returns at once as closed instead of waiting for
				// input that nobody gives here. The lock is lifted again for the calls that
				// follow.
				e.lock_updates(true);
				display_interface::message_dialog m;
				m.message = "unseen";
				label_handle = e.show_message_dialog(m, typed);
				e.lock_updates(false);
			},
			[&] { return label_handle == display_interface::dialog_closed; }},
	};
	for(const row& r : rows) {
		r.act();
		EXPECT_TRUE(r.shows()) << r.name;
	}
	// The rest show nothing a test can read without a player: they must not fail.
	e.set_diagnostic("checking");
	e.set_diagnostic("");
	e.announce("Turn 2", 0xFFD700);
	e.float_label(far_a, "5", 0, 255, 0);
	e.recalculate_labels_shroud();
	e.scroll(10, 10);
	e.scroll_to_tile(far_a, true, true);
	e.adjust_colours(10, 0, 0);
	e.pump_events();
	(void)e.continue_key_name();
	// The byte FF occurs in no valid UTF-8 text. No script answers dialogs in this test, so the
	// exception has to come before the dialog starts waiting.
	EXPECT_THROW(
		{
			display_interface::message_dialog m;
			m.message = "bad \xFF";
			e.show_message_dialog(m, typed);
		},
		utils::invalid_utf8_exception);
	EXPECT_THROW(e.show_event_dialog("", "bad \xFF", "", 0), utils::invalid_utf8_exception);
}

// Plays input into dialogs that block until they are answered. A dialog's own waiting drives the
// script, so one thread can both open the dialog and answer it.
class game_display_dialogs : public game_display_test
{
protected:
	void SetUp() override
	{
		game_display_test::SetUp();
		// Each wait of a dialog's loop runs the next step of the script.
		clock.on_delay = [this] {
			// The index moves on before the step runs, so after a dialog closes it tells how many
			// steps were used. A script that runs out throws, which breaks an otherwise endless
			// loop. With no script set, waits such as those of the first frame pass untouched.
			if(next < script.size()) {
				script[next++]();
			} else if(!script.empty()) {
				throw std::runtime_error("the dialog is still open");
			}
		};
	}
	void TearDown() override
	{
		// The callback captures this fixture, so it is removed before anything else is torn down.
		clock.on_delay = nullptr;
		keys.release_keys();
		game_display_test::TearDown();
	}
	// Changes the held state that a dialog polls on its passes. The key stays down until it is
	// released, unlike the single event of push().
	std::function<void()> key(SDLKey k, bool down = true)
	{
		return [this, k, down] { keys.set_key(k, down); };
	}
	static std::function<void()> push(SDLKey k, Uint16 unicode = 0)
	{
		return [k, unicode] {
			// Zeroed first, so the fields not set below hold no stray values. The event may be a
			// local, as SDL copies it into its queue.
			SDL_Event e{};
			e.type = SDL_KEYDOWN;
			e.key.state = SDL_PRESSED;
			e.key.keysym.sym = k;
			e.key.keysym.unicode = unicode;
			SDL_PushEvent(&e);
		};
	}
	// A pass without input, which gives the dialog time to handle the step before.
	static std::function<void()> idle()
	{
		return [] {};
	}
	input::state_scope keys;
	std::vector<std::function<void()>> script;
	// Index of the next step. It has to go back to 0 whenever a test puts in a new script.
	std::size_t next = 0;
};

TEST_F(game_display_dialogs, MessagesAnsweredByKeys)
{
	auto d = ready();
	display_interface& e = d->engine_interface();
	std::string typed;

	// Options, a text box and an image that does not load: the second option and the typed text.
	display_interface::message_dialog ask;
	ask.caption = "Hadra";
	ask.message = "Which way?";
	ask.image = "portraits/missing.png";
	ask.options = {"North", "South"};
	ask.has_text_input = true;
	ask.text_label = "Name:";
	ask.initial_text = "K";
	// Keys stay held until the dialog answers: some passes draw without reading them.
	const std::vector<std::function<void()>> wait(8, idle());
	// Down moves the choice from index 0 to index 1, the typed e turns the initial K into Ke, and
	// Return accepts both. The idle steps keep the inputs on separate passes.
	script = {idle(), push(SDLK_DOWN), idle(), push(SDLK_e, 'e'), idle(), key(SDLK_RETURN)};
	script.insert(script.end(), wait.begin(), wait.end());
	int answer = -100;
	// Catches the exception thrown when the script runs out, and reports how far it got. The
	// answer then stays at -100, so the checks below fail too.
	try {
		answer = e.show_message_dialog(ask, typed);
	} catch(const std::exception& ex) {
		ADD_FAILURE() << ex.what() << " after " << next << " steps";
	}
	EXPECT_EQ(answer, 1);
	EXPECT_EQ(typed, "Ke");

	// A plain message: Escape closes it at once, inside its click guard.
	display_interface::message_dialog plain;
	plain.caption = "Narrator";
	plain.message = "The river rises.";
	plain.click_guard_ms = 300;
	// Return is still held from the first dialog and would answer this one before Escape could.
	keys.release_keys();
	script = {idle(), key(SDLK_ESCAPE)};
	script.insert(script.end(), wait.begin(), wait.end());
	next = 0;
	answer = -100;
	try {
		answer = e.show_message_dialog(plain, typed);
	} catch(const std::exception& ex) {
		ADD_FAILURE() << ex.what() << " after " << next << " steps";
	}
	EXPECT_EQ(answer, display_interface::dialog_escaped);

	// The item dialog: Return after its guard.
	keys.release_keys();
	script = {idle(), key(SDLK_RETURN)};
	script.insert(script.end(), wait.begin(), wait.end());
	next = 0;
	e.show_event_dialog("Sword", "A blade of the old kings.", "misc/item-small.png", 0);
	// Closed before all ten steps were used up. Had it stayed open, the script would have thrown
	// instead.
	EXPECT_LT(next, script.size());
}

// The picture

/** The fixture's scenario at 1024x768: units, flags, route, reach, a label, chat and an item. */
TEST_F(game_display_test, ScenarioPicture)
{
	auto d = make();
	d->set_team(0);
	d->begin_game();
	::paths::route r;
	r.steps = {spearhand, map_location(3, 3), map_location(4, 3), map_location(4, 4)};
	r.move_left = 0;
	r.turn_waypoints[map_location(4, 4)].turns = 1;
	r.turn_waypoints[map_location(4, 4)].zoc = true;
	d->set_route(&r);
	::paths reach;
	for(const map_location& loc : {map_location(1, 3), map_location(1, 4), map_location(2, 4), map_location(3, 4),
			map_location(3, 3), map_location(2, 2)}) {
		// Indexing inserts the hex with an empty route, which is all that a reach needs. The
		// second reach below repeats 3,4, so that hex counts 2.
		reach.routes[loc];
	}
	::paths more;
	more.routes[map_location(3, 4)];
	d->highlight_reach(reach);
	d->highlight_another_reach(more);
	d->add_overlay(map_location(6, 6), "misc/item-small.png", "halo/glow-1.png");
	d->add_chat_message(0, "Osk", 2, "Your villages are mine.", display_interface::MESSAGE_PUBLIC, false);
	d->select_hex(spearhand);
	d->labels().set_label(map_location(8, 6), "Ford");
	d->draw(true, true);
	// The frame as shown: the floating labels (the chat) are drawn only around the flip.
	font::draw_floating_labels(video.get_surface());
	const std::string path = korvane::test::save_screenshot(video.get_surface());
	// Takes the labels off the surface again, after the picture is saved and before the checksums
	// are computed from it.
	font::undraw_floating_labels(video.get_surface());
	ASSERT_FALSE(path.empty());

	// Terrain alone, in view, away from every unit, mark and label: exact.
	std::string sums;
	for(const map_location& loc : {map_location(7, 1), map_location(3, 6), map_location(1, 8)}) {
		// A fogged hex would put fog into the golden file along with the terrain, so the test
		// stops if one of these is not in view.
		ASSERT_FALSE(board.teams[0].fogged(loc)) << loc;
		sums += std::to_string(loc.x) + "," + std::to_string(loc.y) + " " + hex_checksum(*d, loc) + "\n";
	}
	const std::string golden = std::string(KORVANE_FIXTURES_DIR) + "/display/game_scenario_checksums.txt";
	// With this variable set the file is rewritten first, so the comparison below then passes by
	// construction. The temporary stream closes at the end of its statement, before the file is
	// read back, and binary mode keeps the line ends the same on each platform.
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(golden, std::ios::binary) << sums;
	}
	EXPECT_EQ(sums, korvane::test::slurp(golden));

	// Probes elsewhere: the count 2 in yellow, the fog over the east.
	int yellow = 0;
	// This hex may show other marks besides its number, so it is probed for yellow pixels and not
	// held to a checksum.
	for(int y = 20; y < 52; ++y) {
		for(int x = 20; x < 52; ++x) {
			yellow +=
				at(d->get_location_x(map_location(3, 4)) + x, d->get_location_y(map_location(3, 4)) + y) == 0xFFFF00
					? 1
					: 0;
		}
	}
	EXPECT_GT(yellow, 5);
	const Uint32 fog = at(d->get_location_x(map_location(11, 8)) + 36, d->get_location_y(map_location(11, 8)) + 36);
	const Uint32 clear = at(d->get_location_x(map_location(1, 8)) + 36, d->get_location_y(map_location(1, 8)) + 36);
	EXPECT_NE(fog, clear) << "the fog lies over the east";
	// The flag of side 1 waves over its village at 2,3 (1-based).
	EXPECT_NE(d->village_flag_image(map_location(1, 2)).get(), nullptr);
	// A hex without a village gives an empty surface, so the check above is not satisfied by just
	// any hex.
	EXPECT_EQ(d->village_flag_image(far_a).get(), nullptr);
	EXPECT_FALSE(d->last_unit_hexes().empty());
}

/** One frame under a real X server, saved as PNG. Runs under screen_tests only. */
class XvfbGameDisplay : public game_display_test
{
};

TEST_F(XvfbGameDisplay, OneFrame)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	// The null test has to come first, since building a string from a null pointer is undefined.
	// Under another driver the test is skipped and not failed.
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	auto d = make();
	d->set_team(0);
	d->begin_game();
	d->add_chat_message(0, "Osk", 2, "Seen on a real screen.", display_interface::MESSAGE_PUBLIC, false);
	d->draw(true, true);
	// The chat line is a floating label and is not part of the drawn frame, so it is added by hand
	// for the picture and taken off afterwards.
	font::draw_floating_labels(video.get_surface());
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
	font::undraw_floating_labels(video.get_surface());
	EXPECT_FALSE(d->last_unit_hexes().empty());
}

} // namespace
