#include "play/turn_processor.hpp"

#include "replay/replay_sender.hpp"
#include "sides/network_hooks.hpp"

turn_processor::turn_processor(const game_data& gameinfo, game_state& state_of_game, gamestatus& status,
	game_display& display, const gamemap& map, std::vector<team>& teams, unsigned team_num, unit_map& units,
	replay_sender& sender, undo_stack& undos)
	: game_data_(gameinfo)
	, gamestate_(state_of_game)
	, status_(status)
	, display_(display)
	, map_(map)
	, teams_(teams)
	, team_num_(team_num)
	, units_(units)
	, undo_stack_(undos)
	, replay_sender_(sender)
	, replay_error_event_("network_replay_error")
	, host_transfer_event_("host_transfer")
{
}

turn_processor::~turn_processor()
{
	undo_stack_.clear();
}

void turn_processor::send_pending()
{
	if(undo_stack_.empty()) {
		replay_sender_.send_all();
	} else {
		replay_sender_.send_non_undoable();
	}
}

void turn_processor::sync_network()
{
	if(sides::connection_count() == 0) {
		return;
	}
	send_pending();
}
