#include "network/network_worker.hpp"

#include "base/log.hpp"
#include "network/frame_coding.hpp"
#include "network/loopback.hpp"
#include "network/network.hpp"
#include "network/socket_io.hpp"
#include "serialization/writer.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvane::test::frame_of;
using korvane::test::gzip_of;
using korvane::test::loopback;
using korvane::test::loopback_options;
using korvane::test::now_ms;
using korvane::test::prefix_of;
using korvane::test::read_some;
using korvane::test::sleep_ms;
using korvane::test::wait_until;

worker_pool::limits fast_limits(unsigned read_ms = 400, unsigned write_ms = 400)
{
	worker_pool::limits l;
	l.read_ms = read_ms;
	l.write_ms = write_ms;
	return l;
}

// Socket buffers small enough that a frame of a few KiB fills them.
loopback_options small_buffers()
{
	loopback_options opts;
	opts.pool_send_buffer = 4096;
	opts.peer_receive_buffer = 4096;
	return opts;
}

// Collects one received document of @a sock, waiting for it.
TCPsocket take_doc(config& doc, TCPsocket sock, int timeout_ms = 5000)
{
	TCPsocket got = nullptr;
	wait_until([&] { return (got = worker_pool::take_received(doc, sock)) != nullptr; }, timeout_ms);
	return got;
}

// Takes the document waiting for @a sock, which must be refused with an
// error naming @a message_part; the connection then goes back to idle.
void expect_refused(TCPsocket sock, const std::string& message_part)
{
	config doc;
	try {
		worker_pool::take_received(doc, sock);
		ADD_FAILURE() << "no error raised";
	} catch(const config::error& e) {
		EXPECT_NE(e.message.find(message_part), std::string::npos) << e.message;
	}
	EXPECT_TRUE(wait_until([&] { return worker_pool::get_socket_status(sock) == worker_pool::status_idle; }));
}

TCPsocket take_raw(std::vector<char>& bytes, int timeout_ms = 5000)
{
	TCPsocket got = nullptr;
	wait_until([&] { return (got = worker_pool::take_received_raw(bytes)) != nullptr; }, timeout_ms);
	return got;
}

TCPsocket take_failed(int timeout_ms = 5000)
{
	TCPsocket got = nullptr;
	wait_until([&] { return (got = worker_pool::take_failed_socket()) != nullptr; }, timeout_ms);
	return got;
}

class pool_test : public ::testing::Test
{
protected:
	korvane::test::sdl_net_scope net_;
};

TEST_F(pool_test, frames_have_the_exact_layout)
{
	std::vector<char> frame;
	worker_pool::build_frame(nullptr, 0, frame);
	EXPECT_EQ(std::string(frame.begin(), frame.end()), std::string("\0\0\0\1\0", 5));
	worker_pool::build_frame("abc", 3, frame);
	EXPECT_EQ(std::string(frame.begin(), frame.end()), std::string("\0\0\0\4abc\0", 8));

	worker_pool::limits_scope limits(fast_limits());
	worker_pool_manager pool(1, 0);
	loopback link;
	{
		worker_pool::raw_data_scope raw(true);
		const std::string payload = "\x1f" "abc";
		worker_pool::queue_raw_data(link.pool_side(), payload.data(), payload.size());
		EXPECT_EQ(link.peer_read_frame(), frame_of(payload));

		// An empty payload reaches a raw receiver as the terminator alone.
		link.peer_write(std::string("\0\0\0\1\0", 5));
		worker_pool::request_receive(link.pool_side());
		std::vector<char> bytes;
		ASSERT_EQ(take_raw(bytes), link.pool_side());
		EXPECT_EQ(bytes, std::vector<char>(1, '\0'));
	}

	// ... and decodes to an empty document otherwise.
	link.peer_write(std::string("\0\0\0\1\0", 5));
	worker_pool::request_receive(link.pool_side());
	config doc;
	doc["stale"] = std::string("x");
	ASSERT_EQ(take_doc(doc, link.pool_side()), link.pool_side());
	EXPECT_TRUE(doc.empty());

	// A gzip document goes out as one gzip member and comes back equal.
	config sent;
	sent["greeting"] = std::string("hello");
	sent.add_child("side")["number"] = std::string("1");
	worker_pool::queue_data(link.pool_side(), sent, true);
	const std::string out = link.peer_read_frame();
	ASSERT_GT(out.size(), 5u);
	EXPECT_EQ(static_cast<unsigned char>(out[4]), 31);
	EXPECT_EQ(out.back(), '\0');
	link.peer_write(out);
	worker_pool::request_receive(link.pool_side());
	config received;
	ASSERT_EQ(take_doc(received, link.pool_side()), link.pool_side());
	EXPECT_EQ(received, sent);
}

TEST_F(pool_test, length_prefixes_outside_the_limit_fail_the_read)
{
	worker_pool::limits_scope limits(fast_limits(3000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);

	const struct
	{
		unsigned long length;
		bool accepted;
	} cases[] = {{0, false}, {100000001, false}, {0xffffffffUL, false}, {100000000, true}, {1, true}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.length);
		loopback link;
		const TCPsocket s = link.pool_side();
		const long long start = now_ms();
		link.peer_write(prefix_of(c.length) + (c.length == 1 ? std::string(1, '\0') : std::string("abc")));
		worker_pool::request_receive(s);
		if(!c.accepted) {
			ASSERT_EQ(take_failed(), s);
			// Refused at once, not after the read limit.
			EXPECT_LT(now_ms() - start, 2000);
			continue;
		}
		if(c.length == 1) {
			std::vector<char> bytes;
			ASSERT_EQ(take_raw(bytes), s);
			EXPECT_EQ(bytes.size(), 1u);
			continue;
		}
		ASSERT_TRUE(wait_until([&] { return worker_pool::socket_statistics(s).second.message_progress == 3; }));
		const network::statistics in = worker_pool::socket_statistics(s).second;
		EXPECT_EQ(in.message_length, c.length);
		EXPECT_EQ(in.total_bytes, 3u); // the prefix is not counted
		// The frame waits for its bytes without a worker.
		ASSERT_TRUE(wait_until([&] { return worker_pool::is_receiving(s); }));
		EXPECT_FALSE(worker_pool::is_held(s));
		link.close_peer();
		ASSERT_EQ(take_failed(), s);
	}
}

