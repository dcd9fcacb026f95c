/*
 * Carries out the player's commands on the running game: moves, recruits, recalls, undo and redo,
 * ending the turn and saving. Actions go through engine functions that are given the global
 * recorder, so the replay follows the game. What can be taken back lies on undo_stack_; undo()
 * shifts an entry to redo_stack_, redo() performs it again, and a new action empties redo_stack_.
 * An action that must stay final calls clear_undo_stack() instead, which first applies the shroud
 * clearing that was held back. Many methods accept a null gui_ and then leave out drawing and
 * dialogs.
 */
#include "commands/menu_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "commands/dialogs.hpp"
#include "commands/load_game_dialog.hpp"
#include "commands/mouse_handler.hpp"
#include "commands/save_name_dialog.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/game_display.hpp"
#include "help/help_window.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/sound.hpp"
#include "preferences/dialogs/preferences_dialog.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "rules/commands.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/game_board.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/gamestatus.hpp"
#include "sides/savegame.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"
#include "widgets/dialog.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/menu.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace events {

namespace {

/** Remaining moves as the turn's bookkeeping counts them: a petrified unit has none. */
int moves_left(const unit& u)
{
	return u.movement_left();
}

// Separates the cells of a menu row; recruit_rows and recall_rows build their rows with it.
constexpr const char* column_separator = "=";
/** The "auto_save_max" value that keeps every autosave. */
constexpr int unlimited_autosaves = 61;

} // namespace

void menu_handler::notice(const std::string& message, const std::string& title) const
{
	// Logged before the display is checked, so the text is not lost in a run without a screen.
	INF_LOG(lg::log_domain_engine) << "notice: " << message << "\n";
	if(gui_ != nullptr) {
		// With a button that closes it: a player who does not know the keys still gets on.
		gui::message_dialog(*gui_, title, message, gui::dialog::OK_ONLY).show();
	}
}

bool menu_handler::ask(const std::string& question) const
{
	if(gui_ == nullptr) {
		// No screen to ask on: the question is answered as the player would confirm it.
		return true;
	}
	// Only a result of 0 counts as yes; any other way out of the dialog is a no.
	return gui::dialog(*gui_, "", question, gui::dialog::YES_NO).show() == 0;
}

// Sides are numbered from 1, so side 1 is teams_[0]. A number of 0, below it or past the last side
// gives null, which callers have to check. The pointer goes straight into teams_, so changes
// through it are changes to the game.
team* menu_handler::side(int side_num) const
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size()) {
		return nullptr;
	}
	return &teams_[static_cast<std::size_t>(side_num - 1)];
}

display_interface* menu_handler::engine_display() const
{
	return gui_ != nullptr ? &gui_->engine_interface() : nullptr;
}

bool menu_handler::clear_side_shroud(int side_num)
{
	const team* t = side(side_num);
	// A side that holds its shroud updates back gets nothing cleared here; for it,
	// update_shroud_now does the work when the player asks.
	if(t == nullptr || !t->auto_shroud_updates()) {
		return false;
	}
	// Without fogging the map again: that would cover what the side's walks
	// uncovered this turn, live only (a replay never undoes, nor goes to the
	// leader), and a later walk would sight there what no replay sights.
	return clear_shroud(engine_display(), map_, units_, teams_, side_num - 1, false);
}

// The handler works on the caller's units and teams in place, not on copies, so these must outlive
// it. gui may be null.
menu_handler::menu_handler(game_display* gui, unit_map& units, std::vector<team>& teams, const config& level,
	const game_data& data, const gamemap& map, const config& game_config, const gamestatus& status,
	game_state& gamestate, undo_stack& undo, undo_stack& redo)
	: gui_(gui)
	, units_(units)
	, teams_(teams)
	, level_(level)
	, data_(data)
	, map_(map)
	, game_config_(game_config)
	, status_(status)
	, gamestate_(gamestate)
	, undo_stack_(undo)
	, redo_stack_(redo)
{
}

void menu_handler::write_game_snapshot(config& start) const
{
	// When the snapshot is written into level_ itself, its attributes are there already, and the
	// loop would be assigning to the very config it is reading.
	if(&start != &level_) {
		for(const auto& attribute : level_.values()) {
			start[attribute.first] = attribute.second;
		}
	}
	start["snapshot"] = "yes";
	start["playing_team"] = std::to_string(gui_ != nullptr ? gui_->playing_team() : 0);
	for(std::size_t i = 0; i < teams_.size(); ++i) {
		const int side_num = static_cast<int>(i) + 1;
		config& side = start.add_child("side");
		teams_[i].write(side);
		// A leader standing on the map is written below as a unit child, like the other units of
		// the side.
		side["no_leader"] = "yes";
		side["side"] = std::to_string(side_num);
		for(auto it = units_.begin(); it != units_.end(); ++it) {
			if(it->second.side() != side_num) {
				continue;
			}
			config& u = side.add_child("unit");
			it->first.write(u);
			it->second.write(u);
		}
		// Units waiting to be recalled go under their side too, without the location that is
		// written for units on the map. Every player's list is searched, and the unit's own side()
		// decides, not whose list it is in.
		for(const auto& player : gamestate_.players) {
			for(const unit& u : player.second.available_units) {
				if(u.side() == side_num) {
					u.write(side.add_child("unit"));
				}
			}
		}
	}
	status_.write(start);
	game_events::write_events(start);
	for(const config* graphics : level_.get_children("terrain_graphics")) {
		start.add_child("terrain_graphics", *graphics);
	}
	sound::write_music_play_list(start);
	write_game_config(gamestate_, start, snapshot_only);
	start["map_data"] = map_.write();
	if(gui_ != nullptr) {
		gui_->labels().write(start);
	}
}

void menu_handler::clear_undo_stack(int side_num)
{
	clear_undo_stack(undo_stack_, gui_, map_, units_, teams_, side_num);
}

