// The host's set-up screen on the dummy driver: the level it builds from the
// game set-up, its side rows and what they write, the random choices and the
// start of the game. Sends are recorded in order.

#include "multiplayer/multiplayer_connect.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "scenario/game_events.hpp"
#include "server/korvaned_process.hpp"
#include "sides/network_hooks.hpp"
#include "sides/statistics.hpp"
#include "support/color_registry.hpp"
#include "support/dialog_answers.hpp"
#include "support/display_screen.hpp"
#include "support/drawn_text.hpp"
#include "support/game_language.hpp"
#include "support/kvl_text.hpp"
#include "support/pushed_input.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "widgets/menu.hpp"

#include "host_screen_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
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

using korvane::test::recording_engine;

class host_screen : public korvane::test::host_screen_fixture
{
protected:
	void SetUp() override
	{
		host_screen_fixture::SetUp();
		sent.clear();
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

	/**
	 * Chooses item @a index of @a box as the host does: a click opens its
	 * drop-down, where Down and Return pick the item. The screen sees the
	 * choice on its next frame.
	 */
	void choose(gui::combo& box, int index)
	{
		// The drop-down opens under the box; a menu built alike shows where its rows are.
		const SDL_Rect loc = box.location();
		gui::menu probe(video, box.items(), true, -1, -1, nullptr, nullptr, false);
		probe.set_location(loc.x + 10, loc.y + loc.h + 10);
		const SDL_Rect row = probe.row_rect(static_cast<unsigned>(index));
		int waits = 0;
		clock.on_delay = [&] {
			if(waits++ == 0) {
				korvane::test::push_click(row.x + 5, row.y + row.h / 2);
			} else if(waits > 1000) {
				throw std::runtime_error("the drop-down stays open");
			}
		};
		korvane::test::push_click(loc);
		events::pump();
		events::raise_process_event();
		clock.on_delay = nullptr;
		ASSERT_EQ(index, box.selected());
	}

	/** The level's [side] of row @a n. */
	const config& level_side(std::size_t n) const { return *screen->level().get_children("side").at(n); }

	sides::send_data_scope sends{record_send};
};

network::connection host_connection = 0;
/** The screen's sends over the host's connection only (every client of the test lives in this process). */
void send_as_host(const config& cfg, int, bool gzipped)
{
	sent.push_back(cfg);
	network::send_data(cfg, host_connection, gzipped);
}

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

// Through korvaned: the game the screen announces is listed in the server's lobby.
TEST_F(host_screen, a_real_server_lists_the_hosted_game_in_its_lobby)
{
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", ""), dir.path());
	const korvane::test::client_network net;
	korvane::test::test_client host(server.port()), watcher(server.port());
	ASSERT_TRUE(host.log_in("host"));
	ASSERT_TRUE(watcher.log_in("watcher"));
	for(korvane::test::test_client* c : {&host, &watcher}) {
		while(!c->receive(200).empty()) {
		}
	}
	host_connection = host.connection();
	const sides::send_data_scope to_server(&send_as_host);
	open(setup("plain"));
	ASSERT_EQ((std::vector<std::string>{"create_game", "level"}), sent_tags());

	bool listed = false;
	for(int i = 0; i < 20 && !listed; ++i) {
		const config doc = watcher.receive();
		if(doc.empty()) {
			break;
		}
		const std::string listing = kvl_string(doc);
		// The game's name, its scenario and one of its two player sides free (the computer's is no slot).
		listed = listing.find("[game]") != std::string::npos && listing.find("name=\"Dusk Duel\"") != std::string::npos
				 && listing.find("mp_scenario=\"plain\"") != std::string::npos
				 && listing.find("slots=\"1/2\"") != std::string::npos;
	}
	EXPECT_TRUE(listed) << "the watcher never saw the game listed";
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

// Saved games

/** Writes the fixture save @a name as the only save, with the running version where it says so. */
void write_only_save(const std::string& name)
{
	std::string text = slurp(KORVANE_FIXTURES_DIR "/mp_host/saves/" + name + ".cfg");
	for(std::size_t at = text.find("@VERSION@"); at != std::string::npos; at = text.find("@VERSION@")) {
		text.replace(at, 9, game_config::version);
	}
	for(const char* old :
		{"mp_resumed", "mp_start", "mp_vanished_era", "mp_old_version", "mp_other_version", "single_player"}) {
		std::remove((get_saves_dir() + "/" + std::string(old)).c_str());
	}
	std::ofstream(get_saves_dir() + "/" + name) << text;
}

TEST_F(host_screen, saved_games_that_cannot_be_continued_go_back_to_the_create_screen)
{
	struct row
	{
		const char* save;
		std::vector<SDLKey> keys;
		mp::ui::result result;
	};
	const std::vector<row> rows = {
		{"mp_resumed", {SDLK_ESCAPE}, mp::ui::CREATE},                      // the load dialog cancelled
		{"single_player", {SDLK_RETURN, SDLK_RETURN}, mp::ui::CREATE},      // "This is not a multiplayer save"
		{"mp_old_version", {SDLK_RETURN, SDLK_RETURN}, mp::ui::CREATE},     // too old to be loaded
		{"mp_other_version", {SDLK_RETURN, SDLK_RETURN}, mp::ui::CONTINUE}, // asked, and tried
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.save);
		write_only_save(r.save);
		sent.clear();
		mp::game_setup params = setup("plain");
		params.load_saved_game = true;
		params.scenario.clear();
		{
			korvane::test::dialog_answers answers;
			answers.answer_with(r.keys);
			open(params);
			EXPECT_TRUE(answers.done());
		}
		EXPECT_EQ(r.result, screen->get_result());
		// A game given up is never announced.
		EXPECT_EQ(r.result == mp::ui::CREATE, sent.empty());
		screen.reset();
	}
}

TEST_F(host_screen, a_saved_game_is_continued_from_its_snapshot)
{
	write_only_save("mp_resumed");
	statistics_clear();
	mp::game_setup params = setup("plain");
	params.load_saved_game = true;
	params.allow_observers = true;
	params.scenario.clear();
	{
		korvane::test::dialog_answers answers;
		answers.answer_with({SDLK_RETURN});
		open(params);
	}
	mp::connect& c = *screen;
	ASSERT_EQ(mp::ui::CONTINUE, c.get_result());
	const config& level = c.level();
	const std::pair<const char*, const char*> keys[] = {{"savegame", "yes"}, {"id", "dusk_ford"}, {"name", "Dusk Ford"},
		{"turn", "3"}, {"turn_at", "3"}, {"turns", "20"}, {"mp_fog", "yes"}, {"experience_modifier", "70"},
		{"random_seed", "77"}, {"random_calls", "5"}, {"observer", "yes"}};
	for(const auto& [key, value] : keys) {
		EXPECT_EQ(value, level[key].str()) << key;
	}
	for(const char* child : {"snapshot", "replay", "replay_start", "statistics", "era"}) {
		EXPECT_NE(nullptr, level.child(child)) << child;
	}
	EXPECT_EQ("Game Lobby: Dusk Duel - Dusk Ford", c.title().caption());

	// The rows show what the save holds; the host takes the side saved under its name.
	ASSERT_EQ(3u, c.sides().size());
	EXPECT_EQ(1, c.find_player_side("host"));
	EXPECT_EQ(mp::CNTR_NETWORK, c.sides()[0].get_controller());
	EXPECT_EQ(mp::CNTR_COMPUTER, c.sides()[2].get_controller());
	struct shown
	{
		const char* faction;
		const char* leader;
		const char* gender;
	};
	const shown rows[] = {{"Stoneclan", "-", "-"}, {"Woodfolk", "Bowwoman", "Female ♀"}, {"Woodfolk", "Warden", "-"}};
	for(std::size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		mp::connect::side& s = c.sides()[i];
		EXPECT_EQ(std::vector<std::string>{rows[i].faction}, s.faction_box().items());
		EXPECT_EQ(std::vector<std::string>{rows[i].leader}, s.leader_box().items());
		EXPECT_EQ(std::vector<std::string>{rows[i].gender}, s.gender_box().items());
		EXPECT_FALSE(s.faction_box().enabled());
		EXPECT_TRUE(s.controller_box().enabled());
	}
	// A saved side keeps its keys but those of the player and is not changed further.
	const config& first = level_side(0);
	EXPECT_EQ("no", first["allow_changes"].str());
	EXPECT_EQ("120", first["gold"].str());
	EXPECT_EQ("ann", first["save_id"].str());
	EXPECT_EQ("(Vacant slot)", first["user_description"].str());
	EXPECT_TRUE(first["type"].empty());
	EXPECT_TRUE(first["share_view"].empty());

	// Its era's events are the save's already: none are added at the start.
	recording_engine engine;
	game_events::engine_scope engine_installed(engine);
	const replay saved_recorder = recorder;
	c.sides()[0].set_controller(mp::CNTR_LOCAL);
	c.start_game();
	recorder = saved_recorder;
	EXPECT_TRUE(engine.added.empty());
	EXPECT_FALSE(c.get_state().snapshot.empty());
}

TEST_F(host_screen, saved_games_from_their_start_and_without_their_era)
{
	struct row
	{
		const char* save;
		std::size_t rows;
		bool era;
	};
	const row rows[] = {{"mp_start", 1, true}, {"mp_vanished_era", 3, false}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.save);
		write_only_save(r.save);
		mp::game_setup params = setup("plain");
		params.load_saved_game = true;
		params.scenario.clear();
		{
			korvane::test::dialog_answers answers;
			answers.answer_with({SDLK_RETURN});
			open(params);
		}
		ASSERT_EQ(mp::ui::CONTINUE, screen->get_result());
		const config& level = screen->level();
		EXPECT_EQ(r.rows, screen->sides().size());
		EXPECT_EQ(r.era, level.child("era") != nullptr);
		if(std::string(r.save) == "mp_start") {
			// Saved at the start: the starting position stands in for the snapshot.
			const config& snapshot = *level.child("snapshot");
			EXPECT_EQ("dusk_ford", snapshot["id"].str());
			EXPECT_EQ(1u, snapshot.get_children("side").size());
			EXPECT_EQ("dusk_ford", (*level.child("replay_start"))["id"].str());
			EXPECT_EQ("1", level["turn"].str());
			EXPECT_EQ("12", level["random_seed"].str());
		} else {
			// No era: no factions to choose, the game still opens.
			EXPECT_EQ(std::vector<std::string>{"Stoneclan"}, screen->sides()[0].faction_box().items());
		}
		screen.reset();
	}
}

