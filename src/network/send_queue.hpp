#pragma once

// The worker pool's outgoing side: the buffers waiting for their sockets.
//
// An outgoing payload is one immutable block; a document sent to many
// sockets is queued as one block that every receiver's buffer shares, so the
// memory it takes is counted once, however many sockets wait for it.

#include "network/network_worker.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace worker_pool {

using buffer_ptr = std::unique_ptr<buffer>;

/**
 * The outgoing buffers in queue order, kept per socket, with the sockets
 * ordered by the sequence number of their oldest buffer: the oldest buffer of
 * an idle socket is found by walking only the busy sockets queued before it,
 * so a burst to every connection (a ping) drains in linear time. The byte
 * counts are those of the frames, a shared payload counted for each socket.
 * Not thread-safe: the pool's mutex guards it.
 */
class send_queue
{
public:
	void push(buffer_ptr b);

	/** Takes the oldest buffer whose socket passes @a eligible; null when none. */
	template<typename Pred>
	buffer_ptr take_first(Pred eligible)
	{
		for(auto o = order_.begin(); o != order_.end(); ++o) {
			if(eligible(o->second)) {
				return take(o);
			}
		}
		return nullptr;
	}

	/** Drops every buffer of @a sock. */
	void drop(TCPsocket sock);

	bool has(TCPsocket sock) const { return queues_.count(sock) != 0; }
	/** Bytes of the frames queued for @a sock. */
	std::uint64_t bytes_of(TCPsocket sock) const;
	/** The sockets with queued buffers and the bytes of their frames. */
	std::map<TCPsocket, std::uint64_t> bytes_by_socket() const;
	std::size_t size() const { return count_; }
	std::uint64_t bytes() const { return bytes_; }

	/**
	 * Adds the payloads of the queued buffers not in @a seen yet to it and
	 * their bytes to @a bytes: what the queue holds, each shared payload once.
	 * It walks every buffer, so the pool asks only when the frames' total
	 * passes its budget.
	 */
	void collect_payloads(std::unordered_set<const std::string*>& seen, std::uint64_t& bytes) const;

private:
	struct entry
	{
		std::uint64_t seq;
		buffer_ptr buf;
	};
	struct socket_queue
	{
		std::deque<entry> buffers;
		std::uint64_t bytes = 0;
	};
	using order_type = std::set<std::pair<std::uint64_t, TCPsocket>>;

	buffer_ptr take(order_type::iterator o);

	std::map<TCPsocket, socket_queue> queues_;
	// (sequence number of the socket's oldest buffer, socket), one per socket with buffers.
	order_type order_;
	std::uint64_t next_seq_ = 0;
	std::size_t count_ = 0;
	std::uint64_t bytes_ = 0;
};

} // namespace worker_pool
