/*
 * Turns raw client bytes into text that stays on one log line. The log_escape overloads and
 * log_escape_context share one loop and differ in the limit they set: the former bound the input
 * bytes, the latter the escaped output.
 */
#include "server/log_escape.hpp"

#include "server/simple_kvl.hpp"

namespace {

// At most @a max_in bytes of the input, and no more of it than fits in
// @a max_out escaped bytes.
std::string escape_bytes(const char* data, std::size_t size, std::size_t max_in, std::size_t max_out)
{
	static const char hex[] = "0123456789abcdef";
	std::size_t n = size < max_in ? size : max_in;
	std::string out;
	out.reserve((n < max_out ? n : max_out) + 8);
	for(std::size_t i = 0; i < n; ++i) {
		const unsigned char c = static_cast<unsigned char>(data[i]);
		// The width is settled before anything is appended, so no escape sequence is cut in half:
		// with 62 bytes written and max_out 64, a control byte that needs 4 ends the loop.
		const std::size_t width = (c == '\\' || c == '\n' || c == '\r' || c == '\t') ? 2
								  : (c < 0x20 || c == 0x7f)                          ? 4
																					 : 1;
		if(out.size() + width > max_out) {
			// A lowered n makes the check after the loop add the dots, which come on top of
			// max_out.
			n = i;
			break;
		}
		switch(c) {
		case '\\': out += "\\\\"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '\t': out += "\\t"; break;
		default:
			if(c < 0x20 || c == 0x7f) {
				out += "\\x";
				out += hex[c >> 4];
				out += hex[c & 0xf];
			} else {
				out += static_cast<char>(c);
			}
		}
	}
	if(n < size) {
		out += "...";
	}
	return out;
}

} // namespace

std::string log_escape(const std::string& text)
{
	return escape_bytes(text.data(), text.size(), max_logged_text, std::string::npos);
}

std::string log_escape(const simple_kvl::string_span& text)
{
	return escape_bytes(text.begin(), static_cast<std::size_t>(text.size()), max_logged_text, std::string::npos);
}

std::string log_escape_context(const char* data, std::size_t size)
{
	return escape_bytes(data, size, size, max_context_text);
}
