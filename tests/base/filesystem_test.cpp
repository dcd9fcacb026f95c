/*
 * Checks path splitting, directory listings, lookup through the data directory, bounded reads,
 * replacing writes, deletion and numbered names against real files. Tests that touch the disk
 * build their own temp_dir and fill it first, so they share no files. State that belongs to the
 * whole process, such as the working directory, the data directory and the read bound, is changed
 * only through scope objects. Those are declared after the temp_dir and so end before it does.
 */
#include "base/filesystem.hpp"

#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace {

using korvane::test::cwd_scope;
using korvane::test::data_dir_scope;
using korvane::test::slurp;
using korvane::test::temp_dir;
namespace fs = std::filesystem;

// Starts each call with a fresh file vector, because get_files_in_dir adds to what it is given.
// The dirs vector is the caller's own and is passed straight on, so a caller that reuses it has to
// clear it.
std::vector<std::string> list(const std::string& dir, std::vector<std::string>* dirs = nullptr,
	listing_filter filter = keep_all_dirs, listing_order order = sorted_only)
{
	std::vector<std::string> files;
	get_files_in_dir(dir, &files, dirs, bare_names, filter, order);
	return files;
}

TEST(filesystem, path_parts)
{
	// The cut falls behind the last '/', '\' or ':', and that separator stays with the directory.
	// Joining the two parts therefore gives back the path: "C:x" splits into "C:" and "x".
	struct
	{
		const char* path;
		const char* dir;
		const char* file;
	} cases[] = {
		{"a/b/c.cfg", "a/b/", "c.cfg"},
		{"a/b/", "a/b/", ""},
		{"name", "", "name"},
		{"C:x", "C:", "x"},
		{"a\\b", "a\\", "b"},
		{"", "", ""},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(directory_name(c.path), c.dir) << c.path;
		EXPECT_EQ(file_name(c.path), c.file) << c.path;
	}
	// The suffix needs a name in front of it, must match in case and must end the name.
	EXPECT_FALSE(is_gzip_file(".gz"));
	EXPECT_FALSE(is_gzip_file("a.GZ"));
	EXPECT_TRUE(is_gzip_file("a.gz"));
	EXPECT_FALSE(is_gzip_file("a.gzip"));
}

TEST(filesystem, listing_order_and_skipped_entries)
{
	// The tree sets up one entry per rule: x has a "_main.cfg" and y has none, .git is hidden, and
	// images and Images differ only in case.
	temp_dir t;
	t.write("plain/c.cfg", "");
	t.write("plain/a.cfg", "");
	t.write("plain/b_final.cfg", "");
	t.write("plain/z_final.cfg", "");
	t.write("plain/.hidden.cfg", "");
	t.write("plain/.cfg", "");
	t.write("plain/x/_main.cfg", "");
	t.write("plain/y/other.cfg", "");
	t.write("plain/.git/_main.cfg", "");
	t.write("plain/images/_main.cfg", "");
	t.write("plain/Images/f.png", "");
	t.write("plain/sounds/f.wav", "");

	// The first "_final.cfg" goes last; a subdirectory's "_main.cfg" stands for it.
	std::vector<std::string> dirs;
	// In sorted order b_final.cfg comes before z_final.cfg, so it is the one moved to the end,
	// while z_final.cfg keeps its sorted place after x/_main.cfg. The two names that start with a
	// dot are left out.
	EXPECT_EQ(list(t.path() + "/plain", &dirs, omit_media_dirs, main_cfg_rules),
		(std::vector<std::string>{"a.cfg", "c.cfg", "x/_main.cfg", "z_final.cfg", "b_final.cfg"}));
	// The media filter matches case, so images and sounds are dropped but Images stays. The x
	// folder is missing because its "_main.cfg" is already among the files.
	EXPECT_EQ(dirs, (std::vector<std::string>{"Images", "y"}));

	dirs.clear();
	EXPECT_EQ(list(t.path() + "/plain", &dirs),
		(std::vector<std::string>{"a.cfg", "b_final.cfg", "c.cfg", "z_final.cfg"}));
	// With the default filter and order, x and the media folders come back as plain directories,
	// but .git stays out. Capitals sort before small letters, hence Images before images.
	EXPECT_EQ(dirs, (std::vector<std::string>{"Images", "images", "sounds", "x", "y"}));

	// A directory with its own "_main.cfg" lists only that.
	t.write("plain/_main.cfg", "");
	dirs.clear();
	EXPECT_EQ(list(t.path() + "/plain", &dirs, keep_all_dirs, main_cfg_rules), (std::vector<std::string>{"_main.cfg"}));
	// No subdirectory is reported either, so a caller that descends into the reported ones stops
	// at this level.
	EXPECT_TRUE(dirs.empty());

	std::vector<std::string> full;
	// A null directory list is allowed when only the files are wanted.
	get_files_in_dir(t.path() + "/plain/x", &full, nullptr, full_paths);
	EXPECT_EQ(full, (std::vector<std::string>{t.path() + "/plain/x/_main.cfg"}));

	// Entries already in the list are kept and sorted with the new ones.
	std::vector<std::string> pre{"zzz", "b"};
	get_files_in_dir(t.path() + "/plain/y", &pre);
	EXPECT_EQ(pre, (std::vector<std::string>{"b", "other.cfg", "zzz"}));

	// An unreadable directory leaves the lists untouched.
	EXPECT_TRUE(list(t.path() + "/missing").empty());
}

