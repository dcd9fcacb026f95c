// Queries of logged-in users and the administration commands.

#include "server/server.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"
#include "server/log_escape.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <sstream>

#define WRN_SERVER WRN_LOG(lg::log_domain_server)
#define LOG_SERVER INF_LOG(lg::log_domain_server)
#define DBG_SERVER DBG_LOG(lg::log_domain_server)

namespace {

const char* const public_help = "Available commands are: help, metrics, motd, status, kvl.";
const char* const admin_help = "Available commands are: (k)ban(s) [<mask>],kick <mask>, help, metrics, netstats, "
							   "(lobby)msg <message>, motd [<message>],status [<mask>], unban <ipmask>";

// Decides only what process_query writes to the log in full, not what process_command accepts. A
// new command has to be added here too, or it is logged as "(not a command)".
const char* const admin_commands[] = {"shut_down", "help", "metrics", "kvl", "netstats", "msg", "lobbymsg", "status",
	"ban", "bans", "kban", "unban", "kick", "sample", "motd"};

/** Masks with exactly three dots are matched against addresses, all others against names. */
bool is_address_mask(const std::string& mask)
{
	// "10.0.*.*" is taken as an address mask, while "10.0.*" has two dots and is matched against
	// names.
	return std::count(mask.begin(), mask.end(), '.') == 3;
}

/** @a text without white space at either end; empty when it holds nothing else. */
std::string trimmed(std::string text)
{
	utils::strip(text);
	// Callers read an empty parameter as none given, so text of nothing but white space has to end
	// up empty whatever strip leaves of it.
	if(std::all_of(text.begin(), text.end(), [](char c) { return utils::portable_isspace(c); })) {
		text.clear();
	}
	return text;
}

} // namespace

// A connection whose address cannot be had yields an empty string, so one such player does not
// break off a loop over all of them.
std::string server::address_of(server_net::connection conn)
{
	try {
		return net_.ip_address(conn);
	} catch(const server_net::error&) {
		return std::string();
	}
}

// The order of the branches is the access check. Administrators may pass any text to
// process_command, others only the few listed queries. Whatever is left is tried as the password,
// so "kick anna" from an ordinary user counts as an attempt when a password is set.
void server::process_query(server_net::connection conn, simple_kvl::node& query)
{
	const auto pl = players_.find(conn);
	if(pl == players_.end()) {
		DBG_SERVER << "ERROR: Could not find player with socket: " << conn << "\n";
		return;
	}
	const std::string type = query.attr("type").to_string();
	const std::string& name = pl->second.name();
	const std::string ip = address_of(conn);

	std::string reply;
	if(admin_connections_.count(conn) != 0) {
		// Only a known command is written out: anything else may be a mistyped password.
		const std::string command = type.substr(0, type.find(' '));
		const bool known = std::find(std::begin(admin_commands), std::end(admin_commands), command)
			!= std::end(admin_commands);
		LOG_SERVER << "Admin Command:\ttype: " << (known ? log_escape(type) : std::string("(not a command)"))
				   << "\tIP: " << ip << "\tnick: " << log_escape(name) << "\n";
		reply = process_command(type);
	} else if(type == "help") {
		reply = public_help;
	} else if(type == "status") {
		// Narrowed to the user's own name: "status" sent by anna runs as "status anna".
		reply = process_command("status " + name);
	} else if(type == "status " + name || type == "metrics" || type == "motd" || type == "kvl"
		|| type == "netstats") {
		reply = process_command(type);
	} else if(try_admin_password(conn, type, ip, name)) {
		LOG_SERVER << "New Admin recognized:\tIP: " << ip << "\tnick: " << log_escape(name) << "\n";
		admin_connections_.insert(conn);
		reply = "You are now recognized as an administrator.";
	} else {
		// Wrong passwords, attempts refused unchecked and mere typing errors get this same answer,
		// so the sender cannot tell them apart.
		reply = "Error: unrecognized query: '" + type + "'\n" + public_help;
	}
	lobby_.send_server_message(reply, conn);
}

