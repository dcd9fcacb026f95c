/*
 * Fires events written as KVL text and judges the interpreter by what they leave behind: the log
 * variable, the value of fire(), an end_level_exception, the stored menu items and the captured
 * log. Event text is put together by event(), append() and set_command(), loaded into an
 * event_scenario and fired by name; the marks in the log then tell which actions ran and in what
 * order. Handlers, staged changes and the pump's budget live in the shared game_events::state(),
 * so a scenario or scope object has to stay alive as long as its part of that state is needed.
 */
#include "scenario/action_interpreter.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/sound_hooks.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "support/event_fixture.hpp"
#include "support/filter_fixture.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using korvane::test::event_scenario;
using korvane::test::logging_event;

// Makes an action that adds "|mark" to the variable log. The first bar ends the name $log and the
// second is the one written, so marks a and b give "|a|b". A mark such as $n is expanded when the
// action runs.
std::string append(const std::string& mark)
{
	return "[set_variable]\nname=log\nvalue=\"$log||" + mark + "\"\n[/set_variable]\n";
}

// The body is joined straight to the closing tag, so it and keys must each end with a line break
// or be empty.
std::string event(const std::string& name, const std::string& body, const std::string& keys = "")
{
	return "[event]\nname=\"" + name + "\"\n" + keys + body + "[/event]\n";
}

// Kept outside the test because the hook is given a plain function, which cannot capture a local.
// The test has to zero it before firing.
int music_commits = 0;
void count_music_commit()
{
	++music_commits;
}

// A tag's position in the list is its enumerator's value, checked in both directions: "command" is
// 0 and "label" is 58. A tag added or moved has to change in both places alike.
TEST(action_interpreter, the_dispatch_follows_the_tag_order)
{
	const std::vector<std::string> names = {"command", "allow_undo", "remove_shroud", "place_shroud", "teleport",
		"unstone", "allow_recruit", "disallow_recruit", "set_recruit", "music", "sound", "colour_adjust", "delay",
		"scroll", "scroll_to", "scroll_to_unit", "gold", "modify_side", "store_side", "store_gold", "modify_turns",
		"store_turns", "move_unit_fake", "objectives", "set_variable", "if", "while", "role", "removeitem",
		"unit_overlay", "remove_unit_overlay", "hide_unit", "unhide_unit", "item", "sound_source",
		"remove_sound_source", "terrain", "terrain_mask", "unit", "recall", "object", "print", "deprecated_message",
		"debug_message", "message", "kill", "event", "set_menu_item", "store_unit", "unstore_unit",
		"store_starting_location", "store_villages", "store_locations", "capture_village", "clear_variable", "endlevel",
		"redraw", "animate_unit", "label"};
	ASSERT_EQ(names.size(), 59u);
	ASSERT_EQ(game_events::action_tag_count, 59);
	for(std::size_t i = 0; i < names.size(); ++i) {
		EXPECT_EQ(static_cast<std::size_t>(game_events::action_for_tag(names[i])), i) << names[i];
		EXPECT_EQ(game_events::tag_of_action(static_cast<game_events::action_tag>(i)), names[i]);
	}
	// Near misses in case, trailing space or suffix must not match: the lookup takes whole tags
	// only.
	for(const char* other :
		{"", "foo", "If", "set_variable ", "unit2", "remove_sound_source_x", "abcdefghijklmnopqrstuvwxyz"}) {
		EXPECT_EQ(game_events::action_for_tag(other), game_events::action_tag::unknown) << other;
	}
}

// Without actions there is no [allow_undo] to turn the result false, and the music is still
// committed, exactly once.
TEST(action_interpreter, an_empty_list_returns_true_and_commits_the_music)
{
	event_scenario s(event("go", ""));
	music_commits = 0;
	sound_hooks::commit_music_scope hook(count_music_commit);
	EXPECT_TRUE(game_events::fire("go"));
	EXPECT_EQ(music_commits, 1);
}

struct run_case
{
	const char* what;
	std::string body;
	// What fire() returns: in these cases false once an [allow_undo] has run, even inside a
	// [command] or a taken branch.
	bool result;
	std::string log;
};

