// One hosted game with two players and 50 observers: how many [turn]
// documents per second the server relays to every other member, and how many
// gzip images it makes for them. Targets (counts, not times): none for an
// unchanged turn, one for all receivers of an observer's chat.

#include "base/log.hpp"
#include "server/input_stream.hpp"
#include "server/server.hpp"
#include "server/simple_kvl.hpp"
#include "server/transport.hpp"

#include "gated_benchmark.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

/** Queues received images and only counts what the server sends. */
class counting_transport : public server_net::transport
{
public:
	// Hands out numbers from 1 upwards, because accept_connection() uses 0 to say that nobody is
	// waiting. The number stays queued until the server accepts it.
	server_net::connection connect()
	{
		const server_net::connection conn = next_++;
		to_accept_.push_back(conn);
		return conn;
	}
	// Stores a copy, so the same image can be delivered again and again, as run_relay() does.
	void deliver(server_net::connection conn, const std::vector<char>& image) { inbox_.emplace_back(conn, image); }

	server_net::connection accept_connection() override
	{
		if(to_accept_.empty()) {
			return 0;
		}
		const server_net::connection conn = to_accept_.front();
		to_accept_.pop_front();
		return conn;
	}
	// Returns one image per call, in order of delivery across all connections. With an empty inbox
	// it returns 0 and leaves buf as it was.
	server_net::connection receive_raw_data(std::vector<char>& buf) override
	{
		if(inbox_.empty()) {
			return 0;
		}
		const server_net::connection conn = inbox_.front().first;
		buf = inbox_.front().second;
		// The pop destroys the front element, so both its number and its image have to be taken
		// before this.
		inbox_.pop_front();
		return conn;
	}
	void raise_pending_error() override {}
	void send_raw_data(const char*, int len, server_net::connection) override
	{
		// Counted once per receiver, so a document relayed to 51 members adds 51 here, however
		// many of them share one payload.
		++sends;
		bytes += static_cast<std::uint64_t>(len);
	}
	void send_payload(const server_net::shared_payload& payload, server_net::connection conn) override
	{
		// Goes through send_raw_data() so that shared and plain sends end up in the same two
		// counters.
		send_raw_data(payload->data(), static_cast<int>(payload->size()), conn);
	}
	void disconnect(server_net::connection) override {}
	void queue_disconnect(server_net::connection) override {}
	server_net::pending_stats get_pending_stats() override { return {}; }
	server_net::connection_stats get_connection_stats(server_net::connection) override { return {}; }
	std::string ip_address(server_net::connection conn) override
	{
		return "10.0." + std::to_string(conn / 250) + "." + std::to_string(conn % 250 + 1);
	}
	std::unique_ptr<server_net::pending_connect> start_connect(const std::string&, int) override
	{
		return std::make_unique<server_net::unreachable_connect>();
	}

	std::uint64_t sends = 0;
	std::uint64_t bytes = 0;

private:
	server_net::connection next_ = 1;
	std::deque<server_net::connection> to_accept_;
	std::deque<std::pair<server_net::connection, std::vector<char>>> inbox_;
};

std::vector<char> gzip(const std::string& text)
{
	simple_kvl::document doc(text.c_str(), simple_kvl::keep_compressed);
	const simple_kvl::string_span image = doc.output_compressed();
	// The span does not own its bytes, so they are copied out while doc still exists.
	return std::vector<char>(image.begin(), image.end());
}

constexpr int observer_count = 50;

/** A configuration file without a chat limit, so that the chat relay can be timed; removed at the end. */
struct config_file
{
	config_file()
	{
		// A writable array, not a pointer to a literal: mkstemp() replaces the six X characters in
		// place with the name it chose.
		char name[] = "/tmp/korvane_bench_relay_XXXXXX";
		const int fd = mkstemp(name);
		if(fd >= 0) {
			const std::string text = "max_messages=\"0\"\n";
			// path is set only once the whole text is written; until then it is empty, which the
			// destructor takes to mean that there is nothing to unlink.
			if(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
				path = name;
			}
			close(fd);
		}
	}
	~config_file()
	{
		if(!path.empty()) {
			unlink(path.c_str());
		}
	}
	std::string path;
};

/** A started game: host "host" (side 1, the current player), "guest" on side 2 and the observers. */
struct relay_game
{
	// The comma expression runs quiet() before the server's constructor is entered, so logging is
	// already turned down while the server starts. Its result is discarded and net is what gets
	// passed.
	relay_game() : input("/var/run/korvaned/socket"), srv((quiet(), net), input, file.path)
	{
		std::vector<server_net::connection> users;
		// The server accepts one connection per pass.
		for(int i = 0; i < observer_count + 2; ++i) {
			users.push_back(net.connect());
			srv.pass();
		}
		for(const server_net::connection c : users) {
			net.deliver(c, gzip("[version]\nversion=\"1.4.1\"\n[/version]\n"));
		}
		// One pass has to take in all 52 queued messages. The constructor makes no further passes
		// to catch up, and each later stage builds on the one before.
		srv.pass();
		for(std::size_t i = 0; i < users.size(); ++i) {
			const std::string name = i == 0 ? "host" : i == 1 ? "guest" : "watcher" + std::to_string(i);
			net.deliver(users[i], gzip("[login]\nusername=\"" + name + "\"\n[/login]\n"));
		}
		srv.pass();
		host = users[0];
		guest = users[1];
		observer = users[2];
		net.deliver(host, gzip("[create_game]\nname=\"bench\"\n[/create_game]\n"));
		srv.pass();
		net.deliver(host, gzip("id=\"duel\"\nturns=\"50\"\n"
							   "[side]\ncontroller=\"human\"\nside=\"1\"\nteam_name=\"a\"\n[/side]\n"
							   "[side]\ncontroller=\"network\"\nside=\"2\"\nteam_name=\"b\"\n[/side]\n"));
		srv.pass();
		// Only valid after the pass that handled [create_game]: back() needs a game in the list,
		// and the joins below need its id.
		const std::string id = std::to_string(srv.games().back()->id());
		net.deliver(guest, gzip("[join]\nid=\"" + id + "\"\n[/join]\n"));
		// Indexes 2 to 51 are the 50 observers; 0 and 1 are the two players.
		for(int i = 2; i < observer_count + 2; ++i) {
			net.deliver(users[static_cast<std::size_t>(i)], gzip("[join]\nid=\"" + id + "\"\nobserve=\"yes\"\n[/join]\n"));
		}
		srv.pass();
		net.deliver(host, gzip("[start_game]\n[/start_game]\n"));
		srv.pass();
	}

