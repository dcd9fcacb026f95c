/*
 * Creates, copies, saves and queries units. A new unit starts blank, takes its type's values, then
 * receives a name, traits and modifications in a fixed order that random draws depend on. Beside
 * the modified state it keeps a base state, which write() stores and restore_base_state() brings
 * back; that base stays inside node_ and attacks_ until a change first detaches it. Halos, the
 * running animation and the hiding cache belong to one object, so copies start without them and
 * release() gives them up.
 */
#include "units/unit.hpp"

#include "base/log.hpp"
#include "replay/random.hpp"
#include "scenario/game_events.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#define ERR_NG ERR_LOG(lg::log_domain_engine)

// Non-owning pointers to units that have entries in their hiding cache. A unit adds itself with
// its first entry and release() takes it out.
std::vector<const unit*> units_with_cache;

namespace {

/** The four nodes kept before modifications, in the order they are written. */
const char* const base_node_tags[] = {"movement_costs", "defense", "resistance", "abilities"};

// Leaves exactly one child with this tag. The replacement must not be one of the children being
// cleared.
void replace_children(config& target, const char* tag, const config& with)
{
	target.clear_children(tag);
	target.add_child(tag, with);
}

} // namespace

// Runs parallel to base_node_tags and base_in_node_: the same index means the same node in all
// three, so a reordering must cover them together, along with the literal 3 in
// remove_ability_by_id().
config unit::*const unit::base_members[4] = {&unit::base_movement_costs_, &unit::base_defense_, &unit::base_resistance_,
	&unit::base_abilities_};

// Built on first use and kept until the program ends, so the pointer a blank unit stores in race_
// stays valid.
const unit_race& unit::default_race()
{
	static const unit_race race;
	return race;
}

// Record: every member empty, zero or false, except where creation says otherwise.

unit::unit(blank_tag, const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
	const std::vector<team>* teams, int side, const std::string& variation)
	: base_in_node_{true, true, true, true}
	, race_(&default_race())
	, variation_(variation)
	, hitpoints_(0)
	, max_hitpoints_(0)
	, base_max_hitpoints_(0)
	, experience_(0)
	, max_experience_(0)
	, base_max_experience_(0)
	, level_(0)
	, alignment_(unit_type::NEUTRAL)
	, unrenamable_(false)
	, side_(side)
	, gender_(unit_race::MALE)
	, alpha_(0)
	, moves_(0)
	, max_moves_(0)
	, base_max_moves_(0)
	, hold_position_(false)
	, turn_ended_(false)
	, resting_(false)
	, attacks_left_(0)
	, max_attacks_(0)
	, zoc_(0)
	, animation_state_(0)
	, base_attacks_in_attacks_(true)
	, facing_(map_location::south_east)
	, value_(0)
	, flying_(false)
	, is_fearless_(false)
	, is_healthy_(false)
	, next_idle_time_(0)
	, frame_start_time_(0)
	, draw_offset_(0)
	, halo_handle_(0)
	, animation_halo_handle_(0)
	, redrawing_(false)
	, hidden_(false)
	, draw_bars_(false)
	, gamedata_(gamedata)
	, units_(unitmap)
	, map_(map)
	, gamestatus_(status)
	, teams_(teams)
{
}

unit::unit(const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
	const std::vector<team>* teams, const unit_type* type, int side, bool use_traits, bool dummy_unit,
	unit_race::GENDER gender, const std::string& variation)
	: unit(blank_tag(), gamedata, unitmap, map, status, teams, side, variation)
{
	// The order of these steps, and of the draws in them, is shared with every
	// peer and replay that makes the same unit.
	gender_ = dummy_unit ? gender : generate_gender(*type, use_traits);
	node_["upkeep"] = "full";
	advance_to(&type->gender_variant(gender_), false, nullptr);
	// The type's animations are in animations_; the node drops their markup, as a read unit's does.
	drop_animation_markup(node_);
	// A dummy unit may carry a side number that does not pass the check, and it also keeps the
	// gender it was given instead of generating one.
	if(!dummy_unit) {
		check_side_number(side_);
	}
	// The name is drawn before the traits. For any race but the default one it takes a fixed 12
	// numbers, so its length does not shift the draws that follow.
	if(use_traits) {
		user_description_ = race_->generate_name(string_to_gender(get_cfg()["gender"].str(), unit_race::MALE));
	}
	generate_traits(!use_traits);
	apply_modifications();

	// An id is drawn when nothing has set one so far. Type id "Scout", draw 417 and name "Aldo"
	// give "Scout-417-Aldo", or "Scout-417" without a name. The buffer cuts the text at 79 bytes.
	if(description_.empty()) {
		const int r = get_random();
		const unit_type* t = this->type();
		const std::string& id = t != nullptr ? t->id() : type_id_;
		char buf[80];
		if(!user_description_.empty()) {
			std::snprintf(buf, sizeof(buf), "%s-%d-%s", id.c_str(), r, user_description_.c_str());
		} else {
			std::snprintf(buf, sizeof(buf), "%s-%d", id.c_str(), r);
		}
		description_ = buf;
	}

	unrenamable_ = false;
	hold_position_ = false;
	turn_ended_ = false;
	reset_drawing_state();
}

