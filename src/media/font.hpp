#pragma once

// Fonts and single lines of text. The font set-up maps every 16-bit code point
// to a font subset (one font file); a text is split into runs of one subset,
// each measured and rendered with SDL_ttf through the font opened for that
// subset and size. Rendered lines are kept in a small most-recently-used cache
// and measured sizes in a bounded size cache, so that the interface can redraw
// the same texts every frame cheaply. Main thread only.

#include "base/color_range.hpp"
#include "media/sdl_utils.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

class CVideo;
class config;

namespace font {

/** Owns SDL_ttf's lifetime: exactly one lives while the program runs. */
class manager
{
public:
	/** SDL_ttf could not be initialised. */
	struct error
	{
	};

	manager();
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;
};

/** The smallest and largest point sizes ever asked of SDL_ttf; other sizes are brought into this range. */
constexpr int min_font_size = 1;
constexpr int max_font_size = 72;
/** Brings @a size into [min_font_size, max_font_size]. */
int clamp_font_size(int size);

/** One [font] entry of the set-up file, used while the set-up is read. */
struct font_subset
{
	std::string font_file;                             ///< relative to the "fonts/" folder
	std::vector<std::pair<unsigned, unsigned>> ranges; ///< code points, both ends inclusive
};

/** The code-point table never grows past the 16-bit range: lookups use only the low 16 bits. */
constexpr std::size_t max_code_points = 65536;

/**
 * Reads "data/hardwired/fonts.cfg" and replaces the whole subset set-up. False
 * (the previous set-up kept) when the file cannot be read, has no [fonts] or
 * names no usable font.
 */
bool load_font_config();
/** The same from a [fonts] root already read (the reader of outside set-up texts). */
bool load_font_config(const config& root);

/** Appends the [font] entry named @a name of @a fonts to @a subsets; false when there is none. */
bool add_font_subset(const config& fonts, std::vector<font_subset>& subsets, const std::string& name);

/** Closes every font and numbers the entries whose files exist; the first subset to list a code point owns it. */
void set_font_subsets(const std::vector<font_subset>& subsets);

/** The font of @a subset at @a size (clamped), opened on first use; null when there is none. */
TTF_Font* open_font(int subset, int size);

/** The height of a text line of the first subset at @a size; 0 when that font cannot be opened. */
int get_max_height(int size);

/** Closes every open font and forgets the set-up and the measured sizes. */
void close_all_fonts();

/** The file name of each subset, by subset index. */
const std::vector<std::string>& get_subset_files();
/** The subset that draws @a code_point (its low 16 bits), or -1. */
int get_code_point_subset(unsigned code_point);
/** How many entries the code-point table holds. */
std::size_t code_point_table_size();

// Text colours of the interface. The fourth byte is 0 in all of them.
extern const SDL_Color colour_text, colour_grey, colour_light_grey, colour_green, colour_red, colour_black,
	colour_yellow, colour_button_text, colour_title_text, colour_terrain_label, colour_white, colour_disabled;

// What interface text is drawn on, for readable_on (base/color_range.hpp): the
// buttons' face, a selected menu row, the sidebar's panel and a chat line's box
// over the map. Coloured text (a side's colour, an experience colour) is raised
// to stand out from them.
constexpr rgb_color backdrop_button = 0x3C5A8C, backdrop_selection = 0x2060A0, backdrop_sidebar = 0x2A2E36,
					backdrop_chat = 0x3A3A3A;

/** The markup prefix "<r,g,b>" of @a c as it stands out on the buttons' face and on a selected menu row. */
std::string readable_markup(rgb_color c);

/** One run of characters drawn with one font subset. */
struct text_run
{
	int subset = 0;
	std::string utf8;
	/** The characters as 16-bit values; closed with a 0 before SDL_ttf sees it. */
	std::vector<Uint16> code_units;
};

/** Splits @a text by subset. Invalid UTF-8 is logged and the runs before it are kept. */
std::vector<text_run> split_into_runs(const std::string& text);

/** The 32-bit hash of a text that speeds up cache comparisons. */
int text_hash(const std::string& text);

/** One line of text with everything known about it; measured and rendered on first use. */
class cached_text
{
public:
	cached_text(const std::string& text, int size, const SDL_Color& colour, int style);

