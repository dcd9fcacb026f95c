/*
 * Gives scenario actions tolerant number reading, the lookup from a side to its player, and
 * filtering of units on a recall list. The last two read the installed engine state on each call.
 */
#include "scenario/engine_access.hpp"

#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <cctype>
#include <climits>

namespace game_events {

int leading_int(const std::string& text, int def)
{
	std::size_t i = 0;
	while(i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
		++i;
	}
	bool negative = false;
	if(i < text.size() && (text[i] == '+' || text[i] == '-')) {
		negative = text[i] == '-';
		++i;
	}
	// A lone sign or a text such as "abc" ends here with the default.
	if(i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
		return def;
	}
	long long value = 0;
	for(; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
		// Saturate: scenario data may hold any number of digits.
		value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
	}
	if(negative) {
		value = -value;
	}
	// The loop stops growing at 2147483648, one above INT_MAX, so that "-2147483648" is read
	// exactly; without the minus sign it is cut to 2147483647.
	return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

player_info* player_of_side(int side)
{
	engine_state& st = state();
	if(st.teams == nullptr || st.state_of_game == nullptr || side < 1
		|| static_cast<std::size_t>(side) > st.teams->size()) {
		return nullptr;
	}
	return st.state_of_game->get_player((*st.teams)[side - 1].save_id());
}

bool recall_unit_matches(const std::string& player_id, std::size_t index, unit& u, const variable_config& filter)
{
	engine_state& st = state();
	u.set_game_context(st.game_data_ptr, st.units, st.game_map, st.status_ptr, st.teams);
	// Needs a name: the binding must last until matches_filter has returned.
	scoped_recall_unit this_unit("this_unit", player_id, static_cast<unsigned>(index));
	return u.matches_filter(filter, map_location());
}

} // namespace game_events
