#pragma once

// The combat phase's tests' world: the combat tests' map, units and sides with
// one case of tests/fixtures/ai/combat/cases.cfg placed on it, the default AI
// playing side 1 (allied with 3, against 2) and the move maps its phases
// start from. The recorder is emptied before and after.

#include "ai/ai.hpp"
#include "base/config.hpp"
#include "replay/replay.hpp"
#include "serialization/parser.hpp"
#include "sides/statistics.hpp"
#include "support/combat_fixture.hpp"
#include "support/fight_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

/** tests/fixtures/ai/combat/cases.cfg. */
inline const config& ai_combat_cases()
{
	static const config all = [] {
		config c;
		std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/ai/combat/cases.cfg");
		read_kvl(c, in);
		return c;
	}();
	return all;
}

/** The case @a id of tests/fixtures/ai/combat/cases.cfg. */
inline config ai_combat_case(const std::string& id)
{
	for(const config* c : ai_combat_cases().get_children("case")) {
		if((*c)["id"].str() == id) {
			return *c;
		}
	}
	throw std::runtime_error("no AI combat case " + id);
}

/** The default AI with the members the combat tests look at. */
class combat_ai : public ai
{
public:
	using ai::additional_targets;
	using ai::ai;
	using ai::attacked_from;
	unit_stats_cache_map& stats_cache() { return unit_stats_cache; }
};

struct ai_combat_board : combat_fixture
{
	statistics_scenario_scope statistics_scope{"ai"};
	std::unique_ptr<combat_ai> player;
	ai::possible_move_map possible_moves;
	ai::move_map srcdst, dstsrc;
	ai::possible_move_map enemy_moves;
	ai::move_map enemy_srcdst, enemy_dstsrc;

	/**
	 * The case's units on the board; its [ai] and then @a ai_params become
	 * side 1's AI parameters, and its "gold" side 1's gold.
	 */
	explicit ai_combat_board(const std::string& case_id, const config& ai_params = config(), hour h = day)
		: combat_fixture(h)
	{
		recorder.reset();
		const config c = ai_combat_case(case_id);
		if(const config* extra = ai_combat_cases().child("unit_types")) {
			config& types = *units_cfg.child("units");
			for(const config* t : extra->get_children("unit")) {
				types.add_child("unit", *t);
			}
			data.set_config(types);
		}
		sides.reset();
		teams.clear();
		for(const config* s : scenario.get_children("side")) {
			config side = *s;
			if(side["side"] == "1") {
				for(const config* params : c.get_children("ai")) {
					side.add_child("ai", *params);
				}
				side.add_child("ai", ai_params);
			}
			teams.emplace_back(side, 100);
			teams.back().set_time_of_day(1, "day");
		}
		sides = std::make_unique<side_list_scope>(teams);
		if(!c["gold"].empty()) {
			teams[0].set_gold(std::stoi(c["gold"].str()));
		}
		// Leaders in stone in the cave's corners keep sides 1 and 2 in the
		// game for the victory check, and take no part in anything else.
		place("Orrin Warden", 1, 8, 1, "canrecruit=yes\n[status]\nstoned=yes\n[/status]");
		place("Orrin Warden", 2, 8, 6, "canrecruit=yes\n[status]\nstoned=yes\n[/status]");
		for(const config* u : c.get_children("unit")) {
			place_from(*this, *u);
		}
		player = std::make_unique<combat_ai>(info());
		compute_moves();
	}
	~ai_combat_board() { recorder.reset(); }
	ai_combat_board(const ai_combat_board&) = delete;
	ai_combat_board& operator=(const ai_combat_board&) = delete;

	/** The record the AI of side 1 plays with, headless. */
	ai_interface::info info()
	{
		return ai_interface::info(nullptr, *map, data, units, teams, 1, *status, nullptr, state);
	}

	/**
	 * A map of @a rows (terrain codes, comma-separated, a border of open
	 * ground added) in place of the board's, the units taken off: the AI and
	 * its move maps start anew.
	 */
	void use_field(const std::vector<std::string>& rows)
	{
		const std::size_t width = rows.empty() ? 0 : std::count(rows[0].begin(), rows[0].end(), ',') + 1;
		std::string edge = "Gg";
		for(std::size_t x = 0; x != width + 1; ++x) {
			edge += ", Gg";
		}
		std::string text = "border_size=1\nusage=map\n\n" + edge + "\n";
		for(const std::string& row : rows) {
			text += "Gg, " + row + ", Gg\n";
		}
		text += edge + "\n";
		units.clear();
		map = std::make_unique<gamemap>(filter_terrain_cfg(), text);
		player = std::make_unique<combat_ai>(info());
		compute_moves();
	}

	/** An open field of @a width by @a height hexes; see use_field. */
	void use_open_field(int width, int height)
	{
		std::string row = "Gg";
		for(int x = 1; x < width; ++x) {
			row += ", Gg";
		}
		use_field(std::vector<std::string>(static_cast<std::size_t>(height), row));
	}

	/** The move maps of side 1 and its enemies, as a pass of the phase loop makes them. */
	void compute_moves()
	{
		possible_moves.clear();
		srcdst.clear();
		dstsrc.clear();
		enemy_moves.clear();
		enemy_srcdst.clear();
		enemy_dstsrc.clear();
		player->calculate_possible_moves(possible_moves, srcdst, dstsrc, false);
		player->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	}

	std::vector<attack_analysis> analyze_targets()
	{
		return player->analyze_targets(srcdst, dstsrc, enemy_srcdst, enemy_dstsrc);
	}

	static map_location hex(int x, int y) { return map_location(x - 1, y - 1); }
};

} // namespace korvane::test
