#pragma once

// One unit of a scenario: on the map, on a recall list, stored in a variable,
// or being recruited or replayed. The unit keeps its whole source node as a
// pass-through store, so keys it does not model survive a save and a load;
// what modifications change is kept twice, before (base_*) and after them.
//
// Its animation state is kept here; drawing it (redraw_unit, still_image) comes
// with the display layer, which reaches the unit through its animation hooks.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/location.hpp"
#include "map/terrain_translation.hpp"
#include "serialization/string_utils.hpp"
#include "units/animation_hooks.hpp"
#include "units/attack_type.hpp"
#include "units/race.hpp"
#include "units/unit_abilities.hpp"
#include "units/unit_type.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class gamemap;
class gamestatus;
class team;
class unit_map;
class variable_config;
struct game_data;
struct unit_filter_keys;
struct compiled_filter;

/** A colour for the interface (experience bar and reports); the fourth byte is always 0. */
struct unit_color
{
	std::uint8_t r = 0, g = 0, b = 0, unused = 0;
	bool operator==(const unit_color& o) const { return r == o.r && g == o.g && b == o.b && unused == o.unused; }
};

class unit
{
public:
	/**
	 * A new unit of @a type for @a side. @a use_traits gives a personal name and
	 * random traits; @a dummy_unit takes @a gender as given and does not check the
	 * side. Draws from the synchronised random source (gender, name, traits,
	 * identifier, in that order). Throws game::game_error for a side outside the
	 * installed sides or an unknown type.
	 */
	unit(const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
		const std::vector<team>* teams, const unit_type* type, int side, bool use_traits = false,
		bool dummy_unit = false, unit_race::GENDER gender = unit_race::MALE,
		const std::string& variation = std::string());
	/**
	 * A unit read from its [unit] node, outside any scenario. Throws
	 * game::load_game_failed for a node without "id" and "type" and
	 * game::game_error for a side outside the installed sides or an unknown type
	 * to become.
	 */
	unit(const game_data* gamedata, const config& cfg, bool use_traits = false);
	/** The same inside a scenario; draws from @a generator when given, else from the synchronised source. */
	unit(const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
		const std::vector<team>* teams, const config& cfg, bool use_traits = false,
		name_random_generator* generator = nullptr);
	/** A copy that shares nothing and starts without halos, animation or hiding cache. */
	unit(const unit& u);
	unit& operator=(const unit& u);
	virtual ~unit();

	// The KVL form

	/** Fills @a cfg (normally a fresh [unit], maybe with the caller's "x" and "y") with the unit. */
	void write(config& cfg) const;
	/** Attaches the unit to a running scenario and registers its [event] children. */
	void set_game_context(const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
		const std::vector<team>* teams);
	/** The current maxima, attacks and the four terrain/ability nodes become the base values. */
	void save_base_state();
	/** The reverse of save_base_state. */
	void restore_base_state();

	// States

	/** The value of the state @a name, empty when unset. */
	const std::string& get_state(const std::string& name) const;
	/** Sets the state @a name; the empty value removes it. */
	void set_state(const std::string& name, const std::string& value);
	/** Whether the unit is turned to stone: rules skip stoned units in zones of control and enemy tests. */
	bool is_stoned() const;

	// Type, modifications, abilities

	/** The registry's type for type_id(), or null (an unknown non-empty id is logged). */
	const unit_type* type() const;
	/** How many @a kind children of the modifications have exactly the plain "id" @a id. */
	int modification_count(const std::string& kind, const std::string& id) const;
	bool has_ability_by_id(const std::string& ability) const;
	void remove_ability_by_id(const std::string& ability);

	// Abilities in force (the unit considered as standing at loc, which need not be its hex)

