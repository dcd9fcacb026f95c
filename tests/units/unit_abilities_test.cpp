/*
 * Checks which abilities and weapon specials are in force, how their values combine into one
 * number, and how hiding units are seen. Tests put units described by config text on an
 * ability_board and ask them for lists, which listed() flattens into ids with hexes for
 * comparison. Special tests use a fight, which binds two facing weapons to one board. The last
 * group repeats some checks with the game's own unit types. Visibility answers are cached outside
 * the units, so hiding tests clear those caches after changing the board and at their end.
 */
#include "units/unit_abilities.hpp"

#include "rules/actions.hpp"
#include "scenario/terrain_filter.hpp"
#include "support/ability_board.hpp"
#include "units/attack_type.hpp"
#include "units/unit_queries.hpp"

#include <gtest/gtest.h>

#include <climits>

using korvane::test::ability_board;
using korvane::test::around;

namespace {

config node(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

std::string abilities(const std::string& inner)
{
	return "[abilities]\n" + inner + "[/abilities]\n";
}

const std::string all_round = "[affect_adjacent]\nadjacent=n,ne,se,s,sw,nw\n[/affect_adjacent]\n";

// The extra text goes inside the tag, after the keys, and may hold keys or child tags. It has to
// end with a newline, or the closing tag would run into its last line.
std::string lead(const std::string& id, int value, const std::string& extra = "")
{
	return "[leadership]\nid=" + id + "\nvalue=" + std::to_string(value) + "\n" + extra + "[/leadership]\n";
}

/** The ids of a list's entries with their hexes, 1-based. */
std::string listed(const ability_list& list)
{
	std::string res;
	for(const ability_list::entry& e : list) {
		res += (res.empty() ? "" : " ") + (*e.first)["id"].str() + "@" + std::to_string(e.second.x + 1) + ","
			   + std::to_string(e.second.y + 1);
	}
	return res;
}

// Coordinates count from 0 here and from 1 in listed(), so the centre prints as 4,4 and its
// northern neighbour as 4,3.
const map_location centre(3, 3);

} // namespace

// Abilities in force

TEST(unit_abilities, a_ring_lists_own_entries_then_neighbours_from_north_clockwise)
{
	ability_board b;
	const std::vector<map_location> adj = around(centre);
	// Only "own" is expected from the centre itself. The other two say affect_self=no, and "c" is
	// there to reach the neighbours.
	const unit& v = b.put(centre, 1,
		abilities(lead("own", 1) + lead("own2", 2, "affect_self=no\n") + lead("c", 3, "affect_self=no\n" + all_round)));
	b.put(adj[0], 1, abilities(lead("n", 10, all_round) + lead("n2", 11, all_round)));
	b.put(adj[1], 1, abilities(lead("ne", 20))); // reaches no neighbour
	b.put(adj[2], 1, abilities(lead("se", 30, all_round)));
	// The ability itself would reach the centre; being stoned is what keeps "se" out of the
	// expected list.
	b.at(adj[2]).set_state("stoned", "yes");
	b.put(adj[3], 2, abilities(lead("s", 40, all_round))); // an enemy's, not for enemies
	b.put(adj[4], 2, abilities(lead("sw", 50, "affect_enemies=yes\n" + all_round)));
	b.put(adj[5], 3, abilities(lead("nw", 60, "affect_allies=yes\n" + all_round)));
	const std::string want = "own@4,4 n@4,3 n2@4,3 sw@" + std::to_string(adj[4].x + 1) + ","
							 + std::to_string(adj[4].y + 1) + " nw@" + std::to_string(adj[5].x + 1) + ","
							 + std::to_string(adj[5].y + 1);
	EXPECT_EQ(listed(v.active_abilities("leadership", centre)), want);
	EXPECT_TRUE(v.has_active_ability("leadership", centre));
	EXPECT_FALSE(v.has_active_ability("heals", centre));

	// Two of one neighbour in document order; the centre's reaches it from the south.
	EXPECT_EQ(listed(b.at(adj[0]).active_abilities("leadership", adj[0])), "n@4,3 n2@4,3 c@4,4 nw@3,4");
	// A stoned unit keeps its own abilities and its neighbours', but gives none.
	b.at(centre).set_state("stoned", "yes");
	EXPECT_EQ(listed(v.active_abilities("leadership", centre)), want);
	EXPECT_EQ(listed(b.at(adj[0]).active_abilities("leadership", adj[0])), "n@4,3 n2@4,3 nw@3,4");
	b.at(centre).set_state("stoned", "");
	// An ally of another side does not benefit unless "affect_allies" says so; an enemy only by "affect_enemies".
	EXPECT_EQ(listed(b.at(adj[5]).active_abilities("leadership", adj[5])), "nw@3,4 sw@3,5");
}

TEST(unit_abilities, sides_an_ability_reaches)
{
	ability_board b;
	const struct
	{
		const char* kvl;
		// The first number is the side that might benefit, the second the side of the ability's
		// owner.
		int side, owner;
		bool reaches;
	} rows[] = {
		{"", 1, 1, true},
		{"affect_allies=no", 1, 1, false},
		{"", 3, 1, false},
		{"affect_allies=yes", 3, 1, true},
		{"", 2, 1, false},
		{"affect_enemies=yes", 2, 1, true},
		{"affect_allies=yes", 2, 1, false},
		// A side the list lacks counts nobody as an enemy.
		{"affect_enemies=yes", 9, 1, false},
		{"affect_allies=yes", 0, 2, true},
	};
	// The own side benefits unless affect_allies=no, another allied side only with
	// affect_allies=yes, and an enemy only with affect_enemies=yes. A side outside the list falls
	// under the ally rule.
	for(const auto& r : rows) {
		EXPECT_EQ(ability_affects_side(node(r.kvl), b.teams, r.side, r.owner), r.reaches)
			<< r.kvl << " " << r.side << "<-" << r.owner;
	}
}

TEST(unit_abilities, literal_affect_adjacent_and_parsed_filter_adjacent)
{
	ability_board b;
	const std::vector<map_location> adj = around(centre);
	const unit& v = b.put(centre, 1, "");
	// The owner lies north of v: v is asked about direction "n", literally.
	const unit& owner = b.put(adj[0], 1,
		abilities(
			lead("minus_n", 1, "[affect_adjacent]\nadjacent=-n\n[/affect_adjacent]\n")
			+ lead("plain_n", 2,
				"[affect_adjacent]\nadjacent=s\n[/affect_adjacent]\n[affect_adjacent]\nadjacent=n\n"
				"[/affect_adjacent]\n")
			+ lead("filtered", 3, "[affect_adjacent]\nadjacent=n\n[filter]\nside=2\n[/filter]\n[/affect_adjacent]\n")));
	EXPECT_EQ(listed(v.active_abilities("leadership", centre)), "plain_n@4,3");
	(void)owner;

	// "-n" in [filter_adjacent] names the southern neighbour of the owner (v itself here).
	const config needs_south =
		node("[leadership]\n[filter_adjacent]\nadjacent=-n\nside=1\n[/filter_adjacent]\n[/leadership]\n");
	// This refers into needs_south, which has to stay alive as long as it is used.
	const config& ab = *needs_south.child("leadership");
	EXPECT_TRUE(b.at(adj[0]).ability_active("leadership", ab, adj[0]));
	// Neighbours are looked up around the hex passed in, not around the unit's real position.
	EXPECT_FALSE(b.at(adj[0]).ability_active("leadership", ab, map_location(6, 6))) << "nobody south of 7,7";
	const config needs_ne = node("[a]\n[filter_adjacent]\nadjacent=ne\n[/filter_adjacent]\n[/a]\n");
	EXPECT_FALSE(v.ability_active("a", *needs_ne.child("a"), centre)) << "an empty neighbour hex disables it";
	const config empty_list = node("[a]\n[filter_adjacent]\nadjacent=\n[/filter_adjacent]\n[/a]\n");
	// An empty list names no direction, so there is nothing to fail and the ability is active.
	EXPECT_TRUE(v.ability_active("a", *empty_list.child("a"), centre));
	const config by_terrain =
		node("[a]\n[filter_adjacent_location]\nadjacent=n,ne\nterrain=Gg\n[/filter_adjacent_location]\n[/a]\n");
	// The location filter asks about the hexes and not about units, so the empty hex to the
	// north-east passes on its terrain.
	EXPECT_TRUE(v.ability_active("a", *by_terrain.child("a"), centre));
	EXPECT_FALSE(v.ability_active("a", *by_terrain.child("a"), map_location(5, 2))) << "water to the north";
	// Directions run from 0 to 5, so 6 is refused even by a tag that lists all six names.
	EXPECT_FALSE(v.ability_affects_adjacent("a", *node(all_round).child("affect_adjacent"), 6, centre));
}

TEST(unit_abilities, tooltips_go_tag_by_tag)
{
	ability_board b;
	// Tags come out sorted by name and not in document order, so heals precedes regenerate. The
	// skirmisher entry has a description but no name and produces no tooltip.
	const unit& u = b.put(centre, 1,
		abilities("[regenerate]\nname=regrow\ndescription=Regrows.\n[/regenerate]\n"
				  "[heals]\nname=heal\ndescription=Heals.\n[filter]\nside=2\n[/filter]\nname_inactive=heal?\n"
				  "description_inactive=Not now.\n[/heals]\n[skirmisher]\ndescription=unnamed\n[/skirmisher]\n"));
	EXPECT_EQ(u.ability_tooltips(), (std::vector<std::string>{"heal", "Heals.", "regrow", "Regrows."}));
	// Without a hex the filters are not tested. At a hex they are: heals wants side 2, the unit is
	// on side 1, and the inactive texts appear.
	EXPECT_EQ(u.ability_tooltips_at(centre), (std::vector<std::string>{"heal?", "Not now.", "regrow", "Regrows."}));
	EXPECT_TRUE(u.has_ability_type("heals"));
	EXPECT_FALSE(u.has_ability_type("leadership"));
	EXPECT_FALSE(u.abilities_affect_adjacent());
}

TEST(unit_abilities, highest_and_lowest)
{
	// A list keeps pointers to these configs and not copies, so they need names and must outlive
	// every list below.
	const config a = node("value=3"), b5 = node("value=5"), four = node("value=4"),
				 c2 = node("value=2\ncumulative=yes"), c3 = node("value=3\ncumulative=yes"), none = node("id=x");
	const map_location l1(1, 1), l2(2, 2), l3(3, 3);
	ability_list empty;
	// With no entries the given default comes back together with a default location.
	EXPECT_EQ(empty.highest("value", 7), std::make_pair(7, map_location()));
	ability_list two;
	two.push_back(a, l1);
	two.push_back(b5, l2);
	EXPECT_EQ(two.highest("value"), std::make_pair(5, l2));
	EXPECT_EQ(two.lowest("value"), std::make_pair(3, l1));
	ability_list mixed;
	mixed.push_back(four, l1);
	mixed.push_back(c2, l2);
	mixed.push_back(c3, l3);
	// The plain 4 is the base and the cumulative 2 and 3 are added to it. The location stays that
	// of the plain entry.
	EXPECT_EQ(mixed.highest("value"), std::make_pair(9, l1));
	ability_list missing;
	missing.push_back(none, l3);
	// An entry without the key counts with the default value but still supplies its own location.
	EXPECT_EQ(missing.highest("value", 6), std::make_pair(6, l3));
	// Cumulative entries alone add up from nothing (no starting mark leaks in).
	ability_list stacked;
	stacked.push_back(c2, l1);
	stacked.push_back(c3, l2);
	// Both directions give the sum 2 + 3 = 5, but the location differs: highest names the hex of
	// the larger part, lowest that of the smaller.
	EXPECT_EQ(stacked.highest("value"), std::make_pair(5, l2));
	EXPECT_EQ(stacked.lowest("value"), std::make_pair(5, l1));
}

// Effects

TEST(unit_abilities, effects_combine_set_add_and_multiply)
{
	const struct
	{
		const char* name;
		std::vector<std::string> nodes;
		int base;
		// Adds come before multipliers whatever their order in the list: (10 + 2 + 3) * 1.5 =
		// 22.5, cut to 22. Multipliers are kept as whole percentages cut from a float, so 0.7
		// becomes 69 and 100 gives 69. A first plain value replaces the base even when it is
		// smaller, as 4 does for 10. Of entries sharing an id or name the strongest counts.
		int composite;
		const char* order; ///< kinds and values of the effects
	} rows[] = {
		{"nothing", {}, 10, 10, ""},
		{"adds then scales", {"add=2\nid=a", "add=3\nid=b", "multiply=1.5\nid=c"}, 10, 22, "*150 +2 +3"},
		{"one id by name, the greater add", {"add=2\nname=x", "add=5\nname=x"}, 10, 15, "+5"},
		{"two halves", {"multiply=0.5\nid=x", "multiply=0.5\nid=y"}, 10, 2, "*50 *50"},
		{"truncation toward zero", {"multiply=1.5"}, -5, -7, "*150"},
		{"value", {"value=4"}, 10, 4, "=4"},
		{"cumulative value keeps the base", {"value=4\ncumulative=yes"}, 10, 10, ""},
		{"a 32-bit float", {"multiply=0.7"}, 100, 69, "*69"},
		{"1.3", {"multiply=1.3"}, 100, 129, "*129"},
		{"not a number", {"multiply=lots"}, 100, 0, "*0"},
		{"later values only raise", {"value=4", "value=3", "value=6"}, 10, 6, "=6"},
		{"backstab skipped", {"add=5\nbackstab=yes"}, 10, 10, ""},
		{"greater_than passes", {"add=1\n[filter_base_value]\ngreater_than=5\n[/filter_base_value]"}, 6, 7, "+1"},
		{"greater_than fails", {"add=1\n[filter_base_value]\ngreater_than=5\n[/filter_base_value]"}, 5, 5, ""},
		{"equals a non-number tests 0", {"add=1\n[filter_base_value]\nequals=zero\nless_than=3\n[/filter_base_value]"},
			0, 1, "+1"},
		// Wider than 32 bits: five halves (divisor 10^10) and products beyond the int range.
		{"five halves",
			{"multiply=0.5\nid=a", "multiply=0.5\nid=b", "multiply=0.5\nid=c", "multiply=0.5\nid=d",
				"multiply=0.5\nid=e"},
			100, 3, "*50 *50 *50 *50 *50"},
		{"clamped",
			{"multiply=100\nid=a", "multiply=100\nid=b", "multiply=100\nid=c", "multiply=100\nid=d",
				"multiply=100\nid=e"},
			10, INT_MAX, "*10000 *10000 *10000 *10000 *10000"},
		{"wide but fitting", {"multiply=100\nid=a", "multiply=100\nid=b", "multiply=0.25\nid=c", "multiply=0.25\nid=d"},
			1000, 625000, "*10000 *10000 *25 *25"},
		{"clamped below", {"add=-2147483648\nid=a", "add=-2147483648\nid=b"}, -5, INT_MIN, "+-2147483648 +-2147483648"},
	};
	// The wide rows guard the arithmetic in between. Five halves multiply to a divisor of 10^10
	// before 100 / 32 is cut to 3. Two factors of 100 and two of 0.25 pass through large products
	// yet end at 625000. Results outside the int range stop at its limits.
	for(const auto& r : rows) {
		SCOPED_TRACE(r.name);
		std::vector<config> nodes;
		// All configs are created before any is put in the list. Growing the vector moves its
		// elements, which would leave the list with stale pointers.
		for(const std::string& n : r.nodes) {
			nodes.push_back(node(n));
		}
		ability_list list;
		for(const config& c : nodes) {
			list.push_back(c, map_location(1, 2));
		}
		// The last argument says whether backstab entries count. It is false for the whole table,
		// so the row with backstab keeps its base of 10.
		const ability_effect e(list, r.base, false);
		EXPECT_EQ(e.composite_value, r.composite);
		std::string order;
		for(const effect_entry& x : e.effects) {
			const char* sign = x.kind == effect_kind::set ? "=" : x.kind == effect_kind::add ? "+" : "*";
			order += (order.empty() ? "" : " ") + std::string(sign) + std::to_string(x.value);
			// An effect carries the hex of the ability it came from, so its source can be told
			// afterwards.
			EXPECT_EQ(x.loc, map_location(1, 2));
		}
		EXPECT_EQ(order, r.order);
	}
	const config stab = node("multiply=2\nbackstab=yes");
	ability_list list;
	list.push_back(stab, map_location());
	EXPECT_EQ(ability_effect(list, 7, true).composite_value, 14);
	// The effect points at the very config that was put in the list, not at a copy.
	EXPECT_EQ(ability_effect(list, 7, true).effects.front().node, &stab);
}

// Weapon specials

namespace {

// Two weapons facing each other: a for the attacking unit of side 1, d for the defending unit of
// side 2 on the next hex south. Both are bound to addresses inside this object, so a fight must be
// used where it was built; a copy's weapons would still refer to the first one.
struct fight
{
	ability_board b;
	const map_location a_at{2, 2}, d_at{2, 3};
	attack_type a, d;

