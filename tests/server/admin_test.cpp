// The administrator password (plain or hashed, attempts, reloads) and the administration commands in full.

#include "server/admin_password.hpp"
#include "server_harness.hpp"

#include <sstream>

namespace korvane::test {
namespace {

const std::string public_help = "Available commands are: help, metrics, motd, status, kvl.";
// Replies are compared byte for byte, so the uneven spacing after the commas belongs to the
// expected text.
const std::string admin_help = "Available commands are: (k)ban(s) [<mask>],kick <mask>, help, metrics, netstats, "
							   "(lobby)msg <message>, motd [<message>],status [<mask>], unban <ipmask>";

// The reply to a query that a user without rights may not make or that does not exist. A wrong
// password gets the same answer, which is why the password tests use it too.
std::string unrecognized(const std::string& type)
{
	return server_message("Error: unrecognized query: '" + type + "'\n" + public_help);
}

class admin_test : public server_harness
{
protected:
	/** Logs @a name in and makes it an administrator with the password "s3cret". */
	server_net::connection admin(const std::string& name = "root", const std::string& ip = "127.0.0.1")
	{
		const server_net::connection conn = login(name, ip);
		// The server must have been started with this password. The check is an EXPECT because the
		// ASSERT macros cannot be used in a function that returns a value.
		EXPECT_EQ(reply(conn, "s3cret"), server_message("You are now recognized as an administrator."));
		return conn;
	}
};

TEST_F(admin_test, public_queries_without_a_password)
{
	// No password is configured, so every query here takes the path open to ordinary users.
	start("motd=\"be nice\"\n");
	const server_net::connection alice = login("alice", "10.0.0.1");
	login("bob", "10.0.0.2");
	std::ostringstream log;
	lg::output_scope to(log);

	EXPECT_EQ(reply(alice, "help"), server_message(public_help));
	EXPECT_EQ(reply(alice, ""), unrecognized(""));
	EXPECT_EQ(reply(alice, "shut_down"), unrecognized("shut_down"));
	EXPECT_EQ(reply(alice, "Help"), unrecognized("Help"));
	EXPECT_EQ(reply(alice, "motd"), server_message("Message of the day: be nice"));
	// Reading the message is public, setting it is not. With an argument the whole query counts as
	// unknown, and the stored message stays as it was.
	EXPECT_EQ(reply(alice, "motd hacked"), unrecognized("motd hacked"));
	EXPECT_EQ(srv->motd(), "be nice");
	EXPECT_FALSE(srv->is_admin(alice));
	// Without a configured password an unknown query is not taken for a failed attempt to become
	// administrator.
	EXPECT_EQ(log.str().find("FAILED"), std::string::npos) << log.str();

	EXPECT_EQ(reply(alice, "netstats"), server_message("Network stats:\nPending send buffers: 0\nBytes in buffers: 0\n"));
	// The report is checked in fragments, here and below, so that its other figures are left free.
	const std::string metrics = reply(alice, "metrics");
	EXPECT_NE(metrics.find("METRICS\nUp 0 days"), std::string::npos) << metrics;
	EXPECT_NE(metrics.find("Current number of games = 0\nTotal number of users = 2\nNumber of users in the lobby = 2\n"),
		std::string::npos)
		<< metrics;
	EXPECT_NE(reply(alice, "kvl").find("message="), std::string::npos);
}

TEST_F(admin_test, status_shows_others_only_to_administrators)
{
	start("passwd=\"s3cret\"\n");
	const server_net::connection alice = login("alice", "10.0.0.1");
	const server_net::connection bob = login("bob", "10.0.0.2");
	// The figures are bytes sent, bytes received and milliseconds connected. 3725 s is 1 h 2 min 5
	// s and the 999 ms are dropped, so the report says 1:2:5, without padding zeros.
	net.per_connection[alice] = {120, 340, 3725 * 1000 + 999};
	net.per_connection[bob] = {1, 2, 5 * 60 * 1000 + 7000};

	const std::string alice_line = "'alice' @ 10.0.0.1 connected for 1:2:5 sent 120 bytes, received 340 bytes\n";
	const std::string bob_line = "'bob' @ 10.0.0.2 connected for 0:5:7 sent 1 bytes, received 2 bytes\n";
	EXPECT_EQ(reply(alice, "status"), server_message("STATUS REPORT\n" + alice_line));
	// Users may name themselves, but asking for somebody else looks like an unknown query, so the
	// reply does not even tell that bob is there.
	EXPECT_EQ(reply(alice, "status alice"), server_message("STATUS REPORT\n" + alice_line));
	EXPECT_EQ(reply(alice, "status bob"), unrecognized("status bob"));

	const server_net::connection root = admin("root", "10.0.1.1");
	const std::string root_line = "'root' @ 10.0.1.1 connected for 0:0:0 sent 0 bytes, received 0 bytes\n";
	EXPECT_EQ(reply(root, "status"), server_message("STATUS REPORT\n" + alice_line + bob_line + root_line));
	// A mask is tried against nicknames as well as addresses: b* finds bob by name, and the next
	// one finds alice and bob by address but not root at 10.0.1.1.
	EXPECT_EQ(reply(root, "status b*"), server_message("STATUS REPORT\n" + bob_line));
	EXPECT_EQ(reply(root, "status 10.0.0.*"), server_message("STATUS REPORT\n" + alice_line + bob_line));
	// Blanks around the mask are ignored, and a mask without a match leaves just the heading.
	EXPECT_EQ(reply(root, "status  nobody "), server_message("STATUS REPORT\n"));
}

TEST_F(admin_test, the_password_is_never_logged_and_attempts_are_limited)
{
	start("passwd=\"s3cret\"\n");
	const server_net::connection alice = login("alice", "10.0.0.1");
	// Lets more detailed server messages through, so that a password in one of them would be
	// noticed below too.
	severity_scope info("server", 2);
	std::ostringstream log;
	{
		lg::output_scope to(log);
		// The wrong password differs from the right one in its last letter only, so a single
		// search for "s3cre" covers both of them.
		for(int i = 0; i < server::max_admin_attempts; ++i) {
			EXPECT_EQ(reply(alice, "s3cres"), unrecognized("s3cres"));
		}
		// The right password is no longer checked for this connection.
		EXPECT_EQ(reply(alice, "s3cret"), unrecognized("s3cret"));
		// Even the right password gave no rights, because the earlier failures had used up this
		// connection's attempts.
		EXPECT_FALSE(srv->is_admin(alice));
	}
	EXPECT_EQ(log.str().find("s3cre"), std::string::npos) << log.str();
	// The log names the address and the nickname of the failed attempt but leaves out what was
	// typed.
	EXPECT_NE(log.str().find("FAILED Admin attempt:\tIP: 10.0.0.1\tnick: alice\n"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("Too many failed admin attempts"), std::string::npos) << log.str();

	// Another connection has its own count; an administrator's mistyped password is not logged either.
	log.str("");
	lg::output_scope to(log);
	const server_net::connection root = admin("root");
	// The mistyped text goes back to its sender in the reply; the search of the log below makes
	// sure that it went nowhere else.
	EXPECT_EQ(reply(root, "s3cretx"), server_message("Command 's3cretx' is not recognized.\n" + admin_help));
	EXPECT_EQ(reply(root, "help"), server_message(admin_help));
	EXPECT_EQ(log.str().find("s3cre"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("Admin Command:\ttype: help\tIP: 127.0.0.1\tnick: root\n"), std::string::npos)
		<< log.str();
	EXPECT_NE(log.str().find("New Admin recognized:\tIP: 127.0.0.1\tnick: root\n"), std::string::npos) << log.str();
}

TEST_F(admin_test, plain_and_hashed_passwords_and_reloads)
{
	// Keeps the server quiet for the rest of the test. The inner scope raises the level again just
	// for the start, whose warning about a plain text password is wanted.
	severity_scope quiet("server", -1);
	std::ostringstream log;
	{
		severity_scope warn("server", 1);
		lg::output_scope to(log);
		start("passwd=\"s3cret\"\n");
	}
	EXPECT_NE(log.str().find("plain text"), std::string::npos) << log.str();
	EXPECT_EQ(log.str().find("s3cret"), std::string::npos) << log.str();

	const server_net::connection root = admin();
	reload("passwd=\"s3cret\"\nmotd=\"same key\"\n");
	EXPECT_TRUE(srv->is_admin(root)) << "an unchanged password keeps the rights";

	const std::string hash = admin_password::make_hash("n3w key");
	// rfind with position 0 can match only at the beginning, so a result of 0 means that the text
	// starts with this prefix.
	ASSERT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
	EXPECT_NE(hash, admin_password::make_hash("n3w key")) << "salted";
	// The operator's way to the configuration line.
	std::istringstream typed("n3w key\n");
	std::ostringstream line, err;
	// The command reads the password from the first stream, writes a complete configuration line
	// to the second and errors to the third. It returns 0 on success.
	ASSERT_EQ(hash_password_command(typed, line, err), 0) << err.str();
	ASSERT_EQ(line.str().rfind("passwd_hash=\"$argon2id$", 0), 0u) << line.str();
	std::istringstream nothing("\n");
	// An empty password is refused with 2. The line stream is loaded as configuration right
	// afterwards, so the refused call must not add anything that spoils it.
	EXPECT_EQ(hash_password_command(nothing, line, err), 2);
	reload(line.str());
	EXPECT_FALSE(srv->is_admin(root)) << "a new password withdraws the rights";
	EXPECT_EQ(reply(root, "help"), server_message(public_help));
	// The old password is worthless at once, while the connection itself stays logged in and can
	// use the new one.
	EXPECT_EQ(reply(root, "s3cret"), unrecognized("s3cret"));
	EXPECT_EQ(reply(root, "n3w key"), server_message("You are now recognized as an administrator."));

	// A hash that libsodium cannot read lets nobody in.
	reload("passwd_hash=\"s3cret\"\n");
	// The rights gained with the previous hash are gone. Typing the configured text must not help
	// either, since a passwd_hash value is never compared as plain text.
	EXPECT_FALSE(srv->is_admin(root));
	EXPECT_EQ(reply(root, "s3cret"), unrecognized("s3cret"));

	// No password at all: nobody becomes an administrator.
	reload("motd=\"open\"\n");
	EXPECT_FALSE(srv->has_admin_password());
	EXPECT_EQ(reply(root, "s3cret"), unrecognized("s3cret"));
}

TEST_F(admin_test, hashed_checks_are_budgeted_server_wide)
{
	// Each check of a hashed password costs the main loop about 0.1 s.
	start("passwd_hash=\"" + admin_password::make_hash("s3cret") + "\"\n");
	// The configuration does not name a limit, so this is the default.
	EXPECT_EQ(srv->admin_password_checks(), 1);
	const server_net::connection mallory = login("mallory", "10.0.0.1");
	const server_net::connection eve = login("eve", "10.0.0.2");
	const server_net::connection root = login("root", "10.0.1.1");
	severity_scope warn("server", 1);
	std::ostringstream log;
	lg::output_scope to(log);

	// One check a second, two at once: a third attempt, even the right password, is refused as usual, unchecked.
	EXPECT_EQ(reply(mallory, "guess1"), unrecognized("guess1"));
	// The second check spends what is left. The clock of the test, now, stands still during these
	// four attempts, so no new check becomes available for root.
	EXPECT_EQ(reply(eve, "guess2"), unrecognized("guess2"));
	EXPECT_EQ(reply(root, "s3cret"), unrecognized("s3cret"));
	// This refusal falls into the same second as root's and is only counted. It turns up later as
	// the "1 more refused" of the next refusal line.
	EXPECT_EQ(reply(eve, "guess2"), unrecognized("guess2"));
	EXPECT_FALSE(srv->is_admin(root));
	EXPECT_NE(log.str().find("FAILED Admin attempt:\tIP: 10.0.0.1\tnick: mallory\n"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("FAILED Admin attempt:\tIP: 10.0.0.2\tnick: eve\n"), std::string::npos) << log.str();
	EXPECT_NE(log.str().find("Admin attempt refused unchecked:\tIP: 10.0.1.1\tnick: root\tthe server's 1 check(s) "
							 "a second are spent\n"),
		std::string::npos)
		<< log.str();
	EXPECT_EQ(log.str().find("unchecked:\tIP: 10.0.0.2"), std::string::npos) << "one refusal line a second: " << log.str();

	// An address that failed often waits, whichever of its users tries; other addresses are checked.
	const server_net::connection mallory2 = login("mallory2", "10.0.0.1");
	// Starts at 1 because guess1 was already a failure from this address. Each step of the clock
	// brings one new check, and the two users take turns to show that the address is what counts.
	for(int i = 1; i < server::admin_failures_per_address; ++i) {
		++now;
		EXPECT_EQ(reply(i % 2 == 0 ? mallory : mallory2, "guess"), unrecognized("guess"));
	}
	++now;
	log.str("");
	// The address has reached its limit, so this attempt is refused before the hash is checked.
	EXPECT_EQ(reply(mallory2, "guess3"), unrecognized("guess3"));
	EXPECT_NE(log.str().find("IP: 10.0.0.1\tnick: mallory2\tthis address failed 3 checks in the last 30 s\t(1 more "
							 "refused since the last such line)\n"),
		std::string::npos)
		<< log.str();
	// The refusal before it spent nothing, so the one check of this second is still there for
	// root, who succeeds from another address.
	EXPECT_EQ(reply(root, "s3cret"), server_message("You are now recognized as an administrator."));
	EXPECT_EQ(log.str().find("FAILED"), std::string::npos) << log.str();

	// Refused attempts do not count against the connection's own limit.
	now += server::admin_failure_seconds;
	// The waiting time is over and the address is checked again. The log was emptied before
	// guess3, so the FAILED line found below can only come from this attempt.
	EXPECT_EQ(reply(mallory, "guess4"), unrecognized("guess4"));
	EXPECT_NE(log.str().find("FAILED Admin attempt:\tIP: 10.0.0.1"), std::string::npos) << log.str();
	EXPECT_EQ(log.str().find("Too many failed"), std::string::npos) << log.str();

	// A plain password is cheap to check and has no budget; 0 lifts the budget of hashed ones.
	reload("passwd=\"s3cret\"\n");
	EXPECT_EQ(reply(eve, "guess5"), unrecognized("guess5"));
	// Follows a wrong guess without any step of the clock, which the budget for hashed passwords
	// might not have allowed.
	EXPECT_EQ(reply(eve, "s3cret"), server_message("You are now recognized as an administrator."));
	reload("admin_password_checks=\"0\"\n");
	EXPECT_EQ(srv->admin_password_checks(), 0);
}

TEST_F(admin_test, administration_command_replies)
{
	start("passwd=\"s3cret\"\nmotd=\"hello\"\n");
	const server_net::connection root = admin();
	const server_net::connection alice = login("alice", "10.0.0.1");
	// Stands for three waiting send buffers with 4096 bytes in total, the figures that netstats
	// has to report.
	net.pending = {3, 4096};
	// The order of the rows matters, as each one runs on the state left by those before it.
	// Banning 10.0.0.* twice lists it twice, and a single unban removes both, so the later "ban"
	// finds none. "ban 10.0.*" has too few parts for an address and is tried as a nickname mask. A
	// sample number too large for an int ends up as 2147483647, and one that is not a number turns
	// sampling off.
	struct
	{
		std::string command;
		std::string reply;
	} cases[] = {
		{"netstats", "Network stats:\nPending send buffers: 3\nBytes in buffers: 4096\n"},
		{"bans", "No bans set."},
		{"ban 10.0.0.*", "Set ban on '10.0.0.*'\n"},
		{"ban 10.0.0.*", "Set ban on '10.0.0.*'\n"},
		{"ban 10.0.*", "Nickmask '10.0.*'did not match, no bans set."},
		{"kban", "BAN LIST\n10.0.0.*\n10.0.0.*\n"},
		{"unban 10.0.*", "There is no ban on '10.0.*'."},
		{"unban 10.0.0.*", "Ban on '10.0.0.*' removed."},
		{"unban", "You must enter an ipmask to unban."},
		{"unban   ", "You must enter an ipmask to unban."},
		{"ban", "No bans set."},
		{"kick", "You must enter a mask to kick."},
		{"kick nobody", "No user matched 'nobody'.\n"},
		{"kick 9.9.9.*", "No user matched '9.9.9.*'.\n"},
		{"sample 10", "Sampling every 10 requests\n"},
		{"sample 0", "Sampling turned off"},
		{"sample many", "Sampling turned off"},
		{"sample", "Sampling turned off"},
		{"sample 99999999999999999999", "Sampling every 2147483647 requests\n"},
		{"sample 1", "Sampling every 1 requests\n"},
		{"motd", "Message of the day: hello"},
		{"motd  news of the day ", "Message of the day set to: news of the day"},
		{"motd", "Message of the day: news of the day"},
		{"msg", "You must type a message."},
		{"msg   ", "You must type a message."},
		{"lobbymsg", "You must type a message."},
		{"frobnicate now", "Command 'frobnicate' is not recognized.\n" + admin_help},
		{"Help", "Command 'Help' is not recognized.\n" + admin_help},
	};
	for(const auto& k : cases) {
		EXPECT_EQ(reply(root, k.command), server_message(k.reply)) << k.command;
	}
	// Replies go to the administrator alone. The ban on 10.0.0.* covered alice's address, but she
	// was not told or disconnected.
	EXPECT_TRUE(net.take_sent(alice).empty());

	// The broadcast reaches the administrator too, before the reply.
	EXPECT_EQ(query(root, "lobbymsg  restart at noon "),
		(strings{server_message("restart at noon"), server_message("message 'restart at noon' relayed to players\n")}));
	// The text is relayed without the blanks around it, and alice gets the message but not the
	// confirmation.
	EXPECT_EQ(net.take_sent(alice), strings{server_message("restart at noon")});
	EXPECT_EQ(query(root, "msg bye"), (strings{server_message("bye"), server_message("message 'bye' relayed to players\n")}));
	EXPECT_EQ(net.take_sent(alice), strings{server_message("bye")});

	srv->process_command("motd");
	// Called directly, without a connection, the command returns the bare text instead of a
	// message document.
	EXPECT_EQ(srv->process_command("motd x"), "Message of the day set to: x");
	reload("passwd=\"s3cret\"\n");
	// A message set by command lasts only until the next reload. The new configuration has none,
	// so none is left.
	EXPECT_EQ(srv->process_command("motd"), "No message of the day set.");
}

TEST_F(admin_test, bans_and_kicks_by_name_and_address)
{
	start("passwd=\"s3cret\"\n");
	// The address lies outside all masks used below, so root is never hit by its own commands and
	// can be the only player at the end.
	const server_net::connection root = admin("root", "10.9.9.9");
	const server_net::connection bob = login("bob", "1.2.3.4");
	const server_net::connection bob2 = login("bob2", "1.2.3.4");
	const server_net::connection carol = login("carol", "5.6.7.8");
	// The reply goes out first; the lobby's removals of the kicked users follow it.
	const auto kicking = [this](server_net::connection conn, const std::string& command) {
		// The reply is the first document. What the removals send later is added behind it and
		// must consist of game list changes, so the caller can compare the front alone.
		strings got = query(conn, command);
		// Each queued disconnection is taken as a lost connection, one per pass.
		passes(3);
		for(const std::string& more : net.take_sent(conn)) {
			got.push_back(more);
		}
		for(std::size_t i = 1; i < got.size(); ++i) {
			EXPECT_EQ(got[i].rfind("[gamelist_diff]", 0), 0u) << got[i];
		}
		return got.empty() ? std::string() : got.front();
	};

	// bob's address is banned once; bob2 shares it and is only kicked.
	EXPECT_EQ(kicking(root, "kban bob*"), server_message("Set ban on '1.2.3.4'.\nKicked bob.\nKicked bob2.\n"));
	EXPECT_FALSE(net.is_open(bob));
	EXPECT_FALSE(net.is_open(bob2));
	// Both are gone from the player list as well, not just from the network, because kicking() let
	// the server take in the lost connections.
	EXPECT_EQ(srv->players().count(bob) + srv->players().count(bob2), 0u);
	EXPECT_EQ(srv->ban_masks(), strings{"1.2.3.4"});

	// A banned address is refused at accept.
	const server_net::connection again = net.connect("1.2.3.4");
	passes();
	// The refusal is the only document the connection gets, so a banned address is turned away
	// before any login.
	EXPECT_EQ(net.take_sent(again), strings{"[error]\nmessage=\"You are banned.\"\n[/error]\n"});

	EXPECT_EQ(reply(root, "ban carol"), server_message("Set ban on '5.6.7.8'.\n"));
	EXPECT_TRUE(net.is_open(carol)) << "a ban alone disconnects nobody";
	// The address is already banned, so there is nothing to report and the reply is empty.
	EXPECT_EQ(reply(root, "ban carol"), server_message(""));
	// Bans are lifted by their exact text. 5.6.7.* would match the banned address as a mask but is
	// not itself in the list.
	EXPECT_EQ(reply(root, "unban 5.6.7.*"), server_message("There is no ban on '5.6.7.*'."));
	EXPECT_EQ(reply(root, "unban 5.6.7.8"), server_message("Ban on '5.6.7.8' removed."));

	const server_net::connection dave = login("dave", "5.6.7.9");
	// carol is still connected, since her ban alone did not end the connection and has been
	// removed meanwhile. The mask reaches dave as well.
	EXPECT_EQ(kicking(root, "kick 5.6.7.*"), server_message("Kicked carol.\nKicked dave.\n"));
	EXPECT_FALSE(net.is_open(carol));
	EXPECT_FALSE(net.is_open(dave));
	const server_net::connection erin = login("erin", "5.6.7.10");
	// A ? stands for a single character. When the mask matched a nickname, the reply adds the
	// address, which a kick by address leaves out.
	EXPECT_EQ(kicking(root, "kick e?in"), server_message("Kicked erin (5.6.7.10).\n"));
	EXPECT_FALSE(net.is_open(erin));

	const server_net::connection fred = login("fred", "8.8.8.8");
	// An address mask is stored as it was typed, while the nickname mask above was turned into the
	// address of the user it found.
	EXPECT_EQ(kicking(root, "kban 8.8.*.*"), server_message("Set ban on '8.8.*.*'\nKicked fred.\n"));
	EXPECT_FALSE(net.is_open(fred));
	EXPECT_EQ(srv->players().size(), 1u);
}

TEST_F(admin_test, a_query_before_login_is_not_answered)
{
	start("passwd=\"s3cret\"\n");
	const server_net::connection c = net.connect();
	passes();
	// Throws away what the server sent on connecting, so that got holds only what follows the
	// query.
	net.take_sent(c);
	severity_scope quiet("server", -1);
	// This is the right password, but the connection has no user yet, so it must bring neither
	// rights nor an answer that speaks of them.
	const strings got = send(c, "[query]\ntype=\"s3cret\"\n[/query]\n");
	for(const std::string& doc : got) {
		EXPECT_EQ(doc.find("administrator"), std::string::npos) << doc;
	}
	EXPECT_FALSE(srv->is_admin(c));
}

} // namespace
} // namespace korvane::test
