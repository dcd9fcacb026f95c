#pragma once

// A display for engine tests that draws nothing and remembers what it was asked.

#include "rules/display_interface.hpp"

#include <ctime>
#include <string>
#include <vector>

namespace korvane::test {

class recording_display : public display_interface
{
public:
	struct chat_line
	{
		std::time_t time;
		std::string speaker;
		int side;
		std::string message;
		chat_message_type type;
		bool bell;
	};

	void add_chat_message(std::time_t time, const std::string& speaker, int side, const std::string& message,
		chat_message_type type, bool bell) override
	{
		chat.push_back({time, speaker, side, message, type, bell});
	}

	std::vector<chat_line> chat;
};

} // namespace korvane::test
