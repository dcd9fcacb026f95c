#pragma once

// The record of one terrain as a [terrain] node of the game data declares it.

#include "base/tstring.hpp"
#include "map/terrain_translation.hpp"

#include <map>
#include <string>
#include <vector>

class config;

class terrain_type
{
public:
	/** The record answered for codes that no [terrain] node declares: the void terrain. */
	terrain_type();
	/** Reads a [terrain] node; absent keys give empty values. Never fails. */
	explicit terrain_type(const config& cfg);

	const std::string& symbol_image() const { return symbol_image_; }
	const std::string& editor_image() const { return editor_image_; }
	const std::string& id() const { return id_; }
	const translatable_string& name() const { return name_; }
	const t_translation::terrain_code& code() const { return code_; }

	/** Terrains whose movement costs count here; may hold the "+" and "-" markers. */
	const t_translation::terrain_list& mvt_aliases() const { return mvt_aliases_; }
	/** Terrains whose defense values count here; may hold the markers. */
	const t_translation::terrain_list& def_aliases() const { return def_aliases_; }
	/** Both lists without markers, sorted by code, each code once. */
	const t_translation::terrain_list& union_aliases() const { return union_aliases_; }

	/** Pixels at the default zoom that a unit's picture is moved by. */
	int unit_height_adjust() const { return unit_height_adjust_; }
	/** Share of a unit's picture drawn as submerged. */
	double submerge() const { return submerge_; }
	/** Added to the time of day's lawful bonus here. */
	int light() const { return light_; }
	/** Hit points restored to a unit standing here at the start of its turn. */
	int heals() const { return heals_; }

	const translatable_string& income_description() const { return income_description_; }
	const translatable_string& income_description_ally() const { return income_description_ally_; }
	const translatable_string& income_description_enemy() const { return income_description_enemy_; }
	const translatable_string& income_description_own() const { return income_description_own_; }

	const std::string& editor_group() const { return editor_group_; }

	bool is_village() const { return gives_income_; }
	bool is_castle() const { return recruit_onto_; }
	bool is_keep() const { return recruit_from_; }

private:
	std::string symbol_image_;
	std::string editor_image_;
	std::string id_;
	translatable_string name_;
	t_translation::terrain_code code_;
	t_translation::terrain_list mvt_aliases_;
	t_translation::terrain_list def_aliases_;
	t_translation::terrain_list union_aliases_;
	int unit_height_adjust_;
	double submerge_;
	int light_;
	int heals_;
	translatable_string income_description_;
	translatable_string income_description_ally_;
	translatable_string income_description_enemy_;
	translatable_string income_description_own_;
	std::string editor_group_;
	bool gives_income_;
	bool recruit_onto_;
	bool recruit_from_;
};

/**
 * Builds a record from each node, in order, appending its code to @a terrain_list
 * and entering it in @a terrain_table unless the code is there already (the first
 * declaration wins).
 */
void create_terrain_maps(const std::vector<config*>& cfgs, t_translation::terrain_list& terrain_list,
	std::map<t_translation::terrain_code, terrain_type>& terrain_table);
