#pragma once

// A play controller whose sides do nothing, for benches that time one part
// of the play screen (a frame step, the pointer, a command).

#include "play/play_controller.hpp"
#include "sides/team.hpp"

#include <utility>

namespace bench {

/** Clears what a frame step would stop for: changed objectives open their box, which waits for a click. */
inline void clear_pending(play_controller& c)
{
	for(team& t : c.teams()) {
		t.reset_objectives_changed();
	}
}

class idle_controller : public play_controller
{
public:
	/** As play_controller, with nothing pending. */
	template<typename... Args>
	explicit idle_controller(Args&&... args) : play_controller(std::forward<Args>(args)...)
	{
		clear_pending(*this);
	}
	void play_side(unsigned, bool) override {}
};

} // namespace bench
