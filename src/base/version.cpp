#include "base/version.hpp"

#include "base/lexical_cast.hpp"

#include <tuple>

namespace {

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

/** Length of the run of decimal digits at the start of @a s. */
std::size_t digit_run(const std::string& s)
{
	std::size_t n = 0;
	while(n < s.size() && is_digit(s[n])) {
		++n;
	}
	return n;
}

} // namespace

version_info::version_info(const std::string& text)
	: full(text)
{
	std::string rest = text;
	unsigned* const numbers[] = {&major, &minor, &revision};
	for(int i = 0; i < 3; ++i) {
		const std::size_t run = digit_run(rest);
		// A run too long for unsigned falls back to 0 like an empty one.
		*numbers[i] = lexical_cast_default<unsigned>(rest.substr(0, run), 0u);
		if(i < 2) {
			// Drop the digits and the one separator after them.
			rest.erase(0, run < rest.size() ? run + 1 : rest.size());
			if(rest.empty()) {
				return;
			}
		} else if(run < rest.size()) {
			special = rest.substr(run);
		}
	}
}

bool version_info::operator<(const version_info& o) const
{
	// Numbers decide; a release sorts before the same numbers with a suffix; the whole text
	// breaks the last ties ("1.4" and "1.4.0") so that the order agrees with operator==.
	return std::tie(major, minor, revision, special, full)
		< std::tie(o.major, o.minor, o.revision, o.special, o.full);
}
