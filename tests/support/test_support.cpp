/*
 * Gives tests real system resources to work with: temporary directories, loopback sockets, gzip
 * data, file trees and memory figures. The helpers are largely independent of each other; what
 * lasts between calls is the port counter in free_port() and the kernel's peak mark, which
 * restart_peak_resident() resets and peak_resident_kib() reads. The memory figures come from
 * Linux's /proc, from the usage of a forked child and from the allocator. KORVANE_SANITIZED_HEAP,
 * settled before the other code, selects which allocator is asked.
 */
#include "support/test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse the call, even behind a defined() in the same condition.
#define KORVANE_SANITIZED_HEAP 1
#endif
#endif
#ifdef KORVANE_SANITIZED_HEAP
// Not every compiler ships this header of the sanitizers' runtime.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace korvane::test {

temp_dir::temp_dir()
{
	std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
	// mkdtemp() replaces the six X in place, so tmpl holds the real name only after this call.
	if(mkdtemp(tmpl.data()) == nullptr) {
		throw std::runtime_error("cannot create a temporary directory");
	}
	path_ = tmpl;
}

temp_dir::~temp_dir()
{
	std::error_code ec;
	// The error_code overload reports a failed removal without throwing, which a destructor must
	// not do.
	std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::write(const std::string& rel, const std::string& content) const
{
	// @a rel must be a relative path: joining an absolute one would discard path_.
	const std::filesystem::path full = std::filesystem::path(path_) / rel;
	std::filesystem::create_directories(full.parent_path());
	std::ofstream out(full, std::ios::binary);
	out << content;
	return full.string();
}

int listen_on_loopback(int& port)
{
	const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if(fd < 0) {
		throw std::runtime_error("socket() failed");
	}
	const int one = 1;
	::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	// The port stays 0, which asks the kernel for a free one; getsockname() then overwrites addr
	// with the port chosen. The caller owns the returned socket and closes it.
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	if(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0
		|| ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
		::close(fd);
		throw std::runtime_error("cannot listen on the loopback");
	}
	port = ntohs(addr.sin_port);
	return fd;
}

namespace {

/** A non-blocking connection request to 127.0.0.1:@a port; -1 when none could be made. */
int start_connect(int port)
{
	const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if(fd < 0) {
		return -1;
	}
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons(static_cast<std::uint16_t>(port));
	// EINPROGRESS is the usual answer of a non-blocking connect and means the request is under
	// way; the caller polls for its outcome and closes the socket.
	if(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 && errno != EINPROGRESS) {
		::close(fd);
		return -1;
	}
	return fd;
}

} // namespace

hanging_listener::hanging_listener()
{
	listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	// A backlog of 0 queues one connection or two; a few more fill it for sure.
	if(listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0
		|| ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
		throw std::runtime_error("cannot listen on the loopback");
	}
	port_ = ntohs(addr.sin_port);
	for(int i = 0; i < 3; ++i) {
		const int fd = start_connect(port_);
		if(fd >= 0) {
			// Kept open until destruction, so that these connections go on filling the queue.
			queued_.push_back(fd);
		}
	}
	// The queued ones complete at once.
	for(const int fd : queued_) {
		// Waits for each handshake to settle before the object is used; a request the full queue
		// drops costs the whole 200 ms.
		pollfd p{fd, POLLOUT, 0};
		::poll(&p, 1, 200);
	}
}

hanging_listener::~hanging_listener()
{
	for(const int fd : queued_) {
		::close(fd);
	}
	::close(listener_);
}

bool hanging_listener::hangs() const
{
	const int fd = start_connect(port_);
	if(fd < 0) {
		return false;
	}
	pollfd p{fd, POLLOUT, 0};
	// Only a timeout gives 0. A completed or a refused connection makes the socket ready, so both
	// count as answered.
	const bool unanswered = ::poll(&p, 1, 300) == 0;
	::close(fd);
	return unanswered;
}

void send_all(int fd, const std::string& bytes)
{
	std::size_t sent = 0;
	while(sent < bytes.size()) {
		// One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
		// peer into an error return, where SIGPIPE would end the test program.
		const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
		if(n <= 0) {
			return;
		}
		sent += static_cast<std::size_t>(n);
	}
}

int free_port()
{
	// Below the kernel's range for outgoing connections, so no client socket
	// of a test running beside this one can take the port before our server
	// binds it; where each process starts in the range keeps parallel test
	// programs apart.
	constexpr int first = 20000;
	constexpr int count = 12000;
	static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
	for(int attempt = 0; attempt < count; ++attempt) {
		// Process 1000 starts at 7919000 % 12000 = 11000, so port 31000, and process 1001 at port
		// 26919. The counter moves on with every probe, so the next call begins after the port
		// returned last.
		const int port = first + static_cast<int>(next++ % count);
		const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
		if(fd < 0) {
			throw std::runtime_error("socket() failed");
		}
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = htons(static_cast<std::uint16_t>(port));
		// Binding is the test itself; the socket is closed again, so the port is not reserved for
		// the caller.
		const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
		::close(fd);
		if(free) {
			return port;
		}
	}
	throw std::runtime_error("cannot find a free port");
}

std::string gzip_of(const std::string& text)
{
	z_stream zs{};
	// 16 + MAX_WBITS: a gzip header and trailer around a full window.
	deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
	// Room for the whole result, so that a single deflate() with Z_FINISH completes the stream;
	// total_out then cuts off the unused end.
	std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32, '\0');
	zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
	zs.avail_in = static_cast<uInt>(text.size());
	zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
	zs.avail_out = static_cast<uInt>(out.size());
	deflate(&zs, Z_FINISH);
	out.resize(zs.total_out);
	deflateEnd(&zs);
	return out;
}

