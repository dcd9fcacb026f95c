#include "base/node_pool.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

namespace {

struct handed_over
{
	std::size_t distinct = 0; ///< blocks the workers were given
	std::size_t damaged = 0;
};

/**
 * What the transport does: two workers build rounds of @a per_round nodes,
 * the main thread frees them, all at once.
 */
template<typename Node>
handed_over build_on_workers_free_on_main(std::size_t per_round)
{
	constexpr int workers = 2;
	constexpr int rounds = 20;
	std::mutex m;
	std::condition_variable changed;
	std::deque<std::vector<Node*>> queue;
	std::vector<std::thread> threads;
	for(int w = 0; w < workers; ++w) {
		threads.emplace_back([&, w] {
			for(int r = 0; r < rounds; ++r) {
				std::vector<Node*> made;
				for(std::size_t i = 0; i < per_round; ++i) {
					Node* n = node_pool_allocator<Node>().allocate(1);
					n->fill(static_cast<unsigned char>(w * 100 + r));
					made.push_back(n);
				}
				std::unique_lock<std::mutex> lock(m);
				changed.wait(lock, [&] { return queue.size() < 2; });
				queue.push_back(std::move(made));
				changed.notify_all();
			}
		});
	}
	std::set<Node*> seen;
	handed_over result;
	for(int got = 0; got < workers * rounds; ++got) {
		std::vector<Node*> round;
		{
			std::unique_lock<std::mutex> lock(m);
			changed.wait(lock, [&] { return !queue.empty(); });
			round = std::move(queue.front());
			queue.pop_front();
			changed.notify_all();
		}
		for(Node* n : round) {
			result.damaged += (*n)[0] != n->back() || (*n)[1] != (*n)[0];
			seen.insert(n);
			node_pool_allocator<Node>().deallocate(n, 1);
		}
	}
	for(std::thread& t : threads) {
		t.join();
	}
	result.distinct = seen.size();
	seen.clear();
	return result;
}

} // namespace

TEST(node_pool, trees_built_on_one_thread_free_on_another)
{
	// What the main thread frees must come back to the workers, or the
	// pool would grow with every tree.
	constexpr std::size_t per_round = 2000;
	const handed_over small =
		build_on_workers_free_on_main<std::array<unsigned char, 43>>(per_round); // a size nothing else pools
	EXPECT_EQ(small.damaged, 0u);
	// At most six rounds are alive at once (two being built, two queued, one
	// being freed, and a spare), plus the blocks the threads' caches hold.
	EXPECT_LE(small.distinct, 6 * per_round + 3 * 2 * pool::batch_size);

	// Rounds of several MB, freed while the workers build, so that the pool
	// trims while they take: no block comes back damaged. How
	// much stays after depends on the threads' timing (2 to 42 MB seen for
	// the same run), so the memory given back is measured without threads,
	// in the next test.
	using large_node = std::array<unsigned char, 200>;
	const std::size_t large_round = 3 * pool::trim_above_bytes / sizeof(large_node);
	const handed_over large = build_on_workers_free_on_main<large_node>(large_round);
	EXPECT_EQ(large.damaged, 0u);
}

TEST(node_pool, chunks_wholly_free_go_back_to_the_heap)
{
	constexpr std::size_t size = 232; // a size nothing else pools
	pool& p = node_pool_detail::pool_for<size>();
	const std::size_t count = 8 * pool::trim_above_bytes / size;
	const std::size_t before = korvane::test::heap_in_use();
	std::vector<void*> made;
	{
		pool::cache c;
		made = take(p, c, count);
		p.release(c);
	}
	EXPECT_GT(korvane::test::heap_in_use() - before, count * size);
	// A few blocks stay in use, freed by another thread than the one that made them.
	std::vector<std::size_t> kept;
	std::thread t([&] {
		pool::cache c;
		for(std::size_t i = 0; i < made.size(); ++i) {
			if(i % 5000 == 0) {
				kept.push_back(i);
			} else {
				p.deallocate(c, made[i]);
			}
		}
		p.release(c);
	});
	t.join();
	const long long held = static_cast<long long>(korvane::test::heap_in_use()) - static_cast<long long>(before);
	// The free list's bound, twice the chunks of the blocks in use (whose
	// free blocks count towards the next trim), the vector of blocks, and
	// room for the pool's own lists.
	const std::size_t chunk = 240 * pool::batch_size;
	const std::size_t bound =
		pool::trim_above_bytes + 2 * kept.size() * chunk + made.capacity() * sizeof(void*) + (256u << 10);
	EXPECT_LT(held, static_cast<long long>(bound)) << "bytes";
	std::set<void*> in_use;
	for(std::size_t i : kept) {
		// Their chunks stayed: nothing else was written into them.
		const unsigned char* b = static_cast<const unsigned char*>(made[i]);
		EXPECT_EQ(b[0], static_cast<unsigned char>(i & 0xff));
		EXPECT_EQ(b[block - 1], static_cast<unsigned char>(i & 0xff));
		in_use.insert(made[i]);
	}
	// The pool serves again, never a block in use.
	pool::cache c;
	std::vector<void*> again = take(p, c, count);
	std::size_t given_twice = 0;
	for(void* b : again) {
		given_twice += in_use.count(b);
		p.deallocate(c, b);
	}
	EXPECT_EQ(given_twice, 0u);
	for(void* b : in_use) {
		p.deallocate(c, b);
	}
	p.release(c);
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

#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
TEST(node_pool, freed_blocks_are_poisoned_under_address_sanitizer)
{
	using node = std::array<unsigned char, 56>;
	node* n = node_pool_allocator<node>().allocate(1);
	n->fill(1);
	node_pool_allocator<node>().deallocate(n, 1);
	EXPECT_TRUE(__asan_address_is_poisoned(n->data()));
	EXPECT_TRUE(__asan_address_is_poisoned(n->data() + 55));
	node* again = node_pool_allocator<node>().allocate(1);
	EXPECT_EQ(again, n); // the last block freed is the first given out
	EXPECT_EQ(__asan_region_is_poisoned(again->data(), again->size()), nullptr);
	node_pool_allocator<node>().deallocate(again, 1);
	EXPECT_DEATH(
		{
			volatile unsigned char* p = n->data();
			p[8] = 2;
		},
		"use-after-poison");

	void* bytes = node_pool_allocate_bytes(100);
	node_pool_deallocate_bytes(bytes, 100);
	EXPECT_TRUE(__asan_address_is_poisoned(bytes));
}
#endif