	int width();
	int height();
	/** One image per run that rendered, in run order; none for lines wider than 4096 pixels. */
	const std::vector<surface>& images();

	/** Same hash, size, style, red, green, blue and text. */
	bool matches(const cached_text& o) const;
	/** The same for a line described by its parts (@a hash being text_hash(@a text)). */
	bool matches(int hash, const std::string& text, int size, const SDL_Color& colour, int style) const;
	const std::string& text() const { return text_; }
	bool rendered() const { return rendered_; }
	/** About what the line takes in memory: its pictures' pixels and its texts. */
	std::size_t bytes() const;

private:
	friend class text_cache;
	void measure();

	int hash_;
	int size_;
	SDL_Color colour_;
	int style_;
	int width_ = -1;
	int height_ = -1;
	std::string text_;
	bool rendered_ = false;
	std::vector<text_run> runs_;
	bool split_ = false;
	std::vector<surface> images_;
};

/** The most-recently-used cache of measured and rendered lines. */
class text_cache
{
public:
	/** The cached element equal to @a key (moved to the front), or a copy of @a key put at the front. Valid until the
	 * next lookup. */
	static cached_text& find(const cached_text& key);
	/** The same for a line described by its parts: no key is built unless the line is new. */
	static cached_text& find(const std::string& text, int size, const SDL_Color& colour, int style);
	static void resize(unsigned n);
	static std::size_t size();
	static unsigned capacity();
	/** What the cached lines take (cached_text::bytes). */
	static std::size_t bytes();
	/** Whether a line of this text, size, colour and style is cached (without counting a lookup). */
	static bool contains(const cached_text& key);
	/** The cached texts, most recently used first. */
	static std::vector<std::string> texts();
	/** Empties the cache and starts its statistics (a debug line every 1000 lookups) afresh. */
	static void clear();
};

/**
 * Capacity 50 (true) or 1000 (false, while a lobby screen runs), in lines; in both the cache drops its oldest lines
 * while it holds more than max_text_cache_bytes.
 */
void set_text_cache_mode(bool normal);
/** The most the text cache holds of its lines (cached_text::bytes), beside the newest line. */
constexpr std::size_t max_text_cache_bytes = std::size_t(4) << 20;

/** The size of @a text as one line: {0, 0, w, h}, each at most 65,535 (an SDL_Rect's most). */
SDL_Rect line_size(const std::string& text, int size, int style = 0);
/** The width of @a text as one line, however wide. */
int line_width(const std::string& text, int size, int style = 0);
/** How many sizes the size cache holds, and the most it holds. */
std::size_t line_size_cache_size();
constexpr std::size_t max_line_size_cache = 8192;

/** @a text (lines split at '\n', blank lines dropped) as one surface; null when nothing renders. */
surface get_rendered_text(const std::string& text, int size, const SDL_Color& colour, int style = 0);

/**
 * @a text cut with "..." to @a max_width (measured without its markup unless
 * @a plain); unchanged when it fits, empty when "..." alone does not fit.
 * Invalid UTF-8 is logged and only the valid start of the text is used.
 */
std::string make_text_ellipsis(const std::string& text, int size, int max_width, bool plain = false, int style = 0);

/**
 * Draws one line of plain text shortened to @a area's width and clipped to its
 * right and bottom; x or y of -1 centres it on the area's size. A shortened
 * line gets a tooltip with the full text, and so does every line with
 * @a use_tooltips. A null @a target only measures the full text.
 */
SDL_Rect draw_text_line_to_surface(const surface& target, const SDL_Rect& area, int size, const SDL_Color& colour,
	const std::string& text, int x, int y, bool use_tooltips, int style);
/** The same on @a gui's frame buffer; a null @a gui only measures. */
SDL_Rect draw_text_line(CVideo* gui, const SDL_Rect& area, int size, const SDL_Color& colour, const std::string& text,
	int x, int y, bool use_tooltips, int style);

/** @a text's valid UTF-8 start (all of it when valid); logs when something was cut. */
std::string valid_utf8_prefix(const std::string& text);

} // namespace font
