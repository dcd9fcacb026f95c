// Black-box tests: the built korvaned on a loopback port, spoken to with the game's transport.

#include "hostile_peer.hpp"
#include "korvaned_process.hpp"
#include "server/proxy.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>

namespace korvane::test {
namespace {

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

/** The first line the program wrote: on standard output, or else on standard error. */
std::string first_line(const run_output& r)
{
	// Version and usage come on standard output, errors on standard error, so one table can check
	// both kinds.
	const std::string& text = r.out.empty() ? r.err : r.out;
	// Without a line break find gives npos, and substr then returns the whole text.
	return text.substr(0, text.find('\n'));
}

bool ends_with(const std::string& text, const std::string& end)
{
	// The sizes are compared first: the subtraction is unsigned and would wrap for a text shorter
	// than the ending.
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each case is a whole run of the program. The runs can share one directory because run_korvaned
// truncates its two files at each start and reads them back before it returns.
TEST(korvaned, command_line)
{
	const temp_dir dir;
	const struct
	{
		std::vector<std::string> args;
		int exit_code;
		std::string first_line; ///< its end: a log line starts with a timestamp
	} cases[] = {
		{{"--version"}, 0, "Korvane Chronicles server 1.4.1"},
		{{"-h"}, 0,
			"usage: " KORVANE_BIN_DIR
			"/korvaned [-dvV] [-c path] [-p port] [-t n] [-T n] [--log-<level>=<domains>] [port]"},
		{{"--bogus"}, 2, "error server: unknown option: --bogus"},
		{{"-m", "4"}, 2, "error server: unknown option: -m"},
		{{"-c"}, 2, "error server: the option -c needs a value"},
		{{"-t", "3", "-p"}, 2, "error server: the option -p needs a value"},
		{{"--request_sample_frequency"}, 2, "error server: the option --request_sample_frequency needs a value"},
		{{"--request_sample_frequency", "-3"}, 2, "error server: invalid value for --request_sample_frequency: '-3'"},
		{{"-T", "-1"}, 2, "error server: invalid value for -T: '-1'"},
		{{"--log-debug"}, 2, "unknown option: --log-debug"},
		{{"--log-loud=all"}, 2, "unknown debug level: loud"},
		{{"--log-info=nowhere"}, 2, "unknown debug domain: nowhere"},
		{{"not-a-port"}, 2, "error server: invalid value for the port: 'not-a-port'"},
		{{"-d"}, 255, "error server: Running as a daemon is not supported on this platform"},
	};
	for(const auto& c : cases) {
		const run_output r = run_korvaned(c.args, dir.path());
		// Adds the arguments to a failure's message, since the expectations below are the same
		// lines for all cases.
		SCOPED_TRACE(::testing::PrintToString(c.args));
		EXPECT_EQ(r.exit_code, c.exit_code);
		EXPECT_TRUE(ends_with(first_line(r), c.first_line)) << r.out << r.err;
	}
	const run_output help = run_korvaned({"--help"}, dir.path());
	EXPECT_TRUE(contains(help.out, "  -T, --max-threads <n> ")) << help.out;
	EXPECT_TRUE(contains(help.out, "  --request_sample_frequency <n>\n")) << help.out;
	EXPECT_TRUE(contains(help.out, "  -V, --version              Returns the server version.\n"));
	EXPECT_EQ(help.err, "");
}

/** Non-blocking connections to 127.0.0.1:@a port, each sending its four handshake bytes once it is open. */
class connection_storm
{
public:
	// connect returns before the connection is made, so its result is not used: poll shows later
	// when a socket is ready. Creation stops at the first socket the system refuses, and size()
	// tells the caller how many there are.
	connection_storm(int port, int count)
	{
		sockaddr_in addr{};
		addr.sin_family = AF_INET;
		addr.sin_port = htons(static_cast<std::uint16_t>(port));
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		for(int i = 0; i < count; ++i) {
			const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
			if(fd < 0) {
				break;
			}
			::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
			peer p;
			p.fd = fd;
			peers_.push_back(p);
		}
	}
	~connection_storm()
	{
		for(const peer& p : peers_) {
			::close(p.fd);
		}
	}
	// The destructor closes the descriptors, so a copy would close them a second time.
	connection_storm(const connection_storm&) = delete;
	connection_storm& operator=(const connection_storm&) = delete;

	std::size_t size() const { return peers_.size(); }

	/** Drives the handshakes until every peer has the server's reply or @a timeout_ms passed; how many have it. */
	std::size_t answered_within(int timeout_ms)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		std::size_t answered = 0;
		while(answered < peers_.size() && std::chrono::steady_clock::now() < end) {
			// Built anew in each pass so that finished peers drop out. whose[i] is the peer of
			// waiting[i], and the pointers hold because peers_ does not grow here.
			std::vector<pollfd> waiting;
			std::vector<peer*> whose;
			for(peer& p : peers_) {
				if(p.reply.size() < 4) {
					// A peer waits to write until its handshake is sent, and from then on to read
					// the reply.
					waiting.push_back(pollfd{p.fd, static_cast<short>(p.sent ? POLLIN : POLLOUT), 0});
					whose.push_back(&p);
				}
			}
			// The wait is cut at 50 ms so that the loop looks at the deadline again even when no
			// socket stirs.
			if(::poll(waiting.data(), waiting.size(), 50) <= 0) {
				continue;
			}
			for(std::size_t i = 0; i < waiting.size(); ++i) {
				peer& p = *whose[i];
				if(waiting[i].revents == 0) {
					continue;
				}
				if(!p.sent) {
					// The length is explicit because the bytes are zeros. MSG_NOSIGNAL turns a
					// broken connection into an error result, where SIGPIPE would end the test
					// program. Unless all four bytes went out, the peer stays unsent.
					p.sent = ::send(p.fd, "\0\0\0\0", 4, MSG_NOSIGNAL) == 4;
					continue;
				}
				char buf[4];
				// Asks only for the bytes still missing: after 3 of them, for 1. The reply so
				// never passes 4 bytes, and each peer reaches 4, and is counted, just once.
				const ssize_t got = ::recv(p.fd, buf, 4 - p.reply.size(), 0);
				if(got > 0) {
					p.reply.append(buf, static_cast<std::size_t>(got));
					answered += p.reply.size() == 4 ? 1 : 0;
				}
			}
		}
		return answered;
	}

private:
	struct peer
	{
		int fd = -1;
		bool sent = false;
		std::string reply;
	};
	std::vector<peer> peers_;
};

// Stops the server, opens 200 connections while it cannot accept, then lets it go on and expects
// each of them to be answered.
TEST(korvaned, it_says_where_it_listens_and_a_storm_of_connections_waits_its_turn)
{
	const temp_dir dir;
	// Every connection comes from one address and none logs in.
	const std::string cfg = dir.write("server.cfg", "pending_connections_allowed=0\nconnections_allowed=0\n");
	korvaned_process server(cfg, dir.path());
	// With no server the pid is -1, and kill would send the signals below to every process the
	// test may signal.
	ASSERT_GT(server.pid(), 0);
	const std::string log = server.log();
	EXPECT_TRUE(contains(log, " info server: Listening on 0.0.0.0:" + std::to_string(server.port()) + "\n")) << log;

	// While the server is stopped it takes none: the system's queue of the
	// listening socket must hold them all. It takes one a pass (20 ms) after.
	constexpr int storm_size = 200;
	server.signal(SIGSTOP);
	// Wakes the server even when an assertion leaves the test early. It is declared after the
	// server and so destroyed before it: a stopped process does not act on SIGTERM, and the
	// server's destructor would wait its full 10 s and then kill it.
	struct resume
	{
		const korvaned_process& server;
		~resume() { server.signal(SIGCONT); }
	} resume_at_end{server};
	connection_storm storm(server.port(), storm_size);
	// Fewer sockets, for instance at the limit of open files, would make the count at the end
	// meaningless.
	ASSERT_EQ(storm.size(), static_cast<std::size_t>(storm_size));
	server.signal(SIGCONT);
	// A connection the queue had no room for would try again only after 1, 3, 7, 15 s ...
	EXPECT_EQ(storm.answered_within(20000), static_cast<std::size_t>(storm_size)) << server.log();
}

TEST(korvaned, a_port_in_use_is_a_failure)
{
	const temp_dir dir;
	const std::string cfg = dir.write("server.cfg", "");
	korvaned_process first(cfg, dir.path());
	// Both servers use one directory without mixing their output: this run writes run.out and
	// run.err, the first server korvaned.out and korvaned.err.
	const run_output second = run_korvaned({"-p", std::to_string(first.port()), "-c", cfg}, dir.path());
	EXPECT_NE(second.exit_code, 0);
	EXPECT_TRUE(contains(second.err, "Caught network error while server was running. Aborting.: ")) << second.err;
}

// The exit code and both log lines are checked, the one on the configuration file and the one on
// the end of the server.
TEST(korvaned, a_configuration_that_cannot_be_read_at_start_is_a_failure)
{
	const temp_dir dir;
	const run_output r =
		run_korvaned({"-p", std::to_string(free_port()), "-c", dir.path() + "/missing.cfg"}, dir.path());
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_TRUE(contains(r.err, "ERROR: Could not preprocess configuration file: '" + dir.path() + "/missing.cfg'"))
		<< r.err;
	EXPECT_TRUE(contains(r.err,
		"Caught error while server was running. Aborting.: cannot open " + dir.path() + "/missing.cfg\n"))
		<< r.err;
	// Read before it listens: it never says it does.
	EXPECT_FALSE(contains(r.err, "Listening on")) << r.err;
}

// Opening a pipe to read normally blocks until someone opens it to write, and nobody does here. A
// server that tried would hang until run_korvaned killed it, and the exit code would be -1000
// instead of 255.
TEST(korvaned, a_pipe_in_the_configuration_s_place_is_refused_at_once)
{
	const temp_dir dir;
	const std::string pipe = dir.path() + "/server.cfg";
	ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
	const run_output r = run_korvaned({"-p", std::to_string(free_port()), "-c", pipe}, dir.path());
	EXPECT_EQ(r.exit_code, 255);
	EXPECT_TRUE(contains(r.err, "ERROR: Could not preprocess configuration file: '" + pipe + "': 'The file '" + pipe
									+ "' is not a regular file'.\n"))
		<< r.err;
	EXPECT_FALSE(contains(r.err, "Listening on")) << r.err;
}

// Gives each test a directory, the client side of the network and, once start is called, a server.
// Members are destroyed in reverse order, so the server ends while the directory with its
// configuration and logs is still there. Clients are locals of the test bodies, so they disconnect
// before net goes.
class korvaned_session : public ::testing::Test
{
protected:
	// Called by each test with its own configuration. The new server is up before the old pointer
	// is replaced, and both would write the same log files, so a test that starts a second one
	// resets server first.
	void start(const std::string& config_text)
	{
		config_path = dir.write("server.cfg", config_text);
		server = std::make_unique<korvaned_process>(config_path, dir.path());
	}

