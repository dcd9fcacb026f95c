#include "replay/replay.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "replay/checksum.hpp"
#include "serialization/unicode.hpp"
#include "sides/savegame.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

replay recorder;
replay* replay_source = nullptr;
std::string replay::last_error_text;

namespace {

/** The chat lines shown to the player since the last reset. */
std::ostringstream chat_log;

/** Children that any command may carry beside (or instead of) its action. */
bool is_bookkeeping_tag(const std::string& tag)
{
	return tag == "random" || tag == "checksum" || tag == "verify";
}

/** The tag of the command's action child; empty for a command without one. */
const std::string& action_tag(const config& command)
{
	static const std::string none;
	for(const auto& child : command.all_children()) {
		if(!is_bookkeeping_tag(child.key)) {
			return child.key;
		}
	}
	return none;
}

/**
 * A command that exists only because of the action recorded before it: a
 * checksum check after a recruitment, a random context, or the answers of the
 * events the action raised. It is never undone alone.
 */
bool belongs_to_previous(const config& command)
{
	const std::string& tag = action_tag(command);
	return tag.empty() || tag == "choose" || tag == "input" || tag == "random_number";
}

bool passed_over_by_undo(const config& command)
{
	return command["undo"] == "no" || command["async"] == "yes" || command["sent"] == "yes";
}

std::string decimal(int value)
{
	return std::to_string(value);
}

} // namespace

replay::replay() = default;

replay::replay(const config& cfg) : commands(cfg) {}

replay::replay(const replay& other) : random_source(), save_state(other.save_state)
{
	copy_from(other);
}

replay& replay::operator=(const replay& other)
{
	if(this != &other) {
		save_state = other.save_state;
		copy_from(other);
	}
	return *this;
}

void replay::copy_from(const replay& other)
{
	commands = other.commands;
	position = other.position;
	skip = other.skip;
	message_locations = other.message_locations;

	// The pointers name nodes of the other stream: take the same commands of
	// this copy, so that neither stream writes into the other.
	const config::child_list& theirs = other.command_list();
	const config::child_list& ours = command_list();
	auto counterpart = [&](const config* node) -> config* {
		if(node == nullptr) {
			return nullptr;
		}
		const auto it = std::find(theirs.begin(), theirs.end(), node);
		return it != theirs.end() ? ours[static_cast<std::size_t>(it - theirs.begin())] : nullptr;
	};
	current = counterpart(other.current);
	random_source::operator=(other);
	if(config* bound = other.command()) {
		// A context outside the other stream's commands is the caller's node: keep it.
		config* mine = counterpart(bound);
		move_binding(mine != nullptr ? mine : bound);
	}
}

unsigned replay::step_back()
{
	if(position > 0) {
		--position;
	}
	return position;
}

void replay::seek_end()
{
	position = static_cast<unsigned>(command_count());
	current = nullptr;
	set_command(nullptr);
}

config* replay::next_command()
{
	const config::child_list& cmds = command_list();
	if(position >= cmds.size()) {
		return nullptr;
	}
	INF_LOG(lg::log_domain_replay) << "up to replay action " << position + 1 << "/" << cmds.size() << "\n";
	current = cmds[position];
	set_command(current);
	++position;
	return current;
}

void replay::set_save_info(const game_state& save)
{
	save_state = save;
}

void replay::set_save_info_completion(const std::string& completion)
{
	save_state.completion = completion;
}

config& replay::add_command(bool update_random_context)
{
	position = static_cast<unsigned>(command_count()) + 1;
	config& cmd = commands.add_child("command");
	current = &cmd;
	if(update_random_context) {
		set_command(&cmd);
	}
	return cmd;
}

void replay::ensure_random_context()
{
	if(command() != nullptr || is_empty()) {
		return;
	}
	if(position < command_count()) {
		set_command(command_list()[position]);
	} else {
		add_command(true);
	}
}

void replay::add_message_location()
{
	message_locations.push_back(static_cast<int>(position) - 1);
}

void replay::add_start()
{
	add_command(true).add_child("start");
}

