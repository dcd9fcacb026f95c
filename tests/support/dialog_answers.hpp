#pragma once

// Answers the modal dialogs a test opens through a recording screen's waits:
// each pass of a dialog's loop takes the next step of a script of key
// presses. Waits outside a dialog (the network windows) sleep a millisecond
// each and are bounded, so a test that waits for something that never comes
// fails instead of hanging. The dialogs' tick clock moves 100 ms a pass, so
// a message dialog's first 300 ms go by at once.

#include "base/log.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "support/recording_map_screen.hpp"
#include "widgets/dialog_frame.hpp"

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test {

class dialog_answers
{
public:
	explicit dialog_answers(recording_map_screen& screen)
	{
		screen.on_delay = [this] { pass(); };
	}
	/** For the dialogs of a real display, whose waits go through the process clock. */
	dialog_answers() : clock_{lg::clock{[this] { return ticks_; }, [this](Uint32) { pass(); }}} {}

	/** One step of a script: a key press, or something done at a pass (a pushed click). */
	struct step
	{
		step(SDLKey k) : key(k) {}
		step(std::function<void()> a) : act(std::move(a)) {}
		SDLKey key = SDLK_UNKNOWN;
		std::function<void()> act;
	};

	/** Presses @a keys one after the other while dialogs show. */
	void answer_with(const std::vector<SDLKey>& keys) { answer_with_steps({keys.begin(), keys.end()}); }

	/** Takes @a steps one after the other while dialogs show, each after a pass that draws. */
	void answer_with_steps(const std::vector<step>& steps)
	{
		input_.release_keys();
		next_ = 0;
		last_press_ = 0;
		waits_ = 0;
		script_.clear();
		for(const step& s : steps) {
			script_.push_back([] {});
			if(s.act) {
				last_press_ = script_.size();
				script_.push_back(s.act);
				// A pass for it to take, as a key's release gives one.
				script_.push_back([] {});
				continue;
			}
			const SDLKey k = s.key;
			if(k == SDLK_DOWN || k == SDLK_UP || k == SDLK_BACKSPACE) {
				// The menu moves and a text box deletes on key events.
				last_press_ = script_.size();
				script_.push_back([k] {
					SDL_Event e{};
					e.type = SDL_KEYDOWN;
					e.key.state = SDL_PRESSED;
					e.key.keysym.sym = k;
					SDL_PushEvent(&e);
				});
				continue;
			}
			last_press_ = script_.size();
			script_.push_back([this, k] { input_.set_key(k); });
			script_.push_back([this, k] { input_.set_key(k, false); });
		}
	}

	/** Whether every key was pressed (the last one's release may be left). */
	bool done() const { return script_.empty() || next_ > last_press_; }
	/** The passes of dialogs that took a step. */
	std::size_t steps_taken() const { return next_; }

private:
	void pass()
	{
		ticks_ += 100;
		if(!gui::in_dialog()) {
			if(++waits_ > max_waits) {
				throw std::runtime_error(
					"still waiting outside a dialog after " + std::to_string(max_waits) + " passes");
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			return;
		}
		if(next_ >= script_.size()) {
			throw std::runtime_error("a dialog is still open after " + std::to_string(next_) + " steps");
		}
		script_[next_++]();
	}

	static constexpr int max_waits = 10000;
	input::state_scope input_;
	Uint32 ticks_ = 1000;
	lg::clock_scope clock_{lg::clock{[this] { return ticks_; }, [](Uint32) {}}};
	std::vector<std::function<void()>> script_;
	std::size_t next_ = 0;
	std::size_t last_press_ = 0;
	int waits_ = 0;
};

} // namespace korvane::test
