// The host's set-up screen on the dummy driver: the level it builds from the
// game set-up, its side rows and what they write, the random choices and the
// start of the game. Sends are recorded in order.

#include "multiplayer/multiplayer_connect.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "scenario/game_events.hpp"
#include "sides/network_hooks.hpp"
#include "support/color_registry.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;
using korvane::test::slurp;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;

std::vector<config> sent;
void record_send(const config& cfg, int connection, bool gzipped)
{
	EXPECT_EQ(0, connection);
	EXPECT_TRUE(gzipped);
	sent.push_back(cfg);
}

/** The first child's tag of each document sent, or "level" for a document that is a level. */
std::vector<std::string> sent_tags()
{
	std::vector<std::string> tags;
	for(const config& doc : sent) {
		if(doc.child("side") != nullptr || doc.child("era") != nullptr) {
			tags.push_back("level");
		} else {
			tags.push_back(doc.ordered_begin() == doc.ordered_end() ? "" : doc.ordered_begin()->key);
		}
	}
	return tags;
}

/** Counts the era events the screen hands to the event engine. */
class recording_engine : public game_events::engine
{
public:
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
	std::vector<std::pair<std::string, std::size_t>> added;
};

class host_screen : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		disp = std::make_unique<terrain_display>(video, map);
		sent.clear();
		preferences::set("login", "host");
		game_config::add_color_info(game_cfg);
	}
	void TearDown() override
	{
		screen.reset();
		disp.reset();
		display_screen::TearDown();
	}

	/** The set-up of a new game of scenario @a id in the fixture's era. */
	mp::game_setup setup(const std::string& id, bool map_settings = false) const
	{
		mp::game_setup params;
		params.game_name = "Dusk Duel";
		params.era_id = "host_era";
		params.turns = -1;
		params.village_gold = 2;
		params.experience_modifier = 70;
		params.countdown_init_time = 300;
		params.countdown_turn_bonus = 40;
		params.countdown_reservoir_time = 200;
		params.countdown_action_bonus = 20;
		params.use_map_settings = map_settings;
		params.share_view = true;
		const config* scenario = scenarios.find_child("multiplayer", "id", translatable_string(id));
		EXPECT_NE(nullptr, scenario) << id;
		if(scenario != nullptr) {
			params.scenario = *scenario;
		}
		return params;
	}

	mp::connect& open(const mp::game_setup& params, mp::controller_kind controller = mp::CNTR_NETWORK)
	{
		screen = std::make_unique<mp::connect>(*disp, game_cfg, data.data, chat, gamelist, params, controller);
		return *screen;
	}

	/** The level's [side] of row @a n. */
	const config& level_side(std::size_t n) const { return *screen->level().get_children("side").at(n); }

	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	std::unique_ptr<terrain_display> disp;
	korvane::test::color_registry_scope colours;
	config game_cfg = parse(slurp(KORVANE_FIXTURES_DIR "/mp_host/game.cfg"));
	config scenarios = parse(slurp(KORVANE_FIXTURES_DIR "/mp_host/scenarios.cfg"));
	korvane::test::unit_data data{game_cfg};
	mp::lobby_chat chat;
	config gamelist;
	sides::send_data_scope sends{record_send};
	std::unique_ptr<mp::connect> screen;
};

// Construction

