/*
 * Replaces the network by queues in memory. Tests add peers, messages and losses, and the server
 * takes them out one per call through accept_connection and receive_raw_data; what it sends is
 * decompressed and kept per connection until take_sent. The set of open connections decides what
 * counts: input from a closed one is thrown away, sends to it are skipped and its address is
 * refused. Handles count up from 1 and are not reused, because 0 means none when receiving and all
 * when sending or disconnecting.
 */
#include "fake_transport.hpp"

#include "server/simple_kvl.hpp"

#include <algorithm>

std::vector<char> gzip_kvl(const std::string& kvl_text)
{
	// The span only points into the buffer that owner holds, so the bytes are copied out before
	// owner goes.
	simple_kvl::string_span image;
	const std::unique_ptr<char[]> owner = simple_kvl::gzip_text(kvl_text.c_str(), image);
	return std::vector<char>(image.begin(), image.end());
}

server_net::connection fake_transport::connect(const std::string& ip)
{
	const server_net::connection conn = next_++;
	ips_[conn] = ip;
	// Open before the server accepts it; otherwise receive_raw_data would throw away messages
	// queued before the accept.
	open_.insert(conn);
	to_accept_.push_back(conn);
	return conn;
}

void fake_transport::deliver(server_net::connection conn, const std::string& kvl_text)
{
	inbox_.push_back(incoming{conn, gzip_kvl(kvl_text), false, ""});
}

void fake_transport::deliver_raw(server_net::connection conn, const std::vector<char>& bytes)
{
	inbox_.push_back(incoming{conn, bytes, false, ""});
}

// The connection stays open here, since receive_raw_data skips entries of closed ones and the loss
// would never be raised. Messages queued earlier still arrive first.
void fake_transport::drop(server_net::connection conn)
{
	inbox_.push_back(incoming{conn, {}, true, "Remote host disconnected"});
}

std::vector<std::string> fake_transport::take_sent(server_net::connection conn)
{
	std::vector<std::string> out;
	out.swap(sent_[conn]);
	return out;
}

server_net::connection fake_transport::accept_connection()
{
	if(to_accept_.empty()) {
		return 0;
	}
	const server_net::connection conn = to_accept_.front();
	to_accept_.pop_front();
	return conn;
}

server_net::connection fake_transport::receive_raw_data(std::vector<char>& buf)
{
	while(!inbox_.empty()) {
		incoming in = std::move(inbox_.front());
		inbox_.pop_front();
		// Goes on to the next entry, as returning 0 would tell the server that nothing is waiting.
		if(open_.count(in.conn) == 0) {
			continue;
		}
		if(in.lost) {
			throw server_net::error(in.message, in.conn);
		}
		buf = std::move(in.bytes);
		return in.conn;
	}
	return 0;
}

void fake_transport::send_payload(const server_net::shared_payload& payload, server_net::connection conn)
{
	send_raw_data(payload->data(), static_cast<int>(payload->size()), conn);
}

void fake_transport::send_raw_data(const char* buf, int len, server_net::connection conn)
{
	// Runs before the length check, so even an empty send calls it, and a throw leaves nothing
	// recorded.
	if(on_send) {
		on_send();
	}
	if(len <= 0) {
		return;
	}
	const std::vector<server_net::connection> to =
		conn != 0 ? std::vector<server_net::connection>{conn}
				  : std::vector<server_net::connection>(open_.begin(), open_.end());
	for(const server_net::connection c : to) {
		if(open_.count(c) == 0) {
			continue;
		}
		simple_kvl::string_span text;
		const std::unique_ptr<char[]> owner =
			simple_kvl::gunzip_text(simple_kvl::string_span(buf, static_cast<int32_t>(len)), text);
		// Blank lines carry nothing; the server's writer may keep those of a text it parsed.
		std::string kept = text.to_string();
		// Each round removes one newline and searches again from the start: three in a row become
		// two, then one.
		for(std::size_t at; (at = kept.find("\n\n")) != std::string::npos;) {
			kept.erase(at, 1);
		}
		sent_[c].push_back(kept);
	}
}

void fake_transport::disconnect(server_net::connection conn)
{
	if(conn == 0) {
		for(const server_net::connection c : open_) {
			closed_.push_back(c);
		}
		open_.clear();
		return;
	}
	// A second disconnect of the same handle erases nothing, so closed_ lists it once.
	if(open_.erase(conn) != 0) {
		closed_.push_back(conn);
	}
}

std::string fake_transport::ip_address(server_net::connection conn)
{
	const auto it = ips_.find(conn);
	// Addresses stay in ips_ after a disconnect, so the open set has to be asked too.
	if(it == ips_.end() || open_.count(conn) == 0) {
		throw server_net::error("invalid network handle", conn);
	}
	return it->second;
}

namespace {

class fake_pending_connect : public server_net::pending_connect
{
public:
	fake_pending_connect(fake_transport& net, const std::string& host, int port)
		: net_(net), host_(host), address_(host + ":" + std::to_string(port))
	{
	}

	server_net::connection poll() override
	{
		// Asked first, so an address in both sets stays under way until a test removes it from
		// this one; the next poll then connects.
		if(net_.silent_upstreams.count(address_) != 0) {
			return 0;
		}
		if(net_.upstreams.count(address_) == 0) {
			throw server_net::error("Could not connect to host");
		}
		return net_.open_upstream(host_);
	}

private:
	fake_transport& net_;
	std::string host_;
	std::string address_;
};

} // namespace

std::unique_ptr<server_net::pending_connect> fake_transport::start_connect(const std::string& host, int port)
{
	return std::make_unique<fake_pending_connect>(*this, host, port);
}

// Unlike connect, this does not queue the handle for accept_connection, as the server opened the
// connection itself.
server_net::connection fake_transport::open_upstream(const std::string& host)
{
	const server_net::connection conn = next_++;
	ips_[conn] = host;
	open_.insert(conn);
	return conn;
}

void fake_transport::queue_disconnect(server_net::connection conn)
{
	// Ahead of anything still waiting, as the transport raises it at the next receive.
	inbox_.push_front(incoming{conn, {}, true, ""});
}

server_net::connection_stats fake_transport::get_connection_stats(server_net::connection)
{
	return stats;
}
