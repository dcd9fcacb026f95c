#include "units/unit.hpp"

#include "base/lexical_cast.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "scenario/terrain_filter.hpp"
#include "scenario/variable.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

/**
 * lexical_cast_default to int for the numbers filters compare; plain digits
 * (the usual case) are read without a string stream, which would cost more
 * than the rest of a one-key filter.
 */
int filter_number(const std::string& text, int def)
{
	if(!text.empty() && text.size() <= 9
		&& std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
		int v = 0;
		for(const char c : text) {
			v = v * 10 + (c - '0');
		}
		return v;
	}
	return lexical_cast_default<int>(text, def);
}

/** The side with number @a n is an enemy of @a side; false for either outside the sides. */
bool sides_are_enemies(const std::vector<team>* teams, int side, int n)
{
	if(teams == nullptr || side < 1 || static_cast<std::size_t>(side) > teams->size()) {
		return false;
	}
	return (*teams)[side - 1].is_enemy(n);
}

/** The value parts of a comma list, or none for a value without a comma. */
std::vector<std::string> list_parts(const std::string& value)
{
	return value.find(',') == std::string::npos ? std::vector<std::string>() : utils::split(value);
}

bool listed(const std::vector<std::string>& parts, const std::string& wanted)
{
	return std::find(parts.begin(), parts.end(), wanted) != parts.end();
}

} // namespace

/** The comparisons of a unit's own fields a filter node makes, in the order they are tried. */
enum class plain_test : unsigned char
{
	description,
	speaker,
	type,
	race,
	gender,
	side,
	role,
	ai_special,
	canrecruit,
	level
};

/**
 * A unit filter node's keys, read and parsed once: the texts the tests
 * compare, their lists and numbers, and the nested filters. Empty texts stand
 * for absent keys, as they always did.
 */
struct unit_filter_keys
{
	std::string description, speaker, type, ability, side, weapon, role, ai_special, race, gender, canrecruit, level,
		defense, movement, x, y, find_in;
	std::vector<std::string> type_list, ability_list, side_list, level_list;
	unsigned wanted_side = 0;
	bool recruit = false;
	int level_number = -1, defense_number = -1, movement_number = -1;
	bool has_find_in = false;

	// The keys it has as a neighbour filter ([filter_adjacent] of its parent).
	std::vector<map_location::direction> directions;
	bool enemy_key = false, want_enemy = false;
	std::vector<std::pair<int, int>> counts;

	/** Whether @a count matching neighbours satisfy the "count" (see adjacent_count_matches). */
	bool count_matches(int count) const
	{
		return std::any_of(counts.begin(), counts.end(),
			[count](const std::pair<int, int>& r) { return r.first <= count && count <= r.second; });
	}

	const config* filter_location = nullptr;
	std::vector<const config*> kvl_filters, visions, adjacent;
	/** [and], [or] and [not] in document order, by the first letter of their tag. */
	std::vector<std::pair<char, const config*>> combinators;
	/** Whether the tests may read variables, so that "this_unit" must be bound for them. */
	bool reads_variables = false;
	/** The node's comparisons of the unit's own fields: most filters make one or two. */
	std::vector<plain_test> plain_tests;
	/** Whether the node has other tests of its own (see unit::other_filter_tests). */
	bool other_tests = false;

