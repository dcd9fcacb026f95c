/*
 * Builds one weapon from its [attack] node and lets [effect] nodes filter, change or describe it.
 * The constructor copies the node and reads its values into separate fields; later changes go to
 * those fields, while the copied node is altered only in its [specials] child. Applying and
 * describing an effect both start with matches_filter and word the result with the same helper, so
 * their answers and texts agree.
 */
#include "units/attack_type.hpp"

#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <vector>

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}

/** A weight: the decimal at the start of the text, 1.0 when there is none. */
double read_weight(const translatable_string& value)
{
	return lexical_cast_default<double>(value.str(), 1.0);
}

/**
 * Appends "+5 damage" style text for the modifier @a value; @a singular and
 * @a plural name the quantity. A value without a leading integer changes
 * nothing and has no count to word it with, so it adds no text.
 */
void describe_change(std::string& out, const std::string& value, const char* singular, const char* plural)
{
	int count = 0;
	if(!lexical_cast_detail::stream_convert(value, count)) {
		return;
	}
	// A value without a minus sign gets a plus: "5" becomes "+5 damage", "20%" becomes "+20%
	// damage", and "-2" stays as it is.
	if(value[0] != '-') {
		out += '+';
	}
	out += value;
	out += ' ';
	out += sngettext(singular, plural, count);
}

} // namespace

attack_type::attack_type(const config& cfg)
	: cfg_(cfg)
	, description_(cfg["description"])
	, id_(cfg["name"].str())
	, type_(cfg["type"].str())
	, icon_(cfg["icon"].str())
	, range_(cfg["range"].base_str())
	, damage_(clamped_atoi(cfg["damage"].c_str()))
	, num_attacks_(clamped_atoi(cfg["number"].c_str()))
	, attack_weight_(read_weight(cfg["attack_weight"]))
	, defense_weight_(read_weight(cfg["defense_weight"]))
{
	if(description_.str().empty()) {
		description_ = gettext_or_empty(id_);
	}
	// With the id "sword" and no icon given, the path is "attacks/sword.png". It is worked out
	// once, so a later set_name leaves the icon alone.
	if(icon_.empty()) {
		icon_ = id_.empty() ? "attacks/blank-attack.png" : "attacks/" + id_ + ".png";
	}
}

// An empty list sets no condition. Within a list one hit is enough, but every list given must have
// one: range "melee,ranged" with type "blade" takes a blade weapon of either range.
bool attack_type::matches_filter(const config& filter, bool self) const
{
	const std::vector<std::string> ranges = utils::split(filter["range"].str());
	const std::vector<std::string> names = utils::split(filter["name"].str());
	const std::vector<std::string> types = utils::split(filter["type"].str());
	const std::string& special = filter["special"].str();

	if(!ranges.empty() && !contains(ranges, range_)) {
		return false;
	}
	if(!names.empty() && !contains(names, id_)) {
		return false;
	}
	if(!types.empty() && !contains(types, type_)) {
		return false;
	}
	// The simple check asks only whether the weapon carries such a special, so no fight needs to
	// be bound.
	if(!self && !special.empty()) {
		return get_special_bool(special, true);
	}
	return true;
}

bool attack_type::apply_modification(const config& effect, std::string* description)
{
	// Tested before anything is written, so the filter sees the name, type and specials from
	// before this effect.
	if(!matches_filter(effect, false)) {
		return false;
	}

	const translatable_string& set_name = effect["set_name"];
	const translatable_string& set_desc = effect["set_description"];
	const translatable_string& set_type = effect["set_type"];
	const translatable_string& del_specials = effect["remove_specials"];
	const config* set_specials = effect.child("set_specials");
	const std::string& increase_damage = effect["increase_damage"].str();
	const std::string& increase_attacks = effect["increase_attacks"].str();
	const translatable_string& set_attack_weight = effect["attack_weight"];
	const translatable_string& set_defense_weight = effect["defense_weight"];

	std::string desc;

	// Replaces the id that later "name" filters compare with; the displayed name changes only
	// through set_description.
	if(!set_name.empty()) {
		id_ = set_name.str();
	}
	if(!set_desc.str().empty()) {
		description_ = set_desc;
	}
	if(!set_type.empty()) {
		type_ = set_type.str();
	}

	// Removal goes by the "id" of each special, not its tag. The survivors are copied out first,
	// because clearing the children ends the node that the pointer refers to.
	if(!del_specials.empty()) {
		const std::vector<std::string> dsl = utils::split(del_specials.str());
		if(const config* specials = cfg_.child("specials")) {
			config kept;
			for(const auto& sp : specials->all_children()) {
				if(!contains(dsl, sp.cfg["id"].str())) {
					kept.add_child(sp.key, sp.cfg);
				}
			}
			cfg_.clear_children("specials");
			cfg_.add_child("specials", kept);
		}
	}

	// Runs after the removal, so an effect that removes "poison" and appends a new special with
	// that id ends up with the new one. Any mode but "append", an absent one included, drops all
	// earlier specials.
	if(set_specials != nullptr) {
		if((*set_specials)["mode"] != "append") {
			cfg_.clear_children("specials");
		}
		// Looked up afresh, since the steps above may have replaced the node or left none.
		config* target = cfg_.child("specials");
		if(target == nullptr) {
			target = &cfg_.add_child("specials");
		}
		for(const auto& sp : set_specials->all_children()) {
			target->add_child(sp.key, sp.cfg);
		}
	}

	// Works on the present damage, so the result of several effects builds up in the order they
	// are applied.
	if(!increase_damage.empty()) {
		damage_ = utils::apply_modifier(damage_, increase_damage, 1);
		if(description != nullptr) {
			describe_change(desc, increase_damage, N_("damage"), N_("damage"));
		}
	}
	if(!increase_attacks.empty()) {
		num_attacks_ = utils::apply_modifier(num_attacks_, increase_attacks, 1);
		if(description != nullptr) {
			describe_change(desc, increase_attacks, N_("strike"), N_("strikes"));
		}
	}

	// Weights are replaced, not adjusted; text that does not start with a number gives 1.0.
	if(!set_attack_weight.empty()) {
		attack_weight_ = read_weight(set_attack_weight);
	}
	if(!set_defense_weight.empty()) {
		defense_weight_ = read_weight(set_defense_weight);
	}

	// Overwrites the caller's text, with an empty string when neither damage nor strikes change.
	if(description != nullptr) {
		*description = desc;
	}
	return true;
}

// Needs only the effect's own texts, not the resulting numbers, so it can run before or after the
// change as long as the filter still matches.
bool attack_type::describe_modification(const config& effect, std::string* description) const
{
	if(!matches_filter(effect, false)) {
		return false;
	}
	const std::string& increase_damage = effect["increase_damage"].str();
	const std::string& increase_attacks = effect["increase_attacks"].str();
	std::string desc;
	if(!increase_damage.empty()) {
		describe_change(desc, increase_damage, N_("damage"), N_("damage"));
	}
	if(!increase_attacks.empty()) {
		describe_change(desc, increase_attacks, N_("strike"), N_("strikes"));
	}
	if(description != nullptr) {
		*description = desc;
	}
	return true;
}

bool attack_type::has_special(const std::string& special) const
{
	const config* specials = cfg_.child("specials");
	if(specials == nullptr) {
		return false;
	}
	// Compares ids whatever the tag, and looks at this weapon's own specials only, not at the
	// opponent's or at whether they are in force.
	for(const auto& sp : specials->all_children()) {
		if(sp.cfg["id"] == special) {
			return true;
		}
	}
	return false;
}
