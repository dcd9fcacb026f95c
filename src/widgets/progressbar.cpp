/*
 * Paints a progress bar as nested fills, black frame, white trough and coloured part, with the
 * caption centred on top; the setters store a value and mark the widget dirty so that it is
 * repainted.
 */
#include "widgets/progressbar.hpp"

#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"

#include <algorithm>

namespace gui {

progress_bar::progress_bar(CVideo& screen) : widget(screen, true) {}

void progress_bar::set_percent(int percent)
{
	percent_ = percent;
	set_dirty();
}

void progress_bar::set_note(const std::string& note)
{
	note_ = note;
	set_dirty();
}

std::string progress_bar::caption() const
{
	// The note "Loading" at 40 gives "Loading (40%)".
	const std::string pct = std::to_string(percent_) + "%";
	return note_.empty() ? pct : note_ + " (" + pct + ")";
}

SDL_Rect progress_bar::filled_area() const
{
	const SDL_Rect& r = location();
	// The frame takes one pixel on each side: a bar 202 wide has 200 inside, so 50 percent fills
	// 100 and 150 percent is cut to 200.
	const long inner = std::max(0, r.w - 2);
	// Out-of-range values would paint past the bar or wrap to a huge width.
	const long w = std::clamp<long>(inner * percent_ / 100, 0, inner);
	return SDL_Rect{static_cast<Sint16>(r.x + 1), static_cast<Sint16>(r.y + 1), static_cast<Uint16>(w),
		static_cast<Uint16>(std::max(0, r.h - 2))};
}

void progress_bar::draw_contents()
{
	SDL_Rect r = location();
	// From 2 pixels up, the subtractions below cannot go negative and wrap in Uint16.
	if(r.w > 1 && r.h > 1) {
		surface s = screen().get_surface();
		SDL_FillRect(s.get(), &r, SDL_MapRGB(s->format, 0, 0, 0));
		SDL_Rect inner{static_cast<Sint16>(r.x + 1), static_cast<Sint16>(r.y + 1), static_cast<Uint16>(r.w - 2),
			static_cast<Uint16>(r.h - 2)};
		SDL_FillRect(s.get(), &inner, SDL_MapRGB(s->format, 255, 255, 255));
		SDL_Rect filled = filled_area();
		SDL_FillRect(s.get(), &filled, SDL_MapRGB(s->format, 21, 53, 80));
		const std::string text = caption();
		const SDL_Rect size = font::text_area(text, 14);
		font::draw_text(&screen(), r, 14, font::colour_black, text, r.x + r.w / 2 - size.w / 2,
			r.y + r.h / 2 - size.h / 2);
	}
	update_rect(r);
}

} // namespace gui
