#include "base/node_pool.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>

namespace node_pool_detail {

// Each thread keeps up to two batches of free blocks per size and trades whole
// batches with the shared list, so that most allocations and frees take no
// lock, and blocks freed by another thread than the one that made them (trees
// built by network workers, freed by the main thread) return to common use.

namespace {

/** Every pool made: they are never destroyed. */
struct pool_registry
{
	std::mutex mutex;
	std::vector<pool*> pools;
};

pool_registry& registry()
{
	static pool_registry* r = new pool_registry;
	return *r;
}

} // namespace

pool::pool(std::size_t size)
	: size_(size < sizeof(free_block) ? sizeof(free_block) : size), trim_above_(trim_above_bytes / step())
{
	pool_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	r.pools.push_back(this);
}

void pool::trim_all() noexcept
{
	pool_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	for(pool* p : r.pools) {
		std::lock_guard<std::mutex> pool_guard(p->mutex_);
		p->trim(false);
	}
}

void pool::release(cache& c)
{
	if(c.current.head != nullptr) {
		give_back(c.current);
	}
	if(c.spare.head != nullptr) {
		give_back(c.spare);
	}
	c.current = block_list();
	c.spare = block_list();
}

std::size_t pool::step() const
{
	return (size_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

void pool::give_back(const block_list& list)
{
	std::lock_guard<std::mutex> guard(mutex_);
	batches_.push_back(list);
	shared_blocks_ += list.count;
	if(shared_blocks_ > trim_above_) {
		trim();
	}
}

void pool::trim(bool keep_spare) noexcept
{
	// Rare (the free blocks must have grown by the bound since the last), so
	// it may sort and search: a chunk is free when all its blocks are in the
	// shared list. Blocks the threads' caches hold keep their chunks.
	const std::size_t chunk_size = step() * batch_size;
	const auto next_of = [](free_block* b) {
		ASAN_UNPOISON_MEMORY_REGION(b, sizeof(free_block));
		free_block* next = b->next;
		ASAN_POISON_MEMORY_REGION(b, sizeof(free_block));
		return next;
	};
	try {
		std::sort(chunks_.begin(), chunks_.end(), std::less<char*>());
		std::vector<std::uint16_t> free_in(chunks_.size(), 0);
		// Blocks of a batch mostly lie in one chunk after another: the last one found is tried first.
		std::size_t last = 0;
		const auto chunk_of = [this, chunk_size, &last](const free_block* b) {
			const char* p = reinterpret_cast<const char*>(b);
			const std::less<const char*> before;
			if(before(p, chunks_[last]) || !before(p, chunks_[last] + chunk_size)) {
				last = static_cast<std::size_t>(
						   std::upper_bound(chunks_.begin(), chunks_.end(), p, before) - chunks_.begin())
					   - 1;
			}
			return last;
		};
		for(const block_list& list : batches_) {
			for(free_block* b = list.head; b != nullptr; b = next_of(b)) {
				++free_in[chunk_of(b)];
			}
		}
		// From here a count of batch_size marks a chunk to free. Free chunks up
		// to a quarter of the bound stay, for the next document to reuse
		// without the system's page faults.
		std::size_t spared = 0, freed = 0;
		for(std::uint16_t& n : free_in) {
			if(n == batch_size && keep_spare && spared < trim_above_bytes / 4 / chunk_size) {
				n = 0;
				++spared;
			} else if(n == batch_size) {
				++freed;
			}
		}
		if(freed > 0) {
			// The blocks that stay, relinked into full batches in place: the
			// batches written never outrun the ones read.
			std::size_t batches = 0;
			block_list filling;
			shared_blocks_ = 0;
			for(std::size_t i = 0; i < batches_.size(); ++i) {
				const block_list list = batches_[i];
				for(free_block* b = list.head; b != nullptr;) {
					free_block* const next = next_of(b);
					if(free_in[chunk_of(b)] != batch_size) {
						ASAN_UNPOISON_MEMORY_REGION(b, sizeof(free_block));
						b->next = filling.head;
						ASAN_POISON_MEMORY_REGION(b, sizeof(free_block));
						filling.head = b;
						++filling.count;
						++shared_blocks_;
						if(filling.count == batch_size) {
							batches_[batches++] = filling;
							filling = block_list();
						}
					}
					b = next;
				}
			}
			if(filling.count > 0) {
				batches_[batches++] = filling;
			}
			batches_.resize(batches);
			std::size_t kept = 0;
			for(std::size_t c = 0; c < chunks_.size(); ++c) {
				if(free_in[c] == batch_size) {
					ASAN_UNPOISON_MEMORY_REGION(chunks_[c], chunk_size);
					std::free(chunks_[c]);
				} else {
					chunks_[kept++] = chunks_[c];
				}
			}
			chunks_.resize(kept);
		}
		// The next trim waits for the list to grow by what this one could not free, twice over.
		trim_above_ = trim_above_bytes / step() + 2 * (shared_blocks_ - spared * batch_size);
	} catch(const std::bad_alloc&) {
		// No room to count: the blocks stay as they were, until the list doubles.
		trim_above_ = 2 * shared_blocks_;
	}
}

pool::block_list pool::take()
{
	std::lock_guard<std::mutex> guard(mutex_);
	if(!batches_.empty()) {
		const block_list list = batches_.back();
		batches_.pop_back();
		shared_blocks_ -= list.count;
		// The bound follows the list down, so that the next large free trims again.
		trim_above_ = std::max(trim_above_bytes / step(), std::min(trim_above_, 2 * shared_blocks_));
		return list;
	}
	const std::size_t chunk_size = step() * batch_size;
	char* chunk = static_cast<char*>(std::malloc(chunk_size));
	if(chunk == nullptr) {
		throw std::bad_alloc();
	}
	try {
		chunks_.push_back(chunk);
	} catch(...) {
		std::free(chunk);
		throw;
	}
	block_list list;
	for(std::size_t i = batch_size; i-- > 0;) {
		free_block* b = reinterpret_cast<free_block*>(chunk + i * step());
		b->next = list.head;
		list.head = b;
	}
	list.count = batch_size;
	// Only the blocks given out are addressable, never the padding between them.
	ASAN_POISON_MEMORY_REGION(chunk, chunk_size);
	return list;
}

void* pool::allocate(cache& c)
{
	if(c.current.head == nullptr) {
		c.owner = this;
		if(c.spare.head != nullptr) {
			c.current = c.spare;
			c.spare = block_list();
		} else {
			c.current = take();
		}
	}
	return c.pop();
}

void pool::deallocate(cache& c, void* p)
{
	c.owner = this;
	if(c.current.count == batch_size) {
		if(c.spare.head != nullptr) {
			give_back(c.spare);
		}
		c.spare = c.current;
		c.current = block_list();
	}
	free_block* b = static_cast<free_block*>(p);
	b->next = c.current.head;
	c.current.head = b;
	++c.current.count;
	ASAN_POISON_MEMORY_REGION(b, size_);
}

} // namespace node_pool_detail

namespace {

using node_pool_detail::max_pooled_bytes;
using node_pool_detail::size_class_step;
constexpr std::size_t size_classes = max_pooled_bytes / size_class_step;

template<std::size_t Size>
struct alignas(std::max_align_t) raw_block
{
	unsigned char bytes[Size];
};

template<std::size_t Size>
void* allocate_class()
{
	return node_pool_allocator<raw_block<Size>>().allocate(1);
}

template<std::size_t Size>
void deallocate_class(void* p) noexcept
{
	node_pool_allocator<raw_block<Size>>().deallocate(static_cast<raw_block<Size>*>(p), 1);
}

using allocate_fn = void* (*)();
using deallocate_fn = void (*)(void*) noexcept;

template<std::size_t... I>
constexpr std::array<allocate_fn, sizeof...(I)> allocate_table(std::index_sequence<I...>)
{
	return {{&allocate_class<(I + 1) * size_class_step>...}};
}

template<std::size_t... I>
constexpr std::array<deallocate_fn, sizeof...(I)> deallocate_table(std::index_sequence<I...>)
{
	return {{&deallocate_class<(I + 1) * size_class_step>...}};
}

constexpr auto allocators = allocate_table(std::make_index_sequence<size_classes>());
constexpr auto deallocators = deallocate_table(std::make_index_sequence<size_classes>());

} // namespace

void* node_pool_allocate_bytes(std::size_t n)
{
	if(n > 0 && n <= max_pooled_bytes) {
		return allocators[(n - 1) / size_class_step]();
	}
	return ::operator new(n);
}

void node_pool_deallocate_bytes(void* p, std::size_t n) noexcept
{
	if(n > 0 && n <= max_pooled_bytes) {
		deallocators[(n - 1) / size_class_step](p);
		return;
	}
	::operator delete(p);
}

void node_pool_give_back() noexcept
{
	node_pool_detail::pool::trim_all();
#if defined(__GLIBC__)
	malloc_trim(0);
#endif
}
