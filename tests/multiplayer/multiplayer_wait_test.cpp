// The wait screen of a joined game on the dummy driver: the host's documents
// handed to its handler, the side list against golden rows, the leader
// preview, joining with the level fed through the receive dialog's hook and
// the faction dialog answered by keys, and the game state at the start.

#include "multiplayer/multiplayer_wait.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "commands/network_dialogs.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/marked-up_text.hpp"
#include "media/sound.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"
#include "sides/network_hooks.hpp"
#include "sides/statistics.hpp"
#include "support/color_registry.hpp"
#include "support/display_screen.hpp"
#include "support/golden.hpp"
#include "support/kvl_text.hpp"
#include "support/pushed_input.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include "host_screen_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;

// The trailing slash lets a bare file name be appended directly.
const std::string fixtures = std::string(KORVANE_FIXTURES_DIR) + "/mp_join/";

config fixture(const std::string& name)
{
	return parse(korvane::test::slurp(fixtures + name));
}

// Everything the screen sends during a test, in order. SetUp empties it once per test, so a test
// that runs several screens in a loop must clear it for each row itself.
std::vector<config> sent;
// Keeps a copy of the document and ignores the other two arguments, so tests can check what was
// sent but not to whom.
void record_send(const config& cfg, int, bool)
{
	sent.push_back(cfg);
}

// Joins the fields of each row with "=", in the menu's present order: the fields "a", "b" become
// "a=b". An empty first field still leaves its "=", so "" and "b" give "=b".
std::vector<std::string> menu_rows(gui::menu& m)
{
	std::vector<std::string> rows;
	for(unsigned i = 0; i < m.number_of_items(); ++i) {
		std::string row;
		bool first = true;
		for(const std::string& f : m.item_at_position(i).fields) {
			row += (first ? "" : "=") + f;
			first = false;
		}
		rows.push_back(row);
	}
	return rows;
}

/** The documents a receive dialog hands out one per call; an empty queue is a cancel. */
struct scripted_receive
{
	std::deque<config> documents;
	int calls = 0;
	// Member initialisers run before the constructor's body, so this holds the hook that was in
	// place before the scripted one replaces it.
	dialogs::network_receive_function previous = dialogs::network_receive_hook();

	scripted_receive()
	{
		// The hook refers to this object, so it may only be called while the object lives; the
		// destructor puts the earlier hook back. Connection 0 stands for a cancelled dialog and 1
		// for a document received.
		dialogs::network_receive_hook() = [this](const std::string&, config& cfg, network::connection) {
			++calls;
			// Cleared before the queue is looked at, so a cancel leaves nothing of an earlier
			// document in the caller's config.
			cfg.clear();
			if(documents.empty()) {
				return network::connection(0);
			}
			cfg = documents.front();
			documents.pop_front();
			return network::connection(1);
		};
	}
	~scripted_receive() { dialogs::network_receive_hook() = previous; }
};

using korvane::test::recording_engine;

