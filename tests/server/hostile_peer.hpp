#pragma once

// A client that speaks the transport by hand on a plain socket, so a test can
// do what no well-behaved client does: stall mid-handshake, trickle bytes,
// announce frames it never sends, send what it likes as a payload.

#include "support/test_support.hpp"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::test {

class hostile_peer
{
public:
	/**
	 * Connects to 127.0.0.1:@a port; nothing is sent yet. A @a receive_buffer
	 * above 0 sets the socket's receive buffer first, so a peer that stops
	 * reading stalls the server's writes soon. A @a from address (of the
	 * loopback range) is the connection's own, for a test of many addresses.
	 */
	explicit hostile_peer(int port, int receive_buffer = 0, const std::string& from = "");
	~hostile_peer();
	hostile_peer(const hostile_peer&) = delete;
	hostile_peer& operator=(const hostile_peer&) = delete;

	bool connected() const { return fd_ >= 0; }

	/** Writes all of @a bytes; false when the connection is gone. */
	bool write(const std::string& bytes);
	/** Sends the opening four zero bytes and reads the server's number; false when that fails. */
	bool handshake(int timeout_ms = 5000);
	/** Sends one frame holding @a payload. */
	bool send_frame(const std::string& payload);
	/** Sends a gzip-compressed KVL text as one frame, as the game does. */
	bool send_kvl(const std::string& kvl_text);

	/** The payload of the next frame; nothing when none came in time or the connection broke. */
	std::optional<std::string> read_frame(int timeout_ms = 5000);
	/** The next frame's KVL text, pings skipped; empty when none came in time. */
	std::string read_kvl(int timeout_ms = 5000);
	/** Reads frames until one holds @a part; false when none did in time. */
	bool wait_for_kvl(const std::string& part, int timeout_ms = 5000);
	/** Whether the server closes the connection within @a timeout_ms (what it sends first is skipped). */
	bool closed_by_server(int timeout_ms = 5000);

	/** Handshake, version and login; true when [join_lobby] came within @a timeout_ms. */
	bool log_in(const std::string& name, const std::string& version = "1.4.1", int timeout_ms = 5000);

	void close();

private:
	/** Receives until @a n bytes wait in the buffer; false at the deadline or a broken connection. */
	bool fill(std::size_t n, long long deadline_ms);
	/** Takes exactly @a n bytes into @a out within the deadline; a shortfall stays buffered. */
	bool read_exact(std::size_t n, std::string& out, long long deadline_ms);

	int fd_ = -1;
	std::string pending_;
};

/** The text of a gzip member; empty when it is none. */
std::string gunzip_of(const std::string& data);
/** The 4-byte big-endian @a value. */
std::string be32_of(std::uint32_t value);
/** A frame of @a payload: length prefix, payload, terminating zero. */
std::string frame_bytes(const std::string& payload);

/** Resident and peak resident memory of a process in KiB, from /proc/<pid>/status; 0 when unknown. */
long resident_kib(pid_t pid);
long peak_resident_kib(pid_t pid);

long long monotonic_ms();
void pause_ms(int ms);

} // namespace korvane::test
