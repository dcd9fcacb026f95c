#pragma once

// The base of every full-screen multiplayer screen: the title, the chat box
// with its entry line, the user list with its icons, colours and order, the
// whisper dialog, and the network step that takes one message a pass and hands
// it to the screen's handlers. Screens lay out on a 1024x768 grid scaled to
// the window. Main thread only.

#include "commands/chat_handler.hpp"
#include "media/command_executor.hpp"
#include "media/floating_label.hpp"
#include "media/hotkeys.hpp"
#include "network/frame_coding.hpp"
#include "network/network.hpp"
#include "preferences/display/preferences_display.hpp"
#include "widgets/label.hpp"
#include "widgets/menu.hpp"
#include "widgets/textbox.hpp"
#include "widgets/widget.hpp"

#include <ctime>
#include <deque>
#include <string>
#include <vector>

class config;
class display;
class game_state;

namespace mp {

/**
 * The most the lobby keeps of a server's game list: games, attributes of any element in it, bytes of text and what
 * its elements and attributes cost (kvl_read_cost). A full list the client takes from a server (at most
 * network::max_server_message_text) is within the last two; a list or a diff that would pass one is refused.
 */
constexpr std::size_t max_listed_games = 4096;
constexpr std::size_t max_listed_attributes = 256;
constexpr std::size_t max_listed_bytes = network::max_server_message_text;
constexpr std::size_t max_listed_cost = network::max_server_message_text * worker_pool::received_text_cost_per_byte;
/**
 * A game entry past a sixteenth of the list's read cost, or with an element of more attributes than a listed game
 * may have, is left out: the lobby keeps a [game] of only left_out_key in its place, so that the server's later
 * diffs still find every other entry where they address it, and shows the rest.
 */
constexpr std::size_t max_entry_cost = max_listed_cost / 16;
constexpr const char* left_out_key = "left_out";

/** The text of a game list (keys, values and tags) and what its elements and attributes cost to read. */
struct list_size
{
	std::size_t bytes = 0;
	std::size_t cost = 0;
};

/** Throws network::error: "Connection timed out" for connection 0, the [error]'s message for a refusal. */
void check_response(network::connection res, const config& data);

/**
 * Turns a network game's level into the game state played from it: replay and
 * recorder, synchronised seed, starting position, campaign type, version,
 * variables and menu items; with @a saved_game also the snapshot, whose sides
 * take the players that now hold them. Throws config::error when
 * "random_seed" is no integer.
 */
void level_to_gamestate(config& level, game_state& state, bool saved_game);

/** The colour markup of side @a side (0-based) and its colour's name, or "Invalid Color". */
std::string get_color_string(int side);

/** The chat of one connection, shared by its screens: at most 1024 messages, each cut to a bounded length. */
class lobby_chat
{
public:
	struct message
	{
		std::time_t time;
		std::string user;
		std::string text;
	};
	static constexpr std::size_t max_messages = 1024;
	/** Longer names and texts are cut (twice what a chat line takes, for a name what a login takes many times over). */
	static constexpr std::size_t max_message_chars = 512;
	static constexpr std::size_t max_name_chars = 64;

	void add_message(std::time_t time, const std::string& user, const std::string& text);
	static std::string format_message(const message& msg);
	/** The box shows every message, scrolled to the bottom. */
	void init_textbox(gui::textbox& box);
	/** Appends the messages the box has not shown yet. */
	void update_textbox(gui::textbox& box);

