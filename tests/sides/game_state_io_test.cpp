/*
 * Writes game_state records as text, as gzip and as config, reads them back and checks which parts
 * survive and which defaults fill the gaps. text_of produces the text form and registry supplies
 * the unit types for reading. Besides the state itself, a save carries the statistics, which are
 * global: reading a save can replace them and a full save includes them. The fixture therefore
 * clears them around every test and pins the version string, which is written into each save.
 */
#include "sides/game_state_io.hpp"

#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/statistics.hpp"
#include "support/save_fixture.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using korvane::test::captured_log;
using korvane::test::cerr_capture;
using korvane::test::parse_kvl;
using korvane::test::severity_scope;
using korvane::test::version_scope;

namespace {

const game_data* registry()
{
	return &korvane::test::save_unit_data().data;
}

std::string text_of(const game_state& s, write_mode mode = full, bool compress = false)
{
	// The inner block ends the writer before the text is taken, so output that it finishes only on
	// destruction, such as the end of a gzip stream, is included.
	std::ostringstream out;
	{
		config_writer w(out, compress, "korvane");
		write_game(w, s, mode);
	}
	return out.str();
}

class game_state_io : public ::testing::Test
{
protected:
	void SetUp() override { statistics_clear(); }
	void TearDown() override { statistics_clear(); }
	// The version is one of the written keys; with the program's real one, the golden file would
	// stop matching at each release.
	version_scope version{"1.0.0-golden"};
	cerr_capture err;
};

// Golden: every part of a save in its fixed order, plain and through gzip; a
// save read back and written again gives the same bytes.
TEST_F(game_state_io, golden_save_round_trips_byte_for_byte)
{
	game_state s;
	korvane::test::fill_rich_game_state(s);
	const std::string golden_file = KORVANE_FIXTURES_DIR "/saves/rich_game.cfg";
	const std::string plain = text_of(s);
	// The temporary stream closes at the end of its statement, so the read below sees the complete
	// new file. A run with the variable set therefore compares the text with itself and proves
	// only the later steps.
	if(std::getenv("KORVANE_WRITE_GOLDEN") != nullptr) {
		// After a deliberate change of the format: review the difference before committing it.
		std::ofstream(golden_file, std::ios::binary) << plain;
	}
	const std::string golden = korvane::test::slurp(golden_file);
	ASSERT_EQ(plain, golden);
	const std::string gz = text_of(s, full, true);
	EXPECT_EQ(korvane::test::gunzip(gz), golden);

	config cfg;
	read_kvl_string(cfg, plain);
	// Without this the second text could take its statistics from the memory of the first, and a
	// reader that dropped them would go unnoticed.
	statistics_clear();
	const game_state back(registry(), cfg, false);
	EXPECT_EQ(text_of(back), golden);
	// Compares the compressed bytes themselves, so nothing in the stream, its header included, may
	// differ between two writes of the same state.
	EXPECT_EQ(text_of(back, full, true), gz);
}

TEST_F(game_state_io, what_each_mode_writes)
{
	game_state empty;
	const std::string text = text_of(empty, snapshot_only);
	// An empty record still has its generator keys, defaults and an empty [variables].
	EXPECT_EQ(text, "version=\"1.0.0-golden\"\ndifficulty=\"NORMAL\"\nrandom_seed=\""
						+ std::to_string(empty.get_random_seed())
						+ "\"\nrandom_calls=\"0\"\n[variables]\n[/variables]\n");
	config cfg;
	// The config form sets every one of these keys even when its value is empty, while the text
	// form above leaves the empty ones out. Code that reads the config may rely on the key being
	// there.
	write_game_config(empty, cfg, snapshot_only);
	for(const char* key :
		{"label", "abbrev", "version", "scenario", "next_scenario", "completion", "campaign", "campaign_type",
			"difficulty", "campaign_define", "campaign_extra_defines", "random_seed", "random_calls"}) {
		EXPECT_EQ(cfg.values().count(key), 1u) << key;
	}
	EXPECT_NE(cfg.child("variables"), nullptr);
	// Statistics belong to a full save, so snapshot_only leaves them out.
	EXPECT_EQ(cfg.child("statistics"), nullptr);

	// Replay data that already holds a [replay] is left out; the rest of a full save stays.
	game_state s;
	s.replay_data = parse_kvl("[replay]\n[command]\n[/command]\n[/replay]\n");
	config full_cfg;
	write_game_config(s, full_cfg, full);
	EXPECT_EQ(full_cfg.child("replay"), nullptr);
	for(const char* tag : {"snapshot", "replay_start", "statistics"}) {
		EXPECT_NE(full_cfg.child(tag), nullptr) << tag;
	}
	EXPECT_EQ(text_of(s).find("[replay]"), std::string::npos);
}

TEST_F(game_state_io, players_and_menu_items_in_text_and_config_form)
{
	// Level 3 is needed for the "added unit" line, which is a debug message.
	severity_scope debug("engine", 3);
	captured_log log;
	game_state s;
	korvane::test::fill_rich_game_state(s);
	// Both records are changed after the fill, to take a set flag and an empty recruit list
	// through the round trip.
	s.players["Maren"].gold_add = true;
	s.players["Brisk"].can_recruit.clear();

	config cfg;
	write_game_config(s, cfg, snapshot_only);
	const config& maren = *cfg.find_child("player", "save_id", translatable_string("Maren"));
	EXPECT_EQ(maren["gold_add"], "true");
	EXPECT_EQ(maren["can_recruit"], "Test Pikeman,Test Slinger");
	EXPECT_EQ(maren.get_children("unit").size(), 2u);
	EXPECT_NE(log.str().find("added unit 'Oswy' to player 'Maren'\n"), std::string::npos);
	// The config form keeps the description translatable; the text form writes its text.
	const config& beacon = *cfg.find_child("menu_item", "id", translatable_string("beacon"));
	EXPECT_TRUE(beacon["description"].translatable());
	EXPECT_EQ(beacon["needs_select"], "yes");
	EXPECT_NE(beacon.child("show_if"), nullptr);
	EXPECT_EQ(beacon.child("filter_location"), nullptr);

	config from_text;
	read_kvl_string(from_text, text_of(s, snapshot_only));
	const game_state back(registry(), from_text);
	ASSERT_EQ(back.players.size(), 2u);
	const player_info& m = back.players.at("Maren");
	EXPECT_EQ(m.gold, 77);
	EXPECT_TRUE(m.gold_add); // a save at a scenario's start keeps adding the carried gold
	EXPECT_EQ(m.available_units.size(), 2u);
	EXPECT_EQ(m.available_units[1].description(), "Maren");
	EXPECT_TRUE(back.players.at("Brisk").can_recruit.empty());
	// A negative amount is kept as it is and not raised to zero.
	EXPECT_EQ(back.players.at("Brisk").gold, -1);
	ASSERT_EQ(back.menu_items.count("beacon"), 1u);
	EXPECT_FALSE(back.menu_items.at("beacon")->description.translatable());
	EXPECT_EQ(back.menu_items.at("beacon")->description.str(), "Light the beacon");
	EXPECT_EQ(back.version, "1.0.0-golden");
}

// The reading rules: defaults, the snapshot, show_replay, players and seeds.
TEST_F(game_state_io, reading_rules)
{
	// Each row is a save's text, the show_replay flag passed to the constructor, and the checks on
	// the state that results.
	struct row
	{
		const char* name;
		const char* text;
		bool show_replay;
		std::function<void(const game_state&)> check;
	};
	const std::vector<row> rows = {
		{"defaults", "", false,
			[](const game_state& s) {
				EXPECT_EQ(s.difficulty, "NORMAL");
				EXPECT_EQ(s.campaign_type, "scenario");
				// The same 42 is used for a missing seed and, in the next row, for one that does
				// not parse.
				EXPECT_EQ(s.get_random_seed(), 42);
				EXPECT_EQ(s.get_random_calls(), 0u);
				EXPECT_TRUE(s.players.empty());
				EXPECT_TRUE(s.snapshot.empty());
			}},
		{"a seed that is no number", "random_seed=x7\n", false,
			[](const game_state& s) { EXPECT_EQ(s.get_random_seed(), 42); }},
		{"the top-level call count is not used", "random_seed=7\nrandom_calls=5\n", false,
			[](const game_state& s) {
				EXPECT_EQ(s.get_random_seed(), 7);
				// With no calls counted, the generator's pool is still the seed itself.
				EXPECT_EQ(s.get_random_pool(), 7);
				EXPECT_EQ(s.get_random_calls(), 0u);
			}},
		{"snapshot taken",
			"random_seed=7\n[player]\nsave_id=top\n[/player]\n[snapshot]\nrandom_calls=3\n"
			"[player]\nsave_id=snap\n[/player]\n[/snapshot]\n",
			false,
			[](const game_state& s) {
				// The snapshot's players replace the top-level ones and are not merged with them.
				EXPECT_EQ(s.players.count("snap"), 1u);
				EXPECT_EQ(s.players.count("top"), 0u);
				EXPECT_EQ(s.get_random_calls(), 3u);
				// The seed comes from the top level, as the snapshot has none, and the count from
				// the snapshot: the generator starts at 7 and is stepped three times, which puts
				// it where it was when the game was saved.
				EXPECT_EQ(s.get_random_pool(), game_random::advance(7, 3));
				EXPECT_EQ(s.snapshot["random_calls"], "3");
			}},
		{"show_replay skips the snapshot",
			"random_seed=7\n[player]\nsave_id=top\n[/player]\n[snapshot]\n"
			"random_calls=3\n[player]\nsave_id=snap\n[/player]\n[/snapshot]\n",
			true,
			[](const game_state& s) {
				// The same save as in the row before, read for its replay: it must start from the
				// beginning, with the top-level players and no random calls made.
				EXPECT_EQ(s.players.count("top"), 1u);
				EXPECT_EQ(s.players.count("snap"), 0u);
				EXPECT_EQ(s.get_random_calls(), 0u);
				EXPECT_TRUE(s.snapshot.empty());
			}},
		{"an empty snapshot is a start-of-scenario save", "[player]\nsave_id=top\n[/player]\n[snapshot]\n[/snapshot]\n",
			false,
			[](const game_state& s) {
				EXPECT_EQ(s.players.count("top"), 1u);
				EXPECT_TRUE(s.snapshot.empty());
			}},
		{"a bad snapshot call count", "random_seed=9\n[snapshot]\nrandom_calls=-4\n[/snapshot]\n", false,
			[](const game_state& s) { EXPECT_EQ(s.get_random_calls(), 0u); }},
		{"save ids",
			"[player]\nname=nobody\n[/player]\n[player]\nsave_id=a\ngold=5\n[/player]\n"
			"[player]\nsave_id=a\ngold=9\n[/player]\n",
			false,
			[](const game_state& s) {
				// The entry without a save_id is skipped with a message, and of two entries with
				// the same id the first counts, so the gold is 5 and not 9.
				ASSERT_EQ(s.players.size(), 1u);
				EXPECT_EQ(s.players.at("a").gold, 5);
			}},
		{"player fields",
			"[player]\nsave_id=p\ngold=12abc\ngold_add=yes\ncan_recruit=\" a, ,b \"\n[/player]\n"
			"[player]\nsave_id=q\n[/player]\n",
			false,
			[](const game_state& s) {
				const player_info& p = s.players.at("p");
				// Digits at the front are read and the rest ignored, so "12abc" gives 12. In the
				// list, spaces are trimmed and empty items dropped, so " a, ,b " gives a and b.
				EXPECT_EQ(p.gold, 12);
				EXPECT_TRUE(p.gold_add);
				EXPECT_EQ(p.can_recruit, (std::set<std::string>{"a", "b"}));
				EXPECT_EQ(s.players.at("q").gold, 0);
				EXPECT_FALSE(s.players.at("q").gold_add);
			}},
		{"lists and copies",
			"campaign_extra_defines=\"A, ,B\"\n[replay]\nx=1\n[/replay]\n[replay_start]\n"
			"y=2\n[/replay_start]\n[variables]\nv=3\n[/variables]\n",
			false,
			[](const game_state& s) {
				EXPECT_EQ(s.campaign_extra_defines, (std::vector<std::string>{"A", "B"}));
				EXPECT_EQ(s.replay_data["x"], "1");
				EXPECT_EQ(s.starting_pos["y"], "2");
				EXPECT_EQ(s.get_variables()["v"], "3");
			}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		const game_state s(registry(), parse_kvl(r.text), r.show_replay);
		r.check(s);
	}
	// Checked after the loop because the fixture's capture collects the output of all rows; this
	// message comes from the "save ids" row.
	EXPECT_NE(err.str().find("Corrupted player entry: NULL save_id\n"), std::string::npos);
	EXPECT_NE(err.str().find("scenario: ''\nnext_scenario: ''\n"), std::string::npos);
}

TEST_F(game_state_io, statistics_are_replaced_only_by_a_save_that_has_them)
{
	statistics_read(parse_kvl(korvane::test::rich_statistics_text()));
	// The state is built for its side effect: reading a save touches the global statistics. This
	// one has no [statistics], so the record read before stays.
	const game_state without(registry(), parse_kvl("label=x\n"));
	EXPECT_EQ(statistics_records().size(), 1u);
	const game_state with(registry(), parse_kvl("[statistics]\n[/statistics]\n"));
	// The presence of the node decides, not its content: an empty [statistics] still replaces the
	// old records with nothing.
	EXPECT_TRUE(statistics_records().empty());
}

TEST_F(game_state_io, get_player_warns_about_missing_players)
{
	severity_scope warnings("engine", 1);
	captured_log log;
	game_state s;
	s.players["a"].gold = 3;
	ASSERT_NE(s.get_player("a"), nullptr);
	EXPECT_EQ(s.get_player("a")->gold, 3);
	// A missing player gives null and is not created, so callers have to check the pointer.
	EXPECT_EQ(s.get_player("b"), nullptr);
	EXPECT_EQ(log.str(), "warning engine: player b does not exist.\n");
	// At level 0 the warning is suppressed but the answer stays null; the log still holds only the
	// line about b.
	severity_scope quiet("engine", 0);
	EXPECT_EQ(s.get_player("c"), nullptr);
	EXPECT_EQ(log.str(), "warning engine: player b does not exist.\n");
}

TEST_F(game_state_io, copy_era_to_snapshot)
{
	const struct
	{
		const char* before;
		// Null means that the config must come out unchanged, which holds when the start, its era
		// or the snapshot is absent.
		const char* after;
	} cases[] = {
		{"[replay_start]\n[era]\nid=e\n[/era]\n[/replay_start]\n", nullptr},     // no snapshot
		{"[replay_start]\n[/replay_start]\n[snapshot]\n[/snapshot]\n", nullptr}, // no era
		{"[snapshot]\n[/snapshot]\n", nullptr},                                  // no start
		{"[replay_start]\n[era]\nid=e\n[/era]\n[/replay_start]\n[snapshot]\n[era]\nid=old\n[/era]\n[/snapshot]\n",
			"[replay_start]\n[era]\nid=e\n[/era]\n[/replay_start]\n[snapshot]\n[era]\nid=old\n[/era]\n[era]\n"
			"id=e\n[/era]\n[/snapshot]\n"},
	};
	for(const auto& c : cases) {
		config cfg = parse_kvl(c.before);
		copy_era_to_snapshot(cfg);
		EXPECT_EQ(cfg, parse_kvl(c.after != nullptr ? c.after : c.before)) << c.before;
	}
	config twice = parse_kvl("[replay_start]\n[era]\nid=e\n[/era]\n[/replay_start]\n[snapshot]\n[/snapshot]\n");
	// The era is appended without looking for one that is already there, as the "old" case above
	// also shows, so two calls leave two copies. It should run once for each loaded save.
	copy_era_to_snapshot(twice);
	copy_era_to_snapshot(twice);
	EXPECT_EQ(twice.child("snapshot")->get_children("era").size(), 2u);
}

} // namespace
