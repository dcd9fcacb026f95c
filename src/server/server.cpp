#include "server/server.hpp"

#include "base/log.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "server/input_stream.hpp"
#include "server/lobby.hpp"
#include "server/log_escape.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <iterator>
#include <thread>

#define ERR_SERVER ERR_LOG(lg::log_domain_server)
#define WRN_SERVER WRN_LOG(lg::log_domain_server)
#define LOG_SERVER INF_LOG(lg::log_domain_server)
#define DBG_SERVER DBG_LOG(lg::log_domain_server)
#define WRN_CONFIG WRN_LOG(lg::log_domain_config)

volatile std::sig_atomic_t config_reload = 0;
volatile std::sig_atomic_t exit_signal = 0;
int request_sample_frequency = 1;

namespace {

// Only flags are touched here: everything else happens in the main loop.
void reload_config(int signal)
{
	assert(signal == SIGHUP);
	static_cast<void>(signal);
	config_reload = 1;
}

void exit_sigint(int signal)
{
	assert(signal == SIGINT);
	exit_signal = signal;
}

void exit_sigterm(int signal)
{
	assert(signal == SIGTERM);
	exit_signal = signal;
}

/** Passes a refused connection stays open so that its [error] can be written first. */
constexpr std::uint64_t refused_close_passes = 25;

/** A pass lasts this long, the wait between its two receive rounds included. */
constexpr std::chrono::milliseconds pass_time(20);
constexpr std::chrono::milliseconds read_settle_time(1);
/** How long the second receive round may wait for reads under way, and how often it looks. */
constexpr std::chrono::milliseconds read_settle_limit(4);
constexpr std::chrono::microseconds read_retry_time(250);
/**
 * The longest one receive round handles messages: a flood that arrives as
 * fast as it is handled must not hold the pass, or no newcomer is accepted
 * and no other step runs. What is left is handled in the next pass.
 */
constexpr std::chrono::milliseconds receive_round_limit(20);

/** Largest text a message of a connection that has not logged in may inflate to. */
constexpr std::size_t login_text_limit = 64 * 1024;

} // namespace

void install_signal_handlers()
{
	std::signal(SIGHUP, reload_config);
	std::signal(SIGINT, exit_sigint);
	std::signal(SIGTERM, exit_sigterm);
}

server::server(server_net::transport& net, input_stream& input, const std::string& config_file)
	: server(net, input, config_file, read_config(config_file))
{
}

server::server(server_net::transport& net, input_stream& input, const std::string& config_file, config cfg)
	: net_(net)
	, players_()
	, games_()
	, not_logged_in_(players_, net_)
	, lobby_(players_, net_)
	, command_input_(input)
	, config_file_(config_file)
	, config_(std::move(cfg))
	, admin_password_checks_(0)
	, admin_check_tokens_(0)
	, admin_check_second_(0)
	, admin_refusal_logged_(0)
	, admin_refusals_unlogged_(0)
	, max_messages_(0)
	, messages_time_period_(0)
	, connections_allowed_(0)
	, pending_connections_allowed_(0)
	, login_timeout_(0)
	, max_connections_(0)
	, max_message_size_(0)
	, max_history_size_(0)
	, version_request_doc_("[version]\n[/version]\n", simple_kvl::keep_compressed)
	, mustlogin_doc_("[mustlogin]\n[/mustlogin]\n", simple_kvl::keep_compressed)
	, join_lobby_doc_("[join_lobby]\n[/join_lobby]\n", simple_kvl::keep_compressed)
	, games_and_users_list_("[gamelist]\n[/gamelist]\n", simple_kvl::parse_now)
	, leave_game_doc_("[leave_game]\n[/leave_game]\n", simple_kvl::keep_compressed)
	, metrics_(lg::wall_time())
	, proxy_(net_)
	, last_ping_(lg::wall_time())
	, last_stats_(last_ping_)
	, pass_count_(0)
	, sample_counter_(0)
{
	load_config();
}

server::~server() = default;

void server::run()
{
	// Passes start on a fixed beat, so the work of one does not stretch the
	// wait of the next: a message that arrives during a wait is handled at
	// most one pass later. A pass that overran starts the next one at once,
	// without a catch-up burst.
	using steady = std::chrono::steady_clock;
	steady::time_point start = steady::now();
	for(;;) {
		std::this_thread::sleep_until(start + pass_time - read_settle_time);
		if(!pass()) {
			return;
		}
		start = std::max(start + pass_time, steady::now() - (pass_time - read_settle_time));
	}
}

