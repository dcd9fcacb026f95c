#include "network/upload_thread.hpp"

#include "base/filesystem.hpp"
#include "network/network.hpp"
#include "support/http_stand_in.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using korvane::test::http_stand_in;
using korvane::test::temp_dir;
using answer = http_stand_in::answer;

// Waits for a pass to end; polls, so a quick pass costs nothing.
bool pass_ends(upload_thread_state& state, int timeout_ms = 10000)
{
	// A steady clock keeps the limit right when the system time is changed. Running out of time
	// returns false, so the caller's assertion fails instead of the test hanging.
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while(upload_thread_running(state)) {
		if(std::chrono::steady_clock::now() > end) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

struct upload_folder
{
	temp_dir dir;

	// Builds the path without creating the file. The tests use it for stop files too, which need
	// not exist: "00000004" simply sorts after three summaries.
	std::string path(const std::string& name) const { return dir.path() + "/" + name; }
	void add(const std::string& name, const std::string& content) const { dir.write(name, content); }
	std::vector<std::string> names() const
	{
		std::vector<std::string> found;
		get_files_in_dir(dir.path(), &found, nullptr, bare_names);
		return found;
	}
	upload_settings settings(const http_stand_in& peer, int timeout_ms = 2000) const
	{
		upload_settings s;
		s.host = "127.0.0.1";
		s.port = peer.port();
		s.folder = dir.path();
		s.timeout_ms = timeout_ms;
		return s;
	}
};

std::string request_for(int port, const std::string& body)
{
	// The whole request is compared as one string, so header order, spelling and the bare newlines
	// all count. size() counts bytes, not characters: the body holding \xc3\xa9 has 9 characters
	// but needs a Content-length of 10.
	return "POST /upload.cgi HTTP/1.1\nHost: 127.0.0.1:" + std::to_string(port)
		   + "\nUser-Agent: Korvane 1.4.1\nContent-Type: text/plain\nContent-length: " + std::to_string(body.size())
		   + "\n\n" + body;
}

TEST(upload_thread, posts_each_summary_in_name_order_with_the_exact_bytes)
{
	http_stand_in peer;
	upload_folder folder;
	// The empty body needs a Content-length of 0, and the third contains a blank line like the one
	// that ends the headers.
	const std::vector<std::string> bodies = {"[game]\n\tscenario=\"a\"\n[/game]\n", "", "x\n\ny=\"\xc3\xa9\"\n"};
	// Files are created in the order 2, 1, 3, so receiving 1, 2, 3 shows that the pass sorts by
	// name.
	folder.add("00000002", bodies[1]);
	folder.add("00000001", bodies[0]);
	folder.add("00000003", bodies[2]);
	upload_thread_state state;
	ASSERT_TRUE(start_upload_thread(state, folder.path("00000004"), folder.settings(peer), true));
	ASSERT_TRUE(pass_ends(state));

	const std::vector<std::string> got = peer.requests();
	ASSERT_EQ(got.size(), 3u);
	for(std::size_t i = 0; i < got.size(); ++i) {
		EXPECT_EQ(got[i], request_for(peer.port(), bodies[i])) << "request " << i;
	}
	EXPECT_TRUE(folder.names().empty());
}

TEST(upload_thread, answers_decide_which_files_go)
{
	// script holds the peer's answers in connection order, and connections includes the one that
	// ended the pass. In the 302 row the first file gets 200 and goes, the second gets 302 and
	// stays, and the third is not tried: 2 connections, two files left.
	struct row
	{
		const char* name;
		std::vector<answer> script;
		std::size_t connections;
		std::vector<std::string> left;
	};
	const std::vector<row> rows = {
		{"HTTP/1.0 204 deletes", {answer::no_content_204_http10}, 3, {}},
		{"302 stops and keeps", {answer::ok_200, answer::found_302}, 2, {"00000002", "00000003"}},
		{"5 bytes then close", {answer::five_bytes_then_close}, 1, {"00000001", "00000002", "00000003"}},
		{"silence until the bound", {answer::silence}, 1, {"00000001", "00000002", "00000003"}},
		{"closed at once", {answer::ok_200, answer::close_at_once}, 2, {"00000002", "00000003"}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		http_stand_in peer(r.script);
		upload_folder folder;
		for(const char* n : {"00000001", "00000002", "00000003"}) {
			folder.add(n, std::string("summary ") + n);
		}
		upload_thread_state state;
		// The short timeout of 200 ms is what ends the row where the peer stays silent.
		ASSERT_TRUE(start_upload_thread(state, folder.path("00000004"), folder.settings(peer, 200), true));
		ASSERT_TRUE(pass_ends(state));
		EXPECT_EQ(peer.connections(), r.connections);
		EXPECT_EQ(folder.names(), r.left);
	}
}

TEST(upload_thread, stops_at_the_stop_file_and_sends_only_numbered_summaries)
{
	http_stand_in peer;
	upload_folder folder;
	// Each file contains its own name, so a request shows which file it came from. "0000001" has
	// one digit too few and "abcdefgh" has the right length but no digits.
	for(const char* n : {"00000001", "00000002", "00000003", "00000004", "0000001", "notes.txt", "abcdefgh"}) {
		folder.add(n, n);
	}
	upload_thread_state state;
	ASSERT_TRUE(start_upload_thread(state, folder.path("00000003"), folder.settings(peer), true));
	ASSERT_TRUE(pass_ends(state));

	const std::vector<std::string> got = peer.requests();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0], request_for(peer.port(), "00000001"));
	EXPECT_EQ(got[1], request_for(peer.port(), "00000002"));
	// The stop file itself stays as well. Names compare character by character, so "00000004"
	// comes before "0000001": they first differ at the seventh character, 0 against 1.
	EXPECT_EQ(folder.names(), (std::vector<std::string>{"00000003", "00000004", "0000001", "abcdefgh", "notes.txt"}));
}

TEST(upload_thread, nothing_is_sent_without_consent_or_host)
{
	http_stand_in peer;
	upload_folder folder;
	folder.add("00000001", "a");
	upload_thread_state state;
	// The folder holds a file that could be sent, so zero connections at the end come from the
	// refusals and not from a lack of work.
	EXPECT_FALSE(start_upload_thread(state, folder.path("00000002"), folder.settings(peer), false));
	upload_settings no_host = folder.settings(peer);
	no_host.host.clear();
	EXPECT_FALSE(start_upload_thread(state, folder.path("00000002"), no_host, true));
	EXPECT_FALSE(upload_thread_running(state));
	EXPECT_EQ(peer.connections(), 0u);
	EXPECT_EQ(folder.names().size(), 1u);
}

TEST(upload_thread, consent_withdrawn_during_a_pass_stops_it_before_the_next_file)
{
	http_stand_in peer;
	upload_folder folder;
	for(const char* n : {"00000001", "00000002", "00000003"}) {
		folder.add(n, n);
	}
	upload_thread_state state;
	// The callback withdraws consent while the first file is being handled, after the pass has
	// passed its check for that file.
	peer.on_request([&state](std::size_t) { set_upload_consent(state, false); });
	ASSERT_TRUE(start_upload_thread(state, folder.path("00000004"), folder.settings(peer), true));
	ASSERT_TRUE(pass_ends(state));
	// The file in flight was accepted; nothing after it went out.
	EXPECT_EQ(peer.connections(), 1u);
	EXPECT_EQ(folder.names(), (std::vector<std::string>{"00000002", "00000003"}));
}

TEST(upload_thread, one_thread_at_a_time_and_no_stale_handle)
{
	http_stand_in peer({answer::silence});
	upload_folder folder;
	folder.add("00000001", "a");
	upload_thread_state state;
	// The silent peer and the 30 second timeout keep this pass alive, so the second start meets a
	// thread that is still running.
	ASSERT_TRUE(start_upload_thread(state, folder.path("00000002"), folder.settings(peer, 30000), true));
	EXPECT_FALSE(start_upload_thread(state, folder.path("00000002"), folder.settings(peer, 30000), true));
	EXPECT_TRUE(upload_thread_running(state));
	stop_upload_thread(state);
	EXPECT_FALSE(upload_thread_running(state));

	// Passes over an empty folder end at once; each leaves the way free for the next.
	upload_folder empty;
	// If the state of an ended pass still counted as running, the next start would return false;
	// repeating it also gives a timing-dependent fault a chance to show.
	for(int i = 0; i < 50; ++i) {
		ASSERT_TRUE(start_upload_thread(state, empty.path("00000001"), empty.settings(peer), true)) << i;
		ASSERT_TRUE(pass_ends(state)) << i;
	}
}

TEST(upload_thread, shut_down_against_a_silent_server_ends_within_the_stop_bound)
{
	http_stand_in peer({answer::silence});
	upload_folder folder;
	folder.add("00000001", "a");
	upload_thread_state state;
	// A wait far longer than the test may take: stopping must not sit it out.
	ASSERT_TRUE(start_upload_thread(state, folder.path("00000002"), folder.settings(peer, 600000), true));
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Waiting for the request to arrive makes sure the thread has got past connecting and sending,
	// so the stop below interrupts the wait for an answer.
	while(peer.requests().empty() || peer.requests()[0].empty()) {
		ASSERT_LT(std::chrono::steady_clock::now(), until);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	const auto before = std::chrono::steady_clock::now();
	stop_upload_thread(state);
	EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
	EXPECT_FALSE(upload_thread_running(state));
	// No answer was accepted, so the summary must remain for a later pass.
	EXPECT_EQ(folder.names().size(), 1u);
}

TEST(upload_thread, send_text_to_a_closed_peer_throws_an_empty_network_error)
{
	int fds[2];
	ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	::close(fds[1]);
	network::upload_socket sock(fds[0], 100);
	try {
		network::send_text(sock, std::string(1 << 20, 'x'));
		FAIL() << "no error";
	} catch(const network::error& e) {
		// The exception type alone carries the failure here; the text is expected to be empty.
		EXPECT_STREQ(e.what(), "");
	}
}

TEST(upload_thread, numeric_addresses_need_no_resolver_and_no_host_resolves_to_nothing)
{
	EXPECT_EQ(network::resolve_host("", 80, 100), nullptr);
	EXPECT_NE(network::resolve_host("127.0.0.1", 80, 100), nullptr);
}

} // namespace
