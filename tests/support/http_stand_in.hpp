#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test {

/**
 * A stand-in for the statistics server: a loopback listener on a free port
 * that takes one connection at a time, records what each sends byte for byte
 * and answers from a script.
 */
class http_stand_in
{
public:
	enum class answer
	{
		ok_200,                ///< "HTTP/1.1 200 OK"
		no_content_204_http10, ///< "HTTP/1.0 204 No Content"
		found_302,             ///< "HTTP/1.1 302 Found"
		five_bytes_then_close, ///< "HTTP/" and the connection closes
		silence,               ///< reads the request and never answers
		close_at_once,         ///< closes as soon as it accepts
	};

	/** Answers the n-th connection with script[n], later ones with @a otherwise. */
	explicit http_stand_in(std::vector<answer> script = {}, answer otherwise = answer::ok_200);
	~http_stand_in();
	http_stand_in(const http_stand_in&) = delete;
	http_stand_in& operator=(const http_stand_in&) = delete;

	/** Called on the stand-in's thread with each request's number (from 0), before it is answered. */
	void on_request(std::function<void(std::size_t)> f);

	int port() const { return port_; }
	/** Connections accepted so far. */
	std::size_t connections() const;
	/** The bytes each connection sent, in order (a request, or what came before the answer). */
	std::vector<std::string> requests() const;

private:
	void serve();
	void handle(int fd, answer a);

	std::vector<answer> script_;
	answer otherwise_;
	int listener_ = -1;
	int port_ = 0;
	std::atomic<bool> stop_{false};
	mutable std::mutex mutex_;
	std::size_t connections_ = 0;
	std::vector<std::string> requests_;
	std::function<void(std::size_t)> on_request_;
	std::thread thread_;
};

} // namespace korvane::test
