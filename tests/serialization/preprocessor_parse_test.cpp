// Preprocessing followed by parsing, as the game reads its data.

#include "serialization/preprocessor.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "serialization/parser.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvane::test::data_dir_scope;
using korvane::test::slurp;
using korvane::test::temp_dir;

config preprocess_and_parse(const std::string& name, preproc_map* defines, std::string* log)
{
	config cfg;
	scoped_istream in = preprocess_file(name, defines, log);
	read_kvl(cfg, *in, log);
	return cfg;
}

TEST(preprocess_and_parse, fixture_tree)
{
	const std::string root = std::string(KORVANE_FIXTURES_DIR) + "/kvl_tree";
	data_dir_scope dd(root);
	preproc_map defines;
	defines["MULTIPLAYER"] = preproc_define();
	std::string log;
	const config cfg = preprocess_and_parse("data/", &defines, &log);
	EXPECT_EQ(log, "");

	config expected;
	read_kvl_string(expected, slurp(root + "/expected.cfg"));
	EXPECT_EQ(cfg, expected) << cfg.debug() << "\nexpected:\n" << expected.debug();

	// Translatable values keep the text domain in force where they were written.
	ASSERT_EQ(cfg.get_children("unit").size(), 4u);
	// A macro's text is in the domain of its definition.
	const config& bowman = *cfg.get_children("unit")[3];
	EXPECT_EQ(translatable_string::walker(bowman.get_attribute("description")).textdomain(), "korvane-units");
	EXPECT_EQ(translatable_string::walker(bowman.get_attribute("name")).textdomain(), "korvane");

	// The definitions of the data stay in the caller's table.
	EXPECT_EQ(defines.count("ATTACK"), 1u);
	EXPECT_EQ(defines.count("VERSION"), 1u);

	// Without MULTIPLAYER the other branch is taken.
	preproc_map none;
	const config campaign = preprocess_and_parse("data/", &none, &log);
	ASSERT_NE(campaign.child("settings"), nullptr);
	EXPECT_EQ(campaign.child("settings")->get_attribute("mode").str(), "campaign");
}

TEST(preprocess_and_parse, positions_of_parse_errors)
{
	temp_dir t;
	data_dir_scope dd(t.path());
	t.write("data/a.cfg", "[a]\n{b.cfg}\n[/a]\n");
	t.write("data/b.cfg", "x=1\n[/wrong]\n");
	try {
		preprocess_and_parse("data/a.cfg", nullptr, nullptr);
		FAIL();
	} catch(const config::error& e) {
		EXPECT_NE(e.message.find("data/b.cfg:2 included from data/a.cfg:2"), std::string::npos) << e.message;
	}
}

TEST(preprocess_and_parse, cut_off_text_is_not_taken_for_whole)
{
	temp_dir t;
	data_dir_scope dd(t.path());
	t.write("data/a.cfg", "[a]\n[/a]\n[b]\n    text=\"open\n[/b]\n");
	std::string log;
	config cfg;
	scoped_istream in = preprocess_file("data/a.cfg", nullptr, &log);
	try {
		read_kvl(cfg, *in, &log);
		FAIL() << "a preprocessing error must not end the text silently";
	} catch(const preproc_config::error& e) {
		EXPECT_EQ(e.message, "Quoted string not terminated at data/a.cfg:6");
	}
	EXPECT_EQ(log, "Quoted string not terminated at data/a.cfg:6\n");
}

// The game's own data directory reads without a complaint.
TEST(preprocess_and_parse, game_data_directory)
{
	data_dir_scope dd(KORVANE_SOURCE_DIR);
	std::string log;
	preproc_map defines;
	const config cfg = preprocess_and_parse("data/", &defines, &log);
	EXPECT_EQ(log, "");
	EXPECT_FALSE(cfg.get_children("binary_path").empty());
}

} // namespace
