// The "Create Game" screen on the dummy driver: construction from stored
// settings, the event pass driven by clicks at the widgets' positions, the
// record it fills, what it stores on leaving, and the map choice over user
// maps, scenarios and a fake generator.

#include "multiplayer/multiplayer_create.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "map/map.hpp"
#include "mapgen/map_generator.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "play/playsingle_controller.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "support/display_screen.hpp"
#include "support/drawn_text.hpp"
#include "support/game_language.hpp"
#include "support/pushed_input.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/typed_answers.hpp"
#include "support/unit_data.hpp"
#include "support/widget_layout.hpp"
#include "widgets/tooltips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::slurp;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::typing;
using korvane::test::uniform_map;

// Reads a file from the mp_create fixture directory whole. The text serves both as the content of
// user map files and as map_data inside levels, so both roads can be given the same map.
std::string fixture_map(const std::string& name)
{
	return slurp(std::string(KORVANE_FIXTURES_DIR) + "/mp_create/" + name);
}

// The order matters: it gives entries 1 to 4 of the map list, in step with the enum entry, and the
// list test compares it with the screen's own file list. One name holds an equals sign on purpose,
// because that splits it into two columns of the menu.
const std::vector<std::string> user_maps = {"broken.map", "duel=small.map", "four_corners.map", "two_keeps.map"};

// Positions of the fixture's [multiplayer] children.
const char* const levels_kvl = R"(
[era]
    id=first_era
    name=First Era
[/era]
[era]
    id=second_era
    name=Second Era
[/era]
[generic_multiplayer]
    id=generic
    name=User map
    turns=-1
    [side]
        side=1
        village_gold=3
    [/side]
    [side]
        side=2
    [/side]
[/generic_multiplayer]
[multiplayer]
    id=duel
    name=Duel
    description=A duel between two keeps.
    turns=20
    experience_modifier=150
    random_start_time=yes
    [side]
        side=1
        village_gold=4
        fog=yes
    [/side]
    [side]
        side=2
    [/side]
[/multiplayer]
[multiplayer]
    id=hidden
    name=Hidden
    allow_new_game=no
[/multiplayer]
[multiplayer]
    id=named
    name=Named map
    map=four_corners.map
    [side]
        side=1
    [/side]
    [side]
        side=2
        allow_player=no
    [/side]
[/multiplayer]
[multiplayer]
    id=generated
    name=Generated
    map_generation=fake
    [generator]
        width=5
    [/generator]
[/multiplayer]
[multiplayer]
    id=unknown_generator
    name=Unknown generator
    map_generation=nosuch
[/multiplayer]
[multiplayer]
    id=broken
    name=Broken
[/multiplayer]
[multiplayer]
    id=sideless
    name=Sideless
[/multiplayer]
[multiplayer]
    id=shown_anyway
    name=Shown anyway
    allow_new_game=yes
[/multiplayer]
[multiplayer]
    id=headerless
    name=Headerless
    map_data="Gg, Gg
Gg, Gg
"
[/multiplayer]
[multiplayer]
    id=bad_header
    name=Bad header
    map_data="border_size=1
[usage

Gg, Gg
"
[/multiplayer]
)";

// Positions in the map list: the saved game first, then the four user maps, then the [multiplayer]
// children that are not hidden. The hidden level is child 1, so an entry and its child drift apart
// after it: named is entry 6, the second level listed (6 - 5 = 1, counted from 0), yet child 2.
// Adding a fixture map or level moves every number after it.
enum entry
{
	load_entry = 0,
	broken_user = 1,
	two_columns_user = 2,
	four_user = 3,
	two_user = 4,
	duel = 5,
	named = 6,
	generated = 7,
	unknown_generator = 8,
	broken_level = 9,
	sideless = 10,
	shown_anyway = 11,
	headerless = 12,
	bad_header = 13,
	entry_count = 14
};

/** Forgets every setting the screen reads or writes. */
void clear_game_settings()
{
	// Tests that build several screens in one body call this between rows, since a screen that
	// ends with CREATE stores its values and the next one would start from them.
	for(const char* key : {"mp_turns", "mp_xp_modifier", "mp_village_gold", "mp_countdown", "mp_countdown_init_time",
			"mp_countdown_reservoir_time", "mp_countdown_turn_bonus", "mp_countdown_action_bonus", "mp_era", "mp_map",
			"mp_use_map_settings", "mp_random_start_time", "mp_fog", "mp_shroud", "allow_observers"}) {
		preferences::clear(key);
	}
}

// Builds the configuration the screens run on: the terrain definitions needed to read maps, the
// levels above, and map data filled in for those levels that have neither their own map_data, a
// map file nor a working generator.
config levels_config()
{
	// The terrain definitions and the levels must end up in one config, because make_screen hands
	// the screen a single one.
	config cfg = terrain_graphics_cfg();
	config levels;
	read_kvl_string(levels, levels_kvl);
	cfg.append(levels);
	// The indices below count every [multiplayer] child, the hidden one included: 0 is duel, 4
	// unknown_generator, 5 broken, 6 sideless and 7 shown_anyway. The list holds pointers to the
	// children, so the assignments change cfg itself.
	const config::child_list& mp = cfg.get_children("multiplayer");
	(*mp[0])["map_data"] = fixture_map("two_keeps.map");
	(*mp[4])["map_data"] = fixture_map("two_keeps.map");
	(*mp[5])["map_data"] = fixture_map("broken.map");
	(*mp[6])["map_data"] = uniform_map(5, 3);
	(*mp[7])["map_data"] = uniform_map(3, 3);
	return cfg;
}

/** The generator "fake": each scenario a map one column wider, two keeps, two sides. */
class fake_generator : public map_generator
{
public:
	// The call log belongs to the test and is kept as a bare pointer, so it has to outlive the
	// generator and with it the screen that owns the generator.
	fake_generator(int width, std::vector<std::string>* calls) : width_(width), calls_(calls) {}
	bool allow_user_config() const override { return true; }
	// Stands in for a settings dialog: it leaves a trace in the log and widens the next map by
	// ten, so that a caption shows whether a new map was made afterwards.
	void user_config(display&) override
	{
		calls_->push_back("settings");
		width_ += 10;
	}
	std::string name() const override { return "fake"; }
	std::string create_map(const std::vector<std::string>&) override { return ""; }
	// Logs the number of arguments and returns a scenario without sides, so the sides counted
	// later come from the screen, which adds them for the two starting positions.
	config create_scenario(const std::vector<std::string>& args) override
	{
		calls_->push_back("scenario " + std::to_string(args.size()));
		config s;
		s["id"] = std::string("made");
		// The width is used first and raised afterwards: a generator made with 5 gives maps 5, 6
		// and 7 wide, and each caption tells which call made the map.
		std::string text = uniform_map(width_++, 4);
		// Two keeps on the second row.
		const std::size_t row = text.find('\n', text.find('\n', text.find("\n\n") + 2) + 1) + 1;
		// The row was found by skipping the blank line after the header and two line ends more.
		// Offset 4 passes one cell of two letters, a comma and a space, so the second cell is
		// replaced.
		text.replace(row + 4, 2, "1 Kh");
		// The line end has to be searched again, because the replacement above put four characters
		// in place of two and moved it by two.
		text.replace(text.find('\n', row) - 2, 2, "2 Kh");
		s["map_data"] = text;
		return s;
	}

private:
	// Width of the next map to be made, not of the last one.
	int width_;
	std::vector<std::string>* calls_;
};

