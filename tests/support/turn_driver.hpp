#pragma once

// A headless turn loop for engine tests and benchmarks: the play controller's
// loop without a screen. It fires "prestart" and "start", then plays turn
// after turn with the rules' side-turn steps (rules/side_turn.hpp): each
// side's turn starts, is played, and ends; after the last side the turn
// counter advances and the new turn starts. A side plays the commands the recorder still holds
// (a loaded save, a recorded game played back), else a peer's turn when one is
// given, else its script, whose commands go through the rules' checked
// commands (rules/commands.hpp) as live play does.
//
// The recorder is the random generator for the driver's lifetime; fresh
// numbers come from a seeded generator, so that a run is the same each time.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "map/pathfind.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/actions.hpp"
#include "rules/advancement.hpp"
#include "rules/commands.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/side_turn.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

class turn_driver
{
public:
	/** Plays one side's turn live through the driver's commands; @a side is 1-based. */
	using side_script = std::function<void(turn_driver& driver, int turn, int side)>;
	/** A peer's turn for the side (played by do_replay as a received turn), or null to play it live. */
	using received_turn = std::function<replay*(int turn, int side)>;

	turn_driver(display_interface* disp, const gamemap& map, const game_data& data, unit_map& units,
		std::vector<team>& teams, gamestatus& status, game_state& state, unsigned seed = 1)
		: disp_(disp)
		, map_(map)
		, data_(data)
		, units_(units)
		, teams_(teams)
		, status_(status)
		, state_(state)
		, engine_(seed)
		, fresh_([this] { return static_cast<int>(engine_() & 0x7fffffff); })
	{
	}
	/** The same over a board with the members of the replay and action boards. */
	template<typename Board>
	explicit turn_driver(Board& b, display_interface* disp, unsigned seed = 1)
		: turn_driver(disp, *b.map, b.data(), b.units, b.teams, *b.status, b.state, seed)
	{
	}
	turn_driver(const turn_driver&) = delete;
	turn_driver& operator=(const turn_driver&) = delete;

	side_script script;
	received_turn received;
	/**
	 * When set, a checked move goes through it instead (a play screen's own
	 * move, its undo stack kept): from the first to the last hex, 0-based.
	 */
	std::function<void(const map_location& src, const map_location& dst)> player_move;
	/** When set, runs before each attack, as the attack dialog makes the moves before it final. */
	std::function<void()> before_attack;

	/**
	 * Plays from the start of the scenario until the end of turn @a last_turn
	 * or the end of the scenario, whose result it returns.
	 */
	std::optional<level_result> play(int last_turn)
	{
		try {
			fire_with_updates_locked("prestart");
			game_events::fire("start");
			state_.set_variable("turn_number", "1");
			first_turn_ = true;
			for(std::optional<level_result> end;;) {
				play_sides_from(0);
				if(!next_turn(last_turn, end)) {
					return end;
				}
			}
		} catch(const end_level_exception& e) {
			return e.result;
		}
	}

	/**
	 * Continues a game saved during the turn of @a side (1-based) of the
	 * current turn: that side's turn goes on from the script without starting
	 * again, then play goes on as play() does up to the end of @a last_turn.
	 */
	std::optional<level_result> resume(int side, int last_turn)
	{
		try {
			first_turn_ = false;
			play_sides_from(static_cast<std::size_t>(side - 1), true);
			for(std::optional<level_result> end;;) {
				if(!next_turn(last_turn, end)) {
					return end;
				}
				play_sides_from(0);
			}
		} catch(const end_level_exception& e) {
			return e.result;
		}
	}

	/**
	 * Plays side @a side's (1-based) turn @a turn from the script inside a
	 * turn that another loop started and ends (a play controller's); nothing
	 * is recorded beyond the script's commands.
	 */
	void play_script(int turn, int side)
	{
		struct reset
		{
			int& side;
			~reset() { side = 0; }
		} after{side_};
		side_ = side;
		if(script) {
			script(*this, turn, side);
		}
	}

	// The commands of a live turn, each recorded and then carried out. Hexes are 1-based as in the stream.

