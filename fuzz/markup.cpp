// Outside text that reaches the text layer: chat lines, peers' names and game
// titles with markup, measured, wrapped and cut with "..."; and font set-up
// texts. Nothing may crash, hang or take unbounded memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

namespace {

struct text_layer
{
	text_layer()
	{
		// The data directory is the source tree, where the configure step linked the fonts.
		game_config::data_dir = std::filesystem::path(__FILE__).parent_path().parent_path().string();
		scoped_istream stream = preprocess_file("data/hardwired/fonts.cfg");
		read_kvl(fonts_cfg, *stream);
		font::load_font_config(fonts_cfg);
	}
	lg::output_scope quiet{lg::null_stream()};
	font::manager fonts;
	config fonts_cfg;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static text_layer layer;
	if(size < 2) {
		return 0;
	}
	// The first byte picks a size, sometimes one outside every sensible range.
	const int font_size = static_cast<signed char>(data[0]) * 3;
	const bool plain = (data[1] & 1) != 0;
	const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

	if(text.compare(0, 7, "[fonts]") == 0) {
		config cfg;
		try {
			read_kvl_string(cfg, text);
		} catch(const config::error&) {
			return 0;
		}
		font::load_font_config(cfg);
		(void)font::line_size(text, 12);
		font::load_font_config(layer.fonts_cfg);
		return 0;
	}

	const std::string stripped = font::strip_markup(text);
	if(font::strip_markup(font::escape_markup_lines(text)) != text) {
		__builtin_trap();
	}
	(void)font::text_area(text, font_size);
	for(int width : {1, 50, 400}) {
		try {
			const std::string wrapped = word_wrap_text(text, font_size, width, data[1] >> 1, data[1] & 7);
			(void)font::make_text_ellipsis(wrapped, font_size, width, plain);
		} catch(const tkvl_exception&) {
			__builtin_trap(); // every width here is valid
		}
	}
	(void)font::make_text_ellipsis(text, font_size, 200, plain);
	(void)font::get_rendered_text(stripped.substr(0, 256), font_size, font::colour_text);
	return 0;
}