void replay::speak(const config& message)
{
	config& cmd = add_command(false);
	cmd["undo"] = "no";
	cmd.add_child("speak", message);
	add_message_location();
}

void replay::add_label(const label_writer* label)
{
	if(label == nullptr) {
		std::fputs("src/replay/replay.cpp: Assertion failed: label\n", stderr);
		std::abort();
	}
	config& cmd = add_command(false);
	cmd["undo"] = "no";
	label->write(cmd.add_child("label"));
}

void replay::add_clear_labels(const std::string& team_name)
{
	config& cmd = add_command(false);
	cmd["undo"] = "no";
	cmd.add_child("clear_labels")["team_name"] = team_name;
}

void replay::add_rename(const std::string& name, const map_location& loc)
{
	config& cmd = add_command(false);
	cmd["async"] = "yes";
	config& rename = cmd.add_child("rename");
	loc.write(rename);
	rename["name"] = name;
}

void replay::end_turn()
{
	add_command(true).add_child("end_turn");
}

void replay::add_recruit(int value, const map_location& loc, bool cleared)
{
	config& placed = *add_value("recruit", value).child("recruit");
	loc.write(placed);
	if(!cleared) {
		placed["clear_shroud"] = "no";
	}
}

void replay::add_recall(int value, const map_location& loc, bool cleared)
{
	config& placed = *add_value("recall", value).child("recall");
	loc.write(placed);
	if(!cleared) {
		placed["clear_shroud"] = "no";
	}
}

void replay::add_disband(int value)
{
	add_value("disband", value);
}

void replay::add_countdown_update(int value, int team)
{
	(*add_value("countdown_update", value).child("countdown_update"))["team"] = decimal(team);
}

void replay::add_movement(const map_location& from, const map_location& to, const std::vector<map_location>& route,
	bool cleared)
{
	config& cmd = add_location_pair("move", from, to);
	if(!cleared) {
		(*cmd.child("move"))["clear_shroud"] = "no";
	}
	if(route.empty()) {
		return;
	}
	std::string xs;
	std::string ys;
	for(const map_location& loc : route) {
		xs += (xs.empty() ? "" : ",") + decimal(loc.x + 1);
		ys += (ys.empty() ? "" : ",") + decimal(loc.y + 1);
	}
	config& move = *cmd.child("move");
	move["x"] = xs;
	move["y"] = ys;
}

void replay::add_shroud_update(int side)
{
	add_command(true).add_child("update_shroud")["side"] = decimal(side);
}

bool replay::move_cleared(const config& move)
{
	return move["clear_shroud"] != "no";
}

