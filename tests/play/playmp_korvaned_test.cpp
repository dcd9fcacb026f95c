// Network games of the shallow crossing through the built korvaned, one
// headless peer process per player: six turns to the limit with the turn
// timer on and an observer who comes at turn 3; an observer of a long game's
// hosted save, and what it keeps once it leaves; a player killed mid-game; a
// player that ends the program at the end of the scenario; a game of three
// players, one of them meddling.

#include "network/network.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "server/korvaned_process.hpp"
#include "support/crossing_game.hpp"
#include "support/kvl_text.hpp"
#include "support/peers/network_game.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;
using korvane::test::slurp;

constexpr int peer_patience_ms = 240000;

/**
 * A final state as all processes of one game must agree on it: without who
 * controls each side (each player sees its own side as human). For one who
 * @a skipped replays also without the units' facings (a skipped walk does not
 * turn the unit) and with translatable texts plain (the scenario an observer
 * gets once the game runs is the server's copy, written without the marks).
 */
std::string comparable_state(const std::string& state, bool skipped = false)
{
	std::istringstream in(state);
	std::string out;
	for(std::string line; std::getline(in, line);) {
		if(line.find("controller=") != std::string::npos) {
			continue;
		}
		if(skipped) {
			if(line.find("facing=") != std::string::npos || line.rfind("#textdomain", 0) == 0) {
				continue;
			}
			const std::size_t mark = line.find("=_ \"");
			if(mark != std::string::npos) {
				line.erase(mark + 1, 2);
			}
		}
		out += line + "\n";
	}
	return out;
}

/** The commands of a stream but chat (team lines reach only the team), without their sent marks. */
std::string commands_but_chat(const config& stream)
{
	config out;
	for(const config* command : stream.get_children("command")) {
		if(command->child("speak") == nullptr) {
			config& c = out.add_child("command", *command);
			c.remove_attribute("sent");
		}
	}
	return kvl_string(out);
}

/** The first line where @a a and @a b differ, for a failure message. */
std::string first_difference(const std::string& a, const std::string& b)
{
	std::istringstream ia(a);
	std::istringstream ib(b);
	std::string la;
	std::string lb;
	for(int line = 1;; ++line) {
		const bool more_a = static_cast<bool>(std::getline(ia, la));
		const bool more_b = static_cast<bool>(std::getline(ib, lb));
		if(!more_a && !more_b) {
			return "no difference";
		}
		if(!more_a || !more_b || la != lb) {
			return "line " + std::to_string(line) + ": '" + (more_a ? la : "(end)") + "' against '"
				   + (more_b ? lb : "(end)") + "'";
		}
	}
}

std::size_t count_of(const std::string& text, const std::string& part)
{
	std::size_t n = 0;
	for(auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
		++n;
	}
	return n;
}

/** One player's process and its output directory. */
struct peer
{
	std::string dir;
	pid_t pid = -1;

	std::string file(const std::string& name) const { return slurp(dir + "/" + name); }
	std::string log() const { return file("log"); }
	/** Waits until the peer's log holds @a text. */
	bool wait_for_log(const std::string& text, int timeout_ms = peer_patience_ms) const
	{
		for(int waited = 0; waited < timeout_ms; waited += 20) {
			if(log().find(text) != std::string::npos) {
				return true;
			}
			::usleep(20000);
		}
		return false;
	}
};

class playmp_korvaned : public korvane::test::single_play
{
protected:
	/** Starts headless_peer in @a mode as @a player with @a options. */
	peer start(const std::string& mode, const std::string& player, const std::vector<std::string>& options = {})
	{
		peer p;
		p.dir = dir.path() + "/" + player + std::to_string(++started_);
		::mkdir(p.dir.c_str(), 0777);
		std::vector<std::string> args{KORVANE_HEADLESS_PEER, mode, std::to_string(server.port()), player, p.dir};
		args.insert(args.end(), options.begin(), options.end());
		p.pid = korvane::test::start_peer(args, p.dir + "/log");
		EXPECT_GT(p.pid, 0);
		return p;
	}

	/** The guest first: it learns of the game from the lobby's list changes. */
	std::pair<peer, peer> start_two(const std::vector<std::string>& host_options = {},
		const std::vector<std::string>& guest_options = {})
	{
		peer guest = start("join", "Morwe", guest_options);
		++guests_;
		EXPECT_TRUE(server.wait_for_log("Morwe\thas logged on.", guests_, 60000)) << server.log();
		peer host = start("host", "Aldric", host_options);
		return {host, guest};
	}

	/** Plays @a stream from the scenario's start on the single-player controller, skipping; the final state. */
	std::string replayed(const config& stream, const config& lvl)
	{
		fresh_state();
		state.seed_random(20261227);
		recorder = replay(stream);
		recorder.set_skip(true);
		config local = lvl;
		const config::child_list& sides = local.get_children("side");
		for(std::size_t i = 0; i < sides.size(); ++i) {
			(*sides[i])["controller"] = i == 0 ? "human" : "ai";
		}
		auto& c = start_single(local);
		int live_turns = 0;
		c.human = [&](korvane::test::single_controller&, unsigned) { ++live_turns; };
		ai_script = [&](korvane::test::scripted_ai&) { ++live_turns; };
		std::mt19937 engine(1);
		fresh_random_scope numbers([&engine] { return static_cast<int>(engine() & 0x7fffffff); });
		testing::internal::CaptureStdout();
		play();
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(live_turns, 0);
		EXPECT_TRUE(recorder.at_end());
		const std::string s = korvane::test::crossing_state(c.units(), c.teams(), state);
		recorder.reset();
		return s;
	}

