/*
 * Draws the loading bar on the video surface and advances it as the data readers report their
 * steps. The constructor installs the four static hooks and records the calling thread. Each hook
 * names its own counter to step_global, which finds the live screen and calls step; step turns
 * counts into percentage points and passes them to set_progress for painting. The manager at the
 * end publishes one shared screen and deletes it again. Until a screen is published in
 * global_loadscreen, the hooks change nothing.
 */
#include "widgets/loadscreen.hpp"

#include "base/binary_paths.hpp"
#include "base/gettext.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/video.hpp"

#include <algorithm>
#include <iostream>

loadscreen* loadscreen::global_loadscreen = nullptr;

namespace {

// Expected step counts: tuned from the counter lines written at destruction.
constexpr int filesystem_share = 20, filesystem_expected = 112;
// A share is the number of percentage points that the expected number of steps adds. The four
// shares sum to 90, and steps beyond the expected count go on adding points at the same rate.
constexpr int binary_kvl_share = 20, binary_kvl_expected = 9561;
constexpr int set_config_share = 30, set_config_expected = 306;
constexpr int parser_share = 20, parser_expected = 50448;

constexpr int font_size = 14;
const SDL_Color text_colour{221, 221, 221, 0};

// The thread that made the live screen; the hooks do nothing on any other.
std::atomic<std::thread::id> screen_thread{std::thread::id()};

bool on_screen_thread()
{
	// A relaxed load is enough, since only the id itself is compared and no other data is handed
	// over through it.
	return std::this_thread::get_id() == screen_thread.load(std::memory_order_relaxed);
}

loading_progress_hooks screen_hooks()
{
	loading_progress_hooks h;
	h.parser = &loadscreen::step_parser;
	h.binary_kvl = &loadscreen::step_binary_kvl;
	h.filesystem = &loadscreen::step_filesystem;
	h.set_config = &loadscreen::step_set_config;
	return h;
}

SDL_Rect rect(int x, int y, int w, int h)
{
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(0, w)),
		static_cast<Uint16>(std::max(0, h))};
}

void fill(const surface& s, int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b)
{
	SDL_Rect area = rect(x, y, w, h);
	SDL_FillRect(s.get(), &area, SDL_MapRGB(s->format, r, g, b));
}

bool empty_area(const SDL_Rect& r)
{
	return r.w == 0 || r.h == 0;
}

/** The smallest rectangle holding both; an empty one adds nothing. */
SDL_Rect bounding(const SDL_Rect& a, const SDL_Rect& b)
{
	// An unused area sits at 0,0 with no size; joined like a real one, it would stretch the result
	// to the screen's corner. text_area_ is in that state until the first text is drawn.
	if(empty_area(a)) {
		return b;
	}
	if(empty_area(b)) {
		return a;
	}
	const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
	const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
	return rect(x, y, right - x, bottom - y);
}

} // namespace

loadscreen::loadscreen(CVideo& video, int percentage, const std::string& logo_name)
	: video_(video)
	, percentage_(std::clamp(percentage, 0, 100))
	, thread_(std::this_thread::get_id())
	, hooks_(screen_hooks())
{
	// The former id is put back by the destructor, so screens whose lives overlap must be
	// destroyed in the reverse order of their making.
	previous_thread_ = screen_thread.exchange(thread_, std::memory_order_relaxed);
	const std::string path = get_binary_file_location("images", logo_name);
	std::string refusal;
	if(!path.empty()) {
		logo_ = image::load_image_file(path, &refusal);
	}
	// A refused logo is already in the log; the screen goes on without it.
	if(logo_.null() && refusal.empty()) {
		std::cerr << "loadscreen: Failed to load the logo: " << (path.empty() ? logo_name : path) << std::endl;
	}
}

loadscreen::~loadscreen()
{
	std::cerr << "loadscreen: filesystem counter = " << filesystem_counter_ << std::endl;
	std::cerr << "loadscreen: binarykvl counter = " << binary_kvl_counter_ << std::endl;
	std::cerr << "loadscreen: setconfig counter = " << set_config_counter_ << std::endl;
	std::cerr << "loadscreen: parser counter = " << parser_counter_ << std::endl;
	// A screen that was never published must leave the published one in place.
	if(global_loadscreen == this) {
		global_loadscreen = nullptr;
	}
	screen_thread.store(previous_thread_, std::memory_order_relaxed);
}

