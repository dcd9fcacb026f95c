#pragma once

// What the fuzz targets share: a failed check that stops the run, the game's
// own data read from the source tree, fuzzed bytes read as a KVL document or
// as a command line.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fuzz {

/** Turns every log domain off, once: hostile inputs make many error lines. */
inline void quiet_logs()
{
	static const bool quiet = [] {
		lg::set_log_domain_severity("all", -1);
		return true;
	}();
	(void)quiet;
}

/** Stops the run where @a ok is false, so the fuzzer keeps the input. */
inline void check(bool ok)
{
	if(!ok) {
		std::abort();
	}
}

/** The source tree's data directory, preprocessed and parsed into @a game_cfg. */
inline void read_game_data(config& game_cfg)
{
	game_config::data_dir = KORVANE_SOURCE_DIR;
	std::unique_ptr<std::istream> in(preprocess_file("data/"));
	read_kvl(game_cfg, *in);
}

/** @a data read as KVL text into @a cfg; false where it is not a KVL document. */
inline bool read_kvl_input(config& cfg, const std::uint8_t* data, std::size_t size)
{
	try {
		read_kvl_string(cfg, std::string(reinterpret_cast<const char*>(data), size));
	} catch(const std::exception&) {
		return false;
	}
	return true;
}

/**
 * Makes a fresh folder named after @a stem the working folder (so the user
 * data tree is the target's own), in memory when the system offers it: every
 * save is synced to disk.
 */
inline void enter_scratch_dir(const std::string& stem)
{
	std::string shm = "/dev/shm/" + stem + "_XXXXXX";
	std::string tmp = "/tmp/" + stem + "_XXXXXX";
	const char* dir = ::mkdtemp(shm.data());
	if(dir == nullptr) {
		dir = ::mkdtemp(tmp.data());
	}
	if(dir == nullptr || ::chdir(dir) != 0) {
		std::abort();
	}
}

/** Whether @a text begins with @a prefix. */
inline bool starts_with(const std::string& text, const char* prefix)
{
	return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

/** A command line: @a program, then @a data split at zero bytes (at most 64 arguments). */
struct argument_vector
{
	argument_vector(const char* program, const std::uint8_t* data, std::size_t size) : args{program}
	{
		std::string current;
		for(std::size_t i = 0; i < size && args.size() < 64; ++i) {
			if(data[i] == 0) {
				args.push_back(current);
				current.clear();
			} else {
				current += static_cast<char>(data[i]);
			}
		}
		args.push_back(current);
		for(const std::string& a : args) {
			argv.push_back(a.c_str());
		}
		argv.push_back(nullptr);
	}
	int argc() const { return static_cast<int>(args.size()); }

	std::vector<std::string> args;
	std::vector<const char*> argv;
};

} // namespace fuzz