	fight(const std::string& a_specials, const std::string& d_specials)
		: a(node("name=axe\nrange=melee\ntype=blade\n[specials]\n" + a_specials + "[/specials]\n"))
		, d(node("name=bow\nrange=ranged\ntype=pierce\n[specials]\n" + d_specials + "[/specials]\n"))
	{
		b.put(a_at, 1, "");
		b.put(d_at, 2, "");
		bind(true, true);
	}
	// The flags decide whether a weapon knows the one it faces. The opposing unit stays on its hex
	// either way, which lets a test separate unit filters from weapon filters.
	void bind(bool a_has_other, bool d_has_other)
	{
		// Both calls pass the attacker's hex first and the defender's second. The role is told by
		// the flag alone: true for a, false for d.
		a.set_combat_context(a_at, d_at, nullptr, &b.units, b.map.get(), b.status.get(), &b.teams, true,
			a_has_other ? &d : nullptr);
		d.set_combat_context(a_at, d_at, nullptr, &b.units, b.map.get(), b.status.get(), &b.teams, false,
			d_has_other ? &a : nullptr);
	}
};

std::string special(const std::string& keys)
{
	return "[damage]\nid=s\n" + keys + "\n[/damage]\n";
}

} // namespace

TEST(unit_abilities, specials_by_apply_to_active_on_and_role)
{
	const struct
	{
		const char* keys;
		bool on_attacker; ///< whose weapon holds the special
		// Whether the holder's own weapon, and whether the weapon facing it, finds the special in
		// force.
		bool for_owner, for_opponent;
	} rows[] = {
		{"", true, true, false},
		{"apply_to=self", true, true, false},
		{"apply_to=opponent", true, false, true},
		{"apply_to=both", true, true, true},
		{"apply_to=attacker", true, true, false},
		{"apply_to=defender", true, false, true},
		{"apply_to=attacker", false, false, true},
		{"apply_to=defender", false, true, false},
		{"apply_to=bogus", true, false, false},
		{"active_on=offense", true, true, false},
		{"active_on=offense", false, false, false},
		{"active_on=defense", false, true, false},
		{"active_on=defense\napply_to=both", true, false, false},
		{"active_on=offense\napply_to=both", true, true, true},
		{"active_on=bogus", true, false, false},
	};
	// Self and opponent are seen from the holder, attacker and defender from the fight, so
	// apply_to=attacker on the defender's weapon serves the opponent. active_on tests the holder's
	// role and comes on top: defense with apply_to=both does nothing on an attacker's weapon. An
	// unknown word in either key matches nobody.
	for(const auto& r : rows) {
		SCOPED_TRACE(std::string(r.keys) + (r.on_attacker ? " on the attacker" : " on the defender"));
		fight f(r.on_attacker ? special(r.keys) : "", r.on_attacker ? "" : special(r.keys));
		const attack_type& owner = r.on_attacker ? f.a : f.d;
		const attack_type& opponent = r.on_attacker ? f.d : f.a;
		EXPECT_EQ(owner.get_specials("damage").size(), r.for_owner ? 1u : 0u);
		EXPECT_EQ(opponent.get_specials("damage").size(), r.for_opponent ? 1u : 0u);
		EXPECT_EQ(owner.get_special_bool("damage"), r.for_owner);
		EXPECT_EQ(opponent.get_special_bool("damage"), r.for_opponent);
		// The simple check asks whether the weapon carries the special at all, so it holds even
		// for rows where apply_to or active_on rules it out.
		EXPECT_TRUE(owner.get_special_bool("damage", true));
		EXPECT_FALSE(opponent.get_special_bool("damage", true)) << "the simple check never looks across";
	}
}

TEST(unit_abilities, specials_list_own_then_the_opponents_with_their_hexes)
{
	fight f(special("apply_to=both") + "[damage]\nid=t\nadd=1\n[/damage]\n",
		"[damage]\nid=u\napply_to=opponent\n[/damage]\n");
	EXPECT_EQ(listed(f.a.get_specials("damage")), "s@3,3 t@3,3 u@3,4");
	// The defender gets the attacker's "s", meant for both. "t" stays with its owner, and its own
	// "u" is meant for the opponent.
	EXPECT_EQ(listed(f.d.get_specials("damage")), "s@3,3");
	attack_type copy = f.a;
	EXPECT_EQ(listed(copy.get_specials("damage")), "s@3,3 t@3,3 u@3,4") << "a copy stays bound";
	EXPECT_EQ(attack_type(node("name=x")).get_specials("damage").size(), 0u) << "unbound: nothing in force";
}

TEST(unit_abilities, filter_opponent_with_and_without_a_weapon_to_face)
{
	const std::string plain = special("[filter_opponent]\nside=2\n[/filter_opponent]");
	const std::string weapon =
		special("[filter_opponent]\nside=2\n[filter_weapon]\nrange=ranged\n[/filter_weapon]\n[/filter_opponent]");
	const std::string wrong_side = special("[filter_opponent]\nside=1\n[/filter_opponent]");
	const std::string self = special("[filter_self]\n[filter_weapon]\nname=axe\n[/filter_weapon]\n[/filter_self]");
	const std::string defender = special("[filter_defender]\nside=2\n[filter_weapon]\nname=bow\n[/filter_weapon]\n"
										 "[/filter_defender]");
	const struct
	{
		// A reference is enough because the strings above outlive the table.
		const std::string& s;
		bool facing, alone;
	} rows[] = {{plain, true, true}, {weapon, true, false}, {wrong_side, false, false}, {self, true, true},
		{defender, true, false}};
	// A unit filter works without a weapon to face, since the unit is found on its hex. A
	// [filter_weapon] about the opponent then has nothing to test and fails, while one about the
	// own weapon still passes. For the attacker's weapon [filter_defender] describes the opponent,
	// so it behaves like the second case.
	for(const auto& r : rows) {
		SCOPED_TRACE(r.s);
		fight f(r.s, "");
		EXPECT_EQ(f.a.get_special_bool("damage"), r.facing);
		f.bind(false, false);
		EXPECT_EQ(f.a.get_special_bool("damage"), r.alone);
	}
	// The weapon filter of a special does not test "special" itself.
	fight g(special("[filter_self]\n[filter_weapon]\nspecial=poison\n[/filter_weapon]\n[/filter_self]"), "");
	EXPECT_TRUE(g.a.get_special_bool("damage"));
	// A neighbour of the self unit, as for abilities.
	fight h(special("[filter_adjacent]\nadjacent=n\nside=3\n[/filter_adjacent]"), "");
	EXPECT_FALSE(h.a.get_special_bool("damage"));
	// The weapon is bound to the board itself, so a unit added afterwards counts without binding
	// again.
	h.b.put(h.a_at.get_direction(map_location::north), 3, "");
	EXPECT_TRUE(h.a.get_special_bool("damage"));
}

TEST(unit_abilities, names_skip_active_on_and_tooltips_apply_it)
{
	const std::string specials = "[slow]\nname=slows\ndescription=Slows.\nname_inactive=slows?\n"
								 "description_inactive=Not now.\nactive_on=offense\n[/slow]\n"
								 "[drains]\nname=drains\ndescription=Drains.\n[/drains]\n"
								 "[berserk]\nname_inactive=frenzy\n[filter_self]\nside=7\n[/filter_self]\n[/berserk]\n";
	// The specials sit on the defender's weapon, so active_on=offense is not met for slow, while
	// berserk fails its own filter for side 7.
	fight f("", specials);
	// The name list tests filters but not active_on: berserk shows its inactive name and slow its
	// normal one.
	EXPECT_EQ(f.d.weapon_specials(), "frenzy,drains,slows");
	// Tooltips do apply active_on, so slow switches to its inactive texts. A missing description
	// leaves an empty string, which keeps the list in pairs.
	EXPECT_EQ(f.d.special_tooltips(),
		(std::vector<std::string>{"frenzy", "", "drains", "Drains.", "slows?", "Not now."}));
	// With true no condition is tested and the normal names are used. Berserk has only an inactive
	// name and drops out.
	EXPECT_EQ(f.d.special_tooltips(true), (std::vector<std::string>{"drains", "Drains.", "slows", "Slows."}));
	EXPECT_EQ(f.d.weapon_specials(true), "drains,slows");
	EXPECT_FALSE(f.d.get_special_bool("slow"));
	EXPECT_TRUE(f.d.get_special_bool("slow", true));
	// Bound from the unit: its game context, no weapon to face.
	attack_type lone = f.d;
	// The copy is bound anew and f.d keeps its context. The last argument makes it the attacking
	// weapon, so active_on=offense is now met.
	lone.set_combat_context_from_unit(f.d_at, map_location(), f.b.at(f.d_at), true);
	EXPECT_TRUE(lone.get_special_bool("slow"));
	EXPECT_EQ(lone.other_attack(), nullptr);
}

// The game's own units

TEST(unit_abilities, data_leadership_by_level)
{
	ability_board b;
	const std::vector<map_location> adj = around(centre);
	const unit& bastion = b.put_type(centre, 1, "Vell Bastion"); // level 3
	const struct
	{
		const char* type;
		int side;
		int bonus; ///< 0: none reaches it
	} rows[] = {{"Vell Drover", 1, 75}, {"Vell Spearhand", 1, 50}, {"Vell Pikewarden", 1, 25}, {"Vell Bastion", 1, 0},
		{"Ysk Husk", 2, 0}, {"Vell Outrider", 3, 0}};
	// Each row takes one of the six hexes and its unit stays on the board. The second Bastion
	// follows the three rows that expect a bonus, so the centre is the one Bastion there when they
	// are asked. The last two rows fail on their side: one is an enemy, the other an ally of
	// another side.
	for(std::size_t i = 0; i < 6; ++i) {
		SCOPED_TRACE(rows[i].type);
		const unit& u = b.put_type(adj[i], rows[i].side, rows[i].type);
		const ability_list list = u.active_abilities("leadership", adj[i]);
		if(rows[i].bonus == 0) {
			EXPECT_TRUE(list.empty());
		} else {
			EXPECT_EQ(list.highest("value"), std::make_pair(rows[i].bonus, centre));
		}
	}
	EXPECT_FALSE(bastion.has_active_ability("leadership", centre)) << "not its own";
}

TEST(unit_abilities, data_resistance_ability_as_attacker_and_defender)
{
	ability_board b;
	const unit& pw = b.put_type(centre, 1, "Vell Pikewarden");
	// Plated: blade 70 (30 resisted), pierce 80, impact 90. Brace adds 20 while defending, to 50 at most.
	EXPECT_EQ(pw.resistance_against("blade", true, centre), 70);
	// Results are the percentage of damage that comes through. Blade resists 30 + 20 = 50, just at
	// the limit, and 50 remains. Pierce resists 20 + 20 = 40 and lets 60 through. Impact stays at
	// 90, so the ability does not cover it.
	EXPECT_EQ(pw.resistance_against("blade", false, centre), 50);
	EXPECT_EQ(pw.resistance_against("pierce", false, centre), 60);
	EXPECT_EQ(pw.resistance_against("impact", false, centre), 90);
	// One plain [resistance] without "max_value" caps at 0 resisted.
	const unit& p = b.put(map_location(6, 6), 1, abilities("[resistance]\nadd=30\n[/resistance]\n"));
	EXPECT_EQ(p.resistance_against("blade", false, map_location(6, 6)), 100);
	const unit& q = b.put(map_location(6, 4), 1,
		abilities("[resistance]\nadd=30\nmax_value=100\napply_to=blade,fire\n[/resistance]\n"));
	// A max_value of 100 leaves room for the full 30, so 100 falls to 70. With no active_on the
	// ability also works for an attacker.
	EXPECT_EQ(q.resistance_against("fire", true, map_location(6, 4)), 70);
	EXPECT_EQ(q.resistance_against("ire", true, map_location(6, 4)), 100) << "a part of a listed type is not it";
}

TEST(unit_abilities, data_hiding_unit_is_seen_only_by_an_adjacent_visible_enemy)
{
	ability_board b;
	const map_location forest(1, 5), beside(2, 5), far(6, 6);
	ASSERT_TRUE(hexes_adjacent(forest, beside));
	b.put_type(forest, 1, "Vell Slinger"); // thicket: hides in forest
	b.at(forest).new_turn();
	const unit& s = b.at(forest);
	EXPECT_TRUE(s.invisible_at(forest, b.units, b.teams, true));
	EXPECT_FALSE(s.invisible_at(far, b.units, b.teams, true)) << "on grass it does not hide";
	b.put_type(beside, 2, "Ysk Husk");
	// The answer "hidden" was cached before the Husk arrived. Without clearing it the next check
	// would still see the old one.
	unit::clear_visibility_caches();
	EXPECT_FALSE(s.invisible_at(forest, b.units, b.teams, true));
	// Without seeing all: the enemy stands in the slinger's own side's fog, so it reveals nothing.
	EXPECT_TRUE(s.invisible_at(forest, b.units, b.teams, false));
	b.teams[0].clear_fog(beside);
	// The caches are not cleared after the fog is lifted, so this answer has to follow the fog by
	// itself.
	EXPECT_FALSE(s.invisible_at(forest, b.units, b.teams, false));
	// Side 2 sees it only while its Husk stands beside it.
	EXPECT_NE(find_visible_unit(b.units, forest, *b.map, b.teams, 2), b.units.end());
	b.units.erase(beside);
	unit::clear_visibility_caches();
	EXPECT_EQ(find_visible_unit(b.units, forest, *b.map, b.teams, 2), b.units.end());
	// The caches are static and outlive this board, so they are emptied before another test builds
	// its own.
	unit::clear_visibility_caches();
}

TEST(unit_abilities, hiding_filters_that_ask_about_hiding_again_end)
{
	ability_board b;
	const map_location one(3, 3), two(3, 4);
	// Each hides while its neighbour is seen by side 2: the neighbour's answer asks the first again.
	const std::string hides = abilities("[hides]\n[filter]\n[filter_vision]\nviewing_side=2\n[/filter_vision]\n"
										"[filter_adjacent]\n[filter_vision]\nviewing_side=2\n[/filter_vision]\n"
										"[/filter_adjacent]\n[/filter]\n[/hides]\n");
	b.put(one, 1, hides);
	b.put(two, 1, hides);
	b.at(one).new_turn();
	b.at(two).new_turn();
	// Asking about the first unit tests its vision filter and then the neighbour's, and the
	// neighbour's filter asks about the first again. That inner question is answered "not hidden",
	// which ends the circle and lets both filters match.
	const bool first = b.at(one).invisible_at(one, b.units, b.teams, true);
	EXPECT_TRUE(first) << "inside its own question the unit is not hidden, so both count as seen";
	EXPECT_EQ(b.at(one).invisible_at(one, b.units, b.teams, false), first);
	// The circle has to end by that rule and not because the budget for nested filters ran out.
	EXPECT_FALSE(filter_budget_scope::exhausted());
	unit::clear_visibility_caches();
}
