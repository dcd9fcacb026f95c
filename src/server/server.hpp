#pragma once

// The whole state of the multiplayer server and its main loop. Every handler
// is a member; the login, lobby and in-game handlers live in their own units.

#include "base/config.hpp"
#include "server/admin_password.hpp"
#include "server/game.hpp"
#include "server/lobby.hpp"
#include "server/metrics.hpp"
#include "server/player.hpp"
#include "server/proxy.hpp"
#include "server/simple_kvl.hpp"
#include "server/transport.hpp"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class input_stream;

/** Set to 1 by the hang-up signal; the main loop re-reads the configuration and clears it. */
extern volatile std::sig_atomic_t config_reload;
/** The interrupt or termination signal that asked the main loop to end, 0 for none. */
extern volatile std::sig_atomic_t exit_signal;
/** Every n-th parsed message is sampled for the metrics; none when n < 1. */
extern int request_sample_frequency;

/** Installs the handlers of SIGHUP (reload), SIGINT and SIGTERM (end the main loop). */
void install_signal_handlers();

class server
{
public:
	/** Reads and applies the configuration file (none when the path is empty). */
	server(server_net::transport& net, input_stream& input, const std::string& config_file);
	/** Applies @a cfg, read from @a config_file with read_config before; SIGHUP reads the file again. */
	server(server_net::transport& net, input_stream& input, const std::string& config_file, config cfg);
	~server();
	server(const server&) = delete;
	server& operator=(const server&) = delete;

	/** Runs passes of 20 ms until shut down by a signal. */
	void run();

	/** One pass without its pause; false when the server is to stop. */
	bool pass();

	/** Dispatches one received message. */
	void process_data(server_net::connection conn, simple_kvl::document& data);

	/** Runs one administration command and returns its answer; "shut_down" raises server_net::error "shut down". */
	std::string process_command(const std::string& text);

	/** Sends [error] message=@a text to @a conn. */
	void send_error(server_net::connection conn, const char* text);

	bool is_ip_banned(const std::string& ip);
	/** Whether @a ip already has as many logged-in users as allowed. */
	bool ip_exceeds_connection_limit(const std::string& ip);
	/** Whether @a ip already has as many connections waiting to log in as allowed. */
	bool ip_exceeds_pending_limit(const std::string& ip);
	/** Connections held: users, connections still logging in, and refused ones not yet closed. */
	std::size_t connections_held() const;
	void dump_stats(std::time_t now);

	/**
	 * The configuration file as a tree; errors of the text are logged, not
	 * raised. A file that cannot be opened or preprocessed is logged and raises
	 * preproc_config::error.
	 */
	config read_config() const { return read_config(config_file_); }
	/** The same for @a config_file: the program reads it before it listens. */
	static config read_config(const std::string& config_file);
	/** Copies the values of the configuration tree into the settings. */
	void load_config();

	// Read-only views for the administration and the tests.
	const player_map& players() const { return players_; }
	const game& lobby() const { return lobby_; }
	const game& not_logged_in() const { return not_logged_in_; }
	const std::string& motd() const { return motd_; }
	const std::vector<std::string>& disallow_names() const { return disallow_names_; }
	const std::set<std::string>& versions_accepted() const { return versions_accepted_; }
	const std::map<std::string, config>& redirects() const { return redirects_; }
	const std::map<std::string, config>& proxies() const { return proxies_; }
	int max_messages() const { return max_messages_; }
	int messages_time_period() const { return messages_time_period_; }
	int connections_allowed() const { return connections_allowed_; }
	int pending_connections_allowed() const { return pending_connections_allowed_; }
	int login_timeout() const { return login_timeout_; }
	int max_connections() const { return max_connections_; }
	/** Bytes of history a hosted game may keep for late joiners (0: no limit). */
	std::size_t max_history_size() const { return max_history_size_; }
	/** Bytes of output the transport may hold for all connections together (0: no limit). */
	std::uint64_t max_queued_output() const { return max_queued_output_; }
	/** Largest text a message of a logged-in user may inflate to, in bytes. */
	std::size_t max_message_size() const { return max_message_size_; }
	/**
	 * Text one connection may have inflated at once: twice max_message_size.
	 * It grows back by a tenth of max_message_size a second.
	 */
	std::size_t inflate_budget() const { return 2 * max_message_size_; }
	/** Whether an administrator password is configured (the password itself is never shown). */
	bool has_admin_password() const { return !passwd_.empty(); }
	std::vector<std::string>& ban_masks() { return ban_masks_; }
	const metrics& server_metrics() const { return metrics_; }
	simple_kvl::document& games_and_users_list() { return games_and_users_list_; }
	const std::vector<std::unique_ptr<game>>& games() const { return games_; }

