// Modifications: every kind of effect, repetition per level, the order of
// re-application, the sidebar texts and what a new scenario drops.

#include "units/unit.hpp"

#include "base/translation_env.hpp"
#include "serialization/parser.hpp"
#include "sides/game_error.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <functional>

using korvane::test::parse;
using korvane::test::scripted_random;

namespace {

// The numbers expected below come from these types. Tester is level 2, so a per level effect runs
// twice; it has 30 hit points, 5 moves and attacks of damage 6 and 4. Novice is level 0, so such
// an effect runs zero times. Ancient has two billion levels and hit points, close enough to
// 2147483647, the largest 32-bit integer, that doubling them would overflow.
const char* const mod_units = R"([units]
	[race]
		id=r
	[/race]
	[unit]
		id=Tester
		race=r
		alignment=neutral
		hitpoints=30
		movement=5
		experience=40
		level=2
		gender=male,female
		[movement_costs]
			grass=2
		[/movement_costs]
		[defense]
			grass=60
		[/defense]
		[resistance]
			blade=100
		[/resistance]
		[abilities]
			[heals]
				id=mend
			[/heals]
		[/abilities]
		[attack]
			name=sword
			description=sword
			type=blade
			range=melee
			damage=6
			number=3
		[/attack]
		[attack]
			name=bow
			description=bow
			type=pierce
			range=ranged
			damage=4
			number=2
		[/attack]
	[/unit]
	[unit]
		id=Novice
		race=r
		alignment=neutral
		hitpoints=30
		movement=5
		level=0
	[/unit]
	[unit]
		id=Ancient
		race=r
		alignment=neutral
		hitpoints=2000000000
		movement=5
		level=2000000000
	[/unit]
[/units]
)";

// The data is built on the first call and kept to the end of the program, because the units made
// from it are given its address.
const korvane::test::unit_data& data()
{
	static const auto d = korvane::test::unit_data_from(mod_units);
	return *d;
}

unit make(const std::string& type = "Tester", unit_race::GENDER gender = unit_race::MALE)
{
	scripted_random rng({1});
	return unit(&data().data, nullptr, nullptr, nullptr, nullptr, &data().type(type), 1, false, true, gender);
}

/** A modification holding the one effect written as KVL keys (and children). */
config effect(const std::string& body)
{
	// body comes without a last newline, so one is added before the closing tag; it may hold child
	// tags of its own.
	return parse("[effect]\n" + body + "\n[/effect]\n");
}

// Reads defense and resistance tables as well as costs, from the unit's own config. The tag must
// exist there, as the result of child is dereferenced.
int cost_of(const unit& u, const char* tag, const char* key)
{
	return std::atoi(u.get_cfg().child(tag)->get_attribute(key).c_str());
}

std::vector<int> damages(const unit& u)
{
	std::vector<int> res;
	for(const attack_type& a : u.attacks()) {
		res.push_back(a.damage());
	}
	return res;
}

int added_animations = 0;
struct count_added : animation_hooks
{
	void add_anims(animation_list&, const config&) override { ++added_animations; }
};

