#pragma once

// A push button labelled with the chosen item of a list; clicking it opens a
// menu of the items right under it.

#include "widgets/button.hpp"

#include <string>
#include <vector>

class map_screen;

namespace gui {

class combo : public button
{
public:
	combo(map_screen& owner, const std::vector<std::string>& items);

	/** The chosen item's index; -1 after set_items until set_selected. */
	int selected() const { return chosen_; }
	/** Whether a choice was made since the last call; choices from code are not reported. */
	bool changed();
	void set_selected(int index);
	/** Replaces the items; nothing is chosen until set_selected. */
	void set_items(const std::vector<std::string>& items);
	const std::vector<std::string>& items() const { return choices_; }

protected:
	void process_event() override;

private:
	void make_drop_down_menu();

	std::vector<std::string> choices_;
	int chosen_ = 0;
	int last_reported_ = 0;
	map_screen* owner_display_;
};

} // namespace gui
