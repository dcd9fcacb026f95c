#include "serialization/preprocessor.hpp"

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <istream>
#include <memory>
#include <set>
#include <streambuf>
#include <utility>

#include <sys/stat.h>

#define ERR_CF ERR_LOG(lg::log_domain_config)
#define INF_CF INF_LOG(lg::log_domain_config)
#define DBG_CF DBG_LOG(lg::log_domain_config)

namespace {

using traits = std::char_traits<char>;

// The marker lines shared with the tokenizer; their form must not change.
std::string line_marker(int line, const std::string& location)
{
	std::string res = "\xFEline ";
	res += std::to_string(line);
	res += ' ';
	res += location;
	res += '\n';
	return res;
}

std::string textdomain_marker(const std::string& domain)
{
	std::string res = "\xFEtextdomain ";
	res += domain;
	res += '\n';
	return res;
}

bool ends_with(const std::string& s, const std::string& end)
{
	return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

/** "12 data/b.cfg 3 data/a.cfg" -> "data/b.cfg:12 included from data/a.cfg:3". */
std::string format_location(const std::string& position)
{
	const std::vector<std::string> pos = utils::quoted_split(position, ' ', utils::REMOVE_EMPTY | utils::STRIP_SPACES, '\\');
	if(pos.empty()) {
		return "???";
	}
	std::string res;
	for(std::size_t i = 0; i < pos.size(); i += 2) {
		if(i > 0) {
			res += " included from ";
		}
		if(i + 1 < pos.size()) {
			res += pos[i + 1];
		} else {
			res += "<unknown>";
		}
		res += ':';
		res += pos[i];
	}
	return res;
}

/**
 * Why an inclusion name (without its "~", "@" or "./" prefix) would leave the
 * tree it is resolved in; "" when it stays inside. Add-ons are downloaded, so
 * every form of "..", and absolute names, are refused.
 */
std::string path_escape_reason(const std::string& name)
{
	if(name.size() > 1024) {
		return "name longer than 1024 bytes";
	}
	if(name.find('\0') != std::string::npos) {
		// The system would cut the name at the zero byte.
		return "zero byte not allowed";
	}
	if(!name.empty() && (name[0] == '/' || name[0] == '\\')) {
		return "absolute paths not allowed";
	}
	if(has_parent_component(name)) {
		return "../ not allowed";
	}
	return "";
}

/** What all buffers of one run, nested ones included, share. */
struct run_state
{
	explicit run_state(const preproc_limits& l) : limits(l) {}
	preproc_limits limits;
	std::size_t output = 0; ///< bytes produced so far
	std::size_t inclusions = 0;
	std::size_t input = 0;  ///< bytes read from files so far
	std::size_t entries = 0;                       ///< directory entries listed so far
	std::set<std::pair<dev_t, ino_t>> directories; ///< the directories listed so far
	unsigned errors = 0;    ///< errors reported so far
	bool aborted = false;   ///< a bound was exceeded: no text source goes on
};

class preprocessor;

class preprocessor_streambuf : public std::streambuf
{
public:
	preprocessor_streambuf(preproc_map* def, std::string* error_log, run_state* run)
		: defines_(def), error_log_(error_log), run_(run)
	{
	}

	/** A nested buffer: same table, error log and run; takes over the depths and the quote flag. */
	explicit preprocessor_streambuf(const preprocessor_streambuf& t)
		: std::streambuf()
		, defines_(t.defines_)
		, error_log_(t.error_log_)
		, run_(t.run_)
		, depth_(t.depth_)
		, expansion_depth_(t.expansion_depth_)
		, quoted_(t.quoted_)
		, nested_(true)
	{
	}

	preprocessor_streambuf& operator=(const preprocessor_streambuf&) = delete;
	~preprocessor_streambuf() override;

	/** Logs the message, adds it to the error log and throws it. */
	[[noreturn]] void error(const std::string& text, const std::string& position);
	/** An exceeded bound: ends the whole run, nested buffers included. */
	[[noreturn]] void limit_error(const std::string& text, const std::string& position)
	{
		run_->aborted = true;
		error(text, position);
	}
	/** An error after which reading goes on. */
	void report(const std::string& message);

	/** The whole text of a nested buffer; an error ends it where it occurred. */
	std::string read_all();

	unsigned errors() const { return run_->errors; }

protected:
	int_type underflow() override;

private:
	friend class preprocessor;
	friend class preprocessor_file;
	friend class preprocessor_data;

	std::string window_;  ///< the text of the get area
	std::string pending_; ///< the text being produced by the sources
	std::size_t kept_ = 0;
	preprocessor* current_ = nullptr;
	preproc_map* defines_;
	std::string* error_log_;
	run_state* run_;
	std::string textdomain_ = "korvane";
	std::string location_;
	int linenum_ = 0;
	int depth_ = 0;
	int expansion_depth_ = 0;
	bool quoted_ = false;
	bool nested_ = false;
	bool failed_ = false;
};

/** One source on the buffer's stack: a file, a directory or a text. */
class preprocessor
{
public:
	explicit preprocessor(preprocessor_streambuf& t)
		: target_(t)
		, saved_current_(t.current_)
		, old_textdomain_(t.textdomain_)
		, old_location_(t.location_)
		, old_linenum_(t.linenum_)
	{
		t.current_ = this;
		++t.depth_;
	}

	virtual ~preprocessor()
	{
		target_.current_ = saved_current_;
		target_.location_ = old_location_;
		target_.linenum_ = old_linenum_;
		target_.textdomain_ = old_textdomain_;
		if(!old_location_.empty()) {
			target_.pending_ += line_marker(old_linenum_, old_location_);
		}
		if(!old_textdomain_.empty()) {
			target_.pending_ += textdomain_marker(old_textdomain_);
		}
		--target_.depth_;
	}

	preprocessor(const preprocessor&) = delete;
	preprocessor& operator=(const preprocessor&) = delete;

	/** Handles the next character or construct; false when the source has ended. */
	virtual bool get_chunk() = 0;

protected:
	preprocessor_streambuf& target_;

private:
	preprocessor* saved_current_;
	std::string old_textdomain_;
	std::string old_location_;
	int old_linenum_;
};

preprocessor_streambuf::~preprocessor_streambuf()
{
	while(current_ != nullptr) {
		delete current_;
	}
}

void preprocessor_streambuf::error(const std::string& text, const std::string& position)
{
	std::string msg = text;
	if(!position.empty()) {
		msg += ends_with(text, " at") ? " " : " at ";
		msg += format_location(position);
	}
	if(run_->limits.log_errors || error_log_ == nullptr) {
		ERR_CF << msg << '\n';
	}
	if(error_log_ != nullptr) {
		*error_log_ += msg;
		*error_log_ += '\n';
	}
	++run_->errors;
	throw preproc_config::error(msg);
}

void preprocessor_streambuf::report(const std::string& message)
{
	// A tree that refuses itself again and again must not write without end.
	if(run_->errors >= run_->limits.max_errors) {
		limit_error(message, "");
	}
	if(run_->limits.log_errors || error_log_ == nullptr) {
		ERR_CF << message << '\n';
	}
	if(error_log_ != nullptr) {
		*error_log_ += message;
		*error_log_ += '\n';
	}
	++run_->errors;
}

preprocessor_streambuf::int_type preprocessor_streambuf::underflow()
{
	if(gptr() < egptr()) {
		return traits::to_int_type(*gptr());
	}
	if(failed_) {
		return traits::eof();
	}

	// Keep the last three characters for putting back. Before the first
	// refill, pending_ already holds the markers of the first source.
	kept_ = 0;
	if(!window_.empty()) {
		kept_ = std::min<std::size_t>(3, window_.size());
		pending_.assign(window_, window_.size() - kept_, kept_);
	}

	try {
		while(current_ != nullptr && pending_.size() < 2000) {
			if(!current_->get_chunk()) {
				delete current_;
			}
		}
		run_->output += pending_.size() - kept_;
		if(run_->output > run_->limits.max_output) {
			limit_error("Preprocessed text larger than " + std::to_string(run_->limits.max_output) + " bytes",
				std::to_string(linenum_) + " " + location_);
		}
	} catch(const preproc_config::error&) {
		failed_ = true;
		throw;
	}

	if(pending_.size() == kept_ && current_ == nullptr && !nested_ && error_log_ == nullptr && run_->errors > 0) {
		// The text is complete, but parts of it were refused: a caller
		// without an error log must not take it for the whole data.
		failed_ = true;
		throw preproc_config::error("Error preprocessing files.");
	}

	window_.swap(pending_);
	char* begin = &window_[0];
	setg(begin, begin + kept_, begin + window_.size());
	if(kept_ == window_.size()) {
		return traits::eof();
	}
	return traits::to_int_type(window_[kept_]);
}

std::string preprocessor_streambuf::read_all()
{
	std::string res;
	try {
		while(underflow() != traits::eof()) {
			res.append(gptr(), egptr());
			setg(eback(), egptr(), egptr());
		}
	} catch(const preproc_config::error&) {
		if(run_->aborted) {
			throw;
		}
		// Already logged; what was produced before the error stays.
		if(pending_.size() > kept_) {
			res.append(pending_, kept_, std::string::npos);
		}
	}
	return res;
}

/** A file, or a directory whose listed files are read one after the other. */
class preprocessor_file : public preprocessor
{
public:
	preprocessor_file(preprocessor_streambuf& t, const std::string& name);
	bool get_chunk() override;

private:
	std::vector<std::string> files_;
	std::size_t pos_ = 0;
};

/** One text: a file's content or a macro expansion. */
class preprocessor_data : public preprocessor
{
public:
	preprocessor_data(preprocessor_streambuf& t, std::string text, const std::string& history, const std::string& name,
		int line, const std::string& directory, const std::string& domain, bool expansion = false);
	~preprocessor_data() override;
	bool get_chunk() override;

private:
	struct token_desc
	{
		char type;
		std::size_t stack_pos; ///< index of the construct's first string
	};

	int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : traits::eof(); }
	int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : traits::eof(); }
	void copy_plain_run();
	void skip_spaces();
	void skip_eol();
	std::string read_word();
	std::string read_line();
	void push_token(char type);
	void pop_token();
	void put(char c);
	void put(const std::string& s);
	std::string position() const { return std::to_string(linenum_) + " " + target_.location_; }
	[[noreturn]] void error(const std::string& text) { target_.error(text, position()); }
	[[noreturn]] void limit_error_here(const std::string& text) { target_.limit_error(text, position()); }