TEST(unit_modifications, each_kind_of_effect)
{
	struct effect_case
	{
		const char* name;
		std::string body;
		// Runs on the fresh unit ahead of the effect, for cases that need a state to start from,
		// such as moves to lose or a poison to cure.
		std::function<void(unit&)> before;
		std::function<void(const unit&)> check;
		const char* description; // the line of the object's text, without its newline
	};
	const auto none = [](unit&) {};
	// Percentages are taken of the Tester's values: set=50% gives 15 of 30, increase_total=-10%
	// takes 3 off 30, and -25% of 40 experience leaves 30. increase stops at the maximum of 30,
	// but the mere presence of violate_maximum lifts that stop, even with the value no, and gives
	// 130. An effect of an unknown kind, or one meant for another type or gender, changes nothing.
	const effect_case cases[] = {
		{"set half", "apply_to=hitpoints\nset=50%", none, [](const unit& u) { EXPECT_EQ(u.hitpoints(), 15); }, ""},
		{"set_total below one", "apply_to=hitpoints\nset_total=-10", none,
			[](const unit& u) {
				// The maximum does not fall below 1, and the current hit points are cut down to
				// it.
				EXPECT_EQ(u.max_hitpoints(), 1);
				EXPECT_EQ(u.hitpoints(), 1);
			},
			""},
		{"increase_total", "apply_to=hitpoints\nincrease_total=4", none,
			[](const unit& u) {
				EXPECT_EQ(u.max_hitpoints(), 34);
				EXPECT_EQ(u.hitpoints(), 30);
			},
			"+4 HP"},
		{"increase_total percent", "apply_to=hitpoints\nincrease_total=-10%", none,
			[](const unit& u) { EXPECT_EQ(u.max_hitpoints(), 27); }, "-10% HP"},
		{"increase ends at the maximum", "apply_to=hitpoints\nincrease=100", none,
			[](const unit& u) { EXPECT_EQ(u.hitpoints(), 30); }, ""},
		{"violate_maximum keeps the excess, even no", "apply_to=hitpoints\nincrease=100\nviolate_maximum=no", none,
			[](const unit& u) { EXPECT_EQ(u.hitpoints(), 130); }, ""},
		{"heal_full", "apply_to=hitpoints\nset=5\nheal_full=yes", none,
			[](const unit& u) { EXPECT_EQ(u.hitpoints(), 30); }, ""},
		{"movement increase", "apply_to=movement\nincrease=2", none,
			[](const unit& u) { EXPECT_EQ(u.total_movement(), 7); }, "+2 moves"},
		{"movement set to 0 is kept and cuts the moves left", "apply_to=movement\nset=0",
			[](unit& u) { u.set_movement(5); },
			[](const unit& u) {
				// 0 is a valid total here, unlike the maximum of hit points, and the 5 moves given
				// before are cut with it.
				EXPECT_EQ(u.total_movement(), 0);
				EXPECT_EQ(u.movement_left(), 0);
			},
			""},
		{"experience", "apply_to=max_experience\nincrease=-25%", none,
			[](const unit& u) { EXPECT_EQ(u.max_experience(), 30); }, "-25% XP to advance"},
		{"attack", "apply_to=attack\nrange=melee\nincrease_damage=2", none,
			[](const unit& u) {
				EXPECT_EQ(damages(u), (std::vector<int>{8, 4}));
			},
			nullptr},
		{"new_attack", "apply_to=new_attack\nname=club\ntype=impact\nrange=melee\ndamage=3\nnumber=1", none,
			[](const unit& u) {
				EXPECT_EQ(damages(u), (std::vector<int>{6, 4, 3}));
			},
			""},
		{"remove_attacks", "apply_to=remove_attacks\nrange=melee", none,
			[](const unit& u) { EXPECT_EQ(damages(u), std::vector<int>{4}); }, ""},
		{"loyal", "apply_to=loyal", none, [](const unit& u) { EXPECT_EQ(u.get_cfg()["upkeep"], "loyal"); }, ""},
		{"status", "apply_to=status\nadd=slowed\nremove=poisoned", [](unit& u) { u.set_state("poisoned", "yes"); },
			[](const unit& u) {
				EXPECT_EQ(u.get_state("slowed"), "yes");
				EXPECT_EQ(u.get_state("poisoned"), "");
			},
			""},
		{"movement_costs add", "apply_to=movement_costs\n[movement_costs]\ngrass=1\nhills=2\n[/movement_costs]", none,
			[](const unit& u) {
				// grass adds to the type's 2; hills has no entry there and counts from 0.
				EXPECT_EQ(cost_of(u, "movement_costs", "grass"), 3);
				EXPECT_EQ(cost_of(u, "movement_costs", "hills"), 2);
			},
			""},
		{"movement_costs replace", "apply_to=movement_costs\nreplace=yes\n[movement_costs]\ngrass=1\n[/movement_costs]",
			none, [](const unit& u) { EXPECT_EQ(cost_of(u, "movement_costs", "grass"), 1); }, ""},
		{"defense", "apply_to=defense\n[defense]\ngrass=-10\n[/defense]", none,
			[](const unit& u) { EXPECT_EQ(cost_of(u, "defense", "grass"), 50); }, ""},
		{"resistance", "apply_to=resistance\n[resistance]\nblade=-20\n[/resistance]", none,
			[](const unit& u) { EXPECT_EQ(cost_of(u, "resistance", "blade"), 80); }, ""},
		{"zoc", "apply_to=zoc\nvalue=yes", none, [](const unit& u) { EXPECT_EQ(u.zoc(), 0); }, ""},
		{"new_ability",
			"apply_to=new_ability\n[abilities]\n[heals]\nid=mend\n[/heals]\n[skirmisher]\nid=slip\n[/skirmisher]\n[/"
			"abilities]",
			none,
			[](const unit& u) {
				// mend is there already and is not added twice, so only slip joins it.
				EXPECT_EQ(u.get_cfg().child("abilities")->child_count(), 2u);
				EXPECT_TRUE(u.has_ability_by_id("slip"));
			},
			""},
		{"remove_ability", "apply_to=remove_ability\n[abilities]\n[heals]\nid=mend\n[/heals]\n[/abilities]", none,
			[](const unit& u) { EXPECT_FALSE(u.has_ability_by_id("mend")); }, ""},
		{"image_mod", "apply_to=image_mod\nreplace=GS()\nadd=~FL()", none,
			[](const unit& u) { EXPECT_EQ(u.image_mods(), "~GS()~FL()"); }, ""},
		{"new_animation", "apply_to=new_animation\n[animation]\napply_to=idle\n[/animation]", none,
			[](const unit&) { EXPECT_EQ(added_animations, 1); }, ""},
		{"profile", "apply_to=profile\nportrait=portraits/own.png\ndescription=Its own story.", none,
			[](const unit& u) {
				EXPECT_EQ(u.get_cfg()["profile"], "portraits/own.png");
				EXPECT_EQ(u.get_cfg()["unit_description"], "Its own story.");
			},
			""},
		{"another type's effect", "apply_to=movement\nincrease=2\nunit_type=Novice, Ancient", none,
			[](const unit& u) { EXPECT_EQ(u.total_movement(), 5); }, ""},
		{"another gender's effect", "apply_to=movement\nincrease=2\nunit_gender=female", none,
			[](const unit& u) { EXPECT_EQ(u.total_movement(), 5); }, ""},
		{"an unknown kind", "apply_to=wings\nincrease=2", none, [](const unit& u) { EXPECT_EQ(u.total_movement(), 5); },
			""},
	};
	count_added counter;
	animation_hooks_scope anims(counter);
	for(const effect_case& c : cases) {
		SCOPED_TRACE(c.name);
		added_animations = 0;
		unit u = make();
		c.before(u);
		u.add_modification("object", effect(c.body));
		c.check(u);
		const std::string text = u.modification_description("object").str();
		// For the attack only the start of the text is checked, as find gives 0 there. Elsewhere
		// the whole line must fit, and an effect without text still leaves a newline.
		if(c.description == nullptr) {
			EXPECT_EQ(text.find("sword: "), 0u) << text;
		} else {
			EXPECT_EQ(text, std::string(c.description) + "\n");
		}
	}
}

