// The multiplayer controller and the turn processor's handling of received
// documents, on the headless play screen with the sends recorded: chat,
// observers, peers' turns relayed and replayed, controller changes, dropped
// sides, the host role, and the turn timer on the injected clock.

#include "play/playmp_controller.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "base/tstring.hpp"
#include "commands/save_name_dialog.hpp"
#include "media/floating_label.hpp"
#include "media/sound.hpp"
#include "network/network.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/advancement.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "sides/team.hpp"
#include "support/crossing_game.hpp"
#include "support/headless_play.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/scripted_server.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"
#include "units/unit.hpp"
#include "widgets/button.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::crossing_level;
using korvane::test::kvl_string;
using korvane::test::parse;

/** One document the game sent: to every peer (0), to one, or to all but one (a relay). */
struct sent_document
{
	// Read this together with relay: it is the destination when relay is false, with 0 for every
	// peer, and the connection left out when relay is true. The same number can therefore mean
	// opposite things in two entries.
	int connection;
	bool relay;
	// Taken as text at the moment of sending, so a check can compare it whole or search it for a
	// fragment, and later changes to the config don't show here.
	std::string kvl;
};

// Filled by the two free functions below, which have no fixture to write to. It outlives a single
// test, so SetUp empties it, and tests that count the sends of each round clear it again
// themselves.
std::vector<sent_document> sent;

// Stands in for the game's send through send_data_scope. The unnamed last argument, the
// compression flag seen in send_on_the_wire, is not kept because no check depends on it.
void record_send(const config& cfg, int connection, bool)
{
	sent.push_back({connection, false, kvl_string(cfg)});
}

void record_relay(const config& cfg, int except, bool)
{
	sent.push_back({except, true, kvl_string(cfg)});
}

// Answers the game's question about the number of connections, so chat counts as possible without
// a socket. With a null hook in its place, can_execute_command refuses to speak or to clear
// labels.
int one_connection()
{
	return 1;
}

// Opens protected parts of the controller to the tests and notes the generic events that reach it.
// The event handling is overridden so that a replay error can be observed without the dialog and
// the saved game that follow it.
class mp_controller : public playmp_controller
{
public:
	using playmp_controller::make_processor;
	using playmp_controller::play_network_turn;
	using playmp_controller::playmp_controller;
	using playmp_controller::run_timer;
	using playmp_controller::show_end_scenario_button;
	// This is the controller's live queue, not a copy: a document pushed here is what
	// play_network_turn takes next, and an empty queue afterwards shows that it was consumed.
	std::deque<config>& backlog() { return pending_network_data_; }
	void set_warning(int ticks) { timer_warning_ticks_ = ticks; }
	/** Generic events this controller saw, in order. */
	std::vector<std::string> events;
	/** Whether a replay error shows the out-of-sync dialog (it saves the game). */
	bool out_of_sync_dialog = false;
	// The name is noted before anything is forwarded, so it is in the list even if the base class
	// throws. A replay error stops here unless out_of_sync_dialog is set; other events go on,
	// which is how host_transfer still changes is_host.
	void handle_generic_event(const std::string& name) override
	{
		events.push_back(name);
		if(name != "network_replay_error" || out_of_sync_dialog) {
			playmp_controller::handle_generic_event(name);
		}
	}
};

/** The number of recorded commands holding a @a tag child. */
int recorded(const std::string& tag)
{
	// A command counts once however many children of that tag it holds. The count covers the
	// global recorder since its last reset, so a test that plays several rounds has to reset it
	// before each of them.
	int n = 0;
	for(const config* command : recorder.get_commands().get_children("command")) {
		n += command->child(tag) != nullptr ? 1 : 0;
	}
	return n;
}

// The shortest turn that ends play: a single command with an empty end_turn. Two of these joined
// make one document with two turns, which several rows below rely on.
const std::string end_turn_doc = "[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n";
// The move has neither source nor destination, so replaying it is an error rather than a refusal.
// That is what separates it from a well-formed move of a unit the peer may not command, which
// raises no replay error.
const std::string broken_turn_doc = "[turn]\n[command]\n[move]\n[/move]\n[/command]\n[/turn]\n";

class playmp : public korvane::test::single_play
{
protected:
	// The base fixture is set up first. The send list and the last replay error are shared by the
	// whole program, and an entry left by an earlier test would satisfy or spoil a check here.
	void SetUp() override
	{
		single_play::SetUp();
		sent.clear();
		replay::last_error_text.clear();
	}
	void TearDown() override
	{
		// The controller goes before the base fixture is torn down, because it was built on the
		// state and the video that the fixture holds.
		mp.reset();
		// The last replay turn is a static setting of the class, so it would otherwise reach the
		// next test and could make its controller start out skipping replays.
		playmp_controller::set_last_replay_turn(0);
		single_play::TearDown();
	}

	/** The crossing with side 2 played elsewhere, @a extra KVL in the scenario. */
	mp_controller& start_mp(const std::string& extra = std::string(), bool is_host = true)
	{
		// The old controller is destroyed before level is overwritten, since it was built from
		// level. Without this, make_unique would also build the new controller while the old one
		// was still alive. A reference returned by an earlier call is dead from here on.
		mp.reset();
		level = crossing_level(extra);
		level["turns"] = "6";
		(*level.get_children("side")[1])["controller"] = "network";
		(*level.get_children("side")[1])["current_player"] = "bob";
		mp = std::make_unique<mp_controller>(level, korvane::test::core_unit_data().data, state, 0, 6, game_cfg(),
			video, false, is_host);
		return *mp;
	}

	/** Sounds started, with their loop and fade-in. */
	std::vector<sound::sound_call> sounds;
	// The hook writes to sounds through this, so sounds is declared before it and destroyed after
	// it. The scopes likewise precede mp, so the hooks are still in place while a controller is
	// being destroyed.
	sound::ui_sound_scope sound_scope_{[this](const sound::sound_call& c) { sounds.push_back(c); }};
	sides::connection_count_scope count_{&one_connection};
	sides::send_data_scope send_{&record_send};
	sides::send_data_except_scope relay_{&record_relay};
	std::unique_ptr<mp_controller> mp;
	// The test that needs the theme's buttons covers this for a while with
	// CVideo::no_video_surface and then draws the screen.
	video_hooks::no_video_surface_scope no_video_{nullptr};
};

