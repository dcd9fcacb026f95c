/*
 * Checks the logger's line format, severity filtering, nested scope timing, command-line switches
 * and replaceable clock. The log_test cases write into a string stream and read a fake clock, so
 * whole lines can be compared exactly, with times. Severities, the timestamp switch and the clock
 * are process-wide, which is why the fixture resets the first two around each test and scope
 * objects put back the output and the clock. The last tests replace single clock parts and check
 * that a scope waits for calls still running in them.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// 1970-01-02 03:04:05 UTC
constexpr std::time_t fixed_time = 86400 + 3 * 3600 + 4 * 60 + 5;

// Gives each test a captured output, timestamps switched on and every domain at severity 0, where
// errors alone get through. Members are destroyed in reverse order, so clock and redirect end
// while the counters and the stream they refer to still exist.
class log_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Timestamps are formatted in local time; fixing the zone to UTC makes fixed_time print as
		// 03:04:05 on every machine. tzset makes the C library take up the new value.
		setenv("TZ", "UTC0", 1);
		tzset();
		lg::set_log_domain_severity("all", 0);
		lg::set_log_timestamps(true);
	}
	void TearDown() override
	{
		lg::set_log_domain_severity("all", 0);
		lg::set_log_timestamps(true);
	}

	std::ostringstream out;
	lg::output_scope redirect{out};
	// Counts reads of the wall clock, so that a test can prove a filtered message never asked for
	// the time.
	int wall_calls = 0;
	// The millisecond counter the fake clock returns. It moves only when a test assigns to it,
	// which makes the "took" values exact.
	std::uint32_t ticks = 1000;
	// The null second part leaves the delay function as it was. The lambdas capture this, so they
	// see later changes to ticks.
	lg::clock_scope clock{lg::clock{[this] { return ticks; }, nullptr,
		[this] {
			++wall_calls;
			return fixed_time;
		}}};
};

TEST_F(log_test, line_format_with_and_without_timestamp)
{
	ERR_LOG(lg::log_domain_config) << "bad value\n";
	EXPECT_EQ(out.str(), "19700102 03:04:05 error config: bad value\n");

	out.str("");
	lg::set_log_timestamps(false);
	ERR_LOG(lg::log_domain_network) << "lost " << 3 << "\n";
	EXPECT_EQ(out.str(), "error network: lost 3\n");
}

// Records every write it is given as a piece of its own.
class piece_buf : public std::streambuf
{
public:
	std::vector<std::string> pieces;

protected:
	std::streamsize xsputn(const char* s, std::streamsize n) override
	{
		pieces.emplace_back(s, static_cast<std::size_t>(n));
		return n;
	}
	// Takes single characters that bypass xsputn. For eof there is nothing to store, and not_eof
	// turns it into another value, since returning eof would report a failure to the stream.
	int_type overflow(int_type c) override
	{
		if(!traits_type::eq_int_type(c, traits_type::eof())) {
			pieces.emplace_back(1, traits_type::to_char_type(c));
		}
		return traits_type::not_eof(c);
	}
};

// A message built from several << operands must arrive as one piece. piece_buf has no lock of its
// own, so the threaded part also relies on the logger letting one write through at a time.
TEST_F(log_test, a_message_reaches_the_output_in_one_write)
{
	piece_buf buf;
	std::ostream stream(&buf);
	lg::output_scope to(stream);
	ERR_LOG(lg::log_domain_config) << "bad value " << 42 << " in " << std::string("file") << "\n";
	ASSERT_EQ(buf.pieces.size(), 1u);
	EXPECT_EQ(buf.pieces[0], "19700102 03:04:05 error config: bad value 42 in file\n");

	// Lines of several threads on one stream stay whole.
	buf.pieces.clear();
	lg::set_log_timestamps(false);
	std::vector<std::thread> threads;
	for(int t = 0; t < 4; ++t) {
		threads.emplace_back([t] {
			for(int i = 0; i < 200; ++i) {
				ERR_LOG(lg::log_domain_network) << "thread " << t << " line " << i << "\n";
			}
		});
	}
	// All writers must have finished before pieces is read here without a lock.
	for(std::thread& th : threads) {
		th.join();
	}
	// Four threads with 200 lines each make 800 pieces, provided no line was split or merged.
	ASSERT_EQ(buf.pieces.size(), 800u);
	for(const std::string& p : buf.pieces) {
		// The prefix compared is exactly 22 characters long. The next check finds the first
		// newline at the very end, so a piece cannot hold two lines.
		EXPECT_EQ(p.compare(0, 22, "error network: thread "), 0) << p;
		EXPECT_EQ(p.find('\n'), p.size() - 1) << p;
	}
}

TEST_F(log_test, filtered_messages_are_not_formatted)
{
	lg::set_log_timestamps(false);
	int formatted = 0;
	const auto expensive = [&formatted] { return ++formatted; };
	// The filtered statement must not evaluate its operands at all, so the counter stays 0. The
	// error that follows raises it to 1, which is the value printed.
	DBG_LOG(lg::log_domain_ai) << "value " << expensive() << "\n";
	EXPECT_EQ(formatted, 0);
	ERR_LOG(lg::log_domain_ai) << "value " << expensive() << "\n";
	EXPECT_EQ(formatted, 1);

	// The macros are single statements under an unbraced if/else.
	const bool flag = false;
	if(flag)
		ERR_LOG(lg::log_domain_ai) << "then\n";
	else
		ERR_LOG(lg::log_domain_ai) << "else\n";
	EXPECT_EQ(out.str(), "error ai: value 1\nerror ai: else\n");
}

TEST_F(log_test, timestamps_are_on_at_start)
{
	// The fixture restores the start value after every test.
	EXPECT_TRUE(lg::log_timestamps());
}

TEST_F(log_test, severity_filters_per_domain)
{
	lg::set_log_timestamps(false);
	INF_LOG(lg::log_domain_config) << "dropped\n";
	EXPECT_EQ(out.str(), "");

	// Severity 2 lets errors, warnings and info through and holds back debug, which is 3. The
	// setting belongs to the one domain, so general still drops its info line.
	ASSERT_TRUE(lg::set_log_domain_severity("config", 2));
	INF_LOG(lg::log_domain_config) << "kept\n";
	DBG_LOG(lg::log_domain_config) << "still dropped\n";
	WRN_LOG(lg::log_domain_config) << "warned\n";
	INF_LOG(lg::log_domain_general) << "other domain dropped\n";
	EXPECT_EQ(out.str(), "info config: kept\nwarning config: warned\n");

	EXPECT_TRUE(lg::logger_debug.dont_log(lg::log_domain_config));
	EXPECT_FALSE(lg::logger_info.dont_log(lg::log_domain_config));
	EXPECT_FALSE(lg::logger_error.dont_log(lg::log_domain_general));
}

TEST_F(log_test, all_sets_every_domain_and_names_are_case_sensitive)
{
	EXPECT_TRUE(lg::set_log_domain_severity("all", 3));
	for(const char* name : {"general", "ai", "config", "display", "engine", "network", "server", "filesystem", "audio",
			"notifs", "replay"}) {
		EXPECT_EQ(lg::get_log_domain_severity(name), 3) << name;
	}
	lg::set_log_domain_severity("all", 0);
	// An unknown name, or one in the wrong case, returns false and leaves the config domain at 0.
	EXPECT_FALSE(lg::set_log_domain_severity("Config", 2));
	EXPECT_FALSE(lg::set_log_domain_severity("", 2));
	EXPECT_EQ(lg::get_log_domain_severity("config"), 0);
}

TEST_F(log_test, filtered_message_gets_null_stream_and_no_timestamp)
{
	// A filtered logger hands out the shared null stream, so callers can write to it without
	// checking first.
	std::ostream& s = lg::logger_info.get_stream(lg::log_domain_engine);
	EXPECT_EQ(&s, &lg::null_stream());
	s << "discarded " << 42 << "\n";
	EXPECT_TRUE(s.good());
	EXPECT_EQ(out.str(), "");
	EXPECT_EQ(wall_calls, 0);
}

// Each scope measures from its own start: parse runs from 1005 to 1030, 25 ms, and load from 1000
// to 1042, 42 ms. An END line has the same indent as its BEGIN.
TEST_F(log_test, nested_scopes_indent_and_time)
{
	lg::set_log_domain_severity("engine", 3);
	lg::set_log_timestamps(false);
	{
		lg::scope_logger outer(lg::log_domain_engine, "load");
		ticks = 1005;
		{
			lg::scope_logger inner(lg::log_domain_engine, "parse");
			EXPECT_EQ(lg::scope_depth(), 2);
			ticks = 1030;
		}
		ticks = 1042;
	}
	EXPECT_EQ(out.str(), "BEGIN: load\n"
						 "  BEGIN: parse\n"
						 "  END: parse (took 25ms)\n"
						 "END: load (took 42ms)\n");
	EXPECT_EQ(lg::scope_depth(), 0);
}

TEST_F(log_test, scope_timestamp_stands_before_begin_indent_and_after_end_indent)
{
	lg::set_log_domain_severity("ai", 3);
	lg::scope_logger outer(lg::log_domain_ai, "turn");
	// Drops the outer scope's BEGIN line; its depth remains and gives the inner scope two spaces
	// of indent.
	out.str("");
	{
		lg::scope_logger inner(lg::log_domain_ai, "attack");
	}
	EXPECT_EQ(out.str(), "19700102 03:04:05   BEGIN: attack\n"
						 "  19700102 03:04:05 END: attack (took 0ms)\n");
}

TEST_F(log_test, ticks_wrap_around)
{
	lg::set_log_domain_severity("general", 3);
	lg::set_log_timestamps(false);
	// The counter passes its 32-bit limit inside the scope. Unsigned subtraction still gives the
	// true distance: 16 steps up to zero and 16 after it, 32 ms.
	ticks = 0xfffffff0u;
	{
		lg::scope_logger s(lg::log_domain_general, "wrap");
		ticks = 0x10u;
	}
	EXPECT_EQ(out.str(), "BEGIN: wrap\nEND: wrap (took 32ms)\n");
}

TEST_F(log_test, filtered_scopes_write_nothing_but_count_depth)
{
	{
		// Still at severity 0, this scope starts silent. It also writes no END line although the
		// severity is raised before it closes, so a scope must settle at its start whether it
		// writes.
		lg::scope_logger outer(lg::log_domain_engine, "load");
		EXPECT_EQ(lg::scope_depth(), 1);
		lg::set_log_domain_severity("engine", 3);
		lg::set_log_timestamps(false);
		lg::scope_logger inner(lg::log_domain_engine, "parse");
	}
	// The inner one is indented because the outer one counted, though it was silent.
	EXPECT_EQ(out.str(), "  BEGIN: parse\n  END: parse (took 0ms)\n");
	EXPECT_EQ(lg::scope_depth(), 0);
}

TEST_F(log_test, list_of_domains)
{
	const std::string builtin = "general, ai, config, display, engine, network, server, filesystem, audio, notifs, replay";
	const std::string before = lg::list_log_domains();
	// Compares only the beginning, since other code in the test program may have registered
	// domains of its own.
	EXPECT_EQ(before.compare(0, builtin.size(), builtin), 0) << before;

	// Constructing a domain appends its name to the list, with info filtered until its severity is
	// raised. Being static, the object outlives this test.
	static lg::log_domain extra("korvane-test-extra");
	EXPECT_EQ(lg::list_log_domains(), before + ", korvane-test-extra");
	EXPECT_STREQ(extra.name(), "korvane-test-extra");
	EXPECT_TRUE(lg::logger_info.dont_log(extra));
	EXPECT_TRUE(lg::set_log_domain_severity("korvane-test-extra", 2));
	EXPECT_FALSE(lg::logger_info.dont_log(extra));
}

TEST_F(log_test, log_switches)
{
	struct row
	{
		const char* arg;
		lg::log_switch_result result;
		const char* err;
	};
	const row rows[] = {
		{"--help", lg::log_switch_result::not_log_switch, ""},
		{"--log-info=general", lg::log_switch_result::applied, ""},
		{"--log-debug", lg::log_switch_result::unknown_option, "unknown option: --log-debug\n"},
		{"--log-verbose=all", lg::log_switch_result::unknown_level, "unknown debug level: verbose\n"},
		{"--log-info=general,nowhere", lg::log_switch_result::unknown_domain, "unknown debug domain: nowhere\n"},
		{"--log-info=", lg::log_switch_result::unknown_domain, "unknown debug domain: \n"},
		{"--log-warning=ai,,config", lg::log_switch_result::unknown_domain, "unknown debug domain: \n"},
		{"--log-debug=all", lg::log_switch_result::applied, ""},
	};
	for(const row& r : rows) {
		// Switches change process-wide severities, so each row starts again from 0.
		lg::set_log_domain_severity("all", 0);
		std::ostringstream err;
		EXPECT_EQ(lg::apply_log_switch(r.arg, err), r.result) << r.arg;
		EXPECT_EQ(err.str(), r.err) << r.arg;
		if(std::string(r.arg) == "--log-debug=all") {
			EXPECT_EQ(lg::get_log_domain_severity("replay"), 3);
		}
		if(std::string(r.arg) == "--log-info=general,nowhere") {
			EXPECT_EQ(lg::get_log_domain_severity("general"), 2) << "names before the bad one stay set";
		}
		// Names are applied from left to right until one is unknown. The empty name between the
		// commas stops the run: ai is already at 1, while config is never reached.
		if(std::string(r.arg) == "--log-warning=ai,,config") {
			EXPECT_EQ(lg::get_log_domain_severity("ai"), 1);
			EXPECT_EQ(lg::get_log_domain_severity("config"), 0);
		}
	}
	EXPECT_EQ(lg::level_from_name("error"), 0);
	EXPECT_EQ(lg::level_from_name("debug"), 3);
	EXPECT_EQ(lg::level_from_name("Debug"), -1);
}

TEST_F(log_test, format_timestamp_uses_local_time)
{
	EXPECT_EQ(lg::format_timestamp(fixed_time, "%H:%M"), "03:04");
	EXPECT_EQ(lg::format_timestamp(fixed_time, ""), "");
}

TEST(data_problem_stream, lines_are_read_back_and_state_cleared)
{
	std::stringstream& s = lg::data_problem_stream();
	s << "side 3 has no leader\n"
	  << "unknown unit type 'Troll'\n";
	std::string line;
	std::vector<std::string> lines;
	while(std::getline(s, line)) {
		lines.push_back(line);
	}
	// The loop ends by setting the stream's eof and fail bits. Without clear, the next write to
	// this shared stream would be ignored.
	s.clear();
	EXPECT_EQ(lines, (std::vector<std::string>{"side 3 has no leader", "unknown unit type 'Troll'"}));
	s << "next\n";
	ASSERT_TRUE(std::getline(s, line));
	EXPECT_EQ(line, "next");
	s.clear();
}

TEST(null_streambuf, accepts_everything)
{
	lg::null_streambuf buf;
	std::ostream os(&buf);
	os << std::string(10000, 'x') << 1.5 << std::endl;
	EXPECT_TRUE(os.good());
}

TEST(process_clock, a_scope_replaces_the_parts_it_gives_and_restores_the_clock_before_it)
{
	std::vector<std::uint32_t> waits;
	{
		const lg::clock_scope outer{lg::clock{[] { return std::uint32_t(100); },
			[&waits](std::uint32_t ms) { waits.push_back(ms); }, [] { return std::time_t(5); }}};
		EXPECT_EQ(lg::get_ticks(), 100u);
		EXPECT_EQ(lg::since(40), 60u);
		// 100 - 101 in unsigned 32-bit arithmetic is 0xffffffff, so a start time later than now
		// looks like a very long wait.
		EXPECT_EQ(lg::since(101), 0xffffffffu) << "the difference wraps as the counter does";
		EXPECT_EQ(lg::steady_now().time_since_epoch(), std::chrono::milliseconds(100));
		{
			// A part not given stays the outer scope's.
			const lg::clock_scope inner{lg::clock{[] { return std::uint32_t(200); }}};
			EXPECT_EQ(lg::get_ticks(), 200u);
			// The inner scope supplies only ticks, so this wait lands in the outer scope's
			// recorder, and the list ends as 1, 7.
			lg::delay(1);
			EXPECT_EQ(lg::wall_time(), std::time_t(5));
		}
		EXPECT_EQ(lg::get_ticks(), 100u);
		lg::delay(7);
		EXPECT_EQ(lg::wall_time(), std::time_t(5));
	}
	EXPECT_EQ(waits, (std::vector<std::uint32_t>{1, 7}));
	// The fake time was 5; a value above a billion seconds, reached in 2001, shows that the real
	// clock is back.
	EXPECT_GT(lg::wall_time(), std::time_t(1000000000));
	const auto before = std::chrono::steady_clock::now();
	lg::delay(20);
	EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20)) << "the real wait sleeps";
}

TEST(process_clock, a_part_may_read_the_clock_itself)
{
	// The wall-clock part calls get_ticks while wall_time is still running, so the clock must
	// allow such a nested call without blocking itself.
	const lg::clock_scope clock{lg::clock{[] { return std::uint32_t(4321); }, nullptr,
		[] { return static_cast<std::time_t>(lg::get_ticks()); }}};
	EXPECT_EQ(lg::wall_time(), std::time_t(4321));
}

// Ending a scope must wait for a call already inside one of its parts, because the part may use
// captured variables that die with the caller. One thread is held inside the fake delay while
// another ends the scope.
TEST(process_clock, a_scope_ends_only_once_a_call_of_its_parts_on_another_thread_has_left)
{
	std::atomic<bool> entered{false};
	std::atomic<bool> release{false};
	std::atomic<int> calls{0};
	const auto held_wait = [&](std::uint32_t) {
		++calls;
		entered = true;
		while(!release) {
			std::this_thread::yield();
		}
	};
	// Held by pointer so that another thread can end the scope at a chosen moment.
	auto scope = std::make_unique<lg::clock_scope>(lg::clock{nullptr, held_wait});
	std::thread waiter([] { lg::delay(1); });
	// Waits until the delay is really running; otherwise the scope could end first and the test
	// would prove nothing.
	while(!entered) {
		std::this_thread::yield();
	}
	std::atomic<bool> ended{false};
	// Runs on its own thread because reset is expected to block until release is set, which this
	// thread does further down.
	std::thread ender([&] {
		scope.reset();
		ended = true;
	});
	// Gives the ending thread time to reach reset. On a slow machine it may not get there, and
	// then the check below passes without having tested the wait.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(ended) << "the scope ended while its delay was still running";
	release = true;
	ender.join();
	waiter.join();
	EXPECT_TRUE(ended);
	// Goes to the restored clock, so the counter stays at the one call made by waiter.
	lg::delay(1);
	EXPECT_EQ(calls, 1) << "an ended scope's part is called no more";
}

} // namespace
