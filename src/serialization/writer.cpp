#include "serialization/writer.hpp"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include "base/config.hpp"
#include "base/log.hpp"

// A line feed cannot be part of a domain name, so this never equals a real one.
const std::string no_textdomain_in_force("\n");

namespace {

constexpr unsigned char marker = 0xFE;

// What config_writer collects before it hands its lines to the stream.
constexpr std::size_t pending_block = 1 << 16;

/** Output collected in memory and handed to the stream in large blocks. */
class sink
{
public:
	explicit sink(std::ostream& out) : out_(out) { buf_.reserve(block * 2); }
	~sink() { flush(); }
	sink(const sink&) = delete;
	sink& operator=(const sink&) = delete;

	std::string& buf() { return buf_; }
	void maybe_flush()
	{
		if(buf_.size() >= block) {
			flush();
		}
	}
	void flush()
	{
		if(!buf_.empty()) {
			out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
			buf_.clear();
		}
	}

private:
	static constexpr std::size_t block = 1 << 16;
	std::ostream& out_;
	std::string buf_;
};

/**
 * Appends a value's text for inside double quotes: quotes are doubled, and so is
 * the marker byte 0xFE, which the tokenizer would otherwise take for the start
 * of a position line and so let the rest of the value escape its quotes.
 */
void append_escaped(std::string& out, const char* p, const char* end, std::string_view reopen)
{
	while(p < end) {
		const char* run = p;
		while(p < end && *p != '"' && static_cast<unsigned char>(*p) != marker && *p != '\r') {
			++p;
		}
		out.append(run, static_cast<std::size_t>(p - run));
		if(p == end) {
			break;
		}
		if(*p == '\r') {
			// The reader takes a carriage return before a line feed for part of a
			// line end: the string is closed between the two and goes on on the next line.
			out.push_back('\r');
			if(p + 1 < end && p[1] == '\n') {
				out += reopen;
			}
		} else {
			out.push_back(*p);
			out.push_back(*p);
		}
		++p;
	}
}

/** What closes a quoted string and opens the next one of the same value, at @a level. */
std::string reopening(unsigned level, bool translatable)
{
	std::string r = "\" + \n";
	r.append(level + 1, '\t');
	r += translatable ? "_ \"" : "\"";
	return r;
}

/**
 * A domain name as it can stand on a "#textdomain" line, which ends at the line
 * feed: a name from elsewhere (binary KVL from the network) could otherwise
 * put lines of its own into the document.
 */
std::string line_safe(const std::string& domain)
{
	std::string d;
	for(char c : domain) {
		if(c != '\n' && c != '\r') {
			d.push_back(c);
		}
	}
	return d;
}

/**
 * A key the text cannot hold. Keys from binary KVL (the network, a hostile
 * save) can hold any byte: written as they are they would add lines and tags
 * of their own, or make the reader refuse the whole document. Lenient writing
 * leaves the attribute out; strict writing (saves) throws, so that nothing
 * half-readable replaces a good file.
 */
void unreadable_key(const std::string& key, bool strict)
{
	if(strict) {
		throw config::error("The key '" + key + "' cannot be written as KVL text");
	}
	ERR_LOG(lg::log_domain_config) << "Skipping an attribute whose key cannot be written as KVL text\n";
}

void key_val(std::string& out, const std::string& key, const translatable_string& value, unsigned level,
	std::string& textdomain, bool strict = false)
{
	const std::string& text = value.value();
	if(text.empty()) {
		return;
	}
	if(!kvl_key_readable(key)) {
		unreadable_key(key, strict);
		return;
	}
	bool first = true;
	for(translatable_string::walker w(value); !w.eos(); w.next()) {
		if(!first) {
			out += " + \n";
			out.append(level + 1, '\t');
		}
		if(w.translatable()) {
			const std::string domain = line_safe(w.textdomain());
			if(domain != textdomain) {
				out += "#textdomain ";
				out += domain;
				out += '\n';
				textdomain = domain;
			}
		}
		if(first) {
			out.append(level, '\t');
			out += key;
			out += '=';
			first = false;
		}
		out += w.translatable() ? "_ \"" : "\"";
		append_escaped(out, text.data() + w.begin(), text.data() + w.end(), reopening(level, w.translatable()));
		out += '"';
	}
	if(!first) {
		out += '\n';
	}
}

void open_child(std::string& out, const std::string& tag, unsigned level)
{
	out.append(level, '\t');
	out += '[';
	out += tag;
	out += "]\n";
}

void close_child(std::string& out, const std::string& tag, unsigned level)
{
	out.append(level, '\t');
	out += "[/";
	out += tag;
	out += "]\n";
}

void unreadable_tag(const std::string& tag, bool strict)
{
	if(strict) {
		throw config::error("The tag '" + tag + "' cannot be written as KVL text");
	}
	ERR_LOG(lg::log_domain_config) << "Skipping a child whose tag cannot be written as KVL text\n";
}

void write_node(const config& cfg, sink& s, std::string& textdomain, unsigned level, bool strict = false)
{
	if(level > config::max_nesting_level) {
		throw config::error("Too many recursion levels in config write");
	}
	for(const auto& v : cfg.values()) {
		key_val(s.buf(), v.first, v.second, level, textdomain, strict);
	}
	s.maybe_flush();
	for(const auto& c : cfg.all_children()) {
		if(!kvl_tag_readable(c.key)) {
			unreadable_tag(c.key, strict);
			continue;
		}
		open_child(s.buf(), c.key, level);
		write_node(c.cfg, s, textdomain, level + 1, strict);
		close_child(s.buf(), c.key, level);
	}
}

} // namespace

