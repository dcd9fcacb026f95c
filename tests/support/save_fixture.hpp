#pragma once

// A game state with something in every part a save holds: players with recall
// lists and recruits, menu items, variables, replay data, a snapshot with
// sides, a starting position and statistics. Built from fixed data, so that
// what it writes never changes.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/statistics.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"

#include <memory>
#include <string>

namespace korvane::test {

/** Sets game_config::version for a test (saves write it) and restores it. */
class version_scope
{
public:
	explicit version_scope(const std::string& v) : old_(game_config::version) { game_config::version = v; }
	~version_scope() { game_config::version = old_; }
	version_scope(const version_scope&) = delete;
	version_scope& operator=(const version_scope&) = delete;

private:
	std::string old_;
};

inline config parse_kvl(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

/** The unit types of the save tests (tests/fixtures/saves/units.cfg), read once. */
inline const unit_data& save_unit_data()
{
	static const std::unique_ptr<unit_data> data = unit_data_from(slurp(KORVANE_FIXTURES_DIR "/saves/units.cfg"));
	return *data;
}

/** A recall-list unit read from a short [unit] node, with no random draws; the game's own types by default. */
inline unit recall_unit(const std::string& type, const std::string& name, bool leader = false,
	const game_data* types = &core_unit_data().data)
{
	config cfg = parse_kvl("random_traits=no\nrandom_gender=no\ngender=male\n");
	cfg["type"] = type;
	cfg["description"] = name;
	if(leader) {
		cfg["canrecruit"] = "yes";
	}
	return unit(types, cfg, false);
}

inline const char* rich_statistics_text()
{
	return "mid_scenario=true\n[scenario]\nscenario=\"The Ford Watch\"\n[team]\nrecruit_cost=28\n"
		   "[recruits]\nTest Slinger=2\n[/recruits]\n[/team]\n[/scenario]\n";
}

/** The state, its units of the save tests' types; also fills the statistics. The snapshot holds the running version:
 * set it first. */
inline void fill_rich_game_state(game_state& s)
{
	s.label = "Ford Watch Turn 5";
	s.abbrev = "SO";
	s.scenario = "so_01_ford_watch";
	s.next_scenario = "so_02_drowned_passage";
	s.completion = "running";
	s.campaign = "saltmarsh_oath";
	s.campaign_type = "scenario";
	s.difficulty = "HARD";
	s.campaign_define = "CAMPAIGN_SALTMARSH_OATH";
	s.campaign_extra_defines = {"LOW_GOLD", "QUICK"};
	s.seed_random(1234, 17);
	s.set_variables(parse_kvl("stash=30\n[hero]\nname=Maren\n[/hero]\n"));
	s.set_menu_items(parse_kvl("#textdomain korvane\n[menu_item]\nid=beacon\nimage=misc/beacon.png\n"
							   "description= _ \"Light the beacon\"\nneeds_select=yes\n[show_if]\n"
							   "[have_unit]\ndescription=Maren\n[/have_unit]\n[/show_if]\n[command]\n"
							   "[set_variable]\nname=lit\nvalue=yes\n[/set_variable]\n[/command]\n[/menu_item]\n"
							   "[menu_item]\nid=alarm\ndescription=Sound the alarm\n[/menu_item]\n")
						 .get_children("menu_item"));

	player_info& maren = s.players["Maren"];
	maren.name = "Maren";
	maren.gold = 77;
	const game_data* types = &save_unit_data().data;
	maren.available_units.push_back(recall_unit("Test Slinger", "Oswy", false, types));
	maren.available_units.push_back(recall_unit("Test Pikeman", "Maren", true, types));
	maren.can_recruit = {"Test Pikeman", "Test Slinger"};
	player_info& ally = s.players["Brisk"];
	ally.name = "Brisk";
	ally.gold = -1;

	s.replay_data = parse_kvl("[command]\n[move]\nx=4,5\ny=9,9\n[/move]\n[/command]\n[command]\n"
							  "[end_turn]\n[/end_turn]\n[/command]\n");
	s.snapshot = parse_kvl("turn_at=5\nturns=20\nrandom_calls=17\nmap_data=\"Gg, Gg\"\n[side]\nside=1\n"
						   "controller=human\n[unit]\nid=Test Pikeman\ncanrecruit=yes\n[/unit]\n[/side]\n");
	// An in-game save's snapshot also holds the record itself, without replay and snapshot.
	config record;
	write_game_config(s, record, snapshot_only);
	s.snapshot.append(record);
	s.starting_pos =
		parse_kvl("map_data=\"Gg, Ww\"\n[side]\nside=1\ncontroller=human\n[/side]\n[era]\nid=default\n[/era]\n");
	statistics_read(parse_kvl(rich_statistics_text()));
}

} // namespace korvane::test