TEST(unit_modifications, per_level_compounds_and_previews_at_level_zero)
{
	const config tough = parse("[effect]\napply_to=hitpoints\nincrease_total=10%\ntimes=per level\n[/effect]\n");
	unit veteran = make("Tester");
	veteran.add_modification("trait", tough);
	// 30 -> 33 -> 36 (10% of 33 is 3.3).
	EXPECT_EQ(veteran.max_hitpoints(), 36);
	// The text gives the rate per level, not the total of 6 reached here.
	EXPECT_EQ(veteran.modification_description("trait").str(), "+10% HP per level\n");

	unit novice = make("Novice");
	novice.add_modification("trait", tough);
	// At level 0 the effect is applied zero times and the maximum stays at 30, yet the text must
	// still describe it, or the modification would look empty.
	EXPECT_EQ(novice.max_hitpoints(), 30);
	EXPECT_EQ(novice.modification_description("trait").str(), "+10% HP per level\n");

	// The preview of the other kinds.
	const config mixed = parse("[effect]\napply_to=movement\nincrease=1\ntimes=per level\n[/effect]\n"
							   "[effect]\napply_to=max_experience\nincrease=10\ntimes=per level\n[/effect]\n");
	novice.add_modification("object", mixed);
	EXPECT_EQ(novice.modification_description("object").str(), "+1 move per level and +10 XP to advance per level\n");
}

