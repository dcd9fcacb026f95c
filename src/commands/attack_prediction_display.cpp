/*
 * Computes the text rows and outcome bars for both sides of one fight and lays them out in two
 * columns. The pane's constructor does the work once: it picks the likely hit points of each side,
 * renders them to an image, builds the damage rows and derives the pane's size from the results.
 * Drawing reuses what was stored then. The vertical offsets stand as plain numbers in the size
 * calculation, the offset getters and the drawing code, so a change to one must be carried to the
 * others.
 */
#include "commands/attack_prediction_display.hpp"

#include "base/gettext.hpp"
#include "display/game_display.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "rules/actions.hpp"
#include "rules/attack_prediction.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"
#include "units/unit_abilities.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int outcome_font_size = 12;
constexpr int outcome_width = 233;
constexpr int lines_font_size = 14;
constexpr int line_height = 17;

// The darker shades of a bar are made by subtracting from each channel, which can go below zero.
// Without the clamp, 0 - 100 would wrap to 156 in the Uint8 cast and turn a dark edge bright.
// There is no upper clamp, so callers must stay at or below 255.
int colour_channel(int value)
{
	return value < 0 ? 0 : value;
}

Uint32 map_colour(const surface& surf, int r, int g, int b)
{
	return SDL_MapRGB(surf->format, static_cast<Uint8>(colour_channel(r)), static_cast<Uint8>(colour_channel(g)),
		static_cast<Uint8>(colour_channel(b)));
}

void fill(const surface& surf, int x, int y, int w, int h, Uint32 colour)
{
	SDL_Rect r{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
	SDL_FillRect(surf.get(), &r, colour);
}

/** Draws @a text so that it ends at @a right. */
void draw_right_aligned(const surface& target, const std::string& text, int right, int y)
{
	const int w = font::line_width(text, outcome_font_size);
	const SDL_Rect area{0, 0, static_cast<Uint16>(target->w), static_cast<Uint16>(target->h)};
	font::draw_text_line_to_surface(target, area, outcome_font_size, font::colour_text, text, right - w, y, false, 0);
}

int widest(const std::vector<std::string>& lines)
{
	int w = 0;
	for(const std::string& line : lines) {
		w = std::max(w, font::line_width(line, lines_font_size));
	}
	return w;
}

} // namespace

// Sorts twice: by probability to find the likeliest entries, then by hit points for the caller.
// The index in the distribution is the hit point value. On equal probability the pair comparison
// falls back to the hit points, so the higher value is the one kept.
std::vector<std::pair<int, double>> likely_hp_outcomes(const std::vector<double>& hp_dist)
{
	std::vector<std::pair<double, int>> by_probability;
	for(std::size_t hp = 0; hp < hp_dist.size(); ++hp) {
		if(hp_dist[hp] > 0.001) {
			by_probability.emplace_back(hp_dist[hp], static_cast<int>(hp));
		}
	}
	std::sort(by_probability.begin(), by_probability.end());
	// Limiting the count to the entries present keeps the unsigned start index below from wrapping
	// when there are fewer than 10.
	const std::size_t kept = std::min<std::size_t>(by_probability.size(), 10);
	std::vector<std::pair<int, double>> outcomes;
	for(std::size_t i = by_probability.size() - kept; i < by_probability.size(); ++i) {
		outcomes.emplace_back(by_probability[i].second, by_probability[i].first);
	}
	std::sort(outcomes.begin(), outcomes.end());
	return outcomes;
}

std::string format_probability(double probability)
{
	const float p = static_cast<float>(probability);
	// Above 0.9995 one decimal could round up to "100.0", so a fixed text is used; it consumes no
	// argument, and printf ignores the spare one. Below 0.1 a leading space stands in for the
	// missing digit: 0.05 gives " 5.0 %" and 0.423 gives "42.3 %".
	const char* format = p > 0.9995f ? "100 %%" : p < 0.1f ? " %3.1f %%" : "%4.1f %%";
	// The percentage is rounded once, by the format: adding half a thousandth
	// first would show an even 50 % as 50.1 %.
	char text[10];
	std::snprintf(text, sizeof text, format, static_cast<double>(p * 100.0f));
	return text;
}

