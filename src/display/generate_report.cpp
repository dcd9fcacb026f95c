/*
 * Turns the current game state into small reports of marked-up texts and images with tooltips.
 * generate_report bundles its arguments into one struct, looks up the displayed unit if the kind
 * needs one, and then passes control to a helper for that kind or streams a short figure itself.
 * Kinds up to UNIT_PROFILE describe a unit and come back empty when the viewing team can see none
 * on the displayed hex. Colours travel inside the texts, as leading marks or as numbers in angle
 * brackets.
 */
#include "display/generate_report.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "preferences/general.hpp"
#include "rules/actions.hpp"
#include "rules/battle_context.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>

namespace reports {

namespace {

// The weapon ranges and damage types the game's units use: the data names them untranslated, so the
// catalogue takes them from here, where the sidebar (and the recruit dialog) look them up.
[[maybe_unused]] constexpr const char* weapon_words[] = {N_("melee"), N_("ranged"), N_("blade"), N_("pierce"),
	N_("impact"), N_("fire"), N_("frost"), N_("spirit")};

/** Everything one call reads, so the kinds need not pass fourteen values along. */
struct report_inputs
{
	// Holds references apart from the two side numbers, so the struct is valid only while
	// generate_report's arguments live. It is filled by position: swapping neighbours of the same
	// type, such as the two sides or the three hexes, would still compile.
	const gamemap& map;
	const unit_map& units;
	const std::vector<team>& teams;
	const team& current_team;
	int current_side;
	int playing_side;
	const map_location& loc;
	const map_location& mouseover;
	const map_location& displayed_unit_hex;
	const gamestatus& status;
	const std::set<std::string>& observers;
	const config& level;
};

std::string to_markup(const unit_color& c)
{
	return font::color2markup(SDL_Color{c.r, c.g, c.b, 0});
}

/** @a c as it stands out on the sidebar's panel: the darkest experience colours are too dark to read there. */
std::string readable_markup(const unit_color& c)
{
	// Packs the colour as 0xRRGGBB, the form handed to readable_on: 10, 20, 30 becomes 0x0A141E.
	return rgb_to_markup(readable_on(static_cast<rgb_color>(c.r) << 16 | static_cast<rgb_color>(c.g) << 8 | c.b,
		font::backdrop_sidebar));
}

report text_report(const std::string& text, const std::string& tooltip = std::string())
{
	report r;
	r.add_text(text, tooltip);
	return r;
}

/** "|" when another side plays, "#" for the viewer's own red figure, else "^". */
char side_mark(const report_inputs& in, bool negative)
{
	// Tested first, so a negative figure is not marked red while another side plays.
	if(in.current_side != in.playing_side) {
		return '|';
	}
	return negative ? '#' : '^';
}

// The four checks are independent, so several icons can appear, in this fixed order; a unit in
// none of these states yields an empty report.
report unit_status(const report_inputs& in, const unit& u, const map_location& hex)
{
	report r;
	if(in.map.on_board(hex) && u.invisible_at(hex, in.units, in.teams, true)) {
		r.add_image("misc/invisible.png",
			std::string(_("invisible: ")) + _("This unit is invisible. It cannot be seen or attacked by enemy units."));
	}
	if(utils::parse_bool(u.get_state("slowed"), false)) {
		r.add_image("misc/slowed.png", std::string(_("slowed: "))
										   + _("This unit has been slowed. It will only deal half its normal damage "
											   "when attacking."));
	}
	if(utils::parse_bool(u.get_state("poisoned"), false)) {
		r.add_image("misc/poisoned.png",
			std::string(_("poisoned: "))
				+ _("This unit is poisoned. It will lose 8 HP every turn until it can seek a cure to the poison in a "
					"village or from a friendly unit with the 'cures' ability.\n\nUnits cannot be killed by poison "
					"alone. The poison will not reduce it below 1 HP."));
	}
	if(utils::parse_bool(u.get_state("stoned"), false)) {
		r.add_image("misc/stone.png", std::string(_("stone: "))
										  + _("This unit has been turned to stone. It may not "
											  "move or attack."));
	}
	return r;
}

report unit_abilities(const unit& u, const map_location& hex)
{
	report r;
	const std::vector<std::string> abilities = u.ability_tooltips_at(hex);
	// Entries come in pairs, name then tooltip, and an unpaired last one is skipped. Four entries
	// give two names, with a comma after the first only.
	for(std::size_t i = 0; i + 1 < abilities.size(); i += 2) {
		std::string name = gettext_or_empty(abilities[i]);
		if(i + 2 < abilities.size()) {
			name += ", ";
		}
		r.add_text(name, abilities[i + 1]);
	}
	return r;
}

report unit_hp(const unit& u, const map_location& hex)
{
	std::ostringstream text;
	text << to_markup(u.hp_color()) << u.hitpoints() << '/' << u.max_hitpoints();

	std::vector<std::string> lines;
	for(const auto& entry : u.base_resistances()) {
		std::ostringstream line;
		line << gettext_or_empty(entry.first) << ": ";
		// resistance_against gives the percentage of damage taken, so 80 becomes 20% and 120
		// becomes -20%. The flag selects attacking or defending; both figures are printed only
		// where they differ.
		const int att = 100 - u.resistance_against(entry.first, true, hex);
		const int def = 100 - u.resistance_against(entry.first, false, hex);
		if(att != def) {
			line << att << "% / " << def;
		} else {
			line << def;
		}
		line << "%\n";
		lines.push_back(line.str());
	}
	// Sorting the finished lines orders them by translated name rather than by the key in the
	// data.
	std::sort(lines.begin(), lines.end());
	std::string tooltip = std::string(_("Resistances: ")) + "\n";
	for(const std::string& l : lines) {
		tooltip += l;
	}
	return text_report(text.str(), tooltip);
}

report unit_xp(const report_inputs& in, const unit& u)
{
	std::ostringstream text;
	// unit::max_experience already applies the process-wide percentage.
	text << readable_markup(u.xp_color()) << u.experience() << '/' << u.max_experience();
	const std::string& modifier = in.level["experience_modifier"].str();
	const std::string tooltip =
		std::string(_("Experience Modifier: ")) + (modifier.empty() ? std::string("100") : modifier) + "%";
	return text_report(text.str(), tooltip);
}

report unit_moves(const report_inputs& in, const unit& u)
{
	const bool stoned = utils::parse_bool(u.get_state("stoned"), false);
	const int moves = stoned ? 0 : u.movement_left();
	// Full white unless the unit's side is playing; only then do spent moves darken the figure.
	int grey = 255;
	if(u.side() == in.playing_side) {
		// At least 1, so a unit with no movement at all does not divide by zero.
		const int most = u.total_movement() > 1 ? u.total_movement() : 1;
		const float ratio = static_cast<float>(moves) / static_cast<float>(most);
		// Runs from 128 with no moves to 255 with all: 3 of 6 gives 128 + 63 = 191. Moves above
		// the maximum stay at 255 instead of exceeding the colour range.
		grey = ratio > 1.0f ? 255 : 128 + static_cast<int>(ratio * 127.0f);
	}
	std::ostringstream text;
	text << '<' << grey << ',' << grey << ',' << grey << '>' << std::max(moves, 0) << '/' << u.total_movement();
	return text_report(text.str());
}

// Each weapon adds an entry for damage and strikes, one for range and type, and a third if it has
// specials, each with its own tooltip. The weapon's context is this hex with no opponent set.
report unit_weapons(const report_inputs& in, const unit& u, const map_location& hex)
{
	const std::size_t team_index = static_cast<std::size_t>(static_cast<unsigned>(u.side() - 1));
	// Sides count from 1 and teams from 0. The range is tested before the lookup; a bad side is
	// logged and gives an empty report.
	if(u.side() < 1 || team_index >= in.teams.size()) {
		std::cerr << "illegal team index in reporting: " << (u.side() - 1) << "\n";
		return report();
	}
	const team& owner = in.teams[team_index];
	const bool slowed = utils::parse_bool(u.get_state("slowed"), false);

	report r;
	std::stringstream text, tooltip;
	// A copy, because setting the combat context changes the weapon while the unit is const.
	for(attack_type at : u.attacks()) {
		at.set_combat_context_from_unit(hex, map_location::null_location, u, true);
		// Held between 0 and the maximum before weapon_strikes sees it: 50 of 40 hit points count
		// as 40.
		const int hp = std::clamp(u.hitpoints(), 0, std::max(u.max_hitpoints(), 0));
		const unsigned strikes = weapon_strikes(at, hp, std::max(u.max_hitpoints(), 0));
		int damage = at.damage();
		if(slowed) {
			// Halves and rounds up, never below 1: 7 becomes 4 and 1 stays 1.
			damage = std::max((damage + 1) / 2, 1);
		}

		text << "<245,230,193>" << damage << '-' << strikes << ' ' << at.name() << '\n';
		tooltip << at.name() << '\n'
				<< damage << ' ' << sngettext("tooltip^damage", "damage", damage) << ", " << strikes << ' '
				<< sngettext("tooltip^attack", "attacks", static_cast<int>(strikes));
		r.add_text(text, tooltip);

		const std::string range = sgettext(at.range().c_str());
		const std::string type = gettext_or_empty(at.type());
		text << "<166,146,117>  " << range << "--" << type << "\n\n";
		tooltip << _("weapon range: ") << range << '\n' << _("damage type: ") << type << '\n';

		// The first visible enemy of each type decides its group.
		std::set<std::string> seen_types;
		// Sorted from the highest key down, so the types this weapon hurts most come first.
		std::map<int, std::vector<std::string>, std::greater<int>> groups;
		for(const unit_pair& p : in.units) {
			const unit& other = p.second;
			// Two teams matter here: the unit's owner decides who is an enemy, the viewing team
			// what may be shown. Fogged units, and the viewer's enemies while invisible, are
			// passed over before their type is recorded, so a visible one of the same type later
			// on still counts.
			if(!owner.is_enemy(other.side()) || in.current_team.fogged(p.first) || seen_types.count(other.type_id())
				|| (in.current_team.is_enemy(other.side()) && other.invisible_at(p.first, in.units, in.teams, true))) {
				continue;
			}
			seen_types.insert(other.type_id());
			// Taken as the defender on its own hex. A result of 120 is stored as +20, and 80 as
			// -20.
			const int resistance = other.resistance_against(at.type(), false, p.first);
			groups[resistance - 100].push_back(other.language_name().str());
		}
		for(auto& [key, names] : groups) {
			std::sort(names.begin(), names.end());
			tooltip << (key >= 0 ? "+" : "") << key << "% " << _("vs") << ' ' << utils::join(names, ',') << '\n';
		}
		r.add_text(text, tooltip);

		const std::vector<std::string> specials = at.special_tooltips(false);
		if(!specials.empty()) {
			// Specials are name and description pairs too; all those of one weapon share a single
			// entry and tooltip.
			for(std::size_t i = 0; i + 1 < specials.size(); i += 2) {
				text << "<166,146,117>  " << gettext_or_empty(specials[i]) << '\n';
				tooltip << gettext_or_empty(specials[i + 1]);
			}
			r.add_text(text, tooltip);
		}
	}
	return r;
}

// Kinds with a single text or picture are answered in place, the longer ones by the helpers above.
// The unit must exist: generate_report returns before this call if there is none.
report unit_report(TYPE type, const report_inputs& in, const unit& u, const map_location& hex)
{
	report r;
	switch(type) {
	case UNIT_DESCRIPTION:
		return text_report(u.user_description(), u.user_description());
	case UNIT_TYPE:
		return text_report(u.language_name().str(), u.get_cfg()["unit_description"].str());
	case UNIT_RACE:
		return text_report(u.race() != nullptr ? u.race()->name(u.gender()).str() : std::string());
	case UNIT_LEVEL:
		return text_report(std::to_string(u.level()));
	case UNIT_AMLA:
		for(const auto& [icon, description] : u.advancement_icons()) {
			r.add_image(icon, description);
		}
		return r;
	case UNIT_TRAITS:
		return text_report(u.traits_description().str(), u.modification_description("trait").str());
	case UNIT_STATUS:
		return unit_status(in, u, hex);
	case UNIT_ALIGNMENT: {
		const char* key = unit_type::alignment_id(u.alignment());
		// The tooltip is stored under the alignment's id with _description added; without such an
		// entry it is empty.
		const auto description = language::string_table.find(std::string(key) + "_description");
		return text_report(gettext_or_empty(key),
			description != language::string_table.end() ? description->second.str() : std::string());
	}
	case UNIT_ABILITIES:
		return unit_abilities(u, hex);
	case UNIT_HP:
		return unit_hp(u, hex);
	case UNIT_XP:
		return unit_xp(in, u);
	case UNIT_ADVANCEMENT_OPTIONS:
		for(const auto& [icon, description] : u.advancement_icon_map()) {
			r.add_image(icon, description);
		}
		return r;
	case UNIT_MOVES:
		return unit_moves(in, u);
	case UNIT_WEAPONS:
		return unit_weapons(in, u, hex);
	case UNIT_IMAGE:
		r.add_image(u.get_cfg()["image"].str() + u.image_mods(), std::string());
		return r;
	case UNIT_PROFILE:
		// The portrait in the side's colours too, like the picture on the map.
		r.add_image(u.profile() + u.image_mods(), std::string());
		return r;
	default:
		return r;
	}
}

report time_of_day_report(const report_inputs& in)
{
	const time_of_day lit = timeofday_at(in.status, in.units, in.mouseover, in.map);
	time_of_day tod = lit;
	// Under fog the tooltip's name and bonus come from a lookup that is given no units, unlike
	// timeofday_at.
	if(in.current_team.fogged(in.mouseover)) {
		tod = in.status.get_time_of_day_here(0, in.mouseover);
	}
	// A positive bonus helps lawful units, a negative one chaotic units: 25 prints +25% and -25%,
	// and 0 prints without a sign.
	const int b = tod.lawful_bonus;
	std::ostringstream tip;
	tip << tod.name.str() << '\n'
		<< _("Lawful units: ") << (b > 0 ? "+" : "") << b << "%\n"
		<< _("Neutral units: ") << "0%\n"
		<< _("Chaotic units: ") << (b < 0 ? "+" : "") << -b << '%';
	report r;
	r.add_image(lit.image + (preferences::flip_time() ? "~FL(horiz)" : ""), tip.str());
	return r;
}

report villages_report(const report_inputs& in, const team_data& data)
{
	std::size_t known = in.map.villages().size();
	// Under shroud only uncovered villages count towards the total, so it does not reveal how many
	// are still hidden.
	if(in.current_team.uses_shroud()) {
		known = static_cast<std::size_t>(std::count_if(in.map.villages().begin(), in.map.villages().end(),
			[&](const map_location& v) { return !in.current_team.shrouded(v); }));
	}
	std::ostringstream s;
	s << side_mark(in, false) << data.villages << '/' << known;
	return text_report(s.str());
}

report terrain_report(const report_inputs& in)
{
	const map_location& hex = in.mouseover;
	if(!in.map.on_board(hex) || in.current_team.shrouded(hex)) {
		return text_report(std::string());
	}
	const t_translation::terrain_code t = in.map.get_terrain(hex);
	if(t == t_translation::OFF_MAP_CODE) {
		return text_report(std::string());
	}
	const terrain_type& info = in.map.get_terrain_info(t);
	std::ostringstream s;
	if(info.is_village()) {
		// The owner is a team index, negative for none, hence the + 1 when it is compared with
		// side numbers.
		const int owner = village_owner(hex, in.teams);
		// Under fog a village reads as unowned, so a capture out of sight is not given away.
		if(owner < 0 || in.current_team.fogged(hex)) {
			s << info.income_description().str();
		} else if(owner + 1 == in.current_side) {
			s << info.income_description_own().str();
		} else if(in.current_team.is_enemy(owner + 1)) {
			s << info.income_description_enemy().str();
		} else {
			s << info.income_description_ally().str();
		}
		s << ' ';
	} else {
		s << info.name().str();
	}
	const t_translation::terrain_list& under = in.map.underlying_union_terrain(t);
	// The bracketed list names the terrains this one counts as, and is dropped when that is just
	// itself.
	if(!(under.size() == 1 && under.front() == t)) {
		std::vector<std::string> names;
		for(const t_translation::terrain_code& c : under) {
			names.push_back(in.map.get_terrain_info(c).name().str());
		}
		s << " (" << utils::join(names, ',') << ')';
	}
	return text_report(s.str());
}

report position_report(const report_inputs& in, const unit* u)
{
	const map_location& hex = in.mouseover;
	if(!in.map.on_board(hex) || in.map.get_terrain(hex) == t_translation::OFF_MAP_CODE) {
		return text_report(std::string());
	}
	std::ostringstream s;
	s << hex;
	// Cost and defence belong to the displayed unit, so they appear only when it is under the
	// mouse or on the selected hex, and not under shroud.
	if(u != nullptr && (in.displayed_unit_hex == hex || in.displayed_unit_hex == in.loc)
		&& !in.current_team.shrouded(hex)) {
		const t_translation::terrain_code t = in.map.get_terrain(hex);
		const int cost = u->movement_cost(t);
		const int defense = 100 - u->defense_modifier(t);
		// Costs above 98 count as impassable. With cost 2 and a modifier of 40 this prints
		// (60%,2); on an impassable hex the defence is kept only if the unit already stands there.
		if(cost <= 98) {
			s << " (" << defense << "%," << cost << ')';
		} else if(hex == in.displayed_unit_hex) {
			s << " (" << defense << "%,-)";
		} else {
			s << " (-)";
		}
	}
	return text_report(s.str());
}

report side_playing_report(const report_inputs& in)
{
	const std::size_t index = static_cast<std::size_t>(static_cast<unsigned>(in.playing_side - 1));
	if(in.playing_side < 1 || index >= in.teams.size()) {
		return report();
	}
	const team& playing = in.teams[index];
	// A side without a flag icon of its own uses the game's default; either one is recoloured for
	// the side.
	const std::string& icon = playing.flag_icon().empty() ? game_config::flag_icon_image : playing.flag_icon();
	report r;
	r.add_image(icon + "~RC(" + game_config::flag_rgb + ">" + team::side_colour_id(in.playing_side) + ")",
		playing.current_player());
	return r;
}

report observers_report(const report_inputs& in)
{
	report r;
	if(in.observers.empty()) {
		return r;
	}
	// A std::set is already in ascending order of the names.
	std::string tip = std::string(_("Observers:")) + "\n";
	for(const std::string& name : in.observers) {
		tip += name + "\n";
	}
	r.add_image(game_config::observer_image, tip);
	return r;
}

report clock_report()
{
	const std::time_t now = lg::wall_time();
	std::tm local{};
	if(localtime_r(&now, &local) == nullptr) {
		return report();
	}
	std::string format = preferences::clock_format();
	if(format.empty()) {
		format = "%H:%M";
	}
	// Room for nine characters and the terminator. strftime returns 0 for anything longer, and the
	// report is then empty.
	char buf[10];
	if(std::strftime(buf, sizeof(buf), format.c_str(), &local) == 0) {
		return report();
	}
	return text_report(buf);
}

report countdown_report(const report_inputs& in)
{
	const int t = in.current_team.countdown_time();
	// With no time on the countdown, the ordinary clock is shown in its place.
	if(t <= 0) {
		return clock_report();
	}
	// Milliseconds to whole seconds, rounded down: 65500 gives 65, drawn in yellow as 1:05.
	const int s = t / 1000;
	std::ostringstream text;
	text << (in.current_side == in.playing_side ? '{' : '|');
	if(s < 60) {
		text << "<200,0,0>";
	} else if(s < 120) {
		text << "<200,200,0>";
	}
	text << s / 60 << ':' << (s % 60 < 10 ? "0" : "") << s % 60;
	return text_report(text.str());
}

} // namespace

report generate_report(TYPE type, std::map<TYPE, std::string> report_contents, const gamemap& map,
	const unit_map& units, const std::vector<team>& teams, const team& current_team, int current_side, int playing_side,
	const map_location& loc, const map_location& mouseover, const map_location& displayed_unit_hex,
	const gamestatus& status, const std::set<std::string>& observers, const config& level)
{
	const report_inputs in{map, units, teams, current_team, current_side, playing_side, loc, mouseover,
		displayed_unit_hex, status, observers, level};

	const unit* u = nullptr;
	// Depends on the order of TYPE: the unit kinds must stay at the front, ending with
	// UNIT_PROFILE. POSITION wants the unit as well but copes without one, so it alone carries on
	// with a null pointer.
	if(type <= UNIT_PROFILE || type == POSITION) {
		const unit_map::const_iterator it = find_visible_unit(units, displayed_unit_hex, map, teams, current_team);
		if(it != units.end()) {
			u = &it->second;
		}
		if(u == nullptr && type != POSITION) {
			return report();
		}
	}
	if(type <= UNIT_PROFILE) {
		return unit_report(type, in, *u, displayed_unit_hex);
	}

	std::ostringstream s;
	switch(type) {
	case TIME_OF_DAY:
		return time_of_day_report(in);
	case TURN:
		// The turn after the last one exists only while the time runs out: never "4/3".
		if(status.number_of_turns() != -1) {
			s << std::min<long long>(status.turn(), status.number_of_turns()) << '/' << status.number_of_turns();
		} else {
			// A limit of -1 means unlimited turns, so only the current one is shown.
			s << status.turn();
		}
		s << '\n';
		return text_report(s.str());
	case GOLD:
		s << side_mark(in, current_team.gold() < 0) << current_team.gold();
		return text_report(s.str());
	case VILLAGES:
		return villages_report(in, calculate_team_data(current_team, current_side, units));
	case NUM_UNITS:
		s << side_mark(in, false) << count_side_units(units, current_side);
		return text_report(s.str());
	case UPKEEP: {
		const team_data data = calculate_team_data(current_team, current_side, units);
		s << side_mark(in, false) << data.expenses << " (" << data.upkeep << ')';
		return text_report(s.str());
	}
	case EXPENSES:
		s << side_mark(in, false) << calculate_team_data(current_team, current_side, units).expenses;
		return text_report(s.str());
	case INCOME: {
		const int income = calculate_team_data(current_team, current_side, units).net_income;
		s << side_mark(in, income < 0) << income;
		return text_report(s.str());
	}
	case TERRAIN:
		return terrain_report(in);
	case POSITION:
		return position_report(in, u);
	case SIDE_PLAYING:
		return side_playing_report(in);
	case OBSERVERS:
		return observers_report(in);
	case REPORT_COUNTDOWN:
		return countdown_report(in);
	case REPORT_CLOCK:
		return clock_report();
	case SELECTED_TERRAIN:
	case EDIT_LEFT_BUTTON_FUNCTION: {
		// The text comes from the caller's map; a kind not stored there gives a report with no
		// entry at all.
		const auto text = report_contents.find(type);
		return text != report_contents.end() ? text_report(text->second) : report();
	}
	default:
		// A programming error, so it stops the program in every build.
		std::cerr << "Assertion failed: false\n";
		std::abort();
	}
}

} // namespace reports