// The rows' widgets

TEST_F(host_screen, the_controller_box_keeps_the_host_and_shows_the_separator_as_no_choice)
{
	mp::connect& c = open(setup("plain"));
	c.set_location(video.screen_area());
	mp::connect::side& third = c.sides()[2];
	EXPECT_EQ((std::vector<std::string>{"Network Player", "Local Player", "Computer Player", "Empty", "----", "host"}),
		third.controller_box().items());

	// The separator: the previous choice shows again, nothing changes, nothing goes out.
	sent.clear();
	choose(third.controller_box(), 4);
	c.process_event();
	EXPECT_EQ(0, third.controller_box().selected());
	EXPECT_EQ(mp::CNTR_NETWORK, third.get_controller());
	EXPECT_TRUE(sent.empty());

	// Giving the host's name to a free row: the host's old row goes to the default controller.
	choose(third.controller_box(), 5);
	c.process_event();
	EXPECT_EQ("host", third.get_player_id());
	EXPECT_EQ(mp::CNTR_LOCAL, third.get_controller());
	EXPECT_EQ(5, third.controller_box().selected());
	EXPECT_TRUE(c.sides()[0].get_player_id().empty());
	EXPECT_EQ(mp::CNTR_NETWORK, c.sides()[0].get_controller());
	EXPECT_EQ(0, c.sides()[0].controller_box().selected());
	ASSERT_EQ((std::vector<std::string>{"scenario_diff"}), sent_tags());
	EXPECT_EQ("host", level_side(2)["current_player"].str());
	// The first row is vacant now.
	EXPECT_EQ("Waiting for players to join...", c.status_label().caption());

	// The host's own row given to the computer: the host stays known, the row loses its player.
	choose(third.controller_box(), 2);
	c.process_event();
	EXPECT_TRUE(third.get_player_id().empty());
	EXPECT_EQ(mp::CNTR_COMPUTER, third.get_controller());
	EXPECT_EQ(1u, c.users().size());
	EXPECT_EQ("ai", level_side(2)["controller"].str());
	// The computer row shows its player box instead of the description.
	EXPECT_FALSE(third.ai_box().hidden());
	EXPECT_TRUE(third.description_label().hidden());
}

