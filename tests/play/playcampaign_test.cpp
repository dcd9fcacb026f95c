// The campaign loop on the headless play screen: the shipped campaign played
// by script with its carry-over and start-of-scenario save, the level results,
// the sources (snapshot, starting position, generated scenarios and maps),
// the guarded errors and the autosave clean-up; the hand-over of a network
// game's next scenario, with the sends recorded and the received documents
// answered in place of the network.

#include "play/playcampaign.hpp"

#include "base/filesystem.hpp"
#include "base/kvl_exception.hpp"
#include "commands/network_dialogs.hpp"
#include "commands/save_name_dialog.hpp"
#include "mapgen/map_generator.hpp"
#include "media/events.hpp"
#include "preferences/general.hpp"
#include "replay/checksum.hpp"
#include "replay/replay.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "sides/team.hpp"
#include "support/kvl_text.hpp"
#include "support/load_game.hpp"
#include "support/recording_map_screen.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using korvane::test::play_fixture;

/** The game's data with the campaign's scenarios, at normal difficulty, read once. */
const config& campaign_config()
{
	static const config cfg = [] {
		korvane::test::data_dir_scope dd(KORVANE_SOURCE_DIR);
		preproc_map defines;
		defines["CAMPAIGN_SALTMARSH_OATH"] = preproc_define();
		defines["NORMAL"] = preproc_define();
		config c;
		std::unique_ptr<std::istream> in(preprocess_file("data/", &defines));
		read_kvl(c, *in);
		return c;
	}();
	return cfg;
}

std::vector<std::string> error_boxes;
void record_error_box(map_screen&, const std::string& message)
{
	error_boxes.push_back(message);
}

/** The hand-over documents the game sent to the peers (its [turn] data left out). */
std::vector<config> handed_over;
void record_send(const config& cfg, int, bool)
{
	if(cfg.child("store_next_scenario") != nullptr || cfg.child("load_next_scenario") != nullptr) {
		handed_over.push_back(cfg);
	}
}

/** The generator "fake": a crossing with its own story and next scenario, or the crossing's map. */
class fake_generator : public map_generator
{
public:
	explicit fake_generator(std::vector<std::string>* calls) : calls_(calls) {}
	bool allow_user_config() const override { return false; }
	void user_config(display&) override {}
	std::string name() const override { return "fake"; }
	std::string create_map(const std::vector<std::string>& args) override
	{
		calls_->push_back("map " + utils::join(args, ' '));
		return korvane::test::crossing_level()["map_data"].str();
	}
	config create_scenario(const std::vector<std::string>& args) override
	{
		calls_->push_back("scenario " + utils::join(args, ' '));
		config s = korvane::test::crossing_level();
		s["id"] = "generated";
		s["next_scenario"] = "elsewhere";
		s.add_child("story").add_child("part")["story"] = "Generated";
		return s;
	}

private:
	std::vector<std::string>* calls_;
};

class playcampaign : public korvane::test::single_play
{
protected:
	void SetUp() override
	{
		single_play::SetUp();
		error_boxes.clear();
		handed_over.clear();
		preferences::set_login("Aldric");
		preferences::set_delete_saves(false);
		preferences::set_save_replays(false);
		ai_script = [](korvane::test::scripted_ai&) {};
	}
	void TearDown() override
	{
		team_player.idle = nullptr;
		single_play::TearDown();
	}

	/** A scenario on the crossing: side 1 the persistent player Aldric, side 2 a computer player. */
	static config chain_scenario(const std::string& id, const std::string& next)
	{
		config s = korvane::test::crossing_level();
		s["id"] = id;
		s["name"] = id;
		s["next_scenario"] = next;
		config& one = *s.get_children("side")[0];
		one["save_id"] = "Aldric";
		one["persistent"] = "1";
		(*s.get_children("side")[1])["controller"] = "ai";
		return s;
	}

	/** The game data with the chain scenarios under "scenario". */
	config chain_config(std::vector<config> scenarios)
	{
		config cfg = game_cfg();
		for(const config& s : scenarios) {
			cfg.add_child("scenario", s);
		}
		return cfg;
	}

	/**
	 * At the first human turn of each scenario of @a results the player ends
	 * it with that result, as the scenario's [endlevel] would (its carry-over
	 * settings, no early-finish bonus); on a finished map it leaves at once.
	 */
	void end_scenarios_with(const std::map<std::string, level_result>& results)
	{
		ended_.clear();
		team_player.idle = [this, results] {
			if(team::installed_sides() == nullptr || unit_map_ref == nullptr) {
				return;
			}
			const std::string id = state.scenario;
			const auto it = results.find(id);
			if(it != results.end() && ended_.count(id) == 0) {
				if(wait_for_autosave && autosaves_of(state.label) == 0) {
					return;
				}
				ended_.insert(id);
				played.push_back(id);
				start_gold.push_back(team::installed_sides()->at(0).gold());
				throw end_level_exception(it->second, false, carryover_percentage(), carryover_add());
			}
			// Lingering on the finished map: leaving it ends the level again, which the runner ignores.
			throw end_level_exception(level_result::victory);
		};
	}

