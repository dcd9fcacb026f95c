// The play screen's chat, console and floating text box on the headless play
// screen: four sides (side 1 the viewer, an enemy, an empty side and a
// networked ally), with the documents sent to the server recorded.

#include "commands/menu_handler.hpp"

#include "base/game_config.hpp"
#include "display/game_display.hpp"
#include "display/map_label.hpp"
#include "display/theme.hpp"
#include "media/events.hpp"
#include "play/playsingle_controller.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/end_level_exception.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "sides/team.hpp"
#include "support/command_play.hpp"
#include "support/kvl_text.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using korvane::test::placed_unit;

std::vector<config> sent;
int connections = 0;

void record_sent(const config& cfg, int, bool)
{
	sent.push_back(cfg);
}
int count_connections()
{
	return connections;
}

class menu_console_test : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		command_play::SetUp();
		sent.clear();
		connections = 0;
		preferences::set_login("Captain");
		debug_ = game_config::debug;
	}
	void TearDown() override
	{
		game_config::debug = debug_;
		game_config::ignore_replay_errors = false;
		game_config::disable_autosave = false;
		command_play::TearDown();
	}
	korvane::test::headless_controller& begin(const std::vector<placed_unit>& units = {}, bool fog = false)
	{
		auto& c = start_commands(korvane::test::four_sides(units, fog, "network"));
		c.set_player_number(1);
		gui().set_team(0);
		return c;
	}
	events::menu_handler& menu() { return controller->menu(); }
	std::vector<team>& teams() { return controller->teams(); }
	/** The text of every chat line on the map. */
	std::vector<std::string> chat_texts()
	{
		std::vector<std::string> out;
		for(const auto& line : gui().chat_lines()) {
			const font::floating_label* l = font::find_floating_label(line.handle);
			out.push_back(l != nullptr ? l->text : "");
		}
		return out;
	}
	/** The last recorded [speak]. */
	std::string last_speak()
	{
		const config* cmd = recorder.command_list().empty() ? nullptr : recorder.command_list().back();
		return cmd != nullptr && cmd->child("speak") != nullptr ? korvane::test::kvl_string(*cmd->child("speak"))
																: std::string();
	}

	sides::send_data_scope send_{&record_sent};
	sides::connection_count_scope count_{&count_connections};

private:
	bool debug_ = false;
};

TEST_F(menu_console_test, chat_is_recorded_as_speak_for_public_allies_and_observers)
{
	begin();
	// Side 4 shares side 1's team over the network: the box offers allies only.
	menu().whisper();
	ASSERT_TRUE(menu().get_textbox().active());
	ASSERT_NE(menu().get_textbox().check(), nullptr);
	EXPECT_TRUE(menu().get_textbox().check()->checked());
	EXPECT_EQ(menu().get_textbox().check()->caption(), "Send to allies only");
	menu().get_textbox().set_text("to the ford");
	menu().speak_from_textbox();
	EXPECT_EQ(last_speak(), "description=\"Captain\"\nmessage=\"to the ford\"\nside=\"1\"\nteam_name=\"west\"\n");
	menu().get_textbox().close(gui());
	EXPECT_TRUE(preferences::message_private());

	// "speaktoall" clears it; "speak" keeps what the last box left.
	menu().shout();
	EXPECT_FALSE(menu().get_textbox().check()->checked());
	menu().get_textbox().close(gui());
	menu().speak();
	EXPECT_FALSE(menu().get_textbox().check()->checked());
	menu().get_textbox().set_text("hello all");
	menu().speak_from_textbox();
	EXPECT_EQ(last_speak(), "description=\"Captain\"\nmessage=\"hello all\"\nside=\"1\"\n");
	// A line beginning with "/" is a chat command, not a message.
	const std::size_t commands = recorder.command_count();
	menu().do_speak("/emote waves", true);
	EXPECT_EQ(last_speak(), "description=\"Captain\"\nmessage=\"/me waves\"\nside=\"1\"\nteam_name=\"west\"\n");
	menu().do_speak("/help");
	EXPECT_EQ(recorder.command_count(), commands + 1);
	menu().get_textbox().close(gui());

	// Without a networked ally there is no check button and allies only is ignored.
	teams()[3].set_controller(team::team_info::AI);
	menu().speak();
	EXPECT_EQ(menu().get_textbox().check(), nullptr);
	menu().send_chat_message("quiet", true);
	EXPECT_EQ(last_speak(), "description=\"Captain\"\nmessage=\"quiet\"\nside=\"1\"\n");
	// Closing a box of another mode leaves the privacy flag alone.
	menu().get_textbox().close(gui());
	preferences::set_message_private(true);
	menu().search();
	menu().get_textbox().close(gui());
	EXPECT_TRUE(preferences::message_private());
}

