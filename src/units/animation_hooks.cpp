/*
 * Routes requests to build unit animations to whichever hooks are installed, through one pointer
 * shared by the program. While that pointer is null a do-nothing object answers, so callers need
 * no null check. Both list builders run inside one guard that turns two kinds of read failure into
 * a logged error and false; other exceptions pass through.
 */
#include "units/animation_hooks.hpp"

#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"

#define ERR_CF ERR_LOG(lg::log_domain_config)

namespace {

animation_hooks headless;
animation_hooks* current = nullptr;

} // namespace

animation_hooks& current_animation_hooks()
{
	return current != nullptr ? *current : headless;
}

namespace {

/** Runs @a build; a list that fails is cut where it failed, and loading goes on. */
template<typename F>
bool guarded(const std::string& owner, F build)
{
	try {
		build();
		return true;
	} catch(const bad_lexical_cast&) {
		ERR_CF << owner << ": an animation has a value that is not a number; its later animations are left out\n";
		return false;
	} catch(const tkvl_exception& e) {
		ERR_CF << owner << ": an animation cannot be read (" << e.dev_message
			   << "); its later animations are left out\n";
		return false;
	}
}

} // namespace

bool initialize_anims(animation_list& animations, const config& cfg, const std::string& owner)
{
	return guarded(owner, [&] { current_animation_hooks().initialize_anims(animations, cfg); });
}

bool add_anims(animation_list& animations, const config& cfg, const std::string& owner)
{
	return guarded(owner, [&] { current_animation_hooks().add_anims(animations, cfg); });
}

// Stores only the address, so the hooks must outlive the scope.
animation_hooks_scope::animation_hooks_scope(animation_hooks& hooks) : previous_(current)
{
	current = &hooks;
}

// Scopes must end in reverse order of creation, or an outdated pointer comes back; a null one
// brings back the headless answers.
animation_hooks_scope::~animation_hooks_scope()
{
	current = previous_;
}
