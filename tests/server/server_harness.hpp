#pragma once

// A server on the in-process transport with logged-in users, for the tests of
// queries, administration and hosted games.

#include "fake_transport.hpp"
#include "server_base.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvane::test {

using strings = std::vector<std::string>;

/** The fake transport with byte counts the administrators' commands can show. */
class stats_transport : public fake_transport
{
public:
	server_net::pending_stats get_pending_stats() override { return pending; }
	server_net::connection_stats get_connection_stats(server_net::connection conn) override
	{
		const auto it = per_connection.find(conn);
		return it == per_connection.end() ? server_net::connection_stats() : it->second;
	}

	/** Also keeps the very bytes sent to each connection. */
	void send_raw_data(const char* buf, int len, server_net::connection conn) override
	{
		if(conn != 0 && len > 0) {
			raw[conn].emplace_back(buf, buf + len);
		}
		fake_transport::send_raw_data(buf, len, conn);
	}

	server_net::pending_stats pending;
	std::map<server_net::connection, server_net::connection_stats> per_connection;
	std::map<server_net::connection, std::vector<std::vector<char>>> raw;
};

class server_harness : public basic_server_test<stats_transport>
{
protected:
	/** Rewrites the configuration and lets the server re-read it, as on a hang-up. */
	void reload(const std::string& config_text)
	{
		dir.write("server.cfg", config_text);
		config_reload = 1;
		passes();
	}

	/** Sends @a text from @a conn and returns what the connection got back. */
	strings send(server_net::connection conn, const std::string& text)
	{
		net.take_sent(conn);
		net.deliver(conn, text);
		passes();
		return net.take_sent(conn);
	}

	server_net::connection login(const std::string& name, const std::string& ip = "127.0.0.1")
	{
		const server_net::connection conn = net.connect(ip);
		passes();
		net.take_sent(conn);
		send(conn, "[version]\nversion=\"1.4.1\"\n[/version]\n");
		send(conn, "[login]\nusername=\"" + name + "\"\n[/login]\n");
		EXPECT_TRUE(srv->players().count(conn) != 0) << name;
		users.push_back(conn);
		drain();
		return conn;
	}

	/** Forgets what every user got so far. */
	void drain()
	{
		for(const server_net::connection conn : users) {
			net.take_sent(conn);
		}
	}

	/** The reply texts of a query. */
	strings query(server_net::connection conn, const std::string& type)
	{
		return send(conn, "[query]\ntype=\"" + type + "\"\n[/query]\n");
	}

	/** The single server message a query gets back. */
	std::string reply(server_net::connection conn, const std::string& type)
	{
		const strings got = query(conn, type);
		if(got.size() != 1) {
			ADD_FAILURE() << "query '" << type << "' got " << got.size() << " documents";
			return std::string();
		}
		return got.front();
	}

	/** Every user logged in by login(), in order. */
	std::vector<server_net::connection> users;
};

} // namespace korvane::test
