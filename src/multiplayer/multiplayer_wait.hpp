#pragma once

// The screen of a player who joined, or watches, a game somebody else hosts:
// the game's sides as a list that follows the host's changes, "Cancel", and
// the wait for the start. Joining fetches the level and lets the player pick
// faction, leader and gender beside a preview; the start turns the last level
// into the game state. Main thread only.

#include "base/config.hpp"
#include "multiplayer/leader_list.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "sides/game_state.hpp"
#include "widgets/button.hpp"
#include "widgets/combo.hpp"
#include "widgets/dialog.hpp"
#include "widgets/label.hpp"
#include "widgets/menu.hpp"

#include <string>
#include <vector>

class display;
struct game_data;

namespace mp {

/**
 * The number of the colour a side of a level shows, for get_color_string:
 * its "side" minus 1 without "colour"; else the team index of the colour
 * range "colour" names (a registered id, or a colour list that is read but
 * never registered) minus 1; a "colour" that is neither is read as a number.
 */
int side_colour_number(const config& side);

class wait : public ui
{
public:
	/** The pane beside the faction list: the faction's name, leader picture, leader and gender boxes, recruits. */
	class leader_preview_pane : public gui::preview_pane
	{
	public:
		/** @a side_list: the era's factions; the nodes and @a data must outlive the pane. */
		leader_preview_pane(display& disp, const game_data* data, const config::child_list& side_list);

		bool show_above() const override { return false; }
		bool left_side() const override { return false; }
		void set_selection(int index) override;
		std::vector<events::handler*> handler_members() override;

		std::string get_selected_leader() const;
		std::string get_selected_gender() const;

		gui::combo& leader_combo() { return leader_combo_; }
		gui::combo& gender_combo() { return gender_combo_; }
		int selection() const { return selection_; }

		/** The faction's name without its own icon. */
		static std::string faction_name(const config& faction);
		/** The names of the recruits the registry knows, in list order, joined by ", ". */
		static std::string recruit_names(const config& faction, const game_data* data);
		/** The chosen leader's picture in side colour 1; empty for a random or unknown leader. */
		std::string leader_image() const;

	protected:
		void process_event() override;
		void draw_contents() override;

	private:
		config::child_list side_list_;
		gui::combo leader_combo_;
		gui::combo gender_combo_;
		leader_list_manager leaders_;
		int selection_ = 0;
		const game_data* data_;
	};

	wait(display& disp, const config& game_config, const game_data& data, lobby_chat& chat, config& gamelist);
	~wait() override;

	/**
	 * Waits for the level (other documents are dropped), checks it, finds the
	 * player's side and, unless observing or the side forbids changes, asks
	 * for faction, leader and gender and sends them as [change_faction]. The
	 * result becomes QUIT when the wait or the choice is cancelled or the host
	 * left. Throws config::error for a level without what the choice needs,
	 * network::error for a refusal.
	 */
	void join_game(bool observe);
	/** The game state from the last level: statistics, a saved game's players, era events once. */
	void start_game();
	const game_state& get_state() const { return state_; }
	/** The game state, to be moved from: a long game's history is large. */
	game_state& get_state() { return state_; }

	void process_event() override;
	void process_network_data(const config& data, const network::connection sock) override;
	void hide_children(bool hide = true) override;
	void layout_children(const SDL_Rect& rect) override;
	/** Rebuilds the side list from the level, unless updates were stopped. */
	void generate_menu();

	const config& level() const { return level_; }
	bool updates_stopped() const { return stop_updates_; }
	gui::menu& game_menu() { return game_menu_; }
	gui::button& cancel_button() { return cancel_button_; }
	gui::label& start_label() { return start_label_; }

private:
	gui::button cancel_button_;
	gui::label start_label_;
	gui::menu game_menu_;
	const game_data& data_;
	config level_;
	game_state state_;
	bool stop_updates_ = false;
};

} // namespace mp
