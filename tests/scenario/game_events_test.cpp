/*
 * Drives the event engine with handlers written as KVL and reads back which of them ran, and in
 * what order. Handlers made by logging_event append a bar and their text to the variable log, so
 * "|a|b" means a ran before b. The handler table, the event queue and the warning stream are
 * shared by the whole process, and an event_scenario has to live around the calls that are meant
 * to reach handlers. Tests that need to act in the middle of an event do so through hook_scope,
 * whose function is called when an action list ends.
 */
#include "scenario/game_events.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/sound_hooks.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "support/event_fixture.hpp"
#include "support/recording_events.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using game_events::entity_location;
using korvane::test::event_scenario;
using korvane::test::logging_event;

// What the sound layer is asked to do at the end of every action list: the
// tests' way into the middle of a handler, where later actions raise and pump.
std::function<void()> on_music_commit;
// The check matters because a test may clear the function while the hook is still registered, and
// calling an empty std::function throws.
void music_commit_hook()
{
	if(on_music_commit) {
		on_music_commit();
	}
}

// Keeps one function in on_music_commit for its lifetime. Scopes do not nest: an inner one would
// replace the outer function and leave none behind when it ends.
struct hook_scope
{
	explicit hook_scope(std::function<void()> f) { on_music_commit = std::move(f); }
	~hook_scope() { on_music_commit = nullptr; }
	// As a member it is set up before the constructor body stores the function and torn down after
	// the destructor has cleared it, so a commit at either edge finds an empty function and does
	// nothing.
	sound_hooks::commit_music_scope music{music_commit_hook};
};

TEST(game_events, without_a_manager_events_are_dropped)
{
	const entity_location here(2, 3, "Rhenna");
	game_events::raise("moveto", here, here, config());
	EXPECT_FALSE(game_events::pump());
	EXPECT_FALSE(game_events::fire("capture", here, here, config()));
	EXPECT_EQ(game_events::get_state_of_game(), nullptr);
	// state() can be used without a manager, and the empty queue shows that the event was dropped
	// and not held for the next manager.
	EXPECT_TRUE(game_events::state().event_queue.empty());
}

TEST(game_events, a_stand_in_engine_takes_the_calls)
{
	game_state state;
	// While this object lives, the free functions of game_events reach it instead of the real
	// engine.
	korvane::test::recording_events events(&state);
	EXPECT_EQ(game_events::get_state_of_game(), &state);

	config data;
	data["weapon"] = "sword";
	std::vector<std::string> seen;
	events.on_pump = [&](const korvane::test::recording_events::event& e) { seen.push_back(e.name); };
	// raise only queues. Nothing is seen until the fire below pumps, which is why sighted comes
	// before moveto.
	game_events::raise("sighted", entity_location(1, 1), entity_location(map_location::null_location), config());
	events.pump_result = true;
	EXPECT_TRUE(game_events::fire("moveto", entity_location(4, 5, "x"), entity_location(1, 1), data));
	EXPECT_EQ(seen, (std::vector<std::string>{"sighted", "moveto"}));
	ASSERT_EQ(events.raised.size(), 2u);
	EXPECT_EQ(events.raised[1].loc1.id, "x");
	EXPECT_EQ(events.raised[1].data["weapon"], "sword");
}

TEST(game_events, without_a_display_events_are_dropped_and_the_pump_does_nothing)
{
	// The false leaves out the display. The manager and its state are present, yet the event is
	// neither run nor left in the queue.
	event_scenario s(logging_event("go", "a"), false);
	EXPECT_EQ(game_events::get_state_of_game(), s.state);
	EXPECT_FALSE(game_events::fire("go"));
	EXPECT_EQ(s.log(), "");
	EXPECT_TRUE(game_events::state().event_queue.empty());
}

struct fired
{
	std::string name;
	// Coordinates count from 1, as events publish them. The default is what the null location
	// publishes, so {"go"} fires an event that happens nowhere.
	int x1 = -999, y1 = -999, x2 = -999, y2 = -999;
};

struct table_case
{
	const char* what;
	std::string events;
	std::vector<fired> fire;
	std::string log;
};

