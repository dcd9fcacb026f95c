// Writes the message catalogue templates po/<domain>/<domain>.pot from the
// translatable texts of the C++ sources and of the game data, or, with
// --check, lists every text that a template lacks.
//
// C++: the literal arguments of _(), N_(), _n(), sgettext(), sngettext(),
// dsgettext(), dsngettext() and translatable_string(msgid, domain); a file's
// domain is its GETTEXT_DOMAIN, else "korvane". Data: every translatable part
// of every value, read through the preprocessor as the game reads it (so
// macro arguments are filled in): the data tree once without defines and once
// for each difficulty of each campaign, once with the map editor's defines, once
// with the tutorial's, and each hard-wired file on its own; each part in the
// text domain the data gave it.
//
//     update_pot <source root>            rewrite the templates
//     update_pot --check <source root>    exit 1 when a text is missing

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/tstring.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const default_domain = "korvane";

struct message
{
	std::string plural;
	std::set<std::string> files;
};

/** domain -> msgid -> message */
using catalogue = std::map<std::string, std::map<std::string, message>>;

std::string slurp(const fs::path& p)
{
	std::ifstream in(p, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// C++ sources

/** A small scanner over C++ text: skips comments, reads string literals. */
class cpp_scanner
{
public:
	explicit cpp_scanner(const std::string& text) : s_(text) {}

	bool done() const { return i_ >= s_.size(); }

	void skip_space_and_comments()
	{
		while(i_ < s_.size()) {
			if(std::isspace(static_cast<unsigned char>(s_[i_]))) {
				++i_;
			} else if(s_.compare(i_, 2, "//") == 0) {
				i_ = std::min(s_.find('\n', i_), s_.size());
			} else if(s_.compare(i_, 2, "/*") == 0) {
				const std::size_t e = s_.find("*/", i_ + 2);
				i_ = e == std::string::npos ? s_.size() : e + 2;
			} else if(s_[i_] == '#' && at_line_start()) {
				// A preprocessor line, with its continuations; GETTEXT_DOMAIN is read apart.
				while(i_ < s_.size() && s_[i_] != '\n') {
					i_ += s_[i_] == '\\' ? 2 : 1;
				}
			} else {
				return;
			}
		}
	}

	/** Reads adjacent string literals into @a out; false (nothing consumed) when none is next. */
	bool literal(std::string& out)
	{
		skip_space_and_comments();
		bool any = false;
		out.clear();
		while(i_ < s_.size() && s_[i_] == '"') {
			any = true;
			++i_;
			while(i_ < s_.size() && s_[i_] != '"') {
				if(s_[i_] == '\\' && i_ + 1 < s_.size()) {
					const char c = s_[++i_];
					switch(c) {
					case 'n':
						out += '\n';
						break;
					case 't':
						out += '\t';
						break;
					case 'r':
						out += '\r';
						break;
					case '0':
						out += '\0';
						break;
					default:
						out += c;
						break;
					}
				} else {
					out += s_[i_];
				}
				++i_;
			}
			++i_;
			skip_space_and_comments();
		}
		return any;
	}

	bool punct(char c)
	{
		skip_space_and_comments();
		if(i_ < s_.size() && s_[i_] == c) {
			++i_;
			return true;
		}
		return false;
	}

	/** The next identifier, or the empty text after skipping one other token. */
	std::string next_token()
	{
		skip_space_and_comments();
		if(i_ >= s_.size()) {
			return std::string();
		}
		const char c = s_[i_];
		if(std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
			const std::size_t b = i_;
			while(i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) {
				++i_;
			}
			const std::string id = s_.substr(b, i_ - b);
			// A raw string literal: skipped whole.
			if((id == "R" || id == "u8R" || id == "LR") && i_ < s_.size() && s_[i_] == '"') {
				const std::size_t open = s_.find('(', i_);
				if(open != std::string::npos) {
					const std::string close = ")" + s_.substr(i_ + 1, open - i_ - 1) + "\"";
					const std::size_t e = s_.find(close, open);
					i_ = e == std::string::npos ? s_.size() : e + close.size();
				}
				return std::string();
			}
			return id;
		}
		if(c == '"') {
			std::string ignored;
			literal(ignored);
		} else if(c == '\'') {
			++i_;
			while(i_ < s_.size() && s_[i_] != '\'') {
				i_ += s_[i_] == '\\' ? 2 : 1;
			}
			++i_;
		} else if(std::isdigit(static_cast<unsigned char>(c))) {
			// Digit separators (1'000) must not start a character literal.
			while(i_ < s_.size()
				  && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '\'' || s_[i_] == '.')) {
				++i_;
			}
		} else {
			++i_;
		}
		return std::string();
	}

private:
	bool at_line_start() const
	{
		for(std::size_t k = i_; k > 0; --k) {
			const char c = s_[k - 1];
			if(c == '\n') {
				return true;
			}
			if(c != ' ' && c != '\t') {
				return false;
			}
		}
		return true;
	}

	const std::string& s_;
	std::size_t i_ = 0;
};

std::string file_domain(const std::string& text)
{
	const std::string key = "#define GETTEXT_DOMAIN \"";
	const std::size_t at = text.find(key);
	if(at == std::string::npos) {
		return default_domain;
	}
	const std::size_t b = at + key.size();
	return text.substr(b, text.find('"', b) - b);
}

void add(catalogue& out, const std::string& domain, const std::string& msgid, const std::string& plural,
	const std::string& file)
{
	if(msgid.empty()) {
		return;
	}
	message& m = out[domain][msgid];
	if(m.plural.empty()) {
		m.plural = plural;
	}
	m.files.insert(file);
}

void scan_cpp(catalogue& out, const fs::path& root, const fs::path& file)
{
	const std::string text = slurp(file);
	const std::string rel = fs::relative(file, root).generic_string();
	const std::string domain = file_domain(text);
	cpp_scanner s(text);
	while(!s.done()) {
		const std::string id = s.next_token();
		if(id == "translatable_string") {
			// translatable_string(msgid, domain): one part to translate.
			std::string msgid, d;
			if(s.punct('(') && s.literal(msgid) && s.punct(',') && s.literal(d) && s.punct(')')) {
				add(out, d, msgid, std::string(), rel);
			}
			continue;
		}
		const bool with_domain = id == "dsgettext" || id == "dsngettext";
		const bool plural = id == "_n" || id == "sngettext" || id == "dsngettext";
		if(id != "_" && id != "N_" && id != "sgettext" && !with_domain && !plural) {
			continue;
		}
		if(!s.punct('(')) {
			continue;
		}
		std::string d = domain;
		if(with_domain) {
			std::string given;
			if(s.literal(given)) {
				d = given;
			} else if(s.next_token() != "GETTEXT_DOMAIN") {
				continue;
			}
			if(!s.punct(',')) {
				continue;
			}
		}
		std::string msgid, msgid_plural;
		if(!s.literal(msgid)) {
			continue;
		}
		if(plural && (!s.punct(',') || !s.literal(msgid_plural))) {
			continue;
		}
		add(out, d, msgid, msgid_plural, rel);
	}
}

// Game data

/**
 * Whether @a text is the literal @a pattern of a macro body with its
 * arguments filled in: the pieces between the {ARGUMENT}s, in order, the
 * first at the start and the last at the end.
 */
bool fills(const std::string& pattern, const std::string& text)
{
	std::vector<std::string> pieces(1);
	for(std::size_t i = 0; i < pattern.size(); ++i) {
		const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string::npos;
		if(close != std::string::npos) {
			pieces.emplace_back();
			i = close;
		} else {
			pieces.back() += pattern[i];
		}
	}
	const std::string& first = pieces.front();
	const std::string& last = pieces.back();
	if(pieces.size() < 2 || text.size() < first.size() + last.size() || text.compare(0, first.size(), first) != 0
		|| text.compare(text.size() - last.size(), last.size(), last) != 0) {
		return false;
	}
	std::size_t at = first.size();
	const std::size_t end = text.size() - last.size();
	for(std::size_t k = 1; k + 1 < pieces.size(); ++k) {
		const std::size_t found = text.find(pieces[k], at);
		if(found == std::string::npos || found + pieces[k].size() > end) {
			return false;
		}
		at = found + pieces[k].size();
	}
	return true;
}

/** The file that writes @a text, a literal of a macro body with its arguments filled in included. */
std::string file_of(const std::map<std::string, std::string>& files, const std::string& text)
{
	const auto f = files.find(text);
	if(f != files.end()) {
		return f->second;
	}
	for(const auto& lit : files) {
		if(lit.first.find('{') != std::string::npos && fills(lit.first, text)) {
			return lit.second;
		}
	}
	return "data";
}

void collect_values(catalogue& out, const config& cfg, const std::map<std::string, std::string>& files)
{
	for(const auto& attr : cfg.values()) {
		for(translatable_string::walker w(attr.second); !w.eos(); w.next()) {
			if(!w.translatable()) {
				continue;
			}
			const std::string text = w.text();
			add(out, w.textdomain().empty() ? default_domain : w.textdomain(), text, std::string(),
				file_of(files, text));
		}
	}
	for(auto it = cfg.ordered_begin(); it != cfg.ordered_end(); ++it) {
		collect_values(out, it.get_child(), files);
	}
}

/** Where each plain translatable literal of the data is written, for the references. */
std::map<std::string, std::string> data_literals(const fs::path& root)
{
	std::map<std::string, std::string> res;
	std::vector<fs::path> files;
	for(const auto& e : fs::recursive_directory_iterator(root / "data")) {
		if(e.is_regular_file() && e.path().extension() == ".cfg") {
			files.push_back(e.path());
		}
	}
	std::sort(files.begin(), files.end());
	for(const fs::path& p : files) {
		const std::string text = slurp(p);
		const std::string rel = fs::relative(p, root).generic_string();
		for(std::size_t at = text.find("_ \""); at != std::string::npos; at = text.find("_ \"", at + 1)) {
			std::string lit;
			std::size_t i = at + 3;
			while(i < text.size()) {
				if(text[i] == '"') {
					if(i + 1 < text.size() && text[i + 1] == '"') {
						lit += '"';
						i += 2;
						continue;
					}
					break;
				}
				lit += text[i++];
			}
			res.emplace(lit, rel);
		}
	}
	return res;
}

config read_data(const fs::path& root, const std::string& name, const std::vector<std::string>& defines,
	std::string& errors)
{
	preproc_map table;
	for(const std::string& d : defines) {
		table.emplace(d, preproc_define());
	}
	game_config::data_dir = root.string();
	std::unique_ptr<std::istream> in(preprocess_file(name, &table, &errors));
	config cfg;
	read_kvl(cfg, *in, &errors);
	return cfg;
}

/** False, with the errors on standard error, when the data could not be read whole. */
bool scan_data(catalogue& out, const fs::path& root)
{
	const std::map<std::string, std::string> files = data_literals(root);
	std::string errors;
	const config plain = read_data(root, "data/", {}, errors);
	collect_values(out, plain, files);
	// The map editor reads the data with defines of its own, and the tutorial is read only with its own.
	collect_values(out, read_data(root, "data/", {"EDITOR", "MEDIUM", "NORMAL", "MULTIPLAYER"}, errors), files);
	collect_values(out, read_data(root, "data/", {"TUTORIAL"}, errors), files);
	// The programs read each hard-wired file on its own, before the game data.
	std::vector<fs::path> hardwired;
	if(fs::is_directory(root / "data" / "hardwired")) {
		for(const auto& e : fs::directory_iterator(root / "data" / "hardwired")) {
			if(e.is_regular_file() && e.path().extension() == ".cfg") {
				hardwired.push_back(e.path());
			}
		}
	}
	std::sort(hardwired.begin(), hardwired.end());
	for(const fs::path& p : hardwired) {
		collect_values(out, read_data(root, "data/hardwired/" + p.filename().string(), {}, errors), files);
	}
	for(const config* c : plain.get_children("campaign")) {
		const std::string define = (*c)["define"].str();
		if(define.empty()) {
			continue;
		}
		std::vector<std::string> levels = utils::split((*c)["difficulties"].str());
		if(levels.empty()) {
			levels.push_back(std::string());
		}
		// The game reads a campaign with its extra defines too: texts behind them are the campaign's.
		const std::vector<std::string> extra = utils::split((*c)["extra_defines"].str());
		for(const std::string& level : levels) {
			std::vector<std::string> defines{define};
			defines.insert(defines.end(), extra.begin(), extra.end());
			if(!level.empty()) {
				defines.push_back(level);
			}
			collect_values(out, read_data(root, "data/", defines, errors), files);
		}
	}
	if(!errors.empty()) {
		std::cerr << errors;
		return false;
	}
	return true;
}

// Templates

std::string quoted(const std::string& text)
{
	std::string res = "\"";
	for(const char c : text) {
		switch(c) {
		case '"':
			res += "\\\"";
			break;
		case '\\':
			res += "\\\\";
			break;
		case '\t':
			res += "\\t";
			break;
		case '\r':
			res += "\\r";
			break;
		case '\n':
			res += "\\n";
			break;
		default:
			res += c;
			break;
		}
	}
	return res + "\"";
}

/** A po text for msgid or msgid_plural: one line, or the empty first line and one line per text line. */
std::string po_string(const std::string& key, const std::string& text)
{
	if(text.find('\n') == std::string::npos || text.find('\n') + 1 == text.size()) {
		return key + " " + quoted(text) + "\n";
	}
	std::string res = key + " \"\"\n";
	std::size_t b = 0;
	while(b < text.size()) {
		std::size_t e = text.find('\n', b);
		e = e == std::string::npos ? text.size() : e + 1;
		res += quoted(text.substr(b, e - b)) + "\n";
		b = e;
	}
	return res;
}

/** The msgids of a template (the header's empty one left out), unescaped. */
std::set<std::string> read_template(const std::string& text)
{
	std::set<std::string> ids;
	std::istringstream in(text);
	std::string line, current;
	bool in_id = false;
	const auto finish = [&]() {
		if(in_id && !current.empty()) {
			ids.insert(current);
		}
		in_id = false;
		current.clear();
	};
	const auto unquote = [](const std::string& q) {
		std::string res;
		const std::size_t b = q.find('"');
		const std::size_t e = q.rfind('"');
		for(std::size_t i = b + 1; i < e; ++i) {
			if(q[i] == '\\' && i + 1 < e) {
				const char c = q[++i];
				res += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
			} else {
				res += q[i];
			}
		}
		return res;
	};
	while(std::getline(in, line)) {
		if(line.rfind("msgid ", 0) == 0) {
			finish();
			in_id = true;
			current = unquote(line);
		} else if(in_id && !line.empty() && line[0] == '"') {
			current += unquote(line);
		} else {
			finish();
		}
	}
	finish();
	return ids;
}

std::string header_of(const std::string& existing, const std::string& domain)
{
	// The header is everything before the first reference of a message.
	const std::size_t end = existing.find("\n#:");
	if(!existing.empty() && end != std::string::npos) {
		return existing.substr(0, end + 1);
	}
	return "# The English source texts of the \"" + domain
		   + "\" messages of Korvane Chronicles.\nmsgid \"\"\nmsgstr \"\"\n"
			 "\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
			 "\"Content-Transfer-Encoding: 8bit\\n\"\n\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n";
}

std::string write_template(const std::string& header, const std::map<std::string, message>& messages)
{
	// In the order of their first file, then of the text, so that a change
	// to one file moves only its own entries.
	std::vector<std::pair<std::string, const std::pair<const std::string, message>*>> order;
	for(const auto& m : messages) {
		order.emplace_back(*m.second.files.begin(), &m);
	}
	std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
		return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
	});
	std::string out = header;
	for(const auto& o : order) {
		const message& m = o.second->second;
		out += "#:";
		for(const std::string& f : m.files) {
			out += " " + f;
		}
		out += "\n";
		out += po_string("msgid", o.second->first);
		if(m.plural.empty()) {
			out += "msgstr \"\"\n\n";
		} else {
			out += po_string("msgid_plural", m.plural);
			out += "msgstr[0] \"\"\nmsgstr[1] \"\"\n\n";
		}
	}
	return out;
}

} // namespace

