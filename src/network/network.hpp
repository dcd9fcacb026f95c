#pragma once

// The network API: the one way the game and the server use TCP.
//
// Connections are plain numbers handed out from 1 upwards and never reused
// within a run; 0 means none, and "every open connection" where a send or a
// disconnect says so. Whole messages move through the worker pool
// (network_worker.hpp); this layer keeps the table of connections, the
// 4-byte handshake that tells every accepted peer its number, and the ping
// bookkeeping of a client.
//
// Threads: every function here is called from the main thread only. A
// connection attempt opens its socket on a thread of its own, which touches
// none of the layer's tables: the main thread enters the socket there.

#include "base/log.hpp"
#include "base/message_error.hpp"
#include "network/statistics.hpp"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class config;

namespace threading {
class waiter;
}

namespace network {

using connection = int;

/** The transport's error: a message (may be empty) and the connection concerned (0 for none). */
struct error : message_error
{
	/** Naming a connection marks it broken: nothing is sent to or received from it until disconnected. */
	explicit error(const std::string& msg = "", ::network::connection sock = 0);

	/** Disconnects the connection named, if any. */
	void disconnect();

	::network::connection connection;
};

/** Owns the networking layer and the worker pool for its lifetime; a nested manager does nothing. */
class manager
{
public:
	/** A maximum of 0 means no maximum. Raises error when the socket library cannot start. */
	explicit manager(std::size_t min_threads = 1, std::size_t max_threads = 0);
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;

private:
	bool owns_layer_;
};

/** The most KVL text a multiplayer server sends in one message (its own limit). */
constexpr std::size_t max_server_message_text = std::size_t(16) << 20;
/** The most KVL text an add-on server may send in one message: an archive carries its add-on's files. */
constexpr std::size_t max_addon_message_text = std::size_t(64) << 20;
/** The most add-ons a server's list may offer. */
constexpr std::size_t max_listed_addons = 10000;
/**
 * The most one add-on server message may cost to read (kvl_read_limits::max_cost): a list of max_listed_addons
 * add-ons of some twenty keys each, or an archive of a hundred thousand files. Its files' texts are long, so the
 * cost its length would allow is far more than any reply needs.
 */
constexpr std::size_t max_addon_message_cost = std::size_t(48) << 20;

/**
 * The most KVL text one received message may inflate to, and the most it may
 * cost to read whatever its length (0: what its length allows), for the
 * scope's lifetime; a larger one is dropped. Restores the previous bounds.
 */
class message_size_scope
{
public:
	explicit message_size_scope(std::size_t max_text, std::size_t max_cost = 0);
	~message_size_scope();
	message_size_scope(const message_size_scope&) = delete;
	message_size_scope& operator=(const message_size_scope&) = delete;

private:
	std::size_t previous_;
	std::size_t previous_cost_;
};

/** Owns the listening socket for its lifetime. */
class server_manager
{
public:
	enum CREATE_SERVER { server_required = 0, server_optional = 1, server_none = 2 };

	/** In mode server_required a failure to listen raises error; server_optional ignores it. */
	explicit server_manager(int port, CREATE_SERVER mode = server_required);
	~server_manager();
	server_manager(const server_manager&) = delete;
	server_manager& operator=(const server_manager&) = delete;

private:
	bool owns_socket_;
};

/** Whether a listening socket is open. */
bool is_server();

/** The address ("0.0.0.0" for every one) and port the listening socket is bound to; port 0 when none. */
std::pair<std::string, int> listening_address();

/** The number of open data connections (connected and accepted ones). */
int connection_count();
inline int nconnections()
{
	return connection_count();
}

/** How long connect() waits for a connection to be made. */
constexpr unsigned int connect_timeout_ms = 10000;

/**
 * Opens a connection on a thread of its own while @a w is polled every 20 ms.
 * 0 when the waiter gave up; raises error when the connection failed or was
 * not made within connect_timeout_ms. An exception from the waiter leaves the
 * attempt to end on its own: the caller never waits for it. A host that names
 * no single address (empty, any or none) is an error: only server_manager listens.
 */
connection connect(const std::string& host, int port, threading::waiter& w);

class connect_operation;

/**
 * A connection attempt on a thread of its own that the caller looks at now
 * and then instead of waiting for it; hosts as for connect. Destroying it
 * while it runs gives it up (a socket it opens after that is closed).
 */
class connect_attempt
{
public:
	connect_attempt(const std::string& host, int port);
	~connect_attempt();
	connect_attempt(const connect_attempt&) = delete;
	connect_attempt& operator=(const connect_attempt&) = delete;

