/*
 * Holds a game's lasting record: its random numbers, menu items, variables and campaign data, and
 * the ways to copy and move them. Random numbers come from one 32-bit pool, which can be rebuilt
 * from the seed and the number of calls. Variable access goes through variable_info, which finds
 * the place a name stands for; when it reports none, the methods that return a reference hand out
 * an entry of temporaries instead. Copying and moving both end in take_variables, the one place
 * where the variables are replaced whole.
 */
#include "sides/game_state.hpp"

#include "base/log.hpp"
#include "scenario/variable.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"

#include <cstdlib>
#include <optional>
#include <sstream>

namespace game_random {

namespace {
// Seed and call count restore the pool only as long as these two constants stay the same.
constexpr std::uint32_t multiplier = 1103515245u;
constexpr std::uint32_t increment = 12345u;
} // namespace

// Computed unsigned, where overflow wraps modulo 2^32; in signed arithmetic it would be undefined.
// step(0) is 12345 and step(1) is 1103527590.
std::int32_t step(std::int32_t pool)
{
	return static_cast<std::int32_t>(static_cast<std::uint32_t>(pool) * multiplier + increment);
}

// Gives the same pool as n calls of step, in at most 32 rounds. For n = 5, binary 101, it joins
// the maps for one step and for four; for n = 0 the pool comes back unchanged.
std::int32_t advance(std::int32_t pool, std::uint32_t n)
{
	// The step is the affine map x -> a*x + c (mod 2^32); n steps are its n-th
	// power, built from the squares a^(2^k), c*(1 + a + ... + a^(2^k - 1)).
	std::uint32_t acc_mult = 1, acc_add = 0;
	std::uint32_t cur_mult = multiplier, cur_add = increment;
	while(n != 0) {
		if(n & 1u) {
			acc_mult *= cur_mult;
			acc_add = acc_add * cur_mult + cur_add;
		}
		// Has to come before the multiplier is squared, since it needs the old one: applying a*x +
		// c twice gives a*a*x + (a + 1)*c.
		cur_add = (cur_mult + 1) * cur_add;
		cur_mult *= cur_mult;
		n >>= 1;
	}
	return static_cast<std::int32_t>(acc_mult * static_cast<std::uint32_t>(pool) + acc_add);
}

// The result lies in 0..32767. A pool of 1103527590 gives 16838; a pool of -1 gives 0, where a
// shift would have given 32767.
int value_of(std::int32_t pool)
{
	// Division that truncates toward zero, not a shift: negative pools differ.
	return (pool / 65536) & 0x7fff;
}

} // namespace game_random

// Without a config only the event name is set. An empty id gives plain "menu item", otherwise the
// id follows it; children missing from the config leave their members as they were constructed.
kvl_menu_item::kvl_menu_item(const std::string& id, const config* cfg)
	: event_name(id.empty() ? "menu item" : "menu item " + id)
{
	if(cfg == nullptr) {
		return;
	}
	image = (*cfg)["image"].str();
	description = (*cfg)["description"];
	needs_select = utils::parse_bool((*cfg)["needs_select"].str(), false);
	if(const config* c = cfg->child("show_if")) {
		show_if = *c;
	}
	if(const config* c = cfg->child("filter_location")) {
		filter_location = *c;
	}
	if(const config* c = cfg->child("command")) {
		command = *c;
	}
}

namespace {

// Variable operations resolve against the installed repository; a record used
// with none installed (a status built before the scenario's events exist)
// stands in for it for the one call.
class repository_fallback
{
public:
	explicit repository_fallback(const game_state& state)
	{
		// A repository that is already installed is left in place, even if it belongs to another
		// record.
		if(variable_repository() == nullptr) {
			manager_.emplace(const_cast<game_state&>(state));
		}
	}

private:
	// Empty when a repository was installed already. Otherwise it is destroyed with the fallback
	// object, at the end of the calling method.
	std::optional<variable_manager> manager_;
};

} // namespace

