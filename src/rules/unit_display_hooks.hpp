#pragma once

// The unit animations that the rules play (walking, fighting, dying, healing,
// being recruited) belong to the display layers, which the engine does not
// link. The rules call the unit_display functions below; they forward to the
// hooks that a unit_display_hooks_scope installed, and do nothing without
// them (the server, headless games, replays run without a window).

#include "map/location.hpp"
#include "units/animation_hooks.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class attack_type;
class display_interface;
class team;
class unit;
class unit_map;

/** What the rules ask of the unit animations. Every operation does nothing by default. */
class unit_display_hooks
{
public:
	unit_display_hooks() = default;
	unit_display_hooks(const unit_display_hooks&) = delete;
	unit_display_hooks& operator=(const unit_display_hooks&) = delete;
	virtual ~unit_display_hooks() = default;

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

/** Installs @a hooks (not owned) for its lifetime; the destructor restores the previous ones. */
class unit_display_hooks_scope
{
public:
	explicit unit_display_hooks_scope(unit_display_hooks& hooks);
	~unit_display_hooks_scope();
	unit_display_hooks_scope(const unit_display_hooks_scope&) = delete;
	unit_display_hooks_scope& operator=(const unit_display_hooks_scope&) = delete;

private:
	unit_display_hooks* previous_;
};

/** The installed hooks, or ones that do nothing. */
unit_display_hooks& current_unit_display_hooks();

namespace unit_display {

void move_unit(const std::vector<map_location>& path, unit& u);
void unit_attack(const map_location& attacker, const map_location& defender, int damage, const attack_type& attack,
	const attack_type* secondary_attack, int swing, const std::string& text);
void unit_die(const map_location& loc, unit& dying, const attack_type* attack = nullptr,
	const attack_type* secondary_attack = nullptr, unit* winner = nullptr);
/** Nothing for an @a amount of 0. */
void unit_healing(unit& patient, const map_location& loc, const std::vector<unit*>& healers, int amount);
void unit_recruited(const map_location& loc);
void animate_unit(unit& u, const map_location& loc, const unit_display_hooks::animation_request& request);

void unit_leveling(const map_location& loc, unit& u, bool leveling_in);

/**
 * Whether @a u is hidden from the viewing side @a viewer (0-based) at @a loc:
 * the viewer is its enemy and its hiding works there. Fog plays no part. A
 * viewer that is no side is nobody's enemy.
 */
bool hidden_from_viewer(std::size_t viewer, const unit& u, const map_location& loc, const unit_map& units,
	const std::vector<team>& teams);

/**
 * Whether the viewing side of @a disp sees @a u on some step of @a path: a
 * step is seen unless the unit is hidden at both of its hexes. A path of one
 * hex (or none) is not seen. Computer players animate only the moves seen.
 */
bool unit_visible_on_path(const display_interface& disp, const std::vector<map_location>& path, const unit& u,
	const unit_map& units, const std::vector<team>& teams);

/**
 * After a scene changed the unit under the pointer: the mouse handler redoes
 * its hover processing at the next mouse motion. Nothing without one.
 */
void refresh_hover();

/** The mouse handler installs what refresh_hover() does for its lifetime; the destructor restores the previous. */
class hover_refresh_scope
{
public:
	explicit hover_refresh_scope(std::function<void()> refresh);
	~hover_refresh_scope();
	hover_refresh_scope(const hover_refresh_scope&) = delete;
	hover_refresh_scope& operator=(const hover_refresh_scope&) = delete;

private:
	std::function<void()> previous_;
};

} // namespace unit_display
