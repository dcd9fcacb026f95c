// Arbitrary scenario [event]s and menu items, run through a fixed list of
// fired events on the filter tests' board: handlers, filters, conditions,
// staged handlers and commands, re-entrant pumps and the saved form; the
// actions that talk to the player answer through a display that closes,
// escapes or chooses in turn, and a sound player and animator that play
// nothing.

#include "base/log.hpp"
#include "replay/replay.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/sound_hooks.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "scenario/terrain_filter.hpp"
#include "sides/game_error.hpp"
#include "support/filter_fixture.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

// Every action list ends with the music commit: fire an event from there, as
// the actions that kill or capture do in the middle of a handler.
int nested_fires_left = 0;

void nested_fire()
{
	if(game_events::state().pump_depth < 4 && nested_fires_left > 0) {
		--nested_fires_left;
		game_events::fire("die", game_events::entity_location(1, 1, "Tarrow"), game_events::entity_location(5, 3),
			config());
	}
}

/** Answers every message dialog in turn: a choice, Escape, closed, a choice past the end; texts of any size. */
class answering_display : public display_interface
{
public:
	int show_message_dialog(const message_dialog& dialog, std::string& text) override
	{
		static const int results[] = {0, dialog_escaped, 1, dialog_closed, 7};
		const int result = results[asked % std::size(results)];
		text = std::string(asked % 3, 'k') + dialog.initial_text;
		++asked;
		return result;
	}
	rect map_area() const override { return rect{0, 0, 640, 480}; }
	int add_floating_label(const floating_text& /*label*/) override { return ++labels; }

	unsigned asked = 0;
	int labels = 0;
};

std::size_t occurrences(const std::string& text, const std::string& word)
{
	std::size_t n = 0;
	for(std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
		++n;
	}
	return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 4096) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	static korvane::test::filter_scenario* board = [] {
		lg::set_log_timestamps(false);
		return new korvane::test::filter_scenario();
	}();
	filter_budget_scope::limit = 200000;
	// Nested [while]s end at the pump's budget; a smaller one than the game's
	// keeps the runs quick, and inputs with loops are run by fewer events.
	game_events::state().pump_step_budget = 1u << 16;
	const std::size_t loops = occurrences(text, "while");

	config scenario;
	try {
		read_kvl_string(scenario, text);
	} catch(const config::error&) {
		return 0;
	}

	game_state state;
	answering_display display;
	sound_hooks::sound_player sound;
	const sound_hooks::sound_player_scope sound_scope(sound);
	unit_display_hooks animator;
	const unit_display_hooks_scope animator_scope(animator);
	const sound_hooks::commit_music_scope hook(nested_fire);
	recorder.reset();
	{
		game_events::manager events(scenario, &display, board->map.get(), &board->units, &board->teams, &state,
			board->status.get(), &korvane::test::core_unit_data().data);
		config weapons;
		weapons.add_child("first")["weapon"] = "spear";
		weapons.add_child("second")["weapon"] = "sling";
		const game_events::entity_location none(map_location::null_location);
		const game_events::entity_location tarrow(1, 1, "Tarrow");
		const game_events::entity_location morrow(5, 3, "Morrow");
		const game_events::entity_location empty_hex(4, 0);
		const game_events::entity_location someone(1, 1, "Someone");
		const config nothing;
		const struct
		{
			const char* name;
			const game_events::entity_location& loc1;
			const game_events::entity_location& loc2;
			const config& data;
		} fired[] = {{"prestart", none, none, nothing}, {"moveto", tarrow, empty_hex, nothing},
			{"menu item x", empty_hex, none, nothing}, {"attack", tarrow, morrow, weapons},
			{"select", morrow, none, nothing}, {"menu item x", tarrow, none, nothing},
			{"capture", someone, none, nothing}, {"turn 1", none, none, nothing}, {"", none, none, nothing}};
		nested_fires_left = 64;
		try {
			for(std::size_t i = 0; i < (loops > 0 ? 3 : std::size(fired)); ++i) {
				game_events::fire(fired[i].name, fired[i].loc1, fired[i].loc2, fired[i].data);
			}
		} catch(const end_level_exception&) {
		} catch(const game::error&) {
			// [unit] of an unknown type or a side outside the sides: the unit code's error leaves the handler.
		} catch(const replay::error&) {
			// A [message] choice that is out of range.
		}
		config saved;
		game_events::write_events(saved);
	}
	recorder.reset();
	lg::kvl_warning_stream().str("");
	lg::kvl_warning_stream().clear();
	return 0;
}
