/*
 * Keeps labels in a table keyed by handle and paints them over a frame, then takes them off again.
 * A label enters the table and the top set together; its images are rendered later, when a draw or
 * a size query first needs them. Each drawn label holds the pixels it covered, and undrawing puts
 * these back before it moves the label. Draw and undraw must therefore alternate on the same
 * screen, with a label's position left alone in between.
 */
#include "media/floating_label.hpp"

#include "media/font.hpp"
#include "media/video.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace font {

namespace {

// Handles only grow, so the map's order is the order of creation: later labels are painted over
// earlier ones.
std::map<int, floating_label> labels;
int label_id = 1;
// Starts with one set, so labels can be added before any floating_label_context exists.
std::vector<std::set<int>> label_contexts(1);

void make_images(floating_label& l)
{
	if(l.images_made) {
		return;
	}
	// Set before rendering, so a text that yields no image is not rendered again on each frame.
	l.images_made = true;
	l.text_image = get_rendered_text(l.text, l.font_size, l.text_colour, 0);
	if(l.text_image.null()) {
		return;
	}
	if(l.box_alpha == 0) {
		const surface shadow = get_rendered_text(l.text, l.font_size, colour_black, 0);
		l.backdrop = adjust_surface_alpha(blur_alpha_surface(shadow, 2), 1024, true);
	} else {
		// The border is added on both sides: a 100x20 text with a border of 5 gets a 110x30 box.
		l.backdrop =
			make_compatible_surface(l.text_image, l.text_image->w + 2 * l.border, l.text_image->h + 2 * l.border);
		if(!l.backdrop.null()) {
			SDL_FillRect(l.backdrop.get(), nullptr,
				SDL_MapRGBA(l.backdrop->format, l.box_colour.r, l.box_colour.g, l.box_colour.b,
					static_cast<Uint8>(l.box_alpha)));
		}
	}
}

// Needs a backdrop, so callers check for one or rely on saved pixels, which are made only after
// that check. A centred label at x = 200 with a backdrop 110 wide starts at 145.
SDL_Rect label_rect(const floating_label& l)
{
	int left = static_cast<int>(l.x);
	if(l.alignment == centre_aligned) {
		left -= l.backdrop->w / 2;
	} else if(l.alignment == right_aligned) {
		left -= l.backdrop->w;
	}
	const int top = static_cast<int>(l.y);
	return SDL_Rect{static_cast<Sint16>(left), static_cast<Sint16>(top), static_cast<Uint16>(l.backdrop->w),
		static_cast<Uint16>(l.backdrop->h)};
}

floating_label* find(int handle)
{
	const auto it = labels.find(handle);
	return it == labels.end() ? nullptr : &it->second;
}

} // namespace

int add_floating_label(const std::string& text, int font_size, const SDL_Color& colour, double x, double y, double dx,
	double dy, int lifetime, const SDL_Rect& clip_rect, int alignment, const SDL_Color* box_colour, int border,
	int scroll_mode)
{
	if(label_contexts.empty()) {
		return 0;
	}
	// Also keeps the division for fade_step away from zero.
	if(lifetime <= 0) {
		lifetime = -1;
	}
	floating_label l;
	l.text = text;
	l.font_size = font_size;
	l.text_colour = colour;
	l.x = x;
	l.y = y;
	l.dx = dx;
	l.dy = dy;
	l.frames_left = lifetime;
	l.label_clip = clip_rect;
	// Integer division: 100 frames give a step of -2, while more than 255 give 0 and so no fade.
	// An endless label gets 255, which is not applied because its frames_left stays negative.
	l.fade_step = -255 / lifetime;
	l.alignment = alignment;
	l.border = border;
	l.follows_map = scroll_mode == scrolls_with_map;
	if(box_colour != nullptr) {
		l.box_colour = *box_colour;
		l.box_alpha = box_colour->unused;
	}
	// Incremented before use, so the first handle is 2 and 0 stays free to mean failure.
	++label_id;
	labels.emplace(label_id, std::move(l));
	label_contexts.back().insert(label_id);
	return label_id;
}

void move_floating_label(int handle, double dx, double dy)
{
	if(floating_label* l = find(handle)) {
		l->x += dx;
		l->y += dy;
	}
}

void scroll_floating_labels(double dx, double dy)
{
	for(auto& entry : labels) {
		if(entry.second.follows_map) {
			entry.second.x += dx;
			entry.second.y += dy;
		}
	}
}

void show_floating_label(int handle, bool show)
{
	if(floating_label* l = find(handle)) {
		l->visible = show;
	}
}

void remove_floating_label(int handle)
{
	labels.erase(handle);
	if(!label_contexts.empty()) {
		label_contexts.back().erase(handle);
	}
}

