/*
 * Plays scripted campaign scenarios against upload_log in a sandboxed user directory, then checks
 * the summary files left there, the upload passes asked for and the text of the consent dialog.
 * Scope objects swap in process-wide state (preferences, clocks, debug flag, site texts, thread
 * hooks, dialog) and give it back on destruction, so declaration order matters. A test usually
 * builds its scenario, opens a log in an inner block, calls start and then a result, and looks at
 * the folder once the block has destroyed the log. The later tests replace the recorded hooks with
 * the real upload thread talking to a local server.
 */
#include "sides/upload_log.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "network/upload_thread.hpp"
#include "network_adapter/upload_thread_scope.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "support/http_stand_in.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/unit_data.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvane::test::core_unit_data;
using korvane::test::http_stand_in;
using korvane::test::prefs_sandbox;
using korvane::test::scripted_random;
using korvane::test::slurp;

// A fixed wall clock and 65.4 s since start.
struct fixed_clock
{
	lg::clock_scope clocks{
		lg::clock{[] { return std::uint32_t(65400); }, nullptr, [] { return std::time_t(1700000000); }}};
};

// Sets the global debug flag for one block. The old value is copied in the initialiser list,
// before the body overwrites it, so nested scopes unwind correctly.
struct debug_scope
{
	explicit debug_scope(bool on) : saved(game_config::debug) { game_config::debug = on; }
	~debug_scope() { game_config::debug = saved; }
	bool saved;
};

/** The statistics site: its server, its domain name and its results page. */
struct upload_texts_scope
{
	// The three old texts are saved by the initialisers before the body assigns the new ones;
	// assigning first would lose what the destructor has to put back.
	upload_texts_scope(const std::string& host, const std::string& domain, const std::string& url)
		: saved_host(game_config::upload_host)
		, saved_domain(game_config::upload_domain)
		, saved_url(game_config::upload_results_url)
	{
		game_config::upload_host = host;
		game_config::upload_domain = domain;
		game_config::upload_results_url = url;
	}
	~upload_texts_scope()
	{
		game_config::upload_host = saved_host;
		game_config::upload_domain = saved_domain;
		game_config::upload_results_url = saved_url;
	}
	std::string saved_host, saved_domain, saved_url;
};

unit make_unit(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return unit(&core_unit_data().data, cfg);
}

// One scenario of a campaign: the human side 1, its units on the map and its recall list.
struct scenario
{
	scripted_random rng;
	game_state state;
	team side{config(), 120};
	unit_map units;

	scenario()
	{
		state.campaign_define = "CAMPAIGN_VELL";
		state.difficulty = "NORMAL";
		state.scenario = "01_the_ford";
		state.version = "1.4.1";
	}
	void place(int x, int y, const std::string& kvl)
	{
		// The coordinates go to map_location as given, without the minus one that a 1-based
		// position would need.
		units.insert(std::make_unique<unit_pair>(map_location(x, y), make_unit(kvl)));
	}
	void recall(const std::string& kvl) { state.players["player"].available_units.push_back(make_unit(kvl)); }
	// The side number is fixed at 1, matching the units the tests count as the player's. An empty
	// start_turn stands for a scenario played from its beginning; the quit tests pass "4" for one
	// resumed at turn 4.
	void start(upload_log& log, const std::string& start_turn = "", int turn_limit = 24)
	{
		log.start(state, side, 1, units, start_turn, turn_limit);
	}
};

std::string upload_dir()
{
	return get_upload_dir();
}

std::vector<std::string> summaries()
{
	std::vector<std::string> names;
	// Lists whatever lies in the folder, stray files included, so counts in the trimming test
	// include its readme. Callers compare against sorted names and use front() and back() as
	// lowest and highest.
	get_files_in_dir(upload_dir(), &names, nullptr, bare_names);
	return names;
}

