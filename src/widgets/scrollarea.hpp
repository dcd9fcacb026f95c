#pragma once

// The base of every widget that scrolls its content.

#include "widgets/scrollbar.hpp"

namespace gui {

/** The base of every widget that scrolls its content: owns a bar shown at its right edge when needed. */
class scrollarea : public widget
{
public:
	scrollarea(CVideo& video, bool join_now = true);

	unsigned get_position() const { return bar_.get_position(); }
	/** The last first-shown position; 0 when everything fits. */
	unsigned get_max_position() const { return content_size_ > view_size_ ? content_size_ - view_size_ : 0; }
	void set_position(unsigned pos) { bar_.set_position(pos); }
	void move_position(int delta) { bar_.move_position(delta); }
	void adjust_position(unsigned pos) { bar_.adjust_position(pos); }
	void set_scroll_rate(int rate) { bar_.set_scroll_rate(rate); }
	void set_full_size(unsigned h);
	void set_shown_size(unsigned h);
	bool has_scrollbar() const;
	SDL_Rect content_area() const;
	const scrollbar& bar() const { return bar_; }

	void handle_event(const SDL_Event& event) override;
	void process_event() override;
	std::vector<events::handler*> handler_members() override;
	void hide(bool value = true) override;

protected:
	void update_location(const SDL_Rect& rect) override;
	virtual void on_scroll(unsigned position) = 0;
	virtual void lay_out_content(const SDL_Rect& rect) = 0;
	void test_scrollbar();

private:
	scrollbar bar_;
	unsigned last_position_ = 0;
	bool in_test_ = false;
	bool bar_visible_ = false;
	unsigned view_size_ = 0;
	unsigned content_size_ = 0;
};

} // namespace gui
