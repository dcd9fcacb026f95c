#pragma once

// The short-lived object through which a running game keeps its network peers
// served during a turn or an event: it sends the recorded commands that may
// leave and, in network play, takes in the messages that arrive. A computer
// turn and the turn loop of a single-player game make one; destroying it
// empties the undo queue, so nothing of the turn can be undone afterwards.
// Main thread only.

#include "rules/actions.hpp"
#include "widgets/generic_event.hpp"

#include <vector>

class game_display;
class game_state;
class gamemap;
class gamestatus;
class replay_sender;
class team;
class unit_map;
struct game_data;

class turn_processor
{
public:
	/** What a processed message means for the turn that runs. */
	enum data_result
	{
		data_continue = 0,
		data_restart_turn = 1,
		data_end_turn = 2,
		data_next_scenario = 3
	};

	/** Every reference must outlive the processor; @a team_num is the 1-based side whose turn it is. */
	turn_processor(const game_data& gameinfo, game_state& state_of_game, gamestatus& status, game_display& display,
		const gamemap& map, std::vector<team>& teams, unsigned team_num, unit_map& units, replay_sender& sender,
		undo_stack& undos);
	/** Empties the undo queue. */
	~turn_processor();
	turn_processor(const turn_processor&) = delete;
	turn_processor& operator=(const turn_processor&) = delete;

	/**
	 * Sends the recorded commands that may leave: all of them when nothing
	 * can be undone, else only those that cannot be undone.
	 */
	void send_pending();
	/**
	 * With a connection open: takes in what arrived, then send_pending();
	 * without one nothing at all. Taking in messages (chat, peers' turns,
	 * controller changes) comes with network play and is not built yet:
	 * messages stay queued in the transport until then.
	 */
	void sync_network();

	/** "network_replay_error": a received turn did not replay. */
	events::generic_event& replay_error_event() { return replay_error_event_; }
	/** "host_transfer": this game became the host. */
	events::generic_event& host_transfer_event() { return host_transfer_event_; }

	unsigned team_num() const { return team_num_; }

private:
	const game_data& game_data_;
	game_state& gamestate_;
	gamestatus& status_;
	game_display& display_;
	const gamemap& map_;
	std::vector<team>& teams_;
	unsigned team_num_;
	unit_map& units_;
	undo_stack& undo_stack_;
	replay_sender& replay_sender_;
	events::generic_event replay_error_event_;
	events::generic_event host_transfer_event_;
};
