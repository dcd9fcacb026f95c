#include "network/network.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "network/loopback.hpp"
#include "network/network_worker.hpp"
#include "network/thread.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <SDL_timer.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using korvane::test::frame_of;
using korvane::test::free_port;
using korvane::test::gzip_of;
using korvane::test::wait_until;

// Real time bound for anything that waits on the loopback interface.
constexpr unsigned wait_ms = 5000;

std::uint32_t real_ticks()
{
	return SDL_GetTicks();
}

// ---- A peer driven by hand over plain descriptors --------------------------

std::string be32(std::uint32_t v)
{
	const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
	return std::string(b, 4);
}

std::uint32_t from_be32(const std::string& s)
{
	const auto* b = reinterpret_cast<const unsigned char*>(s.data());
	return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

class raw_peer
{
public:
	explicit raw_peer(int fd) : fd_(fd) {}
	~raw_peer() { close(); }
	raw_peer(const raw_peer&) = delete;
	raw_peer& operator=(const raw_peer&) = delete;

	static std::unique_ptr<raw_peer> connect_to(int port)
	{
		const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		addr.sin_port = htons(static_cast<std::uint16_t>(port));
		if(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
			::close(fd);
			return nullptr;
		}
		return std::make_unique<raw_peer>(fd);
	}

	void write(const std::string& bytes) const
	{
		ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
	}

	/** Up to @a n bytes arriving within @a timeout_ms; fewer when the peer closes or time runs out. */
	std::string read(std::size_t n, int timeout_ms = wait_ms) const { return korvane::test::read_some(fd_, n, timeout_ms); }

	/** Whether the other end has closed the connection (within @a timeout_ms). */
	bool sees_close(int timeout_ms = wait_ms) const
	{
		pollfd p{fd_, POLLIN, 0};
		if(::poll(&p, 1, timeout_ms) <= 0) {
			return false;
		}
		char c;
		// Closed with our bytes unread, the other end resets the connection.
		const ssize_t n = ::recv(fd_, &c, 1, 0);
		return n == 0 || (n < 0 && errno == ECONNRESET);
	}

	void close()
	{
		if(fd_ >= 0) {
			::close(fd_);
			fd_ = -1;
		}
	}

private:
	int fd_;
};

class raw_listener
{
public:
	raw_listener() : port_(free_port())
	{
		fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
		const int on = 1;
		::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_ANY);
		addr.sin_port = htons(static_cast<std::uint16_t>(port_));
		ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd_, 8) == 0;
	}
	~raw_listener() { ::close(fd_); }
	raw_listener(const raw_listener&) = delete;
	raw_listener& operator=(const raw_listener&) = delete;

	bool ok() const { return ok_; }
	int port() const { return port_; }

	std::unique_ptr<raw_peer> accept(int timeout_ms = wait_ms) const
	{
		pollfd p{fd_, POLLIN, 0};
		if(::poll(&p, 1, timeout_ms) <= 0) {
			return nullptr;
		}
		const int fd = ::accept(fd_, nullptr, nullptr);
		return fd < 0 ? nullptr : std::make_unique<raw_peer>(fd);
	}

private:
	int port_;
	int fd_ = -1;
	bool ok_ = false;
};

// ---- Helpers over the network API -----------------------------------------

network::connection accept_within(unsigned ms = wait_ms)
{
	const std::uint32_t start = real_ticks();
	for(;;) {
		if(const network::connection n = network::accept_connection()) {
			return n;
		}
		if(real_ticks() - start >= ms) {
			return 0;
		}
		SDL_Delay(1);
	}
}

/** Our own client connected to our own listening socket, both ends in this process. */
struct loopback
{
	loopback() : port(free_port()), server(std::make_unique<network::server_manager>(port))
	{
		client = network::connect_blocking("127.0.0.1", port);
		accepted = accept_within();
	}

	int port;
	std::unique_ptr<network::server_manager> server;
	network::connection client = 0;
	network::connection accepted = 0;
};

config sample_document()
{
	config doc;
	doc["name"] = "Ferryman's Crossing";
	doc["turn"] = "7";
	config& side = doc.add_child("side");
	side["gold"] = "120";
	side["leader"] = "Halvard \xc3\x96rn";
	config& unit = side.add_child("unit");
	unit["x"] = "3";
	unit["y"] = "11";
	doc.add_child("note")["text"] = "line one\nline two";
	return doc;
}

/** Log lines of the network domain at @a level written while it lives. */
class network_log_capture
{
public:
	explicit network_log_capture(int level)
		: previous_(lg::get_log_domain_severity("network"))
		, scope_(out_)
	{
		lg::set_log_domain_severity("network", level);
	}
	~network_log_capture() { lg::set_log_domain_severity("network", previous_); }

	std::string text() const { return out_.str(); }

private:
	int previous_;
	std::ostringstream out_;
	lg::output_scope scope_;
};

class ping_timeout_scope
{
public:
	explicit ping_timeout_scope(int seconds) : previous_(network::ping_timeout) { network::ping_timeout = seconds; }
	~ping_timeout_scope() { network::ping_timeout = previous_; }

private:
	int previous_;
};

class network_test : public ::testing::Test
{
protected:
	// Joins the threads of connection attempts that were given up.
	threading::manager threads_;
	network::manager layer_{1, 0};
};

// ---- Connections ------------------------------------------------------------

TEST(network_no_layer, receiving_without_a_manager_gives_nothing)
{
	config doc;
	EXPECT_EQ(network::receive_data(doc), 0);
	std::vector<char> raw;
	EXPECT_EQ(network::receive_raw_data(raw), 0);
	EXPECT_EQ(network::connection_count(), 0);
	EXPECT_FALSE(network::is_server());
}

