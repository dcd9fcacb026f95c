#pragma once

// The sides ask how many network connections are open (a side may show its
// allies' details in a network game). The engine does not link the network:
// the game installs network::connection_count here; without it the answer is 0.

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

} // namespace sides