hp_distribution_image render_hp_distribution(const std::vector<std::pair<int, double>>& outcomes,
	const battle_context::unit_stats& stats, const battle_context::unit_stats& opponent)
{
	hp_distribution_image result;
	result.width = outcome_width;
	// Each row takes 14 pixels, and 5 more leave room for the frame: ten outcomes make 145.
	result.height = static_cast<int>(outcomes.size()) * (outcome_font_size + 2) + 5;
	const SDL_Surface* screen = SDL_GetVideoSurface();
	// The image takes the screen's pixel format, or a neutral one when no video mode is set.
	const SDL_PixelFormat& format = screen != nullptr ? *screen->format : get_neutral_pixel_format();
	result.image = surface(SDL_CreateRGBSurface(SDL_SWSURFACE, result.width, result.height, format.BitsPerPixel,
		format.Rmask, format.Gmask, format.Bmask, 0));
	// The size stays set although there is no image, so the layout still reserves the space;
	// drawing checks for the null image.
	if(result.image.null()) {
		return result;
	}
	const surface& s = result.image;
	// Whatever keeps this near-black key colour is skipped when the image is blitted, so the
	// pane's background shows between the bars.
	const Uint32 key = map_colour(s, 1, 1, 1);
	SDL_SetColorKey(s.get(), SDL_SRCCOLORKEY, key);
	fill(s, 0, 0, result.width, result.height, key);

	const Uint32 grey = map_colour(s, 0xb7, 0xc1, 0xc1);
	const int w = result.width;
	const int h = result.height;
	fill(s, 0, 0, w, 2, grey);
	fill(s, 0, h - 2, w, 2, grey);
	fill(s, 0, 0, 2, h, grey);
	fill(s, w - 2, 0, 2, h, grey);
	fill(s, 30, 0, 2, h, grey);
	fill(s, w - 51, 0, 2, h, grey);

	int row = 0;
	// The outcomes rise by hit points, so walking them backwards puts the highest on top.
	for(auto it = outcomes.rbegin(); it != outcomes.rend(); ++it, ++row) {
		const int hp = it->first;
		const double probability = it->second;
		const int y0 = row * (outcome_font_size + 2);
		int r = 8, g = 202, b = 0;
		// Death is tested first, since 0 is also below the starting hit points. A result equal to
		// or above those keeps the green set before.
		if(hp == 0) {
			r = 229, g = 0, b = 0;
		} else if(hp < static_cast<int>(stats.hp)) {
			if(opponent.stones) {
				r = 154, g = 154, b = 154;
			} else {
				r = 244, g = 201, b = 0;
			}
		}
		char hp_text[16];
		std::snprintf(hp_text, sizeof hp_text, "%d", hp);
		draw_right_aligned(s, hp_text, 28, y0 + 2);

		// The bar area lies between the rules at x 30 and 182. A certain outcome gives 146 pixels
		// from x 34, ending two pixels short of the right rule. A probability of 0.002 rounds to 0
		// and is raised to 2 so that it stays visible.
		const int length = std::max(static_cast<int>(probability * 146 + 0.5), 2);
		// Four bars of 8, 6, 4 and 2 pixels are painted over each other, darkest first, which
		// leaves a bright core with shaded edges. Another order would cover the brighter ones.
		fill(s, 34, y0 + 6, length, 8, map_colour(s, r - 100, g - 100, b - 100));
		fill(s, 34, y0 + 7, length, 6, map_colour(s, r - 66, g - 66, b - 66));
		fill(s, 34, y0 + 8, length, 4, map_colour(s, r - 33, g - 33, b - 33));
		fill(s, 34, y0 + 9, length, 2, map_colour(s, r, g, b));

		draw_right_aligned(s, format_probability(probability), w - 4, y0 + 2);
	}
	return result;
}

// Writes hundredths without trailing zeros: 200 gives "* 2", 150 gives "* 1.5", and 105 gives "*
// 1.05", where the tenths digit 0 must be kept.
std::string multiplier_text(int percent)
{
	std::string text = "* " + std::to_string(percent / 100);
	if(percent % 100 != 0) {
		text += "." + std::to_string((percent % 100) / 10);
		if(percent % 10 != 0) {
			text += std::to_string(percent % 10);
		}
	}
	return text;
}

