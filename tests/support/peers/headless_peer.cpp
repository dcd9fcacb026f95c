// One player of a network game of the shallow crossing over korvaned, on the
// fake screen: the multiplayer controller plays the scenario, its human side
// from the crossing script one action per frame step, the other sides from
// what arrives. One mode per screen of the player's way into the game:
//
//     headless_peer host <port> <player> <output directory> [option...]
//         creates the game, sets up its sides (side 1 here, side 2 for the
//         players named by --wait), waits for them and starts it
//     headless_peer join <port> <player> <output directory> [option...]
//         joins the first game listed and waits for its start (side 2)
//     headless_peer observe <port> <player> <output directory> [option...]
//         watches the first game listed; a hosted save from its snapshot on
//     headless_peer setup-host <port> <player> <output directory> [option...]
//         runs the host's set-up screen over the "plain" scenario of
//         tests/fixtures/mp_host until every side a player may take is taken,
//         the players of --wait hold sides and the observer of --observer
//         watches, then starts the game
//     headless_peer setup-join <port> <player> <output directory> [option...]
//         joins the first game listed through the wait screen, picks the
//         faction of --faction in its dialog and waits for the start
//
//     headless_peer replay <save file> <output directory>
//         watches a saved game's replay to its end on the fake screen, as the
//         replay viewer plays it (without animations), and writes "state"
//         (the final state) and "result" ("end" when every command was
//         played, else where it stopped)
//
// Options:
//     --wait <player>      host, setup-host: a player to wait for (host: default Morwe)
//     --timer              host: the turn timer on, ten seconds a turn
//     --timer-turn <n>     in turn n the player does not end the turn: the timer does
//     --skip-to <turn>     received turns are replayed without animations up to this turn
//     --exit-at-end        the program ends at the end of the scenario, as "--exit-at-end" asks
//     --chain              the game goes on to "2p_beyond_the_ford" (tests/fixtures/play):
//                          both scenarios are won as they begin, the campaign loop plays
//                          them on a dummy-driver screen, the player leaves each finished
//                          map by "End scenario" once it may
//     --next-name <name>   host, --chain: the second scenario's name
//     --cancel-next        guest, --chain: the player cancels the wait for the second scenario
//     --fog-sighted        host: the sides play under fog, and each unit a move sights gives
//                          side 1 5 gold and counts in the variable "sightings"
//     --delay-shroud       host: side 1 delays its shroud updates; its moves are the menu's
//                          goto, and after the first of each of its turns it updates the
//                          shroud now (the rest wait for its attacks or the end of its turn);
//                          in turn 2 Pell first scouts from the ford towards a husk in the
//                          far corner of the east
//     --faction <n>        setup-join: the faction chosen, 0-based (default 0)
//     --memory             writes "memory": the resident KiB when connected, as in the lobby, at
//                          the peak, and once the game is left as the game leaves it for the lobby
//                          (its documents gone, their memory given back), then as side 2's turn 1
//                          began (--meddle's renames come after it) and as side 3's turn 2 began
//                          (they are refused before it); "-1" under a sanitizer
//     --observer <name>    setup-host: an observer to wait for before the start
//     --third <player>     host: a third side, "south" in the north-east corner with a veteran
//                          Brenn ready to advance, for that player, waited for too; its turns end
//                          as they begin
//     --side <n>           join: the side played here (default 2); a side taken over only ends its turns
//     --give <player>      join, side 2: in turn 1, after the script, its leader steps one hex west
//                          (left undoable) and the side goes to that player
//     --keep-turn          join, side 2: in turn 1, half a second after the turn began (so that what
//                          korvaned was sent with the turn's start is there first), in one frame:
//                          the script, its recruits made final and sent at once, and the leader's
//                          step one hex west (left undoable); the turn does not end: another
//                          player takes it
//     --take <player>      host: as side 2's turn 1 begins, the host gives side 2 to that player
//     --meddle             host, --third: in side 2's turn 1 sends out of turn what side 1 may not
//                          do for side 3 (a rename and the advancement of Brenn, its clock, a label
//                          for its team and the clearing of its team's labels, each in a [turn] of
//                          its own) and one message of 100,000 renames of side 2's leader; in its
//                          own turn 2 a move of side 2's leader
//     --forge              host, --third: in side 2's turn 1 sends out of turn documents that
//                          korvaned and the game would read apart, each as bytes of its own a
//                          second after the last: an advancement of Brenn and a rename of him
//                          with the blank of "sender_sides =" (naming side 3, and no side), a
//                          chat line with "description =" naming Bram, a rename of Brenn
//                          naming the same key twice, and a [change_faction] beside a move of
//                          side 2's leader; and a rename of Brenn naming no sender side, which
//                          korvaned marks as side 1's
//     --hostile            host: besides playing, sends what a peer may not do for side 2 (each
//                          command for it in its own turn 2 and out of turn in side 2's turn 1,
//                          and server notices beside a [turn]), and does in side 2's turn 1 what a
//                          peer may do out of turn: a label for everybody and the advancement of
//                          its veteran Hadra, who starts with the experience it needs; the end of
//                          its turn 2 goes with a rename of its leader to "Hidden" after the
//                          [end_turn], which it never did
//
// The set-up modes write "level" (the level as the game starts), "state"
// (the game state's starting position), "seed" (its random seed), "sent"
// and "result" (the screen's result) only.
//
// With --chain it also writes "starts" (each scenario's id, label and seed
// as it began) and "boxes" (the error boxes shown).
//
// Into the output directory it writes "level" (the scenario it plays),
// "stream" (its command stream), "state" (the final state), "fog" (each
// side's fog at the end, a line of '#' and '.' per side), "chat" (its chat
// log), "result" (the scenario's result), "sent" (every document it sent, as
// KVL, one after the other) and "received" (every [turn] document that came
// in from a peer), "labels" (the map labels at the end) and "board" (the
// turn and the state as the first turn received began); its standard
// output says which turns it played and skipped, whether a played turn ended
// before its script did, and whether the player ended the host. The working
// directory (preferences, saves) is "home" there.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "base/node_pool.hpp"
#include "commands/network_dialogs.hpp"
#include "commands/save_name_dialog.hpp"
#include "display/game_display.hpp"
#include "display/map_label.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/hotkeys.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "multiplayer/multiplayer.hpp"
#include "multiplayer/multiplayer_connect.hpp"
#include "multiplayer/multiplayer_ui.hpp"
#include "multiplayer/multiplayer_wait.hpp"
#include "network/network.hpp"
#include "network_adapter/network_adapter.hpp"
#include "play/playcampaign.hpp"
#include "play/playmp_controller.hpp"
#include "play/replay_controller.hpp"
#include "play/turn_processor.hpp"
#include "preferences/preferences.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/advancement.hpp"
#include "rules/video_hooks.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "server/korvaned_process.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/statistics.hpp"
#include "sides/upload_log.hpp"
#include "support/crossing_game.hpp"
#include "support/headless_play.hpp"
#include "support/kvl_text.hpp"
#include "support/peers/network_game.hpp"
#include "support/pushed_input.hpp"
#include "support/recording_map_screen.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using korvane::test::game_entry;

