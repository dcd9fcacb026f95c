/*
 * Does the hex arithmetic on columns and rows, and converts locations and directions to and from
 * the texts of scenario data. Coordinates are 0-based in memory and 1-based in text, so readers
 * subtract one and writers add one. Stepping, displacement and adjacency correct the row by column
 * parity and must agree with hex_neighbours on which columns sit lower. Matching a hex against
 * ranges and listing the hexes of ranges both pair the x and y lists by position, but treat a list
 * that runs out differently.
 */
#include "map/location.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ostream>

const map_location map_location::null_location;

namespace {

// x & 1 is the parity of |x| in two's complement, also for negative columns.
inline int is_odd(int x) { return x & 1; }
inline int is_even(int x) { return 1 - (x & 1); }

} // namespace

map_location map_location::get_direction(direction d, int n) const
{
	if(n < 0) {
		d = get_opposite_dir(d);
		n = -n;
	}
	switch(d) {
	case north:
		return map_location(x, y - n);
	case south:
		return map_location(x, y + n);
	// A diagonal walk changes row on every second step, and the parity of the starting column
	// decides whether the first step does. Three steps north-east from (2,5) pass (3,4) and (4,4)
	// and end at (5,3): the row drops by (3 + 1) / 2 = 2.
	case north_east:
		return map_location(x + n, y - (n + is_even(x)) / 2);
	case north_west:
		return map_location(x - n, y - (n + is_even(x)) / 2);
	case south_east:
		return map_location(x + n, y + (n + is_odd(x)) / 2);
	case south_west:
		return map_location(x - n, y + (n + is_odd(x)) / 2);
	default:
		return null_location;
	}
}

map_location::direction map_location::get_relative_dir(const map_location& loc) const
{
	// The difference has the parity correction in it, so the sector tests below need not ask which
	// column either hex is in. From (1,1) to (2,2) it is (1,0), which gives south_east.
	const map_location d = loc.vector_difference(*this);
	if(d.x == 0 && d.y == 0) {
		return ndirections;
	}
	if(d.y < 0) {
		if(d.x >= 0 && d.x >= -d.y) {
			return north_east;
		}
		if(d.x < 0 && -d.x >= -d.y) {
			return north_west;
		}
		return north;
	}
	// A difference in the same row lands here, so it counts as south-east or south-west. Ties
	// between column and row go to the diagonal, as in the northern half.
	if(d.x >= 0 && d.x >= d.y) {
		return south_east;
	}
	if(d.x < 0 && -d.x >= d.y) {
		return south_west;
	}
	return south;
}

map_location map_location::vector_sum(const map_location& v) const
{
	map_location r(*this);
	return r.vector_sum_assign(v);
}

map_location& map_location::vector_sum_assign(const map_location& v)
{
	// The parity test looks at the column before the addition.
	const bool odd_before = is_odd(x) != 0;
	x += v.x;
	y += v.y;
	// An even column shift keeps the parity and needs no correction. With an odd one, (1,1) plus
	// (1,-1) becomes (2,1) instead of (2,0), the north-east neighbour.
	if(is_odd(v.x)) {
		if(v.x > 0 && odd_before) {
			++y;
		} else if(v.x < 0 && !odd_before) {
			--y;
		}
	}
	return *this;
}

map_location::direction map_location::parse_direction(const std::string& str)
{
	if(str.empty()) {
		return ndirections;
	}
	// Each leading minus reverses the direction, so "-n" is south and "--n" is north again. The
	// length limit bounds the recursion; an unknown rest stays ndirections when reversed.
	if(str[0] == '-' && str.size() <= 10) {
		return get_opposite_dir(parse_direction(str.substr(1)));
	}
	if(str == "n") {
		return north;
	} else if(str == "ne") {
		return north_east;
	} else if(str == "se") {
		return south_east;
	} else if(str == "s") {
		return south;
	} else if(str == "sw") {
		return south_west;
	} else if(str == "nw") {
		return north_west;
	}
	return ndirections;
}

std::string map_location::write_direction(direction dir)
{
	switch(dir) {
	case north:
		return "n";
	case north_east:
		return "ne";
	case south_east:
		return "se";
	case south:
		return "s";
	case south_west:
		return "sw";
	case north_west:
		return "nw";
	default:
		return std::string();
	}
}

map_location::direction map_location::get_opposite_dir(direction d)
{
	switch(d) {
	case north:
		return south;
	case north_east:
		return south_west;
	case south_east:
		return north_west;
	case south:
		return north;
	case south_west:
		return north_east;
	case north_west:
		return south_east;
	default:
		return ndirections;
	}
}

bool hexes_adjacent(const map_location& a, const map_location& b)
{
	if(a.x == b.x) {
		return std::abs(a.y - b.y) == 1;
	}
	if(std::abs(a.x - b.x) != 1) {
		return false;
	}
	if(a.y == b.y) {
		return true;
	}
	// For example (2,2) touches (3,1) but not (3,3).
	if(std::abs(a.y - b.y) != 1) {
		return false;
	}
	// One row apart across columns: adjacent only when the lower hex is in the even column.
	return a.y > b.y ? is_even(a.x) != 0 : is_even(b.x) != 0;
}

