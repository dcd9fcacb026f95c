#include "server/simple_kvl.hpp"

#include "base/lexical_cast.hpp"
#include "serialization/gunzip.hpp"
#include "serialization/writer.hpp"
#include "server/log_escape.hpp"

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <utility>

namespace simple_kvl {

namespace {

// Spans carry a signed 32-bit length, so no text may reach 2 GiB.
const std::size_t span_limit = INT32_MAX - 1;

std::size_t text_limit = 64 * 1024 * 1024;

document* head_doc = nullptr;

const string_span& empty_span()
{
	static const string_span empty("", 0);
	return empty;
}

const child_nodes& empty_child_list()
{
	static const child_nodes empty;
	return empty;
}

string_span span_of(const char* begin, const char* end)
{
	return string_span(begin, static_cast<int32_t>(end - begin));
}

// A parse error with a short escaped piece of the text where it was found:
// the text is a client's, so it is never written out whole.
error error_near(const char* what, const char* at)
{
	const std::size_t n = strnlen(at, max_context_text + 1);
	return error(std::string(what) + " near '" + log_escape_context(at, n) + "'");
}

} // namespace

// ---- string_span ----

string_span::string_span(const char* str)
    : data_(str), length_(str == nullptr ? 0 : static_cast<int32_t>(std::strlen(str)))
{
}

bool string_span::operator==(const string_span& o) const
{
	return length_ == o.length_ && (length_ <= 0 || std::memcmp(data_, o.data_, static_cast<uint32_t>(length_)) == 0);
}

bool string_span::operator==(const char* str) const
{
	for(int32_t i = 0; i < length_; ++i) {
		if(str[i] == '\0' || str[i] != data_[i]) {
			return false;
		}
	}
	return str[length_] == '\0';
}

bool string_span::operator<(const string_span& o) const
{
	// Unsigned bytes, as the game's writer orders its keys (std::string order).
	const int32_t n = std::min(length_, o.length_);
	const int c = n <= 0 ? 0 : std::memcmp(data_, o.data_, static_cast<uint32_t>(n));
	return c < 0 || (c == 0 && length_ < o.length_);
}

int string_span::to_int() const
{
	if(length_ >= 64) {
		return 0;
	}
	char buf[64];
	if(length_ > 0) {
		std::memcpy(buf, data_, static_cast<std::size_t>(length_));
	}
	buf[length_] = '\0';
	return clamped_atoi(buf);
}

bool string_span::to_bool(bool default_value) const
{
	if(empty()) {
		return default_value;
	}
	return *this == "yes" || *this == "on" || *this == "true" || *this == "1";
}

char* string_span::duplicate() const
{
	char* buf = new char[static_cast<std::size_t>(length_) + 1];
	if(length_ > 0) {
		std::memcpy(buf, data_, static_cast<std::size_t>(length_));
	}
	buf[length_] = '\0';
	return buf;
}

std::ostream& operator<<(std::ostream& o, const string_span& s)
{
	return o.write(s.begin(), s.size());
}

std::string value_text(const string_span& raw)
{
	std::string text;
	for(const char* p = raw.begin(); p < raw.end(); ++p) {
		if((*p == '"' || static_cast<unsigned char>(*p) == 0xfe) && p + 1 < raw.end() && p[1] == *p) {
			text.push_back(*p++);
		} else if(*p == '"') {
			// The end of a part: the next begins after its opening quote, past the
			// '+', blanks, line ends, '#' lines and the '_' of a translatable part.
			for(++p; p < raw.end() && *p != '"'; ++p) {
				if(*p == '#') {
					while(p + 1 < raw.end() && p[1] != '\n') {
						++p;
					}
				}
			}
		} else {
			text.push_back(*p);
		}
	}
	return text;
}

std::string escaped_value(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for(const char c : text) {
		out.push_back(c);
		if(c == '"' || static_cast<unsigned char>(c) == 0xfe) {
			out.push_back(c);
		}
	}
	return out;
}

// ---- node ----

node::node(document& doc, node* parent) : doc_(&doc), parent_(parent), cached_text_(nullptr, 0) {}

node::node(document& doc, node* parent, const char** str, int depth, const string_span& tag)
	: doc_(&doc), parent_(parent), cached_text_(nullptr, 0)
{
	if(depth < 0 || depth >= 30) {
		throw error("elements nested too deep");
	}
	try {
		parse(*str, depth, tag);
	} catch(...) {
		destroy_children();
		throw;
	}
}

node::~node()
{
	destroy_children();
}

void node::destroy_children()
{
	for(auto& entry : child_lists_) {
		for(node* n : entry.second) {
			delete n;
		}
	}
	child_lists_.clear();
}

namespace {

// One scratch list per nesting level: a node's attributes are gathered there and
// copied into a vector of exactly their number, which saves the regrowth steps.
thread_local std::vector<attribute_entry> attribute_scratch[30];

} // namespace

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

const char* skip_blanks(const char* p)
{
	while(is_blank(*p)) {
		++p;
	}
	return p;
}

// A '#' line, which the game takes for a position directive when it is one.
const char* skip_comment(const char* s)
{
	if(std::strncmp(s, "#line", 5) == 0 && is_blank(s[5])) {
		throw error_near("a position line, which the game would read", s);
	}
	s = std::strchr(s, '\n');
	if(s == nullptr) {
		throw error("could not find newline after #");
	}
	return s;
}

// The closing quote of a quoted text whose opening quote is at open. Inside,
// only what the game reads as the same bytes (a doubled quote and a doubled
// marker byte 0xFE aside) is taken: a lone marker byte would start a position
// line in the game's reading, and the game drops carriage returns before a
// line feed.
const char* closing_quote(const char* open, const char* key)
{
	const char* p = open + 1;
	for(;;) {
		p += std::strcspn(p, "\"\r\xfe");
		switch(*p) {
		case '\0':
			throw error_near("did not find end of attribute", key);
		case '"':
			if(p[1] != '"') {
				return p;
			}
			p += 2;
			break;
		case '\r':
			throw error_near("a carriage return in a value", key);
		default:
			if(static_cast<unsigned char>(p[1]) != 0xfe) {
				throw error_near("a lone byte 0xFE in a value", key);
			}
			p += 2;
			break;
		}
	}
}

// At the opening quote of a value's part: '"', or '_' and blanks before it.
const char* opening_quote(const char* s, const char* key)
{
	if(*s == '_') {
		s = skip_blanks(s + 1);
	}
	if(*s != '"') {
		throw error_near("did not find quotes around attribute", key);
	}
	return s;
}

} // namespace

