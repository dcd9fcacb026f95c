#include "ai/ai.hpp"

#include "base/kvl_exception.hpp"
#include "sides/team.hpp"
#include "support/default_ai_board.hpp"
#include "units/unit_type.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

/** A default AI that exposes its recruitment state and may script its targets, comparisons and recruits. */
class recruiting_ai : public ai
{
public:
	using ai::ai;
	using ai::not_recommended_units;
	using ai::unit_combat_scores;
	using ai::unit_movement_scores;

	/** The usages asked for, in order. */
	std::vector<std::string> asked;
	/** How many recruit_usage calls succeed without recruiting (negative: the real recruit). */
	int fake_recruits = -1;
	/** Targets instead of the real ones, when set. */
	bool script_targets = false;
	std::vector<target> targets;
	/** Comparison results by recruit type, instead of the real ones, when not empty. */
	std::map<std::string, int> comparisons;

	bool recruit_usage(const std::string& usage) override
	{
		asked.push_back(usage);
		if(fake_recruits < 0) {
			return ai::recruit_usage(usage);
		}
		return static_cast<int>(asked.size()) <= fake_recruits;
	}
	std::vector<target> find_targets(unit_map::const_iterator leader, const move_map& enemy_dstsrc) override
	{
		return script_targets ? targets : ai::find_targets(leader, enemy_dstsrc);
	}
	int compare_unit_types(const unit_type& a, const unit_type& b) const override
	{
		const auto c = comparisons.find(a.id());
		return c != comparisons.end() ? c->second : ai::compare_unit_types(a, b);
	}
};

/** The rating types of tests/fixtures/ai/rating_units.cfg. */
const game_data& rating_types()
{
	static const unit_data data(read_ai_data_fixture("rating_units.cfg"));
	return data.data;
}

TEST(ai_recruitment, scouts_wanted_follow_the_free_villages_and_half_the_villages_per_scout)
{
	// Side 1 has three free villages nearer its keep than the other start; a
	// village the side holds does not count.
	struct row
	{
		const char* villages_per_scout;
		bool own_a_near_village;
		int scouts;
	};
	const row rows[] = {{"0", false, 0}, {"1", false, 0}, {"2", false, 3}, {"4", false, 1}, {"2", true, 2},
		{"7", false, 1}, {"8", false, 0}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.villages_per_scout);
		default_ai_board board(default_ai_board::dusk,
			{{1, std::string("villages_per_scout=") + r.villages_per_scout + "\nrecruitment_pattern=fighter\n"}});
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		if(r.own_a_near_village) {
			board.teams[0].get_village(map_location(1, 1));
		}
		auto player = board.make_ai<recruiting_ai>(1);
		player->fake_recruits = 10;
		player->do_recruitment();
		std::vector<std::string> expected(static_cast<std::size_t>(r.scouts), "scout");
		// The scouts, then the pattern until the eleventh call fails.
		ASSERT_EQ(player->asked.size(), 11u);
		player->asked.resize(expected.size());
		EXPECT_EQ(player->asked, expected);
	}
}

TEST(ai_recruitment, recruits_only_above_the_cost_and_any_usage_for_an_empty_pattern)
{
	struct row
	{
		const char* gold;
		const char* pattern;
		std::size_t recruited;
	};
	// The fighters cost 9 and 10: gold of exactly 9 buys none. The keep has three castle hexes.
	const row rows[] = {{"9", "fighter", 0}, {"10", "fighter", 1}, {"100", "fighter", 3}, {"100", "", 3},
		{"100", "healer", 0}};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.gold) + " " + r.pattern);
		default_ai_board board(default_ai_board::dusk,
			{{1, std::string("villages_per_scout=0\nrecruitment_pattern=") + r.pattern + "\n"}});
		board.teams[0].set_gold(std::atoi(r.gold));
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		auto player = board.make_ai<recruiting_ai>(1);
		player->do_recruitment();
		std::size_t units = 0;
		std::set<std::string> usages;
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == 1 && !it->second.can_recruit()) {
				++units;
				usages.insert(it->second.type()->usage());
			}
		}
		EXPECT_EQ(units, r.recruited);
		if(std::string(r.pattern).empty()) {
			for(const std::string& u : player->asked) {
				EXPECT_EQ(u, "");
			}
		} else if(r.recruited > 0) {
			EXPECT_EQ(usages, std::set<std::string>{r.pattern});
		}
	}
}

TEST(ai_recruitment, movement_scores_normalise_per_usage_and_unreachable_targets_rule_out_nothing)
{
	// A deep-water hex nobody enters.
	std::string map_text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < 12; ++y) {
		for(int x = 0; x < 14; ++x) {
			map_text += x == 0 ? "" : ", ";
			map_text += y == 5 && x == 3 ? "1 Kh" : (y == 5 && x == 4 ? "Ch" : (y == 2 && x == 11 ? "Wo" : "Gg"));
		}
		map_text += "\n";
	}
	{
		default_ai_board board(default_ai_board::dusk, {}, map_text);
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		auto player = board.make_ai<recruiting_ai>(1);
		player->script_targets = true;
		player->targets = {ai::target(map_location(10, 1), 1.0)};
		player->analyze_potential_recruit_movements();
		EXPECT_EQ(player->unit_movement_scores, (std::map<std::string, int>{{"Brann Nightstalker", 100000},
													{"Brann Pikeman", 100000}, {"Brann Runner", 100000}}));
		EXPECT_TRUE(player->not_recommended_units.empty());
	}
	{
		default_ai_board board(default_ai_board::dusk, {}, map_text);
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		auto player = board.make_ai<recruiting_ai>(1);
		player->script_targets = true;
		player->targets = {ai::target(map_location(10, 8), 1.0), ai::target(map_location(1, 1), 1.0)};
		player->analyze_potential_recruit_movements();
		// Each type is the best of its usage (the fighters tie), so each scores 10.
		EXPECT_EQ(player->unit_movement_scores,
			(std::map<std::string, int>{{"Brann Nightstalker", 10}, {"Brann Pikeman", 10}, {"Brann Runner", 10}}));
		EXPECT_TRUE(player->not_recommended_units.empty());
		// Filled once per turn.
		player->targets.clear();
		player->analyze_potential_recruit_movements();
		EXPECT_EQ(player->unit_movement_scores.at("Brann Runner"), 10);
	}
}

