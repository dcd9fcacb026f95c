#pragma once

// Relaying of a client's connection to an upstream server: once paired, every
// message of either end goes to the other one unchanged.

#include "server/transport.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace simple_kvl {
class document;
}

class proxy
{
public:
	explicit proxy(server_net::transport& net) : net_(net) {}

	/** The most connects under way, and the most for the clients of one address. */
	static constexpr std::size_t most_connects = 32;
	static constexpr std::size_t most_connects_per_address = 4;

	/**
	 * Starts opening a connection to host:port for @a client, at @a address;
	 * poll_connects pairs the two once it is made. The server goes on serving
	 * meanwhile. Each connect holds a thread until the system's connect ends
	 * (minutes, for a host that drops packets, even once given up), so none
	 * is started past most_connects or most_connects_per_address: false then.
	 */
	bool create_proxy(server_net::connection client, const std::string& address, const std::string& host, int port);

	/** A client whose upstream server could not be reached; it is no longer a proxy client. */
	struct failed_connect
	{
		server_net::connection client;
		std::string host;
		int port;
		std::string reason;
	};

	/** Pairs the clients whose connections have been made; never waits. */
	std::vector<failed_connect> poll_connects();

	/** Whether @a conn is either end of a pair, or a client whose connection is being made. */
	bool is_proxy(server_net::connection conn) const;
	/** Whether @a conn is a client whose connection is being made. */
	bool is_connecting(server_net::connection conn) const { return connecting_.count(conn) != 0; }

	/** Sends the document's gzip image, unchanged, to the other end of @a conn's pair; nothing while connecting. */
	void received_data(server_net::connection conn, simple_kvl::document& data);

	/**
	 * Forgets @a conn's pair and closes the other end, or gives up the
	 * connection being made for it; @a conn itself is closed by the caller.
	 */
	void disconnect(server_net::connection conn);

	/** The other end of @a conn's pair, or 0. */
	server_net::connection peer(server_net::connection conn) const;

private:
	struct attempt
	{
		std::unique_ptr<server_net::pending_connect> pending;
		std::string host;
		int port;
		std::string address;
	};

	server_net::transport& net_;
	std::map<server_net::connection, server_net::connection> client_to_upstream_;
	std::map<server_net::connection, server_net::connection> upstream_to_client_;
	std::map<server_net::connection, attempt> connecting_;
};
