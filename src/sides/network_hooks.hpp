#pragma once

// The sides ask how many network connections are open (a side may show its
// allies' details in a network game), and the replay sender hands documents
// to the peers. The engine does not link the network: the game installs
// network::connection_count, network::send_data and
// network::send_data_all_except here; without them there is no connection and
// nothing is sent.

class config;

namespace sides {

using connection_count_function = int (*)();

/** The number of open network connections: the installed function's answer, 0 when none is installed. */
int connection_count();

/** Installs a connection counter for its lifetime and puts the previous one back. */
class connection_count_scope
{
public:
	explicit connection_count_scope(connection_count_function count);
	~connection_count_scope();
	connection_count_scope(const connection_count_scope&) = delete;
	connection_count_scope& operator=(const connection_count_scope&) = delete;

private:
	connection_count_function previous_;
};

using send_data_function = void (*)(const config& cfg, int connection, bool gzipped);

/** Queues @a cfg for @a connection (0: every peer) through the installed function; does nothing without one. */
void send_data(const config& cfg, int connection, bool gzipped);

/** Installs a sender for its lifetime and puts the previous one back. */
class send_data_scope
{
public:
	explicit send_data_scope(send_data_function send);
	~send_data_scope();
	send_data_scope(const send_data_scope&) = delete;
	send_data_scope& operator=(const send_data_scope&) = delete;

private:
	send_data_function previous_;
};

/** Queues @a cfg for every peer but @a except (a relay) through the installed function; nothing without one. */
void send_data_all_except(const config& cfg, int except, bool gzipped);

/** Installs the relay's sender for its lifetime and puts the previous one back. */
class send_data_except_scope
{
public:
	explicit send_data_except_scope(send_data_function send);
	~send_data_except_scope();
	send_data_except_scope(const send_data_except_scope&) = delete;
	send_data_except_scope& operator=(const send_data_except_scope&) = delete;

private:
	send_data_function previous_;
};

} // namespace sides
