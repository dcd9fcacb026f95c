#pragma once

// The topics and sections the help derives from the game data: one topic per
// ability and weapon special of the shown unit types, the unit topics of each
// race with the race's page, and one section per race. A unit type the player
// has not met is shown nowhere, unless debug mode is on. Everything is read
// from the registry the help manager installed; without one, nothing is made.

#include "help/help_topic.hpp"

#include <string>
#include <vector>

class config;
class unit_type;

namespace help {

/** The topics of a "generator" name: "abilities", "weapon_specials" or "units:" and a race id. */
std::vector<topic> generate_topics(bool sort_generated, const std::string& generator);

/** Appends one section per race of the shown unit types to @a sec (at @a level). Throws parse_error. */
void generate_sections(const config* help_cfg, section& sec, int level);

/** The topics of the shown unit types of @a race, then the race's page. */
std::vector<topic> generate_unit_topics(bool sort_generated, const std::string& race);

/** One topic per ability name of the shown unit types, in byte order unless sorted by title. */
std::vector<topic> generate_ability_topics(bool sort_generated);

/** One topic per weapon special name of the shown unit types, in byte order unless sorted by title. */
std::vector<topic> generate_weapon_special_topics(bool sort_generated);

/** Whether the help leaves @a type out: outside debug mode, when the player has not met it. */
bool is_unit_hidden(const unit_type& type);

/** The link of a unit list: "<ref>text='name' dst='unit_id'</ref>". */
std::string unit_link(const unit_type& type);

/**
 * The name a weapon special's topic goes by: its name cut before the first
 * '(' (a remark in parentheses), the blank before it kept.
 */
std::string special_topic_name(const std::string& name);

} // namespace help
