// Unit animations: matching, the lists built from unit-type markup (as golden
// dumps) and the built-in defaults.

#include "animation/unit_animation.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/terrain_translation.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"

#include "media/media_support.hpp"
#include "support/filter_fixture.hpp"
#include "support/golden.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;

std::string fixture(const std::string& name)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/animation/" + name;
}

// Six significant digits in general notation, so 0.5 is written as 0.5 and 1 as 1, in the classic
// locale so that the golden dumps do not depend on the machine.
std::ostringstream c_stream()
{
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << std::setprecision(6);
	return out;
}

// Puts commas between the items only: 3 and 7 give "3,7" and an empty list gives an empty string.
template<typename T>
std::string join(const std::vector<T>& list)
{
	std::ostringstream out = c_stream();
	for(std::size_t i = 0; i < list.size(); ++i) {
		out << (i == 0 ? "" : ",") << list[i];
	}
	return out.str();
}

// Writes each segment as first~second:duration with a space after it, so a segment from 0 to 1
// lasting 600 comes out as "0~1:600 ".
template<typename T>
std::string dump_param(const progressive<T>& p)
{
	std::ostringstream out = c_stream();
	for(const auto& s : p.segments()) {
		out << s.first << "~" << s.second << ":" << s.duration << " ";
	}
	return out.str();
}

// Writes the attributes only, each after a space, as in " race=vell". Children of the filter are
// left out, and a filter without attributes gives nothing.
std::string dump_filter(const config& cfg)
{
	std::string out;
	for(const auto& attr : cfg.values()) {
		out += " " + attr.first + "=" + attr.second.str();
	}
	return out;
}

// Writes one timeline: its span and whole-animation parameters, then a line per frame. A parameter
// without segments is left out, so the golden text shows only what the markup or a rule has set.
// The stream is the caller's, so hex output is switched back to decimal each time; otherwise the
// later times would come out in hex.
void dump_crude(std::ostringstream& out, const std::string& name, const unit_animation::crude_animation& a)
{
	out << "  " << name << ": begin " << a.get_begin_time() << " end " << a.get_end_time()
		<< (a.does_not_change() ? " still" : " changes") << std::hex << " blend 0x" << a.blend_color() << std::dec
		<< "\n";
	if(!a.offset_param().segments().empty()) {
		out << "    offset " << dump_param(a.offset_param()) << "\n";
	}
	if(!a.alpha_param().segments().empty()) {
		out << "    alpha " << dump_param(a.alpha_param()) << "\n";
	}
	if(!a.blend_ratio_param().segments().empty()) {
		out << "    blend_ratio " << dump_param(a.blend_ratio_param()) << "\n";
	}
	if(!a.halo_x_param().segments().empty()) {
		out << "    halo_x " << dump_param(a.halo_x_param()) << "\n";
	}
	for(const auto& step : a.halo_param().steps()) {
		out << "    halo " << step.first << ":" << step.second << "\n";
	}
	for(int i = 0; i < a.get_frame_count(); ++i) {
		const unit_frame& f = a.get_frame(i);
		// Begin and duration, so a frame starting at -350 for 100 ms reads "-350+100".
		out << "    frame " << a.get_frame_begin_time(i) << "+" << a.get_frame_duration(i) << " '"
			<< f.image().get_filename() << "'";
		if(!f.image_diagonal().get_filename().empty()) {
			out << " diagonal '" << f.image_diagonal().get_filename() << "'";
		}
		if(!f.sound().empty()) {
			out << " sound '" << f.sound() << "'";
		}
		if(!f.text().empty()) {
			out << " text '" << f.text() << "'";
		}
		// A blend colour of 0 is taken as none and not written.
		if(f.blend_color() != 0) {
			out << std::hex << " blend 0x" << f.blend_color() << std::dec;
		}
		if(!f.alpha().segments().empty()) {
			out << " alpha " << dump_param(f.alpha());
		}
		if(!f.blend_ratio().segments().empty()) {
			out << " blend_ratio " << dump_param(f.blend_ratio());
		}
		out << "\n";
	}
}

