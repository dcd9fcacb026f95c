// Arbitrary [turn] documents replayed as a peer's turn on the replay tests'
// board, with replay errors thrown and with them ignored: every command kind,
// broken locations, indexes and children, nested stop tags and [verify];
// [fire_event] raise=ask and raise=name fire [message]s whose answers the
// turn's [choose] and [input] commands give; the seeds hold the turns of a
// hostile peer (commands live play would refuse). The turn is then appended to a
// stream of our own as received, which must never offer it for sending, and
// the chat log is built from it twice.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "fuzz_support.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "support/replay_board.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const message_events = "[event]\nname=ask\nfirst_time_only=no\n"
								   "[message]\nspeaker=narrator\nmessage=Which\n"
								   "[option]\nmessage=A\n[command]\n[set_variable]\nname=picked\nvalue=a\n"
								   "[/set_variable]\n[/command]\n[/option]\n"
								   "[option]\nmessage=B\n[command]\n"
								   "[message]\nspeaker=narrator\n[text_input]\n[/text_input]\n[/message]\n"
								   "[/command]\n[/option]\n[/message]\n[/event]\n"
								   "[event]\nname=name\nfirst_time_only=no\n"
								   "[message]\nspeaker=unit\n[text_input]\nvariable=hero\n[/text_input]\n"
								   "[/message]\n[/event]\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size < 1 || size > 8192) {
		return 0;
	}
	static const bool quiet = [] {
		lg::set_log_timestamps(false);
		lg::set_log_domain_severity("replay", -1);
		lg::set_log_domain_severity("engine", -1);
		return true;
	}();
	(void)quiet;

	config doc;
	if(!fuzz::read_kvl_input(doc, data + 1, size - 1)) {
		return 0;
	}
	const config* turn = doc.child("turn");
	replay received(turn != nullptr ? *turn : doc);
	received.set_skip((data[0] & 2) != 0);

	display_interface disp;
	recorder.reset();
	korvane::test::replay_board board(&disp, message_events);
	game_config::ignore_replay_errors = (data[0] & 1) != 0;
	const int side = 1 + ((data[0] >> 2) & 1);
	try {
		do_replay(&disp, *board.map, board.data(), board.units, board.teams, side, *board.status, board.state,
			&received);
	} catch(const replay::error&) {
	} catch(const end_level_exception&) {
	}
	game_config::ignore_replay_errors = false;

	// What play control does with a received turn after replaying it.
	replay local;
	local.add_movement(map_location(1, 1), map_location(1, 2));
	config ours;
	ours["message"] = "ours";
	local.speak(ours);
	local.append_commands(received.get_commands(), replay::append_sent);
	const int count = static_cast<int>(local.command_count());
	if(local.get_unsent_commands(2, count, replay::unsent_all).child("command") != nullptr) {
		std::abort(); // a received command would go back to the peers
	}
	const std::string team = (data[0] & 8) != 0 ? "observer" : board.teams[0].team_name();
	const std::string first = local.build_chat_log(team);
	if(local.build_chat_log(team) != first || first.compare(0, 7, "<> ours") != 0) {
		std::abort();
	}
	local.reset();
	recorder.reset();
	return 0;
}
