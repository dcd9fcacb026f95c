#pragma once

// Runs a built program as a script would: in a folder, on SDL's dummy
// drivers, with its standard output and standard error captured.

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::test {

struct run_result
{
	int code = -1;
	std::string out;
	std::string err;
};

struct run_options
{
	/** The name the program sees as argv[0]. */
	std::string program_name = "program";
	/** No file the program writes may grow past this many bytes (-1: no limit). */
	long file_limit = -1;
	/**
	 * When standard error shows this text, the program is asked to stop with
	 * SIGTERM (which SDL turns into a closed window) a moment later; empty: never.
	 */
	std::string terminate_after;
	/** Variables set for the program after the dummy drivers above; an empty value unsets one. */
	std::vector<std::pair<std::string, std::string>> environment;
};

/** Runs @a binary in @a dir with @a args; a program that has not ended after 60 s is killed and the test fails. */
inline run_result run_program(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
	const run_options& opts)
{
	// Not in @a dir: two test programs may run one from the same directory at once.
	const temp_dir captured;
	const std::string out_file = captured.path() + "/stdout", err_file = captured.path() + "/stderr";
	const pid_t pid = ::fork();
	if(pid == 0) {
		if(::chdir(dir.c_str()) != 0) {
			::_exit(120);
		}
		::setenv("SDL_VIDEODRIVER", "dummy", 1);
		::setenv("SDL_AUDIODRIVER", "none", 1);
		for(const auto& [name, value] : opts.environment) {
			if(value.empty()) {
				::unsetenv(name.c_str());
			} else {
				::setenv(name.c_str(), value.c_str(), 1);
			}
		}
		const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		::dup2(out, 1);
		::dup2(err, 2);
		if(opts.file_limit >= 0) {
			// Writes past the limit fail with EFBIG, as on a full disk.
			::signal(SIGXFSZ, SIG_IGN);
			const rlimit limit{static_cast<rlim_t>(opts.file_limit), static_cast<rlim_t>(opts.file_limit)};
			::setrlimit(RLIMIT_FSIZE, &limit);
		}
		std::vector<std::string> all{opts.program_name};
		all.insert(all.end(), args.begin(), args.end());
		std::vector<char*> argv;
		for(std::string& a : all) {
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		::execv(binary.c_str(), argv.data());
		::_exit(121);
	}
	run_result r;
	int status = 0;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	bool terminated = false;
	while(::waitpid(pid, &status, WNOHANG) == 0) {
		if(std::chrono::steady_clock::now() > end) {
			::kill(pid, SIGKILL);
			::waitpid(pid, &status, 0);
			ADD_FAILURE() << binary << " did not end";
			return r;
		}
		if(!terminated && !opts.terminate_after.empty()
			&& slurp(err_file).find(opts.terminate_after) != std::string::npos) {
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			::kill(pid, SIGTERM);
			terminated = true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.out = slurp(out_file);
	r.err = slurp(err_file);
	return r;
}

} // namespace korvane::test
