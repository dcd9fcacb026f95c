#pragma once

// An in-process transport for the server's unit tests: peers "connect" with
// an address, messages are queued as KVL text (sent gzip-compressed as the
// game does), and everything the server sends is recorded per connection.

#include "server/transport.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class fake_transport : public server_net::transport
{
public:
	/** A new peer from @a ip, handed out by the next accept_connection. */
	server_net::connection connect(const std::string& ip = "127.0.0.1");
	/** Queues a message of KVL text from @a conn. */
	void deliver(server_net::connection conn, const std::string& kvl_text);
	/** Queues payload bytes as they are. */
	void deliver_raw(server_net::connection conn, const std::vector<char>& bytes);
	/** The peer went away: the next receive raises an error naming it. */
	void drop(server_net::connection conn);

	/** The texts sent to @a conn since the last call, oldest first, decompressed, without blank lines. */
	std::vector<std::string> take_sent(server_net::connection conn);
	bool is_open(server_net::connection conn) const { return open_.count(conn) != 0; }
	const std::vector<server_net::connection>& closed() const { return closed_; }

	/** Upstream servers that a connection is made to, by "host:port"; to any other one it fails. */
	std::set<std::string> upstreams;
	/** Upstream servers that do not answer (yet): a connection to them stays under way. */
	std::set<std::string> silent_upstreams;

	server_net::connection accept_connection() override;
	server_net::connection receive_raw_data(std::vector<char>& buf) override;
	void raise_pending_error() override {}
	void send_raw_data(const char* buf, int len, server_net::connection conn) override;
	void send_payload(const server_net::shared_payload& payload, server_net::connection conn) override;
	void disconnect(server_net::connection conn) override;
	void queue_disconnect(server_net::connection conn) override;
	std::string ip_address(server_net::connection conn) override;
	std::unique_ptr<server_net::pending_connect> start_connect(const std::string& host, int port) override;
	server_net::pending_stats get_pending_stats() override { return {}; }
	server_net::connection_stats get_connection_stats(server_net::connection conn) override;

	/** A connection this side opened to @a host. */
	server_net::connection open_upstream(const std::string& host);

	/** Called by every send before it records anything (tests make it throw). */
	std::function<void()> on_send;

	void set_output_budget(std::uint64_t bytes) override { output_budget = bytes; }
	/** The last output budget the server set. */
	std::uint64_t output_budget = 0;

	/** What get_connection_stats reports for every connection. */
	server_net::connection_stats stats;

private:
	struct incoming
	{
		server_net::connection conn;
		std::vector<char> bytes;
		bool lost;
		std::string message;
	};

	server_net::connection next_ = 1;
	std::deque<server_net::connection> to_accept_;
	std::deque<incoming> inbox_;
	std::map<server_net::connection, std::string> ips_;
	std::set<server_net::connection> open_;
	std::vector<server_net::connection> closed_;
	std::map<server_net::connection, std::vector<std::string>> sent_;
};

/** The gzip image of a KVL text, as a client sends it. */
std::vector<char> gzip_kvl(const std::string& kvl_text);