	void directive();
	void close_call();
	void include(const std::string& name);
	std::string expand(const preproc_define& def, const std::vector<std::string>& args) const;

	std::string text_; ///< the whole text of the source
	std::size_t pos_ = 0;
	std::string directory_;
	std::vector<std::string> strings_;
	std::vector<token_desc> tokens_;
	int call_depth_ = 0;
	int skip_depth_ = 0;
	int linenum_;
	bool expansion_;
};

preprocessor_file::preprocessor_file(preprocessor_streambuf& t, const std::string& name) : preprocessor(t)
{
	if(!is_directory(name)) {
		std::string refusal;
		std::string text = read_data_file(name, &refusal).value_or(std::string());
		const std::string position = t.location_.empty() ? "" : std::to_string(t.linenum_) + " " + t.location_;
		if(!refusal.empty()) {
			// A device, a pipe or a huge file in the data ends the run: its text would be no data.
			t.limit_error(refusal, position);
		}
		// Each file is bounded alone; one included again and again must not make a start take hours.
		t.run_->input += text.size();
		if(t.run_->input > t.run_->limits.max_input) {
			t.limit_error("More than " + std::to_string(t.run_->limits.max_input) + " bytes of files read", position);
		}
		new preprocessor_data(t, std::move(text), "", name, 1, directory_name(name), t.textdomain_);
	} else {
		// Two links to a folder inside it would make a tree that branches at every level.
		// Listed where get_files_in_dir lists it: in the data directory first.
		const std::string listed =
			name[0] != '/' && !game_config::data_dir.empty() && is_directory(game_config::data_dir + "/" + name)
				? game_config::data_dir + "/" + name
				: name;
		struct stat st;
		if(::stat(listed.c_str(), &st) == 0 && !t.run_->directories.emplace(st.st_dev, st.st_ino).second) {
			t.report("The directory '" + name + "' is read more than once");
			return;
		}
		get_files_in_dir(name, &files_, nullptr, full_paths, omit_media_dirs, main_cfg_rules);
		t.run_->entries += files_.size();
		if(t.run_->entries > t.run_->limits.max_entries) {
			t.limit_error("More than " + std::to_string(t.run_->limits.max_entries) + " directory entries listed",
				t.location_.empty() ? "" : std::to_string(t.linenum_) + " " + t.location_);
		}
	}
}

