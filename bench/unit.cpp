// Making units: a recruit created from its type (gender, name, traits and
// identifier drawn, modifications applied), and a copy of a unit beside a
// deep copy of the [unit] node it writes, which holds the same data, in
// alternating rounds. Target: a unit copy at most twice the node's, the
// median of the rounds' ratios (1.25 to 1.6 measured, so a copy twice as
// slow misses it).

#include "bench_support.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"

#include <chrono>
#include <cstdio>
#include <istream>
#include <memory>
#include <vector>

int main()
{
	const config game_cfg = bench::read_game_data();
	game_data registry(bench::units_of(game_cfg));
	const unit_type& type = registry.unit_types.at("Vell Spearhand");

	// Unbound: every draw is a fresh number, as for a recruit of a local game.
	random_source source;
	random_source_scope installed(&source);

	const int reps = 20, count = 500;
	std::vector<unit> made;
	made.reserve(count);
	const double create = bench::best_of(reps, [&] {
		made.clear();
		for(int i = 0; i < count; ++i) {
			made.emplace_back(&registry, nullptr, nullptr, nullptr, nullptr, &type, 1, true, false);
		}
	});

	// A unit with traits, an object and an advancement taken.
	unit u = made.front();
	config object;
	config& e = object.add_child("effect");
	e["apply_to"] = "new_ability";
	e.add_child("abilities").add_child("heals")["id"] = "mend";
	u.add_modification("object", object);
	config node;
	u.write(node);

	// Alternating, so that a change in the machine's load hits both alike.
	std::vector<unit> copies;
	copies.reserve(count);
	std::vector<config> nodes;
	nodes.reserve(count);
	const bench::comparison copying = bench::alternate(
		3 * reps,
		[&] {
			copies.clear();
			for(int i = 0; i < count; ++i) {
				copies.push_back(u);
			}
		},
		[&] {
			nodes.clear();
			for(int i = 0; i < count; ++i) {
				nodes.push_back(node);
			}
		});
	const double copy_unit = copying.best_a(), copy_node = copying.best_b();

	std::printf("unit type %s, %d units per run, best of %d runs (%d for the copies)\n", type.id().c_str(), count, reps,
		3 * reps);
	std::printf("create a recruit        %8.2f us per unit\n", create * 1e6 / count);
	std::printf("copy a unit             %8.2f us per unit\n", copy_unit * 1e6 / count);
	std::printf("deep-copy its [unit]    %8.2f us per node (%zu attributes, %zu children)\n", copy_node * 1e6 / count,
		node.values().size(), node.child_count());
	std::printf("ratio unit/node copy    %8.2f (median of rounds; target: at most 2)\n", copying.ratio());
	bench::targets gate;
	gate.check(copying.ratio() <= 2.0, "unit copy at most 2x the node copy");
	return gate.status();
}
