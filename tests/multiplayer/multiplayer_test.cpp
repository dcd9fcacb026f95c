// Connecting to a server against stand-ins that speak the transport and
// answer from a script, and the modes run with scripted screens: what is
// sent, in which order, and what is played.

#include "multiplayer/multiplayer.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/video.hpp"
#include "multiplayer/multiplayer_create.hpp"
#include "multiplayer/multiplayer_lobby.hpp"
#include "network/network.hpp"
#include "network/network_worker.hpp"
#include "network/thread.hpp"
#include "network_adapter/network_adapter.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "server/korvaned_process.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "support/dialog_answers.hpp"
#include "support/display_screen.hpp"
#include "support/headless_play.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_map_screen.hpp"
#include "support/scripted_server.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "units/game_data.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvane::test::scripted_server;
using strings = std::vector<std::string>;

// Ports

TEST(server_address, ports_outside_the_range_are_no_number)
{
	// The captured log serves the last check of this test, which looks for the warning about one
	// of the ports below.
	std::ostringstream log;
	const lg::output_scope capture(log);
	const struct
	{
		const char* text;
		const char* host;
		unsigned port;
	} cases[] = {
		{"example.org", "example.org", 15000},
		{"example.org:16000", "example.org", 16000},
		{"example.org:", "example.org", 15000},
		{"example.org:abc", "example.org", 15000},
		{"example.org:-1", "example.org", 15000},
		{"example.org:+80", "example.org", 15000},
		{"example.org:1", "example.org", 1},
		{"example.org:65535", "example.org", 65535},
		{"example.org:0", "example.org", 15000},
		{"example.org:65536", "example.org", 15000},
		// Taken modulo 65536 this would be 4464.
		{"example.org:70000", "example.org", 15000},
		{"example.org:99999999999999999999999", "example.org", 15000},
		// Only the first colon cuts.
		{"example.org:16000:17000", "example.org", 15000},
		{":16000", "", 16000},
	};
	for(const auto& c : cases) {
		// split_host returns the host before the first colon and the port after it.
		// "example.org:16000:17000" leaves "16000:17000" as port text, which is no number, so the
		// default 15000 stands.
		EXPECT_EQ(mp::split_host(c.text), std::make_pair(std::string(c.host), c.port)) << c.text;
	}
	// A port outside the range is not dropped silently: the log names both the rejected text and
	// the port used in its place.
	EXPECT_NE(log.str().find("port '70000' is outside 1-65535, using 15000"), std::string::npos) << log.str();
}

// The handshake's message step on its own: the order of its checks.

TEST(handshake_message, checks_in_order)
{
	// Every case starts from a copy of this state, in which the server "first" at 15000 counts as
	// visited. A redirect recorded in one case therefore cannot turn a redirect in a later one
	// into a loop.
	mp::handshake_state state;
	state.shown_hosts.emplace("first", 15000u);
	// Taken from the running game, so the table still holds when the version number changes.
	const std::string ours = game_config::version;
	const struct
	{
		std::string doc;
		std::string error;
		bool redirect, version, login;
	} cases[] = {
		{"[version]\n[/version]\n", "", false, true, false},
		{"[version]\n[/version]\n[mustlogin]\n[/mustlogin]\n", "", false, true, true},
		{"version=\"" + ours + "\"\n[mustlogin]\n[/mustlogin]\n", "", false, false, true},
		{"version=\"0.0.1\"\n", "The server requires version '0.0.1' while you are using version '" + ours + "'", false,
			false, false},
		// The refusal speaks before the version.
		{"version=\"0.0.1\"\n[error]\nmessage=\"full\"\n[/error]\n", "full", false, false, false},
		{"[error]\n[/error]\n", "", false, false, false},
		// A redirect is only a redirect.
		{"[redirect]\nhost=\"second\"\nport=\"16000\"\n[/redirect]\n[mustlogin]\n[/mustlogin]\n[version]\n[/"
		 "version]\n",
			"", true, false, false},
		{"[join_lobby]\n[/join_lobby]\n", "", false, false, false},
	};
	for(const auto& c : cases) {
		mp::handshake_state s = state;
		// An empty error text alone does not tell the two kinds of case apart:
		// "[error]\n[/error]\n" has to throw, with an empty message. So a document that begins
		// with [error] takes the throwing path below even when its expected text is empty.
		if(c.error.empty() && c.doc.rfind("[error]", 0) != 0) {
			const mp::handshake_step step = mp::read_handshake_message(korvane::test::parse(c.doc), s);
			EXPECT_EQ(step.redirect, c.redirect) << c.doc;
			EXPECT_EQ(step.answer_version, c.version) << c.doc;
			EXPECT_EQ(step.login, c.login) << c.doc;
			continue;
		}
		try {
			mp::read_handshake_message(korvane::test::parse(c.doc), s);
			// Reached only when nothing was thrown; without it a document that is wrongly accepted
			// would pass unnoticed.
			ADD_FAILURE() << "no error for " << c.doc;
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, c.error) << c.doc;
		}
	}
}

