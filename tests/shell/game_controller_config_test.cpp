// The game data through the data cache: names, validity, the add-ons, the
// errors of the data directory, and reloading only when the defines change.

#include "shell/game_controller.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "data_cache_sandbox.hpp"
#include "media/cursor.hpp"
#include "serialization/parser.hpp"
#include "shell_controller.hpp"
#include "support/file_failures.hpp"
#include "support/game_controller_access.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using access = game_controller_access;
using korvane::test::base_sha1;
using korvane::test::data_cache_sandbox;
using korvane::test::shell_controller;
using korvane::test::slurp;
using korvane::test::tutorial_sha1;

constexpr std::time_t t0 = data_cache_sandbox::t0;

/** The tree a game start reads with @a args and the base set (or @a defines). */
config load(const std::vector<std::string>& args = {}, const preproc_map* defines = nullptr)
{
	shell_controller gc(args);
	gc->reset_defines_map();
	if(defines != nullptr) {
		access::defines(*gc) = *defines;
	}
	gc->load_game_cfg();
	return access::game_config(*gc);
}

preproc_map plain_defines(const std::vector<std::string>& names)
{
	preproc_map res;
	for(const std::string& n : names) {
		res[n] = preproc_define();
	}
	return res;
}

std::size_t count(const std::string& text, const std::string& what)
{
	std::size_t n = 0;
	for(std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
		++n;
	}
	return n;
}

std::set<std::string> files_in(const std::string& dir)
{
	std::set<std::string> res;
	for(const auto& e : std::filesystem::directory_iterator(dir)) {
		res.insert(e.path().filename().string());
	}
	return res;
}

TEST(data_cache, cache_names_follow_the_version_and_the_defines)
{
	data_cache_sandbox box;
	shell_controller gc({});
	gc->reset_defines_map();
	EXPECT_EQ(access::defines(*gc), plain_defines({"MEDIUM", "NORMAL", "PYTHON"}));
	gc->load_game_cfg();
	access::defines(*gc) = plain_defines({"PYTHON", "TUTORIAL"});
	gc->load_game_cfg();
	EXPECT_NE(access::game_config(*gc).child("tutorial_only"), nullptr);

	const std::string base = std::string("cache-v1.4.1-") + base_sha1;
	const std::string tutorial = std::string("cache-v1.4.1-") + tutorial_sha1;
	EXPECT_EQ(files_in(box.path("userdata/cache")),
		(std::set<std::string>{base, base + ".checksum", tutorial, tutorial + ".checksum"}));

	// Seven data files and eight of the add-ons count; pictures, sounds and hidden folders do not.
	const file_tree_checksum& sum = data_tree_checksum();
	EXPECT_EQ(sum.nfiles, 15u);
	EXPECT_EQ(sum.modified, t0);
	EXPECT_EQ(slurp(box.cache_file(base_sha1) + ".checksum"),
		"modified=\"1700000000\"\nmodified_ns=\"0\"\nnfiles=\"15\"\nsize=\"" + std::to_string(sum.sum_size) + "\"\n");

	// Multiplayer mode has its own base set.
	shell_controller mp({"--multiplayer"});
	mp->reset_defines_map();
	EXPECT_EQ(access::defines(*mp), plain_defines({"MULTIPLAYER", "PYTHON"}));
	mp->clear_defines();
	EXPECT_EQ(access::defines(*mp), plain_defines({"PYTHON"}));
}