struct options
{
	game_entry::role mode = game_entry::role::player;
	int port = 0;
	std::string player;
	std::string out_dir;
	std::vector<std::string> wait;
	bool timer = false;
	unsigned timer_turn = 0;
	unsigned skip_to = 0;
	bool exit_at_end = false;
	bool chain = false;
	std::string next_name;
	bool cancel_next = false;
	bool fog_sighted = false;
	bool delay_shroud = false;
	bool setup = false;
	int faction = 0;
	std::string observer;
	bool hostile = false;
	std::string third;
	int side = 2;
	bool meddle = false;
	bool forge = false;
	bool memory = false;
	std::string give;
	bool keep_turn = false;
	std::string take;
};

std::ofstream* sent_log = nullptr;
std::ofstream* received_log = nullptr;

void log_document(std::ofstream* log, const config& cfg)
{
	if(log != nullptr) {
		write_kvl(*log, cfg);
		*log << "\n";
		log->flush();
	}
}

/**
 * --hostile: the units of the host, whose leader the next [turn] sent with an
 * [end_turn] renames after it, past the record; null when none does.
 */
const unit_map* rename_after_end = nullptr;

/** @a cfg with a rename of side 1's leader after its [end_turn], when one is due; else @a cfg. */
config with_rename_after_end(const config& cfg)
{
	const config* turn = cfg.child("turn");
	const bool ends = turn != nullptr
					  && std::any_of(turn->get_children("command").begin(), turn->get_children("command").end(),
						  [](const config* c) { return c->child("end_turn") != nullptr; });
	if(rename_after_end == nullptr || !ends) {
		return cfg;
	}
	const unit_map::const_iterator leader = find_leader(*rename_after_end, 1);
	rename_after_end = nullptr;
	config out = cfg;
	config& rename = out.child("turn")->add_child("command").add_child("rename");
	leader->first.write(rename);
	rename["name"] = "Hidden";
	return out;
}

/** The transport's send, the document written to the "sent" file first. */
void send_and_log(const config& in, int connection, bool gzipped)
{
	const config cfg = with_rename_after_end(in);
	log_document(sent_log, cfg);
	network::send_data(cfg, connection, gzipped);
}

/** The relay of a received [turn] document: it is written to the "received" file. */
void relay_and_log(const config& cfg, int except, bool gzipped)
{
	log_document(received_log, cfg);
	network::send_data_all_except(cfg, except, gzipped);
}

void write_file(const std::string& path, const std::string& text)
{
	std::ofstream out(path);
	out << text;
	if(!out) {
		throw std::runtime_error("cannot write " + path);
	}
}

/** The crossing as the host sets it up: six turns, side 1 here, side 2 for the first player waited for. */
config game_level(const options& o)
{
	config level = korvane::test::crossing_scenario();
	level["turns"] = "6";
	if(o.timer) {
		level["mp_countdown"] = "yes";
		level["mp_countdown_init_time"] = "10";
		level["mp_countdown_turn_bonus"] = "10";
		level["mp_countdown_reservoir_time"] = "10";
	}
	const config::child_list& sides = level.get_children("side");
	(*sides[0])["controller"] = "human";
	(*sides[0])["current_player"] = o.player;
	(*sides[1])["controller"] = "network";
	(*sides[1])["current_player"] = o.wait.empty() ? std::string("Morwe") : o.wait.front();
	if(!o.third.empty()) {
		config south = *sides[1];
		south["side"] = "3";
		south["team_name"] = "south";
		south["user_team_name"] = "South";
		south["type"] = "Ysk Husk";
		south["description"] = "Bram";
		south["user_description"] = "Bram";
		south["current_player"] = o.third;
		south["colour"] = "3";
		south["x"] = "12";
		south["y"] = "1";
		south.add_child("unit", korvane::test::parse("type=\"Vell Drover\"\ndescription=Brenn\nx=11\ny=1\n"
													 "experience=20\nrandom_traits=no\n"));
		level.add_child("side", south);
	}
	if(o.hostile) {
		// A veteran in the far corner, ready to advance.
		sides[0]->add_child("unit", korvane::test::parse("type=\"Vell Drover\"\ndescription=Hadra\nx=1\ny=10\n"
														 "experience=20\nrandom_traits=no\n"));
	}
	if(o.chain) {
		level["next_scenario"] = "2p_beyond_the_ford";
		for(config* side : sides) {
			(*side)["save_id"] = (*side)["current_player"];
		}
		level.add_child("event", korvane::test::parse("name=\"start\"\n[endlevel]\nresult=\"victory\"\n[/endlevel]\n"));
	}
	if(o.delay_shroud) {
		// An east unit in the far corner, out of sight of the ford, without a standing order.
		sides[1]->add_child("unit", korvane::test::parse("type=\"Ysk Husk\"\ndescription=Lurker\nx=12\ny=10\n"
														 "goto_x=-999\ngoto_y=-999\nrandom_traits=no\n"));
	}
	if(o.fog_sighted) {
		for(config* side : sides) {
			(*side)["fog"] = "yes";
		}
		level.add_child("event", korvane::test::parse("name=\"sighted\"\nfirst_time_only=\"no\"\n[gold]\nside=\"1\"\n"
													  "amount=\"5\"\n[/gold]\n[set_variable]\nname=\"sightings\"\n"
													  "add=\"1\"\n[/set_variable]\n"));
	}
	return level;
}

