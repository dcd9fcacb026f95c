#include "serialization/parser.hpp"

#include <algorithm>
#include <istream>
#include <map>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "serialization/gunzip.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/loading_hooks.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/tokenizer.hpp"

namespace {

std::string format_position_chain(
	utils::string_map& symbols, unsigned line, const std::string& file, const char* message_template)
{
	std::string pos_text = std::to_string(line);
	pos_text += ' ';
	pos_text += file;
	const std::vector<std::string> parts = utils::quoted_split(pos_text, ' ', utils::REMOVE_EMPTY | utils::STRIP_SPACES, '\\');
	std::string result;
	for(std::size_t i = 0; i < parts.size(); i += 2) {
		if(i > 0) {
			result += _(" included from ");
		}
		result += i + 1 < parts.size() ? parts[i + 1] : std::string("<unknown>");
		result += ':';
		result += parts[i];
	}
	if(result.empty()) {
		result = "???";
	}
	symbols["pos"] = translatable_string(result);
	return gettext_interpolate(message_template, symbols);
}

class parser
{
public:
	parser(config& cfg, tokenizer& tok, const kvl_read_limits& limits) : cfg_(cfg), tok_(tok), limits_(limits) {}
	parser(const parser&) = delete;
	parser& operator=(const parser&) = delete;

	void operator()(std::string* error_log);

private:
	struct open_element
	{
		config* cfg;
		std::string tag;
		unsigned line;
		const std::string* file; ///< kept alive by files_
		bool owns_file;          ///< file is the last of files_, pushed for this element
		/**
		 * Only a reopened element needs to remember what it opened: in any other
		 * element every child was opened during this parse, so the last child
		 * of a tag is the last one opened.
		 */
		bool reopened;
		std::unique_ptr<std::map<std::string, config*, std::less<>>> opened;
		/** read_attribute's count of attributes in order, sorted in when the element closes. */
		std::size_t sorted = config::all_sorted;
	};

	bool quick_statement();
	void parse_element();
	void parse_variable();
	void push_element(config& child, std::string_view tag, bool reopened, unsigned line);
	void pop_element();
	/** Charges @a cost to the document; throws once it passes the limit. */
	void charge(std::size_t cost);
	[[noreturn]] void error(const char* message);
	[[noreturn]] void error_text(const std::string& message);

