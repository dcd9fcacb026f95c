#include "units/animation_hooks.hpp"

namespace {

initialize_anims_hook current_hook = nullptr;
add_anims_hook current_add_hook = nullptr;

} // namespace

void initialize_anims(animation_list& animations, const config& cfg)
{
	if(current_hook != nullptr) {
		current_hook(animations, cfg);
	}
}

animation_hooks_scope::animation_hooks_scope(initialize_anims_hook hook) : previous_(current_hook)
{
	current_hook = hook;
}

animation_hooks_scope::~animation_hooks_scope()
{
	current_hook = previous_;
}

void add_anims(animation_list& animations, const config& cfg)
{
	if(current_add_hook != nullptr) {
		current_add_hook(animations, cfg);
	}
}

add_anims_hook_scope::add_anims_hook_scope(add_anims_hook hook) : previous_(current_add_hook)
{
	current_add_hook = hook;
}

add_anims_hook_scope::~add_anims_hook_scope()
{
	current_add_hook = previous_;
}
