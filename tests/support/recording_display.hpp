#pragma once

// A display for engine tests that draws nothing and remembers what it was asked.

#include "base/config.hpp"
#include "rules/display_interface.hpp"

#include <cstdint>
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

	void set_diagnostic(const std::string& msg) override { diagnostics.push_back(msg); }

	struct announcement
	{
		std::string text;
		std::uint32_t rgb;
	};

	void draw(bool /*update*/, bool /*force*/) override { ++draws; }
	void invalidate(const map_location& loc) override { invalidated.push_back(loc); }
	void invalidate_all() override { ++full_invalidations; }
	void rebuild_minimap() override { ++minimap_recalculations; }
	void rebuild_all() override { ++terrain_rebuilds; }
	int viewing_side() const override { return viewing; }
	void recalculate_labels_shroud() override { ++label_recalculations; }
	void announce(const std::string& text, std::uint32_t rgb) override { announced.push_back({text, rgb}); }
	void refresh_unit_reports() override { ++unit_report_refreshes; }
	void refresh_status_reports() override { ++status_report_refreshes; }
	std::string continue_key_name() const override { return continue_key; }
	void write_overlays(config& cfg) const override
	{
		for(const config* item : overlays.get_children("item")) {
			cfg.add_child("item", *item);
		}
	}

	void float_label(const map_location& loc, const std::string& text, int red, int green, int blue) override
	{
		floated.push_back(text + "@" + std::to_string(loc.x + 1) + "," + std::to_string(loc.y + 1) + ":"
						  + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
	}
	void select_hex(const map_location& loc) override { selected.push_back(loc); }
	void scroll_to_tile(const map_location& loc, bool /*only_if_off_screen*/, bool /*check_fogged*/) override
	{
		scrolled.push_back(loc);
	}
	void show_event_dialog(const std::string& caption, const std::string& message, const std::string& image,
		unsigned click_guard_ms) override
	{
		dialogs.push_back(caption + "|" + message + "|" + image + "|" + std::to_string(click_guard_ms));
	}

	std::vector<chat_line> chat;
	std::vector<std::string> diagnostics;
	std::vector<announcement> announced;
	/** "text@x,y:r,g,b", 1-based. */
	std::vector<std::string> floated;
	std::vector<map_location> selected;
	std::vector<map_location> scrolled;
	/** "caption|message|image|guard". */
	std::vector<std::string> dialogs;
	std::vector<map_location> invalidated;
	int draws = 0;
	int full_invalidations = 0;
	int minimap_recalculations = 0;
	int terrain_rebuilds = 0;
	int label_recalculations = 0;
	int unit_report_refreshes = 0;
	int status_report_refreshes = 0;
	/** The 0-based side shown. */
	int viewing = 0;
	/** The key bound to "continue"; empty: none. */
	std::string continue_key;
	/** The [item]s write_overlays gives. */
	config overlays;
};

} // namespace korvane::test