TEST_F(menu_console_test, an_observer_speaks_as_side_zero)
{
	begin();
	for(team& t : teams()) {
		if(t.is_human()) {
			t.set_controller(team::team_info::AI);
		}
	}
	ASSERT_TRUE(is_observer());
	menu().speak();
	EXPECT_EQ(menu().get_textbox().check(), nullptr);
	menu().send_chat_message("watching", true);
	EXPECT_EQ(last_speak(), "description=\"Captain\"\nmessage=\"watching\"\n");
	menu().get_textbox().close(gui());
	gui().note_observer("Wren");
	menu().speak();
	ASSERT_NE(menu().get_textbox().check(), nullptr);
	EXPECT_EQ(menu().get_textbox().check()->caption(), "Send to observers only");
	menu().send_chat_message("psst", true);
	EXPECT_EQ(last_speak(), "description=\"Captain\"\nmessage=\"psst\"\nteam_name=\"observer\"\n");
}

TEST_F(menu_console_test, tab_completes_players_and_observers)
{
	begin();
	gui().note_observer("Brenna");
	gui().note_observer("Captain");
	gui::floating_textbox& box = menu().get_textbox();
	struct row
	{
		gui::TEXTBOX_MODE mode;
		const char* typed;
		const char* completed;
		const char* listed; // the private chat line, or null
	};
	const std::vector<row> rows = {
		// Bren and Brenna: only the common prefix, and the list.
		{gui::TEXTBOX_MESSAGE, "bre", "Bren", "Bren Brenna"},
		{gui::TEXTBOX_MESSAGE, "Brenn", "Brenna: ", nullptr},
		{gui::TEXTBOX_MESSAGE, "hi brenn", "hi Brenna ", nullptr},
		// The own login is never offered in message mode; elsewhere it is.
		{gui::TEXTBOX_MESSAGE, "Capt", "Capt", nullptr},
		{gui::TEXTBOX_COMMAND, "Capt", "Captain", "Captain"},
		// The empty side 3 has no player; unit names are no candidates.
		{gui::TEXTBOX_SEARCH, "Ward", "Warden", "Warden"},
		{gui::TEXTBOX_SEARCH, "xyz", "xyz", nullptr},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.typed);
		gui().prune_chat_messages(true);
		box.show(r.mode, "Prompt:", "", false, gui());
		box.set_text(r.typed);
		box.tab(teams(), controller->units(), gui());
		EXPECT_EQ(box.text(), r.completed);
		const std::vector<std::string> lines = chat_texts();
		if(r.listed == nullptr) {
			EXPECT_TRUE(lines.empty());
		} else {
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_NE(lines[0].find(r.listed), std::string::npos) << lines[0];
		}
		box.close(gui());
	}
}