TEST(handshake_message, redirects_are_followed_once_per_server)
{
	std::ostringstream log;
	const lg::output_scope capture(log);
	mp::handshake_state state;
	state.shown_hosts.emplace("first", 15000u);
	// Feeds one redirect into the shared state, so each call sees the servers that the calls
	// before it recorded.
	const auto redirect = [&](const std::string& host, const std::string& port) {
		return mp::read_handshake_message(
			korvane::test::parse("[redirect]\nhost=\"" + host + "\"\nport=\"" + port + "\"\n[/redirect]\n"), state);
	};
	// Another port of the same host is another server.
	EXPECT_TRUE(redirect("first", "15001").redirect);
	// The state's host and port now name the server to go to next, not the one that sent the
	// redirect.
	EXPECT_EQ(state.port, 15001u);
	EXPECT_TRUE(redirect("second", "").redirect);
	EXPECT_EQ(state.host, "second");
	// An empty port text falls back to the default, just as it does for a typed address.
	EXPECT_EQ(state.port, 15000u);
	// Each of these pairs comes down to a server already recorded. "first" with 80000 and "second"
	// with x both fall back to 15000, which makes them first:15000 and second:15000.
	for(const auto& [host, port] : {std::pair<std::string, std::string>{"first", "15000"}, {"first", "15001"},
			// Out of range is no number: the pair visited first.
			{"first", "80000"}, {"second", "x"}}) {
		try {
			redirect(host, port);
			ADD_FAILURE() << host << ":" << port;
		} catch(const network::error& e) {
			EXPECT_EQ(e.message, "Server-side redirect loop");
		}
	}
	// The three are first:15000, first:15001 and second:15000. The refused redirects added
	// nothing.
	EXPECT_EQ(state.shown_hosts.size(), 3u);
}

TEST(handshake_message, join_lobby_wins_over_join_game)
{
	// join_game is put first in the document on purpose: the result must come from the rule and
	// not from the order of the tags.
	EXPECT_EQ(mp::joined(korvane::test::parse("[join_game]\n[/join_game]\n[join_lobby]\n[/join_lobby]\n")),
		mp::join_outcome::lobby);
	EXPECT_EQ(mp::joined(korvane::test::parse("[join_game]\n[/join_game]\n")), mp::join_outcome::game);
	EXPECT_EQ(mp::joined(korvane::test::parse("[mustlogin]\n[/mustlogin]\n")), mp::join_outcome::none);
}

// Whole handshakes over the transport

/**
 * A server that greets each connection with @a greeting and answers the
 * n-th request with a given tag from its list (an empty text keeps silent;
 * past the list's end it keeps silent too).
 */
struct server_script
{
	std::string greeting;
	// Keyed by the tag of the request. The position in the list counts the requests with that tag
	// only, so a version request does not use up a login answer.
	std::map<std::string, strings> answers;
};

// Plays a server_script through a scripted_server. One callback picks the answer to a request, the
// other gives the greeting for a new connection. Both hold this; the atomic member makes the
// object neither copyable nor movable, so that pointer stays valid as long as the object does.
class stand_in
{
public:
	explicit stand_in(server_script script)
		: script_(std::move(script))
		, server_(
			  [this](const config& request) -> scripted_server::reply {
				  // The first child names the request. One without children is looked up under the
				  // empty tag instead of reading past the end.
				  const std::string tag = request.all_children().begin() == request.all_children().end()
											  ? ""
											  : request.all_children().begin()->key;
				  if(tag == "login") {
					  // Counted before the answer is looked up, so a login that the script leaves
					  // unanswered is counted too. The time-out case depends on that.
					  logins_seen.fetch_add(1);
				  }
				  // For a tag the script does not mention, this inserts an empty list, which means
				  // silence.
				  const strings& list = script_.answers[tag];
				  // n is the number of earlier requests with this tag. With three login answers in
				  // the script, the third login has n = 2 and gets the last of them; a fourth has
				  // n = 3 and gets none.
				  const std::size_t n = asked_[tag]++;
				  if(n >= list.size() || list[n].empty()) {
					  return {};
				  }
				  return {korvane::test::parse(list[n])};
			  },
			  [this](std::size_t) -> std::optional<config> {
				  if(script_.greeting.empty()) {
					  return std::nullopt;
				  }
				  return korvane::test::parse(script_.greeting);
			  })
	{
	}

	std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
	int port() const { return server_.port(); }
	std::size_t connections() const { return server_.connections(); }
	/** Each request as its tag and its attributes, "tag key=value ...". */
	strings requests() const
	{
		// Requests are flattened to text so that a test can compare all of them, with their order,
		// in one check. A request with several children gives one line for each.
		strings res;
		for(const config& r : server_.requests()) {
			for(const auto& child : r.all_children()) {
				std::string line = child.key;
				for(const auto& [key, value] : child.cfg.values()) {
					line += " " + key + "=" + value.str();
				}
				res.push_back(line);
			}
		}
		return res;
	}

	// Atomic because the time-out case reads it from the game's clock while the server callback
	// may be counting.
	std::atomic<int> logins_seen{0};

private:
	server_script script_;
	std::map<std::string, std::size_t> asked_;
	// Declared last so that it is built after script_ and asked_ and destroyed before them: its
	// callbacks use both for as long as it runs.
	scripted_server server_;
};

// These pieces can be joined into one document: join_game + join_lobby is a single answer that
// holds both tags.
const std::string greet_version = "[version]\n[/version]\n";
const std::string must_login = "[mustlogin]\n[/mustlogin]\n";
const std::string join_lobby = "[join_lobby]\n[/join_lobby]\n";
const std::string join_game = "[join_game]\n[/join_game]\n";
std::string refused(const std::string& text)
{
	return "[error]\nmessage=\"" + text + "\"\n[/error]\n";
}
std::string redirect_to(int port)
{
	return "[redirect]\nhost=\"127.0.0.1\"\nport=\"" + std::to_string(port) + "\"\n[/redirect]\n";
}