namespace {

constexpr bool is_word_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool kvl_tag_readable(std::string_view tag)
{
	// One word of the reader's; a lone underscore marks a translatable string.
	if(tag.empty() || tag == "_") {
		return false;
	}
	for(const char c : tag) {
		if(!is_word_char(c)) {
			return false;
		}
	}
	return true;
}

bool kvl_key_readable(std::string_view key)
{
	// Words joined by single blanks: the reader joins the words of a key so.
	// Variable names pass here on every creation: one pass over the bytes.
	std::size_t word = 0;
	for(std::size_t i = 0; i <= key.size(); ++i) {
		if(i == key.size() || key[i] == ' ') {
			const std::size_t length = i - word;
			if(length == 0 || (length == 1 && key[word] == '_')) {
				return false;
			}
			word = i + 1;
		} else if(!is_word_char(key[i])) {
			return false;
		}
	}
	return true;
}

void write_kvl(std::ostream& out, const config& cfg, unsigned int level)
{
	std::string textdomain = no_textdomain_in_force;
	write_kvl_internal(cfg, out, textdomain, level);
}

void write_kvl_internal(const config& cfg, std::ostream& out, std::string& textdomain, unsigned int level)
{
	sink s(out);
	write_node(cfg, s, textdomain, level);
}

void write_key_val(
	std::ostream& out, const std::string& key, const translatable_string& value, unsigned int level, std::string& textdomain)
{
	sink s(out);
	key_val(s.buf(), key, value, level, textdomain);
}

void write_open_child(std::ostream& out, const std::string& child, unsigned int level)
{
	sink s(out);
	open_child(s.buf(), child, level);
}

void write_close_child(std::ostream& out, const std::string& child, unsigned int level)
{
	sink s(out);
	close_child(s.buf(), child, level);
}

std::string escape_quotes(const std::string& str)
{
	std::string res;
	res.reserve(str.size());
	for(char c : str) {
		if(c == '"') {
			res.push_back('"');
		}
		res.push_back(c);
	}
	return res;
}

namespace {

// The compressed bytes go through the caller's stream itself (not its buffer
// alone), so that a failed write shows in that stream's state.
struct ostream_sink
{
	typedef char char_type;
	typedef boost::iostreams::sink_tag category;

	std::ostream* out;

