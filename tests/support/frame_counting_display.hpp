#pragma once

// A game display that counts the frames it is asked to draw.

#include "display/game_display.hpp"

namespace korvane::test {

class frame_counting_display : public game_display
{
public:
	using game_display::game_display;
	void draw(bool update = true, bool force = false) override
	{
		++frames;
		game_display::draw(update, force);
	}
	int frames = 0;
};

} // namespace korvane::test
