// The unit's animation state (which animation runs, when it idles), the hexes
// its picture covers, its image modifications and bar colour, and the small
// operations on its drawing and rules state that go with them. Visual choices
// use the C library's generator, never the synchronised source: peers need not
// agree on them.

#include "units/unit.hpp"

#include "map/map.hpp"
#include "sides/team.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Holds the value between 0 and the maximum: with a maximum of 5, 7 becomes 5 and -2 becomes 0.
// Each call also ends a hold and reopens the turn, even if the number stays the same.
void unit::set_movement(int moves)
{
	moves_ = moves > max_moves_ ? max_moves_ : moves;
	if(moves_ < 1) {
		moves_ = 0;
	}
	hold_position_ = false;
	turn_ended_ = false;
}

// A unit at 30 of 40 healed by 15 stops at 40, while one already at 45 of 40 keeps its surplus. A
// negative amount can lower a wounded unit, but never below 1: 5 with -10 ends at 1.
void unit::heal(int amount)
{
	if(hitpoints_ < max_hitpoints_) {
		const std::int64_t healed = static_cast<std::int64_t>(hitpoints_) + amount;
		hitpoints_ = healed > max_hitpoints_ ? max_hitpoints_ : static_cast<int>(healed < INT_MIN ? INT_MIN : healed);
	}
	if(hitpoints_ <= 0) {
		hitpoints_ = 1;
	}
}

// Negative damage counts as 0. The result may drop below zero and is stored that way: 5 less 8
// leaves -3 and returns true. The wider type keeps the subtraction from overflowing.
bool unit::take_hit(int damage)
{
	const std::int64_t left = static_cast<std::int64_t>(hitpoints_) - (damage > 0 ? damage : 0);
	hitpoints_ = left < INT_MIN ? INT_MIN : static_cast<int>(left);
	return hitpoints_ <= 0;
}

// Values outside the six directions, ndirections included, are ignored and the old facing stays.
void unit::set_facing(map_location::direction dir)
{
	if(dir >= map_location::north && dir < map_location::ndirections) {
		facing_ = dir;
	}
}

void unit::remove_overlay(const std::string& image)
{
	overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), image), overlays_.end());
}

// A handle of 0 means no halo. Zeroing each one after removal makes a second call harmless and
// keeps a stale handle from being removed twice.
void unit::clear_haloes()
{
	animation_hooks& hooks = current_animation_hooks();
	if(halo_handle_ != 0) {
		hooks.remove_halo(halo_handle_);
		halo_handle_ = 0;
	}
	if(animation_halo_handle_ != 0) {
		hooks.remove_halo(animation_halo_handle_);
		animation_halo_handle_ = 0;
	}
}

// Hiding drops the haloes at once; showing the unit again does not recreate them here.
void unit::set_hidden(bool hidden)
{
	hidden_ = hidden;
	if(hidden) {
		clear_haloes();
	}
}

// The team recolouring comes first, then the unit's own modifications. These are stored without
// the leading tilde, which is added here: "GS()" becomes "~GS()".
std::string unit::image_mods() const
{
	std::string mods;
	if(!flag_rgb_.empty()) {
		mods += "~RC(" + flag_rgb_ + ">" + team::side_colour_id(side_) + ")";
	}
	if(!image_mods_.empty()) {
		mods += "~" + image_mods_;
	}
	return mods;
}

unit_color unit::hp_color() const
{
	// A maximum of 0 or less gives ratio 0 and so the lowest colour, instead of a division by
	// zero.
	const double ratio = max_hitpoints_ > 0 ? static_cast<double>(hitpoints_) / max_hitpoints_ : 0.0;
	unit_color c;
	auto set = [&c](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
		c.r = r;
		c.g = g;
		c.b = b;
	};
	// The exact comparison is sound because equal whole numbers divide to exactly 1.0. The later
	// tests include their lower bound, so 30 of 40 falls in the 0.75 band.
	if(ratio == 1.0) {
		set(33, 225, 0);
	} else if(ratio > 1.0) {
		set(100, 255, 100);
	} else if(ratio >= 0.75) {
		set(170, 255, 0);
	} else if(ratio >= 0.5) {
		set(255, 155, 0);
	} else if(ratio >= 0.25) {
		set(255, 175, 0);
	} else {
		set(255, 0, 0);
	}
	return c;
}

// Keeps the animations with the best score and picks one of them at random. Scores of 3, 5, 5 and
// -2 leave a choice between the two fives. Returns null if nothing fits; otherwise the animation
// stays owned by the unit's list.
const animation_body* unit::choose_animation(const map_location& loc, const std::string& event, int value,
	animation_body::hit_type hit, const attack_type* attack, const attack_type* secondary_attack, int swing_num) const
{
	int best = -2;
	std::vector<const animation_body*> options;
	for(const animation_handle& a : animations_) {
		const animation_body* body = a.get();
		if(body == nullptr) {
			continue;
		}
		const int score = body->matches(loc, *this, event, value, hit, attack, secondary_attack, swing_num);
		// A score of -2 or lower means no match, while -1 is still a valid, if weak, candidate.
		if(score <= -2 || score < best) {
			continue;
		}
		if(score > best) {
			best = score;
			options.clear();
		}
		options.push_back(body);
	}
	if(options.empty()) {
		return nullptr;
	}
	return options[static_cast<std::size_t>(std::rand()) % options.size()];
}

