#include "animation/progressive.hpp"

#include "base/lexical_cast.hpp"
#include "media/animated.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <type_traits>

/**
 * utils::split with both flags, dropping the pieces that are only white space
 * too: split keeps such a piece when it has no blank to strip around it (a
 * lone tab, or blanks before the first separator), and a value of nothing but
 * blanks is no value.
 */
std::vector<std::string> split_animation_text(const std::string& text, char separator)
{
	std::vector<std::string> pieces = utils::split(text, separator);
	pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
					 [](const std::string& p) { return std::all_of(p.begin(), p.end(), utils::portable_isspace); }),
		pieces.end());
	return pieces;
}

namespace {

using part_list = std::vector<std::pair<std::string, int>>;

/**
 * The (value text, duration) parts of @a data. A part without a duration of
 * its own gets the whole @a duration over the number of parts, at least 1 ms;
 * a whole duration below 0 shares like 0 does, so no part's share wraps round.
 */
part_list split_parts(const std::string& data, int duration)
{
	part_list res;
	const std::vector<std::string> parts = split_animation_text(data, ',');
	if(parts.empty()) {
		return res;
	}
	const long long count = static_cast<long long>(parts.size());
	const int share = duration / count >= 1 ? static_cast<int>(duration / count) : 1;
	res.reserve(parts.size());
	for(const std::string& part : parts) {
		std::vector<std::string> pieces = split_animation_text(part, ':');
		if(pieces.empty()) {
			// Only ':' and blanks: there is no value to read.
			continue;
		}
		// atoi's reading: unreadable text is 0 and loading goes on.
		const int own = pieces.size() >= 2 ? clamped_atoi(pieces[1].c_str()) : share;
		res.emplace_back(std::move(pieces[0]), own);
	}
	return res;
}

template<typename T>
T read_value(const std::string& text);

template<>
int read_value<int>(const std::string& text)
{
	// The whole text must be the integer: "1.0" is refused.
	return lexical_cast<int, const std::string&>(text);
}

template<>
double read_value<double>(const std::string& text)
{
	// A leading number; what follows it is not looked at.
	return lexical_cast<double, const char*>(text.c_str());
}

long long sum_of(const std::vector<std::pair<std::string, int>>& steps)
{
	long long total = 0;
	for(const auto& s : steps) {
		total += s.second;
	}
	return total;
}

} // namespace

template<typename T>
progressive<T>::progressive(const std::string& data, int duration)
{
	// Every part is split before any is converted, so a bad value leaves
	// nothing half-built behind.
	const part_list parts = split_parts(data, duration);
	std::vector<segment> segments;
	segments.reserve(parts.size());
	for(const auto& part : parts) {
		const std::vector<std::string> ends = split_animation_text(part.first, '~');
		if(ends.empty()) {
			// Only '~' and blanks.
			continue;
		}
		const T second = read_value<T>(ends.size() >= 2 ? ends[1] : ends[0]);
		const T first = read_value<T>(ends[0]);
		segments.push_back({first, second, part.second});
	}
	data_ = std::move(segments);
	for(const segment& seg : data_) {
		total_ += seg.duration;
	}
}

template<typename T>
T progressive<T>::interpolate(int time) const
{
	long long t = time < 0 ? 0 : time;
	if(t > total_) {
		t = total_;
	}

	std::size_t index = 0;
	long long start = 0;
	if(t > 0) {
		// The first segment whose end reaches t; the last one's end is the total.
		long long end = data_[0].duration;
		while(end < t && index + 1 < data_.size()) {
			++index;
			end += data_[index].duration;
		}
		start = end - data_[index].duration;
	}

	const segment& s = data_[index];
	if(s.duration == 0) {
		// A 0 ms segment can only be chosen at its start: 0 / 0 of the way along.
		return s.first;
	}
	const double along = static_cast<double>(t - start) / static_cast<double>(s.duration);
	if constexpr(std::is_same_v<T, int>) {
		const long long span = static_cast<long long>(s.second) - s.first;
		return animation_time::truncate(s.first + along * static_cast<double>(span));
	} else {
		return s.first + along * (s.second - s.first);
	}
}

template<typename T>
bool progressive<T>::is_constant() const
{
	return data_.empty() || (data_.size() == 1 && data_.front().first == data_.front().second);
}

template<typename T>
int progressive<T>::total_duration() const
{
	return animation_time::saturate(total_);
}

template class progressive<int>;
template class progressive<double>;

progressive_steps::progressive_steps(const std::string& data, int duration) : data_(split_parts(data, duration)) {}

const std::string& progressive_steps::value_at(int time, const std::string& fallback) const
{
	if(data_.empty()) {
		return fallback;
	}
	if(time <= 0) {
		return data_.front().first;
	}
	long long end = 0;
	for(const auto& step : data_) {
		end += step.second;
		if(end >= time) {
			return step.first;
		}
	}
	return data_.back().first;
}

int progressive_steps::total_duration() const
{
	return animation_time::saturate(sum_of(data_));
}
