// The game's preferences scope: what it puts into effect at start, what it
// stores at exit, and the encountered sets the scenarios fill.

#include "preferences/game/game_preferences.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/terrain_cfg.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using korvane::test::prefs_sandbox;

/** The sets are run-wide: each test starts from empty ones. */
struct game_prefs_test : testing::Test
{
	void SetUp() override
	{
		preferences::encountered_units().clear();
		preferences::encountered_terrains().clear();
	}
	// Some tests load a file that turns haloes off, and that flag would otherwise carry over into
	// later tests.
	void TearDown() override
	{
		SetUp();
		preferences::set_show_haloes(true);
	}
	prefs_sandbox box;
};

// Parses the file and does not search its text, so the order of the attributes does not matter.
std::string attribute(const std::string& file, const std::string& key)
{
	config cfg;
	read_kvl_string(cfg, file);
	return cfg[key].str();
}

TEST_F(game_prefs_test, no_file_starts_empty_and_exit_stores_what_was_met)
{
	{
		// Reading happens when the scope is created and writing when it ends, so the block has to
		// close before the file is examined.
		game_preferences_scope scope;
		EXPECT_TRUE(preferences::encountered_units().empty());
		EXPECT_TRUE(preferences::encountered_terrains().empty());
		preferences::encountered_units().insert("Orrin Warden");
		preferences::encountered_units().insert("Ash Wight");
		preferences::encountered_terrains().insert(t_translation::read_terrain_code("Gg^Vh"));
		preferences::encountered_terrains().insert(t_translation::read_terrain_code("Gg"));
		preferences::encountered_terrains().insert(t_translation::read_terrain_code("Dd"));
	}
	// The exit empties the sets after storing them; nothing carries over to a later scope except
	// through the file.
	EXPECT_TRUE(preferences::encountered_units().empty());
	const std::string file = box.read_file();
	EXPECT_EQ(attribute(file, "encountered_units"), "Ash Wight,Orrin Warden");
	// By base, then overlay: an overlaid code sorts before the plain one.
	EXPECT_EQ(attribute(file, "encountered_terrain_list"), "Dd, Gg^Vh, Gg");
	EXPECT_EQ(attribute(file, "show_haloes"), "yes");
}

TEST_F(game_prefs_test, start_reads_the_sets_the_halo_flag_and_the_timer_rule)
{
	// Only yes keeps the 600 from the file. An empty value behaves like no, and the time goes back
	// to 270.
	struct start
	{
		const char* remember;
		int init_time;
	} starts[] = {{"", 270}, {"no", 270}, {"yes", 600}};
	for(const start& s : starts) {
		// The list holds stray spaces, a blank entry and a repeated name, so its four entries
		// yield two units. show_haloes=0 is a different spelling that has to come back as no.
		box.write_file(std::string("remember_timer_settings=\"") + s.remember
					   + "\"\nmp_countdown_init_time=600\nmp_countdown=yes\nshow_haloes=0\n"
						 "encountered_units=\" Orrin Warden , ,Ash Wight,Orrin Warden\"\n");
		{
			game_preferences_scope scope;
			EXPECT_EQ(preferences::mp_countdown_init_time(), s.init_time) << s.remember;
			EXPECT_TRUE(preferences::mp_countdown());
			EXPECT_FALSE(preferences::show_haloes());
			EXPECT_EQ(preferences::get("show_haloes"), "no");
			EXPECT_EQ(preferences::encountered_units().size(), 2u);
		}
		EXPECT_EQ(attribute(box.read_file(), "encountered_units"), "Ash Wight,Orrin Warden");
		// Only the time is reset without remember_timer_settings; the countdown switch itself
		// survives in all three cases.
		EXPECT_EQ(attribute(box.read_file(), "mp_countdown"), "yes");
	}
}

TEST_F(game_prefs_test, an_unreadable_terrain_entry_is_skipped_and_logged)
{
	box.write_file("encountered_terrain_list=\"Gg, Gg^Vh,  , Ww, ThisIsNoTerrain, _s\"\n");
	std::ostringstream log;
	{
		// Has to come before the scope, whose constructor reads the list and logs the bad entry.
		const lg::output_scope to(log);
		game_preferences_scope scope;
		EXPECT_EQ(t_translation::write_list(t_translation::terrain_list(preferences::encountered_terrains().begin(),
					  preferences::encountered_terrains().end())),
			"Gg^Vh, Gg, Ww, _s");
	}
	EXPECT_NE(log.str().find("ThisIsNoTerrain"), std::string::npos) << log.str();
	// The terrain reader's own notice, for the event engine to show.
	EXPECT_NE(korvane::test::take_data_problems().find("ThisIsNoTerrain"), std::string::npos);
	// The unreadable entry is not written back, so after one run it is gone from the file.
	EXPECT_EQ(attribute(box.read_file(), "encountered_terrain_list"), "Gg^Vh, Gg, Ww, _s");
}

TEST_F(game_prefs_test, the_map_adds_its_terrains_and_their_aliases_once)
{
	// With a border of 1, only the inner two by two hexes of this four by four map are played on.
	const gamemap map(korvane::test::filter_terrain_cfg(),
		"border_size=1\nusage=map\n\nXx, Xx, Xx, Xx\nXx, Gd, Gg, Xx\nXx, Gg^Vh, Gd, Xx\nXx, Xx, Xx, Xx\n");
	preferences::encounter_map(map);
	// A copy, not a reference: the second call changes the same set, and comparing the set with
	// itself would prove nothing.
	const std::set<t_translation::terrain_code> first = preferences::encountered_terrains();
	EXPECT_EQ(first.count(t_translation::read_terrain_code("Gd")), 1u);
	EXPECT_EQ(first.count(t_translation::read_terrain_code("Gg")), 1u); // Gd's alias
	EXPECT_EQ(first.count(t_translation::read_terrain_code("Gg^Vh")), 1u);
	EXPECT_EQ(first.count(t_translation::read_terrain_code("Xx")), 0u); // the border is not played on
	preferences::encounter_map(map);
	EXPECT_EQ(preferences::encountered_terrains(), first);
}

} // namespace
