// Load on the built korvaned over loopback, with the game's own transport.
//
// It starts korvaned on a free port, logs N clients in, measures the server's
// memory per idle user, then forms games of two players and some observers
// that play turns of a realistic size and chat, and holds them for a while.
// It reports messages per second, the relay latency of turns (p50, p99, max),
// whether relayed turns arrived byte for byte as sent (not recompressed), and
// the server's peak resident memory. It stops by itself.
//
//   bench_server_load [--clients N] [--seconds S] [--observers K] [--think-ms T]
//                     [--korvaned PATH]

#include "base/config.hpp"
#include "network/bounded_gzip.hpp"
#include "network/network.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// One thread plays all the clients: run_until alternates pump, which feeds each received message
// to on_message, with tick, which sends what has fallen due. on_message moves a client through its
// states from connecting to in_game, while run drives the whole crowd through log in, listing,
// joining and starting, and waits for shared counters to reach their totals before the next phase.
// A turn's compressed image is kept in its game's recent list when it is sent, and a receiver that
// finds the same bytes there yields a latency sample. Traffic is counted only while holding_ is
// set, failures during the whole run.
extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

double ms_between(clock_type::time_point a, clock_type::time_point b)
{
	return std::chrono::duration<double, std::milli>(b - a).count();
}

// The defaults make 12 games of four clients out of 50 and leave two clients idle in the lobby.
struct options
{
	int clients = 50;
	int seconds = 60;
	int observers = 2;
	int think_ms = 1000;
	std::string korvaned = KORVANE_BIN_DIR "/korvaned";
};

[[noreturn]] void usage(const char* prog)
{
	std::fprintf(stderr,
		"usage: %s [--clients N] [--seconds S] [--observers K] [--think-ms T] [--korvaned PATH]\n"
		"  N clients (2 to 500), in games of two players and K observers, held S seconds;\n"
		"  players think T ms on average before each turn.\n",
		prog);
	std::exit(2);
}

// Every option takes a value, so a flag at the end of the line leads to the usage text. The ranges
// are checked once after the loop, whatever the order of the options, and a repeated option keeps
// its last value.
options parse_options(int argc, char** argv)
{
	options o;
	for(int i = 1; i < argc; ++i) {
		const std::string a = argv[i];
		if(i + 1 >= argc) {
			usage(argv[0]);
		}
		const char* v = argv[++i];
		if(a == "--clients") {
			o.clients = std::atoi(v);
		} else if(a == "--seconds") {
			o.seconds = std::atoi(v);
		} else if(a == "--observers") {
			o.observers = std::atoi(v);
		} else if(a == "--think-ms") {
			o.think_ms = std::atoi(v);
		} else if(a == "--korvaned") {
			o.korvaned = v;
		} else {
			usage(argv[0]);
		}
	}
	// The server's transport watches at most 512 sockets.
	if(o.clients < 2 || o.clients > 500 || o.seconds < 1 || o.seconds > 3600 || o.observers < 0 || o.observers > 20
		|| o.think_ms < 0) {
		usage(argv[0]);
	}
	return o;
}

// --- gzip -------------------------------------------------------------------

/** The text as the game sends it: read, written back in canonical order, gzip-compressed. */
std::string gzipped_as_written(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	std::ostringstream out;
	{
		// The inner block destroys the writer before the buffer is read, so that anything it
		// writes on closing is part of the image.
		config_writer writer(out, true, "");
		writer.write(cfg);
	}
	return out.str();
}

/** The text of the gzip member at the start of @a data; empty when it is none. */
std::string gunzip_of(const char* data, std::size_t size)
{
	std::string out;
	std::string error;
	// The output is capped at 256 MiB. The error text is dropped, since callers only search the
	// result for tags and an empty text matches none.
	network::inflate_gzip_member(data, size, std::size_t(256) << 20, out, error);
	return out;
}

// --- the server process -----------------------------------------------------

int free_port()
{
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof addr;
	::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
	::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
	::close(fd);
	return ntohs(addr.sin_port);
}