TEST(ai_recruitment, combat_scores_rule_out_a_type_600_below_the_best_of_its_usage)
{
	struct row
	{
		int nightstalker;
		bool nightstalker_out;
		bool pikeman_out;
	};
	const row rows[] = {{399, true, false}, {400, false, false}, {1599, false, false}, {1601, false, true}};
	for(const row& r : rows) {
		SCOPED_TRACE(r.nightstalker);
		default_ai_board board;
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		board.place("Brann Lord", 2, 10, 5, "canrecruit=yes");
		board.place("Brann Pikeman", 2, 9, 8);
		auto player = board.make_ai<recruiting_ai>(1);
		player->comparisons = {{"Brann Pikeman", 1000}, {"Brann Nightstalker", r.nightstalker}, {"Brann Runner", 0}};
		player->analyze_potential_recruit_combat();
		EXPECT_EQ(player->unit_combat_scores.at("Brann Nightstalker"), r.nightstalker);
		EXPECT_EQ(player->not_recommended_units.count("Brann Nightstalker") != 0, r.nightstalker_out);
		EXPECT_EQ(player->not_recommended_units.count("Brann Pikeman") != 0, r.pikeman_out);
		// The scout is alone in its usage.
		EXPECT_EQ(player->not_recommended_units.count("Brann Runner"), 0u);
	}
}

TEST(ai_recruitment, combat_scores_without_enemies_or_with_weightless_ones_are_zero)
{
	for(const bool husk : {false, true}) {
		SCOPED_TRACE(husk);
		default_ai_board board;
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		// Leaders do not count; a unit without maximum hit points weighs nothing.
		board.place("Brann Lord", 2, 10, 5, "canrecruit=yes");
		if(husk) {
			board.place("Brann Husk", 2, 9, 8);
		}
		auto player = board.make_ai<recruiting_ai>(1);
		player->analyze_potential_recruit_combat();
		EXPECT_EQ(player->unit_combat_scores,
			(std::map<std::string, int>{{"Brann Nightstalker", 0}, {"Brann Pikeman", 0}, {"Brann Runner", 0}}));
		EXPECT_TRUE(player->not_recommended_units.empty());
	}
}

TEST(ai_recruitment, an_enemy_of_an_unknown_type_stops_the_combat_analysis)
{
	default_ai_board board;
	board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
	// A unit whose type is not in the AI's registry (an outdated save).
	config cfg;
	cfg["type"] = "Target";
	cfg["side"] = "2";
	cfg["description"] = "stray";
	cfg["random_traits"] = "no";
	cfg["random_gender"] = "no";
	const unit stray(&rating_types(), &board.units, board.map.get(), board.status.get(), &board.teams, cfg);
	board.units.insert(std::make_unique<unit_pair>(map_location(8, 7), stray));
	auto player = board.make_ai<recruiting_ai>(1);
	EXPECT_THROW(player->analyze_potential_recruit_combat(), tkvl_exception);
}

TEST(ai_type_damage_rating, resistance_steadfast_poison_marksman_and_the_caps)
{
	default_ai_board board(default_ai_board::dusk, {},
		"border_size=1\nusage=map\n\nGg, Gg, Gg, Gg\nGg, Gg, Gg, Gg\nGg, Gg, Gg, Gg\n");
	auto player = board.make_ai<recruiting_ai>(1);
	const game_data& types = rating_types();
	struct row
	{
		const char* defender;
		const char* attacker;
		int rating;
	};
	// rating = cth x resistance x damage^2 / hp / damage, with the defender hit 60 % of the time.
	const row rows[] = {
		{"Target", "Blade", 60 * 80 * 100 / 40 / 10},
		{"Steadfast Target", "Blade", 60 * 60 * 100 / 40 / 10},   // 80 -> 60
		{"Steadfast Target", "Pierce", 60 * 50 * 100 / 40 / 10},  // 60 -> 50
		{"Steadfast Target", "Impact", 60 * 100 * 100 / 40 / 10}, // 100 unchanged
		{"Target", "Pierce", 60 * 60 * 100 / 40 / 10},
		{"Target", "Poisoner", 60 * 80 * 14 * 14 / 40 / 14}, // 8 + 84 x 8 / 100 = 14
		{"Target", "Marksman", 70 * 80 * 100 / 40 / 10}, {"Target", "Unarmed", 0},
		{"Huge Target", "Blade", 60 * 80 * 100 / 1000 / 10},   // hit points capped at 1000
		{"Stranded Target", "Blade", 60 * 80 * 100 / 40 / 10}, // no terrain it moves on: all terrains count
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.defender) + " <- " + r.attacker);
		EXPECT_EQ(player->type_damage_rating(types.unit_types.at(r.defender), types.unit_types.at(r.attacker)),
			r.rating);
	}
	// The comparison is the difference of both directions.
	EXPECT_EQ(player->compare_unit_types(types.unit_types.at("Blade"), types.unit_types.at("Target")),
		60 * 80 * 100 / 40 / 10);
}

} // namespace
} // namespace korvane::test