TEST(game_events, event_tables)
{
	// One handler for go that stages two handlers for n. In "$log||y" the first bar ends the
	// variable name and the second is text, so y turns an empty log into "|y" and x then makes it
	// "|y|x".
	const std::string spawn_two =
		"[event]\nname=go\n[event]\nname=n\n"
		+ std::string("[set_variable]\nname=log\nvalue=\"$log||x\"\n[/set_variable]\n[/event]\n")
		+ "[event]\nname=n\n[set_variable]\nname=log\nvalue=\"$log||y\"\n[/set_variable]\n[/event]\n[/event]\n";
	// Some rows need tracing. In the staged one, the first go logs a and stages b too late for
	// itself; the second logs a, stages another b, and then runs the first b, giving "|a|a|b". In
	// the last row x1 is 2 when the event starts and 9 after the first handler, because the
	// coordinates are published once for an event and not again for each handler.
	const std::vector<table_case> cases = {
		{"same names run in document order", logging_event("go", "a") + logging_event("go", "b"), {{"go"}}, "|a|b"},
		{"a handler runs once by default", logging_event("go", "a"), {{"go"}, {"go"}}, "|a"},
		{"first_time_only=no keeps it", logging_event("go", "a", "first_time_only=no\n"), {{"go"}, {"go"}}, "|a|a"},
		{"names are whole texts", logging_event("go,stop", "a") + logging_event(" go", "b"), {{"go"}, {"stop"}}, ""},
		{"an empty name answers the empty event", logging_event("", "a"), {{"go"}, {""}}, "|a"},
		{"spaces and underscores are one in a name",
			logging_event("attack end", "a", "first_time_only=no\n")
				+ logging_event("attack_end", "b", "first_time_only=no\n"),
			{{"attack_end"}, {"attack end"}}, "|a|b|a|b"},
		{"handlers of several events in raising order", logging_event("b", "b") + logging_event("a", "a"),
			{{"a"}, {"b"}}, "|a|b"},
		{"a staged handler answers only later events",
			"[event]\nname=go\nfirst_time_only=no\n" + logging_event("go", "b")
				+ "[set_variable]\nname=log\nvalue=\"$log||a\"\n[/set_variable]\n[/event]\n",
			{{"go"}, {"go"}}, "|a|a|b"},
		{"two staged handlers of one name: the later staged first", spawn_two, {{"go"}, {"n"}}, "|y|x"},
		{"x1 to y2 are 1-based", logging_event("go", "$x1,$y1,$x2,$y2"), {{"go", 2, 3, 4, 5}}, "|2,3,4,5"},
		{"the null location publishes -999", logging_event("go", "$x1,$y1"), {{"go", -999, -999, -999, -999}},
			"|-999,-999"},
		{"an event without handlers leaves x1 to y2", logging_event("go", "$x1", "first_time_only=no\n"),
			{{"go", 4, 1}, {"other", 7, 7}, {"go", 5, 1}}, "|4|5"},
		{"x1 set by one handler is seen by the next",
			"[event]\nname=go\n[set_variable]\nname=x1\nvalue=9\n[/set_variable]\n[/event]\n"
				+ logging_event("go", "$x1"),
			{{"go", 2, 2}}, "|9"},
	};
	for(const table_case& c : cases) {
		SCOPED_TRACE(c.what);
		// A new scenario for each row gives it an empty log and only its own handlers.
		event_scenario s(c.events);
		for(const fired& f : c.fire) {
			s.fire_at(f.name, f.x1, f.y1, f.x2, f.y2);
		}
		EXPECT_EQ(s.log(), c.log);
	}
}

TEST(game_events, the_pump_reports_whether_a_handler_ran_without_allow_undo)
{
	event_scenario s(logging_event("undoable", "u", "[allow_undo]\n[/allow_undo]\nfirst_time_only=no\n")
					 + logging_event("final", "f", "first_time_only=no\n"));
	// The handler does run here, as the log shows at the end; the result is false because it
	// contains [allow_undo].
	EXPECT_FALSE(game_events::fire("undoable"));
	EXPECT_FALSE(game_events::fire("nothing"));
	EXPECT_TRUE(game_events::fire("final"));
	// An event that was waiting counts for the pump that ran it.
	game_events::raise("final", entity_location(map_location::null_location),
		entity_location(map_location::null_location), config());
	// The queue holds final and then undoable. undoable alone would give false, but the same pump
	// also ran final, so the result is true and the log gains f before u.
	EXPECT_TRUE(game_events::fire("undoable"));
	EXPECT_EQ(s.log(), "|u|f|f|u");
}