// Gives each animation a heading with its place in the list, so a changed order shows up in the
// golden text as well as changed content. Criteria that are empty, and a frequency of 0, are left
// out; the event names and the score are written even when empty or 0.
std::string dump(const std::vector<unit_animation>& list)
{
	std::ostringstream out = c_stream();
	for(std::size_t i = 0; i < list.size(); ++i) {
		const unit_animation& a = list[i];
		out << "animation " << i << ": events '" << join(a.event_names) << "' score " << a.base_score;
		if(!a.terrain_types.empty()) {
			out << " terrain '" << t_translation::write_list(a.terrain_types) << "'";
		}
		if(!a.values.empty()) {
			out << " values " << join(a.values);
		}
		if(!a.hit_kinds.empty()) {
			out << " hits " << join(a.hit_kinds);
		}
		if(!a.swing_numbers.empty()) {
			out << " swings " << join(a.swing_numbers);
		}
		if(!a.directions.empty()) {
			out << " directions " << join(a.directions);
		}
		if(a.frequency != 0) {
			out << " frequency " << a.frequency;
		}
		out << "\n";
		for(const config& f : a.unit_filters) {
			out << "  unit filter" << dump_filter(f) << "\n";
		}
		for(const config& f : a.secondary_unit_filters) {
			out << "  secondary unit filter" << dump_filter(f) << "\n";
		}
		for(const config& f : a.attack_filters) {
			out << "  attack filter" << dump_filter(f) << "\n";
		}
		for(const config& f : a.secondary_attack_filters) {
			out << "  secondary attack filter" << dump_filter(f) << "\n";
		}
		// The main timeline comes before the named ones, which are written under their own names.
		dump_crude(out, "main", a.main_animation);
		for(const auto& sub : a.named_animations) {
			dump_crude(out, sub.first, sub.second);
		}
	}
	return out.str();
}

} // namespace

namespace {

// Builds from explicit markup alone; the built-in defaults come from initialize_anims, which is
// tested separately.
std::vector<unit_animation> built(const config& source)
{
	std::vector<unit_animation> list;
	unit_animation::add_anims(list, source);
	return list;
}

// Wraps the markup in an [animation] and adds a 10 ms frame after it, so a test only has to give
// the attributes or filters it is about. The markup stands before the frame and so belongs to the
// animation itself.
unit_animation one(const std::string& markup)
{
	const std::vector<unit_animation> list =
		built(parse("[animation]\n" + markup + "\n[frame]\nduration=10\n[/frame]\n[/animation]\n"));
	return list.at(0);
}

} // namespace

// Matching