	/**
	 * After side 2 went from Morwe to Bram: the host's, Morwe's and Bram's games (@a all, the host
	 * first) end in one state with one record, and each record, played from the start, ends there.
	 */
	void expect_one_game_after_side_2_went_to_bram(const std::vector<const peer*>& all)
	{
		const std::string final_state = comparable_state(all.front()->file("state"));
		ASSERT_FALSE(final_state.empty());
		const std::string commands = commands_but_chat(parse(all.front()->file("stream")));
		const config lvl = parse(all.front()->file("level"));
		// A record names no player: played from it, side 2's leader keeps the name it started with.
		const auto named_by_the_game = [](std::string written) {
			const std::string before = "user_description=\"Morwe\"";
			EXPECT_EQ(count_of(written, before), 1u);
			written.replace(written.find(before), before.size(), "user_description=\"Bram\"");
			return written;
		};
		for(const peer* p : all) {
			SCOPED_TRACE(p->dir);
			EXPECT_EQ(p->file("sent").find("out of sync"), std::string::npos);
			EXPECT_TRUE(comparable_state(p->file("state")) == final_state)
				<< first_difference(comparable_state(p->file("state")), final_state);
			EXPECT_EQ(commands_but_chat(parse(p->file("stream"))), commands);
			const std::string local = named_by_the_game(comparable_state(replayed(parse(p->file("stream")), lvl)));
			EXPECT_TRUE(local == final_state) << first_difference(local, final_state);
		}
	}

	int guests_ = 0;
	int started_ = 0;
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server{dir.write("server.cfg", "max_messages=\"0\"\nconnections_allowed=\"0\"\n"),
		dir.path()};
	video_hooks::no_video_surface_scope no_video_{nullptr};
};

TEST_F(playmp_korvaned, six_turns_with_the_timer_and_an_observer_end_alike_for_all)
{
	// Side 1's second turn is ended by its timer, not by its player.
	auto [host, guest] = start_two({"--timer", "--timer-turn", "2"});
	// The observer sets off in turn 2, which its timer keeps going for seconds, so a slow start
	// still finds the game running; it skips what comes before turn 3 however early it is there.
	ASSERT_TRUE(host.wait_for_log("Turn 2:")) << host.log();
	peer observer = start("observe", "Zed", {"--skip-to", "3"});
	EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
	EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();
	EXPECT_EQ(korvane::test::wait_peer(observer.pid, peer_patience_ms), 0) << observer.log();

	// To the turn limit, for the players; the observer sees the game over.
	EXPECT_EQ(host.file("result"), "defeat") << host.log();
	EXPECT_EQ(guest.file("result"), "defeat") << guest.log();
	EXPECT_EQ(observer.file("result"), "game over observed") << observer.log();
	EXPECT_NE(host.log().find("turn 2 waits for the timer"), std::string::npos);

	const std::string final_state = comparable_state(host.file("state"));
	ASSERT_FALSE(final_state.empty());
	EXPECT_TRUE(comparable_state(guest.file("state")) == final_state)
		<< first_difference(comparable_state(guest.file("state")), final_state);

	const std::string watched = comparable_state(observer.file("state"), true);
	EXPECT_TRUE(watched == comparable_state(host.file("state"), true))
		<< first_difference(watched, comparable_state(host.file("state"), true));

	// One stream of commands for all three: twelve side turns, the timer's update among them.
	const config host_stream = parse(host.file("stream"));
	const std::string commands = commands_but_chat(host_stream);
	EXPECT_EQ(count_of(commands, "[end_turn]"), 12u);
	EXPECT_GE(count_of(commands, "[countdown_update]"), 1u);
	EXPECT_GE(count_of(commands, "[attack]"), 1u);
	EXPECT_EQ(commands_but_chat(parse(guest.file("stream"))), commands);
	EXPECT_EQ(commands_but_chat(parse(observer.file("stream"))), commands);

	// A chat line in both players' logs; the west's team line stays with the west.
	for(const peer* p : {&host, &guest}) {
		SCOPED_TRACE(p->dir);
		EXPECT_NE(p->file("chat").find("<Morwe> east is awake\n"), std::string::npos) << p->file("chat");
		EXPECT_NE(p->file("chat").find("<Aldric> the ford is ours\n"), std::string::npos) << p->file("chat");
	}
	EXPECT_EQ(guest.file("chat").find("hold the bank"), std::string::npos);

	// The turns before turn 3 were replayed without animations, turn 3 on with them.
	const std::string seen = observer.log();
	EXPECT_NE(seen.find("turn 1 side 1 received, skipping\n"), std::string::npos) << seen;
	EXPECT_NE(seen.find("turn 2 side 2 received, skipping\n"), std::string::npos) << seen;
	EXPECT_NE(seen.find("turn 3 side 1 received\n"), std::string::npos) << seen;
	EXPECT_EQ(seen.find("turn 3 side 1 received, skipping"), std::string::npos) << seen;

	// Either player's stream played here, from the start, gives that same state.
	const config lvl = parse(host.file("level"));
	for(const peer* p : {&host, &guest}) {
		const std::string local = comparable_state(replayed(parse(p->file("stream")), lvl));
		EXPECT_TRUE(local == final_state) << p->dir << ": " << first_difference(local, final_state);
	}
}

