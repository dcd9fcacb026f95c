// Feeds one text (macros, directives, calls) to the preprocessor as a data file.

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/preprocessor.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>

namespace {
std::string input_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Inclusions resolve under the data directory first: give them a tree of
	// their own, beside the run, that holds only the input file.
	std::error_code ec;
	const std::filesystem::path root = std::filesystem::current_path() / "fuzz-preprocessor-data";
	std::filesystem::remove_all(root, ec);
	std::filesystem::create_directories(root / "data", ec);
	if(ec) {
		std::abort();
	}
	game_config::data_dir = root.string();
	input_file = (root / "data" / "in.cfg").string();
	static lg::output_scope quiet(lg::null_stream());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 65536) {
		return 0;
	}
	{
		std::ofstream out(input_file, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}

	preproc_limits limits;
	limits.max_output = 1 << 20;
	limits.max_inclusions = 200;
	preproc_map defines;
	std::string log;
	// Both error modes: with and without an error log.
	std::string* error_log = size > 0 && (data[0] & 1) ? &log : nullptr;
	try {
		scoped_istream in = preprocess_file("data/in.cfg", &defines, error_log, limits);
		std::streambuf* buf = in->rdbuf();
		std::size_t n = 0;
		while(buf->sbumpc() != std::char_traits<char>::eof()) {
			++n;
		}
		if(n > limits.max_output + 65536) {
			std::abort();
		}
	} catch(const preproc_config::error&) {
	}
	return 0;
}
