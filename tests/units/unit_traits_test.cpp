// Gender and trait choice: what is chosen, and how many numbers it draws.

#include "units/unit.hpp"

#include "sides/game_error.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

using korvane::test::scripted_random;

namespace {

const char* const trait_units = R"([units]
	[trait]
		id=a
	[/trait]
	[trait]
		id=b
	[/trait]
	[trait]
		id=c
	[/trait]
	[trait]
		id=d
	[/trait]
	[trait]
		id=e
		availability=any
	[/trait]
	[race]
		id=r
		num_traits=2
	[/race]
	[unit]
		id=Five
		race=r
		alignment=neutral
	[/unit]
	[unit]
		id=None
		race=r
		alignment=neutral
		num_traits=0
	[/unit]
	[unit]
		id=Females
		race=r
		alignment=neutral
		gender=female
	[/unit]
	[unit]
		id=Musts
		race=r
		alignment=neutral
		[trait]
			id=m1
			availability=musthave
		[/trait]
		[trait]
			id=m2
			availability=musthave
		[/trait]
	[/unit]
	[unit]
		id=Chief
		race=r
		alignment=neutral
		canrecruit=yes
		[trait]
			id=l
			availability=any
		[/trait]
	[/unit]
[/units]
)";

const korvane::test::unit_data& data()
{
	static const auto d = korvane::test::unit_data_from(trait_units);
	return *d;
}

/** A unit of @a type with only its compulsory traits (one draw, for its identifier). */
unit trial(const std::string& type)
{
	scripted_random rng({1});
	return unit(&data().data, nullptr, nullptr, nullptr, nullptr, &data().type(type), 1, false, false);
}

std::vector<std::string> trait_ids(const unit& u)
{
	std::vector<std::string> ids;
	for(const config* t : u.get_modifications().get_children("trait")) {
		ids.push_back((*t)["id"].str());
	}
	return ids;
}

TEST(unit_traits, genders_come_from_the_type_list)
{
	unit u = trial("Five");
	{
		// A type naming no gender lists male: still one draw when random.
		scripted_random rng({7});
		EXPECT_EQ(u.generate_gender(data().type("Five"), true), unit_race::MALE);
		EXPECT_TRUE(rng.drew_exactly_the_script());
	}
	{
		scripted_random rng({6});
		EXPECT_EQ(u.generate_gender(data().type("Females"), true), unit_race::FEMALE);
		EXPECT_TRUE(rng.drew_exactly_the_script());
	}
	{
		scripted_random rng;
		EXPECT_EQ(u.generate_gender(data().type("Females"), false), unit_race::FEMALE);
		EXPECT_TRUE(rng.drew_exactly_the_script());
	}
	EXPECT_EQ(u.get_cfg()["random_gender"], "no");
}

TEST(unit_traits, random_traits_draw_once_each_among_what_is_left)
{
	// Five candidates, two wanted: 3 of 5 is "d", then 3 of the four left (a, b, c, e) is "e".
	unit u = trial("Five");
	EXPECT_TRUE(trait_ids(u).empty());
	EXPECT_EQ(u.get_cfg().values().count("random_traits"), 0u);
	{
		scripted_random rng({3, 3});
		u.generate_traits(false);
		EXPECT_TRUE(rng.drew_exactly_the_script());
	}
	EXPECT_EQ(trait_ids(u), (std::vector<std::string>{"d", "e"}));
	EXPECT_EQ(u.get_cfg()["random_traits"], "no");
	// Full: a second call draws nothing and gives nothing twice.
	scripted_random rng;
	u.generate_traits(false);
	EXPECT_TRUE(rng.drew_exactly_the_script());
	EXPECT_EQ(trait_ids(u), (std::vector<std::string>{"d", "e"}));
}

TEST(unit_traits, traits_already_carried_count_and_are_not_given_twice)
{
	unit u = trial("Five");
	config b;
	b["id"] = "b";
	u.add_modification("trait", b);
	// One more to draw, among a, c, d, e: 0 is "a".
	scripted_random rng({0});
	u.generate_traits(false);
	EXPECT_TRUE(rng.drew_exactly_the_script());
	EXPECT_EQ(trait_ids(u), (std::vector<std::string>{"b", "a"}));
}

TEST(unit_traits, compulsory_traits_fill_the_count_without_a_draw)
{
	unit u = trial("Musts");
	EXPECT_EQ(trait_ids(u), (std::vector<std::string>{"m1", "m2"}));
	scripted_random rng;
	u.generate_traits(true);
	EXPECT_EQ(u.get_cfg().values().count("random_traits"), 0u);
	u.generate_traits(false);
	EXPECT_TRUE(rng.drew_exactly_the_script());
	EXPECT_EQ(trait_ids(u), (std::vector<std::string>{"m1", "m2"}));
	EXPECT_EQ(u.get_cfg()["random_traits"], "no");
}

TEST(unit_traits, a_count_of_zero_on_the_type_overrides_the_race)
{
	unit u = trial("None");
	scripted_random rng;
	u.generate_traits(false);
	EXPECT_TRUE(rng.drew_exactly_the_script());
	EXPECT_TRUE(trait_ids(u).empty());
}

TEST(unit_traits, a_leader_draws_only_among_the_traits_marked_any)
{
	// Candidates a..e and the type's "l"; a leader keeps "e" and "l": two draws.
	unit u = trial("Chief");
	scripted_random rng({1, 0});
	u.generate_traits(false);
	EXPECT_TRUE(rng.drew_exactly_the_script());
	EXPECT_EQ(trait_ids(u), (std::vector<std::string>{"l", "e"}));
}

TEST(unit_traits, an_unknown_type_is_logged_and_thrown_without_a_change)
{
	unit u = trial("Five");
	const auto empty = korvane::test::unit_data_from("[units]\n[/units]\n");
	u.set_game_context(&empty->data, nullptr, nullptr, nullptr, nullptr);
	const config before = u.get_modifications();
	korvane::test::captured_log log;
	scripted_random rng;
	try {
		u.generate_traits(false);
		ADD_FAILURE() << "no error";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: Unknown unit type 'Five'");
	}
	EXPECT_NE(log.str().find("error engine: unit of type Five not found!"), std::string::npos) << log.str();
	EXPECT_EQ(u.get_modifications(), before);
	EXPECT_TRUE(rng.drew_exactly_the_script());
}

} // namespace