TEST_F(playmp_korvaned, an_observer_of_a_hosted_save_with_a_long_history_sees_its_position)
{
	// A long game saved in its last turn and hosted again: about 12 MB of recorded moves (the
	// costliest document per byte the game writes) and the snapshot of its position. The host
	// then ends both sides' turns; the observer builds the board from the save and plays them.
	const network::manager layer(1, 0);
	struct placed
	{
		int side;
		const char* type;
		const char* name;
		int x;
		int y;
	};
	const placed units[] = {
		{1, "Vell Spearhand", "Brannoc", 1, 1},
		{1, "Vell Slinger", "Cadha", 2, 3},
		{1, "Vell Drover", "Dunstan", 5, 9},
		{1, "Vell Spearhand", "Edda", 6, 10},
		{2, "Ysk Husk", "Fell", 8, 1},
		{2, "Ysk Hollow", "Gorrim", 9, 4},
		{2, "Ysk Flicker", "Hask", 11, 8},
		{2, "Ysk Husk", "Ilse", 12, 10},
	};
	const char* gold[] = {"137", "91"};
	// The leaders left their keeps long ago.
	const char* leader_at[][2] = {{"4", "7"}, {"10", "6"}};
	config snapshot = korvane::test::crossing_scenario();
	snapshot["snapshot"] = "yes";
	snapshot["turns"] = "6";
	snapshot["turn_at"] = "6";
	snapshot["random_seed"] = "20261227";
	config::child_list snapshot_sides = snapshot.get_children("side");
	for(std::size_t i = 0; i < snapshot_sides.size(); ++i) {
		config& side = *snapshot_sides[i];
		side["controller"] = "human";
		side["current_player"] = "Aldric";
		side["gold"] = gold[i];
		side["x"] = leader_at[i][0];
		side["y"] = leader_at[i][1];
	}
	for(const placed& u : units) {
		config& cfg = snapshot_sides[static_cast<std::size_t>(u.side - 1)]->add_child("unit");
		cfg["type"] = u.type;
		cfg["description"] = u.name;
		cfg["x"] = std::to_string(u.x);
		cfg["y"] = std::to_string(u.y);
		cfg["random_traits"] = "no";
	}
	// The level as the host's set-up screen sends a save: its sides, the snapshot, the start and the record.
	config saved;
	for(const char* key : {"id", "name", "map_data", "turns", "turn_at", "random_seed"}) {
		saved[key] = snapshot[key];
	}
	saved["savegame"] = "yes";
	for(const config* side : snapshot_sides) {
		saved.add_child("side", *side);
	}
	saved.add_child("snapshot", snapshot);
	saved.add_child("replay_start", korvane::test::six_turn_crossing());
	std::string save_text = kvl_string(saved) + "[replay]\n";
	std::size_t moves = 0;
	for(; save_text.size() < (12u << 20); ++moves) {
		const std::string a = std::to_string(moves % 14 + 1);
		const std::string b = std::to_string(moves % 12 + 1);
		save_text += "\t[command]\n\t\t[move]\n\t\t\tx=\"" + a + "," + b + "\"\n\t\t\ty=\"" + b + "," + a
					 + "\"\n\t\t[/move]\n\t[/command]\n";
	}
	save_text += "[/replay]\n";

	korvane::test::test_client host(server.port());
	ASSERT_TRUE(host.log_in("Aldric"));
	host.send("[create_game]\nname=\"long\"\n[/create_game]\n");
	// As the game sends it, without building the document here.
	host.send_raw(korvane::test::gzip_of(save_text));
	host.send("[start_game]\n[/start_game]\n");
	for(int side = 1; side <= 2; ++side) {
		host.send("[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n");
	}
	// The server answers in order: once the answer is here, the game and its history are there.
	host.send("[query]\ntype=\"motd\"\n[/query]\n");
	ASSERT_FALSE(korvane::test::next_with(host, "message", 60000).empty());
	peer observer = start("observe", "Zed", {"--memory"});
	EXPECT_EQ(korvane::test::wait_peer(observer.pid, peer_patience_ms), 0) << observer.log();
	EXPECT_EQ(observer.file("result"), "game over observed") << observer.log();
	// Once the game is left, its memory is given back: some 560 MB while it ran, and without giving back
	// 420 MB stay; now 9 MB do: the fonts the game opened (3 MB, open in a lobby already), node pool
	// chunks that blocks in use or in the threads' caches hold (2.7 MB), the program's code paged in.
	long lobby_kib = -1, peak_kib = 0, left_kib = 0;
	std::istringstream(observer.file("memory")) >> lobby_kib >> peak_kib >> left_kib;
	// The observer measures on the heap the game ships with only.
	if(korvane::test::plain_build()) {
		ASSERT_GE(lobby_kib, 0) << observer.file("memory");
		EXPECT_GT(peak_kib - lobby_kib, 200l << 10) << "KiB while the game ran";
		EXPECT_LT(left_kib - lobby_kib, 16l << 10) << "KiB kept once the game is left, of " << peak_kib - lobby_kib;
	}
	// Every recorded move came with the save, and both turns' ends after it.
	EXPECT_EQ(count_of(observer.file("stream"), "[move]"), moves);
	const std::string seen = observer.log();
	EXPECT_NE(seen.find("turn 6 side 1 received\n"), std::string::npos) << seen;
	EXPECT_NE(seen.find("turn 6 side 2 received\n"), std::string::npos) << seen;

	// The board as the observer's first turn began: the save's turn, gold and units, each at its hex.
	const config board = parse(observer.file("board"));
	EXPECT_EQ(board["turn"].str(), "6") << observer.file("board");
	const config::child_list& board_sides = board.get_children("side");
	ASSERT_EQ(board_sides.size(), 2u) << observer.file("board");
	for(std::size_t i = 0; i < 2; ++i) {
		EXPECT_EQ((*board_sides[i])["gold"].str(), gold[i]) << "side " << i + 1;
	}
	std::map<std::string, std::string> host_position{{"Aldric", "1 Vell Pikewarden 4,7"}, {"Pell", "1 Vell Drover 4,5"},
		{"Morwe", "2 Ysk Gravewright 10,6"}};
	for(const placed& u : units) {
		host_position[u.name] =
			std::to_string(u.side) + " " + u.type + " " + std::to_string(u.x) + "," + std::to_string(u.y);
	}
	const auto position_of = [](const config& written) {
		std::map<std::string, std::string> out;
		for(const config* u : written.get_children("unit")) {
			out[(*u)["description"].str()] =
				(*u)["side"].str() + " " + (*u)["type"].str() + " " + (*u)["x"].str() + "," + (*u)["y"].str();
		}
		return out;
	};
	EXPECT_EQ(position_of(board), host_position);
	// Ending turns moves nobody: the game ended with everyone where the save has them.
	EXPECT_EQ(position_of(parse(observer.file("state"))), host_position);
}