	/** Whether [abilities] has a child tagged @a tag; no filter is tested. */
	bool has_ability_type(const std::string& tag) const;
	/** Whether an ability of the unit reaches neighbours through an [affect_adjacent]. */
	bool abilities_affect_adjacent() const;
	/** Whether the owner benefits from its own ability @a node ("affect_self", [filter_self]). */
	bool ability_affects_self(const std::string& tag, const config& node, const map_location& loc) const;
	/** Whether the unit's ability @a node is in force at all ([filter], [filter_adjacent], [filter_adjacent_location]).
	 */
	bool ability_active(const std::string& tag, const config& node, const map_location& loc) const;
	/**
	 * Whether the ability @a node of the neighbour lying in direction @a dir
	 * (0 to 5, from this unit) reaches this unit standing at @a loc.
	 */
	bool ability_affects_adjacent(const std::string& tag, const config& node, int dir, const map_location& loc) const;
	/** The abilities of @a tag in force for the unit: its own first, then the neighbours' from north clockwise. */
	ability_list active_abilities(const std::string& tag, const map_location& loc) const;
	/** Whether active_abilities would be non-empty; stops at the first. */
	bool has_active_ability(const std::string& tag, const map_location& loc) const;
	/** Name and description of each named ability, tag by tag in byte order. */
	std::vector<std::string> ability_tooltips() const;
	/** The same, with the inactive texts for abilities not in force at @a loc. */
	std::vector<std::string> ability_tooltips_at(const map_location& loc) const;

	// Small accessors

	const std::string& type_id() const { return type_id_; }
	int side() const { return side_; }
	void set_side(int side) { side_ = side; }
	int cost() const { return value_; }
	int level() const { return level_; }
	unit_race::GENDER gender() const { return gender_; }
	const unit_race* race() const { return race_; }
	const std::string& name() const { return name_; }
	const translatable_string& language_name() const { return language_name_; }
	const std::string& user_description() const { return user_description_; }
	/** The name the player gave (or the generated one); ignored for unrenamable units by callers that check. */
	void set_user_description(const std::string& name) { user_description_ = name; }
	/** Whether the player may not rename the unit (scenario characters). */
	bool unrenamable() const { return unrenamable_; }
	const std::string& description() const { return description_; }
	const std::string& variation() const { return variation_; }
	const std::string& undead_variation() const { return undead_variation_; }
	int hitpoints() const { return hitpoints_; }
	int max_hitpoints() const { return max_hitpoints_; }
	/** Sets the hit points directly (no cap): poison and strikes lower them. */
	void set_hitpoints(int hp) { hitpoints_ = hp; }
	int experience() const { return experience_; }
	void set_experience(int xp) { experience_ = xp; }
	/** The experience needed to advance, with the process-wide percentage. */
	int max_experience() const;
	/** 0 while the unit is turned to stone. */
	int movement_left() const { return is_stoned() ? 0 : moves_; }
	/** The moves left become @a moves, at most the total and 0 below 1; the unit no longer holds or has ended its turn.
	 */
	void set_movement(int moves);
	int total_movement() const { return max_moves_; }
	int attacks_left() const { return attacks_left_; }
	int max_attacks() const { return max_attacks_; }
	int zoc() const { return zoc_; }
	/** Whether the unit exerts a zone of control now (not while turned to stone). */
	bool emits_zoc() const { return zoc_ != 0 && !is_stoned(); }
	bool flying() const { return flying_; }
	unit_type::ALIGNMENT alignment() const { return alignment_; }
	const std::vector<attack_type>& attacks() const { return attacks_; }
	const std::vector<std::string>& advances_to() const { return advances_to_; }
	bool can_recruit() const;
	bool is_fearless() const { return is_fearless_; }
	bool is_healthy() const { return is_healthy_; }
	/** The trait names joined by ", ". */
	const translatable_string& traits_description() const { return traits_text_; }
	const config& get_modifications() const { return modifications_; }
	/** The pass-through node: everything of the unit's data the record does not model. */
	const config& get_cfg() const { return node_; }
	const animation_list& animations() const { return animations_; }
	int halo_handle() const { return halo_handle_; }
	int animation_halo_handle() const { return animation_halo_handle_; }
	bool has_current_animation() const { return current_animation_ != nullptr; }
	/** For the display layer: the halos and animation it started for this unit. */
	void set_drawing_state(int halo, int animation_halo, std::unique_ptr<animation_body> animation);
	/** For the display layer: the halos it keeps for the unit (0: none). */
	void set_halo_handles(int halo, int animation_halo)
	{
		halo_handle_ = halo;
		animation_halo_handle_ = animation_halo;
	}
	/** For the display layer: the start of the animation frame drawn last. */
	void set_frame_start_time(int time) { frame_start_time_ = time; }
	/** The opacity, 8.8 fixed point (256 = opaque). */
	int alpha() const { return alpha_; }
	/** Remembers a hiding answer (what the visibility queries will do); lists the unit in units_with_cache. */
	void cache_invisibility(const map_location& loc, bool hidden) const;
	std::size_t invisibility_cache_size() const { return invisibility_cache_.size(); }