	/** Reads @a node's keys through @a get (the raw or the expanded value of a key). */
	template<typename Get>
	void read(const config& node, const Get& get)
	{
		description = get("description");
		speaker = get("speaker");
		type = get("type");
		ability = get("ability");
		side = get("side");
		weapon = get("has_weapon");
		role = get("role");
		ai_special = get("ai_special");
		race = get("race");
		gender = get("gender");
		canrecruit = get("canrecruit");
		level = get("level");
		defense = get("defense");
		movement = get("movement_cost");
		x = get("x");
		y = get("y");
		has_find_in = node.values().count("find_in") != 0;
		find_in = has_find_in ? get("find_in") : std::string();

		type_list = list_parts(type);
		ability_list = list_parts(ability);
		side_list = list_parts(side);
		level_list = list_parts(level);
		const bool plain_side = !side.empty() && side.size() <= 9
								&& std::all_of(side.begin(), side.end(), [](char c) { return c >= '0' && c <= '9'; });
		wanted_side =
			plain_side ? static_cast<unsigned>(filter_number(side, 0)) : lexical_cast_default<unsigned>(side, 0u);
		recruit = utils::parse_bool(canrecruit, false);
		level_number = level.empty() ? -1 : filter_number(level, -1);
		defense_number = defense.empty() ? -1 : filter_number(defense, -1);
		movement_number = movement.empty() ? -1 : filter_number(movement, -1);

		static const std::vector<map_location::direction> all = parse_directions("n,ne,se,s,sw,nw");
		directions = node.values().count("adjacent") != 0 ? parse_directions(get("adjacent")) : all;
		enemy_key = node.values().count("is_enemy") != 0;
		want_enemy = utils::parse_bool(get("is_enemy"), false);
		static const std::vector<std::pair<int, int>> default_counts = utils::parse_ranges("1-6");
		counts = node.values().count("count") != 0 ? utils::parse_ranges(get("count")) : default_counts;

		plain_tests.clear();
		const std::pair<const std::string*, plain_test> plain[] = {{&description, plain_test::description},
			{&speaker, plain_test::speaker}, {&type, plain_test::type}, {&race, plain_test::race},
			{&gender, plain_test::gender}, {&side, plain_test::side}, {&role, plain_test::role},
			{&ai_special, plain_test::ai_special}, {&canrecruit, plain_test::canrecruit}, {&level, plain_test::level}};
		for(const auto& p : plain) {
			if(!p.first->empty()) {
				plain_tests.push_back(p.second);
			}
		}
		other_tests = !(ability.empty() && weapon.empty() && defense.empty() && movement.empty() && x.empty()
						&& y.empty() && !has_find_in);
		filter_location = node.child("filter_location");
		kvl_filters.clear();
		visions.clear();
		adjacent.clear();
		combinators.clear();
		for(auto it = node.ordered_begin(); it != node.ordered_end(); ++it) {
			const std::string& tag = it.get_key();
			const config* child = &it.get_child();
			other_tests = other_tests || tag == "filter_location";
			if(tag == "kvl_filter") {
				kvl_filters.push_back(child);
			} else if(tag == "filter_vision") {
				visions.push_back(child);
			} else if(tag == "filter_adjacent") {
				adjacent.push_back(child);
			} else if(tag == "and" || tag == "or" || tag == "not") {
				combinators.emplace_back(tag[0], child);
			}
		}
		other_tests = other_tests || !kvl_filters.empty() || !visions.empty() || !adjacent.empty();
	}
};

namespace {

/**
 * Text equality without a library call: the texts of filter keys are short.
 * Eight and four bytes at a time, then byte by byte.
 */
inline bool same_text(const std::string& a, const std::string& b)
{
	const std::size_t n = a.size();
	if(n != b.size()) {
		return false;
	}
	const char* p = a.data();
	const char* q = b.data();
	std::size_t i = 0;
	for(; i + 8 <= n; i += 8) {
		std::uint64_t x, y;
		std::memcpy(&x, p + i, 8);
		std::memcpy(&y, q + i, 8);
		if(x != y) {
			return false;
		}
	}
	if(i + 4 <= n) {
		std::uint32_t x, y;
		std::memcpy(&x, p + i, 4);
		std::memcpy(&y, q + i, 4);
		if(x != y) {
			return false;
		}
		i += 4;
	}
	for(; i < n; ++i) {
		if(p[i] != q[i]) {
			return false;
		}
	}
	return true;
}

} // namespace

