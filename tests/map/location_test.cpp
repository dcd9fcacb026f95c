/*
 * Pins down the hex coordinate type with hand-worked tables, then checks its functions against
 * each other over a block of hexes. Coordinates in memory count from zero, while configs, ranges
 * and printed text count from one, so many cases look shifted by one. A breadth-first walk over
 * hex_neighbours yields the distances that hex_distance is held against, so a wrong neighbour
 * table would spoil those checks too. The range tests build a small gamemap to bound open ranges.
 */
#include "map/location.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <sstream>

namespace {

using loc = map_location;
using dir = map_location::direction;

// The order must match both the array filled by hex_neighbours and the enum's numeric values: the
// sweep below compares n[i] with all_dirs[i] and uses an opposite direction as an array index.
const dir all_dirs[6] = {loc::north, loc::north_east, loc::south_east, loc::south, loc::south_west, loc::north_west};

std::string str(const loc& l)
{
	std::ostringstream s;
	s << l;
	return s.str();
}

TEST(location, default_is_null_and_not_valid)
{
	loc l;
	EXPECT_EQ(l.x, -1000);
	EXPECT_EQ(l.y, -1000);
	EXPECT_FALSE(l.valid());
	EXPECT_EQ(l, loc::null_location);
	EXPECT_TRUE(loc(0, 0).valid());
	EXPECT_FALSE(loc(-1, 0).valid());
	EXPECT_TRUE(loc(2, 3).valid(3, 4));
	EXPECT_FALSE(loc(3, 3).valid(3, 4));
}

TEST(location, order_is_by_x_then_y)
{
	EXPECT_LT(loc(0, 5), loc(1, 0));
	EXPECT_LT(loc(1, -2), loc(1, 0));
	EXPECT_FALSE(loc(1, 0) < loc(1, 0));
	EXPECT_LT(loc(-1, 9), loc(0, -9));
}

TEST(location, neighbour_tables)
{
	// Odd columns sit half a row lower, so side neighbours depend on the column: north-east of
	// (0,0) is (1,-1), but north-east of (1,0) is (2,0). Column -1 must count as odd, which a test
	// for x % 2 == 1 would miss, as the remainder there is -1.
	struct
	{
		loc centre;
		loc expect[6];
	} cases[] = {
		{{0, 0}, {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}}},
		{{1, 0}, {{1, -1}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 0}}},
		{{4, 7}, {{4, 6}, {5, 6}, {5, 7}, {4, 8}, {3, 7}, {3, 6}}},
		{{-1, 2}, {{-1, 1}, {0, 2}, {0, 3}, {-1, 3}, {-2, 3}, {-2, 2}}},
	};
	for(const auto& c : cases) {
		loc res[6];
		hex_neighbours(c.centre, res);
		for(int i = 0; i < 6; ++i) {
			EXPECT_EQ(res[i], c.expect[i]) << "centre " << c.centre << " direction " << i;
		}
	}
}

TEST(location, distance_table)
{
	// Sideways steps cover rows for free, about one in two columns. From (0,0) to (4,4) four
	// column steps cover two rows and two straight steps remain, 4 + 2 = 6. From (-3,-2) to (2,5)
	// five column steps gain three of the seven rows, so 5 + 4 = 9.
	struct
	{
		loc a, b;
		unsigned d;
	} cases[] = {
		{{0, 0}, {0, 0}, 0},
		{{0, 0}, {1, 1}, 2},
		{{1, 0}, {0, 1}, 1},
		{{0, 0}, {1, 0}, 1},
		{{0, 0}, {0, 3}, 3},
		{{0, 0}, {4, 0}, 4},
		{{0, 0}, {4, 4}, 6},
		{{0, 0}, {2, -1}, 2},
		{{3, 3}, {7, 1}, 4},
		{{-3, -2}, {2, 5}, 9},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(hex_distance(c.a, c.b), c.d) << c.a << " to " << c.b;
		EXPECT_EQ(hex_distance(c.b, c.a), c.d) << c.b << " to " << c.a;
	}
}

