#include "rules/advancement.hpp"

#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "sides/game_error.hpp"
#include "sides/statistics.hpp"
#include "support/combat_fixture.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_animator.hpp"
#include "support/recording_display.hpp"
#include "support/recording_events.hpp"
#include "support/replay_board.hpp"
#include "support/scopes.hpp"
#include "units/unit_type.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using korvane::test::combat_fixture;
using korvane::test::recording_events;

TEST(Advancement, ExperienceLeftOver)
{
	struct
	{
		int percentage;
		const char* type;
		int experience;
		int left;
	} cases[] = {
		{100, "Orrin Warden", 45, 5},
		{70, "Orrin Warden", 45, 17},
		{1, "Orrin Warden", 3, 2}, // needed rounds to 0 and is raised to 1
		{100, "Orrin Warden", 40, 0},
	};
	for(const auto& c : cases) {
		experience_modifier_guard percent(c.percentage);
		combat_fixture f;
		f.place(c.type, 1, 3, 3, "experience=" + std::to_string(c.experience));
		const unit advanced = get_advanced_unit(f.data, f.units, map_location(2, 2), "Orrin Captain");
		EXPECT_EQ(advanced.experience(), c.left) << c.percentage << " " << c.experience;
		EXPECT_EQ(advanced.type_id(), "Orrin Captain");
		EXPECT_EQ(f.at(3, 3).type_id(), c.type) << "the map is not changed";
	}
}

TEST(Advancement, TheGlobalPercentageCountsOnce)
{
	// The Warden needs 40 at 100 %.
	struct
	{
		int percentage;
		int needed;
	} cases[] = {{100, 40}, {70, 28}, {150, 60}, {1, 1}};
	for(const auto& c : cases) {
		experience_modifier_guard percent(c.percentage);
		combat_fixture f;
		f.place("Orrin Warden", 1, 3, 3, "experience=" + std::to_string(c.needed - 1));
		EXPECT_EQ(advancement_experience(f.at(3, 3)), c.needed) << c.percentage;
		EXPECT_FALSE(unit_can_advance(f.at(3, 3))) << c.percentage << ": one short";
	}
}

TEST(Advancement, EventsStatisticsAndEncounteredUnitsInOrder)
{
	korvane::test::prefs_sandbox prefs;
	preferences::encountered_units().clear(); // the encountered sets live for the run
	statistics_clear();
	statistics_scenario_scope scenario("advancing");
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3, "experience=41");
	recording_events ev;
	std::vector<std::string> seen;
	ev.on_pump = [&](const recording_events::event& e) {
		const unit& u = f.at(3, 3);
		const int advances = statistics_sum_counts(statistics_for_side(1).advances);
		seen.push_back(e.name + " " + u.type_id() + " " + std::to_string(advances) + " "
					   + std::to_string(preferences::encountered_units().count("Orrin Captain")));
		if(e.name == "advance") {
			EXPECT_EQ(e.loc1, map_location(2, 2));
			EXPECT_EQ(map_location(e.loc2), map_location::null_location);
			f.units.find(map_location(2, 2))->second.heal(-30); // lost with the old unit
		}
	};
	advance_unit(f.data, f.units, map_location(2, 2), "Orrin Captain");
	EXPECT_EQ(seen, (std::vector<std::string>{"advance Orrin Warden 0 0", "post_advance Orrin Captain 1 1"}));
	EXPECT_EQ(f.at(3, 3).hitpoints(), f.at(3, 3).max_hitpoints());
	EXPECT_EQ(f.at(3, 3).experience(), 1);
	statistics_clear();
}

TEST(Advancement, UnknownTypeFailsBeforeAnythingFires)
{
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3, "experience=41");
	recording_events ev;
	try {
		advance_unit(f.data, f.units, map_location(2, 2), "Orrin Nobody");
		ADD_FAILURE() << "no error";
	} catch(const game::game_error& e) {
		EXPECT_EQ(e.message, "game_error: Could not find the unit being advanced to: Orrin Nobody");
	}
	EXPECT_TRUE(ev.raised.empty());
	EXPECT_EQ(f.at(3, 3).type_id(), "Orrin Warden");
	EXPECT_THROW(get_advanced_unit(f.data, f.units, map_location(5, 5), "Orrin Captain"), game::game_error);
	EXPECT_NO_THROW(advance_unit(f.data, f.units, map_location(5, 5), "Orrin Captain"));
	EXPECT_TRUE(ev.raised.empty());
}

// An "advance" handler that removes the unit: nothing is placed, no "post_advance".
TEST(Advancement, UnitRemovedByTheAdvanceEvent)
{
	korvane::test::prefs_sandbox prefs;
	preferences::encountered_units().clear(); // the encountered sets live for the run
	combat_fixture f;
	f.place("Orrin Warden", 1, 3, 3, "experience=41");
	recording_events ev;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "advance") {
			f.units.erase(map_location(2, 2));
		}
	};
	EXPECT_NO_THROW(advance_unit(f.data, f.units, map_location(2, 2), "Orrin Captain"));
	ASSERT_EQ(ev.raised.size(), 1u);
	EXPECT_EQ(f.units.count(map_location(2, 2)), 0u);
}