TEST_F(pool_test, a_large_length_prefix_commits_no_memory_up_front)
{
	worker_pool::limits_scope limits(fast_limits(5000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);
	std::vector<std::unique_ptr<loopback>> links;
	const long before = korvane::test::resident_kib();
	for(int i = 0; i < 8; ++i) {
		links.push_back(std::make_unique<loopback>());
		links.back()->peer_write(prefix_of(100000000) + std::string(1000, 'x'));
		worker_pool::request_receive(links.back()->pool_side());
	}
	for(const auto& l : links) {
		ASSERT_TRUE(wait_until(
			[&] { return worker_pool::socket_statistics(l->pool_side()).second.message_progress == 1000; }));
	}
	// Eight frames announced at 100 MB each would be 800 MB if sized from the prefix.
	EXPECT_LT(korvane::test::resident_kib() - before, 100 * 1024);
	for(const auto& l : links) {
		l->close_peer();
	}
	for(std::size_t i = 0; i < links.size(); ++i) {
		EXPECT_NE(take_failed(), nullptr);
	}
}

TEST_F(pool_test, a_silent_peer_fails_the_read_a_trickling_one_does_not)
{
	// The pool's time is the test's.
	std::atomic<std::uint32_t> ticks{500000};
	lg::clock_scope clock(lg::clock{[&ticks] { return ticks.load(); }});
	worker_pool::limits_scope limits(fast_limits(300));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(2, 0);

	// Silent after part of a frame, or before its prefix: failed once 300 ms pass.
	loopback silent;
	silent.peer_write(prefix_of(5) + "a");
	worker_pool::request_receive(silent.pool_side());
	ASSERT_TRUE(wait_until([&] { return worker_pool::socket_statistics(silent.pool_side()).second.total_bytes == 1; }));
	loopback mute;
	worker_pool::request_receive(mute.pool_side());
	ASSERT_TRUE(wait_until([&] { return worker_pool::is_receiving(mute.pool_side()); }));
	ticks += 299;
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
	ticks += 1;
	const TCPsocket first = take_failed();
	const TCPsocket second = take_failed();
	EXPECT_TRUE((first == silent.pool_side() && second == mute.pool_side())
				|| (first == mute.pool_side() && second == silent.pool_side()));

	// A byte every 100 ms: never 300 ms of silence, however long the frame takes.
	loopback trickle;
	const std::uint32_t start = ticks;
	worker_pool::request_receive(trickle.pool_side());
	const std::string frame = frame_of("\x1f" "abcd");
	for(char c : frame) {
		ticks += 100;
		trickle.peer_write(std::string(1, c));
		// Taken by the pool before the clock moves on.
		ASSERT_TRUE(wait_until([&] {
			return network::platform::wait_readable(trickle.pool_side(), 0) != network::platform::wait_result::ready;
		}));
	}
	std::vector<char> bytes;
	ASSERT_EQ(take_raw(bytes), trickle.pool_side());
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\x1f" "abcd\0", 6));
	EXPECT_EQ(ticks - start, 1000u);
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
}

TEST_F(pool_test, partial_writes_show_in_the_sending_statistics)
{
	worker_pool::limits_scope limits(fast_limits(5000, 5000));
	worker_pool_manager pool(1, 1);
	const loopback_options opts = small_buffers();
	loopback link(opts);
	const TCPsocket s = link.pool_side();

	std::string payload(1 << 20, 'p');
	payload[0] = '\x1f';
	const std::uint32_t frame_size = static_cast<std::uint32_t>(payload.size() + 5);
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	ASSERT_TRUE(wait_until([&] { return worker_pool::socket_statistics(s).first.message_length == frame_size; }));

	std::string received;
	std::vector<std::uint32_t> progress;
	while(received.size() < frame_size) {
		const std::string chunk = link.peer_read(std::min<std::size_t>(8192, frame_size - received.size()));
		ASSERT_FALSE(chunk.empty());
		received += chunk;
		const network::statistics out = worker_pool::socket_statistics(s).first;
		EXPECT_EQ(out.message_length, frame_size);
		progress.push_back(out.message_progress);
		sleep_ms(1);
	}
	EXPECT_EQ(received, frame_of(payload));
	ASSERT_TRUE(std::is_sorted(progress.begin(), progress.end()));
	EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](std::uint32_t p) { return p > 0 && p < frame_size; }));
	ASSERT_TRUE(wait_until([&] { return !worker_pool::is_held(s); }));
	const network::statistics out = worker_pool::socket_statistics(s).first;
	EXPECT_EQ(out.message_progress, frame_size);
	EXPECT_EQ(out.total_bytes, frame_size);
	EXPECT_EQ(worker_pool::get_socket_status(s), worker_pool::status_idle);
}

TEST_F(pool_test, a_reader_that_stalls_fails_the_write_once)
{
	worker_pool::limits_scope limits(fast_limits(5000, 300));
	worker_pool_manager pool(1, 1);
	const loopback_options opts = small_buffers();
	loopback link(opts);
	const TCPsocket s = link.pool_side();

	std::string payload(4 << 20, 'q');
	payload[0] = '\x1f';
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	ASSERT_TRUE(wait_until([&] { return worker_pool::get_socket_status(s) == worker_pool::status_failed; }));
	const network::statistics out = worker_pool::socket_statistics(s).first;
	EXPECT_GT(out.message_progress, 0u);
	EXPECT_LT(out.message_progress, out.message_length);
	ASSERT_EQ(worker_pool::take_failed_socket(), s);
	// Reported once; the pool has forgotten the socket, its counters too.
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
	EXPECT_EQ(worker_pool::get_socket_status(s), std::nullopt);
	EXPECT_EQ(worker_pool::socket_statistics(s).first.total_bytes, 0u);
}