	// Filters

	/** Whether the unit, considered as standing at @a loc, passes @a filter with its [and], [or] and [not]. */
	bool matches_filter(const variable_config& filter, const map_location& loc, bool use_flat_tod = false) const;

	// Rules queries

	/** The cost of entering one hex of @a terrain; doubled while slowed; 10000000 when it cannot be entered. */
	int movement_cost(const t_translation::terrain_code& terrain) const;
	/** The percentage chance to be hit on @a terrain (lower is better). */
	int defense_modifier(const t_translation::terrain_code& terrain, int recursion_count = 0) const;
	/** The percentage of damage of @a damage_name taken (100 = none resisted). */
	int resistance_against(const std::string& damage_name, bool attacker, const map_location& loc) const;
	/** The attributes of the first [resistance] child. */
	utils::string_map base_resistances() const;
	/** Whether the unit is hidden from its enemies at @a loc. */
	bool invisible_at(const map_location& loc, const unit_map& units, const std::vector<team>& teams,
		bool see_all = true) const;
	/** Empties every unit's hiding cache. */
	static void clear_visibility_caches();
	/** The portrait image path. */
	std::string profile() const;
	int upkeep() const;
	/** The refresh at the start of the side's turn. */
	void new_turn();
	/** The bookkeeping at the end of the side's turn. */
	void end_turn();
	bool hold_position() const { return hold_position_; }
	void set_hold_position(bool value) { hold_position_ = value; }
	bool user_end_turn() const { return turn_ended_; }
	void set_user_end_turn(bool value = true) { turn_ended_ = value; }
	bool resting() const { return resting_; }
	void set_resting(bool value) { resting_ = value; }
	void set_attacks(int left) { attacks_left_ = left < 0 ? 0 : left; }
	const map_location& get_goto() const { return goto_; }
	void set_goto(const map_location& loc) { goto_ = loc; }
	const map_location& get_interrupted_move() const { return interrupted_move_; }
	void set_interrupted_move(const map_location& loc) { interrupted_move_ = loc; }
	map_location::direction facing() const { return facing_; }
	/** Turns the unit; ndirections (none) leaves it as it is. */
	void set_facing(map_location::direction dir);
	const std::vector<std::string>& overlays() const { return overlays_; }
	/** Appends @a image to the pictures drawn over the unit, even when it is there already. */
	void add_overlay(const std::string& image) { overlays_.push_back(image); }
	/** Removes every @a image from the pictures drawn over the unit, keeping the others' order. */
	void remove_overlay(const std::string& image);
	const config& variables() const { return variables_; }
	const std::string& role() const { return role_; }
	void set_role(const std::string& role) { role_ = role; }
	const std::string& given_description() const { return given_description_; }
	/** The computer player's mark on the unit (the order it belongs to); saved with it. */
	const std::string& ai_special() const { return ai_special_; }
	void set_ai_special(const std::string& value) { ai_special_ = value; }
	const std::map<std::string, std::string>& states() const { return status_; }
	/**
	 * Names this record for the run: every made, copied or assigned unit gets
	 * a new one, a unit moved on the map keeps it. Never saved.
	 */
	std::uint64_t record_id() const { return record_id_; }

