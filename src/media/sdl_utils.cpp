/*
 * Holds SDL surfaces by reference count and works on their pixels, with helpers for rectangles,
 * colours, key names, drawing and data files read through SDL_RWops. The pixel operations first
 * make a neutral copy, 32-bit ARGB in software memory, change that copy in place and as a rule
 * return it converted for fast drawing, so the source image keeps its pixels. A null source gives
 * a null result there. Raw pixel walks run under a pixel_lock that ends before the surface is
 * converted again. surface_restorer saves part of the screen and puts it back later.
 */
#include "media/sdl_utils.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "media/video.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Gives back one reference; SDL frees the pixels only when the count reaches zero, so other
// holders of the same surface are not disturbed.
void surface::free_sdl_surface::operator()(SDL_Surface* s) const
{
	SDL_FreeSurface(s);
}

surface& surface::operator=(const surface& o)
{
	// Count the new one first, so that assigning a holder to itself keeps it.
	SDL_Surface* const s = o.surface_;
	o.add_ref();
	release();
	surface_ = s;
	return *this;
}

surface& surface::operator=(surface&& o) noexcept
{
	// Moving a holder to itself must change nothing: release() would drop the very reference that
	// is being moved.
	if(this != &o) {
		release();
		surface_ = o.surface_;
		o.surface_ = nullptr;
	}
	return *this;
}

// Takes over the caller's reference without adding one, as fits a surface fresh from SDL. A
// pointer that someone else also owns must bring a count of its own.
void surface::assign(SDL_Surface* s)
{
	release();
	surface_ = s;
}

// Const because the count lives in the SDL_Surface and not in the holder: copying raises it
// through a const source.
void surface::add_ref() const
{
	// A count added to the screen would never be given back (SDL_FreeSurface
	// ignores it), and SDL would then not free it when video shuts down.
	if(surface_ != nullptr && surface_ != SDL_GetVideoSurface()) {
		++surface_->refcount;
	}
}

void surface::release()
{
	if(surface_ != nullptr) {
		free_sdl_surface()(surface_);
		surface_ = nullptr;
	}
}

// Orders holders by address, for use as keys. The pointers are compared as integers because the
// language does not define an order with < between unrelated objects.
bool surface_less(const surface& a, const surface& b)
{
	return reinterpret_cast<std::uintptr_t>(a.get()) < reinterpret_cast<std::uintptr_t>(b.get());
}

// Limits drawing on the target to r while this object lives. The new clip replaces the old one
// instead of being intersected with it, so nested setters must end in reverse order, as scopes do.
clip_rect_setter::clip_rect_setter(const surface& target, const SDL_Rect& r) : target_(target), previous_()
{
	if(!target_.null()) {
		SDL_GetClipRect(target_.get(), &previous_);
		SDL_Rect copy = r;
		SDL_SetClipRect(target_.get(), &copy);
	}
}

clip_rect_setter::~clip_rect_setter()
{
	if(!target_.null()) {
		SDL_SetClipRect(target_.get(), &previous_);
	}
}

namespace {

// Made once, on first use, from a 1x1 surface, so that SDL itself works out the shifts and losses
// belonging to the masks. Not const because SDL_ConvertSurface takes a plain pointer.
SDL_PixelFormat& neutral_format()
{
	static SDL_PixelFormat format = [] {
		SDL_PixelFormat f{};
		SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
		if(s != nullptr) {
			// Copied by value, since the surface that owns the format is freed two lines further
			// on.
			f = *s->format;
			f.palette = nullptr;
			SDL_FreeSurface(s);
		}
		return f;
	}();
	return format;
}

} // namespace

const SDL_PixelFormat& get_neutral_pixel_format()
{
	return neutral_format();
}

namespace {

bool is_neutral(const SDL_Surface* s)
{
	const SDL_PixelFormat* f = s->format;
	// Beyond the masks, this rules out hardware and RLE-encoded surfaces, whose pixels cannot be
	// read without a lock; copy_neutral takes none.
	return f->BitsPerPixel == 32 && f->Rmask == 0x00ff0000 && f->Gmask == 0x0000ff00 && f->Bmask == 0x000000ff
		   && f->Amask == 0xff000000 && (s->flags & (SDL_HWSURFACE | SDL_RLEACCEL)) == 0 && s->offset == 0;
}

/**
 * A software copy of a neutral surface, row by row: SDL's conversion walks
 * pixel by pixel even between equal formats, and every pixel operation
 * starts with one.
 */
surface copy_neutral(const surface& s)
{
	surface result(SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000));
	if(result.null()) {
		return result;
	}
	const std::size_t row = static_cast<std::size_t>(s->w) * 4;
	if(row == 0 || s->pixels == nullptr) {
		// An empty image has no pixels to copy.
		return result;
	}
	const Uint8* from = static_cast<const Uint8*>(s->pixels);
	Uint8* to = static_cast<Uint8*>(result->pixels);
	// Each side advances by its own pitch, because source rows may be padded; only the visible
	// bytes are copied, 40 for a row of 10 pixels.
	for(int y = 0; y < s->h; ++y) {
		std::memcpy(to + static_cast<std::ptrdiff_t>(y) * result->pitch,
			from + static_cast<std::ptrdiff_t>(y) * s->pitch, row);
	}
	return result;
}

/** Whether the display's format with alpha is the neutral one, so that @a s converts by a plain copy. */
bool neutral_is_display_format(const SDL_Surface* s)
{
	const SDL_Surface* screen = SDL_GetVideoSurface();
	if(screen == nullptr || (screen->flags & SDL_HWSURFACE) != 0 || !is_neutral(s)) {
		return false;
	}
	// The display's alpha format is ARGB unless the screen keeps blue high.
	const SDL_PixelFormat* f = screen->format;
	// Mirrors the choice SDL_DisplayFormatAlpha makes from the screen's masks. Red in the low bits
	// with blue on top, at 5-6-5, 5-5-5 or 8 bits a channel, gives an ABGR format, and then SDL
	// has to do the conversion.
	switch(f->BytesPerPixel) {
	case 2:
		return !(f->Rmask == 0x1f && (f->Bmask == 0xf800 || f->Bmask == 0x7c00));
	case 3:
	case 4:
		return !(f->Rmask == 0xff && f->Bmask == 0xff0000);
	default:
		return true;
	}
}

} // namespace