	const std::deque<message>& messages() const { return history_; }
	unsigned shown() const { return last_update_; }

private:
	std::deque<message> history_;
	unsigned last_update_ = 0;
};

/** One row of the user list. */
struct user_info
{
	enum user_relation
	{
		ME = 0,
		FRIEND = 1,
		NEUTRAL = 2,
		IGNORED = 3
	};
	enum user_state
	{
		LOBBY = 0,
		GAME = 1,
		SEL_GAME = 2
	};
	std::string name;
	std::string game_id;
	std::string location;
	user_relation relation = NEUTRAL;
	user_state state = LOBBY;
};

/** The user list's order: the player, friends, players of the selected game, the rest. */
bool user_less(const user_info& a, const user_info& b);

/** The user list's style: status icons no taller than a line. */
class user_menu_style_t : public gui::menu::imgsel_style
{
public:
	user_menu_style_t();
	void init() override;
};
extern user_menu_style_t user_menu_style;

class ui : public gui::widget, public events::chat_handler, private font::floating_label_context
{
public:
	enum result
	{
		CONTINUE = 0,
		JOIN = 1,
		OBSERVE = 2,
		CREATE = 3,
		PREFERENCES = 4,
		PLAY = 5,
		QUIT = 6
	};

	ui(display& disp, const std::string& title, const config& game_config, lobby_chat& chat, config& gamelist);
	~ui() override;

	result get_result() const { return result_; }
	result set_result(result res) { return result_ = res; }

	/** One network step: a message, then a paced rebuild of the user list, then a connection when accepted. */
	void process_network();

	void handle_event(const SDL_Event& event) override;
	void process_event() override {}
	void set_location(const SDL_Rect& rect) override;
	using gui::widget::set_location;

	virtual void handle_key_event(const SDL_KeyboardEvent& event);
	void add_chat_message(const std::time_t& time, const std::string& speaker, int side, const std::string& message,
		message_type type) override;
	void send_chat_message(const std::string& message, bool allies_only) override;
	virtual void process_network_data(const config& data, const network::connection sock);
	virtual void process_network_error(network::error& error);
	virtual bool accept_connections() { return false; }
	virtual void process_network_connection(const network::connection sock);
	virtual void hide_children(bool hide = true);
	virtual void layout_children(const SDL_Rect& rect);
	virtual void gamelist_updated(bool silent = true);
	/** The game list arrived or changed, not yet shown: a screen may let go of what it does not keep. */
	virtual void gamelist_received(config& gamelist) { (void)gamelist; }

	const config& game_config() const { return game_config_; }
	gui::label& title() { return title_; }
	display& disp() { return disp_; }
	CVideo& video();
	config& gamelist() { return gamelist_; }
	gui::textbox& entry_box() { return entry_box_; }
	gui::textbox& chat_box() { return chat_box_; }
	gui::menu& user_menu() { return user_menu_; }
	const std::vector<std::string>& user_names() const { return user_names_; }
	bool gamelist_update_pending() const { return gamelist_update_pending_; }

	/** x on the 1024-wide grid, in screen pixels. */
	unsigned xscale(unsigned x) const;
	/** y on the 768-high grid, in screen pixels. */
	unsigned yscale(unsigned y) const;
	/** Where the derived screen's widgets go. */
	SDL_Rect client_area() const;

	void set_user_list(const std::vector<std::string>& names, bool silent);
	void set_user_menu_items(const std::vector<std::string>& items);
	void set_selected_game(const std::string& game_id);
	void append_to_title(const std::string& text);

protected:
	void draw_contents() override;

private:
	/** A [message] or [whisper] from the server, filtered, sounded and shown. */
	void process_message(const config& msg, bool whisper);
	void complete_name();
	void whisper_dialog();

	display& disp_;
	bool chat_box_filled_ = false;
	bool gamelist_received_ = false;
	/** At least the size of the game list kept, once known; exactly it when measured since the last diff taken. */
	list_size kept_size_;
	bool kept_size_known_ = false;
	bool kept_size_exact_ = false;
	hotkey::basic_handler hotkeys_;
	preferences::display_manager display_binding_;
	const config& game_config_;
	lobby_chat& chat_;
	config& gamelist_;
	gui::label title_;
	gui::textbox entry_box_;
	gui::textbox chat_box_;
	gui::menu user_menu_;
	std::vector<std::string> user_names_;
	std::string selected_game_;
	result result_ = CONTINUE;
	bool gamelist_update_pending_ = false;
	unsigned last_gamelist_update_ = 0;
};

} // namespace mp
