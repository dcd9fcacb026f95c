// The KVL text parser on arbitrary bytes: only config::error may leave it, and
// whatever it reads must come back unchanged through the writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/config.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

namespace {

/** A value's readable parts, adjacent plain parts joined: what any text form keeps of it. */
std::vector<std::pair<std::string, std::string>> parts(const translatable_string& v)
{
	std::vector<std::pair<std::string, std::string>> out; // (domain, or "\n" for plain; text)
	for(translatable_string::walker w(v); !w.eos(); w.next()) {
		const std::string domain = w.translatable() ? w.textdomain() : std::string("\n");
		if(!w.translatable() && !out.empty() && out.back().first == domain) {
			out.back().second += w.text();
		} else {
			out.emplace_back(domain, w.text());
		}
	}
	return out;
}

/**
 * The same tags, keys and document order, and values with the same parts.
 * Internal texts may differ where the input put marker bytes of translatable
 * strings into a value: those are not kept through any text form.
 */
bool same_tree(const config& a, const config& b)
{
	if(a.values().size() != b.values().size() || a.child_count() != b.child_count()) {
		return false;
	}
	for(auto i = a.values().begin(), j = b.values().begin(); i != a.values().end(); ++i, ++j) {
		if(i->first != j->first || parts(i->second) != parts(j->second)) {
			return false;
		}
	}
	for(auto i = a.ordered_begin(), j = b.ordered_begin(); i != a.ordered_end(); ++i, ++j) {
		if(i.get_key() != j.get_key() || !same_tree(i.get_child(), j.get_child())) {
			return false;
		}
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// The readers log what they skip; that is expected here and only slows the run.
	static lg::output_scope quiet(lg::null_stream());
	const std::string text(reinterpret_cast<const char*>(data), size);
	config cfg;
	std::string log;
	// Alternate between throwing on the first error and collecting them.
	const bool with_log = size > 0 && (data[0] & 1) != 0;
	try {
		read_kvl_string(cfg, text, with_log ? &log : nullptr);
	} catch(const config::error&) {
		return 0;
	}
	// Bytes 1 to 4 are the part markers of translatable strings: text that puts
	// them into values makes malformed values, which no text form keeps intact.
	for(std::size_t i = 0; i < size; ++i) {
		if(data[i] >= 1 && data[i] <= 4) {
			return 0;
		}
	}
	cfg.remove_empty_attributes();
	std::ostringstream out;
	try {
		write_kvl(out, cfg);
	} catch(const config::error&) {
		return 0; // deeper than the writer takes
	}
	config back;
	read_kvl_string(back, out.str());
	back.remove_empty_attributes();
	if(!same_tree(back, cfg)) {
		std::abort();
	}
	return 0;
}