bool preprocessor_file::get_chunk()
{
	while(pos_ < files_.size()) {
		const std::string& name = files_[pos_++];
		if(name.size() >= 5 && ends_with(name, ".cfg")) {
			new preprocessor_file(target_, name);
			return true;
		}
	}
	return false;
}

preprocessor_data::preprocessor_data(preprocessor_streambuf& t, std::string text, const std::string& history,
	const std::string& name, int line, const std::string& directory, const std::string& domain, bool expansion)
	: preprocessor(t)
	, text_(std::move(text))
	, directory_(directory)
	, linenum_(line)
	, expansion_(expansion)
{
	if(expansion_) {
		++t.expansion_depth_;
	}

	std::string chain = history;
	if(!name.empty()) {
		if(!chain.empty()) {
			chain += ' ';
		}
		std::string escaped = name;
		utils::escape(escaped, " \\");
		chain += escaped;
	}
	if(!t.location_.empty()) {
		chain += ' ';
		chain += std::to_string(t.linenum_);
		chain += ' ';
		chain += t.location_;
	}
	t.location_ = chain;
	t.linenum_ = linenum_;
	t.textdomain_ = domain;
	t.pending_ += line_marker(linenum_, t.location_);
	t.pending_ += textdomain_marker(domain);

	push_token('*');
}

