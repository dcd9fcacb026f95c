/*
 * Checks the actions that move units, locations and side data between the board and script
 * variables. The table test runs a script on a fresh board and compares the map, both recall lists
 * and chosen variables with the expected text. The later tests follow one unit, Fenn, through
 * being stored with kill=yes, edited as a variable and unstored, including the advancement that
 * unstoring can trigger. That advancement writes to the global recorder, so the tests that cause
 * it reset the recorder before and after.
 */
#include "scenario/storage_actions.hpp"

#include "base/log.hpp"
#include "replay/replay.hpp"
#include "support/action_fixture.hpp"
#include "support/event_fixture.hpp"
#include "support/kvl_text.hpp"
#include "support/preferences_sandbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

// The untouched map in the form board() prints: name@x,y, counted from 1, ordered by column and
// then by row. Rows that expect it claim that the action left the map as it was.
const std::string all_units = "Tarrow@2,2 Hollis@2,5 Quill@2,7 Fenn@4,4 Morrow@8,7";

// One script with the whole board expected after it. Both recall lists are stated in each row, so
// a unit that lands on the wrong player's list, or is lost or doubled, shows up even when the row
// is about something else.
struct storage_case
{
	const char* what;
	std::string body;
	std::string board;
	std::string arden;
	std::string brisk;
	/** Checked after the run: variable name and value. */
	std::vector<std::pair<std::string, std::string>> vars;
};