// Only the forms that the game's reader reads as the same tree are taken; any
// other text is refused, so that what the server judges is what every game
// plays: keys and tags the game's writer can write (one blank between the
// words of a key, none around '='), every value quoted and followed by its line
// end or a '+', no key twice, and each closing tag the one of its element.
void node::parse(const char*& s, int depth, const string_span& tag)
{
	const char* const begin = s;
	std::vector<attribute_entry>& attrs = attribute_scratch[depth];
	attrs.clear();
	for(;;) {
		switch(*s) {
		case '\0':
			if(depth > 0) {
				throw error_near("missing closing tag for", tag.begin() - 1);
			}
			cached_text_ = span_of(begin, s);
			attributes_.assign(attrs.begin(), attrs.end());
			return;
		case '#':
			s = skip_comment(s);
			break;
		case ' ':
		case '\t':
		case '\n':
			++s;
			break;
		case '[': {
			if(s[1] == '/') {
				const char* const at = s;
				cached_text_ = span_of(begin, s);
				s = std::strchr(s, ']');
				if(s == nullptr) {
					throw error("end element unterminated");
				}
				if(depth == 0 || span_of(at + 2, s) != tag) {
					throw error_near("closing tag of no open element", at);
				}
				++s;
				attributes_.assign(attrs.begin(), attrs.end());
				return;
			}
			const char* end = std::strchr(s, ']');
			if(end == nullptr) {
				throw error("unterminated element");
			}
			const string_span name = span_of(s + 1, end);
			if(!kvl_tag_readable(std::string_view(name.begin(), static_cast<std::size_t>(name.size())))) {
				throw error_near("a tag the game would read otherwise", s);
			}
			s = end + 1;
			std::unique_ptr<node> c(new node(*doc_, this, &s, depth + 1, name));
			child_nodes* list = find_list(name);
			if(list == nullptr) {
				child_lists_.emplace_back(name, child_nodes());
				list = &child_lists_.back().second;
			}
			list->push_back(c.get());
			c.release();
			break;
		}
		default: {
			const char* eq = std::strchr(s, '=');
			if(eq == nullptr) {
				throw error_near("could not find '=' after attribute", s);
			}
			const string_span key = span_of(s, eq);
			if(!kvl_key_readable(std::string_view(s, static_cast<std::size_t>(eq - s)))) {
				throw error_near("a key the game would read otherwise", s);
			}
			const char* const value_begin = opening_quote(eq + 1, key.begin()) + 1;
			const char* close = closing_quote(value_begin - 1, key.begin());
			for(;;) {
				// A '+' after the closing quote continues the value at the next
				// quote, past line ends and '#' lines.
				const char* p = skip_blanks(close + 1);
				if(*p != '+') {
					if(*p != '\n' && *p != '\0') {
						throw error_near("text after a value", key.begin());
					}
					break;
				}
				for(p = p + 1;; ++p) {
					p = skip_blanks(p);
					if(*p == '#') {
						p = skip_comment(p);
					} else if(*p != '\n') {
						break;
					}
				}
				if(*p == '\0') {
					throw error("did not find quotes after +");
				}
				close = closing_quote(opening_quote(p, key.begin()), key.begin());
			}
			const string_span value = span_of(value_begin, close);
			s = close + 1;
			if(!attrs.empty() && !(attrs.back().key < key)) {
				throw error_near(attrs.back().key == key ? "a key given twice" : "attributes not in order",
					key.begin());
			}
			attrs.push_back(attribute_entry{key, value});
			break;
		}
		}
	}
}