	// Gender and traits

	/** A gender of @a type (one draw when @a random); sets "random_gender" to "no". */
	unit_race::GENDER generate_gender(const unit_type& type, bool random, name_random_generator* generator = nullptr);
	/** Adds the type's compulsory traits and, unless @a musthave_only, random ones up to the trait count. */
	void generate_traits(bool musthave_only = false, name_random_generator* generator = nullptr);

	// Modifications

	/** Applies one modification of @a kind, first storing it unless @a no_add. */
	void add_modification(const std::string& kind, const config& mod, bool no_add = false);
	/** Restores the base values and applies every stored modification again. */
	void apply_modifications();
	void apply_modifications(const std::string& ignored)
	{
		(void)ignored;
		apply_modifications();
	}
	/** The sidebar text of @a kind's modifications, one line each. */
	const translatable_string& modification_description(const std::string& kind) const;
	/** Prepares a unit carried over into the next scenario. */
	void new_scenario();
	/** Removes the modifications that are not "forever". */
	void drop_temporary_modifications();

	// Advancement

	/** Turns the unit into @a type (its gender variant and variation), keeping what is the unit's own. */
	void advance_to(const unit_type* type, bool use_traits = false, name_random_generator* generator = nullptr);
	/** The [advancement] options the unit can take now, in document order. */
	std::vector<const config*> available_advancements() const;
	/** (icon, description) once for each time an available option was taken. */
	std::vector<std::pair<std::string, std::string>> advancement_icons() const;
	/** Image -> tooltip for the sidebar's advancement report. */
	std::map<std::string, std::string> advancement_icon_map() const;
	/** The colour of the experience bar. */
	unit_color xp_color() const;

	// Hit points

	/**
	 * Adds @a amount (may be negative) to the hit points of a unit below its
	 * maximum, at most up to it; in any case the unit is left with 1 at least.
	 */
	void heal(int amount);
	/** Takes @a damage (0 or more) off the hit points, never below the int range; true when none are left. */
	bool take_hit(int damage);

	// Animation state

	/** What the running animation is (stored in animation_state_). */
	enum STATE
	{
		ANIM_STANDING = 0,  ///< the standing animation, or none
		ANIM_TRANSIENT = 1, ///< a selected or idle animation; the unit stands again after it
		ANIM_SEQUENCE = 2   ///< one step of a move, fight, death, heal or recruit; its callers end it
	};

	/**
	 * Plays a copy of @a animation (one of animations(), or any other) at @a loc
	 * from @a start_time (INT_MAX: its begin time) toward the hex the unit faces;
	 * none makes the unit stand. Schedules the next idle animation.
	 */
	void start_animation(int start_time, const map_location& loc, const animation_body* animation, bool with_bars,
		bool cycles, const std::string& text, std::uint32_t text_color, STATE state);
	/** The standing animation ("_disabled_" when standing animations are off); without one the unit stands still. */
	void set_standing(const map_location& loc, bool with_bars = true);
	/** The animation of a selected unit, once. */
	void set_selecting(const map_location& loc);
	/** An idle animation, once; the unit stands when it has none. */
	void set_idling(const map_location& loc);
	/**
	 * The best fitting of animations() for @a event, picked at random (the C
	 * library's generator) among equals; null when none fits.
	 */
	const animation_body* choose_animation(const map_location& loc, const std::string& event, int value = 0,
		animation_body::hit_type hit = animation_body::NO_HIT, const attack_type* attack = nullptr,
		const attack_type* secondary_attack = nullptr, int swing_num = 0) const;
	/**
	 * Draws the unit at @a loc through the installed hooks (the game display;
	 * nothing headless). @a fake: the temporary unit of a move. A redraw asked
	 * for from inside the unit's own redraw returns at once.
	 */
	void redraw_unit(const map_location& loc, bool fake);
	/** The hexes around @a loc that the unit's picture may cover; never @a loc. */
	std::set<map_location> overlaps(const map_location& loc) const;
	/** The modifications of the unit's image: its side's colours, then its own. */
	std::string image_mods() const;
	/** The palette its flag colours are drawn in. */
	const std::string& flag_rgb() const { return flag_rgb_; }
	/** The colour of the hit-point bar. */
	unit_color hp_color() const;
	/** Takes the unit's halo and its animation's halo off the display. */
	void clear_haloes();
	/** A hidden unit is not drawn; hiding takes its halos off. */
	void set_hidden(bool hidden);
	bool get_hidden() const { return hidden_; }
	int animation_state() const { return animation_state_; }
	/** The running animation, or null. */
	const animation_body* current_animation() const { return current_animation_.get(); }
	/** For the display layer, which advances and draws it. */
	animation_body* current_animation() { return current_animation_.get(); }
	/** Clock time of the next idle animation; INT_MAX: never. */
	int next_idle_time() const { return next_idle_time_; }
	int frame_start_time() const { return frame_start_time_; }
	double draw_offset() const { return draw_offset_; }
	bool draw_bars() const { return draw_bars_; }

private:
	// Binding a weapon to its unit's fight copies the unit's game context.
	friend class attack_type;

