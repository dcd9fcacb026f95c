/*
 * Serves the network while a turn runs. sync_network() takes the waiting documents one at a time,
 * hands each to process_network_data() and then sends what the undo queue permits. A document with
 * a [turn] goes to process_turns(), which relays it, replays it on the live game state and appends
 * its commands to the global recorder; the others are tested for one notice after another, and
 * several notices return at once. The result tells the caller whether the turn goes on, restarts,
 * ends or gives way to the next scenario. Side numbers in messages count from 1, indexes into
 * teams_ from 0.
 */
#include "play/turn_processor.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/node_pool.hpp"
#include "commands/menu_handler.hpp"
#include "display/game_display.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "replay/replay_sender.hpp"
#include "rules/end_level_exception.hpp"
#include "serialization/interpolate.hpp"
#include "sides/network_hooks.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"

#include <cstdlib>
#include <ctime>

#define ERR_NW ERR_LOG(lg::log_domain_network)

namespace {

/** Plain (untranslatable) text equal to @a plain; a translatable value never matches. */
bool is_plain(const translatable_string& value, const char* plain)
{
	return !value.translatable() && value.str() == plain;
}

} // namespace

turn_processor::turn_processor(const game_data& gameinfo, game_state& state_of_game, gamestatus& status,
	game_display& display, const gamemap& map, std::vector<team>& teams, unsigned team_num, unit_map& units,
	replay_sender& sender, undo_stack& undos)
	: game_data_(gameinfo)
	, gamestate_(state_of_game)
	, status_(status)
	, display_(display)
	, map_(map)
	, teams_(teams)
	, team_num_(team_num)
	, units_(units)
	, undo_stack_(undos)
	, replay_sender_(sender)
	, replay_error_event_("network_replay_error")
	, host_transfer_event_("host_transfer")
{
}

turn_processor::~turn_processor()
{
	undo_stack_.clear();
}

void turn_processor::send_pending()
{
	// A command that has left cannot be called back from the peers, so while the queue holds
	// anything the undoable ones wait.
	if(undo_stack_.empty()) {
		replay_sender_.send_all();
	} else {
		replay_sender_.send_non_undoable();
	}
}

namespace {

// Commands in one document past which its memory is handed back: a player's
// turn holds a few dozen.
constexpr std::size_t large_received_commands = 1000;

} // namespace

received_memory::~received_memory()
{
	give_back();
}

void received_memory::note(const config& cfg)
{
	// The sum runs over the [turn]s of one document: two of 600 commands make 1200 and count as
	// large, while two documents of 600 each do not. Once set, the flag stays until give_back().
	std::size_t commands = 0;
	for(const config* t : cfg.get_children("turn")) {
		commands += t->child_count();
	}
	large_ = large_ || commands >= large_received_commands;
}

void received_memory::give_back()
{
	// The flag is cleared first, so a second call, such as the destructor's after the loop's, does
	// nothing unless another large document was noted in between.
	if(large_) {
		large_ = false;
		node_pool_give_back();
	}
}

void turn_processor::sync_network()
{
	if(sides::connection_count() == 0) {
		return;
	}
	// Being declared before cfg it is destroyed after it, also when a message throws out of the
	// loop, so the document's tree is already freed when the destructor gives the memory back.
	received_memory received;
	config cfg;
	while(const network::connection from = network::receive_data(cfg)) {
		received.note(cfg);
		std::deque<config> backlog;
		process_network_data(cfg, from, backlog, false);
		// The tree must be emptied before give_back(), which can only return memory that no
		// document holds any more.
		cfg.clear();
		received.give_back();
	}
	send_pending();
}

