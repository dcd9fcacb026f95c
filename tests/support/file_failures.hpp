#pragma once

// What tests of failing file access share. Root reads and writes anywhere, so
// tests of unreadable files and read-only folders run their attempt in a child
// process without privileges; a full disk is a file size limit.

#include <csignal>
#include <functional>
#include <iostream>
#include <string>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::test {

/**
 * The text @a attempt returns, run in a child as user and group 65534 when
 * this process is root, else here. The child's files are made by that user.
 */
inline std::string run_unprivileged(const std::function<std::string()>& attempt)
{
	if(::geteuid() != 0) {
		return attempt();
	}
	int fds[2];
	if(::pipe(fds) != 0) {
		return "no pipe";
	}
	const pid_t pid = ::fork();
	if(pid < 0) {
		return "no child";
	}
	if(pid == 0) {
		::close(fds[0]);
		std::string msg = "no privileges dropped";
		if(::setgid(65534) == 0 && ::setuid(65534) == 0) {
			msg = attempt();
		}
		std::size_t done = 0;
		while(done < msg.size()) {
			const ssize_t n = ::write(fds[1], msg.data() + done, msg.size() - done);
			if(n <= 0) {
				::_exit(1);
			}
			done += static_cast<std::size_t>(n);
		}
		::_exit(0);
	}
	::close(fds[1]);
	std::string result;
	char buf[4096];
	ssize_t n;
	while((n = ::read(fds[0], buf, sizeof buf)) > 0) {
		result.append(buf, static_cast<std::size_t>(n));
	}
	::close(fds[0]);
	int status = 0;
	::waitpid(pid, &status, 0);
	return result;
}

/**
 * Writes past @a bytes of a file fail (as on a full disk) for its lifetime,
 * without the signal that would end the process; ok() is false when the limit
 * could not be set. The limit also holds for standard output and error when
 * they are files: a line written to them meanwhile fails and marks the stream
 * failed for good, so the scope puts their states back.
 */
class file_size_limit_scope
{
public:
	explicit file_size_limit_scope(rlim_t bytes)
	{
		if(::getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) {
			return;
		}
		old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
		struct rlimit small = old_limit_;
		small.rlim_cur = bytes;
		ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
	}
	~file_size_limit_scope()
	{
		if(old_handler_ != SIG_ERR) {
			::setrlimit(RLIMIT_FSIZE, &old_limit_);
			std::signal(SIGXFSZ, old_handler_);
			std::cout.clear(cout_state_);
			std::cerr.clear(cerr_state_);
			std::clog.clear(clog_state_);
		}
	}
	file_size_limit_scope(const file_size_limit_scope&) = delete;
	file_size_limit_scope& operator=(const file_size_limit_scope&) = delete;
	bool ok() const { return ok_; }

private:
	struct rlimit old_limit_
	{
	};
	void (*old_handler_)(int) = SIG_ERR;
	bool ok_ = false;
	std::ios::iostate cout_state_ = std::cout.rdstate();
	std::ios::iostate cerr_state_ = std::cerr.rdstate();
	std::ios::iostate clog_state_ = std::clog.rdstate();
};

} // namespace korvane::test