// Shared ground for the tests below: a small map on a display, unit data and colours from the
// fixtures, and scopes that catch sent documents and played sounds. Tests get a screen from
// make_wait(), feed it documents directly or through scripted_receive, and use answer_keys()
// before any call that opens a dialog.
class wait_screen : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		// The display is built on the base fixture's video, so it comes after the base SetUp and
		// is dropped before the base TearDown.
		disp = std::make_unique<terrain_display>(video, map);
		sent.clear();
		// The sides in join_level.cfg that wait for a player wait for "me", so this login decides
		// which side a joining screen takes as its own.
		preferences::set("login", "me");
		game_config::add_color_info(fixture("colours.cfg"));
	}
	void TearDown() override
	{
		disp.reset();
		display_screen::TearDown();
	}

	// Takes the game list as it stands, so a test that wants users in it fills gamelist before
	// this call.
	std::unique_ptr<mp::wait> make_wait()
	{
		return std::make_unique<mp::wait>(*disp, game_cfg, units->data, chat, gamelist);
	}

	/** Each wait of a modal loop takes the next key: Up and Down as events, the rest held and let go. */
	void answer_keys(const std::vector<SDLKey>& keys)
	{
		// The last dialog closed on its key's press, before the release.
		input.release_keys();
		// Held by shared pointers because the callback put in clock.on_delay runs long after this
		// function has returned.
		auto steps = std::make_shared<std::vector<std::function<void()>>>();
		for(SDLKey k : keys) {
			// A message dialog takes no key in its first 300 ms.
			for(int i = 0; i < 20; ++i) {
				// Each empty step uses up one wait. Down, Down, Return thus makes 21 + 21 + 22 =
				// 64 steps: twenty idle ones before each key, one for a pushed arrow, two for a
				// key held and let go.
				steps->push_back([] {});
			}
			if(k == SDLK_DOWN || k == SDLK_UP) {
				steps->push_back([k] { korvane::test::push_key(k, KMOD_NONE, 0, true); });
				continue;
			}
			// Press and release are separate steps, so the dialog's loop gets a turn while the key
			// is down.
			steps->push_back([this, k] { input.set_key(k); });
			steps->push_back([this, k] { input.set_key(k, false); });
		}
		auto next = std::make_shared<std::size_t>(0);
		// The callback stays in place after the dialog has closed; callers set on_delay back to
		// null so that later waits do not count towards the limit below.
		clock.on_delay = [steps, next] {
			if(*next < steps->size()) {
				(*steps)[(*next)++]();
			} else if(++*next > steps->size() + 500) {
				// Once the steps are used up the counter keeps rising, and the 501st further wait
				// throws. A dialog that the keys did not close fails the test instead of hanging
				// it.
				throw std::runtime_error("the dialog is still open");
			}
		};
	}

	korvane::test::color_registry_scope colours;
	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	std::unique_ptr<terrain_display> disp;
	const config game_cfg;
	std::unique_ptr<korvane::test::unit_data> units =
		korvane::test::unit_data_from(korvane::test::slurp(fixtures + "units.cfg"));
	mp::lobby_chat chat;
	config gamelist;
	input::state_scope input;
	sides::send_data_scope sends{record_send};
	// Declared before sound_scope, whose callback appends to it, so it is built first and
	// destroyed last.
	std::vector<std::string> sounds;
	sound::ui_sound_scope sound_scope{[this](const sound::sound_call& c) { sounds.push_back(c.files); }};
};

// The side list

TEST_F(wait_screen, the_side_list_shows_each_side_case)
{
	auto screen = make_wait();
	// Drops whatever was played while the screen was being built; the check at the end concerns
	// only the documents.
	sounds.clear();
	const std::size_t ranges = game_config::color_ranges.size();
	screen->process_network_data(fixture("side_list.cfg"), 1);
	std::string rows;
	for(const std::string& row : menu_rows(screen->game_menu())) {
		rows += row + "\n";
	}
	korvane::test::expect_golden(rows, fixtures + "side_rows.txt");
	// Colour lists are read, never registered: a host changing colours cannot grow the table.
	EXPECT_EQ(game_config::color_ranges.size(), ranges);
	// Three different lists go to the side at index 4, one after another. The colour read back
	// afterwards is the last one, so the table's unchanged size does not come from the differences
	// being ignored.
	for(const char* colour : {"0,0,1", "0,0,2", "FF0000,FFFFFF,000000,FF0001"}) {
		config diff;
		config& change = diff.add_child("scenario_diff").add_child("change_child");
		change["index"] = "4";
		change.add_child("side").add_child("insert")["colour"] = colour;
		screen->process_network_data(diff, 1);
	}
	EXPECT_EQ((*screen->level().get_children("side")[4])["colour"].str(), "FF0000,FFFFFF,000000,FF0001");
	EXPECT_EQ(game_config::color_ranges.size(), ranges);

	// Without users in the game list the players come from the sides, silently.
	EXPECT_EQ(screen->user_names(), (std::vector<std::string>{"Brannoc", "Ilsa"}));
	EXPECT_EQ(menu_rows(screen->user_menu()), (std::vector<std::string>{"Brannoc", "Ilsa"}));
	EXPECT_TRUE(sounds.empty());
}

