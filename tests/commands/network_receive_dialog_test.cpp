// The wait for a whole network message under its framed dialog: over a real
// loopback connection of this process, on the dummy-driver screen, with the
// player's clicks pushed through the event queue.

#include "commands/network_dialogs.hpp"

#include "network/network.hpp"
#include "support/kvl_text.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "widgets/dialog_support.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;

class network_receive_dialog_test : public korvane::test::dialog_screen
{
protected:
	void SetUp() override
	{
		dialog_screen::SetUp();
		server_ = std::make_unique<network::server_manager>(port_);
		client_ = network::connect_blocking("127.0.0.1", port_);
		for(int i = 0; i < 2000 && accepted_ == 0; ++i) {
			accepted_ = network::accept_connection();
			SDL_Delay(1);
		}
		ASSERT_NE(accepted_, 0);
	}

	/** Idle passes that give the transport real time (the dialog's own waits are on the test clock). */
	std::vector<step> patience(int passes = 2000)
	{
		return std::vector<step>(static_cast<std::size_t>(passes),
			[] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
	}

	/** Clicks the middle of the dialog's button, found by its colour below the frame's interior. */
	step click_cancel()
	{
		return [this] {
			const int w = video.width(), h = video.height();
			int left = w, right = -1, top = h, bottom = -1;
			for(int y = h / 2 + 40; y < std::min(h, h / 2 + 120); ++y) {
				for(int x = w / 2 - 150; x < w / 2 + 150; ++x) {
					if(near(at(x, y), korvane::test::colours::button)) {
						left = std::min(left, x);
						right = std::max(right, x);
						top = std::min(top, y);
						bottom = std::max(bottom, y);
					}
				}
			}
			ASSERT_GE(right, left) << "no button drawn below the frame";
			const int x = (left + right) / 2, y = (top + bottom) / 2;
			SDL_Event e[3]{motion(x, y), mouse_button(true, x, y), mouse_button(false, x, y)};
			for(SDL_Event& one : e) {
				SDL_PushEvent(&one);
			}
		};
	}

	int port_ = korvane::test::free_port();
	network::manager manager_{1, 0};
	std::unique_ptr<network::server_manager> server_;
	network::connection client_ = 0;
	network::connection accepted_ = 0;
};

TEST_F(network_receive_dialog_test, a_whole_message_ends_the_wait_with_its_connection)
{
	const config doc = parse("[next_scenario]\nid=\"chain_2\"\n[side]\nside=\"1\"\n[/side]\n[/next_scenario]\n");
	config got = parse("[left_over]\n[/left_over]\n");
	std::string shot;
	// The first pass found nothing: the message leaves the other end only now.
	script = join({{[&] {
					   EXPECT_EQ(got, config()) << "the document is emptied first";
					   shot = korvane::test::save_screenshot(video.get_surface());
					   network::send_data(doc, accepted_, true);
				   }},
		patience()});
	EXPECT_EQ(dialogs::network_receive_dialog(screen, "Downloading next scenario...", got), client_);
	EXPECT_EQ(kvl_string(got), kvl_string(doc));
	EXPECT_FALSE(shot.empty());
}

TEST_F(network_receive_dialog_test, cancel_ends_the_wait_with_nothing_and_restores_the_screen)
{
	const SDL_Rect area{0, 0, static_cast<Uint16>(video.width()), static_cast<Uint16>(video.height())};
	const std::string before = region(area);
	config got;
	script = join({{idle(), click_cancel()}, patience(10)});
	EXPECT_EQ(dialogs::network_receive_dialog(screen, "Downloading next scenario...", got), 0);
	EXPECT_EQ(got, config());
	EXPECT_EQ(region(area), before);
}

TEST_F(network_receive_dialog_test, an_unreadable_message_ends_the_wait_with_what_happened)
{
	// The message waited for may be the one refused: the player hears why
	// instead of waiting for ever.
	const std::string junk = "\x1f\x8b not gzip at all";
	config got;
	script =
		join({{[&] { network::send_raw_data(junk.data(), static_cast<int>(junk.size()), accepted_); }}, patience()});
	try {
		dialogs::network_receive_dialog(screen, "Getting game data...", got, client_);
		ADD_FAILURE() << "the wait went on";
	} catch(const config::error& e) {
		EXPECT_EQ(e.message.rfind("A message from the network could not be read: ", 0), 0u) << e.message;
	}
	EXPECT_EQ(got, config());
}

TEST_F(network_receive_dialog_test, escape_cancels_the_wait_but_not_the_escape_held_as_it_began)
{
	config got;
	script = join({{idle()}, press(SDLK_ESCAPE), patience(10)});
	EXPECT_EQ(dialogs::network_receive_dialog(screen, "Reading from Server...", got, client_), 0);
	EXPECT_EQ(got, config());

	// The Escape that closed the screen before is still down: it cancels
	// nothing until it is let go and pressed again.
	const config doc = parse("[next_scenario]\nid=\"chain_2\"\n[/next_scenario]\n");
	input.set_key(SDLK_ESCAPE);
	script = join({{idle(), [&] { network::send_data(doc, accepted_, true); }}, patience()});
	next_step_from_start();
	EXPECT_EQ(dialogs::network_receive_dialog(screen, "Reading from Server...", got, client_), client_);
	EXPECT_EQ(kvl_string(got), kvl_string(doc));
	input.release_keys();
}

TEST_F(network_receive_dialog_test, escape_cancels_a_connect_that_hangs)
{
	// A listening socket whose queue is full drops new connections' first
	// packets: a connect to it hangs as one to a host that drops them does.
	const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(listener, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof addr;
	ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
	ASSERT_EQ(::listen(listener, 0), 0);
	ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
	std::vector<int> fillers;
	for(int i = 0; i < 3; ++i) {
		fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
		::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(100));

	int flips = 0;
	screen.on_flip = [&] {
		// Pressed once the wait is under way, and held.
		if(++flips == 5) {
			input.set_key(SDLK_ESCAPE);
		}
	};
	const auto started = std::chrono::steady_clock::now();
	EXPECT_EQ(dialogs::network_connect_dialog(screen, "Connecting to Server...", "127.0.0.1", ntohs(addr.sin_port)), 0);
	EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8))
		<< "not cancelled before the time limit";
	screen.on_flip = nullptr;
	input.release_keys();
	for(const int fd : fillers) {
		::close(fd);
	}
	::close(listener);
}

} // namespace
