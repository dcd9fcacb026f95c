#pragma once

// Relaying of a client's connection to an upstream server: once paired, every
// message of either end goes to the other one unchanged.

#include "server/transport.hpp"

#include <map>
#include <string>

namespace simple_kvl {
class document;
}

class proxy
{
public:
	explicit proxy(server_net::transport& net) : net_(net) {}

	/**
	 * Opens a connection to host:port for @a client and pairs the two. When the
	 * transport gives no connection the client is dropped; a transport error
	 * passes on to the caller.
	 */
	void create_proxy(server_net::connection client, const std::string& host, int port);

	/** Whether @a conn is either end of a pair. */
	bool is_proxy(server_net::connection conn) const;

	/** Sends the document's gzip image, unchanged, to the other end of @a conn's pair. */
	void received_data(server_net::connection conn, simple_kvl::document& data);

	/** Forgets @a conn's pair and closes the other end; @a conn itself is closed by the caller. */
	void disconnect(server_net::connection conn);

	/** The other end of @a conn's pair, or 0. */
	server_net::connection peer(server_net::connection conn) const;

private:
	server_net::transport& net_;
	std::map<server_net::connection, server_net::connection> client_to_upstream_;
	std::map<server_net::connection, server_net::connection> upstream_to_client_;
};