// A colour given for the side wins over its number: "colour=2" with "side=5" yields 1. Both count
// from one in the document and from zero in the result, and text that cannot be resolved gives -1.
// Of a list like "12,zz", which is no colour range, the leading number still counts and gives 11.
TEST_F(wait_screen, side_colour_numbers)
{
	struct row
	{
		const char* side;
		// The lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit an
		// int. A side of that value must stay there, as taking one away would overflow.
		int number;
	} rows[] = {
		{"side=3\n", 2},
		{"side=x\n", -1},
		{"side=-2147483648\n", -2147483647 - 1},
		{"colour=2\nside=5\n", 1},
		{"colour=sunset\n", 6},
		{"colour=\"2E419B,FFFFFF,0F0F0F,0000FF\"\n", 1},
		{"colour=\"10,20,30\"\n", -1},
		{"colour=lost\n", -1},
		{"colour=\"12,zz\"\n", 11},
	};
	// Resolving a colour list must not add it to the table, so the size is compared again after
	// all rows.
	const std::size_t ranges = game_config::color_ranges.size();
	for(const row& r : rows) {
		EXPECT_EQ(mp::side_colour_number(parse(r.side)), r.number) << r.side;
	}
	EXPECT_EQ(game_config::color_ranges.size(), ranges);
}

TEST_F(wait_screen, the_players_of_a_server_game_come_from_its_user_list)
{
	// With users in the game list, the names found in the sides (Brannoc and Ilsa for this level)
	// are not used.
	gamelist = parse("[user]\nname=zed\n[/user]\n[user]\nname=me\n[/user]\n");
	auto screen = make_wait();
	screen->process_network_data(fixture("side_list.cfg"), 1);
	std::vector<std::string> names = screen->user_names();
	// Sorted first, so the check does not depend on the order in which the screen lists its
	// players.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"me", "zed"}));
	// The level has eight sides but the list seven rows: one of them is not shown.
	EXPECT_EQ(screen->game_menu().number_of_items(), 7u);
}

// The host's documents

