#include "commands/menu_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "commands/dialogs.hpp"
#include "commands/mouse_handler.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/commands.hpp"
#include "rules/game_board.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/gamestatus.hpp"
#include "sides/savegame.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cstdlib>

namespace events {

namespace {

/** A command that is not built yet: the log says it was asked. */
void not_built(const char* command)
{
	INF_LOG(lg::log_domain_engine) << "the command '" << command << "' is not available yet\n";
}

} // namespace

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

config menu_handler::write_snapshot() const
{
	config start;
	write_game_config(gamestate_, start, snapshot_only);
	start["map_data"] = map_.write();
	start["turns"] = std::to_string(status_.number_of_turns());
	status_.write(start);
	for(const team& t : teams_) {
		t.write(start.add_child("side"));
	}
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		config& u = start.add_child("unit");
		it->second.write(u);
		it->first.write(u);
	}
	start.add_child("variables", gamestate_.get_variables());
	// The events write the display's items too.
	game_events::write_events(start);
	return start;
}

void menu_handler::autosave(const std::string& label, unsigned turn, const config& starting_pos) const
{
	const std::string name = autosave_name(label, turn);
	try {
		recorder.save_game(name, write_snapshot(), starting_pos, true);
	} catch(const game::save_game_failed& e) {
		ERR_LOG(lg::log_domain_engine) << "could not write the autosave '" << name << "': " << e.message << "\n";
		return;
	}
	// The oldest autosaves of this game beyond the maximum go.
	struct autosave_file
	{
		std::string name;
		int time;
		int turn;
	};
	std::vector<autosave_file> autosaves;
	for(const save_info& s : get_saves_list()) {
		// Saves of one second are told apart by their turn.
		int saved_turn = 0;
		if(!is_autosave_name(label, s.name, &saved_turn)) {
			continue;
		}
		autosaves.push_back({s.name, s.modification_time, saved_turn});
	}
	std::sort(autosaves.begin(), autosaves.end(), [](const autosave_file& a, const autosave_file& b) {
		return a.time != b.time ? a.time > b.time : a.turn > b.turn;
	});
	for(std::size_t i = static_cast<std::size_t>(std::max(0, preferences::autosavemax())); i < autosaves.size(); ++i) {
		delete_game(autosaves[i].name);
	}
}

void menu_handler::save_game(const std::string& message, int dialog_type, bool has_exit_button, bool replay)
{
	(void)message;
	(void)dialog_type;
	(void)has_exit_button;
	const config* start = gamestate_.starting_pos.empty() ? &level_ : &gamestate_.starting_pos;
	try {
		recorder.save_game(gamestate_.label, replay ? config() : write_snapshot(), *start, true);
	} catch(const game::save_game_failed& e) {
		ERR_LOG(lg::log_domain_engine) << "could not save the game: " << e.message << "\n";
	}
}

void menu_handler::clear_undo_stack(int side_num)
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size()) {
		return;
	}
	apply_shroud_changes(undo_stack_, gui_ != nullptr ? &gui_->engine_interface() : nullptr, map_, units_, teams_,
		side_num - 1);
	undo_stack_.clear();
}

bool menu_handler::end_turn(int side_num)
{
	(void)side_num;
	return true;
}

map_location menu_handler::move_unit_to_loc(const unit_map::const_iterator& ui, const map_location& target,
	bool continue_move, int side_num, mouse_handler& mousehandler)
{
	(void)continue_move;
	if(ui == units_.end()) {
		return map_location::null_location;
	}
	const map_location src = ui->first;
	const game_board board{map_, units_, teams_, status_, data_, gamestate_};
	display_interface* disp = gui_ != nullptr ? &gui_->engine_interface() : nullptr;
	const std::string refused = move_command(disp, board, side_num, src, target, &recorder, true);
	if(!refused.empty()) {
		INF_LOG(lg::log_domain_engine) << "move refused: " << refused << "\n";
		return src;
	}
	mousehandler.deselect_hex();
	return target;
}

unit_map::const_iterator menu_handler::current_unit(const mouse_handler& mousehandler) const
{
	const unit_map& units = units_;
	const unit_map::const_iterator hovered = units.find(mousehandler.get_last_hex());
	return hovered != units.end() ? hovered : units.find(mousehandler.get_selected_hex());
}

unit_map::iterator menu_handler::current_unit(mouse_handler& mousehandler)
{
	const unit_map::const_iterator found =
		static_cast<const menu_handler&>(*this).current_unit(static_cast<const mouse_handler&>(mousehandler));
	return found == static_cast<const unit_map&>(units_).end() ? units_.end() : units_.find(found->first);
}