// Members are listed one by one, so a new member has to be added here and in assign_from() or
// copy_from(). The halo handles start at 0 because two units holding the same handle would both
// try to remove that halo. The hiding cache starts empty because the copy is not in
// units_with_cache.
unit::unit(const unit& u)
	: node_(u.node_)
	, base_movement_costs_(u.base_movement_costs_)
	, base_defense_(u.base_defense_)
	, base_resistance_(u.base_resistance_)
	, base_abilities_(u.base_abilities_)
	, base_in_node_{u.base_in_node_[0], u.base_in_node_[1], u.base_in_node_[2], u.base_in_node_[3]}
	, advances_to_(u.advances_to_)
	, type_id_(u.type_id_)
	, race_(u.race_)
	, name_(u.name_)
	, given_description_(u.given_description_)
	, user_description_(u.user_description_)
	, description_(u.description_)
	, language_name_(u.language_name_)
	, undead_variation_(u.undead_variation_)
	, variation_(u.variation_)
	, hitpoints_(u.hitpoints_)
	, max_hitpoints_(u.max_hitpoints_)
	, base_max_hitpoints_(u.base_max_hitpoints_)
	, experience_(u.experience_)
	, max_experience_(u.max_experience_)
	, base_max_experience_(u.base_max_experience_)
	, level_(u.level_)
	, alignment_(u.alignment_)
	, flag_rgb_(u.flag_rgb_)
	, image_mods_(u.image_mods_)
	, unrenamable_(u.unrenamable_)
	, side_(u.side_)
	, gender_(u.gender_)
	, alpha_(u.alpha_)
	, recruits_(u.recruits_)
	, moves_(u.moves_)
	, max_moves_(u.max_moves_)
	, base_max_moves_(u.base_max_moves_)
	, movement_cost_cache_(u.movement_cost_cache_)
	, defense_cache_(u.defense_cache_)
	, hold_position_(u.hold_position_)
	, turn_ended_(u.turn_ended_)
	, resting_(u.resting_)
	, attacks_left_(u.attacks_left_)
	, max_attacks_(u.max_attacks_)
	, status_(u.status_)
	, variables_(u.variables_)
	, zoc_(u.zoc_)
	, animation_state_(u.animation_state_)
	, overlays_(u.overlays_)
	, role_(u.role_)
	, ai_special_(u.ai_special_)
	, attacks_(u.attacks_)
	, base_attacks_(u.base_attacks_)
	, base_attacks_in_attacks_(u.base_attacks_in_attacks_)
	, facing_(u.facing_)
	, traits_text_(u.traits_text_)
	, value_(u.value_)
	, goto_(u.goto_)
	, interrupted_move_(u.interrupted_move_)
	, flying_(u.flying_)
	, is_fearless_(u.is_fearless_)
	, is_healthy_(u.is_healthy_)
	, modification_texts_(u.modification_texts_)
	, animations_(u.animations_)
	// Not copied: the animation, halos and hiding cache belong to the source's display.
	, current_animation_()
	, next_idle_time_(0)
	, frame_start_time_(u.frame_start_time_)
	, draw_offset_(u.draw_offset_)
	, halo_handle_(0)
	, animation_halo_handle_(0)
	, redrawing_(u.redrawing_)
	, hidden_(u.hidden_)
	, draw_bars_(u.draw_bars_)
	, modifications_(u.modifications_)
	, gamedata_(u.gamedata_)
	, units_(u.units_)
	, map_(u.map_)
	, gamestatus_(u.gamestatus_)
	, teams_(u.teams_)
	, invisibility_cache_()
{
}