TEST_F(wait_screen, documents_from_the_host)
{
	const std::string level = korvane::test::slurp(fixtures + "side_list.cfg");
	// Renames the side at index 0, which shows in both the level and the list if the difference is
	// taken in and the rows are rebuilt.
	const std::string diff = "[scenario_diff]\n[change_child]\nindex=0\n[side]\n[insert]\nname=\"Changed\"\n"
							 "[/insert]\n[/side]\n[/change_child]\n[/scenario_diff]\n";
	struct row
	{
		// Handed to one screen in this order; the expectations below describe the state after the
		// last of them.
		std::vector<std::string> documents;
		mp::ui::result result;
		// Kept apart from first_row because the two can differ. After [stop_updates] the
		// difference still reaches the level, which says "Changed", while the list goes on showing
		// "Reevesmen". If [stop_updates] comes before the level, the level is stored and the list
		// stays empty.
		const char* first_name; // the first side's name in the level
		const char* first_row;  // the first row's name cell, "" for no rows
		// Whether a message box opens. A failed document ends the screen even when it also holds
		// [start_game], and shows a box only if it carries a message; a message without failure
		// shows the box and then goes on to PLAY.
		bool dialog;
	} rows[] = {
		{{level}, mp::ui::CONTINUE, "Reevesmen", "Reevesmen", false},
		{{level, diff}, mp::ui::CONTINUE, "Changed", "Changed", false},
		{{level, "[stop_updates]\n[/stop_updates]\n", diff}, mp::ui::CONTINUE, "Changed", "Reevesmen", false},
		{{"[stop_updates]\n[/stop_updates]\n", level}, mp::ui::CONTINUE, "Reevesmen", "", false},
		{{level, "[start_game]\n[/start_game]\n"}, mp::ui::PLAY, "Reevesmen", "Reevesmen", false},
		{{level, "[leave_game]\n[/leave_game]\n"}, mp::ui::QUIT, "Reevesmen", "Reevesmen", false},
		{{"failed=yes\n[start_game]\n[/start_game]\n"}, mp::ui::QUIT, "", "", false},
		{{"failed=yes\nmessage=\"The game is full.\"\n"}, mp::ui::QUIT, "", "", true},
		{{"message=\"Hello.\"\n[start_game]\n[/start_game]\n"}, mp::ui::PLAY, "", "", true},
		{{"[gamelist_diff]\n[/gamelist_diff]\n", "[other]\n[/other]\n"}, mp::ui::CONTINUE, "", "", false},
	};
	for(const row& r : rows) {
		auto screen = make_wait();
		if(r.dialog) {
			// Set up beforehand because the box runs its own loop inside process_network_data,
			// which does not return until a key closes it.
			answer_keys({SDLK_RETURN});
		}
		// A modal box has to wait on the clock, so a count that has risen by the end shows that
		// one was opened.
		const int waits = clock.waits;
		for(const std::string& doc : r.documents) {
			screen->process_network_data(parse(doc), 1);
		}
		clock.on_delay = nullptr;
		EXPECT_EQ(screen->get_result(), r.result) << r.documents.back();
		EXPECT_EQ(clock.waits > waits, r.dialog) << r.documents.back();
		const config::child_list& sides_list = screen->level().get_children("side");
		EXPECT_EQ(sides_list.empty() ? std::string() : (*sides_list[0])["name"].str(), r.first_name)
			<< r.documents.back();
		const std::vector<std::string> shown = menu_rows(screen->game_menu());
		// Field 2 of a row is the name cell; the empty list is handled first, as it has no row 0
		// to ask for.
		const std::string cell = shown.empty() ? std::string() : screen->game_menu().item_at_position(0).fields[2];
		EXPECT_EQ(cell, r.first_row) << r.documents.back();
	}

	// A difference that does not fit: an error, and the level as it was.
	auto screen = make_wait();
	screen->process_network_data(parse(level), 1);
	EXPECT_THROW(screen->process_network_data(parse("[scenario_diff]\n[insert]\nname=gone\n[/insert]\n[change_child]\n"
													"index=40\n[side]\n[/side]\n[/change_child]\n[/scenario_diff]\n"),
					 1),
		config::error);
	EXPECT_EQ(screen->level().get_children("side").size(), 8u);
	// The [insert] in the rejected document could have been applied by itself, but index 40 is
	// past the last of the eight sides. The old name shows that no half of the difference was
	// kept.
	EXPECT_EQ(screen->level()["name"].str(), "Side cases");
}

TEST_F(wait_screen, cancel_ends_the_screen_and_the_widgets_sit_in_the_client_area)
{
	auto screen = make_wait();
	screen->set_location(SDL_Rect{0, 0, 1024, 768});
	const SDL_Rect ca = screen->client_area();
	const SDL_Rect menu = screen->game_menu().location();
	const SDL_Rect cancel = screen->cancel_button().location();
	const SDL_Rect label = screen->start_label().location();
	EXPECT_EQ(menu.x, ca.x);
	// The menu starts directly below the title, so its top depends on the title's height.
	EXPECT_EQ(menu.y, ca.y + screen->title().location().h);
	EXPECT_EQ(cancel.x + cancel.w, ca.x + ca.w);
	EXPECT_EQ(cancel.y + cancel.h, ca.y + ca.h);
	EXPECT_EQ(label.x, ca.x);
	EXPECT_EQ(label.y, ca.y + ca.h - cancel.h + 4);

	screen->process_event();
	screen->draw();
	// The click is only queued here. pump() delivers it to the widgets, and the process_event()
	// after it lets the screen act on the pressed button.
	korvane::test::push_click(cancel);
	events::pump();
	screen->process_event();
	EXPECT_EQ(screen->get_result(), mp::ui::QUIT);
}

// The leader preview