bool server::pass()
{
	try {
		if(exit_signal != 0) {
			LOG_SERVER << (exit_signal == SIGINT ? "SIGINT" : "SIGTERM") << " caught, exiting.\n";
			shut_down();
			return false;
		}

		if(config_reload == 1) {
			config_reload = 0;
			try {
				config_ = read_config();
				load_config();
			} catch(const preproc_config::error&) {
				// read_config has said why; the settings in force stay.
			}
		}

		std::string command;
		if(command_input_.read_line(command)) {
			LOG_SERVER << process_command(command) << "\n";
		}

		const std::time_t now = lg::wall_time();
		if(pass_count_ % 100 == 0 && now - last_ping_ >= 10) {
			if(now - last_stats_ >= 300) {
				dump_stats(now);
			}
			send_pings(now);
			prune_inflate_budgets(now);
		}

		close_refused(false);
		drop_stale_logins(now);
		net_.raise_pending_error();
		accept_one();
		receive_all();
		finish_proxy_connects();
		end_full_games();
	} catch(const server_net::error& e) {
		if(e.message == "shut down") {
			shut_down();
			return false;
		}
		handle_network_error(e);
	} catch(const message_error& e) {
		WRN_CONFIG << "Warning: error in received data: " << e.message << "\n";
	} catch(const std::exception& e) {
		// One failed step must not stop every game: the next pass goes on.
		ERR_SERVER << "error in a pass of the main loop: " << log_escape(std::string(e.what())) << "\n";
	}
	++pass_count_;
	return true;
}

void server::shut_down()
{
	LOG_SERVER << "Try to disconnect all users...\n";
	for(const auto& p : players_) {
		net_.disconnect(p.first);
	}
	LOG_SERVER << "Shutting server down.\n";
}

void server::send_pings(std::time_t now)
{
	simple_kvl::document ping;
	ping.root().set_attr_dup("ping", std::to_string(static_cast<long long>(now)).c_str());
	const server_net::shared_payload image = ping.shared_compressed();
	for(const auto& p : players_) {
		net_.send_payload(image, p.first);
	}
	last_ping_ = now;
}

void server::accept_one()
{
	const server_net::connection conn = net_.accept_connection();
	if(conn == 0) {
		return;
	}
	const std::string ip = net_.ip_address(conn);
	const std::size_t held = connections_held();
	if(max_connections_ > 0 && held >= static_cast<std::size_t>(max_connections_)) {
		// The new connection is not counted: it is turned away at once.
		LOG_SERVER << ip << "\trejected a connection: the server is full (" << held << " connections)\n";
		refuse_connection(conn, "This server is full. Please try again later.");
	} else if(is_ip_banned(ip)) {
		LOG_SERVER << ip << "\trejected banned user.\n";
		refuse_connection(conn, "You are banned.");
	} else if(ip_exceeds_connection_limit(ip)) {
		LOG_SERVER << ip << "\trejected ip due to excessive connections\n";
		refuse_connection(conn, "Too many connections from your IP.");
	} else if(ip_exceeds_pending_limit(ip)) {
		LOG_SERVER << ip << "\trejected ip due to excessive connections that have not logged in\n";
		refuse_connection(conn, "Too many connections from your IP.");
	} else {
		DBG_SERVER << ip << "\tnew connection accepted. (socket: " << conn << ")\n";
		send_document(version_request_doc_, conn);
		not_logged_in_.add_player(conn, true);
		pending_since_[conn] = lg::wall_time();
	}
}

void server::finish_proxy_connects()
{
	for(const proxy::failed_connect& f : proxy_.poll_connects()) {
		LOG_SERVER << address_of(f.client) << "\tcould not connect them by proxy to " << f.host << ":" << f.port << ": "
				   << f.reason << "\n";
		refuse_proxied(f.client, "This server passes your version on to another server, which cannot be reached. "
								 "Please try again later.");
	}
}

void server::refuse_proxied(server_net::connection conn, const char* text)
{
	pending_since_.erase(conn);
	not_logged_in_.remove_player(conn);
	refuse_connection(conn, text);
}

void server::refuse_connection(server_net::connection conn, const char* text)
{
	send_error(conn, text);
	refused_.emplace_back(conn, pass_count_ + refused_close_passes);
}

void server::close_refused(bool all)
{
	auto it = refused_.begin();
	while(it != refused_.end()) {
		if(all || it->second <= pass_count_) {
			net_.disconnect(it->first);
			it = refused_.erase(it);
		} else {
			++it;
		}
	}
}

