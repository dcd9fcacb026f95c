#include "media/marked-up_text.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "media/font.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"

#include <algorithm>
#include <vector>

namespace font {

std::string::const_iterator read_markup_prefix(std::string::const_iterator begin, std::string::const_iterator end,
	int* size, SDL_Color* colour, int* style)
{
	if(size == nullptr || colour == nullptr) {
		return begin;
	}
	std::string::const_iterator it = begin;
	while(it != end) {
		switch(*it) {
		case '#':
			*colour = colour_red;
			break;
		case '@':
			*colour = colour_green;
			break;
		case '{':
			*colour = colour_text;
			break;
		case '|':
			*colour = colour_grey;
			break;
		case '}':
			*colour = colour_black;
			break;
		case '*':
			*size = clamp_font_size(*size + 2);
			break;
		case '`':
			*size = clamp_font_size(*size - 2);
			break;
		case '~':
			if(style != nullptr) {
				*style |= TTF_STYLE_BOLD;
			}
			break;
		case '^':
			return ++it;
		case '\\':
			break;
		case '<': {
			Uint8 components[3] = {0, 0, 0};
			for(int i = 0; i < 3; ++i) {
				++it;
				Uint8 value = 0;
				while(it != end && *it >= '0' && *it <= '9') {
					value = static_cast<Uint8>(value * 10 + (*it - '0'));
					++it;
				}
				components[i] = value;
				if(it == end) {
					return end;
				}
				if(*it == '>') {
					*colour = SDL_Color{components[0], components[1], components[2], 0};
					break;
				}
				// Any other character is taken as the separator; after the third
				// component the form ends there without a colour.
			}
			break;
		}
		default:
			return it;
		}
		++it;
	}
	return end;
}

SDL_Rect draw_text(CVideo* gui, const SDL_Rect& area, int size, const SDL_Color& colour, const std::string& txt, int x,
	int y, bool use_tooltips, int style)
{
	// An empty text still takes a line's height.
	const std::string text = txt.empty() ? std::string(" ") : txt;
	int width = 0, height = 0;
	int current_y = y;
	for(const std::string& line : utils::split(text, '\n', 0)) {
		int line_size = size;
		SDL_Color line_colour = colour;
		int line_style = style;
		const std::string::const_iterator start =
			read_markup_prefix(line.begin(), line.end(), &line_size, &line_colour, &line_style);
		if(start == line.end()) {
			continue;
		}
		std::string rest(start, line.end());
		utils::unescape(rest);
		const SDL_Rect r =
			draw_text_line(gui, area, line_size, line_colour, rest, x, current_y, use_tooltips, line_style);
		width = std::max<int>(width, r.w);
		current_y += r.h;
		height += r.h;
	}
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(width),
		static_cast<Uint16>(height)};
}

SDL_Rect text_area(const std::string& text, int size, int style)
{
	const SDL_Rect area = {0, 0, 10000, 10000};
	return draw_text(nullptr, area, size, colour_text, text, 0, 0, false, style);
}

SDL_Rect draw_wrapped_text(CVideo* gui, const SDL_Rect& area, int size, const SDL_Color& colour,
	const std::string& text, int x, int y, int max_width)
{
	const std::string wrapped = word_wrap_text(text, size, max_width, -1, -1);
	return draw_text(gui, area, size, colour, wrapped, x, y, false, 0);
}

std::string strip_markup(const std::string& text)
{
	std::vector<std::string> lines = utils::split(text, '\n', 0);
	for(std::string& line : lines) {
		int size = 0;
		SDL_Color colour = colour_text;
		int style = 0;
		line.assign(read_markup_prefix(line.begin(), line.end(), &size, &colour, &style), line.cend());
	}
	return utils::join(lines, '\n');
}

std::string escape_markup_lines(const std::string& text)
{
	std::vector<std::string> lines = utils::split(text, '\n', 0);
	for(std::string& line : lines) {
		line.insert(line.begin(), '^');
	}
	return utils::join(lines, '\n');
}

std::string color2markup(const SDL_Color& colour)
{
	return "<" + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b) + ">";
}

bool is_markup_char(char c)
{
	switch(c) {
	case '#':
	case '*':
	case '@':
	case '^':
	case '`':
	case '{':
	case '|':
	case '}':
	case '~':
		return true;
	default:
		return false;
	}
}

