#include "replay/replay_interpreter.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "map/pathfind.hpp"
#include "preferences/general.hpp"
#include "replay/checksum.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/advancement.hpp"
#include "rules/commands.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/unit_display_hooks.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace {

const lg::log_domain& log_replay = lg::log_domain_replay;

/** What the play of one received turn refused, for do_replay to take out of it at the end. */
struct network_turn
{
	/** The indexes of the refused commands in the source, ascending. */
	std::vector<unsigned> refused;
	/** A scripted player's turn: its side, the only one the turn may act for; else 0. */
	int scripted_side = 0;
	/** The index of the outermost command being played, or -1: an error leaves it unplayed. */
	int playing = -1;
};

/** Set while a turn received from the network plays, for the nested plays of its events too. */
network_turn* playing_network_turn = nullptr;

/** Sets @a slot to @a value for its lifetime and puts the previous one back, also when an exception leaves. */
template<typename T>
class pointer_scope
{
public:
	pointer_scope(T*& slot, T* value) : slot_(slot), previous_(slot) { slot_ = value; }
	~pointer_scope() { slot_ = previous_; }
	pointer_scope(const pointer_scope&) = delete;
	pointer_scope& operator=(const pointer_scope&) = delete;

private:
	T*& slot_;
	T* previous_;
};

/** How many refusals a log line names; the rest it only counts. */
constexpr std::size_t refusals_named = 3;

/** The most of one refusal's text a line shows. */
constexpr std::size_t refusal_bytes = 200;
/** The most of a command's own text a refusal quotes. */
constexpr std::size_t quoted_command_bytes = 60;

/** The walks of the side in turn that did not clear since its last update, kept by do_replay's caller; or null. */
undo_stack* turn_walks = nullptr;

/** The refusals logged by the innermost received_refusals_log, or null. */
received_refusals_log* refusals_log = nullptr;

/** The tags a command is dispatched on, first match wins. */
const char* const action_tags[] = {"start", "speak", "label", "clear_labels", "rename", "end_turn", "recruit", "recall",
	"disband", "countdown_update", "move", "attack", "fire_event", "advance_unit", "checksum", "update_shroud"};

/** The tag @a command is dispatched on, or null. */
const char* action_tag(const config& command)
{
	for(const char* candidate : action_tags) {
		if(command.child(candidate) != nullptr) {
			return candidate;
		}
	}
	return nullptr;
}

std::string command_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

/** The 0-based hex of a config's 1-based "x" and "y", variables expanded through the running game. */
map_location location_of(const config& cfg)
{
	return map_location::from_config(cfg, game_events::get_state_of_game());
}

int int_value(const config& cfg, const char* key, int def = 0)
{
	return lexical_cast_default<int>(cfg[key].str(), def);
}

/**
 * The sides korvaned names as the sender of a command sent out of turn
 * ("0" for a player without a side); empty for a command of the side in turn.
 */
const char* const sender_sides_key = "sender_sides";

/** Who sent a received command: the sides it may act for. */
struct sender
{
	/** Sent out of turn: korvaned named its sides. */
	bool out_of_turn = false;
	std::vector<int> sides;

	bool has(int side) const { return std::find(sides.begin(), sides.end(), side) != sides.end(); }
	std::string text() const
	{
		std::string out;
		for(const int side : sides) {
			out += (out.empty() ? "" : ",") + std::to_string(side);
		}
		return sides.empty() ? "a player without a side" : (sides.size() == 1 ? "side " : "sides ") + out;
	}
};

/** How many action children @a command holds (the bookkeeping ones beside them not counted). */
std::size_t action_count(const config& command)
{
	std::size_t count = 0;
	for(const char* candidate : action_tags) {
		if(std::string(candidate) != "checksum") {
			count += command.get_children(candidate).size();
		}
	}
	return count;
}

