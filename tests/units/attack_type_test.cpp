/*
 * Checks how an attack is read from KVL text, matched against filters and changed by modification
 * effects. Each case parses short text into an attack, calls it and compares what its accessors
 * return afterwards. Tables of rows cover the filters and the arithmetic, and the specials are
 * flattened to one string so that content and order are compared together. The cases share no
 * state, so they can run in any order.
 */
#include "units/attack_type.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

// The parsed node is a temporary that is gone when this returns, so the tests rely on the attack
// holding its own values.
attack_type attack(const std::string& text)
{
	return attack_type(kvl(text));
}

/** The ids of the attack's specials, in order, with their tags. */
std::string specials(const attack_type& a)
{
	// Each entry ends in a space, the last one too, and a special without an id leaves nothing
	// after its colon, as in "firststrike: ". An attack with no [specials] gives an empty string.
	std::string out;
	if(const config* sp = a.get_cfg().child("specials")) {
		for(const auto& c : sp->all_children()) {
			out += c.key + ":" + c.cfg["id"].str() + " ";
		}
	}
	return out;
}

TEST(attack_type, defaults)
{
	// The number is read from the front of the text, so "3 strikes" counts as 3.
	const attack_type named = attack("name=spear\ntype=pierce\nrange=melee\ndamage=7\nnumber=\"3 strikes\"");
	EXPECT_EQ(named.id(), "spear");
	EXPECT_EQ(named.name(), "spear"); // the translation of the id
	EXPECT_EQ(named.icon(), "attacks/spear.png");
	EXPECT_EQ(named.type(), "pierce");
	EXPECT_EQ(named.range(), "melee");
	EXPECT_EQ(named.damage(), 7);
	EXPECT_EQ(named.num_attacks(), 3);
	EXPECT_DOUBLE_EQ(named.attack_weight(), 1.0);
	EXPECT_TRUE(named.animation().empty());

	// Text that is no number falls back per key: damage becomes 0 but a weight becomes 1.0. An
	// empty id also selects the blank icon instead of a path built from the id.
	const attack_type bare = attack("damage=lots\nattack_weight=heavy\ndefense_weight=0.5");
	EXPECT_EQ(bare.id(), "");
	EXPECT_EQ(bare.name(), "");
	EXPECT_EQ(bare.icon(), "attacks/blank-attack.png");
	EXPECT_EQ(bare.damage(), 0);
	EXPECT_DOUBLE_EQ(bare.attack_weight(), 1.0);
	EXPECT_DOUBLE_EQ(bare.defense_weight(), 0.5);

	const attack_type shown =
		attack("name=bow\ndescription=\"Long Bow\"\nicon=attacks/longbow.png\nattack_weight=0.25x");
	EXPECT_EQ(shown.name(), "Long Bow");
	EXPECT_EQ(shown.icon(), "attacks/longbow.png");
	EXPECT_DOUBLE_EQ(shown.attack_weight(), 0.25);
}

TEST(attack_type, filters)
{
	// The two attacks differ in name, type and range, and just the first has a special, so each
	// row shows which of them a key lets through. A comma list accepts any of its entries, an
	// empty value accepts both attacks, and several keys must match together: melee with impact
	// fits neither.
	const attack_type a =
		attack("name=claws\ntype=blade\nrange=melee\n[specials]\n[poison]\nid=venom\n[/poison]\n[/specials]");
	const attack_type b = attack("name=sling\ntype=impact\nrange=ranged");
	struct row
	{
		const char* filter;
		bool self;
		bool a, b;
	} rows[] = {
		{"", false, true, true},
		{"range=melee, ranged", false, true, true},
		{"range=ranged", false, false, true},
		{"name=", false, true, true},
		{"name=sling,claws", false, true, true},
		{"type=blade", false, true, false},
		{"special=poison", false, true, false},
		{"special=venom", false, false, false}, // a special is named by its tag
		{"special=poison", true, true, true},   // checked by the special's own rules instead
		{"range=melee\ntype=impact", false, false, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.filter);
		// With the second argument true the special key is skipped, which is why the sling passes
		// special=poison in that row without having any special.
		EXPECT_EQ(a.matches_filter(kvl(r.filter), r.self), r.a);
		EXPECT_EQ(b.matches_filter(kvl(r.filter), r.self), r.b);
	}
}

