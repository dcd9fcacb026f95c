#pragma once

// Binary KVL: a config tree with every tag and key replaced by a one-byte code
// from a word table that writer and reader build identically as they go.
//   0          open element: a tag word follows, then the child's content
//   1          close element
//   2 w NUL    define word w (at most 20 bytes) with the next code
//   3 w NUL    literal word, used once
//   4..255     a word by its code
// An attribute is a key word, then the value's stored form and NUL. The root's
// content runs to the end of the data. These codes are stored in the data cache
// and sent over the network: they must never change.

#include "serialization/parser.hpp"

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <unordered_map>

class config;

/**
 * The word table. Files use a fresh one per document; the transport keeps one
 * per connection and direction for the life of the connection. Not shared
 * between two streams at a time.
 */
class compression_schema
{
public:
	static constexpr std::size_t max_word_length = 20;
	static constexpr unsigned first_code = 4;
	/** Codes run from 4 to 255. */
	static constexpr std::size_t max_words = 252;

	compression_schema();

	/** The word of @a code, or null when the table has none. */
	const std::string* word(unsigned code) const
	{
		return code < code_to_word_.size() && has_code_[code] ? &code_to_word_[code] : nullptr;
	}
	/** The code of @a word, or 0 when unknown. */
	unsigned code(const std::string& word) const
	{
		auto it = word_to_code_.find(word);
		return it == word_to_code_.end() ? 0 : it->second;
	}
	/** Number of words defined. */
	std::size_t size() const { return word_to_code_.size(); }
	/**
	 * Adds @a word with the code size() + 4 (an existing entry is never
	 * replaced) and returns that code. Throws config::error when the word is
	 * longer than 20 bytes or the table is full.
	 */
	unsigned add(const std::string& word);
	/** Forgets the words added after the table held @a n words (an aborted write). */
	void truncate(std::size_t n);

private:
	std::array<std::string, 256> code_to_word_;
	std::array<bool, 256> has_code_;
	std::unordered_map<std::string, unsigned> word_to_code_;
};

/** Writes the node's content with a fresh schema. Throws config::error, writing nothing. */
void write_compressed(std::ostream& out, const config& cfg);
/**
 * The same with the caller's schema. On an error nothing is written and the
 * schema is left as it was, so both ends of a connection stay in step.
 */
void write_compressed_with_schema(std::ostream& out, const config& cfg, compression_schema& schema);

/** Empties the node and reads one document with a fresh schema. */
void read_compressed(config& cfg, std::istream& in);
/**
 * The same with the caller's schema. Data that ends inside an element, a word
 * or a value throws config::error ("Unexpected end of data in compressed config
 * read"); the node then holds what was read before.
 */
void read_compressed_with_schema(config& cfg, std::istream& in, compression_schema& schema);
/** The same within @a limits. */
void read_compressed_with_schema(config& cfg, std::istream& in, compression_schema& schema,
	const kvl_read_limits& limits);

/** write_compressed when @a compress, else KVL text at level 0. */
void write_possibly_compressed(std::ostream& out, const config& cfg, bool compress);

/**
 * Reads binary KVL when the first byte is 0 to 3, else KVL text (an empty
 * stream is text). Returns true for binary. Only for documents written with a
 * fresh schema (files).
 */
bool detect_format_and_read(config& cfg, std::istream& in, std::string* error_log = nullptr);
