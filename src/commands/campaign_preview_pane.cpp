/*
 * Sizes, wraps and draws one description and picture at a time from a list owned by the caller.
 * Measuring and drawing share the same line wrapping, so the text width and margins must agree
 * between them. The list is read anew on each draw, and changing the selection merely stores the
 * index and marks the pane dirty.
 */
#include "commands/campaign_preview_pane.hpp"

#include "base/log.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "widgets/dialog_frame.hpp"

#include <algorithm>

namespace dialogs {

namespace {

constexpr int text_size = 12;
// The pane's own size, and its margins: the frame's 10 pixels each side, the text's 10 more.
constexpr int pane_w = 430, pane_h = 440;
// Drawing uses the same margins as plain 10s and 20s; change both together, or the measured
// wrapping differs from the drawn one.
constexpr int frame_margin = 10, text_margin = 10;

} // namespace

campaign_preview_pane::campaign_preview_pane(CVideo& video,
	std::vector<std::pair<std::string, std::string>>* descriptions)
	: gui::preview_pane(video), descriptions_(descriptions)
{
	set_size(pane_w, pane_h);
}

// The width is settled first, over all the pictures, because the number of wrapped lines depends
// on it. A picture 500 wide asks for 520, and a maximum of 480 cuts that to 480. The pane's own
// size is applied last, so it wins over a smaller maximum.
void campaign_preview_pane::fit_contents(int max_w, int max_h)
{
	std::vector<surface> pictures;
	int w = pane_w;
	for(const auto& entry : *descriptions_) {
		pictures.push_back(
			entry.second.empty() ? surface() : image::get_image(image::locator(entry.second), image::UNSCALED));
		if(!pictures.back().null()) {
			w = std::max(w, pictures.back()->w + 2 * frame_margin);
		}
	}
	w = std::max(pane_w, std::min(w, max_w));
	// At the pane's own width this is 430 - 40 = 390, the width the drawing code also wraps to.
	const int text_w = w - 2 * (frame_margin + text_margin);
	const int line_h = font::get_max_height(text_size);
	int h = pane_h;
	for(std::size_t i = 0; i < descriptions_->size(); ++i) {
		const int lines = static_cast<int>(description_lines((*descriptions_)[i].first, text_w).size());
		const int picture_h = pictures[i].null() ? 0 : pictures[i]->h;
		// As drawn: the text from 10 pixels down, one line's gap, the picture, a margin below.
		h = std::max(h, text_margin + lines * line_h + line_h + picture_h + text_margin);
	}
	set_size(static_cast<unsigned>(w), static_cast<unsigned>(std::max(pane_h, std::min(h, max_h))));
}

void campaign_preview_pane::set_selection(int index)
{
	// The size is cast before subtracting, so an empty list gives -1, which the next test ignores.
	index = std::min<int>(static_cast<int>(descriptions_->size()) - 1, index);
	if(index != index_ && index >= 0) {
		index_ = index;
		set_dirty();
	}
}

std::vector<std::string> campaign_preview_pane::description_lines(const std::string& description, int width)
{
	std::string wrapped;
	try {
		// Walk the whole text: a bad sequence anywhere throws.
		const utils::utf8_iterator end = utils::utf8_iterator::end(description);
		for(utils::utf8_iterator it(description); it != end; ++it) {
		}
		// A width of zero or less, as in a very narrow pane, yields no text instead of reaching
		// the wrapping.
		wrapped = width > 0 ? word_wrap_text(description, text_size, width) : std::string();
	} catch(const utils::invalid_utf8_exception&) {
		ERR_LOG(lg::log_domain_engine) << "Invalid utf-8 found, campaign description is ignored.\n";
		return {};
	}
	std::vector<std::string> lines = utils::split(wrapped, '\n', utils::STRIP_SPACES);
	return lines;
}

// Cuts the picture to the free space without scaling, centres it across and puts 8/13 of the spare
// height above it. With the area ending at 440, text_bottom 100 and line_h 15, 325 pixels are
// free; a picture 195 high leaves 130 spare and lands at 100 + 80 = 180.
SDL_Rect campaign_preview_pane::image_place(const SDL_Rect& area, int text_bottom, int line_h, int image_w, int image_h)
{
	const int free_h = area.y + area.h - text_bottom - line_h;
	const int w = std::max(0, std::min(image_w, static_cast<int>(area.w)));
	const int h = std::max(0, std::min(image_h, free_h));
	int y = text_bottom + 8 * (free_h - h) / 13;
	// A small picture under a short text would drift far down, so from 120 pixels of distance on
	// it is placed five line heights below the text instead.
	if(y - (text_bottom + line_h) >= 120) {
		y = text_bottom + 5 * font::get_max_height(text_size);
	}
	return SDL_Rect{static_cast<Sint16>(area.x + (area.w - w) / 2), static_cast<Sint16>(y), static_cast<Uint16>(w),
		static_cast<Uint16>(h)};
}

void campaign_preview_pane::draw_contents()
{
	// The index starts at 0, so an empty list is caught here.
	if(index_ < 0 || static_cast<std::size_t>(index_) >= descriptions_->size()) {
		return;
	}
	const SDL_Rect& loc = location();
	const SDL_Rect area{static_cast<Sint16>(loc.x + 10), loc.y, static_cast<Uint16>(std::max(0, loc.w - 20)), loc.h};
	gui::dialog_frame frame(screen(), "", gui::dialog_frame::preview_style, false);
	frame.layout_rect(area);
	frame.draw_background();
	frame.draw_border();

	const auto& entry = (*descriptions_)[static_cast<std::size_t>(index_)];
	const std::vector<std::string> lines = description_lines(entry.first, area.w - 20);
	int y = area.y + 10;
	int line_h = font::get_max_height(text_size);
	for(const std::string& line : lines) {
		const SDL_Rect r = font::draw_text(&screen(), area, text_size, font::colour_text, line, area.x + 10, y, false);
		line_h = std::max<int>(r.h, 1);
		y += r.h;
	}
	if(entry.second.empty()) {
		return;
	}
	const surface img = image::get_image(image::locator(entry.second), image::UNSCALED);
	if(img.null()) {
		return;
	}
	const SDL_Rect place = image_place(area, y, line_h, img->w, img->h);
	// Long text can use up the height, which leaves nothing of the picture to blit.
	if(place.w == 0 || place.h == 0) {
		return;
	}
	// The source starts at the top left corner, so a picture too large loses its right and bottom
	// edges.
	SDL_Rect src{0, 0, place.w, place.h};
	screen().blit_surface(place.x, place.y, img, &src);
}

} // namespace dialogs
