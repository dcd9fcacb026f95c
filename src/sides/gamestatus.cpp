/*
 * Runs the clock of a scenario: a turn counter and an index into a cycle of times, which next_turn
 * moves on together. The constructor reads the turn and the cycle first and only then settles the
 * starting index, which depends on both. Times for other turns are worked out from the present
 * pair of turn and index, so moving the index shifts the whole cycle. Time areas ignore that index
 * and count from turn 1. Since write stores the index as "current_tod", a status built from a save
 * does not draw a random start again.
 */
#include "sides/gamestatus.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The index of turn offset @a offset in a cycle of @a size entries, wrapping
// backwards too.
std::size_t cycle_index(long long offset, std::size_t size)
{
	// The remainder of a negative number is negative in C++, hence the second step: offset -1 with
	// 6 entries gives -1, then 5, the last entry. The size must not be 0, which callers check
	// first.
	const long long n = static_cast<long long>(size);
	return static_cast<std::size_t>(((offset % n) + n) % n);
}

bool is_yes_value(const std::string& s)
{
	return s == "yes" || s == "on" || s == "true";
}

// A text that is one whole integer (blanks around it allowed).
bool is_single_integer(const std::string& s)
{
	const std::vector<std::string> parts = utils::split(s, ',', utils::STRIP_SPACES);
	if(parts.size() != 1 || parts[0].empty()) {
		return false;
	}
	const std::string& p = parts[0];
	std::size_t i = (p[0] == '-' || p[0] == '+') ? 1 : 0;
	// A sign without digits is not a number.
	if(i == p.size()) {
		return false;
	}
	for(; i < p.size(); ++i) {
		if(p[i] < '0' || p[i] > '9') {
			return false;
		}
	}
	return true;
}

} // namespace

time_of_day::time_of_day(const config& cfg)
	: lawful_bonus(clamped_atoi(cfg["lawful_bonus"].str().c_str()))
	, bonus_modified(0)
	, image(cfg["image"].str())
	, name(cfg["name"])
	, id(cfg["id"].str())
	, image_mask(cfg["mask"].str())
	, red(clamped_atoi(cfg["red"].str().c_str()))
	, green(clamped_atoi(cfg["green"].str().c_str()))
	, blue(clamped_atoi(cfg["blue"].str().c_str()))
	, sound(cfg["sound"].str())
{
}

void time_of_day::write(config& cfg) const
{
	// bonus_modified is not written: it is 0 in stored entries and only set in the copies handed
	// out for a hex.
	cfg["lawful_bonus"] = std::to_string(lawful_bonus);
	cfg["red"] = std::to_string(red);
	cfg["green"] = std::to_string(green);
	cfg["blue"] = std::to_string(blue);
	cfg["image"] = image;
	cfg["name"] = name;
	cfg["id"] = id;
	cfg["mask"] = image_mask;
	cfg["sound"] = sound;
}

void parse_times(const config& cfg, std::vector<time_of_day>& normal_times)
{
	for(const config* t : cfg.get_children("time")) {
		normal_times.emplace_back(*t);
	}
	// Guarantees at least one entry in the cycle, which set_start_tod relies on when it divides by
	// times_.size() without a check.
	if(normal_times.empty()) {
		normal_times.emplace_back(config());
	}
}

bool is_random_start_time(const std::string& random_start_time)
{
	// The fallback is true, so a list such as "2,4", which is no boolean, also counts as a wish
	// for a random start.
	return !random_start_time.empty() && utils::parse_bool(random_start_time, true);
}

gamestatus::gamestatus(config& time_cfg, int num_turns, game_state* s_o_g)
	: turn_(1), num_turns_(std::max(-1, num_turns)), current_time_(0), state_of_game_(s_o_g)
{
	const config& scenario = time_cfg;
	std::string turn_at = scenario["turn_at"].str();
	std::string random_start = scenario["random_start_time"].str();
	if(s_o_g != nullptr) {
		turn_at = utils::expand_variables(turn_at, *s_o_g);
		random_start = utils::expand_variables(random_start, *s_o_g);
	}
	if(!turn_at.empty()) {
		// A negative turn would wrap to one past the int range, which no save
		// reads back: such a scenario starts on the first turn.
		const int at = clamped_atoi(turn_at.c_str());
		turn_ = at < 0 ? 1u : static_cast<std::uint32_t>(at);
	}

	parse_times(time_cfg, times_);
	// Needs turn_ and times_ in their final state, as the turn-based start is computed from both.
	set_start_tod(time_cfg, random_start);

	for(const config* a : time_cfg.get_children("time_area")) {
		time_area area;
		// The range is kept as text beside the hexes so that write can return it unchanged.
		area.xsrc = (*a)["x"].str();
		area.ysrc = (*a)["y"].str();
		const std::vector<map_location> locs = parse_location_range(area.xsrc, area.ysrc);
		area.hexes.insert(locs.begin(), locs.end());
		parse_times(*a, area.times);
		areas_.push_back(std::move(area));
	}
}