std::string gunzip(const std::string& data)
{
	z_stream zs{};
	if(inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
		throw std::runtime_error("inflateInit2 failed");
	}
	std::string out;
	char buf[65536];
	zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	zs.avail_in = static_cast<uInt>(data.size());
	int rc = Z_OK;
	while(rc != Z_STREAM_END) {
		zs.next_out = reinterpret_cast<Bytef*>(buf);
		zs.avail_out = sizeof buf;
		rc = inflate(&zs, Z_NO_FLUSH);
		// Input that is empty or cut short lands here too: with nothing left to read, inflate()
		// makes no progress and returns Z_BUF_ERROR.
		if(rc != Z_OK && rc != Z_STREAM_END) {
			inflateEnd(&zs);
			throw std::runtime_error("not a whole gzip stream");
		}
		out.append(buf, sizeof buf - zs.avail_out);
	}
	inflateEnd(&zs);
	return out;
}

std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

std::vector<std::string> files_named(const std::string& dir, const std::string& prefix)
{
	std::vector<std::string> found;
	std::error_code ec;
	// A directory that cannot be opened sets ec and yields an empty list; an error further on ends
	// the walk with what was found so far.
	for(auto it = std::filesystem::recursive_directory_iterator(dir, ec);
		!ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
		if(!it->is_directory() && it->path().filename().string().rfind(prefix, 0) == 0) {
			found.push_back(it->path().string());
		}
	}
	// The iterator's order is unspecified, so sorting makes results comparable.
	std::sort(found.begin(), found.end());
	return found;
}

std::map<std::string, std::string> tree_listing(const std::string& dir)
{
	std::map<std::string, std::string> res;
	std::error_code ec;
	for(auto it = std::filesystem::recursive_directory_iterator(dir, ec);
		!ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
		const std::string path = it->path().string();
		// Asked first, because is_regular_file() follows links and would record the target's
		// content for a link to a file.
		if(it->is_symlink()) {
			res[path] = "-> " + std::filesystem::read_symlink(it->path()).string();
		} else if(it->is_regular_file()) {
			std::ifstream in(path, std::ios::binary);
			res[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		} else {
			res[path] = "";
		}
	}
	return res;
}

std::size_t heap_in_use()
{
#ifdef KORVANE_SANITIZED_HEAP
	return __sanitizer_get_current_allocated_bytes();
#else
	const struct mallinfo2 m = mallinfo2();
	// Large blocks that malloc maps separately are counted in hblkhd and not in uordblks.
	return m.uordblks + m.hblkhd;
#endif
}

long peak_growth_kib(const std::function<void()>& work)
{
	// The child begins with this process's resident pages, so they are subtracted from its peak:
	// 50000 KiB here and a peak of 58000 give 8000.
	long resident = 0;
	std::ifstream status("/proc/self/status");
	for(std::string line; std::getline(status, line);) {
		if(line.rfind("VmRSS:", 0) == 0) {
			resident = std::atol(line.c_str() + 6);
		}
	}
	const pid_t pid = ::fork();
	if(pid == 0) {
		try {
			// Runs in the child, so changes it makes to variables are lost to the caller, and
			// other threads of this process do not exist there. An exception is swallowed and the
			// peak still measured.
			work();
		} catch(...) {
		}
		::_exit(0);
	}
	int code = 0;
	rusage usage{};
	::wait4(pid, &code, 0, &usage);
	return usage.ru_maxrss - resident;
}

long resident_kib()
{
	std::ifstream in("/proc/self/statm");
	long pages = 0, resident = 0;
	in >> pages >> resident;
	// The file counts in pages: with pages of 4096 bytes, 2560 of them are 10240 KiB.
	return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

bool restart_peak_resident()
{
	std::ofstream out("/proc/self/clear_refs");
	out << "5";
	// Sends the write to the kernel now, so that a refusal shows in the stream's state before it
	// is returned.
	out.flush();
	return static_cast<bool>(out);
}

long peak_resident_kib()
{
	std::ifstream in("/proc/self/status");
	for(std::string line; std::getline(in, line);) {
		if(line.rfind("VmHWM:", 0) == 0) {
			// The line reads like "VmHWM: 5120 kB"; stol() skips the blanks and stops at the unit.
			return std::stol(line.substr(6));
		}
	}
	return -1;
}

bool plain_build()
{
#ifdef KORVANE_SANITIZED_HEAP
	return false;
#else
	return true;
#endif
}

long resident_kib_trimmed()
{
#ifdef KORVANE_SANITIZED_HEAP
	return -1;
#else
	::malloc_trim(0);
	// Measured after the trim, or pages freed earlier but still held by the heap would count.
	return resident_kib();
#endif
}

} // namespace korvane::test