/** Unbinds nothing itself: releases an update lock taken on construction. */
class update_lock
{
public:
	update_lock(display_interface* disp, bool take) : disp_(take ? disp : nullptr)
	{
		if(disp_ != nullptr) {
			disp_->lock_updates(true);
		}
	}
	~update_lock()
	{
		if(disp_ != nullptr) {
			disp_->lock_updates(false);
		}
	}
	update_lock(const update_lock&) = delete;
	update_lock& operator=(const update_lock&) = delete;

private:
	display_interface* disp_;
};

/** What one interpreter call works on. */
struct interpreter
{
	display_interface* disp;
	const gamemap& map;
	const game_data& gameinfo;
	unit_map& units;
	std::vector<team>& teams;
	int team_num;
	const gamestatus& status;
	game_state& state_of_game;

	std::deque<map_location> advancing_units;
	std::unique_ptr<end_level_exception> delayed_exception;
	/** A turn from the network: each command acts only for its sender's sides. */
	bool network_turn = playing_network_turn != nullptr;
	/** A scripted player's turn: it acts for this side alone, wherever the others are played. */
	int scripted_side = playing_network_turn != nullptr ? playing_network_turn->scripted_side : 0;
	/** The [choose] commands still due for advancements that were refused. */
	int refused_choices = 0;
	/** The walks kept here when do_replay's caller keeps none. */
	undo_stack own_walks{};
	/**
	 * The moves of the side in turn that did not clear, since its last update:
	 * what its [update_shroud] may clear, and all it may.
	 */
	undo_stack& delayed_walks() { return turn_walks != nullptr ? *turn_walks : own_walks; }

	replay& source() const { return get_replay_source(); }

	/** A peer's turn rather than the game's own stream (saves, the replay viewer). */
	bool received() const { return replay_source != nullptr; }
	/**
	 * Whether what a player may send out of turn acts for the side it names:
	 * in a network turn, judged by its sender's sides, and in the game's own
	 * stream, which holds only what was played.
	 */
	bool taken_out_of_turn() const { return network_turn || !received(); }

	game_board board() const { return game_board{map, units, teams, status, gameinfo, state_of_game}; }

	/** The side whose turn is played, or null for a number outside the sides. */
	team* current_team() const
	{
		return team_num >= 1 && static_cast<std::size_t>(team_num) <= teams.size() ? &teams[team_num - 1] : nullptr;
	}

	/** Whether side @a side (1-based) is played on another machine (or is the scripted player's). */
	bool played_elsewhere(int side) const
	{
		if(scripted_side != 0) {
			return side == scripted_side;
		}
		return side >= 1 && static_cast<std::size_t>(side) <= teams.size()
			   && teams[static_cast<std::size_t>(side - 1)].is_network();
	}
	/** The side of the unit at the hex of @a child, or 0 for none. */
	int unit_side(const config& child) const
	{
		const unit_map::const_iterator u = units.find(location_of(child));
		return u != units.end() ? u->second.side() : 0;
	}
	/** Who sent @a command of a network turn. */
	sender sender_of(const config& command) const;
	/** For a network turn: why @a command may not be taken, the same on every machine; or empty. */
	std::string not_senders(const config& command) const;
	/** For a network turn's [fire_event] @a child: why its own game could not have recorded it, or empty. */
	std::string not_recordable(const config& child) const;
	/** Marks the command just handed out for removal from the source (and so from the recorded stream), logged. */
	void refuse(const std::string& why);
	/**
	 * A command that does not fit the game: a replay error. A network turn's
	 * record loses it also when errors are ignored, as it was not played.
	 */
	void fail(const std::string& why);

	bool run(const std::string& stop_tag);
	/** The return rule: a fight that ended the scenario is thrown once the call returns. */
	bool finish(bool result)
	{
		if(delayed_exception) {
			const end_level_exception e = *delayed_exception;
			delayed_exception.reset();
			throw e;
		}
		return result;
	}

	void serve_advancement(const config& command);
	/** False for [end_turn]: the turn is over. */
	bool dispatch(const config& command);

