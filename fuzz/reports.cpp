// Report elements come from unit and scenario data (names, markup, image
// paths with modifications, tooltips). Each input line is one element: its
// first byte picks text, image or an empty element, the rest up to a tab is
// the text or picture, after the tab the tooltip; the first byte of the input
// picks the report kind and whether pictures are brightened. The report is
// drawn on a 1024x768 dummy screen in the Default theme, drawn again
// unchanged, then replaced by the empty report. The display keeps what it
// drew; nothing may crash or hang.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/reports.hpp"
#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "widgets/tooltips.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct screen : fuzz::dummy_screen
{
	screen() : dummy_screen(1024, 768) { game_config::ellipsis_image = "misc/ellipsis.png"; }
	font::floating_label_context labels;
	gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4)};
	korvane::test::terrain_display disp{video, map};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static screen s;
	if(size < 1 || size > 4096) {
		return 0;
	}
	const reports::TYPE type = static_cast<reports::TYPE>(data[0] % reports::NUM_REPORTS);
	const bool brighten = (data[0] & 0x80) != 0;
	const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

	reports::report r;
	std::size_t start = 0;
	while(start < input.size() && r.size() < 64) {
		std::size_t end = input.find('\n', start);
		if(end == std::string::npos) {
			end = input.size();
		}
		const std::string line = input.substr(start, end - start);
		start = end + 1;
		if(line.empty()) {
			continue;
		}
		const std::size_t tab = line.find('\t');
		const std::string body = line.substr(1, tab == std::string::npos ? std::string::npos : tab - 1);
		const std::string tooltip = tab == std::string::npos ? std::string() : line.substr(tab + 1);
		switch(line[0] % 3) {
		case 0:
			// A line break of its own ends the element's row.
			r.add_text(body + ((line[0] & 4) != 0 ? "\n" : ""), tooltip);
			break;
		case 1:
			r.add_image(body, tooltip);
			break;
		default:
			r.push_back(reports::element());
			break;
		}
	}

	s.disp.refresh_report(type, r, brighten);
	const bool placed = s.disp.get_theme().get_status_item(reports::report_name(type)) != nullptr;
	fuzz::check(!placed || s.disp.drawn_report(type) == r);
	s.disp.refresh_report(type, r, brighten);
	s.disp.refresh_report(type, reports::report());
	fuzz::check(s.disp.drawn_report(type).empty());
	for(const tooltip& t : get_tooltips()) {
		fuzz::check(t.rect.w > 0 && t.rect.h > 0);
	}
	return 0;
}
