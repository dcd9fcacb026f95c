// Filter text read as a unit filter (for every unit of the fixture scenario)
// and as a location filter (match on sample hexes and get_locations).

#include "fixture_scenario.hpp"
#include "fuzz_support.hpp"

#include "scenario/terrain_filter.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 4096) {
		return 0;
	}
	korvane::test::filter_scenario* s = &fuzz::fixture_scenario();
	filter_budget_scope::limit = 200000;
	config f;
	if(!fuzz::read_kvl_input(f, data, size)) {
		return 0;
	}
	const variable_config view(&f);
	for(const auto& p : s->units) {
		p.second.matches_filter(view, p.first);
	}
	for(const unit& u : s->recall) {
		u.matches_filter(view, map_location(-1, -1));
	}
	const terrain_filter tf(view, *s->map, *s->status, s->units);
	for(const map_location& l : {map_location(1, 1), map_location(5, 3), map_location(-1, -1), map_location(0, 5)}) {
		tf.match(l);
	}
	std::set<map_location> locs;
	tf.get_locations(locs);
	return 0;
}