	void recruit(const config& command, const config& child);
	void recall(const config& command, const config& child);
	/** False when the command was skipped. */
	bool move(const config& command, const config& child);
	bool attack_command(const config& command, const config& child);
	void update_shroud(const config& child);
	/** Clears what the side's delayed walks owe, and forgets them. */
	void apply_owed_walks();
	/** Redraws what a command that @a cleared uncovered, when the replay is shown. */
	void show_cleared(bool cleared);

	void speak(const config& child);
	void label(const config& child);
	void rename(const config& child);
	void disband(const config& child);
	void countdown_update(const config& child);
	void fire_event(const config& child);
	void verify(const config& command);
};

sender interpreter::sender_of(const config& command) const
{
	sender from;
	if(scripted_side != 0) {
		from.sides.push_back(scripted_side);
		return from;
	}
	const std::string& named = command[sender_sides_key].str();
	if(named.empty()) {
		from.sides.push_back(team_num);
		return from;
	}
	from.out_of_turn = true;
	for(const std::string& side : utils::split(named)) {
		const int number = lexical_cast_default<int>(side, 0);
		if(number >= 1 && static_cast<std::size_t>(number) <= teams.size()) {
			from.sides.push_back(number);
		}
	}
	return from;
}

std::string interpreter::not_senders(const config& command) const
{
	// Judged by what dispatch() would carry out, from the game's state and the
	// sender's sides alone: every machine takes or refuses it alike.
	const char* found = action_tag(command);
	const std::string tag = found != nullptr ? found : "command";
	if(scripted_side != 0) {
		const std::string why = not_a_scripted_players(command);
		if(!why.empty()) {
			return why;
		}
	}
	if(tag == "speak") {
		return std::string();
	}
	const sender from = sender_of(command);
	const std::string by =
		from.out_of_turn ? " sent out of turn by " + from.text() : " in the turn of side " + std::to_string(team_num);
	// The server relays a player's commands to the others, never back to it:
	// what comes for a side played here, it never sent.
	if(!from.out_of_turn && !played_elsewhere(team_num)) {
		return tag + " for side " + std::to_string(team_num)
			   + (scripted_side != 0 ? ", not the scripted player's" : ", played here");
	}
	for(const int side : from.sides) {
		if(from.out_of_turn && !played_elsewhere(side)) {
			return tag + " sent out of turn by side " + std::to_string(side) + ", played here";
		}
	}
	const std::size_t actions = action_count(command);
	if(actions > 1) {
		return "command with " + std::to_string(actions) + " actions";
	}
	const bool any_time = tag == "label" || tag == "clear_labels" || tag == "rename" || tag == "advance_unit"
						  || tag == "countdown_update";
	if(from.out_of_turn && !any_time) {
		return tag + by;
	}
	const config* child = command.child(tag);
	// Labels belong to everybody or to the team of a side of the sender.
	if(tag == "label" || tag == "clear_labels") {
		const std::string& team_name = (*child)["team_name"].str();
		bool senders = team_name.empty();
		for(const int side : from.sides) {
			const team* t = side >= 1 && static_cast<std::size_t>(side) <= teams.size() ? &teams[side - 1] : nullptr;
			senders = senders || (t != nullptr && t->team_name() == team_name);
		}
		return senders ? std::string() : tag + " for another team" + by;
	}
	// A unit command acts for the unit's side, the clock's for the clock's.
	int side = 0;
	if(tag == "rename" || tag == "advance_unit") {
		side = unit_side(*child);
	} else if(tag == "countdown_update") {
		side = int_value(*child, "team", -1);
	} else if(tag == "move" || tag == "attack") {
		const config* source = child->child("source");
		side = source != nullptr ? unit_side(*source) : 0;
	}
	// Of no unit, it changes nothing (a move or an attack fails where it is played).
	if(side != 0 && !from.has(side)) {
		return tag + " for side " + std::to_string(side) + by;
	}
	return tag == "fire_event" ? not_recordable(*child) : std::string();
}