TEST(filesystem, data_dir_is_tried_first)
{
	temp_dir t;
	t.write("data/only-in-data-dir.txt", "from data dir");
	t.write("data/sub/a.cfg", "");
	// The working directory is not moved in this test, so the relative names below are found
	// through the data directory.
	data_dir_scope dd(t.path());
	EXPECT_EQ(read_file("data/only-in-data-dir.txt"), "from data dir");
	EXPECT_TRUE(is_directory("data/sub"));
	EXPECT_EQ(list("data/sub"), (std::vector<std::string>{"a.cfg"}));
	// file_exists does no lookup of its own.
	EXPECT_FALSE(file_exists("data/only-in-data-dir.txt"));
	EXPECT_TRUE(file_exists(t.path() + "/data/only-in-data-dir.txt"));
	// A directory does not count as an existing file, even by its full path.
	EXPECT_FALSE(file_exists(t.path() + "/data"));
	EXPECT_FALSE(is_directory(""));
}

TEST(filesystem, read_and_write_files)
{
	temp_dir t;
	// A missing file reads the same as an empty one; only the size of -1 tells them apart.
	EXPECT_EQ(read_file(t.path() + "/missing"), "");
	EXPECT_EQ(file_size(t.path() + "/missing"), -1);
	EXPECT_EQ(file_modification_time(t.path() + "/missing"), 0);

	const std::string name = t.path() + "/f.txt";
	std::string big(10000, 'x');
	// A zero byte in the middle would cut the text at 5000 if any step treated it as a C string.
	big[5000] = '\0';
	write_file(name, big);
	EXPECT_EQ(read_file(name), big);
	EXPECT_EQ(file_size(name), 10000);

	::chmod(name.c_str(), 0640);
	// The mode set just before, 0640, differs from the usual 0644 and 0600, so permissions that
	// were not carried over would show. The new text is also shorter, so nothing of the old 10000
	// bytes may remain.
	write_file(name, "short");
	EXPECT_EQ(read_file(name), "short");
	struct stat st;
	// st is filled only when stat succeeds, so a failure has to end the test before the mode is
	// read.
	ASSERT_EQ(::stat(name.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";

	// No temporary file is left beside the written one.
	EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);

	// Writing through a symbolic link replaces the link's target.
	const std::string link = t.path() + "/link";
	ASSERT_EQ(::symlink(name.c_str(), link.c_str()), 0);
	write_file(link, "via link");
	EXPECT_EQ(read_file(name), "via link");
	// A rename onto the link's own name would turn it into a plain file and leave the old text in
	// the target.
	EXPECT_TRUE(fs::is_symlink(link));

	const std::string bad = t.path() + "/no/such/dir/f.txt";
	// Caught by hand rather than with EXPECT_THROW, since the message has to be compared too.
	try {
		write_file(bad, "x");
		FAIL() << "expected io_exception";
	} catch(const io_exception& e) {
		EXPECT_EQ(std::string(e.what()), "Could not open file for writing: '" + bad + "'");
	}

	scoped_ostream out = ostream_file(t.path() + "/o.txt");
	*out << "streamed";
	// Letting go of the stream closes it and writes out its buffer. Read before that, the file
	// could still be empty.
	out = nullptr;
	EXPECT_EQ(slurp(t.path() + "/o.txt"), "streamed");
	scoped_istream in = istream_file(t.path() + "/missing");
	// Failure shows in the state of the stream and not as a null pointer, so the result can be
	// dereferenced without a check.
	EXPECT_TRUE(in->fail());
}

TEST(filesystem, only_regular_files_within_the_bound_are_read)
{
	temp_dir t;
	const std::string fine = t.write("fine.cfg", "[a]\n[/a]\n");
	const std::string huge = t.path() + "/huge.cfg";
	std::ofstream(huge).close();
	// 100 << 20 is 104857600 bytes, well above the bound of 67108864.
	fs::resize_file(huge, 100 << 20); // sparse: no disk is used
	const std::string bound = t.path() + "/bound.cfg";
	std::ofstream(bound).close();
	// Exactly as large as the bound, which still counts as within it.
	fs::resize_file(bound, max_data_file_bytes);
	const std::string fifo = t.path() + "/fifo.cfg";
	// A plain open of a pipe for reading waits until a writer comes, and none does here. Code that
	// opened the file before looking at its type would hang the test.
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	fs::create_directories(t.path() + "/folder.cfg");
	// Returns the path of the new link, so the table below can create its links while it is being
	// filled.
	const auto link = [&](const std::string& name, const std::string& target) {
		const std::string at = t.path() + "/" + name;
		fs::create_symlink(target, at);
		return at;
	};
	struct read_case
	{
		std::string name;
		std::string refusal; ///< what the refusal says after the name; "" when the file is read
	};
	// A link is judged by its target. /dev/zero reports a size of 0 and would pass a check of the
	// size alone, so the type has to be checked as well.
	const read_case cases[] = {
		{link("link.cfg", fine), ""},
		{bound, ""},
		{huge, "' is larger than 67108864 bytes"},
		{link("huge_link.cfg", huge), "' is larger than 67108864 bytes"},
		{link("zero.cfg", "/dev/zero"), "' is not a regular file"},
		{fifo, "' is not a regular file"},
		{t.path() + "/folder.cfg", "' is not a regular file"},
	};
	for(const read_case& c : cases) {
		std::string refusal;
		scoped_istream in = istream_file(c.name, &refusal);
		if(c.refusal.empty()) {
			EXPECT_TRUE(in->good()) << c.name;
			EXPECT_EQ(refusal, "") << c.name;
			// bound.cfg really is read into memory here, all 64 MiB of it.
			EXPECT_EQ(read_file(c.name).size(), static_cast<std::size_t>(fs::file_size(c.name))) << c.name;
		} else {
			EXPECT_TRUE(in->fail()) << c.name;
			// The text names the path that was asked for: for huge_link.cfg that is the link, not
			// huge.cfg.
			EXPECT_EQ(refusal, "The file '" + c.name + c.refusal) << c.name;
			EXPECT_EQ(read_file(c.name), "") << c.name;
		}
	}
	// A file of the system that says it is small and never ends is cut at the bound: the stream goes bad.
	if(std::ifstream("/proc/self/pagemap").good()) {
		scoped_istream in = istream_file("/proc/self/pagemap");
		std::size_t got = 0;
		char buf[65536];
		// The last read falls short and ends the loop; gcount still adds the bytes it did deliver.
		while(*in) {
			in->read(buf, sizeof buf);
			got += static_cast<std::size_t>(in->gcount());
		}
		// An ordinary end of file sets only eof and fail, so bad is what tells a reader that the
		// data was cut.
		EXPECT_TRUE(in->bad());
		EXPECT_LE(got, static_cast<std::size_t>(max_data_file_bytes));
		// read_file gives up the part it already has rather than return a truncated text.
		EXPECT_EQ(read_file("/proc/self/pagemap"), "");
	}
	// A pipe is seen without waiting for a writer.
	EXPECT_TRUE(file_exists(fifo));
}

TEST(filesystem, a_data_file_is_read_whole_or_not_at_all)
{
	temp_dir t;
	const std::string fine = t.write("fine.cfg", "[a]\n[/a]\n");
	const std::string fifo = t.path() + "/fifo.cfg";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	std::string refusal;
	EXPECT_EQ(read_data_file(fine, &refusal), std::optional<std::string>("[a]\n[/a]\n"));
	EXPECT_EQ(refusal, "");
	// Absent and refused both give nullopt. Only a refusal fills in the text, so callers can tell
	// the two apart.
	EXPECT_EQ(read_data_file(t.path() + "/missing", &refusal), std::nullopt);
	EXPECT_EQ(refusal, "");
	EXPECT_EQ(read_data_file(fifo, &refusal), std::nullopt);
	EXPECT_EQ(refusal, "The file '" + fifo + "' is not a regular file");

	// A lower bound, for a while: a file above it is refused, one that grows past it while read is cut.
	{
		// fine.cfg holds 9 bytes, so a bound of 4 refuses it by its size before any reading.
		const data_file_bound_scope bound(4);
		EXPECT_EQ(data_file_bound(), 4);
		EXPECT_EQ(read_data_file(fine, &refusal), std::nullopt);
		EXPECT_EQ(refusal, "The file '" + fine + "' is larger than 4 bytes");
		if(std::ifstream("/proc/self/pagemap").good()) {
			// Emptied first, so the text checked below must come from this call.
			refusal.clear();
			EXPECT_EQ(read_data_file("/proc/self/pagemap", &refusal), std::nullopt);
			EXPECT_EQ(refusal, "The file '/proc/self/pagemap' is larger than 4 bytes");
		}
	}
	// The end of the scope has put the usual bound back, and the same file can be read again.
	EXPECT_EQ(data_file_bound(), max_data_file_bytes);
	EXPECT_EQ(read_file(fine), "[a]\n[/a]\n");
}

TEST(filesystem, atomic_streams_replace_a_file_only_when_committed)
{
	temp_dir t;
	const std::string file = t.write("save", "old");
	{
		atomic_ostream out(file);
		ASSERT_TRUE(out.is_open());
		out << std::string(200000, 'n'); // larger than the stream's buffer
		// Part of the new text has left the buffer by now, so the unchanged file shows that it
		// went somewhere else.
		EXPECT_EQ(slurp(file), "old");
		EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()),
			2); // and a hidden temporary
	}           // dropped uncommitted
	EXPECT_EQ(slurp(file), "old");
	// The temporary is gone as well, not just ignored.
	EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
	{
		atomic_ostream out(file);
		out << "new";
		// Commit also closes the stream, so it works once: ok() still reports the success
		// afterwards, but a second commit throws.
		out.commit();
		EXPECT_TRUE(out.ok());
		EXPECT_FALSE(out.is_open());
		EXPECT_THROW(out.commit(), io_exception);
	}
	EXPECT_EQ(slurp(file), "new");
	EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);

	// The constructor does not throw when it cannot open its file. The stream is just in a failed
	// state, and a caller that never looks at it learns of the problem from commit.
	atomic_ostream nowhere(t.path() + "/missing/save");
	EXPECT_FALSE(nowhere.is_open());
	EXPECT_TRUE(nowhere.fail());
	EXPECT_THROW(nowhere.commit(), io_exception);
}

