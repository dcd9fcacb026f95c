#pragma once

// Frames on the wire and the coding of their payloads: the length prefix, gzip
// KVL text, and binary KVL coded with each socket's word tables. The public
// routines are declared in network_worker.hpp; this is what the pool itself
// needs besides.

#include "network/network_worker.hpp"

namespace worker_pool {

/** Forgets the socket's word tables: a later socket at the same address starts afresh. */
void forget_schemas(TCPsocket sock);

} // namespace worker_pool
