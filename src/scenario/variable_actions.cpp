#include "scenario/variable_actions.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "scenario/game_events.hpp"
#include "scenario/variable.hpp"
#include "serialization/interpolate.hpp"
#include "sides/game_state.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace {

game_state& repository()
{
	game_state* repo = variable_repository();
	// A broken calling convention, not bad data: stop with the condition's text.
	if(repo == nullptr) {
		std::fputs("Assertion failed: repos != NULL\n", stderr);
		std::abort();
	}
	return *repo;
}

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

// Truncation toward zero; what does not fit (and NaN) becomes the smallest
// value, as the conversion of the machines that first ran these scripts did.
std::int32_t truncate(double d)
{
	if(d > -2147483649.0 && d < 2147483648.0) {
		return static_cast<std::int32_t>(d);
	}
	return int32_min;
}

std::int32_t truncate(std::int64_t v)
{
	if(v >= int32_min && v <= std::numeric_limits<std::int32_t>::max()) {
		return static_cast<std::int32_t>(v);
	}
	return int32_min;
}

// The number a value reads as for "add", "multiply" and "divide".
std::int32_t number_of(const translatable_string& value)
{
	return truncate(c_locale_atof(value.c_str()));
}

translatable_string decimal(std::int32_t v)
{
	return translatable_string(std::to_string(v));
}

// A bound of a range: its leading integer, 0 when there is none; beyond the
// 32-bit range it saturates.
std::int64_t range_bound(std::string_view text)
{
	constexpr unsigned long long limit = 1ull << 31;
	const leading_integer n = scan_leading_integer(text, limit);
	if(!n.found) {
		return 0;
	}
	const std::int64_t magnitude = static_cast<std::int64_t>(n.magnitude);
	return n.negative ? -magnitude : std::min<std::int64_t>(magnitude, limit - 1);
}

struct value_item
{
	std::string_view text;
	bool is_range = false;
	std::int64_t lo = 0;
	// The values it stands for; at most 2^32, so no sum of them overflows.
	std::uint64_t count = 1;
};

value_item read_item(std::string_view text)
{
	value_item item;
	item.text = text;
	const std::size_t dots = text.find("..");
	if(dots == std::string_view::npos) {
		return item;
	}
	std::int64_t lo = range_bound(text.substr(0, dots));
	std::int64_t hi = range_bound(text.substr(dots + 2));
	if(hi < lo) {
		std::swap(lo, hi);
	}
	item.is_range = true;
	item.lo = lo;
	item.count = static_cast<std::uint64_t>(hi - lo) + 1;
	return item;
}

// Calls @a f with each item of the list in order until it returns true.
template<typename F>
void for_each_item(std::string_view list, const F& f)
{
	std::size_t begin = 0;
	for(;;) {
		const std::size_t comma = list.find(',', begin);
		const std::string_view text = list.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
		if(f(read_item(text)) || comma == std::string_view::npos) {
			return;
		}
		begin = comma + 1;
	}
}

// The value of the [random_number] that live play recorded here, read from
// the next command of @a source; false (after reporting the replay error)
// when it is not there.
bool recorded_random_number(replay& source, translatable_string& value)
{
	while(const config* command = source.next_command()) {
		if(const config* number = command->child("random_number")) {
			value = (*number)["value"];
			return true;
		}
		// A scenario's [start] is recorded before the numbers its prestart and
		// start events choose; it does nothing on replay, so read past it.
		if(command->child("start") == nullptr) {
			break;
		}
	}
	replay::throw_error("random_number expected but none found\n");
	return false;
}

} // namespace

std::string choose_from_value_list(const std::string& list, const std::function<int()>& random)
{
	std::uint64_t total = 0;
	for_each_item(list, [&](const value_item& item) {
		total += item.count;
		return false;
	});
	// Every list holds at least one item, so total is at least 1.
	const std::uint64_t r = static_cast<std::uint64_t>(static_cast<unsigned>(random())) % total;
	std::string chosen;
	std::uint64_t running = 0;
	for_each_item(list, [&](const value_item& item) {
		if(r - running >= item.count) {
			running += item.count;
			return false;
		}
		if(item.is_range) {
			chosen = std::to_string(item.lo + static_cast<std::int64_t>(r - running));
		} else {
			chosen = std::string(item.text);
		}
		return true;
	});
	return chosen;
}