/** The host's game data: the game's, and the scenario the chain goes on to. */
config chain_config(const options& o)
{
	config cfg = korvane::test::core_unit_data().cfg;
	const config fixture = korvane::test::play_fixture("network_chain.cfg");
	for(const config* next : fixture.get_children("multiplayer")) {
		config& added = cfg.add_child("multiplayer", *next);
		if(!o.next_name.empty()) {
			added["name"] = o.next_name;
		}
	}
	return cfg;
}

std::ofstream* boxes_log = nullptr;

void log_error_box(map_screen&, const std::string& message)
{
	std::cout << "error box: " << message << "\n" << std::flush;
	if(boxes_log != nullptr) {
		*boxes_log << message << "\n" << std::flush;
	}
}

/**
 * The player of a chain: notes each scenario's start, and on a finished map
 * presses "End scenario" once the button is enabled (a guest's waits for the
 * host to go on, or to hand the game over).
 */
class chain_player : public korvane::test::scripted_input
{
public:
	chain_player(const game_state& state, std::ofstream& starts) : state_(state), starts_(starts)
	{
		idle = [this] { step(); };
	}

private:
	void step()
	{
		// Only on a scenario's own screen: a guest's wait between scenarios already knows the next id.
		game_display* disp = game_display::instance();
		if(disp == nullptr) {
			return;
		}
		if(state_.scenario != noted_) {
			noted_ = state_.scenario;
			starts_ << state_.scenario << " " << state_.label << " " << state_.get_random_seed() << "\n" << std::flush;
		}
		gui::button* end = disp->find_button("button-endturn");
		if(disp->game_mode() != 2 || pressed_ == state_.scenario || end == nullptr || !end->enabled()) {
			return;
		}
		pressed_ = state_.scenario;
		std::cout << "ends the finished map of " << state_.scenario << "\n" << std::flush;
		const SDL_Rect r = end->location();
		korvane::test::push_click(r.x + r.w / 2, r.y + r.h / 2);
	}

	const game_state& state_;
	std::ofstream& starts_;
	std::string noted_;
	/** The scenario whose finished map was left. */
	std::string pressed_;
};

/**
 * Fresh numbers of a sequence of @a player's own, as two machines' C library
 * generators differ: what the game must draw alike it may not take from here.
 */
fresh_random_function own_numbers(const std::string& player)
{
	auto engine =
		std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(std::hash<std::string>{}(player)));
	return [engine] { return static_cast<int>((*engine)() & 0x7fffffff); };
}

/** Plays the chain from @a level with the campaign loop; its result. */
level_result play_chain(const options& o, CVideo& video, const config& level)
{
	preferences::set_login(o.player);
	preferences::set_save_replays(true);
	std::ofstream starts(o.out_dir + "/starts");
	std::ofstream boxes(o.out_dir + "/boxes");
	boxes_log = &boxes;
	const error_box_scope box(&log_error_box);
	const hook_scope<playsingle_controller::message_function> messages(playsingle_controller::message_hook(),
		[](const std::string& title, const std::string&) { std::cout << "message: " << title << "\n"
																	 << std::flush; });
	// The replay is kept under the name proposed.
	const hook_scope<dialogs::save_name_function> names(dialogs::save_name_hook(),
		[](const std::string& title, const std::string&, const std::string&, std::string& name) {
			std::cout << title << ": " << name << "\n";
			return 0;
		});
	// A side whose player left goes to the computer.
	const hook_scope<turn_processor::dropped_side_dialog> dropped(turn_processor::dropped_side_dialog_hook(),
		[](const std::string& message, const std::vector<std::string>&) {
			std::cout << message << "\n";
			return 0;
		});
	std::unique_ptr<hook_scope<dialogs::network_receive_function>> cancel;
	if(o.cancel_next) {
		cancel = std::make_unique<hook_scope<dialogs::network_receive_function>>(dialogs::network_receive_hook(),
			[](const std::string& title, config&, network::connection) -> network::connection {
				std::cout << "cancels " << title << "\n" << std::flush;
				return 0;
			});
	}

	// The game's theme with its buttons, not the one of a game without a window.
	const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
	game_state state;
	state.campaign_type = "multiplayer";
	state.scenario = level["id"].str();
	state.starting_pos = level;
	state.seed_random(20261227);
	chain_player player(state, starts);
	korvane::test::recording_map_screen screen(video);
	screen.on_delay = [] { SDL_Delay(10); };
	upload_log log(false);
	const config cfg = o.mode == game_entry::role::host ? chain_config(o) : korvane::test::core_unit_data().cfg;
	const level_result result = play_scenarios(screen, state, cfg, korvane::test::core_unit_data().data, log,
		o.mode == game_entry::role::host ? io_server : io_client, false);
	boxes_log = nullptr;
	return result;
}

std::string xy(const map_location& loc)
{
	return "x=" + std::to_string(loc.x + 1) + "\ny=" + std::to_string(loc.y + 1) + "\n";
}

std::string command(const std::string& tag, const std::string& body)
{
	return "[command]\n[" + tag + "]\n" + body + "[/" + tag + "]\n[/command]\n";
}

/** Sends @a text as it stands, past the record: the game never did it. */
void send_unrecorded(const std::string& text)
{
	sides::send_data(korvane::test::parse(text), 0, true);
}

/**
 * What a peer may not do for side 2, whose leader stands at @a victim: each
 * command of it in a [turn] of its own; @a in_turn adds the notices beside a
 * [turn], else the commands the server takes only from the player in turn.
 */
void send_hostile(const map_location& victim, bool in_turn)
{
	const map_location next_to(victim.x - 1, victim.y);
	std::vector<std::string> commands = {
		command("move", "[source]\n" + xy(victim) + "[/source]\n[destination]\n" + xy(next_to) + "[/destination]\n"),
		command("attack", "weapon=0\ndefender_weapon=0\n[source]\n" + xy(victim) + "[/source]\n[destination]\n"
							  + xy(next_to) + "[/destination]\n"),
		command("rename", xy(victim) + "name=Hostile\n"),
		command("countdown_update", "team=2\nvalue=1\n"),
		command("advance_unit", xy(victim)) + command("choose", "value=0\n"),
		command("label", "x=7\ny=5\ntext=hostile\nteam_name=east\n"),
		command("clear_labels", "team_name=east\n"),
	};
	const std::string chat = "[turn]\n" + command("speak", "message=\"beside\"\nside=\"1\"\n") + "[/turn]\n";
	if(in_turn) {
		send_unrecorded("controller=\"ai\"\nside_drop=\"2\"\n" + chat);
		send_unrecorded(chat + "[host_transfer]\nvalue=\"1\"\n[/host_transfer]\n");
		send_unrecorded(chat + "[observer]\nname=\"Hostile\"\n[/observer]\n");
	} else {
		for(const char* tag : {"recruit", "recall", "disband"}) {
			commands.push_back(command(tag, "value=0\n" + xy(next_to)));
		}
		commands.push_back(command("end_turn", ""));
	}
	for(const std::string& c : commands) {
		send_unrecorded("[turn]\n" + c + "[/turn]\n");
	}
}