// The counts follow from the starting board: 5 map units and 4 recall units give s.length 9, with
// Aldo, the first recall unit, at s[5]. With side=1 it is 6, three from the map plus Aldo, Bree
// and Dace. Dace waits on Brisk's list but belongs to side 1, so unstoring moves him to Arden's. A
// recall unit stores "recall" as its x, which is why a filter with x leaves it out.
TEST(storage_actions, each_action_leaves_the_board_and_the_variables)
{
	// Storing without kill=yes leaves the original in place, so unstoring at another hex makes a
	// second Fenn, and Morrow at 8,7 is replaced. A recall unit is different: its old entry is
	// removed and the new one goes to the end, turning "Aldo,Bree" into "Bree,Aldo". With
	// find_vacant the taken hex 2,2 is kept and the unit lands on 2,1. A hex off the map, such as
	// x=40, means the recall list.
	const std::vector<storage_case> cases = {
		{"store_unit without a filter stores map units first, then recall units",
			"[store_unit]\nvariable=s\n[/store_unit]\n", all_units, "Aldo,Bree", "Cato,Dace",
			{{"s.length", "9"}, {"s[0].description", "Tarrow"}, {"s[0].x", "2"}, {"s[4].description", "Morrow"},
				{"s[5].description", "Aldo"}, {"s[5].x", "recall"}, {"s[8].description", "Dace"}}},
		{"store_unit kill=yes empties the map and every recall list",
			"[store_unit]\nvariable=s\nkill=yes\n[/store_unit]\n", "", "", "", {{"s.length", "9"}}},
		{"store_unit kill=yes and unstore each back",
			"[store_unit]\nvariable=s\nkill=yes\n[filter]\nside=1\n[/filter]\n[/store_unit]\n"
			"[set_variable]\nname=i\nvalue=0\n[/set_variable]\n"
			"[while]\n[variable]\nname=i\nless_than=$s.length\n[/variable]\n[do]\n"
			"[unstore_unit]\nvariable=s[$i]\n[/unstore_unit]\n"
			"[set_variable]\nname=i\nadd=1\n[/set_variable]\n[/do]\n[/while]\n",
			all_units, "Aldo,Bree,Dace", "Cato", {{"s.length", "6"}}},
		{"a filter with x stores no recall unit",
			"[store_unit]\nvariable=s\n[filter]\nx=1-10\n[/filter]\n[/store_unit]\n", all_units, "Aldo,Bree",
			"Cato,Dace", {{"s.length", "5"}}},
		{"mode=append keeps the earlier units in front",
			"[store_unit]\nvariable=s\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
			"[store_unit]\nvariable=s\nmode=append\n[filter]\ndescription=Cato\n[/filter]\n[/store_unit]\n",
			all_units, "Aldo,Bree", "Cato,Dace",
			{{"s.length", "2"}, {"s[0].description", "Fenn"}, {"s[1].description", "Cato"}}},
		{"a recall unit stored and unstored replaces itself on its side's player's list",
			"[store_unit]\nvariable=s\n[filter]\ndescription=Aldo\n[/filter]\n[/store_unit]\n"
			"[set_variable]\nname=s.hitpoints\nvalue=3\n[/set_variable]\n"
			"[unstore_unit]\nvariable=s\n[/unstore_unit]\n",
			all_units, "Bree,Aldo", "Cato,Dace", {}},
		{"a recall unit of side 1 on side 2's list goes to side 1's player",
			"[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Dace\n[/filter]\n[/store_unit]\n"
			"[unstore_unit]\nvariable=s\n[/unstore_unit]\n",
			all_units, "Aldo,Bree,Dace", "Cato", {}},
		{"unstore onto an occupied hex replaces the unit there",
			"[store_unit]\nvariable=s\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
			"[set_variable]\nname=s.x\nvalue=8\n[/set_variable]\n[set_variable]\nname=s.y\nvalue=7\n[/set_variable]\n"
			"[unstore_unit]\nvariable=s\n[/unstore_unit]\n",
			"Tarrow@2,2 Hollis@2,5 Quill@2,7 Fenn@4,4 Fenn@8,7", "Aldo,Bree", "Cato,Dace", {}},
		{"unstore with find_vacant lands beside the occupied hex",
			"[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
			"[set_variable]\nname=s.x\nvalue=2\n[/set_variable]\n[set_variable]\nname=s.y\nvalue=2\n[/set_variable]\n"
			"[unstore_unit]\nvariable=s\nfind_vacant=yes\n[/unstore_unit]\n"
			"[store_unit]\nvariable=t\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n",
			"Fenn@2,1 Tarrow@2,2 Hollis@2,5 Quill@2,7 Morrow@8,7", "Aldo,Bree", "Cato,Dace",
			{{"t.length", "1"}, {"t.x", "2"}, {"t.y", "1"}}},
		{"unstore at an off-map hex sends the unit to the recall list",
			"[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
			"[set_variable]\nname=s.x\nvalue=40\n[/set_variable]\n"
			"[unstore_unit]\nvariable=s\n[/unstore_unit]\n",
			"Tarrow@2,2 Hollis@2,5 Quill@2,7 Morrow@8,7", "Aldo,Bree,Fenn", "Cato,Dace", {}},
		{"unstore of a missing variable creates it empty and changes nothing",
			"[unstore_unit]\nvariable=nothing\n[/unstore_unit]\n", all_units, "Aldo,Bree", "Cato,Dace",
			{{"nothing.length", "1"}}},
		{"store_starting_location", "[store_starting_location]\nside=2\n[/store_starting_location]\n", all_units,
			"Aldo,Bree", "Cato,Dace", {{"location.x", "8"}, {"location.y", "7"}, {"location.terrain", "Kh"}}},
		{"store_villages by owner", "[store_villages]\nowner_side=1\n[/store_villages]\n", all_units, "Aldo,Bree",
			"Cato,Dace", {{"location.length", "1"}, {"location.x", "1"}, {"location.terrain", "Gg^Vh"}}},
		{"store_villages with the old side key", "[store_villages]\nvariable=v\nside=2\n[/store_villages]\n", all_units,
			"Aldo,Bree", "Cato,Dace", {{"v.length", "1"}, {"v.x", "9"}, {"v.y", "8"}}},
		{"store_locations in hex order", "[store_locations]\nvariable=h\nterrain=Ww,Hh\n[/store_locations]\n",
			all_units, "Aldo,Bree", "Cato,Dace",
			{{"h.length", "4"}, {"h[0].x", "5"}, {"h[0].y", "3"}, {"h[1].y", "4"}, {"h[2].y", "6"}, {"h[3].x", "6"}}},
		{"store_side fills the side's keys", "[store_side]\nside=1\nvariable=s\n[/store_side]\n", all_units,
			"Aldo,Bree", "Cato,Dace",
			{{"s.gold", "20"}, {"s.team_name", "north"}, {"s.village_gold", "2"}, {"s.income", "4"},
				{"s.shroud", "yes"}, {"s.controller", "human"}}},
		{"store_side of a side out of range stores nothing", "[store_side]\nside=9\nvariable=s\n[/store_side]\n",
			all_units, "Aldo,Bree", "Cato,Dace", {{"s.gold", ""}}},
		{"store_gold and store_turns", "[store_gold]\nside=2\n[/store_gold]\n[store_turns]\n[/store_turns]\n",
			all_units, "Aldo,Bree", "Cato,Dace", {{"gold", "50"}, {"turns", "20"}}},
		{"role takes the first map unit of the first type found",
			"[role]\ntype=Vell Drover,Vell Slinger\nrole=scout\n[/role]\n"
			"[store_unit]\nvariable=r\n[filter]\nrole=scout\n[/filter]\n[/store_unit]\n",
			all_units, "Aldo,Bree", "Cato,Dace", {{"r.length", "1"}, {"r.description", "Quill"}}},
		{"role falls back to the first match of each recall list",
			"[role]\ntype=Vell Stonecaster,Vell Slinger\nside=1\nrole=scout\n[/role]\n"
			"[store_unit]\nvariable=r\n[filter]\nrole=scout\n[/filter]\n[/store_unit]\n",
			all_units, "Aldo,Bree", "Cato,Dace", {{"r.length", "1"}, {"r.description", "Fenn"}}},
		{"role on recall lists when no map unit fits",
			"[role]\ntype=Vell Stonecaster,Vell Slinger\nrole=scout\n[not]\nx=1-10\n[/not]\n[/role]\n"
			"[store_unit]\nvariable=r\n[filter]\nrole=scout\n[/filter]\n[/store_unit]\n",
			all_units, "Aldo,Bree", "Cato,Dace",
			{{"r.length", "2"}, {"r[0].description", "Aldo"}, {"r[1].description", "Cato"}}},
	};
	// One sandbox serves the whole table; only the board is new for each row.
	korvane::test::prefs_sandbox prefs;
	for(const storage_case& c : cases) {
		action_board b("");
		b.run(c.body);
		// These are EXPECT checks, so a wrong map does not hide what happened to the recall lists
		// and variables.
		EXPECT_EQ(b.board(), c.board) << c.what;
		EXPECT_EQ(b.recall("Arden"), c.arden) << c.what;
		EXPECT_EQ(b.recall("Brisk"), c.brisk) << c.what;
		// An expected "" stands for a variable that was not set, as for side 9, which stores
		// nothing.
		for(const auto& v : c.vars) {
			EXPECT_EQ(b.var(v.first), v.second) << c.what << ": " << v.first;
		}
	}
}

