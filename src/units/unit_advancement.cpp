// Advancing a unit to another type, the advancement options it may take, and
// how its progress is shown (experience bar colour, sidebar icons).

#include "units/unit.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>

// Resets the unit to its base state, lays the target type's config over the node, copies the
// type's figures into the fields, saves that as the new base, and only then adds traits and
// modifications. The order matters, since each step reads what the ones before it left. The type
// must not be null. The variant used is picked by the gender and variation the unit has on entry.
void unit::advance_to(const unit_type* t, bool use_traits, name_random_generator* generator)
{
	const unit_type& target = t->gender_variant(gender_).get_variation(variation_);
	const config& tcfg = target.get_cfg();

	restore_base_state();
	node_.clear_children("animation");
	node_.clear_children("attack");
	node_.clear_children("abilities");
	movement_cost_cache_.clear();

	// The parent's config goes in before the type's own, so the type has the last word where both
	// set a key.
	if(const movement_type* parent = target.movement_type().parent()) {
		node_.merge_with(parent->get_cfg());
	}

	// A portrait of the unit's own (from an effect or a scenario) survives; the
	// old type's portrait gives way to the new type's.
	bool keep_profile = false;
	// Must be taken before the merge below, which would overwrite it. With no type id yet, or one
	// that type() cannot resolve, there is nothing to compare and the new type's portrait is used.
	std::string profile;
	if(!type_id_.empty()) {
		if(const unit_type* current = type()) {
			const unit_type& old = current->gender_variant(gender_).get_variation(variation_);
			if(old.get_cfg()["profile"] != get_cfg()["profile"]) {
				keep_profile = true;
				profile = get_cfg()["profile"].str();
			}
		}
	}
	node_.merge_with(tcfg);
	if(keep_profile) {
		node_["profile"] = profile;
	}
	node_.clear_children("male");
	node_.clear_children("female");
	// The attacks live in attacks_ and are written from there; a second copy
	// in the node would only be carried along by every copy of the unit.
	node_.clear_children("attack");

	advances_to_ = target.advances_to();
	race_ = target.race_ptr();
	language_name_ = tcfg["name"];
	node_["unit_description"] = target.unit_description();
	undead_variation_ = tcfg["undead_variation"].str();
	max_experience_ = target.experience_needed(false);
	level_ = clamped_atoi(tcfg["level"].c_str());
	alignment_ = target.alignment();
	alpha_ = target.alpha();
	hitpoints_ = max_hitpoints_ = clamped_atoi(tcfg["hitpoints"].c_str());
	max_moves_ = clamped_atoi(tcfg["movement"].c_str());
	// The zone of control follows the level alone: level 0 exerts none.
	zoc_ = level_;
	attacks_ = target.attacks();
	value_ = clamped_atoi(tcfg["cost"].c_str());
	flying_ = target.movement_type().is_flying();
	max_attacks_ = lexical_cast_default<int>(tcfg["attacks"].str(), 1);
	animations_ = target.animations();
	flag_rgb_ = target.flag_rgb();

	// The snapshot holds the type's plain figures; taken after the traits and modifications below,
	// it would contain their effects too.
	save_base_state();

	if(utils::parse_bool(get_cfg()["random_gender"].str(), false)) {
		node_["gender"] = gender_string(generate_gender(target, true, nullptr));
	}

	bool changed = false;
	// Either a new type or a gender that no longer matches the recorded one counts as a change.
	// The gender roll has to come first for this test to see it.
	if(target.id() != type_id_ || get_cfg()["gender_id"] != get_cfg()["gender"]) {
		type_id_ = target.id();
		node_["id"] = type_id_;
		node_["gender_id"] = translatable_string(get_cfg()["gender"]);
		changed = true;
	}

	// A missing key counts as true. When it is off, the first argument is true whatever the caller
	// asked for, and no name generator is passed on.
	if(utils::parse_bool(get_cfg()["random_traits"].str(), true)) {
		generate_traits(!use_traits, generator);
	} else {
		generate_traits(true, nullptr);
	}

	apply_modifications();

	// Refilled only now, so the maximum already includes what the modifications did to it.
	if(changed) {
		hitpoints_ = max_hitpoints_;
	}

	game_events::add_events(node_.get_children("event"), type_id_);

	set_state("poisoned", "");
	set_state("slowed", "");
	set_state("stoned", "");
	turn_ended_ = false;
	redrawing_ = false;
	hidden_ = false;
}

