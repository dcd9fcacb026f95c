#include "shell/game_controller.hpp"

#include "display/game_display.hpp"
#include "map/map.hpp"
#include "preferences/dialogs/preferences_dialog.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <memory>
#include <vector>

// The title display (apart from game_controller.cpp, whose random map
// generator declares a map_labels of its own).

namespace {

/** @a screen as a map display; null for another kind of screen (the tests' recording one). */
display* as_map_display(map_screen& screen)
{
	return dynamic_cast<display*>(&screen);
}

} // namespace

map_screen& game_controller::disp()
{
	if(disp_ != nullptr) {
		return *disp_;
	}
	if(video_.get_surface().null()) {
		throw CVideo::error();
	}
	// Made once per process and kept: the display refers to them to its end.
	static unit_map dummy_umap;
	static config dummy_cfg;
	static const gamemap dummy_map(dummy_cfg, "");
	static const gamestatus dummy_status(dummy_cfg, 0);
	static const std::vector<team> dummy_teams;
	disp_ = std::make_unique<game_display>(dummy_umap, video_, dummy_map, dummy_status, dummy_teams, dummy_cfg,
		dummy_cfg, dummy_cfg);
	if(!prefs_manager_.problem().empty()) {
		show_error_box(*disp_, prefs_manager_.problem());
	}
	return *disp_;
}

void game_controller::show_preferences()
{
	display* d = as_map_display(disp());
	if(d == nullptr) {
		return; // a screen without a map display has no window to show
	}
	// The display-aware setters reach the title display for the call.
	const preferences::display_manager manager(d);
	preferences::show_preferences_dialog(*d, game_config_);
	d->redraw_everything();
}
