#include "base/node_pool.hpp"

#include <array>
#include <cstdlib>
#include <utility>

namespace node_pool_detail {

// Each thread keeps up to two batches of free blocks per size and trades whole
// batches with the shared list, so that most allocations and frees take no
// lock, and blocks freed by another thread than the one that made them (trees
// built by network workers, freed by the main thread) return to common use.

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

void pool::give_back(const block_list& list)
{
	std::lock_guard<std::mutex> guard(mutex_);
	batches_.push_back(list);
}

pool::block_list pool::take()
{
	std::lock_guard<std::mutex> guard(mutex_);
	if(!batches_.empty()) {
		const block_list list = batches_.back();
		batches_.pop_back();
		return list;
	}
	const std::size_t step = (size_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
	// Chunks are never returned: their blocks circulate through the free lists.
	const std::size_t chunk_size = step * batch_size;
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
		free_block* b = reinterpret_cast<free_block*>(chunk + i * step);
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