	// Queries and administration (query.cpp).
	/** Failed password queries one connection may make; later ones are not checked. */
	static constexpr int max_admin_attempts = 5;
	/** Failed hashed password checks an address may have within admin_failure_seconds; later attempts wait. */
	static constexpr int admin_failures_per_address = 3;
	static constexpr int admin_failure_seconds = 30;
	/** Hashed password checks per second, server-wide; 0: no limit. */
	int admin_password_checks() const { return admin_password_checks_; }
	bool is_admin(server_net::connection conn) const { return admin_connections_.count(conn) != 0; }

private:
	void accept_one();
	void receive_all();
	/** Receives and dispatches every message waiting now. */
	void receive_round();
	void handle_message(server_net::connection conn, std::vector<char>& buf);
	/** What @a conn may still inflate now, its budget grown back for the time passed. */
	std::size_t& inflate_tokens(server_net::connection conn, std::time_t now);
	/** Forgets the budgets that have grown back in full: they are as good as new. */
	void prune_inflate_budgets(std::time_t now);
	/**
	 * Counts a bad message of @a conn: the suffix for its log line ("" or the
	 * number not logged since), or nothing when a line was written this second.
	 */
	std::optional<std::string> note_bad_message(server_net::connection conn);
	/** Tells a logged-in sender that its message was refused, and why. */
	void tell_refused(server_net::connection conn, const std::string& reason);
	void handle_network_error(const server_net::error& e);
	void handle_disconnect(server_net::connection conn, const std::string& ip);
	void close_connection(server_net::connection conn);
	/** Pairs the proxied clients whose upstream connection is made; tells those whose upstream cannot be reached. */
	void finish_proxy_connects();
	/** Refuses a client that was to be connected by proxy, which is then no longer waiting to log in. */
	void refuse_proxied(server_net::connection conn, const char* text);
	void refuse_connection(server_net::connection conn, const char* text);
	void close_refused(bool all);
	void drop_stale_logins(std::time_t now);
	void send_pings(std::time_t now);
	void shut_down();

	// Login and version check (login.cpp).
	void process_login(server_net::connection conn, simple_kvl::document& data);
	bool is_reserved_name(const std::string& name) const;

	// The lobby (lobby.cpp).
	void process_data_lobby(server_net::connection conn, simple_kvl::document& data);
	void process_data_game(server_net::connection conn, simple_kvl::document& data);
	// Queries and administration (query.cpp).
	void process_query(server_net::connection conn, simple_kvl::node& query);

	void process_whisper(server_net::connection conn, simple_kvl::node& whisper);

	void send_document(simple_kvl::document& doc, server_net::connection conn);

	// Queries and administration (query.cpp).
	/** The peer's address, empty when the transport no longer knows it. */
	std::string address_of(server_net::connection conn);
	/** Whether @a attempt is the password, counting failures per connection. */
	bool try_admin_password(
		server_net::connection conn, const std::string& attempt, const std::string& ip, const std::string& name);
	/** Whether a hashed check of an attempt from @a ip fits the budgets now; logs a refusal. */
	bool admin_check_allowed(const std::string& ip, const std::string& name);
	/** Takes the password from the configuration; a new one withdraws all administrator rights. */
	void apply_admin_password();

