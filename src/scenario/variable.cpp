#include "scenario/variable.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

game_state* repos = nullptr;
bool filling_in_progress = false;

// A broken calling convention, not bad data: stop with the condition's text.
void require(bool cond, const char* text)
{
	if(!cond) {
		std::fprintf(stderr, "Assertion failed: %s\n", text);
		std::abort();
	}
}

// The index text of a component: leading blanks, a sign, digits; anything
// else ends it. Values outside 0..max_variable_index become the maximum.
std::uint32_t parse_index(std::string_view text)
{
	const leading_integer n = scan_leading_integer(text, static_cast<unsigned long long>(max_variable_index) + 1);
	if(n.found && (n.magnitude > max_variable_index || (n.negative && n.magnitude != 0))) {
		ERR_LOG(lg::log_domain_engine) << "variable_info: index greater than " << max_variable_index << ", truncated\n";
		return max_variable_index;
	}
	return static_cast<std::uint32_t>(n.magnitude);
}

struct component
{
	std::string_view tag;
	std::uint32_t index = 0;
	bool explicit_index = false;
};

component parse_component(std::string_view text)
{
	component c;
	// Components are short: a plain loop beats a library search here.
	std::size_t open = 0;
	while(open < text.size() && text[open] != '[') {
		++open;
	}
	if(open == text.size()) {
		c.tag = text;
		return c;
	}
	c.tag = text.substr(0, open);
	c.explicit_index = true;
	const std::size_t close = text.find(']', open + 1);
	c.index = parse_index(text.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
	return c;
}

/**
 * Whether a save can hold what @a name makes: every component but the last
 * names a child (a tag), and the last a child too or, as a scalar, an
 * attribute (a key). "visited_3,4" or "score$" would be written into a save
 * that then loads without them, or not at all.
 */
bool savable_name(std::string_view name, variable_kind kind)
{
	std::size_t begin = 0;
	for(;;) {
		const std::size_t dot = name.find('.', begin);
		const std::string_view part = name.substr(begin, dot == std::string_view::npos ? dot : dot - begin);
		const std::size_t open = part.find('[');
		const std::string_view tag = part.substr(0, open);
		const bool last = dot == std::string_view::npos;
		const bool as_key =
			last && open == std::string_view::npos && (kind == variable_kind::scalar || kind == variable_kind::any);
		if(!(as_key ? kvl_key_readable(tag) : kvl_tag_readable(tag))) {
			return false;
		}
		if(last) {
			return true;
		}
		begin = dot + 1;
	}
}

void warn(const char* what, const std::string& name)
{
	WRN_LOG(lg::log_domain_engine) << "variable_info: " << what << name << "\n";
}

// What one creating resolution appended. Before its first append it has only
// descended into nodes that existed; afterwards only into nodes it made. So
// everything it made lies inside the children of that first append, and
// taking those away undoes all of it.
class append_log
{
public:
	/**
	 * Appends empty @a tag children to @a cfg until it has @a wanted of them;
	 * false, with the tree as it was before the resolution, when that takes
	 * the resolution beyond its limit.
	 */
	bool append_until(config& cfg, std::string_view tag, std::size_t have, std::size_t wanted, unsigned depth,
		const std::string& name)
	{
		const std::size_t need = wanted - have;
		if(need > max_variable_appends - count_) {
			ERR_LOG(lg::log_domain_engine) << "variable_info: creating more than " << max_variable_appends
										   << " elements for one name, not resolved, " << name << "\n";
			undo();
			return false;
		}
		// Deeper trees could not be saved, and would exhaust the stack when destroyed.
		if(need != 0 && depth > max_variable_depth) {
			ERR_LOG(lg::log_domain_engine) << "variable_info: creating elements deeper than " << max_variable_depth
										   << " levels, not resolved, " << name << "\n";
			undo();
			return false;
		}
		if(first_parent_ == nullptr && need != 0) {
			first_parent_ = &cfg;
			first_tag_ = tag;
			first_have_ = have;
		}
		for(std::size_t i = 0; i < need; ++i) {
			cfg.add_child(tag);
		}
		count_ += static_cast<unsigned>(need);
		return true;
	}

private:
	void undo()
	{
		if(first_parent_ == nullptr) {
			return;
		}
		// The appended children are the last ones, so each goes in constant time.
		for(std::size_t n = first_parent_->get_children(first_tag_).size(); n > first_have_; --n) {
			first_parent_->remove_child(first_tag_, n - 1);
		}
		first_parent_ = nullptr;
	}

	unsigned count_ = 0;
	config* first_parent_ = nullptr;
	std::string first_tag_;
	std::size_t first_have_ = 0;
};

} // namespace

