#pragma once

// A horizontal slider over an integer range with a step: a one-pixel line and
// a knob that is dragged, clicked to, or moved with Left and Right.

#include "widgets/widget.hpp"

namespace gui {

class slider : public widget
{
public:
	enum grab_state
	{
		NORMAL = 1,
		ACTIVE = 2,
		GRABBED = 3,
		DRAGGED = 4
	};

	explicit slider(CVideo& screen);

	void set_min(int value);
	void set_max(int value);
	void set_increment(int step) { step_ = step; }
	void set_value(int value);
	int value() const { return current_; }
	int min_value() const { return lowest_; }
	int max_value() const { return highest_; }
	int increment() const { return step_; }
	/** Whether the value changed since the last call; each change is reported once. */
	bool value_changed();
	grab_state get_grab_state() const { return grab_state_; }
	/** Where the knob is drawn. */
	SDL_Rect slider_area() const;

	void set_location(const SDL_Rect& rect) override;
	using widget::set_location;
	void enable(bool value = true) override;
	void handle_event(const SDL_Event& event) override;
	bool requires_event_focus(const SDL_Event* event = nullptr) const override;

protected:
	void draw_contents() override;

private:
	/** The value under the mouse's x, snapped. */
	int value_at(int x) const;
	int snapped(int value) const;
	/** Snaps and stores; true when the value changed. */
	bool store(int value);

	surface knob_;
	surface knob_selected_;
	int lowest_ = -100000;
	int highest_ = 100000;
	int current_ = 0;
	int step_ = 1;
	bool moved_ = false;
	grab_state grab_state_ = NORMAL;
};

} // namespace gui
