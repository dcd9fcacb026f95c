#pragma once

// What the attack dialog tells about one weapon: how each side's damage is
// built up, its chance of coming out unscathed, and bars of its most likely
// hit points after the fight. The pane behind "Damage Calculations", and the
// action that shows it for the highlighted row. Main thread only.

#include "map/location.hpp"
#include "media/sdl_utils.hpp"
#include "rules/battle_context.hpp"
#include "widgets/dialog.hpp"

#include <string>
#include <utility>
#include <vector>

class attack_type;
class game_display;
class gamemap;
class gamestatus;
class team;
class unit;
class unit_map;
struct game_data;

/** The (hit points, probability) pairs above 0.001 of @a hp_dist, the 10 likeliest, by rising hit points. */
std::vector<std::pair<int, double>> likely_hp_outcomes(const std::vector<double>& hp_dist);

/** @a probability as the pane writes it: "100 %", " 5.0 %", "42.3 %". */
std::string format_probability(double probability);

/** One side's outcome bars, from the highest hit points down, with their frame. */
struct hp_distribution_image
{
	surface image;
	int width = 0;
	int height = 0;
};

/**
 * Draws @a outcomes for the side of @a stats against @a opponent: a red bar
 * for death, yellow (grey when the opponent turns to stone) for a wound,
 * green for untouched, each at least 2 pixels long.
 */
hp_distribution_image render_hp_distribution(const std::vector<std::pair<int, double>>& outcomes,
	const battle_context::unit_stats& stats, const battle_context::unit_stats& opponent);

/** The two columns of one side's damage calculation. */
struct damage_lines
{
	std::vector<std::string> left;
	std::vector<std::string> right;
	int left_width = 0;
	int right_width = 0;
	int lines_width = 0;
};

/** The game a damage calculation reads. */
struct fight_view
{
	const gamemap& map;
	const std::vector<team>& teams;
	const unit_map& units;
	const gamestatus& status;
	const game_data& data;
};

/**
 * The calculation of the side of @a stats (its @a u at @a loc) against
 * @a opponent at @a opp_loc answering with @a opp_weapon: the base damage,
 * the specials that set, add or multiply it, the opponent's resistance, slow,
 * the time of day, leadership, the total and the chance of being unscathed.
 */
damage_lines build_damage_lines(const fight_view& game, const battle_context::unit_stats& stats, const unit& u,
	const map_location& loc, double untouched, const unit& opponent, const map_location& opp_loc,
	const attack_type* opp_weapon);

/** "* 1.5", "* 2", "* 1.25": a percentage multiplier as the calculation writes it. */
std::string multiplier_text(int percent);

class battle_prediction_pane : public gui::preview_pane
{
public:
	battle_prediction_pane(game_display& disp, battle_context& context, const fight_view& game,
		const map_location& attacker_loc, const map_location& defender_loc);

	bool left_side() const override { return true; }
	void set_selection(int) override {}

	const damage_lines& attacker_lines() const { return attacker_lines_; }
	const damage_lines& defender_lines() const { return defender_lines_; }
	int column_width() const { return column_width_; }
	/** The y offsets (from the pane's top) of the total and the unscathed lines of both columns. */
	int total_line_offset() const;
	int unscathed_line_offset() const;

protected:
	void draw_contents() override;

private:
	void draw_side_column(int offset, const std::string& label, int label_width, const damage_lines& lines,
		const hp_distribution_image& outcome);

	game_display& disp_;
	std::string attacker_label_;
	std::string defender_label_;
	int attacker_label_width_ = 0;
	int defender_label_width_ = 0;
	damage_lines attacker_lines_;
	damage_lines defender_lines_;
	int lines_height_ = 0;
	std::string outcome_title_;
	int outcome_title_width_ = 0;
	hp_distribution_image attacker_outcome_;
	hp_distribution_image defender_outcome_;
	int column_width_ = 0;
};

/** The "Damage Calculations" button: the prediction of the highlighted row in a dialog of its own. */
class attack_prediction_displayer : public gui::dialog_button_action
{
public:
	attack_prediction_displayer(game_display& disp, std::vector<battle_context>& weapons, const fight_view& game,
		const map_location& attacker_loc, const map_location& defender_loc)
		: disp_(disp), weapons_(weapons), game_(game), attacker_loc_(attacker_loc), defender_loc_(defender_loc)
	{
	}

	/** Shows the pane of row @a selection; always -2, so the attack dialog stays open. */
	int button_pressed(int selection) override;

private:
	game_display& disp_;
	std::vector<battle_context>& weapons_;
	const fight_view game_;
	const map_location attacker_loc_;
	const map_location defender_loc_;
};
