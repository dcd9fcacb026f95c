#pragma once

// A display for engine tests that draws nothing and remembers what it was asked.

#include "base/config.hpp"
#include "rules/display_interface.hpp"
#include "serialization/unicode.hpp"

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <utility>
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
	void scroll_to_tile(const map_location& loc, bool only_if_off_screen, bool check_fogged) override
	{
		scrolled.push_back(loc);
		scroll_calls.push_back(std::to_string(loc.x + 1) + "," + std::to_string(loc.y + 1)
							   + (only_if_off_screen ? " if-off" : " always") + (check_fogged ? " fog" : ""));
	}
	void show_event_dialog(const std::string& caption, const std::string& message, const std::string& image,
		unsigned click_guard_ms) override
	{
		dialogs.push_back(caption + "|" + message + "|" + image + "|" + std::to_string(click_guard_ms));
	}

	/** One scripted answer of a message dialog. */
	struct dialog_answer
	{
		/** dialog_closed, dialog_escaped or an index. */
		int result = dialog_closed;
		/** What the text box holds when it closes. */
		std::string text;
		/** Throw utils::invalid_utf8_exception instead of answering. */
		bool bad_utf8 = false;
	};

	/** Keeps the dialog and answers it from the front of answers; dialog_closed once they run out. */
	int show_message_dialog(const message_dialog& dialog, std::string& text) override;

	rect map_area() const override { return area; }
	void highlight_hex(const map_location& loc) override { highlighted.push_back(loc); }
	int add_floating_label(const floating_text& label) override
	{
		floating_labels.push_back(label);
		live_labels.push_back(++last_label_handle);
		return last_label_handle;
	}
	void remove_floating_label(int handle) override
	{
		removed_labels.push_back(handle);
		for(auto it = live_labels.begin(); it != live_labels.end(); ++it) {
			if(*it == handle) {
				live_labels.erase(it);
				break;
			}
		}
	}
	void adjust_colours(int red, int green, int blue) override
	{
		colour_adjustments.push_back(std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
	}
	void delay(unsigned ms) override
	{
		delays.push_back(ms);
		if(!no_delay) {
			slept_ms += ms;
		}
	}
	void scroll(int x, int y) override { scrolls.emplace_back(x, y); }
	void add_overlay(const map_location& loc, const std::string& image, const std::string& halo) override
	{
		config& item = overlays.add_child("item");
		item["x"] = std::to_string(loc.x + 1);
		item["y"] = std::to_string(loc.y + 1);
		item["image"] = image;
		item["halo"] = halo;
	}
	void remove_overlay(const map_location& loc) override
	{
		removed_overlays.push_back(loc);
		config kept;
		for(const config* item : overlays.get_children("item")) {
			if((*item)["x"].str() != std::to_string(loc.x + 1) || (*item)["y"].str() != std::to_string(loc.y + 1)) {
				kept.add_child("item", *item);
			}
		}
		overlays = kept;
	}
	void set_label(const map_location& loc, const std::string& text, const std::string& team_name,
		const std::string& colour) override
	{
		labels.push_back(
			text + "@" + std::to_string(loc.x + 1) + "," + std::to_string(loc.y + 1) + ":" + team_name + ":" + colour);
	}
	void pump_events() override { ++event_pumps; }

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
	/** The [item]s write_overlays gives; add_overlay appends, remove_overlay takes a hex's away. */
	config overlays;

	/** Every message dialog asked for, in order. */
	std::vector<message_dialog> message_dialogs;
	/** The script the message dialogs are answered from, front first. */
	std::deque<dialog_answer> answers;
	rect area{10, 20, 800, 600};
	std::vector<map_location> highlighted;
	std::vector<floating_text> floating_labels;
	/** The handles of the labels added and not removed. */
	std::vector<int> live_labels;
	std::vector<int> removed_labels;
	int last_label_handle = 0;
	/** "red,green,blue". */
	std::vector<std::string> colour_adjustments;
	std::vector<unsigned> delays;
	/** The no-delay switch: delays are asked for but not waited. */
	bool no_delay = false;
	unsigned slept_ms = 0;
	std::vector<std::pair<int, int>> scrolls;
	/** (hex, only if off screen, check fogged) of every scroll_to_tile. */
	std::vector<std::string> scroll_calls;
	std::vector<map_location> removed_overlays;
	/** "text@x,y:team_name:colour", 1-based. */
	std::vector<std::string> labels;
	int event_pumps = 0;
};

inline int recording_display::show_message_dialog(const message_dialog& dialog, std::string& text)
{
	message_dialogs.push_back(dialog);
	if(answers.empty()) {
		return dialog_closed;
	}
	const dialog_answer answer = answers.front();
	answers.pop_front();
	if(answer.bad_utf8) {
		throw utils::invalid_utf8_exception();
	}
	text = answer.text;
	return answer.result;
}

} // namespace korvane::test