/**
 * --meddle: what side 1 may not do out of turn for side 3, whose veteran
 * Brenn stands at @a veteran, each in a [turn] of its own; and one message of
 * 100,000 renames of side 2's leader at @a victim.
 */
void send_meddling(const map_location& veteran, const map_location& victim)
{
	const std::vector<std::string> commands = {
		command("rename", xy(veteran) + "name=Meddled\n"),
		command("advance_unit", xy(veteran)) + command("choose", "value=0\n"),
		command("countdown_update", "team=3\nvalue=1\n"),
		command("label", "x=7\ny=5\ntext=meddled\nteam_name=south\n"),
		command("clear_labels", "team_name=south\n"),
	};
	for(const std::string& c : commands) {
		send_unrecorded("[turn]\n" + c + "[/turn]\n");
	}
	const std::string rename = command("rename", xy(victim) + "name=Victim\n");
	std::string renames = "[turn]\n";
	renames.reserve(rename.size() * 100000 + 16);
	for(int i = 0; i < 100000; ++i) {
		renames += rename;
	}
	send_unrecorded(renames + "[/turn]\n");
}

/** Sends the bytes of @a text, gzipped, as they stand: a text the game's writer would not write. */
void send_bytes(const std::string& text)
{
	const std::string image = korvane::test::gzip_of(text);
	network::send_raw_data(image.data(), static_cast<int>(image.size()), 0);
}

/** @a text as the game writes it, with @a written replaced by @a forged. */
std::string forged(const std::string& text, const std::string& written, const std::string& forged_text)
{
	std::string out = korvane::test::kvl_string(korvane::test::parse(text));
	const std::size_t at = out.find(written);
	if(at == std::string::npos) {
		throw std::logic_error("no " + written + " in " + out);
	}
	return out.replace(at, written.size(), forged_text);
}

/**
 * --forge: side 1, out of turn, forges the sides and the sender korvaned marks,
 * for side 3's veteran Brenn at @a veteran, and plays round the turn checks with
 * side 2's leader at @a victim.
 */
void send_forgeries(const map_location& veteran, const map_location& victim)
{
	const auto turn = [](const std::string& commands) { return "[turn]\n" + commands + "[/turn]\n"; };
	const auto by = [](const std::string& sides, const std::string& one) {
		return "[command]\nsender_sides=" + sides + "\n" + one.substr(10);
	};
	const std::string rename = command("rename", xy(veteran) + "name=Forged\n");
	const std::vector<std::string> documents = {
		forged(turn(by("3", command("advance_unit", xy(veteran))) + by("3", command("choose", "value=0\n"))),
			"sender_sides=\"3\"", "sender_sides =\"3\""),
		forged(turn(by("9", rename)), "sender_sides=\"9\"", "sender_sides =\"\""),
		forged(turn(command("speak", "description=Bram\nmessage=\"forged chat\"\nside=3\n")), "description=\"Bram\"",
			"description =\"Bram\""),
		forged(turn(rename), "name=\"Forged\"", "name=\"Forged\"\nname=\"Twice\""),
		forged("[change_faction]\nname=Aldric\n[/change_faction]\n"
				   + turn(command("move", "[source]\n" + xy(victim) + "[/source]\n[destination]\n"
											  + xy(map_location(victim.x, victim.y + 1)) + "[/destination]\n")),
			"name=\"Aldric\"", "name=\"Aldric\""),
	};
	for(const std::string& d : documents) {
		send_bytes(d);
		// korvaned logs one line a second for a connection's refused documents.
		SDL_Delay(1100);
	}
	send_bytes(forged(turn(by("9", rename)), "sender_sides=\"9\"", "sender_sides=\"\""));
}

/** --memory: the resident KiB as side 2's turn 1 began here, and as side 3's turn 2 began. */
long turn_before_kib = -1;
long turn_after_kib = -1;

/** The controller of this player: human turns from the script, one action per frame step. */
class peer_controller : public playmp_controller
{
public:
	peer_controller(config& level, game_state& state, const options& o, bool skip_replay)
		: playmp_controller(level, korvane::test::core_unit_data().data, state, 0, 6,
			korvane::test::core_unit_data().cfg, *video_of(), skip_replay, o.mode == game_entry::role::host)
		, options_(o)
	{
	}

	static CVideo*& video_of()
	{
		static CVideo* video = nullptr;
		return video;
	}

