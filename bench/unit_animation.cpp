// Unit animations, each pair in one run:
// - frame evaluation of 200 units playing "attack" (update, the getters the
//   unit's drawing reads, the frame), one pass per 10 ms of clock: one pass
//   within 1% of a frame at 60 frames a second (167 us), no allocation; and
//   at most 28 times a table of the same values for every millisecond timed
//   beside it in each round. The table finds no frame and interpolates
//   nothing, a floor no evaluation comes near: the evaluation measured 16 to
//   19 times it, so twice its work misses the 28, where the frame's budget
//   alone (6 to 11 us measured) would let a fifteen-fold slowdown pass;
// - unit::choose_animation for "attack" on a unit of the data beside a walk
//   of the same animations comparing their event names with "attack", the
//   least a choice reads: at most 3.5 times (2.1 to 2.3 measured; the former
//   5 us let a sixfold slowdown pass);
// - unit_animation::initialize_anims of the data type with the most markup
//   beside a copy of that markup: at most 75 times (48 to 51 measured; the
//   former 2 ms let an elevenfold slowdown pass).
//
//   bench_unit_animation

#include "animation/unit_animation.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "replay/random.hpp"
#include "units/attack_type.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"

#include "allocation_count.hpp"
#include "bench_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

Uint32 fake_now = 100000;
Uint32 fake_ticks()
{
	return fake_now;
}

/** What a unit's drawing reads of its animation at one instant. */
struct frame_values
{
	double offset;
	int alpha;
	double blend_ratio;
	std::uint32_t blend;
	int image;
};

} // namespace

