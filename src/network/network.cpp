#include "network/network.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "network/network_worker.hpp"
#include "network/socket_io.hpp"
#include "network/thread.hpp"
#include "network/transfer.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"

#include <sys/select.h>

#include <SDL_error.h>
#include <SDL_net.h>
#include <SDL_timer.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>

#define DBG_NW DBG_LOG(lg::log_domain_network)
#define INF_NW INF_LOG(lg::log_domain_network)
#define WRN_NW WRN_LOG(lg::log_domain_network)
#define ERR_NW ERR_LOG(lg::log_domain_network)

namespace network {

int ping_timeout = 0;

namespace {

// Socket sets hold this many sockets; part of the protocol's capacity, not a tuning knob.
constexpr int socket_set_size = 512;

// A client counts a gap this long between two checks as its own absence, not the server's silence.
constexpr std::time_t ping_check_gap = 10;

struct connection_entry
{
	TCPsocket socket = nullptr;
	std::string host;
	int port = 0;
	int peer_number = 0;
	std::uint32_t opened_at = 0;
	// The handshake reply may arrive in pieces; it is complete at 4 bytes.
	unsigned char reply[4] = {0, 0, 0, 0};
	std::size_t reply_bytes = 0;

	bool awaits_reply() const { return !host.empty() && reply_bytes < 4; }
};

struct pending_handshake
{
	TCPsocket socket = nullptr;
	std::uint32_t accepted_at = 0;
	unsigned char bytes[4] = {0, 0, 0, 0};
	std::size_t received = 0;
};

// Process-wide state of the layer, touched by the main thread only: a
// connection attempt's thread opens its socket, which the main thread enters here.
connection next_connection_number = 1;
std::map<connection, connection_entry> connection_map;
std::vector<connection> sockets;
std::set<connection> polled_connections;
// Connections we opened whose handshake reply is not complete yet.
std::set<connection> awaiting_reply;
std::set<connection> broken_connections;
std::deque<connection> pending_disconnects;
TCPsocket listening_socket = nullptr;
connection listening_connection = 0;
SDLNet_SocketSet main_socket_set = nullptr;
std::unique_ptr<worker_pool_manager> pool_manager;
// Sockets of closed connections that a worker still held: closed once the
// pool lets go of them.
std::set<TCPsocket> closing_sockets;

std::deque<pending_handshake> handshake_queue;
SDLNet_SocketSet handshake_socket_set = nullptr;

std::time_t last_ping = 0;
std::time_t last_ping_check = 0;

// The process's clocks (lg): a clock_scope here replaces them for the log and
// the worker pool as well.
std::time_t wall_now()
{
	return lg::wall_time();
}

std::uint32_t ticks_now()
{
	return lg::get_ticks();
}
unsigned int handshake_timeout_ms = default_handshake_timeout_ms;

bool layer_up()
{
	return main_socket_set != nullptr;
}

// Closes the sockets of closed connections that the pool has let go of now.
void close_released_sockets()
{
	if(!layer_up()) {
		return;
	}
	while(const TCPsocket sock = worker_pool::take_released_socket()) {
		if(closing_sockets.erase(sock) != 0) {
			SDLNet_TCP_Close(sock);
		}
	}
}

std::uint32_t read_be32(const unsigned char* b)
{
	return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

void write_be32(std::uint32_t v, unsigned char* b)
{
	b[0] = static_cast<unsigned char>(v >> 24);
	b[1] = static_cast<unsigned char>(v >> 16);
	b[2] = static_cast<unsigned char>(v >> 8);
	b[3] = static_cast<unsigned char>(v);
}

bool send_be32(TCPsocket sock, std::uint32_t v)
{
	unsigned char b[4];
	write_be32(v, b);
	// A fresh socket's send buffer is empty, so all 4 bytes go at once or the socket is unusable.
	return platform::send_some(sock, b, sizeof(b)).count == sizeof(b);
}

// SDLNet_CheckSockets only ever sets a socket's ready flag; SDL_net clears it
// in its own receive, which the transport does not use. Taking the flag here
// keeps a stale mark from sending a worker to read a socket with no data.
bool take_ready(TCPsocket sock)
{
	if(!SDLNet_SocketReady(sock)) {
		return false;
	}
	reinterpret_cast<SDLNet_GenericSocket>(sock)->ready = 0;
	return true;
}

bool is_secret_key(const std::string& key)
{
	std::string lower(key);
	std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
	// An add-on's passphrase guards its uploads and deletion as a password does.
	return lower.find("password") != std::string::npos || lower.find("passphrase") != std::string::npos;
}

// Documents are written to the log without their passwords and passphrases;
// a [query]'s "type" may be the administrator's password.
void redact(config& cfg, bool query = false)
{
	for(const auto& [key, value] : cfg.values()) {
		if((is_secret_key(key) || (query && key == "type")) && !value.str().empty()) {
			cfg[key] = "********";
		}
	}
	for(const auto child : cfg.all_children()) {
		redact(child.cfg, child.key == "query");
	}
}

config loggable(const config& cfg)
{
	config copy(cfg);
	redact(copy);
	return copy;
}

connection register_connection(TCPsocket sock, const std::string& host, int port)
{
	const connection n = next_connection_number++;
	connection_entry& entry = connection_map[n];
	entry.socket = sock;
	entry.host = host;
	entry.port = port;
	entry.opened_at = ticks_now();
	return n;
}

connection_entry& find_connection_entry(connection n)
{
	const auto it = connection_map.find(n);
	if(it == connection_map.end()) {
		throw error(_("invalid network handle"));
	}
	return it->second;
}

// The connection whose entry holds @a sock, in number order; 0 when none does.
connection connection_of(TCPsocket sock)
{
	for(const auto& [n, entry] : connection_map) {
		if(entry.socket == sock) {
			return n;
		}
	}
	return 0;
}

void close_pending_handshakes()
{
	for(const pending_handshake& p : handshake_queue) {
		if(handshake_socket_set != nullptr) {
			SDLNet_DelSocket(handshake_socket_set, reinterpret_cast<SDLNet_GenericSocket>(p.socket));
		}
		SDLNet_TCP_Close(p.socket);
	}
	handshake_queue.clear();
}

std::deque<pending_handshake>::iterator drop_pending_handshake(std::deque<pending_handshake>::iterator it)
{
	SDLNet_DelSocket(handshake_socket_set, reinterpret_cast<SDLNet_GenericSocket>(it->socket));
	SDLNet_TCP_Close(it->socket);
	return handshake_queue.erase(it);
}

// Reads what has arrived of a pending handshake; false when the peer is gone.
bool read_pending(pending_handshake& p)
{
	const platform::transfer_result r = platform::receive_some(p.socket, p.bytes + p.received, 4 - p.received);
	if(r.closed || r.failed) {
		return false;
	}
	p.received += r.count;
	return true;
}

// A peer that connects and never finishes its handshake would otherwise hold
// a slot of the handshake set for ever. What has arrived is read first, so a
// handshake that came while nobody was accepting is not lost.
void expire_pending_handshakes()
{
	const std::uint32_t now = ticks_now();
	for(auto it = handshake_queue.begin(); it != handshake_queue.end();) {
		if(it->received < 4 && now - it->accepted_at >= handshake_timeout_ms
			&& (!read_pending(*it) || it->received < 4)) {
			WRN_NW << "pending socket timed out before its handshake\n";
			SDLNet_DelSocket(handshake_socket_set, reinterpret_cast<SDLNet_GenericSocket>(it->socket));
			SDLNet_TCP_Close(it->socket);
			it = handshake_queue.erase(it);
		} else {
			++it;
		}
	}
}

// Registers a pending socket whose handshake has arrived and sends it its number.
connection complete_handshake(std::deque<pending_handshake>::iterator it)
{
	TCPsocket sock = it->socket;
	SDLNet_DelSocket(handshake_socket_set, reinterpret_cast<SDLNet_GenericSocket>(sock));
	handshake_queue.erase(it);

	if(main_socket_set == nullptr
		|| SDLNet_AddSocket(main_socket_set, reinterpret_cast<SDLNet_GenericSocket>(sock)) == -1) {
		SDLNet_TCP_Close(sock);
		throw error(_("Could not add socket to socket set"));
	}
	const connection n = register_connection(sock, "", 0);
	if(!send_be32(sock, static_cast<std::uint32_t>(n))) {
		SDLNet_DelSocket(main_socket_set, reinterpret_cast<SDLNet_GenericSocket>(sock));
		SDLNet_TCP_Close(sock);
		connection_map.erase(n);
		throw error(_("Could not send initial handshake"));
	}
	polled_connections.insert(n);
	sockets.push_back(n);
	return n;
}

// Puts a newly accepted socket in the handshake queue with what it has sent so far.
void queue_for_handshake(TCPsocket sock)
{
	DBG_NW << "received connection. Pending handshake...\n";
	// SDL_net waits with select(), which cannot watch a descriptor at or
	// above FD_SETSIZE: such a socket would corrupt the set, so refuse it.
	const int fd = platform::socket_descriptor(sock);
	if(fd < 0 || fd >= FD_SETSIZE) {
		WRN_NW << "no room to watch a new connection (descriptor " << fd << "); dropping it\n";
		SDLNet_TCP_Close(sock);
		return;
	}
	if(!platform::set_nonblocking(sock) || handshake_queue.size() >= static_cast<std::size_t>(socket_set_size)
		|| SDLNet_AddSocket(handshake_socket_set, reinterpret_cast<SDLNet_GenericSocket>(sock)) == -1) {
		WRN_NW << "too many pending connections; dropping a new one\n";
		SDLNet_TCP_Close(sock);
		return;
	}
	pending_handshake p;
	p.socket = sock;
	p.accepted_at = ticks_now();
	handshake_queue.push_back(p);
	// A peer that connected and went away while it waited in the system's
	// queue leaves at once instead of holding a place in ours.
	const auto it = std::prev(handshake_queue.end());
	if(!read_pending(*it) || (it->received == 4 && platform::peer_gone(sock))) {
		WRN_NW << "pending socket disconnected\n";
		drop_pending_handshake(it);
	}
}

// Takes the connections the system has queued on the listening socket, as
// many as the handshake queue has room for (and one more, which is dropped
// when there is none), up to the queue's size per call. Taking them all
// keeps a storm of connections that were opened and dropped again from
// standing between the caller and a real client, one per call.
void take_queued_connections()
{
	for(int taken = 0; taken < socket_set_size; ++taken) {
		const bool full = handshake_queue.size() >= static_cast<std::size_t>(socket_set_size);
		const TCPsocket sock = SDLNet_TCP_Accept(listening_socket);
		if(sock == nullptr) {
			return;
		}
		queue_for_handshake(sock);
		if(full) {
			return;
		}
	}
}

// Reads (part of) the handshake reply of a connection we opened.
void read_handshake_reply(connection n, connection_entry& entry)
{
	const platform::transfer_result r
		= platform::receive_some(entry.socket, entry.reply + entry.reply_bytes, 4 - entry.reply_bytes);
	if(r.closed || r.failed) {
		throw error("Remote host disconnected", n);
	}
	entry.reply_bytes += r.count;
	if(entry.reply_bytes < 4) {
		return;
	}
	const std::uint32_t number = read_be32(entry.reply);
	// Numbers start at 1: a reply of 0 comes from no peer of ours, and
	// waiting for another reply would take message bytes for one.
	if(number == 0) {
		throw error("Remote host disconnected", n);
	}
	entry.peer_number = static_cast<int>(number);
	awaiting_reply.erase(n);
	DBG_NW << "received handshake reply " << number << " on connection " << n << "\n";
}

/**
 * The common start of both receive operations: raises the errors that are
 * due and hands readable sockets to the pool. False when the caller must
 * return 0 at once.
 */
bool poll_step(bool by_number, connection requested)
{
	if(!layer_up()) {
		return false;
	}
	check_error();
	if(!pending_disconnects.empty()) {
		const connection m = pending_disconnects.front();
		pending_disconnects.pop_front();
		throw error("", m);
	}
	if(by_number && broken_connections.count(requested) != 0) {
		return false;
	}
	if(sockets.empty()) {
		return false;
	}

	const int ready = SDLNet_CheckSockets(main_socket_set, 0);
	if(ready > 0) {
		int seen = 0;
		for(auto it = polled_connections.begin(); it != polled_connections.end() && seen < ready;) {
			const connection m = *it;
			connection_entry& entry = find_connection_entry(m);
			if(!take_ready(entry.socket)) {
				++it;
				continue;
			}
			++seen;
			if(entry.awaits_reply()) {
				++it;
				read_handshake_reply(m, entry);
				continue;
			}
			// Out of the polled set until the pool delivers the message, so
			// no second read of the socket starts before this one ends.
			it = polled_connections.erase(it);
			SDLNet_DelSocket(main_socket_set, reinterpret_cast<SDLNet_GenericSocket>(entry.socket));
			worker_pool::request_receive(entry.socket);
		}
	}

	// A server that never replies would hold the connection's slot for ever.
	// What has arrived of the reply is read first: a late poll is no silence.
	if(!awaiting_reply.empty()) {
		const std::uint32_t now = ticks_now();
		const std::vector<connection> open(awaiting_reply.begin(), awaiting_reply.end());
		for(const connection m : open) {
			connection_entry& entry = find_connection_entry(m);
			if(entry.awaits_reply() && broken_connections.count(m) == 0
				&& now - entry.opened_at >= handshake_timeout_ms) {
				read_handshake_reply(m, entry);
				if(entry.awaits_reply()) {
					throw error("Remote host disconnected", m);
				}
			}
		}
	}
	return true;
}

// The pool delivered a message of @a sock: poll the socket again. 0 when it
// belongs to no connection (the pool forgets a socket's messages when it
// releases the socket, so this is an internal error).
connection take_back(TCPsocket sock)
{
	const connection m = connection_of(sock);
	if(m == 0) {
		ERR_NW << "received data on a socket that belongs to no connection\n";
		return 0;
	}
	SDLNet_AddSocket(main_socket_set, reinterpret_cast<SDLNet_GenericSocket>(sock));
	polled_connections.insert(m);
	return m;
}

void ping_bookkeeping(const config& cfg)
{
	const std::time_t now = wall_now();
	const auto& values = cfg.values();
	const auto ping = values.find("ping");
	if(ping != values.end()) {
		if(!lg::logger_info.dont_log(lg::log_domain_network)) {
			const int sent = lexical_cast_default<int>(ping->second.str(), 0);
			INF_NW << "Lag: " << (now - sent) << "\n";
		}
		last_ping = now;
	} else if(last_ping != 0) {
		last_ping = now;
	}
}

void ping_timeout_check(connection n)
{
	if(listening_socket != nullptr || last_ping == 0 || ping_timeout == 0) {
		return;
	}
	const connection m = n != 0 ? n : sockets.back();
	const TCPsocket sock = find_connection_entry(m).socket;
	// A message on its way counts as a sign of life, however slowly it comes.
	if(!worker_pool::is_held(sock) && !worker_pool::is_receiving(sock)) {
		check_ping_timeout();
	}
}

} // namespace

// Opens a socket, on a thread of its own or on the caller's, and touches
// nothing of the layer's tables: publish() enters the socket there on the
// calling thread.
class connect_operation : public threading::async_operation
{
public:
	/** Listening binds @a port on every address; otherwise the attempt connects to @a host. */
	connect_operation(const std::string& host, int port, bool listening)
		: host_(host), port_(port), listening_(listening)
	{
		if(!listening_) {
			++connects_alive;
		}
	}
	// A socket never published is closed with the operation, on whichever thread ends it.
	~connect_operation() override
	{
		if(sock_ != nullptr) {
			SDLNet_TCP_Close(sock_);
		}
		if(!listening_) {
			--connects_alive;
		}
	}