void server::drop_stale_logins(std::time_t now)
{
	if(login_timeout_ <= 0) {
		return;
	}
	auto it = pending_since_.begin();
	while(it != pending_since_.end()) {
		const server_net::connection conn = it->first;
		// A proxied client is served by its upstream server, which has its own rules.
		if(now - it->second < login_timeout_ || proxy_.is_proxy(conn)) {
			++it;
			continue;
		}
		it = pending_since_.erase(it);
		LOG_SERVER << net_.ip_address(conn) << "\tdid not log in in time. (socket: " << conn << ")\n";
		not_logged_in_.remove_player(conn);
		refuse_connection(conn, "You did not log in in time.");
	}
}

void server::receive_all()
{
	// The first round also asks the workers to read what has arrived since the
	// last pass. They need well under a millisecond for it, so after a short
	// wait the second round takes those messages in this pass, not a pass
	// later. A worker can be slow to wake on a busy machine: while reads are
	// still under way the round is repeated a little later, up to a limit, so
	// that such a message is not held back by a whole pass.
	receive_round();
	if(!net_.reads_in_background()) {
		metrics_.no_requests();
		return;
	}
	const auto until = std::chrono::steady_clock::now() + read_settle_limit;
	std::this_thread::sleep_for(read_settle_time);
	for(;;) {
		receive_round();
		if(!net_.reads_under_way() || std::chrono::steady_clock::now() >= until) {
			break;
		}
		std::this_thread::sleep_for(read_retry_time);
	}
	metrics_.no_requests();
}

void server::receive_round()
{
	std::vector<char> buf;
	// Real time on purpose: the round's limit is a share of the machine's time, not a game's clock.
	const auto until = std::chrono::steady_clock::now() + receive_round_limit;
	while(std::chrono::steady_clock::now() < until) {
		const server_net::connection conn = net_.receive_raw_data(buf);
		if(conn == 0) {
			return;
		}
		// A bad message costs only itself: the messages queued behind it
		// are still handled in this pass.
		try {
			handle_message(conn, buf);
		} catch(const server_net::error&) {
			// The transport's failures are handled by the pass.
			throw;
		} catch(const message_error& e) {
			// Parse errors quote at most a short escaped piece of the text.
			if(const std::optional<std::string> more = note_bad_message(conn)) {
				// In the server's own domain: an operator sees every refused document.
				WRN_SERVER << "Warning: error in received data from " << address_of(conn) << " (socket: " << conn
						   << "): " << e.message << *more << "\n";
				tell_refused(conn, e.message);
			}
		} catch(const std::exception& e) {
			if(const std::optional<std::string> more = note_bad_message(conn)) {
				ERR_SERVER << "error handling a message from " << address_of(conn) << " (socket: " << conn
						   << "), the message is dropped: " << log_escape(std::string(e.what())) << *more << "\n";
			}
		}
	}
}

void server::handle_message(server_net::connection conn, std::vector<char>& buf)
{
	metrics_.service_request();
	if(std::any_of(refused_.begin(), refused_.end(), [conn](const auto& r) { return r.first == conn; })) {
		return;
	}
	if(buf.empty()) {
		if(const std::optional<std::string> more = note_bad_message(conn)) {
			WRN_CONFIG << "received empty packet from " << address_of(conn) << " (socket: " << conn << ")" << *more
					   << "\n";
		}
		return;
	}
	// Not a gzip image: taken as the client leaving its game.
	if(static_cast<signed char>(buf[0]) <= 4) {
		process_data(conn, leave_game_doc_);
		return;
	}

	bool sample = false;
	if(request_sample_frequency >= 1) {
		sample = sample_counter_ % request_sample_frequency == 0;
		++sample_counter_;
	}

	// Messages are inflated on the main thread, at about 4 ms per MiB, so
	// their size bounds the stall one message can cause. Before login a client
	// sends only its version and its login; a proxied client's messages are
	// passed on whole, game starts included, and take the limit of logged-in
	// users. A gzip image can be a thousandth of its text, so each connection
	// also has a budget of inflated text that grows back over time: a stream
	// of bombs costs little.
	const bool logging_in = not_logged_in_.is_observer(conn) && !proxy_.is_proxy(conn);
	const std::size_t most = logging_in ? login_text_limit : max_message_size_;
	std::size_t& tokens = inflate_tokens(conn, lg::wall_time());
	if(tokens == 0) {
		throw simple_kvl::error("this connection's budget of inflated text is spent for now");
	}
	const bool short_of_budget = tokens < most;
	simple_kvl::text_size_limit limit(std::min(most, tokens));
	std::unique_ptr<char[]> owned(new char[buf.size()]);
	std::copy(buf.begin(), buf.end(), owned.get());
	const std::uint64_t inflated_before = simple_kvl::compression_counters().inflated_bytes;
	const auto charge = [&] {
		const std::uint64_t spent = simple_kvl::compression_counters().inflated_bytes - inflated_before;
		tokens -= static_cast<std::size_t>(std::min<std::uint64_t>(spent, tokens));
	};
	std::unique_ptr<simple_kvl::document> doc;
	try {
		doc = std::make_unique<simple_kvl::document>(
			simple_kvl::string_span(owned.get(), static_cast<int32_t>(buf.size())));
	} catch(simple_kvl::error& e) {
		charge();
		static const std::string too_large = "failed to uncompress: the text is larger";
		if(short_of_budget && e.message.compare(0, too_large.size(), too_large) == 0) {
			e.message += ", the rest of this connection's budget of inflated text";
		}
		throw;
	}
	charge();
	simple_kvl::document& data = *doc;
	data.adopt_buffer(owned.release());

	process_data(conn, data);

	if(sample) {
		metrics_.record_sample(data.root().first_child(), 0, 0);
	}
}