// Returns a fresh copy even when the source is already neutral, so callers may overwrite its
// pixels without touching an image that others share.
surface make_neutral_surface(const surface& s)
{
	if(s.null()) {
		std::cerr << "null neutral surface...\n";
		return surface();
	}
	surface result(
		is_neutral(s.get()) ? copy_neutral(s) : surface(SDL_ConvertSurface(s.get(), &neutral_format(), SDL_SWSURFACE)));
	if(!result.null()) {
		// Leaves both kinds of copy in one state: blended by pixel alpha and without RLE, so that
		// the pixels stay directly readable.
		SDL_SetAlpha(result.get(), SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
	}
	return result;
}

// Converts to the display's alpha format and asks for RLE, which makes drawing faster but means
// that later pixel access needs a lock. If the conversion fails, the source itself is returned, so
// the caller still has an image to draw.
surface create_optimized_surface(const surface& s)
{
	if(s.null()) {
		return surface();
	}
	surface result = neutral_is_display_format(s.get()) ? copy_neutral(s) : display_format_alpha(s);
	if(result.get() == s.get()) {
		std::cerr << "resulting surface is the same as the source!!!\n";
		// The holder took over a reference that was never added for it.
		++result->refcount;
	} else if(result.null()) {
		return s;
	}
	SDL_SetAlpha(result.get(), SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
	return result;
}

// Creates a blank surface in the format of s; no pixels are copied. A width or height of -1 takes
// that dimension from the source.
surface make_compatible_surface(const surface& s, int width, int height)
{
	if(s.null()) {
		return surface();
	}
	if(width == -1) {
		width = s->w;
	}
	if(height == -1) {
		height = s->h;
	}
	const SDL_PixelFormat* f = s->format;
	return surface(
		SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask));
}

// Copies part of a surface and cuts area in place where it passes the right or bottom edge.
// Callers see the smaller size: surface_restorer passes its own rectangle and so keeps it equal to
// what was saved.
surface get_surface_portion(const surface& src, SDL_Rect& area)
{
	if(src.null()) {
		return surface();
	}
	const int x = area.x;
	const int y = area.y;
	const int w = area.w;
	const int h = area.h;
	if(x >= src->w || y >= src->h || x + w < 0 || y + h < 0) {
		return surface();
	}
	// On a source 100 wide, x 90 with w 20 leaves w 10.
	if(x + w > src->w) {
		area.w = static_cast<Uint16>(src->w - x);
	}
	if(y + h > src->h) {
		area.h = static_cast<Uint16>(src->h - y);
	}

	const SDL_PixelFormat* f = src->format;
	surface dst(
		SDL_CreateRGBSurface(SDL_SWSURFACE, area.w, area.h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask));
	if(dst.null()) {
		std::cerr << "Could not create a new surface in get_surface_portion()\n";
		return surface();
	}
	// A plain copy of the pixels, alpha included: the copy must not blend.
	const Uint32 saved_flags = src->flags & (SDL_SRCALPHA | SDL_RLEACCEL);
	const Uint8 saved_alpha = f->alpha;
	const bool blending = (saved_flags & SDL_SRCALPHA) != 0;
	if(blending) {
		SDL_SetAlpha(src.get(), 0, SDL_ALPHA_OPAQUE);
	}
	// A negative x or y is left to SDL_UpperBlit, which skips the missing pixels and shifts the
	// destination by as many: with x -3 the first three columns of dst stay blank.
	SDL_Rect from = area;
	SDL_Rect to = {0, 0, 0, 0};
	SDL_UpperBlit(src.get(), &from, dst.get(), &to);
	// SDL_SetAlpha replaced the source's flags above, so its blending, RLE request and alpha value
	// are given back to it.
	if(blending) {
		SDL_SetAlpha(src.get(), saved_flags, saved_alpha);
	}
	return dst;
}

bool point_in_rect(int x, int y, const SDL_Rect& r)
{
	// The right and bottom edges are exclusive: x 10 with w 5 covers 10 to 14.
	return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

bool rects_overlap(const SDL_Rect& a, const SDL_Rect& b)
{
	// An empty rectangle has no area to share, wherever it lies.
	if(a.w == 0 || a.h == 0 || b.w == 0 || b.h == 0) {
		return false;
	}
	// Strict comparisons, so rectangles that merely touch do not overlap: with one covering 0 to 9
	// and the other starting at 10, 10 < 10 fails.
	return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Edges are worked out as int, where the sums cannot wrap. Rectangles that lie apart give width or
// height 0; without that test a difference of -5 would become 65531 in a Uint16.
SDL_Rect intersect_rects(const SDL_Rect& a, const SDL_Rect& b)
{
	const int x = a.x > b.x ? a.x : b.x;
	const int y = a.y > b.y ? a.y : b.y;
	const int right = a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w;
	const int bottom = a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h;
	SDL_Rect r;
	r.x = static_cast<Sint16>(x);
	r.y = static_cast<Sint16>(y);
	r.w = static_cast<Uint16>(right > x ? right - x : 0);
	r.h = static_cast<Uint16>(bottom > y ? bottom - y : 0);
	return r;
}

bool rects_equal(const SDL_Rect& a, const SDL_Rect& b)
{
	return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool rects_differ(const SDL_Rect& a, const SDL_Rect& b)
{
	return !rects_equal(a, b);
}

// Takes 0xRRGGBB and ignores the top byte: 0xFF8000 gives 255, 128, 0.
SDL_Color int_to_color(Uint32 rgb)
{
	SDL_Color c;
	c.r = static_cast<Uint8>((rgb >> 16) & 0xff);
	c.g = static_cast<Uint8>((rgb >> 8) & 0xff);
	c.b = static_cast<Uint8>(rgb & 0xff);
	c.unused = 0;
	return c;
}

// Leaves out the unused byte, which draw_centered_on_background reads as alpha.
bool colors_equal(const SDL_Color& a, const SDL_Color& b)
{
	return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool colors_differ(const SDL_Color& a, const SDL_Color& b)
{
	return !colors_equal(a, b);
}

SDL_Color inverse_color(const SDL_Color& c)
{
	SDL_Color r;
	r.r = static_cast<Uint8>(255 - c.r);
	r.g = static_cast<Uint8>(255 - c.g);
	r.b = static_cast<Uint8>(255 - c.b);
	r.unused = 0;
	return r;
}

// A missing key counts as 0, and so does text that is not a number, through atoi. Values are
// expected within 0 to 255, the range of a Uint8.
SDL_Color read_rgb(const config& cfg)
{
	auto component = [&cfg](const char* key) {
		const std::string& v = cfg[key].str();
		return static_cast<Uint8>(v.empty() ? 0 : std::atoi(v.c_str()));
	};
	SDL_Color c;
	c.r = component("red");
	c.g = component("green");
	c.b = component("blue");
	c.unused = 0;
	return c;
}

// Looks a key up by SDL's own name for it. The table is kept between calls, but is built anew on
// each call until one finds the video subsystem running.
SDLKey sdl_keysym_from_name(const std::string& name)
{
	static std::map<std::string, SDLKey> table;
	static bool built = false;
	if(!built) {
		table.clear();
		for(int k = SDLK_UNKNOWN; k < SDLK_LAST; ++k) {
			const char* n = SDL_GetKeyName(static_cast<SDLKey>(k));
			if(n != nullptr && *n != '\0') {
				// If two keys share a name, the one with the higher code stays in the table.
				table[n] = static_cast<SDLKey>(k);
			}
		}
		// SDL names its keys only once its video is up; a table made before
		// that would call every key unknown for the rest of the run.
		built = SDL_WasInit(SDL_INIT_VIDEO) != 0;
	}
	auto it = table.find(name);
	return it == table.end() ? SDLK_UNKNOWN : it->second;
}

namespace {

/** Locks a surface for a pixel walk when SDL requires it; a failed lock is walked anyway. */
class pixel_lock
{
public:
	// Keeps a bare pointer without counting it, so the surface must outlive the lock.
	explicit pixel_lock(const surface& s) : s_(s.get())
	{
		if(s_ != nullptr && SDL_MUSTLOCK(s_)) {
			locked_ = SDL_LockSurface(s_) == 0;
		}
	}
	~pixel_lock()
	{
		// Unlocks only after a successful lock, so that SDL's lock count stays balanced.
		if(locked_) {
			SDL_UnlockSurface(s_);
		}
	}
	// A copy would unlock the same surface twice.
	pixel_lock(const pixel_lock&) = delete;
	pixel_lock& operator=(const pixel_lock&) = delete;

private:
	SDL_Surface* s_;
	bool locked_ = false;
};

// Meant for neutral surfaces only: the cast relies on four bytes per pixel.
Uint32* pixels_of(const surface& s)
{
	return static_cast<Uint32*>(s->pixels);
}

// The four readers below split a neutral pixel, alpha in the top byte and then red, green and
// blue. They work on the value, so byte order in memory does not matter.
constexpr Uint8 alpha_of(Uint32 p)
{
	return static_cast<Uint8>(p >> 24);
}
constexpr Uint8 red_of(Uint32 p)
{
	return static_cast<Uint8>(p >> 16);
}
constexpr Uint8 green_of(Uint32 p)
{
	return static_cast<Uint8>(p >> 8);
}
constexpr Uint8 blue_of(Uint32 p)
{
	return static_cast<Uint8>(p);
}
// Each part must be within 0 to 255; a larger one would spill into the channel above it.
constexpr Uint32 argb(Uint32 a, Uint32 r, Uint32 g, Uint32 b)
{
	return (a << 24) | (r << 16) | (g << 8) | b;
}

int clamp_int(int v, int low, int high)
{
	return v < low ? low : (v > high ? high : v);
}

/**
 * The common walk of the one-pixel operations: a neutral copy, @a change on
 * every pixel, then the optimized copy (or the neutral one).
 */
template<typename Change>
surface per_pixel(const surface& surf, const char* message, Change change, bool optimize = true)
{
	if(surf.null()) {
		return surface();
	}
	surface nsurf = make_neutral_surface(surf);
	if(nsurf.null()) {
		std::cerr << message;
		return surface();
	}
	{
		// The inner block ends the lock before create_optimized_surface handles the surface.
		const pixel_lock lock(nsurf);
		Uint32* p = pixels_of(nsurf);
		// At four bytes per pixel SDL adds no padding, so all rows form one run of w * h pixels.
		// The other walks over neutral surfaces index by width for the same reason.
		Uint32* const end = p + nsurf->w * nsurf->h;
		for(; p != end; ++p) {
			*p = change(*p);
		}
	}
	return optimize ? create_optimized_surface(nsurf) : nsurf;
}

const char* const failed_neutral = "failed to make neutral surface\n";
const char* const could_not_neutral = "could not make neutral surface...\n";

} // namespace

surface greyscale_surface(const surface& surf)
{
	return per_pixel(surf, failed_neutral, [](Uint32 p) {
		// The weights add up to 256, so the shift by 8 divides exactly and white stays 255; pure
		// red becomes 77 * 255 >> 8 = 76.
		const Uint32 grey = (77u * red_of(p) + 150u * green_of(p) + 29u * blue_of(p)) >> 8;
		return argb(alpha_of(p), grey, grey, grey);
	});
}

surface tinted_greyscale_surface(const surface& surf)
{
	return per_pixel(surf, failed_neutral, [](Uint32 p) {
		const Uint32 grey = (77u * red_of(p) + 150u * green_of(p) + 29u * blue_of(p)) >> 8;
		// Scales the grey by a separate 256th for each channel, so white ends as 195, 170, 183.
		return argb(alpha_of(p), (grey * 196) >> 8, (grey * 171) >> 8, (grey * 184) >> 8);
	});
}

// The amount is in 256ths: 256 changes nothing and 512 doubles, so 200 becomes 400 and is held at
// 255. A negative amount counts as 0 and gives black; alpha is kept.
surface brighten_surface(const surface& surf, int amount)
{
	const Uint32 factor = static_cast<Uint32>(amount < 0 ? 0 : amount);
	return per_pixel(surf, could_not_neutral, [factor](Uint32 p) {
		auto scale = [factor](Uint32 v) {
			// 64 bits, because a channel times a large factor can pass 32 bits before the shift.
			const std::uint64_t r = (static_cast<std::uint64_t>(v) * factor) >> 8;
			return static_cast<Uint32>(r > 255 ? 255 : r);
		};
		return argb(alpha_of(p), scale(red_of(p)), scale(green_of(p)), scale(blue_of(p)));
	});
}

surface adjust_surface_colour(const surface& surf, int r, int g, int b)
{
	if(r == 0 && g == 0 && b == 0) {
		// Nothing to shift, but callers still get the drawing format as from the other path.
		return create_optimized_surface(surf);
	}
	return per_pixel(surf, failed_neutral, [r, g, b](Uint32 p) {
		// Red never drops below 8: the darkest times of day keep a trace of it.
		const Uint32 nr = static_cast<Uint32>(clamp_int(red_of(p) + r, 8, 255));
		const Uint32 ng = static_cast<Uint32>(clamp_int(green_of(p) + g, 0, 255));
		const Uint32 nb = static_cast<Uint32>(clamp_int(blue_of(p) + b, 0, 255));
		return argb(alpha_of(p), nr, ng, nb);
	});
}

// Mixes every pixel with one colour; amount must lie within 0 to 1. Each half is truncated by
// itself, so their sum cannot pass 255: at 0.5, red 100 against a colour red of 255 gives 50 + 127
// = 177.
surface blend_surface(const surface& surf, double amount, Uint32 colour)
{
	const Uint8 cr = static_cast<Uint8>(static_cast<int>(red_of(colour) * amount));
	const Uint8 cg = static_cast<Uint8>(static_cast<int>(green_of(colour) * amount));
	const Uint8 cb = static_cast<Uint8>(static_cast<int>(blue_of(colour) * amount));
	const double keep = 1.0 - amount;
	return per_pixel(surf, could_not_neutral, [=](Uint32 p) {
		const Uint8 r = static_cast<Uint8>(static_cast<Uint8>(static_cast<int>(red_of(p) * keep)) + cr);
		const Uint8 g = static_cast<Uint8>(static_cast<Uint8>(static_cast<int>(green_of(p) * keep)) + cg);
		const Uint8 b = static_cast<Uint8>(static_cast<Uint8>(static_cast<int>(blue_of(p) * keep)) + cb);
		return argb(alpha_of(p), r, g, b);
	});
}

surface recolor_surface(const surface& surf, const std::map<Uint32, Uint32>& map_rgb)
{
	if(map_rgb.empty()) {
		// Hands back the same surface, sharing its pixels, where the other path returns a new
		// image.
		return surf;
	}
	// The map is flattened into a small open-addressed table behind a bit per
	// low 16 bits of colour, so most pixels that are no key are turned away by
	// one bit test and the others find their entry in about one probe.
	std::size_t slots = 16;
	// A power of two lets mask wrap an index. At least four slots per key keep probes short and
	// leave empty slots, which is what ends a search. 19 keys ask for 76 and get 128 slots.
	while(slots < map_rgb.size() * 4) {
		slots *= 2;
	}
	const std::size_t mask = slots - 1;
	// Keeps just the top bits of the 32-bit product as the index: 128 slots give a shift of 25 and
	// so indexes 0 to 127.
	const int shift = 32 - __builtin_ctzll(slots);
	constexpr Uint32 empty = 0xFFFFFFFF; // no pixel's colour has a top byte
	std::vector<Uint32> keys(slots, empty), values(slots, 0);
	std::vector<std::uint64_t> seen(65536 / 64, 0);
	auto slot_of = [shift](Uint32 rgb) { return static_cast<std::size_t>((rgb * 0x9E3779B1u) >> shift); };
	for(const auto& kv : map_rgb) {
		// Pixels are looked up by their low 24 bits, so such a key could never match, and
		// 0xFFFFFFFF would pass for an empty slot.
		if(kv.first > 0xFFFFFF) {
			continue;
		}
		std::size_t i = slot_of(kv.first);
		// Linear probing. Keys of a map are unique, so an occupied slot always belongs to another
		// colour.
		while(keys[i] != empty) {
			i = (i + 1) & mask;
		}
		keys[i] = kv.first;
		values[i] = kv.second & 0xFFFFFF;
		// The upper 10 of the low 16 bits choose the word and the lower 6 the bit: colour 0x123456
		// sets bit 22 of word 209.
		seen[(kv.first & 0xFFFF) >> 6] |= std::uint64_t(1) << (kv.first & 63);
	}
	return per_pixel(surf, failed_neutral, [&](Uint32 p) {
		// Invisible pixels keep their hidden colour, even when it is a key.
		if(alpha_of(p) == 0) {
			return p;
		}
		const Uint32 rgb = p & 0xFFFFFF;
		// A clear bit proves that the colour is no key. A set bit may come from a key with the
		// same green and blue but another red, so the table still decides.
		if((seen[(rgb & 0xFFFF) >> 6] & (std::uint64_t(1) << (rgb & 63))) == 0) {
			return p;
		}
		for(std::size_t i = slot_of(rgb); keys[i] != empty; i = (i + 1) & mask) {
			if(keys[i] == rgb) {
				// Only the colour is replaced; the pixel keeps its own alpha.
				return (p & 0xFF000000) | values[i];
			}
		}
		return p;
	});
}

namespace {

/** A neutral copy whose pixels @a walk rearranges; the optimized result. */
template<typename Walk>
surface rearranged(const surface& surf, Walk walk)
{
	// The walk receives pixels, width and height, and must move pixels only within that block.
	if(surf.null()) {
		return surface();
	}
	surface nsurf = make_neutral_surface(surf);
	if(nsurf.null()) {
		std::cerr << could_not_neutral;
		return surface();
	}
	{
		const pixel_lock lock(nsurf);
		walk(pixels_of(nsurf), nsurf->w, nsurf->h);
	}
	return create_optimized_surface(nsurf);
}

} // namespace

surface flip_surface_horizontally(const surface& surf)
{
	return rearranged(surf, [](Uint32* p, int w, int h) {
		for(int y = 0; y < h; ++y) {
			Uint32* row = p + y * w;
			std::reverse(row, row + w);
		}
	});
}

surface flip_surface_vertically(const surface& surf)
{
	return rearranged(surf, [](Uint32* p, int w, int h) {
		// Stops at half the height, since going on would swap the rows back. With an odd height
		// the middle row stays where it is.
		for(int y = 0; y < h / 2; ++y) {
			std::swap_ranges(p + y * w, p + (y + 1) * w, p + (h - 1 - y) * w);
		}
	});
}

// Multiplies alpha by amount in 256ths: 128 turns 200 into 100 and 256 keeps it. Without optimize
// the neutral copy is returned, ready for more pixel work.
surface adjust_surface_alpha(const surface& surf, int amount, bool optimize)
{
	const std::uint64_t factor = static_cast<std::uint64_t>(amount < 0 ? 0 : amount);
	return per_pixel(
		surf, could_not_neutral,
		[factor](Uint32 p) {
			const std::uint64_t a = (alpha_of(p) * factor) >> 8;
			return (p & 0x00FFFFFF) | (static_cast<Uint32>(a > 255 ? 255 : a) << 24);
		},
		optimize);
}

// Adds to alpha instead of scaling it and holds the result within 0 to 255. A positive amount
// therefore also makes fully transparent pixels visible, which adjust_surface_alpha cannot do.
surface add_surface_alpha(const surface& surf, int amount, bool optimize)
{
	return per_pixel(
		surf, could_not_neutral,
		[amount](Uint32 p) {
			const long a = static_cast<long>(alpha_of(p)) + amount;
			return (p & 0x00FFFFFF) | (static_cast<Uint32>(a < 0 ? 0 : (a > 255 ? 255 : a)) << 24);
		},
		optimize);
}

// Gives each pixel the lower of its own alpha and the mask's, keeping the colours of surf. The
// result stays neutral and is not optimized. A null mask gives a null result.
surface mask_surface(const surface& surf, const surface& mask)
{
	if(surf.null()) {
		return surface();
	}
	surface nsurf = make_neutral_surface(surf);
	surface nmask = make_neutral_surface(mask);
	if(nsurf.null() || nmask.null()) {
		std::cerr << could_not_neutral;
		return surface();
	}
	// Widths must agree because one index walks both images; with equal widths it means the same
	// column and row in each.
	if(nsurf->w != nmask->w) {
		std::cerr << "Detected an image with bad dimensions :" << nsurf->w << "x" << nsurf->h << "\n";
		std::cerr << "It will not be masked, please use :" << nmask->w << "x" << nmask->h << "\n";
		return nsurf;
	}
	{
		const pixel_lock lock(nsurf);
		const pixel_lock mlock(nmask);
		Uint32* p = pixels_of(nsurf);
		const Uint32* m = pixels_of(nmask);
		// Heights may differ: rows below a shorter mask keep their alpha.
		const int n = std::min(nsurf->w * nsurf->h, nmask->w * nmask->h);
		for(int i = 0; i < n; ++i) {
			const Uint32 a = std::min(alpha_of(p[i]), alpha_of(m[i]));
			p[i] = (p[i] & 0x00FFFFFF) | (a << 24);
		}
	}
	return nsurf;
}

namespace {

/**
 * One pass of the box blur over @a n pixels @a stride apart: each becomes the
 * average of the pixels within @a depth of it, ends cut off.
 */
void blur_line(Uint32* p, int n, int stride, int depth, bool blur_alpha, std::vector<Uint32>& line)
{
	// The original pixels are set aside first, since p is overwritten while the window still needs
	// unblurred values. The buffer comes from the caller so that its memory is reused from line to
	// line.
	line.resize(static_cast<std::size_t>(n));
	for(int i = 0; i < n; ++i) {
		line[static_cast<std::size_t>(i)] = p[i * stride];
	}
	Uint32 r = 0, g = 0, b = 0, a = 0, count = 0;
	auto add = [&](Uint32 px) {
		r += red_of(px);
		g += green_of(px);
		b += blue_of(px);
		a += alpha_of(px);
		++count;
	};
	auto remove = [&](Uint32 px) {
		r -= red_of(px);
		g -= green_of(px);
		b -= blue_of(px);
		a -= alpha_of(px);
		--count;
	};
	// Fills the window for the first pixel: itself and up to depth pixels after it.
	for(int i = 0; i <= depth && i < n; ++i) {
		add(line[static_cast<std::size_t>(i)]);
	}
	for(int x = 0; x < n; ++x) {
		// The window contains at least pixel x itself, so count is never 0 here.
		auto avg = [count](Uint32 sum) { return std::min<Uint32>(255, sum / count); };
		// Without blur_alpha the result is fully opaque, whatever alpha the source had.
		p[x * stride] = argb(blur_alpha ? avg(a) : 255, avg(r), avg(g), avg(b));
		// Slides the window with one removal and one addition, so the cost does not grow with
		// depth. With depth 2, pixel 5 averages 3 to 7; then 3 leaves and 8 enters.
		if(x >= depth) {
			remove(line[static_cast<std::size_t>(x - depth)]);
		}
		if(x + depth + 1 < n) {
			add(line[static_cast<std::size_t>(x + depth + 1)]);
		}
	}
}

surface blur(const surface& surf, int depth, bool blur_alpha)
{
	if(surf.null()) {
		return surface();
	}
	surface nsurf = make_neutral_surface(surf);
	if(nsurf.null()) {
		std::cerr << could_not_neutral;
		return surface();
	}
	depth = clamp_int(depth, 0, 256);
	{
		const pixel_lock lock(nsurf);
		Uint32* p = pixels_of(nsurf);
		const int w = nsurf->w;
		const int h = nsurf->h;
		std::vector<Uint32> line;
		// Blurring all rows and then all columns has the effect of averaging a square 2 * depth +
		// 1 wide. The second loop passes w as the stride to step down a column.
		for(int y = 0; y < h; ++y) {
			blur_line(p + y * w, w, 1, depth, blur_alpha, line);
		}
		for(int x = 0; x < w; ++x) {
			blur_line(p + x, h, w, depth, blur_alpha, line);
		}
	}
	return create_optimized_surface(nsurf);
}

} // namespace

surface blur_surface(const surface& surf, int depth)
{
	return blur(surf, depth, false);
}

surface blur_alpha_surface(const surface& surf, int depth)
{
	return blur(surf, depth, true);
}

namespace {

/**
 * The destination of a scaler and the neutral copy of its source. False, with
 * the result in @a early, when there is nothing to scale or it cannot be done.
 */
bool scale_setup(const surface& surf, int w, int h, surface& dst, surface& src, surface& early)
{
	if(surf.null()) {
		early = surface();
		return false;
	}
	if(surf->w == w && surf->h == h) {
		// The right size already: the caller gets the same surface back, sharing its pixels, not a
		// copy.
		early = surf;
		return false;
	}
	assert(w >= 0);
	assert(h >= 0);
	// Repeats the asserts for builds that leave them out, where a negative size gives a null
	// surface.
	if(w < 0 || h < 0) {
		early = surface();
		return false;
	}
	// Created before the test for an empty size, because the empty result is made from it.
	dst.assign(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000));
	if(w == 0 || h == 0) {
		std::cerr << "Create an empty image\n";
		early = create_optimized_surface(dst);
		return false;
	}
	src = make_neutral_surface(surf);
	if(src.null() || dst.null()) {
		std::cerr << "Could not create surface to scale onto\n";
		early = surface();
		return false;
	}
	return true;
}

/**
 * One pixel of scale_surface where some of the four neighbours are visible
 * and some are not: the invisible ones take the visible ones' average
 * colour, so that no dark fringe bleeds into the edge of a sprite, and the
 * alpha is all or nothing.
 */
__attribute__((noinline)) Uint32 scale_edge_pixel(Uint32 q0, Uint32 q1, Uint32 q2, Uint32 q3, Uint32 fx, Uint32 fy)
{
	Uint32 p[4] = {q0, q1, q2, q3};
	Uint32 count = 0, ar = 0, ag = 0, ab = 0, aa = 0;
	for(const Uint32 q : p) {
		if(alpha_of(q) != 0) {
			++count;
			ar += red_of(q);
			ag += green_of(q);
			ab += blue_of(q);
			aa += alpha_of(q);
		}
	}
	// Exact integer division by 1 to 4 for sums below 1024, without dividing.
	static const Uint32 reciprocal[5] = {0, 65536, 32768, 21846, 16384};
	// For three visible neighbours of 255, 765 * 21846 >> 16 gives 255 again. A count of 0 would
	// give 0, though the caller handles four invisible pixels itself.
	const Uint32 inv = reciprocal[count];
	ar = (ar * inv) >> 16;
	ag = (ag * inv) >> 16;
	ab = (ab * inv) >> 16;
	aa = (aa * inv) >> 16;
	for(Uint32& q : p) {
		if(alpha_of(q) == 0) {
			// Alpha stays 0, so the pixel lends its borrowed colour to the mix but no visibility.
			q = argb(0, ar, ag, ab);
		}
	}
	// fx and fy run from 0 to 255, so the four weights add up to 65025, just under the 65536 of
	// the shift: no channel can overflow, and four neighbours of 255 mix to 253.
	const Uint32 w1 = (255 - fx) * (255 - fy);
	const Uint32 w2 = fx * (255 - fy);
	const Uint32 w3 = (255 - fx) * fy;
	const Uint32 w4 = fx * fy;
	auto mix = [&](int shift) {
		return ((((p[0] >> shift) & 0xFF) * w1 + ((p[1] >> shift) & 0xFF) * w2 + ((p[2] >> shift) & 0xFF) * w3
					+ ((p[3] >> shift) & 0xFF) * w4)
				>> 16);
	};
	// Takes the full average alpha when the mixed one reaches half of it, else 0. With only q0
	// visible at 255, fx and fy of 64 mix to 141 and the pixel shows; at 128 they mix to 62 and it
	// vanishes.
	const Uint32 alpha = mix(24) >= (aa >> 1) ? aa : 0;
	return argb(alpha, mix(16), mix(8), mix(0));
}

} // namespace

// Mixes the four source pixels around each destination pixel, using integers only. Opaque and
// invisible areas take short paths, and scale_edge_pixel handles the borders between them.
surface scale_surface(const surface& surf, int w, int h)
{
	surface dst, src, early;
	if(!scale_setup(surf, w, h, dst, src, early)) {
		return early;
	}
	{
		const pixel_lock slock(src);
		const pixel_lock dlock(dst);
		const Uint32* const sp = pixels_of(src);
		Uint32* dp = pixels_of(dst);
		const int sw = src->w;
		const int sh = src->h;
		// Steps are in 256ths of a source pixel. Going from 100 to 40 columns gives 640, or 2.5
		// columns: destination column 3 stands at 1920, which is source column 7 with fraction
		// 128.
		const int xstep = (sw * 256) / w;
		const int ystep = (sh * 256) / h;

		// The source columns of every destination column, worked out once:
		// the column, its right neighbour (the column itself at the edge)
		// and the fraction.
		struct column
		{
			int c, c2;
			Uint32 fx;
		};
		std::vector<column> cols(static_cast<std::size_t>(w));
		for(int x = 0, xpos = 0; x < w; ++x, xpos += xstep) {
			const int c = xpos >> 8;
			cols[static_cast<std::size_t>(x)] = {c, c + 1 < sw ? c + 1 : c, static_cast<Uint32>(xpos & 0xFF)};
		}

		// Each destination row mixes its two source rows first, byte by byte
		// with one pair of weights, and then each pixel mixes two of those
		// columns. The sums are the same integers as mixing across first:
		// (q0 a + q1 b) c + (q2 a + q3 b) d = (q0 c + q2 d) a + (q1 c + q3 d) b.
		// A mixed channel is at most 255 x 255 and fits 16 bits. A flag byte
		// per column says whether both rows are opaque (1) or invisible (2).
		const std::size_t channels = static_cast<std::size_t>(sw) * 4;
		std::vector<Uint16> mixed(channels + 4);
		std::vector<Uint8> both(static_cast<std::size_t>(sw));
		Uint16* const v = mixed.data();
		Uint8* const flags = both.data();
		// Where each channel of a pixel lies among its four bytes.
		constexpr bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
		constexpr int alpha_byte = little ? 3 : 0;
		for(int y = 0, ypos = 0; y < h; ++y, ypos += ystep) {
			const int r = ypos >> 8;
			// The last row has none below it and is paired with itself, like the last column
			// above.
			const int r2 = r + 1 < sh ? r + 1 : r;
			const Uint32 fy = static_cast<Uint32>(ypos & 0xFF);
			const Uint32* const row1 = sp + r * sw;
			const Uint32* const row2 = sp + r2 * sw;
			const Uint8* __restrict const bytes1 = reinterpret_cast<const Uint8*>(row1);
			const Uint8* __restrict const bytes2 = reinterpret_cast<const Uint8*>(row2);
			const Uint16 c = static_cast<Uint16>(255 - fy), d = static_cast<Uint16>(fy);
			for(std::size_t k = 0; k < channels; ++k) {
				v[k] = static_cast<Uint16>(bytes1[k] * c + bytes2[k] * d);
			}
			for(int i = 0; i < sw; ++i) {
				const Uint8 a1 = bytes1[4 * i + alpha_byte], a2 = bytes2[4 * i + alpha_byte];
				// A column that is neither opaque in both rows nor invisible in both gets 0 and
				// later takes the edge path.
				flags[i] = static_cast<Uint8>(((a1 & a2) == 0xFF ? 1 : 0) | ((a1 | a2) == 0 ? 2 : 0));
			}
			for(const column& col : cols) {
				// A flag survives only if both columns have it: opaque beside invisible is 1 & 2 =
				// 0, which leads to scale_edge_pixel.
				const Uint8 f = flags[col.c] & flags[col.c2];
				if(f & 1) {
					// All four opaque: the average alpha is 255 and always kept.
					const Uint16* const m0 = v + 4 * col.c;
					const Uint16* const m1 = v + 4 * col.c2;
#if defined(__SSE2__)
					// The four channels of both columns side by side, weighed in
					// pairs by the signed multiply-add: each mixed value is moved
					// down by 32768 into its range and the sum moved back up.
					const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
					const __m128i q0 = _mm_xor_si128(
						_mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const void*>(m0))), bias16);
					const __m128i q1 = _mm_xor_si128(
						_mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const void*>(m1))), bias16);
					const int a = static_cast<int>(255 - col.fx), b = static_cast<int>(col.fx);
					// Each 32-bit lane holds a in its low half and b in its high half, so the
					// multiply-add yields m0 * a + m1 * b for one channel per lane.
					const __m128i weights = _mm_set1_epi32(a | (b << 16));
					__m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(q0, q1), weights);
					// The weights a and b add up to 255, so moving both inputs down lowered the
					// sum by 32768 * 255. For 65025 on both sides this gives 16581375, and the
					// shift leaves 253, as in scale_edge_pixel.
					sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768 * 255)), 16);
					// Back to bytes in memory order (SSE2 machines are little-endian).
					const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
					*dp = static_cast<Uint32>(_mm_cvtsi128_si32(packed)) | 0xFF000000;
#else
					constexpr int red_byte = little ? 2 : 1, green_byte = little ? 1 : 2, blue_byte = little ? 0 : 3;
					const Uint32 a = 255 - col.fx, b = col.fx;
					// The same sum and shift as the SSE2 branch, so both builds produce equal
					// pixels.
					auto channel = [&](int k) { return ((m0[k] * a + m1[k] * b) >> 16) & 0xFF; };
					*dp = 0xFF000000 | channel(red_byte) << 16 | channel(green_byte) << 8 | channel(blue_byte);
#endif
				} else if(f & 2) {
					// Nothing visible: every channel averages to 0.
					*dp = 0;
				} else {
					*dp = scale_edge_pixel(row1[col.c], row1[col.c2], row2[col.c], row2[col.c2], col.fx, fy);
				}
				// Runs on from row to row, as dst has no padding.
				++dp;
			}
		}
	}
	return create_optimized_surface(dst);
}