std::string interpreter::not_recordable(const config& child) const
{
	// A game records only "select" and the scenario menu items its player
	// chose, and never a variable: anything else would let a peer raise the
	// scenario's events or set its variables at will.
	const std::string& name = child["raise"].str();
	if(child.child("set_variable") != nullptr) {
		return "fire_event of \"" + name + "\" setting variables";
	}
	const config* src = child.child("source");
	const map_location loc = src != nullptr ? location_of(*src) : map_location::null_location;
	// The game raises "select" as its player selects a unit of its own.
	if(name == "select") {
		const unit_map::const_iterator u = units.find(loc);
		return u != units.end() && u->second.side() == team_num
				   ? std::string()
				   : "fire_event of \"select\" with no unit of side " + std::to_string(team_num) + " there";
	}
	// Judging the items binds "x1" and "y1" as the menu does; the check leaves them as they were.
	config& vars = state_of_game.variables;
	std::optional<translatable_string> kept[2];
	const char* const names[2] = {"x1", "y1"};
	for(int k = 0; k < 2; ++k) {
		if(vars.values().count(names[k]) != 0) {
			kept[k] = vars[names[k]];
		}
	}
	bool offered = false;
	for(const kvl_menu_item* item : game_events::offered_menu_items(state_of_game, loc, map, status, units)) {
		offered = offered || item->event_name == name;
	}
	for(int k = 0; k < 2; ++k) {
		if(kept[k]) {
			vars[names[k]] = *kept[k];
		} else {
			vars.remove_attribute(names[k]);
		}
	}
	return offered ? std::string() : "fire_event of \"" + name + "\", which no menu item offers there";
}

void interpreter::refuse(const std::string& why)
{
	playing_network_turn->refused.push_back(source().get_position() - 1);
	if(refusals_log != nullptr) {
		refusals_log->add(why);
	}
}

void interpreter::fail(const std::string& why)
{
	if(network_turn && source().get_position() > 0) {
		playing_network_turn->refused.push_back(source().get_position() - 1);
	}
	replay::throw_error(why);
}

void interpreter::verify(const config& command)
{
	const config* node = command.child("verify");
	if(node != nullptr && unit_map_ref != nullptr) {
		verify_units(*unit_map_ref, *node);
	}
}

void interpreter::serve_advancement(const config& command)
{
	const config& choice = *command.child("choose");
	const int value = int_value(choice, "value");
	const map_location loc = advancing_units.front();
	advancing_units.pop_front();
	// A choice the unit cannot take (gone, short of experience, out of range) changes nothing, on
	// every machine alike, and is told once.
	if(value < 0 || !dialogs::animate_unit_advancement(gameinfo, units, loc, disp, static_cast<std::size_t>(value))) {
		ERR_LOG(log_replay) << "advancement choice " << value << " refused for the unit at " << loc << "\n";
	}
	if(advancing_units.empty()) {
		check_victory(units, teams, disp);
	}
}

bool interpreter::run(const std::string& stop_tag)
{
	for(;;) {
		config* command = source().next_command();
		if(command != nullptr) {
			DBG_LOG(log_replay) << "Replay data:\n" << command_text(*command) << "\n";
		} else {
			DBG_LOG(log_replay) << "Replay data at end\n";
		}

		if(network_turn && advancing_units.empty() && refused_choices > 0 && command != nullptr
			&& command->child("choose") != nullptr) {
			--refused_choices;
			refuse("choice for a refused advancement");
			continue;
		}
		// A scripted player's choice with no advancement to serve would be played as no action, after its fight.
		if(scripted_side != 0 && advancing_units.empty() && command != nullptr && command->child("choose") != nullptr) {
			refuse("choice for no advancement");
			continue;
		}

		if(!advancing_units.empty()) {
			if(command == nullptr && scripted_side != 0) {
				// A scripted player's fight that came without its choice is not left half done: the
				// first advancement is taken, and recorded with the fight.
				source().add_choice(0);
				serve_advancement(*source().command_list().back());
				continue;
			}
			if(command == nullptr) {
				replay::throw_error("promotion expected, but none found\n");
			} else if(command->child("choose") != nullptr) {
				serve_advancement(*command);
				continue;
			}
		}

		if(command == nullptr) {
			return finish(false);
		}

		if(!stop_tag.empty() && command->child(stop_tag) != nullptr) {
			source().step_back();
			return finish(false);
		}

		if(command->child_count() > 0 && network_turn) {
			const std::string why = not_senders(*command);
			if(!why.empty()) {
				const char* tag = action_tag(*command);
				refused_choices += tag != nullptr && std::string(tag) == "advance_unit" ? 1 : 0;
				refuse(why);
				continue;
			}
		}
		// What an error stops was not played: the outermost command goes with it.
		const bool outermost = network_turn && playing_network_turn->playing < 0;
		if(outermost) {
			playing_network_turn->playing = static_cast<int>(source().get_position()) - 1;
		}
		if(command->child_count() > 0 && !dispatch(*command)) {
			if(outermost) {
				playing_network_turn->playing = -1;
			}
			return finish(true);
		}
		verify(*command);
		if(outermost) {
			playing_network_turn->playing = -1;
		}
	}
}

