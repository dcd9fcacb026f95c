#pragma once

// An allocator for the nodes of the config attribute maps. Trees of game data
// hold hundreds of thousands of attributes; their map nodes are just too large
// for the C library's fast bins, which made building and freeing trees spend a
// third of its time in malloc. Freed nodes go to a process-wide free list per
// size and are reused; when the free blocks of a size come to more than a
// few MB, the chunks that are wholly free go back to the C library, so that a
// large document freed (or refused half-read) does not keep its memory.
// Under AddressSanitizer free blocks are poisoned, so that the allocator the
// program ships with is the one tested and a use after free is still caught.

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>
#include <new>

namespace node_pool_detail {

/** Blocks of one size: shared batches of free blocks, and two batches per thread. */
class pool
{
public:
	static constexpr std::size_t batch_size = 256;

	struct free_block
	{
		free_block* next;
	};
	struct block_list
	{
		free_block* head = nullptr;
		std::size_t count = 0;
	};
	/**
	 * One thread's free blocks. Trivially destructible, so that trees freed by
	 * static destructors after the thread's own end still find it.
	 */
	struct cache
	{
		pool* owner = nullptr;
		block_list current;
		block_list spare; ///< a full batch, or empty

		/** The common case of allocate, inline: a block from the current batch, or null. */
		void* pop()
		{
			free_block* b = current.head;
			if(b == nullptr) {
				return nullptr;
			}
			ASAN_UNPOISON_MEMORY_REGION(b, owner->block_size());
			current.head = b->next;
			--current.count;
			// Freed blocks lie all over the heap: fetch the next one's link early.
			if(current.head != nullptr) {
				__builtin_prefetch(current.head);
			}
			return b;
		}
		/** The common case of deallocate, inline: false when the pool must decide. */
		bool push(void* p)
		{
			if(owner == nullptr || current.count == batch_size) {
				return false;
			}
			free_block* b = static_cast<free_block*>(p);
			b->next = current.head;
			current.head = b;
			++current.count;
			ASAN_POISON_MEMORY_REGION(b, owner->block_size());
			return true;
		}
	};
	/** Gives a thread's cache back to its pool when the thread ends. */
	struct cache_release
	{
		cache* c;
		~cache_release()
		{
			if(c->owner != nullptr) {
				c->owner->release(*c);
			}
		}
	};

	explicit pool(std::size_t size);
	void* allocate(cache& c);
	void deallocate(cache& c, void* p);
	/** Hands every block of @a c to the shared list; @a c stays usable. */
	void release(cache& c);
	/** The bytes of a block given out. */
	std::size_t block_size() const { return size_; }

	/** Free blocks of the shared list above this many bytes start a trim. */
	static constexpr std::size_t trim_above_bytes = std::size_t(4) << 20;
	/** Trims every pool, keeping no free chunk for reuse. */
	static void trim_all() noexcept;

private:
	block_list take();
	void give_back(const block_list& list);
	/** The distance of blocks in a chunk. */
	std::size_t step() const;
	/**
	 * Frees the chunks whose blocks are all in the shared list (the mutex held); @a keep_spare keeps some of them
	 * for the next document.
	 */
	void trim(bool keep_spare = true) noexcept;

	const std::size_t size_;
	std::mutex mutex_;
	std::vector<block_list> batches_;
	/** Blocks of batches_. */
	std::size_t shared_blocks_ = 0;
	/** shared_blocks_ above this start a trim: the bound and twice what the last could not free, so trims are rare. */
	std::size_t trim_above_;
	/**
	 * Every chunk not yet trimmed. Free blocks link each other inside poisoned
	 * memory, which a leak checker does not read: this keeps them in sight.
	 */
	std::vector<char*> chunks_;
};

/** The pool for blocks of @a Size bytes (one per size, never destroyed). */
template<std::size_t Size>
pool& pool_for()
{
	static pool* p = new pool(Size);
	return *p;
}

/** The thread's cache for @a Size; trivially destructible, so reaching it costs no initialisation check. */
template<std::size_t Size>
pool::cache& cache_for()
{
	static thread_local pool::cache c;
	return c;
}

/** Arranges for the thread's cache to go back to its pool at thread end (on the slow paths). */
template<std::size_t Size>
void release_at_thread_end(pool::cache& c)
{
	static thread_local pool::cache_release r{&c};
	(void)r;
}

/** Requests of up to this many bytes are pooled by size class (see allocate_bytes). */
constexpr std::size_t max_pooled_bytes = 2048;
/** Size classes are multiples of this. */
constexpr std::size_t size_class_step = 16;

/** The block size @a n is served with: rounded up to its size class when pooled. */
constexpr std::size_t pooled_size(std::size_t n)
{
	return n <= max_pooled_bytes ? (n + size_class_step - 1) / size_class_step * size_class_step : n;
}

} // namespace node_pool_detail

/**
 * Gives what is free back to the system: the pools' chunks whose blocks are
 * all free, and the C library's free pages. For the end of something that
 * took much memory and freed it (a game left, a large message handled): the
 * process would keep the memory for the rest of the run otherwise.
 */
void node_pool_give_back() noexcept;

/**
 * @a n bytes aligned for any type: from the pool of its size class up to
 * max_pooled_bytes, else from operator new. Give them back with the same @a n.
 */
void* node_pool_allocate_bytes(std::size_t n);
void node_pool_deallocate_bytes(void* p, std::size_t n) noexcept;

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
		if(n == 1) {
			node_pool_detail::pool::cache& c = node_pool_detail::cache_for<sizeof(T)>();
			if(void* p = c.pop()) {
				return static_cast<T*>(p);
			}
			node_pool_detail::release_at_thread_end<sizeof(T)>(c);
			return static_cast<T*>(node_pool_detail::pool_for<sizeof(T)>().allocate(c));
		}
		return std::allocator<T>().allocate(n);
	}
	void deallocate(T* p, std::size_t n) noexcept
	{
		if(n == 1) {
			node_pool_detail::pool::cache& c = node_pool_detail::cache_for<sizeof(T)>();
			if(c.push(p)) {
				return;
			}
			node_pool_detail::release_at_thread_end<sizeof(T)>(c);
			node_pool_detail::pool_for<sizeof(T)>().deallocate(c, p);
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

/** Arrays from node_pool_allocate_bytes: for containers whose small blocks come and go with trees. */
template<typename T>
class node_pool_array_allocator
{
public:
	using value_type = T;

	node_pool_array_allocator() noexcept = default;
	template<typename U>
	node_pool_array_allocator(const node_pool_array_allocator<U>&) noexcept
	{
	}

	T* allocate(std::size_t n) { return static_cast<T*>(node_pool_allocate_bytes(n * sizeof(T))); }
	void deallocate(T* p, std::size_t n) noexcept { node_pool_deallocate_bytes(p, n * sizeof(T)); }

	template<typename U>
	bool operator==(const node_pool_array_allocator<U>&) const noexcept
	{
		return true;
	}
	template<typename U>
	bool operator!=(const node_pool_array_allocator<U>&) const noexcept
	{
		return false;
	}
};