TEST_F(host_screen, announces_the_game_then_sends_the_level_once)
{
	for(const std::string password : {"", "ember"}) {
		SCOPED_TRACE(password);
		sent.clear();
		mp::game_setup params = setup("plain");
		params.password = password;
		mp::connect& c = open(params);

		EXPECT_EQ("Game Lobby: Dusk Duel - Plain Field", c.title().caption());
		ASSERT_EQ((std::vector<std::string>{"create_game", "level"}), sent_tags());
		config expected;
		expected.add_child("create_game")["name"] = "Dusk Duel";
		if(!password.empty()) {
			(*expected.child("create_game"))["password"] = password;
		}
		EXPECT_EQ(kvl_string(expected), kvl_string(sent[0]));
		EXPECT_EQ(kvl_string(c.level()), kvl_string(sent[1]));

		ASSERT_EQ(1u, c.users().size());
		EXPECT_EQ("host", c.users()[0].name);
		EXPECT_EQ(mp::CNTR_LOCAL, c.users()[0].controller);
		EXPECT_EQ(0, c.users()[0].connection);
		// The host takes the first side a player may have; the third waits for a network player.
		EXPECT_EQ("host", c.sides()[0].get_player_id());
		EXPECT_EQ(mp::CNTR_LOCAL, c.sides()[0].get_controller());
		EXPECT_EQ(mp::CNTR_COMPUTER, c.sides()[1].get_controller());
		EXPECT_TRUE(c.sides()[2].is_vacant());
		EXPECT_EQ("Waiting for players to join...", c.status_label().caption());
		EXPECT_FALSE(c.ready_button().enabled());
		EXPECT_EQ((std::vector<std::string>{"host"}), c.user_names());
	}
}

TEST_F(host_screen, the_host_takes_the_side_saved_under_its_name)
{
	preferences::set("login", "keeper");
	mp::connect& c = open(setup("factions", true));
	EXPECT_EQ(7, c.find_player_side("keeper"));
	EXPECT_EQ(mp::CNTR_LOCAL, c.sides()[7].get_controller());
	EXPECT_TRUE(c.sides()[0].get_player_id().empty());
}

TEST_F(host_screen, sides_no_player_may_take_leave_the_host_without_one_and_ready_at_once)
{
	mp::game_setup params = setup("plain");
	params.scenario = parse("name=Watch\n[side]\nallow_player=no\n[/side]\n[side]\nallow_player=no\n[/side]\n");
	mp::connect& c = open(params);
	EXPECT_EQ(-1, c.find_player_side("host"));
	EXPECT_FALSE(c.has_vacant_side());
	EXPECT_TRUE(c.ready_button().enabled());
	EXPECT_EQ("", c.status_label().caption());
}

TEST_F(host_screen, construction_failures)
{
	struct row
	{
		const char* scenario;
		const char* era;
		const char* message;
	};
	const row rows[] = {
		{"no_sides", "host_era", "The scenario is invalid because it has no sides."},
		{"plain", "vanished", "Cannot find era vanished"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.scenario);
		sent.clear();
		mp::game_setup params = setup(r.scenario);
		params.era_id = r.era;
		try {
			open(params);
			ADD_FAILURE() << "no error";
		} catch(const config::error& e) {
			EXPECT_EQ(r.message, e.message);
		}
		// Nothing was announced.
		EXPECT_TRUE(sent.empty());
	}
}

// The level of a new game

TEST_F(host_screen, a_new_games_level_carries_the_settings_after_the_scenarios_hash)
{
	mp::game_setup params = setup("plain");
	params.fog = true;
	params.countdown = true;
	const std::string hash = params.scenario.hash();
	const config& level = open(params).level();

	EXPECT_EQ(hash, level["hash"].str());
	const std::pair<const char*, const char*> keys[] = {{"turns", "-1"}, {"mp_countdown", "yes"},
		{"mp_countdown_init_time", "300"}, {"mp_countdown_turn_bonus", "40"}, {"mp_countdown_reservoir_time", "200"},
		{"mp_countdown_action_bonus", "20"}, {"random_start_time", "no"}, {"scenario", "Dusk Duel"},
		{"experience_modifier", "70"}, {"mp_village_gold", "2"}, {"mp_fog", "yes"}, {"mp_shroud", "no"},
		{"mp_use_map_settings", "no"}, {"version", game_config::version.c_str()}, {"observer", "no"}};
	for(const auto& [key, value] : keys) {
		EXPECT_EQ(value, level[key].str()) << key;
	}
	EXPECT_FALSE(level["random_seed"].empty());
	EXPECT_TRUE(level["savegame"].empty());
	ASSERT_NE(nullptr, level.child("era"));
	EXPECT_EQ("host_era", (*level.child("era"))["id"].str());
	// The default objectives are translated where they are shown.
	EXPECT_TRUE(level["objectives"].translatable());
	EXPECT_EQ("Victory:\n@Defeat enemy leader(s)", level["objectives"].str());

	// Other settings, one scenario: one hash.
	screen.reset();
	params.turns = 30;
	params.fog = false;
	EXPECT_EQ(hash, open(params).level()["hash"].str());
}

