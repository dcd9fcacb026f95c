#pragma once

#include <cstdint>

namespace network {

/** Byte counters of one direction of one connection. */
struct statistics
{
	std::uint64_t total_bytes = 0;
	std::uint32_t message_progress = 0;
	std::uint32_t message_length = 0;

	void start_message(std::uint32_t length)
	{
		message_progress = 0;
		message_length = length;
	}
	void add_bytes(std::uint32_t count)
	{
		total_bytes += count;
		message_progress += count;
	}
};

/** Outgoing buffers waiting in the worker pool and the bytes of those already framed. */
struct pending_statistics
{
	std::uint64_t buffer_count = 0;
	/** A payload shared by several connections counts once for each. */
	std::uint64_t byte_count = 0;
};

} // namespace network
