/*
 * Keeps one list of screen areas with messages and shows at most one of them as a floating label.
 * Each call of process_tooltips looks for the area under the mouse, and show_tip builds and places
 * a new label only when that area is not the current one. The current position and the label's
 * handle are tracked apart, so adding a tooltip resets the position and can leave a label up until
 * the next process_tooltips call.
 */
#include "widgets/tooltips.hpp"

#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"

namespace {

constexpr int font_size = 12;
constexpr int text_width = 400;

std::vector<tooltip> tips;
// A position in tips; tips.size() and above stand for none.
std::size_t current_tip = 0;
int tip_label = 0;
CVideo* tip_video = nullptr;

void set_none()
{
	current_tip = tips.size();
}

void clear_label()
{
	if(tip_label != 0) {
		font::remove_floating_label(tip_label);
		tip_label = 0;
	}
}

void show_tip(const tooltip& tip)
{
	clear_label();
	const std::string wrapped = word_wrap_text(tip.message, font_size, text_width);
	const SDL_Color box = {0, 0, 0, 128};
	tip_label = font::add_floating_label(wrapped, font_size, font::colour_text, 0, 0, 0, 0, -1,
		tip_video->screen_area(), font::left_aligned, &box, 10, font::fixed_on_screen);
	const SDL_Rect size = font::get_floating_label_rect(tip_label);

	// Above the area when the label fits there, else below it: with a label 30 high, an area at y
	// 100 puts it at 70, and one at y 20 and 16 high puts it at 36.
	const int y = tip.rect.y > size.h ? tip.rect.y - size.h : tip.rect.y + tip.rect.h;
	int x = tip.rect.x;
	if(tip.rect.x < 0) {
		x = 0;
	} else if(tip.rect.x + size.w > tip_video->width()) {
		x = tip_video->width() - size.w;
	}
	font::move_floating_label(tip_label, x, y);
}

} // namespace

void tooltips_add(const SDL_Rect& rect, const std::string& message)
{
	for(tooltip& t : tips) {
		if(rects_overlap(t.rect, rect)) {
			t.rect = rect;
			t.message = message;
			return;
		}
	}
	tips.push_back(tooltip{rect, message});
	// A none value of the old size would now name the entry just added, so it is renewed.
	set_none();
}

void clear_tooltips()
{
	clear_label();
	tips.clear();
	set_none();
}

void clear_tooltips_in_rect(const SDL_Rect& rect)
{
	for(std::size_t i = 0; i < tips.size();) {
		if(rects_overlap(tips[i].rect, rect)) {
			if(i == current_tip) {
				clear_label();
			}
			tips.erase(tips.begin() + static_cast<std::ptrdiff_t>(i));
			set_none();
		} else {
			++i;
		}
	}
}

void hide_tooltip()
{
	clear_label();
	set_none();
}

void process_tooltips(int mouse_x, int mouse_y)
{
	for(std::size_t i = 0; i < tips.size(); ++i) {
		const SDL_Rect& r = tips[i].rect;
		// The edges do not count: an area at x 10 and 5 wide is hit from 11 to 14. The first match
		// in the list wins.
		if(r.x < mouse_x && mouse_x < r.x + r.w && r.y < mouse_y && mouse_y < r.y + r.h) {
			if(i == current_tip) {
				return;
			}
			if(tip_video != nullptr) {
				show_tip(tips[i]);
			}
			current_tip = i;
			return;
		}
	}
	clear_label();
	set_none();
}

const std::vector<tooltip>& get_tooltips()
{
	return tips;
}

int tooltip_label()
{
	return tip_label;
}

int current_tooltip()
{
	return current_tip < tips.size() ? static_cast<int>(current_tip) : -1;
}

tooltip_manager::tooltip_manager(CVideo& video)
{
	clear_tooltips();
	tip_video = &video;
}

tooltip_manager::~tooltip_manager()
{
	clear_tooltips();
	tip_video = nullptr;
}