TEST(attack_type, modification_arithmetic_and_descriptions)
{
	// Percentages are rounded: 7 plus 25% is 8.75 and gives 9, while 6 plus 25% is 7.5 and gives
	// 7. Results stop at 1, so damage 2 less 3 stays 1 and 3 strikes less 10 stay 1. A value that
	// is no number changes nothing and describes nothing, yet the effect still counts as applied.
	struct row
	{
		int damage, number;
		const char* effect;
		int new_damage, new_number;
		const char* description;
	} rows[] = {
		{7, 3, "increase_damage=25%", 9, 3, "+25% damage"},
		{6, 3, "increase_damage=25%", 7, 3, "+25% damage"},
		{2, 3, "increase_damage=-3", 1, 3, "-3 damage"},
		{5, 3, "increase_damage=100%", 10, 3, "+100% damage"},
		{5, 3, "increase_damage=-1", 4, 3, "-1 damage"},
		{5, 4, "increase_attacks=-50%", 5, 2, "-50% strikes"},
		{5, 3, "increase_attacks=-10", 5, 1, "-10 strikes"},
		{5, 3, "increase_attacks=1", 5, 4, "+1 strike"},
		{5, 3, "increase_damage=1\nincrease_attacks=1", 6, 4, "+1 damage+1 strike"},
		{5, 3, "increase_damage=much", 5, 3, ""},
		{5, 3, "attack_weight=0.5", 5, 3, ""},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.effect);
		attack_type a = attack("name=axe\ndamage=" + std::to_string(r.damage) + "\nnumber=" + std::to_string(r.number));
		// Starts filled to show that the description is replaced, not appended to, and is emptied
		// when the effect has nothing to describe.
		std::string desc = "old";
		EXPECT_TRUE(a.apply_modification(kvl(r.effect), &desc));
		EXPECT_EQ(a.damage(), r.new_damage);
		EXPECT_EQ(a.num_attacks(), r.new_number);
		EXPECT_EQ(desc, r.description);

		// Describing works on a const attack and leaves its damage alone. The text depends on the
		// effect, not on the attack's numbers: this one has no number key and still gives the same
		// description.
		const attack_type fresh = attack("name=axe\ndamage=" + std::to_string(r.damage));
		std::string described;
		EXPECT_TRUE(fresh.describe_modification(kvl(r.effect), &described));
		EXPECT_EQ(described, r.description);
		EXPECT_EQ(fresh.damage(), r.damage);
	}
}

TEST(attack_type, modification_changes_only_matching_attacks)
{
	attack_type axe = attack("name=axe\ndamage=5");
	attack_type bow = attack("name=bow\ndamage=5\nrange=ranged");
	// The name key is the filter here, while set_name is the change, so one effect both selects
	// the axe and renames it.
	const config effect = kvl("name=axe\nincrease_damage=2\nset_name=great_axe\nset_description=\"Great Axe\"\n"
							  "set_type=impact\nattack_weight=0.5\ndefense_weight=2");
	std::string desc = "untouched";
	EXPECT_FALSE(bow.apply_modification(effect, &desc));
	EXPECT_EQ(desc, "untouched");
	EXPECT_EQ(bow.damage(), 5);
	EXPECT_FALSE(bow.describe_modification(effect, &desc));

	// A null description is accepted when the caller wants just the change.
	EXPECT_TRUE(axe.apply_modification(effect, nullptr));
	EXPECT_EQ(axe.damage(), 7);
	EXPECT_EQ(axe.id(), "great_axe");
	EXPECT_EQ(axe.name(), "Great Axe");
	EXPECT_EQ(axe.type(), "impact");
	EXPECT_DOUBLE_EQ(axe.attack_weight(), 0.5);
	EXPECT_DOUBLE_EQ(axe.defense_weight(), 2.0);
	// The filter now looks for the new name.
	EXPECT_FALSE(axe.apply_modification(effect, nullptr));
}

TEST(attack_type, specials_removed_set_and_appended)
{
	const std::string with = "name=x\n[specials]\n[drain]\nid=leech\n[/drain]\n[slow]\nid=chill\n[/slow]\n"
							 "[poison]\nid=venom\n[/poison]\n[firststrike]\n[/firststrike]\n[/specials]\n";
	attack_type a = attack(with);
	// Here a special is looked up by its id, unlike the special key of a filter, which goes by the
	// tag. So "chill" is found and its tag "slow" is not.
	EXPECT_TRUE(a.has_special("chill"));
	EXPECT_FALSE(a.has_special("slow"));
	// Removal goes by id too and keeps the order of the rest; firststrike has no id to name and
	// stays.
	a.apply_modification(kvl("remove_specials=venom, leech"), nullptr);
	EXPECT_EQ(specials(a), "slow:chill firststrike: ");
	EXPECT_FALSE(a.has_special("venom"));

	attack_type b = attack(with);
	// Without a mode the new specials replace the old ones; with mode=append they go after them.
	b.apply_modification(kvl("[set_specials]\n[stun]\nid=daze\n[/stun]\n[/set_specials]"), nullptr);
	EXPECT_EQ(specials(b), "stun:daze ");

	attack_type c = attack(with);
	c.apply_modification(kvl("[set_specials]\nmode=append\n[stun]\nid=daze\n[/stun]\n[/set_specials]"), nullptr);
	EXPECT_EQ(specials(c), "drain:leech slow:chill poison:venom firststrike: stun:daze ");
	// The mode is an instruction to the modification and must not end up among the stored
	// specials.
	EXPECT_FALSE(c.get_cfg().child("specials")->values().count("mode"));

	for(const char* mode : {"", "mode=append\n"}) {
		// This attack starts without a [specials] node, so both modes have to create one.
		attack_type d = attack("name=y");
		d.apply_modification(kvl(std::string("[set_specials]\n") + mode + "[stun]\nid=daze\n[/stun]\n[/set_specials]"),
			nullptr);
		EXPECT_EQ(specials(d), "stun:daze ") << mode;
	}

	const attack_type t = attack("[specials]\n[x]\nid= _ \"chill\"\n[/x]\n[/specials]");
	EXPECT_FALSE(t.has_special("chill")); // a translatable id never counts
	EXPECT_FALSE(attack("name=z").has_special("chill"));
}

} // namespace