// Runs connect_to_server against local servers, with a recorded screen and scripted keys for the
// dialogs. What a test can observe is the outcome or error, the requests the server saw and the
// host left in the preferences.
class handshake_test : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		// The added entry lies under .invalid, a domain reserved never to resolve, so it cannot
		// lead to a real server.
		if(game_config::server_list.empty()) {
			game_config::server_list.push_back({"Official", "official.invalid"});
		}
		// The login shows up as username=me in the expected requests. The host is emptied so that
		// a test can tell whether connecting stored one.
		preferences::set("login", "me");
		preferences::set("host", "");
		screen = std::make_unique<korvane::test::recording_map_screen>(video);
		answers = std::make_unique<korvane::test::dialog_answers>(*screen);
	}
	void TearDown() override
	{
		// The answers were built on the screen, so they go before it, and both go before the base
		// class takes its display down.
		answers.reset();
		screen.reset();
		display_screen::TearDown();
	}

	/** Connects to @a host_text answering the dialogs with @a keys, which must all be used. */
	mp::join_outcome connect(const std::string& host_text, const std::vector<SDLKey>& keys = {})
	{
		// The keys have to be queued first, because connect_to_server returns only when the whole
		// handshake is over.
		answers->answer_with(keys);
		const mp::join_outcome res = mp::connect_to_server(*screen, host_text);
		// Keys left over mean that fewer dialogs came up than the test expects. This check is not
		// reached when connecting throws.
		EXPECT_TRUE(answers->done()) << "steps taken: " << answers->steps_taken();
		return res;
	}
	/** The error connecting raises, or "" for none. */
	std::string error_of(const std::string& host_text, const std::vector<SDLKey>& keys = {})
	{
		// Only network::error is turned into text. Anything else, such as CVideo::quit, passes
		// through to the caller.
		try {
			connect(host_text, keys);
		} catch(const network::error& e) {
			return e.message;
		}
		return "";
	}

	std::unique_ptr<korvane::test::recording_map_screen> screen;
	std::unique_ptr<korvane::test::dialog_answers> answers;
	// A member, and googletest builds a new object for each test, so every test gets its own
	// network layer.
	network::manager net{1, 1};
	network_adapter::hooks_scope hooks;
};

// The line that stand_in::requests() gives for the game's answer to a version request.
std::string answer_version()
{
	return "version version=" + game_config::version;
}

