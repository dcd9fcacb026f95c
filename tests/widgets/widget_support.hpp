#pragma once

// What the widget tests share: an 800x600 dummy-driver screen with the fonts
// and the placeholder pictures of the data folder, a fresh event-context level,
// the interface sounds recorded, and helpers that push input through the pump
// and read the screen back.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "media/events.hpp"
#include "media/image.hpp"
#include "media/media_support.hpp"
#include "media/sound.hpp"
#include "media/text_env.hpp"
#include "media/video.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** The flat colours of the placeholder pictures (0xRRGGBB). */
namespace colours {
constexpr Uint32 button = 0x3C5A8C, button_pressed = 0x28406A, button_active = 0x5078B4;
constexpr Uint32 checkbox = 0x6E6E46, checkbox_pressed = 0x2E8C3C, checkbox_active = 0x8C8C5A,
				 checkbox_active_pressed = 0x3CB450;
constexpr Uint32 grip = 0xB43232, grip_active = 0xF0B432, groove = 0x3C3C50;
constexpr Uint32 slider = 0x8C64B4, slider_selected = 0xB48CDC;
} // namespace colours

inline config data_core_path()
{
	config cfg;
	cfg.add_child("binary_path")["path"] = "data/core";
	return cfg;
}

class widget_screen : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(text.loaded);
		ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
		drain_events();
		clear_binary_paths_cache();
		image::flush_cache();
		events::reset_double_click();
		paint_pattern();
		context_ = std::make_unique<events::event_context>();
	}

	void TearDown() override
	{
		context_.reset();
		image::flush_cache();
		clear_binary_paths_cache();
	}

	/** A pattern that differs from pixel to pixel, so a wrong restore shows. */
	void paint_pattern()
	{
		surface s = video.get_surface();
		SDL_LockSurface(s.get());
		for(int y = 0; y < s->h; ++y) {
			for(int x = 0; x < s->w; ++x) {
				const Uint32 v = SDL_MapRGB(s->format, static_cast<Uint8>(x * 7), static_cast<Uint8>(y * 5),
					static_cast<Uint8>((x ^ y) & 0xFF));
				static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = v;
			}
		}
		SDL_UnlockSurface(s.get());
	}

	/** The screen pixel at (x, y) as 0xRRGGBB. */
	Uint32 at(int x, int y)
	{
		surface s = video.get_surface();
		Uint8 r, g, b;
		SDL_GetRGB(pixel32(s.get(), x, y), s->format, &r, &g, &b);
		return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
	}

	/** Colours within 2 per channel: scaled pictures blend their pixels. */
	static bool near(Uint32 a, Uint32 b)
	{
		for(int shift = 0; shift < 24; shift += 8) {
			const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
			if(d > 2 || d < -2) {
				return false;
			}
		}
		return true;
	}

	/** The bytes of a screen rectangle, to compare before and after. */
	std::string region(const SDL_Rect& r)
	{
		surface s = video.get_surface();
		std::string bytes;
		for(int y = r.y; y < r.y + r.h; ++y) {
			for(int x = r.x; x < r.x + r.w; ++x) {
				const Uint32 p = pixel32(s.get(), x, y);
				bytes.append(reinterpret_cast<const char*>(&p), 4);
			}
		}
		return bytes;
	}

	/** Pushes the events through the pump, then one process and draw pass. */
	void pump(const std::vector<SDL_Event>& input)
	{
		for(SDL_Event e : input) {
			SDL_PushEvent(&e);
		}
		events::pump();
		events::raise_process_event();
		events::raise_draw_event();
	}

	static SDL_Event motion(int x, int y)
	{
		SDL_Event e{};
		e.type = SDL_MOUSEMOTION;
		e.motion.x = static_cast<Uint16>(x);
		e.motion.y = static_cast<Uint16>(y);
		return e;
	}
	static SDL_Event mouse_button(bool down, int x, int y, Uint8 which = SDL_BUTTON_LEFT)
	{
		SDL_Event e{};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.button = which;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.x = static_cast<Uint16>(x);
		e.button.y = static_cast<Uint16>(y);
		return e;
	}
	static SDL_Event key(SDLKey sym)
	{
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.state = SDL_PRESSED;
		e.key.keysym.sym = sym;
		return e;
	}
	/** A left click: down and up at one point. */
	void click(int x, int y) { pump({mouse_button(true, x, y), mouse_button(false, x, y)}); }

	text_env text;
	CVideo video;
	binary_paths_manager paths{data_core_path()};
	std::vector<std::string> sounds;
	sound::ui_sound_scope sound_record{[this](const sound::sound_call& c) {
		if(c.group == sound::GROUP_UI) {
			sounds.push_back(c.files);
		}
	}};

private:
	std::unique_ptr<events::event_context> context_;
};

/** Whether SDL runs on its x11 driver with an X server (the screen_tests label). */
inline bool on_x11()
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	return driver != nullptr && std::string(driver) == "x11" && std::getenv("DISPLAY") != nullptr;
}

/** @a Base in a real window, to look at; skipped where there is no X server. */
template<typename Base>
class on_x11_only : public Base
{
protected:
	void SetUp() override
	{
		if(!on_x11()) {
			GTEST_SKIP() << "needs SDL's x11 driver and an X server: run `ctest -L screen_tests`";
		}
		Base::SetUp();
	}
};

} // namespace korvane::test
