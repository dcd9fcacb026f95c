// One keystroke in the load dialog's filter box over 1,000 saves: the box
// takes the key, keeps the rows that hold its text in any case and hands them
// to the dialog's menu. Beside it, in the same run, a bare scan of the same
// rows that folds each one to lower case and looks for the text, keeping
// nothing. The keystrokes alternate between typing "-" after "auto" and
// taking it back, so the filter keeps about half of the rows either way.
// Dummy video driver at 1024x768, the data folder's fonts.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "commands/load_game_dialog.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "support/recording_map_screen.hpp"
#include "widgets/dialog.hpp"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int save_count = 1000;

std::vector<save_info> saves(std::time_t now)
{
	static const char* const games[] = {"Saltmarsh Oath", "Ember Road", "Drowned Passage", "2p Shallow Crossing"};
	std::vector<save_info> out;
	for(int i = 0; i < save_count; ++i) {
		const std::string game = games[i % 4];
		const std::string turn = std::to_string(i / 4 + 1);
		const std::string name = i % 2 == 0 ? game + "-Auto-Save" + turn : game + " Turn " + turn;
		out.emplace_back(name, static_cast<int>(now - i * 3600));
	}
	return out;
}

SDL_Event key(SDLKey sym, Uint16 unicode)
{
	SDL_Event e{};
	e.type = SDL_KEYDOWN;
	e.key.state = SDL_PRESSED;
	e.key.keysym.sym = sym;
	e.key.keysym.unicode = unicode;
	return e;
}

struct screen
{
	screen()
	{
		paths = bench::headless_data_paths();
		video.set_mode(1024, 768, 32, 0);
		font::load_font_config();
		rows = dialogs::load_game_rows(saves(std::time(nullptr)), std::time(nullptr));
		// Its buttons need the pictures found above.
		dialog = std::make_unique<gui::dialog>(disp, "Load Game", "Choose the game to load", gui::dialog::OK_CANCEL);
		filter = new dialogs::load_game_filter_textbox(video, rows, *dialog);
		dialog->set_textbox(filter);
		filter->set_location(10, 10);
		filter->set_focus(true);
		filter->set_text("auto");
		dialog->get_menu().set_location(10, 60);
	}

	/** One keystroke: "-" typed after "auto", or taken back. */
	void keystroke()
	{
		filter->handle_event(typed ? key(SDLK_BACKSPACE, 8) : key(SDLK_MINUS, '-'));
		typed = !typed;
	}

	/** The rows that hold the box's text in any case, each folded as it is read; how many. */
	std::size_t bare_scan()
	{
		std::string wanted = scan_typed ? "auto" : "auto-";
		scan_typed = !scan_typed;
		for(char& c : wanted) {
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		}
		std::size_t kept = 0;
		std::string folded;
		for(const std::string& row : rows) {
			folded = row;
			for(char& c : folded) {
				c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			}
			kept += folded.find(wanted) != std::string::npos ? 1 : 0;
		}
		return kept;
	}

	bench::dummy_drivers drivers;
	CVideo video;
	font::manager fonts;
	std::unique_ptr<binary_paths_manager> paths;
	events::event_context context;
	korvane::test::recording_map_screen disp{video};
	std::unique_ptr<gui::dialog> dialog;
	std::vector<std::string> rows;
	dialogs::load_game_filter_textbox* filter = nullptr;
	bool typed = false;
	bool scan_typed = false;
};

screen& the_screen()
{
	static screen s;
	return s;
}

void filter_keystroke_1000_saves(benchmark::State& state)
{
	screen& s = the_screen();
	for(auto _ : state) {
		s.keystroke();
	}
	state.counters["rows_shown"] = static_cast<double>(s.dialog->get_menu().number_of_items());
}
BENCHMARK(filter_keystroke_1000_saves)->Unit(benchmark::kMicrosecond);

void bare_case_folded_scan_1000_rows(benchmark::State& state)
{
	screen& s = the_screen();
	for(auto _ : state) {
		benchmark::DoNotOptimize(s.bare_scan());
	}
}
BENCHMARK(bare_case_folded_scan_1000_rows)->Unit(benchmark::kMicrosecond);

// Both in alternating rounds, for their ratio under the same load.
void keystroke_against_bare_scan(benchmark::State& state)
{
	screen& s = the_screen();
	bench::comparison c;
	for(auto _ : state) {
		c = bench::alternate(
			201, [&s] { s.keystroke(); }, [&s] { benchmark::DoNotOptimize(s.bare_scan()); });
	}
	state.counters["keystroke_us"] = c.best_a() * 1e6;
	state.counters["bare_scan_us"] = c.best_b() * 1e6;
	state.counters["ratio"] = c.ratio();
}
BENCHMARK(keystroke_against_bare_scan)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
