/*
 * Edits, splits, parses and matches byte strings, without keeping state between calls. The
 * functions that return a string reference change their argument in place and hand back the same
 * object. The three splitters share one pattern: they walk the text by index, pass each range to
 * add_piece, resume where after_separator says, and add the tail once the loop ends. Range and
 * modifier parsing read their numbers through safe_atoi, so text that holds no number counts as 0
 * instead of failing.
 */
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/lexical_cast.hpp"
#include "base/log.hpp"

namespace utils {

namespace {

// Explicit ranges keep the result independent of the locale, and a negative char is simply outside
// all of them.
bool ascii_isalnum(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_toupper(char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// atoi without its undefined behaviour on overflow: the value saturates at the int limits.
int safe_atoi(const char* s)
{
	while(portable_isspace(*s)) {
		++s;
	}
	bool negative = false;
	if(*s == '+' || *s == '-') {
		negative = *s == '-';
		++s;
	}
	long long value = 0;
	for(; *s >= '0' && *s <= '9'; ++s) {
		value = value * 10 + (*s - '0');
		// Capping at INT_MAX + 1 inside the loop keeps the next multiplication by ten far within
		// long long, however many digits follow. The extra 1 lets "-2147483648" come out exactly;
		// a positive value loses it below.
		if(value > static_cast<long long>(INT_MAX) + 1) {
			value = static_cast<long long>(INT_MAX) + 1;
		}
	}
	if(negative) {
		value = -value;
	}
	if(value > INT_MAX) {
		value = INT_MAX;
	}
	return static_cast<int>(value);
}

/** Finishes a piece [start, end) of @a val as split does. */
void add_piece(std::vector<std::string>& res, const std::string& val, std::size_t start, std::size_t end, int flags,
	bool keep_empty)
{
	std::string piece = val.substr(start, end - start);
	if(flags & STRIP_SPACES) {
		strip(piece);
	}
	// keep_empty overrides REMOVE_EMPTY, for callers whose results depend on the position of a
	// piece. The test comes after stripping.
	if(keep_empty || !(flags & REMOVE_EMPTY) || !piece.empty()) {
		res.push_back(std::move(piece));
	}
}

/** The position after the separator at @a i, past the following blanks with STRIP_SPACES. */
std::size_t after_separator(const std::string& val, std::size_t i, int flags)
{
	++i;
	if(flags & STRIP_SPACES) {
		// Only ' ' is skipped here; a tab or line feed after the separator is left for strip in
		// add_piece.
		while(i < val.size() && val[i] == ' ') {
			++i;
		}
	}
	return i;
}

} // namespace

bool portable_isspace(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_newline(char c)
{
	return c == '\r' || c == '\n';
}

bool is_dash_or_underscore(char c)
{
	return c == '_' || c == '-';
}

bool is_word_delimiter(char c)
{
	return c == ' ' || c == '"' || c == '\'' || c == ',' || c == '-' || c == ':';
}

bool two_dots(char a, char b)
{
	return a == '.' && b == '.';
}

std::string& escape(std::string& str, const std::string& special_chars)
{
	std::string::size_type pos = str.find_first_of(special_chars);
	while(pos != std::string::npos) {
		str.insert(pos, 1, '\\');
		// The insertion moved the special character to pos + 1, so the search resumes behind it.
		// Starting any earlier would find the same character again, or the new backslash when that
		// is in the set, and never end.
		pos = str.find_first_of(special_chars, pos + 2);
	}
	return str;
}

std::string& escape(std::string& str)
{
	static const std::string default_special_chars = "#@{}+-,\\*=";
	return escape(str, default_special_chars);
}

std::string& unescape(std::string& str)
{
	std::string::size_type pos = str.find('\\');
	while(pos != std::string::npos) {
		str.erase(pos, 1);
		// The byte that followed is kept as it is, even another backslash.
		pos = pos < str.size() ? str.find('\\', pos + 1) : std::string::npos;
	}
	return str;
}

std::string& strip(std::string& str)
{
	std::size_t first = 0;
	while(first < str.size() && portable_isspace(str[first])) {
		++first;
	}
	// Without this return the text would be emptied below.
	if(first == str.size()) {
		return str;
	}
	std::size_t last = str.size();
	while(last > first && portable_isspace(str[last - 1])) {
		--last;
	}
	// The tail goes first because last is an index into the unshortened text; erasing the front
	// first would shift it.
	str.erase(last);
	str.erase(0, first);
	return str;
}

std::string& strip_char(std::string& str, char c)
{
	if(!str.empty() && str.front() == c) {
		str.erase(0, 1);
	}
	// The second empty test matters for a text that was just the one character c: back() on an
	// empty string is undefined.
	if(!str.empty() && str.back() == c) {
		str.pop_back();
	}
	return str;
}

std::vector<std::string> split(const std::string& val, char c, int flags)
{
	std::vector<std::string> res;
	std::size_t start = 0;
	for(std::size_t i = 0; i < val.size();) {
		if(val[i] == c) {
			add_piece(res, val, start, i, flags, false);
			// start never passes val.size(), so the substr for the tail is valid even when the
			// text ends in a separator. With the default flags "a, b,,c" gives "a", "b", "c".
			i = start = after_separator(val, i, flags);
		} else {
			++i;
		}
	}
	add_piece(res, val, start, val.size(), flags, false);
	return res;
}

std::vector<std::string> quoted_split(const std::string& val, char c, int flags, char quote)
{
	std::vector<std::string> res;
	std::size_t start = 0;
	for(std::size_t i = 0; i < val.size();) {
		if(val[i] == quote) {
			// Skips the quote and the byte it protects; start stays put, so both remain in the
			// piece. With the default quote, a\,b,c gives a\,b and c. A quote at the very end
			// takes i one past the size, which just ends the loop. Since quote is tested first, it
			// wins if it equals c.
			i += 2;
		} else if(val[i] == c) {
			add_piece(res, val, start, i, flags, false);
			i = start = after_separator(val, i, flags);
		} else {
			++i;
		}
	}
	add_piece(res, val, start, val.size(), flags, false);
	return res;
}

std::vector<std::string> parenthetical_split(
	const std::string& val, char separator, const std::string& left, const std::string& right, int flags)
{
	std::vector<std::string> res;
	if(left.size() != right.size()) {
		ERR_LOG(lg::log_domain_general) << "Left and Right Parenthesis lists not same length\n";
		return res;
	}
	// Holds the closer due for each open parenthesis, innermost last. Its being empty means the
	// scan is at the outermost level.
	std::string expected; // stack of closing characters
	bool in_parenthesis = false;
	std::size_t start = 0;
	for(std::size_t i = 0; i < val.size();) {
		const char ch = val[i];
		if(separator != 0 && !in_parenthesis && ch == separator) {
			add_piece(res, val, start, i, flags, false);
			i = start = after_separator(val, i, flags);
			continue;
		}
		// Closers are tested before openers, so a pair may use the same character for both ends. A
		// closer that is not the one expected is plain text.
		if(!expected.empty() && ch == expected.back()) {
			expected.pop_back();
			if(expected.empty()) {
				if(separator != 0) {
					in_parenthesis = false;
				} else {
					// Empty pieces are kept at parentheses so that outside and inside pieces
					// alternate: "(x)" gives "", "x". Only the tail after the last closer may be
					// dropped as empty.
					add_piece(res, val, start, i, flags, true);
					start = i + 1;
				}
			}
			++i;
			continue;
		}
		const std::size_t k = left.find(ch);
		if(k != std::string::npos) {
			// Only an outermost opener cuts; nested ones stay in the piece, so "a(b(c)d)" gives
			// "a", "b(c)d".
			if(separator == 0 && expected.empty()) {
				add_piece(res, val, start, i, flags, true);
				start = i + 1;
			}
			expected.push_back(right[k]);
			in_parenthesis = true;
		}
		++i;
	}
	add_piece(res, val, start, val.size(), flags, false);
	// An unclosed parenthesis is only logged; the pieces found so far are still returned.
	if(!expected.empty()) {
		ERR_LOG(lg::log_domain_general) << "Mismatched paranthesis:\n" << val << "\n";
	}
	return res;
}

std::string join(const std::vector<std::string>& v, char c)
{
	std::string res;
	for(std::size_t i = 0; i < v.size(); ++i) {
		if(i > 0) {
			res += c;
		}
		res += v[i];
	}
	return res;
}

bool parse_bool(const std::string& str, bool def)
{
	if(str.empty()) {
		return def;
	}
	if(str == "yes" || str == "on" || str == "true") {
		return true;
	}
	// The words before the number: they are no numbers, and most values are words.
	if(str == "no" || str == "off" || str == "false") {
		return false;
	}
	// The two casts use opposite fallbacks to tell a real zero from text that is no number. "0"
	// yields 0 both times and gives false, while "maybe" yields 0 and then 1, passes both tests
	// and gives def.
	if(lexical_cast_default<int, std::string>(str, 0) != 0) {
		return true;
	}
	if(lexical_cast_default<int, std::string>(str, 1) == 0) {
		return false;
	}
	return def;
}

int apply_modifier(int number, const std::string& amount, int minimum)
{
	// 64-bit arithmetic: a large percentage of a large number must not overflow.
	long long value = safe_atoi(amount.c_str());
	if(!amount.empty() && amount.back() == '%') {
		const long long p = static_cast<long long>(number) * value;
		// Rounds to the nearest whole, with exact halves going towards zero. For 10 and "25%", p
		// is 250 and (250 + 49) / 100 is 2, so the result is 12; "-25%" mirrors this and gives 8.
		value = p >= 0 ? (p + 49) / 100 : -((49 - p) / 100);
	}
	long long result = static_cast<long long>(number) + value;
	if(result > INT_MAX) {
		result = INT_MAX;
	} else if(result < INT_MIN) {
		result = INT_MIN;
	}
	// A minimum of 0 or less means no lower bound, so the result may then be negative.
	if(minimum > 0 && result < minimum) {
		result = minimum;
	}
	return static_cast<int>(result);
}

std::pair<int, int> parse_range(const std::string& str)
{
	// The first '-' is taken as the separator, never as a sign, so the lower end cannot be
	// negative: "-5" gives (0, 5).
	const std::size_t dash = str.find('-');
	const int min = safe_atoi(str.substr(0, dash).c_str());
	int max = dash == std::string::npos ? min : safe_atoi(str.substr(dash + 1).c_str());
	// Covers a reversed range and a missing upper end alike: "5-2" gives (5, 5) and "3-" gives (3,
	// 3).
	if(max < min) {
		max = min;
	}
	return {min, max};
}

std::vector<std::pair<int, int>> parse_ranges(const std::string& str)
{
	std::vector<std::pair<int, int>> res;
	// The default flags drop empty pieces, so "1-3,,5" gives (1, 3), (5, 5) and an empty text
	// gives no ranges.
	for(const std::string& piece : split(str)) {
		res.push_back(parse_range(piece));
	}
	return res;
}

bool wildcard_string_match(const std::string& str, const std::string& match)
{
	// The pattern is a chain of segments, each an optional run of '*' and a solid
	// run. f(s) tells whether the text from s matches the pattern from the segment
	// on; it is computed for every s, from the last segment to the first, so the
	// time is bounded by text length times pattern length and nothing recurses.
	// A segment that starts with '*' matches also when the text is used up.
	struct segment
	{
		bool wild;
		// The solid run is [solid_begin, solid_end) in match; it holds no '*' but may hold '?'.
		std::size_t solid_begin;
		std::size_t solid_end;
	};
	std::vector<segment> segments;
	std::size_t m = 0;
	for(;;) {
		const bool wild = m < match.size() && match[m] == '*';
		const std::size_t solid_begin = match.find_first_not_of('*', m);
		if(solid_begin == std::string::npos) {
			// A segment with an empty solid run closes every chain, even for an empty pattern, so
			// segments.back() below exists. "a*b" becomes "a", "*b" and an empty segment that is
			// not wild.
			segments.push_back({wild, match.size(), match.size()});
			break;
		}
		const std::size_t solid_end = std::min(match.find('*', solid_begin), match.size());
		segments.push_back({wild, solid_begin, solid_end});
		m = solid_end;
	}

	const std::size_t n = str.size();
	std::vector<char> next(n + 1), cur(n + 1);
	{
		// The last segment has no solid run: the rest of the text must be empty unless it is wild.
		const segment& last = segments.back();
		for(std::size_t s = 0; s <= n; ++s) {
			next[s] = last.wild || s == n;
		}
	}
	// Starts at the segment before the last, whose row is already in next. The decrement inside
	// the condition lets the unsigned index stop after 0.
	for(std::size_t j = segments.size() - 1; j-- > 0;) {
		const segment& seg = segments[j];
		const std::size_t run = seg.solid_end - seg.solid_begin;
		const auto matches_at = [&](std::size_t p) {
			if(p + run > n) {
				return false;
			}
			for(std::size_t i = 0; i < run; ++i) {
				const char c = match[seg.solid_begin + i];
				if(c != '?' && c != str[p + i]) {
					return false;
				}
			}
			return true;
		};
		cur[n] = seg.wild;
		bool any_later = false; // some p >= s matches with the rest
		for(std::size_t s = n; s-- > 0;) {
			// matches_at has to come first: it ensures s + run <= n, which keeps the index into
			// next in bounds.
			const bool here = matches_at(s) && next[s + run];
			any_later = any_later || here;
			// A wild segment may begin its solid run at any later position, so one hit at p makes
			// every s up to p true. For "axb" against "a*b", the 'b' at 2 sets positions 0 to 2,
			// and 'a' at 0 then finds next[1] set.
			cur[s] = seg.wild ? any_later : here;
		}
		// The row just computed becomes the one the preceding segment reads. The old one can be
		// reused uncleared, as each round writes all n + 1 entries.
		next.swap(cur);
	}
	return next[0] != 0;
}

bool word_match(const std::string& message, const std::string& word)
{
	const std::size_t first = message.find(word);
	if(first == std::string::npos) {
		return false;
	}
	// The ends of the message count as delimiters, and testing for them first keeps both index
	// reads inside it.
	const bool start_ok = first == 0 || is_word_delimiter(message[first - 1]);
	const std::size_t after = first + word.size();
	const bool end_ok = after >= message.size() || is_word_delimiter(message[after]);
	return start_ok && end_ok;
}

bool word_completion(std::string& text, std::vector<std::string>& wordlist)
{
	// Past this point the word to complete has at least one character, so an empty prefix never
	// matches the whole list.
	if(text.empty() || text.back() == ' ') {
		wordlist.clear();
		return false;
	}
	const std::size_t last_space = text.rfind(' ');
	const bool at_start = last_space == std::string::npos;
	const std::size_t word_start = at_start ? 0 : last_space + 1;
	const std::string semiword = text.substr(word_start);

	std::vector<std::string> candidates;
	std::string best;
	for(const std::string& word : wordlist) {
		if(word.size() < semiword.size()) {
			continue;
		}
		bool prefix = true;
		for(std::size_t i = 0; i < semiword.size(); ++i) {
			if(!chars_equal_insensitive(word[i], semiword[i])) {
				prefix = false;
				break;
			}
		}
		if(!prefix) {
			continue;
		}
		if(candidates.empty()) {
			// The first candidate supplies the letter case, and later ones can only shorten it.
			// "say he" with "Hello" and "help" becomes "say Hel".
			best = word;
		} else {
			std::size_t common = 0;
			while(common < best.size() && common < word.size()
				&& ascii_toupper(best[common]) == ascii_toupper(word[common])) {
				++common;
			}
			best.erase(common);
		}
		candidates.push_back(word);
	}
	// Without a candidate the text stays as typed, but wordlist still ends up empty through the
	// swap.
	if(!candidates.empty()) {
		text.replace(word_start, std::string::npos, best);
	}
	wordlist.swap(candidates);
	return at_start;
}

bool isvalid_username(const std::string& name)
{
	if(name.empty()) {
		return false;
	}
	bool letter_or_digit = false;
	for(const char c : name) {
		if(ascii_isalnum(c)) {
			letter_or_digit = true;
		} else if(!is_dash_or_underscore(c)) {
			return false;
		}
	}
	// Rejects names made of dashes and underscores alone, such as "_-".
	return letter_or_digit;
}

} // namespace utils