TEST(unit_modifications, reapplied_in_kind_order_advance_trait_object)
{
	// Given first: +5 moves (object) then +50% (trait): 5 + 5 = 10, + 5 = 15.
	// Applied again: the trait first, 5 + 2 (2.5, halves toward zero) = 7, then + 5 = 12.
	unit u = make();
	u.add_modification("object", effect("apply_to=movement\nincrease=5"));
	u.add_modification("trait", effect("apply_to=movement\nincrease=50%"));
	EXPECT_EQ(u.total_movement(), 15);
	// The second pass starts from the type's 5 moves and not from the 15 reached so far, so a
	// repeated call does not pile the effects up.
	u.apply_modifications();
	EXPECT_EQ(u.total_movement(), 12);
	// set=1 is added last, but advance comes first in the next pass, so the other two effects
	// build on it instead of being overwritten.
	u.add_modification("advance", effect("apply_to=movement\nset=1"));
	u.apply_modifications();
	// 1, then the trait's 50% of 1 rounds to nothing, then + 5.
	EXPECT_EQ(u.total_movement(), 6);
}

TEST(unit_modifications, descriptions_name_the_modification)
{
	unit he = make("Tester", unit_race::MALE);
	unit she = make("Tester", unit_race::FEMALE);
	const config tough = parse("id=tough\nname=Tough\nmale_name=tough one\nfemale_name=tough woman\n"
							   "[effect]\napply_to=hitpoints\nincrease_total=4\n[/effect]\n"
							   "[effect]\napply_to=movement\nincrease=1\n[/effect]\n");
	he.add_modification("trait", tough);
	she.add_modification("trait", tough);
	// A modification with a name has its line end in a space before the newline; the nameless ones
	// above have none.
	EXPECT_EQ(he.modification_description("trait").str(), "Tough: +4 HP and +1 moves \n");
	// Applied again, the gendered name takes the stored name's place.
	he.apply_modifications();
	she.apply_modifications();
	EXPECT_EQ(he.modification_description("trait").str(), "tough one: +4 HP and +1 moves \n");
	EXPECT_EQ(she.modification_description("trait").str(), "tough woman: +4 HP and +1 moves \n");
	EXPECT_EQ(she.traits_description().str(), "tough woman");
	EXPECT_EQ(she.get_modifications().child("trait")->get_attribute("name"), "tough woman");

	// A description in front; kinds without modifications give the empty text.
	unit u = make();
	// No object at all gives an empty text, not the lone newline of an object whose effects have
	// no text.
	EXPECT_TRUE(u.modification_description("object").empty());
	u.add_modification("object", parse("description=A charm.\n[effect]\napply_to=zoc\nvalue=0\n[/effect]\n"));
	u.add_modification("object", parse("name=Boots\n[effect]\napply_to=movement\nincrease=1\n[/effect]\n"));
	EXPECT_EQ(u.modification_description("object").str(), "A charm. \nBoots: +1 moves \n");
}

