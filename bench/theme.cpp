// theme::object::location, asked for several elements every frame: the cached
// answer on an unchanged screen beside recomputing it (an element placed
// relative to another recomputes on every query). The elements are the game's
// Default theme at 1024x768: its map, minimap, portrait and the 32 report
// places, each anchor kind among them. (Its panels, labels and menus are
// placed when they are read, so they recompute on every query anyway.)

#include "display/reports.hpp"
#include "display/theme.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

#include <benchmark/benchmark.h>

#include <istream>
#include <memory>
#include <vector>

namespace {

const SDL_Rect screen{0, 0, 1024, 768};

/** Copies of the Default theme's fixed areas and status items. */
std::vector<theme::object> default_elements()
{
	config all;
	std::unique_ptr<std::istream> in(preprocess_file(KORVANE_SOURCE_DIR "/data/core/themes/"));
	read_kvl(all, *in);
	const config* cfg = all.find_child("theme", "name", translatable_string(std::string("Default")));
	theme t(cfg != nullptr ? *cfg : config(), screen);
	std::vector<theme::object> out{t.main_map(), t.mini_map(), t.unit_image()};
	for(int i = 0; i < reports::NUM_REPORTS; ++i) {
		if(const theme::status_item* item = t.get_status_item(reports::report_name(static_cast<reports::TYPE>(i)))) {
			out.push_back(*item);
		}
	}
	return out;
}

/** Asks every element for its location once a pass; reports the time of one query. */
void time_locations(benchmark::State& state, const std::vector<theme::object>& elements)
{
	for(auto _ : state) {
		for(const theme::object& e : elements) {
			benchmark::DoNotOptimize(e.location(screen));
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<long long>(elements.size()));
	state.counters["ns_per_location"] = benchmark::Counter(static_cast<double>(state.iterations() * elements.size()),
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_location_unchanged_screen(benchmark::State& state)
{
	const std::vector<theme::object> elements = default_elements();
	for(const theme::object& e : elements) {
		e.location(screen);
	}
	time_locations(state, elements);
}
BENCHMARK(BM_location_unchanged_screen);

void BM_location_recomputed(benchmark::State& state)
{
	std::vector<theme::object> elements = default_elements();
	for(theme::object& e : elements) {
		// Placing at its own rectangle keeps it but makes every query recompute.
		const SDL_Rect r = e.get_location();
		e.place_relative(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.x + r.w) + ","
							 + std::to_string(r.y + r.h),
			r);
	}
	time_locations(state, elements);
}
BENCHMARK(BM_location_recomputed);

} // namespace

BENCHMARK_MAIN();
