/*
 * Plays one animation for one unit on behalf of a scenario event. handle_animate_unit picks the
 * unit, gives up if its hex is fogged for the viewing side, and fills an animation request from
 * the element with the small helpers above it. After the animation it looks the unit up again by
 * hex, since the wait may have changed the map.
 */
#include "scenario/animate_unit.hpp"

#include "rules/display_interface.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace game_events {

namespace {

/** The first of @a attacks that @a filter matches; null without a filter or a match. */
const attack_type* matching_attack(const std::vector<attack_type>& attacks, const variable_config& filter)
{
	// The returned pointer refers into the caller's vector, which must outlive every use of it.
	if(filter.null() || attacks.empty()) {
		return nullptr;
	}
	// Expanded once before the loop, so all attacks are compared with the same variable values.
	const config expanded = filter.expanded_copy();
	for(const attack_type& a : attacks) {
		if(a.matches_filter(expanded, false)) {
			return &a;
		}
	}
	return nullptr;
}

animation_body::hit_type hit_kind(const std::string& hit)
{
	if(hit == "yes" || hit == "hit") {
		return animation_body::HIT;
	}
	if(hit == "no" || hit == "miss") {
		return animation_body::MISS;
	}
	if(hit == "kill") {
		return animation_body::KILL;
	}
	// Any other text, the empty one included, means NO_HIT.
	return animation_body::NO_HIT;
}

/** "r,g,b" as an opaque 0xAARRGGBB; 0 unless there are exactly three parts. */
std::uint32_t text_colour(const std::string& text)
{
	const std::vector<std::string> parts = utils::split(text);
	if(parts.size() != 3) {
		return 0;
	}
	std::uint32_t colour = 0xff000000u;
	for(std::size_t i = 0; i < 3; ++i) {
		// Only the low byte of each part counts, so 256 becomes 0. "255,128,0" puts 0xff at bit 16
		// and 0x80 at bit 8, giving 0xffff8000.
		colour |= (static_cast<std::uint32_t>(std::atoi(parts[i].c_str())) & 0xffu) << (16 - 8 * i);
	}
	return colour;
}

} // namespace

void handle_animate_unit(const queued_event& ev, const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	unit_map::iterator u = units.find(ev.loc1);
	// A [filter] replaces the event's hex altogether: when nothing matches, the action does
	// nothing instead of falling back to the unit at loc1.
	if(cfg.has_child("filter")) {
		const variable_config filter = cfg.child("filter");
		u = units.end();
		for(auto it = units.begin(); it != units.end(); ++it) {
			if(it->second.matches_filter(filter, it->first)) {
				u = it;
				break;
			}
		}
	}
	if(u == units.end()) {
		return;
	}
	// Copied, because the iterator may no longer be valid after the animation.
	const map_location loc = u->first;
	display_interface* screen = st.screen;
	if(screen != nullptr && st.teams != nullptr) {
		const int viewing = screen->viewing_side();
		if(viewing >= 0 && static_cast<std::size_t>(viewing) < st.teams->size() && (*st.teams)[viewing].fogged(loc)) {
			return;
		}
	}

	// Holds the attacks that the request points to, so it has to live until animate_unit returns.
	const std::vector<attack_type> attacks = u->second.attacks();
	unit_display_hooks::animation_request request;
	request.primary = matching_attack(attacks, cfg.child("primary_attack"));
	request.secondary = matching_attack(attacks, cfg.child("secondary_attack"));
	request.hit = hit_kind(cfg["hit"].str());
	request.text_colour = text_colour(cfg["text_color"].str());
	if(screen != nullptr) {
		screen->scroll_to_tile(loc, true, true);
	}
	request.text = cfg["text"].str();
	request.with_bars = utils::parse_bool(cfg["with_bars"].str(), false);
	request.value = leading_int(cfg["value"].str(), 0);
	request.flag = cfg["flag"].str();

	unit_display::animate_unit(u->second, loc, request);

	// Input handled while waiting may have changed the units: stand the unit up only where it still is.
	const unit_map::iterator after = units.find(loc);
	if(after != units.end()) {
		after->second.set_standing(loc, true);
	}
	if(screen != nullptr) {
		screen->invalidate(loc);
		screen->draw(true, false);
		screen->pump_events();
	}
}

} // namespace game_events