variable_manager::variable_manager(game_state& repository) : previous_(repos)
{
	repos = &repository;
}

variable_manager::~variable_manager()
{
	repos = previous_;
}

game_state* variable_repository()
{
	return repos;
}

scoped_kvl_variable::scoped_kvl_variable(const std::string& var_name) : variable_name(var_name)
{
	require(repos != nullptr, "repos != NULL");
	repos->scoped_variables.push_back(this);
}

scoped_kvl_variable::~scoped_kvl_variable()
{
	require(repos != nullptr, "repos != NULL");
	if(filled) {
		config& vars = repos->variables;
		vars.clear_children(variable_name);
		for(const config* saved : saved_value.get_children(variable_name)) {
			vars.add_child(variable_name, *saved);
		}
	}
	require(!repos->scoped_variables.empty() && repos->scoped_variables.back() == this,
		"repos->scoped_variables.back() == this");
	repos->scoped_variables.pop_back();
}

void scoped_kvl_variable::commit(const config& var_value)
{
	config& vars = repos->variables;
	for(const config* old : vars.get_children(variable_name)) {
		saved_value.add_child(variable_name, *old);
	}
	vars.clear_children(variable_name);
	vars.add_child(variable_name, var_value);
	filled = true;
}

void fill_scoped_variable(const std::string& name)
{
	if(filling_in_progress || repos == nullptr || repos->scoped_variables.empty()) {
		return;
	}
	// Only '.' ends the first component: "unit[0].x" names "unit[0]", which no scope has.
	const std::string_view first = std::string_view(name).substr(0, name.find('.'));
	const std::vector<scoped_kvl_variable*>& scopes = repos->scoped_variables;
	for(auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
		if((*it)->name() != first) {
			continue;
		}
		if(!(*it)->activated()) {
			struct flag_guard
			{
				flag_guard() { filling_in_progress = true; }
				~flag_guard() { filling_in_progress = false; }
			} guard;
			(*it)->fill();
		}
		return;
	}
}

