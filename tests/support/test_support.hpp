#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane::test {

/** A fresh directory under the system's temporary folder, removed with everything in it on destruction. */
class temp_dir
{
public:
	temp_dir();
	~temp_dir();
	temp_dir(const temp_dir&) = delete;
	temp_dir& operator=(const temp_dir&) = delete;

	const std::string& path() const { return path_; }
	/** Writes @a content to path()/@a rel, creating parent folders. Returns the full path. */
	std::string write(const std::string& rel, const std::string& content) const;

private:
	std::string path_;
};

/** A TCP port on 127.0.0.1 that was free a moment ago. */
int free_port();

/** A listening socket on 127.0.0.1 at a port the kernel picks, stored in @a port; throws when it cannot listen. */
int listen_on_loopback(int& port);

/**
 * A loopback listener that never accepts and whose queue is full, so the
 * system drops every further connection request unanswered: a connect()
 * to it hangs as one to a host that drops packets does.
 */
class hanging_listener
{
public:
	hanging_listener();
	~hanging_listener();
	hanging_listener(const hanging_listener&) = delete;
	hanging_listener& operator=(const hanging_listener&) = delete;

	int port() const { return port_; }
	/** Whether a connection request made now is left unanswered for 300 ms (the system may not drop them). */
	bool hangs() const;

private:
	int listener_ = -1;
	int port_ = 0;
	std::vector<int> queued_;
};

/** Sends every byte of @a bytes on the socket @a fd, or as many as go before the peer does. */
void send_all(int fd, const std::string& bytes);

/** One gzip member holding @a text, at the best compression. */
std::string gzip_of(const std::string& text);

/** The text of every gzip member of @a data; throws std::runtime_error when it is not gzip. */
std::string gunzip(const std::string& data);

/** Reads a whole file; empty if it cannot be read. */
std::string slurp(const std::string& path);

/** Bytes the heap gives out now (under a sanitizer, its allocator's count): compare two of them. */
std::size_t heap_in_use();

/**
 * The resident size in KiB after the heap has given its free pages back to
 * the system; -1 under a sanitizer, whose allocator keeps freed memory aside.
 */
long resident_kib_trimmed();

/**
 * Whether this build's heap is the game's own (no sanitizer's): where memory is measured as players see it. A test
 * that checks memory only then names this in its body, which labels it plain_build_tests (tests/CMakeLists.txt).
 */
bool plain_build();

/** This process's resident size in KiB, with what the heap keeps free. */
long resident_kib();

/**
 * Starts a new measure of this process's peak resident size: from now on the
 * peak counts from the present size. False where the system does not allow it.
 */
bool restart_peak_resident();

/** This process's peak resident size in KiB since it started or restart_peak_resident() ran; -1 if unknown. */
long peak_resident_kib();

/**
 * What @a work added at its peak to the memory of a child process of this
 * one, in KiB: measures a peak without the earlier peaks of the process.
 */
long peak_growth_kib(const std::function<void()>& work);

/**
 * Every entry under @a dir at any depth, links not followed: its path and, for
 * a file its content, for a link its target. Compared before and after to
 * show a tree left whole.
 */
std::map<std::string, std::string> tree_listing(const std::string& dir);

/** The files under @a dir, at any depth, whose own name begins with @a prefix; sorted. */
std::vector<std::string> files_named(const std::string& dir, const std::string& prefix);

} // namespace korvane::test
