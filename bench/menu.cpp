// A 1,000-row menu: hovering down its rows one mouse move per pass (only the
// two rows involved repaint) beside a full redraw per move, and sorting all
// rows by a numeric column. Then 1,000 hover moves in one run in the default
// style, whose selected-row background is scaled once per row size, beside a
// style that scales it on every draw: whole rows, and the background alone. Dummy video driver at 1024x768 (about
// 25 rows on screen), the data folder's fonts.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/sdl_utils.hpp"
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

/** The default style without its background cache: the picture is scaled on every selected-row draw. */
class rescaling_style : public gui::menu::imgsel_style
{
public:
	rescaling_style() : imgsel_style("misc/selection2", true, 0x000000, 0x000000, 0x333333, 0.35, 0.0, 0.3) {}
	void draw_row_bg(gui::menu& m, unsigned position, const SDL_Rect& rect, gui::menu::row_type type) override
	{
		if(type != gui::menu::selected_row || load_failed()) {
			imgsel_style::draw_row_bg(m, position, rect, type);
			return;
		}
		const surface scaled = scale_surface(img_map_["background"], rect.w, rect.h);
		SDL_Rect clip = rect;
		m.screen().blit_surface(rect.x, rect.y, scaled, nullptr, &clip);
	}
};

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
		uncached = std::make_unique<gui::menu>(video, rows(), true, -1, -1, &sorter, &rescaling);
		uncached->set_location(10, 10);
		uncached->draw();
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
	rescaling_style rescaling;
	std::unique_ptr<gui::menu> uncached;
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

void hover_1000(benchmark::State& state, gui::menu& m)
{
	screen& s = the_screen();
	for(auto _ : state) {
		for(std::size_t i = 0; i < 1000; ++i) {
			m.handle_event(s.moves[i % s.moves.size()]);
			m.draw();
		}
	}
}

void hover_1000_default_style(benchmark::State& state)
{
	hover_1000(state, *the_screen().list);
}
BENCHMARK(hover_1000_default_style)->Iterations(1)->Unit(benchmark::kMillisecond);

void hover_1000_rescaling_background(benchmark::State& state)
{
	hover_1000(state, *the_screen().uncached);
}
BENCHMARK(hover_1000_rescaling_background)->Iterations(1)->Unit(benchmark::kMillisecond);

// The selected row's background alone, as hovering down 1,000 rows paints it.
void background_1000(benchmark::State& state, gui::menu& m, gui::menu::style& style)
{
	for(auto _ : state) {
		for(unsigned i = 0; i < 1000; ++i) {
			const unsigned pos = i % m.rows_on_screen();
			style.draw_row_bg(m, pos, m.row_rect(pos), gui::menu::selected_row);
		}
	}
}

void background_1000_default_style(benchmark::State& state)
{
	background_1000(state, *the_screen().list, *gui::menu::default_style);
}
BENCHMARK(background_1000_default_style)->Iterations(1)->Unit(benchmark::kMillisecond);

void background_1000_rescaling(benchmark::State& state)
{
	background_1000(state, *the_screen().uncached, the_screen().rescaling);
}
BENCHMARK(background_1000_rescaling)->Iterations(1)->Unit(benchmark::kMillisecond);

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