TEST_F(network_test, a_connection_beyond_what_select_can_watch_is_refused)
{
	const int port = free_port();
	network::server_manager server(port);
	rlimit old{};
	ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
	if(old.rlim_max != RLIM_INFINITY && old.rlim_max < FD_SETSIZE + 16) {
		GTEST_SKIP() << "the descriptor limit is too low to reach FD_SETSIZE";
	}
	rlimit raised = old;
	raised.rlim_cur = FD_SETSIZE + 16;
	ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);

	// Use up every descriptor below FD_SETSIZE, so the next accepted socket lands above it.
	std::vector<int> fillers;
	for(int fd = ::open("/dev/null", O_RDONLY); fd >= 0 && fd < FD_SETSIZE; fd = ::open("/dev/null", O_RDONLY)) {
		fillers.push_back(fd);
	}
	auto peer = raw_peer::connect_to(port);
	ASSERT_NE(peer, nullptr);
	peer->write(be32(0));
	network_log_capture log(1);
	EXPECT_EQ(accept_within(300), 0);
	// Our unread handshake makes the close a reset: anything but data will do.
	EXPECT_EQ(peer->read(1), "");
	EXPECT_NE(log.text().find("no room to watch a new connection"), std::string::npos) << log.text();
	EXPECT_EQ(network::pending_handshake_count(), 0u);

	for(int fd : fillers) {
		::close(fd);
	}
	// Descriptors came back: an honest client is served again.
	auto honest = raw_peer::connect_to(port);
	ASSERT_NE(honest, nullptr);
	honest->write(be32(0));
	EXPECT_NE(accept_within(), 0);
	::setrlimit(RLIMIT_NOFILE, &old);
}

TEST_F(network_test, numbers_and_handshake_as_assigned)
{
	const int port = free_port();
	network::server_manager server(port);
	ASSERT_TRUE(network::is_server());

	// A peer of our own kind, driven by hand: it opens with 0 and learns its number.
	auto peer = raw_peer::connect_to(port);
	ASSERT_NE(peer, nullptr);
	peer->write(be32(0));
	const network::connection first = accept_within();
	ASSERT_NE(first, 0);
	EXPECT_EQ(from_be32(peer->read(4)), static_cast<std::uint32_t>(first));
	// The listening socket's entry took a number before it.
	EXPECT_GE(first, 2);

	const network::connection client = network::connect_blocking("127.0.0.1", port);
	EXPECT_EQ(client, first + 1);
	const network::connection accepted = accept_within();
	EXPECT_EQ(accepted, first + 2);
	EXPECT_EQ(network::connection_count(), 3);
	EXPECT_EQ(network::nconnections(), 3);

	EXPECT_EQ(network::ip_address(first), "127.0.0.1");
	EXPECT_EQ(network::ip_address(client), "127.0.0.1");

	// Numbers are never reused.
	EXPECT_TRUE(network::disconnect(accepted));
	EXPECT_TRUE(network::disconnect(client));
	const network::connection again = network::connect_blocking("127.0.0.1", port);
	EXPECT_EQ(again, first + 3);
	EXPECT_EQ(accept_within(), first + 4);
}

TEST_F(network_test, unknown_numbers)
{
	try {
		network::ip_address(4711);
		FAIL() << "no error";
	} catch(const network::error& e) {
		EXPECT_EQ(e.message, "invalid network handle");
		EXPECT_EQ(e.connection, 0);
	}
	// Not open and no entry: nothing to do, and that is no failure.
	EXPECT_TRUE(network::disconnect(4711));
	// Sending to it is only logged.
	config doc = sample_document();
	network_log_capture log(0);
	network::send_data(doc, 4711, true);
	EXPECT_NE(log.text().find("Error: socket: 4711\tnot found in connection_map. Not sending...\n"), std::string::npos);
}

TEST_F(network_test, failures_to_open)
{
	const int closed_port = free_port();
	try {
		network::connect_blocking("127.0.0.1", closed_port);
		FAIL() << "no error";
	} catch(const network::error& e) {
		EXPECT_EQ(e.message, "Could not connect to host");
		EXPECT_EQ(e.connection, 0);
	}

	raw_listener taken;
	ASSERT_TRUE(taken.ok());
	{
		network::server_manager optional(taken.port(), network::server_manager::server_optional);
		EXPECT_FALSE(network::is_server());
	}
	try {
		network::server_manager required(taken.port(), network::server_manager::server_required);
		FAIL() << "no error";
	} catch(const network::error& e) {
		EXPECT_EQ(e.message, "Could not bind to port");
	}
	EXPECT_FALSE(network::is_server());
	EXPECT_EQ(network::connection_count(), 0);
}

TEST_F(network_test, nested_managers_change_nothing)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	{
		network::manager nested(4, 4);
		network::server_manager second(free_port());
		EXPECT_EQ(network::connection_count(), 2);
	}
	EXPECT_TRUE(network::is_server());
	config doc = sample_document();
	network::send_data(doc, lb.client, true);
	config got;
	EXPECT_EQ(network::receive_data_timeout(got, lb.accepted, wait_ms), lb.accepted);
	EXPECT_EQ(got, doc);
}

// A waiter that gives up at a chosen poll and counts its polls.
class counting_waiter : public threading::waiter
{
public:
	explicit counting_waiter(int abort_at) : abort_at_(abort_at) {}
	ACTION poll() override { return ++polls_ >= abort_at_ ? abort_waiting : keep_waiting; }
	int polls() const { return polls_; }

private:
	int abort_at_;
	int polls_ = 0;
};

TEST(network_connect, asynchronous_connect_and_its_abort)
{
	const int port = free_port();
	network::connection made = 0;
	{
		threading::manager threads;
		network::manager layer(1, 0);
		network::server_manager server(port);

		counting_waiter patient(1000000);
		made = network::connect("127.0.0.1", port, patient);
		ASSERT_NE(made, 0);
		EXPECT_GE(patient.polls(), 1);
		EXPECT_EQ(network::connection_count(), 1);
		EXPECT_NE(accept_within(), 0);

		// Giving up at the first poll: no connection, whatever the attempt's thread still does.
		counting_waiter impatient(1);
		EXPECT_EQ(network::connect("127.0.0.1", port, impatient), 0);
		EXPECT_EQ(impatient.polls(), 1);
		EXPECT_EQ(network::connection_count(), 2);

		// A failed attempt is reported by connect itself.
		counting_waiter waiter(1000000);
		try {
			network::connect("127.0.0.1", free_port(), waiter);
			FAIL() << "no error";
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, "Could not connect to host");
			EXPECT_EQ(e.connection, 0);
		}
	}
	// The given-up attempt was joined with the thread manager, and took no number.
	EXPECT_EQ(threading::detached_thread_count(), 0u);
	network::manager layer(1, 0);
	network::server_manager server(port);
	const network::connection next = network::connect_blocking("127.0.0.1", port);
	EXPECT_GT(next, made);
	// Numbers used since: the accepted peer and the new listening socket; the
	// given-up attempt took none.
	EXPECT_EQ(next, made + 3);
}

