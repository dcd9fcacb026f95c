#pragma once

// Map generators by name: the campaign loop, the game-creation screen and the
// map editor ask for a generated scenario or map by the text of a scenario's
// "scenario_generation" or "map_generation" key, whose first word names the
// generator ("default" or empty, "cave") and whose further words are its
// arguments. A factory installed through map_generator_factory_hook() (the
// tests' fakes) is asked first. Main thread only.

#include "base/config.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class display;

class map_generator
{
public:
	virtual ~map_generator() = default;

	/** Whether user_config shows a settings dialog. */
	virtual bool allow_user_config() const = 0;
	/** Shows the settings dialog on the display's screen and keeps what is chosen; may do nothing. */
	virtual void user_config(display& disp) = 0;
	/** "default" or "cave". */
	virtual std::string name() const = 0;

	/** The map text made from @a args (the words after the generator's name); empty on failure. */
	virtual std::string create_map(const std::vector<std::string>& args) = 0;
	/** A whole scenario; by default one whose only content is "map_data", create_map's text. */
	virtual config create_scenario(const std::vector<std::string>& args);
};

/** Makes the generator of a name with its [generator] config; null for a name it does not know. */
using map_generator_factory = std::function<std::unique_ptr<map_generator>(const std::string&, const config&)>;

/** The installed factory, asked before the built-in generators; empty unless one was installed. */
map_generator_factory& map_generator_factory_hook();

/**
 * The generator named @a name ("default" or empty, "cave"; exact, case
 * sensitive), built from @a cfg (may be null); null for any other name. The
 * cave generator reads @a cfg at every generation: it must outlive it.
 */
std::unique_ptr<map_generator> create_map_generator(const std::string& name, const config* cfg);

/**
 * The scenario the generator named by the first word of @a parms makes from
 * the other words; an empty config (and an error in "config") for an unknown one.
 */
config random_generate_scenario(const std::string& parms, const config* cfg);
/** The same for map text; empty for an unknown generator. */
std::string random_generate_map(const std::string& parms, const config* cfg);
