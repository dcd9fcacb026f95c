#pragma once

// The theme's fields as drawn: which texts of a display's reports do not show
// whole in their fields (see drawn_text.hpp). For the test programs that link
// the display layer.

#include "display/display.hpp"
#include "display/reports.hpp"
#include "display/theme.hpp"
#include "media/font.hpp"
#include "support/drawn_text.hpp"

#include <string>
#include <vector>

namespace korvane::test {

/**
 * The texts of @a disp's reports @a types not drawn whole in their fields of
 * @a screen (at their size or up to two points smaller), each followed by "; ".
 */
inline std::string cut_report_texts(const display& disp, const surface& screen, const std::vector<reports::TYPE>& types)
{
	std::string cut;
	for(const reports::TYPE type : types) {
		const theme::status_item* item = disp.get_theme().get_status_item(reports::report_name(type));
		if(item == nullptr) {
			continue;
		}
		for(const reports::element& e : disp.drawn_report(type)) {
			if(!marked_up_text_drawn_whole(screen, item->location(disp.screen_area()), e.text, item->font_size(),
				   font::colour_light_grey, 2)) {
				cut += e.text + "; ";
			}
		}
	}
	return cut;
}

} // namespace korvane::test