TEST_F(pool_test, a_later_socket_at_the_same_address_starts_its_counters_at_zero)
{
	worker_pool::limits_scope limits(fast_limits());
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);
	loopback link;
	const TCPsocket s = link.pool_side();
	const std::string payload = "\x1f"
								"counted";
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	EXPECT_EQ(link.peer_read_frame(), frame_of(payload));
	link.peer_write(frame_of(payload));
	worker_pool::request_receive(s);
	std::vector<char> bytes;
	ASSERT_EQ(take_raw(bytes), s);
	const auto counters = worker_pool::socket_statistics(s);
	EXPECT_EQ(counters.first.total_bytes, payload.size() + 5);
	EXPECT_EQ(counters.second.total_bytes, payload.size() + 1); // the prefix is not counted
	// Released: the next socket the system gives this handle owes nothing to this one.
	// The worker that delivered the frame may not have let go yet; then it
	// carries the release out itself.
	if(!worker_pool::release_socket(s)) {
		ASSERT_TRUE(wait_until([&] { return worker_pool::take_released_socket() == s; }));
	}
	EXPECT_EQ(worker_pool::socket_statistics(s).first.total_bytes, 0u);
	EXPECT_EQ(worker_pool::socket_statistics(s).second.total_bytes, 0u);
}

TEST_F(pool_test, readers_that_stall_hold_no_worker)
{
	worker_pool::limits_scope limits(fast_limits(5000, 5000));
	worker_pool::raw_data_scope raw(true);
	// Two workers at most, and more peers that do not read than workers.
	worker_pool_manager pool(1, 2);
	const loopback_options opts = small_buffers();
	std::string first(1 << 20, 'a');
	std::string second(1 << 19, 'b');
	first[0] = second[0] = '\x1f';
	std::vector<std::unique_ptr<loopback>> stalled;
	for(int i = 0; i < 4; ++i) {
		stalled.push_back(std::make_unique<loopback>(opts));
		worker_pool::queue_raw_data(stalled.back()->pool_side(), first.data(), first.size());
		worker_pool::queue_raw_data(stalled.back()->pool_side(), second.data(), second.size());
	}
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().partial_writes == 4; }));
	EXPECT_LE(worker_pool::get_pool_state().worker_threads, 2u);

	loopback honest;
	for(int round = 0; round < 5; ++round) {
		SCOPED_TRACE(round);
		const long long start = now_ms();
		const std::string payload = "\x1f" "round " + std::to_string(round);
		worker_pool::queue_raw_data(honest.pool_side(), payload.data(), payload.size());
		EXPECT_EQ(honest.peer_read_frame(2000), frame_of(payload));
		honest.peer_write(frame_of(payload));
		worker_pool::request_receive(honest.pool_side());
		std::vector<char> bytes;
		ASSERT_EQ(take_raw(bytes, 2000), honest.pool_side());
		EXPECT_EQ(std::string(bytes.begin(), bytes.end()), payload + std::string(1, '\0'));
		EXPECT_LT(now_ms() - start, 500);
	}

	// Once they read, every stalled peer gets its frames whole and in order.
	for(const auto& l : stalled) {
		EXPECT_TRUE(l->peer_read_frame() == frame_of(first));
		EXPECT_TRUE(l->peer_read_frame() == frame_of(second));
	}
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().partial_writes == 0; }));
	EXPECT_EQ(worker_pool::get_pool_state().send_queue, 0u);
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
	EXPECT_EQ(worker_pool::pending_totals().buffer_count, 0u);
}

TEST_F(pool_test, output_not_drained_in_time_drops_the_connection)
{
	worker_pool::limits l = fast_limits(5000, 5000);
	l.output_ms = 300;
	l.min_send_rate = 256 * 1024;
	worker_pool::limits_scope limits(l);
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 1);
	std::ostringstream log_text;
	lg::output_scope log_out(log_text);
	const loopback_options opts = small_buffers();
	std::string payload(2 << 20, 'd');
	payload[0] = '\x1f';

	// Reading all the time, but slower than the rate that earns more time.
	loopback slow(opts);
	const long long start = now_ms();
	worker_pool::queue_raw_data(slow.pool_side(), payload.data(), payload.size());
	worker_pool::queue_raw_data(slow.pool_side(), payload.data(), payload.size());
	TCPsocket failed = nullptr;
	std::size_t read = 0;
	while(failed == nullptr && now_ms() - start < 4000) {
		read += read_some(slow.peer(), 1024, 20).size();
		sleep_ms(20);
		failed = worker_pool::take_failed_socket();
	}
	EXPECT_EQ(failed, slow.pool_side());
	EXPECT_GE(now_ms() - start, 290);
	EXPECT_GT(read, 0u);
	EXPECT_NE(log_text.str().find("output not drained after"), std::string::npos) << log_text.str();
	EXPECT_EQ(worker_pool::get_pool_state().partial_writes, 0u);

	// A reader faster than that rate gets everything, however long it takes.
	loopback fast(opts);
	worker_pool::queue_raw_data(fast.pool_side(), payload.data(), payload.size());
	worker_pool::queue_raw_data(fast.pool_side(), payload.data(), payload.size());
	for(int i = 0; i < 2; ++i) {
		EXPECT_TRUE(fast.peer_read_frame() == frame_of(payload));
	}
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
}

