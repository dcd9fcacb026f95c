#pragma once

// A scroll area whose content is a set of child widgets at fixed offsets:
// scrolling moves the children and clips them to the pane.

#include "widgets/scrollarea.hpp"

#include <map>

namespace gui {

class scrollpane : public scrollarea
{
public:
	struct scrollpane_widget
	{
		widget* w;
		int x;
		int y;
		int z_order;
	};

	explicit scrollpane(CVideo& video);

	void set_location(const SDL_Rect& rect) override;
	using widget::set_location;
	void hide(bool value = true) override;
	void draw() override {}

	void add_child(widget* w, int x, int y, int z_order = 0);
	void remove_child(widget* w);
	void remove_all();
	SDL_Rect inner_rect() const;
	std::size_t child_count() const { return children_.size(); }

protected:
	void on_scroll(unsigned position) override;
	void lay_out_content(const SDL_Rect& rect) override;

private:
	void recompute_extent();
	void position_children();

	int margin_ = 5;
	std::multimap<int, scrollpane_widget> children_;
	SDL_Rect view_rect_ = {0, 0, 0, 0};
};

} // namespace gui