bool interpreter::dispatch(const config& command)
{
	const char* tag = action_tag(command);
	if(tag == nullptr) {
		fail("unrecognized action: " + utils::excerpt_line(command_text(command), quoted_command_bytes) + "\n");
		return true;
	}

	const std::string name = tag;
	const config& child = *command.child(name);
	if(name == "start") {
	} else if(name == "speak") {
		speak(child);
	} else if(name == "label") {
		label(child);
	} else if(name == "clear_labels") {
		if(disp != nullptr) {
			disp->clear_labels(child["team_name"].str());
		}
	} else if(name == "rename") {
		rename(child);
	} else if(name == "end_turn") {
		verify(command);
		// The mover's game clears what its walks owe before it ends the turn.
		apply_owed_walks();
		return false;
	} else if(name == "disband") {
		disband(child);
	} else if(name == "countdown_update") {
		countdown_update(child);
	} else if(name == "fire_event") {
		fire_event(child);
	} else if(name == "advance_unit") {
		advancing_units.push_back(location_of(child));
	} else if(name == "checksum") {
		verify_command_checksums(disp, units, command);
	} else if(name == "recruit") {
		recruit(command, child);
	} else if(name == "recall") {
		recall(command, child);
	} else if(name == "update_shroud") {
		update_shroud(child);
	} else if(name == "move") {
		move(command, child);
	} else if(name == "attack") {
		attack_command(command, child);
	}
	return true;
}

void interpreter::show_cleared(bool cleared)
{
	if(cleared && !source().is_skipping() && !recorder.is_skipping() && disp != nullptr) {
		disp->rebuild_minimap();
		disp->refresh_status_reports();
		disp->invalidate_all();
		disp->draw(true, false);
	}
}

void interpreter::recruit(const config& command, const config& child)
{
	const int index = int_value(child, "value");
	map_location loc = location_of(child);
	const team* side = current_team();
	const int gold = side != nullptr ? side->gold() : 0;
	// The command clears as the recruit did live, skipping or not.
	bool cleared = false;
	const std::string refused = recruit_command(disp, board(), team_num, index, loc, nullptr, false, nullptr,
		replay::move_cleared(child), &cleared);
	if(!refused.empty()) {
		fail(refused);
		return;
	}
	INF_LOG(log_replay) << "recruit: team=" << team_num << " at (" << loc << ") from gold=" << gold << " -> "
						<< side->gold() << "\n";
	verify_command_checksums(disp, units, command);
	show_cleared(cleared);
}

void interpreter::recall(const config& command, const config& child)
{
	map_location loc = location_of(child);
	bool cleared = false;
	const std::string refused = recall_command(disp, board(), team_num, int_value(child, "value"), loc, nullptr,
		nullptr, replay::move_cleared(child), &cleared);
	if(!refused.empty()) {
		fail(refused);
	}
	verify_command_checksums(disp, units, command);
	show_cleared(cleared);
}