	// Hosted games and the lobby's view of them (lobby.cpp, game_messages.cpp).
	/** Sends the lobby (but @a exclude) the change of a game's entry. */
	void update_game_in_lobby(const game& g, server_net::connection exclude = 0);
	/** Logs that @a g's lobby entry leaves out some of what its host sent, and tells the host. */
	void report_cut_entry(game& g);
	/** Ends the game at @a index: its members return to the lobby. */
	void delete_game(std::size_t index);
	/** Ends the games whose history reached its limit. */
	void end_full_games();
	/** Appends the change of the user's [user] element; false when there is none. */
	bool add_user_change(server_net::connection conn, simple_kvl::document& diff);
	/** Sends the lobby (but the user) the change of the user's [user] element. */
	void send_user_change(server_net::connection conn);
	/** Marks the user as in the lobby and makes it a lobby member. */
	void return_to_lobby(server_net::connection conn);
	/** [leave_game], the server message @a text and the whole list, to a user whose join failed. */
	void refuse_join(server_net::connection conn, const std::string& text);
	/** A member's [leave_game] from the game at @a index. */
	void leave_game(server_net::connection conn, std::ptrdiff_t index);

	server_net::transport& net_;
	player_map players_;
	std::vector<std::unique_ptr<game>> games_;
	game not_logged_in_;
	game lobby_;
	input_stream& command_input_;
	std::string config_file_;
	config config_;

	std::set<std::string> versions_accepted_;
	std::map<std::string, config> redirects_;
	std::map<std::string, config> proxies_;
	std::vector<std::string> disallow_names_;
	// The administrator password: a setting, never logged or sent.
	admin_password passwd_;
	std::set<server_net::connection> admin_connections_;
	/** Failed password queries by connection. */
	std::map<server_net::connection, int> admin_attempts_;
	// A hashed check costs about 0.1 s of the main loop, so the checks are
	// budgeted server-wide and each address waits after a failure.
	int admin_password_checks_;
	/** Checks that may still be made: admin_password_checks_ more each second, up to two seconds' worth. */
	long long admin_check_tokens_;
	std::time_t admin_check_second_;
	/** When the recent failed hashed checks of each address happened, oldest first. */
	std::map<std::string, std::vector<std::time_t>> admin_failures_;
	std::time_t admin_refusal_logged_;
	int admin_refusals_unlogged_;
	std::string motd_;
	game_creations creations_;
	int max_messages_;
	int messages_time_period_;
	int connections_allowed_;
	int pending_connections_allowed_;
	int login_timeout_;
	int max_connections_;
	std::size_t max_message_size_;
	std::size_t max_history_size_;
	std::uint64_t max_queued_output_ = 0;
	std::vector<std::string> ban_masks_;

	simple_kvl::document version_request_doc_;
	simple_kvl::document mustlogin_doc_;
	simple_kvl::document join_lobby_doc_;
	simple_kvl::document games_and_users_list_;
	simple_kvl::document leave_game_doc_;

	metrics metrics_;
	proxy proxy_;
	std::time_t last_ping_;
	std::time_t last_stats_;
	std::uint64_t pass_count_;
	int sample_counter_;
	/** When each connection that has not logged in yet was accepted. */
	std::map<server_net::connection, std::time_t> pending_since_;
	struct inflate_account
	{
		std::size_t tokens;
		std::time_t at;
	};
	/** Budgets of inflated text by connection; one that is absent is full. */
	std::map<server_net::connection, inflate_account> inflate_budgets_;
	struct bad_message_account
	{
		bool logged = false;
		std::time_t logged_at = 0;
		int unlogged = 0;
	};
	/** When a bad message of each connection was last logged, and how many were not since. */
	std::map<server_net::connection, bad_message_account> bad_messages_;
	/** Refused connections, closed after a few passes so that their [error] can go out first. */
	std::vector<std::pair<server_net::connection, std::uint64_t>> refused_;
};