TEST_F(host_screen, players_given_to_other_rows_swap_and_a_network_player_taken_off_is_kicked)
{
	mp::game_setup params = setup("teams_apart");
	mp::connect& c = open(params);
	c.set_location(video.screen_area());
	// ann joins on the second row, bob on the third.
	c.process_network_data(parse("side=2\nname=ann\n"), 7);
	c.process_network_data(parse("side=3\nname=bob\n"), 8);
	ASSERT_EQ(1, c.find_player_side("ann"));
	ASSERT_EQ(2, c.find_player_side("bob"));
	const std::vector<std::string> items = c.sides()[0].controller_box().items();
	ASSERT_EQ((std::vector<std::string>{"Network Player", "Local Player", "Computer Player", "Empty", "----", "host",
				  "ann", "bob"}),
		items);

	// The host's row given to bob: the two rows swap their players and controllers.
	choose(c.sides()[0].controller_box(), 7);
	c.process_event();
	EXPECT_EQ("bob", c.sides()[0].get_player_id());
	EXPECT_EQ(mp::CNTR_NETWORK, c.sides()[0].get_controller());
	EXPECT_EQ("host", c.sides()[2].get_player_id());
	EXPECT_EQ(mp::CNTR_LOCAL, c.sides()[2].get_controller());
	EXPECT_EQ(5, c.sides()[2].controller_box().selected()); // the host, the first user
	EXPECT_EQ("bob", level_side(0)["current_player"].str());
	EXPECT_EQ("host", level_side(2)["current_player"].str());

	// ann's row given to the computer: ann is kicked and forgotten.
	sent.clear();
	choose(c.sides()[1].controller_box(), 2);
	c.process_event();
	EXPECT_TRUE(c.sides()[1].get_player_id().empty());
	EXPECT_EQ(mp::CNTR_COMPUTER, c.sides()[1].get_controller());
	ASSERT_FALSE(sent.empty());
	ASSERT_NE(nullptr, sent.front().child("kick"));
	EXPECT_EQ("ann", (*sent.front().child("kick"))["username"].str());
	EXPECT_EQ(c.users().end(), c.find_user("ann"));
	EXPECT_EQ(7u, c.sides()[0].controller_box().items().size());
}