TEST_F(handshake_test, server_documents_to_sends_and_outcome)
{
	const struct
	{
		const char* name;
		server_script script;
		// All requests the server may see, in order. The comparison is exact, so an empty list
		// means that nothing at all was sent, not even the version.
		strings sends;
		mp::join_outcome outcome;
		std::string error;
	} cases[] = {
		{"version, login, lobby", {greet_version, {{"version", {must_login}}, {"login", {join_lobby}}}},
			{answer_version(), "login hand_over=yes username=me"}, mp::join_outcome::lobby, ""},
		{"straight into a game", {greet_version, {{"version", {must_login}}, {"login", {join_game}}}},
			{answer_version(), "login hand_over=yes username=me"}, mp::join_outcome::game, ""},
		{"both joins: the lobby", {greet_version, {{"version", {must_login}}, {"login", {join_game + join_lobby}}}},
			{answer_version(), "login hand_over=yes username=me"}, mp::join_outcome::lobby, ""},
		{"no login asked", {greet_version, {{"version", {join_lobby}}}}, {answer_version()}, mp::join_outcome::lobby,
			""},
		{"version refused", {"version=\"0.0.1\"\n", {}}, {}, mp::join_outcome::none,
			"The server requires version '0.0.1' while you are using version '" + game_config::version + "'"},
		{"refused at once", {refused("Too many players"), {}}, {}, mp::join_outcome::none, "Too many players"},
		{"refused after the version", {greet_version, {{"version", {refused("Banned")}}}}, {answer_version()},
			mp::join_outcome::none, "Banned"},
		{"no answer to the login in 3 s", {greet_version, {{"version", {must_login}}}},
			{answer_version(), "login hand_over=yes username=me"}, mp::join_outcome::none, "Connection timed out"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		stand_in server(c.script);
		if(c.error == "Connection timed out") {
			// The clock races once the login is asked, so the 3000 ms pass at once.
			std::atomic<Uint32> extra{0};
			// Until a login has been seen this is the ordinary tick count. After that each reading
			// adds another 500 ms, so about six readings cover the 3000 ms and the test need not
			// wait for them.
			const lg::clock_scope clocks(
				lg::clock{[&] { return SDL_GetTicks() + (server.logins_seen > 0 ? extra += 500 : extra.load()); }});
			EXPECT_EQ(error_of(server.address()), c.error);
		} else if(!c.error.empty()) {
			EXPECT_EQ(error_of(server.address()), c.error);
		} else {
			EXPECT_EQ(connect(server.address()), c.outcome);
		}
		// The visit would end here: the next case starts without a connection.
		if(network::connection_count() > 0) {
			network::disconnect(0);
		}
		// Checked after a failure as well: a refusal must also stop the requests that would have
		// come next.
		EXPECT_EQ(server.requests(), c.sends);
		EXPECT_EQ(server.connections(), 1u);
		// Only a completed handshake stores the host.
		EXPECT_EQ(preferences::get("host"), c.error.empty() ? server.address() : "");
		// Cleared so that the next case, which may fail, does not find this case's host.
		preferences::set("host", "");
	}
}

TEST_F(handshake_test, redirects_follow_to_the_end_or_fail_on_a_loop)
{
	// The first server sends the player on, with a login asked beside: only the redirect counts.
	stand_in last({greet_version, {{"version", {must_login}}, {"login", {join_lobby}}}});
	// Built after the other server because its greeting contains that server's port.
	stand_in first({redirect_to(last.port()) + must_login, {}});
	EXPECT_EQ(connect(first.address()), mp::join_outcome::lobby);
	EXPECT_EQ(first.connections(), 1u);
	// The first server gets neither a version nor a login, although its greeting asks for a login
	// as well.
	EXPECT_TRUE(first.requests().empty());
	EXPECT_EQ(last.requests(), (strings{answer_version(), "login hand_over=yes username=me"}));
	// As typed, not where the player was sent.
	EXPECT_EQ(preferences::get("host"), first.address());
}

TEST_F(handshake_test, a_redirect_back_to_the_first_server_is_a_loop)
{
	// Two servers that send the player to each other.
	std::atomic<int> second_port{0};
	// Each server needs the other's port, which is known only once that server exists. So the
	// first one reads second_port when a connection arrives, not when it is built, and nothing may
	// connect before the port is stored below.
	std::unique_ptr<stand_in> second;
	scripted_server first([](const config&) { return scripted_server::reply{}; },
		[&](std::size_t) -> std::optional<config> { return korvane::test::parse(redirect_to(second_port)); });
	second = std::make_unique<stand_in>(server_script{redirect_to(first.port()), {}});
	second_port = second->port();
	// The path is first, second, then a redirect to first again, which is already recorded.
	EXPECT_EQ(error_of("127.0.0.1:" + std::to_string(first.port())), "Server-side redirect loop");
	// One connection each: the loop is recognised from the redirect itself, before the first
	// server is connected to again.
	EXPECT_EQ(first.connections(), 1u);
	EXPECT_EQ(second->connections(), 1u);
	EXPECT_EQ(preferences::get("host"), "");
}

TEST_F(handshake_test, an_empty_host_is_refused_and_nothing_listens)
{
	// Nothing listens on this port, so a later connection to it can succeed only if the game
	// itself has begun to listen.
	const int port = korvane::test::free_port();
	const auto redirect_host = [&](const std::string& host) {
		return "[redirect]\nhost=\"" + host + "\"\nport=\"" + std::to_string(port) + "\"\n[/redirect]\n";
	};
	const struct
	{
		const char* name;
		std::string greeting;
		std::string error;
	} cases[] = {
		{"typed", "", "No host name to connect to"},
		{"redirected", redirect_host(""), "The server redirects to an empty host name"},
		{"redirected to any address", redirect_host("0.0.0.0"), "Could not connect to host"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		stand_in server({c.greeting, {}});
		// The case without a greeting types ":" and the port, which split_host reads as an empty
		// host with that port. Its server is then never contacted. The other cases type the
		// server's address and get the bad host from its redirect.
		EXPECT_EQ(error_of(c.greeting.empty() ? ":" + std::to_string(port) : server.address()), c.error);
		// A missing host name must not turn the connection attempt into opening a port. The flag
		// and a real connection attempt check this separately.
		EXPECT_FALSE(network::is_server());
		EXPECT_THROW(network::connect_blocking("127.0.0.1", port), network::error) << "the game listens";
		if(network::connection_count() > 0) {
			network::disconnect(0);
		}
		EXPECT_EQ(preferences::get("host"), "");
	}
}

TEST_F(handshake_test, a_server_that_redirects_on_and_on_is_left_after_ten)
{
	// Each connection is sent on to another spelling of 127.0.0.1 (more leading zeros), a new server each time.
	std::atomic<int> port{0};
	scripted_server server([](const config&) { return scripted_server::reply{}; },
		[&](std::size_t n) -> std::optional<config> {
			return korvane::test::parse("[redirect]\nhost=\"127.0.0." + std::string(n, '0') + "1\"\nport=\""
										+ std::to_string(port) + "\"\n[/redirect]\n");
		});
	port = server.port();
	EXPECT_EQ(error_of("127.0.0.1:" + std::to_string(server.port())), "The server redirects too often");
	// The typed address makes one connection and each followed redirect one more. The redirect
	// that goes over the limit is refused before it is connected to.
	EXPECT_EQ(server.connections(), 1 + mp::max_redirects);
}

TEST_F(handshake_test, closing_the_window_ends_a_wait_on_the_server_at_once)
{
	// Serves the wait for the connection itself. It needs a system that leaves a connection
	// request unanswered; elsewhere that wait cannot be brought about and the test is skipped.
	korvane::test::hanging_listener host;
	if(!host.hangs()) {
		GTEST_SKIP() << "this system answers every connection request";
	}
	// A server that asks for a login and never answers it.
	stand_in silent({greet_version, {{"version", {must_login}}}});
	// The two addresses stop the game at different points: the first while it is still connecting,
	// the second while it waits for the reply to its login.
	for(const std::string& address : {"127.0.0.1:" + std::to_string(host.port()), silent.address()}) {
		SCOPED_TRACE(address);
		const auto start = std::chrono::steady_clock::now();
		{
			// The game's own, which shut-down ends.
			const threading::manager threads;
			// connect_to_server blocks this thread, so the window has to be closed from another
			// one. The 300 ms let the game get into its wait first.
			std::thread closer([] {
				std::this_thread::sleep_for(std::chrono::milliseconds(300));
				SDL_Event quit{};
				quit.type = SDL_QUIT;
				// SDL copies the event into its queue, so the local variable may go out of scope
				// right after.
				SDL_PushEvent(&quit);
			});
			EXPECT_THROW(mp::connect_to_server(*screen, address), CVideo::quit);
			// Needed on every path, since destroying a thread that is still joinable terminates
			// the program. EXPECT_THROW does not leave the function when it fails, so this line is
			// always reached after it.
			closer.join();
		}
		// Measured after the thread manager is gone, so the time for ending its threads is
		// included. The limit is below the 3 s login time-out, so waiting for that would fail
		// here.
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
		if(network::connection_count() > 0) {
			network::disconnect(0);
		}
	}
}

TEST_F(handshake_test, a_refused_login_is_asked_again_until_taken_or_cancelled)
{
	// Refused twice, then taken: each refusal is shown (Return) and the prompt (Return) sends the login again.
	stand_in server({greet_version,
		{{"version", {must_login}}, {"login", {refused("Name taken"), refused("Still taken"), join_lobby}}}});
	// Two refusals need two keys each: one Return for the message, one for the prompt that
	// follows.
	EXPECT_EQ(connect(server.address(), {SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN}), mp::join_outcome::lobby);
	// The version is sent once and the login three times: asking again goes on with the same
	// connection and does not start the handshake over.
	EXPECT_EQ(server.requests(), (strings{answer_version(), "login hand_over=yes username=me",
									 "login hand_over=yes username=me", "login hand_over=yes username=me"}));
	EXPECT_EQ(preferences::get("host"), server.address());

	// Cancelling the prompt ends the visit quietly; nothing is stored.
	preferences::set("host", "");
	stand_in strict({greet_version, {{"version", {must_login}}, {"login", {refused("No")}}}});
	// Return closes the refusal, Escape leaves the prompt. The outcome is none and no error is
	// raised.
	EXPECT_EQ(connect(strict.address(), {SDLK_RETURN, SDLK_ESCAPE}), mp::join_outcome::none);
	EXPECT_EQ(strict.requests(), (strings{answer_version(), "login hand_over=yes username=me"}));
	EXPECT_EQ(preferences::get("host"), "");
	EXPECT_EQ(preferences::get("login"), "me");

	// An emptied prompt ends it too, and stores nothing.
	stand_in again({greet_version, {{"version", {must_login}}, {"login", {refused("No")}}}});
	// The prompt starts with the stored login "me", so two backspaces empty it before Return
	// accepts it.
	EXPECT_EQ(connect(again.address(), {SDLK_RETURN, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_RETURN}),
		mp::join_outcome::none);
	EXPECT_EQ(again.requests(), (strings{answer_version(), "login hand_over=yes username=me"}));
	// The emptied text was not written over the stored login.
	EXPECT_EQ(preferences::get("login"), "me");
}

TEST_F(handshake_test, the_host_dialog_asks_and_cancel_ends_quietly)
{
	stand_in server({greet_version, {{"version", {join_lobby}}}});
	// Escape on the host dialog: no connection at all.
	preferences::set("host", server.address());
	// An empty host text is what brings up the host dialog.
	EXPECT_EQ(connect("", {SDLK_ESCAPE}), mp::join_outcome::none);
	EXPECT_EQ(server.connections(), 0u);
	// Return takes the stored host.
	EXPECT_EQ(connect("", {SDLK_RETURN}), mp::join_outcome::lobby);
	// The count covers both calls, so it also shows that the cancelled dialog made no connection.
	EXPECT_EQ(server.connections(), 1u);
}

TEST_F(handshake_test, the_official_server_is_never_stored_as_the_host)
{
	stand_in server({greet_version, {{"version", {join_lobby}}}});
	// The real list is put aside only while the known servers are built from the changed one.
	const std::vector<game_config::server_info> saved = game_config::server_list;
	game_config::server_list = {{"Official", server.address()}};
	// The known servers are built once a run: here they are built from this list, whatever ran before.
	const preferences::known_servers_scope known;
	// This call is what builds the known servers, so it has to come before the list is restored.
	// It also makes sure that the test server is the official one, without which the checks below
	// would show nothing.
	ASSERT_EQ(preferences::server_list().front().address, server.address());
	game_config::server_list = saved;
	preferences::set("host", "elsewhere:16000");
	EXPECT_EQ(connect(server.address()), mp::join_outcome::lobby);
	// The handshake succeeded and still the stored host was left as it was.
	EXPECT_EQ(preferences::get("host"), "elsewhere:16000");
	// Any other server is stored as typed.
	stand_in other({greet_version, {{"version", {join_lobby}}}});
	EXPECT_EQ(connect(other.address()), mp::join_outcome::lobby);
	EXPECT_EQ(preferences::get("host"), other.address());
}

TEST_F(handshake_test, a_server_that_is_not_there_is_a_network_error)
{
	const int port = korvane::test::free_port();
	// Only the presence of a message is checked, not its wording.
	EXPECT_FALSE(error_of("127.0.0.1:" + std::to_string(port)).empty());
	EXPECT_EQ(preferences::get("host"), "");
}

// The modes, with scripted screens

/** Everything the modes did, in order: screens run, documents sent, games played. */
strings events;
// What the modes are told about the connection: 1 for a game on a server, 0 for a local one. SetUp
// sets it back to 1.
int open_connections = 0;
// Keeps only the name of the first child, so a document sent through here must have one.
void record_send(const config& cfg, int, bool)
{
	events.push_back("send " + cfg.all_children().begin()->key);
}
int count_connections()
{
	return open_connections;
}

// Runs the modes with screens that take their results from queues. Screens, sends, message boxes
// and games all write into the one events list, so a test can check their order against each
// other.
class modes_test : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		disp = std::make_unique<korvane::test::terrain_display>(video, map);
		events.clear();
		open_connections = 1;
		// A preference that one of the tests switches on, so it is set back for each.
		preferences::set_skip_mp_replay(false);
	}
	void TearDown() override
	{
		// The display was built on the base class's video, so it goes first.
		disp.reset();
		display_screen::TearDown();
	}

	// Takes the next scripted result. An empty queue is reported as a failure and answered with
	// QUIT, so that a mode running too often ends instead of looping.
	static mp::ui::result next(std::vector<mp::ui::result>& queue)
	{
		if(queue.empty()) {
			ADD_FAILURE() << "a screen ran more often than scripted";
			return mp::ui::QUIT;
		}
		const mp::ui::result res = queue.front();
		queue.erase(queue.begin());
		return res;
	}

	/** Screens that answer from the queues below and write what they do into events. */
	mp::mode_screens scripted()
	{
		mp::mode_screens s;
		s.lobby = [this](display&, const config&, mp::lobby_chat&, config&) {
			events.push_back("lobby");
			return next(lobby_results);
		};
		s.preferences = [](display&, const config&) { events.push_back("preferences"); };
		// "with a list" records whether the game list handed to the screen had any content, which
		// differs between the first Create Game and one returned to from the host set-up.
		s.create = [this](display&, const config&, mp::lobby_chat&, config& list) {
			events.push_back("create" + std::string(list.empty() ? "" : " with a list"));
			return std::make_pair(next(create_results), std::make_shared<const mp::game_setup>());
		};
		// The controller kind appears as its number: 0 when hosting from the lobby, 1 for
		// CNTR_LOCAL.
		s.connect = [this](display&, const config&, game_data&, mp::lobby_chat&, config& list, const mp::game_setup&,
						mp::controller_kind controller, game_state& state) {
			events.push_back("connect " + std::to_string(controller) + (list.empty() ? "" : " with a list"));
			const mp::ui::result res = next(connect_results);
			// Without a connection there is no server to tell, and a local game must send nothing.
			if(res == mp::ui::QUIT && open_connections > 0) {
				// The host set-up screen tells the server itself when it is left.
				sides::send_data(korvane::test::parse("[leave_game]\n[/leave_game]\n"), 0, true);
			}
			if(res == mp::ui::PLAY) {
				// The label travels in the state to the play screen, whose event then shows which
				// screen set the game up.
				state.label = "hosted";
			}
			return res;
		};
		s.wait = [this](display&, const config&, game_data&, mp::lobby_chat&, config& list, bool observe,
					 game_state& state) {
			events.push_back(std::string(observe ? "observe" : "wait") + (list.empty() ? "" : " with a list"));
			// The error is used up before it is thrown, so it strikes once. The text is copied
			// first because reset() destroys the stored one.
			if(wait_error) {
				const std::string message = *wait_error;
				wait_error.reset();
				throw config::error(message);
			}
			const mp::ui::result res = next(wait_results);
			if(res == mp::ui::PLAY) {
				state.label = "joined";
			}
			return res;
		};
		s.play = [this](display&, game_state& state, const config&, const game_data&, upload_log&, io_type io,
					 bool skip) {
			// io is written as its number: 1, which is io_server, for a hosted game and 2 for a
			// joined one.
			events.push_back("play " + state.label + " io " + std::to_string(io) + (skip ? " skipping" : ""));
			if(play_error) {
				throw network::error("lost");
			}
			return level_result::victory;
		};
		return s;
	}

	// Runs the lobby mode with the given lobby results. The queues of the other screens must be
	// filled before the call, since it returns only when the mode ends.
	void lobby(std::vector<mp::ui::result> results)
	{
		lobby_results = std::move(results);
		const mp::mode_screens_scope screens(scripted());
		// Given content, so that the events show which screens receive it: Create Game opened from
		// the lobby does, the wait screen does not.
		gamelist = korvane::test::parse("[gamelist]\n[/gamelist]\n");
		mp::enter_lobby_mode(*disp, game_cfg, data, chat, gamelist);
		// A result left over means the lobby ran less often than scripted; next() reports the
		// opposite.
		EXPECT_TRUE(lobby_results.empty());
	}

	// Declared before disp, which is built on it and so must be destroyed first.
	const gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4)};
	std::unique_ptr<korvane::test::terrain_display> disp;
	config game_cfg;
	game_data data;
	mp::lobby_chat chat;
	config gamelist;
	std::vector<mp::ui::result> lobby_results, create_results, connect_results, wait_results;
	std::optional<std::string> wait_error;
	bool play_error = false;
	sides::send_data_scope sends{record_send};
	sides::connection_count_scope connections{count_connections};
};

