/*
 * Decodes UTF-8 byte strings one character at a time and builds conversion, blanking, truncation
 * and ASCII case changes on that walk. The iterator's update() does all the decoding and is the
 * one place that throws on malformed bytes; some callers catch the exception and fall back, while
 * the case changes let it through. Characters come out as 16-bit values, so functions that must
 * keep the text intact copy or cut by the iterator's byte positions, and those that re-encode go
 * through append_utf8.
 */
#include "serialization/unicode.hpp"

#include "base/log.hpp"

#include <algorithm>

namespace utils {

utf8_iterator::utf8_iterator(const std::string& str)
	: current_char_(0)
	, string_end_(str.end())
	, current_(str.begin(), str.begin())
{
	update();
}

utf8_iterator::utf8_iterator(std::string::const_iterator begin, std::string::const_iterator end)
	: current_char_(0)
	, string_end_(end)
	, current_(begin, begin)
{
	update();
}

utf8_iterator utf8_iterator::end(const std::string& str)
{
	return utf8_iterator(str.end(), str.end());
}

utf8_iterator& utf8_iterator::operator++()
{
	// At the end both positions equal string_end_, so a further step stays there.
	current_.first = current_.second;
	update();
	return *this;
}

void utf8_iterator::update()
{
	// The end reads as character 0, just like a real NUL byte, so loops must compare iterators and
	// not test the value.
	if(current_.first == string_end_) {
		current_.second = string_end_;
		current_char_ = 0;
		return;
	}
	const unsigned char lead = static_cast<unsigned char>(*current_.first);
	std::size_t size;
	if(lead < 0x80) {
		size = 1;
	} else if((lead & 0xE0) == 0xC0) {
		size = 2;
	} else if((lead & 0xF0) == 0xE0) {
		size = 3;
	} else if((lead & 0xF8) == 0xF0) {
		size = 4;
	} else if((lead & 0xFC) == 0xF8) {
		size = 5;
	} else if((lead & 0xFE) == 0xFC) {
		size = 6;
	} else {
		throw invalid_utf8_exception();
	}

	// Keeps the lead byte's payload bits: for size 3 the mask is 0xFF >> 4 = 0x0F, so E2 82 AC
	// starts with 2 and ends as 0x20AC.
	unsigned int value = size == 1 ? lead : lead & (0xFFu >> (size + 1));
	std::string::const_iterator it = current_.first;
	++it;
	for(std::size_t i = 1; i < size; ++i, ++it) {
		if(it == string_end_) {
			throw invalid_utf8_exception();
		}
		const unsigned char c = static_cast<unsigned char>(*it);
		if((c & 0xC0) != 0x80) {
			throw invalid_utf8_exception();
		}
		// Masking at each step keeps long sequences within 16 bits: F0 9F 98 80 (U+1F600) yields
		// 0xF600.
		value = ((value << 6) | (c & 0x3F)) & 0xFFFF;
	}
	current_.second = it;
	current_char_ = static_cast<wide_char>(value);
}

wide_string string_to_wstring(const std::string& src)
{
	wide_string res;
	try {
		const utf8_iterator end = utf8_iterator::end(src);
		for(utf8_iterator it(src); it != end; ++it) {
			res.push_back(*it);
		}
	} catch(const invalid_utf8_exception&) {
		ERR_LOG(lg::log_domain_general) << "Invalid UTF-8 string: \"" << src << "\"\n";
	}
	return res;
}

std::string printable(const std::string& text, bool keep_newlines)
{
	const auto control = [keep_newlines](unsigned c) {
		return (c < 0x20 && !(keep_newlines && c == '\n')) || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
	};
	std::string out;
	out.reserve(text.size());
	try {
		for(utf8_iterator it(text), end = utf8_iterator::end(text); it != end; ++it) {
			if(control(*it)) {
				out += ' ';
			} else {
				// Copies the source bytes instead of re-encoding the 16-bit value, so characters
				// above U+FFFF survive.
				out.append(it.position().first, it.position().second);
			}
		}
	} catch(const invalid_utf8_exception&) {
		// Decoding may fail midway, so the partial result is dropped and the text redone byte by
		// byte: "a", 0xFF, "b" becomes "a?b".
		out.clear();
		for(const char c : text) {
			const auto byte = static_cast<unsigned char>(c);
			out += byte >= 0x80 ? '?' : control(byte) ? ' ' : c;
		}
	}
	return out;
}

std::string excerpt_line(const std::string& text, std::size_t most, bool keep_newlines)
{
	// With "aé" (3 bytes) and most = 2, text[2] is a continuation byte, so cut drops to 1 and the
	// result is "a... (2 more bytes)".
	std::size_t cut = std::min(text.size(), most);
	// Whole characters only.
	while(cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
		--cut;
	}
	const std::string line = printable(text.substr(0, cut), keep_newlines);
	return cut == text.size() ? line : line + "... (" + std::to_string(text.size() - cut) + " more bytes)";
}

namespace {

// Three bytes are enough for any 16-bit value; 0xE9 takes the middle branch and gives C3 A9.
void append_utf8(std::string& out, wide_char c)
{
	if(c < 0x80) {
		out += static_cast<char>(c);
	} else if(c < 0x800) {
		out += static_cast<char>(0xC0 | (c >> 6));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else {
		out += static_cast<char>(0xE0 | (c >> 12));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	}
}

// The "C" classification maps only ASCII letters; the process never changes
// LC_CTYPE's character classes, and text must not depend on the locale either.
wide_char ascii_lower(wide_char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<wide_char>(c - 'A' + 'a') : c;
}

wide_char ascii_upper(wide_char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<wide_char>(c - 'a' + 'A') : c;
}

template<typename Map>
std::string map_chars(const std::string& s, Map map)
{
	if(s.empty()) {
		return s;
	}
	std::string res;
	res.reserve(s.size());
	const utf8_iterator end = utf8_iterator::end(s);
	for(utf8_iterator it(s); it != end; ++it) {
		append_utf8(res, map(*it));
	}
	return res;
}

} // namespace

std::string wstring_to_string(const wide_string& src)
{
	std::string res;
	res.reserve(src.size());
	for(const wide_char c : src) {
		append_utf8(res, c);
	}
	return res;
}

std::string wchar_to_string(wide_char c)
{
	std::string res;
	append_utf8(res, c);
	return res;
}

void truncate_to_chars(std::string& str, std::size_t size)
{
	// Cut at the byte where character number size begins, so that the kept
	// characters keep their bytes (also those beyond 16 bits).
	try {
		const utf8_iterator end = utf8_iterator::end(str);
		std::size_t count = 0;
		for(utf8_iterator it(str); it != end; ++it, ++count) {
			// Tested before stepping on, so size 0 empties the string and a string of size
			// characters or fewer is left as it is. Malformed bytes met before the cut leave it
			// unchanged too.
			if(count == size) {
				const std::size_t offset = static_cast<std::size_t>(it.position().first - str.cbegin());
				str.erase(offset);
				return;
			}
		}
	} catch(const invalid_utf8_exception&) {
		ERR_LOG(lg::log_domain_general) << "Invalid UTF-8 string: \"" << str << "\"\n";
	}
}

std::string lowercase(const std::string& s)
{
	return map_chars(s, ascii_lower);
}

std::string uppercase(const std::string& s)
{
	return map_chars(s, ascii_upper);
}

std::string capitalize(const std::string& s)
{
	// Without this, the end iterator's 0 would turn an empty string into a single NUL.
	if(s.empty()) {
		return s;
	}
	const utf8_iterator it(s);
	std::string res = wchar_to_string(ascii_upper(*it));
	// The rest is appended undecoded, so malformed bytes after the first character do not throw
	// here.
	res.append(it.position().second, s.end());
	return res;
}

bool valid_utf8(const std::string& text)
{
	try {
		const utf8_iterator end = utf8_iterator::end(text);
		// The body is empty because constructing and advancing the iterator already check each
		// character.
		for(utf8_iterator it(text); it != end; ++it) {
		}
		return true;
	} catch(const invalid_utf8_exception&) {
		return false;
	}
}

} // namespace utils