TEST_F(playmp_korvaned, a_sighted_handler_that_gives_side_one_gold_ends_alike_for_both)
{
	// The sides walk under fog into sight of each other: each sighting pays side 1, on both machines.
	// With delayed updates side 1's walks sight nothing; its updates do, on the routes the goto took.
	struct row
	{
		const char* name;
		std::vector<std::string> host_options;
		bool delayed;
	};
	const row rows[] = {
		{"updates as the units walk", {"--fog-sighted"}, false},
		{"side 1 delays its updates", {"--fog-sighted", "--delay-shroud"}, true},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		auto [host, guest] = start_two(r.host_options);
		EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
		EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();
		const std::string final_state = comparable_state(host.file("state"));
		ASSERT_FALSE(final_state.empty());
		const config ended = parse(host.file("state"));
		ASSERT_NE(ended.child("variables"), nullptr);
		EXPECT_GE(std::atoi((*ended.child("variables"))["sightings"].c_str()), 1) << final_state;
		EXPECT_TRUE(comparable_state(guest.file("state")) == final_state)
			<< first_difference(comparable_state(guest.file("state")), final_state);
		EXPECT_EQ(guest.file("fog"), host.file("fog"));
		const std::string commands = commands_but_chat(parse(host.file("stream")));
		EXPECT_EQ(commands_but_chat(parse(guest.file("stream"))), commands);
		if(r.delayed) {
			EXPECT_NE(host.log().find("turn 1 updates the shroud now"), std::string::npos) << host.log();
			EXPECT_GE(count_of(commands, "[update_shroud]"), 2u);
		} else {
			EXPECT_EQ(count_of(commands, "[update_shroud]"), 0u);
		}

		const config lvl = parse(host.file("level"));
		for(const peer* p : {&host, &guest}) {
			const std::string local = comparable_state(replayed(parse(p->file("stream")), lvl));
			EXPECT_TRUE(local == final_state) << p->dir << ": " << first_difference(local, final_state);
		}
	}
}

TEST_F(playmp_korvaned, a_killed_player_leaves_the_other_to_end_the_game)
{
	for(const bool host_killed : {false, true}) {
		SCOPED_TRACE(host_killed ? "the host killed" : "the guest killed");
		auto [host, guest] = start_two();
		ASSERT_TRUE(host.wait_for_log("Turn 2:")) << host.log();
		peer& killed = host_killed ? host : guest;
		peer& left = host_killed ? guest : host;
		ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
		EXPECT_EQ(korvane::test::wait_peer(killed.pid, 10000), 128 + SIGKILL);

		// The server tells the other that the side dropped (the guest also becomes the host); nobody
		// answers the question at the fake screen, so the game ends there.
		EXPECT_EQ(korvane::test::wait_peer(left.pid, peer_patience_ms), 0) << left.log();
		EXPECT_EQ(left.file("result"), "quit") << left.log();
		EXPECT_LT(count_of(left.file("stream"), "[end_turn]"), 12u);
		// The game is gone from the server before the next round starts.
		EXPECT_TRUE(server.wait_for_log("ended game:", host_killed ? 2 : 1, 10000)) << server.log();
	}
}

