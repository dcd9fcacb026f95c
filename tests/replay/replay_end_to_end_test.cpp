// The command stream end to end on the game's own scenario "2p_shallow_crossing":
// a six-turn game played live, replayed, saved as a replay and loaded again,
// and played by two peers that exchange [turn] documents, always to one
// final state.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "preferences/preferences.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_sender.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "server/korvaned_process.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "support/board_state.hpp"
#include "support/crossing_game.hpp"
#include "support/peers/network_game.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_display.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using korvane::test::crossing_board;
using korvane::test::turn_driver;

constexpr int turns = 6;

struct checks_on
{
	korvane::test::switch_scope checksums{game_config::checksum_debug, true};
	korvane::test::switch_scope errors{game_config::ignore_replay_errors, false};
};

/** The [verify] of the units as they stand. */
config verify_node(const unit_map& units)
{
	config v;
	v["num_units"] = std::to_string(units.size());
	for(auto it = units.begin(); it != units.end(); ++it) {
		config full;
		it->second.write(full);
		config& u = v.add_child("unit");
		for(const char* key : {"type", "hitpoints", "experience", "side"}) {
			u[key] = full[key];
		}
		it->first.write(u);
	}
	return v;
}

/** A game played live: its final state, its stream and the [verify] of each side turn's end. */
struct live_game
{
	std::string state;
	config stream;
	std::vector<config> verifies;
	std::optional<level_result> result;
};

live_game play_live()
{
	live_game g;
	recorder.reset();
	korvane::test::crossing_display display;
	crossing_board board(&display);
	turn_driver driver(board, &display, 7);
	driver.script = [&](turn_driver& d, int turn, int side) {
		korvane::test::crossing_script(d, turn, side);
		g.verifies.push_back(verify_node(board.units));
	};
	g.result = driver.play(turns);
	g.state = korvane::test::crossing_state(board);
	g.stream = recorder.get_commands();
	return g;
}

const live_game& live()
{
	static const live_game g = [] {
		checks_on on;
		return play_live();
	}();
	return g;
}

/** Plays @a stream from the scenario's start as a loaded game does; the final state. */
std::string replay_stream(const config& stream, bool skip, config* after = nullptr)
{
	recorder = replay(stream);
	recorder.set_skip(skip);
	korvane::test::crossing_display display;
	crossing_board board(&display);
	turn_driver driver(board, &display, 99);
	driver.play(turns);
	EXPECT_TRUE(recorder.at_end());
	if(after != nullptr) {
		*after = recorder.get_commands();
	}
	return korvane::test::crossing_state(board);
}

std::size_t count_of(const std::string& text, const std::string& part)
{
	std::size_t n = 0;
	for(auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
		++n;
	}
	return n;
}

TEST(replay_end_to_end, the_live_game_uses_the_whole_stream)
{
	checks_on on;
	const live_game& g = live();
	const std::string stream = korvane::test::kvl_string(g.stream);
	for(const char* tag :
		{"[recruit]", "[move]", "[attack]", "[speak]", "[end_turn]", "[random]", "[checksum]", "[choose]", "[input]"}) {
		EXPECT_NE(stream.find(tag), std::string::npos) << tag;
	}
	EXPECT_EQ(count_of(stream, "[end_turn]"), 2u * turns);
	// The scenario's events ran: the ford, the villages, the loop over stored units, the spawned handler, a late
	// "rand".
	for(const char* var :
		{"crossings=", "current=", "villages_of_1=", "west_strength=", "spawned_event_ran=\"yes\"", "weather="}) {
		EXPECT_NE(g.state.find(var), std::string::npos) << var;
	}
	// Played twice, the game is the same: the fixed generator decides it all.
	EXPECT_EQ(play_live().state, g.state);
	recorder.reset();
}

TEST(replay_end_to_end, replayed_from_the_start_skipping_and_not)
{
	checks_on on;
	const live_game& g = live();
	for(const bool skip : {true, false}) {
		SCOPED_TRACE(skip ? "skipping" : "animating");
		config after;
		EXPECT_EQ(replay_stream(g.stream, skip, &after), g.state);
		// No fresh number was drawn and nothing was recorded.
		EXPECT_EQ(korvane::test::kvl_string(after), korvane::test::kvl_string(g.stream));
	}
	recorder.reset();
}

