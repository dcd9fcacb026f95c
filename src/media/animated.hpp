#pragma once

// Timelines of frames played against the shared animation clock: unit
// animations (unit_frame), animated terrain images and side flags
// (image::locator) and halos (image names). A timeline holds no clock of its
// own; it reads get_current_animation_tick whenever it needs the present, so
// everything drawn in one frame sees the same instant. Main thread only.

#include "media/animation_clock.hpp"

#include <climits>
#include <cstddef>
#include <utility>
#include <vector>

namespace animation_time {

/** @a v saturated to the int range. */
inline int saturate(long long v)
{
	return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

/** @a v truncated toward zero and saturated to the int range; not-a-number is 0. */
inline int truncate(double v)
{
	if(!(v == v)) {
		return 0;
	}
	if(v >= 2147483647.0) {
		return INT_MAX;
	}
	if(v <= -2147483648.0) {
		return INT_MIN;
	}
	return static_cast<int>(v);
}

} // namespace animation_time

/**
 * The value a timeline without frames answers with: one shared, default-built
 * T, made at the first use and kept until exit.
 */
template<typename T>
struct void_value
{
	static const T& get()
	{
		static const T value{};
		return value;
	}
};

template<typename T, typename T_void_value = void_value<T>>
class animated
{
public:
	/** One frame: a value shown for @c duration ms from @c start_time on. */
	struct frame
	{
		frame() : duration(0), start_time(0), value(T_void_value::get()) {}
		frame(int d, const T& v, int s) : duration(d), start_time(s), value(v) {}

		// The times first: an update reads them, and the value's head, from
		// one cache line.
		int duration;
		int start_time;
		T value;
	};

	/** An empty timeline whose first frame will begin at @a start_time. */
	explicit animated(int start_time = 0) : begin_time_(start_time), end_time_(start_time), current_end_(start_time) {}

	/** The frames (duration, value) in order, from @a start_time. */
	explicit animated(const std::vector<std::pair<int, T>>& cfg, int start_time = 0, bool force_change = false)
		: begin_time_(start_time), end_time_(start_time), current_end_(start_time)
	{
		frames_.reserve(cfg.size());
		for(const auto& f : cfg) {
			add_frame(f.first, f.second, force_change);
		}
	}

	animated(const animated&) = default;
	animated(animated&&) = default;
	animated& operator=(const animated&) = default;
	animated& operator=(animated&&) = default;
	virtual ~animated() = default;

	/**
	 * Appends a frame at the end of the last one. A single frame counts as
	 * unchanging unless @a force_change is set; two or more always change.
	 */
	void add_frame(int duration, const T& value, bool force_change = false)
	{
		if(frames_.empty()) {
			does_not_change_ = !force_change;
			frames_.emplace_back(duration, value, begin_time_);
		} else {
			does_not_change_ = false;
			frames_.emplace_back(duration, value, frame_end(frames_.back()));
		}
		frames_changed();
	}

	void force_change() { does_not_change_ = false; }

	/** Moves every frame so that the first begins at @a new_begin_time. */
	void set_begin_time(int new_begin_time)
	{
		const long long shift = static_cast<long long>(new_begin_time) - begin_time_;
		for(frame& f : frames_) {
			f.start_time = animation_time::saturate(f.start_time + shift);
		}
		begin_time_ = new_begin_time;
		frames_changed();
	}

	/** Keeps the leading frames that begin before @a time. */
	void drop_frames_from(int time)
	{
		std::size_t keep = 0;
		while(keep < frames_.size() && frames_[keep].start_time < time) {
			++keep;
		}
		frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(keep), frames_.end());
		frames_changed();
	}