struct filter_case
{
	const char* what;
	std::string filters;
	int x1 = -999, y1 = -999, x2 = -999, y2 = -999;
	// The unit that the event says stood at the first location. Left empty, it is not compared.
	std::string id1;
	// KVL for the event's data, with the weapons of the two sides as [first] and [second].
	std::string weapons;
	bool runs;
};

TEST(game_events, the_four_filter_kinds_and_the_unit_meant)
{
	// Tarrow (side 1) stands at 2,2, Morrow (side 2) at 6,4; 5,1 is empty.
	const std::string sword = "[first]\nweapon=sword\n[/first]\n[second]\nweapon=bow\n[/second]\n";
	// Filters of one kind combine differently: each [filter] has to match, while one matching
	// [special_filter] is enough. The id is compared only if a [filter] with content is present,
	// so Someone is refused with side=1 but accepted with an empty [filter] or none. An empty
	// [filter] still needs a unit at the location, and an empty [special_filter] needs both a unit
	// and weapon data.
	const std::vector<filter_case> cases = {
		{"no filter", "", 5, 1, 5, 1, "", "", true},
		{"[filter] matches", "[filter]\nside=1\n[/filter]\n", 2, 2, 6, 4, "", "", true},
		{"[filter] fails", "[filter]\nside=2\n[/filter]\n", 2, 2, 6, 4, "", "", false},
		{"[filter] without a unit", "[filter]\n[/filter]\n", 5, 1, 6, 4, "", "", false},
		{"two [filter]s must both match", "[filter]\nside=1\n[/filter]\n[filter]\ndescription=Keth\n[/filter]\n", 2, 2,
			6, 4, "", "", false},
		{"[filter_second] matches", "[filter_second]\ndescription=Morrow\n[/filter_second]\n", 2, 2, 6, 4, "", "",
			true},
		{"[filter_second] fails", "[filter_second]\nside=1\n[/filter_second]\n", 2, 2, 6, 4, "", "", false},
		{"[special_filter] accepts the weapon", "[special_filter]\nweapon=sword\n[/special_filter]\n", 2, 2, 6, 4, "",
			sword, true},
		{"[special_filter] refuses", "[special_filter]\nweapon=axe\n[/special_filter]\n", 2, 2, 6, 4, "", sword, false},
		{"one of two [special_filter]s suffices",
			"[special_filter]\nweapon=axe\n[/special_filter]\n[special_filter]\nweapon=sword\n[/special_filter]\n", 2,
			2, 6, 4, "", sword, true},
		{"[special_filter] without a unit", "[special_filter]\n[/special_filter]\n", 5, 1, 6, 4, "", sword, false},
		{"[special_filter] without weapons", "[special_filter]\n[/special_filter]\n", 2, 2, 6, 4, "", "", false},
		{"[special_filter] with [or]", "[special_filter]\nweapon=axe\n[or]\nweapon=sword\n[/or]\n[/special_filter]\n",
			2, 2, 6, 4, "", sword, true},
		{"[special_filter_second] reads [second]", "[special_filter_second]\nweapon=bow\n[/special_filter_second]\n", 2,
			2, 6, 4, "", sword, true},
		{"[special_filter_second] refuses", "[special_filter_second]\nweapon=sword\n[/special_filter_second]\n", 2, 2,
			6, 4, "", sword, false},
		{"the unit meant stands there", "[filter]\nside=1\n[/filter]\n", 2, 2, 6, 4, "Tarrow", "", true},
		{"a replaced unit fails its id", "[filter]\nside=1\n[/filter]\n", 2, 2, 6, 4, "Someone", "", false},
		{"the id counts only with a filter", "", 2, 2, 6, 4, "Someone", "", true},
		{"an empty [filter] does not check the id", "[filter]\n[/filter]\n", 2, 2, 6, 4, "Someone", "", true},
	};
	for(const filter_case& c : cases) {
		SCOPED_TRACE(c.what);
		// Declared before the scenario that is built on it, so it is destroyed after it.
		korvane::test::filter_scenario board;
		event_scenario s(logging_event("attack", "ran", c.filters), board);
		config data;
		read_kvl_string(data, c.weapons);
		s.fire_at("attack", c.x1, c.y1, c.x2, c.y2, c.id1, data);
		EXPECT_EQ(s.log(), c.runs ? "|ran" : "");
		// A first-time-only handler stays enabled while its filters refuse.
		EXPECT_EQ(game_events::state().event_handlers.begin()->second.disabled, c.runs);
	}
}