	/** The game's autosaves of the game @a label. */
	static int autosaves_of(const std::string& label)
	{
		int n = 0;
		for(const save_info& s : get_saves_list()) {
			n += is_autosave_name(label, s.name) ? 1 : 0;
		}
		return n;
	}

	level_result run(const config& cfg, bool skip = false, io_type io = io_none)
	{
		return play_scenarios(screen, state, cfg, korvane::test::core_unit_data().data, log, io, skip);
	}

	/** An empty save named as the game lists @a name. */
	static void write_save(std::string name)
	{
		save_name_to_file(name);
		std::ofstream(get_saves_dir() + "/" + name) << "\n";
	}
	static std::vector<std::string> save_names()
	{
		std::vector<std::string> names;
		for(const save_info& s : get_saves_list()) {
			names.push_back(s.name);
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	korvane::test::recording_map_screen screen{video};
	/** The player at the screen: acts at every pump, never inside itself. */
	korvane::test::scripted_input team_player;
	std::vector<std::string> played;
	std::vector<int> start_gold;
	std::vector<std::string> replay_offers;
	save_index_scope index_;
	error_box_scope boxes_{&record_error_box};
	hook_scope<dialogs::save_name_function> save_names_{dialogs::save_name_hook(),
		[this](const std::string& title, const std::string&, const std::string&, std::string& name) {
			replay_offers.push_back(title + ": " + name);
			return 1; // cancelled
		}};
	hook_scope<campaign_question_function> questions_{campaign_question_hook(),
		[this](const std::string& title, const std::string&) {
			questions.push_back(title);
			return answer_yes;
		}};
	std::vector<std::string> questions;
	bool answer_yes = true;
	/** What the network delivers to a joined player's waits, in order; when it runs out the player cancels. */
	std::deque<config> incoming;
	/** The titles of the waits. */
	std::vector<std::string> waits;
	hook_scope<dialogs::network_receive_function> receives_{dialogs::network_receive_hook(),
		[this](const std::string& title, config& cfg, network::connection) -> network::connection {
			waits.push_back(title);
			cfg.clear();
			if(incoming.empty()) {
				return 0;
			}
			cfg = incoming.front();
			incoming.pop_front();
			return 1;
		}};
	sides::send_data_scope sends_{&record_send};
	/** The player ends a scenario only once its first human turn began (its autosave is written). */
	bool wait_for_autosave = false;

private:
	std::set<std::string> ended_;
};

TEST_F(playcampaign, the_campaign_carries_units_and_gold_and_its_start_save_plays_on)
{
	preferences::set_delete_saves(true);
	state.label = "";
	state.campaign_type = "scenario";
	state.abbrev = "SO";
	state.scenario = "so_01_ford_watch";
	state.difficulty = "NORMAL";
	state.campaign_define = "CAMPAIGN_SALTMARSH_OATH";
	// A finished earlier run's autosave, and a save the player named after one.
	write_save("SO-The Ford Watch-Auto-Save3");
	write_save("SO-The Ford Watch-Auto-Save3 before the siege");

	std::vector<std::string> second_units;
	std::vector<std::string> stories;
	hook_scope<playsingle_controller::story_function> story{playsingle_controller::story_hook(),
		[&](display&, const config& story_cfg, const config&) {
			for(const config* part : story_cfg.get_children("part")) {
				stories.push_back((*part)["story"].str());
			}
		}};
	end_scenarios_with({{"so_01_ford_watch", level_result::victory}, {"so_02_drowned_passage", level_result::victory}});
	const auto inner = team_player.idle;
	team_player.idle = [&] {
		if(state.scenario == "so_02_drowned_passage" && second_units.empty() && unit_map_ref != nullptr) {
			for(auto it = unit_map_ref->begin(); it != unit_map_ref->end(); ++it) {
				if(it->second.side() == 1) {
					second_units.push_back(it->second.description());
				}
			}
			for(const unit& u : state.players.at("Maren").available_units) {
				second_units.push_back("recall " + u.description());
			}
		}
		inner();
	};

	EXPECT_EQ(run(campaign_config()), level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"so_01_ford_watch", "so_02_drowned_passage"}));
	ASSERT_EQ(start_gold.size(), 2u);
	EXPECT_EQ(start_gold[1], 60 + start_gold[0] * 80 / 100);
	// The leader on the map, the others on the recall list.
	EXPECT_EQ(second_units, (std::vector<std::string>{"Maren", "recall Oswy", "recall Tamsin", "recall Hadley"}));
	EXPECT_EQ(stories.size(), 2u);
	EXPECT_EQ(state.label, "SO-The Drowned Passage");
	EXPECT_EQ(error_boxes, std::vector<std::string>{});
	// The recorder's saves hold the campaign's players no longer: their units
	// name the unit types of data that may be gone before the next game.
	EXPECT_TRUE(recorder.get_save_state().players.empty());