// Makes each destination pixel a weighted mean of source pixels from its own window of xratio by
// yratio, where scale_surface mixes four neighbours at most. It works in floating point, and the
// window's position is carried on from pixel to pixel.
surface scale_surface_blended(const surface& surf, int w, int h)
{
	surface dst, src, early;
	if(!scale_setup(surf, w, h, dst, src, early)) {
		return early;
	}
	{
		const pixel_lock slock(src);
		const pixel_lock dlock(dst);
		const Uint32* const sp = pixels_of(src);
		Uint32* const dp = pixels_of(dst);
		const int sw = src->w;
		const int sh = src->h;
		const double xratio = static_cast<double>(sw) / w;
		const double yratio = static_cast<double>(sh) / h;

		double ysrc = 0.0;
		for(int y = 0; y < h; ++y) {
			const double ys_end = ysrc + yratio;
			double xsrc = 0.0;
			for(int x = 0; x < w; ++x) {
				const double xs_end = xsrc + xratio;
				double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0, summation = 0.0;
				for(double xs = xsrc; xs < xs_end; xs += 1.0) {
					const double xsize = std::min(std::floor(xs + 1.0) - xs, xs_end - xs);
					// Rounding in the carried position can reach just past the last column, so the
					// index is held inside the image; the rows are treated alike.
					const int sx = clamp_int(static_cast<int>(xs), 0, sw - 1);
					for(double ys = ysrc; ys < ys_end; ys += 1.0) {
						const double ysize = std::min(std::floor(ys + 1.0) - ys, ys_end - ys);
						const int sy = clamp_int(static_cast<int>(ys), 0, sh - 1);
						const Uint32 px = sp[sy * sw + sx];
						// Alpha is part of the weight, so invisible pixels add no colour and no
						// dark fringe forms.
						const double weight = xsize * ysize * alpha_of(px) / 255.0;
						summation += weight;
						red += red_of(px) * weight;
						green += green_of(px) * weight;
						blue += blue_of(px) * weight;
						// Alpha is weighted by itself: an opaque and an invisible pixel of equal
						// share average to 255, not 127.
						alpha += alpha_of(px) * weight;
					}
				}
				// Nothing visible in the window: all sums are 0, and dividing by 1 gives a
				// transparent black pixel.
				if(summation == 0.0) {
					summation = 1.0;
				}
				auto channel = [summation](
								   double v) { return static_cast<Uint32>(static_cast<int>(v / summation)) & 0xFF; };
				dp[y * w + x] = argb(channel(alpha), channel(red), channel(green), channel(blue));
				xsrc = xs_end;
			}
			ysrc = ys_end;
		}
	}
	return create_optimized_surface(dst);
}