unit& unit::operator=(const unit& u)
{
	// Without this check release() would drop the halos and animation of a unit assigned to
	// itself.
	if(this == &u) {
		return *this;
	}
	// Built again from nothing, as a new copy would be: the halos and the
	// animation shown for this object go with it.
	release();
	next_idle_time_ = 0;
	assign_from(u);
	// The object now holds another unit's data, so it gets a number that no record has had before.
	record_id_ = next_record_id();
	return *this;
}

// Copies the plain values here and leaves strings, nodes and containers to copy_from(). The halo
// handles, current animation, idle time, hiding cache and record id are not touched; operator=
// deals with those.
void unit::assign_from(const unit& u)
{
	race_ = u.race_;
	hitpoints_ = u.hitpoints_;
	max_hitpoints_ = u.max_hitpoints_;
	base_max_hitpoints_ = u.base_max_hitpoints_;
	experience_ = u.experience_;
	max_experience_ = u.max_experience_;
	base_max_experience_ = u.base_max_experience_;
	level_ = u.level_;
	alignment_ = u.alignment_;
	unrenamable_ = u.unrenamable_;
	side_ = u.side_;
	gender_ = u.gender_;
	alpha_ = u.alpha_;
	moves_ = u.moves_;
	max_moves_ = u.max_moves_;
	base_max_moves_ = u.base_max_moves_;
	hold_position_ = u.hold_position_;
	turn_ended_ = u.turn_ended_;
	resting_ = u.resting_;
	attacks_left_ = u.attacks_left_;
	max_attacks_ = u.max_attacks_;
	zoc_ = u.zoc_;
	animation_state_ = u.animation_state_;
	facing_ = u.facing_;
	value_ = u.value_;
	flying_ = u.flying_;
	is_fearless_ = u.is_fearless_;
	is_healthy_ = u.is_healthy_;
	frame_start_time_ = u.frame_start_time_;
	draw_offset_ = u.draw_offset_;
	redrawing_ = u.redrawing_;
	hidden_ = u.hidden_;
	draw_bars_ = u.draw_bars_;
	gamedata_ = u.gamedata_;
	units_ = u.units_;
	map_ = u.map_;
	gamestatus_ = u.gamestatus_;
	teams_ = u.teams_;
	copy_from(u);
}

unit::~unit()
{
	release();
}

void unit::copy_from(const unit& u)
{
	node_ = u.node_;
	base_movement_costs_ = u.base_movement_costs_;
	base_defense_ = u.base_defense_;
	base_resistance_ = u.base_resistance_;
	base_abilities_ = u.base_abilities_;
	// These flags say where the base nodes live, so they must be copied together with node_ and
	// the four base members. An array cannot be assigned directly.
	std::copy(std::begin(u.base_in_node_), std::end(u.base_in_node_), std::begin(base_in_node_));
	base_attacks_in_attacks_ = u.base_attacks_in_attacks_;
	advances_to_ = u.advances_to_;
	type_id_ = u.type_id_;
	name_ = u.name_;
	given_description_ = u.given_description_;
	user_description_ = u.user_description_;
	description_ = u.description_;
	language_name_ = u.language_name_;
	undead_variation_ = u.undead_variation_;
	variation_ = u.variation_;
	flag_rgb_ = u.flag_rgb_;
	image_mods_ = u.image_mods_;
	recruits_ = u.recruits_;
	movement_cost_cache_ = u.movement_cost_cache_;
	defense_cache_ = u.defense_cache_;
	status_ = u.status_;
	variables_ = u.variables_;
	overlays_ = u.overlays_;
	role_ = u.role_;
	ai_special_ = u.ai_special_;
	attacks_ = u.attacks_;
	base_attacks_ = u.base_attacks_;
	traits_text_ = u.traits_text_;
	goto_ = u.goto_;
	interrupted_move_ = u.interrupted_move_;
	modification_texts_ = u.modification_texts_;
	animations_ = u.animations_;
	modifications_ = u.modifications_;
}