	// The autosaves of both scenarios went; the player's own save stayed; the start of scenario 2 was saved.
	const std::vector<std::string> saves = save_names();
	EXPECT_NE(std::find(saves.begin(), saves.end(), "SO-The Ford Watch-Auto-Save3 before the siege"), saves.end());
	for(const std::string& s : saves) {
		EXPECT_FALSE(is_autosave_name("SO-The Ford Watch", s)) << s;
		EXPECT_FALSE(is_autosave_name("SO-The Drowned Passage", s)) << s;
	}
	ASSERT_TRUE(save_game_exists("SO-The Drowned Passage"));

	// The start-of-scenario save, loaded: the scenario by id, the same gold and recall list.
	korvane::test::load_game(korvane::test::core_unit_data().data,
		std::string("SO-The Drowned Passage") + (preferences::compress_saves() ? ".gz" : ""), state);
	EXPECT_EQ(state.scenario, "so_02_drowned_passage");
	EXPECT_TRUE(state.starting_pos.empty());
	EXPECT_TRUE(recorder.is_empty());
	const int carried = start_gold[1];
	second_units.clear();
	played.clear();
	start_gold.clear();
	end_scenarios_with({{"so_02_drowned_passage", level_result::victory}});
	const auto again = team_player.idle;
	team_player.idle = [&] {
		if(second_units.empty() && unit_map_ref != nullptr) {
			for(const unit& u : state.players.at("Maren").available_units) {
				second_units.push_back("recall " + u.description());
			}
		}
		again();
	};
	EXPECT_EQ(run(campaign_config()), level_result::victory);
	EXPECT_EQ(played, std::vector<std::string>{"so_02_drowned_passage"});
	EXPECT_EQ(start_gold, std::vector<int>{carried});
	EXPECT_EQ(second_units, (std::vector<std::string>{"recall Oswy", "recall Tamsin", "recall Hadley"}));
}

TEST_F(playcampaign, each_result_goes_on_or_ends_the_chain)
{
	preferences::set_delete_saves(true);
	preferences::set_save_replays(true);
	wait_for_autosave = true;
	const config cfg = chain_config({chain_scenario("chain_1", "chain_2"), chain_scenario("chain_2", "null"),
		chain_scenario("chain_lost", "nowhere")});
	struct row
	{
		const char* first;
		level_result result;
		bool yes;
		level_result expected;
		std::vector<std::string> played;
		bool replay_offered;
		bool autosave_gone;
		bool start_saved;
		std::vector<std::string> questions;
		io_type io = io_none;
		/** The host's hand-overs: the ids of the scenarios it sent. */
		std::vector<std::string> sent = {};
	};
	const std::vector<row> rows{
		{"chain_1", level_result::victory, true, level_result::victory, {"chain_1", "chain_2"}, true, true, true, {}},
		{"chain_1", level_result::defeat, true, level_result::defeat, {"chain_1"}, false, false, false, {}},
		{"chain_1", level_result::continue_level, true, level_result::victory, {"chain_1", "chain_2"}, false, false,
			true, {}},
		{"chain_1", level_result::continue_level_no_save, true, level_result::victory, {"chain_1", "chain_2"}, false,
			false, false, {}},
		{"chain_1", level_result::quit, true, level_result::quit, {"chain_1"}, false, false, false, {}},
		{"chain_lost", level_result::victory, true, level_result::quit, {"chain_lost"}, true, true, false, {}},
		// A network game's host: a defeat is cleaned up and offered as a replay, then the chain ends.
		{"chain_1", level_result::victory, true, level_result::victory, {"chain_1", "chain_2"}, true, true, true, {},
			io_server, {"chain_2"}},
		{"chain_1", level_result::defeat, true, level_result::defeat, {"chain_1"}, true, true, false, {}, io_server},
		{"chain_1", level_result::continue_level_no_save, true, level_result::victory, {"chain_1", "chain_2"}, false,
			false, false, {}, io_server, {"chain_2"}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.first) + " " + std::to_string(static_cast<int>(r.result)) + " io "
					 + std::to_string(static_cast<int>(r.io)));
		fresh_state();
		handed_over.clear();
		state.label = "";
		state.campaign_type = "scenario";
		state.scenario = r.first;
		recorder.reset();
		error_boxes.clear();
		replay_offers.clear();
		questions.clear();
		played.clear();
		answer_yes = r.yes;
		for(const save_info& s : get_saves_list()) {
			delete_game(s.name);
		}

		// The second scenario's ending is always a victory, with no next one.
		std::map<std::string, level_result> results{{r.first, r.result}, {"chain_2", level_result::victory}};
		end_scenarios_with(results);
		EXPECT_EQ(run(cfg, false, r.io), r.expected);
		EXPECT_EQ(played, r.played);
		std::vector<std::string> sent;
		for(const config& doc : handed_over) {
			const config* next = doc.child("store_next_scenario");
			sent.push_back(next != nullptr ? (*next)["id"].str() : "load");
		}
		EXPECT_EQ(sent, r.sent);
		EXPECT_EQ(!replay_offers.empty() && replay_offers[0] == std::string("Save Replay: ") + r.first + " replay",
			r.replay_offered);
		// The game wrote the autosave of the first turn.
		EXPECT_EQ(autosaves_of(r.first) == 0, r.autosave_gone);
		EXPECT_EQ(save_game_exists("chain_2"), r.start_saved);
		EXPECT_EQ(questions, r.questions);
		if(std::string(r.first) == "chain_lost") {
			EXPECT_EQ(error_boxes, std::vector<std::string>{"Unknown scenario: 'nowhere'"});
		} else {
			EXPECT_EQ(error_boxes, std::vector<std::string>{});
		}
	}
}

