#pragma once

// What the fuzz targets that draw share: SDL's dummy drivers, the source tree
// as the data folder (the configure step linked the fonts there, the main
// build wrote the placeholder pictures) and a screen with its fonts, picture
// paths and event context, logs quiet.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"

#include <cstdlib>
#include <filesystem>

namespace fuzz {

/** Runs before SDL starts: no window, no sound device. */
struct dummy_driver
{
	dummy_driver()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
#ifdef KORVANE_SOURCE_DIR
		game_config::data_dir = KORVANE_SOURCE_DIR;
#else
		// A compiler cache may make this path relative to the build folder.
		game_config::data_dir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
#endif
	}
};

inline config core_path()
{
	config cfg;
	cfg.add_child("binary_path")["path"] = "data/core";
	return cfg;
}

/** A @a width x @a height screen of the dummy driver with the data folder's fonts and pictures. */
struct dummy_screen : dummy_driver
{
	dummy_screen(int width, int height)
	{
		if(video.set_mode(width, height, 32, 0) == 0) {
			std::abort();
		}
		font::load_font_config();
	}
	lg::output_scope quiet{lg::null_stream()};
	CVideo video;
	font::manager fonts;
	binary_paths_manager paths{core_path()};
	events::event_context context;
};

} // namespace fuzz
