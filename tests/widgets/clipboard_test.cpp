#include "widgets/clipboard.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(clipboard, copy_converts_line_feeds)
{
	struct row
	{
		std::string in, raw;
	};
	const row rows[] = {
		{"one\ntwo", "one\r\ntwo"},
		{"single line", "single line"},
		{"a\r\nb", "a\r\r\nb"},
		{"\n", "\r\n"},
		{"end\n", "end\r\n"},
	};
	for(const row& r : rows) {
		clipboard_copy(r.in);
		EXPECT_EQ(clipboard_detail::raw_contents(), r.raw) << r.in;
	}
	clipboard_copy("one\ntwo");
	EXPECT_EQ(clipboard_detail::raw_contents().size(), 8u);
}

TEST(clipboard, empty_copy_keeps_previous)
{
	clipboard_copy("keep");
	clipboard_copy("");
	EXPECT_EQ(clipboard_paste(), "keep");
}

TEST(clipboard, paste_drops_every_carriage_return)
{
	struct row
	{
		std::string raw, out;
	};
	const row rows[] = {
		{"one\r\ntwo\r\n", "one\ntwo\n"},
		{"lone\rcr", "lonecr"},
		{"", ""},
		{std::string("stop\0after", 10), "stop"},
	};
	for(const row& r : rows) {
		clipboard_detail::set_raw_contents(r.raw);
		EXPECT_EQ(clipboard_paste(), r.out);
	}
}

TEST(clipboard, round_trip)
{
	const std::string text = "line one\nline two\n\nfour";
	clipboard_copy(text);
	EXPECT_EQ(clipboard_paste(), text);
}

// The X11 clipboard: copy and paste with a second X client. These run on SDL's
// x11 driver under a virtual X server (the media_xvfb_tests label).
#if defined(KORVANE_HAVE_X11) && defined(KORVANE_CLIPBOARD_PEER)

#include "media/events.hpp"
#include "media/video.hpp"
#include "support/test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

extern char** environ;

namespace {

bool on_x11()
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	return driver != nullptr && std::string(driver) == "x11" && std::getenv("DISPLAY") != nullptr;
}

class XvfbClipboard : public testing::Test
{
protected:
	void SetUp() override
	{
		if(!on_x11()) {
			GTEST_SKIP() << "needs SDL's x11 driver and an X server: run `ctest -L media_xvfb_tests`";
		}
		video = std::make_unique<CVideo>();
		ASSERT_NE(video->set_mode(640, 480, 0, 0), 0);
		level = std::make_unique<events::event_context>();
	}

	void TearDown() override
	{
		for(pid_t pid : running) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
		level.reset();
		video.reset();
	}

	/** Starts the peer with @a args, its output going to a file; returns its id. */
	pid_t start_peer(const std::vector<std::string>& args, const std::string& out_name)
	{
		std::vector<char*> argv;
		std::string exe = KORVANE_CLIPBOARD_PEER;
		argv.push_back(exe.data());
		std::vector<std::string> copies = args;
		for(std::string& a : copies) {
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		const std::string out = dir.path() + "/" + out_name;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		pid_t pid = 0;
		const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		EXPECT_EQ(rc, 0);
		running.push_back(pid);
		return pid;
	}

	std::string output(const std::string& out_name) { return korvane::test::slurp(dir.path() + "/" + out_name); }

	/** Pumps (answering the peer) until @a done or @a ms; the X server answers in its own time. */
	bool pump_until(const std::function<bool()>& done, Uint32 ms = 5000)
	{
		const Uint32 end = SDL_GetTicks() + ms;
		while(SDL_GetTicks() < end) {
			events::pump();
			if(done()) {
				return true;
			}
			SDL_Delay(2);
		}
		return done();
	}

	/** Pumps until the peer exits; its exit code, or -1 when it did not. */
	int wait_for(pid_t pid)
	{
		int status = 0;
		if(!pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
			return -1;
		}
		running.erase(std::remove(running.begin(), running.end(), pid), running.end());
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	/** Starts an owning peer and waits until it holds the selection. */
	pid_t start_owner(const std::vector<std::string>& args)
	{
		const pid_t pid = start_peer(args, "owner.txt");
		EXPECT_TRUE(pump_until([&] { return output("owner.txt") == "owned\n"; }));
		return pid;
	}

	korvane::test::temp_dir dir;
	std::unique_ptr<CVideo> video;
	std::unique_ptr<events::event_context> level;
	std::vector<pid_t> running;
};

TEST_F(XvfbClipboard, AnotherClientReadsWhatWeCopy)
{
	clipboard_copy("one\ntwo");
	struct row
	{
		const char* target;
		int exit_code;
		std::string out;
	};
	const row rows[] = {
		{"UTF8_STRING", 0, "one\r\ntwo"},
		{"STRING", 0, "one\r\ntwo"},
		{"TARGETS", 0, "TARGETS\nUTF8_STRING\nSTRING\n"},
		{"image/png", 2, ""},
	};
	for(const row& r : rows) {
		const pid_t peer = start_peer({"read", r.target}, "read.txt");
		EXPECT_EQ(wait_for(peer), r.exit_code) << r.target;
		EXPECT_EQ(output("read.txt"), r.out) << r.target;
	}
	// Our own text pastes without a round trip through the server.
	EXPECT_EQ(clipboard_paste(), "one\ntwo");
}

TEST_F(XvfbClipboard, WePasteWhatAnotherClientCopied)
{
	clipboard_copy("ours");
	const pid_t owner = start_owner({"offer", "a\r\nb\rc", "10"});
	// Our loss of the selection arrives through the pump.
	pump_until([] { return false; }, 100);
	EXPECT_EQ(clipboard_paste(), "a\nbc");

	// Copying again takes the selection back; the peer is told and ends.
	clipboard_copy("mine\nagain");
	EXPECT_EQ(wait_for(owner), 0);
	EXPECT_EQ(clipboard_paste(), "mine\nagain");
}

TEST_F(XvfbClipboard, OwnersWithoutTextGiveAnEmptyPaste)
{
	start_owner({"picture", "10"});
	EXPECT_EQ(clipboard_paste(), "");

	// An owner that never answers costs one bounded wait, not a hang.
	start_owner({"mute", "10"});
	const Uint32 before = SDL_GetTicks();
	EXPECT_EQ(clipboard_paste(), "");
	const Uint32 waited = SDL_GetTicks() - before;
	EXPECT_GE(waited, 150u);
	EXPECT_LT(waited, 1000u);
}

} // namespace

#endif
