/*
 * Counts requests and game endings and prints them as a text report. Requests counted with no call
 * of no_requests between them form one burst, so the receive loop has to end each pass with that
 * call. Samples are kept sorted by name for lookup, and the report sorts a copy by processing
 * time, which leaves that order intact.
 */
#include "server/metrics.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>

metrics::metrics(std::time_t now)
	: longest_burst_(0), current_burst_(0), total_requests_(0), delayed_requests_(0), start_time_(now)
{
}

void metrics::service_request()
{
	// Tested before the increment, so the first request of a burst is not delayed. A single burst
	// of 3 gives 2 delayed requests, and the report shows 1 (33%) as immediate.
	if(current_burst_ > 0) {
		++delayed_requests_;
	}
	++total_requests_;
	++current_burst_;
	longest_burst_ = std::max(longest_burst_, current_burst_);
}

void metrics::no_requests()
{
	current_burst_ = 0;
}

void metrics::record_sample(const simple_kvl::string_span& name, int32_t parse_time, int32_t processing_time)
{
	auto it = std::lower_bound(request_samples_.begin(), request_samples_.end(), name,
		[](const request_sample& s, const simple_kvl::string_span& n) { return s.name < n; });
	if(it == request_samples_.end() || it->name != name) {
		if(request_samples_.size() >= max_request_types) {
			return;
		}
		// The caller's span may not last, so the entry's name refers to a copy. Its address stays
		// valid when sample_names_ grows, because only the owning pointers move.
		sample_names_.emplace_back(name.duplicate());
		const simple_kvl::string_span copy(sample_names_.back().get(), name.size());
		it = request_samples_.insert(it, request_sample{copy, 0, 0, 0});
	}
	it->calls += 1;
	it->parse_time += parse_time;
	it->processing_time += processing_time;
}

void metrics::game_terminated(const std::string& reason)
{
	terminations_[reason] += 1;
}

void metrics::report(std::ostream& out, std::time_t now) const
{
	const long long uptime = static_cast<long long>(now - start_time_);
	out << "METRICS\nUp " << uptime / 86400 << " days, " << (uptime / 3600) % 24 << " hours, "
		<< (uptime / 60) % 60 << " minutes, " << uptime % 60 << " seconds\n";

	const long long immediate = static_cast<long long>(total_requests_) - delayed_requests_;
	// The divisor is at least 1, so a report before the first request does not divide by zero.
	out << total_requests_ << " requests serviced. " << immediate << " ("
		<< immediate * 100 / std::max(total_requests_, 1) << "%) "
		<< " requests were serviced immediately\n";
	out << "longest burst of requests was " << longest_burst_ << "\n";

	if(!terminations_.empty()) {
		out << "Games have been terminated in the following ways: \n";
		for(const auto& t : terminations_) {
			out << t.first << ": " << t.second << "\n";
		}
	}

	out << "\n\nRequest types:\n";
	std::vector<request_sample> ordered = request_samples_;
	std::stable_sort(ordered.begin(), ordered.end(),
		[](const request_sample& a, const request_sample& b) { return a.processing_time < b.processing_time; });
	for(const request_sample& s : ordered) {
		out << "'" << s.name << "' called " << s.calls << " times " << s.parse_time << " parsing time, "
			<< s.processing_time << " processing time\n";
	}
}