TEST(network_connect, a_host_that_never_answers_is_given_up_and_never_waited_for)
{
	korvane::test::hanging_listener host;
	if(!host.hangs()) {
		GTEST_SKIP() << "this system answers every connection request";
	}
	const auto start = std::chrono::steady_clock::now();
	{
		threading::manager threads;
		network::manager layer(1, 0);
		// Each look at the clock is half a second later: the time limit passes within a few polls.
		std::atomic<std::uint32_t> now{1000};
		const lg::clock_scope clock(lg::clock{[&] { return now += 500; }});
		counting_waiter patient(1000000);
		try {
			network::connect("127.0.0.1", host.port(), patient);
			ADD_FAILURE() << "no error";
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, "Could not connect to host");
		}
		EXPECT_GE(patient.polls(), 1);
		EXPECT_LE(patient.polls(), 25);
		EXPECT_EQ(network::connection_count(), 0);
	}
	// The attempt still hangs in the system: the thread manager left it.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(network_connect, an_attempt_is_looked_at_without_waiting)
{
	korvane::test::hanging_listener silent;
	if(!silent.hangs()) {
		GTEST_SKIP() << "this system answers every connection request";
	}
	const int port = free_port();
	threading::manager threads;
	network::manager layer(1, 0);
	network::server_manager server(port);
	{
		// Each look at the clock is a second later: the time limit passes within a few looks.
		std::atomic<std::uint32_t> now{1000};
		const lg::clock_scope clock(lg::clock{[&] { return now += 1000; }});
		network::connect_attempt hanging("127.0.0.1", silent.port());
		int looks = 0;
		try {
			while(hanging.poll() == 0) {
				++looks;
			}
			ADD_FAILURE() << "connected to a host that never answers";
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, "Could not connect to host");
		}
		EXPECT_GE(looks, 1);
		EXPECT_LE(looks, 10);
	}
	// One that is made shows up at a later look, and is the layer's connection from then on.
	network::connect_attempt attempt("127.0.0.1", port);
	network::connection made = 0;
	for(int i = 0; i < 500 && made == 0; ++i) {
		made = attempt.poll(10);
	}
	ASSERT_NE(made, 0);
	EXPECT_EQ(attempt.poll(), made);
	EXPECT_EQ(network::connection_count(), 1);
	EXPECT_NE(accept_within(), 0);
	// Given up while under way: nothing is left in the layer.
	{
		network::connect_attempt given_up("127.0.0.1", silent.port());
		EXPECT_EQ(given_up.poll(), 0);
	}
	EXPECT_EQ(network::connection_count(), 2);
}

TEST(network_connect, hosts_that_would_listen_are_refused)
{
	const int port = free_port();
	network::manager layer(1, 0);
	// SDL_net listens on an address of any host or none.
	for(const char* host : {"", "0.0.0.0", "255.255.255.255"}) {
		try {
			network::connect_blocking(host, port);
			ADD_FAILURE() << "no error for '" << host << "'";
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, "Could not connect to host") << host;
		}
		EXPECT_FALSE(network::is_server()) << host;
		EXPECT_EQ(network::connection_count(), 0) << host;
		EXPECT_THROW(network::connect_blocking("127.0.0.1", port), network::error)
			<< "something listens after '" << host << "'";
	}
}

// ---- Handshake --------------------------------------------------------------

TEST_F(network_test, accepting_side_checks_and_times_out_handshakes)
{
	// The workers read the tick clock too.
	std::atomic<std::uint32_t> now{1000};
	const lg::clock_scope clock(lg::clock{[&] { return now.load(); }});
	const network::handshake_timeout_scope handshake(2000);
	const int port = free_port();
	network::server_manager server(port);

	// Silent: holds a pending slot until the time-out, then is closed.
	auto silent = raw_peer::connect_to(port);
	ASSERT_TRUE(wait_until([] {
		network::accept_connection();
		return network::pending_handshake_count() == 1;
	}));
	now += 1999;
	EXPECT_EQ(network::accept_connection(), 0);
	EXPECT_EQ(network::pending_handshake_count(), 1u);
	now += 1;
	EXPECT_EQ(network::accept_connection(), 0);
	EXPECT_EQ(network::pending_handshake_count(), 0u);
	EXPECT_TRUE(silent->sees_close());

	// A value other than 0 is not one of our clients.
	auto stranger = raw_peer::connect_to(port);
	stranger->write("GET / HTTP/1.0\r\n\r\n");
	EXPECT_TRUE(wait_until([&] {
		network::accept_connection();
		return stranger->sees_close(0);
	}));
	EXPECT_EQ(network::pending_handshake_count(), 0u);

	// One that hangs up halfway.
	auto quitter = raw_peer::connect_to(port);
	quitter->write(std::string(2, '\0'));
	ASSERT_TRUE(wait_until([] {
		network::accept_connection();
		return network::pending_handshake_count() == 1;
	}));
	quitter->close();
	EXPECT_TRUE(wait_until([] {
		network::accept_connection();
		return network::pending_handshake_count() == 0;
	}));
	EXPECT_EQ(network::connection_count(), 0);

	// A handshake in two pieces is fine.
	auto slow = raw_peer::connect_to(port);
	slow->write(std::string(2, '\0'));
	ASSERT_TRUE(wait_until([] {
		network::accept_connection();
		return network::pending_handshake_count() == 1;
	}));
	EXPECT_EQ(network::accept_connection(), 0);
	slow->write(std::string(2, '\0'));
	const network::connection n = accept_within();
	ASSERT_NE(n, 0);
	EXPECT_EQ(from_be32(slow->read(4)), static_cast<std::uint32_t>(n));
	EXPECT_EQ(network::connection_count(), 1);

	// A handshake that came while nobody was accepting is not timed out.
	auto late = raw_peer::connect_to(port);
	ASSERT_TRUE(wait_until([] {
		network::accept_connection();
		return network::pending_handshake_count() == 1;
	}));
	late->write(be32(0));
	SDL_Delay(20);
	now += 60000;
	const network::connection m = network::accept_connection();
	ASSERT_NE(m, 0);
	EXPECT_EQ(from_be32(late->read(4)), static_cast<std::uint32_t>(m));
}