void menu_handler::clear_undo_stack(undo_stack& undos, game_display* gui, const gamemap& map, unit_map& units,
	std::vector<team>& teams, int side_num)
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams.size()) {
		return;
	}
	// The stack is handed over before it is emptied, because the moves on it tell which shroud is
	// still to be cleared; in the other order the held back clearing would be lost. The engine's
	// side index starts at 0, hence the - 1.
	apply_shroud_changes(undos, gui != nullptr ? &gui->engine_interface() : nullptr, map, units, teams, side_num - 1,
		&recorder);
	undos.clear();
}

unit_map::iterator menu_handler::current_unit(mouse_handler& mousehandler)
{
	// The casts pick the const overload, without which this method would call itself for ever. The
	// hex it finds is looked up again in units_ to get an iterator that allows changes.
	const unit_map::const_iterator found =
		static_cast<const menu_handler&>(*this).current_unit(static_cast<const mouse_handler&>(mousehandler));
	return found == static_cast<const unit_map&>(units_).end() ? units_.end() : units_.find(found->first);
}

void menu_handler::objectives(int side_num)
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size() || gui_ == nullptr) {
		return;
	}
	team& t = teams_[static_cast<std::size_t>(side_num - 1)];
	dialogs::show_objectives(*gui_, level_, t.objectives().str());
	// Reached only after the objectives were shown: the early return for a missing display leaves
	// the changed mark set.
	t.reset_objectives_changed();
}

void menu_handler::unit_description(mouse_handler& mousehandler)
{
	const unit_map::const_iterator u = current_unit(static_cast<const mouse_handler&>(mousehandler));
	if(gui_ != nullptr && u != static_cast<const unit_map&>(units_).end()) {
		dialogs::show_unit_help_page(*gui_, u->second);
	}
}
void menu_handler::load_game()
{
	if(gui_ == nullptr) {
		return;
	}
	bool show_replay = false;
	// An empty name means that no game was chosen, and play goes on. Otherwise the running game is
	// left by exception, with the name and the replay choice in it.
	const std::string game = dialogs::load_game_dialog(*gui_, game_config_, data_, &show_replay);
	if(!game.empty()) {
		throw game::load_game_exception(game, show_replay);
	}
}
void menu_handler::preferences()
{
	preferences::show_preferences_dialog(*gui_, game_config_);
	gui_->redraw_everything();
}

// The side-turn commands.

void menu_handler::toggle_shroud_updates(int side_num)
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size()) {
		return;
	}
	team& side = teams_[static_cast<std::size_t>(side_num - 1)];
	// The opposite of the present setting is both the answer to "were updates held back?" and the
	// new setting. Turning updates on first applies what was held back, which also empties the
	// undo stack; turning them off does nothing more.
	const bool delayed = !side.auto_shroud_updates();
	if(delayed) {
		update_shroud_now(side_num);
	}
	side.set_auto_shroud_updates(delayed);
}

void menu_handler::update_shroud_now(int side_num)
{
	// Emptying the undo stack is what applies the held back clearing, so the moves made before
	// this can no longer be undone.
	clear_undo_stack(side_num);
}

void menu_handler::clear_messages()
{
	if(gui_ != nullptr) {
		gui_->prune_chat_messages(true);
	}
}

// Unit commands.

unit_map::const_iterator menu_handler::current_unit(const mouse_handler& mousehandler) const
{
	const unit_map& units = units_;
	// Without sides there is no viewer whose sight could matter, so the units are looked up
	// directly.
	if(teams_.empty()) {
		const unit_map::const_iterator hovered = units.find(mousehandler.get_last_hex());
		return hovered != units.end() ? hovered : units.find(mousehandler.get_selected_hex());
	}
	const std::size_t viewing = gui_ != nullptr ? gui_->viewing_team() : 0;
	// viewing_team() counts from 0 and the viewer from 1: index 2 is side 3, and an index out of
	// range falls back to side 1.
	const int viewer = static_cast<int>(viewing < teams_.size() ? viewing : 0) + 1;
	// The hex under the mouse goes before the selected one. A unit the viewing side cannot see
	// counts as no unit, so that a command on its hex does not give it away.
	const unit_map::const_iterator hovered =
		find_visible_unit(units, mousehandler.get_last_hex(), map_, teams_, viewer);
	return hovered != units.end() ? hovered
								  : find_visible_unit(units, mousehandler.get_selected_hex(), map_, teams_, viewer);
}

unit_map::iterator menu_handler::own_selected_unit(mouse_handler& mousehandler, int side_num)
{
	const unit_map::iterator u = units_.find(mousehandler.get_selected_hex());
	// Unlike current_unit, this looks at the selected hex only, and a unit of another side gives
	// end().
	if(u == units_.end() || u->second.side() != side_num || moves_left(u->second) < 0) {
		return units_.end();
	}
	return u;
}

void menu_handler::after_unit_mark(mouse_handler& mousehandler, const map_location& hex, bool next)
{
	if(gui_ != nullptr) {
		gui_->invalidate(hex);
		// The paths on show were worked out before the mark changed, so they are dropped before
		// drawing.
		mousehandler.set_current_paths(paths());
		gui_->draw(true, false);
	}
	// Callers pass true when the unit is now done, and the next unit gets its turn. When a mark
	// was taken off, the player stays with this unit.
	if(next) {
		mousehandler.cycle_units(false);
	}
}

void menu_handler::unit_hold_position(mouse_handler& mousehandler, int side_num)
{
	const unit_map::iterator u = own_selected_unit(mousehandler, side_num);
	if(u == units_.end()) {
		return;
	}
	u->second.set_hold_position(!u->second.hold_position());
	// Holding is done for the turn; letting go leaves the unit done.
	if(u->second.hold_position()) {
		u->second.set_user_end_turn(true);
	}
	after_unit_mark(mousehandler, u->first, u->second.hold_position());
}