surface cut_surface(const surface& surf, const SDL_Rect& r)
{
	return cut_surface(surf, r.x, r.y, r.w, r.h);
}

// The result is always w by h in the source's format, and parts outside the source stay zeroed. A
// null source or a negative size gives null.
surface cut_surface(const surface& surf, int x, int y, int w, int h)
{
	if(surf.null() || w < 0 || h < 0) {
		return surface();
	}
	surface res = make_compatible_surface(surf, w, h);
	if(res.null()) {
		return surface();
	}
	// Works on the source itself and not on a neutral copy, so the source may need its lock too.
	// Equal formats allow plain byte copies.
	const pixel_lock slock(surf);
	const pixel_lock rlock(res);
	const int bpp = res->format->BytesPerPixel;
	const int spitch = surf->pitch;
	const int rpitch = res->pitch;
	// Only the part of the rectangle that lies on the source is copied, so a
	// rectangle left of or above the source reads nothing before its rows.
	const long left = std::max<long>(x, 0);
	const long right = std::min<long>(static_cast<long>(x) + w, surf->w);
	// Beside the source altogether: the blank surface is the answer.
	if(left >= right) {
		return res;
	}
	const std::size_t bytes = static_cast<std::size_t>(right - left) * static_cast<std::size_t>(bpp);
	const Uint8* const src = static_cast<const Uint8*>(surf->pixels);
	Uint8* const dst = static_cast<Uint8*>(res->pixels);
	for(int i = 0; i < h; ++i) {
		const long sy = static_cast<long>(y) + i;
		if(sy < 0) {
			continue;
		}
		if(sy >= surf->h) {
			break;
		}
		assert(rpitch >= w * bpp && "rpitch >= r.w * rbpp");
		// Columns cut off at the left stay blank in the result. With x -3 and w 10 on a wide
		// source, left is 0 and right 7, so seven pixels go to column 3 onwards.
		std::memcpy(dst + static_cast<std::ptrdiff_t>(i) * rpitch + (left - x) * bpp,
			src + static_cast<std::ptrdiff_t>(sy) * spitch + left * bpp, bytes);
	}
	return res;
}

