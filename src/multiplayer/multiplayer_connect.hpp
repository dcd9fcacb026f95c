#pragma once

// The host's set-up screen: one row per side of the level (controller or
// player, faction, leader, gender, team, colour, gold, income). The rows write
// the level's [side]s; every change goes to the peers as a [scenario_diff];
// "I'm Ready" draws the random choices and the level becomes the game state.
// Main thread only.

#include "base/config.hpp"
#include "multiplayer/leader_list.hpp"
#include "multiplayer/multiplayer_create.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "network/network.hpp"
#include "sides/game_state.hpp"
#include "widgets/button.hpp"
#include "widgets/combo.hpp"
#include "widgets/label.hpp"
#include "widgets/scrollpane.hpp"
#include "widgets/slider.hpp"

#include <string>
#include <vector>

struct game_data;

namespace mp {

/** Who controls a side; the numbers are the controller box's items and must not change. */
enum controller_kind
{
	CNTR_NETWORK = 0,
	CNTR_LOCAL = 1,
	CNTR_COMPUTER = 2,
	CNTR_EMPTY = 3,
	CNTR_LAST = 4
};

/** The texts of the controller kinds in [side] configs ("network", "human", "ai", "null"). */
extern const char* const controller_names[CNTR_LAST];

/** A user the set-up screen knows: the host (connection 0), a network player or an observer. */
struct connected_user
{
	std::string name;
	controller_kind controller;
	network::connection connection;
};
using connected_user_list = std::vector<connected_user>;

class connect : public ui
{
public:
	/** One row of the screen; it owns one [side] of the level. */
	class side
	{
	public:
		/** Row @a index (0-based) for @a cfg, a [side] of the screen's current_config. */
		side(connect& parent, const config& cfg, int index);
		/** A copy whose leader and gender choosers work on the copy's own boxes. */
		side(const side& other);
		side& operator=(const side&) = delete;
		~side();

		/** Whether the row changed since the last call. */
		bool take_changed();
		/** Allows a player, waits for a network one and has none. */
		bool is_vacant() const;
		bool allows_player() const { return allow_player_; }
		controller_kind get_controller() const { return controller_; }
		const std::string& get_player_id() const { return player_id_; }
		const std::string& get_save_id() const { return save_id_; }

		void place_widgets(gui::scrollpane& pane, int y);
		void init_ai_algorithm_combo();
		void refresh_controller_items();
		void update_controller_choice();
		void hide_ai_algorithm_combo(bool hide);
		void update_ui();
		void process_event();
		/** The row loses its player and gets @a controller; the faction goes back to the first. */
		void reset(controller_kind controller);
		void set_controller(controller_kind controller);
		void assign_user(const std::string& name);
		/** A side request or a [change_faction]: name, faction, leader and gender. */
		void take_network_player(const config& data);
		/** The [side] the row writes into the level. */
		config make_config() const;
		/** Draws random faction, leader and gender with rand(); throws config::error. */
		void resolve_random_choices();

		// What the screen's tests look at.
		int faction() const { return faction_; }
		int team() const { return team_; }
		int colour() const { return colour_; }
		int gold() const { return gold_; }
		int income() const { return income_; }
		const std::string& leader() const { return leader_; }
		const std::string& gender() const { return gender_; }
		const std::string& ai_algorithm() const { return ai_algorithm_; }
		gui::combo& controller_box() { return combo_controller_; }
		gui::combo& ai_box() { return combo_ai_algorithm_; }
		gui::combo& faction_box() { return combo_faction_; }
		gui::combo& leader_box() { return combo_leader_; }
		gui::combo& gender_box() { return combo_gender_; }
		gui::combo& team_box() { return combo_team_; }
		gui::combo& colour_box() { return combo_colour_; }
		gui::slider& gold_slider() { return slider_gold_; }
		gui::slider& income_slider() { return slider_income_; }
		const gui::label& gold_label() const { return label_gold_; }
		const gui::label& income_label() const { return label_income_; }
		const gui::label& description_label() const { return orig_controller_; }

	private:
		/** The income's text: "(-2)", "+3" or "Normal". */
		static std::string income_text(int income);
		/** Re-attaches the choosers to this row's own boxes where the rules allow it. */
		void attach_choosers();

