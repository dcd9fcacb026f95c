#include "replay/replay_sender.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "replay/replay.hpp"
#include "sides/network_hooks.hpp"

#include <exception>

namespace {

/** Sends @a commands as one [turn] to every peer, unless there is nothing in it. */
void send_turn(const config& commands)
{
	config message;
	config& turn = message.add_child("turn");
	turn.append(commands);
	if(!turn.empty()) {
		sides::send_data(message, 0, true);
	}
}

} // namespace

replay_sender::replay_sender(replay& source) : source_(source), first_unsent_(static_cast<int>(source.command_count()))
{
}

replay_sender::~replay_sender()
{
	try {
		send_all();
	} catch(const std::exception& e) {
		// A destructor may run while another exception passes: report, never throw.
		ERR_LOG(lg::log_domain_network) << "could not send the last commands: " << e.what() << "\n";
	}
}

void replay_sender::send_all()
{
	if(sides::connection_count() == 0) {
		return;
	}
	const int end = static_cast<int>(source_.command_count());
	send_turn(source_.get_unsent_commands(first_unsent_, end, replay::unsent_all));
	first_unsent_ = end;
}

void replay_sender::send_non_undoable()
{
	if(sides::connection_count() == 0) {
		return;
	}
	const int end = static_cast<int>(source_.command_count());
	send_turn(source_.get_unsent_commands(first_unsent_, end, replay::unsent_non_undoable));
}