turn_processor::data_result turn_processor::process_network_data(const config& cfg, network::connection from,
	std::deque<config>& backlog, bool skip)
{
	const config::child_list& turns = cfg.get_children("turn");
	if(!turns.empty()) {
		return process_turns(cfg, from, backlog, skip);
	}

	// The chat and observer notices do not return, so one document may carry several of them
	// together with one of the notices further down. A side text that is not a number counts as
	// side 0.
	const bool bell = preferences::message_bell();
	if(const config* msg = cfg.child("message")) {
		display_.add_chat_message(lg::wall_time(), (*msg)["sender"].str(),
			lexical_cast_default<int, const std::string&>((*msg)["side"].str(), 0), (*msg)["message"].str(),
			display_interface::MESSAGE_PUBLIC, bell);
	}
	if(const config* msg = cfg.child("whisper")) {
		display_.add_chat_message(lg::wall_time(), "whisper: " + (*msg)["sender"].str(), 0, (*msg)["message"].str(),
			display_interface::MESSAGE_PRIVATE, bell);
	}
	for(const config* ob : cfg.get_children("observer")) {
		display_.note_observer((*ob)["name"].str());
	}
	for(const config* ob : cfg.get_children("observer_quit")) {
		display_.drop_observer((*ob)["name"].str());
	}
	// Tested after the chat, so a message that explains the end of the game and comes in the same
	// document is still shown.
	if(cfg.child("leave_game") != nullptr) {
		throw game_left();
	}

	if(const config* ask = cfg.child("hand_over")) {
		return hand_over_side(*ask);
	}

	if(const config* change = cfg.child("change_controller")) {
		const std::string& side_text = (*change)["side"].str();
		int side = 0;
		bool known = true;
		try {
			side = lexical_cast<int>(side_text);
		} catch(const bad_lexical_cast&) {
			// One malformed message must not end the game: treated as an unknown side.
			ERR_NW << "change_controller for side '" << side_text << "', not a number: ignored\n";
			known = false;
		}
		// One comparison refuses both ends of the range: side 3 gives index 2, while side 0 gives
		// -1, which becomes the largest size_t and fails the test against the number of teams. An
		// unknown side falls through to the notices below.
		const std::size_t index = static_cast<std::size_t>(side - 1);
		if(known && index < teams_.size()) {
			team& t = teams_[index];
			const std::string& player = (*change)["player"].str();
			const std::string& controller = (*change)["controller"].str();
			if(controller == "ai" && !t.is_network()) {
				// The server hands a side played here only to another player.
				ERR_NW << "change_controller of side " << side << ", played here, to the computer: ignored\n";
				return data_continue;
			}
			t.set_current_player(player);
			// The leader takes the new player's name, unless the side has no leader or the unit
			// may not be renamed.
			const unit_map::iterator leader = find_leader(units_, side);
			if(leader != units_.end() && !leader->second.unrenamable()) {
				leader->second.set_user_description(player);
			}
			const std::size_t playing = display_.playing_team();
			bool changed = false;
			if(controller == "human" && !t.is_human()) {
				// Must be asked before the controller changes: when the side in turn is itself the
				// one becoming human, it does not count as human yet, and so the view moves to it.
				if(playing < teams_.size() && !teams_[playing].is_human()) {
					display_.set_team(index);
				}
				t.set_controller(team::team_info::HUMAN);
				changed = true;
			} else if(controller == "network" && !t.is_network()) {
				// Read before set_controller(), which wipes out the answer. A side that was
				// already a network side does not get here: it only takes the new player's name,
				// without an announcement.
				const bool played_here = t.is_human() || t.is_ai();
				t.set_controller(team::team_info::NETWORK);
				changed = true;
				if(played_here) {
					announce_side_taken(index);
				}
			} else if(controller == "ai" && !t.is_ai()) {
				// Just a side that was played elsewhere gets this far, since the test above
				// returned for the others.
				t.set_controller(team::team_info::AI);
				changed = true;
			}
			// The running turn restarts only if the controller really changed and the side is the
			// one in turn. A network side passing from one remote player to another lets the turn
			// continue.
			return changed && index == playing ? data_restart_turn : data_continue;
		}
	}

	if(!cfg["side_drop"].empty()) {
		const std::string& drop = cfg["side_drop"].str();
		// atoi() gives 0 for text that is no number; the index then wraps to a huge value and ends
		// in the network error below.
		const int side = std::atoi(drop.c_str());
		const std::size_t index = static_cast<std::size_t>(side - 1);
		if(index >= teams_.size()) {
			ERR_NW << "unknown side " << index << " is dropping game\n";
			throw network::error("", 0);
		}
		if(!teams_[index].is_network()) {
			// Only a side played elsewhere can lose its player.
			ERR_NW << "side_drop of side " << side << ", played here: ignored\n";
			return data_continue;
		}
		const bool restart = index == display_.playing_team();
		const unit_map::iterator leader = find_leader(units_, side);
		// Without a leader, or when the message itself names the computer, the side goes to the
		// computer and the player is not asked.
		if(cfg["controller"].str() == "ai" || leader == units_.end()) {
			take_over_side(index, drop, true);
		} else {
			ask_about_dropped_side(index, drop);
		}
		return restart ? data_restart_turn : data_continue;
	}

	if(cfg.child("notify_next_scenario") != nullptr) {
		if(gui::button* b = display_.find_button("button-endturn")) {
			b->enable(true);
		}
		return data_next_scenario;
	}

	if(const config* host = cfg.child("host_transfer")) {
		if(is_plain((*host)["value"], "1")) {
			host_transfer_event_.notify_observers();
		}
	}

	return data_continue;
}

