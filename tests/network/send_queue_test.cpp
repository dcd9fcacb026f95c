/*
 * Checks the accounting of queued network output, first on a bare send_queue and then through the
 * worker_pool functions with a pool running no workers. Two measures run through the tests: queued
 * bytes count a payload once per receiver plus 5 bytes per buffer, while held bytes count a shared
 * payload block once. The pool tests work on state reached through free functions, so they compare
 * held bytes with a value read at the start and release their sockets before checking that it has
 * returned.
 */
#include "network/send_queue.hpp"

#include "base/log.hpp"
#include "network/loopback.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Handles the queue only compares and orders; no socket behind them.
TCPsocket fake_socket(std::uintptr_t n)
{
	// Start n at 1: zero would give a null handle, which take_failed_socket() returns for "none".
	return reinterpret_cast<TCPsocket>(n * 64);
}

worker_pool::payload_ptr payload_of(std::size_t size, char fill = 'p')
{
	// The size must be at least 1, because the first byte is overwritten below.
	std::string text(size, fill);
	text[0] = '\x1f';
	return std::make_shared<const std::string>(std::move(text));
}

worker_pool::buffer_ptr buffer_for(TCPsocket sock, const worker_pool::payload_ptr& payload)
{
	// The payload pointer is shared, not copied, so use_count() and pointer comparisons in the
	// tests follow the same block.
	auto b = std::make_unique<worker_pool::buffer>(sock);
	b->payload = payload;
	return b;
}

TEST(send_queue, oldest_eligible_buffer_first_and_counts_per_socket)
{
	worker_pool::send_queue q;
	const TCPsocket a = fake_socket(1), b = fake_socket(2);
	const auto p1 = payload_of(10, '1'), p2 = payload_of(20, '2'), p3 = payload_of(30, '3');
	q.push(buffer_for(a, p1));
	q.push(buffer_for(b, p2));
	q.push(buffer_for(a, p3));
	EXPECT_EQ(q.size(), 3u);
	EXPECT_EQ(q.bytes(), 10u + 20u + 30u + 3 * 5u);
	EXPECT_EQ(q.bytes_of(a), 10u + 30u + 2 * 5u);
	EXPECT_EQ(q.bytes_by_socket().size(), 2u);

	// a's oldest is older than b's; with a busy, b's comes first, and a keeps its order.
	worker_pool::buffer_ptr got = q.take_first([b](TCPsocket s) { return s == b; });
	// Stops the test here on an empty result, since the next line dereferences it.
	ASSERT_TRUE(got);
	EXPECT_EQ(got->payload, p2);
	// Buffers for a are still queued, but the predicate rejects that socket, so the result is
	// empty.
	EXPECT_FALSE(q.take_first([b](TCPsocket s) { return s == b; }));
	got = q.take_first([](TCPsocket) { return true; });
	EXPECT_EQ(got->payload, p1);
	// What remains is p3 alone: 30 + 5.
	EXPECT_EQ(q.bytes(), 35u);

	q.drop(a);
	EXPECT_EQ(q.size(), 0u);
	EXPECT_EQ(q.bytes(), 0u);
	EXPECT_FALSE(q.has(a));
	EXPECT_FALSE(q.take_first([](TCPsocket) { return true; }));
}

TEST(send_queue, a_shared_payload_is_held_once_and_let_go_with_its_last_buffer)
{
	worker_pool::send_queue q;
	const auto shared = payload_of(1000);
	const auto own = payload_of(10);
	for(std::uintptr_t s = 1; s <= 50; ++s) {
		q.push(buffer_for(fake_socket(s), shared));
	}
	q.push(buffer_for(fake_socket(1), own));
	EXPECT_EQ(q.bytes(), 50u * 1005u + 15u) << "every receiver's frame counts in the queue";
	// Starts with a fresh set on every call, so a block is counted once per measurement and not
	// remembered from an earlier one.
	const auto held = [&q] {
		std::unordered_set<const std::string*> seen;
		std::uint64_t bytes = 0;
		q.collect_payloads(seen, bytes);
		return bytes;
	};
	EXPECT_EQ(held(), 1010u) << "the block itself is held once";
	// Fifty queued buffers plus the local variable.
	EXPECT_EQ(shared.use_count(), 51);
	for(std::uintptr_t s = 2; s <= 50; ++s) {
		q.drop(fake_socket(s));
	}
	// Socket 1 still has both blocks queued, so dropping the other 49 receivers frees no payload.
	EXPECT_EQ(held(), 1010u);
	q.drop(fake_socket(1));
	EXPECT_EQ(held(), 0u);
	EXPECT_EQ(shared.use_count(), 1) << "the last buffer let go of it";
}