void loadscreen::set_progress(int percentage, const std::string& text, bool commit)
{
	// Stored before the surface is asked for, so progress made while there is no surface still
	// shows at the next call that can draw.
	percentage_ = std::clamp(percentage, 0, 100);
	surface screen = video_.get_surface();
	if(screen.null()) {
		return;
	}
	const int W = screen->w, H = screen->h;
	const int B = (W <= 3 || H <= 3) ? 0 : 1;
	// D is what the frame adds to the bar in each direction: a border of B and a gap of one pixel
	// on both sides. On an 800x600 surface B is 1, D 4, UH 596, BH 37, BW 398 and BX 199, so the
	// frame spans 402 by 41 pixels.
	const int D = 2 * (B + 1);
	const int UH = H - D;
	const int BH = UH / 16;

	if(!logo_.null() && !logo_drawn_) {
		SDL_Rect area = rect((W - logo_->w) / 2, (UH - logo_->h) / 2 - BH, logo_->w, logo_->h);
		if(area.x <= 0 || area.y <= 0) {
			std::cerr << "loadscreen: Logo image is too big." << std::endl;
		} else {
			// Moves the bar below the logo with a gap of about BH. With UH 596, BH 37 and a logo
			// 200 high, the logo covers 161 to 361 and the bar starts at 279 + 118 = 397.
			bar_offset_ = (logo_->h + BH) / 2;
			SDL_BlitSurface(logo_.get(), nullptr, screen.get(), &area);
		}
		// Set whether or not the logo fitted, so one that is too big is reported once and not at
		// each step.
		logo_drawn_ = true;
		update_rect(area);
	}

	const int BW = (W - D) / 2;
	const int BX = (W - D - BW) / 2;
	const int BY = (UH - BH) / 2 + bar_offset_;

	fill(screen, BX, BY, BW + D, B, 188, 176, 136);
	fill(screen, BX, BY + BH + B + 2, BW + D, B, 188, 176, 136);
	fill(screen, BX, BY + B, B, BH + 2, 188, 176, 136);
	fill(screen, BX + BW + B + 2, BY + B, B, BH + 2, 188, 176, 136);

	const int filled = BW * percentage_ / 100;
	fill(screen, BX + B + 1, BY + B + 1, filled, BH, 21, 53, 80);
	fill(screen, BX + B + 1 + filled, BY + B + 1, BW * (100 - percentage_) / 100, BH, 21, 22, 24);

	if(!text.empty() && commit) {
		// The old line is blacked out first because a shorter new text would leave its ends
		// visible. An empty text skips this block, so the line already shown stays while the bar
		// moves.
		const SDL_Rect old_area = text_area_;
		fill(screen, old_area.x, old_area.y, old_area.w, old_area.h, 0, 0, 0);
		const SDL_Rect size = font::line_size(text, font_size);
		const SDL_Rect where = rect(BW + B + 1 - size.w / 2, BY + BH + 4 * (B + 1), size.w, size.h);
		text_area_ = font::draw_text_line(&video_, where, font_size, text_colour, text, where.x, where.y, false, 0);
		// Both the old line (now black) and the new one must reach the screen.
		update_rect(bounding(old_area, text_area_));
	}
	if(commit) {
		update_rect(rect(BX, BY, BW + D, BH + D));
	}
}

void loadscreen::clear_screen(bool commit)
{
	surface screen = video_.get_surface();
	if(screen.null()) {
		return;
	}
	SDL_FillRect(screen.get(), nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
	if(commit) {
		SDL_Flip(screen.get());
	}
}

void loadscreen::step(int& counter, int share, int expected, const char* first_text)
{
	// A counter at 0 means that this kind of reading starts, so its text appears before any point
	// is earned. The text comes marked by N_ only and is translated here. Resetting the parser
	// counter makes its text appear again.
	if(counter == 0) {
		set_progress(percentage_, _(first_text), true);
	}
	// Taking the difference of two rounded totals loses no fraction between steps. With share 20
	// and 112 expected steps, step 5 gives 100 / 112 = 0 and step 6 gives 120 / 112 = 1, so the
	// bar is redrawn at step 6 and not before.
	const long old_points = static_cast<long>(counter) * share / expected;
	++counter;
	const long new_points = static_cast<long>(counter) * share / expected;
	if(new_points != old_points) {
		set_progress(percentage_ + static_cast<int>(new_points - old_points), "", true);
	}
}

void loadscreen::step_global(int loadscreen::*counter, int share, int expected, const char* first_text)
{
	// The thread test has to come first: global_loadscreen is a plain pointer, and other threads
	// must not read it.
	if(on_screen_thread() && global_loadscreen != nullptr) {
		global_loadscreen->step(global_loadscreen->*counter, share, expected, first_text);
	}
}

void loadscreen::step_filesystem()
{
	step_global(&loadscreen::filesystem_counter_, filesystem_share, filesystem_expected, N_("Verifying cache."));
}

void loadscreen::step_binary_kvl()
{
	step_global(&loadscreen::binary_kvl_counter_, binary_kvl_share, binary_kvl_expected, N_("Reading cache."));
}

void loadscreen::step_set_config()
{
	step_global(&loadscreen::set_config_counter_, set_config_share, set_config_expected, N_("Reading unit files."));
}

void loadscreen::step_parser()
{
	step_global(&loadscreen::parser_counter_, parser_share, parser_expected, N_("Reading files and creating cache."));
}

loadscreen_manager::loadscreen_manager(CVideo& video)
{
	if(loadscreen::global_loadscreen == nullptr) {
		loadscreen::global_loadscreen = new loadscreen(video, 0);
		// The constructor has drawn nothing yet, so this clearing cannot wipe the logo; the first
		// set_progress adds it.
		loadscreen::global_loadscreen->clear_screen(true);
		owns_ = true;
	}
}

loadscreen_manager::~loadscreen_manager()
{
	// A nested manager has owns_ false and leaves the screen to the outer one. The null test
	// covers a screen destroyed earlier, whose destructor has reset the pointer.
	if(owns_ && loadscreen::global_loadscreen != nullptr) {
		loadscreen::global_loadscreen->clear_screen(true);
		delete loadscreen::global_loadscreen;
		loadscreen::global_loadscreen = nullptr;
	}
}