turn_processor::data_result turn_processor::process_turns(const config& cfg, network::connection from,
	std::deque<config>& backlog, bool skip)
{
	// A [turn] is a player's, whoever relayed it: the server's notices come in
	// documents of their own, and the server relays a [turn] alone. One with
	// more beside it came round the server's turn checks: none of it is taken.
	bool beside = !cfg.values().empty();
	for(const auto child : cfg.all_children()) {
		beside = beside || child.key != "turn";
	}
	if(beside) {
		ERR_NW << "a received [turn] came with more beside it: refused\n";
		return data_continue;
	}
	const config& only_turns = cfg;
	if(from != 0) {
		// The host passes a player's turn on to the others; a single
		// connection has nobody to pass it to.
		sides::send_data_all_except(only_turns, from, true);
	}
	// However many [turn]s it holds, one message makes one line of refusals.
	const received_refusals_log refusals;
	bool turn_ended = false;
	for(const config* t : only_turns.get_children("turn")) {
		// The [turn]s after the one that ended the turn are kept in order, each in a document of
		// its own, so that they can be processed one by one later. With three of them, the second
		// ending the turn, the third goes to the backlog and the result is data_end_turn.
		if(turn_ended) {
			config later;
			later.add_child("turn", *t);
			backlog.push_back(std::move(later));
			continue;
		}
		// What it may not do here is taken out of it: the record keeps the rest.
		replay replay_obj(*t);
		replay_obj.set_skip(skip);
		replay_obj.rewind();
		try {
			turn_ended = do_replay(&display_.engine_interface(), map_, game_data_, units_, teams_,
				static_cast<int>(team_num_), status_, gamestate_, &replay_obj, true, 0, &received_walks_);
		} catch(const replay::error& e) {
			// The failed assignment leaves turn_ended false, so after the report the commands are
			// still recorded below and the next [turn] is tried.
			config out_of_sync;
			config& info = out_of_sync.add_child("info");
			info["type"] = "termination";
			info["condition"] = "out of sync";
			sides::send_data(out_of_sync, 0, true);
			// Stored before the observers are told, so that they can read the reason while they
			// handle the event.
			replay::last_error_text = e.message;
			replay_error_event_.notify_observers();
		} catch(const end_level_exception&) {
			// The turn that decided the game belongs to this player's record as it does to the sender's.
			recorder.append_commands(replay_obj.take_commands(), replay::append_sent);
			throw;
		}
		recorder.append_commands(replay_obj.take_commands(), replay::append_sent);
	}
	return turn_ended ? data_end_turn : data_continue;
}

void turn_processor::take_over_side(std::size_t index, const std::string& drop, bool ai)
{
	team& t = teams_[index];
	// With a drop text of "3" the side's player is called "ai3" or "human3", and so is its leader
	// if it may be renamed.
	const std::string player = (ai ? "ai" : "human") + drop;
	if(ai) {
		t.set_controller(team::team_info::AI);
	} else {
		t.set_controller(team::team_info::HUMAN);
	}
	t.set_current_player(player);
	const unit_map::iterator leader = find_leader(units_, static_cast<int>(index + 1));
	if(leader != units_.end() && !leader->second.unrenamable()) {
		leader->second.set_user_description(player);
	}
}

turn_processor::dropped_side_dialog& turn_processor::dropped_side_dialog_hook()
{
	static dropped_side_dialog hook;
	return hook;
}

turn_processor::dropped_side_menu turn_processor::dropped_side_choices(std::size_t index) const
{
	const team& dropped = teams_[index];
	dropped_side_menu menu;
	menu.choices = {_("Replace with AI"), _("Replace with local player"), _("Abort game")};
	// Each name goes into both lists at the same moment: apply_dropped_side_answer() finds the
	// player by position alone, so the three fixed lines, the observers and the allies must keep
	// this order.
	for(const std::string& name : display_.observers()) {
		menu.observers.push_back(name);
		menu.choices.push_back(gettext_interpolate(N_("Replace with $player"), {{"player", name}}));
	}
	for(const team& t : teams_) {
		// Comparing the players leaves out the dropped side itself and any other side of the
		// player who has gone.
		if(!t.is_enemy(static_cast<int>(index + 1)) && t.is_network()
			&& t.current_player() != dropped.current_player()) {
			menu.allies.push_back(t.save_id());
			menu.choices.push_back(gettext_interpolate(N_("Replace with $player"), {{"player", t.current_player()}}));
		}
	}
	return menu;
}

