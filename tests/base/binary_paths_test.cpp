#include "base/binary_paths.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using korvane::test::cwd_scope;
using korvane::test::temp_dir;
namespace fs = std::filesystem;

config binary_path_config(const std::vector<std::string>& paths)
{
	config cfg;
	for(const std::string& p : paths) {
		cfg.add_child("binary_path")["path"] = p;
	}
	return cfg;
}

TEST(binary_paths, search_lists)
{
	const std::string old_data_dir = game_config::data_dir;
	game_config::data_dir.clear();
	const std::string user = get_user_data_dir();

	clear_binary_paths_cache();
	EXPECT_EQ(get_binary_paths("images"), (std::vector<std::string>{user + "/images/", "images/"}));

	{
		binary_paths_manager first(binary_path_config({"data/core", "data/extra/"}));
		EXPECT_EQ(get_binary_paths("sounds"),
			(std::vector<std::string>{user + "/sounds/", "sounds/", user + "/data/core/sounds/", "data/core/sounds/",
				user + "/data/extra/sounds/", "data/extra/sounds/"}));
		{
			// The same path again adds nothing, and its cleanup takes nothing away.
			binary_paths_manager second(binary_path_config({"data/core"}));
		}
		EXPECT_EQ(get_binary_paths("sounds").size(), 6u);

		game_config::data_dir = "/games/korvane";
		clear_binary_paths_cache();
		EXPECT_EQ(get_binary_paths("music")[1], "/games/korvane/music/");
		EXPECT_EQ(get_binary_paths("music").size(), 9u);
	}
	// The manager's paths are gone with it.
	EXPECT_EQ(get_binary_paths("sounds").size(), 3u);
	game_config::data_dir = old_data_dir;
}

TEST(binary_paths, file_location)
{
	temp_dir t;
	cwd_scope cwd(t.path());
	const std::string old_data_dir = game_config::data_dir;
	game_config::data_dir.clear();
	t.write("misc/logo.png", "png");
	t.write("data/core/images/misc/unit.png", "png");
	t.write("images/misc/plain.png", "png");

	binary_paths_manager paths(binary_path_config({"data/core"}));
	// A name that exists as it stands is taken before any binary path.
	EXPECT_EQ(get_binary_file_location("images", "misc/logo.png"), "misc/logo.png");
	EXPECT_EQ(get_binary_file_location("images", "misc/unit.png"), "data/core/images/misc/unit.png");
	EXPECT_EQ(get_binary_file_location("images", "misc/plain.png"), "images/misc/plain.png");
	EXPECT_EQ(get_binary_file_location("images", "misc/none.png"), "");
	// An empty name gives the first search directory that exists.
	EXPECT_EQ(get_binary_file_location("images", ""), "images/");
	game_config::data_dir = old_data_dir;
}

TEST(binary_paths, checksum_round_trip)
{
	EXPECT_EQ(file_tree_checksum(config()), file_tree_checksum());

	file_tree_checksum sum;
	sum.nfiles = 12;
	sum.sum_size = 4000000000u;
	sum.modified = 1700000000;
	config cfg;
	sum.write(cfg);
	EXPECT_EQ(cfg["nfiles"].str(), "12");
	EXPECT_EQ(cfg["size"].str(), "4000000000");
	EXPECT_EQ(cfg["modified"].str(), "1700000000");
	EXPECT_EQ(file_tree_checksum(cfg), sum);
	file_tree_checksum other = sum;
	other.modified = 1;
	EXPECT_NE(other, sum);

	// A checksum written before the nanoseconds were kept reads as 0 of them.
	sum.modified_ns = 250;
	sum.write(cfg);
	EXPECT_EQ(cfg["modified_ns"].str(), "250");
	EXPECT_EQ(file_tree_checksum(cfg), sum);
	cfg.remove_attribute("modified_ns");
	EXPECT_NE(file_tree_checksum(cfg), sum);
	EXPECT_EQ(file_tree_checksum(cfg).modified_ns, 0);
}

TEST(binary_paths, tree_checksum)
{
	temp_dir t;
	t.write("tree/a.cfg", "12345");
	t.write("tree/sub/b.cfg", "123");
	t.write("tree/.hidden", "123456789");
	t.write("tree/images/x.png", "123456789");
	t.write("tree/sub/sounds/x.wav", "123456789");
	// A link back up the tree, two links to a folder itself and a second name
	// of a file: each real file and folder is counted once.
	fs::create_directory_symlink(t.path() + "/tree", t.path() + "/tree/sub/loop");
	fs::create_directory_symlink(".", t.path() + "/tree/sub/a");
	fs::create_directory_symlink(".", t.path() + "/tree/sub/b");
	fs::create_symlink("b.cfg", t.path() + "/tree/sub/c.cfg");

	file_tree_checksum sum;
	get_file_tree_checksum_internal(t.path() + "/tree", sum);
	EXPECT_EQ(sum.nfiles, 2u);
	EXPECT_EQ(sum.sum_size, 8u);
	EXPECT_GT(sum.modified, 0);

	for(const char* link : {"loop", "a", "b", "c.cfg"}) {
		fs::remove(t.path() + "/tree/sub/" + link);
	}
	file_tree_checksum plain;
	get_file_tree_checksum_internal(t.path() + "/tree", plain);
	EXPECT_EQ(plain.nfiles, 2u);
	EXPECT_EQ(plain.sum_size, 8u);

	// The data trees: "data/" and the user's data folder, computed once.
	cwd_scope cwd(t.path());
	const std::string old_data_dir = game_config::data_dir;
	game_config::data_dir.clear();
	get_user_data_dir();
	t.write("data/x.cfg", "1234");
	t.write("userdata/data/y.cfg", "12");
	const file_tree_checksum& data = data_tree_checksum();
	EXPECT_EQ(data.sum_size, 6u);
	EXPECT_EQ(&data_tree_checksum(), &data);
	game_config::data_dir = old_data_dir;
}

} // namespace
