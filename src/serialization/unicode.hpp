#pragma once

// Characters of UTF-8 byte strings: decoding, 16-bit wide strings (the font
// renderer's form), and case changes on character boundaries.
//
// Decoding keeps the low 16 bits of each character, so characters above
// U+FFFF come out altered.

#include <cstddef>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

namespace utils {

using wide_char = char16_t;
using wide_string = std::u16string;

/** Malformed UTF-8. */
class invalid_utf8_exception : public std::exception
{
};

/** Walks the characters of a UTF-8 byte range; does not own the bytes. */
class utf8_iterator
{
public:
	using iterator_category = std::input_iterator_tag;
	using value_type = wide_char;
	using difference_type = std::ptrdiff_t;
	using pointer = const wide_char*;
	using reference = const wide_char&;
	using position_type = std::pair<std::string::const_iterator, std::string::const_iterator>;

	/** On the first character of @a str. Throws invalid_utf8_exception. */
	explicit utf8_iterator(const std::string& str);
	utf8_iterator(std::string::const_iterator begin, std::string::const_iterator end);

	/** The position past the last character of @a str. */
	static utf8_iterator end(const std::string& str);

	/** Compares the current characters' first bytes. */
	bool operator==(const utf8_iterator& a) const { return current_.first == a.current_.first; }
	bool operator!=(const utf8_iterator& a) const { return !(*this == a); }
	/** Steps to the next character. Throws invalid_utf8_exception. */
	utf8_iterator& operator++();
	wide_char operator*() const { return current_char_; }
	/** Whether the current character is the last one. */
	bool next_is_end() const { return current_.second == string_end_; }
	/** The bytes of the current character: first, one past the last. */
	const position_type& position() const { return current_; }

private:
	void update();

	wide_char current_char_;
	std::string::const_iterator string_end_;
	position_type current_;
};

/** Decodes @a src; on invalid UTF-8 logs one error and returns what came before it. */
wide_string string_to_wstring(const std::string& src);
std::string wstring_to_string(const wide_string& src);
std::string wchar_to_string(wide_char c);

/** Whether @a text is UTF-8 from end to end; nothing is logged. */
bool valid_utf8(const std::string& text);

/**
 * @a text with every character that moves a terminal's cursor or starts one
 * of its sequences blanked: the C0 and C1 controls, DEL, the line and
 * paragraph separators (but newlines when @a keep_newlines). Text that is
 * no UTF-8 keeps its ASCII alone.
 */
std::string printable(const std::string& text, bool keep_newlines = false);

/**
 * What a line may quote of a text from outside: printable() of its first
 * @a most bytes (whole characters), and the count of the bytes left out.
 */
std::string excerpt_line(const std::string& text, std::size_t most, bool keep_newlines = false);

/** Shortens @a str in place to at most @a size characters. */
void truncate_to_chars(std::string& str, std::size_t size);

/** Case changes character by character (only ASCII letters change). Throw invalid_utf8_exception. */
std::string lowercase(const std::string& s);
std::string uppercase(const std::string& s);
/** The first character upper-cased; the remaining bytes unchanged. */
std::string capitalize(const std::string& s);

} // namespace utils
