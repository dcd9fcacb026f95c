#pragma once

// Request and game statistics of the server, shown by the "metrics" command.

#include "base/log.hpp"
#include "server/simple_kvl.hpp"

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class metrics
{
public:
	/** Counts of one request type. */
	struct request_sample
	{
		simple_kvl::string_span name; ///< over a NUL-terminated copy owned by the metrics
		int calls;
		int32_t parse_time;
		int32_t processing_time;
	};

	/** Most request types that are kept; later new types are not recorded. */
	static constexpr std::size_t max_request_types = 31;

	explicit metrics(std::time_t now = lg::wall_time());

	/** Counts one received request of the current receive pass. */
	void service_request();
	/** The current receive pass found no more requests. */
	void no_requests();
	void record_sample(const simple_kvl::string_span& name, int32_t parse_time, int32_t processing_time);
	void game_terminated(const std::string& reason);

	/** Writes the report as of @a now. */
	void report(std::ostream& out, std::time_t now = lg::wall_time()) const;

	int total_requests() const { return total_requests_; }
	const std::vector<request_sample>& request_samples() const { return request_samples_; }

private:
	std::vector<request_sample> request_samples_;
	std::vector<std::unique_ptr<char[]>> sample_names_;
	int longest_burst_;
	int current_burst_;
	int total_requests_;
	int delayed_requests_;
	std::time_t start_time_;
	/** By reason; std::string orders its bytes as unsigned values. */
	std::map<std::string, int> terminations_;
};
