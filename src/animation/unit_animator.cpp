/*
 * Picks an animation for each unit as it is queued, starts the picked ones on one shared begin
 * time and then blocks in a draw, pump and sleep loop. The queue in entries_ links the steps:
 * callers queue first, then start, then wait or ask for times. An entry's animation pointer serves
 * only until the start; the waits and time queries look at the unit's own current animation
 * instead.
 */
#include "animation/unit_animator.hpp"

#include "base/game_config.hpp"
#include "display/game_display.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <utility>

namespace {

unit_animator::request_observer observer;

const unit_animation* animation_of(const unit& u)
{
	return dynamic_cast<const unit_animation*>(u.current_animation());
}

} // namespace

// Scopes nest: the observer in place moves into previous_ and the destructor puts it back, so
// scopes must end in reverse order of creation.
unit_animator::observer_scope::observer_scope(request_observer o) : previous_(std::move(observer))
{
	observer = std::move(o);
}

unit_animator::observer_scope::~observer_scope()
{
	observer = std::move(previous_);
}

void unit_animator::add_animation(unit* u, const std::string& event, const map_location& source, int value,
	bool with_bars, bool cycles, const std::string& text, std::uint32_t text_color, unit_animation::hit_kind hit,
	const attack_type* attack, const attack_type* second_attack, int swing)
{
	if(u == nullptr) {
		return;
	}
	// Reported before the choice, so the observer also sees requests for which no animation fits.
	if(observer) {
		observer(request{u, event, source, value, with_bars, cycles, text, text_color, hit, attack, second_attack,
			swing, false});
	}
	const auto* chosen = dynamic_cast<const unit_animation*>(
		u->choose_animation(source, event, value, hit, attack, second_attack, swing));
	if(chosen == nullptr) {
		return;
	}
	entries_.push_back(entry{u, chosen, text, text_color, source, with_bars, cycles});
}

void unit_animator::keep_or_replace_animation(unit* u, const std::string& event, const map_location& source, int value,
	bool with_bars, bool cycles, const std::string& text, std::uint32_t text_color, unit_animation::hit_kind hit,
	const attack_type* attack, const attack_type* second_attack, int swing)
{
	if(u == nullptr) {
		return;
	}
	const animation_body* running = u->current_animation();
	// fail_score is -2, so a running animation that scores -1 or more is kept, even where another
	// one would score higher.
	if(running != nullptr && !running->animation_finished()
		&& running->matches(source, *u, event, value, hit, attack, second_attack, swing) > unit_animation::fail_score) {
		if(observer) {
			observer(request{u, event, source, value, with_bars, cycles, text, text_color, hit, attack, second_attack,
				swing, true});
		}
		// The null animation makes start_animations leave this unit alone, while its begin time
		// still counts and the waits still include it.
		entries_.push_back(entry{u, nullptr, text, text_color, source, with_bars, cycles});
		return;
	}
	// The request is reported in there, with keep false, so the observer sees one request per
	// call.
	add_animation(u, event, source, value, with_bars, cycles, text, text_color, hit, attack, second_attack, swing);
}

void unit_animator::start_animations()
{
	// The earliest begin of the scene, sub-animations included, so that every
	// animation's time 0 falls on one tick; INT_MAX (none counts) makes each
	// start at its own begin.
	int begin = INT_MAX;
	for(const entry& e : entries_) {
		if(!e.u->has_current_animation()) {
			continue;
		}
		const animation_body* a = e.animation != nullptr ? e.animation : e.u->current_animation();
		// With begins of -200 and -50 the result is -200: both start there, and the second reaches
		// its own begin 150 later.
		begin = std::min(begin, a->get_begin_time());
	}
	for(entry& e : entries_) {
		if(e.animation == nullptr) {
			continue;
		}
		e.u->start_animation(begin, e.source, e.animation, e.with_bars, e.cycles, e.text, e.text_color,
			unit::ANIM_SEQUENCE);
		e.animation = nullptr;
	}
}

void unit_animator::wait_for_end() const
{
	// Nothing is drawn while updates are locked ("prestart", a skipped replay):
	// the clock would never pass the scene's end, so the wait would not end.
	game_display* disp = game_display::instance();
	if(game_config::no_delay || disp == nullptr || disp->video().update_locked()) {
		return;
	}
	for(;;) {
		disp->draw(true, false);
		events::pump();
		disp->delay(10);
		if(entries_.empty() || all_finished()) {
			return;
		}
	}
}

void unit_animator::wait_until(int animation_time) const
{
	game_display* disp = game_display::instance();
	const unit_animation::crude_animation* main = first_main();
	if(disp == nullptr || main == nullptr) {
		return;
	}
	const double speed = disp->turbo_speed();
	// A tick before the clock's start (an unstarted animation answers 0) is no wait.
	auto target_tick = [&] { return std::max(0, main->tick_at_animation_time(animation_time)); };
	int end = target_tick();
	// The loop stops short of the target by 20 ticks divided by the turbo speed, 10 at speed 2;
	// the last sleep covers the rest.
	while(static_cast<double>(events::get_ticks()) < static_cast<double>(end) - 20.0 / speed) {
		disp->draw(true, false);
		end = target_tick();
		events::pump();
		const double ahead = (static_cast<double>(animation_time) - main->get_animation_time()) * speed;
		// The sleep is held between 0 and 10 ms: 50 ahead gives 10, 4 gives 4, and a time already
		// passed gives 0 instead of a huge unsigned value.
		disp->delay(static_cast<unsigned>(std::clamp(animation_time::truncate(ahead), 0, 10)));
	}
	const long long rest = static_cast<long long>(end) + 5 - static_cast<long long>(events::get_ticks());
	disp->delay(rest > 0 ? static_cast<unsigned>(rest) : 0U);
	new_animation_frame();
}

// Reads what the first unit is running, not what is queued for it: before start_animations that is
// still its earlier animation, if any.
const unit_animation::crude_animation* unit_animator::first_main() const
{
	if(entries_.empty()) {
		return nullptr;
	}
	const unit_animation* a = animation_of(*entries_.front().u);
	return a != nullptr ? &a->main_animation : nullptr;
}

int unit_animator::get_animation_time() const
{
	const unit_animation::crude_animation* main = first_main();
	return main != nullptr ? main->get_animation_time() : 0;
}

int unit_animator::get_animation_time_now() const
{
	const unit_animation::crude_animation* main = first_main();
	return main != nullptr ? main->get_animation_time_now() : 0;
}

int unit_animator::get_end_time() const
{
	int end = INT_MIN;
	for(const entry& e : entries_) {
		if(const unit_animation* a = animation_of(*e.u)) {
			end = std::max(end, a->get_end_time());
		}
	}
	return end;
}

bool unit_animator::all_finished() const
{
	return std::all_of(entries_.begin(), entries_.end(), [](const entry& e) {
		const animation_body* a = e.u->current_animation();
		return a == nullptr || a->animation_finished();
	});
}
