#pragma once

// One game hosted on the server: its members and sides, the scenario the
// host sent, the history replayed to late joiners and its lobby entry. The
// lobby and the set of connections that have not logged in are games with
// host 0 ("pseudo-games"): plain sets of users kept as observers, whose
// membership changes send nothing.

#include "base/log.hpp"
#include "server/player.hpp"
#include "server/simple_kvl.hpp"
#include "server/transport.hpp"

#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Every logged-in user by connection: the server's, pointed to by its games. */
using player_map = std::map<server_net::connection, player>;

/** Replaces @a str by its first 256 characters. */
void truncate_message(std::string& str);

class game
{
public:
	/** Side slots of a game; a [side] numbered outside 1..max_sides gets none. */
	static constexpr int max_sides = 9;
	/** Notices about one sender's illegal commands or chat that a game records and logs between starts. */
	static constexpr int max_recorded_notices = 10;

	/** Takes the next game id. A host other than 0 becomes the first player and its lobby entry names the game. */
	game(player_map& players, server_net::transport& net, server_net::connection host = 0,
		const std::string& name = "");
	~game();
	game(const game&) = delete;
	game& operator=(const game&) = delete;

	bool is_player(server_net::connection conn) const;
	bool is_observer(server_net::connection conn) const;
	bool is_member(server_net::connection conn) const { return is_player(conn) || is_observer(conn); }
	/** An observer muted singly or with all observers. */
	bool is_muted_observer(server_net::connection conn) const;
	/** Players, then observers. */
	std::vector<server_net::connection> all_game_users() const;
	/** The level's "observer" flag, true when absent. */
	bool allow_observers();
	/** Whether the connection's address is banned from this game. */
	bool player_is_banned(server_net::connection conn) const;
	/** Whether the first side @a conn controls belongs to the team @a team. */
	bool is_on_team(const simple_kvl::string_span& team, server_net::connection conn);
	/** The level holds a [side]: the host has sent its scenario. */
	bool level_init();

	/** Makes @a desc (a [game] of the lobby list) this game's lobby entry. */
	void set_description(simple_kvl::node* desc);
	simple_kvl::node* description() const { return description_; }
	/** Rewrites "slots" on the lobby entry; true when the text changed. */
	bool describe_slots();

	void set_termination_reason(const std::string& reason);
	std::string termination_reason() const;
	/** The member list, for the debug log. */
	std::string debug_dump() const;

	/** Sends the document's gzip image, made once, to every member but @a exclude (0: none). */
	void send_data(simple_kvl::document& data, server_net::connection exclude = 0);
	/** Sends the document's gzip image to one connection. */
	void send_to_one(simple_kvl::document& data, server_net::connection conn);
	/**
	 * Adds a [message] sender="server" with a copy of @a message to @a doc's root
	 * (a local document when null) and sends it to @a conn when that is not 0.
	 */
	void send_server_message(const std::string& message, server_net::connection conn,
		simple_kvl::document* doc = nullptr);
	/** A server message to every member but @a exclude. */
	void send_server_message_to_all(const std::string& message, server_net::connection exclude = 0);
	/** As send_server_message_to_all, and kept in the history for late joiners. */
	void send_and_record_server_message(const std::string& message, server_net::connection exclude = 0);
	/** [observer_quit] name= the user's name to every member but the user. */
	void send_observerquit(server_net::connection conn);
	/** One [observer] per observer: to @a conn alone, or (0) to everybody but that observer. */
	void send_observerjoins(server_net::connection conn = 0);
	/** The member list ([gamelist] and one [user] per member) before the start. */
	void send_user_list(server_net::connection exclude = 0);

	/**
	 * Adds a member: as a player when it gets a side, else as an observer.
	 * False when it became no member (already one, unknown, or observing is
	 * not allowed): the caller then still has to place the user.
	 */
	bool add_player(server_net::connection conn, bool observer = false);
	/** Removes a member; true when the game has ended (never for a pseudo-game). */
	bool remove_player(server_net::connection conn, bool disconnect = false);
	/** Every member of @a other joins this game's observers (or players). */
	void add_players(const game& other, bool observers = true);
	/** Gives a joining user a free "network" side and tells the host; false when there is none. */
	bool take_side(server_net::connection conn);
	/** Rebuilds the side slots and the player and observer lists from the level. */
	void update_side_data();

	/** Starts play, or advances to the next scenario when already started. */
	void start_game(server_net::connection starter);
	/** Sends the stored next scenario and the history to @a conn. */
	void load_next_scenario(server_net::connection conn);
	/** Ends the current side's turn; true when a new turn began and "turn" was rewritten. */
	bool end_turn();
	/** The sides @a conn plays, "1,3" (1-based), or "0" for none. */
	std::string sides_of(server_net::connection conn) const;
	/** What a member who is not the current player may send. */
	bool is_legal_command(const simple_kvl::node& command, bool is_player) const;
	/** Filters and relays a [turn], its chat flood-checked at @a now; true when a new turn began. */
	bool process_turn(simple_kvl::document& data, server_net::connection sender, std::time_t now = lg::wall_time());
	/** Relays a chat [message], flood-checked at @a now. */
	void process_message(simple_kvl::document& data, server_net::connection sender, std::time_t now = lg::wall_time());

