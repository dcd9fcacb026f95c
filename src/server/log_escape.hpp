#pragma once

// Client text (versions, names, chat) on its way into a log line: control
// characters would let a client forge or break lines, and a huge value would
// flood the log.

#include <cstddef>
#include <string>

namespace simple_kvl {
class string_span;
}

/** Longest piece of client text written into one log line, in bytes before escaping. */
constexpr std::size_t max_logged_text = 512;

/**
 * @a text with '\\', '\n', '\r' and '\t' written as "\\\\", "\\n", "\\r", "\\t"
 * and every other control byte as "\\xNN"; bytes from 0x80 on stay as they
 * are. Text beyond max_logged_text bytes is cut and marked with "...".
 */
std::string log_escape(const std::string& text);
std::string log_escape(const simple_kvl::string_span& text);

/** Most escaped bytes of input that an error message quotes. */
constexpr std::size_t max_context_text = 64;

/** The start of @a data escaped as log_escape does, cut to max_context_text escaped bytes (marked "..."). */
std::string log_escape_context(const char* data, std::size_t size);