std::ostream& operator<<(std::ostream& s, const map_location& l)
{
	s << (l.x + 1) << ',' << (l.y + 1);
	return s;
}

namespace {

/** The 0-based coordinate of a 1-based text, read like atoi but without overflow. */
int zero_based(const std::string& text)
{
	// Raising the lowest value by one first keeps the subtraction from overflowing.
	return std::max(clamped_atoi(text.c_str()), INT_MIN + 1) - 1;
}

/** At most this many locations come from one pair of range texts: they are data, not a memory bomb. */
const std::size_t max_range_locations = 1 << 20;

} // namespace

map_location map_location::from_config(const config& cfg, const variable_set* variables)
{
	map_location loc;
	std::string xs = cfg["x"].str();
	std::string ys = cfg["y"].str();
	// Expansion comes before the tests for empty text, so a reference that expands to nothing also
	// leaves its coordinate null.
	if(variables != nullptr) {
		xs = utils::expand_variables(xs, *variables);
		ys = utils::expand_variables(ys, *variables);
	}
	// Data is 1-based; an empty text leaves the coordinate null.
	if(!xs.empty()) {
		loc.x = zero_based(xs);
	}
	if(!ys.empty()) {
		loc.y = zero_based(ys);
	}
	return loc;
}

void map_location::write(config& cfg) const
{
	cfg["x"] = std::to_string(x + 1);
	cfg["y"] = std::to_string(y + 1);
}

namespace {

/** One piece of an x or y list: "n" or "a-b" (1-based), empty for anything. */
bool matches_piece(int value, const std::string& piece)
{
	// Both ends are included: "2-5" matches the 0-based values 1 to 4. A range with its ends
	// reversed matches nothing.
	const std::size_t dash = piece.find('-');
	if(dash != std::string::npos) {
		return value >= zero_based(piece.substr(0, dash)) && value <= zero_based(piece.substr(dash + 1));
	}
	return value == zero_based(piece);
}

} // namespace

bool map_location::matches_range(const std::string& xloc, const std::string& yloc) const
{
	if(xloc.find(',') != std::string::npos || yloc.find(',') != std::string::npos) {
		std::vector<std::string> xs = utils::split(xloc);
		std::vector<std::string> ys = utils::split(yloc);
		const std::size_t n = std::max(xs.size(), ys.size());
		// The shorter list is padded with empty texts, which match anything: x "3,7" with y "2"
		// accepts column 3 in row 2 and column 7 in any row.
		xs.resize(n);
		ys.resize(n);
		for(std::size_t i = 0; i < n; ++i) {
			if(matches_range(xs[i], ys[i])) {
				return true;
			}
		}
		return false;
	}
	if(!xloc.empty() && !matches_piece(x, xloc)) {
		return false;
	}
	return yloc.empty() || matches_piece(y, yloc);
}

std::vector<map_location::direction> parse_directions(const std::string& str)
{
	std::vector<map_location::direction> result;
	for(const std::string& piece : utils::split(str)) {
		const map_location::direction d = map_location::parse_direction(piece);
		if(d != map_location::ndirections) {
			result.push_back(d);
		}
	}
	return result;
}

std::vector<map_location> parse_location_range(const std::string& xvals, const std::string& yvals, const gamemap* map,
	bool clip_to_map)
{
	std::vector<map_location> res;
	const std::vector<std::string> xs = utils::split(xvals);
	const std::vector<std::string> ys = utils::split(yvals);
	for(std::size_t i = 0; i < xs.size() || i < ys.size(); ++i) {
		std::pair<int, int> xr, yr;
		if(i < xs.size()) {
			xr = utils::parse_range(xs[i]);
		} else if(map != nullptr) {
			xr = std::make_pair(1, map->width());
		} else {
			// Without a map there is nothing to continue the shorter list with, so the listing
			// ends at its last full pair.
			break;
		}
		if(i < ys.size()) {
			yr = utils::parse_range(ys[i]);
		} else if(map != nullptr) {
			yr = std::make_pair(1, map->height());
		} else {
			break;
		}
		if(clip_to_map && map != nullptr) {
			// A range wholly off the map ends up with its start above its end, and the loops below
			// then add nothing for it.
			xr = std::make_pair(std::max(xr.first, 1), std::min(xr.second, map->width()));
			yr = std::make_pair(std::max(yr.first, 1), std::min(yr.second, map->height()));
		}
		// The counters are wider than int so that a range ending at INT_MAX still terminates.
		for(long long x = xr.first; x <= xr.second; ++x) {
			for(long long y = yr.first; y <= yr.second; ++y) {
				// The limit counts the locations of all pairs together, and reaching it returns
				// those gathered so far. Overlapping pairs add the same hex more than once.
				if(res.size() >= max_range_locations) {
					ERR_LOG(lg::log_domain_config) << "location range too large, cut off: x=" << xvals << " y=" << yvals
												   << "\n";
					return res;
				}
				res.push_back(map_location(static_cast<int>(x - 1), static_cast<int>(y - 1)));
			}
		}
	}
	return res;
}
