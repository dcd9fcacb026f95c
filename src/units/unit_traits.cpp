// A unit's gender and traits, chosen once when it comes into being. The number
// and order of the draws here are shared with every peer and replay: changing
// them breaks both.

#include "units/unit.hpp"

// Unit texts are the game's messages, whichever program shows them.
#define GETTEXT_DOMAIN "korvane"

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "replay/random.hpp"
#include "serialization/interpolate.hpp"
#include "sides/game_error.hpp"
#include "units/game_data.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#define ERR_NG ERR_LOG(lg::log_domain_engine)
#define INF_NG INF_LOG(lg::log_domain_engine)

namespace {

/** A message of the game's text domain with its $variables filled. */
std::string unit_message(const char* msgid, const utils::string_map& symbols)
{
	return utils::expand_variables_from_map(_(msgid), symbols);
}

unsigned draw(name_random_generator* generator)
{
	return static_cast<unsigned>(generator != nullptr ? generator->get_random() : get_random());
}

} // namespace

unit_race::GENDER unit::generate_gender(const unit_type& type, bool random, name_random_generator* generator)
{
	node_["random_gender"] = "no";
	const std::vector<unit_race::GENDER>& genders = type.genders();
	if(genders.empty()) {
		return unit_race::MALE;
	}
	if(!random) {
		return genders.front();
	}
	return genders[draw(generator) % genders.size()];
}

void unit::generate_traits(bool musthave_only, name_random_generator* generator)
{
	INF_NG << "Generating a trait for unit type " << type_id_ << " with musthaveonly " << (musthave_only ? 1 : 0)
		   << "\n";
	if(gamedata_ == nullptr) {
		std::fputs("src/units/unit_traits.cpp: Assertion failed: gamedata_ != NULL\n", stderr);
		std::abort();
	}
	const auto type_it = gamedata_->unit_types.find(type_id_);
	if(type_it == gamedata_->unit_types.end()) {
		ERR_NG << "unit of type " << type_id_ << " not found!\n";
		utils::string_map symbols;
		symbols["type"] = type_id_;
		throw game::game_error(unit_message(N_("Unknown unit type '$type|'"), symbols));
	}
	const unit_type& type = type_it->second;

	std::vector<const config*> candidates(type.possible_traits().begin(), type.possible_traits().end());
	std::vector<const config*> chosen;

	const config::child_list& current = modifications_.get_children("trait");
	unsigned count = static_cast<unsigned>(current.size());
	for(const config* t : current) {
		const translatable_string& id = (*t)["id"];
		candidates.erase(
			std::remove_if(candidates.begin(), candidates.end(), [&](const config* c) { return (*c)["id"] == id; }),
			candidates.end());
	}

	for(auto it = candidates.begin(); it != candidates.end();) {
		if((**it)["availability"] == "musthave") {
			chosen.push_back(*it);
			it = candidates.erase(it);
			++count;
		} else {
			++it;
		}
	}

	if(!musthave_only) {
		if(can_recruit()) {
			// A leader may only draw the traits marked for leaders ("any"): the
			// ordinary ones (upkeep, a cheaper level-up) would be wasted or unfair on it.
			candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
								 [](const config* c) { return (*c)["availability"] != "any"; }),
				candidates.end());
		}
		// Unsigned, as the count is shared with peers: a negative count takes every candidate.
		const unsigned wanted = static_cast<unsigned>(type.num_traits());
		while(count < wanted && !candidates.empty()) {
			const std::size_t at = draw(generator) % candidates.size();
			chosen.push_back(candidates[at]);
			candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
			++count;
		}
		node_["random_traits"] = "no";
	}

	for(const config* t : chosen) {
		modifications_.add_child("trait", *t);
	}
}
