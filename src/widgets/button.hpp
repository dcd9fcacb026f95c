#pragma once

// The one button of the toolkit: push button, check box, auto-repeat (turbo)
// button or plain image button, drawn from the pictures of an image set with
// its label on top.

#include "widgets/widget.hpp"

#include <stdexcept>
#include <string>

namespace gui {

class button : public widget
{
public:
	/** The normal picture of the image set cannot be loaded. */
	struct error : std::runtime_error
	{
		error() : std::runtime_error("error initializing button!") {}
	};

	enum type
	{
		PRESS = 0,
		CHECK = 1,
		TURBO = 2,
		IMAGE = 3
	};
	enum state
	{
		NORMAL = 1,
		ACTIVE = 2,
		PRESSED = 3,
		PRESSED_ACTIVE = 4
	};
	enum space_consumption
	{
		FIT_IMAGE = 0,
		FIT_CAPTION = 1
	};

	static constexpr int font_size = 12;
	static constexpr int horizontal_padding = 12;
	static constexpr int checkbox_horizontal_padding = 6;
	static constexpr int vertical_padding = 6;

	button(CVideo& screen, const std::string& label, type kind = PRESS, std::string image_set = "",
		space_consumption spacing = FIT_IMAGE, bool join_now = true);

	void set_caption(const std::string& text);
	const std::string& caption() const { return caption_; }
	int caption_font_size() const { return caption_font_size_; }
	/** One completed click, reported once; a turbo button is pressed on every call while held. */
	bool pressed();
	bool checked() const { return press_state_ == PRESSED || press_state_ == PRESSED_ACTIVE; }
	void set_check(bool check);
	void release();
	state press_state() const { return press_state_; }
	type kind() const { return kind_; }

	void enable(bool value = true) override;
	void handle_event(const SDL_Event& event) override;

protected:
	void draw_contents() override;
	/** A push button's pictures fill it: a size its owner gives (a menu's common width) stretches them. */
	void update_location(const SDL_Rect& rect) override;
	virtual void on_motion(const SDL_MouseMotionEvent& event);
	virtual void on_button_down(const SDL_MouseButtonEvent& event);
	virtual void on_button_up(const SDL_MouseButtonEvent& event);

private:
	void fit_size();
	/** The caption: the whole label, or as much of it as the button's width holds. */
	void shorten_caption();
	void measure_caption();

	type kind_;
	/** The label as given (its text part); caption_ is what the button shows of it. */
	std::string label_;
	std::string caption_;
	surface img_normal_, img_pressed_, img_hover_, img_pressed_hover_;
	SDL_Rect caption_size_ = {0, 0, 0, 0};
	/** The caption's size: font_size, or a little smaller for a label that would not fit whole. */
	int caption_font_size_ = font_size;
	state press_state_ = NORMAL;
	bool clicked_ = false;
	space_consumption width_rule_;
	int img_h_ = 0;
	int img_w_ = 0;
};

} // namespace gui
