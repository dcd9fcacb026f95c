#include "units/unit.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "support/recording_events.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "units/animation_hooks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

using korvane::test::core_unit_data;
using korvane::test::scripted_random;
using korvane::test::unit_data_from;

namespace {

// A registry small enough to read: a leader type with events, abilities of
// one id and a description of its own, and a type with a very long id.
const char* const tiny_units = R"([units]
	[trait]
		id=plain
		male_name=plain
	[/trait]
	[race]
		id=tr
		num_traits=1
		markov_chain_size=2
		male_names=Abel,Bora,Cade,Dana
		female_names=Erin,Fara
	[/race]
	[unit]
		id=Test Leader
		name=Test Leader
		race=tr
		alignment=neutral
		hitpoints=30
		movement=5
		experience=40
		level=2
		cost=20
		canrecruit=yes
		profile=portraits/leader.png
		unit_description=A leader of tests.
		[event]
			name=prestart
		[/event]
		[attack]
			name=stick
			type=impact
			range=melee
			damage=5
			number=2
		[/attack]
		[abilities]
			[heals]
				id=mend
			[/heals]
			[regenerate]
				id=mend
			[/regenerate]
		[/abilities]
	[/unit]
	[unit]
		id=A type whose identifier is far too long to fit into the identifying text
		race=tr
		alignment=chaotic
		hitpoints=10
		movement=4
		cost=5
	[/unit]
[/units]
)";

const korvane::test::unit_data& tiny()
{
	static const std::unique_ptr<korvane::test::unit_data> data = unit_data_from(tiny_units);
	return *data;
}

unit make(const korvane::test::unit_data& d, const std::string& type, bool use_traits = false, int side = 1)
{
	return unit(&d.data, nullptr, nullptr, nullptr, nullptr, &d.type(type), side, use_traits, false);
}

std::string kvl_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

std::string fixture(const std::string& name)
{
	return std::string(KORVANE_FIXTURES_DIR) + "/units/" + name;
}

void expect_golden(const config& written, const std::string& name)
{
	config out;
	out.add_child("unit", written);
	const std::string text = kvl_text(out);
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(fixture(name)) << text;
	}
	EXPECT_EQ(text, korvane::test::slurp(fixture(name))) << name;
}

std::vector<std::string> child_tags(const config& cfg)
{
	std::vector<std::string> tags;
	for(const auto& c : cfg.all_children()) {
		if(tags.empty() || tags.back() != c.key) {
			tags.push_back(c.key);
		}
	}
	return tags;
}

// States and small accessors

TEST(unit, states_read_as_booleans_and_empty_removes)
{
	const struct
	{
		const char* value;
		bool stoned;
	} cases[] = {{"", false}, {"yes", true}, {"true", true}, {"1", true}, {"no", false}, {"0", false},
		{"maybe", false}};
	scripted_random rng;
	for(const auto& c : cases) {
		SCOPED_TRACE(c.value);
		unit u = make(tiny(), "Test Leader");
		u.set_state("stoned", c.value);
		EXPECT_EQ(u.is_stoned(), c.stoned);
	}
	unit u = make(tiny(), "Test Leader");
	u.set_state("slowed", "yes");
	u.set_state("slowed", "");
	EXPECT_EQ(u.get_state("slowed"), "");
	config written;
	u.write(written);
	EXPECT_TRUE(written.child("status")->values().empty());
}

TEST(unit, abilities_and_modifications_by_plain_id)
{
	scripted_random rng;
	unit u = make(tiny(), "Test Leader");
	EXPECT_TRUE(u.has_ability_by_id("mend"));
	EXPECT_FALSE(u.has_ability_by_id("fly"));

	config adv;
	adv["id"] = "tough";
	u.add_modification("advance", adv);
	u.add_modification("advance", adv);
	u.add_modification("trait", adv);
	config translated;
	translated["id"] = translatable_string("tough", "korvane");
	u.add_modification("advance", translated);
	EXPECT_EQ(u.modification_count("advance", "tough"), 2);
	EXPECT_EQ(u.modification_count("trait", "tough"), 1);
	EXPECT_EQ(u.modification_count("object", "tough"), 0);

	config object;
	config& e = object.add_child("effect");
	e["apply_to"] = "new_ability";
	e.add_child("abilities").add_child("skirmisher")["id"] = translatable_string("ward", "korvane");
	u.add_modification("object", object);

	// Both plain "mend" go; a translatable id never matches.
	u.remove_ability_by_id("mend");
	u.remove_ability_by_id("ward");
	const config& abilities = *u.get_cfg().child("abilities");
	ASSERT_EQ(abilities.child_count(), 1u);
	EXPECT_EQ(abilities.ordered_begin().get_key(), "skirmisher");
	EXPECT_FALSE(u.has_ability_by_id("mend"));
}