preprocessor_data::~preprocessor_data()
{
	if(expansion_) {
		--target_.expansion_depth_;
	}
}

void preprocessor_data::skip_spaces()
{
	for(;;) {
		const int c = peek();
		if(c != ' ' && c != '\t') {
			return;
		}
		get();
	}
}

void preprocessor_data::skip_eol()
{
	for(;;) {
		const int c = get();
		if(c == traits::eof()) {
			return;
		}
		if(c == '\n') {
			++linenum_;
			return;
		}
	}
}

std::string preprocessor_data::read_word()
{
	std::string res;
	for(;;) {
		const int c = peek();
		if(c == traits::eof() || utils::portable_isspace(static_cast<char>(c))) {
			return res;
		}
		res += static_cast<char>(c);
		get();
	}
}

std::string preprocessor_data::read_line()
{
	std::string res;
	for(;;) {
		const int c = get();
		if(c == '\n') {
			++linenum_;
			return res;
		}
		if(c == traits::eof()) {
			return res;
		}
		if(c != '\r') {
			res += static_cast<char>(c);
		}
	}
}

// Characters that need no rule of their own, copied in one go: most of the
// text. Line synchronisation holds, since put() has just written on the
// current line and none of them is a newline.
void preprocessor_data::copy_plain_run()
{
	const bool in_parenthesis = tokens_.back().type == '(';
	const std::size_t start = pos_;
	const std::size_t size = text_.size();
	const char* data = text_.data();
	std::size_t end = start;
	while(end < size) {
		const char c = data[end];
		if(c == '"' || c == '{' || c == '#' || c == '\n' || c == '\xFE' || (c == ')' && in_parenthesis)) {
			break;
		}
		++end;
	}
	pos_ = end;
	if(end == start || skip_depth_ > 0) {
		return;
	}
	if(call_depth_ > 0) {
		strings_.back().append(data + start, end - start);
	} else {
		target_.pending_.append(data + start, end - start);
	}
}

