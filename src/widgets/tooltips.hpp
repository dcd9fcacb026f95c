#pragma once

// Tooltips: areas of the screen with a text that pops up, as a floating label,
// while the mouse rests inside them. One list for the program; a
// tooltip_manager binds it to the screen while a play or lobby screen runs,
// and that screen's frame loop calls process_tooltips once per pass. Main
// thread only.

#include <SDL.h>

#include <string>
#include <vector>

class CVideo;

struct tooltip
{
	SDL_Rect rect;
	std::string message; ///< may hold line breaks and markup
};

/** Registers @a message over @a rect; a tooltip whose area overlaps takes the new area and message instead. */
void tooltips_add(const SDL_Rect& rect, const std::string& message);
/** Removes the popup and every tooltip. */
void clear_tooltips();
/** Removes every tooltip whose area overlaps @a rect, and the popup when it was one of them. */
void clear_tooltips_in_rect(const SDL_Rect& rect);
/** Removes the popup, keeping the tooltips: a dialog opens over them. The mouse shows it again after. */
void hide_tooltip();
/** Shows the popup of the tooltip under the mouse, or removes it when there is none. */
void process_tooltips(int mouse_x, int mouse_y);

/** The registered tooltips, in the order they were added. */
const std::vector<tooltip>& get_tooltips();
/** The floating label of the popup shown; 0 when none. */
int tooltip_label();
/** The position in get_tooltips() of the tooltip whose popup is shown (or that the mouse is in); -1 when none. */
int current_tooltip();

/** Binds the tooltips to @a video for its lifetime; the list is emptied on entry and exit. */
class tooltip_manager
{
public:
	explicit tooltip_manager(CVideo& video);
	~tooltip_manager();
	tooltip_manager(const tooltip_manager&) = delete;
	tooltip_manager& operator=(const tooltip_manager&) = delete;
};