TEST_F(host_screen, a_random_start_is_asked_for_kept_or_refused)
{
	struct row
	{
		const char* scenario_value;
		bool random_start;
		const char* level_value;
	};
	const row rows[] = {
		{"no", true, "yes"},
		{"", true, "yes"},
		{"dawn,dusk", true, "dawn,dusk"},
		{"dawn,dusk", false, "no"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.scenario_value) + (r.random_start ? " random" : " fixed"));
		mp::game_setup params = setup("plain");
		params.random_start_time = r.random_start;
		params.scenario["random_start_time"] = r.scenario_value;
		EXPECT_EQ(r.level_value, open(params).level()["random_start_time"].str());
		screen.reset();
	}
}

TEST_F(host_screen, a_scenario_keeps_its_own_objectives)
{
	mp::game_setup params = setup("plain");
	params.scenario["objectives"] = "Hold the ford";
	EXPECT_EQ("Hold the ford", open(params).level()["objectives"].str());
}

// The choice lists and the rows

TEST_F(host_screen, teams_with_and_without_the_scenarios_settings)
{
	struct row
	{
		const char* scenario;
		bool map_settings;
		std::vector<std::string> team_names;
		std::vector<std::string> player_teams;
		std::vector<std::string> level_teams;
		std::vector<int> row_teams;
	};
	const std::vector<row> rows = {
		// Each side its own team; the names only group the allies, numbered by first appearance.
		{"teams_apart", false, {"1", "2", "3"}, {"Team 1", "Team 2", "Team 3"}, {"1", "2", "1"}, {0, 1, 0}},
		{"teams_named", true, {"N", "S"}, {"North", "S"}, {"N", "S", "N"}, {0, 1, 0}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.scenario);
		mp::connect& c = open(setup(r.scenario, r.map_settings));
		EXPECT_EQ(r.team_names, c.team_names());
		EXPECT_EQ(r.player_teams, c.player_teams());
		for(std::size_t i = 0; i < r.row_teams.size(); ++i) {
			EXPECT_EQ(r.row_teams[i], c.sides()[i].team()) << i;
			EXPECT_EQ(r.level_teams[i], level_side(i)["team_name"].str()) << i;
		}
		screen.reset();
	}

	// Without the settings the scenario's names still say who is allied: A, none, A.
}

TEST_F(host_screen, a_side_without_keys_and_one_no_player_may_take)
{
	mp::connect& c = open(setup("plain"), mp::CNTR_NETWORK);
	c.set_location(video.screen_area());
	mp::connect::side& bare = c.sides()[0];
	EXPECT_EQ(100, bare.gold());
	EXPECT_EQ(0, bare.income());
	EXPECT_EQ(0, bare.faction());
	EXPECT_EQ(0, bare.colour());
	EXPECT_EQ("default", bare.ai_algorithm());
	EXPECT_EQ("100", bare.gold_label().caption());
	EXPECT_EQ("Normal", bare.income_label().caption());

	mp::connect::side& keeper = c.sides()[1];
	EXPECT_EQ(mp::CNTR_COMPUTER, keeper.get_controller());
	EXPECT_EQ("ai", level_side(1)["controller"].str());
	EXPECT_EQ("Computer player", level_side(1)["user_description"].str());
	// The computer's side has no row on screen: the third row takes its place, 60 pixels down.
	EXPECT_EQ(60, c.sides()[2].controller_box().location().y - c.sides()[0].controller_box().location().y);
	EXPECT_EQ(26u, c.rows_pane().child_count());
	EXPECT_EQ(2, c.sides()[2].colour());
	EXPECT_EQ("x.py", c.sides()[2].ai_algorithm());
}