/** Waits enough for a message box's 300 ms to pass, at any pace of its loop. */
constexpr std::size_t message_box_waits = 100;

// Sets up what a screen needs before it is built: a display with terrain, a login name and map
// files on disk. Tests change preferences or game_cfg first and then call make_screen, as
// construction reads both.
class create_screen : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		disp = std::make_unique<terrain_display>(video, map);
		// The login goes into the proposed name of the game, which the tests expect as "me's
		// game".
		preferences::set("login", "me");
		// The files have to exist before a screen is made, since its list of user maps is built
		// from this directory.
		for(const std::string& name : user_maps) {
			prefs.dir().write("userdata/editor/maps/" + name, fixture_map(name));
		}
		// The level "named" refers to this file by its map key instead of carrying map_data.
		prefs.dir().write("data/maps/four_corners.map", fixture_map("four_corners.map"));
	}
	void TearDown() override
	{
		// The display was built on the base fixture's video and on map, so it is released before
		// the base class tears down.
		disp.reset();
		display_screen::TearDown();
	}

	// The screen keeps using game_cfg after construction, so a test can change the configuration
	// under a running screen. Exceptions of the constructor pass through to the caller. The first
	// draw is done here, so that pixels can be sampled at once.
	std::unique_ptr<mp::create> make_screen()
	{
		auto screen = std::make_unique<mp::create>(*disp, game_cfg, chat, gamelist);
		screen->draw();
		return screen;
	}
	/** A click on @a b, then one event pass. */
	void click(mp::create& screen, gui::widget& b)
	{
		// The click is only queued here. The pump delivers it to the widgets, and the event pass
		// then lets the screen act on what they noted, so the order of the three calls matters.
		korvane::test::push_click(b.location());
		events::pump();
		screen.process_event();
	}
	// Moving the selection changes only the menu. The pass after it is where the screen notices
	// the new choice and fills scenario, labels and minimap.
	void choose(mp::create& screen, int entry)
	{
		screen.map_menu().move_selection(static_cast<unsigned>(entry));
		screen.process_event();
	}
	// Gives the menu a double click directly, without the queue. The caller still has to run an
	// event pass for the screen to react, and the row should be in view, which choosing the entry
	// beforehand sees to.
	void double_click_entry(mp::create& screen, int entry)
	{
		const SDL_Rect r = screen.map_menu().row_rect(static_cast<unsigned>(entry));
		SDL_Event e{};
		e.type = events::DOUBLE_CLICK_EVENT;
		// The event carries its coordinates as integers cast into the two data pointers. Five
		// pixels in from the corner is inside the row.
		e.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(r.x + 5));
		e.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(r.y + 5));
		screen.map_menu().handle_event(e);
	}
	/** Runs one event pass while the message box it opens is dismissed. */
	void pass_through_message(mp::create& screen)
	{
		input::state_scope keys;
		// The box runs its own loop inside process_event, so the test gets no control back until
		// it closes. The Return key therefore has to come from the clock's delay hook, which that
		// loop calls while waiting.
		clock.on_delay = typing(keys, "", SDLK_RETURN, message_box_waits);
		screen.process_event();
		// The hook was made from the local keys, so it is taken off before keys goes out of scope.
		clock.on_delay = nullptr;
	}
	// Finds the tooltip by the top left corner of its area alone and returns its text, or an empty
	// string when the minimap has none.
	std::string tooltip_over_minimap(const mp::create& screen) const
	{
		for(const tooltip& t : get_tooltips()) {
			SDL_Rect a = t.rect, b = screen.minimap_area();
			if(a.x == b.x && a.y == b.y) {
				return t.message;
			}
		}
		return "";
	}

	// Declared before disp, which is built from it: members are destroyed in reverse order, so the
	// map outlasts the display.
	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	std::unique_ptr<terrain_display> disp;
	// A fresh copy for each test, as the framework makes a new fixture object each time. Tests may
	// therefore clear eras or replace the whole config without touching one another.
	config game_cfg = levels_config();
	mp::lobby_chat chat;
	config gamelist;
};

