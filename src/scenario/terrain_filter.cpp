/*
 * Decides whether a hex satisfies a location filter, or collects the hexes that do. A single
 * question runs from match through match_unbudgeted, which handles the radius, and match_combined,
 * which applies the child filters, to match_internal with the node's own tests. get_locations
 * works on sets instead: it gathers candidates, thins them with match_internal, combines them with
 * the child filters' sets and spreads the radius last. Nested filters are entered through the
 * unbudgeted functions, so they draw on the budget opened by the outermost call. Neighbour results
 * stay in cache_ for the filter's lifetime, so a filter object should not be kept across changes
 * to the map, units or sides.
 */
#include "scenario/terrain_filter.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Neighbour filters

const std::vector<map_location::direction>& adjacent_directions(const variable_config& child,
	std::vector<map_location::direction>& parsed)
{
	// Returns a reference to this shared list or to the caller's own vector, which avoids a copy.
	// The caller must therefore keep "parsed" alive while it uses the result.
	static const std::vector<map_location::direction> all = parse_directions("n,ne,se,s,sw,nw");
	if(!child.has_attribute("adjacent")) {
		return all;
	}
	parsed = parse_directions(child.get_attribute("adjacent").str());
	return parsed;
}

// Because the default range starts at 1, a hex with no matching neighbour fails unless "count"
// allows 0. With "2-3", counts 2 and 3 pass and 1 fails; a list without ranges accepts no count.
bool adjacent_count_matches(const variable_config& child, int count)
{
	static const std::vector<std::pair<int, int>> default_counts = utils::parse_ranges("1-6");
	const auto within = [count](const std::vector<std::pair<int, int>>& ranges) {
		return std::any_of(ranges.begin(), ranges.end(),
			[count](const std::pair<int, int>& r) { return r.first <= count && count <= r.second; });
	};
	if(!child.has_attribute("count")) {
		return within(default_counts);
	}
	return within(utils::parse_ranges(child.get_attribute("count").str()));
}

// filter_budget_scope

unsigned long filter_budget_scope::limit = 20000000;

// Once the flag is set, charge stops before it gets here, so the error is logged once per
// outermost question. The false is returned for charge to hand on directly.
bool filter_budget_scope::run_out()
{
	exhausted_ = true;
	ERR_LOG(lg::log_domain_engine) << "filter: more than " << limit
								   << " nested evaluations for one question, failing the rest\n";
	return false;
}

// Services of the rules the filter reads.

namespace {

// Stored x and y count from 1, so 5,1 becomes (4, 0). A missing or unreadable value reads as 0 and
// gives -1, which is no hex of the board.
map_location stored_location(const config& cfg)
{
	return map_location(lexical_cast_default<int>(cfg["x"].str(), 0) - 1,
		lexical_cast_default<int>(cfg["y"].str(), 0) - 1);
}

/** The locations "find_in" names; false when the name does not resolve. */
bool stored_locations(const std::string& name, std::vector<map_location>& out)
{
	if(variable_repository() == nullptr) {
		return false;
	}
	variable_info vi(name, false, variable_kind::container);
	if(!vi.is_valid) {
		return false;
	}
	// A name with an index stands for that one element, a bare name for the whole array. An empty
	// array still returns true with nothing added, and then no hex matches.
	if(vi.has_index) {
		out.push_back(stored_location(vi.as_container()));
	} else {
		for(auto it = vi.as_array().first; it != vi.as_array().second; ++it) {
			out.push_back(stored_location(**it));
		}
	}
	return true;
}

/**
 * The terrain pattern of @a text, parsed once per thread and text: a filter
 * of units asks a fresh location filter for every unit.
 */
std::shared_ptr<const t_translation::terrain_match> terrain_pattern(const std::string& text)
{
	thread_local std::map<std::string, std::shared_ptr<const t_translation::terrain_match>, std::less<>> patterns;
	// The same pattern is mostly asked for many times in a row.
	thread_local std::string last_text;
	thread_local std::shared_ptr<const t_translation::terrain_match> last;
	// A repeated request is answered by comparing strings, without a search of the table.
	if(last != nullptr && text == last_text) {
		return last;
	}
	const auto found = patterns.find(text);
	if(found != patterns.end()) {
		last_text = text;
		last = found->second;
		return last;
	}
	std::shared_ptr<t_translation::terrain_match> pattern;
	try {
		pattern = std::make_shared<t_translation::terrain_match>(text);
	} catch(const std::exception& e) {
		ERR_LOG(lg::log_domain_engine) << "terrain_filter: bad terrain pattern: " << e.what() << "\n";
		// An empty terrain list with is_empty false marks a pattern that could not be read;
		// match_internal tells it apart from a really empty one, which lets all hexes pass. It is
		// entered in the table like a good pattern, so the error is not logged again for every
		// hex.
		pattern = std::make_shared<t_translation::terrain_match>();
		pattern->is_empty = false;
	}
	// Texts with $-references can be many: the table is bounded.
	if(patterns.size() >= 256) {
		// Filters hold their own shares of the patterns, so emptying the table does not take a
		// pattern from one in use.
		patterns.clear();
	}
	patterns.emplace(text, pattern);
	last_text = text;
	last = pattern;
	return pattern;
}

} // namespace