TEST_F(network_test, peers_gone_before_they_were_accepted_take_no_turn)
{
	const int port = free_port();
	network::server_manager server(port);
	// Half of them complete their handshake before they go.
	for(int i = 0; i < 4; ++i) {
		auto quitter = raw_peer::connect_to(port);
		ASSERT_NE(quitter, nullptr) << i;
		if(i % 2 == 0) {
			quitter->write(be32(0));
		}
	}
	auto honest = raw_peer::connect_to(port);
	ASSERT_NE(honest, nullptr);
	honest->write(be32(0));
	// Time for the loopback to deliver the quitters' closes.
	SDL_Delay(20);
	const network::connection n = accept_within();
	ASSERT_NE(n, 0);
	EXPECT_EQ(from_be32(honest->read(4)), static_cast<std::uint32_t>(n));
	EXPECT_EQ(network::connection_count(), 1);
	EXPECT_EQ(network::pending_handshake_count(), 0u);
}

struct reply_case
{
	const char* name;
	std::vector<std::string> pieces; ///< what the server sends, piece by piece
	bool close_after;
	bool advance_clock; ///< move the clock past the handshake time-out
	bool fails;
};

TEST_F(network_test, connecting_side_checks_the_reply)
{
	// An empty frame after a good reply decodes to an empty document.
	const std::string empty_frame("\0\0\0\1\0", 5);
	const reply_case cases[] = {
		{"number", {be32(9) + empty_frame}, false, false, false},
		{"number in pieces", {be32(9).substr(0, 1), be32(9).substr(1) + empty_frame}, false, false, false},
		{"number, polled late", {be32(9) + empty_frame}, false, true, false},
		{"zero", {be32(0) + empty_frame}, false, false, true},
		{"cut short", {be32(9).substr(0, 3)}, true, false, true},
		{"never", {}, false, true, true},
	};
	for(const reply_case& c : cases) {
		SCOPED_TRACE(c.name);
		std::atomic<std::uint32_t> now{50};
		const lg::clock_scope clock(lg::clock{[&] { return now.load(); }});
		const network::handshake_timeout_scope handshake(3000);
		raw_listener server;
		ASSERT_TRUE(server.ok());
		const network::connection n = network::connect_blocking("127.0.0.1", server.port());
		auto peer = server.accept();
		ASSERT_NE(peer, nullptr);
		EXPECT_EQ(peer->read(4), be32(0));

		config got;
		for(std::size_t i = 0; i < c.pieces.size(); ++i) {
			peer->write(c.pieces[i]);
			if(i + 1 < c.pieces.size()) {
				// Give the piece time to arrive on its own.
				SDL_Delay(20);
				EXPECT_EQ(network::receive_data(got, n), 0);
			}
		}
		if(c.close_after) {
			peer->close();
		}
		if(c.advance_clock) {
			now += 3000;
		}
		network::error caught;
		bool raised = false;
		network::connection from = 0;
		wait_until([&] {
			try {
				from = network::receive_data(got, n);
			} catch(const network::error& e) {
				caught = e;
				raised = true;
			}
			return raised || from != 0;
		});
		EXPECT_EQ(raised, c.fails);
		if(c.fails) {
			EXPECT_EQ(caught.message, "Remote host disconnected");
			EXPECT_EQ(caught.connection, n);
		} else {
			// The reply took exactly its 4 bytes: the frame after it is whole.
			EXPECT_EQ(from, n);
			EXPECT_TRUE(got.empty());
		}
		// The message is in the inbox before its worker lets go of the
		// socket: a disconnect right after it is carried out when it does.
		EXPECT_TRUE(network::disconnect(n));
		EXPECT_EQ(network::connection_count(), 0);
	}
}

// ---- Documents ----------------------------------------------------------------

TEST_F(network_test, documents_both_ways_in_both_encodings)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	for(const bool gzipped : {true, false}) {
		SCOPED_TRACE(gzipped ? "gzip" : "binary");
		// Several in a row: the binary word tables grow message by message.
		std::vector<config> docs;
		for(int i = 0; i < 3; ++i) {
			config d = sample_document();
			d["index"] = std::to_string(i);
			d.add_child("extra" + std::to_string(i))["word" + std::to_string(i)] = "value";
			docs.push_back(d);
		}
		for(const auto& [from, to] : {std::pair{lb.client, lb.accepted}, std::pair{lb.accepted, lb.client}}) {
			for(const config& d : docs) {
				network::send_data(d, from, gzipped);
			}
			for(const config& d : docs) {
				config got;
				ASSERT_EQ(network::receive_data_timeout(got, to, wait_ms), to);
				EXPECT_EQ(got, d);
			}
		}
	}
}

TEST_F(network_test, sending_to_every_connection_but_one)
{
	const int port = free_port();
	network::server_manager server(port);
	const network::connection c1 = network::connect_blocking("127.0.0.1", port);
	const network::connection a1 = accept_within();
	const network::connection c2 = network::connect_blocking("127.0.0.1", port);
	const network::connection a2 = accept_within();
	ASSERT_NE(a2, 0);

	config doc = sample_document();
	network::send_data_all_except(doc, a1, true);
	// Sent on c1, c2 and a2: a1 hears from c1, a2 from c2, c2 from a2; c1 hears nothing.
	std::vector<network::connection> heard;
	wait_until([&] {
		config got;
		if(const network::connection n = network::receive_data(got)) {
			EXPECT_EQ(got, doc);
			heard.push_back(n);
		}
		return heard.size() == 3;
	});
	std::sort(heard.begin(), heard.end());
	EXPECT_EQ(heard, (std::vector<network::connection>{a1, c2, a2}));

	// An empty document is not sent at all.
	network::send_data(config(), c1, true);
	config got;
	EXPECT_EQ(network::receive_data_timeout(got, a1, 100), 0);
}