// Each row stores a few settings, builds a screen and compares widgets, captions and record with
// the expected values. Whatever a row does not set shows the default, such as 270 for the first
// turn and 330 for the reservoir.
TEST_F(create_screen, construction_follows_the_stored_settings)
{
	struct row
	{
		const char* prefs; // key=value pairs, one per line
		int turns, xp, xp_step, init_time, reservoir;
		const char* turns_label;
		bool timer;
		int era;
	} rows[] = {
		// Unlimited turns; an experience modifier snapped with step 1, then moved by 10.
		{"mp_turns=-1\nmp_xp_modifier=75\n", 100, 75, 10, 270, 330, "Unlimited Turns", false, 0},
		// A first turn above the reservoir raises it; the timer widgets are on with the box.
		{"mp_turns=99\nmp_countdown=yes\nmp_countdown_init_time=600\n", 99, 70, 10, 600, 600, "Turns: 99", true, 0},
		// A reservoir below the first turn lowers it (200 is snapped to 210 first).
		{"mp_countdown_reservoir_time=200\nmp_era=1\n", 100, 70, 10, 210, 210, "Unlimited Turns", false, 1},
		// Stored eras outside the list take the first.
		{"mp_era=-1\n", 100, 70, 10, 270, 330, "Unlimited Turns", false, 0},
		{"mp_era=2\n", 100, 70, 10, 270, 330, "Unlimited Turns", false, 0},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.prefs);
		clear_game_settings();
		// With map settings on, turns and experience would come from the chosen scenario and hide
		// the stored values this test is about.
		preferences::set("mp_use_map_settings", "no");
		for(const std::string& line : utils::split(r.prefs, '\n')) {
			const auto eq = line.find('=');
			preferences::set(line.substr(0, eq), line.substr(eq + 1));
		}
		auto screen = make_screen();
		// Checked before any event pass, so this is the value construction gave the slider. The
		// checks after process_event see what one pass leaves.
		EXPECT_EQ(screen->xp_slider().value(), r.xp);
		EXPECT_EQ(screen->xp_slider().increment(), r.xp_step);
		screen->process_event();
		EXPECT_EQ(screen->turns_slider().value(), r.turns);
		EXPECT_EQ(screen->turns_label().caption(), r.turns_label);
		EXPECT_EQ(screen->init_time_slider().value(), r.init_time);
		EXPECT_EQ(screen->reservoir_slider().value(), r.reservoir);
		EXPECT_EQ(screen->init_time_label().caption(), "Init. Limit: " + std::to_string(r.init_time));
		EXPECT_EQ(screen->reservoir_label().caption(), "Reservoir: " + std::to_string(r.reservoir));
		EXPECT_EQ(screen->turn_bonus_label().caption(), "Turn Bonus: 40");
		EXPECT_EQ(screen->action_bonus_label().caption(), "Action Bonus: 13");
		EXPECT_EQ(screen->village_gold_label().caption(), "Village Gold: 2");
		EXPECT_EQ(screen->xp_label().caption(), "Experience Modifier: " + std::to_string(r.xp) + "%");
		for(gui::widget* w :
			std::initializer_list<gui::widget*>{&screen->init_time_label(), &screen->init_time_slider(),
				&screen->reservoir_label(), &screen->reservoir_slider(), &screen->turn_bonus_label(),
				&screen->turn_bonus_slider(), &screen->action_bonus_label(), &screen->action_bonus_slider()}) {
			// The eight timer widgets follow the time limit box, which in these rows is on only
			// where mp_countdown is "yes".
			EXPECT_EQ(w->enabled(), r.timer);
		}
		EXPECT_EQ(screen->era_choice().selected(), r.era);
		EXPECT_EQ(screen->name_box().text(), "me's game");
		EXPECT_EQ(screen->vision_choice().items().size(), 3u);
		const mp::game_setup& setup = screen->get_game_setup();
		// The top of the turns slider stands for no limit: 100 goes into the record as -1, while
		// 99 stays 99.
		EXPECT_EQ(setup.turns, r.turns == 100 ? -1 : r.turns);
		EXPECT_EQ(setup.era_id, r.era == 0 ? "first_era" : "second_era");
		// Nothing was stored or chosen for vision, so the first checks of the pair describe its
		// default: views are shared, maps are not.
		EXPECT_TRUE(setup.share_view);
		EXPECT_FALSE(setup.share_maps);
	}
}

// Construction has to report the lack of eras in a message box and then throw. The hook dismisses
// the box, and the count of waits tells that it was really shown.
TEST_F(create_screen, without_an_era_the_player_is_told_and_no_screen_is_made)
{
	game_cfg.clear_children("era");
	input::state_scope keys;
	clock.on_delay = typing(keys, "", SDLK_RETURN, message_box_waits);
	try {
		make_screen();
		// Reached only if construction succeeds, which has to count as a failure, since otherwise
		// the catch block and its check would be skipped silently.
		ADD_FAILURE() << "a screen without eras";
	} catch(const config::error& e) {
		EXPECT_EQ(e.message, "No eras found");
	}
	clock.on_delay = nullptr;
	// A wait is counted when a dialog's loop delays, so a count of zero would mean that the
	// exception came without any message.
	EXPECT_GT(clock.waits, 0);
}

// Runs each way of ending the screen against names and maps that do or do not allow it. CONTINUE
// means that the screen stays open.
TEST_F(create_screen, ok_cancel_and_double_click_end_the_screen_only_with_a_name_and_a_map)
{
	struct row
	{
		const char* action; // "ok", "double", "cancel"
		int entry;
		const char* name;
		mp::ui::result result;
	} rows[] = {
		{"ok", duel, "Friday", mp::ui::CREATE},
		{"ok", duel, " ", mp::ui::CREATE},
		{"ok", duel, "", mp::ui::CONTINUE},
		{"double", duel, "Friday", mp::ui::CREATE},
		{"double", duel, "", mp::ui::CONTINUE},
		{"double", broken_user, "Friday", mp::ui::CONTINUE},
		{"ok", broken_user, "Friday", mp::ui::CONTINUE},
		{"cancel", duel, "", mp::ui::QUIT},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.action) + " " + std::to_string(r.entry) + " '" + r.name + "'");
		auto screen = make_screen();
		choose(*screen, r.entry);
		screen->name_box().set_text(r.name);
		const std::string action = r.action;
		// Only an empty string counts as no name. The row with a single blank is accepted and
		// creates the game.
		const bool named = *r.name != '\0';
		// A message is due when the name is missing and the screen would otherwise have gone
		// ahead. Cancel needs no name, and a broken map disables OK, so in those rows nothing may
		// open. This has to be worked out after choose, which settles the state of the OK button.
		const bool asks = !named && action != "cancel" && screen->ok_button().enabled();
		// The counter runs on through all rows, so each row compares with its own starting value.
		const int waits = clock.waits;
		if(action == "double") {
			double_click_entry(*screen, r.entry);
		} else {
			korvane::test::push_click((action == "ok" ? screen->ok_button() : screen->cancel_button()).location());
			events::pump();
		}
		if(asks) {
			pass_through_message(*screen);
			EXPECT_GT(clock.waits, waits) << "no message";
		} else {
			screen->process_event();
			// No wait has been added, so no dialog loop ran during the pass. Without this check a
			// dialog opened by mistake could go unnoticed.
			EXPECT_EQ(clock.waits, waits) << "a dialog opened";
		}
		EXPECT_EQ(screen->get_result(), r.result);
	}
}