TEST_F(playmp_korvaned, a_player_that_exits_at_the_end_still_sends_its_last_attack_and_the_game_over)
{
	auto [host, guest] = start_two({}, {"--exit-at-end"});
	EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();
	EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
	// The program ended before it wrote its files; what it sent is kept.
	EXPECT_EQ(guest.file("result"), "");
	const std::string sent = guest.file("sent");
	EXPECT_NE(sent.find("condition=\"game over\""), std::string::npos) << sent;

	// Its last attack reached the host, and so did the end of its last turn.
	const config sent_docs = parse(sent);
	std::string last_attack;
	for(const config* turn : sent_docs.get_children("turn")) {
		for(const config* command : turn->get_children("command")) {
			if(command->child("attack") != nullptr) {
				last_attack = kvl_string(*command->child("attack"));
			}
		}
	}
	ASSERT_FALSE(last_attack.empty()) << sent;
	const config stream = parse(host.file("stream"));
	EXPECT_EQ(host.file("result"), "defeat") << host.log();
	const config::child_list& commands = stream.get_children("command");
	std::size_t end_turns = 0;
	bool received = false;
	for(const config* command : commands) {
		end_turns += command->child("end_turn") != nullptr ? 1 : 0;
		received =
			received || (command->child("attack") != nullptr && kvl_string(*command->child("attack")) == last_attack);
	}
	EXPECT_EQ(end_turns, 12u);
	EXPECT_TRUE(received) << last_attack;
	// The server learnt why the game ended.
	EXPECT_TRUE(server.wait_for_log("with reason: 'game over'", 1, 20000)) << server.log();
}

/** comparable_state() without the units' goals. */
std::string without_goals(const std::string& written)
{
	std::istringstream in(comparable_state(written));
	std::string out;
	for(std::string line; std::getline(in, line);) {
		if(line.find("goto_") == std::string::npos) {
			out += line + "\n";
		}
	}
	return out;
}

/** The commands of a stream but chat, each as KVL without its sent mark, in order of their text. */
std::vector<std::string> sorted_commands(const config& stream)
{
	std::vector<std::string> out;
	for(const config* command : stream.get_children("command")) {
		if(command->child("speak") == nullptr) {
			config c = *command;
			c.remove_attribute("sent");
			out.push_back(kvl_string(c));
		}
	}
	std::sort(out.begin(), out.end());
	return out;
}

TEST_F(playmp_korvaned, a_hostile_player_never_acts_for_the_others_side_and_its_honest_out_of_turn_commands_do)
{
	// The host sends, for the guest's side, every command in its own turn and out of turn, and
	// server notices beside a [turn]; out of turn it also labels the map and advances its veteran.
	// The guest's first turn waits for its clock, so that all the host sends out of turn comes in it.
	auto [host, guest] = start_two({"--timer", "--hostile"}, {"--timer-turn", "1"});
	EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
	EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();

	// The game went on to its end for both (the veteran may decide it), nothing out of sync.
	for(const peer* p : {&host, &guest}) {
		const std::string result = p->file("result");
		EXPECT_TRUE(result == "defeat" || result == "victory") << p->log();
	}
	EXPECT_EQ(guest.file("sent").find("out of sync"), std::string::npos);
	EXPECT_EQ(host.file("sent").find("out of sync"), std::string::npos);

	// The guest's side stayed its own, its turns its own to the end, none cut short by its clock.
	const std::string seen = guest.log();
	for(int turn = 1; turn <= 2; ++turn) {
		EXPECT_NE(seen.find("turn " + std::to_string(turn) + " side 2 played here"), std::string::npos) << seen;
	}
	EXPECT_EQ(seen.find("ended before its script"), std::string::npos) << seen;
	EXPECT_NE(seen.find("the player is the host: no"), std::string::npos) << seen;
	// Each message of commands for it refused with one line: seven in the host's turn, five out
	// of it (the server took away the rest); and the rename after the end of the host's turn 2.
	EXPECT_EQ(count_of(seen, "of a received turn"), 13u) << seen;
	EXPECT_EQ(count_of(seen, "rename after the end of its play"), 1u) << seen;
	EXPECT_NE(host.file("sent").find("name=\"Hidden\""), std::string::npos);

	// Units, gold and villages as the host, which never did what it sent, has them; the same
	// commands in both records, so none of the refused ones in the guest's.
	// The veteran, a unit of the scenario rather than a recruit, walks with a goal of its own where
	// its moves are played, and with none where they are replayed: goals are left out.
	const std::string final_state = without_goals(host.file("state"));
	ASSERT_FALSE(final_state.empty());
	EXPECT_TRUE(without_goals(guest.file("state")) == final_state)
		<< first_difference(without_goals(guest.file("state")), final_state);
	EXPECT_EQ(sorted_commands(parse(guest.file("stream"))), sorted_commands(parse(host.file("stream"))));
	EXPECT_EQ(count_of(commands_but_chat(parse(guest.file("stream"))), "[end_turn]"),
		count_of(commands_but_chat(parse(host.file("stream"))), "[end_turn]"));

	// What a peer may do out of turn was taken: the label for everybody, the veteran's advancement.
	EXPECT_NE(host.log().find("advances Hadra"), std::string::npos) << host.log();
	EXPECT_NE(guest.file("labels").find("text=\"ford\""), std::string::npos) << guest.file("labels");
	EXPECT_EQ(guest.file("labels").find("hostile"), std::string::npos) << guest.file("labels");
	EXPECT_EQ(guest.file("labels"), host.file("labels"));
	EXPECT_NE(commands_but_chat(parse(guest.file("stream"))).find("[advance_unit]"), std::string::npos);
	EXPECT_EQ(final_state.find("Hostile"), std::string::npos);

	// What came after the host's [end_turn] was never played, and is in no record: each
	// player's stream, played from the start (skipping, so without facings), ends where the
	// game did.
	EXPECT_EQ(guest.file("stream").find("Hidden"), std::string::npos);
	const config lvl = parse(host.file("level"));
	const std::string ended = comparable_state(final_state, true);
	for(const peer* p : {&host, &guest}) {
		const std::string local = comparable_state(without_goals(replayed(parse(p->file("stream")), lvl)), true);
		EXPECT_TRUE(local == ended) << p->dir << ": " << first_difference(local, ended);
	}
}

