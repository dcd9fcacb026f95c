/*
 * Runs the server on one background thread, which the constructor starts once the listener is
 * open. That thread polls for a connection and serves it to its end before accepting the next:
 * handshake, optional greeting, then length-prefixed frames that are decoded, recorded and
 * answered by the script. Socket waits for input last 20 ms at a time so that the stop flag is
 * noticed soon. The mutex guards the count and the request list, which the test's thread reads.
 */
#include "support/scripted_server.hpp"

#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "support/test_support.hpp"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::test {

namespace {

// How long one read may wait for the peer before the connection is dropped.
constexpr int read_wait_ms = 10000;
// Frames larger than this are refused (the archive tests send a few KB).
constexpr std::uint32_t max_frame = 16u << 20;

/** Reads exactly @a n bytes; false when the peer goes, time runs out or the server stops. */
bool read_exact(int fd, std::size_t n, std::string& out, const std::atomic<bool>& stop)
{
	out.clear();
	int waited = 0;
	// Empty polls add up over the whole call and arriving data doesn't reset them: 500 of 20 ms
	// reach the limit.
	while(out.size() < n) {
		if(stop || waited >= read_wait_ms) {
			return false;
		}
		pollfd p{fd, POLLIN, 0};
		if(::poll(&p, 1, 20) <= 0) {
			waited += 20;
			continue;
		}
		char buf[65536];
		// Never asks for more than is missing, so the next frame's bytes stay in the socket.
		const ssize_t got = ::recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
		if(got <= 0) {
			return false;
		}
		out.append(buf, static_cast<std::size_t>(got));
	}
	return true;
}

std::string be32(std::uint32_t v)
{
	return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::uint32_t read_be32(const std::string& b)
{
	// Unsigned, or bytes from 0x80 up would be sign-extended; the string must hold four bytes.
	const auto* p = reinterpret_cast<const unsigned char*>(b.data());
	return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

scripted_server::scripted_server(script answer, greeting greet) : script_(std::move(answer)), greet_(std::move(greet))
{
	listener_ = listen_on_loopback(port_);
	thread_ = std::thread([this] { serve(); });
}

scripted_server::~scripted_server()
{
	stop_ = true;
	// Joined before the listener closes, since serve() still polls it.
	thread_.join();
	::close(listener_);
}

std::size_t scripted_server::connections() const
{
	const std::lock_guard<std::mutex> lock(mutex_);
	return connections_;
}

std::vector<config> scripted_server::requests() const
{
	const std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

void scripted_server::serve()
{
	std::size_t accepted = 0;
	while(!stop_) {
		pollfd p{listener_, POLLIN, 0};
		if(::poll(&p, 1, 20) <= 0) {
			continue;
		}
		const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
		if(fd < 0) {
			continue;
		}
		// Numbers count failed handshakes too, so they can run ahead of connections().
		handle(fd, ++accepted);
		::close(fd);
	}
}

void scripted_server::handle(int fd, std::size_t number)
{
	// The client's four bytes, then its connection number.
	std::string bytes;
	if(!read_exact(fd, 4, bytes, stop_)) {
		return;
	}
	send_all(fd, be32(static_cast<std::uint32_t>(number)));
	{
		const std::lock_guard<std::mutex> lock(mutex_);
		++connections_;
	}

	compression_schema incoming, outgoing;
	const auto send_payload = [fd](const std::string& payload) {
		// The length includes the terminator: a 5-byte payload is announced as 6.
		send_all(fd, be32(static_cast<std::uint32_t>(payload.size() + 1)) + payload + std::string(1, '\0'));
	};
	const auto send_doc = [&](const config& doc) {
		std::ostringstream out;
		write_compressed_with_schema(out, doc, outgoing);
		send_payload(out.str());
	};
	if(greet_) {
		if(const std::optional<config> first = greet_(number)) {
			send_doc(*first);
		}
	}
	for(;;) {
		if(!read_exact(fd, 4, bytes, stop_)) {
			return;
		}
		const std::uint32_t length = read_be32(bytes);
		// A zero length is refused because pop_back() below needs a byte.
		if(length == 0 || length > max_frame || !read_exact(fd, length, bytes, stop_)) {
			return;
		}
		bytes.pop_back(); // the frame's terminator

		config request;
		try {
			// 31 is the first byte of a gzip header; such a payload bypasses the schema.
			if(!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 31) {
				read_kvl_string(request, gunzip(bytes));
			} else {
				std::istringstream in(bytes);
				read_compressed_with_schema(request, in, incoming);
			}
		} catch(const std::exception&) {
			return;
		}
		{
			const std::lock_guard<std::mutex> lock(mutex_);
			requests_.push_back(request);
		}

		// Called without the lock, so a script may itself call requests(), which already includes
		// this one.
		const reply r = script_(request);
		if(r.doc) {
			send_doc(*r.doc);
		}
		if(r.raw) {
			send_payload(*r.raw);
		}
		if(r.close) {
			return;
		}
	}
}

} // namespace korvane::test
