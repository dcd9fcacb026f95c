/*
 * Keeps heap-allocated pairs of location and unit in an ordered map of raw pointers, with
 * ownership passing in and out as unique_ptr. Inserting on an occupied hex aborts the program, so
 * replacement and temporary placement empty the hex first.
 */
#include "units/unit_map.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void assertion_failed(const char* expr)
{
	std::fprintf(stderr, "src/units/unit_map.cpp: Assertion failed: %s\n", expr);
	std::abort();
}

} // namespace

unit_map::unit_map(const map_location& loc, const unit& u)
{
	insert(std::make_unique<unit_pair>(loc, u));
}

unit_map::unit_map(const unit_map& that)
{
	*this = that;
}

unit_map& unit_map::operator=(const unit_map& that)
{
	// Without this check, clear() would destroy the very units about to be copied.
	if(this == &that) {
		return *this;
	}
	clear();
	for(const auto& e : that.map_) {
		insert(std::make_unique<unit_pair>(*e.second));
	}
	return *this;
}

unit_map::~unit_map()
{
	delete_all();
}

std::pair<unit_map::iterator, bool> unit_map::insert(std::unique_ptr<unit_pair> p)
{
	const map_location loc = p->first;
	auto res = map_.emplace(loc, p.get());
	if(!res.second) {
		assertion_failed("res.second");
	}
	// Ownership is given up only once the map holds the pointer, so a throwing emplace leaks
	// nothing.
	p.release();
	return {iterator(res.first), true};
}

std::size_t unit_map::erase(const map_location& loc)
{
	const auto it = map_.find(loc);
	if(it == map_.end()) {
		return 0;
	}
	unit_pair* p = it->second;
	map_.erase(it);
	delete p;
	return 1;
}

void unit_map::erase(iterator it)
{
	// The key is read from the pair itself, so a location changed while stored would miss its
	// entry.
	if(it == end() || erase(it->first) != 1) {
		assertion_failed("0");
	}
}

void unit_map::replace(std::unique_ptr<unit_pair> p)
{
	if(erase(p->first) != 1) {
		assertion_failed("0");
	}
	insert(std::move(p));
}

std::unique_ptr<unit_pair> unit_map::extract(const map_location& loc)
{
	const auto it = map_.find(loc);
	if(it == map_.end()) {
		return nullptr;
	}
	std::unique_ptr<unit_pair> res(it->second);
	map_.erase(it);
	return res;
}

void unit_map::clear()
{
	delete_all();
	map_.clear();
}

void unit_map::delete_all()
{
	for(auto& e : map_) {
		delete e.second;
		e.second = nullptr;
	}
}

// The old pair is extracted, not destroyed, so u may refer to the unit standing there.
temp_unit_placement::temp_unit_placement(unit_map& units, const map_location& loc, const unit& u)
	: units_(units), loc_(loc), saved_(units.extract(loc))
{
	units_.insert(std::make_unique<unit_pair>(loc, u));
}

temp_unit_placement::~temp_unit_placement()
{
	// The copy must go first, or reinserting the saved pair would abort.
	units_.erase(loc_);
	if(saved_) {
		units_.insert(std::move(saved_));
	}
}
