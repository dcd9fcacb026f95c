#pragma once

// Reading KVL text into a config tree. Every error is a config::error whose
// message carries the position chain, as in
//   Unexpected closing tag at data/a.cfg:12 included from data/b.cfg:40
// With an error log, statement-level errors are appended to it one a line and
// reading goes on with the next line; a tag left open at the end still throws.
// The target is emptied first and keeps what was read before an error.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

class config;

/**
 * What one document from outside may build, counted while it is read: past a
 * bound the reader throws config::error. Elements and attributes are charged
 * about what they take in memory, so a bound on the cost is one on memory.
 */
struct kvl_read_limits
{
	static constexpr std::size_t element_cost = 192;
	static constexpr std::size_t attribute_cost = 112;

	/** Deepest nesting, the root being level 0; 0 leaves the readers' own limit. */
	unsigned max_depth = 0;
	/** Elements times element_cost plus attributes times attribute_cost; 0 for no bound. */
	std::size_t max_cost = 0;

	/**
	 * What a document read from outside (received, or a saved game) may build
	 * for each byte of its text or binary KVL, beside a fixed allowance for
	 * small ones. Set from the costs of the game's own documents
	 * (bench_received_cost: at most 9.1 a byte of text and 45 a byte of binary
	 * KVL, both for a replay of moves) with room to spare.
	 */
	static constexpr std::size_t text_cost_per_byte = 12;
	static constexpr std::size_t binary_cost_per_byte = 64;
	static constexpr std::size_t cost_allowance = std::size_t(8) << 20;
	/** The cost bound of a text of @a bytes from outside. */
	static constexpr std::size_t text_cost_bound(std::size_t bytes)
	{
		return bytes * text_cost_per_byte + cost_allowance;
	}
};

/** What reading @a doc as text charges against kvl_read_limits::max_cost. */
std::size_t kvl_read_cost(const config& doc);

/** Parses the whole stream. */
void read_kvl(config& cfg, std::istream& in, std::string* error_log = nullptr);
/** Parses a text held in memory. */
void read_kvl_string(config& cfg, std::string_view in, std::string* error_log = nullptr);
/** The same within @a limits, without an error log. */
void read_kvl_string(config& cfg, std::string_view in, const kvl_read_limits& limits);
/** The same within @a limits, with an error log. */
void read_kvl_string(config& cfg, std::string_view in, std::string* error_log, const kvl_read_limits& limits);
/**
 * Parses a gzip stream. A stream that is not gzip, is cut short or fails its
 * checksum or length, or inflates to more than data_file_bound() bytes (the
 * bound of a plain file), throws config::error without parsing anything.
 * With @a bounded the text read is within kvl_read_limits::text_cost_bound of
 * its length, as a document from outside.
 */
void read_kvl_gz(config& cfg, std::istream& in, std::string* error_log = nullptr, bool bounded = false);