// Checks the record while the screen lives, then destroys the screen and looks at the preferences.
// Quitting stores nothing. Creating stores the general values, and the values a map could dictate
// only when map settings are off.
TEST_F(create_screen, the_record_and_what_leaving_stores)
{
	struct row
	{
		bool map_settings;
		mp::ui::result result;
		bool stores_general, stores_game;
	} rows[] = {
		{false, mp::ui::CREATE, true, true},
		{true, mp::ui::CREATE, true, false},
		{false, mp::ui::QUIT, false, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::to_string(r.map_settings) + " " + std::to_string(r.result));
		clear_game_settings();
		preferences::set("mp_use_map_settings", r.map_settings ? "yes" : "no");
		// This value is known beforehand, so the end of the test can tell a stored 600 from an
		// untouched 900.
		preferences::set("mp_countdown_init_time", "900");
		auto screen = make_screen();
		choose(*screen, two_user);
		screen->process_event();
		// The timer is off, yet its values go into the record.
		screen->turn_bonus_slider().set_value(65);
		screen->action_bonus_slider().set_value(30);
		screen->process_event();
		// A reservoir below the first turn that no pass has seen yet: the record takes the lower.
		screen->reservoir_slider().set_value(600);
		// The slider still shows 900 because no pass has run since the reservoir was lowered to
		// 600. The record must take the lower of the two by itself, so 600 is expected below.
		EXPECT_EQ(screen->init_time_slider().value(), 900);
		// With map settings on, these widgets are disabled and take their values from the
		// scenario, so the test sets them only in the other case.
		if(!r.map_settings) {
			screen->turns_slider().set_value(100);
			screen->village_gold_slider().set_value(5);
			screen->xp_slider().set_value(120);
			screen->fog_box().set_check(true);
			screen->shroud_box().set_check(true);
			screen->random_start_box().set_check(true);
		}
		screen->observers_box().set_check(false);
		screen->era_choice().set_selected(1);
		screen->name_box().set_text("Evening");
		const mp::game_setup setup = screen->get_game_setup();
		EXPECT_EQ(setup.game_name, "Evening");
		EXPECT_EQ(setup.era_id, "second_era");
		EXPECT_EQ(setup.countdown_init_time, 600);
		EXPECT_EQ(setup.countdown_reservoir_time, 600);
		EXPECT_EQ(setup.countdown_turn_bonus, 65);
		EXPECT_EQ(setup.countdown_action_bonus, 30);
		EXPECT_FALSE(setup.countdown);
		EXPECT_EQ(setup.use_map_settings, r.map_settings);
		EXPECT_FALSE(setup.allow_observers);
		EXPECT_FALSE(setup.load_saved_game);
		// Entry two_user is a user map, which is played in the generic level rather than in a
		// level of its own.
		EXPECT_EQ(setup.scenario["id"], "generic");
		if(!r.map_settings) {
			EXPECT_EQ(setup.turns, -1);
			EXPECT_EQ(setup.village_gold, 5);
			EXPECT_EQ(setup.experience_modifier, 120);
			EXPECT_TRUE(setup.fog && setup.shroud && setup.random_start_time);
		}
		screen->set_result(r.result);
		// Storing happens when the screen is destroyed, and it depends on the result set just
		// before. The preferences may be read only after this.
		screen.reset();
		// The comparison itself is set against the flag, so a row that must not store fails when
		// the value does turn up. That works because the settings were cleared at the start of the
		// row.
		EXPECT_EQ(preferences::get("allow_observers") == "no", r.stores_general);
		EXPECT_EQ(preferences::get("mp_era") == "1", r.stores_general);
		EXPECT_EQ(preferences::get("mp_map") == std::to_string(two_user), r.stores_general);
		// Stored is the corrected 600 and not the slider's 900. After quitting, the 900 from the
		// start of the row is still there.
		EXPECT_EQ(preferences::get("mp_countdown_init_time"), r.stores_general ? "600" : "900");
		EXPECT_EQ(preferences::get("mp_countdown_action_bonus") == "30", r.stores_general);
		// The unlimited setting is stored as -1, as in the record, and not as the slider's 100.
		EXPECT_EQ(preferences::get("mp_turns") == "-1", r.stores_game);
		EXPECT_EQ(preferences::get("mp_village_gold") == "5", r.stores_game);
		EXPECT_EQ(preferences::get("mp_xp_modifier") == "120", r.stores_game);
		EXPECT_EQ(preferences::get("mp_fog") == "yes", r.stores_game);
		EXPECT_EQ(preferences::get("mp_shroud") == "yes", r.stores_game);
		EXPECT_EQ(preferences::get("mp_random_start_time") == "yes", r.stores_game);
	}
}

// The stored era points at the second of two eras, and both vanish after the screen was built.
// Building the record must then throw, while leaving the screen must neither throw nor store.
TEST_F(create_screen, an_era_gone_after_ok_stores_nothing_and_lets_nothing_out)
{
	preferences::set("mp_era", "1");
	auto screen = make_screen();
	screen->set_result(mp::ui::CREATE);
	// The configuration loses its eras while the screen runs.
	game_cfg.clear_children("era");
	EXPECT_THROW(screen->get_game_setup(), config::error);
	// Changes a value that would be stored as "no", so the last check can tell whether anything
	// was written on the way out.
	screen->observers_box().set_check(false);
	// The result is CREATE, so leaving tries to store and meets the missing eras again. An
	// exception leaving a destructor would normally end the whole test program.
	screen.reset();
	// An empty string means the setting was not written.
	EXPECT_EQ(preferences::get("allow_observers"), "");
}

// The two widths are neighbours on either side of the limit: 880 still gives the small square of
// 130, 881 the large one of 200. The width is taken from the preferences, so the size of the
// test's video does not matter.
TEST_F(create_screen, the_minimap_side_follows_the_configured_width)
{
	for(const auto& [width, side] : {std::pair{880, 130}, std::pair{881, 200}}) {
		preferences::set("xwindowsize", std::to_string(width));
		preferences::set("ywindowsize", "768");
		auto screen = make_screen();
		EXPECT_EQ(screen->minimap_area().w, side) << width;
		EXPECT_EQ(screen->minimap_area().h, side) << width;
	}
}

TEST_F(create_screen, the_map_list_starts_with_the_saved_game_and_skips_hidden_levels)
{
	auto screen = make_screen();
	// Fourteen entries: the saved game, four user maps and nine of the ten levels. This is an
	// ASSERT because the lines below index into the list.
	ASSERT_EQ(screen->map_entries().size(), static_cast<std::size_t>(entry_count));
	EXPECT_EQ(screen->map_entries()[0], "`~Load Game...|Load Game");
	EXPECT_EQ(screen->user_map_files(), user_maps);
	// Other maps appear as their name twice with a bar between. A file name with an equals sign is
	// listed bare, and the menu breaks it at that sign into two columns.
	EXPECT_EQ(screen->map_entries()[two_columns_user], "duel=small.map");
	EXPECT_EQ(screen->map_entries()[two_user], "two_keeps.map|two_keeps.map");
	EXPECT_EQ(screen->map_menu().item_at_position(two_columns_user).fields,
		(std::vector<std::string>{"duel", "small.map"}));
	EXPECT_EQ(screen->map_entries()[named], "Named map|Named map");
	// The hidden level still counts in the indices.
	EXPECT_EQ(screen->map_index(), (std::vector<std::size_t>{0, 2, 3, 4, 5, 6, 7, 8, 9}));

	// The stored entry is chosen again; one past the list takes the saved game.
	for(const auto& [stored, chosen] : {std::pair<int, int>{named, named}, std::pair<int, int>{entry_count, 0}}) {
		// The stored position is read during construction, so it is set before the next screen is
		// made. Position 14 is one past the last entry, 13, and falls back to 0.
		preferences::set("mp_map", std::to_string(stored));
		auto again = make_screen();
		EXPECT_EQ(again->map_menu().selection(), chosen);
	}
}