void menu_handler::end_unit_turn(mouse_handler& mousehandler, int side_num)
{
	const unit_map::iterator u = own_selected_unit(mousehandler, side_num);
	if(u == units_.end()) {
		return;
	}
	const bool was_done = u->second.user_end_turn();
	u->second.set_user_end_turn(!was_done);
	// A holding unit is done for the turn, so making it active again must lift the hold too. The
	// other way round nothing is tied: ending a unit's turn does not make it hold.
	if(was_done && u->second.hold_position()) {
		u->second.set_hold_position(false);
	}
	after_unit_mark(mousehandler, u->first, u->second.user_end_turn());
}

void menu_handler::continue_move(mouse_handler& mousehandler, int side_num)
{
	// There is something to continue only if the unit has moves left and its stored target lies on
	// the board; negative coordinates are ruled out before the map is asked.
	const auto interrupted = [this](const unit& u) {
		const map_location& to = u.get_interrupted_move();
		return moves_left(u) > 0 && to.x >= 0 && to.y >= 0 && map_.on_board(to);
	};
	// current_unit prefers the unit under the mouse. If that one has no move to continue, the
	// selected unit still gets its chance below.
	unit_map::iterator u = current_unit(mousehandler);
	if(u == units_.end() || !interrupted(u->second)) {
		u = units_.find(mousehandler.get_selected_hex());
		if(u == units_.end() || !interrupted(u->second)) {
			return;
		}
	}
	// Kept as a copy, since the walk may change or remove the unit that holds the target.
	const map_location target = u->second.get_interrupted_move();
	move_unit_to_loc(u, target, true, side_num, mousehandler);
}

// Returns the hex where the unit ends up: the null location if there was no unit, its own hex if
// the move was refused or did not begin, otherwise the last hex it reached.
map_location menu_handler::move_unit_to_loc(const unit_map::const_iterator& ui, const map_location& target,
	bool continue_move, int side_num, mouse_handler& mousehandler)
{
	if(ui == units_.end()) {
		return map_location::null_location;
	}
	// Copied now, because ui may no longer be usable once the unit has moved.
	const map_location src = ui->first;
	const team* t = side(side_num);
	if(t == nullptr || ui->second.side() != side_num) {
		INF_LOG(lg::log_domain_engine) << "move refused: the unit at " << src << " is not of side " << side_num << "\n";
		return src;
	}
	const paths::route route = mousehandler.plan_route(ui, target, *t);
	// A route includes the hex it starts from, so one with fewer than two steps leads nowhere.
	if(route.steps.size() < 2 || route.steps.front() != src) {
		INF_LOG(lg::log_domain_engine) << "move refused: no route from " << src << " to " << target << "\n";
		return src;
	}
	if(gui_ != nullptr) {
		// The display gets a pointer to a local variable, so the route has to be taken off again
		// before this function returns.
		gui_->set_route(&route);
	}
	// Shroud and fog clear as the side's setting says, as for a move by the mouse.
	const std::size_t walked = ::move_unit(engine_display(), map_, units_, teams_, route.steps, &recorder, &undo_stack_,
		nullptr, continue_move, t->auto_shroud_updates());
	if(gui_ != nullptr) {
		gui_->set_route(nullptr);
	}
	if(walked == 0) {
		return src;
	}
	// A new action: what was taken back cannot be done again.
	redo_stack_.clear();
	if(gui_ != nullptr) {
		gui_->invalidate_game_status();
	}
	mousehandler.deselect_hex();
	// walked counts hexes from the front of the route, the starting hex included: with 5 steps and
	// walked at 3, the unit stands on steps[2].
	return route.steps[walked - 1];
}

void menu_handler::goto_leader(int side_num)
{
	const auto leader = find_side_leader(side_num, units_);
	if(leader == units_.end()) {
		return;
	}
	clear_side_shroud(side_num);
	if(gui_ != nullptr) {
		gui_->scroll_to_tile(leader->first, display::SCROLL_WARP);
	}
}

void menu_handler::change_unit_side(mouse_handler& mousehandler)
{
	const unit_map::iterator u = units_.find(mousehandler.get_last_hex());
	if(u == units_.end() || teams_.empty()) {
		return;
	}
	// Goes round in a circle: with 3 sides, a unit of side 3 passes to side 1.
	const int next = u->second.side() + 1;
	u->second.set_side(next > static_cast<int>(teams_.size()) ? 1 : next);
	if(gui_ != nullptr) {
		gui_->invalidate(u->first);
	}
}

void menu_handler::toggle_grid()
{
	preferences::set_grid(!preferences::grid());
	if(gui_ != nullptr) {
		gui_->invalidate_all();
	}
}

void menu_handler::show_help()
{
	if(gui_ != nullptr) {
		help::show_help_toplevel(*gui_, "");
	}
}

// Undo and redo.