TEST(unit_animation, MatchesByEveryCriterion)
{
	korvane::test::filter_scenario board;
	const animation_board on{board.map.get(), &board.units};
	unit& tarrow = board.units.find(map_location(1, 1))->second;
	const map_location at(1, 1);
	const attack_type spear(parse("name=spear\nrange=melee\ntype=pierce\n"));
	const attack_type sling(parse("name=sling\nrange=ranged\ntype=impact\n"));
	using H = unit_animation::hit_kind;
	// One call of matches() and its expected score. The value is not in the row, since it is the
	// same for them all.
	struct row
	{
		const char* markup;
		const char* event;
		// When false, a null unit is passed to matches().
		bool with_unit;
		map_location::direction facing;
		// The unit's own attack, tested by [attack_filter]; the next one is tested by
		// [secondary_attack_filter].
		const attack_type* attack;
		const attack_type* second;
		H hit;
		int swing;
		int expected;
	};
	const int fail = unit_animation::fail_score;
	const H NS = unit_animation::NO_STRIKE;
	// The first row adds up as 1 for the event, 1 for the unit filter and 1 for the hit, which
	// makes 3. The next two change only the hit kind, and that alone turns 3 into a failure.
	const row rows[] = {
		// The example: event, one unit filter and the hits list.
		{"apply_to=attack,defend\nhits=hit,kill\n[unit_filter]\nrace=vell\n[/unit_filter]", "attack", true,
			map_location::south, nullptr, nullptr, animation_body::HIT, 0, 3},
		{"apply_to=attack,defend\nhits=hit,kill\n[unit_filter]\nrace=vell\n[/unit_filter]", "attack", true,
			map_location::south, nullptr, nullptr, animation_body::MISS, 0, fail},
		{"apply_to=attack,defend\nhits=hit,kill\n[unit_filter]\nrace=vell\n[/unit_filter]", "attack", true,
			map_location::south, nullptr, nullptr, NS, 0, fail},
		// No criteria: the base score for everything; no event names or no event: nothing counted.
		{"", "attack", true, map_location::south, nullptr, nullptr, NS, 0, 0},
		{"apply_to=attack", "", true, map_location::south, nullptr, nullptr, NS, 0, 0},
		{"apply_to=attack", "defend", true, map_location::south, nullptr, nullptr, NS, 0, fail},
		// Terrain of the hex (Gg), values.
		{"terrain=Gg,Hh", "", true, map_location::south, nullptr, nullptr, NS, 0, 1},
		{"terrain=Ww", "", true, map_location::south, nullptr, nullptr, NS, 0, fail},
		{"value=3,7", "", true, map_location::south, nullptr, nullptr, NS, 0, fail},
		// Directions and filters need a unit; without one only unit filters fail.
		{"direction=s,n", "", true, map_location::south, nullptr, nullptr, NS, 0, 1},
		{"direction=n", "", true, map_location::south, nullptr, nullptr, NS, 0, fail},
		{"direction=n", "", false, map_location::south, nullptr, nullptr, NS, 0, 0},
		{"[unit_filter]\nrace=vell\n[/unit_filter]", "", false, map_location::south, nullptr, nullptr, NS, 0, fail},
		{"[unit_filter]\nrace=ysk\n[/unit_filter]", "", true, map_location::south, nullptr, nullptr, NS, 0, fail},
		// The faced hex: the slinger stands south, nobody north-west.
		{"[secondary_unit_filter]\nside=1\n[/secondary_unit_filter]", "", true, map_location::south, nullptr, nullptr,
			NS, 0, 1},
		{"[secondary_unit_filter]\nside=2\n[/secondary_unit_filter]", "", true, map_location::south, nullptr, nullptr,
			NS, 0, fail},
		{"[secondary_unit_filter]\n[/secondary_unit_filter]", "", true, map_location::north_west, nullptr, nullptr, NS,
			0, fail},
		{"[secondary_unit_filter]\n[/secondary_unit_filter]", "", false, map_location::north_west, nullptr, nullptr, NS,
			0, 0},
		// Swings.
		{"swing=1,2", "", true, map_location::south, nullptr, nullptr, NS, 2, 1},
		{"swing=1,2", "", true, map_location::south, nullptr, nullptr, NS, 0, fail},
		// Attacks: each filter counts; a null attack fails a filter, skips none.
		{"[attack_filter]\nrange=melee\n[/attack_filter]\n[attack_filter]\ntype=pierce\n[/attack_filter]", "", true,
			map_location::south, &spear, nullptr, NS, 0, 2},
		{"[attack_filter]\nrange=melee\n[/attack_filter]", "", true, map_location::south, &sling, nullptr, NS, 0, fail},
		{"[attack_filter]\nrange=melee\n[/attack_filter]", "", true, map_location::south, nullptr, nullptr, NS, 0,
			fail},
		{"", "", true, map_location::south, &spear, &sling, NS, 0, 0},
		{"[secondary_attack_filter]\nrange=ranged\n[/secondary_attack_filter]", "", true, map_location::south, &spear,
			&sling, NS, 0, 1},
		{"[secondary_attack_filter]\nrange=ranged\n[/secondary_attack_filter]", "", true, map_location::south, &spear,
			nullptr, NS, 0, fail},
		// Frequency 1 rejects every time.
		{"frequency=1", "", true, map_location::south, nullptr, nullptr, NS, 0, fail},
	};
	for(const row& r : rows) {
		// Set before matching, because both the direction list and the hex searched for the
		// secondary unit depend on the facing.
		tarrow.set_facing(r.facing);
		const unit_animation a = one(r.markup);
		// The value is 5 throughout, which is why the row with value=3,7 fails.
		EXPECT_EQ(a.matches(on, at, r.with_unit ? &tarrow : nullptr, r.event, 5, r.hit, r.attack, r.second, r.swing),
			r.expected)
			<< r.markup << " / " << r.event;
	}

	// Frequency 3 rejects exactly when rand() is a multiple of 3.
	const unit_animation every_third = one("frequency=3");
	int rejected = 0;
	for(unsigned int seed = 1; seed <= 40; ++seed) {
		// Seeding twice lets the test see the number matches() is about to draw: with 9 the
		// animation is rejected, with 10 it scores 0. This works only while matches() takes its
		// number as the first rand() call after the seed.
		std::srand(seed);
		const bool reject = std::rand() % 3 == 0;
		std::srand(seed);
		const int score = every_third.matches(on, at, &tarrow);
		EXPECT_EQ(score, reject ? fail : 0) << seed;
		rejected += reject ? 1 : 0;
	}
	// Both outcomes have to occur among the 40 seeds, otherwise the loop would have tested only
	// one of them.
	EXPECT_GT(rejected, 0);
	EXPECT_LT(rejected, 40);
}

