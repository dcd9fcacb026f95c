#pragma once

// Conversions between text and numbers.
//
// Two behaviours, chosen by the source type:
// - the stream conversion (most sources): the source is written to a string
//   stream and the target read back, so '12abc' reads as 12 and ' 7' as 7;
//   bytes after the value are ignored and an empty or unreadable text fails;
// - the strict conversion (int from const char*, and the explicit forms
//   lexical_cast<int, const std::string&>, lexical_cast_default<int, const std::string&>,
//   lexical_cast_default<double, const std::string&>): the whole text must be one
//   number (leading white space and a sign allowed); integers saturate at the
//   int limits.
// Neither depends on the process locale: a dot is always the decimal mark.

#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

/** The conversion failed. Thrown by value, caught by type; carries nothing. */
class bad_lexical_cast
{
};

namespace lexical_cast_detail {

/** The stream conversion; false when it fails. */
template<typename To, typename From>
bool stream_convert(const From& a, To& result)
{
	if constexpr(std::is_same_v<From, std::string> && std::is_arithmetic_v<To>) {
		// Reading a number from nothing fails; no stream needs building to say so.
		if(a.empty()) {
			return false;
		}
	}
	std::stringstream ss;
	ss.imbue(std::locale::classic());
	if(!(ss << a)) {
		return false;
	}
	To value{};
	if(!(ss >> value)) {
		return false;
	}
	result = value;
	return true;
}

/** strtol-like over the whole text, saturating at the int limits; false unless all of it is the number. */
bool strict_int(const char* text, int& result);
/** strtod-like over the whole text in the "C" number format; false unless all of it is the number. */
bool strict_double(const char* text, double& result);

} // namespace lexical_cast_detail

/** Converts @a a to To; throws bad_lexical_cast on failure. */
template<typename To, typename From>
To lexical_cast(From a)
{
	To result{};
	if(!lexical_cast_detail::stream_convert(a, result)) {
		throw bad_lexical_cast();
	}
	return result;
}

/** Converts @a a to To; @a def on failure. */
template<typename To, typename From>
To lexical_cast_default(From a, To def = To())
{
	To result{};
	if(!lexical_cast_detail::stream_convert(a, result)) {
		return def;
	}
	return result;
}

/** The stream conversion to int; @a def (unclamped) on failure, else clamped to [@a min, @a max]. */
template<typename To, typename From>
To lexical_cast_in_range(From a, To def, To min, To max)
{
	To result{};
	if(!lexical_cast_detail::stream_convert(a, result)) {
		return def;
	}
	if(result < min) {
		return min;
	}
	if(result > max) {
		return max;
	}
	return result;
}

// The strict forms.
template<>
int lexical_cast<int, const char*>(const char* a);
template<>
int lexical_cast<int, const std::string&>(const std::string& a);
template<>
int lexical_cast_default<int, const char*>(const char* a, int def);
template<>
int lexical_cast_default<int, const std::string&>(const std::string& a, int def);
template<>
double lexical_cast_default<double, const std::string&>(const std::string& a, double def);

/**
 * Reads like the C library's atoi: the number at the start of @a text (blanks
 * and a sign allowed), 0 if there is none; clamped to the int range instead of
 * undefined on overflow.
 */
int clamped_atoi(const char* text);

/**
 * Reads like the C library's atof in the "C" locale, whatever locale the
 * process has set: the number at the start of @a text, 0 if there is none.
 */
double c_locale_atof(const char* text);

/** The integer at the start of a text, as a stream would read it. */
struct leading_integer
{
	bool found = false;               ///< digits came after the blanks and the sign
	bool negative = false;            ///< a '-' stood before them
	unsigned long long magnitude = 0; ///< their value, saturated at the scan's limit
};

/**
 * Scans blanks, an optional sign and digits at the start of @a text, without
 * building a stream; the magnitude stops at @a limit, so any length of digits
 * is safe.
 */
leading_integer scan_leading_integer(std::string_view text, unsigned long long limit);

/** ASCII case-insensitive a < b. */
bool chars_less_insensitive(char a, char b);
/** ASCII case-insensitive a == b. */
bool chars_equal_insensitive(char a, char b);
