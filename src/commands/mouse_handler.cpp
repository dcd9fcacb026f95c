#include "commands/mouse_handler.hpp"

#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/key.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"

namespace events {

mouse_handler* mouse_handler::singleton_ = nullptr;

mouse_handler::mouse_handler(game_display* gui, std::vector<team>& teams, unit_map& units, gamemap& map,
	gamestatus& status, const game_data& data, undo_stack& undo, undo_stack& redo)
	: gui_(gui)
	, teams_(teams)
	, units_(units)
	, map_(map)
	, status_(status)
	, data_(data)
	, undo_stack_(undo)
	, redo_stack_(redo)
	, previous_(singleton_)
{
	singleton_ = this;
}

mouse_handler::~mouse_handler()
{
	singleton_ = previous_;
}

const team& mouse_handler::viewing_team() const
{
	const std::size_t viewing = gui_ != nullptr ? gui_->viewing_team() : 0;
	return teams_[viewing < teams_.size() ? viewing : 0];
}

unit_map::iterator mouse_handler::selected_unit()
{
	return units_.find(selected_hex_);
}

void mouse_handler::set_current_paths(const paths& new_paths)
{
	current_paths_ = new_paths;
}

void mouse_handler::deselect_hex()
{
	selected_hex_ = map_location::null_location;
	current_paths_ = paths();
	if(gui_ != nullptr) {
		gui_->select_hex(map_location::null_location);
		gui_->unhighlight_reach();
		gui_->set_route(nullptr);
	}
}

void mouse_handler::select_hex(const map_location& hex, bool browse)
{
	const auto u = units_.find(hex);
	if(u == units_.end() || teams_.empty()) {
		deselect_hex();
		return;
	}
	selected_hex_ = hex;
	const bool teleport = u->second.has_active_ability("teleport", hex);
	current_paths_ = paths(map_, units_, hex, teams_, false, teleport, viewing_team(), path_turns_);
	if(gui_ != nullptr) {
		gui_->select_hex(hex);
		gui_->highlight_reach(current_paths_);
		gui_->display_unit_hex(hex);
	}
	(void)browse;
}

void mouse_handler::cycle_units(bool browse, bool reverse)
{
	if(units_.empty()) {
		return;
	}
	// Units of the side that can still move, in hex order, starting after the selected one.
	std::vector<map_location> candidates;
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		if(it->second.side() == team_num_ && it->second.movement_left() > 0) {
			candidates.push_back(it->first);
		}
	}
	if(candidates.empty()) {
		return;
	}
	std::size_t next = reverse ? candidates.size() - 1 : 0;
	for(std::size_t i = 0; i < candidates.size(); ++i) {
		if(candidates[i] == selected_hex_) {
			next = reverse ? (i + candidates.size() - 1) % candidates.size() : (i + 1) % candidates.size();
			break;
		}
	}
	select_hex(candidates[next], browse);
	if(gui_ != nullptr) {
		gui_->scroll_to_tile(candidates[next], display::SCROLL_WARP);
	}
}

void mouse_handler::mouse_update(bool browse)
{
	int x = 0;
	int y = 0;
	input::mouse_state(&x, &y);
	SDL_MouseMotionEvent motion{};
	motion.type = SDL_MOUSEMOTION;
	motion.x = static_cast<Uint16>(x);
	motion.y = static_cast<Uint16>(y);
	mouse_motion_event(motion, browse);
}

void mouse_handler::mouse_motion_event(const SDL_MouseMotionEvent& event, bool browse)
{
	(void)browse;
	if(gui_ == nullptr) {
		return;
	}
	const map_location hex = gui_->hex_clicked_on(event.x, event.y);
	if(hex != last_hex_) {
		last_hex_ = hex;
		gui_->highlight_hex(hex);
	}
}

void mouse_handler::mouse_press(const SDL_MouseButtonEvent& event, bool browse)
{
	if(gui_ == nullptr || event.type != SDL_MOUSEBUTTONDOWN) {
		return;
	}
	const map_location hex = gui_->hex_clicked_on(event.x, event.y);
	if(event.button == SDL_BUTTON_LEFT) {
		select_hex(hex, browse);
	} else if(event.button == SDL_BUTTON_RIGHT) {
		if(selected_hex_.valid()) {
			deselect_hex();
		} else {
			show_menu_ = true;
		}
	}
}

} // namespace events