using mp::ui;

TEST_F(modes_test, the_lobby_modes_send_in_order)
{
	const struct
	{
		const char* name;
		// The results each screen gives, in order. An empty list means that the screen must not
		// run at all, since next() fails on it.
		std::vector<ui::result> lobby, create, connect, wait;
		strings expected;
	} cases[] = {
		{"Create Game cancelled: one refresh, no leave", {ui::CREATE, ui::QUIT}, {ui::QUIT}, {}, {},
			{"lobby", "create with a list", "send refresh_lobby", "lobby"}},
		{"host set-up left: its leave, the refresh, the guard's leave", {ui::CREATE, ui::QUIT}, {ui::CREATE},
			{ui::QUIT}, {},
			{"lobby", "create with a list", "connect 0", "send leave_game", "send refresh_lobby", "send leave_game",
				"lobby"}},
		{"back to Create Game and hosting: one more leave from the outer mode", {ui::CREATE, ui::QUIT},
			{ui::CREATE, ui::CREATE}, {ui::CREATE, ui::PLAY}, {},
			{"lobby", "create with a list", "connect 0", "create", "connect 0", "play hosted io 1", "send leave_game",
				"send leave_game", "lobby"}},
		{"joined and played: leave, no refresh", {ui::JOIN, ui::QUIT}, {}, {}, {ui::PLAY},
			{"lobby", "wait", "play joined io 2", "send leave_game", "lobby"}},
		{"observed: leave, then refresh", {ui::OBSERVE, ui::QUIT}, {}, {}, {ui::PLAY},
			{"lobby", "observe", "play joined io 2", "send leave_game", "send refresh_lobby", "lobby"}},
		{"wait screen left: leave only", {ui::JOIN, ui::QUIT}, {}, {}, {ui::QUIT},
			{"lobby", "wait", "send leave_game", "lobby"}},
		{"preferences, then a refresh", {ui::PREFERENCES, ui::QUIT}, {}, {}, {},
			{"lobby", "preferences", "send refresh_lobby", "lobby"}},
		{"any other result leaves", {ui::PLAY}, {}, {}, {}, {"lobby"}},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The cases share one fixture object, so the events of the case before have to go.
		events.clear();
		create_results = c.create;
		connect_results = c.connect;
		wait_results = c.wait;
		lobby(c.lobby);
		EXPECT_EQ(events, c.expected);
		EXPECT_TRUE(create_results.empty() && connect_results.empty() && wait_results.empty());
	}
}