void unit::release()
{
	clear_haloes();
	current_animation_.reset();
	// The list holds raw pointers, so a destroyed unit left in it would dangle. A unit that never
	// cached anything is simply not found.
	const auto it = std::find(units_with_cache.begin(), units_with_cache.end(), this);
	if(it != units_with_cache.end()) {
		units_with_cache.erase(it);
	}
	invisibility_cache_.clear();
}

// Forgets the halo handles without removing the halos from the display, unlike release().
void unit::reset_drawing_state()
{
	current_animation_.reset();
	next_idle_time_ = 0;
	frame_start_time_ = 0;
	draw_offset_ = 0;
	halo_handle_ = 0;
	animation_halo_handle_ = 0;
	redrawing_ = false;
	hidden_ = false;
	draw_bars_ = false;
}

// Takes ownership of the animation and destroys the one held before. The old handles are
// overwritten without their halos being removed.
void unit::set_drawing_state(int halo, int animation_halo, std::unique_ptr<animation_body> animation)
{
	halo_handle_ = halo;
	animation_halo_handle_ = animation_halo;
	current_animation_ = std::move(animation);
}

void unit::cache_invisibility(const map_location& loc, bool hidden) const
{
	// The test must come before the insertion: an empty cache means the unit is not registered
	// yet, and later entries must not add it again.
	if(invisibility_cache_.empty()) {
		units_with_cache.push_back(this);
	}
	invisibility_cache_[loc] = hidden;
}

// The KVL form

void unit::write(config& cfg) const
{
	// Taken by value before the append, since node_ may carry its own "x" and "y" that would
	// replace the caller's position.
	const std::string x = cfg["x"].str();
	const std::string y = cfg["y"].str();

	cfg.append(node_);
	// The append brought in the modified nodes, so each is replaced by its base form.
	for(int i = 0; i < 4; ++i) {
		replace_children(cfg, base_node_tags[i], base_node(i));
	}

	cfg["x"] = x;
	cfg["y"] = y;

	cfg["id"] = type_id_;
	cfg["type"] = type_id_;

	if(gamedata_ != nullptr) {
		// The comparison uses the same gender variant and variation as this unit; for an unknown
		// type the text stays as it is.
		const auto it = gamedata_->unit_types.find(type_id_);
		if(it != gamedata_->unit_types.end()) {
			const unit_type& t = it->second.gender_variant(gender_).get_variation(variation_);
			// Only a description of the unit's own is stored.
			if(cfg["unit_description"] == t.unit_description()) {
				cfg["unit_description"] = "";
			}
		}
	}

	cfg["hitpoints"] = std::to_string(hitpoints_);
	// The base maximum is stored, not the current one, because the modifications are written as
	// well and applying them to an already raised value would count them twice. The same holds for
	// experience and moves.
	cfg["max_hitpoints"] = std::to_string(base_max_hitpoints_);
	cfg["experience"] = std::to_string(experience_);
	cfg["max_experience"] = std::to_string(base_max_experience_);
	cfg["side"] = std::to_string(side_);

	const std::string& gender = gender_string(gender_ == unit_race::FEMALE ? unit_race::FEMALE : unit_race::MALE);
	cfg["gender"] = gender;
	cfg["gender_id"] = gender;

	cfg["variation"] = variation_;
	cfg["role"] = role_;
	cfg["ai_special"] = ai_special_;
	cfg["flying"] = flying_ ? "yes" : "no";

	replace_children(cfg, "variables", variables_);
	// The comma expression clears the old children first and then binds the reference to the fresh
	// one.
	config& status = (cfg.clear_children("status"), cfg.add_child("status"));
	for(const auto& s : status_) {
		status[s.first] = s.second;
	}

	cfg["overlays"] = utils::join(overlays_);
	cfg["user_description"] = user_description_;
	cfg["description"] = description_;

	// Any true spelling is written as "1"; otherwise whatever the append brought in is left alone.
	if(utils::parse_bool(node_["canrecruit"].str(), false)) {
		cfg["canrecruit"] = "1";
	}

	cfg["facing"] = map_location::write_direction(facing_);

	// Map positions count from 0 in memory and from 1 in the file, so an x of 4 is written as 5.
	cfg["goto_x"] = std::to_string(goto_.x + 1);
	cfg["goto_y"] = std::to_string(goto_.y + 1);

	cfg["moves"] = std::to_string(moves_);
	cfg["max_moves"] = std::to_string(base_max_moves_);
	cfg["resting"] = resting_ ? "yes" : "no";

	cfg["advances_to"] = utils::join(advances_to_);
	cfg["race"] = race_ != nullptr ? race_->id() : std::string();
	cfg["name"] = name_;
	cfg["language_name"] = language_name_;
	cfg["undead_variation"] = undead_variation_;
	cfg["variation"] = variation_;
	cfg["level"] = std::to_string(level_);

	cfg["alignment"] = unit_type::alignment_id(alignment_);

	cfg["flag_rgb"] = flag_rgb_;
	cfg["unrenamable"] = unrenamable_ ? "yes" : "no";
	cfg["alpha"] = std::to_string(alpha_);
	cfg["recruits"] = utils::join(recruits_);

	cfg["attacks_left"] = std::to_string(attacks_left_);
	cfg["max_attacks"] = std::to_string(max_attacks_);
	cfg["zoc"] = std::to_string(zoc_);

	cfg.clear_children("attack");
	// Attacks changed by modifications are not saved; the base list is, wherever it currently
	// lives.
	for(const attack_type& a : base_attacks_in_attacks_ ? attacks_ : base_attacks_) {
		cfg.add_child("attack", a.get_cfg());
	}

	cfg["value"] = std::to_string(value_);
	cfg["cost"] = std::to_string(value_);

	replace_children(cfg, "modifications", modifications_);
}

