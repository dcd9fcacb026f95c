#include "serialization/tokenizer.hpp"

#include <cstring>
#include <istream>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/lexical_cast.hpp"

namespace {

constexpr int marker = 0xFE;

// Character classes, one bit each.
enum : unsigned char
{
	cc_word = 1,           ///< A-Z a-z 0-9 _
	cc_blank = 2,          ///< space, tab and carriage return: skipped between tokens
	cc_quoted_special = 4, ///< ends the quick scan of a quoted string: " line feed marker CR
	cc_value_special = 8   ///< needs a closer look in an unquoted value: " + , # _ marker CR line feed
};

struct char_table
{
	unsigned char cls[256] = {};
	constexpr char_table()
	{
		for(int c = 'a'; c <= 'z'; ++c) {
			cls[c] |= cc_word;
		}
		for(int c = 'A'; c <= 'Z'; ++c) {
			cls[c] |= cc_word;
		}
		for(int c = '0'; c <= '9'; ++c) {
			cls[c] |= cc_word;
		}
		cls[static_cast<unsigned char>('_')] |= cc_word;
		for(unsigned char c : {' ', '\t', '\r'}) {
			cls[c] |= cc_blank;
		}
		for(unsigned char c : {'"', '\n', '\r'}) {
			cls[c] |= cc_quoted_special;
		}
		cls[marker] |= cc_quoted_special;
		for(unsigned char c : {'"', '+', ',', '#', '_', '\r', '\n'}) {
			cls[c] |= cc_value_special;
		}
		cls[marker] |= cc_value_special;
	}
	constexpr bool word(unsigned char c) const { return (cls[c] & cc_word) != 0; }
	constexpr bool blank(unsigned char c) const { return (cls[c] & cc_blank) != 0; }
};

// Constant-initialised, so that readers running before main see it complete.
constexpr char_table table;

inline bool is_word(int c)
{
	return c >= 0 && table.word(static_cast<unsigned char>(c));
}

/** The first quote, line feed, carriage return or marker in [p, end), or end. */
inline const unsigned char* find_quoted_special(const unsigned char* p, const unsigned char* end)
{
#ifdef __SSE2__
	// Sixteen bytes at a time while they lie inside the input; the texts of
	// descriptions and help run to hundreds of bytes.
	const __m128i quote = _mm_set1_epi8('"');
	const __m128i lf = _mm_set1_epi8('\n');
	const __m128i cr = _mm_set1_epi8('\r');
	const __m128i mark = _mm_set1_epi8(static_cast<char>(marker));
	while(end - p >= 16) {
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
		const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, lf)),
			_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, mark)));
		const int mask = _mm_movemask_epi8(hit);
		if(mask != 0) {
			return p + __builtin_ctz(static_cast<unsigned>(mask));
		}
		p += 16;
	}
#endif
	while(p < end && (table.cls[*p] & cc_quoted_special) == 0) {
		++p;
	}
	return p;
}

/**
 * lexical_cast<unsigned>, without its string stream for the plain numbers the
 * preprocessor writes on every marker line.
 */
unsigned decimal(const std::string& number)
{
	if(number.empty() || number.size() > 9) {
		return lexical_cast<unsigned>(number);
	}
	unsigned n = 0;
	for(const char c : number) {
		if(c < '0' || c > '9') {
			return lexical_cast<unsigned>(number);
		}
		n = n * 10 + static_cast<unsigned>(c - '0');
	}
	return n;
}

inline bool is_blank(int c)
{
	return c == ' ' || c == '\t';
}

std::string read_all(std::istream& in)
{
	std::string data;
	char buf[65536];
	while(const std::size_t n = read_stream_chunk(in, buf, sizeof buf)) {
		data.append(buf, n);
	}
	return data;
}

} // namespace

std::size_t read_stream_chunk(std::istream& in, char* buf, std::size_t size)
{
	try {
		return read_chunk(in, buf, size);
	} catch(const io_exception& e) {
		throw config::error(e.what());
	}
}

tokenizer::tokenizer(std::istream& in) : owned_(read_all(in))
{
	init(owned_.data(), owned_.data() + owned_.size());
}

tokenizer::tokenizer(const char* begin, const char* end)
{
	init(begin, end);
}

void tokenizer::init(const char* begin, const char* end)
{
	static const std::shared_ptr<const std::string> no_file = std::make_shared<const std::string>();
	file_ = no_file;
	p_ = reinterpret_cast<const unsigned char*>(begin);
	end_ = reinterpret_cast<const unsigned char*>(end);
	while(p_ < end_ && *p_ == '\r') {
		++p_;
	}
	current_ = p_ < end_ ? *p_ : -1;
}

