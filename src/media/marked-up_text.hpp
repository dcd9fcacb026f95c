#pragma once

// Marked-up text: every line may begin with characters that choose its colour,
// size and weight ('#' red, '@' green, '{' normal, '|' grey, '}' black, '*'
// larger, '`' smaller, '~' bold, '<r,g,b>' any colour, '^' ends the markup,
// '\' is skipped). Drawing, measuring, wrapping to a width (with the break
// rules of Chinese and Japanese) and removing the markup. Main thread only.

#include <SDL.h>

#include <string>

class CVideo;

namespace font {

/**
 * Applies the markup at the start of one line to @a size, @a colour and
 * @a style; returns the position of the first text character. Sizes stay
 * within the font sizes SDL_ttf is asked for. Null @a size or @a colour: nothing.
 */
std::string::const_iterator read_markup_prefix(std::string::const_iterator begin, std::string::const_iterator end,
	int* size, SDL_Color* colour, int* style);

/** Draws marked-up @a text line by line (a null @a gui only measures); returns {x, y, widest, total height}. */
SDL_Rect draw_text(CVideo* gui, const SDL_Rect& area, int size, const SDL_Color& colour, const std::string& text, int x,
	int y, bool use_tooltips = false, int style = 0);

/** The size of marked-up @a text, measured without drawing. */
SDL_Rect text_area(const std::string& text, int size, int style = 0);

/** Wraps with word_wrap_text to @a max_width and draws the result. */
SDL_Rect draw_wrapped_text(CVideo* gui, const SDL_Rect& area, int size, const SDL_Color& colour,
	const std::string& text, int x, int y, int max_width);

/** @a text with the markup of every line removed. */
std::string strip_markup(const std::string& text);
/** @a text with '^' before every line, so every line shows literally. */
std::string escape_markup_lines(const std::string& text);
/** "<r,g,b>" of @a colour. */
std::string color2markup(const SDL_Color& colour);
/** The markup characters that wrapping carries over to continuation lines. */
bool is_markup_char(char c);

} // namespace font

/**
 * Wraps marked-up @a text to @a max_width pixels at @a size: continuation lines
 * keep their line's markup, Chinese and Japanese text breaks between characters
 * except before closing and after opening punctuation, words wider than a line
 * are cut. @a max_height and @a max_lines above 0 limit the result. Throws
 * tkvl_exception when @a max_width is below 1. Invalid UTF-8 is logged and only
 * the valid start of the text is wrapped.
 */
std::string word_wrap_text(const std::string& text, int size, int max_width, int max_height = -1, int max_lines = -1);
