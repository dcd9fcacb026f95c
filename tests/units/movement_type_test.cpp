/*
 * Checks which movement cost, defense and resistance a movement type reports for a terrain or an
 * attack, and whether the answer comes from its own tables, its parent's or a default. Most
 * terrain questions go to one shared map, whose alias terrains combine the values of Aa and Bb, so
 * a test mainly varies those two values. A movement type remembers its answers, so the order of
 * questions matters and some tests build a new object to start with nothing remembered. The last
 * test drives the cache container directly.
 */
#include "units/movement_type.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "units/attack_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace t = t_translation;

namespace {

config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

/**
 * Two base terrains A (id "aa") and B ("bb"), a third C ("cc") nobody gives a
 * value for, and alias terrains for every way of combining them.
 */
std::string terrain_text()
{
	std::string s = R"(
[terrain]
    id=aa
    string=Aa
[/terrain]
[terrain]
    id=bb
    string=Bb
[/terrain]
[terrain]
    id=cc
    string=Cc
[/terrain]
[terrain]
    id=void
    string=_s
[/terrain]
[terrain]
    id=a_b
    string=Xab
    aliasof=Aa,Bb
[/terrain]
[terrain]
    id=worst_a_b
    string=Xwab
    aliasof="-,Aa,Bb"
[/terrain]
[terrain]
    id=a_worst_b
    string=Xawb
    aliasof="Aa,-,Bb"
[/terrain]
[terrain]
    id=worst_a_best_b
    string=Xwb
    aliasof="-,Aa,+,Bb"
[/terrain]
[terrain]
    id=plus_only
    string=Xp
    aliasof="+"
[/terrain]
[terrain]
    id=minus_only
    string=Xm
    aliasof="-"
[/terrain]
[terrain]
    id=split
    string=Xs
    mvt_alias=Aa
    def_alias=Bb
[/terrain]
)";
	// A chain of 102 aliases, each standing for the next, ending on A.
	for(int i = 0; i <= 101; ++i) {
		// The number in the code is 100 above the one in the id: q0 is Q100 and q101 is Q201. The
		// tests below ask by code while their comments speak of ids.
		const std::string code = "Q" + std::to_string(100 + i);
		s += "[terrain]\n id=q" + std::to_string(i) + "\n string=" + code + "\n";
		s += i < 101 ? " aliasof=Q" + std::to_string(101 + i) + "\n" : " aliasof=Aa\n";
		s += "[/terrain]\n";
	}
	return s;
}

const gamemap& test_map()
{
	// Both objects are built on the first call and shared by the tests after that. The terrain
	// config comes first because the map is built from it, and being static it lives as long as
	// the map.
	static const config terrain = kvl(terrain_text());
	static const gamemap m(terrain, "border_size=1\nusage=map\n\nAa, Bb\nAa, Bb\n");
	return m;
}

t::terrain_code code(const char* text)
{
	return t::read_terrain_code(text);
}

/** A [movetype] parent and a unit type's own movement type over it. */
struct family
{
	// Members are initialised in declaration order, so the two configs have to stand before the
	// movement types built from them.
	family(const std::string& parent_text, const std::string& own_text)
		: parent_cfg(kvl(parent_text)), own_cfg(kvl(own_text)), parent(parent_cfg), own(own_cfg)
	{
		// The link is the address of a sibling member, so it holds only while this family stays
		// where it was built.
		own.set_parent(&parent);
	}
	config parent_cfg;
	config own_cfg;
	movement_type parent;
	movement_type own;
};