void unit::schedule_idle()
{
	const animation_hooks& hooks = current_animation_hooks();
	if(!hooks.idle_anim()) {
		next_idle_time_ = INT_MAX;
		return;
	}
	// Each 10 points of rate halve the wait: rate 0 gives 20000 to 39999 ticks, 10 gives 10000 to
	// 19999, and -10 doubles the base range.
	const double factor = std::pow(2.0, -hooks.idle_anim_rate() / 10.0);
	// A rate far below 0 stretches the wait beyond the clock: never, then.
	const double due = hooks.current_animation_tick() + std::trunc((std::rand() % 20000 + 20000) * factor);
	next_idle_time_ = due >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(due);
}

// Runs a private copy, so the unit's stored animations are not altered by playing. A null
// animation falls back to standing, and a start time of INT_MAX means the animation's own
// beginning.
void unit::start_animation(int start_time, const map_location& loc, const animation_body* animation, bool with_bars,
	bool cycles, const std::string& text, std::uint32_t text_color, STATE state)
{
	if(animation == nullptr) {
		set_standing(loc, with_bars);
		return;
	}
	// Copied first: the animation may be the running one.
	std::unique_ptr<animation_body> copy = animation->clone();
	draw_offset_ = 0.0;
	draw_bars_ = with_bars;
	animation_state_ = state;
	current_animation_ = std::move(copy);
	if(start_time == INT_MAX) {
		start_time = current_animation_->get_begin_time();
	}
	// Without a valid facing there is no neighbour to aim at, so the unit's own hex serves as the
	// target.
	const map_location toward = facing_ < map_location::ndirections ? loc.get_direction(facing_) : loc;
	current_animation_->start_animation(start_time, loc, toward, cycles, text, text_color, state == ANIM_SEQUENCE);
	// One before the first frame, so that the first redraw plays its sound and text.
	frame_start_time_ = current_animation_->get_begin_time() - 1;
	schedule_idle();
}

void unit::set_standing(const map_location& loc, bool with_bars)
{
	animation_hooks& hooks = current_animation_hooks();
	map_location adjacent[6];
	hex_neighbours(loc, adjacent);
	// While another kind of animation ran, overlaps() counted all six neighbours as covered, so
	// they are marked for redrawing on the return to standing.
	for(const map_location& a : adjacent) {
		hooks.invalidate(a);
	}
	const animation_body* standing =
		choose_animation(loc, hooks.show_standing_animations() ? "standing" : "_disabled_");
	if(standing != nullptr) {
		start_animation(INT_MAX, loc, standing, with_bars, true, "", 0, ANIM_STANDING);
		return;
	}
	// Nothing fits (always so without a display): the unit stands still. Starting
	// "no animation" would ask for the standing one again, without end.
	draw_offset_ = 0.0;
	draw_bars_ = with_bars;
	animation_state_ = ANIM_STANDING;
	current_animation_.reset();
	schedule_idle();
}

void unit::set_selecting(const map_location& loc)
{
	const char* event = current_animation_hooks().show_standing_animations() ? "selected" : "_disabled_selected_";
	start_animation(INT_MAX, loc, choose_animation(loc, event), true, false, "", 0, ANIM_TRANSIENT);
}

void unit::set_idling(const map_location& loc)
{
	start_animation(INT_MAX, loc, choose_animation(loc, "idling"), true, false, "", 0, ANIM_TRANSIENT);
}

// The flag stops a redraw from starting another redraw of the same unit. The guard holds a
// reference to it and clears it on every way out, exceptions included, so the unit must outlive
// the call.
void unit::redraw_unit(const map_location& loc, bool fake)
{
	if(redrawing_) {
		return;
	}
	redrawing_ = true;
	struct clear_guard
	{
		bool& flag;
		~clear_guard() { flag = false; }
	} guard{redrawing_};
	current_animation_hooks().redraw_unit(*this, loc, fake);
}

// Collects every hex besides the unit's own that its picture or its abilities may touch. The set
// absorbs duplicates, so the cases can overlap freely.
std::set<map_location> unit::overlaps(const map_location& loc) const
{
	std::set<map_location> over;
	map_location adjacent[6];
	hex_neighbours(loc, adjacent);
	if(animation_state_ != ANIM_STANDING) {
		over.insert(adjacent, adjacent + 6);
	} else if(map_ != nullptr) {
		// Raised terrain pushes the picture over the three northern hexes, lowered terrain over
		// the three southern ones. Flying units do not sink, but they are still raised.
		const int height = map_->get_terrain_info(loc).unit_height_adjust();
		if(height > 0) {
			over.insert(adjacent[map_location::north]);
			over.insert(adjacent[map_location::north_west]);
			over.insert(adjacent[map_location::north_east]);
		} else if(height < 0 && !flying_) {
			over.insert(adjacent[map_location::south]);
			over.insert(adjacent[map_location::south_west]);
			over.insert(adjacent[map_location::south_east]);
		}
	}
	const double offset = current_animation_ ? current_animation_->offset(draw_offset_) : draw_offset_;
	if(offset != 0 && facing_ < map_location::ndirections) {
		// A negative offset means backwards: facing north at -0.5, the picture leans over the
		// southern hex, and that hex's own neighbours are added too.
		const map_location::direction dir = offset > 0 ? facing_ : map_location::get_opposite_dir(facing_);
		const map_location moved = loc.get_direction(dir);
		over.insert(moved);
		map_location around[6];
		hex_neighbours(moved, around);
		over.insert(around, around + 6);
	}
	if(abilities_affect_adjacent()) {
		over.insert(adjacent, adjacent + 6);
	}
	// The neighbours of the moved-to hex include the unit's own, so it has to be taken out last.
	over.erase(loc);
	return over;
}