TEST_F(playmp_korvaned, three_players_judge_what_one_sends_for_another_alike_and_keep_one_record)
{
	// Aldric (side 1) sends out of turn, in Morwe's turn 1, a rename and an advancement of Bram's
	// veteran, Bram's clock, a label and a clearing for Bram's team, then one message of 100,000
	// renames of Morwe's leader; in his own turn 2 he moves Morwe's leader. Morwe and Bram refuse
	// each message alike with one line, and the three games go on as one.
	peer victim = start("join", "Morwe");
	EXPECT_TRUE(server.wait_for_log("Morwe\thas logged on.", 1, 60000)) << server.log();
	peer bob = start("join", "Bram", {"--side", "3", "--memory"});
	EXPECT_TRUE(server.wait_for_log("Bram\thas logged on.", 1, 60000)) << server.log();
	peer alice = start("host", "Aldric", {"--wait", "Morwe", "--third", "Bram", "--meddle"});
	const peer* const all[] = {&alice, &victim, &bob};
	for(const peer* p : all) {
		EXPECT_EQ(korvane::test::wait_peer(p->pid, peer_patience_ms), 0) << p->log();
	}
	for(const peer* p : all) {
		SCOPED_TRACE(p->dir);
		const std::string result = p->file("result");
		EXPECT_TRUE(result == "defeat" || result == "victory") << p->log();
		EXPECT_EQ(p->file("sent").find("out of sync"), std::string::npos);
	}

	// One board and one record for all three, with none of what Aldric sent for the others.
	const std::string final_state = comparable_state(alice.file("state"));
	ASSERT_FALSE(final_state.empty());
	const std::string commands = commands_but_chat(parse(alice.file("stream")));
	for(const peer* p : {&victim, &bob}) {
		SCOPED_TRACE(p->dir);
		EXPECT_TRUE(comparable_state(p->file("state")) == final_state)
			<< first_difference(comparable_state(p->file("state")), final_state);
		EXPECT_EQ(commands_but_chat(parse(p->file("stream"))), commands);
		EXPECT_EQ(p->file("labels"), alice.file("labels"));
		// Five messages out of turn, the renames, and the move in Aldric's turn: a line each.
		EXPECT_EQ(count_of(p->log(), "of a received turn"), 7u) << p->log();
		// Out of turn or in Aldric's turn, as the message's size lets it arrive.
		EXPECT_EQ(count_of(p->log(), "refused 100000 commands of a received turn: rename for side 2 "), 1u) << p->log();
		EXPECT_EQ(count_of(p->log(), "move for side 2 in the turn of side 1"), 1u) << p->log();
	}
	for(const char* meddled : {"Meddled", "Victim", "meddled"}) {
		EXPECT_EQ(final_state.find(meddled), std::string::npos) << meddled;
		EXPECT_EQ(commands.find(meddled), std::string::npos) << meddled;
		EXPECT_EQ(alice.file("labels").find(meddled), std::string::npos) << meddled;
	}
	EXPECT_NE(final_state.find("Brenn"), std::string::npos);
	EXPECT_EQ(count_of(commands, "[end_turn]"), 18u);

	// Every player's record, played from the start, ends where the game did.
	const config lvl = parse(alice.file("level"));
	for(const peer* p : all) {
		const std::string local = comparable_state(replayed(parse(p->file("stream")), lvl));
		EXPECT_TRUE(local == final_state) << p->dir << ": " << first_difference(local, final_state);
	}

	// The refused renames leave Bram's game within a few MB of where Morwe's turn began: the 130 MB
	// their reading took go back once they are gone, and a round of play adds some 4 MB.
	long lobby_kib = -1, peak_kib = 0, left_kib = 0, before_kib = 0, after_kib = 0;
	std::istringstream(bob.file("memory")) >> lobby_kib >> peak_kib >> left_kib >> before_kib >> after_kib;
	if(korvane::test::plain_build()) {
		ASSERT_GE(lobby_kib, 0) << bob.file("memory");
		EXPECT_GT(before_kib, 0) << bob.file("memory");
		EXPECT_LT(after_kib - before_kib, 8l << 10) << "KiB kept after the refused renames: " << bob.file("memory");
	}
}

