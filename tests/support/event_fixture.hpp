#pragma once

// A scenario for the event engine's tests: its [event]s read from KVL text,
// a game state, a recording display and the manager installed over them;
// optionally the filter tests' board with its units, sides and turn status.

#include "base/config.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "support/filter_fixture.hpp"
#include "support/recording_display.hpp"

#include <memory>
#include <string>
#include <utility>

namespace korvane::test {

/** An [event] named @a name whose action appends "|" and @a mark to the variable "log"; @a extra goes inside. */
inline std::string logging_event(const std::string& name, const std::string& mark, const std::string& extra = "")
{
	return "[event]\nname=\"" + name + "\"\n" + extra + "[set_variable]\nname=log\nvalue=\"$log||" + mark
		   + "\"\n[/set_variable]\n[/event]\n";
}

/**
 * Holds aside, for its lifetime, what the event engine keeps for the next
 * manager while none is alive: the handlers and keys that units made outside
 * a scenario add (earlier tests of the program make many), so that a test
 * starts from an empty table. The destructor puts them back.
 */
class held_event_table
{
public:
	held_event_table() { std::swap(held_, game_events::state()); }
	~held_event_table() { std::swap(held_, game_events::state()); }
	held_event_table(const held_event_table&) = delete;
	held_event_table& operator=(const held_event_table&) = delete;

private:
	game_events::engine_state held_;
};

struct event_scenario
{
	/** The scenario @a kvl (its top-level [event]s and keys) without a board. */
	explicit event_scenario(const std::string& kvl, bool with_display = true)
	{
		read_kvl_string(scenario, kvl);
		events = std::make_unique<game_events::manager>(scenario, with_display ? &display : nullptr, nullptr, nullptr,
			nullptr, &own_state, nullptr, nullptr);
		state = &own_state;
	}

	/** The scenario @a kvl on the board of @a board, whose game state it uses. */
	event_scenario(const std::string& kvl, filter_scenario& board)
	{
		read_kvl_string(scenario, kvl);
		events = std::make_unique<game_events::manager>(scenario, &display, board.map.get(), &board.units, &board.teams,
			&board.state, board.status.get(), &core_unit_data().data);
		state = &board.state;
	}

	std::string log() const { return state->get_variable_const("log").str(); }

	/** Fires @a name at the 1-based hexes (x1, y1) and (x2, y2). */
	bool fire_at(const std::string& name, int x1, int y1, int x2 = -999, int y2 = -999,
		const std::string& id1 = std::string(), const config& data = config())
	{
		return game_events::fire(name, game_events::entity_location(x1 - 1, y1 - 1, id1),
			game_events::entity_location(x2 - 1, y2 - 1), data);
	}

	game_state own_state;
	game_state* state = nullptr;
	recording_display display;
	config scenario;
	std::unique_ptr<game_events::manager> events;
};

} // namespace korvane::test
