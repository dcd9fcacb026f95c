/*
 * Turns a unit with enough experience into its next form and repeats this while it can go further.
 * For each level dialogs::advance_unit lists the options, picks one, records it and hands its
 * number to animate_unit_advancement. That function builds the same list again from the unit, so
 * in both places the number must count types first and modifications after them. A type is applied
 * through the global advance_unit and a modification directly, with an event before and after the
 * change. Handlers may empty the hex, so it is looked up again after events instead of keeping an
 * older iterator.
 */
#include "rules/advancement.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "preferences/game/game_preferences.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "rules/display_interface.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_error.hpp"
#include "sides/statistics.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

int advancement_experience(const unit& u)
{
	// The unit's maximum already carries the global percentage.
	return u.max_experience();
}

// Experience alone is not enough: a unit with nothing to become and no modification to take stays
// as it is, however much it has gathered.
bool unit_can_advance(const unit& u)
{
	return u.experience() >= advancement_experience(u)
		   && (!u.advances_to().empty() || !u.available_advancements().empty());
}

// Works on a copy, which is why the options can be previewed with it before one is chosen.
unit get_advanced_unit(const game_data& info, unit_map& units, const map_location& loc, const std::string& advance_to)
{
	const auto type = info.unit_types.find(advance_to);
	const unit_map::iterator u = units.find(loc);
	if(type == info.unit_types.end() || u == units.end()) {
		throw game::game_error("Could not find the unit being advanced to: " + advance_to);
	}
	unit advanced(u->second);
	// The cost is taken off before advance_to, while max_experience is still that of the old form.
	// A unit with 45 experience and a maximum of 40 starts its new form with 5.
	advanced.set_experience(advanced.experience() - advanced.max_experience());
	advanced.advance_to(&type->second);
	return advanced;
}

void advance_unit(const game_data& info, unit_map& units, const map_location& loc, const std::string& advance_to)
{
	if(units.count(loc) == 0) {
		return;
	}
	// The new form is built before "advance" fires, so it holds the unit as it was before the
	// handlers ran.
	const unit advanced = get_advanced_unit(info, units, loc, advance_to);

	INF_LOG(lg::log_domain_engine) << "firing advance event\n";
	game_events::fire("advance", game_events::entity_location(loc),
		game_events::entity_location(map_location::null_location), config());

	// Statistics and encountered units are updated before the hex is checked again, so they count
	// the advancement even if a handler has removed the unit.
	statistics_advance_unit(advanced);
	preferences::encountered_units().insert(advanced.type_id());
	INF_LOG(lg::log_domain_config) << "Added '" << advanced.type_id() << "' to encountered units\n";

	if(units.count(loc) == 0) {
		// A handler removed the unit: there is nothing left to advance.
		ERR_LOG(lg::log_domain_engine) << "the unit at " << loc << " left its hex while advancing to " << advance_to
									   << "; not advanced\n";
		return;
	}
	units.replace(std::make_unique<unit_pair>(loc, advanced));

	INF_LOG(lg::log_domain_engine) << "firing post_advance event\n";
	game_events::fire("post_advance", game_events::entity_location(loc),
		game_events::entity_location(map_location::null_location), config());
}