TEST_F(network_test, statistics_of_a_transfer)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	EXPECT_EQ(network::get_send_stats(lb.client).total_bytes, 0u);

	config doc = sample_document();
	network::send_data(doc, lb.client, false);
	config got;
	ASSERT_EQ(network::receive_data_timeout(got, lb.accepted, wait_ms), lb.accepted);

	const network::statistics received = network::get_receive_stats(lb.accepted);
	// The receiver counts the frame without its length prefix; the sender all of it.
	EXPECT_GT(received.message_length, 1u);
	EXPECT_EQ(received.message_progress, received.message_length);
	EXPECT_TRUE(wait_until([&] { return network::get_send_stats(lb.client).total_bytes == received.message_length + 4; }));
	const network::statistics sent = network::get_send_stats(lb.client);
	EXPECT_EQ(sent.message_length, received.message_length + 4);
	EXPECT_EQ(sent.message_progress, sent.message_length);

	const network::connection_stats both = network::get_connection_stats(lb.client);
	EXPECT_EQ(both.sent_bytes, sent.total_bytes);
	EXPECT_EQ(both.received_bytes, 0u);
	EXPECT_GE(both.connected_ms, 0);
	EXPECT_EQ(network::get_pending_stats().byte_count, 0u);
}

TEST_F(network_test, passwords_stay_out_of_the_log)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	config login;
	config& l = login.add_child("login");
	l["username"] = "halvard";
	l["password"] = "s3cret-word";
	config& upload = login.add_child("upload");
	upload["passphrase"] = "abcdwxyz";
	upload.add_child("data")["name"] = "Addon";
	// Info level: the workers write only debug lines, so nothing else writes to the capture.
	network_log_capture log(2);
	network::send_data(login, lb.client, true);
	config got;
	ASSERT_EQ(network::receive_data_timeout(got, lb.accepted, wait_ms), lb.accepted);
	// The peer gets the document as it was sent.
	EXPECT_EQ(got, login);
	const std::string text = log.text();
	EXPECT_NE(text.find("SENDING to: "), std::string::npos);
	EXPECT_NE(text.find("halvard"), std::string::npos);
	EXPECT_EQ(text.find("s3cret-word"), std::string::npos);
	EXPECT_NE(text.find("Addon"), std::string::npos);
	EXPECT_EQ(text.find("abcdwxyz"), std::string::npos);
}

// ---- Errors and disconnects -------------------------------------------------

TEST_F(network_test, queued_disconnect_comes_before_waiting_data)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	config doc = sample_document();
	network::send_data(doc, lb.accepted, true);
	// Asking for the other connection reads the client's message into the pool
	// but does not deliver it.
	config got;
	ASSERT_FALSE(wait_until([&] { return network::receive_data(got, lb.accepted) != 0; }, 300));

	network::queue_disconnect(lb.client);
	network::queue_disconnect(lb.accepted);
	for(const network::connection expected : {lb.client, lb.accepted}) {
		try {
			network::receive_data(got);
			FAIL() << "no error for " << expected;
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, "");
			EXPECT_EQ(e.connection, expected);
		}
	}
	// Both are broken now: nothing is received from them by number, nor sent.
	EXPECT_EQ(network::receive_data(got, lb.client), 0);
	network::send_data(doc, lb.client, true);

	// Any connection (0) is still served.
	EXPECT_EQ(network::receive_data_timeout(got, 0, wait_ms), lb.client);
	EXPECT_EQ(got, doc);
}

TEST_F(network_test, undecodable_document_leaves_the_connection_usable)
{
	const int port = free_port();
	network::server_manager server(port);
	auto peer = raw_peer::connect_to(port);
	peer->write(be32(0));
	const network::connection n = accept_within();
	ASSERT_NE(n, 0);
	ASSERT_EQ(from_be32(peer->read(4)), static_cast<std::uint32_t>(n));

	// Looks like gzip by its first byte, but is not.
	peer->write(frame_of(std::string("\x1f\x8b not gzip at all")));
	config got;
	bool raised = false;
	ASSERT_TRUE(wait_until([&] {
		try {
			network::receive_data(got, n);
		} catch(const config::error&) {
			raised = true;
		}
		return raised;
	}));

	peer->write(frame_of(gzip_of("[side]\ngold=\"75\"\n[/side]\n")));
	ASSERT_EQ(network::receive_data_timeout(got, n, wait_ms), n);
	ASSERT_NE(got.child("side"), nullptr);
	EXPECT_EQ(got.child("side")->get_attribute("gold").str(), "75");
}

TEST_F(network_test, a_connection_mid_frame_closes_at_once)
{
	const int port = free_port();
	network::server_manager server(port);
	auto peer = raw_peer::connect_to(port);
	peer->write(be32(0));
	const network::connection n = accept_within();
	ASSERT_NE(n, 0);
	ASSERT_EQ(from_be32(peer->read(4)), static_cast<std::uint32_t>(n));

	// Only the length prefix: the frame waits for the rest without a worker,
	// so nothing keeps the connection from closing.
	const std::string frame = frame_of(gzip_of("[side]\n[/side]\n"));
	peer->write(frame.substr(0, 4));
	config got;
	ASSERT_TRUE(wait_until([&] {
		network::receive_data(got, n);
		return network::get_receive_stats(n).message_length == frame.size() - 4;
	}));
	// The frame will never be complete; the disconnect needs no retry, and the
	// socket is closed at once or, should a worker still hold it, by a later
	// call of the layer once the worker lets go.
	EXPECT_TRUE(network::disconnect(n));
	EXPECT_EQ(network::connection_count(), 0);
	EXPECT_TRUE(wait_until([&] {
		network::check_error();
		return peer->sees_close(0);
	}));
}

