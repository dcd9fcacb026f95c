#pragma once

// The vocabulary all drawing code shares: the reference-counted surface holder,
// the clip-rectangle scope, rectangle and colour helpers, key names, the
// three conversions of a surface's pixel format, the pixel operations and the
// helpers that save, fill and frame regions of the screen. Main thread only.

#include <SDL.h>

#include <map>
#include <string>

class config;
class CVideo;

/**
 * Holds one SDL surface (or none), shared through SDL's own reference count.
 * Taking a raw pointer takes over the reference its creator handed out; copies
 * add one; destruction gives one back through SDL_FreeSurface. The screen
 * itself is SDL's: SDL_FreeSurface leaves it alone, so copies of it count nothing.
 */
class surface
{
public:
	/** The release policy: SDL_FreeSurface, which frees at a count of zero. */
	struct free_sdl_surface
	{
		void operator()(SDL_Surface* s) const;
	};

	surface() = default;
	/** Takes over the reference of @a s without adding one. */
	explicit surface(SDL_Surface* s) : surface_(s) {}
	surface(const surface& o) : surface_(o.surface_) { add_ref(); }
	surface(surface&& o) noexcept : surface_(o.surface_) { o.surface_ = nullptr; }
	surface& operator=(const surface& o);
	surface& operator=(surface&& o) noexcept;
	~surface() { release(); }

	/** Releases the held surface and takes over @a s without adding a reference. */
	void assign(SDL_Surface* s);

	SDL_Surface* get() const { return surface_; }
	SDL_Surface* operator->() const { return surface_; }
	bool null() const { return surface_ == nullptr; }

private:
	void add_ref() const;
	void release();

	SDL_Surface* surface_ = nullptr;
};

/** Orders surfaces by the address of their SDL surface (the key order of caches keyed by surface). */
bool surface_less(const surface& a, const surface& b);

/** Sets a surface's clip rectangle for its lifetime and puts the previous one back. */
class clip_rect_setter
{
public:
	clip_rect_setter(const surface& target, const SDL_Rect& r);
	~clip_rect_setter();
	clip_rect_setter(const clip_rect_setter&) = delete;
	clip_rect_setter& operator=(const clip_rect_setter&) = delete;

private:
	surface target_;
	SDL_Rect previous_;
};

/** 32-bit ARGB, alpha in the top byte: the format every pixel operation works in. */
const SDL_PixelFormat& get_neutral_pixel_format();

/** A new software copy of @a s in the neutral format that blends by its alpha; empty on failure. */
surface make_neutral_surface(const surface& s);

/** @a s in the display's format with alpha and run-length acceleration, for fast blitting; @a s itself when that fails.
 */
surface create_optimized_surface(const surface& s);

/** A blank software surface in @a s's format; -1 keeps @a s's own width or height. */
surface make_compatible_surface(const surface& s, int width = -1, int height = -1);

/**
 * A copy of @a area of @a src. An area that sticks out on the right or bottom is
 * shortened, and the shortened area is written back; an area wholly outside
 * gives an empty surface. Parts left of or above @a src stay blank.
 */
surface get_surface_portion(const surface& src, SDL_Rect& area);

bool point_in_rect(int x, int y, const SDL_Rect& r);
/** Rectangles that only touch, or have no width or height, do not overlap. */
bool rects_overlap(const SDL_Rect& a, const SDL_Rect& b);
/** The common part; disjoint rectangles give width or height 0 at the larger corner. */
SDL_Rect intersect_rects(const SDL_Rect& a, const SDL_Rect& b);
bool rects_equal(const SDL_Rect& a, const SDL_Rect& b);
bool rects_differ(const SDL_Rect& a, const SDL_Rect& b);

/** 0xRRGGBB to a colour; the top byte is ignored. */
SDL_Color int_to_color(Uint32 rgb);
/** Compare red, green and blue; the fourth byte does not count. */
bool colors_equal(const SDL_Color& a, const SDL_Color& b);
bool colors_differ(const SDL_Color& a, const SDL_Color& b);
SDL_Color inverse_color(const SDL_Color& c);
/** The leading decimal numbers of "red", "green" and "blue" (0 when empty). */
SDL_Color read_rgb(const config& cfg);

/** The SDL key code of a key name as SDL spells it (case-sensitive); SDLK_UNKNOWN when none. */
SDLKey sdl_keysym_from_name(const std::string& name);

// Pixel operations. Each works on a private neutral copy and never changes its
// source; an empty source gives an empty result. Fixed-point amounts have
// eight fractional bits (256 is 1.0).

