// Hostile clients against the built korvaned on a loopback port: while each
// attack runs, honest clients must keep being served in their usual time and
// the server's memory must stay bounded.

#include "hostile_peer.hpp"
#include "korvaned_process.hpp"
#include "server/admin_password.hpp"
#include "server/server.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace korvane::test {
namespace {

// The server under test is built as this program is.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitized = true;
#else
constexpr bool address_sanitized = false;
#endif
#else
constexpr bool address_sanitized = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool thread_sanitized = true;
#else
constexpr bool thread_sanitized = false;
#endif
#else
constexpr bool thread_sanitized = false;
#endif
constexpr bool sanitized = address_sanitized || thread_sanitized;

/** The end of a long server log, where the reason for a failure stands. */
std::string tail_of(const std::string& log)
{
	return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

// An honest exchange takes a few 20 ms passes of the main loop. The bounds
// are far below what a stalled worker or a blocked accept shows (10 s) and
// leave room for a loaded machine and the sanitizers; ThreadSanitizer slows
// every memory access of every thread, the most.
constexpr long long max_login_ms = thread_sanitized ? 8000 : address_sanitized ? 6000 : 3000;
constexpr long long max_chat_ms = thread_sanitized ? 4000 : 1000;
// Growth of the resident set an attack may cause; the sanitizers keep freed
// blocks in quarantine and shadow what is touched, so they see more.
constexpr long growth_kib = thread_sanitized ? 256 * 1024 : sanitized ? 128 * 1024 : 64 * 1024;
// Between the bursts of a flood. The server under ThreadSanitizer handles a
// tenth of the messages in a second, so its floods are a tenth as dense.
constexpr int flood_pause_ms = thread_sanitized ? 200 : 20;
// Each bomb costs the main loop a 17 MB inflate, which ThreadSanitizer slows
// tenfold and more on a busy machine: there one bomber a second keeps the
// same pressure on the loop.
constexpr int bombers = thread_sanitized ? 1 : 2;
constexpr int bomb_pause_ms = thread_sanitized ? 1000 : flood_pause_ms;

// Limits small enough that every case finishes in seconds. Everything comes
// from 127.0.0.1, so the per-address limits are off unless a case needs them.
const std::string base_config = "versions_accepted=\"1.4*\"\n"
								"max_messages=1000\n"
								"messages_time_period=1\n"
								"connections_allowed=0\n"
								"pending_connections_allowed=0\n"
								"login_timeout=3\n";

class hostile : public ::testing::Test
{
protected:
	void start(const std::string& extra_config = "", const std::vector<std::string>& extra_args = {})
	{
		if(address_sanitized) {
			// Freed blocks go back to the system soon and are not held in a
			// large quarantine, so the resident set shows what is in use.
			const char* given = std::getenv("ASAN_OPTIONS");
			const std::string opts = std::string(given != nullptr ? given : "") +
				":quarantine_size_mb=16:allocator_release_to_os_interval_ms=100";
			::setenv("ASAN_OPTIONS", opts.c_str(), 1);
		}
		config_path_ = dir_.write("server.cfg", base_config + extra_config);
		server_ = std::make_unique<korvaned_process>(config_path_, dir_.path(), extra_args);
		ASSERT_GT(server_->pid(), 0);
		alice_ = std::make_unique<hostile_peer>(server_->port());
		bob_ = std::make_unique<hostile_peer>(server_->port());
		ASSERT_TRUE(alice_->log_in("alice"));
		ASSERT_TRUE(bob_->log_in("bob"));
		// The server has reached its working size once it served its first users.
		rss_before_ = resident_kib(server_->pid());
	}

	int port() const { return server_->port(); }

	/**
	 * A new user logs in and two users chat: each within its bound. Returns
	 * false (with the reason recorded) when the server is too slow or dead.
	 */
	void expect_honest_service(const std::string& why)
	{
		SCOPED_TRACE(why);
		const long long t0 = monotonic_ms();
		hostile_peer newcomer(port());
		EXPECT_TRUE(
			newcomer.log_in("honest" + std::to_string(++honest_count_), "1.4.1", static_cast<int>(max_login_ms)))
			<< tail_of(server_->log());
		const long long t1 = monotonic_ms();
		EXPECT_LE(t1 - t0, max_login_ms);
		std::printf("LAT %s: login %lld ms\n", why.c_str(), t1 - t0);

		const std::string text = "ping " + std::to_string(honest_count_);
		ASSERT_TRUE(alice_->send_kvl("[message]\nmessage=\"" + text + "\"\n[/message]\n"));
		EXPECT_TRUE(bob_->wait_for_kvl(text, static_cast<int>(max_chat_ms))) << "chat not relayed in time\n"
																			 << tail_of(server_->log());
		EXPECT_LE(monotonic_ms() - t1, max_chat_ms);
	}

	void expect_memory_bounded(const std::string& why)
	{
		SCOPED_TRACE(why);
		const long now = resident_kib(server_->pid());
		ASSERT_GT(now, 0) << "the server is gone";
		EXPECT_LE(now - rss_before_, growth_kib) << "resident before " << rss_before_ << " KiB, now " << now;
		RecordProperty("resident_growth_kib", static_cast<int>(now - rss_before_));
		std::printf("MEM %s: %ld -> %ld KiB\n", why.c_str(), rss_before_, now);
	}

	/** Reads whatever the honest users were sent so far, so later waits start afresh. */
	void drain_honest()
	{
		while(!alice_->read_kvl(50).empty()) {
		}
		while(!bob_->read_kvl(50).empty()) {
		}
	}

	temp_dir dir_;
	std::string config_path_;
	client_network net_;
	std::unique_ptr<korvaned_process> server_;
	std::unique_ptr<hostile_peer> alice_;
	std::unique_ptr<hostile_peer> bob_;
	long rss_before_ = 0;
	int honest_count_ = 0;
};

/** Runs @a body on a thread until stop() or the end of the object. */
class background
{
public:
	template<typename F> explicit background(F body) : thread_([this, body] { body(stop_); }) {}
	~background() { stop(); }
	void stop()
	{
		stop_ = true;
		if(thread_.joinable()) {
			thread_.join();
		}
	}

private:
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

TEST_F(hostile, stalled_handshakes_and_trickled_frames)
{
	// Two worker threads and no more: many times as many slow senders must
	// not take them from the honest users.
	start("", {"-T", "2"});
	std::vector<std::unique_ptr<hostile_peer>> silent;
	for(int i = 0; i < 40; ++i) {
		silent.push_back(std::make_unique<hostile_peer>(port()));
		// Half of them stop inside the four handshake bytes.
		if(i % 2 == 1) {
			silent.back()->write(std::string(2, '\0'));
		}
	}
	std::vector<std::unique_ptr<hostile_peer>> tricklers;
	for(int i = 0; i < 12; ++i) {
		tricklers.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(tricklers.back()->handshake());
		// Half announce a frame of a plausible size, half a frame of 100 MB.
		tricklers.back()->write(be32_of(i % 2 == 0 ? 2000 : 100000000));
	}
	background trickle([&](const std::atomic<bool>& stop) {
		while(!stop) {
			for(auto& t : tricklers) {
				t->write(std::string(1, '\x1f'));
			}
			for(int i = 0; i < 20 && !stop; ++i) {
				pause_ms(100);
			}
		}
	});
	for(int round = 0; round < 3; ++round) {
		expect_honest_service("while handshakes stall and frames trickle");
	}
	expect_memory_bounded("stalled handshakes and trickled frames");

	// A connection that never logs in is shown the door once its time is up.
	hostile_peer lingering(port());
	ASSERT_TRUE(lingering.handshake());
	EXPECT_TRUE(lingering.wait_for_kvl("[version]"));
	EXPECT_TRUE(lingering.wait_for_kvl("You did not log in in time.", 6000));
	EXPECT_TRUE(lingering.closed_by_server(3000));
	trickle.stop();
	expect_honest_service("after the trickling stopped");
}

TEST_F(hostile, connection_storm)
{
	start();
	// Connections opened and dropped as fast as the machine allows, some
	// after a complete handshake.
	background storm([&](const std::atomic<bool>& stop) {
		for(int i = 0; !stop; ++i) {
			hostile_peer p(port());
			if(i % 4 == 0) {
				p.write(be32_of(0));
			}
		}
	});
	pause_ms(200);
	for(int round = 0; round < 3; ++round) {
		expect_honest_service("during a connection storm");
	}
	storm.stop();
	expect_memory_bounded("connection storm");
}

TEST_F(hostile, users_who_stop_reading)
{
	// More of them than worker threads: a write they do not take must hold no thread.
	start("", {"-T", "2"});
	std::vector<std::unique_ptr<hostile_peer>> sleepers;
	for(int i = 0; i < 4; ++i) {
		sleepers.push_back(std::make_unique<hostile_peer>(port(), 4096));
		ASSERT_TRUE(sleepers.back()->log_in("sleeper" + std::to_string(i)));
	}
	// Lobby traffic the sleepers never read: games listed with large maps.
	// Three hosts, each creating as many games as one login may in a minute.
	std::vector<std::unique_ptr<hostile_peer>> hosts;
	for(int h = 0; h < 3; ++h) {
		hosts.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(hosts.back()->log_in("host" + std::to_string(h)));
	}
	// Random letters, so that the maps do not shrink to nothing in gzip and
	// the sleepers' windows fill.
	std::string map;
	std::uint32_t seed = 12345;
	for(int i = 0; i < 200000; ++i) {
		seed = seed * 1103515245u + 12345u;
		map += static_cast<char>('a' + (seed >> 16) % 26);
	}
	for(int i = 0; i < 30; ++i) {
		hostile_peer& host = *hosts[static_cast<std::size_t>(i) / 10];
		host.send_kvl("[create_game]\nname=\"big" + std::to_string(i) + "\"\n[/create_game]\n");
		host.send_kvl("id=\"s\"\nmap_data=\"" + map + std::to_string(i) +
			"\"\n[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n");
		host.send_kvl("[leave_game]\n[/leave_game]\n");
		while(!host.read_kvl(1).empty()) {
		}
		if(i % 10 == 0) {
			drain_honest();
			expect_honest_service("while users do not read");
		}
	}
	drain_honest();
	EXPECT_TRUE(server_->wait_for_log("created game:\t\"big29\""));
	expect_honest_service("while users do not read");
	expect_memory_bounded("users who stop reading");
}

TEST_F(hostile, impossible_and_phantom_frame_lengths)
{
	start();
	// Lengths no frame may have: the connection is dropped at once.
	for(const std::uint32_t length : {0u, 100000001u, 0xffffffffu}) {
		SCOPED_TRACE(length);
		hostile_peer p(port());
		ASSERT_TRUE(p.handshake());
		p.write(be32_of(length));
		EXPECT_TRUE(p.closed_by_server(3000));
	}
	// The largest allowed length with little or nothing behind it must not
	// make the server set aside 100 MB for each such connection.
	std::vector<std::unique_ptr<hostile_peer>> phantoms;
	for(int i = 0; i < 24; ++i) {
		phantoms.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(phantoms.back()->handshake());
		phantoms.back()->write(be32_of(100000000) + std::string(i % 3 == 0 ? 100000 : 0, 'x'));
	}
	pause_ms(300);
	expect_honest_service("with phantom 100 MB frames announced");
	expect_memory_bounded("phantom 100 MB frames");
}

struct payload_case
{
	const char* name;
	std::string payload;
};

std::string nested(int depth)
{
	std::string s;
	for(int i = 0; i < depth; ++i) {
		s += "[a]\n";
	}
	for(int i = 0; i < depth; ++i) {
		s += "[/a]\n";
	}
	return s;
}

std::vector<payload_case> hostile_payloads()
{
	std::string junk(4096, '\0');
	for(std::size_t i = 0; i < junk.size(); ++i) {
		junk[i] = static_cast<char>((i * 7919u + 13u) % 251u);
	}
	const std::string bomb = gzip_of("[message]\nmessage=\"" + std::string(300u << 20, 'a') + "\"\n[/message]\n");
	const std::string gz_junk = gzip_of(junk);
	return {
		{"gzip bomb of 300 MB", bomb},
		{"deep nesting", gzip_of(nested(100000))},
		{"nesting just past the parser's depth", gzip_of("[message]\n" + nested(40) + "[/message]\n")},
		{"unclosed element", gzip_of("[message]\nmessage=\"hi\"\n")},
		{"wrong closing tag", gzip_of("[message]\nmessage=\"hi\"\n[/login]\n")},
		{"unterminated quote", gzip_of("[message]\nmessage=\"hi\n[/message]\n")},
		{"attribute without a value", gzip_of("[message]\nmessage\n[/message]\n")},
		{"text with nul bytes", gzip_of(std::string("[message]\nmessage=\"a\0b\"\n[/message]\n", 33))},
		{"gzip of binary junk", gz_junk},
		{"truncated gzip", gz_junk.substr(0, gz_junk.size() / 2)},
		{"gzip header only", gz_junk.substr(0, 10)},
		{"binary payload", std::string("\x05\x01message\x00hi", 12) + junk},
		{"binary payload led by a low byte", std::string("\x01", 1) + junk},
		{"junk", junk},
		{"empty payload", std::string()},
	};
}

TEST_F(hostile, malformed_payloads_are_dropped)
{
	start("", {"--log-warning=config"});
	hostile_peer stranger(port());
	ASSERT_TRUE(stranger.handshake());
	hostile_peer mallory(port());
	ASSERT_TRUE(mallory.log_in("mallory"));
	long peak_growth = 0;
	for(const payload_case& c : hostile_payloads()) {
		SCOPED_TRACE(c.name);
		// Once before login and once after: both readers must hold.
		stranger.send_frame(c.payload);
		mallory.send_frame(c.payload);
		pause_ms(50);
		expect_honest_service(c.name);
		peak_growth = std::max(peak_growth, resident_kib(server_->pid()) - rss_before_);
	}
	EXPECT_LE(peak_growth, growth_kib);
	expect_memory_bounded("after the hostile payloads");
	// The logged-in user's bomb was cut off at the limit, and the log says so.
	EXPECT_TRUE(server_->wait_for_log("the text is larger than 16777216 bytes", 1, 1000));
}

TEST_F(hostile, streams_of_bad_messages)
{
	start();
	const struct
	{
		const char* name;
		std::string frame;
		int copies;
	} streams[] = {
		// Each costs the server no more than a login to inflate.
		{"gzip bombs before login", frame_bytes(gzip_of(std::string(300u << 20, ' '))), 1},
		// Cheap to send, cheap to refuse, and many of them.
		{"truncated gzip", frame_bytes(gzip_of("[message]\nmessage=\"x\"\n[/message]\n").substr(0, 12)), 200},
		{"malformed KVL", frame_bytes(gzip_of("[message]\nmessage=\"x\"\n[/login]\n")), 200},
	};
	for(const auto& st : streams) {
		SCOPED_TRACE(st.name);
		std::vector<std::unique_ptr<hostile_peer>> attackers;
		for(int i = 0; i < 4; ++i) {
			attackers.push_back(std::make_unique<hostile_peer>(port()));
			ASSERT_TRUE(attackers.back()->handshake());
		}
		std::string burst;
		const int copies = thread_sanitized ? (st.copies + 9) / 10 : st.copies;
		for(int i = 0; i < copies; ++i) {
			burst += st.frame;
		}
		{
			background attack([&](const std::atomic<bool>& stop) {
				while(!stop) {
					for(auto& a : attackers) {
						a->write(burst);
					}
					pause_ms(flood_pause_ms);
				}
			});
			pause_ms(300);
			expect_honest_service(st.name);
			expect_honest_service(st.name);
		}
		attackers.clear();
		expect_memory_bounded(st.name);
	}
}

TEST_F(hostile, floods_of_logins_chat_and_games)
{
	start("max_messages=4\nmessages_time_period=10\n");

	// One connection tries name after name, most of them bad.
	hostile_peer guesser(port());
	ASSERT_TRUE(guesser.handshake());
	ASSERT_TRUE(guesser.wait_for_kvl("[version]"));
	guesser.send_kvl("[version]\nversion=\"1.4.1\"\n[/version]\n");
	ASSERT_TRUE(guesser.wait_for_kvl("[mustlogin]"));
	std::string burst;
	for(int i = 0; i < 2000; ++i) {
		burst += frame_bytes(gzip_of("[login]\nusername=\"" + std::string(i % 2 ? "bad name " : "admin") +
									 std::to_string(i) + "\"\n[/login]\n"));
	}
	guesser.write(burst);

	// Many connections log in at once.
	std::vector<std::unique_ptr<hostile_peer>> crowd;
	for(int i = 0; i < 40; ++i) {
		crowd.push_back(std::make_unique<hostile_peer>(port()));
		crowd.back()->handshake();
	}
	for(std::size_t i = 0; i < crowd.size(); ++i) {
		crowd[i]->send_kvl("[version]\nversion=\"1.4.1\"\n[/version]\n");
		crowd[i]->send_kvl("[login]\nusername=\"crowd" + std::to_string(i) + "\"\n[/login]\n");
	}
	expect_honest_service("during a flood of logins");

	// A lobby chat flood: the flood limit keeps it from the other users.
	hostile_peer chatter(port());
	ASSERT_TRUE(chatter.log_in("chatter"));
	drain_honest();
	std::string chat;
	for(int i = 0; i < 1000; ++i) {
		chat += frame_bytes(gzip_of("[message]\nmessage=\"spam " + std::to_string(i) + "\"\n[/message]\n"));
	}
	chatter.write(chat);
	EXPECT_TRUE(chatter.wait_for_kvl("too many messages too fast", 5000));
	int relayed = 0;
	for(std::string text = bob_->read_kvl(1500); !text.empty(); text = bob_->read_kvl(300)) {
		relayed += text.find("spam ") != std::string::npos ? 1 : 0;
	}
	EXPECT_LE(relayed, 6) << "the flood limit let the chat through";

	// Game creations, each followed by a host's scenario and a leave.
	std::string games;
	for(int i = 0; i < 100; ++i) {
		games += frame_bytes(gzip_of("[create_game]\nname=\"flood" + std::to_string(i) + "\"\n[/create_game]\n"));
		games += frame_bytes(gzip_of("id=\"s\"\n[side]\ncontroller=\"human\"\nside=\"1\"\n[/side]\n"));
		games += frame_bytes(gzip_of("[leave_game]\n[/leave_game]\n"));
	}
	hostile_peer creator(port());
	ASSERT_TRUE(creator.log_in("creator"));
	creator.write(games);
	expect_honest_service("during a flood of game creations");
	pause_ms(500);
	expect_honest_service("after the floods");
	expect_memory_bounded("floods");
	EXPECT_TRUE(server_->wait_for_log("crowd39\thas logged on.")) << "the crowd was not served";
	// One login creates so many games a minute; it is told when it would create more.
	EXPECT_TRUE(server_->wait_for_log("aborted game:\t\"flood9\"", 1, 30000)) << "the game flood was not served";
	EXPECT_TRUE(creator.wait_for_kvl("You have created too many games in a short time", 5000));
	EXPECT_TRUE(server_->wait_for_log("creates games too fast", 90));
	EXPECT_EQ(server_->log().find("flood10"), std::string::npos);
}

TEST_F(hostile, streams_of_gzip_bombs_from_logged_in_users)
{
	start();
	// Each inflates to just past the limit of a logged-in user, then is refused.
	const std::string text = "[message]\nmessage=\"" + std::string(17u << 20, 'a') + "\"\n[/message]\n";
	const std::string bomb = frame_bytes(gzip_of(text));
	std::vector<std::unique_ptr<hostile_peer>> attackers;
	for(int i = 0; i < bombers; ++i) {
		attackers.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(attackers.back()->log_in("bomber" + std::to_string(i)));
	}
	{
		background attack([&](const std::atomic<bool>& stop) {
			while(!stop) {
				for(auto& a : attackers) {
					a->write(bomb);
				}
				pause_ms(bomb_pause_ms);
			}
		});
		pause_ms(300);
		expect_honest_service("during streams of bombs");
		expect_honest_service("during streams of bombs");
	}
	expect_memory_bounded("streams of bombs");
}

TEST_F(hostile, games_whose_history_outgrows_its_limit)
{
	start("max_history_size=\"4194304\"\n");
	hostile_peer host(port());
	ASSERT_TRUE(host.log_in("hoster"));
	// Turns of text that hardly compresses: the history keeps what arrives.
	std::uint32_t seed = 12345;
	const auto noise = [&seed](std::size_t n) {
		std::string out(n, ' ');
		for(char& ch : out) {
			seed = seed * 1103515245u + 12345u;
			ch = "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
		}
		return out;
	};
	for(int round = 0; round < 3; ++round) {
		SCOPED_TRACE(round);
		host.send_kvl("[create_game]\nname=\"big" + std::to_string(round) + "\"\n[/create_game]\n");
		host.send_kvl("id=\"s\"\n[side]\ncontroller=\"human\"\ncurrent_player=\"hoster\"\nside=\"1\"\n[/side]\n");
		host.send_kvl("[start_game]\n[/start_game]\n");
		for(int i = 0; i < 20; ++i) {
			host.send_kvl("[turn]\n[command]\n[move]\nx=\"" + noise(400000) + "\"\n[/move]\n[/command]\n[/turn]\n");
		}
		EXPECT_TRUE(host.wait_for_kvl("grown larger than this server keeps", 15000));
		EXPECT_TRUE(server_->wait_for_log("is ended at turn 1", round + 1));
		expect_honest_service("after a game outgrew its history");
	}
	expect_memory_bounded("games whose history outgrew its limit");
}

TEST_F(hostile, a_malformed_megabyte_leaves_one_short_escaped_line)
{
	start("", {"--log-warning=config"});
	hostile_peer mallory(port());
	ASSERT_TRUE(mallory.log_in("mallory"));
	const std::size_t before = server_->log().size();
	// No '=' anywhere: the parser gives up at once on a megabyte of text that
	// holds a forged log line and a terminal escape.
	const std::string forged = "\n20261226 12:00:00 error server: forged\x1b[2J\n";
	ASSERT_TRUE(mallory.send_kvl("[message]\n" + forged + std::string(1 << 20, 'x') + "\n[/message]\n"));
	ASSERT_TRUE(server_->wait_for_log("could not find '=' after attribute near '")) << server_->log().substr(before);
	expect_honest_service("after a malformed megabyte");
	const std::string added = server_->log().substr(before);
	EXPECT_LT(added.size(), 4096u) << "the text reached the log";
	EXPECT_EQ(added.find('\x1b'), std::string::npos);
	EXPECT_EQ(added.find("\n20261226 12:00:00"), std::string::npos) << "a forged line";
	std::size_t lines = 0;
	for(std::size_t at = added.find("forged"); at != std::string::npos; at = added.find("forged", at + 1)) {
		++lines;
		const std::size_t start_of_line = added.rfind('\n', at) + 1;
		EXPECT_LE(added.find('\n', at) - start_of_line, 300u);
	}
	EXPECT_EQ(lines, 1u) << added;
}

TEST_F(hostile, late_observers_of_a_long_history_share_one_copy)
{
	start("max_message_size=\"33554432\"\n");
	hostile_peer host(port());
	ASSERT_TRUE(host.log_in("hoster"));
	std::uint32_t seed = 777;
	const auto noise = [&seed](std::size_t n) {
		std::string out(n, ' ');
		for(char& ch : out) {
			seed = seed * 1103515245u + 12345u;
			ch = "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
		}
		return out;
	};
	host.send_kvl("[create_game]\nname=\"long\"\n[/create_game]\n");
	host.send_kvl("id=\"s\"\n[side]\ncontroller=\"human\"\ncurrent_player=\"hoster\"\nside=\"1\"\n[/side]\n");
	host.send_kvl("[start_game]\n[/start_game]\n");
	const std::string created = "created game:\t\"long\" (";
	ASSERT_TRUE(server_->wait_for_log(created));
	const std::string log = server_->log();
	const std::size_t id_at = log.find(created) + created.size();
	const std::string id = log.substr(id_at, log.find(')', id_at) - id_at);
	const std::string join = "[join]\nid=\"" + id + "\"\nobserve=\"yes\"\n[/join]\n";
	// Text that hardly compresses: about 20 MiB of history.
	constexpr int turns = 32;
	for(int i = 0; i < turns; ++i) {
		ASSERT_TRUE(
			host.send_kvl("[turn]\n[command]\n[move]\nx=\"" + noise(1 << 20) + "\"\n[/move]\n[/command]\n[/turn]\n"));
	}
	// A first observer reads the whole history: the server holds all of it now.
	hostile_peer first(port());
	ASSERT_TRUE(first.log_in("watcher0"));
	ASSERT_TRUE(first.send_kvl(join));
	int seen = 0;
	for(int i = 0; i < 200 && seen < turns; ++i) {
		const std::string text = first.read_kvl(5000);
		ASSERT_FALSE(text.empty()) << "after " << seen << " turns\n" << server_->log();
		seen += text.compare(0, 7, "[turn]\n") == 0 ? 1 : 0;
	}
	ASSERT_EQ(seen, turns);
	const long held = resident_kib(server_->pid());

	// Fifty more join and never read: their queues share the history's blocks.
	std::vector<std::unique_ptr<hostile_peer>> watchers;
	for(int i = 1; i <= 50; ++i) {
		watchers.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(watchers.back()->log_in("watcher" + std::to_string(i)));
		ASSERT_TRUE(watchers.back()->send_kvl(join));
	}
	EXPECT_TRUE(server_->wait_for_log("as an observer.", 51, 20000));
	expect_honest_service("with fifty observers queued");
	pause_ms(500);
	const long now = resident_kib(server_->pid());
	std::printf("MEM fifty late observers of %d turns: %ld -> %ld KiB\n", turns, held, now);
	RecordProperty("late_observers_growth_kib", static_cast<int>(now - held));
	// A copy per observer would be about a gigabyte.
	EXPECT_LE(now - held, growth_kib) << "resident with the history " << held << " KiB, with the observers " << now;
	EXPECT_NE(server_->log().find("as an observer."), std::string::npos);
}

TEST_F(hostile, floods_of_admin_password_guesses)
{
	// Each check of a hashed password costs the main loop about 0.1 s (more under the sanitizers).
	start("passwd_hash=\"" + admin_password::make_hash("s3cret") + "\"\n");
	std::vector<std::unique_ptr<hostile_peer>> guessers;
	std::string burst;
	for(int i = 0; i < 200; ++i) {
		burst += frame_bytes(gzip_of("[query]\ntype=\"guess" + std::to_string(i) + "\"\n[/query]\n"));
	}
	for(int i = 0; i < 4; ++i) {
		guessers.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(guessers.back()->log_in("guesser" + std::to_string(i)));
		guessers.back()->write(burst);
	}
	expect_honest_service("during a flood of password guesses");
	pause_ms(300);
	expect_honest_service("after a flood of password guesses");
	EXPECT_TRUE(server_->wait_for_log("Admin attempt refused unchecked:")) << server_->log();
	const std::string log = server_->log();
	std::size_t checked = 0;
	for(std::size_t at = log.find("FAILED Admin attempt"); at != std::string::npos;
		at = log.find("FAILED Admin attempt", at + 1)) {
		++checked;
	}
	EXPECT_LE(checked, static_cast<std::size_t>(server::admin_failures_per_address)) << "all come from one address";
}

TEST_F(hostile, clients_vanishing_mid_frame)
{
	start();
	const std::string chat = frame_bytes(gzip_of("[message]\nmessage=\"half\"\n[/message]\n"));
	for(int i = 0; i < 20; ++i) {
		hostile_peer p(port());
		if(i % 2 == 0) {
			ASSERT_TRUE(p.handshake());
		} else {
			ASSERT_TRUE(p.log_in("vanish" + std::to_string(i)));
		}
		// Cut off after the length prefix, inside the payload, or before the terminator.
		const std::size_t cut = std::vector<std::size_t>{2, 4, 9, chat.size() - 1}[static_cast<std::size_t>(i) % 4];
		p.write(chat.substr(0, cut));
	}
	expect_honest_service("after clients vanished mid-frame");
	// The users who left are gone from the lobby: their names can be taken again.
	hostile_peer again(port());
	EXPECT_TRUE(again.log_in("vanish1"));
	expect_memory_bounded("vanishing clients");
}

/** The id of the game called @a name, from the lobby traffic @a p receives. */
std::string game_id(hostile_peer& p, const std::string& name)
{
	const long long end = monotonic_ms() + 5000;
	while(monotonic_ms() < end) {
		const std::string text = p.read_kvl(500);
		const std::size_t at = text.find("name=\"" + name + "\"");
		if(at == std::string::npos) {
			continue;
		}
		const std::size_t game = text.rfind("[game]", at);
		const std::size_t id = text.find("\nid=\"", game);
		if(game != std::string::npos && id != std::string::npos && id < at) {
			return text.substr(id + 5, text.find('"', id + 5) - id - 5);
		}
	}
	return std::string();
}

TEST_F(hostile, players_vanishing_mid_game)
{
	start();
	hostile_peer host(port());
	hostile_peer guest(port());
	hostile_peer watcher(port());
	ASSERT_TRUE(host.log_in("host1"));
	ASSERT_TRUE(guest.log_in("guest1"));
	ASSERT_TRUE(watcher.log_in("watcher1"));
	host.send_kvl("[create_game]\nname=\"duel\"\n[/create_game]\n");
	host.send_kvl("id=\"duel_map\"\nobserver=\"yes\"\n"
				  "[side]\ncontroller=\"human\"\ncurrent_player=\"host1\"\nside=\"1\"\n[/side]\n"
				  "[side]\ncontroller=\"network\"\ncurrent_player=\"guest1\"\nside=\"2\"\n[/side]\n");
	const std::string id = game_id(guest, "duel");
	ASSERT_FALSE(id.empty());
	guest.send_kvl("[join]\nid=\"" + id + "\"\nobserve=\"no\"\n[/join]\n");
	ASSERT_TRUE(host.wait_for_kvl("side=\"2\""));
	watcher.send_kvl("[join]\nid=\"" + id + "\"\nobserve=\"yes\"\n[/join]\n");
	ASSERT_TRUE(host.wait_for_kvl("[observer]"));
	host.send_kvl("[start_game]\n[/start_game]\n");
	ASSERT_TRUE(guest.wait_for_kvl("[start_game]"));
	host.send_kvl("[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n");
	ASSERT_TRUE(guest.wait_for_kvl("[end_turn]"));

	// The guest is cut off halfway through its turn: its side goes back to the host.
	const std::string turn = frame_bytes(gzip_of("[turn]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n[/turn]\n"));
	guest.write(turn.substr(0, turn.size() / 2));
	guest.close();
	EXPECT_TRUE(host.wait_for_kvl("side_drop=\"2\""));
	expect_honest_service("after a player vanished mid-game");

	// Then the host goes the same way; the game must not outlive its players.
	host.write(turn.substr(0, 7));
	host.close();
	EXPECT_TRUE(server_->wait_for_log("ended game:\t\"duel\"")) << server_->log();
	expect_honest_service("after the host vanished mid-game");
	watcher.send_kvl("[refresh_lobby]\n[/refresh_lobby]\n");
	EXPECT_TRUE(watcher.wait_for_kvl("[gamelist]")) << "the observer was not returned to the lobby";
	expect_memory_bounded("players vanishing mid-game");
}

TEST_F(hostile, per_address_limits)
{
	start("connections_allowed=3\npending_connections_allowed=2\n");
	// alice and bob are logged in from this address: one more user may join.
	hostile_peer carol(port());
	ASSERT_TRUE(carol.log_in("carol"));
	hostile_peer dave(port());
	ASSERT_TRUE(dave.handshake());
	EXPECT_TRUE(dave.wait_for_kvl("Too many connections from your IP."));
	EXPECT_TRUE(dave.closed_by_server(3000));

	// Two connections may wait to log in; a third is turned away.
	carol.close();
	ASSERT_TRUE(server_->wait_for_log("carol\thas logged off."));
	hostile_peer w1(port());
	hostile_peer w2(port());
	ASSERT_TRUE(w1.handshake());
	ASSERT_TRUE(w2.handshake());
	ASSERT_TRUE(w1.wait_for_kvl("[version]"));
	ASSERT_TRUE(w2.wait_for_kvl("[version]"));
	hostile_peer w3(port());
	ASSERT_TRUE(w3.handshake());
	EXPECT_TRUE(w3.wait_for_kvl("Too many connections from your IP."));
	EXPECT_TRUE(server_->wait_for_log("rejected ip due to excessive connections"));
}

TEST_F(hostile, a_full_server_refuses_new_connections)
{
	start("max_connections=6\n");
	// alice and bob hold two places.
	std::vector<std::unique_ptr<hostile_peer>> users;
	for(int i = 0; i < 4; ++i) {
		users.push_back(std::make_unique<hostile_peer>(port()));
		ASSERT_TRUE(users.back()->log_in("user" + std::to_string(i)));
	}
	for(int i = 0; i < 3; ++i) {
		hostile_peer late(port());
		ASSERT_TRUE(late.handshake());
		EXPECT_TRUE(late.wait_for_kvl("This server is full."));
		EXPECT_TRUE(late.closed_by_server(3000));
	}
	EXPECT_TRUE(server_->wait_for_log("rejected a connection: the server is full (6 connections)"));
	// The users already in are still served.
	drain_honest();
	ASSERT_TRUE(alice_->send_kvl("[message]\nmessage=\"still here\"\n[/message]\n"));
	EXPECT_TRUE(bob_->wait_for_kvl("still here", static_cast<int>(max_chat_ms)));
	// A place that comes free can be taken.
	users.pop_back();
	pause_ms(200);
	hostile_peer next(port());
	EXPECT_TRUE(next.log_in("next"));
}

} // namespace
} // namespace korvane::test
