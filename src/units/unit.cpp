#include "units/unit.hpp"

#include "serialization/string_utils.hpp"

const std::string& unit::get_state(const std::string& name) const
{
	static const std::string none;
	const auto it = states_.find(name);
	return it != states_.end() ? it->second : none;
}

void unit::set_state(const std::string& name, const std::string& value)
{
	if(value.empty()) {
		states_.erase(name);
	} else {
		states_[name] = value;
	}
}

bool unit::is_stoned() const
{
	return utils::parse_bool(get_state("stoned"), false);
}
