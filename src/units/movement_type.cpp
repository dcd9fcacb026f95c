/*
 * Answers terrain cost, defense and resistance queries from a movement type's own node first and
 * its chain of parents second. Cost and defense lookups arrive here when the inline cache search
 * misses; both go through one template, which resolves alias lists by calling the public query
 * again for each member. Each result reached that way is cached for good, so parents and nodes
 * must be settled before the first query. Resistances are read afresh on every call.
 */
#include "units/movement_type.hpp"

#include "base/lexical_cast.hpp"
#include "map/map.hpp"
#include "units/attack_type.hpp"

#include <algorithm>

void terrain_value_cache::insert(const t_translation::terrain_code& code, int value)
{
	if(find(code) != nullptr) {
		return;
	}
	const std::uint64_t key = key_of(code);
	// The insertion point keeps entries_ sorted by key; the early return above has already ruled
	// out a duplicate.
	const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
		[](const entry& e, std::uint64_t k) { return e.key < k; });
	entries_.insert(at, entry{key, value});

	// Positions moved: index everything again (rare: once per distinct code).
	std::size_t capacity = 16;
	// Capacity stays a power of two so that the mask works as a modulo: 8 entries fit in 16 slots,
	// a ninth makes it 32. At least half the slots stay empty, which is what ends the probing loop
	// in find().
	while(capacity < 2 * entries_.size()) {
		capacity *= 2;
	}
	index_.assign(capacity, 0);
	const std::size_t mask = capacity - 1;
	for(std::size_t i = 0; i < entries_.size(); ++i) {
		std::size_t slot = slot_of(entries_[i].key, mask);
		while(index_[slot] != 0) {
			slot = (slot + 1) & mask;
		}
		// Positions are stored plus one because 0 marks an empty slot.
		index_[slot] = static_cast<std::uint32_t>(i + 1);
	}
}

movement_type::movement_type() : parent_(nullptr) {}

movement_type::movement_type(const config& cfg, const movement_type* parent) : parent_(parent)
{
	if(!cfg["name"].empty()) {
		cfg_["name"] = cfg["name"];
	}
	if(!cfg["flies"].empty()) {
		cfg_["flies"] = cfg["flies"];
	}
	for(const char* tag : {"movement_costs", "defense", "resistance"}) {
		if(const config* child = cfg.child(tag)) {
			cfg_.add_child(tag, *child);
		}
	}
}

const translatable_string& movement_type::name() const
{
	const translatable_string& own = cfg_["name"];
	// A translatable string counts as a name even if its text is empty, so it stops the walk to
	// the parent.
	if(own.translatable() || !own.str().empty() || parent_ == nullptr) {
		return own;
	}
	return parent_->name();
}

bool movement_type::is_flying() const
{
	const std::string& flies = cfg_["flies"].str();
	// An explicit "no" is not empty, so it overrides a flying parent.
	if(flies.empty() && parent_ != nullptr) {
		return parent_->is_flying();
	}
	return utils::parse_bool(flies, false);
}

int movement_type::own_value(const char* tag, const std::string& key) const
{
	if(const config* child = cfg_.child(tag)) {
		const std::string& text = (*child)[key].str();
		if(!text.empty()) {
			const int value = clamped_atoi(text.c_str());
			// Zero and negative values count as not given, which sends the caller on to the
			// parent.
			if(value > 0) {
				return value;
			}
		}
	}
	return 0;
}

namespace {

/**
 * The shared walk of costs and defense. A base terrain takes the own value,
 * else the parent's; an alias list combines its members' values, best-of
 * until a "-" marker and after a "+" marker, worst-of between them.
 */
template<typename Own, typename Parent, typename Self>
int resolve(terrain_value_cache& cache, const t_translation::terrain_list& underlying,
	const t_translation::terrain_code& terrain, int recurse_count, int best_start, int fallback, const Own& own,
	const Parent& parent, const Self& self)
{
	// A terrain that stands for itself ends the recursion. A parent applies its own fallback, so
	// the fallback here matters when there is no parent.
	if(underlying.size() == 1 && underlying.front() == terrain) {
		int value = own();
		if(value <= 0) {
			value = parent();
		}
		if(value <= 0) {
			value = fallback;
		}
		cache.insert(terrain, value);
		return value;
	}

	bool revert = !underlying.empty() && underlying.front() == t_translation::MINUS_CODE;
	// Too deep a nesting gives the best-of starting value, and this cut-off answer is not cached
	// itself.
	if(recurse_count > movement_type::MAX_ALIAS_LEVEL) {
		return best_start;
	}
	// Lower is better, so best-of starts high and worst-of starts at 0. Members costing 1 and 3
	// give 1; with a leading "-" the result goes 0, 1, 3. A marker in mid-list keeps the result so
	// far and changes the comparison for what follows.
	int result = revert ? 0 : best_start;
	for(const t_translation::terrain_code& member : underlying) {
		if(member == t_translation::PLUS_CODE) {
			revert = false;
			continue;
		}
		if(member == t_translation::MINUS_CODE) {
			revert = true;
			continue;
		}
		const int value = self(member, recurse_count + 1);
		if(revert ? value > result : value < result) {
			result = value;
		}
	}
	cache.insert(terrain, result);
	return result;
}

} // namespace

int movement_type::resolve_movement_cost(const gamemap& map, const t_translation::terrain_code& terrain,
	int recurse_count) const
{
	return resolve(
		moveCosts_, map.underlying_mvt_terrain(terrain), terrain, recurse_count, UNREACHABLE, UNREACHABLE,
		[&] { return own_value("movement_costs", map.get_terrain_info(terrain).id()); },
		[&] { return parent_ != nullptr ? parent_->movement_cost(map, terrain, 0) : 0; },
		[&](const t_translation::terrain_code& t, int level) { return movement_cost(map, t, level); });
}

int movement_type::resolve_defense_modifier(const gamemap& map, const t_translation::terrain_code& terrain,
	int recurse_count) const
{
	return resolve(
		defenseMods_, map.underlying_def_terrain(terrain), terrain, recurse_count, 100, DEFAULT_DEFENSE,
		[&] { return own_value("defense", map.get_terrain_info(terrain).id()); },
		[&] { return parent_ != nullptr ? parent_->defense_modifier(map, terrain, 0) : 0; },
		[&](const t_translation::terrain_code& t, int level) { return defense_modifier(map, t, level); });
}

int movement_type::resistance_against(const attack_type& attack) const
{
	if(const config* resistance = cfg_.child("resistance")) {
		const std::string& text = (*resistance)[attack.type()].str();
		// Unlike costs and defense, any non-empty text is an answer here, including 0 and negative
		// numbers.
		if(!text.empty()) {
			return clamped_atoi(text.c_str());
		}
	}
	if(parent_ != nullptr) {
		return parent_->resistance_against(attack);
	}
	return DEFAULT_RESISTANCE;
}

utils::string_map movement_type::damage_table() const
{
	utils::string_map res;
	if(parent_ != nullptr) {
		// The parent's table is already merged with its own ancestors, so the nearest definition
		// of a damage type wins.
		res = parent_->damage_table();
	}
	if(const config* resistance = cfg_.child("resistance")) {
		for(const auto& attr : resistance->values()) {
			res[attr.first] = attr.second;
		}
	}
	return res;
}