TEST(replay_end_to_end, under_fog_a_replay_skipping_and_not_ends_in_the_live_fog)
{
	// Both sides under fog, a sighting giving gold: every side's turn starts
	// from its cleared fog, live and in either replay, so the walks sight
	// the same units and the fog, gold and variables end alike.
	checks_on on;
	config scenario = korvane::test::crossing_scenario();
	for(config* side : scenario.get_children("side")) {
		(*side)["fog"] = "yes";
	}
	scenario.add_child("event", korvane::test::parse("name=sighted\nfirst_time_only=no\n[gold]\nside=$side_number\n"
													 "amount=1\n[/gold]\n[set_variable]\nname=sightings\nadd=1\n"
													 "[/set_variable]\n"));
	const auto state_of = [](const crossing_board& b) {
		return korvane::test::board_state_text(b.units, b.teams, *b.map, b.state.get_variables());
	};
	recorder.reset();
	std::string live_state;
	config stream;
	{
		korvane::test::crossing_display display;
		crossing_board board(&display, scenario);
		turn_driver driver(board, &display, 7);
		driver.script = korvane::test::crossing_script;
		driver.play(turns);
		live_state = state_of(board);
		stream = recorder.get_commands();
	}
	ASSERT_NE(live_state.find("sightings="), std::string::npos) << live_state;
	for(const bool skip : {true, false}) {
		SCOPED_TRACE(skip ? "skipping" : "animating");
		recorder = replay(stream);
		recorder.set_skip(skip);
		korvane::test::crossing_display display;
		crossing_board board(&display, scenario);
		turn_driver driver(board, &display, 99);
		driver.play(turns);
		EXPECT_TRUE(recorder.at_end());
		EXPECT_EQ(state_of(board), live_state);
	}
	recorder.reset();
}

TEST(replay_end_to_end, a_verify_at_each_end_turn_stops_at_the_first_divergence)
{
	checks_on on;
	const live_game& g = live();
	config verified = g.stream;
	std::vector<std::size_t> end_turns;
	const config::child_list& cmds = verified.get_children("command");
	for(std::size_t i = 0; i < cmds.size(); ++i) {
		if(cmds[i]->child("end_turn") != nullptr) {
			end_turns.push_back(i);
		}
	}
	ASSERT_EQ(end_turns.size(), g.verifies.size());
	for(std::size_t k = 0; k < end_turns.size(); ++k) {
		cmds[end_turns[k]]->add_child("verify", g.verifies[k]);
	}
	EXPECT_EQ(replay_stream(verified, true), g.state);

	// Change the first strike of the first fight: the end of that side turn is the first to disagree.
	std::size_t fight = 0;
	while(fight < cmds.size() && cmds[fight]->child("attack") == nullptr) {
		++fight;
	}
	ASSERT_LT(fight, cmds.size());
	config* drawn = cmds[fight]->child("random");
	ASSERT_NE(drawn, nullptr);
	// A hit becomes a miss or the other way round; without its results record the fight cannot tell.
	const int chance = std::atoi((*drawn->child("results"))["chance"].c_str());
	(*drawn)["value"] = std::atoi((*drawn)["value"].c_str()) % 100 < chance ? "99" : "0";
	drawn->clear_children("results");
	const std::size_t first_check = *std::lower_bound(end_turns.begin(), end_turns.end(), fight);
	std::string message;
	try {
		korvane::test::captured_log quiet;
		replay_stream(verified, true);
	} catch(const replay::error& e) {
		message = e.message;
	}
	EXPECT_NE(message.find("SYNC VERIFICATION FAILED"), std::string::npos) << message;
	EXPECT_EQ(recorder.get_position(), first_check + 1) << message;
	recorder.reset();
}

/** The saves directory of a sandboxed user data tree, with the preferences a test sets. */
class replay_end_to_end_save : public ::testing::Test
{
protected:
	void TearDown() override
	{
		preferences::clear("compress_saves");
		recorder.reset();
	}
	korvane::test::prefs_sandbox box;
	save_index_scope index;
	korvane::test::cerr_capture err;
	checks_on on;
};

TEST_F(replay_end_to_end_save, the_replay_save_loaded_and_replayed)
{
	const live_game& g = live();
	for(const bool compressed : {true, false}) {
		preferences::set("compress_saves", compressed ? "yes" : "no");
		recorder = replay(g.stream);
		const config& start = korvane::test::crossing_scenario();
		recorder.save_game("Shallow Crossing replay", config(), start);

		config saved;
		read_save_file(compressed ? "Shallow Crossing replay.gz" : "Shallow Crossing replay", saved);
		ASSERT_NE(saved.child("replay"), nullptr);
		ASSERT_NE(saved.child("replay_start"), nullptr);
		EXPECT_EQ((*saved.child("replay_start"))["id"].str(), "2p_shallow_crossing");
		EXPECT_EQ(replay_stream(*saved.child("replay"), true), g.state);
	}
}

