/*
 * Runs the command line parser on in-memory argument lists and checks the options it fills in, the
 * exit code it returns, the text it prints and the log severities it leaves behind. Each case goes
 * through run(), which starts with fresh options and streams, so that the process-wide log
 * severities are the only state one case can hand to the next. Tests whose switches may change
 * these hold a severities_scope until they end. An exit without a value means that parsing went
 * through and the server is to start.
 */
#include "server/command_line.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A domain missing here would carry the severity a test gave it over into the tests that follow.
const char* const domains[] = {"general", "ai", "config", "display", "engine", "network", "server", "filesystem",
	"audio", "notifs", "replay"};

/** Restores every domain's severity, as the switches change them. */
struct severities_scope
{
	severities_scope()
	{
		for(const char* d : domains) {
			saved.push_back(lg::get_log_domain_severity(d));
		}
	}
	~severities_scope()
	{
		// saved[i] belongs to domains[i], as the constructor filled it in the order of the list.
		for(std::size_t i = 0; i < saved.size(); ++i) {
			lg::set_log_domain_severity(domains[i], saved[i]);
		}
	}
	std::vector<int> saved;
};

struct run_result
{
	std::optional<int> exit;
	server_options options;
	std::string out;
	std::string err; ///< standard error and the log together
};

run_result run(std::vector<std::string> args)
{
	// The parser takes the program's name as the first argument, as in argv; the usage text
	// repeats it.
	args.insert(args.begin(), "korvaned");
	run_result r;
	std::ostringstream out;
	std::ostringstream err;
	{
		// The log and the error stream share one buffer, so a case need not know which of them a
		// message takes. The scope ends before the buffer is read.
		lg::output_scope log_to(err);
		r.exit = parse_command_line(args, r.options, out, err, "1.4.1");
	}
	r.out = out.str();
	r.err = err.str();
	return r;
}

TEST(command_line, settings)
{
	severities_scope keep;
	// A thread count of 50 or -1 comes out as 30, while 0 stays 0 and no switch gives 5. A bare
	// port and --port set the same option, so in "--port 4000 5000" the later one, 5000, wins.
	struct
	{
		std::vector<std::string> args;
		int port, min_threads, max_threads;
		std::string config;
		int sample_frequency;
	} cases[] = {
		{{}, 15000, 5, 0, "", 1},
		{{"4000"}, 4000, 5, 0, "", 1},
		{{"-p", "4000"}, 4000, 5, 0, "", 1},
		{{"--port", "4000", "5000"}, 5000, 5, 0, "", 1},
		{{"-t", "50"}, 15000, 30, 0, "", 1},
		{{"-t", "-1"}, 15000, 30, 0, "", 1},
		{{"--threads", "0", "-T", "8"}, 15000, 0, 8, "", 1},
		{{"-c", "/etc/k.cfg", "", "--max-threads", "3"}, 15000, 5, 3, "/etc/k.cfg", 1},
		{{"--config", "a.cfg", "--request_sample_frequency", "3"}, 15000, 5, 0, "a.cfg", 3},
		{{"--request_sample_frequency", "0"}, 15000, 5, 0, "", 0},
	};
	for(const auto& c : cases) {
		const run_result r = run(c.args);
		SCOPED_TRACE(::testing::PrintToString(c.args));
		EXPECT_FALSE(r.exit.has_value());
		EXPECT_EQ(r.options.port, c.port);
		EXPECT_EQ(r.options.min_threads, c.min_threads);
		EXPECT_EQ(r.options.max_threads, c.max_threads);
		EXPECT_EQ(r.options.config_file, c.config);
		EXPECT_EQ(r.options.request_sample_frequency, c.sample_frequency);
	}
}