TEST_F(pool_test, output_waiting_past_the_limit_drops_the_connection)
{
	worker_pool::limits l = fast_limits(5000, 5000);
	l.max_output = 256 * 1024;
	worker_pool::limits_scope limits(l);
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 1);
	std::ostringstream log_text;
	lg::output_scope log_out(log_text);
	const loopback_options opts = small_buffers();
	std::string payload(64 * 1024, 'q');
	payload[0] = '\x1f';

	// Never reads: the queue passes the limit and the socket fails at once,
	// its queue given back before the main loop collects it.
	loopback sleeper(opts);
	TCPsocket failed = nullptr;
	for(int i = 0; i < 20 && failed == nullptr; ++i) {
		worker_pool::queue_raw_data(sleeper.pool_side(), payload.data(), payload.size());
		sleep_ms(10);
		failed = worker_pool::take_failed_socket();
	}
	EXPECT_EQ(failed, sleeper.pool_side());
	EXPECT_NE(log_text.str().find("output waiting for a client passed 262144 bytes"), std::string::npos)
		<< log_text.str();
	EXPECT_EQ(worker_pool::get_pool_state().send_queue, 0u);
	EXPECT_EQ(worker_pool::get_pool_state().partial_writes, 0u);

	// Within the limit, a reader gets everything in order.
	loopback reader(opts);
	for(int i = 0; i < 3; ++i) {
		worker_pool::queue_raw_data(reader.pool_side(), payload.data(), payload.size());
	}
	for(int i = 0; i < 3; ++i) {
		EXPECT_TRUE(reader.peer_read_frame() == frame_of(payload));
	}
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
}

TEST_F(pool_test, a_failed_socket_keeps_its_queue_until_collected)
{
	worker_pool::limits_scope limits(fast_limits());
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);
	loopback link;
	const TCPsocket s = link.pool_side();
	link.close_peer();
	worker_pool::request_receive(s);
	ASSERT_TRUE(wait_until([&] { return worker_pool::get_socket_status(s) == worker_pool::status_failed; }));

	const std::string payload = "\x1f" "zz";
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	sleep_ms(50);
	EXPECT_EQ(worker_pool::get_pool_state().send_queue, 2u);
	EXPECT_EQ(worker_pool::pending_totals().byte_count, 2u * 8);

	EXPECT_EQ(worker_pool::take_failed_socket(), s);
	EXPECT_EQ(worker_pool::get_pool_state().send_queue, 0u);
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);

	// Released before it is collected: the count stays too high until a
	// collection finds nothing and resets it.
	loopback other;
	other.close_peer();
	worker_pool::request_receive(other.pool_side());
	ASSERT_TRUE(wait_until(
		[&] { return worker_pool::get_socket_status(other.pool_side()) == worker_pool::status_failed; }));
	EXPECT_TRUE(worker_pool::release_socket(other.pool_side()));
	EXPECT_EQ(worker_pool::get_pool_state().failed_count, 1);
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
	EXPECT_EQ(worker_pool::get_pool_state().failed_count, 0);
}

