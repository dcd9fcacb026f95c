#include "units/animation_hooks.hpp"

namespace {

animation_hooks headless;
animation_hooks* current = nullptr;

} // namespace

animation_hooks& current_animation_hooks()
{
	return current != nullptr ? *current : headless;
}

void initialize_anims(animation_list& animations, const config& cfg)
{
	current_animation_hooks().initialize_anims(animations, cfg);
}

void add_anims(animation_list& animations, const config& cfg)
{
	current_animation_hooks().add_anims(animations, cfg);
}

animation_hooks_scope::animation_hooks_scope(animation_hooks& hooks) : previous_(current)
{
	current = &hooks;
}

animation_hooks_scope::~animation_hooks_scope()
{
	current = previous_;
}