// The in-game advancement on the replay tests' board (the game's own unit types).

namespace {

using korvane::test::replay_board;

/** A display whose "Advance Unit" question answers @a answer and remembers the rows it was shown. */
class asking_display : public korvane::test::recording_display
{
public:
	int choose_advancement(const std::vector<std::string>& rows, const std::vector<unit>& samples) override
	{
		asked.push_back(rows);
		sample_types.clear();
		for(const unit& u : samples) {
			sample_types.push_back(u.type_id());
		}
		return answer;
	}
	void lock_updates(bool lock) override { locks += lock ? 1 : -1; }
	bool update_locked() const override { return locks > 0; }

	int answer = 0;
	int locks = 0;
	std::vector<std::vector<std::string>> asked;
	std::vector<std::string> sample_types;
};

struct in_game_advancement : ::testing::Test
{
	korvane::test::prefs_sandbox prefs;
	// The encountered sets live for the run.
	bool cleared = (preferences::encountered_units().clear(), true);
	asking_display display;
	std::unique_ptr<replay_board> board;
	const map_location pell{3, 3};

	void SetUp() override
	{
		recorder.reset();
		// The old board's scopes must be gone before the new one installs its own.
		board.reset();
		board = std::make_unique<replay_board>(&display);
	}
	void TearDown() override { recorder.reset(); }

