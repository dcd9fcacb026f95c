// A 1,000-row menu: hovering down its rows one mouse move per pass (only the
// two rows involved repaint) beside a full redraw per move, and sorting all
// rows by a numeric column. Dummy video driver at 1024x768 (about 25 rows on
// screen), the data folder's fonts.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "widgets/menu.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> rows()
{
	std::vector<std::string> out;
	for(int i = 0; i < 1000; ++i) {
		out.push_back("Row " + std::to_string((i * 7919) % 1000) + "=" + std::to_string((i * 104729) % 5000));
	}
	return out;
}

struct screen
{
	screen()
	{
		paths = bench::headless_data_paths();
		video.set_mode(1024, 768, 32, 0);
		font::load_font_config();
		sorter.add_alphabetic_column(0).add_numeric_column(1);
		list = std::make_unique<gui::menu>(video, rows(), true, -1, -1, &sorter);
		list->set_location(10, 10);
		list->draw();
		for(unsigned p = 0; p < list->rows_on_screen(); ++p) {
			const SDL_Rect r = list->row_rect(p);
			SDL_Event e{};
			e.type = SDL_MOUSEMOTION;
			e.motion.x = static_cast<Uint16>(r.x + 5);
			e.motion.y = static_cast<Uint16>(r.y + r.h / 2);
			moves.push_back(e);
		}
	}

	bench::dummy_drivers drivers;
	CVideo video;
	font::manager fonts;
	std::unique_ptr<binary_paths_manager> paths;
	events::event_context context;
	gui::menu::basic_sorter sorter;
	std::unique_ptr<gui::menu> list;
	/** A mouse motion over each row on screen, top to bottom. */
	std::vector<SDL_Event> moves;
};

screen& the_screen()
{
	static screen s;
	return s;
}

void hover_dirty_rows(benchmark::State& state)
{
	screen& s = the_screen();
	std::size_t i = 0;
	for(auto _ : state) {
		s.list->handle_event(s.moves[i]);
		s.list->draw();
		i = (i + 1) % s.moves.size();
	}
}
BENCHMARK(hover_dirty_rows);

void hover_full_redraw(benchmark::State& state)
{
	screen& s = the_screen();
	std::size_t i = 0;
	for(auto _ : state) {
		s.list->handle_event(s.moves[i]);
		s.list->set_dirty();
		s.list->draw();
		i = (i + 1) % s.moves.size();
	}
}
BENCHMARK(hover_full_redraw);

void sort_1000_rows(benchmark::State& state)
{
	gui::menu& m = *the_screen().list;
	for(auto _ : state) {
		m.sort_by(1);
	}
}
BENCHMARK(sort_1000_rows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