	/** Drops the leading frames while the begin time is before @a time; the rest keep their start times. */
	void drop_frames_before(int time)
	{
		std::size_t drop = 0;
		while(begin_time_ < time && drop < frames_.size()) {
			begin_time_ = animation_time::saturate(static_cast<long long>(begin_time_) + frames_[drop].duration);
			++drop;
		}
		frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop));
		frames_changed();
	}

	/** (Re)starts the timeline so that its animation time is @a start_time now. */
	void start_animation(int start_time, bool cycles = false)
	{
		started_ = true;
		last_update_tick_ = get_current_animation_tick();
		acceleration_ = 1.0;
		show_frame(0);
		cycles_ = cycles;
		start_tick_ = animation_time::saturate(
			static_cast<long long>(last_update_tick_) + begin_time_ - static_cast<long long>(start_time));
		// The first frame is drawn at least once.
		force_next_update_ = !frames_.empty();
	}

	/**
	 * Takes the present tick and advances the shown frame by at most one.
	 * An @a acceleration above 0 sets the rate from the previous update on;
	 * 0, a negative rate or not-a-number keeps the rate in force.
	 */
	void update_last_draw_time(double acceleration = 0)
	{
		if(acceleration > 0 && acceleration != acceleration_) {
			if(started_) {
				const int t = animation_time_at_tick(last_update_tick_);
				start_tick_ = animation_time::saturate(static_cast<long long>(animation_time::truncate(
														   (static_cast<double>(begin_time_) - t) / acceleration))
													   + last_update_tick_);
			}
			acceleration_ = acceleration;
		}
		last_update_tick_ = get_current_animation_tick();
		if(force_next_update_) {
			force_next_update_ = false;
			return;
		}
		if(does_not_change_ || !started_) {
			return;
		}
		if(frames_.empty()) {
			does_not_change_ = true;
			return;
		}
		const int end = get_end_time();
		if(cycles_) {
			const int period = cycle_period();
			if(period <= 0) {
				// No whole period to wrap by (0 ms frames, or a span shorter
				// than the rate): such a timeline stays at its first frame.
				if(current_frame_index_ != 0) {
					show_frame(0);
				}
				return;
			}
			wrap_cycles(period, end);
		}
		// One step, not a loop: after a jump every frame is still shown once.
		if(animation_time_at_tick(last_update_tick_) > current_end_ && current_end_ < end) {
			show_frame(current_frame_index_ + 1);
		}
	}

	/** The shown frame has ended, so a redraw is due. */
	bool need_update() const
	{
		if(force_next_update_) {
			return true;
		}
		if(does_not_change_ || frames_.empty() || !started_) {
			return false;
		}
		if(get_current_animation_tick() <= tick_at_animation_time(current_end_)) {
			return false;
		}
		// Asked last: most timelines answer above, every redraw.
		return !frozen_cycle();
	}

	/** Judged at the last update; a cycling timeline is always finished. */
	bool animation_finished() const { return finished_at(last_update_tick_); }
	/** Judged at the clock's present tick. */
	bool animation_finished_now() const { return finished_at(get_current_animation_tick()); }

	/** The animation time at the last update; the begin time when not started. */
	int get_animation_time() const { return started_ ? animation_time_at_tick(last_update_tick_) : begin_time_; }
	/** The animation time at the clock's present tick; the begin time when not started. */
	int get_animation_time_now() const
	{
		return started_ ? animation_time_at_tick(get_current_animation_tick()) : begin_time_;
	}

	/** The animation time at clock tick @a tick; 0 when not started. */
	int animation_time_at_tick(int tick) const
	{
		if(!started_) {
			return 0;
		}
		if(acceleration_ == 1.0) {
			// The same value without the floating point: the common case on every redraw.
			return animation_time::saturate(static_cast<long long>(tick) - start_tick_ + begin_time_);
		}
		return animation_time::truncate((static_cast<double>(tick) - start_tick_) * acceleration_ + begin_time_);
	}

	/** The clock tick at animation time @a time; 0 when not started. */
	int tick_at_animation_time(int time) const
	{
		if(!started_) {
			return 0;
		}
		const long long since_begin =
			acceleration_ == 1.0 ? animation_time::saturate(static_cast<long long>(time) - begin_time_)
								 : animation_time::truncate((static_cast<double>(time) - begin_time_) / acceleration_);
		return animation_time::saturate(since_begin + start_tick_);
	}

	int get_begin_time() const { return begin_time_; }
	int get_end_time() const { return end_time_; }
	int get_animation_duration() const
	{
		return animation_time::saturate(static_cast<long long>(get_end_time()) - begin_time_);
	}
	int get_frame_count() const { return static_cast<int>(frames_.size()); }

	const T& get_first_frame() const { return frames_.empty() ? T_void_value::get() : frames_.front().value; }
	const T& get_last_frame() const { return frames_.empty() ? T_void_value::get() : frames_.back().value; }
	const T& get_current_frame() const
	{
		return frames_.empty() ? T_void_value::get() : frames_[current_frame_index_].value;
	}

	/** Frame @a n (0 to get_frame_count() - 1) and when it begins, for dumps and tools. */
	const T& get_frame(int n) const { return frames_[static_cast<std::size_t>(n)].value; }
	int get_frame_begin_time(int n) const { return frames_[static_cast<std::size_t>(n)].start_time; }
	int get_frame_duration(int n) const { return frames_[static_cast<std::size_t>(n)].duration; }

	int get_current_frame_begin_time() const
	{
		return frames_.empty() ? begin_time_ : frames_[current_frame_index_].start_time;
	}
	int get_current_frame_end_time() const { return current_end_; }
	int get_current_frame_duration() const { return frames_.empty() ? 0 : frames_[current_frame_index_].duration; }
	/** Time spent in the shown frame, never below 0. */
	int get_current_frame_time() const
	{
		if(frames_.empty()) {
			return 0;
		}
		const long long t = static_cast<long long>(get_animation_time()) - frames_[current_frame_index_].start_time;
		return t < 0 ? 0 : animation_time::saturate(t);
	}

	bool cycles() const { return cycles_; }
	bool does_not_change() const { return does_not_change_; }