	/**
	 * Recruits @a type_id for the side whose turn it is at (x, y): empty, or
	 * why not (nothing is recorded then).
	 */
	std::string recruit(const std::string& type_id, int x, int y)
	{
		const auto& recruits = current().recruits();
		const auto found = recruits.find(type_id);
		if(found == recruits.end()) {
			throw std::invalid_argument("side " + std::to_string(side_) + " does not recruit " + type_id);
		}
		map_location loc(x - 1, y - 1);
		return recruit_command(disp_, board(), side_, static_cast<int>(std::distance(recruits.begin(), found)), loc,
			&recorder);
	}

	/** Recalls the unit at @a index of the side's sorted recall list to (x, y); empty, or why not, as recruit. */
	std::string recall(int index, int x, int y)
	{
		player_info* player = state_.get_player(current().save_id());
		if(player == nullptr || index < 0 || static_cast<std::size_t>(index) >= player->available_units.size()) {
			throw std::invalid_argument("no unit " + std::to_string(index) + " to recall");
		}
		map_location loc(x - 1, y - 1);
		return recall_command(disp_, board(), side_, index, loc, &recorder);
	}

	/**
	 * Moves the unit at (x1, y1) along its shortest route to (x2, y2), as a
	 * player's move goes; false when the move is refused or the unit stopped
	 * short of it.
	 */
	bool move(int x1, int y1, int x2, int y2)
	{
		const map_location src(x1 - 1, y1 - 1);
		const map_location dst(x2 - 1, y2 - 1);
		paths::route route;
		if(!check_move(board(), side_, src, dst, &route).empty()) {
			return false;
		}
		if(player_move) {
			player_move(src, dst);
			return units_.count(dst) != 0;
		}
		std::vector<map_location> steps = route.steps;
		steps.push_back(dst);
		move_unit(disp_, map_, units_, teams_, steps, &recorder, nullptr);
		return units_.count(dst) != 0;
	}

	/**
	 * The unit at (x1, y1) attacks the one at (x2, y2) with @a weapon; the
	 * defender answers with @a defender_weapon. The fight, the advancement of
	 * both (the attacker first) and the victory check, as the attack dialog
	 * (a human side) or a computer player's attack runs them. Empty, or why
	 * the attack was refused.
	 */
	std::string attack_unit(int x1, int y1, int x2, int y2, int weapon, int defender_weapon)
	{
		const map_location src(x1 - 1, y1 - 1);
		const map_location dst(x2 - 1, y2 - 1);
		const auto defender = units_.find(dst);
		const int defender_side = defender != units_.end() ? defender->second.side() : 0;
		const bool defender_human = defender_side >= 1 && static_cast<std::size_t>(defender_side) <= teams_.size()
									&& teams_[static_cast<std::size_t>(defender_side - 1)].is_human();
		if(before_attack && check_attack(board(), side_, src, dst, weapon, defender_weapon).empty()) {
			before_attack();
		}
		const attack_outcome fought =
			attack_command(disp_, board(), side_, src, dst, weapon, defender_weapon, &recorder, true);
		if(!fought.refused.empty()) {
			return fought.refused;
		}
		if(fought.ended) {
			throw *fought.ended;
		}
		// A player's attacker is asked; a computer player's chooses at random.
		dialogs::advance_unit(data_, map_, units_, src, disp_, !current().is_human(), false);
		dialogs::advance_unit(data_, map_, units_, dst, disp_, !defender_human, false);
		check_victory(units_, teams_, disp_);
		return std::string();
	}

	/**
	 * The unit at (x1, y1) walks to the first free hex next to (x2, y2) that
	 * it can reach (hex order; none when it stands next to it already) and
	 * attacks, when the attack is allowed. False when it could get to none.
	 */
	bool engage(int x1, int y1, int x2, int y2, int weapon = 0, int defender_weapon = 0)
	{
		const map_location src(x1 - 1, y1 - 1);
		const map_location target(x2 - 1, y2 - 1);
		const auto u = units_.find(src);
		if(u == units_.end() || units_.count(target) == 0) {
			return false;
		}
		map_location adj[6];
		hex_neighbours(target, adj);
		map_location from = src;
		if(std::find(std::begin(adj), std::end(adj), src) == std::end(adj)) {
			const paths reach(map_, units_, src, teams_, false, false, current(), 0, false, false);
			from = map_location::null_location;
			for(const auto& r : reach.routes) {
				if(std::find(std::begin(adj), std::end(adj), r.first) != std::end(adj) && units_.count(r.first) == 0) {
					from = r.first;
					break;
				}
			}
			if(!from.valid() || !move(x1, y1, from.x + 1, from.y + 1)) {
				return false;
			}
		}
		attack_unit(from.x + 1, from.y + 1, x2, y2, weapon, defender_weapon);
		return true;
	}