TEST_F(network_test, lost_peer_is_reported_with_its_connection)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	ASSERT_TRUE(network::disconnect(lb.client));
	EXPECT_EQ(network::connection_count(), 1);

	network::error caught;
	config got;
	ASSERT_TRUE(wait_until([&] {
		try {
			network::receive_data(got);
		} catch(const network::error& e) {
			caught = e;
			return true;
		}
		return false;
	}));
	EXPECT_EQ(caught.message, "Client disconnected");
	EXPECT_EQ(caught.connection, lb.accepted);
	caught.disconnect();
	EXPECT_EQ(network::connection_count(), 0);
	// Reported once.
	EXPECT_EQ(network::receive_data(got), 0);
}

TEST_F(network_test, a_wait_for_data_waits_with_the_process_clock)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	config got;
	// Settle the client's handshake reply first.
	EXPECT_EQ(network::receive_data_timeout(got, lb.client, 50), 0);
	// A tick a reading, and as far as each wait asks: the waits are the clock's, none the system's.
	std::atomic<std::uint32_t> now{0}, waited{0};
	const lg::clock_scope clock(lg::clock{[&] { return now++; },
		[&](std::uint32_t ms) {
			now += ms;
			waited += ms;
		}});
	EXPECT_EQ(network::receive_data_timeout(got, lb.accepted, 5000), 0);
	EXPECT_GT(waited.load(), 0u);
	EXPECT_LE(waited.load(), 5000u);
}

TEST_F(network_test, zero_time_out_makes_one_receive_pass)
{
	loopback lb;
	ASSERT_NE(lb.accepted, 0);
	config got;
	// Settle the client's handshake reply first.
	EXPECT_EQ(network::receive_data_timeout(got, lb.client, 50), 0);
	lb.server.reset();
	ping_timeout_scope timeout(30);

	std::time_t wall = 1000;
	std::atomic<int> wall_reads{0};
	std::atomic<std::uint32_t> ticks{real_ticks()};
	lg::clock_scope clock(lg::clock{[&] { return ticks++; }, nullptr,
		[&] {
			++wall_reads;
			return wall;
		}});
	config ping;
	ping["ping"] = "1000";
	network::send_data(ping, lb.accepted, true);
	ASSERT_EQ(network::receive_data_timeout(got, lb.client, wait_ms), lb.client);

	// Each pass that finds nothing checks the ping once, and that reads the wall clock once.
	// The check is skipped while the worker that delivered the ping still holds the socket,
	// so a pass may read the clock once or not at all, never more.
	const std::uint32_t start = real_ticks();
	do {
		wall_reads = 0;
		EXPECT_EQ(network::receive_data_timeout(got, lb.client, 0), 0);
		ASSERT_LE(wall_reads, 1);
	} while(wall_reads == 0 && real_ticks() - start < wait_ms);
	EXPECT_EQ(wall_reads, 1);
}

// ---- Ping -------------------------------------------------------------------

/** A client (no listening socket) with its server end in this process. */
struct client_with_server_end
{
	client_with_server_end()
	{
		config got;
		network::receive_data_timeout(got, lb.client, 50);
		lb.server.reset();
	}

	void ping(std::time_t at)
	{
		config p;
		p["ping"] = std::to_string(at);
		network::send_data(p, lb.accepted, true);
		config got;
		EXPECT_EQ(network::receive_data_timeout(got, lb.client, wait_ms), lb.client);
		// The worker hands the document over before it lets go of the socket,
		// and no check is made while it holds it.
		EXPECT_TRUE(wait_until([] { return !network::reads_under_way(); }));
	}

	loopback lb;
};

std::string ping_error_at(network::connection n)
{
	config got;
	try {
		network::receive_data(got, n);
	} catch(const network::error& e) {
		EXPECT_EQ(e.connection, 0);
		return e.message;
	}
	return "";
}

TEST_F(network_test, ping_time_out_and_its_messages)
{
	std::time_t wall = 1000;
	lg::clock_scope clock(lg::clock{nullptr, nullptr, [&] { return wall; }});
	client_with_server_end c;
	ASSERT_FALSE(network::is_server());

	ping_timeout_scope timeout(30);
	c.ping(1000);
	for(; wall < 1030; ++wall) {
		ASSERT_EQ(ping_error_at(c.lb.client), "") << "at " << wall;
	}
	EXPECT_EQ(ping_error_at(c.lb.client), "No server ping since 30 seconds. Connection timed out.");

	// Singular for one second.
	ping_timeout_scope one(1);
	wall = 2000;
	c.ping(2000);
	EXPECT_EQ(ping_error_at(c.lb.client), "");
	wall = 2001;
	EXPECT_EQ(ping_error_at(c.lb.client), "No server ping since 1 second. Connection timed out.");
}

TEST_F(network_test, ping_gap_restarts_the_count)
{
	std::time_t wall = 1000;
	lg::clock_scope clock(lg::clock{nullptr, nullptr, [&] { return wall; }});
	client_with_server_end c;
	ping_timeout_scope timeout(30);
	c.ping(1000);
	wall = 1005;
	EXPECT_EQ(ping_error_at(c.lb.client), "");
	// The program was away for 35 s (not polling): that is no silence of the server.
	wall = 1040;
	EXPECT_EQ(ping_error_at(c.lb.client), "");
	for(wall = 1041; wall < 1070; ++wall) {
		ASSERT_EQ(ping_error_at(c.lb.client), "") << "at " << wall;
	}
	EXPECT_EQ(ping_error_at(c.lb.client), "No server ping since 30 seconds. Connection timed out.");

	// Off with a time-out of 0.
	ping_timeout_scope off(0);
	wall = 5000;
	EXPECT_EQ(ping_error_at(c.lb.client), "");
	EXPECT_NO_THROW(network::check_ping_timeout());
}

