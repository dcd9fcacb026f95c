// The play screen's information dialogs on the headless play screen: the
// status and settings rows, the statistics rows and their "Details", the unit
// list's rows and choice, the chat log per team, labels, renames, debug units,
// the enemies' reach, the objectives text and the network progress text.

#include "commands/menu_handler.hpp"

#include "base/color_range.hpp"
#include "base/game_config.hpp"
#include "commands/campaign_preview_pane.hpp"
#include "commands/dialogs.hpp"
#include "commands/network_dialogs.hpp"
#include "commands/statistics_dialog.hpp"
#include "display/game_display.hpp"
#include "display/map_label.hpp"
#include "media/font.hpp"
#include "network/network.hpp"
#include "replay/replay.hpp"
#include "serialization/string_utils.hpp"
#include "server/korvaned_process.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "support/command_play.hpp"
#include "support/test_support.hpp"
#include "units/unit.hpp"
#include "units/unit_type.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using korvane::test::placed_unit;

class info_dialogs_test : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		command_play::SetUp();
		debug_ = game_config::debug;
	}
	void TearDown() override
	{
		game_config::debug = debug_;
		command_play::TearDown();
	}
	korvane::test::headless_controller& begin(const std::vector<placed_unit>& units = {}, bool fog = false)
	{
		auto& c = start_commands(korvane::test::four_sides(units, fog, "ai"));
		c.set_player_number(1);
		gui().set_team(0);
		return c;
	}
	events::menu_handler& menu() { return controller->menu(); }
	/** Presses @a k for the last step of a script (the dialog ends there); release() lets go. */
	std::vector<std::function<void()>> tap(SDLKey k)
	{
		return {[this, k] { input.set_key(k); }};
	}
	void release() { input.release_keys(); }
	/** @a steps once the first passes of a dialog are over. */
	std::vector<std::function<void()>> later(const std::vector<std::function<void()>>& steps)
	{
		return then(std::vector<std::function<void()>>(5, [] {}), steps);
	}

private:
	bool debug_ = false;
};

TEST_F(info_dialogs_test, status_and_settings_rows)
{
	begin({}, true);
	std::vector<bool> leaders;
	std::vector<std::string> rows = menu().status_rows(leaders);
	// The empty side has no row; the enemy under fog shows only player and team.
	ASSERT_EQ(rows.size(), 4u);
	EXPECT_EQ(rows[0].substr(1), "Leader= =Team=Gold=Villages=Units=Upkeep=Income");
	EXPECT_EQ(leaders, (std::vector<bool>{true, false, false}));
	EXPECT_EQ(rows[1].substr(0, 1), "&");
	EXPECT_NE(rows[1].find("=100=0=1=0=^2"), std::string::npos) << rows[1];
	EXPECT_EQ(rows[2].substr(0, 17), "&random-enemy.png");
	EXPECT_EQ(std::count(rows[2].begin(), rows[2].end(), '='), 2) << rows[2];
	// The ally without a leader: an empty image column; fogged, only player and team.
	EXPECT_EQ(rows[3].substr(0, 1), "=");
	EXPECT_EQ(std::count(rows[3].begin(), rows[3].end(), '='), 2) << rows[3];
	// Each player's name, in its side's colour, stands out on the blue of the selected row.
	for(std::size_t i = 1; i < rows.size(); ++i) {
		const std::string name = rows[i].substr(rows[i].find('=') + 1);
		unsigned r = 0, g = 0, b = 0;
		ASSERT_EQ(std::sscanf(name.c_str(), "<%u,%u,%u>", &r, &g, &b), 3) << rows[i];
		EXPECT_GE(contrast_ratio(r << 16 | g << 8 | b, font::backdrop_selection), 3.0) << rows[i];
	}

	leaders.clear();
	rows = menu().settings_rows(leaders);
	ASSERT_EQ(rows.size(), 4u);
	// Complete for every side; an income that is no number is the base income.
	EXPECT_NE(rows[1].find("=1=100=2=1=yes=no"), std::string::npos) << rows[1];
	EXPECT_NE(rows[2].find("=2=100=2=1=no=no"), std::string::npos) << rows[2];
	EXPECT_NE(rows[3].find("=4=-5=-8=1=no=no"), std::string::npos) << rows[3];

	// Debug mode shows every side whole; a negative income in red.
	game_config::debug = true;
	leaders.clear();
	rows = menu().status_rows(leaders);
	EXPECT_EQ(leaders, (std::vector<bool>{true, true, false}));
	EXPECT_NE(rows[2].find("=100=0=1=0=^2"), std::string::npos) << rows[2];
	// The negative income stays red and stands out on the blue of the selected row too.
	const std::size_t income = rows[3].find("=-5=0=0=0=<");
	ASSERT_NE(income, std::string::npos) << rows[3];
	unsigned r = 0, g = 0, b = 0;
	char rest[8] = {};
	ASSERT_EQ(std::sscanf(rows[3].c_str() + income, "=-5=0=0=0=<%u,%u,%u>%7s", &r, &g, &b, rest), 4) << rows[3];
	EXPECT_EQ(std::string(rest), "-8");
	EXPECT_GT(r, g);
	EXPECT_EQ(g, b);
	for(const rgb_color backdrop : {font::backdrop_selection, font::backdrop_button}) {
		EXPECT_GE(contrast_ratio(r << 16 | g << 8 | b, backdrop), 3.0) << std::hex << backdrop << ": " << rows[3];
	}
}