	std::streamsize write(const char* s, std::streamsize n)
	{
		out->write(s, n);
		return n;
	}
};

} // namespace

struct config_writer::gzip_stream
{
	boost::iostreams::filtering_ostream stream;
};

config_writer::config_writer(std::ostream& out, bool compress, const std::string& textdomain)
	: out_(&out), destination_(&out), compress_(compress), level_(0), textdomain_(textdomain)
{
	if(compress_) {
		filter_.reset(new gzip_stream);
		namespace io = boost::iostreams;
		filter_->stream.push(io::gzip_compressor(io::gzip_params(io::gzip::default_compression, io::gzip::deflated,
														   15, 8, io::gzip::default_strategy, "", "", 0),
			4096));
		filter_->stream.push(ostream_sink{&out});
		out_ = &filter_->stream;
	}
}

config_writer::~config_writer()
{
	try {
		flush();
	} catch(...) {
		// a failing stream shows in the caller's own stream state
	}
	if(filter_) {
		try {
			// Closing the chain writes the gzip trailer.
			filter_->stream.reset();
		} catch(...) {
			// a failing stream shows in the caller's own stream state
		}
	}
}

void config_writer::flush() const
{
	if(!pending_.empty()) {
		out_->write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
		pending_.clear();
	}
}

void config_writer::close()
{
	bool failed = false;
	try {
		flush();
		if(filter_) {
			failed = !out_->good();
			// Closing the chain writes the gzip trailer.
			filter_->stream.reset();
		}
	} catch(...) {
		failed = true;
	}
	if(filter_) {
		filter_.reset();
		out_ = destination_;
	}
	if(!failed) {
		out_->flush();
	} else {
		destination_->setstate(std::ios_base::badbit);
	}
}

bool config_writer::good() const
{
	flush();
	return out_->good();
}

void config_writer::write(const config& cfg)
{
	flush();
	std::string textdomain = no_textdomain_in_force;
	sink s(*out_);
	write_node(cfg, s, textdomain, level_, strict_);
}

void config_writer::write_child(const std::string& key, const config& cfg)
{
	if(level_ > config::max_nesting_level) {
		throw config::error("Too many recursion levels in config write");
	}
	open_child(key);
	write(cfg);
	close_child(key);
}

void config_writer::write_key_val(const std::string& key, const std::string& value)
{
	if(value.empty()) {
		return;
	}
	if(!kvl_key_readable(key)) {
		unreadable_key(key, strict_);
		return;
	}
	write_plain_line(key, value.data(), value.size());
}

void config_writer::write_key_val(const std::string& key, int value)
{
	char digits[16];
	const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
	if(!kvl_key_readable(key)) {
		unreadable_key(key, strict_);
		return;
	}
	write_plain_line(key, digits, static_cast<std::size_t>(r.ptr - digits));
}

// The line key_val writes for a plain value, without building a translatable
// value first: saves write many small numbers this way.
void config_writer::write_plain_line(const std::string& key, const char* value, std::size_t size)
{
	const char* end = value + size;
	const bool plain = std::none_of(value, end,
		[](char c) { return c == '"' || c == '\r' || static_cast<unsigned char>(c) == marker; });
	if(plain) {
		// One growth of the buffer for the whole line.
		const std::size_t at = pending_.size();
		pending_.resize(at + level_ + key.size() + size + 4);
		char* p = &pending_[at];
		p = std::fill_n(p, level_, '\t');
		p = std::copy(key.begin(), key.end(), p);
		*p++ = '=';
		*p++ = '"';
		p = std::copy(value, end, p);
		*p++ = '"';
		*p = '\n';
	} else {
		pending_.append(level_, '\t');
		pending_ += key;
		pending_ += "=\"";
		append_escaped(pending_, value, end, reopening(level_, false));
		pending_ += "\"\n";
	}
	if(pending_.size() >= pending_block) {
		flush();
	}
}

void config_writer::open_child(const std::string& key)
{
	if(strict_ && !kvl_tag_readable(key)) {
		unreadable_tag(key, true);
	}
	::open_child(pending_, key, level_);
	++level_;
}

void config_writer::close_child(const std::string& key)
{
	--level_;
	::close_child(pending_, key, level_);
	if(pending_.size() >= pending_block) {
		flush();
	}
}
