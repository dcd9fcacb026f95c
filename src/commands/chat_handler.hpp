#pragma once

// The chat line shared by the play screen and the lobby screens: a typed line
// is either chat, handed to the screen's send_chat_message, or a "/" command
// (private message, friends and ignores lists, emote, log levels, help and the
// server's moderation and query commands). How a line is shown and how chat
// leaves are the screen's; private messages and server commands go straight
// to every open connection through sides::send_data. Main thread only.

#include "rules/display_interface.hpp"

#include <ctime>
#include <string>

namespace events {

class chat_handler
{
public:
	using message_type = display_interface::chat_message_type;

	chat_handler() = default;
	chat_handler(const chat_handler&) = delete;
	chat_handler& operator=(const chat_handler&) = delete;
	virtual ~chat_handler() = default;

	/** Shows one chat line; @a side is 1-based, 0 for none. */
	virtual void add_chat_message(const std::time_t& time, const std::string& speaker, int side,
		const std::string& message, message_type type) = 0;
	/** Sends a chat message the player typed (an emote as "/me ..."). */
	virtual void send_chat_message(const std::string& message, bool allies_only) = 0;

	/** Reads one typed line; @a allies_only is the "allies only" check button's state. */
	void do_speak(const std::string& message, bool allies_only = false);
	/** Sends the server document of "query", "ban", "kick", "mute", "muteall" or "ping"; nothing for another word. */
	static void send_command(const std::string& cmd, const std::string& args);
	/** "level domain": sets the domain's log severity and answers the switch, or why it could not. */
	void do_log(const std::string& args);

private:
	/** A private answer of the handler itself (side 0). */
	void answer(const std::string& speaker, const std::string& text);
	void do_help(const std::string& command, const std::string& subcommand);
	void do_list(const std::string& subcommand, const std::string& nick);
};

} // namespace events
