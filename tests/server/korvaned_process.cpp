/*
 * Runs programs as child processes with their output going to files, and talks to a running server
 * as one of its clients. Each start goes through spawn_program; wait_for_exit then polls for the
 * end and reaps the child, so a pid yields its exit code just once. The value -1000 stands for "no
 * exit code", and callers use it to decide whether the child must still be killed. The server's
 * log is its standard error file, read again from the start for each check. Time limits are on the
 * steady clock, so a clock set by a test does not affect them.
 */
#include "korvaned_process.hpp"

#include "serialization/parser.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; the child gets the test's own
// environment through it.
extern char** environ;

namespace korvane::test {

namespace {

const std::string korvaned_path = KORVANE_BIN_DIR "/korvaned";

pid_t spawn(const std::vector<std::string>& args, const std::string& out_path, const std::string& err_path)
{
	std::vector<std::string> all{korvaned_path};
	all.insert(all.end(), args.begin(), args.end());
	return spawn_program(all, out_path, err_path);
}

// Steps past the whole match each time, so matches do not overlap: "aa" is counted twice in
// "aaaa", not three times.
std::size_t count_of(const std::string& text, const std::string& part)
{
	std::size_t n = 0;
	for(std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
		++n;
	}
	return n;
}

} // namespace

pid_t spawn_program(const std::vector<std::string>& args, const std::string& out_path, const std::string& err_path)
{
	// argv needs writable char pointers, so they point into this copy; it must not change or go
	// away before posix_spawn returns.
	std::vector<std::string> all = args;
	std::vector<char*> argv;
	for(std::string& a : all) {
		argv.push_back(a.data());
	}
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// Opening one file twice would give two offsets, and the streams would overwrite each other.
	// Descriptor 2 is made a duplicate of 1 instead, which works only after the action that opens
	// 1.
	if(err_path == out_path) {
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
	} else {
		posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	}
	pid_t pid = -1;
	// posix_spawn takes a path without searching PATH, and returns its error number instead of
	// setting errno.
	const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	return rc == 0 ? pid : -1;
}

int wait_for_exit(pid_t pid, int timeout_ms)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	for(;;) {
		int status = 0;
		// The child is looked at before the clock, so a timeout of 0 still collects one that has
		// already ended.
		const pid_t r = waitpid(pid, &status, WNOHANG);
		if(r == pid) {
			if(WIFEXITED(status)) {
				return WEXITSTATUS(status);
			}
			// A child ended by SIGKILL (9) gives 137.
			return 128 + WTERMSIG(status);
		}
		// waitpid fails when the pid is no child of this process or was reaped before; that gives
		// -1000 at once, without waiting for the deadline.
		if(r < 0 || std::chrono::steady_clock::now() > end) {
			return -1000;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

run_output run_korvaned(const std::vector<std::string>& args, const std::string& scratch_dir, int timeout_ms)
{
	run_output r;
	const std::string out_path = scratch_dir + "/run.out";
	const std::string err_path = scratch_dir + "/run.err";
	const pid_t pid = spawn(args, out_path, err_path);
	if(pid < 0) {
		ADD_FAILURE() << "cannot start " << korvaned_path;
		return r;
	}
	r.exit_code = wait_for_exit(pid, timeout_ms);
	if(r.exit_code == -1000) {
		// SIGKILL cannot be caught, so the blocking waitpid after it returns and leaves no zombie.
		// The exit code stays -1000 to tell the caller of the timeout.
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	r.out = slurp(out_path);
	r.err = slurp(err_path);
	return r;
}

korvaned_process::korvaned_process(const std::string& config_path, const std::string& scratch_dir,
	const std::vector<std::string>& extra_args)
	: out_path_(scratch_dir + "/korvaned.out"), err_path_(scratch_dir + "/korvaned.err")
{
	// A port free a moment ago can be taken by another program before the
	// server binds it: then the server is started again on another.
	for(int attempt = 0;; ++attempt) {
		port_ = free_port();
		std::vector<std::string> args{"-p", std::to_string(port_), "-c", config_path, "-t", "2"};
		args.insert(args.end(), extra_args.begin(), extra_args.end());
		// The output files are truncated at each start, so the log holds only what the latest
		// attempt wrote.
		pid_ = spawn(args, out_path_, err_path_);
		if(pid_ < 0) {
			ADD_FAILURE() << "cannot start " << korvaned_path;
			return;
		}
		// The configuration is read before the port is taken: listening says it is ready.
		const bool started = wait_for_log(" info server: Listening on ");
		// Only a failed bind is tried again, with attempts 0 to 4: at most five starts. Any other
		// failure, or the fifth, ends in the expectation below with the log as its message.
		if(!started && attempt < 4 && log().find("Could not bind to port") != std::string::npos) {
			// Reaps the server that failed before pid_ is overwritten by the next one.
			wait_for_exit(pid_, 10000);
			continue;
		}
		EXPECT_TRUE(started) << log();
		return;
	}
}

korvaned_process::~korvaned_process()
{
	if(pid_ <= 0) {
		return;
	}
	// The zero timeout reaps a server that has already ended; only one still running gets SIGTERM,
	// then 10 s to finish, then SIGKILL.
	if(kill(pid_, 0) == 0 && wait_for_exit(pid_, 0) == -1000) {
		kill(pid_, SIGTERM);
		if(wait_for_exit(pid_, 10000) == -1000) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
	}
}

void korvaned_process::signal(int sig) const
{
	kill(pid_, sig);
}

int korvaned_process::wait(int timeout_ms)
{
	const int code = wait_for_exit(pid_, timeout_ms);
	if(code != -1000) {
		// The pid is reaped and the system may give it to another process, so the destructor must
		// not signal it.
		pid_ = -1;
	}
	return code;
}

std::string korvaned_process::log() const
{
	return slurp(err_path_);
}

std::string korvaned_process::out() const
{
	return slurp(out_path_);
}

bool korvaned_process::wait_for_log(const std::string& text, int count, int timeout_ms) const
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	// Counts from the start of the log, so text written before the call counts too: to wait for a
	// second occurrence, ask for 2.
	while(count_of(log(), text) < static_cast<std::size_t>(count)) {
		if(std::chrono::steady_clock::now() > end) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

test_client::test_client(int port) : conn_(network::connect_blocking("127.0.0.1", port)) {}

test_client::~test_client()
{
	try {
		network::disconnect(conn_);
	} catch(const network::error&) {
	}
}

void test_client::send(const std::string& kvl_text)
{
	network::send_data(kvl(kvl_text), conn_, true);
}

void test_client::send_raw(const std::string& bytes)
{
	network::send_raw_data(bytes.data(), static_cast<int>(bytes.size()), conn_);
}

config test_client::receive(unsigned int timeout_ms)
{
	// Real time, whatever clock the test gives this process: the server is another one.
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	// Data is tried before the deadline is checked, so a timeout of 0 still makes one attempt. A
	// skipped ping does not move the deadline.
	for(;;) {
		config cfg;
		try {
			if(network::receive_data(cfg, conn_) == 0) {
				if(std::chrono::steady_clock::now() >= end) {
					return config();
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				continue;
			}
		} catch(const network::error&) {
			return config();
		}
		// Pings come every ten seconds whatever the test is doing.
		if(cfg["ping"].empty()) {
			return cfg;
		}
	}
}

bool test_client::closed_by_server(unsigned int timeout_ms)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while(std::chrono::steady_clock::now() < end) {
		config cfg;
		try {
			if(network::receive_data(cfg, conn_) == 0) {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		} catch(const network::error& e) {
			// Only an error that names this connection counts as its closing; others are passed
			// over and the loop goes on.
			if(e.connection == conn_) {
				return true;
			}
		}
	}
	return false;
}

bool test_client::log_in(const std::string& name, const std::string& version)
{
	return log_in_as("[login]\nusername=\"" + name + "\"\n[/login]\n", version);
}

bool test_client::log_in_as(const std::string& login_kvl, const std::string& version)
{
	// The server speaks first, so its request must be taken before the answer is sent. What
	// follows [join_lobby], such as the user list, is left for the caller to receive.
	if(receive().child("version") == nullptr) {
		return false;
	}
	send("[version]\nversion=\"" + version + "\"\n[/version]\n");
	if(receive().child("mustlogin") == nullptr) {
		return false;
	}
	send(login_kvl);
	return receive().child("join_lobby") != nullptr;
}

config kvl(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

} // namespace korvane::test
