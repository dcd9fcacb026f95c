#pragma once

// The lobby: the server's games as tall rows (preview, status, settings and
// whether the scenario is the local one) and the buttons that join, observe,
// create, open the preferences or leave. Main thread only.

#include "media/image.hpp"
#include "media/sdl_utils.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "widgets/button.hpp"
#include "widgets/menu.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class config;

namespace mp {

/**
 * The list of games. A menu only for its scroll bar, row style and place
 * among the widgets: the menu's own items stay empty, the rows are its own.
 */
class gamebrowser : public gui::menu
{
public:
	struct game_row
	{
		surface minimap;
		std::string id;
		/** The map's key among the previews; empty when it has none. */
		std::string map_key;
		std::string name;
		std::string summary;
		std::string size_text;
		std::string village_gold;
		std::string xp;
		std::string vision;
		std::string status;
		std::string timer;
		std::uint32_t vacant_slots = 0;
		std::uint32_t current_turn = 0;
		bool reloaded = false;
		bool started = false;
		bool fog = false;
		bool shroud = false;
		bool observers_allowed = true;
		bool use_map_settings = false;
		bool verified = false;
		bool password_required = false;
	};

	/** @a map_hashes: the game configuration's [multiplayer_hashes], or null; not owned. */
	gamebrowser(CVideo& video, const config* map_hashes);

	/**
	 * Rebuilds every row from the [game] children of @a gamelist; previews of
	 * maps seen before are reused, those of maps no longer listed dropped.
	 */
	void set_game_items(const config& gamelist, const config& game_config);
	/**
	 * Builds the previews of the maps listed in @a gamelist (a document with a
	 * [gamelist]) and lets go of their texts: each game's "map_data" gives way to
	 * its key ("map_digest") and length ("map_length"), which rows and sorting read.
	 */
	void take_maps(config& gamelist, const config& game_config);

	const std::vector<game_row>& rows() const { return rows_; }
	unsigned selected_row() const { return selected_row_; }
	bool double_clicked() const { return double_clicked_; }
	void clear_double_click() { double_clicked_ = false; }
	unsigned first_visible() const { return first_visible_; }
	unsigned end_visible() const { return end_visible_; }
	/** The screen rectangle of row @a row; empty outside the visible range. */
	SDL_Rect row_rect(unsigned row) const;
	/** Previews built since construction (reused ones not counted). */
	unsigned minimaps_built() const { return minimaps_built_; }

	void handle_event(const SDL_Event& event) override;
	void draw() override;
	void draw_row(unsigned row, const SDL_Rect& rect, row_type type) override;

protected:
	void draw_contents() override;
	void on_scroll(unsigned position) override;
	void lay_out_content(const SDL_Rect& rect) override;

private:
	struct preview
	{
		surface minimap;
		/** Width "x" height; empty for a map that was refused. */
		std::string size_text;
	};

	/** The key of @a map_text, its preview built unless known. */
	std::string preview_of(const std::string& map_text, const config& game_config);
	/** The rows that fit in the content area at once. */
	unsigned rows_per_page() const;
	void select(unsigned row);

	image::locator gold_icon_, units_icon_, vision_icon_, timer_icon_, observer_icon_, no_observer_icon_;
	const config* map_hashes_;
	int row_height_ = 100;
	int margin_ = 5;
	int minimap_size_ = 90;
	int gap_ = 5;
	unsigned selected_row_ = 0;
	unsigned first_visible_ = 0;
	unsigned end_visible_ = 0;
	std::vector<game_row> rows_;
	std::map<std::string, preview> previews_;
	bool double_clicked_ = false;
	bool skip_next_double_click_ = false;
	bool after_double_click_ = false;
	unsigned minimaps_built_ = 0;
};

/** The screen a connected player sees outside a game. */
class lobby : public ui
{
public:
	/** Orders the game list's [game] children by map size (column 0) or by free slots, then turn (column 2). */
	class lobby_sorter : public gui::menu::basic_sorter
	{
	public:
		explicit lobby_sorter(const config& gamelist);
		bool column_sortable(int column) const override;
		bool less(int column, const gui::menu::item& a, const gui::menu::item& b) const override;

	private:
		const config& gamelist_;
	};

	lobby(display& disp, const config& game_config, lobby_chat& chat, config& gamelist);
	~lobby() override;

	void process_event() override;
	gamebrowser& browser() { return game_browser_; }
	gui::button& join_button() { return join_button_; }
	gui::button& observe_button() { return observe_button_; }
	gui::button& create_button() { return create_button_; }
	gui::button& quick_replays_check() { return quick_replays_check_; }
	gui::button& preferences_button() { return preferences_button_; }
	gui::button& quit_button() { return quit_button_; }

	void process_network_data(const config& data, const network::connection sock) override;
	void hide_children(bool hide = true) override;
	void layout_children(const SDL_Rect& rect) override;
	void gamelist_updated(bool silent = true) override;
	/** Keeps the listed maps' previews, not their texts. */
	void gamelist_received(config& gamelist) override;

private:
	void enable_join_observe();

	gui::button observe_button_;
	gui::button join_button_;
	gui::button create_button_;
	gui::button quick_replays_check_;
	gui::button preferences_button_;
	gui::button quit_button_;
	int last_selected_row_ = -1;
	lobby_sorter sorter_;
	gamebrowser game_browser_;
};

} // namespace mp
