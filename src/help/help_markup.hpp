#pragma once

// The help's markup: plain text with elements written as "<name>attributes</name>",
// where the attributes are key='value' pairs. A topic's text is split into
// plain-text runs and element blocks; an element block is a one-node KVL text
// that the text area reads. The builders below write markup that survives the
// split unchanged, so generated pages can quote any name safely.

#include <string>
#include <utility>
#include <vector>

namespace help {

/** The error of the help parsers (markup and help configuration). */
struct parse_error
{
	explicit parse_error(const std::string& msg) : message(msg) {}
	std::string message;
};

/** Where an element sits on its line. */
enum ALIGNMENT
{
	LEFT,
	MIDDLE,
	RIGHT,
	HERE
};

/**
 * Raw markup to a list of plain-text runs and element blocks (an entry is a
 * block when it is non-empty and begins with '['). Throws parse_error.
 */
std::vector<std::string> parse_text(const std::string& text);

/** One element's attribute text to its element block. Throws parse_error on an unterminated quote. */
std::string convert_to_kvl(const std::string& element_name, const std::string& contents);

/** A backslash before every single quote and backslash, for a single-quoted attribute value. */
std::string escape(const std::string& s);

/** "<bold>text='...'</bold>" of @a s, escaped. */
std::string bold(const std::string& s);

/** "<jump>amount=n</jump>". */
std::string jump(unsigned amount);

/** A table cell: its markup and its pixel width. */
typedef std::pair<std::string, unsigned> table_cell;
typedef std::vector<table_cell> table_row;
typedef std::vector<table_row> table_spec;

/** Appends @a text with its one-line width at the help's normal size. */
void push_table_cell(table_row& row, const std::string& text);

/** Markup that lays the cells out in columns, each column as wide as its widest cell plus @a spacing. */
std::string generate_table(const table_spec& tab, unsigned spacing);

/** Lower case byte by byte, by the C library's rule. */
std::string to_lower(const std::string& s);

/** "yes", "true", "1" or "on" in any case; anything else is false. */
bool string_to_bool(const std::string& s);

/** "left", "middle", "right", "here" or empty (any case); throws parse_error for any other value. */
ALIGNMENT parse_alignment(const std::string& s);

/** The help's normal font size, which table widths are measured at. */
constexpr int normal_font_size = 12;

} // namespace help
