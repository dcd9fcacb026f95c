/*
 * Carries out a scenario message: it finds the speaker, scrolls to it, gathers the options that
 * apply, obtains an answer and acts on it. An answer comes from one of three sources, tried in
 * order: the replay stream, an automatic reply for a computer side, or the dialog on screen. The
 * last two hand the recorder what a replay later reads back, the choice first and the text second.
 * Only then are the chosen option's commands run and the entered text stored, by the same code for
 * all three sources.
 */
#include "scenario/message_action.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/display_interface.hpp"
#include "rules/sound_hooks.hpp"
#include "scenario/action_interpreter.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace game_events {

namespace {

/** Whether the dialog is meant for this machine: "side_for" is empty or names a side a local human plays. */
bool shown_here(const variable_config& cfg)
{
	const std::string side_for = cfg["side_for"].str();
	if(side_for.empty()) {
		return true;
	}
	const std::vector<team>* teams = state().teams;
	// One matching side is enough. An item that is no number becomes 0 and is passed over, since
	// sides count from 1. Without teams, a list that is not empty matches nobody.
	for(const std::string& item : utils::split(side_for)) {
		const unsigned n = lexical_cast_default<unsigned>(item, 0u);
		if(teams != nullptr && n >= 1 && n <= teams->size() && (*teams)[n - 1].is_human()) {
			return true;
		}
	}
	DBG_LOG(lg::log_domain_engine) << "player isn't controlling side which should get message\n";
	return false;
}

/**
 * Whether the side in turn ("side_number") is a computer player of this
 * machine: its questions are answered here without asking the player at the
 * screen, and recorded so that every peer replays the same answer.
 */
bool computer_answers(const game_state& gs)
{
	const std::vector<team>* teams = state().teams;
	// A missing or unreadable side_number becomes -1, which fails the range test below, so the
	// answer is false.
	const int side = lexical_cast_default<int>(gs.get_variable_const("side_number").base_str(), -1);
	return teams != nullptr && side >= 1 && static_cast<std::size_t>(side) <= teams->size()
		   && (*teams)[static_cast<std::size_t>(side) - 1].is_ai();
}

/** The speaker's hex; the end of @a units when none is found. */
unit_map::iterator find_speaker(unit_map& units, const queued_event& ev, const std::string& speaker,
	const variable_config& cfg)
{
	if(speaker == "unit") {
		return units.find(ev.loc1);
	}
	if(speaker == "second_unit") {
		return units.find(ev.loc2);
	}
	// For any other speaker text, an empty one included, the message's own settings serve as the
	// unit filter and the first match in map order speaks. The caller deals with the narrator
	// before it gets here.
	for(auto u = units.begin(); u != units.end(); ++u) {
		if(u->second.matches_filter(cfg, u->first)) {
			return u;
		}
	}
	return units.end();
}

/** A recorded choice: the C library's atol, but saturated instead of undefined on overflow. */
long choice_value(const std::string& text)
{
	// Parsing stops at the first character that is no digit, so "2x" gives 2 and "x" gives 0.
	// Where long has 64 bits, 3000000000 is cut to 2147483647 on the next line, and the range
	// check in handle_message then refuses it.
	const long v = std::strtol(text.c_str(), nullptr, 10);
	return std::max<long>(INT_MIN, std::min<long>(INT_MAX, v));
}

} // namespace

