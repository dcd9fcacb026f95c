/*
 * Checks what the AIs share: the factory that picks one by name, the list of names on offer, the
 * events an AI raises and its debug output. Most tests build an AI over a fresh ai_board, then
 * look at what reached the log, an attached observer or the board's screen.
 */
#include "ai/ai_interface.hpp"

#include "ai/ai.hpp"
#include "ai/sample_ai.hpp"
#include "ai/tolmer.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "support/ai_board.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using namespace korvane::test;

struct counting_observer : events::observer
{
	std::vector<std::string> heard;
	void handle_generic_event(const std::string& name) override { heard.push_back(name); }
};

TEST(ai_interface, the_factory_makes_the_named_ai)
{
	struct case_
	{
		const char* name;
		const std::type_info& made;
		bool logged;
	};
	// Names must match exactly, capitals included: "Sample_AI" is unknown, so it gives the default
	// AI and a log line. So does "default", although get_available_ais lists it.
	const case_ cases[] = {
		{"sample_ai", typeid(sample_ai), false},
		{"idle_ai", typeid(idle_ai), false},
		{"tolmer_ai", typeid(tolmer::tolmer_ai), false},
		{"ai2", typeid(ai2), false},
		{"", typeid(ai), false},
		{"default", typeid(ai), true},
		{"Sample_AI", typeid(ai), true},
	};
	for(const case_& c : cases) {
		SCOPED_TRACE(c.name);
		ai_board board(ai_fixture("actions.cfg"));
		captured_log log;
		const std::unique_ptr<ai_interface> made = create_ai(c.name, board.info(1));
		// typeid of a reference to a polymorphic object gives the type it was created as, which
		// the pointer itself would not show.
		const ai_interface& object = *made;
		EXPECT_EQ(typeid(object), c.made);
		// Compares two truth values, so a message that should not be there fails as well.
		EXPECT_EQ(log.str().find(std::string("AI not found: '") + c.name + "'\n") != std::string::npos, c.logged)
			<< log.str();
		EXPECT_EQ(made->get_info().team_num, 1);
	}
}

TEST(ai_interface, available_ais_without_scripts)
{
	// Script folders without scripts: a fresh working directory and data directory.
	const korvane::test::temp_dir dir;
	// dir is declared before both scopes and therefore outlives them.
	const korvane::test::cwd_scope cwd(dir.path());
	const korvane::test::data_dir_scope data(dir.path());
	// The order counts. idle_ai and ai2 can be made by name but are not listed.
	EXPECT_EQ(get_available_ais(), (std::vector<std::string>{"default", "sample_ai", "tolmer_ai"}));
}

TEST(ai_interface, user_interaction_is_raised_at_most_every_30_ms)
{
	ai_board board(ai_fixture("actions.cfg"));
	std::uint32_t now = 1000;
	// The clock reads now by reference, so the test moves time by changing the variable.
	const lg::clock_scope clock(lg::clock{[&now] { return now; }});
	ai2 ai(board.info(1));
	counting_observer obs;
	ASSERT_TRUE(ai.user_interact().attach_handler(&obs));
	EXPECT_FALSE(ai.user_interact().attach_handler(&obs)) << "attached once";

	ai.raise_user_interact();
	EXPECT_EQ(obs.heard.size(), 1u);
	now += 29;
	ai.raise_user_interact();
	EXPECT_EQ(obs.heard.size(), 1u) << "29 ms later";
	// Calls come at 1000, 1029, 1030 and 1060. The one held back at 1029 must not restart the
	// interval, or 1030 would be held back too.
	now += 1;
	ai.raise_user_interact();
	EXPECT_EQ(obs.heard.size(), 2u) << "30 ms later";
	now += 30;
	ai.raise_user_interact();
	EXPECT_EQ(obs.heard, (std::vector<std::string>{"ai_user_interact", "ai_user_interact", "ai_user_interact"}));
}

TEST(ai_interface, the_four_events_carry_their_names)
{
	ai_board board(ai_fixture("actions.cfg"));
	ai2 ai(board.info(1));
	EXPECT_EQ(ai.user_interact().name(), "ai_user_interact");
	EXPECT_EQ(ai.unit_recruited().name(), "ai_unit_recruited");
	EXPECT_EQ(ai.unit_moved().name(), "ai_unit_moved");
	EXPECT_EQ(ai.enemy_attacked().name(), "ai_enemy_attacked");
}

TEST(ai_interface, diagnostics_only_in_debug_mode)
{
	for(const bool debug : {false, true}) {
		SCOPED_TRACE(debug);
		ai_board board(ai_fixture("actions.cfg"));
		switch_scope mode(game_config::debug, debug);
		ai2 ai(board.info(1));
		ai.log_message("thinking");
		ai.diagnostic("a label");
		EXPECT_EQ(board.screen.chat.size(), debug ? 1u : 0u);
		EXPECT_EQ(board.screen.diagnostics, debug ? std::vector<std::string>{"a label"} : std::vector<std::string>{});
		// front() needs a message, and without debug mode the chat is empty.
		if(debug) {
			EXPECT_EQ(board.screen.chat.front().speaker, "ai");
			EXPECT_EQ(board.screen.chat.front().message, "thinking");
			EXPECT_EQ(board.screen.chat.front().side, 1);
		}
	}
}

} // namespace
