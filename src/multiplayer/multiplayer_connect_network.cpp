// The host set-up screen's exchange with the joining players: side
// requests, dropped sides, faction changes, observers, kicks and network
// errors. Every change that was made goes to every peer as a
// [scenario_diff]; a refusal goes to the requester alone.

#include "multiplayer/multiplayer_connect.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "sides/network_hooks.hpp"

#include <limits>

namespace mp {

namespace {

void send_failed(network::connection sock, const std::string& message = std::string())
{
	config reply;
	reply["failed"] = "yes";
	if(!message.empty()) {
		reply["message"] = message;
	}
	sides::send_data(reply, sock, true);
}

/** One child @a tag holding "@a key = @a name", to every connection. */
void send_named(const char* tag, const char* key, const std::string& name)
{
	config doc;
	doc.add_child(tag)[key] = name;
	sides::send_data(doc, 0, true);
}

/** A 1-based side number as a 0-based row, 0 when it is no number. */
int side_index(const std::string& number)
{
	const int n = lexical_cast_default<int>(number, 0);
	// INT_MIN cannot be lowered; it is out of range all the same.
	return n == std::numeric_limits<int>::min() ? n : n - 1;
}

} // namespace

void connect::process_network_data(const config& data, const network::connection sock)
{
	ui::process_network_data(data, sock);

	const std::string& dropped = data["side_drop"].str();
	if(!dropped.empty()) {
		const int n = side_index(dropped);
		if(n >= 0 && n < static_cast<int>(sides_.size())) {
			side& row = sides_[static_cast<std::size_t>(n)];
			const auto user = find_user(row.get_player_id());
			row.reset(row.get_controller());
			if(user != users_.end()) {
				users_.erase(user);
				for(side& s : sides_) {
					s.refresh_controller_items();
				}
			}
			update_and_send_diff(false);
			update_waiting_state(true);
			return;
		}
	}

	const std::string& wanted = data["side"].str();
	if(!wanted.empty()) {
		int n = side_index(wanted);
		const std::string name = data["name"].str();
		if(name.empty()) {
			send_failed(sock);
			ERR_LOG(lg::log_domain_config) << "ERROR: No username provided with the side.\n";
			return;
		}

		const auto known = find_user(name);
		if(known != users_.end()) {
			if(find_player_side(name) != -1) {
				send_failed(sock, "The nick '" + name + "' is already in use.");
				return;
			}
			// An observer takes a side: it is a player from now on.
			users_.erase(known);
			send_named("observer_quit", "name", name);
			for(side& s : sides_) {
				s.refresh_controller_items();
			}
		}

		if(n < 0 || n >= static_cast<int>(sides_.size())) {
			ERR_LOG(lg::log_domain_config) << "tried to take illegal side: " << n << "\n";
			send_failed(sock);
		} else {
			if(!sides_[static_cast<std::size_t>(n)].is_vacant()) {
				n = -1;
				for(std::size_t i = 0; i < sides_.size(); ++i) {
					if(sides_[i].is_vacant()) {
						n = static_cast<int>(i);
						break;
					}
				}
			}
			if(n == -1) {
				send_failed(sock);
				send_named("kick", "username", name);
				for(side& s : sides_) {
					s.refresh_controller_items();
				}
				update_and_send_diff(false);
				ERR_LOG(lg::log_domain_config) << "ERROR: Couldn't assign a side to '" << name << "'\n";
				return;
			}

			INF_LOG(lg::log_domain_config) << "client has taken a valid position\n";
			users_.push_back(connected_user{name, CNTR_NETWORK, sock});
			for(side& s : sides_) {
				s.refresh_controller_items();
			}
			sides_[static_cast<std::size_t>(n)].take_network_player(data);
			update_waiting_state(false);
			update_and_send_diff(false);
			INF_LOG(lg::log_domain_network) << "sent player data\n";
		}
	}

	if(const config* change = data.child("change_faction")) {
		const int row = find_player_side((*change)["name"].str());
		if(row != -1) {
			sides_[static_cast<std::size_t>(row)].take_network_player(*change);
			update_waiting_state(true);
			update_and_send_diff(false);
		}
	}

	if(const config* observer = data.child("observer")) {
		const std::string& name = (*observer)["name"].str();
		if(!name.empty() && find_user(name) == users_.end()) {
			users_.push_back(connected_user{name, CNTR_NETWORK, sock});
			for(side& s : sides_) {
				s.refresh_controller_items();
			}
			update_waiting_state(true);
			update_and_send_diff(false);
		}
	}

	if(const config* quit = data.child("observer_quit")) {
		const std::string& name = (*quit)["name"].str();
		const auto user = name.empty() ? users_.end() : find_user(name);
		// A player who holds a side stays.
		if(user != users_.end() && find_player_side(name) == -1) {
			users_.erase(user);
			for(side& s : sides_) {
				s.refresh_controller_items();
			}
			update_waiting_state(true);
			update_and_send_diff(false);
		}
	}
}

void connect::process_network_error(network::error& error)
{
	// The game never listens: its one connection is the server, and without it the screen cannot go on.
	error.disconnect();
	throw network::error(error.message);
}

void connect::kick_player(const std::string& name)
{
	const auto user = find_user(name);
	if(user == users_.end() || user->controller != CNTR_NETWORK) {
		return;
	}
	send_named("kick", "username", name);
	const int row = find_player_side(name);
	if(row != -1) {
		side& s = sides_[static_cast<std::size_t>(row)];
		s.reset(s.get_controller());
	}
	users_.erase(user);
	for(side& s : sides_) {
		s.refresh_controller_items();
	}
}

} // namespace mp
