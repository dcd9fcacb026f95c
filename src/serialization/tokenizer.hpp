#pragma once

// The tokens of KVL text. The tokenizer applies the position markers that the
// preprocessor interleaves with the text (lines beginning with the byte 0xFE:
// "line <n> <chain>" and "textdomain <name>") and the same two directives in
// '#' comments, and hides them from the parser.
//
// The whole input is held in memory and scanned with a pointer: no per-character
// stream calls. Carriage returns are dropped wherever they are read, but for
// those inside a quoted string that end no line: a value keeps them.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

struct token
{
	enum token_kind
	{
		token_word = 0,         ///< A-Z a-z 0-9 _ (not a lone underscore)
		token_quoted = 1,       ///< a terminated quoted string; text is its content
		token_unterminated = 2, ///< a quoted string cut by the end of the input
		token_other = 3,        ///< any other single byte
		token_newline = '\n',
		token_plus = '+',
		token_comma = ',',
		token_slash = '/',
		token_equals = '=',
		token_open_bracket = '[',
		token_close_bracket = ']',
		token_underscore = '_',
		token_end = '`'
	};

	token_kind kind = token_end;
	/**
	 * Spaces and tabs exactly as read, and the token's text. Both view the input
	 * or a buffer of the tokenizer, and stay valid until the next token is read.
	 */
	std::string_view blanks_before;
	std::string_view text;
};

/**
 * A whole statement of the commonest forms, recognised in one scan so that the
 * parser need not go token by token:
 *   <blanks> <line end>
 *   [tag]  [/tag]                       (with the line end when nothing follows)
 *   key = "quoted text"  key = _ "quoted text"  key = unquoted text
 * Anything else (a marker byte, a carriage return inside the text, a doubled
 * quote, "+", a comma after blanks, a lone "_", the end of the input) is left
 * to the tokens.
 */
struct simple_line
{
	enum line_kind
	{
		blank,
		attribute,
		open_tag,
		close_tag
	};

	line_kind kind = blank;
	std::string_view name;     ///< the key or the tag
	std::string_view value;    ///< the attribute's text, as the parser would build it
	bool translatable = false; ///< the value is a quoted string after "_"

private:
	friend class tokenizer;
	const unsigned char* end = nullptr; ///< just after the statement
	unsigned lines = 0;                 ///< line feeds up to end (the last may end the statement)
	bool ends_line = false;             ///< the statement's last byte is its line feed
};

/**
 * Reads up to @a size bytes of @a in into @a buf; 0 at its end or when the
 * stream has failed already. A stream that breaks off on the way (a data file
 * past its bound, a read error) sets its badbit and throws config::error with
 * the file's reason, so that no part of a text stands for the whole.
 */
std::size_t read_stream_chunk(std::istream& in, char* buf, std::size_t size);

class tokenizer
{
public:
	/**
	 * A line directive whose number is not a number; the tokenizer has skipped
	 * its line up to its line feed, and the current token is a token_other.
	 */
	struct bad_line_directive
	{
	};

	/** Reads the whole stream (up to its end or first error) into memory. */
	explicit tokenizer(std::istream& in);
	/** Over [begin, end), which the caller keeps alive and unchanged while tokenizing. */
	tokenizer(const char* begin, const char* end);
	tokenizer(const tokenizer&) = delete;
	tokenizer& operator=(const tokenizer&) = delete;

	/** Reads the next token and makes it current. Throws bad_line_directive. */
	const token& next_token();
	const token& current_token() const { return token_; }
	/** The text domain in force for translatable strings. */
	const std::string& textdomain() const { return textdomain_; }
	/** "<token start line> <position chain>", as in "12 data/a.cfg 40 data/b.cfg". */
	std::string get_line() const;

	/**
	 * Applies the marker lines and '#' lines at the current character, as
	 * next_token would before the next token; false when there were none. Only
	 * between statements. Throws bad_line_directive.
	 */
	bool read_directives();
	/**
	 * Recognises a simple_line at the current character, viewing the input;
	 * false (and nothing read) for any other form. Only between statements.
	 */
	bool peek_simple_line(simple_line& line) const;
	/** Moves past a line peek_simple_line gave; its last token (line end or "]") becomes current. */
	void skip_simple_line(const simple_line& line)
	{
		token_.blanks_before = std::string_view();
		token_.text = std::string_view(reinterpret_cast<const char*>(line.end - 1), 1);
		if(line.ends_line) {
			token_.kind = token::token_newline;
			token_start_line_ = line_ + line.lines - 1;
		} else {
			token_.kind = token::token_close_bracket;
			token_start_line_ = line_ + line.lines;
		}
		line_ += line.lines;
		p_ = line.end;
		while(p_ < end_ && *p_ == '\r') {
			++p_;
		}
		current_ = p_ < end_ ? *p_ : -1;
	}
	/** The line of the current character. */
	unsigned line() const { return line_; }

	/** The line at which the current token began. */
	unsigned token_line() const { return token_start_line_; }
	/** The position chain of the current input, shared so that keeping it is cheap. */
	const std::shared_ptr<const std::string>& file() const { return file_; }

private:
	void init(const char* begin, const char* end);
	void next_char_plain();
	void next_char()
	{
		if(current_ == '\n') {
			++line_;
		}
		next_char_plain();
	}
	/** next_char inside a quoted string: carriage returns before a line feed are dropped, others become current. */
	void next_char_in_quotes();
	int peek_char() const;
	void skip_to_eol();
	/** Appends the rest of the line but its carriage returns; stops on the line feed or at the end. */
	void read_to_eol(std::string& out);
	bool match_word(const char* word);
	void handle_directive();
	void read_quoted();

	std::string owned_;
	std::string text_buf_;  ///< texts that are not one run of the input
	std::string blank_buf_; ///< blanks cut by carriage returns or markers
	std::string line_buf_;  ///< the chain of a line directive being read
	const unsigned char* p_ = nullptr; ///< at the current character
	const unsigned char* end_ = nullptr;
	int current_ = -1;
	unsigned line_ = 1;
	std::string textdomain_;
	std::shared_ptr<const std::string> file_;
	unsigned token_start_line_ = 0;
	token token_;
};