	void play_human_turn() override
	{
		const unsigned turn = status_.turn();
		const unsigned side = player_number_;
		std::cout << "turn " << turn << " side " << side << " played here\n";
		// --memory: the renames (and a whole round since) are behind a third side's turn 2.
		if(options_.memory && turn == 2 && side == 3) {
			turn_after_kib = korvane::test::resident_kib();
		}
		if(!driver_) {
			driver_ = std::make_unique<korvane::test::turn_driver>(&gui().engine_interface(), map(),
				korvane::test::core_unit_data().data, units(), teams(), status(), gamestate_, 7 * side);
			driver_->script = [this](korvane::test::turn_driver& d, int t, int s) {
				if(options_.delay_shroud && t == 2 && s == 1) {
					d.move(7, 5, 9, 7);
				}
				korvane::test::crossing_script(d, t, s);
			};
		}
		if(options_.delay_shroud && side == 1) {
			delay_shroud_updates(turn);
		}
		const bool keep_turn = options_.keep_turn && side == 2 && turn == 1;
		const auto script = [this, turn, side, keep_turn] {
			if(keep_turn) {
				SDL_Delay(500);
			}
			// The ford's questions are not drawn: each is answered with its first choice.
			const update_lock no_dialogs(gui().video());
			// The third side only ends its turns, and so does a side taken over.
			if(side != 3 && (side == 1 || static_cast<int>(side) == options_.side)) {
				driver_->play_script(static_cast<int>(turn), static_cast<int>(side));
			}
			if(side == 2 && turn == 1) {
				korvane::test::say(2, "east is awake");
			}
			if(keep_turn) {
				// The recruits made final, as a fight would, leave at once; the step waits.
				menu_handler_.clear_undo_stack(2);
				command_sender().send_all();
				step_leader_west();
				std::cout << "keeps side 2 with " << undo_stack_.size() << " moves to undo\n";
			}
		};
		if(keep_turn) {
			// Before the turn's first look at the network: korvaned's request may be there already.
			script();
		} else {
			input_.actions.push_back(script);
		}
		if(!options_.give.empty() && side == 2 && turn == 1) {
			// The leader steps off its keep, which stays undoable, and the side goes in its turn.
			input_.actions.push_back([this] {
				step_leader_west();
				std::cout << "gives side 2 with " << undo_stack_.size() << " moves to undo\n";
				menu_handler_.do_command("control 2 " + options_.give, 2, mouse_handler_);
			});
		} else if(keep_turn) {
			std::cout << "turn 1 waits for side 2 to be taken\n";
		} else if(turn != options_.timer_turn) {
			input_.actions.push_back([this] { execute_command(hotkey::HOTKEY_ENDTURN); });
		} else {
			std::cout << "turn " << turn << " waits for the timer\n";
		}
		if(options_.hostile && turn == 2) {
			send_hostile(find_leader(units_, 2)->first, true);
			rename_after_end = &units_;
		}
		if(options_.meddle && turn == 2) {
			const map_location victim = find_leader(units_, 2)->first;
			send_unrecorded("[turn]\n"
							+ command("move", "[source]\n" + xy(victim) + "[/source]\n[destination]\n"
												  + xy(map_location(victim.x, victim.y + 1)) + "[/destination]\n")
							+ "[/turn]\n");
		}
		try {
			playmp_controller::play_human_turn();
		} catch(...) {
			input_.actions.clear();
			throw;
		}
		if(!input_.actions.empty()) {
			std::cout << "turn " << turn << " ended before its script\n";
		}
		input_.actions.clear();
	}

	/** Side 2's leader steps one hex west, left undoable. */
	void step_leader_west()
	{
		const map_location from = find_leader(units_, 2)->first;
		menu_handler_.move_unit_to_loc(static_cast<const unit_map&>(units_).find(from),
			map_location(from.x - 1, from.y), false, 2, mouse_handler_);
	}

	void play_network_turn() override
	{
		if(!options_.take.empty() && !taken_ && status_.turn() == 1 && player_number_ == 2) {
			// Once: korvaned takes a second request as the host's insistence.
			taken_ = true;
			menu_handler_.do_command("control 2 " + options_.take, 1, mouse_handler_);
		}
		if(board_.empty()) {
			board_ = "turn=" + std::to_string(status_.turn()) + "\n" + final_state();
		}
		std::cout << "turn " << status_.turn() << " side " << player_number_ << " received"
				  << (skip_replay() && status_.turn() < last_replay_turn() ? ", skipping" : "") << "\n";
		if(options_.hostile && status_.turn() == 1) {
			send_hostile(find_leader(units_, 2)->first, false);
			act_out_of_turn();
		}
		// --memory: from here on come --meddle's renames, refused here.
		if(options_.memory && status_.turn() == 1 && player_number_ == 2) {
			turn_before_kib = korvane::test::resident_kib();
		}
		if(options_.forge && status_.turn() == 1 && player_number_ == 2) {
			for(const auto& u : units_) {
				if(u.second.description() == "Brenn") {
					send_forgeries(u.first, find_leader(units_, 2)->first);
				}
			}
		}
		if(options_.meddle && status_.turn() == 1 && player_number_ == 2) {
			for(const auto& u : units_) {
				if(u.second.description() == "Brenn") {
					send_meddling(u.first, find_leader(units_, 2)->first);
				}
			}
		}
		playmp_controller::play_network_turn();
	}

	/** The map labels, as a save writes them. */
	std::string labels()
	{
		config cfg;
		gui().labels().write(cfg);
		return korvane::test::kvl_string(cfg);
	}

	std::string final_state() const { return korvane::test::crossing_state(units_, teams_, gamestate_); }

	/** The turn and the state as the first turn received here began, before any of it was played. */
	const std::string& board() const { return board_; }

	/** Each side's fog, hex by hex in rows. */
	std::string fog() const
	{
		std::string out;
		for(const team& t : teams_) {
			for(int y = 0; y < map_.height(); ++y) {
				for(int x = 0; x < map_.width(); ++x) {
					out += t.fogged(map_location(x, y)) ? '#' : '.';
				}
			}
			out += "\n";
		}
		return out;
	}

private:
	/** --delay-shroud: side 1's turn @a turn, played as the play screen plays it with delayed updates. */
	void delay_shroud_updates(unsigned turn)
	{
		teams_[0].set_auto_shroud_updates(false);
		moves_this_turn_ = 0;
		driver_->player_move = [this, turn](const map_location& src, const map_location& dst) {
			menu_handler_.move_unit_to_loc(static_cast<const unit_map&>(units_).find(src), dst, false, 1,
				mouse_handler_);
			if(++moves_this_turn_ == 1) {
				std::cout << "turn " << turn << " updates the shroud now\n";
				update_shroud();
			}
		};
		driver_->before_attack = [this] { menu_handler_.clear_undo_stack(1); };
	}

	/** What a peer may do out of turn, done as the play screen does it: recorded, then sent. */
	void act_out_of_turn()
	{
		if(const terrain_label* label =
				gui().labels().set_label(map_location(6, 2), "ford", "", terrain_label::default_colour)) {
			recorder.add_label(label);
		}
		for(auto it = units_.begin(); it != units_.end(); ++it) {
			if(it->second.description() == "Hadra") {
				const map_location at = it->first;
				std::cout << "advances Hadra\n";
				dialogs::advance_unit(korvane::test::core_unit_data().data, map_, units_, at, &gui().engine_interface(),
					false, true);
				break;
			}
		}
	}