TEST_F(menu_console_test, the_text_box_sits_in_the_map_area)
{
	begin();
	gui().draw(true, true);
	menu().whisper();
	const gui::floating_textbox& box = menu().get_textbox();
	ASSERT_NE(box.label_handle(), 0);
	const SDL_Rect screen{0, 0, static_cast<Uint16>(video.width()), static_cast<Uint16>(video.height())};
	const SDL_Rect area = gui().get_theme().main_map_location(screen);
	const font::floating_label* prompt = font::find_floating_label(box.label_handle());
	ASSERT_NE(prompt, nullptr);
	EXPECT_EQ(prompt->text, "Message:");
	const SDL_Rect& entry = box.box()->location();
	const int prompt_w = font::get_floating_label_rect(box.label_handle()).w;
	EXPECT_EQ(entry.x, area.x + prompt_w + 20);
	EXPECT_EQ(entry.w, area.w - prompt_w - 30);
	EXPECT_EQ(entry.y, area.y + area.h - static_cast<int>(box.check()->height()) - 10 - 30);
	EXPECT_EQ(box.check()->location().y, entry.y + entry.h + 10);
	// Typed keys reach the entry.
	SDL_Event e{};
	e.type = SDL_KEYDOWN;
	e.key.type = SDL_KEYDOWN;
	e.key.state = SDL_PRESSED;
	e.key.keysym.sym = SDLK_h;
	e.key.keysym.unicode = 'h';
	SDL_PushEvent(&e);
	events::pump();
	EXPECT_EQ(box.text(), "h");
	menu().get_textbox().close(gui());
	EXPECT_EQ(font::find_floating_label(box.label_handle()), nullptr);
}

TEST_F(menu_console_test, console_lines)
{
	struct row
	{
		const char* line;
		bool debug;
		int connected;
		std::vector<std::string> answers; // substrings of the chat lines shown
		const char* sent_kvl;             // the one document sent, or null
	};
	const std::vector<row> rows = {
		{"nonsense", false, 0, {}, nullptr},
		{"droid on", false, 0, {"Can't droid invalid side: 'on'."}, nullptr},
		{"droid 9", false, 0, {"Can't droid invalid side: '9'."}, nullptr},
		{"droid 4", false, 0, {"Can't droid networked side: '4'."}, nullptr},
		{"control 2", false, 1, {"Usage: control <side> <nick>"}, nullptr},
		{"control x bob", false, 1, {"Can't change control of invalid side: 'x'."}, nullptr},
		{"control 7 bob", false, 1, {"Can't change control of out-of-bounds side: '7'."}, nullptr},
		{"control 1 Captain", false, 1, {}, nullptr},
		{"control 1 bob", false, 1, {},
			"[change_controller]\n\town_side=\"yes\"\n\tplayer=\"bob\"\n\tside=\"1\"\n[/change_controller]\n"},
		{"control 4 bob smith", false, 1, {},
			"[change_controller]\n\tplayer=\"bob smith\"\n\tside=\"4\"\n[/change_controller]\n"},
		{"control 2 bob", false, 0, {}, nullptr},
		{"kick bob", false, 1, {}, "[kick]\n\tusername=\"bob\"\n[/kick]\n"},
		{"kick bob", false, 0, {}, nullptr},
		{"muteall x", false, 1, {}, "[muteall]\n[/muteall]\n"},
		{"debug", false, 1, {}, nullptr},
		{"debug", false, 0, {"Debug mode activated!"}, nullptr},
		{"nodebug", true, 1, {"Debug mode deactivated!"}, nullptr},
		{"log warning nowhere", false, 0, {"Unknown debug domain: 'nowhere'."}, nullptr},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.line);
		begin({{"Fixture Blade", 1, map_location(3, 3)}});
		game_config::debug = r.debug;
		connections = r.connected;
		sent.clear();
		gui().prune_chat_messages(true);
		menu().do_command(r.line, 1, mouse());
		const std::vector<std::string> lines = chat_texts();
		ASSERT_EQ(lines.size(), r.answers.size());
		for(std::size_t i = 0; i < lines.size(); ++i) {
			EXPECT_NE(lines[i].find(r.answers[i]), std::string::npos) << lines[i];
		}
		if(r.sent_kvl == nullptr) {
			EXPECT_TRUE(sent.empty());
		} else {
			ASSERT_EQ(sent.size(), 1u);
			EXPECT_EQ(korvane::test::kvl_string(sent[0]), r.sent_kvl);
		}
	}
}

