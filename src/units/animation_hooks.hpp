#pragma once

// Animations, halos and the map display belong to the layers above the
// engine, which the engine does not link. Units keep their animations as
// copyable handles on bodies that the display layer derives; everything else
// a unit's animation state asks of those layers goes through one set of hooks
// that the display layer installs at start-up. Without one (the server, a
// headless game) the lists stay empty, there are no halos, and units stand
// without animation.

#include "map/location.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class attack_type;
class config;
class unit;

/** One animation: what the engine asks of it. The display layer's animations derive from it. */
class animation_body
{
public:
	/** What an attack swing did, for matching fight animations. */
	enum hit_type
	{
		HIT = 0,
		MISS = 1,
		KILL = 2,
		NO_HIT = 3
	};

	virtual ~animation_body() = default;
	virtual std::unique_ptr<animation_body> clone() const = 0;

	/**
	 * How well the animation fits @a event for @a u at @a loc; -2 or less: it
	 * does not fit. The display is the one the hooks belong to.
	 */
	virtual int matches(const map_location& /*loc*/, const unit& /*u*/, const std::string& /*event*/, int /*value*/,
		hit_type /*hit*/, const attack_type* /*attack*/, const attack_type* /*secondary_attack*/,
		int /*swing_num*/) const
	{
		return -2;
	}
	/** Starts the animation and its sub-animations at @a start_time, from @a src toward @a dst. */
	virtual void start_animation(int /*start_time*/, const map_location& /*src*/, const map_location& /*dst*/,
		bool /*cycles*/, const std::string& /*text*/, std::uint32_t /*text_color*/, bool /*accelerated*/)
	{
	}
	/** The earliest begin time of the animation and its sub-animations. */
	virtual int get_begin_time() const { return 0; }
	/** Whether the unit must be redrawn for the animation at the clock's present tick. */
	virtual bool need_update() const { return false; }
	/** Whether the animation and all its sub-animations have ended. */
	virtual bool animation_finished() const { return true; }
	/** The offset at the current time; @a default_offset where the animation gives none. */
	virtual double offset(double default_offset) const { return default_offset; }
};

/** One animation; copying the handle copies the animation. */
class animation_handle
{
public:
	explicit animation_handle(std::unique_ptr<animation_body> body) : body_(std::move(body)) {}
	animation_handle(const animation_handle& o) : body_(o.body_ ? o.body_->clone() : nullptr) {}
	animation_handle(animation_handle&&) noexcept = default;
	animation_handle& operator=(const animation_handle& o)
	{
		if(this != &o) {
			body_ = o.body_ ? o.body_->clone() : nullptr;
		}
		return *this;
	}
	animation_handle& operator=(animation_handle&&) noexcept = default;

	animation_body* get() const { return body_.get(); }

private:
	std::unique_ptr<animation_body> body_;
};

typedef std::vector<animation_handle> animation_list;

/**
 * What units need of the animation, display, preference and halo layers. Every
 * operation answers as a headless game would by default, so an implementation
 * overrides what it provides. Main thread only.
 */
class animation_hooks
{
public:
	animation_hooks() = default;
	animation_hooks(const animation_hooks&) = delete;
	animation_hooks& operator=(const animation_hooks&) = delete;
	virtual ~animation_hooks() = default;

	// Animations

	/** Fills a list with the animations of a unit type's or unit's node, defaults included. */
	virtual void initialize_anims(animation_list& /*animations*/, const config& /*cfg*/) {}
	/** Adds to a list the animations that a node ([animation] and the older tags) defines. */
	virtual void add_anims(animation_list& /*animations*/, const config& /*cfg*/) {}
	/** The current time of the shared animation clock, in milliseconds. */
	virtual int current_animation_tick() const { return 0; }

	// The game display

	/** Whether units play idle animations (the "idle_anim" preference). */
	virtual bool idle_anim() const { return false; }
	/** The "idle_anim_rate" preference: each 10 halves the time between idle animations. */
	virtual int idle_anim_rate() const { return 0; }
	/** Marks @a loc for redrawing. */
	virtual void invalidate(const map_location& /*loc*/) {}
	/**
	 * Draws @a u at @a loc on the game display (@a fake: the unit shown while
	 * it moves, not in the unit map). Nothing is drawn headless.
	 */
	virtual void redraw_unit(unit& /*u*/, const map_location& /*loc*/, bool /*fake*/) {}

	// Preferences

	/** The "unit_standing_animations" preference. */
	virtual bool show_standing_animations() const { return true; }

	// Halos

	/** Deletes the halo effect with @a handle (never 0) from the display. */
	virtual void remove_halo(int /*handle*/) {}
};

/** The installed hooks, or ones that do nothing. */
animation_hooks& current_animation_hooks();

/**
 * The installed hooks' animations, or nothing without them. Markup that
 * fails to build (an unreadable number, a bad terrain code) is logged as a
 * "config" error naming @a owner; the animations made before it stay, and
 * the answer is false.
 */
bool initialize_anims(animation_list& animations, const config& cfg, const std::string& owner);
/** The installed hooks' added animations, or nothing without them; failures as above. False after a failure. */
bool add_anims(animation_list& animations, const config& cfg, const std::string& owner);

/** Installs @a hooks (not owned) for its lifetime; the destructor restores the previous ones. */
class animation_hooks_scope
{
public:
	explicit animation_hooks_scope(animation_hooks& hooks);
	~animation_hooks_scope();
	animation_hooks_scope(const animation_hooks_scope&) = delete;
	animation_hooks_scope& operator=(const animation_hooks_scope&) = delete;

private:
	animation_hooks* previous_;
};
