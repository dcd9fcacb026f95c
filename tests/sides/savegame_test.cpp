/*
 * Exercises saving, listing, loading and deleting games inside a sandboxed user data tree, where
 * the index file lies beside the saves folder. The label of a game becomes its file name, the game
 * is written as plain text or gzip by preference, and a summary of it goes into the index. Many
 * tests make one of these stages fail, by a bad name, a full disk or a read-only folder, and
 * compare the earlier save, the folder and the index with how they stood before. The reading side
 * is given missing, damaged, oversized and very dense files and has to refuse them with a message.
 */
#include "sides/savegame.hpp"

#include "base/filesystem.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/statistics.hpp"
#include "support/file_failures.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/save_fixture.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

using korvane::test::cerr_capture;
using korvane::test::parse_kvl;
using korvane::test::slurp;

namespace {

const game_data* registry()
{
	return &korvane::test::save_unit_data().data;
}

/** Every entry of a directory, hidden ones included. */
std::set<std::string> entries(const std::string& dir)
{
	// A folder that cannot be opened gives an empty set, the same as an empty one. Hidden names
	// count, so that a temporary file left behind by a failed save shows up.
	std::set<std::string> res;
	if(DIR* d = ::opendir(dir.c_str())) {
		while(const dirent* e = ::readdir(d)) {
			const std::string name = e->d_name;
			if(name != "." && name != "..") {
				res.insert(name);
			}
		}
		::closedir(d);
	}
	return res;
}

std::vector<std::string> listed_names()
{
	std::vector<std::string> res;
	for(const save_info& i : get_saves_list()) {
		res.push_back(i.name);
	}
	return res;
}

/** A user data tree with an empty index and the preferences a test sets. */
class savegame_test : public ::testing::Test
{
protected:
	// The statistics live outside the fixture, so they are cleared on both sides of a test to keep
	// records from passing between tests.
	void SetUp() override { statistics_clear(); }
	void TearDown() override
	{
		statistics_clear();
		preferences::clear("compress_saves");
	}

	std::string saves() const { return box.dir().path() + "/userdata/saves"; }
	std::string index_file() const { return box.dir().path() + "/userdata/save_index"; }
	static void compress(bool on) { preferences::set("compress_saves", on ? "yes" : "no"); }

	// The label decides the file name, so two states made with one label write to the same file.
	game_state named(const std::string& label) const
	{
		game_state s;
		s.label = label;
		s.scenario = "so_01_ford_watch";
		s.seed_random(5, 0);
		return s;
	}

