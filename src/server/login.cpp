// Version check and login of the connections that have not logged in yet.

#include "server/server.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"
#include "server/lobby.hpp"
#include "server/log_escape.hpp"

#define ERR_SERVER ERR_LOG(lg::log_domain_server)
#define LOG_SERVER INF_LOG(lg::log_domain_server)

namespace {

/** Longest login name, in bytes. */
constexpr std::size_t max_username_length = 18;

// Byte-wise: names have passed isvalid_username (ASCII only), so this agrees
// with a character-wise lower-casing, and a configured pattern that is not
// valid UTF-8 still gets a defined result instead of an exception.
std::string ascii_lowercase(std::string s)
{
	for(char& c : s) {
		if(c >= 'A' && c <= 'Z') {
			c = static_cast<char>(c - 'A' + 'a');
		}
	}
	return s;
}

void copy_config_into(const config& from, simple_kvl::node& to, simple_kvl::document& doc)
{
	for(const auto& attr : from.values()) {
		to.set_attr_dup_key_and_value(attr.first.c_str(), attr.second.str().c_str());
	}
	for(const auto child : from.all_children()) {
		// The key is copied into doc first, so that the new node's name does not hang on the
		// config's own string.
		const char* name = doc.copy_string(simple_kvl::string_span(child.key.c_str()));
		copy_config_into(child.cfg, to.add_child(name), doc);
	}
}

/** The first pattern of @a patterns (in their order) that @a text matches, or null. */
template<typename Range, typename Key>
const std::string* first_match(const Range& patterns, const std::string& text, Key key)
{
	// The result points into the range itself, so key has to return a reference to the stored
	// string. A key that returned a new string would leave the caller with a dangling pointer.
	for(const auto& entry : patterns) {
		const std::string& pattern = key(entry);
		if(utils::wildcard_string_match(text, pattern)) {
			return &pattern;
		}
	}
	return nullptr;
}

} // namespace

bool server::is_reserved_name(const std::string& name) const
{
	// Both sides are lower-cased, so a configured "Server" also refuses "SERVER".
	const std::string lower = ascii_lowercase(name);
	for(const std::string& pattern : disallow_names_) {
		if(utils::wildcard_string_match(lower, ascii_lowercase(pattern))) {
			return true;
		}
	}
	return false;
}

