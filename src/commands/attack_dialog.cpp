/*
 * Lets the player choose a weapon for an attack and then carries the attack out. usable_weapons
 * computes a battle_context for each weapon the attacker can use, attack_menu_row turns each into
 * a menu row, and the row chosen leads back to its context by index. Until a row is confirmed the
 * fight has not begun and the undo history is untouched. Afterwards the undo and redo stacks and
 * the reach are cleared, attack_command runs the fight, and advancement, display and victory check
 * follow in that order.
 */
#include "commands/attack_dialog.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "commands/attack_prediction_display.hpp"
#include "commands/mouse_handler.hpp"
#include "commands/unit_preview_pane.hpp"
#include "display/game_display.hpp"
#include "media/cursor.hpp"
#include "replay/replay.hpp"
#include "rules/advancement.hpp"
#include "rules/battle_context.hpp"
#include "rules/commands.hpp"
#include "rules/game_board.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"

#include <memory>
#include <new>

namespace {

// Gives three lines: the name, then damage, blows and chance to hit such as "7-3  (60%)", then the
// specials with the padding.
std::string weapon_column(const attack_type& weapon, const battle_context::unit_stats& stats,
	const std::string& specials, const std::string& pad)
{
	return "~" + weapon.name() + "\n" + std::to_string(stats.damage) + "-" + std::to_string(stats.num_blows) + " "
		   + " (" + std::to_string(stats.chance_to_hit) + "%)\n" + specials + pad;
}

} // namespace

std::string attack_menu_row(const battle_context& bc, const unit& attacker, const map_location& attacker_loc,
	const unit& defender, const map_location& defender_loc, bool preselected)
{
	const battle_context::unit_stats& a = bc.get_attacker_stats();
	const battle_context::unit_stats& d = bc.get_defender_stats();
	// A defender without a weapon answers with an attack of all defaults.
	static const attack_type no_weapon{config()};
	// Works on copies, because setting the combat context changes the weapon and the contexts in
	// the list must stay as they are.
	attack_type a_weapon = a.weapon != nullptr ? *a.weapon : no_weapon;
	attack_type d_weapon = d.weapon != nullptr ? *d.weapon : no_weapon;
	a_weapon.set_combat_context_from_unit(attacker_loc, defender_loc, attacker, true);
	d_weapon.set_combat_context_from_unit(attacker_loc, defender_loc, defender, false);
	const std::string a_specials = a_weapon.weapon_specials();
	const std::string d_specials = d.weapon != nullptr ? d_weapon.weapon_specials() : std::string();
	// When just one side has specials, the space gives the other column a third line that is not
	// empty; without specials on either side both stay empty.
	const std::string pad = a_specials.empty() && d_specials.empty() ? "" : " ";
	std::string range = a_weapon.range().empty() ? d_weapon.range() : a_weapon.range();
	// An empty message id makes gettext return the catalogue header, so an empty range is not
	// looked up.
	if(!range.empty()) {
		range = dsgettext("korvane", range.c_str());
	}
	// The row has five columns parted by '=': attacker icon, attacker weapon, range, defender
	// weapon and defender icon.
	std::string row = preselected ? "*" : "";
	row += "&" + a_weapon.icon() + "=";
	row += weapon_column(a_weapon, a, a_specials, pad) + "=";
	row += "<245,230,193>- " + range + " -=";
	row += weapon_column(d_weapon, d, d_specials, pad) + "=";
	row += "&" + d_weapon.icon();
	return row;
}

// Needs a unit at attacker_loc, since the lookup is not checked. best is an index into the
// returned list and is 0 for an empty list too, so callers must check the size before using it.
std::vector<battle_context> usable_weapons(const gamemap& map, const std::vector<team>& teams, const unit_map& units,
	const gamestatus& status, const game_data& data, const map_location& attacker_loc, const map_location& defender_loc,
	std::size_t& best)
{
	std::vector<battle_context> weapons;
	best = 0;
	const std::vector<attack_type>& attacks = units.find(attacker_loc)->second.attacks();
	for(std::size_t i = 0; i < attacks.size(); ++i) {
		// Skipped attacks make list positions differ from attack numbers: if attack 1 of 0, 1 and
		// 2 is skipped, entry 1 is attack 2. The real number has to be read from the stats of the
		// entry.
		if(attacks[i].attack_weight() <= 0) {
			continue;
		}
		weapons.emplace_back(map, teams, units, status, data, attacker_loc, defender_loc, static_cast<int>(i), -1, 0.0,
			nullptr);
		// The first entry is the best so far without a comparison; each later one is measured
		// against the current best, and only a better one replaces it.
		if(weapons.size() > 1 && weapons.back().better_attack(weapons[best], 0.5)) {
			best = weapons.size() - 1;
		}
	}
	return weapons;
}

