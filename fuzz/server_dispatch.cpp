// Drives the server's dispatch with hostile message sequences from a few
// connections on an in-process transport: nothing may crash, and the user
// list, the lobby and the not-logged-in set must stay consistent.
//
// Input: records of a header byte, a 2-byte big-endian length and a payload.
// Header bits 0-1 pick the connection, bits 2-3 what happens: 0 a KVL text
// sent compressed, 1 raw payload bytes, 2 the peer goes away, 3 a minute passes.

#include "base/log.hpp"
#include "server/input_stream.hpp"
#include "server/server.hpp"
#include "server/simple_kvl.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
	if(!ok) {
		std::fprintf(stderr, "server_dispatch fuzz: %s\n", what);
		std::abort();
	}
}

class loop_transport : public server_net::transport
{
public:
	struct incoming
	{
		server_net::connection conn;
		std::vector<char> bytes;
		bool lost;
	};

	std::deque<server_net::connection> to_accept;
	std::deque<incoming> inbox;
	std::set<server_net::connection> open;

	server_net::connection accept_connection() override
	{
		if(to_accept.empty()) {
			return 0;
		}
		const server_net::connection c = to_accept.front();
		to_accept.pop_front();
		return c;
	}
	server_net::connection receive_raw_data(std::vector<char>& buf) override
	{
		while(!inbox.empty()) {
			incoming in = std::move(inbox.front());
			inbox.pop_front();
			if(open.count(in.conn) == 0) {
				continue;
			}
			if(in.lost) {
				throw server_net::error("Remote host disconnected", in.conn);
			}
			buf = std::move(in.bytes);
			return in.conn;
		}
		return 0;
	}
	void raise_pending_error() override {}
	void send_raw_data(const char* buf, int len, server_net::connection) override
	{
		// Everything the server sends must be a gzip image.
		check(len > 0 && buf[0] == 31, "sent bytes are no gzip image");
	}
	void send_payload(const server_net::shared_payload& payload, server_net::connection conn) override
	{
		check(payload != nullptr, "a null payload");
		send_raw_data(payload->data(), static_cast<int>(payload->size()), conn);
	}
	void disconnect(server_net::connection conn) override
	{
		if(conn == 0) {
			open.clear();
		} else {
			open.erase(conn);
		}
	}
	void queue_disconnect(server_net::connection conn) override { inbox.push_front(incoming{conn, {}, true}); }
	std::string ip_address(server_net::connection conn) override
	{
		if(open.count(conn) == 0) {
			throw server_net::error("invalid network handle", conn);
		}
		return conn % 2 == 0 ? "10.0.0.2" : "10.0.0.1";
	}
	std::unique_ptr<server_net::pending_connect> start_connect(const std::string&, int) override
	{
		return std::make_unique<server_net::unreachable_connect>();
	}
	server_net::pending_stats get_pending_stats() override { return {}; }
	server_net::connection_stats get_connection_stats(server_net::connection) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool quiet = [] {
		lg::set_log_domain_severity("all", -1);
		return true;
	}();
	static_cast<void>(quiet);

	loop_transport net;
	input_stream input("/var/run/korvaned/socket");
	std::time_t now = 1000000;
	const lg::clock_scope wall_clock(lg::clock{{}, {}, [&now] { return now; }});
	server srv(net, input, "");
	for(server_net::connection c = 1; c <= 4; ++c) {
		net.open.insert(c);
		net.to_accept.push_back(c);
	}

	size_t at = 0;
	int steps = 0;
	while(at + 3 <= size && steps < 64) {
		const uint8_t header = data[at];
		const size_t len = std::min<size_t>((size_t(data[at + 1]) << 8) | data[at + 2], size - at - 3);
		const char* payload = reinterpret_cast<const char*>(data + at + 3);
		at += 3 + len;
		++steps;
		const server_net::connection conn = 1 + (header & 3);
		switch((header >> 2) & 3) {
		case 0: {
			const std::string text(payload, len);
			if(text.find('\0') == std::string::npos) {
				simple_kvl::string_span image;
				const std::unique_ptr<char[]> owner = simple_kvl::gzip_text(text.c_str(), image);
				net.inbox.push_back({conn, std::vector<char>(image.begin(), image.end()), false});
			}
			break;
		}
		case 1:
			net.inbox.push_back({conn, std::vector<char>(payload, payload + len), false});
			break;
		case 2:
			net.inbox.push_back({conn, {}, true});
			break;
		default:
			now += 61;
			break;
		}
		// A pass may end early on a bad message; the rest waits for the next one.
		for(int i = 0; i < 3 && srv.pass(); ++i) {
		}
	}

	const simple_kvl::child_nodes& users = srv.games_and_users_list().root().children("user");
	check(users.size() == srv.players().size(), "one [user] per logged-in user");
	std::size_t members = srv.lobby().nobservers();
	for(const auto& g : srv.games()) {
		members += g->nplayers() + g->nobservers();
	}
	for(const auto& p : srv.players()) {
		check(!srv.not_logged_in().is_member(p.first), "a user both logged in and not");
		// In the lobby or in one game: never in neither, never in two.
		std::size_t places = srv.lobby().is_member(p.first) ? 1 : 0;
		for(const auto& g : srv.games()) {
			places += g->is_member(p.first) ? 1 : 0;
		}
		check(places == 1, "a logged-in user in no place or in two");
	}
	check(members == srv.players().size(), "lobby or game members without a user record");
	return 0;
}