/** Fresh numbers from a new seed, from the moment a game is saved on. */
struct reseeded_numbers
{
	std::mt19937 engine{4242};
	std::optional<fresh_random_scope> scope;
	void start()
	{
		scope.emplace([this] { return static_cast<int>(engine() & 0x7fffffff); });
	}
};

/** The script, side 1's third turn cut after its first fight: what comes after the save. */
void rest_of_the_script(turn_driver& d, int turn, int side)
{
	if(turn == 3 && side == 1) {
		korvane::test::engage_all(d, 1);
	} else {
		korvane::test::crossing_script(d, turn, side);
	}
}

TEST_F(replay_end_to_end_save, saved_mid_turn_then_resumed_from_the_snapshot_and_through_the_replay)
{
	preferences::set("compress_saves", "yes");
	const std::string label = "Crossing turn 3";

	// The unbroken run saves once side 1's third turn has had its first fight.
	std::string unbroken;
	std::string unbroken_stream;
	{
		recorder.reset();
		korvane::test::crossing_display display;
		crossing_board board(&display);
		turn_driver driver(board, &display, 7);
		reseeded_numbers fresh;
		driver.script = [&](turn_driver& d, int turn, int side) {
			if(turn == 3 && side == 1) {
				korvane::test::engage_all(d, 1, 1);
				recorder.save_game(label, board.snapshot(), korvane::test::crossing_scenario());
				fresh.start();
			}
			rest_of_the_script(d, turn, side);
		};
		driver.play(turns);
		unbroken = korvane::test::crossing_state(board);
		unbroken_stream = korvane::test::kvl_string(recorder.get_commands());
	}

	config saved;
	read_save_file(label + ".gz", saved);
	ASSERT_NE(saved.child("snapshot"), nullptr);
	ASSERT_NE(saved.child("replay"), nullptr);
	ASSERT_NE(saved.child("replay_start"), nullptr);
	const config& snapshot = *saved.child("snapshot");
	EXPECT_EQ(snapshot["turn_at"].str(), "3");
	EXPECT_FALSE(snapshot["random_calls"].empty());
	for(const char* tag : {"side", "unit", "event", "variables"}) {
		EXPECT_NE(snapshot.child(tag), nullptr) << tag;
	}
	EXPECT_LT(saved.child("replay")->get_children("command").size(),
		korvane::test::parse(unbroken_stream).get_children("command").size());

	// Resumed from the snapshot, the rest of the turn played on.
	{
		recorder = replay(*saved.child("replay"));
		recorder.seek_end();
		korvane::test::crossing_display display;
		crossing_board board(&display, snapshot, crossing_board::snapshot_tag{});
		turn_driver driver(board, &display, 99);
		reseeded_numbers fresh;
		fresh.start();
		driver.script = rest_of_the_script;
		driver.resume(1, turns);
		EXPECT_EQ(korvane::test::crossing_state(board), unbroken);
		EXPECT_EQ(korvane::test::kvl_string(recorder.get_commands()), unbroken_stream);
	}

	// Through its replay from the starting position: fresh numbers only once the replay runs out.
	{
		recorder = replay(*saved.child("replay"));
		korvane::test::crossing_display display;
		crossing_board board(&display, *saved.child("replay_start"));
		turn_driver driver(board, &display, 99);
		reseeded_numbers fresh;
		driver.script = [&](turn_driver& d, int turn, int side) {
			if(turn == 3 && side == 1) {
				fresh.start();
			}
			rest_of_the_script(d, turn, side);
		};
		driver.play(turns);
		EXPECT_EQ(korvane::test::crossing_state(board), unbroken);
		EXPECT_EQ(korvane::test::kvl_string(recorder.get_commands()), unbroken_stream);
	}
}

// Two peers, one machine after the other: each side turn's [turn] as the
// sender hands it to the transport, replayed by the other side's driver.

std::vector<std::string> wire;

int one_connection()
{
	return 1;
}

void to_wire(const config& cfg, int, bool)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	wire.push_back(out.str());
}