	const options& options_;
	korvane::test::scripted_input input_;
	std::unique_ptr<korvane::test::turn_driver> driver_;
	int moves_this_turn_ = 0;
	std::string board_;
	bool taken_ = false;
};

const char* result_name(level_result r)
{
	switch(r) {
	case level_result::victory:
		return "victory";
	case level_result::defeat:
		return "defeat";
	case level_result::quit:
		return "quit";
	case level_result::game_over_observed:
		return "game over observed";
	default:
		return "other";
	}
}

/** The dummy drivers, the game's data and a user data tree of the player's own ("home" in the output directory). */
/** The fonts, the core images, the event context, the preferences and the game's settings of a played game. */
struct game_media
{
	game_media() : paths(core_path())
	{
		font::load_font_config();
		if(const config* gc = korvane::test::core_unit_data().cfg.child("game_config")) {
			game_config::load_config(gc);
			game_config::add_color_info(*gc);
		}
	}

	static config core_path()
	{
		config cfg;
		cfg.add_child("binary_path")["path"] = "data/core";
		return cfg;
	}

	font::manager fonts;
	binary_paths_manager paths;
	events::event_context context;
	preferences_file_scope prefs;
};

void enter_home(const options& o)
{
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	game_config::data_dir = KORVANE_SOURCE_DIR;
	const std::string home = o.out_dir + "/home";
	::mkdir(home.c_str(), 0777);
	::mkdir((home + "/userdata").c_str(), 0777);
	if(::chdir(home.c_str()) != 0) {
		throw std::runtime_error("cannot enter " + home);
	}
}

int run(const options& o)
{
	// The fake screen of a game without a display, the game's data, a user data tree of its own.
	enter_home(o);
	lg::set_log_domain_severity("replay", -1);
	game_config::checksum_debug = true;
	game_config::exit_at_end = o.exit_at_end;

	CVideo video;
	if(o.chain) {
		if(video.set_mode(1024, 768, 32, 0) == 0) {
			throw std::runtime_error("no dummy-driver screen");
		}
	} else {
		video.make_fake();
	}
	peer_controller::video_of() = &video;
	const game_media media;
	preferences::set("confirm_end_turn", "no");
	const config& game_cfg = korvane::test::core_unit_data().cfg;
	hotkey::manager hotkeys;
	hotkey::load_hotkeys(game_cfg);

	network::manager net(1, 0);
	const network::message_size_scope as_the_game(network::max_server_message_text);
	network_adapter::hooks_scope hooks;
	std::ofstream sent(o.out_dir + "/sent");
	std::ofstream received(o.out_dir + "/received");
	sent_log = &sent;
	received_log = &received;
	const sides::send_data_scope send(&send_and_log);
	const sides::send_data_except_scope relay(&relay_and_log);

	korvane::test::test_client c(o.port);
	const long lobby_kib = o.memory ? korvane::test::resident_kib_trimmed() : -1;
	game_entry entry;
	entry.player = o.player;
	entry.as = o.mode;
	// As the game logs in: korvaned knows from it how this game hands over a side.
	entry.login = korvane::test::kvl_string(mp::login_request(o.player));
	if(o.mode == game_entry::role::host) {
		entry.level = game_level(o);
		entry.players = o.wait.empty() ? std::vector<std::string>{"Morwe"} : o.wait;
		if(!o.third.empty()) {
			entry.players.push_back(o.third);
		}
	}
	korvane::test::entered_game game = korvane::test::enter_game(c, entry);
	std::cout << "entered the game as " << o.player << "\n" << std::flush;

	// Each player plays the scenario the host set up, with its own side at the screen.
	// A guest's level is moved: a hosted save's record is large.
	config level = o.mode == game_entry::role::host ? entry.level : std::move(game.level);
	if(level.empty()) {
		throw std::runtime_error("the server sent no scenario");
	}
	if(o.chain) {
		write_file(o.out_dir + "/level", korvane::test::kvl_string(level));
		fresh_random_scope numbers(own_numbers(o.player));
		const level_result result = play_chain(o, video, level);
		std::cout << "the chain ended: " << result_name(result) << "\n";
		write_file(o.out_dir + "/result", result_name(result));
		sent_log = nullptr;
		received_log = nullptr;
		recorder.reset();
		return 0;
	}
	recorder.reset();
	statistics_clear();
	game_state state;
	state.label = "Crossing";
	if(level["savegame"] == "yes") {
		// A hosted save goes on from its snapshot, its recorded commands done, as the wait screen and the
		// campaign loop start it.
		mp::level_to_gamestate(level, state, true);
		if(state.snapshot.child("side") == nullptr || !recorder.at_end()) {
			throw std::runtime_error("the saved game has no position to go on from");
		}
		level = state.snapshot;
		take_from_snapshot(state, level);
	} else {
		state.seed_random(20261227);
	}
	const config::child_list& sides = level.get_children("side");
	for(std::size_t i = 0; i < sides.size(); ++i) {
		const bool mine = (o.mode == game_entry::role::host && i == 0)
						  || (o.mode == game_entry::role::player && i + 1 == static_cast<std::size_t>(o.side));
		(*sides[i])["controller"] = mine ? "human" : "network";
	}
	playmp_controller::set_last_replay_turn(o.skip_to);
	write_file(o.out_dir + "/level", korvane::test::kvl_string(level));
	fresh_random_scope numbers(own_numbers(o.player));
	upload_log log(false);
	level_result result = level_result::quit;
	std::string final_state;
	std::string board;
	std::string labels;
	std::string fog;
	{
		peer_controller controller(level, state, o, o.skip_to > 1);
		result = controller.play_scenario({}, log, o.skip_to > 1);
		final_state = controller.final_state();
		board = controller.board();
		labels = controller.labels();
		fog = controller.fog();
		std::cout << "the player is the host: " << (controller.is_host() ? "yes" : "no") << "\n";
	}
	std::cout << "the scenario ended: " << result_name(result) << "\n";
	// The last [turn] leaves before the connection closes: the others would see the side dropped.
	korvane::test::wait_for_sends();

	write_file(o.out_dir + "/state", final_state);
	write_file(o.out_dir + "/board", board);
	write_file(o.out_dir + "/labels", labels);
	write_file(o.out_dir + "/fog", fog);
	write_file(o.out_dir + "/stream", korvane::test::kvl_string(recorder.get_commands()));
	write_file(o.out_dir + "/chat", recorder.build_chat_log(o.mode == game_entry::role::host ? "west" : "east"));
	write_file(o.out_dir + "/result", result_name(result));
	sent_log = nullptr;
	received_log = nullptr;
	recorder.reset();
	if(o.memory) {
		// The game's documents gone, as they are once the game is left.
		level = config();
		game.level = config();
		state = game_state();
		final_state = board = labels = fog = std::string();
		// What the game's guard gives back as the game is left for the lobby.
		node_pool_give_back();
		const long left_kib = lobby_kib < 0 ? -1 : korvane::test::resident_kib();
		write_file(o.out_dir + "/memory",
			std::to_string(lobby_kib) + " " + std::to_string(korvane::test::peak_resident_kib()) + " "
				+ std::to_string(left_kib) + " " + std::to_string(lobby_kib < 0 ? -1 : turn_before_kib) + " "
				+ std::to_string(lobby_kib < 0 ? -1 : turn_after_kib) + "\n");
	}
	return 0;
}