SDL_Rect get_floating_label_rect(int handle)
{
	floating_label* l = find(handle);
	if(l == nullptr) {
		return SDL_Rect{0, 0, 0, 0};
	}
	// Renders on demand, so a caller can learn the size before the first draw.
	make_images(*l);
	if(l->backdrop.null()) {
		return SDL_Rect{0, 0, 0, 0};
	}
	return SDL_Rect{0, 0, static_cast<Uint16>(l->backdrop->w), static_cast<Uint16>(l->backdrop->h)};
}

const floating_label* find_floating_label(int handle)
{
	return find(handle);
}

void draw_floating_labels(const surface& screen)
{
	if(label_contexts.empty()) {
		return;
	}
	const std::set<int>& top = label_contexts.back();
	for(auto& entry : labels) {
		if(top.count(entry.first) == 0) {
			continue;
		}
		floating_label& l = entry.second;
		if(!l.visible) {
			// Without saved pixels undraw skips the label, so a hidden one neither moves nor ages.
			l.saved_screen = surface();
			continue;
		}
		make_images(l);
		if(l.backdrop.null()) {
			continue;
		}
		if(l.saved_screen.null()) {
			l.saved_screen = make_compatible_surface(l.backdrop);
			if(l.saved_screen.null()) {
				continue;
			}
			// The saved pixels are copied back as they are, never blended.
			SDL_SetAlpha(l.saved_screen.get(), 0, SDL_ALPHA_OPAQUE);
		}
		if(screen.null()) {
			continue;
		}
		SDL_Rect rect = label_rect(l);
		const clip_rect_setter clip(screen, l.label_clip);
		SDL_Rect from = rect;
		// The save comes before the label is painted, or undraw would put the label itself back.
		SDL_BlitSurface(screen.get(), &from, l.saved_screen.get(), nullptr);
		SDL_Rect to = rect;
		SDL_BlitSurface(l.backdrop.get(), nullptr, screen.get(), &to);
		if(!l.text_image.null()) {
			SDL_Rect text_to = {static_cast<Sint16>(rect.x + l.border), static_cast<Sint16>(rect.y + l.border), 0, 0};
			SDL_BlitSurface(l.text_image.get(), nullptr, screen.get(), &text_to);
		}
		update_rect(to);
	}
}

void undraw_floating_labels(const surface& screen)
{
	if(label_contexts.empty()) {
		return;
	}
	std::set<int>& top = label_contexts.back();
	// Runs in the reverse of the drawing order: where two labels overlap, the later one saved
	// pixels that already show the earlier one.
	for(auto it = labels.rbegin(); it != labels.rend(); ++it) {
		if(top.count(it->first) == 0 || screen.null()) {
			continue;
		}
		floating_label& l = it->second;
		// A label that renders nothing is never drawn; it still ages so that
		// one with a lifetime goes away.
		const bool empty_label = l.visible && l.images_made && l.backdrop.null();
		if(l.saved_screen.null() && !empty_label) {
			continue;
		}
		if(!l.saved_screen.null()) {
			SDL_Rect rect = label_rect(l);
			const clip_rect_setter clip(screen, l.label_clip);
			SDL_BlitSurface(l.saved_screen.get(), nullptr, screen.get(), &rect);
			update_rect(rect);
		}
		// Moved only after the restore, because label_rect works out the place from x and y.
		l.x += l.dx;
		l.y += l.dy;
		if(l.frames_left > 0) {
			--l.frames_left;
			// Only moving labels fade; a still one keeps its full strength until it expires.
			if(l.fade_step != 0 && (l.dx != 0 || l.dy != 0) && !l.backdrop.null()) {
				l.backdrop = add_surface_alpha(l.backdrop, l.fade_step, false);
				if(!l.text_image.null()) {
					l.text_image = add_surface_alpha(l.text_image, l.fade_step, false);
				}
			}
		}
	}
	// Expiry has its own pass, so the loop above does not erase from the map it walks. Endless
	// labels stay at -1 and never match 0.
	for(auto it = top.begin(); it != top.end();) {
		const auto label = labels.find(*it);
		if(label != labels.end() && label->second.frames_left == 0) {
			labels.erase(label);
			it = top.erase(it);
		} else {
			++it;
		}
	}
}

floating_label_context::floating_label_context()
{
	if(SDL_GetVideoSurface() != nullptr) {
		// Painted before the new set goes on top, so the labels below stay visible under the modal
		// screen.
		draw_floating_labels(get_video_surface());
	}
	label_contexts.emplace_back();
}

floating_label_context::~floating_label_context()
{
	// A copy, because remove_floating_label erases from the very set being walked. It must run
	// before the pop, while that set is still on top.
	const std::set<int> mine = label_contexts.back();
	for(int handle : mine) {
		remove_floating_label(handle);
	}
	label_contexts.pop_back();
	if(SDL_GetVideoSurface() != nullptr) {
		// After the pop this reaches the labels the constructor painted, and restores the pixels
		// saved then; they also move and age by one frame.
		undraw_floating_labels(get_video_surface());
	}
}

} // namespace font