void preprocessor_data::push_token(char type)
{
	tokens_.push_back(token_desc{type, strings_.size()});
	if(skip_depth_ == 0 && call_depth_ > 0) {
		// Text collected for a call keeps its origin.
		strings_.push_back(line_marker(linenum_, target_.location_) + textdomain_marker(target_.textdomain_));
	} else {
		strings_.emplace_back();
	}
}

void preprocessor_data::pop_token()
{
	strings_.erase(strings_.begin() + tokens_.back().stack_pos, strings_.end());
	tokens_.pop_back();
}

void preprocessor_data::put(char c)
{
	if(skip_depth_ > 0) {
		return;
	}
	if(call_depth_ > 0) {
		strings_.back() += c;
		return;
	}
	// Line synchronisation: the output says where the text after dropped
	// lines, inclusions and expansions really comes from.
	int& written_line = target_.linenum_;
	if(c != '\n' && linenum_ == written_line) {
	} else if(c == '\n' && linenum_ == written_line + 1) {
		written_line = linenum_;
	} else {
		written_line = c == '\n' ? linenum_ - 1 : linenum_;
		target_.pending_ += line_marker(written_line, target_.location_);
		if(c == '\n') {
			written_line = linenum_;
		}
	}
	target_.pending_ += c;
}

void preprocessor_data::put(const std::string& s)
{
	if(skip_depth_ > 0) {
		return;
	}
	if(call_depth_ > 0) {
		strings_.back() += s;
		return;
	}
	target_.pending_ += s;
}

bool preprocessor_data::get_chunk()
{
	const int c = get();
	token_desc& token = tokens_.back();

	if(c == traits::eof()) {
		if(token.type == '*') {
			return false;
		}
		const char type = token.type;
		pop_token();
		const char* what = "???";
		switch(type) {
		case '"':
			what = "Quoted string";
			break;
		case '(':
			what = "Macro argument";
			break;
		case 'i':
		case 'I':
		case 'j':
		case 'J':
			what = "#ifdef or #ifndef";
			break;
		case '{':
		case '[':
			what = "Macro substitution";
			break;
		default:
			break;
		}
		error(std::string(what) + " not terminated");
	}

	if(c == 0xFE) {
		// A marker line of an earlier pass: passed on as it is.
		const std::size_t start = pos_ - 1;
		const std::size_t eol = text_.find('\n', pos_);
		const std::size_t end = eol == std::string::npos ? text_.size() : eol;
		pos_ = eol == std::string::npos ? end : end + 1;
		if(skip_depth_ == 0) {
			std::string& sink = call_depth_ > 0 ? strings_.back() : target_.pending_;
			sink.append(text_, start, end - start);
			sink += '\n';
		}
	} else if(c == '"') {
		if(token.type != '"') {
			if(target_.quoted_) {
				error("Nested quoted string");
			}
			target_.quoted_ = true;
			if(token.type == '{') {
				token.type = '[';
			}
			push_token('"');
			put('"');
		} else {
			target_.quoted_ = false;
			put('"');
			if(skip_depth_ > 0 || call_depth_ == 0) {
				pop_token();
			} else {
				std::string quoted = std::move(strings_.back());
				pop_token();
				strings_.back() += quoted;
			}
		}
	} else if(c == '{') {
		if(token.type == '{') {
			token.type = '[';
		}
		push_token('{');
		++call_depth_;
	} else if(c == ')' && token.type == '(') {
		tokens_.pop_back();
		strings_.emplace_back();
	} else if(c == '#' && !target_.quoted_) {
		directive();
	} else {
		if(c == '\n') {
			++linenum_;
		}
		const char ch = static_cast<char>(c);
		if(token.type != '{' && token.type != '[') {
			put(ch);
			copy_plain_run();
		} else if(ch == '(') {
			if(token.type == '{') {
				strings_.pop_back();
			} else {
				token.type = '{';
			}
			push_token('(');
		} else if(utils::portable_isspace(ch)) {
			if(token.type == '[') {
				strings_.emplace_back();
				token.type = '{';
			}
		} else if(ch == '}') {
			close_call();
		} else {
			strings_.back() += ch;
			token.type = '[';
		}
	}
	return true;
}

