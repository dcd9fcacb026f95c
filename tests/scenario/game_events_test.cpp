#include "scenario/game_events.hpp"

#include "base/config.hpp"
#include "sides/game_state.hpp"
#include "support/recording_events.hpp"

#include <gtest/gtest.h>

namespace {

using game_events::entity_location;

TEST(game_events, without_an_engine_events_are_dropped)
{
	const entity_location here(2, 3, "Rhenna");
	game_events::raise("moveto", here, here, config());
	EXPECT_FALSE(game_events::pump());
	EXPECT_FALSE(game_events::fire("capture", here, here, config()));
	EXPECT_EQ(game_events::get_state_of_game(), nullptr);
}

TEST(game_events, fire_raises_then_pumps_the_installed_engine)
{
	game_state state;
	korvane::test::recording_events events(&state);
	EXPECT_EQ(game_events::get_state_of_game(), &state);

	config data;
	data["weapon"] = "sword";
	std::vector<std::string> seen;
	events.on_pump = [&](const korvane::test::recording_events::event& e) { seen.push_back(e.name); };
	game_events::raise("sighted", entity_location(1, 1), entity_location(map_location::null_location), config());
	events.pump_result = true;
	EXPECT_TRUE(game_events::fire("moveto", entity_location(4, 5, "x"), entity_location(1, 1), data));
	EXPECT_EQ(seen, (std::vector<std::string>{"sighted", "moveto"}));
	EXPECT_EQ(events.pumps, 1);
	ASSERT_EQ(events.raised.size(), 2u);
	EXPECT_EQ(events.raised[1].loc1.id, "x");
	EXPECT_EQ(events.raised[1].loc1.x, 4);
	EXPECT_EQ(events.raised[1].data["weapon"], "sword");

	{
		// A nested engine, and the outer one back afterwards.
		korvane::test::recording_events inner;
		game_events::raise("die", entity_location(0, 0), entity_location(0, 0), config());
		EXPECT_EQ(inner.raised.size(), 1u);
		EXPECT_EQ(game_events::get_state_of_game(), nullptr);
	}
	EXPECT_EQ(game_events::get_state_of_game(), &state);
}

} // namespace
