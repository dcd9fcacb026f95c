#pragma once

// Map generators by name: the campaign loop asks for a generated scenario or
// map by the text of a scenario's "scenario_generation" or "map_generation"
// key, whose first word names the generator and whose further words are its
// arguments. No generator is registered yet; a factory installed through
// map_generator_factory_hook() (the tests' fakes) makes them. Main thread only.

#include "base/config.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class map_generator
{
public:
	virtual ~map_generator() = default;

	/** The map text made from @a args (the words after the generator's name). */
	virtual std::string create_map(const std::vector<std::string>& args) = 0;
	/** A whole scenario; by default one whose "map_data" is create_map's text. */
	virtual config create_scenario(const std::vector<std::string>& args);
};

/** Makes the generator of a name with its [generator] config; null for a name it does not know. */
using map_generator_factory = std::function<std::unique_ptr<map_generator>(const std::string&, const config&)>;

/** The installed factory; empty unless one was installed. */
map_generator_factory& map_generator_factory_hook();

/** The generator named @a name, built with @a cfg; null when none has that name. */
std::unique_ptr<map_generator> create_map_generator(const std::string& name, const config& cfg);

/**
 * The scenario the generator named by the first word of @a parms makes from
 * the other words; an empty config (and an error in "config") for an unknown one.
 */
config random_generate_scenario(const std::string& parms, const config& cfg);
/** The same for map text; empty for an unknown generator. */
std::string random_generate_map(const std::string& parms, const config& cfg);
