#pragma once

// A play controller whose sides do nothing, for benches that time one part
// of the play screen (a frame step, the pointer, a command).

#include "play/play_controller.hpp"

namespace bench {

class idle_controller : public play_controller
{
public:
	using play_controller::play_controller;
	void play_side(unsigned, bool) override {}
};

} // namespace bench