namespace {

bool is_wide(utils::wide_char c)
{
	return (c >= 0x3000 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);
}

bool cannot_begin_line(utils::wide_char c)
{
	static const utils::wide_char chars[] = {0x2019, 0x201d, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300b, 0x300d,
		0x300f, 0x3011, 0x3015, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308e, 0x309d,
		0x309e, 0x30a1, 0x30a3, 0x30a5, 0x30a7, 0x30a9, 0x30c3, 0x30e3, 0x30e5, 0x30e7, 0x30ee, 0x30f5, 0x30f6, 0x30fb,
		0x30fc, 0x30fd, 0x30fe, 0xff01, 0xff09, 0xff0c, 0xff0e, 0xff1a, 0xff1b, 0xff1f, 0xff3d, 0xff5d};
	return std::binary_search(std::begin(chars), std::end(chars), c);
}

bool cannot_end_line(utils::wide_char c)
{
	static const utils::wide_char chars[] = {0x2018, 0x201c, 0x3008, 0x300a, 0x300c, 0x300e, 0x3010, 0x3014, 0xff08,
		0xff3b, 0xff5b};
	return std::binary_search(std::begin(chars), std::end(chars), c);
}

/** Whether a word may end between @a previous and @a c, both inside a run of non-spaces. */
bool can_break(utils::wide_char previous, utils::wide_char c)
{
	return !cannot_begin_line(c) && !cannot_end_line(previous) && (is_wide(previous) || is_wide(c));
}

/**
 * A continuation line's own text that the line's markup prefix would read
 * on as markup ("<unknown>" as a colour, "#1" as red) gets '^' after the
 * prefix, which ends it: the line shows every character.
 */
void keep_text_literal(std::string& line, const std::string& prefix)
{
	if(line.size() <= prefix.size() || (!prefix.empty() && prefix.back() == '^')) {
		return;
	}
	const char c = line[prefix.size()];
	if(is_markup_char(c) || c == '<' || c == '\\') {
		line.insert(prefix.size(), 1, '^');
	}
}

/** Whether @a line holds nothing but its markup prefix. */
bool no_text_yet(const std::string& line, const std::string& prefix)
{
	return line.empty() || line == prefix;
}

/** Moves as much of @a word onto @a line as fits in @a max_width (at least one character on an empty line). */
void split_overlong_word(std::string& line, std::string& word, const std::string& prefix, int size, int style,
	int max_width)
{
	std::string taken;
	for(utils::utf8_iterator ch(word), end = utils::utf8_iterator::end(word); ch != end; ++ch) {
		const std::string character(ch.position().first, ch.position().second);
		if(line_width(line + taken + character, size, style) > max_width) {
			if(no_text_yet(line, prefix) && taken.empty()) {
				taken = character;
			}
			line += taken;
			word.erase(0, taken.size());
			return;
		}
		taken += character;
	}
}

/**
 * The width of @a word, or of a start of it that is already wider than
 * @a limit: a long word that does not fit is cut anyway, so it need not be
 * measured whole each time a line is taken from it.
 */
int word_width_up_to(const std::string& word, int size, int style, int limit)
{
	constexpr std::size_t probe = 256;
	if(word.size() > probe) {
		std::size_t cut = probe;
		while(cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xc0) == 0x80) {
			++cut;
		}
		const int start = line_width(word.substr(0, cut), size, style);
		if(start > limit) {
			return start;
		}
	}
	return line_width(word, size, style);
}

} // namespace

} // namespace font

std::string word_wrap_text(const std::string& unwrapped, int size, int max_width, int max_height, int max_lines)
{
	constexpr std::size_t max_word_piece = 4096;
	VALIDATE(max_width > 0, _("The maximum text width is less than 1."));

	const std::string text = font::valid_utf8_prefix(unwrapped);
	utils::utf8_iterator ch(text);
	const utils::utf8_iterator end = utils::utf8_iterator::end(text);

	std::string wrapped, current_line, current_word, line_prefix;
	int line_size = size, line_style = 0;
	int line_width = 0, total_height = 0;
	bool first_line = true, start_of_line = true, continued = false;

	for(;;) {
		if(start_of_line) {
			line_prefix.clear();
			while(ch != end && *ch < 0x100 && font::is_markup_char(static_cast<char>(*ch)) && !ch.next_is_end()) {
				line_prefix.append(ch.position().first, ch.position().second);
				++ch;
			}
			line_size = size;
			line_style = 0;
			SDL_Color ignored = font::colour_text;
			font::read_markup_prefix(line_prefix.begin(), line_prefix.end(), &line_size, &ignored, &line_style);
			current_line = line_prefix;
			line_width = 0;
			start_of_line = false;
		}

		if(current_word.empty()) {
			if(ch == end) {
				break;
			}
			if(*ch == ' ' || *ch == '\n') {
				current_word.assign(ch.position().first, ch.position().second);
				++ch;
			} else {
				utils::wide_char previous = 0;
				for(; ch != end && *ch != ' ' && *ch != '\n'; ++ch) {
					// A word this long is wider than any line: taking it in
					// pieces keeps cutting a huge one (a hostile chat line)
					// from copying and measuring all of it for every line.
					if(!current_word.empty()
						&& (font::can_break(previous, *ch) || current_word.size() >= max_word_piece)) {
						break;
					}
					current_word.append(ch.position().first, ch.position().second);
					previous = *ch;
				}
			}
		}

		bool end_line = false;
		if(current_word == "\n") {
			current_word.clear();
			start_of_line = true;
			end_line = true;
		} else {
			const int word_width = font::word_width_up_to(current_word, line_size, line_style, max_width);
			line_width += word_width;
			if(line_width <= max_width) {
				current_line += current_word;
				current_word.clear();
				end_line = ch == end;
			} else {
				if(word_width > max_width) {
					font::split_overlong_word(current_line, current_word, line_prefix, line_size, line_style,
						max_width);
				}
				if(current_word == " ") {
					current_word.clear();
				}
				end_line = true;
			}
		}

		if(end_line) {
			const int h = font::line_size(current_line, line_size, line_style).h;
			if(max_height > 0 && total_height + h >= max_height) {
				break;
			}
			if(!first_line) {
				wrapped += '\n';
			}
			if(continued) {
				font::keep_text_literal(current_line, line_prefix);
			}
			wrapped += current_line;
			// A line after a wrap, not after a line break of the text.
			continued = !start_of_line;
			current_line = line_prefix;
			if(max_lines > 0 && --max_lines == 0) {
				break;
			}
			total_height += h;
			line_width = 0;
			first_line = false;
		}
	}
	return wrapped;
}
