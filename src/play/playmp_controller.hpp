#pragma once

// The controller of one scenario of a network game: the single-player loop,
// where sides played elsewhere are replayed from the commands their players
// send, a local human turn also takes in network data on every frame step and
// sends its commands once they cannot be undone, under an optional turn timer;
// the chat commands, the out-of-sync dialog, the host role passing to this
// player, and the end-of-scenario linger of a network game. Main thread only.

#include "media/events.hpp"
#include "play/playsingle_controller.hpp"
#include "play/turn_processor.hpp"
#include "replay/random.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

/**
 * While the recorder is bound to the scenario's [start] command, fresh
 * numbers come from the game state's own sequence, as it stands when the
 * controller is made: every machine of the game starts the level from the
 * one seed the host sent, so the leaders' traits and names and what the
 * start events draw come out alike everywhere. Other draws go to the
 * generator that was in force. The state's own count is left as it is.
 */
class start_numbers
{
public:
	explicit start_numbers(const game_state& state);

private:
	int next();

	std::int32_t pool_;
	fresh_random_function previous_;
	fresh_random_scope scope_;
};

// start_numbers comes first: it must be in force while the base controllers are made.
class playmp_controller : private start_numbers, public playsingle_controller, public events::pump_monitor
{
public:
	/** The single-player controller's arguments, then whether this game instance hosts the game. */
	playmp_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks, int num_turns,
		const config& game_config, CVideo& video, bool skip_replay, bool is_host);
	/** Stops the warning sound when it was started. */
	~playmp_controller() override;

	/** Received turns are replayed without animations until this turn (0 or 1: never skipped). */
	static void set_last_replay_turn(unsigned turn);
	static unsigned last_replay_turn() { return last_replay_turn_; }

	void speak() override;
	void speak_to_ally() override;
	void speak_to_all() override;
	void clear_labels() override;
	bool can_execute_command(hotkey::HOTKEY_COMMAND command, int index = -1) const override;
	void handle_generic_event(const std::string& name) override;

	void finish_side_turn() override;
	void before_human_turn(bool save) override;
	void play_human_turn() override;
	void after_human_turn() override;
	/**
	 * One pass of a human turn (needs the turn's processor): a received
	 * message, the timer since @a start, the frame step (which draws), the sends.
	 */
	void human_turn_pass(int& start);
	/** The timer warning while a dialog or another loop pumps the events. */
	void process(events::pump_info& info) override;

	/** The finished map of a network game, until the player (the host) ends it. */
	void linger(upload_log& log);
	/** A joined player's wait until the host announces the next scenario. */
	void wait_for_next_scenario();
	/** Offers to save the game after @a message, a replay error. */
	void show_out_of_sync_dialog(const std::string& message);

	/**
	 * The side's clock after a normal end of its turn: whole seconds left,
	 * plus the bonuses, held to @a reservoir seconds; in milliseconds.
	 */
	static int clock_after_turn(int countdown_time, int action_bonus, int action_count, int turn_bonus, int reservoir);
	/** The side's clock after it ran out: 10 ms without any bonus, else the bonuses held to @a reservoir. */
	static int clock_after_running_out(int action_bonus, int action_count, int turn_bonus, int reservoir);

	bool is_host() const { return is_host_; }
	bool skip_replay() const { return skip_replay_; }
	int timer_warning_ticks() const { return timer_warning_ticks_; }
	turn_processor* current_processor() { return turn_processor_.get(); }

protected:
	/** The turn of a side played elsewhere, replayed from what its player sends. */
	void play_network_turn() override;
	/** process_network_data; a replay error out of it is shown in the out-of-sync dialog, then goes on. */
	turn_processor::data_result process_data(turn_processor& processor, const config& cfg, network::connection from,
		std::deque<config>& backlog);
	/** One timer step of a human turn; @a start is where the clock was last charged. */
	void run_timer(int& start);
	void show_end_scenario_button();
	void restore_end_turn_button();
	/** Whether the scenario's timer is on: "mp_countdown" is the plain text "yes". */
	bool countdown_on() const;
	/** A timer setting of the scenario, in seconds; 0 when absent or not a number. */
	int countdown_setting(const char* key) const;

	/** A turn processor of the current side, with this controller attached to its two events. */
	std::unique_ptr<turn_processor> make_processor();
	/** Detaches this controller from the processor's events and drops it. */
	void release_processor();
	/** Starts the warning sound when a sound preference is on; then the warning is done. */
	void sound_warning(int now);

	std::unique_ptr<turn_processor> turn_processor_;
	int timer_warning_ticks_;

private:
	static unsigned last_replay_turn_;
	static unsigned refresh_counter_;
};
