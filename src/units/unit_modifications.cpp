// Traits, objects and advancement options: how one modification changes a
// unit, and how all of them are applied again from the unit's base values.

#include "units/unit.hpp"

// Unit texts are the game's messages, whichever program shows them.
#define GETTEXT_DOMAIN "korvane"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "units/game_data.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Turns a modification's effects into changes to the unit's fields, node, attacks and animations,
// and builds the text that describes them. A newly given modification is recorded in
// modifications_ and then applied; apply_modifications instead rolls the unit back to its base
// values and replays the recorded ones along the same path. On that path add_modification filters
// the effects and counts their repetitions, and apply_effect makes each change. Effects work on
// the values left by earlier ones, so the order of replay shapes the result.
#define ERR_NG ERR_LOG(lg::log_domain_engine)
#define INF_NG INF_LOG(lg::log_domain_engine)

// The replay order, also used to drop temporary entries. Advancements come first and objects last:
// with an advancement of set_total=60 and an object of set_total=50%, the object finds 60 and
// leaves 30; the other way round the unit would end at 60.
const char* const modification_kinds[3] = {"advance", "trait", "object"};

namespace {

/** A message of the game's text domain with its $variables filled. */
std::string unit_message(const char* msgid, const utils::string_map& symbols)
{
	// The message is translated with its variables still in it and filled afterwards, so the
	// catalogue is asked for the fixed pattern and not for a finished sentence.
	return utils::expand_variables_from_map(_(msgid), symbols);
}

int saturate(long long v)
{
	// Clamps where a plain cast would change the value: 3000000000 becomes 2147483647.
	return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

/** "+" unless the amount is negative already. */
std::string signed_amount(const std::string& amount)
{
	return (amount.empty() || amount[0] != '-' ? "+" : "") + amount;
}

/** A "set" amount: a percentage of @a of, or the number itself. */
int set_amount(const std::string& amount, int of)
{
	const int n = clamped_atoi(amount.c_str());
	// Integer division drops the fraction: "50%" of 45 is 2250 / 100, giving 22.
	if(!amount.empty() && amount.back() == '%') {
		// Wide: a large percentage of a large maximum must not overflow.
		return saturate(static_cast<long long>(n) * of / 100);
	}
	return n;
}

// Compares whole items after splitting, so a name that is merely part of a longer listed name does
// not match.
bool listed(const std::string& list, const std::string& item)
{
	const std::vector<std::string> items = utils::split(list);
	return std::find(items.begin(), items.end(), item) != items.end();
}

std::string attack_display_name(const attack_type& a)
{
	return dsgettext("korvane", a.name().c_str());
}

std::string join_descriptions(const std::vector<std::string>& parts)
{
	std::string res;
	for(std::size_t i = 0; i < parts.size(); ++i) {
		if(i != 0) {
			res += _(" and ");
		}
		res += parts[i];
	}
	return res;
}

// Looks at the effects without their type and gender filters, so it may answer true for an effect
// that is later skipped. That costs the caller one unneeded copy and nothing else.
bool has_variation_effect(const config& mod)
{
	for(const config* e : mod.get_children("effect")) {
		if((*e)["apply_to"] == "variation") {
			return true;
		}
	}
	return false;
}

} // namespace

// Keys that the source lacks keep their value in the target. With add, 3 merged with -1 gives 2;
// without it the result is -1. Sums are formed in long long and clamped before being written back
// as text.
void merge_effect_values(config& target, const config& source, bool add)
{
	for(const auto& v : source.values()) {
		const long long base = add ? clamped_atoi(target[v.first].c_str()) : 0;
		target[v.first] = std::to_string(saturate(base + clamped_atoi(v.second.c_str())));
	}
}

// With no_add the modification is already stored and is only being replayed: it is not recorded
// again and its variation effects do nothing. Either way its text is appended to the entry of its
// kind.
void unit::add_modification(const std::string& kind, const config& mod, bool no_add)
{
	// A newly given variation rebuilds the unit from another type, which can
	// fail half-way: keep what the unit was, so that a failure changes nothing.
	std::unique_ptr<unit> before;
	if(!no_add && has_variation_effect(mod)) {
		before = std::make_unique<unit>(*this);
	}
	try {
		if(!no_add) {
			// Recorded before the effects run, but after the copy in before was taken, so that
			// copy does not contain the new entry.
			modifications_.add_child(kind, mod);
		}

		std::vector<std::string> effects_description;
		for(const config* effect : mod.get_children("effect")) {
			const config& e = *effect;
			const std::string& unit_types = e["unit_type"].str();
			// An empty filter lets every unit through. A filtered effect adds neither a change nor
			// a description.
			if(!unit_types.empty() && !listed(unit_types, type_id_)) {
				continue;
			}
			const std::string& genders = e["unit_gender"].str();
			if(!genders.empty() && !listed(genders, gender_string(gender_))) {
				continue;
			}

			const std::string& apply_to = e["apply_to"].str();
			const bool per_level = e["times"] == "per level";
			// The level is read once, before the repetitions start. A level 3 unit gets a "per
			// level" effect three times; any other text in "times" means once.
			int times = per_level ? level_ : 1;
			if(times > max_effect_repetitions) {
				// Levels come from saves and scenarios; repeating an effect for each
				// of two billion levels would hang the game and grow the unit.
				ERR_NG << "effect " << apply_to << " of " << kind << " '" << mod["id"].str() << "' repeated "
					   << max_effect_repetitions << " times instead of " << times << "\n";
				times = max_effect_repetitions;
			}
			if(times < 0) {
				continue;
			}

			std::string description;
			// A level 0 unit gains nothing from a "per level" effect, but its text should still
			// say what each level brings, so the description is worked out without applying
			// anything.
			if(times == 0) {
				description = preview_effect(e, apply_to);
			}
			for(int i = 0; i < times; ++i) {
				// Only the final repetition is told to describe itself, so the text gives the
				// amount of one step, which the "per level" wording below then completes.
				apply_effect(e, apply_to, no_add, i == times - 1, description);
			}
			if(per_level && !description.empty()) {
				utils::string_map symbols;
				symbols["effect_description"] = description;
				description = unit_message(N_("$effect_description per level"), symbols);
			}
			if(!description.empty()) {
				effects_description.push_back(description);
			}
		}

		std::string text;
		if(!mod["description"].empty()) {
			text = mod["description"].str() + " ";
		}
		text += join_descriptions(effects_description);
		// Creates the entry on first use and appends after that. The text therefore grows with
		// each modification of the kind until apply_modifications clears the map.
		translatable_string& entry = modification_texts_[kind];
		if(mod["name"].empty()) {
			if(!text.empty()) {
				entry += text;
			}
		} else {
			utils::string_map symbols;
			symbols["trait_name"] = mod["name"];
			symbols["trait_description"] = text;
			entry += unit_message(N_("$trait_name|: $trait_description "), symbols);
		}
		entry += "\n";
	} catch(const game::error&) {
		if(before) {
			// The halos and animation shown for this object stay with it.
			assign_from(*before);
		}
		// The error goes on to the caller even after the unit was restored, so that it learns the
		// modification did not take hold.
		throw;
	}
}

// Handles one repetition of one effect. An apply_to that matches no branch changes nothing, and
// description is written only by the attack, hitpoints, movement and max_experience branches, on
// the last repetition.
void unit::apply_effect(const config& e, const std::string& apply_to, bool no_add, bool last, std::string& description)
{
	if(apply_to == "variation") {
		// Only a newly given modification may rebuild the unit through advance_to; a replay leaves
		// the variation as it is.
		if(no_add) {
			return;
		}
		// Set before the type lookup, which may throw; add_modification then puts the old unit
		// back from its copy.
		variation_ = e["name"].str();
		if(gamedata_ == nullptr) {
			std::fputs("src/units/unit_modifications.cpp: Assertion failed: gamedata_ != NULL\n", stderr);
			std::abort();
		}
		const auto it = gamedata_->unit_types.find(type_id_);
		if(it == gamedata_->unit_types.end()) {
			ERR_NG << "unit of type " << type_id_ << " not found!\n";
			utils::string_map symbols;
			symbols["type"] = type_id_;
			throw game::game_error(unit_message(N_("Unknown unit type '$type|'"), symbols));
		}
		advance_to(&it->second.get_variation(variation_), false, nullptr);
	} else if(apply_to == "profile") {
		const std::string& portrait = e["portrait"].str();
		if(!portrait.empty()) {
			node_["profile"] = portrait;
		}
		const std::string& desc = e["description"].str();
		if(!desc.empty()) {
			node_["unit_description"] = desc;
		}
	} else if(apply_to == "new_attack") {
		// All three branches that change attacks_ make this call before touching the list; keep
		// that order.
		detach_base_attacks();
		attacks_.emplace_back(e);
	} else if(apply_to == "remove_attacks") {
		detach_base_attacks();
		attacks_.erase(std::remove_if(attacks_.begin(), attacks_.end(),
						   [&](const attack_type& a) { return a.matches_filter(e, false); }),
			attacks_.end());
	} else if(apply_to == "attack") {
		detach_base_attacks();
		std::vector<std::string> names;
		std::string effect_description;
		for(attack_type& a : attacks_) {
			std::string desc;
			if(a.apply_modification(e, &desc) && !desc.empty()) {
				names.push_back(attack_display_name(a));
				// The last changed attack's text stands for all the names listed, as in "sword and
				// bow: +1 damage". preview_effect instead gives each attack its own text.
				effect_description = desc;
			}
		}
		if(last && !names.empty()) {
			utils::string_map symbols;
			symbols["attack_list"] = join_descriptions(names);
			symbols["effect_description"] = effect_description;
			description = unit_message(N_("$attack_list|: $effect_description"), symbols);
		}
	} else if(apply_to == "hitpoints") {
		INF_NG << "applying hitpoint mod..." << hitpoints_ << "/" << max_hitpoints_ << "\n";
		const std::string& set = e["set"].str();
		const std::string& set_total = e["set_total"].str();
		const std::string& increase_total = e["increase_total"].str();
		const std::string& increase = e["increase"].str();
		// The order of these steps matters. A percentage in "set" refers to the maximum before
		// this effect changes it: with a maximum of 40, set=50% and set_total=60 give 20 of 60.
		if(!set.empty()) {
			hitpoints_ = set_amount(set, max_hitpoints_);
		}
		if(!set_total.empty()) {
			max_hitpoints_ = set_amount(set_total, max_hitpoints_);
		}
		if(!increase_total.empty()) {
			max_hitpoints_ = utils::apply_modifier(max_hitpoints_, increase_total, 0);
		}
		// Raised to 1 before heal_full copies the maximum into the current hitpoints.
		if(max_hitpoints_ < 1) {
			max_hitpoints_ = 1;
		}
		const std::string& heal_full = e["heal_full"].str();
		if(!heal_full.empty() && utils::parse_bool(heal_full, false)) {
			hitpoints_ = max_hitpoints_;
		}
		// Comes after the full heal, so an increase can lift the unit above its maximum. The check
		// below cuts that back unless violate_maximum holds some text; its wording is not
		// examined.
		if(!increase.empty()) {
			hitpoints_ = utils::apply_modifier(hitpoints_, increase, 0);
		}
		INF_NG << "modded to " << hitpoints_ << "/" << max_hitpoints_ << "\n";
		if(hitpoints_ > max_hitpoints_ && e["violate_maximum"].empty()) {
			INF_NG << "resetting hp to max\n";
			hitpoints_ = max_hitpoints_;
		}
		// No hitpoint effect can kill a unit: 1 is the least it leaves.
		if(hitpoints_ < 1) {
			hitpoints_ = 1;
		}
		if(last && !increase_total.empty()) {
			description = signed_amount(increase_total) + " " + _("HP");
		}
	} else if(apply_to == "movement") {
		const std::string& increase = e["increase"].str();
		if(!increase.empty()) {
			max_moves_ = utils::apply_modifier(max_moves_, increase, 1);
		}
		// Runs after the increase, so "set" wins when an effect carries both.
		const std::string& set = e["set"].str();
		if(!set.empty()) {
			max_moves_ = clamped_atoi(set.c_str());
		}
		// Remaining moves are cut but never raised. With 3 moves left, a maximum going from 5 to 7
		// leaves 3, and one going down to 2 leaves 2.
		if(moves_ > max_moves_) {
			moves_ = max_moves_;
		}
		if(last && !increase.empty()) {
			description = signed_amount(increase) + " " + _("moves");
		}
	} else if(apply_to == "max_experience") {
		const std::string& increase = e["increase"].str();
		if(!increase.empty()) {
			max_experience_ = utils::apply_modifier(max_experience_, increase, 1);
			if(last) {
				description = signed_amount(increase) + " " + _("XP to advance");
			}
		}
	} else if(apply_to == "loyal") {
		// unit::upkeep reads this node value and charges nothing for it.
		node_["upkeep"] = "loyal";
	} else if(apply_to == "status") {
		const std::string& add = e["add"].str();
		if(!add.empty()) {
			set_state(add, "yes");
		}
		// Removal follows addition, so a state named in both ends up cleared.
		const std::string& remove = e["remove"].str();
		if(!remove.empty()) {
			set_state(remove, "");
		}
	} else if(apply_to == "movement_costs" || apply_to == "defense" || apply_to == "resistance") {
		// The index must name the same node that is changed below: 0 for movement_costs, 1 for
		// defense, 2 for resistance, and 3 for the abilities in the new_ability branch.
		detach_base_node(apply_to == "movement_costs" ? 0 : apply_to == "defense" ? 1 : 2);
		config* mine = node_.child(apply_to);
		if(mine == nullptr) {
			mine = &node_.add_child(apply_to);
		}
		// Values are added to the unit's own unless "replace" is true: a defense of 40 merged with
		// 10 becomes 50, or 10 with replace.
		if(const config* theirs = e.child(apply_to)) {
			merge_effect_values(*mine, *theirs, !utils::parse_bool(e["replace"].str(), false));
		}
		// Both caches hold answers computed from the node just changed and would go on giving the
		// old figures. Resistance is read from the node at each question and has nothing to clear.
		if(apply_to == "movement_costs") {
			movement_cost_cache_.clear();
		} else if(apply_to == "defense") {
			defense_cache_.clear();
		}
	} else if(apply_to == "zoc") {
		const std::string& value = e["value"].str();
		if(!value.empty()) {
			zoc_ = clamped_atoi(value.c_str());
		}
	} else if(apply_to == "new_ability") {
		detach_base_node(3);
		config* mine = node_.child("abilities");
		if(mine == nullptr) {
			mine = &node_.add_child("abilities");
		}
		if(const config* theirs = e.child("abilities")) {
			// Collected first and added afterwards, so each check sees the abilities the unit had
			// before this effect. Two entries of one effect that share an id are therefore both
			// added.
			config to_add;
			for(const auto& a : theirs->all_children()) {
				if(!has_ability_by_id(a.cfg["id"].str())) {
					to_add.add_child(a.key, a.cfg);
				}
			}
			for(const auto& a : to_add.all_children()) {
				mine->add_child(a.key, a.cfg);
			}
		}
	} else if(apply_to == "remove_ability") {
		if(const config* theirs = e.child("abilities")) {
			for(const auto& a : theirs->all_children()) {
				remove_ability_by_id(a.cfg["id"].str());
			}
		}
	} else if(apply_to == "image_mod") {
		INF_NG << "applying image_mod \n";
		const std::string& replace = e["replace"].str();
		if(!replace.empty()) {
			image_mods_ = replace;
		}
		INF_NG << "applying image_mod \n";
		// Appended after any replacement, so replace and add in one effect give the new text
		// followed by the addition.
		image_mods_ += e["add"].str();
		// An unreadable colour is logged and goes no further: the image modification above stays
		// and the remaining effects still run.
		try {
			game_config::add_color_info(e);
		} catch(const bad_lexical_cast&) {
			ERR_NG << "unit " << type_id_ << ": unreadable colour in an image_mod effect\n";
		}
		INF_NG << "applying image_mod \n";
	} else if(apply_to == "new_animation") {
		add_anims(animations_, e, "unit type '" + type_id_ + "'");
	}
}

// Describes an effect without changing the unit, for the case of zero repetitions. Kinds without a
// text here yield an empty string, which the caller leaves out.
std::string unit::preview_effect(const config& e, const std::string& apply_to) const
{
	if(apply_to == "attack") {
		std::string res;
		bool first = true;
		for(const attack_type& a : attacks_) {
			std::string desc;
			if(a.describe_modification(e, &desc) && !desc.empty()) {
				if(!first) {
					res += _(" and ");
				}
				first = false;
				res += attack_display_name(a) + ": " + desc;
			}
		}
		return res;
	}
	if(apply_to == "hitpoints") {
		const std::string& increase_total = e["increase_total"].str();
		return increase_total.empty() ? std::string() : signed_amount(increase_total) + " " + _("HP");
	}
	if(apply_to == "movement") {
		const std::string& increase = e["increase"].str();
		return increase.empty() ? std::string() : signed_amount(increase) + _(" move");
	}
	if(apply_to == "max_experience") {
		const std::string& increase = e["increase"].str();
		return increase.empty() ? std::string() : signed_amount(increase) + " " + _("XP to advance");
	}
	return std::string();
}

void unit::apply_modifications()
{
	LOG_SCOPE(lg::log_domain_general, "apply mods");
	// Without this step a second call would add every increase again on top of the first. The base
	// values must have been saved before, as read does just ahead of its call.
	restore_base_state();
	modification_texts_.clear();
	traits_text_ = translatable_string();
	is_fearless_ = false;
	is_healthy_ = false;

	std::vector<std::string> names;
	for(config* t : modifications_.get_children("trait")) {
		const config& trait = *t;
		const translatable_string& id = trait["id"];
		// These flags follow from the trait's id alone, not from its effects; end_turn uses the
		// healthy one.
		if(id == "fearless") {
			is_fearless_ = true;
		}
		if(id == "healthy") {
			is_healthy_ = true;
		}
		// A name for the unit's gender goes before the plain "name". It is also written into the
		// stored trait, which must happen before the replay below because add_modification takes
		// the name from there.
		const translatable_string shown = gender_ == unit_race::FEMALE ? trait["female_name"] : trait["male_name"];
		if(!shown.empty()) {
			names.push_back(shown.str());
			(*t)["name"] = shown;
		} else if(!trait["name"].empty()) {
			names.push_back(trait["name"].str());
		}
	}

	for(const char* kind : modification_kinds) {
		// A copy of the list: applying changes the unit, never this node's children.
		const config::child_list mods = modifications_.get_children(kind);
		for(const config* m : mods) {
			LOG_SCOPE(lg::log_domain_general, "add mod");
			// Passing true keeps the replay from storing every modification a second time.
			add_modification(kind, *m, true);
		}
	}

	std::string joined;
	for(std::size_t i = 0; i < names.size(); ++i) {
		joined += (i != 0 ? ", " : "") + names[i];
	}
	traits_text_ = joined;
}

const translatable_string& unit::modification_description(const std::string& kind) const
{
	// Static, so that the returned reference stays valid when the kind has no text.
	static const translatable_string none;
	const auto it = modification_texts_.find(kind);
	return it != modification_texts_.end() ? it->second : none;
}

void unit::drop_temporary_modifications()
{
	for(const char* kind : modification_kinds) {
		// The index stays put after a removal because the next entry moves into the freed place,
		// and the list is fetched anew each time since its length has changed. Only the record
		// goes; effects already applied last until the next apply_modifications.
		for(std::size_t i = 0; i < modifications_.get_children(kind).size();) {
			const config& m = *modifications_.get_children(kind)[i];
			const translatable_string& duration = m["duration"];
			if(duration == "forever" || duration == "") {
				++i;
			} else {
				modifications_.remove_child(kind, i);
			}
		}
	}
}

void unit::new_scenario()
{
	role_.clear();
	ai_special_.clear();
	goto_ = map_location();
	// Dropping comes before the replay so that expired effects vanish from the values, and healing
	// comes after it so that it uses the final maximum.
	drop_temporary_modifications();
	apply_modifications();
	hitpoints_ = max_hitpoints_;
	// Cleared after the replay, since a "status" effect among the modifications may just have set
	// one of these again.
	set_state("slowed", "");
	set_state("poisoned", "");
	set_state("stoned", "");
}