// terrain_filter

void terrain_filter::note_keys()
{
	// A location filter is made for every unit a unit filter asks about, and
	// most of its keys are absent: one pass over the few it has is cheaper
	// than a search for each.
	static const std::pair<std::string_view, key_bit> known[] = {{"terrain", has_terrain}, {"x", has_x}, {"y", has_y},
		{"find_in", has_find_in}, {"radius", has_radius}, {"time_of_day", has_time_of_day},
		{"time_of_day_id", has_time_of_day_id}, {"owner_side", has_owner_side}};
	const config& cfg = node_.get_config();
	keys_ = 0;
	for(const auto& entry : cfg.values()) {
		for(const auto& k : known) {
			if(entry.first == k.first) {
				keys_ |= k.second;
				// A plain pattern is read here, where the pass holds it, not looked up again.
				if(k.second == has_terrain && entry.second.str().find('$') == std::string::npos) {
					cache_.terrain_pattern = terrain_pattern(entry.second.str());
				}
				break;
			}
		}
	}
	// Lets match_internal and match_combined skip their searches for child filters on the many
	// nodes that have none.
	children_ = cfg.child_count() != 0;
}

std::string terrain_filter::value(key_bit bit, const char* key) const
{
	// Expanded anew at every call, unlike the terrain pattern, which keeps the value of its first
	// use. An absent key and an empty one look the same to the caller.
	return (keys_ & bit) != 0 ? node_.get_attribute(key).str() : std::string();
}

// The filter is built on the entry's own view, which is declared before it and so is already
// initialised.
terrain_filter::memo_entry::memo_entry(const variable_config& v, const terrain_filter& parent)
	: view(v), filter(std::make_unique<terrain_filter>(view, parent))
{
}

// Only the addresses of the map, status and units are kept, so all three must outlive the filter
// and whatever is derived from it.
terrain_filter::terrain_filter(const variable_config& node, const gamemap& map, const gamestatus& status,
	const unit_map& units, bool flat_tod, std::uint32_t max_loop)
	: node_(node), map_(&map), status_(&status), units_(&units), max_loop_(max_loop), flat_tod_(flat_tod)
{
	note_keys();
}

terrain_filter::terrain_filter(const variable_config& node, const terrain_filter& parent)
	: node_(node)
	, map_(parent.map_)
	, status_(parent.status_)
	, units_(parent.units_)
	, max_loop_(parent.max_loop_)
	, flat_tod_(parent.flat_tod_)
{
	note_keys();
}

// The cache holds unique pointers and cannot be copied, so a copy starts with an empty one. The
// terrain pattern may then be missing although its key bit is set, and match_internal fetches it
// again when needed.
terrain_filter::terrain_filter(const terrain_filter& other)
	: xy_pred()
	, node_(other.node_)
	, map_(other.map_)
	, status_(other.status_)
	, units_(other.units_)
	, max_loop_(other.max_loop_)
	, flat_tod_(other.flat_tod_)
	, keys_(other.keys_)
	, children_(other.children_)
{
}

terrain_filter& terrain_filter::operator=(const terrain_filter& other)
{
	if(this != &other) {
		// The cached neighbour results belong to the old node and would give wrong answers for the
		// new one.
		cache_ = cache();
		node_ = other.node_;
		map_ = other.map_;
		status_ = other.status_;
		units_ = other.units_;
		max_loop_ = other.max_loop_;
		flat_tod_ = other.flat_tod_;
		keys_ = other.keys_;
		children_ = other.children_;
	}
	return *this;
}

terrain_filter::~terrain_filter() = default;

