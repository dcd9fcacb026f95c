/*
 * Records requests, terminations and timing samples in a metrics object and checks its report as
 * one text, or its table of samples directly. The tests choose both the start time and the time of
 * the report, which fixes the uptime line.
 */
#include "server/metrics.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string report(const metrics& m, std::time_t now)
{
	std::ostringstream out;
	m.report(out, now);
	return out.str();
}

TEST(metrics, empty_report)
{
	// Started and reported at 1000, so the uptime is zero; with no requests at all the share still
	// reads 0%.
	const metrics m(1000);
	EXPECT_EQ(report(m, 1000), "METRICS\nUp 0 days, 0 hours, 0 minutes, 0 seconds\n"
							   "0 requests serviced. 0 (0%)  requests were serviced immediately\n"
							   "longest burst of requests was 0\n\n\nRequest types:\n");
}

TEST(metrics, bursts_terminations_and_samples)
{
	metrics m(0);
	m.service_request();
	m.service_request();
	m.service_request();
	// Ends the burst of three. One of the three counts as serviced immediately, and 1 of 3 is cut
	// to 33%.
	m.no_requests();
	m.game_terminated("out of sync - default");
	m.game_terminated("aborted");
	m.game_terminated("aborted");
	m.record_sample("login", 0, 5);
	m.record_sample("version", 2, 1);
	m.record_sample("login", 0, 5);
	// 90061 is 86400 + 3600 + 60 + 1, one of each unit. Terminations come out by name, not in the
	// order they were recorded, and the two login samples add up to 10.
	EXPECT_EQ(report(m, 90061), "METRICS\nUp 1 days, 1 hours, 1 minutes, 1 seconds\n"
								"3 requests serviced. 1 (33%)  requests were serviced immediately\n"
								"longest burst of requests was 3\n"
								"Games have been terminated in the following ways: \n"
								"aborted: 2\nout of sync - default: 1\n"
								"\n\nRequest types:\n"
								"'version' called 1 times 2 parsing time, 1 processing time\n"
								"'login' called 2 times 0 parsing time, 10 processing time\n");
}

TEST(metrics, keeps_at_most_31_request_types)
{
	metrics m(0);
	std::vector<std::string> names;
	for(int i = 0; i < 32; ++i) {
		// Counting from 100 gives all names three digits, so their order as text is also their
		// order of recording.
		names.push_back("type" + std::to_string(100 + i));
	}
	for(const std::string& n : names) {
		m.record_sample(simple_kvl::string_span(n.c_str()), 0, 0);
	}
	// The table is full at 31 and type131 was dropped, but a type already in it still counts.
	m.record_sample(simple_kvl::string_span(names[0].c_str()), 0, 0);
	ASSERT_EQ(m.request_samples().size(), 31u);
	EXPECT_EQ(m.request_samples().front().calls, 2);
	EXPECT_EQ(m.request_samples().back().name, "type130");
	// The names are the metrics' own copies.
	names.clear();
	EXPECT_EQ(m.request_samples().front().name, "type100");
}

} // namespace