		connect* parent_;
		config cfg_;
		int index_;
		std::string player_id_;
		std::string save_id_;
		controller_kind controller_;
		int faction_;
		int team_;
		int colour_;
		int gold_;
		int income_;
		std::string leader_;
		std::string gender_;
		std::string ai_algorithm_;

		gui::label player_number_;
		gui::combo combo_controller_;
		gui::label orig_controller_;
		gui::combo combo_ai_algorithm_;
		gui::combo combo_faction_;
		gui::combo combo_leader_;
		gui::combo combo_gender_;
		gui::combo combo_team_;
		gui::combo combo_colour_;
		gui::slider slider_gold_;
		gui::slider slider_income_;
		gui::label label_gold_;
		gui::label label_income_;

		bool allow_player_;
		bool enabled_;
		bool changed_;
		leader_list_manager llm_;
	};
	friend class side;

	/**
	 * Builds the level from @a params (or a saved game), the rows, announces
	 * the game and sends the level. Throws config::error for a level without
	 * sides or a missing era; a saved game the player abandons leaves the
	 * result CREATE.
	 */
	connect(display& disp, const config& game_config, const game_data& data, lobby_chat& chat, config& gamelist,
		const game_setup& params, controller_kind default_controller);
	~connect() override;

	/** Draws the random choices, stops the updates, sends the last difference and fills the game state. */
	void start_game();
	const game_state& get_state() const { return state_; }
	/** The game state, to be moved from: a long game's history is large. */
	game_state& get_state() { return state_; }
	/** Rewrites the level's [side]s from the rows. */
	void update_level();
	/** Updates the level and sends what changed as a [scenario_diff]; with @a update_time_of_day fixes "current_tod".
	 */
	void update_and_send_diff(bool update_time_of_day = false);
	/** Removes a network user (never the host or a local entry). */
	void kick_player(const std::string& name);
	void update_waiting_state(bool silent = true);
	/** The row held by @a name, or -1. */
	int find_player_side(const std::string& name) const;
	connected_user_list::iterator find_user(const std::string& name);
	bool has_vacant_side() const;

	// What the screen's tests look at.
	const config& level() const { return level_; }
	std::vector<side>& sides() { return sides_; }
	const connected_user_list& users() const { return users_; }
	const std::vector<std::string>& team_names() const { return team_names_; }
	const std::vector<std::string>& user_team_names() const { return user_team_names_; }
	const std::vector<std::string>& player_teams() const { return player_teams_; }
	const gui::label& status_label() const { return status_label_; }
	gui::button& ready_button() { return ready_button_; }
	gui::button& cancel_button() { return cancel_button_; }
	const gui::scrollpane& rows_pane() const { return rows_pane_; }

	void process_event() override;
	void process_network_data(const config& data, const network::connection sock) override;
	void process_network_error(network::error& error) override;
	void hide_children(bool hide = true) override;
	void layout_children(const SDL_Rect& rect) override;

private:
	/** Fills the level from the game set-up or a saved game, and the era's factions. */
	void load_game();
	/** The choice lists, the team numbering and one row per [side]. */
	void lists_init();
	/** The level's [snapshot] (a saved game), else the level. */
	config& current_config();

	const game_data& game_data_;
	config level_;
	game_state state_;
	game_setup params_;
	config::child_list era_sides_;
	std::vector<std::string> player_types_;
	std::vector<std::string> player_factions_;
	std::vector<std::string> player_teams_;
	std::vector<std::string> player_colours_;
	std::vector<std::string> ai_algorithms_;
	std::vector<std::string> team_names_;
	std::vector<std::string> user_team_names_;
	std::string team_prefix_;
	std::vector<side> sides_;
	connected_user_list users_;
	gui::label status_label_;
	controller_kind default_controller_;
	gui::scrollpane rows_pane_;
	gui::label heading_type_;
	gui::label heading_faction_;
	gui::label heading_team_;
	gui::label heading_colour_;
	gui::label heading_gold_;
	gui::label heading_income_;
	gui::button ready_button_;
	gui::button cancel_button_;
};

} // namespace mp
