#pragma once

// Keeps the player's commands off while a rule runs that pumps events of its
// own (animations of a fight): the command layer reads commands_disabled()
// and refuses commands while it is above 0.

namespace command_lock {

/** How many command_disabler scopes are alive. */
inline int disabled_count = 0;

inline bool commands_disabled()
{
	return disabled_count > 0;
}

} // namespace command_lock

/** Disables the player's commands for its lifetime. */
class command_disabler
{
public:
	command_disabler() { ++command_lock::disabled_count; }
	~command_disabler() { --command_lock::disabled_count; }
	command_disabler(const command_disabler&) = delete;
	command_disabler& operator=(const command_disabler&) = delete;
};
