/*
 * Keeps a button's caption in step with the chosen list item and opens the list as a dialog below
 * the button when it is clicked.
 */
#include "widgets/combo.hpp"

#include "media/map_screen.hpp"
#include "widgets/dialog.hpp"

namespace gui {

combo::combo(map_screen& owner, const std::vector<std::string>& items)
	: button(owner.video(), items.empty() ? std::string() : items.front()), choices_(items), owner_display_(&owner)
{
}

bool combo::changed()
{
	if(chosen_ == last_reported_) {
		return false;
	}
	last_reported_ = chosen_;
	return true;
}

void combo::set_selected(int index)
{
	// The cast turns a negative index into a huge one, so a single comparison rejects both ends of
	// the range.
	if(index != chosen_ && static_cast<std::size_t>(index) < choices_.size()) {
		set_caption(choices_[static_cast<std::size_t>(index)]);
		chosen_ = index;
	}
	last_reported_ = chosen_;
}

void combo::set_items(const std::vector<std::string>& items)
{
	choices_ = items;
	chosen_ = -1;
}

void combo::make_drop_down_menu()
{
	const SDL_Rect& loc = location();
	const int choice = show_dialog(*owner_display_, surface(), "", "", dialog::MESSAGE, &choices_, nullptr, "", nullptr,
		256, nullptr, loc.x, loc.y + loc.h);
	// A dismissed menu (-1) is no index: nothing changes.
	if(choice != chosen_ && static_cast<std::size_t>(choice) < choices_.size()) {
		set_caption(choices_[static_cast<std::size_t>(choice)]);
		// Storing the former choice makes changed() report this one, even when the user goes from
		// 0 to 2 and back to 0 between two polls.
		last_reported_ = chosen_;
		chosen_ = choice;
	}
}

void combo::process_event()
{
	if(pressed()) {
		make_drop_down_menu();
	}
}

} // namespace gui
