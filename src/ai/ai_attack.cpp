#include "ai/ai.hpp"

// The combat phase is not built yet: it finds no combination worth making,
// and a leader in danger does not strike out.

bool ai::do_combat(possible_move_map& /*moves*/, const move_map& /*srcdst*/, const move_map& /*dstsrc*/,
	const move_map& /*enemy_srcdst*/, const move_map& /*enemy_dstsrc*/)
{
	return false;
}

std::vector<attack_analysis> ai::analyze_targets(const move_map& /*srcdst*/, const move_map& /*dstsrc*/,
	const move_map& /*enemy_srcdst*/, const move_map& /*enemy_dstsrc*/)
{
	return std::vector<attack_analysis>();
}

void ai::do_attack_analysis(const location& /*loc*/, const move_map& /*srcdst*/, const move_map& /*dstsrc*/,
	const move_map& /*fullmove_srcdst*/, const move_map& /*fullmove_dstsrc*/, const move_map& /*enemy_srcdst*/,
	const move_map& /*enemy_dstsrc*/, const location* /*tiles*/, bool* /*used_locations*/,
	std::vector<location>& /*units*/, std::vector<attack_analysis>& /*result*/, attack_analysis& /*cur_analysis*/)
{
}

bool ai::desperate_attack(const location& /*loc*/)
{
	return false;
}
