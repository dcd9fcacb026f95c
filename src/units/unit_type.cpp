/*
 * Builds a unit type from its configuration node and answers queries about it. Building recurses:
 * a variation or gender variant becomes a complete nested type with a node of its own, either
 * merged with the outer one or standing alone. Building comes first and advancements are linked
 * afterwards, since building resets the list of targets. Some values are derived once and stored,
 * others are parsed from the kept node at each call, and the id and animations are filled in on
 * first use. One static percentage is shared by the types and applied when the needed experience
 * is asked for, not when it is stored.
 */
#include "units/unit_type.hpp"

#include "base/color_range.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <climits>

#define ERR_CF ERR_LOG(lg::log_domain_config)
#define WRN_CF WRN_LOG(lg::log_domain_config)
#define INF_CF INF_LOG(lg::log_domain_config)

int unit_type::experience_accelerator_ = 100;

namespace {

const unit_race& default_race()
{
	// Static, so that the pointer a type keeps to it stays valid until the program ends.
	static const unit_race race;
	return race;
}

/** Exactly @a text, and not marked translatable. */
bool is_exactly(const translatable_string& value, const char* text)
{
	return value == text;
}

// Blank entries vanish: "a, ,b" gives "a" and "b", and a text of commas alone gives an empty list.
std::vector<std::string> split_list(const std::string& text)
{
	return utils::split(text, ',', utils::REMOVE_EMPTY | utils::STRIP_SPACES);
}

} // namespace

// The race stays null until the type is built, which is why race() and num_traits() test for it.
unit_type::unit_type()
	: race_(nullptr), alpha_(0), zoc_(false), hide_help_(false), experience_needed_(0), alignment_(NEUTRAL)
{
}

unit_type::unit_type(const config& cfg, const movement_type_map& mv_types, const race_map& races,
	const config::child_list& traits)
	: unit_type()
{
	build(cfg, mv_types, races, traits);
}

// The id is left empty because id() works it out again from the copied node. Nested types are held
// by unique_ptr and cannot be copied in the list above, so the body clones them, recursing through
// this constructor.
unit_type::unit_type(const unit_type& o)
	: variations_()
	, cfg_(o.cfg_)
	, race_(o.race_)
	, alpha_(o.alpha_)
	, abilities_(o.abilities_)
	, ability_tooltips_(o.ability_tooltips_)
	, id_()
	, zoc_(o.zoc_)
	, hide_help_(o.hide_help_)
	, advances_to_(o.advances_to_)
	, advances_from_(o.advances_from_)
	, experience_needed_(o.experience_needed_)
	, alignment_(o.alignment_)
	, movement_type_(o.movement_type_)
	, possible_traits_(o.possible_traits_)
	, genders_(o.genders_)
	, animations_(o.animations_)
	, flag_rgb_(o.flag_rgb_)
{
	for(int g = 0; g < unit_race::NUM_GENDERS; ++g) {
		if(o.gender_types_[g]) {
			gender_types_[g] = std::make_unique<unit_type>(*o.gender_types_[g]);
		}
	}
	for(const auto& v : o.variations_) {
		variations_.emplace(v.first, std::make_unique<unit_type>(*v.second));
	}
}

unit_type::~unit_type()
{
	for(auto& g : gender_types_) {
		g.reset();
	}
	variations_.clear();
}

// Expects a freshly constructed type: possible traits are appended to those already held, and a
// variation whose name is already present is kept as it is. The node is copied, so the caller's
// stays unchanged.
void unit_type::build(const config& cfg, const movement_type_map& mv_types, const race_map& races,
	const config::child_list& traits)
{
	const std::string& id = cfg["id"].str();
	build_at(config(cfg), mv_types, races, traits, 0, id.empty() ? cfg["name"].str() : id);
}