variable_info::variable_info(const std::string& varname, bool force_valid, variable_kind validation_type)
	: expected_kind(validation_type)
{
	require(repos != nullptr, "repos != NULL");
	const std::int32_t raw_kind = static_cast<std::int32_t>(validation_type);
	if(raw_kind < 0 || raw_kind > 2) {
		expected_kind = variable_kind::any;
	}
	fill_scoped_variable(varname);

	target = &repos->variables;
	append_log appended;

	// Ends the resolution at a "length" leaf: the count is computed, never stored in the tree.
	const auto length_step = [&](std::size_t count) {
		config& temporaries = repos->temporaries;
		if(expected_kind == variable_kind::array || expected_kind == variable_kind::container) {
			warn("using reserved KVL variable as wrong type, ", varname);
			is_valid = force_valid || temporaries.child(varname) != nullptr;
		} else {
			temporaries[varname] = std::to_string(count);
			is_valid = true;
		}
		leaf_name = varname;
		target = &temporaries;
	};

	// The rest of the name after the components walked so far; leaf_name is
	// set only at the end, so a long name costs linear time.
	const std::string_view whole(varname);
	std::size_t rest = 0;
	const auto refused = [&] {
		target = &repos->temporaries;
		leaf_name = varname;
	};
	// Asked where the resolution first makes something, before it makes it:
	// names that exist already (a counter in a loop) are not scanned again.
	bool savable_checked = false;
	const auto unsavable = [&] {
		if(savable_checked || savable_name(whole, expected_kind)) {
			savable_checked = true;
			return false;
		}
		ERR_LOG(lg::log_domain_engine) << "variable_info: a name a save cannot hold, not created, " << varname << "\n";
		refused();
		return true;
	};
	unsigned depth = 0; // of target below the variables
	const auto next_dot = [&whole](std::size_t from) {
		while(from < whole.size() && whole[from] != '.') {
			++from;
		}
		return from;
	};
	std::size_t dot;
	while((dot = next_dot(rest)) != whole.size()) {
		const component c = parse_component(whole.substr(rest, dot - rest));
		rest = dot + 1;
		const config::child_list* children = &target->get_children(c.tag);
		const std::size_t count = children->size();
		const bool length_leaf = !c.explicit_index && whole.substr(rest) == "length";
		if(c.index < count) {
			if(length_leaf) {
				length_step(count);
				return;
			}
		} else if(!force_valid) {
			if(c.explicit_index) {
				warn("invalid KVL array index, ", varname);
				leaf_name = std::string(whole.substr(rest));
				return;
			}
			if(!length_leaf) {
				warn("retrieving member of non-existant KVL container, ", varname);
				leaf_name = std::string(whole.substr(rest));
				return;
			}
			length_step(count);
			return;
		} else {
			if(length_leaf) {
				length_step(count);
				return;
			}
			if(unsavable()) {
				return;
			}
			if(!appended.append_until(*target, c.tag, count, std::size_t(c.index) + 1, depth + 1, varname)) {
				refused();
				return;
			}
			children = &target->get_children(c.tag);
		}
		target = (*children)[c.index];
		++depth;
	}
	leaf_name = std::string(whole.substr(rest));

	if(leaf_name.find('[') == std::string::npos) {
		switch(expected_kind) {
		case variable_kind::scalar: {
			// Kept for as_scalar, which then needs no second search.
			const auto found = target->values().find(leaf_name);
			if(found != target->values().end()) {
				scalar_ = const_cast<translatable_string*>(&found->second);
			} else if(force_valid && unsavable()) {
				return;
			}
			is_valid = force_valid || scalar_ != nullptr;
			break;
		}
		case variable_kind::array:
		case variable_kind::container:
			if(force_valid && target->child(leaf_name) == nullptr && unsavable()) {
				return;
			}
			is_valid = force_valid || target->child(leaf_name) != nullptr;
			break;
		default:
			if(force_valid && target->values().count(leaf_name) == 0 && target->child(leaf_name) == nullptr
				&& unsavable()) {
				return;
			}
			is_valid = true;
			break;
		}
		return;
	}

	const component c = parse_component(leaf_name);
	leaf_name = std::string(c.tag);
	leaf_index = c.index;
	has_index = true;
	const std::size_t count = target->get_children(leaf_name).size();
	if(leaf_index >= count) {
		if(!force_valid) {
			warn("invalid KVL array index, ", varname);
			return;
		}
		if(unsavable()) {
			return;
		}
		if(!appended.append_until(*target, leaf_name, count, std::size_t(leaf_index) + 1, depth + 1, varname)) {
			refused();
			return;
		}
	}
	switch(expected_kind) {
	case variable_kind::scalar:
	case variable_kind::array: {
		config& element = *target->get_children(leaf_name)[leaf_index];
		target = &element;
		if(expected_kind == variable_kind::scalar) {
			leaf_name = "__value";
			is_valid = force_valid || element.values().count(leaf_name) != 0;
		} else {
			leaf_name = "__array";
			is_valid = force_valid || element.child(leaf_name) != nullptr;
		}
		warn("using explicitly indexed Container as wrong KVL type, ", varname);
		has_index = false;
		leaf_index = 0;
		break;
	}
	default:
		is_valid = true;
		break;
	}
}

translatable_string& variable_info::as_scalar()
{
	require(is_valid, "is_valid");
	return scalar_ != nullptr ? *scalar_ : (*target)[leaf_name];
}

config& variable_info::as_container()
{
	require(is_valid, "is_valid");
	if(has_index) {
		return *target->get_children(leaf_name)[leaf_index];
	}
	if(config* first = target->child(leaf_name)) {
		return *first;
	}
	return target->add_child(leaf_name);
}

config::child_itors variable_info::as_array()
{
	require(is_valid, "is_valid");
	return target->child_range(leaf_name);
}

// variable_config

namespace {
const config& empty_node()
{
	static const config empty;
	return empty;
}
} // namespace