TEST_F(host_screen, rows_under_the_scenarios_settings)
{
	struct row
	{
		int faction;
		bool faction_free;
		const char* first_leader;
		bool leader_free;
		const char* gender_item;
	};
	const row rows[] = {
		{1, false, "Bowman", true, ""},           // a faction number
		{2, false, "Pikeman", true, ""},          // a faction id
		{0, true, "-", false, ""},                // -1: the first (a random faction), nothing matches "-1"
		{0, true, "-", false, ""},                // 9: past the era, the first
		{2, false, "Pikeman", true, ""},          // recruit Scout matches nowhere, Warden in Stoneclan
		{2, false, "Pikeman", false, "Female ♀"}, // a fixed leader, matched by the factions' leaders
		{0, true, "?", false, "?"},               // an unknown fixed leader
		{0, true, "-", false, ""},
		{0, true, "-", false, ""},
	};
	mp::connect& c = open(setup("factions", true));
	ASSERT_EQ(std::size(rows), c.sides().size());
	for(std::size_t i = 0; i < std::size(rows); ++i) {
		SCOPED_TRACE(i);
		const row& r = rows[i];
		mp::connect::side& s = c.sides()[i];
		EXPECT_EQ(r.faction, s.faction());
		EXPECT_EQ(r.faction_free, s.faction_box().enabled());
		EXPECT_EQ(r.leader_free, s.leader_box().enabled());
		ASSERT_FALSE(s.leader_box().items().empty());
		EXPECT_NE(std::string::npos, s.leader_box().items().front().find(r.first_leader))
			<< s.leader_box().items().front();
		if(*r.gender_item != '\0') {
			EXPECT_FALSE(s.gender_box().enabled());
			EXPECT_EQ(std::vector<std::string>{r.gender_item}, s.gender_box().items());
		}
	}

	// The locks; gold above the slider's range stays the side's own.
	mp::connect::side& locked = c.sides()[5];
	EXPECT_FALSE(locked.gold_slider().enabled());
	EXPECT_FALSE(locked.income_slider().enabled());
	EXPECT_FALSE(locked.team_box().enabled());
	EXPECT_FALSE(locked.colour_box().enabled());
	EXPECT_EQ(900, locked.gold());
	EXPECT_EQ(800, locked.gold_slider().value());
	EXPECT_EQ("900", level_side(5)["gold"].str());
	EXPECT_TRUE(c.sides()[0].gold_slider().enabled());

	// Colours: a team colour by name, a range that is none of them keeps its own name.
	EXPECT_EQ(2, c.sides()[7].colour());
	EXPECT_EQ("3", level_side(7)["colour"].str());
	EXPECT_EQ(-1, c.sides()[6].colour());
	EXPECT_EQ("moss", level_side(6)["colour"].str());
	EXPECT_EQ(8, c.sides()[8].colour());
	// A gold that is no number.
	EXPECT_EQ(100, c.sides()[7].gold());
	// The faction taken by id: its recruits are the side's.
	EXPECT_EQ("Pikeman,Warden", level_side(1)["recruit"].str());
	// Past the era: the first faction, never an index outside it.
	EXPECT_EQ("Random", level_side(3)["id"].str());
}

TEST_F(host_screen, an_unknown_colour_range_stops_the_screen)
{
	mp::game_setup params = setup("plain");
	(*params.scenario.get_children("side")[0])["colour"] = "nonesuch";
	try {
		open(params);
		ADD_FAILURE() << "no error";
	} catch(const config::error& e) {
		EXPECT_EQ(0u, e.message.find("Invalid color range: ")) << e.message;
	}
}