TEST(game_events, unit_and_second_unit_are_bound_for_the_handler)
{
	korvane::test::filter_scenario board;
	event_scenario s(logging_event("moveto", "$unit.description,$second_unit.description"), board);
	// Occupies the name the engine binds for the handler. While the handler runs, unit means
	// Tarrow; afterwards the earlier value has to be back.
	s.state->set_variable("unit.description", translatable_string("before"));
	s.fire_at("moveto", 2, 2, 6, 4);
	EXPECT_EQ(s.log(), "|Tarrow,Morrow");
	EXPECT_EQ(s.state->get_variable_const("unit.description").str(), "before");
}

TEST(game_events, select_is_remembered_only_when_a_handler_ran)
{
	korvane::test::filter_scenario board;
	event_scenario s(logging_event("select", "s", "[filter]\nside=1\n[/filter]\nfirst_time_only=no\n"), board);
	// A value that neither event below would store, so a change cannot go unnoticed.
	s.state->last_selected = map_location(-1, -1);
	// 5,1 has no unit, so the filter refuses and the selection is not recorded.
	s.fire_at("select", 5, 1);
	EXPECT_EQ(s.state->last_selected, map_location(-1, -1));
	s.fire_at("select", 2, 2);
	// 2,2 in the event becomes 1,1 here, since map_location counts from 0.
	EXPECT_EQ(s.state->last_selected, map_location(1, 1));
}

TEST(game_events, a_nested_pump_runs_before_the_outer_handler_goes_on)
{
	event_scenario s(logging_event("outer", "a") + logging_event("outer", "c") + logging_event("inner", "b")
					 + logging_event("waiting", "w"));
	// The handlers run by the nested pump end their action lists as well. Counting limits the hook
	// to the end of handler a, the first to finish.
	int commits = 0;
	hook_scope hook([&] {
		if(++commits == 1) {
			// Events raised before the outer one was taken out are run by the nested pump too.
			game_events::fire("inner");
		}
	});
	// Both events are queued before anything runs; raise does not start the pump.
	game_events::raise("outer", entity_location(map_location::null_location),
		entity_location(map_location::null_location), config());
	game_events::raise("waiting", entity_location(map_location::null_location),
		entity_location(map_location::null_location), config());
	EXPECT_TRUE(game_events::pump());
	// The pump takes out outer and runs a. The hook then adds inner behind waiting, and its nested
	// pump empties the queue, giving w and b. Only then does outer go on with its second handler,
	// c.
	EXPECT_EQ(s.log(), "|a|w|b|c");
}

TEST(game_events, a_first_time_only_handler_that_raises_its_own_event_runs_once)
{
	event_scenario s(logging_event("go", "a"));
	// The hook runs while the handler for go has not yet returned. By then the handler must
	// already count as used up, or the nested event would run it again and again until the depth
	// limit.
	hook_scope hook([] { game_events::fire("go"); });
	game_events::fire("go");
	EXPECT_EQ(s.log(), "|a");
}

