#pragma once

#include "base/config.hpp"
#include "scenario/game_events.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/**
 * An event engine that records what is raised and installs itself for its
 * lifetime. Pumping runs on_pump (when set) for each queued event, in order,
 * and returns pump_result; the queue is emptied.
 */
class recording_events : public game_events::engine
{
public:
	struct event
	{
		std::string name;
		game_events::entity_location loc1;
		game_events::entity_location loc2;
		config data;
	};

	recording_events() = default;
	explicit recording_events(game_state* state) : state_(state) {}
	recording_events(const recording_events&) = delete;
	recording_events& operator=(const recording_events&) = delete;

	void raise(const std::string& name, const game_events::entity_location& loc1,
		const game_events::entity_location& loc2, const config& data) override
	{
		raised.push_back(event{name, loc1, loc2, data});
		queue_.push_back(raised.back());
	}

	bool pump() override
	{
		++pumps;
		std::vector<event> now;
		now.swap(queue_);
		for(const event& e : now) {
			if(on_pump) {
				on_pump(e);
			}
		}
		return pump_result;
	}

	game_state* state_of_game() const override { return state_; }

	/** Records the id and how many [event] nodes came with it, once per id as the engine would add them. */
	void add_events(const std::vector<config*>& events, const std::string& id) override
	{
		added_events.emplace_back(id, events.size());
	}

	std::vector<event> raised;
	std::vector<std::pair<std::string, std::size_t>> added_events;
	int pumps = 0;
	bool pump_result = false;
	std::function<void(const event&)> on_pump;

private:
	game_state* state_ = nullptr;
	std::vector<event> queue_;
	game_events::engine_scope scope_{*this};
};

} // namespace korvane::test