const config& variable_config::get_config() const
{
	return cfg_ != nullptr ? *cfg_ : empty_node();
}

namespace {
// The expansion of @a text when a reference changes it. The text is a copy:
// a reference may fill a scoped variable, which restructures the variables,
// and the value read may live there.
bool expand_changed(std::string text, game_state& repo, std::string& out)
{
	// Expansion only ever changes a text that holds a '$'.
	if(text.find('$') == std::string::npos) {
		return false;
	}
	out = utils::expand_variables(text, repo);
	// A step of the event pump's budget per KiB made: a loop of long texts ends as one of many actions does.
	game_events::take_pump_steps(static_cast<std::uint32_t>(out.size() >> 10));
	return out != text;
}
} // namespace

translatable_string variable_config::get_attribute(const std::string& key) const
{
	const translatable_string& raw = get_config()[key];
	game_state* repo = variable_repository();
	std::string expanded;
	if(repo == nullptr || !expand_changed(raw.str(), *repo, expanded)) {
		return raw;
	}
	return translatable_string(std::move(expanded));
}

bool variable_config::has_attribute(const std::string& key) const
{
	return get_config().values().count(key) != 0;
}

bool variable_config::has_child(const std::string& tag) const
{
	return get_config().child(tag) != nullptr;
}

variable_config variable_config::child(const std::string& tag) const
{
	return variable_config(get_config().child(tag));
}

std::vector<variable_config> variable_config::get_children(const std::string& tag) const
{
	std::vector<variable_config> res;
	for(const config* c : get_config().get_children(tag)) {
		res.emplace_back(c);
	}
	return res;
}

namespace {
void expand_in_place(config& node, game_state& repo)
{
	std::vector<std::pair<std::string, std::string>> changed;
	std::string expanded;
	for(const auto& entry : node.values()) {
		if(expand_changed(entry.second.str(), repo, expanded)) {
			changed.emplace_back(entry.first, std::move(expanded));
		}
	}
	for(auto& c : changed) {
		node[c.first] = translatable_string(std::move(c.second));
	}
	for(auto it = node.ordered_begin(); it != node.ordered_end(); ++it) {
		expand_in_place(it.get_child(), repo);
	}
}
} // namespace

config variable_config::expanded_copy() const
{
	// Copied first, then expanded: the copy is out of reach of the scoped
	// variables that expanding may fill.
	config res = get_config();
	if(game_state* repo = variable_repository()) {
		expand_in_place(res, *repo);
	}
	return res;
}

// scoped_xy_unit

scoped_xy_unit::scoped_xy_unit(const std::string& var_name, const map_location& hex, const unit_map& searched_units)
	: scoped_kvl_variable(var_name), hex_(hex), searched_units_(searched_units)
{
}

void scoped_xy_unit::fill()
{
	const auto it = searched_units_.find(hex_);
	if(it == searched_units_.end()) {
		ERR_LOG(lg::log_domain_engine) << "failed to auto-store $" << name() << " at (" << hex_.x << "," << hex_.y
									   << ")\n";
		return;
	}
	config record;
	it->second.write(record);
	record["x"] = std::to_string(hex_.x + 1);
	record["y"] = std::to_string(hex_.y + 1);
	commit(record);
}

// scoped_recall_unit

scoped_recall_unit::scoped_recall_unit(const std::string& var_name, const std::string& player_id, unsigned recall_index)
	: scoped_kvl_variable(var_name), player_id_(player_id), recall_index_(recall_index)
{
}

void scoped_recall_unit::fill()
{
	const auto player = repos->players.find(player_id_);
	if(player == repos->players.end()) {
		ERR_LOG(lg::log_domain_engine) << "failed to auto-store $" << name() << " for player: " << player_id_ << "\n";
		return;
	}
	const std::vector<unit>& recall_list = player->second.available_units;
	if(recall_index_ >= recall_list.size()) {
		ERR_LOG(lg::log_domain_engine) << "failed to auto-store $" << name() << " for player: " << player_id_
									   << " at recall index: " << recall_index_ << "\n";
		return;
	}
	config record;
	recall_list[recall_index_].write(record);
	record["x"] = "recall";
	record["y"] = "recall";
	commit(record);
}
