#pragma once

// A server on the in-process transport, with helpers to connect and log in.

#include "fake_transport.hpp"
#include "server_base.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace server_testing {

using strings = std::vector<std::string>;

inline const std::string version_request = "[version]\n[/version]\n";
inline const std::string mustlogin = "[mustlogin]\n[/mustlogin]\n";
inline const std::string join_lobby = "[join_lobby]\n[/join_lobby]\n";

inline std::string error_doc(const std::string& message)
{
	return "[error]\nmessage=\"" + message + "\"\n[/error]\n";
}

inline std::string user_element(const std::string& name)
{
	return "[user]\navailable=\"yes\"\ngame_id=\"0\"\nlocation=\"\"\nname=\"" + name + "\"\n[/user]\n";
}

using korvane::test::server_message;
using korvane::test::severity_scope;

class server_test : public korvane::test::basic_server_test<fake_transport>
{
protected:
	/** A new connection that has received its [version] request. */
	server_net::connection connect(const std::string& ip = "127.0.0.1")
	{
		const server_net::connection conn = net.connect(ip);
		passes();
		EXPECT_EQ(net.take_sent(conn), strings{version_request});
		return conn;
	}

	/** Sends @a text from @a conn and returns what the connection got back. */
	strings send(server_net::connection conn, const std::string& text)
	{
		net.deliver(conn, text);
		passes();
		return net.take_sent(conn);
	}

	server_net::connection login(const std::string& name, const std::string& ip = "127.0.0.1")
	{
		const server_net::connection conn = connect(ip);
		EXPECT_EQ(send(conn, "[version]\nversion=\"1.4.1\"\n[/version]\n"), strings{mustlogin});
		const strings got = send(conn, "[login]\nusername=\"" + name + "\"\n[/login]\n");
		EXPECT_FALSE(got.empty());
		EXPECT_EQ(got.front(), join_lobby);
		return conn;
	}
};

} // namespace server_testing
