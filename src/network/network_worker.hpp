#pragma once

// The worker pool: threads that write whole frames to sockets and read whole
// frames from them, so the main thread never blocks on the network.
//
// Frame on the wire: a 4-byte big-endian length L (payload size + 1), the
// payload, then one 0 byte. A payload is either one gzip member of KVL text
// (first byte 31) or binary KVL coded with the socket's word table.
//
// Threads: every operation below except the frame routines is called from the
// main thread. Workers hold no lock while they read, write or decode.
//
// Reads never wait on a peer: a worker takes what has arrived, and a frame
// that is not complete yet stays with the pool, parked, until its socket is
// readable again, so a peer that trickles its bytes holds no worker. Writes
// likewise: a worker writes what the socket takes, and the rest of the frame
// waits, parked, until the socket is writable again, so a peer that stops
// reading holds no worker either. A socket's frames go out in queue order.

#include "base/config.hpp"
#include "network/statistics.hpp"

#include <SDL_net.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace worker_pool {

enum socket_status { status_idle = 0, status_held = 1, status_failed = 2, status_closing = 3 };

/** An outgoing payload: immutable, so that every receiver's buffer may share it. */
using payload_ptr = std::shared_ptr<const std::string>;

/** One unit of work: an outgoing payload, or a received message. */
struct buffer
{
	explicit buffer(TCPsocket s) : socket(s) {}

	/** Bytes of the outgoing frame on the wire: length prefix, payload and terminator. */
	std::size_t frame_size() const { return payload ? payload->size() + 5 : 0; }

	TCPsocket socket;
	config message;
	std::string decode_error;
	/** The bytes of a received frame. */
	std::vector<char> frame;
	/** The payload of an outgoing frame, shared with the other receivers. */
	payload_ptr payload;
};

// Never change: peers on both sides of the wire rely on them.
constexpr std::uint32_t max_frame_length = 100000000;
constexpr unsigned char gzip_first_byte = 31;

/** Time limits and size ceilings; the defaults are the protocol's. */
struct limits
{
	/** Inactivity limit of a read, in ms. */
	unsigned read_ms = 10000;
	/**
	 * Time a frame may take from its first byte, in ms, before the connection
	 * is dropped; every min_receive_rate bytes received earn it a second more,
	 * so large frames on slow links still arrive.
	 */
	unsigned frame_ms = 30000;
	/** Bytes per second that earn a frame more time (0: none). */
	unsigned min_receive_rate = 4096;
	/** How long a partly written frame may wait for the socket to become writable, in ms. */
	unsigned write_ms = 15000;
	/**
	 * Time a socket's output may stay pending, from the first write that had
	 * to wait until all of it is written, in ms, before the connection is
	 * dropped; every min_send_rate bytes written meanwhile earn it a second more.
	 */
	unsigned output_ms = 30000;
	/** Bytes per second that earn pending output more time (0: none). */
	unsigned min_send_rate = 4096;
	/** Largest KVL text a gzip payload may inflate to. */
	std::size_t max_inflated = 100000000;
	/**
	 * Bytes that may wait to be written to one socket; a socket whose queued
	 * output would pass this fails (0: no limit). Roomy enough for a whole
	 * game's history sent to an observer who joins late.
	 */
	std::size_t max_output = std::size_t(96) << 20;
	/**
	 * Bytes of output that may be held for all sockets together, each shared
	 * payload counted once (0: no limit). Past it, the sockets with the most
	 * output waiting fail until the rest fits.
	 */
	std::uint64_t max_total_output = 0;
};

/** Installs other limits (tests) and restores the previous ones when it ends. */
class limits_scope
{
public:
	explicit limits_scope(const limits& l);
	~limits_scope();
	limits_scope(const limits_scope&) = delete;
	limits_scope& operator=(const limits_scope&) = delete;

private:
	limits previous_;
};

limits current_limits();

/** Sets the limit on the output held for all sockets together (0: none), for good. */
void set_max_total_output(std::uint64_t bytes);

// Frames and payloads.

/** Writes the 4-byte length prefix of the frame of a @a count byte payload to @a out. */
void write_frame_prefix(std::size_t count, unsigned char* out);

/** @a out becomes the frame of the @a count payload bytes at @a data. */
void build_frame(const char* data, std::size_t count, std::vector<char>& out);

/** Encodes @a doc into @a out: gzip KVL text when @a compress, else binary KVL with the socket's table. */
void encode_payload(TCPsocket sock, const config& doc, std::ostringstream& out, bool compress);

