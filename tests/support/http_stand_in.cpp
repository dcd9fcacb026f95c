/*
 * Runs a scripted HTTP server on one background thread. For each connection serve() picks the
 * answer, then handle() reads the request, calls the hook and replies before the next is accepted.
 * The connection count, recorded requests and hook are shared with the test's thread under mutex_.
 * The loops wait in 10 ms steps so that they soon notice stop_.
 */
#include "support/http_stand_in.hpp"

#include "support/test_support.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::test {

namespace {

// How long the stand-in waits for the rest of a request before it answers anyway.
constexpr int request_wait_ms = 2000;

bool wait_readable(int fd, int ms)
{
	// A hangup or socket error also counts as readable, so the recv() that follows reports it.
	pollfd p{fd, POLLIN, 0};
	return ::poll(&p, 1, ms) > 0;
}

// Whether @a got holds the whole request: a blank line, then as many body
// bytes as "Content-length" says.
bool request_complete(const std::string& got)
{
	const std::size_t end = got.find("\n\n");
	if(end == std::string::npos) {
		return false;
	}
	const std::string key = "Content-length: ";
	// A key found after the blank line belongs to the body and is ignored.
	const std::size_t at = got.find(key);
	if(at == std::string::npos || at > end) {
		return true;
	}
	const std::size_t length = std::strtoul(got.c_str() + at + key.size(), nullptr, 10);
	// With the blank line at offset 60 and a length of 5, the request is complete at 67 bytes.
	return got.size() >= end + 2 + length;
}

} // namespace

http_stand_in::http_stand_in(std::vector<answer> script, answer otherwise)
	: script_(std::move(script)), otherwise_(otherwise)
{
	listener_ = listen_on_loopback(port_);
	thread_ = std::thread([this] { serve(); });
}

http_stand_in::~http_stand_in()
{
	stop_ = true;
	// Joined before the listener closes, as serve() polls that descriptor until it returns.
	thread_.join();
	::close(listener_);
}

std::size_t http_stand_in::connections() const
{
	std::lock_guard<std::mutex> l(mutex_);
	return connections_;
}

std::vector<std::string> http_stand_in::requests() const
{
	std::lock_guard<std::mutex> l(mutex_);
	return requests_;
}

void http_stand_in::on_request(std::function<void(std::size_t)> f)
{
	std::lock_guard<std::mutex> l(mutex_);
	on_request_ = std::move(f);
}

void http_stand_in::serve()
{
	while(!stop_) {
		if(!wait_readable(listener_, 10)) {
			continue;
		}
		const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
		if(fd < 0) {
			continue;
		}
		answer a;
		{
			std::lock_guard<std::mutex> l(mutex_);
			a = connections_ < script_.size() ? script_[connections_] : otherwise_;
			++connections_;
			// Added for every connection, so one closed at once leaves an empty entry and the
			// numbers stay in step.
			requests_.emplace_back();
		}
		handle(fd, a);
		::close(fd);
	}
}

void http_stand_in::handle(int fd, answer a)
{
	if(a == answer::close_at_once) {
		return;
	}
	std::string got;
	const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(request_wait_ms);
	while(!stop_ && !request_complete(got) && std::chrono::steady_clock::now() < until) {
		if(!wait_readable(fd, 10)) {
			continue;
		}
		char buf[4096];
		const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
		if(n <= 0) {
			break;
		}
		got.append(buf, static_cast<std::size_t>(n));
	}
	std::function<void(std::size_t)> hook;
	std::size_t number = 0;
	{
		std::lock_guard<std::mutex> l(mutex_);
		// The last entry is this connection's, since no other is accepted meanwhile.
		requests_.back() = got;
		// Copied so that it runs without the lock: a hook may call requests() or connections()
		// without deadlock.
		hook = on_request_;
		number = requests_.size() - 1;
	}
	if(hook) {
		hook(number);
	}
	switch(a) {
	case answer::ok_200:
		send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
		break;
	case answer::no_content_204_http10:
		send_all(fd, "HTTP/1.0 204 No Content\r\n\r\n");
		break;
	case answer::found_302:
		send_all(fd, "HTTP/1.1 302 Found\r\nLocation: /\r\n\r\n");
		break;
	case answer::five_bytes_then_close:
		send_all(fd, "HTTP/");
		break;
	case answer::silence:
		// Holds the connection open until the client gives up or the stand-in ends.
		while(!stop_) {
			char buf[256];
			// Bytes that arrive now are dropped, not recorded.
			if(wait_readable(fd, 10) && ::recv(fd, buf, sizeof(buf), 0) <= 0) {
				break;
			}
		}
		break;
	case answer::close_at_once:
		break;
	}
}

} // namespace korvane::test
