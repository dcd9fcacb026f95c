#pragma once

// The video layer: SDL's video subsystem, the process-wide frame buffer and the
// queue of changed rectangles that is pushed to the screen once per frame.
// Main thread only.

#include "media/events.hpp"
#include "media/sdl_utils.hpp"

#include <SDL.h>

#include <functional>
#include <string>
#include <utility>

/**
 * The one connection to SDL's video. Create it before any other manager and
 * destroy it last: its destructor shuts SDL down.
 */
class CVideo
{
public:
	/** Video cannot be initialised, or the first mode cannot be set. */
	struct error
	{
	};
	/** The window was closed; thrown from the event pump. */
	struct quit
	{
	};

	/** Initialises SDL's video; sets no mode. */
	CVideo();
	/** Initialises SDL's video and sets the mode; throws error when that fails. */
	CVideo(int x, int y, int bits_per_pixel, int flags);
	~CVideo();
	CVideo(const CVideo&) = delete;
	CVideo& operator=(const CVideo&) = delete;

	/** 0 when the mode is impossible, else the depth SDL proposes. Windows are resizable. */
	int mode_possible(int x, int y, int bits_per_pixel, int flags);
	/**
	 * Sets a mode: windowed modes are resizable, full-screen ones exactly
	 * SDL_FULLSCREEN. Returns the depth (the one SDL chose when 0 is passed),
	 * or 0 on failure; a refused mode leaves the old one.
	 */
	int set_mode(int x, int y, int bits_per_pixel, int flags);
	/** Runs without a display from now on, on a 16x16 surface; final. */
	void make_fake();
	bool faked() const { return fake_screen_; }
	/** Whether a mode was set since the last call; clears it. */
	bool mode_changed();
	bool is_fullscreen() const;

	void set_bpp(int bpp) { bpp_ = bpp; }
	int get_bpp() const { return bpp_; }
	/** The gamma of all three colour channels. */
	void set_gamma(float gamma);
	/** The modes SDL offers for @a format and @a flags, as SDL_ListModes answers. */
	SDL_Rect** list_modes(SDL_PixelFormat* format, Uint32 flags);
	/** SDL has no video surface: no display, or no mode set yet. */
	static bool no_video_surface();

	/** A new reference to the frame buffer (empty when there is none). */
	surface get_surface();
	/** The frame buffer's size; 0 while there is none. */
	int width() const;
	int height() const;
	SDL_Rect screen_area() const;

	bool must_lock() const;
	void lock();
	void unlock();
	Uint32 red_mask() const;
	Uint32 green_mask() const;
	Uint32 blue_mask() const;
	int bytes_per_pixel() const;
	int bits_per_pixel() const;

	/** Blits onto the frame buffer, optionally clipped; queues nothing for update. */
	void blit_surface(int x, int y, const surface& surf, SDL_Rect* srcrect = nullptr, SDL_Rect* clip_rect = nullptr);

	/** Pushes the queued rectangles (or the whole screen) to the screen. */
	void flip();

	/**
	 * Shows @a text as the help line, centred on the bottom edge of the screen
	 * and shrunk from 18 points until it fits; returns the line's label handle.
	 */
	int set_help_string(const std::string& text);
	/** Removes the help line when @a handle is the current one. */
	void clear_help_string(int handle);
	void clear_all_help_strings();

	/** Counts advisory update locks up (true) or down (false). */
	void lock_updates(bool value);
	bool update_locked() const { return updates_locked_ > 0; }

private:
	void initSDL();

	bool mode_changed_ = false;
	int bpp_ = 0;
	bool fake_screen_ = false;
	int help_string_ = 0;
	int updates_locked_ = 0;
};

/** A new reference to the frame buffer (empty when there is none). */
surface get_video_surface();

/** Queues a changed rectangle for the next flip, cut to the screen and merged with the queue. */
void update_rect(const SDL_Rect& rect);
void update_rect(int x, int y, int w, int h);
/** The next flip shows the whole screen. */
void update_whole_screen();

/** @a surf in the display's format with alpha (the fake screen's format without a display); empty without either. */
surface display_format_alpha(const surface& surf);

/**
 * Holds one update lock of @a video while it lives, so that an exception
 * leaving the locked stretch cannot leave the screen frozen.
 */
class update_lock
{
public:
	explicit update_lock(CVideo& video) : video_(video) { video_.lock_updates(true); }
	~update_lock() { video_.lock_updates(false); }
	update_lock(const update_lock&) = delete;
	update_lock& operator=(const update_lock&) = delete;

private:
	CVideo& video_;
};

/** Keeps the window's resolution while it lives: resizes are ignored. */
class resize_lock
{
public:
	resize_lock();
	~resize_lock();
	resize_lock(const resize_lock&) = delete;
	resize_lock& operator=(const resize_lock&) = delete;
};

/** Turns a window resize of at least 800x600 into a new resolution. */
class resize_monitor : public events::pump_monitor
{
public:
	void process(events::pump_info& info) override;
};

/**
 * The SDL calls that set modes and show frames. Tests replace them to watch the
 * flags asked for and the choice between a flip and an update of rectangles,
 * and to refuse modes.
 */
struct video_backend
{
	std::function<int(int, int, int, Uint32)> mode_ok = SDL_VideoModeOK;
	std::function<SDL_Surface*(int, int, int, Uint32)> set_video_mode = SDL_SetVideoMode;
	std::function<int(SDL_Surface*)> flip = SDL_Flip;
	std::function<void(SDL_Surface*, int, SDL_Rect*)> update_rects = SDL_UpdateRects;
	/** SDL's answer: null for no modes, (SDL_Rect**)-1 for any, else a null-ended list. */
	std::function<SDL_Rect**(SDL_PixelFormat*, Uint32)> list_modes = SDL_ListModes;
	std::function<int(float, float, float)> set_gamma = SDL_SetGamma;
};

/** Installs a backend for its lifetime; the destructor restores the previous one. */
class video_backend_scope
{
public:
	explicit video_backend_scope(video_backend backend);
	~video_backend_scope();
	video_backend_scope(const video_backend_scope&) = delete;
	video_backend_scope& operator=(const video_backend_scope&) = delete;

private:
	video_backend previous_;
};

namespace preferences {

/**
 * Where resize_monitor sends a new window size: the preferences' set_resolution.
 * The default stores the size (preferences/display.hpp); the display-aware one
 * above this layer installs itself in its place.
 */
using resolution_hook = std::function<void(const std::pair<int, int>&)>;

/** Replaces the hook for the rest of the run; returns the previous one. */
resolution_hook set_resolution_hook(resolution_hook hook);

/** Installs a hook for its lifetime; the destructor restores the previous one. */
class resolution_hook_scope
{
public:
	explicit resolution_hook_scope(resolution_hook hook);
	~resolution_hook_scope();
	resolution_hook_scope(const resolution_hook_scope&) = delete;
	resolution_hook_scope& operator=(const resolution_hook_scope&) = delete;

private:
	resolution_hook previous_;
};

} // namespace preferences