// The order of the steps matters. The node is stored first because the rest reads it, and the
// alignment is settled before the race's traits, which are filtered by it.
void unit_type::build_at(config cfg, const movement_type_map& mv_types, const race_map& races,
	const config::child_list& traits, int depth, const std::string& where)
{
	cfg_ = std::move(cfg);
	// Drops an id cached from an earlier node; the next id() call reads the new one.
	id_.clear();
	movement_type_ = ::movement_type(cfg_, nullptr);
	alpha_ = 256;

	for(const config* t : traits) {
		possible_traits_.add_child("trait", *t);
	}

	// The outermost type has depth 0, its variation depth 1 and that variation's male variant
	// depth 2, where further nested nodes are logged and skipped.
	const bool nest = depth < MAX_VARIANT_DEPTH;

	for(const config* var : cfg_.get_children("variation")) {
		const std::string& var_name = (*var)["variation_name"].str();
		if(!nest) {
			WRN_CF << "unit type " << where << ": variation '" << var_name << "' nested too deeply, left out\n";
			continue;
		}
		// The first variation of a name wins; later ones are dropped without a log line, before
		// any work is spent on building them.
		if(variations_.count(var_name) != 0) {
			continue;
		}
		std::unique_ptr<unit_type> built = std::make_unique<unit_type>();
		const std::string var_where = where + ", variation '" + var_name + "'";
		// A variation stands alone unless it asks to inherit, the reverse of the gender variants
		// below.
		if(is_exactly((*var)["inherit"], "yes")) {
			config merged = cfg_;
			merged.merge_with(*var);
			// The merged copy still holds the outer type's variations, this one included; left in,
			// they would be built again inside it.
			merged.clear_children("variation");
			built->build_at(std::move(merged), mv_types, races, traits, depth + 1, var_where);
		} else {
			built->build_at(config(*var), mv_types, races, traits, depth + 1, var_where);
		}
		variations_.emplace(var_name, std::move(built));
	}

	for(int g = 0; g < unit_race::NUM_GENDERS; ++g) {
		gender_types_[g].reset();
	}
	for(int g = 0; g < unit_race::NUM_GENDERS; ++g) {
		const char* tag = g == unit_race::MALE ? "male" : "female";
		const config* gcfg = cfg_.child(tag);
		if(gcfg == nullptr) {
			continue;
		}
		if(!nest) {
			WRN_CF << "unit type " << where << ": " << tag << " variant nested too deeply, left out\n";
			continue;
		}
		config variant;
		// Gender variants inherit by default; only an explicit "no" makes the child node the whole
		// definition.
		if(is_exactly((*gcfg)["inherit"], "no")) {
			variant = *gcfg;
		} else {
			variant = cfg_;
			variant.merge_with(*gcfg);
		}
		// Without this the merged node would carry the same gender children and nest them again.
		variant.clear_children("male");
		variant.clear_children("female");
		gender_types_[g] = std::make_unique<unit_type>();
		gender_types_[g]->build_at(std::move(variant), mv_types, races, traits, depth + 1, where + ", " + tag);
	}

	// generate_gender() takes the first entry or indexes the list with a random draw, so order and
	// repeats count: with "male,female" an even draw gives male. The fallback keeps the list from
	// being empty.
	genders_.clear();
	for(const std::string& g : split_list(cfg_["gender"].str())) {
		genders_.push_back(string_to_gender(g, unit_race::MALE));
	}
	if(genders_.empty()) {
		genders_.push_back(unit_race::MALE);
	}

	const std::string& align = cfg_["alignment"].str();
	if(align == "lawful") {
		alignment_ = LAWFUL;
	} else if(align == "chaotic") {
		alignment_ = CHAOTIC;
	} else if(align == "neutral") {
		alignment_ = NEUTRAL;
	} else {
		// A missing alignment ends up here too, so it is logged as well as defaulted.
		ERR_CF << "Invalid alignment found for " << id() << ": '" << align << "'\n";
		alignment_ = NEUTRAL;
	}

	const auto race_it = races.find(cfg_["race"].str());
	if(race_it != races.end()) {
		race_ = &race_it->second;
		// The global traits were added at the start and are withdrawn here if the race does not
		// use them.
		if(!race_->uses_global_traits()) {
			possible_traits_.clear_children("trait");
		}
		// Despite its name, this setting also removes the global traits; just the type's own,
		// added further down, remain.
		if(utils::parse_bool(cfg_["ignore_race_traits"].str(), false)) {
			possible_traits_.clear_children("trait");
		} else {
			for(const config* t : race_->additional_traits()) {
				if(alignment_ == NEUTRAL && is_exactly((*t)["id"], "fearless")) {
					continue;
				}
				possible_traits_.add_child("trait", *t);
			}
		}
	} else {
		// With an unknown race the global traits stay in place.
		race_ = &default_race();
	}

	// Own traits come last, after the global and racial ones. generate_traits() picks by position,
	// so changing this order changes which trait a given draw yields.
	for(const config* t : cfg_.get_children("trait")) {
		possible_traits_.add_child("trait", *t);
	}

	abilities_.clear();
	ability_tooltips_.clear();
	if(const config* abil = cfg_.child("abilities")) {
		for(const auto& tag : abil->child_lists()) {
			for(const config* a : tag.second) {
				const translatable_string& name = (*a)["name"];
				// Nameless abilities are left out of both lists, which keeps a name and its
				// tooltip at the same index. has_ability() still finds them, as it searches the
				// node.
				if(name.empty()) {
					continue;
				}
				abilities_.push_back(name.str());
				ability_tooltips_.push_back((*a)["description"].str());
			}
		}
	}

	const translatable_string& zoc = cfg_["zoc"];
	// Unless set explicitly, the zone of control follows the level: level 0 or an unreadable level
	// has none, level 1 and up has one.
	if(zoc.empty()) {
		zoc_ = lexical_cast_default<int>(cfg_["level"].str(), 0) > 0;
	} else {
		zoc_ = utils::parse_bool(zoc.str(), false);
	}

	const std::string& alpha = cfg_["alpha"].str();
	// An empty text keeps the 256 set above. "0.5" gives 128, "0.3" gives 76 as 76.8 is truncated,
	// and unreadable text gives 0.
	if(!alpha.empty()) {
		// Saturated: an opacity far outside 0..1 must not overflow the fixed-point value.
		const double a = lexical_cast_default<double>(alpha, 0.0) * 256.0;
		alpha_ = a >= INT_MAX ? INT_MAX : a <= INT_MIN ? INT_MIN : static_cast<int>(a);
	}

	const auto mv_it = mv_types.find(cfg_["movement_type"].str());
	if(mv_it != mv_types.end()) {
		movement_type_.set_parent(&mv_it->second);
	}

	advances_to_.clear();
	const std::string& advance_to = cfg_["advanceto"].str();
	// Both an empty value and the word "null" mean that the type advances to nothing.
	if(advance_to != "null" && !advance_to.empty()) {
		advances_to_ = split_list(advance_to);
	}

	experience_needed_ = lexical_cast_default<int>(cfg_["experience"].str(), 500);

	flag_rgb_ = cfg_["flag_rgb"].str();
	// An unreadable colour is logged and the build carries on with the remaining fields.
	try {
		game_config::add_color_info(cfg_);
	} catch(const bad_lexical_cast&) {
		ERR_CF << "unit type " << id() << ": unreadable colour in [color_range] or [color_palette]\n";
	}

	hide_help_ = utils::parse_bool(cfg_["hide_help"].str(), false);
}