TEST_F(playcampaign, a_watched_game_over_asks_whether_to_go_on)
{
	config watch = chain_scenario("chain_watch", "chain_2");
	(*watch.get_children("side")[0])["controller"] = "ai";
	(*watch.get_children("side")[0])["persistent"] = "0";
	config last_watch = watch;
	last_watch["id"] = "chain_last_watch";
	last_watch["name"] = "chain_last_watch";
	last_watch["next_scenario"] = "";
	const config cfg = chain_config({watch, last_watch, chain_scenario("chain_2", "null")});
	struct row
	{
		const char* first;
		bool yes;
		level_result expected;
		std::vector<std::string> questions;
		bool start_saved;
		io_type io = io_none;
		/** Watched to its end, a network game is offered as a replay. */
		bool replay_offered = false;
	};
	const std::vector<row> rows{
		{"chain_watch", true, level_result::victory, {"Game Over"}, true},
		{"chain_watch", false, level_result::game_over_observed, {"Game Over"}, false},
		{"chain_last_watch", true, level_result::game_over_observed, {}, false},
		{"chain_watch", true, level_result::victory, {"Game Over"}, true, io_server, true},
		{"chain_last_watch", true, level_result::game_over_observed, {}, false, io_server, true},
	};
	preferences::set_save_replays(true);
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.first) + (r.yes ? " yes" : " no") + (r.io == io_server ? " host" : ""));
		fresh_state();
		state.label = "";
		state.campaign_type = "scenario";
		state.scenario = r.first;
		recorder.reset();
		questions.clear();
		played.clear();
		replay_offers.clear();
		answer_yes = r.yes;
		for(const save_info& s : get_saves_list()) {
			delete_game(s.name);
		}
		// Side 1's computer player wins at once; chain_2's player ends it with a victory.
		ai_script = [](korvane::test::scripted_ai&) { throw end_level_exception(level_result::victory, false); };
		end_scenarios_with({{"chain_2", level_result::victory}});
		EXPECT_EQ(run(cfg, false, r.io), r.expected);
		EXPECT_EQ(questions, r.questions);
		// chain_2 is won by its player: offered as every victory is.
		const bool watched_offer =
			!replay_offers.empty() && replay_offers[0] == std::string("Save Replay: ") + r.first + " replay";
		EXPECT_EQ(watched_offer, r.replay_offered);
		EXPECT_EQ(save_game_exists("chain_2"), r.start_saved);
	}
}

TEST_F(playcampaign, a_resumed_snapshot_takes_gold_recruits_variables_label_and_menu_items)
{
	const config cfg = chain_config({chain_scenario("chain_1", "null")});
	state.campaign_type = "scenario";
	state.scenario = "chain_1";
	player_info& aldric = state.players["Aldric"];
	aldric.gold = 5;
	aldric.can_recruit = {"Vell Slinger"};

	// A snapshot as a save holds it: the crossing's sides and units at turn 2.
	config snapshot = chain_scenario("chain_1", "null");
	snapshot["label"] = "Resumed";
	snapshot["turn_at"] = "2";
	config& p = snapshot.add_child("player");
	p["save_id"] = "Aldric";
	p["gold"] = "77";
	(*snapshot.get_children("side")[0])["recruit"] = "Vell Spearhand, ,Vell Outrider";
	snapshot.add_child("variables")["marker"] = "from the snapshot";
	config& item = snapshot.add_child("menu_item");
	item["id"] = "wave";
	item["description"] = "Wave";
	state.snapshot = snapshot;
	ASSERT_TRUE(recorder.at_end());

	std::string marker;
	end_scenarios_with({{"chain_1", level_result::quit}});
	const auto inner = team_player.idle;
	team_player.idle = [&] {
		marker = state.get_variable_const("marker").str();
		inner();
	};
	EXPECT_EQ(run(cfg), level_result::quit);
	EXPECT_EQ(marker, "from the snapshot");
	EXPECT_EQ(state.label, "Resumed");
	EXPECT_EQ(aldric.gold, 77);
	EXPECT_EQ(aldric.can_recruit, (std::set<std::string>{"Vell Outrider", "Vell Spearhand"}));
	EXPECT_EQ(state.menu_items.count("wave"), 1u);

	// A damaged number keeps the player's gold: the game goes on.
	fresh_state();
	state.campaign_type = "scenario";
	state.scenario = "chain_1";
	state.players["Aldric"].gold = 12;
	(*snapshot.child("player"))["gold"] = "12x";
	state.snapshot = snapshot;
	end_scenarios_with({{"chain_1", level_result::quit}});
	EXPECT_EQ(run(cfg), level_result::quit);
	EXPECT_EQ(state.players["Aldric"].gold, 12);
	EXPECT_EQ(error_boxes, std::vector<std::string>{});
}

