#pragma once

// While a rule runs (a move, a recruit, a fight), the player's commands must
// wait: the command layer asks commands_disabled() before it acts.

namespace command_disabler_detail {
inline int count = 0;
}

/** The number of command_disabler scopes alive; commands run only at 0. */
inline int commands_disabled()
{
	return command_disabler_detail::count;
}

/** Disables the player's commands for its lifetime. Scopes nest. */
class command_disabler
{
public:
	command_disabler() { ++command_disabler_detail::count; }
	~command_disabler() { --command_disabler_detail::count; }
	command_disabler(const command_disabler&) = delete;
	command_disabler& operator=(const command_disabler&) = delete;
};
