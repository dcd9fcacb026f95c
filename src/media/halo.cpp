#include "media/halo.hpp"

#include "media/animated.hpp"
#include "media/image.hpp"
#include "media/map_screen.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "serialization/string_utils.hpp"

#include <cassert>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace halo {

namespace {

using frame_list = std::vector<std::pair<int, std::string>>;

map_screen* disp = nullptr;

class effect
{
public:
	effect(int xpos, int ypos, const frame_list& frames, const map_location& loc,
		orientation orient, bool infinite);

	/** Whether the centre changed. */
	bool set_location(int x, int y);
	bool render();
	void unrender();

	bool does_change() const { return !images_.does_not_change(); }
	bool loops() const { return infinite_; }
	bool finished() const { return images_.animation_finished_now(); }
	bool need_update() const { return images_.need_update(); }
	bool on_location(const std::set<map_location>& locations) const
	{
		for(const map_location& loc : overlaps_) {
			if(locations.count(loc) != 0) {
				return true;
			}
		}
		return false;
	}
	const std::vector<map_location>& overlaps() const { return overlaps_; }
	/** Drawn and not yet erased by the map: its background is kept. */
	bool on_screen() const { return !buffer_.null(); }
	const SDL_Rect& rect() const { return rect_; }

private:
	int origin_x() const { return disp->get_location_x(map_location(0, 0)); }
	int origin_y() const { return disp->get_location_y(map_location(0, 0)); }

	animated<std::string> images_;
	orientation orientation_;
	int x_ = 0, y_ = 0;
	surface surf_, buffer_;
	SDL_Rect rect_{0, 0, 0, 0};
	map_location loc_;
	std::vector<map_location> overlaps_;
	bool infinite_;
};

std::map<int, effect> halo_table;
int next_halo_handle = 1;
std::set<int> undrawn_haloes, removed_haloes, animated_haloes, invalidated_haloes;

effect::effect(int xpos, int ypos, const frame_list& frames, const map_location& loc,
	orientation orient, bool infinite)
	: images_(frames), orientation_(orient), loc_(loc), infinite_(infinite)
{
	assert(disp != nullptr && "disp != NULL");
	set_location(xpos, ypos);
	images_.start_animation(0, infinite);
}

bool effect::set_location(int x, int y)
{
	const int new_x = x - origin_x();
	const int new_y = y - origin_y();
	if(new_x == x_ && new_y == y_) {
		return false;
	}
	x_ = new_x;
	y_ = new_y;
	buffer_ = surface();
	overlaps_.clear();
	return true;
}

bool effect::render()
{
	if(disp == nullptr) {
		return false;
	}
	if(loc_.x != -1 && loc_.y != -1) {
		if(disp->has_viewpoint() && disp->shrouded(loc_)) {
			return false;
		}
		const int half = disp->hex_size() / 2;
		set_location(disp->get_location_x(loc_) + half, disp->get_location_y(loc_) + half);
	}
	images_.update_last_draw_time();
	surf_ = image::get_image(image::locator(images_.get_current_frame()), image::SCALED_TO_ZOOM);
	if(surf_.null()) {
		return false;
	}
	if(orientation_ == MIRRORED || orientation_ == MIRRORED_UPSIDE_DOWN) {
		surf_ = image::reverse_image(surf_);
	}
	if(orientation_ == UPSIDE_DOWN || orientation_ == MIRRORED_UPSIDE_DOWN) {
		surf_ = flip_surface_vertically(surf_);
	}
	if(surf_.null()) {
		return false;
	}
	const int w = surf_->w;
	const int h = surf_->h;
	rect_ = SDL_Rect{static_cast<Sint16>(origin_x() + x_ - w / 2), static_cast<Sint16>(origin_y() + y_ - h / 2),
		static_cast<Uint16>(w), static_cast<Uint16>(h)};
	const SDL_Rect clip = disp->map_area();
	if(overlaps_.empty()) {
		const std::pair<map_location, map_location> bounds = disp->get_rect_hex_bounds(rect_);
		for(int x = bounds.first.x; x <= bounds.second.x; ++x) {
			for(int y = bounds.first.y; y <= bounds.second.y; ++y) {
				overlaps_.emplace_back(x, y);
			}
		}
	}
	if(!rects_overlap(rect_, clip)) {
		buffer_ = surface();
		return false;
	}
	surface screen = disp->screen();
	if(screen.null()) {
		return false;
	}
	const clip_rect_setter clip_setter(screen, clip);
	SDL_Rect area = rect_;
	if(!buffer_.null() && buffer_->w == rect_.w && buffer_->h == rect_.h) {
		SDL_Rect to{0, 0, 0, 0};
		SDL_BlitSurface(screen.get(), &area, buffer_.get(), &to);
	} else {
		buffer_ = get_surface_portion(screen, area);
	}
	SDL_Rect target = rect_;
	SDL_BlitSurface(surf_.get(), nullptr, screen.get(), &target);
	update_rect(rect_);
	return true;
}

void effect::unrender()
{
	if(buffer_.null() || disp == nullptr) {
		return;
	}
	surface screen = disp->screen();
	if(screen.null()) {
		return;
	}
	const clip_rect_setter clip_setter(screen, disp->map_area());
	// At the last drawing's corner: a background cut short at the screen's
	// right or bottom edge is narrower than the picture, so centring it would
	// put it back in the wrong place.
	SDL_Rect target{rect_.x, rect_.y, 0, 0};
	SDL_BlitSurface(buffer_.get(), nullptr, screen.get(), &target);
	update_rect(rect_);
}

/** Frames "name[:ms],..."; the last ":" part is the duration, a text that is no number 0 ms. */
frame_list parse_frames(const std::string& images)
{
	frame_list frames;
	for(const std::string& item : utils::split(images)) {
		const std::vector<std::string> parts = utils::split(item, ':');
		if(parts.size() >= 2) {
			// A negative time would run the timeline backwards.
			frames.emplace_back(std::max(0, std::atoi(parts.back().c_str())), parts.front());
		} else if(!parts.empty()) {
			frames.emplace_back(100, item);
		}
	}
	return frames;
}

void forget_all()
{
	halo_table.clear();
	undrawn_haloes.clear();
	removed_haloes.clear();
	animated_haloes.clear();
	invalidated_haloes.clear();
}

/** Halos that do not loop and have ended join the removals. */
void mark_finished()
{
	for(const auto& h : halo_table) {
		if(!h.second.loops() && h.second.finished()) {
			removed_haloes.insert(h.first);
		}
	}
}

void delete_removed()
{
	for(const int handle : removed_haloes) {
		undrawn_haloes.erase(handle);
		animated_haloes.erase(handle);
		invalidated_haloes.erase(handle);
		halo_table.erase(handle);
	}
	removed_haloes.clear();
}

} // namespace

