#pragma once

// The computer players' pairs of hexes (unit to destination, or the reverse)
// in one sorted array. A pass builds thousands of pairs in key order at once
// and mostly reads them; a tree spent half the cost of filling the maps on
// inserting and freeing its nodes.

#include "map/location.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

/**
 * Pairs of hexes ordered by key (x, then y) and, among equal keys, in the
 * order they went in: the order of a multimap. Reads as a multimap does.
 * Unlike a multimap's, an insertion or erasure moves the later pairs: it ends
 * every iterator and reference from the changed place on (erase returns the
 * next one). Pairs are read through const iterators only.
 */
class hex_pairs
{
public:
	typedef map_location key_type;
	typedef map_location mapped_type;
	typedef std::pair<map_location, map_location> value_type;
	typedef std::vector<value_type>::const_iterator const_iterator;
	typedef const_iterator iterator;
	typedef std::size_t size_type;

	hex_pairs() = default;
	template<typename It>
	hex_pairs(It first, It last)
	{
		insert(first, last);
	}
	hex_pairs(std::initializer_list<value_type> pairs) { insert(pairs.begin(), pairs.end()); }

	const_iterator begin() const { return pairs_.begin(); }
	const_iterator end() const { return pairs_.end(); }
	const_iterator cbegin() const { return pairs_.begin(); }
	const_iterator cend() const { return pairs_.end(); }
	size_type size() const { return pairs_.size(); }
	bool empty() const { return pairs_.empty(); }
	void clear() { pairs_.clear(); }
	void reserve(size_type n) { pairs_.reserve(n); }
	void swap(hex_pairs& other) { pairs_.swap(other.pairs_); }

	const_iterator lower_bound(const map_location& key) const
	{
		return std::lower_bound(pairs_.begin(), pairs_.end(), key,
			[](const value_type& p, const map_location& k) { return p.first < k; });
	}
	const_iterator upper_bound(const map_location& key) const
	{
		return std::upper_bound(pairs_.begin(), pairs_.end(), key,
			[](const map_location& k, const value_type& p) { return k < p.first; });
	}
	std::pair<const_iterator, const_iterator> equal_range(const map_location& key) const
	{
		return {lower_bound(key), upper_bound(key)};
	}
	/** The first pair of @a key, as a multimap's find. */
	const_iterator find(const map_location& key) const
	{
		const const_iterator at = lower_bound(key);
		return at != pairs_.end() && !(key < at->first) ? at : pairs_.end();
	}
	size_type count(const map_location& key) const
	{
		const auto range = equal_range(key);
		return static_cast<size_type>(range.second - range.first);
	}

	/** After the pairs of the same key. */
	const_iterator insert(const value_type& pair) { return pairs_.insert(upper_bound(pair.first), pair); }
	template<typename It>
	void insert(It first, It last)
	{
		const std::ptrdiff_t old = static_cast<std::ptrdiff_t>(pairs_.size());
		for(; first != last; ++first) {
			pairs_.emplace_back(first->first, first->second);
		}
		if(!std::is_sorted(pairs_.begin() + old, pairs_.end(), key_less)
			|| (old > 0 && old < static_cast<std::ptrdiff_t>(pairs_.size())
				&& key_less(pairs_[static_cast<std::size_t>(old)], pairs_[static_cast<std::size_t>(old - 1)]))) {
			// Stable: the pairs already in come first among equal keys, and the
			// new ones keep their order, as inserting them one by one would.
			std::stable_sort(pairs_.begin(), pairs_.end(), key_less);
		}
	}
	template<typename... Args>
	const_iterator emplace(Args&&... args)
	{
		return insert(value_type(std::forward<Args>(args)...));
	}
	/** Before @a hint where the order allows it, else as emplace. */
	template<typename... Args>
	const_iterator emplace_hint(const_iterator hint, Args&&... args)
	{
		value_type pair(std::forward<Args>(args)...);
		if(hint == pairs_.end() && (pairs_.empty() || !(pair.first < pairs_.back().first))) {
			pairs_.push_back(pair);
			return pairs_.end() - 1;
		}
		if((hint == pairs_.begin() || !(pair.first < std::prev(hint)->first))
			&& (hint == pairs_.end() || !(hint->first < pair.first))) {
			return pairs_.insert(hint, pair);
		}
		return insert(pair);
	}

	const_iterator erase(const_iterator at) { return pairs_.erase(at); }
	const_iterator erase(const_iterator first, const_iterator last) { return pairs_.erase(first, last); }
	size_type erase(const map_location& key)
	{
		const auto range = equal_range(key);
		const size_type n = static_cast<size_type>(range.second - range.first);
		pairs_.erase(range.first, range.second);
		return n;
	}
	/** Erases the pairs @a drop holds for, in one pass; the rest keep their order. */
	template<typename Predicate>
	size_type erase_if(Predicate drop)
	{
		const auto kept = std::remove_if(pairs_.begin(), pairs_.end(), drop);
		const size_type n = static_cast<size_type>(pairs_.end() - kept);
		pairs_.erase(kept, pairs_.end());
		return n;
	}

	friend bool operator==(const hex_pairs& a, const hex_pairs& b) { return a.pairs_ == b.pairs_; }
	friend bool operator!=(const hex_pairs& a, const hex_pairs& b) { return a.pairs_ != b.pairs_; }

private:
	static bool key_less(const value_type& a, const value_type& b) { return a.first < b.first; }

	std::vector<value_type> pairs_;
};