// Finds the smallest rectangle holding every pixel with alpha above 0, counting clear rows and
// columns inwards from each edge. A null surface gives all zeros.
SDL_Rect get_non_transparent_portion(const surface& surf)
{
	SDL_Rect res = {0, 0, 0, 0};
	const surface nsurf = surf.null() ? surface() : make_neutral_surface(surf);
	if(nsurf.null()) {
		std::cerr << failed_neutral;
		return res;
	}
	// Declared after nsurf, so it is destroyed first and unlocks a surface that still exists.
	const pixel_lock lock(nsurf);
	const Uint32* const p = pixels_of(nsurf);
	const int w = nsurf->w;
	const int h = nsurf->h;
	auto row_clear = [&](int y) {
		for(int x = 0; x < w; ++x) {
			if(alpha_of(p[y * w + x]) != 0) {
				return false;
			}
		}
		return true;
	};
	auto column_clear = [&](int x) {
		for(int y = 0; y < h; ++y) {
			if(alpha_of(p[y * w + x]) != 0) {
				return false;
			}
		}
		return true;
	};
	int top = 0;
	while(top < h && row_clear(top)) {
		++top;
	}
	int bottom = 0;
	// Bounded by the rows already counted from the top. In a fully clear image top is h and bottom
	// stays 0, so the height comes out as 0 and not negative; columns work the same way.
	while(bottom < h - top && row_clear(h - 1 - bottom)) {
		++bottom;
	}
	int left = 0;
	while(left < w && column_clear(left)) {
		++left;
	}
	int right = 0;
	while(right < w - left && column_clear(w - 1 - right)) {
		++right;
	}
	res.x = static_cast<Sint16>(left);
	res.y = static_cast<Sint16>(top);
	// In an image 10 wide with visible columns 2 to 6, left is 2 and right 3, which leaves 5.
	res.w = static_cast<Uint16>(w - left - right);
	res.h = static_cast<Uint16>(h - top - bottom);
	return res;
}