namespace {

struct key_less
{
	bool operator()(const attribute_entry& a, const string_span& k) const { return a.key < k; }
	bool operator()(const string_span& k, const attribute_entry& a) const { return k < a.key; }
};

} // namespace

const string_span& node::attr(const char* key) const
{
	const string_span k(key);
	auto range = std::equal_range(attributes_.begin(), attributes_.end(), k, key_less());
	return range.first == range.second ? empty_span() : range.first->value;
}

bool node::has_attr(const char* key) const
{
	const string_span k(key);
	auto range = std::equal_range(attributes_.begin(), attributes_.end(), k, key_less());
	return range.first != range.second;
}

void node::set_attr_span(const string_span& key, const string_span& value)
{
	mark_dirty();
	auto range = std::equal_range(attributes_.begin(), attributes_.end(), key, key_less());
	if(range.first != range.second) {
		range.first->value = value;
	} else {
		attributes_.insert(range.second, attribute_entry{key, value});
	}
}

node& node::set_attr(const char* key, const char* value)
{
	set_attr_span(string_span(key), string_span(value));
	return *this;
}

node& node::set_attr_dup(const char* key, const char* value)
{
	return set_attr(key, doc_->copy_string(string_span(value)));
}

node& node::set_attr_dup(const char* key, const string_span& value)
{
	return set_attr(key, doc_->copy_string(value));
}

node& node::set_attr_dup_key_and_value(const char* key, const char* value)
{
	const char* k = doc_->copy_string(string_span(key));
	return set_attr(k, doc_->copy_string(string_span(value)));
}

node& node::set_attr_int(const char* key, int value)
{
	char buf[16];
	std::snprintf(buf, sizeof(buf), "%d", value);
	return set_attr(key, doc_->copy_string(string_span(buf)));
}

