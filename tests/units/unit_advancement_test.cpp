// Advancing to another type, the options a unit can take, and how its
// progress is shown.

#include "units/unit.hpp"

#include "base/game_config.hpp"
#include "serialization/parser.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_events.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

using korvane::test::parse;
using korvane::test::scripted_random;

namespace {

// Type data for the tests below. Low has a type to become, High has only options (its advanceto is
// "null"), and Last has neither. High's options each cover one rule: a strict one, one without
// max_times, one that requires "once" twice, one whose requirement holds nothing but blanks, and
// one that can be taken three times.
const char* const adv_units = R"([units]
	[race]
		id=r
	[/race]
	[unit]
		id=Low
		race=r
		alignment=neutral
		hitpoints=30
		movement=8
		experience=30
		level=0
		zoc=yes
		advanceto=High
		profile=portraits/low.png
		[advancement]
			id=strict
			strict_amla=yes
		[/advancement]
		[advancement]
			id=open
			image=misc/open.png
			description=Open
		[/advancement]
	[/unit]
	[unit]
		id=High
		race=r
		alignment=neutral
		hitpoints=40
		movement=5
		experience=30
		level=2
		zoc=no
		advanceto=null
		profile=portraits/high.png
		[event]
			name=die
		[/event]
		[advancement]
			id=strict
			strict_amla=yes
			image=misc/a.png
			icon=misc/strict.png
			description=Strict
		[/advancement]
		[advancement]
			id=once
			image=misc/a.png
			icon=misc/once.png
			description=Once
		[/advancement]
		[advancement]
			id=twice
			require_amla=once,once
			image=misc/b.png
		[/advancement]
		[advancement]
			id=blank
			require_amla= , ,
		[/advancement]
		[advancement]
			id=many
			max_times=3
			icon=misc/many.png
			description=Many
		[/advancement]
	[/unit]
	[unit]
		id=Last
		race=r
		alignment=neutral
		hitpoints=20
		movement=5
		experience=30
		level=1
	[/unit]
[/units]
)";

// Parsed on the first call and kept in a static, so the type references and data pointers given to
// units stay valid for the whole run.
const korvane::test::unit_data& data()
{
	static const auto d = korvane::test::unit_data_from(adv_units);
	return *d;
}

unit make(const std::string& type)
{
	// Declared before the return so that it is in place while the constructor runs, and gone once
	// the unit is built.
	scripted_random rng({1});
	return unit(&data().data, nullptr, nullptr, nullptr, nullptr, &data().type(type), 1, false, false);
}

// Keeps the order in which the unit offers its options, so the comparisons below check order as
// well as membership.
std::vector<std::string> option_ids(const unit& u)
{
	std::vector<std::string> ids;
	for(const config* a : u.available_advancements()) {
		ids.push_back((*a)["id"].str());
	}
	return ids;
}

// Adds 4 to the maximum: 30 becomes 34 for Low, and 40 becomes 44 for High.
const config hardy = parse("id=hardy\n[effect]\napply_to=hitpoints\nincrease_total=4\n[/effect]\n");

TEST(unit_advancement, a_new_type_heals_after_the_modifications)
{
	unit u = make("Low");
	u.add_modification("trait", hardy);
	u.set_movement(7);
	u.set_experience(12);
	u.set_state("poisoned", "yes");
	u.set_state("hides", "yes");
	// Set up just before the advance, so that it records only what the advance itself adds.
	korvane::test::recording_events events;
	u.advance_to(&data().type("High"));
	EXPECT_EQ(u.type_id(), "High");
	// High's 40 plus the trait's 4. The trait is applied again to the new type's values, and the
	// unit is filled up afterwards; healing first would leave it at 40 of 44.
	EXPECT_EQ(u.max_hitpoints(), 44);
	EXPECT_EQ(u.hitpoints(), 44);
	// Kept: the moves left (above the new maximum), experience, the other states.
	EXPECT_EQ(u.movement_left(), 7);
	EXPECT_EQ(u.total_movement(), 5);
	EXPECT_EQ(u.experience(), 12);
	EXPECT_EQ(u.get_state("poisoned"), "");
	EXPECT_EQ(u.get_state("hides"), "yes");
	EXPECT_EQ(u.level(), 2);
	// High carries one [event], hence one entry with a count of 1.
	ASSERT_EQ(events.added_events.size(), 1u);
	EXPECT_EQ(events.added_events[0], (std::pair<std::string, std::size_t>("High", 1)));
}