TEST(game_events, events_raising_each_other_stop_at_the_depth_limit)
{
	// Two handlers are needed to see how the chain unwinds. If the second handler of each level
	// could start a full chain of its own, the number of runs would double with each level; the
	// count below allows only two for each level, 200 if the limit is the 100 named in the
	// message.
	event_scenario s(
		logging_event("capture", "1", "first_time_only=no\n") + logging_event("capture", "2", "first_time_only=no\n"));
	hook_scope hook([] { game_events::fire("capture"); });
	// Has to be in place before the fire, because the error is logged while the chain runs.
	korvane::test::captured_log log;
	EXPECT_TRUE(game_events::fire("capture"));
	const std::string ran = s.log();
	// One handler at each level below the limit runs its nested pump; the chain then ends.
	EXPECT_EQ(std::count(ran.begin(), ran.end(), '|'), 2 * game_events::max_pump_depth);
	EXPECT_NE(log.str().find("error engine: events raise each other more than 100 deep"), std::string::npos);
	EXPECT_TRUE(game_events::state().event_queue.empty());
	// A depth left above zero would bring later, harmless events closer to the limit.
	EXPECT_EQ(game_events::state().pump_depth, 0);
	// The engine works normally afterwards.
	on_music_commit = nullptr;
	game_events::fire("capture");
	// Both handlers answer once more, so reaching the limit neither disabled nor removed them.
	EXPECT_EQ(s.log(), ran + "|1|2");
}

TEST(game_events, add_events_adds_once_per_key_and_outlives_no_manager)
{
	config a, b;
	read_kvl_string(a, logging_event("recruit", "a"));
	read_kvl_string(b, logging_event("recruit", "b"));
	// Added while no manager lives: they serve the next one.
	game_events::add_events({a.child("event")}, "Vell Spearhand");
	{
		// The saved keys are read as a list: spaces around b are dropped and the empty entry
		// between the commas adds no key.
		event_scenario s("unit_kvl_ids=\"a, b,,c\"\n");
		// This key was already used by the call before the scenario, so b is refused. Otherwise
		// the log would read "|a|b|b".
		game_events::add_events({b.child("event")}, "Vell Spearhand");
		// Even without any events the key is recorded, as the set below shows.
		game_events::add_events({}, "era_events");
		game_events::add_events({b.child("event")}, "Vell Slinger");
		EXPECT_EQ(game_events::state().unit_kvl_ids,
			(std::set<std::string>{"Vell Slinger", "Vell Spearhand", "a", "b", "c", "era_events"}));
		game_events::fire("recruit");
		EXPECT_EQ(s.log(), "|a|b");
	}
	// The end of the manager clears the handlers, the keys and the unit type events, including
	// those added before it was created. The next scenario therefore starts without them.
	EXPECT_TRUE(game_events::state().event_handlers.empty());
	EXPECT_TRUE(game_events::state().unit_kvl_ids.empty());
	EXPECT_TRUE(game_events::state().unit_type_event_configs.empty());
}

TEST(game_events, saved_events_read_by_a_new_manager_behave_alike)
{
	// The save must hold this test's keys and handlers only.
	const korvane::test::held_event_table fresh;
	const std::string events =
		logging_event("once", "o") + logging_event("again", "g", "first_time_only=no\n") + "used_items=\"b,a\"\n";
	// The save and the copied state are declared outside the block because they are needed after
	// the first manager has gone.
	config saved;
	game_state carried;
	{
		event_scenario s(events);
		config unit_events;
		read_kvl_string(unit_events, logging_event("recruit", "r"));
		// Adds a handler and also records the key; both have to reach the save.
		game_events::add_events({unit_events.child("event")}, "Vell Drover");
		game_events::fire("once");
		// once has already run and is used up, so only again and recruit are written.
		game_events::write_events(saved);
		carried = *s.state;
	}
	// The items are kept in a set, so the input b,a is written in sorted order.
	EXPECT_EQ(saved["used_items"], "a,b");
	EXPECT_EQ(saved["unit_kvl_ids"], "Vell Drover");
	ASSERT_EQ(saved.get_children("event").size(), 2u);
	EXPECT_EQ(saved.get_children("event")[0]->get_attribute("name"), "again");
	EXPECT_EQ(saved.get_children("event")[1]->get_attribute("name"), "recruit");

	std::ostringstream text;
	// Going through text tests the writer and the parser too, not just a copy of the config.
	write_kvl(text, saved);
	event_scenario loaded(text.str());
	loaded.own_state = carried;
	// The carried state still holds the log of the first run; emptying it leaves only what runs
	// from here on.
	loaded.own_state.set_variable("log", translatable_string());
	config unit_events;
	read_kvl_string(unit_events, logging_event("recruit", "twice"));
	// The key came back with the save, so this second version is refused and recruit logs r, not
	// twice.
	game_events::add_events({unit_events.child("event")}, "Vell Drover");
	for(const char* e : {"once", "again", "recruit"}) {
		game_events::fire(e);
	}
	EXPECT_EQ(loaded.log(), "|g|r");
	EXPECT_EQ(game_events::state().used_items, (std::set<std::string>{"a", "b"}));

	config empty_save;
	{
		event_scenario none("");
		game_events::write_events(empty_save);
	}
	// Asks whether the attributes are present, not what they contain: they are written even if
	// there is nothing to list.
	EXPECT_TRUE(empty_save.values().count("used_items"));
	EXPECT_TRUE(empty_save.values().count("unit_kvl_ids"));
}