child_nodes* node::find_list(const string_span& name)
{
	for(auto& entry : child_lists_) {
		if(entry.first == name) {
			return &entry.second;
		}
	}
	return nullptr;
}

const child_nodes* node::find_list(const string_span& name) const
{
	return const_cast<node*>(this)->find_list(name);
}

node* node::child(const char* name)
{
	child_nodes* list = find_list(string_span(name));
	if(list == nullptr) {
		return nullptr;
	}
	assert(list->empty() == false);
	return list->front();
}

const node* node::child(const char* name) const
{
	return const_cast<node*>(this)->child(name);
}

const child_nodes& node::children(const char* name) const
{
	const child_nodes* list = find_list(string_span(name));
	return list == nullptr ? empty_child_list() : *list;
}

const string_span& node::first_child() const
{
	return child_lists_.empty() ? empty_span() : child_lists_.front().first;
}

node& node::insert_child(const char* name, std::size_t index, bool append)
{
	mark_dirty();
	const string_span n(name);
	child_nodes* list = find_list(n);
	bool created = false;
	if(list == nullptr) {
		child_lists_.emplace_back(n, child_nodes());
		list = &child_lists_.back().second;
		created = true;
	}
	std::unique_ptr<node> c(new node(*doc_, this));
	try {
		if(append || index >= list->size()) {
			list->push_back(c.get());
		} else {
			list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), c.get());
		}
	} catch(...) {
		if(created) {
			child_lists_.pop_back();
		}
		throw;
	}
	return *c.release();
}

node& node::add_child(const char* name)
{
	return insert_child(name, 0, true);
}

node& node::add_child_at(const char* name, std::size_t index)
{
	return insert_child(name, index, false);
}

void node::remove_child(const char* name, std::size_t index)
{
	remove_child(string_span(name), index);
}

void node::remove_child(const string_span& name, std::size_t index)
{
	mark_dirty();
	for(auto entry = child_lists_.begin(); entry != child_lists_.end(); ++entry) {
		if(entry->first != name) {
			continue;
		}
		child_nodes& list = entry->second;
		if(index < list.size()) {
			delete list[index];
			list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
			if(list.empty()) {
				child_lists_.erase(entry);
			}
		}
		return;
	}
}

void node::copy_into(node& target) const
{
	target.mark_dirty();
	document& doc = *target.doc_;
	for(const attribute_entry& a : attributes_) {
		target.set_attr_span(string_span(doc.copy_string(a.key), a.key.size()),
		                     string_span(doc.copy_string(a.value), a.value.size()));
	}
	for(const auto& entry : child_lists_) {
		const char* name = doc.copy_string(entry.first);
		for(const node* c : entry.second) {
			c->copy_into(target.add_child(name));
		}
	}
}

void node::apply_diff(const node& diff)
{
	mark_dirty();
	document& doc = *doc_;

	if(const node* insert = diff.child("insert")) {
		for(const attribute_entry& a : insert->attributes_) {
			set_attr_span(string_span(doc.copy_string(a.key), a.key.size()),
			              string_span(doc.copy_string(a.value), a.value.size()));
		}
	}

	if(const node* del = diff.child("delete")) {
		for(const attribute_entry& a : del->attributes_) {
			auto range = std::equal_range(attributes_.begin(), attributes_.end(), a.key, key_less());
			attributes_.erase(range.first, range.second);
		}
	}

	// Indexes are unsigned: a negative one names no child and appends on insertion.
	for(const node* change : diff.children("change_child")) {
		const std::size_t index = static_cast<std::size_t>(change->attr("index").to_int());
		for(const auto& entry : change->child_lists_) {
			for(const node* c : entry.second) {
				child_nodes* list = find_list(entry.first);
				if(list != nullptr && index < list->size()) {
					(*list)[index]->apply_diff(*c);
				}
			}
		}
	}

	for(const node* insert : diff.children("insert_child")) {
		const std::size_t index = static_cast<std::size_t>(insert->attr("index").to_int());
		for(const auto& entry : insert->child_lists_) {
			for(const node* c : entry.second) {
				const char* name = doc.copy_string(entry.first);
				c->copy_into(add_child_at(name, index));
			}
		}
	}

	for(const node* del : diff.children("delete_child")) {
		const std::size_t index = static_cast<std::size_t>(del->attr("index").to_int());
		for(const auto& entry : del->child_lists_) {
			remove_child(entry.first, index);
		}
	}
}