TEST_F(wait_screen, the_preview_shows_name_picture_boxes_and_recruits)
{
	const config level = fixture("join_level.cfg");
	const config::child_list& factions = level.child("era")->get_children("multiplayer_side");
	using pane_t = mp::wait::leader_preview_pane;
	EXPECT_EQ(pane_t::faction_name(*factions[0]), "Reevesmen");
	// A picture mark with no "=" and text after it has no name to cut out, so the whole string is
	// kept.
	EXPECT_EQ(pane_t::faction_name(parse("faction=\"&a.png\"\n")), "&a.png");
	EXPECT_EQ(pane_t::recruit_names(*factions[0], &units->data), "Slinger, Warden");
	// Without unit data the recruits' ids cannot be turned into names, and the result is empty
	// rather than a list of ids.
	EXPECT_EQ(pane_t::recruit_names(*factions[0], nullptr), "");

	pane_t pane(*disp, &units->data, factions);
	// A new pane lies exactly its own width left of the screen, at -260, until it is given a
	// place.
	EXPECT_EQ(pane.location().x, -260);
	EXPECT_EQ(pane.location().w, 260);
	EXPECT_EQ(pane.location().h, 370);
	pane.set_selection(0);
	EXPECT_EQ(pane.get_selected_leader(), "Reeve");
	EXPECT_EQ(pane.leader_image(), "units/reeve.png~RC(magenta>1)");
	const std::vector<std::string> genders = pane.gender_combo().items();
	// An assertion that stops the test, because index 2 is selected next.
	ASSERT_EQ(genders.size(), 3u);
	pane.gender_combo().set_selected(2);
	EXPECT_EQ(pane.get_selected_gender(), "female");
	// Changing the gender also changes the picture, to the one of the female variant, with the
	// same recolouring.
	EXPECT_EQ(pane.leader_image(), "units/reeve-f.png~RC(magenta>1)");

	pane.set_selection(1);
	EXPECT_EQ(pane.get_selected_leader(), "random");
	// A random leader has no picture to show, so the name is empty.
	EXPECT_EQ(pane.leader_image(), "");
	pane.set_selection(2);
	EXPECT_EQ(pane.get_selected_leader(), "Warden");
	EXPECT_EQ(pane.get_selected_gender(), "male");
	EXPECT_EQ(pane.leader_image(), "units/warden.png~RC(green>1)");

	// Drawn in place: both boxes 16 pixels right of "Leader: ", each on its label's line.
	pane.set_location(SDL_Rect{100, 100, 260, 370});
	// Filled with black, so that any pixel other than 0 in the checks below was put there by the
	// pane.
	fill_screen(0x000000);
	pane.draw();
	const SDL_Rect leader = pane.leader_combo().location();
	const SDL_Rect gender = pane.gender_combo().location();
	const SDL_Rect label = font::text_area("Leader: ", 12);
	// The pane's left edge at 100 plus a border of 10 gives 110, where the label begins.
	EXPECT_EQ(leader.x, 110 + label.w + 16);
	EXPECT_EQ(gender.x, leader.x);
	// Middles are compared with one pixel to spare, since halving odd heights rounds down.
	EXPECT_NEAR(leader.y + leader.h / 2, 220 + label.h / 2, 1);
	EXPECT_GT(gender.y, leader.y);
	// The faction's name is drawn at its place, nothing left of the area.
	const SDL_Rect name_area{210, 170, 120, 20};
	bool drawn = false;
	for(int x = name_area.x; x < name_area.x + name_area.w && !drawn; ++x) {
		for(int y = name_area.y; y < name_area.y + name_area.h && !drawn; ++y) {
			drawn = at(x, y) != 0;
		}
	}
	EXPECT_TRUE(drawn);
	// This point lies inside the pane's ten pixel border, which has to stay black.
	EXPECT_EQ(at(105, 300), 0u);
	pane.set_selection(7);
	EXPECT_EQ(pane.get_selected_leader(), "random");
}

// Joining

TEST_F(wait_screen, join_takes_the_first_level_and_sends_the_choice)
{
	scripted_receive receive;
	// The first four documents must be passed over: a list difference, a chat message, a version
	// without sides and a side without a version. Only the fifth is taken as the level, which is
	// why five calls are expected.
	receive.documents = {parse("[gamelist_diff]\n[/gamelist_diff]\n"), parse("[message]\nmessage=hi\n[/message]\n"),
		parse("version=1.4.1\nname=x\n"), parse("[side]\n[/side]\n"), fixture("join_level.cfg")};
	auto screen = make_wait();
	// The third faction: Down, Down, then Return.
	answer_keys({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});
	// Runs the receive dialog and then the faction dialog, and returns once both are done; the
	// keys must therefore be set up before it.
	screen->join_game(false);
	clock.on_delay = nullptr;
	EXPECT_EQ(receive.calls, 5);
	EXPECT_EQ(screen->get_result(), mp::ui::CONTINUE);
	EXPECT_EQ(screen->title().caption(), "Game Lobby: Ford Crossing");
	EXPECT_EQ(screen->game_menu().number_of_items(), 3u);
	// Stops the test if nothing was sent, as the golden check reads sent[0].
	ASSERT_EQ(sent.size(), 1u);
	korvane::test::expect_golden(korvane::test::kvl_string(sent[0]), fixtures + "change_faction.cfg");
}

