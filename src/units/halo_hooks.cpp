/*
 * Forwards nonzero halo handles to one process-wide hook; scopes nest and must end in reverse
 * order of creation.
 */
#include "units/halo_hooks.hpp"

namespace halo_hooks {

namespace {

remove_hook current_hook = nullptr;

} // namespace

void remove(int handle)
{
	if(current_hook != nullptr && handle != 0) {
		current_hook(handle);
	}
}

scope::scope(remove_hook hook) : previous_(current_hook)
{
	current_hook = hook;
}

scope::~scope()
{
	current_hook = previous_;
}

} // namespace halo_hooks
