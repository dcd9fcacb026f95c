/*
 * Puts the free functions of the network layer behind the server_net::transport interface. Several
 * calls pass straight through; the others catch network::error and rethrow it as
 * server_net::error, the type that the server's own code handles. Outgoing connects are handed out
 * as objects which their owner polls until the connection is made or the attempt fails.
 */
#include "server/network_transport.hpp"

#include "base/log.hpp"

#define LOG_SERVER INF_LOG(lg::log_domain_server)

namespace {

// The connection travels along with the message, so whoever catches the error can tell which peer
// it concerns.
server_net::error translate(const network::error& e)
{
	return server_net::error(e.message, e.connection);
}

// Holds the network layer's attempt for as long as the caller keeps this object. The base has the
// same name and must stay qualified, or the class would name itself.
class pending_connect : public server_net::pending_connect
{
public:
	pending_connect(const std::string& host, int port) : attempt_(host, port) {}

	server_net::connection poll() override
	{
		try {
			return attempt_.poll();
		} catch(const network::error& e) {
			throw translate(e);
		}
	}

private:
	network::connect_attempt attempt_;
};

} // namespace

// Members are built in the order of their declaration, so the layer runs before the port is
// opened, and the listener goes first at destruction. A failure here leaves as network::error,
// untranslated, and main has a handler for that type.
network_transport::network_transport(int port, std::size_t min_threads, std::size_t max_threads)
	: manager_(min_threads, max_threads), listener_(port, network::server_manager::server_required)
{
	const std::pair<std::string, int> where = network::listening_address();
	LOG_SERVER << "Listening on " << where.first << ":" << where.second << "\n";
}

network_transport::~network_transport() = default;

server_net::connection network_transport::accept_connection()
{
	try {
		return network::accept_connection();
	} catch(const network::error& e) {
		throw translate(e);
	}
}

server_net::connection network_transport::receive_raw_data(std::vector<char>& buf)
{
	try {
		const server_net::connection conn = network::receive_raw_data(buf);
		// The frame's terminating byte is no part of the payload.
		if(conn != 0 && !buf.empty()) {
			// A frame of 6 bytes is handed on as 5. The test for an empty buffer is needed because
			// pop_back on an empty vector is undefined.
			buf.pop_back();
		}
		return conn;
	} catch(const network::error& e) {
		throw translate(e);
	}
}

bool network_transport::reads_under_way()
{
	return network::reads_under_way();
}

void network_transport::raise_pending_error()
{
	try {
		network::raise_pending_error();
	} catch(const network::error& e) {
		throw translate(e);
	}
}

void network_transport::send_raw_data(const char* buf, int len, server_net::connection conn)
{
	network::send_raw_data(buf, len, conn);
}

void network_transport::send_payload(const server_net::shared_payload& payload, server_net::connection conn)
{
	network::send_payload(payload, conn);
}

void network_transport::set_output_budget(std::uint64_t bytes)
{
	network::set_output_budget(bytes);
}

void network_transport::disconnect(server_net::connection conn)
{
	network::disconnect(conn);
}

void network_transport::queue_disconnect(server_net::connection conn)
{
	network::queue_disconnect(conn);
}

std::string network_transport::ip_address(server_net::connection conn)
{
	// server::address_of relies on the translated type: it catches server_net::error and turns it
	// into an empty address.
	try {
		return network::ip_address(conn);
	} catch(const network::error& e) {
		throw translate(e);
	}
}

std::unique_ptr<server_net::pending_connect> network_transport::start_connect(const std::string& host, int port)
{
	// Made on a thread of its own: a host that drops packets must not hold
	// every player of this server while the system's connect waits.
	return std::make_unique<pending_connect>(host, port);
}

std::size_t network_transport::connects_in_flight()
{
	return network::connects_in_flight();
}

server_net::pending_stats network_transport::get_pending_stats()
{
	// Copied field by field, so that callers depend on the interface's struct and not on the
	// network layer's.
	const network::pending_statistics s = network::get_pending_stats();
	server_net::pending_stats out;
	out.buffers = s.buffer_count;
	out.bytes = s.byte_count;
	return out;
}

server_net::connection_stats network_transport::get_connection_stats(server_net::connection conn)
{
	try {
		const network::connection_stats s = network::get_connection_stats(conn);
		server_net::connection_stats out;
		out.sent_bytes = s.sent_bytes;
		out.received_bytes = s.received_bytes;
		out.connected_ms = s.connected_ms;
		return out;
	} catch(const network::error& e) {
		throw translate(e);
	}
}
