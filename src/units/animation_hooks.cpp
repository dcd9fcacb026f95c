#include "units/animation_hooks.hpp"

namespace {

initialize_anims_hook current_hook = nullptr;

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
