// One player of a network game of the shallow crossing over korvaned: logs
// in, hosts the game (side 1) or joins it (side 2), plays its own side with
// the turn driver and a replay sender, and replays the other side's turns as
// they arrive. Side 2 also speaks once while it is not its turn. At the end
// it writes "state" (the final state), "stream" (its command stream) and
// "chat" (its chat log) into the output directory.
//
//     replay_peer <port> <side: 1 or 2> <output directory>

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "network/network.hpp"
#include "network_adapter/network_adapter.hpp"
#include "replay/replay.hpp"
#include "replay/replay_sender.hpp"
#include "serialization/writer.hpp"
#include "server/korvaned_process.hpp"
#include "support/crossing_game.hpp"
#include "support/peers/network_game.hpp"
#include "support/recording_display.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::test_client;

constexpr int turns = 6;
constexpr unsigned int patience_ms = 60000;

/** The game as the host sets it up. */
config crossing_game_level()
{
	return korvane::test::kvl(
		"id=\"2p_shallow_crossing\"\nturns=\"12\"\n"
		"[side]\ncontroller=\"human\"\ncurrent_player=\"Aldric\"\nside=\"1\"\nteam_name=\"west\"\n[/side]\n"
		"[side]\ncontroller=\"network\"\nside=\"2\"\nteam_name=\"east\"\n[/side]\n");
}

/** Every [turn] from the server up to the one that ends the side's turn, as one turn. */
config receive_turn(test_client& c)
{
	config commands;
	for(;;) {
		const config doc = korvane::test::next_with(c, "turn", patience_ms);
		const config& turn = *doc.child("turn");
		commands.append(turn);
		const config::child_list& list = turn.get_children("command");
		if(!list.empty() && list.back()->child("end_turn") != nullptr) {
			return commands;
		}
	}
}

void write_file(const std::string& path, const std::string& text)
{
	std::ofstream out(path);
	out << text;
	if(!out) {
		throw std::runtime_error("cannot write " + path);
	}
}

int run(int port, int my_side, const std::string& out_dir)
{
	lg::set_log_domain_severity("replay", -1);
	game_config::checksum_debug = true;
	network::manager net(1, 0);
	network_adapter::hooks_scope hooks;
	test_client c(port);
	korvane::test::game_entry entry;
	if(my_side == 1) {
		entry.player = "Aldric";
		entry.as = korvane::test::game_entry::role::host;
		entry.level = crossing_game_level();
		entry.players = {"Morwe"};
	} else {
		entry.player = "Morwe";
	}
	entry.patience_ms = patience_ms;
	korvane::test::enter_game(c, entry);

	recorder.reset();
	korvane::test::crossing_display display;
	korvane::test::crossing_board board(&display);
	std::vector<std::unique_ptr<replay>> received;
	{
		replay_sender sender(recorder);
		korvane::test::turn_driver driver(board, &display, static_cast<unsigned>(my_side) * 7);
		driver.script = [&](korvane::test::turn_driver& d, int turn, int side) {
			korvane::test::crossing_script(d, turn, side);
			sender.send_non_undoable();
		};
		driver.received = [&](int turn, int side) -> replay* {
			// The driver recorded our [end_turn] after the script: it goes now.
			sender.send_all();
			if(side == my_side) {
				return nullptr;
			}
			if(my_side == 2 && turn == 1) {
				korvane::test::say(2, "east is awake");
				sender.send_non_undoable();
			}
			received.push_back(std::make_unique<replay>(receive_turn(c)));
			return received.back().get();
		};
		driver.play(turns);
	}
	// The sender's last [turn] leaves before we go.
	korvane::test::wait_for_sends();

	write_file(out_dir + "/state", korvane::test::crossing_state(board));
	write_file(out_dir + "/stream", korvane::test::kvl_string(recorder.get_commands()));
	write_file(out_dir + "/chat", recorder.build_chat_log(my_side == 1 ? "west" : "east"));
	recorder.reset();
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if(argc != 4) {
		std::cerr << "usage: replay_peer <port> <side: 1 or 2> <output directory>\n";
		return 2;
	}
	const int side = std::atoi(argv[2]);
	if(side != 1 && side != 2) {
		std::cerr << "replay_peer: the side is 1 or 2\n";
		return 2;
	}
	try {
		return run(std::atoi(argv[1]), side, argv[3]);
	} catch(const std::exception& e) {
		// Network and replay errors too: they carry their message in what().
		std::cerr << "replay_peer: " << e.what() << "\n";
	}
	return 1;
}
