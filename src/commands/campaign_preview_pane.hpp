#pragma once

// The campaign chooser's preview pane: the selected campaign's description,
// word-wrapped, and its picture below it in the free space. Main thread only.

#include "widgets/dialog.hpp"

#include <string>
#include <utility>
#include <vector>

class CVideo;

namespace dialogs {

class campaign_preview_pane : public gui::preview_pane
{
public:
	/** (description, image name) per menu row; the caller keeps them alive. */
	campaign_preview_pane(CVideo& video, std::vector<std::pair<std::string, std::string>>* descriptions);

	bool show_above() const override { return false; }
	bool left_side() const override { return false; }
	/** Selects @a index, at most the last campaign. */
	void set_selection(int index) override;
	int index() const { return index_; }

	/**
	 * Grows the pane from its 430 x 440 pixels to what the widest picture and
	 * the tallest description with its picture need, at most @a max_w by
	 * @a max_h (never below its own size).
	 */
	void fit_contents(int max_w, int max_h);

	/** Where the picture goes: its rectangle after cutting, for the text bottom @a text_bottom and @a line_h. */
	static SDL_Rect image_place(const SDL_Rect& area, int text_bottom, int line_h, int image_w, int image_h);
	/** The description's lines as drawn: wrapped to @a width, stripped; none for invalid UTF-8. */
	static std::vector<std::string> description_lines(const std::string& description, int width);

protected:
	void draw_contents() override;

private:
	std::vector<std::pair<std::string, std::string>>* descriptions_;
	int index_ = 0;
};

} // namespace dialogs