	config& cfg_;
	tokenizer& tok_;
	const kvl_read_limits& limits_;
	std::size_t cost_ = 0;
	std::vector<open_element> elements_;
	/** The position chains of the open elements, each once, so that elements need not share them one by one. */
	std::vector<std::shared_ptr<const std::string>> files_;
	std::vector<std::string> keys_;
	std::vector<translatable_string*> targets_;
	std::vector<std::size_t> places_;      ///< a statement's key places, by key
	std::vector<std::size_t> first_place_; ///< of each place, the first place of its key
	std::string buf_;
};

void parser::error_text(const std::string& message)
{
	utils::string_map symbols;
	symbols["error"] = translatable_string(message);
	throw config::error(format_position_chain(symbols, tok_.token_line(), *tok_.file(), "$error at $pos"));
}

void parser::charge(std::size_t cost)
{
	cost_ += cost;
	if(limits_.max_cost != 0 && cost_ > limits_.max_cost) {
		error_text("Too many elements and attributes for the size of the document");
	}
}

void parser::error(const char* message)
{
	error_text(sgettext(message));
}

void parser::operator()(std::string* error_log)
{
	cfg_.clear();
	files_.push_back(tok_.file());
	elements_.push_back(open_element{&cfg_, std::string(), 0, files_.back().get(), true, false, nullptr});
	// Whatever ends the reading leaves every node's attributes in order.
	struct attribute_order
	{
		std::vector<open_element>& elements;
		~attribute_order()
		{
			for(open_element& e : elements) {
				e.cfg->restore_attribute_order(e.sorted, config::string_map::repeated_key::last_wins);
			}
		}
	} order{elements_};

	for(;;) {
		bool counted = false;
		try {
			try {
				if(quick_statement()) {
					continue;
				}
				const token& t = tok_.next_token();
				switch(t.kind) {
				case token::token_newline:
					counted = true; // an empty line is no statement
					break;
				case token::token_word:
					parse_variable();
					break;
				case token::token_open_bracket:
					parse_element();
					break;
				case token::token_end:
					break;
				default:
					error(N_("Unexpected characters at line start"));
				}
			} catch(const tokenizer::bad_line_directive&) {
				error(N_("Malformed line directive"));
			}
		} catch(const config::error& e) {
			if(error_log == nullptr) {
				throw;
			}
			for(;;) {
				const token::token_kind k = tok_.current_token().kind;
				if(k == token::token_newline || k == token::token_end) {
					break;
				}
				try {
					tok_.next_token();
				} catch(const tokenizer::bad_line_directive&) {
					// its line is skipped; the next token ends it
				}
			}
			*error_log += e.message;
			*error_log += '\n';
			counted = false;
		}
		if(!counted) {
			increment_parser_progress();
		}
		if(tok_.current_token().kind == token::token_end) {
			break;
		}
	}

	if(elements_.size() > 1) {
		const open_element& e = elements_.back();
		utils::string_map symbols;
		symbols["tag"] = translatable_string(e.tag);
		throw config::error(format_position_chain(symbols, e.line, *e.file, "Missing closing tag for tag $tag at $pos"));
	}
}

void parser::push_element(config& child, std::string_view tag, bool reopened, unsigned line)
{
	charge(kvl_read_limits::element_cost);
	if(limits_.max_depth != 0 && elements_.size() > limits_.max_depth) {
		error_text("Too many recursion levels in config read");
	}
	open_element& parent = elements_.back();
	if(parent.reopened) {
		if(!parent.opened) {
			parent.opened.reset(new std::map<std::string, config*, std::less<>>());
		}
		(*parent.opened)[std::string(tag)] = &child;
	}
	const bool new_file = tok_.file() != files_.back();
	if(new_file) {
		files_.push_back(tok_.file());
	}
	elements_.push_back(open_element{&child, std::string(tag), line, files_.back().get(), new_file, reopened, nullptr});
}

void parser::pop_element()
{
	open_element& e = elements_.back();
	e.cfg->restore_attribute_order(e.sorted, config::string_map::repeated_key::last_wins);
	if(e.owns_file) {
		files_.pop_back();
	}
	elements_.pop_back();
}

// Most lines of real data are one of the forms of simple_line: those are built
// here from one scan of the line. The effects and the progress count are the
// same as parse_variable's and parse_element's; whatever would be an error goes
// the long way, which reports it.
bool parser::quick_statement()
{
	simple_line l;
	if(!tok_.peek_simple_line(l)) {
		// Marker lines and comments come before many statements of preprocessed text.
		if(!tok_.read_directives() || !tok_.peek_simple_line(l)) {
			return false;
		}
	}
	switch(l.kind) {
	case simple_line::blank:
		tok_.skip_simple_line(l);
		return true; // an empty line is no statement
	case simple_line::attribute: {
		charge(kvl_read_limits::attribute_cost);
		open_element& e = elements_.back();
		if(!l.translatable) {
			const auto made = e.cfg->read_attribute(l.name, l.value, e.sorted);
			if(!made.second) {
				// A key given again starts over.
				*made.first = translatable_string(l.value);
			}
			break;
		}
		const auto made = e.cfg->read_attribute(l.name, e.sorted);
		translatable_string* v = made.first;
		if(!made.second) {
			*v = translatable_string();
		}
		if(!l.value.empty()) {
			buf_.clear();
			buf_.append(l.value.data(), l.value.size()); // cheaper than assign, which allows for overlap
			*v = translatable_string(buf_, tok_.textdomain());
		}
		break;
	}
	case simple_line::open_tag:
		if(elements_.size() > config::max_nesting_level) {
			return false;
		}
		push_element(elements_.back().cfg->add_child(l.name), l.name, false, tok_.line());
		break;
	case simple_line::close_tag:
		if(elements_.size() <= 1 || elements_.back().tag != l.name) {
			return false;
		}
		pop_element();
		break;
	}
	tok_.skip_simple_line(l);
	increment_parser_progress();
	return true;
}

void parser::parse_element()
{
	const token* t = &tok_.next_token();
	switch(t->kind) {
	case token::token_word: {
		std::string tag(t->text);
		if(tok_.next_token().kind != token::token_close_bracket) {
			error(N_("Unterminated [element] tag"));
		}
		if(elements_.size() > config::max_nesting_level) {
			error(N_("Too many recursion levels in config read"));
		}
		config& child = elements_.back().cfg->add_child(tag);
		push_element(child, tag, false, tok_.token_line());
		break;
	}
	case token::token_plus: {
		if(tok_.next_token().kind != token::token_word) {
			error(N_("Invalid tag name"));
		}
		std::string tag(tok_.current_token().text);
		if(tok_.next_token().kind != token::token_close_bracket) {
			error(N_("Unterminated [+element] tag"));
		}
		if(elements_.size() > config::max_nesting_level) {
			error(N_("Too many recursion levels in config read"));
		}
		open_element& e = elements_.back();
		config* child = nullptr;
		if(e.reopened) {
			if(e.opened) {
				auto it = e.opened->find(tag);
				if(it != e.opened->end()) {
					child = it->second;
				}
			}
		} else {
			const config::child_list& list = e.cfg->get_children(tag);
			if(!list.empty()) {
				child = list.back();
			}
		}
		if(child == nullptr) {
			child = &e.cfg->add_child(tag);
		}
		push_element(*child, tag, true, tok_.token_line());
		break;
	}
	case token::token_slash: {
		if(tok_.next_token().kind != token::token_word) {
			error(N_("Invalid closing tag name"));
		}
		std::string tag(tok_.current_token().text);
		if(tok_.next_token().kind != token::token_close_bracket) {
			error(N_("Unterminated closing tag"));
		}
		if(elements_.size() <= 1) {
			error(N_("Unexpected closing tag"));
		}
		const open_element& e = elements_.back();
		if(tag != e.tag) {
			utils::string_map symbols;
			symbols["tag"] = translatable_string(e.tag);
			symbols["tag2"] = translatable_string(tag);
			error_text(format_position_chain(
				symbols, e.line, *e.file, "Found invalid closing tag $tag2 for tag $tag (opened at $pos)"));
		}
		pop_element();
		break;
	}
	default:
		error(N_("Invalid tag name"));
	}
}

void parser::parse_variable()
{
	open_element& e = elements_.back();
	std::size_t nkeys = 1;
	if(keys_.empty()) {
		keys_.emplace_back();
	}
	keys_[0].clear();

	while(tok_.current_token().kind != token::token_equals) {
		const token& t = tok_.current_token();
		switch(t.kind) {
		case token::token_word: {
			std::string& key = keys_[nkeys - 1];
			if(!key.empty()) {
				key += ' ';
			}
			key += t.text;
			break;
		}
		case token::token_comma:
			if(keys_[nkeys - 1].empty()) {
				error(N_("Empty variable name"));
			}
			if(keys_.size() == nkeys) {
				keys_.emplace_back();
			}
			keys_[nkeys++].clear();
			break;
		default:
			error(N_("Unexpected characters after variable name (expected , or =)"));
		}
		tok_.next_token();
	}
	if(keys_[nkeys - 1].empty()) {
		error(N_("Empty variable name"));
	}

	// A key given twice in one statement is one value, which each of its places starts over.
	first_place_.resize(nkeys);
	first_place_[0] = 0;
	if(nkeys > 1) {
		places_.resize(nkeys);
		std::iota(places_.begin(), places_.end(), std::size_t(0));
		std::stable_sort(places_.begin(), places_.end(),
			[this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
		for(std::size_t k = 0; k < nkeys; ++k) {
			const std::size_t i = places_[k];
			first_place_[i] = k > 0 && keys_[i] == keys_[places_[k - 1]] ? first_place_[places_[k - 1]] : i;
		}
	}

	targets_.clear();
	for(std::size_t i = 0; i < nkeys; ++i) {
		charge(kvl_read_limits::attribute_cost);
		translatable_string* v;
		if(first_place_[i] != i) {
			v = targets_[first_place_[i]];
		} else {
			const auto made = e.cfg->read_attribute(keys_[i], e.sorted);
			v = made.first;
			if(made.second) {
				targets_.push_back(v);
				continue;
			}
		}
		// A key given again starts over.
		*v = translatable_string();
		targets_.push_back(v);
	}

	// Plain text is gathered in buf_ and handed to the value in one piece.
	std::size_t current = 0;
	bool continuation = false;
	buf_.clear();
	auto flush = [&] {
		if(!buf_.empty()) {
			translatable_string& value = *targets_[current];
			if(value.empty()) {
				value = buf_;
			} else {
				value += buf_;
			}
			buf_.clear();
		}
	};
	for(;;) {
		const token* t = &tok_.next_token();
		while(t->kind == token::token_plus) {
			continuation = true;
			t = &tok_.next_token();
		}
		switch(t->kind) {
		case token::token_end:
			flush();
			return;
		case token::token_newline:
			if(!continuation) {
				flush();
				return;
			}
			continue; // the flag stays on over further line ends
		case token::token_comma:
			if(current + 1 < nkeys) {
				flush();
				++current;
				*targets_[current] = translatable_string();
				continue;
			}
			buf_ += ',';
			break;
		case token::token_underscore:
			t = &tok_.next_token();
			switch(t->kind) {
			case token::token_quoted:
				flush();
				if(targets_[current]->empty()) {
					*targets_[current] = translatable_string(std::string(t->text), tok_.textdomain());
				} else {
					*targets_[current] += translatable_string(std::string(t->text), tok_.textdomain());
				}
				break;
			case token::token_unterminated:
				flush();
				error(N_("Unterminated quoted string"));
			case token::token_newline:
			case token::token_end:
				flush();
				return;
			default:
				buf_ += '_';
				buf_ += t->text;
				if(t->kind == token::token_plus) {
					continuation = true;
					continue;
				}
			}
			break;
		case token::token_quoted:
			buf_ += t->text;
			break;
		case token::token_unterminated:
			flush();
			error(N_("Unterminated quoted string"));
		default:
			buf_ += t->blanks_before;
			buf_ += t->text;
		}
		continuation = false;
	}
}

void parse(config& cfg, tokenizer& tok, std::string* error_log, const kvl_read_limits& limits = kvl_read_limits())
{
	parser p(cfg, tok, limits);
	p(error_log);
}

} // namespace

std::size_t kvl_read_cost(const config& doc)
{
	std::size_t cost = doc.values().size() * kvl_read_limits::attribute_cost;
	for(const auto child : doc.all_children()) {
		cost += kvl_read_limits::element_cost + kvl_read_cost(child.cfg);
	}
	return cost;
}

void read_kvl(config& cfg, std::istream& in, std::string* error_log)
{
	tokenizer tok(in);
	parse(cfg, tok, error_log);
}

void read_kvl_string(config& cfg, std::string_view in, std::string* error_log)
{
	tokenizer tok(in.data(), in.data() + in.size());
	parse(cfg, tok, error_log);
}

void read_kvl_string(config& cfg, std::string_view in, const kvl_read_limits& limits)
{
	tokenizer tok(in.data(), in.data() + in.size());
	parse(cfg, tok, nullptr, limits);
}

void read_kvl_string(config& cfg, std::string_view in, std::string* error_log, const kvl_read_limits& limits)
{
	tokenizer tok(in.data(), in.data() + in.size());
	parse(cfg, tok, error_log, limits);
}

void read_kvl_gz(config& cfg, std::istream& in, std::string* error_log, bool bounded)
{
	std::vector<char> input(65536);
	const auto next_input = [&]() -> std::pair<const char*, std::size_t> {
		return {input.data(), read_stream_chunk(in, input.data(), input.size())};
	};
	std::string text;
	// Bound by the same size of text as a plain file: a small file must not inflate past it.
	const auto bound = static_cast<std::size_t>(data_file_bound());
	const gunzip_result result = gunzip_members(next_input, bound, text);
	if(result == gunzip_result::too_large) {
		cfg.clear();
		throw config::error("Decompressed data is larger than " + std::to_string(bound) + " bytes");
	}
	if(result != gunzip_result::ok || in.bad()) {
		// Not gzip, corrupt, or cut short: an error, not a shorter document.
		cfg.clear();
		throw config::error("Invalid or truncated gzip data");
	}
	kvl_read_limits limits;
	if(bounded) {
		limits.max_cost = kvl_read_limits::text_cost_bound(text.size());
	}
	read_kvl_string(cfg, text, error_log, limits);
}
