#pragma once

// What the dialog tests share: the widget screen behind a recording map
// screen, keys and mouse set through the input seam, a clock that the loop's
// waits advance, and a script of input steps run one per idle pass of the
// modal loop (a loop still open when the script ends fails the test).

#include "base/log.hpp"
#include "media/key.hpp"
#include "support/recording_map_screen.hpp"
#include "widget_support.hpp"
#include "widgets/dialog.hpp"

#include <functional>
#include <stdexcept>
#include <vector>

namespace korvane::test {

class dialog_screen : public widget_screen
{
protected:
	using step = std::function<void()>;

	void SetUp() override
	{
		widget_screen::SetUp();
		screen.on_delay = [this] {
			if(next_ >= script.size()) {
				throw std::runtime_error("the dialog is still open");
			}
			script[next_++]();
		};
	}

	/** Runs @a steps, one per idle pass, while @a d shows; its result. */
	int run(gui::dialog& d, std::vector<step> steps)
	{
		script = std::move(steps);
		next_ = 0;
		return d.show();
	}

	int run_at(gui::dialog& d, int x, int y)
	{
		next_ = 0;
		return d.show_at(x, y);
	}
	/** The script already set runs from its first step in the next loop. */
	void next_step_from_start() { next_ = 0; }

	/** Shows the message dialog @a d with the guard @a guard_ms over the steps already in the script. */
	int run_message(gui::message_dialog& d, int guard_ms)
	{
		next_ = 0;
		return d.show(guard_ms);
	}

	step idle()
	{
		return [] {};
	}
	/** Holds key @a k for one pass. */
	std::vector<step> press(SDLKey k)
	{
		return {[this, k] { input.set_key(k); }, [this, k] { input.set_key(k, false); }};
	}
	/** Holds the mouse buttons @a mask at (x, y) for one pass. */
	std::vector<step> mouse(Uint8 mask, int x, int y)
	{
		return {[this, mask, x, y] { input.set_mouse(x, y, mask); }, [this, x, y] { input.set_mouse(x, y, 0); }};
	}
	/** Clicks the middle of @a b (read when the step runs: the layout places it). */
	step click_on(const std::function<const gui::widget*()>& b)
	{
		return [b] {
			const SDL_Rect r = b()->location();
			const int x = r.x + r.w / 2, y = r.y + r.h / 2;
			SDL_Event e[3]{motion(x, y), mouse_button(true, x, y), mouse_button(false, x, y)};
			for(SDL_Event& one : e) {
				SDL_PushEvent(&one);
			}
		};
	}
	static std::vector<step> join(std::vector<std::vector<step>> parts)
	{
		std::vector<step> out;
		for(auto& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}

	recording_map_screen screen{video};
	input::state_scope input;
	Uint32 start = 5000;
	lg::clock_scope clock{lg::clock{[this] { return start + screen.elapsed; }, [](Uint32) {}}};
	std::vector<step> script;

private:
	std::size_t next_ = 0;
};

} // namespace korvane::test
