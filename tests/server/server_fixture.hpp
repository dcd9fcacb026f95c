#pragma once

// A server on the in-process transport, with helpers to connect and log in.

#include "server/server.hpp"

#include "base/log.hpp"
#include "fake_transport.hpp"
#include "server/input_stream.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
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

inline std::string server_message(const std::string& text)
{
	return "[message]\nmessage=\"" + text + "\"\nsender=\"server\"\n[/message]\n";
}

/** Restores a log domain's severity. */
struct severity_scope
{
	severity_scope(const char* domain, int severity) : name(domain), saved(lg::get_log_domain_severity(domain))
	{
		lg::set_log_domain_severity(domain, severity);
	}
	~severity_scope() { lg::set_log_domain_severity(name, saved); }
	const char* name;
	int saved;
};

class server_test : public ::testing::Test
{
protected:
	void start(const std::string& config_text = "")
	{
		const std::string path = config_text.empty() ? "" : dir.write("server.cfg", config_text);
		srv = std::make_unique<server>(net, input, path, [this] { return now; });
	}

	void passes(int n = 1)
	{
		for(int i = 0; i < n; ++i) {
			ASSERT_TRUE(srv->pass());
		}
	}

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

	fake_transport net;
	input_stream input{"/var/run/korvaned/socket"};
	korvane::test::temp_dir dir;
	std::time_t now = 1000000;
	std::unique_ptr<server> srv;
};

} // namespace server_testing
