#pragma once

// The errors of the game's rules and of its save files. Each carries its
// message in `message` (also given by what()).

#include "base/message_error.hpp"

#include <string>

namespace game {

/** The message-carrying error of the game's rules and files. */
struct error : message_error
{
	error() : message_error("") {}
	explicit error(const std::string& msg) : message_error(msg) {}
};

/** A rule met data it cannot accept (an invalid side number in a unit, ...). */
struct game_error : error
{
	explicit game_error(const std::string& msg) : error("game_error: " + msg) {}
};

/** A saved game could not be read. Built without a text, the message is empty. */
struct load_game_failed : error
{
	load_game_failed() = default;
	explicit load_game_failed(const std::string& msg) : error("load_game_failed: " + msg), reason(msg) {}
	/** The message without the type's name: what the player is shown. */
	std::string reason;
};

/** A game could not be saved. Built without a text, the message is empty. */
struct save_game_failed : error
{
	save_game_failed() = default;
	explicit save_game_failed(const std::string& msg) : error("save_game_failed: " + msg) {}
};

/**
 * Leaves the play screen to load the save @a game (a name in the saves
 * folder); the scenario runner catches it and loads it.
 */
struct load_game_exception
{
	load_game_exception(const std::string& game_name, bool show_replay_flag)
		: game(game_name), show_replay(show_replay_flag)
	{
	}
	std::string game;
	bool show_replay;
};

} // namespace game
