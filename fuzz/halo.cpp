// Scenario halo texts of arbitrary bytes: the first line is the frame list
// ("name[:ms],..."), the second bytes choose the orientation, the binding and
// whether it loops. Every halo is added, drawn on a recording map screen over
// a few frames with the clock moving, removed, and the screen must come back
// to its first pixels. Two of the names, "a.bmp" and "b.bmp", are pictures.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "media/halo.hpp"
#include "serialization/string_utils.hpp"
#include "support/recording_map_screen.hpp"

namespace {

Uint32 now = 0;

void write_picture(const char* name, Uint32 argb)
{
	SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 24, 16, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
	SDL_FillRect(s, nullptr, argb);
	SDL_SaveBMP(s, name);
	SDL_FreeSurface(s);
}

void set_up_once()
{
	static bool done = false;
	if(done) {
		return;
	}
	done = true;
	char dir[] = "/tmp/fuzz_halo.XXXXXX";
	if(::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) {
		std::abort();
	}
	::mkdir("images", 0777);
	::setenv("SDL_VIDEODRIVER", "dummy", 1);
	SDL_Init(SDL_INIT_VIDEO);
	write_picture("images/a.bmp", 0xC08020);
	write_picture("images/b.bmp", 0x2080C0);
	game_config::data_dir = "";
	lg::set_log_domain_severity("all", -1);
	static lg::clock_scope clock(lg::clock{[] { return now; }, [](Uint32) {}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	set_up_once();
	if(size > 4096) {
		return 0; // a frame list is one line of a scenario
	}
	const std::string input(reinterpret_cast<const char*>(data), size);
	const std::size_t line_end = input.find('\n');
	const std::string images = input.substr(0, line_end);
	const std::string options = line_end == std::string::npos ? "" : input.substr(line_end + 1);

	korvane::test::recording_map_screen screen(320, 240);
	const std::vector<Uint32> fresh = korvane::test::argb_of(screen.screen());
	now = 0;
	new_animation_frame();
	{
		halo::manager halos(screen);
		std::vector<int> handles;
		for(std::size_t i = 0; i < 4; ++i) {
			const unsigned char o = i < options.size() ? static_cast<unsigned char>(options[i]) : 0;
			const map_location loc = (o & 4) != 0 ? map_location(o % 7, (o >> 3) % 5) : map_location(-1, -1);
			handles.push_back(halo::add(40 + 60 * static_cast<int>(i), 100 + (o % 50), images, loc,
				static_cast<halo::orientation>(o & 3), (o & 8) == 0));
		}
		for(int step = 0; step < 8; ++step) {
			now += 37u * static_cast<Uint32>(step + 1);
			new_animation_frame();
			halo::unrender({map_location(step % 5, step % 3)});
			halo::render();
			if(step == 3 && options.size() > 4 && options[4] == 'm') {
				halo::set_location(handles[1], 10, 10);
			}
		}
		for(const int h : handles) {
			halo::remove(h);
		}
		halo::unrender({});
		halo::render();
		if(halo::count() != 0) {
			std::abort();
		}
	}
	// A moved halo leaves its old picture for the map to redraw; otherwise every
	// background came back.
	// A frame that cannot be drawn lets a halo be drawn again later over a
	// newer one, whose picture its background then holds: also left out.
	const bool moved = options.size() > 4 && options[4] == 'm';
	bool all_pictures = true;
	for(const std::string& item : utils::split(images)) {
		const std::vector<std::string> parts = utils::split(item, ':');
		const std::string name = parts.size() >= 2 ? parts.front() : item;
		all_pictures = all_pictures && (name == "a.bmp" || name == "b.bmp");
	}
	if(!moved && all_pictures && korvane::test::argb_of(screen.screen()) != fresh) {
		std::abort();
	}
	return 0;
}
