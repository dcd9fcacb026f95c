/*
 * Converts terrain codes, lists and whole maps between text and their packed form, and matches
 * codes against patterns. A code is two 32-bit layers, base and overlay, of up to four characters
 * each. Text passes from for_each_cell, which splits rows and cells, to string_to_code_, which
 * also takes off a starting position number. The matchers share walk_pattern and differ in whether
 * the wildcard masks are computed during the walk or were stored beforehand in a terrain_match.
 */
#include "map/terrain_translation.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"

namespace t_translation {

namespace {

// Indexed by the position of the '*': the mask keeps the characters before it. A star in first
// place gives 0, which lets any layer through.
const t_layer wildcard_masks[4] = {0x00000000, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};

// The first character goes into the highest byte and unused bytes stay 0, so "Gg" becomes
// 0x47670000. The caller must make sure of at most four characters, since a fifth would give an
// invalid shift. The cast to unsigned char keeps bytes from 0x80 up from spreading their sign into
// the other characters.
t_layer pack(const std::string& str)
{
	t_layer r = 0;
	for(std::size_t i = 0; i < str.size(); ++i) {
		r |= static_cast<t_layer>(static_cast<unsigned char>(str[i])) << (24 - 8 * i);
	}
	return r;
}

// The first star decides and whatever follows it is ignored. "G*" has it at position 1 and gives
// 0xFF000000; a layer without a star gives the full mask, which demands equality.
t_layer layer_mask(t_layer layer)
{
	for(int i = 0; i < 4; ++i) {
		if(((layer >> (24 - 8 * i)) & 0xFF) == '*') {
			return wildcard_masks[i];
		}
	}
	return 0xFFFFFFFF;
}

bool layer_has_wildcard(t_layer layer)
{
	for(int i = 0; i < 4; ++i) {
		if(((layer >> (24 - 8 * i)) & 0xFF) == '*') {
			return true;
		}
	}
	return false;
}

void append_layer(std::string& out, t_layer layer)
{
	for(int i = 0; i < 4; ++i) {
		const unsigned char c = static_cast<unsigned char>((layer >> (24 - 8 * i)) & 0xFF);
		// Zero bytes are the padding of codes shorter than four characters and must not reach the
		// text.
		if(c != 0x00 && c != 0xFF) {
			out += static_cast<char>(c);
		}
	}
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string strip_blanks(const std::string& str)
{
	std::size_t first = 0;
	std::size_t last = str.size();
	while(first < last && is_blank(str[first])) {
		++first;
	}
	while(last > first && is_blank(str[last - 1])) {
		--last;
	}
	return str.substr(first, last - first);
}

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

/**
 * Walks the cells of map text: line breaks before the first row and between
 * rows are passed over, cells end at a comma or a line break, and text of
 * fewer than two characters holds none. @a cell gets each cell's text, its
 * column and row, and whether it ends its row. Returns the column after the
 * last cell: 0 unless the text ends in a comma.
 */
template<typename Cell>
std::size_t for_each_cell(std::string_view str, const Cell& cell)
{
	std::size_t offset = 0;
	while(offset < str.size() && is_line_break(str[offset])) {
		++offset;
	}
	if(str.size() - offset < 2) {
		return 0;
	}

	std::size_t x = 0;
	std::size_t y = 0;
	while(offset < str.size()) {
		const std::size_t sep = str.find_first_of(",\n\r", offset);
		const std::size_t end = sep == std::string_view::npos ? str.size() : sep;
		// The end of the text closes a row just as a line break does, so a last line without one
		// is still complete.
		const bool row_end = sep == std::string_view::npos || is_line_break(str[sep]);
		cell(std::string(str.substr(offset, end - offset)), x, y, row_end);
		if(row_end) {
			++y;
			x = 0;
			offset = end;
			// A run of line breaks counts as one, so "\r\n" and blank lines do not produce empty
			// rows.
			while(offset < str.size() && is_line_break(str[offset])) {
				++offset;
			}
		} else {
			++x;
			offset = sep + 1;
		}
	}
	// After "a,b," the walk has moved on to column 2 but finds no more text, so 2 is returned;
	// after "a,b" the row was closed and x is back at 0.
	return x;
}

std::string too_large_map()
{
	// The limit counts cells with the border, while the message names the board without its ring
	// of 1 on each side.
	const std::string side = std::to_string(max_map_cells_per_side - 2);
	return "Map is larger than " + side + "x" + side;
}

// Reports the text and answers with the void code instead of throwing, so one bad code does not
// stop the reading of a list or map here.
terrain_code invalid_code(const std::string& given)
{
	lg::data_problem_stream() << sgettext("Invalid terrain found probably an 1.2 terrain format, terrain = ") << given
							  << "\n";
	return VOID_CODE;
}

/** The pattern walk shared by every matcher; @a masked says whether entry i is tested through its mask. */
template<typename MaskedTest>
bool walk_pattern(const terrain_code& src, const terrain_list& list, MaskedTest masked)
{
	if(list.empty()) {
		return false;
	}
	// result is the answer that a hit at this point of the list gives. Each NOT_CODE flips it, and
	// running off the end gives the opposite. For the list A, !, B, * the code A gives true and B
	// false, and any other code reaches the star and gives false. For !, A the code A gives false
	// and all others true.
	bool result = true;
	for(std::size_t i = 0; i < list.size(); ++i) {
		const terrain_code& entry = list[i];
		if(entry == STAR_CODE) {
			return result;
		}
		if(entry == NOT_CODE) {
			result = !result;
			continue;
		}
		if(entry == src || masked(i)) {
			return result;
		}
	}
	return !result;
}

} // namespace

terrain_code::terrain_code(const std::string& b, const std::string& o)
	: base(string_to_layer_(b))
	, overlay(string_to_layer_(o))
{
}

terrain_code::terrain_code(const std::string& b, t_layer o)
	: base(string_to_layer_(b))
	, overlay(o)
{
}

terrain_match::terrain_match()
	: has_wildcard(false)
	, is_empty(true)
{
}

// has_wildcard and is_empty are computed from terrain, so terrain has to be declared before them
// in the class. mask and masked_terrain run parallel to terrain, and the matcher uses one index
// for all three.
terrain_match::terrain_match(const std::string& str, const t_layer filler)
	: terrain(read_list(str, filler))
	, has_wildcard(contains_wildcard(terrain))
	, is_empty(terrain.empty())
{
	mask.reserve(terrain.size());
	masked_terrain.reserve(terrain.size());
	for(const terrain_code& t : terrain) {
		mask.push_back(wildcard_mask(t));
		masked_terrain.push_back(t & mask.back());
	}
}

terrain_match::terrain_match(const terrain_code& tcode)
	: terrain(1, tcode)
	, mask(1, wildcard_mask(tcode))
	, masked_terrain(1, tcode & wildcard_mask(tcode))
	, has_wildcard(contains_wildcard(tcode))
	, is_empty(false)
{
}

// Raises an error for text that is too long, unlike string_to_code_, which reports it and returns
// the void code.
t_layer string_to_layer_(const std::string& str)
{
	if(str.empty()) {
		return EMPTY_LAYER;
	}
	if(str.size() > 4) {
		kvl_exception("str.size() <= 4", "src/terrain_translation", __LINE__, "string_to_layer_",
			translatable_string(
				std::string(sgettext("A terrain with a string with more than 4 characters has been found, the "
									 "affected terrain is :")) +
				str));
	}
	return pack(str);
}

// Takes "number base^overlay", where number and overlay are optional. "2 Kh" sets start_position
// to 2 and gives the base 0x4B680000. Without a number start_position is left untouched, so the
// caller must set it to a value that means none.
terrain_code string_to_code_(const std::string& str, int& start_position, const t_layer filler)
{
	std::string t = strip_blanks(str);
	if(t.empty()) {
		return terrain_code();
	}

	const std::size_t space = t.find(' ');
	if(space != std::string::npos) {
		try {
			start_position = lexical_cast<int>(t.substr(0, space));
		} catch(const bad_lexical_cast&) {
			return invalid_code(str);
		}
		t.erase(0, space + 1);
	}

	const std::size_t caret = t.find('^');
	if(caret == std::string::npos) {
		if(t.size() > 4) {
			return invalid_code(str);
		}
		// filler becomes the overlay only when the text has no caret. The two markers do not get a
		// wildcard overlay, because walk_pattern recognises them by comparing whole codes.
		terrain_code result(t.empty() ? EMPTY_LAYER : pack(t), filler);
		if(filler == WILDCARD_LAYER && (result.base == NOT_CODE.base || result.base == STAR_CODE.base)) {
			result.overlay = EMPTY_LAYER;
		}
		return result;
	}

	// Each side may have up to four characters. A caret with nothing after it means an empty
	// overlay, whatever filler is.
	if(caret > 4 || t.size() - caret - 1 > 4) {
		return invalid_code(str);
	}
	const std::string b = t.substr(0, caret);
	const std::string o = t.substr(caret + 1);
	return terrain_code(b.empty() ? EMPTY_LAYER : pack(b), o.empty() ? EMPTY_LAYER : pack(o));
}

terrain_code read_terrain_code(const std::string& str, const t_layer filler)
{
	int ignored = -1;
	return string_to_code_(str, ignored, filler);
}

// The counterpart of string_to_code_. Numbers below 1 are not written, which is how
// write_terrain_code asks for the bare code with -1.
std::string code_to_string_(const terrain_code& tcode, const int start_position)
{
	std::string out;
	if(start_position >= 1) {
		out = std::to_string(start_position);
		out += ' ';
	}
	append_layer(out, tcode.base);
	if(tcode.overlay != EMPTY_LAYER) {
		out += '^';
		append_layer(out, tcode.overlay);
	}
	return out;
}

std::string write_terrain_code(const terrain_code& tcode) { return code_to_string_(tcode, -1); }

// Empty text gives an empty list, and a comma at the very end adds no entry, but "A,,B" has an
// empty code in the middle. Blanks around entries are stripped, so the ", " of write_list reads
// back.
terrain_list read_list(const std::string& str, const t_layer filler)
{
	terrain_list result;
	std::size_t offset = 0;
	while(offset < str.size()) {
		const std::size_t comma = str.find(',', offset);
		const std::size_t end = comma == std::string::npos ? str.size() : comma;
		result.push_back(read_terrain_code(str.substr(offset, end - offset), filler));
		offset = comma == std::string::npos ? str.size() : comma + 1;
	}
	return result;
}

std::string write_list(const terrain_list& list)
{
	std::string out;
	for(std::size_t i = 0; i < list.size(); ++i) {
		if(i != 0) {
			out += ", ";
		}
		out += write_terrain_code(list[i]);
	}
	return out;
}

// The result is indexed by column first, then row. Positions are in cells, border included;
// gamemap::read turns them into locations.
terrain_map read_game_map(std::string_view str, starting_positions& positions)
{
	terrain_map result;
	int width = -1;
	const std::size_t last_x =
		for_each_cell(str, [&](const std::string& text, std::size_t cx, std::size_t cy, bool row_end) {
			const int x = static_cast<int>(cx), y = static_cast<int>(cy);
			int start = -1;
			const terrain_code code = string_to_code_(text, start, EMPTY_LAYER);
			if(start != -1) {
				const auto it = positions.find(start);
				if(it == positions.end()) {
					positions.emplace(start, coordinate{x, y});
				} else {
					WRN_LOG(lg::log_domain_general) << "Starting position " << start << " is redefined.\n";
					// The last cell that carries a number keeps it.
					it->second = coordinate{x, y};
				}
			}

			// Bounded before anything grows: a long row after a short first one,
			// or a huge map, must not cost memory before it is refused.
			if(cx >= max_map_cells_per_side || cy >= max_map_cells_per_side) {
				ERR_LOG(lg::log_domain_general)
					<< "Map larger than the largest board at line offset " << y << " position offset " << x << "\n";
				throw error(too_large_map());
			}
			// The first row sets the width. If it has 3 cells, a later row is refused as soon as
			// it reaches x 3, or when it ends at any x other than 2.
			const bool not_rectangle = (y > 0 && x >= width) || (row_end && y > 0 && x != width - 1);
			if(not_rectangle) {
				ERR_LOG(lg::log_domain_general)
					<< "Map not a rectangle error occured at line offset " << y << " position offset " << x << "\n";
				throw error("Map not a rectangle.");
			}
			if(result.size() <= cx) {
				result.resize(cx + 1);
			}
			if(result[cx].size() <= cy) {
				result[cx].resize(cy + 1);
			}
			result[cx][cy] = code;

			// width stays -1 during the first row, which is why the rectangle test applies only
			// from y 1 on.
			if(row_end && y == 0) {
				width = x + 1;
			}
		});

	// A comma at the end of the text leaves the last row without a closing cell, so the test
	// inside the walk never saw its end.
	if(last_x != 0) {
		ERR_LOG(lg::log_domain_general) << "Map not a rectangle error occured at the end\n";
		throw error("Map not a rectangle.");
	}
	return result;
}

std::string write_game_map(const terrain_map& map, starting_positions positions)
{
	// The first number (in number order) listed for a cell is the one written there.
	std::map<std::pair<int, int>, int> number_at;
	for(const auto& p : positions) {
		number_at.emplace(std::make_pair(p.second.x, p.second.y), p.first);
	}

	std::string out;
	if(map.empty()) {
		return out;
	}
	const std::size_t rows = map[0].size();
	for(std::size_t y = 0; y < rows; ++y) {
		for(std::size_t x = 0; x < map.size(); ++x) {
			int number = -1;
			const auto it = number_at.find(std::make_pair(static_cast<int>(x), static_cast<int>(y)));
			if(it != number_at.end()) {
				number = it->second;
			}
			// The comma goes before each cell but the first, because one after the last cell would
			// add another cell when the text is read back.
			if(x != 0) {
				out += ", ";
			}
			// The number of rows comes from the first column; a shorter column is filled up with
			// empty codes.
			const terrain_code code = y < map[x].size() ? map[x][y] : terrain_code();
			std::string cell = code_to_string_(code, number);
			// The padding lines up the columns and is stripped again on reading. The longest cell
			// with a one-digit number, such as "9 Abcd^Wxyz", has 11 characters and fits.
			if(cell.size() < 12) {
				cell.resize(12, ' ');
			}
			out += cell;
		}
		out += '\n';
	}
	return out;
}

// Unlike read_game_map, the result is indexed by row first, and rows may differ in length. Blank
// cells give a default code.
terrain_map read_builder_map(const std::string& str)
{
	terrain_map result;
	for_each_cell(str, [&](const std::string& text, std::size_t x, std::size_t y, bool) {
		const std::string cell = strip_blanks(text);
		terrain_code code;
		if(!cell.empty()) {
			// A number goes into the overlay with a base of 0, so "12" becomes (0, 12). Other text
			// keeps only its first character, in the top byte of the base: "." becomes 0x2E000000.
			// As -1 marks a failed conversion, "-1" is treated as text.
			const int anchor = lexical_cast_default<int>(cell, -1);
			if(anchor != -1) {
				code = terrain_code(0, static_cast<t_layer>(anchor));
			} else {
				code = terrain_code(static_cast<t_layer>(static_cast<unsigned char>(cell[0])) << 24, 0);
			}
		}

		if(result.size() <= y) {
			result.resize(y + 1);
		}
		if(result[y].size() <= x) {
			result[y].resize(x + 1);
		}
		result[y][x] = code;
	});
	return result;
}

bool terrain_matches(const terrain_code& src, const terrain_code& dest)
{
	return terrain_matches_list(src, terrain_list(1, dest));
}

bool terrain_matches_list(const terrain_code& src, const terrain_list& dest)
{
	return walk_pattern(src, dest, [&](std::size_t i) {
		const terrain_code& entry = dest[i];
		// walk_pattern has already compared the whole code, so an entry without a wildcard cannot
		// match any more.
		if(!contains_wildcard(entry)) {
			return false;
		}
		const terrain_code mask = wildcard_mask(entry);
		// Both layers must agree under the mask. A base of "G*" accepts "Gg", but if its overlay
		// is empty, the code's overlay must be empty too.
		return (src & mask) == (entry & mask);
	});
}

bool terrain_matches(const terrain_code& src, const terrain_match& dest)
{
	if(dest.is_empty) {
		return false;
	}
	if(!dest.has_wildcard) {
		return walk_pattern(src, dest.terrain, [](std::size_t) { return false; });
	}
	// Entries without a star have a full mask, for which this test repeats the exact comparison,
	// so a mixed list needs no special case.
	return walk_pattern(
		src, dest.terrain, [&](std::size_t i) { return (src & dest.mask[i]) == dest.masked_terrain[i]; });
}

bool contains_wildcard(const terrain_code& tcode)
{
	return layer_has_wildcard(tcode.base) || (tcode.overlay != EMPTY_LAYER && layer_has_wildcard(tcode.overlay));
}

bool contains_wildcard(const terrain_list& list)
{
	for(const terrain_code& t : list) {
		if(contains_wildcard(t)) {
			return true;
		}
	}
	return false;
}

terrain_code wildcard_mask(const terrain_code& tcode)
{
	// An empty overlay gets the full mask, so it matches only another empty overlay and does not
	// act as a wildcard.
	return terrain_code(layer_mask(tcode.base), tcode.overlay == EMPTY_LAYER ? 0xFFFFFFFF : layer_mask(tcode.overlay));
}

} // namespace t_translation
