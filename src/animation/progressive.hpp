#pragma once

// Animation parameters that change with time, written as short texts:
// "0~1:150" runs from 0 to 1 over 150 ms, "0.5:50,0.0:50" holds 0.5 then 0.0.
// A part without its own duration gets an equal share of the whole duration
// it was built with. Texts are parsed once, when an animation is built; the
// queries allocate nothing and are made on every drawn frame.

#include <string>
#include <utility>
#include <vector>

/** The pieces of an animation text between @a separator, stripped, without empty or blank ones. */
std::vector<std::string> split_animation_text(const std::string& text, char separator);

/**
 * Segments {first, second, duration} interpolated linearly; the two instances
 * are progressive<int> (truncated toward zero) and progressive<double>.
 */
template<typename T>
class progressive
{
public:
	struct segment
	{
		T first;
		T second;
		int duration;
	};

	/** Parses @a data; throws bad_lexical_cast when a value is not a number. */
	explicit progressive(const std::string& data = "", int duration = 0);

	/** The value @a time ms in; @a fallback when the list is empty. */
	T value_at(int time, T fallback = T()) const
	{
		// Inline: most parameters are unset, and every drawn frame asks each of them.
		return data_.empty() ? fallback : interpolate(time);
	}
	bool empty() const { return data_.empty(); }
	/** Empty, or one segment whose ends are equal. */
	bool is_constant() const;
	/** The sum of the segment durations, saturated to the int range. */
	int total_duration() const;

	const std::vector<segment>& segments() const { return data_; }

private:
	/** value_at of a list that is not empty. */
	T interpolate(int time) const;

	std::vector<segment> data_;
	/** The sum of the durations in 64 bits, kept so that value_at walks the list once. */
	long long total_ = 0;
};

extern template class progressive<int>;
extern template class progressive<double>;

/** Steps of text (the halo image list), each in force for its duration; no ranges, nothing converted. */
class progressive_steps
{
public:
	explicit progressive_steps(const std::string& data = "", int duration = 0);

	/** The text in force @a time ms in; @a fallback itself when the list is empty. */
	const std::string& value_at(int time, const std::string& fallback) const;
	/** At most one step. */
	bool is_constant() const { return data_.size() <= 1; }
	/** The sum of the step durations, saturated to the int range. */
	int total_duration() const;

	const std::vector<std::pair<std::string, int>>& steps() const { return data_; }

private:
	std::vector<std::pair<std::string, int>> data_;
};
