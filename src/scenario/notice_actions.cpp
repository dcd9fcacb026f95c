/*
 * Turns scenario settings into text for the player or the log: a label over the map, warnings and
 * debug lines, and the objectives handed to the teams. The handlers do not call each other. The
 * one thing kept here between calls is the handle of the last label, which the next print needs in
 * order to take the old label away.
 */
#include "scenario/notice_actions.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/tstring.hpp"
#include "rules/display_interface.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace game_events {

namespace {

// The text the last [print] showed: one for the whole process, only ever replaced.
int print_label_handle = 0;

} // namespace

// An empty text removes the previous label and adds none. Without a screen nothing happens and the
// handle stays as it is.
void handle_print(const variable_config& cfg)
{
	display_interface* screen = state().screen;
	const std::string text = cfg["text"].str();
	const int size = leading_int(cfg["size"].str(), 12);
	const int lifetime = leading_int(cfg["duration"].str(), 50);
	// Keeps the low eight bits, so that no component spills into its neighbour: 300 becomes 44 and
	// -1 becomes 255.
	const auto byte = [&cfg](const char* key) {
		return static_cast<std::uint32_t>(leading_int(cfg[key].str(), 0)) & 0xffu;
	};
	// Red 255, green 128 and blue 0 give 0xffff8000; the top byte is fixed at ff.
	const std::uint32_t colour = 0xff000000u | byte("red") << 16 | byte("green") << 8 | byte("blue");
	if(screen == nullptr) {
		return;
	}
	// Zero stands for no label added so far.
	if(print_label_handle != 0) {
		screen->remove_floating_label(print_label_handle);
	}
	if(!text.empty()) {
		display_interface::floating_text label;
		const display_interface::rect area = screen->map_area();
		label.text = text;
		label.font_size = size;
		label.colour = colour;
		label.x = area.w / 2;
		label.y = area.h / 2;
		label.lifetime = lifetime;
		label.clip = area;
		print_label_handle = screen->add_floating_label(label);
	}
}

void handle_deprecated_message(const variable_config& cfg)
{
	lg::kvl_warning_stream() << cfg["message"].str() << "\n";
}

// An empty or unknown logger name ends up at the info level.
void handle_debug_message(const variable_config& cfg)
{
	const std::string logger = cfg["logger"].str();
	const std::string message = cfg["message"].str();
	if(logger == "err" || logger == "error") {
		ERR_LOG(lg::log_domain_notifs) << message << "\n";
	} else if(logger == "warn" || logger == "wrn" || logger == "warning") {
		WRN_LOG(lg::log_domain_notifs) << message << "\n";
	} else {
		INF_LOG(lg::log_domain_notifs) << message << "\n";
	}
}

void handle_objectives(const variable_config& cfg)
{
	const char* victory_prefix = "@";
	const char* defeat_prefix = "#";
	const translatable_string summary = cfg["summary"];
	const translatable_string note = cfg["note"];
	const std::string side_text = cfg["side"].str();
	const bool silent = utils::parse_bool(cfg["silent"].str(), false);
	std::vector<team>& teams = require(state().teams, "teams != NULL");

	const unsigned side = lexical_cast_default<unsigned>(side_text, 0u);
	// The subtraction is reached only for a side other than 0, so it cannot wrap. With three
	// sides, 3 passes as index 2 and 4 is refused. An empty or unreadable side became 0 above,
	// which stands for all sides.
	if(side != 0 && side - 1 >= teams.size()) {
		ERR_LOG(lg::log_domain_engine) << "Invalid side: " << side_text << " in objectives event\n";
		return;
	}

	translatable_string victory_heading = cfg["victory_string"];
	if(victory_heading.empty()) {
		victory_heading = translatable_string("Victory:", "korvane");
	}
	translatable_string defeat_heading = cfg["defeat_string"];
	if(defeat_heading.empty()) {
		defeat_heading = translatable_string("Defeat:", "korvane");
	}

	translatable_string victory_lines;
	translatable_string defeat_lines;
	for(const variable_config& objective : cfg.get_children("objective")) {
		const translatable_string description = objective["description"];
		const std::string condition = objective["condition"].str();
		INF_LOG(lg::log_domain_engine) << condition << " objective: " << description << "\n";
		if(condition == "win") {
			victory_lines += "\n";
			victory_lines += victory_prefix;
			victory_lines += description;
		} else if(condition == "lose") {
			defeat_lines += "\n";
			defeat_lines += defeat_prefix;
			defeat_lines += description;
		} else {
			// Only this objective is left out; the others still go into the text.
			ERR_LOG(lg::log_domain_engine) << "unknown condition '" << condition << "', ignoring\n";
		}
	}

	translatable_string text;
	if(!summary.empty()) {
		text += "*";
		text += summary;
		text += "\n";
	}
	// The heading appears only if there are lines below it. Each line brings its own leading
	// newline, so a single win objective "Hold" with the default heading gives "*Victory:", an
	// empty line and "@Hold".
	if(!victory_lines.empty()) {
		text += "*";
		text += victory_heading;
		text += "\n";
		text += victory_lines;
		text += "\n";
	}
	if(!defeat_lines.empty()) {
		text += "*";
		text += defeat_heading;
		text += "\n";
		text += defeat_lines;
		text += "\n";
	}
	if(!note.empty()) {
		text += note;
		text += "\n";
	}

	if(side == 0) {
		for(team& t : teams) {
			t.set_objectives(text, silent);
		}
	} else {
		teams[side - 1].set_objectives(text, silent);
	}
}

} // namespace game_events