/**
 * Decodes the L bytes of one received frame into @a buf's message, or puts
 * the reason into its decode_error. False when the socket must fail: a
 * binary payload that did not decode leaves the socket's incoming word table
 * out of step with the peer's, so every later message would be misread.
 */
bool decode_payload(TCPsocket sock, const std::vector<char>& bytes, buffer& buf);

/**
 * Reads one frame on the calling thread, waiting for it, leaving its L bytes
 * (payload and terminator) in @a out. Under the same limits as the workers.
 */
socket_status receive_framed(TCPsocket sock, std::vector<char>& out);

/** Body of every worker thread; @a shard holds the shard index and the worker's key in the pool's thread table. */
int worker_loop(void* shard);

// Operations of the main thread.

/** Received frames are handed over undecoded from now on (the server). */
void set_raw_data_only();

/** Switches raw mode for its lifetime and restores the previous mode (tests). */
class raw_data_scope
{
public:
	explicit raw_data_scope(bool raw);
	~raw_data_scope();
	raw_data_scope(const raw_data_scope&) = delete;
	raw_data_scope& operator=(const raw_data_scope&) = delete;

private:
	bool previous_;
};

void queue_data(TCPsocket sock, const config& doc, bool compress);
/** Queues a copy of an already encoded gzip payload (its first byte must be 31). */
void queue_raw_data(TCPsocket sock, const char* data, std::size_t count);
/** Queues a gzip payload (its first byte must be 31) without copying it; other sockets may share it. */
void queue_payload(TCPsocket sock, const payload_ptr& payload);
/** Queues a buffer holding a payload. */
void queue_buffer(TCPsocket sock, buffer* buf);

/** Asks for one frame to be read from the socket. */
void request_receive(TCPsocket sock);
/** Whether a worker holds the socket, or part of a frame waits to be written to it. */
bool is_held(TCPsocket sock);
/** Whether part of a frame of the socket has arrived and waits for the rest. */
bool is_receiving(TCPsocket sock);

/**
 * Moves the oldest received document of @a sock (of any socket when null)
 * into @a doc and returns its socket; null when there is none. A message
 * that could not be decoded raises config::error instead, after putting
 * its socket into @a undecodable (when given) so the caller can poll it again.
 */
TCPsocket take_received(config& doc, TCPsocket sock = nullptr, TCPsocket* undecodable = nullptr);
/** Raw mode: the L bytes of the oldest received frame of any socket. */
TCPsocket take_received_raw(std::vector<char>& bytes);

/** Whether a worker reads, or a read that can go on at once is waiting for one (slow peers' parked frames aside). */
bool reads_under_way();

/**
 * Forgets a socket: its requests, queued and received buffers, word tables
 * and counters. True when that is done. False while a worker holds it: the
 * socket is marked closing, and the worker carries out the release when it
 * lets go, after which take_released_socket hands the socket back. The
 * socket must stay open until then.
 */
bool release_socket(TCPsocket sock);

/** A socket whose release waited for a worker and is done now; null when none. */
TCPsocket take_released_socket();

/**
 * A socket whose last transfer failed, forgotten as it is returned; null
 * when none. @a sent_too_long tells whether its peer sent a frame longer
 * than a message may be.
 */
TCPsocket take_failed_socket(bool* sent_too_long = nullptr);

network::pending_statistics pending_totals();
/** Bytes of the payloads waiting for sockets, each shared payload counted once (those being written aside). */
std::uint64_t held_output_bytes();
/** Sending and receiving counters of a socket (zeros for one not seen yet, or forgotten). */
std::pair<network::statistics, network::statistics> socket_statistics(TCPsocket sock);

// Introspection for tests and metrics.

struct pool_state
{
	std::size_t worker_threads = 0;
	int idle_workers = 0;
	int failed_count = 0;
	std::size_t send_queue = 0;
	std::size_t read_requests = 0;
	std::size_t inbox = 0;
	/** Frames partly received, waiting for more bytes. */
	std::size_t partial_frames = 0;
	/** Frames partly written, waiting for the socket to take more. */
	std::size_t partial_writes = 0;
};
pool_state get_pool_state();

/** The socket's entry in the status table, if it has one. */
std::optional<socket_status> get_socket_status(TCPsocket sock);

/** Whether the socket has word tables. */
bool has_word_tables(TCPsocket sock);

} // namespace worker_pool

/** Starts the worker pool unless one runs; stops and joins it when it ends, if it started it. */
class worker_pool_manager
{
public:
	worker_pool_manager(unsigned min_workers, unsigned max_workers);
	~worker_pool_manager();
	worker_pool_manager(const worker_pool_manager&) = delete;
	worker_pool_manager& operator=(const worker_pool_manager&) = delete;

private:
	bool started_pool_;
};