TEST_F(playmp_korvaned, three_players_read_every_document_korvaned_relays_as_korvaned_reads_it)
{
	// Aldric (side 1) sends out of turn, in Morwe's turn 1, documents whose keys korvaned and the
	// game would read apart (a blank before '=' on the sides or the sender korvaned marks, a key
	// given twice), a [change_faction] beside a move of Morwe's leader, and a rename of Bram's
	// veteran that names no side. korvaned refuses the first five with a line each (and tells
	// Aldric); it marks the last as Aldric's, which Morwe, Bram and Zed, watching, refuse alike.
	peer victim = start("join", "Morwe");
	EXPECT_TRUE(server.wait_for_log("Morwe\thas logged on.", 1, 60000)) << server.log();
	peer bob = start("join", "Bram", {"--side", "3"});
	EXPECT_TRUE(server.wait_for_log("Bram\thas logged on.", 1, 60000)) << server.log();
	// The observer waits in the lobby for the game, and joins it before its start.
	peer observer = start("observe", "Zed");
	EXPECT_TRUE(server.wait_for_log("Zed\thas logged on.", 1, 60000)) << server.log();
	peer alice = start("host", "Aldric", {"--wait", "Morwe", "--third", "Bram", "--forge"});
	const peer* const all[] = {&alice, &victim, &bob};
	for(const peer* p : {&alice, &victim, &bob, &observer}) {
		EXPECT_EQ(korvane::test::wait_peer(p->pid, peer_patience_ms), 0) << p->log();
	}
	EXPECT_EQ(observer.file("result"), "game over observed") << observer.log();
	for(const peer* p : all) {
		SCOPED_TRACE(p->dir);
		const std::string result = p->file("result");
		EXPECT_TRUE(result == "defeat" || result == "victory") << p->log();
		EXPECT_EQ(p->file("sent").find("out of sync"), std::string::npos);
	}

	const std::string server_log = server.log();
	EXPECT_EQ(count_of(server_log, "a key the game would read otherwise"), 3u) << server_log;
	EXPECT_EQ(count_of(server_log, "a key given twice"), 1u) << server_log;
	EXPECT_EQ(count_of(server_log, "Refused [change_faction] in a started game from: Aldric"), 1u) << server_log;

	// One board and one record for all three, with none of what Aldric forged.
	const std::string final_state = comparable_state(alice.file("state"));
	ASSERT_FALSE(final_state.empty());
	const std::string commands = commands_but_chat(parse(alice.file("stream")));
	const std::string watched = comparable_state(observer.file("state"), true);
	EXPECT_TRUE(watched == comparable_state(alice.file("state"), true))
		<< first_difference(watched, comparable_state(alice.file("state"), true));
	for(const peer* p : {&victim, &bob, &observer}) {
		SCOPED_TRACE(p->dir);
		if(p != &observer) {
			EXPECT_TRUE(comparable_state(p->file("state")) == final_state)
				<< first_difference(comparable_state(p->file("state")), final_state);
		}
		EXPECT_EQ(commands_but_chat(parse(p->file("stream"))), commands);
		EXPECT_EQ(p->file("chat").find("forged chat"), std::string::npos) << p->file("chat");
		// Only the rename korvaned marked as Aldric's reached them: a line each.
		EXPECT_EQ(count_of(p->log(), "of a received turn"), 1u) << p->log();
		EXPECT_EQ(count_of(p->log(), "rename for side 3"), 1u) << p->log();
		EXPECT_EQ(count_of(p->log(), "came with more beside it"), 0u) << p->log();
	}
	for(const char* meddled : {"Forged", "Twice"}) {
		EXPECT_EQ(final_state.find(meddled), std::string::npos) << meddled;
		EXPECT_EQ(commands.find(meddled), std::string::npos) << meddled;
	}
	EXPECT_NE(final_state.find("Brenn"), std::string::npos);
	EXPECT_EQ(count_of(commands, "[end_turn]"), 18u);

	// Every player's record, played from the start, ends where the game did.
	const config lvl = parse(alice.file("level"));
	for(const peer* p : {&alice, &victim, &bob, &observer}) {
		const std::string local = comparable_state(replayed(parse(p->file("stream")), lvl));
		EXPECT_TRUE(local == final_state) << p->dir << ": " << first_difference(local, final_state);
	}
}

TEST_F(playmp_korvaned, a_side_given_away_in_its_turn_reaches_its_new_player_with_every_move_it_made)
{
	// Morwe, in side 2's turn 1, recruits, walks the leader one hex off its keep (left undoable) and
	// gives the side to Bram. The walk reaches korvaned before the request: every board has the
	// leader where Morwe left it, nothing is refused, and Bram plays side 2 from there.
	peer victim = start("join", "Morwe", {"--give", "Bram"});
	EXPECT_TRUE(server.wait_for_log("Morwe\thas logged on.", 1, 60000)) << server.log();
	peer bob = start("join", "Bram", {"--side", "3"});
	EXPECT_TRUE(server.wait_for_log("Bram\thas logged on.", 1, 60000)) << server.log();
	peer alice = start("host", "Aldric", {"--wait", "Morwe", "--third", "Bram"});
	const peer* const all[] = {&alice, &victim, &bob};
	for(const peer* p : all) {
		EXPECT_EQ(korvane::test::wait_peer(p->pid, peer_patience_ms), 0) << p->log();
	}
	EXPECT_NE(victim.log().find("gives side 2 with "), std::string::npos) << victim.log();
	EXPECT_EQ(victim.log().find("gives side 2 with 0 "), std::string::npos) << victim.log();
	EXPECT_EQ(server.log().find("Removing illegal command"), std::string::npos) << server.log();
	expect_one_game_after_side_2_went_to_bram({&alice, &victim, &bob});
}

