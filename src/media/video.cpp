#include "media/video.hpp"

#include "base/log.hpp"
#include "media/image.hpp"

#include <cstdint>
#include <vector>

namespace {

// Process-wide: one frame buffer and one update queue for the program.
surface frame_buffer;
std::vector<SDL_Rect> update_rects;
bool update_all = false;
bool full_screen = false;
int resize_lock_count = 0;

video_backend backend;

preferences::resolution_hook resolution_setter;

bool contains(const SDL_Rect& outer, const SDL_Rect& inner)
{
	return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
	       outer.y + outer.h >= inner.y + inner.h;
}

} // namespace

CVideo::CVideo()
{
	initSDL();
}

CVideo::CVideo(int x, int y, int bits_per_pixel, int flags)
{
	initSDL();
	if(set_mode(x, y, bits_per_pixel, flags) == 0) {
		ERR_LOG(lg::log_domain_display) << "Could not set Video Mode\n";
		SDL_Quit();
		throw error();
	}
}

void CVideo::initSDL()
{
	if(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
		ERR_LOG(lg::log_domain_display) << "Could not initialize SDL: " << SDL_GetError() << "\n";
		throw error();
	}
}

CVideo::~CVideo()
{
	// The surface SDL handed out dies with SDL_Quit; no reference to it may
	// outlive it (the fake surface is ours and is freed here too).
	frame_buffer.assign(nullptr);
	update_rects.clear();
	update_all = false;
	INF_LOG(lg::log_domain_display) << "calling SDL_Quit()\n";
	SDL_Quit();
	INF_LOG(lg::log_domain_display) << "called SDL_Quit()\n";
}

int CVideo::mode_possible(int x, int y, int bits_per_pixel, int flags)
{
	Uint32 f = static_cast<Uint32>(flags);
	if((f & SDL_FULLSCREEN) == 0) {
		f |= SDL_RESIZABLE;
	}
	return backend.mode_ok(x, y, bits_per_pixel, f);
}

int CVideo::set_mode(int x, int y, int bits_per_pixel, int flags)
{
	update_rects.clear();
	if(fake_screen_) {
		return 0;
	}
	Uint32 f = static_cast<Uint32>(flags);
	if((f & SDL_FULLSCREEN) == 0) {
		f |= SDL_RESIZABLE;
	}
	mode_changed_ = true;

	// A depth of 0 asks for the display's own; SDL checks modes only at a
	// given depth, so check at that one.
	int check_bpp = bits_per_pixel;
	if(check_bpp == 0) {
		const SDL_VideoInfo* info = SDL_GetVideoInfo();
		check_bpp = info != nullptr && info->vfmt != nullptr ? info->vfmt->BitsPerPixel : 0;
	}
	if(backend.mode_ok(x, y, check_bpp, f) == 0) {
		return 0;
	}
	full_screen = (f & SDL_FULLSCREEN) != 0;

	// Let go of the old screen before SDL may replace it.
	frame_buffer.assign(nullptr);
	frame_buffer.assign(backend.set_video_mode(x, y, bits_per_pixel, f));
	if(frame_buffer.null()) {
		return 0;
	}
	image::set_pixel_format(frame_buffer->format);
	return bits_per_pixel != 0 ? bits_per_pixel : frame_buffer->format->BitsPerPixel;
}

void CVideo::make_fake()
{
	fake_screen_ = true;
	frame_buffer.assign(SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 24, 0xff0000, 0x00ff00, 0x0000ff, 0));
	if(!frame_buffer.null()) {
		image::set_pixel_format(frame_buffer->format);
	}
}

bool CVideo::mode_changed()
{
	const bool changed = mode_changed_;
	mode_changed_ = false;
	return changed;
}

bool CVideo::is_fullscreen() const
{
	return full_screen;
}

void CVideo::set_gamma(float gamma)
{
	SDL_SetGamma(gamma, gamma, gamma);
}

bool CVideo::no_video_surface()
{
	return SDL_GetVideoSurface() == nullptr;
}

surface CVideo::get_surface()
{
	return frame_buffer;
}

surface get_video_surface()
{
	return frame_buffer;
}

int CVideo::width() const
{
	return frame_buffer.null() ? 0 : frame_buffer->w;
}

int CVideo::height() const
{
	return frame_buffer.null() ? 0 : frame_buffer->h;
}

SDL_Rect CVideo::screen_area() const
{
	SDL_Rect r = {0, 0, static_cast<Uint16>(width()), static_cast<Uint16>(height())};
	return r;
}

bool CVideo::must_lock() const
{
	return !frame_buffer.null() && SDL_MUSTLOCK(frame_buffer.get());
}

void CVideo::lock()
{
	if(must_lock()) {
		SDL_LockSurface(frame_buffer.get());
	}
}

void CVideo::unlock()
{
	if(must_lock()) {
		SDL_UnlockSurface(frame_buffer.get());
	}
}

Uint32 CVideo::red_mask() const
{
	return frame_buffer.null() ? 0 : frame_buffer->format->Rmask;
}