// Runs the node's own tests and returns at the first failure; [and], [or] and [not] are left to
// the callers. With ignore_xy the x, y and "find_in" tests are skipped, because
// get_locations_unbudgeted has already applied them to its candidates.
bool terrain_filter::match_internal(const map_location& loc, bool ignore_xy) const
{
	if(!filter_budget_scope::charge()) {
		return false;
	}
	if((keys_ & has_terrain) != 0) {
		if(!cache_.terrain_pattern) {
			// A plain value is read in place: an expansion copies it.
			const translatable_string& raw = node_.get_config()["terrain"];
			cache_.terrain_pattern = raw.str().find('$') == std::string::npos
										 ? terrain_pattern(raw.str())
										 : terrain_pattern(node_.get_attribute("terrain").str());
		}
		const t_translation::terrain_match& pattern = *cache_.terrain_pattern;
		if(!pattern.terrain.empty()) {
			const t_translation::terrain_code code = map_->get_terrain_info(map_->get_terrain(loc)).code();
			if(!t_translation::terrain_matches(code, pattern)) {
				return false;
			}
		} else if(!pattern.is_empty) {
			return false; // a pattern that could not be read matches nothing
		}
	}

	if(!ignore_xy) {
		if((keys_ & (has_x | has_y)) != 0 && !loc.matches_range(value(has_x, "x"), value(has_y, "y"))) {
			return false;
		}
		if((keys_ & has_find_in) != 0) {
			std::vector<map_location> stored;
			if(!stored_locations(node_.get_attribute("find_in").str(), stored)) {
				return false;
			}
			if(std::find(stored.begin(), stored.end(), loc) == stored.end()) {
				return false;
			}
		}
	}

	if(children_ && node_.has_child("filter")) {
		// A hex without a unit fails as soon as the node has a [filter].
		const auto u = units_->find(loc);
		if(u == units_->end() || !u->second.matches_filter(node_.child("filter"), loc, flat_tod_)) {
			return false;
		}
	}

	const std::vector<variable_config> adjacent =
		children_ ? node_.get_children("filter_adjacent_location") : std::vector<variable_config>();
	if(!adjacent.empty()) {
		map_location adj[6];
		hex_neighbours(loc, adj);
		for(std::size_t i = 0; i < adjacent.size(); ++i) {
			const variable_config& child = adjacent[i];
			std::vector<map_location::direction> parsed;
			const std::vector<map_location::direction>& dirs = adjacent_directions(child, parsed);
			int count = 0;
			for(const map_location::direction d : dirs) {
				// The direction's numeric value is the index here, so the enum must keep the order
				// in which hex_neighbours fills the array. Neighbours off the board are not
				// counted, so a hex at the edge can never reach a count of 6.
				const map_location& n = adj[static_cast<int>(d)];
				if(!map_->on_board(n)) {
					continue;
				}
				bool hit = false;
				// Sets prepared by get_locations_unbudgeted are used when they exist. They may be
				// fewer than the neighbour filters if the loop limit cut them short; the rest take
				// the memo below.
				if(cache_.adjacent_matches && i < cache_.adjacent_matches->size()) {
					hit = (*cache_.adjacent_matches)[i].count(n) != 0;
				} else {
					// Entry k must belong to neighbour filter k. Earlier filters may have needed
					// no entry, so several can be added at once to reach i.
					while(cache_.adjacent_memo.size() <= i) {
						cache_.adjacent_memo.push_back(
							std::make_unique<memo_entry>(adjacent[cache_.adjacent_memo.size()], *this));
					}
					memo_entry& entry = *cache_.adjacent_memo[i];
					const auto found = entry.results.find(n);
					if(found != entry.results.end()) {
						hit = found->second;
					} else {
						// Adjacent hexes share neighbours, so remembering the answer saves asking
						// about the same hex again. The unbudgeted call keeps the cost on the
						// outer question.
						hit = entry.filter->match_unbudgeted(n);
						entry.results.emplace(n, hit);
					}
				}
				if(hit) {
					++count;
				}
			}
			if(!adjacent_count_matches(child, count)) {
				return false;
			}
		}
	}

	const std::string tod_type = value(has_time_of_day, "time_of_day");
	const std::string tod_id = value(has_time_of_day_id, "time_of_day_id");
	if(!tod_type.empty() || !tod_id.empty()) {
		// Units and map are handed over only in the second case, so with flat_tod_ set the units
		// have no influence on the time of day used.
		const time_of_day tod =
			flat_tod_ ? status_->get_time_of_day_here(0, loc) : timeofday_at(*status_, *units_, loc, *map_);
		if(!tod_type.empty()) {
			const std::vector<std::string> kinds = utils::split(tod_type);
			// The sign of the bonus picks the name: -25 is "chaotic", 0 "neutral" and 25 "lawful".
			// One entry of the list has to equal it.
			const char* kind = tod.lawful_bonus < 0 ? "chaotic" : tod.lawful_bonus == 0 ? "neutral" : "lawful";
			if(std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
				return false;
			}
		}
		if(!tod_id.empty() && tod_id != tod.id) {
			// A cheap substring test spares most hexes the split, but it cannot decide alone:
			// "dusk" occurs in "dusk_2,dawn" and is still not one of its entries.
			if(tod_id.find(',') == std::string::npos || tod_id.find(tod.id) == std::string::npos) {
				return false;
			}
			const std::vector<std::string> ids = utils::split(tod_id);
			if(std::find(ids.begin(), ids.end(), tod.id) == ids.end()) {
				return false;
			}
		}
	}

	const std::string owner = value(has_owner_side, "owner_side");
	if(!owner.empty()) {
		const int side = lexical_cast_default<int>(owner, 0);
		static const std::vector<team> no_sides;
		const std::vector<team>& teams = status_->teams != nullptr ? *status_->teams : no_sides;
		// Sides count from 1 and the owner from 0, so owner_side=2 is compared as 1, while 0 or an
		// unreadable value is compared as -1.
		if(village_owner(loc, teams) != side - 1) {
			return false;
		}
	}
	return true;
}

