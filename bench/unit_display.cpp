// The unit scenes on a 1024x768 dummy screen under the no-delay switch, over
// the unit scenes' test scenario: a 20-step walk beside the same frames drawn
// alone (the same hexes repainted, the walker placed where the scene had
// it), and a three-strike fight, each strike followed by its frame, beside
// those frames alone; each pair timed in alternating rounds of one run. The clock is a
// counter that moves 2 ms at each reading, so that a walk draws the same
// frames in every round whatever the machine's speed.

#include "bench_support.hpp"
#include "screen_support.hpp"

#include "animation/unit_display.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "preferences/general.hpp"
#include "rules/unit_display_hooks.hpp"
#include "support/game_display_board.hpp"
#include "support/terrain_display.hpp"
#include "units/unit.hpp"

#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace {

/** One frame the walk drew: the hexes it repainted and where the walker stood. */
struct frame
{
	std::set<map_location> hexes;
	map_location walker;
};

/**
 * A game display that can write down the frames it draws: every hex
 * invalidated since the last frame or by the frame's own start (the units'
 * running animations), and the walker's hex.
 */
class recording_display : public game_display
{
public:
	using game_display::game_display;
	void invalidate(const map_location& loc) override
	{
		if(recording) {
			pending_.insert(loc);
		}
		game_display::invalidate(loc);
	}
	void draw(bool update = true, bool force = false) override
	{
		game_display::draw(update, force);
		if(recording) {
			frames.push_back(
				frame{pending_, temporary_unit() != nullptr ? temporary_unit_hex() : map_location::null_location});
			pending_.clear();
		}
	}
	bool recording = false;
	std::vector<frame> frames;

private:
	std::set<map_location> pending_;
};

/** Draws @a frames again: their hexes invalidated, @a walker placed where the scene had it. */
void draw_alone(recording_display& disp, const std::vector<frame>& frames, unit& walker)
{
	for(const frame& f : frames) {
		for(const map_location& hex : f.hexes) {
			disp.invalidate(hex);
		}
		if(f.walker.valid()) {
			disp.place_temporary_unit(walker, f.walker);
		}
		disp.draw(true, false);
	}
	disp.remove_temporary_unit();
}

} // namespace

int main()
{
	bench::targets gate;
	{
		bench::screen_1024 screen;
		const font::floating_label_context labels;
		std::ostream quiet(nullptr);
		const lg::output_scope log(quiet);

		Uint32 now = 1000;
		lg::clock counter;
		counter.ticks = [&now] { return now += 2; };
		counter.delay = [&now](Uint32 ms) { now += ms; };
		const lg::clock_scope clock(counter);
		bool& no_delay = game_config::no_delay;
		no_delay = true;
		preferences::set_draw_delay(0);
		display::reset_frame_state();

		// Before the board: its units copy their types' lists when they are read.
		unit_animation_hooks hooks;
		korvane::test::game_display_board board("tests/fixtures/animation/scenes.cfg");
		recording_display disp(board.units, screen.video, *board.map, *board.status, board.teams,
			korvane::test::default_theme_cfg(), korvane::test::terrain_graphics_cfg(), board.scenario);
		disp.set_team(0);
		disp.begin_game();
		disp.draw(true, true);
		auto& scenes = dynamic_cast<unit_display::scenes&>(current_unit_display_hooks());

		// Down the free column x=7 and back: 20 steps.
		std::vector<map_location> route;
		for(int y = 0; y < 8; ++y) {
			route.emplace_back(6, y);
		}
		for(int y = 6; y >= 0; --y) {
			route.emplace_back(6, y);
		}
		for(int y = 1; y <= 6; ++y) {
			route.emplace_back(6, y);
		}
		unit& walker = board.units.find(map_location(4, 2))->second;
		const auto walk = [&] { scenes.move_unit(route, walker); };
		disp.recording = true;
		walk();
		disp.recording = false;
		const std::vector<frame> frames = disp.frames;
		disp.frames.clear();
		unit shown(walker);
		const auto alone = [&] { draw_alone(disp, frames, shown); };
		const bench::comparison walked = bench::alternate(10, walk, alone);

		// Three strikes of the Spearhand on the Hollow, each followed by the frame that shows it.
		const map_location striker(4, 2), target(4, 3);
		const std::vector<attack_type> spear = board.units.find(striker)->second.attacks();
		const std::vector<attack_type> blade = board.units.find(target)->second.attacks();
		const auto fight = [&] {
			for(int swing = 0; swing < 3; ++swing) {
				scenes.unit_attack(striker, target, 7, spear.front(), &blade.front(), swing, "");
				disp.draw(true, false);
			}
		};
		disp.recording = true;
		fight();
		disp.recording = false;
		const std::vector<frame> fight_frames = disp.frames;
		disp.frames.clear();
		const auto fight_frame = [&] { draw_alone(disp, fight_frames, shown); };
		const bench::comparison fought = bench::alternate(30, fight, fight_frame);

		std::printf("unit scenes at 1024x768, 10x8 map, no-delay switch on\n");
		std::printf("20-step walk          %8.2f ms (best), %zu frames; the frames alone %8.2f ms (best); "
					"overhead %+.1f%% (median of rounds), target at most 20%%\n",
			walked.best_a() * 1e3, frames.size(), walked.best_b() * 1e3, (walked.ratio() - 1.0) * 100.0);
		std::printf("three-strike fight    %8.3f ms (best); its frames alone %8.3f ms (best); "
					"overhead %+.1f%% (median of rounds), target at most 20%%\n",
			fought.best_a() * 1e3, fought.best_b() * 1e3, (fought.ratio() - 1.0) * 100.0);
		gate.check(walked.ratio() <= 1.2, "walk at most +20 %");
		gate.check(fought.ratio() <= 1.2, "fight at most +20 %");
		no_delay = false;
	}
	return gate.status();
}