TEST_F(info_dialogs_test, space_switches_tables_and_a_chosen_row_scrolls_to_its_leader)
{
	begin();
	gui().scroll_to_tile(map_location(0, 0), display::SCROLL_WARP, false);
	// Space: settings; Space again: status, the second row kept; Return there scrolls to side 2's leader.
	set_script(later(then(then(press(SDLK_SPACE), later(press(SDLK_SPACE))), later(tap(SDLK_RETURN)))));
	menu().status_table(1);
	release();
	EXPECT_TRUE(script_done());
	EXPECT_TRUE(gui().tile_fully_on_screen(map_location(9, 7)));
	// The ally's row has no leader: Return does nothing there, Escape closes.
	set_script(later(then(press(SDLK_RETURN), later(tap(SDLK_ESCAPE)))));
	menu().status_table(2);
	release();
	EXPECT_TRUE(script_done());
}

TEST_F(info_dialogs_test, statistics_rows_and_details)
{
	begin();
	EXPECT_EQ(events::damage_row("Inflicted", 0, 0, 5, 0), "Inflicted=0 / 0=0%==5 / 0=+0%");
	EXPECT_EQ(events::damage_row("Taken", 10, 1250, 10, 1000), "Taken=10 / 12.5=-20%==10 / 10=0%");
	// 64 bits: a total beyond what 32 bits hold times 100 times 100.
	EXPECT_EQ(events::damage_row("x", 2000000000, 100, 0, 0), "x=2000000000 / 1=+199999999900%==0 / 0=0%");

	count_map counts;
	counts["Fixture Blade"] = 2;
	counts["Gone Type"] = 4;
	const std::vector<std::string> rows = events::unit_type_rows(counts, korvane::test::command_unit_data().data, 1);
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_EQ(rows[0].substr(0, 1), "&");
	EXPECT_NE(rows[0].find(">1)=Fixture Blade=2"), std::string::npos) << rows[0];

	// Nothing recruited: "Details" stays disabled; a key closes the dialog.
	events::statistics_dialog d(gui(), "Statistics (Captain)", korvane::test::command_unit_data().data, 1, "Captain");
	EXPECT_EQ(d.rows().size(), 9u);
	EXPECT_EQ(d.rows()[0], "Recruits=0");
	EXPECT_EQ(d.rows()[5], "");
	set_script(later(then({[&] { EXPECT_FALSE(d.details_button().enabled()); }}, tap(SDLK_SPACE))));
	EXPECT_EQ(d.show(), -1);
	release();
	EXPECT_TRUE(script_done());
}

