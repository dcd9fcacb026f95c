/*
 * Keeps one current shape and shows it either as a system cursor or as a picture drawn into the
 * frame. set records the shape and apply_hardware_cursor picks what the system shows, building
 * cursors on first use and caching them. For colour cursors, draw saves the pixels under the
 * picture in cursor_buf and undraw puts them back at the remembered position, so the two must be
 * called in turn around each flip. All of this state is shared at namespace level.
 */
#include "media/cursor.hpp"

#include "media/image.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "preferences/display.hpp"
#include "preferences/general.hpp"

#include <array>
#include <iostream>
#include <string>
#include <vector>

namespace cursor {

bool force_hardware = false;

namespace {

struct shape
{
	const char* bw_image;
	const char* colour_image; ///< empty: the shape has no colour picture
	int shift_x, shift_y;     ///< subtracted from the mouse position to place the colour picture
};

// Indexed by CURSOR_TYPE, so the rows must stay in the order of the enum.
const std::array<shape, NUM_CURSORS> shapes = {{
	{"normal.png", "normal.png", 0, 0},
	{"wait.png", "wait.png", 0, 0},
	{"move.png", "move.png", 0, 0},
	{"attack.png", "attack.png", 0, 0},
	{"select.png", "select.png", 0, 0},
	{"move_drag.png", "move_drag.png", 2, 20},
	{"attack_drag.png", "attack_drag.png", 3, 22},
	{"no_cursor.png", "", 0, 0},
}};

CURSOR_TYPE current_cursor = NORMAL;
std::array<SDL_Cursor*, NUM_CURSORS> cache = {};
bool have_focus = true;
bool colour_cursor_in_use = false;
surface cursor_buf;
// Where draw last put the cursor. The start value of -1 makes a first draw at any non-negative
// position count as a move.
int cursor_x = -1, cursor_y = -1;

colour_preference preference = {preferences::use_colour_cursors, preferences::set_colour_cursors};

bool use_colour_cursors()
{
	return !force_hardware && preference.use && preference.use();
}

// Turns a picture into SDL's two bit arrays: mask and data both set give black, mask alone gives
// white, neither is transparent. Pixels with alpha below 128 stay transparent. The brightness
// limit is a sum of 387, so grey 128 (sum 384) turns black and grey 129 (sum 387) white.
SDL_Cursor* create_cursor(const surface& surf)
{
	const surface nsurf = make_neutral_surface(surf);
	if(nsurf.null()) {
		return nullptr;
	}
	// Rows of the bit arrays are whole bytes.
	const int width8 = ((nsurf->w + 7) / 8) * 8;
	// A 20 by 20 picture is padded to 24 columns and needs 24 * 20 / 8 = 60 bytes; the padding
	// stays zero and so transparent.
	const std::size_t bytes = static_cast<std::size_t>(width8) * static_cast<std::size_t>(nsurf->h) / 8;
	std::vector<Uint8> data(bytes, 0), mask(bytes, 0);
	if(SDL_MUSTLOCK(nsurf.get())) {
		SDL_LockSurface(nsurf.get());
	}
	const Uint32* const pixels = static_cast<const Uint32*>(nsurf->pixels);
	for(int y = 0; y < nsurf->h; ++y) {
		for(int x = 0; x < nsurf->w; ++x) {
			const std::size_t index =
				static_cast<std::size_t>(y) * static_cast<std::size_t>(width8) + static_cast<std::size_t>(x);
			// The leftmost pixel is the highest bit. At a width of 24, x = 10 and y = 1 give index
			// 34, which is byte 4 and bit 5.
			const Uint8 bit = static_cast<Uint8>(1u << (7 - index % 8));
			const Uint32 p = pixels[y * nsurf->w + x];
			const Uint32 alpha = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
			if(alpha >= 128) {
				mask[index / 8] |= bit;
				if(r + g + b < 387) {
					data[index / 8] |= bit;
				}
			}
		}
	}
	if(SDL_MUSTLOCK(nsurf.get())) {
		SDL_UnlockSurface(nsurf.get());
	}
	return SDL_CreateCursor(data.data(), mask.data(), width8, nsurf->h, 0, 0);
}

// The type must be below NUM_CURSORS, as it indexes both arrays. A failed load is not remembered,
// so the next call tries again.
SDL_Cursor* get_cursor(CURSOR_TYPE type)
{
	if(cache[type] == nullptr) {
		const surface surf = image::get_image(image::locator(std::string("cursors-bw/") + shapes[type].bw_image));
		if(!surf.null()) {
			cache[type] = create_cursor(surf);
		}
	}
	return cache[type];
}

void clear_cache()
{
	for(SDL_Cursor*& c : cache) {
		if(c != nullptr) {
			SDL_FreeCursor(c);
			c = nullptr;
		}
	}
}

/** Shows the current shape, or none while the colour cursor stands in for it. */
void apply_hardware_cursor()
{
	const CURSOR_TYPE shown = use_colour_cursors() && colour_cursor_in_use ? NO_CURSOR : current_cursor;
	// If the cursor cannot be made, the system keeps showing the one it had.
	if(SDL_Cursor* c = get_cursor(shown)) {
		SDL_SetCursor(c);
	}
}

} // namespace

manager::manager()
{
	SDL_ShowCursor(SDL_ENABLE);
	set();
}

manager::~manager()
{
	clear_cache();
	cursor_buf = surface();
	SDL_ShowCursor(SDL_ENABLE);
}

void release_hardware_cursors()
{
	clear_cache();
}

void set(CURSOR_TYPE type)
{
	if(type == NUM_CURSORS) {
		if(current_cursor == NUM_CURSORS) {
			current_cursor = NORMAL;
		}
	} else {
		current_cursor = type;
	}
	apply_hardware_cursor();
}

void set_dragging(bool drag)
{
	CURSOR_TYPE next = current_cursor;
	if(drag) {
		if(current_cursor == MOVE) {
			next = MOVE_DRAG;
		} else if(current_cursor == ATTACK) {
			next = ATTACK_DRAG;
		}
	} else {
		if(current_cursor == MOVE_DRAG) {
			next = MOVE;
		} else if(current_cursor == ATTACK_DRAG) {
			next = ATTACK;
		}
	}
	if(next != current_cursor) {
		set(next);
	}
}

CURSOR_TYPE get()
{
	return current_cursor;
}

void set_focus(bool focus)
{
	have_focus = focus;
	if(!focus) {
		// The next draw with focus sets this again and hides the system pointer.
		colour_cursor_in_use = false;
		apply_hardware_cursor();
	}
}

bool has_focus()
{
	return have_focus;
}

void draw(surface screen)
{
	if(!use_colour_cursors() || screen.null()) {
		return;
	}
	if(current_cursor == NUM_CURSORS) {
		current_cursor = NORMAL;
	}
	if(!have_focus) {
		// Without saved pixels the following undraw does nothing, so it cannot paint an old
		// background over the frame.
		cursor_buf = surface();
		return;
	}
	if(!colour_cursor_in_use) {
		colour_cursor_in_use = true;
		apply_hardware_cursor();
	}
	const shape& s = shapes[current_cursor];
	if(*s.colour_image == '\0') {
		// The invisible shape has no colour picture: the hidden system
		// pointer is all it needs, and the preference stays as it is.
		cursor_buf = surface();
		return;
	}
	const surface surf = image::get_image(image::locator(std::string("cursors/") + s.colour_image));
	if(surf.null()) {
		std::cerr << "could not load colour cursors. Falling back to hardware cursors\n";
		// Must come before set(), which reads the preference again to choose the hardware cursor.
		preference.set(false);
		set();
		return;
	}
	if(cursor_buf.null() || cursor_buf->w != surf->w || cursor_buf->h != surf->h) {
		cursor_buf = make_compatible_surface(surf);
		if(cursor_buf.null()) {
			std::cerr << "Could not allocate surface for mouse cursor\n";
			return;
		}
		// The saved pixels go back as they are, not blended by an alpha
		// that the copy from the screen never set.
		SDL_SetAlpha(cursor_buf.get(), 0, SDL_ALPHA_OPAQUE);
	}
	int new_x = 0, new_y = 0;
	input::mouse_state(&new_x, &new_y);
	const bool moved = new_x != cursor_x || new_y != cursor_y;
	// Remembered for undraw, which must restore this place even if the mouse has moved since.
	cursor_x = new_x;
	cursor_y = new_y;

	// With the MOVE_DRAG shift of 2 and 20, a mouse at (100, 50) puts the picture at (98, 30).
	SDL_Rect area = {static_cast<Sint16>(cursor_x - s.shift_x), static_cast<Sint16>(cursor_y - s.shift_y),
		static_cast<Uint16>(surf->w), static_cast<Uint16>(surf->h)};
	// A plain copy of what lies under the cursor, whatever the screen's alpha.
	SDL_Rect from = area;
	SDL_Rect to = {0, 0, 0, 0};
	// Kept so that the screen's own alpha settings can be put back after the copy.
	const Uint32 screen_flags = screen->flags & (SDL_SRCALPHA | SDL_RLEACCEL);
	const Uint8 screen_alpha = screen->format->alpha;
	if((screen_flags & SDL_SRCALPHA) != 0) {
		SDL_SetAlpha(screen.get(), 0, SDL_ALPHA_OPAQUE);
	}
	SDL_BlitSurface(screen.get(), &from, cursor_buf.get(), &to);
	if((screen_flags & SDL_SRCALPHA) != 0) {
		SDL_SetAlpha(screen.get(), screen_flags, screen_alpha);
	}
	// SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it gets
	// a copy and area stays whole for update_rect.
	SDL_Rect dst = area;
	SDL_BlitSurface(surf.get(), nullptr, screen.get(), &dst);
	// An unmoved cursor covers what the last undraw queued already.
	if(moved) {
		update_rect(area);
	}
}

void undraw(surface screen)
{
	if(!use_colour_cursors() || cursor_buf.null() || screen.null()) {
		return;
	}
	const shape& s = shapes[current_cursor == NUM_CURSORS ? NORMAL : current_cursor];
	SDL_Rect area = {static_cast<Sint16>(cursor_x - s.shift_x), static_cast<Sint16>(cursor_y - s.shift_y),
		static_cast<Uint16>(cursor_buf->w), static_cast<Uint16>(cursor_buf->h)};
	SDL_Rect dst = area;
	SDL_BlitSurface(cursor_buf.get(), nullptr, screen.get(), &dst);
	update_rect(area);
}

void show_hardware_cursor()
{
	colour_cursor_in_use = false;
	apply_hardware_cursor();
}

// old_ is read before the body changes the shape. Nested setters unwind correctly when destroyed
// in reverse order.
setter::setter(CURSOR_TYPE type) : old_(current_cursor)
{
	set(type);
}

setter::~setter()
{
	set(old_);
}

colour_preference set_colour_preference(colour_preference pref)
{
	// Only swaps the functions; the cursor on show changes at the next set or draw.
	colour_preference previous = std::move(preference);
	preference = std::move(pref);
	return previous;
}

colour_preference_scope::colour_preference_scope(colour_preference pref)
	: previous_(set_colour_preference(std::move(pref)))
{
}

colour_preference_scope::~colour_preference_scope()
{
	set_colour_preference(std::move(previous_));
}

} // namespace cursor