// One received document at a time, on a processor of side 2's turn.
TEST_F(playmp, received_documents_have_their_effects_sends_and_results)
{
	// One case of the table: what arrives, from which connection, what process_network_data must
	// return, what must be sent in answer, and a last look at the game.
	struct row
	{
		const char* name;
		std::string doc;
		// The sender's connection, which a relay leaves out: a turn from 3 gives "relay 3 turn".
		// With 0 the document counts as coming from the backlog, and its turn is not relayed.
		network::connection from;
		turn_processor::data_result result;
		std::vector<std::string> sends; ///< "relay N" or "N", then the first tag of the document
		// May be null where the result and the sends say enough. It gets the controller and the
		// backlog as the document left them, after those two have been compared.
		std::function<void(mp_controller&, std::deque<config>&)> check;
	};
	// Takes a side number, which counts from 1, and gives the team at the index one lower: side 2
	// is teams()[1]. The return type is written out because a lambda would otherwise deduce a
	// plain team and return a copy.
	const auto side = [](mp_controller& c, int n) -> team& { return c.teams()[static_cast<std::size_t>(n - 1)]; };
	const std::vector<row> rows{
		{"chat",
			"[message]\nsender=bob\nside=2\nmessage=hi\n[/message]\n[whisper]\nsender=amy\nmessage=psst\n[/whisper]", 1,
			turn_processor::data_continue, {},
			[](mp_controller& c, std::deque<config>&) { EXPECT_EQ(c.gui().chat_lines().size(), 2u); }},
		{"observers",
			"[observer]\nname=zed\n[/observer]\n[observer]\nname=amy\n[/observer]\n[observer]\nname=amy\n[/observer]\n"
			"[observer_quit]\nname=nobody\n[/observer_quit]\n[observer_quit]\nname=zed\n[/observer_quit]",
			1, turn_processor::data_continue, {},
			[](mp_controller& c, std::deque<config>&) {
				// zed came and left, amy came twice but is held once, and the departure of nobody,
				// who was not on the list, is ignored. One name remains.
				EXPECT_EQ(std::vector<std::string>(c.gui().observers().begin(), c.gui().observers().end()),
					std::vector<std::string>{"amy"});
			}},
		{"observers past the list's bound",
			[] {
				// The two entries that must be turned away, a name of 65 characters and an
				// observer without a name, come first, while the list still has room. Their
				// absence is then due to the names themselves and not to a full list.
				std::string doc =
					"[observer]\nname=\"" + std::string(65, 'n') + "\"\n[/observer]\n[observer]\n[/observer]\n";
				for(int i = 0; i < 1100; ++i) {
					doc += "[observer]\nname=o" + std::to_string(i) + "\n[/observer]\n";
				}
				return doc;
			}(),
			1, turn_processor::data_continue, {},
			[](mp_controller& c, std::deque<config>&) {
				// Names come from the network: a full list takes no more.
				const std::set<std::string>& seen = c.gui().observers();
				// The names o0 to o1099 arrive in order. The 1024th of them, o1023, must be in and
				// o1024 out, so the two names refused before them may not have used up a place.
				EXPECT_EQ(seen.size(), game_display::max_observers);
				EXPECT_EQ(seen.count("o1023"), 1u);
				EXPECT_EQ(seen.count("o1024"), 0u);
				EXPECT_EQ(seen.count(std::string(65, 'n')), 0u);
				EXPECT_EQ(seen.count(""), 0u);
			}},
		{"a turn relayed but not to its sender", end_turn_doc, 3, turn_processor::data_end_turn, {"relay 3 turn"},
			[](mp_controller&, std::deque<config>& backlog) {
				// The turn was played and not kept for later. Its command enters the record marked
				// as sent, which tells it apart from the local player's commands that still have
				// to go out.
				EXPECT_TRUE(backlog.empty());
				ASSERT_EQ(recorded("end_turn"), 1);
				EXPECT_EQ(recorder.get_commands().get_children("command").back()->get_attribute("sent").str(), "yes");
			}},
		{"a turn from the backlog is not relayed", end_turn_doc, 0, turn_processor::data_end_turn, {}, nullptr},
		{"a turn after the end goes to the backlog",
			end_turn_doc + "[turn]\n[command]\n[speak]\nmessage=later\n[/speak]\n[/command]\n[/turn]", 0,
			turn_processor::data_end_turn, {},
			[](mp_controller&, std::deque<config>& backlog) {
				// The first turn ends play, so the second is put aside as a document of its own
				// with one turn in it. It is not played yet, which is why the record has no speak.
				ASSERT_EQ(backlog.size(), 1u);
				EXPECT_EQ(backlog.front().get_children("turn").size(), 1u);
				EXPECT_NE(kvl_string(backlog.front()).find("later"), std::string::npos);
				EXPECT_EQ(recorded("speak"), 0);
			}},
		{"a turn that fails to replay", broken_turn_doc, 0, turn_processor::data_continue, {"0 info"},
			[](mp_controller& c, std::deque<config>&) {
				// The failure is answered with one [info] to every peer, and the processor still
				// returns data_continue: it raises network_replay_error and leaves the
				// consequences to the controller.
				EXPECT_NE(sent.at(0).kvl.find("condition=\"out of sync\""), std::string::npos);
				EXPECT_NE(sent.at(0).kvl.find("type=\"termination\""), std::string::npos);
				EXPECT_NE(replay::last_error_text.find("movement"), std::string::npos);
				EXPECT_EQ(c.events, std::vector<std::string>{"network_replay_error"});
				// What was not played is not in the record.
				EXPECT_EQ(recorded("move"), 0);
			}},
		{"a controller change of another side",
			"[change_controller]\nside=2\ncontroller=ai\nplayer=cpu\n[/change_controller]", 0,
			turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) {
				EXPECT_TRUE(side(c, 2).is_ai());
				EXPECT_EQ(side(c, 2).current_player(), "cpu");
			}},
		{"a controller change of the side on screen",
			"[change_controller]\nside=1\ncontroller=network\nplayer=eve\n[/change_controller]", 0,
			turn_processor::data_restart_turn, {},
			[side](mp_controller& c, std::deque<config>&) { EXPECT_TRUE(side(c, 1).is_network()); }},
		{"a side played here is given to another player, never to the computer",
			"[change_controller]\nside=1\ncontroller=ai\nplayer=cpu\n[/change_controller]", 0,
			turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) {
				// Side 1 is human here, so a notice that gives it to the computer changes neither
				// its controller nor its player. The row before this one shows the same side
				// accepting the network as its new controller.
				EXPECT_TRUE(side(c, 1).is_human());
				EXPECT_NE(side(c, 1).current_player(), "cpu");
			}},
		{"the same controller renames only",
			"[change_controller]\nside=2\ncontroller=network\nplayer=eve\n[/change_controller]", 0,
			turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) {
				EXPECT_TRUE(side(c, 2).is_network());
				EXPECT_EQ(side(c, 2).current_player(), "eve");
				// The new player's name goes to the leader unit as well as to the team, so both
				// have to be looked at.
				const auto leader = find_leader(c.units(), 2);
				ASSERT_NE(leader, c.units().end());
				EXPECT_EQ(leader->second.user_description(), "eve");
			}},
		{"the host gives away the side on screen", "[hand_over]\nside=1\nplayer=eve\n[/hand_over]", 0,
			turn_processor::data_restart_turn, {"0 change_controller"},
			[side](mp_controller& c, std::deque<config>&) {
				// The side changes hands here as well as in the message to the peers. The side was
				// the one being played on this screen, hence data_restart_turn, whereas handing
				// over side 2 in the next row changes nothing.
				EXPECT_TRUE(side(c, 1).is_network());
				EXPECT_EQ(side(c, 1).current_player(), "eve");
				EXPECT_EQ(sent.at(0).kvl, "[change_controller]\n\town_side=\"yes\"\n\tplayer=\"eve\"\n\tside=\"1\"\n"
										  "[/change_controller]\n");
			}},
		{"a hand-over of a side played elsewhere", "[hand_over]\nside=2\nplayer=eve\n[/hand_over]", 0,
			turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) { EXPECT_EQ(side(c, 2).current_player(), "bob"); }},
		{"a hand-over of no side", "[hand_over]\nside=x\nplayer=eve\n[/hand_over]", 0, turn_processor::data_continue,
			{}, [side](mp_controller& c, std::deque<config>&) { EXPECT_TRUE(side(c, 1).is_human()); }},
		{"a side that is not a number", "[change_controller]\nside=abc\ncontroller=ai\n[/change_controller]", 0,
			turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) { EXPECT_TRUE(side(c, 1).is_human()); }},
		{"a side out of range",
			"[change_controller]\nside=9\ncontroller=ai\n[/change_controller]\n[host_transfer]\nvalue=1\n[/"
			"host_transfer]",
			0, turn_processor::data_continue, {},
			[](mp_controller& c, std::deque<config>&) {
				// The bad side number skips only its own notice: the [host_transfer] after it in
				// the same document is still taken. The value 1 is what raises this event; the
				// rows with true and with no value at the end of the table raise none.
				EXPECT_EQ(c.events, std::vector<std::string>{"host_transfer"});
			}},
		{"side_drop by the computer", "side_drop=2\ncontroller=ai", 0, turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) {
				EXPECT_TRUE(side(c, 2).is_ai());
				// The replacement's name is the controller followed by the side number, so side 2
				// becomes ai2 here and human2 when a local player takes it over later in this
				// file.
				EXPECT_EQ(side(c, 2).current_player(), "ai2");
				EXPECT_EQ(find_leader(c.units(), 2)->second.user_description(), "ai2");
			}},
		{"a side played here never drops", "side_drop=1\ncontroller=ai", 0, turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) { EXPECT_TRUE(side(c, 1).is_human()); }},
		// Beside a [turn] nothing is a server's notice, and the [turn] came round the server's checks:
		// none of it is taken or relayed.
		{"the keys beside a turn",
			"side_drop=2\ncontroller=ai\n" + end_turn_doc
				+ "[change_controller]\nside=2\ncontroller=ai\nplayer=cpu\n[/change_controller]\n"
				  "[host_transfer]\nvalue=1\n[/host_transfer]\n[leave_game]\n[/leave_game]\n"
				  "[notify_next_scenario]\n[/notify_next_scenario]\n[message]\nsender=server\nmessage=x\n[/message]",
			3, turn_processor::data_continue, {},
			[side](mp_controller& c, std::deque<config>&) {
				EXPECT_TRUE(side(c, 2).is_network());
				EXPECT_EQ(side(c, 2).current_player(), "bob");
				EXPECT_TRUE(c.events.empty());
				EXPECT_TRUE(c.gui().chat_lines().empty());
				EXPECT_EQ(recorded("end_turn"), 0);
			}},
		{"a turn beside a choice of faction", "[change_faction]\nname=alice\n[/change_faction]\n" + end_turn_doc, 3,
			turn_processor::data_continue, {},
			[](mp_controller&, std::deque<config>&) { EXPECT_EQ(recorded("end_turn"), 0); }},
		{"two turns alone", end_turn_doc + end_turn_doc, 3, turn_processor::data_end_turn, {"relay 3 turn"},
			[](mp_controller&, std::deque<config>& backlog) {
				// Both turns came in one document, so it is relayed once as a whole. The first
				// turn is played and ends play; the second waits in the backlog and adds no second
				// end_turn to the record.
				EXPECT_EQ(recorded("end_turn"), 1);
				EXPECT_EQ(backlog.size(), 1u);
			}},
		{"the next scenario", "[notify_next_scenario]\n[/notify_next_scenario]", 0, turn_processor::data_next_scenario,
			{}, nullptr},
		{"host_transfer true", "[host_transfer]\nvalue=true\n[/host_transfer]", 0, turn_processor::data_continue, {},
			[](mp_controller& c, std::deque<config>&) { EXPECT_TRUE(c.events.empty()); }},
		{"host_transfer absent", "[host_transfer]\n[/host_transfer]", 0, turn_processor::data_continue, {},
			[](mp_controller& c, std::deque<config>&) { EXPECT_TRUE(c.events.empty()); }},
	};
	// Each row gets a fresh controller and processor, and the recorder and the send list are
	// emptied, so the rows don't depend on one another or on their order.
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		recorder.reset();
		sent.clear();
		auto& c = start_mp("", false);
		// Received turns are judged by the side whose turn it is. Side 2 is the network side; with
		// side 1 in turn, which is played here, the commands in these documents would be refused.
		c.set_player_number(2);
		const auto processor = c.make_processor();
		std::deque<config> backlog;
		EXPECT_EQ(processor->process_network_data(parse(r.doc), r.from, backlog, false), r.result);
		std::vector<std::string> sends;
		for(const sent_document& s : sent) {
			// Cuts the first tag's name from the text. For "[turn]" the bracket is found at 5, so
			// four characters are taken from position 1 and give "turn". This relies on the sent
			// document having no attribute before its first child.
			const std::string tag = s.kvl.substr(1, s.kvl.find(']') - 1);
			sends.push_back((s.relay ? "relay " : "") + std::to_string(s.connection) + " " + tag);
		}
		EXPECT_EQ(sends, r.sends);
		if(r.check) {
			r.check(c, backlog);
		}
		// make_processor attaches the controller to these two events. It is detached while both
		// objects still exist, because the next round destroys the controller.
		processor->replay_error_event().detach_handler(&c);
		processor->host_transfer_event().detach_handler(&c);
	}
}