TEST_F(network_test, the_first_check_is_no_gap)
{
	std::time_t wall = 1000;
	lg::clock_scope clock(lg::clock{nullptr, nullptr, [&] { return wall; }});
	client_with_server_end c;
	ping_timeout_scope timeout(30);
	c.ping(1000);
	// Five seconds after the ping the program was looking all along.
	for(wall = 1005; wall < 1030; ++wall) {
		ASSERT_EQ(ping_error_at(c.lb.client), "") << "at " << wall;
	}
	EXPECT_EQ(ping_error_at(c.lb.client), "No server ping since 30 seconds. Connection timed out.");
}

TEST_F(network_test, lag_and_time_out_only_for_clients)
{
	std::time_t wall = 1000;
	lg::clock_scope clock(lg::clock{nullptr, nullptr, [&] { return wall; }});
	ping_timeout_scope timeout(5);
	{
		loopback lb;
		ASSERT_NE(lb.accepted, 0);
		network_log_capture log(2);
		config p;
		p["ping"] = "990";
		network::send_data(p, lb.accepted, true);
		config got;
		ASSERT_EQ(network::receive_data_timeout(got, lb.client, wait_ms), lb.client);
		wall = 9000;
		EXPECT_EQ(ping_error_at(lb.client), "");
		EXPECT_EQ(log.text().find("Lag: "), std::string::npos);
	}
	wall = 1000;
	client_with_server_end c;
	network_log_capture log(2);
	c.ping(990);
	EXPECT_NE(log.text().find("Lag: 10\n"), std::string::npos);
}

// ---- Raw mode -----------------------------------------------------------------

// Raw mode is for the whole run of a process, so it is tried in a child
// process: this test starts the binary again for raw_mode.child.
// ---- Slow senders ------------------------------------------------------------

class network_small_pool : public ::testing::Test
{
protected:
	/** A raw peer that has finished its handshake, and its connection. */
	std::pair<std::unique_ptr<raw_peer>, network::connection> raw_connection(int port)
	{
		auto peer = raw_peer::connect_to(port);
		peer->write(be32(0));
		const network::connection n = accept_within();
		EXPECT_NE(n, 0);
		EXPECT_EQ(from_be32(peer->read(4)), static_cast<std::uint32_t>(n));
		return {std::move(peer), n};
	}

	threading::manager threads_;
	// Two workers, never more: slow peers must not take them from everyone else.
	network::manager layer_{2, 2};
};

// @a doc goes from @a client to @a honest compressed and back in binary, within 500 ms.
void expect_prompt_round_trip(const config& doc, network::connection client, network::connection honest)
{
	const std::uint32_t start = real_ticks();
	network::send_data(doc, client, true);
	config got;
	ASSERT_EQ(network::receive_data_timeout(got, honest, 2000), honest);
	EXPECT_EQ(got, doc);
	network::send_data(doc, honest, false);
	ASSERT_EQ(network::receive_data_timeout(got, client, 2000), client);
	EXPECT_EQ(got, doc);
	EXPECT_LT(real_ticks() - start, 500u);
}

TEST_F(network_small_pool, slow_senders_do_not_starve_an_honest_peer)
{
	const int port = free_port();
	network::server_manager server(port);
	const network::connection client = network::connect_blocking("127.0.0.1", port);
	const network::connection honest = accept_within();
	ASSERT_NE(honest, 0);

	// More slow senders than workers, each inside a frame it sends a byte at a time.
	std::vector<std::pair<std::unique_ptr<raw_peer>, network::connection>> slow;
	for(int i = 0; i < 4; ++i) {
		slow.push_back(raw_connection(port));
		slow.back().first->write(be32(2000) + "\x1f");
	}

	const config doc = sample_document();
	constexpr int rounds = 8;
	for(int round = 0; round < rounds; ++round) {
		SCOPED_TRACE(round);
		for(const auto& s : slow) {
			s.first->write("x");
		}
		ASSERT_NO_FATAL_FAILURE(expect_prompt_round_trip(doc, client, honest));
		SDL_Delay(100);
	}
	// Every byte of the slow frames was read and shows as progress.
	for(const auto& s : slow) {
		EXPECT_TRUE(wait_until([&] {
			config ignored;
			network::receive_data(ignored, s.second);
			return network::get_receive_stats(s.second).message_progress == 1 + rounds;
		})) << network::get_receive_stats(s.second).message_progress;
		EXPECT_EQ(network::get_receive_stats(s.second).message_length, 2000u);
	}
}

TEST_F(network_small_pool, peers_that_never_read_do_not_starve_an_honest_peer)
{
	const int port = free_port();
	network::server_manager server(port);
	const network::connection client = network::connect_blocking("127.0.0.1", port);
	const network::connection honest = accept_within();
	ASSERT_NE(honest, 0);

	// More peers than workers, each sent more than its socket buffers hold
	// (random bytes, so nothing on the way shrinks them), and none reads a byte.
	std::string payload(8 << 20, '\0');
	std::uint32_t seed = 1;
	for(char& c : payload) {
		seed = seed * 1103515245u + 12345u;
		c = static_cast<char>(seed >> 24);
	}
	payload[0] = '\x1f';
	std::vector<std::pair<std::unique_ptr<raw_peer>, network::connection>> sleepers;
	for(int i = 0; i < 4; ++i) {
		sleepers.push_back(raw_connection(port));
		network::send_raw_data(payload.data(), static_cast<int>(payload.size()), sleepers.back().second);
	}
	for(const auto& s : sleepers) {
		ASSERT_TRUE(wait_until([&] {
			const network::statistics out = network::get_send_stats(s.second);
			return out.message_progress > 0 && out.message_length == payload.size() + 5;
		}));
	}

	const config doc = sample_document();
	for(int round = 0; round < 5; ++round) {
		SCOPED_TRACE(round);
		ASSERT_NO_FATAL_FAILURE(expect_prompt_round_trip(doc, client, honest));
		SDL_Delay(50);
	}
	// Their writes stopped short and hold no worker: they close at once.
	for(const auto& s : sleepers) {
		EXPECT_LT(network::get_send_stats(s.second).message_progress, payload.size() + 5);
		EXPECT_TRUE(network::disconnect(s.second));
	}
	EXPECT_EQ(network::connection_count(), 2);
	EXPECT_EQ(network::get_pending_stats().buffer_count, 0u);
}