// Walking distances by breadth-first search over hex_neighbours, the one source of adjacency.
std::map<loc, unsigned> walk_distances(const loc& from, int reach)
{
	std::map<loc, unsigned> dist;
	std::queue<loc> todo;
	dist[from] = 0;
	todo.push(from);
	while(!todo.empty()) {
		const loc cur = todo.front();
		todo.pop();
		// Hexes at the limit are recorded but not expanded, which ends the search on a grid
		// without edges. A negative reach would become a huge unsigned limit, so pass zero or
		// more.
		if(dist[cur] == static_cast<unsigned>(reach)) {
			continue;
		}
		loc n[6];
		hex_neighbours(cur, n);
		for(const loc& l : n) {
			// In breadth-first order the first arrival is the shortest, so a known hex keeps its
			// distance and is not queued again.
			if(dist.count(l) == 0) {
				dist[l] = dist[cur] + 1;
				todo.push(l);
			}
		}
	}
	return dist;
}

TEST(location, geometry_properties_on_odd_and_even_columns)
{
	for(int x = -3; x <= 4; ++x) {
		for(int y = -2; y <= 2; ++y) {
			const loc a(x, y);
			loc n[6];
			hex_neighbours(a, n);
			for(int i = 0; i < 6; ++i) {
				EXPECT_EQ(hex_distance(a, n[i]), 1u) << a << " dir " << i;
				EXPECT_TRUE(hexes_adjacent(a, n[i])) << a << " dir " << i;
				EXPECT_TRUE(hexes_adjacent(n[i], a)) << a << " dir " << i;
				EXPECT_EQ(a.get_direction(all_dirs[i]), n[i]) << a << " dir " << i;
				EXPECT_EQ(a.get_direction(loc::get_opposite_dir(all_dirs[i]), -1), n[i]);
				loc back[6];
				hex_neighbours(n[i], back);
				EXPECT_EQ(back[loc::get_opposite_dir(all_dirs[i])], a) << a << " dir " << i;
				// Left out for negative columns, where get_relative_dir can give ndirections even
				// for a direct neighbour, as from (-1,0) to (-1,-1).
				if(x >= 0) {
					EXPECT_EQ(a.get_relative_dir(n[i]), all_dirs[i]) << a << " dir " << i;
				}
				// n steps at once is n single steps.
				loc walked = a;
				for(int k = 1; k <= 5; ++k) {
					walked = walked.get_direction(all_dirs[i]);
					EXPECT_EQ(a.get_direction(all_dirs[i], k), walked) << a << " dir " << i << " n " << k;
				}
			}
			EXPECT_FALSE(hexes_adjacent(a, a));
			if(x >= 0) {
				EXPECT_EQ(a.get_relative_dir(a), loc::ndirections);
			}

			const auto walk = walk_distances(a, 7);
			for(const auto& [b, d] : walk) {
				if(d >= 7) {
					continue; // the walk is only complete inside its reach
				}
				EXPECT_EQ(hex_distance(a, b), d) << a << " to " << b;
				EXPECT_EQ(hex_distance(b, a), d) << b << " to " << a;
				EXPECT_EQ(hexes_adjacent(a, b), d == 1) << a << " to " << b;
			}
		}
	}
}

TEST(location, walking_and_relative_directions)
{
	// North-east from even column 0 goes up a row to (1,4), and from odd column 1 it keeps the
	// row, (2,4). A negative count walks the opposite way.
	EXPECT_EQ(loc(0, 5).get_direction(loc::north_east, 2), loc(2, 4));
	EXPECT_EQ(loc(0, 5).get_direction(loc::north_east, -2), loc(-2, 6));
	EXPECT_EQ(loc(0, 5).get_direction(loc::south_west, 2), loc(-2, 6));
	EXPECT_EQ(loc(3, 3).get_direction(loc::south, 0), loc(3, 3));

	EXPECT_EQ(loc(1, 5).get_relative_dir(loc(2, 5)), loc::north_east);
	EXPECT_EQ(loc(1, 5).get_relative_dir(loc(2, 6)), loc::south_east);
	EXPECT_EQ(loc(0, 0).get_relative_dir(loc(3, 0)), loc::south_east);
	EXPECT_EQ(loc(5, 5).get_relative_dir(loc(5, 0)), loc::north);
	EXPECT_EQ(loc(5, 5).get_relative_dir(loc(0, 4)), loc::north_west);
	EXPECT_EQ(loc(5, 5).get_relative_dir(loc(0, 8)), loc::south_west);
	// Negative odd columns follow the parity correction, not the neighbour rule.
	EXPECT_EQ(loc(-1, 0).get_relative_dir(loc(-1, -1)), loc::ndirections);
}

