#include "rules/advancement.hpp"

#include "preferences/general.hpp"
#include "sides/game_error.hpp"
#include "sides/statistics.hpp"
#include "support/combat_fixture.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_events.hpp"
#include "units/unit_type.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvane::test::combat_fixture;
using korvane::test::recording_events;

TEST(Advancement, ExperienceLeftOver)
{
	struct
	{
		int percentage;
		const char* type;
		int experience;
		int left;
	} cases[] = {
		{100, "Orrin Warden", 45, 5},
		{70, "Orrin Warden", 45, 17},
		{1, "Orrin Warden", 3, 2}, // needed rounds to 0 and is raised to 1
		{100, "Orrin Warden", 40, 0},
	};
	for(const auto& c : cases) {
		experience_modifier_guard percent(c.percentage);
		combat_fixture f;
		f.place(c.type, 1, 3, 3, "experience=" + std::to_string(c.experience));
		const unit advanced = get_advanced_unit(f.data, f.units, map_location(2, 2), "Orrin Captain");
		EXPECT_EQ(advanced.experience(), c.left) << c.percentage << " " << c.experience;
		EXPECT_EQ(advanced.type_id(), "Orrin Captain");
		EXPECT_EQ(f.at(3, 3).type_id(), c.type) << "the map is not changed";
	}
}

TEST(Advancement, EventsStatisticsAndEncounteredUnitsInOrder)
{
	korvane::test::prefs_sandbox prefs;
	statistics_clear();
	statistics_scenario_scope scenario("advancing");
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3, "experience=41");
	recording_events ev;
	std::vector<std::string> seen;
	ev.on_pump = [&](const recording_events::event& e) {
		const unit& u = f.at(3, 3);
		const int advances = statistics_sum_counts(statistics_for_side(1).advances);
		seen.push_back(e.name + " " + u.type_id() + " " + std::to_string(advances) + " "
					   + std::to_string(preferences::encountered_units().count("Orrin Captain")));
		if(e.name == "advance") {
			EXPECT_EQ(e.loc1, map_location(2, 2));
			EXPECT_EQ(map_location(e.loc2), map_location::null_location);
			f.units.find(map_location(2, 2))->second.heal(-30); // lost with the old unit
		}
	};
	advance_unit(f.data, f.units, map_location(2, 2), "Orrin Captain");
	EXPECT_EQ(seen, (std::vector<std::string>{"advance Orrin Warden 0 0", "post_advance Orrin Captain 1 1"}));
	EXPECT_EQ(f.at(3, 3).hitpoints(), f.at(3, 3).max_hitpoints());
	EXPECT_EQ(f.at(3, 3).experience(), 1);
	statistics_clear();
}

TEST(Advancement, UnknownTypeFailsBeforeAnythingFires)
{
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3, "experience=41");
	recording_events ev;
	try {
		advance_unit(f.data, f.units, map_location(2, 2), "Orrin Nobody");
		ADD_FAILURE() << "no error";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: Could not find the unit being advanced to: Orrin Nobody");
	}
	EXPECT_TRUE(ev.raised.empty());
	EXPECT_EQ(f.at(3, 3).type_id(), "Orrin Warden");
	EXPECT_THROW(get_advanced_unit(f.data, f.units, map_location(5, 5), "Orrin Captain"), game::game_error);
	EXPECT_NO_THROW(advance_unit(f.data, f.units, map_location(5, 5), "Orrin Captain"));
	EXPECT_TRUE(ev.raised.empty());
}

// An "advance" handler that removes the unit: nothing is placed, no "post_advance".
TEST(Advancement, UnitRemovedByTheAdvanceEvent)
{
	korvane::test::prefs_sandbox prefs;
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3, "experience=41");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "advance") {
			f.units.erase(map_location(2, 2));
		}
	};
	EXPECT_NO_THROW(advance_unit(f.data, f.units, map_location(2, 2), "Orrin Captain"));
	ASSERT_EQ(ev.raised.size(), 1u);
	EXPECT_EQ(f.units.count(map_location(2, 2)), 0u);
}
