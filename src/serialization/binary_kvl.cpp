#include "serialization/binary_kvl.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <memory>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

#include "base/config.hpp"
#include "base/log.hpp"
#include "serialization/loading_hooks.hpp"
#include "serialization/parser.hpp"
#include "serialization/tokenizer.hpp"
#include "serialization/writer.hpp"

namespace {

// Byte codes of the format; stored in files and sent over the network.
constexpr unsigned char code_open = 0;
constexpr unsigned char code_close = 1;
constexpr unsigned char code_define = 2;
constexpr unsigned char code_literal = 3;

/** The whole of a stream: one allocation, not filled twice, when the stream can tell its length. */
class input_data
{
public:
	explicit input_data(std::istream& in)
	{
		const std::istream::pos_type here = in.tellg();
		if(here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
			const std::istream::pos_type end = in.tellg();
			in.seekg(here);
			if(end != std::istream::pos_type(-1) && end > here) {
				const std::size_t n = static_cast<std::size_t>(end - here);
				known_.reset(new char[n]);
				in.read(known_.get(), static_cast<std::streamsize>(n));
				size_ = static_cast<std::size_t>(in.gcount());
			}
		}
		in.clear(in.rdstate() & ~std::ios::failbit);
		if(known_ && in.peek() == std::char_traits<char>::eof()) {
			in.clear(in.rdstate() & ~std::ios::failbit);
			data_ = known_.get();
			return;
		}
		// Length unknown, or the stream held more than it said: gather the rest.
		grown_.assign(known_.get(), size_);
		known_.reset();
		char buf[65536];
		while(const std::size_t n = read_stream_chunk(in, buf, sizeof buf)) {
			grown_.append(buf, n);
		}
		data_ = grown_.data();
		size_ = grown_.size();
	}

	const char* data() const { return data_; }
	std::size_t size() const { return size_; }

private:
	std::unique_ptr<char[]> known_;
	std::string grown_;
	const char* data_ = nullptr;
	std::size_t size_ = 0;
};

void check_no_zero(const char* p, std::size_t n)
{
	// A zero byte would end the word or value early and let the rest be read as
	// further items: refuse it rather than write something else than the tree.
	if(std::memchr(p, 0, n) != nullptr) {
		throw config::error("Zero byte in compressed config write");
	}
}

void write_word(std::string& out, const std::string& word, compression_schema& schema)
{
	if(word.size() <= compression_schema::max_word_length) {
		if(const unsigned code = schema.code(word)) {
			out.push_back(static_cast<char>(code));
			return;
		}
		if(schema.size() < compression_schema::max_words) {
			check_no_zero(word.data(), word.size());
			out.push_back(static_cast<char>(code_define));
			out += word;
			out.push_back('\0');
			out.push_back(static_cast<char>(schema.add(word)));
			return;
		}
	}
	check_no_zero(word.data(), word.size());
	out.push_back(static_cast<char>(code_literal));
	out += word;
	out.push_back('\0');
}

void write_node(std::string& out, const config& cfg, compression_schema& schema, unsigned level)
{
	if(level > config::max_nesting_level) {
		throw config::error("Too many recursion levels in compressed config write");
	}
	for(const auto& v : cfg.values()) {
		const translatable_string& value = v.second;
		if(value.value().empty()) {
			continue;
		}
		if(!value.translatable()) {
			// A plain value's stored form is its text as it is; one that starts
			// like the part form would be read back as that (and mostly as
			// nothing), and no part form holds its bytes.
			const char first = value.value()[0];
			if(first == translatable_string::TRANSLATABLE_PART || first == translatable_string::UNTRANSLATABLE_PART) {
				throw config::error("Plain value beginning with a part marker in compressed config write");
			}
			check_no_zero(value.value().data(), value.value().size());
			write_word(out, v.first, schema);
			out += value.value();
		} else {
			const std::string stored = value.to_serialized();
			if(stored.empty()) {
				continue;
			}
			check_no_zero(stored.data(), stored.size());
			write_word(out, v.first, schema);
			out += stored;
		}
		out.push_back('\0');
	}
	for(const auto& c : cfg.all_children()) {
		out.push_back(static_cast<char>(code_open));
		write_word(out, c.key, schema);
		write_node(out, c.cfg, schema, level + 1);
		out.push_back(static_cast<char>(code_close));
	}
}

class reader
{
public:
	reader(const input_data& data, compression_schema& schema, const kvl_read_limits& limits)
		: p_(data.data()), end_(data.data() + data.size()), schema_(schema), limits_(limits)
	{
	}