TEST(data_cache, validity_of_the_cache)
{
	using setup = std::function<void(data_cache_sandbox&)>;
	struct row
	{
		const char* situation;
		setup prepare;
		std::vector<std::string> args;
		bool unprivileged;
		const char* source; ///< "cache" or "files"
		bool written;       ///< the cache file was replaced
		std::string log;
	};
	const auto cache = [](data_cache_sandbox& b) { return b.cache_file(base_sha1); };
	const auto checksum = [cache](data_cache_sandbox& b) { return cache(b) + ".checksum"; };
	const auto unit_file_changed = [](std::time_t when) {
		return [when](data_cache_sandbox& b) {
			b.write("data/units/b_beasts.cfg", slurp(b.path("data/units/b_beasts.cfg")) + "# one more line\n", when);
		};
	};
	const setup nothing = [](data_cache_sandbox&) {};
	const std::string reading = "no valid cache found. Writing cache to '";
	const std::string found = "found valid cache at '";

	const row rows[] = {
		{"the cache is later than the data", nothing, {}, false, "cache", false, found},
		{"equal times", [cache](data_cache_sandbox& b) { b.set_time(cache(b), t0); }, {}, false, "files", true,
			reading},
		{"pictures and sounds changed",
			[](data_cache_sandbox& b) {
				b.write("data/units/images/wolf.png", "another picture", t0 + 100);
				b.write("data/sounds/new.wav", "a new sound", t0 + 100);
				std::filesystem::remove(b.path("data/images/logo.png"));
			},
			{}, false, "cache", false, found},
		{"a unit file grew, dated before the cache", unit_file_changed(t0 + 5), {}, false, "files", true, reading},
		{"a unit file rewritten at its size later in its second",
			[](data_cache_sandbox& b) {
				const std::string file = b.path("data/units/b_beasts.cfg");
				std::string text = slurp(file);
				text.back() = text.back() == '\n' ? ' ' : '\n';
				b.write("data/units/b_beasts.cfg", text);
				const struct timespec times[2] = {{t0, 500}, {t0, 500}};
				::utimensat(AT_FDCWD, file.c_str(), times, 0);
			},
			{}, false, "files", true, reading},
		{"an add-on touched",
			[](data_cache_sandbox& b) { b.set_time(b.path("userdata/data/campaigns/inside/_main.cfg"), t0 + 20); }, {},
			false, "files", true, reading},
		{"a file removed",
			[](data_cache_sandbox& b) { std::filesystem::remove(b.path("userdata/data/campaigns/plain_file.cfg")); },
			{}, false, "files", true, reading},
		{"--validcache after the data changed", unit_file_changed(t0 + 100), {"--validcache"}, false, "cache", false,
			"skipping cache validation (forced)"},
		{"--validcache without a cache", [cache](data_cache_sandbox& b) { std::filesystem::remove(cache(b)); },
			{"--validcache"}, false, "files", true, reading},
		{"--nocache", nothing, {"--nocache"}, false, "files", true, reading},
		{"the checksum missing", [checksum](data_cache_sandbox& b) { std::filesystem::remove(checksum(b)); }, {}, false,
			"files", true, reading},
		{"the checksum unreadable", [checksum](data_cache_sandbox& b) { ::chmod(checksum(b).c_str(), 0); }, {}, true,
			"files", true, "error reading cache checksum\n"},
		{"the checksum corrupt",
			[checksum](data_cache_sandbox& b) { b.write(checksum(b).substr(b.root().size() + 1), "[nfiles\n"); }, {},
			false, "files", true, "cache checksum is corrupt\n"},
		{"the cache corrupt",
			[cache](data_cache_sandbox& b) {
				b.write(cache(b).substr(b.root().size() + 1), std::string("\x09\x07garbage", 9), t0 + 10);
			},
			{}, false, "files", true, "cache is corrupt. Loading from files\n"},
		{"the cache unreadable", [cache](data_cache_sandbox& b) { ::chmod(cache(b).c_str(), 0); }, {}, true, "files",
			true, "error reading cache. Loading from files\n"},
		{"no cache folder",
			[](data_cache_sandbox& b) {
				std::filesystem::remove_all(b.path("userdata/cache"));
				b.write("userdata/cache", "a file in the folder's place");
			},
			{}, false, "files", false, "caching cannot be done. Reading file\n"},
	};

	for(const row& r : rows) {
		SCOPED_TRACE(r.situation);
		data_cache_sandbox box;
		const config from_files = load();
		box.set_time(cache(box), t0 + 10);

		// A new run.
		data_tree_checksum_scope next_run;
		r.prepare(box);
		const std::time_t cache_time = file_modification_time(cache(box));
		const std::string cache_bytes = slurp(cache(box));
		const std::size_t log_start = box.log().size();
		std::string log;
		if(r.unprivileged) {
			// The child writes into the cache folder as another user.
			::chmod(box.root().c_str(), 0755);
			::chmod(box.path("userdata/cache").c_str(), 0777);
			log = korvane::test::run_unprivileged([&box, log_start] {
				load();
				return box.log().substr(log_start);
			});
		} else {
			const config second = load(r.args);
			log = box.log().substr(log_start);
			if(std::string(r.source) == "files" && r.written) {
				EXPECT_EQ(second, from_files);
			}
		}

		const bool from_cache =
			log.find(found) != std::string::npos && log.find("Loading from files") == std::string::npos;
		EXPECT_EQ(from_cache ? "cache" : "files", std::string(r.source)) << log;
		EXPECT_NE(log.find(r.log), std::string::npos) << log;
		const bool written = file_modification_time(cache(box)) != cache_time || slurp(cache(box)) != cache_bytes;
		EXPECT_EQ(written, r.written) << log;
		if(r.written) {
			EXPECT_TRUE(file_exists(checksum(box))) << "a cache written without its checksum";
		}
	}
}