TEST(replay_end_to_end, turns_sent_and_replayed_by_a_peer_end_alike)
{
	checks_on on;
	const live_game& g = live();
	wire.clear();
	{
		sides::connection_count_scope count(&one_connection);
		sides::send_data_scope send(&to_wire);
		recorder.reset();
		korvane::test::crossing_display display;
		crossing_board board(&display);
		replay_sender sender(recorder);
		turn_driver driver(board, &display, 7);
		driver.script = [&](turn_driver& d, int turn, int side) {
			korvane::test::crossing_script(d, turn, side);
			sender.send_non_undoable();
		};
		// The driver records [end_turn] after the script: what is left goes when the next side begins.
		driver.received = [&](int, int) -> replay* {
			sender.send_all();
			return nullptr;
		};
		driver.play(turns);
		sender.send_all();
		EXPECT_EQ(korvane::test::crossing_state(board), g.state);
	}
	// The chat lines went at once, alone; then one document per side turn.
	ASSERT_GE(wire.size(), 2u * turns);
	EXPECT_NE(wire[0].find("the ford is ours"), std::string::npos);
	EXPECT_EQ(wire[0].find("[move]"), std::string::npos);

	recorder.reset();
	korvane::test::crossing_display display;
	crossing_board board(&display);
	turn_driver driver(board, &display, 99);
	std::size_t next = 0;
	std::vector<std::unique_ptr<replay>> received;
	driver.received = [&](int, int) -> replay* {
		// Every document up to the one that ends the turn, as one turn.
		config commands;
		bool ended = false;
		while(!ended && next < wire.size()) {
			config doc;
			read_kvl_string(doc, wire[next++]);
			const config* turn = doc.child("turn");
			EXPECT_NE(turn, nullptr);
			if(turn == nullptr) {
				break;
			}
			commands.append(*turn);
			ended = turn->get_children("command").back()->child("end_turn") != nullptr;
		}
		received.push_back(std::make_unique<replay>(commands));
		return received.back().get();
	};
	driver.play(turns);
	EXPECT_EQ(next, wire.size());
	EXPECT_EQ(korvane::test::crossing_state(board), g.state);
	EXPECT_EQ(recorder.command_count(), g.stream.get_children("command").size());
	// Nothing received goes back.
	EXPECT_TRUE(
		recorder.get_unsent_commands(0, static_cast<int>(recorder.command_count()), replay::unsent_all).empty());
	recorder.reset();
}

// The same over korvaned: one process per side.

/** A replay_peer for @a side writing into @a dir; its output goes to dir/log. */
pid_t start_peer(int port, int side, const std::string& dir)
{
	return korvane::test::start_peer({KORVANE_REPLAY_PEER, std::to_string(port), std::to_string(side), dir},
		dir + "/log");
}

using korvane::test::wait_peer;

TEST(replay_end_to_end, two_peers_through_korvaned_end_in_one_state)
{
	checks_on on;
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", "max_messages=\"0\"\nconnections_allowed=\"0\"\n"),
		dir.path());
	const std::string west = dir.path() + "/west";
	const std::string east = dir.path() + "/east";
	ASSERT_EQ(::mkdir(west.c_str(), 0777), 0);
	ASSERT_EQ(::mkdir(east.c_str(), 0777), 0);
	// The guest learns of the game from the lobby's list changes: it logs in first.
	const pid_t guest = start_peer(server.port(), 2, east);
	ASSERT_GT(guest, 0);
	ASSERT_TRUE(server.wait_for_log("Morwe\thas logged on.", 1, 20000)) << server.log();
	const pid_t host = start_peer(server.port(), 1, west);
	ASSERT_GT(host, 0);
	EXPECT_EQ(wait_peer(host, 120000), 0) << korvane::test::slurp(west + "/log");
	EXPECT_EQ(wait_peer(guest, 120000), 0) << korvane::test::slurp(east + "/log");

	const std::string state = korvane::test::slurp(west + "/state");
	ASSERT_FALSE(state.empty());
	EXPECT_EQ(korvane::test::slurp(east + "/state"), state);
	for(const std::string& side_dir : {west, east}) {
		SCOPED_TRACE(side_dir);
		config stream;
		read_kvl_string(stream, korvane::test::slurp(side_dir + "/stream"));
		EXPECT_EQ(count_of(korvane::test::kvl_string(stream), "[end_turn]"), 2u * turns);
		EXPECT_EQ(replay_stream(stream, true), state);
	}
	recorder.reset();

	// The out-of-turn line reached both; the west's team line stayed with the west.
	const std::string west_chat = korvane::test::slurp(west + "/chat");
	const std::string east_chat = korvane::test::slurp(east + "/chat");
	for(const std::string* chat : {&west_chat, &east_chat}) {
		EXPECT_NE(chat->find("<Morwe> east is awake\n"), std::string::npos) << *chat;
		EXPECT_NE(chat->find("<Aldric> the ford is ours\n"), std::string::npos) << *chat;
	}
	EXPECT_NE(west_chat.find("*Aldric* hold the bank\n"), std::string::npos) << west_chat;
	EXPECT_EQ(east_chat.find("hold the bank"), std::string::npos) << east_chat;
}

} // namespace