void gamestatus::set_start_tod(config& level, const std::string& random_start_time)
{
	// Read through a const reference, as the non-const operator would create the attribute merely
	// by looking.
	const std::string current_tod = static_cast<const config&>(level)["current_tod"].str();
	// A stored index takes precedence and uses up no random number. One outside the cycle leaves
	// the constructor's 0 in place.
	if(!current_tod.empty()) {
		const int index = clamped_atoi(current_tod.c_str());
		if(index >= 0 && static_cast<std::size_t>(index) < times_.size()) {
			current_time_ = index;
		}
		return;
	}

	bool turn_based = true;
	// Drawn from the game state's generator, which every peer seeds alike and a
	// save carries on: std::rand would give each machine its own start. Without
	// a game state there is nothing synchronised to draw from: the turn-based start.
	if(state_of_game_ != nullptr && is_random_start_time(random_start_time)) {
		const auto draw = [this] { return static_cast<unsigned>(state_of_game_->get_random()); };
		// A lone number picks from the whole cycle just as "yes" does; only a list of several
		// entries narrows the choice.
		if(is_yes_value(random_start_time) || is_single_integer(random_start_time)) {
			current_time_ = static_cast<int>(draw() % times_.size());
			turn_based = false;
		} else {
			const std::vector<std::string> entries = utils::split(random_start_time);
			// A list left without entries (only commas) has nothing to pick from.
			if(!entries.empty()) {
				const std::string& pick = entries[draw() % entries.size()];
				// List entries count from 1. For "2,4" a draw of 5 picks entry 5 % 2 = 1, the "4",
				// and so index 3. The subtraction is done in 64 bits because the clamped value may
				// be the smallest int. An entry beyond the cycle leaves index 0, without falling
				// back to the turn-based start.
				const long long index = static_cast<long long>(clamped_atoi(pick.c_str())) - 1;
				if(index >= 0 && static_cast<std::size_t>(index) < times_.size()) {
					current_time_ = static_cast<int>(index);
				}
				turn_based = false;
			}
		}
	}
	if(turn_based) {
		// Turn 1 is entry 0; with 6 entries, turn 8 starts at 7 % 6 = 1.
		current_time_ = static_cast<int>((turn_ - 1u) % times_.size());
	}
	// Stored in the level so that another status built from it gets the same start without
	// drawing.
	level["current_tod"] = std::to_string(current_time_);
}

void gamestatus::write(config& cfg) const
{
	cfg["turn_at"] = std::to_string(turn_);
	cfg["turns"] = std::to_string(num_turns_);
	cfg["current_tod"] = std::to_string(current_time_);
	for(const time_of_day& t : times_) {
		t.write(cfg.add_child("time"));
	}
	for(const time_area& a : areas_) {
		config& area = cfg.add_child("time_area");
		area["x"] = a.xsrc;
		area["y"] = a.ysrc;
		for(const time_of_day& t : a.times) {
			t.write(area.add_child("time"));
		}
	}
}

time_of_day gamestatus::get_time_of_day() const
{
	VALIDATE(times_.size(), _("No time of day has been defined."));
	// The index needs no check here: the functions that change current_time_ keep it within the
	// cycle.
	return times_[static_cast<std::size_t>(current_time_)];
}

time_of_day gamestatus::get_previous_time_of_day() const
{
	// On turn 1 this asks for turn 0, which wraps to the entry before the current one.
	return get_time_of_day_turn(static_cast<int>(turn_) - 1);
}

time_of_day gamestatus::get_time_of_day_turn(int nturn) const
{
	VALIDATE(times_.size(), _("No time of day has been defined."));
	// On turn 3 at index 4, turn 5 has offset 5 + 4 - 3 = 6, which is entry 0 in a cycle of 6.
	const long long offset = static_cast<long long>(nturn) + current_time_ - static_cast<long long>(turn_);
	return times_[cycle_index(offset, times_.size())];
}

time_of_day gamestatus::get_time_of_day(int illuminated, const map_location& loc, int n_turn) const
{
	time_of_day res = get_time_of_day_turn(n_turn);
	// Where areas overlap, the first one in scenario order decides.
	for(std::vector<time_area>::const_iterator i = areas_.begin(); i != areas_.end(); ++i) {
		if(i->hexes.count(loc) != 0) {
			VALIDATE(i->times.size(), _("No time of day has been defined."));
			// Depends on the turn alone, so set_time_of_day has no effect inside an area.
			res = i->times[cycle_index(static_cast<long long>(n_turn) - 1, i->times.size())];
			break;
		}
	}
	if(illuminated != 0) {
		// Changes only the returned copy; the stored entry keeps its own bonus.
		res.bonus_modified = illuminated;
		res.lawful_bonus += illuminated;
	}
	return res;
}

bool gamestatus::set_time_of_day(int time)
{
	if(time < 0 || static_cast<std::size_t>(time) >= times_.size()) {
		return false;
	}
	current_time_ = time;
	return true;
}

void gamestatus::modify_turns(const std::string& mod)
{
	// No limit stays no limit: adding turns must not end an endless game, nor
	// cutting turns make one endless.
	if(num_turns_ == -1) {
		return;
	}
	// The floor is 0 because -1 stands for no limit: a limit of 2 changed by "-3" must end at 0.
	num_turns_ = std::max(0, utils::apply_modifier(num_turns_, mod, 0));
}

void gamestatus::add_turns(int num)
{
	if(num_turns_ == -1) {
		return;
	}
	// Summed in 64 bits so that a large num is clamped rather than overflowing.
	const long long sum = static_cast<long long>(num_turns_) + num;
	num_turns_ = static_cast<int>(std::clamp<long long>(sum, 0, INT_MAX));
}

bool gamestatus::next_turn()
{
	next_time_of_day();
	++turn_;
	// The turn has already advanced when this is tested: with a limit of 20, leaving turn 20 sets
	// turn 21 and returns false. The cast avoids comparing signed with unsigned.
	return num_turns_ == -1 || static_cast<long long>(turn_) <= num_turns_;
}

void gamestatus::next_time_of_day()
{
	VALIDATE(times_.size(), _("No time of day has been defined."));
	// Wraps at the end, so index 5 of 6 entries is followed by 0.
	current_time_ = static_cast<int>((static_cast<std::size_t>(current_time_) + 1) % times_.size());
}