bool interpreter::move(const config& command, const config& child)
{
	const config* destination = child.child("destination");
	const config* origin = child.child("source");
	if(destination == nullptr || origin == nullptr) {
		fail("no destination/source found in movement\n");
		return false;
	}
	std::vector<map_location> walk;
	const std::string unreadable =
		replay::route_of(child, walk, static_cast<std::size_t>(map.width()) * static_cast<std::size_t>(map.height()));
	if(!unreadable.empty()) {
		fail(unreadable);
		return false;
	}
	// A walk that delays keeps its undo entry here as the mover's did: a later
	// move that cannot be undone, or an update, clears what the mover's would.
	// Other walks need the stack only to apply such entries.
	undo_stack& walks = delayed_walks();
	const bool cleared = replay::move_cleared(child);
	const std::size_t kept = walks.size();
	const std::string refused =
		move_command(disp, board(), team_num, location_of(*origin), location_of(*destination), nullptr,
			!source().is_skipping(), cleared && walks.empty() ? nullptr : &walks, nullptr, &command, &walk, cleared);
	if(walks.size() > kept && walks.back().cleared) {
		walks.pop_back();
	}
	if(!refused.empty()) {
		fail(refused);
		return false;
	}
	// The walk cleared the fog from each hex it walked, as the live walk did;
	// fogging the map again from where the units stand would lose that.
	return true;
}

void interpreter::update_shroud(const config& child)
{
	undo_stack& walks = delayed_walks();
	const bool in_turn = child["side"].str() == std::to_string(team_num);
	if(!in_turn || walks.empty()) {
		const std::string why = "update_shroud for side " + child["side"].str()
								+ (in_turn ? ", which has no move left to clear" : ", not the side in turn");
		if(network_turn) {
			refuse(why);
		} else {
			replay::throw_error(why + "\n");
		}
		return;
	}
	apply_owed_walks();
}

void interpreter::apply_owed_walks()
{
	undo_stack& walks = delayed_walks();
	if(!walks.empty() && current_team() != nullptr) {
		apply_shroud_changes(walks, source().is_skipping() ? nullptr : disp, map, units, teams, team_num - 1);
	}
	walks.clear();
}

bool interpreter::attack_command(const config& command, const config& child)
{
	verify_command_checksums(disp, units, command);
	const config* destination = child.child("destination");
	const config* origin = child.child("source");
	if(destination == nullptr || origin == nullptr) {
		fail("no destination/source found in attack\n");
		return false;
	}
	const map_location src = location_of(*origin);
	const map_location dst = location_of(*destination);
	const int weapon = int_value(child, "weapon");
	int def_weapon = -1;
	if(child["defender_weapon"].empty()) {
		ERR_LOG(log_replay) << "Old data, having to guess weapon\n";
	} else {
		def_weapon = int_value(child, "defender_weapon");
	}

	const unit_map::const_iterator u = units.find(src);
	if(u != units.end()) {
		DBG_LOG(log_replay) << "Attacker XP (before attack): " << u->second.experience() << "\n";
	}
	attack_outcome fought =
		::attack_command(disp, board(), team_num, src, dst, weapon, def_weapon, nullptr, !source().is_skipping());
	if(!fought.refused.empty()) {
		fail(fought.refused);
		return false;
	}
	if(fought.ended && !delayed_exception) {
		delayed_exception = std::move(fought.ended);
	}

	const unit_map::iterator after = units.find(src);
	if(after != units.end()) {
		DBG_LOG(log_replay) << "Attacker XP (after attack): " << after->second.experience() << "\n";
	}
	auto waits = [this](const map_location& loc) {
		const unit_map::iterator it = units.find(loc);
		return it != units.end() && unit_can_advance(it->second);
	};
	if(waits(src)) {
		advancing_units.push_back(src);
	}
	DBG_LOG(log_replay) << "advancing_units.size: " << advancing_units.size() << "\n";
	if(waits(dst)) {
		advancing_units.push_back(dst);
	}
	if(advancing_units.empty()) {
		check_victory(units, teams, disp);
	}
	show_cleared(fought.cleared);
	return true;
}