TEST_F(host_screen, the_faction_leader_team_and_colour_boxes_and_the_sliders)
{
	mp::connect& c = open(setup("plain"));
	c.set_location(video.screen_area());
	mp::connect::side& first = c.sides()[0];
	sent.clear();

	choose(first.faction_box(), 2);
	c.process_event();
	EXPECT_EQ(2, first.faction());
	EXPECT_EQ("Stoneclan", level_side(0)["id"].str());
	EXPECT_EQ("Pikeman", level_side(0)["type"].str());
	EXPECT_TRUE(first.leader_box().enabled());

	choose(first.team_box(), 2);
	choose(first.colour_box(), 4);
	c.process_event();
	EXPECT_EQ("3", level_side(0)["team_name"].str());
	EXPECT_EQ("5", level_side(0)["colour"].str());

	// The computer's box shows once the row is the computer's; it stores the name, not the text shown.
	choose(first.controller_box(), 2);
	c.process_event();
	choose(first.ai_box(), 1);
	c.process_event();
	EXPECT_EQ("sample_ai", first.ai_algorithm());
	EXPECT_EQ("sample_ai", (*level_side(0).child("ai"))["ai_algorithm"].str());
	EXPECT_EQ("Default AI", first.ai_box().items()[0]);

	struct row
	{
		int income;
		const char* text;
	};
	for(const row& r : {row{-2, "(-2)"}, row{3, "+3"}, row{0, "Normal"}}) {
		first.income_slider().set_value(r.income);
		c.process_event();
		EXPECT_EQ(r.text, first.income_label().caption());
		EXPECT_EQ(std::to_string(r.income), level_side(0)["income"].str());
	}
	first.gold_slider().set_value(175);
	c.process_event();
	EXPECT_EQ("175", first.gold_label().caption());
	EXPECT_EQ("175", level_side(0)["gold"].str());

	// Every change went out as one difference a frame; a frame without one sends nothing.
	const std::size_t diffs = sent.size();
	EXPECT_EQ(std::vector<std::string>(diffs, "scenario_diff"), sent_tags());
	c.process_event();
	EXPECT_EQ(diffs, sent.size());
}

