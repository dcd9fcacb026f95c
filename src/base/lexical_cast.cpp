/*
 * Implements the strict text-to-number conversions and the lenient readers that stop at the first
 * unusable character. The strict specialisations go through strict_int or strict_double, which
 * report failure as false; the callers turn that into bad_lexical_cast or the default. The
 * std::string forms first refuse embedded zero bytes, since the helpers work on C strings.
 */
#include "base/lexical_cast.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace lexical_cast_detail {

namespace {

// The "C" character classes, whatever locale the process has set.
bool c_isspace(char c)
{
	// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
	return c == ' ' || (c >= '\t' && c <= '\r');
}

locale_t c_numeric_locale()
{
	// Created once and kept for the whole run; null if newlocale failed, which both users check.
	static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
	return loc;
}

} // namespace

bool strict_int(const char* text, int& result)
{
	if(text == nullptr || *text == '\0') {
		return false;
	}
	const char* p = text;
	while(c_isspace(*p)) {
		++p;
	}
	bool negative = false;
	if(*p == '+' || *p == '-') {
		negative = *p == '-';
		++p;
	}
	const char* const digits = p;
	while(*p >= '0' && *p <= '9') {
		++p;
	}
	// Refuses a lone sign as well as trailing characters: "-" has no digits, and "12 " stops at
	// the blank. result stays untouched on failure.
	if(p == digits || *p != '\0') {
		return false;
	}
	// Accumulate with the sign so that INT_MIN is reachable; beyond the int range
	// the value saturates, as the conversion always did where long was 32 bits.
	long long value = 0;
	const auto [end, ec] = std::from_chars(digits, p, value);
	// The digits are parsed without their sign, so 2147483648 must pass here: negated it is
	// INT_MIN, while the positive one is cut to INT_MAX below. "-2147483649" saturates here.
	if(ec == std::errc::result_out_of_range || end != p || value > static_cast<long long>(INT_MAX) + 1) {
		result = negative ? INT_MIN : INT_MAX;
		return true;
	}
	value = negative ? -value : value;
	if(value > INT_MAX) {
		value = INT_MAX;
	}
	result = static_cast<int>(value);
	return true;
}

bool strict_double(const char* text, double& result)
{
	if(text == nullptr || *text == '\0') {
		return false;
	}
	const locale_t loc = c_numeric_locale();
	if(loc == static_cast<locale_t>(nullptr)) {
		return false;
	}
	char* end = nullptr;
	// strtod_l also takes exponents, hexadecimal, "inf" and "nan"; an overflow such as "1e999"
	// gives infinity and counts as success.
	const double value = strtod_l(text, &end, loc);
	if(end == text || *end != '\0') {
		return false;
	}
	result = value;
	return true;
}

} // namespace lexical_cast_detail

template<>
int lexical_cast<int, const char*>(const char* a)
{
	int result = 0;
	if(!lexical_cast_detail::strict_int(a, result)) {
		throw bad_lexical_cast();
	}
	return result;
}

template<>
int lexical_cast<int, const std::string&>(const std::string& a)
{
	// A zero byte inside the text is not the end of the text.
	if(a.find('\0') != std::string::npos) {
		throw bad_lexical_cast();
	}
	return lexical_cast<int, const char*>(a.c_str());
}

template<>
int lexical_cast_default<int, const char*>(const char* a, int def)
{
	int result = 0;
	// The default is for unreadable or null text only: "99999999999" gives INT_MAX, not def.
	return lexical_cast_detail::strict_int(a, result) ? result : def;
}

template<>
int lexical_cast_default<int, const std::string&>(const std::string& a, int def)
{
	if(a.find('\0') != std::string::npos) {
		return def;
	}
	return lexical_cast_default<int, const char*>(a.c_str(), def);
}

template<>
double lexical_cast_default<double, const std::string&>(const std::string& a, double def)
{
	double result = 0;
	if(a.find('\0') != std::string::npos) {
		return def;
	}
	return lexical_cast_detail::strict_double(a.c_str(), result) ? result : def;
}

int clamped_atoi(const char* text)
{
	// strtol itself saturates at the limits of long, so clamping before the cast works whether
	// long is 32 or 64 bits wide.
	const long value = std::strtol(text, nullptr, 10);
	return static_cast<int>(std::min<long>(INT_MAX, std::max<long>(INT_MIN, value)));
}

double c_locale_atof(const char* text)
{
	const locale_t loc = lexical_cast_detail::c_numeric_locale();
	if(text == nullptr || loc == static_cast<locale_t>(nullptr)) {
		return 0.0;
	}
	return strtod_l(text, nullptr, loc);
}

leading_integer scan_leading_integer(std::string_view text, unsigned long long limit)
{
	leading_integer res;
	std::size_t i = 0;
	// The "C" blanks, whatever locale the process has set.
	while(i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
		++i;
	}
	if(i < text.size() && (text[i] == '-' || text[i] == '+')) {
		res.negative = text[i] == '-';
		++i;
	}
	for(; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
		res.found = true;
		const unsigned digit = static_cast<unsigned>(text[i] - '0');
		// Tests before multiplying, so nothing overflows. With limit 100 and digit 5, (100 - 5) /
		// 10 is 9: magnitude 9 becomes 95, but 10 becomes 100 and stays there for further digits.
		// The first test keeps limit - digit from wrapping below zero.
		res.magnitude = limit < digit || res.magnitude > (limit - digit) / 10 ? limit : res.magnitude * 10 + digit;
	}
	return res;
}

namespace {

char ascii_tolower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool chars_less_insensitive(char a, char b)
{
	// Folding to lower case decides where the characters between 'Z' and 'a' sort: '_' comes
	// before 'B', which is compared as 'b'.
	return ascii_tolower(a) < ascii_tolower(b);
}

bool chars_equal_insensitive(char a, char b)
{
	return ascii_tolower(a) == ascii_tolower(b);
}
