#pragma once

// A slider whose positions are the entries of a list: the value is an index
// (minimum 0, step 1) and the caller reads back the entry under the knob.
// Built for int, double and std::string.

#include "widgets/slider.hpp"

#include <string>
#include <vector>

namespace gui {

template<typename T>
class list_slider : public slider
{
public:
	explicit list_slider(CVideo& video);
	list_slider(CVideo& video, const std::vector<T>& items);
	~list_slider() override = default;

	/** Replaces the entries and selects the first; an empty list keeps the maximum. */
	void set_items(const std::vector<T>& items);
	/** Selects the first entry equal to @a item; false (nothing changed) when there is none. */
	bool select_item(const T& item);
	/**
	 * The entry under the knob. Past the end (before a list is given) it is the
	 * last entry, and on an empty list a default value: never outside the list.
	 */
	const T& item_selected() const;
	const std::vector<T>& items() const { return items_; }

private:
	std::vector<T> items_;
};

extern template class list_slider<int>;
extern template class list_slider<double>;
extern template class list_slider<std::string>;

} // namespace gui
