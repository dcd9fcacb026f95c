#pragma once

// The frame of every modal window: border, tiled background, optional blur of
// the screen below, title and button row around a content rectangle; and the
// guard that marks the program as being inside a dialog.
//
// The one-call dialog and the error box stand with the dialog builder (dialog.hpp).

#include "media/cursor.hpp"
#include "media/floating_label.hpp"
#include "media/sdl_utils.hpp"

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

class CVideo;

namespace gui {

class button;

class dialog_frame
{
public:
	struct style
	{
		style(const std::string& p, int br) : panel(p), blur_radius(br) {}
		std::string panel;
		int blur_radius;
	};

	struct dimension_measurements
	{
		dimension_measurements();
		SDL_Rect interior, exterior, title, button_row;
	};

	static const style default_style, message_style, preview_style, titlescreen_style;

	static constexpr int title_font_size = 18;

	dialog_frame(CVideo& video, const std::string& title = "", const style& dialog_style = default_style,
		bool auto_restore = true, std::vector<button*>* buttons = nullptr, button* help_button = nullptr);
	~dialog_frame();
	dialog_frame(const dialog_frame&) = delete;
	dialog_frame& operator=(const dialog_frame&) = delete;

	dimension_measurements layout(int x, int y, int w, int h);
	dimension_measurements layout_rect(const SDL_Rect& rect);

	const dimension_measurements& get_layout() const { return dim_; }
	int top_padding() const;
	int bottom_padding() const;

	void draw();
	void draw_background();
	void draw_border();
	SDL_Rect draw_title(CVideo& video);
	/** Puts the saved screen back now. */
	void clear_background();

	bool have_border() const { return have_border_; }

private:
	std::string title_;
	CVideo& video_;
	const style& dialog_style_;
	std::vector<button*>* buttons_;
	button* help_button_;
	std::unique_ptr<surface_restorer> restorer_;
	bool auto_restore_;
	dimension_measurements dim_;
	surface top_, bottom_, left_, right_, top_left_, bottom_left_, top_right_, bottom_right_, background_;
	bool have_border_;
};

/** True while a modal dialog runs. */
bool in_dialog();

/** Held for the run of a modal loop: normal cursor, own floating labels, the in-dialog flag set. */
class dialog_manager
{
public:
	dialog_manager();
	~dialog_manager();
	dialog_manager(const dialog_manager&) = delete;
	dialog_manager& operator=(const dialog_manager&) = delete;

private:
	cursor::setter cursor_setter_;
	font::floating_label_context labels_;
	bool saved_in_dialog_;
};

} // namespace gui