void menu_handler::undo(int side_num)
{
	team* t = side(side_num);
	if(undo_stack_.empty() || t == nullptr) {
		return;
	}
	// Stays in force until the function returns, dialogs and animations included, so no second
	// command can get at the stacks halfway through.
	const command_disabler disable_commands;
	// A reference into the stack, good only until the pop_back near the end. Nothing in between
	// may push to undo_stack_ or clear it.
	undo_entry& action = undo_stack_.back();
	if(action.is_recall() || action.is_recruit()) {
		player_info* player = nullptr;
		if(action.is_recall()) {
			// Looked up before anything is changed, so a missing recall list leaves the game and
			// both stacks as they were.
			player = gamestate_.get_player(t->save_id());
			if(player == nullptr) {
				ERR_LOG(lg::log_domain_engine)
					<< "trying to undo a recall for side " << side_num << ", which has no recall list!\n";
				return;
			}
		}
		const unit_map::iterator placed = units_.find(action.recall_location);
		if(placed == units_.end()) {
			return;
		}
		if(action.is_recall()) {
			statistics_un_recall_unit(placed->second);
			// Spending a negative amount pays the cost back.
			t->spend_gold(-game_config::recall_cost);
			// The unit returns to the place it was taken from, because the stored index is used
			// again by redo. If the list has become shorter, the place is held at its end: index 4
			// in a list of 2 inserts at 2.
			const std::size_t at =
				std::min(static_cast<std::size_t>(action.recall_index), player->available_units.size());
			player->available_units.insert(player->available_units.begin() + static_cast<std::ptrdiff_t>(at),
				placed->second);
		} else {
			statistics_un_recruit_unit(placed->second);
			const unit_type* type = placed->second.type();
			t->spend_gold(-(type != nullptr ? type->cost() : 0));
			// Takes back the one that recruit_at added to the count.
			if(action.time_bonus != 0) {
				t->set_action_bonus_count(t->action_bonus_count() - 1);
			}
		}
		if(gui_ != nullptr) {
			gui_->invalidate(action.recall_location);
		}
		// A recalled unit has been copied back to its list by now, so the one on the map can go.
		// placed must not be used after this.
		units_.erase(action.recall_location);
		unit::clear_visibility_caches();
	} else {
		// The steps run from start to end. Reversed, the route begins where the unit stands now
		// and ends where it set out, so the first hex must hold the unit and the last must be
		// free.
		std::vector<map_location> route(action.steps.rbegin(), action.steps.rend());
		if(route.empty() || units_.find(route.front()) == units_.end() || units_.count(route.back()) != 0) {
			ERR_LOG(lg::log_domain_engine) << "Illegal 'undo' found. Possible abuse of [allow_undo]?\n";
			return;
		}
		if(map_.on_board(route.front()) && map_.is_village(route.front())) {
			// No owner before is stored as a negative number and passed as teams_.size(), an index
			// that belongs to no side: with 3 sides, -1 becomes 3.
			const std::size_t owner =
				action.village_owner_before < 0 ? teams_.size() : static_cast<std::size_t>(action.village_owner_before);
			get_village(route.front(), engine_display(), teams_, owner, units_, nullptr);
			if(action.time_bonus != 0) {
				t->set_action_bonus_count(t->action_bonus_count() - 1);
			}
		}
		// moves_at_start is passed by reference and swapped with the unit's moves. If the walk
		// began with 5 moves and left 2, the unit gets its 5 back and the entry now holds 2.
		walk_back(route, action.moves_at_start);
	}
	if(gui_ != nullptr) {
		gui_->invalidate_unit();
		gui_->invalidate_game_status();
		gui_->draw(true, false);
	}
	// recruit_at and recall_at store the scenario variables as they were before the command ran;
	// putting them back whole takes back any later change to them as well.
	if(action.variables_before) {
		gamestate_.variables = *action.variables_before;
	}
	// Copied before the pop, which destroys the entry that action refers to.
	redo_stack_.push_back(action);
	undo_stack_.pop_back();
	// The recorded command must go as well, or a replay would carry out an action that the player
	// took back.
	recorder.undo();
	clear_side_shroud(side_num);
}

void menu_handler::walk_back(const std::vector<map_location>& route, int& moves)
{
	// undo has already checked that a unit stands on the first hex and that the last is free;
	// neither is checked here again.
	unit_map::iterator u = units_.find(route.front());
	const int before = moves;
	moves = moves_left(u->second);
	if(gui_ != nullptr) {
		unit_display::move_unit(route, u->second);
	}
	// The map is keyed by location, so a unit cannot change its hex in place. The pair is taken
	// out, given its new location and inserted again, which leaves u unusable.
	std::unique_ptr<unit_pair> moving = units_.extract(route.front());
	moving->first = route.back();
	// A standing order would send the unit off again. The entry's unit_after still has it, and
	// redo puts it back from there.
	moving->second.set_goto(map_location::null_location);
	moving->second.set_movement(before);
	units_.insert(std::move(moving));
	unit::clear_visibility_caches();
	units_.find(route.back())->second.set_standing(route.back());
	if(gui_ != nullptr) {
		gui_->invalidate(route.back());
		gui_->draw(true, false);
	}
}

void menu_handler::redo(int side_num)
{
	team* t = side(side_num);
	if(redo_stack_.empty() || t == nullptr) {
		return;
	}
	const command_disabler disable_commands;
	// Redone through the same checked operations as the first time: they
	// raise the same events and push the undo entry of what they did.
	const undo_entry action = redo_stack_.back();
	// Stays empty on success. recruit_at and recall_at return their reason, the move branch writes
	// its own, and the entry leaves redo_stack_ only if there is none.
	std::string refused;
	map_location at = action.recall_location;
	if(action.is_recruit()) {
		const std::set<std::string>& recruits = t->recruits();
		// A recruit is given to the engine as its position in this sorted set. The position is
		// looked up afresh by type, as the set may have changed since the first time.
		const auto found = recruits.find(action.unit_after.type_id());
		if(found == recruits.end()) {
			ERR_LOG(lg::log_domain_engine)
				<< "trying to redo a recruit for side " << side_num << ", which does not recruit type \""
				<< action.unit_after.type_id() << "\"\n";
			return;
		}
		previous_recruit_ = action.unit_after.type_id();
		refused = recruit_at(side_num, static_cast<int>(std::distance(recruits.begin(), found)), at);
	} else if(action.is_recall()) {
		refused = recall_at(side_num, action.recall_index, at);
	} else {
		// Events of menu items may have moved or killed units since the undo: check as undo does.
		const std::vector<map_location>& route = action.steps;
		if(route.empty() || units_.find(route.front()) == units_.end() || units_.count(route.back()) != 0) {
			ERR_LOG(lg::log_domain_engine) << "Illegal 'redo' found: the unit is no longer where its move began\n";
			return;
		}
		at = route.back();
		const std::size_t walked = ::move_unit(engine_display(), map_, units_, teams_, route, &recorder, &undo_stack_,
			nullptr, false, t->auto_shroud_updates());
		// Looked up only after the walk, since iterators from before it may be stale. A walk that
		// stops early still counts as redone; it just does not get the standing order back.
		const unit_map::iterator arrived = units_.find(at);
		if(walked == 0) {
			std::ostringstream why;
			why << "the unit at " << route.front() << " could not move again\n";
			refused = why.str();
		} else if(walked == route.size() && arrived != units_.end() && action.unit_after.get_goto().valid()) {
			// The redone route ends where the first walk stopped: the unit
			// keeps the standing order that walk left it, its undo entry too.
			arrived->second.set_goto(action.unit_after.get_goto());
			// The top entry is touched only if it has exactly this route, which marks it as the
			// one the walk has just pushed; the walk may also have left the stack without one.
			if(!undo_stack_.empty() && undo_stack_.back().steps == route) {
				undo_stack_.back().unit_after.set_goto(action.unit_after.get_goto());
			}
		}
	}
	if(!refused.empty()) {
		ERR_LOG(lg::log_domain_engine) << "redo refused: " << refused;
		// A refused move goes to the log only; a refused recruit or recall is also shown to the
		// player.
		if(gui_ != nullptr && (action.is_recruit() || action.is_recall())) {
			gui::dialog(*gui_, "", refused, gui::dialog::OK_ONLY).show();
		}
		// The entry stays on redo_stack_, so the player can try again once the obstacle is gone.
		return;
	}
	// Only this entry goes. With three actions undone, two can still be redone after this.
	redo_stack_.pop_back();
	if(gui_ != nullptr) {
		gui_->invalidate(at);
		gui_->invalidate_unit();
		gui_->invalidate_game_status();
		gui_->draw(true, false);
	}
}

