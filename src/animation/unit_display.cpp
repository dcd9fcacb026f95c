/*
 * Plays walks, strikes, deaths, healing and arrivals on the game display, blocking the caller
 * until the animation is over. A typical scene checks for locked updates or fog, turns the units,
 * queues them on an animator local to the call, starts it and waits. Walks differ: they animate a
 * copy of the unit, placed on the display as its temporary unit, while the real one stays hidden.
 * Setting units to standing afterwards matters because the wait returns at once while updates are
 * locked, which can leave a started animation running.
 */
#include "animation/unit_display.hpp"

#include "animation/unit_animator.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "rules/actions.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace unit_display {

namespace {

/** The callers' obligations: a violation stops the program with the broken condition, in every build. */
void require(bool holds, const char* expr)
{
	if(!holds) {
		std::fprintf(stderr, "src/animation/unit_display.cpp: Assertion failed: %s\n", expr);
		std::abort();
	}
}

/** Takes the display's temporary unit off on every way out of a walk, the window's quit included. */
class temporary_unit_guard
{
public:
	explicit temporary_unit_guard(game_display& disp) : disp_(disp) {}
	~temporary_unit_guard() { disp_.remove_temporary_unit(); }
	temporary_unit_guard(const temporary_unit_guard&) = delete;
	temporary_unit_guard& operator=(const temporary_unit_guard&) = delete;

private:
	game_display& disp_;
};

/** The hex of @a u in @a units, or the null location. */
map_location hex_of(const unit_map& units, const unit* u)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(&it->second == u) {
			return it->first;
		}
	}
	return map_location::null_location;
}

// Covers the six neighbours but not loc itself; move_step calls it for both adjacent ends of a
// step, so each end is covered as the other's neighbour.
void invalidate_around(game_display& disp, const map_location& loc)
{
	map_location adjacent[6];
	hex_neighbours(loc, adjacent);
	for(const map_location& a : adjacent) {
		disp.invalidate(a);
	}
}

} // namespace

bool scenes::fogged(const map_location& loc) const
{
	return disp_.fogged(loc);
}

bool scenes::updates_locked() const
{
	return disp_.video().update_locked();
}

bool scenes::hidden(const unit& u, const map_location& loc) const
{
	return hidden_from_viewer(disp_.viewing_team(), u, loc, disp_.get_units(), disp_.get_teams());
}

// Leaves the unit in the played animation; callers that need it standing call set_standing
// themselves.
void scenes::play(unit& u, const std::string& event, const map_location& loc)
{
	unit_animator animator;
	animator.add_animation(&u, event, loc);
	animator.start_animations();
	animator.wait_for_end();
}

void scenes::move_unit(const std::vector<map_location>& path, unit& u)
{
	require(!path.empty(), "!path.empty()");
	if(path.size() < 2) {
		return;
	}
	// With the updates locked (a replay skipping) no step of the walk is
	// seen and nothing scrolls: only the walker's end stance is left to set.
	if(!updates_locked()) {
		walk(path, u);
	}

	const map_location& last = path.back();
	// Taken from the last step, so the unit ends up looking the way it came in; the size check
	// above keeps the index size - 2 valid.
	u.set_facing(path[path.size() - 2].get_relative_dir(last));
	u.set_standing(last, true);
	disp_.invalidate_unit_after_move(path.front(), last);
	refresh_hover();
}

