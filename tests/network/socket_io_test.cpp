/*
 * Checks the platform socket helpers against real loopback connections. Each test opens an SDL_net
 * scope first, because the sockets made after it depend on that library being started. The tests
 * go from one accepted connection, through a peer that has gone, to a list of descriptors watched
 * together with a wakeup channel. Short waits show silence, while long ones leave a slow machine
 * room to deliver.
 */
#include "network/socket_io.hpp"

#include "network/loopback.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

using korvane::test::loopback;
namespace platform = network::platform;

bool is_nonblocking(TCPsocket s)
{
	// A negative descriptor stops the test before fcntl() is called, so a missing socket counts as
	// blocking.
	const int fd = platform::socket_descriptor(s);
	return fd >= 0 && (fcntl(fd, F_GETFL, 0) & O_NONBLOCK) != 0;
}

TEST(socket_io_test, finds_descriptors_and_switches_listening_and_accepted_sockets)
{
	korvane::test::sdl_net_scope net;
	IPaddress listen_ip;
	ASSERT_EQ(SDLNet_ResolveHost(&listen_ip, nullptr, static_cast<Uint16>(korvane::test::free_port())), 0);
	TCPsocket server = SDLNet_TCP_Open(&listen_ip);
	ASSERT_NE(server, nullptr);
	ASSERT_GE(platform::socket_descriptor(server), 0);
	EXPECT_TRUE(platform::set_nonblocking(server));
	EXPECT_TRUE(is_nonblocking(server));

	IPaddress ip;
	// listen_ip.port is in network byte order while SDLNet_ResolveHost() expects the host's, so
	// SDLNet_Read16() converts it back.
	SDLNet_ResolveHost(&ip, "127.0.0.1", SDLNet_Read16(&listen_ip.port));
	TCPsocket client = SDLNet_TCP_Open(&ip);
	ASSERT_NE(client, nullptr);
	TCPsocket accepted = nullptr;
	ASSERT_TRUE(korvane::test::wait_until([&] { return (accepted = SDLNet_TCP_Accept(server)) != nullptr; }));
	EXPECT_NE(platform::socket_descriptor(accepted), platform::socket_descriptor(client));
	EXPECT_TRUE(platform::set_nonblocking(accepted));
	EXPECT_TRUE(is_nonblocking(accepted));

	// Nothing to read yet: a non-blocking read returns at once.
	char c;
	const platform::transfer_result r = platform::receive_some(accepted, &c, 1);
	EXPECT_EQ(r.count, 0u);
	EXPECT_FALSE(r.closed || r.failed);
	EXPECT_EQ(platform::wait_readable(accepted, 20), platform::wait_result::timed_out);

	EXPECT_EQ(platform::send_some(client, "x", 1).count, 1u);
	EXPECT_EQ(platform::wait_readable(accepted, 2000), platform::wait_result::ready);
	EXPECT_EQ(platform::receive_some(accepted, &c, 1).count, 1u);
	EXPECT_EQ(c, 'x');

	SDLNet_TCP_Close(client);
	// End of stream also makes a socket readable; the read that follows reports closed instead of
	// a byte count.
	EXPECT_EQ(platform::wait_readable(accepted, 2000), platform::wait_result::ready);
	EXPECT_TRUE(platform::receive_some(accepted, &c, 1).closed);
	SDLNet_TCP_Close(accepted);
	SDLNet_TCP_Close(server);

	EXPECT_EQ(platform::socket_descriptor(nullptr), -1);
}

TEST(socket_io_test, sending_to_a_closed_peer_fails_without_sigpipe)
{
	korvane::test::sdl_net_scope net;
	loopback link;
	link.close_peer();
	// The first sends may still be taken by the kernel; the reset shows up soon after.
	const std::string chunk(65536, 'z');
	bool failed = false;
	for(int i = 0; i < 200 && !failed; ++i) {
		// At most 200 chunks of 65536 bytes are offered. An unhandled SIGPIPE would end the whole
		// test program here, so reaching the check below is part of the result.
		failed = platform::send_some(link.pool_side(), chunk.data(), chunk.size()).failed;
		korvane::test::sleep_ms(1);
	}
	EXPECT_TRUE(failed);
}

TEST(socket_io_test, waiting_on_many_descriptors_and_being_woken)
{
	korvane::test::sdl_net_scope net;
	loopback quiet, talking;
	platform::wakeup_channel wake;
	std::vector<platform::watched_descriptor> fds{{wake.descriptor(), false},
		{platform::socket_descriptor(quiet.pool_side()), false},
		{platform::socket_descriptor(talking.pool_side()), false}};

	EXPECT_EQ(platform::wait_any_readable(fds, 20), platform::wait_result::timed_out);
	talking.peer_write("x");
	EXPECT_EQ(platform::wait_any_readable(fds, 5000), platform::wait_result::ready);
	EXPECT_FALSE(fds[0].ready);
	EXPECT_FALSE(fds[1].ready);
	EXPECT_TRUE(fds[2].ready);

	// A signal stays until drained, however often it was given.
	fds.resize(1);
	// The list now holds the wake descriptor alone. The byte sent to talking is still unread and
	// would otherwise keep the waits below ready, whatever the channel did.
	wake.signal();
	wake.signal();
	EXPECT_EQ(platform::wait_any_readable(fds, 5000), platform::wait_result::ready);
	EXPECT_TRUE(fds[0].ready);
	EXPECT_EQ(platform::wait_any_readable(fds, 0), platform::wait_result::ready);
	wake.drain();
	EXPECT_EQ(platform::wait_any_readable(fds, 0), platform::wait_result::timed_out);
}

} // namespace
