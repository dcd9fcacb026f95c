// A draw pass over 200 placed buttons of which 2 are dirty, beside repainting
// all 200 every pass: what the dirty-state machine saves a widget loop. The
// buttons use the placeholder pictures and fonts of the data folder on an
// 800x600 window of the dummy driver.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/video.hpp"
#include "widgets/button.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/**
 * A fresh temporary working directory for the whole run, removed at its end:
 * the buttons' set-up makes the user data tree in the working directory, and a
 * benchmark must leave none where it was started.
 */
class temporary_working_directory
{
public:
	temporary_working_directory()
	{
		std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
		if(mkdtemp(tmpl.data()) == nullptr) {
			throw std::runtime_error("cannot create a temporary directory");
		}
		path_ = tmpl;
		previous_ = std::filesystem::current_path();
		std::filesystem::current_path(path_);
	}
	~temporary_working_directory()
	{
		std::error_code ec;
		std::filesystem::current_path(previous_, ec);
		std::filesystem::remove_all(path_, ec);
	}
	temporary_working_directory(const temporary_working_directory&) = delete;
	temporary_working_directory& operator=(const temporary_working_directory&) = delete;

private:
	std::string path_;
	std::filesystem::path previous_;
};

struct screen
{
	screen()
	{
		paths = bench::headless_data_paths();
		video.set_mode(800, 600, 32, 0);
		font::load_font_config();
		for(int i = 0; i < 200; ++i) {
			buttons.push_back(std::make_unique<gui::button>(video, "Recruit"));
			buttons.back()->set_location((i % 10) * 78, (i / 10) * 28);
		}
		events::raise_draw_event();
	}

	// First, so that everything after it starts, and ends, inside it.
	temporary_working_directory cwd;
	bench::dummy_drivers drivers;
	CVideo video;
	font::manager fonts;
	std::unique_ptr<binary_paths_manager> paths;
	events::event_context context;
	std::vector<std::unique_ptr<gui::button>> buttons;
};

screen& the_screen()
{
	static screen s;
	return s;
}

void draw_pass_two_dirty(benchmark::State& state)
{
	screen& s = the_screen();
	for(auto _ : state) {
		s.buttons[17]->set_dirty(true);
		s.buttons[150]->set_dirty(true);
		events::raise_draw_event();
	}
}
BENCHMARK(draw_pass_two_dirty);

void repaint_all_200(benchmark::State& state)
{
	screen& s = the_screen();
	for(auto _ : state) {
		for(auto& b : s.buttons) {
			b->set_dirty(true);
		}
		events::raise_draw_event();
	}
}
BENCHMARK(repaint_all_200);

} // namespace

BENCHMARK_MAIN();