// Recruiting and recalling.

std::string menu_handler::leader_name_suffix(int side_num) const
{
	// The name is worth showing only when several sides are recruiting from this machine: sides
	// with a human player, something to recruit and a leader on the map. With one such side the
	// suffix is empty.
	int local_recruiters = 0;
	for(std::size_t i = 0; i < teams_.size(); ++i) {
		const team& t = teams_[i];
		if(t.is_human() && !t.recruits().empty()
			&& find_side_leader(static_cast<int>(i) + 1, static_cast<const unit_map&>(units_)) != units_.end()) {
			++local_recruiters;
		}
	}
	const unit_map::const_iterator leader = find_side_leader(side_num, static_cast<const unit_map&>(units_));
	if(local_recruiters <= 1 || leader == units_.end()) {
		return std::string();
	}
	// A leader without a name of its own is shown by the name of its type.
	const std::string name =
		!leader->second.description().empty() ? leader->second.description() : leader->second.language_name().str();
	return name.empty() ? std::string() : " (" + name + ")";
}

std::vector<std::string> menu_handler::recruit_rows(int side_num) const
{
	std::vector<std::string> rows;
	const team* t = side(side_num);
	if(t == nullptr) {
		return rows;
	}
	for(const std::string& id : t->recruits()) {
		const auto found = data_.unit_types.find(id);
		if(found == data_.unit_types.end()) {
			ERR_LOG(lg::log_domain_engine) << "could not find unit '" << id << "'\n";
			// One unknown type empties the whole list. Skipping it would shift the rows against
			// the recruit set, and recruit() relies on every type being known once there are rows.
			return {};
		}
		const unit_type& type = found->second;
		const int cost = type.cost();
		// Tells the types the side can pay for from the others: at a cost of 14, a side with 20
		// gold gets "^" and one with 10 gets "#". The mark is put before both the name and the
		// price.
		const std::string mark = cost <= t->gold() ? "^" : "#";
		rows.push_back("&" + type.image() + "~RC(" + type.flag_rgb() + ">" + team::side_colour_id(side_num) + ")"
					   + column_separator + "*" + mark + type.type_name().str() + "\n" + mark + std::to_string(cost)
					   + " " + sngettext("unit^Gold", "Gold", cost));
	}
	return rows;
}

void menu_handler::recruit(bool browse, int side_num, const map_location& last_hex)
{
	const team* t = side(side_num);
	if(browse || t == nullptr) {
		return;
	}
	if(gui_ != nullptr) {
		gui_->draw(true, false);
	}
	const std::vector<std::string> rows = recruit_rows(side_num);
	// No rows although the side has recruits means that a type was unknown; that is in the log
	// already, so the player gets no notice.
	if(rows.empty()) {
		if(t->recruits().empty()) {
			notice(_("You have no units available to recruit."));
		}
		return;
	}
	if(gui_ == nullptr) {
		return;
	}
	// Filled in the order of the recruit set, as the rows were, so the number of the chosen row is
	// also the index of its type.
	std::vector<const unit_type*> types;
	for(const std::string& id : t->recruits()) {
		types.push_back(&data_.unit_types.find(id)->second);
	}
	gui::dialog d(*gui_, _("Recruit") + leader_name_suffix(side_num), _("Select unit:") + std::string("\n"),
		gui::dialog::OK_CANCEL);
	d.add_button(new help::help_button(*gui_, "recruit_and_recall"), gui::dialog::BUTTON_HELP);
	d.set_menu(rows);
	dialogs::unit_types_preview_pane preview(*gui_, &map_, types, side_num);
	d.add_pane(&preview);
	const int res = d.show();
	// Cancelling gives no valid row and ends the command here.
	if(res < 0 || static_cast<std::size_t>(res) >= types.size()) {
		return;
	}
	recruit_by_name(types[static_cast<std::size_t>(res)]->id(), side_num, last_hex);
}

void menu_handler::repeat_recruit(int side_num, const map_location& last_hex)
{
	if(!previous_recruit_.empty()) {
		recruit_by_name(previous_recruit_, side_num, last_hex);
	}
}