// Walks through every entry of the list with one screen and compares scenario, captions and
// buttons. Later parts look at the tooltips, the added sides and the three ways to a generated
// map.
TEST_F(create_screen, each_map_choice_fills_the_scenario_and_the_labels)
{
	// Declared ahead of the factory and the screen, so it is destroyed after the generators that
	// write to it.
	std::vector<std::string> calls;
	hook_scope<map_generator_factory> factory{map_generator_factory_hook(),
		[&](const std::string& name, const config& cfg) -> std::unique_ptr<map_generator> {
			if(name != "fake") {
				// An unknown generator name yields no generator. The level is then treated like
				// any other and shows its own map_data, 8x6 in the table, with the generator
				// buttons hidden.
				return nullptr;
			}
			// The width comes from the level's [generator] child, which says 5.
			return std::make_unique<fake_generator>(std::atoi(cfg["width"].c_str()), &calls);
		}};
	// Players counts the sides a person can take, sides counts all of them. For named, the map has
	// four starting positions and the level two sides, so two are added to make 4; side 2 is
	// closed to players, which leaves 3. OK stays off exactly in the rows whose map shows "Error".
	struct row
	{
		int entry;
		bool load;
		const char* scenario_id;
		bool generator;
		const char* players;
		const char* size;
		bool ok;
		std::size_t sides;
	} rows[] = {
		{load_entry, true, "", false, "Players: 0", "Size: 0x0", true, 0},
		{broken_user, false, "generic", false, "Error", "", false, 2},
		{two_columns_user, false, "generic", false, "Players: 2", "Size: 6x4", true, 2},
		{four_user, false, "generic", false, "Players: 4", "Size: 10x8", true, 4},
		{two_user, false, "generic", false, "Players: 2", "Size: 8x6", true, 2},
		{duel, false, "duel", false, "Players: 2", "Size: 8x6", true, 2},
		{named, false, "named", false, "Players: 3", "Size: 10x8", true, 4},
		{generated, false, "made", true, "Players: 2", "Size: 5x4", true, 2},
		{unknown_generator, false, "unknown_generator", false, "Players: 2", "Size: 8x6", true, 2},
		{broken_level, false, "broken", false, "Error", "", false, 0},
		{sideless, false, "sideless", false, "Players: 0", "Size: 5x3", true, 0},
		{shown_anyway, false, "shown_anyway", false, "Players: 0", "Size: 3x3", true, 0},
		{headerless, false, "headerless", false, "Error", "", false, 0},
		{bad_header, false, "bad_header", false, "Error", "", false, 0},
	};
	auto screen = make_screen();
	const SDL_Rect mini = screen->minimap_area();
	// Sampled from the middle of the minimap before any map is chosen, as the colour to compare
	// with later.
	const Uint32 background = at(mini.x + mini.w / 2, mini.y + mini.h / 2);
	for(const row& r : rows) {
		SCOPED_TRACE(r.entry);
		choose(*screen, r.entry);
		// The record is read without get_game_setup, since the question here is what the choice
		// alone put into it.
		const mp::game_setup& setup = screen->parameters();
		EXPECT_EQ(setup.load_saved_game, r.load);
		EXPECT_EQ(setup.scenario["id"].str(), r.scenario_id);
		EXPECT_EQ(screen->generator() != nullptr, r.generator);
		EXPECT_EQ(screen->regenerate_button().hidden(), !r.generator);
		EXPECT_EQ(screen->generator_settings_button().hidden(), !r.generator);
		EXPECT_EQ(screen->players_label().caption(), r.players);
		EXPECT_EQ(screen->size_label().caption(), r.size);
		EXPECT_EQ(screen->ok_button().enabled(), r.ok);
		EXPECT_EQ(setup.scenario.get_children("side").size(), r.sides);
	}

	// A format error shows on the minimap, as does a header that is no KVL; a description too.
	choose(*screen, broken_user);
	EXPECT_FALSE(tooltip_over_minimap(*screen).empty());
	choose(*screen, bad_header);
	EXPECT_FALSE(tooltip_over_minimap(*screen).empty());
	choose(*screen, headerless);
	EXPECT_EQ(tooltip_over_minimap(*screen), "");
	choose(*screen, duel);
	EXPECT_EQ(tooltip_over_minimap(*screen), "A duel between two keeps.");
	EXPECT_NE(at(mini.x + mini.w / 2, mini.y + mini.h / 2), background);
	// The saved game wipes the minimap.
	choose(*screen, load_entry);
	EXPECT_EQ(tooltip_over_minimap(*screen), "");
	EXPECT_EQ(at(mini.x + mini.w / 2, mini.y + mini.h / 2), background);

	// Sides for the starting positions that have none.
	choose(*screen, four_user);
	// The generic level brings sides 1 and 2, and the map has four starting positions. Index 2 is
	// therefore the first side the screen made up itself.
	const config& third = *screen->parameters().scenario.get_children("side")[2];
	EXPECT_EQ(third["side"], "3");
	EXPECT_EQ(third["team_name"], "3");
	EXPECT_EQ(third["enemy"], "1");
	EXPECT_EQ(third["canrecruit"], "1");
	EXPECT_EQ(third["controller"], "human");
	EXPECT_EQ((*screen->parameters().scenario.get_children("side")[3])["side"], "4");
	EXPECT_EQ(screen->parameters().scenario["map_data"], fixture_map("four_corners.map"));

	// Generation at once, on Regenerate, and after the settings dialog.
	calls.clear();
	// Choosing the entry again makes a new generator, which starts at width 5 once more; the
	// earlier one had already moved on to 6.
	choose(*screen, generated);
	// The fake generator does not set this key, so its presence shows that the screen adds it to a
	// generated scenario.
	EXPECT_EQ(screen->parameters().scenario["modify_placing"], "true");
	EXPECT_EQ(screen->size_label().caption(), "Size: 5x4");
	click(*screen, screen->regenerate_button());
	EXPECT_EQ(screen->size_label().caption(), "Size: 6x4");
	click(*screen, screen->generator_settings_button());
	// After two maps the generator stands at 7, and its settings add 10, which gives 17. The
	// caption proves that a new map is made after the settings.
	EXPECT_EQ(screen->size_label().caption(), "Size: 17x4");
	// One more pass with nothing changed must not generate again. The log below would otherwise
	// hold a fifth call.
	screen->process_event();
	EXPECT_EQ(calls, (std::vector<std::string>{"scenario 0", "scenario 0", "settings", "scenario 0"}));
}