TEST_F(playcampaign, a_loaded_save_with_commands_left_starts_from_the_starting_position)
{
	const config cfg = chain_config({chain_scenario("chain_1", "null")});
	// A save with a snapshot, a starting position and commands.
	state.campaign_type = "scenario";
	state.scenario = "chain_1";
	state.label = "Loaded";
	state.snapshot = chain_scenario("chain_1", "null");
	state.snapshot["label"] = "From the snapshot";
	state.starting_pos = chain_scenario("chain_1", "null");
	state.starting_pos["name"] = "From the start";
	state.replay_data.add_child("command").add_child("start");
	save_game(state);
	const std::string name = std::string("Loaded") + (preferences::compress_saves() ? ".gz" : "");

	// Loaded to watch its replay, the commands are left: the loop replays them from the starting position.
	recorder.set_skip(true);
	korvane::test::load_game(korvane::test::core_unit_data().data, name, state, true);
	ASSERT_FALSE(recorder.at_end());
	EXPECT_FALSE(recorder.is_skipping());
	state.label = "";
	end_scenarios_with({{"chain_1", level_result::quit}});
	EXPECT_EQ(run(cfg), level_result::quit);
	EXPECT_EQ(state.label, "From the start");
	EXPECT_EQ(state.completion, "running");

	// Loaded to play on, the recorder is at its end: the loop resumes from the snapshot.
	korvane::test::load_game(korvane::test::core_unit_data().data, name, state, false);
	EXPECT_TRUE(recorder.at_end());
	EXPECT_EQ(recorder.command_count(), 1u);
	end_scenarios_with({{"chain_1", level_result::quit}});
	EXPECT_EQ(run(cfg), level_result::quit);
	EXPECT_EQ(state.label, "From the snapshot");
}

TEST_F(playcampaign, generated_scenarios_and_maps_keep_the_written_story_and_next_id)
{
	std::vector<std::string> calls;
	hook_scope<map_generator_factory> factory{map_generator_factory_hook(),
		[&](const std::string& name, const config& generator) -> std::unique_ptr<map_generator> {
			calls.push_back(name + " seed " + generator["seed"].str());
			if(name != "fake") {
				return nullptr;
			}
			return std::make_unique<fake_generator>(&calls);
		}};
	const config fixtures = play_fixture("generated_scenarios.cfg");
	config generated = *fixtures.find_child("scenario", "id", "chain_generated");
	config generated_map = *fixtures.find_child("scenario", "id", "chain_generated_map");
	// The map generator's scenario has the crossing's sides, but no map.
	const config sides = chain_scenario("x", "");
	for(const config* s : sides.get_children("side")) {
		generated_map.add_child("side", *s);
	}
	const config cfg = chain_config({generated, generated_map, chain_scenario("chain_2", "null")});
	std::vector<std::string> stories;
	hook_scope<playsingle_controller::story_function> story{playsingle_controller::story_hook(),
		[&](display&, const config& story_cfg, const config&) {
			for(const config* part : story_cfg.get_children("part")) {
				stories.push_back((*part)["story"].str());
			}
		}};

	for(const char* first : {"chain_generated", "chain_generated_map"}) {
		SCOPED_TRACE(first);
		fresh_state();
		state.label = "";
		state.campaign_type = "scenario";
		state.scenario = first;
		calls.clear();
		stories.clear();
		played.clear();
		end_scenarios_with({{first, level_result::victory}, {"chain_2", level_result::quit}});
		EXPECT_EQ(run(cfg), level_result::quit);
		// The next scenario is the written one, not the generated scenario's "elsewhere".
		EXPECT_EQ(played, (std::vector<std::string>{first, "chain_2"}));
		EXPECT_EQ(error_boxes, std::vector<std::string>{});
		if(std::string(first) == "chain_generated") {
			EXPECT_EQ(calls, (std::vector<std::string>{"fake seed 7", "scenario whole 7"}));
			EXPECT_EQ(stories, std::vector<std::string>{"Written before the generator ran."});
		} else {
			EXPECT_EQ(calls, (std::vector<std::string>{"fake seed 9", "map map 9"}));
		}
	}
}