TEST_F(playmp, documents_that_end_the_game_throw)
{
	// The first document ends the game even though a message stands beside its [leave_game]. In
	// the others the dropped side is zero, no number, too large or negative. Unlike a
	// [change_controller] with a bad side, which is skipped, such a side_drop throws.
	const std::vector<std::string> docs{"[leave_game]\n[/leave_game]\n[message]\nmessage=first\n[/message]",
		"side_drop=0", "side_drop=abc", "side_drop=9", "side_drop=-1"};
	for(const std::string& doc : docs) {
		SCOPED_TRACE(doc);
		auto& c = start_mp();
		const auto processor = c.make_processor();
		std::deque<config> backlog;
		EXPECT_THROW(processor->process_network_data(parse(doc), 1, backlog, false), network::error);
		processor->replay_error_event().detach_handler(&c);
		processor->host_transfer_event().detach_handler(&c);
	}
}

// The computer's attack that wins is recorded, then the end is raised inside the attack, before the turn's
// commands go out: the peers get them, and only then the game over.
TEST_F(playmp, the_command_that_ends_the_game_reaches_the_peers_before_the_game_over)
{
	for(const level_result result : {level_result::victory, level_result::defeat}) {
		SCOPED_TRACE(result == level_result::victory ? "victory" : "defeat");
		sent.clear();
		// The previous round's controller is gone before fresh_state replaces the state it was
		// built on.
		mp.reset();
		fresh_state();
		recorder.reset();
		auto& c = start_mp();
		// Side 1 is given to the computer, so play_scenario runs the script below in that side's
		// turn without waiting for input.
		c.teams()[0].set_controller("ai");
		// Follows the game's own order: the attack is put in the record first and the end of the
		// level is thrown after it. The command is then recorded but unsent when the exception
		// leaves the turn, which is the state this test is about.
		ai_script = [result](korvane::test::scripted_ai&) {
			recorder.add_attack(map_location(3, 3), map_location(3, 4), 0, 0);
			throw end_level_exception(result);
		};
		EXPECT_EQ(c.play_scenario({}, log, false), result);
		std::vector<std::string> tags;
		for(const sent_document& d : sent) {
			tags.push_back(d.kvl.substr(0, d.kvl.find(']') + 1));
		}
		// The order matters as much as the content. If the [info] went first, the peers would take
		// the game for finished before they had the attack that finished it.
		ASSERT_EQ(tags, (std::vector<std::string>{"[turn]", "[info]"}));
		EXPECT_NE(sent[0].kvl.find("[attack]"), std::string::npos) << sent[0].kvl;
		EXPECT_NE(sent[1].kvl.find("condition=\"game over\""), std::string::npos) << sent[1].kvl;
	}
}

TEST_F(playmp, a_received_turn_that_ends_the_game_is_recorded)
{
	// Any moveto fires this event, so the first hex of the received move already raises the end of
	// the level.
	auto& c = start_mp("[event]\nname=moveto\n[endlevel]\nresult=defeat\n[/endlevel]\n[/event]\n", false);
	c.set_player_number(2);
	const auto processor = c.make_processor();
	std::deque<config> backlog;
	// Coordinates in documents count from 1 and map_location counts from 0, so x=11, y=5 is the
	// location (10, 4).
	const std::string move = "[command]\n[move]\n[source]\nx=11\ny=5\n[/source]\n[destination]\nx=10\ny=5\n"
							 "[/destination]\n[/move]\n[/command]\n";
	// EXPECT_THROW would check only the type of the exception. The catch also lets the test read
	// the result it carries.
	try {
		processor->process_network_data(parse("[turn]\n" + move + "[/turn]\n"), 0, backlog, false);
		ADD_FAILURE() << "the move did not end the game";
	} catch(const end_level_exception& e) {
		EXPECT_EQ(e.result, level_result::defeat);
	}
	// The exception passed through the replay, and the move must be in the record all the same. A
	// saved game or replay would otherwise lack the very move that ended the level.
	EXPECT_EQ(recorded("move"), 1);
	processor->replay_error_event().detach_handler(&c);
	processor->host_transfer_event().detach_handler(&c);
}

TEST_F(playmp, a_peer_moves_only_the_units_of_the_side_whose_turn_it_is)
{
	auto& c = start_mp();
	// It is side 2's turn, but the move below is for side 1's leader. The document is well formed,
	// so the only thing wrong with it is whose unit it moves.
	c.set_player_number(2);
	const auto leader = find_leader(c.units(), 1);
	ASSERT_NE(leader, c.units().end());
	const map_location from = leader->first;
	// The next hex to the east. Both locations gain 1 on each axis when they are written into the
	// document, because its coordinates start at 1.
	const map_location to(from.x + 1, from.y);
	config doc;
	recorder.reset();
	{
		const std::string move = "[turn]\n[command]\n[move]\n[source]\nx=" + std::to_string(from.x + 1)
								 + "\ny=" + std::to_string(from.y + 1)
								 + "\n[/source]\n[destination]\nx=" + std::to_string(to.x + 1)
								 + "\ny=" + std::to_string(to.y + 1) + "\n[/destination]\n[/move]\n[/command]\n[/turn]";
		doc = parse(move);
	}
	const auto processor = c.make_processor();
	std::deque<config> backlog;
	EXPECT_EQ(processor->process_network_data(doc, 0, backlog, false), turn_processor::data_continue);
	// Refused, not out of sync: the move was never side 2's to give, and it stays out of the record.
	EXPECT_TRUE(c.events.empty());
	EXPECT_EQ(recorded("move"), 0);
	EXPECT_EQ(c.units().count(from), 1u) << "side 1's leader moved in side 2's turn";
	processor->replay_error_event().detach_handler(&c);
	processor->host_transfer_event().detach_handler(&c);
}

TEST_F(playmp, what_a_received_turn_holds_after_its_end_never_enters_the_record)
{
	auto& c = start_mp();
	c.set_player_number(2);
	const map_location keep = find_leader(c.units(), 1)->first;
	const map_location east = find_leader(c.units(), 2)->first;
	// Writes a location as the two attributes of a document, each raised by 1: (0, 0) becomes x=1,
	// y=1.
	const auto at = [](const map_location& loc) {
		return "x=" + std::to_string(loc.x + 1) + "\ny=" + std::to_string(loc.y + 1) + "\n";
	};
	const auto command = [](const std::string& tag, const std::string& body) {
		return "[command]\n[" + tag + "]\n" + body + "[/" + tag + "]\n[/command]\n";
	};
	recorder.reset();
	// Side 2 renames its leader and ends its turn; past the end, what would move, rename and
	// advance the units of side 1, played here, and of side 2.
	const std::string move = "[source]\n" + at(keep) + "[/source]\n[destination]\n"
							 + at(map_location(keep.x + 1, keep.y)) + "[/destination]\n";
	// Six commands: the rename to Oskar and the end_turn are played, and the move, the second
	// rename, the advance_unit and the choose come after the end. These four are the number in the
	// expected log line, and the move is named first.
	const config doc = parse("[turn]\n" + command("rename", at(east) + "name=Oskar\n") + command("end_turn", "")
							 + command("move", move) + command("rename", at(east) + "name=Later\n")
							 + command("advance_unit", at(keep)) + command("choose", "value=0\n") + "[/turn]\n");
	const auto processor = c.make_processor();
	std::deque<config> backlog;
	std::ostringstream errors;
	{
		// Log output goes to errors only inside this block, so the stream holds what this one
		// document caused. The stream is declared outside because it is read after the scope has
		// ended.
		const lg::output_scope to(errors);
		EXPECT_EQ(processor->process_network_data(doc, 0, backlog, false), turn_processor::data_end_turn);
	}
	EXPECT_TRUE(c.events.empty());
	// The record holds what was played, and the game is as it played it.
	std::vector<std::string> tags;
	for(const config* recorded_command : recorder.get_commands().get_children("command")) {
		// A command's first child names its action, so this gives the record as a list of actions
		// in the order they were played.
		tags.push_back(recorded_command->all_children().begin()->key);
	}
	EXPECT_EQ(tags, (std::vector<std::string>{"rename", "end_turn"}));
	EXPECT_EQ(find_leader(c.units(), 1)->first, keep);
	EXPECT_EQ(find_leader(c.units(), 2)->second.user_description(), "Oskar");
	EXPECT_NE(errors.str().find("refused 4 commands of a received turn: move after the end of its play;"),
		std::string::npos)
		<< errors.str();
	processor->replay_error_event().detach_handler(&c);
	processor->host_transfer_event().detach_handler(&c);
}