// Goes through the interface that units use, where matches() gets no board, so the faced unit can
// only be found through the board given to the hooks.
TEST(unit_animation, ChoosesThroughTheInstalledHooks)
{
	korvane::test::filter_scenario board;
	unit_animation_hooks hooks(animation_board{board.map.get(), &board.units});
	unit& tarrow = board.units.find(map_location(1, 1))->second;
	// South is where the slinger stands, a unit of side 1, so the filter holds and adds one to the
	// one for the event: 2 in all.
	tarrow.set_facing(map_location::south);
	animation_list list;
	hooks.add_anims(list, parse("[animation]\napply_to=look\n[secondary_unit_filter]\nside=1\n[/secondary_unit_filter]"
								"\n[frame]\nduration=10\n[/frame]\n[/animation]\n"));
	ASSERT_EQ(list.size(), 1u);
	// The faced unit is looked up on the hooks' board.
	EXPECT_EQ(
		list[0].get()->matches(map_location(1, 1), tarrow, "look", 0, animation_body::NO_HIT, nullptr, nullptr, 0), 2);
	// Only the facing changes. The hex to the north has no unit of side 1, so the same animation
	// now fails.
	tarrow.set_facing(map_location::north);
	EXPECT_EQ(
		list[0].get()->matches(map_location(1, 1), tarrow, "look", 0, animation_body::NO_HIT, nullptr, nullptr, 0),
		unit_animation::fail_score);
}

// Markup

TEST(unit_animation, BuildsListsFromMarkup)
{
	// Each [case] is built on its own and dumped under its name, so a difference in the golden
	// text points at the markup that caused it.
	const config cases = parse(korvane::test::slurp(fixture("unit_markup.cfg")));
	std::string text;
	for(const config* c : cases.get_children("case")) {
		text += "== " + (*c)["name"].str() + "\n" + dump(built(*c));
	}
	korvane::test::expect_golden(text, fixture("unit_markup.txt"));
}

TEST(unit_animation, ExpandsVariantsOfOneTagOnly)
{
	// Blocks A, then B with an [if] and an [else]: B with Y, B with X, A.
	const config out = expand_animation_variants(parse("[animation]\nid=A\n[frame]\n[/frame]\n[/animation]\n"
													   "[animation]\nid=B\n[if]\nv=X\n[frame]\n[/frame]\n[/"
													   "if]\n[else]\nv=Y\n[frame]\n[/frame]\n[/else]\n[/animation]\n"
													   "[defend]\n[frame]\n[/frame]\n[/defend]\n"),
		"animation");
	std::vector<std::string> got;
	for(const config* c : out.get_children("animation")) {
		// Joins the id with the value of the branch taken, so "BY" is block B with its [else] and
		// "A" is the block without branches.
		got.push_back((*c)["id"].str() + (*c)["v"].str());
	}
	EXPECT_EQ(got, (std::vector<std::string>{"BY", "BX", "A"}));
	// Only the tag asked for is in the result; the others have to be expanded by calls of their
	// own.
	EXPECT_TRUE(out.get_children("defend").empty());
	// An [else] with nothing before it stays an ordinary child.
	const config stray =
		expand_animation_variants(parse("[animation]\n[else]\nv=1\n[/else]\n[/animation]\n"), "animation");
	// An ASSERT, because the next line follows the child pointer without a check.
	ASSERT_EQ(stray.get_children("animation").size(), 1u);
	EXPECT_EQ(stray.child("animation")->child("else")->get_attribute("v").str(), "1");
}

