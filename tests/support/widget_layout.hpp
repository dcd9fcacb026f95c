#pragma once

// Checks of a screen's layout: each widget inside its box and clear of the
// others, so that a longer text (a translation) shows whole.

#include "widgets/widget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/** A widget of a layout with the name a failure gives it. */
using named_widget = std::pair<std::string, const gui::widget*>;

inline std::string rect_text(const SDL_Rect& r)
{
	return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h)
		   + ")";
}

/** Every shown widget of @a widgets lies within @a box, and no two of them overlap. */
inline void expect_inside_and_apart(const std::vector<named_widget>& widgets, const SDL_Rect& box)
{
	const auto overlap = [](const SDL_Rect& a, const SDL_Rect& b) {
		return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
	};
	for(std::size_t i = 0; i < widgets.size(); ++i) {
		const auto& [name, w] = widgets[i];
		if(w->hidden()) {
			continue;
		}
		const SDL_Rect r = w->location();
		EXPECT_GT(r.w, 0) << name;
		EXPECT_TRUE(r.x >= box.x && r.y >= box.y && r.x + r.w <= box.x + box.w && r.y + r.h <= box.y + box.h)
			<< name << " " << rect_text(r) << " leaves its box " << rect_text(box);
		for(std::size_t j = i + 1; j < widgets.size(); ++j) {
			if(!widgets[j].second->hidden()) {
				const SDL_Rect other = widgets[j].second->location();
				EXPECT_FALSE(overlap(r, other))
					<< name << " " << rect_text(r) << " runs into " << widgets[j].first << " " << rect_text(other);
			}
		}
	}
}

} // namespace korvane::test