/**
 * The keys of one node, read from its raw values, with what they were read
 * from: the entry stands for the node while the node's attributes and
 * children are the same. A node with a $-reference (or a translatable value)
 * keeps only its structure here; its keys are read afresh per question.
 */
struct compiled_filter
{
	const config* node = nullptr;
	std::vector<std::pair<std::string, std::string>> attributes;
	std::vector<std::pair<std::string, const config*>> children;
	/** The sizes of the two, kept to be compared at once. */
	std::size_t attribute_count = 0;
	std::size_t child_count = 0;
	bool per_call = false;
	/** Neither $-references nor children nor variables: the keys are all there is. */
	bool simple = false;
	unit_filter_keys keys;
	/** Questions under way that read this entry; a busy entry is not replaced. */
	mutable int in_use = 0;

	bool describes(const config& n) const
	{
		if(node != &n || attribute_count != n.values().size() || child_count != n.child_count()) {
			return false;
		}
		const std::pair<std::string, std::string>* a = attributes.data();
		for(const auto& entry : n.values()) {
			if(!same_text(a->second, entry.second.value()) || !same_text(a->first, entry.first)) {
				return false;
			}
			++a;
		}
		if(child_count == 0) {
			return true;
		}
		auto c = children.begin();
		for(auto it = n.ordered_begin(); it != n.ordered_end(); ++it, ++c) {
			if(c->second != &it.get_child() || !same_text(c->first, it.get_key())) {
				return false;
			}
		}
		return true;
	}

	void compile(const config& n)
	{
		node = &n;
		attributes.clear();
		children.clear();
		per_call = false;
		for(const auto& entry : n.values()) {
			attributes.emplace_back(entry.first, entry.second.value());
			per_call = per_call || entry.second.translatable() || entry.second.value().find('$') != std::string::npos;
		}
		for(auto it = n.ordered_begin(); it != n.ordered_end(); ++it) {
			children.emplace_back(it.get_key(), &it.get_child());
		}
		attribute_count = attributes.size();
		child_count = children.size();
		keys.read(n, [&n](const char* key) { return n[key].str(); });
		// [filter_location] is looked at per question (see location_reads_variables).
		keys.reads_variables = per_call || keys.has_find_in || !keys.kvl_filters.empty() || !keys.visions.empty()
							   || !keys.adjacent.empty();
		simple = !keys.reads_variables && n.child_count() == 0;
	}
};

namespace {

/**
 * Whether a [filter_location] may read variables: a $-reference or "find_in"
 * of its own, or anything below it. Asked per question, as the child is not
 * part of what an entry stands for; most are one plain key.
 */
bool location_reads_variables(const config& node)
{
	if(node.child_count() != 0) {
		return true;
	}
	return std::any_of(node.values().begin(), node.values().end(), [](const auto& entry) {
		return entry.first == "find_in" || entry.second.value().find('$') != std::string::npos;
	});
}

using filter_slot = std::unique_ptr<compiled_filter>;

// Filters are asked on the main thread only, like the budget they charge.
constexpr std::size_t filter_slots = 512;
filter_slot filter_table[filter_slots];

/** The slot of @a node in the table of recent filter nodes. */
inline filter_slot& slot_of(const config& node)
{
	std::uintptr_t h = reinterpret_cast<std::uintptr_t>(&node) >> 4;
	h ^= h >> 9;
	return filter_table[h % filter_slots];
}

/** Compiles @a node into @a slot unless a question under way holds it (then null). */
[[gnu::noinline]] const compiled_filter* compile_into(filter_slot& slot, const config& node)
{
	if(slot && slot->in_use > 0) {
		return nullptr;
	}
	if(!slot) {
		slot = std::make_unique<compiled_filter>();
	}
	slot->compile(node);
	return slot.get();
}

/** The compiled entry of @a node, or null when its slot is held by a question under way. */
inline const compiled_filter* compiled_keys(const config& node)
{
	filter_slot& slot = slot_of(node);
	if(slot && slot->describes(node)) {
		return slot.get();
	}
	return compile_into(slot, node);
}

/** Marks an entry as read for the time of a question. */
struct entry_hold
{
	explicit entry_hold(const compiled_filter* e) : entry(e)
	{
		if(entry != nullptr) {
			++entry->in_use;
		}
	}
	~entry_hold()
	{
		if(entry != nullptr) {
			--entry->in_use;
		}
	}
	entry_hold(const entry_hold&) = delete;
	entry_hold& operator=(const entry_hold&) = delete;
	const compiled_filter* entry;
};

} // namespace