TEST(movement_type, costs_and_defense_fall_back_to_the_parent)
{
	// Zero, a negative number and text without a leading number count as no value, so the parent's
	// 2 and 40 answer. Leading blanks and trailing words are tolerated: " 4 hexes" reads as 4.
	struct row
	{
		const char* own_cost;
		const char* own_defense;
		int cost;
		int defense;
	} rows[] = {
		{nullptr, nullptr, 2, 40},
		{"3", "30", 3, 30},
		{"0", "0", 2, 40},
		{"-1", "-1", 2, 40},
		{"many", "many", 2, 40},
		{"\" 4 hexes\"", "\" 4 hexes\"", 4, 4},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.own_cost != nullptr ? r.own_cost : "(none)");
		std::string own;
		// The first row leaves the config empty, which tests a missing table rather than a bad
		// value in one.
		if(r.own_cost != nullptr) {
			own = std::string("[movement_costs]\naa=") + r.own_cost
				  + "\n[/movement_costs]\n[defense]\naa=" + r.own_defense + "\n[/defense]\n";
		}
		family f("[movement_costs]\naa=2\n[/movement_costs]\n[defense]\naa=40\n[/defense]\n", own);
		EXPECT_EQ(f.own.movement_cost(test_map(), code("Aa")), r.cost);
		EXPECT_EQ(f.own.defense_modifier(test_map(), code("Aa")), r.defense);
	}

	// Neither config has a value for cc, so these are the defaults at the end of the search:
	// unreachable for movement and 50 for defense. The orphan below shows the same without any
	// parent.
	family f("[movement_costs]\naa=2\n[/movement_costs]\n", "");
	EXPECT_EQ(f.own.movement_cost(test_map(), code("Cc")), movement_type::UNREACHABLE);
	EXPECT_EQ(f.own.defense_modifier(test_map(), code("Cc")), 50);
	const movement_type orphan(kvl(""));
	EXPECT_EQ(orphan.movement_cost(test_map(), code("Aa")), movement_type::UNREACHABLE);
	EXPECT_EQ(orphan.defense_modifier(test_map(), code("Aa")), 50);
}

TEST(movement_type, alias_lists_with_markers)
{
	// A list starts in best mode at the worst possible value, or at 0 when it opens with "-". Xwb
	// with 2 and 3: the worst of 0 and 2 is 2, then "+" switches and the best of 2 and 3 stays 2.
	// With 2 and 1 the last step gives 1. Lists of a lone marker return the starting value itself.
	struct row
	{
		const char* terrain;
		int a, b;
		int cost;
	} rows[] = {
		{"Xab", 1, 3, 1}, {"Xwab", 1, 3, 3}, {"Xawb", 1, 3, 3}, {"Xwb", 2, 3, 2}, {"Xwb", 2, 1, 1},
		{"Xp", 1, 1, movement_type::UNREACHABLE}, {"Xm", 1, 1, 0},
		{"Gg^Qq", 1, 1, movement_type::UNREACHABLE}, // undeclared: the void terrain's id, which has no value
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.terrain) + " " + std::to_string(r.a) + "/" + std::to_string(r.b));
		const config cfg = kvl("[movement_costs]\naa=" + std::to_string(r.a) + "\nbb=" + std::to_string(r.b)
							   + "\n[/movement_costs]\n[defense]\naa=" + std::to_string(r.a * 10)
							   + "\nbb=" + std::to_string(r.b * 10) + "\n[/defense]\n");
		const movement_type mt(cfg);
		EXPECT_EQ(mt.movement_cost(test_map(), code(r.terrain)), r.cost);
		// Defense values are ten times the costs, so one expected number serves both. A best list
		// without members ends at 100, the defense counterpart of unreachable.
		const int defense = r.cost == movement_type::UNREACHABLE ? 100 : r.cost * 10;
		if(std::string(r.terrain) != "Gg^Qq") {
			EXPECT_EQ(mt.defense_modifier(test_map(), code(r.terrain)), defense);
		} else {
			// An undeclared terrain is not an empty alias list, so it gets the plain default of 50
			// and not 100.
			EXPECT_EQ(mt.defense_modifier(test_map(), code(r.terrain)), 50);
		}
	}

	// Movement and defense follow their own lists.
	const movement_type mt(
		kvl("[movement_costs]\naa=1\nbb=3\n[/movement_costs]\n[defense]\naa=20\nbb=60\n[/defense]\n"));
	EXPECT_EQ(mt.movement_cost(test_map(), code("Xs")), 1);
	EXPECT_EQ(mt.defense_modifier(test_map(), code("Xs")), 60);
}