TEST_F(wait_screen, join_finds_the_own_side_and_asks_only_where_changes_are_allowed)
{
	struct row
	{
		// The index counts from zero, while the notes in the table count sides from one:
		// "2:allow_changes=no" changes side 3. Pairs are split at spaces, so a value cannot
		// contain one.
		const char* change; // KVL applied to the level, as "side index:key=value" pairs
		bool observe;
		// Whether the faction dialog opens. It does so for a player whose side allows changes, and
		// not for an observer.
		bool asked;
	} rows[] = {
		// Sides 2 and 3 both wait for "me": the later one decides.
		{"2:allow_changes=no", false, false},
		{"1:allow_changes=no", false, true},
		// Nobody else's side matches: side 1 decides.
		{"1:save_id=other 2:current_player=other 0:allow_changes=no", false, false},
		{"1:save_id=other 2:current_player=other", false, true},
		// A side that is already taken is nobody's to join.
		{"2:description=someone 2:allow_changes=yes 1:allow_changes=no", false, false},
		{"", true, false},
	};
	for(const row& r : rows) {
		config level = fixture("join_level.cfg");
		for(const std::string& part : utils::split(r.change, ' ')) {
			const std::size_t colon = part.find(':'), equals = part.find('=');
			config& side = *level.get_children("side")[std::stoul(part.substr(0, colon))];
			side[part.substr(colon + 1, equals - colon - 1)] = part.substr(equals + 1);
		}
		if(r.observe) {
			// Taking the era away shows that an observer needs none; a player joining such a level
			// gets an error, as the next test checks.
			level.clear_children("era");
		}
		scripted_receive receive;
		receive.documents = {level};
		sent.clear();
		auto screen = make_wait();
		if(r.asked) {
			// Without a key the dialog would stay open until the wait limit throws.
			answer_keys({SDLK_ESCAPE});
		}
		screen->join_game(r.observe);
		clock.on_delay = nullptr;
		// The dialog, when shown, was cancelled: the screen ends and nothing goes out.
		EXPECT_EQ(screen->get_result(), r.asked ? mp::ui::QUIT : mp::ui::CONTINUE) << r.change;
		EXPECT_TRUE(sent.empty()) << r.change;
		// A cancelled dialog leaves the list empty, because the level's sides are put into it only
		// after the choice is made.
		EXPECT_EQ(screen->game_menu().number_of_items(), r.asked ? 0u : 3u) << r.change;
	}
}

TEST_F(wait_screen, join_ends_or_fails_on_what_the_host_sends)
{
	config no_era = fixture("join_level.cfg");
	no_era.clear_children("era");
	config no_factions = fixture("join_level.cfg");
	// The era itself remains, so this reaches the second check and its own message instead of "No
	// era information found."
	no_factions.child("era")->clear_children("multiplayer_side");
	struct row
	{
		// An empty list makes the very first receive call a cancel.
		std::vector<config> documents;
		mp::ui::result result;
		const char* config_error;  // null: none
		const char* network_error; // null: none
	} rows[] = {
		{{}, mp::ui::QUIT, nullptr, nullptr},
		{{parse("[leave_game]\n[/leave_game]\n")}, mp::ui::QUIT, nullptr, nullptr},
		{{parse("[error]\nmessage=\"No such game.\"\n[/error]\n")}, mp::ui::CONTINUE, nullptr, "No such game."},
		{{no_era}, mp::ui::CONTINUE, "No era information found.", nullptr},
		{{no_factions}, mp::ui::CONTINUE, "No multiplayer sides found", nullptr},
	};
	for(const row& r : rows) {
		scripted_receive receive;
		receive.documents.assign(r.documents.begin(), r.documents.end());
		sent.clear();
		auto screen = make_wait();
		std::string config_error, network_error;
		// Bad levels and the host's [error] arrive as exceptions of two types, and the result then
		// still reads CONTINUE. Each is caught separately, so an error of the wrong kind fails its
		// row.
		try {
			screen->join_game(false);
		} catch(const config::error& e) {
			config_error = e.message;
		} catch(const network::error& e) {
			network_error = e.message;
		}
		EXPECT_EQ(screen->get_result(), r.result);
		// A null entry is turned into "" first, since a std::string cannot be compared with a null
		// pointer.
		EXPECT_EQ(config_error, r.config_error ? r.config_error : "");
		EXPECT_EQ(network_error, r.network_error ? r.network_error : "");
		EXPECT_TRUE(sent.empty());
	}
}

