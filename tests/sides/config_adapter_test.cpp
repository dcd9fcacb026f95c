/*
 * Runs the sides of a scenario through get_player_info and checks the teams, units, player records
 * and messages that come out. The setup struct holds the objects one scenario needs, and its build
 * passes the [side] nodes on in order, so a later side meets the units and ids that earlier ones
 * left. The smaller tests use sides written out by hand, while shipped_scenarios reads the game's
 * data and hands a game_state from one setup to the next, as a campaign does. Preferences, the
 * data directory and the video hook reach beyond one test, so they are changed through scope
 * objects.
 */
#include "sides/config_adapter.hpp"

#include "base/kvl_exception.hpp"
#include "map/map.hpp"
#include "preferences/preferences.hpp"
#include "rules/video_hooks.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/save_fixture.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using korvane::test::captured_log;
using korvane::test::cerr_capture;
using korvane::test::parse_kvl;
using korvane::test::severity_scope;

namespace {

std::string map_text(const std::string& file)
{
	return korvane::test::slurp(std::string(KORVANE_SOURCE_DIR "/data/maps/") + file);
}

/** Stores a preference for a test and puts the old value back. */
class pref_scope
{
public:
	// The old value is read in the initializer list, before the body stores the new one; set
	// first, and the destructor would put the test's own value back.
	pref_scope(const std::string& key, const std::string& value) : key_(key), old_(preferences::get(key))
	{
		preferences::set(key, value);
	}
	~pref_scope() { preferences::set(key_, old_); }
	// A copy would write the old value back a second time, perhaps over a value that a later scope
	// had stored.
	pref_scope(const pref_scope&) = delete;
	pref_scope& operator=(const pref_scope&) = delete;

private:
	std::string key_, old_;
};

/**
 * One scenario being set up: the objects the play controller holds. Its side
 * list is not installed, so that units of any side number can be read.
 */
struct setup
{
	// Member order matters here: status takes the address of state when it is constructed, so
	// state is declared before it. The constructor also points status at teams, so a setup should
	// stay where it was built; a copy's status would still refer to the first object.
	korvane::test::scripted_random rng;
	config time_cfg = parse_kvl("[time]\nid=day\nlawful_bonus=25\n[/time]\n");
	game_state state;
	gamemap map;
	std::vector<team> teams;
	unit_map units;
	gamestatus status{time_cfg, -1, &state};
	std::set<std::string> taken;

	explicit setup(const std::string& map_data = map_text("2p_river_ford.map"))
		: map(korvane::test::filter_terrain_cfg(), map_data)
	{
		// A fixed seed with no calls made yet, so that whatever a set-up draws from the state's
		// generator is the same on every run.
		state.seed_random(7, 0);
		status.teams = &teams;
	}