void interpreter::speak(const config& child)
{
	const std::string& team_name = child["team_name"].str();
	bool visible = team_name.empty();
	if(!visible) {
		if(is_observer()) {
			visible = team_name == "observer";
		} else {
			const int viewing = disp != nullptr ? disp->viewing_side() : 0;
			visible = viewing >= 0 && static_cast<std::size_t>(viewing) < teams.size()
					  && teams[viewing].team_name() == team_name;
		}
	}
	if(!visible) {
		return;
	}

	const std::string& speaker = child["description"].str();
	const bool whisper = speaker.compare(0, 9, "whisper: ") == 0;
	source().add_message_location();
	if((!source().is_skipping() || whisper) && disp != nullptr) {
		disp->add_chat_message(lg::wall_time(), speaker, int_value(child, "side"), child["message"].str(),
			team_name.empty() ? display_interface::MESSAGE_PUBLIC : display_interface::MESSAGE_PRIVATE,
			preferences::message_bell());
	}
}

void interpreter::label(const config& child)
{
	if(disp == nullptr) {
		return;
	}
	const game_state* vars = game_events::get_state_of_game();
	auto expand = [vars](const std::string& text) {
		return vars != nullptr ? utils::expand_variables(text, *vars) : text;
	};
	disp->set_label(location_of(child), expand(child["text"].str()), expand(child["team_name"].str()),
		expand(child["colour"].str()));
}

void interpreter::rename(const config& child)
{
	// It may come out of turn: it acts for the unit's side. A network turn's was
	// judged by its sender's sides, and a record holds only what was played.
	const int side = taken_out_of_turn() && unit_side(child) != 0 ? unit_side(child) : team_num;
	const std::string refused = rename_command(board(), side, location_of(child), child["name"].str(), nullptr);
	if(!refused.empty()) {
		fail(refused);
	}
}

void interpreter::disband(const config& child)
{
	const std::string refused = disband_command(board(), team_num, int_value(child, "value"), nullptr);
	if(!refused.empty()) {
		fail(refused);
	}
}

void interpreter::countdown_update(const config& child)
{
	// It may come out of turn: it sets the clock it names (as for a rename).
	const int clock_side = int_value(child, "team", -1);
	const bool known = taken_out_of_turn() && clock_side >= 1 && static_cast<std::size_t>(clock_side) <= teams.size();
	const std::string refused =
		countdown_command(board(), known ? clock_side : team_num, clock_side, int_value(child, "value"), nullptr);
	if(!refused.empty()) {
		fail(refused);
	}
}

void interpreter::fire_event(const config& child)
{
	for(const config* var : child.get_children("set_variable")) {
		if(received()) {
			// The game never records these: from a peer they could only be
			// someone writing the scenario's variables at will.
			ERR_LOG(log_replay) << "ignoring [set_variable] of a received [fire_event]: " << (*var)["name"].str()
								<< "\n";
			continue;
		}
		state_of_game.set_variable((*var)["name"].str(), (*var)["value"]);
	}

	const std::string& name = child["raise"].str();
	if(name == "side turn" || name == "turn 1" || name == "new turn" || name == "turn refresh") {
		return;
	}
	const config* src = child.child("source");
	const map_location loc = src != nullptr ? location_of(*src) : map_location::null_location;
	game_events::fire(name, game_events::entity_location(loc),
		game_events::entity_location(map_location::null_location), config());
}

} // namespace

bool replay_interpreter(display_interface* disp, const gamemap& map, const game_data& gameinfo, unit_map& units,
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game,
	const std::string& stop_tag)
{
	interpreter run{disp, map, gameinfo, units, teams, team_num, state, state_of_game, {}, nullptr};
	return run.run(stop_tag);
}

