#pragma once

// The unit animations that the rules play (walking, fighting, dying, healing,
// being recruited) belong to the display layers, which the engine does not
// link. The rules call the unit_display functions below; they forward to the
// animator that a unit_animator_scope installed, and do nothing without one
// (the server, headless games, replays run without a window).

#include "map/location.hpp"
#include "units/animation_hooks.hpp"

#include <cstdint>
#include <string>
#include <vector>

class attack_type;
class unit;

/** What the rules ask of the unit animations. Every operation does nothing by default. */
class unit_animator
{
public:
	unit_animator() = default;
	unit_animator(const unit_animator&) = delete;
	unit_animator& operator=(const unit_animator&) = delete;
	virtual ~unit_animator() = default;

	/** Animates @a u along @a path (at least two hexes). */
	virtual void move_unit(const std::vector<map_location>& /*path*/, unit& /*u*/) {}
	/**
	 * Plays the striker's "attack" and the target's "defend" animations with
	 * @a text over the target, and waits for them to end.
	 */
	virtual void unit_attack(const map_location& /*attacker*/, const map_location& /*defender*/, int /*damage*/,
		const attack_type& /*attack*/, const attack_type* /*secondary_attack*/, int /*swing*/,
		const std::string& /*text*/)
	{
	}
	/** Plays the "death" animation of @a dying and the "victory" animation of @a winner (may be null). */
	virtual void unit_die(const map_location& /*loc*/, unit& /*dying*/, const attack_type* /*attack*/,
		const attack_type* /*secondary_attack*/, unit* /*winner*/)
	{
	}
	/** Plays the healers' "healing" and the patient's "healed" (or "poisoned", negative @a amount) animations. */
	virtual void unit_healing(unit& /*patient*/, const map_location& /*loc*/, const std::vector<unit*>& /*healers*/,
		int /*amount*/)
	{
	}
	/** Plays the recruit animation of the unit at @a loc. */
	virtual void unit_recruited(const map_location& /*loc*/) {}

	/** One animation a scenario asks for by its event name. */
	struct animation_request
	{
		std::string flag;
		int value = 0;
		bool with_bars = false;
		std::string text;
		/** 0xAARRGGBB; 0: none. */
		std::uint32_t text_colour = 0;
		animation_body::hit_type hit = animation_body::NO_HIT;
		/** Among the unit's own attacks, or null. */
		const attack_type* primary = nullptr;
		const attack_type* secondary = nullptr;
	};
	/**
	 * Plays the best matching animation of @a u at @a loc for @a request, not
	 * cycling, and waits for it to end.
	 */
	virtual void animate_unit(unit& /*u*/, const map_location& /*loc*/, const animation_request& /*request*/) {}

	/** Plays the "levelout" (the old unit) or "levelin" (the advanced one) animation of @a u and waits for its end. */
	virtual void unit_leveling(const map_location& /*loc*/, unit& /*u*/, bool /*leveling_in*/) {}
};

/** Installs @a animator (not owned) for its lifetime; the destructor restores the previous one. */
class unit_animator_scope
{
public:
	explicit unit_animator_scope(unit_animator& animator);
	~unit_animator_scope();
	unit_animator_scope(const unit_animator_scope&) = delete;
	unit_animator_scope& operator=(const unit_animator_scope&) = delete;

private:
	unit_animator* previous_;
};

/** The installed animator, or one that does nothing. */
unit_animator& current_unit_animator();

namespace unit_display {

void move_unit(const std::vector<map_location>& path, unit& u);
void unit_attack(const map_location& attacker, const map_location& defender, int damage, const attack_type& attack,
	const attack_type* secondary_attack, int swing, const std::string& text);
void unit_die(const map_location& loc, unit& dying, const attack_type* attack = nullptr,
	const attack_type* secondary_attack = nullptr, unit* winner = nullptr);
/** Nothing for an @a amount of 0. */
void unit_healing(unit& patient, const map_location& loc, const std::vector<unit*>& healers, int amount);
void unit_recruited(const map_location& loc);
void animate_unit(unit& u, const map_location& loc, const unit_animator::animation_request& request);

void unit_leveling(const map_location& loc, unit& u, bool leveling_in);

} // namespace unit_display
