/*
 * Expands "$" references by rewriting a copy of the text from its last "$" back to its first. The
 * two expand functions share one routine and differ only in the source of values: a given
 * variable_set, or a map wrapped in one for the call. The gettext variants translate first, so the
 * references filled are those of the translated text.
 */
#include "serialization/interpolate.hpp"

#include <vector>

#include "base/gettext.hpp"

variable_set::~variable_set() = default;

namespace utils {

const translatable_string& string_map_variable_set::get_variable_const(const std::string& id) const
{
	// Static, since the returned reference must outlive the call.
	static const translatable_string empty;
	const auto it = map_.find(id);
	return it == map_.end() ? empty : it->second;
}

namespace {

bool is_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

std::string interpolate_variables(const std::string& str, const variable_set& set)
{
	std::string res = str;
	// Which bytes of res were inserted by a replacement. A name runs on into an
	// inserted value only inside brackets ("$list[$i].id"); otherwise "$a$b"
	// would look up a name made of "a" and the value of b.
	std::vector<char> inserted(res.size(), 0);
	// Edits res and its flags alike, so that one index serves both. A replacement that does not
	// lengthen the text passes even if the text is already over the limit.
	const auto replace = [&](std::size_t pos, std::size_t len, const std::string& value) {
		if(value.size() > len && res.size() - len + value.size() > max_text_length) {
			throw text_too_long(
				"expanding a text would make it longer than " + std::to_string(max_text_length) + " bytes");
		}
		res.replace(pos, len, value);
		inserted.erase(inserted.begin() + static_cast<std::ptrdiff_t>(pos),
			inserted.begin() + static_cast<std::ptrdiff_t>(pos + len));
		inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(pos), value.size(), 1);
	};

	// From the end toward the start, so that a reference inside the brackets of
	// another is replaced first; what is inserted is never looked at for "$".
	std::size_t search_end = res.size();
	// With i = 2, "$list[$i].id" first becomes "$list[2].id"; the next round looks up
	// "list[2].id".
	while(search_end != std::string::npos) {
		const std::size_t dollar = res.rfind('$', search_end);
		if(dollar == std::string::npos) {
			break;
		}
		if(inserted[dollar]) {
			search_end = dollar == 0 ? std::string::npos : dollar - 1;
			continue;
		}
		const std::size_t name_begin = dollar + 1;
		std::size_t name_end = name_begin;
		int brackets = 0;
		while(name_end < res.size()) {
			const char c = res[name_end];
			if(inserted[name_end] && brackets == 0) {
				break;
			}
			if(c == '[') {
				++brackets;
			} else if(c == ']') {
				// An unmatched "]" belongs to an outer reference: in "$list[$i]" the inner name is
				// just "i".
				if(--brackets < 0) {
					break;
				}
			} else if(!is_name_char(c)) {
				break;
			}
			++name_end;
		}
		// Two dots end the name before them: "$a..b" looks up "a" and keeps "..b".
		for(std::size_t i = name_begin; i + 1 < name_end; ++i) {
			if(res[i] == '.' && res[i + 1] == '.') {
				name_end = i;
				break;
			}
		}
		// A final dot is left as punctuation, so "$name." looks up "name"; after "]" it stays in
		// the name.
		if(name_end > name_begin && res[name_end - 1] == '.'
			&& (name_end - 1 == name_begin || res[name_end - 2] != ']')) {
			--name_end;
		}
		std::size_t ref_end = name_end;
		if(ref_end < res.size() && res[ref_end] == '|' && !inserted[ref_end]) {
			++ref_end;
		}
		// "$|name" gives a literal "$name": the bar ends the empty name and is dropped.
		if(name_end == name_begin) {
			replace(dollar, ref_end - dollar, "$");
		} else {
			const std::string value = set.get_variable_const(res.substr(name_begin, name_end - name_begin)).str();
			replace(dollar, ref_end - dollar, value);
		}
		search_end = dollar == 0 ? std::string::npos : dollar - 1;
	}
	return res;
}

} // namespace

std::string expand_variables(const std::string& str, const variable_set& set)
{
	return interpolate_variables(str, set);
}

std::string expand_variables_from_map(const std::string& str, const string_map& symbols)
{
	const string_map_variable_set set(symbols);
	return interpolate_variables(str, set);
}

} // namespace utils

std::string gettext_interpolate(const char* msgid, const utils::string_map& symbols)
{
	return utils::expand_variables_from_map(sgettext(msgid), symbols);
}

// The count goes only to sngettext; a text that shows the number needs it in symbols too.
std::string ngettext_interpolate(const char* singular, const char* plural, int count, const utils::string_map& symbols)
{
	return utils::expand_variables_from_map(sngettext(singular, plural, count), symbols);
}