// Inline: the common question is a plain comparison or two.
[[gnu::always_inline]] inline bool unit::internal_matches_filter(const unit_filter_keys& filter,
	const map_location& loc, bool use_flat_tod) const
{
	// The comparisons of the unit's own fields first, then (out of line) the
	// tests that read the map, the abilities, other units or variables: all
	// must pass, so the order changes no answer.
	for(const plain_test t : filter.plain_tests) {
		switch(t) {
		case plain_test::description:
			if(filter.description != description_) {
				return false;
			}
			break;
		case plain_test::speaker:
			if(filter.speaker != description_) {
				return false;
			}
			break;
		case plain_test::type:
			if(filter.type != type_id_ && !listed(filter.type_list, type_id_)) {
				return false;
			}
			break;
		case plain_test::race:
			if(race_ == nullptr || filter.race != race_->id()) {
				return false;
			}
			break;
		case plain_test::gender:
			if((filter.gender == "female" ? unit_race::FEMALE : unit_race::MALE) != gender_) {
				return false;
			}
			break;
		case plain_test::side:
			if(filter.wanted_side != static_cast<unsigned>(side_)
				&& (filter.side_list.empty() || !listed(filter.side_list, std::to_string(side_)))) {
				return false;
			}
			break;
		case plain_test::role:
			if(filter.role != role_) {
				return false;
			}
			break;
		case plain_test::ai_special:
			if(filter.ai_special != ai_special_) {
				return false;
			}
			break;
		case plain_test::canrecruit:
			if(filter.recruit != utils::parse_bool(node_["canrecruit"].str(), false)) {
				return false;
			}
			break;
		case plain_test::level:
			if(filter.level_number != level_
				&& (filter.level_list.empty() || !listed(filter.level_list, std::to_string(level_)))) {
				return false;
			}
			break;
		}
	}
	return !filter.other_tests || other_filter_tests(filter, loc, use_flat_tod);
}

bool unit::matches_filter(const variable_config& filter, const map_location& loc, bool use_flat_tod) const
{
	// The common question: a node of plain comparisons of the unit's own
	// fields, already compiled. They ask no other filter, so the budget is
	// charged once and cannot run out after that.
	const compiled_filter* entry = compiled_keys(filter.get_config());
	if(entry != nullptr && entry->simple && !entry->keys.other_tests) {
		filter_budget_scope budget;
		return filter_budget_scope::charge() && internal_matches_filter(entry->keys, loc, use_flat_tod);
	}
	return matches_compiled(filter, loc, use_flat_tod, entry);
}

bool unit::matches_compiled(const variable_config& filter, const map_location& loc, bool use_flat_tod,
	const compiled_filter* entry) const
{
	filter_budget_scope budget;
	if(entry != nullptr && entry->simple) {
		if(!filter_budget_scope::charge()) {
			return false;
		}
		// The plain comparisons ask no other filter; the other tests might (abilities).
		const entry_hold held(entry->keys.other_tests ? entry : nullptr);
		return internal_matches_filter(entry->keys, loc, use_flat_tod) && !filter_budget_scope::exhausted();
	}
	// The entry just looked up stands for the node: no second lookup.
	const bool m = matches_filter_unbudgeted(filter, loc, use_flat_tod, entry);
	return m && !filter_budget_scope::exhausted();
}