TEST(unit_modifications, descriptions_through_a_catalogue)
{
	korvane::test::german_catalogues german;
	// Without the locale nothing would be translated and the comparison would fail, so the test is
	// skipped; GTEST_SKIP leaves it at once.
	if(!german.ok()) {
		GTEST_SKIP() << "no German locale";
	}
	bind_textdomain("korvane", KORVANE_TEST_PO_DIR);
	std::setlocale(LC_ALL, "de_DE.UTF-8");
	unit u = make();
	config tough = parse("[effect]\napply_to=hitpoints\nincrease_total=4\ntimes=per level\n[/effect]\n"
						 "[effect]\napply_to=movement\nincrease=1\n[/effect]\n");
	// The name is set by hand because it must carry its text domain, by which Tough is looked up
	// and becomes Zäh.
	tough["name"] = translatable_string("Tough", "korvane");
	u.add_modification("trait", tough);
	// The catalogue also supplies the unit of the hit points, the per level phrase and the joining
	// word; the numbers stay as they were.
	EXPECT_EQ(u.modification_description("trait").str(), "Zäh: +4 TP je Stufe und +1 Bewegung \n");
}

TEST(unit_modifications, new_scenario_drops_the_temporary_and_heals)
{
	unit u = make();
	u.add_modification("object", parse("duration=scenario\n[effect]\napply_to=movement\nincrease=3\n[/effect]\n"));
	u.add_modification("object", parse("duration=forever\n[effect]\napply_to=movement\nincrease=1\n[/effect]\n"));
	u.add_modification("object", parse("[effect]\napply_to=hitpoints\nincrease_total=2\n[/effect]\n"));
	// Built by hand, since the value has to be a translatable_string; it has no effect, so only
	// its removal can be seen.
	config translated;
	translated["duration"] = translatable_string("forever", "korvane");
	u.add_modification("trait", translated);
	u.add_modification("object", parse("[effect]\napply_to=hitpoints\nset=4\n[/effect]\n"));
	u.set_state("poisoned", "yes");
	u.set_state("hides", "yes");
	EXPECT_EQ(u.total_movement(), 9);
	u.new_scenario();
	EXPECT_EQ(u.total_movement(), 6);
	// Four objects were added. The one marked scenario goes, the one marked forever stays, and so
	// do the two without a duration.
	EXPECT_EQ(u.get_modifications().get_children("object").size(), 3u);
	EXPECT_TRUE(u.get_modifications().get_children("trait").empty()); // a translatable duration is temporary
	EXPECT_EQ(u.max_hitpoints(), 32);
	// The object with set=4 is still there, so healing has to come after the modifications are
	// applied again, or 4 would be left.
	EXPECT_EQ(u.hitpoints(), 32);
	// Poison ends with the scenario, but not every state does: hides is kept.
	EXPECT_EQ(u.get_state("poisoned"), "");
	EXPECT_EQ(u.get_state("hides"), "yes");
	config written;
	u.write(written);
	EXPECT_EQ(written["goto_x"], "-999");
}

TEST(unit_modifications, merge_effect_values_adds_or_sets)
{
	config target = parse("grass=2\nhills=3\n");
	// For grass 2 - 1 = 1; hills is not mentioned and stays; sand is new and starts from 0.
	merge_effect_values(target, parse("grass=-1\nsand=4\n"), true);
	EXPECT_EQ(target, parse("grass=1\nhills=3\nsand=4\n"));
	// With false the value is set: 1, not 3 + 1.
	merge_effect_values(target, parse("hills=1\n"), false);
	EXPECT_EQ(target["hills"], "1");
}

// Levels come from saves and scenarios: a "per level" effect must not repeat
// for each of two billion levels, nor its arithmetic overflow.
TEST(unit_modifications, per_level_repetitions_are_capped)
{
	unit u = make("Ancient");
	korvane::test::captured_log log;
	u.add_modification("object", parse("id=horde\n[effect]\napply_to=new_attack\nname=claw\ndamage=1\n"
									   "times=per level\n[/effect]\n"
									   "[effect]\napply_to=movement\nincrease=1\ntimes=per level\n[/effect]\n"));
	// Ancient has no attacks of its own, so the count of attacks equals the repetitions.
	EXPECT_EQ(u.attacks().size(), static_cast<std::size_t>(max_effect_repetitions));
	EXPECT_EQ(u.total_movement(), 5 + max_effect_repetitions);
	EXPECT_NE(log.str().find("error engine: effect new_attack of object 'horde' repeated 100 times instead of "
							 "2000000000"),
		std::string::npos)
		<< log.str();
}

