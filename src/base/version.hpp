#pragma once

#include <string>

/**
 * A version text taken apart into three numbers and the rest ("1.4.1+dev" is 1, 4, 1 and "+dev").
 *
 * Comparisons order by the numbers first, then by the rest, then by the whole text, so that
 * exactly one of a < b, a == b and a > b holds: versions can be sorted and used as keys.
 * Equality is equality of the whole text.
 */
struct version_info
{
	version_info() = default;
	explicit version_info(const std::string& text);

	unsigned major = 0;
	unsigned minor = 0;
	unsigned revision = 0;
	/** Everything after the third number, from the character that ends it; empty when none. */
	std::string special;
	/** The text as given. */
	std::string full;

	bool operator<(const version_info& o) const;
	bool operator>(const version_info& o) const { return o < *this; }
	bool operator<=(const version_info& o) const { return !(o < *this); }
	bool operator>=(const version_info& o) const { return !(*this < o); }
	bool operator==(const version_info& o) const { return full == o.full; }
	bool operator!=(const version_info& o) const { return full != o.full; }
};
