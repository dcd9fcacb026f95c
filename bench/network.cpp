// Loopback throughput of the worker pool: many 1 KB documents sent as gzip
// KVL text, and one 50 MB frame. Prints messages/s, MB/s and peak memory.
// Then [turn]s just short of and just past 1 MB of text, the size from which
// a received document gives its memory back, while as many elements are held
// as a client holds: the time a MB to receive and free them, and what the
// lobby's give-back after each larger one adds. Measured: the worker's
// give-back +1 to +5 %, the lobby's within the noise (-11 to -2 %); a
// give-back that cost more than a few percent would have to run less often.

#include "bench_support.hpp"

#include "base/node_pool.hpp"
#include "network/network_worker.hpp"
#include "network/socket_io.hpp"
#include "serialization/writer.hpp"

#include <SDL_net.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
	return std::chrono::duration<double>(clock_type::now() - start).count();
}

long peak_rss_kb()
{
	rusage ru{};
	getrusage(RUSAGE_SELF, &ru);
	return ru.ru_maxrss;
}

struct socket_pair
{
	TCPsocket sender = nullptr;
	TCPsocket receiver = nullptr;
};

// A port p with p and p + 1 free a moment ago.
Uint16 free_port_pair()
{
	for(;;) {
		const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		socklen_t len = sizeof(addr);
		::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
		::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
		const Uint16 port = ntohs(addr.sin_port);
		addr.sin_port = htons(static_cast<Uint16>(port + 1));
		const int fd2 = ::socket(AF_INET, SOCK_STREAM, 0);
		const bool next_free = ::bind(fd2, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
		::close(fd);
		::close(fd2);
		if(next_free && port < 65535) {
			return port;
		}
	}
}

socket_pair connect_pair(Uint16 port)
{
	IPaddress listen_ip;
	SDLNet_ResolveHost(&listen_ip, nullptr, port);
	TCPsocket server = SDLNet_TCP_Open(&listen_ip);
	if(server == nullptr) {
		std::fprintf(stderr, "cannot listen on port %u: %s\n", port, SDLNet_GetError());
		std::exit(1);
	}
	IPaddress ip;
	SDLNet_ResolveHost(&ip, "127.0.0.1", port);
	socket_pair p;
	p.sender = SDLNet_TCP_Open(&ip);
	p.receiver = SDLNet_TCP_Accept(server);
	SDLNet_TCP_Close(server);
	if(p.sender == nullptr || p.receiver == nullptr) {
		std::fprintf(stderr, "cannot connect on loopback\n");
		std::exit(1);
	}
	network::platform::set_nonblocking(p.sender);
	network::platform::set_nonblocking(p.receiver);
	return p;
}

config one_kb_document(int i)
{
	config doc;
	config& cmd = doc.add_child("command");
	cmd["turn"] = std::to_string(i);
	for(int j = 0; j < 12; ++j) {
		config& move = cmd.add_child("move");
		move["x"] = std::to_string((i * 7 + j) % 40) + "," + std::to_string((i + j) % 40);
		move["y"] = std::to_string((i * 3 + j) % 30) + "," + std::to_string((i * 5 + j) % 30);
		move["unit"] = "Spearman-" + std::to_string(i * 13 + j);
	}
	cmd.add_child("speak")["message"] = std::string("a line of chat ") + std::to_string(i);
	return doc;
}

void documents(socket_pair link, int count)
{
	// A hundred distinct documents, sent round robin, keep the benchmark's own
	// memory out of the pool's figure.
	std::vector<config> docs;
	for(int i = 0; i < 100; ++i) {
		docs.push_back(one_kb_document(i));
	}
	std::vector<std::size_t> text_sizes;
	for(const config& d : docs) {
		std::ostringstream text;
		config_writer(text, false, "").write(d);
		text_sizes.push_back(text.str().size());
	}
	std::size_t text_bytes = 0;
	const auto start = clock_type::now();
	for(int i = 0; i < count; ++i) {
		const std::size_t k = static_cast<std::size_t>(i) % docs.size();
		text_bytes += text_sizes[k];
		worker_pool::queue_data(link.sender, docs[k], true);
	}
	int received = 0;
	unsigned idle_polls = 0;
	worker_pool::request_receive(link.receiver);
	while(received < count) {
		config doc;
		if(worker_pool::take_received(doc, link.receiver) != nullptr) {
			++received;
			if(received < count) {
				worker_pool::request_receive(link.receiver);
			}
			continue;
		}
		// Poll like a program's main loop would, without hammering the pool's locks.
		if(++idle_polls % 1024 == 0) {
			if(worker_pool::take_failed_socket() != nullptr) {
				std::fprintf(stderr, "transfer failed after %d messages\n", received);
				std::exit(1);
			}
			if(seconds_since(start) > 120) {
				const worker_pool::pool_state st = worker_pool::get_pool_state();
				std::fprintf(stderr, "stalled after %d messages: %zu workers, %d idle, %zu queued, %zu requests\n",
					received, st.worker_threads, st.idle_workers, st.send_queue, st.read_requests);
				std::exit(1);
			}
		}
		sched_yield();
	}
	const double secs = seconds_since(start);
	const double wire = worker_pool::socket_statistics(link.receiver).second.total_bytes;
	std::printf("1 KB gzip documents: %d in %.3f s (%zu worker threads): %.0f messages/s, %.1f MB/s of KVL text, %.1f MB/s on the wire"
				" (%.0f bytes per frame), peak memory %ld KB\n",
		count, secs, worker_pool::get_pool_state().worker_threads, count / secs, text_bytes / secs / 1e6, wire / secs / 1e6, wire / count, peak_rss_kb());
}

void big_frame(socket_pair link, std::size_t size)
{
	worker_pool::raw_data_scope raw(true);
	std::vector<char> payload(size, 'k');
	payload[0] = 31;
	const long before = peak_rss_kb();
	const auto start = clock_type::now();
	worker_pool::queue_raw_data(link.sender, payload.data(), payload.size());
	worker_pool::request_receive(link.receiver);
	std::vector<char> got;
	while(worker_pool::take_received_raw(got) == nullptr) {
		if(worker_pool::take_failed_socket() != nullptr) {
			std::fprintf(stderr, "transfer failed\n");
			std::exit(1);
		}
		SDL_Delay(1);
	}
	const double secs = seconds_since(start);
	if(got.size() != size + 1) {
		std::fprintf(stderr, "frame of %zu bytes received as %zu\n", size, got.size());
		std::exit(1);
	}
	std::printf("one %zu MB frame: %.3f s, %.1f MB/s, peak memory %ld KB (%ld KB before the transfer)\n",
		size >> 20, secs, size / secs / 1e6, peak_rss_kb(), before);
}

std::size_t elements(const config& cfg)
{
	std::size_t n = 1;
	for(const auto child : cfg.all_children()) {
		n += elements(child.cfg);
	}
	return n;
}

/** A [turn] of 1 KB commands and its gzip frame, its text @a bytes long or just past. */
std::pair<std::size_t, std::string> turn_frame(std::size_t bytes)
{
	config doc;
	config& turn = doc.add_child("turn");
	std::size_t text_size = 0;
	for(int i = 0; text_size < bytes; ++i) {
		const config one = one_kb_document(i);
		turn.add_child("command", *one.child("command"));
		if(i % 50 == 49) {
			std::ostringstream text;
			config_writer(text, false, "").write(doc);
			text_size = text.str().size();
		}
	}
	std::ostringstream gzip;
	{
		config_writer writer(gzip, true, "");
		writer.write(doc);
	}
	return {text_size, gzip.str()};
}

/** Receives @a frame on @a link and frees it; the seconds it took. */
double receive_and_free(socket_pair link, const std::string& frame)
{
	const auto start = clock_type::now();
	worker_pool::queue_raw_data(link.sender, frame.data(), frame.size());
	worker_pool::request_receive(link.receiver);
	config got;
	while(worker_pool::take_received(got, link.receiver) == nullptr) {
		if(worker_pool::take_failed_socket() != nullptr) {
			std::fprintf(stderr, "transfer failed\n");
			std::exit(1);
		}
		sched_yield();
	}
	got.clear();
	return seconds_since(start);
}

void large_documents(socket_pair link, int count)
{
	config game_cfg = bench::read_game_data();
	// As many elements as a game's data and state hold.
	config& held = game_cfg.add_child("held");
	for(int i = 0; i < 150000; ++i) {
		config& unit = held.add_child("unit");
		unit["id"] = "unit-" + std::to_string(i);
		unit["x"] = std::to_string(i % 97);
		unit["y"] = std::to_string(i % 89);
		unit.add_child("modifications").add_child("trait")["id"] = "strong";
	}
	// Just past and just short of the size from which the worker gives the memory back; alternate rounds.
	const auto below = turn_frame((std::size_t(1) << 20) - (std::size_t(40) << 10));
	const auto above = turn_frame((std::size_t(1) << 20) + (std::size_t(8) << 10));
	double below_secs = 0, above_secs = 0;
	for(int i = 0; i < count; ++i) {
		below_secs += receive_and_free(link, below.second);
		above_secs += receive_and_free(link, above.second);
	}
	const double below_rate = below_secs / below.first * 1e9, above_rate = above_secs / above.first * 1e9;
	std::printf("[turn]s of %zu and %zu bytes of text (%zu elements held), received and freed: %.2f and %.2f"
				" ms a MB, the memory given back with the larger %+.1f %%\n",
		below.first, above.first, elements(game_cfg), below_rate / count, above_rate / count,
		(above_rate / below_rate - 1) * 100);
	// The lobby gives back once more after handling one.
	double once_secs = 0, twice_secs = 0;
	for(int i = 0; i < count; ++i) {
		once_secs += receive_and_free(link, above.second);
		const auto start = clock_type::now();
		receive_and_free(link, above.second);
		node_pool_give_back();
		twice_secs += seconds_since(start);
	}
	std::printf("the larger with the lobby's give-back after it: %+.1f %%, peak memory %ld KB\n",
		(twice_secs / once_secs - 1) * 100, peak_rss_kb());
}

} // namespace

int main(int argc, char** argv)
{
	const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
	if(SDLNet_Init() != 0) {
		std::fprintf(stderr, "SDLNet_Init: %s\n", SDLNet_GetError());
		return 1;
	}
	const Uint16 port = free_port_pair();
	{
		worker_pool_manager pool(2, 0);
		const socket_pair small = connect_pair(port);
		documents(small, count);
		const socket_pair large = connect_pair(static_cast<Uint16>(port + 1));
		big_frame(large, std::size_t(50) << 20);
		large_documents(small, 30);
		for(TCPsocket s : {small.sender, small.receiver, large.sender, large.receiver}) {
			worker_pool::release_socket(s);
			SDLNet_TCP_Close(s);
		}
	}
	SDLNet_Quit();
	return 0;
}
