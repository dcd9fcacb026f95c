#include "serialization/tokenizer.hpp"

#include <cstring>
#include <istream>

#include "base/lexical_cast.hpp"

namespace {

constexpr int marker = 0xFE;

struct char_table
{
	bool word[256] = {};
	/** What ends the quick scan of a quoted string: a quote, a line feed, a marker, a carriage return. */
	bool quoted_special[256] = {};
	char_table()
	{
		quoted_special[static_cast<unsigned char>('"')] = true;
		quoted_special[static_cast<unsigned char>('\n')] = true;
		quoted_special[static_cast<unsigned char>('\r')] = true;
		quoted_special[marker] = true;
		for(int c = 'a'; c <= 'z'; ++c) {
			word[c] = true;
		}
		for(int c = 'A'; c <= 'Z'; ++c) {
			word[c] = true;
		}
		for(int c = '0'; c <= '9'; ++c) {
			word[c] = true;
		}
		word[static_cast<unsigned char>('_')] = true;
	}
};

const char_table table;

inline bool is_word(int c)
{
	return c >= 0 && table.word[c];
}

inline bool is_blank(int c)
{
	return c == ' ' || c == '\t';
}

std::string read_all(std::istream& in)
{
	std::string data;
	char buf[65536];
	while(in) {
		in.read(buf, sizeof buf);
		data.append(buf, static_cast<std::size_t>(in.gcount()));
	}
	return data;
}

} // namespace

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
		while(current_ != '\n' && current_ != -1) {
			textdomain_.push_back(static_cast<char>(current_));
			next_char_plain();
		}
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
			n = lexical_cast<unsigned>(number);
		} catch(const bad_lexical_cast&) {
			// Saves, add-ons and network data reach here: report it as a parse
			// error at this line instead of letting the conversion escape.
			token_start_line_ = line_;
			skip_to_eol();
			throw bad_line_directive();
		}
		next_char_plain();
		std::string file;
		while(current_ != '\n' && current_ != -1) {
			file.push_back(static_cast<char>(current_));
			next_char_plain();
		}
		line_ = n;
		file_ = std::make_shared<const std::string>(std::move(file));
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
		while(q < end_ && !table.quoted_special[*q]) {
			++q;
		}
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
	next_char_plain();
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
		next_char();
	}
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
				while(p_ + 1 < end_ && table.word[p_[1]]) {
					++p_;
				}
				// A carriage return inside a word is dropped, and the word goes on.
				if(p_ + 1 < end_ && p_[1] == '\r') {
					const unsigned char* q = p_ + 1;
					while(q < end_ && *q == '\r') {
						++q;
					}
					if(q < end_ && table.word[*q]) {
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
