/*
 * Turns [terrain] nodes into records and enters them in the list and table that gamemap works
 * from. A record starts with its own code as its only alias, which the node's alias keys may then
 * replace, and the union list is derived last from the two finished lists. Income texts are filled
 * for villages only.
 */
#include "map/terrain.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <sstream>

// Each alias list holds just the void code, and the three flags are false, so an undeclared
// terrain counts as neither village, castle nor keep.
terrain_type::terrain_type()
	: symbol_image_("void")
	, editor_image_("void")
	, code_(t_translation::VOID_CODE)
	, mvt_aliases_(1, t_translation::VOID_CODE)
	, def_aliases_(1, t_translation::VOID_CODE)
	, union_aliases_(1, t_translation::VOID_CODE)
	, unit_height_adjust_(0)
	, submerge_(0.0)
	, light_(0)
	, heals_(0)
	, gives_income_(false)
	, recruit_onto_(false)
	, recruit_from_(false)
{
}

namespace {

/** Leading number of @a text like atof, but always with a dot as the decimal mark, whatever the locale. */
double leading_double(const std::string& text)
{
	std::istringstream in(text);
	in.imbue(std::locale::classic());
	double d = 0.0;
	// Text without a leading number, or with one too large for a double, gives 0. Text after the
	// number is ignored, so "0.5 x" gives 0.5.
	if(!(in >> d)) {
		return 0.0;
	}
	return d;
}

/** An income description from the node, or the translated default when it is empty. */
translatable_string income_text(const config& cfg, const char* key, const char* fallback)
{
	translatable_string value = cfg[key];
	// Only a plain empty value is replaced; a translatable one is kept even if its text is empty.
	if(!value.translatable() && value.empty()) {
		// Translated now, in the language of the moment; it stays plain text.
		value = translatable_string(std::string(sgettext(fallback)));
	}
	return value;
}

} // namespace

// The atoi fields take the leading digits and ignore the rest, so "12px" reads as 12 and text
// without digits as 0.
terrain_type::terrain_type(const config& cfg)
	: symbol_image_(cfg["symbol_image"].str())
	, editor_image_(cfg["editor_image"].str())
	, id_(cfg["id"].str())
	, name_(cfg["name"])
	, code_(t_translation::read_terrain_code(cfg["string"].str()))
	, unit_height_adjust_(std::atoi(cfg["unit_height_adjust"].c_str()))
	, submerge_(leading_double(cfg["submerge"].str()))
	, light_(std::atoi(cfg["light"].c_str()))
	, heals_(lexical_cast_default<int>(cfg["heals"], 0))
	, editor_group_(cfg["editor_group"].str())
	, gives_income_(utils::parse_bool(cfg["gives_income"].str(), false))
	, recruit_onto_(utils::parse_bool(cfg["recruit_onto"].str(), false))
	, recruit_from_(utils::parse_bool(cfg["recruit_from"].str(), false))
{
	if(editor_image_.empty()) {
		editor_image_ = symbol_image_;
	}

	mvt_aliases_.push_back(code_);
	def_aliases_.push_back(code_);

	// The keys go from general to specific: aliasof replaces both lists, then mvt_alias and
	// def_alias each replace one. A node with code A, aliasof B and mvt_alias C ends with movement
	// C, defense B and a union of B and C.
	const t_translation::terrain_list alias = t_translation::read_list(cfg["aliasof"].str());
	if(!alias.empty()) {
		mvt_aliases_ = alias;
		def_aliases_ = alias;
	}
	const t_translation::terrain_list mvt_alias = t_translation::read_list(cfg["mvt_alias"].str());
	if(!mvt_alias.empty()) {
		mvt_aliases_ = mvt_alias;
	}
	const t_translation::terrain_list def_alias = t_translation::read_list(cfg["def_alias"].str());
	if(!def_alias.empty()) {
		def_aliases_ = def_alias;
	}

	union_aliases_ = mvt_aliases_;
	union_aliases_.insert(union_aliases_.end(), def_aliases_.begin(), def_aliases_.end());
	union_aliases_.erase(
		std::remove(union_aliases_.begin(), union_aliases_.end(), t_translation::MINUS_CODE), union_aliases_.end());
	union_aliases_.erase(
		std::remove(union_aliases_.begin(), union_aliases_.end(), t_translation::PLUS_CODE), union_aliases_.end());
	// unique removes only neighbouring duplicates, so the list must be sorted first.
	std::sort(union_aliases_.begin(), union_aliases_.end());
	union_aliases_.erase(std::unique(union_aliases_.begin(), union_aliases_.end()), union_aliases_.end());

	// For other terrains the four texts stay empty, whatever the node says.
	if(gives_income_) {
		income_description_ = income_text(cfg, "income_description", N_("Village"));
		income_description_ally_ = income_text(cfg, "income_description_ally", N_("Allied village"));
		income_description_enemy_ = income_text(cfg, "income_description_enemy", N_("Enemy village"));
		income_description_own_ = income_text(cfg, "income_description_own", N_("Owned village"));
	}
}

void create_terrain_maps(const std::vector<config*>& cfgs, t_translation::terrain_list& terrain_list,
	std::map<t_translation::terrain_code, terrain_type>& terrain_table)
{
	for(const config* cfg : cfgs) {
		terrain_type terrain(*cfg);
		terrain_list.push_back(terrain.code());
		// emplace leaves an existing entry alone, so a code declared twice stands twice in the
		// list but once in the table. Neither container is cleared first; new records add to what
		// is there.
		terrain_table.emplace(terrain.code(), std::move(terrain));
	}
}