int main()
{
	const config game_cfg = bench::read_game_data();
	game_data registry(bench::units_of(game_cfg));
	lg::clock c;
	c.ticks = fake_ticks;
	lg::clock_scope clock(c);
	new_animation_frame();
	unit_animation_hooks hooks;

	// The type with the most animation markup.
	const unit_type* largest = nullptr;
	std::size_t most = 0;
	for(const auto& t : registry.unit_types) {
		const std::size_t n = t.second.get_cfg().child_count();
		if(largest == nullptr || n > most) {
			largest = &t.second;
			most = n;
		}
	}
	const unit_type& spearhand = registry.unit_types.at("Vell Spearhand");
	random_source source;
	random_source_scope installed(&source);
	unit u(&registry, nullptr, nullptr, nullptr, nullptr, &spearhand, 1, false, true);
	const map_location loc(5, 5);
	const attack_type& spear = u.attacks().front();

	// 200 units playing the attack, started 7 ms apart.
	const auto* attack =
		dynamic_cast<const unit_animation*>(u.choose_animation(loc, "attack", 0, animation_body::HIT, &spear));
	if(attack == nullptr) {
		std::fprintf(stderr, "Vell Spearhand has no attack animation\n");
		return 1;
	}
	const int count = 200;
	std::vector<unit_animation> playing(static_cast<std::size_t>(count), *attack);
	for(int i = 0; i < count; ++i) {
		fake_now = 100000 + static_cast<Uint32>(7 * i);
		new_animation_frame();
		playing[static_cast<std::size_t>(i)].start_animation(attack->get_begin_time(), loc,
			loc.get_direction(map_location::south), true);
	}
	// The table: every millisecond of one cycle, from a copy played 1 ms at a time.
	std::vector<frame_values> table;
	{
		unit_animation probe = *attack;
		fake_now = 200000;
		new_animation_frame();
		probe.start_animation(attack->get_begin_time(), loc, loc.get_direction(map_location::south), true);
		const int length = attack->get_end_time() - attack->get_begin_time();
		for(int t = 0; t < length; ++t) {
			fake_now = 200000 + static_cast<Uint32>(t);
			new_animation_frame();
			probe.update_last_draw_time(1.0);
			const unit_animation::crude_animation& m = probe.main_animation;
			table.push_back({m.offset(0.0), m.alpha(1.0f), m.blend_ratio(0.0), m.blend_with(0),
				m.get_current_frame().image().get_index()});
		}
	}
	std::vector<Uint32> starts;
	for(int i = 0; i < count; ++i) {
		starts.push_back(100000 + static_cast<Uint32>(7 * i));
	}

	const int passes = 100;
	double sink = 0;
	Uint32 now = 300000;
	std::size_t allocated = 0;
	const bench::comparison frames = bench::alternate(
		41,
		[&] {
			const std::size_t before = bench::allocations;
			for(int p = 0; p < passes; ++p) {
				fake_now += 10;
				new_animation_frame();
				for(unit_animation& a : playing) {
					a.update_last_draw_time(1.0);
					const unit_animation::crude_animation& m = a.main_animation;
					sink += m.offset(0.0) + m.alpha(1.0f) + m.blend_ratio(0.0) + m.blend_with(0)
							+ m.get_current_frame().image().get_index();
				}
			}
			allocated += bench::allocations - before;
		},
		[&] {
			for(int p = 0; p < passes; ++p) {
				now += 10;
				for(std::size_t i = 0; i < starts.size(); ++i) {
					const frame_values& v = table[(now - starts[i]) % table.size()];
					sink += v.offset + v.alpha + v.blend_ratio + v.blend + v.image;
				}
			}
		});

	// Both sides of each pair are sized to about 0.3 ms a pass; their ratios are per call.
	const int picks = 400, walks = 900, builds = 2, copies = 80;
	std::srand(1);
	const bench::comparison choose = bench::alternate(
		41,
		[&] {
			for(int i = 0; i < picks; ++i) {
				sink += u.choose_animation(loc, "attack", 0, animation_body::HIT, &spear) != nullptr ? 1 : 0;
			}
		},
		[&] {
			for(int i = 0; i < walks; ++i) {
				for(const auto& a : u.animations()) {
					const auto* body = dynamic_cast<const unit_animation*>(a.get());
					if(body != nullptr) {
						sink += static_cast<double>(
							std::count(body->event_names.begin(), body->event_names.end(), "attack"));
					}
				}
			}
		});
	const bench::comparison build = bench::alternate(
		41,
		[&] {
			for(int i = 0; i < builds; ++i) {
				std::vector<unit_animation> list;
				unit_animation::initialize_anims(list, largest->get_cfg());
				sink += static_cast<double>(list.size());
			}
		},
		[&] {
			for(int i = 0; i < copies; ++i) {
				const config copy = largest->get_cfg();
				sink += static_cast<double>(copy.child_count());
			}
		});
	const double choose_ratio = choose.ratio() * walks / picks, build_ratio = build.ratio() * copies / builds;
	std::vector<unit_animation> sample;
	unit_animation::initialize_anims(sample, largest->get_cfg());

	// 1% of a frame at 60 frames a second.
	const double frame_budget_us = 1e6 / 60 / 100;
	// 16 to 19 measured: twice the evaluation's work passes it.
	const double max_table_ratio = 28;
	const double per_frame = frames.best_a() * 1e6 / passes, per_table = frames.best_b() * 1e6 / passes;
	// 2.1 to 2.3 and 48 to 51 measured: twice the work misses.
	const double max_choose_ratio = 3.5, max_build_ratio = 75;
	std::printf("%d units playing \"attack\", %d passes of 10 ms per round (sink %g)\n", count, passes, sink);
	std::printf("frame evaluation        %8.2f us per pass, %zu allocations (target: under %.0f, none)\n", per_frame,
		allocated, frame_budget_us);
	std::printf("per-millisecond table   %8.2f us per pass\n", per_table);
	std::printf("ratio (median of rounds)%8.2f (target: at most %.0f)\n", frames.ratio(), max_table_ratio);
	std::printf("choose_animation        %8.3f us per call, %zu animations\n", choose.best_a() * 1e6 / picks,
		u.animations().size());
	std::printf("event names walked      %8.3f us per call\n", choose.best_b() * 1e6 / walks);
	std::printf("ratio (median of rounds)%8.2f (target: at most %.1f)\n", choose_ratio, max_choose_ratio);
	std::printf("initialize_anims        %8.3f ms for %s, %zu animations\n", build.best_a() * 1e3 / builds,
		largest->id().c_str(), sample.size());
	std::printf("markup copied           %8.3f ms\n", build.best_b() * 1e3 / copies);
	std::printf("ratio (median of rounds)%8.2f (target: at most %.1f)\n", build_ratio, max_build_ratio);
	bench::targets gate;
	gate.check(per_frame < frame_budget_us && allocated == 0, "frame evaluation within 1% of a frame, no allocation");
	gate.check(frames.ratio() <= max_table_ratio, "frame evaluation against the table");
	gate.check(choose_ratio <= max_choose_ratio, "choose_animation against the event names");
	gate.check(build_ratio <= max_build_ratio, "initialize_anims against a copy of the markup");
	return gate.status();
}
