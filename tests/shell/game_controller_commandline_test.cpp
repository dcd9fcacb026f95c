// The command-line multiplayer game: reading its options and building the
// level from a small game configuration, nothing played; and the game
// controller's part, which without "--multiplayer" only resets the state.

#include "shell/game_controller.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "support/game_controller_access.hpp"
#include "support/kvl_text.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;
using korvane::test::slurp;

const std::string fixtures = KORVANE_FIXTURES_DIR "/shell/mp/";

const config& game_cfg()
{
	static const config cfg = parse(slurp(fixtures + "game_config.cfg"));
	return cfg;
}

struct built
{
	commandline_level level;
	std::string err;
};

built build(const std::vector<std::string>& args, unsigned seed = 1, bool windowless = false)
{
	std::srand(seed);
	std::ostringstream err;
	built b{build_commandline_level(args, game_cfg(), err, windowless), err.str()};
	return b;
}

std::vector<std::string> side_values(const config& level, const char* key)
{
	std::vector<std::string> out;
	for(const config* side : level.get_children("side")) {
		out.push_back((*side)[key].str());
	}
	return out;
}

TEST(commandline_level, refusals_and_missing_data_have_their_messages_and_codes)
{
	struct
	{
		std::vector<std::string> args;
		int code;
		std::string err;
	} cases[] = {
		{{"--era=a=b"}, 2, "invalid argument '--era=a=b'\n"},
		{{"--colour1=red"}, 2, "counted sides: 1\nunrecognized option: '--colour1'\n"},
		{{"--speed=3"}, 2, "unrecognized option: '--speed'\n"},
		// Two digits: the last is the side, the rest no option.
		{{"--side10=Wardens"}, 2, "unrecognized option: '--side10'\n"},
		{{"--parm1=aggression"}, 2, "counted sides: 1\nargument to '--parm1' must be in the format name:value\n"},
		{{"--parm2=a:b:c"}, 2, "counted sides: 2\nargument to '--parm2' must be in the format name:value\n"},
		{{"--scenario=none"}, 1, "Could not find scenario 'none'\n"},
		{{"--era=none"}, 1, "Could not find era 'none'\n"},
		{{"--era=no_factions"}, 1, "Could not find multiplayer side\n"},
		{{"--side2=Lost"}, 1, "counted sides: 2\nCould not find side 'Lost' for side 2\n"},
		{{"--era=no_random"}, 1, "Could not find side 'default' for side 1\n"},
		{{"--era=nothing_left"}, 1, "Could not find any non-random faction for side 1\n"},
		{{"--era=all_excepted", "--side1=Wardens"}, 1,
			"counted sides: 1\nCould not find any non-random faction for side 2\n"},
		// The scenario is looked up before the later options' sides are resolved.
		{{"--scenario=none", "--side1=Lost"}, 1, "counted sides: 1\nCould not find scenario 'none'\n"},
		// An option without its value is refused, not taken as its default.
		{{"--scenario="}, 2, "option '--scenario' needs a value\n"},
		{{"--controller2= "}, 2, "option '--controller2' needs a value\n"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(::testing::PrintToString(c.args));
		const built b = build(c.args);
		EXPECT_EQ(b.level.code, c.code);
		EXPECT_EQ(b.err, c.err);
	}
}

TEST(commandline_level, defaults_counted_sides_and_side_zero)
{
	// Only "--multiplayer": the default scenario and era, 50 turns, random factions.
	built b = build({});
	ASSERT_EQ(b.level.code, 0) << b.err;
	EXPECT_EQ(b.err, "");
	EXPECT_EQ(b.level.level["id"], "multiplayer_The_Freelands");
	EXPECT_EQ(b.level.level["turns"], "50");
	EXPECT_EQ(side_values(b.level.level, "side"), (std::vector<std::string>{"1", "2"}));
	EXPECT_EQ(side_values(b.level.level, "canrecruit"), (std::vector<std::string>{"1", "1"}));
	for(const std::string& id : side_values(b.level.level, "id")) {
		EXPECT_TRUE(id == "Wardens" || id == "Barrow" || id == "Glimmers") << id;
	}
	EXPECT_FALSE(b.level.exit_at_end);

	// A third side is added and counted once; the highest number counts.
	b = build({"--controller3=ai", "--side3=Barrow", "--side1=Wardens", "--exit-at-end", "data-dir"});
	ASSERT_EQ(b.level.code, 0) << b.err;
	EXPECT_EQ(b.err, "counted sides: 3\nnow adding side...\n");
	EXPECT_EQ(side_values(b.level.level, "side"), (std::vector<std::string>{"1", "2", "3"}));
	EXPECT_EQ(side_values(b.level.level, "controller"), (std::vector<std::string>{"human", "human", "ai"}));
	EXPECT_EQ(side_values(b.level.level, "type")[2], "Gravewright");
	EXPECT_EQ(side_values(b.level.level, "canrecruit")[2], "1");
	EXPECT_TRUE(b.level.exit_at_end);

	// Side 0 is read and reaches no side; a later value replaces an earlier one.
	b = build({"--controller0=ai", "--turns=9", "--turns=12", "--side1=Glimmers", "--side1=Wardens"});
	ASSERT_EQ(b.level.code, 0) << b.err;
	EXPECT_EQ(b.err, "counted sides: 1\n");
	EXPECT_EQ(side_values(b.level.level, "controller"), (std::vector<std::string>{"human", "human"}));
	EXPECT_EQ(b.level.level["turns"], "12");
	EXPECT_EQ(side_values(b.level.level, "id")[0], "Wardens");
}

TEST(commandline_level, without_a_window_a_side_for_a_person_is_refused_by_name_and_option)
{
	struct
	{
		std::vector<std::string> args;
		int code;
		std::string err;
	} cases[] = {
		{{}, 2,
			"side 1 is played by a person, which needs a window: give --controller1=ai to make it a computer player\n"},
		{{"--controller1=ai"}, 2,
			"counted sides: 1\nside 2 is played by a person, which needs a window: give --controller2=ai to make it a "
			"computer player\n"},
		{{"--controller1=ai", "--controller2=ai"}, 0, "counted sides: 1\ncounted sides: 2\n"},
		// A side that names no controller is the computer's.
		{{"--scenario=duel", "--controller1=ai"}, 0, "counted sides: 1\n"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(::testing::PrintToString(c.args));
		const built b = build(c.args, 1, true);
		EXPECT_EQ(b.level.code, c.code);
		EXPECT_EQ(b.err, c.err);
	}
}

TEST(commandline_level, the_built_level_is_the_golden_one)
{
	const built b = build({"--scenario=duel", "--turns=7", "--side1=Wardens", "--side2=Barrow", "--controller1=ai",
		"--algorithm1=sample_ai", "--parm1=caution:0.25", "--parm1=aggression:0.9", "--parm1=aggression:0.5",
		"--parm2=village_value:2"});
	ASSERT_EQ(b.level.code, 0) << b.err;
	// The faction joins the scenario's side; the parameters go to the side and a new [ai] after its own, in name order.
	EXPECT_EQ(kvl_string(b.level.level), slurp(fixtures + "golden_level.cfg"));
}

TEST(commandline_level, a_random_faction_is_drawn_evenly_over_seeds_from_its_choices)
{
	std::map<std::string, int> drawn;
	for(unsigned seed = 1; seed <= 600; ++seed) {
		const built b = build({"--side2=Wardens"}, seed);
		ASSERT_EQ(b.level.code, 0) << b.err;
		++drawn[side_values(b.level.level, "id")[0]];
	}
	// "Lost" is excepted (and missing), the random faction never drawn.
	ASSERT_EQ(drawn.size(), 3u) << ::testing::PrintToString(drawn);
	for(const auto& d : drawn) {
		EXPECT_GT(d.second, 150) << d.first;
		EXPECT_LT(d.second, 250) << d.first;
	}
}

TEST(commandline_level, without_multiplayer_the_controller_only_resets_the_state)
{
	korvane::test::prefs_sandbox box;
	::setenv("SDL_VIDEODRIVER", "dummy", 1);
	::setenv("SDL_AUDIODRIVER", "none", 1);
	korvane::test::controller_with_args gc({"--nosound"});
	game_controller_access::state(*gc).campaign_type = "scenario";
	EXPECT_TRUE(gc->play_multiplayer_commandline());
	EXPECT_EQ(game_controller_access::state(*gc).campaign_type, "");
	EXPECT_EQ(gc->exit_code(), 0);
}

TEST(commandline_level, a_refused_command_line_ends_the_program_with_its_code)
{
	korvane::test::prefs_sandbox box;
	::setenv("SDL_VIDEODRIVER", "dummy", 1);
	::setenv("SDL_AUDIODRIVER", "none", 1);
	const korvane::test::switch_scope exit_at_end(game_config::exit_at_end, false);
	for(const auto& [arg, code] :
		std::vector<std::pair<std::string, int>>{{"--side1x=a", 2}, {"--era=none", 1}, {"--scenario=", 2}}) {
		korvane::test::cerr_capture err;
		korvane::test::controller_with_args gc({"--nosound", "--multiplayer", arg, "--exit-at-end"});
		game_controller_access::game_config(*gc) = game_cfg();
		EXPECT_FALSE(gc->play_multiplayer_commandline());
		EXPECT_EQ(gc->exit_code(), code) << arg;
	}
	// "--exit-at-end" was read before the failure of the level.
	EXPECT_TRUE(game_config::exit_at_end);
}

} // namespace
