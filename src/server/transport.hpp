#pragma once

// What the server needs of the network: accept, receive whole messages as
// raw bytes, queue raw bytes for a connection, ask for a peer's address and
// close. The program runs on the real network layer (network_transport.hpp);
// the tests run the same server logic on an in-process fake.

#include "base/message_error.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace server_net {

/** A connection number; 0 means none, or every connection where a send says so. */
using connection = int;

/** A failure of the transport: a message (may be empty) and the connection it concerns (0 for none). */
struct error : message_error
{
	explicit error(const std::string& msg = "", connection conn = 0) : message_error(msg), connection_num(conn) {}

	connection connection_num;
};

/** An immutable gzip image that several sends may share. */
using shared_payload = std::shared_ptr<const std::string>;

/** Outgoing data still queued in the transport. */
struct pending_stats
{
	std::uint64_t buffers = 0;
	/** Bytes waiting, counted once for each connection a shared payload waits for. */
	std::uint64_t bytes = 0;
};

/** What one connection has moved so far. */
struct connection_stats
{
	std::uint64_t sent_bytes = 0;
	std::uint64_t received_bytes = 0;
	int connected_ms = 0;
};

/** A connection to another server being made; destroying it gives the attempt up. */
class pending_connect
{
public:
	virtual ~pending_connect() = default;

	/**
	 * Never waits: the new connection once made, 0 while the attempt goes on;
	 * raises error when it failed or was not made within
	 * network::connect_timeout_ms of the start.
	 */
	virtual connection poll() = 0;
};

/** The connect of a transport that reaches no other host: it fails when looked at. */
class unreachable_connect : public pending_connect
{
public:
	connection poll() override { throw error("this transport connects to no other host"); }
};

/** The server's view of the network. Every call comes from the server's main thread. */
class transport
{
public:
	virtual ~transport() = default;

	/** One newly connected peer, or 0 when none is waiting. */
	virtual connection accept_connection() = 0;

	/**
	 * The payload of the next complete message of any connection, into @a buf;
	 * returns its connection, or 0 when none is waiting. A lost or failed
	 * connection is raised as error naming it.
	 */
	virtual connection receive_raw_data(std::vector<char>& buf) = 0;

	/** Whether messages asked for by receive_raw_data are still being read (slow peers aside). */
	virtual bool reads_under_way() { return false; }

	/**
	 * Whether other threads read messages that receive_raw_data asked for, so
	 * that a short wait lets them arrive in the same pass. A transport that has
	 * every message at hand when asked needs no wait.
	 */
	virtual bool reads_in_background() { return false; }

	/** Raises error for a connection whose socket failed since the last call. */
	virtual void raise_pending_error() = 0;

	/** Queues a copy of @a len gzip bytes for @a conn (0: every connection); never raises. */
	virtual void send_raw_data(const char* buf, int len, connection conn) = 0;

	/** Queues a gzip image for @a conn without copying it: every receiver's queue holds the same block. */
	virtual void send_payload(const shared_payload& payload, connection conn) = 0;

	/** Bytes of output that may wait for all connections together, each shared payload counted once (0: no limit). */
	virtual void set_output_budget(std::uint64_t bytes) { static_cast<void>(bytes); }

	/** Closes @a conn (0: every connection). */
	virtual void disconnect(connection conn) = 0;

	/** The next receive raises error naming @a conn, which is then handled like a lost connection. */
	virtual void queue_disconnect(connection conn) = 0;

	/** The peer's IPv4 address as dotted text, empty when unknown; raises error for an unknown connection. */
	virtual std::string ip_address(connection conn) = 0;

	/** Starts opening a connection to another server, which the caller then polls. */
	virtual std::unique_ptr<pending_connect> start_connect(const std::string& host, int port) = 0;
	/** Connects to other servers under way, given-up ones that still hold a thread included. */
	virtual std::size_t connects_in_flight() { return 0; }

	virtual pending_stats get_pending_stats() = 0;
	virtual connection_stats get_connection_stats(connection conn) = 0;
};

} // namespace server_net