void preprocessor_data::directive()
{
	const std::string command = read_word();
	bool comment = false;

	if(command == "define") {
		skip_spaces();
		const int line = linenum_;
		std::vector<std::string> items = utils::split(read_line(), ' ');
		if(items.empty()) {
			error("No macro name found after #define directive");
		}
		const std::string symbol = items.front();
		items.erase(items.begin());

		static const std::string enddef = "#enddef";
		const std::size_t end = text_.find(enddef, pos_);
		const std::size_t body_end = end == std::string::npos ? text_.size() : end;
		linenum_ += static_cast<int>(std::count(text_.begin() + pos_, text_.begin() + body_end, '\n'));
		std::string body = text_.substr(pos_, body_end - pos_);
		if(end == std::string::npos) {
			pos_ = text_.size();
			error("Unterminated preprocessor definition at");
		}
		pos_ = end + enddef.size();
		if(skip_depth_ == 0) {
			target_.defines_->insert(
				std::make_pair(symbol, preproc_define(body, items, target_.textdomain_, line + 1, target_.location_)));
			INF_CF << "defining macro " << symbol << " (location " << target_.location_ << ")\n";
		}
	} else if(command == "ifdef" || command == "ifndef") {
		skip_spaces();
		const std::string symbol = read_word();
		const bool defined = target_.defines_->count(symbol) != 0;
		const bool skip = (command == "ifdef") != defined;
		DBG_CF << "testing for macro " << symbol << ": " << (defined ? "defined" : "not defined") << "\n";
		if(skip) {
			++skip_depth_;
			push_token('J');
		} else {
			push_token('i');
		}
	} else if(command == "else") {
		token_desc& token = tokens_.back();
		if(token.type == 'J') {
			pop_token();
			--skip_depth_;
			push_token('j');
		} else if(token.type == 'i') {
			pop_token();
			++skip_depth_;
			push_token('I');
		} else {
			error("Unexpected #else at");
		}
	} else if(command == "endif") {
		const char type = tokens_.back().type;
		if(type == 'I' || type == 'J') {
			--skip_depth_;
		} else if(type != 'i' && type != 'j') {
			error("Unexpected #endif at");
		}
		pop_token();
	} else if(command == "textdomain") {
		skip_spaces();
		const std::string domain = read_word();
		put("#textdomain " + domain);
		target_.textdomain_ = domain;
		comment = true;
	} else if(command == "enddef") {
		error("Unexpected #enddef at");
	} else if(command == "undef") {
		skip_spaces();
		const std::string symbol = read_word();
		target_.defines_->erase(symbol);
		INF_CF << "undefine macro " << symbol << " (location " << target_.location_ << ")\n";
	} else {
		comment = true;
	}

	skip_eol();
	if(comment) {
		put('\n');
	}
}