TEST(unit, type_lookup_logs_an_unknown_id)
{
	scripted_random rng;
	unit u = make(tiny(), "Test Leader");
	EXPECT_EQ(u.type(), &tiny().type("Test Leader"));

	// A registry without the type: the unit outlived a reload.
	const auto other = unit_data_from("[units]\n[/units]\n");
	u.set_game_context(&other->data, nullptr, nullptr, nullptr, nullptr);
	korvane::test::captured_log log;
	EXPECT_EQ(u.type(), nullptr);
	EXPECT_NE(log.str().find("error engine: type not found for nonempty unit Test Leader, returning NULL!"),
		std::string::npos)
		<< log.str();
	// Written without the description test.
	config written;
	u.write(written);
	EXPECT_EQ(written["unit_description"], "A leader of tests.");
}

TEST(unit, set_game_context_registers_the_events_under_the_type_id)
{
	scripted_random rng;
	unit u = make(tiny(), "Test Leader");
	korvane::test::recording_events events;
	u.set_game_context(&tiny().data, nullptr, nullptr, nullptr, nullptr);
	ASSERT_EQ(events.added_events.size(), 1u);
	EXPECT_EQ(events.added_events[0].first, "Test Leader");
	EXPECT_EQ(events.added_events[0].second, 1u);
}

// The KVL form

TEST(unit, written_form_golden)
{
	const auto& core = core_unit_data();

	// Base values: a recruit with "swift" and "hardy" stores its type's
	// maxima (36 hit points, 8 moves), not the modified ones (38, 9).
	{
		scripted_random rng({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 1, 4242});
		unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Outrider"), 2, true, false);
		EXPECT_EQ(u.max_hitpoints(), 38);
		EXPECT_EQ(u.total_movement(), 9);
		config written;
		u.write(written);
		EXPECT_EQ(written["max_hitpoints"], "36");
		EXPECT_EQ(written["max_moves"], "8");
		// Created at the type's maximum, then cut by "swift" (-5%) and not raised by "hardy".
		EXPECT_EQ(written["hitpoints"], "34");
		EXPECT_EQ(written.get_children("modifications")[0]->get_children("trait").size(), 2u);
		// The type's own description is not stored; no goto is -999.
		EXPECT_EQ(written["unit_description"], "");
		EXPECT_EQ(written["goto_x"], "-999");
		EXPECT_EQ(written["goto_y"], "-999");
		// No x and y from the caller: both present and empty.
		EXPECT_EQ(written.values().count("x"), 1u);
		EXPECT_EQ(written["x"], "");
		expect_golden(written, "recruit_base_values.cfg");
	}

	// A leader: "canrecruit" is written as "1"; a description of its own
	// stays; the caller's x and y win; children come in their fixed order.
	{
		scripted_random rng({1234});
		unit u = make(tiny(), "Test Leader");
		config profile;
		config& e = profile.add_child("effect");
		e["apply_to"] = "profile";
		e["description"] = "A leader of its own.";
		u.add_modification("object", profile);
		u.set_state("poisoned", "yes");
		config written;
		written["x"] = "4";
		written["y"] = "7";
		u.write(written);
		EXPECT_EQ(written["canrecruit"], "1");
		EXPECT_EQ(written["unit_description"], "A leader of its own.");
		EXPECT_EQ(written["x"], "4");
		EXPECT_EQ(written["y"], "7");
		const std::vector<std::string> order = child_tags(written);
		const std::vector<std::string> expected = {"event", "movement_costs", "defense", "resistance", "abilities",
			"variables", "status", "attack", "modifications"};
		EXPECT_EQ(order, expected);
		expect_golden(written, "leader_canrecruit.cfg");
	}

	// A trial unit: no traits drawn, no name, "canrecruit" absent stays absent.
	{
		scripted_random rng({77});
		unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Ysk Mourner"), 1, false, false);
		config written;
		u.write(written);
		EXPECT_EQ(written.values().count("canrecruit"), 0u);
		EXPECT_EQ(written["description"], "Ysk Mourner-77");
		expect_golden(written, "trial_unit.cfg");
	}
}

