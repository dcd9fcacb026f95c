#pragma once

// A vertical scroll bar over an abstract position chosen by its owner: the
// full size of the content, the shown size and the first shown unit.

#include "widgets/button.hpp"

namespace gui {

class scrollbar : public widget
{
public:
	enum drag_state
	{
		NORMAL = 1,
		ACTIVE = 2,
		DRAGGED = 3
	};

	explicit scrollbar(CVideo& video);

	unsigned get_position() const { return first_shown_; }
	unsigned get_max_position() const { return content_size_ - view_size_; }
	void set_position(unsigned pos);
	void move_position(int delta);
	void adjust_position(unsigned pos);
	void step_back() { move_position(-step_size_); }
	void step_forward() { move_position(step_size_); }
	void set_shown_size(unsigned size);
	void set_full_size(unsigned size);
	void set_scroll_rate(int rate) { step_size_ = rate; }
	bool fits_height(int height) const;
	unsigned shown_size() const { return view_size_; }
	unsigned full_size() const { return content_size_; }
	drag_state get_drag_state() const { return drag_state_; }

	/** The groove and the grip, computed from the bar's place and position. */
	SDL_Rect groove_area() const;
	SDL_Rect grip_area() const;

	const button& up_arrow() const { return up_button_; }
	const button& down_arrow() const { return down_button_; }

	void handle_event(const SDL_Event& event) override;
	void process_event() override;
	std::vector<events::handler*> handler_members() override;
	void hide(bool value = true) override;

protected:
	void draw_contents() override;
	void update_location(const SDL_Rect& rect) override;

private:
	void set_first_shown(unsigned pos);
	void set_drag_state(drag_state s);
	/** first_shown_ moved by the pointer's offset over the free groove, limited. */
	unsigned position_for(int offset) const;

	surface grip_mid_cache_;
	surface groove_mid_cache_;
	button up_button_;
	button down_button_;
	drag_state drag_state_ = NORMAL;
	int min_grip_h_ = 0;
	int grip_offset_ = 0;
	unsigned first_shown_ = 0;
	unsigned view_size_ = 0;
	unsigned content_size_ = 0;
	int step_size_ = 1;
};

} // namespace gui