void menu_handler::goto_leader(int side_num)
{
	const auto leader = find_side_leader(side_num, units_);
	if(leader != units_.end() && gui_ != nullptr) {
		gui_->scroll_to_tile(leader->first, display::SCROLL_WARP);
	}
}

void menu_handler::toggle_grid()
{
	preferences::set_grid(!preferences::grid());
}

void menu_handler::objectives(int side_num)
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size() || gui_ == nullptr) {
		return;
	}
	team& t = teams_[static_cast<std::size_t>(side_num - 1)];
	dialogs::show_objectives(*gui_, level_, t.objectives().str());
	t.reset_objectives_changed();
}

void menu_handler::search()
{
	textbox_.show(gui::TEXTBOX_SEARCH, _("Search:"));
}

void menu_handler::undo(int)
{
	not_built("undo");
}
void menu_handler::redo(int)
{
	not_built("redo");
}
void menu_handler::unit_description(mouse_handler&)
{
	not_built("describeunit");
}
void menu_handler::save_map()
{
	not_built("savemap");
}
void menu_handler::load_game()
{
	not_built("load");
}
void menu_handler::status_table(int)
{
	not_built("statustable");
}
void menu_handler::preferences()
{
	not_built("preferences");
}
void menu_handler::unit_list()
{
	not_built("unitlist");
}
void menu_handler::show_statistics(int)
{
	not_built("statistics");
}
void menu_handler::show_enemy_moves(bool, int)
{
	not_built("showenemymoves");
}
void menu_handler::show_help()
{
	not_built("help");
}
void menu_handler::show_chat_log()
{
	not_built("chatlog");
}
void menu_handler::speak_from_textbox()
{
	not_built("speak");
}
void menu_handler::do_command(const std::string&, int, mouse_handler&)
{
	not_built("command");
}
void menu_handler::do_search(const std::string& new_search)
{
	last_search_ = new_search;
	not_built("search");
}

// The side-turn commands.

void menu_handler::unit_hold_position(mouse_handler& mousehandler, int side_num)
{
	const unit_map::iterator u = units_.find(mousehandler.get_selected_hex());
	if(u == units_.end() || u->second.side() != side_num || u->second.movement_left() != u->second.total_movement()) {
		return;
	}
	u->second.set_hold_position(!u->second.hold_position());
	u->second.set_user_end_turn(u->second.hold_position());
	if(gui_ != nullptr) {
		gui_->invalidate(u->first);
	}
}

void menu_handler::end_unit_turn(mouse_handler& mousehandler, int side_num)
{
	const unit_map::iterator u = units_.find(mousehandler.get_selected_hex());
	if(u == units_.end() || u->second.side() != side_num) {
		return;
	}
	u->second.set_user_end_turn(!u->second.user_end_turn());
	if(u->second.hold_position() && !u->second.user_end_turn()) {
		u->second.set_hold_position(false);
	}
	if(gui_ != nullptr) {
		gui_->invalidate(u->first);
	}
}

void menu_handler::toggle_shroud_updates(int side_num)
{
	if(side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size()) {
		return;
	}
	team& side = teams_[static_cast<std::size_t>(side_num - 1)];
	const bool delayed = !side.auto_shroud_updates();
	if(delayed) {
		update_shroud_now(side_num);
	}
	side.set_auto_shroud_updates(delayed);
}

void menu_handler::update_shroud_now(int side_num)
{
	clear_undo_stack(side_num);
}

void menu_handler::continue_move(mouse_handler& mousehandler, int side_num)
{
	unit_map::iterator u = current_unit(mousehandler);
	if(u == units_.end() || !map_.on_board(u->second.get_interrupted_move())) {
		u = units_.find(mousehandler.get_selected_hex());
		if(u == units_.end() || !map_.on_board(u->second.get_interrupted_move())) {
			return;
		}
	}
	if(u->second.side() != side_num) {
		return;
	}
	const map_location target = u->second.get_interrupted_move();
	move_unit_to_loc(u, target, true, side_num, mousehandler);
}

void menu_handler::clear_messages()
{
	if(gui_ != nullptr) {
		gui_->prune_chat_messages(true);
	}
}

void menu_handler::rename_unit(mouse_handler&)
{
	not_built("renameunit");
}
void menu_handler::recall(int, const map_location&)
{
	not_built("recall");
}
void menu_handler::recruit(bool, int, const map_location&)
{
	not_built("recruit");
}
void menu_handler::repeat_recruit(int, const map_location&)
{
	not_built("repeatrecruit");
}
void menu_handler::create_unit(mouse_handler&)
{
	not_built("createunit");
}
void menu_handler::change_unit_side(mouse_handler&)
{
	not_built("changeside");
}
void menu_handler::label_terrain(mouse_handler&, bool)
{
	not_built("labelterrain");
}
void menu_handler::user_command()
{
	not_built("command");
}

} // namespace events
