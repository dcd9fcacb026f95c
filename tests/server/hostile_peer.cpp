/*
 * Drives one blocking TCP connection to a server on the loopback address, building and parsing the
 * wire format by hand. Outgoing text is compressed, framed and written; incoming bytes gather in
 * pending_ until a whole frame can be cut off, unpacked and searched. A failed connection shows as
 * a negative fd_, which the read and write loops check. Time limits become absolute monotonic
 * deadlines at each entry point, so nested calls and retries share one budget. The handshake must
 * come before any frame, since its four-byte reply has no length prefix.
 */
#include "hostile_peer.hpp"

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <thread>

namespace korvane::test {

namespace {

// A write to a peer the server has closed must fail, not end the test program.
const bool sigpipe_ignored = [] {
	::signal(SIGPIPE, SIG_IGN);
	return true;
}();

// Needs at least four bytes in b. The unsigned view keeps bytes of 0x80 and above from being
// sign-extended; 00 00 01 02 gives 258.
std::uint32_t read_be32(const std::string& b)
{
	const auto* u = reinterpret_cast<const unsigned char*>(b.data());
	return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
}

long status_field_kib(pid_t pid, const char* field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	const std::size_t n = std::strlen(field);
	while(std::getline(in, line)) {
		if(line.compare(0, n, field) == 0) {
			// atol skips the padding after the field name and stops at the unit, so only the
			// number is left.
			return std::atol(line.c_str() + n);
		}
	}
	return 0;
}

} // namespace

// Steady clock, so a change of the system time cannot stretch or cut a deadline.
long long monotonic_ms()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

void pause_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long resident_kib(pid_t pid)
{
	return status_field_kib(pid, "VmRSS:");
}

long peak_resident_kib(pid_t pid)
{
	return status_field_kib(pid, "VmHWM:");
}

std::string be32_of(std::uint32_t v)
{
	const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
	return std::string(b, 4);
}

std::string frame_bytes(const std::string& payload)
{
	// The length counts the closing zero but not the prefix itself: "abc" becomes 00 00 00 04, the
	// three letters, 00, eight bytes in all.
	return be32_of(static_cast<std::uint32_t>(payload.size() + 1)) + payload + std::string(1, '\0');
}

std::string gunzip_of(const std::string& data)
{
	z_stream zs{};
	// 15 is the largest window; adding 16 makes zlib accept a gzip header only.
	if(inflateInit2(&zs, 15 + 16) != Z_OK) {
		return std::string();
	}
	zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	zs.avail_in = static_cast<uInt>(data.size());
	std::string out;
	char chunk[16384];
	int rc = Z_OK;
	while(rc == Z_OK) {
		zs.next_out = reinterpret_cast<Bytef*>(chunk);
		zs.avail_out = sizeof chunk;
		// Empty or truncated input ends the loop with Z_BUF_ERROR once no progress is possible, so
		// partial output is dropped below.
		rc = inflate(&zs, Z_NO_FLUSH);
		out.append(chunk, sizeof chunk - zs.avail_out);
	}
	inflateEnd(&zs);
	return rc == Z_STREAM_END ? out : std::string();
}

hostile_peer::hostile_peer(int port, int receive_buffer, const std::string& from)
{
	fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
	if(fd_ < 0) {
		return;
	}
	// Set before connect, because the TCP window scale is agreed while the connection opens.
	if(receive_buffer > 0) {
		::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
	}
	if(!from.empty()) {
		// The port stays 0, so the kernel picks a free one.
		sockaddr_in own{};
		own.sin_family = AF_INET;
		if(::inet_pton(AF_INET, from.c_str(), &own.sin_addr) != 1
			|| ::bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
			close();
			return;
		}
	}
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<std::uint16_t>(port));
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
		close();
		return;
	}
	// Without this, small writes could be held back and merged, and a test that trickles bytes
	// would lose its timing.
	const int one = 1;
	::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

hostile_peer::~hostile_peer()
{
	close();
}

void hostile_peer::close()
{
	if(fd_ >= 0) {
		::close(fd_);
		// Marks the peer as disconnected and makes a second close, such as the destructor's, do
		// nothing.
		fd_ = -1;
	}
}

bool hostile_peer::write(const std::string& bytes)
{
	std::size_t done = 0;
	while(fd_ >= 0 && done < bytes.size()) {
		const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
		if(n < 0) {
			if(errno == EINTR) {
				continue;
			}
			return false;
		}
		// send may take only part of the data, so the loop goes on from the first unsent byte.
		done += static_cast<std::size_t>(n);
	}
	return fd_ >= 0;
}

bool hostile_peer::fill(std::size_t n, long long deadline_ms)
{
	char buf[65536];
	// The buffer is checked before the clock, so bytes already held satisfy a call even after its
	// deadline.
	while(pending_.size() < n) {
		const long long left = deadline_ms - monotonic_ms();
		if(fd_ < 0 || left <= 0) {
			return false;
		}
		pollfd p{fd_, POLLIN, 0};
		const int r = ::poll(&p, 1, static_cast<int>(left));
		if(r < 0 && errno == EINTR) {
			continue;
		}
		if(r <= 0) {
			return false;
		}
		// Never asks for more than is missing, so bytes past n stay in the socket.
		const ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - pending_.size()), 0);
		if(got <= 0) {
			if(got < 0 && errno == EINTR) {
				continue;
			}
			return false;
		}
		pending_.append(buf, static_cast<std::size_t>(got));
	}
	return true;
}