surface greyscale_surface(const surface& surf);
surface tinted_greyscale_surface(const surface& surf);
/** Red, green and blue times @a amount / 256, at most 255; a negative amount counts as 0. */
surface brighten_surface(const surface& surf, int amount);
/** Adds the shifts; red stays within 8..255, green and blue within 0..255. */
surface adjust_surface_colour(const surface& surf, int r, int g, int b);
/** Moves red, green and blue by @a amount (0 to 1) toward @a colour (a neutral pixel value). */
surface blend_surface(const surface& surf, double amount, Uint32 colour);
/** Visible pixels whose 0xRRGGBB is a key take the mapped colour; an empty map gives @a surf itself. */
surface recolor_surface(const surface& surf, const std::map<Uint32, Uint32>& map_rgb);
surface flip_surface_horizontally(const surface& surf);
surface flip_surface_vertically(const surface& surf);
/** Alpha times @a amount / 256, at most 255; without @a optimize the neutral copy is returned. */
surface adjust_surface_alpha(const surface& surf, int amount, bool optimize = true);
/** Alpha plus @a amount within 0..255; without @a optimize the neutral copy is returned. */
surface add_surface_alpha(const surface& surf, int amount, bool optimize = true);

/**
 * Each pixel's alpha limited by the mask's, for masks of the source's width;
 * another width masks nothing and says so. The result is the neutral copy.
 */
surface mask_surface(const surface& surf, const surface& mask);

/** Box blur of red, green and blue over 2 x @a depth + 1 pixels (at most 256); the result is opaque. */
surface blur_surface(const surface& surf, int depth = 1);
/** As blur_surface, alpha blurred too. */
surface blur_alpha_surface(const surface& surf, int depth = 1);

/** Bilinear scaling that keeps the edges of sprites sharp; the same size gives @a surf itself. */
surface scale_surface(const surface& surf, int w, int h);
/** Area-weighted scaling by alpha; for shrinking maps and bars. */
surface scale_surface_blended(const surface& surf, int w, int h);

/**
 * The pixels of @a r in @a surf's own format, unoptimized. Parts of @a r
 * outside the source (left, above, right or below) stay blank.
 */
surface cut_surface(const surface& surf, const SDL_Rect& r);
/** As above with the rectangle in int, for cuts beyond the 16-bit range. */
surface cut_surface(const surface& surf, int x, int y, int w, int h);

/** The smallest rectangle that holds every visible pixel; {w, h, 0, 0} for a fully transparent one. */
SDL_Rect get_non_transparent_portion(const surface& surf);

/** Saves the screen under a rectangle and puts it back, at the latest on destruction. */
class surface_restorer
{
public:
	surface_restorer();
	/** Saves the pixels of @a rect, shortened at the right and bottom edges of the screen. */
	surface_restorer(CVideo* target, const SDL_Rect& rect);
	~surface_restorer();
	surface_restorer(const surface_restorer& o) = default;
	surface_restorer& operator=(const surface_restorer& o) = default;

	/** Blits the saved pixels back and queues their rectangle. */
	void restore() const;
	/** Puts back only the saved pixels inside @a dst. */
	void restore_rect(const SDL_Rect& dst) const;
	/** Saves the screen under the rectangle anew (nothing for a zero width or height). */
	void update();
	/** Forgets the saved pixels without putting them back. */
	void cancel();

	const SDL_Rect& area() const { return rect_; }

private:
	CVideo* target_;
	SDL_Rect rect_;
	surface surface_;
};

/** Fills @a rect with @a colour (in the target's format) at @a alpha: 255 writes, 0 does nothing, between blends. */
void fill_rect_alpha(SDL_Rect& rect, Uint32 colour, Uint8 alpha, const surface& target);
/** fill_rect_alpha of {x, y, w, h} with the colour mapped to the target and alpha 0 to 1; queues nothing. */
void draw_tinted_rectangle(int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b, double alpha, surface target);
/** A one-pixel outline in @a colour (the target's format); queues nothing. */
void draw_rectangle(int x, int y, int w, int h, Uint32 colour, surface target);
/** Fills @a r with @a colour, draws @a image centred in it, cut at its edges, and queues @a r. */
void draw_centered_on_background(surface image, const SDL_Rect& r, const SDL_Color& colour, surface target);

/**
 * An SDL reading context over the whole of a picture, sound, music or font
 * file, read as data files are (a regular file, or a link to one, within the
 * file system layer's bound); it owns the bytes and frees them when closed.
 * nullptr when the file cannot be read; @a refusal (when given) then says why
 * for a file that is there, and that reason is already in the log.
 */
SDL_RWops* rwops_from_data_file(const std::string& path, std::string* refusal = nullptr);
