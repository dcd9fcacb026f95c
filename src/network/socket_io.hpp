#pragma once

// The few socket calls SDL_net does not offer: waiting for a socket to become
// readable or writable, non-blocking mode, and sends that never raise SIGPIPE.
// They work on the system descriptor behind an SDL_net TCP socket.

#include <SDL_net.h>

#include <cstddef>
#include <string>
#include <vector>

namespace network::platform {

/**
 * The system descriptor of an SDL_net TCP socket, or -1 when it cannot be
 * found or does not belong to that socket (it is checked against the socket's
 * addresses every time).
 */
int socket_descriptor(TCPsocket sock);

/** Switches a socket (connected, listening or accepted) to non-blocking mode. */
bool set_nonblocking(TCPsocket sock);

/** Lets the system queue as many unaccepted connections on a listening socket as it allows at most. */
bool widen_backlog(TCPsocket listening);

/** The IPv4 address (dotted) and port a socket is bound to; false when unknown. */
bool local_address(TCPsocket sock, std::string& host, int& port);

enum class wait_result { ready, timed_out, interrupted, failed };

/** Waits at most @a timeout_ms for the socket to become readable (or writable). */
wait_result wait_readable(TCPsocket sock, int timeout_ms);
wait_result wait_writable(TCPsocket sock, int timeout_ms);

/** What one non-blocking transfer call did. */
struct transfer_result
{
	/** Bytes moved (0 or more). */
	std::size_t count = 0;
	/** The peer closed the connection (reads only). */
	bool closed = false;
	/** A socket error other than "would block": the connection is unusable. */
	bool failed = false;
};

/** A descriptor to watch and, after the wait, whether it is ready (or has failed). */
struct watched_descriptor
{
	int fd = -1;
	bool ready = false;
	/** Watched for room to write instead of for data to read. */
	bool writable = false;
};

/** Waits at most @a timeout_ms for any of @a fds to become ready (readable, or writable) and marks those that are. */
wait_result wait_any_readable(std::vector<watched_descriptor>& fds, int timeout_ms);

/**
 * Lets one thread wake another that waits in wait_any_readable: the waiter
 * watches descriptor(), and signal() makes it readable until drain().
 */
class wakeup_channel
{
public:
	wakeup_channel();
	~wakeup_channel();
	wakeup_channel(const wakeup_channel&) = delete;
	wakeup_channel& operator=(const wakeup_channel&) = delete;

	int descriptor() const { return read_fd_; }
	void signal();
	void drain();

private:
	int read_fd_ = -1;
	int write_fd_ = -1;
};

/**
 * Sends as much of @a data as the socket takes now. A peer that has gone away
 * shows as failed, never as SIGPIPE.
 */
transfer_result send_some(TCPsocket sock, const void* data, std::size_t len);

/** One piece of what send_pieces sends. */
struct send_piece
{
	const char* data = nullptr;
	std::size_t len = 0;
};

/** Sends as much of the pieces, in order, as the socket takes now, in as few system calls as it can. */
transfer_result send_pieces(TCPsocket sock, const send_piece* pieces, std::size_t count);

/** Reads whatever has arrived, at most @a len bytes. */
transfer_result receive_some(TCPsocket sock, void* data, std::size_t len);

/** Whether the peer has closed or reset the connection and nothing it sent is left to read; reads nothing. */
bool peer_gone(TCPsocket sock);

} // namespace network::platform
