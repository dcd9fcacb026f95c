#include "media/video.hpp"

#include "base/log.hpp"
#include "media/cursor.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "preferences/display.hpp"

#include <cstdint>
#include <vector>

namespace {

// Process-wide: one frame buffer and one update queue for the program.
surface frame_buffer;
/**
 * The rectangles queued for the next flip, in queue order, with their edges
 * kept beside them column by column: queueing compares the new rectangle with
 * every queued one, and that pass runs over plain integers in blocks.
 */
class update_queue
{
public:
	void clear()
	{
		rects_.clear();
		left_.clear();
		top_.clear();
		right_.clear();
		bottom_.clear();
	}
	bool empty() const { return rects_.empty(); }
	std::vector<SDL_Rect>& rects() { return rects_; }

	/** Drops @a r when a queued one holds it, replaces the first one it holds, else appends it. */
	void add(const SDL_Rect& r)
	{
		const int l = r.x, t = r.y, rt = r.x + r.w, b = r.y + r.h;
		const std::size_t n = rects_.size();
		std::size_t i = 0;
		// Look for the first queued rectangle that holds the new one or that it
		// holds, eight at a time without branches, then one by one at the end.
		for(; i + 8 <= n; i += 8) {
			unsigned hit = 0;
			for(unsigned k = 0; k < 8; ++k) {
				const std::size_t j = i + k;
				const unsigned holds = static_cast<unsigned>(left_[j] <= l) & static_cast<unsigned>(top_[j] <= t)
									   & static_cast<unsigned>(right_[j] >= rt)
									   & static_cast<unsigned>(bottom_[j] >= b);
				const unsigned held = static_cast<unsigned>(l <= left_[j]) & static_cast<unsigned>(t <= top_[j])
									  & static_cast<unsigned>(rt >= right_[j]) & static_cast<unsigned>(b >= bottom_[j]);
				hit |= (holds | held) << k;
			}
			if(hit != 0) {
				i += static_cast<std::size_t>(__builtin_ctz(hit));
				merge(i, r);
				return;
			}
		}
		for(; i < n; ++i) {
			if((left_[i] <= l && top_[i] <= t && right_[i] >= rt && bottom_[i] >= b)
				|| (l <= left_[i] && t <= top_[i] && rt >= right_[i] && b >= bottom_[i])) {
				merge(i, r);
				return;
			}
		}
		rects_.push_back(r);
		left_.push_back(l);
		top_.push_back(t);
		right_.push_back(rt);
		bottom_.push_back(b);
	}

private:
	/** @a i is the first queued rectangle that holds @a r or that @a r holds. */
	void merge(std::size_t i, const SDL_Rect& r)
	{
		const int l = r.x, t = r.y, rt = r.x + r.w, b = r.y + r.h;
		if(left_[i] <= l && top_[i] <= t && right_[i] >= rt && bottom_[i] >= b) {
			return;
		}
		set(i, r);
		// Later ones it also holds stay in place as empty entries.
		for(std::size_t j = i + 1; j < rects_.size(); ++j) {
			if(l <= left_[j] && t <= top_[j] && rt >= right_[j] && b >= bottom_[j]) {
				rects_[j].w = 0;
				right_[j] = left_[j];
			}
		}
	}

	void set(std::size_t i, const SDL_Rect& r)
	{
		rects_[i] = r;
		left_[i] = r.x;
		top_[i] = r.y;
		right_[i] = r.x + r.w;
		bottom_[i] = r.y + r.h;
	}

	std::vector<SDL_Rect> rects_;
	std::vector<int> left_, top_, right_, bottom_;
};

update_queue update_rects;
bool update_all = false;
// A fake screen never flips, so nothing it is asked to update would ever
// leave the queue.
bool screen_faked = false;
bool full_screen = false;
int resize_lock_count = 0;

video_backend backend;

// Until the preferences window installs its own, a new window size is only stored.
preferences::resolution_hook resolution_setter = preferences::set_resolution;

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
		frame_buffer.assign(nullptr);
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
	image::set_pixel_format(nullptr);
	update_rects.clear();
	update_all = false;
	screen_faked = false;
	// SDL_Quit frees the cursor in use: a cached one must not be freed or set again after it.
	cursor::release_hardware_cursors();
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
	screen_faked = true;
	update_rects.clear();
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
	backend.set_gamma(gamma, gamma, gamma);
}

SDL_Rect** CVideo::list_modes(SDL_PixelFormat* format, Uint32 flags)
{
	return backend.list_modes(format, flags);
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
			for(const SDL_Rect& r : update_rects.rects()) {
				area += static_cast<std::uint64_t>(r.w) * r.h;
			}
			const std::uint64_t screen = static_cast<std::uint64_t>(frame_buffer->w) * frame_buffer->h;
			if(area > screen * 80 / 100) {
				backend.flip(frame_buffer.get());
			} else {
				std::vector<SDL_Rect>& rects = update_rects.rects();
				backend.update_rects(frame_buffer.get(), static_cast<int>(rects.size()), rects.data());
			}
		}
	}
	update_rects.clear();
	update_all = false;
}

int CVideo::set_help_string(const std::string& text)
{
	font::remove_floating_label(help_string_);

	// A text too wide even at the smallest size is shown at that size, cut
	// off at the screen's edges.
	int size = 18;
	while(size > font::min_font_size && font::line_width(text, size) > width()) {
		--size;
	}

	const SDL_Color box = {0, 0, 0, 0x77};
	help_string_ = font::add_floating_label(text, size, font::colour_text, width() / 2, height(), 0.0, 0.0, -1,
		screen_area(), font::centre_aligned, &box, 5, font::fixed_on_screen);
	const SDL_Rect r = font::get_floating_label_rect(help_string_);
	font::move_floating_label(help_string_, 0.0, -static_cast<double>(r.h));
	return help_string_;
}

void CVideo::clear_help_string(int handle)
{
	if(handle == help_string_) {
		font::remove_floating_label(help_string_);
		help_string_ = 0;
	}
}

void CVideo::clear_all_help_strings()
{
	clear_help_string(help_string_);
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
	if(update_all || screen_faked) {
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

	update_rects.add(r);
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
	if(info.resize_dimensions.first >= 800 && info.resize_dimensions.second >= 600 && resize_lock_count == 0
		&& resolution_setter) {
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