void server::tell_refused(server_net::connection conn, const std::string& reason)
{
	// Only a logged-in user reads a notice; one logging in is answered by its log-in.
	if(players_.count(conn) == 0) {
		return;
	}
	simple_kvl::document doc;
	const std::string text = escape_quotes("The server refused your message: " + reason);
	doc.root().add_child("message").set_attr("sender", "server").set_attr_dup("message", text.c_str());
	send_document(doc, conn);
}

std::optional<std::string> server::note_bad_message(server_net::connection conn)
{
	// One line a second per connection at most: a stream of bad messages must not flood the log.
	const std::time_t now = lg::wall_time();
	bad_message_account& b = bad_messages_[conn];
	if(b.logged && b.logged_at == now) {
		++b.unlogged;
		return std::nullopt;
	}
	std::string more;
	if(b.unlogged > 0) {
		more = " (" + std::to_string(b.unlogged) + " more since the last such line)";
	}
	b.logged = true;
	b.logged_at = now;
	b.unlogged = 0;
	return more;
}

std::size_t& server::inflate_tokens(server_net::connection conn, std::time_t now)
{
	const std::size_t full = inflate_budget();
	const auto it = inflate_budgets_.emplace(conn, inflate_account{full, now}).first;
	inflate_account& b = it->second;
	if(now > b.at) {
		const std::size_t per_second = max_message_size_ / 10;
		const std::size_t seconds = static_cast<std::size_t>(now - b.at);
		b.tokens = seconds >= 20 ? full : std::min(full, b.tokens + seconds * per_second);
	}
	b.tokens = std::min(b.tokens, full);
	b.at = now;
	return b.tokens;
}

void server::prune_inflate_budgets(std::time_t now)
{
	for(auto it = inflate_budgets_.begin(); it != inflate_budgets_.end();) {
		it = inflate_tokens(it->first, now) >= inflate_budget() ? inflate_budgets_.erase(it) : std::next(it);
	}
}

void server::handle_network_error(const server_net::error& e)
{
	if(e.connection_num == 0) {
		ERR_SERVER << "network error: " << e.message << "\n";
		return;
	}
	DBG_SERVER << "socket closed: " << e.message << "\n";
	const server_net::connection conn = e.connection_num;
	std::string ip;
	try {
		ip = net_.ip_address(conn);
	} catch(const server_net::error&) {
		// Already gone from the transport's tables: the address is unknown.
	}
	handle_disconnect(conn, ip);
}