TEST_F(info_dialogs_test, unit_list_rows_and_the_chosen_unit)
{
	const map_location leader_hex(0, 0);
	const map_location veteran(4, 4);
	const map_location recruit(2, 5);
	begin({{"Fixture Veteran", 1, veteran}, {"Fixture Recruit", 1, recruit, 5}, {"Fixture Blade", 2, {6, 6}}});
	unit_at(recruit).set_state("stoned", "yes");
	unit_at(veteran).set_state("slowed", "yes");
	unit_at(veteran).set_state("invisible", "yes");
	gui().select_hex(veteran);
	std::vector<map_location> locs;
	std::vector<unit> copies;
	int selected = -1;
	const std::vector<std::string> rows = menu().unit_list_rows(locs, copies, selected);
	ASSERT_EQ(rows.size(), 4u);
	ASSERT_EQ(locs, (std::vector<map_location>{leader_hex, recruit, veteran}));
	EXPECT_EQ(selected, 2);
	EXPECT_EQ(rows[1].substr(0, 11), "<205,173,0>");
	const std::vector<std::string> stoned = utils::split(rows[2], '=', 0);
	EXPECT_EQ(stoned[2], "<150,150,150>0");
	EXPECT_EQ(stoned[6].substr(0, 3), "#0/");
	EXPECT_EQ(stoned[8], "&misc/stone.png\x01");
	const std::vector<std::string> vet = utils::split(rows[3], '=', 0);
	EXPECT_EQ(vet[0].substr(0, 1), "*");
	EXPECT_EQ(vet[2], "~<255,255,255>3");
	EXPECT_EQ(vet[8], "&misc/slowed.png\x01&misc/invisible.png");
	// The leader cannot advance: no experience needed.
	EXPECT_EQ(utils::split(rows[1], '=', 0)[4].substr(utils::split(rows[1], '=', 0)[4].size() - 2), "/-");

	// The experience needed follows the modifier once.
	{
		const experience_modifier_guard doubled(200);
		locs.clear();
		copies.clear();
		const std::vector<std::string> scaled = menu().unit_list_rows(locs, copies, selected);
		EXPECT_EQ(utils::split(scaled[2], '=', 0)[4].substr(utils::split(scaled[2], '=', 0)[4].find('>') + 1), "5/20");
	}

	// "Scroll To" picks the row's own unit.
	gui().select_hex(map_location());
	set_script(later(tap(SDLK_RETURN)));
	menu().unit_list();
	release();
	EXPECT_TRUE(script_done());
	EXPECT_EQ(gui().selected_hex(), leader_hex);
}

TEST_F(info_dialogs_test, unit_list_status_pictures_for_any_true_value)
{
	const map_location recruit(2, 5);
	begin({{"Fixture Recruit", 1, recruit, 5}});
	struct row
	{
		const char* state;
		const char* value;
		bool stoned; ///< 0 moves shown
		const char* status;
	};
	const row rows[] = {
		{"stoned", "yes", true, "&misc/stone.png\x01"},
		{"stoned", "true", true, "&misc/stone.png\x01"},
		{"stoned", "on", true, "&misc/stone.png\x01"},
		{"stoned", "1", true, "&misc/stone.png\x01"},
		{"stoned", "no", false, ""},
		{"stoned", "maybe", false, ""},
		{"slowed", "true", false, "&misc/slowed.png\x01"},
		{"poisoned", "on", false, "&misc/poisoned.png\x01"},
		{"invisible", "true", false, "&misc/invisible.png"},
		{"poisoned", "false", false, ""},
	};
	for(const row& r : rows) {
		unit& u = unit_at(recruit);
		for(const char* s : {"stoned", "slowed", "poisoned", "invisible"}) {
			u.set_state(s, "");
		}
		u.set_state(r.state, r.value);
		std::vector<map_location> locs;
		std::vector<unit> copies;
		int selected = -1;
		const std::vector<std::string> list = menu().unit_list_rows(locs, copies, selected);
		ASSERT_EQ(locs.back(), recruit);
		const std::vector<std::string> columns = utils::split(list.back(), '=', 0);
		ASSERT_GE(columns.size(), 8u);
		EXPECT_EQ(columns[6].rfind("#0/", 0) == 0, r.stoned) << r.state << "=" << r.value << ": " << columns[6];
		EXPECT_EQ(columns.size() > 8 ? columns[8] : "", r.status) << r.state << "=" << r.value;
	}
}