TEST(movement_type, alias_members_fall_back_to_the_parent_one_by_one)
{
	family f("[movement_costs]\naa=1\nbb=4\n[/movement_costs]\n", "[movement_costs]\nbb=2\n[/movement_costs]\n");
	EXPECT_EQ(f.own.movement_cost(test_map(), code("Xwab")), 2); // worst of parent's 1 and own 2
	EXPECT_EQ(f.parent.movement_cost(test_map(), code("Xwab")), 4);
}

TEST(movement_type, nesting_is_cut_at_level_100_and_the_cut_is_not_cached)
{
	// At level 100 the search gives up with the worst value. The aliases q99 down to q0 store that
	// answer on the way back, but q100, where the cut fell, stores nothing and can still be
	// resolved when asked directly.
	const movement_type mt(kvl("[movement_costs]\naa=1\n[/movement_costs]\n[defense]\naa=30\n[/defense]\n"));
	// q0 is resolved at level 0, so q100 is met at level 100.
	EXPECT_EQ(mt.movement_cost(test_map(), code("Q100")), movement_type::UNREACHABLE);
	EXPECT_EQ(mt.movement_cost(test_map(), code("Q199")), movement_type::UNREACHABLE); // cached on the way back
	EXPECT_EQ(mt.movement_cost(test_map(), code("Q200")), 1);                          // asked afresh
	EXPECT_EQ(mt.defense_modifier(test_map(), code("Q100")), 100);
	EXPECT_EQ(mt.defense_modifier(test_map(), code("Q200")), 30);

	// From q2 the last alias is met at level 99 and resolved; from q1 it is cut.
	const movement_type fresh(kvl("[movement_costs]\naa=1\n[/movement_costs]\n"));
	EXPECT_EQ(fresh.movement_cost(test_map(), code("Q102")), 1);
	EXPECT_EQ(fresh.movement_cost(test_map(), code("Q101")), 1); // its member q2 answers from the cache
	const movement_type again(kvl("[movement_costs]\naa=1\n[/movement_costs]\n"));
	// The same question as above gets another answer because q2 was not asked first: with nothing
	// cached, the search from q1 reaches q101 at level 100.
	EXPECT_EQ(again.movement_cost(test_map(), code("Q101")), movement_type::UNREACHABLE);
}

TEST(movement_type, answers_are_cached_per_code_whatever_the_map)
{
	const movement_type mt(kvl("[movement_costs]\naa=2\n[/movement_costs]\n"));
	EXPECT_EQ(mt.movement_cost(test_map(), code("Aa")), 2);
	// Another map where Aa is an alias of Bb (cost: unreachable) still gets the first answer.
	const config other =
		kvl("[terrain]\nid=bb\nstring=Aa\naliasof=Bb\n[/terrain]\n[terrain]\nid=bb\nstring=Bb\n[/terrain]\n");
	const gamemap m(other, "border_size=1\nusage=map\n\nAa, Bb\nAa, Bb\n");
	EXPECT_EQ(mt.movement_cost(m, code("Aa")), 2);
	// A new object has nothing remembered and follows the alias to bb, which has no cost. This
	// shows that the 2 above came from the cache and not from the second map.
	EXPECT_EQ(movement_type(kvl("[movement_costs]\naa=2\n[/movement_costs]\n")).movement_cost(m, code("Aa")),
		movement_type::UNREACHABLE);
}

