// Unit filters over 200 units beside hand-written predicates asking the same
// questions, and the set form of a location filter beside asking every hex
// of a 100x100 map one at a time.

#include "bench_support.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "scenario/terrain_filter.hpp"
#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdio>
#include <random>

namespace {

// Read once: the hand-written predicate should not parse its terrain per unit.
const t_translation::terrain_code hills = t_translation::read_terrain_code("Hh");

} // namespace

// Every question is asked twice, through the filter and by hand, and every location twice, as a
// set and hex by hex. The exit status depends only on whether the answers agree; the times are
// printed and fail nothing.
int main()
{
	using bench::kvl;
	const config game_cfg = bench::read_game_data();
	game_data data;
	data.set_config(*game_cfg.child("units"));
	const config terrain_cfg = bench::read_terrain_config();
	// The seed is fixed, so each run draws the same map. The generator goes on to place the units,
	// so a change in the number of draws for the map also changes the placement.
	std::mt19937 rng(24);
	std::string text = "border_size=1\nusage=map\n\n";
	// 102 rows and columns are the 100x100 playable hexes plus the one-hex border on each side.
	for(int y = 0; y < 102; ++y) {
		for(int x = 0; x < 102; ++x) {
			text += x == 0 ? "" : ", ";
			text += rng() % 5 == 0 ? "Hh" : "Gg";
		}
		text += "\n";
	}
	const gamemap map(terrain_cfg, text);
	game_state state;
	variable_manager vars(state);
	std::vector<team> teams;
	teams.emplace_back(kvl("side=1\n"), 100);
	teams.emplace_back(kvl("side=2\n"), 100);
	side_list_scope sides(teams);
	config time_cfg = kvl("[time]\nid=day\nlawful_bonus=25\n[/time]\n");
	gamestatus status(time_cfg, -1, &state);
	status.teams = &teams;
	unit_map units;
	const std::vector<const char*> types = {"Vell Spearhand", "Vell Slinger", "Ysk Hollow", "Ysk Drowned"};
	{
		// The source is declared before the scope that points to it, so it is destroyed after that
		// scope.
		random_source source;
		random_source_scope installed(&source);
		bench::place_units(units, 200, 30, rng, types, [&](const map_location& loc, const config& c) {
			units.insert(std::make_unique<unit_pair>(loc, unit(&data, &units, &map, &status, &teams, c)));
		});
	}

	struct unit_case
	{
		const char* name;
		const char* filter;
		// A plain function pointer, so the lambdas below can't capture anything: the map and the
		// units reach them as arguments.
		bool (*hand)(const unit&, const map_location&, const gamemap&, const unit_map&);
	} cases[] = {
		{"no keys (the floor)", "",
			[](const unit&, const map_location&, const gamemap&, const unit_map&) { return true; }},
		{"type list", "type=Vell Slinger,Ysk Hollow",
			[](const unit& u, const map_location&, const gamemap&, const unit_map&) {
				return u.type_id() == "Vell Slinger" || u.type_id() == "Ysk Hollow";
			}},
		{"side", "side=2",
			[](const unit& u, const map_location&, const gamemap&, const unit_map&) { return u.side() == 2; }},
		{"[filter_location] terrain", "[filter_location]\nterrain=Hh\n[/filter_location]",
			[](const unit&, const map_location& l, const gamemap& m, const unit_map&) {
				return m.get_terrain_info(l).code() == hills;
			}},
		{"[filter_adjacent] count", "[filter_adjacent]\nside=2\ncount=2-6\n[/filter_adjacent]",
			[](const unit&, const map_location& l, const gamemap&, const unit_map& um) {
				map_location adj[6];
				hex_neighbours(l, adj);
				int n = 0;
				for(const map_location& a : adj) {
					const auto it = um.find(a);
					n += it != um.end() && it->second.side() == 2;
				}
				// The filter's upper bound of 6 needs no test here, since a hex has only six
				// neighbours: n = 3 passes, n = 1 fails.
				return n >= 2;
			}},
	};
	// Walked through a plain list: dereferencing a unit_map iterator copies the
	// unit, which would cost far more than either kind of question.
	std::vector<std::pair<map_location, const unit*>> walk;
	for(auto it = units.begin(); it != units.end(); ++it) {
		// The list holds addresses, not units, so the unit map must stay unchanged until the last
		// case has been timed.
		walk.emplace_back(it->first, &it->second);
	}
	std::printf("unit filters over %zu units (units per second, best round; ratio = filter time / hand time, median of "
				"the rounds)\n",
		walk.size());
	bool agree = true;
	for(const unit_case& c : cases) {
		const config f = kvl(c.filter);
		const variable_config view(&f);
		int hits = 0, hand_hits = 0;
		// Short alternating rounds: the machine's load falls on both sides alike.
		const bench::comparison times = bench::alternate(
			41,
			[&] {
				// Reset in every pass, so the count left after 41 rounds is that of one pass: 50
				// matching units give 20 * 50 = 1000.
				hits = 0;
				for(int rep = 0; rep < 20; ++rep) {
					for(const auto& p : walk) {
						hits += p.second->matches_filter(view, p.first);
					}
				}
			},
			[&] {
				hand_hits = 0;
				for(int rep = 0; rep < 20; ++rep) {
					for(const auto& p : walk) {
						hand_hits += c.hand(*p.second, p.first, map, units);
					}
				}
			});
		const double filtered = times.best_a();
		const double hand = times.best_b();
		// One mismatch keeps this false for the remaining cases, which still run and print their
		// rows.
		agree = agree && hits == hand_hits;
		// Questions in one pass: 200 units give 4000, so a pass of 0.001 s prints as 4,000,000
		// units per second. The printed ratio is the median over the rounds and need not equal the
		// quotient of the two best rates.
		const double n = 20.0 * walk.size();
		std::printf("  %-28s filter %12.0f  hand %12.0f  ratio %6.1fx  (%d/%d matches)\n", c.name, n / filtered,
			n / hand, times.ratio(), hits, hand_hits);
	}

	if(!agree) {
		std::printf("  the filters and the hand-written predicates disagree\n");
	}

	const config lf = kvl("radius=2\n[filter_adjacent_location]\nterrain=Hh\ncount=3-6\n[/filter_adjacent_location]");
	const variable_config lview(&lf);
	std::size_t set_size = 0, match_size = 0;
	const double by_set = bench::best_of(3, [&] {
		// Built inside the timed run, as in the hex-by-hex form below, so both sides pay for
		// construction each time.
		const terrain_filter tf(lview, map, status, units);
		std::set<map_location> s;
		tf.get_locations(s);
		set_size = s.size();
	});
	const double by_match = bench::best_of(3, [&] {
		const terrain_filter tf(lview, map, status, units);
		// Without this reset the three runs would add up, and the comparison with the set's size
		// at the end would fail.
		match_size = 0;
		for(int x = 0; x < map.width(); ++x) {
			for(int y = 0; y < map.height(); ++y) {
				match_size += tf.match(map_location(x, y));
			}
		}
	});
	std::printf("location filter on %dx%d, radius 2 with [filter_adjacent_location]:\n", map.width(), map.height());
	std::printf("  get_locations %.4f s (%zu hexes), match on every hex %.4f s (%zu hexes), %.1fx faster\n", by_set,
		set_size, by_match, match_size, by_match / by_set);
	// The conditional applies to the whole conjunction: 0 needs both the unit cases and the two
	// location counts to agree.
	return agree && set_size == match_size ? 0 : 1;
}