int main(int argc, char** argv)
{
	bool check = false;
	std::string root_arg;
	for(int i = 1; i < argc; ++i) {
		const std::string a = argv[i];
		if(a == "--check") {
			check = true;
		} else if(root_arg.empty()) {
			root_arg = a;
		} else {
			root_arg.clear();
			break;
		}
	}
	if(root_arg.empty() || !fs::is_directory(root_arg)) {
		std::cerr << "usage: update_pot [--check] <source root>\n";
		return 2;
	}
	const fs::path root = fs::absolute(root_arg);

	catalogue found;
	std::vector<fs::path> sources;
	if(fs::is_directory(root / "src")) {
		for(const auto& e : fs::recursive_directory_iterator(root / "src")) {
			const fs::path& p = e.path();
			if(e.is_regular_file() && (p.extension() == ".cpp" || p.extension() == ".hpp")
				&& p.filename() != "gettext.hpp") {
				sources.push_back(p);
			}
		}
	}
	std::sort(sources.begin(), sources.end());
	for(const fs::path& p : sources) {
		scan_cpp(found, root, p);
	}
	if(fs::is_directory(root / "data")) {
		// A template checked against half the data would pass for the wrong reason.
		try {
			if(!scan_data(found, root)) {
				std::cerr << "update_pot: the data could not be read\n";
				return 1;
			}
		} catch(const std::exception& e) {
			std::cerr << "update_pot: the data could not be read: " << e.what() << "\n";
			return 1;
		} catch(...) {
			std::cerr << "update_pot: the data could not be read\n";
			return 1;
		}
	}

	std::size_t missing = 0;
	for(const auto& d : found) {
		const fs::path pot = root / "po" / d.first / (d.first + ".pot");
		if(!fs::is_directory(pot.parent_path())) {
			// A domain without catalogues (the editor's, say) has nothing to keep up to date.
			continue;
		}
		const std::string existing = fs::exists(pot) ? slurp(pot) : std::string();
		if(check) {
			const std::set<std::string> ids = read_template(existing);
			for(const auto& m : d.second) {
				if(ids.count(m.first) == 0) {
					std::cout << fs::relative(pot, root).generic_string() << ": missing " << quoted(m.first) << " ("
							  << *m.second.files.begin() << ")\n";
					++missing;
				}
			}
			continue;
		}
		const std::string text = write_template(header_of(existing, d.first), d.second);
		if(text != existing) {
			const fs::path tmp = pot.string() + ".new";
			{
				std::ofstream out(tmp, std::ios::binary);
				out << text;
				if(!out) {
					std::cerr << "cannot write " << tmp << "\n";
					return 1;
				}
			}
			fs::rename(tmp, pot);
			std::cout << "wrote " << fs::relative(pot, root).generic_string() << " (" << d.second.size()
					  << " messages)\n";
		}
	}
	if(check) {
		std::size_t total = 0;
		for(const auto& d : found) {
			total += d.second.size();
		}
		std::cout << "update_pot: " << total << " message(s) found, " << missing << " missing message(s)\n";
		return missing == 0 ? 0 : 1;
	}
	return 0;
}