bool unit::matches_filter_unbudgeted(const variable_config& filter, const map_location& loc, bool use_flat_tod) const
{
	return matches_filter_unbudgeted(filter, loc, use_flat_tod, compiled_keys(filter.get_config()));
}

bool unit::matches_filter_unbudgeted(const variable_config& filter, const map_location& loc, bool use_flat_tod,
	const compiled_filter* entry) const
{
	if(!filter_budget_scope::charge()) {
		return false;
	}
	const config& node = filter.get_config();
	const entry_hold held(entry);
	if(held.entry != nullptr && held.entry->simple) {
		return internal_matches_filter(held.entry->keys, loc, use_flat_tod);
	}
	const bool per_call = held.entry == nullptr || held.entry->per_call;
	const bool reads_variables =
		held.entry == nullptr || held.entry->keys.reads_variables
		|| (held.entry->keys.filter_location != nullptr && location_reads_variables(*held.entry->keys.filter_location));
	// Made only when needed: the keys are large and this path is hot.
	std::unique_ptr<unit_filter_keys> fresh;
	// The $-references are expanded for this question, with this unit bound.
	const auto current_keys = [&]() -> const unit_filter_keys& {
		if(!per_call) {
			return held.entry->keys;
		}
		fresh = std::make_unique<unit_filter_keys>();
		fresh->read(node, [&filter](const char* key) { return filter.get_attribute(key).str(); });
		return *fresh;
	};

	const unit_filter_keys* keys = nullptr;
	bool m;
	if(loc.x >= 0 && loc.y >= 0 && reads_variables && variable_repository() != nullptr) {
		assert(units_ != NULL);
		const scoped_xy_unit this_unit("this_unit", loc, *units_);
		keys = &current_keys();
		m = internal_matches_filter(*keys, loc, use_flat_tod);
	} else {
		keys = &current_keys();
		m = internal_matches_filter(*keys, loc, use_flat_tod);
	}

	for(const auto& c : keys->combinators) {
		const variable_config child(c.second);
		if(c.first == 'a') {
			if(m && !matches_filter_unbudgeted(child, loc, use_flat_tod)) {
				m = false;
			}
		} else if(c.first == 'o') {
			if(!m && matches_filter_unbudgeted(child, loc, use_flat_tod)) {
				m = true;
			}
		} else if(m && matches_filter_unbudgeted(child, loc, use_flat_tod)) {
			m = false;
		}
	}
	return m;
}