// The pool starts at the seed with no calls made, the same state seed_random gives for zero calls.
game_state::game_state() : difficulty("NORMAL"), random_seed(std::rand()), random_pool(random_seed), random_calls(0) {}

// The numbers only get a value before the assignment fills in the rest.
game_state::game_state(const game_state& state) : random_seed(0), random_pool(0), random_calls(0)
{
	*this = state;
}

// Written out because the menu items are held by unique_ptr and need a copy of their own. The
// entries of temporaries are not carried over.
game_state& game_state::operator=(const game_state& state)
{
	// Without this check, clearing the menu items would empty the very list that is copied from.
	if(this == &state) {
		return *this;
	}
	label = state.label;
	version = state.version;
	campaign_type = state.campaign_type;
	campaign_define = state.campaign_define;
	campaign_extra_defines = state.campaign_extra_defines;
	campaign = state.campaign;
	abbrev = state.abbrev;
	scenario = state.scenario;
	next_scenario = state.next_scenario;
	completion = state.completion;
	random_seed = state.random_seed;
	random_pool = state.random_pool;
	random_calls = state.random_calls;
	players = state.players;
	clear_menu_items();
	for(const auto& item : state.menu_items) {
		menu_items.emplace(item.first, std::make_unique<kvl_menu_item>(*item.second));
	}
	difficulty = state.difficulty;
	replay_data = state.replay_data;
	starting_pos = state.starting_pos;
	snapshot = state.snapshot;
	last_selected = state.last_selected;
	set_variables(state.variables);
	return *this;
}

// The swapped members leave this record's old contents in the source, while its variables end up
// empty. A move onto itself has to be stopped first, as take_variables would clear what it is
// about to take.
game_state& game_state::operator=(game_state&& state)
{
	if(this == &state) {
		return *this;
	}
	label = std::move(state.label);
	version = std::move(state.version);
	campaign_type = std::move(state.campaign_type);
	campaign_define = std::move(state.campaign_define);
	campaign_extra_defines = std::move(state.campaign_extra_defines);
	campaign = std::move(state.campaign);
	abbrev = std::move(state.abbrev);
	scenario = std::move(state.scenario);
	next_scenario = std::move(state.next_scenario);
	completion = std::move(state.completion);
	random_seed = state.random_seed;
	random_pool = state.random_pool;
	random_calls = state.random_calls;
	players.swap(state.players);
	menu_items.swap(state.menu_items);
	difficulty = std::move(state.difficulty);
	replay_data.swap(state.replay_data);
	starting_pos.swap(state.starting_pos);
	snapshot.swap(state.snapshot);
	last_selected = state.last_selected;
	take_variables(state.variables);
	return *this;
}

game_state::~game_state()
{
	clear_menu_items();
}

// Returns a reference to write through, so the lookup is made with true, unlike the reading and
// clearing methods, which pass false.
translatable_string& game_state::get_variable(const std::string& varname)
{
	repository_fallback fallback(*this);
	variable_info info(varname, true, variable_kind::scalar);
	if(!info.is_valid) {
		// Refused as too large: the value goes nowhere.
		return temporaries[varname];
	}
	return info.as_scalar();
}

const translatable_string& game_state::get_variable_const(const std::string& varname) const
{
	repository_fallback fallback(*this);
	variable_info info(varname, false, variable_kind::scalar);
	if(!info.is_valid) {
		// The returned reference needs an object that outlives the call, and the variables
		// themselves are not to gain an entry by being read.
		return temporaries[varname];
	}
	return info.as_scalar();
}

void game_state::set_variable(const std::string& varname, const translatable_string& value)
{
	// The length is counted in bytes. A value that is refused leaves the variable as it was.
	if(value.value().size() > utils::max_text_length) {
		ERR_LOG(lg::log_domain_engine) << "a value longer than " << utils::max_text_length << " bytes is not stored in "
									   << varname << "\n";
		return;
	}
	get_variable(varname) = value;
}