	/** Drops the animation markup from a unit's node: the animation list holds it. */
	static void drop_animation_markup(config& node);

	struct blank_tag
	{
	};
	/** The record before creation or reading: every member empty, zero or false but these. */
	unit(blank_tag, const game_data* gamedata, unit_map* unitmap, const gamemap* map, const gamestatus* status,
		const std::vector<team>* teams, int side, const std::string& variation);
	/** The race of units whose race the registry lacks. */
	static const unit_race& default_race();
	/** Fills a fresh record from its [unit] node. */
	void read(const config& cfg, bool use_traits, name_random_generator* generator);
	bool matches_filter_unbudgeted(const variable_config& filter, const map_location& loc, bool use_flat_tod) const;
	/** The same with the filter node's entry in the table of compiled filters (null when its slot is busy). */
	bool matches_filter_unbudgeted(const variable_config& filter, const map_location& loc, bool use_flat_tod,
		const compiled_filter* entry) const;
	/** The node's own tests (its keys read once, see unit_filter.cpp), without its combinators. */
	bool internal_matches_filter(const unit_filter_keys& filter, const map_location& loc, bool use_flat_tod) const;
	/** matches_filter for @a filter, whose compiled entry (or null) is @a entry, beyond the plainest nodes. */
	[[gnu::noinline]] bool matches_compiled(const variable_config& filter, const map_location& loc, bool use_flat_tod,
		const compiled_filter* entry) const;
	/** The tests of internal_matches_filter that read more than the unit's own fields. */
	bool other_filter_tests(const unit_filter_keys& filter, const map_location& loc, bool use_flat_tod) const;
	int movement_cost_internal(const t_translation::terrain_code& terrain, int recursion_count) const;
	int defense_modifier_internal(const t_translation::terrain_code& terrain, int recursion_count,
		std::map<t_translation::terrain_code, int>& resolved) const;
	/** The side's entry of the context's side list, or null for a side the scenario lacks. */
	const team* own_team(const std::vector<team>& teams) const;
	/** Everything creation and copying share: the drawing state and caches a unit never shares. */
	void reset_drawing_state();
	/** After starting an animation (or standing without one): when the next idle one is due. */
	void schedule_idle();
	void release();
	/** Every member but the drawing state (halos, animation) and the hiding cache. */
	void assign_from(const unit& u);
	/** The nodes, lists and texts of assign_from. */
	void copy_from(const unit& u);
	/** The base value of the @a i-th of movement costs, defense, resistance, abilities. */
	const config& base_node(int i) const;
	/** Called before node_'s @a i-th base child changes: the base gets its own copy. */
	void detach_base_node(int i);
	/** Called before attacks_ changes. */
	void detach_base_attacks();
	/** One application of @a effect; @a last makes its description into @a description. */
	void apply_effect(const config& effect, const std::string& apply_to, bool no_add, bool last,
		std::string& description);
	std::string preview_effect(const config& effect, const std::string& apply_to) const;