void menu_handler::recruit_by_name(const std::string& name, int side_num, const map_location& last_hex)
{
	team* t = side(side_num);
	if(t == nullptr) {
		return;
	}
	const std::set<std::string>& recruits = t->recruits();
	const auto found = recruits.find(name);
	if(found == recruits.end()) {
		return;
	}
	const auto type = data_.unit_types.find(name);
	assert(type != data_.unit_types.end() && "u_type != gameinfo_.unit_types.end()");
	if(type->second.cost() > t->gold()) {
		notice(_("You don't have enough gold to recruit that unit"));
		return;
	}
	// Remembered before the unit is placed, so after a refusal the player can point at another hex
	// and repeat the recruit.
	previous_recruit_ = name;
	const int index = static_cast<int>(std::distance(recruits.begin(), found));
	// recruit_at may change the location it is given. The hex the player pointed at is kept apart,
	// because it is asked about again after a refusal.
	map_location loc = last_hex;
	const std::string refused = recruit_at(side_num, index, loc);
	if(!refused.empty()) {
		// The engine's reason is for the log; the player gets the placement rule.
		INF_LOG(lg::log_domain_engine) << refused;
		// The placement rule is asked for from the player's own hex. If it has no objection there,
		// something else stopped the recruit and the engine's reason is shown after all.
		std::string why;
		map_location where = last_hex;
		why = find_recruit_location(map_, side_num, units_, where);
		notice(why.empty() ? refused : why);
		return;
	}
	// Cleared here and not in recruit_at, because redo() calls that too and still needs its own
	// entries.
	redo_stack_.clear();
}

std::string menu_handler::recruit_at(int side_num, int index, map_location& loc)
{
	// t is used without a check: callers must already have made sure that the side exists.
	team* t = side(side_num);
	const game_board board{map_, units_, teams_, status_, data_, gamestate_};
	bool handlers_ran = false;
	bool shroud_cleared = false;
	// Copied before the command runs, as placing the unit may already change the variables.
	config variables_before = gamestate_.get_variables();
	const std::string refused = recruit_command(engine_display(), board, side_num, index, loc, &recorder, true,
		&handlers_ran, t->auto_shroud_updates(), &shroud_cleared);
	if(!refused.empty()) {
		return refused;
	}
	t->set_action_bonus_count(t->action_bonus_count() + 1);
	const unit_map::iterator placed = units_.find(loc);
	// The unit may be gone if an event handler removed it, so a null type is expected here.
	const unit_type* made = placed != units_.end() ? placed->second.type() : nullptr;
	// Traits are left to chance only if the type gets some and has more than one to pick from. A
	// recruit with a random outcome must not be undoable, or it could be repeated until the result
	// pleased.
	const bool random_traits = made != nullptr && made->num_traits() > 0 && made->possible_traits().size() > 1;
	// What a handler did cannot be taken back: the recruit is final, as a move is.
	if(!shroud_cleared && !handlers_ran && made != nullptr && made->genders().size() <= 1 && !random_traits) {
		// An entry without steps, as nothing walked; the -2 stands where recall_at passes the
		// index in the recall list.
		undo_stack_.push_back(undo_entry({}, 0, 0, loc, -2, placed->second, 1));
		undo_stack_.back().variables_before = std::move(variables_before);
	} else {
		// This makes earlier actions final too: undoing them from under a recruit that stays would
		// not match what has happened since.
		clear_undo_stack(side_num);
	}
	if(gui_ != nullptr) {
		gui_->invalidate_game_status();
		gui_->invalidate_all();
	}
	return std::string();
}

std::string menu_handler::recall_at(int side_num, int index, map_location& loc)
{
	const game_board board{map_, units_, teams_, status_, data_, gamestate_};
	const team* t = side(side_num);
	bool handlers_ran = false;
	bool shroud_cleared = false;
	config variables_before = gamestate_.get_variables();
	const std::string refused = recall_command(engine_display(), board, side_num, index, loc, &recorder, &handlers_ran,
		t == nullptr || t->auto_shroud_updates(), &shroud_cleared);
	if(!refused.empty()) {
		return refused;
	}
	const unit_map::const_iterator placed = units_.find(loc);
	// A recalled unit already has its sex and traits, so nothing about it is random, and only
	// handlers, cleared shroud or a vanished unit make the recall final.
	if(shroud_cleared || handlers_ran || placed == units_.end()) {
		clear_undo_stack(side_num);
	} else {
		undo_stack_.push_back(undo_entry({}, 0, 0, loc, index, placed->second, 1));
		undo_stack_.back().variables_before = std::move(variables_before);
	}
	if(gui_ != nullptr) {
		gui_->invalidate_game_status();
		gui_->invalidate_all();
	}
	return std::string();
}

std::vector<std::string> menu_handler::recall_rows(int side_num, const std::vector<unit>& list)
{
	std::vector<std::string> rows;
	// The first cell holds only the heading mark, above the column of images. Type, name, level
	// and XP are therefore columns 1 to 4, the numbers that recall() gives to its sorter.
	rows.push_back(std::string(1, static_cast<char>(gui::menu::heading_row)) + column_separator + _("Type")
				   + column_separator + _("Name") + column_separator + _("Level") + column_separator + _("XP"));
	for(const unit& u : list) {
		// A unit that has nothing left to gain shows "-/30" where another shows "12/30".
		const bool grows = !u.advances_to().empty() || !u.available_advancements().empty();
		rows.push_back("&" + u.get_cfg()["image"].str() + "~RC(" + u.get_cfg()["flag_rgb"].str() + ">"
					   + team::side_colour_id(side_num) + ")" + column_separator + u.language_name().str()
					   + column_separator + (u.user_description().empty() ? std::string("-") : u.user_description())
					   + column_separator + std::to_string(u.level()) + column_separator
					   + (grows ? std::to_string(u.experience()) : std::string("-")) + "/"
					   + std::to_string(u.max_experience()));
	}
	return rows;
}

