// Reading a unit from its [unit] node: a saved or stored unit is rebuilt from
// its own values; a node that names another type (or another gender) becomes
// that type first, and the node's later keys override it.

#include "units/unit.hpp"

#include "base/color_range.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "replay/random.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#define ERR_NG ERR_LOG(lg::log_domain_engine)

namespace {

bool is_empty(const translatable_string& v)
{
	return !v.translatable() && v.value().empty();
}

bool are_equal(const translatable_string& a, const translatable_string& b)
{
	return a.translatable() == b.translatable() && a.value() == b.value();
}

/**
 * The leading integer of a value (after white space, with a sign), @a def when
 * there is none or it does not fit: what a stream conversion gives, without
 * building a stream for each of the many numbers of a unit.
 */
int read_int(const translatable_string& text, int def)
{
	// One past INT_MAX's magnitude still fits INT_MIN; anything larger is no int.
	const leading_integer n = scan_leading_integer(text.str(), static_cast<unsigned long long>(INT_MAX) + 2);
	if(!n.found || n.magnitude > static_cast<unsigned long long>(INT_MAX) + (n.negative ? 1 : 0)) {
		return def;
	}
	const long long value = n.negative ? -static_cast<long long>(n.magnitude) : static_cast<long long>(n.magnitude);
	return static_cast<int>(value);
}

int read_int(const config& cfg, const char* key, int def)
{
	return read_int(cfg[key], def);
}

bool read_bool(const config& cfg, const char* key, bool def)
{
	return utils::parse_bool(cfg[key].str(), def);
}

std::vector<std::string> read_list(const config& cfg, const char* key)
{
	std::vector<std::string> res = utils::split(cfg[key].str());
	if(res.size() == 1 && res.front().empty()) {
		res.clear();
	}
	return res;
}

/** Whether merging @a own into @a theirs would change nothing: its values are all theirs already. */
bool repeats(const config& own, const config& theirs)
{
	if(own.child_count() != 0) {
		return false;
	}
	for(const auto& v : own.values()) {
		const auto it = theirs.values().find(v.first);
		if(it == theirs.values().end() || !are_equal(it->second, v.second)) {
			return false;
		}
	}
	return true;
}

/** The children dropped after reading: what the animation list holds. */
const char* const animation_tags[] = {"animation", "defend", "teleport_anim", "extra_anim", "death", "movement_anim",
	"standing_anim", "healing_anim", "victory_anim", "idle_anim", "levelin_anim", "levelout_anim", "healed_anim",
	"poison_anim", "attack_anim", "leading_anim", "recruit_anim"};

} // namespace

void unit::drop_animation_markup(config& node)
{
	// Most nodes have none of them: one walk over the few children says so.
	const bool has_animations = std::any_of(node.ordered_begin(), node.ordered_end(), [](const auto& child) {
		return std::find(std::begin(animation_tags), std::end(animation_tags), child.key) != std::end(animation_tags);
	});
	if(has_animations) {
		for(const char* tag : animation_tags) {
			node.clear_children(tag);
		}
	}
}

unit::unit(const game_data* gamedata, const config& cfg, bool use_traits)
	: unit(blank_tag(), gamedata, nullptr, nullptr, nullptr, nullptr, 0, std::string())
{
	read(cfg, use_traits, nullptr);
	turn_ended_ = false;
	redrawing_ = false;
	hidden_ = false;
	draw_offset_ = 0;
}

unit::unit(const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
	const std::vector<team>* teams, const config& cfg, bool use_traits, name_random_generator* generator)
	: unit(blank_tag(), gamedata, unitmap, map, status, teams, 0, std::string())
{
	read(cfg, use_traits, generator);
	turn_ended_ = false;
	redrawing_ = false;
	hidden_ = false;
	draw_offset_ = 0;
	game_config::add_color_info(cfg);
}