TEST(unit_advancement, the_same_type_does_not_heal)
{
	unit u = make("High");
	u.add_modification("trait", hardy);
	EXPECT_EQ(u.max_hitpoints(), 44);
	// The maximum stays at 44 instead of growing to 48, so the trait is not stacked on its earlier
	// result. The hit points stay at the 40 the unit was made with.
	u.advance_to(&data().type("High"));
	EXPECT_EQ(u.max_hitpoints(), 44);
	EXPECT_EQ(u.hitpoints(), 40);
}

TEST(unit_advancement, zone_of_control_follows_the_level)
{
	// "Low" says zoc=yes at level 0, "High" zoc=no at level 2: the level wins.
	const unit low = make("Low");
	EXPECT_EQ(low.zoc(), 0);
	const unit high = make("High");
	EXPECT_NE(high.zoc(), 0);
}

TEST(unit_advancement, a_portrait_of_its_own_survives)
{
	// The unit still has Low's own portrait, so the new type's portrait takes its place.
	unit plain = make("Low");
	plain.advance_to(&data().type("High"));
	EXPECT_EQ(plain.get_cfg()["profile"], "portraits/high.png");

	unit own = make("Low");
	// This effect gives the unit a portrait that differs from its type's, and the advance must
	// leave that one alone.
	own.add_modification("object", parse("[effect]\napply_to=profile\nportrait=portraits/mine.png\n[/effect]\n"));
	own.advance_to(&data().type("High"));
	EXPECT_EQ(own.get_cfg()["profile"], "portraits/mine.png");
}

TEST(unit_advancement, options_on_offer)
{
	// With a type to become, only the options that are not strict.
	const unit low = make("Low");
	EXPECT_EQ(option_ids(low), std::vector<std::string>{"open"});

	unit u = make("High");
	// "twice" is held back until "once" has been taken two times. "blank" is offered because a
	// list of blanks requires nothing.
	EXPECT_EQ(option_ids(u), (std::vector<std::string>{"strict", "once", "blank", "many"}));
	const config& once = *u.available_advancements()[1];
	u.add_modification("advance", once);
	// Taken once (no "max_times"): gone, with its icon; "twice" wants it taken twice.
	EXPECT_EQ(option_ids(u), (std::vector<std::string>{"strict", "blank", "many"}));
	// The options are fetched again after each change that moves them: with "once" gone, "many"
	// has gone from index 3 to index 2.
	const config& many = *u.available_advancements()[2];
	u.add_modification("advance", config(many));
	u.add_modification("advance", config(many));
	// Two of the three allowed times are used, so "many" is still offered.
	EXPECT_EQ(option_ids(u), (std::vector<std::string>{"strict", "blank", "many"}));
	using icons = std::vector<std::pair<std::string, std::string>>;
	// An icon is listed once for each time its option was taken, so "many" appears twice.
	EXPECT_EQ(u.advancement_icons(), (icons{{"misc/many.png", "Many"}, {"misc/many.png", "Many"}}));
	// A bare id is enough to count as taken. This is the second "once", which meets the
	// requirement of "twice".
	u.add_modification("advance", parse("id=once\n"));
	EXPECT_EQ(option_ids(u), (std::vector<std::string>{"strict", "twice", "blank", "many"}));
	// The third "many" reaches max_times=3 and ends the offer.
	u.add_modification("advance", parse("id=many\n"));
	EXPECT_EQ(option_ids(u), (std::vector<std::string>{"strict", "twice", "blank"}));
}

TEST(unit_advancement, the_report_map)
{
	// The setting is global, so it is put back at the end. The checks in between are EXPECT, not
	// ASSERT, because an early return would skip that step.
	const std::string saved = game_config::level_image;
	game_config::level_image = "misc/level.png";
	using tips = std::map<std::string, std::string>;
	// The type to become is listed under the level image, next to the options on offer.
	EXPECT_EQ(make("Low").advancement_icon_map(), (tips{{"misc/level.png", "High\n"}, {"misc/open.png", "Open\n"}}));
	// Options sharing an image share an entry; one without a description adds no line.
	EXPECT_EQ(make("High").advancement_icon_map(), (tips{{"misc/a.png", "Strict\nOnce\n"}}));
	EXPECT_TRUE(make("Last").advancement_icon_map().empty());
	game_config::level_image = saved;
}

