#pragma once

// The short-lived object through which a running game keeps its network peers
// served during a turn or an event: it sends the recorded commands that may
// leave and takes in the messages that arrive (chat, observers, the peers'
// turns, which it replays and relays, controller changes, dropped sides, the
// next scenario and the host role). Every turn of a network game and the
// computer turns make one; destroying it empties the undo queue, so nothing
// of the turn can be undone afterwards. Main thread only.

#include "base/config.hpp"
#include "network/network.hpp"
#include "rules/actions.hpp"
#include "widgets/generic_event.hpp"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class game_display;
class game_state;
class gamemap;
class gamestatus;
class replay_sender;
class team;
class unit_map;
struct game_data;

/**
 * Declared before a received document: once the document is gone, gives the
 * memory a large one took back to the system. Refused or played, its tree and
 * the copies made of it would otherwise stay with the game for the rest of
 * the run.
 */
class received_memory
{
public:
	received_memory() = default;
	received_memory(const received_memory&) = delete;
	received_memory& operator=(const received_memory&) = delete;
	~received_memory();

	/** Notes @a cfg, just received; a large one is given back at the end of this guard. */
	void note(const config& cfg);
	/** Gives back now what the documents noted took, if any was large; they must be gone. */
	void give_back();

private:
	bool large_ = false;
};

class turn_processor
{
public:
	/** [leave_game]: the host or the server ended the game, or took this player out of it. */
	struct game_left : network::error
	{
		game_left() : network::error("", 0) {}
	};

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
	 * With a connection open: processes every waiting message (results
	 * ignored), then send_pending(); without one nothing at all.
	 */
	void sync_network();

	/**
	 * Handles one received document @a cfg from connection @a from (0: taken
	 * from a backlog, never relayed again). A document holding a [turn] is
	 * taken for its [turn]s alone, which act only for sides played elsewhere
	 * (see do_replay); the server's notices (chat, observers, dropped sides,
	 * controller changes, the host role) only from documents without one, and
	 * none hands a side played here to the computer. [turn] data arriving
	 * after the side's turn ended goes to @a backlog; @a skip replays without
	 * animations. A [turn] that fails to replay is answered, not thrown.
	 * Throws network::error (game_left for [leave_game], an unknown dropped side, the
	 * dropped-side dialog closed) and end_level_exception ("Abort game").
	 */
	data_result process_network_data(const config& cfg, network::connection from, std::deque<config>& backlog,
		bool skip);

	/** Asks the server to give side @a side (its number as text) to @a player. */
	static void change_side_controller(const std::string& side, const std::string& player);

	/** "network_replay_error": a received turn did not replay. */
	events::generic_event& replay_error_event() { return replay_error_event_; }
	/** "host_transfer": this game became the host. */
	events::generic_event& host_transfer_event() { return host_transfer_event_; }

	unsigned team_num() const { return team_num_; }

	/** The menu of the dropped-side dialog: its lines, then whom its "Replace with" lines name. */
	struct dropped_side_menu
	{
		std::vector<std::string> choices;
		std::vector<std::string> observers; ///< names, in the lines after the first three
		std::vector<std::string> allies;    ///< save ids, in the lines after the observers'
	};
	/** Shows the dropped-side dialog: (message, choices) to the chosen line, below 0 when closed. */
	using dropped_side_dialog = std::function<int(const std::string&, const std::vector<std::string>&)>;
	/** The dialog on the play screen unless a scope replaced it (tests, fuzzing). */
	static dropped_side_dialog& dropped_side_dialog_hook();

	/** The choices for the dropped side @a index (0-based). */
	dropped_side_menu dropped_side_choices(std::size_t index) const;
	/** Applies line @a result of @a menu for side @a index, dropped as "side_drop" @a drop (below 0: closed). */
	void apply_dropped_side_answer(std::size_t index, const std::string& drop, int result,
		const dropped_side_menu& menu);

private:
	/** The [turn]s of @a cfg (and nothing beside them) replayed, as process_network_data. */
	data_result process_turns(const config& cfg, network::connection from, std::deque<config>& backlog, bool skip);
	/** The dropped side's new owner: the menu's answer, applied. */
	void ask_about_dropped_side(std::size_t index, const std::string& drop);
	/**
	 * [hand_over]: the host gives a side played here to another player. What
	 * was done with it is made final and sent, then this game gives it away
	 * itself and plays it no more.
	 */
	data_result hand_over_side(const config& ask);
	/** Tells the player in the chat area that side @a index, played here, went to its current player. */
	void announce_side_taken(std::size_t index);
	/** The side @a index goes to the computer (@a ai) or the local player, named by @a drop. */
	void take_over_side(std::size_t index, const std::string& drop, bool ai);

	const game_data& game_data_;
	game_state& gamestate_;
	gamestatus& status_;
	game_display& display_;
	const gamemap& map_;
	std::vector<team>& teams_;
	unsigned team_num_;
	unit_map& units_;
	undo_stack& undo_stack_;
	/** The walks of the side in turn that did not clear yet, across the pieces its turn arrives in. */
	undo_stack received_walks_;
	replay_sender& replay_sender_;
	events::generic_event replay_error_event_;
	events::generic_event host_transfer_event_;
};
