#include "ai/ai.hpp"

#include "base/config.hpp"
#include "scenario/game_events.hpp"

ai::ai(const info& i) : ai_interface(i) {}

void ai::play_turn()
{
	const game_events::entity_location nowhere(map_location::null_location);
	game_events::fire("ai turn", nowhere, nowhere, config());
}
