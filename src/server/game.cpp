#include "server/game.hpp"

#include "base/log.hpp"

#include <algorithm>

#define ERR_GAME ERR_LOG(lg::log_domain_server)

int game::next_game_id = 1;

game::game(player_map& players, server_net::transport& net, server_net::connection host, const std::string& name)
	: player_info_(&players), net_(&net), id_(next_game_id++), name_(name), host_(host)
{
	if(host_ == 0) {
		return;
	}
	players_.push_back(host_);
	const auto it = player_info_->find(host_);
	if(it == player_info_->end()) {
		ERR_GAME << "ERROR: Could not find host in player_info_. (socket: " << host_ << ")\n";
		return;
	}
	it->second.mark_available(id_, name_);
}

bool game::is_player(server_net::connection conn) const
{
	return std::find(players_.begin(), players_.end(), conn) != players_.end();
}

bool game::is_observer(server_net::connection conn) const
{
	return std::find(observers_.begin(), observers_.end(), conn) != observers_.end();
}

std::vector<server_net::connection> game::all_game_users() const
{
	std::vector<server_net::connection> users = players_;
	users.insert(users.end(), observers_.begin(), observers_.end());
	return users;
}

void game::add_player(server_net::connection conn, bool observer)
{
	if(is_member(conn)) {
		ERR_GAME << "ERROR: Player is already in this game. (socket: " << conn << ")\n";
		return;
	}
	if(host_ == 0 || observer) {
		observers_.push_back(conn);
		return;
	}
	players_.push_back(conn);
}

bool game::remove_player(server_net::connection conn, bool /*disconnect*/)
{
	if(!is_member(conn)) {
		ERR_GAME << "ERROR: User is not in this game. (socket: " << conn << ")\n";
		return false;
	}
	if(host_ == 0) {
		const auto it = std::find(observers_.begin(), observers_.end(), conn);
		if(it == observers_.end()) {
			ERR_GAME << "ERROR: Observer is not in this game. (socket: " << conn << ")\n";
		} else {
			observers_.erase(it);
		}
		return false;
	}
	players_.erase(std::remove(players_.begin(), players_.end(), conn), players_.end());
	observers_.erase(std::remove(observers_.begin(), observers_.end(), conn), observers_.end());
	return players_.empty();
}

void game::send_data(simple_kvl::document& data, server_net::connection exclude)
{
	const simple_kvl::string_span image = data.output_compressed();
	for(const server_net::connection conn : all_game_users()) {
		if(conn != exclude) {
			net_->send_raw_data(image.begin(), image.size(), conn);
		}
	}
}

void game::send_server_message(const std::string& message, server_net::connection conn, simple_kvl::document* doc)
{
	simple_kvl::document local;
	simple_kvl::document& out = doc != nullptr ? *doc : local;
	out.root().add_child("message").set_attr("sender", "server").set_attr_dup("message", message.c_str());
	if(conn != 0) {
		const simple_kvl::string_span image = out.output_compressed();
		net_->send_raw_data(image.begin(), image.size(), conn);
	}
}

void game::send_server_message_to_all(const std::string& message, server_net::connection exclude)
{
	simple_kvl::document doc;
	send_server_message(message, 0, &doc);
	send_data(doc, exclude);
}
