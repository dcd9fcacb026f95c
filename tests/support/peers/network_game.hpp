#pragma once

// Entering a game on korvaned as a player of it: logging in, then hosting it
// (creating it, sending its scenario, waiting for the players, starting it),
// joining it or watching it. Shared by the programs that play one side over
// the network and by the tests that talk to the server themselves.

#include "base/config.hpp"
#include "server/korvaned_process.hpp"

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvane::test {

/** How one player enters the game. */
struct game_entry
{
	enum class role
	{
		host,
		player,
		observer
	};

	/** The login name. */
	std::string player;
	role as = role::player;
	/** Host: the game's name in the lobby. */
	std::string name = "crossing";
	/** Host: the scenario document the server keeps for those who join. */
	config level;
	/** Host: the players whose joining it waits for before it starts the game. */
	std::vector<std::string> players;
	/** How long to wait for each answer of the server, in milliseconds. */
	unsigned patience_ms = 60000;
	/** The [login] text sent, as a game writes it; empty: one naming the player alone. */
	std::string login;
};

/** What a player learnt on entering. */
struct entered_game
{
	/** The game's id in the lobby. */
	std::string id;
	/** A guest: the scenario document the host gave the server (empty for the host). */
	config level;
};

/**
 * Logs in as @a entry's player and enters the game; returns once the game
 * has started (for the host, once it sent [start_game]). A guest joins (or
 * watches) the first game the lobby lists, whether listed at the log-in or
 * later. Throws std::runtime_error when the log-in is refused or the server
 * stays silent longer than the patience.
 */
entered_game enter_game(test_client& c, const game_entry& entry);

/** The id of the first game the lobby lists to @a c, at the log-in or later; throws std::runtime_error when none
 * comes within @a patience_ms. */
std::string wait_for_game_id(test_client& c, unsigned patience_ms);

/** The next document holding a child @a tag; throws std::runtime_error when none comes within @a patience_ms. */
config next_with(test_client& c, const std::string& tag, unsigned patience_ms);

/** Waits (at most @a timeout_ms) until what this process queued for sending has left: before a peer goes. */
void wait_for_sends(unsigned timeout_ms = 5000);

/** Starts the program @a args[0] that plays a player (a peer) with @a args; its output goes to @a log_path. -1 when it
 * cannot start. */
pid_t start_peer(const std::vector<std::string>& args, const std::string& log_path);

/** The peer's exit code, 128 + the signal that ended it, or -1000 when it ran past @a timeout_ms (it is killed then).
 */
int wait_peer(pid_t pid, int timeout_ms);

} // namespace korvane::test
