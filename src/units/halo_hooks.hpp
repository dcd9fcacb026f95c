#pragma once

// Halos are drawn by the media layer, which the engine does not link. A unit
// only needs to take its halos off the display when it goes; the media layer
// installs the call that does it. Without one (the server, the tests, a
// headless game) there are no halos and removing one does nothing.

namespace halo_hooks {

/** Deletes the halo effect with @a handle from the display. */
using remove_hook = void (*)(int handle);

/** The installed hook's work, or nothing without one. A handle of 0 is never passed. */
void remove(int handle);

/** Installs the hook for its lifetime; the destructor restores the previous one. */
class scope
{
public:
	explicit scope(remove_hook hook);
	~scope();
	scope(const scope&) = delete;
	scope& operator=(const scope&) = delete;

private:
	remove_hook previous_;
};

} // namespace halo_hooks