void turn_processor::apply_dropped_side_answer(std::size_t index, const std::string& drop, int result,
	const dropped_side_menu& menu)
{
	if(result < 0) {
		throw network::error("", 0);
	}
	if(result == 1) {
		take_over_side(index, drop, false);
		return;
	}
	if(result == 2) {
		throw end_level_exception(level_result::quit);
	}
	const std::size_t k = static_cast<std::size_t>(result) - 3;
	if(result >= 3 && k < menu.observers.size()) {
		change_side_controller(drop, menu.observers[k]);
	} else if(result >= 3 && k - menu.observers.size() < menu.allies.size()) {
		change_side_controller(drop, menu.allies[k - menu.observers.size()]);
	} else {
		take_over_side(index, drop, true);
	}
}

void turn_processor::ask_about_dropped_side(std::size_t index, const std::string& drop)
{
	// The same menu serves the question and the answer, so a line number means the same player in
	// both.
	const dropped_side_menu menu = dropped_side_choices(index);
	const std::string message = gettext_interpolate(N_("$player has left the game. What do you want to do?"),
		{{"player", teams_[index].current_player()}});
	int answer = -1;
	if(dropped_side_dialog_hook()) {
		answer = dropped_side_dialog_hook()(message, menu.choices);
	} else {
		gui::dialog dlg(display_, "", message, gui::dialog::OK_ONLY);
		dlg.set_menu(menu.choices);
		answer = dlg.show();
	}
	apply_dropped_side_answer(index, drop, answer, menu);
}

turn_processor::data_result turn_processor::hand_over_side(const config& ask)
{
	const std::string& side_text = ask["side"].str();
	const std::string& player = ask["player"].str();
	const int side = lexical_cast_default<int, const std::string&>(side_text, 0);
	const std::size_t index = static_cast<std::size_t>(side - 1);
	if(side < 1 || index >= teams_.size() || !(teams_[index].is_human() || teams_[index].is_ai())) {
		ERR_NW << "asked to hand over side '" << side_text << "', not played here: ignored\n";
		return data_continue;
	}
	const bool playing = index == display_.playing_team();
	if(playing && teams_[index].is_ai()) {
		// A computer player in its turn moves on between two messages: the
		// host's request again after korvaned's patience moves the side at once.
		ERR_NW << "asked to hand over side " << side << " while the computer plays it: ignored\n";
		return data_continue;
	}
	if(playing) {
		// Comes before send_all(), which sends the undoable commands too: with the queue still
		// filled, the player could take back what the peers have already received.
		events::menu_handler::clear_undo_stack(undo_stack_, &display_, map_, units_, teams_, side);
	}
	// The server reads this connection in order: all of it arrives before the side goes.
	replay_sender_.send_all();
	events::menu_handler::change_controller(std::to_string(side), player, true);
	team& t = teams_[index];
	// Changed here only after the request has gone out, and before the announcement, which names
	// the side's current player.
	t.set_controller(team::team_info::NETWORK);
	t.set_current_player(player);
	announce_side_taken(index);
	return playing ? data_restart_turn : data_continue;
}

void turn_processor::announce_side_taken(std::size_t index)
{
	// Giving a side away is the host's right, but its player must know at
	// once, whatever the server says; with no side of its own left it goes
	// on watching that one.
	if(is_observer()) {
		display_.set_team(index, true);
	}
	display_.add_chat_message(lg::wall_time(), "server", static_cast<int>(index + 1),
		gettext_interpolate(N_("$player has taken control of side $side."),
			{{"player", teams_[index].current_player()}, {"side", std::to_string(index + 1)}}),
		display_interface::MESSAGE_PUBLIC, preferences::message_bell());
}

// Only asks: the local team keeps its controller here, whereas hand_over_side() changes it itself
// after a similar request.
void turn_processor::change_side_controller(const std::string& side, const std::string& player)
{
	config cfg;
	config& change = cfg.add_child("change_controller");
	change["side"] = side;
	change["player"] = player;
	sides::send_data(cfg, 0, true);
}
