// The unit map beside the standard maps of owned pairs: finds, moving a unit
// out and back in, and walking 1,000 units; and reading a unit from its node
// beside parsing the node's text, in alternating rounds.
// Targets, each a ratio against a baseline of the same run that a slowdown to
// twice today's figure misses: a find at most 1.5 times std::map's (0.96 to
// 1.00 measured); a read at most 3 parses of its text (1.98 to 2.02 measured;
// why more than one parse is below).

#include "bench_support.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/writer.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

struct location_hash
{
	std::size_t operator()(const map_location& l) const
	{
		return std::hash<long long>()((static_cast<long long>(l.x) << 32) ^ static_cast<unsigned>(l.y));
	}
};

volatile long long sink;

} // namespace

int main()
{
	const config game_cfg = bench::read_game_data();
	game_data registry(*game_cfg.child("units"));
	const unit_type& type = registry.unit_types.at("Vell Spearhand");
	random_source source;
	random_source_scope installed(&source);
	const unit proto(&registry, nullptr, nullptr, nullptr, nullptr, &type, 1, true, false);

	const int count = 1000, reps = 20;
	std::vector<map_location> locs;
	for(int i = 0; i < count; ++i) {
		locs.emplace_back((i * 37) % 100, (i * 37) / 100 + (i % 7) * 20);
	}
	std::sort(locs.begin(), locs.end());
	locs.erase(std::unique(locs.begin(), locs.end()), locs.end());
	std::vector<map_location> probes = locs;
	for(std::size_t i = 0; i < probes.size(); ++i) {
		std::swap(probes[i], probes[(i * 7919) % probes.size()]);
	}

	unit_map units;
	std::map<map_location, std::unique_ptr<unit_pair>> ordered;
	std::unordered_map<map_location, std::unique_ptr<unit_pair>, location_hash> hashed;
	for(const map_location& l : locs) {
		units.insert(std::make_unique<unit_pair>(l, proto));
		ordered.emplace(l, std::make_unique<unit_pair>(l, proto));
		hashed.emplace(l, std::make_unique<unit_pair>(l, proto));
	}

	double find_u = HUGE_VAL, find_o = HUGE_VAL, find_h = HUGE_VAL;
	double move_u = HUGE_VAL, move_o = HUGE_VAL, move_h = HUGE_VAL;
	double walk_u = HUGE_VAL, walk_o = HUGE_VAL, walk_h = HUGE_VAL;
	for(int r = 0; r < reps; ++r) {
		find_u = std::min(find_u, bench::best_of(1, [&] {
			long long s = 0;
			for(const map_location& l : probes) {
				s += units.find(l)->second.side();
			}
			sink = s;
		}));
		find_o = std::min(find_o, bench::best_of(1, [&] {
			long long s = 0;
			for(const map_location& l : probes) {
				s += ordered.find(l)->second->second.side();
			}
			sink = s;
		}));
		find_h = std::min(find_h, bench::best_of(1, [&] {
			long long s = 0;
			for(const map_location& l : probes) {
				s += hashed.find(l)->second->second.side();
			}
			sink = s;
		}));
		move_u = std::min(move_u, bench::best_of(1, [&] {
			for(const map_location& l : probes) {
				units.insert(units.extract(l));
			}
		}));
		move_o = std::min(move_o, bench::best_of(1, [&] {
			for(const map_location& l : probes) {
				auto node = ordered.extract(l);
				ordered.insert(std::move(node));
			}
		}));
		move_h = std::min(move_h, bench::best_of(1, [&] {
			for(const map_location& l : probes) {
				auto node = hashed.extract(l);
				hashed.insert(std::move(node));
			}
		}));
		walk_u = std::min(walk_u, bench::best_of(1, [&] {
			long long s = 0;
			for(auto it = units.begin(); it != units.end(); ++it) {
				s += it->second.hitpoints();
			}
			sink = s;
		}));
		walk_o = std::min(walk_o, bench::best_of(1, [&] {
			long long s = 0;
			for(const auto& e : ordered) {
				s += e.second->second.hitpoints();
			}
			sink = s;
		}));
		walk_h = std::min(walk_h, bench::best_of(1, [&] {
			long long s = 0;
			for(const auto& e : hashed) {
				s += e.second->second.hitpoints();
			}
			sink = s;
		}));
	}

	// Reading a unit from its node beside parsing the node's text.
	config written;
	proto.write(written);
	config wrapped;
	wrapped.add_child("unit", written);
	std::ostringstream text_out;
	write_kvl(text_out, wrapped);
	const std::string text = text_out.str();
	// Twice as many parses as reads, so that both sides' passes last about as
	// long: on a loaded machine a longer pass takes more of the preemptions.
	const int nreads = 25, nparses = 2 * nreads;
	const bench::comparison reading = bench::alternate(
		101,
		[&] {
			for(int i = 0; i < nreads; ++i) {
				const unit u(&registry, written, true);
				sink = u.hitpoints();
			}
		},
		[&] {
			for(int i = 0; i < nparses; ++i) {
				config c;
				read_kvl_string(c, text);
				sink = static_cast<long long>(c.child_count());
			}
		});
	const double read_unit = reading.best_a() / nreads, parse_text = reading.best_b() / nparses;
	const double read_ratio = reading.ratio() * nparses / nreads;
	// Reading a unit does all that parsing its text does not: it rebuilds the
	// unit from its type, applies each trait's effects and makes its attacks.
	// At most three parses of its text keeps a save's units within four times
	// the parse of the save.
	const double read_target = 3.0;

	const double n = static_cast<double>(locs.size());
	std::printf("%zu units, best of %d runs, ns per operation\n", locs.size(), reps);
	std::printf("%-22s %10s %10s %14s\n", "", "unit_map", "std::map", "unordered_map");
	std::printf("%-22s %10.1f %10.1f %14.1f\n", "find", find_u * 1e9 / n, find_o * 1e9 / n, find_h * 1e9 / n);
	std::printf("%-22s %10.1f %10.1f %14.1f\n", "extract and insert", move_u * 1e9 / n, move_o * 1e9 / n,
		move_h * 1e9 / n);
	std::printf("%-22s %10.1f %10.1f %14.1f\n", "iterate", walk_u * 1e9 / n, walk_o * 1e9 / n, walk_h * 1e9 / n);
	std::printf("find ratio unit_map/std::map %.2f (target: at most 1.5)\n", find_u / find_o);
	std::printf("read a unit from its node  %8.2f us; parse its KVL text (%zu bytes) %8.2f us; ratio (median of "
				"rounds) %.2f (target: at most %.0f)\n",
		read_unit * 1e6, text.size(), parse_text * 1e6, read_ratio, read_target);
	bench::targets gate;
	gate.check(find_u / find_o <= 1.5, "find at most 1.5x std::map");
	gate.check(read_ratio <= read_target, "read at most 3 parses");
	return gate.status();
}