TEST_F(playmp, refusing_a_long_hostile_turn_takes_time_in_proportion_and_one_log_line)
{
	// Empty recruits in the turn of side 1, played here: every one of them is refused.
	auto& c = start_mp();
	recorder.reset();
	// Runs one turn of the given length through a new processor, returns the seconds and hands the
	// log back through its argument. The document and the processor are made before the clock
	// starts, so the figure covers the processing alone.
	const auto seconds_for = [&c](std::size_t commands, std::string& errors_logged) {
		config doc;
		config& turn = doc.add_child("turn");
		for(std::size_t k = 0; k < commands; ++k) {
			turn.add_child("command").add_child("recruit");
		}
		const auto processor = c.make_processor();
		std::deque<config> backlog;
		std::ostringstream errors;
		const auto start = std::chrono::steady_clock::now();
		{
			const lg::output_scope to(errors);
			EXPECT_EQ(processor->process_network_data(doc, 0, backlog, false), turn_processor::data_continue);
		}
		const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
		processor->replay_error_event().detach_handler(&c);
		processor->host_transfer_event().detach_handler(&c);
		errors_logged = errors.str();
		return took.count();
	};
	std::string small_log;
	std::string large_log;
	// The better of two runs is the yardstick, so one slow start doesn't raise the limit for the
	// long run. The second call to finish overwrites small_log, leaving the log of a single run to
	// be counted.
	const double small = std::min(seconds_for(20000, small_log), seconds_for(20000, small_log));
	const double large = seconds_for(200000, large_log);
	RecordProperty("seconds_for_20000", std::to_string(small));
	RecordProperty("seconds_for_200000", std::to_string(large));
	// Ten times the commands: about ten times the time, nowhere near a hundred.
	EXPECT_LT(large, 30 * small + 0.5) << small << " s for 20000, " << large << " s for 200000";
	EXPECT_EQ(recorded("recruit"), 0);
	EXPECT_TRUE(c.teams()[0].is_human());
	for(const std::string* errors_logged : {&small_log, &large_log}) {
		std::size_t lines = 0;
		// Counts line ends by searching again one character past the last hit. Each run must log
		// one line, whether it refused 20000 commands or 200000.
		for(std::size_t at = errors_logged->find('\n'); at != std::string::npos;
			at = errors_logged->find('\n', at + 1)) {
			++lines;
		}
		EXPECT_EQ(lines, 1u) << errors_logged->substr(0, 2000);
	}
	// The log line gives the total and spells out the first three refusals. The rest are only
	// counted: 200000 less 3 is 199997, so the line stays short however long the turn is.
	EXPECT_NE(large_log.find("refused 200000 commands of a received turn: recruit for side 1, played here; recruit "
							 "for side 1, played here; recruit for side 1, played here; and 199997 more\n"),
		std::string::npos)
		<< large_log.substr(0, 2000);
}

TEST_F(playmp, the_dropped_side_dialog_lists_observers_and_allies_and_applies_the_answer)
{
	// Sides 1 and 2 allied here, side 2 dropped; side 1 is network too and played by someone else.
	auto& c =
		start_mp("[side]\nside=3\ncontroller=network\nteam_name=north\ncurrent_player=carl\nno_leader=yes\n[/side]");
	c.teams()[1].set_current_player("bob");
	c.gui().note_observer("zed");
	c.gui().note_observer("amy");
	c.gui().note_observer("amy");
	const auto processor = c.make_processor();
	// The argument is an index from 0, so 1 means side 2. The menu is built once and passed back
	// with each answer below, which keeps the positions in it and the answers in step.
	const turn_processor::dropped_side_menu menu = processor->dropped_side_choices(1);
	// The order is part of the contract, because the dialog's answer is a position in this list:
	// three fixed choices, then the observers sorted by name, then the allies.
	std::vector<std::string> expected{"Replace with AI", "Replace with local player", "Abort game", "Replace with amy",
		"Replace with zed"};
	// The allies are worked out from the teams instead of being written down. is_enemy takes a
	// side number, so 2 is the dropped side, and bob's own sides are left out because he is the
	// one who has gone.
	for(const team& t : c.teams()) {
		if(!t.is_enemy(2) && t.is_network() && t.current_player() != "bob") {
			expected.push_back("Replace with " + t.current_player());
		}
	}
	EXPECT_EQ(menu.choices, expected);
	EXPECT_EQ(menu.observers, (std::vector<std::string>{"amy", "zed"}));
	for(const std::string& ally : menu.allies) {
		EXPECT_NE(ally, c.teams()[1].save_id());
	}

	struct answer
	{
		int result;
		const char* sent_player; ///< the [change_controller] sent, or null
		const char* controller;  ///< side 2's controller afterwards, or null when it throws
	};
	// Answers 0 and 1 are the computer and the local player. From 3 on, the position less the
	// three fixed choices picks an observer: 3 is amy and 4 is zed. An answer past the end, 99,
	// falls back to the computer. Answers 2 and -1 throw and are tried separately.
	const std::vector<answer> answers{{0, nullptr, "ai"}, {1, nullptr, "human"}, {3, "amy", "network"},
		{4, "zed", "network"}, {99, nullptr, "ai"}};
	for(const answer& a : answers) {
		SCOPED_TRACE(a.result);
		sent.clear();
		// The answer before this one changed the side's controller, so it is put back to the
		// network, as it is when a peer's side drops.
		c.teams()[1].set_controller(team::team_info::NETWORK);
		// The same side is given twice, as the index 1 and as the text 2. The text is what ends up
		// in the [change_controller] that is sent.
		processor->apply_dropped_side_answer(1, "2", a.result, menu);
		EXPECT_EQ(c.teams()[1].is_ai(), std::string(a.controller) == "ai");
		EXPECT_EQ(c.teams()[1].is_human(), std::string(a.controller) == "human");
		if(a.sent_player != nullptr) {
			ASSERT_EQ(sent.size(), 1u);
			EXPECT_NE(sent[0].kvl.find("player=\"" + std::string(a.sent_player) + "\""), std::string::npos);
			EXPECT_NE(sent[0].kvl.find("side=\"2\""), std::string::npos);
		} else {
			EXPECT_TRUE(sent.empty());
		}
	}
	// The last answer tried was 99, so the side ends with the name the computer gets for side 2.
	EXPECT_EQ(c.teams()[1].current_player(), "ai2");
	EXPECT_THROW(processor->apply_dropped_side_answer(1, "2", 2, menu), end_level_exception);
	EXPECT_THROW(processor->apply_dropped_side_answer(1, "2", -1, menu), network::error);

	// The whole way: the dialog is asked, and its answer taken.
	{
		c.teams()[1].set_controller(team::team_info::NETWORK);
		c.teams()[1].set_current_player("bob");
		std::string asked;
		// Takes the dialog's place for this block only, keeps the question and answers 1, the
		// local player. The old hook is back before the last part of the test, which needs the
		// real dialog.
		const hook_scope<turn_processor::dropped_side_dialog> dialog(turn_processor::dropped_side_dialog_hook(),
			[&](const std::string& message, const std::vector<std::string>& choices) {
				asked = message;
				EXPECT_EQ(choices, menu.choices);
				return 1;
			});
		std::deque<config> backlog;
		EXPECT_EQ(processor->process_network_data(parse("side_drop=2\ncontroller=human"), 1, backlog, false),
			turn_processor::data_continue);
		EXPECT_EQ(asked, "bob has left the game. What do you want to do?");
		EXPECT_TRUE(c.teams()[1].is_human());
		EXPECT_EQ(c.teams()[1].current_player(), "human2");
	}

	// On a screen without input the dialog answers -1: the game ends with the network error.
	c.teams()[1].set_controller(team::team_info::NETWORK);
	video.make_fake();
	std::deque<config> backlog;
	EXPECT_THROW(processor->process_network_data(parse("side_drop=2\ncontroller=human"), 1, backlog, false),
		network::error);
	processor->replay_error_event().detach_handler(&c);
	processor->host_transfer_event().detach_handler(&c);
}

TEST_F(playmp, the_clock_after_a_turn_is_computed_wide)
{
	EXPECT_EQ(playmp_controller::clock_after_turn(47999, 0, 0, 30, 300), 77000);
	EXPECT_EQ(playmp_controller::clock_after_turn(47999, 5, 2, 30, 40), 40000);
	EXPECT_EQ(playmp_controller::clock_after_turn(5000, 0, 0, 0, 0), 0);
	// A clock that ran out starts from the bonuses alone: 15 + 5 * 3 is 30 s, cut to the limit of
	// 20 s. When the bonuses come to nothing, the result is 10 instead of 0, as in the two lines
	// that follow.
	EXPECT_EQ(playmp_controller::clock_after_running_out(5, 3, 15, 20), 20000);
	EXPECT_EQ(playmp_controller::clock_after_running_out(0, 3, 0, 20), 10);
	EXPECT_EQ(playmp_controller::clock_after_running_out(5, 0, 0, 20), 10);
	// A host's large settings do not overflow: held to the int range.
	EXPECT_EQ(playmp_controller::clock_after_turn(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX), INT_MAX);
	EXPECT_EQ(playmp_controller::clock_after_running_out(INT_MAX, INT_MAX, INT_MAX, INT_MAX), INT_MAX);
	// The limit also holds downwards: a hugely negative reservoir, once scaled to milliseconds,
	// would be below the int range and is held to its lower end.
	EXPECT_EQ(playmp_controller::clock_after_turn(0, 0, 0, 0, INT_MIN), INT_MIN);
}

