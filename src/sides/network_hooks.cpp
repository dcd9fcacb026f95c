#include "sides/network_hooks.hpp"

namespace sides {

namespace {
connection_count_function installed_count = nullptr;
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

} // namespace sides
