// Starting play from the title loop: game data that cannot be read for the
// game's defines is shown, and the title screen's data comes back whole
// without playing; the tutorial's defines.

#include "shell/game_controller.hpp"

#include "base/config.hpp"
#include "data_cache_sandbox.hpp"
#include "shell_controller.hpp"
#include "support/game_controller_access.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using access = game_controller_access;
using korvane::test::data_cache_sandbox;
using korvane::test::shell_controller;

TEST(launch_game, data_that_fails_for_the_games_defines_is_shown_and_the_base_data_comes_back)
{
	struct
	{
		const char* why;
		const char* main_cfg;
	} rows[] = {
		{"a preprocessor error",
			"#define TWO A B\n{A}{B}\n#enddef\n#ifdef TUTORIAL\n{TWO}\n#endif\n[units]\n[/units]\n"},
		{"a parser error", "#ifdef TUTORIAL\n[units]\n#endif\n[units]\n[/units]\n"},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.why);
		data_cache_sandbox box(false);
		box.write("data/_main.cfg", r.main_cfg);
		shell_controller gc({"--nosound"});
		ASSERT_TRUE(gc->init_config());
		ASSERT_TRUE(box.boxes().empty());
		const config base = access::game_config(*gc);

		gc->start_tutorial();
		EXPECT_EQ(access::state(*gc).campaign_type, "tutorial");
		EXPECT_EQ(access::defines(*gc).count("TUTORIAL"), 1u);
		EXPECT_EQ(access::defines(*gc).count("NORMAL"), 0u);
		gc->launch_game(false);
		ASSERT_EQ(box.boxes().size(), 1u);
		EXPECT_EQ(box.boxes()[0].rfind("Error loading game configuration files: '", 0), 0u) << box.boxes()[0];
		// Read again with the title screen's defines.
		EXPECT_EQ(access::old_defines(*gc).count("NORMAL"), 1u);
		EXPECT_EQ(access::old_defines(*gc).count("TUTORIAL"), 0u);
		EXPECT_TRUE(access::game_config(*gc) == base) << "the whole tree, not what the failed read left";
	}
}

} // namespace