TEST(unit, writing_twice_gives_the_same_node_and_changes_nothing)
{
	scripted_random rng;
	const unit u = make(tiny(), "Test Leader", true);
	config a, b;
	u.write(a);
	u.write(b);
	EXPECT_EQ(a, b);
	// A unit stored over an old record keeps the record's unknown keys but takes its own values.
	config over;
	over["custom"] = "kept";
	over["hitpoints"] = "1";
	u.write(over);
	EXPECT_EQ(over["custom"], "kept");
	EXPECT_EQ(over["hitpoints"], "30");
}

TEST(unit, base_state_round_trip)
{
	scripted_random rng;
	unit u = make(tiny(), "Test Leader");
	config object;
	config& e = object.add_child("effect");
	e["apply_to"] = "movement";
	e["increase"] = "2";
	config& r = object.add_child("effect");
	r["apply_to"] = "resistance";
	r.add_child("resistance")["blade"] = "-10";
	u.add_modification("object", object);
	EXPECT_EQ(u.total_movement(), 7);
	EXPECT_EQ(u.get_cfg().child("resistance")->get_attribute("blade"), "-10");
	// The base stays what the type gave, in the written form and in a copy.
	config written;
	u.write(written);
	EXPECT_TRUE(written.child("resistance")->values().empty());
	const unit copy(u);
	config copied;
	copy.write(copied);
	EXPECT_EQ(written, copied);
	u.restore_base_state();
	EXPECT_EQ(u.total_movement(), 5);
	EXPECT_TRUE(u.get_cfg().child("resistance")->values().empty());
	u.apply_modifications();
	EXPECT_EQ(u.total_movement(), 7);
	EXPECT_EQ(u.get_cfg().child("resistance")->get_attribute("blade"), "-10");
	config again;
	u.write(again);
	EXPECT_EQ(written, again);
}

// Creation

TEST(unit, creation_without_traits_draws_only_the_identifier)
{
	const auto& core = core_unit_data();
	scripted_random rng({31});
	const unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Slinger"), 1, false, false);
	EXPECT_TRUE(rng.drew_exactly_the_script());
	EXPECT_EQ(u.gender(), unit_race::FEMALE); // the first the type lists
	EXPECT_EQ(u.user_description(), "");
	EXPECT_TRUE(u.get_modifications().get_children("trait").empty());
	EXPECT_EQ(u.description(), "Vell Slinger-31");
	EXPECT_EQ(u.get_cfg()["random_gender"], "no");
	EXPECT_EQ(u.get_cfg().values().count("random_traits"), 0u);
	EXPECT_EQ(u.get_cfg()["upkeep"], "full");
	EXPECT_EQ(u.movement_left(), 0);
	EXPECT_EQ(u.attacks_left(), 0);
	EXPECT_EQ(u.experience(), 0);
}

TEST(unit, dummy_units_take_the_gender_given_and_any_side)
{
	const auto& core = core_unit_data();
	std::vector<team> sides(2, team(config(), 100));
	side_list_scope installed(sides);
	{
		scripted_random rng({5});
		const unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Pikewarden"), 9, false, true,
			unit_race::FEMALE);
		EXPECT_EQ(u.gender(), unit_race::FEMALE);
		EXPECT_EQ(u.side(), 9);
		EXPECT_TRUE(rng.drew_exactly_the_script());
	}
	scripted_random rng({5});
	try {
		const unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Pikewarden"), 9, false, false);
		ADD_FAILURE() << "side 9 accepted";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: invalid side(9) found in unit definition");
	}
}

