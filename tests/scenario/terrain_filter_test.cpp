/*
 * Compares the two ways of asking a terrain_filter: match, which answers for one hex, and
 * get_locations, which collects the matching hexes. by_match and by_set turn both answers into
 * sets, so the tests can state where they agree and where they differ. The remaining tests cover
 * radius and loop limits, time of day, village owners, the moment variables are read, and the
 * budget for nested filters. Filter text counts hexes from 1 and the expected sets from 0.
 */
#include "scenario/terrain_filter.hpp"

#include "support/filter_fixture.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

using korvane::test::captured_log;
using korvane::test::filter_scenario;

namespace {

config node(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

// Asks match about each hex of the board and of a border one hex wide around it, since match also
// answers off the board. With flat set, the light of units is left out of the time of day.
std::set<map_location> by_match(const filter_scenario& s, const config& f, bool flat = false)
{
	const terrain_filter tf(variable_config(&f), *s.map, *s.status, s.units, flat);
	std::set<map_location> res;
	for(int x = -1; x <= s.map->width(); ++x) {
		for(int y = -1; y <= s.map->height(); ++y) {
			if(tf.match(map_location(x, y))) {
				res.insert(map_location(x, y));
			}
		}
	}
	return res;
}

std::set<map_location> by_set(const filter_scenario& s, const config& f)
{
	const terrain_filter tf(variable_config(&f), *s.map, *s.status, s.units);
	std::set<map_location> res;
	tf.get_locations(res);
	return res;
}

// Drops the border hexes that by_match adds, so that its result can be compared with by_set. erase
// returns the next iterator, which keeps the loop valid after a removal.
std::set<map_location> on_board(const filter_scenario& s, std::set<map_location> l)
{
	for(auto it = l.begin(); it != l.end();) {
		it = s.map->on_board(*it) ? std::next(it) : l.erase(it);
	}
	return l;
}

} // namespace

TEST(terrain_filter, match_agrees_with_get_locations_on_the_board)
{
	filter_scenario s;
	const char* filters[] = {
		"",
		"terrain=Hh",
		"terrain=",
		"terrain=G*",
		"x,y=2-4,2-3",
		"find_in=spots",
		"find_in=spots[1]",
		"find_in=nowhere",
		"[filter]\nside=2\n[/filter]",
		"[filter]\n[/filter]",
		"[filter_adjacent_location]\nterrain=Ww\n[/filter_adjacent_location]",
		"[filter_adjacent_location]\nterrain=Ww\ncount=0\n[/filter_adjacent_location]",
		"[filter_adjacent_location]\nterrain=Ww\nadjacent=n,n\ncount=2\n[/filter_adjacent_location]",
		"[filter_adjacent_location]\ncount=\n[/filter_adjacent_location]",
		"[filter_adjacent_location]\nadjacent=\n[/filter_adjacent_location]",
		"owner_side=1",
		"owner_side=0\nterrain=Gg^Vh",
		"terrain=Hh\n[or]\nterrain=Ww\n[/or]",
		"[not]\nterrain=G*\n[/not]",
		"terrain=Gg\n[and]\nx=1-3\n[/and]\n[not]\ny=2\n[/not]",
		"x,y=3,3\n[or]\nterrain=Ww\n[/or]",
		"[filter]\nside=1\n[filter_location]\nterrain=Gg\n[/filter_location]\n[/filter]",
	};
	for(const char* text : filters) {
		const config f = node(text);
		// Only hexes on the board are compared, because an empty filter or a [not] also matches
		// border hexes.
		EXPECT_EQ(on_board(s, by_match(s, f)), by_set(s, f)) << text;
	}
	// The three documented differences: recall, off-board coordinates, the radius's direction.
	const config recall = node("x,y=recall,recall");
	// The border alone matches. On the 8 by 6 board that is 2 * (8 + 6) + 4 = 32 hexes, the 4
	// being the corners, while get_locations returns the single hex -1,-1.
	EXPECT_EQ(by_match(s, recall).size(), static_cast<std::size_t>(2 * (s.map->width() + s.map->height()) + 4));
	EXPECT_EQ(by_set(s, recall), std::set<map_location>{map_location(-1, -1)});
	const config off = node("x,y=20,20");
	EXPECT_EQ(by_set(s, off), std::set<map_location>{map_location(19, 19)});
	EXPECT_TRUE(by_match(s, off).empty());
}

TEST(terrain_filter, radius_from_both_ends)
{
	filter_scenario s;
	const config plain = node("x,y=3,3\nradius=1");
	// The centre and its six neighbours.
	EXPECT_EQ(by_set(s, plain).size(), 7u);
	EXPECT_EQ(by_match(s, plain).size(), 7u);
	const config corner = node("x,y=1,1\nradius=1");
	// The corner has only two neighbours on the board, so 1 + 2 = 3; match counts the other four
	// as well.
	EXPECT_EQ(by_set(s, corner).size(), 3u) << "on the board only";
	EXPECT_EQ(by_match(s, corner).size(), 7u) << "match answers off the board too";

	// x=0 accepts no hex around 3,3, so the radius cannot spread. The centre stays, as it is not
	// tested by filter_radius here.
	const config none = node("x,y=3,3\nradius=1\n[filter_radius]\nx=0\n[/filter_radius]");
	EXPECT_EQ(by_set(s, none), std::set<map_location>{map_location(2, 2)});
	EXPECT_EQ(by_match(s, none), std::set<map_location>{map_location(2, 2)});

	// Only Hh at 3,1 may be entered: from the Hh end, get_locations reaches nothing new
	// (every neighbour is grass); match from a grass hex steps onto the Hh centre only
	// when the centre itself is accepted.
	const config hills = node("terrain=Gg^Vh\nx=1\ny=2\nradius=1\n[filter_radius]\nterrain=Gg^Vh,Hh\n[/filter_radius]");
	EXPECT_EQ(by_set(s, hills), std::set<map_location>{map_location(0, 1)});
	// get_locations walks outward from Hh and tests the grass it enters, which passes. match walks
	// from the asked hex towards Hh and tests Hh itself, which fails. Hence 11 hexes against 2.
	const config from_grass = node("terrain=Hh\nradius=1\n[filter_radius]\nterrain=Gg\n[/filter_radius]");
	EXPECT_EQ(by_set(s, from_grass).size(), 11u);
	EXPECT_EQ(on_board(s, by_match(s, from_grass)).size(), 2u) << "the Hh centre is not accepted by the radius";
}

TEST(terrain_filter, limits_are_logged_and_applied)
{
	filter_scenario s;
	// -1 is reported as too large, just like 70000. In both cases the centre still matches after
	// the radius is cut down.
	for(const char* r : {"70000", "-1"}) {
		captured_log log;
		const config f = node(std::string("x,y=2,2\nradius=") + r);
		const terrain_filter tf(variable_config(&f), *s.map, *s.status, s.units);
		EXPECT_TRUE(tf.match(map_location(1, 1)));
		EXPECT_NE(log.str().find("terrain_filter: radius greater than 65536, restricting"), std::string::npos);
	}
	captured_log log;
	const config f = node("x,y=1,1\nradius=4");
	// The last argument lowers the limit to 3 for the radius and for the loop count, so a radius
	// of 4 is enough to trigger both messages.
	const terrain_filter tf(variable_config(&f), *s.map, *s.status, s.units, false, 3);
	EXPECT_FALSE(tf.match(map_location(7, 5)));
	EXPECT_NE(log.str().find("terrain_filter: radius greater than 3, restricting"), std::string::npos);
	EXPECT_NE(log.str().find("terrain_filter: loop count greater than 3, aborting"), std::string::npos);
}

TEST(terrain_filter, time_of_day_and_owner)
{
	filter_scenario s("[time]\nid=dusk\nlawful_bonus=-25\n[/time]\n");
	const config chaotic = node("time_of_day=chaotic\nx,y=2,2");
	EXPECT_EQ(by_set(s, chaotic).size(), 1u);
	// The Glimmer's lantern at 8,6 lifts its hex and the neighbours on the board to neutral.
	const std::set<map_location> lit = {map_location(6, 5), map_location(7, 4), map_location(7, 5)};
	// The space after the comma is ignored here. In time_of_day_id below, the space in " dusk"
	// counts, and nothing matches.
	EXPECT_EQ(by_set(s, node("time_of_day=lawful, neutral")), lit);
	EXPECT_EQ(by_match(s, node("time_of_day=lawful, neutral"), true).size(), 0u) << "flat: no lantern";
	EXPECT_EQ(by_set(s, node("time_of_day_id=dawn,dusk\nx,y=1,1")).size(), 1u);
	EXPECT_EQ(by_set(s, node("time_of_day_id= dusk\nx,y=1,1")).size(), 0u);
	EXPECT_EQ(by_match(s, chaotic, true).size(), 1u);

	EXPECT_EQ(by_set(s, node("owner_side=1")), std::set<map_location>{map_location(0, 1)});
	EXPECT_EQ(by_set(s, node("owner_side=2")), std::set<map_location>{map_location(6, 3)});
	EXPECT_EQ(by_set(s, node("owner_side=0\nterrain=Gg^Vh")), std::set<map_location>{map_location(0, 5)});
	// A word that names no side selects hexes without an owner, villages or not: 48 hexes less the
	// two owned villages.
	EXPECT_EQ(by_set(s, node("owner_side=none")).size(), static_cast<std::size_t>(8 * 6 - 2));
}

TEST(terrain_filter, terrain_variable_is_read_once)
{
	filter_scenario s;
	const config f = node("terrain=$ground");
	const terrain_filter tf(variable_config(&f), *s.map, *s.status, s.units);
	// The first call reads $ground and fixes the pattern for this filter object, so a changed
	// variable needs a new filter.
	EXPECT_TRUE(tf.match(map_location(2, 0)));
	s.state.set_variable("ground", "Ww");
	EXPECT_TRUE(tf.match(map_location(2, 0))) << "the pattern of the first question stays";
	EXPECT_FALSE(tf.match(map_location(4, 1)));
	const terrain_filter fresh(variable_config(&f), *s.map, *s.status, s.units);
	EXPECT_TRUE(fresh.match(map_location(4, 1)));
}

TEST(terrain_filter, nested_combinations_stop_at_the_budget)
{
	filter_scenario s;
	std::string deep = "terrain=Gg";
	// Each level asks the six neighbours, so eight levels could take 6^8 = 1679616 evaluations,
	// far above the budget of 20000 set below. count=0-6 accepts whatever the neighbours answer,
	// so a result of false can come only from the budget.
	for(int i = 0; i < 8; ++i) {
		deep = "[filter_adjacent_location]\ncount=0-6\n[and]\n" + deep + "\n[/and]\n[/filter_adjacent_location]";
	}
	const unsigned long saved = filter_budget_scope::limit;
	filter_budget_scope::limit = 20000;
	captured_log log;
	const config f = node(deep);
	const terrain_filter tf(variable_config(&f), *s.map, *s.status, s.units);
	EXPECT_FALSE(tf.match(map_location(3, 3)));
	// The limit is static and shared by all filters, so it goes back before later tests use it.
	filter_budget_scope::limit = saved;
	EXPECT_NE(log.str().find("nested evaluations"), std::string::npos);
}
