#pragma once

// The persistent variables of a scripted AI: Python values kept in the side's
// AI memory from turn to turn and through saves. Saves come from other
// players, so the stored form is our own bounded one, not a general object
// format: None, booleans, integers within 64 bits, floats, strings, lists,
// tuples and dicts of these, nested at most python_variable_max_depth deep and
// at most python_variable_max_bytes long, each byte written as two lower-case
// hexadecimal digits, high digit first.
//
// Stored bytes (little-endian numbers; the format is kept in saves, never
// change it): "N" None, "T" true, "F" false, "i" + 8 bytes integer, "f" + 8
// bytes IEEE double, "s" + 4 bytes length + UTF-8, "l" / "t" + 4 bytes count +
// items, "d" + 4 bytes count + key, value pairs.

#include <cstddef>
#include <string>

struct _object;

constexpr int python_variable_max_depth = 32;
constexpr std::size_t python_variable_max_bytes = 64 * 1024;
/** The longest variable name; names also become KVL keys. */
constexpr std::size_t python_variable_max_name = 64;

/** The most a side's stored variables may take together, as KVL text. */
constexpr std::size_t python_memory_max_bytes = std::size_t(1) << 20;

class config;

/** Whether the AI memory @a memory is within python_memory_max_bytes. */
bool python_memory_fits(const config& memory);

/** Whether @a memory has the shape set_variable writes: named variables of hexadecimal text, nothing else. */
bool python_memory_well_formed(const config& memory);

/** Whether @a name may name a variable: 1 to 64 letters, digits and "_". */
bool valid_python_variable_name(const std::string& name);

/**
 * The stored text of @a value. Returns false with a Python error set
 * (TypeError for a value of another kind, ValueError when it is too deep or
 * too long, OverflowError for an integer beyond 64 bits).
 */
bool encode_python_variable(_object* value, std::string& text);

/**
 * A new reference to the value stored as @a text, or null with a Python error
 * set (ValueError for a text that is no stored value).
 */
_object* decode_python_variable(const std::string& text);