TEST_F(pool_test, releasing_a_socket_a_worker_holds)
{
	worker_pool::limits_scope limits(fast_limits(3000, 5000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);

	// The pool never saw this one.
	loopback unseen;
	EXPECT_TRUE(worker_pool::release_socket(unseen.pool_side()));
	EXPECT_EQ(worker_pool::get_socket_status(unseen.pool_side()), std::nullopt);

	// A frame in progress holds no worker, so its socket goes at once.
	loopback partial;
	partial.peer_write(prefix_of(6) + "\x1f" "a");
	worker_pool::request_receive(partial.pool_side());
	ASSERT_TRUE(wait_until([&] { return worker_pool::is_receiving(partial.pool_side()); }));
	EXPECT_TRUE(worker_pool::release_socket(partial.pool_side()));
	EXPECT_FALSE(worker_pool::is_receiving(partial.pool_side()));
	EXPECT_EQ(worker_pool::get_pool_state().partial_frames, 0u);

	// So does a frame partly written to a peer that does not read, with the
	// frames queued behind it.
	const loopback_options opts = small_buffers();
	loopback link(opts);
	const TCPsocket s = link.pool_side();
	std::string payload(1 << 20, 'w');
	payload[0] = '\x1f';
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	worker_pool::queue_raw_data(s, payload.data(), payload.size());
	ASSERT_TRUE(wait_until([&] { return worker_pool::get_pool_state().partial_writes == 1; }));
	EXPECT_TRUE(worker_pool::is_held(s));
	EXPECT_EQ(worker_pool::get_pool_state().send_queue, 1u);
	EXPECT_TRUE(worker_pool::release_socket(s));
	EXPECT_FALSE(worker_pool::is_held(s));
	EXPECT_EQ(worker_pool::get_socket_status(s), std::nullopt);
	const worker_pool::pool_state st = worker_pool::get_pool_state();
	EXPECT_EQ(st.partial_writes, 0u);
	EXPECT_EQ(st.send_queue, 0u);
	EXPECT_EQ(worker_pool::pending_totals().buffer_count, 0u);
}

TEST_F(pool_test, a_release_asked_while_a_worker_holds_the_socket_is_carried_out_when_it_lets_go)
{
	worker_pool::limits_scope limits(fast_limits(3000, 5000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);
	std::string payload(256 * 1024, 'r');
	payload[0] = '\x1f';
	// Whether the worker still holds the socket at the release is a race;
	// either way nothing is left behind and nobody has to ask twice.
	int deferred = 0;
	for(int i = 0; i < 50; ++i) {
		loopback link;
		const TCPsocket s = link.pool_side();
		worker_pool::queue_raw_data(s, payload.data(), payload.size());
		link.peer_write(frame_of("\x1f"
								 "in"));
		worker_pool::request_receive(s);
		if(!worker_pool::release_socket(s)) {
			++deferred;
			ASSERT_TRUE(wait_until([&] { return worker_pool::take_released_socket() == s; }));
		}
		EXPECT_EQ(worker_pool::get_socket_status(s), std::nullopt);
		EXPECT_FALSE(worker_pool::is_held(s));
		EXPECT_FALSE(worker_pool::has_word_tables(s));
		EXPECT_EQ(worker_pool::socket_statistics(s).first.total_bytes, 0u);
		EXPECT_EQ(worker_pool::take_released_socket(), nullptr);
		std::vector<char> bytes;
		while(worker_pool::take_received_raw(bytes) != nullptr) {
		}
	}
	EXPECT_EQ(worker_pool::pending_totals().buffer_count, 0u);
	RecordProperty("deferred_releases", deferred);
}

// Documents whose words outgrow one word table (252 words), so later ones
// mix coded and literal words.
std::vector<config> binary_documents()
{
	std::vector<config> docs;
	for(int i = 0; i < 60; ++i) {
		config doc;
		for(int j = 0; j < 5; ++j) {
			doc["key_" + std::to_string(i * 5 + j)] = std::to_string(i * j);
		}
		config& child = doc.add_child("tag_" + std::to_string(i % 7));
		child["common"] = std::string("value ") + std::to_string(i);
		child.add_child("nested")["an_exceptionally_long_key_name"] = std::string("long");
		docs.push_back(doc);
	}
	return docs;
}

TEST_F(pool_test, word_tables_stay_in_step_and_go_with_the_socket)
{
	worker_pool::limits_scope limits(fast_limits(3000));
	worker_pool_manager pool(2, 0);
	const std::vector<config> docs = binary_documents();

	loopback link;
	const TCPsocket s = link.pool_side();
	EXPECT_FALSE(worker_pool::has_word_tables(s));
	std::vector<std::string> frames;
	for(const config& d : docs) {
		worker_pool::queue_data(s, d, false);
	}
	EXPECT_TRUE(worker_pool::has_word_tables(s));
	for(std::size_t i = 0; i < docs.size(); ++i) {
		frames.push_back(link.peer_read_frame());
		ASSERT_GT(frames.back().size(), 5u);
		EXPECT_NE(static_cast<unsigned char>(frames.back()[4]), 31);
	}
	// Echoed back, the socket's incoming table decodes what its outgoing one coded.
	for(std::size_t i = 0; i < docs.size(); ++i) {
		link.peer_write(frames[i]);
		worker_pool::request_receive(s);
		config got;
		ASSERT_EQ(take_doc(got, s), s);
		EXPECT_EQ(got, docs[i]) << "document " << i;
	}
	EXPECT_LT(frames[1].size(), frames[0].size() + 40); // words of the first document are coded

	// The message is delivered just before the worker lets go of the socket.
	ASSERT_TRUE(wait_until([&] { return !worker_pool::is_held(s); }));
	EXPECT_TRUE(worker_pool::release_socket(s));
	EXPECT_FALSE(worker_pool::has_word_tables(s));

	// A new connection starts from empty tables: its first frame is the first frame again.
	loopback next;
	worker_pool::queue_data(next.pool_side(), docs[0], false);
	EXPECT_EQ(next.peer_read_frame(), frames[0]);
	worker_pool::queue_data(next.pool_side(), docs[1], false);
	EXPECT_EQ(next.peer_read_frame(), frames[1]);
	ASSERT_TRUE(wait_until([&] { return !worker_pool::is_held(next.pool_side()); }));
	EXPECT_TRUE(worker_pool::release_socket(next.pool_side()));
}

TEST_F(pool_test, decoding_failures_never_end_the_worker)
{
	worker_pool::limits l = fast_limits(3000);
	l.max_inflated = 10000;
	worker_pool::limits_scope limits(l);
	worker_pool_manager pool(1, 1);
	loopback link;
	const TCPsocket s = link.pool_side();

	config good;
	good["name"] = std::string("ok");
	worker_pool::queue_data(s, good, true);
	const std::string good_frame = link.peer_read_frame();

	const struct
	{
		const char* what;
		std::string payload;
		const char* message_part;
	} bad[] = {
		{"damaged gzip", "\x1f\x8b\x08\x00garbage", ""},
		{"gzip that inflates beyond the ceiling", gzip_of(std::string(200000, 'a')), "more than 10000"},
		{"gzip of text that is not KVL", gzip_of("[a]\nx=1\n"), ""},
	};
	for(const auto& c : bad) {
		SCOPED_TRACE(c.what);
		link.peer_write(frame_of(c.payload));
		worker_pool::request_receive(s);
		ASSERT_TRUE(wait_until([&] { return worker_pool::get_pool_state().inbox == 1; }));
		expect_refused(s, c.message_part);
		// The connection stays usable.
		config doc;
		link.peer_write(good_frame);
		worker_pool::request_receive(s);
		ASSERT_EQ(take_doc(doc, s), s);
		EXPECT_EQ(doc, good);
	}

	// A binary payload that does not decode fails the connection: its word
	// table can no longer be trusted.
	link.peer_write(frame_of(std::string("\xc8", 1)));
	worker_pool::request_receive(s);
	ASSERT_EQ(take_failed(), s);
	EXPECT_EQ(worker_pool::get_pool_state().inbox, 0u);
	EXPECT_FALSE(worker_pool::has_word_tables(s));

	// The worker is still there for the next connection.
	loopback next;
	worker_pool::queue_data(next.pool_side(), good, false);
	const std::string binary_frame = next.peer_read_frame();
	next.peer_write(binary_frame);
	worker_pool::request_receive(next.pool_side());
	config doc;
	ASSERT_EQ(take_doc(doc, next.pool_side()), next.pool_side());
	EXPECT_EQ(doc, good);
	// Once binary payloads were received, a gzip failure may have been a
	// misread binary one: that fails the connection too.
	next.peer_write(frame_of("\x1f\x8bjunk"));
	worker_pool::request_receive(next.pool_side());
	ASSERT_EQ(take_failed(), next.pool_side());
	EXPECT_EQ(worker_pool::get_pool_state().worker_threads, 1u);
}

TEST_F(pool_test, a_received_document_builds_no_more_than_a_few_times_its_text)
{
	// A multiplayer server's bound on one message.
	worker_pool::limits l = fast_limits(3000);
	l.max_inflated = network::max_server_message_text;
	worker_pool::limits_scope limits(l);
	worker_pool_manager pool(1, 1);
	loopback link;
	const TCPsocket s = link.pool_side();

	// An honest document as large as a game start: units of many attributes.
	config honest;
	config& level = honest.add_child("level");
	for(int u = 0; u < 6000; ++u) {
		config& unit = level.add_child("side").add_child("unit");
		for(int k = 0; k < 40; ++k) {
			unit["attribute_" + std::to_string(k)] = "value " + std::to_string(u * k);
		}
		unit.add_child("modifications").add_child("trait")["id"] = std::string("strong");
	}
	std::ostringstream honest_text;
	write_kvl(honest_text, honest);
	ASSERT_GT(honest_text.str().size(), 4u << 20);
	// The costliest document per byte the game writes: a long replay of moves,
	// near the whole of what a server relays.
	config replay;
	for(int i = 0; replay.get_children("command").size() < 280000; ++i) {
		config& move = replay.add_child("command").add_child("move");
		move["x"] = std::to_string(i % 9 + 1) + "," + std::to_string(i % 7 + 1);
		move["y"] = std::to_string(i % 5 + 1) + "," + std::to_string(i % 8 + 1);
	}
	std::ostringstream replay_text;
	write_kvl(replay_text, replay);
	ASSERT_GT(replay_text.str().size(), 15u << 20);
	ASSERT_LT(replay_text.str().size(), network::max_server_message_text);

	const auto repeated = [](const std::string& piece, std::size_t bytes) {
		std::string text;
		text.reserve(bytes + piece.size());
		while(text.size() < bytes) {
			text += piece;
		}
		return text;
	};
	const auto attributes = [](std::size_t bytes) {
		std::string text;
		// In key order, as a writer puts them; keys as short as they can be
		// for so many, so the text costs more per byte than any the game writes.
		for(std::size_t i = 0; text.size() < bytes; ++i) {
			std::string key(5, 'a');
			for(std::size_t n = i, k = 5; k-- > 0; n /= 26) {
				key[k] = static_cast<char>('a' + n % 26);
			}
			text += key + "=1\n";
		}
		return text;
	};
	const struct
	{
		const char* what;
		std::string text;
		const char* message_part;
		const config* taken;
	} cases[] = {
		// 90 MB of empty elements in a frame of a few hundred KB.
		{"wide beyond the bound of a message", repeated("[x]\n[/x]\n", 90u << 20), "more than", nullptr},
		{"wide within it", repeated("[x]\n[/x]\n", (16u << 20) - 64), "Too many elements and attributes", nullptr},
		{"attributes only", attributes((16u << 20) - 64), "Too many elements and attributes", nullptr},
		{"deep", repeated("[x]\n", 4 * 200) + repeated("[/x]\n", 5 * 200), "Too many recursion levels", nullptr},
		{"honest", honest_text.str(), nullptr, &honest},
		{"a replay of moves", replay_text.str(), nullptr, &replay},
	};
	// At most 13 times the text at the peak: the text, the elements built from it and
	// the document handed over. The replay of moves, the costliest document per
	// byte the game writes, measured 12.2 times its text, the game start 5.6
	// times; the refused ones stop at 9.6 (empty elements) and 11.8 (attributes)
	// where a reader without its bound on their cost builds 14.4 and 13.0. The
	// slack is the frame, the inflater's buffers and the pages a thread takes.
	const long few_times = 13;
	const long slack_kb = 4 * 1024;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
	// Shadow bytes beside the heap and red zones around each block: the
	// resident size tells nothing of the receipt there.
	const bool measures_memory = false;
#else
	const bool measures_memory = true;
#endif
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Written beside: a frame larger than the socket's buffers is read while it is written.
		const std::string frame = frame_of(gzip_of(c.text));
		// What the receipt adds to the process at its peak, against the text
		// that is inflated (at most the bound of a message).
		const long trimmed_before_kb = korvane::test::resident_kib_trimmed();
		const std::size_t heap_before = korvane::test::heap_in_use();
		const bool measured = korvane::test::restart_peak_resident();
		const long before_kb = korvane::test::resident_kib();
		std::thread writer([&] { link.peer_write(frame); });
		worker_pool::request_receive(s);
		const bool arrived = wait_until([&] { return worker_pool::get_pool_state().inbox == 1; }, 60000);
		writer.join();
		ASSERT_TRUE(arrived);
		if(c.taken != nullptr) {
			config doc;
			ASSERT_EQ(take_doc(doc, s), s);
			EXPECT_EQ(doc, *c.taken);
		} else {
			expect_refused(s, c.message_part);
		}
		const long text_kb = static_cast<long>(std::min(c.text.size(), network::max_server_message_text) / 1024);
		const long grown_kb = korvane::test::peak_resident_kib() - before_kb;
		if(measured && measures_memory) {
			EXPECT_LE(grown_kb, few_times * text_kb + slack_kb) << grown_kb << " KiB for " << text_kb << " KiB of text";
		}
		// What the document took, refused or freed, goes back to the system,
		// but for the few MB that each size of block it used may keep.
		const long kept_kb = c.taken == nullptr ? 6 * 1024 : 24 * 1024;
		const long long heap_kept =
			static_cast<long long>(korvane::test::heap_in_use()) - static_cast<long long>(heap_before);
		EXPECT_LT(heap_kept / 1024, kept_kb) << "KiB";
		if(trimmed_before_kb >= 0) {
			EXPECT_LT(korvane::test::resident_kib_trimmed() - trimmed_before_kb, kept_kb) << "KiB";
		}
	}
}

TEST_F(pool_test, one_worker_serves_everyone_while_peers_trickle)
{
	worker_pool::limits_scope limits(fast_limits(1000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 1);
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().idle_workers == 1; }));

	// Slow peers: one silent, the others a byte at a time.
	loopback silent;
	worker_pool::request_receive(silent.pool_side());
	std::vector<std::unique_ptr<loopback>> slow;
	for(int i = 0; i < 3; ++i) {
		slow.push_back(std::make_unique<loopback>());
		slow.back()->peer_write(prefix_of(1000));
		worker_pool::request_receive(slow.back()->pool_side());
	}
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().partial_frames == 4; }));

	// The only worker still reads and writes for an honest peer at once.
	loopback honest;
	const std::string frame = frame_of("\x1f" "hello");
	for(int round = 0; round < 5; ++round) {
		for(const auto& l : slow) {
			l->peer_write("x");
		}
		const long long start = now_ms();
		honest.peer_write(frame);
		worker_pool::request_receive(honest.pool_side());
		std::vector<char> bytes;
		ASSERT_EQ(take_raw(bytes, 2000), honest.pool_side()) << "round " << round;
		worker_pool::queue_raw_data(honest.pool_side(), bytes.data(), bytes.size() - 1);
		EXPECT_EQ(honest.peer_read_frame(2000), frame);
		EXPECT_LT(now_ms() - start, 500) << "round " << round;
		sleep_ms(100);
	}
	EXPECT_EQ(worker_pool::get_pool_state().worker_threads, 1u);
	for(const auto& l : slow) {
		// What has come so far shows as progress.
		EXPECT_EQ(worker_pool::socket_statistics(l->pool_side()).second.message_progress, 5u);
		EXPECT_EQ(worker_pool::socket_statistics(l->pool_side()).second.message_length, 1000u);
	}
	// The silent one still fails at its limit.
	EXPECT_EQ(take_failed(), silent.pool_side());
}

