// Queries and administration commands, on the in-process transport.

#include "server_fixture.hpp"

#include <sstream>

namespace {

using namespace server_testing;

// Also ends the answer to an unrecognized query from a user who is no administrator.
const std::string public_help = "Available commands are: help, metrics, motd, status, kvl.";

// Adds a query helper that expects exactly one answer and hands back its plain text, so that tests
// compare replies without the [message] around them.
class query_test : public server_test
{
protected:
	/** The text of the server's answer to a query from @a conn. */
	std::string query(server_net::connection conn, const std::string& type)
	{
		const strings got = send(conn, "[query]\ntype=\"" + type + "\"\n[/query]\n");
		// Any other number of answers comes back as a summary with their texts, which makes the
		// caller's comparison fail and show them.
		if(got.size() != 1) {
			std::string all = "<" + std::to_string(got.size()) + " answers>";
			for(const std::string& g : got) {
				all += g;
			}
			return all;
		}
		simple_kvl::document doc(got.front().c_str(), simple_kvl::parse_now);
		const simple_kvl::node* m = doc.root().child("message");
		EXPECT_NE(m, nullptr);
		EXPECT_EQ((*m)["sender"], "server");
		return m != nullptr ? (*m)["message"].to_string() : "";
	}
};

TEST_F(query_test, public_queries)
{
	start("motd=\"hello\"\n");
	const server_net::connection alice = login("alice", "1.2.3.4");
	login("bob", "5.6.7.8");
	// Bob's arrival sent alice a diff, which would otherwise count as a second answer to her first
	// query.
	net.take_sent(alice);
	// 3725000 milliseconds are 3600 + 120 + 5 seconds, shown as 1:2:5 without padding.
	net.stats = {120, 340, 3725000};
	// Alice is no administrator here: she may read the motd but not set it, and may ask for her
	// own status but not bob's.
	const struct
	{
		std::string type;
		std::string reply;
	} cases[] = {
		{"help", public_help},
		{"motd", "Message of the day: hello"},
		{"status", "STATUS REPORT\n'alice' @ 1.2.3.4 connected for 1:2:5 sent 120 bytes, received 340 bytes\n"},
		{"status alice", "STATUS REPORT\n'alice' @ 1.2.3.4 connected for 1:2:5 sent 120 bytes, received 340 bytes\n"},
		{"status bob", "Error: unrecognized query: 'status bob'\n" + public_help},
		{"motd new text", "Error: unrecognized query: 'motd new text'\n" + public_help},
		{"", "Error: unrecognized query: ''\n" + public_help},
		{"shut_down", "Error: unrecognized query: 'shut_down'\n" + public_help},
		{"netstats", "Network stats:\nPending send buffers: 0\nBytes in buffers: 0\n"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(query(alice, c.type), c.reply) << c.type;
	}
	// Compares the first 11 characters, as the uptime and counts after them are not fixed by this
	// test.
	EXPECT_EQ(query(alice, "metrics").substr(0, 11), "METRICS\nUp ");
}

// The same server and log serve the steps up to the restart near the end, so a step builds on the
// rights and bans left by those before it.
TEST_F(query_test, the_password_makes_an_administrator_and_is_never_logged)
{
	start("passwd=\"s3cret-word\"\n");
	severity_scope info("server", 3);
	std::ostringstream log;
	lg::output_scope to(log);
	const server_net::connection alice = login("alice", "1.2.3.4");
	const server_net::connection bob = login("bob", "5.6.7.8");
	net.take_sent(alice);

	// A near miss of the password. The log names the address and the nick but not the text, which
	// would give most of the password away.
	EXPECT_EQ(query(alice, "s3cret-wird"), "Error: unrecognized query: 's3cret-wird'\n" + public_help);
	EXPECT_NE(log.str().find("FAILED Admin attempt:\tIP: 1.2.3.4\tnick: alice\n"), std::string::npos) << log.str();
	EXPECT_EQ(query(alice, "s3cret-word"), "You are now recognized as an administrator.");
	EXPECT_EQ(log.str().find("s3cret"), std::string::npos) << log.str();

	EXPECT_EQ(query(alice, "help").substr(0, 33), "Available commands are: (k)ban(s)");
	EXPECT_EQ(query(alice, "bans"), "No bans set.");
	EXPECT_EQ(query(alice, "ban 10.0.0.*"), "Set ban on '10.0.0.*'\n");
	// Taken as a nick mask, not as an address, and no user matches it. The mask b?b below matches
	// bob and bans his address.
	EXPECT_EQ(query(alice, "ban 10.0.*"), "Nickmask '10.0.*'did not match, no bans set.");
	EXPECT_EQ(query(alice, "ban b?b"), "Set ban on '5.6.7.8'.\n");
	// The kick takes effect at the next receive: the lobby then sees bob leave.
	EXPECT_EQ(send(alice, "[query]\ntype=\"kban bob\"\n[/query]\n"),
		(strings{server_message("Kicked bob.\n"),
			"[gamelist_diff]\n[delete_child]\nindex=\"1\"\n[user]\n[/user]\n[/delete_child]\n[/gamelist_diff]\n"}));
	EXPECT_EQ(query(alice, "bans"), "BAN LIST\n10.0.0.*\n5.6.7.8\n");
	EXPECT_EQ(query(alice, "unban 10.0.0.1"), "There is no ban on '10.0.0.1'.");
	EXPECT_EQ(query(alice, "unban 10.0.0.*"), "Ban on '10.0.0.*' removed.");
	EXPECT_EQ(query(alice, "kick"), "You must enter a mask to kick.");
	EXPECT_EQ(query(alice, "kick nobody"), "No user matched 'nobody'.\n");
	EXPECT_EQ(query(alice, "msg   "), "You must type a message.");
	EXPECT_EQ(query(alice, "sample 10"), "Sampling every 10 requests\n");
	EXPECT_EQ(query(alice, "sample none"), "Sampling turned off");
	// The sample commands set a global that outlives this server, so it gets a fixed value again
	// for what runs later.
	request_sample_frequency = 1;
	EXPECT_EQ(query(alice, "motd Welcome back"), "Message of the day set to: Welcome back");
	EXPECT_EQ(query(alice, "frobnicate now").substr(0, 41), "Command 'frobnicate' is not recognized.\nA");

	// The banned address is refused.
	EXPECT_FALSE(net.is_open(bob));
	EXPECT_EQ(srv->players().size(), 1u);
	const server_net::connection again = net.connect("5.6.7.8");
	passes();
	EXPECT_EQ(net.take_sent(again), strings{error_doc("You are banned.")});

	// An empty password makes nobody an administrator.
	srv.reset();
	// Started without a configuration, hence without a password. The empty query equals that and
	// still must not grant anything.
	start();
	const server_net::connection carol = login("carol");
	net.take_sent(carol);
	EXPECT_EQ(query(carol, ""), "Error: unrecognized query: ''\n" + public_help);
}

TEST_F(query_test, shut_down_disconnects_everybody)
{
	start("passwd=\"pw\"\n");
	const server_net::connection alice = login("alice");
	const server_net::connection bob = login("bob");
	query(alice, "pw");
	// Delivered by hand because send() runs passes(), which requires pass() to return true, and
	// this pass ends the loop.
	net.deliver(alice, "[query]\ntype=\"shut_down\"\n[/query]\n");
	EXPECT_FALSE(srv->pass());
	EXPECT_FALSE(net.is_open(alice));
	EXPECT_FALSE(net.is_open(bob));
}

} // namespace
