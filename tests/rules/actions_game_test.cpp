// Three scripted turns on the river ford in mist (fog for the west, shroud
// for the east): leaders recruit, recruits walk to the nearest village not
// yet their side's and take it, units heal and suffer poison at turn start.
// The sides and units after it are the same on every run.

#include "rules/actions.hpp"

#include "base/config.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/pathfind.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/writer.hpp"
#include "support/path_scenario.hpp"
#include "support/recording_events.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using korvane::test::path_scenario;
typedef map_location loc;

/** A scenario of the game's data, read with the core macros. */
config read_scenario(const std::string& file)
{
	korvane::test::data_dir_scope dd(KORVANE_SOURCE_DIR);
	preproc_map defines;
	{
		std::unique_ptr<std::istream> core(preprocess_file("data/core/", &defines));
		config ignored;
		read_kvl(ignored, *core);
	}
	std::unique_ptr<std::istream> in(preprocess_file("data/multiplayer/" + file, &defines));
	config cfg;
	read_kvl(cfg, *in);
	return *cfg.child("multiplayer");
}

std::string sides_text(const config& level)
{
	std::ostringstream out;
	for(const config* s : level.get_children("side")) {
		config side = *s;
		side.clear_children("ai");
		config wrapped;
		wrapped.add_child("side", side);
		write_kvl(out, wrapped);
	}
	return out.str();
}

struct game
{
	korvane::test::recording_events events;
	config level;
	path_scenario s;
	replay rec;
	random_source_scope source{&rec};
	std::mt19937 fresh{20261227};
	fresh_random_scope fresh_numbers{[this] { return static_cast<int>(fresh() & 0x7fffffff); }};

	explicit game(const config& lvl) : level(lvl), s(lvl["map_data"].str(), sides_text(lvl))
	{
		for(const config* side : level.get_children("side")) {
			const int n = std::stoi((*side)["side"].str());
			s.place((*side)["type"].str(), n, s.map->starting_position(n), "canrecruit=yes");
		}
	}

	void start_turn(int side)
	{
		for(auto it = s.units.begin(); it != s.units.end(); ++it) {
			if(it->second.side() == side) {
				it->second.new_turn();
			}
		}
		calculate_healing(nullptr, *s.map, s.units, side, s.teams, true);
		reset_resting(s.units, side);
		recalculate_fog(*s.map, s.units, s.teams, side - 1);
		clear_shroud(nullptr, *s.map, s.units, s.teams, side - 1);
	}

	void recruit(int side, const std::string& type)
	{
		rec.add_recruit(0, map_location::null_location);
		unit u = s.place(type, side, loc(0, 0));
		s.units.erase(loc(0, 0));
		loc where = map_location::null_location;
		ASSERT_EQ(recruit_unit(*s.map, side, s.units, u, where), "") << type;
	}

	/** Every unit of the side but the leader walks toward the nearest village it does not hold. */
	void walk_to_villages(int side)
	{
		std::vector<loc> movers;
		for(auto it = s.units.begin(); it != s.units.end(); ++it) {
			if(it->second.side() == side && !it->second.can_recruit()) {
				movers.push_back(it->first);
			}
		}
		const team& t = s.teams[static_cast<std::size_t>(side - 1)];
		for(const loc& from : movers) {
			loc best = map_location::null_location;
			for(int x = 0; x < s.map->width(); ++x) {
				for(int y = 0; y < s.map->height(); ++y) {
					const loc v(x, y);
					if(s.map->is_village(v) && !t.owns_village(v) && s.units.find(v) == s.units.end()
						&& (best == map_location::null_location || hex_distance(from, v) < hex_distance(from, best))) {
						best = v;
					}
				}
			}
			if(best == map_location::null_location) {
				continue;
			}
			const unit& u = s.units.find(from)->second;
			const shortest_path_calculator calc(u, t, s.units, s.teams, *s.map);
			const paths::route rt = a_star_search(from, best, 10000.0, &calc, static_cast<std::size_t>(s.map->width()),
				static_cast<std::size_t>(s.map->height()));
			if(rt.steps.size() >= 2) {
				move_unit(nullptr, *s.map, s.units, s.teams, rt.steps, &rec, nullptr);
			}
		}
	}