bool handle_message(event_handler& handler, const queued_event& ev, const variable_config& cfg, bool& skip_messages)
{
	engine_state& st = state();
	const std::vector<variable_config> options = cfg.get_children("option");
	const std::vector<variable_config> text_inputs = cfg.get_children("text_input");
	// Two or more text_input children count as none: no entry is offered, no variable is set, and
	// a warning is logged further down.
	const bool has_text_input = text_inputs.size() == 1;
	const bool has_input = has_text_input || !options.empty();
	// Skipping returns before the speaker search, the sound and the scrolling. A message with
	// options or a text entry goes on, because its answer is still needed.
	if(skip_messages && !has_input) {
		return true;
	}

	const bool show = shown_here(cfg);

	unit_map& units = require(st.units, "units != NULL");
	const std::string speaker_kind = cfg["speaker"].str();
	const bool narrator = speaker_kind == "narrator";
	const unit_map::iterator speaker = narrator ? units.end() : find_speaker(units, ev, speaker_kind, cfg);
	// Without a speaker the options are not looked at either, so none of their commands run, and
	// the result is still true.
	if(speaker == units.end() && !narrator) {
		WRN_LOG(lg::log_domain_engine) << "cannot show message\n";
		return true;
	}
	if(speaker != units.end()) {
		INF_LOG(lg::log_domain_engine) << "set speaker to '" << speaker->second.user_description() << "'\n";
	} else {
		INF_LOG(lg::log_domain_engine) << "no speaker\n";
	}

	const std::string sound = cfg["sound"].str();
	if(!sound.empty()) {
		sound_hooks::current_player().play_sound(sound, 0);
	}

	std::string image = cfg["image"].str();
	std::string caption = cfg["caption"].str();
	display_interface* screen = st.screen;
	if(speaker == units.end()) {
		if(screen != nullptr) {
			screen->highlight_hex(map_location::null_location);
		}
	} else {
		const map_location& loc = speaker->first;
		const unit& u = speaker->second;
		INF_LOG(lg::log_domain_display) << "scrolling to speaker..\n";
		if(screen != nullptr) {
			screen->highlight_hex(loc);
			// The hex above too, so that the speaker is not hidden under the dialog's top edge.
			screen->scroll_to_tile(map_location(loc.x, std::max(0, loc.y - 1)), true, true);
			screen->highlight_hex(loc);
		}
		if(image.empty()) {
			image = u.profile();
			// The unit's image mods are added only when its profile is the plain image from its
			// own config; a different profile is used as it is.
			if(image == u.get_cfg()["image"].str()) {
				image += u.image_mods();
			}
		}
		// The caption falls back in two steps: the unit's own description first, then the name of
		// its type in the player's language.
		if(caption.empty()) {
			caption = u.user_description();
			if(caption.empty()) {
				caption = u.language_name().str();
			}
		}
		INF_LOG(lg::log_domain_display) << "done scrolling to speaker...\n";
	}
	if(screen != nullptr) {
		screen->draw(false, false);
	}

	std::vector<std::string> option_texts;
	std::vector<std::vector<variable_config>> option_commands;
	// The two lists must grow together, because a choice is an index into them and not into
	// options. If the second of three options fails its show_if, choice 1 runs the third one's
	// commands. A replay therefore needs the same show_if results as the recorded game.
	for(const variable_config& option : options) {
		if(option.has_child("show_if") && !conditional_passed(st.units, option.child("show_if"), true)) {
			continue;
		}
		option_texts.push_back(option["message"].str());
		option_commands.push_back(option.get_children("command"));
	}
	const bool has_options = !option_texts.empty();

	if(text_inputs.size() > 1) {
		lg::kvl_warning_stream() << "too many text_input tags, only one accepted\n";
	}

	long option_chosen = -1;
	std::string text_input_result;
	// Both stay true but where a replay lacked the answer and its error is ignored.
	bool have_choice = true;
	bool have_input = true;
	DBG_LOG(lg::log_domain_display) << "showing dialog...\n";

	replay& source = get_replay_source();
	// A plain message takes nothing from the stream, so during a replay it passes on to the dialog
	// branch, which shows it unless the replay is skipping.
	if(!source.at_end() && (has_options || has_text_input)) {
		game_state& gs = require(st.state_of_game, "state_of_game != NULL");
		const gamemap& map = require(st.game_map, "game_map != NULL");
		const game_data& data = require(st.game_data_ptr, "game_data_ptr != NULL");
		std::vector<team>& teams = require(st.teams, "teams != NULL");
		const gamestatus& status = require(st.status_ptr, "status_ptr != NULL");
		const int side = lexical_cast_default<int>(gs.get_variable_const("side_number").base_str(), -1);
		// Runs replay_interpreter with the wanted tag, then takes the next command and looks for
		// that tag in it. If throw_error returns, the result is null and the code below clears
		// have_choice or have_input.
		auto take = [&](const char* tag, const char* missing) -> const config* {
			replay_interpreter(screen, map, data, units, teams, side, status, gs, tag);
			const config* command = source.next_command();
			const config* answer = command != nullptr ? command->child(tag) : nullptr;
			if(answer == nullptr) {
				replay::throw_error(missing);
			}
			return answer;
		};
		// The choice has to be taken before the text, as that is the order in which the other two
		// branches record them.
		if(has_options) {
			const config* choice = take("choose", "choice expected but none found\n");
			have_choice = choice != nullptr;
			if(have_choice) {
				option_chosen = choice_value((*choice)["value"].str());
			}
		}
		if(has_text_input) {
			const config* input = take("input", "input expected but none found\n");
			have_input = input != nullptr;
			if(have_input) {
				text_input_result = (*input)["text"].str();
			}
		}
	} else if((has_options || has_text_input) && computer_answers(require(st.state_of_game, "state_of_game != NULL"))) {
		// The computer takes the first option and the offered text.
		if(has_options) {
			option_chosen = 0;
			recorder.add_choice(0);
		}
		if(has_text_input) {
			text_input_result = text_inputs.front()["text"].str();
			recorder.add_text_input(text_input_result);
		}
	} else if(show && !source.is_skipping() && screen != nullptr) {
		try {
			display_interface::message_dialog dialog;
			const int duration = leading_int(cfg["duration"].str(), 10);
			// The default duration of 10 gives 300. The cap of 1048576 holds the product to
			// 31457280, which fits an unsigned, and a duration of zero or less gives 0.
			dialog.click_guard_ms = duration > 0 ? 30u * static_cast<unsigned>(std::min(duration, 1 << 20)) : 0u;
			dialog.caption = caption;
			dialog.message = cfg["message"].str();
			dialog.image = image;
			dialog.options = option_texts;
			if(has_text_input) {
				const variable_config& input = text_inputs.front();
				dialog.has_text_input = true;
				dialog.text_label = input["label"].str();
				dialog.initial_text = input["text"].str();
				const int max_length = leading_int(input["max_length"].str(), 256);
				// A limit outside 1 to 1024 is replaced by 256, not moved to the nearer end: 5000
				// gives 256, not 1024.
				if(max_length < 1 || max_length > 1024) {
					lg::kvl_warning_stream() << "invalid maximum size for input " << max_length << "\n";
					dialog.max_length = 256;
				} else {
					dialog.max_length = max_length;
				}
			}
			std::string typed;
			option_chosen = screen->show_message_dialog(dialog, typed);
			if(has_text_input) {
				text_input_result = typed;
			}
			INF_LOG(lg::log_domain_display) << "showed dialog...\n";
			// Tested before the menu code below, which may overwrite the returned value with 0.
			if(option_chosen == display_interface::dialog_escaped) {
				skip_messages = true;
			}
			if(has_options) {
				// A menu opens with its first row chosen; a dialog that could
				// not be shown (no display, updates locked) leaves it at that,
				// so the stream records a choice every peer can replay.
				if(option_chosen < 0 || option_chosen >= static_cast<long>(option_texts.size())) {
					option_chosen = 0;
				}
				recorder.add_choice(static_cast<int>(option_chosen));
			}
			if(has_text_input) {
				recorder.add_text_input(text_input_result);
			}
		} catch(const utils::invalid_utf8_exception&) {
			// Text that cannot be shown: the dialog is dropped, the answer is what is known so far.
		}
	}

	bool result = true;
	if(has_options && have_choice) {
		const long k = static_cast<long>(option_texts.size());
		// A replayed number arrives here without an earlier range check. With two options, 0 and 1
		// pass and 2 is an error; if throw_error returns, no commands run.
		if(option_chosen < 0 || option_chosen >= k) {
			replay::throw_error("invalid choice (" + std::to_string(option_chosen) + ") was specified, choice 0 to "
								+ std::to_string(k - 1) + " was expected.\n");
		} else {
			for(const variable_config& command : option_commands[static_cast<std::size_t>(option_chosen)]) {
				// A false result is remembered but does not end the loop, so the remaining
				// commands still run.
				if(!handle_event_command(handler, ev, command)) {
					result = false;
				}
			}
		}
	}
	if(has_text_input && have_input) {
		// The text is stored after the option's commands have run, so they still see the
		// variable's former value.
		std::string variable = text_inputs.front()["variable"].str();
		if(variable.empty()) {
			variable = "input";
		}
		require(st.state_of_game, "state_of_game != NULL").set_variable(variable, text_input_result);
	}
	return result;
}

} // namespace game_events
