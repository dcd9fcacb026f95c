/*
 * Draws a caption at the widget's location and keeps the widget's size equal to the measured text,
 * so each change of text or size measures again before marking the widget dirty.
 */
#include "widgets/label.hpp"

#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"

namespace gui {

label::label(CVideo& screen, const std::string& text, int size, const SDL_Color& colour, bool join_now)
	: widget(screen, join_now), caption_(text), text_size_(size), colour_(colour)
{
	fit();
}

void label::fit()
{
	const SDL_Rect area = font::text_area(caption_, text_size_);
	set_size(area.w, area.h);
}

void label::set_text(const std::string& text)
{
	// Setting the same text again costs neither a measurement nor a redraw.
	if(text == caption_) {
		return;
	}
	caption_ = text;
	fit();
	set_dirty();
}

void label::set_text_size(int size)
{
	text_size_ = size;
	fit();
	set_dirty();
}

void label::set_colour(const SDL_Color& colour)
{
	colour_ = colour;
	set_dirty();
}

SDL_Color label::colour() const
{
	// Chosen on each call, so colour_ survives a spell of being disabled.
	return enabled() ? colour_ : font::colour_disabled;
}

void label::draw_contents()
{
	const SDL_Rect& loc = location();
	font::draw_text(&screen(), loc, text_size_, colour(), caption_, loc.x, loc.y);
}

} // namespace gui