	// Members are built in this order and torn down in reverse, so the sandbox is there before the
	// index scope and outlasts it.
	korvane::test::prefs_sandbox box;
	save_index_scope index;
	korvane::test::version_scope version{"1.0.0-test"};
	cerr_capture err;
};

// Spaces and underscores are exchanged one for one, so two spaces become two underscores and come
// back as two. An underscore in the original name would come back as a space. The .gz ending and
// letters outside ASCII pass through unchanged.
TEST(save_names, file_and_display_forms)
{
	const struct
	{
		const char* name;
		const char* file;
	} cases[] = {
		{"My Game", "My_Game"},
		{"My Game.gz", "My_Game.gz"},
		{"Ässä  Säve", "Ässä__Säve"},
		{"plain", "plain"},
	};
	for(const auto& c : cases) {
		std::string f = c.name;
		save_name_to_file(f);
		EXPECT_EQ(f, c.file);
		save_name_to_display(f);
		EXPECT_EQ(f, c.name);
	}
	std::string text = "Ünïcödé";
	convert_code_page(text, true);
	EXPECT_EQ(text, "Ünïcödé");
}

// Refused are the empty name, a leading dot, both kinds of slash and control characters, NUL and
// DEL among them. Dots further in do no harm, so a..b is a name while .. is not.
TEST(save_names, names_that_could_leave_the_folder_are_refused)
{
	const struct
	{
		// A std::string built with its length, since a C string would end at the NUL and hide the
		// rest of the name.
		std::string name;
		bool valid;
	} cases[] = {
		{"My Game", true},
		{"a..b", true},
		{"Ünï", true},
		{"end.", true},
		{".hidden", false},
		{"", false},
		{".", false},
		{"..", false},
		{"../escape", false},
		{"a/b", false},
		{"/etc/passwd", false},
		{"a\\b", false},
		{std::string("a\0b", 3), false},
		{"tab\there", false},
		{"line\n", false},
		{"del\x7f", false},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(is_valid_save_name(c.name), c.valid) << c.name;
	}
}

TEST_F(savegame_test, a_compressed_save_is_named_listed_read_and_found)
{
	compress(true);
	game_state s = named("My Game");
	korvane::test::fill_rich_game_state(s);
	// Set again after the fill, because the label names the file and the index entry checked
	// below.
	s.label = "My Game";
	save_game(s);

	EXPECT_EQ(entries(saves()), (std::set<std::string>{"My_Game.gz"}));
	EXPECT_EQ(listed_names(), (std::vector<std::string>{"My Game.gz"}));
	// The index knows the save by its label, without the .gz that the listed name carries.
	const config& entry = save_index_summary("My Game");
	EXPECT_EQ(entry["label"], "My Game");
	EXPECT_EQ(entry["mod_time"], std::to_string(file_modification_time(saves() + "/My_Game.gz")));
	EXPECT_EQ(read_save_index().get_children("save").size(), 1u);

	// The listed name and the file form both read, as gzip.
	for(const char* name : {"My Game.gz", "My_Game.gz"}) {
		config cfg;
		read_save_file(name, cfg);
		EXPECT_EQ(cfg["label"], "My Game") << name;
	}
	EXPECT_TRUE(save_game_exists("My Game"));
	compress(false);
	// Existence is checked under the current preference: with compression off the name stands for
	// My_Game, and only My_Game.gz is there.
	EXPECT_FALSE(save_game_exists("My Game"));
	compress(true);

	game_state loaded;
	// Cleared first, so that the one record found below can only come from the file.
	statistics_clear();
	load_game(registry(), "My Game.gz", loaded);
	EXPECT_EQ(loaded.label, "My Game");
	EXPECT_EQ(loaded.players.at("Maren").available_units.size(), 2u);
	EXPECT_EQ(statistics_records().size(), 1u);
	EXPECT_EQ(loaded.snapshot.get_children("era").size(), 1u); // copied from the starting position
	EXPECT_EQ(loaded.version, "1.0.0-test");

	delete_game("My Game.gz");
	EXPECT_TRUE(entries(saves()).empty());
	EXPECT_EQ(read_save_index().get_children("save").size(), 1u); // the entry stays
}

TEST_F(savegame_test, an_uncompressed_save)
{
	compress(false);
	save_game(named("My Game"));
	EXPECT_EQ(entries(saves()), (std::set<std::string>{"My_Game"}));
	EXPECT_TRUE(save_game_exists("My Game"));
	config cfg;
	read_save_file("My Game", cfg);
	EXPECT_EQ(cfg["scenario"], "so_01_ford_watch");
	// 15 characters are exactly label="My Game", which shows that the file starts as readable text
	// and not with a gzip header.
	EXPECT_EQ(slurp(saves() + "/My_Game").substr(0, 15), "label=\"My Game\"");
}

TEST_F(savegame_test, unreadable_saves_fail_to_load)
{
	const struct
	{
		const char* file;
		std::string content;
		// An empty message asks only that something is reported, whatever its wording.
		const char* message;
	} cases[] = {
		{nullptr, "", "Nothing' cannot be opened"}, // no such file
		{"Empty", "", "Could not parse file data into config\n"},
		{"Bad.gz", "label=\"not gzip\"\n", ""},
		{"Cut.gz", korvane::test::gzip_of("label=\"cut\"\n[a]\n[/a]\n").substr(0, 20), ""},
		{"Broken", "[a]\n", ""},
	};
	for(const auto& c : cases) {
		const std::string name = c.file != nullptr ? c.file : "Nothing";
		if(c.file != nullptr) {
			box.dir().write("userdata/saves/" + name, c.content);
		}
		cerr_capture local;
		config cfg;
		// The three ways to read a save must fail alike: the raw file, the whole game and the
		// summary.
		EXPECT_THROW(read_save_file(name, cfg), game::load_game_failed) << name;
		game_state s;
		EXPECT_THROW(load_game(registry(), name, s), game::load_game_failed) << name;
		config summary;
		EXPECT_THROW(load_game_summary(name, summary), game::load_game_failed) << name;
		if(*c.message != '\0') {
			EXPECT_NE(local.str().find(c.message), std::string::npos) << name << ": " << local.str();
		} else {
			EXPECT_FALSE(local.str().empty()) << name;
		}
	}
}

TEST_F(savegame_test, a_save_cut_short_by_the_bound_is_refused_with_its_name)
{
	for(const bool gz : {false, true}) {
		compress(gz);
		game_state s = named("Long Game");
		korvane::test::fill_rich_game_state(s);
		save_game(s);
		const std::string name = gz ? "Long_Game.gz" : "Long_Game";
		const std::string file = saves() + "/" + name;
		const std::string whole = slurp(file);
		const std::string endless = gz ? "Endless.gz" : "Endless";
		// A file of the system that says it is small and never ends is cut while it is read.
		if(std::filesystem::exists("/proc/self/pagemap")) {
			std::filesystem::create_symlink("/proc/self/pagemap", saves() + "/" + endless);
		}
		// Set after the save, since the bound is half the size that the finished file turned out
		// to have.
		const data_file_bound_scope bound(static_cast<long long>(whole.size()) / 2);
		for(const std::string& n : {name, endless}) {
			// The endless file exists only where the system has the link's target, so elsewhere
			// this name is skipped.
			if(!std::filesystem::exists(saves() + "/" + n)) {
				continue;
			}
			cerr_capture local;
			config cfg;
			EXPECT_THROW(read_save_file(n, cfg), game::load_game_failed) << n;
			// Nothing of the part that was read may remain in the config.
			EXPECT_TRUE(cfg.empty()) << n;
			EXPECT_NE(local.str().find("The file '" + saves() + "/" + n + "' is larger than "), std::string::npos)
				<< n << ": " << local.str();
		}
		EXPECT_EQ(slurp(file), whole);
		std::filesystem::remove(file);
		// Removing the link leaves its target alone, and where no link was made the call merely
		// returns false.
		std::filesystem::remove(saves() + "/" + endless);
	}
}

TEST_F(savegame_test, a_small_save_of_millions_of_elements_is_refused_within_the_bound_of_its_text)
{
	// 140 KB of gzip that inflate to 63 MB of empty elements: read whole, more than 900 MB.
	const std::string element = "[a]\n[/a]\n";
	const std::size_t elements = 7000000;
	// No game has been saved yet in this test, so the folder may not exist.
	std::filesystem::create_directories(saves());
	const std::string file = saves() + "/Millions.gz";
	{
		const std::string block = [&] {
			std::string b;
			for(int i = 0; i < 10000; ++i) {
				b += element;
			}
			return b;
		}();
		gzFile out = gzopen(file.c_str(), "wb9");
		ASSERT_NE(out, nullptr);
		// One element has 9 bytes, so 700 blocks of 10000 elements make the 63 MB.
		for(std::size_t i = 0; i < elements / 10000; ++i) {
			ASSERT_EQ(gzwrite(out, block.data(), static_cast<unsigned>(block.size())), static_cast<int>(block.size()));
		}
		// Closing writes out what zlib still holds; before that the file would end too early to be
		// read whole.
		gzclose(out);
	}
	// The same as plain text, cut to what the bound of a plain file takes.
	std::string text;
	// Stops before the element that would cross the limit. The text so ends on a whole element and
	// is within the size bound, which leaves the cost of its elements as the reason for refusing
	// it.
	for(std::size_t i = 0; text.size() + element.size() <= static_cast<std::size_t>(max_data_file_bytes); ++i) {
		text += element;
	}
	write_file(saves() + "/Millions", text);
	const std::size_t inflated = element.size() * elements;
	for(const std::string name : {"Millions.gz", "Millions"}) {
		SCOPED_TRACE(name);
		const std::size_t bytes = name == "Millions" ? text.size() : inflated;
		// A negative result means that memory use cannot be measured here; the refusal below is
		// checked all the same.
		if(korvane::test::resident_kib_trimmed() >= 0) {
			const long kib = korvane::test::peak_growth_kib([&] {
				config cfg;
				try {
					// The failure is swallowed because this run only measures. A second read below
					// checks the exception and the message.
					read_save_file(name, cfg);
				} catch(const game::load_game_failed&) {
				}
			});
			// The text and what the bound lets it build, and no more.
			EXPECT_LT(kib, static_cast<long>((bytes + kvl_read_limits::text_cost_bound(bytes)) / 1024) + 16 * 1024)
				<< "KiB at the peak";
		}
		cerr_capture local;
		config cfg;
		EXPECT_THROW(read_save_file(name, cfg), game::load_game_failed);
		EXPECT_NE(local.str().find("The file '" + saves() + "/" + name + "' cannot be read: "), std::string::npos)
			<< local.str();
	}
}

TEST_F(savegame_test, hostile_names_touch_nothing_outside_the_folder)
{
	// Without compression no .gz is added, so ../victim taken literally would hit the file that
	// has just been written.
	compress(false);
	box.dir().write("userdata/victim", "keep me");
	box.dir().write("userdata/saves/Real", "label=\"real\"\n");
	const std::set<std::string> before = entries(box.dir().path() + "/userdata");
	for(const std::string& name : {std::string("../victim"), std::string("../../x"), std::string("a/b"),
			std::string(".."), std::string(""), std::string("ok\0/../victim", 13), std::string("x\ny")}) {
		game_state s = named(name);
		EXPECT_THROW(save_game(s), game::save_game_failed) << name;
		EXPECT_THROW(open_save_game(name), game::save_game_failed) << name;
		config cfg;
		EXPECT_THROW(read_save_file(name, cfg), game::load_game_failed) << name;
		// Deleting reports nothing for a refused name, so the comparison of the folders below has
		// to show that no file went.
		delete_game(name);
		EXPECT_FALSE(save_game_exists(name)) << name;
	}
	// This also shows that no index file was written for the refused saves.
	EXPECT_EQ(entries(box.dir().path() + "/userdata"), before);
	EXPECT_EQ(slurp(box.dir().path() + "/userdata/victim"), "keep me");
	EXPECT_EQ(entries(saves()), (std::set<std::string>{"Real"}));
	try {
		save_game(named("../victim"));
	} catch(const game::save_game_failed& e) {
		EXPECT_EQ(e.message, "save_game_failed: The name of the save cannot be used as a file name.");
	}
}

// A stream that takes @a limit bytes and then fails, as a full disk does.
class failing_buffer : public std::streambuf
{
public:
	explicit failing_buffer(std::size_t limit) : limit_(limit) {}

protected:
	int_type overflow(int_type ch) override
	{
		// taken_ never exceeds limit_: this adds one only below the limit, and xsputn adds no more
		// than the room left. The subtraction there therefore cannot wrap.
		if(taken_ >= limit_) {
			return traits_type::eof();
		}
		++taken_;
		return traits_type::not_eof(ch);
	}
	// Taking fewer bytes than offered is how a stream buffer reports a failed write, and the
	// stream then goes bad.
	std::streamsize xsputn(const char*, std::streamsize n) override
	{
		const std::streamsize room = static_cast<std::streamsize>(limit_ - taken_);
		const std::streamsize took = std::min(room, n);
		taken_ += static_cast<std::size_t>(took);
		return took;
	}

private:
	std::size_t limit_;
	std::size_t taken_ = 0;
};

TEST_F(savegame_test, a_stream_failing_midway_stores_no_index_entry)
{
	for(bool gz : {false, true}) {
		game_state s = named("Half");
		korvane::test::fill_rich_game_state(s);
		s.label = "Half";
		failing_buffer buf(300);
		std::ostream out(&buf);
		config_writer writer(out, gz, "korvane");
		// Stands outside the try block: the stream fails during this call, but the error is
		// expected only from finish_save_game.
		write_game(writer, s, full);
		try {
			finish_save_game(writer, s, "Half");
			ADD_FAILURE() << "no failure reported";
		} catch(const game::save_game_failed& e) {
			EXPECT_EQ(e.message, "save_game_failed: Could not write to file");
		}
		// The entry may be stored only once the stream has proved good, or the list would describe
		// a game that was never written.
		EXPECT_EQ(read_save_index().find_child("save", "save", translatable_string("Half")), nullptr);
	}
	EXPECT_FALSE(file_exists(index_file()));
}

/** The earlier save, the folder and the index as they stood. */
struct save_area
{
	std::string file;
	std::set<std::string> folder;
	std::string index;
	std::vector<std::string> listed;
};

TEST_F(savegame_test, a_full_disk_leaves_the_earlier_save_whole)
{
	compress(true);
	game_state s = named("Keep");
	save_game(s);
	const save_area before{slurp(saves() + "/Keep.gz"), entries(saves()), slurp(index_file()), listed_names()};
	// An empty index would make the later comparison pass without proving anything.
	ASSERT_FALSE(before.index.empty());

	// The new save is far larger than the file size limit.
	korvane::test::fill_rich_game_state(s);
	s.label = "Keep";
	config big;
	for(int i = 0; i < 2000; ++i) {
		// The repeated letters shrink to almost nothing under gzip. The number, different for each
		// entry, keeps the compressed save above the limit of 4096 bytes.
		big["v" + std::to_string(i)] = std::string(64, static_cast<char>('a' + i % 26)) + std::to_string(i * 7919);
	}
	s.set_variables(big);

	bool failed = false;
	{
		// The limit covers the save alone and is lifted before the checks run.
		const korvane::test::file_size_limit_scope full_disk(4096);
		// If the limit could not be set, the save would succeed and the test would say nothing
		// about a full disk.
		ASSERT_TRUE(full_disk.ok());
		try {
			save_game(s);
		} catch(const game::save_game_failed& e) {
			failed = true;
			EXPECT_EQ(e.message, "save_game_failed: Could not write to file");
		}
	}

	EXPECT_TRUE(failed);
	EXPECT_EQ(slurp(saves() + "/Keep.gz"), before.file);
	EXPECT_EQ(entries(saves()), before.folder); // no temporary left behind
	EXPECT_EQ(slurp(index_file()), before.index);
	EXPECT_EQ(listed_names(), before.listed);
	// The entry in memory must still be that of the first save, which had no snapshot.
	EXPECT_EQ(save_index_summary("Keep")["snapshot"], "no");
}

// A lone carriage return, CR LF pairs, quotes beside them and bytes that are not UTF-8 must
// survive both formats. Code that normalised line ends on either side would change them. The two
// children of one name also have to keep their order.
TEST_F(savegame_test, variables_come_back_as_they_were_saved)
{
	for(const bool gz : {false, true}) {
		SCOPED_TRACE(gz ? "compressed" : "plain");
		compress(gz);
		game_state s = named("Vars");
		config vars;
		vars["cr"] = "a\rb";
		vars["crlf"] = "line 1\r\nline 2\r\n";
		vars["trailing"] = "\r";
		vars["quotes"] = "\"\r\"\r\n\"";
		vars["two words"] = "k";
		config& list = vars.add_child("visited");
		list["x"] = "3";
		list["text"] = std::string("mark \xfe\xfe and \r\n");
		vars.add_child("visited")["x"] = "4";
		s.set_variables(vars);
		save_game(s);
		game_state loaded;
		load_game(registry(), gz ? "Vars.gz" : "Vars", loaded);
		EXPECT_EQ(loaded.get_variables(), vars);
	}
}

TEST_F(savegame_test, a_key_the_reader_refuses_fails_the_save_and_keeps_the_earlier_one)
{
	// Made by a binary save or a peer, which take any key: the text reader would
	// drop "visited_3,4" and refuse the whole file for "score$".
	compress(false);
	game_state s = named("Keep");
	save_game(s);
	const std::string before = slurp(saves() + "/Keep");
	// Some of these differ little from keys that work: "two words" with a single space comes back
	// in the test above, while a leading or double space is refused.
	for(const char* key : {"visited_3,4", "score$", " lead", "a  b", "_"}) {
		config vars;
		// A good key comes along, so that it is the bad one that fails the save.
		vars["fine"] = "1";
		vars[key] = "2";
		s.set_variables(vars);
		EXPECT_THROW(save_game(s), game::save_game_failed) << key;
		EXPECT_EQ(slurp(saves() + "/Keep"), before) << key;
	}
	config vars;
	// The names of tags are checked as well as those of attributes.
	vars.add_child("bad-tag")["x"] = "1";
	s.set_variables(vars);
	EXPECT_THROW(save_game(s), game::save_game_failed);
	EXPECT_EQ(slurp(saves() + "/Keep"), before);
	EXPECT_EQ(entries(saves()), (std::set<std::string>{"Keep"}));
}

TEST_F(savegame_test, a_read_only_folder_leaves_the_earlier_save_whole)
{
	compress(false);
	save_game(named("Keep"));
	// Taken before the permissions change, while everything can still be read and written.
	const save_area before{slurp(saves() + "/Keep"), entries(saves()), slurp(index_file()), listed_names()};
	::chmod(box.dir().path().c_str(), 0755);
	::chmod((box.dir().path() + "/userdata").c_str(), 0755);
	::chmod(saves().c_str(), 0555);

	// Returns the outcome as text, because run_unprivileged hands back a string.
	const auto attempt = [this]() -> std::string {
		game_state s = named("Keep");
		s.scenario = "changed";
		try {
			save_game(s);
		} catch(const game::save_game_failed& e) {
			return e.message;
		}
		return "saved";
	};
	// The superuser may write into a folder whatever its permission bits say, so the attempt has
	// to run without those rights.
	const std::string result = korvane::test::run_unprivileged(attempt);
	::chmod(saves().c_str(), 0755);

	// Compares the beginning only, since the path that follows depends on the sandbox.
	EXPECT_EQ(result.rfind("save_game_failed: Could not open file for writing: '", 0), 0u) << result;
	EXPECT_EQ(slurp(saves() + "/Keep"), before.file);
	EXPECT_EQ(entries(saves()), before.folder);
	EXPECT_EQ(slurp(index_file()), before.index);
	EXPECT_EQ(listed_names(), before.listed);
}

TEST_F(savegame_test, the_index_cannot_be_written_but_the_save_stands)
{
	compress(false);
	::mkdir(index_file().c_str(), 0777); // a folder where the index file belongs
	// No exception may come out of this call: the game itself is written, and only the index is
	// not.
	save_game(named("Stands"));
	EXPECT_EQ(entries(saves()), (std::set<std::string>{"Stands"}));
	EXPECT_NE(err.str().find("error writing to save index file: '"), std::string::npos) << err.str();
	EXPECT_FALSE(write_save_index());
	EXPECT_EQ(save_index_summary("Stands")["label"], "Stands"); // kept in memory
}

TEST_F(savegame_test, a_damaged_index_is_reported_emptied_and_rewritten)
{
	// The length is given because the content starts with a NUL, at which a C string would be
	// empty.
	box.dir().write("userdata/save_index", std::string("\x00\x05\x02save", 7));
	korvane::test::captured_log log;
	EXPECT_TRUE(read_save_index().empty());
	EXPECT_EQ(err.str(), "error parsing save index config file\n");
	read_save_index();
	// The emptied index is kept in memory, so the second read neither opens the file again nor
	// repeats the message.
	EXPECT_EQ(err.str(), "error parsing save index config file\n"); // read once
	compress(false);
	save_game(named("Fresh"));
	config back;
	scoped_istream in = istream_file(index_file());
	// The format is detected, so the check does not depend on how the index is stored.
	detect_format_and_read(back, *in);
	ASSERT_EQ(back.get_children("save").size(), 1u);
	EXPECT_EQ((*back.child("save"))["save"], "Fresh");
}

// The summary keys, from the record being saved and from the file read back.
TEST_F(savegame_test, index_summaries)
{
	compress(false);
	struct row
	{
		const char* name;
		std::function<void(game_state&)> setup;
		// An empty string asks for an empty value; "-" asks that the key is not there at all,
		// which is tested by counting it.
		std::map<std::string, std::string> keys; // "-": absent
	};
	// The first unit cannot recruit, so taking simply the first unit of the side would give the
	// wrong leader.
	const std::string side_leader = "[side]\ncontroller=human\n[unit]\nid=Vell Drover\n[/unit]\n[unit]\n"
									"id=Vell Bastion\ncanrecruit=yes\n[/unit]\n[/side]\n";
	// The turn is written as turn/limit: 5/20 with a limit, 5 when the limit is -1, and 7/ when
	// the key is missing. A snapshot without sides does not count as one, so it sets no turn.
	// Without a snapshot the map and the leader come from the starting position, and one shrouded
	// side is enough to leave the map out.
	const std::vector<row> rows = {
		{"turn and limit",
			[&](game_state& s) { s.snapshot = parse_kvl("turn_at=5\nturns=20\nmap_data=M\n" + side_leader); },
			{{"turn", "5/20"}, {"snapshot", "yes"}, {"replay", "no"}, {"leader", "Vell Bastion"}, {"map_data", "M"}}},
		{"no limit", [&](game_state& s) { s.snapshot = parse_kvl("turn_at=5\nturns=-1\n" + side_leader); },
			{{"turn", "5"}}},
		{"no turns key", [&](game_state& s) { s.snapshot = parse_kvl("turn_at=7\n" + side_leader); }, {{"turn", "7/"}}},
		{"shrouded",
			[&](game_state& s) {
				s.snapshot = parse_kvl("turn_at=5\nmap_data=M\n[side]\n[/side]\n[side]\nshroud=yes\n[/side]\n");
			},
			{{"map_data", ""}, {"leader", ""}}},
		{"no snapshot sides", [&](game_state& s) { s.snapshot = parse_kvl("turn_at=5\n"); },
			{{"turn", "-"}, {"snapshot", "no"}, {"map_data", ""}}},
		{"start of a replay",
			[&](game_state& s) {
				s.replay_data = parse_kvl("[command]\n[/command]\n");
				s.starting_pos = parse_kvl("map_data=S\n" + side_leader);
			},
			{{"replay", "yes"}, {"map_data", "S"}, {"leader", "Vell Bastion"}}},
		{"start under shroud",
			[&](game_state& s) {
				s.replay_data = parse_kvl("[command]\n[/command]\n");
				s.starting_pos = parse_kvl("map_data=S\n[side]\nshroud=yes\n[/side]\n");
			},
			{{"map_data", ""}}},
		{"a recall-list leader",
			[&](game_state& s) {
				s.snapshot = parse_kvl(side_leader);
				s.players["P"].available_units.push_back(
					korvane::test::recall_unit("Test Pikeman", "Maren", true, registry()));
			},
			{{"leader", "Test Pikeman"}, {"turn", "/"}}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		// A fresh index for each row, so that no entry of an earlier row is still in it.
		save_index_scope fresh;
		const std::string name = std::string("Sum ") + r.name;
		game_state s = named(name);
		s.campaign_type = "multiplayer";
		s.difficulty = "EASY";
		s.version = "0.9";
		s.campaign = "c";
		r.setup(s);
		save_game(s);
		// A reference into the index, so nothing may be saved under this name until the row is
		// checked.
		const config& from_record = save_index_summary(name);
		config from_file;
		load_game_summary(name, from_file);
		for(const config* c : {&from_record, static_cast<const config*>(&from_file)}) {
			const bool file = c == &from_file;
			for(const auto& [key, value] : r.keys) {
				// The row's name is a const char*, so comparing through a std::string compares the
				// text and not the addresses.
				if(key == "leader" && file && r.name == std::string("a recall-list leader")) {
					continue; // a file names the leader by the units of its sides
				}
				if(value == "-") {
					EXPECT_EQ(c->values().count(key), 0u) << key;
				} else {
					EXPECT_EQ((*c)[key], value) << key << (file ? " (file)" : " (record)");
				}
			}
			EXPECT_EQ((*c)["label"], name);
			EXPECT_EQ((*c)["campaign_type"], "multiplayer");
			EXPECT_EQ((*c)["difficulty"], "EASY");
			EXPECT_EQ((*c)["corrupt"], "");
		}
		// The record's own version; the file holds the program's.
		EXPECT_EQ(from_record["version"], "0.9");
		EXPECT_EQ(from_file["version"], "1.0.0-test");
		EXPECT_EQ(from_file["campaign"], "c");
		// The time of change and the campaign each appear in one summary only: the first belongs
		// to the index entry, the second to the summary from the file.
		EXPECT_EQ(from_file.values().count("mod_time"), 0u);
		EXPECT_EQ(from_record.values().count("campaign"), 0u);
	}
}

TEST_F(savegame_test, a_refreshed_entry_keeps_keys_the_new_save_does_not_set)
{
	compress(false);
	game_state s = named("Again");
	s.snapshot = parse_kvl("turn_at=3\nturns=9\n[side]\n[/side]\n");
	save_game(s);
	s.snapshot.clear();
	save_game(s);
	// The new summary is merged into the old entry. With the snapshot gone no turn is set, so 3/9
	// stays, while the snapshot key is set again and changes to no.
	EXPECT_EQ(save_index_summary("Again")["turn"], "3/9");
	EXPECT_EQ(save_index_summary("Again")["snapshot"], "no");
	EXPECT_EQ(read_save_index().get_children("save").size(), 1u);
}

TEST_F(savegame_test, a_leader_in_a_file_comes_from_its_players)
{
	box.dir().write("userdata/saves/P", "label=P\n[player]\nsave_id=Maren\ncanrecruit=yes\n[/player]\n"
										"[player]\nsave_id=Brisk\n[/player]\n");
	config summary;
	summary["mod_time"] = "12";
	load_game_summary("P", summary);
	// Maren is the player with canrecruit=yes; Brisk has no such key and is passed over.
	EXPECT_EQ(summary["leader"], "Maren");
	EXPECT_EQ(summary["mod_time"], "12"); // the node is not cleared
}

// Three files share the time 200. Bravo_replay comes last of them as a replay, and the plain ones
// stand in descending order of name, Charlie before Bravo. The hidden file and the folder are left
// out.
TEST_F(savegame_test, the_saves_list_is_newest_first_then_plain_before_replays)
{
	const struct
	{
		const char* file;
		long when;
	} files[] = {{"Bravo", 200}, {"Alpha", 300}, {"Bravo_replay", 200}, {"Charlie", 200}, {"Old.gz", 100}};
	for(const auto& f : files) {
		// The content is no real save, and Old.gz is not even gzip: listing goes by names and
		// times and does not read the files.
		const std::string path = box.dir().write(std::string("userdata/saves/") + f.file, "x=1\n");
		struct utimbuf t
		{
			f.when, f.when
		};
		::utime(path.c_str(), &t);
	}
	box.dir().write("userdata/saves/.Alpha.tmp1.2", "half");
	::mkdir((saves() + "/folder").c_str(), 0777);
	const std::vector<save_info> list = get_saves_list();
	std::vector<std::string> names;
	for(const save_info& i : list) {
		names.push_back(i.name + "@" + std::to_string(i.modification_time));
	}
	EXPECT_EQ(names,
		(std::vector<std::string>{"Alpha@300", "Charlie@200", "Bravo@200", "Bravo replay@200", "Old.gz@100"}));
	// The filter is matched against the file form. The listed name "Bravo replay" has no
	// underscore, and plain Bravo does not match either.
	const std::string filter = "Bravo_";
	ASSERT_EQ(get_saves_list(nullptr, &filter).size(), 1u);
	EXPECT_EQ(get_saves_list(nullptr, &filter)[0].name, "Bravo replay");
	const std::string other = box.dir().path();
	// This folder holds just the userdata folder, and folders are not listed.
	EXPECT_TRUE(get_saves_list(&other).empty());
}

} // namespace
