// The play screen's information dialogs: the status and scenario settings
// tables, the statistics of a side and the unit list.

#include "commands/menu_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "commands/mouse_handler.hpp"
#include "commands/statistics_dialog.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/font.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"
#include "units/unit_type.hpp"
#include "widgets/dialog.hpp"
#include "widgets/menu.hpp"

#include <sstream>

namespace events {

namespace {

// Put in front of the first row of each table below to set the headings apart from the data rows.
const std::string heading_marker(1, '\x02');

/** A side losing gold: red, as lightened to stand out on a selected row. */
constexpr rgb_color negative_income = 0xFF0000;

/** The result of Space and of "More >" in the status table. */
constexpr int more_result = -6;
/** The result of Space and of " < Back" in the settings table. */
constexpr int back_result = -7;

// The prefix that colours the cell text after it, such as "<255,200,0>".
std::string markup_of(const unit_color& c)
{
	return "<" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ">";
}

// The same prefix from a packed colour, red in the high byte: 0xFFC800 gives "<255,200,0>".
std::string markup_of(rgb_color c)
{
	return "<" + std::to_string((c >> 16) & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + ","
		   + std::to_string(c & 0xFF) + ">";
}

/** The chooser of both side tables: "Scroll To" only for a row whose leader may be seen. */
class leader_scroll_dialog : public gui::dialog
{
public:
	// leader_bools is held by reference and read again on each event, so the vector must outlive
	// the dialog. The button's first state is worked out here because action has not run yet.
	leader_scroll_dialog(game_display& disp, const std::string& title, std::vector<bool>& leader_bools, int selected,
		int extra_result)
		: dialog(disp, title, "", NULL_DIALOG, gui::dialog_frame::default_style)
		, scroll_btn_(new gui::standard_dialog_button(disp.video(), _("Scroll To"), 0, false))
		, leader_bools_(leader_bools)
		, extra_result_(extra_result)
	{
		scroll_btn_->enable(selected >= 0 && static_cast<std::size_t>(selected) < leader_bools.size()
							&& leader_bools[static_cast<std::size_t>(selected)]);
		add_button(scroll_btn_, BUTTON_STANDARD);
		add_button(new gui::standard_dialog_button(disp.video(), _("Close"), 1, true), BUTTON_STANDARD);
	}

protected:
	// Keeps "Scroll To" in step with the selected row, then turns double clicks and keys into the
	// dialog's result: the row number, -1 for Escape, or the number that switches tables for
	// Space.
	void action(gui::dialog_process_info& info) override
	{
		const int selected = get_menu().selection();
		const bool leader = selected >= 0 && static_cast<std::size_t>(selected) < leader_bools_.size()
							&& leader_bools_[static_cast<std::size_t>(selected)];
		scroll_btn_->enable(leader);
		// On a row whose leader may not be shown, a double click or Enter sets nothing here and is
		// left to the base class.
		if(leader && (info.double_clicked || (!info.key_down && (info.key[SDLK_RETURN] || info.key[SDLK_KP_ENTER])))) {
			set_result(selected);
		} else if(!info.key_down && info.key[SDLK_ESCAPE]) {
			set_result(-1);
		} else if(!info.key_down && info.key[SDLK_SPACE]) {
			set_result(extra_result_);
		}
		// The base class gets its turn only while the result still reads -2, so a result set above
		// is not overwritten.
		if(result() == -2) {
			dialog::action(info);
		}
	}

private:
	gui::dialog_button* scroll_btn_;
	std::vector<bool>& leader_bools_;
	int extra_result_;
};

/**
 * The leader column of side @a side: its picture in the side's colours when
 * the viewer @a known about it (or in debug mode), else the unknown enemy's;
 * empty without a leader. @a has_leader: whether a row may scroll to it.
 */
std::string leader_image_cell(int side, const unit_map& units, bool known, bool& has_leader)
{
	const unit_map::const_iterator leader = find_side_leader(side, units);
	has_leader = false;
	if(leader == units.end()) {
		return "";
	}
	// Added to both pictures, so even an unknown leader appears in its side's colour.
	const std::string recolour = "~RC(" + leader->second.flag_rgb() + ">" + team::side_colour_id(side) + ")";
	// For the unknown picture has_leader stays false, which keeps "Scroll To" from giving away
	// where that leader stands.
	if(known || game_config::debug) {
		has_leader = true;
		return "&" + leader->second.get_cfg()["image"].str() + recolour;
	}
	return "&random-enemy.png" + recolour;
}

} // namespace

// Builds the heading and one row for each side that is not empty, cells divided by "=". One flag
// is added to leaders per row, so that flag and row share an index, the heading not counted. There
// must be at least one side, which side_tables checks first.
std::vector<std::string> menu_handler::status_rows(std::vector<bool>& leaders) const
{
	std::vector<std::string> items;
	items.push_back(heading_marker + _("Leader") + "= =" + _("Team") + "=" + _("Gold") + "=" + _("Villages") + "="
					+ sgettext("status^Units") + "=" + _("Upkeep") + "=" + _("Income"));
	const team& viewer = teams_[viewing_index()];
	for(std::size_t n = 0; n < teams_.size(); ++n) {
		const team& t = teams_[n];
		// An empty side takes neither a row nor a flag. scroll_to_row_leader counts by the same
		// rule, so the two must change together.
		if(t.is_empty()) {
			continue;
		}
		const int side = static_cast<int>(n) + 1;
		const bool known = viewer.knows_about_side(n) || game_config::debug;
		bool leader = false;
		std::ostringstream row;
		row << leader_image_cell(side, units_, known, leader) << "=";
		leaders.push_back(leader);
		const team_data data = calculate_team_data(t, side, units_);
		row << font::readable_markup(team::side_colour_range(side).mid()) << t.current_player() << "=";
		// The name meant for players is preferred, with the internal team name as the fallback.
		row << (t.user_team_name().empty() ? t.team_name() : t.user_team_name());
		// The row of a side the viewer does not know about ends after the team cell: its figures
		// are left out, not shown as zero.
		if(known) {
			row << "=" << data.gold << "=" << data.villages << "=" << data.units << "=" << data.upkeep << "="
				<< (data.net_income < 0 ? font::readable_markup(negative_income) : "^") << data.net_income;
		}
		items.push_back(row.str());
	}
	return items;
}

// Works like status_rows, but the settings are listed for known and unknown sides alike; what the
// viewer knows affects just the picture and the scrolling.
std::vector<std::string> menu_handler::settings_rows(std::vector<bool>& leaders) const
{
	std::vector<std::string> items;
	items.push_back(heading_marker + sgettext("scenario settings^Leader") + "==" + sgettext("scenario settings^Side")
					+ "=" + sgettext("scenario settings^Start\nGold") + "=" + sgettext("scenario settings^Base\nIncome")
					+ "=" + sgettext("scenario settings^Gold Per\nVillage") + "=" + sgettext("scenario settings^Fog")
					+ "=" + sgettext("scenario settings^Shroud"));
	const team& viewer = teams_[viewing_index()];
	for(std::size_t n = 0; n < teams_.size(); ++n) {
		const team& t = teams_[n];
		if(t.is_empty()) {
			continue;
		}
		const int side = static_cast<int>(n) + 1;
		bool leader = false;
		std::ostringstream row;
		row << leader_image_cell(side, units_, viewer.knows_about_side(n), leader) << "=";
		leaders.push_back(leader);
		// The side's own text is added to the game's base income, and text that is no number adds
		// 0: a base of 2 and "3" give 5. The wider type keeps the sum of two ints from
		// overflowing.
		const long long income =
			static_cast<long long>(game_config::base_income) + lexical_cast_default<int>(t.base_income_text(), 0);
		row << font::readable_markup(team::side_colour_range(side).mid()) << t.current_player() << "=" << side << "="
			<< t.start_gold() << "=" << income << "=" << t.village_gold() << "=" << (t.uses_fog() ? _("yes") : _("no"))
			<< "=" << (t.uses_shroud() ? _("yes") : _("no"));
		items.push_back(row.str());
	}
	return items;
}

// Relies on the caller for a display, since gui_ is used without a check.
void menu_handler::scroll_to_row_leader(int row)
{
	int index = -1;
	for(std::size_t n = 0; n < teams_.size(); ++n) {
		// The index grows for sides that have a row and for no others. If side 2 of three is
		// empty, row 1 is side 3.
		if(!teams_[n].is_empty() && ++index == row) {
			const unit_map::const_iterator leader = find_side_leader(static_cast<int>(n) + 1, units_);
			if(leader != static_cast<const unit_map&>(units_).end()) {
				gui_->scroll_to_tile(leader->first, display::SCROLL_IF_OFFSCREEN, true);
			}
			return;
		}
	}
}

void menu_handler::status_table(int selected)
{
	side_tables(true, selected);
}

void menu_handler::show_scenario_settings(int selected)
{
	side_tables(false, selected);
}

// Shows one of the two tables and goes round again for as long as the player switches between
// them. The rows and flags are built anew in each round.
void menu_handler::side_tables(bool status, int selected)
{
	if(gui_ == nullptr || teams_.empty()) {
		return;
	}
	for(;;) {
		std::vector<bool> leaders;
		const std::vector<std::string> items = status ? status_rows(leaders) : settings_rows(leaders);
		gui::menu::basic_sorter sorter;
		// Column 0 holds pictures, so sorting by it is handed on to column 1, the player's name.
		sorter.set_redirect_sort(0, 1).add_alphabetic_column(1);
		if(status) {
			// Column 2 is the team; 3 to 7 are gold, villages, units, upkeep and income.
			sorter.add_alphabetic_column(2);
			for(int c = 3; c <= 7; ++c) {
				sorter.add_numeric_column(c);
			}
		} else {
			// Columns 2 to 5 are the side number, start gold, base income and gold per village; 6
			// and 7 are the yes or no of fog and shroud.
			for(int c = 2; c <= 5; ++c) {
				sorter.add_numeric_column(c);
			}
			sorter.add_alphabetic_column(6).add_alphabetic_column(7);
		}
		const int extra = status ? more_result : back_result;
		int result = 0;
		{
			leader_scroll_dialog d(*gui_, status ? _("Current Status") : _("Scenario Settings"), leaders, selected,
				extra);
			d.add_button(
				new gui::dialog_button(gui_->video(), status ? _("More >") : _(" < Back"), gui::button::PRESS, extra),
				gui::dialog::BUTTON_EXTRA_LEFT);
			d.set_menu(items, &sorter);
			// A negative row means no choice yet and becomes the first row.
			d.get_menu().move_selection(static_cast<unsigned>(selected < 0 ? 0 : selected));
			result = d.show();
			// The selection has to be read inside this block, while the dialog still exists; it
			// carries over to the next round.
			selected = d.get_menu().selection();
		}
		// The other table, with the row that was selected.
		if(result == extra) {
			status = !status;
			continue;
		}
		// Escape gives -1, so the map stays where it is.
		if(result >= 0) {
			scroll_to_row_leader(result);
		}
		return;
	}
}

void menu_handler::show_statistics(int side_num)
{
	// A number that stands for no side gives null here, and no dialog opens.
	const team* t = side(side_num);
	if(gui_ == nullptr || t == nullptr) {
		return;
	}
	const std::string title = std::string(_("Statistics")) + " (" + t->current_player() + ")";
	statistics_dialog d(*gui_, title, data_, side_num, t->current_player());
	d.show();
}

// Lists the viewing side's units in the order of the unit map. Each row adds one entry to locs and
// one to copies, so a row number picks the matching hex and unit in both.
std::vector<std::string> menu_handler::unit_list_rows(std::vector<map_location>& locs, std::vector<unit>& copies,
	int& selected) const
{
	std::vector<std::string> items;
	items.push_back(heading_marker + _("Type") + "=" + _("Name") + "=" + sgettext("Level^Lv.") + "=" + _("HP") + "="
					+ _("XP") + "=" + sgettext("unit list^Traits") + "=" + _("Moves") + "=" + sgettext("Location^Loc.")
					+ "=" + _("Status"));
	selected = 0;
	const int viewer = static_cast<int>(viewing_index()) + 1;
	const map_location selected_hex = gui_ != nullptr ? gui_->selected_hex() : map_location();
	for(auto i = units_.begin(); i != units_.end(); ++i) {
		const unit& u = i->second;
		if(u.side() != viewer) {
			continue;
		}
		std::ostringstream row;
		// The count is taken before this unit's hex is added, so it equals the unit's row: with
		// two units listed before it, selected becomes 2. If no listed unit stands on the selected
		// hex, it stays 0.
		if(i->first == selected_hex) {
			row << "*";
			selected = static_cast<int>(locs.size());
		}
		// Units that can recruit get this colour on both type and name.
		const std::string leader = u.can_recruit() ? "<205,173,0>" : "";
		const unit_type* type = u.type();
		row << leader << (type != nullptr ? type->type_name().str() : u.type_id()) << "=";
		row << leader << u.user_description() << "=";
		const int level = u.level();
		// The markup sets levels apart: grey below 1, one mark each for 1 and 2, and white on top
		// of the mark of 2 from level 3 up.
		if(level < 1) {
			row << "<150,150,150>";
		} else if(level == 1) {
			row << "{";
		} else if(level == 2) {
			row << "~";
		} else {
			row << "~<255,255,255>";
		}
		row << level << "=";
		row << markup_of(u.hp_color()) << u.hitpoints() << "/" << u.max_hitpoints() << "=";
		row << markup_of(u.xp_color()) << u.experience() << "/";
		// A unit with nothing left to advance to has no goal to show: 12 points read "12/-".
		if(u.advances_to().empty() && u.available_advancements().empty()) {
			row << "-";
		} else {
			// Already scaled by the experience modifier, and at least 1.
			row << u.max_experience();
		}
		row << "=" << u.traits_description().str() << "=";
		// This test comes first so that a unit with 0 of 0 moves, or a stoned one with moves left,
		// is not marked as fresh. With 3 of 5 moves the cell gets the middle case.
		if(u.movement_left() == 0 || u.is_stoned()) {
			row << "#";
		} else if(u.movement_left() < u.total_movement()) {
			row << "<255,255,0>";
		} else {
			row << "@";
		}
		row << u.movement_left() << "/" << u.total_movement() << "=";
		// The modifier counts the opposite way to the defence that picks the colour: 60 asks for
		// the colour of 40.
		const int chance = u.defense_modifier(map_.get_terrain(i->first));
		row << markup_of(game_config::defense_color(100 - chance)) << i->first << "=";
		// Any true value, as the unit itself reads its states (unit::is_stoned).
		const auto on = [&u](const char* name) { return utils::parse_bool(u.get_state(name), false); };
		// The pictures share one cell, divided by the \x01 character; the last one tested adds no
		// divider after it.
		if(on("stoned")) {
			row << "&misc/stone.png" << '\x01';
		}
		if(on("slowed")) {
			row << "&misc/slowed.png" << '\x01';
		}
		if(on("poisoned")) {
			row << "&misc/poisoned.png" << '\x01';
		}
		if(on("invisible")) {
			row << "&misc/invisible.png";
		}
		items.push_back(row.str());
		locs.push_back(i->first);
		copies.push_back(u);
	}
	return items;
}

// Shows the rows beside a preview of the unit, then scrolls to and selects the hex of the row that
// was chosen.
void menu_handler::unit_list()
{
	if(gui_ == nullptr) {
		return;
	}
	std::vector<map_location> locs;
	std::vector<unit> copies;
	int selected = 0;
	const std::vector<std::string> items = unit_list_rows(locs, copies, selected);
	gui::menu::basic_sorter sorter;
	sorter.add_alphabetic_column(0).add_alphabetic_column(1).add_numeric_column(2).add_numeric_column(3);
	sorter.add_alphabetic_column(4).add_numeric_column(5).add_numeric_column(6);
	// The preview works on the copies, which stand in the same order as the rows, so one index
	// serves for both.
	dialogs::units_list_preview_pane pane(*gui_, &map_, copies, dialogs::unit_preview_pane::SHOW_ALL, true);
	pane.set_selection(selected);
	int result = -1;
	{
		gui::dialog d(*gui_, _("Unit List"), "", gui::dialog::NULL_DIALOG, gui::dialog_frame::default_style);
		d.set_menu(items, &sorter);
		d.add_pane(&pane);
		d.add_button(new gui::standard_dialog_button(gui_->video(), _("Scroll To"), 0, false),
			gui::dialog::BUTTON_STANDARD);
		d.add_button(new gui::standard_dialog_button(gui_->video(), _("Close"), 1, true), gui::dialog::BUTTON_STANDARD);
		d.set_basic_behaviour(gui::dialog::OK_CANCEL);
		result = d.show();
	}
	// The bounds check also covers a side without units: locs is then empty and no result passes.
	if(result >= 0 && static_cast<std::size_t>(result) < locs.size()) {
		const map_location loc = locs[static_cast<std::size_t>(result)];
		gui_->scroll_to_tile(loc, display::SCROLL_WARP, true);
		gui_->select_hex(loc);
	}
}

} // namespace events
