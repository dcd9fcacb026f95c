/*
 * Runs filters written as KVL text against a small two-sided scenario and compares which units
 * they accept. The text goes through node to a config, matches asks one unit about it at a given
 * hex, and picked joins the answers of the whole scenario into one string. The later tests each
 * build their own scenario, because they change fog, units or variables before asking again.
 * Positions in strings and in at count from 1, map_location from 0: 2,2 is map_location(1, 1).
 */
#include "units/unit.hpp"

#include "scenario/terrain_filter.hpp"
#include "support/filter_fixture.hpp"

#include <gtest/gtest.h>

using korvane::test::filter_scenario;

namespace {

config node(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

bool matches(const unit& u, const std::string& kvl, const map_location& loc)
{
	// The config must be a named local: variable_config is given its address and reads it while
	// the question runs.
	const config f = node(kvl);
	return u.matches_filter(variable_config(&f), loc);
}

/** The names of the units (by 1-based position, recall units as "recall") a filter picks. */
std::string picked(const filter_scenario& s, const std::string& kvl)
{
	std::string res;
	for(const auto& p : s.units) {
		if(matches(p.second, kvl, p.first)) {
			res += (res.empty() ? "" : " ") + std::to_string(p.first.x + 1) + "," + std::to_string(p.first.y + 1);
		}
	}
	for(const unit& u : s.recall) {
		// A recall unit stands on no hex, so it is asked at -1,-1 and printed as a word, after the
		// units of the map.
		if(matches(u, kvl, map_location(-1, -1))) {
			res += (res.empty() ? "" : " ") + std::string("recall");
		}
	}
	return res;
}

} // namespace

// The empty filter accepts all thirteen units, the full list that the other rows cut down. A value
// that cannot be read, such as level=many, picks nobody, while gender=Female picks everyone but
// the one female unit, because case counts. A plain [filter_adjacent] wants at least one matching
// neighbour; count=0 wants none, so it also takes the recall unit.
TEST(unit_filter, keys_over_the_scenario)
{
	filter_scenario s;
	struct row
	{
		const char* filter;
		std::string expected;
	} rows[] = {
		{"", "1,5 2,2 2,3 3,2 3,3 4,2 5,5 6,4 6,5 7,5 8,1 8,6 recall"},
		{"description=Tarrow", "2,2"},
		{"speaker=Morrow", "6,4"},
		{"type=Vell Slinger", "2,3"},
		{"type=Vell Slinger , Ysk Hollow", "2,3 6,4"},
		{"type=Vell Slingers,Other", ""},
		{"type=Vell", ""},
		{"type=$wanted_type", "2,3"},
		{"side=2", "3,3 6,4 6,5 7,5 8,1 8,6"},
		{"side=0", ""},
		{"side=two", ""},
		{"x,y=recall,recall", "recall"},
		{"x=2", "2,2 2,3"},
		{"x,y=2-3,2", "2,2 3,2"},
		{"gender=female", "2,3"},
		{"gender=Female", "1,5 2,2 3,2 3,3 4,2 5,5 6,4 6,5 7,5 8,1 8,6 recall"},
		{"canrecruit=yes", "2,2 6,4"},
		{"role=guard", "2,2"},
		{"ai_special=guardian", "4,2"},
		{"level=many", ""},
		{"level=2", "1,5 3,3 8,6 recall"},
		{"level=0, 2", "1,5 3,3 4,2 8,6 recall"}, // a list, as side and type take
		{"level=1,0", "2,2 2,3 4,2 5,5 6,4 6,5 7,5"},
		{"level=7,x", ""},
		{"find_in=stored", "2,2 recall"},
		{"find_in=stored[1]", "recall"},
		{"find_in=nothing_here", ""},
		{"[filter_location]\nterrain=Hh\n[/filter_location]", ""},
		{"[filter_location]\nterrain=Gg^Vh\n[/filter_location]", ""},
		{"[kvl_filter]\nside=1\ncanrecruit=yes\n[/kvl_filter]", "2,2"},
		{"side=1\n[not]\nx=2\n[/not]", "1,5 3,2 4,2 5,5 recall"},
		{"side=5\n[or]\ndescription=Morrow\n[/or]", "6,4"},
		{"[filter_adjacent]\nside=2\n[/filter_adjacent]", "2,2 2,3 3,2 4,2 5,5 6,4 6,5 7,5"},
		{"[filter_adjacent]\ncount=0\n[/filter_adjacent]", "1,5 8,1 8,6 recall"},
		{"side=1\n[filter_adjacent]\nis_enemy=yes\ncount=2-6\n[/filter_adjacent]", "5,5"},
	};
	for(const row& r : rows) {
		EXPECT_EQ(picked(s, r.filter), r.expected) << r.filter;
	}
}

TEST(unit_filter, combinators_fold_left_and_skip_what_cannot_change)
{
	filter_scenario s;
	const unit& tarrow = s.at(2, 2);
	// An [or] after passing tests is never run: a budget of one charge shows it.
	const std::string passing_or = "side=1\n[or]\nside=2\n[/or]\n[or]\nside=2\n[/or]";
	{
		filter_budget_scope outer;
		EXPECT_TRUE(matches(tarrow, passing_or, map_location(1, 1)));
		EXPECT_EQ(filter_budget_scope::spent(), 1u);
	}
	{
		filter_budget_scope outer;
		// Tarrow is on side 1, so side=2 fails at one charge. The empty [and] and [not] cannot
		// turn a failure into a pass and cost nothing. The [or] passes him for the second charge,
		// and the last [not] rejects him for the third, since his role is guard.
		EXPECT_FALSE(
			matches(tarrow, "side=2\n[and]\n[/and]\n[not]\n[/not]\n[or]\nside=1\n[/or]\n[not]\nrole=guard\n[/not]",
				map_location(1, 1)));
		EXPECT_EQ(filter_budget_scope::spent(), 3u) << "own tests, the [or], then the last [not]";
	}
}

// Inside the nested filter, type=$this_unit.type compares a neighbour with itself and leaves
// side=2 to decide. The description after it compares Tarrow with himself, which holds only if the
// outer binding is back by then.
TEST(unit_filter, this_unit_names_the_neighbour_inside_filter_adjacent)
{
	filter_scenario s;
	const unit& tarrow = s.at(2, 2);
	// The neighbour under test is "this_unit" inside; the filtered unit after it.
	EXPECT_TRUE(matches(tarrow,
		"[filter_adjacent]\ntype=$this_unit.type\nside=2\n[/filter_adjacent]\ndescription=$this_unit.description",
		map_location(1, 1)));
	EXPECT_FALSE(matches(tarrow, "[filter_adjacent]\ndescription=$this_unit.id\nside=9\n[/filter_adjacent]",
		map_location(1, 1)));
	EXPECT_EQ(s.state.get_variable_const("this_unit.description").str(), "") << "the binding ends with the question";
}

TEST(unit_filter, vision_against_fog)
{
	filter_scenario s;
	const unit& morrow = s.at(6, 4);
	const map_location at(5, 3);
	// Side 1 has fog everywhere: Morrow is in its fog until the hex is cleared.
	EXPECT_FALSE(matches(morrow, "[filter_vision]\n[/filter_vision]", at));
	EXPECT_TRUE(matches(morrow, "[filter_vision]\nvisible=no\n[/filter_vision]", at));
	s.teams[0].clear_fog(at);
	EXPECT_TRUE(matches(morrow, "[filter_vision]\nviewing_side=1\n[/filter_vision]", at));
	EXPECT_FALSE(matches(morrow, "[filter_vision]\nviewing_side=\n[/filter_vision]", at)) << "no viewer fails";
	// Side numbers outside the sides are no viewers, and no side's index is read past the list.
	EXPECT_FALSE(matches(morrow, "[filter_vision]\nviewing_side=3-40\n[/filter_vision]", at));
	const unit& tarrow = s.at(2, 2);
	EXPECT_FALSE(matches(tarrow, "[filter_vision]\nviewing_side=1-2\n[/filter_vision]", map_location(1, 1)));
	s.teams[0].clear_fog(map_location(1, 1));
	EXPECT_TRUE(matches(tarrow, "[filter_vision]\nviewing_side=1-2\n[/filter_vision]", map_location(1, 1)));
}

TEST(unit_filter, location_filter_inside_and_unit_filter_inside_it)
{
	filter_scenario s;
	EXPECT_EQ(picked(s, "[filter_location]\n[filter_adjacent_location]\nterrain=Ww\n[/filter_adjacent_location]\n[/"
						"filter_location]"),
		"4,2");
	// The recall unit is on side 1 too, but it stands on no hex where the inner filter could find
	// it, so it is missing here.
	EXPECT_EQ(picked(s, "[filter_location]\n[filter]\nside=1\n[/filter]\n[/filter_location]"),
		"1,5 2,2 2,3 3,2 4,2 5,5");
}

TEST(unit_filter, nesting_beyond_the_budget_fails_instead_of_running_on)
{
	filter_scenario s;
	std::string deep;
	for(int i = 0; i < 12; ++i) {
		// Each round wraps the text in one more level. count=0-6 accepts any number of matching
		// neighbours, so no level fails by its count; the work multiplies with the neighbours, and
		// only the budget makes the answer false.
		deep = "[filter_adjacent]\ncount=0-6\n" + deep + "[/filter_adjacent]\n";
	}
	const unsigned long saved = filter_budget_scope::limit;
	filter_budget_scope::limit = 10000;
	EXPECT_FALSE(matches(s.at(2, 2), deep, map_location(1, 1)));
	// The limit is static and shared by all tests, so it is put back before the next question.
	filter_budget_scope::limit = saved;
	EXPECT_TRUE(matches(s.at(2, 2), "side=1", map_location(1, 1))) << "the next question starts afresh";
}

TEST(unit_filter, a_side_outside_the_side_list_has_no_enemies_and_no_viewers)
{
	filter_scenario s;
	const map_location at(6, 3); // 7,4: beside Morrow and u9 of side 2
	for(const int side : {0, 3, 7, -1}) {
		SCOPED_TRACE(side);
		unit stray(s.at(2, 3));
		stray.set_side(side);
		s.units.insert(std::make_unique<unit_pair>(at, stray));
		// The map holds its own copy of stray, so the unit is looked up there; u is dead after the
		// extract below.
		const unit& u = s.units.find(at)->second;
		EXPECT_FALSE(matches(u, "[filter_adjacent]\nis_enemy=yes\n[/filter_adjacent]", at));
		EXPECT_TRUE(matches(u, "[filter_adjacent]\nis_enemy=no\nside=2\n[/filter_adjacent]", at));
		EXPECT_FALSE(matches(u, "[filter_vision]\n[/filter_vision]", at)) << "enemies of no side view nothing";
		// visible=no does not turn a lack of viewers into a pass: with nobody to look, both forms
		// fail.
		EXPECT_FALSE(matches(u, "[filter_vision]\nvisible=no\n[/filter_vision]", at));
		EXPECT_TRUE(matches(u, "[filter_vision]\nviewing_side=2\n[/filter_vision]", at));
		// Seen from a neighbour of a real side, the stray is no enemy either.
		EXPECT_FALSE(
			matches(s.at(6, 4), "[filter_adjacent]\nis_enemy=yes\nx,y=7,4\n[/filter_adjacent]", map_location(5, 3)));
		EXPECT_TRUE(
			matches(s.at(6, 4), "[filter_adjacent]\nis_enemy=no\nx,y=7,4\n[/filter_adjacent]", map_location(5, 3)));
		// The hex must be free again, because unit_map refuses a second unit on it in the next
		// round.
		s.units.extract(at);
	}
}

TEST(unit_filter, one_node_asked_again_after_it_changed)
{
	// A filter's keys are read once per node; every change to the node, its
	// values, its children or a child's keys must show in the next answer.
	filter_scenario s;
	// Asks the same config object each time; matches would parse a new node per question and never
	// meet one that has been read before. Recall units are left out.
	const auto picked_by = [&s](const config& f) {
		std::string res;
		for(const auto& p : s.units) {
			if(p.second.matches_filter(variable_config(&f), p.first)) {
				res += (res.empty() ? "" : " ") + std::to_string(p.first.x + 1) + "," + std::to_string(p.first.y + 1);
			}
		}
		return res;
	};
	config f = node("side=2");
	EXPECT_EQ(picked_by(f), "3,3 6,4 6,5 7,5 8,1 8,6");
	translatable_string& side = f["side"];
	side = "1";
	EXPECT_EQ(picked_by(f), "1,5 2,2 2,3 3,2 4,2 5,5") << "a value written through a held reference";
	f["canrecruit"] = "yes";
	EXPECT_EQ(picked_by(f), "2,2");
	f.remove_attribute("canrecruit");
	f.remove_attribute("side");
	f["role"] = "guard";
	EXPECT_EQ(picked_by(f), "2,2") << "a key removed and another added";
	f.remove_attribute("role");
	config& adjacent = f.add_child("filter_adjacent");
	adjacent["side"] = "2";
	EXPECT_EQ(picked_by(f), "2,2 2,3 3,2 4,2 5,5 6,4 6,5 7,5");
	adjacent["count"] = "0";
	const config fresh = f;
	EXPECT_EQ(picked_by(f), picked_by(fresh)) << "a key of the child";
	EXPECT_EQ(picked_by(f), "1,5 3,3 8,1 8,6");
	f.clear_children("filter_adjacent");
	f["type"] = "$wanted_type";
	EXPECT_EQ(picked_by(f), "2,3");
	// The node stays as it is; only the variable it refers to changes, so an expanded value must
	// not be kept.
	s.state.set_variable("wanted_type", "Ysk Hollow");
	EXPECT_EQ(picked_by(f), "6,4") << "$-references are expanded per question";
	f.clear();
	f.add_child("filter_location")["terrain"] = "Hh";
	EXPECT_EQ(picked_by(f), "");
	(*f.child("filter_location"))["terrain"] = "*";
	EXPECT_EQ(picked_by(f), "1,5 2,2 2,3 3,2 3,3 4,2 5,5 6,4 6,5 7,5 8,1 8,6");
}