// Tests run from cheap to costly: no password set, this connection's count, the shared limits, and
// only then the comparison itself.
bool server::try_admin_password(
	server_net::connection conn, const std::string& attempt, const std::string& ip, const std::string& name)
{
	if(passwd_.empty()) {
		return false;
	}
	// The first attempt creates the entry with 0. The reference is kept so that the increment
	// below reaches the stored count.
	int& failed = admin_attempts_[conn];
	if(failed >= max_admin_attempts) {
		return false;
	}
	// Only a readable hash is costly to check.
	const bool costly = passwd_.is_hashed() && !passwd_.hash_is_malformed();
	// A refusal here does not raise the connection's count, because the attempt was never compared
	// with the password.
	if(costly && !admin_check_allowed(ip, name)) {
		return false;
	}
	if(passwd_.matches(attempt)) {
		return true;
	}
	++failed;
	// Only failures of costly checks are kept by address, since admin_check_allowed, which reads
	// them, is asked for those alone.
	if(costly) {
		admin_failures_[ip].push_back(lg::wall_time());
	}
	// The attempted text is never logged: it may be a mistyped password.
	WRN_SERVER << "FAILED Admin attempt:\tIP: " << ip << "\tnick: " << log_escape(name) << "\n";
	// Equality holds once per connection, as later attempts return at the top, so this warning is
	// written a single time.
	if(failed == max_admin_attempts) {
		WRN_SERVER << "Too many failed admin attempts:\tIP: " << ip << "\tnick: " << log_escape(name)
				   << "\tno further attempts are accepted from this connection.\n";
	}
	return false;
}

// Limits costly checks by a store of tokens shared by all connections and by recent failures of
// one address. A true result has already taken a token, so the caller should ask only when it is
// about to check.
bool server::admin_check_allowed(const std::string& ip, const std::string& name)
{
	const std::time_t now = lg::wall_time();
	// Two seconds' worth, so that a mistyped password can be retyped at once.
	const long long most = 2LL * admin_password_checks_;
	if(now != admin_check_second_) {
		// A clock that was set back counts as one second gone by, so the store still refills.
		const long long elapsed = now > admin_check_second_ ? static_cast<long long>(now - admin_check_second_) : 1;
		// Two seconds fill the store whatever it held. At 3 checks a second it holds at most 6:
		// once emptied, it has 3 a second later and 6 after two.
		admin_check_tokens_ = elapsed >= 2 ? most : std::min(most, admin_check_tokens_ + admin_password_checks_);
		admin_check_second_ = now;
		// Failures are kept only while they count, so the map stays as small as the users.
		for(auto it = admin_failures_.begin(); it != admin_failures_.end();) {
			std::vector<std::time_t>& times = it->second;
			times.erase(std::remove_if(times.begin(), times.end(),
							[now](std::time_t t) { return now - t >= admin_failure_seconds; }),
				times.end());
			it = times.empty() ? admin_failures_.erase(it) : std::next(it);
		}
	}
	// An empty reason means allowed. The address is tested first, and neither refusal takes a
	// token. With admin_password_checks_ at 0 the shared limit is off; the min applies the current
	// limit even to a store filled under a higher one.
	std::string why;
	const auto failures = admin_failures_.find(ip);
	if(failures != admin_failures_.end()
		&& failures->second.size() >= static_cast<std::size_t>(admin_failures_per_address)) {
		why = "this address failed " + std::to_string(admin_failures_per_address) + " checks in the last "
			+ std::to_string(admin_failure_seconds) + " s";
	} else if(admin_password_checks_ > 0 && std::min(admin_check_tokens_, most) <= 0) {
		why = "the server's " + std::to_string(admin_password_checks_) + " check(s) a second are spent";
	}
	if(why.empty()) {
		--admin_check_tokens_;
		return true;
	}
	// One line a second at most: a flood of attempts must not flood the log.
	if(now != admin_refusal_logged_) {
		std::string more;
		// Five refusals within one second write one line, and the other 4 are reported as a number
		// in the next line, whenever that comes.
		if(admin_refusals_unlogged_ > 0) {
			more = "\t(" + std::to_string(admin_refusals_unlogged_) + " more refused since the last such line)";
		}
		WRN_SERVER << "Admin attempt refused unchecked:\tIP: " << ip << "\tnick: " << log_escape(name) << "\t" << why
				   << more << "\n";
		admin_refusal_logged_ = now;
		admin_refusals_unlogged_ = 0;
	} else {
		++admin_refusals_unlogged_;
	}
	return false;
}