	/** Operations that connect, alive on any thread. */
	static std::atomic<std::size_t> connects_alive;

	void run() override;
	/** After run(), on the calling thread: the new connection; raises error when the attempt failed. */
	connection publish();

private:
	std::string host_;
	int port_;
	bool listening_;
	const char* error_text_ = nullptr;
	TCPsocket sock_ = nullptr;
};

std::atomic<std::size_t> connect_operation::connects_alive{0};

void connect_operation::run()
{
	IPaddress ip;
	if(!listening_ && host_.empty()) {
		error_text_ = "Could not connect to host";
		return;
	}
	if(SDLNet_ResolveHost(&ip, listening_ ? nullptr : host_.c_str(), static_cast<Uint16>(port_)) == -1) {
		error_text_ = "Could not connect to host";
		return;
	}
	// SDL_net listens on an address of any host or none: a connection never may.
	if(!listening_ && (ip.host == INADDR_ANY || ip.host == INADDR_NONE)) {
		error_text_ = "Could not connect to host";
		return;
	}
	TCPsocket sock = SDLNet_TCP_Open(&ip);
	if(sock == nullptr) {
		error_text_ = listening_ ? "Could not bind to port" : "Could not connect to host";
		return;
	}
	// The workers wait on partial sends and reads themselves; a blocking
	// socket would stall them past their time limits.
	if(!platform::set_nonblocking(sock)) {
		SDLNet_TCP_Close(sock);
		error_text_ = listening_ ? "Could not bind to port" : "Could not connect to host";
		return;
	}

	if(listening_) {
		// SDL_net listens with a backlog of 5: a burst of connections between
		// two passes of the caller's loop would be turned away by the system.
		if(!platform::widen_backlog(sock)) {
			WRN_NW << "could not widen the listening socket's backlog\n";
		}
	} else if(!send_be32(sock, 0)) {
		SDLNet_TCP_Close(sock);
		error_text_ = "Could not send initial handshake";
		return;
	}
	DBG_NW << "socket opened\n";
	threading::lock l(guard);
	sock_ = sock;
}

connection connect_operation::publish()
{
	if(error_text_ != nullptr) {
		throw error(error_text_);
	}
	TCPsocket sock = std::exchange(sock_, nullptr);
	if(listening_) {
		return register_connection(sock, "", port_);
	}
	if(main_socket_set == nullptr
		|| SDLNet_AddSocket(main_socket_set, reinterpret_cast<SDLNet_GenericSocket>(sock)) == -1) {
		SDLNet_TCP_Close(sock);
		throw error("Could not add socket to socket set");
	}
	const connection n = register_connection(sock, host_, port_);
	polled_connections.insert(n);
	awaiting_reply.insert(n);
	sockets.push_back(n);
	return n;
}

error::error(const std::string& msg, ::network::connection sock) : message_error(msg), connection(sock)
{
	if(connection != 0) {
		broken_connections.insert(connection);
	}
}

void error::disconnect()
{
	if(connection != 0) {
		::network::disconnect(connection);
	}
}

manager::manager(std::size_t min_threads, std::size_t max_threads) : owns_layer_(false)
{
	if(main_socket_set != nullptr) {
		return;
	}
	if(SDLNet_Init() == -1) {
		ERR_NW << "could not initialize SDLNet; throwing error...\n";
		throw error(SDL_GetError());
	}
	main_socket_set = SDLNet_AllocSocketSet(socket_set_size);
	if(main_socket_set == nullptr) {
		const std::string msg = SDL_GetError();
		SDLNet_Quit();
		throw error(msg);
	}
	pool_manager = std::make_unique<worker_pool_manager>(
		static_cast<unsigned>(min_threads), static_cast<unsigned>(max_threads));
	owns_layer_ = true;
}

manager::~manager()
{
	if(!owns_layer_) {
		return;
	}
	disconnect();
	// Peers that never finished their handshake are not connections yet; they
	// would stay half open after the layer is gone.
	close_pending_handshakes();
	if(handshake_socket_set != nullptr) {
		SDLNet_FreeSocketSet(handshake_socket_set);
		handshake_socket_set = nullptr;
	}
	pool_manager.reset();
	// Every worker has ended: nothing holds these any longer.
	for(const TCPsocket sock : closing_sockets) {
		SDLNet_TCP_Close(sock);
	}
	closing_sockets.clear();
	SDLNet_FreeSocketSet(main_socket_set);
	main_socket_set = nullptr;
	polled_connections.clear();
	awaiting_reply.clear();
	SDLNet_Quit();
}

message_size_scope::message_size_scope(std::size_t max_text, std::size_t max_cost)
	: previous_(worker_pool::live().max_inflated.exchange(max_text))
	, previous_cost_(worker_pool::live().max_cost.exchange(max_cost))
{
}

message_size_scope::~message_size_scope()
{
	worker_pool::live().max_inflated = previous_;
	worker_pool::live().max_cost = previous_cost_;
}

server_manager::server_manager(int port, CREATE_SERVER mode) : owns_socket_(false)
{
	if(mode == server_none || listening_socket != nullptr) {
		return;
	}
	try {
		connect_operation op("", port, true);
		op.run();
		const connection n = op.publish();
		listening_socket = find_connection_entry(n).socket;
		listening_connection = n;
		DBG_NW << "server socket initialized: " << static_cast<const void*>(listening_socket) << "\n";
		owns_socket_ = true;
	} catch(const error&) {
		if(mode == server_required) {
			throw;
		}
	}
}

server_manager::~server_manager()
{
	if(!owns_socket_) {
		return;
	}
	close_pending_handshakes();
	SDLNet_TCP_Close(listening_socket);
	listening_socket = nullptr;
	// The entry would point at a freed socket, and a new socket at the same
	// address would be taken for it when messages are matched to connections.
	connection_map.erase(listening_connection);
	listening_connection = 0;
}

bool is_server()
{
	return listening_socket != nullptr;
}

std::pair<std::string, int> listening_address()
{
	std::pair<std::string, int> where{"", 0};
	if(listening_socket != nullptr) {
		// Left as it is when the address cannot be read.
		platform::local_address(listening_socket, where.first, where.second);
	}
	return where;
}

int connection_count()
{
	return static_cast<int>(sockets.size());
}

connect_attempt::connect_attempt(const std::string& host, int port)
	: op_(new connect_operation(host, port, false)), started_(ticks_now())
{
	op_->start();
}

connect_attempt::~connect_attempt()
{
	give_up();
}

void connect_attempt::give_up()
{
	if(op_ != nullptr && op_->abandon() == threading::async_operation::operation_completed) {
		delete op_;
	}
	// Otherwise the attempt's own thread deletes it when it ends.
	op_ = nullptr;
}

connection connect_attempt::poll(unsigned int wait_ms)
{
	if(op_ == nullptr) {
		return made_;
	}
	const threading::async_operation::POLL_RESULT res = op_->poll(wait_ms);
	if(res == threading::async_operation::job_finished) {
		const std::unique_ptr<connect_operation> owner(std::exchange(op_, nullptr));
		made_ = owner->publish();
		return made_;
	}
	// A host that drops packets holds the system's connect for minutes: the
	// caller stops waiting long before, and the attempt's thread is left to end.
	if(res == threading::async_operation::job_wait_failed || ticks_now() - started_ >= connect_timeout_ms) {
		give_up();
		throw error("Could not connect to host");
	}
	return 0;
}

connection connect(const std::string& host, int port, threading::waiter& w)
{
	connect_attempt attempt(host, port);
	for(;;) {
		if(w.poll() != threading::waiter::keep_waiting) {
			return 0;
		}
		if(const connection n = attempt.poll(20)) {
			return n;
		}
	}
}

std::size_t connects_in_flight()
{
	return connect_operation::connects_alive;
}

connection connect_blocking(const std::string& host, int port)
{
	connect_operation op(host, port, false);
	op.run();
	return op.publish();
}

connection accept_connection()
{
	if(listening_socket == nullptr) {
		return 0;
	}
	if(handshake_socket_set == nullptr) {
		handshake_socket_set = SDLNet_AllocSocketSet(socket_set_size);
		if(handshake_socket_set == nullptr) {
			return 0;
		}
	}
	take_queued_connections();

	if(!handshake_queue.empty() && SDLNet_CheckSockets(handshake_socket_set, 0) > 0) {
		DBG_NW << "pending socket activity...\n";
		for(auto it = handshake_queue.begin(); it != handshake_queue.end();) {
			if(!take_ready(it->socket)) {
				++it;
				continue;
			}
			DBG_NW << "receiving data from pending socket...\n";
			if(!read_pending(*it)) {
				WRN_NW << "pending socket disconnected\n";
				it = drop_pending_handshake(it);
			} else {
				++it;
			}
		}
	}
	expire_pending_handshakes();

	// At most one handshake is completed per call; peers that are no clients
	// or have gone already give up their turn to the next.
	for(auto it = handshake_queue.begin(); it != handshake_queue.end();) {
		if(it->received < 4) {
			++it;
			continue;
		}
		const std::uint32_t value = read_be32(it->bytes);
		DBG_NW << "received handshake from client: '" << value << "'\n";
		// Our clients always open with 0; anything else is not one of them.
		if(value != 0) {
			WRN_NW << "pending socket sent an invalid handshake\n";
			it = drop_pending_handshake(it);
			continue;
		}
		if(platform::peer_gone(it->socket)) {
			WRN_NW << "pending socket disconnected\n";
			it = drop_pending_handshake(it);
			continue;
		}
		return complete_handshake(it);
	}
	return 0;
}

bool disconnect(connection connection_num)
{
	close_released_sockets();
	if(connection_num == 0) {
		while(!sockets.empty()) {
			disconnect(sockets.back());
		}
		return true;
	}

	if(listening_socket == nullptr) {
		// The next connection's pings are measured afresh.
		last_ping = 0;
		last_ping_check = 0;
	}

	// A socket a worker still reads or writes cannot be closed under it: the
	// pool lets go of it when the worker is done, and it is closed then. The
	// connection is gone at once either way.
	const auto it = connection_map.find(connection_num);
	bool close_now = true;
	if(it != connection_map.end() && layer_up()) {
		close_now = worker_pool::release_socket(it->second.socket);
	}

	broken_connections.erase(connection_num);
	pending_disconnects.erase(
		std::remove(pending_disconnects.begin(), pending_disconnects.end(), connection_num), pending_disconnects.end());

	const auto s = std::find(sockets.begin(), sockets.end(), connection_num);
	if(s != sockets.end()) {
		sockets.erase(s);
		polled_connections.erase(connection_num);
		awaiting_reply.erase(connection_num);
		if(it != connection_map.end()) {
			if(main_socket_set != nullptr) {
				SDLNet_DelSocket(main_socket_set, reinterpret_cast<SDLNet_GenericSocket>(it->second.socket));
			}
			if(close_now) {
				SDLNet_TCP_Close(it->second.socket);
			} else {
				closing_sockets.insert(it->second.socket);
			}
			connection_map.erase(it);
		}
		return true;
	}

	if(sockets.size() == 1) {
		DBG_NW << "valid socket: " << sockets.front() << "\n";
	}
	return true;
}

void queue_disconnect(connection connection_num)
{
	pending_disconnects.push_back(connection_num);
}

void check_error()
{
	if(!layer_up()) {
		return;
	}
	close_released_sockets();
	bool sent_too_long = false;
	if(TCPsocket sock = worker_pool::take_failed_socket(&sent_too_long)) {
		if(const connection n = connection_of(sock)) {
			throw error(sent_too_long ? _("The other side sent a message larger than this game accepts, so the "
										  "connection was closed.")
									  : _("Client disconnected"),
				n);
		}
	}
}

void raise_pending_error(connection, std::size_t)
{
	check_error();
}

std::string ip_address(connection connection_num)
{
	const connection_entry& entry = find_connection_entry(connection_num);
	const IPaddress* ip = SDLNet_TCP_GetPeerAddress(entry.socket);
	if(ip == nullptr) {
		return "";
	}
	// The address is kept in network byte order: its first byte is the first number.
	const auto* b = reinterpret_cast<const unsigned char*>(&ip->host);
	return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

void set_raw_data_only()
{
	worker_pool::set_raw_data_only();
}

void send_data(const config& cfg, connection connection_num, bool gzipped)
{
	DBG_NW << "in send_data()...\n";
	if(cfg.empty() || !layer_up()) {
		return;
	}
	if(broken_connections.count(connection_num) != 0) {
		return;
	}
	if(connection_num == 0) {
		DBG_NW << "sockets: " << sockets.size() << "\n";
		const std::vector<connection> all = sockets;
		for(const connection m : all) {
			DBG_NW << "server socket: " << static_cast<const void*>(listening_socket) << "\ncurrent socket: " << m
				   << "\n";
			send_data(cfg, m, gzipped);
		}
		return;
	}
	const auto it = connection_map.find(connection_num);
	if(it == connection_map.end()) {
		ERR_NW << "Error: socket: " << connection_num << "\tnot found in connection_map. Not sending...\n";
		return;
	}
	if(!lg::logger_info.dont_log(lg::log_domain_network)) {
		INF_NW << "SENDING to: " << connection_num << ": " << loggable(cfg);
	}
	worker_pool::queue_data(it->second.socket, cfg, gzipped);
}

void send_data_all_except(const config& cfg, connection connection_num, bool gzipped)
{
	const std::vector<connection> all = sockets;
	for(const connection m : all) {
		if(m != connection_num) {
			send_data(cfg, m, gzipped);
		}
	}
}

void send_raw_data(const char* buf, int len, connection connection_num)
{
	if(len <= 0 || !layer_up()) {
		return;
	}
	send_payload(std::make_shared<const std::string>(buf, static_cast<std::size_t>(len)), connection_num);
}

void send_payload(const std::shared_ptr<const std::string>& payload, connection connection_num)
{
	if(!payload || payload->empty() || !layer_up()) {
		return;
	}
	if(broken_connections.count(connection_num) != 0) {
		return;
	}
	if(connection_num == 0) {
		const std::vector<connection> all = sockets;
		for(const connection m : all) {
			send_payload(payload, m);
		}
		return;
	}
	const auto it = connection_map.find(connection_num);
	if(it == connection_map.end()) {
		ERR_NW << "Error: socket: " << connection_num << "\tnot found in connection_map. Not sending...\n";
		return;
	}
	assert(static_cast<unsigned char>((*payload)[0]) == worker_pool::gzip_first_byte);
	worker_pool::queue_payload(it->second.socket, payload);
}

void set_output_budget(std::uint64_t bytes)
{
	worker_pool::set_max_total_output(bytes);
}

connection receive_data(config& cfg, connection connection_num)
{
	if(!poll_step(true, connection_num)) {
		return 0;
	}
	TCPsocket wanted = connection_num != 0 ? find_connection_entry(connection_num).socket : nullptr;
	TCPsocket sock = nullptr;
	TCPsocket undecodable = nullptr;
	try {
		sock = worker_pool::take_received(cfg, wanted, &undecodable);
	} catch(const config::error&) {
		// That message is lost, but the connection goes on: poll its socket again.
		if(undecodable != nullptr) {
			take_back(undecodable);
		}
		throw;
	}
	if(sock == nullptr) {
		ping_timeout_check(connection_num);
		return 0;
	}
	const connection m = take_back(sock);
	if(m == 0) {
		return 0;
	}
	if(!cfg.empty() && !lg::logger_debug.dont_log(lg::log_domain_network)) {
		DBG_NW << "RECEIVED from: " << m << ": " << loggable(cfg);
	}
	if(listening_socket == nullptr) {
		ping_bookkeeping(cfg);
	}
	return m;
}

connection receive_data_timeout(config& cfg, connection connection_num, unsigned int timeout_ms)
{
	const std::uint32_t start = ticks_now();
	for(;;) {
		if(const connection m = receive_data(cfg, connection_num)) {
			return m;
		}
		if(ticks_now() - start >= timeout_ms) {
			return 0;
		}
		lg::delay(1);
	}
}

connection receive_raw_data(std::vector<char>& buf)
{
	if(!poll_step(false, 0)) {
		return 0;
	}
	TCPsocket sock = worker_pool::take_received_raw(buf);
	if(sock == nullptr) {
		return 0;
	}
	return take_back(sock);
}

bool reads_under_way()
{
	return layer_up() && worker_pool::reads_under_way();
}

void check_ping_timeout()
{
	if(sockets.empty()) {
		INF_NW << "No network connections but last_ping is: " << last_ping << "\n";
		last_ping = 0;
		last_ping_check = 0;
		return;
	}
	// Nothing to measure from, or the check is off.
	if(last_ping == 0 || ping_timeout == 0) {
		return;
	}
	const std::time_t now = wall_now();
	DBG_NW << "Last ping: '" << last_ping << "' Current time: '" << now
		   << "' Time since last ping: " << (now - last_ping) << "s\n";
	// The program last looked either at its last check or when the last
	// document came in (which refreshed last_ping): before the first check
	// only the latter says anything.
	if(now - std::max(last_ping_check, last_ping) >= ping_check_gap) {
		last_ping = now;
	}
	if(now < last_ping + ping_timeout) {
		last_ping_check = now;
		return;
	}
	const std::time_t d = now - last_ping;
	ERR_NW << "No server ping since " << d << " seconds. Connection timed out.\n";
	utils::string_map symbols;
	symbols["timeout"] = std::to_string(d);
	throw error(ngettext_interpolate("No server ping since $timeout second. Connection timed out.",
		"No server ping since $timeout seconds. Connection timed out.", static_cast<int>(d), symbols));
}

namespace {

// Counters of a connection's socket, 0 meaning the last connection; zeros
// when there is none.
std::pair<statistics, statistics> socket_counters(connection connection_num, std::uint32_t* opened_at = nullptr)
{
	if(connection_num == 0) {
		if(sockets.empty()) {
			return {};
		}
		connection_num = sockets.back();
	}
	const connection_entry& entry = find_connection_entry(connection_num);
	if(opened_at != nullptr) {
		*opened_at = entry.opened_at;
	}
	if(!layer_up()) {
		return {};
	}
	return worker_pool::socket_statistics(entry.socket);
}

} // namespace

statistics get_send_stats(connection connection_num)
{
	return socket_counters(connection_num).first;
}

statistics get_receive_stats(connection connection_num)
{
	return socket_counters(connection_num).second;
}

connection_stats::connection_stats(std::uint64_t sent, std::uint64_t received, unsigned int opened_at)
	: sent_bytes(sent), received_bytes(received), connected_ms(static_cast<int>(ticks_now() - opened_at))
{
}

connection_stats get_connection_stats(connection connection_num)
{
	std::uint32_t opened_at = ticks_now();
	const auto counters = socket_counters(connection_num, &opened_at);
	return connection_stats(counters.first.total_bytes, counters.second.total_bytes, opened_at);
}

pending_statistics get_pending_stats()
{
	return layer_up() ? worker_pool::pending_totals() : pending_statistics();
}

handshake_timeout_scope::handshake_timeout_scope(unsigned int timeout_ms) : previous_(handshake_timeout_ms)
{
	handshake_timeout_ms = timeout_ms;
}

handshake_timeout_scope::~handshake_timeout_scope()
{
	handshake_timeout_ms = previous_;
}

std::size_t pending_handshake_count()
{
	return handshake_queue.size();
}

} // namespace network