/**
 * One set-up screen through the screen loop on a dummy-driver screen. Each
 * wait of the loop (and of the modal dialogs) takes the script's next step;
 * a screen still open after a minute is an error.
 */
int run_setup(const options& o)
{
	enter_home(o);
	CVideo video;
	if(video.set_mode(1024, 768, 32, 0) == 0) {
		throw std::runtime_error("no dummy-driver screen");
	}
	font::manager fonts;
	font::load_font_config();
	config core_path;
	core_path.add_child("binary_path")["path"] = "data/core";
	binary_paths_manager paths(core_path);
	events::event_context context;
	preferences_file_scope prefs;
	preferences::set_login(o.player);
	const config game_cfg = korvane::test::parse(korvane::test::slurp(KORVANE_FIXTURES_DIR "/mp_host/game.cfg"));
	const korvane::test::unit_data data(game_cfg);
	game_config::add_color_info(game_cfg);
	const gamemap map(korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(6, 6));
	korvane::test::terrain_display disp(video, map);

	network::manager net(1, 0);
	const sides::send_data_scope send(&send_and_log);
	std::ofstream sent(o.out_dir + "/sent");
	sent_log = &sent;
	korvane::test::test_client c(o.port);
	if(!c.log_in_as(korvane::test::kvl_string(mp::login_request(o.player)))) {
		throw std::runtime_error("could not log in as " + o.player);
	}

	input::state_scope keys;
	std::function<void()> step;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	const lg::clock_scope clock(lg::clock{nullptr, [&](Uint32 ms) {
											  SDL_Delay(std::min<Uint32>(ms, 20));
											  if(std::chrono::steady_clock::now() > deadline) {
												  throw std::runtime_error("the screen is still open after a minute");
											  }
											  if(step) {
												  step();
											  }
										  }});

	mp::lobby_chat chat;
	config gamelist;
	mp::ui::result result = mp::ui::CONTINUE;
	config level;
	config start;
	std::string seed;
	if(o.mode == game_entry::role::host) {
		const config scenarios =
			korvane::test::parse(korvane::test::slurp(KORVANE_FIXTURES_DIR "/mp_host/scenarios.cfg"));
		mp::game_setup params;
		params.game_name = "Set-up";
		params.era_id = "host_era";
		params.allow_observers = true;
		params.scenario = *scenarios.find_child("multiplayer", "id", translatable_string(std::string("plain")));
		mp::connect screen(disp, game_cfg, data.data, chat, gamelist, params, mp::CNTR_NETWORK);
		// The player presses nothing: the game starts once everyone it waits for is there.
		step = [&] {
			bool ready = !screen.has_vacant_side();
			ready = ready && (o.observer.empty() || screen.find_user(o.observer) != screen.users().end());
			for(const std::string& player : o.wait) {
				ready = ready && screen.find_player_side(player) != -1;
			}
			if(ready && screen.get_result() == mp::ui::CONTINUE) {
				screen.set_result(mp::ui::PLAY);
			}
		};
		std::cout << "hosting\n" << std::flush;
		mp::run_lobby_loop(disp, screen);
		step = nullptr;
		result = screen.get_result();
		if(result == mp::ui::PLAY) {
			screen.start_game();
			level = screen.level();
			start = screen.get_state().starting_pos;
			seed = std::to_string(screen.get_state().get_random_seed());
			// The host stays until a player leaves: the server drops what a closed connection sent last.
			const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while(c.receive(1000)["side_drop"].empty() && std::chrono::steady_clock::now() < patience) {
			}
		}
	} else {
		const std::string id = korvane::test::wait_for_game_id(c, 60000);
		config join;
		config& j = join.add_child("join");
		j["id"] = id;
		j["observe"] = "no";
		network::send_data(join, 0, true);
		mp::wait screen(disp, game_cfg, data.data, chat, gamelist);
		// The wait for the level is the real receive dialog; the keys are only for the faction dialog after it.
		bool receiving = false;
		const hook_scope<dialogs::network_receive_function> receive(dialogs::network_receive_hook(),
			[&](const std::string& title, config& cfg, network::connection from) {
				receiving = true;
				const network::connection got =
					dialogs::network_data_dialog(disp, title, cfg, from, network::get_receive_stats);
				receiving = false;
				return got;
			});
		// The faction dialog: Down to the faction, then Return.
		int downs = o.faction;
		int passes = 0;
		step = [&] {
			if(receiving || !gui::in_dialog() || ++passes < 20) {
				return;
			}
			if(downs > 0) {
				--downs;
				korvane::test::push_key(SDLK_DOWN, KMOD_NONE, 0, true);
			} else {
				keys.set_key(SDLK_RETURN);
			}
		};
		screen.join_game(false);
		keys.release_keys();
		step = nullptr;
		std::cout << "joined " << screen.level()["name"].str() << ", faction dialog passes " << passes << ", "
				  << (screen.get_result() == mp::ui::CONTINUE ? "waiting" : "left") << "\n"
				  << std::flush;
		if(screen.get_result() == mp::ui::CONTINUE) {
			mp::run_lobby_loop(disp, screen);
		}
		result = screen.get_result();
		if(result == mp::ui::PLAY) {
			screen.start_game();
			level = screen.level();
			start = screen.get_state().starting_pos;
			seed = std::to_string(screen.get_state().get_random_seed());
		}
		if(network::nconnections() > 0) {
			config leave;
			leave.add_child("leave_game");
			network::send_data(leave, 0, true);
		}
	}
	korvane::test::wait_for_sends();
	sent_log = nullptr;
	write_file(o.out_dir + "/level", korvane::test::kvl_string(level));
	write_file(o.out_dir + "/state", korvane::test::kvl_string(start));
	write_file(o.out_dir + "/seed", seed);
	write_file(o.out_dir + "/result", result == mp::ui::PLAY ? "play" : "quit");
	std::cout << "the set-up screen ended: " << (result == mp::ui::PLAY ? "play" : "quit") << "\n";
	return 0;
}

