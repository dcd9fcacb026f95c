#pragma once

// What the host set-up screen's tests share: the fixture's game data and
// scenarios over a dummy-driver display, and an event engine that only records
// the era events a screen adds.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "multiplayer/multiplayer_connect.hpp"
#include "preferences/general.hpp"
#include "scenario/game_events.hpp"
#include "support/color_registry.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

struct recording_engine : game_events::engine
{
	std::vector<std::pair<std::string, std::size_t>> added;
	void raise(const std::string&, const game_events::entity_location&, const game_events::entity_location&,
		const config&) override
	{
	}
	bool pump() override { return false; }
	game_state* state_of_game() const override { return nullptr; }
	void add_events(const std::vector<config*>& events, const std::string& id) override
	{
		added.emplace_back(id, events.size());
	}
};

/** The host's screen, once made, is `screen`; the login is "host". Sends are the test's to record. */
class host_screen_fixture : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		disp = std::make_unique<terrain_display>(video, map);
		preferences::set("login", "host");
		game_config::add_color_info(game_cfg);
	}
	void TearDown() override
	{
		screen.reset();
		disp.reset();
		display_screen::TearDown();
	}

	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	std::unique_ptr<terrain_display> disp;
	color_registry_scope colours;
	config game_cfg = parse(slurp(KORVANE_FIXTURES_DIR "/mp_host/game.cfg"));
	config scenarios = parse(slurp(KORVANE_FIXTURES_DIR "/mp_host/scenarios.cfg"));
	unit_data data{game_cfg};
	mp::lobby_chat chat;
	config gamelist;
	std::unique_ptr<mp::connect> screen;
};

} // namespace korvane::test
