#pragma once

// Answers for the modal dialogs of a screen on the display tests' screen: a
// step for test_clock::on_delay that types a text into whatever dialog is
// open, one key a wait, then holds and lets go of the closing key.

#include "media/key.hpp"
#include "support/pushed_input.hpp"

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

/**
 * Keys typed into whatever modal dialog is open, one per wait of its loop,
 * after @a idle_waits waits (a message box ignores its first 300 ms); throws
 * when it stays open.
 */
inline std::function<void()> typing(input::state_scope& keys, const std::string& text, SDLKey last,
	std::size_t idle_waits = 0)
{
	auto steps = std::make_shared<std::vector<std::function<void()>>>(idle_waits, [] {});
	for(const char c : text) {
		steps->push_back([c] {
			push_key(static_cast<SDLKey>(c), KMOD_NONE, static_cast<Uint16>(c), true);
			push_key(static_cast<SDLKey>(c), KMOD_NONE, static_cast<Uint16>(c), false);
		});
	}
	// The dialog reads its closing keys as held keys.
	steps->push_back([&keys, last] { keys.set_key(last); });
	steps->push_back([&keys, last] { keys.set_key(last, false); });
	auto next = std::make_shared<std::size_t>(0);
	return [steps, next] {
		if(*next < steps->size()) {
			(*steps)[(*next)++]();
		} else if(++*next > steps->size() + 500) {
			throw std::runtime_error("the dialog is still open");
		}
	};
}

} // namespace korvane::test