TEST_F(modes_test, only_an_observed_game_skips_its_replay)
{
	// The preference is on for both games, so the difference in the events comes from joining or
	// observing alone.
	preferences::set_skip_mp_replay(true);
	wait_results = {ui::PLAY, ui::PLAY};
	lobby({ui::JOIN, ui::OBSERVE, ui::QUIT});
	EXPECT_EQ(events, (strings{"lobby", "wait", "play joined io 2", "send leave_game", "lobby", "observe",
						  "play joined io 2 skipping", "send leave_game", "send refresh_lobby", "lobby"}));
}

void record_box(map_screen&, const std::string& message)
{
	events.push_back("box " + message);
}

TEST_F(modes_test, a_configuration_error_while_joining_goes_back_to_the_lobby)
{
	const error_box_scope boxes(record_box);
	// An error without a text shows no box; apart from that both runs must give the same events.
	for(const std::string message : {"", "no era"}) {
		events.clear();
		wait_error = message;
		lobby({ui::JOIN, ui::QUIT});
		strings expected{"lobby", "wait", "send leave_game", "send refresh_lobby", "lobby"};
		if(!message.empty()) {
			// Position 3 lies between the leave and the refresh: the server has been told before
			// the box comes up.
			expected.insert(expected.begin() + 3, "box no era");
		}
		EXPECT_EQ(events, expected);
	}
}

