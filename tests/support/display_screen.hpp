#pragma once

// The display tests' screen: 1024x768 under the dummy driver with the fonts
// and pictures of the data folder, preferences in a sandbox, an injected
// clock, an event context and a floating-label context.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/image.hpp"
#include "media/text_env.hpp"
#include "media/video.hpp"
#include "support/pixel_support.hpp"
#include "support/preferences_sandbox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace korvane::test {

/**
 * An injected clock: waits advance it at once; each reading may advance it by
 * @a step. After each wait @a on_delay runs, when set (a modal loop's input).
 */
struct test_clock
{
	Uint32 now = 1000;
	Uint32 step = 1;
	unsigned long reads = 0;
	int waits = 0;
	Uint32 waited = 0;
	std::function<void()> on_delay;

	lg::clock make()
	{
		lg::clock c;
		c.ticks = [this] {
			now += step;
			if(++reads > 10000000) {
				throw std::runtime_error("the clock ran for a day: a loop that never ends");
			}
			return now;
		};
		c.delay = [this](Uint32 ms) {
			++waits;
			waited += ms;
			now += ms;
			if(on_delay) {
				on_delay();
			}
		};
		return c;
	}
};

/** A 1024x768 dummy-driver screen with the fonts and pictures of the data folder, preferences in a sandbox. */
class display_screen : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(text.loaded);
		ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
		clear_binary_paths_cache();
		image::flush_cache();
		display::reset_frame_state();
		context_ = std::make_unique<events::event_context>();
		labels_ = std::make_unique<font::floating_label_context>();
	}
	void TearDown() override
	{
		labels_.reset();
		context_.reset();
		display::reset_frame_state();
		image::set_zoom(image::tile_size);
		image::flush_cache();
		clear_binary_paths_cache();
	}

	static config data_core()
	{
		config cfg;
		cfg.add_child("binary_path")["path"] = std::string("data/core");
		return cfg;
	}

	/** The screen pixel at (x, y) as 0xRRGGBB. */
	Uint32 at(int x, int y)
	{
		surface s = video.get_surface();
		Uint8 r, g, b;
		SDL_GetRGB(korvane::test::pixel32(s.get(), x, y), s->format, &r, &g, &b);
		return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
	}
	void fill_screen(Uint32 rgb)
	{
		surface s = video.get_surface();
		SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
	}
	surface portion(SDL_Rect r) { return get_surface_portion(video.get_surface(), r); }

	korvane::test::prefs_sandbox prefs;
	korvane::test::text_env text;
	binary_paths_manager paths{data_core()};
	CVideo video;
	test_clock clock;
	lg::clock_scope clock_scope{clock.make()};
	std::unique_ptr<events::event_context> context_;
	std::unique_ptr<font::floating_label_context> labels_;
};

} // namespace korvane::test
