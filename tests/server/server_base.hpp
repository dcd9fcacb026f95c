#pragma once

// What every server fixture on the in-process transport shares: the server,
// its configuration file and clock, and running its main loop.

#include "server/input_stream.hpp"
#include "server/server.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

namespace korvane::test {

/** The text of a [message] from the server. */
inline std::string server_message(const std::string& text)
{
	return "[message]\nmessage=\"" + text + "\"\nsender=\"server\"\n[/message]\n";
}

/** A server on @a Transport, started with start() and run with passes(). */
template<typename Transport>
class basic_server_test : public ::testing::Test
{
protected:
	void start(const std::string& config_text = "")
	{
		const std::string path = config_text.empty() ? "" : dir.write("server.cfg", config_text);
		srv = std::make_unique<server>(net, input, path);
	}

	void passes(int n = 1)
	{
		for(int i = 0; i < n; ++i) {
			ASSERT_TRUE(srv->pass());
		}
	}

	Transport net;
	input_stream input{"/var/run/korvaned/socket"};
	temp_dir dir;
	std::time_t now = 1000000;
	/** The server's wall clock reads now. */
	lg::clock_scope wall_clock{lg::clock{{}, {}, [this] { return now; }}};
	std::unique_ptr<server> srv;
};

} // namespace korvane::test