std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Reads one figure of a process from /proc. The field is given with its colon, and atol skips the
// blanks after it and stops at the unit: "VmRSS:   5120 kB" gives 5120. A process or field that is
// not there gives 0.
long status_kib(pid_t pid, const char* field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	const std::size_t n = std::strlen(field);
	while(std::getline(in, line)) {
		if(line.compare(0, n, field) == 0) {
			return std::atol(line.c_str() + n);
		}
	}
	return 0;
}

// Owns the server for its lifetime: the constructor returns once the server has read its
// configuration, and the destructor stops it and removes its directory.
class server_process
{
public:
	server_process(const options& o, int max_connections)
	{
		// mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
		// a pointer to a literal.
		char tmpl[] = "/tmp/korvane-load-XXXXXX";
		if(::mkdtemp(tmpl) == nullptr) {
			std::perror("mkdtemp");
			std::exit(1);
		}
		dir_ = tmpl;
		const std::string cfg = dir_ + "/server.cfg";
		// The stream is a temporary that closes at the end of this statement, so the whole
		// configuration is on disk before the server is spawned.
		std::ofstream(cfg) << "versions_accepted=\"1.4*\"\n"
						   // Every client comes from 127.0.0.1.
						   << "connections_allowed=0\npending_connections_allowed=0\n"
						   << "max_connections=" << max_connections << "\n"
						   << "max_messages=1000\nmessages_time_period=1\n";
		err_path_ = dir_ + "/korvaned.err";
		port_ = free_port();
		std::vector<std::string> args{o.korvaned, "-p", std::to_string(port_), "-c", cfg};
		// These pointers lead into the strings of args, which must stay alive and unchanged until
		// posix_spawn has returned. The list ends with a null pointer, as exec requires.
		std::vector<char*> argv;
		for(std::string& a : args) {
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		posix_spawn_file_actions_t fa;
		posix_spawn_file_actions_init(&fa);
		posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&fa, 1, (dir_ + "/korvaned.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen(&fa, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if(posix_spawn(&pid_, o.korvaned.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
			std::fprintf(stderr, "cannot start %s\n", o.korvaned.c_str());
			std::exit(1);
		}
		posix_spawn_file_actions_destroy(&fa);
		const auto end = clock_type::now() + std::chrono::seconds(10);
		// The server's stderr goes to a file, and the line saying that the configuration was read
		// is the sign that it is up. The file is read anew every 10 ms, for at most 10 seconds.
		while(log().find("' read.\n") == std::string::npos) {
			if(clock_type::now() > end) {
				std::fprintf(stderr, "korvaned did not start:\n%s\n", log().c_str());
				std::exit(1);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

	~server_process()
	{
		::kill(pid_, SIGTERM);
		int status = 0;
		// Gives the server up to 1000 waits of 10 ms, about ten seconds, to end by itself. waitpid
		// returns 0 only while the child still runs.
		for(int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// A child already reaped in the loop makes this call return -1, so the kill below reaches
		// only a server that outlasted the wait.
		if(::waitpid(pid_, &status, WNOHANG) == 0) {
			::kill(pid_, SIGKILL);
			::waitpid(pid_, &status, 0);
		}
		// The files go first, because rmdir removes only an empty directory.
		std::remove((dir_ + "/server.cfg").c_str());
		std::remove((dir_ + "/korvaned.out").c_str());
		std::remove(err_path_.c_str());
		::rmdir(dir_.c_str());
	}

	int port() const { return port_; }
	long resident_kib() const { return status_kib(pid_, "VmRSS:"); }
	long peak_kib() const { return status_kib(pid_, "VmHWM:"); }
	std::string log() const { return slurp(err_path_); }

private:
	std::string dir_;
	std::string err_path_;
	pid_t pid_ = -1;
	int port_ = 0;
};

// --- the clients ------------------------------------------------------------

enum class state { connecting, versioned, logging_in, lobby, in_game };
// The host creates a game and plays side 1, the player joins it as side 2, and observers watch and
// chat. Clients left over when the groups are formed stay idle in the lobby.
enum class role { host, player, observer, idle };

// A turn as it went out: the compressed bytes that a relayed copy is compared with, and the time
// its latency counts from.
struct sent_turn
{
	std::string image;
	clock_type::time_point at;
};

// One game as the bench sees it. host, player and observers are positions in clients_, index is
// the number in the game's name, and id is the one the server gave it, known only after the scout
// has read the list.
struct game_info
{
	int index = 0;
	int id = 0;
	int host = -1;
	int player = -1;
	std::vector<int> observers;
	bool started = false;
	int turns = 0;
	std::deque<sent_turn> recent;
};

struct client
{
	int index = 0;
	network::connection conn = 0;
	state st = state::connecting;
	role rl = role::idle;
	int game = -1;
	std::string name;
	// The largest time point means that nothing is due, as the clock in tick does not reach it.
	clock_type::time_point next_turn = clock_type::time_point::max();
	clock_type::time_point next_chat = clock_type::time_point::max();
	// An observer has joined once the game's scenario reached it.
	bool joined = false;
};

// What the report is made of. errors also grows outside the hold, and any error makes the
// program's exit status 1.
struct counters
{
	long long received = 0;
	long long sent = 0;
	long long received_bytes = 0;
	long long turns_sent = 0;
	long long turns_relayed_intact = 0;
	long long turns_recompressed = 0;
	long long chats = 0;
	long long errors = 0;
	std::vector<double> latency_ms;
};

class load
{
public:
	// The seed is fixed, so the generator yields the same numbers in each run. Which client gets
	// which number still depends on the order in which messages arrive.
	explicit load(const options& o) : opt_(o), rng_(12345) {}

	int run();

private:
	void send_text(client& c, const std::string& text)
	{
		send_image(c, gzipped_as_written(text));
	}
	void send_image(client& c, const std::string& image)
	{
		network::send_raw_data(image.data(), static_cast<int>(image.size()), c.conn);
		if(holding_) {
			++hold_.sent;
		}
	}

	/** Receives everything waiting; false when the run must stop. */
	bool pump();
	void on_message(client& c, const std::vector<char>& buf);
	void on_lobby_text(client& c, const std::string& text);
	void send_turn(client& c);
	void tick(clock_type::time_point now);
	std::string turn_text(game_info& g, int side);
	std::string scenario_text(const game_info& g);
	bool run_until(const std::function<bool()>& done, double seconds, const char* what);
	/** Serves the clients for @a seconds. */
	void run_for(double seconds) { run_until([] { return false; }, seconds, nullptr); }

	const options opt_;
	std::mt19937 rng_;
	std::unique_ptr<server_process> server_;
	std::vector<client> clients_;
	std::map<network::connection, int> by_conn_;
	std::vector<game_info> games_;
	// Keyed by the game's index, so that a game listed several times counts once when run waits
	// for the map to fill.
	std::map<int, int> game_ids_; // game index -> server id, as the scout saw them
	int scout_ = -1;
	bool holding_ = false;
	counters hold_;
	int logged_in_ = 0;
	int joined_ = 0;
	int started_ = 0;
	int observers_joined_ = 0;
	std::string map_;
};

// The condition is tested before the deadline, so one that already holds succeeds at once. Returns
// false on timeout or when pump gives up. A null what makes the timeout silent, which is how
// run_for uses it to let time pass.
bool load::run_until(const std::function<bool()>& done, double seconds, const char* what)
{
	const auto end = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
	while(!done()) {
		if(clock_type::now() > end) {
			if(what != nullptr) {
				const std::string log = server_->log();
				std::fprintf(stderr, "timed out while %s; the server's log ends with:\n%s\n", what,
					log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
			}
			return false;
		}
		if(!pump()) {
			return false;
		}
		tick(clock_type::now());
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	return true;
}

// Takes messages until none is waiting, so a burst is handled in one pass, before tick sends
// anything new.
bool load::pump()
{
	std::vector<char> buf;
	for(;;) {
		network::connection conn = 0;
		try {
			conn = network::receive_raw_data(buf);
		} catch(const network::error& e) {
			++hold_.errors;
			std::fprintf(stderr, "connection %d failed: %s\n", e.connection, e.message.c_str());
			// An error tied to no connection concerns the transport as a whole and ends the run;
			// one with a number costs only that client.
			if(e.connection == 0) {
				return false;
			}
			network::disconnect(e.connection);
			// Tolerates one failure for every 20 clients and two more: with 50 clients four are
			// allowed and the fifth stops the run. Refused log ins count towards the same limit.
			if(hold_.errors > opt_.clients / 20 + 2) {
				std::fprintf(stderr, "too many failures\n");
				return false;
			}
			continue;
		}
		if(conn == 0) {
			return true;
		}
		const auto it = by_conn_.find(conn);
		if(it != by_conn_.end()) {
			on_message(clients_[static_cast<std::size_t>(it->second)], buf);
		}
	}
}

void load::on_message(client& c, const std::vector<char>& buf)
{
	const auto now = clock_type::now();
	if(holding_) {
		++hold_.received;
		hold_.received_bytes += static_cast<long long>(buf.size());
	}
	// The frame's last byte is its terminator, not part of the gzip image.
	const std::size_t size = buf.empty() ? 0 : buf.size() - 1;

	if(c.st == state::in_game && c.game >= 0) {
		game_info& g = games_[static_cast<std::size_t>(c.game)];
		// Compares the compressed bytes before anything is unpacked, which shows that the server
		// passed the image on unchanged and spares the work of inflating it. Each receiver adds
		// its own sample: a turn that reaches the opponent and two observers adds three.
		for(const sent_turn& t : g.recent) {
			if(t.image.size() == size && std::memcmp(t.image.data(), buf.data(), size) == 0) {
				if(holding_) {
					hold_.latency_ms.push_back(ms_between(t.at, now));
					++hold_.turns_relayed_intact;
				}
				// The other player answers with its own turn after thinking.
				if(c.rl == role::host || c.rl == role::player) {
					// Uniform between half and one and a half times the think time, so 1000 ms
					// gives 500 to 1500 and the mean is the value asked for.
					std::uniform_int_distribution<int> think(opt_.think_ms / 2, opt_.think_ms * 3 / 2);
					c.next_turn = now + std::chrono::milliseconds(think(rng_));
				}
				return;
			}
		}
	}

	// Lobby traffic is only read by the clients that need it.
	const bool needs_text = c.st != state::lobby || c.index == scout_ || c.rl == role::host;
	if(!needs_text && c.st == state::lobby) {
		return;
	}
	const std::string text = gunzip_of(buf.data(), size);
	// Only a message that matched none of the game's recent images gets here, so a text that
	// begins with a turn came in other bytes than those kept.
	if(text.compare(0, 6, "[turn]") == 0 && holding_) {
		++hold_.turns_recompressed;
	}
	// Each state waits for one text from the server, answers it and moves on; other messages leave
	// the state as it is. The counters raised here are what run waits for.
	switch(c.st) {
	case state::connecting:
		if(text.find("[version]") != std::string::npos) {
			send_text(c, "[version]\nversion=\"1.4.1\"\n[/version]\n");
			c.st = state::versioned;
		}
		break;
	case state::versioned:
		if(text.find("[mustlogin]") != std::string::npos) {
			send_text(c, "[login]\nusername=\"" + c.name + "\"\n[/login]\n");
			c.st = state::logging_in;
		}
		break;
	case state::logging_in:
		if(text.find("[join_lobby]") != std::string::npos) {
			c.st = state::lobby;
			++logged_in_;
		} else if(text.find("[error]") != std::string::npos) {
			std::fprintf(stderr, "%s refused: %s\n", c.name.c_str(), text.c_str());
			++hold_.errors;
		}
		break;
	case state::lobby:
		on_lobby_text(c, text);
		break;
	case state::in_game:
		if(c.rl == role::observer && !c.joined && text.find("load_scenario") != std::string::npos) {
			c.joined = true;
			++observers_joined_;
		}
		// The host learns that its opponent took side 2, and starts.
		if(c.rl == role::host && !games_[static_cast<std::size_t>(c.game)].started
			&& text.find("faction=\"random\"") != std::string::npos) {
			game_info& g = games_[static_cast<std::size_t>(c.game)];
			g.started = true;
			++started_;
			send_text(c, "[start_game]\n[/start_game]\n");
			// Games that start together would otherwise move in step for a while.
			std::uniform_int_distribution<int> think(opt_.think_ms / 2, opt_.think_ms * 3 / 2);
			c.next_turn = clock_type::now() + std::chrono::milliseconds(think(rng_));
		}
		break;
	}
}

/** The scout notes the id of every listed game from the lobby's list and its differences. */
void load::on_lobby_text(client& c, const std::string& text)
{
	if(c.index != scout_) {
		return;
	}
	// A listing can hold several games. The search goes on six characters further, the length of
	// the tag, and stops at a block without its end.
	for(std::size_t at = text.find("[game]"); at != std::string::npos; at = text.find("[game]", at + 6)) {
		const std::size_t end = text.find("[/game]", at);
		if(end == std::string::npos) {
			break;
		}
		const std::string block = text.substr(at, end - at);
		const std::size_t n = block.find("name=\"load");
		// The tab or line break before the key keeps longer keys that end in "id" from matching.
		// The added 1 steps over that character and also turns a failed search, npos, into 0,
		// which the test below takes as not found.
		const std::size_t i = block.find("\tid=\"") != std::string::npos ? block.find("\tid=\"") + 1 : block.find("\nid=\"") + 1;
		if(n == std::string::npos || i == 0) {
			continue;
		}
		// The offsets skip the ten characters of name="load and the four of id=", so a block with
		// name="load7" and id="12" records 12 for game 7.
		const int index = std::atoi(block.c_str() + n + 10);
		const int id = std::atoi(block.c_str() + i + 4);
		if(id > 0) {
			game_ids_[index] = id;
		}
	}
}

// Reads map_ and the names of both players, so the map must be built and the clients named before
// it is called. The names in current_player tie side 1 to the host and side 2 to the player.
std::string load::scenario_text(const game_info& g)
{
	const client& host = clients_[static_cast<std::size_t>(g.host)];
	const client& player = clients_[static_cast<std::size_t>(g.player)];
	std::ostringstream s;
	s << "id=\"load_scenario\"\nname=\"Load test\"\nversion=\"1.4.1\"\nturns=\"-1\"\nobserver=\"yes\"\n"
	  << "mp_shroud=\"yes\"\nmp_fog=\"yes\"\nmp_village_gold=\"2\"\nexperience_modifier=\"70\"\n"
	  << "random_seed=\"" << (g.index * 7919 + 17) << "\"\nmap_data=\"" << map_ << "\"\n"
	  << "[era]\nid=\"default\"\n[/era]\n";
	const client* owners[2] = {&host, &player};
	for(int side = 1; side <= 2; ++side) {
		s << "[side]\nside=\"" << side << "\"\ncontroller=\"" << (side == 1 ? "human" : "network") << "\"\n"
		  << "current_player=\"" << owners[side - 1]->name << "\"\nsave_id=\"" << owners[side - 1]->name << "\"\n"
		  << "team_name=\"team" << side << "\"\ngold=\"100\"\nincome=\"2\"\ncolour=\"" << side << "\"\n"
		  << "[unit]\ntype=\"Leader\"\nx=\"" << (side * 10) << "\"\ny=\"5\"\ncanrecruit=\"yes\"\n[/unit]\n[/side]\n";
	}
	return s.str();
}

/** A side's turn: some moves and attacks with their random numbers, and the end of the turn. */
std::string load::turn_text(game_info& g, int side)
{
	std::uniform_int_distribution<int> coord(1, 40);
	std::uniform_int_distribution<int> moves(3, 9);
	std::uniform_int_distribution<int> value(0, 99999);
	std::ostringstream s;
	s << "[turn]\n";
	const int n = moves(rng_);
	for(int i = 0; i < n; ++i) {
		s << "[command]\n[move]\nx=\"";
		const int x = coord(rng_);
		const int y = coord(rng_);
		// A path of five hexes that drifts down as it goes right: from x 10, y 20 it runs
		// 10,11,12,13,14 and 20,20,21,21,22.
		for(int k = 0; k < 5; ++k) {
			s << (k ? "," : "") << x + k;
		}
		s << "\"\ny=\"";
		for(int k = 0; k < 5; ++k) {
			s << (k ? "," : "") << y + k / 2;
		}
		s << "\"\n[/move]\n[/command]\n";
		// Every third move ends in an attack, so three to nine moves bring one to three. It starts
		// from the path's last hex, x + 4 and y + 2, against the hex to the right of it.
		if(i % 3 == 2) {
			s << "[command]\n[attack]\nweapon=\"0\"\n[source]\nx=\"" << x + 4 << "\"\ny=\"" << y + 2 << "\"\n[/source]\n"
			  << "[destination]\nx=\"" << x + 5 << "\"\ny=\"" << y + 2 << "\"\n[/destination]\n[/attack]\n";
			for(int r = 0; r < 4; ++r) {
				s << "[random]\nvalue=\"" << value(rng_) << "\"\n[/random]\n";
			}
			s << "[/command]\n";
		}
	}
	if(n % 2 == 0) {
		s << "[command]\n[recruit]\nvalue=\"0\"\n[from]\nx=\"" << side * 10 << "\"\ny=\"5\"\n[/from]\n[/recruit]\n"
		  << "[random]\nvalue=\"" << value(rng_) << "\"\n[/random]\n[/command]\n";
	}
	// Every turn is unique, so a relayed copy is told from an old one.
	s << "[command]\n[checkup]\nturn=\"" << ++g.turns << "\"\n[/checkup]\n[/command]\n";
	s << "[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n";
	return s.str();
}

void load::send_turn(client& c)
{
	game_info& g = games_[static_cast<std::size_t>(c.game)];
	sent_turn t;
	t.image = gzipped_as_written(turn_text(g, c.rl == role::host ? 1 : 2));
	// Taken after the turn is built and compressed and just before it is sent, so the latency
	// leaves out the bench's own preparation.
	t.at = clock_type::now();
	send_image(c, t.image);
	g.recent.push_back(std::move(t));
	// Four turns are enough for copies still on their way, as the sides alternate, and keep the
	// comparison in on_message short.
	while(g.recent.size() > 4) {
		g.recent.pop_front();
	}
	if(holding_) {
		++hold_.turns_sent;
	}
	// The sender is not due again until the opponent's turn reaches it and on_message sets a new
	// time.
	c.next_turn = clock_type::time_point::max();
}

void load::tick(clock_type::time_point now)
{
	for(client& c : clients_) {
		if(c.st != state::in_game) {
			continue;
		}
		if(now >= c.next_turn) {
			send_turn(c);
		}
		// Chat times are first set for observers when they join, so hosts, players and idle
		// clients do not chat. Later messages follow at 5 to 20 seconds.
		if(now >= c.next_chat) {
			std::uniform_int_distribution<int> pause(5000, 20000);
			send_text(c, "[message]\nmessage=\"" + c.name + " watches closely\"\n[/message]\n");
			c.next_chat = now + std::chrono::milliseconds(pause(rng_));
			if(holding_) {
				++hold_.chats;
			}
		}
	}
}

// Reorders the vector, as nth_element puts just the wanted value in its sorted place. The position
// is p times the size, rounded down and kept inside: of four values, 0.50 takes the third smallest
// and 0.99 the largest.
double percentile(std::vector<double>& v, double p)
{
	if(v.empty()) {
		return 0;
	}
	const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
	std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
	return v[k];
}

int load::run()
{
	// Room beyond the clients for refused connections is not needed here.
	server_ = std::make_unique<server_process>(opt_, opt_.clients + 8);
	// Local to run, so the network is shut down on return, before the load object's destructor
	// stops the server.
	network::manager net(4, 0);
	network::set_raw_data_only();

	// A 40 by 40 map of terrain codes.
	{
		std::ostringstream m;
		const char* codes[] = {"Gg", "Gs^Fp", "Hh", "Mm", "Ww", "Re", "Gg^Vh", "Ss"};
		for(int y = 0; y < 40; ++y) {
			for(int x = 0; x < 40; ++x) {
				// Mixes the codes by a fixed formula, so the map is the same in each run: x 1, y 1
				// gives 49, and 49 % 8 picks the second code.
				m << (x ? ", " : "") << codes[(x * 31 + y * 17 + x * y) % 8];
			}
			m << "\n";
		}
		map_ = m.str();
	}

	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	// The baseline for the cost per user, read before any client connects.
	const long rss_empty = server_->resident_kib();

	// Log in, a few connections at a time: the server accepts one per pass.
	clients_.resize(static_cast<std::size_t>(opt_.clients));
	const auto t_login = clock_type::now();
	int opened = 0;
	const auto connecting = [this, &opened] {
		int waiting = 0;
		for(int i = 0; i < opened; ++i) {
			waiting += clients_[static_cast<std::size_t>(i)].st == state::connecting ? 1 : 0;
		}
		return waiting;
	};
	// The condition does work of its own: at each pass it opens connections until four still wait
	// for the server's first message. The time allowed grows with the crowd, 40 seconds for 50
	// clients.
	const bool logged_in = run_until(
		[&] {
			while(opened < opt_.clients && connecting() < 4) {
				client& c = clients_[static_cast<std::size_t>(opened)];
				c.index = opened;
				c.name = "load" + std::to_string(opened);
				try {
					c.conn = network::connect_blocking("127.0.0.1", server_->port());
				} catch(const network::error& e) {
					std::fprintf(stderr, "cannot connect: %s\n", e.message.c_str());
					return true;
				}
				by_conn_[c.conn] = opened;
				++opened;
			}
			return logged_in_ == opt_.clients;
		},
		30 + opt_.clients * 0.2, "logging in");
	if(!logged_in) {
		return 1;
	}
	const double login_s = ms_between(t_login, clock_type::now()) / 1000;
	std::fprintf(stderr, "%d clients logged in in %.1f s\n", opt_.clients, login_s);

	// Idle users in the lobby: what each costs the server.
	run_for(2.0);
	const long rss_idle = server_->resident_kib();
	// Growth since the baseline shared among all clients, so it includes what the server holds for
	// each connection: 4000 KiB more with 50 clients gives 80 each.
	const double per_idle_kib = static_cast<double>(rss_idle - rss_empty) / opt_.clients;

	// Games of two players and the observers.
	const int group = 2 + opt_.observers;
	// Whole groups only: 50 clients with two observers a game make groups of four, 12 games and
	// two clients over.
	const int ngames = opt_.clients / group;
	if(ngames == 0) {
		std::fprintf(stderr, "too few clients for one game\n");
		return 1;
	}
	// The scout stays in the lobby until every game is listed.
	scout_ = opt_.clients - 1;
	for(int g = 0; g < ngames; ++g) {
		game_info gi;
		gi.index = g;
		gi.host = g * group;
		gi.player = g * group + 1;
		for(int k = 0; k < opt_.observers; ++k) {
			gi.observers.push_back(g * group + 2 + k);
		}
		games_.push_back(gi);
		clients_[static_cast<std::size_t>(gi.host)].rl = role::host;
		clients_[static_cast<std::size_t>(gi.player)].rl = role::player;
		for(int o : gi.observers) {
			clients_[static_cast<std::size_t>(o)].rl = role::observer;
		}
	}
	const auto t_games = clock_type::now();
	for(game_info& g : games_) {
		client& h = clients_[static_cast<std::size_t>(g.host)];
		h.game = g.index;
		send_text(h, "[create_game]\nname=\"load" + std::to_string(g.index) + "\"\n[/create_game]\n");
		send_text(h, scenario_text(g));
		h.st = state::in_game;
	}
	// Joining needs the server's ids, so no one joins before the scout has seen every game.
	if(!run_until([&] { return static_cast<int>(game_ids_.size()) == ngames; }, 60, "listing the games")) {
		return 1;
	}
	std::fprintf(stderr, "%d games listed after %.1f s\n", ngames, ms_between(t_games, clock_type::now()) / 1000);
	for(game_info& g : games_) {
		g.id = game_ids_[g.index];
		client& p = clients_[static_cast<std::size_t>(g.player)];
		p.game = g.index;
		p.st = state::in_game;
		send_text(p, "[join]\nid=\"" + std::to_string(g.id) + "\"\nobserve=\"no\"\n[/join]\n");
	}
	if(!run_until([&] { return started_ == ngames; }, 60, "starting the games")) {
		return 1;
	}
	std::uniform_int_distribution<int> first_chat(1000, 15000);
	// Observers join only after all games have started. Their first chat falls at a random time
	// within 1 to 15 seconds, so that they do not all speak at once.
	for(game_info& g : games_) {
		for(int o : g.observers) {
			client& c = clients_[static_cast<std::size_t>(o)];
			c.game = g.index;
			c.st = state::in_game;
			send_text(c, "[join]\nid=\"" + std::to_string(g.id) + "\"\nobserve=\"yes\"\n[/join]\n");
			c.next_chat = clock_type::now() + std::chrono::milliseconds(first_chat(rng_));
		}
	}
	// Every join sends the lobby a change of the game list: the hold measures
	// the games' play, not that burst, so it starts once it has passed.
	const int observers = ngames * opt_.observers;
	// Without observers both sides are 0 and the wait ends at once.
	if(!run_until([&] { return observers_joined_ == observers; }, 60, "joining the observers")) {
		return 1;
	}
	run_for(2.0);
	std::fprintf(stderr, "games started; holding them for %d s\n", opt_.seconds);
	const double setup_s = ms_between(t_games, clock_type::now()) / 1000;

	// The games are played for the time asked.
	holding_ = true;
	const auto t_hold = clock_type::now();
	run_for(opt_.seconds);
	// The rates divide by the time that really passed, which is shorter than asked when pump ended
	// the hold early.
	const double hold_s = ms_between(t_hold, clock_type::now()) / 1000;
	holding_ = false;
	// The kernel's high-water mark covers the server's whole life, log in and joining included,
	// not just the hold.
	const long peak = server_->peak_kib();
	const long rss_end = server_->resident_kib();

	std::vector<double>& lat = hold_.latency_ms;
	const double p50 = percentile(lat, 0.50);
	const double p99 = percentile(lat, 0.99);
	const double mx = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
	std::printf("korvaned under load: %d clients, %d games (2 players, %d observers each), %.0f s held\n",
		opt_.clients, ngames, opt_.observers, hold_s);
	std::printf("  log in of all clients        %8.1f s\n", login_s);
	std::printf("  games listed, joined, started %7.1f s\n", setup_s);
	std::printf("  messages received/s          %8.0f  (%.0f KB/s)\n", hold_.received / hold_s,
		hold_.received_bytes / hold_s / 1024);
	std::printf("  messages sent/s              %8.0f  (turns %lld, chat %lld)\n", hold_.sent / hold_s,
		hold_.turns_sent, hold_.chats);
	std::printf("  relay latency of turns       p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu deliveries)\n", p50, p99,
		mx, lat.size());
	std::printf("  turns relayed byte for byte  %lld, recompressed %lld\n", hold_.turns_relayed_intact,
		hold_.turns_recompressed);
	std::printf("  server memory                empty %ld KiB, %d idle users %ld KiB (%.1f KiB each)\n",
		rss_empty, opt_.clients, rss_idle, per_idle_kib);
	std::printf("                               after the games %ld KiB, peak %ld KiB\n", rss_end, peak);
	std::printf("  failed connections           %lld\n", hold_.errors);
	return hold_.errors == 0 ? 0 : 1;
}

} // namespace

// SIGPIPE is ignored before any socket is opened, so that writing to a connection the server has
// closed returns an error instead of ending the program. The server is stopped when the load
// object goes out of scope, after the report is printed.
int main(int argc, char** argv)
{
	const options o = parse_options(argc, argv);
	::signal(SIGPIPE, SIG_IGN);
	load l(o);
	return l.run();
}
