/*
 * Checks which cells of a side's fog and shroud are cleared by a unit's view, by a fresh fog
 * calculation and by the moves kept for undo. Each test builds a small board, places units, runs
 * one of the clearing functions and compares the set of clear cells with one worked out
 * separately. For random boards that set comes from a search written here, and again from the
 * paths class. Cells outside the board count too, because the maps carry a border ring.
 */
#include "rules/actions.hpp"

#include "support/path_scenario.hpp"
#include "support/recording_display.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <queue>
#include <random>

namespace {

using korvane::test::path_scenario;
typedef map_location loc;
typedef std::set<loc> hexes;

// Side 1 uses both maps and side 2 neither, so a call for side 2 has nothing to clear.
const char* fogged_sides = "[side]\nside=1\nfog=yes\nshroud=yes\n[/side]\n[side]\nside=2\n[/side]\n";

/** The cells of side 1's fog map that are clear, as map locations (border ring included). */
hexes clear_fog_cells(const path_scenario& s, int index = 0)
{
	hexes out;
	const team& t = s.teams[static_cast<std::size_t>(index)];
	// The loops run from -1 to the width and height inclusive to take in the ring. The fog map
	// counts from the ring, so the board hex (0, 0) is its cell (1, 1).
	for(int x = -1; x <= s.map->width(); ++x) {
		for(int y = -1; y <= s.map->height(); ++y) {
			if(!t.fog().value(x + 1, y + 1)) {
				out.insert(loc(x, y));
			}
		}
	}
	return out;
}

// Neighbours off the board are kept, since border cells are cleared as well.
hexes around(const loc& c)
{
	map_location adj[6];
	hex_neighbours(c, adj);
	hexes out(adj, adj + 6);
	out.insert(c);
	return out;
}

struct corner_case
{
	const char* name;
	int w, h;
	loc unit_at;
	loc corner; // the border corner that goes with it, or the null location
};

TEST(clear_shroud_unit, border_corners_go_with_the_hex_beside_them)
{
	// The corner depends on the parity of the last column. A board 5 wide ends at x 4 and takes
	// (5, 4) at the bottom; one 6 wide ends at x 5 and takes (6, -1) at the top. The opposite
	// right-hand corner then adds nothing.
	const corner_case cases[] = {
		{"bottom left", 5, 4, loc(0, 3), loc(-1, 4)},
		{"bottom right, odd width", 5, 4, loc(4, 3), loc(5, 4)},
		{"bottom right, even width", 6, 4, loc(5, 3), map_location::null_location},
		{"top right, even width", 6, 4, loc(5, 0), loc(6, -1)},
		{"top right, odd width", 5, 4, loc(4, 0), map_location::null_location},
	};
	for(const corner_case& c : cases) {
		path_scenario s(korvane::test::plain_board_text(c.w, c.h), fogged_sides);
		// Without moves the unit sees just its hex and the six around, so an extra clear cell can
		// only be the corner.
		s.place("Vell Spearhand", 1, c.unit_at, "moves=0");
		EXPECT_TRUE(clear_shroud_unit(*s.map, s.units, c.unit_at, s.teams, 0)) << c.name;
		hexes expected = around(c.unit_at);
		if(c.corner != map_location::null_location) {
			expected.insert(c.corner);
		}
		EXPECT_EQ(clear_fog_cells(s), expected) << c.name;
		EXPECT_FALSE(s.teams[0].shrouded(c.unit_at)) << c.name;
	}
}

TEST(clear_shroud_unit, stoned_and_moveless_units_clear_their_hex_and_the_six_around)
{
	for(const char* extra : {"moves=0", "[status]\nstoned=yes\n[/status]"}) {
		path_scenario s(korvane::test::plain_board_text(9, 9), fogged_sides);
		s.place("Vell Spearhand", 1, loc(4, 4), extra);
		EXPECT_TRUE(clear_shroud_unit(*s.map, s.units, loc(4, 4), s.teams, 0)) << extra;
		EXPECT_EQ(clear_fog_cells(s), around(loc(4, 4))) << extra;
		// Nothing new the second time.
		EXPECT_FALSE(clear_shroud_unit(*s.map, s.units, loc(4, 4), s.teams, 0)) << extra;
	}
	// No unit stands at (2, 2): the call answers false and clears nothing.
	path_scenario s(korvane::test::plain_board_text(5, 5), fogged_sides);
	EXPECT_FALSE(clear_shroud_unit(*s.map, s.units, loc(2, 2), s.teams, 0));
	EXPECT_TRUE(clear_fog_cells(s).empty());
}

TEST(clear_shroud_unit, reports_new_units_but_not_known_hidden_or_itself)
{
	path_scenario s(korvane::test::board_text({{"Gg", "Gg", "Gg", "Gg^Ff", "Gg"}, {"Gg", "Gg", "Gg", "Gg", "Gg"},
						{"Gg", "Gg", "Gg", "Gg", "Gg"}}),
		"[side]\nside=1\nfog=yes\n[/side]\n[side]\nside=2\n[/side]\n[side]\nside=3\nfog=yes\n[/side]\n");
	s.place("Vell Spearhand", 1, loc(0, 1), "moves=2");
	s.place("Ysk Husk", 2, loc(1, 0));                                       // known before
	s.place("Ysk Husk", 2, loc(2, 2));                                       // newly seen
	s.place("Ysk Husk", 2, loc(1, 2), "[status]\nstoned=yes\n[/status]");    // newly seen, stone
	s.place("Vell Slinger", 3, loc(3, 0), "[status]\nhides=yes\n[/status]"); // hidden in forest, enemy
	s.place("Vell Spearhand", 1, loc(0, 2));                                 // a friend comes into view
	// Units at these hexes were seen before, so the one at (1, 0) must not be reported again.
	hexes known{loc(1, 0)};
	hexes sighted, stoned;
	EXPECT_TRUE(clear_shroud_unit(*s.map, s.units, loc(0, 1), s.teams, 0, &known, &sighted, &stoned));
	// The hidden unit's hex is clear, so its absence from the sets below comes from its hiding and
	// not from fog.
	EXPECT_FALSE(s.teams[0].fogged(loc(3, 0)));
	EXPECT_EQ(sighted, (hexes{loc(0, 2), loc(2, 2)}));
	EXPECT_EQ(stoned, (hexes{loc(1, 2)}));
}

// The reference: plain Dijkstra over terrain costs with the full moves, units ignored.
hexes neighbourhood(const path_scenario& s, const std::map<loc, int>& reached);

hexes reference_clearing(const path_scenario& s, const unit& u, const loc& start, bool stoned = false)
{
	// For a stoned unit the start is stored with 0 while its queue entry carries the full moves.
	// The entry is then dropped as outdated, and the start stays the only hex reached.
	std::map<loc, int> best{{start, stoned ? 0 : u.total_movement()}};
	// The entry with the most moves left comes out first, so a hex is final the first time a valid
	// entry for it is taken.
	std::priority_queue<std::pair<int, loc>> open;
	open.push({u.total_movement(), start});
	while(!open.empty()) {
		const auto top = open.top();
		open.pop();
		// A better way to this hex was found after the entry was queued; the newer entry does the
		// work.
		if(best[top.second] != top.first) {
			continue;
		}
		map_location adj[6];
		hex_neighbours(top.second, adj);
		for(const loc& c : adj) {
			if(!s.map->on_board(c)) {
				continue;
			}
			const int left = top.first - u.movement_cost(s.map->get_terrain(c));
			const auto it = best.find(c);
			if(left < 0 || (it != best.end() && it->second >= left)) {
				continue;
			}
			best[c] = left;
			open.push({left, c});
		}
	}
	return neighbourhood(s, best);
}

/** The reached hexes, their neighbours and the border corners that go with them. */
hexes neighbourhood(const path_scenario& s, const std::map<loc, int>& reached)
{
	hexes out;
	const int w = s.map->width(), h = s.map->height();
	for(const auto& r : reached) {
		for(const loc& x : around(r.first)) {
			out.insert(x);
			if(x.x == 0 && x.y == h - 1) {
				out.insert(loc(-1, h));
			} else if(w % 2 == 1 && x.x == w - 1 && x.y == h - 1) {
				out.insert(loc(w, h));
			} else if(w % 2 == 0 && x.x == w - 1 && x.y == 0) {
				out.insert(loc(w, -1));
			}
		}
	}
	return out;
}

TEST(clear_shroud_unit, random_maps_clear_a_plain_dijkstra_reach_and_its_neighbours)
{
	const char* terrains[] = {"Gg", "Gg", "Hh", "Mm", "Ww", "Ss", "Gg^Ff", "Wo", "Rr", "Gg^Vh"};
	const char* movers[] = {"Vell Spearhand", "Vell Outrider", "Ysk Flicker", "Vell Pikewarden"};
	// A fixed seed, so the round number in a failure message leads back to the same board.
	std::mt19937 rng(4151);
	for(int round = 0; round < 40; ++round) {
		// Sizes run from 4 to 15, which gives both odd and even widths for the corner rule.
		const int w = 4 + static_cast<int>(rng() % 12), h = 4 + static_cast<int>(rng() % 12);
		std::vector<std::vector<std::string>> rows(h, std::vector<std::string>(w));
		for(auto& r : rows) {
			for(auto& c : r) {
				c = terrains[rng() % 10];
			}
		}
		path_scenario s(korvane::test::board_text(rows), fogged_sides);
		const loc start(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
		// The reference is used after more units are placed, so the unit container must not move
		// its elements.
		unit& u = s.place(movers[rng() % 4], 1, start);
		for(int i = 0; i < 6; ++i) {
			const loc e(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
			// Two draws may hit the same hex, or the start, so there are up to six enemies. They
			// are there to show that units do not block the clearing.
			if(s.units.find(e) == s.units.end()) {
				s.place("Ysk Hollow", 2, e);
			}
		}
		if(round % 4 == 0) {
			u.set_state("stoned", "yes");
		}
		clear_shroud_unit(*s.map, s.units, start, s.teams, 0);
		const hexes cleared = clear_fog_cells(s);
		if(round % 4 == 0) {
			ASSERT_EQ(cleared, reference_clearing(s, u, start, true)) << "round " << round;
			continue;
		}
		ASSERT_EQ(cleared, reference_clearing(s, u, start)) << "round " << round;
		// The same hexes as the unit's reachable hexes with units and zones ignored.
		const paths reach(*s.map, s.units, start, s.teams, true, false, s.teams[0], 0, false, true);
		std::map<loc, int> from_paths;
		for(const auto& r : reach.routes) {
			// Only the keys matter to neighbourhood(), so the moves left are not filled in.
			from_paths[r.first] = 0;
		}
		ASSERT_EQ(neighbourhood(s, from_paths), cleared) << "round " << round;
	}
}

TEST(recalculate_fog, fogs_again_and_clears_from_full_moves_and_a_bad_side_changes_nothing)
{
	path_scenario s(korvane::test::plain_board_text(12, 6), fogged_sides);
	unit& u = s.place("Vell Spearhand", 1, loc(1, 1), "moves=0");
	// Cleared by hand and far out of the unit's view, so it shows whether the old fog comes back.
	s.teams[0].clear_fog(loc(10, 5));
	recalculate_fog(*s.map, s.units, s.teams, 0);
	EXPECT_TRUE(s.teams[0].fogged(loc(10, 5)));
	// Three hexes from a unit with no moves left: clear only because the view is taken from full
	// moves. The unit must have its 0 back afterwards.
	EXPECT_FALSE(s.teams[0].fogged(loc(4, 1)));
	EXPECT_EQ(u.movement_left(), 0);
	const hexes before = clear_fog_cells(s);

	korvane::test::captured_log log;
	// With two sides, -1 and 2 lie just outside the valid indexes 0 and 1.
	recalculate_fog(*s.map, s.units, s.teams, -1);
	recalculate_fog(*s.map, s.units, s.teams, 2);
	EXPECT_NE(log.str().find("recalculate_fog: no side with index -1"), std::string::npos);
	EXPECT_EQ(clear_fog_cells(s), before);
}

TEST(clear_shroud, answers_the_unit_pass_even_though_fog_is_cleared_again)
{
	path_scenario s(korvane::test::plain_board_text(8, 8), fogged_sides);
	s.place("Vell Spearhand", 1, loc(3, 3), "moves=0");
	EXPECT_TRUE(clear_shroud(nullptr, *s.map, s.units, s.teams, 0));
	// Three hexes away, beyond what a unit with no moves clears, so this comes from the fog
	// calculated again with full moves.
	EXPECT_FALSE(s.teams[0].fogged(loc(6, 3)));
	EXPECT_FALSE(clear_shroud(nullptr, *s.map, s.units, s.teams, 0));
	// A side that uses neither map clears nothing.
	s.place("Ysk Husk", 2, loc(7, 7));
	EXPECT_FALSE(clear_shroud(nullptr, *s.map, s.units, s.teams, 1));
}

} // namespace

namespace {

TEST(apply_shroud_changes, clears_from_moves_kept_for_undo_and_skips_recruits_and_recalls)
{
	path_scenario s(korvane::test::plain_board_text(30, 5),
		"[side]\nside=1\nshroud=yes\n[/side]\n[side]\nside=2\n[/side]\n");
	unit& u = s.place("Vell Spearhand", 1, loc(0, 2), "moves=0");
	// The copy has no moves left, so any view beyond the neighbours must come from moves restored
	// for the clearing.
	const unit copy = u;
	undo_stack undos;
	undos.push_back(undo_entry({loc(10, 2), loc(11, 2)}, 5, -1, map_location::null_location, -1, copy));
	undos.push_back(undo_entry({loc(25, 2)}, 5, -1, map_location::null_location, -2, copy));
	undos.push_back(undo_entry({loc(20, 2)}, 5, -1, loc(20, 2), 0, copy));
	korvane::test::recording_display disp;
	apply_shroud_changes(undos, &disp, *s.map, s.units, s.teams, 0);
	// Full moves (5) from both steps of the move; nothing from the recruit or the recall.
	EXPECT_FALSE(s.teams[0].shrouded(loc(17, 2)));
	EXPECT_TRUE(s.teams[0].shrouded(loc(18, 2)));
	EXPECT_TRUE(s.teams[0].shrouded(loc(25, 2)));
	EXPECT_TRUE(s.teams[0].shrouded(loc(20, 2)));
	// The moves are restored just for the clearing. The undo entry keeps its 0, and no helper unit
	// is left on the map.
	EXPECT_EQ(undos[0].unit_after.movement_left(), 0);
	EXPECT_EQ(s.units.size(), 1u);
	// Two steps of the move cleared hexes, yet each part of the display is refreshed once for the
	// whole call.
	EXPECT_EQ(disp.full_invalidations, 1);
	EXPECT_EQ(disp.minimap_recalculations, 1);
	EXPECT_EQ(disp.unit_report_refreshes, 1);
	EXPECT_EQ(disp.status_report_refreshes, 1);
	EXPECT_EQ(disp.label_recalculations, 1);
}

} // namespace
