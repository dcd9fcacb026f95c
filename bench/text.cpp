// Text every frame: 50 interface lines a frame through draw_text_line (answered
// from the rendered-text cache) beside rendering each line with SDL_ttf every
// time, both blitted to the same places of the screen and without the blit, and
// the blits of the cached images alone; and word_wrap_text of 2 KB with the
// line-size cache warm beside cold.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "widgets/tooltips.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace {

/** An 800x600 screen on the dummy driver, with the data directory's fonts. */
struct text_screen
{
	text_screen()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		game_config::data_dir = KORVANE_SOURCE_DIR;
		video = std::make_unique<CVideo>();
		video->set_mode(800, 600, 32, 0);
		fonts = std::make_unique<font::manager>();
		scoped_istream stream = preprocess_file("data/hardwired/fonts.cfg");
		read_kvl(fonts_cfg, *stream);
		font::load_font_config(fonts_cfg);
	}
	std::unique_ptr<CVideo> video;
	std::unique_ptr<font::manager> fonts;
	config fonts_cfg;
};

text_screen& screen()
{
	static text_screen s;
	return s;
}

std::vector<std::string> interface_lines()
{
	std::vector<std::string> lines;
	for(int i = 0; i < 50; ++i) {
		lines.push_back("Sidebar line " + std::to_string(i) + ": Gold 120, Villages 4/12, Upkeep 3");
	}
	return lines;
}

void BM_draw_text_line_cached(benchmark::State& state)
{
	text_screen& s = screen();
	const std::vector<std::string> lines = interface_lines();
	const SDL_Rect area = s.video->screen_area();
	for(auto _ : state) {
		int y = 0;
		for(const std::string& line : lines) {
			font::draw_text_line(s.video.get(), area, 12, font::colour_text, line, 10, y, false, 0);
			y += 11;
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_draw_text_line_cached);

void BM_render_with_sdl_ttf_each_time(benchmark::State& state)
{
	text_screen& s = screen();
	const std::vector<std::string> lines = interface_lines();
	TTF_Font* font = font::open_font(0, 12);
	const surface target = s.video->get_surface();
	for(auto _ : state) {
		int y = 0;
		for(const std::string& line : lines) {
			SDL_Surface* image = TTF_RenderUTF8_Blended(font, line.c_str(), font::colour_text);
			SDL_Rect dst = {10, static_cast<Sint16>(y), 0, 0};
			SDL_BlitSurface(image, nullptr, target.get(), &dst);
			SDL_FreeSurface(image);
			y += 11;
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_render_with_sdl_ttf_each_time);

// The floor of the first form: only blitting the 50 cached images, as
// draw_text_line blits them. The antialiased edges of the glyphs are blended
// pixel by pixel, which takes most of a drawn line's time.
void BM_blit_cached_images_only(benchmark::State& state)
{
	text_screen& s = screen();
	const std::vector<std::string> lines = interface_lines();
	std::vector<surface> images;
	for(const std::string& line : lines) {
		images.push_back(font::get_rendered_text(line, 12, font::colour_text));
	}
	const surface target = s.video->get_surface();
	for(auto _ : state) {
		int y = 0;
		for(const surface& image : images) {
			SDL_Rect dst = {10, static_cast<Sint16>(y), 0, 0};
			SDL_BlitSurface(image.get(), nullptr, target.get(), &dst);
			y += 11;
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_blit_cached_images_only);

// The same two without the blit: the text alone.
void BM_rendered_text_cached(benchmark::State& state)
{
	screen();
	const std::vector<std::string> lines = interface_lines();
	for(auto _ : state) {
		for(const std::string& line : lines) {
			benchmark::DoNotOptimize(font::get_rendered_text(line, 12, font::colour_text));
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_rendered_text_cached);

void BM_rendered_with_sdl_ttf_each_time(benchmark::State& state)
{
	screen();
	const std::vector<std::string> lines = interface_lines();
	TTF_Font* font = font::open_font(0, 12);
	for(auto _ : state) {
		for(const std::string& line : lines) {
			SDL_Surface* image = TTF_RenderUTF8_Blended(font, line.c_str(), font::colour_text);
			benchmark::DoNotOptimize(image);
			SDL_FreeSurface(image);
		}
	}
	state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_rendered_with_sdl_ttf_each_time);

std::string two_kilobytes()
{
	const std::string sentence = "The river ford holds until the third turn, when the cave folk come down from "
								 "the passage with torches and nets. ";
	std::string text;
	while(text.size() < 2048) {
		text += sentence;
	}
	return text.substr(0, 2048);
}

void BM_word_wrap_2k_warm(benchmark::State& state)
{
	screen();
	const std::string text = two_kilobytes();
	benchmark::DoNotOptimize(word_wrap_text(text, 14, 400));
	for(auto _ : state) {
		benchmark::DoNotOptimize(word_wrap_text(text, 14, 400));
	}
	state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_word_wrap_2k_warm);

void BM_word_wrap_2k_cold(benchmark::State& state)
{
	text_screen& s = screen();
	const std::string text = two_kilobytes();
	for(auto _ : state) {
		// A new set-up empties the size cache; the font itself is opened outside the timing.
		state.PauseTiming();
		font::load_font_config(s.fonts_cfg);
		font::open_font(0, 14);
		state.ResumeTiming();
		benchmark::DoNotOptimize(word_wrap_text(text, 14, 400));
	}
	state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_word_wrap_2k_cold);

// A chat line of one 200 KB word: cut into lines in time proportional to its length.
void BM_word_wrap_huge_word(benchmark::State& state)
{
	screen();
	const std::string word(200000, 'x');
	for(auto _ : state) {
		benchmark::DoNotOptimize(word_wrap_text(word, 14, 400));
	}
	state.SetBytesProcessed(state.iterations() * static_cast<long>(word.size()));
}
BENCHMARK(BM_word_wrap_huge_word);

} // namespace

BENCHMARK_MAIN();