void server::handle_disconnect(server_net::connection conn, const std::string& ip)
{
	const auto refused = std::find_if(refused_.begin(), refused_.end(), [conn](const auto& r) { return r.first == conn; });
	if(refused != refused_.end()) {
		refused_.erase(refused);
	} else if(proxy_.is_proxy(conn)) {
		LOG_SERVER << ip << "\tProxy user disconnected.\n";
		const server_net::connection other = proxy_.peer(conn);
		proxy_.disconnect(conn);
		for(const server_net::connection end : {conn, other}) {
			pending_since_.erase(end);
			if(not_logged_in_.is_observer(end)) {
				not_logged_in_.remove_player(end);
			}
		}
	} else {
		const auto pl = players_.find(conn);
		if(pl == players_.end()) {
			if(not_logged_in_.is_observer(conn)) {
				DBG_SERVER << ip << "\tNot logged in user disconnected.\n";
				not_logged_in_.remove_player(conn);
				pending_since_.erase(conn);
			} else {
				WRN_SERVER << ip << "\tWarning: User disconnected right after the connection was accepted.\n";
			}
		} else {
			simple_kvl::node& root = games_and_users_list_.root();
			const simple_kvl::child_nodes& users = root.children("user");
			const auto u = std::find(users.begin(), users.end(), &pl->second.user_node());
			if(u != users.end()) {
				const std::size_t index = static_cast<std::size_t>(u - users.begin());
				simple_kvl::document diff;
				if(make_delete_diff(root, nullptr, "user", pl->second.user_node(), diff)) {
					lobby_.send_data(diff, conn);
				}
				root.remove_child("user", index);
			} else {
				ERR_SERVER << ip << "ERROR: Could not find user: " << pl->second.name()
						   << " in games_and_users_list_.\n";
			}

			if(lobby_.is_member(conn)) {
				lobby_.remove_player(conn);
				LOG_SERVER << ip << "\t" << pl->second.name() << "\thas logged off. (socket: " << conn << ")\n";
			} else {
				for(auto g = games_.begin(); g != games_.end(); ++g) {
					if((*g)->is_member(conn)) {
						if((*g)->remove_player(conn, true)) {
							delete_game(static_cast<std::size_t>(g - games_.begin()));
						} else {
							(*g)->describe_slots();
							update_game_in_lobby(**g, conn);
						}
						break;
					}
				}
			}
			players_.erase(pl);
			admin_attempts_.erase(conn);
		}
	}
	inflate_budgets_.erase(conn);
	bad_messages_.erase(conn);
	close_connection(conn);
	DBG_SERVER << "done closing socket...\n";
}

void server::close_connection(server_net::connection conn)
{
	net_.disconnect(conn);
}

void server::process_data(server_net::connection conn, simple_kvl::document& data)
{
	if(proxy_.is_proxy(conn)) {
		// The pair's own servers deal with what it says; reading it here as
		// well would log the client in a second time.
		proxy_.received_data(conn, data);
		return;
	}
	simple_kvl::node& root = data.root();
	if(root.has_attr("ping")) {
		return;
	}
	if(not_logged_in_.is_observer(conn)) {
		process_login(conn, data);
	} else if(simple_kvl::node* query = root.child("query")) {
		process_query(conn, *query);
	} else if(simple_kvl::node* whisper = root.child("whisper")) {
		process_whisper(conn, *whisper);
	} else if(lobby_.is_observer(conn)) {
		process_data_lobby(conn, data);
	} else {
		process_data_game(conn, data);
	}
}

void server::send_document(simple_kvl::document& doc, server_net::connection conn)
{
	net_.send_payload(doc.shared_compressed(), conn);
}

void server::send_error(server_net::connection conn, const char* text)
{
	simple_kvl::document doc;
	doc.root().add_child("error").set_attr("message", text);
	send_document(doc, conn);
}

bool server::is_ip_banned(const std::string& ip)
{
	for(const std::string& mask : ban_masks_) {
		DBG_SERVER << "comparing ban '" << mask << "' vs '" << ip << "'\t";
		if(utils::wildcard_string_match(ip, mask)) {
			DBG_SERVER << "banned\n";
			return true;
		}
		DBG_SERVER << "not banned\n";
	}
	return false;
}

bool server::ip_exceeds_connection_limit(const std::string& ip)
{
	if(connections_allowed_ == 0) {
		return false;
	}
	std::size_t count = 0;
	for(const auto& p : players_) {
		if(net_.ip_address(p.first) == ip) {
			++count;
		}
	}
	return count >= static_cast<unsigned>(connections_allowed_);
}

bool server::ip_exceeds_pending_limit(const std::string& ip)
{
	if(pending_connections_allowed_ <= 0) {
		return false;
	}
	std::size_t count = 0;
	for(const auto& p : pending_since_) {
		// A client whose upstream connection is being made counts: each attempt holds a thread.
		const bool paired = proxy_.is_proxy(p.first) && !proxy_.is_connecting(p.first);
		if(!paired && net_.ip_address(p.first) == ip) {
			++count;
		}
	}
	return count >= static_cast<std::size_t>(pending_connections_allowed_);
}

std::size_t server::connections_held() const
{
	return players_.size() + pending_since_.size() + refused_.size();
}

void server::dump_stats(std::time_t now)
{
	last_stats_ = now;
	LOG_SERVER << "Statistics:"
			   << "\tnumber_of_games = " << games_.size() << "\tnumber_of_users = " << players_.size()
			   << "\tlobby_users = " << lobby_.nobservers() << "\n";
}