TEST(command_line, ends_at_once)
{
	severities_scope keep;
	// Arguments are handled from left to right: --version ends the run before --bogus is looked
	// at, and a valid "-p 4000" does not save the --port without a value after it.
	struct
	{
		std::vector<std::string> args;
		int exit;
		std::string out;
		std::string err; ///< a part of what goes to the log or standard error
	} cases[] = {
		{{"-V"}, 0, "Korvane Chronicles server 1.4.1\n", ""},
		{{"--version", "--bogus"}, 0, "Korvane Chronicles server 1.4.1\n", ""},
		{{"-d"}, -1, "", "Running as a daemon is not supported on this platform\n"},
		{{"-m"}, command_line_error, "", "unknown option: -m\n"},
		{{"-c"}, command_line_error, "", "the option -c needs a value\n"},
		{{"-p", "4000", "--port"}, command_line_error, "", "the option --port needs a value\n"},
		{{"-t"}, command_line_error, "", "the option -t needs a value\n"},
		{{"-T"}, command_line_error, "", "the option -T needs a value\n"},
		{{"--request_sample_frequency"}, command_line_error, "",
			"the option --request_sample_frequency needs a value\n"},
		{{"--request_sample_frequency", "-3"}, command_line_error, "",
			"invalid value for --request_sample_frequency: '-3'\n"},
		{{"--log-debug"}, command_line_error, "", "unknown option: --log-debug\n"},
		{{"--log-loud=server"}, command_line_error, "", "unknown debug level: loud\n"},
		{{"--log-info=server,nowhere"}, command_line_error, "", "unknown debug domain: nowhere\n"},
		{{"--log-info="}, command_line_error, "", "unknown debug domain: \n"},
		{{"word"}, command_line_error, "", "invalid value for the port: 'word'\n"},
		{{"-p", "70000"}, command_line_error, "", "invalid value for the port: '70000'\n"},
		{{"-p", "12ab"}, command_line_error, "", "invalid value for the port: '12ab'\n"},
		{{"-t", "many"}, command_line_error, "", "invalid value for -t: 'many'\n"},
		{{"-T", "-2"}, command_line_error, "", "invalid value for -T: '-2'\n"},
	};
	for(const auto& c : cases) {
		const run_result r = run(c.args);
		SCOPED_TRACE(::testing::PrintToString(c.args));
		// Has to stop the test on failure, as the next line dereferences the value.
		ASSERT_TRUE(r.exit.has_value());
		EXPECT_EQ(*r.exit, c.exit);
		EXPECT_EQ(r.out, c.out);
		// Looked for as a part, so other text in the log does no harm; standard output has to
		// match in full.
		EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
	}
}

TEST(command_line, usage)
{
	const run_result r = run({"-h"});
	ASSERT_EQ(r.exit, 0);
	EXPECT_EQ(r.out, server_usage("korvaned"));
	EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
		"usage: korvaned [-dvV] [-c path] [-p port] [-t n] [-T n] [--log-<level>=<domains>] [port]");
	// Every option the parser takes, and nothing it refuses.
	for(const char* option : {"  -c, --config <path> ", "  -d, --daemon ", "  -h, --help ", "  --hash-password ",
			"  --log-<level>=", "  -p, --port <port> ", "  --request_sample_frequency <n>\n", "  -t, --threads <n> ",
			"  -T, --max-threads <n> ", "  -v, --verbose ", "  -V, --version "}) {
		// The two leading spaces tie the match to an entry of the option list, not to the synopsis
		// in the first line.
		EXPECT_NE(r.out.find(option), std::string::npos) << option;
	}
	// The parser refuses -m as unknown, so the usage must not offer it.
	EXPECT_EQ(r.out.find("-m "), std::string::npos);
	EXPECT_EQ(r.out.find("as a daemon"), std::string::npos);
}

TEST(command_line, log_switches_apply_in_order)
{
	severities_scope keep;
	// -v raises every domain looked at here to 3, then the second switch lowers server to 0. In
	// the opposite order server would end at 3 as well.
	const run_result r = run({"-v", "--log-error=server"});
	ASSERT_FALSE(r.exit.has_value());
	EXPECT_EQ(lg::get_log_domain_severity("server"), 0);
	EXPECT_EQ(lg::get_log_domain_severity("network"), 3);
	EXPECT_EQ(lg::get_log_domain_severity("config"), 3);

	// The names before an unknown one are set.
	const run_result bad = run({"--log-warning=ai,nowhere"});
	EXPECT_EQ(bad.exit, command_line_error);
	EXPECT_EQ(lg::get_log_domain_severity("ai"), 1);
}

} // namespace