	/** The side whose turn is played, 1-based; 0 between turns. */
	int side() const { return side_; }
	team& current() { return teams_.at(static_cast<std::size_t>(side_ - 1)); }
	unit_map& units() { return units_; }
	std::vector<team>& teams() { return teams_; }
	const gamemap& map() const { return map_; }
	/** The replay is skipping: turn-start healing is not animated either. */
	bool skipping() const { return recorder.is_skipping(); }

private:
	game_board board() { return game_board{map_, units_, teams_, status_, data_, state_}; }

	void fire_with_updates_locked(const std::string& name)
	{
		if(disp_ != nullptr) {
			disp_->lock_updates(true);
		}
		try {
			game_events::fire(name);
		} catch(...) {
			if(disp_ != nullptr) {
				disp_->lock_updates(false);
			}
			throw;
		}
		if(disp_ != nullptr) {
			disp_->lock_updates(false);
		}
	}

	/** Plays the turns of the sides from index @a first on, the first of them already @a started. */
	void play_sides_from(std::size_t first, bool started = false)
	{
		for(std::size_t i = first; i < teams_.size(); ++i) {
			play_side(static_cast<int>(i) + 1, started && i == first);
		}
	}

	/**
	 * Starts the next turn; false where play stops instead: after @a last_turn
	 * (@a end empty) or when the turns run out (a defeat).
	 */
	bool next_turn(int last_turn, std::optional<level_result>& end)
	{
		if(static_cast<int>(status_.turn()) >= last_turn) {
			end = std::nullopt;
			return false;
		}
		if(!status_.next_turn()) {
			game_events::fire("time over");
			end = level_result::defeat;
			return false;
		}
		start_turn(board());
		return true;
	}

	/** With @a started, the side's turn began before a save: it is not started again. */
	void play_side(int side, bool started = false)
	{
		if(teams_[static_cast<std::size_t>(side - 1)].is_empty()) {
			return;
		}
		if(started) {
			side_ = side;
		} else {
			side_ = side;
			start_side_turn(disp_, board(), side, first_turn_, !recorder.is_skipping());
			first_turn_ = false;
		}
		bool ended = false;
		if(!recorder.at_end()) {
			ended = do_replay(disp_, map_, data_, units_, teams_, side, status_, state_);
		} else if(current().is_human() && count_side_units(units_, side) == 0) {
			// Nothing to play with: the turn ends at once, without the end of a side turn.
			recorder.end_turn();
			side_ = 0;
			return;
		}
		if(!ended) {
			replay* peer = received ? received(static_cast<int>(status_.turn()), side) : nullptr;
			if(peer != nullptr) {
				ended = do_replay(disp_, map_, data_, units_, teams_, side, status_, state_, peer);
				// Received commands join the game's own stream as sent, as network play keeps them.
				recorder.append_commands(peer->get_commands(), replay::append_sent);
				recorder.seek_end();
			}
		}
		if(!ended) {
			if(script) {
				script(*this, static_cast<int>(status_.turn()), side);
			}
			recorder.end_turn();
		}
		end_side_turn(disp_, board(), side);
		side_ = 0;
	}

	display_interface* disp_;
	const gamemap& map_;
	const game_data& data_;
	unit_map& units_;
	std::vector<team>& teams_;
	gamestatus& status_;
	game_state& state_;
	std::mt19937 engine_;
	fresh_random_scope fresh_;
	random_source_scope random_{&recorder};
	int side_ = 0;
	bool first_turn_ = false;
};

} // namespace korvane::test