TEST(action_interpreter, control_actions)
{
	const std::string undo = "[allow_undo]\n[/allow_undo]\n";
	// The variable t is set to 1 before each event is fired, so this condition holds and the next
	// one fails.
	const std::string yes = "[variable]\nname=t\nequals=1\n[/variable]\n";
	const std::string no = "[variable]\nname=t\nequals=0\n[/variable]\n";
	// The mark "x" stands in branches that must not run. In the while case n starts unset and
	// passes the test as if it were 0; the body raises it to 1, 2 and 3, logging each, and then 3
	// is no longer less than 3.
	const std::vector<run_case> cases = {
		{"allow_undo first still runs what follows", undo + append("a"), false, "|a"},
		{"command runs its children", "[command]\n" + append("a") + append("b") + "[/command]\n", true, "|a|b"},
		{"allow_undo inside command", "[command]\n" + undo + "[/command]\n" + append("a"), false, "|a"},
		{"if: two then, in order",
			"[if]\n" + yes + "[then]\n" + append("a") + "[/then]\n[then]\n" + append("b") + "[/then]\n[else]\n"
				+ append("x") + "[/else]\n[/if]\n",
			true, "|a|b"},
		{"if: else when it fails",
			"[if]\n" + no + "[then]\n" + append("x") + "[/then]\n[else]\n" + append("e") + "[/else]\n[do]\n"
				+ append("d") + "[/do]\n[/if]\n",
			true, "|e"},
		{"if without then does nothing", "[if]\n" + yes + "[/if]\n" + append("a"), true, "|a"},
		{"allow_undo in the branch taken", "[if]\n" + yes + "[then]\n" + undo + "[/then]\n[/if]\n", false, ""},
		{"allow_undo in the branch not taken", "[if]\n" + no + "[then]\n" + undo + "[/then]\n[/if]\n", true, ""},
		{"while ends when its do changes the condition",
			"[while]\n[variable]\nname=n\nless_than=3\n[/variable]\n[do]\n[set_variable]\nname=n\nadd=1\n[/"
			"set_variable]\n"
				+ append("$n") + "[/do]\n[else]\n" + append("x") + "[/else]\n[/while]\n",
			true, "|1|2|3"},
		{"unknown tags are ignored", "[foo]\n" + undo + "[/foo]\n" + append("a"), true, "|a"},
		{"actions that only show things leave the result", "[print]\n[/print]\n[delay]\n[/delay]\n" + append("a"), true,
			"|a"},
		{"clear_variable", append("a") + "[clear_variable]\nname=log\n[/clear_variable]\n" + append("b"), true, "|b"},
	};
	for(const run_case& c : cases) {
		SCOPED_TRACE(c.what);
		event_scenario s(event("go", c.body));
		s.state->set_variable("t", translatable_string("1"));
		EXPECT_EQ(game_events::fire("go"), c.result);
		EXPECT_EQ(s.log(), c.log);
	}
}

// The condition would hold for a million passes, so n ends as the count of passes the loop
// allowed. The loop's bound stops just the loop: the action behind it still runs. The pump's
// normal budget must therefore leave room for 65536 passes with an action in each.
TEST(action_interpreter, while_stops_after_65536_passes)
{
	event_scenario s(event("go",
		"[while]\n[variable]\nname=n\nless_than=1000000\n[/variable]\n[do]\n[set_variable]\nname=n\nadd=1\n[/"
		"set_variable]\n[/do]\n[/while]\n[set_variable]\nname=after\nvalue=yes\n[/set_variable]\n"));
	game_events::fire("go");
	EXPECT_EQ(s.state->get_variable_const("n").str(), "65536");
	EXPECT_EQ(s.state->get_variable_const("after").str(), "yes");
}

/** A smaller pump budget than the game's, to keep a test short. */
struct budget_scope
{
	explicit budget_scope(std::uint32_t steps) { game_events::state().pump_step_budget = steps; }
	// Puts back the game's own budget, not the value found on entry, so these scopes are not meant
	// to be nested.
	~budget_scope() { game_events::state().pump_step_budget = game_events::max_pump_steps; }
	// A copy's destructor would lift the smaller budget while the test still needs it.
	budget_scope(const budget_scope&) = delete;
	budget_scope& operator=(const budget_scope&) = delete;
};

