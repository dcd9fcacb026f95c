#include "network/socket_io.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <limits>

namespace network::platform {

namespace {

// SDL_net exposes no accessor for the descriptor. Its socket record starts
// with a ready flag followed by the descriptor; socket_descriptor() never
// trusts that without checking it against the socket's own addresses.
struct sdl_socket_prefix
{
	int ready;
	int channel;
};

bool same_peer(int fd, const IPaddress& peer)
{
	sockaddr_in addr{};
	socklen_t len = sizeof(addr);
	if(getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) {
		return false;
	}
	// IPaddress holds host and port in network byte order.
	return addr.sin_addr.s_addr == peer.host && addr.sin_port == peer.port;
}

bool is_listening(int fd)
{
	int on = 0;
	socklen_t len = sizeof(on);
	return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

wait_result wait_for(TCPsocket sock, short events, int timeout_ms)
{
	const int fd = socket_descriptor(sock);
	if(fd < 0) {
		return wait_result::failed;
	}
	pollfd p{fd, events, 0};
	const int res = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
	if(res > 0) {
		// Errors and hang-ups count as ready: the next transfer call reports them.
		return wait_result::ready;
	}
	if(res == 0) {
		return wait_result::timed_out;
	}
	return errno == EINTR ? wait_result::interrupted : wait_result::failed;
}

bool would_block(int err)
{
	return err == EAGAIN || err == EWOULDBLOCK;
}

} // namespace

int socket_descriptor(TCPsocket sock)
{
	if(sock == nullptr) {
		return -1;
	}
	const int fd = reinterpret_cast<const sdl_socket_prefix*>(sock)->channel;
	if(fd < 0) {
		return -1;
	}
	int type = 0;
	socklen_t len = sizeof(type);
	if(getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) {
		return -1;
	}
	const IPaddress* peer = SDLNet_TCP_GetPeerAddress(sock);
	if(peer != nullptr ? !same_peer(fd, *peer) : !is_listening(fd)) {
		return -1;
	}
	return fd;
}

bool set_nonblocking(TCPsocket sock)
{
	const int fd = socket_descriptor(sock);
	if(fd < 0) {
		return false;
	}
	const int flags = fcntl(fd, F_GETFL, 0);
	return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool widen_backlog(TCPsocket listening)
{
	const int fd = socket_descriptor(listening);
	// The system cuts a larger backlog down to its own limit (on Linux
	// net.core.somaxconn), which SOMAXCONN need not follow.
	return fd >= 0 && listen(fd, std::numeric_limits<int>::max()) == 0;
}

bool local_address(TCPsocket sock, std::string& host, int& port)
{
	const int fd = socket_descriptor(sock);
	sockaddr_in addr{};
	socklen_t len = sizeof(addr);
	if(fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) {
		return false;
	}
	char text[INET_ADDRSTRLEN] = {};
	if(inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text) == nullptr) {
		return false;
	}
	host = text;
	port = ntohs(addr.sin_port);
	return true;
}

wait_result wait_readable(TCPsocket sock, int timeout_ms)
{
	return wait_for(sock, POLLIN, timeout_ms);
}

wait_result wait_writable(TCPsocket sock, int timeout_ms)
{
	return wait_for(sock, POLLOUT, timeout_ms);
}

wait_result wait_any_readable(std::vector<watched_descriptor>& fds, int timeout_ms)
{
	std::vector<pollfd> p(fds.size());
	for(std::size_t i = 0; i < fds.size(); ++i) {
		p[i] = pollfd{fds[i].fd, static_cast<short>(fds[i].writable ? POLLOUT : POLLIN), 0};
	}
	const int res = poll(p.data(), p.size(), timeout_ms < 0 ? 0 : timeout_ms);
	if(res < 0) {
		return errno == EINTR ? wait_result::interrupted : wait_result::failed;
	}
	for(std::size_t i = 0; i < fds.size(); ++i) {
		// Errors and hang-ups count as ready: the next transfer call reports them.
		fds[i].ready = p[i].revents != 0;
	}
	return res > 0 ? wait_result::ready : wait_result::timed_out;
}

wakeup_channel::wakeup_channel()
{
	int fds[2];
	if(pipe(fds) == 0) {
		read_fd_ = fds[0];
		write_fd_ = fds[1];
		for(const int fd : fds) {
			fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
			fcntl(fd, F_SETFD, FD_CLOEXEC);
		}
	}
}

wakeup_channel::~wakeup_channel()
{
	if(read_fd_ >= 0) {
		close(read_fd_);
		close(write_fd_);
	}
}

void wakeup_channel::signal()
{
	const char c = 1;
	// A full pipe is readable already, which is all a signal has to achieve.
	while(write_fd_ >= 0 && write(write_fd_, &c, 1) < 0 && errno == EINTR) {
	}
}

void wakeup_channel::drain()
{
	char buf[64];
	while(read_fd_ >= 0) {
		const ssize_t n = read(read_fd_, buf, sizeof(buf));
		if(n < 0 && errno == EINTR) {
			continue;
		}
		if(n < static_cast<ssize_t>(sizeof(buf))) {
			break;
		}
	}
}

transfer_result send_some(TCPsocket sock, const void* data, std::size_t len)
{
	transfer_result out;
	const int fd = socket_descriptor(sock);
	if(fd < 0) {
		out.failed = true;
		return out;
	}
	const char* p = static_cast<const char*>(data);
	while(out.count < len) {
		const ssize_t n = send(fd, p + out.count, len - out.count, MSG_NOSIGNAL);
		if(n > 0) {
			out.count += static_cast<std::size_t>(n);
		} else if(n < 0 && errno == EINTR) {
			continue;
		} else {
			out.failed = n < 0 && !would_block(errno);
			break;
		}
	}
	return out;
}

transfer_result send_pieces(TCPsocket sock, const send_piece* pieces, std::size_t count)
{
	transfer_result out;
	const int fd = socket_descriptor(sock);
	if(fd < 0) {
		out.failed = true;
		return out;
	}
	constexpr std::size_t most_pieces = 8;
	iovec iov[most_pieces];
	std::size_t first = 0;
	std::size_t offset = 0;
	while(first < count) {
		std::size_t n = 0;
		for(std::size_t i = first; i < count && n < most_pieces; ++i, ++n) {
			const std::size_t skip = i == first ? offset : 0;
			iov[n].iov_base = const_cast<char*>(pieces[i].data + skip);
			iov[n].iov_len = pieces[i].len - skip;
		}
		msghdr msg{};
		msg.msg_iov = iov;
		msg.msg_iovlen = n;
		const ssize_t sent = sendmsg(fd, &msg, MSG_NOSIGNAL);
		if(sent < 0 && errno == EINTR) {
			continue;
		}
		if(sent <= 0) {
			out.failed = sent < 0 && !would_block(errno);
			break;
		}
		out.count += static_cast<std::size_t>(sent);
		std::size_t left = static_cast<std::size_t>(sent);
		while(first < count && left >= pieces[first].len - offset) {
			left -= pieces[first].len - offset;
			++first;
			offset = 0;
		}
		offset += left;
	}
	return out;
}

transfer_result receive_some(TCPsocket sock, void* data, std::size_t len)
{
	transfer_result out;
	const int fd = socket_descriptor(sock);
	if(fd < 0) {
		out.failed = true;
		return out;
	}
	for(;;) {
		const ssize_t n = recv(fd, data, len, 0);
		if(n > 0) {
			out.count = static_cast<std::size_t>(n);
		} else if(n == 0) {
			out.closed = len > 0;
		} else if(errno == EINTR) {
			continue;
		} else {
			out.failed = !would_block(errno);
		}
		return out;
	}
}

bool peer_gone(TCPsocket sock)
{
	const int fd = socket_descriptor(sock);
	if(fd < 0) {
		return true;
	}
	for(;;) {
		char c;
		const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
		if(n >= 0) {
			return n == 0;
		}
		if(errno != EINTR) {
			return !would_block(errno);
		}
	}
}

} // namespace network::platform