TEST_F(pool_test, a_large_frame_arrives_whole_while_others_are_served)
{
	worker_pool::limits_scope limits(fast_limits(5000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 1);
	loopback big, small;
	std::string payload(5 << 20, '\0');
	for(std::size_t i = 0; i < payload.size(); ++i) {
		payload[i] = static_cast<char>(i * 7 + i / 4096);
	}
	payload[0] = '\x1f';
	const std::string frame = frame_of(payload);
	std::thread writer([&] { big.peer_write(frame); });
	worker_pool::request_receive(big.pool_side());
	ASSERT_TRUE(wait_until([&] { return worker_pool::socket_statistics(big.pool_side()).second.message_progress > 0; }));

	// The one worker reads the big frame in turns, and serves others between them.
	small.peer_write(frame_of("\x1f" "s"));
	worker_pool::request_receive(small.pool_side());
	std::vector<char> bytes;
	const TCPsocket first = take_raw(bytes);
	std::vector<char> other;
	const TCPsocket second = take_raw(other);
	writer.join();
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	if(first == big.pool_side()) {
		bytes.swap(other);
	}
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\x1f" "s\0", 3));
	EXPECT_TRUE(std::string(other.begin(), other.end()) == payload + '\0');
	const network::statistics in = worker_pool::socket_statistics(big.pool_side()).second;
	EXPECT_EQ(in.message_length, payload.size() + 1);
	EXPECT_EQ(in.message_progress, payload.size() + 1);
	EXPECT_EQ(worker_pool::get_pool_state().partial_frames, 0u);
}

TEST_F(pool_test, a_frame_that_takes_too_long_fails)
{
	// The pool's time is the test's: every step of 50 ms is taken at once.
	std::atomic<std::uint32_t> ticks{100000};
	lg::clock_scope clock(lg::clock{[&ticks] { return ticks.load(); }});
	// Every 1000 bytes received earn a frame one more second.
	worker_pool::limits l = fast_limits(2000);
	l.frame_ms = 300;
	l.min_receive_rate = 1000;
	worker_pool::limits_scope limits(l);
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 1);
	std::ostringstream log_text;
	lg::output_scope log_out(log_text);

	const struct
	{
		const char* what;
		std::size_t chunk; // bytes every 50 ms
		bool completes;
	} cases[] = {{"a byte at a time", 1, false}, {"at twice the minimum rate", 100, true}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		loopback link;
		const TCPsocket s = link.pool_side();
		const std::string frame = frame_of("\x1f" + std::string(1195, 'r'));
		const std::uint32_t start = ticks;
		worker_pool::request_receive(s);
		link.peer_write(frame.substr(0, 4));
		ASSERT_TRUE(
			wait_until([&] { return worker_pool::socket_statistics(s).second.message_length == frame.size() - 4; }));
		bool failed = false;
		for(std::size_t sent = 4; sent < frame.size() && !failed; sent += c.chunk) {
			ticks += 50;
			const std::string chunk = frame.substr(sent, c.chunk);
			link.peer_write(chunk);
			ASSERT_TRUE(wait_until([&] {
				failed = worker_pool::get_socket_status(s) == worker_pool::status_failed;
				// Taken, and the worker's turn over: it has looked at the deadline too.
				return failed
					   || (worker_pool::socket_statistics(s).second.total_bytes == sent - 4 + chunk.size()
						   && worker_pool::get_socket_status(s) != worker_pool::status_held);
			}));
		}
		if(!c.completes) {
			ASSERT_EQ(take_failed(), s);
			// The 10 bytes by 300 ms earn the frame 310 ms; at 350 ms it is over,
			// whether the watcher or the reader of the next byte finds it.
			EXPECT_EQ(ticks - start, 350u);
			EXPECT_NE(log_text.str().find("frame not complete after 350 ms ("), std::string::npos) << log_text.str();
			continue;
		}
		std::vector<char> bytes;
		ASSERT_EQ(take_raw(bytes), s);
		EXPECT_EQ(bytes.size(), frame.size() - 4);
		// Well past the bare 300 ms.
		EXPECT_GT(ticks - start, 500u);
	}
}