// Starting

TEST_F(wait_screen, start_builds_the_state_from_the_level)
{
	struct row
	{
		const char* level;
		bool saved;
	} rows[] = {{"join_level.cfg", false}, {"saved_level.cfg", true}};
	for(const row& r : rows) {
		recording_engine engine;
		const game_events::engine_scope engine_in(engine);
		scripted_receive receive;
		receive.documents = {fixture(r.level)};
		// Emptied first, so that statistics found after the start can only have come from the
		// saved level.
		statistics_clear();
		auto screen = make_wait();
		// Joining as an observer skips the faction dialog, so no keys are needed.
		screen->join_game(true);
		screen->process_network_data(parse("[start_game]\n[/start_game]\n"), 1);
		ASSERT_EQ(screen->get_result(), mp::ui::PLAY);
		// The document only sets the result to PLAY; the game state checked below is built by this
		// call.
		screen->start_game();
		const game_state& state = screen->get_state();
		EXPECT_EQ(state.campaign_type, "multiplayer");
		EXPECT_EQ(state.version, "1.4.1");
		if(r.saved) {
			// Read as a saved game, then as a level: the snapshot's side 2 is the joining player's again.
			EXPECT_EQ(state.scenario, "ford_crossing");
			EXPECT_EQ(state.label, "Ford Crossing turn 4");
			EXPECT_EQ(state.get_random_seed(), 77);
			ASSERT_EQ(state.snapshot.get_children("side").size(), 2u);
			EXPECT_EQ((*state.snapshot.get_children("side")[1])["current_player"].str(), "me");
			EXPECT_FALSE(statistics_write_config().empty());
			EXPECT_TRUE(engine.added.empty());
		} else {
			EXPECT_EQ(state.get_random_seed(), 41);
			EXPECT_NE(state.starting_pos.child("era"), nullptr);
			// A fresh game takes in the era's events, here one entry, while the saved game above
			// adds none.
			ASSERT_EQ(engine.added.size(), 1u);
			EXPECT_EQ(engine.added[0].first, "era_events");
			EXPECT_EQ(engine.added[0].second, 1u);
		}
	}
	// Statistics are global, so what the saved level loaded is removed before another test runs.
	statistics_clear();
}

} // namespace