TEST(data_cache, a_define_with_a_body_reads_the_files_without_caching)
{
	data_cache_sandbox box;
	preproc_map defines = plain_defines({"MEDIUM", "NORMAL", "PYTHON"});
	defines["MEDIUM"].value = "1";
	const config read = load({}, &defines);
	EXPECT_NE(box.log().find("caching cannot be done. Reading file\n"), std::string::npos);
	EXPECT_FALSE(std::filesystem::exists(box.path("userdata/cache/cache-v1.4.1-") + base_sha1));
	// Only the data directory: no add-on, nothing merged, no hashes.
	EXPECT_EQ(read.get_children("units").size(), 2u);
	EXPECT_EQ(read.child("multiplayer_hashes"), nullptr);
	EXPECT_EQ(read.child("addon_inside"), nullptr);
	EXPECT_TRUE(box.boxes().empty());
}

TEST(data_cache, the_cached_tree_equals_the_tree_read_from_files_for_each_defines_set)
{
	const std::vector<std::vector<std::string>> sets = {{"MEDIUM", "NORMAL", "PYTHON"}, {"MULTIPLAYER", "PYTHON"},
		{"PYTHON", "TUTORIAL"}, {"CAMPAIGN_SALTMARSH_OATH", "HARD", "PYTHON"},
		{"CAMPAIGN_SALTMARSH_OATH", "MEDIUM", "NORMAL", "PYTHON"}};
	for(const auto& names : sets) {
		SCOPED_TRACE(names.size());
		data_cache_sandbox box;
		const preproc_map defines = plain_defines(names);
		const config from_files = load({}, &defines);
		for(const auto& e : std::filesystem::directory_iterator(box.path("userdata/cache"))) {
			box.set_time(e.path().string(), t0 + 10);
		}
		data_tree_checksum_scope next_run;
		const std::size_t log_start = box.log().size();
		const config from_cache = load({}, &defines);
		EXPECT_NE(box.log().find("found valid cache at '", log_start), std::string::npos);
		EXPECT_EQ(from_cache, from_files);

		// Both [units] merged into one, placed last among them; one hash per scenario id, the later one kept.
		ASSERT_EQ(from_cache.get_children("units").size(), 1u);
		const config& units = *from_cache.child("units");
		EXPECT_EQ(units.get_children("race").size(), 2u);
		EXPECT_EQ(units.get_children("unit").size(), 2u);
		const config* hashes = from_cache.child("multiplayer_hashes");
		ASSERT_NE(hashes, nullptr);
		const auto& scenarios = from_cache.get_children("multiplayer");
		ASSERT_EQ(scenarios.size(), 3u);
		EXPECT_EQ((*hashes)["ford"].str(), scenarios[2]->hash());
		EXPECT_EQ((*hashes)["hills"].str(), scenarios[1]->hash());
		EXPECT_EQ(hashes->values().size(), 2u);
		EXPECT_EQ((*scenarios[0])["greeting"].str(), "Hello ford");
	}
}

