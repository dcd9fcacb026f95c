#include "server/network_transport.hpp"

#include "base/log.hpp"
#include "network/thread.hpp"

#define LOG_SERVER INF_LOG(lg::log_domain_server)

namespace {

server_net::error translate(const network::error& e)
{
	return server_net::error(e.message, e.connection);
}

/** Waits for a connection as long as network::connect allows, and no longer. */
class connect_time_limit : public threading::waiter
{
public:
	ACTION poll() override { return keep_waiting; }
};

} // namespace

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
	try {
		return network::ip_address(conn);
	} catch(const network::error& e) {
		throw translate(e);
	}
}

server_net::connection network_transport::connect_blocking(const std::string& host, int port)
{
	try {
		// A host that drops packets would hold the system's connect, and every
		// player of this server with it, for minutes.
		connect_time_limit limit;
		return network::connect(host, port, limit);
	} catch(const network::error& e) {
		throw translate(e);
	}
}

server_net::pending_stats network_transport::get_pending_stats()
{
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