namespace {

/** The number of values of a comma list. */
std::size_t value_count(const std::string& list)
{
	return static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
}

/**
 * A hostile list as a message quotes it: its first few values, and how many
 * it holds when they are not all, so that a route of a million hexes makes
 * a line of the usual length; control characters show as '?', so that the
 * quote stays on its line.
 */
std::string quoted_list(const std::string& list)
{
	constexpr std::size_t values_named = 6;
	constexpr std::size_t chars_named = 40;
	std::size_t cut = 0;
	for(std::size_t named = 0; named < values_named && cut < list.size(); ++named) {
		cut = std::min(list.find(',', cut), list.size()) + 1;
	}
	cut = std::min(cut, chars_named);
	std::string quote = list.substr(0, cut);
	std::replace_if(
		quote.begin(), quote.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
	if(cut >= list.size()) {
		return quote;
	}
	return quote + "... (" + std::to_string(value_count(list)) + " values)";
}

} // namespace

std::string replay::route_of(const config& move, std::vector<map_location>& route, std::size_t most_hexes)
{
	route.clear();
	const std::string& xs = move["x"].str();
	const std::string& ys = move["y"].str();
	if(xs.empty() && ys.empty()) {
		return std::string();
	}
	const auto quoted = [&xs, &ys] { return "x=" + quoted_list(xs) + " y=" + quoted_list(ys) + "\n"; };
	// A route walks no hex twice: one longer than that is refused before it is read.
	if(value_count(xs) > most_hexes || value_count(ys) > most_hexes) {
		return "the route of a move holds more hexes than the map: " + quoted();
	}
	// Coordinates as a location reads them, each a plain decimal number of a
	// hex on some map: a hostile list cannot make the route's hexes overflow.
	const auto read = [](const std::string& list, std::vector<int>& out) {
		std::size_t at = 0;
		while(at <= list.size()) {
			const std::size_t end = std::min(list.find(',', at), list.size());
			if(end == at || end - at > 5) {
				return false;
			}
			int v = 0;
			for(std::size_t i = at; i < end; ++i) {
				if(list[i] < '0' || list[i] > '9') {
					return false;
				}
				v = v * 10 + (list[i] - '0');
			}
			out.push_back(v - 1);
			at = end + 1;
		}
		return true;
	};
	std::vector<int> x;
	std::vector<int> y;
	const config* src = move.child("source");
	const config* dst = move.child("destination");
	if(!read(xs, x) || !read(ys, y) || x.size() != y.size() || x.size() < 2 || src == nullptr || dst == nullptr) {
		return "the route of a move is no list of hexes: " + quoted();
	}
	for(std::size_t i = 0; i < x.size(); ++i) {
		route.emplace_back(x[i], y[i]);
	}
	if(route.front() != map_location::from_config(*src) || route.back() != map_location::from_config(*dst)) {
		route.clear();
		return "the route of a move does not lead from its source to its destination: " + quoted();
	}
	return std::string();
}

void replay::add_attack(const map_location& a, const map_location& b, int att_weapon, int def_weapon)
{
	config& cmd = add_location_pair("attack", a, b);
	config& attack = *cmd.child("attack");
	attack["weapon"] = decimal(att_weapon);
	attack["defender_weapon"] = decimal(def_weapon);
	add_unit_checksum(a, cmd);
	add_unit_checksum(b, cmd);
}

void replay::add_event(const std::string& name, const map_location& loc)
{
	config& cmd = add_command(true);
	cmd["undo"] = "no";
	config& ev = cmd.add_child("fire_event");
	ev["raise"] = name;
	if(loc.x >= 0 && loc.y >= 0) {
		loc.write(ev.add_child("source"));
	}
}

void replay::add_advancement(const map_location& loc)
{
	config& cmd = add_command(false);
	cmd["undo"] = "no";
	loc.write(cmd.add_child("advance_unit"));
}

void replay::add_choice(int index)
{
	add_value("choose", index);
}

void replay::add_text_input(const std::string& text)
{
	add_command(true).add_child("input")["text"] = text;
}

void replay::add_random_number(const std::string& value)
{
	add_command(true).add_child("random_number")["value"] = value;
}

void replay::add_checksum_check(const map_location& loc)
{
	if(!game_config::checksum_debug) {
		return;
	}
	add_unit_checksum(loc, add_command(true));
}

config& replay::add_value(const std::string& tag, int value)
{
	config& cmd = add_command(true);
	cmd.add_child(tag)["value"] = decimal(value);
	return cmd;
}

config& replay::add_location_pair(const std::string& tag, const map_location& from, const map_location& to)
{
	config& cmd = add_command(true);
	config& action = cmd.add_child(tag);
	from.write(action.add_child("source"));
	to.write(action.add_child("destination"));
	return cmd;
}

void replay::append_commands(const config& cfg, append_mode mode)
{
	// A copy also keeps the list being read from moving under the loop when it is this stream's own.
	append_commands(config(cfg), mode);
}

void replay::append_commands(config&& cfg, append_mode mode)
{
	for(config* received : cfg.get_children("command")) {
		config& cmd = commands.add_child("command");
		cmd.swap(*received);
		if(cmd.child("speak") != nullptr) {
			position = static_cast<unsigned>(command_count());
			message_locations.push_back(static_cast<int>(command_count()) - 1);
		}
		if(mode == append_sent) {
			cmd["sent"] = "yes";
		}
	}
}

config replay::take_commands()
{
	config taken;
	taken.swap(commands);
	position = 0;
	current = nullptr;
	set_command(nullptr);
	message_locations.clear();
	return taken;
}

config replay::get_unsent_commands(int first, int end, unsent_mode mode)
{
	config res;
	const config::child_list& cmds = command_list();
	// The range comes from the caller's bookkeeping of what it sent: keep it inside the list.
	const int count = static_cast<int>(cmds.size());
	first = std::max(first, 0);
	end = std::min(end, count);
	for(int i = first; i < end; ++i) {
		config& cmd = *cmds[static_cast<std::size_t>(i)];
		if(mode == unsent_non_undoable && cmd["undo"] != "no") {
			continue;
		}
		if(cmd["sent"] == "yes") {
			continue;
		}
		res.add_child("command", cmd);
		if(mode == unsent_non_undoable) {
			cmd["sent"] = "yes";
		}
	}
	return res;
}

void replay::remove_command(int index)
{
	const config::child_list& cmds = command_list();
	if(index < 0 || static_cast<std::size_t>(index) >= cmds.size()) {
		return;
	}
	const config* removed = cmds[static_cast<std::size_t>(index)];
	if(current == removed) {
		current = nullptr;
	}
	if(command() == removed) {
		set_command(nullptr);
	}
	commands.remove_child("command", static_cast<std::size_t>(index));

	// A chat message that is removed leaves the chat log's list; the ones after it move down.
	auto it = message_locations.end();
	while(it != message_locations.begin() && *(it - 1) >= index) {
		--it;
		if(*it == index) {
			it = message_locations.erase(it);
		} else {
			--*it;
		}
	}
}

void replay::remove_commands(std::vector<unsigned> indexes)
{
	std::sort(indexes.begin(), indexes.end());
	indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
	while(!indexes.empty() && indexes.back() >= command_count()) {
		indexes.pop_back();
	}
	if(indexes.empty()) {
		return;
	}
	// The nodes kept are swapped into a new tree: a vector erase per command
	// would make a long list of removals cost the square of its length.
	config old;
	old.swap(commands);
	for(const auto& value : old.values()) {
		commands[value.first] = value.second;
	}
	// A random context outside the list (a caller's node) stays bound.
	const config* const old_current = current;
	config* const old_bound = command();
	config* bound = old_bound;
	auto removed = indexes.begin();
	unsigned index = 0;
	unsigned kept_before_position = 0;
	for(const auto child : old.all_children()) {
		const bool is_command = child.key == "command";
		const unsigned i = is_command ? index++ : 0;
		config* moved = nullptr;
		if(is_command && removed != indexes.end() && *removed == i) {
			++removed;
		} else {
			kept_before_position += is_command && i < position ? 1 : 0;
			moved = &commands.add_child(child.key);
			moved->swap(child.cfg);
		}
		if(&child.cfg == old_current) {
			current = moved;
		}
		if(&child.cfg == old_bound) {
			bound = moved;
		}
	}
	position = kept_before_position;
	move_binding(bound);

	std::vector<int> locations;
	for(const int location : message_locations) {
		if(location < 0) {
			locations.push_back(location);
			continue;
		}
		const auto below = std::lower_bound(indexes.begin(), indexes.end(), static_cast<unsigned>(location));
		if(below == indexes.end() || *below != static_cast<unsigned>(location)) {
			locations.push_back(location - static_cast<int>(below - indexes.begin()));
		}
	}
	message_locations.swap(locations);
}

void replay::undo()
{
	const config::child_list& cmds = command_list();
	std::vector<int> async_cmds; // newest first
	std::vector<int> followers;  // newest first
	int found = -1;
	for(int i = static_cast<int>(cmds.size()) - 1; i >= 0; --i) {
		const config& cmd = *cmds[static_cast<std::size_t>(i)];
		if(passed_over_by_undo(cmd)) {
			if(cmd["async"] == "yes") {
				async_cmds.push_back(i);
			}
			continue;
		}
		if(belongs_to_previous(cmd)) {
			followers.push_back(i);
			continue;
		}
		found = i;
		break;
	}

	if(found >= 0) {
		std::vector<int> removals = followers;
		const config& action = *cmds[static_cast<std::size_t>(found)];
		if(const config* move = action.child("move")) {
			const config* dst = move->child("destination");
			const config* src = move->child("source");
			const map_location to = dst != nullptr ? map_location::from_config(*dst) : map_location();
			const map_location from = src != nullptr ? map_location::from_config(*src) : map_location();
			for(int i : async_cmds) {
				config* rename = cmds[static_cast<std::size_t>(i)]->child("rename");
				if(rename != nullptr && map_location::from_config(*rename) == to) {
					from.write(*rename);
				}
			}
		} else {
			const config* placed = action.child("recruit");
			if(placed == nullptr) {
				placed = action.child("recall");
			}
			if(placed != nullptr) {
				const map_location loc = map_location::from_config(*placed);
				for(int i : async_cmds) {
					const config* rename = cmds[static_cast<std::size_t>(i)]->child("rename");
					if(rename != nullptr && map_location::from_config(*rename) == loc) {
						removals.push_back(i);
					}
				}
			}
		}
		// Newest first, so that every index still names its command when its turn comes.
		std::sort(removals.begin(), removals.end(), std::greater<int>());
		for(int i : removals) {
			remove_command(i);
		}
		remove_command(found);
	}
	current = nullptr;
	set_command(nullptr);
}

void replay::reset()
{
	message_locations.clear();
	commands = config();
	position = 0;
	current = nullptr;
	set_command(nullptr);
	skip = false;
	chat_log.str(std::string());
	chat_log.clear();
}

void replay::add_chat_log_entry(const config* speak, std::ostream& out, const std::string& team_name)
{
	if(speak == nullptr) {
		return;
	}
	const std::string& team = (*speak)["team_name"].str();
	if(!team.empty() && team != team_name) {
		return;
	}
	if(team.empty()) {
		out << "<" << (*speak)["description"].str() << "> ";
	} else {
		out << "*" << (*speak)["description"].str() << "* ";
	}
	out << (*speak)["message"].str() << "\n";
}

std::string replay::build_chat_log(const std::string& team_name)
{
	const config::child_list& cmds = command_list();
	for(int index : message_locations) {
		if(index >= 0 && static_cast<std::size_t>(index) < cmds.size()) {
			add_chat_log_entry(cmds[static_cast<std::size_t>(index)]->child("speak"), chat_log, team_name);
		}
	}
	message_locations.clear();
	return chat_log.str();
}

void replay::save_game(const std::string& label, const config& snapshot, const config& starting_pos,
	bool include_replay)
{
	LOG_SCOPE(lg::log_domain_general, "replay::save_game");
	save_state.snapshot = snapshot;
	save_state.starting_pos = starting_pos;
	save_state.replay_data = include_replay ? commands : config();
	save_state.label = label;
	// The label comes from scenario names and players: the save layer refuses one that leaves the saves directory.
	::save_game(save_state);
	save_state.replay_data = config();
	save_state.snapshot = config();
}

namespace {

/** How many errors_logged_by_caller live. */
int errors_logged_by_callers = 0;

} // namespace

replay::errors_logged_by_caller::errors_logged_by_caller()
{
	++errors_logged_by_callers;
}

replay::errors_logged_by_caller::~errors_logged_by_caller()
{
	--errors_logged_by_callers;
}

void replay::throw_error(const std::string& text)
{
	// The text may quote what a stream holds: its lines keep to the log's, and it has a length.
	constexpr std::size_t most = 1000;
	const std::string message = utils::excerpt_line(text, most, true) + (text.size() > most ? "\n" : "");
	// An error not thrown has no catcher to log it.
	if(errors_logged_by_callers == 0 || game_config::ignore_replay_errors) {
		ERR_LOG(lg::log_domain_replay) << message;
	}
	last_error_text = message;
	if(!game_config::ignore_replay_errors) {
		throw error(message);
	}
}

replay& get_replay_source()
{
	return replay_source != nullptr ? *replay_source : recorder;
}

replay_source_scope::replay_source_scope(replay& source) : previous_(replay_source)
{
	replay_source = &source;
}

replay_source_scope::~replay_source_scope()
{
	replay_source = previous_;
}
