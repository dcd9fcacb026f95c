#pragma once

// One game hosted on the server. The lobby and the set of connections that
// have not logged in are games with host 0 ("pseudo-games"): plain sets of
// users kept as observers, whose membership changes send nothing.

#include "server/player.hpp"
#include "server/simple_kvl.hpp"
#include "server/transport.hpp"

#include <map>
#include <string>
#include <vector>

/** Every logged-in user by connection: the server's, pointed to by its games. */
using player_map = std::map<server_net::connection, player>;

class game
{
public:
	/** Takes the next game id. A host other than 0 becomes the first player and its lobby entry names the game. */
	game(player_map& players, server_net::transport& net, server_net::connection host = 0,
		const std::string& name = "");
	game(const game&) = delete;
	game& operator=(const game&) = delete;

	bool is_player(server_net::connection conn) const;
	bool is_observer(server_net::connection conn) const;
	bool is_member(server_net::connection conn) const { return is_player(conn) || is_observer(conn); }
	/** Players, then observers. */
	std::vector<server_net::connection> all_game_users() const;

	/** Adds a member; in a pseudo-game it becomes an observer and nothing is sent. */
	void add_player(server_net::connection conn, bool observer = false);
	/** Removes a member; true when the game has ended (never for a pseudo-game). */
	bool remove_player(server_net::connection conn, bool disconnect = false);

	/** Sends the document's gzip image, made once, to every member but @a exclude (0: none). */
	void send_data(simple_kvl::document& data, server_net::connection exclude = 0);
	/**
	 * Adds a [message] sender="server" with a copy of @a message to @a doc's root
	 * (a local document when null) and sends it to @a conn when that is not 0.
	 */
	void send_server_message(const std::string& message, server_net::connection conn,
		simple_kvl::document* doc = nullptr);
	/** A server message to every member but @a exclude. */
	void send_server_message_to_all(const std::string& message, server_net::connection exclude = 0);

	int id() const { return id_; }
	const std::string& name() const { return name_; }
	server_net::connection host() const { return host_; }
	std::size_t nobservers() const { return observers_.size(); }
	std::size_t nplayers() const { return players_.size(); }

	/** The id the next game will take. */
	static int next_id() { return next_game_id; }

private:
	static int next_game_id;

	player_map* player_info_;
	server_net::transport* net_;
	int id_;
	std::string name_;
	std::string password_;
	server_net::connection host_;
	std::vector<server_net::connection> players_;
	std::vector<server_net::connection> observers_;
};