const std::string& unit_type::id() const
{
	// An empty cache means not yet looked up, so a type with neither id nor name repeats the
	// lookup at each call.
	if(id_.empty()) {
		id_ = cfg_["id"].str();
		if(id_.empty()) {
			id_ = cfg_["name"].str();
		}
	}
	return id_;
}

const std::string& unit_type::race() const
{
	static const std::string none;
	return race_ != nullptr ? race_->id() : none;
}

const char* unit_type::alignment_id(ALIGNMENT align)
{
	// Indexed by the enum's values, so the order here and in alignment_description() must match
	// the enum. Values out of range fall back to neutral.
	static const char* const ids[] = {"lawful", "neutral", "chaotic"};
	return align >= LAWFUL && align <= CHAOTIC ? ids[align] : ids[NEUTRAL];
}

const char* unit_type::alignment_description(ALIGNMENT align)
{
	static const char* const names[] = {N_("lawful"), N_("neutral"), N_("chaotic")};
	return sgettext(names[align >= LAWFUL && align <= CHAOTIC ? align : NEUTRAL]);
}

const unit_type& unit_type::gender_variant(unit_race::GENDER gender) const
{
	// The range is tested before the value is used as an index.
	if((gender == unit_race::MALE || gender == unit_race::FEMALE) && gender_types_[gender]) {
		return *gender_types_[gender];
	}
	return *this;
}

const unit_type& unit_type::get_variation(const std::string& name) const
{
	const auto it = variations_.find(name);
	return it != variations_.end() ? *it->second : *this;
}

// The type's own number overrides the race's, even "0", which means no drawn traits. A negative
// number becomes huge when generate_traits() reads it as unsigned, so every candidate is taken.
int unit_type::num_traits() const
{
	const std::string& n = cfg_["num_traits"].str();
	if(!n.empty()) {
		return clamped_atoi(n.c_str());
	}
	return race_ != nullptr ? race_->num_traits() : 0;
}

bool unit_type::has_random_traits() const
{
	return num_traits() != 0 && possible_traits().size() > 1;
}

// Replays the status effects of the must-have traits in order and returns true if "not_living" is
// set at the end. The last effect wins: added by one trait and removed by a later one gives false.
bool unit_type::not_living() const
{
	bool result = false;
	for(const config* t : possible_traits()) {
		if(!is_exactly((*t)["availability"], "musthave")) {
			continue;
		}
		for(const config* effect : t->get_children("effect")) {
			// An effect that lists unit types counts only if this type's id is among them; one
			// without the list applies to every type.
			if(effect->values().count("unit_type") != 0) {
				const std::vector<std::string> types = split_list((*effect)["unit_type"].str());
				if(std::find(types.begin(), types.end(), id()) == types.end()) {
					continue;
				}
			}
			if(is_exactly((*effect)["apply_to"], "status")) {
				if(is_exactly((*effect)["add"], "not_living")) {
					result = true;
				}
				if(is_exactly((*effect)["remove"], "not_living")) {
					result = false;
				}
			}
		}
	}
	return result;
}

