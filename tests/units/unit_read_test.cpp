/*
 * Checks how a unit is read from a node and written back. The central idea is the round trip: a
 * unit is written, read and written again, and both texts must agree without new random draws.
 * Other tests alter single keys of a written node, or give little more than a type, and look at
 * how the reader overrides, corrects or rejects values. The last one also checks that a failed
 * read leaves no events or cached units behind.
 */
#include "units/unit.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "support/recording_events.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <sstream>

using korvane::test::core_unit_data;
using korvane::test::scripted_random;

namespace {

config node(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

std::string kvl_text(const config& cfg)
{
	// Compared as text, so a failed check prints both nodes in full.
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

config written(const unit& u)
{
	// Starts empty because writing over a filled node keeps the keys the unit does not know, and
	// these would blur the comparisons.
	config cfg;
	u.write(cfg);
	return cfg;
}

/** Counts the draws made while it lives, by a generator handed to the reader. */
struct counting_generator : name_random_generator
{
	int get_random() override
	{
		// Counted before the value is made, so the draws return 1001, 1002 and so on, no two
		// alike.
		++draws;
		return 1000 + draws;
	}
	int draws = 0;
};

std::vector<team> three_sides()
{
	std::vector<team> list;
	for(int i = 1; i <= 3; ++i) {
		list.emplace_back(node("side=" + std::to_string(i) + "\n"), 100);
	}
	return list;
}

} // namespace

TEST(unit_read, every_type_round_trips_through_its_node)
{
	const auto& d = core_unit_data();
	// Without any types the loop below would pass without checking anything.
	ASSERT_FALSE(d.data.unit_types.empty());
	for(const auto& t : d.data.unit_types) {
		SCOPED_TRACE(t.first);
		scripted_random rng;
		// Side 2 rather than 1, the side a node without one gets, so that a side lost on the way
		// would be noticed.
		const unit made(&d.data, nullptr, nullptr, nullptr, nullptr, &t.second, 2, true);
		const config first = written(made);

		// Building the unit has already drawn its gender, name, traits or identifier as needed.
		// From here on the count must stand still, because a saved unit has to come back as it
		// was.
		const std::size_t draws = rng.recorded();
		const unit read(&d.data, first, true);
		EXPECT_EQ(rng.recorded(), draws) << "a second read draws nothing";
		const config second = written(read);
		EXPECT_EQ(kvl_text(second), kvl_text(first));

		EXPECT_EQ(read.type_id(), made.type_id());
		EXPECT_EQ(read.max_hitpoints(), made.max_hitpoints());
		EXPECT_EQ(read.total_movement(), made.total_movement());
		EXPECT_EQ(read.max_experience(), made.max_experience());
		EXPECT_EQ(read.description(), made.description());
		EXPECT_EQ(read.user_description(), made.user_description());
		EXPECT_EQ(read.side(), 2);
		EXPECT_EQ(read.attacks().size(), made.attacks().size());
		EXPECT_EQ(kvl_text(read.get_modifications()), kvl_text(made.get_modifications()));
	}
}

TEST(unit_read, a_changed_unit_round_trips_with_its_states_and_variables)
{
	const auto& d = core_unit_data();
	scripted_random rng;
	const unit made(&d.data, nullptr, nullptr, nullptr, nullptr, &d.type("Vell Spearhand"), 1, true);
	config cfg = written(made);
	cfg["hitpoints"] = "99";
	cfg["moves"] = "1";
	cfg["experience"] = "7";
	// The minus sign means the opposite direction, so "-n" is south.
	cfg["facing"] = "-n";
	// Coordinates in a node count from 1 and those in memory from 0: 4 and 6 become (3, 5).
	cfg["goto_x"] = "4";
	cfg["goto_y"] = "6";
	// Blanks are trimmed and empty entries dropped, leaving "a" and "b".
	cfg["overlays"] = " a, ,b ,";
	// A written unit has a status child even when no state is set, which is why the pointer can be
	// used directly. The key "stone" is read as the state "stoned" and does not survive under its
	// old name.
	cfg.child("status")->operator[]("stone") = "yes";
	cfg.child("status")->operator[]("poisoned") = "yes";
	cfg.add_child("variables")["kept"] = "1";
	// Clears every such child, including the one the written unit brought along, so that exactly
	// one is left to read.
	cfg.clear_children("variables");
	cfg.add_child("variables")["kept"] = "1";

	const unit u(&d.data, cfg);
	EXPECT_EQ(u.hitpoints(), 99) << "above the maximum and kept";
	EXPECT_EQ(u.movement_left(), 0) << "stoned";
	EXPECT_EQ(u.experience(), 7);
	EXPECT_EQ(u.facing(), map_location::south);
	EXPECT_EQ(u.get_goto(), map_location(3, 5));
	EXPECT_EQ(u.overlays(), (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(u.get_state("stoned"), "yes");
	EXPECT_EQ(u.get_state("poisoned"), "yes");
	EXPECT_EQ(u.get_state("stone"), "");
	EXPECT_EQ(u.variables()["kept"], "1");
	// States, variables and attacks live in members of the unit. Copies left in the stored node
	// could disagree with them.
	EXPECT_EQ(u.get_cfg().child("variables"), nullptr);
	EXPECT_EQ(u.get_cfg().child("status"), nullptr);
	EXPECT_EQ(u.get_cfg().child("attack"), nullptr);

	const config again = written(u);
	EXPECT_EQ(kvl_text(written(unit(&d.data, again))), kvl_text(again));
}

TEST(unit_read, a_node_with_only_a_type_becomes_a_full_unit_whose_keys_override)
{
	const auto& d = core_unit_data();
	const unit_type& t = d.type("Vell Spearhand");
	{
		// The single scripted number ends up in the identifier, "Vell Spearhand-42".
		scripted_random rng({42});
		const unit u(&d.data, node("type=Vell Spearhand\n"));
		EXPECT_EQ(u.type_id(), "Vell Spearhand");
		EXPECT_EQ(u.description(), "Vell Spearhand-42");
		EXPECT_EQ(u.hitpoints(), u.max_hitpoints());
		EXPECT_EQ(u.movement_left(), u.total_movement());
		EXPECT_EQ(u.alignment(), t.alignment());
		EXPECT_EQ(u.side(), 1);
		EXPECT_EQ(u.facing(), map_location::south_east);
		EXPECT_EQ(u.get_goto(), map_location::null_location);
		EXPECT_EQ(u.get_cfg()["upkeep"], "full");
		EXPECT_FALSE(u.attacks().empty());
	}
	const struct
	{
		const char* kvl;
		// The lambdas capture nothing and so convert to plain function pointers, which lets each
		// row carry its own check.
		bool (*check)(const unit&);
	} cases[] = {
		{"hitpoints=3", [](const unit& u) { return u.hitpoints() == 3; }},
		{"moves=2", [](const unit& u) { return u.movement_left() == 2; }},
		{"moves=-1", [](const unit& u) { return u.movement_left() == 0 && u.attacks_left() == 0; }},
		{"experience=9", [](const unit& u) { return u.experience() == 9; }},
		{"alignment=chaotic", [](const unit& u) { return u.alignment() == unit_type::CHAOTIC; }},
		{"zoc=0", [](const unit& u) { return u.zoc() == 0 && !u.emits_zoc(); }},
		{"flying=yes", [](const unit& u) { return u.flying(); }},
		{"race=nobody", [](const unit& u) { return u.race() != nullptr && u.race()->id().empty(); }},
		{"max_attacks=3", [](const unit& u) { return u.max_attacks() == 3; }},
		{"[status]\nstone=yes\n[/status]", [](const unit& u) { return u.is_stoned(); }},
		{"goto_x=3\ngoto_y=4", [](const unit& u) { return u.get_goto() == map_location(2, 3); }},
		{"goto_x=-999\ngoto_y=-999", [](const unit& u) { return u.get_goto() == map_location(); }},
		// A unit read without a goto was written with 0 before: no standing order either.
		{"goto_x=0\ngoto_y=0", [](const unit& u) { return u.get_goto() == map_location(); }},
		{"goto_x=5\ngoto_y=0", [](const unit& u) { return u.get_goto() == map_location(); }},
		{"resting=yes", [](const unit& u) { return u.resting(); }},
		{"side=0", [](const unit& u) { return u.side() == 1; }},
		{"facing=sideways", [](const unit& u) { return u.facing() == map_location::south_east; }},
		{"ai_special=guardian", [](const unit& u) { return u.get_state("guardian") == "yes"; }},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.kvl);
		scripted_random rng;
		// The type stays in front, since a row may open a child tag and every top-level key has to
		// come before it.
		const unit u(&d.data, node(std::string("type=Vell Spearhand\n") + c.kvl + "\n"));
		EXPECT_TRUE(c.check(u));
	}
}

TEST(unit_read, traits_are_drawn_once_and_a_name_generated_once)
{
	const auto& d = core_unit_data();
	counting_generator gen;
	scripted_random rng;
	const unit u(&d.data, nullptr, nullptr, nullptr, nullptr,
		node("type=Vell Spearhand\ndescription=Ann\ngenerate_description=yes\n"), true, &gen);
	EXPECT_EQ(rng.recorded(), 0u) << "a given generator is the only source";
	EXPECT_GT(gen.draws, 0);
	EXPECT_FALSE(u.user_description().empty());
	// The drawn traits are stored and the request is switched off in the node. That is why the
	// second read below makes no draws and keeps the name, although a generator is passed again.
	EXPECT_EQ(u.get_cfg()["random_traits"], "no");

	const config first = written(u);
	const int before = gen.draws;
	const unit again(&d.data, nullptr, nullptr, nullptr, nullptr, first, true, &gen);
	EXPECT_EQ(gen.draws, before);
	EXPECT_EQ(again.user_description(), u.user_description());
	EXPECT_EQ(kvl_text(written(again)), kvl_text(first));
}

TEST(unit_read, a_changed_gender_re_resolves_to_the_variant)
{
	const auto& d = core_unit_data();
	// A type with a female variant of its own.
	const unit_type* with_female = nullptr;
	for(const auto& t : d.data.unit_types) {
		// A type without a female variant returns itself, so differing addresses mean that there
		// is one.
		if(&t.second.gender_variant(unit_race::FEMALE) != &t.second) {
			with_female = &t.second;
			break;
		}
	}
	ASSERT_NE(with_female, nullptr);
	scripted_random rng;
	// The flag before the gender makes this a dummy unit, which takes the gender it is given
	// instead of choosing one.
	const unit made(&d.data, nullptr, nullptr, nullptr, nullptr, with_female, 1, false, true, unit_race::MALE);
	config cfg = written(made);
	// Only this key changes while gender_id stays as written; the reader has to follow the new
	// gender and bring both into line.
	cfg["gender"] = "female";
	const unit u(&d.data, cfg);
	EXPECT_EQ(u.gender(), unit_race::FEMALE);
	const config again = written(u);
	EXPECT_EQ(again["gender"], "female");
	EXPECT_EQ(again["gender_id"], "female");
}

TEST(unit_read, a_stored_maximum_of_attacks_survives)
{
	const auto& d = core_unit_data();
	scripted_random rng;
	const unit made(&d.data, nullptr, nullptr, nullptr, nullptr, &d.type("Vell Spearhand"), 1);
	// Values below and above are kept as stored, and a negative one becomes 0. The second write
	// and read shows that the corrected value is stable.
	for(const auto& c : {std::make_pair("2", 2), std::make_pair("5", 5), std::make_pair("-3", 0)}) {
		config cfg = written(made);
		cfg["max_attacks"] = c.first;
		const unit u(&d.data, cfg);
		EXPECT_EQ(u.max_attacks(), c.second) << c.first;
		EXPECT_EQ(written(unit(&d.data, written(u)))["max_attacks"], std::to_string(c.second));
	}
}

TEST(unit_read, unknown_types_leave_defined_gender_and_alignment)
{
	const auto& d = core_unit_data();
	scripted_random rng;
	const unit u(&d.data,
		node("id=Nope\ntype=Nope\nrandom_gender=yes\nrandom_traits=no\ngender=female\ngender_id=female\n"
			 "[attack]\nname=claw\n[/attack]\n"));
	// There is no type to resolve a gender from, so neither the stored "female" nor the request
	// for a random one counts, and the unit falls back to male and neutral.
	EXPECT_EQ(u.gender(), unit_race::MALE);
	EXPECT_EQ(u.alignment(), unit_type::NEUTRAL);
	EXPECT_EQ(u.type_id(), "Nope");
	ASSERT_EQ(u.attacks().size(), 1u) << "the node's own attacks";
	EXPECT_EQ(u.attacks()[0].get_cfg()["name"], "claw");
}

TEST(unit_read, bad_nodes_throw_exact_messages_and_keep_nothing)
{
	const auto& d = core_unit_data();
	std::vector<team> sides = three_sides();
	side_list_scope scope(sides);
	// Has to be listening before the first attempt. Each node carries an event, so a reader that
	// registered it before rejecting the node would be caught at the end.
	korvane::test::recording_events events;
	scripted_random rng;
	try {
		unit u(&d.data, node("side=1\n[event]\nname=start\n[/event]\n"));
		FAIL() << "built";
	} catch(const game::load_game_failed& e) {
		EXPECT_EQ(e.message, "load_game_failed: Attempt to de-serialize an empty unit");
	}
	try {
		// The installed list has three sides, so 5 is out of range although the type is valid.
		unit u(&d.data, node("type=Vell Spearhand\nside=5\n[event]\nname=start\n[/event]\n"));
		FAIL() << "built";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: invalid side(5) found in unit definition");
	}
	try {
		unit u(&d.data, node("type=Nope\nside=2\n[event]\nname=start\n[/event]\n"));
		FAIL() << "built";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: Unknown unit type 'Nope'");
	}
	EXPECT_TRUE(events.added_events.empty());
	EXPECT_TRUE(units_with_cache.empty());
}