TEST(unit_animation, CapsTheVariantsOfOneTag)
{
	// Thirty [if] groups would be 2^30 animations: refused with a config error.
	std::string groups;
	// A lone [if] can be taken or not, so each group doubles the number of variants.
	for(int i = 0; i < 30; ++i) {
		groups += "[if]\nvalue=" + std::to_string(i) + "\n[frame]\nduration=1\n[/frame]\n[/if]\n";
	}
	const config source = parse(
		"id=Greedy\n[animation]\n" + groups + "[/animation]\n[defend]\n[frame]\nduration=5\n[/frame]\n[/defend]\n");
	std::vector<unit_animation> list;
	{
		// The refusal is expected in the log rather than as an exception, and has to name the type
		// by its id.
		korvane::test::captured_log log;
		unit_animation::add_anims(list, source);
		EXPECT_NE(log.str().find("Greedy"), std::string::npos) << log.str();
	}
	// The other tags stay: the defend rule's two.
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].event_names, std::vector<std::string>{"defend"});
	// Twelve groups beside a frame (4,096 variants) are within the cap.
	groups = "[frame]\nduration=1\n[/frame]\n";
	// Twelve doublings give 2^12 = 4096, so each variant has to be in the result with none dropped
	// or merged.
	for(int i = 0; i < 12; ++i) {
		groups += "[if]\nvalue=" + std::to_string(i) + "\n[frame]\nduration=1\n[/frame]\n[/if]\n";
	}
	EXPECT_EQ(expand_animation_variants(parse("[animation]\n" + groups + "[/animation]\n"), "animation")
				  .get_children("animation")
				  .size(),
		4096u);
}

TEST(unit_animation, UnreadableMarkupFailsWhereItIs)
{
	std::vector<unit_animation> list;
	// The standing block is sound and is read first; the alpha that is not a number then throws
	// out of add_anims itself, unlike the variant cap, which is only logged.
	EXPECT_THROW(unit_animation::add_anims(list,
					 parse("[standing_anim]\n[frame]\nduration=10\n[/frame]\n[/standing_anim]\n"
						   "[defend]\ndamage=3\nalpha=lots\n[frame]\nduration=10\n[/frame]\n[/defend]\n")),
		bad_lexical_cast);
	// The animations made before the failure stay.
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].event_names, (std::vector<std::string>{"standing", "_default_"}));

	// Through the hooks, a unit type logs one config error naming it and keeps going.
	unit_animation_hooks hooks;
	animation_list anims;
	korvane::test::captured_log log;
	// False reports that something failed, although the list is still filled with what could be
	// read: the standing animation is in it, the attack with the unreadable offset is not.
	EXPECT_FALSE(initialize_anims(anims,
		parse("id=Broken\n[standing_anim]\n[frame]\nduration=10\n[/frame]\n[/standing_anim]\n"
			  "[attack_anim]\noffset=far\n[frame]\nduration=10\n[/frame]\n[/attack_anim]\n"),
		"unit type 'Broken'"));
	EXPECT_EQ(anims.size(), 1u);
	EXPECT_NE(log.str().find("unit type 'Broken'"), std::string::npos) << log.str();
}

// Alpha is given as a fraction and returned on a scale where 256 is opaque, so 0.5 becomes 128.
// Values far outside that range have to stop at the limits of int, since converting an
// out-of-range double to int is undefined in C++.
TEST(unit_animation, ClampsAlphaToTheIntRange)
{
	korvane::test::animation_ticks ticks;
	ticks.at(1000);
	for(const auto& c : {std::make_pair("1e300", INT_MAX), std::make_pair("-1e300", INT_MIN),
			std::make_pair("0.5", 128), std::make_pair("1", 256)}) {
		unit_animation a = one(std::string("alpha=") + c.first);
		// The value is read at time 0, inside the only frame, so no later update is needed.
		a.start_animation(0);
		EXPECT_EQ(a.main_animation.alpha(1.0f), c.second) << c.first;
	}
	// The frame's own value wins over the animation's; neither gives the fallback.
	unit_animation both =
		built(parse("[animation]\nalpha=0.2\n[frame]\nalpha=0.5\nduration=10\n[/frame]\n[/animation]\n"))[0];
	both.start_animation(0);
	// 0.5 * 256 = 128 is the frame's value; the animation's 0.2 would give about 51.
	EXPECT_EQ(both.main_animation.alpha(1.0f), 128);
	unit_animation neither = one("");
	neither.start_animation(0);
	EXPECT_EQ(neither.main_animation.alpha(1.0f), 256);
	// With no blend colour set the argument comes back unchanged.
	EXPECT_EQ(neither.main_animation.blend_with(0x123u), 0x123u);
}