TEST(game_events, a_handler_that_changed_terrain_redraws_and_saves_carry_the_items)
{
	event_scenario s(logging_event("go", "a", "first_time_only=no\n"));
	game_events::event_handler& h = game_events::state().event_handlers.begin()->second;
	// Sets the mark by hand, standing in for an action that changed the terrain.
	h.rebuild_screen = true;
	const game_events::queued_event ev("go", entity_location(map_location::null_location),
		entity_location(map_location::null_location), config());
	// Calls the handler directly, without the queue, so the redraw counts below come from this one
	// run.
	EXPECT_TRUE(game_events::process_event(h, ev));
	// The mark is cleared after the redraw; if it stayed, the next run of this handler would
	// redraw everything again.
	EXPECT_FALSE(h.rebuild_screen);
	EXPECT_EQ(s.display.minimap_recalculations, 1);
	EXPECT_EQ(s.display.full_invalidations, 1);
	EXPECT_EQ(s.display.terrain_rebuilds, 1);

	// Map items are kept by the display, not by the event state, and write_events has to collect
	// them from there.
	config& item = s.display.overlays.add_child("item");
	item["x"] = "3";
	item["image"] = "ferry.png";
	config saved;
	game_events::write_events(saved);
	ASSERT_NE(saved.child("item"), nullptr);
	EXPECT_EQ(saved.child("item")->get_attribute("image"), "ferry.png");
}

TEST(game_events, deprecation_notices_show_once_with_their_count)
{
	event_scenario s(logging_event("go", "a"));
	// The stream is shared by the whole run, so text left by earlier tests has to go before lines
	// are counted.
	lg::kvl_warning_stream().str("");
	for(int i = 0; i < 3; ++i) {
		lg::kvl_warning_stream() << "old [or] here\n";
	}
	lg::kvl_warning_stream() << "\nanother\nhalf a line";
	korvane::test::captured_log log;
	// No handler answers this event. The pump shows the notices all the same.
	game_events::fire("nothing");
	// Five pieces become two messages: the three equal lines are merged with their count, the
	// blank line is ignored, and the text without a line end is not shown. They do not appear in
	// order of arrival, as another was written last but leads.
	ASSERT_EQ(s.display.chat.size(), 2u);
	EXPECT_EQ(s.display.chat[0].message, "another");
	EXPECT_EQ(s.display.chat[1].message, "old [or] here (3)");
	EXPECT_EQ(s.display.chat[1].speaker, "Deprecated KVL found");
	EXPECT_EQ(s.display.chat[1].side, 0);
	EXPECT_EQ(s.display.chat[1].type, display_interface::MESSAGE_PUBLIC);
	EXPECT_FALSE(s.display.chat[1].bell);
	EXPECT_NE(log.str().find("Deprecated KVL found: old [or] here (3)\n"), std::string::npos);
	// Collecting goes on.
	lg::kvl_warning_stream() << "later\n";
	game_events::fire("nothing");
	ASSERT_EQ(s.display.chat.size(), 3u);
	// The unfinished half a line was thrown away with the rest, or it would now be stuck to the
	// front of this message.
	EXPECT_EQ(s.display.chat[2].message, "later");
}

struct locked_display : korvane::test::recording_display
{
	bool update_locked() const override { return true; }
};

