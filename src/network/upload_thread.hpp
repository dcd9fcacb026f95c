#pragma once

// The background thread that posts the game summaries of the upload folder to
// the statistics server, one HTTP request per file, and deletes each file the
// server accepts. Only numbered summary files leave the machine, only while
// the player agrees, and every wait (resolving, connecting, sending,
// receiving) is bounded so that stopping the thread never hangs.
//
// Its sockets are plain system sockets in non-blocking mode: SDL_net's
// resolving and connecting block without a time limit.

#include "network/thread.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

struct addrinfo;

/** Where and how one pass sends. */
struct upload_settings
{
	/** The statistics server; empty: nothing is sent. */
	std::string host;
	int port = 80;
	/** The upload folder (whole path). */
	std::string folder;
	/** The longest wait of each step: resolving, connecting, each send, the answer. */
	int timeout_ms = 5000;
};

/** The game's settings: game_config's upload host and port, the user data tree's upload folder. */
upload_settings upload_settings_from_game_config();

/** Shared by the main thread and the upload thread; one for the whole run (upload_state()). */
struct upload_thread_state
{
	upload_thread_state() = default;
	~upload_thread_state();
	upload_thread_state(const upload_thread_state&) = delete;
	upload_thread_state& operator=(const upload_thread_state&) = delete;

	/** Guards thread, running, stop_file and settings. */
	threading::mutex mutex;
	/** The thread of the latest pass; an ended one is joined when the next starts. */
	std::unique_ptr<threading::thread> thread;
	/** Set by the starter before the thread can run; cleared by the thread as its last step. */
	bool running = false;
	/** The whole path of the file at which the pass stops. */
	std::string stop_file;
	upload_settings settings;
	/** The player's consent, read before each file: a withdrawal stops the pass. */
	std::atomic<bool> consent{false};
};

/** The run's upload thread state. */
upload_thread_state& upload_state();

/** The thread's entry: one pass over the folder; @a state is an upload_thread_state. Returns 0. */
int upload_thread(void* state);

/**
 * Starts a pass that stops at @a stop_file, unless one runs, there is no
 * consent or no host. True when a thread was started.
 */
bool start_upload_thread(upload_thread_state& state, const std::string& stop_file, const upload_settings& settings,
	bool consent);
/** Whether a pass runs now. */
bool upload_thread_running(upload_thread_state& state);
/** Ends a running pass within one wait's bound and joins it. */
void stop_upload_thread(upload_thread_state& state);
/** The consent now in force, for a running pass too. */
void set_upload_consent(upload_thread_state& state, bool agreed);

namespace network {

struct address_list_deleter
{
	void operator()(addrinfo* list) const;
};
using address_list = std::unique_ptr<addrinfo, address_list_deleter>;

/**
 * The TCP addresses of @a host (a name or a numeric address) for @a port;
 * null when it cannot be resolved within @a timeout_ms or the thread is asked to stop.
 */
address_list resolve_host(const std::string& host, int port, int timeout_ms);

/** One TCP connection of the upload thread, closed by the destructor. */
class upload_socket
{
public:
	upload_socket() = default;
	~upload_socket();
	upload_socket(const upload_socket&) = delete;
	upload_socket& operator=(const upload_socket&) = delete;

	/** Connects to the first of @a addresses that answers, waiting at most @a timeout_ms for each. */
	bool connect(const addrinfo* addresses, int timeout_ms);
	/** Adopts a connected descriptor (tests). */
	explicit upload_socket(int fd, int timeout_ms) : fd_(fd), timeout_ms_(timeout_ms) {}
	void close();

	int descriptor() const { return fd_; }
	int timeout_ms() const { return timeout_ms_; }

private:
	int fd_ = -1;
	int timeout_ms_ = 5000;
};

/** Sends every byte of @a text; throws network::error with an empty message when not all go out in time. */
void send_text(upload_socket& sock, const std::string& text);

/** Up to @a n bytes, waiting at most the socket's bound for all of them; fewer when it closes or time runs out. */
std::string receive_some(upload_socket& sock, std::size_t n);

} // namespace network