	static int quiet()
	{
		lg::set_log_domain_severity("all", -1);
		return 0;
	}

	// The order of these members matters. The server is built from the file's path, net and input,
	// so it is declared after them; on destruction it goes first and the configuration file is
	// removed last.
	config_file file;
	counting_transport net;
	input_stream input;
	server srv;
	server_net::connection host = 0;
	server_net::connection guest = 0;
	server_net::connection observer = 0;
};

// The sender is given as a pointer to member because the game, and with it the connection numbers,
// exists only inside this function. gzips_per_relay is an upper limit, not an expected value.
void run_relay(benchmark::State& state, server_net::connection relay_game::*sender, const std::string& text,
	double gzips_per_relay, const char* target)
{
	relay_game g;
	const std::vector<char> image = gzip(text);
	// Both counters are read after the game is set up and the image is compressed, so the loop's
	// differences leave out the logins, the joins and that compression.
	const std::uint64_t sends_before = g.net.sends;
	const std::uint64_t gzips_before = simple_kvl::compression_counters().compressions;
	for(auto _ : state) {
		g.net.deliver(g.*sender, image);
		g.srv.pass();
	}
	const std::uint64_t gzips = simple_kvl::compression_counters().compressions - gzips_before;
	const double relays = static_cast<double>(state.iterations());
	const double sends = static_cast<double>(g.net.sends - sends_before);
	// There are 52 members, so each relay needs at least 51 sends: 5,100,000 for 100000 relays.
	// Additional sends do not fail the check.
	if(sends < relays * (observer_count + 1)) {
		const std::string why = "a turn did not reach every other member: " + std::to_string(sends) + " sends, "
			+ std::to_string(g.srv.games().size()) + " games, "
			+ (g.srv.games().empty() ? std::string()
									 : std::to_string(g.srv.games().back()->nplayers()) + " players "
					   + std::to_string(g.srv.games().back()->nobservers()) + " observers "
					   + std::to_string(g.srv.games().back()->started()));
		state.SkipWithError(why.c_str());
	}
	state.counters["relays_per_s"] = benchmark::Counter(relays, benchmark::Counter::kIsRate);
	state.counters["sends_per_s"] = benchmark::Counter(sends, benchmark::Counter::kIsRate);
	state.counters["gzips_per_relay"] = static_cast<double>(gzips) / relays;
	state.counters["gzips"] = static_cast<double>(gzips);
	// Compares totals: a limit of 0 fails on a single compression in the whole run, and a limit of
	// 1 allows 100000 for 100000 relays.
	bench::gate().check(static_cast<double>(gzips) <= gzips_per_relay * relays, target);
}

// The current player's moves: relayed and recorded with the image they came in.
void BM_relay_unchanged_turn(benchmark::State& state)
{
	run_relay(state, &relay_game::host,
		"[turn]\n[command]\n[move]\nx=\"10,11,12,13\"\ny=\"4,4,5,5\"\n[/move]\n[/command]\n"
		"[command]\n[attack]\nweapon=\"1\"\n[attack_source]\nx=\"13\"\ny=\"5\"\n[/attack_source]\n"
		"[attack_target]\nx=\"14\"\ny=\"5\"\n[/attack_target]\n[random]\nvalue=\"42\"\n[/random]\n"
		"[/attack]\n[/command]\n[/turn]\n",
		0, "no gzip image for an unchanged turn");
}
// With a fixed iteration count the library makes no trial runs of growing length, each of which
// would build a new game and check the gate again.
BENCHMARK(BM_relay_unchanged_turn)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// An observer's chat: the server names the sender, so it compresses it once for all receivers.
void BM_relay_observer_chat(benchmark::State& state)
{
	// Compressing separately for each receiver would make 51 images per chat and fail the limit of
	// 1.
	run_relay(state, &relay_game::observer,
		"[turn]\n[command]\n[speak]\nmessage=\"nice move\"\nside=\"1\"\nteam_name=\"\"\n"
		"[/speak]\n[/command]\n[/turn]\n",
		1, "one gzip image for all receivers of a chat");
}
BENCHMARK(BM_relay_observer_chat)->Iterations(100000)->Unit(benchmark::kMicrosecond);

} // namespace

GATED_BENCHMARK_MAIN();