manager::manager(map_screen& screen) : previous_(disp)
{
	disp = &screen;
}

manager::~manager()
{
	forget_all();
	disp = previous_;
}

int add(int x, int y, const std::string& images, const map_location& loc, orientation orient, bool infinite)
{
	const int id = next_halo_handle++;
	const auto inserted = halo_table.emplace(id, effect(x, y, parse_frames(images), loc, orient, infinite));
	undrawn_haloes.insert(id);
	if(inserted.first->second.does_change() || !infinite) {
		animated_haloes.insert(id);
	}
	return id;
}

void remove(int handle)
{
	if(handle != 0 && halo_table.count(handle) != 0) {
		removed_haloes.insert(handle);
	}
}

void set_location(int handle, int x, int y)
{
	const auto it = halo_table.find(handle);
	// The old picture goes when the map redraws those pixels; the new one is
	// drawn at the next render.
	if(it != halo_table.end() && it->second.set_location(x, y)) {
		undrawn_haloes.insert(handle);
	}
}

void unrender(std::set<map_location> invalidated)
{
	assert(invalidated_haloes.empty() && "invalidated_haloes.size() == 0");
	if(halo_table.empty()) {
		return;
	}
	mark_finished();
	if(!preferences::show_haloes()) {
		// Nothing is drawn while halos are off, so nothing needs erasing; but the
		// removals must not pile up while animations keep adding halos.
		delete_removed();
		return;
	}
	invalidated_haloes.insert(removed_haloes.begin(), removed_haloes.end());
	for(const int handle : animated_haloes) {
		if(halo_table.at(handle).need_update()) {
			invalidated_haloes.insert(handle);
		}
	}
	// A halo is disturbed when the map redraws a hex under it, or when an
	// erased halo's rectangle crosses its own: the pixels decide, not the
	// hexes around them, so that a crowd of halos does not chain into one.
	std::vector<SDL_Rect> erased;
	for(const int handle : invalidated_haloes) {
		const effect& e = halo_table.at(handle);
		if(e.on_screen()) {
			erased.push_back(e.rect());
		}
	}
	bool added = true;
	while(added && invalidated_haloes.size() < halo_table.size()) {
		added = false;
		for(const auto& h : halo_table) {
			if(invalidated_haloes.count(h.first) != 0 || !h.second.on_screen()) {
				continue;
			}
			bool hit = h.second.on_location(invalidated);
			for(std::size_t i = 0; !hit && i < erased.size(); ++i) {
				hit = rects_overlap(erased[i], h.second.rect());
			}
			if(hit) {
				invalidated_haloes.insert(h.first);
				erased.push_back(h.second.rect());
				added = true;
			}
		}
	}
	if(invalidated_haloes.empty()) {
		return;
	}
	// Latest drawn first, so that overlapping backgrounds come back in order.
	for(auto it = invalidated_haloes.rbegin(); it != invalidated_haloes.rend(); ++it) {
		halo_table.at(*it).unrender();
	}
	delete_removed();
}

void render()
{
	if(!preferences::show_haloes() || halo_table.empty() || (undrawn_haloes.empty() && invalidated_haloes.empty())) {
		return;
	}
	std::set<int> failed;
	for(auto& h : halo_table) {
		// Once per frame even when it is both new and invalidated: a second
		// drawing would keep its own picture as its background.
		if(undrawn_haloes.count(h.first) != 0 || invalidated_haloes.count(h.first) != 0) {
			if(!h.second.render()) {
				failed.insert(h.first);
			}
		}
	}
	invalidated_haloes.clear();
	undrawn_haloes = std::move(failed);
}

std::size_t count()
{
	return halo_table.size();
}

} // namespace halo