void preprocessor_data::close_call()
{
	--call_depth_;
	if(skip_depth_ > 0) {
		pop_token();
		return;
	}
	if(tokens_.back().type == '{') {
		if(!strings_.back().empty()) {
			error("Can't parse new macro parameter with a macro call scope open");
		}
		strings_.pop_back();
	}

	const std::size_t first = tokens_.back().stack_pos;
	std::string symbol;
	{
		// The name without the position markers of collected text.
		const std::string& raw = strings_[first];
		std::string::size_type pos = 0;
		while(pos < raw.size()) {
			const std::string::size_type mark = raw.find('\xFE', pos);
			if(mark == std::string::npos) {
				symbol.append(raw, pos, std::string::npos);
				break;
			}
			symbol.append(raw, pos, mark - pos);
			const std::string::size_type eol = raw.find('\n', mark);
			if(eol == std::string::npos) {
				break;
			}
			pos = eol + 1;
		}
	}

	const auto macro = target_.defines_->find(symbol);
	if(macro == target_.defines_->end()) {
		include(symbol);
		return;
	}

	const preproc_define& def = macro->second;
	const std::size_t nargs = strings_.size() - first - 1;
	if(nargs != def.arguments.size()) {
		error("preprocessor symbol '" + symbol + "' expects " + std::to_string(def.arguments.size())
			+ " arguments, but has " + std::to_string(nargs) + " arguments");
	}
	if(target_.expansion_depth_ >= target_.run_->limits.max_expansion_depth) {
		limit_error_here("Macro calls nested too deeply (more than " + std::to_string(target_.run_->limits.max_expansion_depth)
			+ " expansions inside one another) in the expansion of '" + symbol + "'");
	}

	const std::vector<std::string> args(strings_.begin() + first + 1, strings_.end());
	std::string text = expand(def, args);
	pop_token();

	const std::string::size_type blank = def.location.find(' ');
	const std::string dir = directory_name(def.location.substr(0, blank));
	if(call_depth_ == 0) {
		DBG_CF << "substituting macro " << symbol << '\n';
		new preprocessor_data(target_, std::move(text), def.location, "", def.linenum, dir, def.textdomain, true);
	} else {
		DBG_CF << "substituting (slow) macro " << symbol << '\n';
		preprocessor_streambuf nested(target_);
		new preprocessor_data(nested, std::move(text), def.location, "", def.linenum, dir, def.textdomain, true);
		strings_.back() += nested.read_all();
	}
}

std::string preprocessor_data::expand(const preproc_define& def, const std::vector<std::string>& args) const
{
	const std::string& v = def.value;
	const std::size_t n = v.size();
	const std::size_t budget = target_.run_->limits.max_output;

	std::string out;
	out.reserve(n);
	int line = def.linenum;
	std::string domain = def.textdomain;
	bool quoted = false;
	bool in_ref = false;
	std::size_t ref_start = 0;

	for(std::size_t i = 0; i < n; ++i) {
		const char c = v[i];
		if(c == '\n') {
			++line;
		} else if(c == '"') {
			quoted = !quoted;
		}

		if(c == '{') {
			if(in_ref) {
				out.append(v, ref_start - 1, i - ref_start + 1);
			}
			in_ref = true;
			ref_start = i + 1;
			continue;
		}
		if(in_ref) {
			if(c == '}') {
				const std::string ref = v.substr(ref_start, i - ref_start);
				const auto param = std::find(def.arguments.begin(), def.arguments.end(), ref);
				if(param != def.arguments.end()) {
					out += args[param - def.arguments.begin()];
					out += line_marker(line, def.location);
					out += textdomain_marker(domain);
					if(target_.run_->output + out.size() > budget) {
						const_cast<preprocessor_data*>(this)->limit_error_here(
							"Macro expansion larger than " + std::to_string(budget) + " bytes");
					}
				} else {
					out += '{';
					out += ref;
					out += '}';
				}
				in_ref = false;
			}
			continue;
		}

		if(c == '#' && !quoted) {
			const std::size_t rest = n - i - 1;
			const std::size_t eol = v.find('\n', i);
			const std::size_t line_end = eol == std::string::npos ? n : eol;
			if(rest >= 13 && v.compare(i + 1, 10, "textdomain") == 0) {
				domain = line_end > i + 12 ? v.substr(i + 12, line_end - (i + 12)) : std::string();
				out += "#textdomain ";
				out += domain;
				out += '\n';
				++line;
				i = line_end;
				continue;
			}
			const auto starts = [&](const char* word, std::size_t len) {
				return rest >= len && v.compare(i + 1, len, word) == 0;
			};
			if(starts("define", 6) || starts("ifndef", 6) || starts("ifdef", 5) || starts("endif", 5)
				|| starts("undef", 5) || starts("else", 4)) {
				out += '#';
				continue;
			}
			// A comment: dropped, its line break kept.
			out += '\n';
			++line;
			i = line_end;
			continue;
		}
		// A run of bytes that need no rule of their own.
		std::size_t run = i + 1;
		while(run < n) {
			const char r = v[run];
			if(r == '{' || r == '}' || r == '#' || r == '"' || r == '\n') {
				break;
			}
			++run;
		}
		out.append(v, i, run - i);
		i = run - 1;
	}
	return out;
}