TEST(storage_actions, a_stored_unit_comes_back_with_its_state)
{
	korvane::test::prefs_sandbox prefs;
	action_board b("");
	b.run("[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
		  "[set_variable]\nname=s.hitpoints\nvalue=5\n[/set_variable]\n"
		  "[unstore_unit]\nvariable=s\ntext=back\nred=300\n[/unstore_unit]\n");
	// An assertion, because the lines below dereference the result of find. at() counts from 1 and
	// map_location from 0, so both name the same hex.
	ASSERT_EQ(b.at(4, 4), "Fenn");
	// The colour part is kept in the range of one byte: 300 - 256 = 44. Green and blue are not
	// given and come out as 0.
	EXPECT_EQ(b.display.floated, std::vector<std::string>{"back@4,4:44,0,0"});
	// The 5 was written into the variable, which shows that the unit is rebuilt from the variable
	// and not from a kept copy.
	EXPECT_EQ(b.units.find(map_location(3, 3))->second.hitpoints(), 5);
	EXPECT_EQ(b.units.find(map_location(3, 3))->second.type_id(), "Vell Slinger");
}

} // namespace

namespace {

// With 36 experience Fenn, a Vell Slinger, becomes a Vell Stonecaster when unstored. Each row
// states whether that happens and which commands the recorder then holds; an advancement leaves
// one advance_unit and one choose.
TEST(storage_actions, an_unstored_unit_with_enough_experience_advances)
{
	struct row
	{
		const char* what;
		std::string advance;
		// Empty leaves the script variable side_number unset.
		std::string side_number;
		bool replay_waiting;
		std::string type;
		std::vector<std::string> recorded;
	};
	const std::vector<row> rows = {
		{"by default, without asking", "", "", false, "Vell Stonecaster", {"advance_unit", "choose"}},
		{"on the turn of its own human side", "yes", "1", false, "Vell Stonecaster", {"advance_unit", "choose"}},
		{"advance=no", "no", "1", false, "Vell Slinger", {}},
		// The replay's own [advance_unit] and [choose] come next in its stream.
		{"while a replay is read", "yes", "1", true, "Vell Slinger", {"start"}},
	};
	korvane::test::prefs_sandbox prefs;
	for(const row& c : rows) {
		SCOPED_TRACE(c.what);
		// The recorder is global, and the commands of the previous row would otherwise be counted
		// again below.
		recorder.reset();
		if(c.replay_waiting) {
			// Loads a recording with one unread command. Unstore must then neither advance the
			// unit nor add commands, so the list still holds just "start".
			recorder = replay(korvane::test::parse("[command]\n[start]\n[/start]\n[/command]\n"));
		}
		action_board b(korvane::test::logging_event("advance", "advance $unit.description"));
		if(!c.side_number.empty()) {
			b.state.set_variable("side_number", c.side_number);
		}
		b.run("[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
			  "[set_variable]\nname=s.experience\nvalue=36\n[/set_variable]\n"
			  "[unstore_unit]\nvariable=s\nadvance=\""
			  + c.advance + "\"\n[/unstore_unit]\n");
		ASSERT_EQ(b.at(4, 4), "Fenn");
		EXPECT_EQ(b.units.find(map_location(3, 3))->second.type_id(), c.type);
		// The event fires along with the advancement, so a unit that keeps its type leaves the log
		// empty.
		EXPECT_EQ(b.var("log"), c.type == "Vell Slinger" ? "" : "|advance Fenn");
		std::vector<std::string> tags;
		for(const config* cmd : recorder.command_list()) {
			for(const char* tag : {"advance_unit", "choose", "start"}) {
				if(cmd->child(tag) != nullptr) {
					tags.push_back(tag);
				}
			}
		}
		EXPECT_EQ(tags, c.recorded);
	}
	recorder.reset();
}

} // namespace