	temp_dir dir;
	std::string config_path;
	client_network net;
	std::unique_ptr<korvaned_process> server;
};

// One connection asks with three versions in turn. A redirect or a refusal leaves it open, so the
// last, accepted version still gets [mustlogin].
TEST_F(korvaned_session, version_accepted_redirected_refused)
{
	start("versions_accepted=\"1.4*\"\n"
		  "[redirect]\nhost=\"old.example.org\"\nport=\"14999\"\nversion=\"1.2*\"\n[/redirect]\n");
	test_client c(server->port());
	ASSERT_NE(c.receive().child("version"), nullptr);

	// 1.2.3 fits the redirect's pattern 1.2* and not the accepted 1.4*.
	c.send("[version]\nversion=\"1.2.3\"\n[/version]\n");
	const config redirect = c.receive();
	ASSERT_NE(redirect.child("redirect"), nullptr) << redirect.debug();
	EXPECT_EQ((*redirect.child("redirect"))["host"].str(), "old.example.org");
	EXPECT_EQ((*redirect.child("redirect"))["port"].str(), "14999");

	c.send("[version]\nversion=\"0.9\"\n[/version]\n");
	const config refused = c.receive();
	// A refusal is a bare version attribute holding the accepted pattern; the opening request has
	// a [version] child instead.
	EXPECT_EQ(refused["version"].str(), "1.4*");
	EXPECT_EQ(refused.child_count(), 0u);

	c.send("[version]\nversion=\"1.4.1\"\n[/version]\n");
	EXPECT_NE(c.receive().child("mustlogin"), nullptr);
}

// Follows two users through refused and accepted logins. The order of the receive calls is part of
// what is tested: after a login come [join_lobby], the list, then the message of the day.
TEST_F(korvaned_session, login_refusals_and_the_lobby)
{
	start("motd=\"Be kind.\"\n");
	test_client alice(server->port());
	ASSERT_NE(alice.receive().child("version"), nullptr);
	// A request before the version exchange gets an error, but the connection goes on and can
	// still log in.
	alice.send("[chat]\n[/chat]\n");
	EXPECT_EQ((*alice.receive().child("error"))["message"].str(), "You must login first.");
	alice.send("[version]\nversion=\"1.4.1\"\n[/version]\n");
	ASSERT_NE(alice.receive().child("mustlogin"), nullptr);

	const struct
	{
		std::string name;
		// Compared in full, so a change to the server's wording has to be made here as well.
		std::string message;
	} refusals[] = {
		{"bad name", "This username contains invalid characters. Only alpha-numeric characters, underscores and "
					 "hyphensare allowed."},
		{"a_very_long_name_indeed", "This username is too long. Usernames must be 18 characers or less."},
		{"ServerBot", "The nick you chose is reserved and cannot be used by players"},
	};
	// All refusals come on one connection, which shows that a refused name can be followed by
	// another try. The second name has 23 characters against the limit of 18.
	for(const auto& r : refusals) {
		alice.send("[login]\nusername=\"" + r.name + "\"\n[/login]\n");
		const config reply = alice.receive();
		ASSERT_NE(reply.child("error"), nullptr) << r.name;
		EXPECT_EQ((*reply.child("error"))["message"].str(), r.message);
	}

	alice.send("[login]\nusername=\"alice\"\n[/login]\n");
	EXPECT_NE(alice.receive().child("join_lobby"), nullptr);
	const config list = alice.receive();
	ASSERT_NE(list.child("gamelist"), nullptr) << list.debug();
	ASSERT_EQ(list.get_children("user").size(), 1u);
	EXPECT_EQ((*list.child("user"))["name"].str(), "alice");
	EXPECT_EQ((*list.child("user"))["available"].str(), "yes");
	const config motd = alice.receive();
	ASSERT_NE(motd.child("message"), nullptr) << motd.debug();
	EXPECT_EQ((*motd.child("message"))["sender"].str(), "server");
	EXPECT_EQ((*motd.child("message"))["message"].str(), "Be kind.");

	test_client bob(server->port());
	ASSERT_NE(bob.receive().child("version"), nullptr);
	bob.send("[version]\nversion=\"1.4.1\"\n[/version]\n");
	ASSERT_NE(bob.receive().child("mustlogin"), nullptr);
	// The name is refused because alice is still connected; bob then logs in on the same
	// connection under his own.
	bob.send("[login]\nusername=\"alice\"\n[/login]\n");
	EXPECT_EQ((*bob.receive().child("error"))["message"].str(), "The username you chose is already taken.");
	bob.send("[login]\nusername=\"bob\"\n[/login]\n");
	EXPECT_NE(bob.receive().child("join_lobby"), nullptr);
	EXPECT_EQ(bob.receive().get_children("user").size(), 2u);

	// Alice sees Bob arrive as a difference of her list.
	const config diff = alice.receive();
	const config* d = diff.child("gamelist_diff");
	ASSERT_NE(d, nullptr) << diff.debug();
	ASSERT_NE(d->child("insert_child"), nullptr);
	// Positions count from 0: alice is user 0, so bob is inserted at 1.
	EXPECT_EQ((*d->child("insert_child"))["index"].str(), "1");
	EXPECT_EQ((*d->child("insert_child")->child("user"))["name"].str(), "bob");
	// The difference is applied to a copy of the list alice got at login, which shows that it fits
	// what she holds: one user becomes two.
	config mine = list;
	mine.apply_diff(*d);
	EXPECT_EQ(mine.get_children("user").size(), 2u);
}

TEST_F(korvaned_session, bad_gzip_is_survived)
{
	start("");
	test_client c(server->port());
	ASSERT_TRUE(c.log_in("alice"));
	c.receive(); // the list
	// The length is given because the fourth byte is zero, where a plain C string would end. It
	// counts those 4 bytes, 33 of text and the literal's closing zero: 38.
	c.send_raw(std::string("\x1f\x8b\x08\x00garbage that is no deflate stream", 38));
	// Sent without waiting for an answer to the bad message, so the notice must come first and the
	// list second.
	c.send("[refresh_lobby]\n[/refresh_lobby]\n");
	// The sender is told, then served.
	const config notice = c.receive();
	ASSERT_NE(notice.child("message"), nullptr) << notice.debug();
	EXPECT_EQ((*notice.child("message"))["message"].str(), "The server refused your message: failed to uncompress");
	const config list = c.receive();
	ASSERT_NE(list.child("gamelist"), nullptr) << list.debug() << server->log();
	EXPECT_EQ(list.get_children("user").size(), 1u);
	// A new client can log in as well, so the bad message harmed neither its sender's connection
	// nor the server.
	test_client d(server->port());
	EXPECT_TRUE(d.log_in("bob"));
}

TEST_F(korvaned_session, too_many_users_from_one_address)
{
	start("connections_allowed=\"1\"\n");
	test_client alice(server->port());
	ASSERT_TRUE(alice.log_in("alice"));
	// Alice holds the one connection allowed, so this one gets an error where the [version]
	// request would come, and is then closed.
	test_client second(server->port());
	const config reply = second.receive();
	ASSERT_NE(reply.child("error"), nullptr) << reply.debug();
	EXPECT_EQ((*reply.child("error"))["message"].str(), "Too many connections from your IP.");
	EXPECT_TRUE(second.closed_by_server());
}

TEST_F(korvaned_session, administrator_bans_and_shut_down)
{
	start("passwd=\"letmein\"\n");
	test_client admin(server->port());
	ASSERT_TRUE(admin.log_in("alice"));
	admin.receive(); // the list
	// Sends a query and returns the text of the reply. For a reply without [message] it returns
	// the whole document, so that the failed comparison shows what came. It takes the next
	// document as the reply, which holds because nobody enters the lobby between its calls.
	const auto ask = [&admin](const std::string& type) {
		admin.send("[query]\ntype=\"" + type + "\"\n[/query]\n");
		const config reply = admin.receive();
		return reply.child("message") != nullptr ? (*reply.child("message"))["message"].str() : reply.debug();
	};
	// The password goes as the type of a query; from here on the same connection may give
	// commands.
	EXPECT_EQ(ask("letmein"), "You are now recognized as an administrator.");
	EXPECT_EQ(ask("ban 127.0.0.*"), "Set ban on '127.0.0.*'\n");

	test_client banned(server->port());
	const config reply = banned.receive();
	ASSERT_NE(reply.child("error"), nullptr) << reply.debug();
	EXPECT_EQ((*reply.child("error"))["message"].str(), "You are banned.");
	EXPECT_TRUE(banned.closed_by_server());
	// The password was sent in a query, but must not show up in the log.
	EXPECT_FALSE(contains(server->log(), "letmein")) << server->log();

	EXPECT_EQ(ask("unban 127.0.0.*"), "Ban on '127.0.0.*' removed.");
	test_client welcome(server->port());
	EXPECT_TRUE(welcome.log_in("bob"));

	admin.send("[query]\ntype=\"shut_down\"\n[/query]\n");
	// Waits for the process to end, so the output and the log read below are complete.
	EXPECT_EQ(server->wait(), 0);
	EXPECT_EQ(server->out(), "");
	EXPECT_TRUE(contains(server->log(), " info server: Shutting server down.\n")) << server->log();
}

TEST_F(korvaned_session, connections_that_never_log_in_time_out)
{
	start("login_timeout=\"1\"\n");
	test_client idle(server->port());
	ASSERT_NE(idle.receive().child("version"), nullptr);
	// The server should answer after 1 s; the 5 s leave room for a slow machine.
	const config reply = idle.receive(5000);
	ASSERT_NE(reply.child("error"), nullptr) << reply.debug();
	EXPECT_EQ((*reply.child("error"))["message"].str(), "You did not log in in time.");
	EXPECT_TRUE(idle.closed_by_server());
}

TEST_F(korvaned_session, hang_up_reloads_the_message_of_the_day)
{
	start("motd=\"old news\"\n");
	test_client alice(server->port());
	ASSERT_TRUE(alice.log_in("alice"));
	// Drops the user list, which comes before the message of the day.
	alice.receive();
	EXPECT_EQ((*alice.receive().child("message"))["message"].str(), "old news");

	// Replaces the file the server was started with. It must be written before the signal, or the
	// server could read the old text again.
	dir.write("server.cfg", "motd=\"fresh news\"\n");
	server->signal(SIGHUP);
	// The line is logged once at the start and once for the reload. Waiting for one would return
	// at once, and bob could still get the old message.
	ASSERT_TRUE(server->wait_for_log("' read.\n", 2)) << server->log();

	test_client bob(server->port());
	ASSERT_TRUE(bob.log_in("bob"));
	bob.receive();
	EXPECT_EQ((*bob.receive().child("message"))["message"].str(), "fresh news");
}

TEST_F(korvaned_session, termination_and_interrupt_end_it_cleanly)
{
	// Each signal gets a server of its own, with a client logged in, to show that an open
	// connection does not hold up the end.
	for(const int sig : {SIGTERM, SIGINT}) {
		start("");
		test_client alice(server->port());
		ASSERT_TRUE(alice.log_in("alice"));
		server->signal(sig);
		EXPECT_EQ(server->wait(), 0);
		EXPECT_TRUE(contains(server->log(), sig == SIGTERM ? "SIGTERM caught, exiting.\n" : "SIGINT caught, exiting.\n"))
			<< server->log();
		EXPECT_TRUE(contains(server->log(), " info server: Shutting server down.\n")) << server->log();
		EXPECT_TRUE(alice.closed_by_server());
		// The next start would otherwise build its server while this object still exists. The
		// process was reaped by wait above, so the destructor has nothing to do.
		server.reset();
	}
}

// Checks that the server goes on serving its lobby while its connects to another host get no
// answer, and that the waiting clients are told when those connects fail.
TEST_F(korvaned_session, a_proxied_connect_to_a_silent_host_holds_nobody_else)
{
	const hanging_listener upstream;
	// The test needs a connect that stays pending; where the system completes them all, there is
	// nothing to test.
	if(!upstream.hangs()) {
		GTEST_SKIP() << "this system answers every connection request";
	}
	start(
		"[proxy]\nhost=\"127.0.0.1\"\nport=\"" + std::to_string(upstream.port()) + "\"\nversion=\"1.2*\"\n[/proxy]\n");
	test_client alice(server->port());
	ASSERT_TRUE(alice.log_in("alice"));
	test_client bob(server->port());
	ASSERT_TRUE(bob.log_in("bob"));
	// Empties both queues until nothing has come for 300 ms. Bob's arrival is sent to alice as a
	// list difference, and leftovers like that would be taken for the chat messages below.
	while(!alice.receive(300).empty()) {
	}
	while(!bob.receive(300).empty()) {
	}

	// Three clients are to be relayed to the silent host at once.
	std::vector<std::unique_ptr<test_client>> proxied;
	for(int i = 0; i < 3; ++i) {
		proxied.push_back(std::make_unique<test_client>(server->port()));
		ASSERT_NE(proxied.back()->receive().child("version"), nullptr);
		proxied.back()->send("[version]\nversion=\"1.2.8\"\n[/version]\n");
	}
	// All three connects must be under way before the time is taken, or the chat could be over
	// before the first one starts.
	ASSERT_TRUE(server->wait_for_log("connecting them by proxy to", 3));

	// While the connects wait (network::connect_timeout_ms, 10 s), chat goes
	// on: each message reaches the other user within a generous bound.
	const auto started = std::chrono::steady_clock::now();
	for(const std::string text : {"one", "two", "three"}) {
		alice.send("[message]\nmessage=\"" + text + "\"\n[/message]\n");
		// Three waits of at most 3 s make 9 s, less than the 10 s of a connect. A server held up
		// by one connect would fail here.
		const config got = bob.receive(3000);
		ASSERT_NE(got.child("message"), nullptr) << text << ": " << got.debug();
		EXPECT_EQ((*got.child("message"))["message"].str(), text);
	}
	EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(network::connect_timeout_ms))
		<< server->log();

