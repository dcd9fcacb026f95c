#pragma once

// Frames on the wire and the coding of their payloads: the length prefix, gzip
// KVL text, and binary KVL coded with each socket's word tables. The public
// routines are declared in network_worker.hpp; this is what the pool itself
// needs besides.

#include "network/network_worker.hpp"
#include "serialization/parser.hpp"

#include <cstddef>

namespace worker_pool {

/**
 * What one received document may build for each byte of its text or binary
 * KVL (kvl_read_limits::max_cost), beside a fixed allowance for small ones.
 * Set from the costs of the game's own documents (bench_received_cost: at
 * most 9.1 a byte of text and 45 a byte of binary KVL, both for a replay of
 * moves) with room to spare, so that every document a server relays within
 * its message size is taken. A binary document may cost no more than the
 * longest text would. Saved games are read within the same bound of text.
 */
constexpr std::size_t received_text_cost_per_byte = kvl_read_limits::text_cost_per_byte;
constexpr std::size_t received_binary_cost_per_byte = kvl_read_limits::binary_cost_per_byte;

/** Forgets the socket's word tables: a later socket at the same address starts afresh. */
void forget_schemas(TCPsocket sock);

} // namespace worker_pool