TEST(location, opposite_directions)
{
	EXPECT_EQ(loc::get_opposite_dir(loc::north), loc::south);
	EXPECT_EQ(loc::get_opposite_dir(loc::north_east), loc::south_west);
	EXPECT_EQ(loc::get_opposite_dir(loc::south_east), loc::north_west);
	EXPECT_EQ(loc::get_opposite_dir(loc::ndirections), loc::ndirections);
	for(dir d : all_dirs) {
		EXPECT_EQ(loc::get_opposite_dir(loc::get_opposite_dir(d)), d);
	}
}

TEST(location, vector_arithmetic)
{
	// Row correction only for odd column steps: +1 from an odd column going right, -1 from an even one going left.
	EXPECT_EQ(loc(1, 1).vector_sum(loc(1, 0)), loc(2, 2));
	EXPECT_EQ(loc(2, 1).vector_sum(loc(1, 0)), loc(3, 1));
	EXPECT_EQ(loc(2, 1).vector_sum(loc(-1, 0)), loc(1, 0));
	EXPECT_EQ(loc(1, 1).vector_sum(loc(-1, 0)), loc(0, 1));
	EXPECT_EQ(loc(1, 1).vector_sum(loc(2, 3)), loc(3, 4));
	EXPECT_EQ(loc(3, 4).vector_difference(loc(2, 3)), loc(1, 1));
	EXPECT_EQ(-loc(2, -3), loc(-2, 3));
	loc a(1, 1);
	a.vector_sum_assign(loc(1, 0));
	EXPECT_EQ(a, loc(2, 2));
	a.vector_difference_assign(loc(1, 0));
	EXPECT_EQ(a, loc(1, 1));
}

TEST(location, direction_texts)
{
	// A leading minus turns the direction round, so an odd run of them gives the opposite. The run
	// is bounded: with one sign more than the longest accepted run the result is ndirections,
	// although an even count would mean north. Case and blanks matter.
	struct
	{
		const char* text;
		dir d;
	} cases[] = {
		{"n", loc::north}, {"ne", loc::north_east}, {"se", loc::south_east}, {"s", loc::south},
		{"sw", loc::south_west}, {"nw", loc::north_west}, {"", loc::ndirections}, {"N", loc::ndirections},
		{"-sw", loc::north_east}, {"-n", loc::south}, {"--n", loc::north}, {"-x", loc::ndirections},
		{"-", loc::ndirections}, {"---------n", loc::south}, {"----------n", loc::ndirections},
		{" n", loc::ndirections},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(loc::parse_direction(c.text), c.d) << '"' << c.text << '"';
	}
	for(dir d : all_dirs) {
		EXPECT_EQ(loc::parse_direction(loc::write_direction(d)), d);
	}
	EXPECT_EQ(loc::write_direction(loc::ndirections), "");
	EXPECT_EQ(loc::write_direction(static_cast<dir>(42)), "");
}

TEST(location, printed_form_is_one_based)
{
	EXPECT_EQ(str(loc(2, 6)), "3,7");
	EXPECT_EQ(str(loc(-1, 0)), "0,1");
	EXPECT_EQ(str(loc()), "-999,-999");
}