	// Each proxied client is told that the host cannot be reached.
	for(const auto& c : proxied) {
		// The connects began before the chat, so one timeout and 10 s more is ample for the
		// answer.
		const config reply = c->receive(network::connect_timeout_ms + 10000);
		ASSERT_NE(reply.child("error"), nullptr) << reply.debug() << server->log();
		EXPECT_EQ((*reply.child("error"))["message"].str(),
			"This server passes your version on to another server, which cannot be reached. Please try again "
			"later.");
		EXPECT_TRUE(c->closed_by_server());
	}
	EXPECT_TRUE(contains(server->log(), "\tcould not connect them by proxy to 127.0.0.1:"
											+ std::to_string(upstream.port()) + ": Could not connect to host\n"))
		<< server->log();
}

TEST_F(korvaned_session, proxied_connects_are_bounded_in_all_and_for_each_address)
{
	const hanging_listener upstream;
	if(!upstream.hangs()) {
		GTEST_SKIP() << "this system answers every connection request";
	}
	// Six clients come from each address, below both limits of 10, so they are not refused as
	// connections before the proxy's own limits apply.
	start("connections_allowed=\"10\"\npending_connections_allowed=\"10\"\n[proxy]\nhost=\"127.0.0.1\"\nport=\""
		  + std::to_string(upstream.port()) + "\"\nversion=\"1.2*\"\n[/proxy]\n");
	// Linux lists each thread of a process as a directory under its task directory, so the number
	// of entries is the number of threads.
	const auto threads = [this] {
		const std::filesystem::path tasks = "/proc/" + std::to_string(server->pid()) + "/task";
		return static_cast<std::size_t>(
			std::distance(std::filesystem::directory_iterator(tasks), std::filesystem::directory_iterator()));
	};
	// Taken before any client comes, so that the last check sees only the threads added by the
	// connects.
	const std::size_t before = threads();
	const std::string refused = "This server passes your version on to another server, and is connecting too many "
								"players to it now. Please try again later.";
	// Six clients from each of twenty addresses, each to be relayed to the silent host.
	std::vector<std::unique_ptr<hostile_peer>> clients;
	for(int a = 0; a < 20; ++a) {
		for(int i = 0; i < 6; ++i) {
			clients.push_back(std::make_unique<hostile_peer>(server->port(), 0, "127.0.0." + std::to_string(a + 2)));
			ASSERT_TRUE(clients.back()->handshake());
			// Each client answers only after it has got the server's request, so the requests are
			// made one after another, an address at a time.
			ASSERT_NE(clients.back()->read_kvl().find("[version]"), std::string::npos);
			clients.back()->send_kvl("[version]\nversion=\"1.2.8\"\n[/version]\n");
		}
	}
	// All 20 × 6 = 120 requests are logged, those then refused included. With four connects for an
	// address, the first eight addresses fill the 32 places and have two refusals each, 16; the
	// other twelve are refused whole, 72. That makes the 88 expected below.
	ASSERT_TRUE(server->wait_for_log("connecting them by proxy to", 120, 20000));
	// At most four connects for one address: the first address's last two are told so.
	EXPECT_TRUE(clients[4]->wait_for_kvl(refused));
	// Clients 0 to 3 hold the first address's four places, so 4 and 5 are the ones refused. The
	// places stay taken because the silent host does not answer.
	EXPECT_TRUE(clients[5]->wait_for_kvl(refused));
	// Past 32 in all, every other client is told so too.
	EXPECT_TRUE(server->wait_for_log("could not connect them by proxy: too many connects under way", 120 - 32));
	// The server's own threads, and one for each connect under way.
	EXPECT_LE(threads(), before + proxy::most_connects + 8) << before;
}

} // namespace
} // namespace korvane::test