void tokenizer::next_char_plain()
{
	if(p_ >= end_) {
		current_ = -1;
		return;
	}
	do {
		++p_;
	} while(p_ < end_ && *p_ == '\r');
	current_ = p_ < end_ ? *p_ : -1;
}

int tokenizer::peek_char() const
{
	const unsigned char* q = p_ + 1;
	while(q < end_ && *q == '\r') {
		++q;
	}
	return q < end_ ? *q : -1;
}

void tokenizer::skip_to_eol()
{
	if(current_ == '\n' || current_ == -1) {
		return;
	}
	const void* nl = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
	if(nl == nullptr) {
		p_ = end_;
		current_ = -1;
	} else {
		p_ = static_cast<const unsigned char*>(nl);
		current_ = '\n';
	}
}

bool tokenizer::match_word(const char* word)
{
	for(; *word != '\0'; ++word) {
		if(current_ != static_cast<unsigned char>(*word)) {
			return false;
		}
		next_char_plain();
	}
	if(!is_blank(current_)) {
		return false;
	}
	next_char_plain();
	return true;
}

void tokenizer::read_to_eol(std::string& out)
{
	if(current_ == -1) {
		return;
	}
	const void* nl = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
	const unsigned char* const stop = nl != nullptr ? static_cast<const unsigned char*>(nl) : end_;
	for(const unsigned char* q = p_; q < stop;) {
		const void* cr = std::memchr(q, '\r', static_cast<std::size_t>(stop - q));
		const unsigned char* const run_end = cr != nullptr ? static_cast<const unsigned char*>(cr) : stop;
		out.append(reinterpret_cast<const char*>(q), static_cast<std::size_t>(run_end - q));
		q = run_end + 1;
	}
	p_ = stop;
	current_ = nl != nullptr ? '\n' : -1;
}

// Entered on 0xFE or '#'; leaves the current character on the line feed that
// ends the line (not consumed) or at the end of the input.
void tokenizer::handle_directive()
{
	next_char_plain();
	if(current_ == 't') {
		if(!match_word("textdomain")) {
			skip_to_eol();
			return;
		}
		textdomain_.clear();
		read_to_eol(textdomain_);
	} else if(current_ == 'l') {
		if(!match_word("line")) {
			skip_to_eol();
			return;
		}
		std::string number;
		while(!is_blank(current_)) {
			if(current_ == '\n' || current_ == -1) {
				return; // nothing after the number: no change
			}
			number.push_back(static_cast<char>(current_));
			next_char_plain();
		}
		unsigned n = 0;
		try {
			n = decimal(number);
		} catch(const bad_lexical_cast&) {
			// Saves, add-ons and network data reach here: report it as a parse
			// error at this line instead of letting the conversion escape.
			token_start_line_ = line_;
			skip_to_eol();
			// The token before may be the initial one, which reads as the end
			// of the input: make it one the parser skips past to the line end.
			token_.kind = token::token_other;
			token_.text = std::string_view();
			throw bad_line_directive();
		}
		next_char_plain();
		line_buf_.clear();
		read_to_eol(line_buf_);
		line_ = n;
		// Marker lines mostly return to the chain in force before a macro: keep that one.
		if(line_buf_ != *file_) {
			file_ = std::make_shared<const std::string>(line_buf_);
		}
	} else {
		skip_to_eol();
	}
}

void tokenizer::read_quoted()
{
	token_.kind = token::token_quoted;
	// Most strings are one run of the input without doubled quotes, markers or
	// carriage returns: view it in place.
	const unsigned char* const start = p_ + 1;
	const unsigned char* q = start;
	unsigned lines = 0;
	for(;;) {
		q = find_quoted_special(q, end_);
		if(q >= end_) {
			break;
		}
		const unsigned char c = *q;
		if(c == '"') {
			if(q + 1 < end_ && (q[1] == '"' || q[1] == '\r')) {
				break;
			}
			line_ += lines;
			p_ = q;
			current_ = '"';
			token_.text = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
			return;
		}
		if(c == marker || c == '\r') {
			break;
		}
		if(c == '\n') {
			++lines;
		}
		++q;
	}

	// The rest byte by byte.
	text_buf_.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
	line_ += lines;
	p_ = q - 1;
	next_char_in_quotes();
	for(;;) {
		if(current_ == -1) {
			token_.kind = token::token_unterminated;
			token_.text = text_buf_;
			return;
		}
		if(current_ == '"') {
			if(peek_char() != '"') {
				token_.text = text_buf_;
				return;
			}
			next_char_plain();
			text_buf_.push_back('"');
		} else if(current_ == marker) {
			// A doubled marker byte stands for one marker byte in the text (the
			// writer doubles them); the preprocessor never writes two in a row.
			if(peek_char() == marker) {
				next_char_plain();
				text_buf_.push_back(static_cast<char>(marker));
			} else {
				handle_directive();
				--line_;
			}
		} else {
			text_buf_.push_back(static_cast<char>(current_));
		}
		next_char_in_quotes();
	}
}