std::size_t node::output_size() const
{
	if(!is_dirty()) {
		return static_cast<std::size_t>(cached_text_.size());
	}
	std::size_t size = 0;
	for(const attribute_entry& a : attributes_) {
		size += static_cast<std::size_t>(a.key.size()) + static_cast<std::size_t>(a.value.size()) + 4;
	}
	for(const auto& entry : child_lists_) {
		assert(entry.second.empty() == false);
		for(const node* c : entry.second) {
			size += 2 * static_cast<std::size_t>(entry.first.size()) + 7 + c->output_size();
		}
	}
	return size;
}

namespace {

// Copies the span's bytes to buf, repoints the span there and advances buf.
void write_span(char*& buf, string_span& s)
{
	const std::size_t n = static_cast<std::size_t>(s.size());
	if(n > 0) {
		std::memcpy(buf, s.begin(), n);
	}
	s = string_span(buf, s.size());
	buf += n;
}

} // namespace

void node::output(char*& buf)
{
	if(!is_dirty()) {
		const std::size_t n = static_cast<std::size_t>(cached_text_.size());
		if(n > 0) {
			std::memcpy(buf, cached_text_.begin(), n);
		}
		shift_spans(cached_text_.begin(), buf);
		buf += n;
		return;
	}

	char* const begin = buf;
	for(attribute_entry& a : attributes_) {
		write_span(buf, a.key);
		*buf++ = '=';
		*buf++ = '"';
		write_span(buf, a.value);
		*buf++ = '"';
		*buf++ = '\n';
	}
	for(auto& entry : child_lists_) {
		assert(entry.second.empty() == false);
		// The source bytes of the name stay valid until the rebuild has finished.
		const string_span source = entry.first;
		const std::size_t n = static_cast<std::size_t>(source.size());
		bool first = true;
		for(node* c : entry.second) {
			*buf++ = '[';
			string_span name = source;
			write_span(buf, name);
			if(first) {
				entry.first = name;
				first = false;
			}
			*buf++ = ']';
			*buf++ = '\n';
			c->output(buf);
			*buf++ = '[';
			*buf++ = '/';
			if(n > 0) {
				std::memcpy(buf, source.begin(), n);
			}
			buf += n;
			*buf++ = ']';
			*buf++ = '\n';
		}
	}
	cached_text_ = span_of(begin, buf);
}

void node::mark_dirty()
{
	for(node* n = this; n != nullptr && !n->is_dirty(); n = n->parent_) {
		n->cached_text_ = string_span(nullptr, 0);
	}
}

std::size_t node::count_descendants() const
{
	std::size_t count = 0;
	for(const auto& entry : child_lists_) {
		for(const node* c : entry.second) {
			count += 1 + c->count_descendants();
		}
	}
	return count;
}

std::size_t node::count_attribute_slots() const
{
	std::size_t count = attributes_.capacity();
	for(const auto& entry : child_lists_) {
		for(const node* c : entry.second) {
			count += c->count_attribute_slots();
		}
	}
	return count;
}

void node::reassign_document(document* doc)
{
	doc_ = doc;
	for(auto& entry : child_lists_) {
		for(node* c : entry.second) {
			c->reassign_document(doc);
		}
	}
}

namespace {

// Offsets within one copy of a text keep the pointer arithmetic inside one array.
void move_span(string_span& s, const char* old_base, const char* new_base)
{
	s = string_span(new_base + (s.begin() - old_base), s.size());
}

} // namespace

