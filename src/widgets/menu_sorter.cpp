/*
 * Decides which columns of a table can be sorted and which of two rows comes first. Columns are
 * registered under kinds of ordering, and less tries these in a fixed order, the first match
 * winning: redirect, id, text, number, position key. Text and numbers are compared with the markup
 * stripped.
 */
#include "widgets/menu.hpp"

#include "media/marked-up_text.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {
std::string sort_text(const std::string& field)
{
	std::string s = font::strip_markup(field);
	const std::string::size_type start = s.find_first_not_of("\x01\x02&=|*");
	return start == std::string::npos ? std::string() : s.substr(start);
}

int sort_number(const std::string& field)
{
	// Reads from the first digit on: "HP 12/30" gives 12, "-5" gives 5 because the sign is
	// skipped, and a cell without digits counts as 0.
	const std::string s = font::strip_markup(field);
	const std::string::size_type start = s.find_first_of("0123456789");
	return start == std::string::npos ? 0 : std::atoi(s.c_str() + start);
}

// Byte by byte, ASCII capitals folded, bytes compared as signed values.
bool alphabetic_less(const std::string& a, const std::string& b)
{
	const std::size_t n = std::min(a.size(), b.size());
	for(std::size_t i = 0; i < n; ++i) {
		signed char ca = static_cast<signed char>(a[i]), cb = static_cast<signed char>(b[i]);
		if(ca >= 'A' && ca <= 'Z') {
			ca = static_cast<signed char>(ca - 'A' + 'a');
		}
		if(cb >= 'A' && cb <= 'Z') {
			cb = static_cast<signed char>(cb - 'A' + 'a');
		}
		if(ca != cb) {
			return ca < cb;
		}
	}
	return a.size() < b.size();
}
} // namespace

menu::basic_sorter::basic_sorter()
{
	// Makes column -1 an id sort; less tests ids before the range check that turns negative
	// columns away.
	id_sort_.insert(-1);
}

menu::basic_sorter& menu::basic_sorter::add_alphabetic_column(int column)
{
	alpha_sort_.insert(column);
	return *this;
}

menu::basic_sorter& menu::basic_sorter::add_numeric_column(int column)
{
	numeric_sort_.insert(column);
	return *this;
}

menu::basic_sorter& menu::basic_sorter::add_id_column(int column)
{
	id_sort_.insert(column);
	return *this;
}

menu::basic_sorter& menu::basic_sorter::set_redirect_sort(int column, int to)
{
	// less and column_sortable follow a redirect by calling themselves, so a column sent to itself
	// would never end.
	if(column != to) {
		redirect_sort_.emplace(column, to);
	}
	return *this;
}

menu::basic_sorter& menu::basic_sorter::add_position_column(int column, const std::vector<int>& key)
{
	pos_sort_[column] = key;
	return *this;
}

bool menu::basic_sorter::column_sortable(int column) const
{
	const auto redirect = redirect_sort_.find(column);
	if(redirect != redirect_sort_.end()) {
		return column_sortable(redirect->second);
	}
	return alpha_sort_.count(column) != 0 || numeric_sort_.count(column) != 0 || id_sort_.count(column) != 0
		   || pos_sort_.count(column) != 0;
}

bool menu::basic_sorter::less(int column, const item& a, const item& b) const
{
	const auto redirect = redirect_sort_.find(column);
	if(redirect != redirect_sort_.end()) {
		return less(redirect->second, a, b);
	}
	if(id_sort_.count(column) != 0) {
		return a.id < b.id;
	}
	if(column < 0 || static_cast<std::size_t>(column) >= b.fields.size()) {
		return false;
	}
	// Rows too short to have this column come before those that have it; two such rows count as
	// equal.
	if(static_cast<std::size_t>(column) >= a.fields.size()) {
		return true;
	}
	if(alpha_sort_.count(column) != 0) {
		return alphabetic_less(sort_text(a.fields[column]), sort_text(b.fields[column]));
	}
	if(numeric_sort_.count(column) != 0) {
		// Larger numbers come first, unlike in the other orderings.
		return sort_number(a.fields[column]) > sort_number(b.fields[column]);
	}
	const auto pos = pos_sort_.find(column);
	if(pos != pos_sort_.end()) {
		const std::vector<int>& r = pos->second;
		// The key is indexed by row id, and ids beyond it come last: key {2, 0, 1} gives the order
		// 1, 2, 0, then 3.
		if(a.id >= r.size()) {
			return false;
		}
		if(b.id >= r.size()) {
			return true;
		}
		return r[a.id] < r[b.id];
	}
	return false;
}

} // namespace gui
