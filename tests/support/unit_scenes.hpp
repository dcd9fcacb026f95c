#pragma once

// The unit scenes' screen: the display tests' dummy-driver screen with its
// injected clock (standing still but for the waits), the scenes scenario
// (tests/fixtures/animation/scenes.cfg) with its units' animation lists
// built, a game display over it viewing side 1, and what the scenes queue
// on their animators, recorded with each unit's facing, the display's
// temporary unit and the scroll position at that moment.

#include "animation/unit_animation.hpp"
#include "animation/unit_animator.hpp"
#include "display/game_display.hpp"
#include "support/display_screen.hpp"
#include "support/frame_counting_display.hpp"
#include "support/game_display_board.hpp"
#include "support/terrain_display.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** One queueing call of a scene's animator, as the screen saw it. */
struct queued_animation
{
	std::string unit; ///< the unit's id
	std::string event;
	map_location source;
	int value = 0;
	bool with_bars = false;
	std::string text;
	std::uint32_t text_color = 0;
	unit_animation::hit_kind hit = unit_animation::NO_STRIKE;
	std::string attack; ///< the weapon's id, or empty
	std::string second_attack;
	int swing = 0;
	bool keep = false;
	map_location::direction facing = map_location::ndirections;
	/** The display's temporary unit's hex when the unit is that one, else the null location. */
	map_location temporary_at;
	int scroll_x = 0, scroll_y = 0;
};

class unit_scenes_screen : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		clock.step = 0;
		disp = std::make_unique<frame_counting_display>(board.units, video, *board.map, *board.status, board.teams,
			default_theme_cfg(), terrain_graphics_cfg(), board.scenario);
		disp->set_team(0);
		disp->draw(true, true);
		// Well past the first frame's pacing: a wait's first draw sleeps no more.
		clock.now += 1000;
	}
	void TearDown() override
	{
		disp.reset();
		display_screen::TearDown();
	}

	/** The unit at the 0-based hex; the test fails when there is none. */
	unit& at(const map_location& loc)
	{
		const unit_map::iterator u = board.units.find(loc);
		if(u == board.units.end()) {
			throw std::runtime_error("no unit at " + std::to_string(loc.x) + "," + std::to_string(loc.y));
		}
		return u->second;
	}
	const attack_type* weapon(const unit& u, const std::string& id)
	{
		weapons_.push_back(std::make_unique<std::vector<attack_type>>(u.attacks()));
		for(const attack_type& a : *weapons_.back()) {
			if(a.id() == id) {
				return &a;
			}
		}
		return nullptr;
	}
	/** The events queued, in order. */
	std::vector<std::string> events() const
	{
		std::vector<std::string> out;
		for(const queued_animation& q : queued) {
			out.push_back(q.event);
		}
		return out;
	}

	// Before the board: its units copy their types' lists when they are read.
	unit_animation_hooks hooks;
	game_display_board board{"tests/fixtures/animation/scenes.cfg"};
	std::unique_ptr<frame_counting_display> disp;
	std::vector<queued_animation> queued;

private:
	std::vector<std::unique_ptr<std::vector<attack_type>>> weapons_;
	unit_animator::observer_scope observer_{[this](const unit_animator::request& r) {
		queued_animation q;
		q.unit = r.u->description();
		q.event = r.event;
		q.source = r.source;
		q.value = r.value;
		q.with_bars = r.with_bars;
		q.text = r.text;
		q.text_color = r.text_color;
		q.hit = r.hit;
		q.attack = r.attack != nullptr ? r.attack->id() : "";
		q.second_attack = r.second_attack != nullptr ? r.second_attack->id() : "";
		q.swing = r.swing;
		q.keep = r.keep;
		q.facing = r.u->facing();
		const game_display* shown = game_display::instance();
		q.temporary_at = shown != nullptr && shown->temporary_unit() == r.u ? shown->temporary_unit_hex()
																			: map_location::null_location;
		if(shown != nullptr) {
			q.scroll_x = shown->get_scroll_x();
			q.scroll_y = shown->get_scroll_y();
		}
		queued.push_back(q);
	}};
};

} // namespace korvane::test