// Samples the middle of the minimap before, during and after hiding, and checks a selection of
// widgets along with it.
TEST_F(create_screen, hiding_puts_the_background_back_and_showing_draws_the_minimap_again)
{
	hook_scope<map_generator_factory> factory{map_generator_factory_hook(),
		[](const std::string& name, const config&) -> std::unique_ptr<map_generator> {
			// Static because the generator keeps a pointer to the log and may live longer than
			// this call. Nothing reads the log in this test.
			static std::vector<std::string> calls;
			return name == "fake" ? std::make_unique<fake_generator>(5, &calls) : nullptr;
		}};
	auto screen = make_screen();
	const SDL_Rect mini = screen->minimap_area();
	const Uint32 background = at(mini.x + mini.w / 2, mini.y + mini.h / 2);
	choose(*screen, generated);
	const Uint32 drawn = at(mini.x + mini.w / 2, mini.y + mini.h / 2);
	// Makes sure the two colours differ, as the comparisons below would mean nothing otherwise.
	EXPECT_NE(drawn, background);

	screen->hide_children(true);
	EXPECT_EQ(at(mini.x + mini.w / 2, mini.y + mini.h / 2), background);
	for(gui::widget* w : std::initializer_list<gui::widget*>{&screen->map_menu(), &screen->name_box(),
			&screen->era_choice(), &screen->regenerate_button(), &screen->password_button(), &screen->ok_button(),
			&screen->turns_slider(), &screen->players_label(), &screen->fog_box()}) {
		EXPECT_TRUE(w->hidden());
	}
	screen->hide_children(false);
	EXPECT_EQ(at(mini.x + mini.w / 2, mini.y + mini.h / 2), drawn);
	EXPECT_FALSE(screen->regenerate_button().hidden());
	EXPECT_FALSE(screen->name_box().hidden());

	// Without a generator its buttons stay hidden when shown.
	choose(*screen, duel);
	screen->hide_children(true);
	screen->hide_children(false);
	// Showing the widgets again must not simply uncover everything: whether these two buttons
	// appear depends on the map chosen.
	EXPECT_TRUE(screen->regenerate_button().hidden());
	EXPECT_TRUE(screen->generator_settings_button().hidden());
}

// Typed letters show where the input really goes, beyond what the focus query claims. Each letter
// must reach one box and leave the other unchanged.
TEST_F(create_screen, the_name_box_has_the_focus_when_the_screen_opens_and_the_chat_line_takes_it_on_a_click)
{
	// The first map of the list, and a user map chosen last time.
	for(const int chosen : {0, static_cast<int>(four_user)}) {
		SCOPED_TRACE(chosen);
		preferences::set("mp_map", std::to_string(chosen));
		auto screen = make_screen();
		// Sends one key press the whole way: into the queue, out to the widgets, then through an
		// event pass of the screen.
		const auto type = [&](char c) {
			korvane::test::push_key(static_cast<SDLKey>(c), KMOD_NONE, static_cast<Uint16>(c), true);
			events::pump();
			screen->process_event();
		};
		EXPECT_TRUE(screen->name_box().focus(nullptr));
		EXPECT_FALSE(screen->entry_box().focus(nullptr));
		type('x');
		EXPECT_EQ(screen->name_box().text(), "me's gamex");
		EXPECT_EQ(screen->entry_box().text(), "");

		korvane::test::push_click(screen->entry_box().location());
		events::pump();
		screen->process_event();
		// Both sides are checked, since a click that gave the chat line the focus without taking
		// it from the name box would put letters into both.
		EXPECT_FALSE(screen->name_box().focus(nullptr));
		EXPECT_TRUE(screen->entry_box().focus(nullptr));
		type('y');
		EXPECT_EQ(screen->name_box().text(), "me's gamex");
		EXPECT_EQ(screen->entry_box().text(), "y");
	}
}

// Compares the widgets in pairs, left and right column of one row, because the German captions are
// longer than the English ones.
TEST_F(create_screen, in_german_the_two_columns_of_settings_stay_apart_and_on_the_screen)
{
	// Made before the screen, whose captions are fetched in the language in force, and destroyed
	// after it.
	const korvane::test::game_language_scope german("de_DE");
	auto screen = make_screen();
	// Guards against a missing translation. With English captions the checks below would pass
	// without testing the long texts.
	ASSERT_EQ(screen->map_settings_box().caption(), "Karteneinstellungen verwenden");
	const int right = screen->client_area().x + screen->client_area().w;
	const struct
	{
		gui::widget& first;
		gui::widget& second;
	} rows[] = {{screen->map_settings_box(), screen->fog_box()}, {screen->observers_box(), screen->shroud_box()},
		{screen->time_limit_box(), screen->random_start_box()}, {screen->init_time_label(), screen->turn_bonus_label()},
		{screen->init_time_slider(), screen->turn_bonus_slider()},
		{screen->reservoir_label(), screen->action_bonus_label()},
		{screen->reservoir_slider(), screen->action_bonus_slider()}};
	for(const auto& row : rows) {
		const SDL_Rect a = row.first.location(), b = row.second.location();
		SCOPED_TRACE(std::to_string(a.y));
		EXPECT_EQ(a.y, b.y) << "one row";
		// Strictly less, so the two widgets may not even touch.
		EXPECT_LT(a.x + a.w, b.x) << "the first ends before the second begins";
		EXPECT_LE(b.x + b.w, right) << "the second ends on the screen";
	}
}

TEST_F(create_screen, a_user_map_without_a_generic_level_keeps_the_scenario)
{
	// The generic level must be gone before the screen is built, as in the other tests that change
	// the configuration first.
	game_cfg.clear_children("generic_multiplayer");
	auto screen = make_screen();
	// Gives the screen a scenario to keep. The user map chosen next finds no generic level, so the
	// duel's scenario stays in the record, and the choice still does not count as loading a saved
	// game.
	choose(*screen, duel);
	choose(*screen, two_user);
	EXPECT_EQ(screen->parameters().scenario["id"], "duel");
	EXPECT_FALSE(screen->parameters().load_saved_game);
}

