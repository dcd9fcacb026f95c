#pragma once

// "$name" references in texts, replaced by the values of a variable source.
// Names are letters, digits, '.', '_' and bracketed parts ("$list[$i].id");
// a '|' right after a name ends it and is dropped ("$name|s").

#include <cstddef>
#include <stdexcept>
#include <string>

#include "base/tstring.hpp"
#include "serialization/string_utils.hpp"

/** A source of values for "$" references. */
class variable_set
{
public:
	virtual ~variable_set();
	/** The value of @a id; valid at least until the caller has copied it. */
	virtual const translatable_string& get_variable_const(const std::string& id) const = 0;
};

namespace utils {

/** The longest text an expansion makes, and a variable holds: ample for any scenario, and far from all memory. */
constexpr std::size_t max_text_length = std::size_t(16) << 20;

/** Thrown by the expansions when the result would be longer than max_text_length. */
class text_too_long : public std::length_error
{
public:
	using std::length_error::length_error;
};

/** Values from a map; an absent name gives the empty text. The map must outlive this. */
class string_map_variable_set : public variable_set
{
public:
	explicit string_map_variable_set(const string_map& map) : map_(map) {}
	const translatable_string& get_variable_const(const std::string& id) const override;

private:
	const string_map& map_;
};

/**
 * @a str with every reference replaced by its value's display text; values are
 * not scanned again. Throws text_too_long rather than make more than max_text_length bytes.
 */
std::string expand_variables(const std::string& str, const variable_set& set);
std::string expand_variables_from_map(const std::string& str, const string_map& symbols);

} // namespace utils

/** sgettext of @a msgid, then its references filled from @a symbols. */
std::string gettext_interpolate(const char* msgid, const utils::string_map& symbols);
/** sngettext of the three, then the references filled from @a symbols. */
std::string ngettext_interpolate(const char* singular, const char* plural, int count, const utils::string_map& symbols);