TEST_F(menu_console_test, droid_hands_sides_to_the_computer_and_back)
{
	begin();
	teams()[1].set_controller(team::team_info::AI);
	// " on" exactly leaves a computer side; "  on" is no such action and toggles it.
	menu().do_command("droid 2 on", 1, mouse());
	EXPECT_TRUE(teams()[1].is_ai());
	menu().do_command("droid 2  on", 1, mouse());
	EXPECT_TRUE(teams()[1].is_human());
	menu().do_command("droid 2 off", 1, mouse());
	EXPECT_TRUE(teams()[1].is_human());
	menu().do_command("droid 2", 1, mouse());
	EXPECT_TRUE(teams()[1].is_ai());
	// The empty side is left alone.
	menu().do_command("droid 3", 1, mouse());
	EXPECT_TRUE(teams()[2].is_empty());
	// The current side ends its turn at once, for the computer to play it.
	menu().user_command();
	try {
		menu().do_command("droid", 1, mouse());
		ADD_FAILURE() << "the turn did not end";
	} catch(const end_turn_exception& e) {
		EXPECT_EQ(e.redo, 1);
	}
	EXPECT_TRUE(teams()[0].is_ai());
	EXPECT_FALSE(menu().get_textbox().active());
}

TEST_F(menu_console_test, debug_commands_change_the_game)
{
	const map_location blade(3, 3);
	begin({{"Fixture Blade", 1, blade}});
	hover(blade);
	// Outside debug mode they do nothing.
	menu().do_command("gold", 1, mouse());
	EXPECT_EQ(teams()[0].gold(), 100);
	game_config::debug = true;

	struct gold_row
	{
		const char* line;
		int before;
		int after;
	};
	const std::vector<gold_row> golds = {
		{"gold", 100, 1100},
		{"gold -30", 100, 70},
		{"gold lots", 100, 1100},
		{"gold 2000000000", INT_MAX - 5, INT_MAX},
		{"gold -2000000000", INT_MIN + 5, INT_MIN},
		{"gold 99999999999999999999", 0, INT_MAX},
	};
	for(const gold_row& g : golds) {
		SCOPED_TRACE(g.line);
		teams()[0].set_gold(g.before);
		menu().do_command(g.line, 1, mouse());
		EXPECT_EQ(teams()[0].gold(), g.after);
	}

	menu().do_command("set_var", 1, mouse());
	menu().do_command("set_var a=b=c", 1, mouse());
	EXPECT_EQ(state.get_variable("a").str(), "b=c");

	// The unit on the hovered hex.
	const unit_type::ALIGNMENT before = unit_at(blade).alignment();
	menu().do_command("unit alignment=good", 1, mouse());
	EXPECT_EQ(unit_at(blade).alignment(), before);
	menu().do_command("unit alignment=chaotic", 1, mouse());
	EXPECT_EQ(unit_at(blade).alignment(), unit_type::CHAOTIC);
	menu().do_command("unit hitpoints=3", 1, mouse());
	EXPECT_EQ(unit_at(blade).hitpoints(), 3);
	// An unknown type or side answers an error and keeps the unit.
	gui().prune_chat_messages(true);
	menu().do_command("unit type=No Such Thing", 1, mouse());
	EXPECT_EQ(unit_at(blade).type_id(), "Fixture Blade");
	menu().do_command("unit side=42", 1, mouse());
	EXPECT_EQ(unit_at(blade).side(), 1);
	EXPECT_EQ(chat_texts().size(), 2u);

	// Create: the exact type id on the hovered hex; not on the border, nor an unknown id.
	const map_location empty_hex(5, 5);
	hover(empty_hex);
	menu().do_command("create Fixture Nobody", 1, mouse());
	EXPECT_EQ(controller->units().count(empty_hex), 0u);
	menu().do_command("create Fixture Rogue", 1, mouse());
	ASSERT_EQ(controller->units().count(empty_hex), 1u);
	EXPECT_EQ(unit_at(empty_hex).type_id(), "Fixture Rogue");
	EXPECT_EQ(unit_at(empty_hex).side(), 1);
	const std::size_t units_before = controller->units().size();
	hover(map_location(-1, 2));
	ASSERT_EQ(mouse().get_last_hex(), map_location(-1, 2));
	menu().do_command("create Fixture Rogue", 1, mouse());
	EXPECT_EQ(controller->units().size(), units_before);

	menu().do_command("fog", 1, mouse());
	EXPECT_TRUE(teams()[0].uses_fog());
	menu().do_command("shroud", 1, mouse());
	EXPECT_TRUE(teams()[0].uses_shroud());

	menu().do_command("ignore_replay_errors", 1, mouse());
	EXPECT_TRUE(game_config::ignore_replay_errors);
	menu().do_command("ignore_replay_errors off", 1, mouse());
	EXPECT_FALSE(game_config::ignore_replay_errors);
	menu().do_command("nosaves", 1, mouse());
	EXPECT_TRUE(game_config::disable_autosave);

	EXPECT_THROW(menu().do_command("n", 1, mouse()), end_level_exception);
	try {
		menu().do_command("q!", 1, mouse());
	} catch(const end_level_exception& e) {
		EXPECT_EQ(e.result, level_result::quit);
	}
}

