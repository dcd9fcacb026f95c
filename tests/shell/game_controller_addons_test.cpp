// A visit to an add-on server, against a stand-in that answers from the
// fixture folder tests/fixtures/addons/server, and the removal of installed
// add-ons. The dialogs are answered with key presses on the dummy screen.

#include "shell/game_controller.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "data_cache_sandbox.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "network/network.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "shell/addon_archive.hpp"
#include "shell/addon_info.hpp"
#include "shell/title_screen.hpp"
#include "shell_controller.hpp"
#include "support/dialog_answers.hpp"
#include "support/game_controller_access.hpp"
#include "support/hostile_pictures.hpp"
#include "support/pixel_support.hpp"
#include "support/pushed_input.hpp"
#include "support/recording_map_screen.hpp"
#include "support/scripted_server.hpp"
#include "support/test_support.hpp"
#include "widgets/menu.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using access = game_controller_access;
using korvane::test::data_cache_sandbox;
using korvane::test::scripted_server;
using strings = std::vector<std::string>;

config read_fixture(const std::string& rel)
{
	config cfg;
	read_kvl_string(cfg, korvane::test::slurp(KORVANE_FIXTURES_DIR "/addons/server/" + rel));
	return cfg;
}

config message_node(const std::string& tag, const std::string& text)
{
	config doc;
	doc.add_child(tag)["message"] = text;
	return doc;
}

/**
 * The stand-in add-on server: the fixture's list, archives and terms; it
 * keeps the first passphrase each add-on is published with and deletes only
 * with that one. Tests change its answers through the members.
 */
struct addon_server
{
	/** Replaces the fixture's archive for every download. */
	std::optional<config> archive;
	bool silent_terms = false;
	bool silent_delete = false;
	/** Closes the connection instead of answering the list. */
	bool close_on_list = false;

	scripted_server::reply answer(const config& request)
	{
		if(request.child("request_campaign_list")) {
			if(close_on_list) {
				return {std::nullopt, true};
			}
			return {read_fixture("campaigns.cfg")};
		}
		if(const config* r = request.child("request_campaign")) {
			if(archive) {
				return {*archive};
			}
			return {read_fixture("archives/" + (*r)["name"].str() + ".cfg")};
		}
		if(request.child("request_terms")) {
			if(silent_terms) {
				return {};
			}
			return {read_fixture("terms.cfg")};
		}
		if(const config* u = request.child("upload")) {
			std::string& kept = passphrases[(*u)["name"].str()];
			if(!kept.empty() && kept != (*u)["passphrase"].str()) {
				return {message_node("error", "The passphrase is incorrect.")};
			}
			kept = (*u)["passphrase"].str();
			return {message_node("message", "Add-on accepted.")};
		}
		if(const config* d = request.child("delete")) {
			if(silent_delete) {
				return {};
			}
			if(passphrases[(*d)["name"].str()] != (*d)["passphrase"].str()) {
				return {message_node("error", "The passphrase is incorrect.")};
			}
			return {message_node("message", "Add-on deleted.")};
		}
		return {message_node("error", "Unknown request.")};
	}

	/** Touched on the server's thread only. */
	std::map<std::string, std::string> passphrases;
};

class addons_visit_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		box.add_fonts_and_pictures(pictures);
		std::filesystem::copy(KORVANE_FIXTURES_DIR "/addons/installed", addons(),
			std::filesystem::copy_options::recursive);
		preferences::set_campaign_server("");

		ASSERT_NE(access::video(*gc).set_mode(1024, 768, 32, 0), 0);
		auto screen = std::make_unique<korvane::test::recording_map_screen>(access::video(*gc));
		answers = std::make_unique<korvane::test::dialog_answers>(*screen);
		access::disp(*gc) = std::move(screen);
		ASSERT_TRUE(gc->init_config());
		for(const std::string& b : box.boxes()) {
			ADD_FAILURE() << b;
		}
	}
	void TearDown() override { preferences::set_campaign_server(""); }

	std::string addons() const { return box.path("userdata/data/campaigns"); }
	std::string address() const { return "127.0.0.1:" + std::to_string(server.port()); }

	/** Every path below the working directory but the data cache, with the content of each file. */
	std::map<std::string, std::string> tree() const
	{
		std::map<std::string, std::string> res;
		for(const auto& e : std::filesystem::recursive_directory_iterator(box.root())) {
			const std::string rel = std::filesystem::relative(e.path(), box.root()).string();
			if(rel.rfind("userdata/cache", 0) == 0 || e.is_symlink()) {
				continue;
			}
			res[rel] = e.is_regular_file() ? korvane::test::slurp(e.path().string()) : "<dir>";
		}
		return res;
	}

	/** The tags of the requests the server received. */
	strings request_tags() const
	{
		strings tags;
		for(const config& r : server.requests()) {
			tags.push_back(r.all_children().begin()->key);
		}
		return tags;
	}

	/** What a stand-in offering @a list answers; the rest as the fixture's server does. */
	scripted_server::script offering(config list)
	{
		return [list = std::move(list), this](const config& r) -> scripted_server::reply {
			if(r.child("request_campaign_list")) {
				return {list};
			}
			return state.answer(r);
		};
	}

	using step = korvane::test::dialog_answers::step;
	/** A click on Yes, the leftmost of a question's two buttons. */
	step click_yes()
	{
		return step{[this] {
			const korvane::test::button_row row = korvane::test::find_button_row(access::video(*gc).get_surface());
			korvane::test::push_click(row.left + 8, row.y);
		}};
	}

	/** Runs one visit answered by @a keys; every key must have been used. */
	void visit(const std::vector<SDLKey>& keys)
	{
		answers->answer_with(keys);
		gc->download_addons(address());
		EXPECT_TRUE(answers->done()) << "steps taken: " << answers->steps_taken();
	}

	data_cache_sandbox box{false};
	font::manager fonts;
	binary_paths_manager pictures;
	korvane::test::shell_controller gc{{}};
	std::unique_ptr<korvane::test::dialog_answers> answers;
	addon_server state;
	scripted_server server{[this](const config& r) { return state.answer(r); }};
};

