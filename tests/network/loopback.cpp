#include "network/loopback.hpp"

#include "network/network_worker.hpp"
#include "network/socket_io.hpp"
#include "support/test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace korvane::test {

sdl_net_scope::sdl_net_scope()
{
	if(SDLNet_Init() != 0) {
		throw std::runtime_error(std::string("SDLNet_Init: ") + SDLNet_GetError());
	}
}

sdl_net_scope::~sdl_net_scope()
{
	SDLNet_Quit();
}

loopback::loopback(const loopback_options& opts)
{
	const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	if(opts.peer_receive_buffer > 0) {
		// Set before listen so the accepted socket inherits it for the handshake's window.
		::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &opts.peer_receive_buffer, sizeof(int));
	}
	// The port was left at 0, so the system picks a free one and getsockname reports it.
	if(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listener, 1) != 0
		|| ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
		::close(listener);
		throw std::runtime_error("cannot listen on loopback");
	}
	IPaddress ip;
	SDLNet_ResolveHost(&ip, "127.0.0.1", ntohs(addr.sin_port));
	// The system completes the connection in the listen backlog, so one thread can open first and
	// accept afterwards.
	sock_ = SDLNet_TCP_Open(&ip);
	peer_ = ::accept(listener, nullptr, nullptr);
	::close(listener);
	if(sock_ == nullptr || peer_ < 0) {
		throw std::runtime_error("cannot connect on loopback");
	}
	if(!network::platform::set_nonblocking(sock_)) {
		throw std::runtime_error("cannot make the socket non-blocking");
	}
	if(opts.pool_send_buffer > 0) {
		const int fd = network::platform::socket_descriptor(sock_);
		::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &opts.pool_send_buffer, sizeof(int));
	}
	if(opts.peer_receive_buffer > 0) {
		::setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &opts.peer_receive_buffer, sizeof(int));
	}
	const int one = 1;
	::setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

loopback::~loopback()
{
	// With the peer gone any transfer in progress ends soon; only then may
	// the socket be closed, as a worker may still be using it.
	close_peer();
	if(sock_ != nullptr) {
		// Asks again every millisecond until the pool lets go of the socket.
		while(!worker_pool::release_socket(sock_)) {
			sleep_ms(1);
		}
		SDLNet_TCP_Close(sock_);
	}
}

void loopback::close_peer()
{
	if(peer_ >= 0) {
		::close(peer_);
		// Marks the peer as closed, so the destructor can call this again after a test has.
		peer_ = -1;
	}
}

void loopback::peer_write(const std::string& bytes) const
{
	std::size_t done = 0;
	while(done < bytes.size()) {
		// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
		// connection into an error instead of a signal that would end the process.
		const ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
		if(n <= 0) {
			throw std::runtime_error("peer write failed");
		}
		done += static_cast<std::size_t>(n);
	}
}

std::string loopback::peer_read(std::size_t n, int timeout_ms) const
{
	return read_some(peer_, n, timeout_ms);
}

std::string loopback::peer_read_frame(int timeout_ms) const
{
	std::string head = peer_read(4, timeout_ms);
	// A short head is returned as it is, so callers can tell a timeout or a closed connection by
	// the length.
	if(head.size() < 4) {
		return head;
	}
	const auto* p = reinterpret_cast<const unsigned char*>(head.data());
	// The highest byte comes first: 0, 0, 1, 2 means 258.
	const unsigned long len = (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
	return head + peer_read(len, timeout_ms);
}

std::string read_some(int fd, std::size_t n, int timeout_ms)
{
	std::string out;
	// One deadline covers the whole read; data arriving in pieces does not extend it.
	const long long end = now_ms() + timeout_ms;
	while(out.size() < n) {
		const long long left = end - now_ms();
		if(left <= 0) {
			break;
		}
		pollfd p{fd, POLLIN, 0};
		if(::poll(&p, 1, static_cast<int>(left)) <= 0) {
			continue;
		}
		char buf[65536];
		// Never asks for more than is still wanted, so bytes of a following frame stay in the
		// socket.
		const ssize_t got = ::recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
		if(got <= 0) {
			break;
		}
		out.append(buf, static_cast<std::size_t>(got));
	}
	return out;
}

std::string prefix_of(unsigned long length)
{
	std::string out(4, '\0');
	out[0] = static_cast<char>(length >> 24);
	out[1] = static_cast<char>(length >> 16);
	out[2] = static_cast<char>(length >> 8);
	out[3] = static_cast<char>(length);
	return out;
}

std::string frame_of(const std::string& payload)
{
	// The length counts the closing zero: "abc" becomes 0, 0, 0, 4, the three letters and 0.
	return prefix_of(payload.size() + 1) + payload + std::string(1, '\0');
}

void sleep_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long long now_ms()
{
	// The steady clock keeps timeouts right when the system time is changed.
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

} // namespace korvane::test