	/** Flips the muting of all observers (the caller checks that the host asked). */
	void mute_all_observers();
	void mute_observer(const simple_kvl::node& mute, server_net::connection sender);
	/**
	 * Removes the named member for the host; its connection, or 0. @a ended
	 * tells whether the game ended with that removal.
	 */
	server_net::connection kick_member(const simple_kvl::node& kick, server_net::connection sender, bool& ended);
	/** Bans the named user's address; the connection removed from the game, or 0. */
	server_net::connection ban_user(const simple_kvl::node& ban, server_net::connection sender, bool& ended);
	/** A member's [change_controller] request. */
	void transfer_side_control(server_net::connection sender, const simple_kvl::node& cfg);
	/** Tells everybody that @a side (1..max_sides) is now controlled by @a conn. */
	void change_controller(int side, server_net::connection conn, bool player_left);

	int id() const { return id_; }
	const std::string& name() const { return name_; }
	const std::string& password() const { return password_; }
	void set_password(const std::string& password) { password_ = password; }
	server_net::connection host() const { return host_; }
	bool started() const { return started_; }
	simple_kvl::document& level() { return level_; }
	std::size_t nobservers() const { return observers_.size(); }
	std::size_t nplayers() const { return players_.size(); }
	/** The connection controlling a side slot (0-based), 0 for none or a slot out of range. */
	server_net::connection side_owner(int slot) const;
	std::size_t history_size() const { return history_.size(); }
	/** What the history holds: its gzip images plus a fixed cost per document. */
	std::size_t history_bytes() const { return history_bytes_; }
	/** Bytes of history the game may keep (0: no limit); a game that needs more is to end. */
	void set_max_history_size(std::size_t bytes) { max_history_size_ = bytes; }
	/** The history reached its limit: the server is to tell the members and end the game. */
	bool history_full() const { return history_full_; }
	/** The current turn, 0 before the start. */
	int current_turn() const;

	/** The id the next game will take. */
	static int next_id() { return next_game_id; }

private:
	player* find_player(server_net::connection conn) const;
	/** A logged-in user by exact name, 0 when none. */
	server_net::connection find_user(const simple_kvl::string_span& name) const;
	std::string user_name(server_net::connection conn) const;
	std::string ip_of(server_net::connection conn) const;
	/** The current side slot (may be max_sides or more for a level with more sides), -1 when none. */
	int current_slot() const;
	server_net::connection current_player() const;
	std::string slot_controller(int slot) const;
	void record(simple_kvl::document& data);
	/** Appends a compressed document to the history, or ends the history when it would pass its limit. */
	void append_history(std::unique_ptr<simple_kvl::document> doc);
	/** Counts a notice about @a sender's illegal data; false once the game has recorded enough of them. */
	bool count_notice(server_net::connection sender);
	/** The flood check of one chat message; warns the sender when it reaches the limit. */
	bool chat_is_flooding(server_net::connection sender, std::time_t now);
	void send_leave_game(server_net::connection conn);
	void notify_new_host();
	void transfer_ai_sides();
	void set_turn_text();
	/** The n-th [side] (1-based, by position) of the level, or null. */
	simple_kvl::node* nth_side(int n);

	static int next_game_id;

	player_map* player_info_;
	server_net::transport* net_;
	int id_;
	std::string name_;
	std::string password_;
	server_net::connection host_;
	std::vector<server_net::connection> players_;
	std::vector<server_net::connection> observers_;
	std::vector<server_net::connection> muted_observers_;
	std::array<server_net::connection, max_sides> side_owner_;
	/** Whom each side's player was asked to hand it to (0: nobody asked), and when. */
	std::array<server_net::connection, max_sides> handing_to_;
	std::array<std::time_t, max_sides> handing_since_;
	std::array<bool, max_sides> side_taken_;
	std::array<std::string, max_sides> side_controller_;
	int side_count_;
	bool started_;
	simple_kvl::document level_;
	std::vector<std::unique_ptr<simple_kvl::document>> history_;
	std::size_t history_bytes_;
	std::size_t max_history_size_;
	bool history_full_;
	/** Notices about illegal data recorded since the start, by sender: they are bounded. */
	std::map<server_net::connection, int> notices_;
	simple_kvl::node* description_;
	int side_turn_;
	bool all_observers_muted_;
	std::vector<std::string> banned_addresses_;
	std::string end_reason_;
};
