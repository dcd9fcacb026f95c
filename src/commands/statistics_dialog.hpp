#pragma once

// The statistics of one side over every recorded scenario: its recruits,
// recalls, advancements, losses and kills, each with a "Details" list of the
// unit types behind it, and the damage it inflicted and took beside the
// expected damage. Main thread only.

#include "sides/statistics.hpp"
#include "widgets/dialog.hpp"

#include <string>
#include <vector>

class game_display;
struct game_data;

namespace events {

/** The details rows of @a counts: "&" image "~RC(" flag ">" side ")" "=" name "=" count; unknown types left out. */
std::vector<std::string> unit_type_rows(const count_map& counts, const game_data& data, int side);

/**
 * One damage row: @a label, "A / E" (E in hit points), the difference in
 * percent of the expected ("+" above it), an empty column, then the same two
 * for this turn. Sums are 64-bit: no total overflows.
 */
std::string damage_row(const std::string& label, int actual, int expected, int turn_actual, int turn_expected);

class statistics_dialog : public gui::dialog
{
public:
	statistics_dialog(game_display& disp, const std::string& title, const game_data& data, int side,
		const std::string& player);

	/** The rows in build order. */
	const std::vector<std::string>& rows() const { return rows_; }
	gui::dialog_button& details_button() { return *details_; }

protected:
	void action(gui::dialog_process_info& info) override;

private:
	const count_map& counts_of(int row) const;

	game_display& disp_;
	gui::dialog_button* details_;
	const game_data& data_;
	std::string player_;
	side_statistics stats_;
	int side_;
	std::vector<int> unit_count_;
	std::vector<std::string> rows_;
};

} // namespace events