TEST_F(pool_test, a_job_queued_while_its_socket_is_held_is_not_forgotten)
{
	// A worker that finishes a job may retire without looking at the lists
	// again; the job queued meanwhile for its socket must still be taken.
	worker_pool::limits_scope limits(fast_limits(3000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(1, 0);
	loopback link;
	const std::string payload = "\x1f" "ping";
	for(int i = 0; i < 50; ++i) {
		worker_pool::queue_raw_data(link.pool_side(), payload.data(), payload.size());
		worker_pool::request_receive(link.pool_side());
		const std::string frame = link.peer_read_frame();
		ASSERT_EQ(frame, frame_of(payload));
		link.peer_write(frame);
		std::vector<char> bytes;
		ASSERT_EQ(take_raw(bytes, 2000), link.pool_side()) << "round " << i;
	}
}

TEST_F(pool_test, the_pool_grows_under_load_and_shrinks_back)
{
	worker_pool::limits_scope limits(fast_limits(5000));
	worker_pool::raw_data_scope raw(true);
	worker_pool_manager pool(2, 0);
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().idle_workers == 2; }));
	// Large documents keep their workers decoding for a while.
	const std::string big = frame_of(gzip_of("[a]\nk=\"" + std::string(8 << 20, 'g') + "\"\n[/a]\n"));
	std::vector<std::unique_ptr<loopback>> links;
	for(int i = 0; i < 4; ++i) {
		links.push_back(std::make_unique<loopback>());
		links.back()->peer_write(big);
	}
	{
		worker_pool::raw_data_scope decoded(false);
		for(const auto& l : links) {
			worker_pool::request_receive(l->pool_side());
		}
		// Whenever the last idle worker takes a job another one starts.
		ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().worker_threads >= 5; }));
		for(const auto& l : links) {
			config doc;
			ASSERT_EQ(take_doc(doc, l->pool_side()), l->pool_side());
			EXPECT_EQ(doc.child("a")->get_attribute("k").str().size(), std::size_t(8) << 20);
		}
	}
	// Workers that finish while two others are idle retire; the next job reaps them.
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().idle_workers == 2; }));
	const std::string payload = "\x1f" "x";
	worker_pool::queue_raw_data(links[0]->pool_side(), payload.data(), payload.size());
	EXPECT_EQ(links[0]->peer_read_frame(), frame_of(payload));
	ASSERT_TRUE(wait_until([] { return worker_pool::get_pool_state().worker_threads == 2; }));
}

