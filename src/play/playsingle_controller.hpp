#pragma once

// The controller of a single-player scenario: it prepares the scenario, fires
// its opening events and plays turn after turn, side after side (recorded
// commands first, then each side by its controller: the player at the screen,
// a computer player) until the level ends. It turns the end of the level
// into the campaign loop's result and, on a victory, carries the players'
// names, units and gold over. After a victory the player may linger on the
// finished map. Main thread only.

#include "ai/ai_interface.hpp"
#include "base/config.hpp"
#include "commands/floating_textbox.hpp"
#include "media/cursor.hpp"
#include "play/play_controller.hpp"
#include "replay/replay_sender.hpp"
#include "rules/end_level_exception.hpp"

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class upload_log;
class display;

/** Thrown during a human turn: side @a redo_side (1-based) plays its turn again; 0 only ends the turn. */
struct end_turn_exception
{
	explicit end_turn_exception(int redo_side = 0) : redo(redo_side) {}
	int redo;
};

/** Puts @a value into @a slot for its lifetime and the previous value back after. */
template<typename T>
class hook_scope
{
public:
	hook_scope(T& slot, T value) : slot_(slot), previous_(std::move(slot)) { slot_ = std::move(value); }
	~hook_scope() { slot_ = std::move(previous_); }
	hook_scope(const hook_scope&) = delete;
	hook_scope& operator=(const hook_scope&) = delete;

private:
	T& slot_;
	T previous_;
};

class playsingle_controller : public play_controller
{
public:
	/** Makes the computer player of a turn from the side's algorithm name. */
	using ai_factory = std::function<std::unique_ptr<ai_interface>(const std::string&, const ai_interface::info&)>;
	/** Shows one story part before the scenario: (display, story, level). */
	using story_function = std::function<void(display&, const config&, const config&)>;
	/** Shows a message dialog of the loop: (title, message). */
	using message_function = std::function<void(const std::string&, const std::string&)>;
	/** Ends the program with the given code ("--exit-at-end"). */
	using exit_function = std::function<void(int)>;

	/** create_ai unless a scope replaced it. */
	static ai_factory& ai_factory_hook();
	/** Nothing unless the story screens installed theirs. */
	static story_function& story_hook();
	/** A message dialog on the screen, guarded against misclicks for 300 ms, unless replaced. */
	static message_function& message_hook();
	/** std::exit unless replaced. */
	static exit_function& exit_hook();

	playsingle_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks, int num_turns,
		const config& game_config, CVideo& video, bool skip_replay);
	/** Sends the commands not sent yet (the command sender goes first). */
	~playsingle_controller() override;

	/** The whole scenario to its result. Throws network::error after a lost connection, and load requests. */
	level_result play_scenario(const std::vector<config*>& story, upload_log& log, bool skip_replay);

	/** One turn of every side; @a save asks for the autosave at the start of a human turn. */
	virtual void play_turn(bool save);
	virtual void before_human_turn(bool save);
	virtual void play_human_turn();
	virtual void after_human_turn();

	void play_side(unsigned team_index, bool save) override;
	/** Records the current human turn's end once. */
	void record_end_of_turn();
	/** The current side's turn by its computer player. */
	void play_ai_turn();
	/** The finished map stays on screen until the player ends the turn. */
	void linger(upload_log& log);
	using play_controller::linger;

	/** Advances the turn; throws the defeat once the turn limit has passed. */
	void check_time_over();
	/** Appends one side's gold lines to the victory report. */
	static void show_carryover_report(std::ostream& report, const end_level_exception& end_level, int carried_gold,
		int remaining_gold, int bonus_per_turn, int turns_left, int finishing_bonus);
	/**
	 * The gold a side carries: (bonus + gold) * percentage / 100, truncated
	 * toward zero, computed wide and held to the int range.
	 */
	static int carried_gold(int finishing_bonus, int gold, int percentage);

	bool can_execute_command(hotkey::HOTKEY_COMMAND command, int index = -1) const override;
	void init_gui() override;
	void handle_generic_event(const std::string& name) override;

	// The commands this controller answers.
	void end_turn() override;
	void hold_position() override;
	void end_unit_turn() override;
	void rename_unit() override;
	void recall() override;
	void recruit() override;
	void repeat_recruit() override;
	void create_unit() override;
	void change_side() override;
	void label_terrain(bool team_only) override;
	void delay_shroud() override;
	void update_shroud() override;
	void continue_move() override;
	void user_command() override;
	void clear_messages() override;

	bool end_turn_requested() const { return end_turn_requested_; }
	void set_end_turn_requested(bool requested) { end_turn_requested_ = requested; }
	bool replay_pending() const { return replay_pending_; }
	bool end_turn_recorded() const { return end_turn_recorded_; }
	replay_sender& command_sender() { return command_sender_; }

protected:
	/** The victory steps common to victory and both continues; @a result is the one caught. */
	level_result end_in_victory(const end_level_exception& end_level, upload_log& log);
	/** The victory report and the carried gold. */
	void carry_gold_over(const end_level_exception& end_level);
	/** A message dialog, through message_hook() when one is installed. */
	void show_message(const std::string& title, const std::string& message);
	/** The hovered hex, on the map (border excluded) or not. */
	bool hovered_on_map() const;
	/** The unit "continue" would move, or end. */
	unit_map::iterator continuable_unit();

	cursor::setter cursor_scope_;
	/** The confirmed "quit" ends the scenario with the quit result. */
	hotkey::quit_hook_scope quit_scope_;
	std::deque<config> pending_network_data_;
	gui::floating_textbox text_entry_;
	replay_sender command_sender_;
	bool end_turn_requested_;
	bool side_controller_changed_;
	bool replay_pending_;
	bool end_turn_recorded_;
};
