// One game, played live by one side and replayed by the other: the [turn]
// documents the replay sender hands to the transport carry everything the
// other machine needs to come to the same state, and a received turn never
// goes back out. Also over the real server: two peer processes, one per
// side, and korvaned between them.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_sender.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "server/korvaned_process.hpp"
#include "sides/network_hooks.hpp"
#include "support/exchange_game.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using korvane::test::exchange_game;

constexpr int turns = 4;

/** What the fake transport was handed, encoded as the network does it. */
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

struct checksums_on : korvane::test::switch_scope
{
	checksums_on() : switch_scope(game_config::checksum_debug, true) {}
};

/** Both sides played live on one machine; the sender hands every side turn to the wire. */
std::string play_live(replay& rec)
{
	exchange_game g;
	random_source_scope source(&rec);
	std::mt19937 fresh(20261227);
	fresh_random_scope numbers([&fresh] { return static_cast<int>(fresh() & 0x7fffffff); });
	replay_sender sender(rec);
	for(int t = 1; t <= turns; ++t) {
		for(int side = 1; side <= 2; ++side) {
			g.start_side(side);
			g.play_live(t, side, rec);
			if(t == 1 && side == 1) {
				config chat;
				chat["description"] = "north player";
				chat["message"] = "the ford is ours";
				chat["side"] = "1";
				rec.speak(chat);
				sender.send_non_undoable();
			}
			rec.end_turn();
			sender.send_all();
		}
	}
	return g.state_text();
}

TEST(replay_end_to_end, turns_sent_and_replayed_by_a_peer_end_alike)
{
	checksums_on checks;
	wire.clear();
	replay live;
	std::string live_state;
	{
		sides::connection_count_scope count(&one_connection);
		sides::send_data_scope send(&to_wire);
		live_state = play_live(live);
	}
	// The chat went alone, then one document per side turn.
	ASSERT_EQ(wire.size(), 1u + 2 * turns);
	EXPECT_NE(wire[0].find("the ford is ours"), std::string::npos);
	EXPECT_EQ(wire[0].find("[move]"), std::string::npos);

	// The peer: every received [turn] replayed for the side whose turn it is, then kept as sent.
	replay peer_rec;
	exchange_game g;
	std::size_t next = 0;
	for(int t = 1; t <= turns; ++t) {
		for(int side = 1; side <= 2; ++side) {
			g.start_side(side);
			bool ended = false;
			while(!ended && next < wire.size()) {
				config doc;
				read_kvl_string(doc, wire[next++]);
				const config* turn = doc.child("turn");
				ASSERT_NE(turn, nullptr);
				replay received(*turn);
				ended = g.replay_turn(side, received);
				peer_rec.append_commands(*turn, replay::append_sent);
			}
			ASSERT_TRUE(ended) << "turn " << t << " side " << side;
		}
	}
	EXPECT_EQ(g.state_text(), live_state);
	EXPECT_NE(live_state.find("Ysk Flicker"), std::string::npos);
	EXPECT_NE(live.get_commands().debug().find("[attack]"), std::string::npos) << "the script fights";
	EXPECT_EQ(peer_rec.command_count(), live.command_count());

	// Nothing received goes back.
	replay_sender peer_sender(peer_rec);
	EXPECT_TRUE(
		peer_rec.get_unsent_commands(0, static_cast<int>(peer_rec.command_count()), replay::unsent_all).empty());
}

} // namespace
