/*
 * Links clients with upstream servers and passes compressed documents between the two ends. An
 * attempt waits in connecting_ until poll_connects, which has to be called repeatedly, moves it
 * into the pair maps or reports it as failed. The two maps mirror each other, so a pair is entered
 * in both and removed from both.
 */
#include "server/proxy.hpp"

#include "server/simple_kvl.hpp"

#include <algorithm>

bool proxy::create_proxy(server_net::connection client, const std::string& address, const std::string& host, int port)
{
	const auto same_address = [&address](const auto& a) { return a.second.address == address; };
	// Both limits are tested before anything starts, so a refusal leaves no trace. An address with
	// 4 clients still connecting is refused a fifth, even when far fewer than 32 connects are
	// under way.
	if(net_.connects_in_flight() >= most_connects
		|| static_cast<std::size_t>(std::count_if(connecting_.begin(), connecting_.end(), same_address))
			   >= most_connects_per_address) {
		return false;
	}
	connecting_[client] = attempt{net_.start_connect(host, port), host, port, address};
	return true;
}

std::vector<proxy::failed_connect> proxy::poll_connects()
{
	std::vector<failed_connect> failed;
	for(auto it = connecting_.begin(); it != connecting_.end();) {
		const server_net::connection client = it->first;
		server_net::connection upstream = 0;
		try {
			upstream = it->second.pending->poll();
		} catch(const server_net::error& e) {
			// Host and port are copied out before the erase destroys the attempt that holds them.
			failed.push_back(failed_connect{client, it->second.host, it->second.port, e.message});
			it = connecting_.erase(it);
			continue;
		}
		// Zero means that the connect is still under way, so the attempt stays for the next poll.
		if(upstream == 0) {
			++it;
			continue;
		}
		client_to_upstream_[client] = upstream;
		upstream_to_client_[upstream] = client;
		it = connecting_.erase(it);
	}
	return failed;
}

bool proxy::is_proxy(server_net::connection conn) const
{
	return client_to_upstream_.count(conn) != 0 || upstream_to_client_.count(conn) != 0 || is_connecting(conn);
}

server_net::connection proxy::peer(server_net::connection conn) const
{
	auto it = client_to_upstream_.find(conn);
	if(it != client_to_upstream_.end()) {
		return it->second;
	}
	it = upstream_to_client_.find(conn);
	return it != upstream_to_client_.end() ? it->second : 0;
}

void proxy::received_data(server_net::connection conn, simple_kvl::document& data)
{
	const server_net::connection to = peer(conn);
	if(to == 0) {
		return;
	}
	net_.send_payload(data.shared_compressed(), to);
}

void proxy::disconnect(server_net::connection conn)
{
	// A connection made after this is closed by the attempt itself.
	connecting_.erase(conn);
	const server_net::connection to = peer(conn);
	if(to == 0) {
		return;
	}
	// conn may be either end, so both numbers are erased from both maps; erasing an absent key
	// does nothing.
	upstream_to_client_.erase(conn);
	upstream_to_client_.erase(to);
	client_to_upstream_.erase(conn);
	client_to_upstream_.erase(to);
	net_.disconnect(to);
}