std::size_t terrain_filter::radius() const
{
	if((keys_ & has_radius) == 0) {
		return 0;
	}
	// An unreadable radius counts as 0, which means the hex itself only. A larger one is capped at
	// max_loop_.
	std::size_t r = lexical_cast_default<unsigned>(node_.get_attribute("radius").str(), 0u);
	if(r > max_loop_) {
		ERR_LOG(lg::log_domain_engine) << "terrain_filter: radius greater than " << max_loop_ << ", restricting\n";
		r = max_loop_;
	}
	return r;
}

bool terrain_filter::match(const map_location& loc) const
{
	filter_budget_scope budget;
	const bool m = match_unbudgeted(loc);
	// The second test is needed because [not] reverses a failure: a child that fails for lack of
	// budget would otherwise turn into a match.
	return m && !filter_budget_scope::exhausted();
}

bool terrain_filter::match_unbudgeted(const map_location& loc) const
{
	// With both x and y set to "recall" the filter accepts exactly the locations off the board,
	// and its other keys and children are not consulted.
	if((keys_ & has_x) != 0 && value(has_x, "x") == "recall" && value(has_y, "y") == "recall") {
		return !map_->on_board(loc);
	}
	const std::size_t r = radius();
	if(r == 0) {
		// Only the hex itself: no walk, and no question to [filter_radius].
		return match_combined(loc);
	}
	// The hex matches if some hex within the radius passes. With radius=2 and a terrain key, that
	// terrain may lie up to two hexes away.
	std::set<map_location> hexes;
	if(node_.has_child("filter_radius")) {
		// The walk calls this filter through match, whose scope is nested here and therefore does
		// not reset the count of evaluations.
		const terrain_filter pred(node_.child("filter_radius"), *this);
		get_tiles_radius(*map_, std::vector<map_location>{loc}, r, hexes, &pred);
	} else {
		get_tiles_radius(*map_, std::vector<map_location>{loc}, r, hexes);
	}
	std::size_t k = 0;
	for(const map_location& h : hexes) {
		if(match_combined(h)) {
			return true;
		}
		if(++k > max_loop_ && k < hexes.size()) {
			ERR_LOG(lg::log_domain_engine) << "terrain_filter: loop count greater than " << max_loop_ << ", aborting\n";
			break;
		}
	}
	return false;
}

// Child filters apply strictly in document order, with no precedence. If the node's own tests
// fail, a matching [or] followed by a failing [and] gives false, but the same two in reverse order
// give true. A child is evaluated only when it could change the result so far.
bool terrain_filter::match_combined(const map_location& h) const
{
	bool m = match_internal(h, false);
	if(!children_) {
		return m;
	}
	const config& cfg = node_.get_config();
	for(auto it = cfg.ordered_begin(); it != cfg.ordered_end(); ++it) {
		const std::string& key = it.get_key();
		if(key == "and") {
			if(m) {
				m = terrain_filter(variable_config(&it.get_child()), *this).match_unbudgeted(h);
			}
		} else if(key == "or") {
			if(!m) {
				m = terrain_filter(variable_config(&it.get_child()), *this).match_unbudgeted(h);
			}
		} else if(key == "not") {
			if(m) {
				m = !terrain_filter(variable_config(&it.get_child()), *this).match_unbudgeted(h);
			}
		}
	}
	return m;
}

