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

/** Parses the whole stream. */
void read_kvl(config& cfg, std::istream& in, std::string* error_log = nullptr);
/** Parses a text held in memory. */
void read_kvl_string(config& cfg, std::string_view in, std::string* error_log = nullptr);
/**
 * Parses a gzip stream. A stream that is not gzip, is cut short or fails its
 * checksum or length throws config::error without parsing anything.
 */
void read_kvl_gz(config& cfg, std::istream& in, std::string* error_log = nullptr);

/** Largest decompressed text read_kvl_gz accepts. */
constexpr std::size_t max_kvl_gz_size = std::size_t(256) << 20;