// Explains a damage value that was already computed: the rows are collected from the specials and
// modifiers, while the total comes straight from the stats. A new modifier in the combat rules
// therefore needs a row here, or the rows no longer account for the total. Left and right texts
// are added in pairs, so both columns have equal length.
damage_lines build_damage_lines(const fight_view& game, const battle_context::unit_stats& stats, const unit& u,
	const map_location& loc, double untouched, const unit& opponent, const map_location& opp_loc,
	const attack_type* opp_weapon)
{
	damage_lines lines;
	const auto add = [&lines](const std::string& left, const std::string& right) {
		lines.left.push_back(left);
		lines.right.push_back(right);
	};
	if(stats.weapon == nullptr) {
		add(_("No usable weapon"), std::string());
	} else {
		// The combat context is set on a copy, which leaves the weapon in the stats as it was.
		attack_type weapon = *stats.weapon;
		// The context wants the attacker's location first, whichever side is being described.
		const map_location& attacker_loc = stats.is_attacker ? loc : opp_loc;
		const map_location& defender_loc = stats.is_attacker ? opp_loc : loc;
		weapon.set_combat_context(attacker_loc, defender_loc, &game.data, &game.units, &game.map, &game.status,
			&game.teams, stats.is_attacker, opp_weapon);
		const ability_effect effects(weapon.get_specials("damage"), weapon.damage(), stats.backstab_pos);

		const auto special_name = [](const effect_entry& e) {
			return e.node != nullptr ? (*e.node)["name"].str() : std::string();
		};
		// A special that sets the damage replaces the base row, and the first one found gives the
		// name and value shown.
		const auto set = std::find_if(effects.effects.begin(), effects.effects.end(),
			[](const effect_entry& e) { return e.kind == effect_kind::set; });
		if(set != effects.effects.end()) {
			add(special_name(*set), std::to_string(set->value));
		} else {
			add(weapon.name(), std::to_string(weapon.damage()));
		}
		// Additions are listed before multiplications, so two passes are made over the same
		// effects.
		for(const effect_entry& e : effects.effects) {
			if(e.kind == effect_kind::add) {
				add(special_name(e), (e.value >= 0 ? "+" : "") + std::to_string(e.value));
			}
		}
		for(const effect_entry& e : effects.effects) {
			if(e.kind == effect_kind::multiply) {
				add(special_name(e), multiplier_text(e.value));
			}
		}

		// The opponent's resistance is a percentage of damage taken: 100 changes nothing and gets
		// no row, 80 reads "* 0.8" as a resistance, 120 reads "* 1.2" as a vulnerability. The
		// label names the opponent's role, not that of the side described.
		const int resistance = opponent.resistance_against(weapon.type(), !stats.is_attacker, opp_loc);
		if(resistance != 100) {
			std::string left = stats.is_attacker ? _("Defender") : _("Attacker");
			left += resistance < 100 ? _(" resistance vs ") : _(" vulnerability vs ");
			left += dsgettext("korvane", weapon.type().c_str());
			add(left, "* " + std::to_string(resistance / 100) + "." + std::to_string((resistance % 100) / 10));
		}
		if(stats.is_slowed) {
			add(_("Slowed"), "* 0.5");
		}
		const int tod = combat_modifier(game.status, game.units, loc, u.alignment(), u.is_fearless(), game.map);
		// std::to_string writes a minus but no plus, so the plus is added by hand.
		if(tod != 0) {
			add(_("Time of day"), (tod > 0 ? "+" : "") + std::to_string(tod) + "%");
		}
		int leadership = 0;
		under_leadership(game.units, loc, &leadership);
		if(leadership != 0) {
			add(_("Leadership"), "+" + std::to_string(leadership) + "%");
		}
		add(_("Total damage"), std::to_string(stats.damage) + "-" + std::to_string(stats.num_blows) + " ("
								   + std::to_string(stats.chance_to_hit) + "%)");
	}
	// This row is added with or without a weapon, so each side has at least two rows. The layout
	// relies on that when it takes the last two apart.
	add(_("Chance of being unscathed"), format_probability(untouched));
	lines.left_width = widest(lines.left);
	lines.right_width = widest(lines.right);
	lines.lines_width = lines.left_width + 30 + lines.right_width;
	return lines;
}

// Both locations must hold a unit, as the lookups are dereferenced unchecked.
battle_prediction_pane::battle_prediction_pane(game_display& disp, battle_context& context, const fight_view& game,
	const map_location& attacker_loc, const map_location& defender_loc)
	: gui::preview_pane(disp.video()), disp_(disp)
{
	const unit& attacker = game.units.find(attacker_loc)->second;
	const unit& defender = game.units.find(defender_loc)->second;
	const battle_context::unit_stats& a_stats = context.get_attacker_stats();
	const battle_context::unit_stats& d_stats = context.get_defender_stats();
	// Both predictions come from the one fight of the context.
	const combatant& a_outcome = context.get_attacker_combatant();
	const combatant& d_outcome = context.get_defender_combatant();

	attacker_outcome_ = render_hp_distribution(likely_hp_outcomes(a_outcome.hp_dist), a_stats, d_stats);
	defender_outcome_ = render_hp_distribution(likely_hp_outcomes(d_outcome.hp_dist), d_stats, a_stats);

	attacker_label_ = _("Attacker");
	defender_label_ = _("Defender");
	attacker_label_width_ = font::line_width(attacker_label_, 16, TTF_STYLE_BOLD);
	defender_label_width_ = font::line_width(defender_label_, 16, TTF_STYLE_BOLD);

	attacker_lines_ = build_damage_lines(game, a_stats, attacker, attacker_loc, a_outcome.untouched, defender,
		defender_loc, d_stats.weapon);
	defender_lines_ = build_damage_lines(game, d_stats, defender, defender_loc, d_outcome.untouched, attacker,
		attacker_loc, a_stats.weapon);

	// The longer side decides the height for both columns. With 6 rows the outcome image starts at
	// 17 * 4 + 120 = 188, and the fixed part of the height is 17 * 6 + 14 + 90 = 206, which leaves
	// 18 pixels below the taller image.
	const int most_lines = static_cast<int>(std::max(attacker_lines_.left.size(), defender_lines_.left.size()));
	lines_height_ = line_height * most_lines + 14;
	outcome_title_ = _("Expected Battle Result (HP)");
	outcome_title_width_ = font::line_width(outcome_title_, outcome_font_size);

	const int attacker_width =
		std::max({attacker_label_width_, attacker_lines_.lines_width, outcome_title_width_, attacker_outcome_.width});
	const int defender_width =
		std::max({defender_label_width_, defender_lines_.lines_width, outcome_title_width_, defender_outcome_.width});
	column_width_ = std::max(attacker_width, defender_width);
	const int outcomes_height = std::max(attacker_outcome_.height, defender_outcome_.height);
	set_size(static_cast<unsigned>(2 * column_width_ + 30),
		static_cast<unsigned>(outcomes_height + lines_height_ + 90));
}