void terrain_filter::get_locations(std::set<map_location>& locs) const
{
	filter_budget_scope budget;
	// Collected apart from locs, so a search that ran out of budget adds nothing instead of a
	// partial or wrongly negated set.
	std::set<map_location> found;
	get_locations_unbudgeted(found);
	if(!filter_budget_scope::exhausted()) {
		locs.insert(found.begin(), found.end());
	}
}

void terrain_filter::get_locations_unbudgeted(std::set<map_location>& locs) const
{
	const std::vector<map_location> listed =
		parse_location_range(node_.get_attribute("x").str(), node_.get_attribute("y").str(), map_);
	std::set<map_location> cands(listed.begin(), listed.end());
	// When x and y yield no hex, the whole map becomes the candidate set.
	if(cands.empty()) {
		for(int x = 0; x < map_->width(); ++x) {
			for(int y = 0; y < map_->height(); ++y) {
				cands.insert(map_location(x, y));
			}
		}
	}
	if((keys_ & has_find_in) != 0) {
		std::vector<map_location> stored;
		std::set<map_location> kept;
		// A name that does not resolve leaves no candidates, in agreement with match_internal. An
		// [or] further down can still add some.
		if(stored_locations(node_.get_attribute("find_in").str(), stored)) {
			for(const map_location& l : stored) {
				if(cands.count(l) != 0) {
					kept.insert(l);
				}
			}
		}
		cands.swap(kept);
	}

	const std::vector<variable_config> adjacent = node_.get_children("filter_adjacent_location");
	if(!adjacent.empty()) {
		// Every neighbour filter is solved here once for the whole map, so that the pass below
		// only looks up set members. This has to happen before that pass.
		if(!cache_.adjacent_matches) {
			cache_.adjacent_matches = std::make_unique<std::vector<std::set<map_location>>>();
		}
		for(std::size_t i = 0; i < adjacent.size(); ++i) {
			std::set<map_location> set;
			terrain_filter(adjacent[i], *this).get_locations_unbudgeted(set);
			cache_.adjacent_matches->push_back(std::move(set));
			if(i >= max_loop_ && i + 1 < adjacent.size()) {
				ERR_LOG(lg::log_domain_engine)
					<< "terrain_filter: loop count greater than " << max_loop_ << ", aborting\n";
				break;
			}
		}
	}

	for(auto it = cands.begin(); it != cands.end();) {
		if(match_internal(*it, true)) {
			++it;
		} else {
			// erase returns the next element, so the walk continues without touching the removed
			// one.
			it = cands.erase(it);
		}
	}

	const config& cfg = node_.get_config();
	// Counts the [or] children still to come. Only they can refill an empty candidate set, so the
	// loop may stop early once none is left.
	std::size_t ors = cfg.get_children("or").size();
	for(auto it = cfg.ordered_begin(); it != cfg.ordered_end(); ++it) {
		if(cands.empty() && ors == 0) {
			break;
		}
		const std::string& key = it.get_key();
		if(key != "and" && key != "or" && key != "not") {
			continue;
		}
		std::set<map_location> child;
		terrain_filter(variable_config(&it.get_child()), *this).get_locations_unbudgeted(child);
		if(key == "and") {
			std::set<map_location> both;
			// Needs both ranges sorted alike, which two sets of the same type guarantee.
			std::set_intersection(cands.begin(), cands.end(), child.begin(), child.end(),
				std::inserter(both, both.end()));
			cands.swap(both);
		} else if(key == "or") {
			cands.insert(child.begin(), child.end());
			--ors;
		} else {
			for(const map_location& l : child) {
				cands.erase(l);
			}
		}
	}

	if(cands.empty()) {
		return;
	}
	// Applied after all combinations, so the radius grows the combined result and not just the
	// node's own matches. It is the reverse of match_unbudgeted: the spread starts at the matching
	// hexes rather than at the hex in question.
	const std::size_t r = radius();
	if(r == 0) {
		locs.insert(cands.begin(), cands.end());
		return;
	}
	const std::vector<map_location> centres(cands.begin(), cands.end());
	if(node_.has_child("filter_radius")) {
		const terrain_filter pred(node_.child("filter_radius"), *this);
		get_tiles_radius(*map_, centres, r, locs, &pred);
	} else {
		get_tiles_radius(*map_, centres, r, locs);
	}
}