TEST(send_queue, totals_past_four_gibibytes)
{
	worker_pool::send_queue q;
	const auto big = payload_of(std::size_t(1) << 20);
	const TCPsocket a = fake_socket(1);
	// 4096 blocks of 1 MiB make exactly 4 GiB, so 4100 go past it: 4299182100 bytes with the 5 per
	// buffer. A total kept in 32 bits would wrap to 4214804.
	constexpr std::uint64_t copies = 4100;
	for(std::uint64_t i = 0; i < copies; ++i) {
		q.push(buffer_for(a, big));
	}
	const std::uint64_t expected = copies * ((std::uint64_t(1) << 20) + 5);
	EXPECT_GT(expected, std::uint64_t(4) << 30);
	EXPECT_EQ(q.bytes(), expected);
	EXPECT_EQ(q.bytes_of(a), expected);
	EXPECT_EQ(q.bytes_by_socket().at(a), expected);
	q.take_first([](TCPsocket) { return true; });
	EXPECT_EQ(q.bytes(), expected - big->size() - 5);
}

class pool_bookkeeping : public ::testing::Test
{
protected:
	// Built before the test body and destroyed after it, so it outlives the pool each test
	// creates.
	korvane::test::sdl_net_scope net_;
};

// No workers: what is queued stays, so the fake handles are never used as sockets.
TEST_F(pool_bookkeeping, pending_totals_past_four_gibibytes)
{
	worker_pool::limits l;
	// With this at 0, the 2050 MiB queued per socket below is expected to stay pending in full.
	l.max_output = 0;
	// Declared before the pool, so these limits are still in force while the pool is destroyed.
	worker_pool::limits_scope limits(l);
	worker_pool_manager pool(0, 0);
	const TCPsocket a = fake_socket(7), b = fake_socket(8);
	const auto big = payload_of(std::size_t(1) << 20);
	const std::uint64_t held_before = worker_pool::held_output_bytes();
	for(int i = 0; i < 2050; ++i) {
		worker_pool::queue_payload(a, big);
		worker_pool::queue_payload(b, big);
	}
	const network::pending_statistics pending = worker_pool::pending_totals();
	EXPECT_EQ(pending.buffer_count, 4100u);
	EXPECT_EQ(pending.byte_count, 4100u * ((std::uint64_t(1) << 20) + 5));
	EXPECT_GT(pending.byte_count, std::uint64_t(4) << 30);
	// All 4100 buffers refer to one block, so held output grows by 1 MiB while pending output
	// passes 4 GiB.
	EXPECT_EQ(worker_pool::held_output_bytes() - held_before, big->size());
	EXPECT_TRUE(worker_pool::release_socket(a));
	EXPECT_TRUE(worker_pool::release_socket(b));
	EXPECT_EQ(worker_pool::pending_totals().byte_count, 0u);
	EXPECT_EQ(worker_pool::held_output_bytes(), held_before);
}

TEST_F(pool_bookkeeping, past_the_server_wide_budget_the_slowest_readers_go)
{
	worker_pool::limits l;
	l.max_output = 0;
	l.max_total_output = 3u << 20;
	worker_pool::limits_scope limits(l);
	worker_pool_manager pool(0, 0);
	std::ostringstream log_text;
	lg::output_scope log_out(log_text);
	const TCPsocket a = fake_socket(11), b = fake_socket(12), c = fake_socket(13);
	const std::uint64_t held_before = worker_pool::held_output_bytes();
	// One block for three receivers counts once.
	const auto shared = payload_of(1u << 20);
	for(const TCPsocket s : {a, b, c}) {
		worker_pool::queue_payload(s, shared);
	}
	worker_pool::queue_payload(a, payload_of(1u << 20));
	worker_pool::queue_payload(b, payload_of(1u << 20, 'b'));
	// Three distinct blocks are now held, exactly 3 MiB; reaching the budget drops nobody, only
	// exceeding it does.
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr) << log_text.str();
	EXPECT_EQ(worker_pool::held_output_bytes() - held_before, 3u << 20);

	// Past the budget: a has the most waiting and goes; the others keep their output.
	worker_pool::queue_payload(a, payload_of(1u << 20, 'a'));
	EXPECT_EQ(worker_pool::take_failed_socket(), a);
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
	// Dropping a frees its two own blocks. The shared one stays because b and c still wait for it,
	// leaving that and b's own: 4 - 2 = 2 MiB.
	EXPECT_EQ(worker_pool::held_output_bytes() - held_before, 2u << 20);
	// Two buffers for b and one for c.
	EXPECT_EQ(worker_pool::get_pool_state().send_queue, 3u);
	// The two figures use different measures: 4194304 is four distinct blocks held, while 3145743
	// is a's three queued buffers, 3 * (1048576 + 5).
	EXPECT_NE(log_text.str().find("output held for all clients passed 3145728 bytes (4194304 bytes held), "
								  "dropping the connection with the most waiting (3145743 bytes)"),
		std::string::npos)
		<< log_text.str();
	for(const TCPsocket s : {b, c}) {
		EXPECT_TRUE(worker_pool::release_socket(s));
	}
	EXPECT_EQ(worker_pool::held_output_bytes(), held_before);
}

} // namespace
