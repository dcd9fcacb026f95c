#include "widgets/clipboard.hpp"

#include <algorithm>

namespace {
// Stands in for the system clipboard: the text in its clipboard form.
std::string& buffer()
{
	static std::string contents;
	return contents;
}
} // namespace

void clipboard_copy(const std::string& text)
{
	if(text.empty()) {
		return;
	}
	std::string converted;
	converted.reserve(text.size() + std::count(text.begin(), text.end(), '\n'));
	for(char c : text) {
		if(c == '\n') {
			converted += '\r';
		}
		converted += c;
	}
	buffer() = std::move(converted);
}

std::string clipboard_paste()
{
	const std::string& raw = buffer();
	// The clipboard hands out text up to its terminating zero byte.
	std::string text(raw.c_str());
	text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
	return text;
}

namespace clipboard_detail {
const std::string& raw_contents()
{
	return buffer();
}
void set_raw_contents(const std::string& bytes)
{
	buffer() = bytes;
}
} // namespace clipboard_detail