TEST(filesystem, get_dir_creates_one_level)
{
	temp_dir t;
	EXPECT_EQ(get_dir(t.path() + "/new"), t.path() + "/new");
	EXPECT_TRUE(fs::is_directory(t.path() + "/new"));
	// The parent "a" does not exist and is not made on the way, so the call fails with an empty
	// result.
	EXPECT_EQ(get_dir(t.path() + "/a/b"), "");
	EXPECT_TRUE(make_directory(t.path() + "/m"));
	// The result says whether the call created the directory, so an existing one gives false.
	EXPECT_FALSE(make_directory(t.path() + "/m"));
}

TEST(filesystem, delete_directory_stays_inside_the_tree)
{
	temp_dir t;
	const std::string outside_file = t.write("outside/keep.txt", "keep");
	t.write("outside/dir/inner.txt", "inner");
	t.write("tree/a.txt", "a");
	// Hidden entries must be removed too, since a directory that still holds one cannot be
	// deleted.
	t.write("tree/.hidden", "h");
	t.write("tree/sub/.git/config", "g");
	t.write("tree/sub/b.txt", "b");
	// A walk that followed this link would empty the outside folder.
	fs::create_directory_symlink(t.path() + "/outside", t.path() + "/tree/sub/to_dir");
	fs::create_symlink(outside_file, t.path() + "/tree/to_file");
	// Following this link finds nothing, so a deletion that asked whether the target exists would
	// skip it and then fail on a tree that is not empty.
	fs::create_symlink(t.path() + "/nowhere", t.path() + "/tree/dangling");

	EXPECT_TRUE(delete_directory(t.path() + "/tree"));
	EXPECT_FALSE(fs::exists(t.path() + "/tree"));
	EXPECT_EQ(slurp(outside_file), "keep");
	EXPECT_EQ(slurp(t.path() + "/outside/dir/inner.txt"), "inner");

	// A link given as the path is removed itself.
	fs::create_directory_symlink(t.path() + "/outside", t.path() + "/link");
	// Only the link goes; the folder it points to keeps its files.
	EXPECT_TRUE(delete_directory(t.path() + "/link"));
	EXPECT_EQ(slurp(outside_file), "keep");

	// A plain file.
	EXPECT_TRUE(delete_directory(outside_file));
	EXPECT_FALSE(fs::exists(outside_file));
	EXPECT_FALSE(delete_directory(t.path() + "/missing"));
}