Uint32 CVideo::green_mask() const
{
	return frame_buffer.null() ? 0 : frame_buffer->format->Gmask;
}

Uint32 CVideo::blue_mask() const
{
	return frame_buffer.null() ? 0 : frame_buffer->format->Bmask;
}

int CVideo::bytes_per_pixel() const
{
	return frame_buffer.null() ? 0 : frame_buffer->format->BytesPerPixel;
}

int CVideo::bits_per_pixel() const
{
	return frame_buffer.null() ? 0 : frame_buffer->format->BitsPerPixel;
}

void CVideo::blit_surface(int x, int y, const surface& surf, SDL_Rect* srcrect, SDL_Rect* clip_rect)
{
	if(frame_buffer.null() || surf.null()) {
		return;
	}
	SDL_Rect dst = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
	if(clip_rect != nullptr) {
		const clip_rect_setter clip(frame_buffer, *clip_rect);
		SDL_UpperBlit(surf.get(), srcrect, frame_buffer.get(), &dst);
	} else {
		SDL_UpperBlit(surf.get(), srcrect, frame_buffer.get(), &dst);
	}
}

void CVideo::flip()
{
	if(fake_screen_) {
		return;
	}
	if(!frame_buffer.null()) {
		if(update_all) {
			backend.flip(frame_buffer.get());
		} else if(!update_rects.empty()) {
			std::uint64_t area = 0;
			for(const SDL_Rect& r : update_rects) {
				area += static_cast<std::uint64_t>(r.w) * r.h;
			}
			const std::uint64_t screen = static_cast<std::uint64_t>(frame_buffer->w) * frame_buffer->h;
			if(area > screen * 80 / 100) {
				backend.flip(frame_buffer.get());
			} else {
				backend.update_rects(frame_buffer.get(), static_cast<int>(update_rects.size()), update_rects.data());
			}
		}
	}
	update_rects.clear();
	update_all = false;
}

void CVideo::lock_updates(bool value)
{
	if(value) {
		++updates_locked_;
	} else {
		--updates_locked_;
	}
}

void update_rect(int x, int y, int w, int h)
{
	SDL_Rect r = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
	update_rect(r);
}

void update_rect(const SDL_Rect& rect)
{
	if(update_all) {
		return;
	}
	SDL_Rect r = rect;
	if(const SDL_Surface* fb = SDL_GetVideoSurface()) {
		if(r.x < 0) {
			if(-r.x >= r.w) {
				return;
			}
			r.w = static_cast<Uint16>(r.w + r.x);
			r.x = 0;
		}
		if(r.y < 0) {
			if(-r.y >= r.h) {
				return;
			}
			r.h = static_cast<Uint16>(r.h + r.y);
			r.y = 0;
		}
		if(r.x >= fb->w || r.y >= fb->h) {
			return;
		}
		if(r.x + r.w > fb->w) {
			r.w = static_cast<Uint16>(fb->w - r.x);
		}
		if(r.y + r.h > fb->h) {
			r.h = static_cast<Uint16>(fb->h - r.y);
		}
	}

	for(auto it = update_rects.begin(); it != update_rects.end(); ++it) {
		if(contains(*it, r)) {
			return;
		}
		if(contains(r, *it)) {
			*it = r;
			// Later ones it also holds stay in place as empty entries.
			for(++it; it != update_rects.end(); ++it) {
				if(contains(r, *it)) {
					it->w = 0;
				}
			}
			return;
		}
	}
	update_rects.push_back(r);
}

void update_whole_screen()
{
	update_all = true;
}

surface display_format_alpha(const surface& surf)
{
	if(surf.null()) {
		return surface();
	}
	if(SDL_GetVideoSurface() != nullptr) {
		return surface(SDL_DisplayFormatAlpha(surf.get()));
	}
	if(!frame_buffer.null()) {
		return surface(SDL_ConvertSurface(surf.get(), frame_buffer->format, 0));
	}
	return surface();
}

resize_lock::resize_lock()
{
	++resize_lock_count;
}

resize_lock::~resize_lock()
{
	--resize_lock_count;
}

void resize_monitor::process(events::pump_info& info)
{
	if(info.resize_dimensions.first >= 800 && info.resize_dimensions.second >= 600 && resize_lock_count == 0 &&
	   resolution_setter) {
		resolution_setter(info.resize_dimensions);
	}
}

video_backend_scope::video_backend_scope(video_backend b) : previous_(std::move(backend))
{
	backend = std::move(b);
}

video_backend_scope::~video_backend_scope()
{
	backend = std::move(previous_);
}

namespace preferences {

resolution_hook set_resolution_hook(resolution_hook hook)
{
	resolution_hook previous = std::move(resolution_setter);
	resolution_setter = std::move(hook);
	return previous;
}

resolution_hook_scope::resolution_hook_scope(resolution_hook hook) : previous_(set_resolution_hook(std::move(hook))) {}

resolution_hook_scope::~resolution_hook_scope()
{
	set_resolution_hook(std::move(previous_));
}

} // namespace preferences