TEST_F(menu_console_test, theme_chooses_and_stores_a_known_theme)
{
	begin();
	const std::vector<std::string> themes = theme::get_known_themes();
	ASSERT_FALSE(themes.empty());
	// The chooser: Down, Return; the notice after it: Return once its guard is over.
	set_script(then(then(std::vector<std::function<void()>>(3, [] {}), {key_event(SDLK_DOWN), [] {}, [] {}}),
		then(press(SDLK_RETURN),
			then(std::vector<std::function<void()>>(40, [] {}), {[this] { input.set_key(SDLK_RETURN); }}))));
	menu().do_command("theme", 1, mouse());
	input.release_keys();
	EXPECT_TRUE(script_done());
	EXPECT_EQ(preferences::get("theme"), themes.size() > 1 ? themes[1] : themes[0]);
}

TEST_F(menu_console_test, show_var_shows_the_value_and_leaves_an_empty_variable)
{
	begin();
	game_config::debug = true;
	set_script(then(std::vector<std::function<void()>>(40, [] {}), {[this] { input.set_key(SDLK_RETURN); }}));
	menu().do_command("show_var nothing_here", 1, mouse());
	input.set_key(SDLK_RETURN, false);
	EXPECT_TRUE(script_done());
	EXPECT_EQ(state.get_variables().values().count("nothing_here"), 1u);
}

TEST_F(menu_console_test, w_saves_under_the_untrimmed_name_and_wq_quits_even_when_it_fails)
{
	begin();
	menu().do_command("w  spaced", 1, mouse());
	EXPECT_TRUE(save_game_exists(" spaced"));
	// A name that would leave the saves directory fails; the scenario still ends.
	set_script(then(std::vector<std::function<void()>>(40, [] {}), {[this] { input.set_key(SDLK_RETURN); }}));
	try {
		menu().do_command("wq ../outside", 1, mouse());
		ADD_FAILURE() << "wq did not end the scenario";
	} catch(const end_level_exception& e) {
		EXPECT_EQ(e.result, level_result::quit);
	}
	input.set_key(SDLK_RETURN, false);
	EXPECT_TRUE(script_done());
	EXPECT_FALSE(save_game_exists("../outside"));
}

} // namespace

