#pragma once

// The scenes a game display plays for the rules: a unit walking or
// teleporting along its route, one strike of a fight, a death, the healing
// at the start of a turn, a recruit's arrival, a scripted animation and the
// two halves of an advancement. Each turns the units, scrolls, plays one
// unit_animator scene to its end and sets the units standing again; none
// changes the game's state. The game display installs them for its
// lifetime. Main thread only.

#include "map/location.hpp"
#include "rules/unit_display_hooks.hpp"

#include <string>
#include <vector>

class game_display;

namespace unit_display {

class scenes : public unit_display_hooks
{
public:
	explicit scenes(game_display& disp) : disp_(disp) {}

	/** The unit stands at path[0] in the unit map; a copy walks, the caller moves the unit afterwards. */
	void move_unit(const std::vector<map_location>& path, unit& u) override;
	/** One strike, before the damage is applied; the striker and the target stand at their hexes. */
	void unit_attack(const map_location& a, const map_location& b, int damage, const attack_type& attack,
		const attack_type* secondary_attack, int swing, const std::string& hit_text) override;
	void unit_die(const map_location& loc, unit& dying, const attack_type* attack, const attack_type* secondary_attack,
		unit* winner) override;
	void unit_healing(unit& patient, const map_location& loc, const std::vector<unit*>& healers, int amount) override;
	/** The unit at @a loc is in the unit map already. */
	void unit_recruited(const map_location& loc) override;
	void animate_unit(unit& u, const map_location& loc, const animation_request& request) override;
	void unit_leveling(const map_location& loc, unit& u, bool leveling_in) override;

	/**
	 * One step of a walk from @a a to the adjacent @a b with @a shown as the
	 * display's temporary unit; the walking animation runs on into the next
	 * step and ends on its 150 ms grid, 100 to 250 ms after the step began.
	 */
	void move_step(unit& shown, const map_location& a, const map_location& b);

private:
	/** The walk of move_unit as the viewer sees it: scrolls, the copy's steps; @a u hidden meanwhile. */
	void walk(const std::vector<map_location>& path, unit& u);
	bool fogged(const map_location& loc) const;
	bool updates_locked() const;
	/** Whether the viewing side's enemy @a u hides at @a loc (fog plays no part). */
	bool hidden(const unit& u, const map_location& loc) const;
	/** Plays @a event for @a u at @a loc to its end. */
	void play(unit& u, const std::string& event, const map_location& loc);

	game_display& disp_;
};

} // namespace unit_display
