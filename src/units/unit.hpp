#pragma once

// One unit on the map. For now only its states ("stoned", "slowed", ...) are
// held: the unit record itself (type, side, hit points, attacks, its KVL form)
// comes later and grows here.

#include <map>
#include <string>

class unit
{
public:
	/** The value of the state @a name, empty when unset. */
	const std::string& get_state(const std::string& name) const;
	/** Sets the state @a name; the empty value removes it. */
	void set_state(const std::string& name, const std::string& value);

	/** Whether the unit is turned to stone: rules skip stoned units in zones of control and enemy tests. */
	bool is_stoned() const;

private:
	std::map<std::string, std::string> states_;
};