config& game_state::get_variable_cfg(const std::string& varname)
{
	repository_fallback fallback(*this);
	variable_info info(varname, true, variable_kind::container);
	if(!info.is_valid) {
		// The entry for this name is used again if there is one, and emptied so that nothing from
		// an earlier refused call shows up.
		config& scratch = temporaries.child(varname) ? *temporaries.child(varname) : temporaries.add_child(varname);
		scratch.clear();
		return scratch;
	}
	return info.as_container();
}

// Appends a child and leaves those of the same name in place, so repeated calls build up an array.
// When the place is refused, the caller still gets a copy of the value to work on.
config& game_state::add_variable_cfg(const std::string& varname, const config& value)
{
	repository_fallback fallback(*this);
	variable_info info(varname, true, variable_kind::array);
	if(!info.is_valid) {
		config& scratch = temporaries.child(varname) ? *temporaries.child(varname) : temporaries.add_child(varname);
		scratch = value;
		return scratch;
	}
	return info.target->add_child(info.leaf_name, value);
}

void game_state::clear_variable_cfg(const std::string& varname)
{
	repository_fallback fallback(*this);
	variable_info info(varname, false, variable_kind::container);
	if(!info.is_valid) {
		return;
	}
	// With an index only that child goes, counted from 0: index 1 of three removes the second.
	// Without one, the children of that name go together.
	if(info.has_index) {
		info.target->remove_child(info.leaf_name, info.leaf_index);
	} else {
		info.target->clear_children(info.leaf_name);
	}
}

void game_state::clear_variable(const std::string& varname)
{
	repository_fallback fallback(*this);
	variable_info info(varname, false, variable_kind::any);
	if(!info.is_valid) {
		return;
	}
	if(info.has_index) {
		info.target->remove_child(info.leaf_name, info.leaf_index);
	} else {
		// Without an index the name may stand for containers, for a plain value or for both, so
		// both are removed.
		info.target->clear_children(info.leaf_name);
		info.target->remove_attribute(info.leaf_name);
	}
}

// Works on a copy, because take_variables empties the config it is given.
void game_state::set_variables(const config& vars)
{
	config copy = vars;
	take_variables(copy);
}

void game_state::take_variables(config& vars)
{
	if(!variables.empty()) {
		// The old variables are written out only if the warning will be logged, which spares the
		// work otherwise.
		if(!lg::logger_warning.dont_log(lg::log_domain_engine)) {
			std::ostringstream old;
			write_kvl(old, variables);
			lg::logger_warning.get_stream(lg::log_domain_engine) << "clobbering the game_state variables\n"
																 << old.str();
		}
	}
	// Cleared before the swap, so the caller's config comes back empty and not with the old
	// variables.
	variables.clear();
	variables.swap(vars);
}

// Puts the generator where it stood after that many draws: with calls at 3, the next get_random
// returns the fourth number of the seed's sequence.
void game_state::seed_random(std::int32_t seed, std::uint32_t calls)
{
	random_seed = seed;
	random_pool = game_random::advance(seed, calls);
	random_calls = calls;
	DBG_LOG(lg::log_domain_engine) << "Seeded random with " << random_seed << " with " << random_calls
								   << " calls, pool is now at " << random_pool << "\n";
}

// Counter and pool move together, which keeps random_pool equal to advance(random_seed,
// random_calls). Changing one alone would break restoring from the seed and the count.
int game_state::get_random()
{
	++random_calls;
	random_pool = game_random::step(random_pool);
	DBG_LOG(lg::log_domain_engine) << "pulled user random " << random_pool << " for call " << random_calls << "\n";
	return game_random::value_of(random_pool);
}

void game_state::clear_menu_items()
{
	menu_items.clear();
}

void game_state::set_menu_items(const config::child_list& menu_items_cfg)
{
	clear_menu_items();
	for(const config* item : menu_items_cfg) {
		const std::string id = (*item)["id"].base_str();
		// The first item with an id wins; later ones are logged and skipped.
		if(menu_items.count(id) != 0) {
			WRN_LOG(lg::log_domain_engine) << "duplicate menu item (" << id << ") while loading gamestate\n";
			continue;
		}
		menu_items.emplace(id, std::make_unique<kvl_menu_item>(id, item));
	}
}