	config node_;
	config base_movement_costs_;
	config base_defense_;
	config base_resistance_;
	config base_abilities_;
	// Most units carry no modification of these: then the base is the child of
	// node_ itself and is not kept twice (copying a unit copies it once).
	bool base_in_node_[4];
	/** base_movement_costs_, base_defense_, base_resistance_, base_abilities_. */
	static config unit::*const base_members[4];

	std::vector<std::string> advances_to_;
	std::string type_id_;
	const unit_race* race_;
	std::string name_;
	std::string given_description_;
	std::string user_description_;
	std::string description_;
	translatable_string language_name_;
	std::string undead_variation_;
	std::string variation_;

	int hitpoints_;
	int max_hitpoints_, base_max_hitpoints_;
	int experience_;
	int max_experience_, base_max_experience_;
	int level_;
	unit_type::ALIGNMENT alignment_;
	std::string flag_rgb_;
	std::string image_mods_;

	bool unrenamable_;
	int side_;
	unit_race::GENDER gender_;
	int alpha_;

	std::vector<std::string> recruits_;

	int moves_, max_moves_, base_max_moves_;
	mutable std::map<t_translation::terrain_code, int> movement_cost_cache_;
	/** Chances to be hit per terrain: the AI asks for them thousands of times a turn. Emptied when the defense node
	 * changes. */
	mutable std::map<t_translation::terrain_code, int> defense_cache_;

	bool hold_position_;
	bool turn_ended_;
	bool resting_;
	int attacks_left_;
	int max_attacks_;

	std::map<std::string, std::string> status_;
	config variables_;

	int zoc_;
	int animation_state_;
	std::vector<std::string> overlays_;
	std::string role_;
	std::string ai_special_;

	std::vector<attack_type> attacks_;
	std::vector<attack_type> base_attacks_;
	bool base_attacks_in_attacks_; ///< like base_in_node_
	map_location::direction facing_;

	translatable_string traits_text_;
	int value_;
	map_location goto_, interrupted_move_;
	bool flying_;
	bool is_fearless_, is_healthy_;

	std::map<std::string, translatable_string> modification_texts_;

	animation_list animations_;
	std::unique_ptr<animation_body> current_animation_;
	int next_idle_time_;
	int frame_start_time_;
	double draw_offset_;
	int halo_handle_;
	int animation_halo_handle_;
	bool redrawing_;
	bool hidden_;
	bool draw_bars_;

	config modifications_;

	const game_data* gamedata_;
	unit_map* units_;
	const gamemap* map_;
	const gamestatus* gamestatus_;
	const std::vector<team>* teams_;

	mutable std::map<map_location, bool> invisibility_cache_;

	static std::uint64_t next_record_id();
	std::uint64_t record_id_ = next_record_id();
};

/** The checksum compared between peers: what the unit is and can do, not where or whose it is. */
std::string get_checksum(const unit& u);

/** The recall order: higher level first, then the unit closer to advancing. */
bool compare_unit_level_xp(const unit& a, const unit& b);
/** Sorts a recall list into the recall order; equal units keep their order. */
void sort_units(std::vector<unit>& units);

/** The units whose hiding cache holds answers (not owned); a destroyed unit leaves it. */
extern std::vector<const unit*> units_with_cache;

/** The kinds of modification applied again, in their order of application. */
extern const char* const modification_kinds[3];

/**
 * Adds (or, unless @a add, sets) each number of @a source to @a target's value
 * of that key. Saturates at the int limits.
 */
void merge_effect_values(config& target, const config& source, bool add);

/** The most times a "per level" effect is repeated: far above any level the data gives. */
constexpr int max_effect_repetitions = 100;