TEST(filesystem, next_numbered_file)
{
	temp_dir t;
	const std::string dir = t.path();
	// Numbers start at 1 and are padded to eight digits.
	EXPECT_EQ(next_numbered_file(dir, 0), dir + "/00000001");

	for(int i = 1; i <= 5; ++i) {
		t.write("0000000" + std::to_string(i), "");
	}
	// Not ours: never counted, never removed.
	for(const char* foreign : {"notes.txt", "0000001x", "abcdefgh", "123", "00000099.bak"}) {
		t.write(foreign, "keep");
	}
	// The second argument is how many numbered files stay: with 3, files 1 and 2 go. The next name
	// is one above the highest number, and "00000099.bak" does not raise it to 100.
	EXPECT_EQ(next_numbered_file(dir, 3), dir + "/00000006");
	EXPECT_EQ(list(dir), (std::vector<std::string>{"00000003", "00000004", "00000005", "0000001x", "00000099.bak",
		"123", "abcdefgh", "notes.txt"}));

	// The same name again, because the call only proposes a name and does not create the file.
	EXPECT_EQ(next_numbered_file(dir, 1), dir + "/00000006");
	// Looking at the first entry is enough, as "00000005" sorts before every other name left.
	EXPECT_EQ(list(dir).front(), "00000005");

	// Past 99999999 the names grow to nine digits and are not reused.
	t.write("99999999", "");
	EXPECT_EQ(next_numbered_file(dir, 0), dir + "/100000000");
	t.write("100000000", "");
	// The highest number is found by value: as text, "100000000" sorts before "99999999" and would
	// be offered again.
	EXPECT_EQ(next_numbered_file(dir, 0), dir + "/100000001");
	// And when they run out, no name is given at all.
	t.write("2147483647", "");
	// 2147483647 is the largest 32-bit int, so there is no next number to give.
	EXPECT_EQ(next_numbered_file(dir, 0), "");
	EXPECT_TRUE(fs::exists(dir + "/2147483647"));
}