TEST_F(pool_test, without_workers_nothing_moves_and_a_second_manager_is_inert)
{
	loopback link;
	{
		worker_pool::raw_data_scope raw(true);
		worker_pool_manager pool(0, 0);
		const std::string payload = "\x1f" "abc";
		worker_pool::queue_raw_data(link.pool_side(), payload.data(), payload.size());
		config doc;
		worker_pool::queue_data(link.pool_side(), doc, true);
		sleep_ms(50);
		EXPECT_EQ(worker_pool::get_pool_state().worker_threads, 0u);
		const network::pending_statistics pending = worker_pool::pending_totals();
		EXPECT_EQ(pending.buffer_count, 2u);
		// A document is encoded as it is queued, so its frame counts at once.
		std::ostringstream encoded;
		worker_pool::encode_payload(link.pool_side(), doc, encoded, true);
		EXPECT_EQ(pending.byte_count, 9 + encoded.str().size() + 5);
		EXPECT_TRUE(worker_pool::release_socket(link.pool_side()));
		EXPECT_EQ(worker_pool::pending_totals().buffer_count, 0u);
	}
	{
		worker_pool::raw_data_scope raw(true);
		worker_pool_manager pool(1, 0);
		{
			worker_pool_manager inner(3, 3);
			EXPECT_EQ(worker_pool::get_pool_state().worker_threads, 1u);
		}
		const std::string payload = "\x1f" "d";
		worker_pool::queue_raw_data(link.pool_side(), payload.data(), payload.size());
		EXPECT_EQ(link.peer_read_frame(), frame_of(payload));
	}
}

TEST_F(pool_test, stopping_leaves_a_frame_in_progress_behind)
{
	worker_pool::limits_scope limits(fast_limits(5000));
	worker_pool::raw_data_scope raw(true);
	loopback link;
	long long start = 0;
	{
		worker_pool_manager pool(1, 0);
		link.peer_write(prefix_of(10) + "\x1f");
		worker_pool::request_receive(link.pool_side());
		ASSERT_TRUE(wait_until([&] { return worker_pool::is_receiving(link.pool_side()); }));
		start = now_ms();
	}
	// No worker waits for the rest.
	EXPECT_LT(now_ms() - start, 2000);
	EXPECT_EQ(worker_pool::get_pool_state().worker_threads, 0u);
	EXPECT_EQ(worker_pool::get_pool_state().partial_frames, 0u);
	// The manager forgot every socket status as it stopped.
	EXPECT_EQ(worker_pool::get_socket_status(link.pool_side()), std::nullopt);
	EXPECT_EQ(worker_pool::take_failed_socket(), nullptr);
}

} // namespace
