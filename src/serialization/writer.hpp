#pragma once

// Writing config trees as KVL text in the one canonical layout the parser reads
// back: attributes first in key order, then children in document order, one
// tab per level, every value quoted, translatable parts marked and preceded by
// a "#textdomain" line wherever the domain changes.

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/tstring.hpp"

class config;

/**
 * The text domain in force before anything was written: the first translatable
 * part always gets its "#textdomain" line, so that its domain survives being
 * read back without the preprocessor.
 */
extern const std::string no_textdomain_in_force;

/** Writes the node's content at @a level. Throws config::error deeper than level 1000. */
void write_kvl(std::ostream& out, const config& cfg, unsigned int level = 0);
/** The recursion behind write_kvl; @a textdomain is the domain in force, updated as lines are written. */
void write_kvl_internal(const config& cfg, std::ostream& out, std::string& textdomain, unsigned int level);
/** Writes one attribute; an empty value writes nothing. */
void write_key_val(std::ostream& out, const std::string& key, const translatable_string& value, unsigned int level,
	std::string& textdomain);
void write_open_child(std::ostream& out, const std::string& child, unsigned int level);
void write_close_child(std::ostream& out, const std::string& child, unsigned int level);
/** @a str with every double quote doubled. */
std::string escape_quotes(const std::string& str);
/** Whether the reader reads @a key back as this key: words of letters, digits and '_' joined by single blanks. */
bool kvl_key_readable(std::string_view key);
/** Whether the reader reads @a tag back as this tag: one such word. */
bool kvl_tag_readable(std::string_view tag);

/**
 * Writes one document piece by piece, optionally through gzip. The caller keeps
 * the tags balanced. Lines are collected and handed to the stream in large
 * blocks; good() and destruction hand over what is pending. Destroying the
 * writer completes the gzip stream.
 */
class config_writer
{
public:
	config_writer(std::ostream& out, bool compress, const std::string& textdomain);
	~config_writer();
	config_writer(const config_writer&) = delete;
	config_writer& operator=(const config_writer&) = delete;

	/** No error flag on the stream in use, once what is pending has been handed to it. */
	bool good() const;
	/**
	 * Hands everything to the caller's stream and, when compressing, ends the
	 * gzip stream. A failure shows in good(). Nothing may be written after it.
	 */
	void close();
	/** The caller's stream (not the gzip filter in front of it). */
	std::ostream& destination() const { return *destination_; }
	/** A whole node at the current level. */
	void write(const config& cfg);
	/** [key], the node one level deeper, [/key]. */
	void write_child(const std::string& key, const config& cfg);
	/** A plain value at the current level. */
	void write_key_val(const std::string& key, const std::string& value);
	/** A number, in decimal, at the current level. */
	void write_key_val(const std::string& key, int value);
	void open_child(const std::string& key);
	void close_child(const std::string& key);
	/**
	 * From now on a key or tag the reader would not read back throws config::error
	 * instead of being left out: for saves, which must come back whole or not be written.
	 */
	void refuse_unreadable() { strict_ = true; }

private:
	void flush() const;
	void write_plain_line(const std::string& key, const char* value, std::size_t size);

	struct gzip_stream;
	std::unique_ptr<gzip_stream> filter_;
	std::ostream* out_;
	std::ostream* destination_;
	bool compress_;
	unsigned int level_;
	std::string textdomain_;
	mutable std::string pending_;
	bool strict_ = false;
};
