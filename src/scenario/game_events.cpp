#include "scenario/game_events.hpp"

namespace game_events {

namespace {
engine* installed = nullptr;
} // namespace

engine::~engine() = default;

engine_scope::engine_scope(engine& e) : previous_(installed)
{
	installed = &e;
}

engine_scope::~engine_scope()
{
	installed = previous_;
}

void raise(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data)
{
	if(installed != nullptr) {
		installed->raise(event, loc1, loc2, data);
	}
}

bool pump()
{
	return installed != nullptr && installed->pump();
}

bool fire(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data)
{
	raise(event, loc1, loc2, data);
	return pump();
}

void add_events(const std::vector<config*>& events, const std::string& id)
{
	if(installed != nullptr) {
		installed->add_events(events, id);
	}
}

game_state* get_state_of_game()
{
	return installed != nullptr ? installed->state_of_game() : nullptr;
}

} // namespace game_events
