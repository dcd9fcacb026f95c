#pragma once

// The administration command pipe under the run directory. It is named but
// never opened on this platform, so it never yields a line.

#include <deque>
#include <string>

class input_stream
{
public:
	explicit input_stream(const std::string& path);
	input_stream(const input_stream&) = delete;
	input_stream& operator=(const input_stream&) = delete;

	/** One command line into @a line; false when there is none (always, here). */
	bool read_line(std::string& line);

	const std::string& path() const { return pipe_path_; }

private:
	int pipe_descriptor_;
	std::string pipe_path_;
	std::deque<char> pending_bytes_;
};