// The returned pointers refer to children of the unit's node and become invalid once those are
// changed. An option needs three things: no conflict with a strict_amla rule, a count below
// max_times, and its required advancements already taken.
std::vector<const config*> unit::available_advancements() const
{
	std::vector<const config*> res;
	for(const config* a : node_.get_children("advancement")) {
		const config& adv = *a;
		if(utils::parse_bool(adv["strict_amla"].str(), false) && !advances_to_.empty()) {
			continue;
		}
		// Without max_times the limit is 1, so one earlier pick rules the option out; a max_times
		// of 0 rules it out from the start.
		const unsigned taken = static_cast<unsigned>(modification_count("advance", adv["id"].str()));
		// A minus sign reads as a count that wraps around: "no limit" in effect.
		if(taken >= lexical_cast_default<unsigned>(adv["max_times"].str(), 1u)) {
			continue;
		}
		std::vector<std::string> required = utils::split(adv["require_amla"].str());
		// Sorting puts equal ids side by side, so each run's length is the count needed. For
		// "a,b,a" the runs are a twice and b once: the unit must have taken a at least twice and b
		// at least once. An empty list passes.
		std::sort(required.begin(), required.end());
		bool ok = true;
		for(auto it = required.begin(); ok && it != required.end();) {
			const auto next = std::upper_bound(it, required.end(), *it);
			ok = modification_count("advance", *it) >= next - it;
			it = next;
		}
		if(ok) {
			res.push_back(a);
		}
	}
	return res;
}

// Gives one pair per time taken, but only for options still open. With max_times 3, two picks give
// two pairs, and a third gives none because the option has closed.
std::vector<std::pair<std::string, std::string>> unit::advancement_icons() const
{
	std::vector<std::pair<std::string, std::string>> res;
	for(const config* a : available_advancements()) {
		const int taken = modification_count("advance", (*a)["id"].str());
		for(int i = 0; i < taken; ++i) {
			res.emplace_back((*a)["icon"].str(), (*a)["description"].str());
		}
	}
	return res;
}

std::map<std::string, std::string> unit::advancement_icon_map() const
{
	std::map<std::string, std::string> res;
	if(!advances_to_.empty()) {
		std::string targets;
		for(const std::string& id : advances_to_) {
			if(!id.empty()) {
				targets += id + "\n";
			}
		}
		res[game_config::level_image] = targets;
	}
	for(const config* a : available_advancements()) {
		const std::string& image = (*a)["image"].str();
		if(image.empty()) {
			continue;
		}
		// Indexing creates the entry, so an image without a description still appears, with an
		// empty tip. Options sharing an image have their descriptions joined, one per line.
		std::string& tip = res[image];
		const std::string& description = (*a)["description"].str();
		if(!description.empty()) {
			tip += description + "\n";
		}
	}
	return res;
}

// Counts the kills still needed, in steps of kill_experience. If that were 8, then 8 or less left
// is near, 9 to 16 mid and 17 to 24 far. The subtraction is done in the wider type so that it
// cannot overflow.
unit_color unit::xp_color() const
{
	const long long left = static_cast<long long>(max_experience()) - experience_;
	const long long k = game_config::kill_experience;
	const bool near = left <= k, mid = left <= 2 * k, far = left <= 3 * k;
	const auto rgb = [](int r, int g, int b) {
		unit_color c;
		c.r = static_cast<std::uint8_t>(r);
		c.g = static_cast<std::uint8_t>(g);
		c.b = static_cast<std::uint8_t>(b);
		return c;
	};
	// Units with a type to advance to never reach the second palette. When more than three steps
	// away they fall through to the last colour, which units with no options at all share.
	if(!advances_to_.empty()) {
		if(near) {
			return rgb(255, 255, 255);
		}
		if(mid) {
			return rgb(150, 255, 255);
		}
		if(far) {
			return rgb(0, 205, 205);
		}
	} else if(!available_advancements().empty()) {
		if(near) {
			return rgb(225, 0, 255);
		}
		if(mid) {
			return rgb(169, 30, 255);
		}
		if(far) {
			return rgb(139, 0, 237);
		}
		return rgb(100, 0, 150);
	}
	return rgb(0, 160, 225);
}
