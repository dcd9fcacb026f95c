#pragma once

// Loopback connections for the transport tests: the pool's end is an SDL_net
// socket in non-blocking mode, the peer's end a plain descriptor the test
// drives by hand (slow reads, trickled bytes, silence).

#include "support/test_support.hpp"

#include <SDL_net.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::test {

/** SDLNet_Init for the lifetime of the object. */
class sdl_net_scope
{
public:
	sdl_net_scope();
	~sdl_net_scope();
	sdl_net_scope(const sdl_net_scope&) = delete;
	sdl_net_scope& operator=(const sdl_net_scope&) = delete;
};

struct loopback_options
{
	int pool_send_buffer = 0; ///< SO_SNDBUF of the pool's end; 0 leaves the default
	int peer_receive_buffer = 0; ///< SO_RCVBUF of the peer's end
};

class loopback
{
public:
	explicit loopback(const loopback_options& opts = {});
	~loopback();
	loopback(const loopback&) = delete;
	loopback& operator=(const loopback&) = delete;

	TCPsocket pool_side() const { return sock_; }
	int peer() const { return peer_; }

	void peer_write(const std::string& bytes) const;
	/** Reads exactly @a n bytes within @a timeout_ms; what arrived when it fails. */
	std::string peer_read(std::size_t n, int timeout_ms = 5000) const;
	/** Reads one whole frame (prefix, payload, terminator). */
	std::string peer_read_frame(int timeout_ms = 5000) const;
	void close_peer();

private:
	TCPsocket sock_ = nullptr;
	int peer_ = -1;
};

/** Up to @a n bytes from the descriptor @a fd within @a timeout_ms; fewer when it closes or time runs out. */
std::string read_some(int fd, std::size_t n, int timeout_ms);


/** The frame of @a payload as bytes. */
std::string frame_of(const std::string& payload);
/** A 4-byte big-endian length prefix. */
std::string prefix_of(unsigned long length);

/** Polls @a pred every millisecond for at most @a timeout_ms. */
template<typename Pred> bool wait_until(Pred pred, int timeout_ms = 5000);

void sleep_ms(int ms);
long long now_ms();

template<typename Pred> bool wait_until(Pred pred, int timeout_ms)
{
	const long long end = now_ms() + timeout_ms;
	while(!pred()) {
		if(now_ms() > end) {
			return false;
		}
		sleep_ms(1);
	}
	return true;
}

} // namespace korvane::test