void scenes::walk(const std::vector<map_location>& path, unit& u)
{
	if(!hidden(u, path.front())) {
		disp_.scroll_to_tiles(path, display::SCROLL_IF_OFFSCREEN, true, true, 0.0);
	}

	// Remembered because the unit may have been hidden already; writing false at the end would
	// reveal it.
	const bool was_hidden = u.get_hidden();
	unit shown(u);
	u.set_hidden(true);
	shown.set_hidden(false);
	{
		// The inner block ends the guard before u gets its flag back, so the copy is off the
		// display by the time the real unit may show.
		const temporary_unit_guard guard(disp_);
		disp_.draw(true, false);
		for(std::size_t i = 0; i + 1 < path.size(); ++i) {
			const map_location& s = path[i];
			const map_location& t = path[i + 1];
			if(hidden(shown, s) && hidden(shown, t)) {
				continue;
			}
			if(!disp_.tile_fully_on_screen(s) || !disp_.tile_fully_on_screen(t)) {
				disp_.place_temporary_unit(shown, s);
				// The scroll is given the remaining hexes, s included, and not only this step: on
				// a route of five hexes with i = 2 that is three.
				const std::vector<map_location> rest(path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
				disp_.scroll_to_tiles(rest, display::SCROLL_IF_OFFSCREEN, true, false, 0.0);
			}
			if(hexes_adjacent(s, t)) {
				move_step(shown, s, t);
				continue;
			}
			// A teleport: each end plays where the viewer sees it.
			if(updates_locked() || (fogged(s) && fogged(t))) {
				continue;
			}
			disp_.scroll_to_tiles(s, t, display::SCROLL_IF_OFFSCREEN, true, 0.0);
			if(!fogged(s)) {
				disp_.place_temporary_unit(shown, s);
				play(shown, "pre_teleport", s);
			}
			if(!fogged(t)) {
				disp_.place_temporary_unit(shown, t);
				disp_.scroll_to_tiles(t, s, display::SCROLL_IF_OFFSCREEN, true, 0.0);
				play(shown, "post_teleport", t);
			}
			shown.set_standing(t, true);
			disp_.update_display();
			events::pump();
		}
	}
	u.set_hidden(was_hidden);
}

void scenes::move_step(unit& shown, const map_location& a, const map_location& b)
{
	if(updates_locked() || (fogged(a) && fogged(b))) {
		return;
	}
	disp_.place_temporary_unit(shown, a);
	shown.set_facing(a.get_relative_dir(b));
	unit_animator animator;
	// A walking animation still running from the previous step is kept, so its time goes on and
	// does not start again at each hex.
	animator.keep_or_replace_animation(&shown, "movement", a);
	animator.start_animations();

	// The next multiple of 150 above the walk's time, at least 100 ms on: every
	// step ends on the walking animation's grid and the next one takes it over.
	const int now = animator.get_animation_time_now();
	// At time 50 the target is 150, exactly 100 away, and stays. At 60 it is 150 too, but only 90
	// away, so it moves on to 300.
	int target = ((now + 150) / 150) * 150;
	if(target - now < 100) {
		target += 150;
	}
	disp_.scroll_to_tiles(a, b, display::SCROLL_IF_OFFSCREEN, true, 0.0);
	animator.wait_until(target);
	invalidate_around(disp_, a);
	invalidate_around(disp_, b);
}

void scenes::unit_attack(const map_location& a, const map_location& b, int damage, const attack_type& attack,
	const attack_type* secondary_attack, int swing, const std::string& hit_text)
{
	// Returns before the facing changes and the checks, so with combat display off the units are
	// left as they are.
	if(!preferences::show_combat()) {
		return;
	}
	disp_.select_hex(map_location::null_location);
	if(!updates_locked() && (!fogged(a) || !fogged(b))) {
		disp_.scroll_to_tiles(a, b, display::SCROLL_IF_OFFSCREEN, true, 0.5);
	}
	LOG_SCOPE(lg::log_domain_general, "unit_attack");

	unit_map& units = disp_.get_units();
	const unit_map::iterator att = units.find(a);
	require(att != units.end(), "att != units.end()");
	const unit_map::iterator def = units.find(b);
	require(def != units.end(), "def != units.end()");
	att->second.set_facing(a.get_relative_dir(b));
	def->second.set_facing(b.get_relative_dir(a));
	const map_location leader_loc = under_leadership(units, a);

	std::string text = damage != 0 ? std::to_string(damage) : std::string();
	if(!hit_text.empty()) {
		// Padding by half the length of hit_text roughly centres the number above it: damage 8
		// with a six-letter text gives three spaces, the 8, a line break and the text. The length
		// is counted in bytes.
		text.insert(0, hit_text.size() / 2, ' ');
		text += "\n" + hit_text;
	}
	// Relies on the damage not being applied yet: against 10 hitpoints, 12 is KILL, 5 is HIT and 0
	// is MISS.
	const unit_animation::hit_kind hit = damage >= def->second.hitpoints() ? unit_animation::KILL
										 : damage <= 0                     ? unit_animation::MISS
																		   : unit_animation::HIT;

	unit_animator animator;
	animator.add_animation(&att->second, "attack", a, damage, true, false, "", 0, hit, &attack, secondary_attack,
		swing);
	animator.add_animation(&def->second, "defend", b, damage, true, false, text, 0xFFFF0000, hit, &attack,
		secondary_attack, swing);
	unit* leader = nullptr;
	if(leader_loc.valid()) {
		const unit_map::iterator l = units.find(leader_loc);
		require(l != units.end(), "leader != units.end()");
		leader = &l->second;
		leader->set_facing(leader_loc.get_relative_dir(a));
		animator.add_animation(leader, "leading", leader_loc, damage, true, false, "", 0, hit, &attack,
			secondary_attack, swing);
	}
	animator.start_animations();
	animator.wait_for_end();

	if(leader != nullptr) {
		leader->set_standing(leader_loc, true);
	}
	att->second.set_standing(a, true);
	def->second.set_standing(b, true);
}

// The winner may be null: add_animation then queues nothing and the death plays alone. Neither
// unit is set standing afterwards.
void scenes::unit_die(const map_location& loc, unit& dying, const attack_type* attack,
	const attack_type* secondary_attack, unit* winner)
{
	if(updates_locked() || fogged(loc) || !preferences::show_combat()) {
		return;
	}
	unit_animator animator;
	animator.add_animation(&dying, "death", loc, 0, false, false, "", 0, unit_animation::KILL, attack, secondary_attack,
		0);
	// The winner faces the dying unit from the hex it faces; the weapons swap sides.
	animator.add_animation(winner, "victory", loc.get_direction(dying.facing()), 0, true, false, "", 0,
		unit_animation::KILL, secondary_attack, attack, 0);
	animator.start_animations();
	animator.wait_for_end();
	refresh_hover();
}

void scenes::unit_healing(unit& patient, const map_location& loc, const std::vector<unit*>& healers, int amount)
{
	if(updates_locked() || fogged(loc) || amount == 0) {
		return;
	}
	disp_.scroll_to_tile(loc, display::SCROLL_IF_OFFSCREEN, true);
	disp_.display_unit_hex(loc);

	const unit_map& units = disp_.get_units();
	std::vector<map_location> healer_hexes;
	unit_animator animator;
	for(unit* h : healers) {
		const map_location at = hex_of(units, h);
		// One hex is stored per healer, in the same order, so the loop at the end can pair them by
		// index.
		healer_hexes.push_back(at);
		h->set_facing(at.get_relative_dir(loc));
		animator.add_animation(h, "healing", at, amount);
	}
	// The sign picks the event and colour, the size is what is shown: -8 plays "poisoned" with a
	// red 8, while the healers were queued with -8 itself.
	const int shown = std::abs(amount);
	if(amount > 0) {
		animator.add_animation(&patient, "healed", loc, shown, false, false, std::to_string(shown), 0xFF00FF00);
	} else {
		animator.add_animation(&patient, "poisoned", loc, shown, false, false, std::to_string(shown), 0xFFFF0000);
	}
	animator.start_animations();
	animator.wait_for_end();

	patient.set_standing(loc, true);
	for(std::size_t i = 0; i < healers.size(); ++i) {
		healers[i]->set_standing(healer_hexes[i], true);
	}
}

void scenes::unit_recruited(const map_location& loc)
{
	if(updates_locked() || fogged(loc)) {
		return;
	}
	const unit_map::iterator u = disp_.get_units().find(loc);
	// An empty hex is accepted quietly here, unlike in unit_attack, where a missing unit stops the
	// program.
	if(u == disp_.get_units().end()) {
		return;
	}
	// The map is scrolled and drawn without the newcomer before it shows.
	u->second.set_hidden(true);
	disp_.scroll_to_tile(loc, display::SCROLL_IF_OFFSCREEN, true);
	disp_.draw(true, false);
	u->second.set_hidden(false);
	// A look only: not drawn from the game's synchronised numbers.
	u->second.set_facing(static_cast<map_location::direction>(std::rand() % 6));
	play(u->second, "recruited", loc);
	u->second.set_standing(loc, true);
	if(loc == disp_.mouseover_hex()) {
		disp_.invalidate_unit();
	}
}

// Makes no check for fog or locked updates of its own; with updates locked the animation is
// started but not waited for. The unit is not set standing afterwards.
void scenes::animate_unit(unit& u, const map_location& loc, const animation_request& request)
{
	unit_animator animator;
	animator.add_animation(&u, request.flag, loc, request.value, request.with_bars, false, request.text,
		request.text_colour, request.hit, request.primary, request.secondary);
	animator.start_animations();
	animator.wait_for_end();
}

// Like animate_unit, it neither tests for fog nor sets the unit standing.
void scenes::unit_leveling(const map_location& loc, unit& u, bool leveling_in)
{
	play(u, leveling_in ? "levelin" : "levelout", loc);
}

} // namespace unit_display
