// The server's dispatch, version check and login, run on the in-process transport.

#include "server_fixture.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"

#include <new>
#include <sstream>
#include <stdexcept>

namespace {

using namespace server_testing;

TEST_F(server_test, version_check)
{
	// The redirect also lists 1.4.0, so that a version both accepted and redirected shows which
	// list is tried first.
	start("versions_accepted=\"1.4*,test\"\n"
		  "[redirect]\nhost=\"old.example.org\"\nport=\"15001\"\nversion=\"1.2*,1.4.0\"\n[/redirect]\n");
	const server_net::connection c = connect();
	struct
	{
		std::string version;
		std::string reply;
	} cases[] = {
		{"1.4.1", mustlogin},
		{"1.4", mustlogin},
		{"1.40", mustlogin},
		{"1.4.0", mustlogin}, // accepted patterns are tried before redirects
		{"test", mustlogin},
		{"1.2.8", "[redirect]\nhost=\"old.example.org\"\nport=\"15001\"\nversion=\"1.2*,1.4.0\"\n[/redirect]\n"},
		{"0.9", "version=\"1.4*\"\n"},
		{"", "version=\"1.4*\"\n"},
	};
	// The star matches plain text, not version numbers: 1.4* takes in both 1.4 and 1.40. The
	// versions 0.9 and the empty one match neither list and are told an accepted pattern. One
	// connection sends all cases, as an accepted version does not stop it from sending another.
	for(const auto& k : cases) {
		EXPECT_EQ(send(c, "[version]\nversion=\"" + k.version + "\"\n[/version]\n"), strings{k.reply}) << k.version;
	}
	// A refused version leaves the connection open: it may try again.
	EXPECT_TRUE(net.is_open(c));
	// With both children, the document is a version reply only.
	EXPECT_EQ(send(c, "[login]\nusername=\"alice\"\n[/login]\n[version]\nversion=\"1.4.1\"\n[/version]\n"),
		strings{mustlogin});
	// Had the [login] been handled too, alice would be among the players.
	EXPECT_TRUE(srv->players().empty());
}

TEST_F(server_test, refused_version_names_the_smallest_accepted_pattern)
{
	start();
	const server_net::connection c = connect();
	// The accepted patterns are an ordered set of strings, and the first in text order is named:
	// 1.3.18* comes before 1.3.19*, 1.3.20* and 1.4*.
	EXPECT_EQ(send(c, "[version]\nversion=\"0.1\"\n[/version]\n"), strings{"version=\"1.3.18*\"\n"});
}

TEST_F(server_test, no_accepted_versions_at_all)
{
	// A lone comma is a list without entries. That differs from a missing key, which keeps the
	// default patterns. With no pattern to name, the reply says null.
	start("versions_accepted=\",\"\n");
	const server_net::connection c = connect();
	EXPECT_EQ(send(c, "[version]\nversion=\"1.4.1\"\n[/version]\n"), strings{"version=\"null\"\n"});
}

TEST_F(server_test, proxy_relays_both_ways_and_keeps_the_client_out_of_the_lobby)
{
	start("[proxy]\nhost=\"up.example.org\"\nport=\"15100\"\nversion=\"1.2*\"\n[/proxy]\n");
	// Makes the transport accept a connect to this host and port; without such an entry the
	// connect fails, as in the next test.
	net.upstreams.insert("up.example.org:15100");
	const server_net::connection c = connect();
	// This server sends no [mustlogin] of its own, since what the client hears from now on comes
	// from the upstream.
	EXPECT_TRUE(send(c, "[version]\nversion=\"1.2.8\"\n[/version]\n").empty());
	// Connection numbers are handed out in sequence, so the server's own connect to the upstream
	// got the one after c.
	const server_net::connection up = c + 1;
	ASSERT_TRUE(net.is_open(up));

	EXPECT_TRUE(send(c, "[login]\nusername=\"alice\"\n[/login]\n").empty());
	EXPECT_EQ(net.take_sent(up), strings{"[login]\nusername=\"alice\"\n[/login]\n"});
	// The login went to the upstream and was not acted on here as well.
	EXPECT_TRUE(srv->players().empty());

	net.deliver(up, "[mustlogin]\n[/mustlogin]\n");
	passes();
	EXPECT_EQ(net.take_sent(c), strings{mustlogin});

	// A proxied client does not time out: its upstream server is in charge.
	now += 3600;
	passes(2);
	EXPECT_TRUE(net.is_open(c));

	// Either end going away closes the other.
	net.drop(up);
	passes();
	EXPECT_FALSE(net.is_open(c));
	EXPECT_FALSE(net.is_open(up));
	// Nothing of the pair is left among the connections that have not logged in.
	EXPECT_EQ(srv->not_logged_in().nobservers(), 0u);
}

TEST_F(server_test, an_unreachable_proxy_upstream_is_told_to_the_client)
{
	// No upstream is registered with the transport, so the connect fails and the client hears of
	// it in the same pass as its version.
	start("[proxy]\nhost=\"down.example.org\"\nport=\"15100\"\nversion=\"1.2*\"\n[/proxy]\n");
	const server_net::connection c = connect();
	EXPECT_EQ(send(c, "[version]\nversion=\"1.2.8\"\n[/version]\n"),
		strings{error_doc("This server passes your version on to another server, which cannot be reached. Please "
						  "try again later.")});
	// Closed once its [error] could go out.
	passes(25);
	EXPECT_FALSE(net.is_open(c));
	EXPECT_EQ(srv->not_logged_in().nobservers(), 0u);
}

TEST_F(server_test, a_silent_proxy_upstream_holds_nobody_else)
{
	start("[proxy]\nhost=\"slow.example.org\"\nport=\"15100\"\nversion=\"1.2*\"\n[/proxy]\n");
	// A silent upstream neither accepts nor refuses, which leaves the connect pending while the
	// passes go on.
	net.silent_upstreams.insert("slow.example.org:15100");
	const server_net::connection c = connect();
	EXPECT_TRUE(send(c, "[version]\nversion=\"1.2.8\"\n[/version]\n").empty());
	// Meanwhile others log in; what the client sends is not read here.
	login("alice");
	// No answer at all, not even a refusal, shows that the text was not taken as a login on this
	// server.
	EXPECT_TRUE(send(c, "[login]\nusername=\"bob\"\n[/login]\n").empty());
	EXPECT_EQ(srv->players().size(), 1u);

	// The upstream answers at last: the pair relays from then on.
	net.silent_upstreams.clear();
	net.upstreams.insert("slow.example.org:15100");
	passes();
	// The number c + 1 went to alice, who connected while this connect was pending; the upstream
	// got its number when it answered.
	const server_net::connection up = c + 2;
	ASSERT_TRUE(net.is_open(up));
	net.deliver(up, "[version]\n[/version]\n");
	passes();
	EXPECT_EQ(net.take_sent(c), strings{version_request});
}

TEST_F(server_test, a_proxied_client_leaving_gives_up_its_connect)
{
	start("[proxy]\nhost=\"slow.example.org\"\nport=\"15100\"\nversion=\"1.2*\"\n[/proxy]\n");
	net.silent_upstreams.insert("slow.example.org:15100");
	const server_net::connection c = connect();
	send(c, "[version]\nversion=\"1.2.8\"\n[/version]\n");
	// The client has to go while its connect is still pending, that is, before the upstream is
	// made to answer below.
	net.drop(c);
	passes();
	EXPECT_FALSE(net.is_open(c));
	EXPECT_EQ(srv->not_logged_in().nobservers(), 0u);
	// Answering later pairs nobody.
	net.silent_upstreams.clear();
	net.upstreams.insert("slow.example.org:15100");
	passes();
	// The number the upstream would have got if the connect had been completed.
	EXPECT_FALSE(net.is_open(c + 1));
	EXPECT_FALSE(srv->not_logged_in().is_observer(c));
}

TEST_F(server_test, login_refusals)
{
	start();
	login("bob");
	const server_net::connection c = connect();
	// These texts are compared in full, so a change of wording in the server has to be made here
	// as well.
	const std::string invalid = "This username contains invalid characters. Only alpha-numeric characters, "
								"underscores and hyphensare allowed.";
	const std::string too_long = "This username is too long. Usernames must be 18 characers or less.";
	const std::string reserved = "The nick you chose is reserved and cannot be used by players";
	const std::string taken = "The username you chose is already taken.";
	struct
	{
		std::string login;
		std::string message;
	} cases[] = {
		{"[login]\n[/login]\n", invalid},
		{"[login]\nusername=\"\"\n[/login]\n", invalid},
		{"[login]\nusername=\"_-_\"\n[/login]\n", invalid},
		{"[login]\nusername=\"al ice\"\n[/login]\n", invalid},
		{"[login]\nusername=\"abcdefghijklmnopq!\"\n[/login]\n", invalid},
		{"[login]\nusername=\"abcdefghijklmnopqrs\"\n[/login]\n", too_long},
		{"[login]\nusername=\"abcdefghijklmnopqr!\"\n[/login]\n", invalid},
		{"[login]\nusername=\"Admin\"\n[/login]\n", reserved},
		{"[login]\nusername=\"xADMINx\"\n[/login]\n", reserved},
		{"[login]\nusername=\"sysadmin\"\n[/login]\n", reserved},
		{"[login]\nusername=\"AI7\"\n[/login]\n", reserved},
		{"[login]\nusername=\"bob\"\n[/login]\n", taken},
		{"[chat]\n[/chat]\n", "You must login first."},
		{"[message]\nmessage=\"hi\"\n[/message]\n", "You must login first."},
	};
	// The cases also fix the order of the checks: a name of nineteen characters with a bad one
	// among them is invalid, not too long, so characters come before length. A name needs more
	// than underscores and hyphens, as _-_ is refused. Reserved patterns ignore case: xADMINx
	// falls under *admin* and AI7 under ai?.
	for(const auto& k : cases) {
		EXPECT_EQ(send(c, k.login), strings{error_doc(k.message)}) << k.login;
	}
	EXPECT_TRUE(net.is_open(c));
	// Bob alone: none of the refused names was registered.
	EXPECT_EQ(srv->players().size(), 1u);

	// Names compare exactly; eighteen characters are allowed.
	EXPECT_EQ(send(c, "[login]\nusername=\"Bob\"\n[/login]\n").front(), join_lobby);
	const server_net::connection d = connect();
	EXPECT_EQ(send(d, "[login]\nusername=\"abcdefghijklmnopqr\"\n[/login]\n").front(), join_lobby);
}

TEST_F(server_test, login_order_and_the_arrival_diff)
{
	start("motd=\"Welcome to the test server\"\n");
	const server_net::connection alice = connect();
	send(alice, "[version]\nversion=\"1.4.1\"\n[/version]\n");
	// The list sent at login already holds the new user, so no diff about oneself follows it. The
	// motd comes last, after the client has a lobby to show it in.
	EXPECT_EQ(send(alice, "[login]\nusername=\"alice\"\n[/login]\n"),
		(strings{join_lobby, "[gamelist]\n[/gamelist]\n" + user_element("alice"),
			server_message("Welcome to the test server")}));

	const server_net::connection bob = connect();
	send(bob, "[version]\nversion=\"1.4.1\"\n[/version]\n");
	EXPECT_EQ(send(bob, "[login]\nusername=\"bob\"\n[/login]\n"),
		(strings{join_lobby, "[gamelist]\n[/gamelist]\n" + user_element("alice") + user_element("bob"),
			server_message("Welcome to the test server")}));
	// Alice has the list already and gets just the new element. Index 1 counts among the [user]
	// children; the [gamelist] before them does not shift it.
	EXPECT_EQ(net.take_sent(alice),
		strings{"[gamelist_diff]\n[insert_child]\nindex=\"1\"\n" + user_element("bob") +
				"[/insert_child]\n[/gamelist_diff]\n"});

	// The lobby answers a refresh with the whole list.
	EXPECT_EQ(send(alice, "[refresh_lobby]\n[/refresh_lobby]\n"),
		strings{"[gamelist]\n[/gamelist]\n" + user_element("alice") + user_element("bob")});

	// A user who goes away leaves every lobby member's list through one diff.
	net.drop(alice);
	passes();
	// Alice was the first [user], hence index 0. The element inside is empty, as its name and the
	// index are enough to find the one to delete.
	EXPECT_EQ(net.take_sent(bob),
		strings{"[gamelist_diff]\n[delete_child]\nindex=\"0\"\n[user]\n[/user]\n[/delete_child]\n[/gamelist_diff]\n"});
	// The departure has to reach the player table, the lobby, the shared list and the transport
	// alike; an entry left in one of them would keep a user who is gone.
	EXPECT_EQ(srv->players().size(), 1u);
	EXPECT_EQ(srv->lobby().nobservers(), 1u);
	EXPECT_EQ(srv->games_and_users_list().root().children("user").size(), 1u);
	EXPECT_FALSE(net.is_open(alice));
}

TEST_F(server_test, no_motd_no_message)
{
	start();
	const server_net::connection c = connect();
	send(c, "[version]\nversion=\"1.4.1\"\n[/version]\n");
	// Just [join_lobby] and the list: an empty motd must not go out as an empty message.
	EXPECT_EQ(send(c, "[login]\nusername=\"alice\"\n[/login]\n").size(), 2u);
}

TEST_F(server_test, received_data_that_is_no_document)
{
	start();
	const server_net::connection c = login("alice");
	// Bad gzip is dropped, and the sender told; the server goes on and so does the connection.
	net.deliver_raw(c, {31, -117, 8, 0, 1, 2, 3, 4, 5});
	net.deliver_raw(c, {});
	passes(2);
	// The bytes 31 and -117 are the gzip magic 1f 8b, so the first packet is taken for compressed
	// data and fails there. The empty packet comes in the same second and gets no notice of its
	// own.
	EXPECT_EQ(net.take_sent(c), strings{server_message("The server refused your message: failed to uncompress")});
	EXPECT_EQ(send(c, "[refresh_lobby]\n[/refresh_lobby]\n").size(), 1u);

	// A client's ping is ignored, even before login.
	const server_net::connection d = connect();
	EXPECT_TRUE(send(d, "ping=\"12345\"\n").empty());
	// A first byte of 4 or less reads as leaving a game: before login that is not a login.
	net.deliver_raw(d, {3});
	passes();
	EXPECT_EQ(net.take_sent(d), strings{error_doc("You must login first.")});
}

TEST_F(server_test, message_size_limits_and_their_log_lines)
{
	start();
	EXPECT_EQ(srv->max_message_size(), 16u << 20);
	// start() builds the new server before the pointer lets go of the old one, so the old one is
	// dropped first; otherwise two servers would share the transport for a moment.
	srv.reset();
	start("max_message_size=\"1000\"\n");
	EXPECT_EQ(srv->max_message_size(), 64u << 10) << "no setting goes below the login limit";
	srv.reset();
	start("max_message_size=\"100000\"\n");
	const server_net::connection c = login("alice");
	const server_net::connection d = login("bob");
	net.take_sent(c);

	// A chat message whose whole text is exactly the limit, and one a byte longer.
	const std::string head = "[message]\nmessage=\"";
	const std::string tail = "\"\n[/message]\n";
	// The limit covers the whole document, so the filler is what is left of 100000 after the text
	// around it.
	const std::string fits = head + std::string(100000 - head.size() - tail.size(), 'a') + tail;
	const std::string over = head + std::string(100001 - head.size() - tail.size(), 'b') + tail;
	severity_scope warn("server", 1);
	severity_scope warn_config("config", 1);
	std::ostringstream log;
	lg::output_scope to(log);
	net.deliver(d, fits);
	passes();
	// The budget is 200000 bytes and regains 10000 a second. Right after the first message at most
	// 100000 would be left, and the next one, a byte longer, would run into the budget instead of
	// the limit and be logged with another reason.
	now += 20; // the budget of inflated text has grown back
	net.deliver(d, over);
	passes();
	++now; // one line a second per connection
	// With b before a the attributes are out of order, which the parser refuses.
	net.deliver(d, "[message]\nb=\"1\"\na=\"2\"\n[/message]\n");
	passes();
	const strings got = net.take_sent(c);
	// Asserted rather than expected, since got.front() below needs an element.
	ASSERT_EQ(got.size(), 1u) << "only the message that fits is relayed";
	EXPECT_NE(got.front().find(std::string(256, 'a')), std::string::npos);
	EXPECT_NE(log.str().find("Warning: error in received data from 127.0.0.1 (socket: " + std::to_string(d)
				  + "): failed to uncompress: the text is larger than 100000 bytes\n"),
		std::string::npos)
		<< log.str();
	// The reason quotes a short escaped piece of the text where it went wrong.
	EXPECT_NE(
		log.str().find("(socket: " + std::to_string(d) + "): attributes not in order near 'a=\"2\"\\n[/message]\\n'\n"),
		std::string::npos)
		<< log.str();
	// The sender is told why, in a notice that reads as what it says.
	const strings told = net.take_sent(d);
	ASSERT_FALSE(told.empty());
	config notice;
	// Read with the configuration parser rather than compared as text, because the quoted piece
	// has double quotes of its own, which the document has to escape.
	read_kvl_string(notice, told.back());
	ASSERT_NE(notice.child("message"), nullptr) << told.back();
	EXPECT_EQ((*notice.child("message"))["message"].str(),
		"The server refused your message: attributes not in order near 'a=\"2\"\\n[/message]\\n'");
	// The connection stays and is served.
	EXPECT_EQ(send(d, "[refresh_lobby]\n[/refresh_lobby]\n").size(), 1u);

	// A connection may inflate twice the limit at once, and a tenth of it more each second.
	now += 20;
	// Twenty seconds at 10000 bytes each restore the full 2 * 100000, the starting point for the
	// sums below.
	EXPECT_EQ(srv->inflate_budget(), 200000u);
	// Earlier lines are cleared so that the searches below cannot find them.
	log.str("");
	// All four arrive before one pass. 200000 - 100000 - 60000 leaves 40000, so the third is
	// refused as larger than the rest. That refusal uses up the rest too: even the small fourth
	// message is not relayed, and two reach the other user.
	net.deliver(d, fits);
	net.deliver(d, head + std::string(60000 - head.size() - tail.size(), 'h') + tail);
	net.deliver(d, fits);
	net.deliver(d, "[message]\nmessage=\"small\"\n[/message]\n");
	passes();
	EXPECT_EQ(net.take_sent(c).size(), 2u);
	EXPECT_NE(log.str().find("(socket: " + std::to_string(d) + "): failed to uncompress: the text is larger than "
							 "40000 bytes, the rest of this connection's budget of inflated text\n"),
		std::string::npos)
		<< log.str();
	// The next bad message in the same second is counted, not logged.
	EXPECT_EQ(log.str().find("spent for now"), std::string::npos) << log.str();
	// Told once, with the line.
	EXPECT_EQ(net.take_sent(d).size(), 1u);
	++now;
	// One second gives back 10000 bytes, enough for this text but not for another large one.
	EXPECT_EQ(send(d, "[message]\nmessage=\"small\"\n[/message]\n").size(), 0u) << "the chat is relayed, not answered";
	EXPECT_EQ(net.take_sent(c).size(), 1u) << "a second later there is room for small messages";
	net.deliver_raw(d, {});
	passes();
	// The line for the empty packet also accounts for what was held back in the second before: the
	// small message refused when the budget was spent.
	EXPECT_NE(log.str().find("received empty packet from 127.0.0.1 (socket: " + std::to_string(d)
							 + ") (1 more since the last such line)\n"),
		std::string::npos)
		<< log.str();
	// Others have budgets of their own.
	net.deliver(c, fits);
	passes();
	EXPECT_EQ(net.take_sent(d).size(), 1u);

	// Before login the limit is 64 KiB, whatever the setting.
	const server_net::connection e = connect();
	// About 70000 bytes would pass the configured 100000 but not the 65536 that hold before login.
	// This client gets no notice; the reason appears in the log alone.
	net.deliver(e, head + std::string(70000, 'c') + tail);
	passes();
	EXPECT_TRUE(net.take_sent(e).empty());
	EXPECT_NE(log.str().find("larger than 65536 bytes"), std::string::npos) << log.str();
}

TEST_F(server_test, an_exception_of_another_kind_costs_only_its_message)
{
	start();
	const server_net::connection c = login("alice");
	net.take_sent(c);
	std::ostringstream log;
	lg::output_scope to(log);
	// The hook throws when the server sends, so the exception comes from the middle of answering a
	// refresh.
	net.on_send = [] { throw std::length_error("vector::_M_range_insert"); };
	net.deliver(c, "[refresh_lobby]\n[/refresh_lobby]\n");
	net.deliver(c, "[refresh_lobby]\n[/refresh_lobby]\n");
	// An exception that left pass() would end the main loop, and with it the service for all other
	// users.
	EXPECT_NO_THROW(passes());
	// Cleared first, or the refresh below would throw as well.
	net.on_send = nullptr;
	EXPECT_NE(log.str().find("error handling a message from 127.0.0.1 (socket: " + std::to_string(c)
							 + "), the message is dropped: vector::_M_range_insert\n"),
		std::string::npos)
		<< log.str();
	// The server goes on serving, that user included.
	EXPECT_EQ(send(c, "[refresh_lobby]\n[/refresh_lobby]\n").size(), 1u);
	// Outside the handling of a message (greeting a new connection) the pass ends early, and the next goes on.
	net.on_send = [] { throw std::bad_alloc(); };
	net.connect();
	// passes() also asserts that pass() returns true, so the error must not read as a request to
	// stop the server.
	EXPECT_NO_THROW(passes());
	net.on_send = nullptr;
	EXPECT_NE(log.str().find("error in a pass of the main loop: std::bad_alloc\n"), std::string::npos) << log.str();
	EXPECT_EQ(send(c, "[refresh_lobby]\n[/refresh_lobby]\n").size(), 1u);
	login("bob");
}

TEST_F(server_test, disconnect_before_login_tells_nobody)
{
	start();
	const server_net::connection alice = login("alice");
	net.take_sent(alice);
	const server_net::connection c = connect();
	net.drop(c);
	passes();
	// The lobby list did not hold this connection, so there is no element to delete and no diff to
	// send.
	EXPECT_TRUE(net.take_sent(alice).empty());
	EXPECT_EQ(srv->not_logged_in().nobservers(), 0u);
	EXPECT_FALSE(net.is_open(c));
}

TEST_F(server_test, banned_addresses_are_refused)
{
	start();
	srv->ban_masks().push_back("10.0.*.?");
	const server_net::connection banned = net.connect("10.0.3.4");
	passes();
	// The refusal takes the place of the [version] request, which a banned address does not get.
	EXPECT_EQ(net.take_sent(banned), strings{error_doc("You are banned.")});
	// The refusal goes out before the connection is closed.
	EXPECT_TRUE(net.is_open(banned));
	// The close comes some passes later; the test allows 30 and does not fix the exact number.
	passes(30);
	EXPECT_FALSE(net.is_open(banned));
	EXPECT_EQ(srv->not_logged_in().nobservers(), 0u);

	const server_net::connection other = net.connect("10.0.3.44");
	passes();
	EXPECT_EQ(net.take_sent(other), strings{version_request});
}

TEST_F(server_test, logged_in_users_per_address)
{
	// Two users logged in from one address reach the limit, so a third connection is refused on
	// arrival, before it can send a version or a name.
	start("connections_allowed=\"2\"\n");
	login("alice", "10.1.1.1");
	login("bob", "10.1.1.1");
	const server_net::connection third = net.connect("10.1.1.1");
	passes();
	EXPECT_EQ(net.take_sent(third), strings{error_doc("Too many connections from your IP.")});
	EXPECT_EQ(net.take_sent(net.connect("10.1.1.2")).size(), 0u);
}

TEST_F(server_test, waiting_connections_per_address)
{
	start("connections_allowed=\"2\"\npending_connections_allowed=\"3\"\n");
	// Connections that have not logged in do not count against the logged-in limit ...
	for(int i = 0; i < 3; ++i) {
		// connect() checks for the [version] request, so this shows three waiting connections
		// accepted although the logged-in limit is 2.
		connect("10.2.2.2");
	}
	// ... but have a limit of their own.
	const server_net::connection fourth = net.connect("10.2.2.2");
	passes();
	EXPECT_EQ(net.take_sent(fourth), strings{error_doc("Too many connections from your IP.")});
	// The count is kept by address: a connection from another one is still greeted.
	connect("10.2.2.3");
}

TEST_F(server_test, connections_that_do_not_log_in_time_out)
{
	start("login_timeout=\"30\"\n");
	const server_net::connection idle = connect();
	now += 20;
	const server_net::connection later = connect();
	const server_net::connection user = login("alice");
	net.take_sent(user);
	now += 15;
	// By now idle has waited 35 seconds, over the limit of 30, and later has waited 15. Alice has
	// logged in and is no longer timed.
	passes();
	EXPECT_EQ(net.take_sent(idle), strings{error_doc("You did not log in in time.")});
	EXPECT_TRUE(net.take_sent(later).empty());
	passes(30);
	EXPECT_FALSE(net.is_open(idle));
	EXPECT_TRUE(net.is_open(later));
	EXPECT_TRUE(net.is_open(user));
	// The one still waiting is later; idle was taken out when it was closed.
	EXPECT_EQ(srv->not_logged_in().nobservers(), 1u);
	// A closed connection's messages are not read any more.
	net.deliver(idle, "[login]\nusername=\"late\"\n[/login]\n");
	passes();
	EXPECT_EQ(srv->players().size(), 1u);
}

TEST_F(server_test, pings_go_to_logged_in_users_every_ten_seconds)
{
	start();
	const server_net::connection user = login("alice");
	const server_net::connection waiting = connect();
	net.take_sent(user);
	// Passes are counted from 0; only every 100th one looks at the clock.
	for(int i = 0; i < 100; ++i) {
		// A hundred passes in a row include a multiple of 100, however many the logins above took.
		// This round, with the clock unmoved, sends no ping, as the single one expected below
		// shows.
		passes();
	}
	now += 10;
	for(int i = 0; i < 100; ++i) {
		passes();
	}
	// The ping carries the server's clock, here the time after the jump of ten seconds. A
	// connection that has not logged in gets none.
	EXPECT_EQ(net.take_sent(user), strings{"ping=\"" + std::to_string(now) + "\"\n"});
	EXPECT_TRUE(net.take_sent(waiting).empty());
}

TEST_F(server_test, every_third_message_is_sampled)
{
	// Set before the login, so that its two messages are counted at this rate too.
	request_sample_frequency = 3;
	start();
	const server_net::connection c = login("alice"); // two messages: the first is sampled
	for(int i = 0; i < 5; ++i) {
		send(c, "[refresh_lobby]\n[/refresh_lobby]\n"); // the fourth and seventh are
	}
	// Put back before an assertion can leave the test early, since the global would carry over
	// into later tests.
	request_sample_frequency = 1;
	const auto& samples = srv->server_metrics().request_samples();
	// Messages 1, 4 and 7 are sampled: the [version] and two of the five refreshes. The [login],
	// message 2, is not. Types are kept by name, so refresh_lobby comes first although version was
	// sampled earlier.
	ASSERT_EQ(samples.size(), 2u);
	EXPECT_EQ(samples[0].name, "refresh_lobby");
	EXPECT_EQ(samples[0].calls, 2);
	EXPECT_EQ(samples[1].name, "version");
	EXPECT_EQ(samples[1].calls, 1);
	// Requests are counted whether sampled or not: two for logging in and five refreshes.
	EXPECT_EQ(srv->server_metrics().total_requests(), 7);
}

TEST_F(server_test, client_text_is_escaped_in_log_lines)
{
	start();
	severity_scope info("server", 2);
	std::ostringstream log;
	lg::output_scope to(log);
	const server_net::connection c = connect();
	// The value holds a real newline. Written as it is, the rest would stand in the log as a line
	// of its own and look like one from the server.
	send(c, "[version]\nversion=\"9\nerror server: forged\"\n[/version]\n");
	EXPECT_NE(log.str().find("unknown version 9\\nerror server: forged:\trejecting them\n"), std::string::npos)
		<< log.str();
}

TEST_F(server_test, configuration_defaults_and_values)
{
	start();
	EXPECT_EQ(srv->disallow_names(),
		(strings{"*admin*", "*admln*", "*server*", "player", "network", "human", "computer", "ai", "ai?"}));
	EXPECT_EQ(srv->versions_accepted(), (std::set<std::string>{"1.4*", "1.3.18*", "1.3.19*", "1.3.20*", "test"}));
	EXPECT_EQ(srv->max_messages(), 4);
	EXPECT_EQ(srv->messages_time_period(), 10);
	EXPECT_EQ(srv->connections_allowed(), 5);
	EXPECT_FALSE(srv->has_admin_password());
	EXPECT_EQ(srv->motd(), "");

	srv.reset();
	// A lone comma empties the name list, a word in place of a number keeps the default of 4, and
	// a 0 is taken as it is. Blanks around a version and empty entries between commas are dropped.
	start("disallow_names=\",\"\nmax_messages=\"many\"\nmessages_time_period=\"30\"\nconnections_allowed=\"0\"\n"
		  "versions_accepted=\" 1.5* , ,dev\"\npasswd=\"secret\"\n"
		  "[redirect]\nhost=\"a\"\nversion=\"1.2*,1.1*\"\n[/redirect]\n"
		  "[redirect]\nhost=\"b\"\nversion=\"1.1*\"\n[/redirect]\n");
	EXPECT_TRUE(srv->disallow_names().empty());
	EXPECT_EQ(srv->versions_accepted(), (std::set<std::string>{"1.5*", "dev"}));
	EXPECT_EQ(srv->max_messages(), 4);
	EXPECT_EQ(srv->messages_time_period(), 30);
	EXPECT_EQ(srv->connections_allowed(), 0);
	EXPECT_TRUE(srv->has_admin_password());
	// Three patterns are given, but 1.1* appears twice: the map has one entry for it, and the
	// later [redirect] wins.
	ASSERT_EQ(srv->redirects().size(), 2u);
	EXPECT_EQ(srv->redirects().at("1.2*")["host"].str(), "a");
	EXPECT_EQ(srv->redirects().at("1.1*")["host"].str(), "b");
}

TEST_F(server_test, the_shipped_configuration_holds_the_defaults)
{
	start();
	// Two more servers on the same transport, one without a file and one with the file from the
	// source tree. When a default compared below changes in the code, data/server.cfg has to
	// change with it.
	const server defaults(net, input, "");
	const server shipped(net, input, KORVANE_SOURCE_DIR "/data/server.cfg");
	EXPECT_EQ(shipped.disallow_names(), defaults.disallow_names());
	EXPECT_EQ(shipped.versions_accepted(), defaults.versions_accepted());
	EXPECT_EQ(shipped.max_messages(), defaults.max_messages());
	EXPECT_EQ(shipped.messages_time_period(), defaults.messages_time_period());
	EXPECT_EQ(shipped.connections_allowed(), defaults.connections_allowed());
	EXPECT_EQ(shipped.pending_connections_allowed(), defaults.pending_connections_allowed());
	EXPECT_EQ(shipped.login_timeout(), defaults.login_timeout());
	EXPECT_EQ(shipped.max_message_size(), defaults.max_message_size());
	EXPECT_EQ(shipped.max_history_size(), defaults.max_history_size());
	EXPECT_EQ(shipped.max_queued_output(), defaults.max_queued_output());
	EXPECT_EQ(shipped.admin_password_checks(), defaults.admin_password_checks());
	EXPECT_EQ(shipped.motd(), "");
	EXPECT_FALSE(shipped.has_admin_password());
	EXPECT_TRUE(shipped.redirects().empty());
}

TEST_F(server_test, the_output_budget_follows_the_connections_and_the_history_limit)
{
	// The budget is the number of connections times the history limit, 10 * 1000 in the second
	// case. A 0 for either factor is replaced, by 512 connections or by 96 MiB. An explicit
	// max_queued_output takes the place of the product, and there a 0 stays 0.
	const struct
	{
		const char* config;
		// Needs 64 bits: 480 * 32 MiB is 15 GiB, more than 32 bits can hold. The ull factors below
		// keep the products from wrapping.
		std::uint64_t budget;
	} cases[] = {
		{"", 480ull * (32u << 20)},
		{"max_connections=\"10\"\nmax_history_size=\"1000\"\n", 10000},
		{"max_connections=\"0\"\n", 512ull * (32u << 20)},
		{"max_history_size=\"0\"\n", 480ull * (96u << 20)},
		{"max_queued_output=\"123456789012\"\n", 123456789012ull},
		{"max_queued_output=\"0\"\n", 0},
	};
	for(const auto& c : cases) {
		start(c.config);
		EXPECT_EQ(srv->max_queued_output(), c.budget) << c.config;
		EXPECT_EQ(net.output_budget, c.budget) << c.config << " reaches the transport";
		srv.reset();
	}
}

TEST_F(server_test, a_broken_file_keeps_what_was_read_before_the_error)
{
	severity_scope quiet("config", -1);
	// [/other] does not close [redirect], so reading stops there. The motd before it counts, and
	// settings not reached keep their defaults.
	start("motd=\"first\"\n[redirect]\nhost=\"a\"\n[/other]\n");
	EXPECT_EQ(srv->motd(), "first");
	EXPECT_EQ(srv->max_messages(), 4);
}

TEST_F(server_test, hang_up_reloads_the_configuration_for_the_next_login)
{
	start("motd=\"old news\"\n");
	const server_net::connection alice = connect();
	send(alice, "[version]\nversion=\"1.4.1\"\n[/version]\n");
	EXPECT_EQ(send(alice, "[login]\nusername=\"alice\"\n[/login]\n").back(), server_message("old news"));

	// start() wrote its text to this same file, so the server finds the new text under the path it
	// already has.
	dir.write("server.cfg", "motd=\"fresh news\"\n");
	config_reload = 1;
	passes();
	// The pass clears the flag, so one request means one reload and not one in each following
	// pass.
	EXPECT_EQ(config_reload, 0);
	EXPECT_EQ(srv->motd(), "fresh news");
	const server_net::connection bob = connect();
	send(bob, "[version]\nversion=\"1.4.1\"\n[/version]\n");
	EXPECT_EQ(send(bob, "[login]\nusername=\"bob\"\n[/login]\n").back(), server_message("fresh news"));

	// A file the preprocessor refuses leaves the settings in force.
	severity_scope quiet("config", -1);
	// An #ifdef without a name stops the preprocessor. Unlike the syntax error in the test before,
	// which still lets the motd ahead of it through, this changes nothing.
	dir.write("server.cfg", "#ifdef\n");
	config_reload = 1;
	passes();
	EXPECT_EQ(srv->motd(), "fresh news");
}

TEST_F(server_test, termination_signal_ends_the_loop)
{
	start();
	const server_net::connection alice = login("alice");
	exit_signal = SIGTERM;
	// Called directly because passes() demands a true result, while this pass has to return false.
	const bool going_on = srv->pass();
	// Cleared before the checks, since the global would carry over and end the loop of the next
	// server too.
	exit_signal = 0;
	EXPECT_FALSE(going_on);
	EXPECT_FALSE(net.is_open(alice));
}

} // namespace
