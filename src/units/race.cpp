/*
 * Builds races from their configuration and makes up personal names from example names. The
 * constructor turns each gender's examples into a table from a short prefix to the characters seen
 * after it, and name generation walks that table with random numbers drawn beforehand. The prefix
 * length used for building must equal the one used for walking, so both take it from chain_size_.
 */
#include "units/race.hpp"

#include "base/lexical_cast.hpp"
#include "replay/random.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>

namespace {

/** Every name draws this many numbers and has at most this many characters. */
const std::size_t name_length = 12;

// A shared empty list lets traits_ point at something valid in the default race, as
// additional_traits() dereferences it unchecked.
const config::child_list& no_traits()
{
	static const config::child_list empty;
	return empty;
}

} // namespace

// With length 1 the item "ab" gives "" -> a, "a" -> b and "b" -> 0. Repeated followers are kept,
// so a random pick favours the common ones.
markov_prefix_map markov_prefixes(const std::vector<std::string>& items, std::size_t length)
{
	markov_prefix_map res;
	for(const std::string& item : items) {
		const utils::wide_string name = utils::string_to_wstring(item);
		// The loop runs one step past the last character to record the end marker.
		for(std::size_t j = 0; j <= name.size(); ++j) {
			const std::size_t from = j > length ? j - length : 0;
			const utils::wide_char next = j < name.size() ? name[j] : 0;
			res[name.substr(from, j - from)].push_back(next);
		}
	}
	return res;
}

// A chain size of 0 marks the race that generates no names.
unit_race::unit_race() : ntraits_(0), chain_size_(0), traits_(&no_traits()), global_traits_(true) {}

unit_race::unit_race(const config& cfg)
	: id_(cfg["id"].str())
	, plural_name_(cfg["plural_name"])
	, description_(cfg["description"])
	, ntraits_(clamped_atoi(cfg["num_traits"].c_str()))
	, chain_size_(clamped_atoi(cfg["markov_chain_size"].c_str()))
	, traits_(&cfg.get_children("trait"))
	, global_traits_(!utils::parse_bool(cfg["ignore_global_traits"].str(), false))
{
	if(id_.empty()) {
		id_ = cfg["name"].str();
	}
	if(plural_name_.empty()) {
		plural_name_ = cfg["name"];
	}
	name_[MALE] = cfg["male_name"];
	if(name_[MALE].empty()) {
		name_[MALE] = cfg["name"];
	}
	name_[FEMALE] = cfg["female_name"];
	if(name_[FEMALE].empty()) {
		name_[FEMALE] = cfg["name"];
	}
	// A configured race never keeps 0 here, so its names always take their draws, even with empty
	// tables.
	if(chain_size_ <= 0) {
		chain_size_ = 2;
	}
	const std::size_t n = static_cast<std::size_t>(chain_size_);
	next_[MALE] = markov_prefixes(utils::split(cfg["male_names"].str()), n);
	next_[FEMALE] = markov_prefixes(utils::split(cfg["female_names"].str()), n);
}

std::string unit_race::generate_name(GENDER gender, name_random_generator* generator) const
{
	if(chain_size_ == 0) {
		return std::string();
	}
	// All numbers first: a name takes the same number of draws whatever its
	// length, so the draws that follow it stay in step on every machine.
	unsigned random[name_length];
	for(unsigned& r : random) {
		// The cast keeps the index computed from a negative number within the list of followers.
		r = static_cast<unsigned>(generator != nullptr ? generator->get_random() : ::get_random());
	}

	const markov_prefix_map& table = next_[gender == FEMALE ? FEMALE : MALE];
	const std::size_t chain = static_cast<std::size_t>(chain_size_);
	utils::wide_string name;
	utils::wide_string prefix;
	while(name.size() < name_length) {
		const auto it = table.find(prefix);
		// Without example names the empty prefix is missing and the name comes out empty, after
		// the draws.
		if(it == table.end() || it->second.empty()) {
			return utils::wstring_to_string(name);
		}
		const utils::wide_char c = it->second[random[name.size()] % it->second.size()];
		if(c == 0) {
			return utils::wstring_to_string(name);
		}
		name.push_back(c);
		prefix.push_back(c);
		// The prefix is a sliding window over the last characters of the name, no longer than the
		// keys of the table.
		if(prefix.size() > chain) {
			prefix.erase(0, prefix.size() - chain);
		}
	}

	// The name ran to full length: cut it back to where a name can end.
	const utils::wide_string full = name;
	for(;;) {
		// A name shorter than the chain is looked up whole, which matches how the table keys the
		// start of an example.
		const std::size_t len = std::min(chain, name.size());
		const auto it = table.find(name.substr(name.size() - len));
		if(it == table.end() || it->second.empty()) {
			return utils::wstring_to_string(name);
		}
		// An end marker among the followers means some example name stopped after these
		// characters.
		if(std::find(it->second.begin(), it->second.end(), utils::wide_char(0)) != it->second.end()) {
			return utils::wstring_to_string(name);
		}
		name.pop_back();
		// No shorter form can end either, so the uncut name of 12 characters is used.
		if(name.empty()) {
			return utils::wstring_to_string(full);
		}
	}
}

const std::string& gender_string(unit_race::GENDER gender)
{
	// Static strings, because the function returns a reference.
	static const std::string female_string = "female";
	static const std::string male_string = "male";
	return gender == unit_race::FEMALE ? female_string : male_string;
}

unit_race::GENDER string_to_gender(const std::string& str, unit_race::GENDER def)
{
	if(str == "male") {
		return unit_race::MALE;
	}
	if(str == "female") {
		return unit_race::FEMALE;
	}
	return def;
}