TEST_F(playmp, only_the_plain_yes_turns_the_timer_on)
{
	const config variants = korvane::test::play_fixture("mp_countdown.cfg");
	for(const config* v : variants.get_children("variant")) {
		SCOPED_TRACE((*v)["id"].str());
		std::string extra = "mp_countdown_turn_bonus=30\nmp_countdown_reservoir_time=300\n";
		// A variant with no value leaves the key out of the scenario entirely, so the absent
		// setting is tried as well. Otherwise to_serialized writes the value as a document would
		// hold it, which keeps different spellings apart.
		if(!(*v)["mp_countdown"].empty()) {
			extra += "mp_countdown=" + (*v)["mp_countdown"].to_serialized() + "\n";
		}
		recorder.reset();
		auto& c = start_mp(extra);
		// With the timer on, 47999 and the bonus of 30 s make 77000. With it off, the clock must
		// keep its odd 47999 untouched, so the two outcomes can't be confused.
		c.current_team().set_countdown_time(47999);
		c.after_human_turn();
		const bool on = (*v)["on"].str() == "yes";
		EXPECT_EQ(c.current_team().countdown_time(), on ? 77000 : 47999);
		EXPECT_EQ(recorded("countdown_update"), on ? 1 : 0);
	}
}

class playmp_timer : public playmp
{
protected:
	// Starts a game with a turn bonus of 15 s, an action bonus of 5 s and a limit of 20 s, with
	// the given milliseconds on the clock of the side in turn.
	mp_controller& start_timer(int countdown)
	{
		auto& c = start_mp("mp_countdown=yes\nmp_countdown_turn_bonus=15\nmp_countdown_action_bonus=5\n"
						   "mp_countdown_reservoir_time=20\n");
		c.current_team().set_countdown_time(countdown);
		// With a step of 0 the clock stands still between readings. Time passes only where a test
		// sets clock.now, which makes the exact tick values below possible.
		clock.step = 0;
		clock.now = 100000;
		return c;
	}
};

TEST_F(playmp_timer, the_warning_sounds_twenty_seconds_before_the_end)
{
	struct row
	{
		int countdown;
		int loop;
		int fade;
	};
	// A pass in which no time went by still charges one millisecond, so 12001 leaves 12000. The
	// warning would be due at 100000 + 12000 - 20000 = 92000, which is already past, so it sounds
	// at once and loops for the time that is left.
	for(const row r : {row{12001, 12000, 2000}, row{8001, 8000, 0}}) {
		SCOPED_TRACE(r.countdown);
		sounds.clear();
		auto& c = start_timer(r.countdown);
		int start = static_cast<int>(clock.now);
		c.run_timer(start);
		EXPECT_EQ(c.current_team().countdown_time(), r.countdown - 1);
		ASSERT_EQ(sounds.size(), 1u);
		EXPECT_EQ(sounds[0].operation, "play_timer");
		EXPECT_EQ(sounds[0].files, game_config::sounds::timer_warning);
		EXPECT_EQ(sounds[0].loop_ticks, r.loop);
		EXPECT_EQ(sounds[0].fadein_ticks, r.fade);
		EXPECT_EQ(c.timer_warning_ticks(), -1);
		// Armed once per turn.
		c.run_timer(start);
		// The value -1 marks the warning as done, so the second pass neither arms nor sounds it
		// again.
		EXPECT_EQ(sounds.size(), 1u);
	}
}

TEST_F(playmp_timer, the_warning_waits_for_its_time_and_a_sound_preference)
{
	auto& c = start_timer(60001);
	int start = static_cast<int>(clock.now);
	c.run_timer(start);
	// The first pass charges one millisecond, leaving 60000. The warning is due 20000 before the
	// end, at tick 140000, and until then it is only armed.
	EXPECT_EQ(c.timer_warning_ticks(), 100000 + 60000 - 20000);
	EXPECT_TRUE(sounds.empty());

	// Due, but every sound is off: it stays armed.
	preferences::set("turn_bell", "no");
	// All three preferences have to be off to keep the warning silent. The clock is then set to
	// exactly the due tick, so the silence comes from the preferences and not from the time.
	preferences::set("sound", "no");
	preferences::set("UI_sound", "no");
	clock.now = 140000;
	c.run_timer(start);
	EXPECT_TRUE(sounds.empty());
	EXPECT_EQ(c.timer_warning_ticks(), 140000);

	// The pump's monitor sounds it once a preference is on, reading the clock every 50th pump.
	preferences::set("UI_sound", "yes");
	// The monitor reads the clock on one pump in fifty, and its count may stand anywhere when the
	// loop begins. Fifty pumps are sure to include a reading, and the loop stops at the first
	// sound.
	for(int i = 0; i < 50 && sounds.empty(); ++i) {
		events::pump();
	}
	ASSERT_EQ(sounds.size(), 1u);
	EXPECT_EQ(c.timer_warning_ticks(), -1);
}

TEST_F(playmp_timer, a_warning_armed_early_after_start_never_sounds_and_zero_rearms)
{
	auto& c = start_timer(12001);
	// This soon after the start the due tick comes out negative: 5000 + 12000 - 20000 is -3000. A
	// negative value means there is no warning to wait for, so moving the clock on to 10000 brings
	// no sound.
	clock.now = 5000;
	int start = 5000;
	c.run_timer(start);
	EXPECT_LT(c.timer_warning_ticks(), 0);
	clock.now = 10000;
	c.run_timer(start);
	EXPECT_TRUE(sounds.empty());
	EXPECT_LT(c.timer_warning_ticks(), 0);

	// Exactly 20,000: 0, so the next pass arms it again (one charged millisecond lower).
	auto& d = start_timer(12001);
	// Here the sum is 8000 + 12000 - 20000 = 0, and 0 reads as not yet armed. The next pass
	// computes it again with one more millisecond charged, 8000 + 11999 - 20000 = -1, and from
	// then on it stays silent.
	clock.now = 8000;
	start = 8000;
	d.run_timer(start);
	EXPECT_EQ(d.timer_warning_ticks(), 0);
	d.run_timer(start);
	EXPECT_EQ(d.timer_warning_ticks(), -1);
	EXPECT_TRUE(sounds.empty());
}

TEST_F(playmp_timer, a_clock_that_runs_out_records_the_new_time_then_ends_the_turn)
{
	struct row
	{
		int actions;
		int clock_after;
		/** Under fog with delayed shroud updates, the leader has walked a hex: an undoable walk that cleared nothing.
		 */
		bool delayed_walk;
	};
	// The new clock is the turn bonus plus 5 s for each action, held to 20 s: three actions give
	// 15 + 15 = 30, cut to 20000, and none gives 15000. The third row repeats the second with an
	// undoable walk pending.
	for(const row r : {row{3, 20000, false}, row{0, 15000, false}, row{0, 15000, true}}) {
		SCOPED_TRACE(r.actions);
		SCOPED_TRACE(r.delayed_walk);
		recorder.reset();
		// One millisecond is left, and the first run_timer charges exactly that, so the turn ends
		// in that call although the clock stands still.
		auto& c = start_timer(1);
		c.current_team().set_action_bonus_count(r.actions);
		c.before_human_turn(false);
		if(r.delayed_walk) {
			c.current_team().set_fog(true);
			c.current_team().set_auto_shroud_updates(false);
			const map_location from = c.map().starting_position(1);
			map_location to(from.x, from.y + 1);
			ASSERT_EQ(c.units().count(to), 0u);
			ASSERT_EQ(move_unit(nullptr, c.map(), c.units(), c.teams(), {from, to}, &recorder, &c.undos(), nullptr,
						  false, false, false),
				2u);
			ASSERT_EQ(c.undos().size(), 1u);
			// A normal send must hold the walk back while it can still be undone. This is checked
			// first, so the [move] found in the last document further down can only have come with
			// the end of the turn.
			c.current_processor()->send_pending();
			for(const sent_document& s : sent) {
				ASSERT_EQ(s.kvl.find("[move]"), std::string::npos) << "an undoable walk was sent";
			}
		}
		int start = static_cast<int>(clock.now);
		// The exception is how run_timer ends the turn, so returning normally is the failure. The
		// record is read only afterwards, because the new clock and the end of the turn are
		// written before the throw.
		try {
			c.run_timer(start);
			FAIL() << "the turn did not end";
		} catch(const end_turn_exception& e) {
			EXPECT_EQ(e.redo, 0);
		}
		EXPECT_EQ(c.current_team().countdown_time(), r.clock_after);
		EXPECT_EQ(c.current_team().action_bonus_count(), 0);
		const auto& commands = recorder.get_commands().get_children("command");
		ASSERT_GE(commands.size(), 2u);
		// The new time has to stand directly before the end_turn. What a received turn holds after
		// its end is refused, so peers would never take a clock recorded later.
		const config* update = commands[commands.size() - 2]->child("countdown_update");
		ASSERT_NE(update, nullptr);
		EXPECT_EQ((*update)["value"].str(), std::to_string(r.clock_after));
		EXPECT_EQ((*update)["team"].str(), "1");
		EXPECT_NE(commands.back()->child("end_turn"), nullptr);
		// Sent with the end of the turn.
		ASSERT_FALSE(sent.empty());
		EXPECT_NE(sent.back().kvl.find("[countdown_update]"), std::string::npos);
		// The delayed walk is final and its shroud update recorded before the end; both are sent with it.
		EXPECT_TRUE(c.undos().empty());
		// Ending the turn makes the walk final: the undo stack is empty, and the shroud update
		// that was put off is recorded ahead of the clock and the end of the turn.
		EXPECT_EQ(recorded("update_shroud"), r.delayed_walk ? 1 : 0);
		if(r.delayed_walk) {
			ASSERT_GE(commands.size(), 3u);
			EXPECT_NE(commands[commands.size() - 3]->child("update_shroud"), nullptr);
			EXPECT_NE(sent.back().kvl.find("[move]"), std::string::npos);
		}
		// Finishes the turn that before_human_turn opened, so the controller is not dropped in the
		// middle of a turn when the next row starts.
		c.after_human_turn();
	}
}

