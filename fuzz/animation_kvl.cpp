// Unit-type animation markup comes from the game's data and from add-ons.
// Each input is a KVL document of unit-type nodes ([unit] children, or the
// document itself): every node's list is built with its defaults, matched for
// the events the unit display asks for, and the best animation is started and
// read on a fake clock. Nothing may crash, hang or grow without bound; the
// answers must be consistent.

#include "animation/unit_animation.hpp"
#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "media/animated.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "units/attack_type.hpp"

#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

Uint32 fake_now = 0;
Uint32 fake_ticks()
{
	return fake_now;
}

/** The events the unit display operations and the unit's own states ask for. */
const char* const events_asked[] = {"standing", "selected", "idling", "recruited", "levelin", "levelout", "movement",
	"defend", "attack", "death", "pre_teleport", "post_teleport", "healing", "healed", "poisoned", "leading", "victory",
	"_disabled_", "_disabled_selected_", ""};

void play(const std::vector<unit_animation>& list, const attack_type& melee, const attack_type& ranged)
{
	for(const char* event : events_asked) {
		for(const unit_animation::hit_kind hit :
			{unit_animation::HIT, unit_animation::MISS, unit_animation::KILL, unit_animation::NO_STRIKE}) {
			const attack_type* attack =
				hit == unit_animation::NO_STRIKE ? nullptr : (hit == unit_animation::MISS ? &ranged : &melee);
			int best = unit_animation::fail_score;
			const unit_animation* chosen = nullptr;
			for(const unit_animation& a : list) {
				const int score =
					a.matches(animation_board(), map_location(2, 2), nullptr, event, 7, hit, attack, attack, 1);
				fuzz::check(score == unit_animation::fail_score || score >= a.base_score);
				if(score > best) {
					best = score;
					chosen = &a;
				}
			}
			if(chosen == nullptr) {
				continue;
			}
			unit_animation copy = *chosen;
			fake_now += 1000;
			copy.start_animation(copy.get_begin_time(), map_location(2, 2), map_location(3, 2), false, "x", 0xFF0000,
				true);
			fuzz::check(copy.get_begin_time() <= copy.main_animation.get_begin_time());
			// Sampled every 37 ms over at most ten seconds, at turbo 2.
			for(int step = 0; step < 270 && !copy.animation_finished(); ++step) {
				fake_now += 37;
				new_animation_frame();
				copy.update_last_draw_time(2.0);
				const unit_animation::crude_animation& m = copy.main_animation;
				(void)m.offset(0.0);
				(void)m.alpha(1.0f);
				(void)m.blend_ratio(0.0);
				(void)m.blend_with(0);
				(void)m.halo("");
				(void)m.halo_x(0);
				(void)m.halo_y(0);
				(void)m.text();
				(void)copy.need_update();
				fuzz::check(m.get_current_frame_time() >= 0);
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	fuzz::quiet_logs();
	// Unit files are a few kilobytes; larger inputs only slow the search.
	if(size > 16384) {
		return 0;
	}
	config doc;
	if(!fuzz::read_kvl_input(doc, data, size)) {
		return 0;
	}
	lg::clock fake;
	fake.ticks = fake_ticks;
	lg::clock_scope scope(fake);
	fake_now = 1000;
	new_animation_frame();

	config melee_cfg;
	melee_cfg["name"] = "spear";
	melee_cfg["range"] = "melee";
	melee_cfg["type"] = "pierce";
	config ranged_cfg;
	ranged_cfg["name"] = "sling";
	ranged_cfg["range"] = "ranged";
	ranged_cfg["type"] = "impact";
	const attack_type spear(melee_cfg);
	const attack_type sling(ranged_cfg);

	std::vector<const config*> nodes(doc.get_children("unit").begin(), doc.get_children("unit").end());
	if(nodes.empty()) {
		nodes.push_back(&doc);
	}
	for(const config* node : nodes) {
		std::vector<unit_animation> list;
		try {
			unit_animation::initialize_anims(list, *node);
		} catch(const bad_lexical_cast&) {
			// The animations before the unreadable one stay: they must still play.
		} catch(const tkvl_exception&) {
		}
		play(list, spear, sling);
	}
	return 0;
}