void tokenizer::next_char_in_quotes()
{
	if(current_ == '\n') {
		++line_;
	}
	if(p_ >= end_) {
		current_ = -1;
		return;
	}
	const unsigned char* q = p_ + 1;
	while(q < end_ && *q == '\r') {
		++q;
	}
	if(q != p_ + 1 && q < end_ && *q != '\n') {
		// Carriage returns that end no line are text: a value keeps them.
		++p_;
		current_ = '\r';
		return;
	}
	p_ = q;
	current_ = p_ < end_ ? *p_ : -1;
}

const token& tokenizer::next_token()
{
	token_.text = std::string_view();
	token_.blanks_before = std::string_view();
	for(;;) {
		if(is_blank(current_)) {
			const unsigned char* run = p_;
			while(p_ < end_ && (*p_ == ' ' || *p_ == '\t')) {
				++p_;
			}
			const std::string_view blanks(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
			if(token_.blanks_before.empty()) {
				token_.blanks_before = blanks;
			} else {
				// blanks on both sides of a carriage return or a marker line
				if(token_.blanks_before.data() != blank_buf_.data()) {
					blank_buf_.assign(token_.blanks_before);
				}
				blank_buf_.append(blanks);
				token_.blanks_before = blank_buf_;
			}
			--p_;
			next_char_plain();
			continue;
		}
		if(current_ == marker) {
			handle_directive();
			--line_;
			next_char();
			continue;
		}
		if(current_ == '#') {
			handle_directive();
		}
		break;
	}

	token_start_line_ = line_;
	switch(current_) {
	case '\n':
	case '+':
	case ',':
	case '/':
	case '=':
	case '[':
	case ']':
		token_.kind = static_cast<token::token_kind>(current_);
		token_.text = std::string_view(reinterpret_cast<const char*>(p_), 1);
		break;
	case '"':
		read_quoted();
		if(token_.kind == token::token_unterminated) {
			return token_;
		}
		break;
	case -1:
		token_.kind = token::token_end;
		return token_;
	default:
		if(is_word(current_)) {
			token_.kind = token::token_word;
			const unsigned char* run = p_;
			bool joined = false;
			for(;;) {
				while(p_ + 1 < end_ && table.word(p_[1])) {
					++p_;
				}
				// A carriage return inside a word is dropped, and the word goes on.
				if(p_ + 1 < end_ && p_[1] == '\r') {
					const unsigned char* q = p_ + 1;
					while(q < end_ && *q == '\r') {
						++q;
					}
					if(q < end_ && table.word(*q)) {
						if(!joined) {
							text_buf_.clear();
							joined = true;
						}
						text_buf_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ + 1 - run));
						run = q;
						p_ = q;
						continue;
					}
				}
				break;
			}
			if(joined) {
				text_buf_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ + 1 - run));
				token_.text = text_buf_;
			} else {
				token_.text = std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ + 1 - run));
			}
			current_ = *p_;
			if(token_.text.size() == 1 && token_.text[0] == '_') {
				token_.kind = token::token_underscore;
			}
		} else {
			token_.kind = token::token_other;
			token_.text = std::string_view(reinterpret_cast<const char*>(p_), 1);
		}
		break;
	}
	next_char();
	return token_;
}

std::string tokenizer::get_line() const
{
	std::string s = std::to_string(token_start_line_);
	s += ' ';
	s += *file_;
	return s;
}

bool tokenizer::read_directives()
{
	for(bool any = false;; any = true) {
		const unsigned char* s = p_;
		while(s < end_ && table.blank(*s)) {
			++s;
		}
		if(s == end_ || (*s != marker && *s != '#')) {
			return any;
		}
		// The blanks before are dropped: a statement's first token does not keep them.
		p_ = s;
		current_ = *s;
		if(current_ == '#') {
			handle_directive(); // leaves the line feed, which ends an empty line
			return true;
		}
		handle_directive();
		--line_;
		next_char();
	}
}