TEST(data_cache, the_checksum_is_the_one_of_the_first_use_in_a_run)
{
	data_cache_sandbox box;
	load();
	box.set_time(box.cache_file(base_sha1), t0 + 10);
	data_tree_checksum_scope next_run;
	const config first = load();
	// Changed within the same run: the cache valid at first use stays valid.
	box.write("data/units/b_beasts.cfg", "[units]\n[/units]\n", t0 + 1);
	const std::size_t log_start = box.log().size();
	const config second = load();
	EXPECT_NE(box.log().find("found valid cache at '", log_start), std::string::npos);
	EXPECT_EQ(second, first);
}

TEST(data_cache, addons_the_file_beside_wins_failures_are_listed_and_macros_stay_inside)
{
	data_cache_sandbox box;
	box.write("userdata/data/campaigns/zz_open/_main.cfg", "[addon_open]\n");
	const config cfg = load();

	EXPECT_NE(cfg.child("addon_beside"), nullptr);
	EXPECT_EQ(cfg.child("addon_beside_inside"), nullptr);
	EXPECT_EQ((*cfg.child("addon_beside"))["greeting"].str(), "Hello beside") << "data macros reach the add-ons";
	EXPECT_NE(cfg.child("addon_inside"), nullptr) << "the add-on after a broken one is loaded";
	EXPECT_EQ(cfg.child("addon_broken"), nullptr);
	EXPECT_EQ(cfg.child("addon_open"), nullptr);
	EXPECT_EQ(cfg.child("addon_hidden"), nullptr);
	EXPECT_EQ(cfg.child("addon_plain_file"), nullptr);
	ASSERT_NE(cfg.child("addon_defines"), nullptr);
	EXPECT_EQ((*cfg.child("addon_defines"))["leaked"].str(), "yes");
	ASSERT_NE(cfg.child("addon_uses"), nullptr);
	EXPECT_TRUE(cfg.child("addon_uses")->values().empty()) << "a macro of one add-on reached the next";

	ASSERT_EQ(box.boxes().size(), 1u);
	const std::string& message = box.boxes()[0];
	const std::string campaigns = box.path("userdata/data/campaigns/");
	const std::string head = "The following add-ons had errors and could not be loaded:\n" + campaigns + "broken\n"
							 + campaigns + "zz_open\nERROR DETAILS:\n^";
	EXPECT_EQ(message.substr(0, head.size()), head) << message;
	EXPECT_NE(box.log().find("error reading usermade add-on '" + campaigns + "zz_open': Missing closing tag"),
		std::string::npos)
		<< box.log();
	// Every line of the details shows literally.
	const std::string details = message.substr(message.find("ERROR DETAILS:\n") + 15);
	for(std::size_t pos = 0; pos < details.size(); pos = details.find('\n', pos) + 1) {
		EXPECT_EQ(details[pos], '^') << details;
		if(details.find('\n', pos) == std::string::npos) {
			break;
		}
	}
	// Failing add-ons do not keep the cache from being written; a start that reads it lists them again.
	EXPECT_TRUE(file_exists(box.cache_file(base_sha1) + ".checksum"));
	{
		data_tree_checksum_scope cached_run;
		box.boxes().clear();
		const config cached = load();
		EXPECT_EQ(box.boxes(), std::vector<std::string>{message});
		EXPECT_EQ(cached, cfg) << "the record of the failures is no part of the data";
	}

	// One failure: the singular header.
	std::filesystem::remove_all(box.path("userdata/data/campaigns/zz_open"));
	data_tree_checksum_scope next_run;
	box.boxes().clear();
	load();
	ASSERT_EQ(box.boxes().size(), 1u);
	EXPECT_EQ(box.boxes()[0].rfind("The following add-on had errors and could not be loaded:\n" + campaigns
									   + "broken\n"
										 "ERROR DETAILS:\n",
				  0),
		0u)
		<< box.boxes()[0];
}