// Follows one animation with two timelines through two starts, the second with text, up to its
// end. The order matters: the second start is checked for what it keeps from the first.
TEST(unit_animation, StartsTogetherAndAddsTheText)
{
	korvane::test::animation_ticks ticks;
	ticks.at(5000);
	unit_animation a = built(parse("[animation]\nstart_time=-200\n[frame]\nduration=300\n[/frame]\n"
								   "[missile_frame]\nbegin=-350\nduration=100\n[/missile_frame]\n[/animation]\n"))[0];
	// The span covers both timelines. The main one runs from -200 to 100 and the missile from -350
	// to -250, so the earliest begin is -350 and the latest end is 100.
	EXPECT_EQ(a.get_begin_time(), -350);
	EXPECT_EQ(a.get_end_time(), 100);
	const map_location src(1, 1), dst(2, 1);
	a.start_animation(-350, src, dst, false, "", 0, false);
	// An empty text adds no sub-animation.
	EXPECT_EQ(a.named_animations.count("_add_text"), 0u);
	EXPECT_FALSE(a.main_animation.accelerate());
	// Starts the same object again with null hexes, a text and acceleration on.
	a.start_animation(-350, map_location::null_location, map_location::null_location, false, "ouch", 0xFF0000, true);
	ASSERT_EQ(a.named_animations.count("_add_text"), 1u);
	// Two null hexes keep the earlier ones.
	EXPECT_EQ(a.main_animation.src(), src);
	// The new text starts where it is told: nowhere, here.
	EXPECT_EQ(a.named_animations.at("_add_text").dst(), map_location::null_location);
	// The added text takes the acceleration flag of the start, so it keeps pace with the rest.
	EXPECT_TRUE(a.named_animations.at("_add_text").accelerate());
	EXPECT_FALSE(a.animation_finished());
	// From -350 to 100 is 450 ms, so 451 ms after the start is just past the end of the longest
	// timeline.
	ticks.at(5000 + 451);
	a.update_last_draw_time(1.0);
	EXPECT_TRUE(a.animation_finished());
	EXPECT_TRUE(a.animation_finished_at_last_update());
}

// Defaults

namespace {

// Counts animations whose event list is exactly this one name. One that names the event among
// others, as standing markup does with two names, is not counted.
int count_events(const std::vector<unit_animation>& list, const std::string& event)
{
	int n = 0;
	for(const unit_animation& a : list) {
		n += a.event_names == std::vector<std::string>{event} ? 1 : 0;
	}
	return n;
}

} // namespace