// What a row writes

TEST_F(host_screen, the_side_a_row_writes_per_controller)
{
	struct row
	{
		mp::controller_kind controller;
		const char* player;
		const char* description;
		bool translated;
		const char* save_id;
		const char* no_leader;
	};
	const row rows[] = {
		{mp::CNTR_NETWORK, "", "(Vacant slot)", true, "", ""},
		{mp::CNTR_LOCAL, "", "Anonymous local player", true, "local3", ""},
		{mp::CNTR_COMPUTER, "", "Computer player", true, "ai3", ""},
		{mp::CNTR_EMPTY, "", "(Empty slot)", true, "", "yes"},
		{mp::CNTR_LOCAL, "host", "host", false, "host", ""},
	};
	mp::connect& c = open(setup("plain"));
	mp::connect::side& s = c.sides()[2];
	for(const row& r : rows) {
		SCOPED_TRACE(r.description);
		s.set_controller(r.controller);
		if(*r.player != '\0') {
			s.assign_user(r.player);
		}
		const config side = s.make_config();
		EXPECT_EQ("3", side["side"].str());
		EXPECT_EQ(mp::controller_names[r.controller], side["controller"].str());
		EXPECT_EQ(r.player, side["description"].str());
		EXPECT_EQ(r.player, side["current_player"].str());
		EXPECT_EQ(r.description, side["user_description"].str());
		EXPECT_EQ(r.translated, side["user_description"].translatable());
		EXPECT_EQ(r.save_id, side["save_id"].str());
		EXPECT_EQ(r.no_leader, side["no_leader"].str());
		// A script's name makes a python player; only a computer side has one written.
		const config* ai = side.child("ai");
		ASSERT_NE(nullptr, ai);
		EXPECT_EQ(r.controller == mp::CNTR_COMPUTER ? "python_ai" : "x.py", (*ai)["ai_algorithm"].str());
		EXPECT_EQ(r.controller == mp::CNTR_COMPUTER ? "x.py" : "", (*ai)["python_script"].str());
	}

	// The computer side with the default player writes no algorithm.
	ASSERT_NE(nullptr, level_side(1).child("ai"));
	EXPECT_TRUE((*level_side(1).child("ai"))["ai_algorithm"].empty());
}

TEST_F(host_screen, a_free_row_writes_the_games_settings_and_its_faction)
{
	mp::game_setup params = setup("plain");
	params.fog = true;
	open(params);
	const config side = level_side(0);
	const std::pair<const char*, const char*> keys[] = {{"side", "1"}, {"controller", "human"}, {"team_name", "1"},
		{"user_team_name", "Team 1"}, {"allow_player", "yes"}, {"colour", "1"}, {"gold", "100"}, {"income", "0"},
		{"fog", "yes"}, {"shroud", "no"}, {"mp_countdown", "no"}, {"mp_countdown_init_time", "300"},
		{"mp_countdown_turn_bonus", "40"}, {"mp_countdown_reservoir_time", "200"}, {"mp_countdown_action_bonus", "20"},
		{"village_gold", "2"}, {"share_maps", "no"}, {"share_view", "yes"}, {"allow_changes", "yes"}, {"id", "Random"},
		{"random_faction", "yes"}, {"type", "random"}};
	for(const auto& [key, value] : keys) {
		EXPECT_EQ(value, side[key].str()) << key;
	}
	EXPECT_TRUE(side["gender"].empty());
}