TEST_F(playmp_timer, a_human_turn_whose_clock_runs_out_ends_once_and_sends_its_end)
{
	recorder.reset();
	auto& c = start_timer(1);
	// The same running out as above, but through the whole turn: play_side catches the end itself.
	// The counts of one show that the end is not recorded a second time on the way out.
	c.play_side(1, false);
	EXPECT_EQ(recorded("countdown_update"), 1);
	EXPECT_EQ(recorded("end_turn"), 1);
	EXPECT_EQ(c.current_team().countdown_time(), 15000);
	ASSERT_FALSE(sent.empty());
	EXPECT_NE(sent.back().kvl.find("[end_turn]"), std::string::npos);
	// The processor outlives play_side, and finish_side_turn is what lets go of it.
	EXPECT_NE(c.current_processor(), nullptr);
	c.finish_side_turn();
	EXPECT_EQ(c.current_processor(), nullptr);
}

TEST_F(playmp, a_side_given_away_in_its_turn_sends_its_undoable_moves_before_the_request)
{
	// Once the server has moved the side it refuses what comes for it from here:
	// the moves still undoable go out first, on the same connection, whether the
	// player gives the side away or korvaned asks it to for the host. A request
	// for another side leaves the moves of the side in turn undoable.
	for(const char* how : {"own side", "another side", "asked by korvaned"}) {
		SCOPED_TRACE(how);
		const std::string way = how;
		recorder.reset();
		auto& c = start_mp();
		c.set_player_number(1);
		const map_location from = find_leader(c.units(), 1)->first;
		const map_location to(from.x + 1, from.y);
		// The step goes through the menu, as a player's move does, and leaves one entry on the
		// undo stack. Such a move has not been sent yet.
		ASSERT_EQ(c.menu().move_unit_to_loc(c.units().find(from), to, false, 1, c.mouse()), to);
		ASSERT_EQ(c.undos().size(), 1u);
		// Drops what starting and moving may have sent, so the counts below cover the giving away
		// alone.
		sent.clear();
		if(way == "asked by korvaned") {
			const auto processor = c.make_processor();
			std::deque<config> backlog;
			EXPECT_EQ(processor->process_network_data(parse("[hand_over]\nside=1\nplayer=bob\n[/hand_over]"), 0,
						  backlog, false),
				turn_processor::data_restart_turn);
			processor->replay_error_event().detach_handler(&c);
			processor->host_transfer_event().detach_handler(&c);
			EXPECT_TRUE(c.current_team().is_network());
		} else {
			c.menu().do_command(way == "own side" ? "control 1 bob" : "control 2 carl", 1, c.mouse());
		}
		// Asking for side 2 says nothing about side 1, whose turn it is: only the request goes
		// out, and the player can still take the move back.
		if(way == "another side") {
			ASSERT_EQ(sent.size(), 1u);
			EXPECT_NE(sent[0].kvl.find("[change_controller]"), std::string::npos);
			EXPECT_EQ(c.undos().size(), 1u);
			continue;
		}
		// First the turn with the pending move, then the request that gives the side away. Once
		// sent, the move can't be undone, so the undo stack must be empty too.
		ASSERT_EQ(sent.size(), 2u);
		const config first = parse(sent[0].kvl);
		ASSERT_NE(first.child("turn"), nullptr);
		ASSERT_EQ(first.child("turn")->get_children("command").size(), 1u);
		EXPECT_NE(first.child("turn")->child("command")->child("move"), nullptr);
		EXPECT_NE(sent[1].kvl.find("own_side=\"yes\""), std::string::npos) << sent[1].kvl;
		EXPECT_TRUE(c.undos().empty());
		// Sent once: the game's own sending finds nothing left.
		c.command_sender().send_all();
		EXPECT_EQ(sent.size(), 2u);
	}
}

TEST_F(playmp, a_network_turn_plays_the_backlog_without_relaying_it)
{
	auto& c = start_mp();
	c.set_player_number(2);
	// The document is put in the queue directly, as if an earlier call had left it there. Played
	// from the backlog it is not relayed, and the local player can only browse during this turn.
	c.backlog().push_back(parse(end_turn_doc));
	c.play_network_turn();
	EXPECT_TRUE(c.backlog().empty());
	EXPECT_EQ(recorded("end_turn"), 1);
	for(const sent_document& s : sent) {
		EXPECT_FALSE(s.relay);
	}
	EXPECT_TRUE(c.browse());
}

TEST_F(playmp, the_host_role_arrives_with_the_event_and_chat_needs_a_connection)
{
	auto& c = start_mp("", false);
	EXPECT_FALSE(c.is_host());
	// Sent through the same handler that the processor's host_transfer event reaches, so the role
	// changes without a document.
	c.handle_generic_event("host_transfer");
	EXPECT_TRUE(c.is_host());
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_SPEAK));
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_CLEARLABELS));
	{
		// Covers the fixture's count of one with no hook at all. Both commands were allowed a
		// moment ago, so the connection is the only thing that changed; the fixture's count is
		// back after the block.
		sides::connection_count_scope none(nullptr);
		EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_SPEAK));
		EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_CLEARLABELS));
	}
}

TEST_F(playmp, leaving_the_finished_map_records_no_turn)
{
	for(const bool lingering : {false, true}) {
		SCOPED_TRACE(lingering ? "lingering" : "playing");
		recorder.reset();
		sent.clear();
		auto& c = start_mp("mp_countdown=yes\n");
		// While lingering, the map is finished and no side is in turn. after_human_turn must then
		// add neither a clock nor an end_turn, either of which would follow the end of the game in
		// the record.
		c.set_linger(lingering);
		c.after_human_turn();
		EXPECT_EQ(recorded("end_turn"), lingering ? 0 : 1);
		EXPECT_EQ(recorded("countdown_update"), lingering ? 0 : 1);
	}
}

TEST_F(playmp, a_joined_players_end_scenario_button_waits_for_the_host)
{
	for(const char* enabler : {"next scenario", "host role"}) {
		SCOPED_TRACE(enabler);
		// The game's theme, with its buttons.
		const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
		auto& c = start_mp("", false);
		c.gui().draw(true, true);
		// Looks the button up at each use instead of keeping a pointer, because the screen is
		// drawn and the button changed between the checks.
		const auto end = [&c] { return c.gui().find_button("button-endturn"); };
		ASSERT_NE(end(), nullptr);
		c.set_linger(true);
		c.show_end_scenario_button();
		ASSERT_NE(end(), nullptr);
		EXPECT_FALSE(end()->enabled());
		// Drawing again must not bring the button back to life, so it is checked on both sides of
		// a redraw.
		c.gui().draw(true, false);
		EXPECT_FALSE(end()->enabled());
		const auto processor = c.make_processor();
		std::deque<config> backlog;
		if(std::string(enabler) == "next scenario") {
			EXPECT_EQ(processor->process_network_data(parse("[notify_next_scenario]\n[/notify_next_scenario]"), 1,
						  backlog, false),
				turn_processor::data_next_scenario);
			// The button is free now although this player is still not the host. The two ways are
			// independent: one is the news that the next scenario is ready, the other is taking
			// over the role.
			EXPECT_FALSE(c.is_host());
		} else {
			processor->process_network_data(parse("[host_transfer]\nvalue=1\n[/host_transfer]"), 1, backlog, false);
			EXPECT_TRUE(c.is_host());
		}
		ASSERT_NE(end(), nullptr);
		EXPECT_TRUE(end()->enabled());
		processor->replay_error_event().detach_handler(&c);
		processor->host_transfer_event().detach_handler(&c);
	}
}

TEST_F(playmp, replays_are_skipped_only_up_to_the_last_replay_turn)
{
	// The game starts at turn 1. With the last replay turn at 1 there is nothing before it to
	// skip, while with 5 the controller starts out skipping.
	playmp_controller::set_last_replay_turn(1);
	level = crossing_level();
	(*level.get_children("side")[1])["controller"] = "network";
	mp = std::make_unique<mp_controller>(level, korvane::test::core_unit_data().data, state, 0, 6, game_cfg(), video,
		true, false);
	EXPECT_FALSE(mp->skip_replay());
	mp.reset();
	playmp_controller::set_last_replay_turn(5);
	mp = std::make_unique<mp_controller>(level, korvane::test::core_unit_data().data, state, 0, 6, game_cfg(), video,
		true, false);
	EXPECT_TRUE(mp->skip_replay());

	// Received turns before turn 5 are skipped; the first one at turn 5 turns skipping off.
	mp->set_player_number(2);
	// Plays one received turn for side 2 in each of the turns 1 to 5. Skipping still holds after
	// turns 1 to 4 and is off after turn 5. The turn counter is moved on by hand, since
	// play_network_turn doesn't do it here.
	for(unsigned turn = 1; turn <= 5; ++turn) {
		SCOPED_TRACE(turn);
		EXPECT_EQ(mp->status().turn(), turn);
		mp->backlog().push_back(parse(end_turn_doc));
		mp->play_network_turn();
		EXPECT_EQ(mp->skip_replay(), turn < 5);
		mp->status().next_turn();
	}
}

} // namespace