// A summary file read back. Its tags are written for the statistics server,
// which takes "special-unit" and type ids with blanks; our reader takes words
// only, so those characters become '_' in tag lines first.
config summary(const std::string& name)
{
	std::istringstream in(slurp(upload_dir() + "/" + name));
	std::string text, line;
	while(std::getline(in, line)) {
		// Skips the indentation to see whether the line opens or closes a tag. A blank or
		// tabs-only line gives npos and is copied unchanged; attribute lines keep their blanks and
		// hyphens, since values must not be altered.
		const std::size_t at = line.find_first_not_of('\t');
		if(at != std::string::npos && line[at] == '[') {
			// For example, "[special-unit]" becomes "[special_unit]" and "[Vell Drover]" becomes
			// "[Vell_Drover]", which is why the tests look children up under names with
			// underscores.
			for(std::size_t i = at; i < line.size(); ++i) {
				if(line[i] == '-' || line[i] == ' ') {
					line[i] = '_';
				}
			}
		}
		text += line + "\n";
	}
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

// Records what the log asks of the upload thread.
struct recording_thread
{
	// The answer the hook gives when the log asks whether a pass is under way; a test sets it by
	// hand to imitate a busy thread.
	bool running = false;
	std::vector<std::string> starts;
	std::vector<bool> consents;
	int stops = 0;
	// Declared last so that the fields the hooks write to exist before the hooks are installed and
	// outlive their removal. The lambdas hold this object's address, so it has to stay where it
	// was built.
	upload_thread_hooks_scope scope{
		upload_thread_hooks{[this] { return running; }, [this](const std::string& f) { starts.push_back(f); },
			[this] { ++stops; }, [this](bool agreed) { consents.push_back(agreed); }}};
};

TEST(upload_log, golden_summary_of_a_won_scenario)
{
	prefs_sandbox box;
	fixed_clock clock;
	// Sets the id beforehand so that no freshly made one can enter a run whose output is compared
	// with a fixed file.
	preferences::set("upload_id", "31337");
	scenario s;
	s.place(3, 4, "type=Vell Spearhand\nside=1\ncanrecruit=yes\ndescription=Arlen\nexperience=7\n");
	s.place(2, 2, "type=Vell Drover\nside=1\ndescription=d1\n");
	s.place(5, 1, "type=Vell Drover\nside=1\ndescription=d2\n");
	s.place(6, 6, "type=Ysk Husk\nside=2\ncanrecruit=yes\ndescription=Enemy\n");
	s.recall("type=Vell Pikewarden\nside=1\ndescription=Old Tova\n");
	{
		// The block ends the log's life before the file is read back. In an empty folder numbering
		// begins at 1, padded to eight digits.
		upload_log log(true);
		EXPECT_EQ(log.path(), upload_dir() + "/00000001");
		s.start(log);
		log.victory(9, 231);
	}
	// Compares the whole text, so tag order, indentation and number formatting count as well as
	// the values.
	EXPECT_EQ(slurp(upload_dir() + "/00000001"), slurp(KORVANE_FIXTURES_DIR "/upload/summary.cfg"));
}

TEST(upload_log, results_and_what_is_written)
{
	struct row
	{
		const char* name;
		bool enabled;
		bool debug;
		std::function<void(scenario&, upload_log&)> play;
		std::vector<std::vector<std::string>> results; // per [game]: its result tags; empty: no file
	};
	const std::vector<row> rows = {
		{"quit at turn 1 leaves no result", true, false,
			[](scenario& s, upload_log& l) {
				// Quitting on the turn the scenario began, 1 here or the load turn 4 in the next
				// row, drops the record. With no other finished record, no file appears at all.
				s.start(l);
				l.quit(1);
			},
			{}},
		{"quit at the load turn leaves no result", true, false,
			[](scenario& s, upload_log& l) {
				s.start(l, "4");
				l.quit(4);
			},
			{}},
		{"a later quit is recorded", true, false,
			[](scenario& s, upload_log& l) {
				s.start(l, "4");
				l.quit(5);
			},
			{{"quit"}}},
		{"an unfinished record is dropped", true, false,
			[](scenario& s, upload_log& l) {
				// The second start opens another record that gets no result, so the file ends up
				// with one [game], the defeat from turn 3.
				s.start(l);
				l.defeat(3);
				s.start(l);
			},
			{{"defeat"}}},
		{"three scenarios in one file", true, false,
			[](scenario& s, upload_log& l) {
				s.start(l);
				l.victory(5, 10);
				s.start(l);
				l.victory(7, 20);
				s.start(l);
				l.defeat(2);
			},
			{{"victory"}, {"victory"}, {"defeat"}}},
		{"a quit from the linger mode follows the victory", true, false,
			[](scenario& s, upload_log& l) {
				// A victory leaves its record open to a later quit: both tags land in the same
				// [game], in the order they were reported. A new start is what begins the next
				// [game].
				s.start(l);
				l.victory(5, 10);
				l.quit(6);
			},
			{{"victory", "quit"}}},
		{"results with no record open do nothing", true, false,
			[](scenario&, upload_log& l) {
				l.victory(5, 10);
				l.defeat(5);
				l.quit(5);
			},
			{}},
		{"debug mode writes nothing", true, true,
			[](scenario& s, upload_log& l) {
				s.start(l);
				l.victory(5, 10);
			},
			{}},
		{"a multiplayer log writes nothing", false, false,
			[](scenario& s, upload_log& l) {
				s.start(l);
				l.victory(5, 10);
			},
			{}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		// A fresh sandbox for each row empties the folder and restarts the numbering, so every row
		// that writes finds its file under 00000001.
		prefs_sandbox box;
		debug_scope debug(r.debug);
		scenario s;
		{
			upload_log log(r.enabled);
			r.play(s, log);
		}
		if(r.results.empty()) {
			EXPECT_TRUE(summaries().empty());
			continue;
		}
		// A failed ASSERT returns from the whole test, so the rows after it would not run; the
		// EXPECT on the tags lets the loop go on.
		ASSERT_EQ(summaries(), std::vector<std::string>{"00000001"});
		const config cfg = summary("00000001");
		const config::child_list& games = cfg.get_children("game");
		ASSERT_EQ(games.size(), r.results.size());
		for(std::size_t i = 0; i < games.size(); ++i) {
			std::vector<std::string> tags;
			for(const auto& [tag, child] : games[i]->all_children()) {
				// The unit table is left out so that a row lists results alone. These scenarios
				// place no units, so a leader's tag would show up here as an unexpected entry.
				if(tag != "units_by_level") {
					tags.push_back(tag);
				}
			}
			EXPECT_EQ(tags, r.results[i]) << "game " << i;
		}
	}
}

TEST(upload_log, leaders_and_units_by_level)
{
	prefs_sandbox box;
	scenario s;
	// No leader; levels 0 and 2 only, one of them on the recall list.
	s.place(1, 1, "type=Vell Drover\nside=1\ndescription=a\n");
	s.place(1, 2, "type=Vell Drover\nside=1\ndescription=b\n");
	s.place(1, 3, "type=Ysk Husk\nside=1\ndescription=c\n");
	s.recall("type=Vell Pikewarden\nside=1\ndescription=d\n");
	{
		upload_log log(true);
		s.start(log);
		log.victory(3, 0);
	}
	const config file = summary("00000001");
	const config& game = *file.child("game");
	// None of the units has canrecruit set, so no leader is reported.
	EXPECT_EQ(game.child("special_unit"), nullptr);
	const config& levels = *game.child("units_by_level");
	std::vector<std::string> tags;
	for(const auto& [tag, child] : levels.all_children()) {
		tags.push_back(tag);
	}
	// Level 1 has no units and gets no empty entry between 0 and 2. The "2" comes from the recall
	// list alone, which shows that those units are counted with the ones on the map.
	EXPECT_EQ(tags, (std::vector<std::string>{"0", "2"}));
	EXPECT_EQ((*levels.child("0")->child("Vell_Drover"))["count"], "2");
	EXPECT_EQ((*levels.child("0")->child("Ysk_Husk"))["count"], "1");
	EXPECT_EQ((*levels.child("2")->child("Vell_Pikewarden"))["count"], "1");
}

// Guards the way levels are gathered: work or output for each number up to the highest level would
// be hopeless at 2000000000. The unit of level -3 is left out of the table without disturbing the
// other.
TEST(upload_log, a_huge_level_costs_one_entry_and_negative_levels_none)
{
	prefs_sandbox box;
	scenario s;
	// Saved units keep their own level.
	s.place(1, 1, "type=Vell Drover\nid=Vell Drover\nside=1\nlevel=2000000000\ndescription=a\n");
	s.place(1, 2, "type=Vell Drover\nid=Vell Drover\nside=1\nlevel=-3\ndescription=b\n");
	{
		upload_log log(true);
		s.start(log);
		log.victory(3, 0);
	}
	const config file = summary("00000001");
	const config& levels = *file.child("game")->child("units_by_level");
	std::vector<std::string> tags;
	for(const auto& [tag, child] : levels.all_children()) {
		tags.push_back(tag);
	}
	EXPECT_EQ(tags, (std::vector<std::string>{"2000000000"}));
}

TEST(upload_log, logs_start_passes_only_with_consent_and_when_none_runs)
{
	prefs_sandbox box;
	recording_thread thread;
	scenario s;
	{
		upload_log log(true);
		s.start(log);
		log.victory(2, 0);
	}
	// Consent is off in a new sandbox: the summary is written, yet no pass is asked for.
	EXPECT_TRUE(thread.starts.empty());
	EXPECT_EQ(summaries().size(), 1u);

	preferences::set_upload_log(true);
	{
		// Even a disabled log takes the next number and asks for a pass when it is made. The name
		// handed over is its own path, the point where the pass stops, so the earlier 00000001 can
		// go while this game's file is left alone.
		upload_log log(false);
		EXPECT_EQ(log.path(), upload_dir() + "/00000002");
		ASSERT_EQ(thread.starts, std::vector<std::string>{log.path()});
		// Set while the log still lives, so that its destructor finds a pass running and asks for
		// no other.
		thread.running = true;
	}
	EXPECT_EQ(thread.starts.size(), 1u) << "a pass runs: no second one";
	thread.running = false;
	{
		// The disabled log wrote nothing, so number 2 is still free and this log takes it. On
		// destruction it asks for a pass up to 00000003, one past its own file, which brings that
		// file into the pass.
		upload_log log(true);
		s.start(log);
		log.victory(2, 0);
		EXPECT_EQ(thread.starts.back(), upload_dir() + "/00000002");
	}
	// The file just written goes too: the pass stops after it.
	EXPECT_EQ(thread.starts.back(), upload_dir() + "/00000003");
	{
		// Counted over the manager's whole life, construction and destruction together, the thread
		// is told to stop exactly once.
		upload_log::manager m;
	}
	EXPECT_EQ(thread.stops, 1);
}

TEST(upload_log, folder_is_trimmed_to_the_newest_hundred)
{
	prefs_sandbox box;
	for(int i = 1; i <= 103; ++i) {
		char name[16];
		// Zero padding makes alphabetical order agree with numeric order, which the front() and
		// back() checks below depend on.
		std::snprintf(name, sizeof(name), "%08d", i);
		box.dir().write("userdata/upload/" + std::string(name), "x");
	}
	box.dir().write("userdata/upload/readme", "not a summary");
	upload_log log(true);
	EXPECT_EQ(log.path(), upload_dir() + "/00000104");
	const std::vector<std::string> left = summaries();
	// Of 1 to 103 the oldest three go, leaving 4 to 103, and the readme is neither counted towards
	// the hundred nor removed: 100 + 1 = 101. The new log's own 00000104 has no file yet.
	ASSERT_EQ(left.size(), 101u);
	EXPECT_EQ(left.front(), "00000004");
	EXPECT_EQ(left.back(), "readme");
}

TEST(upload_log, no_number_left_writes_nothing)
{
	prefs_sandbox box;
	// A stray eight-character name is no summary; the highest number leaves none after it.
	box.dir().write("userdata/upload/abcdefgh", "x");
	// This is the largest 32-bit signed value, so adding one would overflow. The log answers with
	// an empty path, and the start and victory calls that follow must then leave the folder as it
	// was.
	box.dir().write("userdata/upload/2147483647", "x");
	scenario s;
	{
		upload_log log(true);
		EXPECT_EQ(log.path(), "");
		s.start(log);
		log.victory(2, 0);
	}
	EXPECT_EQ(summaries(), (std::vector<std::string>{"2147483647", "abcdefgh"}));
}

TEST(upload_log, consent_dialog_text_and_answer)
{
	prefs_sandbox box;
	fixed_clock clock;
	upload_texts_scope texts("upload.example.org", "stats.example.org", "http://stats.example.org/results?id=");
	recording_thread thread;
	std::vector<permission_dialog_request> asked;
	std::vector<bool> answers = {true, false};
	permission_dialog_scope dialog([&](const permission_dialog_request& req) {
		asked.push_back(req);
		// Answers are used up from the front, one for each dialog, so the list must hold as many
		// as the test opens.
		const bool a = answers.front();
		answers.erase(answers.begin());
		return a;
	});

	EXPECT_TRUE(preferences::get("upload_id").empty());
	upload_log::show_permission_dialog();
	const std::string id = preferences::get("upload_id");
	EXPECT_FALSE(id.empty()) << "the dialog makes the id";
	EXPECT_EQ(preferences::get("upload_log"), "yes");
	upload_log::show_permission_dialog();
	EXPECT_EQ(preferences::get("upload_log"), "no");
	EXPECT_EQ(preferences::get("upload_id"), id) << "made once";
	// Both answers reach the upload thread as well as the preferences, so a withdrawal is reported
	// just as an agreement is.
	EXPECT_EQ(thread.consents, (std::vector<bool>{true, false}));

	ASSERT_EQ(asked.size(), 2u);
	// The box starts from the stored consent: off in the new sandbox, on the second time because
	// the first answer was yes.
	EXPECT_FALSE(asked[0].initially_checked);
	EXPECT_TRUE(asked[1].initially_checked);
	EXPECT_EQ(asked[0].title, "Help us make Korvane better for you!");
	EXPECT_EQ(asked[0].option_label, "Enable summary uploads");
	// The folder and the id differ from run to run, so they are spliced into the otherwise fixed
	// text.
	const std::string golden = "Korvane relies on volunteers like yourself for feedback, especially beginners and new "
							   "players. Korvane keeps summaries of your games: you can help us improve game play by "
							   "giving permission to send these summaries (anonymously) to stats.example.org.\n"
							   " \n"
							   "`Summaries are stored here: \n"
							   "`~"
							   + upload_dir()
							   + "\n"
								 " \n"
								 "`You can view the results at:\n"
								 "`~http://stats.example.org/results?id="
							   + id
							   + "\n"
								 " \n";
	EXPECT_EQ(asked[0].message, golden);
}

TEST(upload_log, without_a_statistics_server_the_consent_text_says_nothing_is_sent)
{
	prefs_sandbox box;
	upload_texts_scope texts("", "", "");
	std::vector<permission_dialog_request> asked;
	permission_dialog_scope dialog([&](const permission_dialog_request& req) {
		asked.push_back(req);
		return false;
	});
	upload_log::show_permission_dialog();
	ASSERT_EQ(asked.size(), 1u);
	EXPECT_EQ(asked[0].message, "Korvane keeps summaries of your games. No statistics server is set up for this "
								"game, so nothing is sent: the summaries stay on this computer.\n"
								" \n"
								"`Summaries are stored here: \n"
								"`~" + upload_dir()
									+ "\n \n");
	// No address and no number standing in for one.
	EXPECT_EQ(asked[0].message.find(preferences::get("upload_id")), std::string::npos);
	// With an empty domain, the sentence used when a server exists would end in " to .", so its
	// absence shows that the other wording was chosen.
	EXPECT_EQ(asked[0].message.find(" to ."), std::string::npos);
}

TEST(upload_log, without_a_dialog_the_consent_stays)
{
	prefs_sandbox box;
	// No dialog is installed here, so there is nobody to answer. The call must not count that as a
	// yes or a no: the consent is tried from both starting values.
	upload_log::show_permission_dialog();
	EXPECT_EQ(preferences::get("upload_log"), "no");
	preferences::set_upload_log(true);
	upload_log::show_permission_dialog();
	EXPECT_EQ(preferences::get("upload_log"), "yes");
}

// The upload thread as the game installs it, against a stand-in server.
struct real_thread
{
	upload_thread_state state;
	upload_settings settings;
	// Reads the settings when called, not when installed, so the constructor body can still fill
	// them in afterwards. Being the last member, the scope is destroyed first, while the state and
	// settings it uses still exist.
	network_adapter::upload_thread_scope scope{state, [this] { return settings; }};

	explicit real_thread(const http_stand_in& peer)
	{
		settings.host = "127.0.0.1";
		settings.port = peer.port();
		settings.folder = get_upload_dir();
		settings.timeout_ms = 2000;
	}
	// Polls every millisecond until the pass ends and gives up with false after ten seconds, so a
	// stuck thread fails the test instead of hanging it. The limit is well above the 2000 set as
	// the connection timeout.
	bool idle()
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while(upload_thread_running(state)) {
			if(std::chrono::steady_clock::now() > end) {
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}
};

void play_launches(scenario& s, int launches)
{
	for(int i = 0; i < launches; ++i) {
		// Made and destroyed on each turn of the loop, as one launch of the game would do, so each
		// launch trims the folder, takes the next number and leaves its own file.
		upload_log log(true);
		s.start(log);
		log.victory(4, 50);
	}
}

TEST(upload_log, a_whole_run_without_consent_sends_nothing)
{
	prefs_sandbox box;
	http_stand_in peer;
	for(int i = 1; i <= 100; ++i) {
		char name[16];
		std::snprintf(name, sizeof(name), "%08d", i);
		box.dir().write("userdata/upload/" + std::string(name), "x");
	}
	scenario s;
	{
		real_thread thread(peer);
		play_launches(s, 3);
		// Declared after the thread and so destroyed before it, which lets the manager's stop
		// request reach hooks that are still installed.
		upload_log::manager m;
		EXPECT_TRUE(thread.idle());
	}
	EXPECT_EQ(peer.connections(), 0u);
	// The third launch trims 2 to 102 down to 3 to 102 and then writes 103, which leaves 101
	// files.
	EXPECT_EQ(summaries().size(), 101u) << "trimmed to 100 as each log is made, then written";
	EXPECT_EQ(summaries().back(), "00000103");

	// Agreed, then withdrawn in the dialog: nothing goes out either.
	preferences::set_upload_log(true);
	// Stands for a player who unticks the box: the answer false overwrites the consent set just
	// above, and the two launches below must not connect.
	permission_dialog_scope dialog([](const permission_dialog_request&) { return false; });
	upload_log::show_permission_dialog();
	{
		real_thread thread(peer);
		play_launches(s, 2);
		EXPECT_TRUE(thread.idle());
	}
	EXPECT_EQ(peer.connections(), 0u);
}

TEST(upload_log, a_run_with_consent_sends_earlier_summaries_and_its_own)
{
	prefs_sandbox box;
	http_stand_in peer;
	box.dir().write("userdata/upload/00000001", "earlier");
	preferences::set_upload_log(true);
	scenario s;
	// Built before the log and outliving it, because the log's destructor asks for the second pass
	// and the test then waits for that pass to finish.
	real_thread thread(peer);
	{
		upload_log log(true);
		// The earlier file goes while this game is played.
		EXPECT_TRUE(thread.idle());
		// One connection so far: the pass begun by the log's constructor sent the earlier file,
		// and this game has no summary yet.
		EXPECT_EQ(peer.connections(), 1u);
		s.start(log);
		log.victory(4, 50);
	}
	EXPECT_TRUE(thread.idle());
	ASSERT_EQ(peer.requests().size(), 2u);
	EXPECT_NE(peer.requests()[1].find("[game]"), std::string::npos);
	// Files that were sent are removed from the folder, both the earlier one and this game's own.
	EXPECT_TRUE(summaries().empty());
}

} // namespace