surface_restorer::surface_restorer() : target_(nullptr), rect_{0, 0, 0, 0} {}

// Saves the pixels at once, so construct it before drawing over the area. The target is not owned
// and must outlive this object.
surface_restorer::surface_restorer(CVideo* target, const SDL_Rect& rect) : target_(target), rect_(rect)
{
	update();
}

// The area is put back when the object ends, unless cancel() was called or nothing was saved.
surface_restorer::~surface_restorer()
{
	restore();
}

void surface_restorer::restore() const
{
	if(surface_.null() || target_ == nullptr) {
		return;
	}
	// A copy, because SDL_BlitSurface writes the clipped rectangle back, while update_rect and
	// later calls need the whole one.
	SDL_Rect dst = rect_;
	SDL_BlitSurface(surface_.get(), nullptr, target_->get_surface().get(), &dst);
	update_rect(rect_);
}

void surface_restorer::restore_rect(const SDL_Rect& dst) const
{
	if(surface_.null() || target_ == nullptr) {
		return;
	}
	// Only the overlap of dst with the saved area can be put back.
	const int x = std::max<int>(dst.x, rect_.x);
	const int y = std::max<int>(dst.y, rect_.y);
	const int w = std::max(0, std::min(dst.x + dst.w, rect_.x + rect_.w) - x);
	const int h = std::max(0, std::min(dst.y + dst.h, rect_.y + rect_.h) - y);
	if(w == 0 || h == 0) {
		return;
	}
	// Source coordinates count from the corner of the saved area: with that at x 100, w 50 and dst
	// at x 120, w 100, 30 columns are copied from saved column 20.
	SDL_Rect from = {static_cast<Sint16>(x - rect_.x), static_cast<Sint16>(y - rect_.y), static_cast<Uint16>(w),
		static_cast<Uint16>(h)};
	SDL_Rect to = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
	SDL_BlitSurface(surface_.get(), &from, target_->get_surface().get(), &to);
	update_rect(x, y, w, h);
}