void unit::read(const config& cfg, bool use_traits, name_random_generator* generator)
{
	if(gamedata_ == nullptr) {
		std::fputs("src/units/unit_read.cpp: Assertion failed: gamedata_ != NULL\n", stderr);
		std::abort();
	}
	// The values read more than once, looked up once.
	const translatable_string& id = cfg["id"];
	const translatable_string& type = cfg["type"];
	const translatable_string& moves = cfg["moves"];
	const translatable_string& gender_value = cfg["gender"];
	if(is_empty(id) && is_empty(type)) {
		throw game::load_game_failed("Attempt to de-serialize an empty unit");
	}
	// The children kept elsewhere or rebuilt below are not copied only to be dropped.
	node_ = config(cfg, {"variables", "modifications", "attack"});

	side_ = read_int(cfg, "side", 0);
	if(side_ == 0) {
		side_ = 1;
	}
	check_side_number(side_);

	const bool id_set = !is_empty(id);
	hitpoints_ = 1;
	max_hitpoints_ = read_int(cfg, "max_hitpoints", 1);
	max_moves_ = read_int(cfg, "max_moves", 0);
	max_experience_ = read_int(cfg, "max_experience", 0);

	const std::string& type_text = type.str();
	const auto type_it = gamedata_->unit_types.find(type_text);
	const bool type_known = type_it != gamedata_->unit_types.end();

	// A random gender of a type nobody knows stays male.
	if(read_bool(cfg, "random_gender", false)) {
		if(type_known) {
			gender_ = generate_gender(type_it->second, true, generator);
		} else {
			ERR_NG << "no valid unit_type found for unit KVL id \"" << type_text << "\"!\n";
		}
	} else {
		gender_ = string_to_gender(gender_value.str(), unit_race::MALE);
	}

	const std::string& variation = cfg["variation"].str();
	variation_ = variation;
	given_description_ = cfg["description"].str();
	user_description_ = cfg["user_description"].str();
	const translatable_string unit_description = cfg["unit_description"];
	description_ = given_description_;
	if(description_.empty()) {
		const int n = generator != nullptr ? generator->get_random() : get_random();
		char buf[80];
		std::snprintf(buf, sizeof(buf), "%s-%d", type_text.c_str(), n);
		description_ = buf;
	}
	if(given_description_.empty()) {
		given_description_ = type_text;
	}
	role_ = cfg["role"].str();
	ai_special_ = cfg["ai_special"].str();
	overlays_ = read_list(cfg, "overlays");

	if(const config* vars = cfg.child("variables")) {
		variables_ = *vars;
	} else {
		variables_.clear();
	}
	advances_to_ = read_list(cfg, "advances_to");
	name_ = cfg["name"].str();
	language_name_ = cfg["language_name"];
	undead_variation_ = cfg["undead_variation"].str();
	flag_rgb_ = cfg["flag_rgb"].str();
	alpha_ = read_int(cfg, "alpha", 0);
	level_ = read_int(cfg, "level", 0);
	value_ = read_int(cfg, "value", 0);

	facing_ = map_location::parse_direction(cfg["facing"].str());
	if(facing_ == map_location::ndirections) {
		facing_ = map_location::south_east;
	}
	recruits_ = read_list(cfg, "recruits");
	attacks_left_ = read_int(cfg, "attacks_left", 0);

	if(const config* mods = cfg.child("modifications")) {
		modifications_ = *mods;
	}
	type_id_.clear();

	const bool re_resolve = (!is_empty(type) && !are_equal(type, id)) || !are_equal(cfg["gender_id"], gender_value);
	if(re_resolve) {
		if(!type_known) {
			utils::string_map symbols;
			symbols["type"] = type_text;
			const std::string msg = utils::expand_variables_from_map(sgettext("Unknown unit type '$type|'"), symbols);
			ERR_NG << "unit of type " << type_text << " not found!\n";
			throw game::game_error(msg);
		}
		advance_to(&type_it->second.gender_variant(gender_), use_traits, generator);
		attacks_left_ = max_attacks_;
		if(is_empty(moves)) {
			moves_ = max_moves_;
		}
		if(moves_ < 0) {
			moves_ = 0;
			attacks_left_ = 0;
		}
	}

	type_id_ = !is_empty(node_["id"]) ? node_["id"].str() : node_["type"].str();

	const translatable_string& race = cfg["race"];
	if(!(re_resolve && is_empty(race))) {
		const auto r = gamedata_->races.find(race.str());
		race_ = r != gamedata_->races.end() ? &r->second : &default_race();
	}
	variation_ = variation;

	// The stored maximum is what the unit had: a unit with two attacks a turn
	// keeps both across a save and a load.
	const translatable_string& max_attacks = cfg["max_attacks"];
	if(!(re_resolve && is_empty(max_attacks))) {
		max_attacks_ = std::max(0, read_int(max_attacks, 0));
	}
	const translatable_string& zoc = cfg["zoc"];
	if(!(re_resolve && is_empty(zoc))) {
		zoc_ = read_int(zoc, 0);
	}
	const translatable_string& flying = cfg["flying"];
	if(!is_empty(flying)) {
		flying_ = utils::parse_bool(flying.str(), false);
	}
	if(!is_empty(unit_description)) {
		node_["unit_description"] = unit_description;
	}
	const translatable_string& profile = cfg["profile"];
	if(!is_empty(profile) && !id_set) {
		node_["profile"] = profile;
	}

	const unit_type* found = type_known ? &type_it->second.gender_variant(gender_).get_variation(variation_) : nullptr;

	if(!re_resolve) {
		attacks_.clear();
		if(found == nullptr) {
			attacks_.reserve(cfg.get_children("attack").size());
			for(const config* a : cfg.get_children("attack")) {
				attacks_.emplace_back(*a);
			}
		} else {
			if(is_empty(node_["unit_description"])) {
				node_["unit_description"] = found->unit_description();
			}
			// The i-th attack of the node overrides the i-th of the type; the
			// node's further attacks are added.
			const auto& theirs = found->get_cfg().get_children("attack");
			const auto& own = cfg.get_children("attack");
			attacks_.reserve(std::max(theirs.size(), own.size()));
			for(std::size_t i = 0; i < theirs.size() || i < own.size(); ++i) {
				if(i >= theirs.size()) {
					attacks_.emplace_back(*own[i]);
				} else if(i >= own.size()) {
					attacks_.emplace_back(*theirs[i]);
				} else if(repeats(*own[i], *theirs[i])) {
					// A saved attack is mostly the type's own: nothing to merge.
					attacks_.emplace_back(*theirs[i]);
				} else {
					config merged = *theirs[i];
					merged.merge_with(*own[i]);
					attacks_.emplace_back(merged);
				}
			}
		}
	}
	node_.clear_children("attack");

	if(const config* status = cfg.child("status")) {
		for(const auto& s : status->values()) {
			status_[s.first == "stone" ? std::string("stoned") : s.first] = s.second.str();
		}
		node_.clear_children("status");
	}
	if(ai_special_ == "guardian") {
		set_state("guardian", "yes");
	}

	if(re_resolve || found == nullptr) {
		animations_.clear();
		initialize_anims(animations_, node_, "unit type '" + type_id_ + "'");
	} else {
		animations_ = found->animations();
	}
	drop_animation_markup(node_);

	if(!re_resolve) {
		save_base_state();
		if(read_bool(node_, "random_traits", true)) {
			generate_traits(!use_traits, generator);
		}
		apply_modifications();
	}

	const translatable_string& hitpoints = cfg["hitpoints"];
	hitpoints_ = is_empty(hitpoints) ? max_hitpoints_ : read_int(hitpoints, 0);
	// No standing order has one value, whatever was read: none written (-999), 0 or no key at all.
	goto_ = map_location(read_int(cfg, "goto_x", 0) - 1, read_int(cfg, "goto_y", 0) - 1);
	if(!goto_.valid()) {
		goto_ = map_location::null_location;
	}
	if(is_empty(moves)) {
		moves_ = max_moves_;
	} else {
		moves_ = read_int(moves, 0);
		if(moves_ < 0) {
			moves_ = 0;
			attacks_left_ = 0;
		}
	}
	experience_ = read_int(cfg, "experience", 0);
	resting_ = read_bool(cfg, "resting", false);
	unrenamable_ = read_bool(cfg, "unrenamable", false);

	const std::string& align = cfg["alignment"].str();
	if(align == "lawful") {
		alignment_ = unit_type::LAWFUL;
	} else if(align == "neutral") {
		alignment_ = unit_type::NEUTRAL;
	} else if(align == "chaotic") {
		alignment_ = unit_type::CHAOTIC;
	} else if(type_text.empty()) {
		alignment_ = unit_type::NEUTRAL;
	}

	if(read_bool(cfg, "generate_description", false)) {
		user_description_ = race_->generate_name(string_to_gender(node_["gender"].str(), unit_race::MALE), generator);
		node_["generate_description"] = "";
	}

	game_events::add_events(node_.get_children("event"), type_id_);
	if(is_empty(node_["upkeep"])) {
		node_["upkeep"] = "full";
	}
}