namespace events {

// Turns running out of memory into a logged message and false. Other exceptions pass through,
// among them the one that run_attack_dialog throws when the fight ends the game.
bool mouse_handler::start_attack(unit_map::iterator attacker, unit_map::iterator defender)
{
	try {
		return run_attack_dialog(attacker, defender);
	} catch(const std::bad_alloc&) {
		lg::data_problem_stream() << "Memory exhausted a unit has either a lot hitpoints or a negative amount.\n";
		return false;
	}
}

bool mouse_handler::run_attack_dialog(unit_map::iterator attacker, unit_map::iterator defender)
{
	if(gui_ == nullptr || attacker == units_.end() || defender == units_.end()) {
		return false;
	}
	// The units may move or die during the fight: keep their hexes.
	const map_location attacker_loc = attacker->first;
	const map_location defender_loc = defender->first;

	std::size_t best = 0;
	std::vector<battle_context> weapons =
		usable_weapons(map_, teams_, units_, status_, data_, attacker_loc, defender_loc, best);
	std::vector<std::string> rows;
	for(std::size_t i = 0; i < weapons.size(); ++i) {
		rows.push_back(
			attack_menu_row(weapons[i], attacker->second, attacker_loc, defender->second, defender_loc, i == best));
	}

	gui_->highlight_hex(map_location::null_location);
	gui_->draw(true, true);

	// The block ends the life of the panes and the prediction button before the attack can change
	// or remove the units they were made from.
	int result = -1;
	{
		dialogs::units_list_preview_pane attacker_pane(*gui_, &map_, attacker->second,
			dialogs::unit_preview_pane::SHOW_BASIC, true);
		dialogs::units_list_preview_pane defender_pane(*gui_, &map_, defender->second,
			dialogs::unit_preview_pane::SHOW_BASIC, false);
		std::vector<gui::preview_pane*> panes{&attacker_pane, &defender_pane};
		const fight_view game{map_, teams_, units_, status_, data_};
		attack_prediction_displayer prediction(*gui_, weapons, game, attacker_loc, defender_loc);
		std::vector<gui::dialog::dialog_button_info> buttons{{&prediction, _("Damage Calculations")}};
		result = gui::show_dialog(*gui_, surface(), _("Attack Enemy"), std::string(_("Choose weapon:")) + "\n",
			gui::dialog::OK_CANCEL, &rows, &panes, "", nullptr, 256, nullptr, -1, -1, nullptr, &buttons);
	}
	cursor::set(cursor::NORMAL);
	// Covers a cancelled dialog and any result that is not a row. With no usable weapon the list
	// is empty, so every result is turned down here.
	if(result < 0 || static_cast<std::size_t>(result) >= weapons.size()) {
		return false;
	}

	const battle_context& chosen = weapons[static_cast<std::size_t>(result)];
	const int attacker_weapon = chosen.get_attacker_stats().attack_num;
	const int defender_weapon = chosen.get_defender_stats().attack_num;
	// Read before the fight, because the defender may be gone afterwards while its side is still
	// needed for the advancement.
	const int defender_side = defender->second.side();
	attacker->second.set_goto(map_location::null_location);

	// Done only after the choice is confirmed, so that cancelling the dialog leaves the earlier
	// moves open to undo.
	clear_undo_stack();
	redo_stack_.clear();
	reach_ = paths();
	gui_->clear_attack_indicator();
	gui_->unhighlight_reach();
	gui_->draw(true, false);

	display_interface* disp = &gui_->engine_interface();
	game_state* state = game_events::get_state_of_game();
	// Stands in when the events hold no game state, so that the board can be built either way.
	game_state no_state;
	const game_board board{map_, units_, teams_, status_, data_, state != nullptr ? *state : no_state};
	attack_outcome outcome = attack_command(disp, board, side_num_, attacker_loc, defender_loc, attacker_weapon,
		defender_weapon, &recorder, true);
	// A refused attack leaves before the bonus count, the advancements and the victory check.
	if(!outcome.refused.empty()) {
		ERR_LOG(lg::log_domain_engine) << "attack refused: " << outcome.refused;
		return false;
	}
	team& current = current_team();
	current.set_action_bonus_count(current.action_bonus_count() + 1);

	// The units are named by hex from here on, as the iterators may no longer be valid after the
	// fight. The attacker goes first.
	dialogs::advance_unit(data_, map_, units_, attacker_loc, disp, false);
	const team* defender_team = board.side(defender_side);
	// A side that is not found counts as not human, which makes the last argument below true; for
	// a human defender it is false, as for the attacker.
	const bool defender_human = defender_team != nullptr && defender_team->is_human();
	dialogs::advance_unit(data_, map_, units_, defender_loc, disp, !defender_human);
	// The pointer is back where it was, still over the defender most often; the
	// sidebar shows the attacker as the fight left it (or, when it fell, the
	// unit under the pointer), never one no longer on the map.
	gui_->highlight_hex(hover_hex_);
	gui_->display_unit_hex(attacker_loc);
	gui_->invalidate_unit();
	// Thrown only now, so that advancements and the sidebar are up to date before control leaves;
	// the victory check below is then skipped.
	if(outcome.ended) {
		throw *outcome.ended;
	}
	check_victory(units_, teams_, disp);
	gui_->draw(true, false);
	return true;
}

} // namespace events
