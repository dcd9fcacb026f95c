// Unit data from hostile KVL: the registry fills from any [units] node without
// crashing or hanging, and every question that may be asked of a movement
// type, race, unit type (with its variants and variations) and attack has an
// answer within the documented bounds.

#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/unicode.hpp"
#include "units/game_data.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Base terrains, plain aliases, marker lists and an alias cycle.
const char* terrain_kvl = R"(
[terrain]
    id=grassland
    string=Gg
[/terrain]
[terrain]
    id=hills
    string=Hh
[/terrain]
[terrain]
    id=shallow_water
    string=Ww
[/terrain]
[terrain]
    id=village
    string=Gg^Vh
    aliasof=Gg
[/terrain]
[terrain]
    id=forested_hills
    string=Hh^Ff
    mvt_alias="-,Hh,Ww"
    def_alias="Hh,+,Ww"
[/terrain]
[terrain]
    id=loop_a
    string=Aa
    aliasof=Bb
[/terrain]
[terrain]
    id=loop_b
    string=Bb
    aliasof="-,Aa,Gg"
[/terrain]
[terrain]
    id=void
    string=_s
[/terrain]
)";

// A fixed terrain set and map, shared by all inputs, give movement types something to be asked
// about. The entry point fills a registry from the input, then walks its movement types, races and
// unit types in turn. query_type calls query_movement for the type's own movement and calls itself
// for gender variants and variations. Name generation draws from an installed random source, whose
// command shows how many numbers were used. The registry is emptied last, when nothing refers to
// its contents any more.
struct world
{
	world() : terrain(parse(terrain_kvl)), map(terrain, "border_size=1\nusage=map\n\nGg, Hh, Ww\nAa, Bb, Hh^Ff\n")
	{
		codes = map.terrain_codes();
		codes.push_back(t_translation::read_terrain_code("Qq^Zz")); // undeclared
	}
	static config parse(const char* text)
	{
		config c;
		read_kvl_string(c, text);
		return c;
	}
	// Members are initialised in the order declared, and the map's constructor reads this config,
	// so it has to stay ahead of map.
	config terrain;
	gamemap map;
	t_translation::terrain_list codes;
};

const world& the_world()
{
	static const world w;
	return w;
}

using fuzz::check;

void query_movement(const movement_type& mt)
{
	const world& w = the_world();
	for(const t_translation::terrain_code& c : w.codes) {
		const int cost = mt.movement_cost(w.map, c);
		check(cost == mt.movement_cost(w.map, c)); // cached
		mt.defense_modifier(w.map, c);
	}
	mt.name();
	mt.is_flying();
	mt.damage_table();
}

// depth is 0 for a type held directly by the registry and grows by one for each variant or
// variation entered. The check on it shows that nested input cannot make this recursion run on.
void query_type(const unit_type& t, int depth)
{
	check(depth <= unit_type::MAX_VARIANT_DEPTH);
	t.id();
	t.type_name();
	t.race();
	// The race named in the data may not exist, yet a type must still answer with some race.
	check(t.race_ptr() != nullptr);
	check(t.alignment() >= unit_type::LAWFUL && t.alignment() <= unit_type::CHAOTIC);
	unit_type::alignment_id(t.alignment());
	check(!t.genders().empty());
	t.num_traits();
	t.has_random_traits();
	t.not_living();
	check(t.experience_needed() >= 1);
	t.experience_needed(false);
	t.can_advance();
	check(t.abilities().size() == t.ability_tooltips().size());
	t.has_ability("heals");
	t.has_ability_by_id("x");
	t.unit_description();
	t.image_profile();
	t.hitpoints();
	t.movement();
	t.cost();
	t.level();
	t.usage();
	t.animations();
	t.alpha();
	t.has_zoc();
	query_movement(t.movement_type());

	// The effects below change an attack, so they are applied to copies and the type stays as it
	// was read.
	std::vector<attack_type> attacks = t.attacks();
	for(attack_type& a : attacks) {
		t.movement_type().resistance_against(a);
		a.matches_filter(a.get_cfg(), false);
		a.has_special("poison");
		// The traits' attack effects, as a unit would take them.
		for(const config* trait : t.possible_traits()) {
			for(const config* effect : trait->get_children("effect")) {
				std::string desc;
				a.describe_modification(*effect, &desc);
				// Effects pile up on the same copy, trait after trait, so the lower bound must
				// hold for their sum and not just for one. Damage is checked only after an effect
				// that applied and carries increase_damage.
				if(a.apply_modification(*effect, &desc) && !(*effect)["increase_damage"].empty()) {
					check(a.damage() >= 1);
				}
			}
		}
	}

	for(int g = 0; g < unit_race::NUM_GENDERS; ++g) {
		const unit_type& v = t.gender_variant(static_cast<unit_race::GENDER>(g));
		// A gender without a variant of its own gets the type itself back. Comparing addresses
		// stops the recursion from entering the same type again.
		if(&v != &t) {
			query_type(v, depth + 1);
		}
	}
	for(const auto& v : t.variations()) {
		query_type(*v.second, depth + 1);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static lg::output_scope quiet(lg::null_stream());

	config cfg;
	try {
		read_kvl_string(cfg, std::string_view(reinterpret_cast<const char*>(data), size));
	} catch(const config::error&) {
		return 0;
	}
	const config* units = cfg.child("units");
	const config& node = units != nullptr ? *units : cfg;

	// Nothing is caught around this: the registry has to accept any node, and an escaping
	// exception would end the run as a failure.
	game_data registry(node);
	for(const auto& mt : registry.movement_types) {
		check(mt.second.parent() == nullptr);
		query_movement(mt.second);
	}

	config command;
	random_source source;
	source.set_command(&command);
	// The source must be installed before names are generated, because the draws are counted in
	// command.
	random_source_scope scope(&source);
	for(const auto& r : registry.races) {
		for(int g = 0; g < unit_race::NUM_GENDERS; ++g) {
			const std::size_t before = command.get_children("random").size();
			const std::string name = r.second.generate_name(static_cast<unit_race::GENDER>(g));
			// The limit is in characters, so the name is widened first; its UTF-8 form may take
			// more than 12 bytes.
			check(utils::string_to_wstring(name).size() <= 12);
			// command keeps the draws of all earlier names, so only the difference counts. For the
			// third name the total goes from 24 to 36, which gives 12.
			const std::size_t drawn = command.get_children("random").size() - before;
			check(drawn == 12); // every race read from a node generates names
		}
	}

	for(const auto& t : registry.unit_types) {
		query_type(t.second, 0);
		const unit_type copy(t.second);
		check(copy.id() == t.second.id());
	}

	registry.clear();
	check(registry.unit_types.empty() && registry.races.empty() && registry.movement_types.empty());
	return 0;
}