namespace {

// The wait screen and the faction dialog's preview as a player sees them,
// saved for a person to look at: the game's own leaders and their pictures.
TEST_F(wait_screen, drawn_for_a_person_to_look_at)
{
	// Uses the game's own units in place of the small fixture set, because the pictures are meant
	// to look as they do in play.
	const korvane::test::unit_data& core = korvane::test::core_unit_data();
	auto screen = std::make_unique<mp::wait>(*disp, game_cfg, core.data, chat, gamelist);
	config level = fixture("side_list.cfg");
	(*level.get_children("side")[0])["type"] = "Vell Spearhand";
	(*level.get_children("side")[4]->get_children("unit")[1])["type"] = "Vell Drover";
	screen->process_network_data(level, 1);
	screen->set_location(SDL_Rect{0, 0, 1024, 768});
	for(int pass = 0; pass < 2; ++pass) {
		events::raise_process_event();
		events::raise_draw_event();
	}
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "wait_screen").empty());

	const config era =
		parse("[multiplayer_side]\nname=\"&units/vell/spearhand.png=Vellish Muster\"\n"
			  "faction=\"&units/vell/spearhand.png=Vellish Muster\"\nleader=\"Vell Spearhand,Vell Drover\"\n"
			  "type=\"Vell Spearhand\"\nrecruit=\"Vell Drover,Ghost,Vell Spearhand\"\n[/multiplayer_side]\n");
	mp::wait::leader_preview_pane pane(*disp, &core.data, era.get_children("multiplayer_side"));
	pane.set_location(SDL_Rect{380, 200, 260, 370});
	pane.set_selection(0);
	fill_screen(0x202020);
	pane.draw();
	pane.leader_combo().draw();
	pane.gender_combo().draw();
	// The cut leaves ten pixels around the pane on each side: 380 - 10 = 370 across, 200 - 10 =
	// 190 down, and 260 + 20 by 370 + 20 in size.
	EXPECT_FALSE(korvane::test::save_screenshot(portion(SDL_Rect{370, 190, 280, 390}), "leader_preview").empty());
	// The expected text is put together from the unit type itself, so it follows changes to the
	// unit's picture or flag colour.
	EXPECT_EQ(pane.leader_image(),
		core.type("Vell Spearhand").get_cfg()["image"].str() + "~RC(" + core.type("Vell Spearhand").flag_rgb() + ">1)");
}

TEST_F(wait_screen, leaders_whose_names_begin_alike_stay_apart_in_the_side_choice)
{
	const korvane::test::unit_data& core = korvane::test::core_unit_data();
	// Both leaders begin with "Ysk G", so a caption cut short after a few letters would make them
	// look the same.
	const config era = parse("[multiplayer_side]\nname=\"Ysk Barrow\"\ntype=\"Ysk Gravewright\"\n"
							 "leader=\"Ysk Gravewright,Ysk Glimmer\"\nrecruit=\"Ysk Husk\"\n[/multiplayer_side]\n");
	mp::wait::leader_preview_pane pane(*disp, &core.data, era.get_children("multiplayer_side"));
	pane.set_location(SDL_Rect{380, 200, 260, 370});
	pane.set_selection(0);
	fill_screen(0x202020);
	pane.draw();
	// The box takes the pane's width beside its label.
	const SDL_Rect box = pane.leader_combo().location();
	EXPECT_GE(box.w, 150);
	// The pane ends at 380 + 260 = 640, and its border of ten pixels leaves 630 as the furthest
	// right edge for the box.
	EXPECT_LE(box.x + box.w, 380 + 260 - 10);
	std::set<std::string> shown;
	for(const std::string leader : {"Ysk Gravewright", "Ysk Glimmer"}) {
		const std::vector<std::string> items = pane.leader_combo().items();
		// Compares the end of each item, as text such as a picture may stand before the name. The
		// length is tested first because the unsigned subtraction would wrap for an item shorter
		// than the name.
		const auto at_item = std::find_if(items.begin(), items.end(), [&leader](const std::string& item) {
			return item.size() >= leader.size()
				   && item.compare(item.size() - leader.size(), leader.size(), leader) == 0;
		});
		ASSERT_NE(at_item, items.end()) << leader;
		pane.leader_combo().set_selected(static_cast<int>(at_item - items.begin()));
		EXPECT_EQ(pane.get_selected_leader(), leader);
		EXPECT_EQ(pane.leader_combo().caption(), leader) << "the whole name";
		shown.insert(pane.leader_combo().caption());
		if(leader == "Ysk Glimmer") {
			fill_screen(0x202020);
			// The pane has been drawn before, so it is marked for drawing again after the
			// background was painted over it.
			pane.set_dirty();
			pane.draw();
			pane.leader_combo().draw();
			pane.gender_combo().draw();
			EXPECT_FALSE(
				korvane::test::save_screenshot(portion(SDL_Rect{370, 190, 280, 390}), "leader_preview_two_leaders")
					.empty());
		}
	}
	// Two entries in the set mean that the two captions differ.
	EXPECT_EQ(shown.size(), 2u);
}

} // namespace