void server::apply_admin_password()
{
	const std::string& plain = config_["passwd"].str();
	const std::string& hash = config_["passwd_hash"].str();
	// Has to be read before set replaces the password. Setting one where none was before is not
	// reported as a change that costs rights.
	const bool had_password = !passwd_.empty();
	if(passwd_.set(plain, hash) && had_password && !admin_connections_.empty()) {
		// Rights were granted for the old password; whoever holds the new one can ask again.
		LOG_SERVER << "The administrator password changed: " << admin_connections_.size()
				   << " administrator(s) lost their rights.\n";
		admin_connections_.clear();
	}
	if(!hash.empty()) {
		if(!plain.empty()) {
			WRN_SERVER << "Both \"passwd\" and \"passwd_hash\" are set: \"passwd\" is ignored.\n";
		}
		if(passwd_.hash_is_malformed()) {
			WRN_SERVER << "\"passwd_hash\" is not a password hash made by korvaned --hash-password: "
						  "nobody can become an administrator.\n";
		}
	} else if(!plain.empty()) {
		WRN_SERVER << "The administrator password is kept in plain text (\"passwd\"); "
					  "put the output of korvaned --hash-password into \"passwd_hash\" instead.\n";
	}
}

// Checks no rights itself: process_query decides which texts of which users get here. The returned
// text is the reply to the sender.
std::string server::process_command(const std::string& text)
{
	// Without a space the whole text is the command. The npos case needs its own branch, because
	// npos + 1 wraps to 0 and substr would return the command again as its parameter.
	const std::string::size_type space = text.find(' ');
	const std::string command = text.substr(0, space);
	const std::string parameter = space == std::string::npos ? std::string() : trimmed(text.substr(space + 1));

	std::ostringstream out;
	if(command == "shut_down") {
		// Leaves by exception, so the sender gets no reply; connection 0 stands for no particular
		// client.
		throw server_net::error("shut down", 0);
	} else if(command == "help") {
		out << admin_help;
	} else if(command == "metrics") {
		metrics_.report(out, lg::wall_time());
		out << "Current number of games = " << games_.size() << "\nTotal number of users = " << players_.size()
			<< "\nNumber of users in the lobby = " << lobby_.nobservers() << "\n";
	} else if(command == "kvl") {
		out << simple_kvl::document::stats();
	} else if(command == "netstats") {
		const server_net::pending_stats stats = net_.get_pending_stats();
		out << "Network stats:\nPending send buffers: " << stats.buffers << "\nBytes in buffers: " << stats.bytes
			<< "\n";
	} else if(command == "msg" || command == "lobbymsg") {
		if(parameter.empty()) {
			return "You must type a message.";
		}
		lobby_.send_server_message_to_all(parameter);
		// "lobbymsg" stops at the lobby, while "msg" goes on to each game.
		if(command == "msg") {
			for(const auto& g : games_) {
				g->send_server_message_to_all(parameter);
			}
		}
		LOG_SERVER << "<server> " << log_escape(parameter) << "\n";
		out << "message '" << parameter << "' relayed to players\n";
	} else if(command == "status") {
		out << "STATUS REPORT\n";
		for(const auto& p : players_) {
			const std::string ip = address_of(p.first);
			// The mask may match either the name or the address here, and without a mask everyone
			// is listed.
			if(!parameter.empty() && !utils::wildcard_string_match(p.second.name(), parameter)
				&& !utils::wildcard_string_match(ip, parameter)) {
				continue;
			}
			const server_net::connection_stats stats = net_.get_connection_stats(p.first);
			// 3725000 ms become 3725 s, printed as 1:2:5, without leading zeros.
			const int t = stats.connected_ms / 1000;
			out << "'" << p.second.name() << "' @ " << ip << " connected for " << t / 3600 << ":" << (t / 60) % 60
				<< ":" << t % 60 << " sent " << stats.sent_bytes << " bytes, received " << stats.received_bytes
				<< " bytes\n";
		}
	} else if(command == "ban" || command == "bans" || command == "kban") {
		const bool kick = command == "kban";
		if(parameter.empty()) {
			if(ban_masks_.empty()) {
				return "No bans set.";
			}
			out << "BAN LIST\n";
			for(const std::string& mask : ban_masks_) {
				out << mask << "\n";
			}
		} else if(is_address_mask(parameter)) {
			// An address mask is stored as typed, wildcards included, whether or not anyone
			// matches it. Players already connected stay unless the command was "kban".
			out << "Set ban on '" << parameter << "'\n";
			ban_masks_.push_back(parameter);
			if(kick) {
				for(const auto& p : players_) {
					if(utils::wildcard_string_match(address_of(p.first), parameter)) {
						out << "Kicked " << p.second.name() << ".\n";
						// The disconnect is only queued, and the player stays in players_ while
						// this loop walks over it.
						net_.queue_disconnect(p.first);
					}
				}
			}
		} else {
			// A name mask is not stored; it is turned into the addresses of the players who match
			// it now. The flag records a matching name, so it is set even when the address was
			// banned before.
			bool banned = false;
			for(const auto& p : players_) {
				if(!utils::wildcard_string_match(p.second.name(), parameter)) {
					continue;
				}
				banned = true;
				const std::string ip = address_of(p.first);
				// Keeps an address that is already covered from being entered again, for instance
				// when two matching players share it.
				if(!is_ip_banned(ip)) {
					ban_masks_.push_back(ip);
					out << "Set ban on '" << ip << "'.\n";
				}
				if(kick) {
					out << "Kicked " << p.second.name() << ".\n";
					net_.queue_disconnect(p.first);
				}
			}
			if(!banned) {
				out << "Nickmask '" << parameter << "'did not match, no bans set.";
			}
		}
	} else if(command == "unban") {
		if(parameter.empty()) {
			return "You must enter an ipmask to unban.";
		}
		const auto end = std::remove(ban_masks_.begin(), ban_masks_.end(), parameter);
		if(end == ban_masks_.end()) {
			out << "There is no ban on '" << parameter << "'.";
		} else {
			ban_masks_.erase(end, ban_masks_.end());
			out << "Ban on '" << parameter << "' removed.";
		}
	} else if(command == "kick") {
		if(parameter.empty()) {
			return "You must enter a mask to kick.";
		}
		// Unlike "status", a kick mask is held against addresses or against names, not both.
		const bool by_address = is_address_mask(parameter);
		bool kicked = false;
		for(const auto& p : players_) {
			const std::string ip = address_of(p.first);
			if(!utils::wildcard_string_match(by_address ? ip : p.second.name(), parameter)) {
				continue;
			}
			kicked = true;
			out << "Kicked " << p.second.name();
			if(!by_address) {
				out << " (" << ip << ")";
			}
			out << ".\n";
			net_.queue_disconnect(p.first);
		}
		if(!kicked) {
			out << "No user matched '" << parameter << "'.\n";
		}
	} else if(command == "sample") {
		// Replaces the global value that main took from the command line; zero or less turns
		// sampling off.
		request_sample_frequency = clamped_atoi(parameter.c_str());
		if(request_sample_frequency <= 0) {
			out << "Sampling turned off";
		} else {
			out << "Sampling every " << request_sample_frequency << " requests\n";
		}
	} else if(command == "motd") {
		if(parameter.empty()) {
			if(motd_.empty()) {
				return "No message of the day set.";
			}
			out << "Message of the day: " << motd_;
		} else {
			// Kept in memory and sent by process_login to users who log in from now on. Only
			// administrators get here, since process_query lets others through with the bare word
			// "motd".
			motd_ = parameter;
			out << "Message of the day set to: " << motd_;
		}
	} else {
		out << "Command '" << command << "' is not recognized.\n" << admin_help;
	}
	return out.str();
}
