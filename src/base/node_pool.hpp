#pragma once

// An allocator for the nodes of the config attribute maps. Trees of game data
// hold hundreds of thousands of attributes; their map nodes are just too large
// for the C library's fast bins, which made building and freeing trees spend a
// third of its time in malloc. Freed nodes go to a process-wide free list per
// size and are reused; the memory stays with the process.
// Under AddressSanitizer it is the plain allocator, so that misuse is caught.

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace node_pool_detail {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool enabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool enabled = false;
#else
constexpr bool enabled = true;
#endif
#else
constexpr bool enabled = true;
#endif

/** A free list of blocks of one size; thread-safe. */
class pool
{
public:
	explicit pool(std::size_t size) : size_(size < sizeof(void*) ? sizeof(void*) : size) {}
	void* allocate();
	void deallocate(void* p);

private:

	struct free_block
	{
		free_block* next;
	};
	const std::size_t size_;
	std::mutex mutex_;
	free_block* free_ = nullptr;
	char* chunk_ = nullptr;
	std::size_t chunk_left_ = 0;
};

/** The pool for blocks of @a Size bytes (one per size, never destroyed). */
template<std::size_t Size>
pool& pool_for()
{
	static pool* p = new pool(Size);
	return *p;
}

} // namespace node_pool_detail

template<typename T>
class node_pool_allocator
{
public:
	using value_type = T;

	node_pool_allocator() noexcept = default;
	template<typename U>
	node_pool_allocator(const node_pool_allocator<U>&) noexcept
	{
	}

	T* allocate(std::size_t n)
	{
		if(node_pool_detail::enabled && n == 1) {
			return static_cast<T*>(node_pool_detail::pool_for<sizeof(T)>().allocate());
		}
		return std::allocator<T>().allocate(n);
	}
	void deallocate(T* p, std::size_t n) noexcept
	{
		if(node_pool_detail::enabled && n == 1) {
			node_pool_detail::pool_for<sizeof(T)>().deallocate(p);
			return;
		}
		std::allocator<T>().deallocate(p, n);
	}

	template<typename U>
	bool operator==(const node_pool_allocator<U>&) const noexcept
	{
		return true;
	}
	template<typename U>
	bool operator!=(const node_pool_allocator<U>&) const noexcept
	{
		return false;
	}
};