	/** The set-up of every [side] of @a level in order, as the play controller calls it. */
	void build(const config& level, bool snapshot = false, bool replay = false)
	{
		for(const config* side : level.get_children("side")) {
			// The id goes into taken before the next side is looked at, so two sides that are both
			// called "p" become "p" and "p_". An exception from get_player_info leaves the loop at
			// once, and the teams and units made so far stay for the test to inspect.
			const std::string id = unique_save_id(*side, taken);
			taken.insert(id);
			get_player_info(*side, state, id, teams, level, korvane::test::core_unit_data().data, map, units, status,
				snapshot, replay);
		}
	}
	void build_side(const std::string& side_text, const std::string& level_text = "")
	{
		// The level's text is parsed first and the side appended to it, so level-wide keys such as
		// objectives are in place when get_player_info receives the level.
		config level = parse_kvl(level_text);
		level.add_child("side", parse_kvl(side_text));
		build(level);
	}
	// Takes coordinates counted from 1, as the scenario text writes them, and shifts them to the
	// map's count from 0: at(4, 9) looks up (3, 8). An empty hex gives null, so tests assert on
	// the pointer before they use the unit.
	const unit* at(int x, int y) const
	{
		const auto it = units.find(map_location(x - 1, y - 1));
		return it == units.end() ? nullptr : &it->second;
	}
};

TEST(config_adapter, unique_save_ids)
{
	// The save_id wins over the description, and "Unknown" stands in when both are missing.
	// Underscores are added until the name is free: with "Maren" and "Maren_" taken, the result is
	// "Maren__".
	const struct
	{
		const char* side;
		std::set<std::string> taken;
		const char* expected;
	} cases[] = {
		{"save_id=Maren\ndescription=Other\n", {}, "Maren"},
		{"description=Other\n", {}, "Other"},
		{"", {}, "Unknown"},
		{"", {"Unknown"}, "Unknown_"},
		{"", {"Unknown", "Unknown_"}, "Unknown__"},
		{"save_id=Maren\n", {"Maren", "Maren_"}, "Maren__"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(unique_save_id(parse_kvl(c.side), c.taken), c.expected) << c.side;
	}
}

TEST(config_adapter, the_local_human_side)
{
	const config level = parse_kvl("#textdomain korvane\n[side]\ncontroller=ai\ndescription=me\n[/side]\n"
								   "[side]\ncontroller=human\ndescription=someone\n[/side]\n"
								   "[side]\ncontroller=ai\ndescription= _ \"me\"\n[/side]\n"
								   "[side]\ncontroller=network\ndescription=me\n[/side]\n");
	const config::child_list& sides = level.get_children("side");
	// The login stays "me" for the whole test and only client_type changes, so the different
	// answers for side 0 come from that preference alone.
	pref_scope login("login", "me");
	{
		pref_scope human("client_type", "");
		// Side 0 carries the login as its description, but an AI side counts as the local one only
		// while client_type is "ai", as the second half shows.
		EXPECT_EQ(human_side_index(0, sides), -1);
		EXPECT_EQ(human_side_index(1, sides), 1); // "human" whatever its description
		EXPECT_EQ(human_side_index(3, sides), -1);
	}
	pref_scope ai("client_type", "ai");
	EXPECT_EQ(human_side_index(0, sides), 0);
	EXPECT_EQ(human_side_index(1, sides), 1);
	EXPECT_EQ(human_side_index(2, sides), -1); // a translatable description never matches
	// There are four sides, so index 4 is one past the end; it has to give -1 rather than read
	// beyond the list.
	EXPECT_EQ(human_side_index(4, sides), -1);
}

TEST(config_adapter, starting_gold)
{
	// With 40 in the side and 30 carried, gold_add gives 40 + 30 = 70; without it the larger value
	// counts, so 30 leaves 40 and 90 gives 90. A snapshot or a replay uses the side's own 40
	// whatever the record says, and so does an AI side unless it is marked persistent.
	const struct
	{
		const char* name;
		const char* side;
		// Empty means that no record exists before the set-up, which is a different case from a
		// record whose gold is zero.
		std::optional<player_info> carried;
		bool snapshot, replay;
		int gold;
	} cases[] = {
		{"default", "controller=human\nsave_id=p\n", std::nullopt, false, false, 100},
		{"no number", "controller=human\nsave_id=p\ngold=lots\n", std::nullopt, false, false, 0},
		{"leading number", "controller=human\nsave_id=p\ngold=\"75 coins\"\n", std::nullopt, false, false, 75},
		{"new record", "controller=human\nsave_id=p\ngold=40\n", std::nullopt, false, false, 40},
		{"carried more", "controller=human\nsave_id=p\ngold=40\n", player_info{"p", 90, false, {}, {}}, false, false,
			90},
		{"carried less", "controller=human\nsave_id=p\ngold=40\n", player_info{"p", 30, false, {}, {}}, false, false,
			40},
		{"added", "controller=human\nsave_id=p\ngold=40\n", player_info{"p", 30, true, {}, {}}, false, false, 70},
		{"snapshot", "controller=human\nsave_id=p\ngold=40\n", player_info{"p", 90, true, {}, {}}, true, false, 40},
		{"replay", "controller=human\nsave_id=p\ngold=40\n", player_info{"p", 90, true, {}, {}}, false, true, 40},
		{"not persistent", "controller=ai\nsave_id=p\ngold=40\n", player_info{"p", 90, true, {}, {}}, false, false, 40},
		{"persistent ai", "controller=ai\npersistent=1\nsave_id=p\ngold=40\n", player_info{"p", 90, false, {}, {}},
			false, false, 90},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		setup s;
		if(c.carried) {
			// The key has to equal the side's save_id, since the record is looked up by that id.
			s.state.players["p"] = *c.carried;
		}
		config level;
		config& side = level.add_child("side", parse_kvl(c.side));
		// The sides in the table name no unit type; without a leader to place, the test depends on
		// gold alone.
		side["no_leader"] = "yes";
		s.build(level, c.snapshot, c.replay);
		ASSERT_EQ(s.teams.size(), 1u);
		EXPECT_EQ(s.teams[0].gold(), c.gold);
	}
}

TEST(config_adapter, every_failure_and_its_message)
{
	// Shared by the cases that must get as far as placing a leader. The cases about a side's other
	// units set no_leader instead, so that the leader's position cannot fail first.
	const std::string leader = "type=Vell Pikewarden\ncanrecruit=yes\n";
	const struct
	{
		const char* name;
		std::string sides; // [side] nodes
		// The expected positions are in the scenario's own count from 1, and a coordinate that is
		// not known appears as -999. Thus x=5 without y gives (5,-999), and a side for which the
		// map has no start gives (-999,-999).
		const char* message;
		bool empty_map = false;
	} cases[] = {
		{"no map", "[side]\nside=1\n" + leader + "[/side]\n", "load_game_failed: Map not found", true},
		{"x without y", "[side]\nside=1\nx=5\n" + leader + "[/side]\n",
			"load_game_failed: Invalid starting position (5,-999) for the leader of side 1."},
		{"no starting position", "[side]\nside=12\n" + leader + "[/side]\n",
			"load_game_failed: Invalid starting position (-999,-999) for the leader of side 12."},
		{"off the map", "[side]\nside=1\nx=27\ny=3\n" + leader + "[/side]\n",
			"load_game_failed: Invalid starting position (27,3) for the leader of side 1."},
		{"negative", "[side]\nside=1\nx=-2\ny=3\n" + leader + "[/side]\n",
			"load_game_failed: Invalid starting position (-2,3) for the leader of side 1."},
		{"unit off the map",
			"[side]\nside=1\nno_leader=yes\ncontroller=human\n[unit]\ntype=Vell Slinger\nx=0\ny=3\n"
			"[/unit]\n[/side]\n",
			"load_game_failed: Invalid starting position (0,3) for a unit on side 1."},
		{"recall without a record",
			"[side]\nside=2\ncontroller=ai\nno_leader=yes\n[unit]\ntype=Vell Slinger\n"
			"[/unit]\n[/side]\n",
			"load_game_failed: Attempt to create a unit on the recall list for side 2, which does not have a recall "
			"list."},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		setup s(c.empty_map ? std::string() : map_text("2p_river_ford.map"));
		try {
			s.build(parse_kvl(c.sides));
			// Reached only if build returns normally. Failures are recorded without being thrown,
			// so the catch below does not swallow this one.
			ADD_FAILURE() << "no failure";
		} catch(const game::load_game_failed& e) {
			EXPECT_EQ(e.message, c.message);
		}
		// The team is already in the list when each of these checks fails, even the one for a
		// missing map, so a caller that catches the exception finds a partly built side.
		EXPECT_EQ(s.teams.size(), 1u); // what was built stays
	}
}

TEST(config_adapter, a_second_leader_on_one_hex)
{
	setup s;
	try {
		s.build(parse_kvl("[side]\nside=1\nx=4\ny=9\ntype=Vell Pikewarden\n[/side]\n"
						  "[side]\nside=2\nx=4\ny=9\ntype=Ysk Hollow\n[/side]\n"));
		ADD_FAILURE() << "no failure";
	} catch(const tkvl_exception& e) {
		// This clash raises a different exception type from the bad positions above: the player's
		// text names the side, while the developer's text quotes the failed condition and the
		// function. Rewording that condition or renaming the function in the set-up code means
		// changing these strings too.
		EXPECT_EQ(e.user_message.str(), "Duplicate side definition for side '2' found.");
		EXPECT_NE(e.dev_message.find("units.count(start_pos) == 0"), std::string::npos) << e.dev_message;
		EXPECT_NE(e.dev_message.find("get_player_info"), std::string::npos) << e.dev_message;
	}
	// The first leader keeps the hex and the second is never added.
	EXPECT_EQ(s.units.size(), 1u);
}

TEST(config_adapter, leaders_units_and_recall_lists)
{
	// Level 2 is needed for the "initializing side" line checked below, which is information and
	// not a warning or an error.
	severity_scope info("engine", 2);
	captured_log log;
	setup s;
	// The reference is kept through the set-up, so the checks at the end read the very record that
	// build_side changed.
	player_info& carried = s.state.players["Maren"];
	carried.available_units.push_back(korvane::test::recall_unit("Vell Spearhand", "Oswy"));
	// The leader sits between two ordinary units, which shows that the set-up takes him out of the
	// list wherever he stands and keeps the order of the others.
	carried.available_units.push_back(korvane::test::recall_unit("Vell Pikewarden", "Maren", true));
	carried.available_units.push_back(korvane::test::recall_unit("Vell Slinger", "Tamsin"));
	carried.can_recruit = {"Vell Outrider"};
	s.build_side("side=1\ncontroller=human\nsave_id=Maren\ntype=Vell Bastion\nrecruit=Vell Spearhand\n"
				 "[unit]\ntype=Vell Drover\nx=4\ny=9\n[/unit]\n" // the leader's hex: dropped
				 "[unit]\ntype=Vell Drover\ndescription=Pip\nx=5\ny=10\n[/unit]\n"
				 "[unit]\ntype=Vell Slinger\ndescription=Wren\n[/unit]\n",
		"objectives=\"Hold the ford\"\n");

	// The carried leader, not the side's own type, stands on the keep, ready to move.
	ASSERT_NE(s.at(4, 9), nullptr);
	EXPECT_EQ(s.at(4, 9)->description(), "Maren");
	EXPECT_EQ(s.at(4, 9)->movement_left(), s.at(4, 9)->total_movement());
	ASSERT_NE(s.at(5, 10), nullptr);
	EXPECT_EQ(s.at(5, 10)->description(), "Pip");
	EXPECT_EQ(s.at(5, 10)->side(), 1);
	// Two units are on the map: the carried leader and Pip. The first Vell Drover was refused with
	// a logged error, not an exception, and Wren, who has no position, went to the recall list.
	EXPECT_EQ(s.units.size(), 2u);
	EXPECT_NE(log.str().find("error engine: [unit] trying to overwrite existing unit at 4,9\n"), std::string::npos);
	EXPECT_NE(log.str().find("initializing side '1' at 4,9\n"), std::string::npos);

	std::vector<std::string> recall;
	for(const unit& u : carried.available_units) {
		recall.push_back(u.description());
		EXPECT_EQ(u.side(), 1);
	}
	// Maren has left the list for the map, and Wren is appended after the carried units.
	EXPECT_EQ(recall, (std::vector<std::string>{"Oswy", "Tamsin", "Wren"}));
	const std::set<std::string> recruits{"Vell Outrider", "Vell Spearhand"};
	// The carried Vell Outrider and the side's own Vell Spearhand are merged, and the merged set
	// is written to both the team and the record, so the next scenario inherits it.
	EXPECT_EQ(s.teams[0].recruits(), recruits);
	EXPECT_EQ(carried.can_recruit, recruits);
	EXPECT_EQ(s.teams[0].objectives(), "Hold the ford");
	EXPECT_TRUE(s.teams[0].objectives_changed());
}

TEST(config_adapter, a_snapshot_side_replaces_the_recall_list)
{
	setup s;
	s.state.players["Maren"].available_units.push_back(korvane::test::recall_unit("Vell Spearhand", "Oswy"));
	config level;
	level.add_child("side", parse_kvl("side=1\ncontroller=human\nsave_id=Maren\nno_leader=yes\n"
									  "[unit]\ntype=Vell Slinger\ndescription=Wren\n[/unit]\n"));
	// In a snapshot the side's units without a position are the complete recall list. Were they
	// appended as at a normal start, Oswy would be there twice after loading a save that also
	// lists him in the player's record.
	s.build(level, true, false);
	ASSERT_EQ(s.state.players["Maren"].available_units.size(), 1u);
	EXPECT_EQ(s.state.players["Maren"].available_units[0].description(), "Wren");
}

TEST(config_adapter, no_leader_for_null_sides_and_variables_in_positions)
{
	setup s;
	// The variable has to be in the state before build, because $keep_x is replaced while the side
	// is being read; the leader then stands at 23,10.
	s.state.set_variable("keep_x", "23");
	s.build(parse_kvl("[side]\nside=1\ncontroller=null\ntype=Vell Bastion\n[/side]\n"
					  "[side]\nside=2\nx=$keep_x\ny=10\ntype=Ysk Hollow\n[/side]\n"));
	// Side 1 names a type and would have a start on the map, yet its null controller keeps it from
	// getting a leader; the single unit belongs to side 2.
	EXPECT_EQ(s.units.size(), 1u);
	ASSERT_NE(s.at(23, 10), nullptr);
	EXPECT_EQ(s.at(23, 10)->side(), 2);
	EXPECT_EQ(s.state.players.size(), 0u); // neither side keeps a record
}

TEST(config_adapter, themes)
{
	const config game_cfg = parse_kvl("[theme]\nname=Default\nw=1\n[/theme]\n[theme]\nname=Tall\nw=2\n[/theme]\n"
									  "[theme]\nname=null\nw=3\n[/theme]\n");
	// Returns the w of the theme found, which tells the three apart, or "none" when get_theme
	// gives null.
	const auto width = [&](const std::string& name) {
		const config* t = get_theme(game_cfg, name);
		return t == nullptr ? std::string("none") : (*t)["w"].str();
	};
	// Without a window the preference's theme is "null".
	EXPECT_EQ(width("Tall"), "2");
	// Neither an empty name nor an unknown one finds a theme directly, so both fall back to the
	// preference.
	EXPECT_EQ(width(""), "3");
	EXPECT_EQ(width("Missing"), "3");
	// The hook answers that a surface is not lacking, so from here on get_theme consults the
	// stored preference.
	video_hooks::no_video_surface_scope window([] { return false; });
	{
		pref_scope unset("theme", "");
		EXPECT_EQ(width(""), "1");
	}
	pref_scope other("theme", "Nowhere");
	// Both the name asked for and the preferred theme are unknown, so nothing is left to fall back
	// on and the result is null; a name that exists is found without the preference.
	EXPECT_EQ(width("Missing"), "none");
	EXPECT_EQ(width("Tall"), "2");
}

// The game's own data: the campaign's two scenarios and the multiplayer scenario.
class shipped_scenarios : public ::testing::Test
{
protected:
	static config read_data(bool campaign)
	{
		// The relative path "data/" is resolved against this directory, so the scope must last
		// until the files have been read.
		korvane::test::data_dir_scope dd(KORVANE_SOURCE_DIR);
		preproc_map defines;
		if(campaign) {
			// The campaign's scenarios are guarded by its define, so without it the data holds the
			// [campaign] entry but no [scenario].
			defines["CAMPAIGN_SALTMARSH_OATH"] = preproc_define();
			defines["NORMAL"] = preproc_define();
		}
		std::string errors;
		config cfg;
		std::unique_ptr<std::istream> in(preprocess_file("data/", &defines, &errors));
		read_kvl(cfg, *in);
		EXPECT_EQ(errors, "");
		return cfg;
	}
	// The result refers into cfg, which must outlive it; the tests therefore keep the whole data
	// in a local. A missing id throws, since a fatal gtest assertion cannot be used in a function
	// that returns a value.
	static const config& child_with_id(const config& cfg, const char* tag, const char* id)
	{
		const config* c = cfg.find_child(tag, "id", translatable_string(id));
		if(c == nullptr) {
			throw std::runtime_error(std::string("no ") + tag + " " + id);
		}
		return *c;
	}
	/** What the campaign loop does at a victory: the side's units go to the recall list, gold is carried. */
	static void end_scenario(setup& s, int side, const config& level, int gold_left)
	{
		player_info& p = s.state.players.at("Maren");
		for(auto it = s.units.begin(); it != s.units.end(); ++it) {
			if(it->second.side() == side) {
				// Units are copied behind those already on the recall list, leader included, so
				// the next set-up can find him there.
				p.available_units.push_back(it->second);
			}
		}
		// Four fifths are carried, in whole numbers: 100 left gives 80, and 50 gives 40.
		p.gold = gold_left * 80 / 100;
		p.gold_add = utils::parse_bool(level["carryover_add"].str(), false);
	}
	cerr_capture err;
};

TEST_F(shipped_scenarios, the_campaign_carries_gold_leader_units_and_recruits)
{
	const config data = read_data(true);
	const config& campaign = child_with_id(data, "campaign", "saltmarsh_oath");
	const config& first = child_with_id(data, "scenario", campaign["first_scenario"].str().c_str());
	const config& second = child_with_id(data, "scenario", first["next_scenario"].str().c_str());
	// The second scenario names its map file; the campaign loop reads it.
	ASSERT_EQ(second["map_data"], "");
	const std::string second_map = map_text(second["map"].str());

	setup one(first["map_data"].str());
	one.build(first);
	ASSERT_EQ(one.teams.size(), 2u);
	EXPECT_EQ(one.teams[0].gold(), 120);
	ASSERT_NE(one.at(4, 9), nullptr);
	EXPECT_EQ(one.at(4, 9)->description(), "Maren");
	EXPECT_EQ(one.at(5, 10)->description(), "Hadley");
	ASSERT_NE(one.at(23, 10), nullptr);
	EXPECT_EQ(one.at(23, 10)->type_id(), "Ysk Gravewright");
	EXPECT_EQ(one.units.size(), 5u);
	ASSERT_EQ(one.state.players.count("Maren"), 1u);
	EXPECT_EQ(one.state.players.size(), 1u); // the AI side carries nothing
	EXPECT_EQ(one.state.players["Maren"].available_units.size(), 2u);
	EXPECT_EQ(one.teams[0].objectives().str().substr(0, 8), "Victory:");

	// Victory with 100 gold left; the start of the next scenario is saved and loaded.
	end_scenario(one, 1, first, 100);
	std::ostringstream text;
	{
		config_writer w(text, false, "korvane");
		write_game(w, one.state, snapshot_only);
	}
	config saved;
	read_kvl_string(saved, text.str());

	setup two(second_map);
	// Assigned to the existing member, so the pointer that status took at construction still
	// refers to the loaded state.
	two.state = game_state(&korvane::test::core_unit_data().data, saved);
	two.build(second);
	EXPECT_EQ(two.teams[0].gold(), 60 + 80); // added, as the first scenario's carryover_add says
	ASSERT_NE(two.at(3, 11), nullptr);
	EXPECT_EQ(two.at(3, 11)->description(), "Maren");
	EXPECT_EQ(two.at(3, 11)->type_id(), "Vell Pikewarden");
	std::vector<std::string> recall;
	for(const unit& u : two.state.players.at("Maren").available_units) {
		recall.push_back(u.description());
	}
	EXPECT_EQ(recall, (std::vector<std::string>{"Oswy", "Tamsin", "Hadley"}));
	const std::set<std::string> recruits{"Vell Outrider", "Vell Slinger", "Vell Spearhand"};
	EXPECT_EQ(two.teams[0].recruits(), recruits);
	EXPECT_EQ(two.state.players.at("Maren").can_recruit, recruits);

	// A second victory: the second scenario does not add, so the larger value counts.
	end_scenario(two, 1, second, 50);
	setup again(second_map);
	again.state = two.state;
	again.build(second);
	// The carried 50 * 80 / 100 = 40 is below the scenario's own 60, so 60 stands; adding would
	// have given 100.
	EXPECT_EQ(again.teams[0].gold(), 60);
}

TEST_F(shipped_scenarios, the_river_ford_sets_up_two_sides)
{
	const config data = read_data(false);
	const config& level = child_with_id(data, "multiplayer", "2p_river_ford");
	setup s(level["map_data"].str());
	s.build(level);
	ASSERT_EQ(s.teams.size(), 2u);
	ASSERT_NE(s.at(4, 9), nullptr);
	ASSERT_NE(s.at(23, 10), nullptr);
	EXPECT_EQ(s.at(23, 10)->side(), 2);
	for(const team& t : s.teams) {
		EXPECT_EQ(t.gold(), 100);
		EXPECT_EQ(t.recruits().size(), 4u);
		EXPECT_FALSE(t.objectives().empty());
	}
	// Both sides keep a record here, unlike in the campaign, where the AI side leaves none.
	EXPECT_EQ(s.state.players.size(), 2u);
	EXPECT_EQ(data.get_children("campaign").size(), 1u);
	EXPECT_EQ(data.get_children("scenario").size(), 0u); // only with the campaign's define
	// The opening turns make the side cautious; the last ones bold.
	s.teams[1].set_time_of_day(2, "firstlight");
	EXPECT_DOUBLE_EQ(s.teams[1].caution(), 0.4);
	s.teams[1].set_time_of_day(20, "firstlight");
	EXPECT_DOUBLE_EQ(s.teams[1].aggression(), 0.7);
}

} // namespace
