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
#include "rules/attack.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/unit_animator.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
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
#include <sstream>

namespace {

const lg::log_domain& log_replay = lg::log_domain_replay;

/** The tags a command is dispatched on, first match wins. */
const char* const action_tags[] = {"start", "speak", "label", "clear_labels", "rename", "end_turn", "recruit", "recall",
	"disband", "countdown_update", "move", "attack", "fire_event", "advance_unit", "checksum"};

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

std::string location_text(const map_location& loc)
{
	std::ostringstream out;
	out << loc;
	return out.str();
}

int int_value(const config& cfg, const char* key, int def = 0)
{
	return lexical_cast_default<int>(cfg[key].str(), def);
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

/** Puts the previous replay source back, also when an exception leaves. */
class source_pointer_scope
{
public:
	explicit source_pointer_scope(replay* source) : previous_(replay_source) { replay_source = source; }
	~source_pointer_scope() { replay_source = previous_; }
	source_pointer_scope(const source_pointer_scope&) = delete;
	source_pointer_scope& operator=(const source_pointer_scope&) = delete;

private:
	replay* previous_;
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

	replay& source() const { return get_replay_source(); }

	/** A peer's turn rather than the game's own stream (saves, the replay viewer). */
	bool received() const { return replay_source != nullptr; }

	/** The side whose turn is played, or null for a number outside the sides. */
	team* current_team() const
	{
		return team_num >= 1 && static_cast<std::size_t>(team_num) <= teams.size() ? &teams[team_num - 1] : nullptr;
	}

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
	/** Fog and shroud of the current side after a unit command. */
	void common_ending();
	/** A peer may act only with the units of the side whose turn it plays. */
	bool owned(const unit& u, const char* what);

	void speak(const config& child);
	void label(const config& child);
	void rename(const config& child);
	void disband(const config& child);
	void countdown_update(const config& child);
	void fire_event(const config& child);
	void verify(const config& command);
};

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
	// A choice the unit cannot take (gone, short of experience, out of range) changes nothing.
	if(value >= 0) {
		dialogs::animate_unit_advancement(gameinfo, units, loc, disp, static_cast<std::size_t>(value));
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
			DBG_LOG(log_replay) << "Repaly data at end\n";
		}

		if(!advancing_units.empty()) {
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

		if(command->child_count() > 0 && !dispatch(*command)) {
			return finish(true);
		}
		verify(*command);
	}
}

bool interpreter::dispatch(const config& command)
{
	const char* tag = nullptr;
	for(const char* candidate : action_tags) {
		if(command.child(candidate) != nullptr) {
			tag = candidate;
			break;
		}
	}
	if(tag == nullptr) {
		replay::throw_error("unrecognized action:\n" + command_text(command));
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
	} else if(name == "move") {
		move(command, child);
	} else if(name == "attack") {
		attack_command(command, child);
	}
	return true;
}

bool interpreter::owned(const unit& u, const char* what)
{
	if(!received() || u.side() == team_num) {
		return true;
	}
	std::ostringstream msg;
	msg << "received " << what << " of a unit of side " << u.side() << " during the turn of side " << team_num << "\n";
	replay::throw_error(msg.str());
	return false;
}

void interpreter::common_ending()
{
	if(source().is_skipping() || current_team() == nullptr) {
		return;
	}
	if(clear_shroud(disp, map, units, teams, team_num - 1) && !recorder.is_skipping() && disp != nullptr) {
		disp->rebuild_minimap();
		disp->refresh_status_reports();
		disp->invalidate_all();
		disp->draw(true, false);
	}
}

void interpreter::recruit(const config& command, const config& child)
{
	team* side = current_team();
	const int index = int_value(child, "value");
	map_location loc = location_of(child);
	const std::size_t available = side != nullptr ? side->recruits().size() : 0;
	if(index < 0 || static_cast<std::size_t>(index) >= available) {
		std::ostringstream msg;
		msg << "recruitment index is illegal: " << index << " while this side only has " << available
			<< " units available for recruitment\n";
		replay::throw_error(msg.str());
		return;
	}
	auto recruit_it = side->recruits().begin();
	std::advance(recruit_it, index);
	const std::string id = *recruit_it;
	const auto type = gameinfo.unit_types.find(id);
	if(type == gameinfo.unit_types.end()) {
		replay::throw_error("recruiting illegal unit: '" + id + "'\n");
		return;
	}

	const unit new_unit(&gameinfo, &units, &map, &status, &teams, &type->second, team_num, true, false);
	unit placed = new_unit;
	const std::string res = recruit_unit(map, team_num, units, placed, loc, false, true, false, false);
	if(!res.empty()) {
		replay::throw_error("cannot recruit unit: " + res + "\n");
	}

	const int cost = std::atoi(type->second.get_cfg()["cost"].c_str());
	if(side->gold() < cost) {
		std::ostringstream msg;
		msg << "unit '" << type->second.id() << "' is too expensive to recruit: " << cost << "/" << side->gold()
			<< "\n";
		replay::throw_error(msg.str());
	}
	INF_LOG(log_replay) << "recruit: team=" << team_num << " '" << type->second.id() << "' at (" << loc
						<< ") cost=" << cost << " from gold=" << side->gold() << " ";
	statistics_recruit_unit(new_unit);
	side->spend_gold(cost);
	INF_LOG(log_replay) << "-> " << side->gold() << "\n";
	verify_command_checksums(disp, units, command);
	common_ending();
}

void interpreter::recall(const config& command, const config& child)
{
	team* side = current_team();
	player_info* player = side != nullptr ? state_of_game.get_player(side->save_id()) : nullptr;
	if(player == nullptr) {
		replay::throw_error("illegal recall\n");
	} else {
		sort_units(player->available_units);
		const int index = int_value(child, "value");
		map_location loc = location_of(child);
		if(index < 0 || static_cast<std::size_t>(index) >= player->available_units.size()) {
			replay::throw_error("illegal recall\n");
		} else {
			unit& u = player->available_units[index];
			u.set_game_context(&gameinfo, &units, &map, &status, &teams);
			unit placed = u;
			const std::string res = recruit_unit(map, team_num, units, placed, loc, false, true, false, false);
			if(!res.empty()) {
				// The unit stays on the list and nothing is charged: a failed
				// placement must not lose it.
				replay::throw_error("cannot recall unit: " + res + "\n");
			} else {
				statistics_recall_unit(u);
				player->available_units.erase(player->available_units.begin() + index);
				side->spend_gold(game_config::recall_cost);
			}
		}
	}
	verify_command_checksums(disp, units, command);
	common_ending();
}

bool interpreter::move(const config& command, const config& child)
{
	const config* destination = child.child("destination");
	const config* origin = child.child("source");
	if(destination == nullptr || origin == nullptr) {
		replay::throw_error("no destination/source found in movement\n");
		return false;
	}
	const map_location src = location_of(*origin);
	const map_location dst = location_of(*destination);
	if(units.count(dst) != 0) {
		replay::throw_error("destination already occupied: " + location_text(dst) + "\n");
		return false;
	}
	unit_map::iterator u = units.find(src);
	if(u == units.end()) {
		replay::throw_error(
			"unfound location for source of movement: " + location_text(src) + " -> " + location_text(dst) + "\n");
		return false;
	}
	team* side = current_team();
	if(side == nullptr || !owned(u->second, "a move")) {
		if(side == nullptr) {
			replay::throw_error("no side " + std::to_string(team_num) + " to move for\n");
		}
		return false;
	}

	const bool teleport = u->second.has_active_ability("teleport", src);
	const paths reach(map, units, src, teams, false, teleport, *side, 0, false, false);
	const auto route = reach.routes.find(dst);
	if(route == reach.routes.end()) {
		std::ostringstream msg;
		for(const auto& r : reach.routes) {
			msg << "can get to: " << r.first << "\n";
		}
		const bool stoned = utils::parse_bool(u->second.get_state("stoned"), false);
		const int moves = u->second.movement_left() == 0 || stoned ? 0 : u->second.movement_left();
		msg << "src cannot get to dst: " << moves << " " << reach.routes.size() << " " << src << " -> " << dst << "\n";
		replay::throw_error(msg.str());
		return false;
	}

	std::vector<map_location> steps = reach.steps_to(dst);
	steps.push_back(dst);
	if(!source().is_skipping()) {
		unit_display::move_unit(steps, u->second);
	} else {
		u->second.set_goto(steps.back());
	}
	u->second.set_movement(route->second.move_left);

	std::unique_ptr<unit_pair> moving = units.extract(src);
	moving->first = dst;
	units.insert(std::move(moving));
	unit::clear_visibility_caches();
	u = units.find(dst);
	if(u->second.get_goto() == dst) {
		u->second.set_goto(map_location::null_location);
	}
	u->second.set_standing(dst);
	verify_command_checksums(disp, units, command);

	if(map.on_board(dst) && map.is_village(dst) && village_owner(dst, teams) + 1 != team_num) {
		u->second.set_movement(0);
		get_village(dst, disp, teams, team_num - 1, units, nullptr);
	}
	if(!source().is_skipping() && disp != nullptr) {
		disp->invalidate(dst);
		disp->draw(true, false);
	}

	const int moved_side = u->second.side();
	const game_events::entity_location nowhere(map_location::null_location);
	game_events::fire("moveto", game_events::entity_location(dst), nowhere, config());
	if(team_num != 1 && !teams.empty() && (teams[0].uses_shroud() || teams[0].uses_fog()) && !teams[0].fogged(dst)) {
		game_events::fire("sighted", game_events::entity_location(dst), nowhere, config());
	}
	for(team& t : teams) {
		if((t.uses_shroud() || t.uses_fog()) && !t.fogged(dst) && moved_side >= 1) {
			t.see(moved_side - 1);
		}
	}
	common_ending();
	return true;
}

bool interpreter::attack_command(const config& command, const config& child)
{
	verify_command_checksums(disp, units, command);
	const config* destination = child.child("destination");
	const config* origin = child.child("source");
	if(destination == nullptr || origin == nullptr) {
		replay::throw_error("no destination/source found in attack\n");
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

	const unit_map::iterator u = units.find(src);
	if(u == units.end()) {
		replay::throw_error("unfound location for source of attack\n");
		return false;
	}
	if(src == dst) {
		// A fight needs two units: one on both ends would be erased under itself.
		replay::throw_error("a unit cannot attack itself: " + location_text(src) + "\n");
		return false;
	}
	if(static_cast<std::size_t>(static_cast<unsigned>(weapon)) >= u->second.attacks().size()) {
		replay::throw_error("illegal weapon type in attack\n");
		return false;
	}
	const unit_map::const_iterator target = units.find(dst);
	if(target == units.end()) {
		replay::throw_error("unfound defender for attack: " + location_text(src) + " -> " + location_text(dst) + "\n");
		return false;
	}
	if(def_weapon >= static_cast<int>(target->second.attacks().size())) {
		replay::throw_error("illegal defender weapon type in attack\n");
		return false;
	}
	if(!owned(u->second, "an attack")) {
		return false;
	}

	DBG_LOG(log_replay) << "Attacker XP (before attack): " << u->second.experience() << "\n";
	try {
		const attack fight(disp, map, teams, src, dst, weapon, def_weapon, units, status, gameinfo,
			!source().is_skipping());
	} catch(const end_level_exception& e) {
		if(!delayed_exception) {
			delayed_exception = std::make_unique<end_level_exception>(e);
		}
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
	common_ending();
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
		disp->add_chat_message(std::time(nullptr), speaker, int_value(child, "side"), child["message"].str(),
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
	const map_location loc = location_of(child);
	const unit_map::iterator u = units.find(loc);
	if(u == units.end()) {
		WRN_LOG(log_replay) << "attempt to rename unit at location: " << location_text(loc)
							<< ", where none exists (anymore).\n";
		return;
	}
	if(u->second.unrenamable()) {
		const std::string& name =
			u->second.description().empty() ? u->second.language_name().str() : u->second.description();
		replay::throw_error("renaming unrenamable unit " + name + "\n");
		return;
	}
	u->second.set_user_description(child["name"].str());
}

void interpreter::disband(const config& child)
{
	team* side = current_team();
	player_info* player = side != nullptr ? state_of_game.get_player(side->save_id()) : nullptr;
	if(player == nullptr) {
		replay::throw_error("illegal disband\n");
		return;
	}
	sort_units(player->available_units);
	const int index = int_value(child, "value");
	if(index < 0 || static_cast<std::size_t>(index) >= player->available_units.size()) {
		replay::throw_error("illegal disband\n");
		return;
	}
	player->available_units.erase(player->available_units.begin() + index);
}

void interpreter::countdown_update(const config& child)
{
	const int value = int_value(child, "value");
	const int number = int_value(child, "team", -1);
	if(number < 1 || static_cast<std::size_t>(number) > teams.size()) {
		std::ostringstream msg;
		msg << "Illegal countdown update \n"
			<< "Received update for :" << number << " Current user :" << team_num << "\n"
			<< " Updated value :" << value;
		replay::throw_error(msg.str());
		return;
	}
	teams[number - 1].set_countdown_time(value);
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
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game, replay* source)
{
	LOG_SCOPE(lg::log_domain_general, "do replay");
	source_pointer_scope source_scope(source);
	replay& played = get_replay_source();
	if(!played.is_skipping() && disp != nullptr) {
		disp->rebuild_minimap();
	}
	random_source_scope random_scope(&played);
	update_lock lock(disp, played.is_skipping());
	return replay_interpreter(disp, map, gameinfo, units, teams, team_num, state, state_of_game, std::string());
}
