// The lobby's list of games and users, its differences, and the lobby's own requests.

#include "server/lobby.hpp"

#include "base/log.hpp"
#include "server/server.hpp"
#include "server/simple_kvl.hpp"

#include <algorithm>
#include <cassert>

#define ERR_SERVER ERR_LOG(lg::log_domain_server)
#define DBG_SERVER DBG_LOG(lg::log_domain_server)

namespace {

/** Where one builder call writes: [gamelist_diff], or a new [change_child] -> [gamelist] in it. */
simple_kvl::node& diff_target(simple_kvl::document& out, const char* gamelist)
{
	simple_kvl::node* diff = out.root().child("gamelist_diff");
	if(diff == nullptr) {
		diff = &out.root().add_child("gamelist_diff");
	}
	if(gamelist == nullptr) {
		return *diff;
	}
	return diff->add_child("change_child").set_attr("index", "0").add_child("gamelist");
}

/** Position of @a item by identity among @a parent's children named @a type, or -1. */
int position_of(const simple_kvl::node& parent, const char* type, const simple_kvl::node& item)
{
	const simple_kvl::child_nodes& children = parent.children(type);
	const auto it = std::find(children.begin(), children.end(), &item);
	return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

} // namespace

void make_add_diff(const simple_kvl::node& parent, const char* gamelist, const char* type, simple_kvl::document& out,
	int index)
{
	simple_kvl::node& target = diff_target(out, gamelist);
	const simple_kvl::child_nodes& children = parent.children(type);
	assert(!children.empty());
	if(index < 0) {
		index = static_cast<int>(children.size()) - 1;
	}
	assert(static_cast<std::size_t>(index) < children.size());
	simple_kvl::node& insert = target.add_child("insert_child");
	insert.set_attr_int("index", index);
	children[static_cast<std::size_t>(index)]->copy_into(insert.add_child(type));
}

bool make_delete_diff(const simple_kvl::node& parent, const char* gamelist, const char* type,
	const simple_kvl::node& item, simple_kvl::document& out)
{
	simple_kvl::node& target = diff_target(out, gamelist);
	const int index = position_of(parent, type, item);
	if(index < 0) {
		return false;
	}
	simple_kvl::node& del = target.add_child("delete_child");
	del.set_attr_int("index", index);
	del.add_child(type);
	return true;
}

bool make_change_diff(const simple_kvl::node& parent, const char* gamelist, const char* type,
	const simple_kvl::node& item, simple_kvl::document& out)
{
	simple_kvl::node& target = diff_target(out, gamelist);
	const int index = position_of(parent, type, item);
	if(index < 0) {
		return false;
	}
	simple_kvl::node& del = target.add_child("delete_child");
	del.set_attr_int("index", index);
	del.add_child(type);
	// Receivers insert before they delete, so the copy lands after the old
	// element and ends at its place once that is removed.
	simple_kvl::node& insert = target.add_child("insert_child");
	insert.set_attr_int("index", index + 1);
	item.copy_into(insert.add_child(type));
	return true;
}

void server::process_data_lobby(server_net::connection conn, simple_kvl::document& data)
{
	DBG_SERVER << "in process_data_lobby...\n";
	if(players_.find(conn) == players_.end()) {
		ERR_SERVER << "ERROR: Could not find player in players_. (socket: " << conn << ")\n";
		return;
	}
	if(data.root().child("refresh_lobby") != nullptr) {
		send_document(games_and_users_list_, conn);
	}
}

void server::process_data_game(server_net::connection conn, simple_kvl::document& /*data*/)
{
	DBG_SERVER << "in process_data_game... (socket: " << conn << ")\n";
}

void server::process_whisper(server_net::connection conn, simple_kvl::node& /*whisper*/)
{
	DBG_SERVER << "whisper from socket " << conn << "\n";
}