// Saves the area again as it looks now, replacing the earlier copy. An empty rectangle or a
// missing target drops the copy, and restoring then does nothing.
void surface_restorer::update()
{
	if(rect_.w == 0 || rect_.h == 0 || target_ == nullptr) {
		surface_.assign(nullptr);
	} else {
		surface_ = get_surface_portion(target_->get_surface(), rect_);
	}
}

// Drops the saved pixels, so that neither restore() nor the destructor draws over what is there
// now.
void surface_restorer::cancel()
{
	surface_.assign(nullptr);
}

// An opaque fill writes directly, a fully transparent one does nothing, and the rest is blended.
// SDL may clip rect in place, so callers should not count on its old values afterwards.
void fill_rect_alpha(SDL_Rect& rect, Uint32 colour, Uint8 alpha, const surface& target)
{
	if(alpha == SDL_ALPHA_OPAQUE) {
		if(!target.null()) {
			SDL_FillRect(target.get(), &rect, colour);
		}
		return;
	}
	if(alpha == SDL_ALPHA_TRANSPARENT || target.null()) {
		return;
	}
	// SDL_FillRect overwrites without blending, so a temporary in the target's format is filled
	// and then blitted with one alpha for the whole surface.
	surface tmp(make_compatible_surface(target, rect.w, rect.h));
	if(tmp.null()) {
		return;
	}
	SDL_FillRect(tmp.get(), nullptr, colour);
	SDL_SetAlpha(tmp.get(), SDL_SRCALPHA, alpha);
	SDL_BlitSurface(tmp.get(), nullptr, target.get(), &rect);
}

