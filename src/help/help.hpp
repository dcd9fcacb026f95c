#pragma once

// The help model: the tree of sections and topics every help window shows,
// read from the game configuration's [help] and completed by the generators
// of the game data. It lives in module state, installed by a help_manager;
// a second tree holds the [section]s and [topic]s that no list reaches, so
// that their errors are reported too. Main thread only.

#include "help/help_topic.hpp"

#include <string>
#include <vector>

class config;
class gamemap;
struct game_data;

namespace help {

/** The tree every help window shows and searches. */
extern section toplevel;
/** The roots of the [help] content that no list reaches; never shown. */
extern section hidden_sections;

/** The topic a help window opens on when asked for none. */
extern const std::string default_topic;
/** The prefix of the generated unit topics. */
extern const std::string unit_prefix;
/** The prefix of the generated race sections. */
extern const std::string race_prefix;
/** The page shown in place of a unit topic that the tree lacks. */
extern const std::string unknown_unit_topic;

/** The most sections one tree may hold: listing a section several times copies its subtree each time. */
constexpr std::size_t max_sections = 10000;
/** The most topics one tree may hold, and the most bytes of their [help] texts: listed topics are copied too. */
constexpr std::size_t max_topics = 100000;
constexpr std::size_t max_text_bytes = 64 * 1024 * 1024;
/** The deepest section level parsed; a section listed deeper is left empty. */
constexpr int max_section_level = 15;

/**
 * Installs the model's context for its lifetime: the game configuration (an
 * empty one when null), the unit-type registry and the current map (both may
 * be null). Builds nothing; its end empties both trees so that the next help
 * window rebuilds. The title screen makes one around its help window, every
 * play controller one for its whole life.
 */
class help_manager
{
public:
	help_manager(const config* game_config, const game_data* data, const gamemap* map);
	~help_manager();
	help_manager(const help_manager&) = delete;
	help_manager& operator=(const help_manager&) = delete;
};

/** The installed game configuration, or null. */
const config* installed_game_config();
/** The installed unit-type registry, or null. */
const game_data* installed_game_data();
/** The installed map, or null. */
const gamemap* installed_map();

/** The credits as lines ('+' a heading, '-' an entry) for a campaign id; the shell installs it. */
typedef std::vector<std::string> (*credits_hook)(const std::string& campaign_id);
/** Installs @a hook (null: no credits) and returns the one it replaces. */
credits_hook set_credits_hook(credits_hook hook);

/**
 * The rule a help window applies before it opens: when the number of
 * encountered unit types or terrains or debug mode changed since the last
 * rebuild, or no tree was built since the last help manager ended, rebuild
 * both trees. True when it rebuilt.
 */
bool rebuild_if_changed();

/** Rebuilds both trees from the installed configuration; an error is written to standard error and ends the rebuild. */
void parse_config();

/** One help configuration parsed into a root section. Throws parse_error. */
section parse_section_tree(const config* help_cfg);

/** Fills @a sec from a [toplevel] or [section] node of @a help_cfg at @a level. Throws parse_error. */
void parse_config_internal(const config* help_cfg, const config* section_cfg, section& sec, int level = 0);

/** The first topic with @a id in @a sec or below it (depth first), or null. */
const topic* find_topic(const section& sec, const std::string& id);
/** The first section with @a id below @a sec (never @a sec itself), or null. */
const section* find_section(const section& sec, const std::string& id);

/** False for the ids the generators and the tree's root use. */
bool is_valid_id(const std::string& id);

/** Links to the visible topics listed by the [section] @a section_id of @a help_cfg. */
std::string generate_contents_links(const std::string& section_id, const config* help_cfg);
/** Links to the visible subsections of @a sec, then to the visible @a topics. */
std::string generate_contents_links(const section& sec, const std::vector<topic>& topics);

} // namespace help