// Every form accepted here gives exactly what the tokens would give; anything
// that might not is refused and left to next_token.
bool tokenizer::peek_simple_line(simple_line& line) const
{
	const unsigned char* s = p_;
	const unsigned char* const e = end_;
	auto view = [](const unsigned char* b, const unsigned char* x) {
		return std::string_view(reinterpret_cast<const char*>(b), static_cast<std::size_t>(x - b));
	};
	auto skip_blanks = [e](const unsigned char* q) {
		while(q < e && table.blank(*q)) {
			++q;
		}
		return q;
	};

	s = skip_blanks(s);
	if(s == e) {
		return false;
	}
	const unsigned char c = *s;
	if(!table.word(c)) {
		if(c == '\n') {
			line.kind = simple_line::blank;
			line.end = s + 1;
			line.lines = 1;
			line.ends_line = true;
			return true;
		}

		if(c == '[') {
			++s;
			bool closing = false;
			if(s < e && *s == '/') {
				closing = true;
				++s;
			}
			const unsigned char* const w = s;
			while(s < e && table.word(*s)) {
				++s;
			}
			if(s == w || s == e || *s != ']' || (s - w == 1 && *w == '_')) {
				return false;
			}
			line.kind = closing ? simple_line::close_tag : simple_line::open_tag;
			line.name = view(w, s);
			++s;
			const unsigned char* const q = skip_blanks(s);
			if(q < e && *q == '\n') {
				line.end = q + 1;
				line.lines = 1;
				line.ends_line = true;
			} else {
				line.end = s;
				line.lines = 0;
				line.ends_line = false;
			}
			return true;
		}
		return false;
	}

	// key = value, most lines of all
	const unsigned char* const k = s;
	while(s < e && table.word(*s)) {
		++s;
	}
	if(s - k == 1 && *k == '_') {
		return false; // a lone "_" opens no statement
	}
	line.name = view(k, s);
	s = skip_blanks(s);
	if(s == e || *s != '=') {
		return false;
	}
	const unsigned char* const v = s + 1; // an unquoted value keeps the blanks before it
	s = skip_blanks(v);
	line.kind = simple_line::attribute;
	line.ends_line = true;

	bool translatable = false;
	if(s < e && *s == '_') {
		const unsigned char* const q = skip_blanks(s + 1);
		if(q < e && *q == '"') {
			translatable = true;
			s = q;
		}
	}
	if(s < e && *s == '"') {
		const unsigned char* const start = s + 1;
		const unsigned char* q = start;
		unsigned lines = 0;
		for(;;) {
			q = find_quoted_special(q, e);
			if(q == e) {
				return false;
			}
			if(*q != '\n') {
				break;
			}
			++lines;
			++q;
		}
		if(*q != '"') {
			return false; // a carriage return or a marker inside
		}
		line.value = view(start, q);
		// Only blanks may follow; a quote here, even after carriage returns, is a doubled one.
		q = skip_blanks(q + 1);
		if(q == e || *q != '\n') {
			return false;
		}
		line.translatable = translatable;
		line.end = q + 1;
		line.lines = lines + 1;
		return true;
	}

	// Unquoted: the tokens' texts with the blanks between them, which is the
	// input itself unless it holds one of the value specials.
	const unsigned char* q = v;
	const unsigned char* first_cr = nullptr;
	for(;;) {
		while(q < e && (table.cls[*q] & cc_value_special) == 0) {
			++q;
		}
		if(q == e) {
			return false;
		}
		if(*q == '\n') {
			break;
		}
		if(*q == '_') {
			// Within a word it is text; alone it marks a translatable string.
			// (q - 1 is at least the "=".)
			if(!table.word(q[-1]) && (q + 1 == e || !table.word(q[1]))) {
				return false;
			}
		} else if(*q == '\r') {
			if(first_cr == nullptr) {
				first_cr = q;
			}
		} else if(*q == ',') {
			// Lists such as "a,b,c" are common. A comma's own blanks are dropped
			// (the blanks after it are kept), so only one right after text or
			// the "=" is its input as it stands.
			if(table.blank(q[-1])) {
				return false;
			}
		} else {
			return false;
		}
		++q;
	}
	const unsigned char* t = q;
	while(t > v && table.blank(t[-1])) {
		--t;
	}
	if(first_cr != nullptr && first_cr < t) {
		return false; // a carriage return inside is dropped, and may join words
	}
	line.value = view(v, t);
	line.translatable = false;
	line.end = q + 1;
	line.lines = 1;
	return true;
}
