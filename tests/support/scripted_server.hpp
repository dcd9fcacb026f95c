#pragma once

// A stand-in for a server that speaks the project's transport: a loopback
// listener on a free port that takes one connection at a time, completes the
// handshake, optionally speaks first, records every document it receives and
// answers each from a script. Everything it does is bounded in time, so a test that forgets to
// answer fails instead of hanging.

#include "base/config.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test {

class scripted_server
{
public:
	/** What the server does with one request. */
	struct reply
	{
		/** Sent back as binary KVL; none keeps silent. */
		std::optional<config> doc;
		/** Closes the connection after replying. */
		bool close = false;
		/** Sent as it stands as one frame's payload (a gzip image, say), after the document. */
		std::optional<std::string> raw = std::nullopt;
	};
	/** Called on the server's thread with each request, in order. */
	using script = std::function<reply(const config& request)>;

	/** What the server sends a connection (numbered from 1) before reading from it; none keeps silent. */
	using greeting = std::function<std::optional<config>(std::size_t connection)>;

	explicit scripted_server(script answer, greeting greet = nullptr);
	~scripted_server();
	scripted_server(const scripted_server&) = delete;
	scripted_server& operator=(const scripted_server&) = delete;

	int port() const { return port_; }
	/** Connections whose handshake completed. */
	std::size_t connections() const;
	/** Every document received so far, in order. */
	std::vector<config> requests() const;

private:
	void serve();
	void handle(int fd, std::size_t number);

	script script_;
	greeting greet_;
	int listener_ = -1;
	int port_ = 0;
	std::atomic<bool> stop_{false};
	mutable std::mutex mutex_;
	std::size_t connections_ = 0;
	std::vector<config> requests_;
	std::thread thread_;
};

} // namespace korvane::test
