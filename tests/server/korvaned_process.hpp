#pragma once

// The built korvaned as a child process, and a client on the project's own
// transport to talk to it, for the black-box tests.

#include "base/config.hpp"
#include "base/log.hpp"
#include "network/network.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

/** What a finished run of korvaned wrote and returned. */
struct run_output
{
	int exit_code = -1000;
	std::string out;
	std::string err;
};

/**
 * Starts the program @a args[0] with @a args, standard input from /dev/null,
 * standard output into @a out_path and standard error into @a err_path (one
 * file when they are the same path); -1 when it cannot start.
 */
pid_t spawn_program(const std::vector<std::string>& args, const std::string& out_path, const std::string& err_path);

/** The exit code (128 + the signal that ended it), or -1000 when it did not end within @a timeout_ms. */
int wait_for_exit(pid_t pid, int timeout_ms);

/** Runs korvaned with @a args to its end (at most @a timeout_ms, then it is killed). */
run_output run_korvaned(const std::vector<std::string>& args, const std::string& scratch_dir, int timeout_ms = 20000);

/** korvaned serving on a free loopback port with a given configuration file. */
class korvaned_process
{
public:
	/** Starts it and waits until it has read its configuration (it listens by then). */
	korvaned_process(const std::string& config_path, const std::string& scratch_dir,
		const std::vector<std::string>& extra_args = {});
	~korvaned_process();
	korvaned_process(const korvaned_process&) = delete;
	korvaned_process& operator=(const korvaned_process&) = delete;

	int port() const { return port_; }
	pid_t pid() const { return pid_; }
	void signal(int sig) const;
	/** Waits for the end; the exit code, or -1000 when it did not end within @a timeout_ms. */
	int wait(int timeout_ms = 10000);
	/** Standard error so far. */
	std::string log() const;
	/** Waits until the log holds @a text at least @a count times. */
	bool wait_for_log(const std::string& text, int count = 1, int timeout_ms = 10000) const;
	std::string out() const;

private:
	pid_t pid_ = -1;
	int port_ = 0;
	std::string out_path_;
	std::string err_path_;
};

/** One connection to the server, made with the game's transport. */
class test_client
{
public:
	explicit test_client(int port);
	~test_client();
	test_client(const test_client&) = delete;
	test_client& operator=(const test_client&) = delete;

	/** Sends a KVL text, compressed, as the game does. */
	void send(const std::string& kvl_text);
	/** Sends bytes as one message, as they are. */
	void send_raw(const std::string& bytes);
	/** The next document but pings; an empty one when none came within @a timeout_ms or the connection broke. */
	config receive(unsigned int timeout_ms = 5000);
	/** Whether the server closes the connection within @a timeout_ms (documents before that are skipped). */
	bool closed_by_server(unsigned int timeout_ms = 5000);

	/** The [version] request, an accepted version, and a login; true when [join_lobby] came. */
	bool log_in(const std::string& name, const std::string& version = "1.4.1");
	/** The same with the [login] text @a login_kvl, as a game writes it. */
	bool log_in_as(const std::string& login_kvl, const std::string& version = "1.4.1");

	network::connection connection() const { return conn_; }

private:
	network::connection conn_;
};

/**
 * The steady clock's milliseconds as the process clock's ticks, for a test
 * that talks to a server process: the server answers in real time, and a
 * screen's clock, which waits for nothing, would time it out.
 */
inline lg::clock real_ticks()
{
	return lg::clock{[] {
		using namespace std::chrono;
		return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
	}};
}

/** The network layer for the test process while it lives, on real ticks (the screen's waits stay its own). */
class client_network
{
public:
	client_network() : manager_(1, 0) {}

private:
	lg::clock_scope real_ticks_{real_ticks()};
	network::manager manager_;
};

/** A KVL text as a config. */
config kvl(const std::string& text);

} // namespace korvane::test