/** The replay mode: the save at @a path watched to its end; its state and how far it got. */
int run_replay(const std::string& path, const std::string& out_dir)
{
	options o;
	o.out_dir = out_dir;
	std::ifstream in(path, std::ios::binary);
	if(!in) {
		throw std::runtime_error("cannot read " + path);
	}
	config save;
	read_kvl_gz(save, in);
	enter_home(o);
	lg::set_log_domain_severity("replay", -1);
	CVideo video;
	video.make_fake();
	const game_media media;
	const korvane::test::unit_data& data = korvane::test::core_unit_data();
	const config* commands = save.child("replay");
	const config* start = save.child("replay_start");
	if(commands == nullptr || start == nullptr) {
		throw std::runtime_error(path + " holds no replay");
	}
	recorder = replay(*commands);
	recorder.set_skip(true);
	statistics_clear();
	game_state state(&data.data, save, true);
	config level = *start;
	std::string stopped;
	const hook_scope<replay_controller::error_question> errors(replay_controller::error_question_hook(), [&] {
		stopped = "a replay error: " + replay::last_error_text;
		return false;
	});
	std::string final_state;
	{
		replay_controller viewer(level, data.data, state, 0, std::atoi(level["turns"].c_str()), data.cfg, video);
		viewer.replay_skip_animation();
		viewer.play_replay();
		final_state = korvane::test::crossing_state(viewer.units(), viewer.teams(), state);
	}
	if(stopped.empty() && !recorder.at_end()) {
		stopped = "stopped before the end of the commands";
	}
	recorder.reset();
	write_file(out_dir + "/state", final_state);
	write_file(out_dir + "/result", stopped.empty() ? "end" : stopped);
	std::cout << "the replay ended: " << (stopped.empty() ? "end" : stopped) << "\n";
	return 0;
}

int usage()
{
	std::cerr << "usage: headless_peer replay <save file> <output directory>\n"
				 "       headless_peer host|join|observe|setup-host|setup-join <port> <player> <output directory> "
				 "[--wait <player>] [--timer] [--timer-turn <n>] [--skip-to <turn>] [--exit-at-end] [--chain] "
				 "[--next-name <name>] [--cancel-next] [--faction <n>] [--observer <name>] [--hostile] [--memory]\n"
				 "       [--third <player>] [--side <n>] [--meddle] [--forge] [--give <player>] [--keep-turn]\n"
				 "       [--take <player>]\n";
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if(argc < 4) {
		return usage();
	}
	options o;
	const std::string mode = argv[1];
	if(mode == "replay") {
		try {
			return argc == 4 ? run_replay(argv[2], argv[3]) : usage();
		} catch(const std::exception& e) {
			std::cerr << "headless_peer: " << e.what() << "\n";
		}
		return 1;
	}
	if(argc < 5) {
		return usage();
	}
	if(mode == "host") {
		o.mode = game_entry::role::host;
	} else if(mode == "join") {
		o.mode = game_entry::role::player;
	} else if(mode == "observe") {
		o.mode = game_entry::role::observer;
	} else if(mode == "setup-host") {
		o.mode = game_entry::role::host;
		o.setup = true;
	} else if(mode == "setup-join") {
		o.mode = game_entry::role::player;
		o.setup = true;
	} else {
		return usage();
	}
	o.port = std::atoi(argv[2]);
	o.player = argv[3];
	o.out_dir = argv[4];
	for(int i = 5; i < argc; ++i) {
		const std::string arg = argv[i];
		const bool has_value = i + 1 < argc;
		if(arg == "--wait" && has_value) {
			o.wait.push_back(argv[++i]);
		} else if(arg == "--timer") {
			o.timer = true;
		} else if(arg == "--timer-turn" && has_value) {
			o.timer_turn = static_cast<unsigned>(std::atoi(argv[++i]));
		} else if(arg == "--skip-to" && has_value) {
			o.skip_to = static_cast<unsigned>(std::atoi(argv[++i]));
		} else if(arg == "--exit-at-end") {
			o.exit_at_end = true;
		} else if(arg == "--chain") {
			o.chain = true;
		} else if(arg == "--next-name" && has_value) {
			o.next_name = argv[++i];
		} else if(arg == "--fog-sighted") {
			o.fog_sighted = true;
		} else if(arg == "--delay-shroud") {
			o.delay_shroud = true;
		} else if(arg == "--cancel-next") {
			o.cancel_next = true;
		} else if(arg == "--faction" && has_value) {
			o.faction = std::atoi(argv[++i]);
		} else if(arg == "--observer" && has_value) {
			o.observer = argv[++i];
		} else if(arg == "--hostile") {
			o.hostile = true;
		} else if(arg == "--third" && has_value) {
			o.third = argv[++i];
		} else if(arg == "--side" && has_value) {
			o.side = std::atoi(argv[++i]);
		} else if(arg == "--meddle") {
			o.meddle = true;
		} else if(arg == "--forge") {
			o.forge = true;
		} else if(arg == "--give" && has_value) {
			o.give = argv[++i];
		} else if(arg == "--keep-turn") {
			o.keep_turn = true;
		} else if(arg == "--take" && has_value) {
			o.take = argv[++i];
		} else if(arg == "--memory") {
			o.memory = true;
		} else {
			return usage();
		}
	}
	if(o.port <= 0 || o.player.empty()) {
		return usage();
	}
	try {
		return o.setup ? run_setup(o) : run(o);
	} catch(const std::exception& e) {
		// Network and replay errors too: they carry their message in what().
		std::cerr << "headless_peer: " << e.what() << "\n";
	}
	return 1;
}