	/** Pell, the Vell Drover at 4,4, with @a experience and, when given, the types @a advances_to. */
	void make_pell(int experience, const std::string& advances_to = std::string())
	{
		config c;
		board->units.find(pell)->second.write(c);
		c["experience"] = std::to_string(experience);
		if(!advances_to.empty()) {
			c["advances_to"] = advances_to;
		}
		board->units.erase(pell);
		board->units.insert(std::make_unique<unit_pair>(pell,
			unit(&board->data(), &board->units, board->map.get(), board->status.get(), &board->teams, c)));
	}
	/** Pell rebuilt from its own record as a @a type with @a experience. */
	void remake_pell(const std::string& type, int experience)
	{
		config c;
		board->units.find(pell)->second.write(c);
		c["type"] = type;
		c["experience"] = std::to_string(experience);
		board->units.erase(pell);
		board->units.insert(std::make_unique<unit_pair>(pell,
			unit(&board->data(), &board->units, board->map.get(), board->status.get(), &board->teams, c)));
	}
	const unit& at_pell() const { return board->units.find(pell)->second; }
	void advance(bool random_choice, bool add_replay_event = false)
	{
		dialogs::advance_unit(board->data(), *board->map, board->units, pell, &display, random_choice,
			add_replay_event);
	}
	/** The recorded commands, one line each: "advance_unit x,y" or "choose n". */
	std::vector<std::string> recorded() const
	{
		std::vector<std::string> out;
		for(const config* c : recorder.command_list()) {
			if(const config* a = c->child("advance_unit")) {
				out.push_back("advance_unit " + (*a)["x"].str() + "," + (*a)["y"].str());
			} else if(const config* ch = c->child("choose")) {
				out.push_back("choose " + (*ch)["value"].str());
			}
		}
		return out;
	}
};

TEST_F(in_game_advancement, one_type_advances_without_asking_and_records_the_choice)
{
	make_pell(20);
	advance(false);
	EXPECT_TRUE(display.asked.empty());
	EXPECT_EQ(at_pell().type_id(), "Vell Spearhand");
	EXPECT_EQ(at_pell().experience(), 0);
	EXPECT_EQ(recorded(), std::vector<std::string>{"choose 0"});

	// Short of experience, or an empty hex: nothing happens and nothing is recorded.
	recorder.reset();
	advance(false, true);
	dialogs::advance_unit(board->data(), *board->map, board->units, map_location(5, 5), &display, false, true);
	EXPECT_TRUE(recorded().empty());
}

TEST_F(in_game_advancement, the_player_picks_among_the_types)
{
	make_pell(25, "Vell Spearhand,Vell Slinger");
	display.answer = 1;
	advance(false);
	ASSERT_EQ(display.asked.size(), 1u);
	const std::string mods = at_pell().image_mods();
	EXPECT_EQ(display.asked[0], (std::vector<std::string>{"&units/vell/spearhand.png" + mods + "=Vell Spearhand",
									"&units/vell/slinger+male.png" + mods + "=Vell Slinger"}));
	EXPECT_EQ(display.sample_types, (std::vector<std::string>{"Vell Spearhand", "Vell Slinger"}));
	EXPECT_EQ(at_pell().type_id(), "Vell Slinger");
	EXPECT_EQ(at_pell().experience(), 5);
	EXPECT_EQ(recorded(), std::vector<std::string>{"choose 1"});
}

TEST_F(in_game_advancement, random_choices_and_a_dialog_that_could_not_be_shown)
{
	// A computer player's choice: the player is not asked, and the recorded
	// row is the type the unit became. Over a few seeds both rows come up.
	std::set<std::string> became;
	for(unsigned seed = 1; seed <= 16; ++seed) {
		SCOPED_TRACE(seed);
		SetUp();
		std::srand(seed);
		make_pell(25, "Vell Spearhand,Vell Slinger");
		advance(true);
		EXPECT_TRUE(display.asked.empty());
		ASSERT_EQ(recorded().size(), 1u);
		const std::string chosen = recorded()[0];
		ASSERT_TRUE(chosen == "choose 0" || chosen == "choose 1") << chosen;
		EXPECT_EQ(at_pell().type_id(), chosen == "choose 0" ? "Vell Spearhand" : "Vell Slinger");
		became.insert(at_pell().type_id());
	}
	EXPECT_EQ(became.size(), 2u);

	// No answer from the dialog: the unit still advances, by a random row, and the stream says which.
	SetUp();
	make_pell(25, "Vell Spearhand,Vell Slinger");
	display.answer = -1;
	advance(false);
	EXPECT_EQ(display.asked.size(), 1u);
	ASSERT_EQ(recorded().size(), 1u);
	EXPECT_EQ(at_pell().type_id(), recorded()[0] == "choose 0" ? "Vell Spearhand" : "Vell Slinger");
}

TEST_F(in_game_advancement, cascade_records_each_further_step)
{
	// 20 + 42: a Drover becomes a Spearhand and at once a Pikewarden.
	make_pell(62);
	advance(false);
	EXPECT_EQ(at_pell().type_id(), "Vell Pikewarden");
	EXPECT_EQ(at_pell().experience(), 0);
	EXPECT_EQ(recorded(), (std::vector<std::string>{"choose 0", "advance_unit 4,4", "choose 0"}));

	// More than 80 left after a step: the cascade stops there.
	SetUp();
	make_pell(110);
	korvane::test::captured_log log;
	advance(false);
	EXPECT_EQ(at_pell().type_id(), "Vell Spearhand");
	EXPECT_EQ(at_pell().experience(), 90);
	EXPECT_NE(log.str().find("Unit has an too high amount of 90 XP left, cascade leveling disabled"),
		std::string::npos);
}

TEST_F(in_game_advancement, an_advancement_modification_and_its_events)
{
	// A Bastion has no type to become: it takes "seasoned" (3 more hit points, fully healed).
	remake_pell("Vell Bastion", 155);
	const int hp_before = at_pell().max_hitpoints();
	recording_events ev;
	std::vector<std::string> seen;
	ev.on_pump = [&](const recording_events::event& e) {
		seen.push_back(e.name + " " + std::to_string(at_pell().max_hitpoints() - hp_before));
	};
	korvane::test::recording_animator animator;
	advance(false);
	EXPECT_EQ(seen, (std::vector<std::string>{"advance 0", "post_advance 3"}));
	EXPECT_EQ(at_pell().experience(), 5);
	EXPECT_EQ(at_pell().hitpoints(), at_pell().max_hitpoints());
	EXPECT_EQ(animator.levelings, (std::vector<std::string>{"levelout Vell Bastion@4,4", "levelin Vell Bastion@4,4"}));
	EXPECT_EQ(recorded(), std::vector<std::string>{"choose 0"});
}

TEST_F(in_game_advancement, handlers_that_keep_adding_experience_stop_at_the_cascade_cap)
{
	// Each "post_advance" makes the unit a Drover again, with the experience to advance.
	remake_pell("Vell Drover", 60);
	recording_events ev;
	int post_advances = 0;
	ev.on_pump = [&](const recording_events::event& e) {
		if(e.name == "post_advance") {
			++post_advances;
			remake_pell("Vell Drover", 60);
		}
	};
	korvane::test::captured_log log;
	advance(true);
	EXPECT_EQ(post_advances, dialogs::max_advancement_cascade);
	EXPECT_NE(log.str().find("cascade leveling stopped"), std::string::npos);
}

TEST_F(in_game_advancement, applying_a_choice)
{
	make_pell(25, "Vell Spearhand,Vell Slinger");
	korvane::test::recording_animator animator;
	// Out of range, an empty hex: nothing.
	EXPECT_FALSE(dialogs::animate_unit_advancement(board->data(), board->units, pell, &display, 2));
	EXPECT_FALSE(dialogs::animate_unit_advancement(board->data(), board->units, map_location(5, 5), &display, 0));
	EXPECT_EQ(at_pell().type_id(), "Vell Drover");
	// Screen updates locked (a fast replay): no animation, the unit still changes.
	display.lock_updates(true);
	EXPECT_TRUE(dialogs::animate_unit_advancement(board->data(), board->units, pell, &display, 1));
	EXPECT_EQ(at_pell().type_id(), "Vell Slinger");
	EXPECT_TRUE(animator.levelings.empty());
	EXPECT_TRUE(recorder.is_empty());
}

} // namespace