namespace {

TEST(storage_actions, an_advance_handler_that_rewrites_the_stored_variable)
{
	// The handler empties the very variable being unstored, and a new record
	// takes the freed place: what unstore reads afterwards ("canrecruit") must
	// still be the stored unit's.
	korvane::test::prefs_sandbox prefs;
	recorder.reset();
	// No unit is called Nobody, so the store replaces s with an empty list while unstore is still
	// working on it. Setting t.canrecruit to "no" then plants a wrong answer for a read that comes
	// too late.
	action_board b("[event]\nname=advance\nfirst_time_only=no\n"
				   "[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Nobody\n[/filter]\n[/store_unit]\n"
				   "[set_variable]\nname=t.canrecruit\nvalue=no\n[/set_variable]\n"
				   "[/event]\n");
	// Starts from true, so that the flag can become false only through the unstored unit's
	// canrecruit=yes.
	b.teams[0].set_no_leader(true);
	b.run("[store_unit]\nvariable=s\nkill=yes\n[filter]\ndescription=Fenn\n[/filter]\n[/store_unit]\n"
		  "[set_variable]\nname=s.experience\nvalue=36\n[/set_variable]\n"
		  "[set_variable]\nname=s.canrecruit\nvalue=yes\n[/set_variable]\n"
		  "[unstore_unit]\nvariable=s\n[/unstore_unit]\n");
	ASSERT_EQ(b.at(4, 4), "Fenn");
	// The new type proves that the unit advanced, the step at which the handler runs.
	EXPECT_EQ(b.units.find(map_location(3, 3))->second.type_id(), "Vell Stonecaster");
	EXPECT_FALSE(b.teams[0].no_leader());
	// Confirms that the handler did empty the variable; otherwise the check above would prove
	// nothing.
	EXPECT_EQ(b.var("s.length"), "0");
	recorder.reset();
}

} // namespace