TEST_F(modes_test, the_guard_tells_the_server_whatever_ends_the_game)
{
	// Unlike wait_error this stays set, so every game played in this test fails.
	play_error = true;
	create_results = {ui::CREATE};
	connect_results = {ui::PLAY};
	lobby_results = {ui::CREATE};
	const mp::mode_screens_scope screens(scripted());
	EXPECT_THROW(mp::enter_lobby_mode(*disp, game_cfg, data, chat, gamelist), network::error);
	// The error leaves the lobby mode, so the lobby does not run again, yet the leave is sent on
	// the way out. The game list was not filled here, hence "create" without a list.
	EXPECT_EQ(events, (strings{"lobby", "create", "connect 0", "play hosted io 1", "send leave_game"}));
}

TEST_F(modes_test, leaving_an_observed_game_gives_its_memory_back)
{
	// A negative figure means that resident memory says nothing about what was freed, so the test
	// has no basis.
	if(korvane::test::resident_kib_trimmed() < 0) {
		GTEST_SKIP() << "a sanitizer's heap keeps what is freed aside";
	}
	// The game observed: a long record of moves, as a hosted save of a long game brings, and what playing it builds.
	mp::mode_screens screens = scripted();
	// Replaces the scripted wait screen, so wait_results stays unused here.
	screens.wait = [](display&, const config&, game_data&, mp::lobby_chat&, config&, bool, game_state& state) {
		for(int i = 0; i < 200000; ++i) {
			config& move = state.replay_data.add_child("command").add_child("move");
			move["x"] = std::to_string(i % 14 + 1) + "," + std::to_string(i % 12 + 1);
			move["y"] = std::to_string(i % 12 + 1) + "," + std::to_string(i % 14 + 1);
		}
		return ui::PLAY;
	};
	long played_kib = 0;
	screens.play = [&played_kib](display&, game_state& state, const config&, const game_data&, upload_log&, io_type,
					   bool) {
		// Adds to the memory in use by building a text for each move. It is freed when the
		// function returns, which is why the measurement is taken inside.
		std::vector<std::string> seen;
		for(const config* c : state.replay_data.get_children("command")) {
			seen.push_back((*c->child("move"))["x"].str() + " to " + (*c->child("move"))["y"].str());
		}
		played_kib = korvane::test::resident_kib();
		return level_result::game_over_observed;
	};
	lobby_results = {ui::OBSERVE, ui::QUIT};
	const mp::mode_screens_scope scope(screens);
	// Trimmed first, so that memory freed earlier but still held by the heap does not raise the
	// starting figure.
	const long before = korvane::test::resident_kib_trimmed();
	mp::enter_lobby_mode(*disp, game_cfg, data, chat, gamelist);
	// Read without trimming: the mode itself must have handed the memory back to the system by the
	// time it returns.
	const long after = korvane::test::resident_kib();
	// 40l << 10 is 40960 KiB, or 40 MiB. This check gives the next one its meaning: only if the
	// game really took that much does a rest below 6 MiB show that it was given back.
	EXPECT_GT(played_kib - before, 40l << 10) << "KiB while the game ran";
	EXPECT_LT(after - before, 6l << 10) << "KiB kept back in the lobby, of " << played_kib - before;
}

TEST_F(modes_test, a_local_game_sends_nothing)
{
	open_connections = 0;
	// The host set-up first answers CREATE, which leads back to Create Game, and then PLAY, so
	// both screens run twice.
	create_results = {ui::CREATE, ui::CREATE};
	connect_results = {ui::CREATE, ui::PLAY};
	const mp::mode_screens_scope screens(scripted());
	mp::start_server(*disp, game_cfg, data, mp::CNTR_LOCAL);
	EXPECT_EQ(events, (strings{"create", "connect 1", "create", "connect 1", "play hosted io 1"}));
	// And one whose Create Game is cancelled.
	events.clear();
	create_results = {ui::QUIT};
	mp::start_server(*disp, game_cfg, data, mp::CNTR_LOCAL);
	// A cancelled Create Game ends the mode without a host set-up or a game.
	EXPECT_EQ(events, (strings{"create"}));
}

