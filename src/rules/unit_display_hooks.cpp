/*
 * Passes the rules' animation requests to the installed hooks, or to silent ones, and works out
 * whether the viewing side can see a unit move. Two file-wide slots, current and hover_refresh,
 * hold what is installed; each is set by its own scope object, which keeps the previous value and
 * puts it back when it ends.
 */
#include "rules/unit_display_hooks.hpp"

#include "rules/display_interface.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"

#include <utility>

namespace {

unit_display_hooks headless;
unit_display_hooks* current = nullptr;
std::function<void()> hover_refresh;

} // namespace

unit_display_hooks_scope::unit_display_hooks_scope(unit_display_hooks& hooks) : previous_(current)
{
	current = &hooks;
}

unit_display_hooks_scope::~unit_display_hooks_scope()
{
	current = previous_;
}

unit_display_hooks& current_unit_display_hooks()
{
	return current != nullptr ? *current : headless;
}

namespace unit_display {

void move_unit(const std::vector<map_location>& path, unit& u)
{
	if(path.size() >= 2) {
		current_unit_display_hooks().move_unit(path, u);
	}
}

void unit_attack(const map_location& attacker, const map_location& defender, int damage, const attack_type& attack,
	const attack_type* secondary_attack, int swing, const std::string& text)
{
	current_unit_display_hooks().unit_attack(attacker, defender, damage, attack, secondary_attack, swing, text);
}

void unit_die(const map_location& loc, unit& dying, const attack_type* attack, const attack_type* secondary_attack,
	unit* winner)
{
	current_unit_display_hooks().unit_die(loc, dying, attack, secondary_attack, winner);
}

void unit_healing(unit& patient, const map_location& loc, const std::vector<unit*>& healers, int amount)
{
	if(amount != 0) {
		current_unit_display_hooks().unit_healing(patient, loc, healers, amount);
	}
}

void unit_recruited(const map_location& loc)
{
	current_unit_display_hooks().unit_recruited(loc);
}

void animate_unit(unit& u, const map_location& loc, const unit_display_hooks::animation_request& request)
{
	current_unit_display_hooks().animate_unit(u, loc, request);
}

void unit_leveling(const map_location& loc, unit& u, bool leveling_in)
{
	current_unit_display_hooks().unit_leveling(loc, u, leveling_in);
}

bool hidden_from_viewer(std::size_t viewer, const unit& u, const map_location& loc, const unit_map& units,
	const std::vector<team>& teams)
{
	// The range test must come first, as it guards teams[viewer]: with two teams, viewer 2 gives
	// false without an access.
	return viewer < teams.size() && teams[viewer].is_enemy(u.side()) && u.invisible_at(loc, units, teams, true);
}

bool unit_visible_on_path(const display_interface& disp, const std::vector<map_location>& path, const unit& u,
	const unit_map& units, const std::vector<team>& teams)
{
	// A negative side turns into a huge index here, fails the range test in hidden_from_viewer and
	// so counts the unit as seen.
	const std::size_t viewer = static_cast<std::size_t>(disp.viewing_side());
	for(std::size_t i = 1; i < path.size(); ++i) {
		// Hexes are taken in pairs: if a path of three hides the unit on the first two only, the
		// step at i = 2 makes it seen.
		if(!hidden_from_viewer(viewer, u, path[i - 1], units, teams)
			|| !hidden_from_viewer(viewer, u, path[i], units, teams)) {
			return true;
		}
	}
	return false;
}

void refresh_hover()
{
	// Calling an empty std::function would throw, so the test is what makes a missing handler
	// harmless.
	if(hover_refresh) {
		hover_refresh();
	}
}

// The old handler is moved out before the body stores the new one; the move leaves hover_refresh
// unspecified until then.
hover_refresh_scope::hover_refresh_scope(std::function<void()> refresh) : previous_(std::move(hover_refresh))
{
	hover_refresh = std::move(refresh);
}

hover_refresh_scope::~hover_refresh_scope()
{
	hover_refresh = std::move(previous_);
}

} // namespace unit_display
