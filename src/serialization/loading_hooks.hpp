#pragma once

// The four loading-screen counters advanced while game data is read. The data
// core owns only the hook; the loading screen installs its implementation with
// a loading_progress_scope. Without one (the server, tests) they do nothing.
// The hooks may be reached from network worker threads that read KVL too.

#include <atomic>

/** One counter step; no arguments, no result. */
using loading_progress_hook = void (*)();

/** The installed counters; a null member does nothing. */
struct loading_progress_hooks
{
	loading_progress_hook parser = nullptr;     ///< once per statement of KVL text
	loading_progress_hook binary_kvl = nullptr; ///< once per node of binary KVL
	loading_progress_hook filesystem = nullptr; ///< once per directory of the data tree checksum
	loading_progress_hook set_config = nullptr; ///< once per step of filling the unit-type registry
};

namespace loading_detail {
extern std::atomic<loading_progress_hook> parser_hook;
extern std::atomic<loading_progress_hook> binary_kvl_hook;
extern std::atomic<loading_progress_hook> filesystem_hook;
extern std::atomic<loading_progress_hook> set_config_hook;
} // namespace loading_detail

inline void increment_parser_progress()
{
	if(loading_progress_hook h = loading_detail::parser_hook.load(std::memory_order_relaxed)) {
		h();
	}
}

inline void increment_binary_kvl_progress()
{
	if(loading_progress_hook h = loading_detail::binary_kvl_hook.load(std::memory_order_relaxed)) {
		h();
	}
}

inline void increment_filesystem_progress()
{
	if(loading_progress_hook h = loading_detail::filesystem_hook.load(std::memory_order_relaxed)) {
		h();
	}
}

inline void increment_set_config_progress()
{
	if(loading_progress_hook h = loading_detail::set_config_hook.load(std::memory_order_relaxed)) {
		h();
	}
}

/** Installs counters for its lifetime; the destructor restores the previous ones. */
class loading_progress_scope
{
public:
	explicit loading_progress_scope(const loading_progress_hooks& hooks);
	~loading_progress_scope();
	loading_progress_scope(const loading_progress_scope&) = delete;
	loading_progress_scope& operator=(const loading_progress_scope&) = delete;

private:
	loading_progress_hooks previous_;
};
