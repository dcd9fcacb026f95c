#pragma once

// The server's in-place KVL document. Parsing records spans into the received
// text instead of copying it; an untouched element is written back by one
// block copy, and a document that arrived compressed relays its very gzip
// image while it stays unchanged.

#include "base/message_error.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simple_kvl {

/**
 * Raised on malformed input. It writes nothing itself: the message may hold
 * a short escaped piece of the input, and the catcher decides what to log.
 */
class error : public message_error
{
public:
	explicit error(const char* msg) : message_error(msg) {}
	explicit error(const std::string& msg) : message_error(msg) {}
};

/** A view of bytes that it does not own. */
class string_span
{
public:
	string_span() : data_(""), length_(0) {}
	string_span(const char* str);
	string_span(const char* str, int32_t length) : data_(str), length_(length) {}

	bool operator==(const string_span& o) const;
	bool operator!=(const string_span& o) const { return !(*this == o); }
	/** Equal to a NUL-terminated text: same bytes, and the text ends right after them. */
	bool operator==(const char* str) const;
	bool operator!=(const char* str) const { return !(*this == str); }
	/** Byte-wise order on unsigned bytes; a prefix sorts first (the order of std::string). */
	bool operator<(const string_span& o) const;

	const char* begin() const { return data_; }
	const char* end() const { return data_ + length_; }
	int32_t size() const { return length_; }
	bool empty() const { return length_ == 0; }

	std::string to_string() const { return std::string(data_, static_cast<std::size_t>(length_)); }
	/** The leading decimal number (as atoi, clamped to int); 0 for 64 bytes or more. */
	int to_int() const;
	/** default_value when empty; true for exactly "yes", "on", "true" or "1". */
	bool to_bool(bool default_value = false) const;
	/** A NUL-terminated heap copy; the caller frees it with delete[]. */
	char* duplicate() const;

private:
	const char* data_;
	int32_t length_;
};

std::ostream& operator<<(std::ostream& o, const string_span& s);

/**
 * The text of a parsed value as the game reads it: a doubled quote or marker
 * byte 0xFE stands for one, and the parts of a value continued by '+' join.
 */
std::string value_text(const string_span& raw);
/** @a text as a value is written between quotes: quotes and marker bytes doubled. */
std::string escaped_value(const std::string& text);

class document;
class node;

struct attribute_entry
{
	string_span key;
	string_span value;
};

/** Children of one name, owned by the node that holds the vector. */
typedef std::vector<node*> child_nodes;

/** One element of a document. Spans point into buffers of the document or into texts that outlive it. */
class node
{
public:
	/** A new empty (dirty) node. */
	node(document& doc, node* parent);
	/**
	 * Parses one element's content at str and leaves str after its closing tag
	 * (that of @a tag) or, for the root (depth 0), at the end of the text.
	 */
	node(document& doc, node* parent, const char** str, int depth = 0, const string_span& tag = string_span());
	~node();
	node(const node&) = delete;
	node& operator=(const node&) = delete;

	/** The value of key, or a shared empty span. */
	const string_span& attr(const char* key) const;
	const string_span& operator[](const char* key) const { return attr(key); }
	bool has_attr(const char* key) const;
	/** Whether the node holds any attribute. */
	bool has_attrs() const { return !attributes_.empty(); }
	/** Every attribute, in key order. */
	const std::vector<attribute_entry>& attributes() const { return attributes_; }

	/** Key and value are kept by pointer: they must outlive the next rebuild of the document's text. */
	node& set_attr(const char* key, const char* value);
	/** Copies the value into the document; the key is kept by pointer. */
	node& set_attr_dup(const char* key, const char* value);
	node& set_attr_dup(const char* key, const string_span& value);
	node& set_attr_dup_key_and_value(const char* key, const char* value);
	node& set_attr_int(const char* key, int value);

	/** First child of that name, or null. */
	node* child(const char* name);
	const node* child(const char* name) const;
	/** Children of that name, or a shared empty list. */
	const child_nodes& children(const char* name) const;
	/** Name of the first child list (the name that appeared first), or a shared empty span. */
	const string_span& first_child() const;

	typedef std::vector<std::pair<string_span, child_nodes>> child_list;
	/** The children, by name in the order each name first appeared. */
	const child_list& child_lists() const { return child_lists_; }

	/** Appends a new empty child; the name is kept by pointer. */
	node& add_child(const char* name);
	/** Inserts at min(index, number of children of that name). */
	node& add_child_at(const char* name, std::size_t index);
	/** Removes the index-th child of that name; an index out of range does nothing. */
	void remove_child(const char* name, std::size_t index);
	void remove_child(const string_span& name, std::size_t index);

	/** Deep-copies attributes (overwriting equal keys) and children (after the existing ones) into target. */
	void copy_into(node& target) const;
	/** Applies a difference: [insert], [delete], [change_child], [insert_child], [delete_child]. */
	void apply_diff(const node& diff);

