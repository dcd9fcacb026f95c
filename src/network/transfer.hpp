#pragma once

// A worker's transfers: reading what has arrived of a frame and writing what
// a socket takes, without waiting, with the deadlines of frames that stopped
// short; the waiting reads of the calling thread (declared in
// network_worker.hpp); and the byte counters of each socket.

#include "base/log.hpp"
#include "network/network_worker.hpp"
#include "network/send_queue.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace worker_pool {

using clock_type = std::chrono::steady_clock;

// What has arrived of one frame. Touched by the worker that holds its socket,
// or under pool_mutex while it is parked.
struct partial_frame
{
	unsigned char prefix[4] = {0, 0, 0, 0};
	std::size_t prefix_have = 0;
	// L, once the prefix is complete.
	std::uint32_t length = 0;
	// Grows as bytes arrive; the first `have` bytes are valid.
	std::vector<char> body;
	std::size_t have = 0;
	// Prefix bytes included.
	std::size_t received = 0;
	// The read request, then every byte: the base of the inactivity limit.
	clock_type::time_point last_activity;
	// The base of the frame's own deadline, once a byte came.
	clock_type::time_point first_byte;
	int fd = -1;
	// Refused from its length prefix: longer than a message may be.
	bool too_long = false;
};

using frame_ptr = std::unique_ptr<partial_frame>;

// A frame being written: the rest waits, parked, while the socket takes no more.
struct outgoing_frame
{
	buffer_ptr buf;
	std::size_t written = 0;
	// When the frame was taken, then every byte written: the base of the inactivity limit.
	clock_type::time_point last_progress;
	int fd = -1;
	// Parked: told apart from a later socket at the same address.
	std::uint64_t generation = 0;
	// Parked and writable (or due for another turn): listed in send_resumes.
	bool queued = false;
};

// Output of a socket that has had to wait, from the first write that stopped
// short until all of it is written: the base of the output deadline.
struct output_backlog
{
	clock_type::time_point since;
	std::uint64_t sent = 0;
};

enum class read_outcome
{
	complete,
	// Nothing more has arrived.
	waiting,
	// The worker has had its share; more may have arrived.
	more,
	failed
};

enum class write_outcome
{
	complete,
	waiting,
	more,
	failed
};

/** The limits in force, read by every transfer; limits_scope and set_max_total_output change them. */
struct live_limits
{
	std::atomic<unsigned> read_ms{10000};
	std::atomic<unsigned> write_ms{15000};
	std::atomic<unsigned> frame_ms{30000};
	std::atomic<unsigned> min_receive_rate{4096};
	std::atomic<unsigned> output_ms{30000};
	std::atomic<unsigned> min_send_rate{4096};
	std::atomic<std::size_t> max_inflated{100000000};
	/** The most one received document may cost (kvl_read_limits::max_cost) whatever its length; 0 for no more bound. */
	std::atomic<std::size_t> max_cost{0};
	std::atomic<std::size_t> max_output{std::size_t(96) << 20};
	std::atomic<std::uint64_t> max_total_output{0};
};
live_limits& live();

// The byte counters of each socket (thread-safe).
void add_received_bytes(TCPsocket sock, std::size_t n);
void add_sent_bytes(TCPsocket sock, std::size_t n);
/** A frame of @a length bytes starts in the sending (or receiving) direction of @a sock. */
void start_message(TCPsocket sock, bool sending, std::uint32_t length);
/** The counters go with the socket's other tables: a later socket at the same address starts from zero. */
void forget_statistics(TCPsocket sock);
void forget_all_statistics();

/**
 * Reads what has arrived of @a f's frame without waiting, at most about
 * @a budget bytes. May raise std::bad_alloc.
 */
read_outcome read_available(TCPsocket sock, partial_frame& f, std::size_t budget);
/**
 * When @a f must have made progress: the inactivity limit, and once bytes
 * came the frame's own deadline, whichever is earlier.
 */
clock_type::time_point frame_due(const partial_frame& f);
/** Logs why a frame that stopped short is given up. */
void log_expired(const partial_frame& f, clock_type::time_point now);

/** Writes what the socket takes of @a o's frame now, at most about @a budget bytes; @a sent counts them. */
write_outcome write_available(TCPsocket sock, outgoing_frame& o, std::size_t budget, std::size_t& sent);
/**
 * When a parked send must have made progress: the inactivity limit, and the
 * deadline of the socket's pending output, whichever is earlier.
 */
clock_type::time_point send_due(const outgoing_frame& o, const output_backlog& b);
/** Logs why a socket's pending output is given up. */
void log_send_expired(const outgoing_frame& o, const output_backlog& b, clock_type::time_point now);

/** The pool's clock: the process's one clock hook (lg::clock_scope), steady unless a test replaces it. */
inline clock_type::time_point pool_now()
{
	return lg::steady_now();
}

/** Milliseconds from @a now until @a t, rounded up; 0 when it has passed. */
int ms_until(clock_type::time_point t, clock_type::time_point now);

} // namespace worker_pool