void unit::set_game_context(const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
	const std::vector<team>* teams)
{
	gamedata_ = gamedata;
	units_ = unitmap;
	map_ = map;
	gamestatus_ = status;
	teams_ = teams;
	// Another map may alias its terrains differently.
	defense_cache_.clear();
	// Registers the events found in the unit's node under its type id.
	game_events::add_events(node_.get_children("event"), type_id_);
}

// Declares the present state to be the base. The maxima are copied at once, while nodes and
// attacks are just flagged as still being their own base, which saves copying them for units that
// are never modified. Code that changes one of them must call the matching detach function first.
void unit::save_base_state()
{
	base_max_hitpoints_ = max_hitpoints_;
	base_max_experience_ = max_experience_;
	base_max_moves_ = max_moves_;
	base_attacks_.clear();
	base_attacks_in_attacks_ = true;
	for(int i = 0; i < 4; ++i) {
		this->*base_members[i] = config();
		base_in_node_[i] = true;
	}
}

// Undoes modifications by bringing back the values of save_base_state(). Current hitpoints,
// experience and moves are left as they are, even where they exceed the restored maximum.
void unit::restore_base_state()
{
	max_hitpoints_ = base_max_hitpoints_;
	max_experience_ = base_max_experience_;
	max_moves_ = base_max_moves_;
	// Cached costs and defense may come from the modified nodes, so they cannot outlive them.
	movement_cost_cache_.clear();
	defense_cache_.clear();
	if(!base_attacks_in_attacks_) {
		attacks_ = std::move(base_attacks_);
		// A moved-from vector has unspecified contents, so it is emptied explicitly.
		base_attacks_.clear();
		base_attacks_in_attacks_ = true;
	}
	for(int i = 0; i < 4; ++i) {
		const char* tag = base_node_tags[i];
		if(base_in_node_[i]) {
			// The first child is the base already: only what follows it goes.
			const std::size_t n = node_.get_children(tag).size();
			// Removing from the back keeps the remaining indexes valid. With three children,
			// indexes 2 and 1 go and 0 stays.
			for(std::size_t k = n; k > 1; --k) {
				node_.remove_child(tag, k - 1);
			}
			// After a restore each of the four tags has exactly one child, even if it is empty.
			if(n == 0) {
				node_.add_child(tag);
			}
		} else {
			node_.clear_children(tag);
			// Swapping hands the saved base to the node without a copy and leaves the member
			// empty.
			node_.add_child(tag).swap(this->*base_members[i]);
			base_in_node_[i] = true;
		}
	}
}