TEST(unit_advancement, experience_bar_colours)
{
	const int saved = game_config::kill_experience;
	// With 8 here and 30 points needed, 22, 14 and 6 leave 8, 16 and 24 points, which is exactly
	// one, two and three times this value. 5 leaves 25 and falls outside the last step.
	game_config::kill_experience = 8;
	struct colour_case
	{
		const char* type;
		int experience;
		int r, g, b;
	} const cases[] = {
		{"Low", 22, 255, 255, 255},
		{"Low", 14, 150, 255, 255},
		{"Low", 6, 0, 205, 205},
		{"Low", 5, 0, 160, 225},
		{"High", 22, 225, 0, 255},
		{"High", 14, 169, 30, 255},
		{"High", 6, 139, 0, 237},
		{"High", 5, 100, 0, 150},
		{"Last", 29, 0, 160, 225},
		{"Last", 0, 0, 160, 225},
	};
	for(const colour_case& c : cases) {
		SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.experience));
		unit u = make(c.type);
		u.set_experience(c.experience);
		const unit_color colour = u.xp_color();
		EXPECT_EQ(colour.r, c.r);
		EXPECT_EQ(colour.g, c.g);
		EXPECT_EQ(colour.b, c.b);
		EXPECT_EQ(colour.unused, 0);
	}
	game_config::kill_experience = saved;
}

TEST(unit_advancement, every_last_level_of_the_game_data_has_options)
{
	const auto& core = korvane::test::core_unit_data();
	int last_levels = 0;
	for(const auto& entry : core.data.unit_types) {
		const unit_type& t = entry.second;
		SCOPED_TRACE(entry.first);
		const config::child_list& options = t.get_cfg().get_children("advancement");
		// A type that can become another must not bring options as well.
		if(!t.advances_to().empty()) {
			EXPECT_TRUE(options.empty());
			continue;
		}
		++last_levels;
		ASSERT_EQ(options.size(), 2u);
		EXPECT_EQ((*options[0])["max_times"], "3");
		EXPECT_EQ((*options[0])["strict_amla"], "yes");
		EXPECT_EQ((*options[1])["require_amla"], "seasoned,seasoned");
	}
	// Without this count the test would pass on data in which no type is a last level.
	EXPECT_EQ(last_levels, 6);
}

TEST(unit_advancement, the_game_data_options_of_the_last_level)
{
	const auto& core = korvane::test::core_unit_data();
	scripted_random rng({3});
	unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Bastion"), 1, false, false);
	EXPECT_EQ(u.max_hitpoints(), 62);
	for(int i = 0; i < 3; ++i) {
		const std::vector<const config*> options = u.available_advancements();
		ASSERT_FALSE(options.empty());
		EXPECT_EQ((*options[0])["id"], "seasoned");
		// In rounds 0 and 1 "seasoned" stands alone. By round 2 it has been taken twice, which
		// meets the other option's requirement.
		EXPECT_EQ(options.size(), i < 2 ? 1u : 2u); // "hardened" after two
		u.add_modification("advance", config(*options[0]));
	}
	// Each "seasoned" adds 3, so 62 becomes 71, and the hit points keep up with the maximum.
	EXPECT_EQ(u.max_hitpoints(), 71);
	EXPECT_EQ(u.hitpoints(), 71);
	// 150, then 20% more three times: 180, 216, 259.
	EXPECT_EQ(u.max_experience(), 259);
	const std::vector<const config*> left = u.available_advancements();
	// "seasoned" has now been taken the three times it allows.
	ASSERT_EQ(left.size(), 1u);
	EXPECT_EQ((*left[0])["id"], "hardened");
	u.add_modification("advance", config(*left[0]));
	EXPECT_TRUE(u.available_advancements().empty());
	EXPECT_EQ(u.get_cfg().child("resistance")->get_attribute("blade"), "60");
	// Applied again from the base values, the four options give the same unit.
	config before;
	u.write(before);
	u.apply_modifications();
	config after;
	u.write(after);
	EXPECT_EQ(before, after);
}

} // namespace