// Checks the size and order of the full lists. The markup comes first, then two disabled entries,
// then 16 default rows for each base, so no base gives 2 + 16 = 18, one gives 1 + 2 + 16 = 19 and
// two give 2 + 2 + 32 = 36.
TEST(unit_animation, DefaultsForNoneOneAndTwoBases)
{
	// With no base in the markup the type's picture serves as one, and the rows are still made.
	// Row r then stands at index r + 1, which puts row 12 at 13.
	std::vector<unit_animation> none;
	unit_animation::initialize_anims(none, parse("image=u.png\n"));
	ASSERT_EQ(none.size(), 18u);
	EXPECT_EQ(none[0].event_names, std::vector<std::string>{"_disabled_"});
	EXPECT_EQ(none[1].event_names, std::vector<std::string>{"_disabled_selected_"});
	EXPECT_EQ(none[1].main_animation.get_animation_duration(), 300);
	EXPECT_EQ(none[2].main_animation.get_animation_duration(), 600);
	EXPECT_EQ(none[2].main_animation.get_first_frame().image().get_filename(), "u.png");
	// Defaults start at -1 where markup starts at 0, so markup that matches equally well wins.
	EXPECT_EQ(none[2].base_score, -1);
	// Row 12 has a death sound sub-animation also without a die sound.
	ASSERT_EQ(none[13].event_names, std::vector<std::string>{"death"});
	EXPECT_EQ(none[13].named_animations.count("_death_sound"), 1u);

	std::vector<unit_animation> one_base;
	unit_animation::initialize_anims(one_base,
		parse("image=u.png\n[standing_anim]\n[frame]\nbegin=-100\nduration=400\n[/frame]\n[frame]\nduration=400\n[/"
			  "frame]\n[frame]\nduration=400\n[/frame]\n[/standing_anim]\n"));
	// The markup takes one more place here, so row r stands at index r + 2: row 1 is at 3 and row
	// 5 at 7.
	ASSERT_EQ(one_base.size(), 19u);
	EXPECT_EQ(one_base[0].base_score, 0);
	// Both come from the default rows, since the markup here has no attack.
	EXPECT_EQ(count_events(one_base, "attack"), 2);
	// Rows 1 to 3 keep the base's begin, rows 4 to 8 and 12 to 16 begin at 0, rows 9 to 11 at -150.
	const int begins[16] = {-100, -100, -100, 0, 0, 0, 0, 0, -150, -150, -150, 0, 0, 0, 0, 0};
	for(int row = 0; row < 16; ++row) {
		// The loop counts rows from 0, hence the 3 in the index and the + 1 in the message.
		EXPECT_EQ(one_base[3 + row].main_animation.get_begin_time(), begins[row]) << "row " << row + 1;
		EXPECT_EQ(one_base[3 + row].base_score, -1);
	}
	// Row 2 keeps the frames beginning before 600; row 5 (recruited) fades in over 600 ms and keeps two.
	EXPECT_EQ(one_base[3].main_animation.get_frame_count(), 3);
	// The base's frames begin at -100, 300 and 700, so a cut at 600 drops the last one.
	EXPECT_EQ(one_base[4].main_animation.get_frame_count(), 2);
	ASSERT_EQ(one_base[7].event_names, std::vector<std::string>{"recruited"});
	EXPECT_EQ(one_base[7].main_animation.get_frame_count(), 2);
	EXPECT_EQ(one_base[7].main_animation.alpha_param().segments().size(), 1u);
	// One segment as long as the fade, so the alpha changes steadily over the whole 600 ms.
	EXPECT_EQ(one_base[7].main_animation.alpha_param().segments()[0].duration, 600);

	std::vector<unit_animation> two;
	unit_animation::initialize_anims(two,
		parse("[animation]\napply_to=_default_\n[frame]\nduration=10\n[/frame]\n[/animation]\n"
			  "[standing_anim]\n[frame]\nduration=20\n[/frame]\n[/standing_anim]\n"));
	ASSERT_EQ(two.size(), 2u + 2u + 32u);
	// Bases in list order: the [animation] first.
	EXPECT_EQ(two[4].main_animation.get_animation_duration(), 10);
	EXPECT_EQ(two[4 + 16].main_animation.get_animation_duration(), 20);
}

// Checks which animations would be up for choice once markup and defaults are scored together.
TEST(unit_animation, DefaultsLoseToMarkupAndTieAmongThemselves)
{
	korvane::test::filter_scenario board;
	const animation_board on{board.map.get(), &board.units};
	const unit& tarrow = board.units.find(map_location(1, 1))->second;
	std::vector<unit_animation> list;
	unit_animation::initialize_anims(list,
		parse("image=u.png\n[standing_anim]\n[frame]\nduration=700\n[/frame]\n[/standing_anim]\n"
			  "[defend]\ndamage=4\n[frame]\nduration=50\n[/frame]\n[/defend]\n"));
	// Gives the indexes of all animations that share the best score, in list order, and an empty
	// list if none matches.
	auto best = [&](const std::string& event, int value) {
		int top = unit_animation::fail_score;
		std::vector<std::size_t> at;
		for(std::size_t i = 0; i < list.size(); ++i) {
			const int s = list[i].matches(on, map_location(1, 1), &tarrow, event, value);
			if(s > top) {
				// A better score empties the list and then also passes the next test, which adds
				// the animation that set it.
				top = s;
				at.clear();
			}
			if(s == top && s > unit_animation::fail_score) {
				at.push_back(i);
			}
		}
		return at;
	};
	// The markup [defend] for its value; the default for any other.
	EXPECT_EQ(best("defend", 4), std::vector<std::size_t>{1});
	// With 9 the damage=4 of the markup fails, which leaves the default as the only best match.
	const std::vector<std::size_t> other = best("defend", 9);
	ASSERT_EQ(other.size(), 1u);
	EXPECT_EQ(list[other[0]].base_score, -1);
	// An event nobody names: rows 1 and 2 of the one base tie (the standing markup names "standing").
	EXPECT_EQ(best("victory", 0), (std::vector<std::size_t>{4, 5}));
}