TEST(data_cache, a_hostile_add_on_folder_is_left_out_and_listed_and_the_game_starts)
{
	korvane::test::temp_dir outside;
	const std::string huge = outside.path() + "/huge.cfg";
	std::ofstream(huge).close();
	std::filesystem::resize_file(huge, 100 << 20); // sparse: no disk is used
	// Included again and again: each inclusion alone is within the bound of one file.
	const std::string comments = outside.path() + "/comments.cfg";
	{
		const std::string line = "# a comment that says nothing at all, again and again\n";
		std::string text;
		text.reserve(static_cast<std::size_t>(max_data_file_bytes));
		while(text.size() + line.size() <= static_cast<std::size_t>(max_data_file_bytes)) {
			text += line;
		}
		std::ofstream(comments, std::ios::binary) << text;
	}
	struct hostile
	{
		const char* name;
		std::function<void(const std::string& entry)> make;
		const char* why; ///< what the error details say after the file's name
		const char* detail = nullptr; ///< what they say instead, when the main file itself reads
		bool loads = false;           ///< a folder that only looks hostile: the add-on loads
	};
	const auto write_file_at = [](const std::string& at, const std::string& text) {
		std::filesystem::create_directories(std::filesystem::path(at).parent_path());
		std::ofstream(at, std::ios::binary) << text;
	};
	const auto link_to = [](const std::string& target) {
		return [target](const std::string& entry) { std::filesystem::create_symlink(target, entry); };
	};
	const auto links_to_itself = [&](int n) {
		return [=](const std::string& entry) {
			const std::string dir = directory_name(entry);
			for(int i = 0; i < n; ++i) {
				std::filesystem::create_directory_symlink(".", dir + std::string(1, char('a' + i)));
			}
			write_file_at(entry, "[addon_folder]\n[/addon_folder]\n");
		};
	};
	const auto includes_itself = [&](int n) {
		return [=](const std::string& entry) {
			std::string text;
			for(int i = 0; i < n; ++i) {
				text += "{./_main.cfg}\n";
			}
			write_file_at(entry, text + "[addon_folder]\n[/addon_folder]\n");
		};
	};
	const hostile table[] = {
		{"zero", link_to("/dev/zero"), "' is not a regular file"},
		{"huge", link_to(huge), "' is larger than 67108864 bytes"},
		{"pipe", [](const std::string& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
			"' is not a regular file"},
		{"folder",
			[](const std::string& entry) {
				std::filesystem::create_directories(entry);
				std::ofstream(entry + "/units.cfg") << "[addon_folder]\n[/addon_folder]\n";
			},
			"' is a directory"},
		// Out of the user data folder to a file that says it is small and never ends.
		{"endless", link_to("/proc/self/pagemap"), "' is larger than 67108864 bytes"},
		{"repeated",
			[&](const std::string& entry) {
				const std::string dir = directory_name(entry);
				std::filesystem::create_symlink(comments, dir + "comments.cfg");
				std::string text;
				for(int i = 0; i < 100; ++i) {
					text += "{./comments.cfg}\n";
				}
				write_file_at(entry, text + "[addon_folder]\n[/addon_folder]\n");
			},
			"", "More than 268435456 bytes of files read"},
		// Each file includes the next, 101 deep; the last one holds the add-on's content.
		{"deep",
			[&](const std::string& entry) {
				const std::string dir = directory_name(entry);
				write_file_at(entry, "{./d1.cfg}\n");
				for(int i = 1; i <= 100; ++i) {
					write_file_at(dir + "d" + std::to_string(i) + ".cfg", "{./d" + std::to_string(i + 1) + ".cfg}\n");
				}
				write_file_at(dir + "d101.cfg", "[addon_folder]\n[/addon_folder]\n");
			},
			"", "Too much nested preprocessing inclusions at "},
		// A folder that links to itself, included through the link.
		{"self",
			[&](const std::string& entry) {
				const std::string dir = directory_name(entry);
				std::filesystem::create_directory_symlink(".", dir + "again");
				write_file_at(dir + "content.cfg", "[addon_folder]\n[/addon_folder]\n");
				write_file_at(entry, "{./again/content.cfg}\n{./again/}\n");
			},
			"", "/again/again/' is read more than once"},
		// Links to the folder itself: a tree that branches at every level for the walks that follow links.
		{"two_links", links_to_itself(2), "", nullptr, true},
		{"three_links", links_to_itself(3), "", nullptr, true},
		// A folder of the add-on holding links to itself, included through them.
		{"links_included",
			[&](const std::string& entry) {
				const std::string dir = directory_name(entry);
				write_file_at(dir + "sub/u.cfg", "{./x/}\n{./y/}\n[addon_folder]\n[/addon_folder]\n");
				std::filesystem::create_directory_symlink(".", dir + "sub/x");
				std::filesystem::create_directory_symlink(".", dir + "sub/y");
				write_file_at(entry, "{./sub/}\n");
			},
			"", "/sub/x/' is read more than once"},
		// The file includes itself two or three times: 2^40 or 3^40 inclusions refused one by one.
		{"itself_twice", includes_itself(2), "", "Too much nested preprocessing inclusions at "},
		{"itself_thrice", includes_itself(3), "", "Too much nested preprocessing inclusions at "},
	};
	// A start with no hostile folder, to measure the others against.
	long normal_kib = 0;
	{
		data_cache_sandbox box;
		normal_kib = std::max(0L, korvane::test::peak_growth_kib([] { load(); }));
	}
	for(const hostile& h : table) {
		data_cache_sandbox box;
		const std::string folder = box.path("userdata/data/campaigns/") + h.name;
		std::filesystem::create_directories(folder);
		h.make(folder + "/_main.cfg");
		const auto users_files = korvane::test::tree_listing(box.path("userdata/data/campaigns"));
		for(int start = 1; start <= 2; ++start) {
			data_tree_checksum_scope next_run;
			box.boxes().clear();
			const std::size_t log_start = box.log().size();
			const config cfg = load();
			const std::string log = box.log().substr(log_start);
			EXPECT_NE(cfg.child("addon_inside"), nullptr) << h.name << ": the other add-ons load";
			EXPECT_NE(cfg.child("addon_beside"), nullptr) << h.name;
			EXPECT_EQ(cfg.child("addon_folder") != nullptr, h.loads) << h.name;
			// The fixture's broken add-on is listed with this one on every start, not only the first.
			ASSERT_EQ(box.boxes().size(), 1u) << h.name << ", start " << start;
			const std::string& message = box.boxes()[0];
			EXPECT_NE(message.find("\n" + box.path("userdata/data/campaigns/broken") + "\n"), std::string::npos)
				<< h.name << ", start " << start << ": " << message;
			EXPECT_EQ(message.find("\n" + folder + "\n") != std::string::npos, !h.loads)
				<< h.name << ", start " << start << ": " << message;
			if(!h.loads) {
				const std::string detail =
					h.detail != nullptr ? h.detail : "The file '" + folder + "/_main.cfg" + h.why;
				EXPECT_NE(message.find(detail), std::string::npos) << h.name << ": " << message;
			}
			// The add-on stops at its first error: a few lines of log, not millions.
			EXPECT_LE(count(log, "\n"), 40u) << h.name << ": " << log.substr(0, 2000);
		}
		// Measured in a child process: a start with this folder takes little more than a normal start and
		// the one file read to its bound (a folder that branches or includes itself took more than 1.5 GB).
		const long kib = korvane::test::peak_growth_kib([] {
			data_tree_checksum_scope fresh;
			load();
		});
		EXPECT_LT(kib, normal_kib + max_data_file_bytes / 1024 + 32 * 1024)
			<< h.name << ": " << kib << " KiB, a normal start " << normal_kib;
		EXPECT_EQ(korvane::test::tree_listing(box.path("userdata/data/campaigns")), users_files) << h.name;
	}

	// A link to another add-on's folder: that add-on is read once.
	{
		data_cache_sandbox box;
		std::filesystem::create_directory_symlink(box.path("userdata/data/campaigns/inside"),
			box.path("userdata/data/campaigns/inside_again"));
		const config cfg = load();
		EXPECT_EQ(cfg.get_children("addon_inside").size(), 1u);
		EXPECT_NE(box.log().find("add-on folder '" + box.path("userdata/data/campaigns/inside")
								 + "_again' is "
								   "another name of one read already\n"),
			std::string::npos)
			<< box.log();
	}

	// A folder NAME.cfg is an add-on of its own beside NAME, not NAME's main file: both load.
	data_cache_sandbox box;
	box.write("userdata/data/campaigns/solo/_main.cfg", "[addon_solo]\n[/addon_solo]\n");
	box.write("userdata/data/campaigns/solo.cfg/_main.cfg", "[addon_solo_cfg]\n[/addon_solo_cfg]\n");
	const config cfg = load();
	EXPECT_NE(cfg.child("addon_solo"), nullptr);
	EXPECT_NE(cfg.child("addon_solo_cfg"), nullptr);
}

TEST(data_cache, errors_in_the_data_directory_show_a_warning_and_write_no_cache)
{
	data_cache_sandbox box(false);
	box.write("data/units/c_bad.cfg", "[units]\n= a line that is no statement\n[/units]\n");
	const config cfg = load();
	ASSERT_EQ(box.boxes().size(), 1u);
	const std::string head = "Warning: Errors occurred while loading game configuration files: '^";
	EXPECT_EQ(box.boxes()[0].substr(0, head.size()), head) << box.boxes()[0];
	EXPECT_EQ(box.boxes()[0].back() == '\'', false) << "no closing quote";
	EXPECT_NE(cfg.child("units"), nullptr) << "the game goes on with what was read";
	EXPECT_FALSE(std::filesystem::exists(box.cache_file(base_sha1)));
	EXPECT_FALSE(std::filesystem::exists(box.cache_file(base_sha1) + ".checksum"));

	// The next start reads the files again.
	data_tree_checksum_scope next_run;
	const std::size_t log_start = box.log().size();
	load();
	EXPECT_NE(box.log().find("no valid cache found.", log_start), std::string::npos);
}

/** Reads of the data: the read_game_cfg scopes and the preprocessor runs in the log. */
struct reads
{
	std::size_t game_cfg, preprocessor;
	bool operator==(const reads& o) const { return game_cfg == o.game_cfg && preprocessor == o.preprocessor; }
};

reads reads_in(const std::string& log)
{
	return {count(log, "BEGIN: read_game_cfg"), count(log, "BEGIN: preprocessing file...")};
}

TEST(data_cache, load_game_cfg_rereads_only_when_the_defines_change)
{
	data_cache_sandbox box(false);
	shell_controller gc({});
	ASSERT_TRUE(gc->init_config());
	const reads after_start = reads_in(box.log());
	EXPECT_EQ(after_start.game_cfg, 1u);
	EXPECT_EQ(after_start.preprocessor, 1u);
	EXPECT_EQ(access::old_defines(*gc), plain_defines({"MEDIUM", "NORMAL", "PYTHON"}));
	EXPECT_EQ(access::units(*gc).unit_types.size(), 2u);
	EXPECT_EQ(game_config::base_income, 7);

	// The same defines, freshly made: nothing is read.
	gc->reset_defines_map();
	gc->load_game_cfg();
	EXPECT_TRUE(reads_in(box.log()) == after_start);
	EXPECT_EQ(access::units(*gc).unit_types.size(), 2u);

	// Changed defines with translations_only: translations refreshed, nothing read.
	access::defines(*gc) = plain_defines({"PYTHON", "TUTORIAL"});
	gc->load_game_cfg(true);
	EXPECT_TRUE(reads_in(box.log()) == after_start);
	EXPECT_EQ(access::game_config(*gc).child("tutorial_only"), nullptr);
	EXPECT_EQ(access::units(*gc).unit_types.size(), 2u);
	EXPECT_EQ(access::old_defines(*gc), plain_defines({"PYTHON", "TUTORIAL"}));

	// A game with other defines reads; back to the base set reads again (from its cache).
	gc->reset_defines_map();
	gc->load_game_cfg();
	EXPECT_EQ(reads_in(box.log()).game_cfg, 2u);
	// A cleared table of the last read forces a read.
	access::old_defines(*gc).clear();
	gc->load_game_cfg();
	EXPECT_EQ(reads_in(box.log()).game_cfg, 3u);
	EXPECT_EQ(cursor::get(), cursor::NORMAL);
}

TEST(data_cache, a_read_that_throws_is_shown_and_rethrown_as_its_own_type)
{
	struct row
	{
		const char* main_cfg;
		bool preprocessor_error;
	};
	const row rows[] = {{"[units]\n", false}, {"#define UNFINISHED\n[units]\n[/units]\n", true}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.main_cfg);
		data_cache_sandbox box(false);
		box.write("data/_main.cfg", r.main_cfg);
		shell_controller gc({});
		gc->reset_defines_map();
		bool preproc = false, cfg = false;
		try {
			gc->load_game_cfg();
		} catch(const preproc_config::error&) {
			preproc = true;
		} catch(const config::error&) {
			cfg = true;
		}
		EXPECT_EQ(preproc, r.preprocessor_error);
		EXPECT_EQ(cfg, !r.preprocessor_error);
		ASSERT_EQ(box.boxes().size(), 1u);
		const std::string& message = box.boxes()[0];
		EXPECT_EQ(message.rfind("Error loading game configuration files: '^", 0), 0u) << message;
		const std::string tail = "' (The game will now exit)";
		EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
		EXPECT_EQ(box.box_cursors().at(0), cursor::WAIT) << "busy while reading";
		EXPECT_EQ(cursor::get(), cursor::NORMAL) << "the cursor comes back";
		EXPECT_NE(box.log().find("Error loading game configuration files\n"), std::string::npos);
		EXPECT_TRUE(access::old_defines(*gc).empty());
	}
}