TEST(action_interpreter, nested_loops_stop_at_the_pump_budget_and_the_game_goes_on)
{
	// 65536 x 65536 passes, each loop within its own bound: the pump's budget ends them.
	const std::string forever = "[variable]\nname=n\nless_than=1\n[/variable]\n";
	// Nothing sets n, so both conditions hold for good. The inner body is empty, so the passes
	// themselves have to count: the first inner loop alone uses up 20000 steps, well before its
	// own bound.
	event_scenario s(event("go", "[while]\n" + forever + "[do]\n[while]\n" + forever
									 + "[do]\n[/do]\n[/while]\n[/do]\n[/while]\n" + append("after"))
					 + event("go", append("second")) + event("next", append("next")));
	const budget_scope budget(20000);
	korvane::test::captured_log log;
	game_events::fire("go");
	// Spending the budget drops the rest of the pump: neither the action after the loops nor the
	// second handler of "go" has run.
	EXPECT_EQ(s.log(), "");
	EXPECT_NE(log.str().find("error engine: events ran more than 20000 actions and loop passes in one pump"),
		std::string::npos);
	// The depth and the spent flag must be reset when the pump is cut short, or the next event
	// would be refused as well.
	EXPECT_EQ(game_events::state().pump_depth, 0);
	EXPECT_FALSE(game_events::state().pump_budget_spent);
	game_events::fire("next");
	EXPECT_EQ(s.log(), "|next");
}

TEST(action_interpreter, a_loop_of_long_texts_spends_the_budget_by_their_size)
{
	// Doubling a text: 24 passes reach the cap; each later pass fails, counted
	// as the text it would have made, and the budget ends the loop long before
	// its 65536 passes.
	event_scenario s(
		event("go", "[set_variable]\nname=s\nvalue=x\n[/set_variable]\n[while]\n[variable]\nname=n\nless_than=1\n[/"
					"variable]\n[do]\n[set_variable]\nname=s\nvalue=\"$s$s\"\n[/set_variable]\n[set_variable]\nname="
					"passes\nadd=1\n[/set_variable]\n[/do]\n[/while]\n")
		+ event("next", append("next")));
	// The doublings that fit cost about 2^15 steps together; each failure 2^14.
	const budget_scope budget(1u << 17);
	korvane::test::captured_log log;
	game_events::fire("go");
	const int passes = std::stoi(s.state->get_variable_const("passes").str());
	// Of the 131072 steps about 32768 go on the doublings. The other 98304 pay for six failures of
	// 16384 each, so passes ends near 30, between the two limits checked.
	EXPECT_GT(passes, 24);
	EXPECT_LT(passes, 24 + 8);
	// A doubling that fails leaves the old text in place, so s stays at the cap.
	EXPECT_EQ(s.state->get_variable_const("s").str().size(), std::size_t(1) << 24);
	EXPECT_NE(log.str().find("actions and loop passes in one pump"), std::string::npos);
	game_events::fire("next");
	EXPECT_EQ(s.log(), "|next");
}

TEST(action_interpreter, log_lines_of_one_action)
{
	event_scenario s(event("go", "[foo]\n[/foo]\n"));
	// Level 3 lets the debug line through. An unknown tag is enough here, as the lines around the
	// dispatch are written for it too.
	korvane::test::severity_scope engine("engine", 3);
	korvane::test::captured_log log;
	game_events::fire("go");
	const std::string text = log.str();
	EXPECT_NE(text.find("info engine: processing event 'go'\n"), std::string::npos) << text;
	EXPECT_NE(text.find("BEGIN: handle_event_command\n"), std::string::npos) << text;
	EXPECT_NE(text.find("info engine: handling command: 'foo'\n"), std::string::npos) << text;
	EXPECT_NE(text.find("debug engine: done handling command...\n"), std::string::npos) << text;
	EXPECT_NE(text.find("END: handle_event_command"), std::string::npos) << text;
}

// The [event] action keeps its name unexpanded: with x set to "expanded", the new handler answers
// to "$x" and not to "expanded".
TEST(action_interpreter, event_stages_a_handler_with_its_raw_name)
{
	event_scenario s(event("go", logging_event("$x", "literal")));
	s.state->set_variable("x", translatable_string("expanded"));
	game_events::fire("go");
	game_events::fire("expanded");
	EXPECT_EQ(s.log(), "");
	game_events::fire("$x");
	EXPECT_EQ(s.log(), "|literal");
}

