#include "base/node_pool.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

// The pools are off under AddressSanitizer (the tests' usual build), so these
// tests drive a pool directly.

namespace {

using node_pool_detail::pool;

constexpr std::size_t block = 72;

std::vector<void*> take(pool& p, pool::cache& c, std::size_t n)
{
	std::vector<void*> v;
	for(std::size_t i = 0; i < n; ++i) {
		void* b = p.allocate(c);
		std::memset(b, static_cast<int>(i & 0xff), block);
		v.push_back(b);
	}
	return v;
}

} // namespace

TEST(node_pool, blocks_are_distinct_aligned_and_reused)
{
	pool& p = node_pool_detail::pool_for<block>();
	pool::cache c;
	std::vector<void*> first = take(p, c, 3000);
	std::set<void*> seen(first.begin(), first.end());
	EXPECT_EQ(seen.size(), first.size());
	for(std::size_t i = 0; i < first.size(); ++i) {
		EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first[i]) % alignof(std::max_align_t), 0u);
		const unsigned char* b = static_cast<const unsigned char*>(first[i]);
		// the free-list link is only the first word
		EXPECT_EQ(b[block - 1], static_cast<unsigned char>(i & 0xff));
	}
	for(void* b : first) {
		p.deallocate(c, b);
	}
	std::vector<void*> second = take(p, c, 3000);
	for(void* b : second) {
		EXPECT_EQ(seen.count(b), 1u);
	}
	for(void* b : second) {
		p.deallocate(c, b);
	}
	p.release(c);
}

TEST(node_pool, blocks_freed_by_another_thread_come_back)
{
	pool& p = node_pool_detail::pool_for<block + 16>();
	std::vector<void*> made;
	{
		pool::cache c;
		made = take(p, c, 2000);
		p.release(c);
	}
	std::set<void*> seen(made.begin(), made.end());
	std::thread t([&] {
		pool::cache c;
		for(void* b : made) {
			p.deallocate(c, b);
		}
		p.release(c); // as a thread's cache does when the thread ends
	});
	t.join();
	pool::cache c;
	std::vector<void*> again = take(p, c, 2000);
	std::size_t reused = 0;
	for(void* b : again) {
		reused += seen.count(b);
	}
	EXPECT_EQ(reused, again.size());
	for(void* b : again) {
		p.deallocate(c, b);
	}
	p.release(c);
}

TEST(node_pool, trees_built_on_one_thread_free_on_another)
{
	// What the transport does: a worker builds, the main thread frees.
	std::vector<void*> blocks;
	std::thread t([&] {
		for(int i = 0; i < 5000; ++i) {
			blocks.push_back(node_pool_allocator<std::array<char, 40>>().allocate(1));
		}
	});
	t.join();
	for(void* b : blocks) {
		node_pool_allocator<std::array<char, 40>>().deallocate(static_cast<std::array<char, 40>*>(b), 1);
	}
}

TEST(node_pool, byte_blocks_of_every_size_class_are_usable_and_distinct)
{
	std::vector<std::pair<unsigned char*, std::size_t>> blocks;
	for(std::size_t n = 1; n <= node_pool_detail::max_pooled_bytes + 200; n += 37) {
		for(int k = 0; k < 3; ++k) {
			auto* b = static_cast<unsigned char*>(node_pool_allocate_bytes(n));
			EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(std::max_align_t), 0u);
			std::memset(b, static_cast<int>(n & 0xff), n);
			blocks.emplace_back(b, n);
		}
	}
	for(const auto& b : blocks) {
		// Nothing written later overlapped this block.
		EXPECT_EQ(b.first[0], static_cast<unsigned char>(b.second & 0xff));
		EXPECT_EQ(b.first[b.second - 1], static_cast<unsigned char>(b.second & 0xff));
	}
	std::thread t([&] {
		for(const auto& b : blocks) {
			node_pool_deallocate_bytes(b.first, b.second);
		}
	});
	t.join();
}
