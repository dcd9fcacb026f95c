/*
 * Checks how the text of one side node becomes a team_info and how that goes back into a config.
 * Text passes through read_kvl_string into a config, then into the info constructor; written()
 * adds the way back through write(). The reading rules sit in a table of texts and checks that one
 * test walks through, and the later tests cover the written keys, a second save and load, and
 * number formatting. No side list is installed, so the results depend on the node alone. The last
 * test changes the locale of the whole process and has to put it back.
 */
#include "sides/team.hpp"

#include "base/game_config.hpp"
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

namespace {

using info = team::team_info;

config side_of(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

info read(const std::string& kvl)
{
	return info(side_of(kvl));
}

config written(const std::string& kvl)
{
	config out;
	read(kvl).write(out);
	return out;
}

// One row of the table. The rule is the text a failing check prints, kvl holds the side's keys
// without a surrounding [side] tag, and check gets a const info made for that row, so rows cannot
// influence one another.
struct reading_case
{
	const char* rule;
	const char* kvl;
	std::function<void(const info&)> check;
};

const reading_case reading_cases[] = {
	{"no controller: an AI side, not persistent", "side=1\n",
		[](const info& i) {
			// With no persistent key the flag follows the controller: false for this AI side, true
			// for the human side in the next row.
			EXPECT_EQ(i.controller, info::AI);
			EXPECT_FALSE(i.persistent);
		}},
	{"controller words are exact", "controller=human\n",
		[](const info& i) {
			EXPECT_EQ(i.controller, info::HUMAN);
			EXPECT_TRUE(i.persistent);
		}},
	{"another letter case is an AI side", "controller=Human\n",
		[](const info& i) { EXPECT_EQ(i.controller, info::AI); }},
	{"network", "controller=network\n", [](const info& i) { EXPECT_EQ(i.controller, info::NETWORK); }},
	{"null is an empty side", "controller=null\n", [](const info& i) { EXPECT_EQ(i.controller, info::EMPTY); }},
	{"NULL is an AI side", "controller=NULL\n", [](const info& i) { EXPECT_EQ(i.controller, info::AI); }},
	{"an unknown word is an AI side", "controller=computer\n",
		[](const info& i) { EXPECT_EQ(i.controller, info::AI); }},
	{"persistent yes is not 1", "controller=human\npersistent=yes\n",
		[](const info& i) { EXPECT_FALSE(i.persistent); }},
	{"persistent true is not 1", "persistent=true\n", [](const info& i) { EXPECT_FALSE(i.persistent); }},
	{"persistent 1 on an AI side", "controller=ai\npersistent=1\n", [](const info& i) { EXPECT_TRUE(i.persistent); }},
	{"share_view wins over share_maps", "share_view=yes\nshare_maps=yes\n",
		[](const info& i) {
			// Both keys say yes, but share_view clears share_maps on reading, so one flag is left
			// on.
			EXPECT_TRUE(i.share_view);
			EXPECT_FALSE(i.share_maps);
		}},
	{"neither share key: maps are shared", "side=2\n",
		[](const info& i) {
			EXPECT_TRUE(i.share_maps);
			EXPECT_FALSE(i.share_view);
		}},
	{"share_maps no", "share_maps=no\n", [](const info& i) { EXPECT_FALSE(i.share_maps); }},
	{"no gold and no start_gold: start_gold is 100", "side=1\n",
		[](const info& i) {
			// The default of 100 reaches start_gold only. The gold text stays empty, which keeps
			// "no gold given" apart from a real amount.
			EXPECT_EQ(i.start_gold, "100");
			EXPECT_EQ(i.gold, "");
		}},
	{"start_gold falls back to gold", "gold=250\n", [](const info& i) { EXPECT_EQ(i.start_gold, "250"); }},
	{"start_gold of its own", "gold=250\nstart_gold=75\n", [](const info& i) { EXPECT_EQ(i.start_gold, "75"); }},
	{"team_name falls back to the side text", "side=3\n", [](const info& i) { EXPECT_EQ(i.team_name, "3"); }},
	{"no side text: empty team name", "name=x\n", [](const info& i) { EXPECT_EQ(i.team_name, ""); }},
	{"team name of its own", "side=3\nteam_name=north\n", [](const info& i) { EXPECT_EQ(i.team_name, "north"); }},
	{"colour falls back to the side text", "side=4\n", [](const info& i) { EXPECT_EQ(i.colour, "4"); }},
	{"colour of its own", "side=4\ncolour=teal\n", [](const info& i) { EXPECT_EQ(i.colour, "teal"); }},
	{"save_id and current_player fall back to the description", "description=Rhenna\n",
		[](const info& i) {
			// The fallbacks form a chain: current_player takes save_id, and save_id takes the
			// description. With save_id=rh in the next row the chain stops one step earlier.
			EXPECT_EQ(i.save_id, "Rhenna");
			EXPECT_EQ(i.current_player, "Rhenna");
		}},
	{"current_player falls back to save_id", "description=Rhenna\nsave_id=rh\n",
		[](const info& i) {
			EXPECT_EQ(i.save_id, "rh");
			EXPECT_EQ(i.current_player, "rh");
		}},
	{"no description and no save_id: all empty", "side=1\n",
		[](const info& i) {
			EXPECT_EQ(i.save_id, "");
			EXPECT_EQ(i.current_player, "");
		}},
	{"AI defaults without [ai]", "side=1\n",
		[](const info& i) {
			EXPECT_EQ(i.villages_per_scout, 4);
			EXPECT_DOUBLE_EQ(i.leader_value, 3.0);
			EXPECT_DOUBLE_EQ(i.village_value, 1.0);
			EXPECT_EQ(i.ai_algorithm, "");
		}},
	{"a general [ai] gives the defaults",
		"[ai]\nvillages_per_scout=2\nleader_value=2.5\nvillage_value=0.5\nai_algorithm=tolmer\n"
		"recruitment_pattern=fighter, ,archer\n[/ai]\n",
		[](const info& i) {
			EXPECT_EQ(i.villages_per_scout, 2);
			EXPECT_DOUBLE_EQ(i.leader_value, 2.5);
			EXPECT_DOUBLE_EQ(i.village_value, 0.5);
			EXPECT_EQ(i.ai_algorithm, "tolmer");
			// The item between the two commas is a single space. It is trimmed to nothing and
			// dropped, so two entries remain, in the order given.
			EXPECT_EQ(i.recruitment_pattern, (std::vector<std::string>{"fighter", "archer"}));
			EXPECT_EQ(i.global_recruitment_pattern, i.recruitment_pattern);
		}},
	{"a block with turns gives no defaults but is kept", "[ai]\nturns=2\nvillages_per_scout=2\n[/ai]\n",
		[](const info& i) {
			// The block is tied to turn 2, so its value 2 must not replace the built-in 4.
			EXPECT_EQ(i.villages_per_scout, 4);
			// A failed ASSERT returns from this lambda only. That protects the index on the next
			// statement while the remaining rows still run.
			ASSERT_EQ(i.ai_params.size(), 1u);
			EXPECT_EQ(i.ai_params[0]["villages_per_scout"], "2");
		}},
	{"a block with time_of_day gives no defaults", "[ai]\ntime_of_day=dusk\nleader_value=9\n[/ai]\n",
		[](const info& i) { EXPECT_DOUBLE_EQ(i.leader_value, 3.0); }},
	{"later general blocks win, the side's own keys win over all",
		"villages_per_scout=5\n[ai]\nvillages_per_scout=2\nleader_value=2\n[/ai]\n[ai]\nleader_value=7\n[/ai]\n",
		[](const info& i) {
			// The side's own 5 beats the block's 2. For leader_value the side has no key, so the
			// blocks are applied in order: 2 first, then 7.
			EXPECT_EQ(i.villages_per_scout, 5);
			EXPECT_DOUBLE_EQ(i.leader_value, 7.0);
		}},
	{"numbers that are not numbers", "village_value=abc\nvillages_per_scout=x\nvillage_gold=3x\n",
		[](const info& i) {
			// Unreadable text gives 0, not the default that a missing key would give (1.0 here, 4
			// for villages_per_scout). Leading digits still count for village_gold, so "3x" is 3,
			// while action_bonus_count turns "4x" into 0.
			EXPECT_DOUBLE_EQ(i.village_value, 0.0);
			EXPECT_EQ(i.villages_per_scout, 0);
			EXPECT_EQ(i.income_per_village, 3);
		}},
	{"village_gold defaults to the game's village income", "side=1\n",
		[](const info& i) { EXPECT_EQ(i.income_per_village, game_config::village_income); }},
	{"action_bonus_count is strict", "action_bonus_count=4x\n",
		[](const info& i) { EXPECT_EQ(i.action_bonus_count, 0); }},
	{"recruit clean-up", "recruit= pike , ,bowman,,pike\n",
		[](const info& i) {
			// Names are trimmed, empty items dropped and the repeated pike merged. The set also
			// sorts them, which fixes the order in which recruits are written.
			EXPECT_EQ(i.can_recruit, (std::set<std::string>{"bowman", "pike"}));
		}},
	{"own recruitment pattern wins over the general one",
		"recruitment_pattern=scout\n[ai]\nrecruitment_pattern=fighter\n[/ai]\n",
		[](const info& i) { EXPECT_EQ(i.recruitment_pattern, (std::vector<std::string>{"scout"})); }},
	{"enemy list", "enemy=3, 5,,x\n",
		[](const info& i) {
			// An empty item vanishes, but a word that is no number stays in the list as 0.
			EXPECT_EQ(i.enemies, (std::vector<int>{3, 5, 0}));
		}},
	{"flags with defaults", "side=1\n",
		[](const info& i) {
			EXPECT_FALSE(i.objectives_changed);
			EXPECT_TRUE(i.allow_player);
			EXPECT_FALSE(i.disallow_observers);
			EXPECT_FALSE(i.no_leader);
		}},
	{"targets: the side's, then the general block's",
		"[target]\nid=a\nvalue=2.5x\n[/target]\n[ai]\n[target]\nid=b\n[/target]\n[/ai]\n",
		[](const info& i) {
			// The side's own target comes before the one from the general block, and the checks by
			// index below rely on that order.
			ASSERT_EQ(i.targets.size(), 2u);
			EXPECT_EQ(i.targets[0].criteria["id"], "a");
			EXPECT_DOUBLE_EQ(i.targets[0].value, 2.5);
			// The number is parsed to 2.5 for use, while the criteria keep the raw text "2.5x".
			EXPECT_EQ(i.targets[0].criteria["value"], "2.5x");
			EXPECT_EQ(i.targets[1].criteria["id"], "b");
			EXPECT_DOUBLE_EQ(i.targets[1].value, 0.0);
		}},
	{"[ai_memory] children merge", "[ai_memory]\na=1\n[/ai_memory]\n[ai_memory]\nb=2\na=3\n[/ai_memory]\n",
		[](const info& i) {
			// Blocks are merged in document order: a starts as 1 and the second block replaces it
			// with 3, while b is added.
			EXPECT_EQ(i.ai_memory["a"], "3");
			EXPECT_EQ(i.ai_memory["b"], "2");
		}},
};

TEST(team_info, reads_a_side_node)
{
	for(const reading_case& c : reading_cases) {
		SCOPED_TRACE(c.rule);
		// The temporary info lives until check returns, so the reference passed in stays valid for
		// the whole call.
		c.check(read(c.kvl));
	}
}

TEST(team_info, objectives_keep_their_translation)
{
	config cfg;
	cfg["objectives"] = translatable_string("Defeat the enemy", "korvane");
	const info i(cfg);
	// Copying the text through a plain string while reading would lose the translation mark.
	EXPECT_TRUE(i.objectives.translatable());
	config out;
	i.write(out);
	EXPECT_EQ(out["objectives"], i.objectives);
}

TEST(team_info, writes_its_keys)
{
	const config out = written("side=2\ncontroller=network\nrecruit=pike, bowman\nshare_view=yes\nshare_maps=yes\n"
							   "colour=teal blue\nleader_value=3.0\nvillage_value=0.25\nenemy=1, 3\n"
							   "[ai]\nrecruitment_pattern=pike\n[/ai]\n");
	EXPECT_EQ(out["controller"], "network");
	// Written as 0 or 1 because the reader takes "1" as true but neither "yes" nor "true"; a
	// written "yes" would be read back as false.
	EXPECT_EQ(out["persistent"], "0");
	EXPECT_EQ(out["recruit"], "bowman,pike");
	// The side has no pattern of its own, so the one taken from the general block is written as
	// the side's key.
	EXPECT_EQ(out["recruitment_pattern"], "pike");
	EXPECT_EQ(out["share_maps"], "no");
	EXPECT_EQ(out["share_view"], "yes");
	// Of "teal blue" just the first word is written.
	EXPECT_EQ(out["colour"], "teal");
	// Numbers are written in short form: 3.0 becomes "3", while 0.25 keeps its digits.
	EXPECT_EQ(out["leader_value"], "3");
	EXPECT_EQ(out["village_value"], "0.25");
	EXPECT_EQ(out["enemy"], "1,3");
	EXPECT_EQ(out["start_gold"], "100");
	EXPECT_EQ(out["allow_player"], "yes");
	EXPECT_EQ(out["objectives_changed"], "no");
	EXPECT_EQ(out.get_attribute("music"), "");
	EXPECT_EQ(out.get_children("ai").size(), 1u);
	// No [ai_memory] was read, so no empty child may appear in the output.
	EXPECT_EQ(out.child("ai_memory"), nullptr);
}

TEST(team_info, a_general_ai_target_survives_save_and_load_once)
{
	const char* kvl = "[target]\nid=own\nvalue=4\n[/target]\n[ai]\n[target]\nid=from_ai\nvalue=2\n[/target]\n[/ai]\n";
	config once;
	read(kvl).write(once);
	// The general block carries its target itself; the side writes only its own.
	ASSERT_EQ(once.get_children("target").size(), 1u);
	EXPECT_EQ(once.child("target")->get_attribute("id"), "own");
	ASSERT_EQ(once.child("ai")->get_children("target").size(), 1u);

	config twice;
	info(once).write(twice);
	// Reading yields two targets, own and from_ai. If write() put both at side level, the next
	// load would find three, and each further round would add another.
	EXPECT_EQ(twice, once);
	const info again(twice);
	ASSERT_EQ(again.targets.size(), 2u);
	EXPECT_EQ(again.targets[0].criteria["id"], "own");
	EXPECT_EQ(again.targets[1].criteria["id"], "from_ai");
}

TEST(team_info, numbers_do_not_follow_the_locale)
{
	const char* previous = std::setlocale(LC_ALL, nullptr);
	// The pointer from setlocale may be overwritten by a later call, so the name is copied before
	// the locale changes.
	const std::string saved = previous != nullptr ? previous : "C";
	// German uses a decimal comma, so a conversion that follows the locale would stop at the point
	// and read "2.5" as 2. If the locale is missing, the call changes nothing and there is nothing
	// to restore before skipping.
	if(std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
		GTEST_SKIP() << "de_DE.UTF-8 is not installed";
	}
	const info i = read("leader_value=2.5\n[target]\nvalue=1.5\n[/target]\n");
	config out;
	i.write(out);
	// Reading and writing are both done by now. Restoring before the checks keeps the German
	// locale away from the tests that follow.
	std::setlocale(LC_ALL, saved.c_str());
	EXPECT_DOUBLE_EQ(i.leader_value, 2.5);
	EXPECT_DOUBLE_EQ(i.targets[0].value, 1.5);
	EXPECT_EQ(out["leader_value"], "2.5");
}

} // namespace