void node::shift_spans(const char* old_base, const char* new_base)
{
	// A clean node's spans all lie inside its cached text, which lies inside
	// the clean ancestor's text that is being moved.
	for(attribute_entry& a : attributes_) {
		move_span(a.key, old_base, new_base);
		move_span(a.value, old_base, new_base);
	}
	for(auto& entry : child_lists_) {
		move_span(entry.first, old_base, new_base);
		for(node* c : entry.second) {
			c->shift_spans(old_base, new_base);
		}
	}
	if(!is_dirty()) {
		move_span(cached_text_, old_base, new_base);
	}
}

// ---- document ----

document::document()
    : output_(nullptr), root_node_(new node(*this, nullptr)), prev_document_(nullptr), next_document_(nullptr)
{
	link();
}

document::document(char* buf, buffer_ownership ownership)
    : output_(buf), prev_document_(nullptr), next_document_(nullptr)
{
	if(ownership == take_buffer) {
		buffers_.emplace_back(buf);
	}
	parse_root();
	link();
}

document::document(const char* buf, initial_form form)
    : output_(const_cast<char*>(buf)), prev_document_(nullptr), next_document_(nullptr)
{
	// The text is only read, never written: output_ is rebuilt in owned buffers.
	if(form == parse_now) {
		parse_root();
	} else {
		output_compressed();
		output_ = nullptr;
	}
	link();
}

document::document(const string_span& compressed_buf)
    : compressed_buf_(compressed_buf), output_(nullptr), prev_document_(nullptr), next_document_(nullptr)
{
	string_span text;
	buffers_.push_back(gunzip_text(compressed_buf_, text));
	output_ = buffers_.back().get();
	parse_root();
	link();
}

document::~document()
{
	root_node_.reset();
	buffers_.clear();
	if(prev_document_ != nullptr) {
		prev_document_->next_document_ = next_document_;
	} else {
		assert(head_doc == this);
		head_doc = next_document_;
	}
	if(next_document_ != nullptr) {
		next_document_->prev_document_ = prev_document_;
	}
}

void document::link()
{
	prev_document_ = nullptr;
	next_document_ = head_doc;
	if(head_doc != nullptr) {
		head_doc->prev_document_ = this;
	}
	head_doc = this;
}

void document::parse_root()
{
	if(std::strlen(output_) > span_limit) {
		throw error("document too large");
	}
	const char* p = output_;
	root_node_.reset(new node(*this, nullptr, &p, 0));
}

void document::adopt_buffer(char* buf)
{
	buffers_.emplace_back(buf);
}

const char* document::copy_string(const string_span& str)
{
	buffers_.emplace_back(str.duplicate());
	return buffers_.back().get();
}

node& document::root()
{
	if(!root_node_) {
		if(output_ == nullptr) {
			string_span text;
			buffers_.push_back(gunzip_text(compressed_buf_, text));
			output_ = buffers_.back().get();
		}
		parse_root();
	}
	return *root_node_;
}

const char* document::output()
{
	if(output_ != nullptr && (!root_node_ || !root_node_->is_dirty())) {
		return output_;
	}

	if(output_ == nullptr && !root_node_) {
		assert(compressed_buf_.empty() == false);
		string_span text;
		buffers_.push_back(gunzip_text(compressed_buf_, text));
		output_ = buffers_.back().get();
		return output_;
	}

	const std::size_t buf_size = root_node_->output_size();
	if(buf_size > span_limit) {
		throw error("document too large");
	}
	compressed_buf_ = string_span();
	shared_image_.reset();
	// The old buffers stay alive while the clean parts are copied out of them.
	std::vector<std::unique_ptr<char[]>> old_buffers;
	old_buffers.swap(buffers_);
	buffers_.emplace_back(new char[buf_size + 1]);
	output_ = buffers_.back().get();
	char* buf = output_;
	root_node_->output(buf);
	*buf++ = '\0';
	assert(buf == output_ + buf_size + 1);
	return output_;
}