TEST_F(playmp_korvaned, a_side_the_host_gives_away_goes_with_its_undoable_moves_and_the_recruits_on_their_way)
{
	// Aldric, the host, gives side 2 to Bram as its turn 1 begins. Morwe, half a second into the turn,
	// recruits (sent at once, reaching korvaned after the request) and walks the leader one hex off
	// its keep (left undoable). korvaned asks Morwe first: Morwe sends both and then gives the side
	// away itself, so nothing is refused, every board has what Morwe did, and Bram plays on from it.
	peer victim = start("join", "Morwe", {"--keep-turn"});
	EXPECT_TRUE(server.wait_for_log("Morwe\thas logged on.", 1, 60000)) << server.log();
	peer bob = start("join", "Bram", {"--side", "3"});
	EXPECT_TRUE(server.wait_for_log("Bram\thas logged on.", 1, 60000)) << server.log();
	peer alice = start("host", "Aldric", {"--wait", "Morwe", "--third", "Bram", "--take", "Bram"});
	const peer* const all[] = {&alice, &victim, &bob};
	for(const peer* p : all) {
		EXPECT_EQ(korvane::test::wait_peer(p->pid, peer_patience_ms), 0) << p->log();
	}
	EXPECT_NE(victim.log().find("keeps side 2 with 1 moves to undo"), std::string::npos) << victim.log();
	const std::string server_log = server.log();
	EXPECT_EQ(count_of(server_log, "Side 2 goes to Bram once Morwe has sent its moves; "), 1u) << server_log;
	EXPECT_EQ(server_log.find("Removing illegal command"), std::string::npos) << server_log;
	expect_one_game_after_side_2_went_to_bram({&alice, &victim, &bob});
}

/** The lines of a peer's file. */
std::vector<std::string> lines_of(const std::string& text)
{
	std::vector<std::string> out;
	std::istringstream in(text);
	for(std::string line; std::getline(in, line);) {
		out.push_back(line);
	}
	return out;
}

TEST_F(playmp_korvaned, both_players_win_the_first_scenario_and_start_the_second_with_one_id_label_and_seed)
{
	auto [host, guest] = start_two({"--chain"}, {"--chain"});
	EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
	EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();
	EXPECT_EQ(host.file("result"), "victory") << host.log();
	EXPECT_EQ(guest.file("result"), "victory") << guest.log();

	const std::vector<std::string> starts = lines_of(host.file("starts"));
	ASSERT_EQ(starts.size(), 2u) << host.log();
	EXPECT_EQ(starts[1].rfind("2p_beyond_the_ford 2p — Beyond the Ford ", 0), 0u) << starts[1];
	EXPECT_EQ(lines_of(guest.file("starts")), starts) << guest.log();
	// The guest's side is its own in the second scenario too: it lingered there as a player.
	EXPECT_NE(guest.log().find("ends the finished map of 2p_beyond_the_ford"), std::string::npos) << guest.log();
	EXPECT_EQ(host.file("boxes"), "");
	EXPECT_EQ(guest.file("boxes"), "");
}

TEST_F(playmp_korvaned, a_host_scenario_named_out_of_the_saves_folder_writes_nothing_outside_it)
{
	auto [host, guest] = start_two({"--chain", "--next-name", "../x"}, {"--chain"});
	EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
	EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();
	EXPECT_EQ(guest.file("result"), "victory") << guest.log();
	// The start of the scenario and its replay are refused, reported, and the game goes on.
	const std::string refused = "The game could not be saved\nThe replay could not be saved\n";
	EXPECT_EQ(host.file("boxes"), refused) << host.log();
	EXPECT_EQ(guest.file("boxes"), refused) << guest.log();
	EXPECT_EQ(korvane::test::files_named(dir.path(), "x"), std::vector<std::string>{});
}

TEST_F(playmp_korvaned, a_guest_who_cancels_the_wait_for_the_next_scenario_quits)
{
	auto [host, guest] = start_two({"--chain"}, {"--chain", "--cancel-next"});
	EXPECT_EQ(korvane::test::wait_peer(guest.pid, peer_patience_ms), 0) << guest.log();
	EXPECT_EQ(guest.file("result"), "quit") << guest.log();
	EXPECT_NE(guest.log().find("cancels Downloading next scenario..."), std::string::npos) << guest.log();
	EXPECT_EQ(lines_of(guest.file("starts")).size(), 1u);
	// The host plays on alone.
	EXPECT_EQ(korvane::test::wait_peer(host.pid, peer_patience_ms), 0) << host.log();
	EXPECT_EQ(host.file("result"), "victory") << host.log();
	// The guest left the game (before the host, or after it).
	const auto guest_left = [this] {
		const std::string server_log = server.log();
		return server_log.find("Morwe\thas left game") != std::string::npos
			   || server_log.find("Morwe\tended game") != std::string::npos;
	};
	for(int waited = 0; waited < 10000 && !guest_left(); waited += 20) {
		::usleep(20000);
	}
	EXPECT_TRUE(guest_left()) << server.log();
}

} // namespace