	void read_node(config& cfg, unsigned level);

private:
	/** The NUL-terminated string at the cursor; moves past its NUL. */
	const char* read_string(std::size_t& len)
	{
#if defined(__SSE2__)
		// Most words and values are short: look at sixteen bytes before calling memchr.
		if(end_ - p_ >= 16) {
			const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
			const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
			if(zeros != 0) {
				const char* s = p_;
				len = static_cast<std::size_t>(__builtin_ctz(zeros));
				p_ += len + 1;
				return s;
			}
		}
#endif
		const void* nul = std::memchr(p_, 0, static_cast<std::size_t>(end_ - p_));
		if(nul == nullptr) {
			throw config::error("Unexpected end of data in compressed config read");
		}
		const char* s = p_;
		len = static_cast<std::size_t>(static_cast<const char*>(nul) - s);
		p_ = static_cast<const char*>(nul) + 1;
		return s;
	}

	/** Charges @a cost to the document; throws once it passes the limit. */
	void charge(std::size_t cost)
	{
		cost_ += cost;
		if(limits_.max_cost != 0 && cost_ > limits_.max_cost) {
			throw config::error("Too many elements and attributes for the size of the document");
		}
	}

	const char* p_;
	const char* end_;
	compression_schema& schema_;
	const kvl_read_limits& limits_;
	std::size_t cost_ = 0;
	std::string literal_;
	std::string stored_; ///< a translatable value's stored form, reused
	/** Attribute count of the last element read under each tag code. */
	std::array<std::uint32_t, 256> attribute_hint_{};
};

void reader::read_node(config& cfg, unsigned level)
{
	increment_binary_kvl_progress();
	// The writers accept level 1000, so the reader does too: what was written can be read.
	if(level > config::max_nesting_level || (limits_.max_depth != 0 && level > limits_.max_depth)) {
		throw config::error("Too many recursion levels in compressed config read");
	}
	// Keys out of order are sorted in once, when the node ends or reading fails.
	struct attribute_order
	{
		config& cfg;
		std::size_t sorted;
		~attribute_order() { cfg.restore_attribute_order(sorted, config::string_map::repeated_key::first_wins); }
	} order{cfg, config::all_sorted};
	bool tag = false;
	bool defined = false;
	for(;;) {
		if(p_ == end_) {
			// The end of the data closes the root only: anything open is cut short.
			if(level > 0 || tag || defined) {
				throw config::error("Unexpected end of data in compressed config read");
			}
			return;
		}
		const unsigned char c = static_cast<unsigned char>(*p_++);
		const std::string* word = nullptr;
		switch(c) {
		case code_close:
			return;
		case code_open:
			tag = true;
			continue;
		case code_define: {
			std::size_t len = 0;
			const char* s = read_string(len);
			schema_.add(std::string(s, len));
			defined = true;
			continue;
		}
		case code_literal: {
			std::size_t len = 0;
			const char* s = read_string(len);
			literal_.assign(s, len);
			word = &literal_;
			break;
		}
		default:
			word = schema_.word(c);
			if(word == nullptr) {
				ERR_LOG(lg::log_domain_config) << "illegal word code: " << static_cast<int>(c) << "\n";
				throw config::error("Illegal character in compression input");
			}
		}
		defined = false;
		if(tag) {
			tag = false;
			charge(kvl_read_limits::element_cost);
			config& child = cfg.add_child(*word);
			// Siblings with one tag mostly hold as many attributes: room for them in one block.
			const std::size_t hint = c == code_literal ? 0 : attribute_hint_[c];
			if(hint > 0) {
				child.reserve_attributes(hint);
			}
			read_node(child, level + 1);
			if(c != code_literal) {
				attribute_hint_[c] = static_cast<std::uint32_t>(child.values().size());
			}
			continue;
		}
		charge(kvl_read_limits::attribute_cost);
		std::size_t len = 0;
		const char* s = read_string(len);
		// The first value of a repeated key is kept.
		if(len > 0 && (s[0] == translatable_string::TRANSLATABLE_PART || s[0] == translatable_string::UNTRANSLATABLE_PART)) {
			const auto value = cfg.read_attribute(*word, order.sorted);
			if(value.second) {
				stored_.assign(s, len);
				*value.first = translatable_string::from_serialized(stored_);
			}
		} else {
			// Plain: its bytes up to the NUL, straight into the tree.
			cfg.read_attribute(*word, std::string_view(s, len), order.sorted);
		}
	}
}

} // namespace