private:
	static int frame_end(const frame& f)
	{
		return animation_time::saturate(static_cast<long long>(f.start_time) + f.duration);
	}

	/** Ticks of one pass over the timeline at the current rate. */
	int cycle_period() const
	{
		const long long span = static_cast<long long>(get_end_time()) - begin_time_;
		return acceleration_ == 1.0 ? animation_time::saturate(span)
									: animation_time::truncate(static_cast<double>(span) / acceleration_);
	}

	/** A cycling timeline with no whole period never moves off its first frame. */
	bool frozen_cycle() const { return cycles_ && cycle_period() <= 0; }

	bool finished_at(int tick) const
	{
		if(frames_.empty() || !started_ || cycles_) {
			return true;
		}
		return animation_time_at_tick(tick) > get_end_time();
	}

	/** Moves the start by whole periods until the animation time is within the timeline. */
	void wrap_cycles(int period, int end)
	{
		if(animation_time_at_tick(last_update_tick_) <= end) {
			return;
		}
		// After a long pause jump most of the way at once; the loop below makes
		// the last steps, so the result is the one of wrapping period by period.
		const double behind =
			(static_cast<double>(last_update_tick_) - start_tick_) * acceleration_ + begin_time_ - end;
		const double whole = behind / (static_cast<double>(period) * acceleration_) - 2;
		if(whole > 1) {
			start_tick_ = animation_time::saturate(
				start_tick_ + static_cast<long long>(animation_time::truncate(whole)) * period);
		}
		while(animation_time_at_tick(last_update_tick_) > end && start_tick_ < INT_MAX) {
			start_tick_ = animation_time::saturate(static_cast<long long>(start_tick_) + period);
		}
		show_frame(0);
	}

	void show_frame(int index)
	{
		current_frame_index_ = index;
		current_end_ = frames_.empty() ? begin_time_ : frame_end(frames_[static_cast<std::size_t>(index)]);
	}

	/** Keeps the end times at hand and the shown frame valid after the frames changed. */
	void frames_changed()
	{
		end_time_ = frames_.empty() ? begin_time_ : frame_end(frames_.back());
		// The drops are meant for timelines not yet started; a started one keeps a frame it has.
		show_frame(current_frame_index_ < get_frame_count() ? current_frame_index_
															: (frames_.empty() ? 0 : get_frame_count() - 1));
	}

	int begin_time_;
	bool does_not_change_ = true;
	bool started_ = false;
	bool force_next_update_ = false;
	std::vector<frame> frames_;
	int start_tick_ = 0;
	bool cycles_ = false;
	double acceleration_ = 1.0;
	int last_update_tick_ = 0;
	int current_frame_index_ = 0;
	// Every redraw asks these of every timeline: kept here, they are read
	// without touching the frames.
	/** The last frame's end, or the begin time without frames. */
	int end_time_;
	/** The shown frame's end, or the begin time without frames. */
	int current_end_;
};