void menu_handler::recall(int side_num, const map_location& last_hex)
{
	team* t = side(side_num);
	if(t == nullptr) {
		return;
	}
	player_info* player = gamestate_.get_player(t->save_id());
	if(player == nullptr) {
		ERR_LOG(lg::log_domain_engine) << "cannot recall a unit for side " << side_num
									   << ", which has no recall list!\n";
		return;
	}
	std::vector<unit>& list = player->available_units;
	// Sorts the player's own list, not a copy. The rows, the dismiss button and the index given to
	// recall_at all count in this order, so the list must not be sorted again before they are
	// done.
	sort_units(list);
	if(gui_ != nullptr) {
		gui_->draw(true, false);
	}
	if(utils::parse_bool(level_["disallow_recall"].str(), false)) {
		notice(_("You are separated from your soldiers and may not recall them"));
		return;
	}
	if(list.empty()) {
		notice(
			_("There are no troops available to recall\n(You must have veteran survivors from a previous scenario)"));
		return;
	}
	if(gui_ == nullptr) {
		return;
	}
	// Holds 0, 1, 2 and so on, so the level column is sorted by the place that sort_units gave
	// each unit.
	std::vector<int> order(list.size());
	for(std::size_t i = 0; i < order.size(); ++i) {
		order[i] = static_cast<int>(i);
	}
	gui::menu::basic_sorter sorter;
	sorter.add_alphabetic_column(1).add_alphabetic_column(2).add_position_column(3, order).add_numeric_column(4);
	gui::dialog d(*gui_, _("Recall") + leader_name_suffix(side_num), _("Select unit:") + std::string("\n"),
		gui::dialog::OK_CANCEL);
	d.add_button(new help::help_button(*gui_, "recruit_and_recall"), gui::dialog::BUTTON_HELP);
	d.set_menu(recall_rows(side_num, list), &sorter);
	dialogs::units_list_preview_pane preview(*gui_, &map_, list);
	d.add_pane(&preview);
	// Works on the same list by reference, so units can disappear from it while the dialog is
	// open.
	delete_recall_unit dismiss(*gui_, list, side_num);
	d.add_button(gui::dialog::dialog_button_info(&dismiss, _("Dismiss Unit")));
	const int res = d.show();
	// Compared with the size as it is now, after any dismissals.
	if(res < 0 || static_cast<std::size_t>(res) >= list.size()) {
		return;
	}
	// Checked only after a unit was chosen, so a side short of gold can still look through its
	// list and dismiss units.
	if(t->gold() < game_config::recall_cost) {
		utils::string_map symbols;
		symbols["cost"] = std::to_string(game_config::recall_cost);
		const std::string msg = ngettext_interpolate("You must have at least 1 gold piece to recall a unit",
			"You must have at least $cost gold pieces to recall a unit", game_config::recall_cost, symbols);
		gui::dialog(*gui_, "", msg).show();
		return;
	}
	INF_LOG(lg::log_domain_engine) << "recall index: " << res << "\n";
	map_location loc = last_hex;
	const std::string refused = recall_at(side_num, res, loc);
	if(!refused.empty()) {
		map_location where = last_hex;
		const std::string why = find_recruit_location(map_, side_num, units_, where);
		gui::dialog(*gui_, "", why.empty() ? refused : why, gui::dialog::OK_ONLY).show();
		return;
	}
	redo_stack_.clear();
}

delete_recall_unit::delete_recall_unit(game_display& disp, std::vector<unit>& units, int side_num)
	: disp_(disp), units_(units), side_num_(side_num)
{
}

std::string delete_recall_unit::question(const unit& u)
{
	std::string text;
	// An empty question means that the unit is dismissed without asking. At level 1 with 40
	// experience needed, 21 brings up the question and 20 does not; above level 1 it comes up at
	// any experience.
	const int needed = u.max_experience();
	if(u.level() > 1) {
		text = _("My lord, this unit is an experienced one, having advanced levels! ");
	} else if(u.experience() > needed / 2) {
		text = _("My lord, this unit is close to advancing a level! ");
	} else {
		return std::string();
	}
	return text
		   + (u.gender() == unit_race::MALE ? _("Do you really want to dismiss him?")
											: _("Do you really want to dismiss her?"));
}

int delete_recall_unit::button_pressed(int menu_selection)
{
	// -2 is returned whenever the list stays as it is, -4 once a unit was removed.
	if(menu_selection < 0 || static_cast<std::size_t>(menu_selection) >= units_.size()) {
		return -2;
	}
	const std::string text = question(units_[static_cast<std::size_t>(menu_selection)]);
	if(!text.empty() && gui::dialog(disp_, "", text, gui::dialog::YES_NO).show() != 0) {
		return -2;
	}
	// The index that is recorded counts in the list as it stood before this removal.
	units_.erase(units_.begin() + menu_selection);
	recorder.add_disband(menu_selection);
	return -4;
}

// End of turn, saving and loading.

bool menu_handler::end_turn(int side_num)
{
	// True means that the turn may end. With no units of the side, all the flags stay false and
	// nothing is asked.
	bool some_can_move = false;
	bool some_unmoved_can_move = false;
	bool some_moved = false;
	std::size_t count = 0;
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		if(it->second.side() != side_num) {
			continue;
		}
		++count;
		// Having moved is read off the moves: a unit with 3 of 5 left counts as moved, even if it
		// can still go on.
		const bool moved = moves_left(it->second) != it->second.total_movement();
		const bool can_move = unit_can_move(it->first, units_, map_, teams_);
		some_can_move = some_can_move || can_move;
		some_unmoved_can_move = some_unmoved_can_move || (can_move && !moved);
		some_moved = some_moved || moved;
	}
	if(preferences::confirm_no_moves() && count > 0 && !some_moved) {
		if(!ask(_("You have not started your turn yet. Do you really want to end your turn?"))) {
			return false;
		}
	}
	const std::string movement_left = _("Some units have movement left. Do you really want to end your turn?");
	// Covers any unit that can still move, the next check only those that have not moved at all.
	// Whoever the second would catch is caught by the first, so at most one of the two questions
	// comes up.
	if(preferences::yellow_confirm() && some_can_move) {
		return ask(movement_left);
	}
	if(preferences::green_confirm() && some_unmoved_can_move) {
		return ask(movement_left);
	}
	return true;
}

std::string menu_handler::proposed_save_name(bool replay) const
{
	const std::string label = font::make_text_ellipsis(gamestate_.label, 14, 200);
	std::string name =
		replay ? label + " " + _("replay") : label + " " + _("Turn") + " " + std::to_string(status_.turn());
	// Characters that a save name may not have can come in with the game's label, so they are
	// taken out of the finished name.
	name.erase(std::remove_if(name.begin(), name.end(), dialogs::is_bad_save_name_char), name.end());
	return name;
}