string_span document::output_compressed()
{
	if(!compressed_buf_.empty() && (!root_node_ || !root_node_->is_dirty())) {
		assert(*compressed_buf_.begin() == 31);
		return compressed_buf_;
	}
	const char* text = output();
	string_span image;
	buffers_.push_back(gzip_text(text, image));
	compressed_buf_ = image;
	shared_image_.reset();
	assert(*compressed_buf_.begin() == 31);
	return compressed_buf_;
}

std::shared_ptr<const std::string> document::shared_compressed()
{
	const string_span image = output_compressed();
	if(shared_image_ && shared_image_->data() == image.begin()) {
		return shared_image_;
	}
	auto shared = std::make_shared<const std::string>(image.begin(), static_cast<std::size_t>(image.size()));
	// The image now lives in the shared block: the document's own copy goes.
	for(auto b = buffers_.begin(); b != buffers_.end(); ++b) {
		if(b->get() == image.begin()) {
			buffers_.erase(b);
			break;
		}
	}
	shared_image_ = shared;
	compressed_buf_ = string_span(shared->data(), image.size());
	return shared;
}

void document::compress()
{
	output_compressed();
	root_node_.reset();
	output_ = nullptr;
	std::vector<std::unique_ptr<char[]>> kept;
	for(auto& b : buffers_) {
		if(b.get() == compressed_buf_.begin()) {
			kept.push_back(std::move(b));
		}
	}
	buffers_.swap(kept);
	// A shared image is held by shared_image_, not by a buffer.
	assert(buffers_.size() == (shared_image_ ? 0u : 1u));
}

std::unique_ptr<document> document::clone()
{
	const char* text = output();
	const std::size_t n = std::strlen(text);
	char* copy = new char[n + 1];
	std::memcpy(copy, text, n + 1);
	return std::unique_ptr<document>(new document(copy, take_buffer));
}

std::unique_ptr<document> document::clone_compressed()
{
	const std::shared_ptr<const std::string> image = shared_compressed();
	std::unique_ptr<document> doc(new document);
	// Parsed from the image on first use, like any compressed document.
	doc->root_node_.reset();
	doc->shared_image_ = image;
	doc->compressed_buf_ = string_span(image->data(), static_cast<int32_t>(image->size()));
	return doc;
}

void document::swap(document& o)
{
	std::swap(compressed_buf_, o.compressed_buf_);
	shared_image_.swap(o.shared_image_);
	std::swap(output_, o.output_);
	buffers_.swap(o.buffers_);
	root_node_.swap(o.root_node_);
	if(root_node_) {
		root_node_->reassign_document(this);
	}
	if(o.root_node_) {
		o.root_node_->reassign_document(&o);
	}
}

void document::clear()
{
	compressed_buf_ = string_span();
	shared_image_.reset();
	output_ = nullptr;
	root_node_.reset(new node(*this, nullptr));
	buffers_.clear();
}

std::string document::stats()
{
	std::size_t documents = 0, dirty = 0, compressed = 0, compressed_bytes = 0, texts = 0, text_bytes = 0;
	std::size_t nodes = 0, slots = 0, buffers = 0;
	for(const document* d = head_doc; d != nullptr; d = d->next_document_) {
		++documents;
		buffers += d->buffers_.size();
		if(!d->compressed_buf_.empty()) {
			++compressed;
			compressed_bytes += static_cast<std::size_t>(d->compressed_buf_.size());
		}
		if(d->output_ != nullptr) {
			++texts;
			text_bytes += std::strlen(d->output_);
		}
		if(d->root_node_) {
			nodes += 1 + d->root_node_->count_descendants();
			slots += d->root_node_->count_attribute_slots();
			if(d->root_node_->is_dirty()) {
				++dirty;
			}
		}
	}
	std::ostringstream s;
	s << "KVL documents: " << documents << "\n"
	  << "Dirty: " << dirty << "\n"
	  << "With compression: " << compressed << " (" << compressed_bytes << " bytes)\n"
	  << "With text: " << texts << " (" << text_bytes << " bytes)\n"
	  << "Nodes: " << nodes << " (" << nodes * 52 << " bytes)\n"
	  << "Attr: " << slots << " (" << slots * 16 << " bytes)\n"
	  << "Buffers: " << buffers << "\n"
	  << "Total allocation: " << compressed_bytes + text_bytes + nodes * 52 + slots * 16 << " bytes\n";
	return s.str();
}

