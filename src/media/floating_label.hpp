#pragma once

// Floating labels: short texts drawn over the screen outside the widgets. The
// frame's flip draws them just before a frame is shown (saving the pixels under
// each) and undraws them just after (putting the pixels back, then moving,
// ageing and fading them), so the screen never holds a label between frames.
// Labels belong to the top set of a stack of label contexts; only that set is
// drawn. Main thread only.

#include "media/sdl_utils.hpp"

#include <SDL.h>

#include <string>

namespace font {

enum label_alignment
{
	left_aligned = 0,   ///< x is the left edge
	centre_aligned = 1, ///< x is the centre
	right_aligned = 2   ///< x is the right edge
};

enum label_scroll_mode
{
	fixed_on_screen = 0,
	scrolls_with_map = 1
};

/** One label; owned by the label table. */
struct floating_label
{
	surface backdrop;     ///< background box or shadow, made on first draw
	surface saved_screen; ///< the pixels under the label saved by the last draw
	surface text_image;
	bool images_made = false;
	std::string text;
	int font_size = 0;
	SDL_Color text_colour = {0, 0, 0, 0};
	SDL_Color box_colour = {0, 0, 0, 0};
	int box_alpha = 0; ///< 0: a shadow instead of a box
	double x = 0, y = 0, dx = 0, dy = 0;
	int frames_left = -1; ///< -1: until removed
	SDL_Rect label_clip = {0, 0, 0, 0};
	int fade_step = 0;
	bool visible = true;
	int alignment = centre_aligned;
	int border = 0;
	bool follows_map = false;
};

/**
 * Adds a label to the top context and returns its handle (0 when there is no
 * context). A lifetime of 0 or less lives until removed; a @a box_colour draws
 * a box with the alpha of its fourth byte, none a soft shadow.
 */
int add_floating_label(const std::string& text, int font_size, const SDL_Color& colour, double x, double y, double dx,
	double dy, int lifetime, const SDL_Rect& clip_rect, int alignment = centre_aligned,
	const SDL_Color* box_colour = nullptr, int border = 0, int scroll_mode = fixed_on_screen);

void move_floating_label(int handle, double dx, double dy);
/** Moves every label that scrolls with the map, in every context. */
void scroll_floating_labels(double dx, double dy);
void show_floating_label(int handle, bool show);
void remove_floating_label(int handle);
/** {0, 0, w, h} of the label's box or shadow; empty for an unknown handle or a label that renders nothing. */
SDL_Rect get_floating_label_rect(int handle);
/** The label of @a handle, or null. */
const floating_label* find_floating_label(int handle);

/** Saves the screen under every label of the top context and paints them. */
void draw_floating_labels(const surface& screen);
/** Restores the screen under them, then moves, ages, fades and expires them. */
void undraw_floating_labels(const surface& screen);

/** A modal screen's own set of labels; the labels below are frozen until it ends. */
class floating_label_context
{
public:
	floating_label_context();
	~floating_label_context();
	floating_label_context(const floating_label_context&) = delete;
	floating_label_context& operator=(const floating_label_context&) = delete;
};

} // namespace font
