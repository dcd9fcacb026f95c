// Version texts come from peers (the server checks each client's) and colour lists from data
// and add-ons: neither may crash, and versions must stay consistently ordered.
#include "base/color_range.hpp"
#include "base/lexical_cast.hpp"
#include "base/version.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	const std::size_t cut = text.find('\n');
	const version_info a(text.substr(0, cut));
	const version_info b(cut == std::string::npos ? std::string() : text.substr(cut + 1));
	if(a < a || (a < b) + (a == b) + (b < a) != 1 || (a >= b) != !(a < b) || (a <= b) != !(b < a)) {
		std::abort();
	}

	try {
		const auto colors = string2rgb(text);
		for(const rgb_color c : colors) {
			if(c > 0xFFFFFF) {
				std::abort();
			}
		}
		if(!colors.empty()) {
			const color_range range(colors);
			const auto map = recolor_range(range, colors);
			if(map.size() > colors.size()) {
				std::abort();
			}
		}
	} catch(const bad_lexical_cast&) {
	}
	return 0;
}
