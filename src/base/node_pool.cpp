#include "base/node_pool.hpp"

#include <cstdlib>

namespace node_pool_detail {

void* pool::allocate()
{
	std::lock_guard<std::mutex> guard(mutex_);
	if(free_block* b = free_) {
		free_ = b->next;
		return b;
	}
	if(chunk_left_ < size_) {
		// Chunks are never returned: their blocks circulate through the free list.
		constexpr std::size_t chunk_size = 256 * 1024;
		chunk_ = static_cast<char*>(std::malloc(chunk_size));
		if(chunk_ == nullptr) {
			chunk_left_ = 0;
			throw std::bad_alloc();
		}
		chunk_left_ = chunk_size;
	}
	void* p = chunk_;
	const std::size_t step = (size_ + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
	chunk_ += step;
	chunk_left_ = chunk_left_ >= step ? chunk_left_ - step : 0;
	return p;
}

void pool::deallocate(void* p)
{
	free_block* b = static_cast<free_block*>(p);
	std::lock_guard<std::mutex> guard(mutex_);
	b->next = free_;
	free_ = b;
}

} // namespace node_pool_detail