bool do_replay(display_interface* disp, const gamemap& map, const game_data& gameinfo, unit_map& units,
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game, replay* source,
	bool from_network, int scripted_side, undo_stack* delayed_walks)
{
	LOG_SCOPE(lg::log_domain_general, "do replay");
	pointer_scope<replay> source_scope(replay_source, source);
	pointer_scope<undo_stack> walks_scope(turn_walks, delayed_walks);
	// A scripted player's turn is checked as a received one, for its own side alone.
	const bool checked = from_network || scripted_side != 0;
	network_turn turn;
	turn.scripted_side = scripted_side;
	pointer_scope<network_turn> network_scope(playing_network_turn, checked ? &turn : nullptr);
	// Without a log of the caller's, this turn's refusals make one line of their own.
	std::optional<received_refusals_log> own_log;
	if(checked && refusals_log == nullptr) {
		own_log.emplace(scripted_side != 0 ? "a scripted player's turn" : "a received turn");
	}
	replay& played = get_replay_source();
	if(!played.is_skipping() && disp != nullptr) {
		disp->rebuild_minimap();
	}
	random_source_scope random_scope(&played);
	update_lock lock(disp, played.is_skipping());
	// What a received turn holds past where its play stopped (its [end_turn],
	// an error, the end of the game) was never played: it goes with the refused.
	const auto keep_what_was_played = [&turn, &played, checked](bool failed) {
		if(!checked) {
			return;
		}
		// A command that an error stopped, with the ones it nested, was not played either.
		const unsigned from = failed && turn.playing >= 0
								  ? std::min(static_cast<unsigned>(turn.playing), played.get_position())
								  : played.get_position();
		for(unsigned i = from; i < played.get_position(); ++i) {
			turn.refused.push_back(i);
		}
		for(unsigned i = played.get_position(); i < played.command_count(); ++i) {
			turn.refused.push_back(i);
			if(refusals_log != nullptr) {
				const char* tag = action_tag(*played.command_list()[i]);
				refusals_log->add(std::string(tag != nullptr ? tag : "command") + " after the end of its play");
			}
		}
		played.remove_commands(std::move(turn.refused));
		// Who sent what was taken matters no more: the record holds the commands as their sender's does.
		for(config* command : played.command_list()) {
			command->remove_attribute(sender_sides_key);
		}
	};
	try {
		const bool ended =
			replay_interpreter(disp, map, gameinfo, units, teams, team_num, state, state_of_game, std::string());
		keep_what_was_played(false);
		return ended;
	} catch(const replay::error&) {
		keep_what_was_played(true);
		throw;
	} catch(...) {
		// The end of the scenario was played to where it came.
		keep_what_was_played(false);
		throw;
	}
}

std::string not_a_scripted_players(const config& command)
{
	if(command.child_count() == 1 && command.child("choose") != nullptr) {
		return std::string();
	}
	// Its module's functions recruit, move and attack: no menu, voice, label, name,
	// clock, disbanding, recall or start, and its turn ends when its script does.
	const char* found = action_tag(command);
	const std::string tag = found != nullptr ? found : "command";
	if(tag != "recruit" && tag != "move" && tag != "attack") {
		return tag + " of a scripted player";
	}
	const std::size_t actions = action_count(command);
	return actions > 1 ? "command with " + std::to_string(actions) + " actions" : std::string();
}

received_refusals_log::received_refusals_log(const char* turn) : previous_(refusals_log), turn_(turn)
{
	refusals_log = this;
}

received_refusals_log::~received_refusals_log()
{
	refusals_log = previous_;
	if(count_ == 0) {
		return;
	}
	std::ostringstream line;
	line << "refused " << count_ << (count_ == 1 ? " command" : " commands") << " of " << turn_ << ": ";
	for(std::size_t k = 0; k < named_.size(); ++k) {
		line << (k == 0 ? "" : "; ") << named_[k];
	}
	if(count_ > named_.size()) {
		line << "; and " << count_ - named_.size() << " more";
	}
	ERR_LOG(lg::log_domain_network) << line.str() << "\n";
}

void received_refusals_log::add(const std::string& why)
{
	++count_;
	if(named_.size() < refusals_named) {
		named_.push_back(utils::excerpt_line(why, refusal_bytes));
	}
}