namespace dialogs {

namespace {

std::string image_of(const unit& u)
{
	// The image is read from the unit's written form, so the whole unit is serialised for one
	// attribute.
	config cfg;
	u.write(cfg);
	return cfg["image"].str();
}

// A missing display counts as locked, so code that runs when this is false may use disp without a
// null test of its own.
bool screen_locked(const display_interface* disp)
{
	return disp == nullptr || disp->update_locked();
}

/** The row chosen at random, as a computer player chooses. */
std::size_t random_row(std::size_t rows)
{
	// rows must not be zero, since it is the divisor; advance_one_level returns early on an empty
	// list. The number comes from std::rand and not from get_random, and it is the resulting
	// choice that gets recorded.
	return static_cast<unsigned>(std::rand()) % rows;
}

} // namespace

namespace {

/** One level of the cascade; false when the unit does not advance (further). */
bool advance_one_level(const game_data& info, unit_map& units, const map_location& loc, display_interface* disp,
	bool random_choice, bool add_replay_event)
{
	// The checks are repeated at every level, because the unit that now stands on the hex decides
	// whether the cascade goes on.
	const unit_map::iterator u = units.find(loc);
	if(u == units.end() || !unit_can_advance(u->second)) {
		return false;
	}
	INF_LOG(lg::log_domain_display) << "advance_unit: " << u->second.type_id() << "\n";

	// rows and samples grow together: entry i of one describes entry i of the other, and i is the
	// number that gets recorded and applied.
	std::vector<std::string> rows;
	std::vector<unit> samples;
	const std::vector<std::string> types = u->second.advances_to();
	for(const std::string& type_id : types) {
		samples.push_back(get_advanced_unit(info, units, loc, type_id));
		const auto type = info.unit_types.find(type_id);
		rows.push_back("&" + image_of(samples.back()) + u->second.image_mods() + "="
					   + (type != info.unit_types.end() ? type->second.type_name().str() : type_id));
		// Each type on offer counts as encountered, not just the one chosen later.
		preferences::encountered_units().insert(type_id);
	}
	for(const config* mod : u->second.available_advancements()) {
		// A modification keeps the type, so the preview advances the unit to its own type to take
		// off the experience and then adds the modification.
		samples.push_back(get_advanced_unit(info, units, loc, u->second.type_id()));
		samples.back().add_modification("advance", *mod);
		const std::string& image = (*mod)["image"].str();
		rows.push_back(image.empty()
						   ? "&" + image_of(samples.back()) + u->second.image_mods() + "=" + (*mod)["description"].str()
						   : "&" + image + "=" + (*mod)["description"].str());
	}
	INF_LOG(lg::log_domain_display) << "options: " << types.size() << "\n";
	if(rows.empty()) {
		return false;
	}

	// A single option needs no question and stays number 0.
	std::size_t choice = 0;
	if(random_choice) {
		choice = random_row(rows.size());
	} else if(rows.size() > 1) {
		const int answer = disp != nullptr ? disp->choose_advancement(rows, samples) : -1;
		// Without a dialog to ask (no display, or none could be shown) the unit
		// still advances: asking again would never end, and recording an
		// answer nothing takes would leave the replay waiting for a choice.
		choice = answer >= 0 && static_cast<std::size_t>(answer) < rows.size() ? static_cast<std::size_t>(answer)
																			   : random_row(rows.size());
	}

	// Both entries are made before the advancement is applied, so anything its handlers record
	// follows them. The choice is recorded on each level, the advancement entry only on request.
	if(add_replay_event) {
		recorder.add_advancement(loc);
	}
	recorder.add_choice(static_cast<int>(choice));

	INF_LOG(lg::log_domain_display) << "animating advancement...\n";
	animate_unit_advancement(info, units, loc, disp, choice);

	const unit_map::iterator advanced = units.find(loc);
	if(advanced == units.end()) {
		ERR_LOG(lg::log_domain_engine) << "Unit advanced no longer exists\n";
		return false;
	}
	// The level just gained stands; only further ones are stopped. With 80 experience left the
	// cascade may go on, with 81 it ends here.
	if(advanced->second.experience() > 80) {
		ERR_LOG(lg::log_domain_config) << "Unit has an too high amount of " << advanced->second.experience()
									   << " XP left, cascade leveling disabled\n";
		return false;
	}
	return true;
}

} // namespace

void advance_unit(const game_data& info, const gamemap& map, unit_map& units, const map_location& loc,
	display_interface* disp, bool random_choice, bool add_replay_event)
{
	(void)map;
	// Handlers of each level may add experience for the next: the cascade is
	// bounded as the nesting of event pumps is.
	for(int level = 0; advance_one_level(info, units, loc, disp, random_choice, add_replay_event); ++level) {
		// The caller decides about the advancement entry for the first level only; each later
		// level records its own.
		add_replay_event = true;
		// level is still one behind the number of levels gained: at level 99 the hundredth has
		// just been applied, and the loop stops.
		if(level + 1 >= max_advancement_cascade) {
			ERR_LOG(lg::log_domain_engine) << "the unit at " << loc << " advanced " << max_advancement_cascade
										   << " levels at once; cascade leveling stopped\n";
			return;
		}
	}
}

// True means that the choice was valid and was carried out as far as the handlers allowed; it is
// also returned when one of them removed the unit.
bool animate_unit_advancement(const game_data& info, unit_map& units, const map_location& loc, display_interface* disp,
	std::size_t choice)
{
	const command_disabler disable_commands;
	unit_map::iterator u = units.find(loc);
	if(u == units.end() || !unit_can_advance(u->second)) {
		return false;
	}
	const std::vector<std::string> types = u->second.advances_to();
	// These pointers lead into data that a handler may change, so they must not be used after an
	// event has fired.
	const std::vector<const config*> mods = u->second.available_advancements();
	// With 2 types and 3 modifications the valid choices are 0 to 4, and choice 3 is mods[1].
	if(choice >= types.size() + mods.size()) {
		return false;
	}

	if(!screen_locked(disp)) {
		unit_display::unit_leveling(loc, u->second, false);
	}

	const game_events::entity_location here(loc);
	const game_events::entity_location nowhere(map_location::null_location);
	// The leading :: selects the function that applies one given type, not the cascade of this
	// namespace, which would choose again.
	if(choice < types.size()) {
		::advance_unit(info, units, loc, types[choice]);
	} else {
		// The modification is copied first: "advance" handlers may change the unit it points into.
		const config mod = *mods[choice - types.size()];
		// Copied before the event, as for a type, so changes that "advance" handlers make to the
		// unit on the map do not reach the advanced one.
		unit advanced(u->second);
		INF_LOG(lg::log_domain_engine) << "firing advance event (AMLA)\n";
		game_events::fire("advance", here, nowhere, config());
		// The cost is taken off before the modification is added, because the modification might
		// alter the maximum it is based on.
		advanced.set_experience(advanced.experience() - advancement_experience(advanced));
		advanced.add_modification("advance", mod);
		if(units.count(loc) == 0) {
			// A handler removed the unit: the advanced one is not put back in its place.
			ERR_LOG(lg::log_domain_engine) << "the unit at " << loc << " left its hex while advancing\n";
		} else {
			units.replace(std::make_unique<unit_pair>(loc, advanced));
			INF_LOG(lg::log_domain_engine) << "firing post_advance event (AMLA)\n";
			game_events::fire("post_advance", here, nowhere, config());
		}
	}

	if(disp != nullptr) {
		disp->refresh_unit_reports();
	}
	// The unit has been replaced and handlers have run since the first lookup, so the old iterator
	// is no longer used.
	u = units.find(loc);
	if(u != units.end() && !screen_locked(disp)) {
		unit_display::unit_leveling(loc, u->second, true);
		u->second.set_standing(loc);
		disp->invalidate(loc);
		disp->draw(true, false);
		disp->pump_events();
	}
	if(disp != nullptr) {
		disp->invalidate_all();
		disp->draw(true, false);
	}
	return true;
}

} // namespace dialogs