/** Receives once; true, with the error in @a caught, when that raised one. */
bool receive_raises(network::error& caught)
{
	try {
		config got;
		network::receive_data(got);
	} catch(const network::error& e) {
		caught = e;
		return true;
	}
	return false;
}

TEST_F(network_small_pool, a_frame_longer_than_a_message_may_be_is_named_as_such)
{
	const network::message_size_scope bound(1 << 20);
	network_log_capture log(0);
	const int port = free_port();
	network::server_manager server(port);
	auto peer = raw_connection(port);
	peer.first->write(be32(64 << 20));
	network::error caught;
	ASSERT_TRUE(wait_until([&] { return receive_raises(caught); }, 3000));
	EXPECT_EQ(caught.message,
		"The other side sent a message larger than this game accepts, so the connection was closed.");
	EXPECT_EQ(caught.connection, peer.second);
	EXPECT_NE(log.text().find("refused a frame of 67108864 bytes"), std::string::npos) << log.text();
	EXPECT_TRUE(network::disconnect(peer.second));
}

TEST_F(network_small_pool, a_frame_too_slow_to_finish_drops_its_connection)
{
	worker_pool::limits l;
	l.frame_ms = 300;
	l.min_receive_rate = 0;
	worker_pool::limits_scope limits(l);
	network_log_capture log(0);
	const int port = free_port();
	network::server_manager server(port);
	auto slow = raw_connection(port);
	auto other = raw_connection(port);

	slow.first->write(be32(100));
	const std::uint32_t start = real_ticks();
	network::error caught;
	ASSERT_TRUE(wait_until([&] {
		slow.first->write("y");
		SDL_Delay(20);
		return receive_raises(caught);
	}, 3000));
	EXPECT_GE(real_ticks() - start, 290u);
	EXPECT_EQ(caught.message, "Client disconnected");
	EXPECT_EQ(caught.connection, slow.second);
	EXPECT_NE(log.text().find("frame not complete after"), std::string::npos) << log.text();
	EXPECT_TRUE(network::disconnect(slow.second));
	EXPECT_TRUE(slow.first->sees_close());

	// The others go on.
	other.first->write(frame_of(gzip_of("[side]\n[/side]\n")));
	config got;
	EXPECT_EQ(network::receive_data_timeout(got, other.second, wait_ms), other.second);
	EXPECT_NE(got.child("side"), nullptr);
}

TEST(raw_mode, in_a_child_process)
{
	const char* filter = "--gtest_filter=raw_mode.child";
	char exe[] = "/proc/self/exe";
	char* argv[] = {exe, const_cast<char*>(filter), nullptr};
	std::vector<std::string> env_strings = {"KORVANE_NET_RAW_CHILD=1"};
	for(char** e = environ; *e != nullptr; ++e) {
		env_strings.emplace_back(*e);
	}
	std::vector<char*> envp;
	for(std::string& s : env_strings) {
		envp.push_back(s.data());
	}
	envp.push_back(nullptr);
	pid_t pid = 0;
	ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(raw_mode, child)
{
	if(std::getenv("KORVANE_NET_RAW_CHILD") == nullptr) {
		GTEST_SKIP() << "runs inside raw_mode.in_a_child_process";
	}
	threading::manager threads;
	network::manager layer(2, 0);
	network::set_raw_data_only();
	const int port = free_port();
	network::server_manager server(port);
	const network::connection client = network::connect_blocking("127.0.0.1", port);
	const network::connection accepted = accept_within();
	ASSERT_NE(accepted, 0);

	// Raw payloads must be gzip images (first byte 31); the bytes are not looked into.
	const std::string payload("\x1f\x8b\x08\x00 raw \x00 bytes", 16);
	network::send_raw_data(payload.data(), static_cast<int>(payload.size()), client);
	network::send_raw_data(payload.data(), 0, client);

	std::vector<char> got;
	network::connection from = 0;
	ASSERT_TRUE(wait_until([&] { return (from = network::receive_raw_data(got)) != 0; }));
	EXPECT_EQ(from, accepted);
	// The payload and its terminator, as they came.
	EXPECT_EQ(std::string(got.begin(), got.end()), payload + std::string(1, '\0'));

	// To every connection: the client hears it from its peer.
	network::send_raw_data(payload.data(), static_cast<int>(payload.size()), 0);
	std::vector<network::connection> heard;
	ASSERT_TRUE(wait_until([&] {
		if(const network::connection n = network::receive_raw_data(got)) {
			heard.push_back(n);
		}
		return heard.size() == 2;
	}));
	std::sort(heard.begin(), heard.end());
	EXPECT_EQ(heard, (std::vector<network::connection>{client, accepted}));
	EXPECT_EQ(network::get_pending_stats().buffer_count, 0u);
}

} // namespace

TEST_F(network_small_pool, reads_under_way_are_those_that_can_go_on_now)
{
	const int port = free_port();
	network::server_manager server(port);
	auto slow = raw_connection(port);
	auto honest = raw_connection(port);
	EXPECT_FALSE(network::reads_under_way());

	// A frame that stops halfway waits for its peer, however long: it does not count.
	slow.first->write(be32(2000) + "\x1f");
	config got;
	EXPECT_TRUE(wait_until([&] {
		network::receive_data(got);
		return network::get_receive_stats(slow.second).message_length == 2000 && !network::reads_under_way();
	}));

	// A whole message is read and delivered, and then nothing is under way.
	honest.first->write(frame_of(gzip_of("[side]\n[/side]\n")));
	bool delivered = false;
	EXPECT_TRUE(wait_until([&] {
		if(network::receive_data(got) == honest.second) {
			delivered = got.child("side") != nullptr;
		}
		return delivered && !network::reads_under_way();
	}));
	EXPECT_TRUE(delivered);
}
