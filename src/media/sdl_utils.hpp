#pragma once

// The vocabulary all drawing code shares: the reference-counted surface holder,
// the clip-rectangle scope, rectangle and colour helpers, key names, and the
// three conversions of a surface's pixel format. Main thread only.

#include <SDL.h>

#include <string>

class config;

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