TEST_F(playcampaign, guarded_errors_show_their_box_and_quit)
{
	// Map text the map cannot take; no map at all, the generator being unknown.
	config broken = chain_scenario("chain_broken", "null");
	broken["map_data"] = "not a map\n, , ,";
	config no_map = chain_scenario("chain_no_map", "null");
	no_map["map_data"] = "";
	no_map["map_generation"] = "missing";
	const config cfg = chain_config({broken, no_map});
	const std::vector<std::pair<const char*, std::string>> rows{
		{"chain_broken", "An error due to possible invalid"},
		{"chain_no_map", "The game could not be loaded: "},
	};
	for(const auto& [first, box] : rows) {
		SCOPED_TRACE(first);
		fresh_state();
		state.label = "";
		state.scenario = first;
		error_boxes.clear();
		end_scenarios_with({{first, level_result::victory}});
		EXPECT_EQ(run(cfg), level_result::quit);
		EXPECT_EQ(played, std::vector<std::string>{});
		ASSERT_EQ(error_boxes.size(), 1u);
		EXPECT_EQ(error_boxes[0].substr(0, box.size()), box);
		// The player reads the reason, not the name of the error's type.
		EXPECT_EQ(error_boxes[0].find("load_game_failed"), std::string::npos) << error_boxes[0];
	}
}

TEST_F(playcampaign, a_failed_start_save_is_reported_and_the_loop_goes_on)
{
	// The next scenario's name cannot be a save file's.
	config second = chain_scenario("chain_2", "null");
	second["name"] = "../outside";
	const config cfg = chain_config({chain_scenario("chain_1", "chain_2"), second});
	state.label = "";
	state.campaign_type = "scenario";
	state.scenario = "chain_1";
	end_scenarios_with({{"chain_1", level_result::victory}, {"chain_2", level_result::victory}});
	EXPECT_EQ(run(cfg), level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2"}));
	EXPECT_EQ(error_boxes, std::vector<std::string>{"The game could not be saved"});
}

TEST_F(playcampaign, clean_autosaves_deletes_only_the_labels_autosaves)
{
	for(const char* name : {"Camp-Auto-Save1", "Camp-Auto-Save12.gz", "Camp-Auto-Save3 before the siege",
			"Camp-Auto-Save", "Camp-Auto-Savex", "Camp 2-Auto-Save1", "Camp"}) {
		write_save(name);
	}
	korvane::test::cerr_capture err;
	clean_autosaves("Camp");
	EXPECT_EQ(save_names(), (std::vector<std::string>{"Camp", "Camp 2-Auto-Save1", "Camp-Auto-Save",
								"Camp-Auto-Save3 before the siege", "Camp-Auto-Savex"}));
	EXPECT_NE(err.str().find("Cleaning saves with prefix 'Camp-Auto-Save'\n"), std::string::npos);
	EXPECT_NE(err.str().find("Deleting savegame 'Camp-Auto-Save1'\n"), std::string::npos);
}

} // namespace

class playcampaign_network : public playcampaign
{
protected:
	/** A network game's scenario: side 1 Aldric's, side 2 Morwe's, played elsewhere. */
	static config network_scenario(const std::string& id, const std::string& next)
	{
		config s = chain_scenario(id, next);
		(*s.get_children("side")[0])["current_player"] = "Aldric";
		config& two = *s.get_children("side")[1];
		two["save_id"] = "Morwe";
		two["current_player"] = "Morwe";
		two["controller"] = "network";
		two["persistent"] = "1";
		return s;
	}

	/** The host's game from @a first on: its state set as the game set-up leaves it. */
	level_result host(const config& cfg, const std::string& first)
	{
		fresh_state();
		preferences::set_login("Aldric");
		state.campaign_type = "multiplayer";
		state.label = "";
		state.scenario = first;
		recorder.reset();
		return run(cfg, false, io_server);
	}

	/** The joined player's game, from the host's first scenario @a first_level. */
	level_result join(const config& first_level)
	{
		fresh_state();
		preferences::set_login("Morwe");
		state.campaign_type = "multiplayer";
		state.label = "";
		state.scenario = first_level["id"].str();
		state.starting_pos = first_level;
		recorder.reset();
		// The joined player's data lacks the host's scenarios.
		return run(network_config({}), false, io_client);
	}

	/** What korvaned answers to [load_next_scenario]: the level of the host's last [store_next_scenario]. */
	static config server_answer(const config& stored)
	{
		config doc;
		doc.add_child("next_scenario", *stored.child("store_next_scenario"));
		return doc;
	}

	/** At each scenario's first pump: its id, label and seed. */
	void watch_starts()
	{
		const auto inner = team_player.idle;
		team_player.idle = [this, inner] {
			if(starts.empty() || starts.back().rfind(state.scenario + " ", 0) != 0) {
				starts.push_back(state.scenario + " " + state.label + " " + std::to_string(state.get_random_seed()));
			}
			inner();
		};
	}

	/** The game data with @a scenarios as network games' scenarios. */
	config network_config(const std::vector<config>& scenarios)
	{
		config cfg = game_cfg();
		for(const config& s : scenarios) {
			cfg.add_child("multiplayer", s);
		}
		return cfg;
	}