TEST_F(info_dialogs_test, chat_log_per_team)
{
	begin();
	config chat;
	chat["description"] = "Captain";
	chat["message"] = "public";
	chat["side"] = "1";
	recorder.speak(chat);
	chat["message"] = "west only";
	chat["team_name"] = "west";
	recorder.speak(chat);
	chat["message"] = "east only";
	chat["team_name"] = "east";
	recorder.speak(chat);
	chat["message"] = "watchers";
	chat["team_name"] = "observer";
	recorder.speak(chat);
	const std::string west = recorder.build_chat_log("west");
	EXPECT_NE(west.find("public"), std::string::npos);
	EXPECT_NE(west.find("west only"), std::string::npos);
	EXPECT_EQ(west.find("east only"), std::string::npos);
	EXPECT_EQ(west.find("watchers"), std::string::npos);
	set_script(later(tap(SDLK_ESCAPE)));
	menu().show_chat_log();
	release();
	EXPECT_TRUE(script_done());
}

TEST_F(info_dialogs_test, labels_renames_created_units_and_enemy_reach)
{
	const map_location own(3, 3);
	const map_location enemy(6, 5);
	begin({{"Fixture Blade", 1, own}, {"Fixture Blade", 2, enemy}});
	// A team label: the dialog starts with "Team only" checked.
	gui().labels().set_label(own, "camp", gui().labels().team_name());
	hover(own);
	set_script(later(tap(SDLK_RETURN)));
	menu().label_terrain(mouse(), false);
	release();
	EXPECT_TRUE(script_done());
	ASSERT_NE(gui().labels().get_label(own), nullptr);
	EXPECT_EQ(gui().labels().get_label(own)->team_name(), "west");
	const config* cmd = recorder.command_list().back();
	ASSERT_NE(cmd->child("label"), nullptr);
	EXPECT_EQ((*cmd->child("label"))["text"].str(), "camp");

	menu().clear_labels();
	EXPECT_EQ(gui().labels().get_label(own), nullptr);
	EXPECT_NE(recorder.command_list().back()->child("clear_labels"), nullptr);

	// The enemy's unit opens no rename dialog (a dialog would be left open).
	hover(enemy);
	menu().rename_unit(mouse());
	unit_at(own).set_user_description("Old");
	hover(own);
	set_script(later(tap(SDLK_RETURN)));
	menu().rename_unit(mouse());
	release();
	EXPECT_NE(recorder.command_list().back()->child("rename"), nullptr);

	// The enemies' reach, counted per unit that reaches a hex; a petrified one adds nothing.
	const auto reach_total = [this] {
		unsigned total = 0;
		for(const auto& r : gui().reach_map()) {
			total += r.second;
		}
		return total;
	};
	menu().show_enemy_moves(false, 1);
	EXPECT_EQ(gui().reach_map().count(map_location(6, 4)), 1u);
	EXPECT_EQ(gui().reach_map().count(own), 0u);
	const unsigned with_units = reach_total();
	// Ignoring units, the enemy walks through side 1's unit and its zone of control.
	menu().show_enemy_moves(true, 1);
	EXPECT_GT(reach_total(), with_units);
	unit_at(enemy).set_state("stoned", "yes");
	menu().show_enemy_moves(false, 1);
	EXPECT_LT(reach_total(), with_units);
	EXPECT_GT(reach_total(), 0u);

	// The debug unit replaces whatever stands on the hovered hex, for side 1, not recorded.
	const std::size_t commands = recorder.command_count();
	hover(enemy);
	set_script(later(tap(SDLK_RETURN)));
	menu().create_unit(mouse());
	release();
	EXPECT_TRUE(script_done());
	EXPECT_EQ(unit_at(enemy).side(), 1);
	EXPECT_EQ(unit_at(enemy).movement_left(), unit_at(enemy).total_movement());
	EXPECT_EQ(recorder.command_count(), commands);
}

