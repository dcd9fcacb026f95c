#pragma once

// What the help tests share: a scope that gives each test an empty help
// model, no encountered units or terrains and debug mode off (and puts back
// what was there), and the fixture unit types.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "help/help.hpp"
#include "media/font.hpp"
#include "preferences/game/game_preferences.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace korvane::test {

class help_test_scope
{
public:
	help_test_scope() : units_(preferences::encountered_units()), terrains_(preferences::encountered_terrains())
	{
		preferences::encountered_units().clear();
		preferences::encountered_terrains().clear();
		// Widths measured without fonts are 0; no earlier test's widths linger.
		font::close_all_fonts();
	}
	~help_test_scope()
	{
		preferences::encountered_units() = units_;
		preferences::encountered_terrains() = terrains_;
		font::close_all_fonts();
	}
	help_test_scope(const help_test_scope&) = delete;
	help_test_scope& operator=(const help_test_scope&) = delete;

private:
	std::set<std::string> units_;
	std::set<t_translation::terrain_code> terrains_;
	switch_scope debug_{game_config::debug, false};
};

inline std::string fixture_text(const std::string& name)
{
	std::ifstream in(std::string(KORVANE_FIXTURES_DIR) + "/help/" + name, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

/** The fixture unit types of tests/fixtures/help/units.cfg. */
inline std::unique_ptr<unit_data> help_units()
{
	return unit_data_from(fixture_text("units.cfg"));
}

/** The tree as "id(topic,topic)[subsection subsection]", to compare whole trees at a glance. */
inline std::string outline(const help::section& sec)
{
	std::string res = sec.id + "(";
	for(std::size_t i = 0; i < sec.topics.size(); ++i) {
		res += (i > 0 ? "," : "") + sec.topics[i].id;
	}
	res += ")";
	if(!sec.sections.empty()) {
		res += "[";
		for(std::size_t i = 0; i < sec.sections.size(); ++i) {
			res += (i > 0 ? " " : "") + outline(*sec.sections[i]);
		}
		res += "]";
	}
	return res;
}

/** The titles of @a topics, joined by "|". */
inline std::string titles(const std::vector<help::topic>& topics)
{
	std::string res;
	for(const help::topic& t : topics) {
		res += (res.empty() ? "" : "|") + t.title;
	}
	return res;
}

/** The ids of @a topics, joined by "|". */
inline std::string ids(const std::vector<help::topic>& topics)
{
	std::string res;
	for(const help::topic& t : topics) {
		res += (res.empty() ? "" : "|") + t.id;
	}
	return res;
}

/** The runs and blocks of a topic's text, from a copy (the topic itself keeps its generator). */
inline std::vector<std::string> parsed(const help::topic& t)
{
	const help::topic copy = t;
	return copy.text.parsed_text();
}

} // namespace korvane::test