TEST_F(host_screen, names_that_differ_stay_apart_on_the_row_choosers)
{
	mp::connect& c = open(setup("plain"));
	c.set_location(video.screen_area());
	mp::connect::side& first = c.sides()[0];
	for(gui::combo* box :
		{&first.controller_box(), &first.faction_box(), &first.leader_box(), &first.team_box(), &first.colour_box()}) {
		EXPECT_GE(box->width(), 100u) << box->caption() << ": the box fills its column";
	}
	const struct
	{
		gui::combo& box;
		std::vector<std::string> names;
	} choosers[] = {{first.leader_box(), {"&units/a.png=Ysk Gravewright", "&units/b.png=Ysk Glimmer"}},
		{first.faction_box(), {"Vell Wardens", "Vell Stonecasters", "Ysk Barrow", "Ysk Glimmers"}}};
	for(const auto& chooser : choosers) {
		chooser.box.set_items(chooser.names);
		std::set<std::string> shown;
		for(std::size_t i = 0; i < chooser.names.size(); ++i) {
			chooser.box.set_selected(static_cast<int>(i));
			const std::string& item = chooser.names[i];
			const std::string name = item.substr(item.find('=') + 1);
			std::string kept = chooser.box.caption();
			if(kept.size() > 3 && kept.compare(kept.size() - 3, 3, "...") == 0) {
				kept.resize(kept.size() - 3);
			}
			EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << kept;
			// More than the race's prefix ("Ysk G", "Vell ") that the names share.
			EXPECT_GE(kept.size(), 10u) << name << " shown as " << chooser.box.caption();
			shown.insert(chooser.box.caption());
		}
		EXPECT_EQ(chooser.names.size(), shown.size()) << "every name told apart";
	}
}

TEST_F(host_screen, ready_cancel_and_the_rows_vector_growing)
{
	mp::connect& c = open(setup("plain"), mp::CNTR_LOCAL);
	c.set_location(video.screen_area());
	// A game on this machine: no row waits, ready is enabled.
	EXPECT_TRUE(c.ready_button().enabled());
	korvane::test::push_click(c.ready_button().location());
	events::pump();
	c.process_event();
	EXPECT_EQ(mp::ui::PLAY, c.get_result());

	// Cancel without a connection sends nothing and quits.
	c.set_result(mp::ui::CONTINUE);
	sent.clear();
	korvane::test::push_click(c.cancel_button().location());
	events::pump();
	c.process_event();
	EXPECT_EQ(mp::ui::QUIT, c.get_result());
	EXPECT_TRUE(sent.empty());

	// Rows copied as the vector grows keep their choosers on their own boxes.
	std::vector<mp::connect::side> rows;
	for(int i = 0; i < 9; ++i) {
		rows.push_back(c.sides()[static_cast<std::size_t>(i % 3)]);
	}
	for(std::size_t i = 0; i < rows.size(); ++i) {
		EXPECT_EQ(kvl_string(c.sides()[i % 3].make_config()), kvl_string(rows[i].make_config())) << i;
	}
	rows[3].take_network_player(parse("name=ann\nfaction=1\nleader=Warden\n"));
	EXPECT_EQ("Warden", rows[3].make_config()["type"].str());
	EXPECT_EQ("random", c.sides()[0].make_config()["type"].str());
	EXPECT_EQ("random", rows[0].make_config()["type"].str());
}

/** A row given to the computer: its player-type button reads whole as drawn, in English and German. */
TEST_F(host_screen, the_computer_players_button_reads_whole)
{
	for(const char* locale : {"en_GB", "de_DE"}) {
		SCOPED_TRACE(locale);
		const korvane::test::game_language_scope language(locale);
		mp::connect& c = open(setup("factions", true));
		c.set_location(video.screen_area());
		gui::combo& box = c.sides()[1].controller_box();
		choose(box, 2);
		for(int pass = 0; pass < 3; ++pass) {
			events::raise_process_event();
			events::raise_draw_event();
			video.flip();
		}
		const surface shot = make_neutral_surface(video.get_surface());
		EXPECT_FALSE(korvane::test::save_screenshot(shot, std::string("connect_computer_player_") + locale).empty());
		const std::string caption = _("Computer Player");
		const int size = gui::button::font_size;
		EXPECT_GT(korvane::test::drawn_whole_at(shot, box.location(), caption, {size, size - 1, size - 2},
					  font::colour_button_text),
			0)
			<< caption;
	}
}

TEST_F(host_screen, the_screen_as_the_host_sees_it)
{
	mp::connect& c = open(setup("factions", true));
	c.set_location(video.screen_area());
	for(int pass = 0; pass < 3; ++pass) {
		events::raise_process_event();
		events::raise_draw_event();
		video.flip();
	}
	EXPECT_FALSE(korvane::test::save_screenshot(make_neutral_surface(video.get_surface())).empty());
	// Frames that change nothing keep a gold above the slider's range.
	EXPECT_EQ(900, c.sides()[5].gold());
	EXPECT_EQ("900", c.sides()[5].gold_label().caption());
	// Every row shows its number, the first in the pane's top band.
	EXPECT_FALSE(c.sides()[0].controller_box().hidden());
	EXPECT_LT(c.sides()[0].controller_box().location().y, c.sides()[1].controller_box().location().y);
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
