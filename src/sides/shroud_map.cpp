/*
 * Stores which map cells a side has uncovered, one bit per cell in columns that grow on demand; a
 * cell beyond the stored size counts as covered. Clearing goes through clear, which can log its
 * changes so that undo can take them back, and copy_from uses it to merge other maps. The text
 * form that read and write share starts each column with '|'.
 */
#include "sides/team.hpp"

#include <algorithm>

void team::shroud_map::column::grow(std::size_t n)
{
	// New cells are covered: new words are zero, and the bits past the old
	// size in the last word were kept zero.
	size = n;
	bits.resize((n + 63) / 64, 0);
}

void team::shroud_map::column::push_back(bool is_cleared)
{
	const std::size_t y = size;
	grow(size + 1);
	if(is_cleared) {
		bits[y >> 6] |= std::uint64_t(1) << (y & 63);
	}
}

// Returns true only when the cell was covered until now.
bool team::shroud_map::clear(int x, int y)
{
	if(!enabled_ || x < 0 || y < 0) {
		return false;
	}
	const auto cx = static_cast<std::size_t>(x);
	const auto cy = static_cast<std::size_t>(y);
	if(cx >= columns_.size()) {
		columns_.resize(cx + 1);
	}
	column& col = columns_[cx];
	if(cy >= col.size) {
		if(logging_.into != nullptr) {
			// The size before growing, which undo needs; a column just created logs 0.
			logging_.into->grown.emplace_back(cx, col.size);
		}
		col.grow(cy + 1);
	}
	std::uint64_t& word = col.bits[cy >> 6];
	const std::uint64_t bit = std::uint64_t(1) << (cy & 63);
	if(word & bit) {
		return false;
	}
	word |= bit;
	if(logging_.into != nullptr) {
		logging_.into->cleared.emplace_back(cx, cy);
	}
	return true;
}

void team::shroud_map::undo(const log& kept)
{
	// Bits go first, while every logged cell still has its word; the sizes shrink afterwards.
	for(const auto& cell : kept.cleared) {
		columns_[cell.first].bits[cell.second >> 6] &= ~(std::uint64_t(1) << (cell.second & 63));
	}
	// The cells past the sizes before are all covered again: dropping them keeps the stored text as it was.
	for(auto it = kept.grown.rbegin(); it != kept.grown.rend(); ++it) {
		column& col = columns_[it->first];
		col.size = it->second;
		col.bits.resize((it->second + 63) / 64);
	}
	if(columns_.size() > kept.columns) {
		columns_.resize(kept.columns);
	}
}

void team::shroud_map::place(int x, int y)
{
	if(!enabled_ || x < 0 || y < 0) {
		return;
	}
	const auto cx = static_cast<std::size_t>(x);
	const auto cy = static_cast<std::size_t>(y);
	// Cells outside the stored size are covered already, so nothing grows here.
	if(cx < columns_.size() && cy < columns_[cx].size) {
		columns_[cx].bits[cy >> 6] &= ~(std::uint64_t(1) << (cy & 63));
	}
}

void team::shroud_map::reset()
{
	if(!enabled_) {
		return;
	}
	for(column& col : columns_) {
		// Sizes stay, so write still gives the same number of cells.
		std::fill(col.bits.begin(), col.bits.end(), 0);
	}
}

bool team::shroud_map::copy_from(const std::vector<const shroud_map*>& maps)
{
	if(!enabled_) {
		return false;
	}
	bool changed = false;
	for(const shroud_map* m : maps) {
		if(m == this || !m->enabled_) {
			// A map adds nothing to itself.
			continue;
		}
		for(std::size_t x = 0; x < m->columns_.size(); ++x) {
			const column& col = m->columns_[x];
			for(std::size_t y = 0; y < col.size; ++y) {
				if(col.test(y) && clear(static_cast<int>(x), static_cast<int>(y))) {
					changed = true;
				}
			}
		}
	}
	return changed;
}

void team::shroud_map::read(const std::string& data)
{
	// Appends to the columns already there. "|01\n|1" adds columns of two cells and one; line
	// breaks, and digits before the first '|', are skipped.
	for(const char c : data) {
		if(c == '|') {
			columns_.emplace_back();
		} else if((c == '1' || c == '0') && !columns_.empty()) {
			columns_.back().push_back(c == '1');
		}
	}
}

std::string team::shroud_map::write() const
{
	std::string res;
	for(const column& col : columns_) {
		res += '|';
		for(std::size_t y = 0; y < col.size; ++y) {
			res += col.test(y) ? '1' : '0';
		}
		res += '\n';
	}
	return res;
}
