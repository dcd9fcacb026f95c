#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class config;
class gamemap;
class variable_set;

/**
 * One hex of the map by column and row, 0-based. Also used as a displacement
 * ("vector") between hexes. Every odd column sits half a hex lower than its
 * even neighbours; all geometry below depends on that.
 *
 * Reached by everyone as gamemap::location.
 */
struct map_location
{
	/** Clockwise; ndirections doubles as "no direction". Values are stored in data. */
	enum direction { north = 0, north_east = 1, south_east = 2, south = 3, south_west = 4, north_west = 5, ndirections = 6 };

	/** The null location (-1000, -1000). */
	map_location() : x(-1000), y(-1000) {}
	map_location(int x_, int y_) : x(x_), y(y_) {}

	/** Reads the 1-based "x" and "y" of @a cfg, expanding $-references through @a variables when given. */
	static map_location from_config(const config& cfg, const variable_set* variables = nullptr);
	/** Sets "x" and "y" of @a cfg (1-based); other keys are left alone. */
	void write(config& cfg) const;

	bool valid() const { return x >= 0 && y >= 0; }
	/** Inside a grid of the given size. */
	bool valid(int width, int height) const { return x >= 0 && y >= 0 && x < width && y < height; }

	bool operator==(const map_location& a) const { return x == a.x && y == a.y; }
	bool operator!=(const map_location& a) const { return !operator==(a); }
	bool operator<(const map_location& a) const { return x < a.x || (x == a.x && y < a.y); }

	/** The hex @a n steps away in direction @a d (negative n walks backwards). Only the six directions. */
	map_location get_direction(direction d, int n = 1) const;
	/** The direction (sector) from this hex towards @a loc; ndirections for the hex itself. */
	direction get_relative_dir(const map_location& loc) const;

	/** Tests against the x and y texts of scenario data ("2-5", "3,7", empty for any). */
	bool matches_range(const std::string& xloc, const std::string& yloc) const;

	// Vector arithmetic: the row is corrected for the change of column parity.
	map_location operator-() const { return map_location(-x, -y); }
	map_location vector_sum(const map_location& v) const;
	map_location vector_difference(const map_location& v) const { return vector_sum(-v); }
	map_location& vector_sum_assign(const map_location& v);
	map_location& vector_difference_assign(const map_location& v) { return vector_sum_assign(-v); }

	static direction parse_direction(const std::string& str);
	/** "n", "ne", "se", "s", "sw", "nw"; empty for anything else. */
	static std::string write_direction(direction dir);
	static direction get_opposite_dir(direction d);

	int x, y;

	/** For code that must return a reference to no location at all. */
	static const map_location null_location;
};

/**
 * Fills @a res with the six neighbours of @a a, in direction order; no map is
 * consulted. Inline, as hex_distance: the searches ask them for every hex.
 */
inline void hex_neighbours(const map_location& a, map_location res[6])
{
	// x & 1 is the parity of |x| in two's complement, also for negative columns.
	const int odd = a.x & 1;
	const int even = 1 - odd;
	res[0].x = a.x;
	res[0].y = a.y - 1;
	res[1].x = a.x + 1;
	res[1].y = a.y - even;
	res[2].x = a.x + 1;
	res[2].y = a.y + odd;
	res[3].x = a.x;
	res[3].y = a.y + 1;
	res[4].x = a.x - 1;
	res[4].y = a.y + odd;
	res[5].x = a.x - 1;
	res[5].y = a.y - even;
}

bool hexes_adjacent(const map_location& a, const map_location& b);

inline unsigned int hex_distance(const map_location& a, const map_location& b)
{
	// Wide arithmetic: coordinates read from data may lie far apart.
	const long long dx = static_cast<long long>(a.x) - b.x;
	const long long dy = static_cast<long long>(a.y) - b.y;
	const long long h = dx < 0 ? -dx : dx;
	const long long v = dy < 0 ? -dy : dy;
	long long penalty = 0;
	if((a.x & 1) != (b.x & 1)) {
		const bool a_even = (a.x & 1) == 0;
		const map_location& even = a_even ? a : b;
		const map_location& odd = a_even ? b : a;
		if(even.y < odd.y) {
			penalty = 1;
		}
	}
	const long long half = v + h / 2 + penalty;
	const long long d = h > half ? h : half;
	return d > 0xffffffffLL ? 0xffffffffu : static_cast<unsigned int>(d);
}

/** Comma-separated direction texts; unknown pieces are dropped, duplicates kept. */
std::vector<map_location::direction> parse_directions(const std::string& str);

/**
 * Every location named by the paired x and y range lists of scenario data.
 * A list that runs out is continued over the whole width or height of @a map
 * when one is given; with @a clip_to_map every range is also cut to the map,
 * so that a huge range costs no more than the map's hexes.
 */
std::vector<map_location> parse_location_range(const std::string& xvals, const std::string& yvals,
	const gamemap* map = nullptr, bool clip_to_map = false);

/** Prints x+1 "," y+1, the form of every log line and message. */
std::ostream& operator<<(std::ostream& s, const map_location& l);
