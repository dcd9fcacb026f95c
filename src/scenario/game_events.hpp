#pragma once

// Raising and firing scenario events, for the code that announces what happens
// in play (village captures, moves, fights...).
//
// The event engine itself (handlers, filters, the queue and the action
// interpreter) is not built yet: these calls go to the engine a scope has
// installed, and with none installed events are dropped, pumping does nothing
// and returns false, and there is no game state.

#include "map/location.hpp"

#include <string>
#include <vector>

class config;
class game_state;

namespace game_events {

/** The location of an event: a hex and the id ("description") of the unit meant there, empty for none. */
struct entity_location : map_location
{
	entity_location(int x_, int y_, const std::string& id_ = std::string()) : map_location(x_, y_), id(id_) {}
	explicit entity_location(const map_location& loc, const std::string& id_ = std::string())
		: map_location(loc), id(id_)
	{
	}

	std::string id;
};

/** What the calls below reach: the event engine of the running scenario. */
class engine
{
public:
	virtual ~engine();
	/** Queues a copy of the event. */
	virtual void raise(const std::string& event, const entity_location& loc1, const entity_location& loc2,
		const config& data) = 0;
	/** Runs the queued events; true when a handler that ran reported true. */
	virtual bool pump() = 0;
	/** The game state the events work on, or null. */
	virtual game_state* state_of_game() const = 0;
	/**
	 * Adds a copy of each [event] node as a handler, unless events were already
	 * added under @a id in this scenario. Handlers are not built yet: by default nothing.
	 */
	virtual void add_events(const std::vector<config*>& events, const std::string& id)
	{
		(void)events;
		(void)id;
	}
};

/** Installs an engine for its lifetime and puts the previous one (or none) back. */
class engine_scope
{
public:
	explicit engine_scope(engine& e);
	~engine_scope();
	engine_scope(const engine_scope&) = delete;
	engine_scope& operator=(const engine_scope&) = delete;

private:
	engine* previous_;
};

/** Queues an event; dropped when no engine is installed. */
void raise(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data);
/** Runs the queued events; false when no engine is installed. */
bool pump();
/** raise, then pump at once; returns what the pump returned. */
bool fire(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data);
/** Registers a unit type's [event] nodes once per type id; dropped when no engine is installed. */
void add_events(const std::vector<config*>& events, const std::string& id);
/** The game state the events work on, for resolving variables in scenario data; null without an engine. */
game_state* get_state_of_game();

} // namespace game_events
