#include "server/log_escape.hpp"

#include "server/simple_kvl.hpp"

namespace {

std::string escape_bytes(const char* data, std::size_t size)
{
	static const char hex[] = "0123456789abcdef";
	const std::size_t n = size < max_logged_text ? size : max_logged_text;
	std::string out;
	out.reserve(n + 8);
	for(std::size_t i = 0; i < n; ++i) {
		const unsigned char c = static_cast<unsigned char>(data[i]);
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
	return escape_bytes(text.data(), text.size());
}

std::string log_escape(const simple_kvl::string_span& text)
{
	return escape_bytes(text.begin(), static_cast<std::size_t>(text.size()));
}