namespace {

/** Our own connection to our own listening socket: what one end sends, the game receives from the other. */
class playmp_wire : public playmp
{
protected:
	void SetUp() override
	{
		playmp::SetUp();
		server = std::make_unique<network::server_manager>(port);
		client = network::connect_blocking("127.0.0.1", port);
		const Uint32 until = SDL_GetTicks() + 5000;
		// accept_connection gives 0 while nobody is there, so it is asked again each millisecond,
		// for 5 seconds at most. Without the accepted end, nothing could be made to arrive.
		while(accepted == 0 && SDL_GetTicks() < until) {
			accepted = network::accept_connection();
			SDL_Delay(1);
		}
		ASSERT_NE(accepted, 0);
	}
	void TearDown() override
	{
		// The controller goes before the listening socket, so it can't be reading from a
		// connection that is being closed.
		mp.reset();
		server.reset();
		playmp::TearDown();
	}
	/** Queues @a kvl for the game, as a peer sends it. */
	void arrives(const std::string& kvl) { network::send_data(parse(kvl), accepted, true); }

	// Declared ahead of the server and the connections, so the network layer is up before the
	// first of them is made and goes down after the server.
	network::manager layer{1, 0};
	int port = korvane::test::free_port();
	std::unique_ptr<network::server_manager> server;
	network::connection client = 0;
	network::connection accepted = 0;
};

TEST_F(playmp_wire, a_human_side_handed_to_the_network_is_played_again_from_what_arrives)
{
	auto& c = start_mp();
	// The same hex as x=4, y=5 in the turn below, whose destination x=5, y=5 is the location (4,
	// 4) checked at the end.
	const map_location pell(3, 4);
	ASSERT_EQ(c.units().find(pell)->second.side(), 1);
	arrives("[change_controller]\nside=1\ncontroller=network\nplayer=dan\n[/change_controller]");
	// The side is dan's now: its unit moves as dan's turn says.
	arrives("[turn]\n[command]\n[move]\n[source]\nx=4\ny=5\n[/source]\n[destination]\nx=5\ny=5\n"
			"[/destination]\n[/move]\n[/command]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n");
	// Both documents are waiting before play starts. The side begins as a human's, the first
	// document makes it dan's, and the turn starts over as a network turn, in which the second
	// document is allowed to move the unit and to end the turn.
	c.play_side(1, false);
	EXPECT_TRUE(c.teams()[0].is_network());
	EXPECT_EQ(c.teams()[0].current_player(), "dan");
	EXPECT_EQ(recorded("end_turn"), 1);
	EXPECT_EQ(recorded("move"), 1);
	EXPECT_EQ(c.units().count(pell), 0u);
	ASSERT_EQ(c.units().count(map_location(4, 4)), 1u);
	EXPECT_TRUE(c.events.empty()) << ::testing::PrintToString(c.events);
	// The player was told at once who took the side, and watches it as an observer.
	ASSERT_EQ(c.gui().chat_lines().size(), 1u);
	const font::floating_label* told = font::find_floating_label(c.gui().chat_lines()[0].handle);
	ASSERT_NE(told, nullptr);
	EXPECT_EQ(told->text, "dan has taken control of side 1.");
	EXPECT_TRUE(is_observer());
	EXPECT_EQ(c.gui().viewing_team(), 0u);
	EXPECT_FALSE(c.gui().has_viewpoint());
	// The received turn goes on to every other connection: here, back to its sender's other end.
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_TRUE(sent[0].relay);
	EXPECT_EQ(sent[0].connection, client);
}

TEST_F(playmp_wire, a_joined_player_waits_for_the_next_scenario)
{
	auto& c = start_mp("", false);
	arrives("[message]\nsender=host\nmessage=next one\n[/message]");
	arrives("[notify_next_scenario]\n[/notify_next_scenario]");
	// Returns once [notify_next_scenario] has been read. The chat line sent ahead of it is shown
	// on the way, and the processor used for waiting is gone afterwards.
	c.wait_for_next_scenario();
	EXPECT_EQ(c.gui().chat_lines().size(), 1u);
	EXPECT_EQ(c.current_processor(), nullptr);
}

TEST_F(playmp_wire, an_observer_is_told_the_host_ended_the_game_and_not_of_a_network_failure)
{
	auto& c = start_mp("", false);
	// Side 2 is already a network side, so with side 1 handed over too nobody plays here and the
	// player is an observer.
	c.teams()[0].set_controller("network");
	std::vector<std::string> asked;
	const hook_scope<dialogs::save_name_function> save_names(dialogs::save_name_hook(),
		[&asked](const std::string&, const std::string& message, const std::string&, std::string&) {
			asked.push_back(message);
			return 1; // No
		});
	arrives("[message]\nsender=server\nmessage=alice ended the game.\n[/message]");
	arrives("[leave_game]\n[/leave_game]");
	EXPECT_EQ(c.play_scenario({}, log, false), level_result::quit);
	EXPECT_EQ(asked, std::vector<std::string>{"The host has ended the game (or has removed you from it). Do you "
											  "want to save the game?"});
}

TEST_F(playmp_wire, a_corrupted_turn_answers_the_peers_and_offers_the_save)
{
	auto& c = start_mp();
	// Lets the replay error through to the base class, which asks whether to save. In the other
	// tests the event is only noted.
	c.out_of_sync_dialog = true;
	std::vector<std::string> asked;
	std::string saved_as;
	const hook_scope<dialogs::save_name_function> save_names(dialogs::save_name_hook(),
		[&asked, &saved_as](const std::string&, const std::string& message, const std::string&, std::string& name) {
			asked.push_back(message);
			// The name comes in already filled with the game's proposal. It is kept so that the
			// saved file can be looked for under that name.
			saved_as = name;
			return 0; // Yes
		});
	// In the turn of the side played elsewhere, which then ends.
	arrives(broken_turn_doc);
	// The broken turn leaves side 2 in play, so a proper one follows it; play_side would otherwise
	// wait for an end that doesn't come.
	arrives(end_turn_doc);
	EXPECT_TRUE(asked.empty());
	c.set_player_number(2);
	c.play_side(2, false);
	EXPECT_EQ(c.events.front(), "network_replay_error");
	// Relayed first, then the answer to every peer.
	ASSERT_GE(sent.size(), 2u);
	// The relay comes before the replay, so the other peers receive the turn even though it fails
	// here.
	EXPECT_TRUE(sent[0].relay);
	EXPECT_EQ(sent[1].connection, 0);
	EXPECT_NE(sent[1].kvl.find("condition=\"out of sync\""), std::string::npos);
	// The out-of-sync question, answered Yes, saves.
	ASSERT_EQ(asked.size(), 1u);
	EXPECT_NE(asked[0].find("out of sync"), std::string::npos);
	EXPECT_TRUE(save_game_exists(saved_as)) << saved_as;
}

} // namespace

namespace {

// Counts the places where part begins. The search goes on one character after each hit, so
// overlapping hits count separately, and part must not be empty.
std::size_t count_of(const std::string& text, const std::string& part)
{
	std::size_t n = 0;
	for(auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
		++n;
	}
	return n;
}

/** The game's transport as the game's sends, to the one server connection. */
void send_on_the_wire(const config& cfg, int connection, bool gzipped)
{
	network::send_data(cfg, connection, gzipped);
}

std::string xy(const map_location& loc)
{
	return "x=" + std::to_string(loc.x + 1) + "\ny=" + std::to_string(loc.y + 1) + "\n";
}

// The body is put in as it stands, so it has to end with a line break or be empty; otherwise its
// last line would run into the closing tag.
std::string command(const std::string& tag, const std::string& body)
{
	return "[command]\n[" + tag + "]\n" + body + "[/" + tag + "]\n[/command]\n";
}

std::string turn_of(const std::string& commands)
{
	return "[turn]\n" + commands + "[/turn]\n";
}

// A turn with nothing but a chat line, which a peer may normally send. Set beside a notice it
// works as a marker: if the line showed up on screen, the document was not refused as a whole.
const std::string chat_turn = turn_of(command("speak", "message=\"beside\"\nside=\"2\"\n"));

/**
 * A hostile server during the local player's turn: each chat line the player
 * sends is answered with the next of its documents, which hold what a peer's
 * turn may not do here, the server's notices beside a [turn], and what a peer
 * may do out of turn.
 */
class playmp_hostile_server : public playmp
{
protected:
	void TearDown() override
	{
		// The controller goes first, as it may still use the connection that is closed next.
		mp.reset();
		network::disconnect(client);
		playmp::TearDown();
	}