TEST(location, kvl_coordinates_are_one_based)
{
	config c;
	EXPECT_EQ(loc::from_config(c), loc());
	// Text 0 becomes -1 when one is taken off, while a missing key leaves the -1000 of the null
	// location. Text that is no number counts as 0, so it also ends as -1.
	c["x"] = "0";
	EXPECT_EQ(loc::from_config(c).x, -1);
	EXPECT_EQ(loc::from_config(c).y, -1000);
	c["x"] = "3";
	c["y"] = "7";
	c["other"] = "kept";
	EXPECT_EQ(loc::from_config(c), loc(2, 6));
	c["x"] = "abc";
	EXPECT_EQ(loc::from_config(c).x, -1);

	for(const loc& l : {loc(4, 9), loc(), loc(-1, 0)}) {
		config w;
		w["other"] = "kept";
		l.write(w);
		EXPECT_EQ(loc::from_config(w), l);
		EXPECT_EQ(w["other"].str(), "kept");
		EXPECT_FALSE(w["x"].translatable());
	}
	// Neither number fits into 32 bits. Both must keep their sign and stay far out, so taking one
	// off at the lower limit must not wrap round to a positive value.
	c["x"] = "-99999999999";
	c["y"] = "99999999999";
	EXPECT_LT(loc::from_config(c).x, -1000000);
	EXPECT_GT(loc::from_config(c).y, 1000000);
	EXPECT_GT(hex_distance(loc::from_config(c), loc(0, 0)), 1000000u);

	config n;
	loc().write(n);
	EXPECT_EQ(n["x"].str(), "-999");

	utils::string_map symbols;
	symbols["col"] = "5";
	const utils::string_map_variable_set vars(symbols);
	config v;
	v["x"] = "$col";
	v["y"] = "2";
	EXPECT_EQ(loc::from_config(v, &vars), loc(4, 1));
	EXPECT_EQ(loc::from_config(v).x, -1); // without variables the text is no number
}

TEST(location, direction_lists)
{
	// Blanks around entries are trimmed, empty and unknown entries dropped, order and repeats
	// kept.
	EXPECT_EQ(parse_directions("n, se,, x, -n,n"),
		(std::vector<dir>{loc::north, loc::south_east, loc::south, loc::north}));
	EXPECT_TRUE(parse_directions("").empty());
}

TEST(location, location_ranges)
{
	EXPECT_EQ(parse_location_range("1-3", "2"), (std::vector<loc>{loc(0, 1), loc(1, 1), loc(2, 1)}));
	// Comma lists are paired by position, not crossed: 1 goes with 2 and 5 with 6.
	EXPECT_EQ(parse_location_range("1,5", "2,6"), (std::vector<loc>{loc(0, 1), loc(4, 5)}));
	EXPECT_EQ(parse_location_range("2", "1-2"), (std::vector<loc>{loc(1, 0), loc(1, 1)}));
	EXPECT_TRUE(parse_location_range("", "4").empty());
	EXPECT_TRUE(parse_location_range("1,2", "3").size() == 1u);
	// Hostile ranges are cut off instead of filling memory.
	EXPECT_EQ(parse_location_range("1-2000000000", "1-2000000000").size(), 1u << 20);

	config terrain;
	read_kvl_string(terrain, "[terrain]\nstring=Gg\n[/terrain]\n");
	const gamemap m(terrain, "border_size=1\nusage=map\n\nGg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\n"
							 "Gg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\n");
	EXPECT_EQ(parse_location_range("", "3", &m), (std::vector<loc>{loc(0, 2), loc(1, 2), loc(2, 2)}));
	// The pair (1,3) gives one hex. The second x has no y, so the map opens it to the three board
	// rows, where the call without a map added nothing.
	EXPECT_EQ(parse_location_range("1,2", "3", &m).size(), 1u + 3u);
}

TEST(location, range_matching)
{
	// A missing partner in a list matches any value: with x "2,5" and y "3", column 5 takes any
	// row. A reversed range such as 5-3 matches nothing. Two empty strings match, but a lone comma
	// does not.
	struct
	{
		const char* x;
		const char* y;
		loc l;
		bool match;
	} cases[] = {
		{"2,5", "3", loc(1, 2), true},
		{"2,5", "3", loc(4, 0), true},
		{"2,5", "3", loc(4, 99), true},
		{"2,5", "3", loc(1, 3), false},
		{"5-3", "", loc(3, 0), false},
		{"3-5", "", loc(3, 0), true},
		{"3-5", "", loc(5, 0), false},
		{"", "", loc(7, 7), true},
		{"", "2-3", loc(9, 2), true},
		{"", "2-3", loc(9, 3), false},
		{",", "", loc(0, 0), false},
		{"4", "1,2", loc(3, 1), true},
		{"4", "1,2", loc(0, 1), true},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(c.l.matches_range(c.x, c.y), c.match) << '"' << c.x << "\" \"" << c.y << "\" " << c.l;
	}
}

} // namespace
