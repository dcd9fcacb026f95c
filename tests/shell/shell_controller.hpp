#pragma once

#include "support/game_controller_access.hpp"
#include "support/recording_map_screen.hpp"

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** A game controller over @a args with a recording map screen as its title display, for the error boxes. */
class shell_controller : public controller_with_args
{
public:
	explicit shell_controller(std::vector<std::string> args) : controller_with_args(std::move(args))
	{
		game_controller_access::disp(**this) = std::make_unique<recording_map_screen>();
	}
};

} // namespace korvane::test
