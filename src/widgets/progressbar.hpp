#pragma once

// A percentage shown as a filled bar with a centred caption.

#include "widgets/widget.hpp"

#include <string>

namespace gui {

class progress_bar : public widget
{
public:
	explicit progress_bar(CVideo& screen);

	/** Callers pass 0 to 100; other values are kept and shown in the caption, the fill stays inside the bar. */
	void set_percent(int percent);
	int percent() const { return percent_; }
	void set_note(const std::string& note);
	/** The text drawn on the bar. */
	std::string caption() const;
	/** The filled part for the bar's current place. */
	SDL_Rect filled_area() const;

protected:
	void draw_contents() override;

private:
	int percent_ = 0;
	std::string note_;
};

} // namespace gui
