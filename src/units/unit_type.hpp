#pragma once

// The template from which units are made: one per [unit] node of the game
// data, plus the nested types it declares for each gender ([male], [female])
// and for each named [variation]. Alignment, race, traits, abilities, zone of
// control, advancement targets and needed experience are worked out once,
// when the type is built; everything else is read from its node when asked.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "units/animation_hooks.hpp"
#include "units/attack_type.hpp"
#include "units/movement_type.hpp"
#include "units/race.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class unit_type
{
public:
	enum ALIGNMENT
	{
		LAWFUL = 0,
		NEUTRAL = 1,
		CHAOTIC = 2
	};

	/**
	 * How deep variations and gender variants nest below a type. A merged gender
	 * variant keeps its [variation] children and a merged variation its [male]
	 * and [female], so each further level would multiply the types; the data
	 * needs two (a variation's gender variants, a gender variant's variations).
	 */
	static constexpr int MAX_VARIANT_DEPTH = 2;

	/** An empty slot for the registry to build into. */
	unit_type();
	/** Default construction, then build(). */
	unit_type(const config& cfg, const movement_type_map& mv_types, const race_map& races,
		const config::child_list& traits);
	/** A deep copy: variants and variations are copied, race and movement parent are shared. */
	unit_type(const unit_type& o);
	unit_type& operator=(const unit_type&) = delete;
	~unit_type();

	/**
	 * Fills the type from @a cfg with the registry's movement types and races and
	 * the global @a traits. Never fails: bad data is logged ("config") and defaulted.
	 * The maps must outlive the type.
	 */
	void build(const config& cfg, const movement_type_map& mv_types, const race_map& races,
		const config::child_list& traits);

	/** Makes @a to_unit a target, here and in the gender variants and variations. */
	void add_advancement(const unit_type& to_unit, int experience);
	/** Records that @a from_unit advances to this type. */
	void add_advancesfrom(const unit_type& from_unit);

	/** "id", or "name" when that is empty. */
	const std::string& id() const;
	const translatable_string& type_name() const { return cfg_["name"]; }
	/** The race's id; empty for the default race. */
	const std::string& race() const;
	const unit_race* race_ptr() const { return race_; }
	ALIGNMENT alignment() const { return alignment_; }
	static const char* alignment_id(ALIGNMENT align);
	static const char* alignment_description(ALIGNMENT align);

	/** The variant for @a gender, or this type when there is none. */
	const unit_type& gender_variant(unit_race::GENDER gender) const;
	/** The variation of that name, or this type. */
	const unit_type& get_variation(const std::string& name) const;
	const std::map<std::string, std::unique_ptr<unit_type>>& variations() const { return variations_; }
	const std::vector<unit_race::GENDER>& genders() const { return genders_; }

	const config::child_list& possible_traits() const { return possible_traits_.get_children("trait"); }
	int num_traits() const;
	bool has_random_traits() const;
	/** Whether the type's must-have traits leave it without the "not_living" status. */
	bool not_living() const;

	/** The experience to advance, scaled by the process-wide percentage unless told otherwise. */
	int experience_needed(bool with_modifier = true) const;
	const std::vector<std::string>& advances_to() const { return advances_to_; }
	const std::vector<std::string>& advances_from() const { return advances_from_; }
	bool can_advance() const { return !advances_to_.empty(); }

	bool has_ability(const std::string& tag) const;
	bool has_ability_by_id(const std::string& ability) const;
	const std::vector<std::string>& abilities() const { return abilities_; }
	const std::vector<std::string>& ability_tooltips() const { return ability_tooltips_; }

	const translatable_string& unit_description() const;
	const std::string& image() const { return cfg_["image"].str(); }
	const std::string& image_profile() const;
	int hitpoints() const;
	int movement() const;
	int cost() const;
	int level() const;
	const std::string& usage() const { return cfg_["usage"].str(); }
	/** A new list, one attack per [attack] child. */
	std::vector<attack_type> attacks() const;
	/** Built on first use (by the display layer's hook) and kept. */
	const animation_list& animations() const;

	const ::movement_type& movement_type() const { return movement_type_; }
	/** Opacity, 8.8 fixed point (256 is opaque). */
	int alpha() const { return alpha_; }
	bool has_zoc() const { return zoc_; }
	bool hide_help() const { return hide_help_; }
	const std::string& flag_rgb() const { return flag_rgb_; }
	const config& get_cfg() const { return cfg_; }

	/** The process-wide percentage applied to needed experience (100 at start). */
	static int experience_modifier();

private:
	friend class experience_modifier_guard;

	/** @a where names the type in log lines: the outermost id, then the nesting below it. */
	void build_at(config cfg, const movement_type_map& mv_types, const race_map& races,
		const config::child_list& traits, int depth, const std::string& where);
	/** @a prefix starts the log line (the nesting of the call). */
	void add_advancement(const unit_type& to_unit, int experience, const std::string& prefix);

	static int experience_accelerator_;

	std::unique_ptr<unit_type> gender_types_[unit_race::NUM_GENDERS];
	std::map<std::string, std::unique_ptr<unit_type>> variations_;
	config cfg_;
	const unit_race* race_;
	int alpha_;
	std::vector<std::string> abilities_;
	std::vector<std::string> ability_tooltips_;
	mutable std::string id_;
	bool zoc_;
	bool hide_help_;
	std::vector<std::string> advances_to_;
	std::vector<std::string> advances_from_;
	int experience_needed_;
	ALIGNMENT alignment_;
	::movement_type movement_type_;
	config possible_traits_;
	std::vector<unit_race::GENDER> genders_;
	mutable animation_list animations_;
	/** The markup failed (and was logged) once: an empty list is not built again. */
	mutable bool animations_failed_ = false;
	std::string flag_rgb_;
};

/** Sets the experience percentage for its lifetime; the destructor restores the previous one. Nest in order. */
class experience_modifier_guard
{
public:
	explicit experience_modifier_guard(int modifier);
	~experience_modifier_guard();
	experience_modifier_guard(const experience_modifier_guard&) = delete;
	experience_modifier_guard& operator=(const experience_modifier_guard&) = delete;

private:
	int old_value_;
};

/** Unit types by id. */
typedef std::map<std::string, unit_type> unit_type_map;