// Ordinary rows start at 39 and step by 17. With 6 rows the fourth is at 90 and the total at 17 *
// 4 + 53 = 121, so a gap of 14 pixels sets the total apart.
int battle_prediction_pane::total_line_offset() const
{
	const int n = static_cast<int>(std::max(attacker_lines_.left.size(), defender_lines_.left.size())) - 2;
	return line_height * n + 53;
}

int battle_prediction_pane::unscathed_line_offset() const
{
	return total_line_offset() + line_height;
}

void battle_prediction_pane::draw_contents()
{
	draw_side_column(0, attacker_label_, attacker_label_width_, attacker_lines_, attacker_outcome_);
	draw_side_column(column_width_ + 30, defender_label_, defender_label_width_, defender_lines_, defender_outcome_);
}

void battle_prediction_pane::draw_side_column(int offset, const std::string& label, int label_width,
	const damage_lines& lines, const hp_distribution_image& outcome)
{
	CVideo& video = screen();
	SDL_Rect clip = location();
	clip.x = static_cast<Sint16>(clip.x + 10);
	const int x = location().x + 10 + offset;
	const int y = location().y;
	// Counted over both sides rather than the rows passed in, so that everything below the
	// ordinary rows lines up across the columns.
	const int n = static_cast<int>(std::max(attacker_lines_.left.size(), defender_lines_.left.size())) - 2;

	font::draw_text_line(&video, clip, 15, font::colour_text, label, x + (column_width_ - label_width) / 2, y + 15,
		false, TTF_STYLE_BOLD);
	const std::size_t count = lines.left.size();
	const auto draw_line = [&](std::size_t i, int line_y) {
		font::draw_text_line(&video, clip, lines_font_size, font::colour_text, lines.left[i], x, line_y, false, 0);
		font::draw_text_line(&video, clip, lines_font_size, font::colour_text, lines.right[i],
			x + 30 + lines.left_width, line_y, false, 0);
	};
	// Written as i + 2 < count because count - 2 would wrap for an unsigned count below 2.
	for(std::size_t i = 0; i + 2 < count; ++i) {
		draw_line(i, y + 39 + line_height * static_cast<int>(i));
	}
	// The total and the unscathed chance stay level with the other column's.
	if(count >= 2) {
		draw_line(count - 2, y + line_height * n + 53);
	}
	if(count >= 1) {
		draw_line(count - 1, y + line_height * n + 70);
	}
	font::draw_text(&video, clip, outcome_font_size, font::colour_text, outcome_title_,
		x + (column_width_ - outcome_title_width_) / 2, y + line_height * n + 101);
	if(!outcome.image.null()) {
		video.blit_surface(x + (column_width_ - outcome.width) / 2, y + line_height * n + 120, outcome.image, nullptr,
			&clip);
	}
}

int attack_prediction_displayer::button_pressed(int selection)
{
	// The selection indexes the weapons directly, so the menu rows must keep their order. A
	// negative or too large one opens nothing.
	if(selection < 0 || static_cast<std::size_t>(selection) >= weapons_.size()) {
		return -2;
	}
	battle_prediction_pane pane(disp_, weapons_[static_cast<std::size_t>(selection)], game_, attacker_loc_,
		defender_loc_);
	std::vector<gui::preview_pane*> panes{&pane};
	gui::show_dialog(disp_, surface(), _("Damage Calculations"), "", gui::dialog::OK_ONLY, nullptr, &panes);
	return -2;
}
