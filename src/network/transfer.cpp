#include "network/transfer.hpp"

#include "base/log.hpp"
#include "network/socket_io.hpp"
#include "network/thread.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <utility>

#define DBG_NW DBG_LOG(lg::log_domain_network)
#define ERR_NW ERR_LOG(lg::log_domain_network)

namespace worker_pool {

namespace {

// The mutex lives for the whole run, so a query made without a pool finds a valid lock.
struct counters
{
	threading::mutex mutex;
	std::map<TCPsocket, std::pair<network::statistics, network::statistics>> by_socket;
};

counters& transfer_counters()
{
	static counters c;
	return c;
}

std::uint32_t read_be32(const unsigned char* p)
{
	return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The first chunk of a frame's body; the buffer then doubles as bytes arrive,
// so a large length prefix alone commits no memory.
constexpr std::size_t first_read_chunk = 64 * 1024;

void note_bytes(partial_frame& f, std::size_t n)
{
	const auto now = pool_now();
	if(f.received == 0) {
		f.first_byte = now;
	}
	f.received += n;
	f.last_activity = now;
}

} // namespace

live_limits& live()
{
	static live_limits l;
	return l;
}

void start_message(TCPsocket sock, bool sending, std::uint32_t length)
{
	counters& g = transfer_counters();
	threading::lock l(g.mutex);
	auto& both = g.by_socket[sock];
	(sending ? both.first : both.second).start_message(length);
}

void forget_all_statistics()
{
	counters& g = transfer_counters();
	threading::lock l(g.mutex);
	g.by_socket.clear();
}

void add_received_bytes(TCPsocket sock, std::size_t n)
{
	counters& g = transfer_counters();
	threading::lock l(g.mutex);
	g.by_socket[sock].second.add_bytes(static_cast<std::uint32_t>(n));
}

// The counters go with the socket's other tables: a later socket at the same
// address starts from zero.
void forget_statistics(TCPsocket sock)
{
	counters& g = transfer_counters();
	threading::lock l(g.mutex);
	g.by_socket.erase(sock);
}

void add_sent_bytes(TCPsocket sock, std::size_t n)
{
	counters& g = transfer_counters();
	threading::lock l(g.mutex);
	g.by_socket[sock].first.add_bytes(static_cast<std::uint32_t>(n));
}

/**
 * The longest frame worth receiving: a payload is never longer than the text
 * it stands for but for gzip's framing (5 bytes a 64 KiB stored block, a
 * header and a trailer), so a longer one is refused from its prefix on.
 */
std::uint32_t longest_frame()
{
	const std::uint64_t text = live().max_inflated.load();
	return static_cast<std::uint32_t>(std::min<std::uint64_t>(max_frame_length, text + text / 8192 + 64));
}

/**
 * Reads what has arrived of @a f's frame without waiting, at most about
 * @a budget bytes. May raise std::bad_alloc.
 */
read_outcome read_available(TCPsocket sock, partial_frame& f, std::size_t budget)
{
	std::size_t taken = 0;
	for(;;) {
		if(f.prefix_have < 4) {
			const network::platform::transfer_result r =
				network::platform::receive_some(sock, f.prefix + f.prefix_have, 4 - f.prefix_have);
			if(r.count == 0) {
				return r.closed || r.failed ? read_outcome::failed : read_outcome::waiting;
			}
			note_bytes(f, r.count);
			f.prefix_have += r.count;
			if(f.prefix_have < 4) {
				continue;
			}
			f.length = read_be32(f.prefix);
			if(f.length - 1u > longest_frame() - 1u) {
				ERR_NW << "refused a frame of " << f.length << " bytes: empty, or longer than a message may be\n";
				f.too_long = f.length != 0;
				return read_outcome::failed;
			}
			start_message(sock, false, f.length);
			continue;
		}
		if(f.have == f.length) {
			return read_outcome::complete;
		}
		if(taken >= budget) {
			return read_outcome::more;
		}
		if(f.have == f.body.size()) {
			// Doubling as bytes arrive: a large length prefix alone commits no memory.
			f.body.resize(std::min<std::size_t>(f.length, std::max(first_read_chunk, f.have * 2)));
		}
		const network::platform::transfer_result r =
			network::platform::receive_some(sock, f.body.data() + f.have, f.body.size() - f.have);
		if(r.count == 0) {
			return r.closed || r.failed ? read_outcome::failed : read_outcome::waiting;
		}
		add_received_bytes(sock, r.count);
		note_bytes(f, r.count);
		f.have += r.count;
		taken += r.count;
	}
}

// When @a f must have made progress: the inactivity limit, and once bytes
// came the frame's own deadline, whichever is earlier.
clock_type::time_point frame_due(const partial_frame& f)
{
	const live_limits& g = live();
	auto due = f.last_activity + std::chrono::milliseconds(g.read_ms.load());
	if(f.received > 0) {
		const unsigned rate = g.min_receive_rate;
		std::uint64_t allowed = g.frame_ms;
		if(rate > 0) {
			allowed += std::uint64_t(f.received) * 1000 / rate;
		}
		due = std::min(due, f.first_byte + std::chrono::milliseconds(allowed));
	}
	return due;
}

// Logs why a frame that stopped short is given up.
void log_expired(const partial_frame& f, clock_type::time_point now)
{
	const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - f.last_activity).count();
	if(silent >= static_cast<long long>(live().read_ms.load())) {
		DBG_NW << "no data for " << silent << " ms, dropping the connection\n";
		return;
	}
	const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(now - f.first_byte).count();
	ERR_NW << "frame not complete after " << took << " ms (" << f.received << " of "
		   << (f.prefix_have < 4 ? std::string("?") : std::to_string(std::uint64_t(f.length) + 4))
		   << " bytes), dropping the connection\n";
}

/** Writes what the socket takes of @a o's frame now, at most about @a budget bytes; @a sent counts them. */
write_outcome write_available(TCPsocket sock, outgoing_frame& o, std::size_t budget, std::size_t& sent)
{
	const std::string& payload = *o.buf->payload;
	const std::size_t frame_size = o.buf->frame_size();
	unsigned char prefix[4];
	write_frame_prefix(payload.size(), prefix);
	static const char terminator = 0;
	while(o.written < frame_size) {
		if(sent >= budget) {
			return write_outcome::more;
		}
		const std::size_t chunk = std::min(frame_size - o.written, budget - sent);
		// The frame is the prefix, the shared payload and the terminator: one
		// send of up to three pieces, so a small frame is still one segment.
		network::platform::send_piece pieces[3];
		std::size_t count = 0;
		std::size_t at = o.written;
		std::size_t want = chunk;
		const auto add = [&](const void* data, std::size_t size) {
			if(want == 0 || at >= size) {
				at -= std::min(at, size);
				return;
			}
			const std::size_t n = std::min(size - at, want);
			pieces[count++] = {static_cast<const char*>(data) + at, n};
			want -= n;
			at = 0;
		};
		add(prefix, sizeof(prefix));
		add(payload.data(), payload.size());
		add(&terminator, 1);
		const network::platform::transfer_result r = network::platform::send_pieces(sock, pieces, count);
		if(r.count > 0) {
			add_sent_bytes(sock, r.count);
			o.written += r.count;
			sent += r.count;
			o.last_progress = pool_now();
		}
		if(r.failed) {
			return write_outcome::failed;
		}
		if(r.count < chunk) {
			return write_outcome::waiting;
		}
	}
	return write_outcome::complete;
}

// When a parked send must have made progress: the inactivity limit, and the
// deadline of the socket's pending output, whichever is earlier.
clock_type::time_point send_due(const outgoing_frame& o, const output_backlog& b)
{
	const live_limits& g = live();
	const unsigned rate = g.min_send_rate;
	std::uint64_t allowed = g.output_ms;
	if(rate > 0) {
		allowed += b.sent * 1000 / rate;
	}
	return std::min(o.last_progress + std::chrono::milliseconds(g.write_ms.load()),
		b.since + std::chrono::milliseconds(allowed));
}

// Logs why a socket's pending output is given up.
void log_send_expired(const outgoing_frame& o, const output_backlog& b, clock_type::time_point now)
{
	const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - o.last_progress).count();
	const std::size_t left = o.buf->frame_size() - o.written;
	if(silent >= static_cast<long long>(live().write_ms.load())) {
		ERR_NW << "peer took no data for " << silent << " ms (" << left
			   << " bytes of a frame left), dropping the connection\n";
		return;
	}
	const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(now - b.since).count();
	ERR_NW << "output not drained after " << took << " ms (" << b.sent << " bytes sent, " << left
		   << " bytes of a frame left), dropping the connection\n";
}