TEST_F(create_screen, map_settings_come_from_the_scenario_while_the_box_is_on)
{
	// These stored values are what the widgets return to as soon as map settings are switched off:
	// 40, 90 and 1 in the second row.
	preferences::set("mp_turns", "40");
	preferences::set("mp_xp_modifier", "90");
	preferences::set("mp_village_gold", "1");
	preferences::set("mp_use_map_settings", "yes");
	// One screen serves all rows, so their order matters. The sideless row expects a village gold
	// of 1 only because the row before it left that value.
	auto screen = make_screen();
	struct row
	{
		int entry;
		bool map_settings;
		int turns, xp, village_gold;
		bool random_start, fog;
	} rows[] = {
		{duel, true, 20, 150, 4, true, true},
		{duel, false, 40, 90, 1, false, false},
		// Unlimited turns without "turns"; no sides leave gold and fog as they were.
		{sideless, true, 100, 70, 1, false, false},
		{two_user, true, 100, 70, 3, false, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::to_string(r.entry) + (r.map_settings ? " on" : " off"));
		choose(*screen, r.entry);
		// The box is clicked only when its state differs from the row's, as a click toggles it. It
		// starts on, is switched off for the second row and on again for the third, after the
		// entry has been chosen.
		if(screen->map_settings_box().checked() != r.map_settings) {
			click(*screen, screen->map_settings_box());
		}
		ASSERT_EQ(screen->map_settings_box().checked(), r.map_settings);
		EXPECT_EQ(screen->turns_slider().value(), r.turns);
		EXPECT_EQ(screen->xp_slider().value(), r.xp);
		EXPECT_EQ(screen->village_gold_slider().value(), r.village_gold);
		EXPECT_EQ(screen->random_start_box().checked(), r.random_start);
		EXPECT_EQ(screen->fog_box().checked(), r.fog);
		for(gui::widget* w :
			std::initializer_list<gui::widget*>{&screen->turns_slider(), &screen->village_gold_slider(),
				&screen->xp_slider(), &screen->random_start_box(), &screen->fog_box(), &screen->shroud_box()}) {
			// While the map decides, its settings can be seen but not changed.
			EXPECT_EQ(w->enabled(), !r.map_settings);
		}
	}
	EXPECT_EQ(screen->turns_label().caption(), "Unlimited Turns");
}

TEST_F(create_screen, the_password_dialog_masks_and_keeps_what_was_typed)
{
	auto screen = make_screen();
	choose(*screen, duel);
	// The click is delivered but no pass has run, so the dialog is not open yet. That leaves time
	// to install the hook that types into it, because the pass that opens the dialog returns only
	// once it is closed.
	korvane::test::push_click(screen->password_button().location());
	events::pump();
	input::state_scope keys;
	clock.on_delay = typing(keys, "s3cret", SDLK_RETURN);
	screen->process_event();
	clock.on_delay = nullptr;
	EXPECT_EQ(screen->get_game_setup().password, "s3cret");
	// Return was meant for the dialog. It must not reach the screen behind it and create the game.
	EXPECT_EQ(screen->get_result(), mp::ui::CONTINUE);
}

// Runs the screen on the real game data instead of the fixture levels, to check that entries,
// children and map files still match there.
TEST_F(create_screen, the_games_own_levels)
{
	const korvane::test::data_dir_scope data_dir(KORVANE_SOURCE_DIR);
	game_cfg = korvane::test::core_unit_data().cfg;
	auto screen = make_screen();
	const config::child_list& levels = game_cfg.get_children("multiplayer");
	const std::vector<std::string>& entries = screen->map_entries();
	// Looks up a level by its id and then the list entry that bears its name. For an unknown id or
	// a level that is not listed it returns the size of the list, so callers compare with that
	// size before using the result.
	auto entry_of = [&](const std::string& id) {
		const config* level = game_cfg.find_child("multiplayer", "id", id);
		const std::string entry_text = level == nullptr ? "" : (*level)["name"].str() + "|" + (*level)["name"].str();
		return static_cast<int>(std::find(entries.begin(), entries.end(), entry_text) - entries.begin());
	};
	// The computer duel is kept out; the ford after it is still the right child.
	EXPECT_EQ(entry_of("2p_freelands_computer_duel"), static_cast<int>(entries.size()));
	const int ford = entry_of("2p_river_ford");
	ASSERT_LT(ford, static_cast<int>(entries.size()));
	choose(*screen, ford);
	EXPECT_EQ(screen->parameters().scenario["id"], "2p_river_ford");
	// Exactly one of the game's levels is kept out of the list, and the index holds one number for
	// each of the others.
	EXPECT_EQ(levels.size(), screen->map_index().size() + 1);

	// A level that names its map file.
	const int passage = entry_of("2p_cave_passage");
	ASSERT_LT(passage, static_cast<int>(entries.size()));
	choose(*screen, passage);
	// The expected size is read from the map file itself, so the test stays right when the map is
	// edited.
	const gamemap passage_map(game_cfg, find_map_file("2p_cave_passage.map"));
	EXPECT_EQ(screen->size_label().caption(),
		"Size: " + std::to_string(passage_map.width()) + "x" + std::to_string(passage_map.height()));
	EXPECT_EQ(screen->players_label().caption(), "Players: 2");
	EXPECT_TRUE(screen->ok_button().enabled());

	// A user map is played in the game's generic level, with a side for each keep.
	choose(*screen, four_user);
	EXPECT_EQ(screen->parameters().scenario["id"], "multiplayer_generic");
	EXPECT_EQ(screen->players_label().caption(), "Players: 4");
}

/** Each of the game's maps, brought into view in the list, reads whole there as drawn, in English and German. */
TEST_F(create_screen, the_games_maps_are_listed_whole)
{
	for(const char* locale : {"en_GB", "de_DE"}) {
		SCOPED_TRACE(locale);
		const korvane::test::game_language_scope language(locale);
		const korvane::test::data_dir_scope data_dir(KORVANE_SOURCE_DIR);
		game_cfg = korvane::test::core_unit_data().cfg;
		auto screen = make_screen();
		gui::menu& list = screen->map_menu();
		const int size = gui::menu::default_style->get_font_size();
		std::string longest;
		// Starts at 1 to pass over the saved game, which is no map.
		for(unsigned pos = 1; pos < list.number_of_items(); ++pos) {
			const std::string name = list.item_at_position(pos).fields.front();
			SCOPED_TRACE(name);
			// Selecting the entry scrolls it into view. The row's rectangle depends on the
			// scrolling, so it is asked for only after this and the draw.
			list.move_selection(pos);
			list.draw();
			const SDL_Rect row = list.row_rect(pos);
			ASSERT_GT(row.h, 0) << "in view";
			// Looks for the name as rendered text among the pixels of the row. A width of zero
			// means it was not found, for instance because it was cut short.
			EXPECT_GT(korvane::test::find_drawn_text(video.get_surface(), row, name, size, font::colour_text).w, 0);
			// Compared by drawn width and not by number of letters, since the width is what has to
			// fit into the list.
			longest = font::line_width(name, size) > font::line_width(longest, size) ? name : longest;
		}
		// Brings the widest name back into view, so that the saved picture shows the tightest
		// case.
		list.move_selection(static_cast<unsigned>(
			std::find(screen->map_entries().begin(), screen->map_entries().end(), longest + "|" + longest)
			- screen->map_entries().begin()));
		for(int pass = 0; pass < 3; ++pass) {
			events::raise_process_event();
			events::raise_draw_event();
			video.flip();
		}
		EXPECT_FALSE(korvane::test::save_screenshot(make_neutral_surface(video.get_surface()),
			std::string("create_map_list_") + locale)
						 .empty());
	}
}

