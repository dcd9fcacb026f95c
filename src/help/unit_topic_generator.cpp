/*
 * Builds a unit type's help page by streaming markup into one string, from the images down to the
 * terrain table. Small helpers make links, measure cells and choose colours; each table is
 * collected row by row, every cell paired with its pixel width, and then handed to
 * generate_table(). Race names and advancement links come from the installed game data and the
 * terrain table from the installed map, and both are checked for null first. As topic_text keeps
 * the parsed result, a page reflects the state at its first display.
 */
#include "help/unit_topic_generator.hpp"

#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "help/help.hpp"
#include "help/help_generators.hpp"
#include "help/help_markup.hpp"
#include "map/map.hpp"
#include "map/terrain.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "preferences/game/game_preferences.hpp"
#include "units/game_data.hpp"

#include <cstdio>
#include <sstream>

namespace help {

namespace {

/** The font's style bit for bold. */
constexpr int bold_style = 1;
constexpr unsigned table_spacing = 20;

// Both values sit inside single quotes in the markup, so they are escaped to keep a quote in a
// name from ending the attribute early.
std::string ref(const std::string& dst, const std::string& text)
{
	return "<ref>dst='" + escape(dst) + "' text='" + escape(text) + "'</ref>";
}

unsigned width_of(const std::string& text, int style = 0)
{
	const int w = font::line_width(text, normal_font_size, style);
	// A negative measurement becomes 0, as the cast to unsigned would turn it into an enormous
	// column width.
	return w > 0 ? static_cast<unsigned>(w) : 0;
}

void push_bold_cell(table_row& row, const std::string& text)
{
	// The width is measured in the bold style, since bold text can be wider than the same text in
	// normal style.
	row.emplace_back(bold(text), width_of(text, bold_style));
}

/** "Advances from: " or "Advances to: " and the links of @a ids; an id that names no type writes nothing. */
void write_unit_links(std::ostream& ss, const char* label, const std::vector<std::string>& ids)
{
	// Callers mark the label with N_() for the catalogue only; the translation is looked up here.
	ss << sgettext(label);
	const game_data* data = installed_game_data();
	for(std::size_t i = 0; i < ids.size(); ++i) {
		if(data != nullptr) {
			const auto it = data->unit_types.find(ids[i]);
			if(it != data->unit_types.end()) {
				const unit_type& other = it->second;
				std::string name = other.type_name().str();
				std::string target = unit_prefix + other.id();
				// A type hidden from the help keeps its name with " (?)" added, but the link leads
				// to the shared unknown-unit page instead of its own.
				if(is_unit_hidden(other) || other.hide_help()) {
					target = unknown_unit_topic;
					name += " (?)";
				}
				ss << ref(target, name);
			}
		}
		if(i + 1 < ids.size()) {
			ss << ", ";
		}
	}
	ss << "\n";
}

const char* resistance_colour(long long r)
{
	// The bands are below 0 red, 0 to 20 yellow, 21 to 40 white and above 40 green.
	return r < 0 ? "red" : r <= 20 ? "yellow" : r > 40 ? "green" : "white";
}

const char* defense_colour(long long v)
{
	// The bands are up to 10 red, 11 to 30 yellow, 31 to 50 white and above 50 green.
	return v <= 10 ? "red" : v <= 30 ? "yellow" : v > 50 ? "green" : "white";
}

} // namespace

std::string unit_topic_generator::operator()() const
{
	std::ostringstream ss;
	const unit_type& male = type_.gender_variant(unit_race::MALE);
	const unit_type& female = type_.gender_variant(unit_race::FEMALE);

	// Images: the female one only when she is a type of her own.
	ss << "<img>src='" << male.image() << "~RC(" << male.flag_rgb() << ">1)"
	   << "'</img> ";
	// Comparing addresses tells whether gender_variant() returned the same object for both
	// genders, in which case one image is enough.
	if(&female != &male) {
		ss << "<img>src='" << female.image() << "~RC(" << female.flag_rgb() << ">1)"
		   << "'</img> ";
	}

	ss << "<format>font_size=" << 11 << " text=' " << escape(sgettext("level")) << " " << type_.level() << "'</format>";

	const std::string& profile_male = male.image_profile();
	const std::string& profile_female = female.image_profile();
	// A portrait is left out when it is empty or merely repeats the unit's image; the female one
	// is also left out when it equals the male one.
	if(!profile_male.empty() && profile_male != male.image()) {
		ss << "<img>src='" << profile_male << "' align='right'</img> ";
	}
	if(!profile_female.empty() && profile_female != profile_male && profile_female != female.image()) {
		ss << "<img>src='" << profile_female << "' align='right'</img> ";
	}
	ss << "\n";

	if(!type_.advances_from().empty()) {
		write_unit_links(ss, N_("Advances from: "), type_.advances_from());
	}
	if(!type_.advances_to().empty()) {
		write_unit_links(ss, N_("Advances to: "), type_.advances_to());
	}

	const std::string& race_id = type_.race();
	// This name stands when no game data is installed or the race id is not found there.
	std::string race_name = sgettext("race^Miscellaneous");
	if(const game_data* data = installed_game_data()) {
		const auto r = data->races.find(race_id);
		if(r != data->races.end()) {
			race_name = r->second.plural_name().str();
		}
	}
	ss << sgettext("Race: ") << ref(".." + race_prefix + race_id, race_name) << "\n";

	const std::vector<std::string>& abilities = type_.abilities();
	if(!abilities.empty()) {
		ss << sgettext("Abilities: ");
		for(std::size_t i = 0; i < abilities.size(); ++i) {
			// The link target uses the raw ability id and only the visible text is translated, so
			// targets do not depend on the language.
			ss << ref("ability_" + abilities[i], gettext_or_empty(abilities[i]));
			if(i + 1 < abilities.size()) {
				ss << ", ";
			}
		}
		ss << "\n";
	}
	if(!type_.advances_to().empty() || !abilities.empty()) {
		ss << "\n";
	}

	const std::string gap = jump(30);
	ss << sgettext("HP: ") << type_.hitpoints() << gap << sgettext("Moves: ") << type_.movement() << gap
	   << sgettext("Cost: ") << type_.cost() << gap << sgettext("Alignment: ") << "<ref>dst='time_of_day' text='"
	   << unit_type::alignment_description(type_.alignment()) << "'</ref>" << gap;
	// Required experience is shown only for a type that has something to advance to.
	if(!type_.advances_to().empty()) {
		ss << sgettext("Required XP: ") << type_.experience_needed();
	}

	// The description may hold markup of its own.
	ss << "\n\n" << type_.unit_description().str();

	const std::vector<attack_type> attacks = type_.attacks();
	if(!attacks.empty()) {
		ss << "\n\n<header>text='" << escape(sgettext("unit help^Attacks")) << "'</header>\n\n";
		table_spec table;
		table_row header;
		// An empty, zero-width heading stands above the icon column, keeping the later headings
		// over their cells.
		header.emplace_back("", 0);
		push_bold_cell(header, sgettext("unit help^Name"));
		push_bold_cell(header, sgettext("Type"));
		push_bold_cell(header, sgettext("Strikes"));
		push_bold_cell(header, sgettext("Range"));
		push_bold_cell(header, sgettext("Special"));
		table.push_back(header);
		for(const attack_type& attack : attacks) {
			table_row row;
			// The icon is loaded only to learn its width for the table; a missing image counts as
			// 0 pixels.
			const surface icon = image::get_image(image::locator(attack.icon()), image::UNSCALED);
			row.emplace_back("<img>src='" + attack.icon() + "'</img>",
				icon.null() ? 0u : static_cast<unsigned>(icon->w));
			push_table_cell(row, attack.name());
			push_table_cell(row, gettext_or_empty(attack.type()));
			push_table_cell(row, std::to_string(attack.damage()) + "-" + std::to_string(attack.num_attacks()));
			push_table_cell(row, sgettext(attack.range().c_str()));
			const std::vector<std::string> specials = attack.special_tooltips(true);
			if(specials.size() >= 2) {
				std::string links;
				std::string last;
				// The list is read in pairs and only the first entry of each is used. With four
				// entries, i = 0 writes a link and a comma (0 + 3 < 4), and i = 2 writes the last
				// link without one.
				for(std::size_t i = 0; i + 1 < specials.size(); i += 2) {
					last = gettext_or_empty(specials[i]);
					// The special's topic goes by the name without its parenthesised remark.
					links += ref("weaponspecial_" + special_topic_name(specials[i]), last);
					if(i + 3 < specials.size()) {
						links += ", ";
					}
				}
				row.emplace_back(links, width_of(last));
			}
			table.push_back(row);
		}
		ss << generate_table(table, table_spacing);
	}

	ss << "\n\n<header>text='" << escape(sgettext("Resistances")) << "'</header>\n\n";
	table_spec resistances;
	table_row resistance_header;
	push_bold_cell(resistance_header, sgettext("Attack Type"));
	push_bold_cell(resistance_header, sgettext("Resistance"));
	resistances.push_back(resistance_header);
	for(const auto& [damage_type, value] : type_.movement_type().damage_table()) {
		// The table holds the share of damage taken, so resistance is its complement: "80" gives
		// 20 (yellow) and "120" gives -20 (red). The long long constant keeps the subtraction from
		// overflowing int at extreme values.
		const long long r = 100LL - clamped_atoi(value.c_str());
		char percent[16];
		// Pads the number to four characters, so 20 becomes "  20%" and -20 becomes " -20%".
		std::snprintf(percent, sizeof percent, "% 4lld%%", r);
		table_row row;
		push_table_cell(row, gettext_or_empty(damage_type));
		// The cell's width is that of the visible percentage alone, not of the markup around it.
		row.emplace_back(std::string("<format>color=") + resistance_colour(r) + " text='" + percent + "'</format>",
			width_of(percent));
		resistances.push_back(row);
	}
	ss << generate_table(resistances, table_spacing);

	// Without an installed map there is no terrain information, and the page ends after the
	// resistances.
	if(const gamemap* map = installed_map()) {
		ss << "\n\n<header>text='" << escape(sgettext("Terrain Modifiers")) << "'</header>\n\n";
		table_spec terrains;
		table_row terrain_header;
		push_bold_cell(terrain_header, sgettext("Terrain"));
		push_bold_cell(terrain_header, sgettext("Defense"));
		push_bold_cell(terrain_header, sgettext("Movement Cost"));
		terrains.push_back(terrain_header);
		const int moves = type_.movement();
		for(const t_translation::terrain_code& terrain : preferences::encountered_terrains()) {
			if(terrain == t_translation::FOG_CODE || terrain == t_translation::VOID_CODE
				|| terrain == t_translation::OFF_MAP_CODE) {
				continue;
			}
			const terrain_type& info = map->get_terrain_info(terrain);
			// Aliases and mixed terrains are described by the terrains they stand for.
			const t_translation::terrain_list& unions = info.union_aliases();
			// Keeps a terrain only if its alias list is exactly itself; one that stands for
			// another code, or for two or more, is skipped, as are the default and void codes.
			if(unions.size() != 1 || unions.front() != info.code() || info.code() == t_translation::terrain_code()
				|| info.code() == t_translation::VOID_CODE) {
				continue;
			}
			const std::string& name = info.name().str();
			table_row row;
			row.emplace_back("<ref>text='" + escape(name) + "' dst='" + escape("terrain_" + info.id()) + "'</ref>",
				width_of(name));
			// The modifier is the complement of the defense shown: 60 gives 40%, which falls in
			// the white band.
			const long long defense = 100LL - type_.movement_type().defense_modifier(*map, terrain);
			const std::string defense_text = std::to_string(defense) + "%";
			row.emplace_back(std::string("<format>color=") + defense_colour(defense) + " text='" + defense_text
								 + "'</format>",
				width_of(defense_text));
			const int cost = type_.movement_type().movement_cost(*map, terrain);
			// The test against the unit's moves comes first, so a cost it cannot pay is red even
			// when that cost is 1. With 5 moves, 6 is red, 3 yellow and 1 white.
			const char* cost_colour = cost > moves ? "red" : cost <= 1 ? "white" : "yellow";
			push_table_cell(row,
				std::string("<format>color=") + cost_colour + " text='" + std::to_string(cost) + "'</format>");
			terrains.push_back(row);
		}
		ss << generate_table(terrains, table_spacing);
	}
	return ss.str();
}

} // namespace help