void preprocessor_data::include(const std::string& name)
{
	// A refused inclusion counts too: a file that includes itself twice is refused 2^40 times.
	if(++target_.run_->inclusions > target_.run_->limits.max_inclusions) {
		limit_error_here("More than " + std::to_string(target_.run_->limits.max_inclusions) + " files included");
	}
	if(target_.depth_ > 39) {
		target_.report("Too much nested preprocessing inclusions at " + std::to_string(linenum_) + " "
			+ target_.location_ + ". Aborting.");
		pop_token();
		return;
	}
	pop_token();

	std::string rest = name;
	std::string path;
	if(!name.empty() && (name[0] == '~' || name[0] == '@')) {
		rest = name.substr(1);
		path = get_user_data_dir() + "/data/" + rest;
		INF_CF << "got relative name '" << name << "' -> '" << path << "'\n";
		if(name[0] == '@' && !file_exists(path) && !is_directory(path)) {
			path = "data/" + rest;
		}
	} else if(name.size() >= 2 && name[0] == '.' && name[1] == '/') {
		rest = name.substr(2);
		path = directory_ + rest;
	} else {
		path = "data/" + name;
	}

	const std::string reason = path_escape_reason(rest);
	if(!reason.empty()) {
		target_.report("Illegal path '" + name + "' found (" + reason + ").");
		return;
	}

	if(call_depth_ == 0) {
		new preprocessor_file(target_, path);
	} else {
		preprocessor_streambuf nested(target_);
		new preprocessor_file(nested, path);
		strings_.back() += nested.read_all();
	}
}

/** The stream handed to the caller: owns the buffer and, when it made it, the macro table. */
class preprocessor_deleter : public std::istream
{
public:
	preprocessor_deleter(std::unique_ptr<run_state> run, std::unique_ptr<preproc_map> defines,
		std::unique_ptr<preprocessor_streambuf> buf)
		: std::istream(buf.get()), run_(std::move(run)), defines_(std::move(defines)), buf_(std::move(buf))
	{
		// An error that ends the text reaches the reader instead of looking
		// like the end of the data.
		exceptions(std::ios_base::badbit);
	}

private:
	// Destroyed in reverse: the buffer (and its sources) before the table.
	std::unique_ptr<run_state> run_;
	std::unique_ptr<preproc_map> defines_;
	std::unique_ptr<preprocessor_streambuf> buf_;
};

} // namespace

std::istream* preprocess_file(const std::string& fname, preproc_map* defines, std::string* error_log,
	const preproc_limits& limits)
{
	LOG_SCOPE(lg::log_domain_general, "preprocessing file...");

	std::unique_ptr<preproc_map> owned;
	if(defines == nullptr) {
		owned = std::make_unique<preproc_map>();
		defines = owned.get();
	}
	auto run = std::make_unique<run_state>(limits);
	auto buf = std::make_unique<preprocessor_streambuf>(defines, error_log, run.get());

	const unsigned errors_before = buf->errors();
	new preprocessor_file(*buf, fname);
	if(buf->errors() != errors_before) {
		throw preproc_config::error("Error preprocessing files.");
	}
	return new preprocessor_deleter(std::move(run), std::move(owned), std::move(buf));
}
