/*
 * Splits help markup into text runs and element blocks, and builds markup that comes through that
 * split intact. parse_text finds the elements and passes their raw contents to convert_to_kvl,
 * which resolves quotes and backslashes; escape is the counterpart that the builders apply to a
 * value. The remaining functions interpret attribute values read back from the blocks.
 */
#include "help/help_markup.hpp"

#include "media/font.hpp"

#include <algorithm>
#include <cctype>

namespace help {

// A two-state scanner. "a<bold>text='b'</bold>c" gives "a", the block of the bold element, and
// "c". The text before an element is pushed even when empty; the text after the last one only when
// it is not.
std::vector<std::string> parse_text(const std::string& text)
{
	std::vector<std::string> res;
	enum
	{
		TEXT,
		ELEMENT_NAME
	} state = TEXT;
	bool escaped = false;
	std::string buf;
	for(std::size_t pos = 0; pos < text.size(); ++pos) {
		const char c = text[pos];
		if(c == '\\' && !escaped) {
			escaped = true;
			continue;
		}
		if(state == TEXT) {
			if(c == '<' && !escaped) {
				res.push_back(buf);
				buf.clear();
				state = ELEMENT_NAME;
			} else {
				buf.push_back(c);
				escaped = false;
			}
			continue;
		}
		// A backslash in a name only serves to write a backslash.
		escaped = false;
		if(c == '/') {
			throw parse_error("Erroneous / in element name.");
		}
		if(c != '>') {
			buf.push_back(c);
			continue;
		}
		const std::string name = buf;
		buf.clear();
		const std::string closing = "</" + name + ">";
		// The contents run to the first matching closing tag, even one inside quotes, so an
		// element cannot contain another of the same name.
		const std::size_t end = text.find(closing, pos);
		if(end == std::string::npos) {
			throw parse_error("Unterminated element: " + name);
		}
		res.push_back(convert_to_kvl(name, text.substr(pos + 1, end - pos - 1)));
		// Stops on the closing tag's last character, as the loop's ++pos then steps past it.
		pos = end + closing.size() - 1;
		state = TEXT;
	}
	if(state == ELEMENT_NAME) {
		throw parse_error("Element '" + buf + "' continues through end of string.");
	}
	if(!buf.empty()) {
		res.push_back(buf);
	}
	return res;
}

// Unquoted blanks and newlines separate attributes, and each attribute becomes a line of the
// block. For example text='a b' dst='c' gives the lines text="a b" and dst="c". Two separators in
// a row leave an empty token, which becomes a blank line.
std::string convert_to_kvl(const std::string& element_name, const std::string& contents)
{
	std::vector<std::string> tokens;
	std::string token;
	bool quoted = false;
	bool escaped = false;
	for(const char c : contents) {
		if(c == '\\' && !escaped) {
			escaped = true;
		} else if(c == '\'' && !escaped) {
			token.push_back('"');
			quoted = !quoted;
		} else if((c == ' ' || c == '\n') && !escaped && !quoted) {
			tokens.push_back(token);
			token.clear();
		} else {
			token.push_back(c);
			escaped = false;
		}
	}
	if(quoted) {
		throw parse_error("Unterminated single quote after: '" + token + "'");
	}
	if(!token.empty()) {
		tokens.push_back(token);
	}
	std::string res = "[" + element_name + "]\n";
	for(const std::string& t : tokens) {
		res += t;
		res += '\n';
	}
	res += "[/" + element_name + "]\n";
	return res;
}

// Turns it's into it\'s. parse_text passes an element's contents on untouched, so convert_to_kvl
// alone removes the backslashes and one level of escaping is enough.
std::string escape(const std::string& s)
{
	std::string res;
	res.reserve(s.size());
	for(const char c : s) {
		if(c == '\'' || c == '\\') {
			res.push_back('\\');
		}
		res.push_back(c);
	}
	return res;
}

std::string bold(const std::string& s)
{
	return "<bold>text='" + escape(s) + "'</bold>";
}

std::string jump(unsigned amount)
{
	return "<jump>amount=" + std::to_string(amount) + "</jump>";
}

void push_table_cell(table_row& row, const std::string& text)
{
	row.emplace_back(text, static_cast<unsigned>(std::max(0, font::line_width(text, normal_font_size))));
}

// Rows may differ in length; the longest sets the number of columns. With widest cells of 30 and
// 50 pixels and a spacing of 10, the widths are 40 and 60, so the columns start at 0 and 40.
std::string generate_table(const table_spec& tab, unsigned spacing)
{
	std::size_t columns = 0;
	for(const table_row& row : tab) {
		columns = std::max(columns, row.size());
	}
	std::vector<unsigned> widths(columns, 0);
	for(const table_row& row : tab) {
		for(std::size_t j = 0; j < row.size(); ++j) {
			widths[j] = std::max(widths[j], row[j].second + spacing);
		}
	}
	std::vector<unsigned> starts(columns, 0);
	for(std::size_t j = 1; j < columns; ++j) {
		starts[j] = starts[j - 1] + widths[j - 1];
	}
	std::string res;
	for(const table_row& row : tab) {
		for(std::size_t j = 0; j < row.size(); ++j) {
			res += "<jump>to=" + std::to_string(starts[j]) + "</jump>" + row[j].first;
		}
		res += '\n';
	}
	return res;
}

std::string to_lower(const std::string& s)
{
	std::string res = s;
	for(char& c : res) {
		// std::tolower is undefined for negative values other than EOF, which bytes above 127 can
		// be where char is signed.
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return res;
}

bool string_to_bool(const std::string& s)
{
	const std::string l = to_lower(s);
	return l == "yes" || l == "true" || l == "1" || l == "on";
}

ALIGNMENT parse_alignment(const std::string& s)
{
	const std::string l = to_lower(s);
	if(l == "left") {
		return LEFT;
	}
	if(l == "middle") {
		return MIDDLE;
	}
	if(l == "right") {
		return RIGHT;
	}
	// An absent align attribute reads as an empty string, so it means HERE.
	if(l == "here" || l.empty()) {
		return HERE;
	}
	throw parse_error("Invalid alignment string: '" + s + "'");
}

} // namespace help