bool hostile_peer::read_exact(std::size_t n, std::string& out, long long deadline_ms)
{
	out.clear();
	if(!fill(n, deadline_ms)) {
		return false;
	}
	out = pending_.substr(0, n);
	pending_.erase(0, n);
	return true;
}

bool hostile_peer::handshake(int timeout_ms)
{
	std::string reply;
	return write(be32_of(0)) && read_exact(4, reply, monotonic_ms() + timeout_ms) && read_be32(reply) != 0;
}

bool hostile_peer::send_frame(const std::string& payload)
{
	return write(frame_bytes(payload));
}

bool hostile_peer::send_kvl(const std::string& kvl_text)
{
	return send_frame(gzip_of(kvl_text));
}

std::optional<std::string> hostile_peer::read_frame(int timeout_ms)
{
	// A frame is taken only when all of it came: what a timeout cuts off
	// stays for the next read, so the stream never loses its frame bounds.
	const long long deadline = monotonic_ms() + timeout_ms;
	if(!fill(4, deadline)) {
		return std::nullopt;
	}
	const std::uint32_t len = read_be32(pending_.substr(0, 4));
	// The length includes the closing zero, so a valid one is at least 1; this also keeps len - 1
	// below from wrapping.
	if(len == 0 || len > 100000000) {
		return std::nullopt;
	}
	// The prefix stays in pending_ until the body is complete. With a length of 4 this waits for 8
	// bytes, returns 3 and erases all 8.
	if(!fill(4 + std::size_t(len), deadline)) {
		return std::nullopt;
	}
	std::string body = pending_.substr(4, len - 1);
	pending_.erase(0, 4 + std::size_t(len));
	return body;
}

std::string hostile_peer::read_kvl(int timeout_ms)
{
	const long long deadline = monotonic_ms() + timeout_ms;
	for(;;) {
		const long long left = deadline - monotonic_ms();
		if(left <= 0) {
			return std::string();
		}
		const std::optional<std::string> frame = read_frame(static_cast<int>(left));
		if(!frame) {
			return std::string();
		}
		// A frame that does not unpack gives an empty text, which callers cannot tell from a
		// timeout.
		std::string text = gunzip_of(*frame);
		// Pings come whatever the test is doing.
		if(text.compare(0, 5, "ping=") != 0) {
			return text;
		}
	}
}

bool hostile_peer::wait_for_kvl(const std::string& part, int timeout_ms)
{
	const long long deadline = monotonic_ms() + timeout_ms;
	for(;;) {
		const long long left = deadline - monotonic_ms();
		if(left <= 0) {
			return false;
		}
		const std::string text = read_kvl(static_cast<int>(left));
		// Ends the wait early on a broken connection or an unreadable frame, not just on a
		// timeout.
		if(text.empty()) {
			return false;
		}
		if(text.find(part) != std::string::npos) {
			return true;
		}
	}
}

// Reads the socket directly and throws the data away, bypassing pending_, so frames arriving
// meanwhile cannot be read later. A peer that is already disconnected counts as closed.
bool hostile_peer::closed_by_server(int timeout_ms)
{
	const long long deadline = monotonic_ms() + timeout_ms;
	char buf[65536];
	while(fd_ >= 0) {
		const long long left = deadline - monotonic_ms();
		if(left <= 0) {
			return false;
		}
		pollfd p{fd_, POLLIN, 0};
		const int r = ::poll(&p, 1, static_cast<int>(left));
		if(r < 0 && errno == EINTR) {
			continue;
		}
		if(r == 0) {
			return false;
		}
		const ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
		if(got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
			return true;
		}
	}
	return true;
}

bool hostile_peer::log_in(const std::string& name, const std::string& version, int timeout_ms)
{
	// One deadline for the whole exchange, so a caller's bound is the bound.
	const long long deadline = monotonic_ms() + timeout_ms;
	// At least 1 ms, so a spent deadline never becomes a zero or negative timeout.
	const auto left = [deadline] { return static_cast<int>(std::max<long long>(deadline - monotonic_ms(), 1)); };
	// The version request and the login prompt must each be the next frame that is not a ping;
	// only the final wait for the lobby skips other frames.
	if(!handshake(left()) || read_kvl(left()).find("[version]") == std::string::npos) {
		return false;
	}
	if(!send_kvl("[version]\nversion=\"" + version + "\"\n[/version]\n")
		|| read_kvl(left()).find("[mustlogin]") == std::string::npos) {
		return false;
	}
	return send_kvl("[login]\nusername=\"" + name + "\"\n[/login]\n") && wait_for_kvl("[join_lobby]", left());
}

} // namespace korvane::test