/** The cache and checksum folder of @a box, file by file. */
std::vector<std::pair<std::string, std::string>> cache_folder(const data_cache_sandbox& box)
{
	std::vector<std::pair<std::string, std::string>> res;
	for(const std::string& name : files_in(box.path("userdata/cache"))) {
		res.emplace_back(name, slurp(box.path("userdata/cache/" + name)));
	}
	return res;
}

TEST(data_cache, a_write_cut_short_never_leaves_a_cache_that_reads_as_valid)
{
	// A large tree, so that the cache is far larger than the file size limit below.
	data_cache_sandbox box(false);
	std::string many;
	for(int i = 0; i < 400; ++i) {
		many += "[multiplayer]\n    id=generated_" + std::to_string(i) + "\n    text=\"" + std::string(200, 'x')
				+ "\"\n[/multiplayer]\n";
	}
	box.write("data/multiplayer/c_many.cfg", many);
	const config whole = load();
	const std::string cache = box.cache_file(base_sha1);
	const auto before = cache_folder(box);
	ASSERT_GT(file_size(cache), 100000);

	// --nocache rewrites the pair while the old checksum still matches the data:
	// the write that used to be cut left a shorter tree with a valid checksum.
	data_tree_checksum_scope next_run;
	const std::size_t log_start = box.log().size();
	config cut_run;
	{
		const korvane::test::file_size_limit_scope full_disk(50000);
		ASSERT_TRUE(full_disk.ok());
		cut_run = load({"--nocache"});
	}

	EXPECT_EQ(cut_run, whole) << "the tree read is used";
	EXPECT_NE(box.log().find("could not write to cache '" + cache + "'\n", log_start), std::string::npos);
	const auto after = cache_folder(box);
	ASSERT_EQ(after.size(), 1u) << "the checksum is gone, no temporary is left";
	EXPECT_EQ(after[0], before[0]) << "the old cache is whole";

	// The next start does not trust it and reads the whole tree again.
	data_tree_checksum_scope third_run;
	const std::size_t third_start = box.log().size();
	EXPECT_EQ(load(), whole);
	EXPECT_NE(box.log().find("no valid cache found.", third_start), std::string::npos);
	EXPECT_EQ(cache_folder(box).size(), 2u);
}

TEST(data_cache, a_read_only_cache_folder_is_logged_and_the_tree_used)
{
	data_cache_sandbox box(false);
	const config whole = load();
	const auto before = cache_folder(box);
	data_tree_checksum_scope next_run;
	::chmod(box.root().c_str(), 0755);
	::chmod(box.path("userdata/cache").c_str(), 0555);
	const std::size_t log_start = box.log().size();
	const std::string result = korvane::test::run_unprivileged([&box, &whole, log_start] {
		const bool same = load({"--nocache"}) == whole;
		return std::string(same ? "same tree\n" : "other tree\n") + box.log().substr(log_start);
	});
	::chmod(box.path("userdata/cache").c_str(), 0755);
	EXPECT_EQ(result.rfind("same tree\n", 0), 0u) << result;
	EXPECT_NE(result.find("could not write to cache '" + box.cache_file(base_sha1) + "'\n"), std::string::npos)
		<< result;
	EXPECT_EQ(cache_folder(box), before) << "the pair is left as it was";
}

} // namespace
