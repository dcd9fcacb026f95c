// The help the game ships (data/core/help.cfg) over the game's own units, in
// debug mode and with a map: every page parses, every link leads to a topic,
// every topic can be reached, and no [help] content is left unlisted.

#include "help/help.hpp"

#include "help/help_markup.hpp"
#include "help/help_support.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "support/terrain_cfg.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace {

using namespace korvane::test;

void all_topics(const help::section& sec, std::vector<const help::topic*>& out)
{
	for(const help::topic& t : sec.topics) {
		out.push_back(&t);
	}
	for(const auto& s : sec.sections) {
		all_topics(*s, out);
	}
}

/** The topics the help menu shows: visible topics and the pages of visible sections, all the way down. */
void menu_rows(const help::section& sec, std::vector<const help::topic*>& out)
{
	for(const help::topic& t : sec.topics) {
		if(t.id[0] != '.') {
			out.push_back(&t);
		}
	}
	for(const auto& s : sec.sections) {
		if(s->id[0] == '.') {
			continue;
		}
		if(const help::topic* page = help::find_topic(help::toplevel, ".." + s->id)) {
			out.push_back(page);
		}
		menu_rows(*s, out);
	}
}

TEST(shipped_help, every_topic_is_reached_and_every_link_leads_somewhere)
{
	help_test_scope scope;
	switch_scope debug(game_config::debug, true);
	const unit_data& core = core_unit_data();
	ASSERT_NE(core.cfg.child("help"), nullptr);

	// The game's units and two more: a recruit that advances into a type kept out of the help.
	config units = core.units();
	units.add_child("unit", parse("id=Help Recruit\nname=Help Recruit\nrace=vell\nmovement_type=walker\n"
								  "alignment=lawful\nadvanceto=Help Secret\nexperience=10"));
	units.add_child("unit", parse("id=Help Secret\nname=Help Secret\nrace=vell\nmovement_type=walker\n"
								  "alignment=lawful\nhide_help=yes"));
	game_data data;
	data.set_config(units);

	std::string map_text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < 4; ++y) {
		map_text += "Gg, Gg, Gg, Gg\n";
	}
	const gamemap map(core.cfg, map_text);
	for(const t_translation::terrain_code& code : map.terrain_codes()) {
		preferences::encountered_terrains().insert(code);
	}

	help::help_manager manager(&core.cfg, &data, &map);
	cerr_capture err;
	ASSERT_TRUE(help::rebuild_if_changed());
	EXPECT_EQ(err.str(), "");
	EXPECT_EQ(outline(help::hidden_sections), "toplevel()");
	EXPECT_NE(help::find_topic(help::toplevel, help::default_topic), nullptr);

	std::vector<const help::topic*> reached;
	menu_rows(help::toplevel, reached);
	std::set<const help::topic*> seen(reached.begin(), reached.end());
	std::deque<const help::topic*> queue(reached.begin(), reached.end());
	while(!queue.empty()) {
		const help::topic* t = queue.front();
		queue.pop_front();
		std::vector<std::string> pieces;
		try {
			pieces = t->text.parsed_text();
		} catch(const help::parse_error& e) {
			ADD_FAILURE() << t->id << ": " << e.message;
			continue;
		}
		for(const std::string& piece : pieces) {
			if(piece.compare(0, 5, "[ref]") != 0) {
				continue;
			}
			config block;
			read_kvl_string(block, piece);
			const std::string dst = block.child("ref")->get_attribute("dst").str();
			const help::topic* target = help::find_topic(help::toplevel, dst);
			if(target == nullptr) {
				ADD_FAILURE() << t->id << " links to '" << dst << "', which names no topic";
			} else if(seen.insert(target).second) {
				queue.push_back(target);
			}
		}
	}

	std::vector<const help::topic*> every;
	all_topics(help::toplevel, every);
	EXPECT_GT(every.size(), 40u);
	for(const help::topic* t : every) {
		// A type kept out of the help has a topic for direct look-ups only.
		if(t->id.compare(0, 6, ".unit_") == 0) {
			continue;
		}
		EXPECT_TRUE(seen.count(t) != 0) << t->id << " cannot be reached";
	}
	EXPECT_TRUE(seen.count(help::find_topic(help::toplevel, help::unknown_unit_topic)) != 0);
}

} // namespace