struct endlevel_case
{
	std::string keys;
	level_result result;
	bool bonus;
	// For results other than victory this is -1.
	int percentage;
	bool add;
};

TEST(action_interpreter, endlevel_results)
{
	// The bonus and carryover keys count for a victory alone: a defeat with bonus=no and 10
	// percent still gives true and -1. A percentage that is no number falls back to 80, an unknown
	// result, quit among them, becomes a defeat, and $r is expanded before it is compared.
	const std::vector<endlevel_case> cases = {
		{"", level_result::victory, true, 80, false},
		{"result=victory\nbonus=no\ncarryover_percentage=40\ncarryover_add=yes\n", level_result::victory, false, 40,
			true},
		{"result=victory\ncarryover_percentage=abc\n", level_result::victory, true, 80, false},
		{"result=defeat\nbonus=no\ncarryover_percentage=10\n", level_result::defeat, true, -1, false},
		{"result=quit\n", level_result::defeat, true, -1, false},
		{"result=anything\n", level_result::defeat, true, -1, false},
		{"result=continue\nbonus=no\n", level_result::continue_level, true, -1, false},
		{"result=continue_no_save\n", level_result::continue_level_no_save, true, -1, false},
		{"result=$r\n", level_result::continue_level, true, -1, false},
	};
	for(const endlevel_case& c : cases) {
		SCOPED_TRACE(c.keys);
		korvane::test::filter_scenario board;
		config fallen;
		// A unit with no hitpoints left, still on the board when the level ends. [endlevel] has to
		// take it off before it throws.
		read_kvl_string(fallen, "type=Vell Slinger\nside=2\nhitpoints=0\nrandom_traits=no\n");
		const unit u(&korvane::test::core_unit_data().data, &board.units, board.map.get(), board.status.get(),
			&board.teams, fallen);
		board.units.insert(std::make_unique<unit_pair>(map_location(4, 0), u));
		const std::size_t before = board.units.size();

		event_scenario s(event("go", "[endlevel]\nnext_scenario=02_next\n" + c.keys + "[/endlevel]\n" + append("a")),
			board);
		s.state->set_variable("r", translatable_string("continue"));
		// Copied out of the handler so that the checks run after it, and so that a missing
		// exception stops the test before the value is read.
		std::optional<end_level_exception> thrown;
		try {
			game_events::fire("go");
		} catch(const end_level_exception& e) {
			thrown = e;
		}
		ASSERT_TRUE(thrown.has_value());
		EXPECT_EQ(thrown->result, c.result);
		EXPECT_EQ(thrown->gold_bonus, c.bonus);
		EXPECT_EQ(thrown->carryover_percentage, c.percentage);
		EXPECT_EQ(thrown->carryover_add, c.add);
		// The exception leaves the event at once, so the append behind [endlevel] never runs.
		EXPECT_EQ(s.log(), "");
		EXPECT_EQ(s.state->next_scenario, "02_next");
		EXPECT_EQ(board.units.size(), before - 1);
		EXPECT_EQ(board.units.count(map_location(4, 0)), 0u);
	}
}

TEST(action_interpreter, set_menu_item_sets_only_what_it_is_given)
{
	event_scenario s(
		event("set", "[set_menu_item]\nid=x\nimage=a.png\ndescription=First\nneeds_select=yes\n[show_if]\nk=1\n[/"
					 "show_if]\n[/set_menu_item]\n")
		+ event("keep", "[set_menu_item]\nid=x\n[filter_location]\nx=1\n[/filter_location]\n[/set_menu_item]\n")
		+ event("clear", "[set_menu_item]\nid=x\nimage=\n[/set_menu_item]\n"));
	game_events::fire("set");
	ASSERT_EQ(s.state->menu_items.count("x"), 1u);
	// Held across the later events, so a second [set_menu_item] must change the item in place; a
	// new object would leave this reference dangling.
	const kvl_menu_item& item = *s.state->menu_items.at("x");
	EXPECT_EQ(item.event_name, "menu item x");
	EXPECT_EQ(item.image, "a.png");
	EXPECT_EQ(item.description.str(), "First");
	EXPECT_TRUE(item.needs_select);
	EXPECT_EQ(item.show_if["k"], "1");
	// The event names no image, description or show_if, and those keep their values.
	game_events::fire("keep");
	EXPECT_EQ(item.image, "a.png");
	EXPECT_TRUE(item.needs_select);
	EXPECT_EQ(item.filter_location["x"], "1");
	EXPECT_EQ(item.show_if["k"], "1");
	// An image key that is present but empty clears the image, unlike one that is left out.
	game_events::fire("clear");
	EXPECT_EQ(item.image, "");
	EXPECT_EQ(item.description.str(), "First");
	// No [command]: the item has no handler.
	EXPECT_EQ(game_events::state().event_handlers.count("menu item x"), 0u);
}

