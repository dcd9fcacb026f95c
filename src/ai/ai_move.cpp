#include "ai/ai.hpp"

// The healing, retreat, target and group phases are not built yet: each
// finds nothing to do, there are no targets and no group moves, and unit
// types rate no damage against one another.

bool ai::healing_phase(possible_move_map& /*moves*/, const move_map& /*srcdst*/, const move_map& /*enemy_dstsrc*/)
{
	return false;
}

bool ai::retreat_phase(possible_move_map& /*moves*/, const move_map& /*srcdst*/, const move_map& /*dstsrc*/,
	const move_map& /*enemy_dstsrc*/, unit_map::const_iterator /*leader*/)
{
	return false;
}

bool ai::move_to_targets(possible_move_map& /*moves*/, move_map& /*srcdst*/, move_map& /*dstsrc*/,
	const move_map& /*enemy_dstsrc*/, unit_map::const_iterator /*leader*/)
{
	return false;
}

std::vector<ai::target> ai::find_targets(unit_map::const_iterator /*leader*/, const move_map& /*enemy_dstsrc*/)
{
	return std::vector<target>();
}

void ai::add_protection_targets()
{
	protection_targets_added = true;
}

ai::location ai::form_group(const std::vector<location>& /*route*/, const move_map& /*dstsrc*/,
	std::set<location>& /*res*/)
{
	return location();
}

void ai::collect_threats_near_path(const std::vector<location>& /*route*/, const move_map& /*moves*/,
	std::set<location>& /*res*/)
{
}

bool ai::move_group(const location& /*dst*/, const std::vector<location>& /*route*/,
	const std::set<location>& /*units*/)
{
	return false;
}

double ai::group_strength(const std::set<location>& /*group*/, const std::set<location>& /*battlefield*/)
{
	return 0.0;
}

double ai::group_strength_ratio(const std::set<location>& /*group*/, const std::set<location>& /*other*/,
	const std::set<location>& /*battlefield*/)
{
	return 0.0;
}

std::pair<ai::location, ai::location> ai::choose_move(std::vector<target>& /*targets*/, const move_map& /*srcdst*/,
	const move_map& /*dstsrc*/, const move_map& /*enemy_dstsrc*/)
{
	return std::make_pair(location(), location());
}