// Items of the fixture's list: 0 Hill_Tribes, 1 Needs_More, 2 Beside, then
// 3 "Publish add-on: Beside", 4 "Publish add-on: Main_Cfg", 5 "Delete add-on: Beside".

TEST_F(addons_visit_test, addresses)
{
	// Only colons and blanks: nothing happens at all.
	gc->download_addons(" : :  ");
	EXPECT_EQ(server.connections(), 0u);
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();

	// The host is stored with the port given; cancelling the list ends the visit quietly.
	answers->answer_with({SDLK_ESCAPE});
	const std::size_t log_start = box.log().size();
	gc->download_addons(address());
	// A row without an icon looks up no picture: the folder of pictures is none.
	EXPECT_EQ(box.log().find("is not a regular file", log_start), std::string::npos) << box.log().substr(log_start);
	EXPECT_EQ(server.connections(), 1u);
	EXPECT_EQ(preferences::campaign_server(), address());
	EXPECT_EQ(request_tags(), (strings{"request_campaign_list"}));
	EXPECT_TRUE(box.boxes().empty());
}

TEST_F(addons_visit_test, installing_writes_info_reloads_and_lists_unchecked_scripts)
{
	ASSERT_EQ(access::game_config(*gc).child("hill_tribes_marker"), nullptr);
	// The dependencies are all installed: no question, straight to the download.
	visit({SDLK_RETURN, SDLK_RETURN});
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
	EXPECT_EQ(request_tags(), (strings{"request_campaign_list", "request_campaign"}));
	const std::vector<config> requests = server.requests();
	EXPECT_EQ(requests[1].child("request_campaign")->get_attribute("name").str(), "Hill_Tribes");

	EXPECT_EQ(korvane::test::slurp(addons() + "/Hill_Tribes/_main.cfg"),
		"[hill_tribes_marker]\n[/hill_tribes_marker]\n");
	EXPECT_EQ(korvane::test::slurp(addons() + "/Hill_Tribes/sub/x.unchecked"), "x");
	config info;
	read_kvl_string(info, korvane::test::slurp(addons() + "/Hill_Tribes/info.cfg"));
	ASSERT_NE(info.child("info"), nullptr);
	EXPECT_EQ((*info.child("info"))["version"].str(), "1.2");
	EXPECT_EQ((*info.child("info"))["uploads"].str(), "3");
	// The reload read the new add-on.
	EXPECT_NE(access::game_config(*gc).child("hill_tribes_marker"), nullptr);
}

TEST_F(addons_visit_test, a_cache_check_after_an_install_or_a_removal_sees_the_change)
{
	// Reads the tutorial's data, from the cache that was written for it before the change when that is still
	// taken for fresh, then the title screen's again.
	const auto tutorial_holds = [this](const char* tag) {
		gc->clear_defines();
		access::defines(*gc)["TUTORIAL"] = preproc_define();
		gc->load_game_cfg();
		const bool holds = access::game_config(*gc).child(tag) != nullptr;
		gc->reset_defines_map();
		gc->load_game_cfg();
		return holds;
	};
	// Every file dated long ago and summarised afresh: a cache written now is newer than each of them, and
	// only the summary can tell that it is stale.
	const auto dated_long_ago = [this] {
		for(const auto& e : std::filesystem::recursive_directory_iterator(box.path("userdata/data"))) {
			if(e.is_regular_file()) {
				data_cache_sandbox::set_time(e.path().string(), data_cache_sandbox::t0);
			}
		}
		return std::make_unique<data_tree_checksum_scope>();
	};
	auto next_run = dated_long_ago();
	ASSERT_FALSE(tutorial_holds("hill_tribes_marker"));
	// Choose Hill_Tribes, close "Add-on Installed".
	visit({SDLK_RETURN, SDLK_RETURN});
	ASSERT_TRUE(std::filesystem::exists(addons() + "/Hill_Tribes/_main.cfg"));
	EXPECT_TRUE(tutorial_holds("hill_tribes_marker"));

	next_run.reset();
	next_run = dated_long_ago();
	ASSERT_TRUE(tutorial_holds("hill_tribes_marker"));
	// Listed: "Beside", "Ign_Beside", "c", "Hill_Tribes", "Main_Cfg". Choose, Yes, close "Add-on deleted".
	answers->answer_with_steps({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN});
	access::remove_addons(*gc);
	EXPECT_TRUE(answers->done());
	ASSERT_FALSE(std::filesystem::exists(addons() + "/Hill_Tribes"));
	EXPECT_FALSE(tutorial_holds("hill_tribes_marker"));
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
}