namespace {

class search_test : public menu_console_test
{
protected:
	/** The hits of @a n searches for @a text in a row (the null location for none). */
	std::vector<map_location> hits(const std::string& wanted, int n)
	{
		std::vector<map_location> out;
		for(int i = 0; i < n; ++i) {
			// A search that finds nothing says so in a box; Escape closes it.
			set_script(then(std::vector<std::function<void()>>(40, [] {}), {[this] { input.set_key(SDLK_ESCAPE); }}));
			menu().do_search(i == 0 ? wanted : "");
			input.release_keys();
			out.push_back(menu().search_hit());
		}
		return out;
	}
	void name(const map_location& loc, const std::string& given)
	{
		unit_at(loc).set_user_description(given);
		unit_at(loc).new_turn();
	}
};

TEST_F(search_test, coordinates_names_and_labels_in_reading_order)
{
	begin({{"Fixture Blade", 1, {4, 1}}, {"Fixture Blade", 1, {2, 6}}, {"Fixture Blade", 2, {7, 6}}});
	name({4, 1}, "Scout Ann");
	name({2, 6}, "scout bo");
	name({7, 6}, "Enemy SCOUT");
	gui().labels().set_label({8, 0}, "Scouts' camp");
	// Case does not matter; the scan wraps around and cycles through every match.
	EXPECT_EQ(hits("sCoUt", 5), (std::vector<map_location>{{8, 0}, {4, 1}, {2, 6}, {7, 6}, {8, 0}}));
	// Two numbers jump to the 1-based hex; the next prompt shows the text.
	menu().do_search("3, 4");
	EXPECT_EQ(menu().search_hit(), map_location(2, 3));
	menu().search();
	EXPECT_EQ(menu().get_textbox().label(), "Search [3, 4]:");
	menu().get_textbox().close(gui());
	// Coordinates off the map are searched for as text: no match, a dialog, and the state reset.
	set_script(then(std::vector<std::function<void()>>(40, [] {}), {[this] { input.set_key(SDLK_RETURN); }}));
	menu().do_search("30,40");
	input.release_keys();
	EXPECT_TRUE(script_done());
	EXPECT_FALSE(menu().search_hit().valid());
	menu().search();
	EXPECT_EQ(menu().get_textbox().label(), "Search:");
	// A single match is found again.
	EXPECT_EQ(hits("Ann", 2), (std::vector<map_location>{{4, 1}, {4, 1}}));
}

TEST_F(search_test, hidden_fogged_and_shrouded_things_stay_hidden)
{
	const map_location own_lurker(1, 1);
	const map_location enemy_lurker(5, 3);
	const map_location far_enemy(9, 0);
	begin({{"Fixture Lurker", 1, own_lurker}, {"Fixture Lurker", 2, enemy_lurker}, {"Fixture Blade", 2, far_enemy}},
		true);
	name(own_lurker, "Shade one");
	name(enemy_lurker, "Shade two");
	name(far_enemy, "Shade three");
	ASSERT_TRUE(unit_at(enemy_lurker).invisible_at(enemy_lurker, controller->units(), teams(), true));
	// Side 1 sees around its units only.
	recalculate_fog(controller->map(), controller->units(), teams(), 0);
	ASSERT_FALSE(gui().fogged(enemy_lurker));
	ASSERT_TRUE(gui().fogged(far_enemy));
	// The own hidden unit is found, the hidden enemy and the fogged one are not.
	EXPECT_EQ(hits("shade", 2), (std::vector<map_location>{own_lurker, own_lurker}));
	// A label under shroud is not found; the same label in the open is.
	teams()[0].set_shroud(true);
	clear_shroud(nullptr, controller->map(), controller->units(), teams(), 0);
	ASSERT_TRUE(gui().shrouded(far_enemy));
	ASSERT_FALSE(gui().shrouded(own_lurker));
	gui().labels().set_label(far_enemy, "Hidden cache");
	gui().labels().set_label(own_lurker, "Open cache");
	EXPECT_EQ(hits("cache", 2), (std::vector<map_location>{own_lurker, own_lurker}));
}

} // namespace
