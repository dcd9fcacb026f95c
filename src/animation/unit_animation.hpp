#pragma once

// One animation of a unit: the filters and score that decide whether it fits
// an event, the unit's own timeline of frames and the named sub-animations (a
// missile, a sound, a floating text) that play beside it. Lists of them are
// built from a unit type's markup once, completed with built-in defaults, and
// copied into a unit whenever it starts one. Main thread only.

#include "animation/progressive.hpp"
#include "animation/unit_frame.hpp"
#include "map/location.hpp"
#include "map/terrain_translation.hpp"
#include "media/animated.hpp"
#include "units/animation_hooks.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class attack_type;
class config;
class display;
class gamemap;
class unit;
class unit_map;

/** Variants one animation tag may expand to; more are refused with a "config" error. */
constexpr std::size_t max_animation_variants = 4096;

/**
 * The blocks of @a source tagged @a tag with their [if]/[else] groups
 * multiplied out, each variant a child tagged @a tag of the result. A block
 * that would give more than max_animation_variants gives none and is logged.
 */
config expand_animation_variants(const config& source, const std::string& tag);

/** What matching reads of the game: the map's terrain and the units standing on it. */
struct animation_board
{
	const gamemap* map = nullptr;
	const unit_map* units = nullptr;
};

class unit_animation : public animation_body
{
public:
	using hit_kind = animation_body::hit_type;
	/** The event is not a strike; markup never lists it. */
	static constexpr hit_kind NO_STRIKE = animation_body::NO_HIT;

	/** The score of an animation that does not fit. */
	static constexpr int fail_score = -2;

	class crude_animation : public animated<unit_frame>
	{
	public:
		explicit crude_animation(int begin_time = 0) : animated<unit_frame>(begin_time) {}
		/** Frames tagged @a prefix + "frame" and the keys named with @a prefix; throws bad_lexical_cast. */
		crude_animation(const config& cfg, const std::string& prefix);
		crude_animation(const crude_animation&) = default;
		crude_animation& operator=(const crude_animation&) = default;
		~crude_animation() override;

		/** Moves the timeline to @a begin_time and replaces the parameters whose text is not empty. */
		void override_parameters(int begin_time, const std::string& alpha, const std::string& blend_ratio,
			std::uint32_t blend_color, const std::string& offset);
		/** Drops the halo and starts the timeline; two null hexes keep the earlier ones. */
		void start_animation(int start_time, const map_location& src, const map_location& dst, bool cycles);
		bool need_update() const;

		// The current frame's value, else the animation's, else the fallback.
		// A unit's drawing reads them all on every redraw: they are taken
		// once per update (animation time and frame) and then only read.
		double offset(double default_val) const
		{
			const shown_values& v = shown();
			return v.has_offset ? v.offset : default_val;
		}
		/** In 1/256 units, clamped to the int range. */
		int alpha(float default_val) const
		{
			const shown_values& v = shown();
			// Markup may give any double: 1e300 must not overflow the int.
			return animation_time::truncate((v.has_alpha ? v.alpha : static_cast<double>(default_val)) * 256.0);
		}
		double blend_ratio(double default_val) const
		{
			const shown_values& v = shown();
			return v.has_blend_ratio ? v.blend_ratio : default_val;
		}
		int halo_x(int default_val) const
		{
			const shown_values& v = shown();
			return v.has_halo_x ? v.halo_x : default_val;
		}
		int halo_y(int default_val) const
		{
			const shown_values& v = shown();
			return v.has_halo_y ? v.halo_y : default_val;
		}
		std::string halo(const std::string& default_val) const;
		std::uint32_t blend_with(std::uint32_t default_val) const
		{
			const std::uint32_t own = get_current_frame().blend_color();
			return own != 0 ? own : (blend_color_ != 0 ? blend_color_ : default_val);
		}
		std::pair<std::string, std::uint32_t> text() const;

		/** Draws the current frame on @a disp: sound and text when the frame is new, picture, halo. */
		void redraw(display& disp);

		bool accelerate() const { return accelerate_; }
		void set_accelerate(bool on) { accelerate_ = on; }
		const map_location& src() const { return src_; }
		const map_location& dst() const { return dst_; }
		std::uint32_t blend_color() const { return blend_color_; }
		int halo_id() const { return halo_id_; }
		const progressive<double>& offset_param() const { return offset_; }
		const progressive<double>& alpha_param() const { return alpha_; }
		const progressive<double>& blend_ratio_param() const { return blend_ratio_; }
		const progressive_steps& halo_param() const { return halo_; }
		const progressive<int>& halo_x_param() const { return halo_x_; }
		const progressive<int>& halo_y_param() const { return halo_y_; }

	private:
		/** Animation time since the begin, at the last update. */
		int time_in_animation() const
		{
			return animation_time::saturate(static_cast<long long>(get_animation_time()) - get_begin_time());
		}