TEST_F(addons_visit_test, missing_dependencies_are_asked_about)
{
	// Needs_More lacks Hill_Tribes and Missing_One: Cancel downloads nothing.
	visit({SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
	EXPECT_EQ(request_tags(), (strings{"request_campaign_list"}));
	EXPECT_FALSE(std::filesystem::exists(addons() + "/Needs_More"));

	// OK downloads it all the same.
	config archive;
	config& dir = archive.add_child("dir");
	dir["name"] = "Needs_More";
	config& main = dir.add_child("file");
	main["name"] = "_main.cfg";
	main["contents"] = "#\n";
	state.archive = archive;
	visit({SDLK_DOWN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
	EXPECT_EQ(request_tags(), (strings{"request_campaign_list", "request_campaign_list", "request_campaign"}));
	EXPECT_EQ(korvane::test::slurp(addons() + "/Needs_More/_main.cfg"), "#\n");
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
}

TEST_F(addons_visit_test, an_error_reply_to_a_download_is_shown_as_it_stands)
{
	state.archive = message_node("error", "No such add-on.");
	visit({SDLK_RETURN});
	EXPECT_EQ(box.boxes(), (strings{"No such add-on."}));
}

TEST_F(addons_visit_test, hostile_downloads_are_refused_and_touch_nothing)
{
	const auto file = [](const std::string& name) {
		config f;
		f["name"] = name;
		f["contents"] = "planted";
		return f;
	};
	const auto dir = [](const std::string& name, const config& child, const std::string& tag) {
		config d;
		d["name"] = name;
		d.add_child(tag, child);
		return d;
	};
	config planted_main = file("_main.cfg");
	struct hostile
	{
		const char* what;
		config reply;
	};
	std::vector<hostile> cases;
	for(const char* name : {"..", "../..", "a/b", ""}) {
		config reply;
		reply.add_child("dir", dir(name, planted_main, "file"));
		cases.push_back({name, reply});
	}
	{
		config reply;
		reply.add_child("dir", dir("Other_Addon", planted_main, "file"));
		cases.push_back({"a dir not named NAME", reply});
	}
	{
		config reply;
		reply.add_child("file", file("preferences"));
		cases.push_back({"a root file not NAME.cfg", reply});
	}
	{
		config reply;
		reply.add_child("file", file("Hill_Tribes.cfg"));
		reply.add_child("file", file("Hill_Tribes.cfg"));
		cases.push_back({"two root files", reply});
	}
	{
		// Unpacked, a named root becomes a folder of its own.
		config reply;
		reply["name"] = "Elsewhere";
		reply.add_child("file", file("Hill_Tribes.cfg"));
		cases.push_back({"a named root", reply});
	}
	{
		config reply;
		reply.add_child("dir", dir("Hill_Tribes", dir("..", planted_main, "file"), "dir"));
		cases.push_back({"'..' deep inside", reply});
	}

	// The old installation must survive a refused download too.
	std::filesystem::create_directories(addons() + "/Hill_Tribes");
	korvane::test::slurp(addons() + "/Beside.cfg");
	const auto before = tree();
	for(const hostile& c : cases) {
		box.boxes().clear();
		state.archive = c.reply;
		visit({SDLK_RETURN});
		EXPECT_EQ(box.boxes(), (strings{"The add-on has an invalid file or directory name and can not be installed."}))
			<< c.what;
		EXPECT_EQ(tree(), before) << c.what;
	}
}

TEST_F(addons_visit_test, server_values_that_would_write_their_own_kvl_are_left_out_of_info)
{
	// A list whose version for Hill_Tribes tries to close [info] and add a tag.
	config list = read_fixture("campaigns.cfg");
	config& first = *list.child("campaigns")->child("campaign");
	first["version"] = "1\"\n[/info]\n[injected]";
	scripted_server hostile_server(offering(list));
	answers->answer_with({SDLK_RETURN, SDLK_RETURN});
	gc->download_addons("127.0.0.1:" + std::to_string(hostile_server.port()));
	config info;
	read_kvl_string(info, korvane::test::slurp(addons() + "/Hill_Tribes/info.cfg"));
	EXPECT_EQ(info.child_count(), 1u);
	ASSERT_NE(info.child("info"), nullptr);
	EXPECT_TRUE((*info.child("info"))["version"].empty());
	EXPECT_EQ((*info.child("info"))["uploads"].str(), "3");
	EXPECT_EQ(access::game_config(*gc).child("injected"), nullptr);
}

TEST_F(addons_visit_test, an_add_on_whose_files_would_take_the_place_of_another_is_refused)
{
	// Solo.cfg is an add-on's folder; Foo_Bar an add-on beside which "Foo Bar" may well live; "Own " the
	// player's own, named with a blank at its end.
	box.write("userdata/data/campaigns/Solo.cfg/_main.cfg", "#\n");
	box.write("userdata/data/campaigns/Foo_Bar/_main.cfg", "#\n");
	box.write("userdata/data/campaigns/Own /_main.cfg", "#\n");
	struct install_case
	{
		std::string name;
		std::string refused_for; ///< the add-on named in the refusal; "" when it installs
	};
	const install_case cases[] = {
		{"Beside.cfg", "Beside"},   // its folder would be Beside's main file
		{"Solo", "Solo.cfg"},       // its main file would be the folder of Solo.cfg
		{"Foo_Bar.cfg", "Foo_Bar"}, // its folder would be where Foo_Bar's main file may go
		// Named as an installed add-on but for case or blanks: the two would be taken for each other.
		{"foo_bar", "Foo_Bar"},
		{"FOO_BAR", "Foo_Bar"},
		{"Own", "Own "},
		{"Foo Bar", ""},
	};
	for(const install_case& c : cases) {
		config list;
		list.add_child("campaigns").add_child("campaign")["name"] = c.name;
		config archive;
		config& main = archive.add_child("file");
		main["name"] = c.name + ".cfg";
		main["contents"] = "#\n";
		archive.add_child("dir")["name"] = c.name;
		state.archive = archive;
		scripted_server server_of_list(offering(list));
		box.boxes().clear();
		const auto before = tree();
		answers->answer_with(
			c.refused_for.empty() ? std::vector<SDLKey>{SDLK_RETURN, SDLK_RETURN} : std::vector<SDLKey>{SDLK_RETURN});
		gc->download_addons("127.0.0.1:" + std::to_string(server_of_list.port()));
		EXPECT_TRUE(answers->done()) << c.name;
		if(c.refused_for.empty()) {
			EXPECT_TRUE(box.boxes().empty()) << c.name;
			EXPECT_TRUE(std::filesystem::is_directory(addons() + "/" + c.name)) << c.name;
			EXPECT_EQ(korvane::test::slurp(addons() + "/Foo_Bar/_main.cfg"), "#\n");
		} else {
			EXPECT_EQ(box.boxes(), (strings{"The add-on can not be installed: its files would take the place of the "
											"installed add-on '"
											+ c.refused_for + "'."}))
				<< c.name;
			EXPECT_EQ(tree(), before) << c.name;
		}
	}
}

TEST_F(addons_visit_test, a_folder_that_did_not_come_from_the_server_is_replaced_only_when_the_player_says_so)
{
	// The player's own work: no info.cfg from a download.
	box.write("userdata/data/campaigns/Foo_Bar/_main.cfg", "[own_work]\n[/own_work]\n");
	box.write("userdata/data/campaigns/Foo_Bar/notes.txt", "mine\n");
	config list;
	list.add_child("campaigns").add_child("campaign")["name"] = "Foo_Bar";
	config archive;
	config& main = archive.add_child("dir");
	main["name"] = "Foo_Bar";
	config& file = main.add_child("file");
	file["name"] = "_main.cfg";
	file["contents"] = "[downloaded]\n[/downloaded]\n";
	state.archive = archive;
	scripted_server first(offering(list));
	scripted_server other(offering(list));
	const std::string from = "127.0.0.1:" + std::to_string(first.port());
	const auto install = [&](const std::string& address, const std::vector<step>& steps) {
		box.boxes().clear();
		answers->answer_with_steps(steps);
		gc->download_addons(address);
		EXPECT_TRUE(answers->done()) << address << ", steps taken: " << answers->steps_taken();
		EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
	};

	// Choose, answer No, or Return, which keeps the folder too: nothing is touched.
	const auto before = tree();
	install(from, {SDLK_RETURN, SDLK_ESCAPE});
	EXPECT_EQ(tree(), before);
	install(from, {SDLK_RETURN, SDLK_RETURN});
	EXPECT_EQ(tree(), before);
	install(from, {SDLK_RETURN, SDLK_KP_ENTER});
	EXPECT_EQ(tree(), before);
	// Choose, click Yes, close "Add-on Installed".
	install(from, {SDLK_RETURN, click_yes(), SDLK_RETURN});
	EXPECT_FALSE(std::filesystem::exists(addons() + "/Foo_Bar/notes.txt"));
	EXPECT_NE(access::game_config(*gc).child("downloaded"), nullptr);
	config info;
	read_kvl_string(info, korvane::test::slurp(addons() + "/Foo_Bar/info.cfg"));
	EXPECT_EQ((*info.child("info"))["server"].str(), from);
	// An update from the same server replaces it as before: choose, close "Add-on Installed".
	install(from, {SDLK_RETURN, SDLK_RETURN});
	// Another server asks again; No keeps the download.
	const auto downloaded = tree();
	install("127.0.0.1:" + std::to_string(other.port()), {SDLK_RETURN, SDLK_ESCAPE});
	EXPECT_EQ(tree(), downloaded);
	install("127.0.0.1:" + std::to_string(other.port()), {SDLK_RETURN, SDLK_RETURN});
	EXPECT_EQ(tree(), downloaded);
	// A download noted before servers were: replaced as an update.
	std::ofstream(addons() + "/Foo_Bar/info.cfg") << "[info]\n\tversion=\"1\"\n[/info]\n";
	install("127.0.0.1:" + std::to_string(other.port()), {SDLK_RETURN, SDLK_RETURN});
}

TEST_F(addons_visit_test, the_first_passphrase_is_kept_and_sent_with_every_publish_and_delete)
{
	// Publish Beside: accept the terms, close the response.
	visit({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
	ASSERT_EQ(request_tags(), (strings{"request_campaign_list", "request_terms", "upload"}));
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
	const std::vector<config> first = server.requests();
	const config& upload = *first[2].child("upload");
	const std::string passphrase = upload["passphrase"].str();
	ASSERT_EQ(passphrase.size(), 8u);
	for(const char c : passphrase) {
		EXPECT_TRUE(c >= 'a' && c <= 'z') << passphrase;
	}
	EXPECT_EQ(upload["name"].str(), "Beside");
	EXPECT_EQ(upload["title"].str(), "Beside") << "the publish file's keys go along";
	// The archive never carries a publish file.
	const config& data = *upload.child("data");
	EXPECT_EQ(data.child("file")->get_attribute("name").str(), "Beside.cfg");
	EXPECT_EQ(data.child("dir")->find_child("file", "name", "_server.pbl"), nullptr);

	// The passphrase went to Beside.pbl, without the name.
	config pbl;
	read_kvl_string(pbl, korvane::test::slurp(addons() + "/Beside.pbl"));
	EXPECT_EQ(pbl["passphrase"].str(), passphrase);
	EXPECT_TRUE(pbl["name"].empty());

	// Publishing again and deleting send the same one.
	visit({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
	visit({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN});
	const std::vector<config> requests = server.requests();
	ASSERT_EQ(request_tags(), (strings{"request_campaign_list", "request_terms", "upload", "request_campaign_list",
								  "request_terms", "upload", "request_campaign_list", "delete"}));
	EXPECT_EQ(requests[5].child("upload")->get_attribute("passphrase").str(), passphrase);
	EXPECT_EQ(requests[7].child("delete")->get_attribute("passphrase").str(), passphrase);
	EXPECT_EQ(requests[7].child("delete")->get_attribute("name").str(), "Beside");
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
}

TEST_F(addons_visit_test, terms_and_delete_replies_time_out_after_five_seconds)
{
	state.silent_terms = true;
	state.silent_delete = true;
	// The network clock runs a second a call once the server has this visit's
	// request, and not while the next visit connects: its connect waits on the clock too.
	std::atomic<unsigned> now{0};
	std::atomic<std::size_t> before{0};
	lg::clock_scope clocks(lg::clock{[&now, &before, this] {
		const strings tags = request_tags();
		if(tags.size() > before && (tags.back() == "request_terms" || tags.back() == "delete")) {
			now += 1000;
		}
		return static_cast<std::uint32_t>(now);
	}});

	visit({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});
	EXPECT_EQ(box.boxes(), (strings{"Connection timed out"}));
	EXPECT_EQ(request_tags(), (strings{"request_campaign_list", "request_terms"})) << "nothing is sent after it";

	before = request_tags().size();
	visit({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});
	EXPECT_EQ(box.boxes(), (strings{"Connection timed out", "Connection timed out"}));
}

TEST_F(addons_visit_test, each_failure_ends_the_visit_with_its_box)
{
	// The server goes away.
	state.close_on_list = true;
	gc->download_addons(address());
	EXPECT_EQ(box.boxes(), (strings{"Remote host disconnected."}));
	state.close_on_list = false;

	// A publish file that does not parse.
	box.boxes().clear();
	korvane::test::temp_dir unused;
	std::filesystem::remove(addons() + "/Main_Cfg/_server.pbl");
	{
		std::FILE* f = std::fopen((addons() + "/Main_Cfg.pbl").c_str(), "wb");
		std::fputs("[unclosed]\n", f);
		std::fclose(f);
	}
	visit({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN});
	EXPECT_EQ(box.boxes(), (strings{"Network communication error."}));

	// A file that cannot be written: the main file's place is taken by a directory.
	box.boxes().clear();
	config reply;
	config& main = reply.add_child("file");
	main["name"] = "Hill_Tribes.cfg";
	main["contents"] = "main";
	state.archive = reply;
	std::filesystem::create_directories(addons() + "/Hill_Tribes.cfg/inside");
	visit({SDLK_RETURN});
	EXPECT_EQ(box.boxes(), (strings{"There was a problem creating the files necessary to install this add-on."}));

	// Nobody listens.
	box.boxes().clear();
	const int port = korvane::test::free_port();
	gc->download_addons("127.0.0.1:" + std::to_string(port));
	EXPECT_EQ(box.boxes(), (strings{"Could not connect to 127.0.0.1:" + std::to_string(port) + "."}));
}

TEST_F(addons_visit_test, a_reply_this_game_refuses_is_named_with_its_reason)
{
	// A list whose text does not read: the game keeps the connection and says why.
	scripted_server broken([](const config&) {
		scripted_server::reply r;
		r.raw = korvane::test::gzip_of("[campaigns]\n[campaign]\nname=\"x\"\n[/campaigns]\n");
		return r;
	});
	gc->download_addons("127.0.0.1:" + std::to_string(broken.port()));
	ASSERT_EQ(box.boxes().size(), 1u);
	const std::string shown = box.boxes()[0];
	const std::string start = "The add-on server's reply was refused: ";
	EXPECT_EQ(shown.compare(0, start.size(), start), 0) << shown;
	EXPECT_GT(shown.size(), start.size()) << "no reason";
}

TEST_F(addons_visit_test, a_list_past_what_a_visit_takes_is_refused_and_said_so)
{
	// Honest-looking entries, as many as the server likes.
	const auto list_of = [](std::size_t count) {
		config doc;
		config& campaigns = doc.add_child("campaigns");
		for(std::size_t i = 0; i < count; ++i) {
			config& c = campaigns.add_child("campaign");
			c["name"] = "Addon_" + std::to_string(i);
			for(const char* key : {"title", "version", "author", "downloads", "size", "uploads", "icon", "type",
					"description", "dependencies"}) {
				c[key] = std::to_string(i % 1000);
			}
		}
		return doc;
	};
	// One more than a list may hold: read, not listed, and the player told why.
	{
		scripted_server many(offering(list_of(network::max_listed_addons + 1)));
		gc->download_addons("127.0.0.1:" + std::to_string(many.port()));
		EXPECT_EQ(box.boxes(), (strings{"The server lists more add-ons than the 10000 a list may hold."}));
	}
	// Far more: refused while it is read, at a bounded cost, and a box says it was refused.
	box.boxes().clear();
	scripted_server costly(offering(list_of(60000)));
	const std::string at = "127.0.0.1:" + std::to_string(costly.port());
	// A sanitizer's heap keeps what is freed aside: the peak is measured on the heap the game ships with.
	if(korvane::test::resident_kib_trimmed() >= 0) {
		const long peak_kib = korvane::test::peak_growth_kib([&] { gc->download_addons(at); });
		EXPECT_LT(peak_kib, 120l << 10) << "KiB at the peak; the reply is " << kvl_read_cost(list_of(60000)) / 1024
										<< " KiB of read cost";
	}
	gc->download_addons(at);
	EXPECT_EQ(box.boxes().size(), 1u);
	// Nothing asked after the refused list.
	for(const config& r : costly.requests()) {
		EXPECT_NE(r.child("request_campaign_list"), nullptr);
	}
}

TEST_F(addons_visit_test, a_server_with_nothing_for_a_player_with_nothing_says_so)
{
	scripted_server empty([](const config&) -> scripted_server::reply {
		config doc;
		doc.add_child("campaigns");
		return {doc};
	});
	std::filesystem::remove_all(addons());
	gc->download_addons("127.0.0.1:" + std::to_string(empty.port()));
	EXPECT_EQ(box.boxes(), (strings{"There are no add-ons available for download from this server."}));
}

} // namespace

namespace {

std::size_t count(const std::string& text, const std::string& what)
{
	std::size_t n = 0;
	for(std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
		++n;
	}
	return n;
}

/** The removal of installed add-ons, on a folder each test lays out. */
class addons_removal_test : public addons_visit_test
{
protected:
	void SetUp() override
	{
		addons_visit_test::SetUp();
		std::filesystem::remove_all(addons());
		std::filesystem::create_directories(addons());
	}
	void put(const std::string& rel, const std::string& content = "#\n") const
	{
		box.write("userdata/data/campaigns/" + rel, content);
	}
	void remove(const std::vector<step>& steps)
	{
		answers->answer_with_steps(steps);
		access::remove_addons(*gc);
		EXPECT_TRUE(answers->done()) << "steps taken: " << answers->steps_taken();
	}
	bool there(const std::string& rel) const { return std::filesystem::exists(addons() + "/" + rel); }
};

TEST_F(addons_removal_test, the_prompt_visits_the_typed_server_or_does_nothing)
{
	preferences::set_campaign_server(address());
	answers->answer_with({SDLK_ESCAPE});
	gc->manage_addons();
	EXPECT_EQ(server.connections(), 0u);
	EXPECT_EQ(preferences::campaign_server(), address()) << "Cancel leaves the preference";

	// OK visits the text box's server; Escape then cancels its list.
	answers->answer_with({SDLK_RETURN, SDLK_ESCAPE});
	gc->manage_addons();
	EXPECT_TRUE(answers->done());
	EXPECT_EQ(server.connections(), 1u);
	EXPECT_EQ(preferences::campaign_server(), address()) << "the port is kept";
	answers->answer_with({SDLK_RETURN, SDLK_ESCAPE});
	gc->manage_addons();
	EXPECT_EQ(server.connections(), 2u) << "the next visit goes to the same port";
}

TEST_F(addons_removal_test, no_add_ons_says_so)
{
	put("notes.txt");
	access::remove_addons(*gc);
	EXPECT_EQ(box.boxes(), (strings{"You have no Add-ons installed."}));
}

TEST_F(addons_removal_test, listing_confirming_and_removing_b_c)
{
	put("a.cfg");
	put("a/_main.cfg");
	put("b_c/_main.cfg", "[b_c_marker]\n[/b_c_marker]\n");
	put("d/readme.txt");
	put("notes.txt");
	put("x.cfg.bak");
	// A new start: the data summary of the one before does not hold these files.
	data_tree_checksum_scope next_run;
	ASSERT_TRUE(gc->init_config());
	ASSERT_NE(access::game_config(*gc).child("b_c_marker"), nullptr);

	// Listed: "a", "x", "b_c". "No" shows the list again; then "b_c" and Yes.
	remove(
		{SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN});
	EXPECT_FALSE(there("b_c"));
	EXPECT_TRUE(there("a") && there("a.cfg") && there("d") && there("x.cfg.bak"));
	EXPECT_EQ(access::game_config(*gc).child("b_c_marker"), nullptr) << "the data was read again";

	// Cancel in the list removes nothing.
	const auto before = tree();
	remove({SDLK_ESCAPE});
	EXPECT_EQ(tree(), before);
}

TEST_F(addons_removal_test, return_or_enter_on_the_question_keeps_the_add_on)
{
	put("b_c/_main.cfg");
	const auto before = tree();
	for(const SDLKey key : {SDLK_RETURN, SDLK_KP_ENTER}) {
		// Choose, answer with the key: the list again, which Escape closes.
		remove({SDLK_RETURN, key, SDLK_ESCAPE});
		EXPECT_EQ(tree(), before) << key;
	}
	remove({SDLK_RETURN, click_yes(), SDLK_RETURN});
	EXPECT_FALSE(there("b_c"));
}

TEST_F(addons_removal_test, an_add_on_is_listed_under_its_own_name_and_removing_it_removes_only_its_files)
{
	struct removal_case
	{
		strings installed;
		std::vector<step> keys; ///< choose, confirm, close the "Add-on deleted" box
		std::string removed;
	};
	const removal_case cases[] = {
		{{"Foo Bar"}, {SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo Bar"},
		{{"Foo_Bar"}, {SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo_Bar"},
		// A folder made by hand with a blank at its end, beside the one without: each removes only itself.
		// "Foo_Bar .cfg" sorts first.
		{{"Foo_Bar", "Foo_Bar "}, {SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo_Bar "},
		{{"Foo_Bar", "Foo_Bar "}, {SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo_Bar"},
		// Both: listed once each, "Foo Bar" first.
		{{"Foo Bar", "Foo_Bar"}, {SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo Bar"},
		{{"Foo Bar", "Foo_Bar"}, {SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo_Bar"},
		// "Foo_Bar" with a Cyrillic o sorts after it and is shown in its codes: each removes only itself.
		{{"Foo_Bar", "F\xD0\xBEo_Bar"}, {SDLK_RETURN, click_yes(), SDLK_RETURN}, "Foo_Bar"},
		{{"Foo_Bar", "F\xD0\xBEo_Bar"}, {SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN}, "F\xD0\xBEo_Bar"},
		// The list's column and help separators in a name: each row still removes its own folder.
		{{"a=b", "a==b", "zz"}, {SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN}, "a=b"},
		{{"a|b", "zz"}, {SDLK_RETURN, click_yes(), SDLK_RETURN}, "a|b"},
	};
	for(const removal_case& c : cases) {
		std::filesystem::remove_all(addons());
		std::filesystem::create_directories(addons());
		for(const std::string& name : c.installed) {
			put(name + ".cfg", "[marker]\n[/marker]\n");
			put(name + "/units.cfg");
		}
		// Each name is one column of its row, shown whole, with no help text cut off it.
		for(const std::string& name : c.installed) {
			const std::string shown = addon_shown_name(name);
			const gui::menu list(access::video(*gc), {shown}, false, -1, -1, nullptr, nullptr, false);
			EXPECT_EQ(list.item_at_position(0).fields, strings{shown}) << name;
			EXPECT_EQ(list.item_at_position(0).help, strings{""}) << name;
		}
		remove(c.keys);
		for(const std::string& name : c.installed) {
			const bool gone = name == c.removed;
			EXPECT_EQ(there(name), !gone) << c.removed << ": " << name;
			EXPECT_EQ(there(name + ".cfg"), !gone) << c.removed << ": " << name;
		}
	}
}

TEST_F(addons_removal_test, removing_an_add_on_leaves_the_one_named_after_its_main_file)
{
	// "Foo" and "Foo.cfg" are two add-ons, each a folder; listed in that order.
	for(const bool first : {true, false}) {
		std::filesystem::remove_all(addons());
		std::filesystem::create_directories(addons());
		put("Foo/_main.cfg", "[foo]\n[/foo]\n");
		put("Foo.cfg/_main.cfg", "[foo_cfg]\n[/foo_cfg]\n");
		put("Foo.cfg/units.cfg");
		// Choose, confirm, close the "Add-on deleted" box.
		remove(first ? std::vector<step>{SDLK_RETURN, click_yes(), SDLK_RETURN}
					 : std::vector<step>{SDLK_DOWN, SDLK_RETURN, click_yes(), SDLK_RETURN});
		EXPECT_EQ(there("Foo"), !first);
		EXPECT_EQ(there("Foo.cfg/_main.cfg") && there("Foo.cfg/units.cfg"), first);
		EXPECT_EQ(there("Foo/_main.cfg"), !first);
	}
}

TEST_F(addons_removal_test, an_add_on_of_only_its_main_file_cannot_be_removed)
{
	put("solo.cfg");
	// Choose, confirm, close the "Error" dialog.
	remove({SDLK_RETURN, click_yes(), SDLK_RETURN});
	EXPECT_TRUE(there("solo.cfg"));
}

TEST_F(addons_removal_test, a_picture_the_game_does_not_decode_is_refused_on_every_start_and_its_add_on_removed)
{
	namespace hp = korvane::test::hostile_pictures;
	std::vector<hp::sample> samples = hp::foreign_formats();
	samples.push_back({"a JPEG with a fill byte before its frame header", hp::jpeg_with_fill_byte(16000, 16000)});
	samples.push_back({"a progressive JPEG of 100,000 scans", hp::jpeg_of_scans(100000)});
	// A start without the add-on, to measure the others against.
	const auto start = [&] {
		data_tree_checksum_scope next_run;
		image::flush_cache();
		EXPECT_TRUE(gc->init_config());
		// A name the game's pictures here lack: theirs are found before an add-on's in this fixture (in the
		// game, data/campaigns sorts before data/core).
		game_config::logo = "misc/add-on-logo.png";
		const gui::logo_fade_scope faded(true);
		gui::fade_logo(*access::disp(*gc), 10, 10);
	};
	const long normal_kib = korvane::test::resident_kib_trimmed() >= 0 ? korvane::test::peak_growth_kib(start) : 0;
	const std::string logo = box.path("userdata/data/campaigns/Bad_Logo/images/misc/add-on-logo.png");
	for(const hp::sample& p : samples) {
		SCOPED_TRACE(p.what);
		// As it comes from an add-on server: its pictures found before the game's own.
		put("Bad_Logo/_main.cfg", "[binary_path]\npath=data/campaigns/Bad_Logo\n[/binary_path]\n");
		put("Bad_Logo/images/misc/add-on-logo.png", p.bytes);
		put("Bad_Logo/images/campaign_icon.png", p.bytes);
		for(int n = 1; n <= 2; ++n) {
			const std::size_t log_start = box.log().size();
			start();
			const std::string log = box.log().substr(log_start);
			EXPECT_EQ(count(log, "error display: The picture '" + logo + "' "), 1u) << "start " << n << ": " << log;
			EXPECT_EQ(count(log, "error display: "), 2u) << "and the title's own line: " << log;
			EXPECT_TRUE(box.boxes().empty());
		}
		// The campaign's icon: refused with one line as well.
		{
			const std::size_t log_start = box.log().size();
			EXPECT_TRUE(image::get_image(image::locator("campaign_icon.png")).null());
			EXPECT_EQ(count(box.log().substr(log_start), "\n"), 1u) << box.log().substr(log_start);
		}
		if(korvane::test::resident_kib_trimmed() >= 0) {
			const long kib = korvane::test::peak_growth_kib(start);
			EXPECT_LT(kib, normal_kib + 16 * 1024) << "KiB; a start without the add-on " << normal_kib;
		}
		// Choose, confirm, close the "Add-on deleted" box.
		remove({SDLK_RETURN, click_yes(), SDLK_RETURN});
		EXPECT_FALSE(there("Bad_Logo"));
		image::flush_cache();
	}
}

TEST_F(addons_removal_test, every_add_on_the_start_reports_failed_is_offered_for_removal_and_the_box_counts_the_rest)
{
	// Each way an add-on's reading fails.
	const char* const mains[] = {"[unclosed]\n", "#define OPEN\n", "[a]\n[/b]\n", "key=\"open\n",
		"{../../escape.cfg}\n", "[/a]\n"};
	strings broken;
	for(int i = 0; i < 12; ++i) {
		broken.push_back("broken_" + std::to_string(10 + i));
		put(broken.back() + "/_main.cfg", mains[i % std::size(mains)]);
	}
	// A main file that leads nowhere, and a link to a broken add-on that sorts before it.
	put("linkless/units.cfg");
	ASSERT_EQ(::symlink("missing.cfg", (addons() + "/linkless.cfg").c_str()), 0);
	ASSERT_EQ(::symlink("broken_10", (addons() + "/A_link").c_str()), 0);
	broken.push_back("linkless");

	data_tree_checksum_scope next_run;
	const std::size_t log_start = box.log().size();
	box.boxes().clear();
	gc->init_config();
	const std::string log = box.log().substr(log_start);
	ASSERT_EQ(box.boxes().size(), 1u);
	const std::string& message = box.boxes()[0];
	// The first ten, the real folders under their own names, and how many more.
	std::string head = "The following add-ons had errors and could not be loaded:";
	for(std::size_t i = 0; i < 10; ++i) {
		head += "\n" + addons() + "/" + broken[i];
	}
	head += "\n... and 3 more add-ons, named in the log.\nERROR DETAILS:\n";
	EXPECT_EQ(message.substr(0, head.size()), head) << message;
	EXPECT_LE(count(message, "\n"), 40u) << message;
	// One line for each in the log.
	for(const std::string& b : broken) {
		EXPECT_EQ(count(log, "error reading usermade add-on '" + addons() + "/" + b + "': "), 1u) << b << ": " << log;
	}
	EXPECT_EQ(count(log, "A_link"), 1u) << "as another name of one read already: " << log;
	EXPECT_EQ(count("\n" + log, "\nerror "), broken.size() + 1) << log;

	strings offered = get_removable_addons();
	for(const std::string& b : broken) {
		EXPECT_NE(std::find(offered.begin(), offered.end(), b), offered.end()) << b;
	}
	EXPECT_EQ(std::find(offered.begin(), offered.end(), "A_link"), offered.end());
	// The one that leads nowhere is the last listed: choose it, confirm, close the "Add-on deleted" box.
	ASSERT_EQ(offered.back(), "linkless");
	std::vector<step> keys(offered.size() - 1, SDLK_DOWN);
	for(const step& k : std::vector<step>{SDLK_RETURN, click_yes(), SDLK_RETURN}) {
		keys.push_back(k);
	}
	remove(keys);
	EXPECT_FALSE(there("linkless"));
	EXPECT_FALSE(std::filesystem::is_symlink(addons() + "/linkless.cfg"));
	EXPECT_TRUE(there("broken_10") && there("broken_21"));
}

TEST_F(addons_removal_test, a_link_inside_an_add_on_goes_but_its_target_stays)
{
	korvane::test::temp_dir outside;
	const std::string secret = outside.write("keep/secret.txt", "private");
	put("linked/_main.cfg");
	ASSERT_EQ(::symlink((outside.path() + "/keep").c_str(), (addons() + "/linked/keep").c_str()), 0);
	ASSERT_EQ(::symlink(secret.c_str(), (addons() + "/linked/secret.txt").c_str()), 0);
	remove({SDLK_RETURN, click_yes(), SDLK_RETURN});
	EXPECT_FALSE(there("linked"));
	EXPECT_EQ(korvane::test::slurp(secret), "private");
}

} // namespace