TEST(game_events, deprecation_notices_wait_while_updates_are_locked)
{
	game_state state;
	locked_display display;
	const config scenario;
	// Built by hand because the test needs its own display. The remaining parts of the game are
	// null, which is enough for an event without handlers.
	game_events::manager m(scenario, &display, nullptr, nullptr, nullptr, &state, nullptr, nullptr);
	lg::kvl_warning_stream().str("");
	lg::kvl_warning_stream() << "kept\n";
	game_events::fire("nothing");
	EXPECT_TRUE(display.chat.empty());
	// The lock holds back the pump but not this direct call. The notice it shows also proves that
	// the locked pump left the text in the stream.
	game_events::show_deprecation_messages();
	ASSERT_EQ(display.chat.size(), 1u);
	EXPECT_EQ(display.chat[0].message, "kept");
}

TEST(game_events, a_scenario_plays_through_its_events)
{
	korvane::test::filter_scenario board;
	event_scenario s(korvane::test::slurp(KORVANE_FIXTURES_DIR "/events/ford_watch.cfg"), board);
	game_events::fire("start");
	// Stops the test here if the start event did not create the item, since the lookups below
	// would throw.
	ASSERT_EQ(s.state->menu_items.count("x"), 1u);
	EXPECT_EQ(s.state->menu_items.at("x")->description.str(), "Call the ferryman");
	EXPECT_TRUE(game_events::conditional_passed(&board.units, variable_config(&s.state->menu_items.at("x")->show_if)));

	// Choosing a menu item is an ordinary event whose name ends in the item's id, fired at the
	// chosen hex.
	EXPECT_TRUE(s.fire_at("menu item x", 3, 4));
	EXPECT_EQ(s.state->get_variable_const("called").str(), "3,4");
	game_events::fire("turn 1");
	game_events::fire("turn 1");
	EXPECT_EQ(s.state->get_variable_const("turns_seen").str(), "2");

	// The id names the unit that really stands at 2,2, so the check of the unit meant lets the
	// event through.
	EXPECT_TRUE(s.fire_at("moveto", 2, 2, 3, 2, "Tarrow"));
	EXPECT_EQ(s.state->get_variable_const("moved").str(), "Tarrow");
	EXPECT_FALSE(s.fire_at("moveto", 6, 4, 6, 3, "Morrow")) << "side 2 is filtered out";

	config weapons;
	// Only [first] is given; the attack carries no weapon for the other side.
	weapons.add_child("first")["weapon"] = "spear";
	EXPECT_TRUE(s.fire_at("attack", 2, 2, 6, 4, "Tarrow", weapons));
	EXPECT_EQ(s.state->get_variable_const("strikes").str(), "3");

	// The exception travels from the action through the pump to the caller, so the line after the
	// call is reached only if the scenario failed to end.
	try {
		s.fire_at("capture", 2, 2);
		ADD_FAILURE() << "the capture ends the scenario";
	} catch(const end_level_exception& e) {
		EXPECT_EQ(e.result, level_result::victory);
		EXPECT_EQ(e.carryover_percentage, 40);
	}
}

TEST(game_events, config_locations_and_config_location)
{
	config c;
	c["x"] = "1-2,5";
	c["y"] = "3,$row";
	game_state state;
	// Makes this state the one in which $row is looked up; there is no manager here to do it.
	variable_manager vars(state);
	state.set_variable("row", translatable_string("7"));
	const variable_config view(&c);
	// The two lists are paired by position: 1-2 goes with 3, and 5 with the 7 from $row. Counted
	// from 0 that gives 0,2 and 1,2 and 4,6.
	EXPECT_EQ(game_events::config_locations(view),
		(std::vector<map_location>{map_location(0, 2), map_location(1, 2), map_location(4, 6)}));
	c["x"] = "4abc";
	c["y"] = "none";
	// The view points at c and so sees the new values. 4abc is read as 4 and becomes 3; none is
	// not a number, so the default 20 applies and becomes 19, which shows that defaults count from
	// 1 as well.
	EXPECT_EQ(game_events::config_location(view, 10, 20), map_location(3, 19));
}

} // namespace