void menu_handler::save_game(const std::string& message, int dialog_type, bool has_exit_button, bool replay)
{
	std::string label = proposed_save_name(replay);
	// Without a dialog the message is the name to save under; with one it is the text shown, and
	// the proposed name is what the player can edit.
	if(dialog_type == gui::dialog::NULL_DIALOG && !message.empty()) {
		label = message;
		label.erase(std::remove_if(label.begin(), label.end(), dialogs::is_bad_save_name_char), label.end());
	}
	// A front end that answers the dialog instead of the screen gets no notices either.
	const bool on_screen = gui_ != nullptr && !dialogs::save_name_hook();
	if(dialog_type != gui::dialog::NULL_DIALOG) {
		if(gui_ == nullptr) {
			return;
		}
		const int res = dialogs::get_save_name(*gui_, message, _("Name: "), &label,
			static_cast<gui::dialog::dialog_type>(dialog_type), "", has_exit_button, true);
		// Result 2 leaves the scenario at once, with nothing saved. Any result but 0 after that
		// goes back to the game.
		if(res == 2) {
			throw end_level_exception(level_result::quit);
		}
		if(res != 0) {
			return;
		}
	}
	// The replay needs the position it starts from; when the game state holds none, the level
	// itself serves.
	const config* start = gamestate_.starting_pos.empty() ? &level_ : &gamestate_.starting_pos;
	try {
		config snapshot;
		// A replay is saved with an empty snapshot, since it is played from the starting position.
		if(!replay) {
			write_game_snapshot(snapshot);
		}
		recorder.save_game(label, snapshot, *start, true);
		if(dialog_type != gui::dialog::NULL_DIALOG && on_screen) {
			// A notice that goes by itself: the player's next click or key is for the game.
			gui_->announce(_("The game has been saved"), font::colour_text);
		}
	} catch(const game::save_game_failed& e) {
		ERR_LOG(lg::log_domain_engine) << "could not save the game: " << e.message << "\n";
		// A save without a dialog reports its failure even if a front end has its hook in place,
		// as no dialog was there for it to answer.
		if(on_screen || dialog_type == gui::dialog::NULL_DIALOG) {
			notice(_("The game could not be saved"), _("Error"));
		}
	}
}

std::string menu_handler::autosave_label(const std::string& label) const
{
	// The label chosen for this game's autosaves, or the label itself if none was chosen for it
	// yet.
	return autosave_label_ && autosave_label_->first == label ? autosave_label_->second : label;
}

void menu_handler::autosave(const std::string& label, unsigned turn, const config& starting_pos) const
{
	if(game_config::disable_autosave) {
		return;
	}
	const unsigned start = events::get_ticks();
	std::string name = autosave_name(label, turn);
	try {
		// A network game's label comes from its host: the game takes a free one at its first autosave and
		// keeps it, so that its autosaves stay together; only a file this run did not write moves it on.
		if(gamestate_.campaign_type == "multiplayer") {
			// written_this_run is asked with the suffix of the file, while save_game_exists takes
			// the bare name.
			const std::string gz = preferences::compress_saves() ? ".gz" : "";
			name = autosave_name(autosave_label(label), turn);
			// A label is chosen when there is none yet, when the game's label has changed, or when
			// the name is taken by a file from another run. A file of this run is simply written
			// over, as when the same turn is saved twice.
			if(!autosave_label_ || autosave_label_->first != label
				|| (save_game_exists(name) && !written_this_run(name + gz))) {
				autosave_label_.emplace(label, own_autosave_label(label));
				name = autosave_name(autosave_label_->second, turn);
			}
		}
		config snapshot;
		write_game_snapshot(snapshot);
		recorder.save_game(name, snapshot, starting_pos, true);
		// Noted only once the file was written, and with the suffix it has, so that the next
		// autosave recognises it as its own.
		note_autosave(label, preferences::compress_saves() ? name + ".gz" : name);
	} catch(const game::save_game_failed& e) {
		ERR_LOG(lg::log_domain_engine) << "could not write the autosave '" << name << "': " << e.message << "\n";
		notice(_("Could not auto save the game. Please save the game manually."));
		// Leaving here skips the pruning, so no older autosave is deleted when the new one could
		// not be written.
		return;
	}
	INF_LOG(lg::log_domain_engine) << "Milliseconds to save " << name << ": " << lg::since(start) << "\n";
	const int keep = preferences::autosavemax();
	if(keep == unlimited_autosaves) {
		return;
	}
	// Every game's autosaves count, newest first; the player's own saves are never pruned.
	int kept = 0;
	for(const save_info& s : get_saves_list()) {
		if(!is_autosave_name(s.name)) {
			continue;
		}
		// With a limit of 3 and 5 autosaves, the first 3 in the list stay and the other 2 are
		// deleted. A limit of 0, or one below it, deletes them all, the one just written included.
		if(kept < std::max(0, keep)) {
			++kept;
			continue;
		}
		INF_LOG(lg::log_domain_engine) << "Deleting savegame '" << s.name << "'\n";
		delete_game(s.name);
	}
}

void menu_handler::save_map()
{
	if(gui_ == nullptr) {
		return;
	}
	std::string path = get_dir(get_dir(get_user_data_dir() + "/editor") + "/maps") + "/";
	for(;;) {
		// The chosen file comes back in path, so after a no to overwriting, the dialog opens again
		// from that choice. Leaving the dialog is the only way out without saving.
		if(dialogs::show_file_chooser_dialog(*gui_, path, _("Save the Map As")) != 0) {
			return;
		}
		if(!file_exists(path) || ask(_("The map already exists. Do you want to overwrite it?"))) {
			break;
		}
	}
	try {
		// write_file replaces the file only once the new map is whole.
		write_file(path, map_.write());
		notice(_("Map saved."));
	} catch(const io_exception& e) {
		utils::string_map symbols;
		symbols["msg"] = e.what();
		notice(gettext_interpolate(N_("Could not save the map: $msg"), symbols));
	}
}

} // namespace events