void draw_tinted_rectangle(int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b, double alpha, surface target)
{
	if(target.null()) {
		return;
	}
	SDL_Rect rect = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
	// alpha runs from 0 to 1, and 0.5 is truncated to 127.
	const Uint8 a = static_cast<Uint8>(static_cast<Uint16>(alpha * 255));
	fill_rect_alpha(rect, SDL_MapRGB(target->format, r, g, b), a, target);
}

// Draws a one-pixel outline that lies inside the rectangle: with x 10 and w 5 the right edge is
// column 14.
void draw_rectangle(int x, int y, int w, int h, Uint32 colour, surface target)
{
	if(target.null()) {
		return;
	}
	SDL_Rect top = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), 1};
	SDL_Rect bot = {static_cast<Sint16>(x), static_cast<Sint16>(y + h - 1), static_cast<Uint16>(w), 1};
	SDL_Rect left = {static_cast<Sint16>(x), static_cast<Sint16>(y), 1, static_cast<Uint16>(h)};
	SDL_Rect right = {static_cast<Sint16>(x + w - 1), static_cast<Sint16>(y), 1, static_cast<Uint16>(h)};
	SDL_FillRect(target.get(), &top, colour);
	SDL_FillRect(target.get(), &bot, colour);
	SDL_FillRect(target.get(), &left, colour);
	SDL_FillRect(target.get(), &right, colour);
}

void draw_centered_on_background(surface image, const SDL_Rect& r, const SDL_Color& colour, surface target)
{
	if(target.null()) {
		return;
	}
	// Keeps an image larger than r from drawing outside it; the old clip returns on leaving the
	// function.
	const clip_rect_setter clip(target, r);
	SDL_Rect fill = r;
	SDL_FillRect(target.get(), &fill, SDL_MapRGBA(target->format, colour.r, colour.g, colour.b, colour.unused));
	if(!image.null()) {
		// Half the difference may be negative: an image 60 wide in an r of 40 starts 10 pixels to
		// the left, so its middle shows.
		SDL_Rect to = {static_cast<Sint16>(r.x + (r.w - image->w) / 2), static_cast<Sint16>(r.y + (r.h - image->h) / 2),
			0, 0};
		SDL_BlitSurface(image.get(), nullptr, target.get(), &to);
	}
	update_rect(r);
}

namespace {

/** The bytes behind a context of rwops_from_data_file, and where reading stands. */
struct owned_bytes
{
	std::string data;
	// Never passes data.size(), as owned_seek clamps it and owned_read stops at the end; the
	// subtraction in owned_read depends on that.
	std::size_t at = 0;
};

owned_bytes& bytes_of(SDL_RWops* context)
{
	// Valid only for contexts made by rwops_from_data_file, which stores this pointer.
	return *static_cast<owned_bytes*>(context->hidden.unknown.data1);
}

int SDLCALL owned_seek(SDL_RWops* context, int offset, int whence)
{
	owned_bytes& b = bytes_of(context);
	// Wide enough that adding any int offset cannot overflow before the clamp. In 100 bytes, an
	// offset of -10 from SEEK_END gives 90.
	long long base = 0;
	if(whence == SEEK_CUR) {
		base = static_cast<long long>(b.at);
	} else if(whence == SEEK_END) {
		base = static_cast<long long>(b.data.size());
	} else if(whence != SEEK_SET) {
		SDL_SetError("Unknown value for 'whence'");
		return -1;
	}
	// As SDL's own memory contexts: clamped to the bytes there are.
	const long long to = std::clamp(base + offset, 0LL, static_cast<long long>(b.data.size()));
	b.at = static_cast<std::size_t>(to);
	return static_cast<int>(to);
}

int SDLCALL owned_read(SDL_RWops* context, void* ptr, int size, int maxnum)
{
	owned_bytes& b = bytes_of(context);
	if(size <= 0 || maxnum <= 0) {
		return 0;
	}
	const std::size_t wanted = static_cast<std::size_t>(size) * static_cast<std::size_t>(maxnum);
	const std::size_t n = std::min(wanted, b.data.size() - b.at);
	std::memcpy(ptr, b.data.data() + b.at, n);
	b.at += n;
	// Counts whole items, as SDL expects: with 30 bytes left, ten items of 4 return 7, and the two
	// odd bytes are copied and passed over as well.
	return static_cast<int>(n / static_cast<std::size_t>(size));
}

int SDLCALL owned_write(SDL_RWops*, const void*, int, int)
{
	SDL_SetError("A data file is read only");
	return -1;
}

int SDLCALL owned_close(SDL_RWops* context)
{
	if(context != nullptr) {
		// The bytes go first, because the pointer to them is kept in the context.
		delete &bytes_of(context);
		SDL_FreeRW(context);
	}
	return 0;
}

} // namespace

// Reads the whole file into memory and wraps it in an SDL context that owns those bytes. The
// caller must close the context, which frees both. Null means that the file was not read or SDL
// had no context to give.
SDL_RWops* rwops_from_data_file(const std::string& path, std::string* refusal)
{
	std::optional<std::string> data = read_data_file(path, refusal);
	if(!data) {
		return nullptr;
	}
	SDL_RWops* context = SDL_AllocRW();
	if(context == nullptr) {
		return nullptr;
	}
	context->seek = owned_seek;
	context->read = owned_read;
	context->write = owned_write;
	context->close = owned_close;
	// Allocated last, after every early return, so that no path leaves the bytes without an owner.
	context->hidden.unknown.data1 = new owned_bytes{std::move(*data), 0};
	return context;
}