TEST(filesystem, user_data_tree_and_map_files)
{
	temp_dir t;
	cwd_scope cwd(t.path());
	data_dir_scope dd("");
	// Asked for only after the working directory has moved, since the path is built from it.
	const std::string user = get_user_data_dir();
	EXPECT_EQ(user, get_cwd() + "/userdata");
	// The tree is created once per process; make sure the folders used here exist.
	fs::create_directories(t.path() + "/userdata/data/maps");
	fs::create_directories(t.path() + "/userdata/editor/maps");
	EXPECT_EQ(get_prefs_file(), user + "/preferences");
	EXPECT_EQ(get_save_index_file(), user + "/save_index");
	EXPECT_EQ(get_cache_dir(), user + "/cache");
	// The test never makes this folder, so the calls above have created it.
	EXPECT_TRUE(fs::is_directory(user + "/cache"));
	EXPECT_EQ(get_intl_dir(), get_cwd() + "/po");

	// The same name is added from the weakest folder to the strongest, so each new file hides the
	// one before: data/maps wins over userdata/data/maps, which wins over userdata/editor/maps.
	t.write("userdata/editor/maps/m", "editor map");
	EXPECT_EQ(find_map_file("m"), "editor map");
	t.write("userdata/data/maps/m", "user map");
	EXPECT_EQ(find_map_file("m"), "user map");
	t.write("data/maps/m", "game map");
	EXPECT_EQ(find_map_file("m"), "game map");
	EXPECT_EQ(find_map_file("missing"), "");

	// Names from scenario data stay inside the map folders.
	t.write("secret", "secret");
	// From data/maps this path leads to the file just written, so the empty result is a refusal
	// and not a miss. The full path below is refused in the same way.
	EXPECT_EQ(find_map_file("../../secret"), "");
	EXPECT_EQ(find_map_file(t.path() + "/secret"), "");
}

} // namespace
