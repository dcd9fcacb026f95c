#pragma once

// Unit display hooks for engine tests: install themselves for their lifetime
// and remember the scenes they were asked to play.

#include "rules/unit_display_hooks.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"

#include <string>
#include <vector>

namespace korvane::test {

class recording_animator : public unit_display_hooks
{
public:
	struct healing
	{
		map_location loc;
		std::size_t healers;
		int amount;
	};

	void move_unit(const std::vector<map_location>& path, unit& /*u*/) override { moves.push_back(path); }
	void unit_healing(unit& /*patient*/, const map_location& loc, const std::vector<unit*>& healers,
		int amount) override
	{
		healings.push_back({loc, healers.size(), amount});
	}
	void unit_recruited(const map_location& loc) override { recruits.push_back(loc); }
	void unit_leveling(const map_location& loc, unit& u, bool leveling_in) override
	{
		levelings.push_back(std::string(leveling_in ? "levelin " : "levelout ") + u.type_id() + "@"
							+ std::to_string(loc.x + 1) + "," + std::to_string(loc.y + 1));
	}
	void unit_die(const map_location& loc, unit& /*dying*/, const attack_type* /*attack*/,
		const attack_type* /*secondary_attack*/, unit* /*winner*/) override
	{
		deaths.push_back(loc);
	}

	/** One animate_unit call, the attacks by name ("" for none). */
	struct played
	{
		std::string unit;
		map_location loc;
		animation_request request;
		std::string primary;
		std::string secondary;
	};
	void animate_unit(unit& u, const map_location& loc, const animation_request& request) override
	{
		played p{u.description(), loc, request, request.primary != nullptr ? request.primary->id() : "",
			request.secondary != nullptr ? request.secondary->id() : ""};
		// The attacks live only for the call.
		p.request.primary = nullptr;
		p.request.secondary = nullptr;
		animations.push_back(p);
	}

	std::vector<played> animations;
	std::vector<std::vector<map_location>> moves;
	std::vector<healing> healings;
	std::vector<map_location> recruits;
	std::vector<map_location> deaths;
	/** "levelout Type@x,y" or "levelin Type@x,y", 1-based. */
	std::vector<std::string> levelings;

private:
	unit_display_hooks_scope scope_{*this};
};

} // namespace korvane::test