// ---- compression ----

std::size_t max_text_size()
{
	return text_limit;
}

text_size_limit::text_size_limit(std::size_t bytes) : previous_(text_limit)
{
	text_limit = std::min(bytes, span_limit);
}

text_size_limit::~text_size_limit()
{
	text_limit = previous_;
}

namespace io = boost::iostreams;

namespace {

std::atomic<std::uint64_t> compression_count{0};
std::atomic<std::uint64_t> decompression_count{0};
std::atomic<std::uint64_t> inflated_count{0};

} // namespace

compression_counts compression_counters()
{
	return compression_counts{compression_count.load(std::memory_order_relaxed),
		decompression_count.load(std::memory_order_relaxed), inflated_count.load(std::memory_order_relaxed)};
}

std::unique_ptr<char[]> gzip_text(const char* input, string_span& output)
{
	compression_count.fetch_add(1, std::memory_order_relaxed);
	const std::size_t len = std::strlen(input);
	// Deflate never grows a text by half, so this buffer always has room to spare.
	std::vector<char> buf(2 * len + 80);
	std::size_t got = 0;
	bool ok = false;
	try {
		io::filtering_istream in;
		in.push(io::gzip_compressor(io::gzip_params(io::zlib::default_compression, io::zlib::deflated, 15, 8,
		                                            io::zlib::default_strategy, "", "", 0),
		                            4096));
		in.push(io::array_source(input, len));
		in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
		got = static_cast<std::size_t>(in.gcount());
		ok = (in.good() || in.eof()) && got < buf.size() && got <= span_limit;
	} catch(const std::exception&) {
		ok = false;
	}
	if(!ok || got == 0) {
		throw error("failed to compress");
	}
	std::unique_ptr<char[]> small_out(new char[got]);
	std::memcpy(small_out.get(), buf.data(), got);
	assert(*small_out.get() == 31);
	output = string_span(small_out.get(), static_cast<int32_t>(got));
	return small_out;
}

std::unique_ptr<char[]> gunzip_text(const string_span& input, string_span& output)
{
	decompression_count.fetch_add(1, std::memory_order_relaxed);
	const std::size_t limit = text_limit;
	bool given = false;
	const auto next_input = [&]() -> std::pair<const char*, std::size_t> {
		if(given) {
			return {nullptr, 0};
		}
		given = true;
		return {input.begin(), static_cast<std::size_t>(input.size())};
	};
	std::string text;
	gunzip_result result = gunzip_result::damaged;
	try {
		result = gunzip_members(next_input, limit, text);
	} catch(const std::bad_alloc&) {
		result = gunzip_result::damaged;
	}
	inflated_count.fetch_add(text.size(), std::memory_order_relaxed);
	if(result == gunzip_result::too_large) {
		throw error("failed to uncompress: the text is larger than " + std::to_string(limit) + " bytes");
	}
	if(result != gunzip_result::ok) {
		throw error("failed to uncompress");
	}
	// The text is read up to its first NUL here and whole in the game.
	if(text.find('\0') != std::string::npos) {
		throw error("a NUL byte in the text");
	}
	std::unique_ptr<char[]> out(new char[text.size() + 1]);
	if(!text.empty()) {
		std::memcpy(out.get(), text.data(), text.size());
	}
	out[text.size()] = '\0';
	output = string_span(out.get(), static_cast<int32_t>(text.size()));
	return out;
}

} // namespace simple_kvl