	/**
	 * Waits up to @a wait_ms (0: only looks): the new connection once made,
	 * 0 while the attempt goes on; raises error when it failed or was not made
	 * within connect_timeout_ms of the start.
	 */
	connection poll(unsigned int wait_ms = 0);

private:
	void give_up();

	connect_operation* op_;
	std::uint32_t started_;
	connection made_ = 0;
};

/** Opens a connection on the calling thread; hosts as for connect. */
connection connect_blocking(const std::string& host, int port);

/**
 * Connects being made, those given up included: a given-up attempt keeps its
 * thread until the system's connect ends, which may take minutes.
 */
std::size_t connects_in_flight();

/**
 * Accepts at most one new socket and completes at most one handshake.
 * Returns the number of a newly handshaken peer, or 0.
 */
connection accept_connection();

/**
 * Closes a connection (0: every one); always true, never to be retried. The
 * connection is gone at once; a socket that a worker still reads or writes is
 * closed once the worker lets go of it, at a later call of this layer.
 */
bool disconnect(connection connection_num = 0);

/** The next receive call raises an error with an empty message for this connection. */
void queue_disconnect(connection connection_num);

/**
 * Raises error "Client disconnected" for a connection whose socket failed in
 * the worker pool, or one that names a message too large when its peer sent one.
 */
void check_error();

/** The same as check_error(); both arguments are ignored. */
void raise_pending_error(connection connection_num = 0, std::size_t size = 0);

/** The peer's IPv4 address as dotted decimal text; empty when unknown. */
std::string ip_address(connection connection_num);

/** Received messages are handed over as raw bytes from now on (the server). */
void set_raw_data_only();

/** Queues a document for a connection, or for every open one with 0; gzip KVL text when @a gzipped, else binary KVL. */
void send_data(const config& cfg, connection connection_num, bool gzipped);

/** send_data to every open connection but @a connection_num. */
void send_data_all_except(const config& cfg, connection connection_num, bool gzipped);

/** Queues already encoded gzip bytes (the first byte must be 31); the caller's buffer may go at once. */
void send_raw_data(const char* buf, int len, connection connection_num);

/**
 * Queues an encoded gzip payload (the first byte must be 31) without copying
 * it: every connection it goes to shares the one block.
 */
void send_payload(const std::shared_ptr<const std::string>& payload, connection connection_num);

/**
 * Bytes of output that may wait for all connections together, each shared
 * payload counted once (0: no limit); past it the connections with the most
 * waiting are dropped.
 */
void set_output_budget(std::uint64_t bytes);

/**
 * Fills @a cfg with the next complete document of that connection (of any
 * with 0) and returns the connection it came from; 0 when none is complete.
 */
connection receive_data(config& cfg, connection connection_num = 0);

/** receive_data every 1 ms until a document comes or @a timeout_ms pass; always at least one call. */
connection receive_data_timeout(config& cfg, connection connection_num, unsigned int timeout_ms);

/** Raw mode: the received bytes of one frame (payload and its 0 terminator) of any connection. */
connection receive_raw_data(std::vector<char>& buf);

/** Whether messages the receive calls asked the pool to read are still on their way (slow peers aside). */
bool reads_under_way();

/** Raises error when the server has been silent for ping_timeout seconds. */
void check_ping_timeout();

/** Seconds of silence after which a client gives up on its server; 0 turns it off. */
extern int ping_timeout;

/** Counters of the sending / receiving direction of a connection (0: the last one). */
statistics get_send_stats(connection connection_num);
statistics get_receive_stats(connection connection_num);

struct connection_stats
{
	connection_stats(std::uint64_t sent, std::uint64_t received, unsigned int opened_at);

	std::uint64_t sent_bytes;
	std::uint64_t received_bytes;
	int connected_ms;
};

/** Bytes moved both ways and the time since the connection was made (0: the last one). */
connection_stats get_connection_stats(connection connection_num);

/** Outgoing buffers still queued and the bytes of those already framed. */
pending_statistics get_pending_stats();

/**
 * How long an accepted socket may take to send its handshake, and a
 * connection to get its reply, before it is dropped.
 */
constexpr unsigned int default_handshake_timeout_ms = 10000;

/**
 * Replaces the handshake time-out for its lifetime (tests); restores the
 * previous one. The layer's clocks are the process's (lg::clock_scope).
 */
class handshake_timeout_scope
{
public:
	explicit handshake_timeout_scope(unsigned int timeout_ms);
	~handshake_timeout_scope();
	handshake_timeout_scope(const handshake_timeout_scope&) = delete;
	handshake_timeout_scope& operator=(const handshake_timeout_scope&) = delete;

private:
	unsigned int previous_;
};

/** Accepted sockets still waiting to send their handshake (tests and metrics). */
std::size_t pending_handshake_count();

} // namespace network