// Returns the base form from wherever it lives: the separate member once detached, else the first
// child in node_, or an empty node if there is none. The reference points into the unit, so it
// should not be held across changes to these nodes.
const config& unit::base_node(int i) const
{
	static const config empty;
	if(!base_in_node_[i]) {
		return this->*base_members[i];
	}
	const config* c = node_.child(base_node_tags[i]);
	return c != nullptr ? *c : empty;
}

void unit::detach_base_node(int i)
{
	if(base_in_node_[i]) {
		// The copy must come before the flag changes: with the flag cleared, base_node() would
		// return the empty member itself and the base would be lost.
		this->*base_members[i] = base_node(i);
		base_in_node_[i] = false;
	}
}

// Must run before the first change to attacks_. Later calls do nothing, so an already modified
// list cannot overwrite the saved base.
void unit::detach_base_attacks()
{
	if(base_attacks_in_attacks_) {
		base_attacks_ = attacks_;
		base_attacks_in_attacks_ = false;
	}
}

// Accessors

const std::string& unit::get_state(const std::string& name) const
{
	// Gives unset states something lasting to refer to, as the result is a reference.
	static const std::string none;
	const auto it = status_.find(name);
	return it != status_.end() ? it->second : none;
}

void unit::set_state(const std::string& name, const std::string& value)
{
	// Storing an empty value erases the entry, so an empty state and a missing one are the same
	// and write() puts out no blank entries.
	if(value.empty()) {
		status_.erase(name);
	} else {
		status_[name] = value;
	}
}

bool unit::is_stoned() const
{
	return utils::parse_bool(get_state("stoned"), false);
}

// Stops the program without game data, so callers need a context set first. An empty type id gives
// null silently, while an unknown one also logs an error; callers have to handle null in both
// cases.
const unit_type* unit::type() const
{
	if(gamedata_ == nullptr) {
		std::fputs("src/units/unit.cpp: Assertion failed: gamedata_ != NULL\n", stderr);
		std::abort();
	}
	const auto it = gamedata_->unit_types.find(type_id_);
	if(it != gamedata_->unit_types.end()) {
		return &it->second;
	}
	if(!type_id_.empty()) {
		ERR_NG << "type not found for nonempty unit " << type_id_ << ", returning NULL!\n";
	}
	return nullptr;
}

// Counts repeats, so a modification taken twice gives 2.
int unit::modification_count(const std::string& kind, const std::string& id) const
{
	int res = 0;
	for(const config* m : modifications_.get_children(kind)) {
		if((*m)["id"] == id) {
			++res;
		}
	}
	return res;
}

// Looks at the abilities as modified, not at the base form.
bool unit::has_ability_by_id(const std::string& ability) const
{
	if(const config* abil = node_.child("abilities")) {
		for(const auto& a : abil->all_children()) {
			if(a.cfg["id"] == ability) {
				return true;
			}
		}
	}
	return false;
}

void unit::remove_ability_by_id(const std::string& ability)
{
	config* abil = node_.child("abilities");
	if(abil == nullptr) {
		return;
	}
	// Saves the unmodified abilities before the erasing starts. The node is copied, not moved, so
	// the pointer fetched above stays valid.
	detach_base_node(3);
	for(auto it = abil->ordered_begin(); it != abil->ordered_end();) {
		if(it.get_child()["id"] == ability) {
			// Erasing returns the next position, so the iterator advances only in the other
			// branch; every ability with this id is removed.
			it = abil->erase(it);
		} else {
			++it;
		}
	}
}

std::uint64_t unit::next_record_id()
{
	// Counts up from 1, so 0 is never handed out.
	static std::uint64_t last = 0;
	return ++last;
}

int unit::max_experience() const
{
	// Scales by a percentage and rounds to the nearest whole number: 35 at 70 percent is (2450 +
	// 50) / 100 = 25. The wide type keeps the product from overflowing before the result is
	// clamped to between 1 and the largest int.
	const long long exp = (static_cast<long long>(max_experience_) * unit_type::experience_modifier() + 50) / 100;
	if(exp < 1) {
		return 1;
	}
	return exp > INT32_MAX ? INT32_MAX : static_cast<int>(exp);
}

bool unit::can_recruit() const
{
	// Read from the node on each call, so a change to the attribute takes effect at once; a
	// missing one counts as no.
	return utils::parse_bool(node_["canrecruit"].str(), false);
}
