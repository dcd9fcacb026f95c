#pragma once

// A display for engine tests that draws nothing and remembers what it was asked.

#include "base/config.hpp"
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

	void rebuild_minimap() override { ++minimap_recalculations; }
	void invalidate_all() override { ++full_invalidations; }
	void rebuild_all() override { ++terrain_rebuilds; }
	void write_overlays(config& cfg) const override
	{
		for(const config* item : overlays.get_children("item")) {
			cfg.add_child("item", *item);
		}
	}

	std::vector<chat_line> chat;
	int minimap_recalculations = 0;
	int full_invalidations = 0;
	int terrain_rebuilds = 0;
	/** The [item]s write_overlays gives. */
	config overlays;
};

} // namespace korvane::test
