// Outside bytes that reach the text foundation: stored translatable values from
// binary KVL and the network, UTF-8 from data files, "$" references, list
// splitting and wildcard masks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/tstring.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static lg::output_scope quiet(lg::null_stream());
	const std::string input(reinterpret_cast<const char*>(data), size);

	// A value read from its stored form must store and read back to itself.
	const translatable_string value = translatable_string::from_serialized(input);
	(void)value.str();
	(void)value.base_str();
	const std::string stored = value.to_serialized();
	if(translatable_string::from_serialized(stored) != value) {
		__builtin_trap();
	}

	const utils::wide_string wide = utils::string_to_wstring(input);
	if(utils::string_to_wstring(utils::wstring_to_string(wide)) != wide) {
		__builtin_trap();
	}
	std::string truncated = input;
	utils::truncate_to_chars(truncated, 7);
	try {
		(void)utils::capitalize(input);
		(void)utils::lowercase(input);
	} catch(const utils::invalid_utf8_exception&) {
	}

	const utils::string_map symbols = {{"a", "$a"}, {"b[1]", "x"}, {"i", "1"}, {"name", input.substr(0, 16)}};
	(void)utils::expand_variables_from_map(input, symbols);

	(void)utils::split(input);
	(void)utils::quoted_split(input, ' ');
	(void)utils::parenthetical_split(input, ',');
	(void)utils::parenthetical_split(input, 0, "([", ")]");
	(void)utils::parse_ranges(input);
	(void)utils::parse_bool(input);
	(void)utils::apply_modifier(1000, input, 1);
	(void)lexical_cast_default<int>(input.c_str(), 0);
	(void)lexical_cast_default<double, const std::string&>(input, 0.0);

	const std::size_t cut = input.find('\0');
	if(cut != std::string::npos && input.size() < 8192) {
		(void)utils::wildcard_string_match(input.substr(0, cut), input.substr(cut + 1));
	}
	return 0;
}
