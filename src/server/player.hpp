#pragma once

// The server's record of one logged-in user: the name, the user's [user]
// element in the lobby list and the chat flood counters.

#include "base/log.hpp"
#include <cstdint>
#include <ctime>
#include <string>

namespace simple_kvl {
class node;
}

/** What the flood check says about one chat message. */
enum class flood_verdict
{
	allowed,     ///< relay it
	refused,     ///< the message that reached the limit: drop it and warn the sender once
	refused_quiet ///< further messages within the same window: drop them without a word
};

class player
{
public:
	/** Writes name= on @a user_node and marks the user available in the lobby. */
	player(const std::string& name, simple_kvl::node& user_node, int max_messages, int messages_time_period);

	/**
	 * Counts one chat message at @a now (seconds). The first message opens a
	 * window of messages_time_period seconds; within it the message that brings
	 * the count to max_messages is refused with a warning and every later one
	 * quietly, until the window is over: the next message after it opens a new
	 * window. A max_messages of 0 or less refuses nothing.
	 */
	flood_verdict check_flood(std::time_t now);
	flood_verdict check_flood() { return check_flood(lg::wall_time()); }

	/** Whether the message is to be dropped (see check_flood). */
	bool is_message_flooding(std::time_t now) { return check_flood(now) != flood_verdict::allowed; }
	bool is_message_flooding() { return is_message_flooding(lg::wall_time()); }

	/** available= "yes" for game 0, else "no"; game_id= and location= as given. */
	void mark_available(int game_id = 0, const std::string& location = "");

	const std::string& name() const { return name_; }
	simple_kvl::node& user_node() const { return *user_node_; }

	/**
	 * Whether the user's game, asked to hand over a side, sends what it did
	 * with it first and then gives it away itself (said at login).
	 */
	bool hands_over_sides() const { return hands_over_sides_; }
	void set_hands_over_sides(bool yes) { hands_over_sides_ = yes; }

private:
	std::string name_;
	simple_kvl::node* user_node_;
	std::time_t flood_start_;
	int32_t flood_count_;
	int32_t max_messages_;
	int32_t messages_time_period_;
	bool hands_over_sides_ = false;
};