TEST_F(modes_test, a_visit_to_korvaned_logs_in_and_runs_the_lobby)
{
	korvane::test::temp_dir dir;
	// The directory is declared before the process, so the process has ended by the time the
	// directory is destroyed.
	korvane::test::korvaned_process server(dir.write("server.cfg", ""), dir.path());
	// The server is a separate process that answers in real time, so the game's clock has to
	// follow real time as well.
	const lg::clock_scope real_time{korvane::test::real_ticks()};
	preferences::set("login", "visitor");
	std::string host_seen;
	std::size_t largest_message = 0;
	mp::mode_screens screens = scripted();
	// The host and the message limit are read inside the lobby because that is the middle of the
	// visit: the host must be stored by then and the limit in force.
	screens.lobby = [&](display&, const config&, mp::lobby_chat&, config&) {
		events.push_back("lobby");
		host_seen = preferences::get("host");
		largest_message = worker_pool::current_limits().max_inflated;
		return ui::QUIT;
	};
	const mp::mode_screens_scope scope(screens);
	const std::string typed = "127.0.0.1:" + std::to_string(server.port());
	const std::size_t outside = worker_pool::current_limits().max_inflated;
	mp::start_client(*disp, game_cfg, data, typed);
	EXPECT_EQ(events, strings{"lobby"});
	EXPECT_EQ(host_seen, typed);
	// What a message from the server may hold is what the server sends at most.
	EXPECT_EQ(largest_message, network::max_server_message_text);
	// The larger or smaller limit belongs to the visit alone; the one from before is back in
	// place.
	EXPECT_EQ(worker_pool::current_limits().max_inflated, outside);
	// The visit's network layer is gone with it.
	EXPECT_EQ(network::connection_count(), 0);
}

// The screen loop

/** A screen that counts its layouts and ends after a number of passes. */
class probe_screen : public mp::ui
{
public:
	probe_screen(display& disp, const config& game_config, mp::lobby_chat& chat, config& gamelist)
		: ui(disp, "probe", game_config, chat, gamelist)
	{
	}
	void layout_children(const SDL_Rect& rect) override
	{
		ui::layout_children(rect);
		layouts.push_back(std::to_string(rect.w) + "x" + std::to_string(rect.h));
	}
	void process_event() override
	{
		// The third pass changes the window size, the fifth ends the loop. The passes after the
		// change leave room to see that one resize causes one layout.
		if(++passes == 3) {
			resize();
		}
		if(passes == 5) {
			set_result(QUIT);
		}
	}

	strings layouts;
	int passes = 0;
	// Must be set before the loop runs: calling an empty std::function throws on the third pass.
	std::function<void()> resize;
};

TEST_F(modes_test, the_screen_loop_lays_out_on_the_first_pass_and_after_a_resize)
{
	probe_screen screen(*disp, game_cfg, chat, gamelist);
	screen.resize = [this] { ASSERT_NE(video.set_mode(800, 600, 32, 0), 0); };
	// The waits are compared as a difference, so any made before the loop do not count.
	const int before = clock.waits;
	mp::run_lobby_loop(*disp, screen);
	EXPECT_EQ(screen.passes, 5);
	// Once at first, once after the new mode; the passes between lay out nothing.
	EXPECT_EQ(screen.layouts, (strings{"1024x768", "800x600"}));
	// One wait for each pass, the last one included.
	EXPECT_EQ(clock.waits - before, 5);

	// A screen that already has a result runs no pass.
	probe_screen done(*disp, game_cfg, chat, gamelist);
	// Set before the loop starts, so the loop has to check the result before its first pass and
	// not after it.
	done.set_result(mp::ui::CREATE);
	mp::run_lobby_loop(*disp, done);
	EXPECT_EQ(done.passes, 0);
	EXPECT_TRUE(done.layouts.empty());
}

// A local game played to its end

class local_game_test : public korvane::test::headless_play
{
};

TEST_F(local_game_test, two_computer_sides_play_to_the_end)
{
	const gamemap map(korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4));
	korvane::test::terrain_display disp(video, map);
	// No window: the game is played without drawing and without lingering on the finished map.
	video.make_fake();

	// Starts from the screens in use, so what is not replaced below stays the game's own.
	mp::mode_screens screens = mp::current_mode_screens();
	// Copied before the member is replaced: the wrapper below calls this copy, where calling
	// screens.play would mean calling itself.
	const auto play = screens.play;
	std::vector<level_result> results;
	screens.create = [](display&, const config&, mp::lobby_chat&, config&) {
		return std::make_pair(ui::CREATE, std::make_shared<const mp::game_setup>());
	};
	screens.connect = [](display&, const config&, game_data&, mp::lobby_chat&, config&, const mp::game_setup&,
						  mp::controller_kind kind, game_state& set_up) {
		EXPECT_EQ(kind, mp::CNTR_LOCAL);
		config duel = korvane::test::crossing_level();
		// A limit on the turns makes sure the game comes to an end even if neither side wins.
		duel["turns"] = "4";
		for(config* side : duel.get_children("side")) {
			(*side)["controller"] = "ai";
		}
		set_up.campaign_type = "multiplayer";
		// The level is handed over through the snapshot, so no scenario has to be chosen in Create
		// Game.
		set_up.snapshot = duel;
		return ui::PLAY;
	};
	screens.play = [&](display& d, game_state& played, const config& cfg, const game_data& data, upload_log& log,
					   io_type io, bool skip) {
		EXPECT_EQ(io, io_server);
		// The real game runs here; the wrapper only notes its result and passes it on.
		results.push_back(play(d, played, cfg, data, log, io, skip));
		return results.back();
	};
	const mp::mode_screens_scope scope(screens);
	game_data& data = const_cast<game_data&>(korvane::test::core_unit_data().data);
	mp::start_server(disp, game_cfg(), data, mp::CNTR_LOCAL);

	// Fatal on failure, because front() on an empty vector below would be undefined.
	ASSERT_EQ(results.size(), 1u);
	// Nobody at this machine plays a side: the end is watched, not won or lost.
	EXPECT_EQ(results.front(), level_result::game_over_observed);
	// Both computer players recruited on the way.
	EXPECT_GT(statistics_for_side(1).recruit_cost, 0);
	EXPECT_GT(statistics_for_side(2).recruit_cost, 0);
	// The next game starts a fresh record.
	EXPECT_EQ(recorder.command_count(), 0u);
}

} // namespace
