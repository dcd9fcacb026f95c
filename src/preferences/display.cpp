/*
 * Routes four display settings through one shared, replaceable set of hooks. The resolution goes
 * either to its hook or to the store, while the other three are stored first and then passed on,
 * so their hooks can already read the new value.
 */
#include "preferences/display.hpp"

#include "preferences/general.hpp"

namespace preferences {

namespace {

display_hooks hooks;

} // namespace

void set_resolution(const std::pair<int, int>& size)
{
	if(hooks.resolution) {
		hooks.resolution(size);
	} else {
		store_resolution(size);
	}
}

void set_fullscreen(bool on)
{
	store_fullscreen(on);
	if(hooks.fullscreen) {
		hooks.fullscreen(on);
	}
}

void set_turbo(bool on)
{
	store_turbo(on);
	if(hooks.turbo) {
		hooks.turbo(on);
	}
}

void set_colour_cursors(bool on)
{
	store_colour_cursors(on);
	if(hooks.colour_cursors) {
		hooks.colour_cursors(on);
	}
}

display_hooks set_display_hooks(display_hooks h)
{
	display_hooks previous = std::move(hooks);
	hooks = std::move(h);
	return previous;
}

display_hooks_scope::display_hooks_scope(display_hooks h) : previous_(set_display_hooks(std::move(h))) {}

// Nested scopes must end in reverse order of creation, or an outer scope's hooks would be replaced
// too early.
display_hooks_scope::~display_hooks_scope()
{
	set_display_hooks(std::move(previous_));
}

} // namespace preferences
