/*
 * Builds a table of a side's unit counts and damage, and opens a list of unit types for a chosen
 * count. The constructor takes the sums once and turns them into menu rows; action then reacts to
 * the selection, the keys and the result. Row numbers tie this together: 0 to 4 index the labels,
 * the stored counts and counts_of alike, so their order must agree.
 */
#include "commands/statistics_dialog.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/gettext.hpp"
#include "display/game_display.hpp"
#include "units/game_data.hpp"

#include <sstream>

namespace events {

namespace {

/** The first five rows, the ones with details. */
constexpr int detail_rows = 5;

// Only marked for translation here; sgettext looks each one up when a row or a title is built.
const char* const count_labels[detail_rows] = {N_("Recruits"), N_("Recalls"), N_("Advancements"), N_("Losses"),
	N_("Kills")};

/** "A / E" and the difference in percent, as two columns. */
std::string damage_columns(int actual, int expected)
{
	// The expected damage is in hundredths: actual 12 against expected 1000 gives a difference of
	// 200 and 20 percent, shown as 12 / 10 and +20%. An expected value of 0 gives 0 percent
	// instead of a division by zero.
	const long long difference = static_cast<long long>(actual) * 100 - expected;
	const long long percent = expected == 0 ? 0 : difference * 100 / expected;
	std::ostringstream out;
	out << actual << " / " << static_cast<double>(expected) / 100.0 << "=" << (difference > 0 ? "+" : "") << percent
		<< "%";
	return out.str();
}

} // namespace

std::vector<std::string> unit_type_rows(const count_map& counts, const game_data& data, int side)
{
	std::vector<std::string> rows;
	for(const auto& entry : counts) {
		const auto type = data.unit_types.find(entry.first);
		// A type that the game data does not know gets no row, so the list can add up to less than
		// the count in the main table.
		if(type == data.unit_types.end()) {
			continue;
		}
		std::ostringstream row;
		row << "&" << type->second.image() << "~RC(" << type->second.flag_rgb() << ">" << side << ")"
			<< "=" << type->second.type_name().str() << "=" << entry.second;
		rows.push_back(row.str());
	}
	return rows;
}

std::string damage_row(const std::string& label, int actual, int expected, int turn_actual, int turn_expected)
{
	// The doubled = leaves an empty column between the overall and the current turn's figures.
	return label + "=" + damage_columns(actual, expected) + "==" + damage_columns(turn_actual, turn_expected);
}

statistics_dialog::statistics_dialog(game_display& disp, const std::string& title, const game_data& data, int side,
	const std::string& player)
	: dialog(disp, title, "", NULL_DIALOG, gui::dialog_frame::default_style)
	, disp_(disp)
	, details_(new gui::standard_dialog_button(disp.video(), _("Details"), 0, false))
	, data_(data)
	, player_(player)
	, stats_(statistics_sum_scenarios(0, side))
	, side_(side)
{
	add_button(details_, BUTTON_EXTRA);
	add_button(new gui::standard_dialog_button(disp.video(), _("Close"), 1, true), BUTTON_STANDARD);
	for(int row = 0; row < detail_rows; ++row) {
		const int count = statistics_sum_counts(counts_of(row));
		unit_count_.push_back(count);
		rows_.push_back(std::string(sgettext(count_labels[row])) + "=" + std::to_string(count));
	}
	// The rows from here on have no details; they follow the five counts so that those keep the
	// numbers 0 to 4.
	rows_.push_back("");
	rows_.push_back(std::string("~") + _("Damage") + "=" + _("Over All") + "===" + _("This Turn"));
	rows_.push_back(damage_row(_("Inflicted"), stats_.damage_inflicted, stats_.expected_damage_inflicted,
		stats_.turn_damage_inflicted, stats_.turn_expected_damage_inflicted));
	rows_.push_back(damage_row(_("Taken"), stats_.damage_taken, stats_.expected_damage_taken, stats_.turn_damage_taken,
		stats_.turn_expected_damage_taken));
	set_menu(rows_);
}

const count_map& statistics_dialog::counts_of(int row) const
{
	switch(row) {
	case 0:
		return stats_.recruits;
	case 1:
		return stats_.recalls;
	case 2:
		return stats_.advances;
	case 3:
		return stats_.deaths;
	default:
		return stats_.killed;
	}
}

void statistics_dialog::action(gui::dialog_process_info& info)
{
	const int selected = get_menu().selection();
	// The range is tested first, as unit_count_ has entries for the five detail rows only.
	const bool has_details =
		selected >= 0 && selected < detail_rows && unit_count_[static_cast<std::size_t>(selected)] > 0;
	details_->enable(has_details);
	if(has_details && info.double_clicked) {
		set_result(selected);
	} else if(!info.key_down
			  && (info.key[SDLK_RETURN] || info.key[SDLK_SPACE] || info.key[SDLK_ESCAPE] || info.key[SDLK_KP_ENTER])) {
		set_result(-1);
	}
	const int chosen = result();
	if(chosen >= 0 && chosen < detail_rows) {
		if(unit_count_[static_cast<std::size_t>(chosen)] > 0) {
			const std::vector<std::string> items = unit_type_rows(counts_of(chosen), data_, side_);
			gui::dialog details(disp_, std::string(sgettext(count_labels[chosen])) + " (" + player_ + ")", "",
				gui::dialog::CLOSE_ONLY, gui::dialog_frame::default_style);
			details.set_menu(items);
			details.show();
		}
		// -2 lies outside 0 to 4, so the next call does not take it for a row to open.
		set_result(-2);
	}
}

} // namespace events