TEST(movement_type, resistance_and_damage_table)
{
	const attack_type blade(kvl("type=blade"));
	const attack_type fire(kvl("type=fire"));
	const attack_type frost(kvl("type=frost"));
	// Resistance looks in the own table, then the parent's, then takes 100. Unlike costs and
	// defense, zero and negative numbers are real values here and do not fall through to the
	// parent.
	family f("[resistance]\nblade=100\nfire=100\n[/resistance]\n",
		"[resistance]\nblade=80\nfrost=-20\n[/resistance]\n");
	EXPECT_EQ(f.own.resistance_against(blade), 80);
	EXPECT_EQ(f.own.resistance_against(fire), 100);
	EXPECT_EQ(f.own.resistance_against(frost), -20);
	EXPECT_EQ(f.own.resistance_against(attack_type(kvl("type=acid"))), 100);
	family zero("", "[resistance]\nblade=0\n[/resistance]\n");
	EXPECT_EQ(zero.own.resistance_against(blade), 0);

	const utils::string_map table = f.own.damage_table();
	// The table is the union of both levels with the own value winning: blade from both, fire from
	// the parent, frost from the child.
	ASSERT_EQ(table.size(), 3u);
	EXPECT_EQ(table.at("blade").str(), "80");
	EXPECT_EQ(table.at("fire").str(), "100");
	EXPECT_EQ(table.at("frost").str(), "-20");
}

TEST(movement_type, name_and_flying)
{
	family f("name=marchers\nflies=yes\n", "name=Scout\n");
	EXPECT_EQ(f.own.name().str(), "Scout");
	EXPECT_TRUE(f.own.is_flying());
	// An own "flies=no" overrides the parent's yes, so the key's presence decides and not its
	// truth.
	family g("name=marchers\nflies=yes\n", "flies=no\n");
	EXPECT_EQ(g.own.name().str(), "marchers");
	EXPECT_FALSE(g.own.is_flying());
	const movement_type nameless(kvl("flies=no"));
	EXPECT_EQ(nameless.name().str(), "");
	EXPECT_FALSE(movement_type().is_flying());
	// Only the movement keys are kept.
	const movement_type mt(
		kvl("name=x\nhitpoints=30\n[attack]\n[/attack]\n[defense]\naa=1\n[/defense]\n[defense]\naa=2\n[/defense]\n"));
	// The one value left is the name; hitpoints and [attack] are dropped. Of the two [defense]
	// tags the first is kept, hence the 1 below.
	EXPECT_EQ(mt.get_cfg().values().size(), 1u);
	EXPECT_EQ(mt.get_cfg().child_count(), 1u);
	EXPECT_EQ(mt.defense_modifier(test_map(), code("Aa")), 1);
}

} // namespace

namespace {

TEST(terrain_value_cache, finds_every_code_it_was_given_and_no_other)
{
	terrain_value_cache cache;
	std::vector<t::terrain_code> codes;
	// Forty bases with three overlays each make 120 codes. Codes that share a base differ in the
	// overlay alone, so a lookup has to compare both layers.
	for(t::t_layer b = 0; b < 40; ++b) {
		for(t::t_layer o : {t::EMPTY_LAYER, t::t_layer(0), t::t_layer(7)}) {
			codes.emplace_back(0x41000000 + b * 0x10001, o);
		}
	}
	for(std::size_t i = 0; i < codes.size(); ++i) {
		cache.insert(codes[i], static_cast<int>(i));
		cache.insert(codes[i], -1); // the first value stays
	}
	// A refused second insert must not be counted, so the size is 120 and not 240.
	EXPECT_EQ(cache.size(), codes.size());
	for(std::size_t i = 0; i < codes.size(); ++i) {
		const int* v = cache.find(codes[i]);
		ASSERT_NE(v, nullptr) << i;
		EXPECT_EQ(*v, static_cast<int>(i));
	}
	// The base was stored with three other overlays, so a match on the base alone would wrongly
	// find something.
	EXPECT_EQ(cache.find(t::terrain_code(0x41000000, 1)), nullptr);
	EXPECT_EQ(terrain_value_cache().find(t::GRASS_CODE), nullptr);
}

} // namespace