TEST(unit_modifications, effect_arithmetic_saturates)
{
	// 2000000000 hit points: 200% of them, and a merge of two large numbers.
	unit u = make("Ancient");
	// set_total asks for 4000000000 and ends at 2147483647; set then takes 300% of that and ends
	// at the same limit. Wrapping around would give a negative maximum instead.
	u.add_modification("object", parse("[effect]\napply_to=hitpoints\nset_total=200%\nset=300%\n[/effect]\n"));
	EXPECT_EQ(u.max_hitpoints(), 2147483647);
	EXPECT_EQ(u.hitpoints(), 2147483647);
	// Minus three times the maximum lies far below the smallest 32-bit integer, and the floor of 1
	// still applies.
	u.add_modification("object", parse("[effect]\napply_to=hitpoints\nset_total=-300%\n[/effect]\n"));
	EXPECT_EQ(u.max_hitpoints(), 1);

	config target = parse("grass=2000000000\nhills=-2000000000\n");
	merge_effect_values(target, parse("grass=2000000000\nhills=-2000000000\n"), true);
	EXPECT_EQ(target["grass"], "2147483647");
	EXPECT_EQ(target["hills"], "-2147483648");
}

// A variation that cannot be made leaves the unit as it was: neither the
// modification nor the effects before it stay, so no later save carries half
// of it.
TEST(unit_modifications, a_failed_variation_changes_nothing)
{
	unit u = make();
	// Data without any type, kept in a variable because the unit is given only its address. With
	// it the variation's lookup of Tester must fail.
	const auto empty = korvane::test::unit_data_from("[units]\n[/units]\n");
	u.set_game_context(&empty->data, nullptr, nullptr, nullptr, nullptr);
	config before;
	u.write(before);
	// The movement effect comes first and succeeds, so when the variation fails there is a change
	// to take back.
	const config raise = parse("id=raised\n[effect]\napply_to=movement\nincrease=2\n[/effect]\n"
							   "[effect]\napply_to=variation\nname=drowned\n[/effect]\n");
	korvane::test::captured_log log;
	try {
		u.add_modification("variation", raise);
		ADD_FAILURE() << "no error";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: Unknown unit type 'Tester'");
	}
	EXPECT_NE(log.str().find("error engine: unit of type Tester not found!"), std::string::npos) << log.str();
	EXPECT_EQ(u.total_movement(), 5);
	EXPECT_EQ(u.variation(), "");
	EXPECT_TRUE(u.get_modifications().get_children("variation").empty());
	config after;
	u.write(after);
	// Comparing the whole written unit also catches a leftover that the single checks above do not
	// look at.
	EXPECT_EQ(before, after);
}

TEST(unit_modifications, a_variation_remakes_the_unit_from_its_type)
{
	const auto& core = korvane::test::core_unit_data();
	scripted_random rng({8});
	unit u(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type("Ysk Husk"), 2, false, false);
	// A slain Vellish unit rises as a husk of the variation its type names.
	const unit_type& drover = core.type("Vell Drover");
	config raise;
	config& e = raise.add_child("effect");
	e["apply_to"] = "variation";
	// The name comes from the slain unit's type, not from the husk's; here it is vell.
	e["name"] = drover.get_cfg()["undead_variation"];
	u.add_modification("variation", raise);
	EXPECT_EQ(u.variation(), "vell");
	EXPECT_EQ(u.max_hitpoints(), 20);
	EXPECT_EQ(u.hitpoints(), 20);
	EXPECT_EQ(u.language_name(), core.type("Ysk Husk").get_variation("vell").type_name());
	// The modification is stored once although the unit has been remade around it, so the pass
	// below meets it again.
	EXPECT_EQ(u.get_modifications().get_children("variation").size(), 1u);
	config written;
	u.write(written);
	EXPECT_EQ(written["variation"], "vell");
	// Applied again, the stored variation does nothing more.
	u.apply_modifications();
	EXPECT_EQ(u.max_hitpoints(), 20);
}

} // namespace
