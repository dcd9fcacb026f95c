#pragma once

#include <cstdint>

namespace network {

/** Byte counters of one direction of one connection. */
struct statistics
{
	std::uint32_t total_bytes = 0;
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
	int buffer_count = 0;
	int byte_count = 0;
};

} // namespace network