TEST_F(info_dialogs_test, objectives_text)
{
	config scenario;
	scenario["name"] = "The Ford";
	EXPECT_EQ(dialogs::objectives_message(scenario, "Hold it"), "*~The Ford\nHold it");
	scenario["campaign"] = "long_road_home";
	EXPECT_EQ(dialogs::objectives_message(scenario, ""), "*~The Ford - long road home\nNo objectives available");
}

TEST_F(info_dialogs_test, network_progress_text)
{
	network::statistics stats;
	EXPECT_EQ(dialogs::progress_percent(stats), 0);
	stats.message_length = 2048000;
	stats.message_progress = 1024000;
	EXPECT_EQ(dialogs::progress_percent(stats), 50);
	EXPECT_EQ(dialogs::progress_text(stats), "1000/2000KB");
	// Past 42 MB done times 100 no longer fits 32 bits.
	stats.message_length = 100u << 20;
	stats.message_progress = 99u << 20;
	EXPECT_EQ(dialogs::progress_percent(stats), 99);
}

} // namespace

namespace {

TEST_F(info_dialogs_test, campaign_pane)
{
	std::vector<std::pair<std::string, std::string>> campaigns = {
		{"The long road home, in many words that need more than one line to fit", "misc/missing-image.png"},
		{"Short", ""}, {std::string("bad \xff utf-8"), ""}};
	dialogs::campaign_preview_pane pane(video, &campaigns);
	EXPECT_EQ(pane.width(), 430u);
	EXPECT_EQ(pane.height(), 440u);
	EXPECT_FALSE(pane.left_side());
	pane.set_selection(7);
	EXPECT_EQ(pane.index(), 2);
	pane.set_selection(-1);
	EXPECT_EQ(pane.index(), 2);

	EXPECT_TRUE(dialogs::campaign_preview_pane::description_lines(campaigns[2].first, 300).empty());
	const std::vector<std::string> lines = dialogs::campaign_preview_pane::description_lines(campaigns[0].first, 200);
	EXPECT_GT(lines.size(), 1u);

	const SDL_Rect area{10, 0, 410, 440};
	// A tall picture is cut at the bottom of the free space below the text.
	const SDL_Rect tall = dialogs::campaign_preview_pane::image_place(area, 100, 14, 500, 1000);
	EXPECT_EQ(tall.w, 410);
	EXPECT_EQ(tall.h, 440 - 100 - 14);
	EXPECT_EQ(tall.x, 10);
	EXPECT_EQ(tall.y, 100);
	// A small one in a large space stands five line heights below the text.
	const SDL_Rect small = dialogs::campaign_preview_pane::image_place(area, 40, 14, 50, 20);
	EXPECT_EQ(small.y, 40 + 5 * font::get_max_height(12));
	EXPECT_EQ(small.x, 10 + (410 - 50) / 2);
	// A picture that nearly fills the space sits 8/13 of the room left below the text.
	const SDL_Rect snug = dialogs::campaign_preview_pane::image_place(area, 100, 14, 100, 300);
	EXPECT_EQ(snug.y, 100 + 8 * (326 - 300) / 13);
}

} // namespace

namespace {

// The connect and receive frames against a real server: the first document it sends is the version request.
TEST_F(info_dialogs_test, connecting_and_reading_from_a_server)
{
	begin();
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", "max_messages=\"0\"\n"), dir.path());
	const korvane::test::client_network net;
	const network::connection conn =
		dialogs::network_connect_dialog(gui(), "Connecting to Server...", "127.0.0.1", server.port());
	ASSERT_NE(conn, 0);
	config data;
	data["stale"] = "yes";
	EXPECT_EQ(dialogs::network_receive_dialog(gui(), "Reading from Server...", data, conn), conn);
	EXPECT_NE(data.child("version"), nullptr);
	EXPECT_TRUE(data["stale"].empty());
	network::disconnect(conn);
}

} // namespace
