// The menu handler's commands on the map: the search, labels, renames, the
// debug unit and the enemies' reach.

#include "commands/menu_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "commands/mouse_handler.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/game_display.hpp"
#include "display/map_label.hpp"
#include "map/map.hpp"
#include "map/pathfind.hpp"
#include "replay/replay.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "sides/viewpoint.hpp"
#include "units/game_data.hpp"
#include "units/race.hpp"
#include "units/unit.hpp"
#include "widgets/dialog.hpp"
#include "widgets/menu.hpp"

#include <algorithm>
#include <memory>

namespace events {

namespace {

/** Whether @a text holds @a part, letters compared without case. */
bool contains_insensitive(const std::string& text, const std::string& part)
{
	// An empty part is found at the start of a non-empty text; do_search returns before it could
	// pass one.
	return std::search(text.begin(), text.end(), part.begin(), part.end(), chars_equal_insensitive) != text.end();
}

/** The first number of @a text, 0 when it is none. */
int coordinate(const std::string& text)
{
	// Text that is no number gives 0, which do_search turns into -1 and so rejects as a column or
	// row.
	return lexical_cast_default<int>(text, 0);
}

} // namespace

// The prompt shows the last text in brackets while its hit still stands, because do_search takes
// an empty string to mean that text again.
void menu_handler::search()
{
	if(gui_ == nullptr) {
		return;
	}
	std::string prompt = _("Search");
	if(search_hit_.valid()) {
		prompt += " [" + search_text_ + "]";
	}
	prompt += ":";
	textbox_.show(gui::TEXTBOX_SEARCH, prompt, "", false, *gui_);
}

// Walks the board row by row from the hex after the last hit, wrapping at the last hex, until a
// label or a unit's description holds the text. An empty string keeps the previous text, so asking
// again moves on to the next match.
void menu_handler::do_search(const std::string& new_search)
{
	if(!new_search.empty() && new_search != search_text_) {
		search_text_ = new_search;
	}
	if(search_text_.empty() || map_.width() <= 0 || map_.height() <= 0) {
		return;
	}
	map_location loc = search_hit_;
	bool found = false;
	// Two numbers split by a comma name a hex counted from 1: "12,7" goes to x 11 and y 6 if the
	// map has that hex. Otherwise, as with "0,5", where x becomes -1, the whole string is looked
	// for as text.
	const std::vector<std::string> parts = utils::split(search_text_, ',');
	if(parts.size() == 2) {
		const int x = coordinate(parts[0]) - 1;
		const int y = coordinate(parts[1]) - 1;
		if(x >= 0 && x < map_.width() && y >= 0 && y < map_.height()) {
			loc = map_location(x, y);
			found = true;
		}
	}
	if(!loc.valid() || !map_.on_board(loc)) {
		// Without a usable last hit the walk starts from the last hex, so that its first step
		// wraps round to 0,0.
		loc = map_location(map_.width() - 1, map_.height() - 1);
	}
	const viewpoint* view = gui_ != nullptr ? gui_->get_viewpoint() : nullptr;
	const std::size_t viewing = viewing_index();
	const map_location start = loc;
	while(!found) {
		// y moves on when x has wrapped: on a map 3 wide, 2,0 is followed by 0,1.
		loc.x = (loc.x + 1) % map_.width();
		if(loc.x == 0) {
			loc.y = (loc.y + 1) % map_.height();
		}
		// Labels under the viewer's shroud, and below that units under its fog, are passed over,
		// so that a search does not tell what the map hides. Without a viewpoint neither check
		// applies.
		if(gui_ != nullptr && (view == nullptr || !view->shrouded(loc))) {
			const terrain_label* label = gui_->labels().get_label(loc);
			found = label != nullptr && contains_insensitive(label->text(), search_text_);
		}
		if(view == nullptr || !view->fogged(loc)) {
			const unit_map::const_iterator u = static_cast<const unit_map&>(units_).find(loc);
			if(u != static_cast<const unit_map&>(units_).end()
				&& contains_insensitive(u->second.user_description(), search_text_)) {
				const bool enemy = viewing < teams_.size() && teams_[viewing].is_enemy(u->second.side());
				// An enemy that is invisible here is passed over as well, while a hidden unit that
				// is no enemy of the viewer still counts.
				if(!enemy || !u->second.invisible_at(loc, units_, teams_, true)) {
					found = true;
				}
			}
		}
		// The comparison comes after the hex was tested, so the last hit is tried last: a lone
		// match is found again, and a search without a match ends after one round.
		if(loc == start) {
			break;
		}
	}
	if(found) {
		search_hit_ = loc;
		if(gui_ != nullptr) {
			gui_->scroll_to_tile(loc, display::SCROLL_IF_OFFSCREEN, false);
			gui_->highlight_hex(loc);
		}
		return;
	}
	// Dropping the hit sends the next text search back to 0,0 and takes the bracketed text out of
	// the prompt.
	search_hit_ = map_location();
	if(gui_ != nullptr) {
		utils::string_map symbols;
		symbols["search"] = search_text_;
		const std::string msg =
			gettext_interpolate(N_("Couldn't find label or unit containing the string '$search'."), symbols);
		gui::message_dialog(*gui_, "", msg).show();
	}
}

void menu_handler::label_terrain(mouse_handler& mousehandler, bool team_only)
{
	const map_location loc = mousehandler.get_last_hex();
	if(gui_ == nullptr || !map_.on_board(loc)) {
		return;
	}
	gui::dialog d(*gui_, _("Place Label"), "", gui::dialog::OK_CANCEL);
	const terrain_label* old = gui_->labels().get_label(loc);
	if(old != nullptr) {
		d.set_textbox(_("Label: "), old->text(), static_cast<int>(map_labels::get_max_chars()), 350);
		// An existing label decides how the box starts out, whatever the caller passed.
		team_only = !old->team_name().empty();
	} else {
		d.set_textbox(_("Label: "), "", static_cast<int>(map_labels::get_max_chars()), 350);
	}
	d.add_option(_("Team only"), team_only);
	if(d.show() != 0) {
		return;
	}
	std::string team_name;
	SDL_Color colour = terrain_label::default_colour;
	if(d.option_checked()) {
		team_name = gui_->labels().team_name();
	} else {
		// A label for everyone takes the middle colour of the viewing side, whose number is its
		// index plus 1; a team label keeps the default. The packed value is split into bytes:
		// 0x10A0FF gives 16, 160 and 255.
		const rgb_color mid = team::side_colour_range(static_cast<int>(viewing_index()) + 1).mid();
		colour = SDL_Color{static_cast<Uint8>((mid >> 16) & 0xFF), static_cast<Uint8>((mid >> 8) & 0xFF),
			static_cast<Uint8>(mid & 0xFF), 0};
	}
	// When set_label gives back no label, nothing is recorded.
	if(const terrain_label* res = gui_->labels().set_label(loc, d.textbox_text(), team_name, colour)) {
		recorder.add_label(res);
	}
}

void menu_handler::clear_labels()
{
	if(gui_ == nullptr || teams_.empty() || is_observer()) {
		return;
	}
	// The name is read once and given to both the labels and the recorder, so that the clearing
	// recorded is the one done here.
	const std::string team_name = gui_->labels().team_name();
	gui_->labels().clear(team_name);
	recorder.add_clear_labels(team_name);
}

void menu_handler::rename_unit(mouse_handler& mousehandler)
{
	const unit_map::iterator un = current_unit(mousehandler);
	if(un == units_.end() || gui_ == nullptr) {
		return;
	}
	if(un->second.side() != static_cast<int>(viewing_index()) + 1 || un->second.unrenamable()) {
		return;
	}
	// The dialog edits this copy, so the unit keeps its name when the player cancels.
	std::string name = un->second.user_description();
	const int res = gui::show_dialog(*gui_, surface(), _("Rename Unit"), "", gui::dialog::OK_CANCEL, nullptr, nullptr,
		"", &name, 256);
	if(res != 0) {
		return;
	}
	recorder.add_rename(name, un->first);
	if(!un->second.unrenamable()) {
		un->second.set_user_description(name);
	}
	gui_->invalidate_unit();
}

void menu_handler::create_unit(mouse_handler& mousehandler)
{
	if(gui_ == nullptr) {
		return;
	}
	std::vector<std::string> options;
	// The heading has no entry in types, and the dialog's choice is used directly as an index into
	// types. Each row below must therefore be pushed together with its type.
	options.push_back(std::string(1, '\x02') + _("Race") + "=" + _("Type"));
	std::vector<const unit_type*> types;
	for(const auto& t : data_.unit_types) {
		const auto race = data_.races.find(t.second.race());
		// A type whose race is not in the data still gets a row, with an empty race cell.
		const std::string race_name = race != data_.races.end() ? race->second.plural_name().str() : std::string();
		options.push_back(race_name + "=" + t.second.type_name().str());
		types.push_back(&t.second);
	}
	gui::menu::basic_sorter sorter;
	sorter.add_alphabetic_column(0).add_alphabetic_column(1);
	dialogs::unit_types_preview_pane pane(*gui_, &map_, types, 1, dialogs::unit_preview_pane::SHOW_ALL, true);
	gui::dialog d(*gui_, _("Create Unit (Debug!)"), "", gui::dialog::OK_CANCEL);
	d.set_menu(options, &sorter);
	d.add_pane(&pane);
	// The sort done last leads, so the rows stand by race.
	d.get_menu().sort_by(1);
	d.get_menu().sort_by(0);
	d.get_menu().reset_selection();
	pane.set_selection(d.get_menu().selection());
	const int choice = d.show();
	// Cancelling, or a result outside types, leaves the map untouched.
	if(choice < 0 || static_cast<std::size_t>(choice) >= types.size()) {
		return;
	}
	const map_location loc = mousehandler.get_last_hex();
	// A unit already on the hex gives way to the new one, which belongs to side 1.
	units_.erase(loc);
	unit chosen(&data_, &units_, &map_, &status_, &teams_, types[static_cast<std::size_t>(choice)], 1, false, false);
	chosen.new_turn();
	units_.insert(std::make_unique<unit_pair>(loc, chosen));
	gui_->invalidate(loc);
	gui_->invalidate_unit();
}

// Shows together the reach of the enemies of side_num that may be known about: units that are
// fogged, stoned or invisible are left out.
void menu_handler::show_enemy_moves(bool ignore_units, int side_num)
{
	if(gui_ == nullptr || side_num < 1 || static_cast<std::size_t>(side_num) > teams_.size()) {
		return;
	}
	// The old reach is cleared once, ahead of the loop, because each unit in it adds its own.
	gui_->unhighlight_reach();
	const team& viewer = teams_[static_cast<std::size_t>(side_num - 1)];
	for(auto u = units_.begin(); u != units_.end(); ++u) {
		unit& un = u->second;
		if(!viewer.is_enemy(un.side()) || (gui_->has_viewpoint() && gui_->fogged(u->first)) || un.is_stoned()
			|| un.invisible_at(u->first, units_, teams_)) {
			continue;
		}
		// The reach is measured with full movement, so what the unit has left is kept here and put
		// back once the paths are built.
		const int moves = un.movement_left();
		un.set_movement(un.total_movement());
		const bool teleports = un.has_active_ability("teleport", u->first);
		const paths reach(map_, units_, u->first, teams_, false, teleports, teams_[viewing_index()], 0, false,
			ignore_units);
		gui_->highlight_another_reach(reach);
		un.set_movement(moves);
	}
}

} // namespace events