// A connection comes through here once with its version and again with its login. The version
// branch returns on every path, so a document that carries both elements is answered for its
// version alone.
void server::process_login(server_net::connection conn, simple_kvl::document& data)
{
	simple_kvl::node& root = data.root();

	if(const simple_kvl::node* version = root.child("version")) {
		const std::string client_version = (*version)["version"].to_string();
		const std::string ip = net_.ip_address(conn);
		const std::string logged_version = log_escape(client_version);

		const auto own = [](const std::string& s) -> const std::string& { return s; };
		// The const in the pair type matters: without it each map entry would be converted to a
		// temporary pair, and the returned reference would dangle.
		const auto key = [](const std::pair<const std::string, config>& e) -> const std::string& { return e.first; };

		// The order of the three lookups settles overlapping patterns: a version that matches an
		// accepted pattern is neither redirected nor proxied, and a redirect wins over a proxy.
		if(first_match(versions_accepted_, client_version, own) != nullptr) {
			LOG_SERVER << ip << "\tplayer joined using accepted version " << logged_version
					   << ":\ttelling them to log in.\n";
			send_document(mustlogin_doc_, conn);
			return;
		}

		if(const std::string* pattern = first_match(redirects_, client_version, key)) {
			// The lookup is by the pattern text that first_match found, not by the client's
			// version, so it hits an existing entry.
			const config& redirect = redirects_.find(*pattern)->second;
			LOG_SERVER << ip << "\tplayer joined using version " << logged_version << ":\tredirecting them to "
					   << redirect["host"].str() << ":" << redirect["port"].str() << "\n";
			simple_kvl::document reply;
			copy_config_into(redirect, reply.root().add_child("redirect"), reply);
			send_document(reply, conn);
			return;
		}

		if(const std::string* pattern = first_match(proxies_, client_version, key)) {
			const config& upstream = proxies_.find(*pattern)->second;
			const std::string host = upstream["host"].str();
			const int port = lexical_cast_default<int>(upstream["port"].str(), 15000);
			LOG_SERVER << ip << "\tplayer joined using version " << logged_version
					   << ":\tconnecting them by proxy to " << host << ":" << port << "\n";
			// True means only that the connect has started. The pair exists once
			// proxy::poll_connects has seen the connection made; until then the client counts as
			// connecting.
			if(!proxy_.create_proxy(conn, ip, host, port)) {
				LOG_SERVER << ip << "\tcould not connect them by proxy: too many connects under way.\n";
				refuse_proxied(conn, "This server passes your version on to another server, and is connecting too "
									 "many players to it now. Please try again later.");
			}
			return;
		}

		LOG_SERVER << ip << "\tplayer joined using unknown version " << logged_version << ":\trejecting them\n";
		// The client is told the pattern as configured, wildcards included: the first accepted
		// one, or the first redirected one when none is accepted.
		std::string wanted;
		if(!versions_accepted_.empty()) {
			wanted = *versions_accepted_.begin();
		} else if(!redirects_.empty()) {
			wanted = redirects_.begin()->first;
		} else {
			ERR_SERVER << "ERROR: This server doesn't accept any versions at all.\n";
			wanted = "null";
		}
		simple_kvl::document reply;
		reply.root().set_attr_dup("version", wanted.c_str());
		send_document(reply, conn);
		return;
	}

	const simple_kvl::node* login = root.child("login");
	if(login == nullptr) {
		send_error(conn, "You must login first.");
		return;
	}

	const std::string username = (*login)["username"].to_string();
	// The character check comes first because is_reserved_name lower-cases ASCII letters only. All
	// checks stand before the first change to the lists, so a refusal leaves no half-made user
	// behind.
	if(!utils::isvalid_username(username)) {
		send_error(conn, "This username contains invalid characters. Only alpha-numeric characters, underscores and "
						 "hyphensare allowed.");
		return;
	}
	if(username.size() > max_username_length) {
		send_error(conn, "This username is too long. Usernames must be 18 characers or less.");
		return;
	}
	if(is_reserved_name(username)) {
		send_error(conn, "The nick you chose is reserved and cannot be used by players");
		return;
	}
	// An exact comparison, unlike the one for reserved names: "Anna" and "anna" count as two
	// different users.
	for(const auto& p : players_) {
		if(p.second.name() == username) {
			send_error(conn, "The username you chose is already taken.");
			return;
		}
	}

	send_document(join_lobby_doc_, conn);

	simple_kvl::node& list = games_and_users_list_.root();
	// The element has to exist before the player, whose constructor writes the name and
	// availability into it and keeps a pointer to it. It must therefore outlive the player.
	simple_kvl::node& user = list.add_child("user");
	player& logged_in =
		players_.emplace(conn, player(username, user, max_messages_, messages_time_period_)).first->second;
	logged_in.set_hands_over_sides((*login)["hand_over"] == "yes");

	not_logged_in_.remove_player(conn);
	pending_since_.erase(conn);
	lobby_.add_player(conn, true);

	// Sent after the player was made, so the list the new client receives already holds its own
	// finished entry.
	send_document(games_and_users_list_, conn);

	if(!motd_.empty()) {
		lobby_.send_server_message(motd_, conn);
	}

	// The lobby gets a small document about the added user element instead of the whole list.
	simple_kvl::document diff;
	make_add_diff(list, nullptr, "user", diff);
	lobby_.send_data(diff, conn);

	LOG_SERVER << net_.ip_address(conn) << "\t" << username << "\thas logged on. (socket: " << conn << ")\n";

	const std::string notice = username + " has logged into the lobby";
	for(const auto& g : games_) {
		g->send_server_message_to_all(notice);
	}
}
