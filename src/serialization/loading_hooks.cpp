/*
 * Holds one atomic pointer per counter and swaps all four for the lifetime of a scope. Each scope
 * saves what it replaced, so nested scopes must end in reverse order of their creation.
 */
#include "serialization/loading_hooks.hpp"

namespace loading_detail {
std::atomic<loading_progress_hook> parser_hook{nullptr};
std::atomic<loading_progress_hook> binary_kvl_hook{nullptr};
std::atomic<loading_progress_hook> filesystem_hook{nullptr};
std::atomic<loading_progress_hook> set_config_hook{nullptr};
} // namespace loading_detail

loading_progress_scope::loading_progress_scope(const loading_progress_hooks& hooks)
{
	// Each exchange is atomic by itself, not the four together: another thread may briefly see old
	// and new hooks mixed.
	previous_.parser = loading_detail::parser_hook.exchange(hooks.parser);
	previous_.binary_kvl = loading_detail::binary_kvl_hook.exchange(hooks.binary_kvl);
	previous_.filesystem = loading_detail::filesystem_hook.exchange(hooks.filesystem);
	previous_.set_config = loading_detail::set_config_hook.exchange(hooks.set_config);
}

loading_progress_scope::~loading_progress_scope()
{
	loading_detail::parser_hook.store(previous_.parser);
	loading_detail::binary_kvl_hook.store(previous_.binary_kvl);
	loading_detail::filesystem_hook.store(previous_.filesystem);
	loading_detail::set_config_hook.store(previous_.set_config);
}
