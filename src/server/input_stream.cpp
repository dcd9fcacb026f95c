/*
 * Keeps the pipe's path and hands out buffered bytes as one line, given an open descriptor.
 */
#include "server/input_stream.hpp"

input_stream::input_stream(const std::string& path) : pipe_descriptor_(-1), pipe_path_(path)
{
}

bool input_stream::read_line(std::string& line)
{
	if(pipe_descriptor_ < 0 || pending_bytes_.empty()) {
		return false;
	}
	line.assign(pending_bytes_.begin(), pending_bytes_.end());
	pending_bytes_.clear();
	return true;
}