TEST_F(host_screen, the_scenarios_own_side_wins_under_its_settings)
{
	mp::game_setup params = setup("factions", true);
	params.fog = true;
	open(params);
	const config& locked = level_side(5);
	// Its own fog, even one that is neither yes nor no; its village gold; its fixed leader and gender.
	EXPECT_EQ("maybe", locked["fog"].str());
	EXPECT_EQ("3", locked["village_gold"].str());
	EXPECT_EQ("Pikeman", locked["type"].str());
	EXPECT_EQ("female", locked["gender"].str());
	// Keys it does not set get the game's settings.
	EXPECT_EQ("no", locked["shroud"].str());
	EXPECT_EQ("2", level_side(0)["village_gold"].str());
	EXPECT_EQ("yes", level_side(0)["fog"].str());
}

// Random choices

TEST_F(host_screen, random_choices_are_drawn_from_the_era_on_the_host)
{
	std::vector<std::string> outcomes;
	for(int run = 0; run < 2; ++run) {
		std::srand(11);
		mp::connect& c = open(setup("plain"));
		mp::connect::side& s = c.sides()[0];
		ASSERT_EQ(0, s.faction()); // the era's random faction
		s.resolve_random_choices();
		ASSERT_NE(0, s.faction());
		const config& faction = *game_cfg.find_child("era", "id", translatable_string("host_era"))
									 ->get_children("multiplayer_side")[static_cast<std::size_t>(s.faction())];
		const std::string pool =
			faction["random_leader"].empty() ? faction["leader"].str() : faction["random_leader"].str();
		EXPECT_NE(std::string::npos, pool.find(s.leader())) << s.leader();
		EXPECT_TRUE(s.gender() == "male" || s.gender() == "female") << s.gender();
		outcomes.push_back(std::to_string(s.faction()) + s.leader() + s.gender());
		screen.reset();
	}
	// The same seed, the same draws.
	EXPECT_EQ(outcomes[0], outcomes[1]);
}

TEST_F(host_screen, random_choices_that_cannot_be_made)
{
	struct row
	{
		const char* era;
		const char* message;
	};
	const row rows[] = {
		{"only_random", "Only random sides in the current era."},
		{"leaderless", "Unable to find a leader type for faction Hollow"},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.era);
		mp::game_setup params = setup("plain");
		params.era_id = r.era;
		mp::connect& c = open(params);
		mp::connect::side& s = c.sides()[0];
		// Ask for a random leader where the faction offers one to choose.
		const std::vector<std::string>& leaders = s.leader_box().items();
		s.leader_box().set_selected(static_cast<int>(leaders.size()) - 1);
		sent.clear();
		try {
			c.start_game();
			ADD_FAILURE() << "no error";
		} catch(const config::error& e) {
			EXPECT_EQ(r.message, e.message);
		}
		// The start is abandoned before anything goes out.
		EXPECT_TRUE(sent.empty());
		screen.reset();
	}
}

// The start

TEST_F(host_screen, the_start_stops_updates_sends_the_last_difference_and_fills_the_state)
{
	recording_engine engine;
	game_events::engine_scope engine_installed(engine);
	const replay saved_recorder = recorder;
	mp::game_setup params = setup("plain");
	params.scenario.add_child("time", parse("id=day\n"));
	params.scenario.add_child("time", parse("id=night\n"));
	mp::connect& c = open(params);
	sent.clear();
	c.start_game();
	recorder = saved_recorder;

	EXPECT_EQ((std::vector<std::string>{"stop_updates", "scenario_diff", "start_game"}), sent_tags());
	// The time of day is fixed now, and travels in the difference.
	EXPECT_FALSE(c.level()["current_tod"].empty());
	EXPECT_NE(std::string::npos, kvl_string(sent[1]).find("current_tod")) << kvl_string(sent[1]);
	// Random choices are definite in what the peers get.
	EXPECT_NE("random", level_side(0)["type"].str());

	const game_state& state = c.get_state();
	EXPECT_EQ("multiplayer", state.campaign_type);
	EXPECT_EQ(3u, state.starting_pos.get_children("side").size());
	ASSERT_EQ(1u, engine.added.size());
	EXPECT_EQ("era_events", engine.added[0].first);
	EXPECT_EQ(1u, engine.added[0].second);
}

} // namespace