bool unit::other_filter_tests(const unit_filter_keys& filter, const map_location& loc, bool use_flat_tod) const
{
	const std::string& ability = filter.ability;
	const std::string& weapon = filter.weapon;
	const std::string& defense = filter.defense;
	const std::string& movement = filter.movement;

	if(filter.filter_location != nullptr) {
		assert(map_ != NULL);
		assert(gamestatus_ != NULL);
		assert(units_ != NULL);
		const terrain_filter tf(variable_config(filter.filter_location), *map_, *gamestatus_, *units_, use_flat_tod,
			65536);
		if(!tf.match(loc)) {
			return false;
		}
	}

	const std::string& x = filter.x;
	const std::string& y = filter.y;
	if(!x.empty() || !y.empty()) {
		if(x == "recall" && y == "recall") {
			if(map_ != nullptr ? map_->on_board(loc) : (loc.x >= 0 && loc.y >= 0)) {
				return false;
			}
		} else if(!loc.matches_range(x, y)) {
			return false;
		}
	}

	if(!ability.empty()) {
		const config* abilities = node_.child("abilities");
		const auto has = [&](const std::string& id) {
			if(abilities == nullptr) {
				return false;
			}
			for(auto it = abilities->ordered_begin(); it != abilities->ordered_end(); ++it) {
				if(it.get_child()["id"].str() == id) {
					return true;
				}
			}
			return false;
		};
		if(!has(ability)) {
			if(std::none_of(filter.ability_list.begin(), filter.ability_list.end(), has)) {
				return false;
			}
		}
	}

	if(!weapon.empty()) {
		if(std::none_of(attacks_.begin(), attacks_.end(), [&](const attack_type& a) { return a.id() == weapon; })) {
			return false;
		}
	}
	if(!defense.empty()) {
		assert(map_ != NULL);
		if(filter.defense_number != defense_modifier(map_->get_terrain(loc), 0)) {
			return false;
		}
	}
	if(!movement.empty()) {
		assert(map_ != NULL);
		if(filter.movement_number != movement_cost(map_->get_terrain(loc))) {
			return false;
		}
	}

	if(!filter.kvl_filters.empty()) {
		config written;
		write(written);
		for(const config* f : filter.kvl_filters) {
			if(!written.matches(variable_config(f).expanded_copy())) {
				return false;
			}
		}
	}

	for(const config* vision_node : filter.visions) {
		const variable_config vision(vision_node);
		const bool visible = utils::parse_bool(vision.get_attribute("visible").str(), true);
		const int nsides = teams_ != nullptr ? static_cast<int>(teams_->size()) : 0;
		std::vector<int> viewers;
		if(vision.has_attribute("viewing_side")) {
			for(const auto& r : utils::parse_ranges(vision.get_attribute("viewing_side").str())) {
				for(long n = std::max(r.first, 1); n <= std::min(r.second, nsides); ++n) {
					viewers.push_back(static_cast<int>(n));
				}
			}
		} else {
			for(int n = 1; n <= nsides; ++n) {
				if(sides_are_enemies(teams_, side_, n)) {
					viewers.push_back(n);
				}
			}
		}
		if(viewers.empty()) {
			return false;
		}
		std::sort(viewers.begin(), viewers.end());
		for(const int v : viewers) {
			const bool clear = !(*teams_)[v - 1].fogged(loc);
			const bool hidden = units_ != nullptr && invisible_at(loc, *units_, *teams_, true);
			if(visible != clear && !hidden) {
				return false;
			}
		}
	}

	if(!filter.adjacent.empty()) {
		assert(units_ && map_ && gamestatus_);
		map_location adj[6];
		hex_neighbours(loc, adj);
		for(const config* child_node : filter.adjacent) {
			const variable_config child(child_node);
			// The neighbour filter's own keys are read here, for this unit.
			const entry_hold held(compiled_keys(*child_node));
			const bool compiled = held.entry != nullptr && !held.entry->per_call;
			std::vector<map_location::direction> parsed;
			const std::vector<map_location::direction>& dirs =
				compiled ? held.entry->keys.directions : adjacent_directions(child, parsed);
			const bool enemy_key = compiled ? held.entry->keys.enemy_key : child.has_attribute("is_enemy");
			const bool want_enemy = compiled ? held.entry->keys.want_enemy
											 : utils::parse_bool(child.get_attribute("is_enemy").str(), false);
			int count = 0;
			for(const map_location::direction d : dirs) {
				const map_location& n = adj[static_cast<int>(d)];
				const auto u = units_->find(n);
				if(u == units_->end() || !u->second.matches_filter_unbudgeted(child, n, use_flat_tod)) {
					continue;
				}
				if(enemy_key && want_enemy != sides_are_enemies(teams_, side_, u->second.side())) {
					continue;
				}
				++count;
			}
			if(compiled ? !held.entry->keys.count_matches(count) : !adjacent_count_matches(child, count)) {
				return false;
			}
		}
	}

	if(filter.has_find_in) {
		assert(gamestatus_ != NULL);
		if(variable_repository() == nullptr) {
			return false;
		}
		variable_info vi(filter.find_in, false, variable_kind::container);
		if(!vi.is_valid) {
			return false;
		}
		if(vi.has_index) {
			return vi.as_container()["description"].str() == given_description_;
		}
		const auto arr = vi.as_array();
		return std::any_of(arr.first, arr.second,
			[&](const config* c) { return (*c)["description"].str() == given_description_; });
	}
	return true;
}