	/** Exact length of the text form. */
	std::size_t output_size() const;
	/** Writes the text form at buf and advances it; afterwards every span of the subtree points there. */
	void output(char*& buf);

	/** Clears the cached text here and in every ancestor up to the first one already dirty. */
	void mark_dirty();
	bool is_dirty() const { return cached_text_.begin() == nullptr; }

	std::size_t count_descendants() const;
	std::size_t count_attribute_slots() const;
	void reassign_document(document* doc);
	/** Moves every span of this clean subtree from the copy at old_base to the copy at new_base. */
	void shift_spans(const char* old_base, const char* new_base);

private:
	void parse(const char*& s, int depth, const string_span& tag);
	void destroy_children();
	child_nodes* find_list(const string_span& name);
	const child_nodes* find_list(const string_span& name) const;
	node& insert_child(const char* name, std::size_t index, bool append);
	void set_attr_span(const string_span& key, const string_span& value);

	document* doc_;
	std::vector<attribute_entry> attributes_;
	node* parent_;
	child_list child_lists_;
	// Null data means dirty; a clean element may have empty content.
	string_span cached_text_;
};

enum buffer_ownership
{
	take_buffer = 0,
	borrow_buffer
};
enum initial_form
{
	keep_compressed = 0,
	parse_now
};

/** Owner of one tree and of every buffer its spans point into. */
class document
{
public:
	/** An empty root, no text, no image. */
	document();
	/** Parses buf at once. With take_buffer the document frees it (delete[]), even when parsing fails. */
	document(char* buf, buffer_ownership ownership);
	/** parse_now borrows and parses the text; keep_compressed makes the gzip image and keeps only that. */
	explicit document(const char* buf, initial_form form = parse_now);
	/** Borrows a gzip image, decompresses it into an owned text and parses that. */
	explicit document(const string_span& compressed_buf);
	~document();
	document(const document&) = delete;
	document& operator=(const document&) = delete;

	/** Takes a heap array (new[]) that the document frees. */
	void adopt_buffer(char* buf);
	/** A NUL-terminated copy held by the document. */
	const char* copy_string(const string_span& str);

	/** The tree, parsed from the text (or the image) on first use. */
	node& root();

	/** The NUL-terminated text form, rebuilt when the tree changed. */
	const char* output();
	/** The gzip image, rebuilt when the tree changed or none exists. */
	string_span output_compressed();
	/**
	 * The gzip image as one immutable block that senders may share: a copy
	 * made once, after which the document's own image is that block. Rebuilt
	 * like output_compressed when the tree changed.
	 */
	std::shared_ptr<const std::string> shared_compressed();
	/** Keeps only the gzip image. */
	void compress();

	/** A new document parsed from a copy of the current text. */
	std::unique_ptr<document> clone();
	/**
	 * A new document holding only the gzip image (made now when there is
	 * none), shared with this one: nothing is recompressed or copied.
	 */
	std::unique_ptr<document> clone_compressed();
	/** Exchanges contents (not the list links); the server swaps only parsed documents. */
	void swap(document& o);
	/** Back to an empty tree: no text, no image, no buffers. */
	void clear();

	/** Figures about every live document, one per line. */
	static std::string stats();

private:
	void link();
	void parse_root();

	string_span compressed_buf_;
	// When set, compressed_buf_ is its bytes.
	std::shared_ptr<const std::string> shared_image_;
	char* output_;
	std::vector<std::unique_ptr<char[]>> buffers_;
	std::unique_ptr<node> root_node_;
	document* prev_document_;
	document* next_document_;
};

/** Largest text that gunzip_text produces; a larger image is refused. */
std::size_t max_text_size();

/** Sets the largest text gunzip_text produces while it lives, then restores the previous limit. */
class text_size_limit
{
public:
	explicit text_size_limit(std::size_t bytes);
	~text_size_limit();
	text_size_limit(const text_size_limit&) = delete;
	text_size_limit& operator=(const text_size_limit&) = delete;

private:
	std::size_t previous_;
};

/** How many times gzip_text and gunzip_text ran in this process; relays are checked against them. */
struct compression_counts
{
	std::uint64_t compressions;
	std::uint64_t decompressions;
	/** Bytes of text gunzip_text produced, those of refused images included. */
	std::uint64_t inflated_bytes;
};
compression_counts compression_counters();

/** Compresses a NUL-terminated text (without its NUL) into a gzip image of exactly its length. */
std::unique_ptr<char[]> gzip_text(const char* input, string_span& output);
/** Decompresses a gzip image into a NUL-terminated text; output's length excludes the NUL. */
std::unique_ptr<char[]> gunzip_text(const string_span& input, string_span& output);

} // namespace simple_kvl
