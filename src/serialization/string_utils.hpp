#pragma once

// Small byte-string functions used on attribute values and user input.
// Nothing here decodes UTF-8: a byte of 0x80 or above is never white space, a
// letter or a digit, and passes through unchanged. Nothing throws on bad input.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/tstring.hpp"

namespace utils {

/** Name -> value, filled by message builders for interpolation. */
using string_map = std::map<std::string, translatable_string>;

/** Split flags. */
enum
{
	REMOVE_EMPTY = 0x01, ///< drop pieces that are empty (after stripping)
	STRIP_SPACES = 0x02  ///< strip each piece and skip the blanks after a separator
};

/** 0x09..0x0D and 0x20. */
bool portable_isspace(char c);
/** '\r' or '\n'. */
bool is_newline(char c);
/** '_' or '-'. */
bool is_dash_or_underscore(char c);
/** One of: blank, '"', '\'', ',', '-', ':'. */
bool is_word_delimiter(char c);
/** Both are '.'. */
bool two_dots(char a, char b);

/** Puts a backslash before every character of @a special_chars in @a str. */
std::string& escape(std::string& str, const std::string& special_chars);
/** The same with the default set: # @ { } + - , \ * = */
std::string& escape(std::string& str);
/** Removes every backslash, keeping the byte after it. */
std::string& unescape(std::string& str);

/** Removes leading and trailing white space; an all-white-space text stays as it is. */
std::string& strip(std::string& str);
/** Removes one @a c from the start and one from the end, where present. */
std::string& strip_char(std::string& str, char c);

std::vector<std::string> split(const std::string& val, char c = ',', int flags = REMOVE_EMPTY | STRIP_SPACES);

/** split, where @a quote protects the byte after it (both stay in the piece). */
std::vector<std::string> quoted_split(const std::string& val, char c = ',', int flags = REMOVE_EMPTY | STRIP_SPACES,
	char quote = '\\');

/**
 * Splits at @a separator outside parentheses, or, with separator 0, at the
 * parentheses themselves ("name(a1,a2)" -> "name", "a1,a2"). @a left and @a right
 * pair opening and closing characters by position.
 */
std::vector<std::string> parenthetical_split(const std::string& val, char separator = 0,
	const std::string& left = "(", const std::string& right = ")", int flags = REMOVE_EMPTY | STRIP_SPACES);

std::string join(const std::vector<std::string>& v, char c = ',');

/** "yes"/"on"/"true" or a non-zero integer: true; "no"/"off"/"false" or a zero integer: false; else @a def. */
bool parse_bool(const std::string& str, bool def = false);

/** @a number changed by @a amount ("5", "-3", "+10", "25%"), bounded below by @a minimum when it is above 0. */
int apply_modifier(int number, const std::string& amount, int minimum = 0);

/** "2-5" -> (2, 5); "7" -> (7, 7); the maximum is raised to the minimum. */
std::pair<int, int> parse_range(const std::string& str);
/** Comma-separated ranges. */
std::vector<std::pair<int, int>> parse_ranges(const std::string& str);

/** '*' matches any run of bytes, '?' exactly one. */
bool wildcard_string_match(const std::string& str, const std::string& match);

/** Whether the first occurrence of @a word in @a message stands between word delimiters. */
bool word_match(const std::string& message, const std::string& word);

/**
 * Completes the last word of @a text from @a wordlist (case-insensitive prefix),
 * up to the longest common prefix of the candidates; @a wordlist becomes the
 * candidates. True when the word stood at the start of the line.
 */
bool word_completion(std::string& text, std::vector<std::string>& wordlist);

/** Not empty, only ASCII letters, digits, '_' and '-', and at least one letter or digit. */
bool isvalid_username(const std::string& name);

} // namespace utils