	network::manager layer{1, 0};
	std::vector<std::string> answers;
	// Raised by the server's replies and read by the waiting player, hence atomic. It and answers
	// are declared before server, so they exist before its first reply and until after its last.
	std::atomic<std::size_t> chats{0};
	korvane::test::scripted_server server{[this](const config& request) -> korvane::test::scripted_server::reply {
		const config* turn = request.child("turn");
		const config* line =
			turn != nullptr && turn->child("command") != nullptr ? turn->child("command")->child("speak") : nullptr;
		// Only a turn whose first command is a chat line is answered. Whatever else the game sends
		// gets an empty reply, so the answers keep in step with the chat lines.
		if(line == nullptr) {
			return {};
		}
		// fetch_add gives the value from before the increase, so the first chat line takes answer
		// 0. Lines beyond the list are still counted but get nothing back.
		const std::size_t n = chats.fetch_add(1);
		if(n >= answers.size()) {
			return {};
		}
		return {parse(answers[n])};
	}};
	network::connection client = 0;
	// Replaces the base fixture's recording send, so documents really leave and the server's
	// requests are what the test examines. Relays are still only recorded.
	sides::send_data_scope wire_{&send_on_the_wire};
};

TEST_F(playmp_hostile_server, nothing_it_sends_acts_for_the_side_played_here)
{
	auto& c = start_mp("", false);
	const map_location keep = find_leader(c.units(), 1)->first;
	const map_location east = find_leader(c.units(), 2)->first;
	// A veteran of the side played here, ready to advance (in the place of the scenario's own
	// Pell), and a unit of the other side.
	const map_location pell(3, 4);
	const map_location husk(9, 2);
	for(const auto& [loc, kvl] :
		{std::pair{pell, "side=1\ntype=Vell Drover\nexperience=20\n"}, std::pair{husk, "side=2\ntype=Ysk Husk\n"}}) {
		config u = parse(std::string(kvl) + "random_traits=no\n");
		// The scenario's own unit stands on the first of these hexes, so the place is cleared
		// before the new unit goes in.
		c.units().erase(loc);
		c.units().insert(std::make_unique<unit_pair>(loc,
			unit(&korvane::test::core_unit_data().data, &c.units(), &c.map(), &c.status(), &c.teams(), u)));
	}
	// Without a unit that is ready, the refused advance_unit below would change nothing anyway and
	// its check would prove nothing.
	ASSERT_TRUE(unit_can_advance(c.units().find(pell)->second));
	const map_location next_to(keep.x + 1, keep.y);
	const map_location ford(6, 4);

	// Refused: one line each, the [choose] of the refused advancement in its advancement's.
	const std::vector<std::string> refused = {
		turn_of(
			command("move", "[source]\n" + xy(keep) + "[/source]\n[destination]\n" + xy(next_to) + "[/destination]\n")),
		turn_of(command("recruit", "value=0\n" + xy(next_to))),
		turn_of(command("recall", "value=0\n" + xy(next_to))),
		turn_of(command("attack", "weapon=0\ndefender_weapon=0\n[source]\n" + xy(keep) + "[/source]\n[destination]\n"
									  + xy(east) + "[/destination]\n")),
		turn_of(command("disband", "value=0\n")),
		turn_of(command("countdown_update", "team=1\nvalue=1\n")),
		turn_of(command("rename", xy(keep) + "name=Hostile\n")),
		turn_of(command("label", xy(ford) + "text=hostile\nteam_name=west\n")),
		turn_of(command("clear_labels", "team_name=west\n")),
		turn_of(command("advance_unit", xy(pell)) + command("choose", "value=0\n")),
		turn_of(command("end_turn", "")),
		// Two actions in one command: refused, here for the recruit's side.
		turn_of("[command]\n[countdown_update]\nteam=2\nvalue=7\n[/countdown_update]\n[recruit]\nvalue=0\n"
				+ xy(next_to) + "[/recruit]\n[/command]\n"),
		// The server names the side played here as the sender of a rename out of turn: a forgery.
		turn_of("[command]\nsender_sides=1\n[rename]\n" + xy(keep) + "name=Hostile\n[/rename]\n[/command]\n"),
	};
	// Notices beside a [turn] (refused whole, the chat too), and notices about the side played here.
	const std::vector<std::string> notices = {
		"side_drop=1\ncontroller=ai\n" + chat_turn,
		"[host_transfer]\nvalue=1\n[/host_transfer]\n" + chat_turn,
		"[change_controller]\nside=1\ncontroller=ai\nplayer=cpu\n[/change_controller]\n" + chat_turn,
		"side_drop=1\ncontroller=ai\n",
		"[change_controller]\nside=1\ncontroller=ai\nplayer=cpu\n[/change_controller]\n",
	};
	// What a peer may do out of turn, for its own side or for everybody, sent as the server names it.
	const auto by_side_2 = [](const std::string& one) { return "[command]\nsender_sides=2\n" + one.substr(10); };
	// by_side_2 puts sender_sides=2 at the head of a command: substr(10) drops "[command]" and its
	// line break, nine characters and one, and the helper writes them again in front. The same
	// rename of a side 1 unit marked sender_sides=1 is among the refused.
	const std::vector<std::string> honest = {
		turn_of(by_side_2(command("label", xy(map_location(2, 2)) + "text=ford\nteam_name=\n"))),
		turn_of(by_side_2(command("rename", xy(husk) + "name=Bobby\n"))),
		turn_of(by_side_2(command("countdown_update", "team=2\nvalue=5000\n"))),
	};
	// The order counts: side 2's clock is the last answer of all, and its arrival tells the player
	// that everything before it has been taken. The list is complete before the connection is
	// made, since the server reads it from then on.
	for(const auto* list : {&refused, &notices, &honest}) {
		answers.insert(answers.end(), list->begin(), list->end());
	}

	client = network::connect_blocking("127.0.0.1", server.port());
	ASSERT_NE(client, 0);
	const int own_clock = c.teams()[0].countdown_time();
	const std::string pell_type = c.units().find(pell)->second.type_id();

	// The player chats once per answer, waits for it to come, then ends the turn.
	korvane::test::scripted_input input;
	for(std::size_t k = 0; k < answers.size(); ++k) {
		// k is captured by value because the actions run long after this loop is over.
		input.actions.push_back([k] { korvane::test::say(1, "line " + std::to_string(k)); });
		input.actions.push_back([this, k] {
			for(int waited = 0; chats.load() <= k && waited < 5000; ++waited) {
				SDL_Delay(1);
			}
			// The count rises when the server makes its reply, before the game has it, so a little
			// more time is given for the answer to arrive.
			SDL_Delay(50);
		});
	}
	// The last answer (side 2's clock) taken, the turn ends.
	int passes = 0;
	// Puts itself back in the queue until side 2's clock shows 5000. After 1000 passes of 5 ms it
	// ends the turn regardless, so a lost answer fails the checks below instead of hanging the
	// test.
	std::function<void()> end_turn = [&] {
		if(c.teams()[1].countdown_time() != 5000 && ++passes < 1000) {
			SDL_Delay(5);
			input.actions.push_back(end_turn);
			return;
		}
		c.execute_command(hotkey::HOTKEY_ENDTURN, -1);
	};
	input.actions.push_back(end_turn);

	std::ostringstream errors;
	{
		const lg::output_scope to(errors);
		c.play_side(1, false);
	}
	// Every answer must have been drawn out by a chat line. If one had not been, the checks that
	// nothing happened would pass for the wrong reason.
	ASSERT_EQ(chats.load(), answers.size());

	// The game went on: the player's own turn ended, with nothing out of sync.
	EXPECT_TRUE(c.events.empty()) << ::testing::PrintToString(c.events);
	// An [info] would be the game reporting itself out of sync. Refusing a command must not do
	// that.
	for(const config& request : server.requests()) {
		EXPECT_EQ(request.child("info"), nullptr) << kvl_string(request);
	}
	// This one is the player's own. The end_turn among the refused documents would have made it
	// two, or ended the turn early.
	EXPECT_EQ(recorded("end_turn"), 1);
	// The player's side: units, gold, clock and controller as they were; nothing of it in the record.
	for(const char* tag :
		{"move", "recruit", "recall", "attack", "disband", "clear_labels", "advance_unit", "choose"}) {
		EXPECT_EQ(recorded(tag), 0) << tag;
	}
	// Only the peer's own: a label, a rename, a clock.
	for(const char* tag : {"label", "rename", "countdown_update"}) {
		// These three kinds occur in both lists, once refused or more and once accepted, so
		// exactly one in the record means that the right one got in.
		EXPECT_EQ(recorded(tag), 1) << tag;
	}
	EXPECT_EQ(c.teams()[0].countdown_time(), own_clock);
	EXPECT_TRUE(c.teams()[0].is_human());
	EXPECT_FALSE(c.is_host());
	EXPECT_EQ(c.units().find(pell)->second.type_id(), pell_type);
	EXPECT_EQ(find_leader(c.units(), 1)->first, keep);
	EXPECT_NE(find_leader(c.units(), 1)->second.user_description(), "Hostile");
	EXPECT_EQ(c.gui().labels().get_label(ford), nullptr);
	// The chat lines beside the notices were refused with them.
	EXPECT_EQ(c.gui().chat_lines().size(), 0u);

	// One error line each in the network domain.
	const std::string lines = errors.str();
	EXPECT_EQ(count_of(lines, "of a received turn"), refused.size()) << lines;
	// Three of the notices carry the chat turn and are refused as a whole. The last two notices
	// stand alone, and they add the 2 to the count of "played here" below, on top of one line for
	// each refused turn.
	EXPECT_EQ(count_of(lines, "came with more beside it: refused"), 3u) << lines;
	EXPECT_EQ(count_of(lines, "played here"), refused.size() + 2) << lines;

	// A peer's own unit and clock, and a label for everybody, it may change out of turn.
	ASSERT_NE(c.gui().labels().get_label(map_location(2, 2)), nullptr);
	EXPECT_EQ(c.gui().labels().get_label(map_location(2, 2))->text(), "ford");
	EXPECT_EQ(c.units().find(husk)->second.user_description(), "Bobby");
	EXPECT_EQ(c.teams()[1].countdown_time(), 5000);
}

} // namespace