// The screen on a real X server (label screen_tests), saved for a person to look at.
class XvfbCreate : public create_screen
{
protected:
	void SetUp() override
	{
		const char* driver = std::getenv("SDL_VIDEODRIVER");
		if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
			GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
		}
		// GTEST_SKIP returns from the function, so on any other driver the base fixture is not set
		// up at all.
		create_screen::SetUp();
	}
};

TEST_F(XvfbCreate, ScreenWithMinimap)
{
	// Chosen through the stored setting, so the map is already there when the screen opens and no
	// selection has to be simulated.
	preferences::set("mp_map", std::to_string(four_user));
	auto screen = make_screen();
	for(int pass = 0; pass < 3; ++pass) {
		events::raise_process_event();
		events::raise_draw_event();
		video.flip();
	}
	const surface shot = make_neutral_surface(video.get_surface());
	EXPECT_FALSE(korvane::test::save_screenshot(shot, "create").empty());
	// The minimap is drawn over its black background.
	const SDL_Rect mini = screen->minimap_area();
	EXPECT_NE(at(mini.x + mini.w / 2, mini.y + mini.h / 2), 0u);
	// Typing goes to the game's name: the chat line shows no caret at its start.
	EXPECT_TRUE(screen->name_box().focus(nullptr));
	const SDL_Rect line = screen->entry_box().location();
	// A caret in the empty chat line would be a white line at the left edge. The pixel is taken
	// halfway down, away from the frame's top and bottom.
	EXPECT_NE(at(line.x, line.y + static_cast<int>(line.h) / 2), 0xFFFFFFu);
}

TEST_F(XvfbCreate, AfterAClickInTheChatLine)
{
	auto screen = make_screen();
	// Several rounds of process, draw and flip, so that what a click changes has reached the
	// surface before pixels are read.
	const auto passes = [&] {
		for(int pass = 0; pass < 3; ++pass) {
			events::raise_process_event();
			events::raise_draw_event();
			video.flip();
		}
	};
	passes();
	// A full-height white column inside the box: its caret.
	const auto has_caret = [&](const gui::textbox& box) {
		// Goes through the box column by column and stops in a column at the first pixel that is
		// not white. Letters do not count as a caret, since their strokes do not fill the whole
		// height.
		const SDL_Rect r = box.location();
		for(int x = r.x; x < r.x + r.w; ++x) {
			bool full = true;
			for(int y = r.y; y < r.y + r.h && full; ++y) {
				full = at(x, y) == 0xFFFFFFu;
			}
			if(full) {
				return true;
			}
		}
		return false;
	};
	ASSERT_TRUE(has_caret(screen->name_box()));
	// The chat line comes first because the name box has the focus at the start, so each click
	// moves the focus to the other box. It also comes last, so the saved picture shows its caret.
	for(gui::textbox* box : {&screen->entry_box(), &screen->name_box(), &screen->entry_box()}) {
		korvane::test::push_click(box->location());
		events::pump();
		passes();
		EXPECT_TRUE(has_caret(*box));
		EXPECT_FALSE(has_caret(box == &screen->entry_box() ? screen->name_box() : screen->entry_box()));
	}
	EXPECT_FALSE(
		korvane::test::save_screenshot(make_neutral_surface(video.get_surface()), "create_chat_focus").empty());
}

TEST_F(XvfbCreate, InGerman)
{
	// Has to be in force before the screen is made, as its captions and the layout built on them
	// depend on the language.
	const korvane::test::game_language_scope german("de_DE");
	preferences::set("mp_map", std::to_string(four_user));
	auto screen = make_screen();
	for(int pass = 0; pass < 3; ++pass) {
		events::raise_process_event();
		events::raise_draw_event();
		video.flip();
	}
	// The longer German texts show whole: each widget inside the screen's area, clear of the others.
	auto& c = *screen;
	// The names are there for the failure messages, to tell which widget sticks out or which two
	// overlap. A widget added to the screen has to be added here too, or its place goes unchecked.
	korvane::test::expect_inside_and_apart(
		{
			{"name label", &c.name_label()},
			{"name box", &c.name_box()},
			{"players label", &c.players_label()},
			{"size label", &c.size_label()},
			{"regenerate button", &c.regenerate_button()},
			{"generator settings button", &c.generator_settings_button()},
			{"era label", &c.era_label()},
			{"era choice", &c.era_choice()},
			{"password button", &c.password_button()},
			{"map label", &c.map_label()},
			{"map menu", &c.map_menu()},
			{"turns label", &c.turns_label()},
			{"turns slider", &c.turns_slider()},
			{"village gold label", &c.village_gold_label()},
			{"village gold slider", &c.village_gold_slider()},
			{"experience label", &c.xp_label()},
			{"experience slider", &c.xp_slider()},
			{"map settings box", &c.map_settings_box()},
			{"fog box", &c.fog_box()},
			{"observers box", &c.observers_box()},
			{"shroud box", &c.shroud_box()},
			{"time limit box", &c.time_limit_box()},
			{"random start box", &c.random_start_box()},
			{"initial time label", &c.init_time_label()},
			{"turn bonus label", &c.turn_bonus_label()},
			{"initial time slider", &c.init_time_slider()},
			{"turn bonus slider", &c.turn_bonus_slider()},
			{"reservoir label", &c.reservoir_label()},
			{"action bonus label", &c.action_bonus_label()},
			{"reservoir slider", &c.reservoir_slider()},
			{"action bonus slider", &c.action_bonus_slider()},
			{"cancel button", &c.cancel_button()},
			{"OK button", &c.ok_button()},
		},
		c.client_area());
	EXPECT_FALSE(korvane::test::save_screenshot(make_neutral_surface(video.get_surface()), "create_de").empty());
}

} // namespace
