#pragma once

// The units standing on the map of a running scenario, at most one per hex,
// in hex order (x, then y). Each unit lives in a pair with its location that
// the map owns by pointer, so a unit moves from hex to hex without a copy:
// extract the pair, change its location, insert it again.

#include "map/location.hpp"
#include "units/unit.hpp"

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

typedef std::pair<map_location, unit> unit_pair;

class unit_map
{
	typedef std::map<map_location, unit_pair*> umap;

	template<typename Base, typename Pair>
	class basic_iterator
	{
	public:
		typedef std::bidirectional_iterator_tag iterator_category;
		typedef unit_pair value_type;
		typedef std::ptrdiff_t difference_type;
		typedef Pair* pointer;
		typedef Pair& reference;

		basic_iterator() = default;
		explicit basic_iterator(Base it) : it_(it) {}
		template<typename B, typename P>
		basic_iterator(const basic_iterator<B, P>& o) : it_(o.base())
		{
		}

		/** The stored pair itself. */
		Pair* operator->() const { return it_->second; }
		/** A copy of the stored pair: its location and a full copy of its unit. */
		unit_pair operator*() const { return *it_->second; }
		/** The stored pair itself, without a copy. */
		Pair& get() const { return *it_->second; }

		basic_iterator& operator++()
		{
			++it_;
			return *this;
		}
		basic_iterator operator++(int)
		{
			basic_iterator t = *this;
			++it_;
			return t;
		}
		basic_iterator& operator--()
		{
			--it_;
			return *this;
		}
		basic_iterator operator--(int)
		{
			basic_iterator t = *this;
			--it_;
			return t;
		}
		bool operator==(const basic_iterator& o) const { return it_ == o.it_; }
		bool operator!=(const basic_iterator& o) const { return it_ != o.it_; }
		const Base& base() const { return it_; }

	private:
		Base it_;
	};

public:
	typedef basic_iterator<umap::iterator, unit_pair> iterator;
	typedef basic_iterator<umap::const_iterator, const unit_pair> const_iterator;

	unit_map() = default;
	/** A map holding a copy of @a u at @a loc. */
	unit_map(const map_location& loc, const unit& u);
	unit_map(const unit_map& that);
	unit_map& operator=(const unit_map& that);
	~unit_map();

	iterator find(const map_location& loc) { return iterator(map_.find(loc)); }
	const_iterator find(const map_location& loc) const { return const_iterator(map_.find(loc)); }
	std::size_t count(const map_location& loc) const { return map_.count(loc); }
	/** The first unit at or after @a loc in hex order (by x, then y). */
	const_iterator lower_bound(const map_location& loc) const { return const_iterator(map_.lower_bound(loc)); }
	std::size_t size() const { return map_.size(); }
	bool empty() const { return map_.empty(); }
	iterator begin() { return iterator(map_.begin()); }
	const_iterator begin() const { return const_iterator(map_.begin()); }
	iterator end() { return iterator(map_.end()); }
	const_iterator end() const { return const_iterator(map_.end()); }

	/** Stores @a p under its own location, which must be free. */
	std::pair<iterator, bool> insert(std::unique_ptr<unit_pair> p);
	/** Destroys the unit at @a loc; 1 when one stood there, else 0. */
	std::size_t erase(const map_location& loc);
	/** Erases the entry @a it points at, which must exist. */
	void erase(iterator it);
	/** Puts @a p in place of the unit at its location, which must exist. */
	void replace(std::unique_ptr<unit_pair> p);
	/** Removes the entry at @a loc and hands its pair to the caller; null when the hex is empty. */
	std::unique_ptr<unit_pair> extract(const map_location& loc);
	/** Destroys every unit. */
	void clear();

private:
	/** Destroys every stored pair, leaving the entries dangling for the caller to empty. */
	void delete_all();

	umap map_;
};

/**
 * While it lives, a copy of a unit stands on a hex; whatever stood there is
 * set aside and comes back, as the same object, when it ends. The location is
 * the caller's: it must outlive the guard unchanged.
 */
class temp_unit_placement
{
public:
	temp_unit_placement(unit_map& units, const map_location& loc, const unit& u);
	temp_unit_placement(const temp_unit_placement&) = delete;
	temp_unit_placement& operator=(const temp_unit_placement&) = delete;
	~temp_unit_placement();

private:
	unit_map& units_;
	const map_location& loc_;
	std::unique_ptr<unit_pair> saved_;
};