// Adding 50 before dividing rounds to the nearest whole: 35 at 70 percent is 2450, plus 50 is
// 2500, giving 25. Results of zero or less become 1, so a scaled requirement is always positive.
int unit_type::experience_needed(bool with_modifier) const
{
	if(!with_modifier) {
		return experience_needed_;
	}
	// Wider than the stored values, so that a huge requirement cannot overflow.
	const long long exp = (static_cast<long long>(experience_needed_) * experience_accelerator_ + 50) / 100;
	if(exp <= 0) {
		return 1;
	}
	return exp > INT_MAX ? INT_MAX : static_cast<int>(exp);
}

void unit_type::add_advancement(const unit_type& to_unit, int experience)
{
	add_advancement(to_unit, experience, std::string());
}

void unit_type::add_advancement(const unit_type& to_unit, int experience, const std::string& prefix)
{
	const std::string& to_id = to_unit.cfg_["id"].str();
	INF_CF << prefix << "adding advancement from " << cfg_["id"].str() << " to " << to_id << "\n";

	advances_to_.push_back(to_id);
	// The requirement can only go down, and zero or a negative value leaves it alone. From 40, a
	// call with 30 sets 30 and a later one with 50 changes nothing.
	if(experience > 0 && experience < experience_needed_) {
		experience_needed_ = experience;
	}

	for(int g = 0; g < unit_race::NUM_GENDERS; ++g) {
		if(!gender_types_[g]) {
			continue;
		}
		// Each gender variant is linked to the target's variant of the same gender. If the target
		// has none, the variant here gets no new target and a warning is logged.
		if(to_unit.gender_types_[g]) {
			gender_types_[g]->add_advancement(*to_unit.gender_types_[g], experience,
				prefix + "gendered advancement " + std::to_string(g) + ": ");
		} else {
			WRN_CF << to_id << " does not support gender " << g << "\n";
		}
	}

	// Variations receive the whole target, not a variation of it; the recursion then pairs up
	// their own gender variants.
	for(auto& v : variations_) {
		v.second->add_advancement(to_unit, experience, prefix + "variation advancement: ");
	}
}

// Recorded on this type alone, unlike add_advancement(), which also reaches the nested types.
void unit_type::add_advancesfrom(const unit_type& from_unit)
{
	advances_from_.push_back(from_unit.cfg_["id"].str());
}

bool unit_type::has_ability(const std::string& tag) const
{
	const config* abil = cfg_.child("abilities");
	return abil != nullptr && !abil->get_children(tag).empty();
}

bool unit_type::has_ability_by_id(const std::string& ability) const
{
	if(const config* abil = cfg_.child("abilities")) {
		// Searches by the id attribute under whatever tag the ability has, whereas has_ability()
		// goes by the tag.
		for(const auto& a : abil->all_children()) {
			if(a.cfg["id"] == ability) {
				return true;
			}
		}
	}
	return false;
}

const translatable_string& unit_type::unit_description() const
{
	static const translatable_string none("No description available");
	const translatable_string& desc = cfg_["unit_description"];
	return desc.empty() ? none : desc;
}

const std::string& unit_type::image_profile() const
{
	const std::string& profile = cfg_["profile"].str();
	return profile.empty() ? image() : profile;
}

int unit_type::hitpoints() const
{
	return clamped_atoi(cfg_["hitpoints"].c_str());
}

int unit_type::movement() const
{
	return clamped_atoi(cfg_["movement"].c_str());
}

int unit_type::cost() const
{
	return clamped_atoi(cfg_["cost"].c_str());
}

int unit_type::level() const
{
	return clamped_atoi(cfg_["level"].c_str());
}

std::vector<attack_type> unit_type::attacks() const
{
	std::vector<attack_type> res;
	for(const config* a : cfg_.get_children("attack")) {
		res.emplace_back(*a);
	}
	return res;
}

const animation_list& unit_type::animations() const
{
	// The list is filled inside a const method through mutable members. The failure flag stops
	// broken markup from being parsed and logged again on each call.
	if(animations_.empty() && !animations_failed_) {
		animations_failed_ = !initialize_anims(animations_, cfg_, "unit type '" + id() + "'");
	}
	return animations_;
}

int unit_type::experience_modifier()
{
	return experience_accelerator_;
}

// Because types store the unscaled requirement, the new percentage takes effect at once for types
// already built. With 100 in force, a guard of 70 holding an inner guard of 50 goes back to 70,
// then to 100.
experience_modifier_guard::experience_modifier_guard(int modifier) : old_value_(unit_type::experience_accelerator_)
{
	unit_type::experience_accelerator_ = modifier;
}

experience_modifier_guard::~experience_modifier_guard()
{
	unit_type::experience_accelerator_ = old_value_;
}