namespace {

/** The operations of [set_variable] on @a value, the variable's value, in their order. */
bool set_variable_operations(const variable_config& cfg, game_state& state, const std::string& name,
	translatable_string& value)
{
	// Each result goes in through a fresh resolution: reading an attribute or
	// another variable may fill a scoped variable, which restructures the tree
	// under any reference kept from before.
	const auto assign = [&](const translatable_string& v) {
		if(v.value().size() > utils::max_text_length) {
			throw utils::text_too_long(
				"the value would be longer than " + std::to_string(utils::max_text_length) + " bytes");
		}
		value = v;
		state.get_variable(name) = value;
	};
	const auto division_by_zero = [&] {
		ERR_LOG(lg::log_domain_engine) << "division by zero on variable " << name << "\n";
		return false;
	};

	const translatable_string literal = cfg.get_config()["literal"];
	if(!literal.empty()) {
		assign(literal);
	}
	for(const char* key : {"value", "format"}) {
		const translatable_string v = cfg[key];
		if(!v.empty()) {
			assign(v);
		}
	}
	const std::string source = cfg["to_variable"].str();
	if(!source.empty()) {
		const translatable_string copy = state.get_variable(source);
		assign(copy);
	}
	const translatable_string add = cfg["add"];
	if(!add.empty()) {
		assign(decimal(truncate(std::int64_t(number_of(value)) + clamped_atoi(add.c_str()))));
	}
	const translatable_string multiply = cfg["multiply"];
	if(!multiply.empty()) {
		assign(decimal(truncate(number_of(value) * c_locale_atof(multiply.c_str()))));
	}
	const translatable_string divide = cfg["divide"];
	if(!divide.empty()) {
		const double divisor = c_locale_atof(divide.c_str());
		if(divisor == 0.0) {
			return division_by_zero();
		}
		assign(decimal(truncate(number_of(value) / divisor)));
	}
	const translatable_string modulo = cfg["modulo"];
	if(!modulo.empty()) {
		const int divisor = clamped_atoi(modulo.c_str());
		if(divisor == 0) {
			return division_by_zero();
		}
		// The one quotient that does not fit: its remainder is 0.
		const int dividend = clamped_atoi(value.c_str());
		assign(decimal(divisor == -1 ? 0 : dividend % divisor));
	}
	if(cfg["time"].str() == "stamp") {
		assign(decimal(static_cast<std::int32_t>(lg::get_ticks())));
	}
	const std::string random = cfg["random"].str();
	if(!random.empty()) {
		replay& stream = get_replay_source();
		if(stream.at_end()) {
			const std::string chosen = choose_from_value_list(random, [] { return get_random(); });
			assign(translatable_string(chosen));
			recorder.add_random_number(chosen);
		} else {
			translatable_string recorded;
			if(recorded_random_number(stream, recorded)) {
				assign(recorded);
			}
		}
	}
	const std::string rand = cfg["rand"].str();
	if(!rand.empty()) {
		// The game state's own generator: its position is saved with the game, so nothing is recorded.
		assign(translatable_string(choose_from_value_list(rand, [&state] { return state.get_random(); })));
	}
	return true;
}

} // namespace

bool handle_set_variable(const variable_config& cfg)
{
	game_state& state = repository();
	const std::string name = cfg["name"].str();
	// Creates the variable, empty, even when no operation follows.
	translatable_string value = state.get_variable(name);
	const translatable_string old_value = value;
	try {
		return set_variable_operations(cfg, state, name, value);
	} catch(const utils::text_too_long& e) {
		// A text past the cap (a value doubled in a loop) leaves the variable as the action found it.
		state.get_variable(name) = old_value;
		ERR_LOG(lg::log_domain_engine) << "[set_variable] of " << name << " failed: " << e.what() << "\n";
		// Counted as the text it would have made: a loop of such failures ends as a loop of long texts does.
		game_events::take_pump_steps(static_cast<std::uint32_t>(utils::max_text_length >> 10));
		return false;
	}
}

void handle_clear_variable(const variable_config& cfg)
{
	repository().clear_variable(cfg["name"].str());
}
