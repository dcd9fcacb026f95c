// Abilities in force among 200 crowded units beside the floor of any answer
// (looking up the six neighbours), and all specials of a bound fight.

#include "bench_support.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/attack_type.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_abilities.hpp"
#include "units/unit_map.hpp"

#include <cstdio>
#include <random>
#include <vector>

// Builds one small all-grass map with two sides, then times ability and weapon-special queries on
// units placed on it. The first part walks each crowd twice: once asking every unit for its active
// leadership, once only finding its neighbours, so the ratio shows what the query costs beyond the
// lookups. The second part pairs adjacent units of different sides and queries a fixed list of
// special tags on both weapons. The units keep pointers to the game data, map, status and teams,
// so those are set up first and outlive every unit map. Results are only printed; no target
// decides the exit status.
int main()
{
	using bench::kvl;
	const config game_cfg = bench::read_game_data();
	game_data data;
	data.set_config(*game_cfg.child("units"));
	const config terrain_cfg = bench::read_terrain_config();
	std::string text = "border_size=1\nusage=map\n\n";
	// 22 rows and columns give 20 x 20 playable hexes, since a border of one hex lies on each
	// side.
	for(int y = 0; y < 22; ++y) {
		for(int x = 0; x < 22; ++x) {
			text += x == 0 ? "Gg" : ", Gg";
		}
		text += "\n";
	}
	const gamemap map(terrain_cfg, text);
	game_state state;
	std::vector<team> teams;
	teams.emplace_back(kvl("side=1\n"), 100);
	teams.emplace_back(kvl("side=2\n"), 100);
	side_list_scope sides(teams);
	config time_cfg = kvl("[time]\nid=day\nlawful_bonus=25\n[/time]\n");
	gamestatus status(time_cfg, -1, &state);
	status.teams = &teams;

	// Half the hexes of a 20 x 20 block hold a unit: most have several neighbours.
	const auto fill = [&](unit_map& units, const std::vector<const char*>& types) {
		random_source source;
		random_source_scope installed(&source);
		// Seeded afresh on each call, so every fill starts from the same random sequence and runs
		// stay comparable.
		std::mt19937 rng(25);
		bench::place_units(units, 200, 20, rng, types, [&](const map_location& loc, const config& c) {
			units.insert(std::make_unique<unit_pair>(loc, unit(&data, &units, &map, &status, &teams, c)));
		});
	};
	const auto walk_of = [](const unit_map& units) {
		std::vector<std::pair<map_location, const unit*>> walk;
		for(auto it = units.begin(); it != units.end(); ++it) {
			// Points into the unit map, so the map must not change while the walk is in use.
			walk.emplace_back(it->first, &it->second);
		}
		return walk;
	};

	struct crowd
	{
		const char* name;
		std::vector<const char*> types;
	} crowds[] = {
		{"no neighbour has the tag", {"Vell Spearhand", "Vell Slinger", "Ysk Hollow", "Ysk Flicker"}},
		{"leaders among them", {"Vell Spearhand", "Vell Bastion", "Vell Drover", "Ysk Barrowlord", "Ysk Hollow"}},
	};
	std::printf("active_abilities(\"leadership\") over 200 crowded units (units per second; ratio = its time / six "
				"finds)\n");
	for(const crowd& c : crowds) {
		unit_map units;
		fill(units, c.types);
		const auto walk = walk_of(units);
		std::size_t found = 0, near = 0;
		const double asked = bench::best_of(5, [&] {
			// The lambda runs several times; without the reset the sum would grow with each run.
			// It ends as 20 equal walks, hence the division by 20 when printed.
			found = 0;
			for(int rep = 0; rep < 20; ++rep) {
				for(const auto& p : walk) {
					found += p.second->active_abilities("leadership", p.first).size();
				}
			}
		});
		// The floor: the six neighbours looked up, and whether each holds abilities at all.
		const double floor = bench::best_of(5, [&] {
			near = 0;
			for(int rep = 0; rep < 20; ++rep) {
				for(const auto& p : walk) {
					map_location adj[6];
					hex_neighbours(p.first, adj);
					for(const map_location& a : adj) {
						const auto it = units.find(a);
						// Counts adjacencies, not units: one unit with abilities and three
						// neighbours adds three.
						near += it != units.end() && it->second.get_cfg().child("abilities") != nullptr;
					}
				}
			}
		});
		// 200 units walked 20 times make 4000 queries; at 0.002 s that prints 2,000,000 units per
		// second.
		const double n = 20.0 * walk.size();
		std::printf("  %-26s abilities %10.0f  six finds %10.0f  ratio %6.1fx  (%zu entries, %zu neighbours with "
					"abilities)\n",
			c.name, n / asked, n / floor, asked / floor, found / 20, near / 20);
	}

	// Fights between neighbours: both weapons bound, then every tag the combat rules ask for.
	unit_map units;
	fill(units, {"Vell Stonecaster", "Ysk Barrowlord", "Vell Outrider", "Ysk Mourner", "Vell Bastion"});
	const auto walk = walk_of(units);
	struct pairing
	{
		map_location a, d;
		const unit *au, *du;
	};
	std::vector<pairing> fights;
	for(const auto& p : walk) {
		map_location adj[6];
		hex_neighbours(p.first, adj);
		for(const map_location& l : adj) {
			const auto it = units.find(l);
			if(it != units.end() && it->second.side() != p.second->side()) {
				fights.push_back({p.first, l, p.second, &it->second});
				// One fight per unit at most, though two neighbours may each appear as the other's
				// attacker.
				break;
			}
		}
	}
	const char* const tags[] = {"damage", "attacks", "chance_to_hit", "berserk", "drains", "poison", "slow", "stones",
		"plague", "firststrike"};
	std::size_t in_force = 0;
	const double per = bench::best_of(5, [&] {
		in_force = 0;
		for(const pairing& f : fights) {
			// Copies, so binding leaves the units' own weapons alone. Both must exist before
			// either is bound, as each receives the other's address.
			attack_type a = f.au->attacks().front();
			attack_type d = f.du->attacks().front();
			a.set_combat_context(f.a, f.d, &data, &units, &map, &status, &teams, true, &d);
			d.set_combat_context(f.a, f.d, &data, &units, &map, &status, &teams, false, &a);
			for(const char* t : tags) {
				in_force += a.get_specials(t).size() + d.get_specials(t).size();
			}
		}
	});
	std::printf("all specials of a bound fight (ten tags, both weapons): %.0f fights per second, %.2f us per fight "
				"(%zu fights, %zu specials in force)\n",
		fights.size() / per, per / fights.size() * 1e6, fights.size(), in_force);
	return 0;
}