int ms_until(clock_type::time_point t, clock_type::time_point now)
{
	if(t <= now) {
		return 0;
	}
	// Rounded up, so a wait never ends just before the moment it waits for.
	const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
	return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

socket_status receive_framed(TCPsocket sock, std::vector<char>& out)
{
	partial_frame f;
	f.last_activity = pool_now();
	out.clear();
	for(;;) {
		read_outcome r = read_outcome::failed;
		try {
			r = read_available(sock, f, std::numeric_limits<std::size_t>::max());
		} catch(const std::bad_alloc&) {
			ERR_NW << "out of memory receiving a frame of " << f.length << " bytes\n";
			return status_failed;
		}
		if(r == read_outcome::complete) {
			out.swap(f.body);
			return status_idle;
		}
		if(r == read_outcome::failed) {
			return status_failed;
		}
		const auto now = pool_now();
		const auto due = frame_due(f);
		if(due <= now) {
			log_expired(f, now);
			return status_failed;
		}
		// Whatever the wait returns, the next read tells.
		network::platform::wait_readable(sock, ms_until(due, now));
	}
}

std::pair<network::statistics, network::statistics> socket_statistics(TCPsocket sock)
{
	counters& g = transfer_counters();
	threading::lock l(g.mutex);
	const auto it = g.by_socket.find(sock);
	return it == g.by_socket.end() ? std::pair<network::statistics, network::statistics>() : it->second;
}

} // namespace worker_pool
