#include "network/send_queue.hpp"

#include <cassert>

namespace worker_pool {

void send_queue::push(buffer_ptr b)
{
	const std::uint64_t size = b->frame_size();
	bytes_ += size;
	++count_;
	const TCPsocket sock = b->socket;
	socket_queue& q = queues_[sock];
	if(q.buffers.empty()) {
		order_.emplace(next_seq_, sock);
	}
	q.bytes += size;
	q.buffers.push_back(entry{next_seq_++, std::move(b)});
}

buffer_ptr send_queue::take(order_type::iterator o)
{
	const auto it = queues_.find(o->second);
	assert(it != queues_.end() && !it->second.buffers.empty() && it->second.buffers.front().seq == o->first);
	std::deque<entry>& q = it->second.buffers;
	buffer_ptr b = std::move(q.front().buf);
	q.pop_front();
	order_.erase(o);
	const std::uint64_t size = b->frame_size();
	it->second.bytes -= size;
	if(q.empty()) {
		queues_.erase(it);
	} else {
		order_.emplace(q.front().seq, it->first);
	}
	--count_;
	bytes_ -= size;
	return b;
}

void send_queue::drop(TCPsocket sock)
{
	const auto it = queues_.find(sock);
	if(it == queues_.end()) {
		return;
	}
	order_.erase(std::make_pair(it->second.buffers.front().seq, sock));
	count_ -= it->second.buffers.size();
	bytes_ -= it->second.bytes;
	queues_.erase(it);
}

std::uint64_t send_queue::bytes_of(TCPsocket sock) const
{
	const auto it = queues_.find(sock);
	return it == queues_.end() ? 0 : it->second.bytes;
}

void send_queue::collect_payloads(std::unordered_set<const std::string*>& seen, std::uint64_t& bytes) const
{
	for(const auto& q : queues_) {
		for(const entry& e : q.second.buffers) {
			if(e.buf->payload && seen.insert(e.buf->payload.get()).second) {
				bytes += e.buf->payload->size();
			}
		}
	}
}

std::map<TCPsocket, std::uint64_t> send_queue::bytes_by_socket() const
{
	std::map<TCPsocket, std::uint64_t> out;
	for(const auto& q : queues_) {
		out.emplace(q.first, q.second.bytes);
	}
	return out;
}

} // namespace worker_pool
