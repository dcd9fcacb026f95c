#pragma once

// A scene of several units' animations played together: the striker's swing
// with the target's parry, a death with the killer's victory, a healer and
// its patient, the steps of a walk. Each unit's animation is chosen when it
// is queued, all are started at one common animation time so that their
// time 0 falls on the same clock tick, and the waits block, redrawing the
// game display and pumping input, until the scene is over. Main thread only.

#include "animation/unit_animation.hpp"
#include "map/location.hpp"

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class attack_type;
class unit;

class unit_animator
{
public:
	/** One queued unit. */
	struct entry
	{
		/** Never null. */
		unit* u = nullptr;
		/** The chosen animation; null: the unit goes on with its running one. Null again once started. */
		const unit_animation* animation = nullptr;
		/** Floated just after the animation's time 1; empty for none. */
		std::string text;
		/** 0xAARRGGBB. */
		std::uint32_t text_color = 0;
		map_location source;
		bool with_bars = false;
		bool cycles = false;
	};

	/** What a scene asked of the animator, as a test seam sees it: the arguments of one queueing call. */
	struct request
	{
		const unit* u = nullptr;
		std::string event;
		map_location source;
		int value = 0;
		bool with_bars = false;
		bool cycles = false;
		std::string text;
		std::uint32_t text_color = 0;
		unit_animation::hit_kind hit = unit_animation::NO_STRIKE;
		const attack_type* attack = nullptr;
		const attack_type* second_attack = nullptr;
		int swing = 0;
		/** Asked through keep_or_replace_animation. */
		bool keep = false;
	};
	using request_observer = std::function<void(const request&)>;

	/** Installs @a observer (tests) for its lifetime: it sees every queueing call first. */
	class observer_scope
	{
	public:
		explicit observer_scope(request_observer observer);
		~observer_scope();
		observer_scope(const observer_scope&) = delete;
		observer_scope& operator=(const observer_scope&) = delete;

	private:
		request_observer previous_;
	};

	unit_animator() = default;
	unit_animator(const unit_animator&) = delete;
	unit_animator& operator=(const unit_animator&) = delete;

	/** Queues @a u with its best fitting animation for @a event; nothing for a null unit or when none fits. */
	void add_animation(unit* u, const std::string& event, const map_location& source, int value = 0,
		bool with_bars = false, bool cycles = false, const std::string& text = "", std::uint32_t text_color = 0,
		unit_animation::hit_kind hit = unit_animation::NO_STRIKE, const attack_type* attack = nullptr,
		const attack_type* second_attack = nullptr, int swing = 0);
	/** Queues @a u with its running animation when that still runs and still fits @a event; else as add_animation. */
	void keep_or_replace_animation(unit* u, const std::string& event, const map_location& source, int value = 0,
		bool with_bars = false, bool cycles = false, const std::string& text = "", std::uint32_t text_color = 0,
		unit_animation::hit_kind hit = unit_animation::NO_STRIKE, const attack_type* attack = nullptr,
		const attack_type* second_attack = nullptr, int swing = 0);

	/** Starts every queued animation at the earliest begin time among them; a second call starts nothing. */
	void start_animations();
	/**
	 * Redraws, pumps input and sleeps 10 ms until every queued unit's
	 * animation has finished; at least once. Returns at once under the
	 * no-delay switch, while screen updates are locked, or without a game display.
	 */
	void wait_for_end() const;
	/** Redraws and pumps until the first queued unit's main animation reaches @a animation_time. */
	void wait_until(int animation_time) const;

	/** The first queued unit's main animation time at the last update; at least one entry. */
	int get_animation_time() const;
	/** The same at the clock's present tick. */
	int get_animation_time_now() const;
	/** The latest end of the queued units' main animations; INT_MIN when none has one. */
	int get_end_time() const;
	/** Whether every queued unit's animation has finished; true for none. */
	bool all_finished() const;

	const std::vector<entry>& entries() const { return entries_; }

private:
	/** The first queued unit's main animation, or null. */
	const unit_animation::crude_animation* first_main() const;

	std::vector<entry> entries_;
};