TEST(unit, the_same_draws_give_the_same_recruit)
{
	const auto& core = core_unit_data();
	const std::vector<int> script = {1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 3, 4, 99};
	config first, second;
	{
		scripted_random rng(script);
		unit(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Spearhand"), 1, true, false).write(first);
	}
	{
		scripted_random rng(script);
		unit(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Vell Spearhand"), 1, true, false)
			.write(second);
	}
	EXPECT_EQ(first, second);
	EXPECT_EQ(first["random_traits"], "no");
	EXPECT_EQ(first["random_gender"], "no");
}

TEST(unit, identifier_is_cut_to_79_characters)
{
	scripted_random rng({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 123456789});
	const std::string id = "A type whose identifier is far too long to fit into the identifying text";
	const unit u = make(tiny(), id, true);
	ASSERT_FALSE(u.user_description().empty());
	const std::string full = id + "-123456789-" + u.user_description();
	EXPECT_EQ(u.description(), full.substr(0, 79));
}

// Copying and destruction

std::vector<int> removed_halos;
struct record_halo_removal : animation_hooks
{
	void remove_halo(int handle) override { removed_halos.push_back(handle); }
};

struct fake_animation : animation_body
{
	std::unique_ptr<animation_body> clone() const override { return std::make_unique<fake_animation>(); }
};

TEST(unit, copies_share_nothing_and_start_without_halos_or_animation)
{
	removed_halos.clear();
	record_halo_removal recorder;
	animation_hooks_scope hook(recorder);
	scripted_random rng;
	unit source = make(tiny(), "Test Leader");
	source.set_drawing_state(5, 6, std::make_unique<fake_animation>());
	source.cache_invisibility(map_location(1, 1), true);
	{
		unit copy(source);
		EXPECT_EQ(copy.halo_handle(), 0);
		EXPECT_EQ(copy.animation_halo_handle(), 0);
		EXPECT_FALSE(copy.has_current_animation());
		EXPECT_EQ(copy.invisibility_cache_size(), 0u);
		EXPECT_EQ(std::count(units_with_cache.begin(), units_with_cache.end(), &copy), 0);

		// Changing the copy leaves the source alone.
		config object;
		config& e = object.add_child("effect");
		e["apply_to"] = "new_ability";
		e.add_child("abilities").add_child("teleport")["id"] = "blink";
		copy.add_modification("object", object);
		copy.set_state("slowed", "yes");
		EXPECT_TRUE(copy.has_ability_by_id("blink"));
		EXPECT_FALSE(source.has_ability_by_id("blink"));
		EXPECT_EQ(source.get_state("slowed"), "");
		EXPECT_TRUE(source.get_modifications().get_children("object").empty());
	}
	EXPECT_TRUE(removed_halos.empty());
	EXPECT_EQ(source.halo_handle(), 5);

	// Self-assignment changes nothing; assigning over a drawn unit takes its halos off.
	const config before = [&] {
		config c;
		source.write(c);
		return c;
	}();
	unit& alias = source;
	source = alias;
	config after;
	source.write(after);
	EXPECT_EQ(before, after);
	EXPECT_EQ(source.halo_handle(), 5);
	EXPECT_TRUE(source.has_current_animation());

	unit other = make(tiny(), "Test Leader");
	source = other;
	EXPECT_EQ(removed_halos, (std::vector<int>{5, 6}));
	EXPECT_FALSE(source.has_current_animation());
	EXPECT_EQ(std::count(units_with_cache.begin(), units_with_cache.end(), &source), 0);

	removed_halos.clear();
	{
		unit drawn = make(tiny(), "Test Leader");
		drawn.set_drawing_state(8, 0, nullptr);
		drawn.cache_invisibility(map_location(2, 2), false);
		EXPECT_EQ(std::count(units_with_cache.begin(), units_with_cache.end(), &drawn), 1);
	}
	EXPECT_EQ(removed_halos, std::vector<int>{8});
	EXPECT_TRUE(units_with_cache.empty());
}

} // namespace

namespace {

// A recruit of every type of the game data, drawn from a scripted source:
// gender, the 12 numbers of the name, the random traits, the identifier.
// The expected values are worked out by hand from the data files.
struct recruit_case
{
	const char* type;
	int gender_draw;
	std::vector<int> trait_draws;
	unit_race::GENDER gender;
	std::vector<std::string> traits;
	int hitpoints, max_hitpoints, moves, xp100, xp150;
	std::vector<int> damages;
	int blade;
};

class name_script : public name_random_generator
{
public:
	explicit name_script(const std::vector<int>& v) : values_(v) {}
	int get_random() override { return values_.at(next_++); }

private:
	std::vector<int> values_;
	std::size_t next_ = 0;
};

TEST(unit, a_recruit_of_each_type_matches_the_data)
{
	using G = unit_race::GENDER;
	const G M = unit_race::MALE, F = unit_race::FEMALE;
	// Vellish candidates: sturdy, swift, hardy, shrewd, keen, healthy (global), fearless (race).
	const recruit_case cases[] = {
		// swift: 20 - 1 (5%, halves toward zero) = 19 max and hit points, then sturdy +1 to the
		// maximum only; +1 move; goad 4+1. Traits raise maxima after the type's hit points were set.
		{"Vell Drover", 1, {1, 0}, F, {"swift", "sturdy"}, 19, 20, 6, 20, 30, {5}, 100},
		// hardy +4 to the maximum (the hit points stay at the type's); shrewd: 42 - 8 (20%) = 34 experience.
		{"Vell Spearhand", 0, {2, 2}, M, {"hardy", "shrewd"}, 34, 38, 5, 34, 51, {7, 5}, 100},
		// keen (ranged only: the pike is melee); healthy +1 per level at level 2.
		{"Vell Pikewarden", 0, {4, 4}, M, {"keen", "healthy"}, 48, 50, 4, 80, 120, {11}, 70},
		{"Vell Bastion", 0, {5, 5}, M, {"healthy", "fearless"}, 62, 65, 4, 150, 225, {14, 9}, 70},
		// shrewd: 36 - 7 = 29, 44 at 150%; sturdy on the knife only.
		{"Vell Slinger", 0, {3, 0}, F, {"shrewd", "sturdy"}, 28, 29, 6, 29, 44, {5, 4}, 100},
		{"Vell Stonecaster", 1, {6, 4}, M, {"fearless", "keen"}, 40, 40, 6, 90, 135, {9, 4}, 100},
		// swift: 36 - 2 = 34, hit points cut to it; hardy raises the maximum only.
		{"Vell Outrider", 0, {1, 1}, M, {"swift", "hardy"}, 34, 38, 9, 45, 68, {6}, 80},
		// The Ysken have their one trait ("tireless") from the type: nothing is drawn for traits.
		{"Ysk Husk", 0, {}, M, {"tireless"}, 18, 18, 4, 24, 36, {4}, 60},
		{"Ysk Hollow", 0, {}, M, {"tireless"}, 30, 30, 4, 44, 66, {7}, 60},
		{"Ysk Gravewright", 0, {}, M, {"tireless"}, 44, 44, 4, 85, 128, {10}, 60},
		{"Ysk Barrowlord", 0, {}, M, {"tireless"}, 58, 58, 5, 160, 240, {13, 9}, 60},
		{"Ysk Drowned", 0, {}, M, {"tireless"}, 30, 30, 5, 44, 66, {7}, 100},
		// The [advancefrom] of the glimmer lowered the flicker's experience to 36.
		{"Ysk Flicker", 0, {}, M, {"tireless"}, 22, 22, 7, 36, 54, {5}, 50},
		{"Ysk Glimmer", 0, {}, M, {"tireless"}, 34, 34, 7, 100, 150, {7, 6}, 50},
		{"Ysk Mourner", 1, {}, M, {"tireless"}, 26, 26, 5, 48, 72, {6, 3}, 60},
	};
	const auto& core = core_unit_data();
	ASSERT_EQ(core.data.unit_types.size(), std::size(cases));
	const std::vector<int> name_draws = {5, 9, 2, 14, 7, 1, 0, 3, 8, 6, 4, 10};
	for(const recruit_case& c : cases) {
		SCOPED_TRACE(c.type);
		std::vector<int> script = {c.gender_draw};
		script.insert(script.end(), name_draws.begin(), name_draws.end());
		script.insert(script.end(), c.trait_draws.begin(), c.trait_draws.end());
		script.push_back(4242);
		scripted_random rng(script);
		const unit_type& type = core.type(c.type);
		const unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &type, 1, true, false);
		EXPECT_TRUE(rng.drew_exactly_the_script());

		EXPECT_EQ(u.gender(), c.gender);
		// Every type lists both genders or none: the name is drawn as for a male.
		name_script names(name_draws);
		const std::string name = type.race_ptr()->generate_name(unit_race::MALE, &names);
		EXPECT_FALSE(name.empty());
		EXPECT_EQ(u.user_description(), name);
		EXPECT_EQ(u.description(), std::string(c.type) + "-4242-" + name);

		std::vector<std::string> traits;
		for(const config* t : u.get_modifications().get_children("trait")) {
			traits.push_back((*t)["id"].str());
		}
		EXPECT_EQ(traits, c.traits);
		EXPECT_EQ(u.hitpoints(), c.hitpoints);
		EXPECT_EQ(u.max_hitpoints(), c.max_hitpoints);
		EXPECT_EQ(u.total_movement(), c.moves);
		EXPECT_EQ(u.max_experience(), c.xp100);
		{
			experience_modifier_guard faster(150);
			EXPECT_EQ(u.max_experience(), c.xp150);
		}
		std::vector<int> damages;
		for(const attack_type& a : u.attacks()) {
			damages.push_back(a.damage());
		}
		EXPECT_EQ(damages, c.damages);
		EXPECT_EQ(u.get_cfg().child("resistance")->get_attribute("blade"), std::to_string(c.blade));
		EXPECT_EQ(u.is_fearless(), std::count(c.traits.begin(), c.traits.end(), "fearless") == 1);
		EXPECT_EQ(u.is_healthy(), std::count(c.traits.begin(), c.traits.end(), "healthy") == 1);
	}
}

} // namespace