// An empty command still writes a [command] element, which is not the same as having none: it can
// blank a command set earlier.
std::string set_command(const std::string& id, const std::string& command)
{
	return "[set_menu_item]\nid=" + id + "\n[command]\n" + command + "[/command]\n[/set_menu_item]\n";
}

TEST(action_interpreter, menu_item_commands_set_replaced_and_emptied)
{
	// In "two_at_once" both commands are staged by one event, and the first of them is the one
	// that stays.
	event_scenario s(event("empty", set_command("m", "")) + event("first", set_command("m", append("one")))
					 + event("replace", set_command("m", append("two")))
					 + event("two_at_once", set_command("m", append("kept")) + set_command("m", append("lost")))
					 + event("blank", set_command("m", "")));
	const auto choose = [] { return game_events::fire("menu item m"); };

	game_events::fire("empty");
	// An empty command on an item that had none makes no handler.
	EXPECT_EQ(game_events::state().event_handlers.count("menu item m"), 0u);
	choose();
	EXPECT_EQ(s.log(), "");

	game_events::fire("first");
	const kvl_menu_item& item = *s.state->menu_items.at("m");
	EXPECT_EQ(item.command["name"], "menu item m");
	// Menu commands are marked as repeatable, so choosing the item twice runs the command twice.
	EXPECT_EQ(item.command["first_time_only"], "no");
	EXPECT_TRUE(choose());
	EXPECT_TRUE(choose());
	EXPECT_EQ(s.log(), "|one|one");

	game_events::fire("replace");
	choose();
	game_events::fire("two_at_once");
	choose();
	EXPECT_EQ(s.log(), "|one|one|two|kept");
	// A new command takes the place of the old handler instead of joining it; otherwise older
	// marks would be logged again.
	EXPECT_EQ(game_events::state().event_handlers.count("menu item m"), 1u);

	// Blanking a command that exists keeps its handler but leaves nothing in it except an
	// [allow_undo], which is why choosing the item returns false.
	game_events::fire("blank");
	EXPECT_FALSE(choose()) << "only [allow_undo] is left";
	EXPECT_EQ(s.log(), "|one|one|two|kept");
	EXPECT_NE(item.command.child("allow_undo"), nullptr);
}

TEST(action_interpreter, menu_items_saved_and_loaded_behave_alike)
{
	config save;
	game_state carried;
	{
		event_scenario s(event("setup", set_command("m", append("$x1"))));
		game_events::fire("setup");
		game_events::write_events(save);
		// Copied because the scenario and its state end with this block, while the item's command
		// is needed below.
		carried = *s.state;
	}
	// The command goes with its item, not among the events.
	EXPECT_TRUE(save.get_children("event").empty());

	// Read back as a save's [menu_item] is: the command carries its name.
	config saved_item;
	saved_item["id"] = "m";
	saved_item.add_child("command", carried.menu_items.at("m")->command);
	config saved_items;
	saved_items.add_child("menu_item", saved_item);
	game_state loaded_state;
	loaded_state.set_menu_items(saved_items.get_children("menu_item"));
	korvane::test::recording_display display;
	// Set up ahead of the manager, which logs the number of menu items while it is being
	// constructed.
	korvane::test::severity_scope engine("engine", 2);
	korvane::test::captured_log log;
	game_events::manager loaded(save, &display, nullptr, nullptr, nullptr, &loaded_state, nullptr, nullptr);
	EXPECT_NE(log.str().find("info engine: 1 KVL menu items found, loaded.\n"), std::string::npos) << log.str();
	const auto h = game_events::state().event_handlers.find("menu item m");
	ASSERT_NE(h, game_events::state().event_handlers.end());
	EXPECT_FALSE(h->second.first_time_only);
	game_events::fire("menu item m", game_events::entity_location(2, 0),
		game_events::entity_location(map_location::null_location), config());
	game_events::fire("menu item m", game_events::entity_location(4, 0),
		game_events::entity_location(map_location::null_location), config());
	// $x1 counts from 1, so map columns 2 and 4 give 3 and 5. The variable was saved unexpanded
	// and is filled in at each run.
	EXPECT_EQ(loaded_state.get_variable_const("log").str(), "|3|5");
}

