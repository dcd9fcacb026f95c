/*
 * Maps a slider's integer value to an index into its own copy of a list, so moving the knob
 * selects an entry.
 */
#include "widgets/list_slider.hpp"

#include <algorithm>

namespace gui {

template<typename T>
list_slider<T>::list_slider(CVideo& video) : slider(video)
{
	set_min(0);
	set_increment(1);
	set_value(0);
}

template<typename T>
list_slider<T>::list_slider(CVideo& video, const std::vector<T>& items) : slider(video), items_(items)
{
	set_min(0);
	set_increment(1);
	if(!items_.empty()) {
		set_max(static_cast<int>(items_.size()) - 1);
	}
	set_value(0);
}

template<typename T>
void list_slider<T>::set_items(const std::vector<T>& items)
{
	items_ = items;
	if(!items_.empty()) {
		// The last index, not the count: 3 entries give a maximum of 2.
		set_max(static_cast<int>(items_.size()) - 1);
	}
	set_value(0);
}

template<typename T>
bool list_slider<T>::select_item(const T& item)
{
	// Plain ==: for double that is exact, so a NaN never matches.
	const auto it = std::find(items_.begin(), items_.end(), item);
	if(it == items_.end()) {
		return false;
	}
	set_value(static_cast<int>(it - items_.begin()));
	return true;
}

template<typename T>
const T& list_slider<T>::item_selected() const
{
	if(items_.empty()) {
		// The result is a reference, so the default must outlive the call.
		static const T none{};
		return none;
	}
	const std::size_t index = static_cast<std::size_t>(std::max(0, value()));
	// With 3 entries, a value of 5 reads index 2. The reference points into items_, so set_items
	// can invalidate it.
	return items_[std::min(index, items_.size() - 1)];
}

// The member templates are defined only here, so another entry type needs its own line.
template class list_slider<int>;
template class list_slider<double>;
template class list_slider<std::string>;

} // namespace gui
