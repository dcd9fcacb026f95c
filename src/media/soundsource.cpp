/*
 * Each ambient source is driven by two manager passes. The position pass, run on construction and
 * on every "scrolled" event, works out which sources have a hex in view, then moves, starts or
 * stops their sounds. The timed pass lets sources already marked visible play again, subject to
 * delay and chance. Both reach the mixer through the source's numeric id, so a new source or hex
 * stays silent until a position pass has seen it.
 */
#include "media/soundsource.hpp"

#include "media/events.hpp"
#include "media/map_screen.hpp"
#include "media/sound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace soundsource {

namespace {
int next_source_id = 0;
} // namespace

// In an 800 by 600 area the diagonal is 1000, so a hex at (400, 300) gives 0 and one at (800, 600)
// gives 128 * 500 / 1000 = 64.
unsigned int distance_from_view_centre(int x, int y, const map_screen& disp)
{
	const SDL_Rect area = disp.map_outside_area();
	const double w = area.w;
	const double h = area.h;
	// From the screen's origin: the area's own x and y are not added.
	const double dx = x - static_cast<double>(area.w / 2);
	const double dy = y - static_cast<double>(area.h / 2);
	const double diagonal = std::sqrt(w * w + h * h);
	if(diagonal <= 0) {
		return 0;
	}
	const double distance = 128.0 * std::sqrt(dx * dx + dy * dy) / diagonal;
	return distance < 0 ? 0u : static_cast<unsigned int>(distance);
}

positional_source::positional_source(const std::string& files, int min_delay, int chance, bool check_fogged)
	// A negative delay or chance from a scenario means none, not a huge unsigned one.
	: min_delay_(static_cast<unsigned int>(std::max(min_delay, 0)))
	, chance_(static_cast<unsigned int>(std::max(chance, 0)))
	, id_(next_source_id++)
	, check_fogged_(check_fogged)
	, files_(files)
{
}

void positional_source::update(unsigned int time, const map_screen& disp)
{
	// Unsigned subtraction keeps the elapsed time right even when the tick counter wraps.
	if(time - last_played_ < min_delay_ || !visible_) {
		return;
	}
	// Stored before the roll, so a failed roll also waits out the full delay.
	last_played_ = time;
	// The roll is 1 to 100: chance 0 never plays, 30 plays on 1 to 30, and 100 or more always
	// plays.
	if(static_cast<unsigned int>(std::rand() % 100 + 1) > chance_) {
		return;
	}
	// The nearest hex sets the distance, capped at 256.
	unsigned int distance = 256;
	for(const map_location& loc : locations_) {
		const unsigned int d = distance_from_view_centre(disp.get_location_x(loc), disp.get_location_y(loc), disp);
		distance = std::min(distance, d);
	}
	if(!sound::source_sound_playing(id_)) {
		sound::play_sound_positioned(files_, id_, distance);
	}
}

void positional_source::update_positions(unsigned int time, const map_screen& disp)
{
	const bool was_visible = visible_;
	visible_ = false;
	const SDL_Rect area = disp.map_outside_area();
	for(const map_location& loc : locations_) {
		const int x = disp.get_location_x(loc);
		const int y = disp.get_location_y(loc);
		if(disp.outside_area(area, x, y)) {
			continue;
		}
		// Shroud always hides a hex from a viewpoint; fog does so only when check_fogged_ is
		// false.
		if(disp.has_viewpoint() && (disp.shrouded(loc) || (!check_fogged_ && disp.fogged(loc)))) {
			continue;
		}
		// Must be set before update(), which returns at once for an invisible source.
		visible_ = true;
		if(sound::source_sound_playing(id_)) {
			sound::move_source_sound(id_, distance_from_view_centre(x, y, disp));
		} else {
			if(!was_visible) {
				// Coming into view: the delay does not hold it back.
				last_played_ = 0;
			}
			update(time, disp);
		}
	}
	if(!visible_) {
		sound::stop_source_sound(id_);
	}
}

manager::manager(map_screen& disp) : disp_(disp)
{
	disp_.scroll_event().attach_handler(this);
	update_positions();
}

manager::~manager()
{
	// Uses disp_, so the map screen must outlive the manager.
	disp_.scroll_event().detach_handler(this);
}

void manager::handle_generic_event(const std::string& event_name)
{
	if(event_name == "scrolled") {
		update_positions();
	}
}

void manager::add_source(const std::string& id, const std::string& files, int min_delay, int chance, bool check_fogged)
{
	sources_[id] = std::make_unique<positional_source>(files, min_delay, chance, check_fogged);
}

void manager::add_location(const std::string& id, const map_location& loc)
{
	// An unknown id is ignored, so the source has to be added before its hexes.
	const auto it = sources_.find(id);
	if(it != sources_.end()) {
		it->second->add_location(loc);
	}
}

void manager::remove_source(const std::string& id)
{
	sources_.erase(id);
}

void manager::update()
{
	const unsigned int time = events::get_ticks();
	for(auto& s : sources_) {
		s.second->update(time, disp_);
	}
}

void manager::update_positions()
{
	const unsigned int time = events::get_ticks();
	for(auto& s : sources_) {
		s.second->update_positions(time, disp_);
	}
}

const positional_source* manager::find(const std::string& id) const
{
	const auto it = sources_.find(id);
	return it == sources_.end() ? nullptr : it->second.get();
}

} // namespace soundsource
