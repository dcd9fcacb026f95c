/*
 * Passes each unit_display call to the animator that the current pointer names, or to a do-nothing
 * one while it is null. The scope objects alone change that pointer.
 */
#include "rules/unit_animator.hpp"

namespace {

unit_animator headless;
unit_animator* current = nullptr;

} // namespace

// Scopes nest like a stack: with A and then B installed, ending B brings A back. They must end in
// reverse order, or current may point to an animator that is gone.
unit_animator_scope::unit_animator_scope(unit_animator& animator) : previous_(current)
{
	current = &animator;
}

unit_animator_scope::~unit_animator_scope()
{
	current = previous_;
}

unit_animator& current_unit_animator()
{
	return current != nullptr ? *current : headless;
}

namespace unit_display {

void move_unit(const std::vector<map_location>& path, unit& u)
{
	// Keeps the promise of at least two hexes that overriding animators rely on.
	if(path.size() >= 2) {
		current_unit_animator().move_unit(path, u);
	}
}

void unit_attack(const map_location& attacker, const map_location& defender, int damage, const attack_type& attack,
	const attack_type* secondary_attack, int swing, const std::string& text)
{
	current_unit_animator().unit_attack(attacker, defender, damage, attack, secondary_attack, swing, text);
}

void unit_die(const map_location& loc, unit& dying, const attack_type* attack, const attack_type* secondary_attack,
	unit* winner)
{
	current_unit_animator().unit_die(loc, dying, attack, secondary_attack, winner);
}

void unit_healing(unit& patient, const map_location& loc, const std::vector<unit*>& healers, int amount)
{
	// Only 0 is dropped; a negative amount still reaches the animator.
	if(amount != 0) {
		current_unit_animator().unit_healing(patient, loc, healers, amount);
	}
}

void unit_recruited(const map_location& loc)
{
	current_unit_animator().unit_recruited(loc);
}

void animate_unit(unit& u, const map_location& loc, const unit_animator::animation_request& request)
{
	current_unit_animator().animate_unit(u, loc, request);
}

void unit_leveling(const map_location& loc, unit& u, bool leveling_in)
{
	current_unit_animator().unit_leveling(loc, u, leveling_in);
}

} // namespace unit_display