		/** The parameters as the current frame and time give them; has_*: the frame or the animation sets it. */
		struct shown_values
		{
			const unit_frame* frame = nullptr; ///< the frame they were taken for; null: take them again
			int time = 0;                      ///< the animation time they were taken at
			bool frame_offset = false, frame_alpha = false, frame_blend_ratio = false, frame_halo_x = false,
				 frame_halo_y = false;
			bool has_offset = false, has_alpha = false, has_blend_ratio = false, has_halo_x = false, has_halo_y = false;
			double offset = 0, alpha = 0, blend_ratio = 0;
			int halo_x = 0, halo_y = 0;
		};
		/** The values at the last update, taken again when the frame or the animation time moved. */
		const shown_values& shown() const
		{
			const unit_frame* f = &get_current_frame();
			const int t = get_animation_time();
			if(f != shown_.frame || t != shown_.time) {
				take_shown(f, t);
			}
			return shown_;
		}
		void take_shown(const unit_frame* f, int t) const;

		// Next to the timeline's own fields: each redraw reads both and little else.
		mutable shown_values shown_;
		bool accelerate_ = true;
		progressive<double> offset_;
		progressive_steps halo_;
		progressive<int> halo_x_;
		progressive<int> halo_y_;
		std::uint32_t blend_color_ = 0;
		progressive<double> blend_ratio_;
		progressive<double> alpha_;
		map_location src_;
		map_location dst_;
		int halo_id_ = 0;
		int last_frame_begin_time_ = 0;
	};

	/** One frame from @a begin_time, answering the comma-separated @a event names; no filters. */
	unit_animation(int begin_time, const unit_frame& frame, const std::string& event, int base_score);
	/** One animation block of a unit type's markup; throws bad_lexical_cast and tkvl_exception. */
	explicit unit_animation(const config& cfg, const std::string& frame_prefix = "");
	unit_animation(const unit_animation&) = default;
	unit_animation& operator=(const unit_animation&) = default;
	~unit_animation() override = default;

	/**
	 * The score of this animation for an event, or fail_score. @a u and both
	 * attacks may be null; the board gives the terrain and the faced unit.
	 */
	int matches(const animation_board& board, const map_location& loc, const unit* u, const std::string& event = "",
		int value = 0, hit_kind hit = NO_STRIKE, const attack_type* attack = nullptr,
		const attack_type* second_attack = nullptr, int swing_num = 0) const;

	/** Starts the main animation and every sub-animation at one tick; a text adds "_add_text". */
	void start_animation(int start_time, const map_location& src = map_location::null_location,
		const map_location& dst = map_location::null_location, bool cycles = false, const std::string& text = "",
		std::uint32_t text_color = 0, bool accelerate = true) override;
	/** Advances every timeline to the clock's present tick; @a turbo: the display's turbo factor. */
	void update_last_draw_time(double turbo = 1.0)
	{
		const double acceleration = main_animation.accelerate() ? turbo : 1.0;
		main_animation.update_last_draw_time(acceleration);
		for(auto& sub : named_animations) {
			sub.second.update_last_draw_time(acceleration);
		}
	}
	/** Draws the sub-animations, in name order; the unit draws the main one. */
	void redraw(display& disp);
	bool need_update() const override;
	bool animation_finished() const override;
	bool animation_finished_at_last_update() const;
	int get_begin_time() const override;
	int get_end_time() const;

	// animation_body
	std::unique_ptr<animation_body> clone() const override { return std::make_unique<unit_animation>(*this); }
	/** Matches against the board of the installed unit_animation_hooks. */
	int matches(const map_location& loc, const unit& u, const std::string& event, int value, hit_type hit,
		const attack_type* attack, const attack_type* secondary_attack, int swing_num) const override;
	double offset(double default_offset) const override { return main_animation.offset(default_offset); }

	/** Appends the animations of every markup tag of @a cfg, [if]/[else] variants included. */
	static void add_anims(std::vector<unit_animation>& animations, const config& cfg);
	/** The markup animations of @a cfg, then the disabled and the built-in default animations. */
	static void initialize_anims(std::vector<unit_animation>& animations, const config& cfg);

	// The filters and parts, as markup and the defaults fill them.
	t_translation::terrain_list terrain_types;
	std::vector<config> unit_filters;
	std::vector<config> secondary_unit_filters;
	std::vector<map_location::direction> directions;
	int frequency = 0;
	int base_score = 0;
	std::vector<std::string> event_names;
	std::vector<int> values;
	std::vector<config> attack_filters;
	std::vector<config> secondary_attack_filters;
	std::vector<hit_kind> hit_kinds;
	std::vector<int> swing_numbers;
	std::map<std::string, crude_animation> named_animations;
	crude_animation main_animation;
};

/**
 * The animation hooks of a game display: lists built by unit_animation, the
 * shared clock, halos. Installs itself for its lifetime; matching reads the
 * board given here. A list that fails to build is cut where it failed and
 * logged by the caller (the unit type).
 */
class unit_animation_hooks : public animation_hooks
{
public:
	explicit unit_animation_hooks(const animation_board& board = animation_board());
	~unit_animation_hooks() override;

	void initialize_anims(animation_list& animations, const config& cfg) override;
	void add_anims(animation_list& animations, const config& cfg) override;
	int current_animation_tick() const override;
	void remove_halo(int handle) override;

	void set_board(const animation_board& board) { board_ = board; }
	const animation_board& board() const { return board_; }

	/** The innermost installed hooks of this kind, or null. */
	static const unit_animation_hooks* current();

private:
	animation_board board_;
	animation_hooks_scope scope_;
	const unit_animation_hooks* previous_;
};