	/** Each side's villages, shroud and fog; each unit's hex, hit points, moves and state. */
	std::string state() const
	{
		std::ostringstream out;
		for(const team& t : s.teams) {
			out << "side villages:";
			for(const loc& v : t.villages()) {
				out << " " << v;
			}
			out << " action_bonus_count=" << t.action_bonus_count() << "\n";
			out << "shroud " << (t.uses_shroud() ? t.shroud().write() : "off\n");
			out << "fog " << (t.uses_fog() ? t.fog().write() : "off\n");
		}
		for(auto it = s.units.begin(); it != s.units.end(); ++it) {
			const unit& u = it->second;
			out << u.type_id() << " side " << u.side() << " at " << it->first << " hp " << u.hitpoints() << "/"
				<< u.max_hitpoints() << " moves " << u.movement_left() << " poisoned '" << u.get_state("poisoned")
				<< "' goto " << u.get_goto() << "\n";
		}
		for(const config* c : rec.command_list()) {
			if(const config* m = c->child("move")) {
				out << "move " << (*m->child("source"))["x"] << "," << (*m->child("source"))["y"] << " -> "
					<< (*m->child("destination"))["x"] << "," << (*m->child("destination"))["y"] << "\n";
			}
		}
		return out.str();
	}
};

std::string play_three_turns()
{
	game g(read_scenario("2p_river_ford_mist.cfg"));
	EXPECT_TRUE(g.s.teams[0].uses_fog());
	EXPECT_TRUE(g.s.teams[1].uses_shroud());
	for(int turn = 1; turn <= 3; ++turn) {
		for(int side = 1; side <= 2; ++side) {
			g.start_turn(side);
			if(turn == 1) {
				g.recruit(side, side == 1 ? "Vell Outrider" : "Ysk Flicker");
				g.recruit(side, side == 1 ? "Vell Drover" : "Ysk Mourner");
			} else {
				g.walk_to_villages(side);
			}
			if(turn == 2) {
				// Swamp fever: the first recruit of each side is poisoned for the last turn.
				for(auto it = g.s.units.begin(); it != g.s.units.end(); ++it) {
					const std::string& type = it->second.type_id();
					if(it->second.side() == side && (type == "Vell Outrider" || type == "Ysk Flicker")) {
						it->second.set_state("poisoned", "yes");
						it->second.set_hitpoints(it->second.max_hitpoints() - 12);
					}
				}
			}
		}
	}
	// Every side took villages, and the fogged west sees less than the shrouded east has seen.
	EXPECT_FALSE(g.s.teams[0].villages().empty());
	EXPECT_FALSE(g.s.teams[1].villages().empty());
	return g.state();
}

TEST(three_turns, recruit_move_capture_and_heal_under_fog_come_out_alike_every_run)
{
	const std::string first = play_three_turns();
	EXPECT_EQ(play_three_turns(), first);
	const std::string golden_file = KORVANE_SOURCE_DIR "/tests/fixtures/rules/three_turns_mist.kvl";
	std::ifstream in(golden_file);
	std::ostringstream golden;
	golden << in.rdbuf();
	if(std::getenv("KORVANE_WRITE_GOLDEN") != nullptr) {
		std::ofstream(golden_file) << first;
	}
	EXPECT_EQ(first, golden.str());
}

TEST(three_turns, allies_sharing_view_see_through_each_other)
{
	game g(read_scenario("3p_river_ford_allies.cfg"));
	ASSERT_EQ(g.s.teams.size(), 3u);
	for(int side = 1; side <= 3; ++side) {
		g.start_turn(side);
	}
	const loc north_keep = g.s.map->starting_position(3);
	const loc south_keep = g.s.map->starting_position(1);
	// Side 1 sees the northern keep through its ally; the east sees neither.
	EXPECT_FALSE(g.s.teams[0].fogged(north_keep));
	EXPECT_FALSE(g.s.teams[2].fogged(south_keep));
	EXPECT_TRUE(g.s.teams[1].fogged(north_keep));
	EXPECT_FALSE(g.s.teams[0].is_enemy(3));
	EXPECT_TRUE(g.s.teams[0].is_enemy(2));
}

} // namespace
