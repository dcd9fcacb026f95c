/*
 * Forwards a connection count and two kinds of send to the functions held in three file-local
 * pointers. Each scope object keeps the pointer it replaces and writes it back when destroyed, so
 * nested scopes on one pointer must end in the reverse order of their creation.
 */
#include "sides/network_hooks.hpp"

namespace sides {

namespace {
connection_count_function installed_count = nullptr;
send_data_function installed_send = nullptr;
send_data_function installed_send_except = nullptr;
} // namespace

int connection_count()
{
	return installed_count != nullptr ? installed_count() : 0;
}

connection_count_scope::connection_count_scope(connection_count_function count) : previous_(installed_count)
{
	installed_count = count;
}

connection_count_scope::~connection_count_scope()
{
	installed_count = previous_;
}

void send_data(const config& cfg, int connection, bool gzipped)
{
	if(installed_send != nullptr) {
		installed_send(cfg, connection, gzipped);
	}
}

send_data_scope::send_data_scope(send_data_function send) : previous_(installed_send)
{
	installed_send = send;
}

send_data_scope::~send_data_scope()
{
	installed_send = previous_;
}

void send_data_all_except(const config& cfg, int except, bool gzipped)
{
	if(installed_send_except != nullptr) {
		installed_send_except(cfg, except, gzipped);
	}
}

send_data_except_scope::send_data_except_scope(send_data_function send) : previous_(installed_send_except)
{
	// Kept apart from installed_send although the type is the same: here the int names the peer to
	// leave out.
	installed_send_except = send;
}

send_data_except_scope::~send_data_except_scope()
{
	installed_send_except = previous_;
}

} // namespace sides
