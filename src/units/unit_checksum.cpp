// The checksum peers and replays compare: what a unit is and can do, not
// where it stands, whose it is or what it is called. Its inputs are part of
// the replay format.

#include "units/unit.hpp"

#include "base/log.hpp"
#include "serialization/writer.hpp"

#include <sstream>

namespace {

const char* const checksum_keys[] = {"advanceto", "alignment", "cost", "experience", "gender", "hitpoints", "id",
	"ignore_race_traits", "ignore_global_traits", "level", "max_attacks", "max_experience", "max_hitpoints",
	"max_moves", "movement", "movement_type", "race", "random_traits", "resting", "undead_variation", "upkeep", "value",
	"zoc"};

const char* const attack_keys[] = {"name", "type", "range", "damage", "number"};

/** Copied whole; "movement_cost" is the type data's spelling, not the unit's "movement_costs". */
const char* const copied_tags[] = {"advance_from", "defense", "movement_cost", "resistance"};

void copy_value(const config& from, config& to, const char* key)
{
	to[key] = from[key];
}

std::string kvl_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

} // namespace

std::string get_checksum(const unit& u)
{
	config written;
	u.write(written);

	config kept;
	for(const char* key : checksum_keys) {
		copy_value(written, kept, key);
	}
	for(const config* a : written.get_children("attack")) {
		config& child = kept.add_child("attack");
		for(const char* key : attack_keys) {
			copy_value(*a, child, key);
		}
		for(const config* s : a->get_children("specials")) {
			config& sp = child.add_child("specials", *s);
			sp.erase_attribute_recursive("description");
		}
	}
	for(const config* a : written.get_children("abilities")) {
		config& child = kept.add_child("abilities", *a);
		for(const char* key : {"description", "description_inactive", "name", "name_inactive"}) {
			child.erase_attribute_recursive(key);
		}
	}
	for(const config* t : written.get_children("trait")) {
		config& child = kept.add_child("trait", *t);
		for(const char* key : {"description", "male_name", "female_name", "name"}) {
			child.erase_attribute_recursive(key);
		}
	}
	for(const char* tag : copied_tags) {
		for(const config* c : written.get_children(tag)) {
			kept.add_child(tag, *c);
		}
	}
	DBG_LOG(lg::log_domain_engine) << kvl_text(kept);
	return kept.hash();
}
