#include "media/sdl_utils.hpp"

#include "base/config.hpp"
#include "media/video.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>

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
	if(this != &o) {
		release();
		surface_ = o.surface_;
		o.surface_ = nullptr;
	}
	return *this;
}

void surface::assign(SDL_Surface* s)
{
	release();
	surface_ = s;
}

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

bool surface_less(const surface& a, const surface& b)
{
	return reinterpret_cast<std::uintptr_t>(a.get()) < reinterpret_cast<std::uintptr_t>(b.get());
}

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

SDL_PixelFormat& neutral_format()
{
	static SDL_PixelFormat format = [] {
		SDL_PixelFormat f{};
		SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
		if(s != nullptr) {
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

surface make_neutral_surface(const surface& s)
{
	if(s.null()) {
		std::cerr << "null neutral surface...\n";
		return surface();
	}
	surface result(SDL_ConvertSurface(s.get(), &neutral_format(), SDL_SWSURFACE));
	if(!result.null()) {
		SDL_SetAlpha(result.get(), SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
	}
	return result;
}

surface create_optimized_surface(const surface& s)
{
	if(s.null()) {
		return surface();
	}
	surface result = display_format_alpha(s);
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
	SDL_Rect from = area;
	SDL_Rect to = {0, 0, 0, 0};
	SDL_UpperBlit(src.get(), &from, dst.get(), &to);
	if(blending) {
		SDL_SetAlpha(src.get(), saved_flags, saved_alpha);
	}
	return dst;
}

bool point_in_rect(int x, int y, const SDL_Rect& r)
{
	return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

bool rects_overlap(const SDL_Rect& a, const SDL_Rect& b)
{
	// An empty rectangle has no area to share, wherever it lies.
	if(a.w == 0 || a.h == 0 || b.w == 0 || b.h == 0) {
		return false;
	}
	return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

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

SDL_Color int_to_color(Uint32 rgb)
{
	SDL_Color c;
	c.r = static_cast<Uint8>((rgb >> 16) & 0xff);
	c.g = static_cast<Uint8>((rgb >> 8) & 0xff);
	c.b = static_cast<Uint8>(rgb & 0xff);
	c.unused = 0;
	return c;
}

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

SDLKey sdl_keysym_from_name(const std::string& name)
{
	static std::map<std::string, SDLKey> table;
	static bool built = false;
	if(!built) {
		table.clear();
		for(int k = SDLK_UNKNOWN; k < SDLK_LAST; ++k) {
			const char* n = SDL_GetKeyName(static_cast<SDLKey>(k));
			if(n != nullptr && *n != '\0') {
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