	std::vector<std::string> starts;
};

TEST_F(playcampaign_network, host_and_joined_player_start_the_next_scenario_with_one_id_label_and_seed)
{
	const config cfg = network_config({network_scenario("chain_1", "chain_2"), network_scenario("chain_2", "null")});
	end_scenarios_with({{"chain_1", level_result::victory}, {"chain_2", level_result::victory}});
	watch_starts();
	const level_result hr = host(cfg, "chain_1");
	for(auto& m : messages)
		std::cerr << "MSG " << m.first << ": " << m.second << "\n";
	for(auto& m : error_boxes)
		std::cerr << "BOX " << m << "\n";
	for(auto& m : starts)
		std::cerr << "START " << m << "\n";
	for(auto& m : played)
		std::cerr << "PLAYED " << m << "\n";
	ASSERT_EQ(hr, level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2"}));
	const std::vector<std::string> host_starts = starts;
	ASSERT_EQ(host_starts.size(), 2u);

	// One hand-over, for chain_2: its sides as the game began, the host's state, chain_2's own link.
	ASSERT_EQ(handed_over.size(), 1u);
	const config& next = *handed_over[0].child("store_next_scenario");
	EXPECT_EQ(next["id"].str(), "chain_2");
	EXPECT_EQ(next["scenario"].str(), "chain_2");
	EXPECT_EQ(next["next_scenario"].str(), "null");
	EXPECT_EQ(next["campaign_type"].str(), "multiplayer");
	EXPECT_EQ(host_starts[1], "chain_2 chain_2 " + next["random_seed"].str());
	const config::child_list& sides = next.get_children("side");
	ASSERT_EQ(sides.size(), 2u);
	EXPECT_EQ((*sides[0])["controller"].str(), "human");
	EXPECT_EQ((*sides[1])["controller"].str(), "network");
	EXPECT_EQ((*sides[1])["current_player"].str(), "Morwe");
	ASSERT_NE(next.find_child("player", "save_id", "Aldric"), nullptr);

	// The joined player: the server's answer comes after a chat line, which is dropped.
	const config stored = handed_over[0];
	handed_over.clear();
	played.clear();
	starts.clear();
	incoming = {korvane::test::parse("[message]\nsender=\"Aldric\"\nmessage=\"next!\"\n[/message]\n"),
		server_answer(stored)};
	end_scenarios_with({{"chain_1", level_result::victory}, {"chain_2", level_result::victory}});
	watch_starts();
	EXPECT_EQ(join(network_scenario("chain_1", "chain_2")), level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2"}));
	ASSERT_EQ(starts.size(), 2u);
	EXPECT_EQ(starts[1], host_starts[1]);
	EXPECT_EQ(waits, (std::vector<std::string>{"Downloading next scenario...", "Downloading next scenario..."}));
	// One request: after chain_2 the chain ends for both.
	ASSERT_EQ(handed_over.size(), 1u);
	EXPECT_NE(handed_over[0].child("load_next_scenario"), nullptr);
	EXPECT_TRUE(incoming.empty());
	// The joined player's own side, its carried units with it.
	EXPECT_EQ(state.players.count("Aldric"), 1u);
	EXPECT_EQ(error_boxes, std::vector<std::string>{});
}

TEST_F(playcampaign_network, a_joined_player_asks_only_for_a_next_scenario_and_a_cancel_quits)
{
	struct row
	{
		const char* next;
		level_result expected;
		bool asked;
	};
	const std::vector<row> rows{
		{"chain_2", level_result::quit, true},
		{"", level_result::victory, false},
		{"null", level_result::victory, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.next);
		handed_over.clear();
		waits.clear();
		played.clear();
		incoming.clear();
		end_scenarios_with({{"chain_1", level_result::victory}});
		EXPECT_EQ(join(network_scenario("chain_1", r.next)), r.expected);
		EXPECT_EQ(played, std::vector<std::string>{"chain_1"});
		EXPECT_EQ(handed_over.size(), r.asked ? 1u : 0u);
		EXPECT_EQ(waits.size(), r.asked ? 1u : 0u);
		EXPECT_EQ(error_boxes, std::vector<std::string>{});
	}
}

TEST_F(playcampaign_network, a_received_state_the_game_cannot_build_ends_with_its_box)
{
	config answer = korvane::test::parse("[next_scenario]\n[/next_scenario]\n");
	config& next = *answer.child("next_scenario");
	next = network_scenario("chain_2", "null");
	next["scenario"] = "chain_2";
	config& player = next.add_child("player");
	player["save_id"] = "Morwe";
	player.add_child("unit")["type"] = "No Such Type";
	incoming = {answer};
	end_scenarios_with({{"chain_1", level_result::victory}});
	EXPECT_EQ(join(network_scenario("chain_1", "chain_2")), level_result::quit);
	EXPECT_EQ(played, std::vector<std::string>{"chain_1"});
	ASSERT_EQ(error_boxes.size(), 1u);
	EXPECT_EQ(error_boxes[0].rfind("Error while playing the game: ", 0), 0u) << error_boxes[0];
}

TEST_F(playcampaign_network, a_scenario_named_out_of_the_saves_folder_writes_nothing_there)
{
	preferences::set_save_replays(true);
	preferences::set_delete_saves(true);
	hook_scope<dialogs::save_name_function> confirm{dialogs::save_name_hook(),
		[](const std::string&, const std::string&, const std::string&, std::string&) { return 0; }};
	config outside = network_scenario("chain_2", "null");
	outside["name"] = "../x";
	const config cfg = network_config({network_scenario("chain_1", "chain_2"), outside});
	end_scenarios_with({{"chain_1", level_result::victory}, {"chain_2", level_result::victory}});
	wait_for_autosave = false;
	EXPECT_EQ(host(cfg, "chain_1"), level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2"}));
	ASSERT_EQ(handed_over.size(), 1u);
	const std::vector<std::string> refused{"The game could not be saved", "The replay could not be saved"};
	EXPECT_EQ(error_boxes, refused);

	// The same name from the network.
	incoming = {server_answer(handed_over[0])};
	error_boxes.clear();
	played.clear();
	end_scenarios_with({{"chain_1", level_result::victory}, {"chain_2", level_result::victory}});
	EXPECT_EQ(join(network_scenario("chain_1", "chain_2")), level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2"}));
	EXPECT_EQ(error_boxes, refused);

	// Nothing named after it anywhere in the user's tree: the saves folder and its parent alike.
	EXPECT_EQ(korvane::test::files_named(prefs.dir().path(), "x"), std::vector<std::string>{});
	// The sane saves were written.
	EXPECT_TRUE(save_game_exists("chain_1 replay"));
}

TEST_F(playcampaign_network, a_hosts_names_neither_delete_nor_replace_the_players_saves)
{
	preferences::set_delete_saves(true);
	const std::string gz = preferences::compress_saves() ? ".gz" : "";
	// The player's own: two autosaves of a campaign named as the host's level, a save named as its next.
	const std::vector<std::string> own = {"Saltmarsh Oath-Auto-Save1", "Saltmarsh Oath-Auto-Save3", "Precious"};
	for(const std::string& name : own) {
		write_save(name + gz);
	}
	config first = network_scenario("chain_1", "chain_2");
	first["name"] = "Saltmarsh Oath";
	config next = network_scenario("chain_2", "null");
	next["name"] = "Precious";
	end_scenarios_with({{"chain_1", level_result::victory}, {"chain_2", level_result::victory}});
	EXPECT_EQ(host(network_config({first, next}), "chain_1"), level_result::victory);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2"}));

	// Each as it was: neither deleted nor written over.
	for(const std::string& name : own) {
		std::string file = name + gz;
		save_name_to_file(file);
		EXPECT_EQ(korvane::test::slurp(get_saves_dir() + "/" + file), "\n") << name;
	}
	// The game's own saves took free names; its autosaves went at the end, the start save stays.
	EXPECT_TRUE(save_game_exists("Precious (2)"));
	for(const std::string& name : save_names()) {
		EXPECT_FALSE(is_autosave_name("Saltmarsh Oath (2)", name)) << name;
		EXPECT_FALSE(is_autosave_name("Precious", name)) << name;
	}
	EXPECT_EQ(save_names().size(), own.size() + 1) << ::testing::PrintToString(save_names());
}

TEST_F(playcampaign_network, a_host_role_passed_during_the_wait_makes_the_player_host_of_the_next_scenario)
{
	// The host went on to chain_2 and left at once: the host role came before the scenario.
	config next = network_scenario("chain_2", "chain_3");
	next["scenario"] = "chain_2";
	config answer;
	answer.add_child("next_scenario", next);
	incoming = {korvane::test::parse("[host_transfer]\nname=\"Morwe\"\nvalue=\"1\"\n[/host_transfer]\n"), answer};
	end_scenarios_with(
		{{"chain_1", level_result::victory}, {"chain_2", level_result::victory}, {"chain_3", level_result::quit}});
	fresh_state();
	preferences::set_login("Morwe");
	state.campaign_type = "multiplayer";
	state.label = "";
	state.scenario = "chain_1";
	state.starting_pos = network_scenario("chain_1", "chain_2");
	EXPECT_EQ(run(network_config({network_scenario("chain_3", "null")}), false, io_client), level_result::quit);
	EXPECT_EQ(played, (std::vector<std::string>{"chain_1", "chain_2", "chain_3"}));
	// Asked for chain_2 as a guest; handed chain_3 over as the host.
	ASSERT_EQ(handed_over.size(), 2u);
	EXPECT_NE(handed_over[0].child("load_next_scenario"), nullptr);
	ASSERT_NE(handed_over[1].child("store_next_scenario"), nullptr);
	EXPECT_EQ((*handed_over[1].child("store_next_scenario"))["id"].str(), "chain_3");
}