compression_schema::compression_schema()
{
	has_code_.fill(false);
}

unsigned compression_schema::add(const std::string& word)
{
	if(word.size() > max_word_length) {
		throw config::error("Schema item is too long");
	}
	// A peer that follows the format never defines more than 252 words; refusing
	// more keeps the table of a long-lived connection bounded.
	if(word_to_code_.size() >= max_words) {
		throw config::error("Too many words in compression schema");
	}
	const unsigned code = static_cast<unsigned>(word_to_code_.size()) + first_code;
	if(!has_code_[code]) {
		has_code_[code] = true;
		code_to_word_[code] = word;
	}
	word_to_code_.emplace(word, code);
	return code;
}

void compression_schema::truncate(std::size_t n)
{
	for(auto it = word_to_code_.begin(); it != word_to_code_.end();) {
		if(it->second >= n + first_code) {
			it = word_to_code_.erase(it);
		} else {
			++it;
		}
	}
	for(std::size_t code = n + first_code; code < code_to_word_.size(); ++code) {
		has_code_[code] = false;
		code_to_word_[code].clear();
	}
}

void write_compressed(std::ostream& out, const config& cfg)
{
	compression_schema schema;
	write_compressed_with_schema(out, cfg, schema);
}

void write_compressed_with_schema(std::ostream& out, const config& cfg, compression_schema& schema)
{
	const std::size_t before = schema.size();
	std::string buf;
	try {
		write_node(buf, cfg, schema, 0);
	} catch(...) {
		schema.truncate(before);
		throw;
	}
	out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

void read_compressed(config& cfg, std::istream& in)
{
	compression_schema schema;
	read_compressed_with_schema(cfg, in, schema);
}

void read_compressed_with_schema(config& cfg, std::istream& in, compression_schema& schema)
{
	read_compressed_with_schema(cfg, in, schema, kvl_read_limits());
}

void read_compressed_with_schema(config& cfg, std::istream& in, compression_schema& schema,
	const kvl_read_limits& limits)
{
	cfg.clear();
	const input_data data(in);
	reader r(data, schema, limits);
	r.read_node(cfg, 0);
}

void write_possibly_compressed(std::ostream& out, const config& cfg, bool compress)
{
	if(compress) {
		write_compressed(out, cfg);
	} else {
		write_kvl(out, cfg, 0);
	}
}

bool detect_format_and_read(config& cfg, std::istream& in, std::string* error_log)
{
	const int c = in.peek();
	if(c == std::char_traits<char>::eof() || c > 3) {
		in.clear(in.rdstate() & ~std::ios::failbit);
		read_kvl(cfg, in, error_log);
		return false;
	}
	read_compressed(cfg, in);
	return true;
}