TEST(action_interpreter, staged_handlers_and_commands_end_with_their_scenario)
{
	{
		korvane::test::filter_scenario board;
		event_scenario s(event("go", logging_event("later", "stale") + set_command("m", append("stale"))
										 + "[endlevel]\n[/endlevel]\n"),
			board);
		// The exception leaves the pump before the staged handler and command are committed, so
		// one of each is still waiting.
		EXPECT_THROW(game_events::fire("go"), end_level_exception);
		EXPECT_EQ(game_events::state().new_handlers.size(), 1u);
		EXPECT_EQ(game_events::state().menu_item_command_changes.size(), 1u);
	}
	// The end of the scenario has to clear what was staged, or "later" would turn up in the next
	// one.
	EXPECT_TRUE(game_events::state().new_handlers.empty());
	EXPECT_TRUE(game_events::state().menu_item_command_changes.empty());
	event_scenario next(logging_event("next", "n"));
	game_events::fire("next");
	game_events::fire("later");
	EXPECT_EQ(next.log(), "|n");
	EXPECT_EQ(game_events::state().event_handlers.size(), 1u);
}

// The spawned [event] is written inside the item's command. Replacing that command twice does away
// with the element the handler was read from, so the handler must not depend on it when it runs or
// is saved.
TEST(action_interpreter, a_handler_staged_by_a_menu_item_outlives_the_command_it_came_from)
{
	event_scenario s(event("setup", set_command("m", logging_event("spawned", "s", "first_time_only=no\n")))
					 + event("replace", set_command("m", append("new")), "first_time_only=no\n"));
	game_events::fire("setup");
	game_events::fire("menu item m");
	game_events::fire("replace");
	game_events::fire("replace");
	game_events::fire("spawned");
	game_events::fire("spawned");
	EXPECT_EQ(s.log(), "|s|s");
	// The staged handler's saved form is the element as written.
	config save;
	game_events::write_events(save);
	bool found = false;
	for(const config* e : save.get_children("event")) {
		found = found || e->get_attribute("name") == "spawned";
	}
	EXPECT_TRUE(found);
}

TEST(action_interpreter, a_menu_item_that_replaces_its_own_command_while_running_finishes_the_old_one)
{
	// The item's command stages a new command for itself, then an event runs
	// a nested pump (as a [kill]'s "die" would), which commits it while the
	// old command is still being run.
	event_scenario s(event("setup",
		set_command("m", append("a") + set_command("m", append("new")) + "[command]\n[/command]\n" + append("b"))));
	int commits = 0;
	std::function<void()> nested = [&] {
		// Just the first commit fires an event; a commit made by the nested pump must not start
		// another.
		if(++commits == 1) {
			game_events::fire("nothing");
		}
	};
	// The hook's lambda can capture nothing, so it reaches the local function through this static
	// pointer.
	static std::function<void()>* current = nullptr;
	current = &nested;
	sound_hooks::commit_music_scope hook([] { (*current)(); });
	game_events::fire("setup");
	// The setup event has already used up the first commit, so the count starts again for the run
	// that matters.
	commits = 0;
	game_events::fire("menu item m");
	// The old command runs to its end, "b" included, though its replacement was committed in
	// between. The new one runs at the next choice.
	EXPECT_EQ(s.log(), "|a|b");
	game_events::fire("menu item m");
	EXPECT_EQ(s.log(), "|a|b|new");
	current = nullptr;
}

} // namespace
